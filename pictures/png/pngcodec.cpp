// The image data: IDAT decoding into the header's picture and encoding from it.
#include "pictures/png/pngpicture.h"
#include "pictures/png/pngprivate.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

using namespace pngprivate;

namespace {

// The stream is read ahead in pieces of at most this, and at most an eighth of the image data.
constexpr int64_t ReadAheadSize = 256 * 1024;
// The chunks' data is joined for the inflater in pieces of at most this, and at most a
// thirty-second of the image data.
constexpr int64_t JoinSize = 1024 * 1024;

inline uint8_t PaethPredictor(int A, int B, int C)
{
    const int PA = std::abs(B - C);      // |P - A| with P = A + B - C
    const int PB = std::abs(A - C);      // |P - B|
    const int PC = std::abs(A + B - 2 * C);
    const int AB = PB < PA ? B : A;      // ties go to A, then to B
    return uint8_t(PC < std::min(PA, PB) ? C : AB);
}

// Undoes filter Type on Row (Length bytes) against Previous; bytes left of the first filter
// unit count as 0. Unknown types leave the row as it is. Each filter works on every byte of a
// unit apart from the others, so with Step 2 only the even bytes (the high bytes of 16-bit
// samples) are undone: the odd ones stay filtered, for readers that take no low bytes.
template <int Step>
void UnfilterBytes(uint8_t Type, uint8_t *Row, const uint8_t *Previous, int Length, int Unit)
{
    switch (Type) {
    case pfSub:
        for (int I = Unit; I < Length; I += Step)
            Row[I] = uint8_t(Row[I] + Row[I - Unit]);
        break;
    case pfUp:
        for (int I = 0; I < Length; I += Step)
            Row[I] = uint8_t(Row[I] + Previous[I]);
        break;
    case pfAverage: {
        const int First = std::min(Unit, Length);
        for (int I = 0; I < First; I += Step)
            Row[I] = uint8_t(Row[I] + (Previous[I] >> 1));
        for (int I = First; I < Length; I += Step)
            Row[I] = uint8_t(Row[I] + ((Row[I - Unit] + Previous[I]) >> 1));
        break;
    }
    case pfPaeth: {
        // Left of the first unit, left and upper left count as 0: the prediction is the byte above.
        const int First = std::min(Unit, Length);
        for (int I = 0; I < First; I += Step)
            Row[I] = uint8_t(Row[I] + Previous[I]);
        for (int I = First; I < Length; I += Step)
            Row[I] = uint8_t(Row[I] + PaethPredictor(Row[I - Unit], Previous[I], Previous[I - Unit]));
        break;
    }
    default:
        break;
    }
}

void Unfilter(uint8_t Type, uint8_t *Row, const uint8_t *Previous, int Length, int Unit, bool HighOnly = false)
{
    if (HighOnly)
        UnfilterBytes<2>(Type, Row, Previous, Length, Unit);
    else
        UnfilterBytes<1>(Type, Row, Previous, Length, Unit);
}

// Sample I of a row packed at Bits (1, 2, 4 or 8) per sample, first sample in the high bits.
inline int PackedSample(const uint8_t *Row, int I, int Bits)
{
    if (Bits == 8)
        return Row[I];
    const int Bit = I * Bits;
    const int Shift = 8 - Bits - (Bit & 7);
    return (Row[Bit >> 3] >> Shift) & ((1 << Bits) - 1);
}

inline void SetPackedSample(uint8_t *Row, int I, int Bits, int Value)
{
    if (Bits == 8) {
        Row[I] = uint8_t(Value);
        return;
    }
    const int Bit = I * Bits;
    const int Shift = 8 - Bits - (Bit & 7);
    const int Mask = ((1 << Bits) - 1) << Shift;
    Row[Bit >> 3] = uint8_t((Row[Bit >> 3] & ~Mask) | ((Value << Shift) & Mask));
}

int PassColumns(int Width, const TAdam7Pass &Pass)
{
    return Width > Pass.ColumnStart ? (Width - Pass.ColumnStart + Pass.ColumnIncrement - 1) / Pass.ColumnIncrement : 0;
}

int PassRows(int Height, const TAdam7Pass &Pass)
{
    return Height > Pass.RowStart ? (Height - Pass.RowStart + Pass.RowIncrement - 1) / Pass.RowIncrement : 0;
}

} // namespace

// Rows of at least this many bytes in all are unfiltered and placed beside the inflating.
constexpr int64_t PipelinedRowBytes = int64_t(4) << 20;
// The inflater's stretch of rows there: at most this, and the three bands in the ring at
// most a sixteenth of the image data.
constexpr int64_t BandBytes = 512 * 1024;

// ---- Decoding ----

struct TChunkIDAT::TDecoder {
    TChunkIDAT &Chunk;
    TStream &Stream;
    z_stream Z{};
    bool ZlibReady = false;
    // The stream is read ahead in large pieces, across the chunks' heads and CRCs, and put
    // back where the decoder stands when it is done.
    TStreamReadAhead Input;
    // The data of consecutive IDAT chunks joined, so that the inflater runs on without
    // stopping at each chunk's end. Each mark is the state after one part of it; a fault met
    // joining ahead is raised only when the data before it has been used.
    struct TMark {
        size_t End;
        int64_t Position, ChunkEnd;
        uint32_t Crc;
    };
    std::vector<uint8_t> Joined;
    std::vector<TMark> Marks;
    std::exception_ptr Deferred;
    uint32_t Crc = 0;
    bool StreamEnded = false;   // the stream ran out
    bool ZlibFinished = false;  // the compressed data ended
    // ISA-L inflates a well-formed stream about twice as fast as zlib. Whatever it cannot
    // take to its end (damaged data, a bad check, a cut file) is read again from the first
    // IDAT by zlib, which passes over the bytes already given and answers as it always did.
    std::unique_ptr<inflate_state> Isal;
    int64_t Inflated = 0;       // bytes given so far
    int64_t DataStart = 0, FirstEnd = 0;
    uint32_t FirstCrc = 0;

    TDecoder(TChunkIDAT &AChunk, TStream &AStream, int64_t DataBytes)
        : Chunk(AChunk), Stream(AStream), Input(AStream, PieceFor(DataBytes), PieceFor(DataBytes)),
          Joined(size_t(std::clamp<int64_t>(DataBytes / 32, 4096, JoinSize)))
    {
    }
    ~TDecoder()
    {
        if (ZlibReady)
            inflateEnd(&Z);
    }

    // At most an eighth of the image data a piece.
    static size_t PieceFor(int64_t DataBytes) { return size_t(std::clamp<int64_t>(DataBytes / 8, 4096, ReadAheadSize)); }

    void Start(const char *ChunkName, int32_t Size)
    {
        Crc = UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t *>(ChunkName), 4);
        DataStart = Input.Position();
        Chunk.EndPos = DataStart + Size;
        FirstEnd = Chunk.EndPos;
        FirstCrc = Crc;
        // ISA-L takes only a header zlib takes as well, with the full window (it reaches
        // back that far whatever the header says).
        uint8_t Head[2];
        if (Size >= 2 && Input.Read(Head, 2)) {
            const bool Plain = (Head[0] & 0x0F) == 8 && (Head[0] >> 4) == 7 && (Head[1] & 0x20) == 0 &&
                               (Head[0] * 256 + Head[1]) % 31 == 0;
            if (Plain) {
                Isal = std::make_unique<inflate_state>();
                isal_inflate_init(Isal.get());
                Isal->crc_flag = ISAL_ZLIB;
            }
        }
        Restart();
        if (!Isal)
            StartZlib();
    }

    void StartZlib()
    {
        const int Result = inflateInit(&Z);
        if (Result != Z_OK)
            throw EPNGZLIBError(pngtexts::ZlibErrorMessage(Result));
        ZlibReady = true;
    }

    // Back at the first IDAT's data.
    void Restart()
    {
        Input.MoveTo(DataStart);
        Chunk.EndPos = FirstEnd;
        Crc = FirstCrc;
        StreamEnded = false;
        ZlibFinished = false;
        Marks.clear();
        Deferred = nullptr;
    }

    // zlib from the start, past the Inflated bytes already given.
    void ToZlib()
    {
        Isal.reset();
        Restart();
        Z = z_stream{};
        StartZlib();
        std::vector<uint8_t> Skip(64 * 1024);
        for (int64_t Left = Inflated; Left > 0;) {
            const int Want = int(std::min<int64_t>(Left, int64_t(Skip.size())));
            const int Got = ReadZlib(Skip.data(), Want);
            if (Got < Want)
                throw EPNGZLIBError(pngtexts::ZlibErrorMessage(Z_DATA_ERROR));
            Left -= Got;
        }
    }

    void CheckCrc()
    {
        uint8_t Bytes[4];
        if (!Input.Read(Bytes, 4)) {
            StreamEnded = true;
            return;
        }
        if ((Crc ^ 0xFFFFFFFFu) != ReadBE32(Bytes))
            Raise<EPngInvalidCRC>(pngtexts::EPngInvalidCRCText);
    }

    // Moves on to the next IDAT chunk once the current one is used up; false when the stream
    // has nothing more.
    bool NextChunk()
    {
        CheckCrc();
        uint8_t Head[8];
        if (StreamEnded || !Input.Read(Head, 8)) {
            StreamEnded = true;
            return false;
        }
        if (std::memcmp(Head + 4, "IDAT", 4) != 0)
            Raise<EPNGMissingMultipleIDAT>(pngtexts::EPNGMissingMultipleIDATText);
        Crc = UpdateCrc(0xFFFFFFFFu, Head + 4, 4);
        Chunk.EndPos = Input.Position() + int64_t(ReadBE32(Head));
        return true;
    }

    // Gives the inflater the next data of the IDAT chunks, joined across them; false when the
    // stream has nothing more. It reads the data where it lies, so more is taken only when the
    // inflater has used all of it.
    bool Feed()
    {
        if (Deferred)
            std::rethrow_exception(std::exchange(Deferred, nullptr));
        Marks.clear();
        size_t Length = 0;
        while (Length < Joined.size() && !StreamEnded) {
            if (Input.Position() >= Chunk.EndPos) {
                try {
                    if (!NextChunk())
                        break;
                } catch (...) {
                    if (Length == 0)
                        throw;
                    Deferred = std::current_exception();
                    break;
                }
                continue;
            }
            const auto [At, Got] = Input.Take(std::min(Chunk.EndPos - Input.Position(), int64_t(Joined.size() - Length)));
            if (Got == 0) {
                StreamEnded = true;
                break;
            }
            Crc = UpdateCrc(Crc, At, Got);
            std::memcpy(Joined.data() + Length, At, Got);
            Length += Got;
            Marks.push_back({Length, Input.Position(), Chunk.EndPos, Crc});
        }
        if (Length == 0)
            return false;
        Z.next_in = Joined.data();
        Z.avail_in = uInt(Length);
        return true;
    }

    // Back to the state after the part of the joined data holding the last byte the inflater
    // took (Unused bytes of it left), as if nothing had been read ahead of it.
    void Settle(size_t Unused)
    {
        if (Marks.empty())
            return;
        const size_t Used = Marks.back().End - std::min(Unused, Marks.back().End);
        const TMark &M = *std::find_if(Marks.begin(), Marks.end(), [Used](const TMark &K) { return K.End >= Used; });
        if (Input.Position() != M.Position)
            Input.MoveTo(M.Position);
        Chunk.EndPos = M.ChunkEnd;
        Crc = M.Crc;
        StreamEnded = false;
        Deferred = nullptr;
        Marks.clear();
    }

    // Inflates up to Count bytes into Buffer; fewer when the data or the stream ends.
    int Read(uint8_t *Buffer, int Count)
    {
        int Got = 0;
        if (Isal) {
            bool Whole = false;
            try {
                Got = ReadIsal(Buffer, Count, Whole);
            } catch (...) {
                Whole = false;
            }
            Inflated += Got;
            if (Whole)
                return Got;
            ToZlib();
        }
        Got += ReadZlib(Buffer + Got, Count - Got);
        return Got;
    }

    // As Read, through ISA-L; Whole false when it could not give what zlib would. ISA-L may
    // hold inflated bytes of its own: it is asked first, and given more data when it gives
    // nothing more.
    int ReadIsal(uint8_t *Buffer, int Count, bool &Whole)
    {
        inflate_state &S = *Isal;
        S.next_out = Buffer;
        S.avail_out = uint32_t(Count);
        while (S.avail_out > 0 && !ZlibFinished) {
            if (isal_inflate(&S) < 0)
                return Count - int(S.avail_out);
            if (S.block_state == ISAL_BLOCK_FINISH)
                ZlibFinished = true;
            else if (S.avail_out > 0 && S.avail_in == 0) {
                if (!Feed())
                    return Count - int(S.avail_out); // cut short: zlib says what came
                S.next_in = Z.next_in;
                S.avail_in = Z.avail_in;
                Z.avail_in = 0;
            }
        }
        Whole = true;
        return Count - int(S.avail_out);
    }

    int ReadZlib(uint8_t *Buffer, int Count)
    {
        Z.next_out = Buffer;
        Z.avail_out = uInt(Count);
        while (Z.avail_out > 0 && !ZlibFinished) {
            if (Z.avail_in == 0 && !Feed())
                break;
            const int Result = inflate(&Z, Z_NO_FLUSH);
            if (Result == Z_STREAM_END) {
                ZlibFinished = true;
                break;
            }
            if (Result != Z_OK)
                throw EPNGZLIBError(pngtexts::ZlibErrorMessage(Result));
        }
        return Count - int(Z.avail_out);
    }

    // Takes the rest of the current chunk into the CRC and checks it against the stored one;
    // the stream then stands after it.
    void Finish()
    {
        Settle(Isal ? Isal->avail_in : Z.avail_in);
        while (!StreamEnded && Input.Position() < Chunk.EndPos) {
            const auto [At, Got] = Input.Take(Chunk.EndPos - Input.Position());
            if (Got == 0)
                StreamEnded = true;
            else
                Crc = UpdateCrc(Crc, At, Got);
        }
        if (!StreamEnded)
            CheckCrc();
        Input.PutBack();
    }
};

namespace {

// Writes one decoded PNG row (Count pixels) into an image row (and its low-byte and alpha
// rows) at columns Start, Start + Step... Without a low-byte row (Low null) 16-bit samples
// keep their high bytes only.
void PlaceRow(const TIHDRData &Data, const std::array<uint8_t, 256> &Gamma, bool PlainGamma, uint8_t *Image,
              uint8_t *Low, uint8_t *Alpha, const uint8_t *Raw, int Start, int Step, int Count)
{
    if (!Image)
        return;
    if (PlainGamma && Data.ColorType == 2 && Data.BitDepth == 8 && Step == 1) {
        // Without a gamma of its own a colour row only turns into blue, green, red.
        uint8_t *Out = Image + 3 * Start;
        for (int I = 0; I < Count; ++I, Out += 3, Raw += 3)
            Out[0] = Raw[2], Out[1] = Raw[1], Out[2] = Raw[0];
        return;
    }
    if (PlainGamma && !Low && (Data.ColorType == 2 || Data.ColorType == 6)) {
        // The same for the high bytes of 16-bit samples, and with alpha beside.
        const int Size = (Data.ColorType == 2 ? 3 : 4) * (Data.BitDepth / 8);
        const int H = Data.BitDepth / 8; // the distance between the high bytes
        uint8_t *Out = Image + 3 * Start;
        uint8_t *A = Alpha ? Alpha + Start : nullptr;
        for (int I = 0; I < Count; ++I, Out += 3 * Step, Raw += Size) {
            Out[0] = Raw[2 * H], Out[1] = Raw[H], Out[2] = Raw[0];
            if (A) {
                *A = Raw[3 * H];
                A += Step;
            }
        }
        return;
    }
    const int Depth = Data.BitDepth;
    switch (Data.ColorType) {
    case 0:
    case 3:
        if (Depth == 16) {
            for (int I = 0; I < Count; ++I) {
                const int X = Start + I * Step;
                Image[X] = Raw[2 * I];
                if (Low)
                    Low[X] = Raw[2 * I + 1];
            }
        } else if (Depth == 2) {
            const bool Grey = Data.ColorType == 0;
            for (int I = 0; I < Count; ++I) {
                const int V = PackedSample(Raw, I, 2);
                SetPackedSample(Image, Start + I * Step, 4, Grey ? V * 5 : V);
            }
        } else if (Step == 1 && Start == 0) {
            std::memcpy(Image, Raw, size_t((Count * Depth + 7) / 8));
        } else {
            for (int I = 0; I < Count; ++I)
                SetPackedSample(Image, Start + I * Step, Depth, PackedSample(Raw, I, Depth));
        }
        break;
    case 2:
        for (int I = 0; I < Count; ++I) {
            const int X = Start + I * Step;
            if (Depth == 8) {
                Image[3 * X] = Gamma[Raw[3 * I + 2]];
                Image[3 * X + 1] = Gamma[Raw[3 * I + 1]];
                Image[3 * X + 2] = Gamma[Raw[3 * I]];
            } else {
                const uint8_t *P = Raw + 6 * I;
                Image[3 * X] = Gamma[P[4]];
                Image[3 * X + 1] = Gamma[P[2]];
                Image[3 * X + 2] = Gamma[P[0]];
                if (Low) {
                    Low[3 * X] = Gamma[P[5]];
                    Low[3 * X + 1] = Gamma[P[3]];
                    Low[3 * X + 2] = Gamma[P[1]];
                }
            }
        }
        break;
    case 4:
        for (int I = 0; I < Count; ++I) {
            const int X = Start + I * Step;
            if (Depth == 8) {
                Image[X] = Raw[2 * I];
                Alpha[X] = Raw[2 * I + 1];
            } else {
                Image[X] = Raw[4 * I];
                if (Low)
                    Low[X] = Raw[4 * I + 1];
                Alpha[X] = Raw[4 * I + 2];
            }
        }
        break;
    case 6:
        for (int I = 0; I < Count; ++I) {
            const int X = Start + I * Step;
            if (Depth == 8) {
                const uint8_t *P = Raw + 4 * I;
                Image[3 * X] = Gamma[P[2]];
                Image[3 * X + 1] = Gamma[P[1]];
                Image[3 * X + 2] = Gamma[P[0]];
                Alpha[X] = P[3];
            } else {
                const uint8_t *P = Raw + 8 * I;
                Image[3 * X] = Gamma[P[4]];
                Image[3 * X + 1] = Gamma[P[2]];
                Image[3 * X + 2] = Gamma[P[0]];
                if (Low) {
                    Low[3 * X] = Gamma[P[5]];
                    Low[3 * X + 1] = Gamma[P[3]];
                    Low[3 * X + 2] = Gamma[P[1]];
                }
                Alpha[X] = P[6];
            }
        }
        break;
    default:
        break;
    }
}

// Builds the PNG row (Count pixels from columns Start, Start + Step...) of image row Y.
// 16-bit samples take their low bytes from the low-byte plane; 16-bit alpha repeats its byte,
// so opaque stays opaque.
void PackRow(const TChunkIHDR &Header, const std::array<uint8_t, 256> &Inverse, int Y, uint8_t *Raw, int Start,
             int Step, int Count, int RowBytes)
{
    const TIHDRData &Data = Header.IHDRData;
    const uint8_t *Image = Header.ImageRow(Y);
    const uint8_t *Low = Header.LowByteRow(Y);
    const uint8_t *Alpha = Header.AlphaRow(Y);
    std::memset(Raw, 0, size_t(RowBytes));
    if (!Image)
        return;
    auto LowAt = [Low](int I) -> uint8_t { return Low ? Low[I] : 0; };
    const int Depth = Data.BitDepth;
    const int Bits = Header.DibBits();
    switch (Data.ColorType) {
    case 0:
    case 3:
        if (Depth == 16) {
            for (int I = 0; I < Count; ++I) {
                const int X = Start + I * Step;
                Raw[2 * I] = Image[X];
                Raw[2 * I + 1] = LowAt(X);
            }
        } else if (Depth == Bits && Step == 1 && Start == 0) {
            std::memcpy(Raw, Image, size_t(RowBytes));
        } else {
            // Stored samples at the stored depth; a header still saying 2 bits narrows them back.
            const bool Grey = Data.ColorType == 0;
            for (int I = 0; I < Count; ++I) {
                int V = PackedSample(Image, Start + I * Step, Bits);
                if (Depth == 2)
                    V = Grey ? V / 5 : V & 3;
                SetPackedSample(Raw, I, Depth, V);
            }
        }
        break;
    case 2:
        for (int I = 0; I < Count; ++I) {
            const int X = Start + I * Step;
            if (Depth == 8) {
                Raw[3 * I] = Inverse[Image[3 * X + 2]];
                Raw[3 * I + 1] = Inverse[Image[3 * X + 1]];
                Raw[3 * I + 2] = Inverse[Image[3 * X]];
            } else {
                uint8_t *P = Raw + 6 * I;
                P[0] = Inverse[Image[3 * X + 2]];
                P[1] = Inverse[LowAt(3 * X + 2)];
                P[2] = Inverse[Image[3 * X + 1]];
                P[3] = Inverse[LowAt(3 * X + 1)];
                P[4] = Inverse[Image[3 * X]];
                P[5] = Inverse[LowAt(3 * X)];
            }
        }
        break;
    case 4:
        for (int I = 0; I < Count; ++I) {
            const int X = Start + I * Step;
            const uint8_t A = Alpha ? Alpha[X] : 255;
            if (Depth == 8) {
                Raw[2 * I] = Image[X];
                Raw[2 * I + 1] = A;
            } else {
                Raw[4 * I] = Image[X];
                Raw[4 * I + 1] = LowAt(X);
                Raw[4 * I + 2] = A;
                Raw[4 * I + 3] = A;
            }
        }
        break;
    case 6:
        for (int I = 0; I < Count; ++I) {
            const int X = Start + I * Step;
            const uint8_t A = Alpha ? Alpha[X] : 255;
            if (Depth == 8) {
                uint8_t *P = Raw + 4 * I;
                P[0] = Inverse[Image[3 * X + 2]];
                P[1] = Inverse[Image[3 * X + 1]];
                P[2] = Inverse[Image[3 * X]];
                P[3] = A;
            } else {
                uint8_t *P = Raw + 8 * I;
                P[0] = Inverse[Image[3 * X + 2]];
                P[1] = Inverse[LowAt(3 * X + 2)];
                P[2] = Inverse[Image[3 * X + 1]];
                P[3] = Inverse[LowAt(3 * X + 1)];
                P[4] = Inverse[Image[3 * X]];
                P[5] = Inverse[LowAt(3 * X)];
                P[6] = A;
                P[7] = A;
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<TChunk> TChunkIDAT::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunkIDAT>(AOwner);
}

bool TChunkIDAT::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    SetName(ChunkName);
    Header = &FOwner->HeaderChunk();
    const TIHDRData &Data = Header->IHDRData;
    if (Data.ColorType == 0 || Data.ColorType == 4)
        Header->MakeGreyRamp(1 << Header->DibBits());

    ImageWidth = int(Data.Width);
    ImageHeight = int(Data.Height);
    Row_Bytes = PngRowBytes(Data, ImageWidth);
    Offset = PngFilterUnit(Data);

    // Rows for a target are placed in one row of the header's form and handed on.
    TPngRowTarget *Target = FOwner->RowTarget();
    std::vector<uint8_t> TargetImage, TargetAlpha;
    const bool Passes = Target && FOwner->InterlaceMethod() != 0;
    if (Target) {
        if (Passes && !Target->TakesPasses())
            Raise<EPNGUnknownInterlace>(pngtexts::EPNGUnknownInterlaceText);
        // A target takes no low bytes: 16-bit rows are placed without them.
        TargetImage.assign(size_t(Header->BytesPerRow()), 0);
        if (Data.ColorType == 4 || Data.ColorType == 6)
            TargetAlpha.assign(size_t(ImageWidth), 0);
        Target->Start(*FOwner);
    }
    const auto OrNull = [](std::vector<uint8_t> &V) { return V.empty() ? nullptr : V.data(); };
    int Handed = 0, PassHanded = 0;
    bool RanOut = false; // a row the data did not fill

    TDecoder Decoder(*this, Stream, int64_t(Row_Bytes + 1) * ImageHeight);
    Decoder.Start(ChunkName, Size);
    Row_Buffer[0].assign(size_t(Row_Bytes) + 1, 0);
    Row_Buffer[1].assign(size_t(Row_Bytes) + 1, 0);
    RowUsed = 0;
    const std::array<uint8_t, 256> &Gamma = FOwner->GammaTable();
    bool PlainGamma = true;
    for (int I = 0; I < 256; ++I)
        PlainGamma = PlainGamma && Gamma[size_t(I)] == I;
    // 16-bit rows placed without their low bytes need only their high bytes unfiltered.
    const bool HighOnly = Data.BitDepth == 16 && (Target || !Header->LowByteRow(0));

    // Reads, unfilters and places one row of Bytes bytes; false when the data ran out (the part
    // that came is placed, the rest of the row stays zero).
    auto DecodeRow = [&](int Y, int Bytes, int Start, int Step, int Count) {
        uint8_t *Row = Row_Buffer[size_t(RowUsed)].data();
        const uint8_t *Previous = Row_Buffer[size_t(RowUsed ^ 1)].data();
        const int Got = Decoder.Read(Row, Bytes + 1);
        RanOut = RanOut || Got < Bytes + 1;
        if (Got <= 0)
            return false;
        if (Got < Bytes + 1)
            std::memset(Row + Got, 0, size_t(Bytes + 1 - Got));
        Unfilter(Row[0], Row + 1, Previous + 1, Bytes, Offset, HighOnly);
        if (Got < Bytes + 1)
            std::memset(Row + Got, 0, size_t(Bytes + 1 - Got));
        if (Passes) {
            PlaceRow(Data, Gamma, PlainGamma, TargetImage.data(), nullptr, OrNull(TargetAlpha), Row + 1,
                     Start, Step, Count);
            Target->PassRow(Y, Start, Step, TargetImage.data(), OrNull(TargetAlpha));
            ++PassHanded;
        } else if (Target) {
            uint8_t *Image = Target->DirectRow(Y);
            if (!Image)
                Image = TargetImage.data();
            PlaceRow(Data, Gamma, PlainGamma, Image, nullptr, OrNull(TargetAlpha), Row + 1, Start, Step,
                     Count);
            Target->Row(Y, Image, OrNull(TargetAlpha));
            Handed = Y + 1;
        } else {
            PlaceRow(Data, Gamma, PlainGamma, Header->ImageRow(Y), Header->LowByteRow(Y), Header->AlphaRow(Y),
                     Row + 1, Start, Step, Count);
        }
        RowUsed ^= 1;
        return Got == Bytes + 1;
    };

    if (Target && int64_t(Row_Bytes) * ImageHeight >= PipelinedRowBytes) {
        // A big picture: its rows (an interlaced one's pass by pass) are inflated here while
        // a thread of their own unfilters and places them, in order.
        struct TPlanRow {
            int Y, Bytes, Start, Step, Count, Pass;
            bool First; // of its pass: the row before it counts as zero
        };
        std::vector<TPlanRow> Plan;
        std::array<int, 7> PassFirst{};
        if (Passes) {
            for (int P = 0; P < 7; ++P) {
                const TAdam7Pass &Pass = Adam7[P];
                const int Columns = PassColumns(ImageWidth, Pass);
                const int Rows = PassRows(ImageHeight, Pass);
                const int Bytes = PngRowBytes(Data, Columns);
                PassFirst[size_t(P)] = int(Plan.size());
                if (Bytes == 0 || Rows == 0)
                    continue;
                for (int R = 0; R < Rows; ++R)
                    Plan.push_back({Pass.RowStart + R * Pass.RowIncrement, Bytes, Pass.ColumnStart,
                                    Pass.ColumnIncrement, Columns, P, R == 0});
            }
        } else {
            for (int Y = 0; Y < ImageHeight; ++Y)
                Plan.push_back({Y, Row_Bytes, 0, 1, ImageWidth, 0, Y == 0});
        }
        const int PlanRows = int(Plan.size());
        const size_t Stride = size_t(Row_Bytes) + 1;
        // Rows that fill their slots whole (not a pass's narrower ones) are inflated a band of
        // them at once into slots one after the other: the inflater runs best on long stretches.
        // Each side wakes the other once per Batch rows, not per row.
        const int64_t BandLimit = std::min(BandBytes, int64_t(Stride) * ImageHeight / 48);
        const int Band = Passes ? 1 : int(std::clamp<int64_t>(BandLimit / int64_t(Stride), 1, 64));
        const int Batch = Passes ? 8 : Band, Slots = Band * std::max(3, (32 + Band - 1) / Band);
        std::vector<uint8_t> Ring(Stride * Slots), Zero(Stride, 0);
        std::vector<int> SlotGot(Slots, 0);
        std::mutex Lock;
        std::condition_variable Changed;
        int Produced = 0, Consumed = 0;
        bool ProducerDone = false, ConsumerStopped = false;
        std::exception_ptr ConsumerError;
        std::thread Placer([&] {
            try {
                for (int I = 0;; ++I) {
                    int Got = 0;
                    {
                        std::unique_lock<std::mutex> Hold(Lock);
                        Changed.wait(Hold, [&] { return Produced - Consumed >= Batch || ProducerDone; });
                        if (Consumed == Produced)
                            return;
                        Got = SlotGot[size_t(I % Slots)];
                    }
                    const TPlanRow &R = Plan[size_t(I)];
                    uint8_t *Row = Ring.data() + Stride * size_t(I % Slots);
                    // The row before stays in its slot until this one is placed.
                    const uint8_t *Previous = R.First ? Zero.data() : Ring.data() + Stride * size_t((I - 1) % Slots);
                    if (Got < R.Bytes + 1)
                        std::memset(Row + Got, 0, size_t(R.Bytes + 1 - Got));
                    Unfilter(Row[0], Row + 1, Previous + 1, R.Bytes, Offset, HighOnly);
                    if (Got < R.Bytes + 1)
                        std::memset(Row + Got, 0, size_t(R.Bytes + 1 - Got));
                    if (Passes) {
                        PlaceRow(Data, Gamma, PlainGamma, TargetImage.data(), nullptr, OrNull(TargetAlpha), Row + 1,
                                 R.Start, R.Step, R.Count);
                        Target->PassRow(R.Y, R.Start, R.Step, TargetImage.data(), OrNull(TargetAlpha));
                    } else {
                        uint8_t *Image = Target->DirectRow(R.Y);
                        if (!Image)
                            Image = TargetImage.data();
                        PlaceRow(Data, Gamma, PlainGamma, Image, nullptr, OrNull(TargetAlpha), Row + 1, 0, 1,
                                 ImageWidth);
                        Target->Row(R.Y, Image, OrNull(TargetAlpha));
                    }
                    bool Wake = false;
                    {
                        std::lock_guard<std::mutex> Hold(Lock);
                        Handed = R.Y + 1;
                        Wake = ++Consumed % Batch == 0;
                    }
                    if (Wake)
                        Changed.notify_all();
                }
            } catch (...) {
                std::lock_guard<std::mutex> Hold(Lock);
                ConsumerError = std::current_exception();
                ConsumerStopped = true;
                Changed.notify_all();
            }
        });
        std::exception_ptr ProducerError;
        int Stop = -1;         // the row the data ended in
        bool StopCame = false; // and some of it came
        try {
            for (int I = 0; I < PlanRows && !Target->Cancelled();) {
                // A band never wraps round the ring: Slots is a whole number of bands.
                const int Rows = std::min(Band, PlanRows - I);
                {
                    std::unique_lock<std::mutex> Hold(Lock);
                    Changed.wait(Hold, [&] { return Produced + Rows - Consumed <= Slots - 1 || ConsumerStopped; });
                    if (ConsumerStopped)
                        break;
                }
                const int Bytes = Plan[size_t(I)].Bytes + 1;
                const int Want = Rows == 1 ? Bytes : int(Stride) * Rows;
                const int Got = Decoder.Read(Ring.data() + Stride * size_t(I % Slots), Want);
                RanOut = RanOut || Got < Want;
                // Rows whole, and the one the data ended in when some of it came.
                const int Whole = Rows == 1 ? (Got == Want ? 1 : 0) : Got / int(Stride);
                const int Part = Got - Whole * (Rows == 1 ? Bytes : int(Stride));
                const int Came = Whole + (Part > 0 ? 1 : 0);
                bool Wake = false;
                {
                    std::lock_guard<std::mutex> Hold(Lock);
                    for (int K = 0; K < Came; ++K)
                        SlotGot[size_t((I + K) % Slots)] = K < Whole ? Bytes : Part;
                    const int Before = Produced / Batch;
                    Produced += Came;
                    Wake = Produced / Batch != Before;
                }
                if (Wake)
                    Changed.notify_all();
                if (Got < Want) {
                    Stop = I + Whole;
                    StopCame = Part > 0;
                    break;
                }
                I += Rows;
            }
        } catch (...) {
            ProducerError = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> Hold(Lock);
            ProducerDone = true;
        }
        Changed.notify_all();
        Placer.join();
        // What was inflated before a failure is placed, as row by row.
        if (ConsumerError)
            std::rethrow_exception(ConsumerError);
        if (ProducerError)
            std::rethrow_exception(ProducerError);
        if (Target->Cancelled()) {
            Row_Buffer[0].clear();
            Row_Buffer[1].clear();
            return false; // the reading stops here
        }
        if (!Passes)
            Target->Finish(Handed);
        else if (Stop < 0)
            Target->FinishPasses(7, 0);
        else
            Target->FinishPasses(Plan[size_t(Stop)].Pass,
                                 Stop - PassFirst[size_t(Plan[size_t(Stop)].Pass)] + (StopCame ? 1 : 0));
    } else if (FOwner->InterlaceMethod() != 0) {
        // Pass by pass; a target takes each pass as it comes, and nothing of the whole
        // picture is kept here. The data running out ends the reading.
        int EndPass = 7, EndRows = 0;
        for (int P = 0; P < 7 && EndPass == 7; ++P) {
            const TAdam7Pass &Pass = Adam7[P];
            const int Columns = PassColumns(ImageWidth, Pass);
            const int Rows = PassRows(ImageHeight, Pass);
            const int Bytes = PngRowBytes(Data, Columns);
            if (Bytes == 0 || Rows == 0)
                continue;
            std::fill(Row_Buffer[size_t(RowUsed ^ 1)].begin(), Row_Buffer[size_t(RowUsed ^ 1)].end(), 0);
            PassHanded = 0;
            for (int R = 0; R < Rows && EndPass == 7; ++R) {
                if (Target && Target->Cancelled()) {
                    Row_Buffer[0].clear();
                    Row_Buffer[1].clear();
                    return false; // the reading stops here
                }
                if (!DecodeRow(Pass.RowStart + R * Pass.RowIncrement, Bytes, Pass.ColumnStart,
                               Pass.ColumnIncrement, Columns)) {
                    EndPass = P;
                    EndRows = PassHanded;
                }
            }
        }
        if (Target)
            Target->FinishPasses(EndPass, EndRows);
    } else if (Target) {
        for (int Y = 0; Y < ImageHeight && !Target->Cancelled(); ++Y)
            if (!DecodeRow(Y, Row_Bytes, 0, 1, ImageWidth))
                break;
        if (Target->Cancelled()) {
            Row_Buffer[0].clear();
            Row_Buffer[1].clear();
            return false; // the reading stops here
        }
        Target->Finish(Handed); // the rows after the last one handed on never came
    } else {
        for (int Y = 0; Y < ImageHeight; ++Y)
            if (!DecodeRow(Y, Row_Bytes, 0, 1, ImageWidth))
                break;
    }

    Row_Buffer[0].clear();
    Row_Buffer[1].clear();
    Decoder.Finish();
    if (RanOut || Decoder.StreamEnded)
        FOwner->LoadFacts.Incomplete = true;
    return true;
}

// ---- Encoding ----

struct TChunkIDAT::TEncoder {
    TStream &Stream;
    z_stream Z{};
    bool ZlibReady = false;
    std::vector<uint8_t> Output;

    TEncoder(TStream &AStream, int32_t MaxIdatSize) : Stream(AStream), Output(size_t(MaxIdatSize)) {}
    ~TEncoder()
    {
        if (ZlibReady)
            deflateEnd(&Z);
    }

    void Start(int Level)
    {
        const int Result = deflateInit(&Z, Level);
        if (Result != Z_OK)
            throw EPNGZLIBError(pngtexts::ZlibErrorMessage(Result));
        ZlibReady = true;
        Z.next_out = Output.data();
        Z.avail_out = uInt(Output.size());
    }

    void WriteFull()
    {
        TChunk::WriteChunk(Stream, "IDAT", Output.data(), int32_t(Output.size()));
        Z.next_out = Output.data();
        Z.avail_out = uInt(Output.size());
    }

    void Feed(const uint8_t *Buffer, int Length)
    {
        Z.next_in = const_cast<Bytef *>(Buffer);
        Z.avail_in = uInt(Length);
        while (Z.avail_in > 0) {
            const int Result = deflate(&Z, Z_NO_FLUSH);
            if (Result != Z_OK && Result != Z_BUF_ERROR)
                throw EPNGZLIBError(pngtexts::ZlibErrorMessage(Result));
            if (Z.avail_out == 0)
                WriteFull();
        }
    }

    void Finish()
    {
        for (;;) {
            const int Result = deflate(&Z, Z_FINISH);
            if (Result == Z_STREAM_END)
                break;
            if (Result != Z_OK && Result != Z_BUF_ERROR)
                throw EPNGZLIBError(pngtexts::ZlibErrorMessage(Result));
            if (Z.avail_out == 0)
                WriteFull();
        }
        const int32_t Left = int32_t(Output.size() - Z.avail_out);
        if (Left > 0)
            TChunk::WriteChunk(Stream, "IDAT", Output.data(), Left);
    }
};

namespace {

// Filters Raw (Length bytes, after the type byte) against Previous into Out[1..].
void FilterRow(int Type, const uint8_t *Raw, const uint8_t *Previous, uint8_t *Out, int Length, int Unit)
{
    Out[0] = uint8_t(Type);
    uint8_t *Dest = Out + 1;
    for (int I = 0; I < Length; ++I) {
        const int Left = I >= Unit ? Raw[I - Unit] : 0;
        const int Up = Previous[I];
        const int UpLeft = I >= Unit ? Previous[I - Unit] : 0;
        int Predicted = 0;
        switch (Type) {
        case pfSub: Predicted = Left; break;
        case pfUp: Predicted = Up; break;
        case pfAverage: Predicted = (Left + Up) >> 1; break;
        case pfPaeth: Predicted = PaethPredictor(Left, Up, UpLeft); break;
        default: break;
        }
        Dest[I] = uint8_t(Raw[I] - Predicted);
    }
}

// Bytes of the row equal to one of their two predecessors.
int RowScore(const uint8_t *Row, int Length)
{
    int Score = 0;
    for (int K = 2; K < Length; ++K)
        if (Row[K] == Row[K - 1] || Row[K] == Row[K - 2])
            ++Score;
    return Score;
}

} // namespace

bool TChunkIDAT::SaveToStream(TStream &Stream)
{
    Header = &FOwner->HeaderChunk();
    const TIHDRData &Data = Header->IHDRData;
    ImageWidth = int(Data.Width);
    ImageHeight = int(Data.Height);
    Row_Bytes = PngRowBytes(Data, ImageWidth);
    Offset = PngFilterUnit(Data);
    const TFilters Filters = FOwner->Filters();
    const std::array<uint8_t, 256> &Inverse = FOwner->InverseGamma();

    Row_Buffer_Raw.assign(size_t(Row_Bytes) + 1, 0);
    for (int F = 0; F < 5; ++F)
        if (F == 0 || Filters.Contains(TFilter(F)))
            Encode_Buffer[size_t(F)].assign(size_t(Row_Bytes) + 1, 0);
        else
            Encode_Buffer[size_t(F)].clear();

    TEncoder Encoder(Stream, FOwner->MaxIdatSize());
    Encoder.Start(FOwner->CompressionLevel());

    int SingleFilter = -1;
    {
        int Count = 0;
        for (int F = 0; F < 5; ++F)
            if (Filters.Contains(TFilter(F))) {
                ++Count;
                SingleFilter = F;
            }
        if (Count != 1)
            SingleFilter = -1;
    }

    auto EncodeRow = [&](int Y, int Bytes, int Start, int Step, int Count) {
        uint8_t *Raw = Row_Buffer_Raw.data() + 1;
        uint8_t *Previous = Encode_Buffer[0].data() + 1;
        PackRow(*Header, Inverse, Y, Raw, Start, Step, Count, Bytes);
        for (int F = 1; F < 5; ++F)
            if (Filters.Contains(TFilter(F)))
                FilterRow(F, Raw, Previous, Encode_Buffer[size_t(F)].data(), Bytes, Offset);
        // The raw row becomes the previous row (and the row of filter type 0).
        std::memcpy(Previous, Raw, size_t(Bytes));
        Encode_Buffer[0][0] = 0;

        int Chosen = 0;
        if (Filters.IsEmpty() || Filters == TFilters{pfNone}) {
            Chosen = 0;
        } else if (SingleFilter >= 0) {
            Chosen = SingleFilter;
        } else {
            int Best = 0;
            for (int F = 0; F < 5; ++F) {
                if (!Filters.Contains(TFilter(F)))
                    continue;
                const int Score = RowScore(Encode_Buffer[size_t(F)].data() + 1, Bytes);
                if (Score > Best) {
                    Best = Score;
                    Chosen = F;
                }
            }
        }
        Encoder.Feed(Encode_Buffer[size_t(Chosen)].data(), Bytes + 1);
    };

    if (FOwner->InterlaceMethod() == 0) {
        for (int Y = 0; Y < ImageHeight; ++Y)
            EncodeRow(Y, Row_Bytes, 0, 1, ImageWidth);
    } else {
        for (const TAdam7Pass &Pass : Adam7) {
            const int Columns = PassColumns(ImageWidth, Pass);
            const int Rows = PassRows(ImageHeight, Pass);
            const int Bytes = PngRowBytes(Data, Columns);
            if (Bytes == 0 || Rows == 0)
                continue;
            std::fill(Encode_Buffer[0].begin(), Encode_Buffer[0].end(), 0);
            for (int R = 0; R < Rows; ++R)
                EncodeRow(Pass.RowStart + R * Pass.RowIncrement, Bytes, Pass.ColumnStart, Pass.ColumnIncrement, Columns);
        }
    }
    Encoder.Finish();

    Row_Buffer_Raw.clear();
    for (auto &Buffer : Encode_Buffer)
        Buffer.clear();
    return true;
}

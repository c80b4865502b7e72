#include "pictures/gif/GifLZW.h"
#include "pictures/gif/GifStream.h"

#include "codecs/giflzwdecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int MaxCode = 4095; // the largest 12-bit code

// Row order of an interlaced image: rows 0, 8, 16, ..., then 4, 12, ...,
// then 2, 6, ..., then 1, 3, ...; a pass starting below the last row is skipped.
constexpr int InterlaceStart[4] = {0, 4, 2, 1};
constexpr int InterlaceStep[4] = {8, 8, 4, 2};

// The data sub-blocks of one image, read from the stream a block at a time as
// the decoder asks; every read is bounded by the bytes the stream holds. This
// reader, unlike the codec's, reads only as far as the decoding goes, warns of
// damage and leaves the stream after the terminator.
class TSubBlockReader {
public:
    TSubBlockReader(TStream &Stream, const TGIFWarningHandler &Warning) : FStream(Stream), FWarning(Warning) {}

    bool NextByte(uint8_t &Value);
    // Moves past the remaining sub-blocks up to and including the terminator.
    void SkipToTerminator();
    bool TerminatorSeen() const { return FTerminatorSeen; }
    void Warn(const char *Text)
    {
        if (FWarning)
            FWarning(1, QString::fromLatin1(Text));
    }

private:
    TStream &FStream;
    const TGIFWarningHandler &FWarning;
    uint8_t FBlock[255] = {};
    int FBlockLen = 0;
    int FBlockPos = 0;
    bool FTerminatorSeen = false;
    bool FDataDone = false;
};

bool TSubBlockReader::NextByte(uint8_t &Value)
{
    while (FBlockPos >= FBlockLen) {
        if (FDataDone)
            return false;
        uint8_t Size;
        if (!GetByte(FStream, Size)) {
            FDataDone = true; // the stream ended without a terminator
            return false;
        }
        if (Size == 0) {
            FTerminatorSeen = true;
            FDataDone = true;
            return false;
        }
        int64_t Left = BytesLeft(FStream);
        if (Size > Left) {
            Warn(GifText::PrematureEnd);
            Size = uint8_t(Left);
        }
        ReadExact(FStream, FBlock, Size);
        FBlockLen = Size;
        FBlockPos = 0;
    }
    Value = FBlock[FBlockPos++];
    return true;
}

void TSubBlockReader::SkipToTerminator()
{
    FBlockPos = FBlockLen = 0;
    while (!FDataDone) {
        uint8_t Size = 0;
        const bool Got = GetByte(FStream, Size);
        if (!Got || Size == 0) {
            FTerminatorSeen = FTerminatorSeen || Got;
            FDataDone = true;
            break;
        }
        int64_t Skip = std::min<int64_t>(Size, BytesLeft(FStream));
        FStream.Seek(Skip, TSeekOrigin::soCurrent);
    }
}

// The picture class's decoding: a code above the next free entry repeats the
// previous string (so damaged pictures show what they can), a first code after
// a clear that is no pixel index ends the picture, a circular table raises.
class TGIFDecoder {
public:
    TGIFDecoder(TStream &Stream, const TGIFWarningHandler &Warning, int CodeSize)
        : FReader(Stream, Warning), FCodes(FReader, CodeSize, Tolerance())
    {
    }

    // A pixel value 0..255, -1 where the data ends, -2 at the end code.
    int NextPixelValue()
    {
        const int Value = FCodes.Next();
        if (Value >= 0)
            return Value;
        switch (Value) {
        case lzwEndCode:
            // Nothing is read past the end code: the bytes after it belong to the next block.
            if (!FEndSeen && !FReader.TerminatorSeen())
                FReader.SkipToTerminator();
            FEndSeen = true;
            return -2;
        case lzwCircular:
            RaiseGifError(GifText::CircularTable);
        case lzwDataEnd:
            if (FReader.TerminatorSeen() && FCodes.PendingBits() == 0)
                FReader.Warn(GifText::BitBufferUnderrun);
            return -1;
        default:
            return -1;
        }
    }
    TSubBlockReader &Reader() { return FReader; }

private:
    static TGifLzwTolerance Tolerance()
    {
        TGifLzwTolerance T;
        T.RepeatUnknownCode = true;
        return T;
    }

    TSubBlockReader FReader;
    TGifLzwDecoder<TSubBlockReader> FCodes;
    bool FEndSeen = false;
};

} // namespace

bool DecodeImageData(TStream &Stream, uint8_t *Pixels, int Width, int Height, bool Interlaced,
                     const TGIFWarningHandler &Warning)
{
    uint8_t CodeSize;
    if (!GetByte(Stream, CodeSize))
        return false;
    if (CodeSize > 8)
        CodeSize = 8;

    // Working storage of one call (about 25 KB): kept off the stack.
    auto Decoder = std::make_unique<TGIFDecoder>(Stream, Warning, CodeSize);
    TSubBlockReader &Reader = Decoder->Reader();
    try {
        bool Complete = true;
        auto DecodeRow = [&](uint8_t *Row) {
            for (int X = 0; X < Width; ++X) {
                int Value = Decoder->NextPixelValue();
                if (Value < 0)
                    return false;
                Row[X] = uint8_t(Value);
            }
            return true;
        };
        if (Width > 0 && Height > 0) {
            if (!Interlaced) {
                for (int Y = 0; Y < Height && Complete; ++Y)
                    Complete = DecodeRow(Pixels + int64_t(Y) * Width);
            } else {
                for (int Pass = 0; Pass < 4 && Complete; ++Pass)
                    for (int Y = InterlaceStart[Pass]; Y < Height && Complete; Y += InterlaceStep[Pass])
                        Complete = DecodeRow(Pixels + int64_t(Y) * Width);
            }
        }
        // After the last pixel comes the end code; data that runs on is skipped.
        if (Complete)
            Decoder->NextPixelValue();
        if (!Reader.TerminatorSeen())
            Reader.SkipToTerminator();
        return Complete && Reader.TerminatorSeen();
    } catch (...) {
        try {
            Reader.SkipToTerminator();
        } catch (...) {
        }
        throw;
    }
}

namespace {

// Bytes in the data sub-blocks ahead (after the code size byte); the stream
// is left where it was.
int64_t DataBytesAhead(TStream &Stream)
{
    const int64_t Start = Stream.GetPosition(), Size = Stream.GetSize();
    int64_t Total = 0, At = Start + 1;
    uint8_t Count = 0;
    while (At < Size) {
        Stream.SetPosition(At);
        if (Stream.Read(&Count, 1) != 1 || Count == 0)
            break;
        Total += std::min<int64_t>(Count, Size - At - 1);
        At += 1 + Count;
    }
    Stream.SetPosition(Start);
    return Total;
}

} // namespace

void DecodePixels(TGIFFrameBase &Frame, TStream &Stream)
{
    int Width = Frame.FrameWidth();
    int Height = Frame.FrameHeight();
    if (int64_t(Width) * Height > GIFMaxPixelCount)
        RaiseGifError(GifText::InvalidDimensions);
    if (!PxDataCanFill(int64_t(Width) * Height, GifMostPixels(DataBytesAhead(Stream)))) {
        if (Frame.OwnerImage)
            Frame.OwnerImage->DataIncomplete = true;
        RaiseGifError(GifText::PrematureEnd);
    }
    Frame.AllocIndexData();
    uint8_t *Pixels = Frame.IndexData();
    if (Pixels && Frame.IsTransparent() && Frame.TransparentIndex() != 0)
        std::memset(Pixels, Frame.TransparentIndex(), size_t(Width) * size_t(Height));
    TGIFWarningHandler Warning = [&Frame](int Severity, const QString &Message) {
        Frame.ReportWarning(Severity, Message);
    };
    if (!Pixels) {
        // Nothing to fill: the data is still read so the stream moves past it.
        uint8_t Dummy = 0;
        DecodeImageData(Stream, &Dummy, 0, 0, false, Warning);
        return;
    }
    if (!DecodeImageData(Stream, Pixels, Width, Height, Frame.IsInterlaced(), Warning) && Frame.OwnerImage)
        Frame.OwnerImage->DataIncomplete = true; // the rest of the frame keeps its fill
}

void EncodePixels(TGIFFrameBase &Frame, TStream &Stream)
{
    TGIFImageBase *Image = Frame.OwnerImage;
    std::unique_ptr<TGIFEncoder> Encoder;
    if (Image && Image->EncodingKind == 1)
        Encoder = std::make_unique<TRLEEncoder>();
    else
        Encoder = std::make_unique<TLZWEncoder>();
    Encoder->Warning = [&Frame](int Severity, const QString &Message) { Frame.ReportWarning(Severity, Message); };

    int ColorLimit, Bits;
    TGIFColorMap &Local = Frame.LocalTable();
    if (Local.EntryCount() > 0) {
        ColorLimit = Local.EntryCount();
        Bits = Local.TableBits();
    } else {
        Bits = Image ? Image->TableBits() : 0;
        ColorLimit = 1 << Bits;
    }
    Encoder->Encode(Stream, Bits, ColorLimit, Frame.IndexData(), Frame.IsInterlaced(), Frame.FrameHeight(),
                    Frame.FrameWidth());
}

// ---- TGIFStream, TGIFWriter ----

TGIFStream::TGIFStream(TStream &Target, TGIFWarningHandler Warning) : FWarning(std::move(Warning)), FTarget(Target) {}

int64_t TGIFStream::Read(void *, int64_t)
{
    throw Exception(QString::fromLatin1(GifText::InvalidStreamOperation));
}

int64_t TGIFStream::Write(const void *, int64_t)
{
    throw Exception(QString::fromLatin1(GifText::InvalidStreamOperation));
}

int64_t TGIFStream::Seek(int64_t, TSeekOrigin)
{
    throw Exception(QString::fromLatin1(GifText::InvalidStreamOperation));
}

void TGIFStream::Progress(int64_t Done, int64_t Total)
{
    if (OnProgress)
        OnProgress(Done, Total);
}

TGIFWriter::~TGIFWriter()
{
    if (FDirty) {
        try {
            FlushBlock();
        } catch (...) {
        }
    }
}

int64_t TGIFWriter::Write(const void *Buffer, int64_t Count)
{
    FDirty = true;
    const uint8_t *Bytes = static_cast<const uint8_t *>(Buffer);
    int64_t Left = Count;
    while (Left > 0) {
        int Chunk = int(std::min<int64_t>(Left, 256 - FFill));
        std::memcpy(FBuffer + FFill, Bytes, size_t(Chunk));
        FFill += Chunk;
        Bytes += Chunk;
        Left -= Chunk;
        if (FFill >= 256)
            FlushBlock();
    }
    return Count;
}

void TGIFWriter::FlushBlock()
{
    // An empty block would read as the terminator: nothing is written for it.
    if (FFill > 1) {
        FBuffer[0] = uint8_t(FFill - 1);
        FTarget.WriteBuffer(FBuffer, FFill);
    }
    FFill = 1;
    FDirty = false;
}

// ---- TGIFEncoder ----

void TGIFEncoder::Encode(TStream &Stream, int BitsPerPixel, int AColorLimit, const uint8_t *Pixels,
                         bool Interlaced, int Height, int Width)
{
    FStream = &Stream;
    ColorLimit = AColorLimit;
    FPixels = Pixels;
    FInterlaced = Interlaced;
    FHeight = Height;
    FWidth = Width;
    MinCodeSize = std::clamp(BitsPerPixel, 2, 8);
    InitialBits = MinCodeSize + 1;
    PutByte(Stream, uint8_t(MinCodeSize));

    CodeBits = InitialBits;
    MaxCodeValue = (1 << CodeBits) - 1;
    ClearCode = 1 << MinCodeSize;
    EndCode = ClearCode + 1;
    FirstFreeCode = ClearCode + 2;
    BitBucket = 0;
    BucketBits = 0;
    ClearPending = false;
    RemainingInRow = Interlaced ? int64_t(Width) : int64_t(Width) * Height;
    RowIndex = 0;
    PassIndex = 0;
    FCurrent = Pixels;
    FDone = !(Pixels && Width > 0 && Height > 0);

    Writer = std::make_unique<TGIFWriter>(Stream, Warning);
    try {
        if (!FDone)
            EncodeBody();
        EmitCode(EndCode);
        Writer->FlushBlock();
    } catch (...) {
        // The codes so far still go out as sub-blocks; no terminator follows.
        try {
            Writer->FlushBlock();
        } catch (...) {
        }
        Writer.reset();
        throw;
    }
    Writer.reset();
    PutByte(Stream, 0);
}

int TGIFEncoder::CurrentPixel() const
{
    int Pixel = *FCurrent;
    if (Pixel >= ColorLimit)
        RaiseGifError(GifText::ColorNotInTable);
    return Pixel;
}

void TGIFEncoder::NextPixel()
{
    if (--RemainingInRow > 0) {
        ++FCurrent;
        return;
    }
    if (!FInterlaced) {
        FDone = true;
        return;
    }
    RemainingInRow = FWidth;
    RowIndex += InterlaceStep[PassIndex];
    while (RowIndex >= FHeight) {
        if (++PassIndex >= 4) {
            FDone = true;
            return;
        }
        RowIndex = InterlaceStart[PassIndex];
    }
    FCurrent = FPixels + int64_t(RowIndex) * FWidth;
}

void TGIFEncoder::EmitCode(int Code)
{
    Code &= (1 << CodeBits) - 1;
    if (BucketBits > 0)
        BitBucket = (BitBucket & ((1u << BucketBits) - 1)) | (uint32_t(Code) << BucketBits);
    else
        BitBucket = uint32_t(Code);
    BucketBits += CodeBits;
    while (BucketBits >= 8) {
        Writer->AddByte(uint8_t(BitBucket & 0xFF));
        BitBucket >>= 8;
        BucketBits -= 8;
    }
    if (Code == EndCode && BucketBits > 0) {
        Writer->AddByte(uint8_t(BitBucket & 0xFF));
        BitBucket = 0;
        BucketBits = 0;
    }
}

void TGIFEncoder::EmitClear()
{
    ClearPending = true;
    EmitCode(ClearCode);
}

// ---- THashTable ----

void THashTable::ClearAll()
{
    std::memset(FSlots, 0xFF, sizeof(FSlots));
}

int THashTable::Next(int H, int Probe)
{
    // The doubling probe visits half the slots; past one full round the walk
    // goes on slot by slot, so an unlucky fill can never loop for ever.
    if (Probe > Size)
        return H + 1 < Size ? H + 1 : 0;
    int N = H == 0 ? -1 : H - (Size - H);
    return N < 0 ? N + Size : N;
}

void THashTable::Put(uint32_t Key, int Code)
{
    int H = Home(Key);
    for (int Probe = 1; (FSlots[H] >> 12) != 0xFFFFF; ++Probe)
        H = Next(H, Probe);
    FSlots[H] = (Key << 12) | uint32_t(Code & 0xFFF);
}

int THashTable::Find(uint32_t Key) const
{
    int H = Home(Key);
    for (int Probe = 1;; ++Probe) {
        uint32_t Slot = FSlots[H];
        if ((Slot >> 12) == 0xFFFFF)
            return -1;
        if ((Slot >> 12) == Key)
            return int(Slot & 0xFFF);
        H = Next(H, Probe);
    }
}

// ---- TLZWEncoder ----

void TLZWEncoder::EmitCode(int Code)
{
    TGIFEncoder::EmitCode(Code);
    if (ClearPending) {
        CodeBits = InitialBits;
        MaxCodeValue = (1 << InitialBits) - 1;
        ClearPending = false;
    } else if (NextCode > MaxCodeValue) {
        ++CodeBits;
        MaxCodeValue = CodeBits == 12 ? 4096 : (1 << CodeBits) - 1;
    }
}

void TLZWEncoder::EmitClear()
{
    TGIFEncoder::EmitClear();
    Table->ClearAll();
    NextCode = ClearCode + 2;
}

void TLZWEncoder::EncodeBody()
{
    Table = std::make_unique<THashTable>();
    struct TableGuard {
        std::unique_ptr<THashTable> &T;
        ~TableGuard() { T.reset(); }
    } Guard{Table};

    EmitClear();
    Prefix = CurrentPixel();
    NextPixel();
    while (!PixelsDone()) {
        int C = CurrentPixel();
        uint32_t Key = (uint32_t(Prefix) << 8) | uint32_t(C);
        int Code = Table->Find(Key);
        if (Code >= 0) {
            Prefix = Code;
        } else {
            EmitCode(Prefix);
            Prefix = C;
            if (NextCode >= MaxCode) {
                EmitClear();
            } else {
                Table->Put(Key, NextCode);
                ++NextCode;
            }
        }
        NextPixel();
    }
    EmitCode(Prefix);
}

// ---- TRLEEncoder ----

void TRLEEncoder::EmitPlain(int Code)
{
    ClearPending = false;
    EmitCode(Code);
    ++EmittedCount;
    if (EmittedCount >= BumpAt) {
        BumpAt += 1 << CodeBits;
        ++CodeBits;
    }
    if (EmittedCount >= ClearAt)
        EmitClear();
}

void TRLEEncoder::EmitClear()
{
    BumpAt = BumpAtInit;
    ClearAt = ClearAtInit;
    EmittedCount = 0;
    RunTableMax = 0;
    TGIFEncoder::EmitClear();
    CodeBits = InitialBits;
}

int TRLEEncoder::TriangleCodes(int Count, int Limit)
{
    int Cost = 0;
    int64_t PerRun = int64_t(Limit) * (Limit + 1) / 2;
    while (Count >= PerRun) {
        Cost += Limit;
        Count -= int(PerRun);
    }
    if (Count > 0) {
        // Integer square root by Newton's method as the start value.
        int64_t N = Count;
        int64_t X = N;
        int64_t Y = (X + 1) / 2;
        while (Y < X) {
            X = Y;
            Y = (X + N / X) / 2;
        }
        N = X;
        while (N * (N + 1) >= 2 * int64_t(Count))
            --N;
        while (N * (N + 1) < 2 * int64_t(Count))
            ++N;
        Cost += int(N);
    }
    return Cost;
}

void TRLEEncoder::FlushAfterClear(int Count)
{
    ClearAt = CodeLimit;
    RunTablePixel = RunPixel;
    int N = 1;
    while (Count > 0) {
        if (N == 1) {
            RunTableMax = 1;
            EmitPlain(RunPixel);
            --Count;
        } else if (Count >= N) {
            RunTableMax = N;
            EmitPlain(FirstFreeCode + N - 2);
            Count -= N;
        } else if (Count == 1) {
            ++RunTableMax;
            EmitPlain(RunPixel);
            Count = 0;
        } else {
            ++RunTableMax;
            EmitPlain(FirstFreeCode + Count - 2);
            Count = 0;
        }
        N = EmittedCount == 0 ? 1 : N + 1;
    }
    ClearAt = ClearAtInit;
    if (EmittedCount >= ClearAt)
        EmitClear();
}

void TRLEEncoder::FlushRepeatOrClear(int Count)
{
    if (TriangleCodes(Count, CodeLimit) + 1 < Count) {
        EmitClear();
        FlushAfterClear(Count);
    } else {
        for (; Count > 0; --Count)
            EmitPlain(RunPixel);
    }
}

void TRLEEncoder::FlushUsingTable(int Count)
{
    int Reps = Count / RunTableMax;
    int Leftover = Count % RunTableMax;
    int Extra = Leftover > 0 ? 1 : 0;
    if (EmittedCount + Reps + Extra > CodeLimit) {
        Reps = CodeLimit - EmittedCount;
        Leftover = Count - Reps * RunTableMax;
        Extra = TriangleCodes(Leftover, CodeLimit) + 1;
    }
    if (TriangleCodes(Count, CodeLimit) + 1 < Reps + Extra) {
        EmitClear();
        FlushAfterClear(Count);
        return;
    }
    ClearAt = CodeLimit;
    for (; Reps > 0; --Reps)
        EmitPlain(FirstFreeCode + RunTableMax - 2);
    if (Leftover > 0) {
        if (ClearPending)
            FlushAfterClear(Leftover);
        else if (Leftover == 1)
            EmitPlain(RunPixel);
        else
            EmitPlain(FirstFreeCode + Leftover - 2);
    }
    ClearAt = ClearAtInit;
    if (EmittedCount >= ClearAt)
        EmitClear();
}

void TRLEEncoder::FlushRun(int Count)
{
    if (Count == 1)
        EmitPlain(RunPixel);
    else if (ClearPending)
        FlushAfterClear(Count);
    else if (RunTableMax > 1 && RunTablePixel == RunPixel)
        FlushUsingTable(Count);
    else
        FlushRepeatOrClear(Count);
}

void TRLEEncoder::EncodeBody()
{
    BumpAtInit = ClearCode - 1;
    ClearAtInit = MinCodeSize <= 3 ? 9 : ClearCode - 2;
    CodeLimit = MaxCode - FirstFreeCode;
    EmitClear();
    RunPixel = -1;
    int Run = 0;
    while (!PixelsDone()) {
        int C = CurrentPixel();
        if (Run > 0 && C != RunPixel) {
            FlushRun(Run);
            Run = 0;
        }
        if (C == RunPixel) {
            ++Run;
        } else {
            RunPixel = C;
            Run = 1;
        }
        NextPixel();
    }
    FlushRun(Run);
}

#include "readers/RareCompression.h"

#include "readers/RareStrings.h"
#include <algorithm>
#include <cstring>

namespace {

// Output side of a run-length row: writes stop at the unpacked size, the rest
// of a run is dropped.
class TRunTarget {
public:
    TRunTarget(uint8_t *&Target, int32_t Size) : FTarget(Target), FRoom(std::max(Size, 0)) {}

    bool Full() const { return FRoom == 0; }
    int32_t Room() const { return FRoom; }

    void Fill(const uint8_t *Value, int32_t Width, int32_t Count)
    {
        for (; Count > 0 && FRoom >= Width; --Count) {
            std::memcpy(FTarget, Value, size_t(Width));
            FTarget += Width;
            FRoom -= Width;
        }
    }

    void Copy(const uint8_t *Source, int32_t Count)
    {
        const int32_t N = std::min(Count, FRoom);
        if (N > 0) {
            std::memcpy(FTarget, Source, size_t(N));
            FTarget += N;
            FRoom -= N;
        }
    }

private:
    uint8_t *&FTarget;
    int32_t FRoom;
};

// Input side: reads stop at the packed size.
class TRunSource {
public:
    TRunSource(const uint8_t *&Source, int32_t Size) : FSource(Source), FLeft(std::max(Size, 0)) {}

    int32_t Left() const { return FLeft; }
    bool Has(int32_t Count) const { return FLeft >= Count; }
    uint8_t Byte()
    {
        --FLeft;
        return *FSource++;
    }
    // Skips up to Count bytes and returns where they started.
    const uint8_t *Take(int32_t &Count)
    {
        Count = std::min(Count, FLeft);
        const uint8_t *P = FSource;
        FSource += Count;
        FLeft -= Count;
        return P;
    }

private:
    const uint8_t *&FSource;
    int32_t FLeft;
};

// Byte-oriented runs: Classify turns a control byte into a run (repeat the
// next byte, or copy the next Count bytes); a negative count ends the data.
struct TByteRun {
    bool Repeat;
    int32_t Count;
};

template <class TClassify>
void UnpackByteRuns(TRunSource &In, TRunTarget &Out, TClassify Classify)
{
    while (In.Left() > 0) {
        const TByteRun Run = Classify(In.Byte());
        if (Run.Count < 0)
            break;
        if (Run.Repeat) {
            if (!In.Has(1))
                break;
            const uint8_t V = In.Byte();
            Out.Fill(&V, 1, Run.Count);
        } else {
            int32_t Count = Run.Count;
            const uint8_t *P = In.Take(Count);
            Out.Copy(P, Count);
        }
    }
}

}  // namespace

void TPackbitsRLEDecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    TRunSource In(Source, PackedSize);
    TRunTarget Out(Target, UnpackedSize);
    while (In.Left() > 0 && !Out.Full()) {
        const int8_t N = int8_t(In.Byte());
        if (N >= 0) {
            // A literal run consumes only what fits the output.
            int32_t Count = std::min<int32_t>(N + 1, Out.Room());
            const uint8_t *P = In.Take(Count);
            Out.Copy(P, Count);
        } else if (N != -128) {
            if (!In.Has(1))
                break;
            const uint8_t V = In.Byte();
            Out.Fill(&V, 1, 1 - N);
        }
    }
}

void TSGIRLEDecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    const int32_t Width = SampleWidth == 16 ? 2 : 1;
    TRunSource In(Source, PackedSize);
    TRunTarget Out(Target, UnpackedSize);
    while (In.Has(Width)) {
        const unsigned Control = Width == 2 ? (unsigned(In.Byte()) << 8) | In.Byte() : In.Byte();
        const int32_t Count = int32_t(Control & 127);
        if (Count == 0)
            break;
        if (Control & 128) {
            int32_t Bytes = Count * Width;
            const uint8_t *P = In.Take(Bytes);
            Out.Copy(P, Bytes);
        } else {
            if (!In.Has(Width))
                break;
            int32_t Bytes = Width;
            const uint8_t *P = In.Take(Bytes);
            Out.Fill(P, Width, Count);
        }
    }
}

void TCUTRLEDecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    TRunSource In(Source, PackedSize);
    TRunTarget Out(Target, UnpackedSize);
    int32_t Length = 2;
    In.Take(Length);
    UnpackByteRuns(In, Out, [](uint8_t C) {
        return C == 0 ? TByteRun{false, -1} : TByteRun{bool(C & 128), int32_t(C & 127)};
    });
}

void TPSPRLEDecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    TRunSource In(Source, PackedSize);
    TRunTarget Out(Target, UnpackedSize);
    UnpackByteRuns(In, Out, [](uint8_t C) { return C >= 128 ? TByteRun{true, C - 128} : TByteRun{false, C}; });
}

void TRLADecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    TRunSource In(Source, PackedSize);
    TRunTarget Out(Target, UnpackedSize);
    UnpackByteRuns(In, Out, [](uint8_t C) {
        const int8_t N = int8_t(C);
        return N < 0 ? TByteRun{false, -N} : TByteRun{true, N + 1};
    });
}

// ---- deflate -----------------------------------------------------------------------

TLZ77Decoder::TLZ77Decoder(int AFlushKind, bool AResetEachCall) : FlushKind(AFlushKind), ResetEachCall(AResetEachCall)
{
}

TLZ77Decoder::~TLZ77Decoder()
{
    if (FStarted)
        inflateEnd(&ZStream);
}

void TLZ77Decoder::UnpackBegin()
{
    if (FStarted) {
        inflateEnd(&ZStream);
        FStarted = false;
    }
    ZStream = z_stream{};
    LastResult = inflateInit(&ZStream);
    if (LastResult < 0)
        throw ERareCompression(QString::fromLatin1(RareStrings::LZ77Error));
    FStarted = true;
}

void TLZ77Decoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    if (!FStarted)
        return;
    ZStream.next_in = const_cast<Bytef *>(Source);
    ZStream.avail_in = uInt(std::max(PackedSize, 0));
    if (ResetEachCall)
        LastResult = inflateReset(&ZStream);
    if (LastResult != Z_OK)
        return;
    ZStream.next_out = Target;
    ZStream.avail_out = uInt(std::max(UnpackedSize, 0));
    LastResult = inflate(&ZStream, FlushKind);
    Source = ZStream.next_in;
    Target = ZStream.next_out;
}

void TLZ77Decoder::UnpackEnd()
{
    if (!FStarted)
        return;
    FStarted = false;
    if (inflateEnd(&ZStream) < 0)
        throw ERareCompression(QString::fromLatin1(RareStrings::LZ77Error));
}

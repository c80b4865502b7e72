#include "codecs/giflzw.h"

#include "codecs/giflzwdecoder.h"
#include "codecs/ioparams.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int MaxBits = 12;
constexpr int GifTableSize = 1 << MaxBits; // 4096 codes

// Walks the pixels of a frame in file order, with or without interlace.
class TPixelWalk {
public:
    TPixelWalk(int Width, int Height, bool Interlaced)
        : FWidth(Width), FHeight(Height), FInterlaced(Interlaced)
    {
        if (FWidth <= 0 || FHeight <= 0)
            FRow = FHeight; // nothing to walk
    }
    bool Done() const { return FRow >= FHeight || FRow < 0; }
    int64_t Offset() const { return int64_t(FRow) * FWidth + FCol; }
    void Next()
    {
        if (++FCol < FWidth)
            return;
        FCol = 0;
        if (!FInterlaced) {
            ++FRow;
            return;
        }
        FRow += Steps[FPass];
        while (FRow >= FHeight && FPass < 3) {
            ++FPass;
            FRow = Starts[FPass];
        }
    }

private:
    static constexpr int Starts[4] = {0, 4, 2, 1};
    static constexpr int Steps[4] = {8, 8, 4, 2};
    int FWidth, FHeight;
    bool FInterlaced;
    int FRow = 0, FCol = 0, FPass = 0;
};

// The gathered sub-block bytes, in order.
class TByteSource {
public:
    explicit TByteSource(const std::vector<uint8_t> &Data) : FData(Data) {}
    bool NextByte(uint8_t &Byte)
    {
        if (FPos >= FData.size())
            return false;
        Byte = FData[FPos++];
        return true;
    }
    bool DataLeft() const { return FPos < FData.size(); }

private:
    const std::vector<uint8_t> &FData;
    size_t FPos = 0;
};

} // namespace

void GifLzwDecode(TStream &Stream, int Height, int Width, uint8_t *Output, bool Interlaced)
{
    GifLzwDecodeCount(Stream, Height, Width, Output, Interlaced);
}

int64_t GifLzwDecodeCount(TStream &Stream, int Height, int Width, uint8_t *Output, bool Interlaced)
{
    const int64_t Start = Stream.GetPosition();
    uint8_t m = 0;
    if (Stream.Read(&m, 1) != 1 || m < 2 || m > 9) {
        Stream.SetPosition(Start);
        return 0;
    }
    // Gather the data sub-blocks up to the empty one or the end of the stream.
    std::vector<uint8_t> Data;
    for (;;) {
        uint8_t n = 0;
        if (Stream.Read(&n, 1) != 1 || n == 0)
            break;
        const size_t at = Data.size();
        Data.resize(at + n);
        const int64_t got = Stream.Read(Data.data() + at, n);
        if (got < n) {
            Data.resize(at + size_t(std::max<int64_t>(got, 0)));
            break;
        }
    }
    if (Data.empty())
        return 0;

    // The hook's contract: damage puts the stream back; so does an end code
    // right after a clear with data still following. A first code after a
    // clear that is no pixel index decodes as index 0.
    TByteSource Source(Data);
    TGifLzwTolerance Tolerance;
    Tolerance.UnknownFirstCodeIsZero = true;
    auto Decoder = std::make_unique<TGifLzwDecoder<TByteSource>>(Source, m, Tolerance);
    TPixelWalk Walk(Width, Height, Interlaced);
    int64_t Count = 0;
    for (;;) {
        const int Pixel = Decoder->Next();
        if (Pixel >= 0) {
            if (!Walk.Done()) {
                Output[Walk.Offset()] = uint8_t(Pixel);
                Walk.Next();
                ++Count;
            }
            continue;
        }
        if (Pixel == lzwDamaged || Pixel == lzwCircular || (Pixel == lzwEndCode && Decoder->AfterClear() && Source.DataLeft()))
            Stream.SetPosition(Start);
        return Count;
    }
}

namespace {

constexpr int GifHashSize = 5003;
constexpr int GifHashShift = 4;

class TGifLzwEncoder {
public:
    TGifLzwEncoder(TStream &Stream, int InitBits) : FStream(Stream), FInitBits(InitBits)
    {
        FClearCode = 1 << (InitBits - 1);
        FEndCode = FClearCode + 1;
        FFreeEnt = FClearCode + 2;
        FBits = InitBits;
        FMaxCode = MaxCodeOf(FBits);
        ClearHash();
    }

    void Run(const uint8_t *Input, TPixelWalk &Walk)
    {
        if (Walk.Done())
            return;
        Output(FClearCode);
        int ent = Input[Walk.Offset()];
        Walk.Next();
        while (!Walk.Done()) {
            const int c = Input[Walk.Offset()];
            Walk.Next();
            const int32_t fcode = (int32_t(c) << MaxBits) + ent;
            int i = (c << GifHashShift) ^ ent;
            bool hit = false;
            if (FHash[size_t(i)] == fcode) {
                hit = true;
            } else if (FHash[size_t(i)] >= 0) {
                const int disp = i == 0 ? 1 : GifHashSize - i;
                do {
                    if ((i -= disp) < 0)
                        i += GifHashSize;
                    if (FHash[size_t(i)] == fcode) {
                        hit = true;
                        break;
                    }
                } while (FHash[size_t(i)] >= 0);
            }
            if (hit) {
                ent = FCodes[size_t(i)];
                continue;
            }
            Output(ent);
            ent = c;
            if (FFreeEnt < GifTableSize) {
                FCodes[size_t(i)] = uint16_t(FFreeEnt++);
                FHash[size_t(i)] = fcode;
            } else {
                ClearHash();
                FFreeEnt = FClearCode + 2;
                FClearPending = true;
                Output(FClearCode);
            }
        }
        Output(ent);
    }

    void Finish()
    {
        Output(FEndCode);
        const uint8_t zero = 0;
        Put(&zero, 1);
    }

private:
    static int MaxCodeOf(int Bits) { return (1 << Bits) - 1; }

    void ClearHash() { std::fill(FHash.begin(), FHash.end(), -1); }

    void Output(int Code)
    {
        FAccum &= (uint32_t(1) << FCount) - 1;
        FAccum |= uint32_t(Code) << FCount;
        FCount += FBits;
        while (FCount >= 8) {
            CharOut(uint8_t(FAccum & 0xFF));
            FAccum >>= 8;
            FCount -= 8;
        }
        if (FFreeEnt > FMaxCode || FClearPending) {
            if (FClearPending) {
                FBits = FInitBits;
                FMaxCode = MaxCodeOf(FBits);
                FClearPending = false;
            } else {
                ++FBits;
                FMaxCode = FBits == MaxBits ? GifTableSize : MaxCodeOf(FBits);
            }
        }
        if (Code == FEndCode) {
            while (FCount > 0) {
                CharOut(uint8_t(FAccum & 0xFF));
                FAccum >>= 8;
                FCount -= 8;
            }
            FCount = 0;
            FlushPacket();
        }
    }

    void CharOut(uint8_t C)
    {
        FPacket[size_t(FPacketLen++)] = C;
        if (FPacketLen >= 254)
            FlushPacket();
    }

    void FlushPacket()
    {
        if (FPacketLen <= 0)
            return;
        const uint8_t n = uint8_t(FPacketLen);
        Put(&n, 1);
        Put(FPacket, FPacketLen);
        FPacketLen = 0;
    }

    void Put(const void *Data, int Count) { FStream.Write(Data, Count); }

    TStream &FStream;
    int FInitBits;
    int FClearCode, FEndCode, FFreeEnt;
    int FBits, FMaxCode;
    bool FClearPending = false;
    std::vector<int32_t> FHash = std::vector<int32_t>(GifHashSize, -1);
    std::vector<uint16_t> FCodes = std::vector<uint16_t>(GifHashSize, 0);
    uint32_t FAccum = 0;
    int FCount = 0;
    uint8_t FPacket[256] = {};
    int FPacketLen = 0;
};

} // namespace

void GifLzwEncode(TStream &Stream, int Height, int Width, int BitsPerPixel, const uint8_t *Input, bool Interlaced)
{
    const int b = std::clamp(BitsPerPixel, 2, 8);
    const uint8_t mcs = uint8_t(b);
    Stream.Write(&mcs, 1);
    TGifLzwEncoder Encoder(Stream, b + 1);
    TPixelWalk Walk(Width, Height, Interlaced);
    Encoder.Run(Input, Walk);
    Encoder.Finish();
}

void InstallGifLzwCodec()
{
    DefGifLzwDecompress = GifLzwDecode;
    DefGifLzwCompress = GifLzwEncode;
}

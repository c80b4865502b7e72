#pragma once
// Helpers of the codecs that read and write files field by field (PNM,
// WBMP, TGA, PCX, ICO, BMP, PSD, TIFF): little- and big-endian access, a buffered byte reader over a
// TStream and a bitmap allocation that reports a refused size as a bad file.
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

inline uint16_t PxGetLE16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t PxGetLE32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PxPutLE16(uint8_t *p, unsigned v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PxPutLE32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t PxGetBE16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t PxGetBE32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// The byte with its bits in the opposite order (fill order 2 of TIFF).
inline uint8_t PxReverseBits(uint8_t b)
{
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}
inline void PxAppendLE16(std::vector<uint8_t> &D, unsigned v)
{
    D.push_back(uint8_t(v));
    D.push_back(uint8_t(v >> 8));
}
inline void PxAppendLE32(std::vector<uint8_t> &D, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        D.push_back(uint8_t(v >> (8 * i)));
}

// Reads ahead in blocks; Release puts the stream at the first byte not yet
// consumed (the destructor does it too).
class TPxByteReader {
public:
    explicit TPxByteReader(TStream &Stream, int BlockSize = 8192)
        : FStream(Stream), FBuffer(size_t(BlockSize)), FBase(Stream.GetPosition())
    {
    }
    ~TPxByteReader() { Release(); }
    TPxByteReader(const TPxByteReader &) = delete;
    TPxByteReader &operator=(const TPxByteReader &) = delete;

    // False at the end of the stream.
    bool Get(uint8_t &B)
    {
        if (FPos == FLen && !Fill())
            return false;
        B = FBuffer[FPos++];
        return true;
    }
    // Returns the bytes moved (fewer at the end of the stream).
    int64_t Read(void *Out, int64_t Count)
    {
        auto *o = static_cast<uint8_t *>(Out);
        int64_t done = 0;
        while (done < Count) {
            if (FPos == FLen && !Fill())
                break;
            const int64_t n = std::min<int64_t>(Count - done, int64_t(FLen - FPos));
            std::memcpy(o + done, FBuffer.data() + FPos, size_t(n));
            FPos += size_t(n);
            done += n;
        }
        return done;
    }
    int64_t Skip(int64_t Count)
    {
        int64_t done = 0;
        uint8_t tmp[512];
        while (done < Count) {
            const int64_t n = Read(tmp, std::min<int64_t>(Count - done, sizeof tmp));
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    // The stream position of the next byte.
    int64_t Position() const { return FBase + int64_t(FPos); }
    void Release()
    {
        if (!FReleased)
            FStream.SetPosition(Position());
        FReleased = true;
    }

private:
    bool Fill()
    {
        FBase += int64_t(FLen);
        FPos = FLen = 0;
        FStream.SetPosition(FBase);
        const int64_t n = FStream.Read(FBuffer.data(), int64_t(FBuffer.size()));
        FLen = n > 0 ? size_t(n) : 0;
        return FLen > 0;
    }

    TStream &FStream;
    std::vector<uint8_t> FBuffer;
    int64_t FBase; // stream position of FBuffer[0]
    size_t FPos = 0, FLen = 0;
    bool FReleased = false;
};

// Allocates the bitmap; a size the bitmap refuses (too large, out of memory)
// sets the abort flag and gives false.
inline bool PxAllocateOrAbort(TPxBitmap &Bitmap, int Width, int Height, TPxPixelFormat Format,
                              TCodecProgress &Progress)
{
    try {
        Bitmap.Allocate(Width, Height, Format);
        return true;
    } catch (...) {
        Progress.Abort();
        return false;
    }
}

// A decoder's 8-bit transparency mask as the px8g alpha picture the
// dispatcher takes (nullptr without a mask).
inline std::unique_ptr<TPxBitmap> PxMaskToAlpha(const TPxMask *Mask)
{
    if (!Mask || Mask->BitsPerPixel() != 8 || Mask->Width() == 0 || Mask->Height() == 0)
        return nullptr;
    auto A = std::make_unique<TPxBitmap>(Mask->Width(), Mask->Height(), px8g);
    for (int y = 0; y < Mask->Height(); ++y)
        std::memcpy(A->ScanLine(y), Mask->ScanLine(y), size_t(Mask->Width()));
    return A;
}

// The bitmap's alpha channel as an 8-bit mask with its Full flag; nullptr
// without a channel.
inline std::unique_ptr<TPxMask> PxAlphaToMask(const TPxBitmap &Bitmap)
{
    if (!Bitmap.HasAlphaChannel() || Bitmap.IsEmpty())
        return nullptr;
    const TPxBitmap &A = const_cast<TPxBitmap &>(Bitmap).AlphaChannel();
    auto M = std::make_unique<TPxMask>();
    M->AllocateBits(Bitmap.Width(), Bitmap.Height(), 8);
    for (int y = 0; y < Bitmap.Height(); ++y)
        std::memcpy(M->ScanLine(y), A.ScanLine(y), size_t(Bitmap.Width()));
    M->SyncFull();
    return M;
}

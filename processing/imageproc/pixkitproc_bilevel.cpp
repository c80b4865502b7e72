#include "processing/imageproc/pixkitproc_bilevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int RoundedGrey(const TPxRGB &c)
{
    return int(std::nearbyint((c.r * 21 + c.g * 71 + c.b * 8) / 100.0));
}

} // namespace

std::unique_ptr<TPxBitmap> PxMakeBilevel(const TPxBitmap &Bitmap, TPxRGB &First, TPxRGB &Second)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    auto Result = std::make_unique<TPxBitmap>(w, h, px1g);
    int Known = 0;
    for (int y = 0; y < h && Known <= 2; ++y) {
        uint8_t *Row = Result->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const TPxRGB c = Bitmap.GetPixelRGB(x, y);
            const bool IsFirst = Known > 0 && c == First;
            if (!IsFirst && !(Known > 1 && c == Second)) {
                if (Known == 0)
                    First = c;
                else
                    Second = c;
                ++Known;
            }
            if (!(Known > 0 && c == First))
                Row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    if (Known != 2)
        return nullptr;
    if (RoundedGrey(Second) < RoundedGrey(First)) {
        PxInvertBilevel(*Result);
        std::swap(First, Second);
    }
    return Result;
}

void PxInvertBilevel(TPxBitmap &Bitmap)
{
    for (int y = 0; y < Bitmap.Height(); ++y)
        PxInvertBytes(Bitmap.ScanLine(y), Bitmap.Rowlen());
}

void PxInvertBytes(uint8_t *Buffer, int64_t Length)
{
    for (int64_t i = 0; i < Length; ++i)
        Buffer[i] = uint8_t(~Buffer[i]);
}

int PxNearestPaletteIndex(const TPxRGB *Palette, int Count, const TPxRGB &Colour)
{
    int Best = 1000, Result = 0;
    for (int i = 0; i < Count; ++i) {
        const int d = std::abs(Palette[i].r - Colour.r) + std::abs(Palette[i].g - Colour.g) +
                      std::abs(Palette[i].b - Colour.b);
        if (d < Best) {
            Best = d;
            Result = i;
        }
    }
    return Result;
}

void PxCopyBits(uint8_t *Destination, const uint8_t *Source, int64_t DestBit, int64_t SourceBit, int64_t Count,
                int64_t SourceBytes)
{
    if (Count <= 0 || DestBit < 0 || SourceBit < 0)
        return;
    // Bits that lie in the source bytes the caller vouched for.
    Count = std::min(Count, SourceBytes * 8 - SourceBit);
    if (Count <= 0)
        return;
    if ((DestBit & 7) == 0 && (SourceBit & 7) == 0) {
        const int64_t Whole = Count / 8;
        std::memcpy(Destination + DestBit / 8, Source + SourceBit / 8, size_t(Whole));
        DestBit += Whole * 8;
        SourceBit += Whole * 8;
        Count -= Whole * 8;
    }
    for (int64_t i = 0; i < Count; ++i) {
        const int64_t s = SourceBit + i, d = DestBit + i;
        const uint8_t Mask = uint8_t(0x80 >> (d & 7));
        if (Source[s >> 3] & (0x80 >> (s & 7)))
            Destination[d >> 3] |= Mask;
        else
            Destination[d >> 3] &= uint8_t(~Mask);
    }
}

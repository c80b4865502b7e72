#include "processing/imageproc/pixkitproc_rows.h"

#include "platform/pixkit/PxMask.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool PxGetBit(const uint8_t *Row, int N)
{
    return (Row[N >> 3] & (0x80 >> (N & 7))) != 0;
}

void PxSetBit(uint8_t *Row, int N, bool Value)
{
    const uint8_t Mask = uint8_t(0x80 >> (N & 7));
    if (Value)
        Row[N >> 3] |= Mask;
    else
        Row[N >> 3] &= uint8_t(~Mask);
}

void PxCopySwapRB(uint8_t *Destination, const uint8_t *Source, int N)
{
    for (int i = 0; i < N; ++i, Source += 3, Destination += 3) {
        const uint8_t B = Source[0];
        Destination[0] = Source[2];
        Destination[1] = Source[1];
        Destination[2] = B;
    }
}

void PxSwapRB(uint8_t *Pixels, int N)
{
    for (int i = 0; i < N; ++i, Pixels += 3)
        std::swap(Pixels[0], Pixels[2]);
}

void PxSwapRBRow(uint8_t *Pixels, int, int N)
{
    PxSwapRB(Pixels, N);
}

uint8_t *PxSwapRB48(uint8_t *Pixels, int N)
{
    for (int i = 0; i < N; ++i, Pixels += 6) {
        uint8_t T[2];
        std::memcpy(T, Pixels, 2);
        std::memcpy(Pixels, Pixels + 4, 2);
        std::memcpy(Pixels + 4, T, 2);
    }
    return Pixels;
}

TPxBitmap &PxStretchNearest(const TPxBitmap &Source, TPxBitmap &Destination, void *Sender,
                            const TPxProgressEvent &OnProgress)
{
    const TPxPixelFormat Format = Source.PixelFormat();
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Destination.Width(), dh = Destination.Height();
    if (Format == ienull || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return Destination;
    if (Destination.PixelFormat() != Format)
        Destination.Allocate(dw, dh, Format);

    const TPxDataAccess OldDestAccess = Destination.Access();
    Destination.SetAccess(iedWrite);

    const double xr = double(sw) / dw, yr = double(sh) / dh;
    std::vector<int> Cols(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i)
        Cols[size_t(i)] = std::min(int(i * xr), sw - 1);

    const int Bytes = PxBitsPerPixel(Format) / 8; // 0 for px1g
    const double Step = 100.0 / (dh + 0.5);
    int Last = -1;
    for (int j = 0; j < dh; ++j) {
        const uint8_t *s = Source.ScanLine(std::min(int(j * yr), sh - 1));
        uint8_t *d = Destination.ScanLine(j);
        if (Format == px1g) {
            for (int i = 0; i < dw; ++i)
                PxSetBit(d, i, PxGetBit(s, Cols[size_t(i)]));
        } else {
            for (int i = 0; i < dw; ++i)
                std::memcpy(d + size_t(i) * Bytes, s + size_t(Cols[size_t(i)]) * Bytes, size_t(Bytes));
        }
        if (OnProgress) {
            const int Per = int(j * Step);
            if (Per != Last) {
                Last = Per;
                OnProgress(Sender, Per);
            }
        }
    }
    if (Format == px8p) {
        Destination.Palette() = Source.Palette();
        Destination.PaletteUsed = Source.PaletteUsed;
    }
    Destination.SetAccess(OldDestAccess);
    return Destination;
}

namespace {

inline TPxRGB PaletteAt(const TPxRGB *Palette, int Count, int Index)
{
    return Palette && Index < Count ? Palette[Index] : TPxRGB{};
}

inline void PutTriple(uint8_t *d, const TPxRGB &c)
{
    d[0] = c.b;
    d[1] = c.g;
    d[2] = c.r;
}

inline int Nibble(const uint8_t *Row, int x)
{
    return (x & 1) ? (Row[x >> 1] & 0x0F) : (Row[x >> 1] >> 4);
}

inline void OrNibble(uint8_t *Row, int x, int v)
{
    Row[x >> 1] |= uint8_t((x & 1) ? (v & 0x0F) : ((v & 0x0F) << 4));
}

inline uint32_t Packed(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

} // namespace

int PxConvertRowDepth(const uint8_t *Source, uint8_t *Destination, int SourceBits, int DestinationBits,
                      uint16_t Width, const TPxRGB *Palette, int PaletteCount, TPxColorIndexer *Quantizer)
{
    const int w = Width;
    int Result;
    switch (DestinationBits) {
    case 1: Result = (w + 7) / 8; break;
    case 4: Result = (w + 1) / 2; break;
    case 8: Result = w; break;
    case 24: Result = 3 * w; break;
    default: return 0;
    }

    switch (SourceBits) {
    case 1:
        for (int x = 0; x < w && DestinationBits != 1; ++x) {
            const int v = PxGetBit(Source, x) ? 1 : 0;
            if (DestinationBits == 4)
                OrNibble(Destination, x, v);
            else if (DestinationBits == 8)
                Destination[x] = uint8_t(v);
            else
                PutTriple(Destination + 3 * x, PaletteAt(Palette, PaletteCount, v));
        }
        if (DestinationBits == 1)
            std::memcpy(Destination, Source, size_t(Result));
        break;
    case 4:
        if (DestinationBits == 4)
            std::memcpy(Destination, Source, size_t(Result));
        else if (DestinationBits == 8)
            for (int x = 0; x < w; ++x)
                Destination[x] = uint8_t(Nibble(Source, x));
        else if (DestinationBits == 24)
            for (int x = 0; x < w; ++x)
                PutTriple(Destination + 3 * x, PaletteAt(Palette, PaletteCount, Nibble(Source, x)));
        break;
    case 8:
        if (DestinationBits == 1) {
            std::memset(Destination, 0, size_t(Result));
            for (int x = 0; x < w; ++x)
                if (Source[x] & 1)
                    PxSetBit(Destination, x, true);
        } else if (DestinationBits == 8) {
            std::memcpy(Destination, Source, size_t(w));
        } else if (DestinationBits == 24) {
            for (int x = 0; x < w; ++x)
                PutTriple(Destination + 3 * x, PaletteAt(Palette, PaletteCount, Source[x]));
        }
        break;
    case 24:
        if (DestinationBits == 24) {
            std::memcpy(Destination, Source, size_t(Result));
        } else if (Quantizer && DestinationBits == 4) {
            for (int x = 0; x < w; ++x)
                OrNibble(Destination, x, Quantizer->ColorIndex(Packed(Source + 3 * x)));
        } else if (Quantizer && DestinationBits == 8) {
            for (int x = 0; x < w; ++x)
                Destination[x] = uint8_t(Quantizer->ColorIndex(Packed(Source + 3 * x)));
        }
        break;
    case 32:
        if (DestinationBits == 24)
            for (int x = 0; x < w; ++x)
                std::memcpy(Destination + 3 * x, Source + 4 * x, 3);
        break;
    default:
        break;
    }
    return Result;
}

// ---- Orientation ----

namespace {

// Source pixel of destination (X, Y) for an orientation; W, H of the source.
void SourceOf(int Orientation, int X, int Y, int W, int H, int &SX, int &SY)
{
    switch (Orientation) {
    case 2: SX = W - 1 - X; SY = Y; break;
    case 3: SX = W - 1 - X; SY = H - 1 - Y; break;
    case 4: SX = X; SY = H - 1 - Y; break;
    case 5: SX = Y; SY = X; break;                 // transpose
    case 6: SX = Y; SY = H - 1 - X; break;         // turn clockwise
    case 7: SX = W - 1 - Y; SY = H - 1 - X; break; // transverse
    case 8: SX = W - 1 - Y; SY = X; break;         // turn counter-clockwise
    default: SX = X; SY = Y; break;
    }
}

// Reorients a block of rows with Bits per pixel (1 or a multiple of 8).
void Reorient(int Orientation, int W, int H, int Bits, const std::function<const uint8_t *(int)> &SrcRow,
              const std::function<uint8_t *(int)> &DstRow)
{
    const bool swap = Orientation >= 5;
    const int dw = swap ? H : W, dh = swap ? W : H;
    const int bytes = Bits / 8;
    for (int y = 0; y < dh; ++y) {
        uint8_t *d = DstRow(y);
        for (int x = 0; x < dw; ++x) {
            int sx, sy;
            SourceOf(Orientation, x, y, W, H, sx, sy);
            const uint8_t *s = SrcRow(sy);
            if (Bits == 1) {
                const int bit = (s[sx >> 3] >> (7 - (sx & 7))) & 1;
                if (bit)
                    d[x >> 3] |= uint8_t(0x80 >> (x & 7));
                else
                    d[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            } else {
                std::memcpy(d + int64_t(x) * bytes, s + int64_t(sx) * bytes, size_t(bytes));
            }
        }
    }
}


} // namespace

void PxOrientBitmap(TPxBitmap &Bitmap, TPxMask *Mask, int Orientation)
{
    if (Orientation < 2 || Orientation > 8 || Bitmap.IsEmpty())
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const bool swap = Orientation >= 5;
    TPxBitmap out(swap ? h : w, swap ? w : h, Bitmap.PixelFormat());
    out.Palette() = Bitmap.Palette();
    out.PaletteUsed = Bitmap.PaletteUsed;
    Reorient(Orientation, w, h, Bitmap.BitCount(), [&](int y) -> const uint8_t * { return Bitmap.ScanLine(y); },
             [&](int y) { return out.ScanLine(y); });
    if (Bitmap.HasAlphaChannel()) {
        TPxBitmap &a = Bitmap.AlphaChannel();
        TPxBitmap &b = out.AlphaChannel();
        if (a.PixelFormat() != b.PixelFormat())
            b.Allocate(out.Width(), out.Height(), a.PixelFormat());
        Reorient(Orientation, w, h, a.BitCount(), [&](int y) -> const uint8_t * { return a.ScanLine(y); },
                 [&](int y) { return b.ScanLine(y); });
        out.Full = Bitmap.Full;
    }
    Bitmap.Assign(out);
    if (Mask && Mask->Width() == w && Mask->Height() == h && Mask->BitsPerPixel() == 8) {
        const bool full = Mask->Full;
        TPxMask m;
        m.AllocateBits(out.Width(), out.Height(), 8);
        Reorient(Orientation, w, h, 8, [&](int y) -> const uint8_t * { return Mask->ScanLine(y); },
                 [&](int y) { return m.ScanLine(y); });
        Mask->AllocateBits(out.Width(), out.Height(), 8);
        for (int y = 0; y < m.Height(); ++y)
            std::memcpy(Mask->ScanLine(y), m.ScanLine(y), size_t(m.Width()));
        Mask->Full = full;
    }
}


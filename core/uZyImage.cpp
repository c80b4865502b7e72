#include "core/uZyImage.h"

#include "core/MyZyImage.h"

#include <cstring>
#include <vector>

namespace {

// The turns work on 3- or 4-byte pixels. Single rows and columns turn like
// any other picture.
void Ensure(TBitmap &Bitmap, int Bytes)
{
    Bitmap.SetPixelFormat(Bytes == 3 ? pf24bit : pf32bit);
}

void QuarterTurn(TBitmap &Bitmap, int Bytes, bool Clockwise)
{
    Ensure(Bitmap, Bytes);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0 || H == 0)
        return;
    TBitmap Turned;
    Turned.SetPixelFormat(Bitmap.PixelFormat());
    Turned.SetSize(H, W);
    for (int y = 0; y < W; ++y) {
        uint8_t *Dst = Turned.ScanLine(y);
        for (int x = 0; x < H; ++x) {
            // clockwise: new (x, y) = old (y, H - 1 - x); counter-clockwise: old (W - 1 - y, x)
            const int Sx = Clockwise ? y : W - 1 - y;
            const int Sy = Clockwise ? H - 1 - x : x;
            std::memcpy(Dst + size_t(x) * Bytes, Bitmap.ScanLine(Sy) + size_t(Sx) * Bytes, size_t(Bytes));
        }
    }
    Turned.SetAlphaFormat(Bitmap.AlphaFormat());
    Bitmap.Assign(Turned);
}

void MirrorRow(uint8_t *Row, int Width, int Bytes)
{
    uint8_t Tmp[4];
    for (int a = 0, b = Width - 1; a < b; ++a, --b) {
        std::memcpy(Tmp, Row + size_t(a) * Bytes, size_t(Bytes));
        std::memcpy(Row + size_t(a) * Bytes, Row + size_t(b) * Bytes, size_t(Bytes));
        std::memcpy(Row + size_t(b) * Bytes, Tmp, size_t(Bytes));
    }
}

void Flip(TBitmap &Bitmap, int Bytes)
{
    Ensure(Bitmap, Bytes);
    const int H = Bitmap.Height();
    const size_t Len = size_t(Bitmap.Width()) * size_t(Bytes);
    std::vector<uint8_t> Tmp(Len);
    for (int a = 0, b = H - 1; a < b; ++a, --b) {
        std::memcpy(Tmp.data(), Bitmap.ScanLine(a), Len);
        std::memcpy(Bitmap.ScanLine(a), Bitmap.ScanLine(b), Len);
        std::memcpy(Bitmap.ScanLine(b), Tmp.data(), Len);
    }
}

void Mirror(TBitmap &Bitmap, int Bytes)
{
    Ensure(Bitmap, Bytes);
    for (int y = 0; y < Bitmap.Height(); ++y)
        MirrorRow(Bitmap.ScanLine(y), Bitmap.Width(), Bytes);
}

void HalfTurn(TBitmap &Bitmap, int Bytes)
{
    Flip(Bitmap, Bytes);
    Mirror(Bitmap, Bytes);
}

} // namespace

void RotateLeftBitmap(TBitmap &Bitmap) { QuarterTurn(Bitmap, 3, false); }
void RotateRightBitmap(TBitmap &Bitmap) { QuarterTurn(Bitmap, 3, true); }
void Rotate180Bitmap(TBitmap &Bitmap) { HalfTurn(Bitmap, 3); }
void FlipBitmap(TBitmap &Bitmap) { Flip(Bitmap, 3); }
void MirrorBitmap(TBitmap &Bitmap) { Mirror(Bitmap, 3); }
void RotateLeftBitmap32(TBitmap &Bitmap) { QuarterTurn(Bitmap, 4, false); }
void RotateRightBitmap32(TBitmap &Bitmap) { QuarterTurn(Bitmap, 4, true); }
void Rotate180Bitmap32(TBitmap &Bitmap) { HalfTurn(Bitmap, 4); }
void FlipBitmap32(TBitmap &Bitmap) { Flip(Bitmap, 4); }
void MirrorBitmap32(TBitmap &Bitmap) { Mirror(Bitmap, 4); }

void ExtractAlphaMask(TBitmap &Bitmap, TBitmap &Mask)
{
    Bitmap.SetPixelFormat(pf32bit);
    Mask.SetPixelFormat(pf24bit);
    Mask.SetSize(Bitmap.Width(), Bitmap.Height());
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t *Src = Bitmap.ScanLine(y);
        uint8_t *Dst = Mask.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            Dst[x * 3 + 2] = uint8_t(255 - Src[x * 4 + 3]);
    }
}

void ApplyAlphaMask(TBitmap &Bitmap, TBitmap &Mask, bool Direct)
{
    Bitmap.SetPixelFormat(pf32bit);
    Mask.SetPixelFormat(pf24bit);
    if (Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height()) {
        TBitmap Scaled;
        SmoothResize(Scaled, Mask, Bitmap.Width(), Bitmap.Height(), 1);
        Scaled.SetPixelFormat(pf24bit);
        Mask.Assign(Scaled);
    }
    if (Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height())
        return;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *Dst = Bitmap.ScanLine(y);
        const uint8_t *Src = Mask.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            Dst[x * 4 + 3] = Direct ? Src[x * 3 + 2] : uint8_t(255 - Src[x * 3 + 2]);
    }
}

#include "platform/pixkit/PxMask.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// dest + m x (src - dest) / 256, exact copy at 255.
template <typename T> inline T Blend(T d, T s, int m)
{
    if (m >= 255)
        return s;
    return T(int64_t(d) + int64_t(m) * (int64_t(s) - int64_t(d)) / 256);
}

template <> inline float Blend<float>(float d, float s, int m)
{
    if (m >= 255)
        return s;
    return d + float(m) * (s - d) / 256.0f;
}

template <typename T> void BlendSamples(uint8_t *dst, const uint8_t *src, int count, int m)
{
    for (int i = 0; i < count; ++i) {
        T d, s;
        std::memcpy(&d, dst + size_t(i) * sizeof(T), sizeof(T));
        std::memcpy(&s, src + size_t(i) * sizeof(T), sizeof(T));
        d = Blend(d, s, m);
        std::memcpy(dst + size_t(i) * sizeof(T), &d, sizeof(T));
    }
}

} // namespace

void TPxMask::AllocateBits(int Width, int Height, int BitsPerPixel)
{
    if (BitsPerPixel != 1 && BitsPerPixel != 8)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid mask depth %1").arg(BitsPerPixel));
    if (Width < 0 || Height < 0)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid mask size (%1 x %2)").arg(Width).arg(Height));
    if (int64_t(Width) * Height > PxMaxPixelCount)
        throw EOutOfMemory(QStringLiteral("Mask too large (%1 x %2)").arg(Width).arg(Height));
    std::unique_ptr<uint8_t[]> bits;
    int rowlen = int(PxRowLength(Width, BitsPerPixel == 1 ? px1g : px8g));
    if (Width > 0 && Height > 0) {
        bits.reset(new (std::nothrow) uint8_t[size_t(rowlen) * size_t(Height)]());
        if (!bits)
            throw EOutOfMemory(QStringLiteral("Out of memory"));
    } else {
        Width = Height = rowlen = 0;
    }
    FBits = std::move(bits);
    FWidth = Width;
    FHeight = Height;
    FBitsPerPixel = BitsPerPixel;
    FRowlen = rowlen;
    Full = false;
    FRectDirty = false;
    FX1 = FY1 = 0;
    FX2 = FY2 = -1;
}

uint8_t *TPxMask::ScanLine(int Row)
{
    if (Row < 0 || Row >= FHeight)
        throw ERangeError(QStringLiteral("Scan line index out of range (%1)").arg(Row));
    FRectDirty = true;
    return FBits.get() + size_t(Row) * size_t(FRowlen);
}

const uint8_t *TPxMask::ScanLine(int Row) const
{
    if (Row < 0 || Row >= FHeight)
        throw ERangeError(QStringLiteral("Scan line index out of range (%1)").arg(Row));
    return FBits.get() + size_t(Row) * size_t(FRowlen);
}

int TPxMask::GetPixel(int X, int Y) const
{
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight)
        return 0;
    const uint8_t *row = FBits.get() + size_t(Y) * size_t(FRowlen);
    if (FBitsPerPixel == 1)
        return (row[X >> 3] & (0x80 >> (X & 7))) ? 255 : 0;
    return row[X];
}

void TPxMask::SetPixel(int X, int Y, int Value)
{
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight)
        return;
    uint8_t *row = FBits.get() + size_t(Y) * size_t(FRowlen);
    if (FBitsPerPixel == 1) {
        if (Value != 0)
            row[X >> 3] |= uint8_t(0x80 >> (X & 7));
        else
            row[X >> 3] &= uint8_t(~(0x80 >> (X & 7)));
    } else {
        row[X] = uint8_t(std::clamp(Value, 0, 255));
    }
    if (Value == 0) {
        FRectDirty = true; // the box may shrink
    } else if (!FRectDirty) {
        if (FX2 < FX1) {
            FX1 = FX2 = X;
            FY1 = FY2 = Y;
        } else {
            FX1 = std::min(FX1, X);
            FY1 = std::min(FY1, Y);
            FX2 = std::max(FX2, X);
            FY2 = std::max(FY2, Y);
        }
    }
}

void TPxMask::Fill(int Value)
{
    if (!FBits)
        return;
    uint8_t byte = FBitsPerPixel == 1 ? (Value != 0 ? 0xFF : 0x00) : uint8_t(std::clamp(Value, 0, 255));
    std::memset(FBits.get(), byte, size_t(FRowlen) * size_t(FHeight));
    FRectDirty = false;
    if (byte != 0) {
        FX1 = FY1 = 0;
        FX2 = FWidth - 1;
        FY2 = FHeight - 1;
    } else {
        FX1 = FY1 = 0;
        FX2 = FY2 = -1;
    }
}

void TPxMask::Invert()
{
    if (!FBits)
        return;
    uint8_t *p = FBits.get();
    for (size_t i = 0, n = size_t(FRowlen) * size_t(FHeight); i < n; ++i)
        p[i] = uint8_t(~p[i]); // 255 - v for bytes, every bit for 1-bit rows
    FRectDirty = true;
}

void TPxMask::SyncRect() const
{
    FX1 = FY1 = 0;
    FX2 = FY2 = -1;
    bool found = false;
    for (int y = 0; y < FHeight; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < FWidth; ++x)
            if (GetPixel(x, y) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            continue;
        if (!found) {
            FX1 = first;
            FX2 = last;
            FY1 = y;
            found = true;
        } else {
            FX1 = std::min(FX1, first);
            FX2 = std::max(FX2, last);
        }
        FY2 = y;
    }
    FRectDirty = false;
}

bool TPxMask::IsEmpty() const
{
    return X2() < X1();
}

int TPxMask::X1() const
{
    if (FRectDirty)
        SyncRect();
    return FX1;
}

int TPxMask::Y1() const
{
    if (FRectDirty)
        SyncRect();
    return FY1;
}

int TPxMask::X2() const
{
    if (FRectDirty)
        SyncRect();
    return FX2;
}

int TPxMask::Y2() const
{
    if (FRectDirty)
        SyncRect();
    return FY2;
}

void TPxMask::SyncFull()
{
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (GetPixel(x, y) != 255) {
                Full = false;
                return;
            }
    Full = true;
}

void TPxMask::CopyBitmap(TPxBitmap &Dest, const TPxBitmap &Source, bool DestIsBox, bool SourceIsBox,
                         bool CopyAlpha) const
{
    if (IsEmpty())
        return;
    const TPxPixelFormat fmt = Dest.PixelFormat();
    if (fmt == ienull)
        return;
    // A source of another format is brought to Dest's (indexes by Dest's palette).
    TPxBitmap converted;
    const TPxBitmap *src = &Source;
    if (Source.PixelFormat() != fmt) {
        converted.Allocate(Source.Width(), Source.Height(), fmt);
        converted.Palette() = Dest.Palette();
        Source.CopyRectTo(converted, 0, 0, 0, 0, Source.Width(), Source.Height(), false);
        src = &converted;
    }
    const TPxBitmap *srcAlpha = Source.FAlpha.get();
    TPxBitmap *dstAlpha = nullptr;
    if (CopyAlpha) {
        dstAlpha = &Dest.AlphaChannel();
        dstAlpha->Full = false;
    }

    const int bx = X1(), by = Y1(), ex = X2(), ey = Y2();
    const int bytes = Dest.BitCount() / 8;
    for (int y = by; y <= ey; ++y) {
        const int dy = DestIsBox ? y - by : y, sy = SourceIsBox ? y - by : y;
        if (dy < 0 || dy >= Dest.Height() || sy < 0 || sy >= src->Height())
            continue;
        uint8_t *drow = Dest.ScanLine(dy);
        const uint8_t *srow = src->ScanLine(sy);
        uint8_t *darow = dstAlpha ? dstAlpha->ScanLine(dy) : nullptr;
        const uint8_t *sarow = srcAlpha && sy < srcAlpha->Height() ? srcAlpha->ScanLine(sy) : nullptr;
        for (int x = bx; x <= ex; ++x) {
            const int m = GetPixel(x, y);
            if (m == 0)
                continue;
            const int dx = DestIsBox ? x - bx : x, sx = SourceIsBox ? x - bx : x;
            if (dx < 0 || dx >= Dest.Width() || sx < 0 || sx >= src->Width())
                continue;
            switch (fmt) {
            case px1g:
                if (m >= 128) {
                    uint8_t bit = uint8_t(0x80 >> (dx & 7));
                    if (srow[sx >> 3] & (0x80 >> (sx & 7)))
                        drow[dx >> 3] |= bit;
                    else
                        drow[dx >> 3] &= uint8_t(~bit);
                }
                break;
            case px8p:
                if (m >= 128)
                    drow[dx] = srow[sx];
                break;
            case px16g:
            case px48RGB:
                BlendSamples<uint16_t>(drow + size_t(dx) * bytes, srow + size_t(sx) * bytes, bytes / 2, m);
                break;
            case px32f:
                BlendSamples<float>(drow + size_t(dx) * 4, srow + size_t(sx) * 4, 1, m);
                break;
            default:
                BlendSamples<uint8_t>(drow + size_t(dx) * bytes, srow + size_t(sx) * bytes, bytes, m);
                break;
            }
            if (darow) {
                const uint8_t s = sarow && sx < srcAlpha->Width() ? sarow[sx] : 255;
                darow[dx] = Blend<uint8_t>(darow[dx], s, m);
            }
        }
    }
}

void TPxMask::CopyToAlphaChannel(TPxBitmap &Bitmap) const
{
    TPxBitmap &alpha = Bitmap.AlphaChannel();
    alpha.Fill(TPxRGB{255, 255, 255});
    const int w = std::min(FWidth, alpha.Width()), h = std::min(FHeight, alpha.Height());
    for (int y = 0; y < h; ++y) {
        uint8_t *row = alpha.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = uint8_t(GetPixel(x, y));
    }
    alpha.Full = Full;
}

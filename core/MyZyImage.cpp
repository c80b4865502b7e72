#include "core/MyZyImage.h"

#include "core/ResampleCC.h"
#include "processing/imageproc/rowbands.h"
#include "processing/imageproc/separable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Dest takes Source's format, palette and alpha format at Width x Height.
void ReformatLike(TBitmap &Dest, const TBitmap &Source, int Width, int Height)
{
    Dest.SetSize(0, 0);
    Dest.SetPixelFormat(Source.PixelFormat());
    Dest.SetAlphaFormat(Source.AlphaFormat());
    Dest.SetSize(Width, Height);
    if (!Source.Palette().empty())
        Dest.SetPalette(Source.Palette());
}

int BitsOf(const TBitmap &B) { return B.PixelFormat() == pfDevice ? 32 : PixelFormatBits(B.PixelFormat()); }

// Nearest-pixel stretch on the stored rows, any format: indexes, 16-bit words
// and alpha bytes are copied as they are.
void StretchNearest(const TBitmap &Source, TBitmap &Dest)
{
    const int sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    const int bits = BitsOf(Source);
    for (int y = 0; y < dh; ++y) {
        const uint8_t *s = Source.ScanLine(int(int64_t(y) * sh / dh));
        uint8_t *d = Dest.ScanLine(y);
        for (int x = 0; x < dw; ++x) {
            const int sx = int(int64_t(x) * sw / dw);
            if (bits >= 8) {
                const int n = bits / 8;
                std::memcpy(d + x * n, s + sx * n, size_t(n));
            } else {
                const int perByte = 8 / bits, mask = (1 << bits) - 1;
                const int from = (perByte - 1 - sx % perByte) * bits, to = (perByte - 1 - x % perByte) * bits;
                const int v = (s[sx / perByte] >> from) & mask;
                uint8_t &b = d[x / perByte];
                b = uint8_t((b & ~(mask << to)) | (v << to));
            }
        }
    }
}

// Plain copy (same size) or plain stretch, keeping Source's pixel format.
void PlainResize(TBitmap &Dest, TBitmap &Source, int Width, int Height)
{
    if (Width == Source.Width() && Height == Source.Height()) {
        Dest.Assign(Source);
        return;
    }
    ReformatLike(Dest, Source, Width, Height);
    StretchNearest(Source, Dest);
}

std::vector<const uint8_t *> ConstRows(const TBitmap &B)
{
    std::vector<const uint8_t *> rows(static_cast<size_t>(B.Height()));
    for (int y = 0; y < B.Height(); ++y)
        rows[size_t(y)] = B.ScanLine(y);
    return rows;
}

std::vector<uint8_t *> Rows(TBitmap &B)
{
    std::vector<uint8_t *> rows(static_cast<size_t>(B.Height()));
    for (int y = 0; y < B.Height(); ++y)
        rows[size_t(y)] = B.ScanLine(y);
    return rows;
}

// ---- mode 0: area averaging ------------------------------------------------------

// Destination pixel i covers source positions [i S / D, (i + 1) S / D); each
// source pixel it touches weighs its covered part (1024 = a whole pixel, at
// least 1 for any overlap).
void BuildAreaTaps(int S, int D, TPxTapTable &Taps)
{
    Taps.Reset(S);
    for (int i = 0; i < D; ++i) {
        // Units of 1 / (S D) of the picture: source pixel j is [j D, (j + 1) D).
        const int64_t a = int64_t(i) * S, b = int64_t(i + 1) * S;
        const int j0 = int(a / D), j1 = int((b - 1) / D);
        int32_t *w = Taps.Append(j0, j1 - j0 + 1);
        for (int j = j0; j <= j1; ++j) {
            const int64_t overlap = std::min(b, int64_t(j + 1) * D) - std::max(a, int64_t(j) * D);
            w[j - j0] = overlap > 0 ? int32_t(std::max<int64_t>(1, (overlap * 1024 + D / 2) / D)) : 0;
        }
    }
}

void AreaResample24or32(const TBitmap &Source, TBitmap &Dest, TPxSepPixels Kind)
{
    TPxTapTable h, v;
    BuildAreaTaps(Source.Width(), Dest.Width(), h);
    BuildAreaTaps(Source.Height(), Dest.Height(), v);
    auto src = ConstRows(Source);
    auto dst = Rows(Dest);
    TPxSeparableJob job;
    job.SrcKind = Kind;
    job.SrcWidth = Source.Width();
    job.SrcHeight = Source.Height();
    job.SrcRows = src.data();
    job.DstRows = dst.data();
    job.Horizontal = &h;
    job.Vertical = &v;
    job.RoundToNearest = true;
    PxSeparableResample(job);
}

void AreaResize(TBitmap &Dest, const TBitmap &Source, int Width, int Height)
{
    const TPixelFormat f = Source.PixelFormat();
    if (f == pf24bit || f == pf32bit || f == pfDevice) {
        ReformatLike(Dest, Source, Width, Height);
        AreaResample24or32(Source, Dest, f == pf24bit ? TPxSepPixels::Bgr24 : TPxSepPixels::Bgra32);
        return;
    }
    // Other formats are averaged in 24 bits and brought back to the source's
    // format; indexed pictures keep their palette and take the nearest entry.
    TBitmap source24, result24;
    source24.Assign(Source);
    source24.SetPixelFormat(pf24bit);
    ReformatBitmap(result24, pf24bit, Width, Height);
    AreaResample24or32(source24, result24, TPxSepPixels::Bgr24);
    if (f == pf15bit || f == pf16bit) {
        result24.SetPixelFormat(f);
        Dest.Assign(result24);
        return;
    }
    ReformatLike(Dest, Source, Width, Height);
    Dest.Canvas().Draw(0, 0, result24);
    Dest.Canvas().FreeContext();
}

// ---- mode 1: bilinear, 15-bit fixed point ------------------------------------------

// Rows src of a 24-bit sw x sh picture (only those the resample reads need be there) into the
// 24-bit Dest of Width x Height.
void BilinearRows(const std::vector<const uint8_t *> &src, int sw, int sh, TBitmap &Dest, int Width, int Height)
{
    ReformatBitmap(Dest, pf24bit, Width, Height);
    // 64-bit: (sw - 1) x 32768 leaves 32 bits past 131072 pixels.
    const uint64_t xstep = uint64_t(sw - 1) * 32768 / uint64_t(Width);
    const uint64_t ystep = uint64_t(sh - 1) * 32768 / uint64_t(Height);
    // The steps come from sw - 1 and sh - 1, so x0 + 1 and y0 + 1 stay inside
    // the source on the last column and row too; they are used there as well.
    struct TCol {
        int X0, X1;
        uint32_t Fx;
    };
    std::vector<TCol> cols(static_cast<size_t>(Width));
    for (int j = 0; j < Width; ++j) {
        const uint64_t x = uint64_t(j) * xstep;
        const int x0 = int(x >> 15);
        cols[size_t(j)] = {x0, std::min(x0 + 1, sw - 1), uint32_t(x & 32767)};
    }
    const auto dst = Rows(Dest);
    PxParallelBands(Height, std::max(1, 65536 / Width), [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const uint64_t y = uint64_t(i) * ystep;
            const int y0 = int(y >> 15);
            const uint32_t fy = uint32_t(y & 32767);
            const uint8_t *r0 = src[size_t(y0)];
            const uint8_t *r1 = src[size_t(std::min(y0 + 1, sh - 1))];
            uint8_t *d = dst[size_t(i)];
            for (int j = 0; j < Width; ++j) {
                const TCol &c = cols[size_t(j)];
                const uint32_t w10 = (c.Fx * (32768 - fy)) >> 15;
                const uint32_t w00 = (32768 - fy) - w10;
                const uint32_t w11 = (c.Fx * fy) >> 15;
                const uint32_t w01 = fy - w11;
                const uint8_t *p00 = r0 + 3 * c.X0, *p10 = r0 + 3 * c.X1;
                const uint8_t *p01 = r1 + 3 * c.X0, *p11 = r1 + 3 * c.X1;
                for (int k = 0; k < 3; ++k)
                    d[3 * j + k] = uint8_t((p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11) >> 15);
            }
        }
    });
}

void BilinearResize(TBitmap &Dest, TBitmap &Source, int Width, int Height)
{
    Source.SetPixelFormat(pf24bit);
    BilinearRows(ConstRows(Source), Source.Width(), Source.Height(), Dest, Width, Height);
}

// ---- mode 2: box average over two or three rows --------------------------------------

void BoxResize(TBitmap &Dest, TBitmap &Source, int Width, int Height)
{
    const int sw = Source.Width(), sh = Source.Height();
    const int64_t xscale = int64_t(sw) * 32768 / Width;
    const int64_t yscale = int64_t(sh) * 32768 / Height;
    Source.SetPixelFormat(pf24bit);
    ReformatBitmap(Dest, pf24bit, Width, Height);
    std::vector<int> start(static_cast<size_t>(Width) + 1);
    for (int i = 0; i < Width; ++i)
        start[size_t(i)] = int((i * xscale) >> 15);
    start[size_t(Width)] = start[size_t(Width - 1)];
    const auto src = ConstRows(Source);
    const auto dst = Rows(Dest);
    PxParallelBands(Height, std::max(1, 65536 / Width), [&](int g0, int g1) {
        for (int g = g0; g < g1; ++g) {
            const int m = int((g * yscale) >> 15);
            int o = m, l = m;
            if (g != Height - 1) {
                o = int(((g + 1) * yscale) >> 15);
                l = (m + o) >> 1;
            }
            const uint8_t *rm = src[size_t(m)], *ro = src[size_t(o)], *rl = src[size_t(l)];
            uint8_t *d = dst[size_t(g)];
            for (int i = 0; i < Width; ++i) {
                const int a = start[size_t(i)], b = start[size_t(i) + 1];
                const int n = b - a + 1;
                uint32_t sum[3] = {0, 0, 0};
                for (int c = a; c <= b; ++c)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += rm[3 * c + k] + ro[3 * c + k];
                uint32_t w;
                if (n >= 3) {
                    for (int c = a; c <= b; ++c)
                        for (int k = 0; k < 3; ++k)
                            sum[k] += 2u * rl[3 * c + k];
                    w = uint32_t(2048 / n);
                } else {
                    w = uint32_t(4096 / n);
                }
                for (int k = 0; k < 3; ++k)
                    d[3 * i + k] = uint8_t((sum[k] * w) >> 13);
            }
        }
    });
}

} // namespace

void SmoothResize(TBitmap &Dest, TBitmap &Source, int Width, int Height, int Mode)
{
    if (&Dest == &Source) {
        TBitmap copy;
        copy.Assign(Source);
        SmoothResize(Dest, copy, Width, Height, Mode);
        return;
    }
    const int sw = Source.Width(), sh = Source.Height();
    if (sw < 3 || sh < 3 || Width < 3 || Height < 3 || (Width == sw && Height == sh)) {
        PlainResize(Dest, Source, Width, Height);
        return;
    }
    switch (Mode) {
    case 1:
        BilinearResize(Dest, Source, Width, Height);
        break;
    case 2:
        BoxResize(Dest, Source, Width, Height);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        KernelResample(Source, Dest, Width, Height, Mode - 3);
        break;
    case 8:
        BicubicResample(Source, Dest, Width, Height);
        break;
    case 11:
        KernelResample(Source, Dest, Width, Height, 3);
        break;
    default:
        AreaResize(Dest, Source, Width, Height);
        break;
    }
}

void SmoothResizeFrom(TBitmap &Dest, const TBitmap &Source, int Width, int Height)
{
    const int sw = Source.Width(), sh = Source.Height();
    const TPixelFormat Format = Source.PixelFormat();
    if (Format != pf32bit || sw < 3 || sh < 3 || Width < 3 || Height < 3 || (Width == sw && Height == sh)) {
        // Nothing is converted in place, or a small copy is.
        TBitmap Copy;
        if (Format != pf24bit) {
            Copy.Assign(Source);
            Copy.SetPixelFormat(pf24bit);
        }
        TBitmap &From = Format == pf24bit ? const_cast<TBitmap &>(Source) : Copy;
        SmoothResize(Dest, From, Width, Height, 1);
        return;
    }
    // Only the rows the resample reads are made 24-bit, each as the whole picture would be.
    const uint64_t ystep = uint64_t(sh - 1) * 32768 / uint64_t(Height);
    std::vector<const uint8_t *> src(static_cast<size_t>(sh), nullptr);
    std::vector<std::vector<uint8_t>> Made(static_cast<size_t>(sh));
    TBitmap Row;
    Row.SetPixelFormat(pf32bit);
    Row.SetSize(sw, 1);
    for (int i = 0; i < Height; ++i) {
        const int y0 = int((uint64_t(i) * ystep) >> 15);
        for (const int y : {y0, std::min(y0 + 1, sh - 1)}) {
            if (src[size_t(y)])
                continue;
            // The format's alpha is set first: the bytes below are taken as they are stored.
            Row.SetPixelFormat(pf32bit);
            Row.SetAlphaFormat(Source.AlphaFormat());
            std::memcpy(Row.ScanLine(0), Source.ScanLine(y), size_t(sw) * 4);
            Row.SetPixelFormat(pf24bit);
            Made[size_t(y)].assign(Row.ScanLine(0), Row.ScanLine(0) + size_t(sw) * 3);
            src[size_t(y)] = Made[size_t(y)].data();
        }
    }
    BilinearRows(src, sw, sh, Dest, Width, Height);
}

// ---- picture control geometry ------------------------------------------------------

QRect ZyDestRect(int PictureWidth, int PictureHeight, int ClientWidth, int ClientHeight, bool Stretch,
                 bool Proportional, bool Center)
{
    int w = PictureWidth, h = PictureHeight;
    const int cw = ClientWidth, ch = ClientHeight;
    if (Stretch || (Proportional && (w > cw || h > ch))) {
        if (Proportional && w > 0 && h > 0) {
            const double ratio = double(w) / h;
            if (w > h) {
                w = cw;
                h = int(cw / ratio);
                if (h > ch) {
                    h = ch;
                    w = int(ch * ratio);
                }
            } else {
                h = ch;
                w = int(ch * ratio);
                if (w > cw) {
                    w = cw;
                    h = int(cw / ratio);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    QRect r = Rect(0, 0, w, h);
    if (Center)
        r.translate((cw - w) / 2, (ch - h) / 2);
    return r;
}

TZyPaintPath ZyPaintPath(bool Center, bool HasBitmap, const QRect &Display, int BitmapWidth, int BitmapHeight)
{
    if (Center || !HasBitmap || BitmapWidth <= 0 || BitmapHeight <= 0)
        return TZyPaintPath::Graphic;
    if (RectRight(Display) == BitmapWidth && RectBottom(Display) == BitmapHeight)
        return TZyPaintPath::OneToOne;
    if (2 * BitmapWidth > RectRight(Display))
        return TZyPaintPath::Cached;
    return TZyPaintPath::Enlarged;
}

bool ZyVisiblePart(int BitmapWidth, int BitmapHeight, const QRect &Display, const QRect &Exposed,
                   TZyVisiblePart &Part)
{
    if (BitmapWidth <= 0 || BitmapHeight <= 0 || Display.width() <= 0 || Display.height() <= 0)
        return false;
    const QRect shown = Display.intersected(Exposed);
    if (shown.isEmpty())
        return false;
    const double sx = double(BitmapWidth) / Display.width(), sy = double(BitmapHeight) / Display.height();
    const int x0 = std::clamp(int(std::floor((shown.left() - Display.left()) * sx)), 0, BitmapWidth);
    const int y0 = std::clamp(int(std::floor((shown.top() - Display.top()) * sy)), 0, BitmapHeight);
    const int x1 = std::clamp(int(std::ceil((RectRight(shown) - Display.left()) * sx)), 0, BitmapWidth);
    const int y1 = std::clamp(int(std::ceil((RectBottom(shown) - Display.top()) * sy)), 0, BitmapHeight);
    if (x1 <= x0 || y1 <= y0)
        return false;
    Part.Source = Rect(x0, y0, x1, y1);
    Part.Dest = QRectF(Display.left() + x0 / sx, Display.top() + y0 / sy, (x1 - x0) / sx, (y1 - y0) / sy);
    return true;
}

void ZyCopyBitmapRect(const TBitmap &Source, const QRect &R, TBitmap &Dest)
{
    const QRect r = R.intersected(QRect(0, 0, Source.Width(), Source.Height()));
    ReformatLike(Dest, Source, r.width(), r.height());
    if (r.isEmpty())
        return;
    const int bits = BitsOf(Source);
    for (int y = 0; y < r.height(); ++y) {
        const uint8_t *s = Source.ScanLine(r.top() + y);
        uint8_t *d = Dest.ScanLine(y);
        if (bits >= 8) {
            const int n = bits / 8;
            std::memcpy(d, s + r.left() * n, size_t(r.width()) * size_t(n));
            continue;
        }
        const int perByte = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < r.width(); ++x) {
            const int sx = r.left() + x;
            const int from = (perByte - 1 - sx % perByte) * bits, to = (perByte - 1 - x % perByte) * bits;
            uint8_t &b = d[x / perByte];
            b = uint8_t((b & ~(mask << to)) | (((s[sx / perByte] >> from) & mask) << to));
        }
    }
}

QImage ZyBitmapImage(const TBitmap &Bitmap, const QRect &R)
{
    const QRect r = R.intersected(QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
    if (r.isEmpty())
        return QImage();
    const TPixelFormat f = Bitmap.PixelFormat();
    if (f == pf24bit || f == pf32bit || f == pfDevice) {
        const int bytes = f == pf24bit ? 3 : 4;
        QImage::Format format = QImage::Format_BGR888;
        if (bytes == 4)
            format = Bitmap.AlphaFormat() == afDefined         ? QImage::Format_ARGB32
                     : Bitmap.AlphaFormat() == afPremultiplied ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32;
        const uint8_t *first = Bitmap.ScanLine(r.top()) + r.left() * bytes;
        return QImage(first, r.width(), r.height(), Bitmap.ScanLineSize(), format);
    }
    return Bitmap.ToQImage().copy(r);
}

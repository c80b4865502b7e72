#include "processing/imageproc/shearrotate.h"
#include "platform/rtl/Rounding.h"

#include "processing/imageproc/pixkitproc_rows.h"
#include "processing/imageproc/rotatekernels.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void CheckPixels(int64_t W, int64_t H)
{
    if (W < 0 || H < 0 || W * H > PxMaxPixelCount)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
}

// (f x a + (4096 - f) x b + 2048) div 4096 per channel, clamped.
template <int B>
void Blend(uint8_t *Out, const uint8_t *A, const uint8_t *Bp, int F)
{
    for (int c = 0; c < B; ++c) {
        const int v = (F * A[c] + (4096 - F) * Bp[c] + 2048) / 4096;
        Out[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// Three shears of T (W x H, B bytes a pixel, rows of TRow bytes) by G degrees
// (-45..45, not 0) into Picture, reallocated in Format.
template <int B>
void ShearRotate(const TPxBitmap &T, TPxBitmap &Picture, const uint8_t *Bk, double G, bool Antialias,
                 void *Sender, const TPxProgressEvent &OnProgress)
{
    const int W = T.Width(), H = T.Height();
    const double phi = G * M_PI / 180;
    const double s = std::fabs(std::sin(phi / 2) / std::cos(phi / 2));
    const double r = std::fabs(std::sin(phi));
    const int W1 = RoundEven(H * s + W + 1);
    const int off2 = RoundEven((W1 - W) * r);
    const int H2raw = RoundEven(r * W1 + H + 1);
    const int off3 = RoundEven(s * (H2raw - H - off2));
    const int H2 = H2raw - 2 * off2;
    const int W3 = RoundEven(s * H2 + W1 + 1 - 2 * off3);
    CheckPixels(W1, H);
    CheckPixels(W1, H2);
    CheckPixels(W3, H2);
    const double step = 100.0 / (H + W1 + H2);
    auto report = [&](double V) {
        if (OnProgress)
            OnProgress(Sender, int(V * step));
    };

    std::vector<uint8_t> b1(size_t(W1) * H * B), b2(size_t(W1) * H2 * B);
    auto at1 = [&](int x, int y) { return b1.data() + (size_t(y) * W1 + x) * B; };
    auto at2 = [&](int x, int y) { return b2.data() + (size_t(y) * W1 + x) * B; };
    auto put = [&](uint8_t *Dst, const uint8_t *Prev, const uint8_t *Px, int F) {
        if (Antialias)
            Blend<B>(Dst, Prev, Px, F);
        else
            std::memcpy(Dst, Px, B);
    };

    // Shear 1: rows of T shifted right into W1 x H.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W1; ++x)
            std::memcpy(at1(x, y), Bk, B);
        const double d = phi > 0 ? s * y : s * (H - y);
        const int k = RoundEven(d);
        const int f = int((d - k) * 4096);
        const uint8_t *row = T.ScanLine(y);
        for (int x = 0; x < W; ++x)
            if (k + x >= 0 && k + x < W1)
                put(at1(k + x, y), x == 0 ? Bk : row + (x - 1) * B, row + x * B, f);
        if (Antialias && f > 0 && W + k < W1 && W + k >= 0)
            Blend<B>(at1(W + k, y), row + (W - 1) * B, Bk, f);
        report(y);
    }
    // Shear 2: columns shifted down into W1 x H2.
    for (int x = 0; x < W1; ++x) {
        for (int y = 0; y < H2; ++y)
            std::memcpy(at2(x, y), Bk, B);
        const double d = phi > 0 ? r * (W1 - x) : r * x;
        const int k = RoundEven(d) - off2;
        const int f = RoundEven((d - RoundEven(d)) * 4096);
        uint8_t prev[B];
        std::memcpy(prev, Bk, B);
        for (int y = 0; y < H; ++y) {
            const int t = k + y;
            if (t < 0 || t >= H2)
                continue;
            put(at2(x, t), prev, at1(x, y), f);
            std::memcpy(prev, at1(x, y), B);
        }
        if (Antialias && f > 0 && k + H < H2 && k + H >= 0)
            Blend<B>(at2(x, k + H), prev, Bk, f);
        report(H + x);
    }
    // Shear 3: rows shifted right into the result.
    const TPxPixelFormat format = T.PixelFormat();
    const std::vector<TPxRGB> palette = T.Palette();
    Picture.Allocate(W3, H2, format);
    Picture.Palette() = palette;
    for (int y = 0; y < H2; ++y) {
        uint8_t *out = Picture.ScanLine(y);
        for (int x = 0; x < W3; ++x)
            std::memcpy(out + x * B, Bk, B);
        const double d = phi > 0 ? s * y : s * (H2 - y);
        const int k = RoundEven(d) - off3;
        const int f = RoundEven((d - RoundEven(d)) * 4096);
        uint8_t prev[B];
        std::memcpy(prev, Bk, B);
        for (int x = 0; x < W1; ++x) {
            const int t = k + x;
            if (t < 0 || t >= W3)
                continue;
            put(out + t * B, prev, at2(x, y), f);
            std::memcpy(prev, at2(x, y), B);
        }
        if (Antialias && f > 0 && k + W1 < W3 && k + W1 >= 0)
            Blend<B>(out + (k + W1) * B, prev, Bk, f);
        report(H + W1 + y);
    }
}

// Angle kept to thousandths of a degree, within (-360, 360).
double ReduceAngle(double Angle)
{
    return double(int64_t(Angle * 1000) % 360000) / 1000;
}

template <int B>
void RotateShear(TPxBitmap &Picture, const uint8_t *Bk, double Angle, bool Antialias, void *Sender,
                 const TPxProgressEvent &OnProgress)
{
    if (Angle == 0 || !std::isfinite(Angle))
        return;
    double g = ReduceAngle(Angle);
    TPxBitmap t, turned;
    t.Assign(Picture);
    t.RemoveAlphaChannel(false);
    while (g > 45) {
        PxRotateQuarter(t, turned, false);
        t.Assign(turned);
        g -= 90;
    }
    while (g < -45) {
        PxRotateQuarter(t, turned, true);
        t.Assign(turned);
        g += 90;
    }
    if (g == 0) {
        Picture.AssignImage(t);
        return;
    }
    ShearRotate<B>(t, Picture, Bk, g, Antialias, Sender, OnProgress);
}

template <int B>
void RotateLayer(TPxBitmap &Picture, const uint8_t *Bk, double Angle)
{
    if (!std::isfinite(Angle))
        return;
    double c = ReduceAngle(Angle);
    if (c < 0)
        c += 360;
    if (c >= 315)
        c -= 360;
    if (c == 0)
        return;
    TPxBitmap t;
    if (c > 45) {
        if (c <= 135) {
            PxRotateQuarter(Picture, t, false);
            c -= 90;
        } else if (c > 225) {
            PxRotateQuarter(Picture, t, true);
            c -= 270;
        } else {
            PxRotateHalf(Picture, t);
            c -= 180;
        }
        if (c == 0) {
            PxCopyBitmapRows(t, Picture);
            return;
        }
    } else
        PxCopyBitmapRows(Picture, t);
    ShearRotate<B>(t, Picture, Bk, c, true, nullptr, {});
}

// Nearest-sample rotation of a 1-bit or 8-bit picture.
void RotateNearestSample(TPxBitmap &Picture, int Background, double Angle, void *Sender,
                         const TPxProgressEvent &OnProgress)
{
    if (!std::isfinite(Angle))
        return;
    TPxBitmap out;
    if (Angle == 90 || Angle == -90 || Angle == 270) {
        PxRotateQuarter(Picture, out, Angle != 90);
        Picture.AssignImage(out);
        return;
    }
    if (Angle == 180 || Angle == -180) {
        PxRotateHalf(Picture, out);
        Picture.AssignImage(out);
        return;
    }
    const bool bilevel = Picture.PixelFormat() == px1g;
    const int W = Picture.Width(), H = Picture.Height();
    const double a = -Angle / 57.295779513082320877;
    const double cs = std::trunc(std::cos(a) * 10000) / 10000;
    const double sn = std::trunc(std::sin(a) * 10000) / 10000;
    const double mw = std::trunc(std::fabs(W * cs) + std::fabs(H * sn));
    const double nh = std::trunc(std::fabs(W * sn) + std::fabs(H * cs));
    CheckPixels(int64_t(mw), int64_t(nh));
    const int m = int(mw), n = int(nh);
    out.Allocate(m, n, Picture.PixelFormat());
    out.Palette() = Picture.Palette();
    out.PaletteUsed = Picture.PaletteUsed;
    std::vector<int> px(static_cast<size_t>(m)), py(static_cast<size_t>(m));
    for (int l = 0; l < m; ++l) {
        const double dx = l - (m / 2.0 - 0.5);
        px[size_t(l)] = int(cs * dx);
        py[size_t(l)] = int(-sn * dx);
    }
    for (int t = 0; t < n; ++t) {
        const double dy = t - (n / 2.0 - 0.5);
        const int bx = int((W / 2.0 - 0.5) + sn * dy);
        const int by = int((H / 2.0 - 0.5) + cs * dy);
        uint8_t *dst = out.ScanLine(t);
        for (int l = 0; l < m; ++l) {
            const int x = bx + px[size_t(l)], y = by + py[size_t(l)];
            const bool inside = x >= 0 && x < W && y >= 0 && y < H;
            if (bilevel)
                PxSetBit(dst, l, inside ? PxGetBit(Picture.ScanLine(y), x) : Background != 0);
            else
                dst[l] = inside ? Picture.ScanLine(y)[x] : uint8_t(Background);
        }
        if (OnProgress)
            OnProgress(Sender, int(t * (100.0 / n)));
    }
    Picture.AssignImage(out);
}

} // namespace

void PxRotateShear24(TPxBitmap &Picture, bool Antialias, void *Sender, const TPxProgressEvent &OnProgress,
                     uint32_t Background, double Angle)
{
    if (Picture.PixelFormat() == px1g) {
        const bool white = (Background & 0xFF) && (Background & 0xFF00) && (Background & 0xFF0000);
        PxRotateBilevel(Picture, white, Sender, OnProgress, Angle);
        return;
    }
    if (Picture.PixelFormat() != px24RGB)
        return;
    const uint8_t bk[3] = {uint8_t(Background), uint8_t(Background >> 8), uint8_t(Background >> 16)};
    RotateShear<3>(Picture, bk, Angle, Antialias, Sender, OnProgress);
}

void PxRotateShear8(TPxBitmap &Picture, bool Antialias, uint8_t Background, void *Sender,
                    const TPxProgressEvent &OnProgress, double Angle)
{
    if (Picture.PixelFormat() != px8g && Picture.PixelFormat() != px8p)
        return;
    RotateShear<1>(Picture, &Background, Angle, Antialias, Sender, OnProgress);
}

void PxRotateBilevel(TPxBitmap &Picture, bool BackgroundWhite, void *Sender, const TPxProgressEvent &OnProgress,
                     double Angle)
{
    if (Picture.PixelFormat() == px1g)
        RotateNearestSample(Picture, BackgroundWhite ? 1 : 0, Angle, Sender, OnProgress);
}

void PxRotateNearest8(TPxBitmap &Picture, uint8_t Background, double Angle)
{
    if (Picture.PixelFormat() == px8g || Picture.PixelFormat() == px8p)
        RotateNearestSample(Picture, Background, Angle, nullptr, {});
}

void PxRotateLayer24(TPxBitmap &Picture, uint32_t Background, double Angle)
{
    if (Picture.PixelFormat() != px24RGB)
        return;
    const uint8_t bk[3] = {uint8_t(Background), uint8_t(Background >> 8), uint8_t(Background >> 16)};
    RotateLayer<3>(Picture, bk, Angle);
}

void PxRotateLayer8(TPxBitmap &Picture, uint8_t Background, double Angle)
{
    if (Picture.PixelFormat() == px8g || Picture.PixelFormat() == px8p)
        RotateLayer<1>(Picture, &Background, Angle);
}

void PxCopyBitmapRows(const TPxBitmap &Source, TPxBitmap &Destination)
{
    if (&Source == &Destination)
        return;
    Destination.Allocate(Source.Width(), Source.Height(), Source.PixelFormat());
    Destination.Palette() = Source.Palette();
    Destination.PaletteUsed = Source.PaletteUsed;
    for (int y = 0; y < Source.Height(); ++y)
        std::memcpy(Destination.ScanLine(y), Source.ScanLine(y), size_t(Source.Rowlen()));
}

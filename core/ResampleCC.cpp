#include "core/ResampleCC.h"

#include "core/BlendModes.h"
#include "platform/rtl/Rounding.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

float TriangleFilter(float X)
{
    const double a = std::fabs(double(X));
    return a < 1.0 ? float(1.0 - a) : 0.0f;
}

float HermiteFilter(float X)
{
    const double a = std::fabs(double(X));
    return a < 1.0 ? float(2.0 * a * a * a - 3.0 * a * a + 1.0) : 0.0f;
}

float BSplineFilter(float X)
{
    const double a = std::fabs(double(X));
    if (a < 1.0)
        return float(a * a * a / 2.0 - a * a + 2.0 / 3.0);
    if (a < 2.0)
        return float((2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0);
    return 0.0f;
}

float Lanczos3Filter(float X)
{
    const double a = std::fabs(double(X));
    if (a == 0.0)
        return 1.0f;
    if (a < 3.0)
        return float(std::sin(Pi * a) / (Pi * a) * (std::sin(Pi * a / 3.0) / (Pi * a / 3.0)));
    return 0.0f;
}

float MitchellFilter(float X)
{
    const double a = std::fabs(double(X));
    if (a < 1.0)
        return float((7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0);
    if (a < 2.0)
        return float((-7.0 / 3.0 * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0);
    return 0.0f;
}

} // namespace

void ReformatBitmap(TBitmap &Dest, TPixelFormat Format, int Width, int Height)
{
    Dest.SetSize(0, 0);
    Dest.SetPixelFormat(Format);
    Dest.SetSize(Width, Height);
}

const TResampleKernel ResampleKernelTable[ResampleKernelCount] = {
    {TriangleFilter, 1.0f}, {HermiteFilter, 1.0f}, {BSplineFilter, 2.0f},
    {Lanczos3Filter, 3.0f}, {MitchellFilter, 2.0f},
};

// A destination pixel whose scaled weights all round to 0 (shrinking by more
// than 256 times makes the integer scale 0) would come out black; it takes
// the weights with a scale of 1 instead, which the normalisation cancels.
void BuildKernelContributors(int S, int D, int Kernel, TPxTapTable &Taps)
{
    const TResampleKernel &k = ResampleKernelTable[ClampInt(Kernel, 0, ResampleKernelCount - 1)];
    Taps.Reset(S);
    float step, scale;
    int64_t scale256;
    if (S == 1 || D == 1) {
        step = float(double(S) / D);
        scale = float(double(D) / S);
        scale256 = int64_t(D) * 256 / S;
    } else {
        step = float(double(S - 1) / (D - 1));
        scale = float(double(D - 1) / (S - 1));
        scale256 = int64_t(D - 1) * 256 / (S - 1);
    }
    const bool shrink = scale256 < 256;
    const float width = shrink ? float(double(k.Support) * step) : k.Support;
    for (int i = 0; i < D; ++i) {
        const float c = float(double(i) * step);
        const int left = int(std::floor(double(c) - width));
        const int right = int(std::ceil(double(c) + width));
        int32_t *w = Taps.Append(left, right - left + 1);
        bool any = false;
        for (int j = left; j <= right; ++j) {
            int v = shrink ? RoundEven(double(k.Filter(float((double(c) - j) * scale))) * double(scale256))
                           : RoundEven(double(k.Filter(float(double(c) - j))) * 256.0);
            w[j - left] = v;
            any = any || v != 0;
        }
        if (!any && shrink)
            for (int j = left; j <= right; ++j)
                w[j - left] = RoundEven(double(k.Filter(float((double(c) - j) * scale))));
    }
}

void KernelResample(TBitmap &Source, TBitmap &Dest, int Width, int Height, int Kernel)
{
    Kernel = ClampInt(Kernel, 0, ResampleKernelCount - 1);
    TBitmap copy;
    TBitmap *src = &Source;
    if (&Source == &Dest) {
        copy.Assign(Source);
        src = &copy;
    }
    src->SetPixelFormat(pf24bit);
    ReformatBitmap(Dest, pf24bit, Width, Height);
    if (src->Empty() || Dest.Empty())
        return;
    const int sw = src->Width(), sh = src->Height();

    TPxTapTable h, v;
    BuildKernelContributors(sw, Width, Kernel, h);
    BuildKernelContributors(sh, Height, Kernel, v);
    std::vector<const uint8_t *> srcRows(static_cast<size_t>(sh));
    for (int y = 0; y < sh; ++y)
        srcRows[size_t(y)] = std::as_const(*src).ScanLine(y);
    std::vector<uint8_t *> dstRows(static_cast<size_t>(Height));
    for (int y = 0; y < Height; ++y)
        dstRows[size_t(y)] = Dest.ScanLine(y);

    TPxSeparableJob job;
    job.SrcKind = TPxSepPixels::Bgr24;
    job.SrcWidth = sw;
    job.SrcHeight = sh;
    job.SrcRows = srcRows.data();
    job.DstRows = dstRows.data();
    job.Horizontal = &h;
    job.Vertical = &v;
    job.ZeroSum = TPxZeroSum::ShiftUnsigned;
    PxSeparableResample(job);
}

// ---- BicubicResample ----------------------------------------------------------

namespace {

// Cubic convolution with a = -1 at t (0..1) over p-1, p0, p1, p2, limited to
// 0..255; t = 1 gives p1.
inline double Cubic(double Pm1, double P0, double P1, double P2, double T)
{
    auto inner = [](double x) { return x * x * x - 2.0 * x * x + 1.0; };
    auto outer = [](double x) { return -x * x * x + 5.0 * x * x - 8.0 * x + 4.0; };
    const double v = Pm1 * outer(T + 1.0) + P0 * inner(T) + P1 * inner(1.0 - T) + P2 * outer(2.0 - T);
    return std::clamp(v, 0.0, 255.0);
}

struct TCubicSpan {
    int S;          // source index
    int D;          // destination index
    float Length;
    float T;        // interpolation position
    bool Closes;    // ends at a destination boundary
};

// Spans of one axis (where the source and destination grids cut each other). Boundaries add up in single precision; the source
// index never moves past the last pixel, whatever the drift.
std::vector<TCubicSpan> CubicSpans(int S, int D, float Ratio)
{
    std::vector<TCubicSpan> spans;
    spans.reserve(size_t(S) + size_t(D));
    int s = 0, d = 0;
    float pos = 0.0f, e = Ratio;
    while (d < D) {
        const bool closes = float(s + 1) + 0.0001f >= e || s == S - 1;
        const float end = closes ? e : float(s + 1);
        spans.push_back({s, d, end - pos, closes ? e - float(s) : 1.0f, closes});
        pos = end;
        if (closes) {
            ++d;
            e = e + Ratio;
        } else {
            ++s;
        }
    }
    return spans;
}

} // namespace

void BicubicResample(TBitmap &Source, TBitmap &Dest, int Width, int Height)
{
    const TPixelFormat format = Source.PixelFormat();
    if ((format != pf8bit && format != pf24bit) || Source.Empty() || Width <= 0 || Height <= 0)
        return;
    TBitmap copy;
    const TBitmap *src = &Source;
    if (&Source == &Dest) {
        copy.Assign(Source);
        src = &copy;
    }
    const int n = format == pf8bit ? 1 : 3;
    const int sw = src->Width(), sh = src->Height();
    ReformatBitmap(Dest, format, Width, Height);
    if (format == pf8bit)
        Dest.SetPalette(src->Palette());

    const float cx = float(double(sw) / Width), cy = float(double(sh) / Height);
    const bool ix = cx < 1.0f, iy = cy < 1.0f;
    const std::vector<TCubicSpan> xp = CubicSpans(sw, Width, cx);
    std::vector<float> acc(size_t(Width) * size_t(n), 0.0f);
    const float norm = 1.0f / (cx * cy);

    int j = 0, drow = 0;
    float pos = 0.0f, e = cy;
    while (drow < Height) {
        const bool closes = float(j + 1) + 0.0001f >= e || j == sh - 1;
        const float end = closes ? e : float(j + 1);
        const float hy = end - pos;
        const double ty = closes ? double(e - float(j)) : 1.0;
        const uint8_t *rows[4] = {src->ScanLine(std::max(j - 1, 0)), src->ScanLine(j),
                                  src->ScanLine(std::min(j + 1, sh - 1)), src->ScanLine(std::min(j + 2, sh - 1))};
        for (const TCubicSpan &p : xp) {
            const int s = p.S;
            const int cols[4] = {std::max(s - 1, 0), s, std::min(s + 1, sw - 1), std::min(s + 2, sw - 1)};
            const double tx = p.T;
            const float area = p.Length * hy;
            float *a = acc.data() + size_t(p.D) * size_t(n);
            for (int ch = 0; ch < n; ++ch) {
                auto at = [&](int r, int c) { return double(rows[r][cols[c] * n + ch]); };
                double v;
                if (ix && iy) {
                    double h[4];
                    for (int r = 0; r < 4; ++r)
                        h[r] = std::nearbyint(Cubic(at(r, 0), at(r, 1), at(r, 2), at(r, 3), tx));
                    v = Cubic(h[0], h[1], h[2], h[3], ty);
                } else if (ix) {
                    v = Cubic(at(1, 0), at(1, 1), at(1, 2), at(1, 3), tx);
                } else if (iy) {
                    v = Cubic(at(0, 1), at(1, 1), at(2, 1), at(3, 1), ty);
                } else {
                    v = at(1, 1);
                }
                a[ch] += area * float(v);
            }
        }
        pos = end;
        if (closes) {
            uint8_t *dst = Dest.ScanLine(drow);
            for (size_t i = 0; i < acc.size(); ++i) {
                dst[i] = uint8_t(std::clamp(std::nearbyint(double(acc[i] * norm)), 0.0, 255.0));
                acc[i] = 0.0f;
            }
            ++drow;
            e = e + cy;
        } else {
            ++j;
        }
    }
}

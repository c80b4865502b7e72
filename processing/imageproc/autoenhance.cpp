#include "processing/imageproc/autoenhance.h"
#include "platform/rtl/Rounding.h"

#include "processing/imageproc/pixkitproc_geometry.h"
#include "processing/imageproc/pixkitproc_helpers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Trunc limited to a byte; NaN gives 0.
uint8_t TruncByte(double V)
{
    if (!(V > 0))
        return 0;
    return V >= 255 ? 255 : uint8_t(V);
}

// Runs Row(i) for 0 <= i < Count, on bands unless Path is Reference.
void Lines(int Count, int Work, const std::function<void(int)> &Row, TPxPath Path,
           const std::function<void(int)> &OnDone = {})
{
    if (Path == TPxPath::Reference) {
        for (int i = 0; i < Count; ++i) {
            Row(i);
            if (OnDone)
                OnDone(i + 1);
        }
        return;
    }
    PxParallelBands(
        Count, std::max(1, (1 << 14) / std::max(1, Work)),
        [&](int Begin, int End) {
            for (int i = Begin; i < End; ++i)
                Row(i);
        },
        OnDone);
    if (OnDone)
        OnDone(Count);
}

} // namespace

void PxAutoEnhanceACE(TPxBitmap &Bitmap, int WorkWidth, int SlopeAngle, int LimitPercent, int Window,
                      const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    const double s = std::tan(SlopeAngle * std::numbers::pi / 180);
    const double lim = LimitPercent / 100.0 * (s * 255);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const int h = WorkWidth > 0 ? std::max(1, W / WorkWidth) : 1;
    TPxBitmap reduced(std::max(1, W / h), std::max(1, H / h), px24RGB);
    PxResampleInto(Bitmap, reduced, rfNone);
    const int w = reduced.Width(), t = reduced.Height();

    std::vector<double> dist(size_t(w) * size_t(t));
    for (int dy = 0; dy < t; ++dy)
        for (int dx = 0; dx < w; ++dx)
            dist[size_t(dy) * size_t(w) + size_t(dx)] = 1 / std::sqrt(double(dx * dx + dy * dy));
    dist[0] = 1 / 1000000.0;

    std::vector<uint8_t> px(size_t(w) * size_t(t) * 3);
    for (int y = 0; y < t; ++y)
        std::copy_n(reduced.ScanLine(y), size_t(w) * 3, px.begin() + std::ptrdiff_t(size_t(y) * size_t(w) * 3));
    std::vector<float> value(px.size());
    const double lo = std::min(-lim, lim), hi = std::max(-lim, lim);
    int next = 0;
    Lines(
        t, w * w * t,
        [&](int py) {
            for (int pxI = 0; pxI < w; ++pxI)
                for (int c = 0; c < 3; ++c) {
                    const int pv = px[(size_t(py) * size_t(w) + size_t(pxI)) * 3 + size_t(c)];
                    double a = 0, sum = 0, inv = 0;
                    for (int qy = 0; qy < t; ++qy) {
                        const double *drow = dist.data() + size_t(std::abs(py - qy)) * size_t(w);
                        const uint8_t *q = px.data() + size_t(qy) * size_t(w) * 3 + size_t(c);
                        for (int qx = 0; qx < w; ++qx) {
                            const double rq = std::clamp((pv - q[size_t(qx) * 3]) * s, lo, hi);
                            const double d = drow[std::abs(pxI - qx)];
                            a = std::max(a, std::abs(rq));
                            sum += rq * d;
                            inv += d;
                        }
                    }
                    const double n = a * inv;
                    value[(size_t(py) * size_t(w) + size_t(pxI)) * 3 + size_t(c)] = float(n != 0 ? sum / n : sum);
                }
        },
        Path,
        [&](int Done) {
            if (OnProgress)
                for (; next < Done; ++next)
                    OnProgress(Sender, int(std::trunc(double(next) / t * 50)));
        });

    float mn[3] = {100000, 100000, 100000}, mx[3] = {-100000, -100000, -100000};
    for (size_t i = 0; i < value.size(); ++i) {
        mn[i % 3] = std::min(mn[i % 3], value[i]);
        mx[i % 3] = std::max(mx[i % 3], value[i]);
    }
    TPxBitmap enhanced(w, t, px24RGB);
    for (int y = 0; y < t; ++y) {
        uint8_t *e = enhanced.ScanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double f = mx[c] == mn[c] ? 255 : 255 / double(mx[c] - mn[c]);
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c);
                e[3 * x + c] = PxClampByte(RoundEven(f * (value[i] - mn[c])));
            }
    }
    PxMapThroughReduced(reduced, enhanced, Bitmap, Window, OnProgress, Sender, 50, 50, Path);
}

void PxMapThroughReduced(const TPxBitmap &Reduced, const TPxBitmap &ReducedEnhanced, TPxBitmap &Bitmap,
                         int Window, const TPxProgressEvent &OnProgress, void *Sender, double ProgressOffset,
                         double ProgressScale, TPxPath Path)
{
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const int w = Reduced.Width(), t = Reduced.Height();
    if (W == 0 || H == 0 || w == 0 || t == 0)
        return;
    const double k = double(W) / w;
    int next = 0;
    Lines(
        H, W * (2 * Window + 1) * 3,
        [&](int y) {
            uint8_t *p = Bitmap.ScanLine(y);
            const int cy = int(y / k);
            const int r0 = std::max(cy - 1, 0), r1 = std::min(cy + 1, t - 1);
            for (int x = 0; x < W; ++x) {
                const int cx = int(x / k);
                const int c0 = std::max(cx - Window, 0), c1 = std::min(cx + Window, w - 1);
                for (int c = 0; c < 3; ++c) {
                    const int v = p[3 * x + c];
                    int hiV = 255, hiE = 255, loV = 0, loE = 0;
                    int hiGap = 256, loGap = 256;
                    for (int r = r0; r <= r1; ++r) {
                        const uint8_t *rr = Reduced.ScanLine(r);
                        const uint8_t *ee = ReducedEnhanced.ScanLine(r);
                        for (int q = c0; q <= c1; ++q) {
                            const int rv = rr[3 * q + c];
                            if (rv >= v && rv - v < hiGap) {
                                hiGap = rv - v;
                                hiV = rv;
                                hiE = ee[3 * q + c];
                            }
                            if (rv <= v && v - rv < loGap) {
                                loGap = v - rv;
                                loV = rv;
                                loE = ee[3 * q + c];
                            }
                        }
                    }
                    p[3 * x + c] =
                        PxClampByte(RoundEven(double(hiE - loE) * (v - loV) / std::max(1, hiV - loV) + loE));
                }
            }
        },
        Path,
        [&](int Done) {
            if (OnProgress)
                for (; next < Done; ++next)
                    OnProgress(Sender, int(std::trunc(double(next) / H * ProgressScale + ProgressOffset)));
        });
}

std::vector<double> PxRetinexSigmas(int Scales, int Distribution, int MaxScale)
{
    Scales = std::max(Scales, 1);
    std::vector<double> sigma(size_t(Scales) + 1);
    sigma[0] = MaxScale / 2.0;
    sigma[1] = MaxScale;
    if (Scales > 2)
        for (int i = 0; i < Scales; ++i) {
            const double f = double(i) / Scales;
            if (Distribution == 0)
                sigma[size_t(i)] = std::pow(MaxScale - 2.0, f) + 2;
            else if (Distribution == 1)
                sigma[size_t(i)] = MaxScale - std::pow(MaxScale - 2.0, f);
            else
                sigma[size_t(i)] = double(MaxScale) / Scales * i + 2;
        }
    sigma.resize(size_t(Scales));
    return sigma;
}

void PxRecursiveGaussCoeffs(TPxRecursiveGauss &Coeffs, float Sigma)
{
    float q;
    if (Sigma >= 2.5f)
        q = 0.98711f * Sigma - 0.9633f;
    else if (Sigma >= 0.5f)
        q = 3.97156f - 4.14554f * std::sqrt(1 - 0.26891f * Sigma);
    else
        q = 0.11477050f;
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    Coeffs.b1 = (2.44413f * q + 2.85619f * q2 + 1.26661f * q3) / b0;
    Coeffs.b2 = -(1.4281f * q2 + 1.26661f * q3) / b0;
    Coeffs.b3 = 0.422205f * q3 / b0;
    Coeffs.B = 1 - (Coeffs.b1 + Coeffs.b2 + Coeffs.b3);
}

void PxRecursiveGaussLine(float *Line, int N, int Stride, const TPxRecursiveGauss &C, float *Scratch)
{
    if (N <= 0)
        return;
    float *e = Scratch;
    const int n3 = 3 * N;
    for (int i = 0; i < N; ++i) {
        const float v = Line[size_t(i) * size_t(Stride)];
        e[N - 1 - i] = v;
        e[N + i] = v;
        e[3 * N - 1 - i] = v;
    }
    for (int k = 0; k < n3; ++k) {
        float y = C.B * e[k];
        if (k >= 1)
            y += C.b1 * e[k - 1];
        if (k >= 2)
            y += C.b2 * e[k - 2];
        if (k >= 3)
            y += C.b3 * e[k - 3];
        e[k] = y;
    }
    for (int k = n3 - 1; k >= 0; --k) {
        float z = C.B * e[k];
        if (k + 1 < n3)
            z += C.b1 * e[k + 1];
        if (k + 2 < n3)
            z += C.b2 * e[k + 2];
        if (k + 3 < n3)
            z += C.b3 * e[k + 3];
        e[k] = z;
    }
    for (int i = 0; i < N; ++i)
        Line[size_t(i) * size_t(Stride)] = e[N + i];
}

void PxRecursiveGauss2D(const float *In, float *Out, int Width, int Height, const TPxRecursiveGauss &Coeffs,
                        TPxPath Path)
{
    const size_t w = size_t(Width);
    Lines(
        Height, Width * 6,
        [&](int y) {
            std::vector<float> scratch(3 * w);
            std::copy_n(In + size_t(y) * w, w, Out + size_t(y) * w);
            PxRecursiveGaussLine(Out + size_t(y) * w, Width, 1, Coeffs, scratch.data());
        },
        Path);
    // Columns in blocks of adjacent ones, copied out row by row so that the
    // plane is read a cache line at a time; each column is filtered alone.
    constexpr int Block = 16;
    const int blocks = (Width + Block - 1) / Block;
    const size_t hh = size_t(Height);
    Lines(
        blocks, Height * Block * 6,
        [&](int b) {
            const int x0 = b * Block, count = std::min(Block, Width - x0);
            std::vector<float> cols(size_t(count) * hh), scratch(3 * hh);
            for (int y = 0; y < Height; ++y) {
                const float *row = Out + size_t(y) * w + size_t(x0);
                for (int c = 0; c < count; ++c)
                    cols[size_t(c) * hh + size_t(y)] = row[c];
            }
            for (int c = 0; c < count; ++c)
                PxRecursiveGaussLine(cols.data() + size_t(c) * hh, Height, 1, Coeffs, scratch.data());
            for (int y = 0; y < Height; ++y) {
                float *row = Out + size_t(y) * w + size_t(x0);
                for (int c = 0; c < count; ++c)
                    row[c] = cols[size_t(c) * hh + size_t(y)];
            }
        },
        Path);
}

void PxAutoEnhanceMSR(TPxBitmap &Bitmap, int Scales, int Distribution, float Dynamic, int MaxScale,
                      bool LuminanceOnly, const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    auto progress = [&](int P) {
        if (OnProgress)
            OnProgress(Sender, P);
    };
    Scales = std::max(Scales, 1);
    progress(0);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const size_t n = size_t(W) * size_t(H);
    const int planes = LuminanceOnly ? 1 : 3;
    // Inputs, their blurred copies and the sums, each `planes` planes; only
    // the sums start at zero.
    std::unique_ptr<float[]> data(new float[n * size_t(3 * planes)]);
    auto plane = [&](int i) { return data.get() + size_t((i / 3) * planes + i % 3) * n; };
    for (int c = 0; c < planes; ++c)
        std::fill_n(plane(6 + c), n, 0.0f);
    std::vector<uint8_t> cb, cr;
    if (LuminanceOnly) {
        cb.resize(n);
        cr.resize(n);
    }
    Lines(
        H, W,
        [&](int y) {
            const uint8_t *p = Bitmap.ScanLine(y);
            for (int x = 0; x < W; ++x, p += 3) {
                const size_t i = size_t(y) * size_t(W) + size_t(x);
                const double b = p[0], g = p[1], r = p[2];
                if (LuminanceOnly) {
                    plane(0)[i] = float(std::clamp(int(0.299 * r + 0.587 * g + 0.114 * b), 0, 255) + 1);
                    cb[i] = PxClampByte(int(-0.16874 * r - 0.33126 * g + 0.5 * b + 128));
                    cr[i] = PxClampByte(int(0.5 * r - 0.41869 * g - 0.08131 * b + 128));
                } else
                    for (int c = 0; c < 3; ++c)
                        plane(c)[i] = float(p[c] + 1);
            }
        },
        Path);
    progress(10);

    const std::vector<double> sigma = PxRetinexSigmas(Scales, Distribution, MaxScale);
    const float weight = 1.0f / float(Scales);
    for (int s = 0; s < Scales; ++s) {
        progress(int(std::trunc(double(s) / Scales * 50 + 20)));
        TPxRecursiveGauss k;
        PxRecursiveGaussCoeffs(k, float(sigma[size_t(s)]));
        for (int c = 0; c < planes; ++c) {
            PxRecursiveGauss2D(plane(c), plane(3 + c), W, H, k, Path);
            float *in = plane(c), *bl = plane(3 + c), *out = plane(6 + c);
            Lines(
                H, W * 8,
                [&](int y) {
                    for (size_t i = size_t(y) * size_t(W), e = i + size_t(W); i < e; ++i)
                        out[i] += weight * (std::log(in[i]) - std::log(std::max(bl[i], 1e-6f)));
                },
                Path);
        }
    }
    progress(80);
    Lines(
        H, W * 8,
        [&](int y) {
            for (size_t i = size_t(y) * size_t(W), e = i + size_t(W); i < e; ++i) {
                if (LuminanceOnly) {
                    plane(6)[i] = (std::log(128 * plane(0)[i]) - std::log(plane(0)[i])) * plane(6)[i];
                    continue;
                }
                const float f = std::log(plane(0)[i] + plane(1)[i] + plane(2)[i]);
                for (int c = 0; c < 3; ++c)
                    plane(6 + c)[i] = (std::log(128 * plane(c)[i]) - f) * plane(6 + c)[i];
            }
        },
        Path);
    // Double sums: single-precision sums over millions of samples lose the mean.
    double sum = 0, sq = 0;
    for (int c = 0; c < planes; ++c)
        for (size_t i = 0; i < n; ++i) {
            const double v = plane(6 + c)[i];
            sum += v;
            sq += v * v;
        }
    const double count = double(n) * planes;
    const float m = float(sum / count);
    const float d = float(std::sqrt(std::max(0.0, sq / count - double(m) * m)));
    const float lo = m - Dynamic * d;
    float range = (m + Dynamic * d) - lo;
    if (range == 0)
        range = 1;
    progress(90);
    Lines(
        H, W,
        [&](int y) {
            uint8_t *p = Bitmap.ScanLine(y);
            for (int x = 0; x < W; ++x, p += 3) {
                const size_t i = size_t(y) * size_t(W) + size_t(x);
                if (!LuminanceOnly) {
                    for (int c = 0; c < 3; ++c)
                        p[c] = TruncByte((plane(6 + c)[i] - lo) * 255 / range);
                    continue;
                }
                const double yy = TruncByte((plane(6)[i] - lo) * 255 / range);
                const double cbv = cb[i] - 128.0, crv = cr[i] - 128.0;
                p[2] = PxClampByte(int(yy + 1.402 * crv));
                p[1] = PxClampByte(int(yy - 0.34414 * cbv - 0.71414 * crv));
                p[0] = PxClampByte(int(yy + 1.772 * cbv));
            }
        },
        Path);
    progress(100);
}

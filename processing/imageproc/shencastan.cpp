#include "processing/imageproc/shencastan.h"

#include "platform/rtl/SysUtils.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int Border = 27;
constexpr int InteriorMargin = 25;

// Planes of many megabytes are placed on huge pages where the system offers
// them: first touches of fresh memory cost a page fault per page, and the
// planes are touched once each.
void *AllocatePlane(size_t Bytes)
{
    constexpr size_t Huge = size_t(2) << 20;
    void *p = nullptr;
    if (Bytes >= 2 * Huge) {
        const size_t rounded = (Bytes + Huge - 1) / Huge * Huge;
        p = std::aligned_alloc(Huge, rounded);
        if (p)
            madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        p = std::malloc(std::max<size_t>(Bytes, 1));
    }
    if (!p)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    return p;
}

struct TFreePlane {
    void operator()(void *P) const { std::free(P); }
};

// A work plane of R x C values, row after row; the values start undefined
// (each stage writes what it later reads).
template <typename T> struct TPlane {
    int R = 0, C = 0;
    std::unique_ptr<T[], TFreePlane> Data;

    TPlane(int Rows, int Cols) : R(Rows), C(Cols)
    {
        const int64_t n = int64_t(Rows) * Cols;
        if (n > PxMaxPixelCount)
            throw EOutOfMemory(QStringLiteral("Out of memory"));
        Data.reset(static_cast<T *>(AllocatePlane(size_t(n) * sizeof(T))));
    }
    T *Row(int r) { return Data.get() + int64_t(r) * C; }
    const T *Row(int r) const { return Data.get() + int64_t(r) * C; }
    T &At(int r, int c) { return Data[size_t(int64_t(r) * C + c)]; }
    T At(int r, int c) const { return Data[size_t(int64_t(r) * C + c)]; }
};

using TFloatPlane = TPlane<float>;
using TBytePlane = TPlane<uint8_t>;

void Bands(TPxPath Path, int Count, int Cost, const std::function<void(int, int)> &Body)
{
    if (Path == TPxPath::Reference || Count <= 0) {
        if (Count > 0)
            Body(0, Count);
        return;
    }
    PxParallelBands(Count, std::max(1, (1 << 15) / std::max(1, Cost)), Body);
}

struct TFilter {
    double B, B1, B2;
    explicit TFilter(double b) : B(b), B1((1 - b) / (1 + b)), B2(b * ((1 - b) / (1 + b))) {}
    float Causal(float X, float Prev) const { return float(B1 * X + B * Prev); }
    float AntiCausal(float X, float Next) const { return float(B2 * X + B * Next); }
    static float Sum(float A, float BNext) { return float(double(A) + double(BNext)); }
};

// ---- Smoothing ----

// The plain form: causal and anti-causal planes per axis.
void SmoothReference(const TFloatPlane &X, TFloatPlane &Y, const TFilter &F)
{
    const int R = X.R, C = X.C;
    TFloatPlane A(R, C), B(R, C);
    for (int c = 0; c < C; ++c) {
        A.At(0, c) = float(F.B1 * X.At(0, c));
        for (int r = 1; r < R; ++r)
            A.At(r, c) = F.Causal(X.At(r, c), A.At(r - 1, c));
        B.At(R - 1, c) = float(F.B2 * X.At(R - 1, c));
        for (int r = R - 2; r >= 0; --r)
            B.At(r, c) = F.AntiCausal(X.At(r, c), B.At(r + 1, c));
        Y.At(R - 1, c) = A.At(R - 1, c);
        for (int r = 0; r <= R - 2; ++r)
            Y.At(r, c) = TFilter::Sum(A.At(r, c), B.At(r + 1, c));
    }
    for (int r = 0; r < R; ++r) {
        A.At(r, 0) = float(F.B1 * Y.At(r, 0));
        B.At(r, C - 1) = float(F.B2 * Y.At(r, C - 1));
        for (int c = 1; c < C; ++c)
            A.At(r, c) = F.Causal(Y.At(r, c), A.At(r, c - 1));
        for (int c = C - 2; c >= 0; --c)
            B.At(r, c) = F.AntiCausal(Y.At(r, c), B.At(r, c + 1));
        Y.At(r, C - 1) = A.At(r, C - 1);
        for (int c = 0; c <= C - 2; ++c)
            Y.At(r, c) = TFilter::Sum(A.At(r, c), B.At(r, c + 1));
    }
}

// The same values with one plane: the column pass walks rows over a band of
// columns (causal part stored in Y, anti-causal part kept per column), the
// row pass works row by row in place.
void SmoothFast(const TFloatPlane &X, TFloatPlane &Y, const TFilter &F)
{
    const int R = X.R, C = X.C;
    // Wide column bands: each row step of a band stays within a few pages.
    PxParallelBands(C, std::max(256, C / PxParallelThreads()), [&](int c0, int c1) {
        const int n = c1 - c0;
        {
            const float *x = X.Row(0) + c0;
            float *y = Y.Row(0) + c0;
            for (int k = 0; k < n; ++k)
                y[k] = float(F.B1 * x[k]);
        }
        for (int r = 1; r < R; ++r) {
            const float *x = X.Row(r) + c0;
            const float *prev = Y.Row(r - 1) + c0;
            float *y = Y.Row(r) + c0;
            for (int k = 0; k < n; ++k)
                y[k] = F.Causal(x[k], prev[k]);
        }
        std::vector<float> next(static_cast<size_t>(n));
        {
            const float *x = X.Row(R - 1) + c0;
            for (int k = 0; k < n; ++k)
                next[size_t(k)] = float(F.B2 * x[k]);
        }
        for (int r = R - 2; r >= 0; --r) {
            const float *x = X.Row(r) + c0;
            float *y = Y.Row(r) + c0;
            for (int k = 0; k < n; ++k) {
                y[k] = TFilter::Sum(y[k], next[size_t(k)]);
                next[size_t(k)] = F.AntiCausal(x[k], next[size_t(k)]);
            }
        }
    });
    PxParallelBands(R, std::max(1, (1 << 14) / std::max(1, C)), [&](int r0, int r1) {
        std::vector<float> a(static_cast<size_t>(C));
        for (int r = r0; r < r1; ++r) {
            float *y = Y.Row(r);
            a[0] = float(F.B1 * y[0]);
            for (int c = 1; c < C; ++c)
                a[size_t(c)] = F.Causal(y[c], a[size_t(c) - 1]);
            float next = float(F.B2 * y[C - 1]);
            y[C - 1] = a[size_t(C) - 1];
            for (int c = C - 2; c >= 0; --c) {
                const float old = y[c];
                y[c] = TFilter::Sum(a[size_t(c)], next);
                next = F.AntiCausal(old, next);
            }
        }
    });
}

// ---- Zero crossings ----

// Adaptive gradient at (r, c): mean of the smoothed values where L = 0 minus
// the mean where L = 1 over the square of half-width Half, clipped to the plane.
float AdaptiveGradient(const TFloatPlane &S, const TBytePlane &L, int r, int c, int Half)
{
    const int r0 = std::max(0, r - Half), r1 = std::min(S.R - 1, r + Half);
    const int c0 = std::max(0, c - Half), c1 = std::min(S.C - 1, c + Half);
    double sum0 = 0, sum1 = 0;
    int n0 = 0, n1 = 0;
    for (int i = r0; i <= r1; ++i) {
        const float *s = S.Row(i);
        const uint8_t *l = L.Row(i);
        // Branch-free: adding s x 0 leaves a sum as it is.
        for (int j = c0; j <= c1; ++j) {
            const double v = s[j], one = l[j];
            sum1 += v * one;
            sum0 += v * (1 - one);
            n1 += l[j];
        }
    }
    n0 = (r1 - r0 + 1) * (c1 - c0 + 1) - n1;
    const double m0 = sum0 != 0 ? sum0 / n0 : 0.0;
    const double m1 = sum1 != 0 ? sum1 / n1 : 0.0;
    return float(m0 - m1);
}

bool IsCandidate(const TFloatPlane &S, const TBytePlane &L, int r, int c)
{
    if (L.At(r, c) != 1)
        return false;
    if (L.At(r + 1, c) == 0)
        return S.At(r + 1, c) - S.At(r - 1, c) > 0;
    if (L.At(r, c + 1) == 0)
        return S.At(r, c + 1) - S.At(r, c - 1) > 0;
    if (L.At(r - 1, c) == 0)
        return S.At(r + 1, c) - S.At(r - 1, c) < 0;
    if (L.At(r, c - 1) == 0)
        return S.At(r, c + 1) - S.At(r, c - 1) < 0;
    return false;
}

// ---- Threshold estimate and walk ----

// Histogram bin of a gradient value (out-of-range and NaN values, which only
// a filter coefficient outside 0..1 produces, go to the nearest end).
inline int Bin(double V, double Lo, double Scale)
{
    const double t = (V - Lo) * Scale;
    if (!(t >= 0))
        return 0;
    return t >= 255 ? 255 : int(t);
}

void Thresholds(const TFloatPlane &G, double Ratio, bool Hysteresis, TPxPath Path, double &High, double &Low)
{
    const int R = G.R, C = G.C;
    const int rEnd = R - InteriorMargin, cEnd = C - InteriorMargin;
    double lo = std::fabs(G.At(20, 20)), hi = lo;
    const int rows = std::max(0, rEnd - InteriorMargin);
    std::mutex lock;
    Bands(Path, rows, C, [&](int b0, int b1) {
        float bandLo = float(lo), bandHi = float(hi);
        for (int r = InteriorMargin + b0; r < InteriorMargin + b1; ++r) {
            const float *g = G.Row(r);
            for (int c = InteriorMargin; c < cEnd; ++c) {
                bandHi = std::max(bandHi, g[c]);
                bandLo = std::min(bandLo, g[c]);
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        hi = std::max<double>(hi, bandHi);
        lo = std::min<double>(lo, bandLo);
    });
    const double scale = 256.0 / (hi - lo + 1);
    std::vector<int64_t> hist(256, 0);
    Bands(Path, rows, C, [&](int b0, int b1) {
        int64_t local[256] = {};
        for (int r = InteriorMargin + b0; r < InteriorMargin + b1; ++r) {
            const float *g = G.Row(r);
            for (int c = InteriorMargin; c < cEnd; ++c)
                ++local[Bin(g[c], lo, scale)];
        }
        std::lock_guard<std::mutex> guard(lock);
        for (int i = 0; i < 256; ++i)
            hist[size_t(i)] += local[i];
    });
    const double t = double(R) * Ratio * C;
    const int64_t target = t >= 9.0e18 ? INT64_MAX : t > 0 ? int64_t(t) : 0;
    int k = 255;
    int64_t count = hist[255];
    while (count < target) {
        --k;
        if (k < 0)
            break;
        count += hist[size_t(k)];
    }
    High = k / scale + lo;
    Low = Hysteresis ? High / 2 : High;
}

// Marks the edge plane by walks from every interior pixel above High: 1 on
// pixels above Low, 255 (dropped at the end) on the others and on the inner
// pixels that thinning removes.
void Walk(const TFloatPlane &G, TBytePlane &E, double High, double Low, int Thinning)
{
    const int R = G.R, C = G.C;
    // Neighbours in the order the walk tries them. The gradient is 0 outside
    // the interior, so a walk never leaves it and every neighbour it looks at
    // lies inside the plane.
    const int64_t step[8] = {1, -1, int64_t(C) + 1, C, int64_t(C) - 1, -int64_t(C) - 1, -int64_t(C),
                             -int64_t(C) + 1};
    const float *g = G.Data.get();
    uint8_t *e = E.Data.get();
    std::vector<int64_t> path;
    for (int r0 = InteriorMargin; r0 < R - InteriorMargin; ++r0)
        for (int c0 = InteriorMargin; c0 < C - InteriorMargin; ++c0) {
            int64_t at = int64_t(r0) * C + c0;
            const float v0 = g[at];
            if (!(v0 > High) || e[at] != 0 || v0 == 0)
                continue;
            path.clear();
            for (;;) {
                e[at] = g[at] > Low ? 1 : 255;
                if (Thinning > 0)
                    path.push_back(at);
                int k = 0;
                while (k < 8 && (e[at + step[k]] != 0 || g[at + step[k]] == 0))
                    ++k;
                if (k == 8)
                    break;
                at += step[k];
            }
            if (Thinning > 0)
                for (size_t s = 1; s + 1 < path.size(); ++s)
                    if (s % size_t(Thinning) != 0)
                        e[path[s]] = 255;
        }
}

} // namespace

void PxEdgeDetectShenCastan(const TPxBitmap &Source, TPxBitmap &Destination, int Window,
                            const TPxProgressEvent &OnProgress, void *Sender, bool Hysteresis, int Thinning,
                            double Smoothing, double Ratio, TPxPath Path)
{
    if (Source.PixelFormat() != px24RGB)
        return;
    auto progress = [&](int Value) {
        if (OnProgress)
            OnProgress(Sender, Value);
    };
    const int W = Source.Width(), H = Source.Height();
    if (W == 0 || H == 0) {
        Destination.Allocate(W, H, px1g);
        return;
    }
    const int R = H + 2 * Border, C = W + 2 * Border;

    // Grey picture, then the bordered float plane (the picture repeating
    // around itself).
    TBytePlane grey(H, W);
    Bands(Path, H, W * 3, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t *p = Source.ScanLine(y);
            uint8_t *g = grey.Row(y);
            for (int x = 0; x < W; ++x, p += 3)
                g[x] = uint8_t((p[2] * 21 + p[1] * 71 + p[0] * 8) / 100);
        }
    });
    TFloatPlane unsmoothed(R, C);
    {
        std::vector<int> colOf(static_cast<size_t>(C));
        for (int j = 0; j < C; ++j)
            colOf[size_t(j)] = ((j - Border) % W + W) % W;
        Bands(Path, R, C, [&](int i0, int i1) {
            for (int i = i0; i < i1; ++i) {
                const uint8_t *g = grey.Row(((i - Border) % H + H) % H);
                float *u = unsmoothed.Row(i);
                if (W >= Border) {
                    // Left border, the row itself, right border.
                    for (int j = 0; j < Border; ++j)
                        u[j] = g[W - Border + j];
                    for (int x = 0; x < W; ++x)
                        u[Border + x] = g[x];
                    for (int j = 0; j < Border; ++j)
                        u[Border + W + j] = g[j];
                } else {
                    for (int j = 0; j < C; ++j)
                        u[j] = g[colOf[size_t(j)]];
                }
            }
        });
    }
    grey = TBytePlane(0, 0);
    progress(16);

    TFloatPlane smoothed(R, C);
    const TFilter filter(Smoothing);
    if (Path == TPxPath::Reference)
        SmoothReference(unsmoothed, smoothed, filter);
    else
        SmoothFast(unsmoothed, smoothed, filter);
    progress(33);

    // Band-limited Laplacian over the interior.
    TBytePlane lap(R, C);
    const int rEnd = R - InteriorMargin, cEnd = C - InteriorMargin;
    Bands(Path, R, C, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            uint8_t *l = lap.Row(r);
            std::memset(l, 0, size_t(C));
            if (r < InteriorMargin || r >= rEnd)
                continue;
            const float *s = smoothed.Row(r), *u = unsmoothed.Row(r);
            for (int c = InteriorMargin; c < cEnd; ++c)
                l[c] = s[c] - u[c] > 0 ? 1 : 0;
        }
    });
    progress(50);

    // Zero crossings: the unsmoothed plane becomes the gradient plane.
    TFloatPlane &gradient = unsmoothed;
    const int half = std::max(0, Window / 2);
    Bands(Path, R, C, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            float *g = gradient.Row(r);
            std::memset(g, 0, sizeof(float) * size_t(C));
            if (r < InteriorMargin || r >= rEnd)
                continue;
            for (int c = InteriorMargin; c < cEnd; ++c)
                if (IsCandidate(smoothed, lap, r, c))
                    g[c] = AdaptiveGradient(smoothed, lap, r, c, half);
        }
    });
    progress(66);
    smoothed = TFloatPlane(0, 0);
    lap = TBytePlane(0, 0);

    double high = 0, low = 0;
    Thresholds(gradient, Ratio, Hysteresis, Path, high, low);
    TBytePlane edges(R, C);
    Bands(Path, R, C, [&](int r0, int r1) { std::memset(edges.Row(r0), 0, size_t(r1 - r0) * size_t(C)); });
    Walk(gradient, edges, high, low, Thinning);
    progress(83);
    gradient = TFloatPlane(0, 0);

    // Output: black where the walk kept a pixel; column 0 and the last row white.
    Destination.Allocate(W, H, px1g);
    Bands(Path, H, W / 8 + 1, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t *d = Destination.ScanLine(y);
            std::memset(d, 0, size_t(Destination.Rowlen()));
            const uint8_t *e = edges.Row(y + Border) + Border;
            for (int x = 0; x < W; ++x) {
                const bool white = x == 0 || y == H - 1 || e[x] != 1;
                if (white)
                    d[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
    });
    progress(100);
}

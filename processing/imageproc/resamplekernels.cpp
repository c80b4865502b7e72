#include "processing/imageproc/resamplekernels.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include "processing/imageproc/rowbands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool Sized(const TPxBitmap &Source, const TPxBitmap &Destination)
{
    return &Source != &Destination && Source.Width() > 0 && Source.Height() > 0 && Destination.Width() > 0 &&
           Destination.Height() > 0;
}

inline bool Bit(const uint8_t *Row, int X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1; }

inline void Report(const TPxProgressEvent &OnProgress, void *Sender, int Percent)
{
    if (OnProgress)
        OnProgress(Sender, Percent);
}

} // namespace

// ---- fixed-point linear stretch ---------------------------------------------

void PxStretchLinear24(const TPxBitmap &Source, TPxBitmap &Destination, void *, const TPxProgressEvent &)
{
    if (!Sized(Source, Destination) || Source.PixelFormat() != px24RGB)
        return;
    PxEnsureFormat(Destination, px24RGB);
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Destination.Width(), dh = Destination.Height();
    // 64-bit steps: (width - 1) shl 15 leaves 32 bits past 65536 pixels.
    const int64_t xstep = (int64_t(sw - 1) << 15) / dw;
    const int64_t ystep = (int64_t(sh - 1) << 15) / dh;

    struct TTap {
        int C0, C1;
        uint32_t F;
    };
    // Last index: the last source pixel mixed with the one before it; a source
    // one pixel long has no neighbour and the single pixel is used.
    auto tap = [](int64_t pos, bool last, int len) {
        TTap t;
        t.F = uint32_t(pos & 0x7FFF);
        if (len == 1)
            return TTap{0, 0, 0};
        if (last) {
            t.C0 = len - 1;
            t.C1 = len - 2;
        } else {
            t.C0 = int(pos >> 15);
            t.C1 = t.C0 + 1;
        }
        return t;
    };
    std::vector<TTap> cols(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x)
        cols[size_t(x)] = tap(x * xstep, x == dw - 1, sw);

    // Row pointers are taken here: the bands only read and write pixels.
    std::vector<const uint8_t *> src(static_cast<size_t>(sh));
    for (int y = 0; y < sh; ++y)
        src[size_t(y)] = Source.ScanLine(y);
    std::vector<uint8_t *> dstRows(static_cast<size_t>(dh));
    for (int y = 0; y < dh; ++y)
        dstRows[size_t(y)] = Destination.ScanLine(y);

    PxParallelBands(dh, std::max(1, 65536 / std::max(1, dw)), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TTap r = tap(y * ystep, y == dh - 1, sh);
            const uint8_t *row0 = src[size_t(r.C0)];
            const uint8_t *row1 = src[size_t(r.C1)];
            uint8_t *dst = dstRows[size_t(y)];
            const uint32_t fy = r.F;
            for (int x = 0; x < dw; ++x) {
                const TTap &c = cols[size_t(x)];
                const uint32_t wB = (c.F * (32768 - fy)) >> 15;
                const uint32_t wA = (32768 - fy) - wB;
                const uint32_t wD = (c.F * fy) >> 15;
                const uint32_t wC = fy - wD;
                const uint8_t *a = row0 + 3 * c.C0, *b = row0 + 3 * c.C1;
                const uint8_t *cc = row1 + 3 * c.C0, *d = row1 + 3 * c.C1;
                for (int k = 0; k < 3; ++k)
                    dst[3 * x + k] = uint8_t((a[k] * wA + b[k] * wB + cc[k] * wC + d[k] * wD) >> 15);
            }
        }
    });
}

// ---- projections to 1 bit ---------------------------------------------------

namespace {

// Hit(row, x) tells whether source pixel x decides the block (white for
// WhiteWins, black otherwise).
template <class THit>
void Project(const TPxBitmap &Source, TPxBitmap &Destination, bool WhiteWins, const TPxProgressEvent &OnProgress,
             void *Sender, THit Hit)
{
    PxEnsureFormat(Destination, px1g);
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Destination.Width(), dh = Destination.Height();
    std::vector<int> xs(static_cast<size_t>(dw));
    const double rx = double(sw) / dw, ry = double(sh) / dh;
    for (int k = 0; k < dw; ++k)
        xs[size_t(k)] = std::clamp(int(rx * k), 0, sw - 1);
    const int rowBytes = (dw + 7) / 8;
    for (int j = 0; j < dh; ++j) {
        // The last row and column reach the end of the source, so nothing
        // past the last block boundary is dropped.
        const int r0 = j == 0 ? 0 : std::clamp(int(ry * (j - 1)), 0, sh - 1);
        const int r1 = j == dh - 1 ? sh - 1 : j == 0 ? 0 : std::clamp(int(ry * j), 0, sh - 1);
        uint8_t *dst = Destination.ScanLine(j);
        std::memset(dst, WhiteWins ? 0x00 : 0xFF, size_t(rowBytes));
        for (int k = 0; k < dw; ++k) {
            const int c0 = k == 0 ? 0 : xs[size_t(k - 1)];
            const int c1 = k == dw - 1 ? sw - 1 : xs[size_t(k)];
            bool hit = false;
            for (int r = r0; r <= r1 && !hit; ++r) {
                const uint8_t *row = Source.ScanLine(r);
                for (int c = c0; c <= c1; ++c)
                    if (Hit(row, c)) {
                        hit = true;
                        break;
                    }
            }
            if (hit) {
                if (WhiteWins)
                    dst[k >> 3] |= uint8_t(0x80 >> (k & 7));
                else
                    dst[k >> 3] &= uint8_t(~(0x80 >> (k & 7)));
            }
        }
        Report(OnProgress, Sender, int(j * 100 / (dh + 0.5)));
    }
}

} // namespace

void PxProjectBilevel(const TPxBitmap &Source, TPxBitmap &Destination, bool WhiteWins,
                      const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Sized(Source, Destination) || Source.PixelFormat() != px1g)
        return;
    Project(Source, Destination, WhiteWins, OnProgress, Sender,
            [WhiteWins](const uint8_t *Row, int X) { return Bit(Row, X) == WhiteWins; });
}

void PxProjectToBilevel(const TPxBitmap &Source, TPxBitmap &Destination, bool WhiteWins,
                        const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Sized(Source, Destination) || Source.PixelFormat() != px24RGB)
        return;
    Project(Source, Destination, WhiteWins, OnProgress, Sender, [WhiteWins](const uint8_t *Row, int X) {
        const uint8_t *p = Row + 3 * X;
        if (WhiteWins)
            return p[0] > 128 && p[1] > 128 && p[2] > 128;
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    });
}

// ---- 1-bit to grey -------------------------------------------------------------

void PxBilevelToGrayBox(const TPxBitmap &Source, int X1, int Y1, int X2, int Y2, TPxBitmap &Destination)
{
    if (!Sized(Source, Destination) || Source.PixelFormat() != px1g)
        return;
    PxEnsureFormat(Destination, px24RGB);
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Destination.Width(), dh = Destination.Height();
    const double rx = double(X2 - X1 + 1) / dw, ry = double(Y2 - Y1 + 1) / dh;
    std::vector<int> c0(static_cast<size_t>(dw)), c1(static_cast<size_t>(dw));
    for (int j = 0; j < dw; ++j) {
        c0[size_t(j)] = std::clamp(X1 + int(j * rx - rx / 2), 0, sw - 1);
        c1[size_t(j)] = std::clamp(X1 + int(j * rx + rx / 2), 0, sw - 1);
    }
    for (int i = 0; i < dh; ++i) {
        const int r0 = std::clamp(Y1 + int(i * ry - ry / 2), 0, sh - 1);
        const int r1 = std::clamp(Y1 + int(i * ry + int(ry) / 2.0), 0, sh - 1);
        uint8_t *dst = Destination.ScanLine(i);
        for (int j = 0; j < dw; ++j) {
            const int64_t count = int64_t(r1 - r0 + 1) * (c1[size_t(j)] - c0[size_t(j)] + 1);
            int64_t set = 0;
            for (int r = r0; r <= r1; ++r) {
                const uint8_t *row = Source.ScanLine(r);
                for (int c = c0[size_t(j)]; c <= c1[size_t(j)]; ++c)
                    set += Bit(row, c);
            }
            const uint8_t v = count > 0 ? uint8_t(255 * set / count) : 0;
            dst[3 * j] = dst[3 * j + 1] = dst[3 * j + 2] = v;
        }
    }
}

void PxBilevelToGrayLinear(const TPxBitmap &Source, TPxBitmap &Destination, void *Sender,
                           const TPxProgressEvent &OnProgress)
{
    if (!Sized(Source, Destination) || Source.PixelFormat() != px1g)
        return;
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Destination.Width(), dh = Destination.Height();
    const double ex = double(dw) / sw, ey = double(dh) / sh;
    if (ex == 1.0 && ey == 1.0) {
        Destination.Assign(Source);
        return;
    }
    if (ex < 1.0 && ey < 1.0) {
        PxBilevelToGrayBox(Source, 0, 0, sw - 1, sh - 1, Destination);
        return;
    }
    PxEnsureFormat(Destination, px24RGB);
    const double p = 100.0 / (sh + dh + 0.5);
    std::vector<uint8_t> work(size_t(dw) * size_t(sh));
    std::vector<int> c0(static_cast<size_t>(dw)), c1(static_cast<size_t>(dw)), f(static_cast<size_t>(dw));
    for (int j = 0; j < dw; ++j) {
        const double sx = j / ex;
        const int c = std::min(int(sx), sw - 1);
        c0[size_t(j)] = c;
        c1[size_t(j)] = std::min(c + 1, sw - 1);
        f[size_t(j)] = int((sx - c) * 131072);
    }
    for (int l = 0; l < sh; ++l) {
        const uint8_t *row = Source.ScanLine(l);
        uint8_t *out = work.data() + size_t(dw) * size_t(l);
        for (int j = 0; j < dw; ++j) {
            const int a = Bit(row, c0[size_t(j)]) ? 255 : 0;
            const int b = Bit(row, c1[size_t(j)]) ? 255 : 0;
            out[j] = uint8_t(a + ((f[size_t(j)] * (b - a)) >> 17));
        }
        Report(OnProgress, Sender, int(l * p));
    }
    for (int j = 0; j < dh; ++j) {
        const double sy = j / ey;
        const int r = std::min(int(sy), sh - 1);
        const int r1 = r < sh - 1 ? r + 1 : r;
        const int fy = int((sy - r) * 131072);
        const uint8_t *v0 = work.data() + size_t(dw) * size_t(r);
        const uint8_t *v1 = work.data() + size_t(dw) * size_t(r1);
        uint8_t *dst = Destination.ScanLine(j);
        for (int x = 0; x < dw; ++x) {
            const uint8_t v = uint8_t(v0[x] + (((v1[x] - v0[x]) * fy) >> 17));
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
        Report(OnProgress, Sender, int((sh + j) * p));
    }
}

// ---- linear grey ---------------------------------------------------------------

void PxResampleGrayLinear(const TPxBitmap &Source, TPxBitmap &Destination, void *Sender,
                          const TPxProgressEvent &OnProgress)
{
    if (!Sized(Source, Destination) || Source.PixelFormat() != px8g)
        return;
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Destination.Width(), dh = Destination.Height();
    const double ex = double(dw) / sw, ey = double(dh) / sh;
    if (ex == 1.0 && ey == 1.0) {
        Destination.Assign(Source);
        return;
    }
    PxEnsureFormat(Destination, px8g);
    const double p = 100.0 / (sh + dh + 0.5);
    std::vector<uint8_t> work(size_t(dw) * size_t(sh));

    std::vector<int> start(static_cast<size_t>(dw)), next(static_cast<size_t>(dw)), end(static_cast<size_t>(dw)), frac(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i) {
        const double pos = i / ex;
        const int s = std::min(int(pos), sw - 1);
        start[size_t(i)] = s;
        next[size_t(i)] = std::min(s + 1, sw - 1);
        frac[size_t(i)] = int((pos - s) * 131072);
        end[size_t(i)] = std::clamp(int(std::min(i + 1, dw - 1) / ex + 1e-10), s, sw - 1);
    }
    for (int l = 0; l < sh; ++l) {
        const uint8_t *row = Source.ScanLine(l);
        uint8_t *out = work.data() + size_t(dw) * size_t(l);
        for (int i = 0; i < dw; ++i) {
            const int s = start[size_t(i)];
            if (ex > 1.0) {
                out[i] = uint8_t(row[s] + (((row[next[size_t(i)]] - row[s]) * frac[size_t(i)]) >> 17));
            } else {
                int sum = 0;
                for (int k = s; k <= end[size_t(i)]; ++k)
                    sum += row[k];
                out[i] = uint8_t(sum / (end[size_t(i)] - s + 1));
            }
        }
        Report(OnProgress, Sender, int(l * p));
    }
    std::vector<int> sums(static_cast<size_t>(dw));
    for (int j = 0; j < dh; ++j) {
        uint8_t *dst = Destination.ScanLine(j);
        const double pos = j / ey;
        const int r = std::min(int(pos), sh - 1);
        if (ey > 1.0) {
            const int r1 = r < sh - 1 ? r + 1 : r;
            const int fy = int((pos - r) * 131072);
            const uint8_t *v0 = work.data() + size_t(dw) * size_t(r);
            const uint8_t *v1 = work.data() + size_t(dw) * size_t(r1);
            for (int x = 0; x < dw; ++x)
                dst[x] = uint8_t(v0[x] + (((v1[x] - v0[x]) * fy) >> 17));
        } else {
            const int last = std::clamp(int(std::min(j + 1, dh - 1) / ey), r, sh - 1);
            std::fill(sums.begin(), sums.end(), 0);
            for (int k = r; k <= last; ++k) {
                const uint8_t *v = work.data() + size_t(dw) * size_t(k);
                for (int x = 0; x < dw; ++x)
                    sums[size_t(x)] += v[x];
            }
            for (int x = 0; x < dw; ++x)
                dst[x] = uint8_t(sums[size_t(x)] / (last - r + 1));
        }
        Report(OnProgress, Sender, int((sh + j) * p));
    }
}

// ---- area resamplers -----------------------------------------------------------

double PxCubicSample(double Sm1, double S0, double S1, double Fraction, double S2, double Lo, double Hi)
{
    auto k = [](double x) {
        const double t = std::fabs(x);
        if (t <= 1.0)
            return t * t * t - 2.0 * t * t + 1.0;
        if (t <= 2.0)
            return -t * t * t + 5.0 * t * t - 8.0 * t + 4.0;
        return 0.0;
    };
    const double v = Sm1 * k(Fraction + 1.0) + S0 * k(Fraction) + S1 * k(Fraction - 1.0) + S2 * k(Fraction - 2.0);
    return std::clamp(v, Lo, Hi);
}

namespace {

// One span of an axis walk: where the source and destination pixel grids cut
// each other.
struct TSpan {
    int Src;       // source index the span lies in
    int Dst;       // destination index the span lies in
    double Length;
    double Frac;   // interpolation position
    bool Closes;   // the span ends at a destination boundary
};

// Destination boundaries are accumulated as the walk goes; the source index
// never moves past the last pixel, so drift cannot read outside the source.
std::vector<TSpan> WalkAxis(int S, int D, double G)
{
    std::vector<TSpan> spans;
    spans.reserve(size_t(S) + size_t(D));
    int s = 0, d = 0;
    double pos = 0.0, boundary = G;
    while (d < D) {
        const bool closes = s + 1 + 0.0001 >= boundary || s == S - 1;
        const double end = closes ? boundary : double(s + 1);
        spans.push_back({s, d, end - pos, closes ? boundary - s : 1.0, closes});
        pos = end;
        if (closes) {
            ++d;
            boundary += G;
        } else {
            ++s;
        }
    }
    return spans;
}

template <class T>
void AreaResample(const TPxBitmap &Source, TPxBitmap &Destination, int N, double MaxValue, bool Cubic,
                  const TPxProgressEvent &OnProgress, void *Sender)
{
    PxEnsureFormat(Destination, Source.PixelFormat());
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Destination.Width(), dh = Destination.Height();
    const double gx = double(sw) / dw, gy = double(sh) / dh;
    const bool ix = gx < 1.0, iy = gy < 1.0;
    const std::vector<TSpan> xp = WalkAxis(sw, dw, gx);
    const double scale = 1.0 / (gx * gy);
    std::vector<double> acc(size_t(dw) * size_t(N), 0.0);

    auto px = [N](const uint8_t *Row, int X, int Ch) -> double {
        return double(reinterpret_cast<const T *>(Row)[X * N + Ch]);
    };

    int r = 0, drow = 0;
    double pos = 0.0, boundary = gy;
    while (drow < dh) {
        const bool closes = r + 1 + 0.0001 >= boundary || r == sh - 1;
        const double end = closes ? boundary : double(r + 1);
        const double h = end - pos;
        const double fy = closes ? boundary - r : 1.0;
        const uint8_t *rows[4] = {Source.ScanLine(std::max(r - 1, 0)), Source.ScanLine(r),
                                  Source.ScanLine(std::min(r + 1, sh - 1)), Source.ScanLine(std::min(r + 2, sh - 1))};
        for (const TSpan &p : xp) {
            const int c = p.Src;
            const int cm1 = c - 1 < 0 ? c : c - 1;
            const int cp1 = c + 1 >= sw ? c : c + 1;
            const int cp2 = c + 2 >= sw ? c : c + 2;
            const double fx = p.Frac;
            const double area = p.Length * h;
            double *a = acc.data() + size_t(p.Dst) * size_t(N);
            for (int ch = 0; ch < N; ++ch) {
                double v;
                if (Cubic && ix && iy) {
                    double hv[4];
                    for (int k = 0; k < 4; ++k)
                        hv[k] = std::nearbyint(PxCubicSample(px(rows[k], cm1, ch), px(rows[k], c, ch),
                                                             px(rows[k], cp1, ch), fx, px(rows[k], cp2, ch), 0.0,
                                                             MaxValue));
                    v = PxCubicSample(hv[0], hv[1], hv[2], fy, hv[3], 0.0, MaxValue);
                } else if (Cubic && ix) {
                    v = PxCubicSample(px(rows[1], cm1, ch), px(rows[1], c, ch), px(rows[1], cp1, ch), fx,
                                      px(rows[1], cp2, ch), 0.0, MaxValue);
                } else if (Cubic && iy) {
                    v = PxCubicSample(px(rows[0], c, ch), px(rows[1], c, ch), px(rows[2], c, ch), fy,
                                      px(rows[3], c, ch), 0.0, MaxValue);
                } else if (ix && iy) {
                    v = ((1 - fx) * px(rows[1], c, ch) + fx * px(rows[1], cp1, ch)) * (1 - fy) +
                        fy * ((1 - fx) * px(rows[2], c, ch) + fx * px(rows[2], cp1, ch));
                } else if (ix) {
                    v = (1 - fx) * px(rows[1], c, ch) + fx * px(rows[1], cp1, ch);
                } else if (iy) {
                    v = px(rows[1], c, ch) * (1 - fy) + fy * px(rows[2], c, ch);
                } else {
                    v = px(rows[1], c, ch);
                }
                a[ch] += area * v;
            }
        }
        pos = end;
        if (closes) {
            T *dst = reinterpret_cast<T *>(Destination.ScanLine(drow));
            for (size_t i = 0; i < acc.size(); ++i) {
                dst[i] = T(std::clamp(std::nearbyint(acc[i] * scale), 0.0, MaxValue));
                acc[i] = 0.0;
            }
            ++drow;
            boundary += gy;
            Report(OnProgress, Sender, int(double(drow) / dh * 100));
        } else {
            ++r;
        }
    }
}

} // namespace

void PxResampleArea(const TPxBitmap &Source, TPxBitmap &Destination, bool Cubic, const TPxProgressEvent &OnProgress,
                    void *Sender)
{
    if (!Sized(Source, Destination))
        return;
    if (Source.PixelFormat() == px8g)
        AreaResample<uint8_t>(Source, Destination, 1, 255.0, Cubic, OnProgress, Sender);
    else if (Source.PixelFormat() == px24RGB)
        AreaResample<uint8_t>(Source, Destination, 3, 255.0, Cubic, OnProgress, Sender);
}

void PxResampleArea16(const TPxBitmap &Source, TPxBitmap &Destination, bool Cubic,
                      const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Sized(Source, Destination))
        return;
    if (Source.PixelFormat() == px16g)
        AreaResample<uint16_t>(Source, Destination, 1, 65535.0, Cubic, OnProgress, Sender);
    else if (Source.PixelFormat() == px48RGB)
        AreaResample<uint16_t>(Source, Destination, 3, 65535.0, Cubic, OnProgress, Sender);
}

#include "processing/imageproc/lenswave.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Trunc of a double kept inside [Low, High] before the conversion, so that
// huge or non-finite values cannot overflow the integer.
int TruncClamped(double V, int Low, int High)
{
    if (!(V > Low))
        return Low;
    if (V >= High)
        return High;
    return int(V);
}

} // namespace

void PxWave(TPxBitmap &Bitmap, int Amplitude, int WaveLength, const TPxProgressEvent &OnProgress, bool Reflective,
            int Phase, void *Sender, TPxPath Path)
{
    if (Amplitude == 0 || WaveLength == 0 || Bitmap.PixelFormat() != px24RGB)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W < 2 || H < 2)
        return;
    TPxBitmap source;
    source.Assign(Bitmap);
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    const double rx = W / 2.0, ry = H / 2.0;
    double xscale = 1, yscale = 1;
    if (rx < ry)
        xscale = ry / rx;
    else if (rx > ry)
        yscale = rx / ry;
    const double phi = Phase * std::numbers::pi / 180.0;
    const double L = 2.0 * WaveLength;
    const double amplitude = Amplitude;
    PxForEachRow(
        H, W, OnProgress, Sender,
        [&](int y) {
            uint8_t *d = Bitmap.ScanLine(y);
            const double dy = (y - cy) * yscale;
            for (int x = 0; x < W; ++x, d += 3) {
                const double dx = (x - cx) * xscale;
                const double dist = std::sqrt(dx * dx + dy * dy);
                const double s = std::sin(2 * std::numbers::pi * dist / L + phi);
                double sx, sy;
                if (Reflective) {
                    const double m = std::fabs(s) * amplitude;
                    sx = m * dx / xscale + cx;
                    sy = m * dy / yscale + cy;
                } else {
                    const double m = s * amplitude;
                    sx = (m + dx) / xscale + cx;
                    sy = (m + dy) / yscale + cy;
                }
                const int ix = TruncClamped(sx, 0, W - 2);
                const int iy = TruncClamped(sy, 0, H - 2);
                double fx = sx - std::trunc(sx), fy = sy - std::trunc(sy);
                if (fx < 0)
                    fx += 1;
                if (fy < 0)
                    fy += 1;
                const uint8_t *r0 = source.ScanLine(iy) + ix * 3;
                const uint8_t *r1 = source.ScanLine(iy + 1) + ix * 3;
                for (int c = 0; c < 3; ++c) {
                    const double v = (1 - fy) * ((1 - fx) * r0[c] + fx * r0[c + 3])
                                     + fy * ((1 - fx) * r1[c] + fx * r1[c + 3]);
                    d[c] = uint8_t(std::clamp(int(v), 0, 255));
                }
            }
        },
        Path);
}

void PxLens(TPxBitmap &Bitmap, int X, int Y, int Width, int Height, double Refraction,
            const TPxProgressEvent &OnProgress, void *Sender)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty() || !std::isfinite(Refraction))
        return;
    if (Refraction > -1 && Refraction < 1)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    auto clampI = [](int64_t v, int hi) { return int(std::clamp<int64_t>(v, 0, hi)); };
    const int left = clampI(int64_t(X) - Width / 2, W - 1), top = clampI(int64_t(Y) - Height / 2, H - 1);
    const int right = clampI(int64_t(X) + Width / 2, W - 1), bottom = clampI(int64_t(Y) + Height / 2, H - 1);
    const int rw = right - left, rh = bottom - top;
    if (rw <= 0 || rh <= 0)
        return;
    TPxBitmap source;
    source.Assign(Bitmap);
    const double ax = rw / 2.0, ay = rh / 2.0;
    const double r = std::min(ax, ay), n = std::fabs(Refraction);
    const double halfPi = std::numbers::pi / 2;
    // Shift of a ray through the lens surface along one axis.
    auto shift = [&](double d, double z) {
        const double theta = std::acos(d / std::sqrt(d * d + z * z));
        const double beta = std::asin(std::sin(halfPi - theta) / n);
        return d - z * std::tan(halfPi - theta - beta);
    };
    for (int i = 0; i < rw; ++i) {
        const double dx = i - ax + 0.5;
        for (int j = 0; j < rh; ++j) {
            const double dy = -(j - ay) - 0.5;
            if (!(ay * ay - ay * ay * dx * dx / (ax * ax) > dy * dy))
                continue;
            double z = std::sqrt((1 - dx * dx / (ax * ax) - dy * dy / (ay * ay)) * r * r);
            if (Refraction < 0)
                z = -z;
            const double sx = ax + shift(dx, z), sy = ay - shift(dy, z);
            const int col = std::min(left + TruncClamped(sx, 0, W - 1), W - 1);
            const int row = std::min(top + TruncClamped(sy, 0, H - 1), H - 1);
            const uint8_t *s = source.ScanLine(row) + col * 3;
            uint8_t *d = Bitmap.ScanLine(top + j) + (left + i) * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
        if (OnProgress)
            OnProgress(Sender, int((i + 1) * 100 / (rw + 0.5)));
    }
}

void PxMorphFilter(TPxBitmap &Bitmap, int Radius, int Kind, void *Sender, const TPxProgressEvent &OnProgress,
                   int X1, int Y1, int X2, int Y2, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty() || Radius < 0 || Kind < 0 || Kind > 3)
        return;
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, Bitmap.Width());
    Y2 = std::min(Y2, Bitmap.Height());
    if (X1 >= X2 || Y1 >= Y2)
        return;
    const int cols = X2 - X1, rows = Y2 - Y1;
    // Positions beyond the rectangle repeat its edge, which never beats itself.
    const int radius = std::min(Radius, std::max(cols, rows));
    static constexpr bool Passes[4][2] = {{true, true}, {false, false}, {false, true}, {true, false}};
    const int passCount = Kind < 2 ? 1 : 2;
    double step = 100.0 / (rows - 1 + 0.5);
    if (passCount == 2)
        step /= 2;
    std::vector<uint8_t> grey(size_t(cols) * size_t(rows));
    std::vector<uint8_t> copy(size_t(cols) * size_t(rows) * 3);
    for (int p = 0; p < passCount; ++p) {
        const bool maximum = Passes[Kind][p];
        for (int y = 0; y < rows; ++y) {
            const uint8_t *s = Bitmap.ScanLine(Y1 + y) + X1 * 3;
            std::copy(s, s + cols * 3, copy.data() + size_t(y) * cols * 3);
            for (int x = 0; x < cols; ++x, s += 3)
                grey[size_t(y) * cols + x] = uint8_t((s[2] * 21 + s[1] * 71 + s[0] * 8) / 100);
        }
        auto row = [&](int y) {
            uint8_t *d = Bitmap.ScanLine(Y1 + y) + X1 * 3;
            const int ya = std::max(y - radius, 0), yb = std::min(y + radius, rows - 1);
            for (int x = 0; x < cols; ++x, d += 3) {
                const int xa = std::max(x - radius, 0), xb = std::min(x + radius, cols - 1);
                int best = maximum ? 0 : 255;
                size_t at = size_t(y) * cols + x;
                for (int wy = ya; wy <= yb; ++wy) {
                    const uint8_t *g = grey.data() + size_t(wy) * cols;
                    for (int wx = xa; wx <= xb; ++wx)
                        if (maximum ? g[wx] > best : g[wx] < best) {
                            best = g[wx];
                            at = size_t(wy) * cols + wx;
                        }
                }
                const uint8_t *c = copy.data() + at * 3;
                d[0] = c[0];
                d[1] = c[1];
                d[2] = c[2];
            }
        };
        int reported = 0;
        auto done = [&](int Done) {
            if (!OnProgress)
                return;
            for (; reported < Done; ++reported)
                OnProgress(Sender, int((reported + 1 + p * rows) * step));
        };
        if (Path == TPxPath::Reference) {
            for (int y = 0; y < rows; ++y) {
                row(y);
                done(y + 1);
            }
        } else
            PxParallelBands(
                rows, std::max(1, 65536 / std::max(1, cols * (2 * radius + 1))),
                [&](int Begin, int End) {
                    for (int y = Begin; y < End; ++y)
                        row(y);
                },
                done);
    }
}

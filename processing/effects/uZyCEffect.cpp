#include "processing/effects/uZyCEffect.h"

#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterRows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

bool EffectRunning = false;
std::atomic<TEffectBusyHook> EffectBusyHook{nullptr};

void PumpMessagesIfBusy()
{
    if (!EffectRunning)
        return;
    if (const TEffectBusyHook hook = EffectBusyHook.load())
        hook();
}

namespace {

// Progress by units (rows, drops, cells) plus the busy call after each unit.
class TUnitTicker {
public:
    TUnitTicker(TEffectProgress *Bar, int Units) : FRows(Bar, TEffRowProgress::ByStep, Units) {}
    void Done(int Units)
    {
        FRows.Done(Units);
        PumpMessagesIfBusy();
    }
    std::function<void(int)> Callback()
    {
        return [this](int Units) { Done(Units); };
    }

private:
    TEffRowProgress FRows;
};

// Trunc toward zero, saturated to +-2^40 (NaN gives 0), for coordinates that
// absurd parameters could push beyond any integer.
int64_t TruncWide(double V)
{
    if (!(V == V))
        return 0;
    return int64_t(std::trunc(std::clamp(V, -1099511627776.0, 1099511627776.0)));
}

// Round half to even in single precision, saturated to +-2^30.
int RoundSingle(float V)
{
    if (!(V == V))
        return 0;
    return int(std::lrintf(std::clamp(V, -1073741824.0f, 1073741824.0f)));
}

// ---- water drops ----

// Rim shading of a drop by distance band (q, 0..10000) and angle (thousandths
// of a radian): a positive change lightens, a negative one darkens.
struct TRimBand {
    int QLow, QHigh, ALow, AHigh, Change;
};
constexpr TRimBand RimBands[] = {
    {2000, 2999, -1749, -501, 20},   {3000, 3999, -2249, 0, 30},      {4000, 4999, -1749, -501, 40},
    {5000, 5999, -1999, -1749, 30},  {5000, 5999, -499, -250, 30},    {6000, 6999, -2249, -1999, 20},
    {6000, 6999, -1749, -500, -20},  {6000, 6999, -249, 0, 20},       {7000, 7999, -1999, -100, -20},
    {7000, 7999, 1901, 2500, 60},    {8000, 8999, -2349, -1500, -30}, {8000, 8999, -1499, -750, -40},
    {8000, 8999, -749, 100, -30},    {9000, INT_MAX, -2499, -2250, -40}, {9000, INT_MAX, -2249, 0, -80},
    {9000, INT_MAX, 1, 250, -40},
};

void ShadeRim(uint8_t *P, int Q, int A)
{
    for (const TRimBand &b : RimBands) {
        if (Q < b.QLow || Q > b.QHigh || A < b.ALow || A > b.AHigh)
            continue;
        for (int c = 0; c < 3; ++c)
            P[c] = b.Change > 0 ? uint8_t(std::min(P[c] + b.Change, 255))
                                : uint8_t(std::max(P[c] - (-b.Change) * 3 / 4, 0));
        return;
    }
}

// ---- lens flare ----

struct TFlareRow {
    int Kind;
    double RadiusFactor;
    double T;
    int R, G, B;
};
constexpr TFlareRow FlareTable[19] = {
    {1, 0.027, 0.6699, 0, 1799, 14520},   {1, 0.01, 0.2692, 11565, 23258, 18247},
    {1, 0.005, -0.0112, 7196, 17990, 13621}, {2, 0.031, 0.649, 1156, 3726, 2441},
    {2, 0.015, 0.4696, 3084, 1799, 0},    {2, 0.037, 0.4087, 3084, 1799, 0},
    {2, 0.022, -0.2003, 5397, 2441, 0},   {2, 0.025, -0.4103, 2184, 1156, 0},
    {2, 0.058, -0.4503, 1285, 514, 0},    {2, 0.017, -0.5112, 642, 642, 1799},
    {2, 0.2, -1.496, 1156, 514, 0},       {2, 0.5, -1.496, 1156, 514, 0},
    {3, 0.075, 0.4487, 4369, 2441, 0},    {3, 0.1, 1.0, 1799, 3341, 0},
    {3, 0.039, -1.301, 1285, 3212, 1670}, {4, 0.19, 1.309, 1156, 0, 2184},
    {4, 0.195, 1.309, 1156, 2056, 642},   {4, 0.2, 1.309, 2184, 514, 0},
    {4, 0.038, -1.301, 2184, 514, 0},
};

// Adds strength S of the colour weights to a B, G, R pixel.
inline void AddLight(uint8_t *P, double S, int R, int G, int B)
{
    const int64_t a = std::max<int64_t>(EffRound64(256 * S), 0);
    P[2] = uint8_t(std::min<int64_t>(P[2] + ((255 - P[2]) * R * a >> 23), 255));
    P[1] = uint8_t(std::min<int64_t>(P[1] + ((255 - P[1]) * G * a >> 23), 255));
    P[0] = uint8_t(std::min<int64_t>(P[0] + ((255 - P[0]) * B * a >> 23), 255));
}

// Paints the quad (vertices in order) with 4 x 4 coverage per pixel and a
// shade along the edge from vertex 0 to vertex 1. The vertices are truncated
// to whole pixels and scaled to quarter pixels; only the part of the quad
// inside the picture is walked.
void PaintQuad(const TEffRows &Pic, const double *Vx, const double *Vy, TPxRGB Colour)
{
    const int64_t minX = TruncWide(*std::min_element(Vx, Vx + 4)), maxX = TruncWide(*std::max_element(Vx, Vx + 4));
    const int64_t minY = TruncWide(*std::min_element(Vy, Vy + 4)), maxY = TruncWide(*std::max_element(Vy, Vy + 4));
    const int64_t px0 = std::max<int64_t>(minX, 0), px1 = std::min<int64_t>(maxX, Pic.Width - 1);
    const int64_t py0 = std::max<int64_t>(minY, 0), py1 = std::min<int64_t>(maxY, Pic.Height - 1);
    if (px0 > px1 || py0 > py1)
        return;
    int64_t qx[4], qy[4];
    for (int k = 0; k < 4; ++k) {
        qx[k] = 4 * TruncWide(Vx[k]);
        qy[k] = 4 * TruncWide(Vy[k]);
    }
    // Left and right edge of every quarter row of the picture's part.
    const int64_t q0 = 4 * py0, q1 = 4 * py1 + 4;
    std::vector<int64_t> left(size_t(q1 - q0), 4 * maxX), right(size_t(q1 - q0), 4 * minX);
    static constexpr int Edges[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
    for (const auto &edge : Edges) {
        int s = edge[0], t = edge[1];
        if (qy[s] == qy[t])
            continue;
        if (qy[s] > qy[t])
            std::swap(s, t);
        const double slope = double(qx[t] - qx[s]) / double(qy[t] - qy[s]);
        for (int64_t q = std::max(qy[s], q0); q < std::min(qy[t], q1); ++q) {
            const int64_t x = TruncWide(qx[s] + slope / 2 + slope * double(q - qy[s]));
            left[size_t(q - q0)] = std::min(left[size_t(q - q0)], x);
            right[size_t(q - q0)] = std::max(right[size_t(q - q0)], x);
        }
    }
    const double ex = Vx[1] - Vx[0], ey = Vy[1] - Vy[0];
    const double len = std::hypot(ex, ey);
    const double ux = len > 0 ? ex / len : 0, uy = len > 0 ? ey / len : 0;
    const int64_t c0 = 4 * px0, c1 = 4 * px1 + 4;
    std::vector<int> cover(size_t(c1 - c0));
    for (int64_t py = py0; py <= py1; ++py) {
        std::fill(cover.begin(), cover.end(), 0);
        for (int j = 0; j < 4; ++j) {
            const size_t q = size_t((py - py0) * 4 + j);
            for (int64_t x = std::max(left[q], c0); x < std::min(right[q], c1); ++x)
                cover[size_t(x - c0)] += 255;
        }
        uint8_t *p = Pic[int(py)] + 3 * px0;
        for (int64_t px = px0; px <= px1; ++px, p += 3) {
            const int *cv = cover.data() + 4 * (px - px0);
            const int S = cv[0] + cv[1] + cv[2] + cv[3];
            if (S <= 15)
                continue;
            const int c = S / 16;
            const int64_t g = len > 0 ? std::clamp<int64_t>(TruncWide(256 * (ux * (px - Vx[0]) + uy * (py - Vy[0])) / len),
                                                             51, 256)
                                      : 256;
            const int w = int(g * c / 256);
            p[0] = uint8_t((Colour.b * w + p[0] * (256 - w)) >> 8);
            p[1] = uint8_t((Colour.g * w + p[1] * (256 - w)) >> 8);
            p[2] = uint8_t((Colour.r * w + p[2] * (256 - w)) >> 8);
        }
    }
}

} // namespace

TZyCEffect::TZyCEffect() = default;
TZyCEffect::~TZyCEffect() = default;

void TZyCEffect::ReadBitmapGeometry(const TBitmap &Bitmap)
{
    FWidth = Bitmap.Width();
    FHeight = Bitmap.Height();
}

void TZyCEffect::FreeWorkBitmap()
{
    FWork.reset();
    FWidth = 0;
    FHeight = 0;
}

// ---- water drops ----

void TZyCEffect::WaterDrops(TBitmap &Bitmap, int Count, int Size, bool ShadeOnly, int MaxSize)
{
    if (Bitmap.Empty() || Bitmap.Height() < 2)
        return;
    MaxSize = std::clamp(MaxSize, 10, 1000);
    FWork = std::make_unique<TBitmap>();
    CopyBitmap24(Bitmap, *FWork);
    ReadBitmapGeometry(Bitmap);
    const int W = FWidth, H = FHeight;
    FDropMap.assign(size_t(W) * H, 0);
    const TEffRows pic = EffRows(Bitmap), work = EffRows(*FWork);
    // Drop coordinates point up: (x, y) is the pixel of row H - 1 - y.
    auto at = [H](const TEffRows &Rows, int X, int Y) { return Rows[H - 1 - Y] + 3 * X; };
    auto inside = [W, H](int64_t X, int64_t Y) { return X >= 0 && X < W && Y >= 0 && Y < H; };
    const int64_t tries = 3 * int64_t(std::max(Count, 0));
    TUnitTicker ticker(Progress, std::max(Count, 0));
    std::vector<int> sums;

    for (int drop = 0; drop < Count; ++drop) {
        const int d = Size > 0 ? std::clamp(Size, 10, MaxSize) : 5 + Random(MaxSize - 5);
        const int r = d / 2;
        const double K = r / std::log(2.0 * r / 5 + 1);

        int cx = 0, cy = 0;
        int64_t attempt = 1;
        for (;; ++attempt) {
            cy = Random(H - 1);
            cx = Random(W - 1);
            bool free = !FDropMap[size_t(cy) * W + cx];
            for (int y = std::max(cy - r, 0); free && y <= std::min(cy + r - 1, H - 1); ++y) {
                const uint8_t *row = FDropMap.data() + size_t(y) * W;
                for (int x = std::max(cx - r, 0); x <= std::min(cx + r - 1, W - 1); ++x)
                    if (row[x]) {
                        free = false;
                        break;
                    }
            }
            if (free || attempt >= tries)
                break;
        }
        if (attempt >= tries)
            break;

        for (int v = -r; v <= d - r - 1; ++v)
            for (int u = -r; u <= d - r - 1; ++u) {
                const double dist = std::sqrt(double(u * u + v * v));
                if (dist > r)
                    continue;
                const double a = std::atan2(double(v), double(u));
                const int A = EffRound(1000 * a);
                const int q = EffRound(10000 * dist) / r;
                const double rho = 2.5 * (std::exp(dist / K) - 1);
                const int64_t sx = cx + TruncWide(rho * std::cos(a)), sy = cy + TruncWide(rho * std::sin(a));
                const int tx = cx + u, ty = cy + v;
                if (!inside(sx, sy) || !inside(tx, ty))
                    continue;
                FDropMap[size_t(ty) * W + tx] = 1;
                uint8_t *t = at(pic, tx, ty);
                if (!ShadeOnly) {
                    const uint8_t *s = at(work, int(sx), int(sy));
                    for (int c = 0; c < 3; ++c)
                        t[c] = uint8_t((s[c] + t[c]) * 128 >> 8);
                }
                ShadeRim(t, q, A);
            }
        ticker.Done(drop + 1);

        // Edge smoothing in place: each pixel near the rim takes the mean of
        // its (2m + 1)^2 square as the picture stands, earlier pixels already
        // smoothed. Column sums are taken per row and follow every change.
        const int m = d / 25 + 1;
        const int lo = -r - m, hi = d - r + m - 1;
        const int colLo = std::max(cx + lo - m, 0), colHi = std::min(cx + hi + m, W - 1);
        if (colLo > colHi)
            continue;
        sums.assign(size_t(colHi - colLo + 1) * 3, 0);
        const int64_t limit = int64_t(r) * r * 121 / 100;
        for (int v = lo; v <= hi; ++v) {
            const int ty = cy + v;
            if (ty < 0 || ty >= H)
                continue;
            const int rowLo = std::max(ty - m, 0), rowHi = std::min(ty + m, H - 1);
            std::fill(sums.begin(), sums.end(), 0);
            for (int y = rowLo; y <= rowHi; ++y) {
                const uint8_t *p = at(pic, colLo, y);
                for (int i = 0; i < int(sums.size()); ++i)
                    sums[i] += p[i];
            }
            for (int u = lo; u <= hi; ++u) {
                const int tx = cx + u;
                if (tx < 0 || tx >= W || int64_t(u) * u + int64_t(v) * v > limit)
                    continue;
                const int x0 = std::max(tx - m, 0), x1 = std::min(tx + m, W - 1);
                const int n = (x1 - x0 + 1) * (rowHi - rowLo + 1);
                uint8_t *p = at(pic, tx, ty);
                for (int c = 0; c < 3; ++c) {
                    int s = 0;
                    for (int x = x0; x <= x1; ++x)
                        s += sums[size_t(x - colLo) * 3 + c];
                    const int mean = s / n;
                    sums[size_t(tx - colLo) * 3 + c] += mean - p[c];
                    p[c] = uint8_t(mean);
                }
            }
        }
    }
    FWork.reset();
}

// ---- oil paint ----

bool TZyCEffect::OilPaint(TBitmap &Bitmap, int Radius)
{
    if (Bitmap.Empty() || (Bitmap.Height() < 2 && Radius < 1))
        return false;
    const int r = std::clamp(Radius, 1, 50);
    Bitmap.SetPixelFormat(pf24bit);
    ReadBitmapGeometry(Bitmap);
    const int W = FWidth, H = FHeight;
    const int PW = W + 2 * r, PH = H + 2 * r;
    // The padded copy: edge rows and columns repeated r times.
    FWork = std::make_unique<TBitmap>();
    FWork->SetPixelFormat(pf24bit);
    FWork->SetSize(PW, PH);
    const TEffRows pic = EffRows(Bitmap), pad = EffRows(*FWork);
    std::vector<uint8_t> lum(size_t(PW) * PH);
    for (int y = 0; y < PH; ++y) {
        const uint8_t *s = pic[std::clamp(y - r, 0, H - 1)];
        uint8_t *d = pad[y];
        uint8_t *l = lum.data() + size_t(y) * PW;
        for (int x = 0; x < PW; ++x, d += 3) {
            std::memcpy(d, s + 3 * std::clamp(x - r, 0, W - 1), 3);
            l[x] = uint8_t((77 * d[2] + 151 * d[1] + 28 * d[0]) >> 8);
        }
    }
    const int side = 2 * r + 1;
    TUnitTicker ticker(Progress, H);
    // Rows read only the padded copy: bands may run in parallel.
    EffForRows(
        W, H,
        [&](int Begin, int End) {
            uint16_t counts[256];
            for (int y = Begin; y < End; ++y) {
                uint8_t *out = pic[y];
                for (int x = 0; x < W; ++x, out += 3) {
                    std::memset(counts, 0, sizeof counts);
                    int best = 0;
                    const uint8_t *colour = nullptr;
                    for (int wy = 0; wy < side; ++wy) {
                        const uint8_t *l = lum.data() + size_t(y + wy) * PW + x;
                        const uint8_t *c = pad[y + wy] + 3 * x;
                        for (int wx = 0; wx < side; ++wx) {
                            const int n = ++counts[l[wx]];
                            if (n > best) {
                                best = n;
                                colour = c + 3 * wx;
                            }
                        }
                    }
                    std::memcpy(out, colour, 3);
                }
            }
        },
        ticker.Callback());
    FWork.reset();
    return true;
}

// ---- glass tiles ----

void TZyCEffect::GlassTiles(TBitmap &Bitmap, int TileSize, int Angle, int Curvature)
{
    if (Bitmap.Empty() || Bitmap.Height() <= 1)
        return;
    FWork = std::make_unique<TBitmap>();
    CopyBitmap24(Bitmap, *FWork);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const float theta = float(std::clamp(Angle, -45, 45) * std::numbers::pi / 180);
    const float sn = std::sin(theta), cs = std::cos(theta);
    const float f = float(std::numbers::pi) / float(std::max(TileSize, 1));
    const float c = Curvature == 0 ? 1.0f : float(Curvature);
    const float k = (c < 0 ? -1.0f : 1.0f) * c * c / 10;
    float ox[14], oy[14];
    for (int i = 0; i < 14; ++i) {
        const float g = 4.0f * i / 14, phi = g - std::trunc(g), t = float(i) / 14;
        ox[i] = cs * phi + sn * t;
        oy[i] = cs * t - sn * phi;
    }
    const int cx = W / 2, cy = H / 2;
    const TEffRows pic = EffRows(Bitmap), work = EffRows(*FWork);
    TUnitTicker ticker(Progress, H);
    EffForRows(
        W, H,
        [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                uint8_t *out = pic[y];
                for (int x = 0; x < W; ++x, out += 3) {
                    const float du = float(x - cx), dv = float(y - cy);
                    int sum[3] = {0, 0, 0}, n = 0;
                    for (int i = 0; i < 14; ++i) {
                        const float u = du + ox[i], v = dv - oy[i];
                        const float U = cs * u + sn * v, V = cs * v - sn * u;
                        const float U2 = U + k * std::tan(f * U), V2 = V + k * std::tan(f * V);
                        const int sx = std::clamp(RoundSingle(cs * U2 - sn * V2) + cx, 0, W - 1);
                        const int sy = std::clamp(RoundSingle(sn * U2 + cs * V2) + cy, 0, H - 1);
                        if (sx != x || sy != y) {
                            const uint8_t *s = work[sy] + 3 * sx;
                            sum[0] += s[0];
                            sum[1] += s[1];
                            sum[2] += s[2];
                            ++n;
                        } else if (i > 2 && n == 0) {
                            break;
                        }
                    }
                    if (n > 0)
                        for (int ch = 0; ch < 3; ++ch)
                            out[ch] = uint8_t(sum[ch] / n);
                }
            }
        },
        ticker.Callback());
    FWork.reset();
}

// ---- lens flare ----

void TZyCEffect::LensFlare(TBitmap &Bitmap, QPoint Centre, int Elements)
{
    if (Bitmap.Empty())
        return;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const double X = Centre.x(), Y = Centre.y();
    Elements = std::clamp(Elements, 0, 19);
    const int gx = W / 2, gy = H / 2;
    FFlare.assign(19, TFlareElement());
    for (int i = 0; i < 19; ++i) {
        const TFlareRow &row = FlareTable[i];
        TFlareElement &e = FFlare[i];
        e.Kind = row.Kind;
        e.Radius = row.RadiusFactor * W;
        e.R = row.R;
        e.G = row.G;
        e.B = row.B;
        if (i == 13) {
            e.X = int(std::clamp<int64_t>(2 * int64_t(gx) - Centre.x(), INT_MIN, INT_MAX));
            e.Y = int(std::clamp<int64_t>(2 * int64_t(gy) - Centre.y(), INT_MIN, INT_MAX));
        } else {
            e.X = int(std::clamp<int64_t>(TruncWide(gx + row.T * (gx - X)), INT_MIN, INT_MAX));
            e.Y = int(std::clamp<int64_t>(TruncWide(gy + row.T * (gy - Y)), INT_MIN, INT_MAX));
        }
    }
    const double R1 = 0.3359375 * W, R2 = 0.1796875 * W, R3 = 0.078125 * W, R4 = 0.0375 * W;
    const double Rh = 0.084375 * W;
    const TEffRows pic = EffRows(Bitmap);
    TUnitTicker ticker(Progress, H);
    EffForRows(
        W, H,
        [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                uint8_t *p = pic[y];
                for (int x = 0; x < W; ++x, p += 3) {
                    const double h = std::hypot(x - X, y - Y);
                    if (h < R1) {
                        if (h < R2) {
                            if (h < R3) {
                                if (h < R4) {
                                    const double s = (R4 - h) / R4;
                                    AddLight(p, s * s, 30711, 30711, 30711);
                                }
                                const double s = (R3 - h) / R3;
                                AddLight(p, s * s, 31482, 31482, 31482);
                            }
                            const double s = (R2 - h) / R2;
                            AddLight(p, s * s, 32768, 4883, 5525);
                        }
                        AddLight(p, (R1 - h) / R1, 8866, 7581, 8224);
                    }
                    const double halo = std::abs(h - Rh) / (0.07 * Rh);
                    if (halo < 1)
                        AddLight(p, 1 - halo, 10280, 1927, 514);
                    for (int i = 0; i < Elements; ++i) {
                        const TFlareElement &e = FFlare[i];
                        const double m = std::hypot(double(x) - e.X, double(y) - e.Y);
                        const double rho = e.Radius, delta = rho - m;
                        double s;
                        switch (e.Kind) {
                        case 1:
                            s = delta / rho;
                            if (s > 0)
                                AddLight(p, s * s, e.R, e.G, e.B);
                            break;
                        case 2:
                            s = delta / (0.15 * rho);
                            if (s > 0)
                                AddLight(p, std::min(s, 1.0), e.R, e.G, e.B);
                            break;
                        case 3:
                            s = delta / (0.12 * rho);
                            if (s > 0)
                                AddLight(p, s > 1 ? 1 - 0.12 * s : s, e.R, e.G, e.B);
                            break;
                        default:
                            s = std::abs(m - rho) / (0.04 * rho);
                            if (s < 1)
                                AddLight(p, 1 - s, e.R, e.G, e.B);
                            break;
                        }
                    }
                }
            }
        },
        ticker.Callback());
}

// ---- erode and dilate ----

void TZyCEffect::Erode(TBitmap &Bitmap, int Size)
{
    MorphMinMax(Bitmap, Size, false);
}

void TZyCEffect::Dilate(TBitmap &Bitmap, int Size)
{
    MorphMinMax(Bitmap, Size, true);
}

void TZyCEffect::MorphMinMax(TBitmap &Bitmap, int Size, bool Maximum)
{
    if (Bitmap.Empty() || Bitmap.Height() < 2)
        return;
    const int a = std::clamp(Size, 1, 10) / 2;
    Bitmap.SetPixelFormat(pf24bit);
    if (a == 0)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    // The window is a rectangle, so rows first, then columns, on the copy.
    FWork = std::make_unique<TBitmap>();
    CopyBitmap24(Bitmap, *FWork);
    const TEffRows pic = EffRows(Bitmap), work = EffRows(*FWork);
    auto pick = [Maximum](uint8_t A, uint8_t B) { return Maximum ? std::max(A, B) : std::min(A, B); };
    EffForRows(W, H, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            const uint8_t *s = pic[y];
            uint8_t *d = work[y];
            for (int x = 0; x < W; ++x) {
                const int x0 = std::max(x - a, 0), x1 = std::min(x + a, W - 1);
                for (int c = 0; c < 3; ++c) {
                    uint8_t v = s[3 * x0 + c];
                    for (int i = x0 + 1; i <= x1; ++i)
                        v = pick(v, s[3 * i + c]);
                    d[3 * x + c] = v;
                }
            }
        }
    });
    TUnitTicker ticker(Progress, H);
    EffForRows(
        W, H,
        [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                const int y0 = std::max(y - a, 0), y1 = std::min(y + a, H - 1);
                uint8_t *d = pic[y];
                std::memcpy(d, work[y0], size_t(W) * 3);
                for (int i = y0 + 1; i <= y1; ++i) {
                    const uint8_t *s = work[i];
                    for (int b = 0; b < W * 3; ++b)
                        d[b] = pick(d[b], s[b]);
                }
            }
        },
        ticker.Callback());
    FWork.reset();
}

// ---- skin smoothing ----

void TZyCEffect::SmoothSkin(TBitmap &Bitmap, int Radius, bool WriteBack, bool Adaptive, int Upper, int Lower)
{
    if (Bitmap.Empty())
        return;
    FWork = std::make_unique<TBitmap>();
    CopyBitmap24(Bitmap, *FWork);
    ReadBitmapGeometry(Bitmap);
    const int W = FWidth, H = FHeight;
    // A window of the pixel alone has under 2 neighbours: nothing changes.
    if (Radius < 1) {
        FWork.reset();
        return;
    }
    const TEffRows pic = EffRows(Bitmap), work = EffRows(*FWork);
    auto luminance = [](const uint8_t *P) { return uint8_t(0.2126 * P[2] + 0.7152 * P[1] + 0.0722 * P[0]); };
    std::vector<uint8_t> lum(size_t(W) * H);
    for (int y = 0; y < H; ++y) {
        const uint8_t *p = work[y];
        for (int x = 0; x < W; ++x, p += 3)
            lum[size_t(y) * W + x] = luminance(p);
    }

    // One pixel with window radius Rho; gives the too-dark and too-bright
    // counts. The candidates are counted by luminance, the first of each
    // luminance kept: the median's colour is the first candidate of the median
    // luminance. Only two of the decisions after each window row can show:
    // the one before the pixel's own row is read (WriteBack) and the last.
    auto pixel = [&](int x, int y, int Rho, uint32_t *Hist, TPxRGB *First, int &Dark, int &Bright) {
        std::memset(Hist, 0, 256 * sizeof(uint32_t));
        Dark = Bright = 0;
        int n = 0;
        uint8_t *own = work[y] + 3 * x;
        auto decide = [&](uint8_t *Out) {
            if (n < 2) {
                std::memcpy(Out, own, 3);
                return false;
            }
            const uint32_t k = uint32_t(n - 1) / 2;
            uint32_t seen = 0;
            int l = 0;
            while (seen + Hist[l] <= k)
                seen += Hist[l++];
            Out[0] = First[l].b;
            Out[1] = First[l].g;
            Out[2] = First[l].r;
            return true;
        };
        const int y0 = int(std::max<int64_t>(0, int64_t(y) - Rho)), y1 = int(std::min<int64_t>(H - 1, int64_t(y) + Rho));
        const int x0 = int(std::max<int64_t>(0, int64_t(x) - Rho)), x1 = int(std::min<int64_t>(W - 1, int64_t(x) + Rho));
        for (int wy = y0; wy <= y1; ++wy) {
            if (WriteBack && wy == y && wy > y0) {
                uint8_t chosen[3];
                if (decide(chosen)) {
                    std::memcpy(own, chosen, 3);
                    lum[size_t(y) * W + x] = luminance(own);
                }
            }
            const uint8_t *l = lum.data() + size_t(wy) * W;
            const uint8_t *c = work[wy];
            for (int wx = x0; wx <= x1; ++wx) {
                const int L = l[wx];
                if (Lower < L && L < Upper) {
                    if (Hist[L]++ == 0)
                        First[L] = TPxRGB{c[3 * wx], c[3 * wx + 1], c[3 * wx + 2]};
                    ++n;
                } else if (L <= Lower) {
                    ++Dark;
                } else {
                    ++Bright;
                }
            }
        }
        uint8_t *out = pic[y] + 3 * x;
        if (decide(out) && WriteBack) {
            std::memcpy(own, out, 3);
            lum[size_t(y) * W + x] = luminance(own);
        }
    };

    TUnitTicker ticker(Progress, H);
    if (!WriteBack && !Adaptive) {
        // Every pixel reads the untouched copy alone: bands may run in parallel.
        EffForRows(
            W, H,
            [&](int Begin, int End) {
                std::vector<uint32_t> hist(256);
                std::vector<TPxRGB> first(256);
                int dark, bright;
                for (int y = Begin; y < End; ++y)
                    for (int x = 0; x < W; ++x)
                        pixel(x, y, Radius, hist.data(), first.data(), dark, bright);
            },
            ticker.Callback());
    } else {
        std::vector<uint32_t> hist(256);
        std::vector<TPxRGB> first(256);
        int rho = Radius, dark, bright;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                pixel(x, y, rho, hist.data(), first.data(), dark, bright);
                if (!Adaptive)
                    continue;
                if (dark >= rho || bright >= rho) {
                    if (rho < Radius)
                        ++rho;
                } else if (rho > 1) {
                    --rho;
                }
            }
            ticker.Done(y + 1);
        }
    }
    FWork.reset();
}

// ---- cubism ----

void TZyCEffect::Cubism(TBitmap &Bitmap, int CellSize, double SizeFactor)
{
    if (Bitmap.Empty())
        return;
    const int a = std::max(CellSize, 1);
    const double e = a / 4.0;
    FWork = std::make_unique<TBitmap>();
    CopyBitmap24(Bitmap, *FWork);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const int cols = int((int64_t(a) + W - 1) / a + 1), rows = int((int64_t(a) + H - 1) / a + 1);
    const int count = cols * rows;
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    for (int64_t i = 0; i < 5 * int64_t(count); ++i) {
        const int p = Random(count);
        const int q = Random(count);
        std::swap(order[size_t(p)], order[size_t(q)]);
    }
    const TEffRows pic = EffRows(Bitmap), work = EffRows(*FWork);
    TUnitTicker ticker(Progress, count);
    for (int i = 0; i < count; ++i) {
        const int n = order[size_t(i)];
        const int row = n / cols, column = n % cols;
        const double cx = double(a) * column + e - Random() * 2 * e;
        const double cy = double(a) * row + e - Random() * 2 * e;
        const double hx = (Random() * (a + e) - a / 8.0) * SizeFactor / 2;
        const double hy = SizeFactor * (Random() * (a + e) - a / 8.0) / 2;
        const double phi = Random() * 2 * std::numbers::pi;
        const double sn = std::sin(phi), cs = std::cos(phi);
        const double qx[4] = {-hx, hx, hx, -hx}, qy[4] = {-hy, -hy, hy, hy};
        double vx[4], vy[4];
        for (int k = 0; k < 4; ++k) {
            vx[k] = qx[k] * cs - qy[k] * sn + cx;
            vy[k] = qx[k] * sn + qy[k] * cs + cy;
        }
        const int px = int(std::clamp<int64_t>(TruncWide(cx), 0, W - 1));
        const int py = int(std::clamp<int64_t>(TruncWide(cy), 0, H - 1));
        const uint8_t *c = work[py] + 3 * px;
        PaintQuad(pic, vx, vy, TPxRGB{c[0], c[1], c[2]});
        ticker.Done(i + 1);
    }
    FWork.reset();
}


// ---- warp brush ----

void TZyCEffect::BeginBrushSession(const TPxBitmap &Source)
{
    EndBrushSession();
    FBrushWidth = Source.Width();
    FBrushHeight = Source.Height();
    FSource = std::make_unique<TPxBitmap>();
    FSource->AssignImage(Source);
    if (!FSource->IsEmpty() && FSource->PixelFormat() != px24RGB)
        FSource->SetPixelFormat(px24RGB);
    FFalloff.resize(500);
    for (int i = 0; i < 500; ++i)
        FFalloff[size_t(i)] = float(std::pow((std::cos(std::numbers::pi * std::sqrt(i / 500.0)) + 1) / 2, 0.7));
    FField.assign(size_t(FBrushWidth) * FBrushHeight, TVec());
}

void TZyCEffect::SetBrush(TPxBitmap &Target, int Mode, double Strength, int Radius)
{
    FBrushTarget = &Target;
    FBrushMode = Mode;
    FBrushStrength = Strength;
    FBrushRadius = std::max(Radius, 1);
    FBrushActive = true;
}

void TZyCEffect::BrushStroke(int X1, int Y1, int X0, int Y0)
{
    if (!FBrushActive)
        return;
    const double r = FBrushRadius;
    const double dx = double(X1) - X0, dy = double(Y1) - Y0;
    const int64_t n = TruncWide(2 * std::sqrt(dx * dx + dy * dy) / r) + 1;
    const double sx = dx / double(n), sy = dy / double(n);
    // Only dabs less than a radius from the picture can change it: the
    // steps that reach it, found per axis, so a far stroke costs nothing.
    double kLo = 1, kHi = double(n);
    auto clip = [&](double From, double Step, double Size) {
        const double lo = -r - 1, hi = Size + r;
        if (Step == 0) {
            if (From < lo || From > hi)
                kHi = 0;
            return;
        }
        const double a = (lo - From) / Step, b = (hi - From) / Step;
        kLo = std::max(kLo, std::floor(std::min(a, b)));
        kHi = std::min(kHi, std::ceil(std::max(a, b)));
    };
    clip(X0, sx, FBrushWidth);
    clip(Y0, sy, FBrushHeight);
    if (kLo > kHi)
        return;
    auto toInt = [](double V) { return int(std::clamp<int64_t>(TruncWide(V), INT_MIN, INT_MAX)); };
    for (int64_t k = int64_t(kLo); k <= int64_t(kHi); ++k)
        BrushDab(toInt(X0 + double(k) * sx), toInt(Y0 + double(k) * sy), -sx, -sy);
}

TZyCEffect::TVec TZyCEffect::FieldAt(float X, float Y) const
{
    const int W = FBrushWidth, H = FBrushHeight;
    if (!(X >= 0 && X < float(W - 1) && Y >= 0 && Y < float(H - 1)))
        return {};
    const int x0 = int(X), y0 = int(Y);
    const float fx = X - float(x0), fy = Y - float(y0);
    const TVec *a = FField.data() + size_t(y0) * W + x0, *b = a + W;
    TVec v;
    v.X = (a[0].X * (1 - fx) + a[1].X * fx) * (1 - fy) + (b[0].X * (1 - fx) + b[1].X * fx) * fy;
    v.Y = (a[0].Y * (1 - fx) + a[1].Y * fx) * (1 - fy) + (b[0].Y * (1 - fx) + b[1].Y * fx) * fy;
    return v;
}

void TZyCEffect::BrushDab(int X, int Y, double DirX, double DirY)
{
    if (!FBrushActive || !FSource || !FBrushTarget)
        return;
    const int W = FBrushWidth, H = FBrushHeight;
    TPxBitmap &target = *FBrushTarget;
    if (W == 0 || H == 0 || target.PixelFormat() != px24RGB || target.Width() != W || target.Height() != H)
        return;
    const int64_t r = FBrushRadius, r2 = r * r;
    const int64_t dyLo = -std::min<int64_t>(Y, r), dyHi = std::min<int64_t>(r, int64_t(H) - 1 - Y);
    const int64_t dxLo = -std::min<int64_t>(X, r), dxHi = std::min<int64_t>(r, int64_t(W) - 1 - X);
    if (dyLo > dyHi || dxLo > dxHi)
        return;
    const int64_t boxW = dxHi - dxLo + 1;
    FDab.assign(size_t(boxW * (dyHi - dyLo + 1)), TVec());
    const double b = 0.2 * double(r);
    const double scale = FBrushMode == 0 || FBrushMode == 1   ? 0.1 * FBrushStrength
                         : FBrushMode == 2 || FBrushMode == 3 ? FBrushStrength * 0.5
                                                              : FBrushStrength;
    const TPxBitmap &source = *FSource;
    for (int64_t dy = dyLo; dy <= dyHi; ++dy) {
        const int py = int(Y + dy);
        uint8_t *out = target.ScanLine(py);
        for (int64_t dx = dxLo; dx <= dxHi; ++dx) {
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 >= r2)
                continue;
            const double k = FFalloff[size_t(d2 * 500 / r2)] * scale;
            double Dx, Dy;
            switch (FBrushMode) {
            case 0: Dx = -k * double(dx), Dy = -k * double(dy); break;
            case 1: Dx = k * double(dx), Dy = k * double(dy); break;
            case 2: Dx = k * double(dy), Dy = -k * double(dx); break;
            case 3: Dx = -k * double(dy), Dy = k * double(dx); break;
            default: Dx = k * DirX, Dy = k * DirY; break;
            }
            const int px = int(X + dx);
            // Fades to nothing at the picture's edges.
            const double g = std::min({1.0, px / b, py / b, (W - 1 - px) / b, (H - 1 - py) / b});
            float Tx = float(g * Dx), Ty = float(g * Dy);
            if (!std::isfinite(Tx) || !std::isfinite(Ty))
                Tx = Ty = 0;
            const TVec old = FieldAt(float(px) + Tx, float(py) + Ty);
            Tx += old.X;
            Ty += old.Y;
            if (float(px) + Tx < 0)
                Tx = float(-px);
            else if (float(px) + Tx > float(W - 1))
                Tx = float(W - 1 - px);
            if (float(py) + Ty < 0)
                Ty = float(-py);
            else if (float(py) + Ty > float(H - 1))
                Ty = float(H - 1 - py);
            FDab[size_t((dy - dyLo) * boxW + (dx - dxLo))] = TVec{Tx, Ty};

            // The source copy, bilinear; neighbours beyond the last row or
            // column have no weight there.
            const float sx = float(px) + Tx, sy = float(py) + Ty;
            const int x0 = std::clamp(int(std::floor(sx)), 0, W - 1), y0 = std::clamp(int(std::floor(sy)), 0, H - 1);
            const float fx = std::clamp(sx - float(x0), 0.0f, 1.0f), fy = std::clamp(sy - float(y0), 0.0f, 1.0f);
            const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
            const uint8_t *s0 = source.ScanLine(y0);
            const uint8_t *s1 = source.ScanLine(y1);
            for (int c = 0; c < 3; ++c) {
                const float top = s0[3 * x0 + c] * (1 - fx) + s0[3 * x1 + c] * fx;
                const float bottom = s1[3 * x0 + c] * (1 - fx) + s1[3 * x1 + c] * fx;
                out[3 * px + c] = uint8_t(std::clamp(top * (1 - fy) + bottom * fy, 0.0f, 255.0f));
            }
        }
    }
    for (int64_t dy = dyLo; dy <= dyHi; ++dy)
        for (int64_t dx = dxLo; dx <= dxHi; ++dx)
            if (dx * dx + dy * dy < r2)
                FField[size_t(Y + dy) * W + size_t(X + dx)] = FDab[size_t((dy - dyLo) * boxW + (dx - dxLo))];
}

void TZyCEffect::EndBrushSession()
{
    FSource.reset();
    FWork.reset();
    FFalloff = {};
    FField = {};
    FDab = {};
    FBrushActive = false;
    FBrushTarget = nullptr;
}

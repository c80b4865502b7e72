#include "processing/imageproc/pixkitproc_hue.h"
#include "platform/rtl/Rounding.h"

#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/rowbands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Reduces the rectangle to the bitmap; false when it is empty or the bitmap is
// not 24-bit.
bool Clip24(const TPxBitmap &B, int &X1, int &Y1, int &X2, int &Y2)
{
    if (B.PixelFormat() != px24RGB)
        return false;
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, B.Width());
    Y2 = std::min(Y2, B.Height());
    return X1 < X2 && Y1 < Y2;
}

// Reports rows in order with the component's progress formula.
class TRowProgress {
public:
    TRowProgress(const TPxProgressEvent &OnProgress, void *Sender, int Rows)
        : FOn(OnProgress), FSender(Sender), FStep(100.0 / (Rows - 1 + 0.5))
    {
    }
    void RowsDone(int Done)
    {
        if (!FOn)
            return;
        for (; FNext < Done; ++FNext)
            FOn(FSender, int(std::trunc((FNext + 1) * FStep)));
    }

private:
    const TPxProgressEvent &FOn;
    void *FSender;
    double FStep;
    int FNext = 0;
};

// Runs Row(y) for Y1 <= y < Y2 on bands of the thread pool; rows must touch
// disjoint pixels. Progress is reported on this thread.
void ForRows(int Y1, int Y2, int Width, const TPxProgressEvent &OnProgress, void *Sender,
             const std::function<void(int)> &Row)
{
    PxForRows(Y1, Y2, Width, OnProgress, Sender, Row);
}

// Replaces every channel of the rectangle through its table (blue, green, red).
void MapChannels(TPxBitmap &B, int X1, int Y1, int X2, int Y2, const uint8_t *TR, const uint8_t *TG,
                 const uint8_t *TB, const TPxProgressEvent &OnProgress, void *Sender)
{
    ForRows(Y1, Y2, X2 - X1, OnProgress, Sender, [&](int y) {
        uint8_t *p = B.ScanLine(y) + size_t(X1) * 3;
        for (int x = X1; x < X2; ++x, p += 3) {
            p[0] = TB[p[0]];
            p[1] = TG[p[1]];
            p[2] = TR[p[2]];
        }
    });
}

// Brings a hue fraction into [0, 1]: one turn added or taken for values just
// outside, whole turns for values further out.
inline double WrapTurn(double H)
{
    if (H < 0)
        H += std::ceil(-H);
    else if (H > 1)
        H -= std::ceil(H - 1);
    return H;
}

inline int WrapDegrees(int64_t H)
{
    H %= 360;
    return int(H < 0 ? H + 360 : H);
}

inline int Clamp99(int64_t V)
{
    return int(std::clamp<int64_t>(V, 0, 99));
}

// Byte -> RoundEven(v / 255 x 99) and 0..99 -> RoundEven(v / 99 x 255).
struct THsvScales {
    uint8_t To99[256];
    uint8_t From99[100];
    THsvScales()
    {
        for (int i = 0; i < 256; ++i)
            To99[i] = uint8_t(RoundEven(i / 255.0 * 99));
        for (int i = 0; i < 100; ++i)
            From99[i] = uint8_t(RoundEven(i / 99.0 * 255));
    }
};

const THsvScales &HsvScales()
{
    static const THsvScales scales;
    return scales;
}

// HSV of a pixel on the 0..99 scales already applied.
inline void HsvFromScaled(int r, int g, int b, int &H, int &S, int &V)
{
    int m;
    PxMaxMin3(r, g, b, V, m);
    S = V == 0 ? 0 : (V - m) * 99 / V;
    if (S == 0) {
        H = 0;
        return;
    }
    const int d = V - m;
    if (r == V)
        H = (g - b) * 60 / d;
    else if (g == V)
        H = (b - r) * 60 / d + 120;
    else
        H = (r - g) * 60 / d + 240;
    if (H < 0)
        H += 360;
}

// Channels 0..99 of an HSV colour with H in 0..359 and S, V in 0..99.
inline void HsvToScaled(int H, int S, int V, int &r, int &g, int &b)
{
    if (S == 0) {
        r = g = b = V;
        return;
    }
    const int f = H % 60;
    const int p = V - S * V / 99;
    const int q = V - S * V * f / 5940;
    const int t = V - S * V * (60 - f) / 5940;
    switch (H / 60) {
    case 0: r = V; g = t; b = p; break;
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    default: r = V; g = p; b = q; break;
    }
}

// Left and right level tables of the automatic equalisation.
void AutoEqualizeTables(const TPxBitmap &B, uint8_t *Left, uint8_t *Right)
{
    TPxColorHistogram hist;
    PxComputeHistogram(B, hist, 0, 0, B.Width(), B.Height());
    const double avg = double(B.Width()) * B.Height() / 256;
    int j = 0;
    double s = 0;
    for (int i = 0; i < 256; ++i) {
        Left[i] = PxClampByte(j);
        s += hist[size_t(i)].Gray;
        while (s > avg) {
            s -= avg;
            ++j;
        }
        Right[i] = PxClampByte(j);
    }
}

// New value of pixel P (blue, green, red) from its neighbourhood mean N.
inline void EqualizePixel(uint8_t *P, int NB, int NG, int NR, const uint8_t *Left, const uint8_t *Right)
{
    const int l = PxRGBToGray(P[2], P[1], P[0]);
    const int m = PxRGBToGray(NR, NG, NB);
    const uint8_t *table;
    if (Left[l] == Right[l])
        table = Left;
    else if (m > Right[l])
        table = Right;
    else if (m < Left[l])
        table = Left;
    else {
        P[0] = uint8_t(NB);
        P[1] = uint8_t(NG);
        P[2] = uint8_t(NR);
        return;
    }
    P[0] = table[P[0]];
    P[1] = table[P[1]];
    P[2] = table[P[2]];
}

// Pixels [Xa, Xb) of row Y of the in-place equalisation. The caller has made
// final every pixel of row Y left of Xa and of the row above through column
// Xb, and none of the row below from Xa - 1 on. Column sums of the three rows
// are made one column ahead and renewed after each pixel changes, so a pixel
// sees the new values above it and to its left, as in plain row order. Sums
// holds (Xb - Xa + 2) x 3 values.
void EqualizeSpan(TPxBitmap &B, int Y, int Xa, int Xb, const uint8_t *Left, const uint8_t *Right, int *Sums)
{
    const int w = B.Width(), h = B.Height();
    const uint8_t *above = B.ScanLine(std::max(Y - 1, 0));
    uint8_t *row = B.ScanLine(Y);
    const uint8_t *below = B.ScanLine(std::min(Y + 1, h - 1));
    auto at = [&](int X) { return size_t(X - Xa + 1) * 3; };
    // The row above or below is this row on the first and last rows, so the
    // sums are read back from the rows each time.
    auto columnSum = [&](int X) {
        const size_t c = size_t(X) * 3, s = at(X);
        for (size_t k = 0; k < 3; ++k)
            Sums[s + k] = above[c + k] + row[c + k] + below[c + k];
    };
    if (Xa > 0)
        columnSum(Xa - 1);
    columnSum(Xa);
    if (Xa + 1 < w)
        columnSum(Xa + 1);
    for (int x = Xa; x < Xb; ++x) {
        if (x > Xa && x + 1 < w)
            columnSum(x + 1);
        const size_t l = at(std::max(x - 1, 0)), c = at(x), r = at(std::min(x + 1, w - 1));
        const int nb = PxClampByte((Sums[l] + Sums[c] + Sums[r]) / 9);
        const int ng = PxClampByte((Sums[l + 1] + Sums[c + 1] + Sums[r + 1]) / 9);
        const int nr = PxClampByte((Sums[l + 2] + Sums[c + 2] + Sums[r + 2]) / 9);
        EqualizePixel(row + size_t(x) * 3, nb, ng, nr, Left, Right);
        columnSum(x);
    }
}

// The same result on the thread pool. The picture is cut into bands of
// BandH rows and each band into tiles leaning left by one column a row (row r
// of a band covers [tx x TileW - r, (tx + 1) x TileW - r)), so a tile needs
// only tiles of earlier diagonals tx + 2 x ty: those on one diagonal run at
// once. Progress is reported here as bands complete, in row order.
void EqualizeTiles(TPxBitmap &B, const uint8_t *Left, const uint8_t *Right, TRowProgress &Progress)
{
    constexpr int TileW = 512, BandH = 64; // BandH <= TileW keeps the reach within one tile
    const int w = B.Width(), h = B.Height();
    const int bands = (h + BandH - 1) / BandH;
    const int tilesX = (w + BandH - 1 + TileW - 1) / TileW;
    const int diagonals = tilesX + 2 * (bands - 1);
    for (int d = 0; d < diagonals; ++d) {
        const int tyLo = std::max(0, (d - (tilesX - 1) + 1) / 2), tyHi = std::min(bands - 1, d / 2);
        if (tyHi < tyLo)
            continue;
        PxParallelBands(tyHi - tyLo + 1, 1, [&](int Begin, int End) {
            std::vector<int> sums(size_t(TileW + 2) * 3);
            for (int i = Begin; i < End; ++i) {
                const int ty = tyLo + i, tx = d - 2 * ty;
                const int y0 = ty * BandH, y1 = std::min(h, y0 + BandH);
                for (int y = y0; y < y1; ++y) {
                    const int r = y - y0;
                    const int xa = std::max(0, tx * TileW - r);
                    const int xb = tx == tilesX - 1 ? w : std::min(w, (tx + 1) * TileW - r);
                    if (xa < xb)
                        EqualizeSpan(B, y, xa, xb, Left, Right, sums.data());
                }
            }
        });
        const int last = d - (tilesX - 1); // a band is complete with its last tile
        if (last >= 0 && last % 2 == 0)
            Progress.RowsDone(std::min(h, (last / 2 + 1) * BandH));
    }
    Progress.RowsDone(h);
}

// 32-bit inverted CMYK to a colour.
inline TPxRGB CmykToRgb(const uint8_t *P)
{
    TPxRGB c;
    PxCMYKToRGB(P, &c.b);
    return c;
}

} // namespace

// ---- Colour models ----

void PxMaxMin3(int A, int B, int C, int &Max, int &Min)
{
    Max = std::max({A, B, C});
    Min = std::min({A, B, C});
}

void PxRGBToHSL(const TPxRGB &Color, double &H, double &S, double &L)
{
    const double r = Color.r / 255.0, g = Color.g / 255.0, b = Color.b / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    L = (mx + mn) / 2;
    if (mx == mn) {
        S = 0;
        H = 0;
        return;
    }
    const double d = mx - mn;
    S = L < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    double h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    H = h / 6;
    if (H < 0)
        H += 1;
}

double PxHueToRGB(double M1, double M2, double H)
{
    H = WrapTurn(H);
    if (6 * H < 1)
        return M1 + (M2 - M1) * H * 6;
    if (2 * H < 1)
        return M2;
    if (3 * H < 2)
        return M1 + (M2 - M1) * (2.0 / 3 - H) * 6;
    return M1;
}

void PxHSLToRGB(TPxRGB &Color, double H, double S, double L)
{
    H = WrapTurn(H);
    S = std::clamp(S, 0.0, 1.0);
    L = std::clamp(L, 0.0, 1.0);
    double r, g, b;
    if (S == 0) {
        r = g = b = L;
    } else {
        const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
        const double m1 = 2 * L - m2;
        r = PxHueToRGB(m1, m2, H + 1.0 / 3);
        g = PxHueToRGB(m1, m2, H);
        b = PxHueToRGB(m1, m2, H - 1.0 / 3);
    }
    Color.r = PxClampByte(RoundEven(r * 255));
    Color.g = PxClampByte(RoundEven(g * 255));
    Color.b = PxClampByte(RoundEven(b * 255));
}

void PxRGBToHSV(const TPxRGB &Color, int &H, int &S, int &V)
{
    const THsvScales &k = HsvScales();
    HsvFromScaled(k.To99[Color.r], k.To99[Color.g], k.To99[Color.b], H, S, V);
}

void PxHSVToRGB(TPxRGB &Color, int H, int S, int V)
{
    const THsvScales &k = HsvScales();
    int r, g, b;
    HsvToScaled(WrapDegrees(H), Clamp99(S), Clamp99(V), r, g, b);
    Color.r = k.From99[r];
    Color.g = k.From99[g];
    Color.b = k.From99[b];
}

// ---- Workers ----

void PxAdjustHSL(TPxBitmap &Bitmap, int Hue, int Sat, int Lum, int X1, int Y1, int X2, int Y2,
                 const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    const double dh = Hue / 360.0, ds = Sat / 100.0, dl = Lum / 100.0;
    ForRows(Y1, Y2, X2 - X1, OnProgress, Sender, [&](int y) {
        uint8_t *p = Bitmap.ScanLine(y) + size_t(X1) * 3;
        for (int x = X1; x < X2; ++x, p += 3) {
            TPxRGB c{p[0], p[1], p[2]};
            double h, s, l;
            PxRGBToHSL(c, h, s, l);
            PxHSLToRGB(c, h + dh, s + ds, l + dl);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    });
}

void PxAdjustHSV(TPxBitmap &Bitmap, int Hue, int Sat, int Val, int X1, int Y1, int X2, int Y2,
                 const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    const THsvScales &k = HsvScales();
    ForRows(Y1, Y2, X2 - X1, OnProgress, Sender, [&](int y) {
        uint8_t *p = Bitmap.ScanLine(y) + size_t(X1) * 3;
        for (int x = X1; x < X2; ++x, p += 3) {
            int h, s, v, r, g, b;
            HsvFromScaled(k.To99[p[2]], k.To99[p[1]], k.To99[p[0]], h, s, v);
            HsvToScaled(WrapDegrees(int64_t(h) + Hue), Clamp99(int64_t(s) + Sat), Clamp99(int64_t(v) + Val), r, g,
                        b);
            p[0] = k.From99[b];
            p[1] = k.From99[g];
            p[2] = k.From99[r];
        }
    });
}

void PxConvertToGray(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, const TPxProgressEvent &OnProgress,
                     void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    ForRows(Y1, Y2, X2 - X1, OnProgress, Sender, [&](int y) {
        uint8_t *p = Bitmap.ScanLine(y) + size_t(X1) * 3;
        for (int x = X1; x < X2; ++x, p += 3)
            p[0] = p[1] = p[2] = uint8_t(PxRGBToGray(p[2], p[1], p[0]));
    });
}

void PxConvertRectToGray(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    for (int y = Y1; y < Y2; ++y) {
        uint8_t *p = Bitmap.ScanLine(y) + size_t(X1) * 3;
        for (int x = X1; x < X2; ++x, p += 3)
            p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
    }
}

void PxAdjustContrast(TPxBitmap &Bitmap, int Contrast, int PivotR, int PivotG, int PivotB, int X1, int Y1, int X2,
                      int Y2, const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    const double f = Contrast >= 0 ? (Contrast / 10.0 + 1) * 65536 : (1 - std::sqrt(-double(Contrast)) / 10) * 65536;
    const int64_t factor = int64_t(std::trunc(f));
    uint8_t t[3][256];
    const int pivots[3] = {PivotR, PivotG, PivotB};
    // 128-bit products: extreme contrasts and pivots saturate instead of overflowing.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            const __int128 v = (__int128(i) - pivots[c]) * factor / 65536 + pivots[c];
            t[c][i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v));
        }
    MapChannels(Bitmap, X1, Y1, X2, Y2, t[0], t[1], t[2], OnProgress, Sender);
}

void PxOffsetChannels(TPxBitmap &Bitmap, int DR, int DG, int DB, int X1, int Y1, int X2, int Y2,
                      const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    uint8_t t[3][256];
    const int offsets[3] = {DR, DG, DB};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            t[c][i] = PxClampByte64(int64_t(i) + offsets[c]);
    MapChannels(Bitmap, X1, Y1, X2, Y2, t[0], t[1], t[2], OnProgress, Sender);
}

void PxThresholdChannels(TPxBitmap &Bitmap, int X1, int Y1, const TPxRGB &DownLimit, const TPxRGB &UpLimit,
                         const TPxRGB &DownVal, const TPxRGB &UpVal, int X2, int Y2,
                         const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    if (DownLimit == TPxRGB{0, 0, 0} && UpLimit == TPxRGB{255, 255, 255})
        return;
    // Per channel the two steps in turn give one table.
    uint8_t t[3][256];
    const uint8_t down[3] = {DownLimit.r, DownLimit.g, DownLimit.b}, up[3] = {UpLimit.r, UpLimit.g, UpLimit.b};
    const uint8_t downVal[3] = {DownVal.r, DownVal.g, DownVal.b}, upVal[3] = {UpVal.r, UpVal.g, UpVal.b};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            int v = i <= down[c] ? downVal[c] : i;
            t[c][i] = uint8_t(v > up[c] ? upVal[c] : v);
        }
    MapChannels(Bitmap, X1, Y1, X2, Y2, t[0], t[1], t[2], OnProgress, Sender);
}

void PxComputeHistogram(const TPxBitmap &Bitmap, TPxColorHistogram &Histogram, int X1, int Y1, int X2, int Y2,
                        const TPxMask *Mask)
{
    if (Bitmap.PixelFormat() != px24RGB)
        return;
    Histogram.fill(TPxHistogramEntry{});
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    if (Mask && Mask->IsEmpty())
        Mask = nullptr;
    if (!Mask) {
        // Bands count into histograms of their own, added up at the end.
        std::mutex lock;
        PxParallelBands(Y2 - Y1, std::max(1, (1 << 16) / (X2 - X1)), [&](int Begin, int End) {
            std::array<std::array<int32_t, 4>, 256> local{};
            for (int y = Y1 + Begin; y < Y1 + End; ++y) {
                const uint8_t *p = Bitmap.ScanLine(y) + size_t(X1) * 3;
                for (int x = X1; x < X2; ++x, p += 3) {
                    ++local[p[2]][0];
                    ++local[p[1]][1];
                    ++local[p[0]][2];
                    ++local[size_t(PxRGBToGray(p[2], p[1], p[0]))][3];
                }
            }
            std::lock_guard<std::mutex> g(lock);
            for (size_t i = 0; i < 256; ++i) {
                Histogram[i].R += local[i][0];
                Histogram[i].G += local[i][1];
                Histogram[i].B += local[i][2];
                Histogram[i].Gray += local[i][3];
            }
        });
        return;
    }
    for (int y = Y1; y < Y2; ++y) {
        const uint8_t *p = Bitmap.ScanLine(y) + size_t(X1) * 3;
        for (int x = X1; x < X2; ++x, p += 3) {
            if (Mask->GetPixel(x, y) == 0)
                continue;
            ++Histogram[p[2]].R;
            ++Histogram[p[1]].G;
            ++Histogram[p[0]].B;
            ++Histogram[size_t(PxRGBToGray(p[2], p[1], p[0]))].Gray;
        }
    }
}

void PxAverageRGB(const TPxBitmap &Bitmap, int &R, int &G, int &B)
{
    R = G = B = 0;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (w <= 0 || h <= 0) {
        R = G = B = 128;
        return;
    }
    const TPxPixelFormat f = Bitmap.PixelFormat();
    if (f == ienull)
        return;
    const std::vector<TPxRGB> &pal = Bitmap.Palette();
    int64_t sr = 0, sg = 0, sb = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = Bitmap.ScanLine(y);
        int64_t rr = 0, rg = 0, rb = 0;
        auto add = [&](int r, int g, int b) {
            rr += r;
            rg += g;
            rb += b;
        };
        auto addGrey = [&](int v) { add(v, v, v); };
        for (int x = 0; x < w; ++x) {
            switch (f) {
            case px1g:
                addGrey((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0);
                break;
            case px8p:
                if (row[x] < pal.size())
                    add(pal[row[x]].r, pal[row[x]].g, pal[row[x]].b);
                break;
            case px8g:
                addGrey(row[x]);
                break;
            case px16g: {
                uint16_t v;
                std::memcpy(&v, row + size_t(x) * 2, 2);
                addGrey(int(v / 65535.0 * 255));
                break;
            }
            case px24RGB: {
                const uint8_t *p = row + size_t(x) * 3;
                add(p[2], p[1], p[0]);
                break;
            }
            case px32f: {
                float v;
                std::memcpy(&v, row + size_t(x) * 4, 4);
                // Out-of-range and NaN samples count as the nearest end.
                const double c = v > 0 ? std::min(double(v), 1.0) : 0.0;
                addGrey(int(c * 255));
                break;
            }
            case pxCMYK: {
                const TPxRGB c = CmykToRgb(row + size_t(x) * 4);
                add(c.r, c.g, c.b);
                break;
            }
            case px48RGB: {
                uint16_t v[3];
                std::memcpy(v, row + size_t(x) * 6, 6);
                add(int(v[0] / 65535.0 * 255), int(v[1] / 65535.0 * 255), int(v[2] / 65535.0 * 255));
                break;
            }
            case pxCIELab: {
                const TPxRGB c = PxCIELabToRGB(row + size_t(x) * 3);
                add(c.r, c.g, c.b);
                break;
            }
            case px32RGB: {
                // Stored blue, green, red, pad.
                const uint8_t *p = row + size_t(x) * 4;
                add(p[2], p[1], p[0]);
                break;
            }
            case ienull:
                break;
            }
        }
        sr += rr / w;
        sg += rg / w;
        sb += rb / w;
    }
    R = int(sr / h);
    G = int(sg / h);
    B = int(sb / h);
}

void PxHistAutoEqualize(TPxBitmap &Bitmap, const TPxProgressEvent &OnProgress, void *Sender)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    int x1 = 0, y1 = 0, x2 = w, y2 = h;
    if (!Clip24(Bitmap, x1, y1, x2, y2))
        return;
    uint8_t left[256], right[256];
    AutoEqualizeTables(Bitmap, left, right);
    TRowProgress progress(OnProgress, Sender, h);
    if (int64_t(w) * h >= (1 << 16) && PxParallelThreads() > 1) {
        EqualizeTiles(Bitmap, left, right, progress);
        return;
    }
    std::vector<int> sums(size_t(w + 2) * 3);
    for (int y = 0; y < h; ++y) {
        EqualizeSpan(Bitmap, y, 0, w, left, right, sums.data());
        progress.RowsDone(y + 1);
    }
}

void PxHistAutoEqualizeRect(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, const TPxProgressEvent &OnProgress,
                            void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    uint8_t left[256], right[256];
    AutoEqualizeTables(Bitmap, left, right);
    TPxBitmap out(X2 - X1, Y2 - Y1, px24RGB);
    ForRows(Y1, Y2, X2 - X1, OnProgress, Sender, [&](int y) {
        const uint8_t *rows[3] = {Bitmap.ScanLine(std::max(y - 1, 0)), Bitmap.ScanLine(y),
                                  Bitmap.ScanLine(std::min(y + 1, h - 1))};
        uint8_t *d = out.ScanLine(y - Y1);
        for (int x = X1; x < X2; ++x, d += 3) {
            const size_t cols[3] = {size_t(std::max(x - 1, 0)) * 3, size_t(x) * 3, size_t(std::min(x + 1, w - 1)) * 3};
            int n[3] = {0, 0, 0};
            for (const uint8_t *row : rows)
                for (size_t col : cols)
                    for (int k = 0; k < 3; ++k)
                        n[k] += row[col + size_t(k)];
            std::memcpy(d, rows[1] + cols[1], 3);
            EqualizePixel(d, PxClampByte(n[0] / 9), PxClampByte(n[1] / 9), PxClampByte(n[2] / 9), left, right);
        }
    });
    out.CopyRectTo(Bitmap, 0, 0, X1, Y1, out.Width(), out.Height());
}

void PxHistEqualize(TPxBitmap &Bitmap, int X1, int Y1, const TPxRGB &LoThresh, const TPxRGB &HiThresh, int X2,
                    int Y2, const TPxProgressEvent &OnProgress, void *Sender)
{
    if (!Clip24(Bitmap, X1, Y1, X2, Y2))
        return;
    TPxRGB hi = HiThresh;
    hi.r = std::max<uint8_t>(hi.r, 1);
    hi.g = std::max<uint8_t>(hi.g, 1);
    hi.b = std::max<uint8_t>(hi.b, 1);
    if (PxSameRGB(hi, LoThresh))
        return;
    uint8_t t[3][256];
    const int lo[3] = {LoThresh.r, LoThresh.g, LoThresh.b}, up[3] = {hi.r, hi.g, hi.b};
    for (int c = 0; c < 3; ++c) {
        const double d = 255 - lo[c] == 0 ? 1 : 255 - lo[c];
        for (int i = 0; i < 256; ++i) {
            const uint8_t t1 = PxClampByte(RoundEven((i - lo[c]) / d * 255));
            t[c][i] = PxClampByte(RoundEven(double(t1) / up[c] * 255));
        }
    }
    MapChannels(Bitmap, X1, Y1, X2, Y2, t[0], t[1], t[2], OnProgress, Sender);
}

// ---- Component operations ----

void TPixKitProc::HSLvar(int Hue, int Sat, int Lum)
{
    RunRectOperation(PxFormats24, "HSLvar " + CaptionInts({Hue, Sat, Lum}),
                     [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
                         PxAdjustHSL(B, Hue, Sat, Lum, X1, Y1, X2, Y2, OnProgress, this);
                     });
}

void TPixKitProc::HSVvar(int Hue, int Sat, int Val)
{
    RunRectOperation(PxFormats24, "HSVvar " + CaptionInts({Hue, Sat, Val}),
                     [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
                         PxAdjustHSV(B, Hue, Sat, Val, X1, Y1, X2, Y2, OnProgress, this);
                     });
}

void TPixKitProc::ConvertToGray()
{
    RunRectOperation(PxAnyFormat, "ConvertToGray", [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
        PxConvertToGray(B, X1, Y1, X2, Y2, OnProgress, this);
    });
}

void TPixKitProc::HistAutoEqualize()
{
    RunRectOperation(PxFormats24, "HistAutoEqualize",
                     [&](TPxBitmap &B, int, int, int, int) { PxHistAutoEqualize(B, OnProgress, this); });
}

void TPixKitProc::HistEqualize(const TPxRGB &LoThresh, const TPxRGB &HiThresh)
{
    RunRectOperation(PxFormats24, "HistEqualize", [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
        PxHistEqualize(B, X1, Y1, LoThresh, HiThresh, X2, Y2, OnProgress, this);
    });
}

void TPixKitProc::GetHistogram(TPxColorHistogram &Histogram)
{
    if (!ValidateBitmap(PxFormats24))
        return;
    int x1, y1, x2, y2, polyCount;
    std::vector<QPoint> poly;
    TPxMask *mask = nullptr;
    GetSelectionArea(x1, y1, x2, y2, poly, polyCount, mask);
    PxComputeHistogram(*WorkBitmap(), Histogram, x1, y1, x2, y2, mask);
}

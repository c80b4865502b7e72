#include "processing/imageproc/neighbourhood.h"

#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_hue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

void PxWallisFilter(TPxBitmap &Bitmap, int WinWidth, int WinHeight, int TargetMean, int TargetDev, int Gain,
                    int Brightness, int MaxDev, bool Bilevel, const TPxProgressEvent &OnProgress, void *Sender)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const int side = std::min(w, h) + 29;
    const int wx = std::max(int(std::trunc(WinWidth / 100.0 * side)), 21);
    const int wy = std::max(int(std::trunc(WinHeight / 100.0 * side)), 21);
    const int hx = (wx + 1) / 2, hy = (wy + 1) / 2;
    const long double area = (long double)wx * wy;
    const double md = TargetMean / 100.0, sd = TargetDev * 3 / 100.0, gain = Gain, bright = Brightness / 100.0;
    const double smax = MaxDev * 6 / 100.0;
    const int vw = w + 30, vh = h + 30;

    // Lightness of the virtual picture, edges repeated 15 pixels outwards.
    std::vector<float> light(size_t(vw) * size_t(vh));
    std::vector<double> ownL(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            double hh, ss, ll;
            PxRGBToHSL(TPxRGB{p[0], p[1], p[2]}, hh, ss, ll);
            ownL[size_t(y) * size_t(w) + size_t(x)] = ll;
        }
    }
    auto L = [&](int X, int Y) {
        return ownL[size_t(std::clamp(Y - 15, 0, h - 1)) * size_t(w) + size_t(std::clamp(X - 15, 0, w - 1))];
    };

    TPxBitmap out(w, h, px24RGB);
    // Per virtual column: sums of L and L^2 over the window rows Y - hy .. Y - hy + wy - 1.
    std::vector<long double> colSum(size_t(vw), 0), colSq(size_t(vw), 0);
    for (int Y = 0; Y < vh; ++Y) {
        if (OnProgress)
            OnProgress(Sender, int(std::trunc(double(Y) / vh * 100)) + 1);
        const int top = Y - hy;
        if (Y == 0 || top <= 0) {
            // Rebuild the column sums for the current window.
            std::fill(colSum.begin(), colSum.end(), 0);
            std::fill(colSq.begin(), colSq.end(), 0);
            for (int r = std::max(top, 0); r < std::min(top + wy, vh); ++r)
                for (int X = 0; X < vw; ++X) {
                    const long double l = L(X, r);
                    colSum[size_t(X)] += l;
                    colSq[size_t(X)] += l * l;
                }
        } else {
            const int leave = top - 1, enter = top + wy - 1;
            for (int X = 0; X < vw; ++X) {
                const long double a = L(X, leave);
                colSum[size_t(X)] -= a;
                colSq[size_t(X)] -= a * a;
                if (enter < vh) {
                    const long double b = L(X, enter);
                    colSum[size_t(X)] += b;
                    colSq[size_t(X)] += b * b;
                }
            }
        }
        const int y = Y - 15;
        if (y < 0 || y >= h)
            continue;
        const bool rowOk = top >= 0 && Y + hy <= h + 29;
        const uint8_t *src = Bitmap.ScanLine(y);
        uint8_t *dst = out.ScanLine(y);
        long double sum = 0, sq = 0;
        int first = -1;
        for (int x = 0; x < w; ++x) {
            const int X = x + 15, left = X - hx;
            const bool ok = rowOk && left >= 0 && X <= w + 29 - hx;
            if (!ok) {
                if (Bilevel)
                    std::memset(dst + 3 * x, 255, 3);
                else
                    std::memcpy(dst + 3 * x, src + 3 * x, 3);
                continue;
            }
            if (first < 0 || left != first + 1) {
                sum = sq = 0;
                for (int c = left; c < left + wx; ++c) {
                    sum += colSum[size_t(c)];
                    sq += colSq[size_t(c)];
                }
            } else {
                sum += colSum[size_t(left + wx - 1)] - colSum[size_t(left - 1)];
                sq += colSq[size_t(left + wx - 1)] - colSq[size_t(left - 1)];
            }
            first = left;
            const double m = double(sum / area);
            double s = std::sqrt(std::max(0.0, double(sq / area) - m * m + 1));
            s = std::min(s, smax);
            const double r1 = gain * sd / (gain * s + sd + 0.00001);
            const double r0 = bright * md + (1 - bright) * m;
            const double l2 = std::clamp((ownL[size_t(y) * size_t(w) + size_t(x)] - m) * r1 + r0, 0.0, 1.0);
            if (Bilevel) {
                std::memset(dst + 3 * x, l2 > 0.5 ? 255 : 0, 3);
                continue;
            }
            double hh, ss, ll;
            const TPxRGB c{src[3 * x], src[3 * x + 1], src[3 * x + 2]};
            PxRGBToHSL(c, hh, ss, ll);
            TPxRGB o;
            PxHSLToRGB(o, hh, ss, l2);
            std::memcpy(dst + 3 * x, &o, 3);
        }
    }
    Bitmap.AssignImage(out);
}

void PxSharpen(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, int Intensity, int Neighbourhood,
               const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, w);
    Y2 = std::min(Y2, h);
    if (X1 >= X2 || Y1 >= Y2)
        return;
    const int half = Neighbourhood / 2;
    const double amount = Intensity / 10.0;
    TPxBitmap out;
    out.AssignImage(Bitmap);
    const TPxBitmap &src = Bitmap;
    PxForRows(
        Y1, Y2, X2 - X1, OnProgress, Sender,
        [&](int y) {
            const int g = std::max(0, y - half), m = std::min(h - 1, y + half);
            uint8_t *d = out.ScanLine(y);
            const uint8_t *own = src.ScanLine(y);
            for (int x = X1; x < X2; ++x) {
                const int a = std::max(0, x - half), e = std::min(w - 1, x + half);
                const int count = (e - a) * (m - g);
                int sum[3] = {0, 0, 0};
                if (count > 0)
                    for (int r = g; r <= m; ++r) {
                        if (r == y)
                            continue;
                        const uint8_t *p = src.ScanLine(r);
                        for (int q = a; q <= e; ++q)
                            if (q != x)
                                for (int c = 0; c < 3; ++c)
                                    sum[c] += p[3 * q + c];
                    }
                for (int c = 0; c < 3; ++c) {
                    const double v = own[3 * x + c];
                    const double mean = count > 0 ? double(sum[c]) / count : 0;
                    d[3 * x + c] = PxClampByte64(int64_t(std::clamp(std::trunc((v - mean) * amount + v), -1.0, 256.0)));
                }
            }
        },
        Path);
    Bitmap.AssignImage(out);
}

void PxSobel(TPxBitmap &Bitmap, void *Sender, const TPxProgressEvent &OnProgress, bool Keep24, TPxPath Path)
{
    if (Bitmap.IsEmpty())
        return;
    TPxBitmap grey;
    grey.AssignImage(Bitmap);
    grey.SetPixelFormat(px8g);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const int bpp = Keep24 ? 3 : 1;
    Bitmap.Allocate(w, h, Keep24 ? px24RGB : px8g);
    for (int y = 0; y < h; ++y)
        std::memset(Bitmap.ScanLine(y), 0, size_t(Bitmap.Rowlen()));
    auto row = [&](int y) {
        if (y < 1 || y > h - 2)
            return;
        const uint8_t *u = grey.ScanLine(y - 1), *c = grey.ScanLine(y), *d = grey.ScanLine(y + 1);
        uint8_t *o = Bitmap.ScanLine(y);
        for (int x = 1; x < w - 1; ++x) {
            const int gx = u[x + 1] + 2 * c[x + 1] + d[x + 1] - u[x - 1] - 2 * c[x - 1] - d[x - 1];
            const int gy = d[x - 1] + 2 * d[x] + d[x + 1] - u[x - 1] - 2 * u[x] - u[x + 1];
            const auto v = uint8_t(std::min(255, int(std::trunc(std::sqrt(double(gx * gx + gy * gy)) / 4))));
            std::memset(o + size_t(x) * size_t(bpp), v, size_t(bpp));
        }
    };
    PxForEachRow(h, w, OnProgress, Sender, row, Path);
}

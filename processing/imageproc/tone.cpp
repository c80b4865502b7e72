#include "processing/imageproc/tone.h"
#include "platform/rtl/Rounding.h"

#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_hue.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Index of the channel bit of byte c (blue, green, red order) in a channel set.
constexpr int ChannelBit24[3] = {4, 2, 1};

} // namespace

void PxGammaCorrect24(TPxBitmap &Bitmap, int Channels, void *Sender, double Gamma,
                      const TPxProgressEvent &OnProgress, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    uint8_t t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = PxClampByte(RoundEven(std::pow(i / 255.0, 1 / Gamma) * 255));
    bool on[3];
    for (int c = 0; c < 3; ++c)
        on[c] = (Channels & 7) == 7 || (Channels & ChannelBit24[c]);
    const int w = Bitmap.Width();
    PxForEachRow(
        Bitmap.Height(), w, OnProgress, Sender,
        [&](int y) {
            uint8_t *p = Bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3)
                for (int c = 0; c < 3; ++c)
                    if (on[c])
                        p[c] = t[p[c]];
        },
        Path);
}

void PxGammaCorrect48(TPxBitmap &Bitmap, int Channels, void *Sender, double Gamma,
                      const TPxProgressEvent &OnProgress, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px48RGB || Bitmap.IsEmpty())
        return;
    std::vector<uint16_t> t(65536);
    for (int i = 0; i < 65536; ++i)
        t[size_t(i)] = uint16_t(std::clamp(RoundEven(std::pow(i / 65535.0, 1 / Gamma) * 65535), 0, 65535));
    // Words red, green, blue.
    bool on[3];
    for (int c = 0; c < 3; ++c)
        on[c] = (Channels & 7) == 7 || (Channels & (1 << c));
    const int w = Bitmap.Width();
    PxForEachRow(
        Bitmap.Height(), w, OnProgress, Sender,
        [&](int y) {
            auto *p = reinterpret_cast<uint16_t *>(Bitmap.ScanLine(y));
            for (int x = 0; x < w; ++x, p += 3)
                for (int c = 0; c < 3; ++c)
                    if (on[c])
                        p[c] = t[p[c]];
        },
        Path);
}

void PxAdjustTint(TPxBitmap &Bitmap, int Amount, void *Sender, const TPxProgressEvent &OnProgress, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    const float a = float(Amount * 3.14159 / 180);
    const float cs = float(std::cos(a) * 256), sn = float(std::sin(a) * 256);
    const int w = Bitmap.Width();
    PxForEachRow(
        Bitmap.Height(), w, OnProgress, Sender,
        [&](int y) {
            uint8_t *p = Bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3) {
                const int b = p[0], g = p[1], r = p[2];
                const int yy = RoundEven((30 * r + 59 * g + 11 * b) / 100.0);
                const int cr = RoundEven((70 * r - 59 * g - 11 * b) / 100.0);
                const int cb = RoundEven((-30 * r - 59 * g + 89 * b) / 100.0);
                const int cb2 = RoundEven((cb * double(cs) - cr * double(sn)) / 256);
                const int cr2 = RoundEven((cb * double(sn) + cr * double(cs)) / 256);
                p[2] = PxClampByte(yy + cr2);
                p[0] = PxClampByte(yy + cb2);
                p[1] = PxClampByte(yy + RoundEven((-51 * cr2 - 19 * cb2) / 100.0));
            }
        },
        Path);
}

void PxApplyChannelFactors(TPxBitmap &Bitmap, const std::array<double, 3> &Factors,
                           const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    uint8_t t[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            t[c][v] = PxClampByte64(int64_t(std::min(1e9, std::trunc(v * Factors[size_t(c)]))));
    const int w = Bitmap.Width();
    PxForEachRow(
        Bitmap.Height(), w, OnProgress, Sender,
        [&](int y) {
            uint8_t *p = Bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3)
                for (int c = 0; c < 3; ++c)
                    p[c] = t[c][p[c]];
        },
        Path);
}

void PxGrayWorldMeans(const TPxBitmap &Bitmap, std::array<double, 3> &Means)
{
    double sum[3] = {0, 0, 0};
    int64_t count[3] = {0, 0, 0};
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x, p += 3)
            for (int c = 0; c < 3; ++c)
                if (p[c] != 0) {
                    sum[c] += p[c];
                    ++count[c];
                }
    }
    for (int c = 0; c < 3; ++c)
        Means[size_t(c)] = count[c] ? sum[c] / double(count[c]) : 0;
}

void PxAutoWhiteMeans(const TPxBitmap &Bitmap, std::array<double, 3> &Means)
{
    double sum[3] = {0, 0, 0};
    int64_t count = 0;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x, p += 3) {
            double h, s, l;
            PxRGBToHSL(TPxRGB{p[0], p[1], p[2]}, h, s, l);
            const bool band = (h >= 0.01 && h <= 0.04) || (h >= 0.35 && h <= 0.5) || (h >= 0.57 && h <= 0.59);
            if (s < 0.3 && l > 0.7 && !band) {
                for (int c = 0; c < 3; ++c)
                    sum[c] += p[c];
                ++count;
            }
        }
    }
    for (int c = 0; c < 3; ++c)
        Means[size_t(c)] = count ? sum[c] / double(count) : 255;
}

void PxGrayWorldBalance(TPxBitmap &Bitmap, void *Sender, const TPxProgressEvent &OnProgress)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    std::array<double, 3> means;
    PxGrayWorldMeans(Bitmap, means);
    const double m = std::max({0.0, means[0], means[1], means[2]});
    std::array<double, 3> factors;
    for (size_t c = 0; c < 3; ++c)
        factors[c] = means[c] > 0 ? m / means[c] : 1;
    PxApplyChannelFactors(Bitmap, factors, OnProgress, Sender);
}

void PxAutoWhiteBalance(TPxBitmap &Bitmap, void *Sender, const TPxProgressEvent &OnProgress)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return;
    std::array<double, 3> means;
    PxAutoWhiteMeans(Bitmap, means);
    std::array<double, 3> factors;
    for (size_t c = 0; c < 3; ++c)
        factors[c] = means[c] > 0 ? 255 / means[c] : 1;
    PxApplyChannelFactors(Bitmap, factors, OnProgress, Sender);
}

void PxRemoveRedEyes(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, const TPxProgressEvent &OnProgress,
                     void *Sender, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB)
        return;
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, Bitmap.Width());
    Y2 = std::min(Y2, Bitmap.Height());
    if (X1 >= X2 || Y1 >= Y2)
        return;
    PxForRows(
        Y1, Y2, X2 - X1, OnProgress, Sender,
        [&](int y) {
            uint8_t *p = Bitmap.ScanLine(y) + size_t(X1) * 3;
            for (int x = X1; x < X2; ++x, p += 3) {
                const int b = p[0], g = p[1], r = p[2];
                const double q = g <= 1 ? b : double(b) / g;
                const double s = std::clamp(std::sqrt(q), 0.5, 1.5);
                const double rr = double(r) / std::max(g + b, 1) * s;
                if (rr > 0.7) {
                    const double m = std::max(0.0, 1.775 - (0.75 * rr + 0.25));
                    const double o = m * m;
                    p[2] = PxClampByte(RoundEven(r * o));
                    p[0] = PxClampByte(RoundEven(b * (1 - (1 - o) / 2)));
                    p[1] = PxClampByte(RoundEven(g * (1 - (1 - o) / 4)));
                }
            }
        },
        Path);
}

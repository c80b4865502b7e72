#include "processing/imageproc/bilevelskew.h"

#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_hue.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "processing/imageproc/resample.h"
#include "processing/imageproc/resamplekernels.h"
#include "processing/imageproc/shencastan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Grey levels of one row of any format but px1g.
class TGreyRows {
public:
    explicit TGreyRows(const TPxBitmap &B) : FBitmap(B), FFormat(B.PixelFormat())
    {
        if (FFormat == px8p) {
            const auto &pal = B.Palette();
            for (size_t i = 0; i < pal.size() && i < 256; ++i)
                FPaletteGrey[i] = uint8_t(PxRGBToGray(pal[i]));
        }
    }

    void Row(int Y, uint8_t *Grey) const
    {
        const uint8_t *p = FBitmap.ScanLine(Y);
        const int w = FBitmap.Width();
        switch (FFormat) {
        case px8p:
            for (int x = 0; x < w; ++x)
                Grey[x] = FPaletteGrey[p[x]];
            break;
        case px8g:
            std::memcpy(Grey, p, size_t(w));
            break;
        case px16g:
            for (int x = 0; x < w; ++x) {
                uint16_t v;
                std::memcpy(&v, p + size_t(x) * 2, 2);
                Grey[x] = uint8_t(v >> 8);
            }
            break;
        case px24RGB:
            for (int x = 0; x < w; ++x, p += 3)
                Grey[x] = uint8_t(PxRGBToGray(p[2], p[1], p[0]));
            break;
        case px32RGB:
            for (int x = 0; x < w; ++x, p += 4)
                Grey[x] = uint8_t(PxRGBToGray(p[2], p[1], p[0]));
            break;
        case px32f:
            for (int x = 0; x < w; ++x) {
                float v;
                std::memcpy(&v, p + size_t(x) * 4, 4);
                const double t = double(v) * 255;
                Grey[x] = t > 0 ? (t < 255 ? uint8_t(t) : uint8_t(255)) : uint8_t(0);
            }
            break;
        case pxCMYK:
            for (int x = 0; x < w; ++x) {
                uint8_t bgr[3];
                PxCMYKToRGB(p + size_t(x) * 4, bgr);
                Grey[x] = uint8_t(PxRGBToGray(bgr[2], bgr[1], bgr[0]));
            }
            break;
        case px48RGB:
            for (int x = 0; x < w; ++x) {
                uint16_t v[3];
                std::memcpy(v, p + size_t(x) * 6, 6);
                Grey[x] = uint8_t(PxRGBToGray(v[0] >> 8, v[1] >> 8, v[2] >> 8));
            }
            break;
        case pxCIELab:
            for (int x = 0; x < w; ++x)
                Grey[x] = uint8_t(PxRGBToGray(PxCIELabToRGB(p + size_t(x) * 3)));
            break;
        default:
            std::memset(Grey, 0, size_t(w));
            break;
        }
    }

private:
    const TPxBitmap &FBitmap;
    TPxPixelFormat FFormat;
    uint8_t FPaletteGrey[256] = {};
};

void SkewBands(TPxPath Path, int Count, int Cost, const std::function<void(int, int)> &Body,
           const std::function<void(int)> &OnDone = {})
{
    if (Path == TPxPath::Reference) {
        for (int i = 0; i < Count; ++i) {
            Body(i, i + 1);
            if (OnDone)
                OnDone(i + 1);
        }
        return;
    }
    PxParallelBands(Count, std::max(1, (1 << 15) / std::max(1, Cost)), Body, OnDone);
}

int MaxEntropyThreshold(const TPxLuminanceHistogram &Hist, int64_t Pixels)
{
    double p[256];
    double ht = 0;
    for (int i = 0; i < 256; ++i) {
        p[i] = double(Hist[size_t(i)]) / double(Pixels);
        if (p[i] > 0)
            ht -= p[i] * std::log(p[i]);
    }
    int threshold = PxThresholdMaxEntropy;
    double best = 0;
    double P = 0, hb = 0;
    for (int i = 1; i < 256; ++i) {
        P += p[i - 1];
        if (p[i - 1] > 0)
            hb -= p[i - 1] * std::log(p[i - 1]);
        if (P > 0 && P < 1) {
            const double phi = std::log(P - P * P) + hb / P + (ht - hb) / (1 - P);
            if (phi > best) {
                best = phi;
                threshold = i;
            }
        }
    }
    return threshold;
}

// Rounds a 17-bit fixed-point value to the nearest integer, halves away from zero.
inline int64_t RoundFixed17(int64_t V)
{
    const int64_t m = ((V < 0 ? -V : V) + 0x10000) >> 17;
    return V < 0 ? -m : m;
}

} // namespace

void PxLuminanceHistogram(const TPxBitmap &Bitmap, TPxLuminanceHistogram &Hist, TPxPath Path)
{
    Hist.fill(0);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (w == 0 || h == 0 || Bitmap.PixelFormat() == ienull)
        return;
    const bool bits = Bitmap.PixelFormat() == px1g;
    const TGreyRows grey(Bitmap);
    std::mutex lock;
    SkewBands(Path, h, w, [&](int y0, int y1) {
        int64_t local[256] = {};
        std::vector<uint8_t> row(static_cast<size_t>(w));
        for (int y = y0; y < y1; ++y) {
            if (bits) {
                const uint8_t *p = Bitmap.ScanLine(y);
                for (int x = 0; x < w; ++x)
                    ++local[(p[x >> 3] >> (7 - (x & 7))) & 1];
                continue;
            }
            grey.Row(y, row.data());
            for (int x = 0; x < w; ++x)
                ++local[row[size_t(x)]];
        }
        std::lock_guard<std::mutex> guard(lock);
        for (int i = 0; i < 256; ++i)
            Hist[size_t(i)] += int32_t(local[i]);
    });
}

void PxConvertToBilevel(const TPxBitmap &Source, TPxBitmap &Dest, int Threshold, TPxProgressRec &Progress,
                        TPxPath Path)
{
    if (&Source == &Dest)
        return;
    if (Source.PixelFormat() == px1g) {
        Dest.Assign(Source);
        return;
    }
    const int w = Source.Width(), h = Source.Height();
    if (Dest.PixelFormat() != px1g || Dest.Width() != w || Dest.Height() != h)
        Dest.Allocate(w, h, px1g);
    if (w == 0 || h == 0 || Source.PixelFormat() == ienull)
        return;
    if (Threshold == PxThresholdMaxEntropy) {
        TPxLuminanceHistogram hist;
        PxLuminanceHistogram(Source, hist, Path);
        Threshold = MaxEntropyThreshold(hist, int64_t(w) * h);
    } else if (Threshold == PxThresholdMean) {
        int r, g, b;
        PxAverageRGB(Source, r, g, b);
        Threshold = PxRGBToGray(r, g, b);
    }
    const TGreyRows grey(Source);
    Progress.Per = 100.0 / (h + 0.5);
    int reported = 0;
    SkewBands(
        Path, h, w,
        [&](int y0, int y1) {
            std::vector<uint8_t> row(static_cast<size_t>(w));
            for (int y = y0; y < y1; ++y) {
                grey.Row(y, row.data());
                uint8_t *d = Dest.ScanLine(y);
                std::memset(d, 0, size_t(Dest.Rowlen()));
                for (int x = 0; x < w; ++x)
                    if (row[size_t(x)] >= Threshold)
                        d[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        },
        [&](int Done) {
            for (; reported < Done; ++reported)
                if (Progress.OnProgress)
                    Progress.OnProgress(Progress.Sender, int((reported + 1) * 100.0 / (h + 0.5)));
        });
}

double PxHoughSkew(const TPxBitmap &Bitmap, TPxProgressRec &Progress, int AngleRange, double Precision,
                   TPxPath Path)
{
    if (Bitmap.PixelFormat() != px1g || !(std::fabs(Precision) < 1e6))
        return 0;
    const double step = std::trunc(Precision * 10) / 10;
    if (step < 0.1 || step > 1 || AngleRange < 0 || AngleRange > 180)
        return 0;
    const int steps = int(std::nearbyint(1 / step));
    const double radStep = (1.0 / steps) * 0.017453292519444445;
    constexpr int TableSize = 1800;
    std::vector<int64_t> sinT(TableSize), cosT(TableSize);
    double angle = 0;
    for (int k = 0; k < TableSize; ++k) {
        if (k > 0)
            angle += radStep;
        sinT[size_t(k)] = int64_t(std::sin(angle) * 131072);
        cosT[size_t(k)] = int64_t(std::cos(angle) * 131072);
    }

    const int w = Bitmap.Width(), h = Bitmap.Height();
    const int64_t rh = int64_t(std::sqrt(double(w) * w + double(h) * h) / 2);
    const int64_t cells = 2 * rh + 1;
    const int half = AngleRange * steps / 2;
    const int kFirst = 90 * steps - half;     // first step visited and searched
    const int kVoteEnd = 90 * steps + half - 1; // visited: kFirst .. kVoteEnd - 1
    const int kSearchEnd = 90 * steps + half;   // searched: kFirst .. kSearchEnd - 1
    const int rows = std::max(0, kSearchEnd - kFirst);
    if (int64_t(rows) * cells > PxMaxPixelCount)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    std::unique_ptr<int32_t[]> acc(new (std::nothrow) int32_t[size_t(int64_t(rows) * cells)]());
    if (!acc && rows > 0)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    auto cell = [&](int k) { return acc.get() + int64_t(k - kFirst) * cells; };
    // Votes outside 0 .. 2 Rh (corner pixels whose two rounded terms both
    // round outwards) are dropped.
    auto vote = [&](int k, int64_t dx, int64_t dy) {
        const int64_t rho = RoundFixed17(sinT[size_t(k)] * dy) + rh + RoundFixed17(cosT[size_t(k)] * dx);
        if (rho >= 0 && rho < cells)
            ++cell(k)[rho];
    };
    auto report = [&](int Y) {
        if (Progress.OnProgress)
            Progress.OnProgress(Progress.Sender, int(int64_t(Y) * 100 / h));
    };

    const int rowBytes = (w + 7) / 8;
    if (Path == TPxPath::Reference) {
        for (int y = 0; y < h; ++y) {
            const uint8_t *p = Bitmap.ScanLine(y);
            for (int b = 0; b < rowBytes; ++b) {
                if (p[b] == 0xFF)
                    continue;
                for (int x = b * 8; x < std::min(w, b * 8 + 8); ++x)
                    if (!(p[b] & (0x80 >> (x & 7))))
                        for (int k = kFirst; k < kVoteEnd; ++k)
                            vote(k, x - w / 2, y - h / 2);
            }
            report(y);
        }
    } else {
        // Black pixels are gathered over some rows, then the angle steps are
        // shared out: each band owns its accumulator rows.
        std::vector<std::pair<int32_t, int32_t>> pixels;
        int y = 0;
        while (y < h) {
            const int yStart = y;
            pixels.clear();
            for (; y < h && pixels.size() < 32768; ++y) {
                const uint8_t *p = Bitmap.ScanLine(y);
                for (int b = 0; b < rowBytes; ++b) {
                    if (p[b] == 0xFF)
                        continue;
                    for (int x = b * 8; x < std::min(w, b * 8 + 8); ++x)
                        if (!(p[b] & (0x80 >> (x & 7))))
                            pixels.emplace_back(x - w / 2, y - h / 2);
                }
            }
            if (!pixels.empty() && kVoteEnd > kFirst)
                PxParallelBands(kVoteEnd - kFirst, std::max(1, 32768 / int(pixels.size())), [&](int k0, int k1) {
                    for (int k = kFirst + k0; k < kFirst + k1; ++k)
                        for (const auto &[dx, dy] : pixels)
                            vote(k, dx, dy);
                });
            for (int r = yStart; r < y; ++r)
                report(r);
        }
    }

    int bestK = 0;
    int32_t best = 0;
    for (int k = kFirst; k < kSearchEnd; ++k) {
        const int32_t *c = cell(k);
        for (int64_t r = 0; r < cells; ++r)
            if (c[r] > best) {
                best = c[r];
                bestK = k;
            }
    }
    return double(bestK) / steps - 90;
}

double PxDetectSkew(const TPxBitmap &Bitmap, int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect,
                    const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    const TPxPixelFormat f = Bitmap.PixelFormat();
    if (f != px24RGB && f != px1g)
        return 0;
    auto edges = [&](const TPxBitmap &Colour) {
        auto e = std::make_unique<TPxBitmap>();
        PxEdgeDetectShenCastan(Colour, *e, 7, OnProgress, Sender, true, 0, 0.9, 0.99, Path);
        return e;
    };
    std::unique_ptr<TPxBitmap> prepared;
    TPxProgressRec progress{OnProgress, Sender, 0};
    const int w = Bitmap.Width();
    if (ResampleWidth < 1 || ResampleWidth == w) {
        if (f == px24RGB) {
            prepared = edges(Bitmap);
        } else if (EdgeDetect) {
            TPxBitmap rgb;
            PxBilevelToRGB24(Bitmap, rgb, progress);
            prepared = edges(rgb);
        }
    } else {
        const int64_t sh = w > 0 ? int64_t(ResampleWidth) * Bitmap.Height() / w : 0;
        if (sh > PxMaxPixelCount)
            throw EOutOfMemory(QStringLiteral("Out of memory"));
        TPxBitmap small(ResampleWidth, int(sh), f);
        if (f == px24RGB) {
            PxStretchLinear24(Bitmap, small, nullptr, {});
            prepared = edges(small);
        } else if (EdgeDetect) {
            small.Allocate(small.Width(), small.Height(), px24RGB);
            PxResampleBilevel(Bitmap, small, rfFastLinear);
            prepared = edges(small);
        } else {
            prepared = std::make_unique<TPxBitmap>(small.Width(), small.Height(), px1g);
            PxStretchNearest(Bitmap, *prepared);
        }
    }
    return PxHoughSkew(prepared ? *prepared : Bitmap, progress, AngleRange, Precision, Path);
}

double TPixKitProc::DetectSkewAngle(int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect)
{
    int x1, y1, x2, y2;
    TPxBitmap *work = nullptr;
    TPxMask *mask = nullptr;
    if (!BeginOperationNoUndo(TPxFormatSet((1u << px1g) | (1u << px24RGB)), x1, y1, x2, y2, work, mask))
        return 0;
    double angle = 0;
    try {
        angle = PxDetectSkew(*work, ResampleWidth, AngleRange, Precision, EdgeDetect, OnProgress, this);
    } catch (...) {
        ReleaseWorkCopy(work);
        throw;
    }
    ReleaseWorkCopy(work);
    DoFinishWork();
    return angle;
}

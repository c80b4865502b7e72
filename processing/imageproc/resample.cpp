#include "processing/imageproc/resample.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include "processing/imageproc/resamplekernels.h"
#include "platform/rtl/Rounding.h"

#include <cmath>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

double Sinc3Product(double t)
{
    double a = Pi * t, b = Pi * t / 3.0;
    return std::sin(a) * std::sin(b) / (a * b);
}


std::vector<const uint8_t *> PxRowPointers(const TPxBitmap &B)
{
    std::vector<const uint8_t *> rows(size_t(B.Height()));
    for (int y = 0; y < B.Height(); ++y)
        rows[size_t(y)] = B.ScanLine(y);
    return rows;
}

bool HasKernel(TResampleFilter F) { return F >= rfTriangle && F <= rfLinear; }

// The two-pass resample of a 24-bit, grey or 1-bit source.
void TwoPass(const TPxBitmap &Source, TPxBitmap &Destination, TPxSepPixels Kind, bool GrayTo24,
             const TPxTapTable &H, const TPxTapTable &V, void *Sender, const TPxProgressEvent &OnProgress)
{
    const int sh = Source.Height(), dh = Destination.Height();
    auto src = PxRowPointers(Source);
    auto dst = PxRowPointers(Destination);
    TPxSeparableJob job;
    job.SrcKind = Kind;
    job.SrcWidth = Source.Width();
    job.SrcHeight = sh;
    job.SrcRows = src.data();
    job.DstRows = dst.data();
    job.GrayTo24 = GrayTo24;
    job.Horizontal = &H;
    job.Vertical = &V;
    job.ZeroSum = TPxZeroSum::Div256;
    if (OnProgress) {
        const double step = 100.0 / (sh + dh + 0.5);
        job.OnRows = [step, Sender, &OnProgress, last = -1](int done) mutable {
            int p = int(done * step);
            if (p != last) {
                last = p;
                OnProgress(Sender, p);
            }
        };
    }
    PxSeparableResample(job);
}

bool TooSmall(const TPxBitmap &Source, const TPxBitmap &Destination)
{
    const int sw = Source.Width(), sh = Source.Height();
    return sw == 0 || sh == 0 || (sw < 2 && sh < 2) || Destination.Width() <= 0 || Destination.Height() <= 0;
}

} // namespace

double PxResampleKernel(TResampleFilter Filter, double X)
{
    const double t = std::fabs(X);
    switch (Filter) {
    case rfTriangle:
        return t < 1.0 ? 1.0 - t : 0.0;
    case rfHermite:
        return t < 1.0 ? t * t * (2.0 * t - 3.0) + 1.0 : 0.0;
    case rfBell:
        if (t < 0.5)
            return 0.75 - t * t;
        if (t < 1.5)
            return 0.5 * (t - 1.5) * (t - 1.5);
        return 0.0;
    case rfBSpline:
        if (t < 1.0)
            return 0.5 * t * t * t - t * t + 2.0 / 3.0;
        if (t < 2.0)
            return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
        return 0.0;
    case rfLanczos3:
        if (t == 0.0)
            return 1.0;
        return t < 3.0 ? Sinc3Product(t) : 0.0;
    case rfMitchell:
        if (t < 1.0)
            return (7.0 * t * t * t - 12.0 * t * t + 16.0 / 3.0) / 6.0;
        if (t < 2.0)
            return (12.0 * t * t - (7.0 / 3.0) * t * t * t - 20.0 * t + 32.0 / 3.0) / 6.0;
        return 0.0;
    case rfNearest:
        return (X > -0.5 && X <= 0.5) ? 1.0 : 0.0;
    case rfLinear:
        if (X >= -1.0 && X < 0.0)
            return X + 1.0;
        if (X >= 0.0 && X < 1.0)
            return 1.0 - X;
        return 0.0;
    default:
        return 0.0;
    }
}

double PxResampleSupport(TResampleFilter Filter)
{
    switch (Filter) {
    case rfBell:
        return 1.5;
    case rfBSpline:
    case rfMitchell:
        return 2.0;
    case rfLanczos3:
        return 3.0;
    case rfTriangle:
    case rfHermite:
    case rfNearest:
    case rfLinear:
        return 1.0;
    default:
        return 0.0;
    }
}

// A destination pixel whose shrink-scaled weights all round to 0 (shrinking
// by more than about 500 times) would come out black; it takes the weights
// without the 256 x scale factor instead, which the normalisation cancels.
void PxBuildContributors(int S, int D, TResampleFilter Filter, TPxTapTable &Taps)
{
    Taps.Reset(S);
    float xscale, fscale;
    if (S == 1 || D == 1) {
        xscale = float(double(S) / D);
        fscale = float(double(D) / S);
    } else {
        xscale = float(double(S - 1) / (D - 1));
        fscale = float(double(D - 1) / (S - 1));
    }
    const double support = PxResampleSupport(Filter);
    const bool shrink = D < S;
    const float width = shrink ? float(support * xscale) : float(support);
    for (int n = 0; n < D; ++n) {
        const float center = float(double(n) * xscale);
        const int left = int(std::floor(double(center) - width));
        const int right = int(std::ceil(double(center) + width));
        int32_t *w = Taps.Append(left, right - left + 1);
        bool any = false;
        for (int j = left; j <= right; ++j) {
            int v = shrink ? RoundEven(PxResampleKernel(Filter, (double(center) - j) * fscale) * 256.0 * fscale)
                           : RoundEven(PxResampleKernel(Filter, double(center) - j) * 256.0);
            w[j - left] = v;
            any = any || v != 0;
        }
        if (!any && shrink)
            for (int j = left; j <= right; ++j)
                w[j - left] = RoundEven(PxResampleKernel(Filter, (double(center) - j) * fscale));
    }
}

void PxBuildBilevelContributors(int S, int D, TResampleFilter Filter, TPxTapTable &Taps)
{
    Taps.Reset(S);
    const double scale = (S == 1 || D == 1) ? double(D) / S : double(D - 1) / (S - 1);
    const double support = PxResampleSupport(Filter);
    const double width = scale >= 1.0 ? support : support / scale;
    for (int n = 0; n < D; ++n) {
        const double center = n / scale;
        const int left = int(std::floor(center - width));
        const int right = int(std::ceil(center + width));
        int32_t *w = Taps.Append(left, right - left + 1);
        bool any = false;
        for (int j = left; j <= right; ++j) {
            int v = scale >= 1.0 ? RoundEven(PxResampleKernel(Filter, center - j) * 256.0)
                                 : RoundEven(PxResampleKernel(Filter, (center - j) * scale) * 256.0 * scale);
            w[j - left] = v;
            any = any || v != 0;
        }
        if (!any && scale < 1.0)
            for (int j = left; j <= right; ++j)
                w[j - left] = RoundEven(PxResampleKernel(Filter, (center - j) * scale));
    }
}

void PxResampleBitmap(const TPxBitmap &Source, TPxBitmap &Destination, TResampleFilter Filter, void *Sender,
                      const TPxProgressEvent &OnProgress)
{
    if (&Source == &Destination)
        return;
    const TPxPixelFormat f = Source.PixelFormat();
    if (Filter == rfBilinear || Filter == rfBicubic) {
        const bool cubic = Filter == rfBicubic;
        if (f == px8g || f == px24RGB) {
            PxResampleArea(Source, Destination, cubic, OnProgress, Sender);
            return;
        }
        if (f == px16g || f == px48RGB) {
            PxResampleArea16(Source, Destination, cubic, OnProgress, Sender);
            return;
        }
    }
    if (f == px8g) {
        PxResampleGray(Source, Destination, Filter);
        return;
    }
    if (f != px24RGB)
        return;
    switch (Filter) {
    case rfNone:
        return;
    case rfFastLinear:
        PxStretchLinear24(Source, Destination, Sender, OnProgress);
        return;
    case rfProjectBW:
    case rfProjectWB:
        PxProjectToBilevel(Source, Destination, Filter == rfProjectWB, OnProgress, Sender);
        return;
    default:
        break;
    }
    if (!HasKernel(Filter) || TooSmall(Source, Destination))
        return;
    PxEnsureFormat(Destination, px24RGB);
    TPxTapTable h, v;
    PxBuildContributors(Source.Width(), Destination.Width(), Filter, h);
    PxBuildContributors(Source.Height(), Destination.Height(), Filter, v);
    TwoPass(Source, Destination, TPxSepPixels::Bgr24, false, h, v, Sender, OnProgress);
}

void PxResampleGray(const TPxBitmap &Source, TPxBitmap &Destination, TResampleFilter Filter)
{
    if (&Source == &Destination || Source.PixelFormat() != px8g)
        return;
    switch (Filter) {
    case rfFastLinear:
    case rfBilinear:
    case rfBicubic:
    case rfProjectBW:
    case rfProjectWB:
        PxResampleGrayLinear(Source, Destination, nullptr, {});
        return;
    default:
        break;
    }
    if (!HasKernel(Filter) || TooSmall(Source, Destination))
        return;
    PxEnsureFormat(Destination, px8g);
    TPxTapTable h, v;
    PxBuildContributors(Source.Width(), Destination.Width(), Filter, h);
    PxBuildContributors(Source.Height(), Destination.Height(), Filter, v);
    TwoPass(Source, Destination, TPxSepPixels::Gray8, false, h, v, nullptr, {});
}

void PxResampleBilevel(const TPxBitmap &Source, TPxBitmap &Destination, TResampleFilter Filter)
{
    if (&Source == &Destination || Source.PixelFormat() != px1g)
        return;
    switch (Filter) {
    case rfFastLinear:
    case rfBilinear:
    case rfBicubic:
        PxBilevelToGrayLinear(Source, Destination, nullptr, {});
        return;
    case rfProjectBW:
    case rfProjectWB:
        PxProjectBilevel(Source, Destination, Filter == rfProjectWB, {}, nullptr);
        return;
    default:
        break;
    }
    if (!HasKernel(Filter) || TooSmall(Source, Destination))
        return;
    PxEnsureFormat(Destination, px24RGB);
    TPxTapTable h, v;
    PxBuildBilevelContributors(Source.Width(), Destination.Width(), Filter, h);
    PxBuildBilevelContributors(Source.Height(), Destination.Height(), Filter, v);
    TwoPass(Source, Destination, TPxSepPixels::Bits1, true, h, v, nullptr, {});
}

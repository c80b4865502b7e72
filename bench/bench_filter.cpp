// Filters of the image-processing component on one picture:
//   ovixbench filter IN NAME [--radius R] [--out FILE.ppm] [--repeat N]
// NAME: gauss (Gaussian blur, radius 2 unless --radius), median (the effect
// library's 3 x 3 median), convolve (3 x 3 "Low Pass 2" convolution), ace and
// msr (the two automatic enhancements with the picture helper's settings).
// The picture is read by the codec framework and made 24-bit; only the filter
// is timed, on a fresh copy each run (the last run on the picture itself).
#include "bench/benchio.h"
#include "bench/ovixbench.h"
#include "platform/graphics/Bitmap.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/imageproc/autoenhance.h"
#include "processing/imageproc/convolution.h"
#include "processing/imageproc/gaussblur.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

int RunFilter(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const double radius = ovixbench::TakeOption(args, "--radius", "2").toDouble();
    const QString out = ovixbench::TakeOption(args, "--out");
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: ovixbench filter IN gauss|median|convolve|ace|msr [--radius R] [--out FILE.ppm] "
                             "[--repeat N]\n");
        return 2;
    }
    const QString name = args[1];
    std::function<void(TPxBitmap &)> run;
    if (name == "gauss")
        run = [radius](TPxBitmap &B) { PxGaussBlur(B, nullptr, radius); };
    else if (name == "convolve")
        run = [](TPxBitmap &B) {
            TPxProgressRec none;
            PxApplyFilter24(B, PxGetFilter(8), 0, 0, B.Width(), B.Height(), none);
        };
    else if (name == "ace")
        run = [](TPxBitmap &B) { PxAutoEnhanceACE(B, 60, 20, 25, 2); };
    else if (name == "msr")
        run = [](TPxBitmap &B) { PxAutoEnhanceMSR(B, 3, 2, 1.8f, 200, true); };
    else if (name != "median") {
        std::fprintf(stderr, "unknown filter %s\n", qPrintable(name));
        return 2;
    }
    TPxBitmap source;
    if (!ovixbench::LoadPicture24(args[0], source))
        return 1;
    TPxBitmap work;
    TBitmap platform;
    using clock = std::chrono::steady_clock;
    double best = 1e300, total = 0;
    TPxBitmap *result = &work;
    for (int i = 0; i < repeat; ++i) {
        if (name == "median")
            source.CopyToTBitmap(platform);
        else if (i + 1 < repeat)
            work.Assign(source);
        else
            result = &source; // nothing reads the source after the last run
        const auto t0 = clock::now();
        if (name == "median")
            MedianFilter3x3(platform, false);
        else
            run(*result);
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("filter %s %dx%d: best %.3f ms, mean %.3f ms over %d runs\n", qPrintable(name), source.Width(),
                source.Height(), best, total / repeat, repeat);
    if (!out.isEmpty()) {
        if (name == "median")
            work.CopyFromTBitmap(platform);
        if (!ovixbench::WritePortable(*result, out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("filter", "IN gauss|median|convolve|ace|msr [--radius R] [--out FILE.ppm]", RunFilter);

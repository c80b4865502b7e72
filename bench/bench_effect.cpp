// Effects of the effect library on one picture:
//   ovixbench effect NAME IN [--out FILE.ppm] [--repeat N]
// NAME: unsharp (UnsharpMask radius 4, threshold 0, amount 0.5), blur (FastBlur
// radius 4, a Gaussian-like blur of sigma sqrt(1 + 4 + 9 + 16) = 5.5) or
// autolevels (AutoLevels). The picture is read through our codecs into a
// 24-bit TBitmap; only the effect is timed.
#include "bench/ovixbench.h"
#include "bench/benchio.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterLevels.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

int RunEffect(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const QString out = ovixbench::TakeOption(args, "--out");
    std::function<void(TBitmap &)> effect;
    if (args.size() == 2) {
        if (args[0] == QLatin1String("unsharp"))
            effect = [](TBitmap &b) { UnsharpMask(b, 4, 0, 0.5f); };
        else if (args[0] == QLatin1String("blur"))
            effect = [](TBitmap &b) { FastBlur(b, 4); };
        else if (args[0] == QLatin1String("autolevels"))
            effect = [](TBitmap &b) { AutoLevels(b); };
    }
    if (!effect) {
        std::fprintf(stderr, "usage: ovixbench effect unsharp|blur|autolevels IN [--out FILE.ppm] [--repeat N]\n");
        return 2;
    }
    TBitmap source;
    if (!ovixbench::LoadPicture24(args[1], source))
        return 1;

    using clock = std::chrono::steady_clock;
    // One run works on the picture itself; more runs on fresh copies.
    TBitmap copy;
    TBitmap &work = repeat > 1 ? copy : source;
    double best = 1e300, total = 0;
    for (int i = 0; i < repeat; ++i) {
        if (repeat > 1)
            copy.Assign(source);
        const auto t0 = clock::now();
        effect(work);
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("effect %s %dx%d: best %.3f ms, mean %.3f ms over %d runs\n", qPrintable(args[0]), source.Width(),
                source.Height(), best, total / repeat, repeat);
    if (!out.isEmpty() && !ovixbench::WritePpm(work, out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("effect", "unsharp|blur|autolevels IN [--out FILE.ppm]", RunEffect);

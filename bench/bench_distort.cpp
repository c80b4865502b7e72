// Distortions and composite effects on one picture:
//   ovixbench distort NAME IN [--reference] [--out FILE.ppm] [--repeat N]
// NAME: wave (component wave, amplitude 10, wavelength 10), morph (closing,
// radius 3), lens (refraction 1.7 over the middle half), swirl (strength 200),
// fisheye (factor 0.5), glass (sphere, refraction 1.5), sketch (pencil
// sketch). --reference runs the single-thread path of wave and morph. Only the
// operation is timed, on a fresh copy each run.
#include "bench/benchio.h"
#include "bench/ovixbench.h"
#include "platform/graphics/Bitmap.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/imageproc/lenswave.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

int RunDistort(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const QString out = ovixbench::TakeOption(args, "--out");
    const bool reference = args.removeAll(QStringLiteral("--reference")) > 0;
    const TPxPath path = reference ? TPxPath::Reference : TPxPath::Fast;
    std::function<void(TPxBitmap &)> px;
    std::function<void(TBitmap &)> eff;
    const QString name = args.value(0);
    if (name == "wave")
        px = [path](TPxBitmap &B) { PxWave(B, 10, 10, {}, false, 0, nullptr, path); };
    else if (name == "morph")
        px = [path](TPxBitmap &B) { PxMorphFilter(B, 3, 3, nullptr, {}, 0, 0, B.Width(), B.Height(), path); };
    else if (name == "lens")
        px = [](TPxBitmap &B) { PxLens(B, B.Width() / 2, B.Height() / 2, B.Width() / 2, B.Height() / 2, 1.7); };
    else if (name == "swirl")
        eff = [](TBitmap &B) { ApplySwirl(B, 200); };
    else if (name == "fisheye")
        eff = [](TBitmap &B) { ApplyFishEye(B, 0.5); };
    else if (name == "glass")
        eff = [](TBitmap &B) { ApplyGlassSphere(B, 0, 0, 1.5); };
    else if (name == "sketch")
        eff = [](TBitmap &B) { MakePencilSketch(B); };
    if ((!px && !eff) || args.size() != 2) {
        std::fprintf(stderr, "usage: ovixbench distort wave|morph|lens|swirl|fisheye|glass|sketch IN [--reference] "
                             "[--out FILE.ppm] [--repeat N]\n");
        return 2;
    }
    TPxBitmap source;
    if (!ovixbench::LoadPicture24(args[1], source))
        return 1;
    TPxBitmap work;
    TBitmap platform;
    using clock = std::chrono::steady_clock;
    double best = 1e300, total = 0;
    for (int i = 0; i < repeat; ++i) {
        if (px)
            work.Assign(source);
        else
            source.CopyToTBitmap(platform);
        const auto t0 = clock::now();
        if (px)
            px(work);
        else
            eff(platform);
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("distort %s%s %dx%d: best %.3f ms, mean %.3f ms over %d runs\n", qPrintable(name),
                reference ? " (reference)" : "", source.Width(), source.Height(), best, total / repeat, repeat);
    if (!out.isEmpty()) {
        if (eff)
            work.CopyFromTBitmap(platform);
        if (!ovixbench::WritePortable(work, out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("distort", "wave|morph|lens|swirl|fisheye|glass|sketch IN [--reference] [--out FILE.ppm]",
                  RunDistort);

// Slow artistic effects on a made-up picture:
//   ovixbench zyceffect oil|skin|skinfixed [--size WxH] [--reference] [--repeat N]
// oil: oil paint radius 5; skin: skin smoothing as the portrait tool runs it
// (radius 15, adaptive window, lower bound 60); skinfixed: the same with a
// fixed window (its rows may run in parallel). The picture (2000x1500 by
// default) is a gradient with noise. --reference runs the single-thread path.
// Only the effect is timed, on a fresh copy each run.
#include "bench/ovixbench.h"
#include "platform/graphics/Bitmap.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/uZyCEffect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

void MakeBenchPicture(TBitmap &B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    uint32_t s = 12345;
    for (int y = 0; y < H; ++y) {
        uint8_t *p = B.ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3) {
            s = s * 1664525u + 1013904223u;
            const int noise = int(s >> 28) - 8;
            p[0] = uint8_t(std::clamp(x * 255 / W + noise, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / H + noise, 0, 255));
            p[2] = uint8_t(std::clamp((x + y) * 255 / (W + H) + noise, 0, 255));
        }
    }
}

int RunZyCEffect(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "3").toInt());
    const QStringList size = ovixbench::TakeOption(args, "--size", "2000x1500").split('x');
    const bool reference = args.removeAll(QStringLiteral("--reference")) > 0;
    const QString name = args.value(0);
    std::function<void(TZyCEffect &, TBitmap &)> effect;
    if (name == "oil")
        effect = [](TZyCEffect &E, TBitmap &B) { E.OilPaint(B, 5); };
    else if (name == "skin")
        effect = [](TZyCEffect &E, TBitmap &B) { E.SmoothSkin(B, 15, false, true, 255, 60); };
    else if (name == "skinfixed")
        effect = [](TZyCEffect &E, TBitmap &B) { E.SmoothSkin(B, 15, false, false, 255, 60); };
    const int w = size.value(0).toInt(), h = size.value(1).toInt();
    if (!effect || args.size() != 1 || w < 1 || h < 1) {
        std::fprintf(stderr, "usage: ovixbench zyceffect oil|skin|skinfixed [--size WxH] [--reference] [--repeat N]\n");
        return 2;
    }
    TBitmap source, work;
    MakeBenchPicture(source, w, h);
    EffSetParallel(!reference);
    using clock = std::chrono::steady_clock;
    double best = 1e300, total = 0;
    for (int i = 0; i < repeat; ++i) {
        work.Assign(source);
        TZyCEffect e;
        const auto t0 = clock::now();
        effect(e, work);
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("zyceffect %s%s %dx%d: best %.3f ms, mean %.3f ms over %d runs\n", qPrintable(name),
                reference ? " (reference)" : "", w, h, best, total / repeat, repeat);
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("zyceffect", "oil|skin|skinfixed [--size WxH] [--reference] [--repeat N]", RunZyCEffect);

// Rotation of one picture by an angle in degrees:
//   ovixbench rotate IN ANGLE [--quality 0|1|2] [--out FILE.ppm] [--repeat N]
// Quality 1 (the default) is the bilinear 24-bit rotation, 2 bicubic, 0 the
// nearest-neighbour rotation. The picture is read by the codec framework and
// made 24-bit; only the rotation is timed (on a fresh copy each run).
#include "bench/ovixbench.h"
#include "bench/benchio.h"
#include "processing/imageproc/rotatekernels.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

int RunRotate(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const QString out = ovixbench::TakeOption(args, "--out");
    bool ok = true;
    const int quality = ovixbench::TakeOption(args, "--quality", "1").toInt(&ok);
    double angle = 0;
    if (ok && args.size() == 2)
        angle = args[1].toDouble(&ok);
    if (!ok || args.size() != 2 || quality < 0 || quality > 2) {
        std::fprintf(stderr, "usage: ovixbench rotate IN ANGLE [--quality 0|1|2] [--out FILE.ppm] [--repeat N]\n");
        return 2;
    }
    TPxBitmap source;
    if (!ovixbench::LoadPicture24(args[0], source))
        return 1;
    TPxBitmap work;
    using clock = std::chrono::steady_clock;
    double best = 1e300, total = 0;
    for (int i = 0; i < repeat; ++i) {
        work.Assign(source);
        const auto t0 = clock::now();
        if (quality == 0)
            PxRotateNearest(work, 0, nullptr, angle);
        else
            PxRotateSmooth24(work, 0, uint8_t(quality), angle);
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("rotate %g q%d %dx%d -> %dx%d: best %.3f ms, mean %.3f ms over %d runs\n", angle, quality,
                source.Width(), source.Height(), work.Width(), work.Height(), best, total / repeat, repeat);
    if (!out.isEmpty() && !ovixbench::WritePortable(work, out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("rotate", "IN ANGLE [--quality 0|1|2] [--out FILE.ppm]", RunRotate);

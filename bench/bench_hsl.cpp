// Hue shift and histogram equalisation of one picture through the
// image-processing component:
//   ovixbench hsl IN [--op hslvar|hsvvar|autoeq|all] [--params H,S,L] [--out FILE.ppm] [--repeat N]
// The picture is read by the codec framework (QImage for what it cannot read)
// and made 24-bit; only the operation is timed (on a fresh copy each run,
// AutoUndo off).
#include "bench/ovixbench.h"
#include "bench/benchio.h"
#include "codecs/pixkitio.h"
#include "processing/imageproc/pixkitproc.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

int RunHsl(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const QString out = ovixbench::TakeOption(args, "--out");
    const QString op = ovixbench::TakeOption(args, "--op", "all");
    const QStringList params = ovixbench::TakeOption(args, "--params", "30,20,10").split(',');
    const QStringList ops = op == "all" ? QStringList{"hslvar", "hsvvar", "autoeq"} : QStringList{op};
    bool ok = args.size() == 1 && params.size() == 3;
    int p[3] = {0, 0, 0};
    for (int i = 0; ok && i < 3; ++i)
        p[i] = params[i].toInt(&ok);
    for (const QString &o : ops)
        ok = ok && (o == "hslvar" || o == "hsvvar" || o == "autoeq");
    if (!ok) {
        std::fprintf(stderr, "usage: ovixbench hsl IN [--op hslvar|hsvvar|autoeq|all] [--params H,S,L] "
                             "[--out FILE.ppm] [--repeat N]\n");
        return 2;
    }
    TPxBitmap source;
    if (!ovixbench::LoadPicture24(args[0], source))
        return 1;

    TPxBitmap work;
    TPixKitProc proc;
    proc.SetAttachedPxBitmap(&work);
    for (const QString &o : ops) {
        using clock = std::chrono::steady_clock;
        double best = 1e300, total = 0;
        for (int i = 0; i < repeat; ++i) {
            work.Assign(source);
            const auto t0 = clock::now();
            if (o == "hslvar")
                proc.HSLvar(p[0], p[1], p[2]);
            else if (o == "hsvvar")
                proc.HSVvar(p[0], p[1], p[2]);
            else
                proc.HistAutoEqualize();
            const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
            best = std::min(best, ms);
            total += ms;
        }
        std::printf("%s %dx%d: best %.3f ms, mean %.3f ms over %d runs\n", qPrintable(o), source.Width(),
                    source.Height(), best, total / repeat, repeat);
    }
    if (!out.isEmpty() && !ovixbench::WritePortable(work, out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("hsl", "IN [--op hslvar|hsvvar|autoeq|all] [--params H,S,L] [--out FILE.ppm]", RunHsl);

// SmoothResize of one picture: ovixbench resize IN W H MODE [--out FILE.ppm] [--repeat N]
// A height of 0 keeps the aspect ratio. The picture is read through our codecs
// into a 24-bit TBitmap; only SmoothResize is timed.
#include "bench/ovixbench.h"
#include "bench/benchio.h"
#include "core/MyZyImage.h"
#include "platform/graphics/Bitmap.h"

#include <cmath>
#include <cstdio>

static int RunResize(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const int repeat = ovixbench::TakeOption(args, "--repeat", "5").toInt();
    const QString out = ovixbench::TakeOption(args, "--out");
    bool okW = false, okH = false, okM = false;
    const int w = args.size() == 4 ? args[1].toInt(&okW) : 0;
    int h = args.size() == 4 ? args[2].toInt(&okH) : 0;
    const int mode = args.size() == 4 ? args[3].toInt(&okM) : 0;
    if (!okW || !okH || !okM || w <= 0 || h < 0) {
        std::fprintf(stderr, "usage: ovixbench resize IN W H MODE [--out FILE.ppm] [--repeat N]\n");
        return 2;
    }
    TBitmap source;
    if (!ovixbench::LoadPicture24(args[0], source))
        return 1;
    if (h == 0)
        h = std::max(1, int(std::lround(double(w) * source.Height() / source.Width())));

    TBitmap dest;
    ovixbench::TimeIt(QStringLiteral("resize %1x%2 -> %3x%4 mode %5")
                          .arg(source.Width())
                          .arg(source.Height())
                          .arg(w)
                          .arg(h)
                          .arg(mode)
                          .toStdString(),
                      repeat, [&] { SmoothResize(dest, source, w, h, mode); });
    if (!out.isEmpty()) {
        dest.SetPixelFormat(pf24bit);
        if (!ovixbench::WritePpm(dest, out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}

OVIXBENCH_COMMAND("resize", "IN W H MODE [--out FILE.ppm]  (H 0 keeps the aspect ratio)", RunResize);

// Edge map of one picture (window 7, hysteresis on, no thinning, smoothing
// 0.9, ratio 0.99: the settings of the skew detection):
//   ovixbench edges IN [--out FILE.pbm] [--repeat N]
// The picture is read by the codec framework and made 24-bit; only the edge
// detection is timed.
#include "bench/ovixbench.h"
#include "bench/benchio.h"
#include "processing/imageproc/shencastan.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Binary PBM (1 = black) of a 1-bit picture (set bit = white).
bool WritePbm(const TPxBitmap &Bits, const QString &Name)
{
    QFile f(Name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("P4\n%1 %2\n").arg(Bits.Width()).arg(Bits.Height()).toLatin1());
    std::vector<char> row(size_t((Bits.Width() + 7) / 8));
    for (int y = 0; y < Bits.Height(); ++y) {
        const uint8_t *s = Bits.ScanLine(y);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = char(~s[i]);
        if (f.write(row.data(), qint64(row.size())) != qint64(row.size()))
            return false;
    }
    return true;
}

int RunEdges(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const QString out = ovixbench::TakeOption(args, "--out");
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: ovixbench edges IN [--out FILE.pbm] [--repeat N]\n");
        return 2;
    }
    TPxBitmap source;
    if (!ovixbench::LoadPicture24(args[0], source))
        return 1;
    TPxBitmap edges;
    using clock = std::chrono::steady_clock;
    double best = 1e300, total = 0;
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = clock::now();
        PxEdgeDetectShenCastan(source, edges, 7, {}, nullptr, true, 0, 0.9, 0.99);
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("edges %dx%d: best %.3f ms, mean %.3f ms over %d runs\n", source.Width(), source.Height(), best,
                total / repeat, repeat);
    if (!out.isEmpty() && !WritePbm(edges, out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("edges", "IN [--out FILE.pbm]", RunEdges);

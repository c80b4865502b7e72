// Lossless JPEG transform of a file: ovixbench transform FILE OP [--out FILE.jpg] [--repeat N]
// OP is one of none, fliph, flipv, transpose, transverse, rot90, rot180, rot270. Comments
// are copied, other markers not. The file is read once; each run transforms it in memory.
#include "bench/ovixbench.h"
#include "codecs/jpegcodec.h"

#include <QFile>
#include <atomic>
#include <cstdio>

namespace {

int TransformCode(const QString &Name)
{
    static const char *const Names[] = {"none", "", "fliph", "flipv", "transpose",
                                        "transverse", "rot90", "rot180", "rot270"};
    for (int i = 0; i < 9; ++i)
        if (Names[i][0] && Name == QLatin1String(Names[i]))
            return i;
    return -1;
}

int RunTransform(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "5").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    const int Code = Args.size() == 2 ? TransformCode(Args[1]) : -1;
    if (Code < 0) {
        std::fprintf(stderr, "usage: ovixbench transform FILE none|fliph|flipv|transpose|transverse|rot90|"
                             "rot180|rot270 [--out OUT.jpg] [--repeat N]\n");
        return 2;
    }
    TMemoryStream Source, Result;
    try {
        Source.LoadFromFile(Args[0]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(Args[0]), e.what());
        return 1;
    }
    std::atomic<bool> Aborting{false};
    ovixbench::TimeIt("transform", Repeat, [&] {
        Source.SetPosition(0);
        Result.SetSize(0);
        TCodecProgress Progress;
        Progress.Aborting = &Aborting;
        JpegTransformStream(Source, Result, Progress, false, QRect(), jcmComments, false, Code);
    });
    if (Aborting) {
        std::fprintf(stderr, "cannot transform %s\n", qPrintable(Args[0]));
        return 1;
    }
    std::printf("%s: %lld bytes\n", qPrintable(Args[0]), static_cast<long long>(Result.GetSize()));
    // Written plainly, as the command-line tools write theirs (no flush to disk).
    QFile File(Out);
    if (!Out.isEmpty() && (!File.open(QIODevice::WriteOnly) ||
                           File.write(static_cast<const char *>(Result.Memory()), Result.GetSize()) != Result.GetSize())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("transform", "FILE none|fliph|flipv|transpose|transverse|rot90|rot180|rot270 [--out OUT.jpg]",
                  RunTransform);

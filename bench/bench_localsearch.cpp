// The walk of the local picture search against find(1) with the same tests:
//   ovixbench localsearch FOLDER [--make N] [--mask M] [--min B] [--max B] [--repeat N]
// Walks FOLDER with its sub-folders for names matching M (default "*7*") whose
// size lies within B..B bytes, and runs "find FOLDER -type f -iname M -size ..."
// the same number of times; prints the best time of each, their ratio and the
// number of files each found. --make N first fills an empty FOLDER with N files
// in folders of 1,000, of sizes from 1 to 4,000 bytes.
#include "bench/ovixbench.h"
#include "browser/uLocalSearch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

int MakeTree(const QString &Folder, int Count)
{
    QDir().mkpath(Folder);
    if (!QDir(Folder).isEmpty()) {
        std::fprintf(stderr, "localsearch: %s is not empty; --make needs an empty folder\n", qPrintable(Folder));
        return -1;
    }
    static const char *const Ext[] = {"jpg", "png", "gif", "tif", "bmp", "txt"};
    const QByteArray Fill(4000, 'x');
    for (int i = 0; i < Count; ++i) {
        const QString Sub = QStringLiteral("%1/d%2/e%3").arg(Folder).arg(i / 10000).arg(i / 1000 % 10);
        if (i % 1000 == 0)
            QDir().mkpath(Sub);
        QFile F(QStringLiteral("%1/IMG_%2.%3").arg(Sub).arg(i, 6, 10, QChar('0')).arg(Ext[i % 6]));
        if (!F.open(QIODevice::WriteOnly))
            return -1;
        F.write(Fill.constData(), 1 + (i * 7919) % 4000);
    }
    return Count;
}

int RunLocalSearch(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const int make = ovixbench::TakeOption(args, "--make", "0").toInt();
    const QString mask = ovixbench::TakeOption(args, "--mask", "*7*");
    const qint64 min = ovixbench::TakeOption(args, "--min", "1000").toLongLong();
    const qint64 max = ovixbench::TakeOption(args, "--max", "3000").toLongLong();
    if (args.size() != 1 || min < 1 || max < min)
        return 2;
    const QString folder = QDir(args.at(0)).absolutePath();
    if (make > 0 && MakeTree(folder, make) < 0)
        return 1;

    TSearchStep step;
    step.Folder = folder;
    step.Mask = mask;
    step.SubFolders = true;
    step.SizeMin = min;
    step.SizeMax = max;
    using clock = std::chrono::steady_clock;
    double ours = 1e300, theirs = 1e300;
    int found = 0;
    for (int i = 0; i < repeat; ++i) {
        std::atomic<bool> cancel{false};
        int n = 0;
        const auto t0 = clock::now();
        RunSearchWalk(step, cancel, [&n](const QByteArray &, const QByteArray &) { ++n; });
        ours = std::min(ours, std::chrono::duration<double, std::milli>(clock::now() - t0).count());
        found = n;
    }
    // find's "+N" and "-N" are strict: the same inclusive bounds.
    const QStringList findArgs = {folder, "-type", "f", "-iname", mask, "-size", QStringLiteral("+%1c").arg(min - 1),
                                  "-size", QStringLiteral("-%1c").arg(max + 1)};
    for (int i = 0; i < repeat; ++i) {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        const auto t0 = clock::now();
        find.start("find", findArgs);
        if (!find.waitForFinished(-1) || find.exitCode() != 0) {
            std::fprintf(stderr, "localsearch: find failed\n");
            return 1;
        }
        theirs = std::min(theirs, std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
    QProcess count;
    count.start("find", findArgs);
    count.waitForFinished(-1);
    const int findFound = int(count.readAllStandardOutput().count('\n'));
    std::printf("local search: best %.3f ms, %d files\nfind:         best %.3f ms, %d files\nratio %.2f\n", ours,
                found, theirs, findFound, ours / theirs);
    return found == findFound ? 0 : 1;
}

} // namespace

OVIXBENCH_COMMAND("localsearch", "FOLDER [--make N] [--mask M] [--min B] [--max B] [--repeat N]", RunLocalSearch);

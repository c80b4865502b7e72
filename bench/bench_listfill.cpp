// Filling and scrolling the thumbnail file list:
//   ovixbench listfill FOLDER [--make N] [--repeat N] [--size S]
// Fills the list for FOLDER in thumbnail style (entries read, nodes and both
// views' models built) and reports the time per 1,000 entries; then scrolls an
// 800 x 600 list offscreen from top to bottom, one visible page at a time, and
// reports the paint time of each step. Thumbnails stay pending throughout.
// --make N first fills an empty FOLDER with N small files named like pictures.
#include "bench/ovixbench.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

int MakeFiles(const QString &Folder, int Count)
{
    QDir().mkpath(Folder);
    if (!QDir(Folder).isEmpty()) {
        std::fprintf(stderr, "listfill: %s is not empty; --make needs an empty folder\n", qPrintable(Folder));
        return -1;
    }
    static const char *const Ext[] = {"jpg", "png", "gif", "tif", "bmp", "txt"};
    for (int i = 0; i < Count; ++i) {
        QFile F(QStringLiteral("%1/IMG_%2.%3").arg(Folder).arg(i, 5, 10, QChar('0')).arg(Ext[i % 6]));
        if (!F.open(QIODevice::WriteOnly))
            return -1;
        F.write("x");
    }
    return Count;
}

int RunListFill(const QStringList &ArgsIn)
{
    QStringList args = ArgsIn;
    const int repeat = std::max(1, ovixbench::TakeOption(args, "--repeat", "5").toInt());
    const int make = ovixbench::TakeOption(args, "--make", "0").toInt();
    const int size = ovixbench::TakeOption(args, "--size", "120").toInt();
    if (args.size() != 1)
        return 2;
    const QString folder = QDir(args.at(0)).absolutePath();
    if (make > 0 && MakeFiles(folder, make) < 0)
        return 1;

    TVirtualExplorerListviewEx list;
    list.resize(800, 600);
    list.SetViewStyle(vsxThumbs);
    list.ThumbsOptions().CacheOptions().CacheProcessing = tcpAscending;
    list.ThumbsOptions().SetThumbSize(size);
    using clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        list.BrowseTo(QDir::rootPath()); // leave, so every run fills afresh
        const auto t0 = clock::now();
        if (!list.BrowseTo(folder)) {
            std::fprintf(stderr, "listfill: cannot read %s\n", qPrintable(folder));
            return 1;
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
    const int count = list.RootChildCount();
    std::printf("fill %d entries: best %.3f ms over %d runs, %.3f ms per 1,000 entries\n", count, best, repeat,
                count ? best * 1000.0 / count : 0.0);

    int cells = 0;
    list.OnThumbsDrawBefore = [&](TCustomVirtualExplorerListviewEx *, QPainter *, int, PThumbnailData,
                                  const QRect &, const QRect &, bool &) { ++cells; };
    list.show();
    QCoreApplication::processEvents();
    TOLEListview *view = list.ListView();
    view->viewport()->repaint();
    QScrollBar *bar = view->verticalScrollBar();
    std::vector<double> steps;
    for (int pos = 0;; pos += view->viewport()->height()) {
        bar->setValue(pos);
        const auto t0 = clock::now();
        view->viewport()->repaint();
        steps.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
        if (bar->value() >= bar->maximum())
            break;
    }
    if (qEnvironmentVariableIsSet("OVIX_LISTFILL_STEPS"))
        for (size_t i = 0; i < steps.size(); ++i)
            std::printf("step %zu: %.3f ms\n", i, steps[i]);
    double total = 0, worst = 0;
    for (double s : steps) {
        total += s;
        worst = std::max(worst, s);
    }
    std::sort(steps.begin(), steps.end());
    std::printf("scroll %zu steps (%d cells painted): mean %.3f ms, median %.3f ms, worst %.3f ms per step\n",
                steps.size(), cells, total / steps.size(), steps[steps.size() / 2], worst);
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("listfill", "FOLDER [--make N] [--repeat N] [--size S]", RunListFill);

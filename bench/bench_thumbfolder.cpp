// The file list's thumbnail worker over a folder, as the browser runs it:
//   ovixbench thumbfolder FOLDER [--cold-only] [--repeat N]
// Cold: the list shows FOLDER with an empty central cache and every item is
// requested; timed until the last thumbnail is back on the main thread. The
// cache is then saved. Warm: a new list reads the cache file and validates
// every item (reported per 100); then each cached thumbnail is decoded for
// display, reported apart (painting decodes only the visible ones).
#include "bench/ovixbench.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

bool AllDone(TCustomVirtualExplorerListviewEx &List)
{
    for (int i = 0; i < List.RootChildCount(); ++i)
        if (List.GetChildByIndex(i)->Thumb.State == 1)
            return false;
    return true;
}

void Configure(TCustomVirtualExplorerListviewEx &List, const QString &Central)
{
    List.resize(800, 600);
    List.SetViewStyle(vsxThumbs);
    TThumbsCacheOptions &C = List.ThumbsOptions().CacheOptions();
    C.AutoLoad = true;
    C.AutoSave = true;
    C.CacheProcessing = tcpAscending;
    C.SetCentralFolder(Central);
}

int RunThumbFolder(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const bool ColdOnly = Args.removeAll("--cold-only") > 0;
    const int Repeat = std::max(1, ovixbench::TakeOption(Args, "--repeat", "1").toInt());
    if (Args.size() != 1) {
        std::fprintf(stderr, "usage: ovixbench thumbfolder FOLDER [--cold-only] [--repeat N]\n");
        return 2;
    }
    const QString Folder = QDir(Args[0]).absolutePath();
    using Clock = std::chrono::steady_clock;
    auto Ms = [](Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double, std::milli>(B - A).count(); };
    double BestCold = 1e300, BestWarm = 1e300, BestDecode = 1e300;
    int Items = 0, Made = 0;
    for (int Run = 0; Run < Repeat; ++Run) {
        QTemporaryDir Central;
        {
            TVirtualExplorerListviewEx List;
            Configure(List, Central.path());
            const auto T0 = Clock::now();
            if (!List.BrowseTo(Folder))
                return 1;
            Items = List.RootChildCount();
            List.RequestImages(0, Items - 1);
            while (!AllDone(List))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            BestCold = std::min(BestCold, Ms(T0, Clock::now()));
            Made = List.ThumbsOptions().CacheOptions().Cache.Count();
            List.ThumbsOptions().CacheOptions().Save();
        }
        if (ColdOnly)
            continue;
        TVirtualExplorerListviewEx List;
        Configure(List, Central.path());
        const auto T0 = Clock::now();
        List.BrowseTo(Folder); // reads the cache file
        List.RequestImages(0, List.RootChildCount() - 1);
        const auto T1 = Clock::now();
        TThumbsCache &Cache = List.ThumbsOptions().CacheOptions().Cache;
        QImage Picture;
        for (int i = 0; i < Cache.Count(); ++i)
            Cache.ReadThumbnail(i, Picture);
        BestWarm = std::min(BestWarm, Ms(T0, T1));
        BestDecode = std::min(BestDecode, Ms(T1, Clock::now()));
        if (!AllDone(List) || List.ThumbThreadIfAny())
            std::fprintf(stderr, "thumbfolder: the warm run made thumbnails again\n");
        List.ThumbsOptions().CacheOptions().AutoSave = false;
    }
    std::printf("%d items, %d thumbnails, %u threads\n", Items, Made, std::max(1u, std::thread::hardware_concurrency()));
    std::printf("cold: %.1f ms (%.2f ms per thumbnail)\n", BestCold, BestCold / std::max(Made, 1));
    if (!ColdOnly) {
        std::printf("warm: %.2f ms (%.2f ms per 100 thumbnails): cache file read, every item validated\n", BestWarm,
                    BestWarm * 100 / std::max(Made, 1));
        std::printf("decoding them for display: %.2f ms (%.2f ms per 100)\n", BestDecode,
                    BestDecode * 100 / std::max(Made, 1));
    }
    return Made > 0 ? 0 : 1;
}

} // namespace

OVIXBENCH_COMMAND("thumbfolder", "FOLDER [--cold-only] [--repeat N]", RunThumbFolder);

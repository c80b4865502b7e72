// A batch scheme over a folder of pictures:
//   ovixbench batch SCHEME FOLDER OUT [--threads N] [--repeat N]
// Every picture of FOLDER as its file list shows it runs the scheme's ticked actions;
// results go to OUT with numbered names when they exist. The whole run is timed.
#include "bench/ovixbench.h"
#include "batch/uBatchAction.h"
#include "batch/uBatchRunner.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "platform/files/FolderPictures.h"
#include "platform/rtl/AnsiString.h"

#include <QDir>
#include <cstdio>

static int RunBatch(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const int repeat = ovixbench::TakeOption(args, "--repeat", "1").toInt();
    const int threads = ovixbench::TakeOption(args, "--threads", "0").toInt();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: ovixbench batch SCHEME FOLDER OUT [--threads N] [--repeat N]\n");
        return 2;
    }
    const QString actions = LoadSchemeActions(args[0]);
    if (actions.isEmpty()) {
        std::fprintf(stderr, "no actions in %s\n", qPrintable(args[0]));
        return 1;
    }
    TFolderPictureOptions options;
    options.IsPicture = [](const QString &name) { return IsPictureFile(WideToAnsiPath(name)); };
    QStringList unreadable;
    const QStringList files = CollectFolderPictures(args[1], options, &unreadable);
    // No text path reaches these: the batch cannot take them, and says so.
    if (!unreadable.isEmpty()) {
        std::fprintf(stderr, "%d pictures left out, their names are not text:\n", int(unreadable.size()));
        for (const QString &name : unreadable)
            std::fprintf(stderr, "  %s\n", qPrintable(name));
    }
    QDir().mkpath(args[2]);

    TBatchReport report;
    ovixbench::TimeIt(QStringLiteral("batch %1 pictures").arg(files.size()).toStdString(), repeat, [&] {
        TBatchRunner runner;
        runner.SetActionText(actions);
        runner.Files = files;
        runner.Info.SaveToSelf = 0;
        runner.Info.SaveTo = args[2];
        runner.Threads = threads;
        report = runner.Run();
    });
    std::printf("%s\n", qPrintable(report.Summary()));
    return report.Failed() == 0 && report.Error.isEmpty() ? 0 : 1;
}

OVIXBENCH_COMMAND("batch", "SCHEME FOLDER OUT [--threads N]  (a batch scheme over every picture of FOLDER)", RunBatch);

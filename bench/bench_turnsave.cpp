// A picture turned right and written, as each window does it; one run timed, on
// a copy of FILE made untimed in the folder of OUT (default FILE's folder):
//   ovixbench turnsave FILE --via qview|file|batch [--out FOLDER]
// qview: the quick viewer opens the copy, Shift+2 turns what it shows, and the
// save over the file (Ctrl+S, 确定) writes it; file: TurnPictureFile over the
// copy (the browser's turn); batch: a scheme of one right turn into FOLDER.
// Prints the time of the turn and save and the process's resident memory
// before it and its peak meanwhile.
#include "bench/ovixbench.h"
#include "batch/uBatchAction.h"
#include "batch/uBatchRunner.h"
#include "codecs/pxformats.h"
#include "core/uZyImageSave.h"
#include "quickview/uViewMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// VmRSS or VmHWM of this process in MB.
long StatusMB(const char *Key)
{
    std::ifstream In("/proc/self/status");
    std::string Line;
    while (std::getline(In, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stol(Line.substr(std::string(Key).size() + 1)) / 1024;
    return -1;
}

// The peak is counted from here on.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool WaitLoaded(QView::TfmView &View, const QString &File)
{
    QEventLoop Loop;
    bool Done = false;
    auto C = QObject::connect(&View, &QView::TfmView::LoadDone, &Loop, [&] {
        Done = true;
        Loop.quit();
    });
    QTimer::singleShot(120000, &Loop, &QEventLoop::quit);
    View.RequestOpen(File);
    if (!Done)
        Loop.exec();
    QObject::disconnect(C);
    return Done;
}

int RunTurnSave(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const QString Via = ovixbench::TakeOption(Args, "--via", "file");
    QString Out = ovixbench::TakeOption(Args, "--out");
    if (Args.size() != 1 || (Via != "qview" && Via != "file" && Via != "batch")) {
        std::fprintf(stderr, "usage: ovixbench turnsave FILE --via qview|file|batch [--out FOLDER]\n");
        return 2;
    }
    const QFileInfo In(Args[0]);
    if (Out.isEmpty())
        Out = In.absolutePath();
    QDir().mkpath(Out);
    const QString Work = Out + QStringLiteral("/turnsave-") + In.fileName();
    QFile::remove(Work);
    if (!QFile::copy(In.absoluteFilePath(), Work)) {
        std::fprintf(stderr, "cannot copy to %s\n", qPrintable(Work));
        return 1;
    }
    PxCodecStartup();
    bool Ok = false;
    long Before = 0;
    QElapsedTimer T;
    if (Via == "qview") {
        QView::TfmView View;
        View.FitBox = QSize(1920, 1080 - 80);
        View.setWindowFlags(Qt::FramelessWindowHint);
        View.resize(1920, 1080);
        View.show();
        if (!WaitLoaded(View, Work)) {
            std::fprintf(stderr, "not loaded: %s\n", qPrintable(Work));
            return 1;
        }
        ResetPeak();
        Before = StatusMB("VmRSS:");
        T.start();
        View.FormKeyDown(Qt::Key_2, Qt::ShiftModifier);
        const double TurnMs = T.nsecsElapsed() / 1e6;
        TFileStamp Read;
        Ok = !View.KeepsOutsideChange(Work, &Read) && View.WritePicture(Work, Work, &Read);
        std::printf("turn on screen %.1f ms\n", TurnMs);
    } else if (Via == "file") {
        ResetPeak();
        Before = StatusMB("VmRSS:");
        T.start();
        Ok = TurnPictureFile(Work, Work, 3);
    } else {
        TRotateAction A;
        A.Type = 2;
        A.UnLoss = 1;
        A.WithPrefix = false;
        const QString Into = Out + QStringLiteral("/turned");
        QDir(Into).removeRecursively();
        QDir().mkpath(Into);
        ResetPeak();
        Before = StatusMB("VmRSS:");
        T.start();
        TBatchRunner Runner;
        Runner.SetActionText(A.Format());
        Runner.Files = QStringList{Work};
        Runner.Info.SaveToSelf = 0;
        Runner.Info.SaveTo = Into;
        const TBatchReport Report = Runner.Run();
        Ok = Report.Failed() == 0 && Report.Error.isEmpty();
        std::printf("%s\n", qPrintable(Report.Summary()));
    }
    const double Ms = T.nsecsElapsed() / 1e6;
    std::printf("turnsave %s %s: %s in %.0f ms, rss before %ld MB, peak %ld MB\n", qPrintable(Via),
                qPrintable(In.fileName()), Ok ? "written" : "FAILED", Ms, Before, StatusMB("VmHWM:"));
    if (!Ok)
        std::fprintf(stderr, "%s\n", qPrintable(LastSaveFailure()));
    return Ok ? 0 : 1;
}

} // namespace

OVIXBENCH_COMMAND("turnsave", "FILE --via qview|file|batch [--out FOLDER]  (a right turn saved)", RunTurnSave);

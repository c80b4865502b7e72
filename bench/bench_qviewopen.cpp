// The quick viewer opening a picture: its window built offscreen at 1920 x
// 1080, the time from asking for the picture until it is painted fitted.
#include "bench/ovixbench.h"
#include "codecs/pxformats.h"
#include "quickview/uViewMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

using QViewWindow = QView::TfmView; // the view window's TfmView shares the unity unit

// Runs Start and waits (at most a minute) for the window's next completed load.
bool WaitLoad(QViewWindow &View, const std::function<void()> &Start)
{
    QEventLoop Loop;
    bool Done = false;
    auto C = QObject::connect(&View, &QViewWindow::LoadDone, &Loop, [&] {
        Done = true;
        Loop.quit();
    });
    QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
    Start();
    if (!Done)
        Loop.exec();
    QObject::disconnect(C);
    return Done;
}

int RunQViewOpen(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    int Repeat = ovixbench::TakeOption(Args, "--repeat", "1").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    const bool Step = Args.removeAll(QStringLiteral("--step")) > 0;
    if (Args.size() != 1) {
        std::fprintf(stderr, "usage: ovixbench qviewopen FILE [--step] [--repeat N] [--out FILE.ppm]\n");
        return 2;
    }
    PxCodecStartup();
    QViewWindow View;
    View.FitBox = QSize(1920, 1080 - 80);
    View.setWindowFlags(Qt::FramelessWindowHint);
    View.resize(1920, 1080);
    View.show();
    bool First = true, Ok = true;
    QImage Shown;
    if (Step) {
        // Next from FILE to the picture after it while the banner's neighbours are still being
        // made; back again between runs (not timed).
        Ok = WaitLoad(View, [&] { View.RequestOpen(Args[0]); });
        double Best = 1e300, Total = 0;
        const int Runs = std::max(1, Repeat);
        for (int Run = 0; Run < Runs; ++Run) {
            QElapsedTimer T;
            T.start();
            Ok = WaitLoad(View, [&] { View.tBtnFirstImageClick(2); }) && View.CurrentIndex() == 1 && Ok;
            const double Ms = T.nsecsElapsed() / 1e6;
            Best = std::min(Best, Ms);
            Total += Ms;
            Shown = View.ImageCC1->grab().toImage();
            if (Run + 1 < Runs)
                Ok = WaitLoad(View, [&] { View.tBtnFirstImageClick(1); }) && Ok;
        }
        std::printf("qviewstep: best %.3f ms, mean %.3f ms over %d runs\n", Best, Total / Runs, Runs);
        Repeat = 0;
    }
    if (Repeat > 0)
        ovixbench::TimeIt("qviewopen", Repeat, [&] {
            Ok = WaitLoad(View, [&] {
                if (First)
                    View.RequestOpen(Args[0]);
                else
                    View.RestartLoader();
            }) && Ok;
            First = false;
            Shown = View.ImageCC1->grab().toImage();
        });
    std::printf("%s: %dx%d shown %dx%d in %dx%d, zoom %.0f%%\n", qPrintable(Args[0]), View.PictureWidth(),
                View.PictureHeight(), View.ImageCC1->DisplaySize().width(), View.ImageCC1->DisplaySize().height(),
                View.ImageCC1->width(), View.ImageCC1->height(), View.ImageCC1->GetZoom() * 100);
    if (View.LblNote->isVisibleTo(&View))
        std::printf("note: %s\n", qPrintable(View.LblNote->text()));
    if (!Out.isEmpty())
        Shown.save(Out, "PPM");
    return Ok && View.PictureWidth() > 0 ? 0 : 1;
}

} // namespace

OVIXBENCH_COMMAND("qviewopen", "FILE [--step] [--repeat N] [--out FILE.ppm]", RunQViewOpen);

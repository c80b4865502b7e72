// The quick viewer opening a picture: its window built offscreen at 1920 x
// 1080, the time from asking for the picture until it is painted fitted.
#include "bench/ovixbench.h"
#include "codecs/pxformats.h"
#include "quickview/uViewMain.h"

#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QTimer>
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
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "1").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    if (Args.size() != 1) {
        std::fprintf(stderr, "usage: ovixbench qviewopen FILE [--repeat N] [--out FILE.ppm]\n");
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

OVIXBENCH_COMMAND("qviewopen", "FILE [--repeat N] [--out FILE.ppm]", RunQViewOpen);

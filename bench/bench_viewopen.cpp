// The view window opening a picture: from the open request until the picture
// is painted fitted in a 1920 x 1080 window (offscreen).
#include "bench/ovixbench.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/ui/MyZyImage.h"
#include "viewer/uView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

int RunViewOpen(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "1").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    if (Args.size() != 1) {
        std::fprintf(stderr, "usage: ovixbench viewopen FILE [--repeat N] [--out PNG]\n");
        return 2;
    }
    PxCodecStartup();
    TfmView View;
    View.FormCreate();
    View.setWindowState(Qt::WindowNoState);
    View.setGeometry(0, 0, 1920, 1080);
    MyViewContent.SizeMode = 0;
    View.show();
    View.FileList = QStringList{Args[0]};
    View.ViewMode = vmCache;
    bool Shown = true;
    QPixmap Shot;
    double Best = 1e300, Total = 0;
    const int Runs = std::max(1, Repeat);
    for (int Run = 0; Run < Runs; ++Run) {
        const auto T0 = std::chrono::steady_clock::now();
        View.Image1->Clear();
        MyViewContent.FileIndex = 0;
        View.LoadAndShowPicture(QString(), false);
        // Painting makes the fitted copy.
        Shot = View.Image1->grab();
        const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
        Best = std::min(Best, Ms);
        Total += Ms;
        Shown = Shown && !Shot.isNull() && View.Image1->Picture().Width() > 0;
        // The full picture arrives before the next run (not timed).
        QElapsedTimer Wait;
        Wait.start();
        while (View.FullPicturePending() && Wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        Shown = Shown && View.HasStillPicture();
    }
    std::printf("viewopen: best %.3f ms, mean %.3f ms over %d runs\n", Best, Total / Runs, Runs);
    std::printf("shown %dx%d of %dx%d\n", View.Image1->width(), View.Image1->height(),
                View.Image1->Picture().Width(), View.Image1->Picture().Height());
    if (!Out.isEmpty())
        Shot.save(Out);
    View.FormDestroy();
    return Shown ? 0 : 1;
}

OVIXBENCH_COMMAND("viewopen", "FILE [--repeat N] [--out PNG]", RunViewOpen);

} // namespace

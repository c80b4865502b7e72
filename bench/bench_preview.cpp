// The main window's preview of a selected picture: from the file name to the
// preview painted in its panel (the frame reads the JPEG header, decodes at
// the scale its box needs and paints the picture fitted to the panel).
//   ovixbench preview FILE [--panel WxH] [--repeat N]
// Prints the best time of one preview and, for comparison, the best time of
// `djpeg -scale 1/4` on the same file (in-process timing against the whole
// djpeg process, which only decodes).
#include "bench/ovixbench.h"
#include "controls/uFrameImageView.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QWidget>
#include <cstdio>

namespace {

int RunPreview(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = std::max(1, ovixbench::TakeOption(Args, "--repeat", "5").toInt());
    const QStringList Panel = ovixbench::TakeOption(Args, "--panel", "304x280").split('x');
    if (Args.size() != 1 || Panel.size() != 2) {
        std::fprintf(stderr, "usage: ovixbench preview FILE [--panel WxH] [--repeat N]\n");
        return 2;
    }
    const QString File = QFileInfo(Args[0]).absoluteFilePath();
    QWidget PanelView;
    PanelView.resize(Panel[0].toInt(), Panel[1].toInt());
    TFrameImageView View(&PanelView);
    View.PanelWidth = PanelView.width();
    View.PanelHeight = PanelView.height();
    // The box of a 1000-pixel-high screen (800 at most, screen height less 300).
    View.SetMaxViewHeight(700);
    QImage Target(PanelView.size(), QImage::Format_RGB32);
    double Ours = 1e300;
    for (int i = 0; i < Repeat; ++i) {
        View.Clear();
        QElapsedTimer T;
        T.start();
        if (!View.ShowFile(File)) {
            std::fprintf(stderr, "cannot preview %s\n", qPrintable(File));
            return 1;
        }
        PanelView.render(&Target);
        Ours = std::min(Ours, T.nsecsElapsed() / 1e6);
    }
    std::printf("preview %dx%d of %dx%d: best %.1f ms over %d runs (held %dx%d)\n", View.width(), View.height(),
                View.GetPictureWidth(), View.GetPictureHeight(), Ours, Repeat, View.HeldWidth(), View.HeldHeight());

    double Theirs = 1e300;
    for (int i = 0; i < Repeat; ++i) {
        QElapsedTimer T;
        T.start();
        QProcess Djpeg;
        Djpeg.start("djpeg", {"-scale", "1/4", "-outfile", "/dev/null", File});
        if (!Djpeg.waitForFinished(60000) || Djpeg.exitCode() != 0) {
            std::fprintf(stderr, "djpeg failed (libjpeg-turbo-progs is needed)\n");
            return 1;
        }
        Theirs = std::min(Theirs, T.nsecsElapsed() / 1e6);
    }
    std::printf("djpeg -scale 1/4: best %.1f ms; ratio %.2f\n", Theirs, Ours / Theirs);
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("preview", "FILE [--panel WxH] [--repeat N]", RunPreview);

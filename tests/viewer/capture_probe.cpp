// Runs on an X display: shows a pattern in the top-left corner, captures the
// screen as the capture window does and lets ImageMagick grab the root
// window too. Arguments: our picture, ImageMagick's picture.
#include "viewer/tools/uScreenCapture.h"

#include "platform/screen/ScreenWindows.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

class TPattern : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.fillRect(0, 0, 100, 60, Qt::red);
        P.fillRect(100, 0, 100, 60, Qt::blue);
        P.fillRect(0, 60, 200, 60, QColor(20, 200, 40));
    }
};

// No main window: no tray, no list.
struct TNoMain : TCaptureHost {
    void SetTrayHint(const QString &) override {}
    void SetTrayMenu(bool) override {}
    void RefreshListAfterCapture() override {}
};

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    if (argc < 3 || !ScreenWindowsAvailable()) {
        std::fprintf(stderr, "needs an X display and two file names\n");
        return 2;
    }
    TPattern Pattern;
    Pattern.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    Pattern.setGeometry(0, 0, 200, 120);
    Pattern.show();
    for (int Round = 0; Round < 1000 && !(Pattern.windowHandle() && Pattern.windowHandle()->isExposed()); ++Round)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Pattern.repaint();
    QCoreApplication::processEvents();
    // A round trip to the server: everything drawn so far has arrived.
    QRect Unused;
    ActiveWindowRect(Unused);

    TNoMain NoMain;
    TfmScreenCapture Capture(NoMain);
    if (!Capture.CaptureScreen(QRect(), false) || !Capture.CaptureBitmap.ToQImage().save(QString::fromLocal8Bit(argv[1])))
        return 3;
    const int Import =
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(argv[2])});
    return Import == 0 ? 0 : 4;
}

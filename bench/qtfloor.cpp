// The toolkit's own start: a bare widgets program that shows one maximised window filled with
// a colour (default #ff00ff, the marker of bench/compare.sh's screen pictures) and no picture.
// compare.sh's screen-floor-feh case times it on the screen as the programs are timed, which
// gives the least any start of ours can take on this machine.
//   qtfloor [RRGGBB] [FILE]   (FILE is ignored: it lets the case take the same arguments)
#include <QApplication>
#include <QColor>
#include <QPaintEvent>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace {

class TFloorWindow : public QWidget {
public:
    explicit TFloorWindow(const QColor &Colour) : FColour(Colour) {}

protected:
    void paintEvent(QPaintEvent *Event) override
    {
        QPainter Painter(this);
        Painter.fillRect(Event->rect(), FColour);
    }

private:
    QColor FColour;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    QColor Colour(0xff, 0x00, 0xff);
    if (argc > 1) {
        const QColor Given(QStringLiteral("#") + QString::fromLocal8Bit(argv[1]));
        if (Given.isValid())
            Colour = Given;
    }
    TFloorWindow Window(Colour);
    Window.showMaximized();
    return App.exec();
}

#include "core/ui/GraphicsClassUnit.h"

#include <QRegion>
#include <algorithm>
#include <cstdlib>

namespace {

// Draws the pixels of an outline walk as runs of one colour along one line.
class TRunPainter {
public:
    explicit TRunPainter(TCanvas &Canvas) : FCanvas(Canvas) {}
    ~TRunPainter() { Flush(); }

    void Pixel(int X, int Y, TColor Color)
    {
        if (FCount > 0 && Color == FColor) {
            const int dx = X - FLast.x(), dy = Y - FLast.y();
            const bool next = std::abs(dx) + std::abs(dy) == 1;
            if (next && (FCount == 1 || (dx == FDir.x() && dy == FDir.y()))) {
                FDir = QPoint(dx, dy);
                FLast = QPoint(X, Y);
                ++FCount;
                return;
            }
        }
        Flush();
        FFirst = FLast = QPoint(X, Y);
        FDir = QPoint(1, 0);
        FColor = Color;
        FCount = 1;
    }

    void Flush()
    {
        if (FCount == 0)
            return;
        // Drawn left to right or top down whatever the walk's direction; the
        // end point of a line is not painted.
        const QPoint from(std::min(FFirst.x(), FLast.x()), std::min(FFirst.y(), FLast.y()));
        const QPoint to(std::max(FFirst.x(), FLast.x()), std::max(FFirst.y(), FLast.y()));
        FCanvas.Pen.Color = FColor;
        FCanvas.MoveTo(from.x(), from.y());
        if (FDir.y() != 0)
            FCanvas.LineTo(to.x(), to.y() + 1);
        else
            FCanvas.LineTo(to.x() + 1, to.y());
        FCount = 0;
    }

private:
    TCanvas &FCanvas;
    QPoint FFirst, FLast, FDir;
    TColor FColor = clBlack;
    int FCount = 0;
};

} // namespace

TRectangle::TRectangle(const QPoint &StartPoint, const QPoint &EndPoint, QWidget *Surface,
                       const SelectionOptions &Options)
    : TRectangleGeometry(Options), FSurface(Surface), FTimer(std::make_unique<QTimer>())
{
    LimitEnabled = false;
    ActiveHandle = 8;
    SetCorners(StartPoint, EndPoint, Surface ? Surface->rect() : QRect());
    FTimer->setInterval(300);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { RequestOutline(); });
    RequestOutline();
    FTimer->start();
}

TRectangle::~TRectangle()
{
    FTimer->stop();
}

void TRectangle::RequestOutline()
{
    if (!FSurface)
        return;
    // The outline and the handles lie within 3 pixels outside and 6 inside
    // the bounds.
    const QRect outer = Rect(std::min(Bounds.Left, Bounds.Right) - 4, std::min(Bounds.Top, Bounds.Bottom) - 4,
                             std::max(Bounds.Left, Bounds.Right) + 4, std::max(Bounds.Top, Bounds.Bottom) + 4);
    const QRect inner = outer.adjusted(11, 11, -11, -11);
    QRegion region(outer);
    if (inner.isValid())
        region -= QRegion(inner);
    FSurface->update(region);
}

void TRectangle::Refresh(TCanvas &Canvas)
{
    FTimer->stop();
    Canvas.Pen.Width = 1;
    Canvas.Pen.Style = psSolid;
    Canvas.Pen.Mode = pmCopy;
    {
        TRunPainter runs(Canvas);
        if (FFirstOutline) {
            // The same pixels in one colour; the shared phase is left alone.
            uint8_t phase = MarchingAntsPhase;
            WalkAntsOutline(Bounds, phase, [&](int X, int Y, bool) { runs.Pixel(X, Y, FirstOutlineColor); });
            if (Options().Mode <= 1)
                for (const TEdgeRect &h : Handles)
                    WalkAntsOutline(h, phase, [&](int X, int Y, bool) { runs.Pixel(X, Y, FirstOutlineColor); });
            FFirstOutline = false;
        } else {
            WalkOutline([&](int X, int Y, bool Black) { runs.Pixel(X, Y, Black ? clBlack : clWhite); });
        }
    }
    FTimer->start();
}

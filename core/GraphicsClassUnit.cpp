#include "core/GraphicsClassUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>

uint8_t MarchingAntsPhase = 128;

namespace {

// Round half to even, kept inside the int range (a wild ratio must not
// overflow the conversion).
int RoundInt(double V)
{
    if (!(V == V))
        return 0;
    V = std::nearbyint(V);
    if (V >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (V <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(V);
}

} // namespace

// ---- TMultiResizeControlGraphics ----------------------------------------------------

void TMultiResizeControlGraphics::SetBounds(const TEdgeRect &R)
{
    Bounds = R;
    const int L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
    const int cx = L + (Rt - L) / 2, cy = T + (B - T) / 2;
    Handles[0] = {L - 3, T - 3, L + 6, T + 6};
    Handles[1] = {cx - 5, T - 3, cx + 5, T + 6};
    Handles[2] = {Rt - 6, T - 3, Rt + 3, T + 6};
    Handles[3] = {L - 3, cy - 5, L + 6, cy + 5};
    Handles[4] = {Rt - 6, cy - 5, Rt + 3, cy + 5};
    Handles[5] = {L - 3, B - 6, L + 6, B + 3};
    Handles[6] = {cx - 5, B - 6, cx + 5, B + 3};
    Handles[7] = {Rt - 6, B - 6, Rt + 3, B + 3};
}

int TMultiResizeControlGraphics::HandleAt(const QPoint &P) const
{
    if (SelectionMode() > 1)
        return 8;
    for (int h = 0; h < 8; ++h)
        if (Handles[h].Contains(P))
            return h;
    return 8;
}

bool TMultiResizeControlGraphics::SelectHandleAt(const QPoint &P)
{
    ActiveHandle = uint8_t(HandleAt(P));
    return ActiveHandle != 8;
}

Qt::CursorShape TMultiResizeControlGraphics::CursorAt(const QPoint &P) const
{
    if (SelectionMode() <= 1) {
        auto in = [&](int a, int b) { return Handles[a].Contains(P) || Handles[b].Contains(P); };
        if (in(0, 7))
            return Qt::SizeFDiagCursor;
        if (in(1, 6))
            return Qt::SizeVerCursor;
        if (in(2, 5))
            return Qt::SizeBDiagCursor;
        if (in(3, 4))
            return Qt::SizeHorCursor;
    }
    return Bounds.Contains(P) ? Qt::SizeAllCursor : Qt::CrossCursor;
}

void TMultiResizeControlGraphics::Refresh(TCanvas &)
{
    Moved = false;
    Dragging = false;
}

// ---- TRectangleGeometry ------------------------------------------------------------

void TRectangleGeometry::SetCorners(const QPoint &P1, const QPoint &P2, const QRect &Clip)
{
    const int clipRight = RectRight(Clip), clipBottom = RectBottom(Clip);
    bool hflip = false, vflip = false;
    if (P2.x() < P1.x()) {
        if (P2.x() < clipRight && P1.x() > 0) {
            StartPoint.setX(P2.x());
            EndPoint.setX(P1.x());
            hflip = true;
        }
    } else if (P1.x() < clipRight && P2.x() > 0) {
        StartPoint.setX(P1.x());
        EndPoint.setX(P2.x());
    }
    if (P2.y() < P1.y()) {
        if (P2.y() < clipBottom && P1.y() > 0) {
            StartPoint.setY(P2.y());
            EndPoint.setY(P1.y());
            vflip = true;
        }
    } else if (P1.y() < clipBottom && P2.y() > 0) {
        StartPoint.setY(P1.y());
        EndPoint.setY(P2.y());
    }

    if (hflip || vflip) {
        // Row per handle: after a horizontal flip, a vertical one, both.
        static const uint8_t corner[8][3] = {
            {2, 5, 7}, {1, 6, 6}, {0, 7, 5}, {4, 3, 4}, {3, 4, 3}, {7, 0, 2}, {6, 1, 1}, {5, 2, 0},
        };
        if (ActiveHandle < 8)
            ActiveHandle = corner[ActiveHandle][hflip && vflip ? 2 : hflip ? 0 : 1];
    }

    ApplyRatio();
    SetBounds({StartPoint.x(), StartPoint.y(), EndPoint.x(), EndPoint.y()});
}

void TRectangleGeometry::ApplyRatio()
{
    const int h = EndPoint.y() - StartPoint.y();
    const double r = FOptions.Ratio;
    // A ratio that is not a positive number cannot be kept.
    if (FOptions.Mode != 1 || h <= 0 || !(r > 0.0) || std::isinf(r))
        return;
    const int w = EndPoint.x() - StartPoint.x();
    const double current = double(w) / h;
    const int byHeight = RoundInt(h * r);  // width that fits the height
    const int byWidth = RoundInt(w / r);   // height that fits the width
    QPoint &s = StartPoint, &e = EndPoint;
    switch (ActiveHandle) {
    case 0:
        if (r < current)
            s.setX(e.x() - byHeight);
        else
            s.setY(e.y() - byWidth);
        break;
    case 1:
        s.setX(e.x() - byHeight);
        break;
    case 2: {
        const int y = e.y() - byWidth;
        if (y == s.y())
            e.setX(s.x() + byHeight);
        else
            s.setY(y);
        break;
    }
    case 3:
        s.setY(e.y() - byWidth);
        break;
    case 4:
        e.setY(s.y() + byWidth);
        break;
    case 5: {
        const int x = e.x() - byHeight;
        if (x == s.x())
            e.setY(s.y() + byWidth);
        else
            s.setX(x);
        break;
    }
    case 6:
        e.setX(s.x() + byHeight);
        break;
    case 7:
        if (r < current)
            e.setX(s.x() + byHeight);
        else
            e.setY(s.y() + byWidth);
        break;
    default:
        if (r < current) {
            s.setX(s.x() + (w - byHeight) / 2);
            e.setX(s.x() + byHeight);
        } else {
            s.setY(s.y() + (h - byWidth) / 2);
            e.setY(s.y() + byWidth);
        }
        break;
    }
}

void TRectangleGeometry::SetStart(const QPoint &P, const QRect &Clip)
{
    QPoint q = P;
    if (LimitEnabled) {
        q.setX(std::max(q.x(), Limit.Left));
        q.setY(std::max(q.y(), Limit.Top));
    }
    SetCorners(q, EndPoint, Clip);
}

void TRectangleGeometry::SetEnd(const QPoint &P, const QRect &Clip)
{
    QPoint q = P;
    if (LimitEnabled) {
        q.setX(std::min(q.x(), Limit.Right));
        q.setY(std::min(q.y(), Limit.Bottom));
    }
    SetCorners(StartPoint, q, Clip);
}

void TRectangleGeometry::DragWithin(const QRect &Clip, const QPoint &P)
{
    if (!Dragging)
        ActiveHandle = uint8_t(HandleAt(P));
    switch (ActiveHandle) {
    case 0:
        SetStart(P, Clip);
        break;
    case 1:
        SetStart({Bounds.Left, P.y()}, Clip);
        break;
    case 2:
        SetStart({Bounds.Left, P.y()}, Clip);
        SetEnd({P.x(), Bounds.Bottom}, Clip);
        break;
    case 3:
        SetStart({P.x(), Bounds.Top}, Clip);
        break;
    case 4:
        SetEnd({P.x(), Bounds.Bottom}, Clip);
        break;
    case 5:
        SetStart({P.x(), Bounds.Top}, Clip);
        SetEnd({Bounds.Right, P.y()}, Clip);
        break;
    case 6:
        SetEnd({Bounds.Right, P.y()}, Clip);
        break;
    case 7:
        SetEnd(P, Clip);
        break;
    default:
        break;
    }
    Dragging = true;
}

void TRectangleGeometry::MoveWithin(const QRect &Clip, int DX, int DY)
{
    QPoint s = StartPoint + QPoint(DX, DY), e = EndPoint + QPoint(DX, DY);
    if (FOptions.Mode == 1 || FOptions.Mode == 2) {
        const int clipRight = RectRight(Clip), clipBottom = RectBottom(Clip);
        const int w = e.x() - s.x(), h = e.y() - s.y();
        if (s.x() < 0) {
            s.setX(0);
            e.setX(w);
        } else if (e.x() > clipRight) {
            e.setX(clipRight);
            s.setX(clipRight - w);
        }
        if (s.y() < 0) {
            s.setY(0);
            e.setY(h);
        } else if (e.y() > clipBottom) {
            e.setY(clipBottom);
            s.setY(clipBottom - h);
        }
    }
    if (LimitEnabled) {
        if (s.x() < Limit.Left) {
            e.rx() += Limit.Left - s.x();
            s.setX(Limit.Left);
        }
        if (s.y() < Limit.Top) {
            e.ry() += Limit.Top - s.y();
            s.setY(Limit.Top);
        }
        if (e.x() > Limit.Right) {
            s.rx() -= e.x() - Limit.Right;
            e.setX(Limit.Right);
        }
        if (e.y() > Limit.Bottom) {
            s.ry() -= e.y() - Limit.Bottom;
            e.setY(Limit.Bottom);
        }
    }
    SetCorners(s, e, Clip);
    Moved = true;
}

void TRectangleGeometry::MoveBy(TCanvas &Canvas, int DX, int DY)
{
    MoveWithin(QRect(QPoint(0, 0), Canvas.DeviceSize()), DX, DY);
}

void TRectangleGeometry::DragTo(TCanvas &Canvas, const QPoint &P)
{
    DragWithin(QRect(QPoint(0, 0), Canvas.DeviceSize()), P);
}

void TRectangleGeometry::WalkOutline(const std::function<void(int, int, bool)> &Pixel) const
{
    MarchingAntsPhase = MarchingAntsPhase < 2 ? 128 : uint8_t(MarchingAntsPhase >> 1);
    WalkAntsOutline(Bounds, MarchingAntsPhase, Pixel);
    if (FOptions.Mode <= 1)
        for (const TEdgeRect &h : Handles)
            WalkAntsOutline(h, MarchingAntsPhase, Pixel);
}

void WalkAntsOutline(const TEdgeRect &R, uint8_t &Phase, const std::function<void(int, int, bool)> &Pixel)
{
    const QPoint corners[5] = {{R.Left, R.Top},
                               {R.Left, R.Bottom - 1},
                               {R.Right - 1, R.Bottom - 1},
                               {R.Right - 1, R.Top},
                               {R.Left, R.Top}};
    for (int i = 0; i < 4; ++i) {
        const QPoint a = corners[i], b = corners[i + 1];
        // Every line here is straight along one axis; the end pixel is left out.
        const int dx = (b.x() > a.x()) - (b.x() < a.x()), dy = (b.y() > a.y()) - (b.y() < a.y());
        const int n = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        for (int k = 0; k < n; ++k) {
            Phase = uint8_t(Phase << 1);
            if (Phase == 0)
                Phase = 1;
            Pixel(a.x() + k * dx, a.y() + k * dy, Phase < 32);
        }
    }
}

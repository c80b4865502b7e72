// The image view's zoom, scrolling and interactive selection tools
// (rectangle, ellipse, polygon, magic wand), and the selection edits they
// and the editors built on the view need.
#include "processing/imageproc/gaussblur.h"
#include "processing/views/PixKitView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

constexpr double MinZoom = 1;
constexpr double MaxZoom = 10000;

// A shape drawn into a fresh grey picture of the mask's size.
QImage ShapeImage(int Width, int Height, const std::function<void(QPainter &)> &Draw)
{
    QImage Area(Width, Height, QImage::Format_Grayscale8);
    Area.fill(0);
    QPainter P(&Area);
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    Draw(P);
    return Area;
}

} // namespace

// ---- selection edits ----

void TPixKitView::SelectRect(int X1, int Y1, int X2, int Y2, bool Extend)
{
    if (!Extend || !CanExtendSelection()) {
        Select(X1, Y1, X2, Y2);
        return;
    }
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, FSelMask.Width());
    Y2 = std::min(Y2, FSelMask.Height());
    for (int y = Y1; y < Y2; ++y)
        for (int x = X1; x < X2; ++x)
            FSelMask.SetPixel(x, y, 255);
    FPolySel.clear();
    Update();
}

void TPixKitView::SelectEllipse(int X1, int Y1, int X2, int Y2, bool Extend)
{
    const bool Keep = Extend && CanExtendSelection();
    if (!Keep)
        ClearMask();
    FPolySel.clear();
    if (X2 > X1 && Y2 > Y1 && FSelMask.Width() > 0 && FSelMask.Height() > 0) {
        const QImage Area = ShapeImage(FSelMask.Width(), FSelMask.Height(),
                                       [&](QPainter &P) { P.drawEllipse(QRectF(X1, Y1, X2 - X1, Y2 - Y1)); });
        for (int y = 0; y < Area.height(); ++y) {
            const uchar *Row = Area.constScanLine(y);
            for (int x = 0; x < Area.width(); ++x)
                if (Row[x] >= 128)
                    FSelMask.SetPixel(x, y, 255);
        }
    }
    FSelected = !FSelMask.IsEmpty();
    Update();
}

void TPixKitView::InvertSelection()
{
    if (!CanExtendSelection())
        ClearMask();
    FSelMask.Invert();
    FPolySel.clear();
    FSelected = !FSelMask.IsEmpty();
    Update();
}

void TPixKitView::FeatherSelection(double Radius)
{
    if (!FSelected || Radius <= 0 || FSelMask.Width() <= 0 || FSelMask.Height() <= 0)
        return;
    const int W = FSelMask.Width(), H = FSelMask.Height();
    TPxBitmap Grey(W, H, px8g);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Grey.ScanLine(y)[x] = uint8_t(FSelMask.GetPixel(x, y));
    PxGaussBlur(Grey, this, std::min(Radius, 100.0));
    FSelDepth = 8;
    FSelMask.AllocateBits(W, H, 8);
    for (int y = 0; y < H; ++y)
        std::copy_n(Grey.ScanLine(y), W, FSelMask.ScanLine(y));
    FPolySel.clear();
    FSelected = !FSelMask.IsEmpty();
    Update();
}

void TPixKitView::MoveSelection(int Dx, int Dy)
{
    if (!CanExtendSelection() || (Dx == 0 && Dy == 0))
        return;
    const int W = FSelMask.Width(), H = FSelMask.Height();
    std::vector<uint8_t> Old(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Old[size_t(y) * size_t(W) + size_t(x)] = uint8_t(FSelMask.GetPixel(x, y));
    ClearMask();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int Sx = x - Dx, Sy = y - Dy;
            if (Sx >= 0 && Sy >= 0 && Sx < W && Sy < H)
                FSelMask.SetPixel(x, y, Old[size_t(Sy) * size_t(W) + size_t(Sx)]);
        }
    for (QPoint &P : FPolySel)
        P += QPoint(Dx, Dy);
    FSelected = !FSelMask.IsEmpty();
    Update();
}

// ---- zoom and scrolling ----

QPoint TPixKitView::Origin() const
{
    const TPxBitmap &B = FLayers[size_t(FCurrent)]->Bitmap;
    const int Sw = int(std::lround(B.Width() * FZoom / 100)), Sh = int(std::lround(B.Height() * FZoom / 100));
    QPoint O = -FScroll;
    if (CenterPicture) {
        if (Sw < width())
            O.setX((width() - Sw) / 2);
        if (Sh < height())
            O.setY((height() - Sh) / 2);
    }
    return O;
}

void TPixKitView::ScrollTo(QPoint Pos)
{
    const TPxBitmap &B = FLayers[size_t(FCurrent)]->Bitmap;
    const int Sw = int(std::lround(B.Width() * FZoom / 100)), Sh = int(std::lround(B.Height() * FZoom / 100));
    FScroll = QPoint(std::clamp(Pos.x(), 0, std::max(0, Sw - width())), std::clamp(Pos.y(), 0, std::max(0, Sh - height())));
    QWidget::update();
}

void TPixKitView::SetZoom(double Percent)
{
    ZoomAt(Percent, QPoint(width() / 2, height() / 2));
}

void TPixKitView::ZoomAt(double Percent, QPoint Anchor)
{
    Percent = std::clamp(Percent, MinZoom, MaxZoom);
    const QPointF Picture = QPointF(Anchor - Origin()) * 100 / FZoom;
    FZoom = Percent;
    FScroll = QPoint();
    const QPointF Shown = Picture * FZoom / 100;
    ScrollTo(QPoint(int(std::lround(Shown.x() - Anchor.x())), int(std::lround(Shown.y() - Anchor.y()))));
    FOutlineDirty = true;
    if (OnZoomChange)
        OnZoomChange(this);
    QWidget::update();
}

void TPixKitView::ZoomFit(bool SmallAtFull)
{
    const TPxBitmap &B = FLayers[size_t(FCurrent)]->Bitmap;
    if (B.Width() <= 0 || B.Height() <= 0 || width() <= 0 || height() <= 0)
        return;
    double Z = std::min(width() * 100.0 / B.Width(), height() * 100.0 / B.Height());
    if (SmallAtFull && B.Width() < width() && B.Height() < height())
        Z = 100;
    FZoom = std::clamp(Z, MinZoom, MaxZoom);
    FScroll = QPoint();
    FOutlineDirty = true;
    if (OnZoomChange)
        OnZoomChange(this);
    QWidget::update();
}

QPoint TPixKitView::ToPicture(QPoint ViewPos) const
{
    const QPointF P = QPointF(ViewPos - Origin()) * 100 / FZoom;
    return QPoint(int(std::floor(P.x())), int(std::floor(P.y())));
}

QPoint TPixKitView::ToView(QPoint PicturePos) const
{
    return Origin() + QPoint(int(std::lround(PicturePos.x() * FZoom / 100)), int(std::lround(PicturePos.y() * FZoom / 100)));
}

// ---- mouse tools ----

void TPixKitView::SetMouseTool(TMouseTool Tool)
{
    FTool = Tool;
    CancelPolygon();
    FDrag = 0;
    setCursor(Tool == mtMagicWand ? Qt::PointingHandCursor : Tool == mtNone ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TPixKitView::ClosePolygon(bool Extend)
{
    if (!FPolyDrawing)
        return;
    const std::vector<QPoint> Points = FPolyPoints;
    CancelPolygon();
    if (Points.size() >= 3)
        SelectPolygon(Points, Extend);
}

void TPixKitView::CancelPolygon()
{
    FPolyDrawing = false;
    FPolyPoints.clear();
    QWidget::update();
}

void TPixKitView::ToolMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint ViewPos, bool Double)
{
    const QPoint P = ToPicture(ViewPos);
    const bool Extend = Modifiers & Qt::ShiftModifier;
    if (Button == Qt::RightButton || Button == Qt::MiddleButton) {
        FDrag = 3;
        FPanStart = ViewPos + FScroll;
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    if (FTool == mtPolygon) {
        if (Double) {
            ClosePolygon(Extend);
            return;
        }
        if (!FPolyDrawing) {
            FPolyDrawing = true;
            FPolyPoints.clear();
        }
        if (FPolyPoints.empty() || FPolyPoints.back() != P)
            FPolyPoints.push_back(P);
        FPolyHover = P;
        QWidget::update();
        return;
    }
    if (FTool == mtMagicWand) {
        MagicWandSelect(P.x(), P.y(), Extend);
        return;
    }
    if (FTool != mtRectangle && FTool != mtEllipse)
        return;
    FDragStart = FDragNow = P;
    if (!Extend && FSelected && FSelMask.GetPixel(P.x(), P.y()) > 0) {
        FDrag = 2;
        return;
    }
    FDrag = 1;
    FDragExtend = Extend;
    FDragKeep = Modifiers & Qt::AltModifier;
}

namespace {

// The rectangle from A to B (picture pixels, B exclusive), with Ratio
// (height / width) kept when it is above 0.
QRect DragRect(QPoint A, QPoint B, double Ratio)
{
    int W = B.x() - A.x(), H = B.y() - A.y();
    if (Ratio > 0) {
        const int Sign = H < 0 ? -1 : 1;
        H = Sign * int(std::lround(std::abs(W) * Ratio));
    }
    return QRect(A, QSize(W, H)).normalized();
}

} // namespace

void TPixKitView::ToolMouseMove(QPoint ViewPos)
{
    if (FDrag == 3) {
        ScrollTo(FPanStart - ViewPos);
        return;
    }
    const QPoint P = ToPicture(ViewPos);
    if (FPolyDrawing) {
        FPolyHover = P;
        QWidget::update();
        return;
    }
    if (FDrag == 2) {
        MoveSelection(P.x() - FDragNow.x(), P.y() - FDragNow.y());
        FDragNow = P;
        return;
    }
    if (FDrag == 1) {
        FDragNow = P;
        QWidget::update();
    }
}

void TPixKitView::ToolMouseUp(Qt::MouseButton, Qt::KeyboardModifiers Modifiers, QPoint ViewPos)
{
    const int Drag = std::exchange(FDrag, 0);
    if (Drag != 1)
        return;
    FDragNow = ToPicture(ViewPos);
    double Ratio = SelectionAspectRatio;
    if (FDragKeep && Ratio <= 0 && FSelected && FSelMask.X2() >= FSelMask.X1())
        Ratio = double(FSelMask.Y2() - FSelMask.Y1() + 1) / (FSelMask.X2() - FSelMask.X1() + 1);
    const QRect R = DragRect(FDragStart, FDragNow, Ratio);
    const bool Extend = FDragExtend || (Modifiers & Qt::ShiftModifier);
    if (R.width() < 1 || R.height() < 1) {
        if (!Extend)
            DeSelect();
        return;
    }
    if (FTool == mtEllipse)
        SelectEllipse(R.left(), R.top(), R.left() + R.width(), R.top() + R.height(), Extend);
    else
        SelectRect(R.left(), R.top(), R.left() + R.width(), R.top() + R.height(), Extend);
}

void TPixKitView::mousePressEvent(QMouseEvent *Event)
{
    const QPoint Pos = Event->position().toPoint();
    if (OnViewMouseDown)
        OnViewMouseDown(Event->button(), Event->modifiers(), Pos);
    ToolMouseDown(Event->button(), Event->modifiers(), Pos);
}

void TPixKitView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    ToolMouseDown(Event->button(), Event->modifiers(), Event->position().toPoint(), true);
}

void TPixKitView::mouseMoveEvent(QMouseEvent *Event)
{
    ToolMouseMove(Event->position().toPoint());
}

void TPixKitView::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint Pos = Event->position().toPoint();
    if (OnViewMouseUp)
        OnViewMouseUp(Event->button(), Event->modifiers(), Pos);
    ToolMouseUp(Event->button(), Event->modifiers(), Pos);
}

void TPixKitView::wheelEvent(QWheelEvent *Event)
{
    const int Steps = Event->angleDelta().y() / 120;
    if (Steps == 0)
        return;
    if (WheelZoom) {
        ZoomAt(FZoom * std::pow(1.25, Steps), Event->position().toPoint());
    } else {
        ScrollTo(FScroll - QPoint(0, Steps * 48));
    }
    Event->accept();
}

// ---- painting of the selection and the tools ----

QImage TPixKitView::OutlineImage() const
{
    if (!FOutlineDirty)
        return FOutline;
    FOutlineDirty = false;
    FOutline = QImage();
    if (!FSelected || FSelMask.Width() <= 0)
        return FOutline;
    const int W = FSelMask.Width(), H = FSelMask.Height();
    FOutline = QImage(W, H, QImage::Format_ARGB32);
    FOutline.fill(Qt::transparent);
    auto In = [this, W, H](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && FSelMask.GetPixel(x, y) >= 128; };
    for (int y = 0; y < H; ++y) {
        auto *Row = reinterpret_cast<QRgb *>(FOutline.scanLine(y));
        for (int x = 0; x < W; ++x)
            if (In(x, y) && (!In(x - 1, y) || !In(x + 1, y) || !In(x, y - 1) || !In(x, y + 1)))
                Row[x] = ((x + y) / 4) % 2 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255);
    }
    return FOutline;
}

void TPixKitView::PaintTools(QPainter &Painter)
{
    const QImage Outline = OutlineImage();
    if (!Outline.isNull()) {
        Painter.save();
        Painter.translate(Origin());
        Painter.scale(FZoom / 100, FZoom / 100);
        Painter.drawImage(QPoint(0, 0), Outline);
        Painter.restore();
    }
    Painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    if (FDrag == 1) {
        const QRect R = DragRect(FDragStart, FDragNow, SelectionAspectRatio);
        const QRect V(ToView(R.topLeft()), ToView(R.topLeft() + QPoint(R.width(), R.height())));
        if (FTool == mtEllipse)
            Painter.drawEllipse(V);
        else
            Painter.drawRect(V);
    }
    if (FPolyDrawing && !FPolyPoints.empty()) {
        QPolygon Line;
        for (const QPoint &P : FPolyPoints)
            Line << ToView(P);
        Line << ToView(FPolyHover);
        Painter.drawPolyline(Line);
    }
}

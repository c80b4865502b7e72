#include "viewer/tools/uBrushView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

double FitRequestedZoom(double Requested, QSize Picture, QSize View)
{
    if (Requested >= 100 || Picture.isEmpty() || View.isEmpty())
        return Requested;
    const bool Wider = double(Picture.width()) / Picture.height() >= double(View.width()) / View.height();
    if (Wider) {
        if (View.width() > Picture.width() * Requested / 100)
            return Picture.width() > View.width() ? View.width() * 100.0 / Picture.width() : 100;
    } else if (View.height() > Picture.height() * Requested / 100) {
        return Picture.height() > View.height() ? View.height() * 100.0 / Picture.height() : 100;
    }
    return Requested;
}

double BestZoom(QSize Picture, QSize View)
{
    if (Picture.isEmpty() || View.isEmpty())
        return 100;
    if (Picture.width() < View.width() && Picture.height() < View.height())
        return 100;
    return std::min(View.width() * 100.0 / Picture.width(), View.height() * 100.0 / Picture.height());
}

TBrushView::TBrushView(QWidget *Parent) : QAbstractScrollArea(Parent)
{
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void TBrushView::ShowBitmap(const TBitmap &Bitmap)
{
    const QSize Old = FImage.size();
    FImage = Bitmap.ToQImage();
    if (FImage.size() != Old)
        UpdateBars();
    viewport()->update();
}

void TBrushView::SetZoom(double Percent)
{
    if (!(Percent > 0))
        return;
    FZoom = Percent;
    UpdateBars();
    viewport()->update();
}

void TBrushView::SetBackground(TColor Color)
{
    const TColor C = ColorToRGB(Color);
    FBack = QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
    viewport()->update();
}

QSize TBrushView::Shown() const
{
    return QSize(int(std::lround(FImage.width() * FZoom / 100)), int(std::lround(FImage.height() * FZoom / 100)));
}

QPoint TBrushView::ScrollPos() const { return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()); }

QPoint TBrushView::Offset() const
{
    const QSize S = Shown(), V = viewport()->size();
    return QPoint(std::max(0, (V.width() - S.width()) / 2), std::max(0, (V.height() - S.height()) / 2));
}

QPoint TBrushView::ToPicture(QPoint Pos) const
{
    const QPoint P = Pos + ScrollPos() - Offset();
    return QPoint(int(std::nearbyint(P.x() * 100.0 / FZoom)), int(std::nearbyint(P.y() * 100.0 / FZoom)));
}

void TBrushView::ShowOutline(QPoint Centre, int Diameter)
{
    FOutlineCentre = Centre;
    FOutline = Diameter;
    viewport()->update();
}

void TBrushView::UpdateBars()
{
    const QSize S = Shown(), V = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, S.width() - V.width()));
    verticalScrollBar()->setRange(0, std::max(0, S.height() - V.height()));
    horizontalScrollBar()->setPageStep(V.width());
    verticalScrollBar()->setPageStep(V.height());
}

void TBrushView::paintEvent(QPaintEvent *)
{
    QPainter P(viewport());
    P.fillRect(viewport()->rect(), FBack);
    if (!FImage.isNull()) {
        P.setRenderHint(QPainter::SmoothPixmapTransform, !FastFilter && FZoom < 100);
        const QPoint At = Offset() - ScrollPos();
        P.drawImage(QRect(At, Shown()), FImage);
    }
    if (OnPaint)
        OnPaint(P);
    if (FOutline > 0) {
        P.setRenderHint(QPainter::Antialiasing, false);
        P.setBrush(Qt::NoBrush);
        P.setPen(QPen(Qt::white, 1));
        const QRect R(FOutlineCentre.x() - FOutline / 2, FOutlineCentre.y() - FOutline / 2, FOutline, FOutline);
        P.drawEllipse(R);
        P.setPen(QPen(Qt::black, 1, Qt::DotLine));
        P.drawEllipse(R);
    }
}

void TBrushView::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateBars();
}

void TBrushView::mousePressEvent(QMouseEvent *Event)
{
    if (OnMouseDown)
        OnMouseDown(Event->button(), Event->modifiers(), Event->position().toPoint());
}

void TBrushView::mouseMoveEvent(QMouseEvent *Event)
{
    if (OnMouseMove)
        OnMouseMove(Event->position().toPoint());
}

void TBrushView::mouseReleaseEvent(QMouseEvent *Event)
{
    if (OnMouseUp)
        OnMouseUp(Event->position().toPoint());
}

void TBrushView::wheelEvent(QWheelEvent *Event)
{
    if ((Event->modifiers() & Qt::ControlModifier) && OnZoomIn) {
        OnZoomIn(Event->angleDelta().y() > 0 ? 1 : -1);
        return;
    }
    QAbstractScrollArea::wheelEvent(Event);
}

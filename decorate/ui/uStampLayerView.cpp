#include "decorate/ui/uStampLayerView.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace {

constexpr double Grip = 5;        // half side of a corner grip, screen pixels
constexpr double TurnReach = 24;  // the turn handle above the top edge, screen pixels

double Degrees(double Radians)
{
    return Radians * 180 / std::numbers::pi;
}

} // namespace

TStampLayerView::TStampLayerView(TStampLayerList &Layers, QWidget *Parent) : QWidget(Parent), FLayers(Layers)
{
    setObjectName(QStringLiteral("StampLayerView"));
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    FLayers.OnChange = [this] { ListChanged(); };
}

TStampLayerView::~TStampLayerView()
{
    FLayers.OnChange = nullptr;
}

void TStampLayerView::ListChanged()
{
    FDrawn = QImage();
    update();
}

void TStampLayerView::SetZoom(int Percent)
{
    FLayers.Zoom = std::clamp(Percent, 5, 1000);
    ListChanged();
}

void TStampLayerView::Fit()
{
    const QSize P = FLayers.PictureSize();
    if (P.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const double F = std::min(double(width()) / P.width(), double(height()) / P.height());
    SetZoom(std::min(100, std::max(5, int(F * 100))));
}

QPointF TStampLayerView::Origin() const
{
    const QSize P = FLayers.PictureSize();
    return {std::max(0.0, (width() - P.width() * Scale()) / 2), std::max(0.0, (height() - P.height() * Scale()) / 2)};
}

QPointF TStampLayerView::ToPicture(QPointF W) const
{
    return (W - Origin()) / Scale();
}

QPointF TStampLayerView::ToWidget(QPointF P) const
{
    return P * Scale() + Origin();
}

QPointF TStampLayerView::TurnHandle(const TStampLayer &L) const
{
    const auto C = StampLayerCorners(L);
    const QPointF Top = ToWidget((C[0] + C[1]) / 2), Bottom = ToWidget((C[2] + C[3]) / 2);
    const QPointF Up = Top - Bottom;
    const double Len = std::hypot(Up.x(), Up.y());
    return Len > 0 ? Top + Up / Len * TurnReach : Top - QPointF(0, TurnReach);
}

void TStampLayerView::resizeEvent(QResizeEvent *)
{
    update();
}

void TStampLayerView::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.fillRect(rect(), TColorToQColor(FLayers.Background));
    if (FLayers.PaintLocked())
        return;
    if (FDrawn.isNull())
        FDrawn = RenderStampView(FLayers, Scale());
    P.drawImage(Origin(), FDrawn);
    const TStampLayer *L = FLayers.Current() > 0 ? &FLayers.Layer(FLayers.Current()) : nullptr;
    if (!L || L->Bitmap.IsEmpty())
        return;
    P.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF Box;
    for (const QPointF &C : StampLayerCorners(*L))
        Box << ToWidget(C);
    P.setPen(QPen(Qt::white, 1));
    P.drawPolygon(Box);
    P.setPen(QPen(Qt::black, 1, Qt::DashLine));
    P.drawPolygon(Box);
    if (!LayerMouse)
        return;
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::white);
    for (const QPointF &C : Box)
        P.drawRect(QRectF(C - QPointF(Grip, Grip), QSizeF(2 * Grip, 2 * Grip)));
    const QPointF H = TurnHandle(*L);
    P.drawLine((Box[0] + Box[1]) / 2, H);
    P.drawEllipse(H, Grip, Grip);
}

void TStampLayerView::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPointF W = Event->position();
    const QPointF Pt = ToPicture(W);
    FDrag = dgNone;
    TStampLayer *L = FLayers.CurrentStamp();
    if (L && LayerMouse) {
        const QPointF H = TurnHandle(*L);
        if (std::hypot(W.x() - H.x(), W.y() - H.y()) <= Grip + 2) {
            FDrag = dgTurn;
        } else {
            const auto C = StampLayerCorners(*L);
            for (int K = 0; K < 4; ++K) {
                const QPointF Cw = ToWidget(C[size_t(K)]);
                if (std::abs(W.x() - Cw.x()) <= Grip + 2 && std::abs(W.y() - Cw.y()) <= Grip + 2) {
                    FDrag = dgSize;
                    FCorner = K;
                    FAnchor = C[size_t((K + 2) % 4)];
                    break;
                }
            }
        }
    }
    if (FDrag == dgNone) {
        const int Hit = FLayers.LayerAt(Pt);
        if (Hit != FLayers.Current()) {
            FLayers.SetCurrent(Hit);
            if (OnCurrentChange)
                OnCurrentChange();
        }
        L = FLayers.CurrentStamp();
        if (L && Hit > 0 && LayerMouse)
            FDrag = dgMove;
    }
    if (!L || FDrag == dgNone)
        return;
    FStart = Pt;
    FStartPos = QPoint(L->PosX, L->PosY);
    FStartSize = QSize(L->DisplayWidth(), L->DisplayHeight());
    FStartRotation = L->Rotation;
    const QPointF C(L->PosX + L->DisplayWidth() / 2.0, L->PosY + L->DisplayHeight() / 2.0);
    FStartAngle = Degrees(std::atan2(-(Pt.y() - C.y()), Pt.x() - C.x()));
}

void TStampLayerView::mouseMoveEvent(QMouseEvent *Event)
{
    TStampLayer *L = FLayers.CurrentStamp();
    if (!L || FDrag == dgNone)
        return;
    const QPointF Pt = ToPicture(Event->position());
    if (FDrag == dgMove) {
        L->PosX = FStartPos.x() + int(std::lround(Pt.x() - FStart.x()));
        L->PosY = FStartPos.y() + int(std::lround(Pt.y() - FStart.y()));
    } else if (FDrag == dgSize) {
        const double A = L->Rotation * std::numbers::pi / 180;
        const QPointF V = Pt - FAnchor;
        const double Lx = V.x() * std::cos(A) - V.y() * std::sin(A);
        const double Ly = V.x() * std::sin(A) + V.y() * std::cos(A);
        const double Sx = (FCorner == 1 || FCorner == 2) ? 1 : -1;
        const double Sy = FCorner >= 2 ? 1 : -1;
        const double F = std::max({Sx * Lx / FStartSize.width(), Sy * Ly / FStartSize.height(),
                                   4.0 / std::min(FStartSize.width(), FStartSize.height())});
        const int W = std::max(1, int(std::lround(FStartSize.width() * F)));
        const int H = std::max(1, int(std::lround(FStartSize.height() * F)));
        // The far corner in picture coordinates; the centre lies half way.
        const double X = Sx * W, Y = Sy * H;
        const QPointF Far = FAnchor + QPointF(X * std::cos(A) + Y * std::sin(A), -X * std::sin(A) + Y * std::cos(A));
        const QPointF Centre = (FAnchor + Far) / 2;
        L->Width = W;
        L->Height = H;
        L->PosX = int(std::lround(Centre.x() - W / 2.0));
        L->PosY = int(std::lround(Centre.y() - H / 2.0));
    } else {
        const QPointF C(L->PosX + L->DisplayWidth() / 2.0, L->PosY + L->DisplayHeight() / 2.0);
        const double Angle = Degrees(std::atan2(-(Pt.y() - C.y()), Pt.x() - C.x()));
        double R = std::fmod(std::round(FStartRotation + Angle - FStartAngle), 360.0);
        if (R < 0)
            R += 360;
        L->SetRotation(R);
        if (OnRotating)
            OnRotating(L->Rotation);
    }
    L->Touched = true;
    FLayers.Changed();
}

void TStampLayerView::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton || FDrag == dgNone)
        return;
    FDrag = dgNone;
    if (TStampLayer *L = FLayers.CurrentStamp()) {
        L->LastWidth = L->DisplayWidth();
        L->LastHeight = L->DisplayHeight();
        if (OnLayerChange)
            OnLayerChange();
    }
}

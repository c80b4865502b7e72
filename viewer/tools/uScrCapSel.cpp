#include "viewer/tools/uScrCapSel.h"

#include "platform/forms/Named.h"
#include "platform/graphics/Bitmap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

std::function<QRect(const QImage &Screen)> ScreenRegionPicker;

namespace {

// The frozen screen with the dragged rectangle over it.
class TSelectView : public QWidget {
public:
    explicit TSelectView(TfmScrCapSel *Owner) : QWidget(Owner), FOwner(Owner)
    {
        setCursor(Qt::CrossCursor);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.drawImage(0, 0, FOwner->Screen);
        if (!FOwner->Selecting && FOwner->Chosen.isEmpty())
            return;
        const QRect R = FOwner->Selecting ? QRect(FOwner->StartPoint, FOwner->EndPoint).normalized() : FOwner->Chosen;
        // Dotted, 1 pixel, orange-red; drawn inverted so it shows on any picture.
        QPen Pen(QColor(0xFF, 0x80, 0x40), 1, Qt::DotLine);
        P.setPen(Pen);
        P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        P.drawRect(R.adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent *E) override
    {
        if (E->button() == Qt::LeftButton)
            FOwner->ImageMouseDown(E->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *E) override { FOwner->ImageMouseMove(E->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent *E) override { FOwner->ImageMouseUp(E->position().toPoint()); }

private:
    TfmScrCapSel *FOwner;
};

} // namespace

QRect OrderedRegion(QPoint Start, QPoint End, QSize Picture)
{
    End.setX(std::clamp(End.x(), 0, Picture.width()));
    End.setY(std::clamp(End.y(), 0, Picture.height()));
    const int Left = std::min(Start.x(), End.x()), Right = std::max(Start.x(), End.x());
    const int Top = std::min(Start.y(), End.y()), Bottom = std::max(Start.y(), End.y());
    if (Right == Left || Bottom == Top)
        return QRect();
    // Right and bottom lie outside, as the dragged corner does.
    return QRect(Left, Top, Right - Left, Bottom - Top).intersected(QRect(QPoint(0, 0), Picture));
}

TfmScrCapSel::TfmScrCapSel(const QImage &Picture, QWidget *Parent) : TForm(Parent), Screen(Picture)
{
    setObjectName(QStringLiteral("fmScrCapSel"));
    SetCaption(QStringLiteral("Ovix 屏幕捕捉选取区域"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Image1 = Named(new TSelectView(this), "Image1");
    setCentralWidget(Image1);
    resize(Screen.size());
}

void TfmScrCapSel::ImageMouseDown(QPoint Pos)
{
    StartPoint = EndPoint = Pos;
    Selecting = true;
    Image1->update();
}

void TfmScrCapSel::ImageMouseMove(QPoint Pos)
{
    if (!Selecting)
        return;
    EndPoint = Pos;
    Image1->update();
}

void TfmScrCapSel::ImageMouseUp(QPoint Pos)
{
    if (!Selecting)
        return;
    Selecting = false;
    Chosen = OrderedRegion(StartPoint, Pos, Screen.size());
    Image1->update();
    SetModalResult(Chosen.isEmpty() ? mrCancel : mrOk);
}

bool SelectScreenRegion(TBitmap &Bitmap)
{
    try {
        const QImage Screen = Bitmap.ToQImage();
        QRect Chosen;
        if (ScreenRegionPicker) {
            Chosen = ScreenRegionPicker(Screen);
        } else {
            TfmScrCapSel Picker(Screen);
            Picker.setWindowState(Qt::WindowFullScreen);
            if (Picker.ShowModal() == mrOk)
                Chosen = Picker.Chosen;
        }
        Chosen = Chosen.intersected(Screen.rect());
        if (Chosen.isEmpty())
            return false;
        Bitmap.FromQImage(Screen.copy(Chosen).convertToFormat(QImage::Format_RGB888));
        Bitmap.SetPixelFormat(pf24bit);
        return true;
    } catch (...) {
        return false;
    }
}

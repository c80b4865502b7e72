#include "decorate/ui/vorDrawImage.h"

#include "core/ui/uZyMsgBox.h"
#include "decorate/paint/vorDrawPixels.h"

#include <QCursor>
#include <QMouseEvent>
#include <QResizeEvent>

TvorDrawImage::TvorDrawImage(QWidget *Owner) : TZyImage(Owner), Engine(Picture())
{
    resize(256, 256);
    SetStretch(true);
    // Multi-click tools follow the pointer between clicks.
    setMouseTracking(true);
    Engine.SetClientSize(size());
    Engine.OnMessage = [](const QString &Text) { ShowInfoBox(Text); };
    Engine.OnSetCursorPos = [this](const QPoint &P) { QCursor::setPos(mapToGlobal(P)); };
    Engine.OnInvalidate = [this] {
        InvalidateCache();
        update();
    };
}

void TvorDrawImage::Loaded()
{
    TBitmap &B = Picture().Bitmap();
    B.SetPixelFormat(pf24bit);
    B.SetSize(256, 256);
    FillBitmap(B, clWhite);
    Canvas().Brush.Style = bsClear;
    Canvas().Pen.Color = clBlack;
    InvalidateCache();
    update();
}

void TvorDrawImage::mousePressEvent(QMouseEvent *Event)
{
    TZyImage::mousePressEvent(Event);
    const QPoint P = Event->position().toPoint();
    Engine.MouseDown(Event->button(), Event->modifiers(), P.x(), P.y());
}

void TvorDrawImage::mouseReleaseEvent(QMouseEvent *Event)
{
    TZyImage::mouseReleaseEvent(Event);
    const QPoint P = Event->position().toPoint();
    Engine.MouseUp(Event->button(), Event->modifiers(), P.x(), P.y());
}

void TvorDrawImage::mouseMoveEvent(QMouseEvent *Event)
{
    TZyImage::mouseMoveEvent(Event);
    const QPoint P = Event->position().toPoint();
    Engine.MouseMove(Event->modifiers(), P.x(), P.y());
}

void TvorDrawImage::resizeEvent(QResizeEvent *Event)
{
    TZyImage::resizeEvent(Event);
    Engine.SetClientSize(Event->size());
}

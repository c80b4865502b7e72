// TfmView: keys, the mouse wheel, presses and swipes on the picture, double
// clicks and the side arrows.
#include "quickview/uViewBanner.h"
#include "quickview/uViewMain.h"

#include "quickview/uViewLib.h"
#include "controls/uFrmFlash.h"

#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

using namespace QView;

namespace {

constexpr Qt::KeyboardModifiers ModMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

bool IsPagingKey(int Key)
{
    switch (Key) {
    case Qt::Key_Backspace: case Qt::Key_Space: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_End: case Qt::Key_Home:
        return true;
    default:
        return false;
    }
}

bool IsArrowKey(int Key) { return Key == Qt::Key_Left || Key == Qt::Key_Up || Key == Qt::Key_Right || Key == Qt::Key_Down; }

// The digit of Shift+1 .. Shift+5 on the main keyboard, whatever the layout reports.
int ShiftDigit(int Key)
{
    switch (Key) {
    case Qt::Key_1: case Qt::Key_Exclam: return 1;
    case Qt::Key_2: case Qt::Key_At: return 2;
    case Qt::Key_3: case Qt::Key_NumberSign: return 3;
    case Qt::Key_4: case Qt::Key_Dollar: return 4;
    case Qt::Key_5: case Qt::Key_Percent: return 5;
    default: return 0;
    }
}

} // namespace

// A key that pages while the picture has unsaved changes waits for its release.
static bool Deferred(const TfmView &V, int Key, Qt::KeyboardModifiers Shift)
{
    if (!V.Modified())
        return false;
    if (IsPagingKey(Key))
        return true;
    if (IsArrowKey(Key) && !(Shift & Qt::AltModifier)) {
        const TImageCCViewStyle S = V.ImageCC1->ViewStyle();
        return S == ccvsBest || S == ccvsFitScreen || !V.ImageCC1->CanScroll();
    }
    return false;
}

void TfmView::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    Shift &= ModMask;
    if (!FReplaying && Deferred(*this, Key, Shift))
        return;
    const bool Ctrl = Shift == Qt::ControlModifier;
    const bool CtrlAlt = Shift == (Qt::ControlModifier | Qt::AltModifier);
    switch (Key) {
    case Qt::Key_Backspace: case Qt::Key_PageUp: tBtnFirstImageClick(1); return;
    case Qt::Key_Space: case Qt::Key_PageDown: tBtnFirstImageClick(2); return;
    case Qt::Key_Home: tBtnFirstImageClick(0); return;
    case Qt::Key_End: tBtnFirstImageClick(3); return;
    case Qt::Key_Return: case Qt::Key_Enter:
        if (FFullScreen)
            LeaveFullScreen();
        else
            Image1DblClick(2);
        return;
    case Qt::Key_Escape:
        if (FFullScreen)
            LeaveFullScreen();
        else
            close();
        return;
    case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
        if (Shift == Qt::AltModifier) {
            if (Key == Qt::Key_Right)
                NFitScreenClick(12);
            else if (Key == Qt::Key_Down)
                NFitScreenClick(13);
            return;
        }
        if (ImageCC1->isVisible() && ImageCC1->ViewStyle() != ccvsBest && ImageCC1->ViewStyle() != ccvsFitScreen &&
            (FPicWidth > ImageCC1->width() || FPicHeight > ImageCC1->height())) {
            switch (Key) {
            case Qt::Key_Up: ImageCC1->SetOffsY(ImageCC1->OffsY() - 10); break;
            case Qt::Key_Down: ImageCC1->SetOffsY(ImageCC1->OffsY() + 10); break;
            case Qt::Key_Left: ImageCC1->SetOffsX(ImageCC1->OffsX() - 10); break;
            default: ImageCC1->SetOffsX(ImageCC1->OffsX() + 10); break;
            }
        } else {
            tBtnFirstImageClick(Key == Qt::Key_Left || Key == Qt::Key_Up ? 1 : 2);
        }
        return;
    case Qt::Key_Delete:
        if (Shift == Qt::NoModifier)
            MenuFileDelDirectClick(0);
        else if (Shift == Qt::ShiftModifier)
            MenuFileDelDirectClick(1);
        return;
    case Qt::Key_C: if (CtrlAlt) MenuCopyToClick(0); return;
    case Qt::Key_M: if (CtrlAlt) MenuCopyToClick(1); return;
    case Qt::Key_F:
        if (Ctrl)
            MenuFullScreenClick();
        return;
    case Qt::Key_O: if (Ctrl) MenuOpenClick(); return;
    case Qt::Key_Q: close(); return;
    case Qt::Key_S:
        if (Ctrl)
            MenuSaveClick();
        else if (CtrlAlt)
            MenuSaveAsClick();
        return;
    case Qt::Key_U: if (Ctrl) MenuUpdateClick(); return;
    case Qt::Key_Plus: case Qt::Key_Equal:
        if (ImageCC1->CanZoomIn() || MovieShowing())
            NFitScreenClick(8);
        return;
    case Qt::Key_Minus: case Qt::Key_Underscore:
        if (ImageCC1->CanZoomOut() || MovieShowing())
            NFitScreenClick(9);
        return;
    case Qt::Key_F9: MenuPropertyClick(); return;
    case Qt::Key_Slash: if (Ctrl) NFitScreenClick(10); return;
    case Qt::Key_Backslash: case Qt::Key_Bar:
        // As the menu shows: "\" 最佳显示, Ctrl+\ 适应屏幕.
        if (Shift == Qt::ShiftModifier)
            NFitScreenClick(10);
        else if (Ctrl)
            NFitScreenClick(11);
        else if (Shift == Qt::NoModifier)
            NFitScreenClick(7);
        return;
    default:
        break;
    }
    if (Shift == Qt::ShiftModifier) {
        static const int Tags[] = {0, 1, 3, 2, 4, 5};
        if (const int Digit = ShiftDigit(Key))
            NRotate270Click(Tags[Digit]);
    }
}

void TfmView::FormKeyUp(int Key, Qt::KeyboardModifiers Shift)
{
    Shift &= ModMask;
    if (!Deferred(*this, Key, Shift))
        return;
    FPendingKey = Key;
    FPendingShift = Shift;
    ::SetTag(Timer1, 2);
    Timer1->start();
}

void TfmView::Timer1Timer()
{
    Timer1->stop();
    if (GetTag(Timer1) == 2) {
        const int Key = FPendingKey;
        FPendingKey = 0;
        if (Key == 0)
            return;
        FReplaying = true;
        FormKeyDown(Key, FPendingShift);
        FReplaying = false;
    } else if (GetTag(Timer1) == 1 && ClickAct == 0) {
        ImageCC1->SetMoveStyle(ccmsZoomInView);
    }
}

void TfmView::FormMouseWheel(int Delta, Qt::KeyboardModifiers Shift, qint64 NowMs)
{
    Shift &= ModMask;
    if (Delta == 0 || (Shift != Qt::NoModifier && Shift != Qt::ControlModifier))
        return;
    if (NowMs - FLastWheel < 20)
        return;
    if (Shift == Qt::NoModifier && (WheelAct == 2 || DblAct == 3))
        CallPromptWheelAct(WheelAct, DblAct, ClickAct);
    FLastWheel = NowMs;
    if (Shift == Qt::ControlModifier || WheelAct == 1)
        NFitScreenClick(Delta > 0 ? 8 : 9);
    else
        tBtnFirstImageClick(Delta > 0 ? 1 : 2);
}

void TfmView::LblMoveImageMouseDown(Qt::MouseButton Button, QPoint P)
{
    if (Button == Qt::MiddleButton) {
        MenuFullScreenClick();
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    FSwipeState = 1;
    const TImageCCViewStyle S = ImageCC1->ViewStyle();
    if (ImageCC1->MoveStyle() == ccmsScroll && (S == ccvsBest || S == ccvsFitScreen)) {
        FSwipeStart = P;
        FSwipeState = 2;
    }
}

void TfmView::LblMoveImageMouseUp(Qt::MouseButton Button, QPoint P)
{
    if (Button != Qt::LeftButton)
        return;
    const bool Track = ImageCC1->MoveStyle() == ccmsScroll && FSwipeState == 2 && FSwipeStart.x() > 0;
    const QPoint Start = FSwipeStart;
    ClearSwipe();
    if (!Track)
        return;
    const int dx = P.x() - Start.x(), dy = P.y() - Start.y();
    int Move = 0;
    if (std::abs(dx) > 2 * std::abs(dy))
        Move = dx;
    else if (std::abs(dy) > 2 * std::abs(dx))
        Move = dy;
    if (Move < -50)
        tBtnFirstImageClick(2);
    else if (Move > 50)
        tBtnFirstImageClick(1);
}

void TfmView::LblMoveImageMouseMove(QPoint P)
{
    const int W = ScrollBoxView->width(), H = ScrollBoxView->height();
    if (FFullScreen && Banner)
        Banner->setVisible(P.y() >= H - Banner->height() - (Banner->isVisible() ? Banner->height() : 0));
    if (!ViewLR || FCurrentFile.isEmpty())
        return;
    auto ShowArrow = [this](QLabel *Arrow, const char *File, QPoint At) {
        if (Arrow->pixmap().isNull()) {
            const QString Name = ProgramFolder() + QStringLiteral("Extend/") + QString::fromLatin1(File);
            if (!QFileInfo::exists(Name))
                return;
            Arrow->setPixmap(QPixmap(Name).scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        Arrow->move(At);
        Arrow->show();
        Arrow->raise();
    };
    const int Top = (H - 100) / 2;
    if (P.x() < 108) {
        ImageRight->hide();
        ShowArrow(ImageLeft, "Qleft.png", QPoint(8, Top));
    } else if (P.x() > W - 108) {
        ImageLeft->hide();
        ShowArrow(ImageRight, "Qright.png", QPoint(W - 108, Top));
    } else {
        ImageLeft->hide();
        ImageRight->hide();
    }
}

void TfmView::Image1DblClick(int Sender)
{
    if (FFullScreen) {
        LeaveFullScreen();
        return;
    }
    if (Sender == 1) {
        close();
        return;
    }
    if (Sender == 2 || FFileList.isEmpty()) {
        MenuOpenClick();
        return;
    }
    if (DblAct == 3)
        CallPromptWheelAct(WheelAct, DblAct, ClickAct);
    if (DblAct == 0)
        close();
    else if (DblAct == 1)
        MenuFullScreenClick();
}

// ---- Qt's events into the handlers ----

void TfmView::keyPressEvent(QKeyEvent *Event) { FormKeyDown(Event->key(), Event->modifiers()); }

void TfmView::keyReleaseEvent(QKeyEvent *Event)
{
    if (!Event->isAutoRepeat())
        FormKeyUp(Event->key(), Event->modifiers());
}

void TfmView::wheelEvent(QWheelEvent *Event)
{
    FormMouseWheel(Event->angleDelta().y(), Event->modifiers(), QDateTime::currentMSecsSinceEpoch());
    Event->accept();
}

bool TfmView::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == GridExif) {
        if (Event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent *>(Event));
            return true;
        }
        if (Event->type() == QEvent::Wheel) {
            wheelEvent(static_cast<QWheelEvent *>(Event));
            return true;
        }
        return false;
    }
    if (Watched != ImageCC1 && Watched != ScrollBoxView)
        return TForm::eventFilter(Watched, Event);
    const QEvent::Type T = Event->type();
    if (T != QEvent::MouseButtonPress && T != QEvent::MouseButtonRelease && T != QEvent::MouseMove &&
        T != QEvent::MouseButtonDblClick)
        return false;
    auto *M = static_cast<QMouseEvent *>(Event);
    auto At = [&] {
        return Watched == ImageCC1 ? ImageCC1->mapTo(ScrollBoxView, M->position().toPoint()) : M->position().toPoint();
    };
    switch (T) {
    case QEvent::MouseButtonPress:
        if (Watched == ImageCC1 || M->button() == Qt::MiddleButton)
            LblMoveImageMouseDown(M->button(), At());
        break;
    case QEvent::MouseButtonRelease:
        if (Watched == ImageCC1)
            LblMoveImageMouseUp(M->button(), At());
        break;
    case QEvent::MouseMove:
        if (M->buttons() == Qt::NoButton)
            LblMoveImageMouseMove(At());
        break;
    case QEvent::MouseButtonDblClick:
        if (M->button() == Qt::LeftButton) {
            QTimer::singleShot(0, this, [this] { Image1DblClick(0); });
        }
        break;
    default:
        break;
    }
    return false;
}

void TfmView::changeEvent(QEvent *Event)
{
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        ImageLeft->hide();
        ImageRight->hide();
    }
    TForm::changeEvent(Event);
}

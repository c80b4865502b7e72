#include "platform/forms/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

void SetTag(QObject *Control, int Tag)
{
    if (Control)
        Control->setProperty("Tag", Tag);
}

int GetTag(const QObject *Control)
{
    return Control ? Control->property("Tag").toInt() : 0;
}

void SetCancelButton(QAbstractButton *Button, bool Cancel)
{
    if (Button)
        Button->setProperty("Cancel", Cancel);
}

namespace {

// The first button of the form that is shown (on the current page) and enabled
// and that Wanted accepts.
template <class Button, class Test>
Button *ShownButton(QWidget *Form, Test Wanted)
{
    for (Button *B : Form->findChildren<Button *>())
        if (B->isVisibleTo(Form) && B->isEnabled() && Wanted(B))
            return B;
    return nullptr;
}

} // namespace

TForm::TForm(QWidget *Parent) : QMainWindow(Parent) {}

TForm::~TForm() = default;

bool TForm::CloseQuery()
{
    bool CanClose = true;
    FormCloseQuery(CanClose);
    return CanClose;
}

void TForm::FormCloseQuery(bool &CanClose)
{
    if (OnCloseQuery)
        OnCloseQuery(this, CanClose);
}

namespace {
TForm::TModalHook &ModalHook()
{
    static TForm::TModalHook Hook;
    return Hook;
}
} // namespace

void TForm::SetModalHook(TModalHook Hook)
{
    ModalHook() = std::move(Hook);
}

namespace {

// A modal form that nobody has placed opens centred over the window it
// interrupts (or the screen), kept on that screen.
void PlaceModalForm(QWidget *Form)
{
    if (Form->isVisible() || Form->testAttribute(Qt::WA_Moved))
        return;
    QWidget *Over = Form->parentWidget() ? Form->parentWidget()->window() : QApplication::activeWindow();
    if (Over == Form || (Over && !Over->isVisible()))
        Over = nullptr;
    QScreen *Screen = Over ? Over->screen() : Form->screen();
    if (!Screen)
        return;
    const QRect Desk = Screen->availableGeometry();
    QRect Place(QPoint(), Form->size());
    Place.moveCenter(Over ? Over->frameGeometry().center() : Desk.center());
    Place.moveLeft(qMax(Desk.left(), qMin(Place.left(), Desk.left() + Desk.width() - Place.width())));
    Place.moveTop(qMax(Desk.top(), qMin(Place.top(), Desk.top() + Desk.height() - Place.height())));
    Form->move(Place.topLeft());
}

} // namespace

int TForm::ShowModal()
{
    FModalResult = mrNone;
    PlaceModalForm(this);
    if (const TModalHook Hook = ModalHook()) {
        show();
        const int Answer = Hook(*this);
        if (FModalResult == mrNone)
            FModalResult = Answer;
        hide();
        return FModalResult == mrNone ? int(mrCancel) : FModalResult;
    }
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop Loop;
    FModalLoop = &Loop;
    Loop.exec(QEventLoop::DialogExec);
    FModalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    return FModalResult == mrNone ? int(mrCancel) : FModalResult;
}

void TForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value == mrNone)
        return;
    if (!CloseQuery()) {
        FModalResult = mrNone;
        return;
    }
    hide();
    if (FModalLoop)
        FModalLoop->quit();
}

void TForm::keyPressEvent(QKeyEvent *Event)
{
    const int Key = Event->key();
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Mods == Qt::NoModifier) {
        auto *Focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        if (!Focused || Focused->window() != this || !Focused->isEnabled())
            Focused = ShownButton<QPushButton>(this, [](QPushButton *B) { return B->isDefault(); });
        if (Focused) {
            Focused->click();
            Event->accept();
            return;
        }
    } else if (Key == Qt::Key_Escape && Mods == Qt::NoModifier) {
        QAbstractButton *Cancel =
            ShownButton<QAbstractButton>(this, [](QAbstractButton *B) { return B->property("Cancel").toBool(); });
        if (Cancel) {
            Cancel->click();
            Event->accept();
            return;
        }
        if (FModalLoop) {
            close();
            Event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(Event);
}

void TForm::closeEvent(QCloseEvent *Event)
{
    if (!CloseQuery()) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (FModalLoop) {
        if (FModalResult == mrNone)
            FModalResult = mrCancel;
        FModalLoop->quit();
    }
}

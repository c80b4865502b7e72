#include "platform/forms/TForm.h"
#include "platform/forms/CaptionWidth.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QVariant>
#include <QWindow>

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

// Opens (in the handlers' sense) every menu on the way from the menu bar to
// an item that Pressed triggers: Path holds the menus above Menu.
bool PrepareMenusFor(QMenu *Menu, QList<QMenu *> &Path, const QKeySequence &Pressed, QSet<QMenu *> &Prepared)
{
    Path.append(Menu);
    bool Found = false;
    for (QAction *Item : Menu->actions()) {
        if (QMenu *Sub = Item->menu(); Sub && !Path.contains(Sub)) {
            Found = PrepareMenusFor(Sub, Path, Pressed, Prepared) || Found;
            continue;
        }
        const QList<QKeySequence> Keys = Item->shortcuts();
        if (std::none_of(Keys.begin(), Keys.end(),
                         [&](const QKeySequence &K) { return K.matches(Pressed) == QKeySequence::ExactMatch; }))
            continue;
        for (QMenu *Above : Path)
            if (!Prepared.contains(Above)) {
                Prepared.insert(Above);
                emit Above->aboutToShow();
            }
        Found = true;
    }
    Path.removeLast();
    return Found;
}

// Menus set their items' state as they open. A key of an item is asked of
// the form's menus before the key is dispatched (as a ShortcutOverride): the
// menus on the item's way are prepared first, as if the user had opened them,
// so the key acts on the state it would show.
class TMenuKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease)
            FLast = nullptr;
        if (Event->type() != QEvent::ShortcutOverride)
            return false;
        auto *Key = static_cast<QKeyEvent *>(Event);
        // One press reaches the window and then the focus widget and its parents.
        if (Key == FLast)
            return false;
        QWidget *Window = nullptr;
        if (Watched->isWidgetType())
            Window = static_cast<QWidget *>(Watched)->window();
        else if (Watched->isWindowType())
            for (QWidget *Top : QApplication::topLevelWidgets())
                if (Top->windowHandle() == Watched)
                    Window = Top;
        auto *Form = qobject_cast<TForm *>(Window);
        if (!Form || Key->key() == 0 || Key->key() == Qt::Key_unknown || Key->isAutoRepeat())
            return false;
        FLast = Key;
        QMenuBar *Bar = Form->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
        if (!Bar)
            return false;
        const QKeySequence Pressed(QKeyCombination(Key->modifiers() & ~Qt::KeypadModifier, Qt::Key(Key->key())));
        QSet<QMenu *> Prepared;
        for (QAction *Top : Bar->actions())
            if (QMenu *Menu = Top->menu()) {
                QList<QMenu *> Path;
                PrepareMenusFor(Menu, Path, Pressed, Prepared);
            }
        return false;
    }

private:
    const QKeyEvent *FLast = nullptr;
};

} // namespace

namespace {

// Each program and loaded module has its own copy of this unit: the first one
// installs the filter, and a module that is unloaded takes its filter with it
// (the filter's code goes with the module).
struct TMenuKeyFilterHolder {
    QPointer<TMenuKeyFilter> Filter;
    ~TMenuKeyFilterHolder() { delete Filter.data(); }
};

const QString MenuKeyFilterName = QStringLiteral("OvixMenuKeyFilter");

} // namespace

TForm::TForm(QWidget *Parent) : QMainWindow(Parent)
{
    static TMenuKeyFilterHolder Holder;
    if (Holder.Filter || !qApp || qApp->findChild<QObject *>(MenuKeyFilterName, Qt::FindDirectChildrenOnly))
        return;
    Holder.Filter = new TMenuKeyFilter(qApp);
    Holder.Filter->setObjectName(MenuKeyFilterName);
    qApp->installEventFilter(Holder.Filter);
}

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

int CaptionWidth(const QWidget *Window)
{
    QString Shown = Window->windowTitle();
    const QString Program = QGuiApplication::applicationDisplayName();
    if (!Program.isEmpty() && Shown != Program)
        Shown += (Shown.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + Program;
    // The bar's font is the desktop's: a bold one a little larger than ours is assumed.
    QFont Font = QApplication::font();
    Font.setBold(true);
    if (Font.pointSizeF() > 0)
        Font.setPointSizeF(Font.pointSizeF() * 1.1);
    return QFontMetrics(Font).horizontalAdvance(Shown) + 140;
}

namespace {

// A modal form that nobody has placed opens centred over the window it
// interrupts (or the screen), kept on that screen, at its laid-out size and
// wide enough for its caption.
void PlaceModalForm(QWidget *Form)
{
    if (Form->isVisible() || Form->testAttribute(Qt::WA_Moved))
        return;
    // Placed by its real size: a form never resized takes its layout's size
    // only as it is shown.
    Form->ensurePolished();
    if (!Form->testAttribute(Qt::WA_Resized))
        Form->adjustSize();
    const int Wanted = qMin(CaptionWidth(Form), Form->maximumWidth());
    if (Form->width() < Wanted)
        Form->resize(Wanted, Form->height());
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

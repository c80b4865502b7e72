#include "platform/forms/HeldInput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// The event a held input hands on at this moment (on the main thread).
const QEvent *HandedOnNow = nullptr;

// Marks Event as handed on while it is sent.
class THandingOnMark {
public:
    explicit THandingOnMark(const QEvent *Event) : FWas(std::exchange(HandedOnNow, Event)) {}
    ~THandingOnMark() { HandedOnNow = FWas; }

private:
    const QEvent *FWas;
};

} // namespace

bool THeldInput::IsHandedOnNow(const QEvent *Event)
{
    return Event && Event == HandedOnNow;
}

THeldInput::THeldInput(QObject *Parent) : QObject(Parent)
{
    if (QCoreApplication *App = QCoreApplication::instance())
        App->installEventFilter(this);
}

THeldInput::~THeldInput()
{
    Stop();
}

void THeldInput::Stop()
{
    FState = TState::Done;
    FHeld.clear();
    if (QCoreApplication *App = QCoreApplication::instance())
        App->removeEventFilter(this);
}

void THeldInput::Release()
{
    if (FState != TState::Holding)
        return;
    FState = TState::HandingOn;
    ScheduleNext();
}

void THeldInput::ScheduleNext()
{
    if (FNextPosted)
        return;
    FNextPosted = true;
    // Queued behind what the last one posted, as the next input would come.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FNextPosted = false;
            HandOnNext();
        },
        Qt::QueuedConnection);
}

void THeldInput::HandOnNext()
{
    if (FState != TState::HandingOn)
        return;
    if (FHeld.empty()) {
        Stop();
        if (const auto Done = std::exchange(OnHandedOn, nullptr))
            Done();
        return;
    }
    THeld Next = std::move(FHeld.front());
    FHeld.pop_front();
    // The one after it is asked for now: a command that runs its own loop (a
    // dialog) gets what was typed after it, as it would have.
    ScheduleNext();
    QObject *Target = Next.Target;
    QEvent *Event = Next.Event.get();
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
        // A key goes to the focus of the window it was typed in; a dialog an
        // earlier key opened takes it, and so does the window in front once
        // that one has gone.
        QWindow *Window = qobject_cast<QWindow *>(Target);
        if (QWindow *Modal = QGuiApplication::modalWindow())
            Window = Modal;
        else if (!Window || !Window->isVisible())
            Window = QGuiApplication::focusWindow();
        QObject *Focus = Window ? Window->focusObject() : nullptr;
        Target = Focus ? Focus : static_cast<QObject *>(Window);
    }
    if (!Target)
        return;
    if (Event->type() == QEvent::Wheel) {
        HandOnWheel(qobject_cast<QWindow *>(Target), static_cast<QWheelEvent *>(Event));
        return;
    }
    const QEvent *Was = FHandingOn;
    FHandingOn = Event;
    QPointer<THeldInput> Alive(this);
    {
        const THandingOnMark Mark(Event);
        QCoreApplication::sendEvent(Target, Event);
    }
    if (Alive)
        FHandingOn = Was;
}

void THeldInput::HandOnWheel(QWindow *Window, const QWheelEvent *Wheel)
{
    // Sent to the window, a wheel turn would reach the widget under the
    // pointer only (a sent wheel event does not go on to the parents): it is
    // routed here as the window system's is, from that widget up through its
    // parents until one takes it.
    QWidget *Root = nullptr;
    for (QWidget *Top : QApplication::topLevelWidgets())
        if (Window && Top->windowHandle() == Window)
            Root = Top;
    if (!Root || !Root->isVisible())
        return;
    // A window behind a dialog gets no turns, as it would not have.
    if (QWidget *Modal = QApplication::activeModalWidget(); Modal && Modal != Root)
        return;
    const QPoint At = Wheel->position().toPoint();
    QWidget *Widget = Root->childAt(At);
    if (!Widget)
        Widget = Root;
    QPointer<THeldInput> Alive(this);
    for (QPointer<QWidget> W = Widget; W;) {
        QWheelEvent Turn(W->mapFrom(Root, QPointF(At)), Wheel->globalPosition(), Wheel->pixelDelta(),
                         Wheel->angleDelta(), Wheel->buttons(), Wheel->modifiers(), Wheel->phase(),
                         Wheel->inverted(), Wheel->source(), Wheel->pointingDevice());
        Turn.setTimestamp(Wheel->timestamp());
        // Taken unless the widget's handler leaves it.
        Turn.setAccepted(true);
        bool Handled = false;
        {
            const THandingOnMark Mark(&Turn);
            Handled = QCoreApplication::sendEvent(W, &Turn);
        }
        if (!Alive || !W || (Handled && Turn.isAccepted()) || W->isWindow() ||
            W->testAttribute(Qt::WA_NoMousePropagation))
            return;
        W = W->parentWidget();
    }
}

bool THeldInput::IsHandedOn(const QEvent *Event) const
{
    if (!FHandingOn)
        return false;
    if (Event == FHandingOn)
        return true;
    // The shortcut map asks the focus about the key being handed on with an
    // event of its own, of the same moment.
    if (Event->type() != QEvent::ShortcutOverride || FHandingOn->type() != QEvent::KeyPress)
        return false;
    const auto *Key = static_cast<const QKeyEvent *>(Event);
    const auto *Held = static_cast<const QKeyEvent *>(FHandingOn);
    return Key->key() == Held->key() && Key->modifiers() == Held->modifiers() &&
           Key->timestamp() == Held->timestamp();
}

namespace {

// The window an object's input comes to.
QWindow *WindowOf(QObject *Watched)
{
    if (Watched->isWindowType())
        return static_cast<QWindow *>(Watched);
    if (Watched->isWidgetType())
        return static_cast<QWidget *>(Watched)->window()->windowHandle();
    return nullptr;
}

} // namespace

bool THeldInput::eventFilter(QObject *Watched, QEvent *Event)
{
    if (FState == TState::Done || IsHandedOn(Event))
        return false;
    // A dialog in front (a question the start itself asks) gets its answer.
    if (QWindow *Modal = QGuiApplication::modalWindow(); Modal && WindowOf(Watched) == Modal)
        return false;
    switch (Event->type()) {
    case QEvent::ShortcutOverride:
        // Not yet a shortcut: the key comes to the window as a key and waits
        // there; handed on, it is looked up among the shortcuts of then.
        if (!Event->spontaneous())
            return false;
        Event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Close:
        // Taken where the window system hands them in (the window), so that
        // they are routed again as they would have been.
        if (!Event->spontaneous() || !Watched->isWindowType())
            return false;
        break;
    default:
        return false;
    }
    FHeld.push_back({QPointer<QObject>(Watched), std::unique_ptr<QEvent>(Event->clone())});
    // The window stays until the close is handed on.
    if (Event->type() == QEvent::Close)
        Event->ignore();
    return true;
}

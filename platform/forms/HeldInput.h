#pragma once
// Holds the user's keys, clicks, mouse moves, wheel turns and window closes
// from the moment it is made until Release, then hands them on one at a time
// in their order, each as the window system would have handed it in (a key
// goes to the focus as typed, through the shortcuts and the menus of that
// moment): for a window shown before the windows its commands reach are
// wired. Input that comes while the held input is handed on waits behind it.
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>

class QEvent;
class QWheelEvent;
class QWindow;

class THeldInput : public QObject {
public:
    explicit THeldInput(QObject *Parent = nullptr);
    ~THeldInput() override;
    // Starts handing the held input on (one event per turn of the event
    // loop); holds no more once all is handed on.
    void Release();
    // Holding, or handing on what was held.
    bool Active() const { return FState != TState::Done; }
    // Once all that was held has been handed on (not when it is dropped).
    std::function<void()> OnHandedOn;
    // Event is held input being handed on now: it comes later than it was made.
    static bool IsHandedOnNow(const QEvent *Event);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    enum class TState { Holding, HandingOn, Done };
    struct THeld {
        QPointer<QObject> Target;
        std::unique_ptr<QEvent> Event;
    };
    void HandOnNext();
    void HandOnWheel(QWindow *Window, const QWheelEvent *Wheel);
    void ScheduleNext();
    void Stop();
    bool IsHandedOn(const QEvent *Event) const;

    TState FState = TState::Holding;
    std::deque<THeld> FHeld;
    // The event being handed on, and the key that stands for it in the
    // shortcut map's questions.
    const QEvent *FHandingOn = nullptr;
    bool FNextPosted = false;
};

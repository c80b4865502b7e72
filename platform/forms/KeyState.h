#pragma once
// The Escape key's state read from the window system at the moment of the
// call, without running the event loop: long synchronous work (a filter
// plug-in) polls it to let the user cancel.
#include <QObject>

// True while Escape is held down (X11 only; false elsewhere).
bool EscapeKeyDown();

// While it lives, keyboard and mouse input delivered to the program is
// swallowed: input queued during long synchronous work is dropped after it.
class TInputSwallower : public QObject {
public:
    explicit TInputSwallower(QObject *Owner = nullptr);
    ~TInputSwallower() override;
    // Swallows input for Milliseconds (or until Owner goes), then deletes itself.
    static void SwallowFor(QObject *Owner, int Milliseconds);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

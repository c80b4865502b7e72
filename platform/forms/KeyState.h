#pragma once
// The Escape key's state read from the window system at the moment of the
// call, without running the event loop: long synchronous work (a filter
// plug-in) polls it to let the user cancel.
#include <QObject>

// True while Escape is held down (X11 only; false elsewhere).
bool EscapeKeyDown();

// While it lives, keyboard and mouse input delivered to the program is
// swallowed, and an Escape press noted; tests post their keys through it.
class TInputSwallower : public QObject {
public:
    TInputSwallower();
    ~TInputSwallower() override;
    // True once Escape was pressed or is down; forgets the press.
    bool TakeEscape();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FEscape = false;
};

#pragma once
// A hot key of the whole desktop: on an X11 display the key is grabbed on the
// root window (through xcb), so it acts whichever program has the focus.
// Other platforms (Wayland, offscreen) have no such grab: Register fails
// there and the caller keeps to its own windows' keys. Main thread only.
#include <QObject>
#include <functional>

struct xcb_connection_t;

class TGlobalHotKey : public QObject {
public:
    explicit TGlobalHotKey(QObject *Parent = nullptr);
    ~TGlobalHotKey() override;

    // Whether this desktop lets a program grab a key for itself (X11).
    static bool Available();
    // Grabs Key (a Qt::Key of 0-9, A-Z or F1-F12) with exactly Modifiers
    // (Ctrl, Alt, Shift; Caps Lock and Num Lock do not matter); false when
    // the desktop has no grab, the key has no key code, or another program
    // holds it. A key grabbed before is let go first.
    bool Register(int Key, Qt::KeyboardModifiers Modifiers);
    void Unregister();
    bool Registered() const { return FKeyCode != 0; }

    // Called (on the main thread) once per press of the grabbed key.
    std::function<void()> OnPressed;

    // The key code of the key's keysym in the server's keyboard map, 0 when
    // none; the X modifier mask of Modifiers. Exposed for tests.
    static uint8_t KeyCodeOf(xcb_connection_t *C, int Key);
    static uint16_t ModifierMask(Qt::KeyboardModifiers Modifiers);
    // Handles one event of the display; true when it was a press or release
    // of the grabbed key (OnPressed runs for a press that is no repeat).
    bool HandleEvent(void *XcbEvent);

private:
    class TFilter;
    TFilter *FFilter = nullptr;
    uint8_t FKeyCode = 0;
    uint16_t FMask = 0;
    uint32_t FRoot = 0;
    uint32_t FReleaseTime = 0;
};

#pragma once
// Work a program does before its application is made, beside the application's
// own start: the screen its windows will open on, asked of the X display so that
// work sized for the screen can begin, and the system's font configuration read
// ahead of the first font a window looks up.
#include <QSize>

// The default screen of the X display the program will use ($DISPLAY). Its
// connection stays open until the object goes: let it go only once the
// application has made its own connection (a display busy closing a program's
// connection has been seen to refuse the program's next one).
class TStartupScreen {
public:
    TStartupScreen();
    ~TStartupScreen();
    TStartupScreen(const TStartupScreen &) = delete;
    TStartupScreen &operator=(const TStartupScreen &) = delete;
    // In pixels; empty when the program will not run on X11 (another Qt
    // platform chosen, a Wayland session) or the display cannot be reached. A
    // guess: the application's own screen (the primary one) may be smaller.
    QSize Size() const { return FSize; }

private:
    struct xcb_connection_t *FConnection = nullptr;
    QSize FSize;
};
// Reads the font configuration and its caches, which the first font lookup of
// the application would otherwise read on the main thread. Any thread; the
// configuration is shared, so the application's lookups find it read.
void ReadFontConfiguration();

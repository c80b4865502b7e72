#pragma once
// The screen a program is about to open its windows on, asked of the X display
// before the application is made, so that work sized for the screen can start
// while the application and the windows are made. A guess: the application's
// own screen (the primary one, less the desktop's panels) may be smaller.
#include <QSize>

// The size of the default screen of the X display the program will use ($DISPLAY),
// in pixels; empty when the program will not run on X11 (another Qt platform
// chosen, a Wayland session) or the display cannot be reached.
QSize StartupScreenSize();

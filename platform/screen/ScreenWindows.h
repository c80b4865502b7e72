#pragma once
// The desktop for the screen capture: its picture, its bell, the active
// window and the window under a point, in screen coordinates. Only an X11 desktop tells
// these (through xcb); elsewhere (Wayland, offscreen) every query gives false.
// Main thread only.
#include <QPoint>
#include <QRect>
#include <functional>

// True when the program runs on an X11 display.
bool ScreenWindowsAvailable();
// The frame of the active top-level window (the window manager's, else the
// top-level window holding the keyboard focus); false when there is none or
// it is not viewable.
bool ActiveWindowRect(QRect &Rect);
// The frame of the top-level window under Point; false when only the root
// window is there.
bool WindowRectAt(QPoint Point, QRect &Rect);

class QImage;

// The picture of Area of the desktop (screen coordinates, clipped to the
// primary screen); empty on failure.
QImage GrabScreenArea(const QRect &Area);
// The desktop's bell. Tests put their own ring in; nullptr brings the bell back.
void RingBell();
void SetBellHook(std::function<void()> Hook);

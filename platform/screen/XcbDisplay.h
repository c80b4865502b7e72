#pragma once
// The program's own X11 connection (Qt's), for the desktop queries of this
// folder; nullptr when the program does not run on an X11 display.
#include <cstdint>

struct xcb_connection_t;

xcb_connection_t *X11Connection();
// The root window of the first screen; 0 when there is none.
uint32_t X11RootWindow(xcb_connection_t *C);

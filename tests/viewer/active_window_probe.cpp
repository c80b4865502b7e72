// Runs on an X display without a window manager: another client makes a
// top-level window with a child and gives the child the keyboard focus; the
// active window is then that top-level window. With the focus on the pointer
// root or nowhere there is none; the window manager's _NET_ACTIVE_WINDOW,
// when set, comes first.
#include "platform/screen/ScreenWindows.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

void Sync(xcb_connection_t *C)
{
    std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
}

xcb_window_t Window(xcb_connection_t *C, xcb_window_t Parent, int X, int Y, int W, int H)
{
    const xcb_window_t Id = xcb_generate_id(C);
    xcb_create_window(C, XCB_COPY_FROM_PARENT, Id, Parent, int16_t(X), int16_t(Y), uint16_t(W), uint16_t(H), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(C, Id);
    return Id;
}

bool Focus(xcb_connection_t *C, xcb_window_t Window)
{
    xcb_generic_error_t *Error =
        xcb_request_check(C, xcb_set_input_focus_checked(C, XCB_INPUT_FOCUS_NONE, Window, XCB_CURRENT_TIME));
    std::free(Error);
    return Error == nullptr;
}

bool Active(QRect &Rect)
{
    Rect = QRect();
    return ActiveWindowRect(Rect);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    if (!ScreenWindowsAvailable()) {
        std::fprintf(stderr, "needs an X display\n");
        return 2;
    }
    xcb_connection_t *Other = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Other))
        return 2;
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(Other)).data->root;
    const xcb_window_t Top = Window(Other, Root, 30, 40, 100, 80);
    const xcb_window_t Child = Window(Other, Top, 10, 10, 20, 20);
    const xcb_window_t Second = Window(Other, Root, 150, 20, 60, 50);
    Sync(Other);

    QRect Rect;
    if (!Focus(Other, Child))
        return 3;
    if (!Active(Rect) || Rect != QRect(30, 40, 100, 80)) {
        std::fprintf(stderr, "focused child: %d,%d %dx%d\n", Rect.x(), Rect.y(), Rect.width(), Rect.height());
        return 4;
    }
    if (!Focus(Other, XCB_INPUT_FOCUS_POINTER_ROOT) || Active(Rect))
        return 5;
    if (!Focus(Other, XCB_WINDOW_NONE) || Active(Rect))
        return 6;
    if (!Focus(Other, Root) || Active(Rect))
        return 7;

    // A window manager's choice is taken before the focus.
    static const char Name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *Atom =
        xcb_intern_atom_reply(Other, xcb_intern_atom(Other, 0, sizeof Name - 1, Name), nullptr);
    if (!Atom)
        return 8;
    xcb_change_property(Other, XCB_PROP_MODE_REPLACE, Root, Atom->atom, XCB_ATOM_WINDOW, 32, 1, &Second);
    std::free(Atom);
    Focus(Other, Child);
    Sync(Other);
    if (!Active(Rect) || Rect != QRect(150, 20, 60, 50)) {
        std::fprintf(stderr, "window manager's: %d,%d %dx%d\n", Rect.x(), Rect.y(), Rect.width(), Rect.height());
        return 9;
    }
    xcb_disconnect(Other);
    return 0;
}

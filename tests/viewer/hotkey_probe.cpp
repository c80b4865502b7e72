// Runs on an X display: grabs Ctrl+P for the whole desktop, checks that a
// second client cannot take it and that a key taken by another client is
// refused, then presses Ctrl+P through the server's XTEST extension (as a
// keyboard would, whoever has the focus) and counts the presses seen.
#include "platform/screen/GlobalHotKey.h"
#include "tests/common/XTestKeys.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_window_t Root(xcb_connection_t *C)
{
    return xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
}

bool Grab(xcb_connection_t *C, uint8_t Code, uint16_t Mask)
{
    xcb_generic_error_t *Error = xcb_request_check(
        C, xcb_grab_key_checked(C, 0, Root(C), Mask, Code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(Error);
    return Error == nullptr;
}

// The first key code of the Control modifier.
uint8_t ControlKeyCode(xcb_connection_t *C)
{
    xcb_get_modifier_mapping_reply_t *Map = xcb_get_modifier_mapping_reply(C, xcb_get_modifier_mapping(C), nullptr);
    if (!Map)
        return 0;
    const xcb_keycode_t *Codes = xcb_get_modifier_mapping_keycodes(Map);
    const uint8_t Code = Map->keycodes_per_modifier > 0 ? Codes[2 * Map->keycodes_per_modifier] : 0;
    std::free(Map);
    return Code;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    if (!TGlobalHotKey::Available()) {
        std::fprintf(stderr, "needs an X display\n");
        return 2;
    }
    xcb_connection_t *Other = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Other))
        return 2;
    const uint8_t P = TGlobalHotKey::KeyCodeOf(Other, Qt::Key_P), Q = TGlobalHotKey::KeyCodeOf(Other, Qt::Key_Q);
    const uint16_t Ctrl = TGlobalHotKey::ModifierMask(Qt::ControlModifier);
    if (P == 0 || Q == 0 || P == Q || TGlobalHotKey::KeyCodeOf(Other, Qt::Key_F12) == 0)
        return 3;

    int Pressed = 0;
    TGlobalHotKey Key;
    Key.OnPressed = [&Pressed] { ++Pressed; };
    if (!Key.Register(Qt::Key_P, Qt::ControlModifier))
        return 4;
    // Held for the whole desktop: another client cannot have it.
    if (Grab(Other, P, Ctrl))
        return 5;
    // A key another client holds is refused.
    if (!Grab(Other, Q, Ctrl))
        return 6;
    TGlobalHotKey Taken;
    if (Taken.Register(Qt::Key_Q, Qt::ControlModifier) || Taken.Registered())
        return 7;

    const uint8_t Major = XTestOpcode(Other);
    const uint8_t Control = ControlKeyCode(Other);
    if (Major == 0 || Control == 0)
        return 8;
    // P alone is not the hot key; Ctrl+P is, once.
    FakeKey(Other, Major, 2, P);
    FakeKey(Other, Major, 3, P);
    FakeKey(Other, Major, 2, Control);
    FakeKey(Other, Major, 2, P);
    FakeKey(Other, Major, 3, P);
    FakeKey(Other, Major, 3, Control);
    const QDeadlineTimer Bound(10000);
    while (Pressed < 1 && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A round trip: anything further has arrived too.
    xcb_generic_error_t *Sync = xcb_request_check(Other, xcb_no_operation_checked(Other));
    std::free(Sync);
    QCoreApplication::processEvents();
    if (Pressed != 1) {
        std::fprintf(stderr, "presses seen: %d\n", Pressed);
        return 9;
    }
    // Let go: the other client may have it now.
    Key.Unregister();
    if (!Grab(Other, P, Ctrl))
        return 10;
    xcb_disconnect(Other);
    return 0;
}

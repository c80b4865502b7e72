#include "platform/screen/ScreenWindows.h"
#include "platform/screen/XcbDisplay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

xcb_connection_t *X11Connection()
{
    auto *X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->connection() : nullptr;
}

uint32_t X11RootWindow(xcb_connection_t *C)
{
    const xcb_setup_t *Setup = xcb_get_setup(C);
    xcb_screen_iterator_t It = xcb_setup_roots_iterator(Setup);
    return It.rem > 0 ? It.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

namespace {

xcb_connection_t *Connection()
{
    return X11Connection();
}

xcb_window_t RootWindow(xcb_connection_t *C)
{
    return X11RootWindow(C);
}

template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

// A window's outer rectangle on the root window; false when it is not viewable.
bool FrameRect(xcb_connection_t *C, xcb_window_t Root, xcb_window_t Window, QRect &Rect)
{
    TReply<xcb_get_window_attributes_reply_t> Attr(
        xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, Window), nullptr), &std::free);
    if (!Attr || Attr->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    // The top-level ancestor below the root: the frame the window manager added.
    xcb_window_t Top = Window;
    for (int Depth = 0; Depth < 32; ++Depth) {
        TReply<xcb_query_tree_reply_t> Tree(xcb_query_tree_reply(C, xcb_query_tree(C, Top), nullptr), &std::free);
        if (!Tree || Tree->parent == Root || Tree->parent == XCB_WINDOW_NONE)
            break;
        Top = Tree->parent;
    }
    TReply<xcb_get_geometry_reply_t> Geometry(xcb_get_geometry_reply(C, xcb_get_geometry(C, Top), nullptr),
                                              &std::free);
    if (!Geometry)
        return false;
    TReply<xcb_translate_coordinates_reply_t> Place(
        xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Top, Root, 0, 0), nullptr), &std::free);
    if (!Place)
        return false;
    const int Border = Geometry->border_width;
    Rect = QRect(Place->dst_x - Border, Place->dst_y - Border, Geometry->width + 2 * Border,
                 Geometry->height + 2 * Border);
    return !Rect.isEmpty();
}

} // namespace

bool ScreenWindowsAvailable()
{
    return Connection() != nullptr;
}

namespace {

// The window manager's active window; none without a window manager.
xcb_window_t NetActiveWindow(xcb_connection_t *C, xcb_window_t Root)
{
    static const char Name[] = "_NET_ACTIVE_WINDOW";
    TReply<xcb_intern_atom_reply_t> Atom(xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, sizeof Name - 1, Name), nullptr),
                                         &std::free);
    if (!Atom || Atom->atom == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    TReply<xcb_get_property_reply_t> Property(
        xcb_get_property_reply(C, xcb_get_property(C, 0, Root, Atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    if (!Property || xcb_get_property_value_length(Property.get()) < int(sizeof(xcb_window_t)))
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(Property.get()));
}

// The window holding the keyboard focus; none when the focus follows the
// pointer or is nowhere.
xcb_window_t FocusWindow(xcb_connection_t *C)
{
    TReply<xcb_get_input_focus_reply_t> Focus(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr),
                                              &std::free);
    if (!Focus || Focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return XCB_WINDOW_NONE;
    return Focus->focus;
}

} // namespace

bool ActiveWindowRect(QRect &Rect)
{
    xcb_connection_t *C = Connection();
    if (!C)
        return false;
    const xcb_window_t Root = RootWindow(C);
    xcb_window_t Active = NetActiveWindow(C, Root);
    // Without a window manager the focused window is the active one.
    if (Active == XCB_WINDOW_NONE || Active == Root)
        Active = FocusWindow(C);
    if (Active == XCB_WINDOW_NONE || Active == Root)
        return false;
    return FrameRect(C, Root, Active, Rect);
}

bool WindowRectAt(QPoint Point, QRect &Rect)
{
    xcb_connection_t *C = Connection();
    if (!C)
        return false;
    const xcb_window_t Root = RootWindow(C);
    TReply<xcb_translate_coordinates_reply_t> Hit(
        xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Root, Root, int16_t(Point.x()), int16_t(Point.y())),
                                        nullptr),
        &std::free);
    if (!Hit || Hit->child == XCB_WINDOW_NONE)
        return false;
    return FrameRect(C, Root, Hit->child, Rect);
}

QImage GrabScreenArea(const QRect &Area)
{
    QScreen *Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return QImage();
    const QRect Local = Area.translated(-Screen->geometry().topLeft());
    return Screen->grabWindow(0, Local.x(), Local.y(), Local.width(), Local.height()).toImage();
}

namespace {

std::function<void()> &BellHook()
{
    static std::function<void()> Hook;
    return Hook;
}

} // namespace

void RingBell()
{
    if (BellHook())
        BellHook()();
    else
        QApplication::beep();
}

void SetBellHook(std::function<void()> Hook)
{
    BellHook() = std::move(Hook);
}

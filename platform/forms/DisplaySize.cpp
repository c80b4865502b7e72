#include "platform/forms/DisplaySize.h"

#include <QByteArray>
#include <xcb/xcb.h>

QSize DisplaySizeBeforeApplication()
{
    // Another window system (or none) chosen for the programs: unknown here.
    const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
    if ((!Platform.isEmpty() && !Platform.startsWith("xcb")) || qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    int ScreenNumber = 0;
    xcb_connection_t *Connection = xcb_connect(nullptr, &ScreenNumber);
    QSize Size;
    if (!xcb_connection_has_error(Connection)) {
        xcb_screen_iterator_t Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection));
        for (int i = 0; Screen.rem && i < ScreenNumber; ++i)
            xcb_screen_next(&Screen);
        if (Screen.rem)
            Size = QSize(Screen.data->width_in_pixels, Screen.data->height_in_pixels);
    }
    xcb_disconnect(Connection);
    return Size;
}

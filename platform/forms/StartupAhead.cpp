#include "platform/forms/StartupAhead.h"

#include <QByteArray>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

namespace {

// Whether Qt will take the X11 platform, as it chooses it: QT_QPA_PLATFORM
// first (its first entry), else Wayland in a Wayland session, else X11.
bool QtWillUseX11()
{
    const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
    if (!Platform.isEmpty())
        return Platform.split(';').first().split(':').first().trimmed() == "xcb";
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") == "wayland")
        return false;
    return true;
}

} // namespace

QSize StartupScreenSize()
{
    if (!QtWillUseX11() || !qEnvironmentVariableIsSet("DISPLAY"))
        return QSize();
    int ScreenNumber = 0;
    xcb_connection_t *C = xcb_connect(nullptr, &ScreenNumber);
    QSize Size;
    if (C && !xcb_connection_has_error(C)) {
        xcb_screen_iterator_t It = xcb_setup_roots_iterator(xcb_get_setup(C));
        for (int I = 0; It.rem > 0 && I < ScreenNumber; ++I)
            xcb_screen_next(&It);
        if (It.rem > 0 && It.data)
            Size = QSize(It.data->width_in_pixels, It.data->height_in_pixels);
    }
    if (C)
        xcb_disconnect(C);
    return Size;
}

void ReadFontConfiguration()
{
    FcInit();
}

#include "platform/forms/StartupAhead.h"

#include <QByteArray>
#include <QList>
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

TStartupScreen::TStartupScreen()
{
    if (!QtWillUseX11() || !qEnvironmentVariableIsSet("DISPLAY"))
        return;
    int ScreenNumber = 0;
    FConnection = xcb_connect(nullptr, &ScreenNumber);
    if (!FConnection || xcb_connection_has_error(FConnection))
        return;
    xcb_screen_iterator_t It = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int I = 0; It.rem > 0 && I < ScreenNumber; ++I)
        xcb_screen_next(&It);
    if (It.rem > 0 && It.data)
        FSize = QSize(It.data->width_in_pixels, It.data->height_in_pixels);
}

TStartupScreen::~TStartupScreen()
{
    if (FConnection)
        xcb_disconnect(FConnection);
}

void ReadFontConfiguration()
{
    FcInit();
}

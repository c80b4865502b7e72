#include "viewer/uView.h"

#include "browser/uMain.h"
#include "viewer/tools/uScreenCapture.h"
#include "viewer/uViewInstall.h"

#include <QSystemTrayIcon>

void TfmView::MenuCaptureScreenClick()
{
    ToggleScreenCapture();
}

void InstallScreenCapture(TfmMain &Main)
{
    // New captures show when the main window stands in front.
    ScreenCaptureHost.RefreshMainList = [&Main] {
        if (Main.FrontForm == &Main || !Main.FrontForm)
            Main.MenuRefreshClick(nullptr);
    };
    ScreenCaptureHost.SetTrayHint = [&Main](const QString &Hint) {
        if (Main.TrayIcon)
            Main.TrayIcon->setToolTip(Hint);
    };
    // While capture runs a click on the tray icon ends it, so the icon has no menu.
    ScreenCaptureHost.SetTrayMenu = [&Main](bool HasMenu) {
        if (Main.TrayIcon)
            Main.TrayIcon->setContextMenu(HasMenu ? Main.PopupTray : nullptr);
    };
    // The file destination names its file with the view window's save dialog.
}

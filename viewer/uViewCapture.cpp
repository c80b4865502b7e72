#include "viewer/uView.h"

#include "browser/MainSeams.h"
#include "browser/uMain.h"
#include "viewer/tools/uScrCapSel.h"
#include "viewer/tools/uScreenCapture.h"
#include "viewer/uViewInstall.h"

#include <QApplication>
#include <QSystemTrayIcon>

void TfmView::MenuCaptureScreenClick()
{
    if (ScreenCaptureRunning())
        StopScreenCapture();
    else
        StartScreenCapture();
}

void InstallScreenCapture(TfmMain &Main, TfmView *View)
{
    ScreenCaptureCalls.Toggle = [View] { View->MenuCaptureScreenClick(); };
    ScreenCaptureCalls.TrayClick = [] { return ScreenCaptureTrayClick(); };
    ScreenCaptureCalls.CaptureModeOn = [] { return fmScreenCapture != nullptr; };
    ScreenCaptureCalls.CloseRegionPicker = [] {
        for (QWidget *Window : QApplication::topLevelWidgets())
            if (auto *Picker = qobject_cast<TfmScrCapSel *>(Window))
                Picker->close();
    };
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

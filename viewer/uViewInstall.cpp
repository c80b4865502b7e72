#include "viewer/uViewInstall.h"

#include "browser/MainSeams.h"
#include "browser/uMain.h"
#include "pictures/gif/GifPicture.h"
#include "viewer/uView.h"
#include "viewer/uViewHost.h"

#include <QTabWidget>

TfmView *InstallViewWindow(TfmMain &Main)
{
    // Animated GIFs reach the window through their picture class.
    RegisterGifPicture();
    auto *View = new TfmView;
    fmView = View;
    View->FormCreate();

    ViewHostCalls.CollectBrowsedFiles = [&Main] {
        QStringList Files;
        Main.CollectBrowsedFiles(Files);
        return Files;
    };
    ViewHostCalls.OnlineSearchChecked = [&Main] { return Main.IsOnlineSearch(); };
    ViewHostCalls.ClearPreview = [&Main] { Main.ClearPreview(); };
    ViewHostCalls.PageIndex = [&Main] { return Main.PageFolder ? Main.PageFolder->currentIndex() : 0; };
    ViewHostCalls.HideMain = [&Main] { Main.hide(); };
    ViewHostCalls.ShowMain = [&Main] {
        Main.FrontForm = &Main;
        Main.show();
        Main.raise();
        Main.activateWindow();
    };
    ViewHostCalls.CloseMain = [&Main] { Main.close(); };
    ViewHostCalls.SetFrontForm = [&Main](QWidget *Form) { Main.FrontForm = Form; };

    ViewWindowCalls.Visible = [View] { return !View->ViewHidden; };
    ViewWindowCalls.HasUndoSteps = [View] { return HasUndoSteps(View->UndoList); };
    ViewWindowCalls.ShowViewWindow = [View](int Index, const QString &FileName) {
        return View->ShowViewWindow(Index, FileName);
    };
    ViewWindowCalls.ViewMode = [View] { return View->ViewMode; };
    ViewWindowCalls.Free = [View] {
        View->FormDestroy();
        fmView = nullptr;
        delete View;
        ViewWindowCalls = TViewWindowCalls();
    };
    return View;
}

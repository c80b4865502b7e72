#include "viewer/uViewInstall.h"

#include "viewer/uView.h"
#include "browser/uMain.h"
#include "pictures/gif/GifPicture.h"
#include "browser/uMainStart.h"
#include "decorate/ui/uAddFrame.h"
#include "decorate/ui/uAddStamp.h"
#include "viewer/tools/uRecomposit.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "viewer/tools/uScreenCapture.h"
#include "online/uPortalQueue.h"
#include "online/ui/uOnlineSearch.h"

#include "core/uZyConfig.h"

TfmView *InstallViewWindow(TfmMain &Main)
{
    // Animated GIFs reach the window through their picture class.
    RegisterGifPicture();
    // The program-wide work object of the clipboard, scanner and straightening commands.
    static TZyImageProc WorkProc;
    ImageProc = &WorkProc;
    auto *View = new TfmView;
    fmView = View;
    View->FormCreate();
    View->CreateStampCommands();

    // The window works with the main window's list, page and trees.
    View->MainForm = &Main;
    if (QAction *Batch = View->findChild<QAction *>(QStringLiteral("tBtnBatch")))
        QObject::connect(Batch, &QAction::triggered, View, [View] { View->tBtnBatchClick(0); });
    InstallViewToolCommands(Main, View);
    // The stamp window's cut-out buttons open the cut-out editor.
    StampCutOut = [](const QString &File, int Kind) {
        QString Result;
        ShowCutStampDialog(File, Kind, Result);
        return Result;
    };
    FrameWindowHost.SetUsageFlag = [](int Index) { SetUsageFlag(Index); };
    FrameWindowHost.PushUndoStep = [View](TBitmap &Picture) { View->StoreFrameStep(Picture); };
    FrameWindowHost.HasUndoSteps = [View] { return HasUndoSteps(View->UndoList); };
    FrameWindowHost.Undo = [View] { View->MenuUndoClick(); };
    // The online search page's links to big pictures and source pages.
    SearchViewLinks.MakeAlbumBigPhotoUrl = [](const QString &Url) { return MakeAlbumBigPhotoUrl(Url, AlbumDomainWord()); };
    SearchViewLinks.OpenOriginalPage = [](const QString &PageUrl) { OpenOriginalPage(PageUrl); };
    SearchViewLinks.OpenSearchResultPage = [](const QString &FileName) { OpenSearchResultPage(FileName); };
    OnlineHost.RebuildWebAlbumMenus = [View](const QStringList &Albums) {
        if (fmView == View)
            View->RebuildWebAlbumMenu(Albums);
    };
    return View;
}

void FreeViewWindow()
{
    TfmView *View = fmView;
    if (!View)
        return;
    StopScreenCapture();
    delete fmScreenCapture;
    View->FormDestroy();
    fmView = nullptr;
    delete View;
    FrameWindowHost = TFrameWindowHost();
    StampCutOut = nullptr;
}

#include "viewer/uViewInstall.h"

#include "browser/MainSeams.h"
#include "browser/uMain.h"
#include "core/ui/uSavePrompt.h"
#include "pictures/gif/GifPicture.h"
#include "viewer/uView.h"
#include "viewer/uViewHost.h"
#include "batch/ui/uPrintPreview.h"
#include "browser/uMainStart.h"
#include "decorate/ui/uAddFrame.h"
#include "decorate/ui/uAddStamp.h"
#include "viewer/tools/uRecomposit.h"
#include "batch/ui/uBatchOperate.h"
#include "batch/ui/uBatchRotate.h"
#include "browser/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "viewer/uEffectLibrary.h"
#include "viewer/tools/uScreenCapture.h"
#include "online/uPortalQueue.h"
#include "online/ui/uOnlineSearch.h"

#include "core/uZyConfig.h"
#include "browser/VirtualExplorerTree.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QTabWidget>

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

    ViewHostCalls.CollectBrowsedFiles = [&Main] {
        QStringList Files;
        Main.CollectBrowsedFiles(Files);
        return Files;
    };
    ViewHostCalls.OnlineSearchChecked = [&Main] { return Main.IsOnlineSearch(); };
    ViewHostCalls.FindSearchImageIndex = [&Main](const QString &File) { return Main.FindSearchImageIndex(File); };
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

    ViewHostCalls.BrowseFileFolder = [&Main](const QString &FileName) {
        const QString Folder = QFileInfo(FileName).absolutePath();
        if (!Main.PageFolder || !Main.VET)
            return;
        if (Main.PageFolder->currentIndex() == 0 && QFileInfo(Main.VET->SelectedPath()).absoluteFilePath() == Folder)
            return;
        {
            const QSignalBlocker Quiet(Main.PageFolder);
            Main.PageFolder->setCurrentIndex(0);
        }
        OvixConfig.BrowseFolder = Folder;
        Main.PageFolderChange(nullptr);
    };
    ViewHostCalls.RefreshMainList = [&Main] { Main.MenuRefreshClick(nullptr); };
    ViewHostCalls.DropFiles = [&Main](const QStringList &Names) { Main.WMDropFiles(Names); };
    // Unsaved edits are asked about with the save dialog; a save that failed
    // keeps the window where it is, so the edits are not lost.
    ViewHostCalls.AskSaveChanges = [View](const QString &Text) {
        const int Answer = View->SaveWithDialog(Text, true);
        const bool Saving = Answer == spSaveAs || Answer == spSaveCopy || Answer == spOverwrite;
        return Saving && MyViewContent.Modified ? int(spCancel) : Answer;
    };
    // A new picture without a sender: white, screen size, in the capture folder.
    ViewHostCalls.NewPicture = [View](TBitmap &) { View->MenuNewImgClick(nullptr); };
    ViewHostCalls.ShowPrintPreviewDialog = [](const QStringList &Files) { ShowPrintPreviewDialog(Files); };
    // The batch window on the browsed folder with the shown picture.
    ViewHostCalls.OpenBatchWindow = [&Main, View](int Task) {
        QString Folder = Main.PageFolder && Main.PageFolder->currentIndex() == 0 && Main.VET ? Main.VET->SelectedPath()
                                                                                           : OvixConfig.BrowseFolder;
        QStringList Files;
        const QString Shown = MyViewContent.ViewInfo.FileName;
        if (!Shown.isEmpty() && IsPictureFile(WideToAnsiPath(Shown)))
            Files << Shown;
        ShowBatchOperateDialog(View, Main.MyFileLB->Color(), Folder, Task, Files);
        View->show();
    };
    if (QAction *Batch = View->findChild<QAction *>(QStringLiteral("tBtnBatch")))
        QObject::connect(Batch, &QAction::triggered, View, [View] { View->tBtnBatchClick(0); });
    InstallViewToolCommands(Main, View);
    // The reference colour of batch white balance comes from the effect library.
    SetWhiteBalancePicker([View](const QString &SampleFile) {
        return ShowLibraryWhiteBalance(View->EffectLibraries,
                                       AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) +
                                           QStringLiteral("Extend/Effect/OvixEff.so"),
                                       SampleFile);
    });
    // Frame tools asked for by the main window before the view window opened.
    ViewHostCalls.RunFrameTool = [View](int Pending) { View->RunFrameTool(Pending); };
    // Slide shows of the browsed folder, the active wallpaper and the main
    // window's wallpaper items.
    ViewHostCalls.TreeFolder = [&Main] { return Main.VET ? Main.VET->SelectedPath() : QString(); };
    ViewHostCalls.FileListFolder = [&Main] { return Main.GetFileListFolder(); };
    ViewHostCalls.ActiveWallpaper = [&Main] { Main.MenuActiveWallPaperClick(); };
    ViewWindowCalls.SetAsWallpaper = [View](const TBitmap &Picture, int Style) {
        TBitmap Shown, Work;
        Shown.Assign(Picture);
        View->SetAsWallpaper(Shown, Work, Style);
    };
    // The stamp window's cut-out buttons open the cut-out editor.
    StampCutOut = [](const QString &File, int Kind) {
        QString Result;
        ShowCutStampDialog(File, Kind, Result);
        return Result;
    };
    // The stamp window's shortcuts to the animated doodles (12) and the animated text (13).
    ViewHostCalls.OpenGifTool = [View](int Kind) {
        if (Kind == 12)
            View->MenuGifDoodleClick();
        else if (Kind == 13)
            View->MenuGifWordClick();
    };
    FrameWindowHost.SetUsageFlag = [](int Index) { SetUsageFlag(Index); };
    FrameWindowHost.PushUndoStep = [View](TBitmap &Picture) { View->StoreFrameStep(Picture); };
    FrameWindowHost.HasUndoSteps = [View] { return HasUndoSteps(View->UndoList); };
    FrameWindowHost.Undo = [View] { View->MenuUndoClick(); };
    ViewWindowCalls.OpenFile = [View](const QString &FileName, int Caller) {
        View->OpenPictureFile(FileName, Caller);
        return true;
    };
    ViewWindowCalls.Visible = [View] { return !View->ViewHidden; };
    ViewWindowCalls.HasUndoSteps = [View] { return HasUndoSteps(View->UndoList); };
    ViewWindowCalls.ShowViewWindow = [View](int Index, const QString &FileName) {
        return View->ShowViewWindow(Index, FileName);
    };
    ViewWindowCalls.ViewMode = [View] { return View->ViewMode; };
    ViewWindowCalls.PaceImageSwitch = [View] { return View->PaceImageSwitch(); };
    ViewWindowCalls.ExitCommand = [View] { View->NExitClick(); };
    // The start-up thread fills the filter catalogue; the menu follows on this thread.
    ViewWindowCalls.BuildFilterMenu = [View] { View->PreparePSFilterMenu(); };
    // Screen capture, and the portal's album lines in the web-album menu.
    InstallScreenCapture(Main);
    // The online search page's links to big pictures and source pages.
    SearchViewLinks.MakeAlbumBigPhotoUrl = [](const QString &Url) { return MakeAlbumBigPhotoUrl(Url, AlbumDomainWord()); };
    SearchViewLinks.OpenOriginalPage = [](const QString &PageUrl) { OpenOriginalPage(PageUrl); };
    SearchViewLinks.OpenSearchResultPage = [](const QString &FileName) { OpenSearchResultPage(FileName); };
    OnlineHost.RebuildWebAlbumMenus = [View](const QStringList &Albums) {
        if (fmView == View)
            View->RebuildWebAlbumMenu(Albums);
    };
    ViewWindowCalls.Free = [View] {
        StopScreenCapture();
        delete fmScreenCapture;
        ScreenCaptureHost = TScreenCaptureHost();
        View->FormDestroy();
        fmView = nullptr;
        delete View;
        ViewWindowCalls = TViewWindowCalls();
        FrameWindowHost = TFrameWindowHost();
        StampCutOut = nullptr;
        SetWhiteBalancePicker({});
        ViewHostCalls.OpenGifTool = [](int) {};
    };
    return View;
}

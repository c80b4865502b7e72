// The main window's side of the view window: hiding behind it, its list and
// page, and the commands it serves for it.
#include "browser/uMain.h"

#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"
#include "online/uSearchEngines.h"
#include "online/ui/uTravel.h"
#include "online/ui/uWebAlbumPage.h"
#include "online/ui/uWebLogin.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>

void TfmMain::SetFrontWindow(QWidget *Window) { FrontForm = Window; }

bool TfmMain::MainWindowInFront() const { return FrontForm == this; }

void TfmMain::HideBehindView()
{
    ClearPreview();
    hide();
}

void TfmMain::ShowMainWindow()
{
    FrontForm = this;
    show();
    raise();
    activateWindow();
    // The preview went behind the view window: the selected picture's comes back,
    // and with it the commands that work on it.
    PreviewSelectedAgain();
}

void TfmMain::CloseMainWindow() { close(); }

void TfmMain::PauseChangeNotify() { DisableChangeNotify(); }

void TfmMain::ResumeChangeNotify() { EnableChangeNotify(); }

QWidget *TfmMain::TextAdLink() const { return urlTextAd; }

QStringList TfmMain::BrowsedFiles() const
{
    QStringList Files;
    CollectBrowsedFiles(Files);
    return Files;
}

int TfmMain::BrowsePage() const { return PageFolder ? PageFolder->currentIndex() : 0; }

bool TfmMain::SearchesOnline() const { return IsOnlineSearch(); }

QString TfmMain::TreeFolder() const { return VET ? VET->SelectedPath() : QString(); }

QString TfmMain::ListFolder() const { return GetFileListFolder(); }

TColor TfmMain::ListColor() const { return MyFileLB->Color(); }

void TfmMain::ListOrder(TFolderSort &Sort, bool &Descending) const
{
    Sort = MyFileLB->EnumOptions().Sort;
    Descending = MyFileLB->EnumOptions().Descending;
}

void TfmMain::BrowseFolder(const QString &Folder)
{
    if (!PageFolder || !VET)
        return;
    if (BrowsePage() == 0 && QFileInfo(VET->SelectedPath()).absoluteFilePath() == Folder)
        return;
    {
        const QSignalBlocker Quiet(PageFolder);
        PageFolder->setCurrentIndex(0);
    }
    OvixConfig.BrowseFolder = Folder;
    PageFolderChange(nullptr);
}

void TfmMain::RefreshList() { MenuRefreshClick(nullptr); }

void TfmMain::OpenDroppedFiles(const QStringList &Names) { WMDropFiles(Names); }

int TfmMain::SearchResultIndex(const QString &CacheFile) const { return FindSearchImageIndex(CacheFile); }

void TfmMain::AwaitSearchPicture(int Result, const QString &CacheFile, const QString &Title, bool Download)
{
    AwaitedFile = CacheFile;
    if (!Download)
        return;
    PreviewTitle = Title;
    StartSearchDownload(Result, CacheFile);
}

bool TfmMain::ResolveWebAlbumEntry(int Index, TWebAlbumPhotoItem &Photo, QString &CacheFile)
{
    return Index >= 0 && WebAlbumPage && WebAlbumPage->GetWebAlbumPhotoFile(Index, Photo, CacheFile);
}

void TfmMain::StartWebAlbumPhoto(int Index, const TWebAlbumPhotoItem &Photo, const QString &CacheFile)
{
    if (!WebAlbumPage)
        return;
    PreviewTitle = Photo.Title;
    WebAlbumPage->StartWebAlbumPhoto(Index, Photo.PhotoUrl, CacheFile);
}

bool TfmMain::UploadToAlbumWindow(int AlbumID, int PicID, const QString &File)
{
    if (!fmTravel || fmTravel->isHidden() || !fmTravel->ActiveFrame())
        return false;
    fmTravel->UploadEditedPicture(AlbumID, PicID, File);
    return true;
}

void TfmMain::OpenPortalPage(int Function) { OpenSignedPortalPage(*this, Function, this); }
TPortalHost &TfmMain::Portal() { return *this; }

bool TfmMain::GiftOffered() const { return GiftButtonVisible(); }

void TfmMain::FillSkinMenu(QMenu *Menu, QAction *DefaultItem) { BuildSkinMenu(Menu, DefaultItem); }

void TfmMain::UseDefaultSkin(QAction *Item) { MenuDefSkinClick(Item); }

void TfmMain::ShowActiveWallpaperSetup() { MenuActiveWallPaperClick(); }

void TfmMain::SetTrayHint(const QString &Hint)
{
    if (TrayIcon)
        TrayIcon->setToolTip(Hint);
}

void TfmMain::SetTrayMenu(bool HasMenu)
{
    if (TrayIcon)
        TrayIcon->setContextMenu(HasMenu ? PopupTray : nullptr);
}

void TfmMain::RefreshListAfterCapture()
{
    // New captures show when the main window stands in front.
    if (FrontForm == this || !FrontForm)
        MenuRefreshClick(nullptr);
}

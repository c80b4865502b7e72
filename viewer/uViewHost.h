#pragma once
// What the view window needs of the main window: the main window itself
// (hiding behind the view window and coming back), its file list and page,
// and the commands it serves for the view window. The main window implements
// it and hands it over when the view window is made. Main thread only.
#include "platform/files/ShellItems.h"
#include "platform/graphics/Graphics.h"
#include "viewer/tools/uCaptureHost.h"

#include <QString>
#include <QStringList>

class TAdHost;
class TPortalHost;
struct TWebAlbumPhotoItem;
class QAction;
class QMenu;
class QWidget;

class TViewHost : public TCaptureHost {
public:
    ~TViewHost() override = default;

    // ---- the main window as a window ----
    // Window stands in front now (the view window as it opens).
    virtual void SetFrontWindow(QWidget *Window) = 0;
    // The main window itself stands in front.
    virtual bool MainWindowInFront() const = 0;
    // The view window is on screen: the main window lets its preview go and hides.
    virtual void HideBehindView() = 0;
    // Back from the view window: the main window shows, in front and active.
    virtual void ShowMainWindow() = 0;
    // Ends the program.
    virtual void CloseMainWindow() = 0;
    // The trees' and the file list's change notification, off while the view
    // window works and on again when it closes.
    virtual void PauseChangeNotify() = 0;
    virtual void ResumeChangeNotify() = 0;
    // The main window's text-ad link, or null.
    virtual QWidget *TextAdLink() const = 0;

    // ---- the file list and its page ----
    // The pictures of the list in its order.
    virtual QStringList BrowsedFiles() const = 0;
    // The list's page: 0 folders, 1 search, 2 web album, 3 favourites.
    virtual int BrowsePage() const = 0;
    // The search page searches online.
    virtual bool SearchesOnline() const = 0;
    // The folder tree's selected folder; empty without a tree.
    virtual QString TreeFolder() const = 0;
    // The folder the list shows (favourites page).
    virtual QString ListFolder() const = 0;
    virtual TColor ListColor() const = 0;
    // The order the file list shows a folder in (its sort key and direction).
    virtual void ListOrder(TFolderSort &Sort, bool &Descending) const = 0;
    // The folders page browses Folder (nothing when it shows it already).
    virtual void BrowseFolder(const QString &Folder) = 0;
    // Pages 0 and 3 refresh the list on the file's folder; the file is
    // located and selected.
    virtual void LocateFile(const QString &FileName) = 0;
    virtual void RefreshList() = 0;
    // Files dropped on the view window.
    virtual void OpenDroppedFiles(const QStringList &Names) = 0;
    // The online search result whose picture is the downloaded file; -1 for none.
    virtual int SearchResultIndex(const QString &CacheFile) const = 0;

    // ---- the online lists' big pictures (search results and web-album photos) ----
    // The view window waits for the search result's big picture CacheFile
    // (Title names it meanwhile); with Download it is fetched, and the finished
    // download comes back through the main window's timer pool.
    virtual void AwaitSearchPicture(int Result, const QString &CacheFile, const QString &Title, bool Download) = 0;
    // The web-album page's photo Index: its record and its big photo's cache
    // file, now awaited. False when it cannot be had (the page told the user).
    virtual bool ResolveWebAlbumEntry(int Index, TWebAlbumPhotoItem &Photo, QString &CacheFile) = 0;
    // Downloads the photo Index to CacheFile; the finished download comes back
    // through the main window's timer pool.
    virtual void StartWebAlbumPhoto(int Index, const TWebAlbumPhotoItem &Photo, const QString &CacheFile) = 0;
    // The open album window, on a tab, replaces the picture PicID of album
    // AlbumID with File; false when no album window stands open on a tab.
    virtual bool UploadToAlbumWindow(int AlbumID, int PicID, const QString &File) = 0;

    // ---- commands the main window serves ----
    // "打开方式": the program to open FileName with.
    virtual void ChooseProgramFor(const QString &FileName) = 0;
    // A portal page opened for the main window.
    virtual void OpenPortalPage(int Function) = 0;
    // The login and album services the view window's own online commands use.
    virtual TPortalHost &Portal() = 0;
    // What the news frames' workers ask of the program.
    virtual TAdHost &NewsHost() = 0;
    // The portal offers the gift button.
    virtual bool GiftOffered() const = 0;
    // The skin menu: the installed skins after DefaultItem, the stored one checked.
    virtual void FillSkinMenu(QMenu *Menu, QAction *DefaultItem) = 0;
    // "默认皮肤" chosen.
    virtual void UseDefaultSkin(QAction *Item) = 0;
    // "活动壁纸": the rotating wallpaper's settings.
    virtual void ShowActiveWallpaperSetup() = 0;
};

#pragma once
// The "网店相册" page of the main window: browsing the albums of any user of the
// album service, listing an album's photos in the main file list, saving an
// album into a folder and collecting its photos for a slideshow. The page
// drives the album plug-in and its workers (online/uWebAlbumPlugin.h).
// Main thread only.
#include "online/uWebAlbumRecords.h"
#include "online/ui/uOnlineHost.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

// One photo of a web album, as the main and view windows use it.
struct TWebAlbumPhotoItem {
    QString Title;    // up to 50 characters
    QString PhotoUrl; // up to 200 characters
    QString UserId, AlbumId, PicId, Access;
};

class TWebAlbumPage : public QObject {
    Q_OBJECT
public:
    // A child of Widgets.Window.
    TWebAlbumPage(TOnlinePagesHost &Host, const TWebAlbumPageWidgets &Widgets);
    ~TWebAlbumPage() override;
    TOnlinePagesHost &Host() const { return FHost; }

    // "浏览" and Enter in the user box.
    void btnWebAlbumViewClick();
    void EditWebAlbumUserKeyDown(int Key);
    void lvWebAlbumFolderItemSelectionChanged();
    // "刷新": the selected album again.
    void BtnReviewThumbClick();
    // Timer item 31 after a selection.
    void OpenSelectedWebAlbum();
    // "保存".
    void btnSaveWebAlbumClick();
    QString lvWebAlbumFolderGroupGetCaption() const;
    QString lvWebAlbumFolderItemGetCaption(int Index) const;
    int lvWebAlbumFolderItemGetImageIndex(int Index) const { return Index; }
    // The big-photo addresses for a slideshow; false when cancelled.
    bool CollectWebAlbumPhotoUrls(QStringList &List);
    // The photos' full addresses, asked for behind a note whose button stops it; false when stopped.
    bool CollectPhotoUrls(const QString &Text, const QString &Button, QStringList &List);

    // What the main window and the view window ask of a listed photo.
    bool GetWebAlbumPhotoFile(int Index, TWebAlbumPhotoItem &Photo, QString &CacheFile);
    QStringList WebAlbumPhotoNames() const;
    void StartWebAlbumPhoto(int Index, const QString &Url, const QString &CacheFile);

    // The favourites page's popup: "管理收藏夹", "删除收藏" (the selected
    // favourite to the trash), "重命名" (edits the selected favourite's name).
    void NFavoriteDeleteClick();
    void NFavoriteRenameClick();
    QMenu *PopupFavorite = nullptr;
    QAction *NFavoriteManage = nullptr, *NFavoriteDelete = nullptr, *NFavoriteRename = nullptr;

    // The folder "保存" saves into; replaceable by tests. False when cancelled.
    std::function<bool(QString &Folder)> PickSaveFolder;
    // The album-password question; Password stays empty when cancelled.
    std::function<void(bool OwnerLabels, const QString &Account, QString &Password)> AskPassword;
    // Ended listings (covers, thumbnails), for tests and the status line.
    std::function<void()> OnCoversDone, OnThumbsDone;

private:
    void ClearWebFileList();
    void AddWebAlbumPhotoToList(const TWebAlbumPhoto &Photo, const QString &File);
    void SharePasswordWithOwnerAlbums(const TWebAlbumFolder &Album);
    void ShowEntryCount();
    TOnlinePagesHost &FHost;
    const TWebAlbumPageWidgets FWidgets;
    QString FUserCaption;
    int FOpenItem = -1;
    int FSelectedItem = -1;
    int FAlbumIndex = -1;
    // Results of older listings that arrive late are dropped.
    int FCoverRun = 0, FThumbRun = 0;
};

// Makes the page on the main window (start-up).
TWebAlbumPage *InstallWebAlbumPage(TOnlinePagesHost &Host, const TWebAlbumPageWidgets &Widgets);
extern TWebAlbumPage *WebAlbumPage;

// The album workers' run flags: photo thumbnails and full-photo downloads.
void SetWebAlbumRunFlags(bool Listing, bool Download);
// The big picture's address of a listed photo from the album plug-in (for a
// photo whose PhotoUrl is empty); Exported false when the plug-in lacks that call.
QString WebAlbumPhotoBigUrl(const TWebAlbumPhotoItem &Photo, bool &Exported);
// The full-size page of a photo; empty when unavailable.
QString WebAlbumPhotoOriUrl(const TWebAlbumPhotoItem &Photo);

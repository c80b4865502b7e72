#pragma once
// The album-information worker: user information and album menus, pictures
// of the album service fetched into the web-album cache, deletions and new
// albums. Windows are reached through the workers' host on the main thread.
#include "online/uPortalQueue.h"

// The cache file of a web picture: "<cache>/<user>-<album>-<picture>-<tail of Url>".
QString WebAlbumCacheName(const QString &UserID, const QString &AlbumID, const QString &PicID, const QString &Url);
// True when the cached file exists with the date-time UpTime ("yyyy-m-d h:n:s").
bool CacheFileIsCurrent(const QString &FileName, const QString &UpTime);

class TThrGetWebAlbumInfo : public TPortalWorker {
public:
    TThrGetWebAlbumInfo();
    ~TThrGetWebAlbumInfo() override;

    void LoadUserInfo();
    // Fills the fields passed by reference from the service when they are not known.
    bool FetchAlbumPicture(QString &Url, QString &Name, QString &UpTime, QString &Order, QString &Total,
                           const QString &UserID, const QString &AlbumID, const QString &PicID);
    void ShowAlbumPicture(int ViewAction, const QString &Url, const QString &UserID, const QString &AlbumID,
                          const QString &PicID, bool FillOnly, const QString &Name = QString(),
                          const QString &UpTime = QString(), const QString &Order = QString(),
                          const QString &Total = QString());
    void LoadAlbumView(int ViewType, const QString &Page, const QString &UserID, const QString &AlbumID,
                       const QString &PicID, bool FillOnly);
    bool DeleteAlbumPicture(const QString &AlbumID, const QString &PicID, int TryCount);
    void CreateAlbum(const QString &UserID, const QString &Pass, const QString &Name, const QString &DirAccess,
                     const QString &DirPass);

protected:
    void RunCommand(int Type, const TCommaFields &Fields) override;
};

#pragma once
// Services the start-up and the main window call in parts of the program that are not
// here yet. Each table holds the calls one serving part will provide, with the smallest
// honest behaviour meanwhile (nothing happens, or "not available"). The serving part
// replaces the entries at start-up; tests replace them to observe the calls.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// One result of the online image search.
struct TSearchResultItem {
    QString RefererUrl; // up to 255 characters
    QString ImageUrl;   // up to 255 characters
    QString Title;      // up to 50 characters
    QString LocalName;  // the small picture's cache name
};
// One photo of a web album.
struct TWebAlbumPhotoItem {
    QString Title;    // up to 50 characters
    QString PhotoUrl; // up to 200 characters
    QString UserId, AlbumId, PicId, Access;
};

// The online services: news frame, portal workers, album service, message service.
struct TOnlineCalls {
    // Clears the web-album and search state flags.
    std::function<void()> ClearWebStateFlags = [] {};
    std::function<void()> FreeWebAlbumLists = [] {};
    std::function<void()> FreeSearchEngines = [] {};
    // Online-page actions of the timer pool (11 search plug-ins, 12/13 downloads,
    // 16 result page, 31 album selection).
    std::function<void(int Ident)> OnlineTimer = [](int) {};

    // ---- the search and web-album pages of the main window ----
    // Result Index of the online search: false when the slot is empty.
    std::function<bool(int Index, TSearchResultItem &Item)> SearchResult = [](int, TSearchResultItem &) {
        return false;
    };
    std::function<int()> SearchResultCount = [] { return 0; };
    // The big picture's cache name of a result (file name only).
    std::function<QString(int Index)> SearchBigCacheName = [](int) { return QString(); };
    // Starts the download of a result's big picture; its end arms timer 12.
    std::function<void(int Index, const QString &Url, const QString &CacheFile)> StartSearchDownload =
        [](int, const QString &, const QString &) {};
    // The photo of a web-album list entry and its big picture's cache file.
    std::function<bool(int Entry, TWebAlbumPhotoItem &Photo, QString &CacheFile)> WebAlbumPhotoFile =
        [](int, TWebAlbumPhotoItem &, QString &) { return false; };
    // Local names of the web-album photos, in list order.
    std::function<QStringList()> WebAlbumPhotoNames = [] { return QStringList(); };
    // The full-size page of a photo (album plug-in); empty when unavailable.
    std::function<QString(const TWebAlbumPhotoItem &Photo)> PhotoOriUrl = [](const TWebAlbumPhotoItem &) {
        return QString();
    };
    // The big picture's address of a photo from the album plug-in (asked when
    // PhotoUrl is empty); Exported false when the plug-in lacks that call.
    std::function<QString(const TWebAlbumPhotoItem &Photo, bool &Exported)> PhotoBigUrl =
        [](const TWebAlbumPhotoItem &, bool &Exported) {
            Exported = false;
            return QString();
        };
    std::function<void(int Entry, const QString &Url, const QString &CacheFile)> StartWebAlbumPhoto =
        [](int, const QString &, const QString &) {};
    std::function<void()> CreateWebAlbumLists = [] {};
    // The web-album workers' run flags (covers, thumbnails).
    std::function<void(bool Covers, bool Thumbs)> SetWebAlbumRunFlags = [](bool, bool) {};
    std::function<void()> ClearSearchRunFlags = [] {};
    // Opens a page in the embedded browser of the search page.
    std::function<void(const QString &Url)> OpenSearchPage = [](const QString &) {};
};
extern TOnlineCalls OnlineCalls;

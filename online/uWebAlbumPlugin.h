#pragma once
// Browsing the albums of any user of the album service through the album
// plug-in ("Search/AlbumOvix.so"): binding the plug-in, its fetch and record
// callbacks, the record lists, the abort switches and the download workers of
// covers, thumbnails and full photos.
//
// Threads: the plug-in is bound and called on the main thread. Workers read the
// record lists and remove records whose download failed, under WebAlbumLock();
// they hand results to the main thread with queued calls. Only the main thread
// turns the switches on.
#include "online/uWebAlbumRecords.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TZyNet;

// The host's browser record handed to the plug-in.
extern TWebAlbumSource WebAlbumSource;
// Abort switches: cleared, the running transfers of that kind end.
extern std::atomic<bool> CoverListingOn, PhotoListingOn, PhotoDownloadOn;
// Lock of the record lists and of WebAlbumSource's list fields.
std::recursive_mutex &WebAlbumLock();

// The plug-in's entries, bound by BindAlbumPlugin.
struct TAlbumPluginEntries {
    TAnalyseWebAlbumFunc AnalyseWebAlbumFolder = nullptr;
    TAnalyseWebAlbumFunc AnalyseWebAlbumPhoto = nullptr;
    TGetAlbumUserNameFunc GetAlbumUserName = nullptr;
    TGetPhotoOriUrlFunc GetPhotoOriUrl = nullptr;
    // Optional.
    TGetPhotoBigUrlFunc GetPhotoBigUrl = nullptr;
};
extern TAlbumPluginEntries AlbumPlugin;

// Binds the plug-in file; true when it is bound (also when it is the one bound
// already). A plug-in without SetCallbackFunc or without one of the four
// listing entries is refused.
bool BindAlbumPlugin(const QString &FileName);

// The callbacks handed to the plug-in.
extern "C" {
const char *AlbumFetch(const char *Url, int32_t Encode, int32_t Kind);
void AlbumSink(const TWebAlbumFolder *Album);
void PhotoSink(const TWebAlbumPhoto *Photo);
}

// The lists, made on first browsing; FreeWebAlbumLists (at exit) stops the
// workers, unbinds the plug-in and frees everything.
void CreateWebAlbumLists();
void FreeWebAlbumLists();
void FreeAlbumRecords();
void FreePhotoRecords();
int WebAlbumCount();
int WebPhotoCount();
// Copies of a record; false when Index is out of range.
bool GetAlbumRecord(int Index, TWebAlbumFolder &Album);
bool GetPhotoRecord(int Index, TWebAlbumPhoto &Photo);
void SetAlbumRecord(int Index, const TWebAlbumFolder &Album);
void SetPhotoRecord(int Index, const TWebAlbumPhoto &Photo);
void DeleteAlbumRecord(int Index);
void DeletePhotoRecord(int Index);

// Listings through the plug-in (main thread). ListWebAlbums: empty, or the
// words that say the service could not be reached (and why, when a
// component is missing) or answered with an error page.
QString ListWebAlbums();
void ListWebAlbumPhotos();
QString WebAlbumUserName(bool Nick);
// The full-photo page; empty when no plug-in is bound.
QString WebAlbumPhotoOriUrl(const QString &UserID, const QString &AlbumID, const QString &PicID,
                            const QString &Password);
// The full photo's address, asked from the plug-in when the record has none
// (and stored in the record); Known false when the plug-in cannot be asked.
QString WebAlbumBigUrl(int Index, bool &Known);

// Text reduced to one plain file-name component; Fallback when nothing is left.
QString WebAlbumFileName(const QString &Name, const QString &Fallback);
// The extension of an address reduced the same way (empty when it has none).
QString WebAlbumUrlExt(const QString &Url);

// Album covers: downloads each album's cover, drops the albums whose cover
// fails. Cover is posted for each album that keeps its place; Done once.
struct TCoverJob {
    QString CoverFile;      // every cover is fetched into this name + its address's extension
    QSize Box{96, 96};      // the image list's size
    QRgb Background = 0xffffffff;
    std::function<void(int Index, const QImage &Cover)> Cover;
    std::function<void(int Failed)> Done;
};
// Photo thumbnails into CacheFolder under each photo's local name. Thumb is
// posted for each photo kept (its record and file); Done once.
struct TThumbJob {
    QString CacheFolder;
    std::function<void(int Index, const TWebAlbumPhoto &Photo, const QString &File)> Thumb;
    std::function<void()> Done;
};
// One full photo; Done posted with the outcome unless PhotoDownloadOn was cleared.
struct TPhotoJob {
    int Index = -1;
    QString Url, Target;
    std::function<void(int Index, const QString &Target, bool Ok)> Done;
};

// A download worker with its own HTTP helper of one kind (1 covers, 2
// thumbnails, 3 full photos).
class TWebAlbumWorker {
public:
    virtual ~TWebAlbumWorker();
    // Aborts the running transfer (the switch is the caller's).
    void Abort();
    void Join();
    bool Finished() const { return FFinished; }

protected:
    explicit TWebAlbumWorker(int Kind);
    // Downloads Url to File + Suffix; true when it arrived with more than
    // MinSize bytes and is renamed to File (else the temporary is deleted).
    // File must lie inside Folder (the worker's cache or the chosen folder).
    bool Download(const QString &Url, const QString &Folder, const QString &File, const QString &Suffix,
                  qint64 MinSize);
    void Start(std::function<void()> Body);
    std::unique_ptr<TZyNet> FNet;
    int FKind;

private:
    std::thread FThread;
    std::atomic<bool> FFinished{false};
};

class TThrWebAlbumContent : public TWebAlbumWorker {
public:
    explicit TThrWebAlbumContent(TCoverJob Job);
};
class TThrWebAlbumThumb : public TWebAlbumWorker {
public:
    explicit TThrWebAlbumThumb(TThumbJob Job);
};
class TThrWebAlbumPhoto : public TWebAlbumWorker {
public:
    explicit TThrWebAlbumPhoto(TPhotoJob Job);
};

// The running workers (owned here).
void StartCoverWorker(TCoverJob Job);
void StopCoverWorker();
void StartThumbWorker(TThumbJob Job);
// Clears PhotoListingOn and PhotoDownloadOn, aborts every thumbnail worker and
// waits until they have ended.
void StopThumbWorkers();
bool ThumbWorkersRunning();
void StartPhotoWorker(TPhotoJob Job);

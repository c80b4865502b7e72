#pragma once
// Thumbnails of the shown folder kept in memory, and the options that decide
// where they are stored. Reading and writing the cache files is done by the
// cache-file unit; until it is built Load and Save do nothing (see below).
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

struct TNamespace;

struct TThumbsCacheItem {
    QString Version = QStringLiteral("1.4");
    QString FileName;
    int32_t FileSize = 0;
    TDateTime FileDate = 0;
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    QString Text1, Text2;
    bool OwnFlag = false;
    QByteArray Thumbnail; // JPEG file
};

TDateTime DateTimeFromQ(const QDateTime &Time);

// A cache item for the file NS with its size and last-write time.
std::unique_ptr<TThumbsCacheItem> MakeCacheItem(const TNamespace &NS, const QByteArray &Jpeg, int PictureWidth,
                                                int PictureHeight, bool OwnFlag);

class TThumbsCache {
public:
    QString Folder;
    bool Loaded = false;
    int HeaderWidth = 160, HeaderHeight = 120;

    int Count() const { return int(FItems.size()); }
    // Case-insensitive lookup of a full path; -1 when absent.
    int IndexOf(const QString &FileName) const;
    // Takes the item; an item of the same name is replaced. Returns its index.
    int Add(std::unique_ptr<TThumbsCacheItem> Item);
    TThumbsCacheItem *Read(int Index) const;
    // Empties the cache and sets the header size.
    void Clear(int Width = 160, int Height = 120);
    // The decoded thumbnail of item Index (null when it cannot be decoded).
    // At most 50 decoded pictures are kept.
    QImage DecodedBitmap(int Index);
    void DropDecoded(const QString &FileName);

private:
    std::vector<std::unique_ptr<TThumbsCacheItem>> FItems;
    QHash<QString, int> FIndex; // lower-cased name -> index
    QCache<QString, QImage> FDecoded{50};
};

enum TThumbsCacheStorage { tcsCentral, tcsPerFolder };
enum TThumbsCacheProcessing { tcpAscending, tcpDescending };

class TThumbsCacheOptions {
public:
    bool AutoLoad = false;
    bool AutoSave = false;
    QString DefaultFilename = QStringLiteral("Thumbnails.Cache");
    TThumbsCacheStorage StorageType = tcsCentral;
    TThumbsCacheProcessing CacheProcessing = tcpDescending;
    QString CentralFolder;
    bool Compressed = false;

    TThumbsCache Cache;

    void SetFolder(const QString &Folder) { FFolder = Folder; Cache.Folder = Folder; }
    QString Folder() const { return FFolder; }
    // Cache files: reading and writing belong to the cache-file unit. Until it
    // exists nothing is read (the cache stays unloaded, so every thumbnail is
    // made anew) and nothing is written; both answer False.
    virtual bool Load(bool ReplaceAll);
    virtual bool Save();
    // True when Item no longer describes the file NS: its size or last-write
    // time differ from what was stored.
    virtual bool IsStale(const TThumbsCacheItem &Item, const TNamespace &NS) const;
    virtual ~TThumbsCacheOptions() = default;

private:
    QString FFolder;
};

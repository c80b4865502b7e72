#pragma once
// Thumbnails of the shown folder kept in memory, their cache files (one per
// folder, either in the folder itself or in a central folder with an index
// "CacheList.txt"), and the options that decide where they are stored.
//
// Cache file layout (little-endian): folder (WideString), count, version 12,
// header width, header height (int32), count item records, then the comment
// lines as UTF-16LE text with a byte-order mark. A WideString is an int32
// count of UTF-16 units and the units; a stream an int32 byte count (<= 0:
// empty) and the bytes. The reader bounds every length by the bytes left and
// stops at the first record that does not fit; a bad header gives an empty,
// unloaded cache.
//
// Main thread only.
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct TNamespace;
struct TExplorerNode;
class TCustomVirtualExplorerListviewEx;

struct TThumbsCacheItem {
    QString Version = QStringLiteral("1.4");
    QString FileName;
    int32_t FileSize = 0;     // low 32 bits; a folder's picture size sum
    TDateTime FileDate = 0;   // local last-write time
    int32_t PictureWidth = 0; // a folder's file count
    int32_t PictureHeight = 0; // a folder's signature
    QString Text1, Text2;
    bool OwnFlag = false;
    QByteArray Thumbnail; // JPEG file
};

TDateTime DateTimeFromQ(const QDateTime &Time);

// A cache item for the file NS with its size and last-write time. A folder's
// size becomes the size sum of its signature walk (limited by PictureWidth,
// the files the worker counted).
std::unique_ptr<TThumbsCacheItem> MakeCacheItem(const TNamespace &NS, const QByteArray &Jpeg, int PictureWidth,
                                                int PictureHeight, bool OwnFlag);

// The signature walk of a folder: files in file-system order (folders
// skipped), pictures by extension, their sizes (low 32 bits) and local
// last-write times in the 16-bit date and time form summed with 32-bit wrap.
// OnPicture is called for each picture entry after it was counted; it answers
// whether to stop.
struct TFolderSignature {
    bool Readable = false;
    int32_t Files = 0;
    int32_t Pictures = 0;
    uint32_t TimeSum = 0;
    uint32_t SizeSum = 0;
    // Pictures + (TimeSum mod 10,000,000) * 100.
    int32_t Signature() const { return Pictures + int32_t(TimeSum % 10000000u) * 100; }
};
TFolderSignature WalkFolderSignature(const QString &Folder,
                                     const std::function<bool(const QString &Path, const TFolderSignature &)> &OnPicture);
// The walk stopped after a picture entry once more than 3 pictures were
// counted and the files counted reach FileLimit.
TFolderSignature FolderSignature(const QString &Folder, int FileLimit);

class TThumbsCache {
public:
    static constexpr int CacheVersion = 12;
    static constexpr int MaxDecoded = 50;

    QString Folder;
    int Version = CacheVersion;
    bool Loaded = false;
    int HeaderWidth = 160, HeaderHeight = 120;
    int FailedItems = 0;
    QStringList Comments;

    int Count() const { return int(FItems.size()); }
    // Case-insensitive lookup of a full path; -1 when absent.
    int IndexOf(const QString &FileName) const;
    // Takes the item; an item of the same name is replaced. Returns its index.
    int Add(std::unique_ptr<TThumbsCacheItem> Item);
    // A new item whose thumbnail is Bitmap as JPEG of quality 82; -1 (nothing
    // added) when it fails.
    int AddBitmap(const QString &FileName, const QImage &Bitmap, bool OwnFlag, int PictureWidth, int PictureHeight,
                  TDateTime FileDate, int32_t FileSize, const QString &Text1 = QString(),
                  const QString &Text2 = QString());
    // The same with the JPEG data given.
    int AddStream(const QString &FileName, const QByteArray &Jpeg, bool OwnFlag, int PictureWidth,
                  int PictureHeight, TDateTime FileDate, int32_t FileSize, const QString &Text1 = QString(),
                  const QString &Text2 = QString());
    TThumbsCacheItem *Read(int Index) const;
    bool GetItem(int Index, TThumbsCacheItem &Item) const;
    // Empties items, decoded pictures and comments: version 12, not loaded,
    // no folder, header Width x Height.
    void Clear(int Width = 160, int Height = 120);
    void Reset() { Clear(160, 120); }
    // The decoded thumbnail of item Index, shrunk to the program-wide display
    // size; false when the item is missing or has no data. The last 50 are
    // kept; past that the entry whose name sorts first goes.
    bool ReadThumbnail(int Index, QImage &Bitmap);
    QImage DecodedBitmap(int Index);
    void DropDecoded(const QString &FileName);
    int DecodedCount() const { return int(FDecoded.size()); }
    bool IsDecoded(const QString &FileName) const { return FDecoded.count(FileName.toLower()) > 0; }

    // Reads a cache file (items of files that no longer exist are dropped).
    // False when it cannot be opened or its header is bad or of another
    // version: the cache is then empty and not loaded.
    bool LoadFromFile(const QString &FileName);
    // Adds the items of a cache file whose names are not in Names (compared
    // case-insensitively); items already here stay. Empty Names: LoadFromFile.
    bool MergeFromFile(const QString &FileName, const QStringList &Names);
    // Writes every item with a name, sorted by name; false when the file
    // cannot be written (an existing file is then left as it was).
    bool SaveToFile(const QString &FileName) const;

private:
    std::vector<std::unique_ptr<TThumbsCacheItem>> FItems;
    QHash<QString, int> FIndex;          // lower-cased name -> index
    std::map<QString, QImage> FDecoded;  // lower-cased name -> display-sized picture
};

// The index of the central storage: lines "folder/=name.cache", sorted.
class TCacheList {
public:
    static constexpr const char *IndexFileName = "CacheList.txt";
    QStringList Lines;
    QString CentralFolder; // with a trailing separator; empty when unset

    int FindFolder(const QString &Folder) const;
    QString GetCacheFile(const QString &Folder) const;
    QString GetOrCreateCacheFile(const QString &Folder);
    // Reads the index of the central folder (empty when it has none); false
    // when an existing index cannot be read.
    bool LoadIndex();
    // Drops lines whose cache file is gone, deletes the cache files of
    // vanished folders and writes the index.
    bool SaveIndex();
    // The cache file name of a line (empty when the line has none that is
    // safe to use).
    static QString LineCacheName(const QString &Line);
    // A new cache file name for Folder, free among the lines.
    QString NewCacheName(const QString &Folder) const;

private:
    void Sort();
};

enum TThumbsCacheStorage { tcsCentral, tcsPerFolder };
enum TThumbsCacheProcessing { tcpAscending, tcpDescending };

class TThumbsCacheOptions {
public:
    explicit TThumbsCacheOptions(TCustomVirtualExplorerListviewEx *Owner = nullptr) : FOwner(Owner) {}
    virtual ~TThumbsCacheOptions();
    TThumbsCacheOptions(const TThumbsCacheOptions &) = delete;
    TThumbsCacheOptions &operator=(const TThumbsCacheOptions &) = delete;

    bool AutoLoad = false;
    bool AutoSave = false;
    QString DefaultFilename = QStringLiteral("Thumbnails.Cache");
    TThumbsCacheStorage StorageType = tcsCentral;
    TThumbsCacheProcessing CacheProcessing = tcpDescending;
    bool Compressed = false; // accepted, no effect

    TThumbsCache Cache;
    TCacheList CacheList;

    void SetFolder(const QString &Folder);
    QString Folder() const { return FFolder; }
    QString GetCentralFolder() const { return CacheList.CentralFolder; }
    // A different value is stored with a trailing separator and the index is
    // read again.
    void SetCentralFolder(const QString &Folder);
    // The cache file of the current folder ("" when there is none to read).
    QString CacheFileForLoad() const;
    // Reads the folder's cache file; without ReplaceAll the thumbnails the
    // list already has or awaits stay. False when nothing was read.
    virtual bool Load(bool ReplaceAll);
    // Writes the folder's cache file (and the index) when it holds items.
    virtual bool Save();
    // True when Item no longer describes NS (size, date or folder signature).
    // A stale folder item takes the new size sum.
    virtual bool IsStale(TThumbsCacheItem &Item, const TNamespace &NS) const;
    void RefreshThumbnail(const QString &FileName);
    void MarkForRefresh(TExplorerNode *Node);
    bool GetCachedItem(const TExplorerNode *Node, TThumbsCacheItem &Item) const;
    // AutoLoad, AutoSave, DefaultFilename, StorageType and CentralFolder.
    void Assign(const TThumbsCacheOptions &Source);

private:
    TCustomVirtualExplorerListviewEx *FOwner;
    QString FFolder;
};

// Text lists as the cache files keep them: FF FE and UTF-16LE lines ending in
// CR LF. Reading takes FF FE (UTF-16LE), FE FF (big-endian) or ANSI text, and
// lines ending at CR, LF, CR LF, U+2028 or U+2029.
QByteArray EncodeTextList(const QStringList &Lines);
QStringList DecodeTextList(const QByteArray &Data);

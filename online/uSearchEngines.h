#pragma once
// The search engine manager: reads the engine list from the search page,
// keeps each engine's plug-in library in the program's "Search/" folder up to
// date, binds it, hands out the result slots, fetches pages for the engines and
// runs the workers of the online image search.
//
// Threads: engines are loaded and freed on the main thread; the workers call
// the engines and the fetch callback on their own threads. FreeSearchEngines
// stops and waits for every worker before it unloads a library.
#include "webplugins/uSearchHead.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

// One listed engine. An engine whose library did not load keeps Module null
// and is never called.
struct TSearchEngine {
    void *Module = nullptr;
    int32_t SlotCount = 0;
    TDivideSearchPicUrl DivideSearchPicUrl = nullptr;
    TDivideSearchBigPicUrl DivideSearchBigPicUrl = nullptr;
    TGetSearchUrlByContent GetSearchUrlByContent = nullptr;
    TSetImageIndex SetImageIndex = nullptr;
    TGetNextPageStatus GetNextPageStatus = nullptr;
    bool Loaded() const { return Module && DivideSearchPicUrl; }
};

// The search state; written on the main thread only.
struct TSearchEntry {
    int32_t SizeKind = 0, Option2 = 0, Option3 = 0, FileKind = 0;
    int32_t Page = 1;
    QString Keywords;
    int32_t EngineCount = 0;
    std::vector<TSearchEngine> Engines;
};
extern TSearchEntry SearchEntry;
// True after a successful InitSearchEngines.
extern bool SearchReady;
// A search page is being fetched and shown; clearing it aborts the running
// transfers and stops the workers at their next check.
extern std::atomic<bool> Searching;
extern std::atomic<int> SearchWorkerCount;

// The search page as the manager uses it.
struct TSearchPageCalls {
    // The inner HTML of the document body; false when it cannot be read.
    std::function<bool(QString &Html)> ReadBodyHtml = [](QString &) { return false; };
    // Calls a script function of the page with one text argument.
    std::function<bool(const QString &Function, const QString &Argument, QString &Result)> CallScript =
        [](const QString &, const QString &, QString &) { return false; };
};

bool InitSearchEngines(const TSearchPageCalls &Page);
void FreeSearchEngines();
bool ReadSearchEngineList(const TSearchPageCalls &Page);
// The fields of the engine form in a lower-cased body, "name=value" each;
// false when the body has no form (or it stands before position 10).
bool ReadSearchEngineForm(const QString &Body, QStringList &Fields);
bool LoadSearchEngine(const TSearchPageCalls &Page, TSearchEngine &Engine, const QString &DownUrl,
                      const QString &Version, const QString &FileName);

// Engine libraries come only over HTTPS from the host of the album service,
// under a plain file name, with a detached Ed25519 signature (base64, at the
// library's address + ".sig") made with the key "PluginSignKey" of
// "Ovix.ini" [WebAlbum].
bool EngineSourceAllowed(const QString &DownUrl);
bool PlainLibraryName(const QString &FileName);
// The download of one engine file; replaceable by tests (the transport).
extern std::function<bool(const QString &Url, const QString &FileName)> EngineDownload;

// The fetch callback handed to every engine: the body of Url, empty on any
// error. Each thread has its own reply buffer.
const char *SearchFetch(const char *Url, int32_t Encode);

// ---- the result array ----
int SearchSlotCount();
// A copy of result Index; false when there is no such slot.
bool SearchImageItem(int Index, TSearchImageItem &Item);
bool SearchSlotOccupied(int Index);
// Cache names of a result (one file-name component each; empty for a free slot).
QString GetSearchThumbCacheName(int Index);
QString GetSearchBigCacheName(int Index);
// Frees every result slot (main thread, before a page starts).
void FreeSearchSlots();
// The search cache folder ("/OvixCache/Search" of the cache folder), created when missing.
QString SearchCacheFolder();

// ---- workers ----
// What the workers report to the search page that owns them. The page
// attaches itself when it is made and detaches when it goes; a report made
// while none is attached is dropped. Each call comes from a worker thread.
class TSearchWorkerHost {
public:
    // A thumbnail is in the cache: list it.
    virtual void ListResult(const QString &File, int Index) = 0;
    // The last worker of a page ended while the search still runs.
    virtual void PageDone() = 0;
    // A big picture's download ended (Target may be missing when it failed).
    virtual void DownloadDone(const QString &Target) = 0;

protected:
    ~TSearchWorkerHost() = default;
};
void AttachSearchWorkerHost(TSearchWorkerHost &Host);
// Waits for a report in progress; Host is not called after it returns.
void DetachSearchWorkerHost(TSearchWorkerHost &Host);

// One content worker per listed engine for the current page.
void StartSearchWorkers();
// Fetches the DetailUrl page of a result whose ImageUrl is empty.
void ResolveSearchImageUrl(int Index);
// The full picture of result Index into Target.
void StartSearchDownload(int Index, const QString &Target);
// Clears Searching, cuts the running transfers short and waits for every worker.
void StopSearchWorkers();
// Any engine offers a page after Page.
bool SearchNextPageAvailable(int32_t Page);

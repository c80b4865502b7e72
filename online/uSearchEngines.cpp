#include "online/uSearchEngines.h"

#include "core/uRenameMeta.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"
#include "platform/crypto/Signature.h"
#include "platform/rtl/StringList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>

TSearchEntry SearchEntry;
bool SearchReady = false;
std::atomic<bool> Searching{false};
std::atomic<int> SearchWorkerCount{0};
namespace {

std::mutex SearchHostLock;
TSearchWorkerHost *SearchHost = nullptr;

// Reports to the attached page, if any.
template <class Report> void ReportToSearchHost(Report &&Call)
{
    std::lock_guard<std::mutex> Guard(SearchHostLock);
    if (SearchHost)
        Call(*SearchHost);
}

} // namespace

void AttachSearchWorkerHost(TSearchWorkerHost &Host)
{
    std::lock_guard<std::mutex> Guard(SearchHostLock);
    SearchHost = &Host;
}

void DetachSearchWorkerHost(TSearchWorkerHost &Host)
{
    std::lock_guard<std::mutex> Guard(SearchHostLock);
    if (SearchHost == &Host)
        SearchHost = nullptr;
}
std::function<bool(const QString &Url, const QString &FileName)> EngineDownload = [](const QString &Url,
                                                                                      const QString &FileName) {
    return DownloadUrlToFile(WideToAnsi(Url), WideToAnsiPath(FileName), 60000);
};

namespace {

// A page cannot make the host allocate without bound.
constexpr int MaxEngines = 32;
constexpr int MaxEngineSlots = 1000;
constexpr int ReadAttempts = 10;
constexpr qint64 MaxLibrarySize = qint64(64) << 20;
constexpr int TransferTimeoutMs = 30000;

// The result array; the engines write their own slots from the workers.
std::vector<TSearchImageItem> Slots;
rSearchImages Results{nullptr, 0};

// Running workers; joined before the engines go.
struct TWorker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
};
std::mutex WorkerLock;
std::vector<TWorker> Workers;
// Transfers of the workers, cut short when the search stops.
std::set<TZyNet *> Transfers;

void ReapWorkers(bool All)
{
    std::vector<TWorker> Ending;
    {
        std::lock_guard<std::mutex> Guard(WorkerLock);
        for (auto It = Workers.begin(); It != Workers.end();)
            if (All || It->Done->load()) {
                Ending.push_back(std::move(*It));
                It = Workers.erase(It);
            } else
                ++It;
    }
    for (TWorker &W : Ending)
        if (W.Thread.joinable())
            W.Thread.join();
}

template <typename Fn>
void RunWorker(Fn Work)
{
    ReapWorkers(false);
    auto Done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> Guard(WorkerLock);
    Workers.push_back({std::thread([Work = std::move(Work), Done]() mutable {
                           Work();
                           *Done = true;
                       }),
                       Done});
}

// An HTTP helper that gives up as soon as the search stops.
class TSearchNet {
public:
    TSearchNet()
        : FNet([](int) {},
               [this](int64_t, int64_t) {
                   if (!Searching)
                       FNet.CloseConnection(true);
               })
    {
        FNet.SetTimeouts(TransferTimeoutMs);
        std::lock_guard<std::mutex> Guard(WorkerLock);
        Transfers.insert(&FNet);
    }
    ~TSearchNet()
    {
        std::lock_guard<std::mutex> Guard(WorkerLock);
        Transfers.erase(&FNet);
    }
    TZyNet *operator->() { return &FNet; }
    TZyNet &operator*() { return FNet; }

private:
    TZyNet FNet;
};

// An engine's address as it can be sent: query values with double-byte
// characters form-encoded, then blanks and control bytes escaped.
std::string SendableAddress(const std::string &Url, bool EncodeQuery)
{
    AnsiString Address = Url;
    if (EncodeQuery)
        EncodeQueryValues(Address);
    std::string Out;
    for (const char Ch : Address) {
        const auto c = static_cast<unsigned char>(Ch);
        if (c <= ' ' || c == 0x7F) {
            static const char Hex[] = "0123456789ABCDEF";
            Out += '%';
            Out += Hex[c >> 4];
            Out += Hex[c & 15];
        } else
            Out += Ch;
    }
    return Out;
}

void ShowStatus(const TSearchPageCalls &Page, const QString &Text)
{
    QString Ignored;
    Page.CallScript(QStringLiteral("ShowSearchStatus"), Text, Ignored);
}

// The extension from the last '.' on, when no separator follows it.
QString ExtensionOf(const QString &Name)
{
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0 || Name.indexOf(QLatin1Char('/'), Dot) >= 0 || Name.indexOf(QLatin1Char('\\'), Dot) >= 0)
        return QString();
    return Name.mid(Dot);
}

QString ProgramSearchFolder()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Search/");
}

// The name of an existing file of the folder that matches Name but for case.
QString ExistingName(const QString &Folder, const QString &Name)
{
    for (const QString &Entry : QDir(Folder).entryList(QDir::Files))
        if (Entry.compare(Name, Qt::CaseInsensitive) == 0)
            return Entry;
    return Name;
}

bool SignatureValid(const QString &Library, const QString &SignatureFile)
{
    QFile Sign(SignatureFile), File(Library);
    if (File.size() > MaxLibrarySize || Sign.size() > 4096 || !Sign.open(QIODevice::ReadOnly) ||
        !File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Key = QByteArray::fromBase64(OnlineSettings().PluginSignKey.toLatin1());
    const QByteArray Signature = QByteArray::fromBase64(Sign.readAll().trimmed());
    return VerifyEd25519(File.readAll(), Signature, Key);
}

// Downloads Url to Target through a temporary file, installed only with a
// valid signature.
bool DownloadSignedLibrary(const QString &Url, const QString &Target)
{
    // Without the signing key no library could be trusted: none is fetched.
    if (!OnlineServiceConfigured(TOnlineService::osCodePlugins))
        return false;
    const QString Part = Target + QStringLiteral(".part"), Sig = Target + QStringLiteral(".sig.part");
    QFile::remove(Part);
    QFile::remove(Sig);
    const bool Ok = EngineDownload(Url, Part) && EngineDownload(Url + QStringLiteral(".sig"), Sig) &&
                    SignatureValid(Part, Sig);
    QFile::remove(Sig);
    if (Ok && (!QFileInfo::exists(Target) || QFile::remove(Target)) && QFile::rename(Part, Target))
        return true;
    QFile::remove(Part);
    return false;
}

void BindEngine(TSearchEngine &Engine, void *Module)
{
    Engine.Module = Module;
    Engine.DivideSearchPicUrl = reinterpret_cast<TDivideSearchPicUrl>(dlsym(Module, "DivideSearchPicUrl"));
    Engine.DivideSearchBigPicUrl = reinterpret_cast<TDivideSearchBigPicUrl>(dlsym(Module, "DivideSearchBigPicUrl"));
    Engine.GetSearchUrlByContent = reinterpret_cast<TGetSearchUrlByContent>(dlsym(Module, "GetSearchUrlByContent"));
    Engine.SetImageIndex = reinterpret_cast<TSetImageIndex>(dlsym(Module, "SetImageIndex"));
    Engine.GetNextPageStatus = reinterpret_cast<TGetNextPageStatus>(dlsym(Module, "GetNextPageStatus"));
}

// The engine whose slot range holds Index (engine 0 when none does), or null.
const TSearchEngine *EngineOfSlot(int Index)
{
    int First = 0;
    for (const TSearchEngine &Engine : SearchEntry.Engines) {
        if (Index >= First && Index < First + Engine.SlotCount)
            return &Engine;
        First += Engine.SlotCount;
    }
    return SearchEntry.Engines.empty() ? nullptr : &SearchEntry.Engines[0];
}

// Copies what a worker needs of the search state.
struct TPageRequest {
    int32_t SizeKind, Option2, Option3, FileKind, Page;
    std::string Keywords;
};

void DownloadSearchThumbs(int First, int Last, const std::string &Referer)
{
    const QString Folder = SearchCacheFolder();
    for (int Index = First; Index <= Last && Searching; ++Index) {
        const QString Name = GetSearchThumbCacheName(Index);
        if (Name.isEmpty())
            continue;
        const QString File = Folder + QLatin1Char('/') + Name;
        if (QFileInfo::exists(File)) {
            ReportToSearchHost([&](TSearchWorkerHost &H) { H.ListResult(File, Index); });
            continue;
        }
        const std::string Url = SEARCH_FIELD(Slots[size_t(Index)], ThumbUrl);
        const QString Part = File + QLatin1Char('i');
        TSearchNet Net;
        const bool Ok = !Url.empty() && DownloadInsideFolder(*Net, AnsiToWide(Url), Folder, Part, false, Referer);
        if (Ok && Searching && QFileInfo(Part).size() > 20) {
            QFile::remove(File);
            if (QFile::rename(Part, File)) {
                ReportToSearchHost([&](TSearchWorkerHost &H) { H.ListResult(File, Index); });
                continue;
            }
        }
        QFile::remove(Part);
    }
}

void SearchContent(const TSearchEngine Engine, int First, int Last, const TPageRequest Request)
{
    if (Searching && Engine.Loaded() && Engine.SlotCount > 0 && Engine.GetSearchUrlByContent) {
        const char *Answer = Engine.GetSearchUrlByContent(Request.SizeKind, Request.Option2, Request.Option3,
                                                          Request.FileKind, Request.Page, Request.Keywords.c_str());
        const std::string Address = Answer ? Answer : "";
        if (!Address.empty()) {
            std::string Html;
            {
                TSearchNet Net;
                Html = Net->GetPage(SendableAddress(Address, true), false);
            }
            if (Searching) {
                rSearchImages *Array = &Results;
                Engine.DivideSearchPicUrl(&Array, Request.Page, Html.c_str());
                DownloadSearchThumbs(First, Last, SendableAddress(Address, true));
            }
        }
    }
    if (--SearchWorkerCount == 0 && Searching)
        ReportToSearchHost([](TSearchWorkerHost &H) { H.PageDone(); });
}

} // namespace

// ---------------------------------------------------------------- engine list

bool ReadSearchEngineForm(const QString &Body, QStringList &Fields)
{
    Fields.clear();
    QString Text = Body.toLower();
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // The web engine quotes the form's name.
    Text.replace(QLatin1String("<form name=\"ovixsearch\">"), QLatin1String("<form name=ovixsearch>"));
    static const QString Tag = QStringLiteral("<form name=ovixsearch>");
    const qsizetype At = Text.indexOf(Tag);
    if (At < 9)
        return false;
    Text = Text.mid(At + Tag.size());
    const qsizetype End = Text.indexOf(QLatin1String("</form>"));
    if (End >= 0)
        Text.truncate(End);
    for (;;) {
        const qsizetype Open = Text.indexOf(QLatin1Char('<'));
        const qsizetype Close = Open < 0 ? -1 : Text.indexOf(QLatin1Char('>'), Open);
        if (Close < 0)
            break;
        QString Inner = Text.mid(Open + 1, Close - Open - 1);
        Text.remove(0, Close + 1);
        // The web engine writes attribute values in double quotes.
        Inner.remove(QLatin1Char('"'));
        Inner.replace(QLatin1Char(' '), QLatin1Char(','));
        TStringListT<QString> Items;
        Items.SetCommaText(Inner);
        const QString Name = Items.Values(QStringLiteral("name"));
        QString Value = Items.Values(QStringLiteral("value"));
        if (Name.isEmpty() || Value.isEmpty())
            break;
        Fields << Name + QLatin1Char('=') + Value.remove(QLatin1Char('\''));
    }
    return true;
}

bool ReadSearchEngineList(const TSearchPageCalls &Page)
{
    QStringList Fields;
    bool Found = false;
    for (int Attempt = 0; Attempt < ReadAttempts && !Found; ++Attempt) {
        QString Body;
        if (Page.ReadBodyHtml(Body))
            Found = ReadSearchEngineForm(Body, Fields);
    }
    if (!Found)
        return false;
    auto Value = [&Fields](const QString &Name) {
        for (const QString &Line : Fields)
            if (Line.startsWith(Name + QLatin1Char('=')))
                return Line.mid(Name.size() + 1);
        return QString();
    };
    const QString DownUrl = Value(QStringLiteral("downurl")).trimmed();
    SearchEntry.EngineCount = qBound(0, Value(QStringLiteral("num")).toInt(), MaxEngines);
    if (SearchEntry.EngineCount <= 0 || DownUrl.isEmpty())
        return false;
    SearchEntry.Engines.assign(size_t(SearchEntry.EngineCount), TSearchEngine());
    bool Any = false;
    for (int i = 0; i < SearchEntry.EngineCount; ++i) {
        TSearchEngine &Engine = SearchEntry.Engines[size_t(i)];
        Engine.SlotCount = qBound(0, Value(QStringLiteral("num%1").arg(i)).toInt(), MaxEngineSlots);
        if (LoadSearchEngine(Page, Engine, DownUrl, Value(QStringLiteral("ver%1").arg(i)),
                             Value(QStringLiteral("file%1").arg(i))))
            Any = true;
    }
    return Any;
}

bool EngineSourceAllowed(const QString &DownUrl)
{
    const QUrl Source(DownUrl), Service(AlbumBase());
    return Source.isValid() && Source.scheme() == QLatin1String("https") && !Source.host().isEmpty() &&
           Source.host().compare(Service.host(), Qt::CaseInsensitive) == 0 &&
           Source.port(443) == Service.port(Service.scheme() == QLatin1String("https") ? 443 : 80) &&
           Source.userInfo().isEmpty();
}

bool PlainLibraryName(const QString &FileName)
{
    if (FileName.isEmpty() || FileName.size() > 200 || FileName == QLatin1String(".") || FileName == QLatin1String(".."))
        return false;
    for (const QChar c : FileName)
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QLatin1Char('%') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return false;
    return FileName.endsWith(QLatin1String(".so"), Qt::CaseInsensitive);
}

bool LoadSearchEngine(const TSearchPageCalls &Page, TSearchEngine &Engine, const QString &DownUrl,
                      const QString &Version, const QString &FileName)
{
    Engine.Module = nullptr;
    if (Engine.SlotCount <= 0 || FileName.isEmpty() || Version.isEmpty())
        return false;
    // The list names the libraries of the original platform ("x.dll").
    QString Name = FileName.trimmed();
    if (Name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        Name = Name.left(Name.size() - 4) + QStringLiteral(".so");
    if (!PlainLibraryName(Name))
        return false;
    const QString Folder = ProgramSearchFolder();
    QDir().mkpath(Folder);
    Name = ExistingName(Folder, Name);
    const QString Path = Folder + Name;
    const bool Current = QFileInfo::exists(Path) &&
                         CompareVersionText(GetFileVersionText(WideToAnsiPath(Path)), WideToAnsi(Version)) >= 0;
    if (!Current) {
        ShowStatus(Page, QStringLiteral("..正在升级搜图组件：") + Name + QStringLiteral(".."));
        if (QFileInfo::exists(Path) && !QFileInfo(Path).isWritable()) {
            ShowStatus(Page, QStringLiteral("..更新搜图组件错误：无法删除旧版本，请重启Ovix.."));
            return false;
        }
        // Only the service's own host over HTTPS, and only a signed library.
        if (!EngineSourceAllowed(DownUrl) || !DownloadSignedLibrary(DownUrl + Name, Path)) {
            ShowStatus(Page, QStringLiteral("..下载搜图组件错误，请联系Ovix客服人员.."));
            return false;
        }
        ShowStatus(Page, QStringLiteral("..."));
    }
    void *Module = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Module)
        return false;
    // A library listed twice would share its state (and slot range) between two engines.
    for (const TSearchEngine &Other : SearchEntry.Engines)
        if (&Other != &Engine && Other.Module == Module) {
            dlclose(Module);
            return false;
        }
    BindEngine(Engine, Module);
    if (!Engine.DivideSearchPicUrl) {
        dlclose(Module);
        Engine = TSearchEngine{nullptr, Engine.SlotCount};
        return false;
    }
    if (auto SetCallback = reinterpret_cast<TSetCallbackFunc>(dlsym(Module, "SetCallbackFunc")))
        SetCallback(&SearchFetch);
    return true;
}

bool InitSearchEngines(const TSearchPageCalls &Page)
{
    SearchReady = false;
    FreeSearchEngines();
    if (!ReadSearchEngineList(Page))
        return false;
    int First = 0;
    for (TSearchEngine &Engine : SearchEntry.Engines) {
        if (Engine.Loaded() && Engine.SetImageIndex)
            Engine.SetImageIndex(First, Engine.SlotCount);
        First += Engine.SlotCount;
    }
    Slots.assign(size_t(First), TSearchImageItem{});
    Results = {Slots.data(), int32_t(Slots.size())};
    SearchReady = true;
    return true;
}

void FreeSearchEngines()
{
    StopSearchWorkers();
    for (TSearchEngine &Engine : SearchEntry.Engines)
        if (Engine.Module)
            dlclose(Engine.Module);
    SearchEntry.Engines.clear();
    SearchEntry.EngineCount = 0;
    Slots.clear();
    Slots.shrink_to_fit();
    Results = {nullptr, 0};
    SearchReady = false;
}

// ---------------------------------------------------------------- fetch

const char *SearchFetch(const char *Url, int32_t Encode)
{
    // Each thread keeps its own reply until its next call.
    thread_local std::string Reply;
    Reply = Url ? Url : "";
    TSearchNet Net;
    Reply = Reply.empty() ? std::string() : Net->GetPage(SendableAddress(Reply, Encode != 0), false);
    return Reply.c_str();
}

// ---------------------------------------------------------------- results

int SearchSlotCount()
{
    return int(Slots.size());
}

bool SearchImageItem(int Index, TSearchImageItem &Item)
{
    if (Index < 0 || size_t(Index) >= Slots.size())
        return false;
    Item = Slots[size_t(Index)];
    return true;
}

bool SearchSlotOccupied(int Index)
{
    TSearchImageItem Item;
    return SearchImageItem(Index, Item) && !SEARCH_FIELD(Item, Tag).empty();
}

QString GetSearchThumbCacheName(int Index)
{
    TSearchImageItem Item;
    if (!SearchImageItem(Index, Item) || SEARCH_FIELD(Item, Tag).empty())
        return QString();
    return SafeNameComponent(AnsiToWide(SEARCH_FIELD(Item, Tag) + "s" + SEARCH_FIELD(Item, LocalName)));
}

QString GetSearchBigCacheName(int Index)
{
    TSearchImageItem Item;
    if (!SearchImageItem(Index, Item) || SEARCH_FIELD(Item, Tag).empty())
        return QString();
    QString Name = AnsiToWide(SEARCH_FIELD(Item, LocalName));
    const std::string ImageUrl = SEARCH_FIELD(Item, ImageUrl);
    if (!ImageUrl.empty()) {
        const QString Ext = IsSearchPictureExt(ImageUrl) ? ExtensionOf(AnsiToWide(ImageUrl)) : QStringLiteral(".jpg");
        const QString Old = ExtensionOf(Name);
        Name = Name.left(Name.size() - Old.size()) + (Ext.isEmpty() ? QStringLiteral(".jpg") : Ext);
    }
    return SafeNameComponent(AnsiToWide(SEARCH_FIELD(Item, Tag)) + QLatin1Char('b') + Name);
}

void FreeSearchSlots()
{
    for (TSearchImageItem &Item : Slots)
        SET_SEARCH_FIELD(Item, Tag, "");
}

QString SearchCacheFolder()
{
    QString Folder = AnsiToWide(FolderText(FolderData.SearchCacheFolder));
    while (Folder.endsWith(QLatin1Char('/')))
        Folder.chop(1);
    QDir().mkpath(Folder);
    return Folder;
}

// ---------------------------------------------------------------- workers

void StartSearchWorkers()
{
    ReapWorkers(false);
    const TPageRequest Request{SearchEntry.SizeKind, SearchEntry.Option2, SearchEntry.Option3, SearchEntry.FileKind,
                               SearchEntry.Page, WideToAnsi(SearchEntry.Keywords)};
    // Every worker is counted before the first starts: one that ends at once
    // (an engine not loaded) must not end the page while others are still to come.
    SearchWorkerCount += int(SearchEntry.Engines.size());
    int First = 0;
    for (const TSearchEngine &Engine : SearchEntry.Engines) {
        const int Last = First + Engine.SlotCount - 1;
        RunWorker([Engine, First, Last, Request] { SearchContent(Engine, First, Last, Request); });
        First += Engine.SlotCount;
    }
}

void ResolveSearchImageUrl(int Index)
{
    TSearchImageItem Item;
    if (!SearchImageItem(Index, Item) || !SEARCH_FIELD(Item, ImageUrl).empty())
        return;
    const std::string Detail = SEARCH_FIELD(Item, DetailUrl);
    const TSearchEngine *Engine = EngineOfSlot(Index);
    if (Detail.empty() || !Engine || !Engine->Loaded() || !Engine->DivideSearchBigPicUrl)
        return;
    TSearchNet Net;
    const std::string Html = Net->GetPage(SendableAddress(Detail, true), false);
    rSearchImages *Array = &Results;
    Engine->DivideSearchBigPicUrl(&Array, Index, Html.c_str());
}

void StartSearchDownload(int Index, const QString &Target)
{
    RunWorker([Index, Target] {
        ResolveSearchImageUrl(Index);
        if (!Searching)
            return;
        TSearchImageItem Item;
        const std::string Url = SearchImageItem(Index, Item) ? SEARCH_FIELD(Item, ImageUrl) : std::string();
        if (!Url.empty()) {
            const QString Part = Target + QLatin1Char('i');
            TSearchNet Net;
            const bool Ok = DownloadInsideFolder(*Net, AnsiToWide(Url), QFileInfo(Target).path(), Part, false);
            if (Ok && Searching && QFileInfo(Part).size() > 20) {
                QFile::remove(Target);
                QFile::rename(Part, Target);
            } else
                QFile::remove(Part);
        }
        ReportToSearchHost([&](TSearchWorkerHost &H) { H.DownloadDone(Target); });
    });
}

void StopSearchWorkers()
{
    Searching = false;
    {
        std::lock_guard<std::mutex> Guard(WorkerLock);
        for (TZyNet *Net : Transfers)
            Net->CloseConnection(true);
    }
    ReapWorkers(true);
    SearchWorkerCount = 0;
}

bool SearchNextPageAvailable(int32_t Page)
{
    for (const TSearchEngine &Engine : SearchEntry.Engines)
        if (Engine.Loaded() && Engine.GetNextPageStatus && Engine.GetNextPageStatus(Page))
            return true;
    return false;
}

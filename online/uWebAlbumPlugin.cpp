#include "online/uWebAlbumPlugin.h"

#include "core/uRenameMeta.h"
#include "core/uZyFileLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyNet.h"
#include "online/uAlbumService.h"
#include "platform/graphics/Bitmap.h"
#include "platform/net/NetTransfer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaObject>
#include <vector>

TWebAlbumSource WebAlbumSource{};
std::atomic<bool> CoverListingOn{false}, PhotoListingOn{false}, PhotoDownloadOn{false};
TAlbumPluginEntries AlbumPlugin;

namespace {

constexpr int NetTimeoutMs = 20000;

std::unique_ptr<QLibrary> Library;
bool ListsMade = false;
std::vector<std::unique_ptr<TWebAlbumFolder>> Albums;
std::vector<std::unique_ptr<TWebAlbumPhoto>> Photos;
// The arrays the plug-in reads through WebAlbumSource.
std::vector<TWebAlbumFolder *> AlbumView;
std::vector<TWebAlbumPhoto *> PhotoView;

std::unique_ptr<TWebAlbumWorker> CoverWorker;
std::vector<std::unique_ptr<TWebAlbumWorker>> ThumbWorkers;
std::vector<std::unique_ptr<TWebAlbumWorker>> PhotoWorkers;

// Under WebAlbumLock.
void SyncViews()
{
    AlbumView.clear();
    for (const auto &A : Albums)
        AlbumView.push_back(A.get());
    PhotoView.clear();
    for (const auto &P : Photos)
        PhotoView.push_back(P.get());
    WebAlbumSource.Albums = AlbumView.empty() ? nullptr : AlbumView.data();
    WebAlbumSource.AlbumCount = int32_t(AlbumView.size());
    WebAlbumSource.Photos = PhotoView.empty() ? nullptr : PhotoView.data();
    WebAlbumSource.PhotoCount = int32_t(PhotoView.size());
}

void PostToMain(std::function<void()> Call)
{
    if (QCoreApplication *App = QCoreApplication::instance())
        QMetaObject::invokeMethod(App, std::move(Call), Qt::QueuedConnection);
}

const std::atomic<bool> *SwitchOfKind(int Kind)
{
    switch (Kind) {
    case 1:
    case 4:
        return &CoverListingOn;
    case 2:
        return &PhotoListingOn;
    case 3:
        return &PhotoDownloadOn;
    default:
        return nullptr;
    }
}

// An HTTP helper whose progress aborts the transfer once the switch of its kind is off.
std::unique_ptr<TZyNet> MakeNet(int Kind)
{
    const std::atomic<bool> *Switch = SwitchOfKind(Kind);
    auto Self = std::make_shared<TZyNet *>(nullptr);
    auto Net = std::make_unique<TZyNet>(TZyNet::TStatusEvent{}, [Self, Switch](int64_t, int64_t) {
        if (Switch && !*Switch && *Self)
            (*Self)->CloseConnection(true);
    });
    *Self = Net.get();
    Net->SetTimeouts(NetTimeoutMs);
    return Net;
}

void ReapFinished(std::vector<std::unique_ptr<TWebAlbumWorker>> &Workers)
{
    for (auto It = Workers.begin(); It != Workers.end();)
        if ((*It)->Finished()) {
            (*It)->Join();
            It = Workers.erase(It);
        } else
            ++It;
}

void StopAll(std::vector<std::unique_ptr<TWebAlbumWorker>> &Workers)
{
    for (auto &W : Workers)
        W->Abort();
    for (auto &W : Workers)
        W->Join();
    Workers.clear();
}

} // namespace

std::recursive_mutex &WebAlbumLock()
{
    static std::recursive_mutex Lock;
    return Lock;
}

// ---------------------------------------------------------------- plug-in

bool BindAlbumPlugin(const QString &FileName)
{
    if (FileName.isEmpty())
        return false;
    const std::string Name = QFileInfo(FileName).fileName().toStdString();
    if (Library && Name == WebAlbumSource.DllName.Get())
        return true;
    if (Library) {
        AlbumPlugin = {};
        Library->unload();
        Library.reset();
        WebAlbumSource.Module = 0;
        WebAlbumSource.DllName.Set("");
    }
    auto Lib = std::make_unique<QLibrary>(FileName);
    if (!Lib->load())
        return false;
    const auto SetCallback = reinterpret_cast<TSetAlbumCallbackFunc>(Lib->resolve("SetCallbackFunc"));
    TAlbumPluginEntries Entries;
    Entries.AnalyseWebAlbumFolder = reinterpret_cast<TAnalyseWebAlbumFunc>(Lib->resolve("AnalyseWebAlbumFolder"));
    Entries.AnalyseWebAlbumPhoto = reinterpret_cast<TAnalyseWebAlbumFunc>(Lib->resolve("AnalyseWebAlbumPhoto"));
    Entries.GetAlbumUserName = reinterpret_cast<TGetAlbumUserNameFunc>(Lib->resolve("GetAlbumUserName"));
    Entries.GetPhotoOriUrl = reinterpret_cast<TGetPhotoOriUrlFunc>(Lib->resolve("GetPhotoOriUrl"));
    Entries.GetPhotoBigUrl = reinterpret_cast<TGetPhotoBigUrlFunc>(Lib->resolve("GetPhotoBigUrl"));
    if (!SetCallback || !Entries.AnalyseWebAlbumFolder || !Entries.AnalyseWebAlbumPhoto || !Entries.GetAlbumUserName ||
        !Entries.GetPhotoOriUrl) {
        Lib->unload();
        return false;
    }
    SetCallback(AlbumBase().toStdString().c_str(), &AlbumFetch, &AlbumSink, &PhotoSink);
    const auto Checked = reinterpret_cast<TAlbumBoolFunc>(Lib->resolve("bAlbumChecked"));
    const auto HalfPrivate = reinterpret_cast<TAlbumBoolFunc>(Lib->resolve("bSetHalfPrivate"));
    WebAlbumSource.Checked = Checked && Checked() ? 1 : 0;
    WebAlbumSource.HalfPrivate = HalfPrivate && HalfPrivate() ? 1 : 0;
    AlbumPlugin = Entries;
    Library = std::move(Lib);
    WebAlbumSource.Module = 1;
    WebAlbumSource.DllName.Set(Name);
    return true;
}

namespace {
// Whether a fetch of this thread found no service since the thread's
// listing began, and the missing component that was the cause; or the HTTP
// status of a service that answered with an error page instead of its own
// answer (0: none).
thread_local bool FetchUnreached = false;
thread_local QString FetchUnreachedWhy;
thread_local long FetchRefusedStatus = 0;
}

const char *AlbumFetch(const char *Url, int32_t Encode, int32_t Kind)
{
    // One reply buffer per thread: workers and the main thread fetch at once.
    thread_local AnsiString Reply;
    Reply.clear();
    if (!Url)
        return Reply.c_str();
    const std::atomic<bool> *Switch = SwitchOfKind(Kind);
    if (Switch && !*Switch)
        return Reply.c_str();
    std::unique_ptr<TZyNet> Net = MakeNet(Kind);
    Reply = Net->GetPage(Url, Encode != 0);
    if (Net->LastUnreached() && !FetchUnreached) {
        FetchUnreached = true;
        FetchUnreachedWhy = NetLibraryMissing();
    }
    if (Net->LastStatus() >= 300 && !FetchRefusedStatus)
        FetchRefusedStatus = Net->LastStatus();
    return Reply.c_str();
}

void AlbumSink(const TWebAlbumFolder *Album)
{
    if (!Album)
        return;
    auto Copy = std::make_unique<TWebAlbumFolder>();
    *Copy = TWebAlbumFolder{};
    Copy->AlbumID.Set(Album->AlbumID.Get());
    Copy->User.Set(Album->User.Get());
    Copy->Password.Set(Album->Password.Get());
    Copy->Name.Set(Album->Name.Get());
    Copy->Info.Set(Album->Info.Get());
    Copy->Access = Album->Access;
    Copy->CoverUrl.Set(Album->CoverUrl.Get());
    Copy->PhotoCount = Album->PhotoCount;
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    Albums.push_back(std::move(Copy));
    SyncViews();
}

void PhotoSink(const TWebAlbumPhoto *Photo)
{
    if (!Photo)
        return;
    auto Copy = std::make_unique<TWebAlbumPhoto>();
    *Copy = TWebAlbumPhoto{};
    Copy->PhotoID.Set(Photo->PhotoID.Get());
    Copy->Title.Set(Photo->Title.Get());
    Copy->LocalName.Set(Photo->LocalName.Get());
    Copy->Size = Photo->Size;
    Copy->Width = Photo->Width;
    Copy->Height = Photo->Height;
    Copy->ThumbUrl.Set(Photo->ThumbUrl.Get());
    Copy->PhotoUrl.Set(Photo->PhotoUrl.Get());
    Copy->Extra.Set(Photo->Extra.Get());
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    Photos.push_back(std::move(Copy));
    SyncViews();
}

// ---------------------------------------------------------------- records

void CreateWebAlbumLists()
{
    if (ListsMade)
        return;
    ListsMade = true;
    WebAlbumSource.DefaultUser.Set("guest");
    WebAlbumSource.DefaultPassword.Set("");
    WebAlbumSource.AlbumIndex = -1;
}

void FreeWebAlbumLists()
{
    CoverListingOn = PhotoListingOn = PhotoDownloadOn = false;
    StopCoverWorker();
    StopThumbWorkers();
    StopAll(PhotoWorkers);
    FreeAlbumRecords();
    FreePhotoRecords();
    AlbumPlugin = {};
    if (Library) {
        Library->unload();
        Library.reset();
    }
    WebAlbumSource = TWebAlbumSource{};
    ListsMade = false;
}

void FreeAlbumRecords()
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    Albums.clear();
    SyncViews();
}

void FreePhotoRecords()
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    Photos.clear();
    SyncViews();
}

int WebAlbumCount()
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    return int(Albums.size());
}

int WebPhotoCount()
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    return int(Photos.size());
}

bool GetAlbumRecord(int Index, TWebAlbumFolder &Album)
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    if (Index < 0 || Index >= int(Albums.size()))
        return false;
    Album = *Albums[size_t(Index)];
    return true;
}

bool GetPhotoRecord(int Index, TWebAlbumPhoto &Photo)
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    if (Index < 0 || Index >= int(Photos.size()))
        return false;
    Photo = *Photos[size_t(Index)];
    return true;
}

void SetAlbumRecord(int Index, const TWebAlbumFolder &Album)
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    if (Index >= 0 && Index < int(Albums.size()))
        *Albums[size_t(Index)] = Album;
}

void SetPhotoRecord(int Index, const TWebAlbumPhoto &Photo)
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    if (Index >= 0 && Index < int(Photos.size()))
        *Photos[size_t(Index)] = Photo;
}

void DeleteAlbumRecord(int Index)
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    if (Index >= 0 && Index < int(Albums.size())) {
        Albums.erase(Albums.begin() + Index);
        SyncViews();
    }
}

void DeletePhotoRecord(int Index)
{
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    if (Index >= 0 && Index < int(Photos.size())) {
        Photos.erase(Photos.begin() + Index);
        SyncViews();
    }
}

QString ListWebAlbums()
{
    FetchUnreached = false;
    FetchUnreachedWhy.clear();
    FetchRefusedStatus = 0;
    if (AlbumPlugin.AnalyseWebAlbumFolder)
        AlbumPlugin.AnalyseWebAlbumFolder(&WebAlbumSource);
    // Only the service's own answer may say the user has no albums.
    const long Refused = FetchRefusedStatus;
    FetchRefusedStatus = 0;
    if (!FetchUnreached)
        return Refused ? QStringLiteral("相册服务没有正常回答（服务器回答 HTTP %1），请稍后重试！").arg(Refused) : QString();
    const QString Why = FetchUnreachedWhy;
    FetchUnreached = false;
    return QStringLiteral("无法连接相册服务，请检查网络连接后重试！") +
           (Why.isEmpty() ? QString() : QStringLiteral("\r\n") + Why);
}

void ListWebAlbumPhotos()
{
    // Held through the call: the cover worker may drop albums meanwhile.
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    if (AlbumPlugin.AnalyseWebAlbumPhoto)
        AlbumPlugin.AnalyseWebAlbumPhoto(&WebAlbumSource);
}

QString WebAlbumUserName(bool Nick)
{
    if (!AlbumPlugin.GetAlbumUserName)
        return QString();
    const char *Text = AlbumPlugin.GetAlbumUserName(&WebAlbumSource, Nick ? 1 : 0);
    return Text ? AnsiToWide(Text) : QString();
}

QString WebAlbumPhotoOriUrl(const QString &UserID, const QString &AlbumID, const QString &PicID,
                            const QString &Password)
{
    if (!AlbumPlugin.GetPhotoOriUrl)
        return QString();
    const char *Text = AlbumPlugin.GetPhotoOriUrl(WideToAnsi(UserID).c_str(), WideToAnsi(AlbumID).c_str(),
                                                  WideToAnsi(PicID).c_str(), WideToAnsi(Password).c_str());
    return Text ? AnsiToWide(Text) : QString();
}

QString WebAlbumBigUrl(int Index, bool &Known)
{
    Known = true;
    TWebAlbumPhoto Photo;
    if (!GetPhotoRecord(Index, Photo))
        return QString();
    if (Photo.PhotoUrl.Data[0] != 0)
        return AnsiToWide(Photo.PhotoUrl.Get());
    if (!AlbumPlugin.GetPhotoBigUrl) {
        Known = false;
        return QString();
    }
    const char *Text = AlbumPlugin.GetPhotoBigUrl(&Photo);
    Photo.PhotoUrl.Set(Text ? Text : "");
    SetPhotoRecord(Index, Photo);
    return AnsiToWide(Photo.PhotoUrl.Get());
}

QString WebAlbumFileName(const QString &Name, const QString &Fallback)
{
    // Colons go before the cleaning, so that no ".." can appear after it.
    QString Text = Name;
    Text.remove(QLatin1Char(':'));
    const QString Safe = SafeNameComponent(Text.trimmed()).trimmed();
    if (Safe.isEmpty() || Safe == QLatin1String("_") || Safe.count(QLatin1Char('.')) == Safe.size())
        return Fallback;
    return Safe;
}

QString WebAlbumUrlExt(const QString &Url)
{
    QString Path = Url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const qsizetype Dot = Path.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0)
        return QString();
    const QString Ext = Path.mid(Dot);
    if (Ext.contains(QLatin1Char('/')) || Ext.contains(QLatin1Char('\\')) || Ext.contains(QLatin1Char(':')))
        return QString();
    const QString Safe = WebAlbumFileName(Ext, QString());
    return Safe.size() > 1 && Safe.size() <= 6 ? Safe : QString();
}

// ---------------------------------------------------------------- workers

TWebAlbumWorker::TWebAlbumWorker(int Kind) : FNet(MakeNet(Kind)), FKind(Kind) {}

TWebAlbumWorker::~TWebAlbumWorker()
{
    Abort();
    Join();
}

void TWebAlbumWorker::Abort()
{
    FNet->CloseConnection(true);
}

void TWebAlbumWorker::Join()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TWebAlbumWorker::Start(std::function<void()> Body)
{
    FThread = std::thread([this, Body = std::move(Body)] {
        Body();
        FFinished = true;
    });
}

bool TWebAlbumWorker::Download(const QString &Url, const QString &Folder, const QString &File, const QString &Suffix,
                               qint64 MinSize)
{
    const QString Temp = File + Suffix;
    if (PathInsideFolder(Folder, File).isEmpty())
        return false;
    const std::atomic<bool> *Switch = SwitchOfKind(FKind);
    bool Ok = !Url.isEmpty() && (!Switch || *Switch) && DownloadInsideFolder(*FNet, Url, Folder, Temp, false);
    Ok = Ok && (!Switch || *Switch) && QFileInfo(Temp).size() > MinSize;
    if (Ok) {
        QFile::remove(File);
        Ok = QFile::rename(Temp, File);
    }
    if (!Ok)
        QFile::remove(Temp);
    return Ok;
}

TThrWebAlbumContent::TThrWebAlbumContent(TCoverJob Job) : TWebAlbumWorker(1)
{
    Start([this, Job = std::move(Job)] {
        int Failed = 0;
        for (int i = 0; CoverListingOn && i < WebAlbumCount();) {
            TWebAlbumFolder Album;
            if (!GetAlbumRecord(i, Album))
                break;
            const QString Url = AnsiToWide(Album.CoverUrl.Get());
            const QString File = Job.CoverFile + WebAlbumUrlExt(Url);
            QFile::remove(File);
            TBitmap Picture;
            if (Download(Url, QFileInfo(File).path(), File, QStringLiteral("f"), 20) && LoadPictureFile(Picture, File, 1)) {
                FitBitmapToBox(Picture, Job.Box.width(), Job.Box.height(), TColor(Job.Background & 0xffffff), true);
                const QImage Cover = Picture.ToQImage();
                if (Job.Cover)
                    PostToMain([Call = Job.Cover, i, Cover] { Call(i, Cover); });
                ++i;
            } else if (CoverListingOn) {
                DeleteAlbumRecord(i);
                ++Failed;
            }
        }
        if (Job.Done)
            PostToMain([Call = Job.Done, Failed] { Call(Failed); });
    });
}

TThrWebAlbumThumb::TThrWebAlbumThumb(TThumbJob Job) : TWebAlbumWorker(2)
{
    Start([this, Job = std::move(Job)] {
        for (int i = 0; PhotoListingOn && i < WebPhotoCount();) {
            TWebAlbumPhoto Photo;
            if (!GetPhotoRecord(i, Photo))
                break;
            const QString Target =
                Job.CacheFolder + QLatin1Char('/') +
                WebAlbumFileName(AnsiToWide(Photo.LocalName.Get()), QStringLiteral("WebAlbum%1").arg(i));
            QFile::remove(Target);
            if (Download(AnsiToWide(Photo.ThumbUrl.Get()), Job.CacheFolder, Target, QStringLiteral("t"), 20)) {
                if (Job.Thumb)
                    PostToMain([Call = Job.Thumb, i, Photo, Target] { Call(i, Photo, Target); });
                ++i;
            } else if (PhotoListingOn)
                DeletePhotoRecord(i);
        }
        if (Job.Done)
            PostToMain(Job.Done);
    });
}

TThrWebAlbumPhoto::TThrWebAlbumPhoto(TPhotoJob Job) : TWebAlbumWorker(3)
{
    PhotoDownloadOn = true;
    Start([this, Job = std::move(Job)] {
        const QString Suffix = QString::number(qulonglong(std::hash<std::thread::id>{}(std::this_thread::get_id())));
        QFile::remove(Job.Target);
        const bool Ok = Download(Job.Url, QFileInfo(Job.Target).path(), Job.Target, Suffix, 30);
        if (PhotoDownloadOn && Job.Done)
            PostToMain([Call = Job.Done, Index = Job.Index, Target = Job.Target, Ok] { Call(Index, Target, Ok); });
    });
}

void StartCoverWorker(TCoverJob Job)
{
    StopCoverWorker();
    CoverListingOn = true;
    CoverWorker = std::make_unique<TThrWebAlbumContent>(std::move(Job));
}

void StopCoverWorker()
{
    if (!CoverWorker)
        return;
    const bool Was = CoverListingOn;
    CoverListingOn = false;
    CoverWorker->Abort();
    CoverWorker->Join();
    CoverWorker.reset();
    CoverListingOn = Was;
}

void StartThumbWorker(TThumbJob Job)
{
    ReapFinished(ThumbWorkers);
    ThumbWorkers.push_back(std::make_unique<TThrWebAlbumThumb>(std::move(Job)));
}

void StopThumbWorkers()
{
    PhotoListingOn = false;
    PhotoDownloadOn = false;
    StopAll(ThumbWorkers);
}

bool ThumbWorkersRunning()
{
    ReapFinished(ThumbWorkers);
    return !ThumbWorkers.empty();
}

void StartPhotoWorker(TPhotoJob Job)
{
    ReapFinished(PhotoWorkers);
    PhotoWorkers.push_back(std::make_unique<TThrWebAlbumPhoto>(std::move(Job)));
}

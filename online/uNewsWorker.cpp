#include "online/uNewsWorker.h"

#include "core/mhQuickIni.h"
#include "core/uOvixManStart.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "online/uAlbumService.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <condition_variable>
#include <QDir>
#include <QUrl>

namespace {

struct TAdLists {
    std::mutex Lock;
    bool Requested = false; // the first request of the run is made
    QStringList Config;     // AdConfig: comma-text items
    bool HasConfig = false;
    QStringList MainPics, WaitPics, StatusList;
    int MainIndex = 0, WaitIndex = 0;
    QString CacheFolder; // where the pictures are cached
};

TAdLists &Lists()
{
    static TAdLists Value;
    return Value;
}

QString ConfigValue(const QStringList &Items, const QString &Name)
{
    for (const QString &Item : Items) {
        const qsizetype Eq = Item.indexOf(QLatin1Char('='));
        if (Eq > 0 && Item.left(Eq).compare(Name, Qt::CaseInsensitive) == 0)
            return Item.mid(Eq + 1);
    }
    return QString();
}

// Items between Start and End; empty unless Start is not the first item and
// stands before End.
QStringList Block(const QStringList &Items, const QString &Start, const QString &End)
{
    const qsizetype From = Items.indexOf(Start);
    const qsizetype To = Items.indexOf(End);
    if (From <= 0 || To <= From)
        return {};
    return Items.mid(From + 1, To - From - 1);
}

QStringList LinesOf(const QString &Text)
{
    if (Text.isEmpty())
        return {};
    return Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// The extension of an address's last part (after its last '&', '/', '=', '?' or '\').
QString AddressExtension(const QString &Url)
{
    qsizetype Cut = -1;
    for (QChar C : {QLatin1Char('&'), QLatin1Char('/'), QLatin1Char('='), QLatin1Char('?'), QLatin1Char('\\')})
        Cut = std::max(Cut, Url.lastIndexOf(C));
    const QString Last = Url.mid(Cut + 1);
    const qsizetype Dot = Last.lastIndexOf(QLatin1Char('.'));
    return Dot < 0 ? QString() : Last.mid(Dot);
}

// A skin name from the service becomes a file name in "SkinQ": plain names only.
bool IsPlainName(const QString &Name)
{
    return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')) &&
           Name != QLatin1String(".") && Name != QLatin1String("..");
}

} // namespace

TThrAdBrowser::TThrAdBrowser(const TAdWorkerSetup &Setup, TAdHost &Host)
    : FSetup(Setup), FHost(Host), FNet(std::make_unique<TZyNet>())
{
}

TThrAdBrowser::~TThrAdBrowser() { Terminate(); }

void TThrAdBrowser::Start(const QString &Section_, bool ServerWork_, bool ShowFrame_)
{
    if (FThread.joinable())
        return;
    Section = Section_;
    ServerWork = ServerWork_;
    ShowFrame = ShowFrame_;
    FThread = std::thread([this] { Loop(); });
}

void TThrAdBrowser::Terminate()
{
    // Main thread: calls posted by the worker and not run yet are dropped.
    *FAlive = false;
    FTerminated = true;
    FNet->CloseConnection(true);
    FWake.release();
    if (FThread.joinable())
        FThread.join();
}

void TThrAdBrowser::Loop()
{
    QThread::currentThread()->setPriority(QThread::LowestPriority);
    while (!FTerminated) {
        if (!Round())
            return;
        // The pause, cut short when the frame goes.
        (void)FWake.try_acquire_for(std::chrono::milliseconds(Settings.Interval));
    }
}

void TThrAdBrowser::OnMain(std::function<void()> Call)
{
    QCoreApplication *App = QCoreApplication::instance();
    if (!App || QThread::currentThread() == App->thread()) {
        Call();
        return;
    }
    // Posted to the main thread; the worker waits until it ran or the worker
    // is being ended (the main thread then waits for the worker, so a
    // blocking call could never be answered).
    struct TDone {
        std::mutex Lock;
        std::condition_variable Ready;
        bool Done = false;
    };
    auto Done = std::make_shared<TDone>();
    auto Alive = FAlive;
    QMetaObject::invokeMethod(App, [Call, Done, Alive] {
        if (*Alive)
            Call();
        std::lock_guard<std::mutex> Guard(Done->Lock);
        Done->Done = true;
        Done->Ready.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> Lock(Done->Lock);
    while (!Done->Done && !FTerminated)
        Done->Ready.wait_for(Lock, std::chrono::milliseconds(50));
}

bool TThrAdBrowser::OnMainBool(std::function<bool()> Call)
{
    bool Result = false;
    OnMain([&Result, &Call] { Result = Call(); });
    return Result;
}

QString TThrAdBrowser::Get(const QString &Url)
{
    if (FTerminated)
        return QString();
    return AnsiToWide(FNet->GetText(WideToAnsi(Url)));
}

bool TThrAdBrowser::Round()
{
    if (ShowFrame || !ConfigLoaded) {
        if (ReadAdConfig()) {
            ConfigLoaded = true;
            const TAdFrameSettings Copy = Settings;
            OnMain([this, Copy] {
                if (OnConfigLoaded)
                    OnConfigLoaded(Copy);
            });
        }
        (void)FWake.try_acquire_for(std::chrono::milliseconds(10));
    }
    if (FTerminated || !ServerWork)
        return !FTerminated;
    CheckServer();
    if (FSetup.AutoUpdate) {
        if (AskFlag && !NewVersion.isEmpty()) {
            const QString Question = QStringLiteral("检测到Ovix新版本 V") + NewVersion +
                                     (Mandatory ? QStringLiteral("，该版本有重大变更必须升级，请确定更新或取消退出？")
                                                : QStringLiteral("，是否现在升级？")) +
                                     QStringLiteral("\r\n\r\n") + QStringLiteral("更新内容说明：") + QStringLiteral("\r\n") +
                                     UpdateNotes;
            if (OnMainBool([this, Question] { return FHost.Confirm(Question); }))
                FHost.StartMan({QStringLiteral("0")});
            if (Mandatory) {
                OnMain([this] { FHost.CloseProgram(); });
                return false;
            }
        }
        AskFlag = !AskFlag;
    }
    return !FTerminated;
}

bool TThrAdBrowser::ReadAdConfig()
{
    Settings.Width = Settings.Height = 0;
    QString VersionNoDots = FSetup.AppVersion;
    VersionNoDots.remove(QLatin1Char('.'));
    const QString Url = QStringLiteral("%1/new/cnfg.asp?Type=%2&Name=%3&Ver=%4&ID=%5&new=5&sw=%6&sh=%7")
                            .arg(FSetup.MessageAddress)
                            .arg(FSetup.InstallType)
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(Section)), VersionNoDots)
                            .arg(FSetup.InstallID)
                            .arg(FSetup.ScreenWidth)
                            .arg(FSetup.ScreenHeight);
    TAdLists &L = Lists();
    bool First = false;
    {
        std::lock_guard<std::mutex> Guard(L.Lock);
        First = !L.Requested;
        L.Requested = true;
    }
    QString FrameSettings;
    if (First) {
        QElapsedTimer Clock;
        Clock.start();
        const QString Reply = Get(Url);
        std::lock_guard<std::mutex> Guard(L.Lock);
        if (Reply.isEmpty()) {
            // Nothing came: the next round asks again.
            L.Requested = false;
            return false;
        }
        ServiceOnline = Clock.elapsed() < 6000;
        L.Config = TCommaFields(Reply).Items();
        L.HasConfig = true;
        if (ConfigValue(L.Config, Section) == QLatin1String("1"))
            FrameSettings = ConfigValue(L.Config, Section + QLatin1Char('C'));
    } else {
        if (!IsAdSwitchOn(Section))
            return false;
        FrameSettings = Get(Url + QStringLiteral("&bFirst=0"));
    }
    // width;height;interval;page;alignment
    QString Rest = FrameSettings;
    QString Fields[3];
    for (QString &Field : Fields) {
        const qsizetype Semi = Rest.indexOf(QLatin1Char(';'));
        if (Semi <= 0)
            return false;
        Field = Rest.left(Semi);
        Rest = Rest.mid(Semi + 1);
    }
    Settings.Width = StrToIntDef(Fields[0].trimmed(), 0);
    Settings.Height = StrToIntDef(Fields[1].trimmed(), 0);
    Settings.Interval = std::max(StrToIntDef(Fields[2].trimmed(), Settings.Interval), 1000);
    const qsizetype Semi = Rest.indexOf(QLatin1Char(';'));
    const QString Page = Semi < 0 ? Rest : Rest.left(Semi);
    Settings.Align = 0;
    if (Semi >= 0 && Semi + 1 < Rest.size() && Rest[Semi + 1].isDigit())
        Settings.Align = Rest[Semi + 1].digitValue();
    Settings.PageUrl = FSetup.MessageAddress + QStringLiteral("/new/") + Page.trimmed();
    return Settings.Width != 0 && Settings.Height != 0;
}

QStringList TThrAdBrowser::FetchPictures(int Kind, int MinItems, int AddressItem, const QString &Prefix)
{
    const QStringList Reply = LinesOf(Get(QStringLiteral("%1/ovixPromptMsg.asp?Ver=%2&ID=%3&t=%4")
                                              .arg(FSetup.MessageAddress, QStringLiteral("3.9"))
                                              .arg(FSetup.InstallID)
                                              .arg(Kind)));
    QStringList Kept;
    for (qsizetype I = Reply.size() - 1; I >= 0 && !FTerminated; --I) {
        const TCommaFields Items(Reply[I]);
        const int Id = Items.Count() >= MinItems ? StrToIntDef(Items.Item(0).trimmed(), -1) : -1;
        if (Id < 0)
            continue;
        const QString Address = Items.Item(AddressItem);
        const QString File = FSetup.CacheFolder + Prefix + QString::number(Id) + AddressExtension(Address);
        if (!QFile::exists(File)) {
            QDir().mkpath(FSetup.CacheFolder);
            DownloadInsideFolder(*FNet, Address, FSetup.CacheFolder, File, true);
        }
        if (QFile::exists(File))
            Kept.prepend(Reply[I]);
    }
    return Kept;
}

void TThrAdBrowser::CheckServer()
{
    if (UpdateHandled)
        return;
    TAdLists &L = Lists();
    QStringList Config;
    {
        std::lock_guard<std::mutex> Guard(L.Lock);
        Config = L.Config;
    }
    const QStringList FuncInfo = Block(Config, QStringLiteral("[FuncInfo]"), QStringLiteral("[/FuncInfo]"));
    const QString Gift = ConfigValue(FuncInfo, QStringLiteral("Gift"));
    OnMain([this, Gift] { FHost.SetGiftButtonVisible(Gift != QLatin1String("0")); });

    if (ConfigValue(FuncInfo, QStringLiteral("AdMainPic")) == QLatin1String("1")) {
        const QStringList Pictures = FetchPictures(2, 4, 2, QStringLiteral("AdMainPic"));
        {
            std::lock_guard<std::mutex> Guard(L.Lock);
            L.CacheFolder = FSetup.CacheFolder;
            L.MainPics = Pictures;
            L.MainIndex = 0;
        }
        if (!Pictures.isEmpty())
            OnMain([this] { FHost.ShowNextAdPicture(); });
    }
    if (ConfigValue(FuncInfo, QStringLiteral("AdWaitPic")) == QLatin1String("1")) {
        const QStringList Pictures = FetchPictures(3, 2, 1, QStringLiteral("AdWaitPic"));
        std::lock_guard<std::mutex> Guard(L.Lock);
        L.CacheFolder = FSetup.CacheFolder;
        L.WaitPics = Pictures;
        L.WaitIndex = 0;
    }
    if (ConfigValue(FuncInfo, QStringLiteral("Msg")) == QLatin1String("1"))
        FetchNotice();

    const QString Skin = ConfigValue(FuncInfo, QStringLiteral("Skn"));
    const qsizetype Bar = Skin.indexOf(QLatin1Char('|'));
    if (Bar > 0 && !FTerminated) {
        const QString Version = Skin.left(Bar).trimmed();
        const QString Name = Skin.mid(Bar + 1).trimmed();
        const QString SetupFile = FSetup.ProgramFolder + QStringLiteral("OvixSetup.ini");
        QString Stored;
        {
            TmhQuickIni Ini(SetupFile);
            Stored = AnsiToWide(Ini.ReadString("Common", "sknver", "0"));
        }
        if (IsPlainName(Name) && CompareVersionText(WideToAnsi(Version), WideToAnsi(Stored)) == 1) {
            const QString Target = FSetup.ProgramFolder + QStringLiteral("SkinQ/") + Name + QStringLiteral(".skn");
            QDir().mkpath(FSetup.ProgramFolder + QStringLiteral("SkinQ"));
            const QString Url = FSetup.PluginAddress + QStringLiteral("/PluginOnline/skin/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(Name)) + QStringLiteral(".skn");
            if (DownloadInsideFolder(*FNet, Url, FSetup.ProgramFolder + QStringLiteral("SkinQ"), Target, true)) {
                const QString Question = QStringLiteral("更新皮肤：") + Name + QStringLiteral("，是否应用该皮肤？");
                if (OnMainBool([this, Question] { return FHost.Confirm(Question); }))
                    OnMain([this, Name] { FHost.ApplySkin(Name); });
                TmhQuickIni Ini(SetupFile);
                Ini.WriteString("Common", "sknver", WideToAnsi(Version));
            }
        }
    }

    if (OnMainBool([this] { return FHost.ViewWindowExists(); })) {
        {
            std::lock_guard<std::mutex> Guard(L.Lock);
            L.StatusList = Block(Config, QStringLiteral("[AdStatus]"), QStringLiteral("[/AdStatus]"));
        }
        OnMain([this] { FHost.RefreshStatusLine(); });
    }

    const QStringList Update = Block(Config, QStringLiteral("[Update]"), QStringLiteral("[/Update]"));
    if (Update.size() < 3 || Update[0].isEmpty())
        return;
    const QChar Mode = Update[0][0];
    const QString Version = Update[1].trimmed();
    const bool Newer =
        !Version.isEmpty() && CompareVersionText(WideToAnsi(Version), WideToAnsi(FSetup.AppVersion)) == 1;
    if (Mode == QLatin1Char('0') || Mode == QLatin1Char('1') || Mode == QLatin1Char('2')) {
        if (!Newer || (Mode == QLatin1Char('0') && Version == FSetup.UpdatePromptVer))
            return;
        NewVersion = Version;
        UpdateNotes = Update.mid(2).join(QStringLiteral("\r\n"));
        Mandatory = Mode == QLatin1Char('2');
        FSetup.UpdatePromptVer = Version;
        UpdateHandled = true;
        OnMain([this, Version] { FHost.UpdateFound(Version); });
    } else if (Mode == QLatin1Char('3') && Newer) {
        const QStringList User = Block(Config, QStringLiteral("[User]"), QStringLiteral("[/User]"));
        QString Name = ConfigValue(User, QStringLiteral("User"));
        const QString Password = Name.isEmpty() ? QString() : ConfigValue(User, QStringLiteral("Pass"));
        if (Name.isEmpty())
            Name = QStringLiteral("anonymous");
        // The version goes as its text: OvixMan compares it field by field.
        FHost.StartSilent(Version, Name, Password);
        UpdateHandled = true;
    }
}

void TThrAdBrowser::FetchNotice()
{
    const TNoticeReply Reply = ReadNoticeReply(Get(QStringLiteral("%1/ovixPromptMsg.asp?Ver=%2&ID=%3&t=1")
                                                       .arg(FSetup.MessageAddress, QStringLiteral("3.9"))
                                                       .arg(FSetup.InstallID)));
    if (Reply.Lines.join(QString()).trimmed().isEmpty())
        return;
    if (!IsNewNotice(FSetup.ProgramFolder + QStringLiteral("OvixSetup.ini"), QStringLiteral("M%1").arg(Reply.Type),
                     Reply.ID, Reply.Time))
        return;
    if (Reply.Cap.isEmpty() || Reply.Msg.isEmpty())
        return;
    const QString Name = QStringLiteral("ovixmsn.txt");
    if (SaveNoticeFile(FSetup.ProgramFolder, Name, Reply.Lines))
        FHost.StartMan({Name});
}

bool IsAdSwitchOn(const QString &Name)
{
    TAdLists &L = Lists();
    std::lock_guard<std::mutex> Guard(L.Lock);
    return L.HasConfig && ConfigValue(L.Config, Name) == QLatin1String("1");
}

QString GetAdWaitPictureFile(const QString &ProgramFolder)
{
    TAdLists &L = Lists();
    std::lock_guard<std::mutex> Guard(L.Lock);
    if (L.WaitPics.isEmpty())
        return ProgramFolder + QStringLiteral("download.gif");
    if (L.WaitIndex >= L.WaitPics.size())
        L.WaitIndex = 0;
    const TCommaFields Items(L.WaitPics[L.WaitIndex++]);
    return L.CacheFolder + QStringLiteral("AdWaitPic") + Items.Item(0).trimmed() + AddressExtension(Items.Item(1));
}

bool NextAdMainPicture(QString &FileName, QString &Hint, QString *Text)
{
    TAdLists &L = Lists();
    std::lock_guard<std::mutex> Guard(L.Lock);
    if (L.MainPics.isEmpty())
        return false;
    if (L.MainIndex >= L.MainPics.size())
        L.MainIndex = 0;
    const TCommaFields Items(L.MainPics[L.MainIndex++]);
    FileName = L.CacheFolder + QStringLiteral("AdMainPic") + Items.Item(0).trimmed() + AddressExtension(Items.Item(2));
    Hint = Items.Item(3);
    if (Text)
        *Text = Items.Item(1);
    return true;
}

QStringList AdStatusList()
{
    TAdLists &L = Lists();
    std::lock_guard<std::mutex> Guard(L.Lock);
    return L.StatusList;
}

void ResetAdLists()
{
    TAdLists &L = Lists();
    std::lock_guard<std::mutex> Guard(L.Lock);
    L.Requested = L.HasConfig = false;
    L.Config.clear();
    L.MainPics.clear();
    L.WaitPics.clear();
    L.StatusList.clear();
    L.MainIndex = L.WaitIndex = 0;
}

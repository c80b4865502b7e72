#include "online/uPluginInstall.h"

#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyZipLib.h"
#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/crypto/Signature.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <thread>

namespace {

struct TPluginClass {
    int Class;
    const char *Folder;
    bool Sub;
};
const TPluginClass PluginClasses[] = {
    {1, "PhotoFrm/ImgFrm/", true}, {2, "PhotoFrm/BigHead/", true}, {3, "PhotoEdg/", true},
    {4, "Card/", true},            {5, "Calendar/", true},         {6, "CalMask/", true},
    {7, "doodle/", true},          {8, "gif/frm/", true},          {9, "gif/Effect/", true},
    {10, "Extend/Adjust/", false}, {11, "Extend/Effect/", false},  {12, "Extend/Dazzle/", false},
};

// Larger packages are not read for their signature.
constexpr qint64 MaxSignedPackage = qint64(256) << 20;

bool SignatureMatches(const QString &Package, const QString &Sign)
{
    const QByteArray Key = QByteArray::fromBase64(OnlineSettings().PluginSignKey.toLatin1());
    const QByteArray Signature = QByteArray::fromBase64(Sign.trimmed().toLatin1());
    QFile File(Package);
    if (File.size() > MaxSignedPackage || !File.open(QIODevice::ReadOnly))
        return false;
    return VerifyEd25519(File.readAll(), Signature, Key);
}

} // namespace

QString PluginClassFolder(int Class, bool &Sub)
{
    for (const TPluginClass &Entry : PluginClasses)
        if (Entry.Class == Class) {
            Sub = Entry.Sub;
            return QLatin1String(Entry.Folder);
        }
    Sub = false;
    return QString();
}

bool IsCodePluginClass(int Class)
{
    return Class >= 10 && Class <= 12;
}

bool PackageEntriesSafe(const QString &ZipFile, const QByteArray &Password)
{
    bool Safe = true;
    const bool Listed = ListArchive(
        ZipFile,
        [&Safe](const TArchiveItem &Item) {
            const bool Folder = !Item.Regular && Item.Name.endsWith(QLatin1Char('/'));
            Safe = Item.Safe && (Item.Regular || Folder);
            return Safe;
        },
        Password);
    return Listed && Safe;
}

bool DownloadToFolder(TZyNet &Net, const QString &Url, const QString &Dir)
{
    const QString Tail = ExtractUrlTail(Url);
    if (Tail.isEmpty() || Tail == QLatin1String(".") || Tail == QLatin1String(".."))
        return false;
    const QString Folder = WideAddTrailingBackslash(Dir);
    QString Target = Folder + Tail;
    if (QFileInfo::exists(Target)) {
        const QString Ext = ExtractFileExt(Tail);
        const QString Base = Folder + Tail.left(Tail.size() - Ext.size());
        for (int N = 1;; ++N) {
            Target = Base + QString::number(N) + Ext;
            if (!QFileInfo::exists(Target))
                break;
        }
    }
    QDir().mkpath(Folder);
    DownloadInsideFolder(Net, Url, Folder, Target, false);
    return QFileInfo(Target).isFile();
}

TThrPlugins::TThrPlugins() : TPortalWorker(PluginQueue, 60000) {}

TThrPlugins::~TThrPlugins()
{
    Stop();
}

void TThrPlugins::RunCommand(int Type, const TCommaFields &F)
{
    std::this_thread::yield();
    switch (Type) {
    case 3:
        Queue.FailCount = 0;
        break;
    case 4: {
        const QString Text = Queue.FailCount > 0
                                 ? ReplaceMarker(F.Value(QStringLiteral("ErrMsg")), QStringLiteral("%d"),
                                                 QString::number(Queue.FailCount))
                                 : F.Value(QStringLiteral("Msg"));
        // The next batch counts its own failures.
        Queue.FailCount = 0;
        if (!Text.isEmpty())
            PostNotice(Text);
        break;
    }
    case 24:
        Queue.Success = DownloadToFolder(Net, F.Value(QStringLiteral("Url")), F.Value(QStringLiteral("Dir")));
        break;
    case 51:
        Queue.Success = InstallPlugin(F.Value(QStringLiteral("ID")), F.Value(QStringLiteral("Url")),
                                      F.Int(QStringLiteral("Prompt"), 0), Queue.TryCount);
        break;
    default:
        break;
    }
}

bool TThrPlugins::InstallPlugin(const QString &ID, const QString &Url, int Prompt, int TryCount)
{
    // Nothing is asked without the service's address and keys; the command is done.
    if (!OnlineServiceConfigured(TOnlineService::osPackages)) {
        PostNotice(ServiceNotConfiguredText(TOnlineService::osPackages));
        return true;
    }
    const TUserInfo Current = UserInfo();
    const QString Reply = NetGetText(Net, PluginPackageUrl(Current.UserID, Current.Pass, ID));
    if (Reply.isEmpty())
        return ReportOnLastTry(QStringLiteral("无法下载ID号为 ") + ID + QStringLiteral(" 的插件！"), TryCount);
    const TCommaFields Package(Reply);
    if (Package.Count() <= 3) {
        PostNotice(Reply);
        return true;
    }
    if (IsCodePluginClass(Package.Int(QStringLiteral("class"), -1)) &&
        !OnlineServiceConfigured(TOnlineService::osCodePlugins)) {
        PostNotice(ServiceNotConfiguredText(TOnlineService::osCodePlugins));
        return true;
    }
    const QString Sub = Package.Value(QStringLiteral("sub"));
    const QString Title = Sub + QLatin1Char('/') + Package.Value(QStringLiteral("name"));
    const QString File =
        WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder))) + QStringLiteral("ovixplugin.zip");
    QDir().mkpath(QFileInfo(File).absolutePath());
    if (!DownloadInsideFolder(Net, Url + Package.Value(QStringLiteral("url")), QFileInfo(File).path(), File, false))
        return ReportOnLastTry(QStringLiteral("无法下载插件“") + Title + QStringLiteral("”"), TryCount);

    const int Class = Package.Int(QStringLiteral("class"), -1);
    bool WithSub = false;
    const QString ClassFolder = PluginClassFolder(Class, WithSub);
    if (ClassFolder.isEmpty()) {
        QFile::remove(File);
        return true;
    }
    int State = 0;
    try {
        const QString Dest = AnsiToWide(FolderText(FolderData.ProgramFolder)) + ClassFolder +
                             (WithSub && !Sub.isEmpty() ? WideAddTrailingBackslash(Sub) : QString());
        const AnsiString Password =
            TVSEAlbum::UnscrambleText(WideToAnsi(Package.Value(QStringLiteral("pass"))), OnlineSettings().PackageKey);
        // Refused whole, before anything is written: a "sub" or an entry that
        // leaves the folder, or a code plug-in without its signature.
        const bool SubSafe = !WithSub || Sub.isEmpty() || IsSafeArchiveName(Sub);
        const bool Signed =
            !IsCodePluginClass(Class) || SignatureMatches(File, Package.Value(QStringLiteral("sign")));
        if (SubSafe && Signed && PackageEntriesSafe(File, QByteArray::fromStdString(Password)) &&
            QDir().mkpath(Dest)) {
            TStringList Names;
            const int Count = UnzipFile(WideToAnsiPath(File), WideToAnsiPath(Dest), Password, Names);
            State = Count < 0 ? 0 : Count == 0 ? 1 : 2;
        }
    } catch (...) {
        State = 0;
    }
    QFile::remove(File);

    const QString Answer = NetGetText(Net, PluginReportUrl(Current.UserID, Current.Pass, State, ID));
    const bool OwnText = StrToIntDef(Answer, 1) == 1;
    if (Prompt == 1 || (Prompt == 0 && !Answer.isEmpty() && OwnText)) {
        QString Text;
        if (!OwnText)
            Text = ReplaceMarker(Answer, QStringLiteral("%s"), Title);
        else if (State == 0)
            Text = QStringLiteral("插件“") + Title + QStringLiteral("”安装失败！");
        else if (State == 1)
            Text = QStringLiteral("已安装过插件“") + Title + QStringLiteral("”，无须再次安装！");
        else
            Text = QStringLiteral("插件“") + Title + QStringLiteral("”成功安装！");
        // A package that could not be read for a component the program lacks says which.
        if (const QString Missing = State == 0 ? ArchiveLibraryMissing() : QString(); !Missing.isEmpty())
            Text += QStringLiteral("\r\n\r\n") + Missing;
        if (State == 2 && IsCodePluginClass(Class))
            Text += QStringLiteral("\r\n\r\n功能扩展插件安装后，重新启动Ovix后才能生效！");
        PostNotice(Text);
    }
    return true;
}

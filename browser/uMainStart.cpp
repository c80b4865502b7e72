#include "browser/uMainStart.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "core/uZyWideLib.h"
#include "core/uProgramFolderValues.h"
#include "platform/classes/Registry.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Random.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserPath.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

const QString LargeFontWarning = QStringLiteral(
    "你的Windows显示字体大小不是标准设置，这会导致Ovix部分显示异常\r\n\r\n"
    "建议在“显示》设置》高级”中设置显示字体为小字体");

const QString UnansweredHandOver = QStringLiteral("已运行的Ovix没有响应，请稍后再试。");

bool IsInInternetCache(const QString &Path, bool WithSeparator)
{
    // Only the cache folder itself and what lies in it: the folder around it holds
    // the program's other caches and its aliases, which are no web pictures.
    QString Cache = QDir::cleanPath(AnsiToWide(FolderText(FolderData.BrowserCacheFolder)));
    if (Cache.isEmpty() || Cache == QLatin1String("/") || !Cache.startsWith(QLatin1Char('/')))
        return false;
    const QString Real = QDir::cleanPath(AliasRealPath(Path));
    if (!WithSeparator && Real == Cache)
        return true;
    return Real.startsWith(Cache + QLatin1Char('/'), Qt::CaseSensitive);
}

QString ExtractFolderWithSeparator(const QString &FileName)
{
    return FileName.left(FileName.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

bool ExistsAsBytes(const QByteArray &Path)
{
    struct stat St;
    return ::stat(Path.constData(), &St) == 0;
}

// A start path that is not text: refused as the list refuses such names, or
// unopenable when nothing is there.
void RefuseBytes(TStartCommand &Result, const QByteArray &Path, const QByteArray &Given)
{
    Result.StartPath.clear();
    Result.BrowseFolder.clear();
    if (ExistsAsBytes(Path)) {
        Result.Kind = TStartCommand::Refused;
        Result.Argument = UnreadableNamesMessage({EscapedPathIn(Path)});
    } else {
        Result.Kind = TStartCommand::Unopenable;
        Result.Argument = EscapedPathIn(Given);
    }
}

// A file (not a folder) by these very bytes: no wildcards, links followed.
bool IsFileAsBytes(const QByteArray &Path)
{
    struct stat St;
    return ::stat(Path.constData(), &St) == 0 && !S_ISDIR(St.st_mode);
}

} // namespace

QList<QByteArray> StartArguments(int argc, char **argv)
{
    QList<QByteArray> Args;
    for (int i = 1; i < argc; ++i)
        Args << QByteArray(argv[i]);
    return Args;
}

TStartCommand ParseCommandLine(const QStringList &Args)
{
    QList<QByteArray> Bytes;
    for (const QString &Arg : Args)
        Bytes << QFile::encodeName(Arg);
    return ParseCommandLine(Bytes);
}

TStartCommand ParseCommandLine(const QList<QByteArray> &Args)
{
    TStartCommand Result;
    Result.ArgCount = int(Args.size());
    if (Args.size() == 1) {
        const QByteArray Bytes = ResolveUserPath(Args[0]);
        if (!IsTextFileName(Bytes)) {
            RefuseBytes(Result, Bytes, Args[0]);
            return Result;
        }
        // Linux has no short 8.3 names to expand; an alias of the program's
        // stands for its real path.
        QString Path = AliasRealPath(FileNameText(Bytes));
        if (!Path.isEmpty() && QFileInfo(Path).isRelative())
            Path = QFileInfo(Path).absoluteFilePath();
        Result.StartPath = Path;
        if (IsFileAsBytes(QFile::encodeName(Path))) {
            Result.BrowseFolder = ExtractFolderWithSeparator(Path);
        } else if (WideDirectoryExists(Path)) {
            if (IsInInternetCache(Path, false))
                Result.StartPath.clear();
            else
                Result.BrowseFolder = Path;
        } else {
            Result.Kind = TStartCommand::Unopenable;
            Result.Argument = QFile::decodeName(Args[0]);
            Result.StartPath.clear();
        }
        return Result;
    }
    if (Args.size() == 2 && Args[0] == "FA") {
        const int Command = StrToIntDef(QString::fromLatin1(Args[1]), 0);
        if (Command == 1 || Command == 2 || Command == 3 || Command == 4 || Command == 6) {
            Result.Kind = TStartCommand::Association;
            Result.AssociationCommand = Command;
            return Result;
        }
        const QByteArray Bytes = ResolveUserPath(Args[1]);
        if (!IsTextFileName(Bytes) && ExistsAsBytes(Bytes))
            RefuseBytes(Result, Bytes, Args[1]);
        else if (IsTextFileName(Bytes) && IsFileAsBytes(Bytes))
            Result.StartPath = QDir::cleanPath(FileNameText(Bytes));
        else
            Result.Kind = TStartCommand::End;
        return Result;
    }
    // No argument, two unrelated ones, or three and more: start without a path.
    return Result;
}

QString CreateWorkFolder(const QString &CacheFolder)
{
    const QString Root = CacheFolder + QStringLiteral("/OvixWork");
    if (!QDir().mkpath(Root))
        return QString();
    const QString Stamp = FormatDateTime(QStringLiteral("ddhhnnss"), Now());
    // Made only when the name is free, so two runs never share a folder; noted
    // first, so that a start after a kill of this run removes it.
    for (int Attempt = 0; Attempt < 2000; ++Attempt) {
        const QString Name = Attempt < 1000 ? QStringLiteral("%1-%2").arg(Stamp).arg(Random(1000))
                                            : QStringLiteral("%1-%2").arg(Stamp).arg(Attempt);
        const QString Folder = Root + QLatin1Char('/') + Name;
        const int Made = MakeNotedWorkFolder(Folder);
        if (Made == 1)
            return Folder;
        // Without a journal the run still gets its folder, unnoted.
        if (Made < 0 && errno == ETempJournal && QDir(Root).mkdir(Name))
            return Folder;
    }
    return QString();
}

namespace {

QString StartWorkFolder;

} // namespace

QString StoredCacheFolder()
{
    QString Folder = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Cache");
    TRegistry Registry;
    Registry.SetRootKey(HKEY_CURRENT_USER);
    try {
        if (Registry.OpenKeyReadOnly(QStringLiteral("Software\\Varnel\\Ovix"))) {
            const QString Stored = ReadProgramFolderValue(Registry, QStringLiteral("dbCache"));
            if (!Stored.isEmpty())
                Folder = Stored;
        }
    } catch (const Exception &) {
    }
    while (Folder.size() > 1 && Folder.endsWith(QLatin1Char('/')))
        Folder.chop(1);
    return Folder;
}

void MakeStartWorkFolder()
{
    StartWorkFolder = CreateWorkFolder(StoredCacheFolder());
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(StartWorkFolder));
}

QString TakeStartWorkFolder()
{
    return std::exchange(StartWorkFolder, QString());
}

void TrimCacheFolder(const QString &Folder, int LimitMB)
{
    const QString Path = WideAddTrailingBackslash(Folder);
    const int64_t Size = GetFolderSize(WideToAnsiPath(Path));
    constexpr int64_t MB = int64_t(1) << 20;
    if (Size / MB < LimitMB)
        return;
    int64_t Excess = Size - (int64_t(LimitMB) - 30) * MB;
    TrimFolderSize(Path, Excess);
}

void SendUsageReport(const QString &SetupIni, const QString &ServiceAddress,
                     const std::function<QString(const QString &Url, int TimeoutMs)> &GetText)
{
    if (!ServiceOnline || ServiceAddress.isEmpty() || !GetText)
        return;
    TmhQuickIni Ini(SetupIni);
    const QString Sets = AnsiToWide(Ini.ReadString("Common", "Sets", ""));
    const QString Url = QStringLiteral("%1/uAct.asp?t=%2&a=%3")
                            .arg(ServiceAddress,
                                 QString::fromLatin1(QUrl::toPercentEncoding(Sets)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(UsageFlags)));
    const QString Reply = GetText(Url, 3000);
    if (!Reply.isEmpty())
        Ini.WriteString("Common", "Sets", WideToAnsi(Reply));
}

bool CheckLargeFonts(const QString &SetupIni, double DotsPerInch, const std::function<void(const QString &)> &Show)
{
    if (DotsPerInch <= 100)
        return false;
    TmhQuickIni Ini(SetupIni);
    if (!Ini.ReadBool("Common", "CheckWinDPI", true))
        return false;
    if (Show)
        Show(LargeFontWarning);
    Ini.WriteBool("Common", "CheckWinDPI", false);
    return true;
}

bool HandOverToRunningInstance(const QString &StartPath, int ArgCount, const QList<TWindowSend> &Windows)
{
    if (!StartPath.isEmpty()) {
        // The real name, in UTF-8 where the code page cannot hold it.
        const AnsiString Path = PathToCopyDataText(StartPath);
        const QByteArray Text(Path.data(), qsizetype(Path.size()));
        for (const TWindowSend &Send : Windows)
            if (Send(Text) == 1)
                return true;
        // No running window took it (closing, busy or refusing the path): this
        // start opens it itself.
        return false;
    }
    if (ArgCount >= 2)
        return false;
    for (const TWindowSend &Send : Windows) {
        if (Send(QByteArrayLiteral("@")) != 1)
            continue;
        if (DllShowPrompt(WideToAnsi(QStringLiteral("Ovix提示")), WideToAnsi(QStringLiteral("Ovix已运行，是否打开已运行Ovix？")), 2, 4) != 1)
            return false;
        if (Send(QByteArrayLiteral("!")) == 1)
            return true;
    }
    return false;
}

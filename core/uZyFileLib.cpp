#include "core/uZyFileLib.h"

#include "core/uZyWideLib.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/SysUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

TDateTime ToDateTime(const QDateTime &Time)
{
    const QDateTime Local = Time.toLocalTime();
    const QDate D = Local.date();
    const QTime T = Local.time();
    TDateTime Day, Clock;
    if (!TryEncodeDate(D.year(), D.month(), D.day(), Day) ||
        !TryEncodeTime(T.hour(), T.minute(), T.second(), T.msec(), Clock))
        return Now();
    return Day >= 0 ? Day + Clock : Day - Clock;
}

// Every entry by its bytes, so names that are not text are counted too.
int64_t FolderSize(const QByteArray &Folder, int Depth = 0)
{
    int64_t Total = 0;
    std::vector<TFolderEntry> Entries;
    if (Depth > 256 || !ListFolderBytes(Folder, Entries))
        return 0;
    for (const TFolderEntry &Entry : Entries) {
        if (Entry.Link)
            continue;
        if (Entry.Folder)
            Total += FolderSize(Folder + '/' + Entry.Name, Depth + 1);
        else
            Total += Entry.Size;
    }
    return Total;
}

} // namespace

int64_t WideFileSize(const QString &FileName)
{
    if (FileName.isEmpty() || FileName.contains(QChar(0)))
        return -1;
    const QFileInfo Info(FileName);
    if (!Info.exists() || Info.isDir())
        return -1;
    return Info.size();
}

bool IsFileLargerThan(const QString &FileName, int Size)
{
    const int64_t FileSize = WideFileSize(FileName);
    return FileSize >= 0 && FileSize > Size;
}

TDateTime FileDateOrNow(const AnsiString &FileName)
{
    QByteArray Path;
    struct stat Info;
    if (!FindFirstEntry(AnsiToWide(FileName), Path) || ::stat(Path.constData(), &Info) != 0)
        return Now();
    const qint64 Ms = qint64(Info.st_mtim.tv_sec) * 1000 + Info.st_mtim.tv_nsec / 1000000;
    return ToDateTime(QDateTime::fromMSecsSinceEpoch(Ms));
}

int64_t GetFolderSize(const AnsiString &Folder)
{
    const QString Path = AnsiToWide(Folder);
    if (Path.isEmpty() || Path.contains(QChar(0)))
        return 0;
    QByteArray Bytes = QFile::encodeName(Path);
    while (Bytes.size() > 1 && Bytes.endsWith('/'))
        Bytes.chop(1);
    return FolderSize(Bytes);
}

QString FormatSizeText(int64_t Size)
{
    if (Size >= 1 && Size <= 1024)
        return QStringLiteral("1 KB");
    if (Size > 1024 && Size < 1048576)
        return QStringLiteral("%1 KB").arg(Size / 1024);
    return Format("%.2f MB", double(Size) / 1048576.0);
}

namespace {

// Absolute and clean; the deepest existing part resolved, the rest appended.
// Empty for a dangling link on the way.
QString ResolvedPath(const QString &Path)
{
    const QString Absolute = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    QString Head = Absolute, Tail;
    for (;;) {
        const QFileInfo Info(Head);
        if (Info.exists()) {
            const QString Canonical = Info.canonicalFilePath();
            if (Canonical.isEmpty())
                return QString();
            return Tail.isEmpty() ? Canonical : QDir::cleanPath(Canonical + QLatin1Char('/') + Tail);
        }
        if (Info.isSymLink())
            return QString();
        const qsizetype Slash = Head.lastIndexOf(QLatin1Char('/'));
        if (Slash < 0)
            return QString();
        const QString Last = Head.mid(Slash + 1);
        Tail = Tail.isEmpty() ? Last : Last + QLatin1Char('/') + Tail;
        Head = Slash == 0 ? QStringLiteral("/") : Head.left(Slash);
    }
}

} // namespace

QString PathInsideFolder(const QString &Folder, const QString &Path)
{
    if (Folder.trimmed().isEmpty() || Path.trimmed().isEmpty())
        return QString();
    const QString Root = ResolvedPath(Folder);
    const QString Target = ResolvedPath(Path);
    if (Root.isEmpty() || Target.isEmpty())
        return QString();
    const QString Prefix = Root.endsWith(QLatin1Char('/')) ? Root : Root + QLatin1Char('/');
    return Target.startsWith(Prefix) && Target.size() > Prefix.size() ? Target : QString();
}

bool NoteMadeFile(const QString &FileName) { return NoteTempFile(FileName); }

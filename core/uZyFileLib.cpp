#include "core/uZyFileLib.h"

#include "platform/rtl/SysUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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

// Recurses by wide names, so sub-folders whose names GBK lacks are counted too.
int64_t FolderSize(const QString &Folder)
{
    int64_t Total = 0;
    if (Folder.isEmpty() || Folder.contains(QChar(0)))
        return 0;
    const QFileInfoList List = QDir(Folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &Entry : List) {
        if (Entry.isSymLink())
            continue;
        if (Entry.isDir())
            Total += FolderSize(Entry.filePath());
        else
            Total += Entry.size();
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
    const QString Name = AnsiToWide(FileName);
    if (Name.isEmpty() || Name.contains(QChar(0)))
        return Now();
    QFileInfo Info(Name);
    if (!Info.exists()) {
        const qsizetype Slash = Name.lastIndexOf(QLatin1Char('/'));
        const QString Pattern = Name.mid(Slash + 1);
        if (!Pattern.contains(QLatin1Char('*')) && !Pattern.contains(QLatin1Char('?')))
            return Now();
        const QString Folder = Slash < 0 ? QStringLiteral(".") : (Slash == 0 ? QStringLiteral("/") : Name.left(Slash));
        const QFileInfoList List = QDir(Folder).entryInfoList(
            QStringList{Pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        if (List.isEmpty())
            return Now();
        Info = List.first();
    }
    return ToDateTime(Info.lastModified());
}

int64_t GetFolderSize(const AnsiString &Folder)
{
    return FolderSize(AnsiToWide(Folder));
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

#include "core/uZyWideLib.h"
#include "platform/files/ShellItems.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Index of the '.' that starts the extension of the file-name part, or -1.
qsizetype ExtDotIndex(const QString &FileName)
{
    const qsizetype Dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0 || Dot < FileName.lastIndexOf(QLatin1Char('/')))
        return -1;
    return Dot;
}

// The folder of this program's alias links: its run folder in a private per-user
// folder whose path survives GBK, or "" when there is none.
QString AliasFolder()
{
    for (const QString &Folder : AliasFolderCandidates()) {
        if (!WideFitsAnsi(Folder))
            continue;
        QDir().mkpath(QFileInfo(Folder).absolutePath());
        ::mkdir(QFile::encodeName(Folder).constData(), 0700);
        if (!IsPrivateAliasFolder(Folder))
            continue;
        if (const QString Run = AliasRunFolder(Folder); !Run.isEmpty())
            return Run;
    }
    return QString();
}

// The alias link for the absolute path Target: the same link for the same path every
// time (created or mended when needed), "" when none can be made. A file's alias keeps
// an ASCII extension so that the format is still known by it.
QString AliasOf(const QString &Target, bool IsFolder)
{
    const QString Folder = AliasFolder();
    if (Folder.isEmpty())
        return QString();
    const QByteArray TargetBytes = QFile::encodeName(Target);
    QString Name = QString::fromLatin1(QCryptographicHash::hash(TargetBytes, QCryptographicHash::Sha1).toHex().left(16));
    if (!IsFolder) {
        const QString Ext = WideExtractFileExt(Target);
        bool Plain = Ext.size() <= 10;
        for (const QChar C : Ext)
            Plain = Plain && (C.isLetterOrNumber() || C == QLatin1Char('.') || C == QLatin1Char('_')) && C.unicode() < 128;
        if (Plain)
            Name += Ext;
    }
    const QString Link = Folder + QLatin1Char('/') + Name;
    const QByteArray LinkBytes = QFile::encodeName(Link);
    char Current[4096];
    const ssize_t Length = readlink(LinkBytes.constData(), Current, sizeof Current);
    if (Length >= 0 && QByteArray(Current, Length) == TargetBytes)
        return Link;
    // Made beside the alias and renamed over it, so another thread sees either the old
    // link or the new one.
    static std::atomic<unsigned> Counter{0};
    const QByteArray Temp =
        LinkBytes + '+' + QByteArray::number(getpid()) + '-' + QByteArray::number(Counter.fetch_add(1));
    ::unlink(Temp.constData());
    if (::symlink(TargetBytes.constData(), Temp.constData()) != 0)
        return QString();
    if (::rename(Temp.constData(), LinkBytes.constData()) != 0) {
        ::unlink(Temp.constData());
        return QString();
    }
    return Link;
}

bool PathExists(const QString &Path)
{
    struct stat Info{};
    return stat(QFile::encodeName(Path).constData(), &Info) == 0;
}

} // namespace

TWideFileStream::TWideFileStream(const QString &FileName, uint16_t Mode)
    : THandleStream(-1)
{
    FHandle = OpenHeldOrByMode(FileName, Mode, FPositional);
    if (FHandle < 0)
        throw ERangeError(QStringLiteral("Cannot create file %1").arg(FileName));
}

TWideFileStream::~TWideFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

AnsiString WideToAnsiPath(const QString &FileName)
{
    if (FileName.isEmpty() || WideFitsAnsi(FileName) || FileName.contains(QChar(0)))
        return WideToAnsi(FileName);
    // A bare name that names nothing here (a name being typed, a type check) needs
    // no link: it would point into whatever the current folder is.
    if (QFileInfo(FileName).isRelative() && !PathExists(FileName))
        return WideToAnsi(FileName);
    const QString Path = QDir::cleanPath(QFileInfo(FileName).absoluteFilePath());
    const QString Slash = FileName.endsWith(QLatin1Char('/')) && Path != QLatin1String("/") ? QStringLiteral("/") : QString();
    const qsizetype Cut = Path.lastIndexOf(QLatin1Char('/'));
    const QString Folder = Path.left(Cut), Name = Path.mid(Cut + 1);
    QString Alias;
    if (WideFitsAnsi(Name) && !Folder.isEmpty() && QFileInfo(Folder).isDir()) {
        // Only the folders need an alias; the name itself stays readable. This also
        // serves a file about to be created in such a folder.
        if (const QString FolderAlias = AliasOf(Folder, true); !FolderAlias.isEmpty())
            Alias = FolderAlias + QLatin1Char('/') + Name;
    } else {
        // A file still to be made gets its alias too: what is written through it
        // lands under the real name.
        Alias = AliasOf(Path, PathExists(Path) && QFileInfo(Path).isDir());
    }
    // Nowhere to keep links: the lossy conversion.
    return Alias.isEmpty() ? WideToAnsi(FileName) : WideToAnsi(Alias + Slash);
}

namespace {
const char Utf8Mark[] = "utf8:";
}

AnsiString PathToStoredText(const QString &Text)
{
    // The real name is kept, never an alias.
    const QString Real = AliasRealPath(Text);
    if (WideFitsAnsi(Real) && !Real.startsWith(QLatin1String(Utf8Mark)))
        return WideToAnsi(Real);
    const QByteArray Utf8 = Real.toUtf8();
    return Utf8Mark + AnsiString(Utf8.constData(), size_t(Utf8.size()));
}

bool IsUtf8PathText(const AnsiString &Text)
{
    return Text.compare(0, sizeof Utf8Mark - 1, Utf8Mark) == 0;
}

QString StoredTextToPath(const AnsiString &Text)
{
    if (IsUtf8PathText(Text))
        return QString::fromUtf8(Text.data() + sizeof Utf8Mark - 1, qsizetype(Text.size() - (sizeof Utf8Mark - 1)));
    return AnsiToWide(Text);
}

QString WideParamStr(int Index)
{
    if (Index <= 0) {
        const QString Exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return Exe;
    }
    QFile CmdLine(QStringLiteral("/proc/self/cmdline"));
    if (!CmdLine.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray Data = CmdLine.readAll();
    // Arguments are NUL-terminated; token 0 is the program.
    qsizetype Start = 0;
    int Token = 0;
    while (Start < Data.size()) {
        qsizetype End = Data.indexOf('\0', Start);
        if (End < 0)
            End = Data.size();
        if (Token == Index)
            return QFile::decodeName(Data.mid(Start, End - Start));
        ++Token;
        Start = End + 1;
    }
    return QString();
}

const QChar *WideStrRScan(const QChar *Text, QChar Ch)
{
    if (!Text)
        return nullptr;
    const QChar *P = Text;
    while (!P->isNull())
        ++P;
    for (;;) {
        if (*P == Ch)
            return P;
        if (P == Text)
            return nullptr;
        --P;
    }
}

bool FindFirstEntry(const QString &Name, QByteArray &Path)
{
    if (Name.isEmpty() || Name.contains(QChar(0)))
        return false;
    Path = QFile::encodeName(Name);
    if (PathExists(Name))
        return true;
    const qsizetype Slash = Name.lastIndexOf(QLatin1Char('/'));
    const QString Pattern = Name.mid(Slash + 1);
    if (!Pattern.contains(QLatin1Char('*')) && !Pattern.contains(QLatin1Char('?')))
        return false;
    const QByteArray Folder =
        Slash < 0 ? QByteArray(".") : (Slash == 0 ? QByteArray("/") : QFile::encodeName(Name.left(Slash)));
    const QRegularExpression Match = QRegularExpression::fromWildcard(Pattern, Qt::CaseInsensitive);
    std::vector<TFolderEntry> Entries;
    ListFolderBytes(Folder, Entries);
    for (const TFolderEntry &Entry : Entries) {
        // A byte that is no character stands as one U+FFFD: "?" and "*" take it.
        if (!Match.match(FileNameText(Entry.Name)).hasMatch())
            continue;
        Path = (Folder.endsWith('/') ? Folder : Folder + '/') + Entry.Name;
        struct stat Info;
        return ::stat(Path.constData(), &Info) == 0;
    }
    return false;
}

int32_t WideFileAge(const QString &FileName)
{
    QByteArray Path;
    struct stat Info;
    if (!FindFirstEntry(FileName, Path) || ::stat(Path.constData(), &Info) != 0 || S_ISDIR(Info.st_mode))
        return -1;
    const QDateTime Time = QDateTime::fromSecsSinceEpoch(Info.st_mtim.tv_sec); // local time
    const QDate D = Time.date();
    const QTime T = Time.time();
    if (!D.isValid() || D.year() < 1980 || D.year() > 2107)
        return -1;
    const uint32_t Date = uint32_t((D.year() - 1980) << 9 | D.month() << 5 | D.day());
    const uint32_t Clock = uint32_t(T.hour() << 11 | T.minute() << 5 | T.second() / 2);
    return int32_t(Date << 16 | Clock);
}

bool WideFileExists(const QString &FileName)
{
    QByteArray Path;
    struct stat Info;
    return FindFirstEntry(FileName, Path) && ::stat(Path.constData(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

bool WideDirectoryExists(const QString &FileName)
{
    if (FileName.isEmpty() || FileName.contains(QChar(0)))
        return false;
    return QFileInfo(FileName).isDir();
}

bool WideDirectoryExists(const QChar *FileName)
{
    if (!FileName)
        return false;
    return WideDirectoryExists(QString(FileName));
}

QString WideChangeFileExt(const QString &FileName, const QString &Ext)
{
    const qsizetype Dot = ExtDotIndex(FileName);
    if (FileName.size() > 1 && Dot >= 0)
        return FileName.left(Dot) + Ext;
    return FileName + Ext;
}

QString WideExtractFileName(const QString &FileName)
{
    if (FileName == QLatin1String("/"))
        return FileName;
    return FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WideExtractFileExt(const QString &FileName)
{
    const qsizetype Dot = ExtDotIndex(FileName);
    return Dot < 0 ? QString() : FileName.mid(Dot);
}

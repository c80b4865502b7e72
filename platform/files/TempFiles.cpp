#include "platform/files/TempFiles.h"

#include "platform/files/RenameNoReplace.h"
#include "platform/classes/Streams.h"
#include "platform/files/ShellItems.h"
#include "platform/rtl/PathAlias.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex JournalLock;
int JournalFd = -1;
pid_t JournalPid = 0;       // a forked child writes a journal of its own
bool JournalBroken = false; // a cut line could not be taken back: nothing more is noted
int JournalError = 0;       // why the last line was not taken (0: no journal at all)
QSet<QByteArray> Pending;   // the paths this process's journal still notes
off_t JournalStart = 0;     // where the notes begin, after the run's line

QString JournalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Varnel/TempFiles");
}

// The journal folder, made on first use; "" when it is not a private folder of the user.
QString PrivateJournalFolder()
{
    const QString Folder = JournalFolder();
    QDir().mkpath(QFileInfo(Folder).absolutePath());
    ::mkdir(QFile::encodeName(Folder).constData(), 0700);
    return IsPrivateFolder(Folder) ? Folder : QString();
}

// A path as the bytes the disk knows it by.
QByteArray Native(const QString &Path)
{
    return QFile::encodeName(QFileInfo(Path).absoluteFilePath());
}

QByteArray FirstLineOf(const char *File)
{
    QFile In(QString::fromLatin1(File));
    if (!In.open(QIODevice::ReadOnly))
        return QByteArray();
    return In.readLine(256).trimmed();
}

// This machine, as journals of a home folder shared by several know it.
QByteArray MachineId()
{
    QByteArray Id = FirstLineOf("/etc/machine-id");
    if (Id.isEmpty()) {
        char Host[256] = {};
        if (::gethostname(Host, sizeof Host - 1) == 0)
            Id = Host;
    }
    return Id.isEmpty() ? QByteArray("-") : Id.toPercentEncoding();
}

QByteArray BootId()
{
    const QByteArray Id = FirstLineOf("/proc/sys/kernel/random/boot_id");
    return Id.isEmpty() ? QByteArray("-") : Id.toPercentEncoding();
}

// When process Pid started, in clock ticks since boot; "" when it does not run.
QByteArray StartTimeOf(qint64 Pid)
{
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray Text = Stat.readAll();
    const qsizetype Close = Text.lastIndexOf(')');
    const QList<QByteArray> Fields = Text.mid(Close + 1).simplified().split(' ');
    // After the name: state, then field 22 of the line, the start time.
    return Close < 0 || Fields.size() < 20 ? QByteArray() : Fields[19];
}

// A journal's first line: which run writes it ("@machine boot pid start").
QByteArray RunLine()
{
    const qint64 Pid = ::getpid();
    const QByteArray Start = StartTimeOf(Pid);
    return "@" + MachineId() + ' ' + BootId() + ' ' + QByteArray::number(Pid) + ' ' +
           (Start.isEmpty() ? QByteArray("-") : Start) + '\n';
}

// Whether the run a journal's first line names may still run: one of another
// machine, or of this boot whose process (the same pid, started at the same
// time) is there. A journal without that line counts by its lock alone.
bool RunMayLive(const QByteArray &Text)
{
    if (!Text.startsWith('@'))
        return false;
    const QList<QByteArray> Fields = Text.mid(1, Text.indexOf('\n') - 1).split(' ');
    if (Fields.size() != 4 || Fields[0] != MachineId())
        return true;
    if (Fields[1] != "-" && Fields[1] != BootId())
        return false;
    bool Number = false;
    const qint64 Pid = Fields[2].toLongLong(&Number);
    if (!Number || Pid <= 0)
        return false;
    const QByteArray Start = StartTimeOf(Pid);
    return !Start.isEmpty() && (Start == Fields[3] || Fields[3] == "-");
}

// One line per change: an operation character and the percent-encoded path(s).
// A line is written whole or not at all: what a full disk let through is cut
// away again, so the journal only ever ends with a complete line. True when
// the line is in the journal.
bool Append(const QByteArray &Line)
{
    std::lock_guard<std::mutex> Guard(JournalLock);
    if (JournalPid != ::getpid()) {
        // The parent's lock stays with the parent's descriptor.
        if (JournalFd >= 0)
            ::close(JournalFd);
        JournalFd = -1;
        JournalBroken = false;
        Pending.clear();
    }
    JournalError = 0;
    if (JournalBroken)
        return false;
    const int Saved = errno;
    const auto Done = [Saved](bool Ok) {
        if (!Ok && JournalError == 0)
            JournalError = errno;
        errno = Saved;
        return Ok;
    };
    if (JournalFd < 0) {
        const QString Folder = PrivateJournalFolder();
        if (Folder.isEmpty())
            return Done(false);
        const QByteArray Name =
            QFile::encodeName(Folder + QStringLiteral("/%1-%2.journal")
                                           .arg(::getpid())
                                           .arg(QRandomGenerator::global()->generate(), 0, 36));
        const int Fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (Fd < 0)
            return Done(false);
        // A start's clean-up may have taken the new file before the lock: it must still be there.
        struct stat Info;
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(Fd, &Info) != 0 || Info.st_nlink == 0) {
            ::close(Fd);
            ::unlink(Name.constData());
            return Done(false);
        }
        const QByteArray Run = RunLine();
        if (!WriteAll(Fd, Run)) {
            JournalError = errno;
            ::close(Fd);
            ::unlink(Name.constData());
            return Done(false);
        }
        JournalFd = Fd;
        JournalPid = ::getpid();
        JournalStart = Run.size();
    }
    struct stat Before;
    if (::fstat(JournalFd, &Before) != 0)
        return Done(false);
    if (!WriteAll(JournalFd, Line)) {
        JournalError = errno;
        if (::ftruncate(JournalFd, Before.st_size) != 0)
            JournalBroken = true;
        return Done(false);
    }
    for (const QByteArray &Each : Line.split('\n')) {
        const qsizetype Space = Each.indexOf(' ');
        const QByteArray Path = Each.mid(1, Space < 0 ? -1 : Space - 1);
        if (Each.startsWith('-'))
            Pending.remove(Path);
        else if (!Each.isEmpty())
            Pending.insert(Path);
    }
    // Nothing left to note: the journal keeps its run's line only, so it stays small.
    if (Pending.isEmpty() && ::ftruncate(JournalFd, JournalStart) != 0)
        JournalBroken = true;
    return Done(true);
}

// Why the journal did not take a note, for the caller: the process's own file
// size limit holds for every file it writes and is said as such; anything else
// is the journal's disk.
int JournalFailure()
{
    std::lock_guard<std::mutex> Guard(JournalLock);
    return JournalError == EFBIG ? EFBIG : ETempJournal;
}

QByteArray RandomPart()
{
    static const char Chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray Part;
    for (int i = 0; i < 8; ++i)
        Part += Chars[QRandomGenerator::global()->bounded(int(sizeof Chars - 1))];
    return Part;
}

// What marks a temporary name: no user's file holds it by accident.
constexpr char TempMark[] = "ovixtmp-";
constexpr qsizetype TempMarkSize = sizeof TempMark - 1;

QString HiddenName(const QString &Target, const QString &Suffix)
{
    const QFileInfo Info(Target);
    return Info.absolutePath() + QStringLiteral("/.") + Info.completeBaseName() + QLatin1Char('.') +
           QLatin1String(TempMark) + QLatin1String(RandomPart()) +
           (Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix);
}

QByteArray FolderOf(const QByteArray &Path);
QByteArray NameOf(const QByteArray &Path);

// HiddenName on bytes: "." + Target's name (without its extension for a file,
// cut so that the whole stays a valid name) + "." + the mark, then "." + the
// extension for a file.
QByteArray HiddenNameBytes(const QByteArray &Target, bool Folder)
{
    const QByteArray Name = NameOf(Target);
    QByteArray Base = Name, Suffix;
    const qsizetype Dot = Name.lastIndexOf('.');
    if (!Folder && Dot > 0) {
        Base = Name.left(Dot);
        Suffix = Name.mid(Dot + 1);
    }
    if (Suffix.size() > 32)
        Suffix.clear();
    Base.truncate(255 - 2 - (TempMarkSize + 8) - (Suffix.isEmpty() ? 0 : Suffix.size() + 1));
    const QByteArray Folder_ = FolderOf(Target);
    return (Folder_ == "/" ? QByteArray() : Folder_) + "/." + Base + '.' + TempMark + RandomPart() +
           (Suffix.isEmpty() ? QByteArray() : '.' + Suffix);
}

bool IsAsciiAlnum(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsMarkPart(const QByteArray &Part)
{
    return Part.size() == TempMarkSize + 8 && Part.startsWith(TempMark) &&
           std::all_of(Part.begin() + TempMarkSize, Part.end(), IsAsciiAlnum);
}

// The shape HiddenName makes: "." + a base name + ".ovixtmp-" + eight letters
// or digits, then perhaps "." and a suffix.
bool IsTempName(const QByteArray &Name)
{
    if (!Name.startsWith('.'))
        return false;
    const QList<QByteArray> Parts = Name.mid(1).split('.');
    const qsizetype N = Parts.size();
    return (N >= 2 && IsMarkPart(Parts[N - 1])) || (N >= 3 && IsMarkPart(Parts[N - 2]) && !Parts[N - 1].isEmpty());
}

QByteArray FolderOf(const QByteArray &Path)
{
    const qsizetype Slash = Path.lastIndexOf('/');
    return Slash <= 0 ? QByteArray("/") : Path.left(Slash);
}

QByteArray NameOf(const QByteArray &Path) { return Path.mid(Path.lastIndexOf('/') + 1); }

constexpr char AsideMark[] = ".ovix-old";

// The shape AsideName makes for a name: "." + the name + ".ovix-old", perhaps a number.
bool IsAsideName(const QByteArray &Name, const QByteArray &Of)
{
    const QByteArray Stem = '.' + Of + AsideMark;
    return !Of.isEmpty() && Name.startsWith(Stem) &&
           std::all_of(Name.begin() + Stem.size(), Name.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// The shape AsideName makes for Original.
bool IsAsideOf(const QByteArray &Aside, const QByteArray &Original)
{
    return FolderOf(Aside) == FolderOf(Original) && IsAsideName(NameOf(Aside), NameOf(Original));
}

// An aside of any name: "." + a name + ".ovix-old", perhaps a number.
bool IsAnyAside(const QByteArray &Name)
{
    qsizetype End = Name.size();
    while (End > 0 && Name[End - 1] >= '0' && Name[End - 1] <= '9')
        --End;
    const qsizetype Mark = End - qsizetype(sizeof AsideMark - 1);
    return Mark > 1 && Name.startsWith('.') && Name.mid(Mark, End - Mark) == AsideMark;
}

// An absolute path without "." or ".." steps, doubled or trailing slashes.
bool IsCleanAbsolute(const QByteArray &Path)
{
    if (!Path.startsWith('/') || Path.contains('\0'))
        return false;
    if (Path == "/")
        return true;
    const QList<QByteArray> Steps = Path.mid(1).split('/');
    return std::none_of(Steps.begin(), Steps.end(),
                        [](const QByteArray &Step) { return Step.isEmpty() || Step == "." || Step == ".."; });
}

// A noted entry: '+' a file, '*' a folder, '=' a file put aside (Original set),
// '?' a name reserved by an empty file, '#' a folder a copy made under its own
// name (what is noted inside it goes with it), '!' a trash entry's information
// written before its item moved in, 'W' a run's work folder (it goes with all
// it holds).
// Paths are the bytes the disk holds.
struct TEntry {
    char Kind = 0;
    QByteArray Path;
    QByteArray Original;
    QByteArray Placed; // for '=': "dev:ino" of our file that took Original's name
};

enum class TOutcome { Done, Kept, Dropped };

// A path that is gone counts as done when its folder is there; a missing
// folder (a disk not mounted) keeps the entry for a later start.
TOutcome Missing(const QByteArray &Path)
{
    struct stat Info;
    return ::stat(FolderOf(Path).constData(), &Info) == 0 && S_ISDIR(Info.st_mode) ? TOutcome::Dropped
                                                                                    : TOutcome::Kept;
}

// Path is reached from the temporary folder Top through real folders of the user's only.
bool ThroughOwnFolders(const QByteArray &Top, const QByteArray &Path)
{
    for (QByteArray At = FolderOf(Path);; At = FolderOf(At)) {
        struct stat Info;
        if (::lstat(At.constData(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != ::geteuid())
            return false;
        if (At == Top)
            return true;
        if (At.size() <= Top.size())
            return false;
    }
}

// The name an aside was made for: "." and ".ovix-old" (and its number) taken off.
QByteArray OriginalOfAside(const QByteArray &Aside)
{
    QByteArray Name = NameOf(Aside);
    qsizetype End = Name.size();
    while (End > 0 && Name[End - 1] >= '0' && Name[End - 1] <= '9')
        --End;
    Name = Name.mid(1, End - qsizetype(sizeof AsideMark - 1) - 1);
    const QByteArray Folder = FolderOf(Aside);
    return (Folder == "/" ? QByteArray() : Folder) + '/' + Name;
}

bool SameBytes(const QByteArray &A, const QByteArray &B)
{
    const int Fa = ::open(A.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const int Fb = Fa < 0 ? -1 : ::open(B.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    bool Same = Fb >= 0;
    struct stat Sa, Sb;
    Same = Same && ::fstat(Fa, &Sa) == 0 && ::fstat(Fb, &Sb) == 0 && S_ISREG(Sa.st_mode) && S_ISREG(Sb.st_mode) &&
           Sa.st_size == Sb.st_size;
    char Ba[65536], Bb[65536];
    while (Same) {
        const ssize_t Na = ::read(Fa, Ba, sizeof Ba);
        if (Na <= 0) {
            Same = Na == 0 && ::read(Fb, Bb, 1) == 0;
            break;
        }
        ssize_t Nb = 0;
        while (Nb < Na) {
            const ssize_t N = ::read(Fb, Bb + Nb, size_t(Na - Nb));
            if (N <= 0)
                break;
            Nb += N;
        }
        Same = Nb == Na && std::memcmp(Ba, Bb, size_t(Na)) == 0;
    }
    if (Fa >= 0)
        ::close(Fa);
    if (Fb >= 0)
        ::close(Fb);
    return Same;
}

// An old version left beside the file it was made for: it may go only while
// that name still holds the same file (a second name of it) or the same bytes.
// Otherwise the name was given to a new version meanwhile and the aside is the
// old one's only name.
bool AsideHeldElsewhere(const QByteArray &Aside, const struct stat &Info)
{
    const QByteArray Original = OriginalOfAside(Aside);
    struct stat There;
    if (::lstat(Original.constData(), &There) != 0 || !S_ISREG(There.st_mode))
        return false;
    if (There.st_dev == Info.st_dev && There.st_ino == Info.st_ino)
        return true;
    return SameBytes(Aside, Original);
}

// Moves File to a free visible name beside Original: "~" and its name, then
// "~base (2).ext" and on. Returns that name, or "" (errno set) when none took it.
QByteArray ShowBeside(const QByteArray &File, const QByteArray &Original)
{
    const QByteArray Folder = FolderOf(Original), Name = NameOf(Original);
    const qsizetype Dot = Name.lastIndexOf('.');
    const QByteArray Base = Dot > 0 ? Name.left(Dot) : Name, Suffix = Dot > 0 ? Name.mid(Dot) : QByteArray();
    for (int N = 1; N <= 100; ++N) {
        const QByteArray Shown = (Folder == "/" ? QByteArray() : Folder) + "/~" +
                                 (N == 1 ? Name : Base + " (" + QByteArray::number(N) + ')' + Suffix);
        if (RenameNoReplace(File, Shown))
            return Shown;
        if (errno != EEXIST)
            break;
    }
    return QByteArray();
}

// The old version goes to the trash as the file it was; where the trash does
// not take it, it is shown beside that file under "~" and its name.
TOutcome KeepAside(const QByteArray &Aside)
{
    const QByteArray Original = OriginalOfAside(Aside);
    // A name that is no text would reach the trash as its look-alike.
    if (IsTextFileName(Aside) && IsTextFileName(Original) &&
        MoveToTrashAs(QFile::decodeName(Aside), QFile::decodeName(Original)))
        return TOutcome::Done;
    if (!ShowBeside(Aside, Original).isEmpty())
        return TOutcome::Done;
    return errno == ENOENT ? TOutcome::Dropped : TOutcome::Kept;
}

int RemoveTreeEntry(const char *Path, const struct stat *Info, int Type, FTW *)
{
    // Only the user's own entries; a folder that keeps one stays.
    if (Info->st_uid != ::geteuid())
        return 0;
    if (Type == FTW_DP)
        ::rmdir(Path);
    else if (Type != FTW_DNR && Type != FTW_NS)
        ::unlink(Path);
    return 0;
}

// Removes the folder Path and what it holds, on its own file system only,
// links removed and never followed. True when it is gone.
bool RemoveTree(const QByteArray &Path)
{
    ::nftw(Path.constData(), RemoveTreeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    struct stat Info;
    return ::lstat(Path.constData(), &Info) != 0 && errno == ENOENT;
}

// "dev:ino" of a file, as a put-aside note keeps the file that takes the name.
QByteArray IdOf(const struct stat &Info)
{
    return QByteArray::number(quint64(Info.st_dev)) + ':' + QByteArray::number(quint64(Info.st_ino));
}

// Puts Aside back under Original without replacing anything there but Placed
// ("dev:ino" of the file of ours that took the name, or empty). Where another
// entry holds the name, the aside is shown beside it under a free visible
// name. Returns where the file now lies, or "" (errno set).
QByteArray PutBack(const QByteArray &Aside, const QByteArray &Original, const QByteArray &Placed)
{
    struct stat There;
    if (!Placed.isEmpty() && ::lstat(Original.constData(), &There) == 0 && S_ISREG(There.st_mode) &&
        IdOf(There) == Placed && ::unlink(Original.constData()) != 0 && errno != ENOENT)
        return QByteArray();
    if (RenameNoReplace(Aside, Original))
        return Original;
    if (errno != EEXIST)
        return QByteArray();
    return ShowBeside(Aside, Original);
}

// Said by a start for a picture put back beside its name.
QString ShownBesideText(const QByteArray &Original, const QByteArray &Shown)
{
    return QStringLiteral("%1 的名称已被占用，原来的文件保存为 %2")
        .arg(QFile::decodeName(Original), QFile::decodeName(NameOf(Shown)));
}

// Top: the noted temporary folder Entry lies in, if any.
TOutcome Handle(const TEntry &Entry, const QByteArray &Top, QStringList *Said)
{
    const bool Inside = !Top.isEmpty();
    const char *Path = Entry.Path.constData();
    struct stat Info;
    if (::lstat(Path, &Info) != 0)
        return errno == ENOENT ? Missing(Inside ? Top : Entry.Path) : TOutcome::Kept;
    if (Info.st_uid != ::geteuid() || (Inside && !ThroughOwnFolders(Top, Entry.Path)))
        return TOutcome::Dropped;
    const QByteArray Name = NameOf(Entry.Path);
    const bool Own = Inside || IsTempName(Name);
    switch (Entry.Kind) {
    case '+':
        // A temporary file, or an old version no longer put back.
        if (!(Own || IsAnyAside(Name)) || !(S_ISREG(Info.st_mode) || S_ISLNK(Info.st_mode)))
            return TOutcome::Dropped;
        if (!Own && S_ISREG(Info.st_mode) && !AsideHeldElsewhere(Entry.Path, Info))
            return KeepAside(Entry.Path);
        if (::unlink(Path) == 0)
            return TOutcome::Done;
        return errno == ENOENT ? TOutcome::Dropped : TOutcome::Kept;
    case '*':
        // A folder that still holds something is left as it is.
        if (!Own || !S_ISDIR(Info.st_mode))
            return TOutcome::Dropped;
        if (::rmdir(Path) == 0)
            return TOutcome::Done;
        return errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT ? TOutcome::Dropped : TOutcome::Kept;
    case '!': {
        // Information without its item: the move into the trash did not happen.
        const QByteArray InfoFolder = FolderOf(Entry.Path), Trash = FolderOf(InfoFolder);
        QByteArray Item = NameOf(Entry.Path);
        if (!S_ISREG(Info.st_mode) || NameOf(InfoFolder) != "info" || !Item.endsWith(".trashinfo"))
            return TOutcome::Dropped;
        Item.chop(qsizetype(sizeof ".trashinfo" - 1));
        struct stat There;
        if (::lstat((Trash + "/files/" + Item).constData(), &There) == 0 || errno != ENOENT)
            return TOutcome::Dropped;
        if (::unlink(Path) == 0)
            return TOutcome::Done;
        return errno == ENOENT ? TOutcome::Dropped : TOutcome::Kept;
    }
    case '#':
        if (!S_ISDIR(Info.st_mode))
            return TOutcome::Dropped;
        if (::rmdir(Path) == 0)
            return TOutcome::Done;
        return errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT ? TOutcome::Dropped : TOutcome::Kept;
    case 'W':
        if (!S_ISDIR(Info.st_mode))
            return TOutcome::Dropped;
        return RemoveTree(Entry.Path) ? TOutcome::Done : TOutcome::Kept;
    case '?':
        // Still the empty reservation: nothing was renamed over it.
        if (!S_ISREG(Info.st_mode) || Info.st_size != 0)
            return TOutcome::Dropped;
        if (::unlink(Path) == 0)
            return TOutcome::Done;
        return errno == ENOENT ? TOutcome::Dropped : TOutcome::Kept;
    case '=': {
        if (!IsAsideOf(Entry.Path, Entry.Original) || !(S_ISREG(Info.st_mode) || S_ISLNK(Info.st_mode)))
            return TOutcome::Dropped;
        const QByteArray At = PutBack(Entry.Path, Entry.Original, Entry.Placed);
        if (At.isEmpty())
            return errno == ENOENT ? TOutcome::Dropped : TOutcome::Kept;
        if (At != Entry.Original && Said)
            *Said << ShownBesideText(Entry.Original, At);
        return TOutcome::Done;
    }
    default:
        return TOutcome::Dropped;
    }
}

QByteArray LineOf(const TEntry &Entry)
{
    QByteArray Line = Entry.Kind + Entry.Path.toPercentEncoding("/");
    if (Entry.Kind == '=') {
        Line += ' ' + Entry.Original.toPercentEncoding("/");
        if (!Entry.Placed.isEmpty())
            Line += ' ' + Entry.Placed;
    }
    return Line + '\n';
}

// The entries still noted in a journal's text, in the order they were noted.
// Only complete lines count.
QList<TEntry> PendingEntries(const QByteArray &Text)
{
    QList<TEntry> Order;
    QHash<QByteArray, qsizetype> At;
    const qsizetype End = Text.lastIndexOf('\n');
    for (const QByteArray &Line : Text.left(End < 0 ? 0 : End).split('\n')) {
        if (Line.size() < 2)
            continue;
        const char Kind = Line[0];
        const QList<QByteArray> Fields = Line.mid(1).split(' ');
        TEntry Entry{Kind, QByteArray::fromPercentEncoding(Fields[0]), QByteArray()};
        if (Kind == '=' && (Fields.size() == 2 || Fields.size() == 3)) {
            Entry.Original = QByteArray::fromPercentEncoding(Fields[1]);
            static const QRegularExpression Id(QStringLiteral("^[0-9]+:[0-9]+$"));
            if (Fields.size() == 3 && Id.match(QString::fromLatin1(Fields[2])).hasMatch())
                Entry.Placed = Fields[2];
        }
        else if (Fields.size() != 1 || (Kind != '+' && Kind != '*' && Kind != '?' && Kind != '#' && Kind != '!' && Kind != 'W' &&
                                             Kind != '-'))
            continue;
        if (!IsCleanAbsolute(Entry.Path) || (Kind == '=' && !IsCleanAbsolute(Entry.Original)))
            continue;
        if (Kind == '-') {
            if (const auto It = At.find(Entry.Path); It != At.end()) {
                Order[*It].Kind = 0;
                At.erase(It);
            }
            continue;
        }
        if (const auto It = At.find(Entry.Path); It != At.end())
            Order[*It].Kind = 0;
        At.insert(Entry.Path, Order.size());
        Order << Entry;
    }
    Order.removeIf([](const TEntry &Entry) { return Entry.Kind == 0; });
    return Order;
}

// A journal to read: a file of the user's own that no one else can write.
bool IsOwnJournal(int Fd)
{
    struct stat Info;
    return ::fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_uid == ::geteuid() &&
           (Info.st_mode & 022) == 0 && Info.st_nlink == 1;
}

QByteArray ReadAll(int Fd)
{
    QByteArray Text;
    char Buffer[4096];
    for (ssize_t N; (N = ::read(Fd, Buffer, sizeof Buffer)) != 0;) {
        if (N < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        Text.append(Buffer, N);
    }
    return Text;
}

// Replaces the journal Name by one that holds Lines only, in one rename.
void RewriteJournal(const QString &Folder, const QByteArray &Name, const QByteArray &Lines)
{
    const QByteArray Part = QFile::encodeName(Folder + QStringLiteral("/%1-%2.part")
                                                           .arg(::getpid())
                                                           .arg(QRandomGenerator::global()->generate(), 0, 36));
    const int Fd = ::open(Part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd < 0)
        return;
    const bool Written = WriteAll(Fd, Lines);
    ::close(Fd);
    if (!Written || ::rename(Part.constData(), Name.constData()) != 0)
        ::unlink(Part.constData());
}

} // namespace

bool WriteAll(int Fd, const QByteArray &Bytes)
{
    for (qsizetype Done = 0; Done < Bytes.size();) {
        const ssize_t N = ::write(Fd, Bytes.constData() + Done, size_t(Bytes.size() - Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            if (N == 0)
                errno = ENOSPC;
            return false;
        }
        Done += N;
    }
    return true;
}

namespace {

// Makes the entry Path (Mark '+' a file of Mode, '*' a folder) noted in the journal
// before it exists, so that a file the journal does not know is never made: 1 made,
// 0 taken by another meanwhile (its note goes again), -1 failed (errno says why).
int MakeNotedEntry(const QByteArray &Path, char Mark, mode_t Mode)
{
    struct stat Info;
    if (::lstat(Path.constData(), &Info) == 0)
        return 0;
    if (!Append(Mark + Path.toPercentEncoding("/") + '\n')) {
        errno = JournalFailure();
        return -1;
    }
    bool Made = false;
    if (Mark == '*' || Mark == '#' || Mark == 'W') {
        Made = ::mkdir(Path.constData(), Mode) == 0;
    } else if (const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode); Fd >= 0) {
        ::close(Fd);
        Made = true;
    }
    if (Made)
        return 1;
    const int Error = VolumeRefusal(Path, errno);
    if (!Append('-' + Path.toPercentEncoding("/") + '\n')) {
        errno = JournalFailure();
        return -1;
    }
    errno = Error;
    return Error == EEXIST ? 0 : -1;
}

} // namespace

QString CreateHiddenTempFile(const QString &Target, const QString &Suffix)
{
    for (int Try = 0; Try < 32; ++Try) {
        const QString Name = HiddenName(Target, Suffix);
        const int Made = MakeNotedEntry(Native(Name), '+', 0666);
        if (Made != 0)
            return Made > 0 ? Name : QString();
    }
    return QString();
}

QByteArray CreateHiddenTempEntry(const QByteArray &Target, bool Folder)
{
    for (int Try = 0; Try < 32; ++Try) {
        const QByteArray Path = HiddenNameBytes(Target, Folder);
        const int Made = MakeNotedEntry(Path, Folder ? '*' : '+', Folder ? 0700 : 0600);
        if (Made != 0)
            return Made > 0 ? Path : QByteArray();
    }
    errno = EEXIST;
    return QByteArray();
}

QByteArray CreateNotedFolder(const QByteArray &Path)
{
    const int Made = MakeNotedEntry(Path, '#', 0700);
    if (Made > 0)
        return Path;
    if (Made == 0)
        errno = EEXIST;
    return QByteArray();
}

bool NoteTempEntry(const QByteArray &Path, bool Folder)
{
    return Append((Folder ? '*' : '+') + Path.toPercentEncoding("/") + '\n');
}

bool ForgetTempEntries(const QList<QByteArray> &Paths)
{
    QByteArray Lines;
    for (const QByteArray &Path : Paths)
        Lines += '-' + Path.toPercentEncoding("/") + '\n';
    return Lines.isEmpty() || Append(Lines);
}

bool NoteTempFile(const QString &Path)
{
    const QByteArray Bytes = Native(Path);
    struct stat Info;
    const bool Folder = ::lstat(Bytes.constData(), &Info) == 0 && S_ISDIR(Info.st_mode);
    return Append((Folder ? '*' : '+') + Bytes.toPercentEncoding("/") + '\n');
}

bool ForgetTempFile(const QString &Path) { return Append('-' + Native(Path).toPercentEncoding("/") + '\n'); }

bool RemoveNotedFile(const QString &Path)
{
    const QByteArray Bytes = Native(Path);
    const QString Folder = JournalFolder();
    if (Path.isEmpty() || !IsPrivateFolder(Folder)) {
        errno = EPERM;
        return false;
    }
    // The journals of this very run: their first line names this process.
    const QByteArray Run = RunLine();
    bool Noted = false;
    for (const QString &Entry : QDir(Folder).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::System)) {
        const QByteArray Name = QFile::encodeName(Folder + QLatin1Char('/') + Entry);
        const int Fd = ::open(Name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (Fd < 0)
            continue;
        const QByteArray Text = IsOwnJournal(Fd) ? ReadAll(Fd) : QByteArray();
        ::close(Fd);
        if (!Text.startsWith(Run))
            continue;
        for (const TEntry &Each : PendingEntries(Text))
            Noted = Noted || (Each.Kind == '+' && Each.Path == Bytes);
        if (Noted)
            break;
    }
    if (!Noted) {
        errno = EPERM;
        return false;
    }
    struct stat Info;
    if (::lstat(Bytes.constData(), &Info) != 0)
        return false;
    if (!S_ISREG(Info.st_mode) || Info.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    if (::unlink(Bytes.constData()) != 0)
        return false;
    ForgetTempFile(Path);
    return true;
}

namespace {

// Notes Path under Kind; errno says why when the journal did not take it.
bool NoteEntry(char Kind, const QByteArray &Path)
{
    if (Append(Kind + Path.toPercentEncoding("/") + '\n'))
        return true;
    errno = JournalFailure();
    return false;
}

} // namespace

bool NoteReservation(const QByteArray &Path) { return NoteEntry('?', Path); }

bool ForgetReservation(const QByteArray &Path) { return Append('-' + Path.toPercentEncoding("/") + '\n'); }

bool NoteTrashInfo(const QByteArray &Info) { return NoteEntry('!', Info); }

bool ForgetTrashInfo(const QByteArray &Info) { return Append('-' + Info.toPercentEncoding("/") + '\n'); }

bool NoteAsideFile(const QString &Aside, const QString &Original, const QString &Placed)
{
    TEntry Entry{'=', Native(Aside), Native(Original), QByteArray()};
    struct stat Info;
    if (!Placed.isEmpty() && ::lstat(Native(Placed).constData(), &Info) == 0 && S_ISREG(Info.st_mode))
        Entry.Placed = IdOf(Info);
    return Append(LineOf(Entry));
}

bool NoteAsidesDropped(const QStringList &Asides)
{
    QByteArray Lines;
    for (const QString &Aside : Asides)
        Lines += LineOf(TEntry{'+', Native(Aside), QByteArray()});
    return Lines.isEmpty() || Append(Lines);
}

QString AsideName(const QString &File)
{
    const QFileInfo Info(File);
    const QString Stem = Info.absolutePath() + QStringLiteral("/.") + Info.fileName() + QLatin1String(AsideMark);
    QString Name = Stem;
    for (int N = 1; QFileInfo::exists(Name) || QFileInfo(Name).isSymLink(); ++N)
        Name = Stem + QString::number(N);
    return Name;
}

int MakeNotedWorkFolder(const QString &Path)
{
    return MakeNotedEntry(Native(Path), 'W', 0700);
}

int RemoveLeftTempFiles(QStringList *Said)
{
    int Removed = 0;
    const QString Folder = JournalFolder();
    // A folder others can write may hold anyone's journals: none is read.
    if (!IsPrivateFolder(Folder))
        return 0;
    struct TDead {
        QByteArray Name;
        int Fd;
        QList<TEntry> Entries;
    };
    std::vector<TDead> Dead;
    // The names runs that may still live noted: no dead run's note acts on them.
    QSet<QByteArray> Live;
    for (const QString &Entry : QDir(Folder).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::System)) {
        const QByteArray Name = QFile::encodeName(Folder + QLatin1Char('/') + Entry);
        const int Fd = ::open(Name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (Fd < 0)
            continue;
        if (!IsOwnJournal(Fd)) {
            ::close(Fd);
            continue;
        }
        // A held lock: its process still runs (this one among them).
        const bool Locked = ::flock(Fd, LOCK_EX | LOCK_NB) != 0;
        const QByteArray Text = ReadAll(Fd);
        QList<TEntry> Entries = PendingEntries(Text);
        if (Locked || RunMayLive(Text)) {
            for (const TEntry &Each : std::as_const(Entries))
                Live << Each.Path << Each.Original;
            ::close(Fd);
            continue;
        }
        Dead.push_back({Name, Fd, std::move(Entries)});
    }
    Live.remove(QByteArray());
    for (TDead &Journal : Dead) {
        const QList<TEntry> &Entries = Journal.Entries;
        // The temporary folders noted here: what was noted inside one goes with it.
        QSet<QByteArray> Tops;
        for (const TEntry &Entry : Entries)
            if ((Entry.Kind == '*' && IsTempName(NameOf(Entry.Path))) || Entry.Kind == '#')
                Tops.insert(Entry.Path);
        const auto TopOf = [&](const QByteArray &Path) {
            for (QByteArray At = FolderOf(Path); At.size() > 1; At = FolderOf(At))
                if (Tops.contains(At))
                    return At;
            return QByteArray();
        };
        QByteArray Kept;
        // Inner names first: a folder's files before the folder.
        for (auto It = Entries.crbegin(); It != Entries.crend(); ++It) {
            if (Live.contains(It->Path) || Live.contains(It->Original)) {
                Kept.prepend(LineOf(*It));
                continue;
            }
            const QByteArray Top =
                It->Kind == '=' || It->Kind == '?' || It->Kind == '!' ? QByteArray() : TopOf(It->Path);
            switch (Handle(*It, Top, Said)) {
            case TOutcome::Done: ++Removed; break;
            case TOutcome::Kept: Kept.prepend(LineOf(*It)); break;
            case TOutcome::Dropped: break;
            }
        }
        if (Kept.isEmpty())
            ::unlink(Journal.Name.constData());
        else
            RewriteJournal(Folder, Journal.Name, Kept);
        ::close(Journal.Fd);
    }
    return Removed;
}

QString PutAsideBack(const QString &Aside, const QString &Original, QString *Said)
{
    const QByteArray At = PutBack(Native(Aside), Native(Original), QByteArray());
    if (Said)
        *Said = !At.isEmpty() && At != Native(Original) ? ShownBesideText(Native(Original), At) : QString();
    if (!At.isEmpty())
        ForgetTempFile(Aside);
    return QFile::decodeName(At);
}

bool ReplaceFileContents(const QString &Target, const QByteArray &Data, int &Error, bool Replace)
{
    QString Path = Target;
    const QFileInfo Info(Target);
    if (Info.isSymLink() && Info.exists())
        Path = Info.canonicalFilePath();
    const QByteArray Final = QFile::encodeName(Path);

    struct stat Old;
    const bool Existed = ::stat(Final.constData(), &Old) == 0;
    const QString TempName = CreateHiddenTempFile(Path, QStringLiteral("tmp"));
    if (TempName.isEmpty()) {
        Error = errno;
        return false;
    }
    const QByteArray Temp = QFile::encodeName(TempName);
    int Fd = -1;
    do
        Fd = ::open(Temp.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    Error = 0;
    bool Ok = Fd >= 0;
    if (!Ok)
        Error = errno;
    if (Ok && !WriteAll(Fd, Data)) {
        Ok = false;
        Error = errno;
    }
    if (Ok && Existed) {
        if (::fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
            // Not our file to give away: it keeps our ownership.
        }
        // A volume that keeps no modes (FAT) refuses the change: not a failure.
        Ok = ::fchmod(Fd, Old.st_mode & 07777) == 0 || ModeNotKept(Temp, errno);
    }
    const auto Step = [&](bool Done) {
        if (Ok && !Done) {
            Ok = false;
            Error = errno;
        }
    };
    if (Ok)
        Step(::fsync(Fd) == 0);
    if (Fd >= 0)
        Step(::close(Fd) == 0);
    if (Ok && Replace)
        Step(::rename(Temp.constData(), Final.constData()) == 0);
    if (!Ok || !Replace)
        ::unlink(Temp.constData());
    ForgetTempFile(TempName);
    return Ok;
}

namespace {

// Memory streams saved to a file go through the journal too.
[[maybe_unused]] const bool WriterInstalled = [] {
    SetWholeFileWriter([](const QString &FileName, const QByteArray &Data, int &Error) {
        return ReplaceFileContents(FileName, Data, Error);
    });
    return true;
}();

} // namespace

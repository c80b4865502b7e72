#include "platform/files/ShellItems.h"

#include "platform/files/RenameNoReplace.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserPath.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMimeData>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

quint64 InodeOf(const QString &Path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

void FillFrom(TNamespace &NS, const QFileInfo &Info)
{
    NS.FullPath = Info.absoluteFilePath();
    NS.NameInFolder = Info.fileName();
    if (NS.NameInFolder.isEmpty()) // a root
        NS.NameInFolder = NS.FullPath;
    NS.Link = Info.isSymLink();
    NS.Folder = Info.isDir();
    NS.Hidden = Info.isHidden();
    NS.Size = NS.Folder ? 0 : Info.size();
    NS.LastWriteMs = Info.lastModified().toMSecsSinceEpoch();
}

// Length of the valid UTF-8 character at Data[0] (1 to 4), 0 when the bytes
// there are not one (stray continuation, overlong form, surrogate, beyond U+10FFFF).
int Utf8CharLength(const unsigned char *Data, qsizetype Left)
{
    const unsigned char Lead = Data[0];
    if (Lead < 0x80)
        return 1;
    int Length;
    char32_t Code;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Code = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Code = Lead & 0x07;
    } else {
        return 0;
    }
    if (Left < Length)
        return 0;
    for (int i = 1; i < Length; ++i) {
        if ((Data[i] & 0xC0) != 0x80)
            return 0;
        Code = (Code << 6) | (Data[i] & 0x3F);
    }
    if ((Length == 3 && (Code < 0x800 || (Code >= 0xD800 && Code <= 0xDFFF))) ||
        (Length == 4 && (Code < 0x10000 || Code > 0x10FFFF)))
        return 0;
    return Length;
}

} // namespace

bool IsTextFileName(const QByteArray &Name)
{
    const auto *Data = reinterpret_cast<const unsigned char *>(Name.constData());
    for (qsizetype i = 0; i < Name.size();) {
        const int Length = Utf8CharLength(Data + i, Name.size() - i);
        if (Length == 0 || Data[i] == 0)
            return false;
        i += Length;
    }
    return true;
}

QString FileNameText(const QByteArray &Name)
{
    // The plain decoders drop a leading byte-order mark: the name would read as another.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return Decoder.decode(Name);
}

QString EscapedFileName(const QByteArray &Name, int Forced)
{
    QString Text;
    const auto *Data = reinterpret_cast<const unsigned char *>(Name.constData());
    qsizetype i = 0;
    while (i < Name.size()) {
        const int Length =
            i < Forced || Data[i] == '\\' || Data[i] == 0 ? 0 : Utf8CharLength(Data + i, Name.size() - i);
        if (Length > 0) {
            Text += FileNameText(QByteArray(Name.constData() + i, Length));
            i += Length;
        } else {
            Text += QLatin1String("\\x") + QString::number(Data[i], 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return Text;
}

QString EscapedNameIn(const QByteArray &Folder, const QByteArray &Name)
{
    const QByteArray Prefix = Folder.endsWith('/') ? Folder : Folder + '/';
    QString Text;
    for (int Forced = 0; Forced <= Name.size(); ++Forced) {
        Text = EscapedFileName(Name, Forced);
        struct stat St;
        if (::lstat((Prefix + Text.toUtf8()).constData(), &St) != 0)
            return Text;
    }
    // Every byte written out and still another entry's name: NULs, which no name holds, make it free.
    for (QString Free = Text;;) {
        Free += QStringLiteral("\\x00");
        struct stat St;
        if (::lstat((Prefix + Free.toUtf8()).constData(), &St) != 0)
            return Free;
    }
}

QString EscapedPathIn(const QByteArray &Path)
{
    QString Text;
    QByteArray Above; // the real bytes of the parts before this one
    const QList<QByteArray> Parts = Path.split('/');
    for (qsizetype i = 0; i < Parts.size(); ++i) {
        const QByteArray &Part = Parts[i];
        if (i > 0)
            Text += QLatin1Char('/');
        if (IsTextFileName(Part))
            Text += FileNameText(Part);
        else
            Text += EscapedNameIn(i == 0 ? QByteArray(".") : Above.isEmpty() ? QByteArray("/") : Above, Part);
        Above = i == 0 ? Part : Above + '/' + Part;
    }
    return Text;
}

QByteArray TNamespace::PathBytes() const
{
    if (!UnreadableName())
        return QFile::encodeName(FullPath);
    const QByteArray Name = RawName.isEmpty() ? QFile::encodeName(NameInFolder) : RawName;
    if (!RawFolder.isEmpty())
        return RawFolder.endsWith('/') ? RawFolder + Name : RawFolder + '/' + Name;
    const qsizetype Slash = FullPath.lastIndexOf(QLatin1Char('/'));
    return QFile::encodeName(FullPath.left(Slash + 1)) + Name;
}

TNamespace TNamespace::FromPath(const QString &Path)
{
    TNamespace NS;
    FillFrom(NS, QFileInfo(Path));
    NS.Inode = InodeOf(NS.FullPath);
    return NS;
}

TNamespace TNamespace::FromPathBytes(const QByteArray &Path)
{
    if (IsTextFileName(Path))
        return FromPath(FileNameText(Path));
    TNamespace NS;
    const qsizetype Slash = Path.lastIndexOf('/');
    const QByteArray Folder = Slash <= 0 ? QByteArray("/") : Path.left(Slash);
    const QByteArray Name = Path.mid(Slash + 1);
    if (!IsTextFileName(Folder))
        NS.RawFolder = Folder;
    if (!IsTextFileName(Name))
        NS.RawName = Name;
    NS.NameInFolder = NS.RawName.isEmpty() ? FileNameText(Name) : EscapedNameIn(Folder, Name);
    NS.FullPath = (NS.RawFolder.isEmpty() ? FileNameText(Folder) : EscapedPathIn(Folder));
    if (!NS.FullPath.endsWith('/'))
        NS.FullPath += '/';
    NS.FullPath += NS.NameInFolder;
    struct stat St;
    if (::lstat(Path.constData(), &St) == 0) {
        NS.Link = S_ISLNK(St.st_mode);
        struct stat Target;
        if (NS.Link && ::stat(Path.constData(), &Target) == 0)
            St = Target;
        NS.Folder = S_ISDIR(St.st_mode);
        NS.Size = NS.Folder ? 0 : qint64(St.st_size);
        NS.LastWriteMs = qint64(St.st_mtim.tv_sec) * 1000 + St.st_mtim.tv_nsec / 1000000;
        NS.Inode = quint64(St.st_ino);
    }
    NS.Hidden = Name.startsWith('.');
    return NS;
}

QString TNamespace::Extension() const
{
    const int Dot = FullPath.lastIndexOf('.');
    if (Dot < 0 || FullPath.indexOf('/', Dot) >= 0)
        return QString();
    return FullPath.mid(Dot).toLower();
}

bool TNamespace::SetNameOf(const QString &NewName, int *Error)
{
    if (Error)
        *Error = 0;
    if (NewName.isEmpty() || NewName.contains('/') || NewName == "." || NewName == "..")
        return false;
    const QString Dir = QFileInfo(FullPath).absolutePath();
    const QString Target = Dir + '/' + NewName;
    if (Target == FullPath && RawFolder.isEmpty())
        return true;
    // The entry's own bytes: a name that is not text has no other way to it.
    const QByteArray From = PathBytes(),
                     To = (RawFolder.isEmpty() ? QFile::encodeName(Dir) : RawFolder) + '/' + QFile::encodeName(NewName);
    if (From == To)
        return true;
    // Never replace another entry.
    struct stat Existing;
    if (::lstat(To.constData(), &Existing) == 0) {
        if (Error)
            *Error = EEXIST;
        return false;
    }
    if (!RenameNoReplace(From, To)) {
        if (Error)
            *Error = VolumeRefusal(To, errno);
        return false;
    }
    FullPath = Target;
    NameInFolder = NewName;
    RawName.clear();
    Refresh();
    return true;
}

void TNamespace::Refresh()
{
    if (UnreadableName())
        return; // no text path reaches it
    QFileInfo Info(FullPath);
    Info.refresh();
    if (Info.exists() || Info.isSymLink())
        FillFrom(*this, Info);
}

bool NamespaceLess(const TNamespace &First, const TNamespace &Second, TFolderSort Sort, bool Descending)
{
    if (First.Folder != Second.Folder)
        return First.Folder;
    const TNamespace &A = Descending ? Second : First;
    const TNamespace &B = Descending ? First : Second;
    if (Sort == TFolderSort::BySize && A.Size != B.Size)
        return A.Size < B.Size;
    if (Sort == TFolderSort::ByDate && A.LastWriteMs != B.LastWriteMs)
        return A.LastWriteMs < B.LastWriteMs;
    if (Sort == TFolderSort::ByType && !A.Folder) {
        const int Ext = A.Extension().compare(B.Extension());
        if (Ext != 0)
            return Ext < 0;
    }
    const int Name = A.NameInFolder.compare(B.NameInFolder, Qt::CaseInsensitive);
    if (Name != 0)
        return Name < 0;
    return A.NameInFolder < B.NameInFolder;
}

std::vector<TNamespace> EnumerateFolder(const QString &Folder, const TEnumOptions &Options,
                                        const std::function<bool(const TNamespace &)> &Accept)
{
    // One directory walk and one stat per entry, relative to the open folder.
    std::vector<TNamespace> Items;
    const QString Base = QDir(Folder).absolutePath();
    const QString Prefix = Base.endsWith('/') ? Base : Base + '/';
    DIR *Dir = ::opendir(QFile::encodeName(Base).constData());
    if (!Dir)
        return Items;
    const int Fd = ::dirfd(Dir);
    while (dirent *E = ::readdir(Dir)) {
        const char *Name = E->d_name;
        if (Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0)))
            continue;
        struct stat St;
        if (::fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        TNamespace NS;
        NS.Link = S_ISLNK(St.st_mode);
        if (NS.Link) {
            struct stat Target;
            if (::fstatat(Fd, Name, &Target, 0) == 0)
                St = Target;
        }
        NS.Folder = S_ISDIR(St.st_mode);
        NS.Hidden = Name[0] == '.';
        if ((NS.Folder && !Options.Folders) || (!NS.Folder && !Options.Files) || (NS.Hidden && !Options.HiddenFiles))
            continue;
        const QByteArray Bytes(Name);
        if (IsTextFileName(Bytes)) {
            NS.NameInFolder = FileNameText(Bytes);
        } else {
            // Decoded, it would name another file (its look-alike with U+FFFD).
            if (!Options.UnreadableNames)
                continue;
            NS.RawName = Bytes;
            NS.NameInFolder = EscapedNameIn(QFile::encodeName(Base), Bytes);
        }
        NS.FullPath = Prefix + NS.NameInFolder;
        NS.Size = NS.Folder ? 0 : qint64(St.st_size);
        NS.LastWriteMs = qint64(St.st_mtim.tv_sec) * 1000 + St.st_mtim.tv_nsec / 1000000;
        NS.Inode = quint64(St.st_ino);
        if (!Accept || Accept(NS))
            Items.push_back(std::move(NS));
    }
    ::closedir(Dir);
    // Extensions are compared many times while sorting: order on cached keys.
    std::vector<std::pair<QString, size_t>> Keys;
    Keys.reserve(Items.size());
    for (size_t i = 0; i < Items.size(); ++i)
        Keys.emplace_back(Items[i].Folder || Options.Sort == TFolderSort::ByName ? QString() : Items[i].Extension(), i);
    std::sort(Keys.begin(), Keys.end(), [&](const auto &KA, const auto &KB) {
        const TNamespace &A = Items[KA.second], &B = Items[KB.second];
        if (A.Folder != B.Folder)
            return A.Folder;
        const int Ext = KA.first.compare(KB.first);
        if (Ext != 0)
            return Ext < 0;
        const int Name = A.NameInFolder.compare(B.NameInFolder, Qt::CaseInsensitive);
        if (Name != 0)
            return Name < 0;
        return A.NameInFolder < B.NameInFolder;
    });
    std::vector<TNamespace> Sorted;
    Sorted.reserve(Items.size());
    for (const auto &K : Keys)
        Sorted.push_back(std::move(Items[K.second]));
    if (Options.Descending || Options.Sort == TFolderSort::BySize || Options.Sort == TFolderSort::ByDate)
        std::stable_sort(Sorted.begin(), Sorted.end(), [&Options](const TNamespace &A, const TNamespace &B) {
            return NamespaceLess(A, B, Options.Sort, Options.Descending);
        });
    return Sorted;
}

bool ListFolderBytes(const QByteArray &Path, std::vector<TFolderEntry> &Entries)
{
    Entries.clear();
    // A listing leaves the folder's access time as it was where the system lets
    // us: a copy that follows keeps the time the user's folder had.
    int Opened = ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (Opened < 0 && errno == EPERM)
        Opened = ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Opened < 0)
        return false;
    DIR *Dir = ::fdopendir(Opened);
    if (!Dir) {
        const int Error = errno;
        ::close(Opened);
        errno = Error;
        return false;
    }
    const int Fd = ::dirfd(Dir);
    errno = 0;
    while (dirent *E = ::readdir(Dir)) {
        const char *Name = E->d_name;
        if (Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0)))
            continue;
        TFolderEntry Entry;
        Entry.Name = QByteArray(Name);
        struct stat St;
        if (::fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) == 0) {
            Entry.Link = S_ISLNK(St.st_mode);
            Entry.Folder = S_ISDIR(St.st_mode);
            Entry.Size = qint64(St.st_size);
        }
        Entries.push_back(std::move(Entry));
        errno = 0;
    }
    const int Error = errno;
    ::closedir(Dir);
    errno = Error;
    return Error == 0;
}

namespace {

void CollectUnreadable(const QByteArray &Folder, QStringList &Names, int Limit, int Depth,
                       const std::function<bool(const QString &)> &Taken)
{
    std::vector<TFolderEntry> Entries;
    if (Depth > 256 || !ListFolderBytes(Folder, Entries))
        return;
    for (const TFolderEntry &E : Entries) {
        if (Names.size() >= Limit)
            return;
        const QByteArray Path = Folder + '/' + E.Name;
        if (!IsTextFileName(E.Name)) {
            if (E.Folder || !Taken || Taken(EscapedFileName(E.Name)))
                Names << EscapedFileName(Path);
        } else if (E.Folder) {
            CollectUnreadable(Path, Names, Limit, Depth + 1, Taken);
        }
    }
}

} // namespace

QStringList UnreadableNamesBelow(const QString &Folder, int Limit, const std::function<bool(const QString &Name)> &Taken)
{
    QStringList Names;
    QByteArray Path = QFile::encodeName(Folder);
    while (Path.size() > 1 && Path.endsWith('/'))
        Path.chop(1);
    CollectUnreadable(Path, Names, Limit, 0, Taken);
    return Names;
}

QString TransferErrorText(int Errno)
{
    return FileErrorText(Errno);
}

QString TTreeFailure::Text() const
{
    const QString Reason = TransferErrorText(Error);
    if (Path.isEmpty())
        return Reason;
    return Reason + QStringLiteral("：") + (IsTextFileName(Path) ? FileNameText(Path) : EscapedFileName(Path));
}

namespace {

TTransferStep &TransferStepHook()
{
    static TTransferStep Hook;
    return Hook;
}

void TransferStep(const char *Step, const QByteArray &Path)
{
    if (const TTransferStep &Hook = TransferStepHook())
        Hook(Step, Path);
}

bool TreeFailed(TTreeFailure *Failure, const QByteArray &Path, int Error)
{
    if (Failure) {
        Failure->Error = Error;
        Failure->Path = Path;
    }
    errno = Error;
    return false;
}

TCopiedEntry ReadEntry(const QByteArray &Path, const struct stat &St)
{
    TCopiedEntry Entry;
    Entry.Path = Path;
    Entry.Folder = S_ISDIR(St.st_mode);
    Entry.Device = quint64(St.st_dev);
    Entry.Inode = quint64(St.st_ino);
    Entry.Size = qint64(St.st_size);
    Entry.ModifiedNs = qint64(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
    Entry.AccessedNs = qint64(St.st_atim.tv_sec) * 1000000000 + St.st_atim.tv_nsec;
    Entry.ChangedNs = qint64(St.st_ctim.tv_sec) * 1000000000 + St.st_ctim.tv_nsec;
    Entry.Mode = quint32(St.st_mode);
    return Entry;
}

// The source's access and modification times on the copy (a link's own with
// NoFollow); a file system that keeps none leaves the copy's.
void KeepTimesAt(const QByteArray &Path, const struct stat &St, bool NoFollow)
{
    const timespec Times[2] = {St.st_atim, St.st_mtim};
    ::utimensat(AT_FDCWD, Path.constData(), Times, NoFollow ? AT_SYMLINK_NOFOLLOW : 0);
}

// Opens Source to be copied, a regular file only: a named pipe or a device
// would hold the copy for good or give endless bytes. Where the system lets
// us, the read leaves the source's access time as it was.
int OpenForCopy(const QByteArray &Source, struct stat &St, TTreeFailure *Failure)
{
    int In = ::open(Source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
    if (In < 0 && errno == EPERM)
        In = ::open(Source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (In < 0) {
        TreeFailed(Failure, Source, errno == EACCES || errno == EPERM ? ENotReadable : errno);
        return -1;
    }
    if (::fstat(In, &St) != 0 || !S_ISREG(St.st_mode)) {
        const int Error = S_ISREG(St.st_mode) ? errno : ENotCopyable;
        ::close(In);
        TreeFailed(Failure, Source, Error);
        return -1;
    }
    return In;
}

// Target is made, never over anything, and added to Made (when given); with
// Existing it is the empty file made for this copy already. The copy takes the
// source's mode and times; Read (when given) receives the source as read.
bool CopyFileBytes(const QByteArray &Source, const QByteArray &Target, TTreeFailure *Failure,
                   QList<QByteArray> *Made = nullptr, bool Existing = false, TCopiedEntry *Read = nullptr)
{
    struct stat St;
    const int In = OpenForCopy(Source, St, Failure);
    if (In < 0)
        return false;
    // The copy is ours: the set-id bits of another's file do not come along.
    mode_t Mode = St.st_mode & 07777;
    if (St.st_uid != ::geteuid())
        Mode &= ~mode_t(S_ISUID);
    if (St.st_gid != ::getegid())
        Mode &= ~mode_t(S_ISGID);
    const int Out = Existing ? ::open(Target.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)
                             : ::open(Target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (Out < 0) {
        const int Error = VolumeRefusal(Target, errno);
        ::close(In);
        return TreeFailed(Failure, Target, Error);
    }
    if (Made)
        *Made << Target;
    QByteArray Buffer(1 << 20, Qt::Uninitialized);
    bool Ok = true;
    int Error = 0;
    QByteArray Where = Target;
    for (;;) {
        const ssize_t Got = ::read(In, Buffer.data(), size_t(Buffer.size()));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0) {
            Ok = false;
            Error = errno;
            Where = Source;
            break;
        }
        if (Got == 0)
            break;
        if (!WriteAll(Out, QByteArray::fromRawData(Buffer.constData(), Got))) {
            Ok = false;
            Error = VolumeRefusal(Target, errno ? errno : EIO);
            break;
        }
    }
    ::close(In);
    if (Ok) {
        // The mode whole (not narrowed by the umask), then the times, last.
        ::fchmod(Out, Mode);
        const timespec Times[2] = {St.st_atim, St.st_mtim};
        ::futimens(Out, Times);
    }
    if (::close(Out) != 0 && Ok) {
        Ok = false;
        Error = errno;
    }
    if (Ok && Read)
        *Read = ReadEntry(Source, St);
    return Ok || TreeFailed(Failure, Where, Error);
}

QByteArray LinkTarget(const QByteArray &Path, TTreeFailure *Failure)
{
    QByteArray Link(4096, '\0');
    const ssize_t Length = ::readlink(Path.constData(), Link.data(), size_t(Link.size()));
    if (Length < 0) {
        TreeFailed(Failure, Path, errno);
        return QByteArray();
    }
    Link.truncate(Length);
    return Link;
}

// A link made again as a link, with the link's own times.
bool CopyLink(const QByteArray &Source, const struct stat &St, const QByteArray &Target, TTreeFailure *Failure)
{
    const QByteArray Link = LinkTarget(Source, Failure);
    if (Link.isEmpty())
        return false;
    if (::symlink(Link.constData(), Target.constData()) != 0) {
        // FAT and exFAT hold no links.
        const int Error = errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP ? ENoLinksHere : errno;
        return TreeFailed(Failure, Target, VolumeRefusal(Target, Error));
    }
    KeepTimesAt(Target, St, true);
    return true;
}

// Carries on after a failure; the first is the one told.
bool RemoveTreeAt(const QByteArray &Path, TTreeFailure *Failure, int Depth)
{
    const auto Fail = [&](const QByteArray &Where, int Error) {
        if (Failure && Failure->Error == 0)
            TreeFailed(Failure, Where, Error);
        return false;
    };
    struct stat St;
    if (::lstat(Path.constData(), &St) != 0)
        return errno == ENOENT || Fail(Path, errno);
    if (!S_ISDIR(St.st_mode))
        return ::unlink(Path.constData()) == 0 || errno == ENOENT || Fail(Path, errno);
    if (Depth > 256)
        return Fail(Path, ELOOP);
    if (St.st_uid == ::getuid() && (St.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(Path.constData(), (St.st_mode & 07777) | S_IRWXU);
    std::vector<TFolderEntry> Entries;
    if (!ListFolderBytes(Path, Entries))
        return Fail(Path, errno);
    bool Ok = true;
    for (const TFolderEntry &E : Entries)
        Ok = RemoveTreeAt(Path + '/' + E.Name, Failure, Depth + 1) && Ok;
    return (Ok && ::rmdir(Path.constData()) == 0) || (Ok && Fail(Path, errno));
}

// A folder the walk can list, enter and change (the owner's own is made so).
bool FolderChangeable(const QByteArray &Path, const struct stat &St)
{
    return St.st_uid == ::getuid() || ::access(Path.constData(), R_OK | W_OK | X_OK) == 0;
}

bool TreeRemovableAt(const QByteArray &Path, TTreeFailure *Failure, int Depth)
{
    struct stat St;
    if (::lstat(Path.constData(), &St) != 0)
        return TreeFailed(Failure, Path, errno);
    if (!S_ISDIR(St.st_mode))
        return true;
    if (Depth > 256)
        return TreeFailed(Failure, Path, ELOOP);
    if (!FolderChangeable(Path, St))
        return TreeFailed(Failure, Path, EACCES);
    if (::access(Path.constData(), R_OK | X_OK) != 0)
        return true; // the owner's own: opened for the walk when it comes
    std::vector<TFolderEntry> Entries;
    if (!ListFolderBytes(Path, Entries))
        return TreeFailed(Failure, Path, errno);
    for (const TFolderEntry &E : Entries)
        if (E.Folder && !TreeRemovableAt(Path + '/' + E.Name, Failure, Depth + 1))
            return false;
    return true;
}

} // namespace

bool CopyEntryBytes(const QByteArray &Source, const QByteArray &Target, bool KeepLink, TTreeFailure *Failure,
                    TCopiedEntry *Read)
{
    struct stat St;
    if (::lstat(Source.constData(), &St) != 0)
        return TreeFailed(Failure, Source, errno);
    if (S_ISLNK(St.st_mode) && KeepLink) {
        if (!CopyLink(Source, St, Target, Failure))
            return false;
        if (Read)
            *Read = ReadEntry(Source, St);
        TransferStep("entry", Target);
        return true;
    }
    if (!CopyFileBytes(Source, Target, Failure, nullptr, false, Read))
        return false;
    // A link that named the file goes as the link, if at all.
    if (Read && S_ISLNK(St.st_mode))
        *Read = ReadEntry(Source, St);
    TransferStep("entry", Target);
    return true;
}

bool CopiedEntryOf(const QByteArray &Path, TCopiedEntry &Entry)
{
    struct stat St;
    if (::lstat(Path.constData(), &St) != 0)
        return false;
    Entry = ReadEntry(Path, St);
    return true;
}

void KeepFolderState(const QByteArray &Folder, const TCopiedEntry &Source)
{
    ::chmod(Folder.constData(), mode_t(Source.Mode) & 07777);
    const timespec Times[2] = {{time_t(Source.AccessedNs / 1000000000), long(Source.AccessedNs % 1000000000)},
                               {time_t(Source.ModifiedNs / 1000000000), long(Source.ModifiedNs % 1000000000)}};
    ::utimensat(AT_FDCWD, Folder.constData(), Times, 0);
}

bool SetFileReadOnly(const QString &Path, bool ReadOnly)
{
    QFile File(Path);
    if (!File.exists()) {
        errno = ENOENT;
        return false;
    }
    const QFileDevice::Permissions Mode = File.permissions();
    const QFileDevice::Permissions Write = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    return File.setPermissions(ReadOnly ? Mode & ~Write : Mode | Write);
}

bool IsSameFile(const QString &A, const QString &B)
{
    struct stat Sa, Sb;
    if (A.isEmpty() || B.isEmpty() || ::stat(QFile::encodeName(A).constData(), &Sa) != 0 ||
        ::stat(QFile::encodeName(B).constData(), &Sb) != 0 || Sa.st_dev != Sb.st_dev)
        return false;
    if (Sa.st_ino == Sb.st_ino)
        return true;
    // A card through FUSE numbers each name it is asked for: one file reached
    // by its name in other case shows as two. There the same size, time and
    // resolved name without case make it one.
    if (!S_ISREG(Sa.st_mode) || !S_ISREG(Sb.st_mode) || Sa.st_size != Sb.st_size ||
        Sa.st_mtim.tv_sec != Sb.st_mtim.tv_sec || Sa.st_mtim.tv_nsec != Sb.st_mtim.tv_nsec ||
        !LooseFileStamps(quint64(Sa.st_dev)))
        return false;
    const QString Ca = QFileInfo(A).canonicalFilePath(), Cb = QFileInfo(B).canonicalFilePath();
    return !Ca.isEmpty() && Ca.compare(Cb, Qt::CaseInsensitive) == 0;
}

bool IsSameEntry(const QString &Folder, const QString &Name, const QString &Path)
{
    const QFileInfo Info(Path);
    return Info.fileName() == Name && IsSameFile(Folder, Info.absolutePath());
}

QString ShownPath(const QByteArray &Path)
{
    return IsTextFileName(Path) ? FileNameText(Path) : EscapedFileName(Path);
}

bool RemoveCopiedEntries(const std::vector<TCopiedEntry> &Copied, QStringList *Left)
{
    QSet<QByteArray> Read;
    for (const TCopiedEntry &Entry : Copied)
        Read.insert(Entry.Path);
    bool All = true;
    const auto Stays = [&](const QByteArray &Path) {
        All = false;
        if (Left)
            *Left << ShownPath(Path);
    };
    // The owner's folders are opened to the owner first (their entries go
    // before them); one that stays gets its mode back.
    QList<QPair<QByteArray, mode_t>> Opened;
    for (const TCopiedEntry &Entry : Copied) {
        struct stat St;
        if (Entry.Folder && ::lstat(Entry.Path.constData(), &St) == 0 && S_ISDIR(St.st_mode) &&
            quint64(St.st_ino) == Entry.Inode && St.st_uid == ::getuid() && (St.st_mode & S_IRWXU) != S_IRWXU &&
            ::chmod(Entry.Path.constData(), (St.st_mode & 07777) | S_IRWXU) == 0)
            Opened << qMakePair(Entry.Path, St.st_mode & 07777);
    }
    for (auto It = Copied.crbegin(); It != Copied.crend(); ++It) {
        const TCopiedEntry &Entry = *It;
        struct stat St;
        if (::lstat(Entry.Path.constData(), &St) != 0) {
            if (errno != ENOENT)
                Stays(Entry.Path);
            continue;
        }
        const TCopiedEntry Now = ReadEntry(Entry.Path, St);
        // Another entry under the name, or one written since its copy (its
        // change time moves even when a rewrite puts the old times back).
        if (Now.Folder != Entry.Folder || Now.Device != Entry.Device || Now.Inode != Entry.Inode ||
            (!Entry.Folder && (Now.Size != Entry.Size || Now.ModifiedNs != Entry.ModifiedNs ||
                               Now.ChangedNs != Entry.ChangedNs))) {
            Stays(Entry.Path);
            continue;
        }
        if (!Entry.Folder) {
            if (::unlink(Entry.Path.constData()) != 0 && errno != ENOENT)
                Stays(Entry.Path);
            continue;
        }
        if (::rmdir(Entry.Path.constData()) == 0)
            continue;
        // What came after the copy is named with the folder that holds it.
        std::vector<TFolderEntry> Entries;
        if (ListFolderBytes(Entry.Path, Entries))
            for (const TFolderEntry &E : Entries) {
                const QByteArray Path = Entry.Path + '/' + E.Name;
                if (!Read.contains(Path))
                    Stays(Path);
            }
        Stays(Entry.Path);
    }
    for (auto It = Opened.crbegin(); It != Opened.crend(); ++It)
        ::chmod(It->first.constData(), It->second);
    return All;
}

bool RemoveTreeBytes(const QByteArray &Path, TTreeFailure *Failure)
{
    if (Failure)
        *Failure = TTreeFailure();
    return RemoveTreeAt(Path, Failure, 0);
}

bool TreeRemovable(const QByteArray &Path, TTreeFailure *Failure)
{
    const qsizetype Slash = Path.lastIndexOf('/');
    const QByteArray Parent = Slash > 0 ? Path.left(Slash) : Slash == 0 ? QByteArray("/") : QByteArray(".");
    if (::access(Parent.constData(), W_OK | X_OK) != 0)
        return TreeFailed(Failure, Parent, errno);
    return TreeRemovableAt(Path, Failure, 0);
}

namespace {

// A copy under way: what the journal notes of it and what it made, in order;
// the sources it read; the entries it left out; the folders' own modes, given
// once the copy is in place (a folder closed to its owner would hold the copy's
// clean-up).
struct THiddenCopy {
    QList<QByteArray> Noted, Made;
    std::vector<TCopiedEntry> Read;
    QStringList LeftOut;
    QStringList Unread; // files passed over that could not be read, with the reason
    QList<QPair<QByteArray, mode_t>> Modes;
};

// Copies the entries of the folder Source into the new folder Target (inside
// the copy's hidden folder), noting each in the journal before it is made.
// Only files, folders and links are copied; the rest is left out and named.
bool CopyNotedEntries(const QByteArray &Source, const QByteArray &Target, TTreeFailure *Failure, THiddenCopy &Copy,
                      int Depth)
{
    if (Depth > 256)
        return TreeFailed(Failure, Source, ELOOP);
    std::vector<TFolderEntry> Entries;
    if (!ListFolderBytes(Source, Entries))
        return TreeFailed(Failure, Source, errno);
    for (const TFolderEntry &E : Entries) {
        const QByteArray From = Source + '/' + E.Name, To = Target + '/' + E.Name;
        struct stat St;
        if (::lstat(From.constData(), &St) != 0)
            return TreeFailed(Failure, From, errno);
        const bool Folder = S_ISDIR(St.st_mode), Link = S_ISLNK(St.st_mode);
        if (!Folder && !Link && !S_ISREG(St.st_mode)) {
            Copy.LeftOut << ShownPath(From);
            continue;
        }
        if (!NoteTempEntry(To, Folder))
            return TreeFailed(Failure, To, ETempJournal);
        Copy.Noted << To;
        // An entry the target volume cannot hold (a link on FAT, a name with
        // a character it refuses) is passed over and named with its reason.
        const auto PassOver = [&](const TTreeFailure &Refused) {
            if (Refused.Path != To ||
                (Refused.Error != ENoLinksHere && Refused.Error != EILSEQ && Refused.Error != ENAMETOOLONG))
                return false;
            if (Copy.Made.removeOne(To))
                ::unlink(To.constData());
            Copy.Noted.removeOne(To);
            ForgetTempEntries({To});
            Copy.Unread << FileErrorText(Refused.Error) + QStringLiteral("：") + ShownPath(From);
            return true;
        };
        bool Ok;
        if (Link) {
            TTreeFailure LinkFailure;
            Ok = CopyLink(From, St, To, &LinkFailure);
            if (Ok) {
                Copy.Made << To;
                Copy.Read.push_back(ReadEntry(From, St));
            } else if (PassOver(LinkFailure)) {
                continue;
            } else if (Failure) {
                *Failure = LinkFailure;
            }
        } else if (Folder) {
            Ok = ::mkdir(To.constData(), (St.st_mode & 07777) | S_IRWXU) == 0;
            if (!Ok) {
                const TTreeFailure Made{VolumeRefusal(To, errno), To};
                if (PassOver(Made))
                    continue;
                TreeFailed(Failure, To, Made.Error);
            }
            if (Ok) {
                Copy.Made << To;
                Copy.Read.push_back(ReadEntry(From, St));
                Copy.Modes << qMakePair(To, St.st_mode);
                Ok = CopyNotedEntries(From, To, Failure, Copy, Depth + 1);
                if (Ok)
                    KeepTimesAt(To, St, false);
            }
        } else {
            TCopiedEntry Read;
            TTreeFailure FileFailure;
            Ok = CopyFileBytes(From, To, &FileFailure, &Copy.Made, false, &Read);
            if (Ok) {
                Copy.Read.push_back(Read);
            } else if (PassOver(FileFailure)) {
                continue;
            } else if (FileFailure.Error == ENotCopyable) {
                // No longer a file: another program put something else there.
                Copy.LeftOut << ShownPath(From);
                continue;
            } else if (FileFailure.Path == From) {
                // A file that cannot be read is passed over and named with
                // its reason; the rest of the folder is copied.
                if (Copy.Made.removeOne(To))
                    ::unlink(To.constData());
                Copy.Noted.removeOne(To);
                ForgetTempEntries({To});
                Copy.Unread << FileFailure.Text();
                continue;
            } else if (Failure) {
                *Failure = FileFailure;
            }
        }
        if (!Ok)
            return false;
        TransferStep("entry", To);
    }
    return true;
}

// Fills Temp, the hidden entry made for the copy of Source (an empty file, or
// an empty folder for a folder).
bool FillHidden(const QByteArray &Source, const struct stat &St, const QByteArray &Temp, TTreeFailure *Failure,
                THiddenCopy &Copy)
{
    if (S_ISDIR(St.st_mode)) {
        Copy.Read.push_back(ReadEntry(Source, St));
        Copy.Modes << qMakePair(Temp, St.st_mode);
        bool Ok = CopyNotedEntries(Source, Temp, Failure, Copy, 1);
        if (::chmod(Temp.constData(), (St.st_mode & 07777) | S_IRWXU) != 0 && !ModeNotKept(Temp, errno))
            Ok = Ok && TreeFailed(Failure, Temp, errno);
        if (Ok)
            KeepTimesAt(Temp, St, false);
        return Ok;
    }
    TCopiedEntry Read;
    if (!S_ISLNK(St.st_mode)) {
        if (!CopyFileBytes(Source, Temp, Failure, nullptr, true, &Read))
            return false;
        Copy.Read.push_back(Read);
        return true;
    }
    // A link that names a file gives the file's copy, as a copy in the file
    // list always did; a move then removes the link.
    struct stat To;
    if (::stat(Source.constData(), &To) == 0 && S_ISREG(To.st_mode)) {
        if (!CopyFileBytes(Source, Temp, Failure, nullptr, true))
            return false;
        Copy.Read.push_back(ReadEntry(Source, St));
        return true;
    }
    // The link takes the place of the empty file made for it.
    if (::unlink(Temp.constData()) != 0)
        return TreeFailed(Failure, Temp, errno);
    Copy.Made.removeOne(Temp);
    if (!CopyLink(Source, St, Temp, Failure))
        return false;
    Copy.Made << Temp;
    Copy.Read.push_back(ReadEntry(Source, St));
    return true;
}

// Renames the whole copy Temp to To, never over anything.
bool PlaceCopy(const QByteArray &Temp, const QByteArray &To)
{
    if (RenameNoReplace(Temp, To))
        return true;
    errno = VolumeRefusal(To, errno);
    return false;
}

// Removes what a failed copy made, innermost first, and nothing else: an
// entry that could not go stays noted for the next start.
void RemoveMade(const THiddenCopy &Copy)
{
    const int Saved = errno;
    QSet<QByteArray> Stayed;
    for (auto It = Copy.Made.crbegin(); It != Copy.Made.crend(); ++It) {
        struct stat St;
        if (::lstat(It->constData(), &St) != 0)
            continue;
        if ((S_ISDIR(St.st_mode) ? ::rmdir(It->constData()) : ::unlink(It->constData())) != 0 && errno != ENOENT)
            Stayed.insert(*It);
    }
    QList<QByteArray> Gone;
    for (const QByteArray &Path : Copy.Noted)
        if (!Stayed.contains(Path))
            Gone << Path;
    ForgetTempEntries(Gone);
    errno = Saved;
}

// Copies Source into Folder under a free name: the copy is made under a hidden
// temporary name the journal knows (a folder with every entry in it noted) and
// takes the free name only when whole; a name that another program took
// meanwhile is passed over. A copy that fails goes again, and only what it made.
bool CopyHidden(const QByteArray &Source, const QString &Folder, const QString &Name, TTreeFailure *Failure,
                THiddenCopy &Copy, QByteArray &To)
{
    To = QFile::encodeName(Folder + '/' + FreeNameIn(Folder, Name));
    TransferStep("named", To);
    struct stat St;
    if (::lstat(Source.constData(), &St) != 0)
        return TreeFailed(Failure, Source, errno);
    const bool Folder_ = S_ISDIR(St.st_mode);
    if (!Folder_ && !S_ISLNK(St.st_mode) && !S_ISREG(St.st_mode))
        return TreeFailed(Failure, Source, ENotCopyable);
    // Where a renamed folder would lose its entries, the copy is made under
    // its own name, each entry noted: a kill leaves nothing the next start keeps.
    const bool Direct = Folder_ && FolderRenameLosesEntries(To);
    QByteArray Temp;
    for (int Try = 0; Direct && Temp.isEmpty() && Try < 100; ++Try) {
        Temp = CreateNotedFolder(To);
        if (Temp.isEmpty() && errno == EEXIST)
            To = QFile::encodeName(Folder + '/' + FreeNameIn(Folder, Name));
        else if (Temp.isEmpty())
            return TreeFailed(Failure, To, errno);
    }
    if (!Direct)
        Temp = CreateHiddenTempEntry(To, Folder_);
    if (Temp.isEmpty())
        return TreeFailed(Failure, To, errno);
    Copy.Noted = {Temp};
    Copy.Made = {Temp};
    TransferStep("hidden", Temp);
    bool Ok = FillHidden(Source, St, Temp, Failure, Copy);
    if (Ok && !Direct) {
        TransferStep("whole", Temp);
        for (int Try = 0; !(Ok = PlaceCopy(Temp, To)) && errno == EEXIST && Try < 100; ++Try)
            To = QFile::encodeName(Folder + '/' + FreeNameIn(Folder, Name));
        if (!Ok)
            TreeFailed(Failure, To, errno);
    }
    if (Ok) {
        ForgetTempEntries(Copy.Noted);
        // The folders' own modes, innermost first.
        for (auto It = Copy.Modes.crbegin(); It != Copy.Modes.crend(); ++It)
            ::chmod((To + It->first.mid(Temp.size())).constData(), It->second & 07777);
        TransferStep("placed", To);
        return true;
    }
    // The user hears of the name the copy was to take.
    if (Failure && (Failure->Path == Temp || Failure->Path.startsWith(Temp + '/')))
        Failure->Path = To + Failure->Path.mid(Temp.size());
    RemoveMade(Copy);
    return false;
}

} // namespace

bool CopyItemAs(const QByteArray &Source, const QString &Folder, const QString &Name, QString *Placed,
                TTreeFailure *Failure, std::vector<TCopiedEntry> *Copied, QStringList *LeftOut, QStringList *Unread)
{
    THiddenCopy Copy;
    QByteArray To;
    const bool Ok = CopyHidden(Source, Folder, Name, Failure, Copy, To);
    if (Ok && Placed)
        *Placed = QFile::decodeName(To);
    if (Ok && Copied)
        *Copied = std::move(Copy.Read);
    if (LeftOut)
        *LeftOut << Copy.LeftOut;
    if (Ok && Unread)
        *Unread << Copy.Unread;
    return Ok;
}

TTransferStep SetTransferStep(TTransferStep Step)
{
    std::swap(TransferStepHook(), Step);
    return Step;
}

TFolderWatcher::TFolderWatcher(QObject *Parent) : QObject(Parent), FWatcher(new QFileSystemWatcher(this))
{
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TFolderWatcher::Notice);
}

TFolderWatcher::~TFolderWatcher() = default;

void TFolderWatcher::SetFolder(const QString &Folder)
{
    if (!FFolder.isEmpty())
        FWatcher->removePath(FFolder);
    FFolder = Folder;
    if (!FFolder.isEmpty())
        FWatcher->addPath(FFolder);
}

void TFolderWatcher::Notice()
{
    if (!FEnabled || FPending)
        return;
    FPending = true;
    QTimer::singleShot(0, this, [this] {
        FPending = false;
        if (FEnabled)
            emit Changed();
    });
}

QString FreeNameIn(const QString &Folder, const QString &Name)
{
    QDir Dir(Folder);
    // What the folder holds, a link that leads nowhere included.
    const auto Taken = [&](const QString &Try) {
        struct stat St;
        return ::lstat(QFile::encodeName(Dir.filePath(Try)).constData(), &St) == 0;
    };
    if (!Taken(Name))
        return Name;
    const QFileInfo Info(Name);
    const QString Base = Info.completeBaseName().isEmpty() ? Name : Info.completeBaseName();
    const QString Ext = Info.completeBaseName().isEmpty() ? QString() : Info.suffix();
    for (int n = 2;; ++n) {
        QString Try = QStringLiteral("%1 (%2)").arg(Base).arg(n);
        if (!Ext.isEmpty())
            Try += '.' + Ext;
        if (!Taken(Try))
            return Try;
    }
}

int CopyItemsTo(const QStringList &Sources, const QString &TargetFolder, bool Move, QStringList *Stayed, QString *Why,
                QStringList *Left, QStringList *Unread)
{
    const QString Target = QDir(TargetFolder).absolutePath();
    int Done = 0;
    for (const QString &Source : Sources) {
        const QFileInfo Info(Source);
        const QString From = Info.absoluteFilePath();
        // A folder never goes into itself or below itself.
        if ((!Info.exists() && !Info.isSymLink()) || (Info.isDir() && (Target == From || Target.startsWith(From + '/')))) {
            if (Stayed)
                *Stayed << Source;
            continue;
        }
        if (Move && Info.absolutePath() == Target)
            continue; // already there
        const QByteArray FromBytes = QFile::encodeName(From);
        // Every name inside a folder goes by its bytes, whether text or not.
        TTreeFailure Failure;
        bool Ok = false;
        int Error = EXDEV;
        // Within one file system a move is a rename onto a free name; a name
        // another program took meanwhile is passed over.
        for (int Try = 0; Move && Try < 100; ++Try) {
            const QByteArray ToBytes = QFile::encodeName(Target + '/' + FreeNameIn(Target, Info.fileName()));
            TransferStep("named", ToBytes);
            Ok = PlaceCopy(FromBytes, ToBytes);
            Error = errno;
            if (Ok || Error != EEXIST)
                break;
        }
        if (Ok) {
            // Moved within its file system.
        } else if (Move && Error != EXDEV && Error != EFolderRename) {
            Failure = {Error, FromBytes};
        } else if (Move && !TreeRemovable(FromBytes, &Failure)) {
            // Across file systems the original goes after its copy: one that
            // could not go whole is not copied at all.
        } else {
            // Only what was copied goes, each entry as it was copied; what
            // stays (written or added since) is named, the move done.
            std::vector<TCopiedEntry> Copied;
            QStringList LeftOut;
            Ok = CopyItemAs(FromBytes, Target, Info.fileName(), nullptr, &Failure, &Copied, &LeftOut, Unread);
            if (Ok && Move)
                RemoveCopiedEntries(Copied, Left);
            else if (Ok && Left)
                *Left << LeftOut;
        }
        if (Ok) {
            ++Done;
        } else {
            if (Stayed)
                *Stayed << Source;
            if (Why && Why->isEmpty())
                *Why = Failure.Text();
        }
    }
    return Done;
}

Qt::DropAction FileDropAction(const QStringList &Files, const QString &TargetFolder,
                              Qt::KeyboardModifiers Modifiers, Qt::DropAction Proposed)
{
    if (Modifiers & Qt::ControlModifier)
        return Qt::CopyAction;
    if (Modifiers & Qt::ShiftModifier)
        return Qt::MoveAction;
    if (Proposed == Qt::CopyAction || Files.isEmpty())
        return Qt::CopyAction;
    struct stat A, B;
    return ::stat(QFile::encodeName(Files.first()).constData(), &A) == 0 &&
                   ::stat(QFile::encodeName(TargetFolder).constData(), &B) == 0 && A.st_dev == B.st_dev
               ? Qt::MoveAction
               : Qt::CopyAction;
}

namespace {
TTrashMove &TrashStandIn()
{
    static TTrashMove StandIn;
    return StandIn;
}
} // namespace

TTrashMove SetTrashMove(TTrashMove Move)
{
    std::swap(TrashStandIn(), Move);
    return Move;
}

namespace {

// The desktop's trash: an entry is the item under "files" and its information
// under "info" (the entry's name + ".trashinfo": the original path, escaped as
// in an address, and the deletion time). The information is written first and
// the item moved in second, so the trash never holds an item it can neither
// list nor restore; an item the trash cannot take whole stays where it was.
struct TTrashDir {
    QString Folder; // holds "files" and "info"
    QString Top;    // the top of the file system for a trash there; empty for the home trash
};

// A folder of the trash: made for the user alone when missing; never a link,
// and on a shared disk only one of the user's own.
bool UseTrashFolder(const QString &Folder, bool Owned)
{
    const QByteArray Name = QFile::encodeName(Folder);
    struct stat St;
    if (::lstat(Name.constData(), &St) != 0) {
        if (errno != ENOENT || ::mkdir(Name.constData(), 0700) != 0)
            return false;
        if (::lstat(Name.constData(), &St) != 0)
            return false;
    }
    if (!S_ISDIR(St.st_mode) || (Owned && St.st_uid != ::getuid())) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool UseTrash(const QString &Folder, bool Owned)
{
    return UseTrashFolder(Folder, Owned) && UseTrashFolder(Folder + QStringLiteral("/files"), Owned) &&
           UseTrashFolder(Folder + QStringLiteral("/info"), Owned);
}

// The top folder of the file system holding Folder.
QString TopFolderOf(const QString &Folder, dev_t Device)
{
    QString Top = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    for (;;) {
        const QString Up = QFileInfo(Top).absolutePath();
        struct stat St;
        if (Up == Top || ::stat(QFile::encodeName(Up).constData(), &St) != 0 || St.st_dev != Device)
            return Top;
        Top = Up;
    }
}

// Where Path really is: its folder with every link resolved, then its own name
// (a link itself is trashed, not what it points at).
QString RealPlace(const QString &Path)
{
    const QFileInfo Info(Path);
    const QString Folder = QFileInfo(Info.absolutePath()).canonicalFilePath();
    return Folder.isEmpty() ? QDir::cleanPath(Info.absoluteFilePath()) : QDir(Folder).filePath(Info.fileName());
}

// The home trash for an item on its file system, else the trash at the top of
// the file system the item really is on (its folder reached through links
// too): the shared ".Trash" the administrator made (sticky, no link) with a
// folder per user, or the user's ".Trash-<uid>".
bool TrashDirFor(const QString &Path, TTrashDir &Dir)
{
    const QString Parent = QFileInfo(RealPlace(Path)).path();
    struct stat Item;
    if (::stat(QFile::encodeName(Parent).constData(), &Item) != 0)
        return false;
    const QString Data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    struct stat Home;
    if (!Data.isEmpty() && QDir().mkpath(Data) && ::stat(QFile::encodeName(Data).constData(), &Home) == 0 &&
        Home.st_dev == Item.st_dev) {
        Dir = {Data + QStringLiteral("/Trash"), QString()};
        return UseTrash(Dir.Folder, false);
    }
    const QString Top = TopFolderOf(Parent, Item.st_dev);
    const QString Uid = QString::number(::getuid());
    const QString Shared = QDir(Top).filePath(QStringLiteral(".Trash"));
    struct stat St;
    if (::lstat(QFile::encodeName(Shared).constData(), &St) == 0 && S_ISDIR(St.st_mode) && (St.st_mode & S_ISVTX) &&
        UseTrash(Shared + QLatin1Char('/') + Uid, true)) {
        Dir = {Shared + QLatin1Char('/') + Uid, Top};
        return true;
    }
    Dir = {QDir(Top).filePath(QStringLiteral(".Trash-") + Uid), Top};
    return UseTrash(Dir.Folder, true);
}

// Moves Path into the trash as OriginalPath (the path a restore puts it at).
// NoTrash (when given) tells whether it failed because no trash could take the
// item where it lies (the item itself could still be removed).
bool TrashEntry(const QString &Path, const QString &OriginalPath, QString *Failure, bool *NoTrash)
{
    const auto Fail = [Failure, NoTrash](const QString &Text, bool NoTrashThere = false) {
        if (Failure)
            *Failure = Text;
        if (NoTrash)
            *NoTrash = NoTrashThere;
        return false;
    };
    const QFileInfo Item(Path);
    if (!Item.exists() && !Item.isSymLink())
        return Fail(FileErrorText(ENOENT));
    TTrashDir Dir;
    if (!TrashDirFor(Path, Dir)) {
        if (errno == EROFS)
            return Fail(FileErrorText(EROFS));
        return Fail(Dir.Folder.isEmpty() || !Dir.Top.isEmpty()
                        ? QStringLiteral("该文件所在的磁盘上没有可用的回收站")
                        : QStringLiteral("回收站文件夹无法使用：") + Dir.Folder,
                    Dir.Folder.isEmpty() || !Dir.Top.isEmpty());
    }
    // A top trash records the place relative to its top folder, as the desktop
    // lists it; the home trash the path as the user reached it.
    const QString Original = QDir::cleanPath(QFileInfo(OriginalPath).absoluteFilePath());
    QString Recorded = Original;
    if (!Dir.Top.isEmpty()) {
        const QString Real = RealPlace(OriginalPath);
        const QString Relative = QDir(Dir.Top).relativeFilePath(Real);
        Recorded = Relative.startsWith(QLatin1String("../")) ? Real : Relative;
    }
    const QByteArray Info = "[Trash Info]\nPath=" + QFile::encodeName(Recorded).toPercentEncoding("/") +
                            "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
                            "\n";
    const QFileInfo Named(Original);
    const QString Base = Named.completeBaseName().isEmpty() ? Named.fileName() : Named.completeBaseName();
    const QString Ext = Named.completeBaseName().isEmpty() || Named.suffix().isEmpty() ? QString()
                                                                                       : QLatin1Char('.') + Named.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString Entry = n == 1 ? Named.fileName() : Base + QLatin1Char('.') + QString::number(n) + Ext;
        const QString InTrash = Dir.Folder + QStringLiteral("/files/") + Entry;
        const QByteArray InfoName = QFile::encodeName(Dir.Folder + QStringLiteral("/info/") + Entry + QStringLiteral(".trashinfo"));
        struct stat St;
        if (::lstat(QFile::encodeName(InTrash).constData(), &St) == 0)
            continue;
        // Noted first: a kill before the item is in leaves no information the
        // next start keeps.
        if (!NoteTrashInfo(InfoName))
            return Fail(FileErrorText(errno));
        const int Fd = ::open(InfoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd < 0) {
            const int Error = errno;
            ForgetTrashInfo(InfoName);
            if (Error == EEXIST)
                continue;
            return Fail(FileErrorText(Error), Error != EROFS);
        }
        bool Ok = WriteAll(Fd, Info) && ::fsync(Fd) == 0;
        int Error = errno;
        Ok = ::close(Fd) == 0 && Ok;
        if (!Ok) {
            Error = Error ? Error : errno;
            ::unlink(InfoName.constData());
            ForgetTrashInfo(InfoName);
            return Fail(FileErrorText(Error), true);
        }
        TransferStep("trash info", InfoName);
        const bool Moved = RenameNoReplace(Path, InTrash);
        Error = errno;
        if (!Moved)
            ::unlink(InfoName.constData());
        if (Moved)
            TransferStep("trashed", QFile::encodeName(InTrash));
        ForgetTrashInfo(InfoName);
        if (Moved)
            return true;
        if (Error == EEXIST)
            continue;
        // The trash cannot take the item whole where it lies.
        if (Error == EXDEV)
            return Fail(QStringLiteral("该文件所在的磁盘上没有可用的回收站"), true);
        return Fail(FileErrorText(Error), Error == EFolderRename);
    }
    return Fail(FileErrorText(EEXIST));
}

} // namespace

bool MoveToTrash(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    if (const TTrashMove &StandIn = TrashStandIn())
        return StandIn(Path);
    return TrashEntry(Path, Path, nullptr, nullptr);
}

bool MoveToTrashAs(const QString &Path, const QString &OriginalPath, QString *Failure, bool *NoTrash)
{
    if (Failure)
        Failure->clear();
    if (NoTrash)
        *NoTrash = false;
    if (Path.isEmpty())
        return false;
    if (const TTrashMove &StandIn = TrashStandIn())
        return StandIn(Path);
    return TrashEntry(Path, OriginalPath, Failure, NoTrash);
}

int TrashItems(const QStringList &Paths, QStringList *Failed)
{
    int Done = 0;
    for (const QString &P : Paths) {
        if (MoveToTrash(P))
            ++Done;
        else if (Failed)
            *Failed << P;
    }
    return Done;
}

QMimeData *MakeFileMimeData(const QStringList &Paths, bool Cut)
{
    auto *Data = new QMimeData;
    QList<QUrl> Urls;
    QByteArray Copied = Cut ? "cut" : "copy";
    for (const QString &P : Paths) {
        const QUrl U = QUrl::fromLocalFile(P);
        Urls << U;
        Copied += '\n' + U.toEncoded();
    }
    Data->setUrls(Urls);
    Data->setData(QStringLiteral("x-special/gnome-copied-files"), Copied);
    return Data;
}

namespace {

bool IsSchemeChar(char C, bool First)
{
    const bool Letter = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    return First ? Letter : Letter || (C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.';
}

// Decoded bytes shown as text, those that are no text escaped.
QString ShownBytes(const QByteArray &Bytes)
{
    return IsTextFileName(Bytes) ? FileNameText(Bytes) : EscapedFileName(Bytes);
}

bool Refuse(TDropRefusal *Refusal, TDropRefusal::TReason Reason, const QString &Shown)
{
    if (Refusal) {
        Refusal->Reason = Reason;
        Refusal->Shown = Shown;
    }
    return false;
}

} // namespace

bool LocalPathOfAddress(const QByteArray &Address, QByteArray &Path, TDropRefusal *Refusal)
{
    Path.clear();
    // Read as bytes throughout: a name's escapes become its own bytes, never text.
    const QByteArray Given = Address.trimmed();
    const auto NotLocal = [&] {
        return Refuse(Refusal, TDropRefusal::NotLocal, ShownBytes(QByteArray::fromPercentEncoding(Given)));
    };
    qsizetype Colon = 0;
    while (Colon < Given.size() && IsSchemeChar(Given[Colon], Colon == 0))
        ++Colon;
    if (Colon == 0 || Colon >= Given.size() || Given[Colon] != ':' ||
        Given.left(Colon).compare("file", Qt::CaseInsensitive) != 0)
        return NotLocal(); // a relative path, or no file address
    QByteArray Rest = Given.mid(Colon + 1);
    if (Rest.startsWith("//")) {
        qsizetype End = 2;
        while (End < Rest.size() && Rest[End] != '/' && Rest[End] != '?' && Rest[End] != '#')
            ++End;
        const QByteArray Host = QByteArray::fromPercentEncoding(Rest.mid(2, End - 2));
        if (!Host.isEmpty() && Host.compare("localhost", Qt::CaseInsensitive) != 0)
            return NotLocal(); // another computer's file
        Rest = Rest.mid(End);
    }
    // A query or fragment is no part of a file's name: an unescaped "#" or "?"
    // would cut the name short.
    if (!Rest.startsWith('/') || Rest.contains('?') || Rest.contains('#'))
        return NotLocal();
    const QByteArray Bytes = QByteArray::fromPercentEncoding(Rest);
    if (Bytes.startsWith("//"))
        return NotLocal(); // "//server/share": another computer's share
    if (Bytes.contains('\0'))
        return Refuse(Refusal, TDropRefusal::NulByte, EscapedFileName(Bytes));
    if (!IsTextFileName(Bytes))
        return Refuse(Refusal, TDropRefusal::NotText, TNamespace::FromPathBytes(Bytes).FullPath);
    Path = Bytes;
    return true;
}

QStringList FilesFromMimeData(const QMimeData *Data, bool *Cut, QList<TDropRefusal> *Refused)
{
    QStringList Paths;
    if (Cut)
        *Cut = false;
    if (!Data)
        return Paths;
    QList<QByteArray> Lines = Data->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
    if (Lines.size() > 1 || !Lines.value(0).trimmed().isEmpty()) {
        if (Cut)
            *Cut = Lines.value(0).trimmed() == "cut";
        Lines.removeFirst();
    } else {
        Lines = Data->data(QStringLiteral("text/uri-list")).split('\n');
        // Lines starting with "#" are comments of the list.
        Lines.removeIf([](const QByteArray &Line) { return Line.trimmed().startsWith('#'); });
    }
    for (const QByteArray &Line : Lines) {
        if (Line.trimmed().isEmpty())
            continue;
        QByteArray Path;
        TDropRefusal Refusal;
        // A dropped path is a path the user gave: "link/.." goes where the system goes.
        if (LocalPathOfAddress(Line, Path, &Refusal))
            Paths << FileNameText(ResolveUserPath(Path));
        else if (Refused)
            *Refused << Refusal;
    }
    return Paths;
}

bool NamesDroppedItems(const QMimeData *Data)
{
    QList<TDropRefusal> Refused;
    return !FilesFromMimeData(Data, nullptr, &Refused).isEmpty() || !Refused.isEmpty();
}

#include "platform/files/RenameNoReplace.h"

#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

// Makes Dst as an empty file of ours, noted in the journal first; Reserved
// (when given) receives it. False (errno set, the note forgotten) when the name
// is taken or refused.
bool Reserve(const QByteArray &Dst, struct stat *Reserved)
{
    if (!NoteReservation(Dst))
        return false;
    const int Fd = ::open(Dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) {
        const int Error = errno;
        ForgetReservation(Dst);
        errno = Error;
        return false;
    }
    if (Reserved && ::fstat(Fd, Reserved) != 0)
        Reserved->st_nlink = 0;
    ::close(Fd);
    return true;
}

bool FolderIsEmpty(const QByteArray &Path)
{
    std::vector<TFolderEntry> Entries;
    return ListFolderBytes(Path, Entries) && Entries.empty();
}

// The file system lacks the call (FAT and exFAT through FUSE, some shares).
bool Unsupported(int Error)
{
    return Error == EINVAL || Error == ENOSYS || Error == EOPNOTSUPP || Error == EPERM;
}

// Without a no-replace rename and without links: the target name is reserved
// by an exclusive create (noted in the journal first, so a kill leaves nothing
// the next start does not clear), and the source renamed over the reservation
// only while it is still that empty file of ours. A folder renames plainly once
// its name is seen free: such file systems refuse a folder over a folder. A
// folder that holds entries is not renamed where the driver would lose them.
bool RenameOverReservation(const QByteArray &Src, const QByteArray &Dst, const struct stat &Source)
{
    struct stat St;
    if (S_ISDIR(Source.st_mode)) {
        if (::lstat(Dst.constData(), &St) == 0) {
            errno = EEXIST;
            return false;
        }
        if (FolderRenameLosesEntries(Dst)) {
            if (!FolderIsEmpty(Src)) {
                errno = EFolderRename;
                return false;
            }
            // A name the driver refuses would lose the folder: it is tried first.
            if (::mkdir(Dst.constData(), 0700) != 0 || ::rmdir(Dst.constData()) != 0)
                return false;
        }
        return ::rename(Src.constData(), Dst.constData()) == 0;
    }
    // The FAT driver through FUSE mixes up the data of a file renamed over
    // another that is being read, and loses a file renamed onto a name it
    // refuses: there the name is tried by an exclusive create, let go, and the
    // file renamed onto it while it is free.
    if (FolderRenameLosesEntries(Dst)) {
        if (!Reserve(Dst, nullptr))
            return false;
        int Error = ::unlink(Dst.constData()) == 0 ? 0 : errno;
        ForgetReservation(Dst);
        if (Error == 0 && ::rename(Src.constData(), Dst.constData()) != 0)
            Error = errno;
        errno = Error;
        return Error == 0;
    }
    struct stat Reserved;
    if (!Reserve(Dst, &Reserved))
        return false;
    const bool Known = Reserved.st_nlink != 0;
    const auto Ours = [&] {
        struct stat Now;
        // Through FUSE an inode number lasts only while the kernel holds it.
        return Known && ::lstat(Dst.constData(), &Now) == 0 && S_ISREG(Now.st_mode) && Now.st_size == 0 &&
               Now.st_dev == Reserved.st_dev &&
               (Now.st_ino == Reserved.st_ino || LooseFileStamps(quint64(Now.st_dev)));
    };
    int Error = 0;
    if (!Ours())
        Error = EEXIST; // another program put its own file there: it stays
    else if (::rename(Src.constData(), Dst.constData()) != 0) {
        Error = errno;
        if (Ours())
            ::unlink(Dst.constData());
    }
    ForgetReservation(Dst);
    errno = Error;
    return Error == 0;
}

} // namespace

bool RenameNoReplace(const QString &From, const QString &To)
{
    return RenameNoReplace(QFile::encodeName(From), QFile::encodeName(To));
}

bool RenameNoReplace(const QByteArray &Src, const QByteArray &Dst)
{
    if (Src.isEmpty() || Dst.isEmpty()) {
        errno = ENOENT;
        return false;
    }
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, Src.constData(), AT_FDCWD, Dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
#endif
    struct stat Source;
    if (::lstat(Src.constData(), &Source) != 0)
        return false;
    // link() refuses an existing target, so nothing is ever replaced.
    if (!S_ISDIR(Source.st_mode)) {
        if (link(Src.constData(), Dst.constData()) == 0) {
            if (unlink(Src.constData()) != 0) {
                const int Error = errno;
                unlink(Dst.constData());
                errno = Error;
                return false;
            }
            return true;
        }
        if (!Unsupported(errno))
            return false;
    }
    return RenameOverReservation(Src, Dst, Source);
}

int RenameInTwoSteps(const std::vector<TTwoStepRename> &Files, int &Renamed, QString &FailedTarget)
{
    Renamed = 0;
    std::vector<QString> Parked(Files.size());
    auto PutBack = [&](size_t From) {
        for (size_t m = From; m < Files.size(); ++m)
            if (!Parked[m].isEmpty())
                RenameNoReplace(Parked[m], Files[m].Path);
    };
    for (size_t m = 0; m < Files.size(); ++m) {
        const QFileInfo Info(Files[m].Path);
        for (int k = 0; Parked[m].isEmpty() && k < 1000; ++k) {
            const QString Name = Info.path() + QStringLiteral("/.%1.%2.renaming").arg(Info.fileName()).arg(k);
            if (!QFileInfo::exists(Name) && !QFileInfo(Name).isSymLink() && RenameNoReplace(Files[m].Path, Name))
                Parked[m] = Name;
        }
        if (Parked[m].isEmpty()) {
            PutBack(0);
            FailedTarget = Files[m].Target;
            return int(m);
        }
    }
    for (size_t m = 0; m < Files.size(); ++m) {
        const TTwoStepRename &File = Files[m];
        QString Target = File.Target;
        for (int k = 1;; ++k) {
            if (!QFileInfo::exists(Target) && !QFileInfo(Target).isSymLink()) {
                if (RenameNoReplace(Parked[m], Target)) {
                    Renamed += Target != File.Path;
                    break;
                }
                if (!QFileInfo::exists(Target)) {
                    PutBack(m);
                    FailedTarget = Target;
                    return int(m);
                }
            }
            if (k > 1000000 || !File.Numbered) {
                PutBack(m);
                FailedTarget = Target;
                return int(m);
            }
            Target = File.Numbered(k);
            // Numbering came back to the file's own name: it keeps it.
            if (Target.compare(File.Path, Qt::CaseInsensitive) == 0)
                Target = File.Path;
        }
    }
    return -1;
}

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

namespace {

bool Present(const QString &Path)
{
    const QFileInfo Info(Path);
    return Info.exists() || Info.isSymLink();
}

} // namespace

TRenameOutcome RenameFilesInTwoSteps(const std::vector<TRenameItem> &Items,
                                     const std::function<void(const char *Step)> &OnStep)
{
    TRenameOutcome Outcome;
    std::vector<QString> Parked(Items.size());
    const auto Step = [&](const char *Name) {
        if (OnStep)
            OnStep(Name);
    };
    // Item At failed; the files parked from From on, not yet placed, go back
    // under their names.
    const auto Fail = [&](size_t From, size_t At, const QString &Target) {
        for (size_t m = From; m < Items.size(); ++m) {
            if (Parked[m].isEmpty())
                continue;
            QString Said;
            if (PutAsideBack(Parked[m], Items[m].Path, &Said).isEmpty())
                Outcome.Said << QStringLiteral("%1 仍在 %2").arg(Items[m].Path, Parked[m]);
            else if (!Said.isEmpty())
                Outcome.Said << Said;
        }
        Outcome.Ok = false;
        Outcome.Failed = int(At);
        Outcome.Target = Target;
        return Outcome;
    };
    for (size_t m = 0; m < Items.size(); ++m) {
        const QString &Path = Items[m].Path;
        for (int Try = 0; Parked[m].isEmpty() && Try < 100; ++Try) {
            const QString Aside = AsideName(Path);
            if (!NoteAsideFile(Aside, Path))
                break;
            Step("noted");
            if (RenameNoReplace(Path, Aside)) {
                Parked[m] = Aside;
                Step("parked");
            } else {
                const bool Taken = errno == EEXIST;
                ForgetTempFile(Aside);
                if (!Taken)
                    break;
            }
        }
        if (Parked[m].isEmpty())
            return Fail(0, m, Items[m].NameFor(0));
    }
    for (size_t m = 0; m < Items.size(); ++m) {
        QString Target = Items[m].NameFor(0);
        for (int Try = 1;; ++Try) {
            if (!Present(Target)) {
                if (RenameNoReplace(Parked[m], Target)) {
                    Step("placed");
                    ForgetTempFile(Parked[m]);
                    Parked[m].clear();
                    Outcome.Renamed += Target != Items[m].Path;
                    break;
                }
                if (errno != EEXIST)
                    return Fail(m, m, Target);
            }
            if (Try > 1000000)
                return Fail(m, m, Target);
            Target = Items[m].NameFor(Try);
        }
    }
    return Outcome;
}

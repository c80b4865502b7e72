#include "platform/files/SaveOver.h"

#include "platform/files/RenameNoReplace.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"

#include <QFile>

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The lock on the file's own inode: short waits while another save of the
// suite finishes its rename; after about two seconds the check goes on without it.
bool LockFile(int Fd)
{
    for (int Try = 0; Try < 200; ++Try) {
        if (::flock(Fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const timespec Pause{0, 10 * 1000 * 1000};
        ::nanosleep(&Pause, nullptr);
    }
    return false;
}

bool SameFile(const struct stat &A, const struct stat &B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// A second name for File beside it holding the same bytes: a hard link where
// the file system has them, else a copy. The name is hidden and noted in the
// temporary-file journal before it is made, so a start removes it when this
// process ends before it was dealt with. Empty when it cannot be made.
QString KeepOriginalBeside(const QString &File)
{
    for (int Try = 0; Try < 10; ++Try) {
        const QString Keep = AsideName(File);
        if (!NoteAsidesDropped({Keep}))
            return QString();
        if (::link(QFile::encodeName(File).constData(), QFile::encodeName(Keep).constData()) == 0)
            return Keep;
        const int Error = errno;
        // A copy keeps the original's times and mode.
        if (Error != EEXIST && CopyEntryBytes(QFile::encodeName(File), QFile::encodeName(Keep), false) &&
            QFileInfo(Keep).size() == QFileInfo(File).size())
            return Keep;
        if (Error != EEXIST)
            QFile::remove(Keep);
        ForgetTempFile(Keep);
        if (Error != EEXIST)
            return QString();
    }
    return QString();
}

// The kept original when the trash does not take it: under the visible name
// "~" and its name beside the picture, no longer noted for removal; its path.
QString ShowKeptOriginal(const QString &Keep, const QString &File)
{
    const QFileInfo Info(File);
    QString Shown = Keep;
    for (int Try = 0; Try < 100; ++Try) {
        const QString Name =
            Info.absolutePath() + QLatin1Char('/') + FreeNameIn(Info.absolutePath(), QStringLiteral("~") + Info.fileName());
        if (RenameNoReplace(Keep, Name)) {
            Shown = Name;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    // Still hidden: the next start shows it or trashes it.
    if (Shown != Keep)
        ForgetTempFile(Keep);
    return Shown;
}

} // namespace

int ReplaceIfUnchanged(const QByteArray &Temp, const QByteArray &Target, const TFileStamp &Read)
{
    if (Read.Empty())
        return std::rename(Temp.constData(), Target.constData()) == 0 ? 0 : errno;
    int Fd;
    do
        Fd = ::open(Target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0 && errno == ENOENT)
        return EEXIST; // the file that was read is gone
    struct stat Held{}, Named{};
    bool Unchanged = true;
    if (Fd >= 0) {
        // Unlocked when closed; a file that takes no lock is still checked.
        LockFile(Fd);
        Unchanged = ::fstat(Fd, &Held) == 0 && TFileStamp::Of(Held) == Read;
    }
    // The name must still hold that very file (another save renames a new one over it).
    Unchanged = Unchanged && ::stat(Target.constData(), &Named) == 0 && TFileStamp::Of(Named) == Read &&
                (Fd < 0 || SameFile(Held, Named));
    int Result = EEXIST;
    // The FAT driver through FUSE writes an open file's old entry back when it
    // is closed after a rename over it: the file is let go first there.
    if (Fd >= 0 && FolderRenameLosesEntries(Target)) {
        ::close(Fd);
        Fd = -1;
    }
    if (Unchanged)
        Result = std::rename(Temp.constData(), Target.constData()) == 0 ? 0 : errno;
    if (Fd >= 0)
        ::close(Fd);
    return Result;
}

int SaveOverWith(const QString &Target, const TFileStamp &Read, const std::function<bool(const QString &Temp)> &Write)
{
    const QString Temp = CreateHiddenTempFile(Target, QFileInfo(Target).suffix());
    if (Temp.isEmpty())
        return errno ? errno : EIO;
    const QByteArray TempBytes = QFile::encodeName(Temp);
    int Result = -1;
    bool Written = false;
    try {
        Written = Write(Temp);
    } catch (...) {
        Written = false;
    }
    if (Written) {
        // The picture keeps its file's mode.
        struct stat Info;
        if (::stat(QFile::encodeName(Target).constData(), &Info) == 0)
            ::chmod(TempBytes.constData(), (Info.st_mode & 07777) | S_IWUSR);
        Result = ReplaceIfUnchanged(TempBytes, QFile::encodeName(Target), Read);
    }
    if (Result != 0)
        ::unlink(TempBytes.constData());
    ForgetTempFile(Temp);
    return Result;
}

QString ChangedMeanwhileText()
{
    return QStringLiteral("该图片在打开后已被其他程序修改或替换，没有覆盖");
}

bool SaveOverOriginalToTrash(const QString &Real, const TFileStamp &Read, const std::function<bool()> &GoOnWithout,
                             const std::function<bool(const TFileStamp &Read)> &Save, TTrashedOriginal &Outcome)
{
    Outcome = TTrashedOriginal();
    // The second name changes the file's change time, not the file: the stamp
    // the save checks takes that in.
    const TFileStamp Before = TFileStamp::Of(Real);
    const QString Old = KeepOriginalBeside(Real);
    if (Old.isEmpty() && !GoOnWithout()) {
        Outcome.Declined = true;
        return false;
    }
    const TFileStamp Linked = Old.isEmpty() ? Read : TFileStamp::AfterOwnChange(Read, Before, Real);
    Outcome.Saved = Save(Linked);
    if (Old.isEmpty())
        return Outcome.Saved;
    if (!Outcome.Saved) {
        // Nothing replaced: the second name goes again.
        const TFileStamp Kept = TFileStamp::Of(Real);
        QFile::remove(Old);
        ForgetTempFile(Old);
        Outcome.AfterFailure = TFileStamp::AfterOwnChange(Linked, Kept, Real);
    } else if (MoveToTrashAs(Old, Real, &Outcome.Why)) {
        ForgetTempFile(Old);
        Outcome.Trashed = true;
    } else {
        Outcome.KeptAs = ShowKeptOriginal(Old, Real);
    }
    return Outcome.Saved;
}

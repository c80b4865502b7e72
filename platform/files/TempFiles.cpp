#include "platform/files/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex JournalLock;
int JournalFd = -1;
pid_t JournalPid = 0; // a forked child writes a journal of its own

QString JournalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Varnel/TempFiles");
}

// One line per change: "+" or "-" and the percent-encoded path, written in one
// write so a kill never leaves half a line that could name another file.
void Append(char Op, const QString &Path)
{
    std::lock_guard<std::mutex> Guard(JournalLock);
    if (JournalFd >= 0 && JournalPid != ::getpid()) {
        // The parent's lock stays with the parent's descriptor.
        ::close(JournalFd);
        JournalFd = -1;
    }
    if (JournalFd < 0) {
        const QString Folder = JournalFolder();
        QDir().mkpath(Folder);
        const QByteArray Name =
            QFile::encodeName(Folder + QStringLiteral("/%1-%2.journal")
                                           .arg(::getpid())
                                           .arg(QRandomGenerator::global()->generate(), 0, 36));
        const int Fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (Fd < 0)
            return;
        // A start's clean-up may have taken the new file before the lock: it must still be there.
        struct stat Info;
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(Fd, &Info) != 0 || Info.st_nlink == 0) {
            ::close(Fd);
            return;
        }
        JournalFd = Fd;
        JournalPid = ::getpid();
    }
    const QByteArray Line = Op + QFile::encodeName(QFileInfo(Path).absoluteFilePath()).toPercentEncoding("/") + '\n';
    const int Saved = errno;
    while (::write(JournalFd, Line.constData(), size_t(Line.size())) < 0 && errno == EINTR) {
    }
    errno = Saved;
}

QString RandomPart()
{
    static const char Chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString Part;
    for (int i = 0; i < 6; ++i)
        Part += QLatin1Char(Chars[QRandomGenerator::global()->bounded(int(sizeof Chars - 1))]);
    return Part;
}

QString HiddenName(const QString &Target, const QString &Suffix)
{
    const QFileInfo Info(Target);
    return Info.absolutePath() + QStringLiteral("/.") + Info.completeBaseName() + QLatin1Char('.') + RandomPart() +
           (Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix);
}

// Removes a noted leftover: a hidden file, or a hidden folder with what it holds.
bool RemoveLeftover(const QString &Path)
{
    const QFileInfo Info(Path);
    if (!Info.fileName().startsWith(QLatin1Char('.')) || Info.fileName() == QLatin1String(".") ||
        Info.fileName() == QLatin1String(".."))
        return false;
    if (Info.isDir() && !Info.isSymLink())
        return QDir(Path).removeRecursively();
    return (Info.exists() || Info.isSymLink()) && QFile::remove(Path);
}

} // namespace

QString CreateHiddenTempFile(const QString &Target, const QString &Suffix)
{
    for (int Try = 0; Try < 32; ++Try) {
        const QString Name = HiddenName(Target, Suffix);
        const QByteArray Native = QFile::encodeName(Name);
        const int Fd = ::open(Native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd >= 0) {
            ::close(Fd);
            NoteTempFile(Name);
            return Name;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString CreateHiddenTempFolder(const QString &Target)
{
    for (int Try = 0; Try < 32; ++Try) {
        const QString Name = HiddenName(Target, QString());
        if (::mkdir(QFile::encodeName(Name).constData(), 0700) == 0) {
            NoteTempFile(Name);
            return Name;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

void NoteTempFile(const QString &Path) { Append('+', Path); }

void ForgetTempFile(const QString &Path) { Append('-', Path); }

int RemoveLeftTempFiles()
{
    int Removed = 0;
    const QDir Folder(JournalFolder());
    for (const QFileInfo &Journal : Folder.entryInfoList({QStringLiteral("*.journal")}, QDir::Files)) {
        const QByteArray Name = QFile::encodeName(Journal.absoluteFilePath());
        const int Fd = ::open(Name.constData(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0)
            continue;
        // A held lock: its process still runs (this one among them).
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(Fd);
            continue;
        }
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
        QStringList Order;
        QSet<QString> Pending;
        for (const QByteArray &Line : Text.split('\n')) {
            if (Line.size() < 2 || (Line[0] != '+' && Line[0] != '-'))
                continue;
            const QString Path = QFile::decodeName(QByteArray::fromPercentEncoding(Line.mid(1)));
            if (Line[0] == '+') {
                if (!Pending.contains(Path))
                    Order << Path;
                Pending.insert(Path);
            } else {
                Pending.remove(Path);
            }
        }
        for (const QString &Path : Order)
            if (Pending.contains(Path) && RemoveLeftover(Path))
                ++Removed;
        ::unlink(Name.constData());
        ::close(Fd);
    }
    return Removed;
}

QString FileErrorText(int Errno)
{
    switch (Errno) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EFBIG: return QStringLiteral("文件超出了允许的大小");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case EACCES:
    case EPERM: return QStringLiteral("没有写入权限");
    case ENOENT: return QStringLiteral("文件夹不存在");
    case EIO: return QStringLiteral("磁盘读写错误");
    default: return QString::fromLocal8Bit(std::strerror(Errno));
    }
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
    const char *P = Data.constData();
    qsizetype Left = Data.size();
    while (Ok && Left > 0) {
        const ssize_t N = ::write(Fd, P, size_t(Left));
        if (N < 0 && errno == EINTR)
            continue;
        Ok = N > 0;
        if (Ok) {
            P += N;
            Left -= N;
        } else {
            Error = N < 0 ? errno : ENOSPC;
        }
    }
    if (Ok && Existed) {
        if (::fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
            // Not our file to give away: it keeps our ownership.
        }
        Ok = ::fchmod(Fd, Old.st_mode & 07777) == 0;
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

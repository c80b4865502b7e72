#include "platform/files/FileErrors.h"
#include "platform/classes/SmallFile.h"
#include "platform/classes/Streams.h"

#include <QFile>
#include <QHash>

#include <mutex>
#include <sys/sysmacros.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// A name a FAT or exFAT volume cannot hold for its characters.
bool HasFatForbidden(const QByteArray &Name)
{
    for (const char C : Name)
        if ((C > 0 && C < 0x20) || std::strchr(":?*\"<>|\\", C))
            return true;
    return false;
}

// The FAT driver through FUSE holds names of ASCII characters only.
bool IsAscii(const QByteArray &Name)
{
    for (const char C : Name)
        if (static_cast<unsigned char>(C) >= 0x80)
            return false;
    return true;
}

// FAT and exFAT hold at most 255 UTF-16 units a name.
bool TooLongForFat(const QByteArray &Name)
{
    return QString::fromUtf8(Name).size() > 255;
}

QByteArray ParentFolder(const QByteArray &Path)
{
    const qsizetype Slash = Path.lastIndexOf('/');
    return Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Path.left(Slash);
}

// The file-system type of the mount holding Path, as /proc/self/mountinfo names it.
QByteArray MountType(const QByteArray &Path)
{
    char Real[PATH_MAX];
    if (!::realpath(ParentFolder(Path).constData(), Real))
        return QByteArray();
    const QByteArray At(Real);
    QFile Info(QStringLiteral("/proc/self/mountinfo"));
    if (!Info.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray Best, Type;
    for (const QByteArray &Line : Info.readAll().split('\n')) {
        const QList<QByteArray> Fields = Line.split(' ');
        const qsizetype Dash = Fields.indexOf("-");
        if (Fields.size() < 5 || Dash < 0 || Dash + 1 >= Fields.size())
            continue;
        // Mount points escape blanks and the like as octal.
        QByteArray Point = Fields[4];
        Point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        const bool Holds = Point == "/" || At == Point || At.startsWith(Point + '/');
        if (Holds && Point.size() >= Best.size()) {
            Best = Point;
            Type = Fields[Dash + 1];
        }
    }
    return Type;
}

bool OnFatVolume(const QByteArray &Path)
{
    struct statfs Fs;
    if (::statfs(ParentFolder(Path).constData(), &Fs) == 0 && Fs.f_type == 0x4d44) // MSDOS_SUPER_MAGIC
        return true;
    const QByteArray Type = MountType(Path);
    return Type == "vfat" || Type == "msdos" || Type == "fuse.fusefat";
}

} // namespace

bool FolderRenameLosesEntries(const QByteArray &Path)
{
    // Only a FUSE volume can be served by that driver: others are known by one statfs.
    struct statfs Fs;
    if (::statfs(ParentFolder(Path).constData(), &Fs) == 0 && Fs.f_type != 0x65735546) // FUSE_SUPER_MAGIC
        return false;
    return MountType(Path) == "fuse.fusefat";
}

int VolumeRefusal(const QByteArray &Path, int Errno)
{
    const QByteArray Name = Path.mid(Path.lastIndexOf('/') + 1);
    switch (Errno) {
    case ENOENT: {
        // A missing folder is what it says.
        struct stat St;
        if (::stat(ParentFolder(Path).constData(), &St) != 0 || !S_ISDIR(St.st_mode))
            return Errno;
        [[fallthrough]];
    }
    case EPERM:
    case EINVAL:
    case EILSEQ:
    case ENAMETOOLONG:
        if (HasFatForbidden(Name) || (Errno != ENAMETOOLONG && !IsAscii(Name) && MountType(Path) == "fuse.fusefat"))
            return EILSEQ;
        if (TooLongForFat(Name) || Errno == ENAMETOOLONG)
            return ENAMETOOLONG;
        return Errno;
    case EFBIG:
        return OnFatVolume(Path) ? EFatFileSize : Errno;
    default:
        return Errno;
    }
}

bool LooseFileStamps(quint64 Device)
{
    static std::mutex Lock;
    static QHash<quint64, bool> Known;
    // The mount table signals every mount and unmount: a device number freed
    // by an unmount may come back as another kind of volume.
    static const int Mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    std::lock_guard<std::mutex> Guard(Lock);
    if (Mounts >= 0) {
        pollfd Changed{Mounts, POLLPRI, 0};
        if (::poll(&Changed, 1, 0) > 0 && (Changed.revents & (POLLPRI | POLLERR))) {
            Known.clear();
            ::lseek(Mounts, 0, SEEK_SET);
            char Drain[4096];
            while (::read(Mounts, Drain, sizeof Drain) > 0) {
            }
        }
    }
    if (const auto It = Known.constFind(Device); It != Known.cend())
        return *It;
    bool Loose = false;
    QFile Info(QStringLiteral("/proc/self/mountinfo"));
    const QByteArray Id = QByteArray::number(major(dev_t(Device))) + ':' + QByteArray::number(minor(dev_t(Device)));
    if (Info.open(QIODevice::ReadOnly))
        for (const QByteArray &Line : Info.readAll().split('\n')) {
            const QList<QByteArray> Fields = Line.split(' ');
            const qsizetype Dash = Fields.indexOf("-");
            if (Fields.size() < 3 || Fields[2] != Id || Dash < 0 || Dash + 1 >= Fields.size())
                continue;
            const QByteArray Type = Fields[Dash + 1];
            Loose = Type == "vfat" || Type == "msdos" || Type == "exfat" || Type == "fuse" || Type == "fuseblk" ||
                    Type.startsWith("fuse.");
            break;
        }
    Known.insert(Device, Loose);
    return Loose;
}

bool ModeNotKept(const QByteArray &Path, int Errno)
{
    if (Errno == ENOSYS || Errno == EOPNOTSUPP || Errno == ENOTSUP)
        return true;
    if (Errno != EPERM)
        return false;
    struct stat St;
    return ::lstat(Path.constData(), &St) == 0 && (St.st_uid == ::geteuid() || ::geteuid() == 0);
}

QString FileReadErrorText(int Errno)
{
    if (Errno == ENOENT)
        return QStringLiteral("文件不存在");
    // A read refused by the file's mode is a read right, not a write right.
    return FileErrorText(Errno == EACCES ? ENotReadable : Errno);
}

void LoadSmallFile(TMemoryStream &Stream, const QString &FileName, int64_t Limit)
{
    QByteArray Bytes;
    if (const int Error = ReadSmallFile(FileName, Limit, Bytes))
        throw EFOpenError(QStringLiteral("无法读取“%1”：%2").arg(FileName, FileReadErrorText(Error)));
    TCustomMemoryStream View(Bytes.constData(), Bytes.size());
    Stream.LoadFromStream(View);
    Stream.SetPosition(0);
}

QString FileErrorText(int Errno)
{
    switch (Errno) {
    case 0: return QStringLiteral("未知错误");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EFBIG: return QStringLiteral("文件超出了允许的大小");
    case EFatFileSize: return QStringLiteral("文件大于4 GB，FAT32格式的磁盘放不下");
    case EROFS: return QStringLiteral("该磁盘是只读的");
    case EACCES: return QStringLiteral("没有写入权限");
    case EPERM: return QStringLiteral("该磁盘或文件不允许此操作");
    case ENOENT: return QStringLiteral("文件夹不存在");
    case EIO: return QStringLiteral("磁盘读写错误");
    case ENotCopyable: return QStringLiteral("不是普通文件（设备、管道或套接字）");
    case EEmptyFile: return QStringLiteral("文件是空的（0 字节）");
    case ENotReadable: return QStringLiteral("没有读取权限");
    case ETempJournal: return QStringLiteral("无法记录临时文件（缓存文件夹所在的磁盘已满或无法写入）");
    case ENoLinksHere: return QStringLiteral("该磁盘不能存放链接");
    case ENOTEMPTY:
    case EEXIST: return QStringLiteral("目标已存在");
    case EXDEV: return QStringLiteral("不能跨磁盘移动");
    case EISDIR: return QStringLiteral("目标是一个文件夹");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case ENAMETOOLONG: return QStringLiteral("文件名太长，该磁盘放不下");
    case EILSEQ: return QStringLiteral("文件名中有该磁盘不能存放的字符（: ? * \" < > | \\ 之类）");
    case ELOOP: return QStringLiteral("链接层次太多");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正在使用中");
    case EMLINK: return QStringLiteral("文件夹中的项目太多");
    case ENOMEM: return QStringLiteral("内存不足");
    case EINVAL: return QStringLiteral("文件名无效或该磁盘不支持此操作");
    case ENOSYS:
    case EOPNOTSUPP: return QStringLiteral("该磁盘不支持此操作");
    case EFolderRename: return QStringLiteral("该磁盘的驱动程序重命名文件夹时会丢失其中的文件");
    default: return QStringLiteral("系统错误（错误代码 %1）").arg(Errno);
    }
}

#include "platform/rtl/PathAlias.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QStringList AliasFolderCandidates()
{
    QStringList Folders;
    const QString Cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!Cache.isEmpty())
        Folders << QDir::cleanPath(Cache) + QStringLiteral("/Varnel/Names");
    Folders << QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/ovix-names-") + QString::number(geteuid());
    return Folders;
}

bool IsPrivateFolder(const QString &Folder)
{
    struct stat Info{};
    if (lstat(QFile::encodeName(Folder).constData(), &Info) != 0)
        return false;
    return S_ISDIR(Info.st_mode) && Info.st_uid == geteuid() && (Info.st_mode & 022) == 0;
}

namespace {

bool IsHexDigits(const QString &Text, qsizetype From, qsizetype Count)
{
    if (Text.size() < From + Count)
        return false;
    for (qsizetype I = From; I < From + Count; ++I) {
        const char16_t C = Text[I].unicode();
        if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f')))
            return false;
    }
    return true;
}

// An alias's own name: 16 lower-case hex digits, then perhaps an ASCII extension.
bool IsAliasName(const QString &Name)
{
    if (!IsHexDigits(Name, 0, 16))
        return false;
    if (Name.size() == 16)
        return true;
    if (Name[16] != QLatin1Char('.'))
        return false;
    for (qsizetype I = 17; I < Name.size(); ++I)
        if (Name[I].unicode() >= 128 || Name[I] == QLatin1Char('/'))
            return false;
    return true;
}

// A program's run folder: "run-" and 16 hex digits; "tmp-" while it is being made.
bool IsRunFolderName(const QString &Name, const char *Prefix = "run-")
{
    return Name.size() == 20 && Name.startsWith(QLatin1String(Prefix)) && IsHexDigits(Name, 4, 16);
}

const char LockName[] = "/.lock";

// Removes what lies directly in Folder (links, the lock file), then Folder itself.
void RemoveRunFolder(const std::string &Folder)
{
    if (DIR *D = ::opendir(Folder.c_str())) {
        while (const dirent *Entry = ::readdir(D))
            if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0)
                ::unlinkat(::dirfd(D), Entry->d_name, 0);
        ::closedir(D);
    }
    ::rmdir(Folder.c_str());
}

// This process's run folder name: "run-", its id and the low bits of its start time
// (so a later process with the same id never takes it for its own), as 16 hex digits.
QString ProcessRunName()
{
    const pid_t Pid = ::getpid();
    unsigned long long Start = 0;
    QFile Stat(QStringLiteral("/proc/self/stat"));
    if (Stat.open(QIODevice::ReadOnly)) {
        // The fields after the command's closing parenthesis; the start time is the 20th of them.
        const QByteArray Text = Stat.readAll();
        const QList<QByteArray> Fields = Text.mid(Text.lastIndexOf(')') + 2).split(' ');
        if (Fields.size() > 19)
            Start = Fields[19].toULongLong();
    }
    return QStringLiteral("run-%1%2")
        .arg(quint32(Pid), 8, 16, QLatin1Char('0'))
        .arg(quint32(Start), 8, 16, QLatin1Char('0'));
}

// The run folders of this process known to this copy of the code, with the
// descriptor that holds the lock where this copy made it (-1 otherwise).
struct TRunFolders {
    std::mutex Lock;
    pid_t Pid = 0;
    QString Name;
    std::map<QString, QString> ByBase;
    std::vector<std::pair<std::string, int>> Made;
    // Caller holds Lock, or no other thread runs any more.
    void RemoveAll()
    {
        // A forked child leaves its parent's folders alone.
        if (Pid != ::getpid() || Name.isEmpty())
            return;
        QStringList Folders;
        for (const auto &[Base, Folder] : ByBase)
            Folders << Folder;
        for (const QString &Base : AliasFolderCandidates())
            Folders << Base + QLatin1Char('/') + Name;
        for (const QString &Folder : Folders)
            if (IsPrivateFolder(Folder))
                RemoveRunFolder(QFile::encodeName(Folder).toStdString());
        for (const auto &[Folder, Fd] : Made)
            if (Fd >= 0)
                ::close(Fd);
        Made.clear();
        ByBase.clear();
    }
    ~TRunFolders()
    {
        // A module's copy, unloaded or not, leaves the process's folder to the program.
        if (InMainProgram())
            RemoveAll();
    }
    static bool InMainProgram()
    {
        Dl_info Info{};
        link_map *Mine = nullptr, *Main = nullptr;
        void *Program = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
        const bool Known = ::dladdr1(reinterpret_cast<void *>(&ProcessRunName), &Info, reinterpret_cast<void **>(&Mine),
                                     RTLD_DL_LINKMAP) != 0 &&
                           Program && ::dlinfo(Program, RTLD_DI_LINKMAP, &Main) == 0;
        if (Program)
            ::dlclose(Program);
        return !Known || Mine == Main;
    }
};

TRunFolders &RunFolders()
{
    static TRunFolders Folders;
    if (Folders.Pid != ::getpid()) {
        // A forked child has a run folder of its own.
        Folders.Pid = ::getpid();
        Folders.Name = ProcessRunName();
        Folders.ByBase.clear();
        Folders.Made.clear();
    }
    return Folders;
}

// Made when the code is loaded, so the program's copy removes the process's folder at
// its end even when only a module's copy made it.
[[maybe_unused]] const bool RunFoldersMade = (RunFolders(), true);

// Takes this process's folder Final in Base when it is there: a private folder whose
// lock this process holds (another copy of the code made it), or one left by an ended
// process of the same name, whose lock is taken. False when it is not there.
bool AdoptRunFolder(const QString &Final, int &LockFd)
{
    if (!IsPrivateFolder(Final))
        return false;
    const int Fd = ::open((QFile::encodeName(Final).toStdString() + LockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (Fd < 0)
        return false;
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) {
        LockFd = Fd;
        return true;
    }
    ::close(Fd);
    LockFd = -1;
    return errno == EWOULDBLOCK;
}

// Makes this process's run folder Final (or takes it, when another copy of the code
// made it) and its lock; false when that fails. The folder is made under a "tmp-"
// name and renamed once locked, so every "run-" folder is locked from the moment it
// can be seen.
bool MakeRunFolder(const QString &Base, const QString &Final, int &LockFd)
{
    for (int Try = 0; Try < 8; ++Try) {
        if (AdoptRunFolder(Final, LockFd))
            return true;
        const QString Id = QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const std::string Temp = QFile::encodeName(Base + QStringLiteral("/tmp-") + Id).toStdString();
        if (::mkdir(Temp.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const int Fd = ::open((Temp + LockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd >= 0 && ::flock(Fd, LOCK_EX | LOCK_NB) == 0 &&
            ::rename(Temp.c_str(), QFile::encodeName(Final).constData()) == 0) {
            LockFd = Fd;
            return true;
        }
        if (Fd >= 0)
            ::close(Fd);
        RemoveRunFolder(Temp);
    }
    return false;
}

} // namespace

void PruneAliasFolder(const QString &Base)
{
    const QByteArray BaseBytes = QFile::encodeName(Base);
    DIR *D = ::opendir(BaseBytes.constData());
    if (!D)
        return;
    std::vector<std::string> Names;
    while (const dirent *Entry = ::readdir(D))
        Names.emplace_back(Entry->d_name);
    ::closedir(D);
    const time_t HourAgo = time(nullptr) - 60 * 60;
    for (const std::string &Name : Names) {
        const QString Wide = QFile::decodeName(QByteArray::fromStdString(Name));
        const std::string Path = BaseBytes.toStdString() + "/" + Name;
        struct stat Info{};
        if (::lstat(Path.c_str(), &Info) != 0)
            continue;
        if (S_ISLNK(Info.st_mode) && IsAliasName(Wide)) {
            // The older layout: links kept for every name ever seen.
            ::unlink(Path.c_str());
            continue;
        }
        if (!S_ISDIR(Info.st_mode) || !(IsRunFolderName(Wide) || IsRunFolderName(Wide, "tmp-")))
            continue;
        const int Fd = ::open((Path + LockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (Fd < 0) {
            // No lock file: a folder half made or half removed; left alone for a while.
            if (Info.st_mtime < HourAgo)
                RemoveRunFolder(Path);
            continue;
        }
        // A free lock: the program that made the folder has ended.
        if (::flock(Fd, LOCK_EX | LOCK_NB) == 0)
            RemoveRunFolder(Path);
        ::close(Fd);
    }
}

void RemoveAliasRunFolders()
{
    TRunFolders &Runs = RunFolders();
    const std::lock_guard<std::mutex> Guard(Runs.Lock);
    Runs.RemoveAll();
}

QString AliasRunFolder(const QString &Base)
{
    TRunFolders &Runs = RunFolders();
    const std::lock_guard<std::mutex> Guard(Runs.Lock);
    const auto Known = Runs.ByBase.find(Base);
    if (Known != Runs.ByBase.end()) {
        struct stat Info{};
        if (::lstat(QFile::encodeName(Known->second).constData(), &Info) == 0 && S_ISDIR(Info.st_mode))
            return Known->second;
    }
    PruneAliasFolder(Base);
    int Fd = -1;
    const QString Folder = Base + QLatin1Char('/') + Runs.Name;
    if (!MakeRunFolder(Base, Folder, Fd))
        return QString();
    Runs.ByBase[Base] = Folder;
    Runs.Made.emplace_back(QFile::encodeName(Folder).toStdString(), Fd);
    return Folder;
}

QString AliasRealPath(const QString &Path)
{
    if (!Path.startsWith(QLatin1Char('/')))
        return Path;
    for (const QString &Folder : AliasFolderCandidates()) {
        if (Path.size() <= Folder.size() + 1 || !Path.startsWith(Folder) || Path[Folder.size()] != QLatin1Char('/'))
            continue;
        // Folder/run-<id>/<alias>[/rest]
        const qsizetype RunStart = Folder.size() + 1;
        const qsizetype RunEnd = Path.indexOf(QLatin1Char('/'), RunStart);
        if (RunEnd < 0 || !IsRunFolderName(Path.mid(RunStart, RunEnd - RunStart)))
            return Path;
        const qsizetype Start = RunEnd + 1;
        qsizetype End = Path.indexOf(QLatin1Char('/'), Start);
        if (End < 0)
            End = Path.size();
        if (!IsAliasName(Path.mid(Start, End - Start)) || !IsPrivateAliasFolder(Folder) ||
            !IsPrivateAliasFolder(Path.left(RunEnd)))
            return Path;
        char Target[4096];
        const ssize_t Length = readlink(QFile::encodeName(Path.left(End)).constData(), Target, sizeof Target);
        if (Length <= 0 || size_t(Length) >= sizeof Target || Target[0] != '/')
            return Path;
        return QFile::decodeName(QByteArray(Target, Length)) + Path.mid(End);
    }
    return Path;
}

#include "browser/uLocalSearch.h"

#include "platform/files/ShellItems.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

QStringList SearchKeywordMasks(const QString &Text)
{
    QString Keys = Text.trimmed();
    if (Keys == QLatin1String("*") || Keys == QLatin1String("?"))
        Keys.clear();
    Keys.replace(QLatin1Char('+'), QLatin1Char(' '));
    QStringList Masks;
    for (const QString &Key : Keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString Mask = Key;
        if (!Mask.startsWith(QLatin1Char('*')) && !Mask.startsWith(QLatin1Char('?')))
            Mask.prepend(QLatin1Char('*'));
        if (!Mask.endsWith(QLatin1Char('*')) && !Mask.endsWith(QLatin1Char('?')))
            Mask.append(QLatin1Char('*'));
        Masks << Mask;
    }
    return Masks;
}

namespace {

inline unsigned char Lower(unsigned char C)
{
    return C >= 'A' && C <= 'Z' ? C + 32 : C;
}

// Bytes of the UTF-8 character at Name; a byte that starts none (a name that
// is not text) is one of its own.
inline int CharLength(const char *Name)
{
    const auto C = static_cast<unsigned char>(*Name);
    const int Length = C < 0xC0 ? 1 : C < 0xE0 ? 2 : C < 0xF0 ? 3 : 4;
    for (int i = 1; i < Length; ++i)
        if ((static_cast<unsigned char>(Name[i]) & 0xC0) != 0x80)
            return 1;
    return Length;
}

} // namespace

bool MatchFileMask(const char *Name, const char *Mask)
{
    // Greedy match with one backtrack point: the last "*" seen.
    const char *StarMask = nullptr, *StarName = nullptr;
    while (*Name) {
        if (*Mask == '*') {
            StarMask = ++Mask;
            StarName = Name;
            continue;
        }
        if (*Mask == '?') {
            const int Step = CharLength(Name);
            for (int i = 0; i < Step && *Name; ++i)
                ++Name;
            ++Mask;
            continue;
        }
        if (*Mask && Lower(static_cast<unsigned char>(*Mask)) == Lower(static_cast<unsigned char>(*Name))) {
            ++Mask;
            ++Name;
            continue;
        }
        if (!StarMask)
            return false;
        Mask = StarMask;
        Name = StarName += CharLength(StarName);
    }
    while (*Mask == '*')
        ++Mask;
    return *Mask == 0;
}

bool FileContainsText(const QByteArray &FileName, const QByteArray &Text)
{
    if (Text.isEmpty())
        return true;
    const int Fd = ::open(FileName.constData(), O_RDONLY | O_CLOEXEC);
    QFile File;
    if (Fd < 0 || !File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (Fd >= 0)
            ::close(Fd);
        return false;
    }
    const QByteArray Wanted = Text.toLower();
    auto Same = [](char A, char B) { return Lower(static_cast<unsigned char>(A)) == static_cast<unsigned char>(B); };
    QByteArray Window;
    const qsizetype Keep = Wanted.size() - 1;
    for (;;) {
        const QByteArray Chunk = File.read(1 << 16);
        if (Chunk.isEmpty())
            return false;
        Window += Chunk;
        if (std::search(Window.cbegin(), Window.cend(), Wanted.cbegin(), Wanted.cend(), Same) != Window.cend())
            return true;
        Window = Window.right(Keep);
    }
}

namespace {

struct TWalk {
    const TSearchStep &Step;
    const std::atomic<bool> &Cancel;
    const std::function<void(const QByteArray &, const QByteArray &)> &Found;
    std::string Mask;
    bool NeedStat = false;

    qint64 DateOf(int Dir, const char *Name, const struct stat &St) const
    {
        switch (Step.DateKind) {
        case 1: {
            struct statx X;
            if (statx(Dir, Name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &X) == 0 && (X.stx_mask & STATX_BTIME))
                return qint64(X.stx_btime.tv_sec) * 1000 + X.stx_btime.tv_nsec / 1000000;
            return qint64(St.st_ctim.tv_sec) * 1000 + St.st_ctim.tv_nsec / 1000000;
        }
        case 2:
            return qint64(St.st_mtim.tv_sec) * 1000 + St.st_mtim.tv_nsec / 1000000;
        default:
            return qint64(St.st_atim.tv_sec) * 1000 + St.st_atim.tv_nsec / 1000000;
        }
    }

    // False when cancelled.
    bool Folder(const std::string &Path)
    {
        DIR *D = opendir(Path.c_str());
        if (!D)
            return true;
        const int Fd = dirfd(D);
        QByteArray Shown;
        bool Go = true;
        while (dirent *E = readdir(D)) {
            if (Cancel.load(std::memory_order_relaxed)) {
                Go = false;
                break;
            }
            const char *Name = E->d_name;
            if (Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0)))
                continue;
            unsigned char Type = E->d_type;
            struct stat St;
            bool HaveStat = false;
            if (Type == DT_UNKNOWN) {
                if (fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                HaveStat = true;
                Type = S_ISDIR(St.st_mode) ? DT_DIR : S_ISREG(St.st_mode) ? DT_REG : DT_LNK;
            }
            if (Type == DT_DIR) {
                if (Step.SubFolders && !Folder(Path + '/' + Name)) {
                    Go = false;
                    break;
                }
                continue;
            }
            // Links are never followed, also not to files.
            if (Type != DT_REG || !MatchFileMask(Name, Mask.c_str()))
                continue;
            if (NeedStat) {
                if (!HaveStat && fstatat(Fd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (Step.SizeMin > 0 && St.st_size < Step.SizeMin)
                    continue;
                if (Step.SizeMax > 0 && St.st_size > Step.SizeMax)
                    continue;
                if (Step.DateKind) {
                    const qint64 When = DateOf(Fd, Name, St);
                    if (When < Step.DateFrom || When > Step.DateTo)
                        continue;
                }
            }
            // Names go on as bytes: one that is not text is found as itself, never its look-alike.
            if (Shown.isEmpty())
                Shown = QByteArray::fromStdString(Path + '/');
            const QByteArray File(Name);
            if (!Step.Content.isEmpty() && !FileContainsText(Shown + File, Step.Content))
                continue;
            Found(Shown, File);
        }
        closedir(D);
        return Go;
    }
};

} // namespace

bool RunSearchWalk(const TSearchStep &Step, const std::atomic<bool> &Cancel,
                   const std::function<void(const QByteArray &Folder, const QByteArray &Name)> &Found)
{
    TWalk Walk{Step, Cancel, Found, QFile::encodeName(Step.Mask.isEmpty() ? QStringLiteral("*") : Step.Mask)
                                        .toStdString()};
    Walk.NeedStat = Step.SizeMin > 0 || Step.SizeMax > 0 || Step.DateKind != 0;
    std::string Root = QFile::encodeName(Step.Folder).toStdString();
    while (Root.size() > 1 && Root.back() == '/')
        Root.pop_back();
    return Walk.Folder(Root);
}

// ---------------------------------------------------------------- component

TLMDSearchFileGrep::TLMDSearchFileGrep(QObject *Parent) : QObject(Parent) {}

TLMDSearchFileGrep::~TLMDSearchFileGrep()
{
    if (FCancel)
        FCancel->store(true);
    Wait();
}

void TLMDSearchFileGrep::Start(const TSearchStep &Step)
{
    Wait();
    const int Run = ++FRun;
    FCancel = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> Flag = FCancel;
    // The owner outlives the thread: its destructor cancels and waits.
    FThread = QThread::create([Flag, Step, Run, Owner = this] {
        const bool Whole = RunSearchWalk(Step, *Flag, [&](const QByteArray &Folder, const QByteArray &Name) {
            QMetaObject::invokeMethod(
                Owner,
                [Owner, Run, Folder, Name] {
                    if (Run == Owner->FRun && Owner->OnFound)
                        Owner->OnFound(Folder, Name);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(Owner, [Owner, Run, Whole] { Owner->Done(Run, !Whole); }, Qt::QueuedConnection);
    });
    FThread->start(QThread::LowestPriority);
}

void TLMDSearchFileGrep::Cancel()
{
    if (FCancel)
        FCancel->store(true);
}

void TLMDSearchFileGrep::Wait()
{
    if (!FThread)
        return;
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    ++FRun; // events still queued belong to the ended run
}

void TLMDSearchFileGrep::Done(int Run, bool Cancelled)
{
    if (Run != FRun)
        return;
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    if (Cancelled || (FCancel && FCancel->load())) {
        if (OnCancel)
            OnCancel();
    } else if (OnFinished)
        OnFinished();
}

// Every road that copies the user's files keeps their times and mode; a move
// across disks removes only what it copied, and a named pipe never holds a copy.
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uMoveMyAlbum.h"
#include "platform/files/ShellItems.h"
#include "tests/common/TestFiles.h"

#include <QMap>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dialogs_test_copy_roads {

namespace {

using testfiles::ReadRawFile;
using testfiles::WriteRawFile;

// An entry's type and mode and its times to the nanosecond.
struct TState {
    mode_t Mode = 0;
    timespec Accessed{}, Modified{};
    bool operator==(const TState &O) const
    {
        return Mode == O.Mode && Accessed.tv_sec == O.Accessed.tv_sec && Accessed.tv_nsec == O.Accessed.tv_nsec &&
               Modified.tv_sec == O.Modified.tv_sec && Modified.tv_nsec == O.Modified.tv_nsec;
    }
};

std::ostream &operator<<(std::ostream &Out, const TState &S)
{
    return Out << std::oct << S.Mode << std::dec << " a" << S.Accessed.tv_sec << '.' << S.Accessed.tv_nsec << " m"
               << S.Modified.tv_sec << '.' << S.Modified.tv_nsec;
}

TState StateOf(const QByteArray &Path)
{
    struct stat St;
    TState S;
    if (::lstat(Path.constData(), &St) == 0)
        S = {St.st_mode, St.st_atim, St.st_mtim};
    return S;
}

// Gives Path a mode (not for a link) and times of its own, numbered by N.
void Stamp(const QByteArray &Path, mode_t Mode, int N)
{
    struct stat St;
    ASSERT_EQ(::lstat(Path.constData(), &St), 0) << Path.constData();
    if (!S_ISLNK(St.st_mode)) {
        ASSERT_EQ(::chmod(Path.constData(), Mode), 0);
    }
    const timespec Times[2] = {{1000000000 + N * 1000, 111111111 * N}, {1100000000 + N * 1000, 123456789 + N}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path.constData(), Times, AT_SYMLINK_NOFOLLOW), 0);
}

// A picture and an album (a picture with modes the umask would narrow, a
// sub-folder, a link), each entry with its own times. Returns each entry's
// state by its path below Root, folders stamped last.
QMap<QByteArray, TState> MakeSources(const QByteArray &Root)
{
    ::mkdir((Root + "/album").constData(), 0755);
    ::mkdir((Root + "/album/sub").constData(), 0755);
    WriteRawFile(Root + "/a.jpg", QByteArray(3000, 'a'));
    WriteRawFile(Root + "/album/b.jpg", QByteArray(5000, 'b'));
    WriteRawFile(Root + "/album/sub/c.jpg", QByteArray(7000, 'c'));
    ::symlink("b.jpg", (Root + "/album/l.jpg").constData());
    const struct {
        const char *Path;
        mode_t Mode;
    } Entries[] = {{"a.jpg", 0666}, {"album/b.jpg", 0604}, {"album/sub/c.jpg", 0662}, {"album/l.jpg", 0},
                   {"album/sub", 0700}, {"album", 0775}};
    QMap<QByteArray, TState> States;
    int N = 1;
    for (const auto &E : Entries) {
        Stamp(Root + '/' + E.Path, E.Mode, N++);
        States.insert(E.Path, StateOf(Root + '/' + E.Path));
    }
    return States;
}

// A second file system: a tmpfs folder when it lies on another device than Near.
std::unique_ptr<QTemporaryDir> OtherDisk(const QString &Near)
{
    auto Other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/ovix-roads-XXXXXX"));
    struct stat A, B;
    if (!Other->isValid() || ::stat(QFile::encodeName(Near).constData(), &A) != 0 ||
        ::stat(QFile::encodeName(Other->path()).constData(), &B) != 0 || A.st_dev == B.st_dev)
        return nullptr;
    return Other;
}

TStringList AnsiList(const QString &Path)
{
    TStringList Files;
    Files.Add(WideToAnsiPath(Path));
    return Files;
}

struct TStepHook {
    explicit TStepHook(TTransferStep Step) : FOld(SetTransferStep(std::move(Step))) {}
    ~TStepHook() { SetTransferStep(FOld); }
    TTransferStep FOld;
};

// Should a copy open a named pipe and wait for a writer, a writer comes after
// a while and ends it, so that the test fails instead of hanging.
class TPipeRescue {
public:
    explicit TPipeRescue(QByteArray Pipe)
        : FThread([this, Pipe] {
              std::unique_lock<std::mutex> Lock(FLock);
              if (FCond.wait_for(Lock, std::chrono::seconds(20), [this] { return FDone; }))
                  return;
              const int Fd = ::open(Pipe.constData(), O_WRONLY | O_NONBLOCK);
              if (Fd >= 0)
                  ::close(Fd);
          })
    {
    }
    ~TPipeRescue()
    {
        {
            std::lock_guard<std::mutex> Lock(FLock);
            FDone = true;
        }
        FCond.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FDone = false;
    std::thread FThread;
};

} // namespace

// Paste (Ctrl+C/Ctrl+V and a cut one onto another disk), 复制到, 移至 on one disk
// and onto another, 导入: every copy has its source's mode and its access and
// modification times, files, folders and links alike, read back with lstat.
TEST(CopyRoads, EveryCopyKeepsTimesAndMode)
{
    QTemporaryDir Dir;
    const std::unique_ptr<QTemporaryDir> Other = OtherDisk(Dir.path());
    const QString Near = Dir.filePath(QStringLiteral("near"));
    QDir().mkpath(Near);
    struct TRoad {
        const char *Name;
        bool OtherDisk, Flat; // Flat: the walk takes the pictures out of their folders
        std::function<bool(const QString &Source, const QString &Target)> Run;
        bool FileOnly = false; // a road for one file
    };
    const TRoad Roads[] = {
        {"粘贴", false, false,
         [](const QString &S, const QString &T) { return CopyItemsTo({S}, T, false) == 1; }},
        {"剪切后粘贴到另一磁盘", true, false,
         [](const QString &S, const QString &T) { return CopyItemsTo({S}, T, true) == 1; }},
        {"复制到", false, false,
         [](const QString &S, const QString &T) { return ShellCopyFiles(AnsiList(S), T, false, true); }},
        {"移至", false, false,
         [](const QString &S, const QString &T) { return ShellCopyFiles(AnsiList(S), T, true, true); }},
        {"移至另一磁盘", true, false,
         [](const QString &S, const QString &T) { return ShellCopyFiles(AnsiList(S), T, true, true); }},
        {"迁移我的相册", true, false,
         [](const QString &S, const QString &T) {
             TFolderMover Mover;
             const QFileInfo Info(S);
             QStringList Stayed;
             const bool Ok =
                 Mover.CopyFolderTree(Info.absolutePath() + '/', T + '/', true, true, false, {Info.fileName()});
             Mover.FinishMove(Stayed);
             return Ok && Stayed.isEmpty();
         }},
        {"导入", false, true,
         [](const QString &S, const QString &T) {
             TFolderMover Mover;
             const QFileInfo Info(S);
             return Mover.CopyFolderTree(Info.absolutePath() + '/', T + '/', false, false, false, {Info.fileName()});
         }},
        {"另存为 of an unchanged file", false, false,
         [](const QString &S, const QString &T) { return CopyFileAs(S, T + '/' + QFileInfo(S).fileName()); }, true},
        {"另存为 onto another disk", true, false,
         [](const QString &S, const QString &T) { return CopyFileAs(S, T + '/' + QFileInfo(S).fileName()); }, true},
    };
    for (const TRoad &Road : Roads) {
        if (Road.OtherDisk && !Other)
            continue; // no second file system here, as the other cross-disk tests skip
        for (const char *Item : {"a.jpg", "album"}) {
            if (Road.FileOnly && qstrcmp(Item, "a.jpg") != 0)
                continue;
            SCOPED_TRACE(std::string(Road.Name) + " " + Item);
            QTemporaryDir Source(Dir.filePath(QStringLiteral("src-XXXXXX")));
            QTemporaryDir Target((Road.OtherDisk ? Other->path() : Near) + QStringLiteral("/dst-XXXXXX"));
            const QByteArray Root = QFile::encodeName(Source.path()), Into = QFile::encodeName(Target.path());
            const QMap<QByteArray, TState> Was = MakeSources(Root);
            ASSERT_TRUE(Road.Run(Source.filePath(Item), Target.path()));
            int Checked = 0;
            for (auto It = Was.cbegin(); It != Was.cend(); ++It) {
                if (!It.key().startsWith(Item))
                    continue;
                if (Road.Flat && S_ISDIR(It.value().Mode))
                    continue;
                const QByteArray Copy = Into + '/' + (Road.Flat ? It.key().mid(It.key().lastIndexOf('/') + 1) : It.key());
                EXPECT_EQ(StateOf(Copy), It.value()) << Copy.constData();
                ++Checked;
            }
            EXPECT_GT(Checked, 0);
        }
    }
}

// A move onto another disk while another program writes into the folder: a
// picture saved again after its copy and files added after the copy began stay
// where they are and are named with the folders that hold them; a named pipe
// is left out and named; the move is done, no failure said. A copy of the
// folder leaves the pipe out and names it.
TEST(CopyRoads, AMoveAcrossDisksRemovesOnlyWhatItCopied)
{
    QTemporaryDir Dir;
    const std::unique_ptr<QTemporaryDir> Other = OtherDisk(Dir.path());
    if (!Other)
        GTEST_SKIP() << "no second file system";
    struct TRoad {
        const char *Name;
        bool Move;
        // Source into Target: false on a failure, with the reason; Left what stayed.
        std::function<bool(const QString &, const QString &, QString &, QStringList &)> Run;
    };
    const TRoad Roads[] = {
        {"剪切后粘贴", true,
         [](const QString &S, const QString &T, QString &Why, QStringList &Left) {
             QStringList Stayed;
             return CopyItemsTo({S}, T, true, &Stayed, &Why, &Left) == 1 && Stayed.isEmpty();
         }},
        {"移至", true,
         [](const QString &S, const QString &T, QString &Why, QStringList &Left) {
             QStringList Stayed;
             return ShellCopyFiles(AnsiList(S), T, true, true, &Stayed, &Why, &Left) && Stayed.isEmpty();
         }},
        {"粘贴", false,
         [](const QString &S, const QString &T, QString &Why, QStringList &Left) {
             QStringList Stayed;
             return CopyItemsTo({S}, T, false, &Stayed, &Why, &Left) == 1 && Stayed.isEmpty();
         }},
        {"复制到", false,
         [](const QString &S, const QString &T, QString &Why, QStringList &Left) {
             QStringList Stayed;
             return ShellCopyFiles(AnsiList(S), T, false, true, &Stayed, &Why, &Left) && Stayed.isEmpty();
         }},
    };
    for (const TRoad &Road : Roads) {
        SCOPED_TRACE(Road.Name);
        QTemporaryDir Source(Dir.filePath(QStringLiteral("src-XXXXXX")));
        QTemporaryDir Target(Other->path() + QStringLiteral("/dst-XXXXXX"));
        const QByteArray Album = QFile::encodeName(Source.path()) + "/album", Into = QFile::encodeName(Target.path());
        ASSERT_EQ(::mkdir(Album.constData(), 0755), 0);
        WriteRawFile(Album + "/a.jpg", "first");
        WriteRawFile(Album + "/b.jpg", "bbbbb");
        Stamp(Album + "/b.jpg", 0644, 2);
        ASSERT_EQ(::mkfifo((Album + "/pipe").constData(), 0644), 0);
        // The second writer, once the first picture is copied.
        std::unique_ptr<TStepHook> Writer;
        if (Road.Move)
            Writer = std::make_unique<TStepHook>([&, Done = false, Seen = 0](const char *Step,
                                                                              const QByteArray &Path) mutable {
                // Once both pictures are copied, whatever order the listing gives
                // (a road may copy each under a hidden name first).
                if (Done || qstrcmp(Step, "entry") != 0 || !Path.endsWith(".jpg") || ++Seen < 2)
                    return;
                Done = true;
                WriteRawFile(Album + "/a.jpg", "saved again");
                // Rewritten in place at its size, its times put back.
                WriteRawFile(Album + "/b.jpg", "BBBBB");
                Stamp(Album + "/b.jpg", 0644, 2);
                WriteRawFile(Album + "/new.jpg", "new");
                ::mkdir((Album + "/later").constData(), 0755);
                WriteRawFile(Album + "/later/c.jpg", "later");
            });
        QString Why;
        QStringList Left;
        bool Ok;
        {
            const TPipeRescue Rescue(Album + "/pipe");
            Ok = Road.Run(QFile::decodeName(Album), Target.path(), Why, Left);
        }
        Writer.reset();
        EXPECT_TRUE(Ok) << Why.toStdString();
        EXPECT_EQ(Why, QString());
        // The copy: what was read, the pipe never.
        EXPECT_EQ(ReadRawFile(Into + "/album/a.jpg"), "first");
        EXPECT_EQ(ReadRawFile(Into + "/album/b.jpg"), "bbbbb");
        struct stat St;
        EXPECT_NE(::lstat((Into + "/album/pipe").constData(), &St), 0);
        // At the source: what was not copied, or changed since, with its folder.
        const QString Shown = QFile::decodeName(Album);
        QSet<QString> Expected{Shown + "/pipe"};
        if (Road.Move) {
            EXPECT_EQ(ReadRawFile(Album + "/a.jpg"), "saved again");
            EXPECT_EQ(ReadRawFile(Album + "/b.jpg"), "BBBBB");
            EXPECT_EQ(ReadRawFile(Album + "/new.jpg"), "new");
            EXPECT_EQ(ReadRawFile(Album + "/later/c.jpg"), "later");
            EXPECT_NE(::lstat((Into + "/album/new.jpg").constData(), &St), 0);
            Expected += {Shown + "/a.jpg", Shown + "/b.jpg", Shown + "/new.jpg", Shown + "/later", Shown};
        } else {
            EXPECT_EQ(ReadRawFile(Album + "/a.jpg"), "first");
        }
        EXPECT_EQ(QSet<QString>(Left.begin(), Left.end()), Expected);
        EXPECT_TRUE(TransferLeftMessage(QStringLiteral("移动"), Left).contains(Shown + "/pipe"));
        EXPECT_TRUE(S_ISFIFO(StateOf(Album + "/pipe").Mode));
    }
}

namespace {

// Runs Do in a child process as a user that a file of mode 000 keeps out
// (root reads every file: as root the child becomes nobody, with a cache
// folder of its own below Home); returns the lines Do gave.
QStringList AsUserKeptOut(const QString &Home, const std::function<QStringList()> &Do)
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return {"<no pipe>"};
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        ::close(Pipe[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Home + "/cache-" + QString::number(::getuid())));
        const QByteArray Out = Do().join('\n').toUtf8();
        for (qsizetype At = 0; At < Out.size();) {
            const ssize_t N = ::write(Pipe[1], Out.constData() + At, size_t(Out.size() - At));
            if (N <= 0)
                break;
            At += N;
        }
        ::_exit(0);
    }
    ::close(Pipe[1]);
    QByteArray In;
    char Buffer[4096];
    for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        In.append(Buffer, N);
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return {"<child failed>"};
    return QString::fromUtf8(In).split('\n');
}

} // namespace

// A folder holding a file its user may not read, pasted (and cut and pasted
// onto another disk): the rest is copied, the unreadable file is named with
// its own reason, and a move leaves it where it was.
TEST(CopyRoads, APastedFolderWithAnUnreadableFileCopiesTheRest)
{
    QTemporaryDir Dir;
    const std::unique_ptr<QTemporaryDir> Other = OtherDisk(Dir.path());
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
    if (Other)
        ASSERT_EQ(::chmod(QFile::encodeName(Other->path()).constData(), 0777), 0);
    for (const bool Move : {false, true}) {
        if (Move && !Other)
            continue; // no second file system here
        SCOPED_TRACE(Move ? "剪切后粘贴到另一磁盘" : "粘贴");
        const QString Root = Dir.path() + (Move ? "/move" : "/copy");
        const QString Target = (Move ? Other->path() : Dir.path()) + (Move ? "/into-move" : "/into-copy");
        const QByteArray Album = QFile::encodeName(Root) + "/album";
        for (const QByteArray &Folder : {QFile::encodeName(Root), Album, Album + "/sub", QFile::encodeName(Target)}) {
            ASSERT_EQ(::mkdir(Folder.constData(), 0777), 0);
            ASSERT_EQ(::chmod(Folder.constData(), 0777), 0);
        }
        WriteRawFile(Album + "/a.jpg", "first");
        WriteRawFile(Album + "/sub/b.jpg", "second");
        WriteRawFile(Album + "/secret.jpg", "kept out");
        ASSERT_EQ(::chmod((Album + "/a.jpg").constData(), 0644), 0);
        ASSERT_EQ(::chmod((Album + "/sub/b.jpg").constData(), 0644), 0);
        ASSERT_EQ(::chmod((Album + "/secret.jpg").constData(), 0), 0);
        const QStringList Said = AsUserKeptOut(Dir.path(), [&] {
            QStringList Stayed, Left, Unread;
            QString Why;
            const int Done = CopyItemsTo({QFile::decodeName(Album)}, Target, Move, &Stayed, &Why, &Left, &Unread);
            QStringList Out{QString::number(Done), Why};
            for (const QString &U : Unread)
                Out << "unread " + U;
            return Out;
        });
        const QString Secret = QFile::decodeName(Album) + "/secret.jpg";
        EXPECT_EQ(Said, (QStringList{"1", "", "unread 没有读取权限：" + Secret}));
        const QByteArray Into = QFile::encodeName(Target) + "/album";
        EXPECT_EQ(ReadRawFile(Into + "/a.jpg"), "first");
        EXPECT_EQ(ReadRawFile(Into + "/sub/b.jpg"), "second");
        struct stat St;
        EXPECT_NE(::lstat((Into + "/secret.jpg").constData(), &St), 0);
        // Nothing half-made or hidden is left in the copy.
        EXPECT_EQ(QDir(QFile::decodeName(Into)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"a.jpg", "sub"}));
        ASSERT_EQ(::chmod((Album + "/secret.jpg").constData(), 0600), 0);
        EXPECT_EQ(ReadRawFile(Album + "/secret.jpg"), "kept out");
        EXPECT_EQ(::lstat((Album + "/a.jpg").constData(), &St) == 0, !Move);
        EXPECT_TRUE(TransferUnreadMessage(QStringLiteral("粘贴"), {"没有读取权限：" + Secret}).contains(Secret));
    }
}

// The album move of the user folders: a picture saved again after its copy
// stays where it was and is named; what was copied whole goes; a named pipe is
// left out and named.
TEST(CopyRoads, AnAlbumMoveKeepsAPictureSavedAgainAfterItsCopy)
{
    QTemporaryDir Dir;
    const QByteArray Album = QFile::encodeName(Dir.path()) + "/album";
    ASSERT_EQ(::mkdir(Album.constData(), 0755), 0);
    WriteRawFile(Album + "/a.jpg", "first");
    WriteRawFile(Album + "/b.jpg", "second");
    ASSERT_EQ(::mkfifo((Album + "/pipe.jpg").constData(), 0644), 0);
    TFolderMover Mover;
    // The walk goes by name: a.jpg is copied first, then saved again.
    Mover.OnStep = [&, Done = false](const QString &Step) mutable {
        if (!Done && Step == QLatin1String("copied"))
            Done = WriteRawFile(Album + "/a.jpg", "saved again");
    };
    {
        const TPipeRescue Rescue(Album + "/pipe.jpg");
        ASSERT_TRUE(Mover.CopyFolderTree(Dir.path() + '/', Dir.path() + "/new/", true, true, false, {"album"}));
    }
    EXPECT_EQ(Mover.LeftOut, QStringList{QFile::decodeName(Album) + "/pipe.jpg"});
    QStringList Stayed;
    Mover.FinishMove(Stayed);
    EXPECT_EQ(Stayed, QStringList{QFile::decodeName(Album) + "/a.jpg"});
    EXPECT_EQ(ReadRawFile(Album + "/a.jpg"), "saved again");
    EXPECT_EQ(ReadRawFile(QFile::encodeName(Dir.path()) + "/new/album/a.jpg"), "first");
    EXPECT_EQ(ReadRawFile(QFile::encodeName(Dir.path()) + "/new/album/b.jpg"), "second");
    struct stat St;
    EXPECT_NE(::lstat((Album + "/b.jpg").constData(), &St), 0);
}

} // namespace dialogs_test_copy_roads

// What a killed process's temporary files journal lets the next start remove.
#include "platform/files/TempFiles.h"
#include "platform/files/ShellItems.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/ScratchMount.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform_test_tempfiles {

namespace {

// Every file is written whole or the test stops.
void Write(const QString &File, const QByteArray &Bytes)
{
    ASSERT_TRUE(testfiles::WriteBytes(File, Bytes)) << File.toStdString();
}

using testfiles::ReadBytes;

QByteArray NoteLine(char Op, const QString &Path)
{
    return Op + QFile::encodeName(Path).toPercentEncoding("/") + '\n';
}

class TempJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Home = Dir.path() + "/home";
        Journals = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Varnel/TempFiles";
        QDir().mkpath(Journals);
        ASSERT_EQ(::chmod(QFile::encodeName(Journals).constData(), 0700), 0);
    }
    // A journal an ended process left: no one holds its lock.
    QString Plant(const QByteArray &Text, const QString &Name = "99999-left.journal")
    {
        const QString File = Journals + "/" + Name;
        Write(File, Text);
        ::chmod(QFile::encodeName(File).constData(), 0600);
        return File;
    }
    // This process's own journal (the one it holds locked).
    QString OwnJournal() const
    {
        const QStringList Mine =
            QDir(Journals).entryList({QString::number(::getpid()) + "-*.journal"}, QDir::Files);
        return Mine.size() == 1 ? Journals + "/" + Mine[0] : QString();
    }

    // The journals of ended processes.
    QStringList LeftJournals() const
    {
        QStringList Left = QDir(Journals).entryList({"*.journal"}, QDir::Files);
        Left.removeIf([](const QString &Name) { return Name.startsWith(QString::number(::getpid()) + "-"); });
        return Left;
    }

    QTemporaryDir Dir;
    QString Home, Journals;
};

} // namespace

// A line cut anywhere (a full disk, a kill) names nothing: only the temporary
// file of a complete line goes, never a hidden folder on its path.
TEST_F(TempJournal, CutLineRemovesNothingButTheTemp)
{
    const QString Temp = Home + "/.local/opt/ovix/.Ovix.ovixtmp-Ab12Cd34.tmp";
    const QString Keep = Home + "/.local/share/notes.txt";
    Write(Keep, "the user's");
    const QByteArray Line = NoteLine('+', Temp);
    for (qsizetype Cut = 1; Cut <= Line.size(); ++Cut) {
        SCOPED_TRACE(Line.left(Cut).toStdString());
        Write(Temp, "partial picture");
        const QString Journal = Plant(Line.left(Cut));
        RemoveLeftTempFiles();
        EXPECT_EQ(ReadBytes(Keep), "the user's");
        EXPECT_TRUE(QFileInfo(Home + "/.local/opt/ovix").isDir());
        EXPECT_EQ(QFileInfo::exists(Temp), Cut < Line.size());
        EXPECT_FALSE(QFileInfo::exists(Journal));
    }
}

// A journal write that a full disk cuts short is taken back whole; later
// notes are whole lines again.
TEST_F(TempJournal, FullDiskLeavesOnlyWholeLines)
{
    QDir().mkpath(Home);
    const QString First = CreateHiddenTempFile(Home + "/a.png", "png");
    ASSERT_FALSE(First.isEmpty());
    const QString Journal = OwnJournal();
    ASSERT_FALSE(Journal.isEmpty());
    const QByteArray Before = ReadBytes(Journal);
    ASSERT_TRUE(Before.endsWith('\n'));
    QString Cut;
    int Error = 0;
    {
        TFileSizeLimit Full(rlim_t(Before.size() + 10));
        Cut = CreateHiddenTempFile(Home + "/b.png", "png");
        Error = errno;
    }
    // A file the journal could not note is not made at all; the size limit
    // that stopped the note is the reason.
    EXPECT_TRUE(Cut.isEmpty());
    EXPECT_EQ(Error, EFBIG);
    EXPECT_EQ(QDir(Home).entryList({".b.*"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(ReadBytes(Journal), Before);
    const QString Later = CreateHiddenTempFile(Home + "/c.png", "png");
    ASSERT_FALSE(Later.isEmpty());
    EXPECT_EQ(ReadBytes(Journal), Before + NoteLine('+', Later));
    for (const QString &File : {First, Later}) {
        QFile::remove(File);
        ForgetTempFile(File);
    }
}

// Journals no one else may have written are read only: a journal of another
// user, a link in place of a journal, a folder others can write. A journal of
// the user's own never removes a user folder, hidden or not, and a noted folder
// only when it is empty.
TEST_F(TempJournal, OnlyOwnJournalsAndOwnNameShapes)
{
    const QString Temp = Home + "/pics/.a.ovixtmp-Xy12Zw34.jpg";
    const QString Ssh = Home + "/.ssh";
    Write(Ssh + "/id_ed25519", "key");
    Write(Temp, "temp");
    const QByteArray Names = NoteLine('+', Temp) + NoteLine('+', Ssh) + NoteLine('*', Ssh) +
                             NoteLine('+', Ssh + "/id_ed25519") + NoteLine('+', Home + "/pics");

    // A link in place of a journal.
    Write(Dir.path() + "/elsewhere.journal", Names);
    ASSERT_TRUE(QFile::link(Dir.path() + "/elsewhere.journal", Journals + "/1-link.journal"));
    EXPECT_EQ(RemoveLeftTempFiles(), 0);
    EXPECT_TRUE(QFileInfo::exists(Temp));
    EXPECT_TRUE(QFileInfo(Journals + "/1-link.journal").isSymLink());
    QFile::remove(Journals + "/1-link.journal");

    // A journal others may write, and one in a folder others may write.
    const QString Planted = Plant(Names, "2-open.journal");
    ::chmod(QFile::encodeName(Planted).constData(), 0666);
    EXPECT_EQ(RemoveLeftTempFiles(), 0);
    EXPECT_TRUE(QFileInfo::exists(Temp));
    ::chmod(QFile::encodeName(Planted).constData(), 0600);
    ::chmod(QFile::encodeName(Journals).constData(), 0777);
    EXPECT_EQ(RemoveLeftTempFiles(), 0);
    EXPECT_TRUE(QFileInfo::exists(Temp));
    ::chmod(QFile::encodeName(Journals).constData(), 0700);

    // Another user's journal (needs the right to give a file away).
    if (::chown(QFile::encodeName(Planted).constData(), ::geteuid() + 1, ::getegid()) == 0) {
        EXPECT_EQ(RemoveLeftTempFiles(), 0);
        EXPECT_TRUE(QFileInfo::exists(Temp));
        ASSERT_EQ(::chown(QFile::encodeName(Planted).constData(), ::geteuid(), ::getegid()), 0);
    }

    // The user's own: the temporary file goes, nothing else.
    EXPECT_EQ(RemoveLeftTempFiles(), 1);
    EXPECT_FALSE(QFileInfo::exists(Temp));
    EXPECT_EQ(ReadBytes(Ssh + "/id_ed25519"), "key");
    EXPECT_TRUE(QFileInfo(Home + "/pics").isDir());
    EXPECT_FALSE(QFileInfo::exists(Planted));
}

// A process killed while it kept the user's original in a hidden folder of its
// own: the folder and the original stay. A temporary file on a disk that is not
// mounted stays noted until a start finds it.
TEST_F(TempJournal, KilledProcessKeepsOriginalsAndUnreachedNotes)
{
    const QString Picture = Home + "/p.jpg";
    Write(Picture, "new");
    const QString Stick = Dir.path() + "/stick";
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // The hidden folder an earlier release kept the original in.
        const QString Keep = Home + "/.p.Kp12Ab";
        const bool Made = QDir().mkdir(Keep);
        if (Made)
            NoteTempFile(Keep);
        const bool Linked = Made && QFile::copy(Picture, Keep + "/p.jpg");
        NoteTempFile(Stick + "/.q.ovixtmp-Ab12Cd34.png");
        ::_exit(Linked ? 0 : 1);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    const QStringList Kept = QDir(Home).entryList({".p.*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(Kept.size(), 1);

    RemoveLeftTempFiles();
    EXPECT_EQ(ReadBytes(Home + "/" + Kept[0] + "/p.jpg"), "new");

    // The stick comes back with the file: the next start removes it.
    Write(Stick + "/.q.ovixtmp-Ab12Cd34.png", "part");
    EXPECT_EQ(RemoveLeftTempFiles(), 1);
    EXPECT_FALSE(QFileInfo::exists(Stick + "/.q.ovixtmp-Ab12Cd34.png"));
    EXPECT_EQ(RemoveLeftTempFiles(), 0);
    EXPECT_EQ(LeftJournals(), QStringList());
}

// A file put aside and not forgotten (the process was killed) comes back under
// its own name; one forgotten stays where it is.
TEST_F(TempJournal, AsidesComeBack)
{
    const QString File = Home + "/收藏夹/a.lnk", Done = Home + "/收藏夹/b.lnk";
    Write(File, "old a");
    Write(Done, "old b");
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        QString Aside;
        for (const QString &Name : {File, Done}) {
            // The new version is written first, then takes the name.
            const QString Part = Name + ".part";
            QFile Copy(Part);
            if (!Copy.open(QIODevice::WriteOnly) || Copy.write("new") != 3)
                ::_exit(1);
            Copy.close();
            Aside = AsideName(Name);
            NoteAsideFile(Aside, Name, Part);
            QFile::rename(Name, Aside);
            QFile::rename(Part, Name);
        }
        ForgetTempFile(Aside);
        ::_exit(0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_EQ(ReadBytes(Home + "/收藏夹/.a.lnk.ovix-old"), "old a");
    EXPECT_EQ(RemoveLeftTempFiles(), 1);
    EXPECT_EQ(ReadBytes(File), "old a");
    EXPECT_FALSE(QFileInfo::exists(Home + "/收藏夹/.a.lnk.ovix-old"));
    EXPECT_EQ(ReadBytes(Done), "new");
    EXPECT_EQ(ReadBytes(Home + "/收藏夹/.b.lnk.ovix-old"), "old b");
}

// A file put back never replaces an entry made under its name meanwhile: only
// the very file noted to take the name gives way. Otherwise the file is shown
// beside the entry under "~" and its name (a number where that is taken), and
// the start says so.
TEST_F(TempJournal, APutBackNeverReplacesAnEntry)
{
    const QString Pics = Home + "/pics";
    const QString Mine = Pics + "/a.jpg", Ours = Pics + "/b.jpg", Free = Pics + "/c.jpg";
    Write(Pics + "/.a.jpg.ovix-old", "old a");
    Write(Mine, "the user's a");
    Write(Pics + "/~a.jpg", "the user's ~a");
    Write(Pics + "/.b.jpg.ovix-old", "old b");
    Write(Ours, "our copy of b");
    Write(Pics + "/.c.jpg.ovix-old1", "old c");
    struct stat Copy;
    ASSERT_EQ(::stat(QFile::encodeName(Ours).constData(), &Copy), 0);
    const QByteArray Placed = QByteArray::number(quint64(Copy.st_dev)) + ':' + QByteArray::number(quint64(Copy.st_ino));
    const auto AsideLine = [](const QString &Aside, const QString &Original, const QByteArray &Id) {
        return '=' + QFile::encodeName(Aside).toPercentEncoding("/") + ' ' +
               QFile::encodeName(Original).toPercentEncoding("/") + (Id.isEmpty() ? QByteArray() : ' ' + Id) + '\n';
    };
    // The user's a.jpg is not the file noted for it (b's copy is).
    Plant(AsideLine(Pics + "/.a.jpg.ovix-old", Mine, Placed) + AsideLine(Pics + "/.b.jpg.ovix-old", Ours, Placed) +
          AsideLine(Pics + "/.c.jpg.ovix-old1", Free, QByteArray()));
    QStringList Said;
    EXPECT_EQ(RemoveLeftTempFiles(&Said), 3);
    EXPECT_EQ(ReadBytes(Mine), "the user's a");
    EXPECT_EQ(ReadBytes(Pics + "/~a.jpg"), "the user's ~a");
    EXPECT_EQ(ReadBytes(Pics + "/~a (2).jpg"), "old a");
    EXPECT_EQ(ReadBytes(Ours), "old b");
    EXPECT_EQ(ReadBytes(Free), "old c");
    EXPECT_EQ(QDir(Pics).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"a.jpg", "b.jpg", "c.jpg", "~a (2).jpg", "~a.jpg"}));
    EXPECT_EQ(Said, QStringList{Mine + " 的名称已被占用，原来的文件保存为 ~a (2).jpg"});
    EXPECT_EQ(LeftJournals(), QStringList());
}

namespace {

QByteArray FirstLine(const char *File)
{
    QFile In(File);
    return In.open(QIODevice::ReadOnly) ? In.readLine().trimmed() : QByteArray();
}

QByteArray StartTime(pid_t Pid)
{
    const QByteArray Stat = ReadBytes(QStringLiteral("/proc/%1/stat").arg(Pid));
    return Stat.mid(Stat.lastIndexOf(')') + 2).split(' ').value(19);
}

// A journal's first line: the machine, boot, pid and start time of its run.
QByteArray RunLine(const QByteArray &Machine, const QByteArray &Boot, pid_t Pid, const QByteArray &Start)
{
    return '@' + Machine + ' ' + Boot + ' ' + QByteArray::number(Pid) + ' ' + Start + '\n';
}

} // namespace

// A journal whose lock is free is acted on only once its run is over: the
// process it names (pid and start time, this boot, this machine) is gone. A
// live process of another session (its own runtime folder, the same home), a
// run of another machine sharing the home, and a name that a running process
// noted are left alone.
TEST_F(TempJournal, OnlyTheNotesOfEndedRunsAreActedOn)
{
    QByteArray Machine = FirstLine("/etc/machine-id");
    if (Machine.isEmpty()) {
        char Host[256] = {};
        ::gethostname(Host, sizeof Host - 1);
        Machine = Host;
    }
    Machine = Machine.toPercentEncoding();
    const QByteArray Boot = FirstLine("/proc/sys/kernel/random/boot_id").toPercentEncoding();
    ASSERT_FALSE(Boot.isEmpty());
    // Another session's viewer: alive until its pipe closes.
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    const pid_t Other = ::fork();
    ASSERT_GE(Other, 0);
    if (Other == 0) {
        ::close(Pipe[1]);
        char C;
        while (::read(Pipe[0], &C, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(Pipe[0]);
    const QByteArray Started = StartTime(Other);
    ASSERT_FALSE(Started.isEmpty());
    const struct {
        const char *Run;
        QByteArray Line;
        bool Acted;
    } Cases[] = {
        {"a live process of another session", RunLine(Machine, Boot, Other, Started), false},
        {"another machine", RunLine("another-machine", Boot, Other, Started), false},
        {"an earlier boot", RunLine(Machine, "an-earlier-boot", Other, Started), true},
        {"an ended process whose pid runs again", RunLine(Machine, Boot, Other, Started + "1"), true},
        {"a journal of an earlier release", QByteArray(), true},
    };
    const QString Pics = Home + "/pics";
    QStringList Temps;
    for (int I = 0; I < int(std::size(Cases)); ++I) {
        const QString Temp = Pics + QStringLiteral("/.p%1.ovixtmp-Ab12Cd34.jpg").arg(I);
        Write(Temp, "part");
        Plant(Cases[I].Line + NoteLine('+', Temp), QStringLiteral("%1-run.journal").arg(90000 + I));
        Temps << Temp;
    }
    // A name this running process noted, which an ended run noted too.
    const QString Held = Pics + "/.held.ovixtmp-Ab12Cd34.jpg";
    Write(Held, "being written");
    ASSERT_TRUE(NoteTempFile(Held));
    Plant(NoteLine('+', Held), "99999-ended.journal");

    RemoveLeftTempFiles();
    for (int I = 0; I < int(std::size(Cases)); ++I)
        EXPECT_EQ(QFileInfo::exists(Temps[I]), !Cases[I].Acted) << Cases[I].Run;
    EXPECT_EQ(ReadBytes(Held), "being written");

    // Once the viewer and this process's note are gone, the next start acts.
    ::close(Pipe[1]);
    int Status = 0;
    ASSERT_EQ(::waitpid(Other, &Status, 0), Other);
    ASSERT_TRUE(ForgetTempFile(Held));
    RemoveLeftTempFiles();
    EXPECT_FALSE(QFileInfo::exists(Temps[0]));
    EXPECT_FALSE(QFileInfo::exists(Held));
    EXPECT_TRUE(QFileInfo::exists(Temps[1]));
    EXPECT_EQ(LeftJournals(), QStringList{"90001-run.journal"});
    QFile::remove(Journals + "/90001-run.journal");
}

// A process killed after its save took the picture's name and before the old
// version reached the trash: the old version's hidden second name is then its
// only one. The next start puts it in the trash as the picture it was (or, with
// no trash, beside it as "~" and its name); it removes only an aside whose
// picture still holds that very file or its bytes.
TEST_F(TempJournal, AnAsideThatIsTheOnlyNameGoesToTheTrash)
{
    const QByteArray OldData = qgetenv("XDG_DATA_HOME");
    const QString Data = Dir.path() + "/data";
    qputenv("XDG_DATA_HOME", QFile::encodeName(Data));
    const TTrashMove Previous = SetTrashMove({});
    const QString Pics = Home + "/pics";
    QDir().mkpath(Pics);
    enum TPlant { Replaced, NotReplaced, CopyUnchanged, CopyReplaced, Gone, NoTrash };
    const struct {
        const char *What;
        TPlant Plant;
        bool Trashed, Shown;
    } Rows[] = {
        {"replaced after the link", Replaced, true, false},
        {"the save replaced nothing", NotReplaced, false, false},
        {"a copy of an unchanged picture", CopyUnchanged, false, false},
        {"a copy, then replaced", CopyReplaced, true, false},
        {"the picture's name gone", Gone, true, false},
        {"no trash to take it", NoTrash, false, true},
    };
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.What);
        QDir(Data).removeRecursively();
        QDir(Pics).removeRecursively();
        QDir().mkpath(Pics);
        const QString Picture = Pics + "/照片.jpg", Aside = Pics + "/.照片.jpg.ovix-old";
        Write(Picture, "original");
        if (Row.Plant == CopyUnchanged || Row.Plant == CopyReplaced)
            Write(Aside, "original");
        else
            ASSERT_EQ(::link(QFile::encodeName(Picture).constData(), QFile::encodeName(Aside).constData()), 0);
        if (Row.Plant != NotReplaced && Row.Plant != CopyUnchanged) {
            // The new version renamed over the name; or the name gone.
            ASSERT_TRUE(QFile::remove(Picture));
            if (Row.Plant != Gone)
                Write(Picture, "new version");
        }
        if (Row.Plant == NoTrash) {
            QDir().mkpath(Data + "/Trash");
            Write(Data + "/Trash/info", "blocks the trash");
        }
        Plant(NoteLine('+', Aside));
        EXPECT_EQ(RemoveLeftTempFiles(), 1);
        EXPECT_FALSE(QFileInfo::exists(Aside));
        EXPECT_EQ(ReadBytes(Data + "/Trash/files/照片.jpg"), Row.Trashed ? QByteArray("original") : QByteArray("<missing>"));
        EXPECT_EQ(ReadBytes(Pics + "/~照片.jpg"), Row.Shown ? QByteArray("original") : QByteArray("<missing>"));
        const bool Kept = Row.Plant == NotReplaced || Row.Plant == CopyUnchanged;
        EXPECT_EQ(ReadBytes(Picture), Kept ? QByteArray("original")
                                           : Row.Plant == Gone ? QByteArray("<missing>") : QByteArray("new version"));
        EXPECT_EQ(LeftJournals(), QStringList());
    }
    SetTrashMove(Previous);
    if (OldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", OldData);
}

// Only the program's own marked shape goes: a journal line naming a user's
// backup, a name of an earlier shape or a near miss of the mark removes nothing.
TEST_F(TempJournal, OnlyTheMarkedShapeGoes)
{
    const QStringList Users{Home + "/.bashrc.backup", Home + "/.zshrc.backup", Home + "/pics/.a.Xy12Zw.jpg",
                            Home + "/pics/.a.ovixtmp-Xy12Zw3.jpg", Home + "/pics/.a.ovixtmp-Xy12Zw3!.jpg",
                            Home + "/pics/a.ovixtmp-Xy12Zw34.jpg", Home + "/pics/.a.jpg.ovixtmp-Xy12Zw34."};
    const QString Own = Home + "/pics/.a.ovixtmp-Xy12Zw34.jpg", Bare = Home + "/pics/..ovixtmp-Ab12Cd34";
    QByteArray Lines;
    for (const QString &File : Users + QStringList{Own, Bare}) {
        Write(File, "bytes");
        Lines += NoteLine('+', File);
    }
    QDir().mkpath(Home + "/.config.backup");
    Lines += NoteLine('*', Home + "/.config.backup");
    Plant(Lines);
    EXPECT_EQ(RemoveLeftTempFiles(), 2);
    for (const QString &File : Users)
        EXPECT_EQ(ReadBytes(File), "bytes") << File.toStdString();
    EXPECT_TRUE(QFileInfo(Home + "/.config.backup").isDir());
    EXPECT_FALSE(QFileInfo::exists(Own));
    EXPECT_FALSE(QFileInfo::exists(Bare));

    // What this process makes has that shape.
    const QString Made = CreateHiddenTempFile(Home + "/pics/photo_1.jpg", "jpg");
    EXPECT_TRUE(QFileInfo(Made).fileName().contains(QRegularExpression("^\\.photo_1\\.ovixtmp-[A-Za-z0-9]{8}\\.jpg$")))
        << Made.toStdString();
    QFile::remove(Made);
    ForgetTempFile(Made);
}

namespace {

bool MakeRaw(const QByteArray &Path, const QByteArray &Bytes)
{
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool Ok = Fd >= 0 && ::write(Fd, Bytes.constData(), size_t(Bytes.size())) == Bytes.size();
    if (Fd >= 0)
        ::close(Fd);
    return Ok;
}

QByteArray ReadRaw(const QByteArray &Path)
{
    const int Fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return "<missing>";
    char Buffer[256];
    const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
    ::close(Fd);
    return QByteArray(Buffer, N < 0 ? 0 : int(N));
}

} // namespace

// A journal line holding a Latin-1 byte acts on the file of exactly those
// bytes, never on its decoded look-alike (the byte read as U+FFFD).
TEST_F(TempJournal, NamesAreBytesNeverTheirLookAlikes)
{
    QDir().mkpath(Home + "/pics");
    const QByteArray Pics = QFile::encodeName(Home + "/pics/");
    const QByteArray Latin = "caf\xE9", Alike = "caf\xEF\xBF\xBD";
    const QByteArray Temp = Pics + '.' + Latin + ".ovixtmp-Ab12Cd34.jpg";
    const QByteArray AlikeTemp = Pics + '.' + Alike + ".ovixtmp-Ab12Cd34.jpg";
    const QByteArray Original = Pics + Latin + ".lnk", Aside = Pics + '.' + Latin + ".lnk.ovix-old";
    const QByteArray AlikeOriginal = Pics + Alike + ".lnk", AlikeAside = Pics + '.' + Alike + ".lnk.ovix-old";
    // The original's name is free: its old version comes back under it.
    for (const QByteArray &File : {Temp, AlikeTemp, Aside, AlikeOriginal, AlikeAside})
        ASSERT_TRUE(MakeRaw(File, File.mid(Pics.size())));
    Plant('+' + Temp.toPercentEncoding("/") + "\n=" + Aside.toPercentEncoding("/") + ' ' +
          Original.toPercentEncoding("/") + '\n');
    EXPECT_EQ(RemoveLeftTempFiles(), 2);
    EXPECT_EQ(ReadRaw(Temp), "<missing>");
    EXPECT_EQ(ReadRaw(Original), Aside.mid(Pics.size()));
    EXPECT_EQ(ReadRaw(Aside), "<missing>");
    for (const QByteArray &File : {AlikeTemp, AlikeOriginal, AlikeAside})
        EXPECT_EQ(ReadRaw(File), File.mid(Pics.size())) << File.toStdString();
}

// A copy's hidden folder and what was noted in it go; what another program put
// there meanwhile stays, and with it the folder. Only a folder of the marked
// shape, reached through real folders, carries what is noted in it; a journal
// cut anywhere names only what its whole lines noted, and a note whose entry was
// never made (the kill came between the two) removes nothing else.
TEST_F(TempJournal, ACopysHiddenFolderGoesWithWhatWasNotedInIt)
{
    const QString Top = Home + "/pics/.album.ovixtmp-Ab12Cd34";
    const QStringList Inner{Top + "/a.jpg", Top + "/sub", Top + "/sub/b.jpg", Top + "/sub/g.jpg"};
    const QByteArray Lines = NoteLine('*', Top) + NoteLine('+', Inner[0]) + NoteLine('*', Inner[1]) +
                             NoteLine('+', Inner[2]) + NoteLine('+', Inner[3]);
    const auto Make = [&](int Entries) {
        QDir().mkpath(Top);
        for (int I = 0; I < Entries; ++I) {
            if (Inner[I].endsWith("sub"))
                QDir().mkpath(Inner[I]);
            else if (Inner[I].endsWith("g.jpg"))
                QFile::link("../a.jpg", Inner[I]);
            else
                Write(Inner[I], "part");
        }
    };
    // Cut at every byte: what the whole lines noted goes, and when the last
    // line is whole but its file was never made the folder goes too.
    for (qsizetype Cut = 0; Cut <= Lines.size(); ++Cut) {
        const QByteArray Text = Lines.left(Cut);
        const int Whole = int(Text.count('\n'));
        SCOPED_TRACE(Text.toStdString());
        // Made: what the whole lines name (every other time the last of them
        // not yet), never the entry of a cut line.
        Make(std::max(Whole - 1 - int(Cut % 2), 0));
        Plant(Text);
        RemoveLeftTempFiles();
        EXPECT_EQ(QFileInfo::exists(Top), Whole == 0) << Whole;
        if (Whole == 0)
            QDir(Top).removeRecursively();
    }

    // Another program's file in the folder stays, and so does the folder.
    Make(4);
    Write(Top + "/sub/theirs.jpg", "theirs");
    Plant(Lines);
    EXPECT_EQ(RemoveLeftTempFiles(), 3);
    EXPECT_EQ(ReadBytes(Top + "/sub/theirs.jpg"), "theirs");
    EXPECT_EQ(QDir(Top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"sub"});
    QDir(Top).removeRecursively();

    // A folder not of the marked shape, a near miss, and a marked link to a
    // user's folder carry nothing.
    const QString Pics = Home + "/pics", Near = Home + "/pics/.album.ovixtmp-Ab12Cd3";
    const QString Real = Home + "/real", Linked = Home + "/.real.ovixtmp-Ab12Cd34";
    for (const QString &File : {Pics + "/a.jpg", Near + "/a.jpg", Real + "/a.jpg"})
        Write(File, "user's");
    ASSERT_TRUE(QFile::link(Real, Linked));
    Plant(NoteLine('*', Pics) + NoteLine('+', Pics + "/a.jpg") + NoteLine('*', Near) + NoteLine('+', Near + "/a.jpg") +
          NoteLine('*', Linked) + NoteLine('+', Linked + "/a.jpg"));
    EXPECT_EQ(RemoveLeftTempFiles(), 0);
    for (const QString &File : {Pics + "/a.jpg", Near + "/a.jpg", Real + "/a.jpg"})
        EXPECT_EQ(ReadBytes(File), "user's") << File.toStdString();
    EXPECT_TRUE(QFileInfo(Linked).isSymLink());

    // What this process makes has that shape, on the name's bytes.
    const QByteArray Made = CreateHiddenTempEntry(QFile::encodeName(Pics) + "/caf\xE9", true);
    ASSERT_FALSE(Made.isEmpty());
    struct stat St;
    EXPECT_TRUE(::lstat(Made.constData(), &St) == 0 && S_ISDIR(St.st_mode));
    EXPECT_TRUE(Made.startsWith(QFile::encodeName(Pics) + "/.caf\xE9.ovixtmp-")) << Made.toStdString();
    ::rmdir(Made.constData());
    ForgetTempEntries({Made});
}

// The journal on a full disk of its own (a 1 MB tmpfs as the cache folder):
// a child that saves and is killed leaves no temporary file beside the
// pictures, and says why its saves failed.
TEST_F(TempJournal, FullJournalDiskMakesNoTemporaryFile)
{
    const QString Cache = Dir.path() + "/cache", Pics = Home + "/pics";
    TScratchMount Disk(Cache);
    if (!Disk.Mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs: the full cache disk is tested with a size limit above";
    ASSERT_TRUE(Disk.Fill());
    Write(Pics + "/settings.ini", "[old]\n");
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache));
        for (int I = 0; I < 4; ++I)
            if (!CreateHiddenTempFile(Pics + QStringLiteral("/photo_%1.jpg").arg(I), "jpg").isEmpty() ||
                errno != ETempJournal)
                ::_exit(1);
        int Error = 0;
        if (ReplaceFileContents(Pics + "/settings.ini", "[new]\n", Error) || Error != ETempJournal ||
            !FileErrorText(Error).contains(QStringLiteral("临时文件")))
            ::_exit(2);
        ::_exit(0); // killed mid-batch
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(QDir(Pics).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"settings.ini"});
    EXPECT_EQ(ReadBytes(Pics + "/settings.ini"), "[old]\n");
}

} // namespace platform_test_tempfiles

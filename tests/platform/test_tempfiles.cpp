// What a killed process's temporary files journal lets the next start remove.
#include "platform/files/TempFiles.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const QString Temp = Home + "/.local/opt/ovix/.Ovix.Ab12Cd.tmp";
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
    {
        TFileSizeLimit Full(rlim_t(Before.size() + 10));
        Cut = CreateHiddenTempFile(Home + "/b.png", "png");
    }
    EXPECT_EQ(ReadBytes(Journal), Before);
    const QString Later = CreateHiddenTempFile(Home + "/c.png", "png");
    ASSERT_FALSE(Later.isEmpty());
    EXPECT_EQ(ReadBytes(Journal), Before + NoteLine('+', Later));
    for (const QString &File : {First, Cut, Later}) {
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
    const QString Temp = Home + "/pics/.a.Xy12Zw.jpg";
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
        NoteTempFile(Stick + "/.q.Ab12Cd.png");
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
    Write(Stick + "/.q.Ab12Cd.png", "part");
    EXPECT_EQ(RemoveLeftTempFiles(), 1);
    EXPECT_FALSE(QFileInfo::exists(Stick + "/.q.Ab12Cd.png"));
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
            Aside = AsideName(Name);
            NoteAsideFile(Aside, Name);
            QFile::rename(Name, Aside);
            QFile Copy(Name);
            if (!Copy.open(QIODevice::WriteOnly) || Copy.write("new") != 3)
                ::_exit(1);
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

} // namespace platform_test_tempfiles

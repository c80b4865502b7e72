// The desktop's trash: an entry is taken whole (item and information) or not
// at all, and its path is recorded escaped as the trash's readers decode it.
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform_test_trash {

namespace {

class Trash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        D = Dir.path() + "/";
        OldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(D + "data"));
        Previous = SetTrashMove({});
    }
    void TearDown() override
    {
        SetTrashMove(Previous);
        if (OldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", OldData);
    }
    void Make(const QString &Name, const QByteArray &Bytes)
    {
        QFile F(D + Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    static QByteArray Read(const QString &Name)
    {
        QFile F(Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    QStringList Entries(const char *Sub) const
    {
        return QDir(D + "data/Trash/" + Sub).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The path an entry's information records, decoded as a desktop's restore does.
    QString RecordedPath(const QString &Entry) const
    {
        for (const QByteArray &Line : Read(D + "data/Trash/info/" + Entry + ".trashinfo").split('\n'))
            if (Line.startsWith("Path="))
                return QFile::decodeName(QByteArray::fromPercentEncoding(Line.mid(5)));
        return QString();
    }

    QTemporaryDir Dir;
    QString D;
    QByteArray OldData;
    TTrashMove Previous;
};

} // namespace

// A name with a percent sign, a blank and a non-ASCII letter comes back as it
// was; the same name trashed twice gets two entries, each with its own record.
TEST_F(Trash, RecordsThePathEscapedAndKeepsEveryEntry)
{
    const QString Name = QStringLiteral("Rabatt %41 ö.jpg");
    Make(Name, "first");
    ASSERT_TRUE(MoveToTrash(D + Name));
    EXPECT_FALSE(QFileInfo::exists(D + Name));
    EXPECT_EQ(Read(D + "data/Trash/files/" + Name), "first");
    const QByteArray Info = Read(D + "data/Trash/info/" + Name + ".trashinfo");
    EXPECT_TRUE(Info.startsWith("[Trash Info]\nPath=")) << Info.toStdString();
    EXPECT_TRUE(Info.contains("Rabatt%20%2541%20%C3%B6.jpg\n")) << Info.toStdString();
    EXPECT_TRUE(Info.contains("\nDeletionDate=")) << Info.toStdString();
    EXPECT_EQ(RecordedPath(Name), D + Name);

    Make(Name, "second");
    ASSERT_TRUE(MoveToTrash(D + Name));
    const QString Second = QStringLiteral("Rabatt %41 ö.2.jpg");
    EXPECT_EQ(Entries("files"), (QStringList{Second, Name}));
    EXPECT_EQ(Read(D + "data/Trash/files/" + Second), "second");
    EXPECT_EQ(RecordedPath(Second), D + Name);
}

// Held under another name, a file enters the trash as the one it replaced.
TEST_F(Trash, AnEntryTakesTheNameAndPlaceItStandsFor)
{
    Make("~photo.jpg", "original");
    QString Why;
    ASSERT_TRUE(MoveToTrashAs(D + "~photo.jpg", D + "photo.jpg", &Why));
    EXPECT_TRUE(Why.isEmpty());
    EXPECT_EQ(Read(D + "data/Trash/files/photo.jpg"), "original");
    EXPECT_EQ(RecordedPath("photo.jpg"), D + "photo.jpg");
}

// Where the trash cannot take an entry whole, the item stays where it was and
// no record is left behind: a full disk for the record, or no trash at all.
TEST_F(Trash, AnEntryNotTakenWholeStaysWhereItWas)
{
    Make("full.jpg", "picture bytes");
    {
        TFileSizeLimit Full(8);
        EXPECT_FALSE(MoveToTrash(D + "full.jpg"));
    }
    EXPECT_EQ(Read(D + "full.jpg"), "picture bytes");
    EXPECT_TRUE(Entries("files").isEmpty());
    EXPECT_TRUE(Entries("info").isEmpty()) << Entries("info").join(' ').toStdString();

    // The trash's information folder is taken by a file.
    QDir(D + "data/Trash/info").removeRecursively();
    QFile Blocker(D + "data/Trash/info");
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    QString Why;
    EXPECT_FALSE(MoveToTrashAs(D + "full.jpg", D + "full.jpg", &Why));
    EXPECT_EQ(Why, QStringLiteral("回收站文件夹无法使用：") + D + "data/Trash");
    EXPECT_EQ(Read(D + "full.jpg"), "picture bytes");
    EXPECT_TRUE(Entries("files").isEmpty());
}

// A file whose folder is reached through a link onto another file system goes
// to the trash at the top of that file system, recorded relative to it: the
// user's ".Trash-<uid>", or the shared sticky ".Trash" with a folder per user.
// No trash is made in the linked folder.
// A delete killed once the entry's information is written, before its item
// moves in, and once it has: the next start removes information whose item
// never arrived and keeps a whole entry. The picture is in one place, whole.
TEST_F(Trash, ADeleteKilledAtEachStepLeavesTheEntryWholeOrNone)
{
    for (const char *Step : {"trash info", "trashed"}) {
        SCOPED_TRACE(Step);
        Make("p.jpg", "picture bytes");
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            SetTransferStep([Step](const char *At, const QByteArray &) {
                if (qstrcmp(At, Step) == 0)
                    ::raise(SIGKILL);
            });
            MoveToTrash(D + "p.jpg");
            ::_exit(0);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        EXPECT_TRUE(WIFSIGNALED(Status));
        RemoveLeftTempFiles();
        if (qstrcmp(Step, "trash info") == 0) {
            EXPECT_EQ(Read(D + "p.jpg"), "picture bytes");
            EXPECT_TRUE(Entries("files").isEmpty());
            EXPECT_TRUE(Entries("info").isEmpty()) << Entries("info").join(' ').toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(D + "p.jpg"));
            EXPECT_EQ(Read(D + "data/Trash/files/p.jpg"), "picture bytes");
            EXPECT_EQ(Entries("info"), QStringList{"p.jpg.trashinfo"});
        }
    }
}

TEST_F(Trash, AFolderThroughALinkUsesTheTrashOfItsOwnDisk)
{
    TScratchMount Disk(D + "disk", "size=4m");
    if (!Disk.Mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs: no second file system here";
    QDir().mkpath(D + "disk/pics");
    ASSERT_TRUE(QFile::link(D + "disk/pics", D + "Pictures"));
    const QString Uid = QString::number(::getuid());
    const auto RecordIn = [](const QString &Trash, const QString &Entry) {
        for (const QByteArray &Line : Read(Trash + "/info/" + Entry + ".trashinfo").split('\n'))
            if (Line.startsWith("Path="))
                return QFile::decodeName(QByteArray::fromPercentEncoding(Line.mid(5)));
        return QString();
    };

    Make("Pictures/a.jpg", "picture a");
    ASSERT_TRUE(MoveToTrash(D + "Pictures/a.jpg"));
    EXPECT_EQ(Read(D + "disk/.Trash-" + Uid + "/files/a.jpg"), "picture a");
    EXPECT_EQ(RecordIn(D + "disk/.Trash-" + Uid, "a.jpg"), "pics/a.jpg");
    EXPECT_EQ(QDir(D + "disk/pics").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    QDir().mkpath(D + "disk/.Trash");
    ASSERT_EQ(::chmod(QFile::encodeName(D + "disk/.Trash").constData(), 01777), 0);
    Make("Pictures/~b.jpg", "original b");
    QString Why;
    ASSERT_TRUE(MoveToTrashAs(D + "Pictures/~b.jpg", D + "Pictures/b.jpg", &Why)) << Why.toStdString();
    EXPECT_EQ(Read(D + "disk/.Trash/" + Uid + "/files/b.jpg"), "original b");
    EXPECT_EQ(RecordIn(D + "disk/.Trash/" + Uid, "b.jpg"), "pics/b.jpg");
    EXPECT_EQ(QDir(D + "disk/pics").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(Entries("files").isEmpty());
}

} // namespace platform_test_trash

// Copies, renames and the trash on a camera card or stick: FAT and exFAT
// images mounted through FUSE, with neither a no-replace rename nor links.
#include "platform/files/FileStamp.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "tests/common/FuseVolume.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform_test_cardvolumes {

namespace {

using testfiles::ReadBytes;

void Write(const QString &File, const QByteArray &Bytes)
{
    ASSERT_TRUE(testfiles::WriteBytes(File, Bytes)) << File.toStdString();
}

// Every name in Folder, hidden ones too.
QStringList Names(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class CardVolume : public ::testing::TestWithParam<TFuseVolume::TKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Local = Dir.path() + "/local";
        QDir().mkpath(Local);
        SavedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/data"));
        Card = std::make_unique<TFuseVolume>(GetParam(), Dir.path() + "/card");
        if (!Card->Mounted())
            GTEST_SKIP() << "no card volume: " << Card->SkipReason().toStdString();
        Root = Card->Path();
    }
    void TearDown() override
    {
        Card.reset();
        if (SavedData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", SavedData);
    }

    QTemporaryDir Dir;
    QString Local, Root;
    QByteArray SavedData;
    std::unique_ptr<TFuseVolume> Card;
};

} // namespace

// A rename never replaces a file, a folder, or a name that differs only in
// letter case; a free name is taken whole, and nothing of ours stays behind.
TEST_P(CardVolume, RenameNeverReplacesAnEntry)
{
    Write(Root + "/a.jpg", "mine");
    Write(Root + "/b.jpg", "other");
    struct TRow {
        const char *To;
        int Error;
    } const Rows[] = {{"a.jpg", EEXIST}, {"A.JPG", EEXIST}, {"c.jpg", 0}};
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.To);
        errno = 0;
        const bool Done = RenameNoReplace(Root + "/b.jpg", Root + "/" + Row.To);
        EXPECT_EQ(Done, Row.Error == 0);
        if (!Done) {
            EXPECT_EQ(errno, Row.Error);
        }
    }
    EXPECT_EQ(ReadBytes(Root + "/a.jpg"), "mine");
    EXPECT_EQ(ReadBytes(Root + "/c.jpg"), "other");
    EXPECT_EQ(Names(Root), (QStringList{"a.jpg", "c.jpg"}));

    ASSERT_TRUE(QDir(Root).mkdir("d1") && QDir(Root).mkdir("d2"));
    Write(Root + "/d1/in.jpg", "in");
    EXPECT_FALSE(RenameNoReplace(Root + "/d1", Root + "/d2"));
    EXPECT_EQ(errno, EEXIST);
    // The FAT driver through FUSE would give the new name an empty folder: a
    // folder holding entries keeps its name there, and the move roads copy it.
    if (GetParam() == TFuseVolume::Fat) {
        EXPECT_FALSE(RenameNoReplace(Root + "/d1", Root + "/d3"));
        EXPECT_EQ(errno, EFolderRename);
        EXPECT_EQ(ReadBytes(Root + "/d1/in.jpg"), "in");
        EXPECT_TRUE(RenameNoReplace(Root + "/d2", Root + "/d4"));
    } else {
        EXPECT_TRUE(RenameNoReplace(Root + "/d1", Root + "/d3"));
        EXPECT_EQ(ReadBytes(Root + "/d3/in.jpg"), "in");
        EXPECT_EQ(Names(Root + "/d2"), QStringList());
    }
}

// A name reserved for a rename that a kill stopped goes at the next start
// while it is still the empty reservation; one a whole file took stays. A
// trash entry's information written before a kill stopped the move goes; one
// whose item is in stays.
TEST_P(CardVolume, WhatAKillLeftOnTheCardGoesAtTheNextStart)
{
    const QString Journals =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Varnel/TempFiles";
    QDir().mkpath(Journals);
    ASSERT_EQ(::chmod(QFile::encodeName(Journals).constData(), 0700), 0);
    Write(Root + "/held.jpg", "");
    Write(Root + "/taken.jpg", "whole");
    const QString TrashName = ".Trash-" + QString::number(::getuid()), Trash = Root + "/" + TrashName;
    QDir().mkpath(Trash + "/files");
    QDir().mkpath(Trash + "/info");
    Write(Trash + "/info/lost.jpg.trashinfo", "[Trash Info]\nPath=lost.jpg\n");
    Write(Trash + "/info/in.jpg.trashinfo", "[Trash Info]\nPath=in.jpg\n");
    Write(Trash + "/files/in.jpg", "trashed");
    const auto Line = [](char Kind, const QString &Path) {
        return Kind + QFile::encodeName(Path).toPercentEncoding("/") + '\n';
    };
    const QString Journal = Journals + "/99998-card.journal";
    Write(Journal, Line('?', Root + "/held.jpg") + Line('?', Root + "/taken.jpg") +
                       Line('!', Trash + "/info/lost.jpg.trashinfo") + Line('!', Trash + "/info/in.jpg.trashinfo"));
    ::chmod(QFile::encodeName(Journal).constData(), 0600);
    RemoveLeftTempFiles();
    EXPECT_EQ(Names(Root), (QStringList{TrashName, "taken.jpg"}));
    EXPECT_EQ(ReadBytes(Root + "/taken.jpg"), "whole");
    EXPECT_EQ(Names(Trash + "/info"), QStringList{"in.jpg.trashinfo"});
    EXPECT_EQ(ReadBytes(Trash + "/files/in.jpg"), "trashed");
    EXPECT_FALSE(QFileInfo::exists(Journal));
}

// A folder pasted onto the card: every file arrives byte for byte; a link and
// names the card cannot hold are named with their reason, the rest copied.
// A file alone whose name the card cannot hold is refused with that reason.
// A.jpg and a.jpg pasted into one folder both arrive, neither over the other.
TEST_P(CardVolume, APasteCopiesWhatTheCardHoldsAndNamesTheRest)
{
    const QString Album = Local + "/album";
    QDir().mkpath(Album + "/sub");
    Write(Album + "/a.jpg", "first picture");
    Write(Album + "/sub/b.jpg", "second picture");
    Write(Album + "/bad:name.jpg", "colon");
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(Album + "/link.jpg").constData()), 0);
    ::chmod(QFile::encodeName(Album + "/a.jpg").constData(), 0640);
    QStringList Stayed, Left, Unread;
    QString Why;
    EXPECT_EQ(CopyItemsTo({Album}, Root, false, &Stayed, &Why, &Left, &Unread), 1);
    EXPECT_EQ(Stayed, QStringList());
    EXPECT_EQ(ReadBytes(Root + "/album/a.jpg"), "first picture");
    EXPECT_EQ(ReadBytes(Root + "/album/sub/b.jpg"), "second picture");
    EXPECT_EQ(Names(Root + "/album"), (QStringList{"a.jpg", "sub"}));
    QStringList Named{FileErrorText(ENoLinksHere) + "：" + Album + "/link.jpg",
                      FileErrorText(EILSEQ) + "：" + Album + "/bad:name.jpg"};
    Unread.sort();
    Named.sort();
    EXPECT_EQ(Unread.join('\n').toStdString(), Named.join('\n').toStdString());
    // The card keeps the copy's time as closely as it can hold it.
    if (GetParam() == TFuseVolume::ExFat) {
        EXPECT_LE(std::abs(QFileInfo(Root + "/album/sub/b.jpg").lastModified().msecsTo(
                      QFileInfo(Album + "/sub/b.jpg").lastModified())),
                  2000);
    }

    Stayed.clear();
    Why.clear();
    EXPECT_EQ(CopyItemsTo({Album + "/bad:name.jpg"}, Root, false, &Stayed, &Why), 0);
    EXPECT_EQ(Stayed, QStringList{Album + "/bad:name.jpg"});
    EXPECT_TRUE(Why.startsWith(FileErrorText(EILSEQ))) << Why.toStdString();

    QDir().mkpath(Local + "/upper");
    Write(Local + "/upper/A.jpg", "upper");
    Write(Local + "/a.jpg", "lower");
    EXPECT_EQ(CopyItemsTo({Local + "/upper/A.jpg", Local + "/a.jpg"}, Root, false), 2);
    const QStringList Arrived = Names(Root).filter(".jpg", Qt::CaseInsensitive);
    ASSERT_EQ(Arrived.size(), 2) << Arrived.join(',').toStdString();
    QStringList Contents;
    for (const QString &Name : Arrived)
        Contents << QString::fromUtf8(ReadBytes(Root + "/" + Name));
    Contents.sort();
    EXPECT_EQ(Contents, (QStringList{"lower", "upper"}));
}

// Moves onto the card and back, a rename in place and a save over a file
// there: each works and keeps the bytes; the stamp taken after a copy still
// knows the file later.
TEST_P(CardVolume, MovesRenamesAndSavesOverWorkOnTheCard)
{
    Write(Local + "/m.jpg", "moved");
    EXPECT_EQ(CopyItemsTo({Local + "/m.jpg"}, Root, true), 1);
    EXPECT_FALSE(QFileInfo::exists(Local + "/m.jpg"));
    EXPECT_EQ(ReadBytes(Root + "/m.jpg"), "moved");
    const TFileStamp Copied = TFileStamp::Of(Root + "/m.jpg");

    TNamespace Item = TNamespace::FromPath(Root + "/m.jpg");
    int Error = -1;
    EXPECT_TRUE(Item.SetNameOf("renamed.jpg", &Error));
    EXPECT_EQ(ReadBytes(Root + "/renamed.jpg"), "moved");
    Write(Root + "/taken.jpg", "taken");
    EXPECT_FALSE(Item.SetNameOf("TAKEN.jpg", &Error));
    EXPECT_EQ(Error, EEXIST);
    EXPECT_FALSE(Item.SetNameOf("no?.jpg", &Error));
    EXPECT_EQ(Error, EILSEQ);
    EXPECT_EQ(ReadBytes(Root + "/taken.jpg"), "taken");
    EXPECT_EQ(TFileStamp::Of(Root + "/renamed.jpg").Size, Copied.Size);

    // A folder moved within the card keeps what it holds.
    QDir().mkpath(Root + "/DCIM/100");
    Write(Root + "/DCIM/100/p.jpg", "in a folder");
    QDir().mkpath(Root + "/Backup");
    EXPECT_EQ(CopyItemsTo({Root + "/DCIM"}, Root + "/Backup", true), 1);
    EXPECT_EQ(ReadBytes(Root + "/Backup/DCIM/100/p.jpg"), "in a folder");
    EXPECT_FALSE(QFileInfo::exists(Root + "/DCIM"));
    QDir(Root + "/Backup").removeRecursively();

    // A file too big for the card is said as FAT's own limit there.
    EXPECT_EQ(VolumeRefusal(QFile::encodeName(Root + "/big.mov"), EFBIG),
              GetParam() == TFuseVolume::Fat ? EFatFileSize : EFBIG);

    int ReplaceError = 0;
    EXPECT_TRUE(ReplaceFileContents(Root + "/taken.jpg", "new bytes", ReplaceError)) << ReplaceError;
    EXPECT_EQ(ReadBytes(Root + "/taken.jpg"), "new bytes");

    QString Why;
    EXPECT_EQ(CopyItemsTo({Root + "/renamed.jpg"}, Local, true, nullptr, &Why), 1) << Why.toStdString();
    EXPECT_EQ(ReadBytes(Local + "/renamed.jpg"), "moved");
    EXPECT_FALSE(QFileInfo::exists(Root + "/renamed.jpg"));
    EXPECT_EQ(Names(Root), QStringList{"taken.jpg"});
}

// Delete on the card moves the picture into the card's own trash, with its
// place recorded relative to the card.
TEST_P(CardVolume, DeleteUsesTheCardsOwnTrash)
{
    QDir().mkpath(Root + "/DCIM");
    Write(Root + "/DCIM/p.jpg", "picture");
    QString Failure;
    ASSERT_TRUE(MoveToTrashAs(Root + "/DCIM/p.jpg", Root + "/DCIM/p.jpg", &Failure)) << Failure.toStdString();
    const QString Trash = Root + "/.Trash-" + QString::number(::getuid());
    EXPECT_FALSE(QFileInfo::exists(Root + "/DCIM/p.jpg"));
    EXPECT_EQ(ReadBytes(Trash + "/files/p.jpg"), "picture");
    EXPECT_TRUE(ReadBytes(Trash + "/info/p.jpg.trashinfo").contains("\nPath=DCIM/p.jpg\n"));
}

// A kill at any step of a copy onto the card leaves the whole file or nothing
// in sight, and the next start clears what the copy made.
TEST_P(CardVolume, AKillAtEachStepOfACopyLeavesTheWholeFileOrNothing)
{
    QByteArray Picture;
    for (int I = 0; I < 300000; ++I)
        Picture += char(I * 31);
    Write(Local + "/k.jpg", Picture);
    for (const char *Step : {"named", "hidden", "whole", "placed"}) {
        SCOPED_TRACE(Step);
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            SetTransferStep([Step](const char *At, const QByteArray &) {
                if (qstrcmp(At, Step) == 0)
                    ::_exit(9);
            });
            CopyItemsTo({Local + "/k.jpg"}, Root, false);
            ::_exit(0);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 9);
        RemoveLeftTempFiles();
        const QStringList Left = Names(Root);
        if (Left.isEmpty())
            continue;
        EXPECT_EQ(Left, QStringList{"k.jpg"});
        EXPECT_EQ(ReadBytes(Root + "/k.jpg"), Picture);
        QFile::remove(Root + "/k.jpg");
    }
}

INSTANTIATE_TEST_SUITE_P(, CardVolume, ::testing::Values(TFuseVolume::Fat, TFuseVolume::ExFat),
                         [](const auto &Info) { return Info.param == TFuseVolume::Fat ? "Fat" : "ExFat"; });

// A card with its write switch on: a copy onto it says so.
TEST(ReadOnlyCard, ACopyOntoItSaysTheCardIsReadOnly)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    TFuseVolume Card(TFuseVolume::Fat, Dir.path() + "/card", true);
    if (!Card.Mounted())
        GTEST_SKIP() << "no card volume: " << Card.SkipReason().toStdString();
    Write(Dir.path() + "/p.jpg", "picture");
    QStringList Stayed;
    QString Why;
    EXPECT_EQ(CopyItemsTo({Dir.path() + "/p.jpg"}, Card.Path(), false, &Stayed, &Why), 0);
    EXPECT_TRUE(Why.startsWith(QStringLiteral("该磁盘是只读的"))) << Why.toStdString();
}

// A card's device number freed by its unmount may come back as a tmpfs: the
// tmpfs's files are then known again by their identity, not by size and time.
TEST(CardStamps, ADeviceNumberTakenAgainByAnotherVolumeIsJudgedAnew)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    dev_t Freed = 0;
    {
        TFuseVolume Card(TFuseVolume::Fat, Dir.path() + "/card");
        if (!Card.Mounted())
            GTEST_SKIP() << "no card volume: " << Card.SkipReason().toStdString();
        struct stat Info;
        ASSERT_EQ(::stat(QFile::encodeName(Card.Path()).constData(), &Info), 0);
        Freed = Info.st_dev;
        EXPECT_TRUE(LooseFileStamps(quint64(Freed)));
    }
    // Another process may take the number first: try a few mounts.
    QStringList Mounted;
    bool Reused = false;
    for (int i = 0; i < 16 && !Reused; ++i) {
        const QString Folder = Dir.path() + QStringLiteral("/tmpfs%1").arg(i);
        QDir().mkpath(Folder);
        QString Output;
        if (!fusevolume::Run(QStringLiteral("mount"), {"-t", "tmpfs", "none", Folder}, Output))
            break;
        Mounted << Folder;
        struct stat Info;
        Reused = ::stat(QFile::encodeName(Folder).constData(), &Info) == 0 && Info.st_dev == Freed;
    }
    if (Reused)
        EXPECT_FALSE(LooseFileStamps(quint64(Freed)));
    for (const QString &Folder : Mounted) {
        QString Output;
        fusevolume::Run(QStringLiteral("umount"), {Folder}, Output);
    }
    if (!Reused)
        GTEST_SKIP() << "no tmpfs took the card's device number";
}

} // namespace platform_test_cardvolumes

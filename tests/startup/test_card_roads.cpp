// Every road that makes, moves or removes a name, taken through the windows'
// own wiring onto a camera card (a FAT and an exFAT image mounted through
// FUSE) and a network share (a folder served by sshd and mounted by sshfs). Each road leaves the picture whole (bytes or pixels) where it belongs,
// says only its questions, and leaves nothing hidden once the next start has
// cleared what it keeps track of.
#include "tests/startup/OvixStartFixture.h"

#include "batch/ui/uBatchRename.h"
#include "batch/uBatchRunner.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyImageSave.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "platform/files/FileErrors.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/forms/TForm.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewMain.h"
#include "tests/common/FuseVolume.h"
#include "tests/common/TestFiles.h"
#include "tests/common/SettleEvents.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QTransform>
#include <QUrl>

#include <functional>
#include <memory>
#include <unistd.h>

namespace startup_test_card_roads {

using testfiles::ReadBytes;

namespace {

// A W x H picture of noise, written as its name's type.
void WritePicture(const QString &File, int W, int H, uint32_t Seed)
{
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = static_cast<uint8_t *>(Picture.ScanLine(Y));
        for (int X = 0; X < W * 3; ++X) {
            Seed = Seed * 1103515245 + 12345;
            Row[X] = uint8_t(Seed >> 16);
        }
    }
    ASSERT_TRUE(SavePictureFile(Picture, File, 1, QString(), 5, 0, 0)) << File.toStdString();
}

QImage Pixels(const QString &File) { return QImage(File).convertToFormat(QImage::Format_RGB32); }

// The largest difference of one sample between A and B; -1 when the sizes differ.
int Differs(const QImage &A, const QImage &B)
{
    if (A.isNull() || A.size() != B.size())
        return -1;
    int Most = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) {
            const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
            Most = std::max({Most, std::abs(qRed(P) - qRed(Q)), std::abs(qGreen(P) - qGreen(Q)),
                             std::abs(qBlue(P) - qBlue(Q))});
        }
    return Most;
}

// Every entry under Folder, hidden ones too, relative to it.
QStringList Tree(const QString &Folder)
{
    QStringList Found;
    QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (It.hasNext())
        Found << QDir(Folder).relativeFilePath(It.next());
    Found.sort();
    return Found;
}

// Empties Folder and leaves it (a mount point stays).
void Empty(const QString &Folder)
{
    for (const QFileInfo &Entry :
         QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (Entry.isDir() && !Entry.isSymLink())
            QDir(Entry.filePath()).removeRecursively();
        else
            QFile::remove(Entry.filePath());
    }
}

// A drag of the platform onto Onto: enter, move, drop.
bool Drop(QWidget *Onto, QPoint At, const QList<QUrl> &Urls, Qt::KeyboardModifiers Keys)
{
    QMimeData Data;
    Data.setUrls(Urls);
    const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent Enter(At, Actions, &Data, Qt::LeftButton, Keys);
    QCoreApplication::sendEvent(Onto, &Enter);
    QDragMoveEvent Move(At, Actions, &Data, Qt::LeftButton, Keys);
    QCoreApplication::sendEvent(Onto, &Move);
    QDropEvent Event(At, Actions, &Data, Qt::LeftButton, Keys);
    QCoreApplication::sendEvent(Onto, &Event);
    return Event.isAccepted();
}

// A camera card of each kind, and a network share.
enum TVolume { Fat, ExFat, Share };

class CardRoads : public OvixStart, public ::testing::WithParamInterface<TVolume> {
protected:
    void SetUp() override
    {
        OvixStart::SetUp();
        if (HasFatalFailure())
            return;
        Pics = Dir.path() + "/pics";
        QDir().mkpath(Pics);
        // The home trash lies on the test's own disk, not on the card.
        SavedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/data"));
        QDir().mkpath(Dir.path() + "/data");
        const QString Mount = Dir.path() + "/card";
        if (GetParam() == Share)
            Shared = std::make_unique<TSshfsVolume>(Mount);
        else
            Card = std::make_unique<TFuseVolume>(GetParam() == Fat ? TFuseVolume::Fat : TFuseVolume::ExFat, Mount);
        const bool Mounted = Card ? Card->Mounted() : Shared->Mounted();
        if (!Mounted)
            GTEST_SKIP() << "no volume: " << (Card ? Card->SkipReason() : Shared->SkipReason()).toStdString();
        Root = Mount;
        CardTrash = Root + "/.Trash-" + QString::number(::getuid());
    }
    void TearDown() override
    {
        QView.reset();
        if (Main)
            Main->hide();
        OvixStart::TearDown();
        Card.reset();
        Shared.reset();
        if (SavedData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", SavedData);
    }
    // OvixQView showing File, once it has loaded.
    void QViewShows(const QString &File)
    {
        MakeQView();
        EXPECT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
        ASSERT_EQ(QView->CurrentFile(), File);
    }
    void ShowInView(const QString &File)
    {
        ASSERT_TRUE(View->ShowViewWindow(-1, File));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !View->FullPicturePending(); }, 120000));
    }
    // The main window's list on Folder, Name selected and focused.
    void SelectInList(const QString &Folder, const QString &Name)
    {
        Main->show();
        Main->PageFolder->setCurrentIndex(0);
        ASSERT_TRUE(Main->VET->BrowseTo(Folder));
        Main->MyFileLB->RefreshFolder();
        Settle(5);
        Main->MyFileLB->ClearSelection();
        TExplorerNode *Found = nullptr;
        for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
            if (TExplorerNode *N = Main->MyFileLB->GetChildByIndex(I); N->NS.NameInFolder == Name)
                Found = N;
        ASSERT_NE(Found, nullptr) << Name.toStdString();
        Main->MyFileLB->SetSelected(Found, true);
        Main->MyFileLB->SetFocusedNode(Found);
        Main->MyFileLB->SyncSelection(true);
        Main->MyFileLBChange(Main->MyFileLB, Found);
        Settle(5);
        // The FAT driver through FUSE mixes up a file renamed over while it is
        // being read: the act starts once the list reads no file of the card.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                TThumbThread *Thumbs = Main->MyFileLB->ThumbThreadIfAny();
                return !Thumbs || Thumbs->PendingCount() == 0;
            },
            60000));
    }
    void ListKey(int Code, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Main->MyFileLB->ListView(), Qt::Key(Code), Modifiers);
        Settle(5);
    }
    static std::function<bool(const QString &, QString &)> PickAlways(const QString &Into)
    {
        return [Into](const QString &, QString &Folder) {
            Folder = Into;
            return true;
        };
    }
    // The card's trash holds Name with Bytes, recorded at its place on the card.
    void InCardTrash(const QString &Name, const QByteArray &Bytes, const QString &Place)
    {
        EXPECT_EQ(ReadBytes(CardTrash + "/files/" + Name), Bytes);
        EXPECT_TRUE(ReadBytes(CardTrash + "/info/" + Name + ".trashinfo").contains("\nPath=" + Place.toUtf8() + "\n"))
            << ReadBytes(CardTrash + "/info/" + Name + ".trashinfo").toStdString();
    }

    QString Pics, Root, CardTrash;
    QByteArray SavedData;
    std::unique_ptr<TFuseVolume> Card;
    std::unique_ptr<TSshfsVolume> Shared;
};

} // namespace

TEST_P(CardRoads, EveryRoadThatPlacesOrRemovesANameWorksOnTheCard)
{
    // Fresh for each road: p.jpg and p.png on the local disk, c.jpg, c.png
    // and the folder old/ on the card.
    const QString LocalJpg = Pics + "/p.jpg", LocalPng = Pics + "/p.png";
    const QString CardJpg = Root + "/c.jpg", CardPng = Root + "/c.png";
    QByteArray JpgBytes, CardJpgBytes;
    QImage PngPixels, CardPngPixels;
    const QString AskTrash = QStringLiteral("确实要把“%1”放入回收站吗？");
    const auto Copied = [&](const QString &File) { EXPECT_EQ(ReadBytes(File), JpgBytes) << File.toStdString(); };
    const auto Clipboard = [](const QString &File, bool Cut) {
        QApplication::clipboard()->setMimeData(MakeFileMimeData({File}, Cut));
    };
    struct TRoad {
        const char *Name;
        std::function<void()> Act, Check;
        QStringList Said;
    };
    const TRoad Roads[] = {
        {"browser: copy, paste onto the card",
         [&] {
             SelectInList(Pics, "p.jpg");
             ListKey(Qt::Key_C, Qt::ControlModifier);
             ASSERT_TRUE(Main->VET->BrowseTo(Root));
             Settle(5);
             ListKey(Qt::Key_V, Qt::ControlModifier);
         },
         [&] {
             Copied(Root + "/p.jpg");
             Copied(LocalJpg);
         }},
        {"browser: cut, paste onto the card (across disks)",
         [&] {
             Clipboard(LocalJpg, true);
             SelectInList(Root, "c.jpg");
             ListKey(Qt::Key_V, Qt::ControlModifier);
         },
         [&] {
             Copied(Root + "/p.jpg");
             EXPECT_FALSE(QFileInfo::exists(LocalJpg));
         }},
        {"browser: cut on the card, paste on the local disk",
         [&] {
             SelectInList(Root, "c.jpg");
             ListKey(Qt::Key_X, Qt::ControlModifier);
             ASSERT_TRUE(Main->VET->BrowseTo(Pics));
             Settle(5);
             ListKey(Qt::Key_V, Qt::ControlModifier);
         },
         [&] {
             EXPECT_EQ(ReadBytes(Pics + "/c.jpg"), CardJpgBytes);
             EXPECT_FALSE(QFileInfo::exists(CardJpg));
         }},
        {"browser: a drop onto the list showing the card",
         [&] {
             SelectInList(Root, "c.jpg");
             QWidget *List = Main->MyFileLB->ListView()->viewport();
             EXPECT_TRUE(Drop(List, QPoint(List->width() - 3, List->height() - 3), {QUrl::fromLocalFile(LocalJpg)},
                              Qt::ControlModifier));
             Settle(5);
         },
         [&] {
             Copied(Root + "/p.jpg");
             Copied(LocalJpg);
         }},
        {"browser: 复制到 the card",
         [&] {
             SelectInList(Pics, "p.jpg");
             Main->PickFolder = PickAlways(Root);
             QObject Sender;
             SetTag(&Sender, 0);
             Main->tBtnCopyToClick(&Sender);
         },
         [&] {
             Copied(Root + "/p.jpg");
             Copied(LocalJpg);
         }},
        {"browser: 移动到 the card",
         [&] {
             SelectInList(Pics, "p.jpg");
             Main->PickFolder = PickAlways(Root);
             QObject Sender;
             SetTag(&Sender, 1);
             Main->tBtnCopyToClick(&Sender);
         },
         [&] {
             Copied(Root + "/p.jpg");
             EXPECT_FALSE(QFileInfo::exists(LocalJpg));
         }},
        {"view window: 复制到 the card",
         [&] {
             ShowInView(LocalJpg);
             View->PickFolder = PickAlways(Root);
             View->MenuCopyTo->trigger();
         },
         [&] {
             Copied(Root + "/p.jpg");
             Copied(LocalJpg);
         }},
        {"view window: 移动到 the card",
         [&] {
             ShowInView(LocalJpg);
             View->PickFolder = PickAlways(Root);
             View->MenuMoveTo->trigger();
         },
         [&] {
             Copied(Root + "/p.jpg");
             EXPECT_FALSE(QFileInfo::exists(LocalJpg));
         }},
        {"OvixQView: 复制到 the card",
         [&] {
             QViewShows(LocalJpg);
             QView->AskFolder = PickAlways(Root);
             QView->MenuCopyToClick(0);
         },
         [&] {
             Copied(Root + "/p.jpg");
             Copied(LocalJpg);
         }},
        {"OvixQView: 移动到 the card",
         [&] {
             QViewShows(LocalJpg);
             QView->AskFolder = PickAlways(Root);
             QView->MenuCopyToClick(1);
         },
         [&] {
             Copied(Root + "/p.jpg");
             EXPECT_FALSE(QFileInfo::exists(LocalJpg));
         }},
        {"view window: 另存为 of the unchanged picture onto the card",
         [&] {
             ShowInView(LocalPng);
             const QString Chosen = Root + "/saved.png";
             View->SaveDialog = [Chosen](const TBitmap *, const QString &, const QString &, const QString &,
                                         const QString &, bool, bool, int, QString &Name, int &, bool &) {
                 Name = Chosen;
                 return int(spSaveAs);
             };
             View->MenuSaveAsClick(View->MenuSave);
         },
         [&] { EXPECT_EQ(Differs(Pixels(Root + "/saved.png"), PngPixels), 0); }},
        {"browser: F2 on the card",
         [&] {
             SelectInList(Root, "c.jpg");
             ListKey(Qt::Key_F2);
             QLineEdit *Editor = Main->MyFileLB->ListView()->viewport()->findChild<QLineEdit *>();
             ASSERT_NE(Editor, nullptr);
             Editor->setText("renamed.jpg");
             QTest::keyClick(Editor, Qt::Key_Return);
             Settle(5);
         },
         [&] {
             EXPECT_EQ(ReadBytes(Root + "/renamed.jpg"), CardJpgBytes);
             EXPECT_FALSE(QFileInfo::exists(CardJpg));
         }},
        {"批量更名 on the card",
         [&] {
             SelectInList(Root, "c.jpg");
             bool Shown = false;
             TForm::SetModalHook([&](TForm &Form) {
                 auto *R = qobject_cast<TfmBatchRename *>(&Form);
                 if (!R)
                     return int(mrCancel);
                 Shown = true;
                 R->rbSelfProj->setChecked(true);
                 R->cbTemplate->setEditText("card#");
                 R->RecomputeNames();
                 R->BtnOKClick();
                 return R->ModalResult();
             });
             Main->MenuBatchRenameClick();
             TForm::SetModalHook({});
             EXPECT_TRUE(Shown);
         },
         [&] {
             EXPECT_EQ(ReadBytes(Root + "/card0001.jpg"), CardJpgBytes) << Tree(Root).join(' ').toStdString();
             EXPECT_FALSE(QFileInfo::exists(CardJpg));
         },
         {QStringLiteral("批量更名完成：已更名 1 个文件。")}},
        {"batch: conversion into a folder on the card",
         [&] {
             QDir().mkpath(Root + "/out");
             TBatchRunner Batch;
             Batch.Info.SaveToSelf = 0;
             Batch.Info.SaveTo = Root + "/out";
             Batch.Files = {LocalPng};
             Batch.Actions = {QStringLiteral("t=2,Type=3")};
             const TBatchReport Report = Batch.Run();
             EXPECT_EQ(Report.Saved, 1) << Report.Notes.join('\n').toStdString();
         },
         [&] { EXPECT_EQ(Differs(Pixels(Root + "/out/p.png"), PngPixels), 0); }},
        {"OvixQView: turn, 覆盖原图 on the card",
         [&] {
             QViewShows(CardPng);
             QView->NRotate270Click(3);
             QView->PromptSave = [](int) { return 1; };
             QView->SaveQuestion();
             Settle(5);
         },
         [&] { EXPECT_EQ(Differs(Pixels(CardPng), CardPngPixels.transformed(QTransform().rotate(90))), 0); }},
        {"OvixQView: turn of a JPEG on the card",
         [&] {
             QViewShows(CardJpg);
             QView->NRotate270Click(3);
             EXPECT_FALSE(QView->Modified());
         },
         [&] {
             const QImage Before = QImage::fromData(CardJpgBytes).convertToFormat(QImage::Format_RGB32);
             const int Off = Differs(Pixels(CardJpg), Before.transformed(QTransform().rotate(90)));
             EXPECT_TRUE(Off >= 0 && Off < 24) << Off;
         }},
        {"browser: 右旋 of a picture on the card",
         [&] {
             SelectInList(Root, "c.png");
             QObject Sender;
             SetTag(&Sender, 3);
             Main->NRotate270Click(&Sender);
             Settle(5);
         },
         [&] { EXPECT_EQ(Differs(Pixels(CardPng), CardPngPixels.transformed(QTransform().rotate(90))), 0); }},
        {"browser: Delete on the card",
         [&] {
             SelectInList(Root, "c.jpg");
             ListKey(Qt::Key_Delete);
         },
         [&] {
             EXPECT_FALSE(QFileInfo::exists(CardJpg));
             InCardTrash("c.jpg", CardJpgBytes, "c.jpg");
         },
         {AskTrash.arg("c.jpg")}},
        {"view window: Delete on the card",
         [&] {
             ShowInView(CardJpg);
             View->MenuFileDel->trigger();
         },
         [&] {
             EXPECT_FALSE(QFileInfo::exists(CardJpg));
             InCardTrash("c.jpg", CardJpgBytes, "c.jpg");
         },
         {AskTrash.arg("c.jpg")}},
        {"OvixQView: Delete on the card",
         [&] {
             QViewShows(CardJpg);
             QView->MenuFileDelDirectClick(0);
         },
         [&] {
             EXPECT_FALSE(QFileInfo::exists(CardJpg));
             InCardTrash("c.jpg", CardJpgBytes, "c.jpg");
         },
         {AskTrash.arg("c.jpg")}},
        // The FAT driver would lose the entries of a folder renamed into the
        // trash: there the folder is offered to be deleted for good (agreed).
        {"folder tree: Delete of a folder on the card",
         [&] {
             Main->show();
             Main->PageFolder->setCurrentIndex(0);
             ASSERT_TRUE(Main->VET->BrowseTo(Root + "/old"));
             Settle(5);
             Main->VET->DeleteSelected();
             Settle(5);
         },
         [&] {
             EXPECT_FALSE(QFileInfo::exists(Root + "/old"));
             if (GetParam() == Fat) {
                 EXPECT_FALSE(QFileInfo::exists(CardTrash + "/files/old"));
             } else {
                 EXPECT_EQ(ReadBytes(CardTrash + "/files/old/in.jpg"), CardJpgBytes);
                 EXPECT_TRUE(ReadBytes(CardTrash + "/info/old.trashinfo").contains("\nPath=old\n"));
             }
         },
         GetParam() == Fat
             ? QStringList{AskTrash.arg("old"), QStringLiteral("“old”无法放入回收站：") + FileErrorText(EFolderRename) +
                                                    QStringLiteral("。\r\n\r\n要彻底删除它吗？删除后将无法恢复。")}
             : QStringList{AskTrash.arg("old")}},
    };
    for (const TRoad &Road : Roads) {
        SCOPED_TRACE(Road.Name);
        // The FAT driver through FUSE now and then gives a file written while
        // the list showing the card reads its other files another file's data
        // (seen with plain scripts too, without this program): on FAT the rows
        // that write into the shown card are taken by the platform's and the
        // core's card tests, which no list reads beside.
        static const QStringList WrittenWhileShown{
            QStringLiteral("browser: copy, paste onto the card"),
            QStringLiteral("browser: cut, paste onto the card (across disks)"),
            QStringLiteral("browser: a drop onto the list showing the card"),
            QStringLiteral("browser: 右旋 of a picture on the card")};
        if (GetParam() == Fat && WrittenWhileShown.contains(QString::fromUtf8(Road.Name)))
            continue;
        Empty(Root);
        Empty(Pics);
        QApplication::clipboard()->clear();
        WritePicture(LocalJpg, 96, 64, 1);
        WritePicture(LocalPng, 60, 40, 2);
        WritePicture(CardJpg, 64, 48, 3);
        WritePicture(CardPng, 50, 30, 4);
        QDir().mkpath(Root + "/old");
        WritePicture(Root + "/old/in.jpg", 64, 48, 3);
        JpgBytes = ReadBytes(LocalJpg);
        CardJpgBytes = ReadBytes(CardJpg);
        PngPixels = Pixels(LocalPng);
        CardPngPixels = Pixels(CardPng);
        Boxes.clear();
        Road.Act();
        Settle(5);
        Road.Check();
        EXPECT_EQ(Boxes, Road.Said) << Boxes.join('|').toStdString();
        // Nothing hidden stays once the next start has cleared what it knows.
        QView.reset();
        View->hide();
        RemoveLeftTempFiles();
        for (const QString &Folder : {Root, Pics}) {
            QStringList Hidden;
            for (const QString &Entry : Tree(Folder))
                if ((Entry.startsWith('.') || Entry.contains("/.")) && !Entry.startsWith(QFileInfo(CardTrash).fileName()))
                    Hidden << Entry;
            EXPECT_EQ(Hidden, QStringList()) << Folder.toStdString();
        }
        // The trash holds no information without its item.
        for (const QString &Info : QDir(CardTrash + "/info").entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(QFileInfo::exists(CardTrash + "/files/" + Info.chopped(10))) << Info.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, CardRoads, ::testing::Values(Fat, ExFat, Share), [](const auto &Info) {
    return Info.param == Fat ? "Fat" : Info.param == ExFat ? "ExFat" : "Sshfs";
});

} // namespace startup_test_card_roads

// The browsing core of the main window: pages, history, the list's filter,
// the preview with its status texts, and opening files.
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uArchiveEntries.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "browser_support.h"
#include "view_support.h"
#include "tests/common/OwnXServer.h"
#include "tests/common/TreeClick.h"
#include "../core/test_picture_files.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/TempFiles.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/HeldLibrary.h"
#include "tests/common/ScratchMount.h"
#include "platform/classes/Registry.h"
#include "platform/files/ShellItems.h"
#include "platform/graphics/Bitmap.h"
#include "viewer/uView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <cerrno>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QRadioButton>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

namespace browser_test_mainbrowse {

namespace {

using picturefiles::Blocks;
using picturefiles::WritePicture;

void WriteBlocks(const QString &Path, int W, int H)
{
    TBitmap B;
    Blocks(B, W, H);
    ASSERT_TRUE(WritePicture(B, Path)) << Path.toStdString();
}

// A zip of the given files of Folder, made by bsdtar; fails the test when missing.
void MakeZip(const QString &Folder, const QString &Zip, const QStringList &Names)
{
    QProcess Tool;
    Tool.setWorkingDirectory(Folder);
    Tool.start("bsdtar", QStringList{"--format", "zip", "-cf", Zip} + Names);
    ASSERT_TRUE(Tool.waitForStarted(10000)) << "bsdtar (libarchive-tools) is needed";
    ASSERT_TRUE(Tool.waitForFinished(60000));
    ASSERT_EQ(Tool.exitCode(), 0);
}

struct BrowseFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    std::unique_ptr<TfmView> View;
    QList<QStringList> Started;
    QStringList DesktopOpened;

    QString Pics() const { return Dir.path() + "/pics"; }

    void SetUp() override
    {
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
        QDir().mkpath(Pics() + "/sub");
        OvixConfig = TOvixConfig();
        OvixConfig.BrowseFolder = Pics();
        MyViewContent = TMyViewContent();
        StartPath.clear();
    }
    void Create()
    {
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
        Main->StartProgram = [this](const QString &Program, const QStringList &Args) {
            Started << (QStringList{Program} + Args);
            return true;
        };
        Main->OpenWithDesktop = [this](const QString &Name) {
            DesktopOpened << Name;
            return true;
        };
        Main->resize(1000, 700);
    }
    // The program's view window beside the main window.
    TfmView &MakeView() { return MakeProgramView(View, *Main); }
    void TearDown() override
    {
        if (View) {
            View->FormDestroy();
            fmView = nullptr;
            View.reset();
        }
        Main.reset();
        TRegistry::SetStoreFolder(QString());
        for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder})
            Field[0] = 0;
        SetMessageBoxHook({});
    }
    QStringList Names() const
    {
        QStringList N;
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i)
            N << Main->MyFileLB->GetChildByIndex(i)->NS.NameInFolder;
        return N;
    }
    TExplorerNode *Node(const QString &Name) const
    {
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i)
            if (Main->MyFileLB->GetChildByIndex(i)->NS.NameInFolder == Name)
                return Main->MyFileLB->GetChildByIndex(i);
        return nullptr;
    }
    void Select(const QString &Name) { Main->MyFileLBChange(Main->MyFileLB, Node(Name)); }
};

TEST_F(BrowseFixture, FilterDecidesWhatTheListShowsAndCounts)
{
    WriteFile(Pics() + "/a.tga");
    WriteFile(Pics() + "/b.jpg");
    WriteFile(Pics() + "/c.txt");
    WriteFile(Pics() + "/d.zip");
    const struct {
        int DirThumb;
        QStringList Shown;
        int Files;
    } Cases[] = {
        {2, {"b.jpg"}, 1},                            // 查看常用格式
        {1, {"a.tga", "b.jpg", "d.zip"}, 3},          // 所有支持格式
        {0, {"sub", "a.tga", "b.jpg", "d.zip"}, 3},   // 查看完整目录
    };
    Create();
    for (const auto &C : Cases) {
        QAction *Filter = C.DirThumb == 2 ? Main->MenuViewDirCommon
                          : C.DirThumb == 1 ? Main->MenuViewDirSupported
                                            : Main->MenuViewDirAll;
        Filter->trigger();
        QStringList Shown = Names();
        EXPECT_EQ(Shown, C.Shown) << C.DirThumb;
        EXPECT_EQ(MyViewContent.ListCount, C.Files) << C.DirThumb;
        EXPECT_EQ(Main->Panel_0->text(), QString::number(C.Files));
    }
    // A refresh keeps the count; a file gone on disk leaves it.
    Main->MenuRefreshClick(Main->MenuRefresh);
    EXPECT_EQ(MyViewContent.ListCount, 3);
    QFile::remove(Pics() + "/a.tga");
    Main->MenuRefreshClick(Main->tBtnRefresh);
    EXPECT_EQ(MyViewContent.ListCount, 2);
    EXPECT_EQ(Main->Panel_0->text(), "2");
}

TEST_F(BrowseFixture, FilesDroppedOnAFolderOfTheTreeGoIntoIt)
{
    WriteFile(Pics() + "/a.jpg");
    WriteFile(Pics() + "/b.jpg");
    Create();
    Main->show();
    ASSERT_TRUE(Main->VET->BrowseTo(Pics() + "/sub"));
    const QPoint OnSub = Main->VET->visualRect(Main->VET->currentIndex()).center();
    auto Drop = [&](const QStringList &Files, Qt::KeyboardModifiers Keys) {
        std::unique_ptr<QMimeData> Data(MakeFileMimeData(Files, false));
        const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent Enter(OnSub, Actions, Data.get(), Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Main->VET->viewport(), &Enter);
        QDragMoveEvent Move(OnSub, Actions, Data.get(), Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Main->VET->viewport(), &Move);
        QDropEvent Event(OnSub, Actions, Data.get(), Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Main->VET->viewport(), &Event);
        return Move.isAccepted() && Event.isAccepted();
    };
    // Shift moves; the list (now showing the folder) follows.
    ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/sub");
    EXPECT_TRUE(Drop({Pics() + "/a.jpg"}, Qt::ShiftModifier));
    EXPECT_TRUE(QFileInfo::exists(Pics() + "/sub/a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(Pics() + "/a.jpg"));
    EXPECT_EQ(Names(), QStringList({"a.jpg"}));
    // Ctrl copies.
    EXPECT_TRUE(Drop({Pics() + "/b.jpg"}, Qt::ControlModifier));
    EXPECT_TRUE(QFileInfo::exists(Pics() + "/sub/b.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Pics() + "/b.jpg"));
    // A folder never goes into itself.
    EXPECT_FALSE(Drop({Pics() + "/sub"}, Qt::NoModifier));
    EXPECT_TRUE(QFileInfo(Pics() + "/sub").isDir());
    // A copy the disk refuses is said, with the reason; nothing half-made stays.
    WriteFile(Pics() + "/big.jpg", QByteArray(8192, 'b'));
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); });
    {
        const TFileSizeLimit Full(1024);
        Drop({Pics() + "/big.jpg"}, Qt::ControlModifier);
    }
    EXPECT_EQ(Said, QStringList{"有文件未能复制到“" + Pics() + "/sub”：" + FileErrorText(EFBIG) + "：" + Pics() +
                                "/sub/big.jpg！\r\n\r\nbig.jpg"})
        << Said.join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Pics() + "/sub/big.jpg"));
}

TEST_F(BrowseFixture, PreviewAndStatusFollowATurnAndARenameOfTheShownFile)
{
    WriteBlocks(Pics() + "/wide.png", 40, 20);
    Create();
    MakeView();
    Main->FrameImageView1->SetMaxViewWidth(510);
    Main->FrameImageView1->SetMaxViewHeight(800);
    Main->MyFileLB->SetSelected(Node("wide.png"), true);
    Select("wide.png");
    ASSERT_EQ(Main->Panel_3->text(), "40x20");
    Main->NRotate270Click(Main->NRotate90);
    EXPECT_EQ(Main->Panel_3->text(), "20x40");
    EXPECT_EQ(Main->FrameImageView1->GetPictureWidth(), 20);
    EXPECT_EQ(Main->Panel_2->text(), FormatSizeText(QFileInfo(Pics() + "/wide.png").size()));
    // F2: the new name in the status bar and behind the preview.
    ASSERT_TRUE(Main->MyFileLB->RenameNode(Node("wide.png"), "tall.png"));
    EXPECT_EQ(Main->Panel_1->text(), "tall.png");
    EXPECT_EQ(Main->FrameImageView1->FileName, Pics() + "/tall.png");
}

TEST_F(BrowseFixture, RenamingTheBrowsedFolderInTheTreeBrowsesItsNewName)
{
    Create();
    ASSERT_TRUE(Main->VET->BrowseTo(Pics()));
    Main->MenuDirAddClick();
    ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/新建文件夹");
    // The in-place edit ends with the new name.
    ASSERT_TRUE(Main->VET->model()->setData(Main->VET->currentIndex(), "旅行"));
    EXPECT_EQ(Main->VET->SelectedPath(), Pics() + "/旅行");
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/旅行");
    EXPECT_EQ(Main->VETComboBox->currentText(), Pics() + "/旅行");
}

// A mouse press makes a tree item current before it selects it: the list still follows the click.
TEST_F(BrowseFixture, AClickedFolderOfTheTreeIsBrowsed)
{
    QDir().mkpath(Pics() + "/other");
    WriteBlocks(Pics() + "/other/x.png", 8, 8);
    Create();
    Main->show();
    ASSERT_TRUE(Main->VET->BrowseTo(Pics()));
    ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics());
    TVirtualExplorerTree *Tree = Main->VET;
    for (const QString &Name : {QStringLiteral("other"), QStringLiteral("sub")}) {
        const QString Folder = Pics() + "/" + Name;
        ASSERT_TRUE(ClickTreeFolder(Tree, Name)) << Name.toStdString();
        EXPECT_EQ(Tree->SelectedPath(), Folder);
        EXPECT_EQ(Main->MyFileLB->RootFolder(), Folder);
        EXPECT_EQ(Main->VETComboBox->currentText(), Folder);
        EXPECT_EQ(OvixConfig.BrowseFolder, Folder);
        // Back up to the pictures for the next click.
        ASSERT_TRUE(Tree->BrowseTo(Pics()));
        ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics());
    }
}

TEST_F(BrowseFixture, FilesAreSortedByTheirNameAsTheMenuShows)
{
    for (const char *N : {"b.png", "a.png", "b.jpg", "a.jpg", "A2.gif"})
        WriteFile(Pics() + "/" + N);
    Create();
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    emit Main->N117->aboutToShow();
    EXPECT_TRUE(Main->MenuSortFileName->isChecked());
    // By the whole name, not grouped by extension; the first choice reverses it.
    const QStringList ByName{"sub", "a.jpg", "a.png", "A2.gif", "b.jpg", "b.png"};
    EXPECT_EQ(Names(), ByName);
    Main->MenuSortFileName->trigger();
    EXPECT_EQ(Names(), QStringList({"sub", "b.png", "b.jpg", "A2.gif", "a.png", "a.jpg"}));
    Main->MenuSortFileName->trigger();
    EXPECT_EQ(Names(), ByName);
}

TEST_F(BrowseFixture, HistoryRecordsFoldersOnceAndSkipsVirtualNames)
{
    Create();
    const QString Start = Main->FolderHistory().value(0);
    // Each row: a folder added, then the expected history tail and position.
    const struct {
        QString Folder;
        bool AddToHistory;
        QStringList Tail;
        int Index;
    } Cases[] = {
        {"/x", true, {"/x"}, 1},
        {"/x", true, {"/x"}, 1},        // never twice in a row
        {":ctrl", true, {"/x"}, 1},     // virtual folder
        {"", true, {"/x"}, 1},
        {"/y", false, {"/x"}, 1},       // a history jump: not recorded, once
        {"/y", true, {"/x", "/y"}, 2},
        {"/x", true, {"/x", "/y", "/x"}, 3},
    };
    for (const auto &C : Cases) {
        Main->AddToHistory = C.AddToHistory;
        Main->AddFolderToHistory(C.Folder);
        EXPECT_EQ(Main->FolderHistory().mid(1), C.Tail) << C.Folder.toStdString();
        EXPECT_EQ(Main->FolderHistoryIndex(), C.Index);
        EXPECT_TRUE(Main->AddToHistory);
    }
    EXPECT_EQ(Start, Pics());
}

TEST_F(BrowseFixture, BackForwardAndUpMoveThroughTheHistory)
{
    for (const char *Sub : {"a", "b", "c", "d"})
        QDir().mkpath(Pics() + "/" + Sub);
    Create();
    ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics());
    for (const char *Sub : {"a", "b", "c"})
        ASSERT_TRUE(Main->VET->BrowseTo(Pics() + "/" + Sub));
    EXPECT_EQ(Main->FolderHistory(), QStringList({Pics(), Pics() + "/a", Pics() + "/b", Pics() + "/c"}));
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/c");

    Main->tBtnBackClick(Main->tBtnBack);
    Main->tBtnBackClick(Main->tBtnBack);
    EXPECT_EQ(Main->FolderHistoryIndex(), 1);
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/a");
    EXPECT_EQ(Main->FolderHistory().size(), 4); // jumps record nothing
    Main->tBtnBackClick(Main->tBtnBack);
    Main->tBtnBackClick(Main->tBtnBack); // at the first entry: nothing
    EXPECT_EQ(Main->FolderHistoryIndex(), 0);
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics());
    Main->tBtnBackClick(Main->tBtnForward);
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/a");

    // A new folder after going back drops the forward entries.
    ASSERT_TRUE(Main->VET->BrowseTo(Pics() + "/d"));
    EXPECT_EQ(Main->FolderHistory(), QStringList({Pics(), Pics() + "/a", Pics() + "/d"}));
    Main->tBtnBackClick(Main->tBtnForward); // at the last entry: nothing
    EXPECT_EQ(Main->FolderHistoryIndex(), 2);

    Main->tBtnBackClick(Main->tBtnUp);
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics());
    EXPECT_EQ(Main->FolderHistory().last(), Pics());
}

TEST_F(BrowseFixture, DeletingAFolderInTheTreeDropsItFromTheHistory)
{
    QDir().mkpath(Pics() + "/gone");
    Create();
    ASSERT_TRUE(Main->VET->BrowseTo(Pics() + "/gone"));
    ASSERT_EQ(Main->FolderHistoryIndex(), 1);
    SetMessageBoxHook([](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Cancel; });
    bool DoDefault = true;
    Main->VETKeyAction(Main->VET, 46, DoDefault);
    EXPECT_FALSE(DoDefault);
    EXPECT_EQ(Main->FolderHistory().size(), 2);
    SetMessageBoxHook([](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    DoDefault = true;
    Main->VETKeyAction(Main->VET, 46, DoDefault);
    EXPECT_TRUE(DoDefault);
    EXPECT_EQ(Main->FolderHistory(), QStringList{Pics()});
    EXPECT_EQ(Main->FolderHistoryIndex(), 0);
}

TEST_F(BrowseFixture, PreviewFillsTheStatusBarAndKeepsItWhileSelectionGrows)
{
    WriteBlocks(Pics() + "/big.jpg", 2040, 1600);
    WriteBlocks(Pics() + "/small.png", 40, 20);
    WriteFile(Pics() + "/broken.jpg", "not a picture");
    Create();
    MakeView();
    ASSERT_EQ(MyViewContent.ListCount, 3);
    Main->FrameImageView1->SetMaxViewWidth(510);
    Main->FrameImageView1->SetMaxViewHeight(800);

    Select("big.jpg");
    EXPECT_EQ(Main->Panel_0->text(), "1/3");
    EXPECT_EQ(Main->Panel_1->text(), "big.jpg");
    EXPECT_EQ(Main->Panel_3->text(), "2040x1600");
    EXPECT_FALSE(Main->Panel_2->text().isEmpty());
    EXPECT_EQ(Main->Panel_4->text(),
              QFileInfo(Pics() + "/big.jpg").lastModified().toString("yyyy-MM-dd hh:mm:ss"));
    // r = 4: a quarter-size decode; the full size is kept.
    EXPECT_EQ(Main->FrameImageView1->HeldWidth(), 510);
    EXPECT_EQ(Main->FrameImageView1->GetPictureWidth(), 2040);

    // Extending the selection keeps the shown file.
    Main->MyFileLB->SetSelected(Node("big.jpg"), true);
    Select("small.png");
    EXPECT_EQ(Main->Panel_1->text(), "big.jpg");
    Main->MyFileLB->ClearSelection();

    // A file that cannot be shown still has its name, size and date.
    Select("broken.jpg");
    EXPECT_EQ(Main->Panel_1->text(), "broken.jpg");
    EXPECT_TRUE(Main->Panel_3->text().isEmpty());
    EXPECT_FALSE(Main->Panel_4->text().isEmpty());
    EXPECT_TRUE(Main->FrameImageView1->IsEmpty());

    Select("small.png");
    EXPECT_EQ(Main->Panel_0->text(), "3/3");
    EXPECT_EQ(Main->Panel_3->text(), "40x20");
    Main->ClearPreview();
    for (QLabel *Panel : {Main->Panel_1, Main->Panel_2, Main->Panel_3, Main->Panel_4})
        EXPECT_TRUE(Panel->text().isEmpty());
    EXPECT_EQ(Main->CurrentNode, nullptr);
}

// A picture over the bitmap cap is previewed fitted where a reduced decode can
// (a JPEG at an eighth, a PNG averaged as it is decoded), and the status bar
// says why the whole picture cannot be had; a type no reduced decode reaches
// still says so with an empty preview.
TEST_F(BrowseFixture, PreviewOfAPictureOverTheCapIsFittedAndSaysItIsTooBig)
{
    for (const char *Name : {"huge.png", "huge.jpg"})
        ASSERT_TRUE(picturefiles::WriteClaimedSize(Pics() + "/" + Name, 20000, 20000)) << Name;
    // A BMP header of 20000 x 20000 at 24 bits, its rows absent.
    QByteArray Bmp("BM", 2);
    const auto LE = [&Bmp](quint32 V, int Bytes) {
        for (int i = 0; i < Bytes; ++i)
            Bmp.append(char(V >> (8 * i)));
    };
    LE(54, 4), LE(0, 4), LE(54, 4), LE(40, 4), LE(20000, 4), LE(20000, 4), LE(1, 2), LE(24, 2);
    LE(0, 4), LE(0, 4), LE(2835, 4), LE(2835, 4), LE(0, 4), LE(0, 4);
    WriteFile(Pics() + "/huge.bmp", Bmp);
    Create();
    MakeView();
    Main->FrameImageView1->SetMaxViewWidth(510);
    Main->FrameImageView1->SetMaxViewHeight(800);
    const QString Note = PictureTooBigText(20000, 20000);
    for (const char *Name : {"huge.png", "huge.jpg"}) {
        SCOPED_TRACE(Name);
        Select(Name);
        EXPECT_EQ(Main->Panel_1->text(), Name);
        EXPECT_EQ(Main->Panel_3->text(), Note);
        EXPECT_FALSE(Main->FrameImageView1->IsEmpty());
        EXPECT_GT(Main->FrameImageView1->HeldWidth(), 0);
        EXPECT_LE(Main->FrameImageView1->HeldWidth(), 2500);
        EXPECT_EQ(Main->FrameImageView1->GetPictureWidth(), 20000);
        Main->ClearPreview();
    }
    Select("huge.bmp");
    EXPECT_EQ(Main->Panel_1->text(), "huge.bmp");
    EXPECT_EQ(Main->Panel_3->text(), Note);
    EXPECT_TRUE(Main->FrameImageView1->IsEmpty());
}

// A deleted picture and a folder change take the preview and its texts along.
TEST_F(BrowseFixture, PreviewLeavesWithItsFileAndItsFolder)
{
    WriteBlocks(Pics() + "/a.jpg", 40, 30);
    WriteBlocks(Pics() + "/b.png", 20, 10);
    WriteBlocks(Pics() + "/sub/c.png", 20, 10);
    Create();
    auto Cleared = [this] {
        for (QLabel *Panel : {Main->Panel_1, Main->Panel_2, Main->Panel_3, Main->Panel_4})
            if (!Panel->text().isEmpty())
                return false;
        return Main->FrameImageView1->IsEmpty() && Main->FrameImageView1->FileName.isEmpty() &&
               Main->CurrentNode == nullptr;
    };
    // Deleting another file keeps the preview; deleting the shown one clears it.
    Select("a.jpg");
    ASSERT_EQ(Main->Panel_1->text(), "a.jpg");
    ASSERT_TRUE(QFile::remove(Pics() + "/b.png"));
    Main->MyFileLB->RefreshFolder();
    EXPECT_EQ(Main->Panel_1->text(), "a.jpg");
    ASSERT_TRUE(QFile::remove(Pics() + "/a.jpg"));
    Main->MyFileLB->RefreshFolder();
    EXPECT_TRUE(Cleared());
    EXPECT_EQ(Main->Panel_0->text(), "0");

    // Address box, Back and Up each leave the folder of the shown picture.
    WriteBlocks(Pics() + "/a.jpg", 40, 30);
    Main->MyFileLB->RefreshFolder();
    Select("a.jpg");
    ASSERT_EQ(Main->Panel_1->text(), "a.jpg");
    Main->VETComboBox->setEditText(Pics() + "/sub");
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Main->VETComboBox->lineEdit(), &Enter);
    ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/sub");
    EXPECT_TRUE(Cleared());

    Select("c.png");
    ASSERT_EQ(Main->Panel_1->text(), "c.png");
    Main->tBtnBackClick(Main->tBtnBack);
    ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics());
    EXPECT_TRUE(Cleared());

    ASSERT_TRUE(Main->VET->BrowseTo(Pics() + "/sub"));
    Select("c.png");
    ASSERT_EQ(Main->Panel_1->text(), "c.png");
    Main->tBtnBackClick(Main->tBtnUp);
    ASSERT_EQ(Main->MyFileLB->RootFolder(), Pics());
    EXPECT_TRUE(Cleared());
}

// F9 shows the previewed picture's facts and EXIF lines, and follows the selection.
TEST_F(BrowseFixture, PropertyPanelListsThePreviewedPicture)
{
    TBitmap B;
    Blocks(B, 64, 48);
    ASSERT_TRUE(picturefiles::WriteJpegWithExif(B, Pics() + "/photo.jpg", 1, 64, 48, 0, 0));
    WriteBlocks(Pics() + "/plain.png", 20, 10);
    Create();
    Select("photo.jpg");
    EXPECT_EQ(Main->GridExif->rowCount(), 0); // hidden: nothing filled
    Main->MenuProperty->trigger();
    ASSERT_FALSE(Main->PanelProperty->isHidden());
    ASSERT_GT(Main->GridExif->rowCount(), 7); // seven facts, then the EXIF lines
    EXPECT_EQ(Main->GridExif->item(0, 1)->text(), "photo.jpg");
    EXPECT_EQ(Main->GridExif->item(2, 1)->text(), QStringLiteral("JPG 文件"));
    EXPECT_EQ(Main->GridExif->item(4, 1)->text(), "64x48");
    Select("plain.png");
    ASSERT_GE(Main->GridExif->rowCount(), 7);
    EXPECT_EQ(Main->GridExif->item(0, 1)->text(), "plain.png");
    Main->ClearPreview();
    EXPECT_EQ(Main->GridExif->rowCount(), 0);
}

// A mouse click moves the focus before it selects; the clicked picture must
// still be previewed, in the thumbnail view and in the details view.
TEST_F(BrowseFixture, AClickedPictureIsPreviewed)
{
    WriteBlocks(Pics() + "/a.jpg", 64, 48);
    WriteBlocks(Pics() + "/b.png", 40, 20);
    Create();
    Main->show();
    for (TViewStyleEx Style : {vsxThumbs, vsxReport}) {
        Main->MyFileLB->SetViewStyle(Style);
        QCoreApplication::processEvents();
        for (const QString &Name : {QStringLiteral("a.jpg"), QStringLiteral("b.png")}) {
            const int Row = Main->MyFileLB->IndexOfNode(Node(Name));
            ASSERT_GE(Row, 0);
            QAbstractItemView *View = Style == vsxReport ? static_cast<QAbstractItemView *>(Main->MyFileLB->Tree())
                                                         : static_cast<QAbstractItemView *>(Main->MyFileLB->ListView());
            const QModelIndex Index = View->model()->index(Row, 0);
            View->scrollTo(Index);
            const QPointF At = View->visualRect(Index).center();
            const QPointF Global = View->viewport()->mapToGlobal(At);
            for (QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent Event(Type, At, Global, Qt::LeftButton,
                                  Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(View->viewport(), &Event);
            }
            EXPECT_EQ(Main->Panel_1->text(), Name) << int(Style);
        }
    }
}

TEST_F(BrowseFixture, DoubleClickAndEnterOpenTheViewWindowAtTheKeptFilesPlace)
{
    WriteBlocks(Pics() + "/a.jpg", 16, 8);
    WriteBlocks(Pics() + "/c.png", 16, 8);
    WriteBlocks(Pics() + "/b.jpg", 16, 8);
    MakeZip(Pics(), Pics() + "/b0.zip", {"a.jpg"});
    Create();
    MakeView();
    // Folders and archives are not in the view window's list.
    Select("c.png");
    Main->FileLBDblClick();
    EXPECT_FALSE(View->ViewHidden);
    QStringList Kept;
    Main->CollectBrowsedFiles(Kept);
    EXPECT_EQ(View->FileList, Kept);
    EXPECT_EQ(View->FileList.size(), 3);
    EXPECT_EQ(View->FileList.value(MyViewContent.FileIndex), Pics() + "/c.png");
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Pics() + "/c.png");
    EXPECT_TRUE(Main->FrameImageView1->FileName.isEmpty()); // let go behind the view window
    View->tBtnReturnBrowModeClick(nullptr);
    ASSERT_TRUE(View->ViewHidden);
    // Back: the picture's preview and the commands on it, without another click.
    EXPECT_EQ(Main->FrameImageView1->FileName, Pics() + "/c.png");
    emit Main->MenuCoolZone->aboutToShow();
    for (QAction *Item : {Main->MenuImageFrame->menuAction(), Main->N67, Main->MenuConvertToTxt})
        EXPECT_TRUE(Item->isEnabled()) << Item->text().toStdString();

    // Back in the main window, which selected the shown picture; the user picks another.
    bool DoDefault = true;
    Main->MyFileLB->ClearSelection();
    Main->MyFileLB->SetSelected(Node("a.jpg"), true);
    Select("a.jpg");
    Main->MyFileLBKeyAction(Qt::Key_Return, DoDefault);
    EXPECT_FALSE(DoDefault); // the preview has a file: the list's own action is off
    EXPECT_FALSE(View->ViewHidden);
    EXPECT_EQ(View->FileList.value(MyViewContent.FileIndex), Pics() + "/a.jpg");
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Pics() + "/a.jpg");
    View->tBtnReturnBrowModeClick(nullptr);
    // The picture still selected opens again when the preview has let it go.
    Main->ClearPreview();
    ASSERT_TRUE(Main->FrameImageView1->FileName.isEmpty());
    Main->FileLBDblClick();
    EXPECT_FALSE(View->ViewHidden);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Pics() + "/a.jpg");
    View->tBtnReturnBrowModeClick(nullptr);

    // Backspace is the list's own except on the web-album page; Delete needs a selection.
    DoDefault = true;
    Main->MyFileLBKeyAction(Qt::Key_Backspace, DoDefault);
    EXPECT_TRUE(DoDefault);
    Main->MyFileLB->ClearSelection();
    Main->MyFileLBKeyAction(Qt::Key_Delete, DoDefault);
    EXPECT_FALSE(DoDefault);
}

TEST_F(BrowseFixture, ArchiveEntriesStepByClickAndOpenInTheQuickViewer)
{
    QDir().mkpath(Dir.path() + "/zsrc");
    WriteBlocks(Dir.path() + "/zsrc/一.jpg", 30, 20);
    WriteBlocks(Dir.path() + "/zsrc/二.png", 40, 30);
    WriteBlocks(Dir.path() + "/zsrc/三.bmp", 50, 40);
    WriteFile(Dir.path() + "/zsrc/readme.txt");
    MakeZip(Dir.path() + "/zsrc", Pics() + "/包.zip", {"一.jpg", "二.png", "readme.txt", "三.bmp"});
    Create();
    MakeView();
    Select("包.zip");
    TFrameImageView &V = *Main->FrameImageView1;
    ASSERT_TRUE(V.isZip());
    EXPECT_EQ(V.FrameCount, 3);
    EXPECT_EQ(Main->Panel_1->text(), "一.jpg / 包.zip");
    EXPECT_EQ(Main->Panel_3->text(), "30x20");
    const QStringList Hints = {"1/3", "2/3", "3/3", "1/3"};
    const QStringList Sizes = {"30x20", "40x30", "50x40", "30x20"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(V.HintShown());
        EXPECT_TRUE(V.HintText().contains(QStringLiteral("当前显示第%1张").arg(Hints[i]))) << V.HintText().toStdString();
        EXPECT_EQ(Main->Panel_3->text(), Sizes[i]);
        EXPECT_EQ(V.FileName, Pics() + "/包.zip");
        V.Image1Click();
    }
    // Second entry shown: the quick viewer gets the archive and the entry as arguments.
    EXPECT_EQ(V.FrameIndex, 1);
    Main->FileLBDblClick();
    ASSERT_EQ(Started.size(), 1);
    EXPECT_EQ(Started[0], QStringList({Dir.path() + "/OvixQView", Pics() + "/包.zip", "1"}));
    EXPECT_TRUE(View->ViewHidden);

    // The thumbnail worker's archive source lists and reads the same entries.
    TZyArchiveEntrySource Source;
    EXPECT_EQ(Source.ListPictureEntries(Pics() + "/包.zip", 2), QStringList({"一.jpg", "二.png"}));
    QByteArray Data;
    ASSERT_TRUE(Source.ReadEntry(Pics() + "/包.zip", "二.png", Data, 1 << 20));
    EXPECT_EQ(Data, picturefiles::ReadBytes(Dir.path() + "/zsrc/二.png"));
    EXPECT_FALSE(Source.ReadEntry(Pics() + "/包.zip", "二.png", Data, 10));
    EXPECT_FALSE(Source.ReadEntry(Pics() + "/包.zip", "none.png", Data, 1 << 20));

    // Without the archive library the preview and the double-click name the
    // component; the archive does not go to the desktop.
    const QString Said = QStringLiteral("无法读取压缩包：缺少组件 libarchive（libarchive.so.13），请安装后再试。");
    const THeldLibrary Held({"libarchive.so.13"});
    QStringList Boxes;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return QMessageBox::Ok;
    });
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); });
    Main->ClearPreview();
    Main->MyFileLB->ClearSelection();
    Main->MyFileLB->SetSelected(Node("包.zip"), true);
    Select("包.zip");
    EXPECT_TRUE(V.FileName.isEmpty());
    EXPECT_EQ(Main->Panel_3->text(), Said);
    Started.clear();
    Main->FileLBDblClick();
    EXPECT_TRUE(Started.isEmpty());
    EXPECT_TRUE(DesktopOpened.isEmpty());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(Said)) << Boxes[0].toStdString();
}

TEST_F(BrowseFixture, WithoutAPreviewOnlyUnknownTypesGoToTheDesktop)
{
    WriteFile(Pics() + "/notes.xyz");
    WriteFile(Pics() + "/broken.jpg", "not a picture");
    Create();
    MakeView();
    // Unknown types are listed only when a host filter admits them.
    Main->MyFileLB->OnEnumFolder = nullptr;
    Main->MyFileLB->RebuildRootNamespace();
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); });
    for (const QString Name : {"broken.jpg", "notes.xyz"}) {
        Select(Name);
        Main->MyFileLB->SetSelected(Node(Name), true);
        bool DoDefault = true;
        Main->MyFileLBKeyAction(Qt::Key_Enter, DoDefault);
        EXPECT_TRUE(DoDefault);
        Main->MyFileLB->ClearSelection();
    }
    EXPECT_EQ(DesktopOpened, QStringList{Pics() + "/notes.xyz"});
    // The picture that does not decode is not opened, and the user is told.
    EXPECT_EQ(Said, QStringList{"无法打开指定的图片文件！\r\n\r\n" + Pics() + "/broken.jpg"});
    EXPECT_TRUE(View->ViewHidden);
}

TEST_F(BrowseFixture, ThumbnailSliderHintAndStoredSize)
{
    Create();
    for (const auto &[Value, Hint] : {std::pair{160, "缩略图 160 * 120"}, std::pair{150, "缩略图 150 * 112"}}) {
        Main->tbThumbSize->setValue(Value);
        EXPECT_EQ(Main->tbThumbSize->toolTip(), QString::fromUtf8(Hint));
        EXPECT_EQ(Main->MyFileLB->ThumbsOptions().Width(), Value);
    }
    TRegistry Registry;
    Registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Registry.OpenKeyReadOnly("Software\\Varnel\\Ovix"));
    EXPECT_EQ(Registry.ReadInteger("ThumbSize"), 150);
}

// A store that takes nothing (a read-only configuration folder): the thumbnail
// size and the cache folder are said to be lost, naming the store file.
TEST_F(BrowseFixture, SettingsIntoAReadOnlyStoreAreSaid)
{
    Create();
    TScratchMount Store(Dir.path() + "/registry", "size=1m", MS_RDONLY);
    if (!Store.Mounted())
        GTEST_SKIP() << "no right to mount";
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); });
    const QString File = TRegistry::StoreFile(HKEY_CURRENT_USER);
    Main->tbThumbSize->setValue(170);
    ASSERT_EQ(Said.size(), 1);
    EXPECT_TRUE(Said[0].startsWith("保存设置失败：" + FileErrorText(EROFS))) << Said[0].toStdString();
    EXPECT_TRUE(Said[0].endsWith("出错文件：" + File)) << Said[0].toStdString();
    Main->WriteMainSettings();
    ASSERT_EQ(Said.size(), 2);
    EXPECT_EQ(Said[1], Said[0]);
}

TEST_F(BrowseFixture, PagesShowTheirControlsAndTheFavouritesPageOpensMyPictures)
{
    WriteFile(Pics() + "/a.jpg");
    Create();
    EXPECT_TRUE(Main->MyFileLB->Active());
    Main->PageFolder->setCurrentIndex(1);
    EXPECT_EQ(Main->MyFileLB->RootChildCount(), 0);
    EXPECT_EQ(MyViewContent.ListCount, 0);
    EXPECT_TRUE(Main->IsOnlinePage());
    EXPECT_FALSE(Main->lblSearchOriHTML->isHidden());
    EXPECT_TRUE(Main->tBtnBack->isVisible() == false);
    Main->rgSearchTypeLocal->setChecked(true);
    EXPECT_FALSE(Main->IsOnlinePage());

    OvixConfig.BrowRunFavorite.clear();
    Main->PageFolder->setCurrentIndex(3);
    EXPECT_EQ(OvixConfig.BrowRunFavorite, GetSpecialFolderW(CSIDL_MYPICTURES));
    EXPECT_TRUE(Main->lblSearchOriHTML->isHidden());

    // A favourite is a ".lnk" link to a folder; the favourites tree lists it.
    const QString Favorites = AnsiToWide(FolderText(FolderData.FavoritesFolder));
    ASSERT_TRUE(QFile::link(Pics(), Favorites + "/图片.lnk"));
    Main->VETFavorite->SetRootFolder(Favorites);
    ASSERT_TRUE(Main->VETFavorite->BrowseTo(Favorites + "/图片.lnk"));
    EXPECT_EQ(Main->VETFavorite->currentIndex().data().toString(), "图片") << "shown without its .lnk";
    Main->VETFavoriteClick();
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics());
    EXPECT_EQ(OvixConfig.BrowRunFavorite, Favorites + "/图片.lnk");
    // The favourites menu lists it too.
    Main->MenuFavoriteClick();
    ASSERT_FALSE(Main->MenuFavorite->actions().isEmpty());
    EXPECT_EQ(Main->MenuFavorite->actions().last()->text(), "图片");
}

// The view window pauses the change notification; afterwards the trees
// follow the disk again: a favourite added then shows without a restart.
TEST_F(BrowseFixture, TreesFollowTheDiskAgainAfterAPause)
{
    Create();
    const QString Favorites = AnsiToWide(FolderText(FolderData.FavoritesFolder));
    ASSERT_TRUE(QFile::link(Pics(), Favorites + "/a.lnk"));
    Main->show();
    Main->PageFolder->setCurrentIndex(3);
    TVirtualExplorerTree *Tree = Main->VETFavorite;
    const auto Rows = [Tree] { return Tree->model()->rowCount(Tree->rootIndex()); };
    const auto WaitFor = [](const std::function<bool()> &Done) {
        const QDeadlineTimer Limit(20000); // a bound for a broken build only
        while (!Done() && !Limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Done();
    };
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    ASSERT_TRUE(Tree->BrowseTo(Favorites + "/a.lnk"));
    Main->PauseChangeNotify();
    ASSERT_TRUE(QFile::link(Pics(), Favorites + "/b.lnk"));
    Main->EnableChangeNotify();
    EXPECT_TRUE(WaitFor([&] { return Rows() == 2; }));
    EXPECT_EQ(Tree->SelectedPath(), Favorites + "/a.lnk");
    ASSERT_TRUE(QFile::link(Pics(), Favorites + "/c.lnk"));
    EXPECT_TRUE(WaitFor([&] { return Rows() == 3; }));
}

TEST_F(BrowseFixture, FavouritesMenuWithAGroupFolderOpensAgainAndAgain)
{
    Create();
    const QString Favorites = AnsiToWide(FolderText(FolderData.FavoritesFolder));
    ASSERT_TRUE(QDir().mkpath(Favorites + "/组/内"));
    ASSERT_TRUE(QFile::link(Pics(), Favorites + "/组/图片.lnk"));
    const int Fixed = int(Main->MenuFavorite->actions().size());
    for (int Opening = 0; Opening < 3; ++Opening) {
        emit Main->MenuFavorite->aboutToShow();
        const QList<QAction *> Items = Main->MenuFavorite->actions();
        ASSERT_GT(Items.size(), Fixed) << Opening;
        const auto Found = std::find_if(Items.begin(), Items.end(), [](QAction *A) { return A->text() == "组"; });
        ASSERT_NE(Found, Items.end()) << Opening;
        QMenu *Group = (*Found)->menu();
        ASSERT_TRUE(Group) << Opening;
        EXPECT_EQ(Group->actions().size(), 2); // the sub-folder, then the link
    }
}

// The favourites menu reads its folder by the names' bytes: a Latin-1
// favourite and group are shown escaped and take no click, the look-alike is
// a favourite of its own, and a link back to a folder above is not followed.
TEST_F(BrowseFixture, FavouritesMenuKeepsEachNameByItsBytes)
{
    Create();
    const QString Favorites = AnsiToWide(FolderText(FolderData.FavoritesFolder));
    const QByteArray Root = QFile::encodeName(Favorites);
    QDir().mkpath(Pics() + "/other");
    ASSERT_EQ(::symlink(QFile::encodeName(Pics()).constData(), (Root + "/caf\xE9.lnk").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(Pics() + "/other").constData(), (Root + "/caf\xEF\xBF\xBD.lnk").constData()),
              0);
    ASSERT_EQ(::mkdir((Root + "/gr\xE9").constData(), 0700), 0);
    ASSERT_EQ(::symlink(".", (Root + "/loop").constData()), 0);
    const auto Cleanup = qScopeGuard([&] {
        for (const char *Name : {"/caf\xE9.lnk", "/caf\xEF\xBF\xBD.lnk", "/loop"})
            ::unlink((Root + Name).constData());
        ::rmdir((Root + "/gr\xE9").constData());
    });
    Main->MenuFavoriteClick();
    QMap<QString, QAction *> Items;
    for (QAction *A : Main->MenuFavorite->actions())
        Items.insert(A->text(), A);
    ASSERT_TRUE(Items.contains("caf\\xE9")) << Items.keys().join('|').toStdString();
    ASSERT_TRUE(Items.contains(QStringLiteral("caf\uFFFD")));
    ASSERT_TRUE(Items.contains("gr\\xE9"));
    ASSERT_TRUE(Items.contains("loop"));
    EXPECT_FALSE(Items["caf\\xE9"]->isEnabled());
    EXPECT_FALSE(Items["gr\\xE9"]->isEnabled());
    EXPECT_EQ(Items["loop"]->menu()->actions().size(), 0);
    QAction *LookAlike = Items[QStringLiteral("caf\uFFFD")];
    EXPECT_TRUE(LookAlike->isEnabled());
    EXPECT_EQ(LookAlike->statusTip(), Favorites + QStringLiteral("/caf\uFFFD.lnk"));
    LookAlike->trigger();
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics() + "/other");
}

TEST(PreviewFrame, JpegScaleByTheBoxRatio)
{
    const struct {
        int W, H, Scale;
    } Cases[] = {
        {1019, 800, 1}, {1020, 800, 2}, {2039, 800, 2}, {2040, 800, 3},
        {4000, 3000, 3}, {4079, 100, 3}, {4080, 100, 4}, {6000, 4000, 4}, {500, 6400, 4},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(PreviewJpegScale(C.W, C.H, 510, 800), C.Scale) << C.W << "x" << C.H;
}

TEST(PreviewFrame, FitsThePictureIntoThePanelWithoutEnlarging)
{
    TFrameImageView V;
    const struct {
        int PanelW, PanelH, PicW, PicH;
        QRect Bounds;
    } Cases[] = {
        {100, 50, 800, 600, QRect(20, 3, 59, 44)},
        {100, 200, 800, 600, QRect(3, 65, 94, 70)},
        {300, 300, 40, 20, QRect(130, 140, 40, 20)},
    };
    for (const auto &C : Cases) {
        V.PanelWidth = C.PanelW;
        V.PanelHeight = C.PanelH;
        V.PictureWidth = C.PicW;
        V.PictureHeight = C.PicH;
        V.FitToPanel();
        EXPECT_EQ(V.geometry(), C.Bounds) << C.PanelW << "x" << C.PanelH;
    }
}

TEST(PreviewFrame, MultiFrameTiffStepsAndMoviesReportNoFrames)
{
    QTemporaryDir Dir;
    TBitmap B;
    Blocks(B, 24, 16);
    ASSERT_TRUE(picturefiles::WriteMultiPage(B, Dir.filePath("p.tif"), 3));
    TFrameImageView V;
    ASSERT_TRUE(V.ShowFile(Dir.filePath("p.tif")));
    EXPECT_EQ(V.FrameCount, 3);
    EXPECT_TRUE(V.HintText().contains("1/3"));
    V.Image1Click();
    EXPECT_EQ(V.FrameIndex, 1);
    EXPECT_TRUE(V.HintText().contains("2/3"));

    WriteFile(Dir.filePath("m.swf"), "FWS");
    ASSERT_TRUE(V.ShowFile(Dir.filePath("m.swf")));
    EXPECT_EQ(V.FrameCount, 0);
    EXPECT_EQ(V.TypeCode, 0);
    EXPECT_EQ(V.FrameFlash1->TotalFrames(), 0);
    EXPECT_TRUE(V.FrameFlash1->LabelNoPlayer->text().contains("m.swf"));
    EXPECT_FALSE(V.IsEmpty());
    V.Clear();
    EXPECT_TRUE(V.IsEmpty());
    EXPECT_TRUE(V.FrameFlash1->isHidden());
}

TEST(PreviewFrame, VolumeMarkSetsTheWaveVolume)
{
    TFrameFlash F;
    // 36 of 73 pixels sets 49 %; the device word reads back as 48 % (truncated twice).
    F.VolImgMouseDown(Qt::LeftButton, 36);
    EXPECT_EQ(GetWaveVolume(), 48);
    SetWaveVolume(49);
    EXPECT_EQ(GetWaveVolume(), 48);
    F.VolImgMouseDown(Qt::RightButton, 10);
    EXPECT_EQ(GetWaveVolume(), 48);
    SetWaveVolume(100);
    EXPECT_EQ(GetWaveVolume(), 100);
}

} // namespace

namespace {

TEST_F(BrowseFixture, FinishedDownloadsComeIntoThePreview)
{
    Create();
    Main->PageFolder->setCurrentIndex(1);
    ASSERT_TRUE(Main->IsOnlinePage());
    const QString Cache = Dir.path() + "/searchcache";
    QDir().mkpath(Cache);
    WriteBlocks(Cache + "/gb_cat.jpg", 64, 48);
    Main->AwaitedFile = Cache + "/gb_cat.jpg";
    Main->PreviewTitle = "猫";

    // A download of another picture is dropped.
    Main->DownloadedFile = Cache + "/gb_dog.jpg";
    Main->tpTimerTimer(nullptr, 12, 0);
    EXPECT_TRUE(Main->FrameImageView1->IsEmpty());

    Main->DownloadedFile = Main->AwaitedFile;
    Main->tpTimerTimer(nullptr, 12, 0);
    EXPECT_EQ(Main->FrameImageView1->FileName, Main->AwaitedFile);
    EXPECT_EQ(Main->Panel_1->text(), "猫");
    EXPECT_EQ(Main->Panel_3->text(), "64x48");

    // The big picture is missing: the small one ("b" becomes "s") is shown instead.
    WriteBlocks(Cache + "/gs_bird.jpg", 32, 24);
    Main->AwaitedFile = Main->DownloadedFile = Cache + "/gb_bird.jpg";
    Main->tpTimerTimer(nullptr, 12, 0);
    EXPECT_EQ(Main->Panel_1->text(), "大图下载失败");
    EXPECT_EQ(Main->Panel_3->text(), "32x24");
}

} // namespace

namespace {

TEST_F(BrowseFixture, SavingBackAsksForANameWhenTheTypeCannotBeWritten)
{
    Create();
    TBitmap Picture;
    Blocks(Picture, 8, 4);
    QStringList Asked, Messages;
    QString Answer;
    // The other name is asked with the view window's save dialog.
    MakeView().SaveDialog = [&](const TBitmap *, const QString &, const QString &, const QString &,
                                const QString &DefaultName, bool, bool, int, QString &Name, int &, bool &) {
        Asked << DefaultName;
        Name = Answer;
        return int(Answer.isEmpty() ? spCancel : spSaveAs);
    };
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Messages << Text;
        return QMessageBox::Ok;
    });
    const QString Psd = Pics() + "/layers.psd";
    EXPECT_FALSE(Main->SaveEditedPicture(Psd, &Picture)); // cancelled
    Answer = Pics() + "/layers.pcd";
    EXPECT_FALSE(Main->SaveEditedPicture(Psd, &Picture));
    EXPECT_EQ(Messages, QStringList{"不支持保存的文件格式！"});
    EXPECT_FALSE(QFile::exists(Answer));
    Answer = Pics() + "/layers.png";
    EXPECT_TRUE(Main->SaveEditedPicture(Psd, &Picture));
    EXPECT_TRUE(QFile::exists(Answer));
    EXPECT_EQ(Asked.size(), 3);
    // A type the program writes is written over in place, without asking.
    EXPECT_TRUE(Main->SaveEditedPicture(Pics() + "/direct.bmp", &Picture));
    EXPECT_TRUE(QFile::exists(Pics() + "/direct.bmp"));
    EXPECT_EQ(Asked.size(), 3);
}

// The address box typed into by keys on a real X screen: an address entered
// before is offered in the box's list and never added to the typed text, so
// Enter goes where the user typed (the probe's exit code names the step).
TEST(AddressBoxX11, EnterGoesToTheTypedFolderAndTheListOffersEarlierOnes)
{
    QString Errors;
    EXPECT_EQ(RunOnOwnXServer(QStringLiteral(OVIX_ADDRESS_PROBE), {}, Errors, QStringLiteral("1280x1024x24")), 0)
        << Errors.toStdString();
}

} // namespace

} // namespace browser_test_mainbrowse

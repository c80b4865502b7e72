// The main window's file and folder commands: enabling by page, clipboard,
// external programs, sorting, locating and the batch turn.
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "browser_support.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/files/ShellItems.h"
#include "online/uSearchEngines.h"
#include "platform/graphics/Bitmap.h"
#include "pictures/gif/GifPicture.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/FakeSearchEngine.h"
#include "tests/common/FileDialogPick.h"
#include "tests/common/FileSizeLimit.h"
#include "batch/ui/uBatchOperate.h"
#include "platform/forms/TForm.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/uFrameImageView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>

#include <cstdlib>
#include <QLabel>

namespace browser_test_mainfile {

namespace {

struct FileCommandFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    QList<QStringList> Started;
    QStringList Boxes;

    QString Pics() const { return Dir.path() + "/pics"; }

    void SetUp() override
    {
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
        QDir().mkpath(Pics());
        WriteFile(Pics() + "/b.tga", "bbbbbb");
        WriteFile(Pics() + "/a.jpg", "a");
        WriteFile(Pics() + "/c.bmp", "ccc");
        OvixConfig = TOvixConfig();
        OvixConfig.BrowseFolder = Pics();
        MyViewContent = TMyViewContent();
        StartPath.clear();
        // As the program does: GIFs load through their picture class.
        RegisterGifPicture();
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
        Main->StartProgram = [this](const QString &Program, const QStringList &Args) {
            Started << (QStringList{Program} + Args);
            return true;
        };
        ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    }
    void TearDown() override
    {
        Main.reset();
        SetMessageBoxHook({});
        TRegistry::SetStoreFolder(QString());
        for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder})
            Field[0] = 0;
        QApplication::clipboard()->clear();
    }
    QStringList Names() const
    {
        QStringList N;
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i)
            N << Main->MyFileLB->GetChildByIndex(i)->NS.NameInFolder;
        return N;
    }
    void Select(const QStringList &Wanted)
    {
        Main->MyFileLB->ClearSelection();
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i) {
            TExplorerNode *Node = Main->MyFileLB->GetChildByIndex(i);
            if (Wanted.contains(Node->NS.NameInFolder))
                Main->MyFileLB->SetSelected(Node, true);
        }
    }
    void ShowPage(int Page, bool OnlineSearch = false)
    {
        Main->PageFolder->blockSignals(true);
        Main->PageFolder->setCurrentIndex(Page);
        Main->PageFolder->blockSignals(false);
        Main->rgSearchTypeWeb->setChecked(OnlineSearch);
        Main->rgSearchTypeLocal->setChecked(!OnlineSearch);
        ASSERT_EQ(Main->IsOnlineSearch(), OnlineSearch);
    }
    QString MakeProgram(const QString &Name)
    {
        const QString File = Dir.path() + "/bin/" + Name;
        QDir().mkpath(Dir.path() + "/bin");
        WriteFile(File);
        return File;
    }
};

TEST_F(FileCommandFixture, EditMenuFollowsThePageAndTheSelection)
{
    struct Case {
        int Page;
        bool Online;
        bool Enabled;
    };
    for (const Case &C : {Case{0, false, true}, Case{3, false, true}, Case{1, false, false}, Case{1, true, false},
                          Case{2, false, false}}) {
        ShowPage(C.Page, C.Online);
        Select({"a.jpg"});
        Main->MenuEditClick();
        for (QAction *Item : {Main->MenuCut, Main->MenuCopy, Main->fu1, Main->N129, Main->MenuDel, Main->MenuRename})
            EXPECT_EQ(Item->isEnabled(), C.Enabled) << C.Page << " " << Item->objectName().toStdString();
    }
    // Nothing selected: nothing to cut; paste needs files on the clipboard.
    ShowPage(0);
    Main->MyFileLB->ClearSelection();
    QApplication::clipboard()->clear(); // what earlier tests left there
    Main->MenuEditClick();
    EXPECT_FALSE(Main->MenuCut->isEnabled());
    EXPECT_FALSE(Main->MenuPaste->isEnabled());
    QApplication::clipboard()->setMimeData(MakeFileMimeData({Pics() + "/a.jpg"}, false));
    Main->MenuEditClick();
    EXPECT_TRUE(Main->MenuPaste->isEnabled());
}

TEST_F(FileCommandFixture, LocalSearchPageCopiesFromTheToolBarButNotOnline)
{
    // The local search's results: files of a folder in the list.
    ShowPage(1, false);
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    Select({"b.tga"});
    Main->MenuEditClick();
    EXPECT_FALSE(Main->MenuCopy->isEnabled());
    Main->ToolButton33->trigger();
    EXPECT_EQ(FilesFromMimeData(QApplication::clipboard()->mimeData()), QStringList{Pics() + "/b.tga"});
    QApplication::clipboard()->clear();
    ShowPage(1, true);
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    Select({"b.tga"});
    Main->ToolButton33->trigger();
    EXPECT_TRUE(FilesFromMimeData(QApplication::clipboard()->mimeData()).isEmpty());
}

TEST_F(FileCommandFixture, OnlineSearchResultsStandForTheirDownloads)
{
    WriteFile(Pics() + "/gspic.jpg");
    // The engine lists "pic" (small picture "gspic.jpg") among others.
    TFakeSearchEngine Engine(Dir.path());
    ASSERT_TRUE(Engine.Search({{"other", "http://img.test/o.png", "O", "http://ref.test/"},
                               {"pic", "http://img.test/pic.png", "P", "http://ref.test/"}}));
    ASSERT_EQ(GetSearchBigCacheName(1), "gbpic.png");
    ShowPage(1, true);
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    Select({"gspic.jpg", "a.jpg"});
    QStringList Files;
    Main->GetSelectedFiles(Files);
    EXPECT_TRUE(Files.isEmpty()); // not downloaded yet
    const QString Big = AnsiToWide(FolderText(FolderData.SearchCacheFolder)) + "/gbpic.png";
    WriteFile(Big);
    Main->GetSelectedFiles(Files);
    EXPECT_EQ(Files, QStringList{Big});
}

TEST_F(FileCommandFixture, ExternalProgramsKeepFiveNewestFirst)
{
    // Stored: oldest File1 .. newest File3; a missing one is dropped.
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteInteger("ShellOpen", "Count", 3);
        Ini.WriteString("ShellOpen", "File1", WideToAnsi(MakeProgram("p1")));
        Ini.WriteString("ShellOpen", "File2", WideToAnsi(Dir.path() + "/bin/gone"));
        Ini.WriteString("ShellOpen", "File3", WideToAnsi(MakeProgram("p3")));
    }
    // A run that never opens the menu keeps the stored list.
    Main->SaveExternalPrograms();
    EXPECT_EQ(TmhQuickIni(Dir.path() + "/Ovix.ini").ReadInteger("ShellOpen", "Count", 0), 3);

    emit Main->MenuShellOperate->aboutToShow();
    EXPECT_EQ(Main->ExternalPrograms(), (QStringList{Dir.path() + "/bin/p3", Dir.path() + "/bin/p1"}));
    for (const char *Name : {"p4", "p5", "p6", "p7"})
        Main->AddExternalProgram(MakeProgram(Name), true);
    const QStringList Expected = {Dir.path() + "/bin/p7", Dir.path() + "/bin/p6", Dir.path() + "/bin/p5",
                                  Dir.path() + "/bin/p4", Dir.path() + "/bin/p3"};
    EXPECT_EQ(Main->ExternalPrograms(), Expected);
    // The menus: 4 fixed items, a separator, the programs.
    for (QMenu *Menu : {Main->MenuShellOperate, Main->NShellOperate}) {
        ASSERT_EQ(Menu->actions().size(), 10);
        EXPECT_EQ(Menu->actions()[5]->text(), "p7");
        EXPECT_EQ(Menu->actions()[5]->statusTip(), Expected[0]);
    }

    // Choosing a listed program keeps its place and runs it on the file.
    Select({"a.jpg"});
    Main->SelectProgramFile = [&] { return Expected[2]; };
    Main->MenuSelOpenProgramClick();
    EXPECT_EQ(Main->ExternalPrograms(), Expected);
    ASSERT_EQ(Started.size(), 1);
    EXPECT_EQ(Started[0], (QStringList{Expected[2], Pics() + "/a.jpg"}));
    // A menu item runs its program with the file as one argument.
    Main->MenuShellOperate->actions()[6]->trigger();
    EXPECT_EQ(Started.value(1), (QStringList{Expected[1], Pics() + "/a.jpg"}));

    Main->SaveExternalPrograms();
    TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
    EXPECT_EQ(Ini.ReadInteger("ShellOpen", "Count", 0), 5);
    EXPECT_EQ(AnsiToWide(Ini.ReadString("ShellOpen", "File5", "")), Expected[0]);
    EXPECT_EQ(AnsiToWide(Ini.ReadString("ShellOpen", "File1", "")), Expected[4]);
}

TEST_F(FileCommandFixture, SortingFlipsTheActiveColumnAndStartsOthersAscending)
{
    Main->MenuSortFileNameClick(Main->N119); // size
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.bmp", "b.tga"}));
    Main->MenuSortFileNameClick(Main->N119);
    EXPECT_EQ(Names(), (QStringList{"b.tga", "c.bmp", "a.jpg"}));
    Main->MenuSortFileNameClick(Main->MenuSortFileName);
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.tga", "c.bmp"}));
    EXPECT_TRUE(Main->MenuSortFileName->isChecked());
    EXPECT_EQ(Main->btnOrder->text(), QStringLiteral("文件名称"));
    // The order button's menu sorts the same way and names the column.
    QAction *BySize = Main->PopOrder->findChild<QAction *>("N1001");
    ASSERT_TRUE(BySize);
    BySize->trigger();
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.bmp", "b.tga"}));
    EXPECT_EQ(Main->btnOrder->text(), QStringLiteral("文件大小"));
    EXPECT_TRUE(Main->N119->isChecked());
    Main->MenuSortFileNameClick(Main->N121);
    EXPECT_EQ(Main->btnOrder->text(), QStringLiteral("修改时间"));
    EXPECT_TRUE(Main->PopOrder->findChild<QAction *>("N1003")->isChecked());
}

// The details view's header sorts as the menus do, and the menus and the button follow it.
TEST_F(FileCommandFixture, DetailsHeaderClicksSortAndTheMenusFollow)
{
    Main->MyFileLB->SetViewStyle(vsxReport);
    Main->resize(1000, 700);
    Main->show();
    QHeaderView *Header = Main->MyFileLB->Tree()->header();
    const auto ClickHeader = [Header](int Column) {
        const QPoint At(Header->sectionViewportPosition(Column) + Header->sectionSize(Column) / 2,
                        Header->height() / 2);
        for (QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent Event(Type, QPointF(At), QPointF(Header->viewport()->mapToGlobal(At)), Qt::LeftButton,
                              Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(Header->viewport(), &Event);
        }
    };
    struct Step {
        int Column;
        QStringList Order;
        const char *Caption;
    };
    const Step Steps[] = {
        {1, {"a.jpg", "c.bmp", "b.tga"}, "文件大小"}, // another column: ascending
        {1, {"b.tga", "c.bmp", "a.jpg"}, "文件大小"}, // the same column again: reversed
        {0, {"a.jpg", "b.tga", "c.bmp"}, "文件名称"},
        {0, {"c.bmp", "b.tga", "a.jpg"}, "文件名称"},
    };
    for (const Step &S : Steps) {
        ClickHeader(S.Column);
        EXPECT_EQ(Names(), S.Order) << S.Column;
        EXPECT_EQ(Main->MyFileLB->SortColumn(), S.Column);
        EXPECT_EQ(Header->sortIndicatorSection(), S.Column);
        EXPECT_EQ(Main->btnOrder->text(), QString::fromUtf8(S.Caption));
        EXPECT_TRUE(Main->PopOrder->actions().at(S.Column)->isChecked());
        EXPECT_TRUE(Main->N117->actions().at(S.Column)->isChecked());
    }
    // The menu goes on from the header's state: the name column again flips it back.
    Main->MenuSortFileNameClick(Main->MenuSortFileName);
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.tga", "c.bmp"}));
    EXPECT_EQ(Header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A right-click in the details view pops up the file menu, as in the thumbnail view.
    QWidget *Rows = Main->MyFileLB->Tree()->viewport();
    QContextMenuEvent Menu(QContextMenuEvent::Mouse, QPoint(20, 5), Rows->mapToGlobal(QPoint(20, 5)));
    QCoreApplication::sendEvent(Rows, &Menu);
    EXPECT_TRUE(Main->PopupMenuFile->isVisible());
    Main->PopupMenuFile->hide();
}

TEST_F(FileCommandFixture, NewPictureNamesAndLocatingAFile)
{
    const QString Folder = Pics() + "/";
    EXPECT_EQ(TfmMain::MakeFreePictureName(Folder, "新建图片"), Folder + "新建图片.jpg");
    WriteFile(Folder + "新建图片.jpg");
    EXPECT_EQ(TfmMain::MakeFreePictureName(Folder, "新建图片"), Folder + "新建图片1.jpg");
    WriteFile(Folder + "新建图片1.jpg");
    EXPECT_EQ(TfmMain::MakeFreePictureName(Folder, "新建图片"), Folder + "新建图片2.jpg");

    ShowPage(3);
    Main->MyFileLB->RefreshFolder();
    Main->LocateFile(Pics() + "/c.bmp");
    ASSERT_EQ(Main->MyFileLB->SelectedPaths(), QStringList{Pics() + "/c.bmp"});
}

TEST_F(FileCommandFixture, ChangeNotificationSwitchesTreesAndList)
{
    Main->DisableChangeNotify();
    EXPECT_FALSE(Main->MyFileLB->ChangeNotify());
    EXPECT_FALSE(Main->VET->ChangeNotify());
    EXPECT_FALSE(Main->VETFavorite->ChangeNotify());
    Main->EnableChangeNotify();
    EXPECT_TRUE(Main->MyFileLB->ChangeNotify());
    EXPECT_TRUE(Main->VETFavorite->ChangeNotify());
}

// A GIF of two 1x1 frames.
QByteArray TwoFrameGif()
{
    QByteArray Gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    const QByteArray Frame("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    return Gif + Frame + Frame + QByteArray(1, '\x3b');
}

// 右旋 on a photo tagged 8 turns the picture as shown (not the stored
// pixels): the result is the shown picture turned right, orientation 1. On a
// disk that takes no more, nothing changes and the box says why.
TEST_F(FileCommandFixture, ToolBarTurnTurnsThePhotoAsShownAndSaysWhyItFailed)
{
    TBitmap Stored;
    Stored.SetPixelFormat(pf24bit);
    Stored.SetSize(64, 48);
    Stored.Canvas().Brush.Color = clBlue;
    Stored.Canvas().FillRect(QRect(0, 0, 64, 48));
    Stored.Canvas().Brush.Color = clRed;
    Stored.Canvas().FillRect(QRect(0, 0, 16, 16)); // stored top left
    const QString Photo = Pics() + "/tag8.jpg";
    ASSERT_TRUE(SavePictureFile(Stored, Photo, 95, QString(), 5, 0, 0));
    exiftoolrun::Tag(Photo, 8, 64, 48);
    TBitmap Shown;
    ASSERT_TRUE(LoadPictureFile(Shown, Photo, 1));
    ASSERT_EQ(Shown.Width(), 48); // the red corner shows at the bottom left
    Main->MyFileLB->RefreshFolder();
    Select({"tag8.jpg"});
    Main->NRotate270Click(Main->ToolButton6);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    TBitmap Turned;
    ASSERT_TRUE(LoadPictureFile(Turned, Photo, 1));
    ASSERT_EQ(QSize(Turned.Width(), Turned.Height()), QSize(64, 48));
    const QColor Corner = Turned.ToQImage().pixelColor(4, 4); // shown bottom left, turned right
    EXPECT_TRUE(Corner.red() > 200 && Corner.blue() < 60) << Corner.name().toStdString();
    EXPECT_EQ(exiftoolrun::Read(Photo).value("Orientation").toInt(), 1);

    QFile F(Photo);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Before = F.readAll();
    F.close();
    {
        const TFileSizeLimit Full(512);
        Main->NRotate270Click(Main->ToolButton6);
    }
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("tag8.jpg：文件超出了允许的大小")) << Boxes[0].toStdString();
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Before);
}

// 右旋 on photos whose files end early (a 4:4:4 one the lossless path could
// take, one under a PNG name): each is named as incomplete and keeps its md5.
TEST_F(FileCommandFixture, ToolBarTurnLeavesCutShortPhotosAsTheyWere)
{
    QMap<QString, QByteArray> Md5;
    for (const QString &Name : {QStringLiteral("cut444.jpg"), QStringLiteral("cutjpeg.png")}) {
        const QString File = Pics() + "/" + Name;
        ASSERT_EQ(QProcess::execute("convert", {"-size", "320x480", "plasma:fractal", "-sampling-factor", "1x1",
                                                "jpeg:" + File}),
                  0);
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.resize(F.size() / 3));
        F.seek(0);
        Md5[Name] = QCryptographicHash::hash(F.readAll(), QCryptographicHash::Md5);
    }
    Main->MyFileLB->RefreshFolder();
    Select({"cut444.jpg", "cutjpeg.png"});
    Main->NRotate270Click(Main->ToolButton6);
    ASSERT_EQ(Boxes.size(), 1);
    for (auto It = Md5.begin(); It != Md5.end(); ++It) {
        EXPECT_TRUE(Boxes[0].contains(It.key() + "：图片文件不完整")) << Boxes[0].toStdString();
        QFile F(Pics() + "/" + It.key());
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        EXPECT_EQ(QCryptographicHash::hash(F.readAll(), QCryptographicHash::Md5), It.value()) << It.key().toStdString();
    }
}

// 右旋 on a photo whose EXIF is an IFD0 alone (orientation 6 and a make, as
// exiftool writes them into a bare JPEG): the shown picture turned right,
// orientation 1, every other tag as it was, no EXIF directory added, and
// nothing for -validate that the photo did not have.
TEST_F(FileCommandFixture, ToolBarTurnAddsNoExifDirectory)
{
    const QString Photo = Pics() + "/cam.jpg", Source = Pics() + "/cam-source.jpeg";
    ASSERT_EQ(QProcess::execute("convert", {"-size", "300x200", "xc:blue", "-fill", "red", "-draw",
                                            "rectangle 0,0 60,60", Photo}),
              0);
    exiftoolrun::Run({"-overwrite_original", "-Orientation=6", "-n", "-Make=Maker", Photo});
    ASSERT_TRUE(QFile::copy(Photo, Source));
    Main->MyFileLB->RefreshFolder();
    Select({"cam.jpg"});
    Main->NRotate270Click(Main->ToolButton6);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    TBitmap Turned;
    ASSERT_TRUE(LoadPictureFile(Turned, Photo, 1));
    ASSERT_EQ(QSize(Turned.Width(), Turned.Height()), QSize(300, 200));
    // Stored top left is shown top right; turned right, it lies bottom right.
    const QColor Corner = Turned.ToQImage().pixelColor(290, 190);
    EXPECT_TRUE(Corner.red() > 200 && Corner.blue() < 60) << Corner.name().toStdString();
    exiftoolrun::ExpectOnlyTurnChanges(Source, Photo);
}

// A picture with partial transparency keeps it through a turn in place.
TEST_F(FileCommandFixture, ToolBarTurnKeepsTransparency)
{
    QImage Source(40, 20, QImage::Format_ARGB32);
    Source.fill(qRgba(0, 0, 255, 255));
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 20; ++X)
            Source.setPixel(X, Y, qRgba(255, 0, 0, 128));
    const QString File = Pics() + "/half.png";
    ASSERT_TRUE(Source.save(File));
    Main->MyFileLB->RefreshFolder();
    Select({"half.png"});
    Main->NRotate270Click(Main->ToolButton6);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    const QImage Turned(File);
    ASSERT_EQ(Turned.size(), QSize(20, 40));
    ASSERT_TRUE(Turned.hasAlphaChannel());
    int Half = 0, Opaque = 0;
    for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 20; ++X) {
            const int A = qAlpha(Turned.pixel(X, Y));
            Half += std::abs(A - 128) <= 2;
            Opaque += A == 255;
        }
    EXPECT_EQ(Half, 400);
    EXPECT_EQ(Opaque, 400);
}

TEST_F(FileCommandFixture, BatchTurnSkipsMultiFrameFilesAndTurnsStills)
{
    Select({});
    ShowPage(0);
    Main->NRotate270Click(Main->ToolButton6);
    EXPECT_EQ(Boxes.value(0), "请选择批量旋转的图片文件！");

    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(32, 16);
    ASSERT_TRUE(SavePictureFile(Picture, Pics() + "/wide.bmp", 0, QString(), 5, 0, 0));
    ASSERT_TRUE(SavePictureFile(Picture, Pics() + "/wide.jpg", 90, QString(), 5, 0, 0));
    WriteFile(Pics() + "/anim.gif", TwoFrameGif());
    Main->MyFileLB->RefreshFolder();
    Select({"wide.bmp", "wide.jpg", "anim.gif", "a.jpg"});
    Main->NRotate270Click(Main->ToolButton6);
    for (const QString &Name : {QString("wide.bmp"), QString("wide.jpg")}) {
        TBitmap Turned;
        int Frame = 0, Frames = 0;
        ASSERT_TRUE(LoadPictureFrame(Turned, Pics() + "/" + Name, Frame, Frames, 0)) << Name.toStdString();
        EXPECT_EQ(Turned.Width(), 16) << Name.toStdString();
        EXPECT_EQ(Turned.Height(), 32) << Name.toStdString();
    }
    QFile Gif(Pics() + "/anim.gif");
    ASSERT_TRUE(Gif.open(QIODevice::ReadOnly));
    EXPECT_EQ(Gif.readAll(), TwoFrameGif());
    EXPECT_TRUE(Main->MyFileLB->ChangeNotify());
    EXPECT_TRUE(Main->rzStatusProgress->isHidden());
}

// A Latin-1 name from an old memory card beside the file really named with
// U+FFFD, its look-alike once decoded: every command but a rename refuses the
// Latin-1 entry and touches neither file; the rename acts on its own bytes.
struct UnreadableNameFixture : FileCommandFixture {
    QByteArray Folder, Odd, LookAlike;
    QByteArray OddData, LookAlikeData;
    QStringList Trashed;
    TTrashMove PreviousTrash;

    static QByteArray Jpeg(int Width, int Height)
    {
        QImage Picture(Width, Height, QImage::Format_RGB32);
        Picture.fill(Qt::darkCyan);
        QByteArray Data;
        QBuffer Out(&Data);
        Out.open(QIODevice::WriteOnly);
        Picture.save(&Out, "JPG");
        return Data;
    }
    void SetUp() override
    {
        FileCommandFixture::SetUp();
        Folder = QFile::encodeName(Pics()) + '/';
        Odd = Folder + "caf\xE9.jpg";
        LookAlike = Folder + "caf\xEF\xBF\xBD.jpg";
        OddData = Jpeg(40, 30);
        LookAlikeData = Jpeg(20, 10);
        ASSERT_TRUE(WriteRawFile(Odd, OddData));
        ASSERT_TRUE(WriteRawFile(LookAlike, LookAlikeData));
        PreviousTrash = SetTrashMove([this](const QString &Path) {
            Trashed << Path;
            return QFile::remove(Path);
        });
        Main->MyFileLB->SetViewStyle(vsxThumbs);
        Main->MyFileLB->RebuildRootNamespace();
        QDir().mkpath(Into());
        // Files an earlier test of this program put on the clipboard are not ours.
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        SetTrashMove(PreviousTrash);
        TForm::SetModalHook({});
        // The temporary folder cannot remove a name it cannot decode.
        ::unlink(Odd.constData());
        FileCommandFixture::TearDown();
    }
    QString Into() const { return Dir.path() + "/into"; }
    TExplorerNode *NodeNamed(const QString &Name) const
    {
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i)
            if (Main->MyFileLB->GetChildByIndex(i)->NS.NameInFolder == Name)
                return Main->MyFileLB->GetChildByIndex(i);
        return nullptr;
    }
    void Key(int Code, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QKeyEvent Press(QEvent::KeyPress, Code, Modifiers);
        QApplication::sendEvent(Main->MyFileLB->ListView(), &Press);
    }
    // Both files as they were, and nothing arrived anywhere else.
    void ExpectUntouched()
    {
        EXPECT_EQ(ReadRawFile(Odd), OddData);
        EXPECT_EQ(ReadRawFile(LookAlike), LookAlikeData);
        EXPECT_TRUE(Trashed.isEmpty()) << Trashed.join('|').toStdString();
        EXPECT_TRUE(QDir(Into()).isEmpty());
        EXPECT_TRUE(FilesFromMimeData(QApplication::clipboard()->mimeData()).isEmpty());
    }
};

const QString OddName = QStringLiteral("caf\\xE9.jpg");
const QString LookAlikeName = QStringLiteral("caf\uFFFD.jpg");

TEST_F(UnreadableNameFixture, EveryCommandButRenameRefusesTheLatin1EntryAndTouchesNeitherFile)
{
    ASSERT_NE(NodeNamed(OddName), nullptr) << Names().join('|').toStdString();
    ASSERT_NE(NodeNamed(LookAlikeName), nullptr);
    // The view window walks the look-alike once, never the entry no path reaches.
    QStringList Browsed;
    Main->CollectBrowsedFiles(Browsed);
    EXPECT_EQ(Browsed.count(Pics() + "/" + LookAlikeName), 1);
    EXPECT_FALSE(Browsed.contains(Pics() + "/" + OddName));

    // Any dialog a command opened would have come with the look-alike.
    QStringList Dialogs;
    TForm::SetModalHook([&](TForm &Form) {
        Dialogs << Form.metaObject()->className();
        return int(mrCancel);
    });
    QTimer Pick;
    QObject::connect(&Pick, &QTimer::timeout, [&] {
        if (auto *Box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            Dialogs << "folder";
            TypeIntoFileDialog(Box, Into());
            Box->QDialog::accept();
        }
    });
    Pick.start(5);
    const std::pair<const char *, std::function<void()>> Commands[] = {
        {"open", [&] { Main->FileLBDblClick(); }},
        {"Enter", [&] { Key(Qt::Key_Return); }},
        {"Delete", [&] { Key(Qt::Key_Delete); }},
        {"Shift+Delete", [&] { Key(Qt::Key_Delete, Qt::ShiftModifier); }},
        {"Ctrl+C", [&] { Key(Qt::Key_C, Qt::ControlModifier); }},
        {"Ctrl+X", [&] { Key(Qt::Key_X, Qt::ControlModifier); }},
        {"delete button", [&] { Main->tBtnDel->trigger(); }},
        {"copy to", [&] { Main->fu1->trigger(); }},
        {"move to", [&] { Main->N129->trigger(); }},
        {"batch", [&] { Main->tBtnBatchClick(0); }},
        {"batch rename", [&] { Main->tBtnBatchRename->trigger(); }},
        {"turn", [&] { Main->ToolButton1->trigger(); }},
        {"quick viewer", [&] { Main->NQViewClick(); }},
        {"external open", [&] { Main->MenuShellOpenClick(Main->MenuShellOpen); }},
        {"print", [&] { Main->MenuPrintClick(); }},
    };
    for (const QList<QStringList> &Selection : {QList<QStringList>{{OddName}}, {{OddName, LookAlikeName}}}) {
        for (const auto &[Name, Run] : Commands) {
            SCOPED_TRACE(std::string(Name) + " on " + Selection.front().join('+').toStdString());
            Select(Selection.front());
            Main->MyFileLB->SetFocusedNode(NodeNamed(OddName));
            Main->ClearPreview();
            Main->MyFileLBChange(Main->MyFileLB, NodeNamed(OddName));
            // Its own name, size and date; no picture of the look-alike.
            EXPECT_TRUE(Main->FrameImageView1->FileName.isEmpty());
            EXPECT_EQ(Main->Panel_1->text(), OddName);
            EXPECT_EQ(Main->Panel_3->text(), QStringLiteral("文件名无效"));
            Boxes.clear();
            Dialogs.clear();
            Started.clear();
            Run();
            WaitFor([] { return false; }, 30);
            ASSERT_EQ(Boxes.size(), 1) << Boxes.join('|').toStdString();
            EXPECT_TRUE(Boxes[0].contains(QStringLiteral("无法识别的字符")) && Boxes[0].contains(OddName))
                << Boxes[0].toStdString();
            EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join('|').toStdString();
            EXPECT_TRUE(Started.isEmpty());
            ExpectUntouched();
        }
    }
    Pick.stop();

    // The look-alike alone is its own file: Delete sends exactly it.
    Select({LookAlikeName});
    Key(Qt::Key_Delete);
    EXPECT_EQ(Trashed, QStringList{Pics() + "/" + LookAlikeName});
    EXPECT_EQ(ReadRawFile(Odd), OddData);
    EXPECT_EQ(ReadRawFile(LookAlike), QByteArray());
}

TEST_F(UnreadableNameFixture, F2RenamesTheLatin1EntryThroughItsOwnBytesAndThenItOpens)
{
    Main->MyFileLB->RequestImages(0, Main->MyFileLB->RootChildCount() - 1);
    ASSERT_NE(NodeNamed(OddName), nullptr);
    EXPECT_EQ(NodeNamed(OddName)->Thumb.State, 3); // an icon: no path reaches it
    Select({OddName});
    Main->MyFileLB->SetFocusedNode(NodeNamed(OddName));
    Key(Qt::Key_F2);
    auto *Editor = Main->MyFileLB->ListView()->findChild<QLineEdit *>();
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->text(), OddName);
    EXPECT_EQ(Editor->selectedText(), QStringLiteral("caf\\xE9"));
    Editor->setText(QStringLiteral("café.jpg"));
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Editor, &Enter);
    WaitFor([&] { return NodeNamed(QStringLiteral("café.jpg")) != nullptr; }, 2000);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    EXPECT_EQ(ReadRawFile(Folder + "caf\xC3\xA9.jpg"), OddData);
    EXPECT_EQ(ReadRawFile(LookAlike), LookAlikeData);
    EXPECT_EQ(ReadRawFile(Odd), QByteArray());
    TExplorerNode *Renamed = NodeNamed(QStringLiteral("café.jpg"));
    ASSERT_NE(Renamed, nullptr);
    EXPECT_EQ(NodeNamed(OddName), nullptr);
    // Its thumbnail is made now, not the icon the unreadable name had.
    Main->MyFileLB->RequestImages(0, Main->MyFileLB->RootChildCount() - 1);
    WaitFor([&] { return Renamed->Thumb.State == 2; }, 2000);
    EXPECT_EQ(Renamed->Thumb.State, 2);

    // Now a file like any other: it previews at its own size.
    Select({QStringLiteral("café.jpg")});
    Main->ClearPreview();
    Main->MyFileLBChange(Main->MyFileLB, Renamed);
    EXPECT_EQ(Main->FrameImageView1->FileName, Pics() + QStringLiteral("/café.jpg"));
    EXPECT_EQ(Main->Panel_3->text(), "40x30");
}

TEST_F(UnreadableNameFixture, PastingTheLatin1FileFromElsewhereNeverCopiesTheLookAlike)
{
    auto *Data = new QMimeData;
    Data->setData("x-special/gnome-copied-files", "copy\nfile://" + Odd.toPercentEncoding("/"));
    QApplication::clipboard()->setMimeData(Data);
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Into()));
    Main->MenuImgPasteClick();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join('|').toStdString();
    EXPECT_TRUE(Boxes[0].contains(OddName)) << Boxes[0].toStdString();
    EXPECT_TRUE(QDir(Into()).isEmpty());
    EXPECT_EQ(ReadRawFile(Odd), OddData);
    EXPECT_EQ(ReadRawFile(LookAlike), LookAlikeData);
}

TEST_F(UnreadableNameFixture, FolderBatchTakesEveryPictureOnceAndNamesTheOneItCannotReach)
{
    QStringList ToDo;
    TForm::SetModalHook([&](TForm &Form) {
        if (auto *Batch = qobject_cast<TfmBatchOperate *>(&Form))
            ToDo = Batch->ToDo;
        return int(mrCancel);
    });
    Main->tBtnBatchClick(1001);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join('|').toStdString();
    EXPECT_TRUE(Boxes[0].contains(OddName));
    EXPECT_EQ(ToDo.count(Pics() + "/" + LookAlikeName), 1) << ToDo.join('|').toStdString();
    EXPECT_EQ(ToDo.size(), 4) << ToDo.join('|').toStdString();
    EXPECT_EQ(ReadRawFile(Odd), OddData);
    EXPECT_EQ(ReadRawFile(LookAlike), LookAlikeData);
}

// "免费上传文件夹" on a folder whose only picture has a Latin-1 name: named,
// and nothing (no look-alike) goes to the upload.
TEST_F(UnreadableNameFixture, FolderUploadNamesTheLatin1FileAndTakesNoLookAlike)
{
    const QByteArray Alone = QFile::encodeName(Into()) + "/caf\xE9.jpg";
    ASSERT_TRUE(WriteRawFile(Alone, OddData));
    const auto Cleanup = qScopeGuard([&] { ::unlink(Alone.constData()); });
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Into()));
    QObject Sender;
    ::SetTag(&Sender, 100);
    Main->PopMoreWebAlbumFolderClick(&Sender);
    EXPECT_EQ(Boxes, QStringList({UnreadableNamesLeftOutMessage(QStringLiteral("上传"), {Into() + "/" + OddName}),
                                  QStringLiteral("没有选择上传的图片！")}))
        << Boxes.join('|').toStdString();
}

} // namespace

} // namespace browser_test_mainfile

// The main window's tool and output menus, the restart after the cache moved,
// and the rotating wallpaper of the tray.
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "browser_support.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/TestFiles.h"
#include "tests/core/test_picture_files.h"
#include "viewer/uView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <map>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <unistd.h>

namespace browser_test_maintools {

namespace {

struct MainToolsFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    QList<QStringList> Started;
    QStringList Boxes;
    // Wallpapers set: file name and style.
    QList<QPair<QString, int>> Walls;

    QString Pics() const { return Dir.path() + "/pics"; }
    QString Ini() const { return Dir.path() + "/Ovix.ini"; }

    void SetUp() override
    {
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
        SetFolderText(FolderData.WindowsFolder, WideToAnsiPath(Dir.path() + "/win/"));
        QDir().mkpath(Dir.path() + "/win");
        QDir().mkpath(Pics());
        for (const char *Name : {"c.bmp", "a.bmp", "B.bmp"})
            SavePicture(Pics() + "/" + Name, 40, 30);
        WriteFile(Pics() + "/notes.txt", "x");
        OvixConfig = TOvixConfig();
        OvixConfig.BrowseFolder = Pics();
        MyViewContent = TMyViewContent();
        ActiveWallPaper = TActiveWallPaper();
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
        Main->SetWallpaper = [this](const QString &File, int Style, bool) {
            Walls << qMakePair(File, Style);
            return true;
        };
        ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    }
    void TearDown() override
    {
        Main.reset();
        FreeDllModule();
        ActiveWallPaper = TActiveWallPaper();
        SetMessageBoxHook({});
        TRegistry::SetStoreFolder(QString());
        for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder, FolderData.WindowsFolder})
            Field[0] = 0;
    }
    static void SavePicture(const QString &File, int W, int H)
    {
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(W, H);
        ASSERT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0));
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
    // The rotation's settings in "Ovix.ini".
    void Configure(bool Actived, const QString &Folder, const QString &Current = QString(), bool Activing = false)
    {
        TmhQuickIni File(Ini());
        File.WriteBool("ActiveWall", "Actived", Actived);
        File.WriteString("ActiveWall", "AciveFolder", WideToAnsiPath(Folder));
        File.WriteInteger("ActiveWall", "Interval", 5);
        File.WriteString("ActiveWall", "CurWallPaper", WideToAnsiPath(Current));
        File.WriteBool("ActiveWall", "CurActiving", Activing);
    }
    bool IniBool(const char *Key)
    {
        TmhQuickIni File(Ini());
        return File.ReadBool("ActiveWall", Key, false);
    }
    QString IniText(const char *Key)
    {
        TmhQuickIni File(Ini());
        return AnsiToWide(File.ReadString("ActiveWall", Key, ""));
    }
};

// Printing works on the previewed file unless two or more items are selected.
TEST_F(MainToolsFixture, PrintListChoice)
{
    EXPECT_TRUE(Main->PrintCommandFiles().isEmpty());
    Select({"a.bmp"});
    EXPECT_EQ(Main->PrintCommandFiles(), QStringList{Pics() + "/a.bmp"});
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Pics() + "/c.bmp"));
    EXPECT_EQ(Main->PrintCommandFiles(), QStringList{Pics() + "/c.bmp"});
    Select({"a.bmp", "B.bmp"});
    QStringList Both = Main->PrintCommandFiles();
    Both.sort();
    EXPECT_EQ(Both, QStringList({Pics() + "/B.bmp", Pics() + "/a.bmp"}));
}

// After the cache moved the program starts its own file again, with no
// arguments, and ends itself.
TEST_F(MainToolsFixture, RestartStartsOwnProgramWithoutArguments)
{
    int Ended = 0;
    Main->TerminateSelf = [&] { ++Ended; };
    Main->RestartProgram();
    EXPECT_EQ(Started, QList<QStringList>{QStringList{QCoreApplication::applicationFilePath()}});
    EXPECT_EQ(Ended, 1);
}

// The album program and album saver items need the outside album program; the
// video builder is always there. The saver items show with the outside saver
// or with OvixLib's own.
TEST_F(MainToolsFixture, AlbumAndScreenSaverItemsFollowTheirPrograms)
{
    for (int Step = 0; Step < 3; ++Step) {
        if (Step == 1) {
            QDir().mkpath(Dir.path() + "/dll");
            WriteFile(Dir.path() + "/dll/OvixLib.so");
        }
        if (Step == 2) {
            WriteFile(Dir.path() + "/OvixAlbum.exe");
            WriteFile(Dir.path() + "/win/OvixScr.scr");
        }
        const bool Album = Step == 2, Saver = Step >= 1;
        Main->MenuSlideClick();
        Main->PopupCreateAlbumPopup();
        Main->PopupTrayPopup();
        const QList<QAction *> Tray = Main->TrayCreateAlbum->actions();
        for (QAction *Item : {Main->MenuFileToAlbum[0], Main->MenuFileToAlbum[1], Main->PopupAlbum[0], Tray[1]})
            EXPECT_EQ(Item->isVisible(), Album) << Item->objectName().toStdString();
        for (QAction *Item : {Main->MenuFileToAlbum[2], Main->PopupAlbum[2], Tray[2], Main->N89, Main->N92,
                              Main->TrayCreateAlbum->menuAction()})
            EXPECT_TRUE(Item->isVisible()) << Item->objectName().toStdString();
        for (QAction *Item : {Main->MenuConfigSaver, Main->N95})
            EXPECT_EQ(Item->isVisible(), Saver) << Item->objectName().toStdString();
    }
}

// The view window is made with its host: the gift button follows the
// portal's offer from the start.
TEST_F(MainToolsFixture, ViewWindowShowsTheOfferedGiftButtonFromTheStart)
{
    for (const bool Offered : {true, false}) {
        Main->SetGiftButtonVisible(Offered);
        TfmView View(Main.get());
        EXPECT_EQ(View.BtnGift->isVisible(), Offered) << Offered;
    }
}

// Frame tools need a single-frame picture in the preview; the view window
// then opens with the kind Tag + 2.
TEST_F(MainToolsFixture, FrameCommandsNeedOneFramePicture)
{
    TfmView View(Main.get());
    View.FormCreate();
    fmView = &View;
    const auto Gone = qScopeGuard([&View] {
        View.FormDestroy();
        fmView = nullptr;
    });
    QList<int> Kinds;
    Main->tBtnAddFrame->trigger();
    EXPECT_EQ(View.PendingFrameKind, 0);
    EXPECT_TRUE(View.ViewHidden);
    Main->MenuCoolZoneClick();
    EXPECT_FALSE(Main->MenuImageFrame->isEnabled());
    EXPECT_FALSE(Main->MenuConvertToTxt->isEnabled());

    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Pics() + "/a.bmp"));
    Main->MenuCoolZoneClick();
    EXPECT_TRUE(Main->MenuImageFrame->isEnabled());
    for (QAction *Item : {Main->tBtnAddFrame, Main->N40, Main->MenuAddCard, Main->N67}) {
        Item->trigger();
        // The view window opens on the picture with the tool to start.
        EXPECT_FALSE(View.ViewHidden) << Item->objectName().toStdString();
        Kinds << View.PendingFrameKind;
        View.PendingFrameKind = 0;
        View.tBtnReturnBrowModeClick(nullptr);
    }
    EXPECT_EQ(Kinds, QList<int>({1, 2, 6, 9}));
}

// Rotation does not start without its settings, without two pictures, or
// while another instance rotates; a stale flag does not block it.
TEST_F(MainToolsFixture, WallpaperStartConditions)
{
    QDir().mkpath(Dir.path() + "/one");
    SavePicture(Dir.path() + "/one/x.bmp", 8, 8);
    struct TCase {
        const char *Name;
        bool Actived;
        QString Folder;
        bool Activing, OtherWindow, Starts;
    };
    const TCase Cases[] = {
        {"switched off", false, Pics(), false, false, false},
        {"folder gone", true, Dir.path() + "/gone", false, false, false},
        {"one picture", true, Dir.path() + "/one", false, false, false},
        {"another instance rotates", true, Pics(), true, true, false},
        {"stale flag", true, Pics(), true, false, true},
        {"plain start", true, Pics(), false, false, true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Walls.clear();
        ActiveWallPaper = TActiveWallPaper();
        Main->TimerActiveWallpaper->stop();
        Configure(C.Actived, C.Folder, QString(), C.Activing);
        Main->OtherMainWindowExists = [&] { return C.OtherWindow; };
        Main->StartActiveWallpaper();
        EXPECT_EQ(Main->TimerActiveWallpaper->isActive(), C.Starts);
        EXPECT_EQ(Walls.size(), C.Starts ? 1 : 0);
        if (C.Starts) {
            EXPECT_EQ(Main->TimerActiveWallpaper->interval(), 5 * 60000);
            EXPECT_TRUE(IniBool("CurActiving"));
            EXPECT_EQ(Walls[0].first, Dir.path() + "/win/OvixActiveWp.bmp");
            Main->StopActiveWallpaper();
            EXPECT_FALSE(IniBool("CurActiving"));
        }
    }
}

// The rotation goes on after the picture shown last, across a stop and a
// new minimise, and a picture that cannot be read leaves the rotation.
TEST_F(MainToolsFixture, WallpaperResumesAfterLastShownPicture)
{
    Configure(true, Pics(), Pics() + "/a.bmp");
    Main->ApplicationEvents1Minimize();
    ASSERT_TRUE(Main->TimerActiveWallpaper->isActive());
    // Sorted without regard to case: a, B, c.
    EXPECT_EQ(ActiveWallPaper.CurWallPaper, Pics() + "/B.bmp");
    Main->ApplicationEvents1Restore(false);
    EXPECT_FALSE(Main->TimerActiveWallpaper->isActive());
    EXPECT_EQ(IniText("CurWallPaper"), Pics() + "/B.bmp");

    // Switched on again (the dialog's OK), minimised again: the next one.
    ActiveWallPaper.Actived = true;
    Main->ApplicationEvents1Minimize();
    EXPECT_EQ(ActiveWallPaper.CurWallPaper, Pics() + "/c.bmp");
    // The end of the list wraps; a broken file is dropped and the next is kept.
    WriteFile(Pics() + "/a.bmp", "broken");
    Main->TimerActiveWallpaperTimer(true);
    EXPECT_EQ(ActiveWallPaper.Pictures.size(), 2);
    EXPECT_EQ(ActiveWallPaper.CurWallPaper, Pics() + "/c.bmp");
    Main->TimerActiveWallpaperTimer(true);
    EXPECT_EQ(ActiveWallPaper.CurWallPaper, Pics() + "/B.bmp");
}

// The rotation reads its folder by the entries' bytes: each picture once as
// itself; the Latin-1 name, which no text path reaches, is not taken.
TEST_F(MainToolsFixture, WallpaperRotationTakesLookAlikeNamesOnce)
{
    const QString Folder = Dir.path() + "/odd";
    ASSERT_TRUE(QDir().mkpath(Folder));
    const testfiles::TByteTreeRemover Remover(QFile::encodeName(Folder));
    ASSERT_TRUE(testfiles::WriteLookAlikePictures(QFile::encodeName(Folder) + "/"));
    Configure(true, Folder);
    Main->StartActiveWallpaper();
    QStringList Sizes;
    for (const QString &Picture : ActiveWallPaper.Pictures) {
        const QImage Read(Picture);
        Sizes << QStringLiteral("%1x%2").arg(Read.width()).arg(Read.height());
    }
    Sizes.sort();
    EXPECT_EQ(Sizes, (QStringList{QStringLiteral("160x120"), QStringLiteral("32x24")}));
    Main->StopActiveWallpaper();
}

// "设为屏保文件夹" names a picture the saver could not reach and keeps the old
// folder; without it the folder is set.
TEST_F(MainToolsFixture, SaverFolderWithANameThatIsNotTextIsRefusedNamingIt)
{
    const QString Folder = Dir.path() + "/odd";
    ASSERT_TRUE(QDir().mkpath(Folder));
    const testfiles::TByteTreeRemover Remover(QFile::encodeName(Folder));
    ASSERT_TRUE(testfiles::WriteLookAlikePictures(QFile::encodeName(Folder) + "/"));
    ASSERT_TRUE(Main->VET->BrowseTo(Folder));
    const auto Stored = [&] {
        return AnsiToWide(TmhQuickIni(Dir.path() + "/win/OvixScr.ini").ReadString("ScreenSaver", "ViewFolder", ""));
    };
    Boxes.clear();
    Main->MenuScrFolderClick();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].endsWith(Folder + QStringLiteral("/caf\\xE9.jpg"))) << Boxes[0].toStdString();
    EXPECT_EQ(Stored(), QString());

    ASSERT_EQ(::unlink(QByteArray(QFile::encodeName(Folder) + "/caf\xE9.jpg").constData()), 0);
    Main->MenuScrFolderClick();
    EXPECT_EQ(Boxes.last(), QStringLiteral("设置成功！"));
    EXPECT_EQ(Stored(), Folder + "/");
}

// Stopping puts the earlier wallpaper back by its tile flag and style.
TEST_F(MainToolsFixture, WallpaperRestoresOldOne)
{
    const struct {
        int Tile, Style, Expected;
    } Styles[] = {{1, 1, 1}, {1, 0, 0}, {0, 2, 2}, {0, 0, 0}, {0, 1, 0}};
    for (const auto &S : Styles)
        EXPECT_EQ(OldWallpaperStyle(S.Tile, S.Style), S.Expected) << S.Tile << "," << S.Style;

    const QString Old = Dir.path() + "/old.bmp";
    SavePicture(Old, 4, 4);
    {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(Reg.OpenKey("\\Control Panel\\Desktop", true));
        Reg.WriteString("WallPaper", Old);
        Reg.WriteString("TileWallPaper", "1");
        Reg.WriteString("WallPaperStyle", "1");
    }
    Configure(true, Pics());
    {
        TmhQuickIni File(Ini());
        File.WriteBool("ActiveWall", "RestoreOldWP", true);
    }
    Main->StartActiveWallpaper();
    ASSERT_EQ(ActiveWallPaper.OldWallPaper, Old);
    Walls.clear();
    Main->StopActiveWallpaper();
    EXPECT_EQ(Walls, (QList<QPair<QString, int>>{qMakePair(Old, 1)}));
}

// 发送邮件 with several pictures: each is prepared at the size the user chose
// from the size it is shown at (a photo tagged to be turned keeps its upright
// shape) and attached under its own name.
TEST_F(MainToolsFixture, MailPreparesEachPictureAsShownUnderItsName)
{
    const bool SavedRotate = ExifRotate.load();
    ExifRotate = true;
    const QString Work = Dir.path() + "/work";
    QDir().mkpath(Work);
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Work));
    const auto Restore = qScopeGuard([SavedRotate] {
        ExifRotate = SavedRotate;
        FolderData.WorkFolder[0] = 0;
    });
    TBitmap Stored;
    picturefiles::Blocks(Stored, 80, 60);
    ASSERT_TRUE(picturefiles::WriteJpegWithExif(Stored, Pics() + "/turned.jpg", 6, 80, 60, 0, 0));
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    Select({"a.bmp", "turned.jpg", "B.bmp"});
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Pics() + "/a.bmp"));
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    const qsizetype Before = FakeLibraryLog().size();
    Main->MenuSendEmailClick();
    const QStringList Log = FakeLibraryLog().mid(Before).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Log.value(0), "ShowSendEmailSizes 3");
    ASSERT_EQ(Log.value(1), "SendEmailFiles 3");
    // The stand-in dialog halves every size.
    std::map<QString, QSize> Sent;
    for (const QString &Line : Log.mid(2)) {
        ASSERT_TRUE(Line.startsWith("Attachment ")) << Line.toStdString();
        const QString File = AnsiToWide(WideToAnsi(Line.mid(11)));
        EXPECT_EQ(QFileInfo(File).absolutePath(), Work + "/OvixEmail1");
        QImageReader Reader(File);
        EXPECT_EQ(Reader.format(), "jpeg") << File.toStdString();
        Sent[QFileInfo(File).fileName()] = Reader.size();
    }
    const std::map<QString, QSize> Expected{
        {"a.jpg", {20, 15}}, {"B.jpg", {20, 15}}, {"turned.jpg", {30, 40}}};
    EXPECT_EQ(Sent, Expected);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
}

// The tray toggle: a cancelled dialog leaves the rotation off in the file;
// an active rotation is switched off.
TEST_F(MainToolsFixture, TrayToggle)
{
    Configure(false, Pics());
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryWallPaperAnswer(0);
    Main->TrayActiveWallpaperClick();
    EXPECT_FALSE(IniBool("Actived"));
    EXPECT_FALSE(Main->TimerActiveWallpaper->isActive());

    // Confirmed: the settings are read back with the rotation on.
    FakeLibraryWallPaperAnswer(1);
    Main->TrayActiveWallpaperClick();
    EXPECT_TRUE(ActiveWallPaper.Actived);
    EXPECT_TRUE(IniBool("Actived"));
    EXPECT_TRUE(Main->TimerActiveWallpaper->isActive());
    Main->PopupTrayPopup();
    EXPECT_EQ(Main->TrayActiveWallpaper->text(), QStringLiteral("关闭活动壁纸"));

    Main->TrayActiveWallpaperClick();
    EXPECT_FALSE(IniBool("Actived"));
    EXPECT_FALSE(Main->TimerActiveWallpaper->isActive());
    Main->PopupTrayPopup();
    EXPECT_EQ(Main->TrayActiveWallpaper->text(), QStringLiteral("启用活动壁纸"));
}

// The file pop-up's album builders, upload and batch follow the selection;
// its wallpaper items want a previewed still picture.
TEST_F(MainToolsFixture, FilePopupFollowsTheSelectionAndThePreview)
{
    ASSERT_TRUE(Main->NPopFileAlbum && Main->PopAddWebAlbum && Main->NPopWallPaper);
    const QList<QAction *> BySelection{Main->NPopFileAlbum->menuAction(), Main->PopAddWebAlbum, Main->N55};
    ASSERT_EQ(Main->NPopWallPaper->actions().size(), 3);
    Main->MyFileLB->ClearSelection();
    Main->PopupMenuFilePopup();
    for (QAction *Item : BySelection + Main->NPopWallPaper->actions())
        EXPECT_FALSE(Item->isEnabled()) << Item->text().toStdString();
    Select({"a.bmp"});
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Pics() + "/a.bmp"));
    Main->PopupMenuFilePopup();
    for (QAction *Item : BySelection + Main->NPopWallPaper->actions())
        EXPECT_TRUE(Item->isEnabled()) << Item->text().toStdString();
    // Centred, tiled, stretched: the styles of the Tool menu's items.
    QList<int> Styles;
    for (QAction *Item : Main->NPopWallPaper->actions())
        Styles << GetTag(Item);
    EXPECT_EQ(Styles, (QList<int>{GetTag(Main->MenuWallCenter), GetTag(Main->MenuWallTile), GetTag(Main->MenuWallStretch)}));
}

// The folder mover writes many files: the trees and the list do not follow
// them while it runs, and follow again afterwards.
TfmMain *MoverMain = nullptr;
QStringList MoverNotify;
void RecordMoverNotify()
{
    MoverNotify << QStringLiteral("%1%2%3")
                       .arg(MoverMain->VET->ChangeNotify())
                       .arg(MoverMain->VETFavorite->ChangeNotify())
                       .arg(MoverMain->MyFileLB->ChangeNotify());
}

TEST_F(MainToolsFixture, FolderMoverRunsWithoutChangeNotification)
{
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    MoverMain = Main.get();
    MoverNotify.clear();
    FakeLibraryOnMoveFolder(&RecordMoverNotify);
    const auto Reset = qScopeGuard([] {
        FakeLibraryOnMoveFolder(nullptr);
        MoverMain = nullptr;
    });
    for (const char *Name : {"MenuImport", "MenuMoveFavorite"})
        Main->findChild<QAction *>(QString::fromLatin1(Name))->trigger();
    EXPECT_EQ(MoverNotify, QStringList({"000", "000"}));
    EXPECT_TRUE(Main->VET->ChangeNotify());
    EXPECT_TRUE(Main->VETFavorite->ChangeNotify());
    EXPECT_TRUE(Main->MyFileLB->ChangeNotify());
}

} // namespace

} // namespace browser_test_maintools

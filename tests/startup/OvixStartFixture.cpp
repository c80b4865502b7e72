#include "tests/startup/OvixStartFixture.h"

#include "browser/OvixServices.h"
#include "browser/uMainStart.h"
#include "codecs/pxformats.h"
#include "controls/uFrameImageView.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/ui/uAddFrame.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "quickview/uQViewServices.h"
#include "platform/classes/Registry.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/SettleEvents.h"
#include "viewer/uUndoList.h"
#include "viewer/uView.h"
#include "viewer/uViewInstall.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QtTest/QTest>

void OvixStart::SetUpTestSuite()
{
    PxCodecStartup();
}

void OvixStart::SetUp()
{
    ASSERT_TRUE(Dir.isValid());
    TRegistry::SetStoreFolder(Dir.path() + "/registry");
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
    SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    OvixConfig = TOvixConfig();
    MyViewContent = TMyViewContent();
    ExitMode = 0;
    ExitCommitted = false;
    StartPath.clear();
    SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return QMessageBox::Ok;
    });
    BeforeServices();
    if (HasFatalFailure())
        return;
    InstallOvixServices();
    // The keys the tests' album service shares with the program; each test
    // sets the service's address where it needs one.
    TOnlineSettings Settings = OnlineSettings();
    Settings.PassKey = 3517;
    Settings.PackageKey = 4729;
    SetOnlineSettings(Settings);
    if (StartPicture.isEmpty()) {
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
        View = InstallOvixWindows(*Main);
        ASSERT_NE(View, nullptr);
        return;
    }
    // A picture given at start: the view window first, the main window after.
    const TStartCommand Command = ParseCommandLine(QStringList{StartPicture});
    ASSERT_EQ(Command.Kind, TStartCommand::Start);
    StartPath = Command.StartPath;
    if (!Command.BrowseFolder.isEmpty())
        OvixConfig.BrowseFolder = Command.BrowseFolder;
    TfmView *StartView = InstallStartViewWindow();
    ASSERT_NE(StartView, nullptr);
    View = StartView;
    Quick.MakeMainWindow = [this, StartView] {
        if (WhileMainWindowIsMade)
            WhileMainWindowIsMade();
        Main = std::make_unique<TfmMain>();
        Main->DeferStartBrowse = true;
        Main->FormCreate();
        View = InstallOvixWindows(*Main, StartView);
        EXPECT_EQ(View, StartView);
        return Main.get();
    };
    Quick.AfterMainWindow = [](TfmMain &Made) { Made.FinishStartBrowse(); };
    EXPECT_TRUE(Quick.Show(*StartView, StartPicture, -4));
    if (MainWindowLater)
        return;
    Quick.Finish();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Quick.HoldsInput(); }));
}

void OvixStart::TearDown()
{
    StopPortalWorkers();
    // The album service's state outlives a test: logged out, no address.
    SetLoginState(0, QString());
    SetAlbumBase(QString());
    QView.reset();
    FreeViewWindow();
    Main.reset();
    FreeDllModule();
    SetMessageBoxHook({});
    TRegistry::SetStoreFolder(QString());
    for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder, FolderData.WorkFolder})
        Field[0] = 0;
}

QString OvixStart::ShowSmallPicture()
{
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(40, 30);
    const QString File = Dir.path() + "/pics/a.bmp";
    QDir().mkpath(Dir.path() + "/pics");
    EXPECT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0));
    EXPECT_TRUE(View->ShowViewWindow(-1, File));
    return File;
}

QString OvixStart::PreviewPicture()
{
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(64, 48);
    const QString File = Dir.path() + "/b.bmp";
    EXPECT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0));
    EXPECT_TRUE(Main->FrameImageView1->ShowFile(File));
    return File;
}

void OvixStart::ShowEditedPicture(int Result)
{
    ShowSmallPicture();
    if (HasFailure())
        return;
    // A pixel the picture does not hold, so the edit is a change.
    TBitmap &Shown = View->Image1->Picture().Bitmap();
    Shown.Canvas().Brush.Color = clWhite;
    Shown.Canvas().FillRect(QRect(0, 0, 1, 1));
    PushUndoStep(View->UndoList, Shown, 0);
    ASSERT_TRUE(MyViewContent.Modified);
    View->SaveDialog = [this, Result](const TBitmap *, const QString &Caption, const QString &, const QString &,
                                      const QString &, bool, bool, int, QString &, int &, bool &) {
        Asked << Caption;
        return Result;
    };
}

TExplorerNode *OvixStart::Node(const QString &Name) const
{
    for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
        if (Main->MyFileLB->GetChildByIndex(I)->NS.NameInFolder == Name)
            return Main->MyFileLB->GetChildByIndex(I);
    return nullptr;
}

void OvixStart::SelectInList(const QString &Folder, const QString &Name)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    Main->VET->BrowseTo(Folder);
    Main->MyFileLB->RefreshFolder();
    Settle();
    Main->MyFileLB->ClearSelection();
    ASSERT_NE(Node(Name), nullptr) << Name.toStdString();
    Main->MyFileLB->SetSelected(Node(Name), true);
    Main->MyFileLB->SyncSelection(true);
    Main->MyFileLBChange(Main->MyFileLB, Node(Name));
    Settle();
}

namespace {

// Whether View's load came after Open asked for it.
bool LoadAnswers(QView::TfmView &View, const std::function<void()> &Open)
{
    bool Fired = false;
    auto C = QObject::connect(&View, &QView::TfmView::LoadDone, [&] { Fired = true; });
    Open();
    (void)QTest::qWaitFor([&] { return Fired; }, 120000);
    QObject::disconnect(C);
    return Fired;
}

} // namespace

QView::TfmView &OvixStart::MakeQView()
{
    QView = std::make_unique<QView::TfmView>();
    InstallQViewWindow(*QView);
    QView->show();
    return *QView;
}

bool OvixStart::QViewLoads(const std::function<void()> &Open)
{
    const bool Loaded = LoadAnswers(*QView, Open);
    Settle(5);
    return Loaded;
}

void OvixStart::OpenInQView(const QString &File)
{
    MakeQView();
    EXPECT_TRUE(LoadAnswers(*QView, [&] { QView->RequestOpen(File); }));
}

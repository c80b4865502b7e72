// The main window: its requests from other programs, its settings and its timers.
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "browser/uSetup.h"
#include "browser_support.h"
#include "view_support.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uPortalQueue.h"
#include "platform/classes/Registry.h"
#include "platform/forms/TimerPool.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/DateTime.h"
#include "viewer/uUndoList.h"
#include "viewer/uView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

namespace {

// Notes the page of each options dialog that opens and cancels it.
class SetupDialogWatch : public QObject {
public:
    SetupDialogWatch() { qApp->installEventFilter(this); }
    ~SetupDialogWatch() override { qApp->removeEventFilter(this); }
    QList<int> Pages;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show)
            if (auto *Form = qobject_cast<TfmSetup *>(Watched)) {
                Pages << Form->PageControl1->currentIndex();
                QMetaObject::invokeMethod(Form->BtnCancel, &QPushButton::click, Qt::QueuedConnection);
            }
        return false;
    }
};

// A main window on a temporary program folder and registry.
struct MainWindowFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    std::unique_ptr<TfmView> View;

    void SetUp() override
    {
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
        SetFolderText(FolderData.BrowserCacheFolder, WideToAnsiPath(Dir.path() + "/web/InternetCache"));
        QDir().mkpath(Dir.path() + "/web/InternetCache");
        QDir().mkpath(Dir.path() + "/pics");
        QImage Small(8, 6, QImage::Format_RGB32);
        Small.fill(Qt::blue);
        Small.save(Dir.path() + "/pics/a.jpg", "JPG");
        OvixConfig = TOvixConfig();
        ExitMode = 0;
        ExitCommitted = false;
        StartPath.clear();
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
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
        for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder, FolderData.BrowserCacheFolder})
            Field[0] = 0;
    }
    // The answer; a file opens right after it, queued.
    int Send(const QString &Text)
    {
        const int Answer = Main->WMCopyData(WideToAnsiPath(Text).c_str());
        OpenQueued();
        return Answer;
    }
    static void OpenQueued()
    {
        for (int Round = 0; Round < 3; ++Round)
            QCoreApplication::processEvents();
    }
};

TEST_F(MainWindowFixture, CreationFillsTheFoldersAndTheHistory)
{
    const QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    EXPECT_TRUE(Work.startsWith(Dir.path() + "/Cache/OvixWork/"));
    EXPECT_TRUE(QDir(Work).exists());
    EXPECT_TRUE(QDir(Dir.path() + "/Cache/OvixCache/WebAlbum").exists());
    EXPECT_TRUE(QDir(Dir.path() + "/Cache/OvixCache/Search").exists());
    // No stored user folder: the documents default does not exist, so "OvixFav/".
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.FavoritesFolder)), Dir.path() + "/OvixFav/收藏夹");
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.CaptureFolder)), Dir.path() + "/OvixFav/屏幕捕捉");
    EXPECT_EQ(UsageFlags[0], QLatin1Char('1'));
    EXPECT_EQ(Main->FolderHistory().size(), 1);
    EXPECT_EQ(Main->windowTitle(), "Ovix彩图坊");
    for (const char *Name : {"MainMenu1", "PanelTools", "PanelAd", "PanelLeft", "PageFolder", "MyFileLB", "PanelView",
                             "PanelProperty", "Panel_0", "Panel_4", "tbThumbSize", "tpTimer", "bsSkinSplitter1"})
        EXPECT_TRUE(Main->findChild<QObject *>(Name)) << Name;
}

// Two copies of the program in two folders share the user's settings: the
// folders inside a program folder follow the copy that runs; a folder the user
// moved elsewhere stays where it is.
TEST_F(MainWindowFixture, FoldersInsideTheProgramFolderFollowTheRunningCopy)
{
    const QString First = Dir.path() + "/first/", Second = Dir.path() + "/second/";
    for (const QString &Copy : {First, Second}) {
        QDir().mkpath(Copy);
        WriteFile(Copy + "Ovix");
    }
    const auto RunCopy = [&](const QString &Copy) {
        Main.reset();
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Copy));
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
        Main->WriteMainSettings();
    };
    const auto Stored = [](const char *Name) {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        Registry.OpenKeyReadOnly("Software\\Varnel\\Ovix");
        return Registry.ReadString(Name);
    };
    RunCopy(First);
    EXPECT_EQ(Stored("dbCache"), First + "Cache");
    RunCopy(Second);
    // Mail attachments and undo files go into the work folder.
    EXPECT_TRUE(AnsiToWide(FolderText(FolderData.WorkFolder)).startsWith(Second + "Cache/OvixWork/"));
    EXPECT_EQ(AnsiToWide(GetThumbCacheFolder()), Second + "Cache/OvixCache/Folder");
    EXPECT_EQ(Stored("dbCache"), Second + "Cache");

    // Settings written before the program folder was recorded name the first copy's cache.
    {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(Registry.OpenKey("Software\\Varnel\\Ovix", true));
        Registry.WriteString("dbCache", First + "Cache");
        Registry.DeleteValue("dbCacheBase");
    }
    RunCopy(Second);
    EXPECT_TRUE(AnsiToWide(FolderText(FolderData.WorkFolder)).startsWith(Second + "Cache/OvixWork/"));

    // A cache moved out of every program folder is kept by each copy.
    const QString Moved = Dir.path() + "/缓存";
    {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(Registry.OpenKey("Software\\Varnel\\Ovix", true));
        Registry.WriteString("dbCache", Moved);
    }
    RunCopy(First);
    EXPECT_TRUE(AnsiToWide(FolderText(FolderData.WorkFolder)).startsWith(Moved + "/OvixWork/"));
    EXPECT_EQ(Stored("dbCache"), Moved);
    RunCopy(Second);
    EXPECT_TRUE(AnsiToWide(FolderText(FolderData.WorkFolder)).startsWith(Moved + "/OvixWork/"));
}

TEST_F(MainWindowFixture, ShutDownRemovesWorkFolders)
{
    const QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    const QString Other = CreateWorkFolder(Dir.path() + "/Cache");
    WriteFile(Work + "/undo.bmp");
    WriteFile(Other + "/undo.bmp");
    QDir().mkpath(Dir.path() + "/temp");
    WriteFile(Dir.path() + "/temp/update.exe");
    // Another instance runs: its work folder and the temporary folder stay.
    ShutDownOvix(*Main, true);
    EXPECT_FALSE(QDir(Work).exists());
    EXPECT_TRUE(QFile::exists(Other + "/undo.bmp"));
    EXPECT_TRUE(QFile::exists(Dir.path() + "/temp/update.exe"));
    // The last instance empties OvixWork and deletes "temp/".
    ShutDownOvix(*Main, false);
    EXPECT_TRUE(QDir(Dir.path() + "/Cache/OvixWork").isEmpty());
    EXPECT_FALSE(QDir(Dir.path() + "/temp").exists());
}

TEST_F(MainWindowFixture, RequestTable)
{
    MakeView();
    struct Case {
        QString Text;
        int Answer;
    };
    const Case Cases[] = {
        {"", 0},           {"@", 1},         {"@more", 1},      {"&a,b,5", 2}, {"&a,b,0", 2},
        {"&a,b,-1", 0},    {"&a,b,x", 0},    {"&", 0},          {"&a,5", 0},
        // A file in the Internet cache is refused.
        {Dir.path() + "/web/InternetCache/c.jpg", 0},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(Send(C.Text), C.Answer) << C.Text.toStdString();
    EXPECT_TRUE(View->ViewHidden);
    EXPECT_TRUE(MyViewContent.ViewInfo.FileName.isEmpty());
}

// A picture given at start steps through its folder in the order the list
// shows that folder, in each of the list's orders.
TEST_F(MainWindowFixture, ViewWindowStepsInTheListsOrder)
{
    const QString Pics = Dir.path() + "/pics";
    QImage Small(8, 6, QImage::Format_RGB32);
    Small.fill(Qt::red);
    // Names a locale's collation puts in another order than the list does.
    for (const char *Name : {"fig.jpg", "éclair.jpg", "B.png", "_z.jpg", "中.jpg", "安.jpg"})
        ASSERT_TRUE(Small.save(Pics + "/" + QString::fromUtf8(Name)));
    MakeView();
    for (const auto &[Column, Descending] : {std::pair{0, false}, std::pair{2, false}, std::pair{0, true}}) {
        SCOPED_TRACE(Column * 10 + Descending);
        Main->MyFileLB->SetSortOrder(Column, Descending);
        ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics));
        QStringList Listed;
        for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
            Listed << Main->MyFileLB->GetChildByIndex(I)->NS.FullPath;
        ASSERT_EQ(Listed.size(), 7);
        ASSERT_TRUE(View->ShowViewWindow(-4, Pics + "/fig.jpg"));
        EXPECT_EQ(View->FileList, Listed);
        EXPECT_EQ(View->FileList.value(MyViewContent.FileIndex), Pics + "/fig.jpg");
        View->tBtnReturnBrowModeClick(nullptr);
    }
}

TEST_F(MainWindowFixture, RefusalsWhileBusy)
{
    const QString Picture = Dir.path() + "/pics/a.jpg";
    // Unsaved edits in the view window.
    MakeView();
    ASSERT_TRUE(View->ShowViewWindow(-4, Picture));
    ASSERT_FALSE(View->ViewHidden);
    TBitmap &Shown = View->Image1->Picture().Bitmap();
    PushUndoStep(View->UndoList, Shown, 0);
    // No save dialog of a test may wait for a user.
    View->SaveDialog = [](const TBitmap *, const QString &, const QString &, const QString &, const QString &, bool,
                          bool, int, QString &, int &, bool &) { return int(spCancel); };
    // The picture is taken; the view window's own save question comes first.
    EXPECT_EQ(Send(Picture), 1);
    EXPECT_EQ(Send("@"), 1);
    ResetUndoList(View->UndoList);
    MyViewContent.Modified = false;
    EXPECT_EQ(Send(Picture), 1);
    View->tBtnReturnBrowModeClick(nullptr);
    ASSERT_TRUE(View->ViewHidden);

    // A library dialog is up: the running program still answers, so a second
    // start never becomes a second Ovix.
    SetDllLoaded(true);
    EXPECT_EQ(Send("@"), 1);
    SetDllLoaded(false);

    // Another form of the program is open (the options dialog): answered too.
    {
        QDialog Options;
        Options.resize(300, 200);
        Options.show();
        EXPECT_EQ(Send("@"), 1);
    }
    EXPECT_EQ(Send("@"), 1);

    // Closing: every request is refused.
    Main->SetTag(-1);
    EXPECT_EQ(Send("@"), 0);
}

TEST_F(MainWindowFixture, PathsBrowseOrOpen)
{
    const QString Folder = Dir.path() + "/pics";
    const QString Picture = Folder + "/a.jpg";
    // A file without a view window: its folder is browsed in the main window.
    Main->PageFolder->setCurrentIndex(0);
    EXPECT_EQ(Send(Picture), 1);
    EXPECT_EQ(OvixConfig.BrowseFolder, Folder);
    EXPECT_TRUE(Main->isVisible());

    MakeView();
    EXPECT_EQ(Send(Folder), 1);
    EXPECT_EQ(Main->FolderHistory().last(), Folder);
    EXPECT_TRUE(View->ViewHidden);

    // A folder while another page is active only brings the program up.
    Main->PageFolder->setCurrentIndex(3);
    const int Before = int(Main->FolderHistory().size());
    EXPECT_EQ(Send(Dir.path()), 1);
    EXPECT_EQ(Main->FolderHistory().size(), Before);
    EXPECT_TRUE(View->ViewHidden);

    // A file opens the view window on it, in front; its folder becomes the browsed one.
    OvixConfig.BrowseFolder = Dir.path();
    EXPECT_EQ(Send(Picture), 1);
    EXPECT_FALSE(View->ViewHidden);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Picture);
    EXPECT_EQ(View->FileList, QStringList{Picture});
    EXPECT_EQ(OvixConfig.BrowseFolder, Folder);
    EXPECT_EQ(Main->FrontForm, View.get());
    EXPECT_TRUE(View->isVisible());

    // A name outside GBK comes whole, as UTF-8 behind its mark, and opens under its own name.
    const QString Foreign = Folder + QStringLiteral("/한국어 ☃.jpg");
    ASSERT_TRUE(QFile::copy(Picture, Foreign));
    View->close();
    const AnsiString Text = PathToCopyDataText(Foreign);
    ASSERT_EQ(Text.rfind("utf8:", 0), 0u);
    EXPECT_EQ(Main->WMCopyData(QByteArray(Text.c_str(), qsizetype(Text.size() + 1))), 1);
    // Answered before the picture opens.
    EXPECT_NE(MyViewContent.ViewInfo.FileName, Foreign);
    OpenQueued();
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Foreign);
    EXPECT_EQ(MyViewContent.ViewInfo.FrameCount, 1);
}

TEST_F(MainWindowFixture, PathsThatDoNotLoadOpenAnEmptyViewAndKeepTheProgram)
{
    MakeView();
    Main->PageFolder->setCurrentIndex(0);
    WriteFile(Dir.path() + "/pics/notes.txt");
    QStringList Boxes;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return QMessageBox::Ok;
    });
    for (const QString &Path : {Dir.path() + "/pics/notes.txt", Dir.path() + "/pics/gone.jpg"}) {
        View->close();
        ASSERT_TRUE(View->ViewHidden);
        Main->show();
        Boxes.clear();
        EXPECT_EQ(Send(Path), 1) << Path.toStdString();
        // Told after the answer, once the open has failed.
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].contains(QFileInfo(Path).fileName())) << Boxes[0].toStdString();
        // The view window shows the name over an empty view; the program runs on.
        EXPECT_NE(Main->Tag(), -1);
        EXPECT_FALSE(View->ViewHidden);
        EXPECT_EQ(MyViewContent.ViewInfo.FileName, Path);
        EXPECT_EQ(MyViewContent.ViewInfo.FrameCount, 0);
        EXPECT_EQ(OvixConfig.BrowseFolder, Dir.path() + "/pics");
    }
    // A picture of the folder still opens among its neighbours.
    View->close();
    EXPECT_EQ(Send(Dir.path() + "/pics/a.jpg"), 1);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Dir.path() + "/pics/a.jpg");
    EXPECT_EQ(MyViewContent.ViewInfo.FrameCount, 1);
    SetMessageBoxHook({});
}

TEST_F(MainWindowFixture, DroppedFilesOpenTheFirstKnownType)
{
    // The hidden view window has the main window show the first picture in its folder.
    MakeView();
    QDir().mkpath(Dir.path() + "/other");
    Main->WMDropFiles({Dir.path() + "/notes.txt", Dir.path() + "/pics/a.jpg", Dir.path() + "/other/c.png"});
    EXPECT_TRUE(View->ViewHidden);
    EXPECT_EQ(QDir::cleanPath(OvixConfig.BrowseFolder), QDir::cleanPath(Dir.path() + "/pics"));
    const std::vector<TExplorerNode *> Selected = Main->MyFileLB->SelectedNodes();
    ASSERT_EQ(Selected.size(), 1u);
    EXPECT_EQ(Selected.front()->NS.FullPath, Dir.path() + "/pics/a.jpg");
}

TEST_F(MainWindowFixture, CommandsOfOtherPrograms)
{
    {
        // "#": the options dialog at its association page.
        SetupDialogWatch Setup;
        EXPECT_EQ(Send("#"), 1);
        EXPECT_EQ(Setup.Pages, QList<int>{1});
    }
    Main->hide();
    EXPECT_EQ(Send("!"), 1);
    EXPECT_TRUE(Main->isVisible());
    // The updater's posted exit request and the end of the session both exit.
    EXPECT_EQ(Main->WMMailbox(PostedMessageText({0x1402, 0, 0})), 0);
    EXPECT_EQ(Main->WMMailbox(PostedMessageText({0x1401, 0, 0})), 1);
    EXPECT_EQ(ExitMode, 0);  // handled after the sender has gone on
    QCoreApplication::processEvents();
    EXPECT_EQ(ExitMode, 1);
    ExitMode = 0;
    EXPECT_TRUE(Main->WMQueryEndSession());
    EXPECT_TRUE(ExitCommitted);
}

TEST_F(MainWindowFixture, CloseQueryWritesSettingsAndRefusesWhileUploadsWait)
{
    QMessageBox::StandardButton Answer = QMessageBox::No;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        EXPECT_EQ(Text, "还有任务没有完成，请确认是否取消任务并退出？");
        return Answer;
    });
    // An upload waits in the queue (no worker takes it).
    InitCommandQueue(nullptr, UploadQueue);
    QueuePortalCommand(UploadQueue, QStringLiteral("type=2"), false);
    EXPECT_FALSE(Main->CloseQuery());
    EXPECT_NE(Main->Tag(), -1);
    EXPECT_TRUE(QFile::exists(Dir.path() + "/Ovix.ini"));
    Answer = QMessageBox::Yes;
    EXPECT_TRUE(Main->CloseQuery());
    EXPECT_EQ(Main->Tag(), -1);
    StopPortalWorkers();
    SetMessageBoxHook({});

    // Minimised to the tray after an exit that went ahead without ExitMode.
    Main->SetTag(0);
    ExitCommitted = true;
    EXPECT_FALSE(Main->CloseQuery());
}

TEST_F(MainWindowFixture, TimerTwentyOpensTheViewWindowAtTheTag)
{
    MakeView();
    Main->MyFileLB->BrowseTo(Dir.path() + "/pics");
    Main->tpTimer->Tag = 0;
    ASSERT_TRUE(Main->tpTimer->Enable(20));
    EXPECT_FALSE(Main->tpTimer->Enable(99));
    ASSERT_TRUE(WaitFor([&] { return !View->ViewHidden; }));
    EXPECT_EQ(Main->FrontForm, View.get());
    EXPECT_EQ(MyViewContent.FileIndex, 0);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Dir.path() + "/pics/a.jpg");
}

TEST(TimerPool, OneTickPerArming)
{
    TLMDTimerPool Pool;
    QList<int> Ticks;
    Pool.OnTimer = [&](TLMDTimerPool *, int Ident, int) { Ticks.append(Ident); };
    Pool.Add(12, 1, 1);
    Pool.Add(13, 1, 1);
    // Armed twice before it fires: one tick.
    Pool.Enable(12);
    Pool.Enable(12);
    ASSERT_TRUE(WaitFor([&] { return !Ticks.isEmpty() && !Pool.IsEnabled(12); }));
    // Armed from a worker thread: the tick comes on the pool's thread.
    Qt::HANDLE TickThread = nullptr;
    Pool.Add(16, 1, 1, [&] {
        TickThread = QThread::currentThreadId();
        Ticks.append(16);
    });
    std::thread Worker([&] { Pool.Enable(16); });
    Worker.join();
    ASSERT_TRUE(WaitFor([&] { return Ticks.contains(16); }));
    EXPECT_EQ(TickThread, QThread::currentThreadId());
    Pool.Enable(12);
    ASSERT_TRUE(WaitFor([&] { return Ticks.count(12) == 2; }));
    // A tick that is not followed by another arming: nothing more.
    Pool.Add(99, 1, 1);
    Pool.Enable(99);
    ASSERT_TRUE(WaitFor([&] { return Ticks.contains(99); }));
    EXPECT_EQ(Ticks.count(12), 2);
    EXPECT_EQ(Ticks.count(99), 1);
    EXPECT_FALSE(Pool.Enable(7));
}

// The real program started a second time hands its folder to this window and ends.
TEST_F(MainWindowFixture, SecondInstanceHandsOverThroughTheSocket)
{
    QTemporaryDir Runtime;
    QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
    TLocalMessageServer Mailbox;
    QList<QByteArray> Received;
    Mailbox.OnMessage = [&](const QByteArray &Text) {
        Received.append(Text);
        return Main->WMCopyData(Text);
    };
    ASSERT_TRUE(Mailbox.Listen("OvixMain"));
    Main->PageFolder->setCurrentIndex(0);

    const QString Folder = Dir.path() + "/pics";
    QProcess Second;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("XDG_CONFIG_HOME", Dir.path() + "/config");
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    Second.setProcessEnvironment(Env);
    bool Ended = false;
    QObject::connect(&Second, &QProcess::finished, [&] { Ended = true; });
    Second.start(OVIX_PROGRAM, {Folder});
    ASSERT_TRUE(WaitFor([&] { return Ended; }, 60000)) << Second.readAllStandardError().toStdString();
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_EQ(Received, QList<QByteArray>{QByteArray(WideToAnsiPath(Folder).c_str())});
    EXPECT_EQ(Main->FolderHistory().last(), Folder);
    Mailbox.Close();
}

// The real program started with a picture paints it in the view window
// before it makes the main window with its pages and menus, lists the
// picture's folder, fills the tree and makes thumbnails (the start-up trace
// names each step as it ends); the view window then works with the main
// window. No web page is shown: the web engine and Qt Quick, a module of
// their own, are never loaded.
TEST(StartWithAPicture, PaintsThePictureBeforeItListsTheFolder)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Folder = Dir.path() + "/pics";
    ASSERT_TRUE(QDir().mkpath(Folder));
    for (const char *Name : {"a.jpg", "b.jpg"}) {
        QImage Picture(64, 48, QImage::Format_RGB32);
        Picture.fill(Qt::darkCyan);
        ASSERT_TRUE(Picture.save(Folder + "/" + Name, "JPEG"));
    }
    // A mailbox folder of its own: no other running window takes the picture.
    const QString Runtime = Dir.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(Runtime));
    QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("XDG_CONFIG_HOME", Dir.path() + "/config");
    Env.insert("XDG_RUNTIME_DIR", Runtime);
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    Env.insert("OVIX_STARTUP_TRACE", "1");
    Program.setProcessEnvironment(Env);
    Program.start(OVIX_PROGRAM, {Folder + "/a.jpg"});
    QByteArray Trace;
    const bool Listed = WaitFor(
        [&] {
            Trace += Program.readAllStandardError();
            return Trace.contains("start folder listed") || Program.state() == QProcess::NotRunning;
        },
        120000);
    QFile Maps(QStringLiteral("/proc/%1/maps").arg(Program.processId()));
    const QByteArray Mapped = Maps.open(QIODevice::ReadOnly) ? Maps.readAll() : QByteArray();
    Program.kill();
    Program.waitForFinished(10000);
    ASSERT_TRUE(Listed) << Trace.toStdString();
    ASSERT_TRUE(Mapped.contains("libQt6Widgets"));
    for (const char *Library : {"libQt6WebEngine", "libQt6Quick", "libQt6Qml", "OvixWeb.so"})
        EXPECT_FALSE(Mapped.contains(Library)) << Library;
    const qsizetype Painted = Trace.indexOf("first paint of the picture");
    EXPECT_GE(Painted, 0) << Trace.toStdString();
    EXPECT_GT(Trace.indexOf("start folder listed"), Painted) << Trace.toStdString();
    EXPECT_LT(Trace.indexOf("skin applied"), Trace.indexOf("view window made")) << Trace.toStdString();
    for (const char *Later : {"main window made", "windows wired", "start-up threads started"})
        EXPECT_GT(Trace.indexOf(Later), Painted) << Later << "\n" << Trace.toStdString();
}

// ---- settings ----

struct SettingsFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Ini;
    // The association check asks with the options dialog (the test program owns no type).
    SetupDialogWatch Checks;
    void SetUp() override
    {
        Ini = Dir.path() + "/Ovix.ini";
        OvixConfig = TOvixConfig();
        MyViewContent = TMyViewContent();
        SetFolderText(FolderData.BrowserCacheFolder, WideToAnsiPath(Dir.path() + "/web/InternetCache"));
    }
    void TearDown() override
    {
        FolderData.BrowserCacheFolder[0] = 0;
    }
    void Store(const char *Section, const char *Key, const QString &Value)
    {
        TmhQuickIni File(Ini);
        File.WriteString(Section, Key, WideToAnsi(Value));
    }
    QString Stored(const char *Section, const char *Key)
    {
        TmhQuickIni File(Ini);
        return AnsiToWide(File.ReadString(Section, Key, "<none>"));
    }
};

TEST_F(SettingsFixture, ClampsAndRoundTrip)
{
    struct Case {
        int Left, Preview, SizeMode;
        int ReadLeft, ReadPreview, Written;
    };
    const Case Cases[] = {{79, 49, 5, 310, 280, 0}, {80, 50, 4, 80, 50, 4}, {500, 300, 1, 500, 300, 1}};
    for (const Case &C : Cases) {
        Store("Browser", "PanelLeftWidth", QString::number(C.Left));
        Store("Browser", "PreviewHeight", QString::number(C.Preview));
        Store("Browser", "ImgSizeType", QString::number(C.SizeMode));
        ReadMainSettings(Ini);
        EXPECT_EQ(OvixConfig.PanelLeftWidth, C.ReadLeft);
        EXPECT_EQ(OvixConfig.PreviewHeight, C.ReadPreview);
        EXPECT_EQ(MyViewContent.SizeMode, C.SizeMode);
        TMainWindowState State;
        State.LeftPanelWidth = OvixConfig.PanelLeftWidth;
        State.PreviewHeight = OvixConfig.PreviewHeight;
        WriteMainSettings(Ini, State);
        EXPECT_EQ(Stored("Browser", "ImgSizeType"), QString::number(C.Written));
        EXPECT_EQ(Stored("Browser", "PanelLeftWidth"), QString::number(C.ReadLeft));
    }
    // Defaults from an empty file, and other keys of the file kept.
    QFile::remove(Ini);
    Store("Rotate", "Angle", "15");
    ReadMainSettings(Ini);
    EXPECT_EQ(WheelAct, 2);
    EXPECT_EQ(DblAct, 3);
    EXPECT_EQ(ViewPicture, 5);
    EXPECT_TRUE(BrowseOptions.LeftDir);
    EXPECT_EQ(OvixConfig.SaveWebCacheSize, 200);
    EXPECT_EQ(OvixConfig.SaveSearchCacheSize, 300);
    TMainWindowState State;
    State.MainBounds = QRect(10, 20, 800, 600);
    WriteMainSettings(Ini, State);
    EXPECT_EQ(Stored("Rotate", "Angle"), "15");
    EXPECT_EQ(Stored("Common", "MainRect"), "10,20,800,600");
    ReadMainSettings(Ini);
    EXPECT_EQ(MainRect, QRect(10, 20, 800, 600));
    // Maximised: stored empty, read back as the empty rectangle.
    WriteMainSettings(Ini, TMainWindowState());
    EXPECT_EQ(Stored("Common", "MainRect"), "<none>");
    ReadMainSettings(Ini);
    EXPECT_EQ(MainRect.width(), 0);
}

TEST_F(SettingsFixture, StartFolderIsKeptOnlyWhenItCanBeBrowsedAgain)
{
    QDir().mkpath(Dir.path() + "/pics");
    struct Case {
        QString Browsed;
        bool FolderPage, TreeSelection;
        QString Stored;
    };
    const Case Cases[] = {
        {Dir.path() + "/pics", true, true, Dir.path() + "/pics"},
        {"\\\\server\\share", true, true, "<none>"},
        {Dir.path() + "/web/InternetCache/x", false, true, "<none>"},
        {Dir.path() + "/pics", true, false, "<none>"},
    };
    for (const Case &C : Cases) {
        OvixConfig.BrowseFolder = C.Browsed;
        TMainWindowState State;
        State.FolderPageActive = C.FolderPage;
        State.TreeHasSelection = C.TreeSelection;
        WriteMainSettings(Ini, State);
        EXPECT_EQ(Stored("Browser", "BrowRunFolder"), C.Stored) << C.Browsed.toStdString();
    }
    // Read back with type 0: a stored folder that is gone, or none at all (a first
    // start), gives the pictures folder (home when there is none).
    for (const QString &Start : {Dir.path() + "/gone", QString()}) {
        OvixConfig.BrowseFolder.clear();
        Store("Browser", "BrowRunFolder", Start);
        ReadMainSettings(Ini);
        EXPECT_EQ(OvixConfig.BrowseFolder, GetSpecialFolderW(CSIDL_MYPICTURES));
        EXPECT_TRUE(QFileInfo(OvixConfig.BrowseFolder).isDir());
    }
    OvixConfig.BrowseFolder.clear();
    Store("Browser", "BrowRunFolder", Dir.path() + "/pics");
    ReadMainSettings(Ini);
    EXPECT_EQ(OvixConfig.BrowseFolder, Dir.path() + "/pics");
    // A start folder from the command line is not replaced.
    OvixConfig.BrowseFolder = Dir.path();
    ReadMainSettings(Ini);
    EXPECT_EQ(OvixConfig.BrowseFolder, Dir.path());
}

TEST_F(SettingsFixture, AssociationCheckEveryTenDays)
{
    const TDateTime Today = Date();
    struct Case {
        int DaysBack;
        bool Runs;
    };
    const Case Cases[] = {{11, true}, {10, false}, {-11, true}, {0, false}};
    for (const Case &C : Cases) {
        Checks.Pages.clear();
        Store("db", "FileAssDate", FormatDateTime("yyyy-m-d", IncDay(Today, -C.DaysBack)));
        ReadMainSettings(Ini);
        // The association page asks.
        EXPECT_EQ(Checks.Pages.size(), C.Runs ? 1 : 0) << C.DaysBack;
        EXPECT_EQ(Checks.Pages.value(0, 1), 1);
        if (C.Runs) {
            EXPECT_EQ(Stored("db", "FileAssDate"), FormatDateTime("yyyy-m-d", Today));
        }
    }
    // Without the key the check never runs.
    QFile::remove(Ini);
    Checks.Pages.clear();
    ReadMainSettings(Ini);
    EXPECT_TRUE(Checks.Pages.isEmpty());
    EXPECT_EQ(Stored("db", "FileAssDate"), "<none>");
}

} // namespace

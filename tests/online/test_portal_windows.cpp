// The album window with its portal tabs, the web login and the upload wizard,
// against the fake album service on 127.0.0.1 and real pages in the web view.
#include "tests/online/OnlineFixture.h"
#include "tests/common/HeldLibrary.h"
#include "tests/online/WebTestEnv.h"

#include "codecs/JPEG_IO.h"
#include "codecs/pxformats.h"
#include "core/mhQuickIni.h"
#include "core/uRenameMeta.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uMaterialDownload.h"
#include "online/uServiceConfig.h"
#include "online/ui/uFrameTravel.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uSelWebAlbum.h"
#include "online/ui/uTravel.h"
#include "online/ui/uWebLogin.h"
#include "browser/uMain.h"
#include "viewer/uView.h"
#include "platform/classes/Registry.h"
#include "platform/graphics/Bitmap.h"
#include "platform/web/WebView.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <sys/stat.h>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace online_test_portal_windows {

static TWebTestEnv WebEnv;

namespace {

const QByteArray Html = "text/html; charset=utf-8";

void WriteFile(const QString &Name, const QByteArray &Data)
{
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

// Runs events until Done() or the bound; a page load or script answer, never a fixed pause.
bool WaitUntil(const std::function<bool()> &Done, int TimeoutMs = 60000)
{
    QEventLoop Loop;
    QTimer Poll, Limit;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Limit.setSingleShot(true);
    Poll.start(5);
    Limit.start(TimeoutMs);
    if (!Done())
        Loop.exec();
    return Done();
}

QStringList QueueLines(TCommandQueue &Queue)
{
    std::lock_guard<std::mutex> Guard(Queue.Lock);
    return Queue.Commands ? *Queue.Commands : QStringList();
}

// Answers the next modal form of type T once it is shown.
template <class T>
void WhenShown(std::function<void(T *)> Act)
{
    QTimer::singleShot(0, [Act] {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *Form = qobject_cast<T *>(W); Form && Form->isVisible()) {
                Act(Form);
                return;
            }
        WhenShown<T>(Act);
    });
}

class PortalTest : public OnlineTest {
protected:
    static void SetUpTestSuite() { PxCodecStartup(); }
    void SetUp() override
    {
        OnlineTest::SetUp();
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Ok;
        });
        // The fixture's queues stand for the running workers.
        UpdateUserInfo([](TUserInfo &User) { User.Started = true; });
        PortalDialogs = TPortalDialogs();
        PortalDialogs.SelectPictureFiles = [](bool, QStringList &) { return false; };
        SetFolderText(FolderData.PicturesFolder, WideToAnsiPath(Path("pictures")));
    }
    void TearDown() override
    {
        Travel.reset();
        if (MainWindow) {
            MainWindow.reset();
            TRegistry::SetStoreFolder(QString());
        }
        SetMessageBoxHook({});
        PortalDialogs = TPortalDialogs();
        RememberLogin = false;
        FuncNoInProgress.clear();
        OnlineTest::TearDown();
    }
    // The album window with one tab showing Path of the service.
    TFrameTravel *OpenWindow(const QByteArray &PagePath = {}, const QByteArray &Body = {})
    {
        Travel = std::make_unique<TfmTravel>(Portal);
        Travel->resize(900, 600);
        Travel->show();
        TFrameTravel *Tab = Travel->NewTab(-1);
        if (!PagePath.isEmpty()) {
            Server.Reply(PagePath, 200, Html, Body);
            Tab->Navigate(Server.Url(QString::fromLatin1(PagePath)));
            EXPECT_TRUE(Tab->OvixBrowser->WaitLoaded(20000));
        }
        return Tab;
    }
    void Click(TFrameTravel *Tab, const QString &Id)
    {
        QVariant R;
        ASSERT_TRUE(Tab->OvixBrowser->RunScript(QStringLiteral("document.getElementById('%1').click();1").arg(Id), R));
    }

    // The program's main window: the login enables and disables its "注销登录".
    QAction *MainLogout()
    {
        if (!MainWindow) {
            TRegistry::SetStoreFolder(Path("registry"));
            const TWindowFolder Folders = FolderData;
            const TOvixConfig Config = OvixConfig;
            SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Path("docs")));
            OvixConfig.BrowseFolder = Dir.path();
            MainWindow = std::make_unique<TfmMain>();
            MainWindow->FormCreate();
            MainWindow->AskAlbumWindow = [this](const QString &Url, QWidget *) { Opened << Url; };
            FolderData = Folders;
            OvixConfig = Config;
        }
        return MainWindow->MenuLogout;
    }

    std::unique_ptr<TfmTravel> Travel;
    std::unique_ptr<TfmMain> MainWindow;
    QStringList Messages, Opened;

    // The portal's host: the main window once the test made one; the album
    // window's address is noted instead of the window opening.
    class TTestPortal : public TPortalHost {
    public:
        explicit TTestPortal(PortalTest &Test) : T(Test) {}
        bool GiftButtonVisible() const override { return T.MainWindow && T.MainWindow->GiftButtonVisible(); }
        QMenu *ViewEffectMenu() override { return T.MainWindow ? T.MainWindow->ViewEffectMenu() : nullptr; }
        void HideProgramWindows(QWidget *Owner) override
        {
            if (T.MainWindow)
                T.MainWindow->HideProgramWindows(Owner);
        }
        void SetLogoutEnabled(bool Enabled) override
        {
            if (T.MainWindow)
                T.MainWindow->SetLogoutEnabled(Enabled);
        }
        void RebuildWebAlbumMenu(const QStringList &Albums) override
        {
            if (T.MainWindow)
                T.MainWindow->RebuildWebAlbumMenu(Albums);
        }
        void ShowAlbumWindow(const QString &Url, QWidget *) override { T.Opened << Url; }
        QWidget *SetProgramFrontWindow(QWidget *Window) override
        {
            return T.MainWindow ? T.MainWindow->SetProgramFrontWindow(Window) : nullptr;
        }
        void SetProgramMinimized(QWidget *Window, bool Minimized) override
        {
            if (T.MainWindow)
                T.MainWindow->SetProgramMinimized(Window, Minimized);
        }

    private:
        PortalTest &T;
    };
    TTestPortal Portal{*this};
};

const QByteArray CommandPage = "<html><head><title>portal</title></head><body>"
                               "<a id='login' href='ovixact:10:7|555|:'>login</a>"
                               "<a id='next' href='/next.htm'>next</a></body></html>";

// ---- the portal tab

TEST_F(PortalTest, CommandLinksAreTakenOnlyFromTheServicesOwnPages)
{
    Server.Reply("/next.htm", 200, Html, "<html><body>next</body></html>");
    MainLogout()->setEnabled(false);
    TFrameTravel *Tab = OpenWindow("/portal.htm", CommandPage);
    Click(Tab, "login");
    ASSERT_TRUE(WaitUntil([] { return UserInfo().UserID == 7; }));
    EXPECT_EQ(UserInfo().Pass, "555");
    EXPECT_TRUE(MainLogout()->isEnabled());
    EXPECT_TRUE(QueueLines(AlbumInfoQueue).join('\n').contains("type=1"));

    // The same link on a page of another origin does nothing; the following
    // ordinary link loads, so the command had its turn before.
    UpdateUserInfo([](TUserInfo &U) { U.UserID = 9; });
    TLocalHttpServer Foreign;
    Foreign.Reply("/evil.htm", 200, Html, CommandPage);
    Foreign.Reply("/next.htm", 200, Html, "<html><body>next</body></html>");
    Tab->Navigate(Foreign.Url("/evil.htm"));
    ASSERT_TRUE(Tab->OvixBrowser->WaitLoaded(20000));
    Click(Tab, "login");
    Click(Tab, "next");
    ASSERT_TRUE(WaitUntil([&] { return Tab->OvixBrowser->Address().endsWith("/next.htm"); }));
    ASSERT_TRUE(Tab->OvixBrowser->WaitLoaded(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(UserInfo().UserID, 9);
}

// A frame inside a service page (of any origin) gives no commands.
TEST_F(PortalTest, CommandsComeOnlyFromTheTopFrame)
{
    TFrameTravel *Tab = OpenWindow("/portal.htm", CommandPage);
    bool Killed = false;
    PortalDialogs.KillOwnProcess = [&] { Killed = true; };
    EXPECT_TRUE(Tab->OvixBrowserBeforeNavigate2("ovixact:200:1|:", false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Killed);
    EXPECT_TRUE(Tab->OvixBrowserBeforeNavigate2("ovixact:200:1|:", true));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Killed);
}

TEST_F(PortalTest, OrdinaryAddressesLoadAndFillTheAddressBoxFromTheTopFrameOnly)
{
    TFrameTravel *Tab = OpenWindow();
    struct Case {
        QString Address;
        bool Top;
        bool Cancelled;
        QString Box;
    } Cases[] = {
        {"http://example.org/a", true, false, "http://example.org/a"},
        {"http://example.org/frame", false, false, "unchanged"},
        {"ovixact:201:1|:", true, false, "unchanged"},
        {"ovixact:52", true, true, "unchanged"},
        // The password token of a signed page and album passwords stay out of the box.
        {"https://s.example/OvixFunc/OvixSign.asp?Url=5&UserID=9&Pass=101202&remember=1&OvixVer=V1", true, false,
         "https://s.example/OvixFunc/OvixSign.asp?Url=5&UserID=9&remember=1&OvixVer=V1"},
        {"http://s.example/albumpic_b.asp?ID=3&ap=secret#top", true, false, "http://s.example/albumpic_b.asp?ID=3#top"},
    };
    for (const Case &C : Cases) {
        Travel->EditAddr->setText("unchanged");
        EXPECT_EQ(Tab->OvixBrowserBeforeNavigate2(C.Address, C.Top), C.Cancelled) << C.Address.toStdString();
        EXPECT_EQ(Travel->EditAddr->text(), C.Box) << C.Address.toStdString();
    }
    // "复制地址" copies what the box shows.
    Travel->CopyAddressClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "http://s.example/albumpic_b.asp?ID=3#top");
}

TEST_F(PortalTest, TitlesAreShortenedForTabAndCaption)
{
    TFrameTravel *Tab = OpenWindow();
    const QString Long = QString(90, 'x');
    struct Case {
        QString Title, Tab, PageTitle;
    } Cases[] = {
        {"0123456789", "0123456789", "0123456789"},
        {"0123456789A", "0123456789..", "0123456789A"},
        {Long, "xxxxxxxxxx..", QString(80, 'x') + ".."},
    };
    for (const Case &C : Cases) {
        Tab->OvixBrowserTitleChange(C.Title);
        EXPECT_EQ(Travel->TabControl1->tabText(0), C.Tab);
        EXPECT_EQ(Tab->PageTitle, C.PageTitle);
        EXPECT_EQ(Travel->Caption(), "Ovix World -- " + C.PageTitle);
    }
}

TEST_F(PortalTest, PageCommandsActOnTheQueuesAndRefuseWhatTheyMust)
{
    TFrameTravel *Tab = OpenWindow("/portal.htm", CommandPage);
    // An unknown number is reported.
    Tab->RunPageCommand("ovixact:99");
    EXPECT_EQ(Messages.value(0), "当前Ovix不支持该命令，请升级Ovix到最新版本！");
    // A download folder named by the page is one plain name under the user's pictures.
    Tab->RunPageCommand("ovixact:24:http://x/a.jpg|../../etc|:");
    const QString Line = QueueLines(PluginQueue).join('\n');
    EXPECT_TRUE(Line.contains(Path("pictures") + "/" + SafeNameComponent("../../etc"))) << Line.toStdString();
    EXPECT_FALSE(Line.contains("/../"));
    // An album download with a check of 0, or a wrong one, is refused.
    PortalDialogs.SelectFolder = [this](const QString &, QString &Folder) {
        Folder = Path("down");
        return true;
    };
    Messages.clear();
    Tab->RunPageCommand("ovixact:23:5|6|005|:");
    Tab->RunPageCommand("ovixact:23:5|6|" + QString::number(AlbumDownloadCheck(5, 6, 7) + 1) + "07|:");
    EXPECT_EQ(Messages, QStringList(2, "您没有下载该相册目录的权限！"));
    EXPECT_TRUE(QueueLines(UploadQueue).isEmpty());
    Tab->RunPageCommand("ovixact:23:5|6|" + QString::number(AlbumDownloadCheck(5, 6, 7)) + "07|:");
    EXPECT_TRUE(QueueLines(UploadQueue).join("\n").contains("type=23,ViewID=5,AlbumID=6")) << Messages.join("/").toStdString() << QueueLines(UploadQueue).join("\n").toStdString();
    // 200 with 1 ends the program, with 0 closes the window.
    bool Killed = false;
    PortalDialogs.KillOwnProcess = [&] { Killed = true; };
    Tab->RunPageCommand("ovixact:200:1|:");
    EXPECT_TRUE(Killed);
    Tab->RunPageCommand("ovixact:200:0|:");
    EXPECT_FALSE(Travel->isVisible());
}

// Opened maximised (as the program opens it) the window hides the main window
// until it closes; in the normal state the owner stays.
TEST_F(PortalTest, MaximisedWindowHidesTheMainWindowUntilItCloses)
{
    MainLogout();
    ASSERT_EQ(fmMain, MainWindow.get());
    MainWindow->show();
    for (const bool Maximised : {false, true}) {
        Travel = std::make_unique<TfmTravel>(Portal);
        Travel->OwnerWindow = MainWindow.get();
        Travel->resize(900, 600);
        if (Maximised)
            Travel->showMaximized();
        else
            Travel->show();
        EXPECT_EQ(MainWindow->isVisible(), !Maximised) << Maximised;
        Travel->close();
        EXPECT_TRUE(MainWindow->isVisible()) << Maximised;
    }
}

// The album window stands for the program while it is open: the tray's "打开"
// (also what a second start does) brings it back instead of the hidden main
// window, and minimising it minimises the program.
TEST_F(PortalTest, AlbumWindowIsTheProgramsFrontWindowWhileOpen)
{
    MainLogout();
    MainWindow->show();
    Travel = std::make_unique<TfmTravel>(Portal);
    Travel->OwnerWindow = MainWindow.get();
    Travel->showMaximized();
    EXPECT_EQ(MainWindow->FrontForm, Travel.get());
    Travel->hide();
    MainWindow->NTrayOpenClick();
    EXPECT_TRUE(Travel->isVisible());
    EXPECT_FALSE(MainWindow->isVisible());

    // Minimised, it takes the program with it; "打开" brings it back maximised.
    Travel->showMinimized();
    EXPECT_EQ(GetTag(MainWindow->TrayIcon), 1);
    MainWindow->NTrayOpenClick();
    EXPECT_FALSE(Travel->isMinimized());
    EXPECT_TRUE(Travel->isMaximized());
    EXPECT_EQ(GetTag(MainWindow->TrayIcon), 0);
    Travel->close();
    EXPECT_EQ(MainWindow->FrontForm, MainWindow.get());
    EXPECT_TRUE(MainWindow->isVisible());

    // In its normal state beside the main window, both go down and come back.
    Travel = std::make_unique<TfmTravel>(Portal);
    Travel->OwnerWindow = MainWindow.get();
    Travel->resize(900, 600);
    Travel->show();
    Travel->showMinimized();
    EXPECT_TRUE(MainWindow->isMinimized());
    Travel->showNormal();
    EXPECT_FALSE(MainWindow->isMinimized());
    // Freed without a close, it still gives the front back.
    Travel.reset();
    EXPECT_EQ(MainWindow->FrontForm, MainWindow.get());
}

TEST_F(PortalTest, GrowingTheWindowForAPageNeverShrinksIt)
{
    OpenWindow();
    const QSize Before = Travel->size();
    Travel->GrowBrowserTo(100, 100);
    EXPECT_EQ(Travel->size(), Before);
    Travel->GrowBrowserTo(Travel->ActiveFrame()->OvixBrowser->width() + 40,
                          Travel->ActiveFrame()->OvixBrowser->height() + 30);
    EXPECT_EQ(Travel->size(), Before + QSize(40, 30));
}

TEST_F(PortalTest, UploadFromAPageQueuesWhatTheWizardChose)
{
    TFrameTravel *Tab = OpenWindow("/portal.htm", CommandPage);
    // No pictures picked: nothing.
    bool WizardShown = false;
    PortalDialogs.ShowSelWebAlbumDialog = [&](const QStringList &, int &, int &) { return WizardShown = true; };
    Tab->PickAndUpload(3);
    EXPECT_FALSE(WizardShown);
    // Pictures and a background upload to the album the wizard returned.
    PortalDialogs.SelectPictureFiles = [](bool Multi, QStringList &Files) {
        EXPECT_TRUE(Multi);
        Files = {"/p/a.jpg", "/p/b.jpg"};
        return true;
    };
    PortalDialogs.ShowSelWebAlbumDialog = [](const QStringList &Files, int &Album, int &Width) {
        EXPECT_EQ(Files.size(), 2);
        EXPECT_EQ(Album, 3);
        Album = 4;
        Width = 800;
        return true;
    };
    Tab->PickAndUpload(3);
    const QStringList Lines = QueueLines(UploadQueue);
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_TRUE(Lines[0].contains("AlbumID=4") && Lines[0].contains("800")) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[2].contains("type=22") && Lines[2].contains("portal.htm") && Lines[2].contains("Num=2"));
    // The wizard uploaded (or was cancelled): the page is shown again.
    const int Before = Server.RequestCount();
    PortalDialogs.ShowSelWebAlbumDialog = [](const QStringList &, int &, int &) { return false; };
    Tab->PickAndUpload(3);
    EXPECT_TRUE(WaitUntil([&] { return Server.RequestCount() > Before; }));
    EXPECT_EQ(QueueLines(UploadQueue).size(), 3);
}

// ---- the album window

// The view window hands an edited album picture to the open album window,
// which uploads it and shows its page again; without the window it cannot.
TEST_F(PortalTest, EditedAlbumPictureGoesToTheOpenAlbumWindow)
{
    MainLogout();
    EXPECT_FALSE(MainWindow->UploadToAlbumWindow(12, 34, "/p/a.jpg"));
    OpenWindow("/portal.htm", CommandPage);
    ASSERT_TRUE(MainWindow->UploadToAlbumWindow(12, 34, "/p/a.jpg"));
    const QStringList Lines = QueueLines(UploadQueue);
    ASSERT_EQ(Lines.size(), 2);
    const TCommaFields Upload(Lines[0]), Refresh(Lines[1]);
    EXPECT_EQ(Upload.Value("type"), "21");
    EXPECT_EQ(Upload.Value("AlbumID"), "12");
    EXPECT_EQ(Upload.Value("PicID"), "34");
    EXPECT_EQ(Upload.Value("File"), "/p/a.jpg");
    EXPECT_EQ(Refresh.Value("type"), "22");
    EXPECT_TRUE(Refresh.Value("URL").endsWith("/portal.htm"));
    Travel->hide();
    EXPECT_FALSE(MainWindow->UploadToAlbumWindow(12, 34, "/p/a.jpg"));
}

TEST_F(PortalTest, TabsCloseButNeverTheLastOneAndPagesNeverTheFirst)
{
    OpenWindow();
    Travel->CloseTab(0);
    EXPECT_EQ(Travel->TabCount(), 1);
    Travel->NewTab(-1);
    Travel->NewTab(-1);
    Travel->Frame(0)->Hint = "1";
    Travel->Frame(2)->Hint = "1";
    Travel->CloseMarkedTabs();
    ASSERT_EQ(Travel->TabCount(), 2);
    EXPECT_EQ(Travel->Frame(0)->Hint, "1");
    EXPECT_EQ(Travel->ActiveIndex(), 1);
    for (int I = 0; I < Travel->TabCount(); ++I)
        EXPECT_EQ(Travel->Frame(I)->Tag(), I);
}

TEST_F(PortalTest, PictureOperationsOnlyOnTheUsersOwnPictures)
{
    // A copied effect item keeps its tag plus 25.
    QMenu Effects;
    Effects.addAction("fixed 1");
    Effects.addAction("fixed 2");
    QAction *Effect = Effects.addAction("浮雕");
    SetTag(Effect, 5);
    Effect->setToolTip("memo");
    auto Page = [](int ViewID) {
        return QStringLiteral("<html><body><form name='ovixact'><input name='ViewID' value='%1'>"
                              "<input name='AlbumID' value='3'><input name='PicID' value='4'>"
                              "<input name='sUrl' value='http://s/p.jpg'></form></body></html>")
            .arg(ViewID)
            .toUtf8();
    };
    TFrameTravel *Tab = OpenWindow("/other.htm", Page(5));
    Travel->CopyEffectMenu(&Effects);
    ASSERT_EQ(Travel->MenuWebEffect->actions().size(), 1);
    EXPECT_EQ(GetTag(Travel->MenuWebEffect->actions()[0]), 30);
    // Another user's picture: no operation, but it opens.
    Travel->PictureOperation(13, QString());
    EXPECT_TRUE(QueueLines(AlbumInfoQueue).isEmpty());
    Travel->OpenPagePicture();
    EXPECT_EQ(QueueLines(AlbumInfoQueue).size(), 1);
    // The user's own picture: the effect's operation is queued through its menu tag.
    Server.Reply("/own.htm", 200, Html, Page(9));
    Tab->Navigate(Server.Url("/own.htm"));
    ASSERT_TRUE(Tab->OvixBrowser->WaitLoaded(20000));
    Travel->UpdatePictureMenus();
    EXPECT_TRUE(Travel->ClickMenuByTag(30));
    const QStringList Lines = QueueLines(AlbumInfoQueue);
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_TRUE(Lines[1].contains("30") && Lines[1].contains("memo")) << Lines[1].toStdString();
}

TEST_F(PortalTest, FileAndEditMenusSavePrintAndFindInThePage)
{
    TFrameTravel *Tab = OpenWindow("/page.htm", "<html><head><title>相册 一</title></head>"
                                                 "<body><p>hello album</p></body></html>");
    auto Menu = [&](QMenu *From, const char *Name) {
        QAction *A = From->findChild<QAction *>(QString::fromLatin1(Name));
        EXPECT_NE(A, nullptr) << Name;
        if (A)
            A->trigger();
    };
    // 保存: the page goes to the file the user names, with its title as the proposal.
    QString Proposed;
    const QString Saved = Path("saved.html");
    Travel->AskSavePage = [&](const QString &Name, QString &Filter) {
        Proposed = Name;
        Filter = QStringLiteral("网页，仅HTML(*.html)");
        return Saved;
    };
    Menu(Travel->MenuFile, "MenuSave");
    EXPECT_TRUE(Proposed.endsWith(QStringLiteral("相册 一.html"))) << Proposed.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(Saved).size() > 0; }));
    QFile Page(Saved);
    ASSERT_TRUE(Page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Page.readAll().contains("hello album"));

    // 页面设置 and 打印 share one printer; 打印 prints through the chosen printer.
    QPrinter *SetUpOn = nullptr;
    Travel->AskPageSetup = [&](QPrinter &P) { SetUpOn = &P; };
    Menu(Travel->MenuFile, "MenuPageSetup");
    EXPECT_EQ(SetUpOn, &Travel->PagePrinter());
    const QString Printed = Path("printed.pdf");
    Travel->AskPrint = [&](QPrinter &P) {
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(Printed);
        return true;
    };
    bool PrintDone = false;
    QObject::connect(Tab->OvixBrowser, &TWebView::printFinished, [&](bool) { PrintDone = true; });
    Menu(Travel->MenuFile, "MenuPrint");
    ASSERT_TRUE(WaitUntil([&] { return PrintDone; }));
    EXPECT_GT(QFileInfo(Printed).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath("ovixpage.pdf")));

    // 打印预览: the page is rendered first, then the preview opens on its pages.
    Menu(Travel->MenuFile, "MenuPrintPreview");
    QPointer<QPrintPreviewDialog> Preview;
    ASSERT_TRUE(WaitUntil([&] {
        Preview = Travel->findChild<QPrintPreviewDialog *>();
        return Preview && Preview->isVisible();
    }));
    EXPECT_EQ(Preview->windowTitle(), QStringLiteral("打印预览"));
    auto *Sheets = Preview->findChild<QPrintPreviewWidget *>();
    ASSERT_TRUE(Sheets);
    EXPECT_GE(Sheets->pageCount(), 1);
    // Printed from the preview: the rendered pages on the paper of 页面设置.
    const QString FromPreview = Path("preview.pdf");
    {
        QPrinter Target(QPrinter::HighResolution);
        Target.setOutputFormat(QPrinter::PdfFormat);
        Target.setOutputFileName(FromPreview);
        Target.setPageLayout(Travel->PagePrinter().pageLayout());
        emit Preview->paintRequested(&Target);
    }
    QPdfDocument Printout;
    ASSERT_EQ(Printout.load(FromPreview), QPdfDocument::Error::None);
    EXPECT_EQ(Printout.pageCount(), Sheets->pageCount());
    const QSizeF Paper = Travel->PagePrinter().pageLayout().fullRect(QPageLayout::Point).size();
    EXPECT_NEAR(Printout.pagePointSize(0).width(), Paper.width(), 2);
    EXPECT_NEAR(Printout.pagePointSize(0).height(), Paper.height(), 2);
    const QImage Sheet = Printout.render(0, QSize(200, 280));
    EXPECT_TRUE(std::any_of(Sheet.bits(), Sheet.bits() + Sheet.sizeInBytes(), [](uchar B) { return B < 128; }))
        << "the page's text is on the sheet";
    Preview->close();
    EXPECT_TRUE(Preview.isNull() || !Preview->isVisible());

    // 查找: a text the page lacks is reported.
    Travel->AskFindText = [](const QString &) { return QStringLiteral("absent words"); };
    Menu(Travel->MenuEdit, "MenuFind");
    ASSERT_TRUE(WaitUntil([&] { return !Messages.isEmpty(); }));
    EXPECT_EQ(Messages, QStringList{"找不到“absent words”。"});
    (void)Tab;
}

TEST_F(PortalTest, CaptureWritesTheWholePage)
{
    TFrameTravel *Tab = OpenWindow("/big.htm", "<html><body style='margin:0'>"
                                                "<div style='width:1200px;height:1600px;background:#00f'></div></body></html>");
    const QString File = Path("page.jpg");
    // A file of the user's that happens to be named as the capture's part.
    QFile Part(File + ".part");
    ASSERT_TRUE(Part.open(QIODevice::WriteOnly) && Part.write("the user's") == 10);
    Part.close();
    ASSERT_TRUE(Travel->CapturePageToFile(Tab, File));
    EXPECT_EQ(QDir(QFileInfo(File).absolutePath()).entryList({"*page*"}, QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"page.jpg", "page.jpg.part"}));
    ASSERT_TRUE(Part.open(QIODevice::ReadOnly));
    EXPECT_EQ(Part.readAll(), "the user's");
    QImage Saved(File);
    EXPECT_GE(Saved.width(), 1200);
    EXPECT_GE(Saved.height(), 1600);
    EXPECT_GT(Saved.pixelColor(600, 1400).blue(), 200);
    EXPECT_FALSE(Travel->CapturePageToFile(nullptr, Path("none.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Path("none.jpg")));
}

// ---- the web login

TEST_F(PortalTest, LoginDialogChecksTheAccountAndOnlyUserNumbersLogIn)
{
    MainLogout()->setEnabled(false);
    UpdateUserInfo([](TUserInfo &U) { U.UserID = 0; U.Pass.clear(); });
    QString Reply;
    Command("/login.asp", [&](const TLocalHttpRequest &) { return Reply.toUtf8(); });
    struct Case {
        QString User, Password, Reply, Message;
        int UserID;
    } Cases[] = {
        {"a.b@cde", "secret1", "7", "请输入正确的Ovix帐号！", 0},
        {"ab", "secret1", "7", "请输入正确的Ovix帐号和密码！", 0},
        {"alice", "12345", "7", "请输入正确的Ovix帐号和密码！", 0},
        {"alice", "secret1", "-95", "输入的Ovix帐号或密码错误，请重新输入！", 0},
        {"alice", "secret1", "0", "输入的Ovix帐号或密码错误，请重新输入！", 0},
        {"alice", "secret1", "abc", "访问服务器失败：网络连接异常或防火墙禁止了Ovix访问互联网！", 0},
        {"ab@c.de", "secret1", "7", "", 7},
    };
    for (const Case &C : Cases) {
        Messages.clear();
        Reply = C.Reply;
        TfmLogin Dialog(Portal);
        Dialog.EditUser->setText(" " + C.User + " ");
        Dialog.EditPass->setText(C.Password);
        Dialog.BtnOKClick();
        EXPECT_EQ(Messages.value(0), C.Message) << C.User.toStdString() << " " << C.Reply.toStdString();
        EXPECT_EQ(UserInfo().UserID, C.UserID) << C.User.toStdString();
        EXPECT_EQ(Dialog.ModalResult(), C.UserID ? mrOk : mrNone);
    }
    EXPECT_EQ(UserInfo().Pass, PasswordToken("secret1"));
    EXPECT_TRUE(MainLogout()->isEnabled());
    // The local service is plain http: the dialog says the password travels in clear.
    EXPECT_FALSE(TfmLogin(Portal).lblClearText->isHidden());
    SetAlbumBase("https://album.example");
    EXPECT_TRUE(TfmLogin(Portal).lblClearText->isHidden());
}

TEST_F(PortalTest, SignedPagesAskForTheLoginOnlyWhereNeeded)
{
    UpdateUserInfo([](TUserInfo &U) { U.UserID = 0; U.Pass.clear(); });
    // Function 12 needs no login: its page opens at once.
    EXPECT_TRUE(OpenSignedPortalPage(Portal, 12, nullptr));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].startsWith(Server.Url("/OvixFunc/OvixSign.asp?Url=12&UserID=0&Pass=")));
    EXPECT_TRUE(Opened[0].endsWith("?OvixVer=V1.0.0.1") || Opened[0].endsWith("&OvixVer=V1.0.0.1")) << Opened[0].toStdString();
    // Function 5 shows the dialog; cancelled, nothing opens.
    bool Asked = false;
    WhenShown<TfmLogin>([&](TfmLogin *Dialog) {
        Asked = true;
        Dialog->BtnCancel->click();
    });
    EXPECT_FALSE(OpenSignedPortalPage(Portal, 5, nullptr));
    EXPECT_TRUE(Asked);
    EXPECT_EQ(Opened.size(), 1);
    // Function 101 asks for the login and, logged in, opens nothing.
    Command("/login.asp", [](const TLocalHttpRequest &) { return QByteArray("8"); });
    WhenShown<TfmLogin>([](TfmLogin *Dialog) {
        Dialog->EditUser->setText("alice");
        Dialog->EditPass->setText("secret1");
        Dialog->BtnOK->click();
    });
    EXPECT_FALSE(OpenSignedPortalPage(Portal, 101, nullptr));
    EXPECT_EQ(UserInfo().UserID, 8);
    EXPECT_EQ(Opened.size(), 1);
    TmhQuickIni Setup(LoginSettingsFile());
    EXPECT_EQ(AnsiToWide(Setup.ReadString("UserLogin", "User", "")), "alice");
    EXPECT_EQ(Setup.ReadString("UserLogin", "Pass", ""), "");
    // Logged in: 101 opens nothing without asking, 5 opens its page with the login.
    EXPECT_FALSE(OpenSignedPortalPage(Portal, 101, nullptr));
    EXPECT_TRUE(OpenSignedPortalPage(Portal, 5, nullptr));
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_TRUE(Opened[1].contains("Url=5&UserID=8&Pass=" + PasswordToken("secret1")));
}

// "记住密码" without the desktop's secret library: the login holds, and the
// user is told the password was not kept and why.
TEST_F(PortalTest, PasswordThatCannotBeRememberedIsSaid)
{
    UpdateUserInfo([](TUserInfo &U) { U.UserID = 0; U.Pass.clear(); });
    Command("/login.asp", [](const TLocalHttpRequest &) { return QByteArray("8"); });
    const THeldLibrary Held({"libsecret-1.so.0"});
    WhenShown<TfmLogin>([](TfmLogin *Dialog) {
        Dialog->EditUser->setText("alice");
        Dialog->EditPass->setText("secret1");
        Dialog->cbRemember->setChecked(true);
        Dialog->BtnOK->click();
    });
    Messages.clear();
    EXPECT_FALSE(OpenSignedPortalPage(Portal, 101, nullptr));
    EXPECT_EQ(UserInfo().UserID, 8);
    EXPECT_EQ(Messages, QStringList{"登录成功，但没有记住密码。\r\n"
                                    "无法保存密码：缺少组件 libsecret-1（libsecret-1.so.0），请安装后再试。"});
}

TEST_F(PortalTest, LogoutForgetsTheLoginAndTheRememberedPassword)
{
    {
        TmhQuickIni Setup(LoginSettingsFile());
        Setup.WriteString("UserLogin", "User", "alice");
        Setup.WriteString("UserLogin", "Remember", "1");
    }
    MainLogout()->setEnabled(true);
    Travel = std::make_unique<TfmTravel>(Portal);
    Travel->RebuildAlbumMenu({QStringLiteral("3,相册")});
    ASSERT_EQ(Travel->MenuMyWebAlbum->actions().size(), 1);
    LogoutWebUser(Portal);
    EXPECT_EQ(UserInfo().UserID, 0);
    EXPECT_TRUE(UserInfo().Pass.isEmpty());
    EXPECT_FALSE(MainLogout()->isEnabled());
    // No albums: the album window's menu goes.
    EXPECT_TRUE(Travel->MenuMyWebAlbum->actions().isEmpty());
    TmhQuickIni Setup(LoginSettingsFile());
    EXPECT_EQ(Setup.ReadString("UserLogin", "Remember", ""), "0");
    EXPECT_EQ(Setup.ReadString("UserLogin", "User", ""), "alice");
}

// ---- the upload wizard

TEST_F(PortalTest, WizardPagesOfAlbumsAndItsWidthList)
{
    TfmSelWebAlbum Wizard;
    QStringList Lines;
    for (int I = 1; I <= 41; ++I)
        Lines << QStringLiteral("%1,相册 %1,3,2024-1-1 8:05:00,2024-1-2 9:10:00,%2").arg(I).arg(I == 1 ? 0 : 640);
    Wizard.SetAlbumLines(Lines);
    // Times and names hold blanks; the items are still split at commas only.
    const QTreeWidgetItem *Second = Wizard.lvWebAlbum->topLevelItem(1);
    EXPECT_EQ(Second->text(0), "相册 2");
    EXPECT_EQ(Second->text(3), "2024-1-1 8:05:00");
    EXPECT_EQ(Second->text(5), "2");
    Wizard.lvWebAlbum->setCurrentItem(Wizard.lvWebAlbum->topLevelItem(1));
    EXPECT_EQ(Wizard.SelectedAlbumWidth(), 640);
    Wizard.lvWebAlbum->setCurrentItem(Wizard.lvWebAlbum->topLevelItem(0));
    EXPECT_EQ(Wizard.PageCount, 3);
    EXPECT_EQ(Wizard.lvWebAlbum->topLevelItemCount(), 20);
    EXPECT_EQ(Wizard.lvWebAlbum->topLevelItem(0)->text(2), "最大尺寸");
    EXPECT_EQ(Wizard.lvWebAlbum->topLevelItem(1)->text(2), "640*3200");
    EXPECT_FALSE(Wizard.BtnPrev->isEnabled());
    Wizard.BtnPageClick(1);
    Wizard.BtnPageClick(1);
    EXPECT_EQ(Wizard.lvWebAlbum->topLevelItemCount(), 1);
    EXPECT_FALSE(Wizard.BtnNext->isEnabled());
    EXPECT_EQ(Wizard.LabelStatus->text(), "相册目录 41 个，当前页 3/3");

    for (auto [Max, Offered] : {std::pair{1024, QStringList{"1024", "800", "640"}},
                                std::pair{500, QStringList{"2560", "2048", "1800", "1600", "1280", "1024", "800", "640"}}}) {
        UpdateUserInfo([Max = Max](TUserInfo &U) { U.MaxWidth = Max; });
        Wizard.ReadSettings();
        QStringList Items;
        for (int I = 0; I < Wizard.cbWidth->count(); ++I)
            Items << Wizard.cbWidth->itemText(I);
        EXPECT_EQ(Items, Offered);
    }
}

TEST_F(PortalTest, LinkFormatsDropLinesWithoutAComma)
{
    const QString File = Path("LinkCode.txt");
    // The file is in the ANSI code page.
    WriteFile(File, QByteArray::fromStdString(WideToAnsi("no comma here\nHTML,<img src=\"[地址]\" alt=\"[标题]\">\n")));
    EXPECT_EQ(LoadLinkFormats(File), QStringList{"HTML,<img src=\"[地址]\" alt=\"[标题]\">"});
    WriteFile(File, "nothing usable\n");
    EXPECT_EQ(LoadLinkFormats(File), QStringList{"图片URL地址:http://..,[地址]"});
    EXPECT_EQ(LoadLinkFormats(Path("missing.txt")).size(), 1);
    // A pipe under the name is refused at once: the default list.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.txt")).constData(), 0644), 0);
    EXPECT_EQ(LoadLinkFormats(Path("pipe.txt"), "A,[地址]"), QStringList{"A,[地址]"});
    EXPECT_EQ(MakeLinkCode("[标题]=[地址] [地址]", "t", "u"), "t=u u");
}

TEST_F(PortalTest, ForegroundUploadListsAddressesAndCopiesCodes)
{
    QDir().mkpath(Path("pics"));
    QStringList Files;
    for (const char *Name : {"one.jpg", "two.jpg", "three.jpg"}) {
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(40, 30);
        ASSERT_TRUE(IjlSaveBitmapToJpeg(Picture, Path("pics/") + Name, 90, false));
        Files << Path("pics/") + Name;
    }
    QList<QByteArray> Answers = {"1http://s/3/one.jpg", "album full"};
    Command("/OvixFunc/uploadPic.asp", [&](const TLocalHttpRequest &) { return Answers.takeFirst(); });
    QDir().mkpath(Path("prog/Extend/EffLib"));
    WriteFile(Path("prog/Extend/EffLib/LinkCode.txt"), QByteArray::fromStdString(WideToAnsi("BB,[img][地址][/img] [标题]\n")));
    TfmSelWebAlbum Wizard;
    Wizard.Files = Files;
    Wizard.ChosenAlbum = 4;
    Wizard.ForegroundUpload();
    ASSERT_EQ(Wizard.lvFileUp->topLevelItemCount(), 3);
    EXPECT_EQ(Wizard.lvFileUp->topLevelItem(0)->text(1), "http://s/3/one.jpg");
    EXPECT_EQ(Wizard.lvFileUp->topLevelItem(2)->text(1), "上传时出现错误，请检查问题后重新上传！");
    EXPECT_EQ(Wizard.PageControl->currentWidget(), Wizard.Page3);
    EXPECT_EQ(Requests("/OvixFunc/uploadPic.asp").size(), 2);

    Wizard.cbPicSize->setCurrentIndex(0);
    Wizard.CopyCodes(1);
    EXPECT_EQ(Wizard.TntMemo1->toPlainText(), "[img]http://s/2/one.jpg[/img] one");
    EXPECT_EQ(QApplication::clipboard()->text(), "[img]http://s/2/one.jpg[/img] one");
    Messages.clear();
    Wizard.lvFileUp->setCurrentItem(Wizard.lvFileUp->topLevelItem(1));
    Wizard.CopyCodes(0);
    EXPECT_EQ(Messages.value(0), "该图片上传失败，请另行选择！");
}

TEST_F(PortalTest, NewAlbumDialogNeedsANameAndAPasswordForSemiPublicAlbums)
{
    TfmNewWebAlbum Dialog;
    Dialog.BtnOKClick();
    EXPECT_EQ(Messages.value(0), "请输入添加相册的目录名称！");
    Dialog.EditAlbumName->setText(" 家 ");
    Dialog.cbAccess->setCurrentIndex(1);
    EXPECT_TRUE(Dialog.EditAccessPass->isEnabled());
    Dialog.BtnOKClick();
    EXPECT_EQ(Messages.value(1), "请输入半公开相册的访问密码！");
    Dialog.EditAccessPass->setText("pw");
    Dialog.BtnOKClick();
    EXPECT_EQ(Dialog.ModalResult(), mrOk);
    EXPECT_EQ(Dialog.EditAlbumName->text(), "家");
}

} // namespace

// ---- without a configured service

TEST_F(PortalTest, WithoutTheServiceEveryEntryPointSaysWhatToConfigureAndAsksNothing)
{
    MainLogout();
    SetOnlineSettings(TOnlineSettings());
    SetAlbumBase(QString());
    UpdateUserInfo([](TUserInfo &U) { U.UserID = 0; U.Pass.clear(); });
    // A login dialog would be a fault: it is noted and cancelled.
    bool DialogShown = false;
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&DialogShown] {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *Dialog = qobject_cast<TfmLogin *>(W); Dialog && Dialog->isVisible()) {
                DialogShown = true;
                Dialog->BtnCancel->click();
            }
    });
    Closer.start(0);
    const QString Album = ServiceNotConfiguredText(TOnlineService::osAlbum);
    const QString Site = ServiceNotConfiguredText(TOnlineService::osSite);
    struct Case {
        const char *Name;
        std::function<void()> Run;
        QString Message;
    } Cases[] = {
        {"page without login", [this] { EXPECT_FALSE(OpenSignedPortalPage(Portal, 12, nullptr)); }, Album},
        {"page with login", [this] { EXPECT_FALSE(OpenSignedPortalPage(Portal, 5, nullptr)); }, Album},
        {"login", [this] { EXPECT_FALSE(EnsureLogin(Portal, nullptr)); }, Album},
        {"Ovix网站", [this] { MainWindow->Ovix2->trigger(); }, Album},
        {"site link", [this] { MainWindow->MenuCommendClick(MainWindow->MenuFeedback); }, Site},
        {"store material",
         [] {
             QString Local;
             EXPECT_FALSE(DownloadOnlineMaterial("相框", 2000123, 45, Local, 0, 0, "", "", ".ovpet"));
         },
         ServiceNotConfiguredText(TOnlineService::osStore)},
        {"original page", [] { OpenOriginalPage("https://a.example/p.jpg"); },
         ServiceNotConfiguredText(TOnlineService::osMessages)},
    };
    for (const Case &C : Cases) {
        Messages.clear();
        C.Run();
        EXPECT_EQ(Messages, QStringList{C.Message}) << C.Name;
    }
    EXPECT_FALSE(DialogShown);
    EXPECT_TRUE(Opened.isEmpty());

    // The search pane shows the message of each service it lacks in place of a blank page.
    const QString Search = ServiceNotConfiguredText(TOnlineService::osSearch);
    InstallOnlineSearch(*MainWindow, MainWindow->OnlineSearchWidgets());
    OpenSearchPage(QStringLiteral("/OvixFunc/OvixSign.asp?Url=16"));
    TWebView *Pane = OnlineSearchPage->Browser();
    QString Shown;
    EXPECT_TRUE(WaitUntil([&] {
        QVariant Text;
        if (Pane->RunScript(QStringLiteral("document.body ? document.body.innerText : ''"), Text))
            Shown = Text.toString().trimmed();
        return Shown.startsWith(Album) && Shown.endsWith(Search);
    })) << Shown.toStdString();
    EXPECT_EQ(Server.RequestCount(), 0);
}

} // namespace online_test_portal_windows

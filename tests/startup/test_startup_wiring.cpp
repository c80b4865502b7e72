// The programs' own start-up wiring: every service table is connected to the
// part that serves it, the view window works with the program's main window as
// its host, and every command of the windows reaches a handler.
#include "animation/ui/uAddGifDoodle.h"
#include "animation/ui/uGifWord.h"
#include "animation/ui/uStorePage.h"
#include "browser/OvixServices.h"
#include "controls/uFrameImageView.h"
#include "controls/uFrmFlash.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "browser/uSetup.h"
#include "codecs/pxformats.h"
#include "core/mhQuickIni.h"
#include "core/uServiceConfig.h"
#include "core/uStartPicture.h"
#include "core/uZyImageLoad.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uFrameCatalogue.h"
#include "decorate/ui/uAddFrame.h"
#include "platform/classes/Registry.h"
#include "platform/forms/ControlWiring.h"
#include "platform/forms/QtTranslation.h"
#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"
#include "online/uPortalQueue.h"
#include "online/ui/uTravel.h"
#include "online/ui/uFrameAd.h"
#include "online/uNewsWorker.h"
#include "online/ui/uOnlineSearch.h"
#include "online/uSearchEngines.h"
#include "online/uWebAlbumPlugin.h"
#include "online/ui/uWebAlbumPage.h"
#include "core/uZyActUrl.h"
#include "platform/web/WebView.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewMain.h"
#include "updater/uManStart.h"
#include "updater/uManWait.h"
#include "updater/uUpdate.h"
#include "effects/uEffectLibrary.h"
#include "browser/uMainThreads.h"
#include "viewer/uView.h"
#include "viewer/uViewInstall.h"
#include "viewer/tools/uScreenCapture.h"
#include "tests/common/TestFiles.h"
#include <cstring>
#include <QSystemTrayIcon>
#include "viewer/uUndoList.h"
#include "decorate/ui/uAddStamp.h"
#include "controls/VirtualExplorerTree.h"
#include "viewer/tools/uRecomposit.h"
#include "platform/desktop/Wallpaper.h"
#include "batch/ui/uBatchOperate.h"
#include "batch/ui/uBatchRename.h"
#include "processing/effects/uZyCEffect.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/FakeLibrary.h"
#include "tests/startup/OvixStartFixture.h"
#include "tests/common/RarePictures.h"
#include "tests/common/TreeClick.h"
#include "tests/common/OpenWindow.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"

#include <QAction>
#include <QBuffer>
#include <QLineEdit>
#include <QListWidget>
#include <QDirIterator>
#include <QPushButton>
#include <QTabWidget>
#include <QClipboard>
#include <QMimeData>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QImage>
#include "platform/forms/TimerPool.h"
#include <QKeySequence>
#include <QDeadlineTimer>
#include <QApplication>
#include <QTimer>
#include <QDir>
#include <QThread>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>
#include <QPointer>
#include <QScopeGuard>
#include <QApplication>
#include <QToolButton>
#include <QUrl>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// The running program carries the suite's version, as Ovix does.
OVIX_FILE_VERSION(OVIX_SUITE_VERSION)

namespace {

// The commands of a program's window that reach no handler, one text each.
QStringList CheckCommands(const QWidget *Window, const QString &Program)
{
    QStringList Faults;
    for (QObject *Command : WindowCommands(Window)) {
        const QString Name = Program + "/" + Command->objectName();
        if (!CommandHasHandler(Command))
            Faults << QStringLiteral("%1 \"%2\" has no handler").arg(Name, Command->property("text").toString());
    }
    return Faults;
}

bool ModuleLoaded(const QString &Path)
{
    void *Handle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!Handle)
        return false;
    dlclose(Handle);
    return true;
}

TEST_F(OvixStart, WindowsAndWorkersAreConnected)
{
    // The main window's calls reach the program's view window.
    EXPECT_EQ(fmView, View);
    // The album workers post their actions to the view window, and reach the
    // album window and the upload wizard, through the program's main window.
    EXPECT_EQ(PortalWorkerHost(), static_cast<TPortalWorkerHost *>(Main.get()));

    // The view window works with the program's main window itself.
    EXPECT_EQ(View->Host, static_cast<TViewHost *>(Main.get()));

    // The effects report their work to the view window and send it their commands.
    EXPECT_NE(EffectBusyHook.load(), nullptr);
    EXPECT_EQ(EffectImageCommand.load(), &HostImageCommand);

    // The online image search and the web-album page live on the main window,
    // which is their host.
    ASSERT_NE(OnlineSearchPage, nullptr);
    EXPECT_EQ(OnlineSearchPage->parent(), Main.get());
    EXPECT_EQ(&OnlineSearchPage->Host(), static_cast<TOnlinePagesHost *>(Main.get()));
    ASSERT_NE(WebAlbumPage, nullptr);
    EXPECT_EQ(WebAlbumPage->parent(), Main.get());
    EXPECT_EQ(&WebAlbumPage->Host(), static_cast<TOnlinePagesHost *>(Main.get()));
    // The news frame sits in the main window's ad panel.
    ASSERT_TRUE(Main->PanelAd);
    EXPECT_NE(Main->AdFrame(), nullptr);
    EXPECT_EQ(Main->PanelAd->findChild<QWidget *>(QStringLiteral("FrameAd")), Main->AdFrame());
}

TEST_F(OvixStart, AlbumMenuOpensTheSignedPortalPageAndLogoutForgetsTheLogin)
{
    QStringList Opened;
    Main->AskAlbumWindow = [&](const QString &Url, QWidget *Owner) {
        EXPECT_EQ(Owner, Main.get());
        Opened << Url;
    };
    const auto RestoreAlbumWindow = qScopeGuard([this] { Main->AskAlbumWindow = {}; });
    SetAlbumBase(QStringLiteral("http://album.test"));
    // The workers start logged out; the user logs in after.
    StartPortalWorkers();
    UpdateUserInfo([](TUserInfo &U) {
        U.UserID = 5;
        U.Pass = "123";
    });
    ASSERT_TRUE(Main->Ovix6);
    Main->Ovix6->trigger();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].contains("/OvixFunc/OvixSign.asp?Url=11&UserID=5&Pass=123")) << Opened[0].toStdString();
    Main->MenuLogout->setEnabled(true);
    Main->MenuLogout->trigger();
    EXPECT_EQ(UserInfo().UserID, 0);
    EXPECT_FALSE(Main->MenuLogout->isEnabled());
}

// The panels and the local search as the running program reaches them: F9
// opens the EXIF panel, the options dialog's histogram switch reaches the
// panel, the attribute boxes reach the view window's operation, and the
// search page loads its settings from "OvixSearch.ini".
TEST_F(OvixStart, PanelsAndLocalSearchAreReached)
{
    ASSERT_EQ(Main->MenuProperty->shortcut(), QKeySequence(Qt::Key_F9));
    const bool Shown = !Main->PanelProperty->isHidden();
    Main->MenuProperty->trigger();
    EXPECT_NE(!Main->PanelProperty->isHidden(), Shown);

    const QString Pics = Dir.path() + "/pics";
    QDir().mkpath(Pics);
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(40, 30);
    ASSERT_TRUE(SavePictureFile(Picture, Pics + "/a.png", 0, QString(), 5, 0, 0));
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Pics + "/a.png"));
    Main->FrameImageView1->FileName = Pics + "/a.png";
    BrowseOptions.BrowHist = true;
    Main->UpdateHistogram();
    EXPECT_FALSE(Main->PanelHistogram->isHidden());
    Main->HideHistogram();
    EXPECT_TRUE(Main->PanelHistogram->isHidden());

    // "只读" goes through the view window, which clears the write bits.
    if (Main->PanelProperty->isHidden())
        Main->MenuProperty->trigger();
    Main->cbSXFileReadOnly->click();
    EXPECT_FALSE(QFileInfo(Pics + "/a.png").permissions() & QFileDevice::WriteOwner);

    {
        TmhQuickIni Ini(Dir.path() + "/OvixSearch.ini");
        Ini.WriteString("Common", "Filename", "sea");
        Ini.WriteInteger("Common", "DirCount", 1);
        Ini.WriteString("Common", "Dir_0", WideToAnsi("true," + Pics));
    }
    Main->PageFolder->setCurrentIndex(1);
    EXPECT_EQ(Main->EditSearchFilename->text(), "sea");
    ASSERT_EQ(Main->clbSearchFolder->count(), 1);
    EXPECT_EQ(Main->clbSearchFolder->item(0)->text(), Pics);
}

// The album service as the start-up sets it up: settings from "Ovix.ini", the
// portal's workers started by the start-up thread's call, the slideshow's
// download reaching the service and answering on the main thread.
TEST_F(OvixStart, OnlineServicesReachTheAlbumService)
{
    TLocalHttpServer Service;
    Service.Reply("/p/a.jpg", 200, "image/jpeg", QByteArray(48, 'j'));
    Service.Reply("/login.asp", 200, "text/plain", "27");
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteString("WebAlbum", "Address", WideToAnsi(Service.Url("/")));
        Ini.WriteInteger("WebAlbum", "PackageKey", 1234);
    }
    InstallOvixServices();
    EXPECT_EQ(AlbumBase(), Service.Url(""));
    EXPECT_EQ(OnlineSettings().PackageKey, 1234);
    EXPECT_EQ(OnlineSettings().PassKey, TOnlineSettings().PassKey);

    EXPECT_FALSE(PortalWorkersRunning());
    StartPortalWorkers();
    EXPECT_TRUE(PortalWorkersRunning());
    EXPECT_FALSE(QueueHasCommands(UploadQueue));

    const int UserId = LoginWebUser("ann", "secret", false);
    EXPECT_EQ(UserId, 27);
    EXPECT_TRUE(Service.LastRequest().Path.contains("OvixVer=V"));
    SetLoginState(UserId);
    EXPECT_TRUE(UserInfo().UserID > 0);
    EXPECT_EQ(UserInfo().Pass, PasswordToken("secret"));

    // The slide show downloads into the search cache only.
    const QString Search = AnsiToWide(FolderText(FolderData.SearchCacheFolder));
    ASSERT_FALSE(Search.isEmpty());
    QDir().mkpath(Search);
    const QString Target = QDir(Search).filePath("slide.jpg");
    QEventLoop Loop;
    int Answers = 0;
    bool Answer = false;
    QTimer::singleShot(60000, &Loop, &QEventLoop::quit); // a safety net only
    QueuePortalCommand(
        AlbumInfoQueue, QStringLiteral("type=8,\"url=%1\",\"fn=%2\"").arg(Service.Url("/p/a.jpg"), Target), true,
        [&](bool Ok) {
            ++Answers;
            Answer = Ok;
            Loop.quit();
        });
    Loop.exec();
    EXPECT_EQ(Answers, 1);
    EXPECT_TRUE(Answer);
    EXPECT_EQ(QFileInfo(Target).size(), 48);
    StopPortalWorkers();
    EXPECT_FALSE(PortalWorkersRunning());
}

// Without the services the search pane says what to configure, the album
// service's keys and the search library's own: the page's engines are not
// looked for, so no box blames a missing component. The tab opens on it as the
// user clicks it.
TEST_F(OvixStart, OnlineSearchPageWithoutAServiceSaysWhatIsMissing)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(1);
    ASSERT_TRUE(Main->rgSearchTypeWeb->isChecked());
    auto *Browser = Main->OvixBrowser->findChild<TWebView *>();
    ASSERT_NE(Browser, nullptr);
    const QDeadlineTimer Limit(120000); // a bound for a broken build only
    QString Text;
    const auto Told = [&Text] {
        return Text.contains(ServiceNotConfiguredText(TOnlineService::osAlbum)) &&
               Text.contains(ServiceNotConfiguredText(TOnlineService::osSearch));
    };
    while (!Told() && !Limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVariant Result;
        if (!Browser->Busy() && Browser->RunScript("document.body ? document.body.innerText : ''", Result))
            Text = Result.toString();
    }
    ASSERT_TRUE(Told()) << Text.toStdString();
    EXPECT_TRUE(Text.contains("Search/Ovixgl.ini")) << Text.toStdString();
    OnlineSearchPage->InitEngines();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
}

// The online search page as the running program opens it: the page from the
// service names the engine, the shipped plug-in is loaded, and a search from the
// page fills the main list with the fake engine's results.
TEST_F(OvixStart, OnlineSearchPageFillsTheList)
{
    TLocalHttpServer Service;
    TOnlineSettings Settings = OnlineSettings();
    Settings.PassKey = 3517;
    SetOnlineSettings(Settings);
    SetAlbumBase(Service.Url(""));
    QDir().mkpath(Dir.path() + "/Search");
    ASSERT_TRUE(QFile::copy(OVIX_SEARCH_MODULE, Dir.path() + "/Search/Ovixgl.so"));
    {
        QFile Ini(Dir.path() + "/Search/Ovixgl.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("Address=" + Service.Url("").toLatin1() + "\n");
    }
    SetFolderText(FolderData.SearchCacheFolder, WideToAnsiPath(Dir.path() + "/cache/search"));
    // The signed page leads on to the search page.
    Service.Reply("/OvixFunc/OvixSign.asp", 200, "text/html", "<script>location.href='/search.htm';</script>");
    Service.Reply("/search.htm", 200, "text/html; charset=utf-8",
                  "<html><body><p>在线搜图</p><form name=ovixsearch><input name=downurl value=https://x/>"
                  "<input name=num value=1><input name=file0 value=ovixgl.dll><input name=ver0 value=1.0.0.1>"
                  "<input name=num0 value=4></form><a id=go href='ovixact:82:1|0|0|0|0|cat|:'>go</a><div id=s></div>"
                  "<script>var Next='';function ShowSearchStatus(t){document.getElementById('s').innerText=t;return 1}"
                  "function SetPrevPageStatus(v){return 1}function SetNextPageStatus(v){Next=v;return 1}</script>"
                  "</body></html>");
    QByteArray Jpeg;
    {
        QBuffer Buffer(&Jpeg);
        Buffer.open(QIODevice::WriteOnly);
        QImage Picture(16, 12, QImage::Format_RGB32);
        Picture.fill(Qt::red);
        Picture.save(&Buffer, "JPG");
    }
    Service.Reply("/thumb", 200, "image/jpeg", Jpeg);
    Service.Reply("/big/id1.png", 200, "image/jpeg", Jpeg);
    auto Item = [&](const QByteArray &Id) {
        return "[\"/imgres?imgurl\\x3dx\\x26imgrefurl\\x3dhttp://site/\\x26h\\x3d1\",\"\",\"" + Id +
               "\",\"" + Service.Url("/big/").toLatin1() + Id + ".png\",\"x\",\"x\",\"T" + Id +
               "\",\"x\",\"x\",\"16 x 12 - 1k\",\"jpg\",\"x\",\"x\",\"x\",\"" + Service.Url("/thumb").toLatin1() + "\",\"\"]";
    };
    Service.Route("/images", [&](const TLocalHttpRequest &R, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        Send(TLocalHttpServer::Answer(200, "text/html",
                                      R.Path.contains("as_q=") ? QByteArray("<html><a href='/images?q=cat'>")
                                                               : Item("id1") + Item("id2") + "下一页"));
    });
    auto WaitFor = [](const std::function<bool()> &Done) {
        // A bound for a broken build only.
        const QDeadlineTimer Limit(120000);
        while (!Done() && !Limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Done();
    };

    Main->show();
    Main->rgSearchTypeWeb->setChecked(true);
    Main->PageFolder->setCurrentIndex(1);
    auto *Browser = Main->OvixBrowser->findChild<TWebView *>();
    ASSERT_NE(Browser, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Browser->Address().endsWith("/search.htm") && !Browser->Busy(); }));
    // Timer 11 sets the engines up from the page.
    ASSERT_TRUE(WaitFor([&] { return Main->tpTimer && !Main->tpTimer->IsEnabled(11) && SearchSlotCount() == 4; }));
    QVariant Result;
    ASSERT_TRUE(Browser->RunScript("document.getElementById('go').click();1", Result));
    ASSERT_TRUE(WaitFor([&] { return Main->MyFileLB->RootChildCount() == 2; }));
    // The refused command link is no new page: the engines are not set up again.
    EXPECT_FALSE(Main->tpTimer->IsEnabled(11));
    ASSERT_TRUE(WaitFor([&] {
        QString Next;
        return Browser->CallScript("eval", "Next", Next) && Next == "1";
    }));
    EXPECT_EQ(Main->Panel_0->text(), "2");
    TSearchResultItem Found;
    ASSERT_TRUE(GetSearchResult(0, Found));
    EXPECT_EQ(Found.Title, "Tid1");
    EXPECT_EQ(GetSearchBigCacheName(1), "gbid2.png");
    EXPECT_TRUE(QFileInfo::exists(Dir.path() + "/cache/search/gsid1.jpg"));
    // The list shows each result's title, size and dimensions, not its cache name.
    QStringList Titles;
    for (int I = 0; I < 2; ++I) {
        const TNamespace &NS = Main->MyFileLB->GetChildByIndex(I)->NS;
        Titles << NS.NameInFolder;
        EXPECT_EQ(QSize(NS.HostPictureWidth, NS.HostPictureHeight), QSize(16, 12));
        EXPECT_FALSE(NS.HostExtraText.isEmpty());
    }
    Titles.sort();
    EXPECT_EQ(Titles, QStringList({"Tid1", "Tid2"}));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();

    // Choosing a result downloads its big picture for the preview; the
    // finished page stays set up.
    Main->MyFileLB->ClearSelection();
    TExplorerNode *First = Main->MyFileLB->GetChildByIndex(0);
    Main->MyFileLB->SetSelected(First, true);
    Main->MyFileLBChange(Main->MyFileLB, First);
    EXPECT_EQ(Main->AwaitedFile, Dir.path() + "/cache/search/gbid1.png");
    ASSERT_TRUE(WaitFor([&] { return Main->DownloadedFile == Main->AwaitedFile; }));
    EXPECT_GT(QFileInfo(Main->AwaitedFile).size(), 20);
    EXPECT_EQ(SearchSlotCount(), 4);

    // Link codes of the selected results, by a template of the program's file.
    QDir().mkpath(Dir.path() + "/Extend/EffLib");
    {
        QFile Codes(Dir.path() + "/Extend/EffLib/LinkCode.txt");
        ASSERT_TRUE(Codes.open(QIODevice::WriteOnly));
        Codes.write(QByteArray::fromStdString(WideToAnsi("no comma here\r\n论坛代码, [img][地址][/img][标题] \r\n")));
    }
    Main->PopupMenuFile->popup(QPoint(0, 0));
    Main->PopupMenuFile->hide();
    auto *Share = Main->PopupMenuFile->findChild<QMenu *>("NGetShareUrl");
    ASSERT_NE(Share, nullptr);
    ASSERT_EQ(Share->actions().size(), 1);
    EXPECT_EQ(Share->actions()[0]->text(), "论坛代码");
    Main->MenuSelAllClick();
    Share->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "[img]" + Service.Url("/big/id1.png") + "[/img]Tid1\r\n[img]" + Service.Url("/big/id2.png") +
                  "[/img]Tid2");
    EXPECT_EQ(Boxes.value(0), "已成功复制外链代码，在目的文本框使用 Ctrl+V 即可粘贴！");
}

// Page command 82 turns pages and starts searches; nothing moves while a
// cancelled search winds down.
TEST_F(OvixStart, SearchPageCommandsTurnThePages)
{
    ASSERT_NE(OnlineSearchPage, nullptr);
    SearchReady = true;
    SearchEntry = TSearchEntry();
    auto Run = [&](const char *Link) {
        Main->tpTimer->Disable(18);
        TOvixURLCommand Command;
        AnsiString Rest;
        ParseActUrl(WideToAnsi(Link), Command, Rest);
        OnlineSearchPage->SearchPageCommand(Command);
        return Main->tpTimer->IsEnabled(18);
    };
    struct Case {
        const char *Link;
        bool Started;
        int Page;
    };
    for (const Case &C : {Case{"ovixact:82:-2|0|0|0|0||:", false, 1}, Case{"ovixact:82:1|2|0|0|3|  |:", false, 1},
                          Case{"ovixact:82:0|2|x|0|3| cat |:", true, 1}, Case{"ovixact:82:-1|||||:", true, 1},
                          Case{"ovixact:82:-2|||||:", true, 2}, Case{"ovixact:82:-3|||||:", true, 2},
                          Case{"ovixact:82:5|1|0|0|0|dog|:", true, 5}}) {
        EXPECT_EQ(Run(C.Link), C.Started) << C.Link;
        EXPECT_EQ(SearchEntry.Page, C.Page) << C.Link;
        EXPECT_FALSE(Searching);
    }
    EXPECT_EQ(SearchEntry.Keywords, "dog");
    EXPECT_EQ(SearchEntry.SizeKind, 1);
    // Workers of a cancelled page still run: the command is ignored, and the
    // start waits for them.
    SearchWorkerCount = 1;
    EXPECT_FALSE(Run("ovixact:82:1|0|0|0|0|cow|:"));
    Searching = true;
    EXPECT_TRUE(Run("ovixact:82:1|0|0|0|0|cow|:"));
    Main->tpTimer->Disable(18);
    OnlineSearchPage->StartOnlineSearch();
    EXPECT_TRUE(Main->tpTimer->IsEnabled(18));
    EXPECT_FALSE(Searching);
    SearchWorkerCount = 0;
    SearchReady = false;

    // Saving needs results; other commands are not known.
    for (const char *Link : {"ovixact:84", "ovixact:83:1|:"}) {
        TOvixURLCommand Command;
        AnsiString Rest;
        ParseActUrl(Link, Command, Rest);
        OnlineSearchPage->RunPageCommand(Command);
    }
    EXPECT_EQ(Boxes, QStringList({"保存前请先搜索图片！", "当前版本不支持该命令，请检查升级Ovix！"}));
}

TEST(LinkCodes, TemplatesFromTheFile)
{
    QTemporaryDir Dir;
    const QString Name = Dir.path() + "/LinkCode.txt";
    EXPECT_EQ(ReadLinkCodes(Name).size(), 1) << "a missing file gives the built-in item";
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("no comma\r\nnone either\r\n");
    File.close();
    const QList<TLinkCode> Codes = ReadLinkCodes(Name);
    ASSERT_EQ(Codes.size(), 1);
    EXPECT_EQ(Codes[0].Caption, "图片URL地址:http://..");
    EXPECT_EQ(Codes[0].Template, "[地址]");
}

// The effect menu lists the items of the program's own effect library, and
// an item runs on the shown picture as one undo step.
TEST_F(OvixStart, EffectMenuComesFromTheProgramsEffectLibrary)
{
    QDir().mkpath(Dir.path() + "/Extend/Effect");
    ASSERT_TRUE(QFile::copy(OVIX_EFFECT_MODULE, Dir.path() + "/Extend/Effect/OvixEff.so"));
    ShowEditedPicture(spDontSave);
    ResetUndoList(View->UndoList);
    emit View->MenuEffect->aboutToShow();
    QStringList Items;
    for (QAction *Item : View->MenuEffect->findChildren<QAction *>())
        if (Item->property("Tag").toInt() == 100)
            Items << Item->text();
    EXPECT_GT(Items.size(), 10) << Items.join(' ').toStdString();
    EXPECT_EQ(View->EffectLibraries.Count(), 1);
}

// The main window's library commands reach the module through the core's wrappers.
TEST_F(OvixStart, LibraryCallsReachTheModule)
{
    Main->MenuAbout->trigger();
    EXPECT_TRUE(FakeLibraryLog().split('\n').contains("ShowAbout"));
    EXPECT_FALSE(DllLoaded());
    SetDllLoaded(true);
    // A library call in progress (the module's dialog) still answers a second
    // start, which then starts no second program; its requests wait for the call's end.
    EXPECT_EQ(Main->WMCopyData("@"), 1);
    SetDllLoaded(false);
    EXPECT_EQ(Main->WMCopyData("@"), 1);

    // The rotating-wallpaper dialog changed the settings: they are read again.
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteInteger("ActiveWall", "Interval", 7);
    }
    QAction *Wallpaper = Main->findChild<QAction *>("MenuActiveWallPaper");
    ASSERT_NE(Wallpaper, nullptr);
    Wallpaper->trigger();
    EXPECT_TRUE(FakeLibraryLog().split('\n').contains("ShowActiveWallPaper"));
    EXPECT_EQ(ActiveWallPaper.Interval, 7 * 60000);

    const QString Module = Dir.path() + "/dll/OvixLib.so";
    EXPECT_TRUE(ModuleLoaded(Module));
    FreeDllModule();
    EXPECT_FALSE(ModuleLoaded(Module));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// The tool menu's library commands: the folder mover with the item's mode (the
// stand-in answers true for modes 1 to 3), then the folders read back; the
// plug-in manager.
TEST_F(OvixStart, ToolMenuReachesTheLibrary)
{
    {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(Registry.OpenKey("Software\\Varnel\\Ovix", true));
        Registry.WriteString("OvixFolder", Dir.path() + "/moved/");
    }
    Main->MenuMoveFavorite->trigger();
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.FavoritesFolder)), Dir.path() + "/moved/收藏夹");
    EXPECT_TRUE(QFileInfo(Dir.path() + "/moved/收藏夹").isDir());

    int Restarts = 0;
    Main->RestartProgram = [&] { ++Restarts; };
    Main->MenuMoveDbCache->trigger(); // the question is answered with OK, not Yes
    EXPECT_EQ(Restarts, 0);
    SetMessageBoxHook([](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    Main->MenuMoveDbCache->trigger();
    EXPECT_EQ(Restarts, 1);
    Main->MenuImport->trigger();

    Main->NPluginManage->trigger();
    void *Module = dlopen(QFile::encodeName(Dir.path() + "/dll/OvixLib.so").constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(Module, nullptr);
    auto Count = reinterpret_cast<int32_t (*)()>(dlsym(Module, "FakePluginManageCount"));
    ASSERT_NE(Count, nullptr);
    EXPECT_EQ(Count(), 1);
    dlclose(Module);
    EXPECT_EQ(Boxes, QStringList{"迁移数据库和缓冲区将自动关闭所有Ovix，是否继续？"});
}

// "拍照录像" (F6), the tool-bar button and the tray item open the camera plug-in's window.
TEST_F(OvixStart, CameraCommandsOpenTheCaptureWindow)
{
    ASSERT_TRUE(QFile::link(OVIX_RECORD_MODULE, Dir.path() + "/dll/OvixRecord.so"));
    qputenv("OVIX_CAMERA", "synthetic");
    const auto Restore = qScopeGuard([] { qunsetenv("OVIX_CAMERA"); });
    ASSERT_NE(Main->BtnCamera, nullptr);
    EXPECT_EQ(Main->NCamRecord->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_TRUE(Main->PopupTray->actions().contains(Main->NTrayCamRecord));
    for (QAction *Command : {Main->NCamRecord, Main->BtnCamera, Main->NTrayCamRecord}) {
        EXPECT_TRUE(Command->isEnabled()) << Command->objectName().toStdString();
        QString Caption;
        QTimer::singleShot(0, [&] {
            if (QWidget *Form = QApplication::activeModalWidget()) {
                Caption = Form->windowTitle();
                Form->close();
            }
        });
        Command->trigger();
        EXPECT_EQ(Caption, "我要录象") << Command->objectName().toStdString();
    }
    EXPECT_TRUE(Boxes.isEmpty());
}

// A long run: the camera (F6), then from the view window the calendar, card,
// big-head and animated-text windows with 确定 and Ctrl+Z, then back to the
// browser. The list, its refresh and the batch tools follow the tree after it.
TEST_F(OvixStart, ListFollowsTheTreeAfterALongRun)
{
    ASSERT_TRUE(QFile::link(OVIX_RECORD_MODULE, Dir.path() + "/dll/OvixRecord.so"));
    qputenv("OVIX_CAMERA", "synthetic");
    const auto Restore = qScopeGuard([] { qunsetenv("OVIX_CAMERA"); });
    const QString First = Dir.path() + "/first", Second = Dir.path() + "/second";
    for (const QString &Folder : {First, Second})
        QDir().mkpath(Folder);
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(64, 48);
    for (const QString &File : {First + "/a.bmp", First + "/b.bmp", Second + "/c.bmp"})
        ASSERT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0));
    const auto Listed = [this] {
        QStringList Files;
        Main->CollectBrowsedFiles(Files);
        for (QString &F : Files)
            F = QFileInfo(F).fileName();
        return Files;
    };
    Main->show();
    ASSERT_TRUE(Main->VET->BrowseTo(First));
    ASSERT_EQ(Listed(), QStringList({"a.bmp", "b.bmp"}));

    // The camera window opens and is closed.
    QTimer::singleShot(0, [] {
        if (QWidget *Form = QApplication::activeModalWidget())
            Form->close();
    });
    Main->NCamRecord->trigger();

    // The view window on a picture of the list; each frame window with its
    // first shipped item and 确定, then the animated-text window, each undone
    // with Ctrl+Z.
    const QString Shipped = QStringLiteral(OVIX_TESTDATA_DIR "/../../decorate/data/");
    for (const QString Folder : {"PhotoFrm/BigHead", "Card", "Calendar"})
        ASSERT_TRUE(testfiles::CopyTree(Shipped + Folder, Dir.path() + "/" + Folder)) << Folder.toStdString();
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteInteger("AddFrame", "Local", 1);
    }
    ASSERT_TRUE(View->ShowViewWindow(-1, First + "/a.bmp"));
    const auto Saved = FrameScreenSize;
    FrameScreenSize = [] { return QSize(1280, 1024); };
    QList<int> Applied;
    FrameWindowShown = [&](TfmAddFrame &Window) {
        QListWidget *Items = Window.Kind() <= fkBigHeadFrame ? Window.lvFrames : Window.lvCards;
        if (Items->count() > 0) {
            Items->setCurrentRow(0);
            Window.ItemSelect(true);
            Window.BtnOK->trigger();
        }
        if (Window.isVisible()) // nothing to apply: leave without one
            Window.BtnExit->trigger();
        else
            Applied << Window.Kind();
    };
    QAction *Undo = View->MenuUndo;
    ASSERT_EQ(Undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    for (const char *Name : {"MenuAddCalendar", "MenuAddCard", "MenuAddBigHead"}) {
        View->findChild<QAction *>(Name)->trigger();
        Undo->trigger();
    }
    FrameWindowShown = {};
    FrameScreenSize = Saved;
    EXPECT_EQ(Applied, QList<int>({fkCalendar, fkCard, fkBigHeadFrame}));
    // The animated text is saved (its save dialog answered with a name in the
    // first folder), previewed, and the window left.
    const QString Gif = First + "/动感.gif";
    QStringList Modals;
    TForm::SetModalHook([&](TForm &Form) {
        Modals << Form.metaObject()->className();
        if (auto *Word = qobject_cast<TfmGifWord *>(&Form)) {
            EXPECT_TRUE(Word->AddObjectFromPreset(QStringLiteral("Type=5,w=金石,Shape=1,Style=0"), true));
            Word->BtnSave->click();
            Word->BtnClose->click();
        } else if (auto *Save = qobject_cast<TfmSavePrompt *>(&Form)) {
            Save->bsFileName->setText(Gif);
            return int(mrOk);
        }
        return int(mrCancel);
    });
    View->findChild<QAction *>("MenuGifWord")->trigger();
    TForm::SetModalHook({});
    EXPECT_TRUE(Modals.contains("TfmSavePrompt")) << Modals.join(',').toStdString();
    Undo->trigger();
    View->tBtnReturnBrowModeClick(nullptr);
    ASSERT_TRUE(Main->isVisible());

    // The user clicks the other folder in the tree.
    ASSERT_TRUE(Main->VET->BrowseTo(Dir.path()));
    ASSERT_TRUE(ClickTreeFolder(Main->VET, QStringLiteral("second")));
    EXPECT_EQ(Main->VETComboBox->currentText(), Second);
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Second);
    EXPECT_EQ(Listed(), QStringList{"c.bmp"});
    Main->MenuRefresh->trigger();
    EXPECT_EQ(Listed(), QStringList{"c.bmp"});
}

// Qt's own buttons speak Chinese.
TEST_F(OvixStart, QtTextsAreChinese)
{
    EXPECT_TRUE(QtChineseTextsInstalled());
    QMessageBox Box(QMessageBox::Question, "Ovix", "?", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(Box.button(QMessageBox::Ok)->text(), "确定");
    EXPECT_EQ(Box.button(QMessageBox::Cancel)->text(), "取消");
}

// The save dialog lists from the main list's thumbnail cache.
TEST_F(OvixStart, SaveDialogUsesTheMainWindowsCache)
{
    TfmSavePrompt Dialog;
    EXPECT_EQ(Dialog.MyFileLB->ThumbsOptions().CacheOptions().GetCentralFolder(),
              Main->MyFileLB->ThumbsOptions().CacheOptions().GetCentralFolder());
    EXPECT_FALSE(Main->MyFileLB->ThumbsOptions().CacheOptions().GetCentralFolder().isEmpty());
}

// Leaving edited pictures asks with the save dialog; a save that fails keeps the edits.
TEST_F(OvixStart, UnsavedEditsAskWithTheSaveDialog)
{
    struct Case {
        int Answer;
        int Expected;
        bool StillModified;
    };
    // Overwriting "a.bmp" works; saving under an empty chosen name cannot.
    for (const Case &C : {Case{spDontSave, spDontSave, false}, Case{spCancel, spCancel, true},
                          Case{spOverwrite, spOverwrite, false}, Case{spSaveAs, spCancel, true}}) {
        ShowEditedPicture(C.Answer);
        EXPECT_EQ(View->ConfirmDiscardEdits(true), C.Expected) << C.Answer;
        EXPECT_EQ(MyViewContent.Modified, C.StillModified) << C.Answer;
        EXPECT_EQ(Asked.value(0), "图像已修改，请确定是否继续当前操作？");
        Asked.clear();
        ResetUndoList(View->UndoList);
    }
}

// A file handed over by a second start while the view window holds edits: after
// 不保存 the handed file is shown, even when the list has not picked it up yet.
TEST_F(OvixStart, HandedFileIsShownAfterTheSaveQuestion)
{
    ShowEditedPicture(spDontSave);
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Dir.path() + "/pics"));
    ASSERT_EQ(Main->MyFileLB->RootChildCount(), 1);
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(24, 16);
    const QString Handed = Dir.path() + "/pics/handed.bmp";
    ASSERT_TRUE(SavePictureFile(Picture, Handed, 0, QString(), 5, 0, 0));
    ASSERT_EQ(Main->WMCopyData(QFile::encodeName(Handed)), 1);
    QDeadlineTimer Until(60000);
    while (MyViewContent.ViewInfo.FileName != Handed && !Until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Asked.value(0), "图像已修改，请确定是否继续当前操作？");
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Handed);
    EXPECT_EQ(View->Image1->Picture().Width(), 24);
    EXPECT_FALSE(MyViewContent.Modified);
}

// A picture handed over that the view window shows whole: its load begins with
// the message, the window hidden or shown, and the open shows what the window's
// own load gives.
TEST_F(OvixStart, HandedSmallPictureLoadsWholeAsItArrives)
{
    ASSERT_TRUE(View->ViewHidden);
    MyViewContent.SizeMode = 0;
    QDir().mkpath(Dir.path() + "/pics");
    QImage Picture(60, 40, QImage::Format_ARGB32);
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x)
            Picture.setPixel(x, y, qRgba(x * 4, y * 6, 90, 40 + x * 3));
    for (const bool TakeEarly : {true, false}) {
        SCOPED_TRACE(TakeEarly ? "taken by the test" : "taken by the open");
        const QString Handed = Dir.path() + (TakeEarly ? "/pics/early.png" : "/pics/open.png");
        ASSERT_TRUE(Picture.save(Handed, "PNG"));
        ASSERT_EQ(Main->WMCopyData(QFile::encodeName(Handed)), 1);
        if (TakeEarly) {
            EXPECT_NE(TakeWholeStartPicture(Handed), nullptr);
        }
        QDeadlineTimer Until(60000);
        while ((MyViewContent.ViewInfo.FileName != Handed || View->ViewHidden) && !Until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(MyViewContent.ViewInfo.FileName, Handed);
        ASSERT_FALSE(View->ViewHidden);
        TBitmap Own;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Own, Handed, Index, Count, 1));
        const TBitmap &Shown = View->Image1->Picture().Bitmap();
        ASSERT_EQ(QSize(Shown.Width(), Shown.Height()), QSize(Own.Width(), Own.Height()));
        ASSERT_EQ(Shown.PixelFormat(), Own.PixelFormat());
        EXPECT_EQ(Own.PixelFormat(), pf32bit);
        const size_t Bytes = size_t(Own.Width()) * (Own.PixelFormat() == pf32bit ? 4 : 3);
        for (int y = 0; y < Own.Height(); ++y)
            ASSERT_EQ(std::memcmp(Shown.ScanLine(y), Own.ScanLine(y), Bytes), 0) << y;
        EXPECT_EQ(View->Panel_3->text(), QStringLiteral("60x40"));
        EXPECT_EQ(TakeWholeStartPicture(Handed), nullptr);
    }
}

// A picture handed over to the shown view window: its reduced decode begins with
// the message, before the queued open runs, and the open shows the picture
// reduced with the whole picture's size and leaves nothing behind; a size mode
// that shows no reduced picture begins none.
TEST_F(OvixStart, HandedPictureDecodesReducedAsItArrives)
{
    ShowSmallPicture();
    const QSize Box = View->ViewBoxSize();
    ASSERT_GE(Box.width(), 16);
    ASSERT_GE(Box.height(), 16);
    const int W = Box.width() * 2 + 16, H = Box.height() * 2 + 16;
    QImage Picture(W, H, QImage::Format_RGB32);
    Picture.fill(Qt::blue);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x)
            Picture.setPixel(x, y, qRgb(255, 0, 0));
    const QString Handed = Dir.path() + "/pics/big.jpg";
    ASSERT_TRUE(Picture.save(Handed, "JPEG", 95));
    // The width shown while the whole picture was still being made, read as its
    // result reaches the window: a pass of the event loop may show the reduced
    // picture and replace it at once.
    struct TShownBeforeFull : QObject {
        TfmView *Window = nullptr;
        QString File;
        int Width = 0;
        bool eventFilter(QObject *, QEvent *Event) override
        {
            if (Event->type() == QEvent::MetaCall && Window->FullPicturePending() &&
                MyViewContent.ViewInfo.FileName == File)
                Width = Window->Image1->Picture().Width();
            return false;
        }
    } BeforeFull;
    BeforeFull.Window = View;
    BeforeFull.File = Handed;
    View->installEventFilter(&BeforeFull);
    const auto WaitWhole = [&] {
        QDeadlineTimer Until(60000);
        while ((MyViewContent.ViewInfo.FileName != Handed || View->FullPicturePending() ||
                View->Image1->Picture().Width() != W) &&
               !Until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return MyViewContent.ViewInfo.FileName == Handed && View->Image1->Picture().Width() == W;
    };
    const int Reduced = (W + 1) / 2;

    struct Case {
        int SizeMode;
        bool TakeEarly; // the test takes the early decode before the open runs
        int ShownFirst; // the width shown before the whole picture, 0 for none
    };
    for (const Case &C : {Case{0, true, Reduced}, Case{0, false, Reduced}, Case{1, true, 0}}) {
        ShowSmallPicture();
        MyViewContent.SizeMode = uint8_t(C.SizeMode);
        BeforeFull.Width = 0;
        ASSERT_EQ(Main->WMCopyData(QFile::encodeName(Handed)), 1) << C.SizeMode;
        int FullW = 0, FullH = 0;
        if (C.TakeEarly) {
            const std::unique_ptr<TBitmap> Early = TakeStartPicture(Handed, Box, FullW, FullH);
            ASSERT_EQ(Early != nullptr, C.SizeMode == 0);
            if (Early) {
                EXPECT_EQ(QSize(FullW, FullH), QSize(W, H));
                EXPECT_EQ(QSize(Early->Width(), Early->Height()), QSize(Reduced, (H + 1) / 2));
            }
        }
        ASSERT_TRUE(WaitWhole()) << C.SizeMode << " " << View->Image1->Picture().Width();
        EXPECT_EQ(BeforeFull.Width, C.ShownFirst) << C.SizeMode << " " << C.TakeEarly;
        TBitmap &Shown = View->Image1->Picture().Bitmap();
        const QColor Left = TColorToQColor(Shown.Canvas().Pixels(Shown.Width() / 4, Shown.Height() / 2));
        const QColor Right = TColorToQColor(Shown.Canvas().Pixels(Shown.Width() * 3 / 4, Shown.Height() / 2));
        EXPECT_GT(Left.red(), 200);
        EXPECT_LT(Left.blue(), 60);
        EXPECT_GT(Right.blue(), 200);
        EXPECT_LT(Right.red(), 60);
        EXPECT_EQ(View->Panel_3->text(), QStringLiteral("%1x%2").arg(W).arg(H));
        // Nothing is left waiting to be taken.
        EXPECT_EQ(TakeStartPicture(Handed, Box, FullW, FullH), nullptr);
    }
    View->removeEventFilter(&BeforeFull);
}

// A 另存为 that fails: the next save dialog opens where the last good save
// went, not where the failed one was.
TEST_F(OvixStart, SaveDialogKeepsTheLastGoodFolderAfterAFailedSave)
{
    ShowEditedPicture(spSaveAs);
    const QString Other = Dir.path() + "/其他";
    QDir().mkpath(Other);
    QDir().mkpath(Dir.path() + "/出错/a.jpg"); // a folder where the file would go
    for (const QString &Target : {Dir.path() + "/出错/a.jpg", Dir.path() + "/不存在/子/b.jpg"}) {
        {
            // The last good save was elsewhere.
            TmhQuickIni Ini(Dir.path() + "/OvixSetup.ini");
            Ini.WriteString("SavePrompt", "Path", WideToAnsiPath(Other));
        }
        View->SaveDialog = [Target](const TBitmap *, const QString &, const QString &, const QString &,
                                             const QString &, bool, bool, int, QString &FileName, int &, bool &) {
            FileName = Target;
            return int(spSaveAs);
        };
        Boxes.clear();
        View->MenuSaveAsClick(View);
        EXPECT_TRUE(MyViewContent.Modified);
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].contains(Target)) << qPrintable(Boxes[0]);
        TfmSavePrompt Next;
        Next.Setup(nullptr, QString(), QStringLiteral("保存"), QStringLiteral("JPEG|*.jpg"), QString(), false, false, 1);
        EXPECT_EQ(QDir::cleanPath(Next.RememberedFolder()), Other) << qPrintable(Target);
    }
}

TEST_F(OvixStart, NewPictureOpensTheViewWindow)
{
    SetFolderText(FolderData.CaptureFolder, WideToAnsiPath(Dir.path() + "/capture"));
    QDir().mkpath(Dir.path() + "/capture");
    ASSERT_TRUE(View->ShowViewWindow(-2, QString()));
    EXPECT_EQ(View->ViewMode, vmNewPicture);
    EXPECT_GT(View->Image1->Picture().Width(), 0);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Dir.path() + "/capture/新建图片.jpg");
}

// The frame button and a frame tool asked for by the main window open the
// frame window on the view window's picture with their kind; the window's
// applies are the view window's undo steps.
TEST_F(OvixStart, FrameCommandsOpenTheFrameWindow)
{
    SetFolderText(FolderData.CaptureFolder, WideToAnsiPath(Dir.path() + "/capture"));
    QDir().mkpath(Dir.path() + "/capture");
    ASSERT_TRUE(View->ShowViewWindow(-2, QString()));
    const auto Saved = FrameScreenSize;
    FrameScreenSize = [] { return QSize(1280, 1024); };
    QList<int> Kinds;
    FrameWindowShown = [&](TfmAddFrame &Window) {
        Kinds << Window.Kind();
        EXPECT_EQ(&Window.Picture(), &View->Image1->Picture().Bitmap());
        EXPECT_EQ(Window.Owner, View);
        Window.BtnExit->trigger();
    };
    QAction *Button = View->findChild<QAction *>("tBtnAddFrame");
    ASSERT_TRUE(Button);
    ASSERT_TRUE(Button->isEnabled());
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteInteger("AddFrame", "FrameType", 0);
    }
    Button->trigger();
    // Frame tools the main window asked for before the window opened.
    for (int Kind : {5, 2}) {
        View->PendingFrameKind = Kind;
        View->RunPendingFrameTool();
    }
    View->findChild<QAction *>("MenuAddFreeBack")->trigger();
    FrameWindowShown = {};
    FrameScreenSize = Saved;
    EXPECT_EQ(Kinds, QList<int>({fkPhotoFrame, fkCalendar, fkPhotoFrame, fkFreeCard2}));
}

// The rotate, slide-show, wallpaper and cut-out commands as the running
// program reaches them: the view window's buttons, the main window's
// wallpaper item and the stamp window's cut-out button.
TEST_F(OvixStart, RotationWallpaperSlideShowAndCutOutAreReached)
{
    ShowEditedPicture(spCancel);
    TBitmap &Shown = View->Image1->Picture().Bitmap();
    ASSERT_TRUE(View->tBtnRotate->isEnabled());
    ASSERT_TRUE(View->tBtnSlide->isEnabled());
    View->tBtnRotate->trigger();
    EXPECT_EQ(QSize(Shown.Width(), Shown.Height()), QSize(30, 40));

    QStringList Folders;
    View->PlaySlides = [&](const QString &Folder, int, const QString &, TStringList *, TColor) { Folders << Folder; };
    // The main window's folder page on the test folder.
    ASSERT_EQ(Main->PageFolder->currentIndex(), 0);
    ASSERT_TRUE(Main->VET->BrowseTo(Dir.path()));
    // The picture was opened as a cache file, which has no slide show.
    View->tBtnSlide->trigger();
    EXPECT_TRUE(Folders.isEmpty());
    View->ViewMode = vmBrowse;
    View->tBtnSlide->trigger();
    EXPECT_EQ(Folders, QStringList{Dir.path() + "/"});

    // The main window's wallpaper items go through the view window.
    SetFolderText(FolderData.WindowsFolder, WideToAnsiPath(Dir.path() + "/win/"));
    SetDesktopCommandRunner([](const QString &, const QStringList &) { return true; });
    QAction Centre;
    SetTag(&Centre, 0);
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Dir.path() + "/pics/a.bmp"));
    Main->NSetWallPaperCenterClick(&Centre);
    SetDesktopCommandRunner({});
    FolderData.WindowsFolder[0] = 0;
    EXPECT_TRUE(QFileInfo::exists(Dir.path() + "/win/OvixWallPaper.bmp"));

    // The stamp window's cut-out button opens the editor on its file.
    RecompositScreenWidth = [] { return 1280; };
    const QString Picture = Dir.path() + "/pics/a.bmp", Mark = Dir.path() + "/mark.png";
    bool Opened = false;
    QTimer::singleShot(0, [&] {
        TfmRecomposit *Editor = RecompositDialog();
        ASSERT_NE(Editor, nullptr);
        Opened = true;
        EXPECT_EQ(Editor->Purpose(), 0);
        Editor->SaveFileDialog = [Mark](const QString &, const QString &) { return Mark; };
        Editor->tBtnOK->trigger();
    });
    const auto SavedSelect = StampSelectOnePicture;
    StampSelectOnePicture = [Picture] { return Picture; };
    {
        TfmAddStamp Stamps;
        Stamps.ViewHost = &View->StampHost();
        Stamps.Setup(Shown, Picture, 0);
        Stamps.btnCutStamp->click();
        EXPECT_EQ(QFileInfo(Stamps.Composer.StampList.value(0)).fileName(), QStringLiteral("mark.png"));
    }
    StampSelectOnePicture = SavedSelect;
    RecompositScreenWidth = nullptr;
    EXPECT_TRUE(Opened);
}

// Files dropped on the view window go to the main window's drop handler,
// which hands the first known one to the (hidden) view window: the main
// window shows it in its folder.
TEST_F(OvixStart, DropsOnTheViewWindowOpenTheFirstKnownFile)
{
    ASSERT_TRUE(View->ViewHidden);
    EXPECT_TRUE(View->acceptDrops());
    QDir().mkpath(Dir.path() + "/notes");
    QDir().mkpath(Dir.path() + "/pics");
    const QString Notes = Dir.path() + "/notes/notes.txt", Picture = Dir.path() + "/pics/b.jpg";
    {
        QFile File(Notes);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    QImage Small(8, 6, QImage::Format_RGB32);
    Small.fill(Qt::red);
    ASSERT_TRUE(Small.save(Picture, "JPG"));
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Notes), QUrl::fromLocalFile(Picture)});
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    // Only a drag of the platform reaches the handler through the event loop.
    struct TDropProbe : TfmView {
        static void Deliver(TfmView *Window, QDropEvent *Event)
        {
            void (TfmView::*Handler)(QDropEvent *) = &TDropProbe::dropEvent;
            (Window->*Handler)(Event);
        }
    };
    TDropProbe::Deliver(View, &Drop);
    EXPECT_EQ(QDir::cleanPath(OvixConfig.BrowseFolder), QDir::cleanPath(Dir.path() + "/pics"));
    const std::vector<TExplorerNode *> Selected = Main->MyFileLB->SelectedNodes();
    ASSERT_EQ(Selected.size(), 1u);
    EXPECT_EQ(Selected.front()->NS.FullPath, Picture);
}

// The tray's exit and the end of the session go through a view window in
// front, which asks about its unsaved edits.
TEST_F(OvixStart, ExitWithTheViewWindowInFront)
{
    ShowEditedPicture(spCancel);
    ASSERT_TRUE(ViewWindowShown());
    EXPECT_FALSE(Main->WMQueryEndSession());
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_FALSE(ExitCommitted);
    EXPECT_TRUE(ViewWindowShown());
    EXPECT_EQ(Main->WMRemoteExit(), 0);

    View->SaveDialog = [](const TBitmap *, const QString &, const QString &, const QString &, const QString &, bool,
                          bool, int, QString &, int &, bool &) { return int(spDontSave); };
    EXPECT_TRUE(Main->WMQueryEndSession());
    EXPECT_TRUE(ExitCommitted);
    EXPECT_EQ(ExitMode, 1);
    EXPECT_FALSE(ViewWindowShown());
}

// The tool menu's options and file-association items open the options dialog
// at their page; favourites resolve their ".lnk" links.
TEST_F(OvixStart, OptionsDialogAndFavouritesAreWired)
{
    // The association page reads the desktop's tables: a temporary home.
    const QByteArray Config = qgetenv("XDG_CONFIG_HOME"), Data = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path() + "/xdg-config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/xdg-data"));
    const auto Restore = qScopeGuard([&] {
        for (const auto &[Name, Value] : {std::pair{"XDG_CONFIG_HOME", Config}, {"XDG_DATA_HOME", Data}}) {
            if (Value.isEmpty())
                qunsetenv(Name);
            else
                qputenv(Name, Value);
        }
    });
    QList<int> Pages;
    for (QAction *Item : {Main->MenuSetup, Main->MenuFileAssociation}) {
        ASSERT_TRUE(Item->isEnabled());
        QTimer::singleShot(0, [&] {
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *Form = qobject_cast<TfmSetup *>(W); Form && Form->isVisible()) {
                    Pages << Form->PageControl1->currentIndex();
                    Form->BtnCancel->click();
                }
        });
        Item->trigger();
    }
    EXPECT_EQ(Pages, (QList<int>{0, 1}));

    const QString Root = AnsiToWide(FolderText(FolderData.FavoritesFolder));
    ASSERT_TRUE(QFile::link(Dir.path(), Root + "/程序.lnk"));
    // The favourites menu lists the shortcut; its item browses to the target.
    emit Main->MenuFavorite->aboutToShow();
    QAction *Shortcut = nullptr;
    for (QAction *Item : Main->MenuFavorite->actions())
        if (Item->text() == "程序")
            Shortcut = Item;
    ASSERT_NE(Shortcut, nullptr);
    Shortcut->trigger();
    EXPECT_EQ(Main->MyFileLB->RootFolder(), QDir::cleanPath(Dir.path()));
    // The view window's "choose a program" reaches the main window's list.
    const QString Program = Dir.path() + "/viewer-tool";
    { QFile F(Program); ASSERT_TRUE(F.open(QIODevice::WriteOnly)); }
    QStringList Started;
    Main->StartProgram = [&](const QString &P, const QStringList &Args) {
        Started << P << Args;
        return true;
    };
    Main->SelectProgramFile = [&] { return Program; };
    MyViewContent.ViewInfo.FileName = Dir.path() + "/x.jpg";
    View->findChild<QAction *>("N54")->trigger();
    EXPECT_EQ(Started, (QStringList{Program, Dir.path() + "/x.jpg"}));
    EXPECT_EQ(Main->ExternalPrograms(), QStringList{Program});
}

// "动效文字" of the view window's 相框娱乐 menu opens the animated text window
// on the shown picture.
TEST_F(OvixStart, AnimatedTextOpensFromTheViewWindow)
{
    ShowEditedPicture(0);
    ASSERT_NE(View->MenuGifWord, nullptr);
    EXPECT_TRUE(View->MenuDazzle->actions().contains(View->MenuGifWord));
    EXPECT_TRUE(View->MenuGifWord->isEnabled());
    QString Caption;
    QSize Picture;
    bool StoreIsWebView = false;
    QTimer::singleShot(0, [&] {
        if (auto *Form = qobject_cast<TfmGifWord *>(QApplication::activeModalWidget())) {
            Caption = Form->Caption();
            Picture = QSize(Form->ViewPicture.Width(), Form->ViewPicture.Height());
            // The presets come from the store page: a real page view.
            StoreIsWebView = qobject_cast<TWebView *>(Form->Browser) != nullptr;
            Form->close();
        }
    });
    View->MenuGifWord->trigger();
    EXPECT_EQ(Caption, "动效文字");
    EXPECT_EQ(Picture, QSize(40, 30));
    EXPECT_TRUE(StoreIsWebView);
}

// The main window's "动效文字" opens it on the previewed picture.
TEST_F(OvixStart, AnimatedTextOpensFromTheMainWindow)
{
    const QString File = PreviewPicture();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(Main->NGifWord, nullptr);
    EXPECT_TRUE(Main->MenuCoolZone->actions().contains(Main->NGifWord));
    QSize Shown;
    QTimer::singleShot(0, [&] {
        if (auto *Form = qobject_cast<TfmGifWord *>(QApplication::activeModalWidget())) {
            Shown = QSize(Form->ViewPicture.Width(), Form->ViewPicture.Height());
            Form->close();
        }
    });
    Main->NGifWord->trigger();
    EXPECT_EQ(Shown, QSize(64, 48));
}

// The animated doodles and flashing styles open from both windows' 相框娱乐
// menus and from the stamp window's shortcut (through the view window); the
// album builder from the main window's 幻灯片 menu.
TEST_F(OvixStart, GifToolsAndAlbumBuilderOpenFromTheirCommands)
{
    ShowEditedPicture(0);
    const QString File = PreviewPicture();
    ASSERT_FALSE(HasFailure());
    // The caption of the modal window each command opened, which is closed again.
    auto Opened = [](const std::function<void()> &Command) {
        QString Caption;
        QTimer::singleShot(0, [&] {
            if (auto *Form = qobject_cast<TForm *>(QApplication::activeModalWidget())) {
                Caption = Form->objectName();
                Form->close();
            }
        });
        Command();
        return Caption;
    };
    ASSERT_NE(View->MenuGifDoodle, nullptr);
    ASSERT_NE(View->NGifAbnormality, nullptr);
    EXPECT_TRUE(View->MenuDazzle->actions().contains(View->MenuGifDoodle));
    EXPECT_EQ(Opened([&] { View->MenuGifDoodle->trigger(); }), "fmAddGifDoodle");
    EXPECT_EQ(Opened([&] { View->NGifAbnormality->trigger(); }), "fmGifAbnormality");
    // The stamp window's shortcuts close it and open the animated doodles or text.
    for (const auto &[Shortcut, Tool] : {std::pair<int, QString>{stCloseGifDoodle, "fmAddGifDoodle"},
                                         std::pair<int, QString>{stCloseGifWord, "fmGifWord"}}) {
        QStringList Forms;
        TForm::SetModalHook([&Forms, Shortcut = Shortcut](TForm &Form) {
            Forms << Form.objectName();
            if (Forms.size() == 1)
                Form.SetTag(Shortcut);
            return int(mrCancel);
        });
        View->MenuStampClick(0);
        TForm::SetModalHook({});
        EXPECT_EQ(Forms, QStringList({"fmAddStamp", Tool}));
    }
    ASSERT_NE(Main->NGifDoodle, nullptr);
    EXPECT_TRUE(Main->MenuCoolZone->actions().contains(Main->NGifAbnormality));
    EXPECT_EQ(Opened([&] { Main->NGifDoodle->trigger(); }), "fmAddGifDoodle");
    EXPECT_EQ(Opened([&] { Main->NGifAbnormality->trigger(); }), "fmGifAbnormality");
    for (QAction *Item : Main->MenuFileToAlbum) {
        ASSERT_NE(Item, nullptr);
        EXPECT_TRUE(Main->MenuSlide->actions().contains(Item));
        EXPECT_EQ(Opened([Item] { Item->trigger(); }), "fmAlbumExe") << Item->text().toStdString();
    }
}

// Without a configured material store the animated doodles open on the
// local stickers; the remembered choice of the online ones is kept for later.
TEST_F(OvixStart, AnimatedDoodlesOpenOnLocalStickersWithoutAStore)
{
    ASSERT_FALSE(OnlineServiceConfigured(TOnlineService::osStore));
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix2.ini");
        Ini.WriteBool("GifDoodle", "Local", false);
    }
    const QString File = PreviewPicture();
    ASSERT_FALSE(HasFailure());
    bool Opened = false, Local = false, LocalShown = false, StoreShown = true;
    QTimer::singleShot(0, [&] {
        if (auto *Form = qobject_cast<TfmAddGifDoodle *>(QApplication::activeModalWidget())) {
            Opened = true;
            Local = Form->tBtnLocal->isChecked();
            LocalShown = Form->PanelLocal->isVisible();
            StoreShown = Form->Browser->isVisible();
            Form->close();
        }
    });
    Main->NGifDoodle->trigger();
    ASSERT_TRUE(Opened);
    EXPECT_TRUE(Local);
    EXPECT_TRUE(LocalShown);
    EXPECT_FALSE(StoreShown);
    TmhQuickIni Ini(Dir.path() + "/Ovix2.ini");
    EXPECT_FALSE(Ini.ReadBool("GifDoodle", "Local", true));
}

// The main window's slideshow, frame and animation commands reach the view
// window's slideshow, the frame window and the GIF tools.
TEST_F(OvixStart, ToolMenusOpenTheirWindows)
{
    for (QAction *Item : {Main->MenuAutoView, Main->MenuAutoSlide, Main->MenuSlideSetup, Main->MenuConfigSaver})
        EXPECT_TRUE(Main->MenuSlide->actions().contains(Item)) << Item->objectName().toStdString();
    EXPECT_TRUE(Main->MenuCoolZone->actions().contains(Main->MenuImageFrame->menuAction()));
    EXPECT_TRUE(Main->MenuTool->actions().contains(Main->MenuScanner));
    EXPECT_TRUE(Main->PopupTray->actions().contains(Main->TrayActiveWallpaper));

    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(64, 48);
    QDir().mkpath(Dir.path() + "/pics");
    const QString File = Dir.path() + "/pics/b.bmp";
    ASSERT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0));
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(File));

    // Slideshows run in the view window from the previewed picture.
    QStringList Starts;
    View->PlaySlides = [&](const QString &, int Source, const QString &Start, TStringList *, TColor) {
        Starts << QString::number(Source) + ":" + Start;
    };
    ASSERT_EQ(Main->PageFolder->currentIndex(), 0);
    ASSERT_TRUE(Main->VET->BrowseTo(Dir.path() + "/pics"));
    Main->MenuAutoView->trigger();
    Main->MenuAutoSlide->trigger();
    EXPECT_EQ(Starts, QStringList({"0:" + File, "1:" + File}));
    EXPECT_EQ(View->ViewMode, vmBrowse);
    // The slideshow setup is the view window's, from the shared dialogs library.
    Main->MenuSlideSetup->trigger();
    EXPECT_TRUE(FakeLibraryLog().split('\n').contains("MyShowSlideSetup"));

    // The animation button's menu and the tray's animation items open the GIF tools.
    auto Opened = [](QAction *Command) {
        QString Caption;
        QTimer::singleShot(0, [&] {
            if (auto *Form = qobject_cast<TForm *>(QApplication::activeModalWidget())) {
                Caption = Form->objectName();
                Form->close();
            }
        });
        Command->trigger();
        return Caption;
    };
    ASSERT_EQ(Main->PopGif->actions().size(), 5);
    EXPECT_EQ(Opened(Main->PopGif->actions()[2]), "fmAddGifDoodle");
    EXPECT_EQ(Opened(Main->findChild<QAction *>("NTrayGif3")), "fmGifWord");

    // The frame button opens the view window, which starts the frame tool.
    const auto Saved = FrameScreenSize;
    FrameScreenSize = [] { return QSize(1280, 1024); };
    QList<int> Kinds;
    FrameWindowShown = [&](TfmAddFrame &Window) {
        Kinds << Window.Kind();
        Window.BtnExit->trigger();
    };
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteInteger("AddFrame", "FrameType", 0);
    }
    // The previewed picture is an entry of the browsed list.
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Dir.path() + "/pics"));
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(File));
    Main->MenuAddCalendar->trigger();
    // The view window opens from the timer pool and starts the tool from its own timer.
    QDeadlineTimer Until(120000);
    while (Kinds.isEmpty() && !Until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    FrameWindowShown = {};
    FrameScreenSize = Saved;
    EXPECT_TRUE(View->isVisible());
    EXPECT_EQ(Kinds, QList<int>{fkCalendar});
}

// The start-up thread's call fills the filter catalogue there; the menu and
// its tree follow on the window's thread.
TEST_F(OvixStart, StartupThreadBuildsTheFilterMenu)
{
    QDir().mkpath(Dir.path() + "/PSFilter");
    ASSERT_TRUE(QFile::copy(OVIX_TEST_FILTER, Dir.path() + "/PSFilter/TestFilter.8bf"));
    ++ThreadCount;
    QPointer<TThrPSInit> Worker(new TThrPSInit);
    const auto Done = qScopeGuard([&Worker] { delete Worker.data(); });
    Worker->start();
    ASSERT_TRUE(Worker->wait(QDeadlineTimer(60000)));
    EXPECT_EQ(View->MenuPSFilter->actions().size(), 3);
    QCoreApplication::sendPostedEvents(View);
    ASSERT_EQ(View->MenuPSFilter->actions().size(), 4);
    EXPECT_EQ(View->MenuPSFilter->actions()[3]->text(), "Test");
    EXPECT_EQ(View->tvPSFilter->topLevelItemCount(), 1);
}

TEST_F(OvixStart, EveryCommandReachesAHandler)
{
    const QStringList Faults = CheckCommands(Main.get(), "Ovix") + CheckCommands(View, "Ovix");
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join('\n').toStdString();
}

// OvixQView as main() starts it.
// A program's start-up wiring registers the picture classes: a WBMP and an SGI
// picture load through them. Each check runs in a process of its own, where
// nothing but that program's wiring has registered classes.
// The check's process ends with _exit, so it removes its folders itself (BeforeExit).
void ExpectPictureClasses(const std::function<void()> &StartUp, const std::function<bool(const QString &)> &Shows,
                          const std::function<void()> &BeforeExit = {})
{
    QTemporaryDir Pictures;
    const QString Sgi = Pictures.filePath("a.sgi"), Wbmp = Pictures.filePath("b.wbmp");
    rarepictures::WriteSgi(Sgi, 6, 4, 200, 100, 50);
    rarepictures::WriteWbmp(Wbmp, 10, 3);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int Code = rarepictures::LoadedClass(Sgi).isEmpty() && rarepictures::LoadedClass(Wbmp).isEmpty() ? 0 : 1;
            StartUp();
            if (!rarepictures::LoadedClass(Sgi).contains("TSGIGraphic"))
                Code |= 2;
            if (!rarepictures::LoadedClass(Wbmp).contains("TWBMPImage"))
                Code |= 4;
            if (Shows && (!Shows(Sgi) || !Shows(Wbmp)))
                Code |= 8;
            if (BeforeExit)
                BeforeExit();
            Pictures.remove();
            std::fflush(nullptr);
            _exit(Code);
        },
        testing::ExitedWithCode(0), "")
        << "1: classes known before the wiring, 2: SGI, 4: WBMP, 8: not shown";
}

TEST(PictureClasses, OvixQViewRegistersThemAtStart)
{
    ExpectPictureClasses([] { InstallQViewServices(); }, nullptr);
}

TEST(PictureClasses, OvixRegistersThemAtStartAndItsViewWindowShowsThem)
{
    // Ovix as the fixture starts it, inside the check's own process.
    struct TStart : OvixStart {
        void TestBody() override {}
        TfmView *Run()
        {
            SetUpTestSuite();
            SetUp();
            return View;
        }
        void RemoveFolder() { Dir.remove(); }
    };
    std::unique_ptr<TStart> Start;
    TfmView *View = nullptr;
    ExpectPictureClasses(
        [&] {
            Start = std::make_unique<TStart>();
            View = Start->Run();
        },
        [&](const QString &File) {
            return View && View->ShowViewWindow(-1, File) && View->Image1->Picture().Bitmap().Width() > 0;
        },
        [&] {
            if (Start)
                Start->RemoveFolder();
        });
}

TEST(QViewStart, CommandsAndWaitNote)
{
    InstallQViewServices();
    EXPECT_TRUE(QtChineseTextsInstalled());
    QView::TfmView View;
    InstallQViewWindow(View);
    const QStringList Faults = CheckCommands(&View, "OvixQView");
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join('\n').toStdString();
}

} // namespace

// The main window's deferred preview click runs on the view window's timer,
// and a later post replaces it.
TEST_F(OvixStart, PostedActionsRunOnTheViewWindowsTimer)
{
    QStringList Ran;
    PostViewAction(3, 0, [&Ran] { Ran << "click"; });
    EXPECT_TRUE(ViewActionPending(3));
    EXPECT_TRUE(View->TimerActionPending(3));
    PostViewAction(3, 0, [&Ran] { Ran << "second"; });
    const QDeadlineTimer Bound(20000);
    while (View->TimerViewImg->isActive() && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(Ran, QStringList{"second"});
    PostViewAction(3, 60000, [&Ran] { Ran << "late"; });
    StopViewAction(3);
    EXPECT_FALSE(ViewActionPending(3));
    EXPECT_FALSE(View->TimerActionPending(3));
}

TEST_F(OvixStart, ScreenCaptureAndWebCommandsAreWired)
{
    // "屏幕捕捉" of the main window starts capture mode, the view window's ends it.
    ASSERT_NE(Main->MenuCaptureScreen, nullptr);
    EXPECT_EQ(Main->MenuCaptureScreen->shortcut(), QKeySequence(Qt::Key_F7));
    Main->MenuCaptureScreen->trigger();
    ASSERT_NE(fmScreenCapture, nullptr);
    EXPECT_TRUE(fmScreenCapture->isVisible());
    View->MenuCaptureScreen->trigger();
    EXPECT_EQ(fmScreenCapture, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // While it waits hidden, the tray icon ends it and gets its menu back.
    Main->MenuCaptureScreen->trigger();
    ASSERT_NE(fmScreenCapture, nullptr);
    fmScreenCapture->SetTrigger(2);
    fmScreenCapture->Button1Click();
    EXPECT_TRUE(fmScreenCapture->isHidden());
    EXPECT_EQ(Main->TrayIcon->contextMenu(), nullptr);
    emit Main->TrayIcon->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(fmScreenCapture, nullptr);
    EXPECT_EQ(Main->TrayIcon->contextMenu(), Main->PopupTray);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The portal's album lines reach the view window's web-album menu.
    ASSERT_EQ(PortalWorkerHost(), static_cast<TPortalWorkerHost *>(Main.get()));
    PortalWorkerHost()->RebuildWebAlbumMenus({QStringLiteral("7,相册")});
    EXPECT_TRUE(View->MenuWebAlbum->menuAction()->isVisible());
}

TEST_F(OvixStart, UpdateMenuStartsTheUpdater)
{
    // A stand-in manager that notes its arguments.
    const QString Manager = Dir.path() + "/OvixMan";
    {
        QFile Script(Manager);
        ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
        Script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    }
    QFile::setPermissions(Manager, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Main->MenuUpdate->trigger();
    QFile Args(Dir.path() + "/args.txt");
    const QDeadlineTimer Bound(20000);
    while (!(Args.exists() && Args.size() > 0) && !Bound.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(Args.open(QIODevice::ReadOnly));
    EXPECT_EQ(Args.readAll().trimmed(), "0");
}

// OvixMan as main() starts it: each job opens its window, and every button of
// the updater window reaches a handler.

TEST(ManStart, JobsOpenTheirWindows)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Folder = Dir.path() + "/";
    QDir().mkpath(Dir.path() + "/run");
    QFile::setPermissions(Dir.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path() + "/run"));
    TRegistry::SetStoreFolder(Dir.path() + "/registry");
    TLocalHttpServer Server;
    Server.Reply("/Ovix/update/cnfg.htm", 200, "text/plain", "3.6.0.0\r\nlist.txt\r\n0\r\n");
    {
        QFile Ini(Folder + "OvixSetup.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        // A configured update service: its host and the key its lists are signed with.
        Ini.write("[Update]\r\nHost=" + Server.Url("").toUtf8() +
                  "\r\nPublicKey=" + QByteArray(32, '\x01').toBase64() + "\r\n");
    }

    TManRun Update = StartOvixMan({"0"}, Folder, nullptr);
    ASSERT_TRUE(Update.RunLoop);
    ASSERT_TRUE(Update.Update);
    EXPECT_TRUE(Update.Update->isVisible());
    EXPECT_EQ(Update.Update->Caption(), QStringLiteral("Ovix 智能升级"));
    // Disconnecting answers whether a handler was connected (the window goes next).
    for (QPushButton *Button : Update.Update->findChildren<QPushButton *>())
        EXPECT_TRUE(QObject::disconnect(Button, &QPushButton::clicked, nullptr, nullptr))
            << Button->objectName().toStdString();
    delete Update.Update.data();

    TManRun Wait = StartOvixMan({"OvixP5", QStringLiteral("请稍候")}, Folder, nullptr);
    ASSERT_TRUE(Wait.RunLoop && Wait.Wait);
    EXPECT_TRUE(Wait.Wait->isVisible());
    delete Wait.Wait.data();
    TRegistry::SetStoreFolder(QString());
}

// The view window's "文字" button opens the stamp window on the shown picture;
// OK with a typed text composes it into the picture as one undo step and keeps
// the text in "Ovix.ini".
TEST_F(OvixStart, TextButtonOpensTheStampWindow)
{
    ShowEditedPicture(spDontSave);
    ResetUndoList(View->UndoList);
    QAction *Text = View->findChild<QAction *>("tBtnText");
    ASSERT_NE(Text, nullptr);
    ASSERT_TRUE(Text->isEnabled());
    QString Caption;
    bool Stayed = false;
    QTimer::singleShot(0, [&] {
        auto *Form = dynamic_cast<TfmAddStamp *>(QApplication::activeModalWidget());
        if (!Form)
            Form = OpenWindow<TfmAddStamp>();
        ASSERT_NE(Form, nullptr);
        Caption = Form->Caption();
        Form->FirstActivate();
        Form->BtnOKClick(); // nothing typed yet
        Stayed = Form->isVisible();
        Form->MemoWord->setPlainText("Hi");
        Form->BtnOKClick();
    });
    Text->trigger();
    EXPECT_EQ(Caption, "添加水印/文字");
    EXPECT_TRUE(Stayed);
    EXPECT_TRUE(Boxes.contains("请添加需要的文字！"));
    EXPECT_TRUE(HasUndoSteps(View->UndoList));
    TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
    EXPECT_EQ(Ini.ReadString("AddWord", "MemoWord1", ""), "#72#105");
}

// The batch window opens from the view window's and the main window's batch
// commands, batch rename from the main window's rename button.
TEST_F(OvixStart, BatchCommandsOpenTheBatchWindowAndRename)
{
    const struct {
        QWidget *Window;
        const char *Command;
        QString Caption;
    } Cases[] = {
        {View, "tBtnBatch", "批量处理"},
        {Main.get(), "N37", "批量处理"},
        {Main.get(), "ToolButton2", "批量压缩"},
        {Main.get(), "tBtnBatchRename", "批量更名"},
    };
    for (const auto &C : Cases) {
        QAction *Command = C.Window->findChild<QAction *>(C.Command);
        ASSERT_NE(Command, nullptr) << C.Command;
        ASSERT_TRUE(Command->isEnabled()) << C.Command;
        QString Caption;
        QTimer::singleShot(0, [&Caption] {
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *F = dynamic_cast<TForm *>(W); F && F->isVisible() &&
                    (dynamic_cast<TfmBatchOperate *>(F) || dynamic_cast<TfmBatchRename *>(F))) {
                    Caption = F->Caption();
                    F->SetModalResult(mrCancel);
                }
        });
        Command->trigger();
        EXPECT_EQ(Caption, C.Caption) << C.Command;
    }
}

// The main window's rename with nothing selected: "开始更名" asks for pictures
// and the window stays for "添加".
TEST_F(OvixStart, BatchRenameWithoutPicturesAsksForThem)
{
    QAction *Command = Main->findChild<QAction *>("tBtnBatchRename");
    ASSERT_NE(Command, nullptr);
    bool Shown = false, Stayed = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *F = dynamic_cast<TfmBatchRename *>(W); F && F->isVisible()) {
                Shown = F->RowCount() == 0;
                F->BtnOK->click();
                Stayed = F->isVisible();
                F->BtnCancel->click();
            }
    });
    Command->trigger();
    EXPECT_TRUE(Shown);
    EXPECT_TRUE(Stayed);
    EXPECT_EQ(Boxes, QStringList{"请选择准备处理的图片！"});
    EXPECT_FALSE(QFile::exists(Dir.path() + "/brTemplate.ovct"));
}

// The "网店相册" page as the start-up makes it on the main window: "浏览" lists
// another user's albums through the program folder's album plug-in.
TEST_F(OvixStart, WebAlbumPageBrowsesThroughTheProgramsAlbumPlugin)
{
    ASSERT_NE(WebAlbumPage, nullptr);

    TLocalHttpServer Service;
    QImage Cover(20, 20, QImage::Format_RGB32);
    Cover.fill(Qt::red);
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Cover.save(&Buffer, "PNG");
    Service.Reply("/c/1.png", 200, "image/png", Png);
    Service.Reply("/OvixFunc/ListFolder.asp", 200, "text/plain",
                  "ViewID=ann\r\nAlbumID[0]=1;\r\nAlbumInfo[1]=[\"" + Service.Url("/c/1.png").toLatin1() +
                      "\",1,2,Trip,x];\r\n");
    SetAlbumBase(Service.Url(""));
    QDir().mkpath(Dir.path() + "/Search");
    ASSERT_TRUE(QFile::copy(OVIX_ALBUM_MODULE, Dir.path() + "/Search/AlbumOvix.so"));

    Main->PageFolder->setCurrentIndex(2);
    Main->EditWebAlbumUser->setText("ann");
    Main->btnWebAlbumView->click();
    const QDeadlineTimer Bound(60000); // a safety net only
    while (Main->lvWebAlbumFolder->count() == 0 && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(Main->lvWebAlbumFolder->count(), 1);
    EXPECT_EQ(Main->lvWebAlbumFolder->item(0)->text(), QStringLiteral("Trip(2)"));
    EXPECT_TRUE(Boxes.isEmpty());
    FreeWebAlbumLists();
}

// "分享到QQ" (Ctrl+Q) of the view window hands the shown picture over: the
// picture goes to the clipboard and the user is told to paste it.
TEST_F(OvixStart, ViewShareKeyPutsThePictureOnTheClipboard)
{
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path()));
    ShowSmallPicture();
    ASSERT_FALSE(HasFailure());
    QApplication::clipboard()->clear();
    ASSERT_EQ(View->QQ1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    ASSERT_TRUE(View->QQ1->isEnabled());
    View->QQ1->trigger();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！")});
    const QMimeData *Data = QApplication::clipboard()->mimeData();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(qvariant_cast<QImage>(Data->imageData()).size(), QSize(40, 30));
    EXPECT_TRUE(QFile::exists(Dir.path() + "/p2qq.jpg"));
    FolderData.WorkFolder[0] = 0;
}

TEST_F(OvixStart, SkinMenusOfBothWindowsListTheInstalledSkins)
{
    QDir().mkpath(Dir.path() + "/SkinQ");
    QFile Skin(Dir.path() + "/SkinQ/Blue.skn");
    ASSERT_TRUE(Skin.open(QIODevice::WriteOnly));
    Skin.write("[OvixSkin]\n[Style]\nQMenuBar { background: #2F6EA5; }\n");
    Skin.close();
    View->MenuToolClick();
    ASSERT_EQ(View->MenuSkins->actions().size(), 4);
    View->MenuSkins->actions().last()->trigger();
    EXPECT_EQ(OvixConfig.Skin2, "Blue");
    EXPECT_TRUE(Main->bsSD.FileName.endsWith("SkinQ/Blue.skn"));
    View->MenuDefSkin->trigger();
    EXPECT_EQ(OvixConfig.Skin2, "");
    qApp->setStyleSheet(QString());
}

// The view window's news frames: made a second after its first showing when
// the service switches them on and the screen is large enough, sized by the
// service, freed in full screen and made again after it.
TEST_F(OvixStart, ViewWindowMakesItsNewsFramesWhenTheServiceSwitchesThemOn)
{
    // Declared before the server, so its thread has stopped before they go.
    std::mutex Lock;
    QList<QByteArray> SectionRequests;
    TLocalHttpServer Service;
    Service.Route("/new/cnfg.asp", [&](const TLocalHttpRequest &R, const TLocalHttpSend &Send,
                                       const TLocalHttpWaitClose &) {
        const bool First = !R.Path.contains("bFirst=0");
        if (!First) {
            std::lock_guard<std::mutex> Guard(Lock);
            SectionRequests << R.Path;
        }
        const QByteArray Body = First                        ? "Main=0,View=1,ViewR=1"
                                : R.Path.contains("Name=ViewR&") ? "300;70;600000;r.htm;6"
                                                               : "180;60;600000;v.htm;4";
        Send(TLocalHttpServer::Answer(200, "text/plain", Body));
    });
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteString("WebAlbum", "MessageAddress", WideToAnsi(Service.Url("/")));
    }
    InstallOvixServices();
    ResetAdLists();
    const auto Reset = qScopeGuard([] {
        ResetAdLists();
        ServiceOnline = false;
    });
    // The main window's worker reads the service's configuration first.
    {
        TThrAdBrowser First(ProgramAdWorkerSetup(), Main->NewsHost());
        First.Section = "Main";
        First.Round();
    }
    ASSERT_TRUE(IsAdSwitchOn("View"));
    EXPECT_TRUE(ServiceOnline);

    QDir().mkpath(Dir.path() + "/pics");
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(40, 30);
    const QString File = Dir.path() + "/pics/a.bmp";
    ASSERT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0));

    // A small screen gets no frames.
    View->AdScreenSize = QSize(1020, 780);
    ASSERT_TRUE(View->ShowViewWindow(-1, File));
    ASSERT_TRUE(View->TimerActionPending(12));
    View->TimerViewImgTimer();
    EXPECT_FALSE(View->AdFrame);
    EXPECT_FALSE(View->AdFrameRight);
    // A second showing posts nothing.
    ASSERT_TRUE(View->ShowViewWindow(-1, File));
    EXPECT_FALSE(View->TimerActionPending(12));

    View->AdScreenSize = QSize(1280, 1024);
    View->PostTimerAction(12, 0);
    View->TimerViewImgTimer();
    ASSERT_TRUE(View->AdFrame);
    ASSERT_TRUE(View->AdFrameRight);
    EXPECT_EQ(View->AdFrame->parentWidget(), View->PanelAd);
    EXPECT_EQ(View->AdFrameRight->parentWidget(), View->PanelAdR);
    // Their workers talk to the program through the main window.
    EXPECT_EQ(&View->AdFrame->Worker()->Host(), &Main->NewsHost());
    EXPECT_EQ(&View->AdFrameRight->Worker()->Host(), &Main->NewsHost());
    EXPECT_EQ(View->AdFrame->SectionName, "View");
    EXPECT_EQ(View->AdFrameRight->SectionName, "ViewR");
    const QDeadlineTimer Bound(30000); // a safety net only
    while ((View->AdFrame->PageUrl.isEmpty() || View->AdFrameRight->PageUrl.isEmpty()) && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(View->AdFrame->PageUrl, Service.Url("/new/v.htm"));
    EXPECT_EQ(View->AdFrameRight->FrameHeight, 70);
    {
        std::lock_guard<std::mutex> Guard(Lock);
        ASSERT_EQ(SectionRequests.size(), 2);
    }

    // The pages loaded: the bottom frame gives the tool panel's strip its
    // height while the panel is open, none while it is collapsed.
    View->AdFrame->AdBrowserDownloadComplete();
    View->AdFrameRight->AdBrowserDownloadComplete();
    EXPECT_EQ(View->AdFrame->maximumWidth(), 180);
    EXPECT_EQ(View->PanelAdR->maximumHeight(), 70);
    View->bxBtnNavHideClick(View->bxBtnNavHide);
    EXPECT_EQ(View->PanelAdR->maximumHeight(), 0);
    View->bxBtnNavHideClick(View->bxBtnNavHide);
    EXPECT_EQ(View->PanelAdR->maximumHeight(), 70);

    // Full screen frees both frames; leaving it makes them again.
    View->MenuFullScreenClick();
    EXPECT_FALSE(View->AdFrame);
    EXPECT_FALSE(View->AdFrameRight);
    View->LeaveFullScreen();
    EXPECT_TRUE(View->AdFrame);
    EXPECT_TRUE(View->AdFrameRight);
}

// Download commands of the GIF tools' and the frame window's store pages reach
// the program's material download: each item lands in the material cache
// (an item without a minimum version suits the suite's programs).
TEST_F(OvixStart, StoreDownloadCommandsFetchIntoTheMaterialCache)
{
    TLocalHttpServer Service;
    Service.Reply("/PluginOnline/2/2000123/45.png", 200, "image/png", QByteArray(64, 'p'));
    Service.Reply("/PluginOnline/0/3/41.ovpet", 200, "application/octet-stream", QByteArray(80, 'f'));
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteString("WebAlbum", "PluginAddress", WideToAnsi(Service.Url("/")));
    }
    InstallOvixServices();

    TOvixURLCommand Command;
    AnsiString Rest;
    ParseActUrl("ovixact:100:2000123|45|.png|2024-09-01||:", Command, Rest);
    QString File;
    EXPECT_TRUE(DownloadStoreMaterial(Command, QStringLiteral("动效"), File)) << Boxes.join('|').toStdString();
    EXPECT_EQ(File, Dir.path() + "/PluginOnline/2/2000123/45.png");
    EXPECT_EQ(QFileInfo(File).size(), 64);

    // The frame window on the store's page: the page's download link makes
    // the downloaded item the window's material.
    Service.Reply("/PluginOnline/SoftList.asp", 200, "text/html; charset=utf-8",
                  "<html><body><a id='get' href='ovixact:100:3|41|ovpet|2024-01-02||:'>get</a></body></html>");
    Service.Reply("/new/Online.htm", 200, "text/plain", "1");
    TOnlineSettings Settings = OnlineSettings();
    Settings.MessageAddress = Service.Url("");
    SetOnlineSettings(Settings);
    ResetStoreOnlineAnswer();
    {
        TmhQuickIni Ini(Dir.path() + "/Ovix.ini");
        Ini.WriteBool("AddFrame", "Local", false);
    }
    const auto SavedScreen = FrameScreenSize;
    FrameScreenSize = [] { return QSize(1280, 1024); };
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(40, 30);
    const QString Downloaded = Dir.path() + "/PluginOnline/0/3/41.ovpet";
    {
        TfmAddFrame Window(Picture, fkPhotoFrame, false, true, false);
        Window.show();
        Window.FormActivate();
        EXPECT_TRUE(Window.BtnWeb->isChecked());
        auto *Page = qobject_cast<TWebView *>(Window.StorePage);
        ASSERT_NE(Page, nullptr);
        ASSERT_TRUE(Page->WaitLoaded(20000));
        QVariant Done;
        ASSERT_TRUE(Page->RunScript("document.getElementById('get').click();1", Done, 20000));
        const QDeadlineTimer Limit(120000);  // a bound for a broken build only
        while (FrameComposeState.CurrentMaterial != Downloaded && !Limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(FrameComposeState.CurrentMaterial, Downloaded);
    }
    FrameScreenSize = SavedScreen;
    EXPECT_EQ(QFileInfo(Downloaded).size(), 80);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
}

TEST_F(OvixStart, MainWindowSettingsShareGiftAndAdTextAreWired)
{
    // "设置" opens the settings menu, whose skin submenu lists the installed skins.
    QDir().mkpath(Dir.path() + "/SkinQ");
    QFile Skin(Dir.path() + "/SkinQ/Blue.skn");
    ASSERT_TRUE(Skin.open(QIODevice::WriteOnly));
    Skin.write("[OvixSkin]\n[Style]\nQMenuBar { background: #2F6EA5; }\n");
    Skin.close();
    Main->ToolButton4->trigger();
    EXPECT_TRUE(Main->PopupMenu2->isVisible());
    Main->PopupMenu2->close();
    ASSERT_EQ(Main->NSkins->actions().size(), 4);
    EXPECT_EQ(Main->NSkins->actions().last()->text(), "Blue");

    // The share key puts the previewed picture on the clipboard.
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path()));
    QImage Picture(40, 30, QImage::Format_RGB32);
    Picture.fill(Qt::darkGreen);
    QDir().mkpath(Dir.path() + "/pics");
    ASSERT_TRUE(Picture.save(Dir.path() + "/pics/a.png"));
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Dir.path() + "/pics/a.png"));
    QApplication::clipboard()->clear();
    EXPECT_EQ(Main->QQ1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    Main->QQ1->trigger();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！")});
    const QMimeData *Data = QApplication::clipboard()->mimeData();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(qvariant_cast<QImage>(Data->imageData()).size(), QSize(40, 30));
    FolderData.WorkFolder[0] = 0;

    // The gift button's state reaches the portal window too.
    for (bool Visible : {true, false}) {
        Main->SetGiftButtonVisible(Visible);
        TfmTravel Travel(*Main);
        EXPECT_EQ(!Travel.bsSkinSpeedButton1->isHidden(), Visible);
    }

    // The status line's text runs the view window's command: a portal function.
    QStringList Opened;
    Main->AskAlbumWindow = [&](const QString &Url, QWidget *Owner) {
        EXPECT_EQ(Owner, Main.get());
        Opened << Url;
    };
    const auto RestoreAlbumWindow = qScopeGuard([this] { Main->AskAlbumWindow = {}; });
    SetAlbumBase(QStringLiteral("http://album.test"));
    Main->urlTextAd->setToolTip("12");
    Main->urlTextAd->click();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].contains("/OvixFunc/OvixSign.asp?Url=12&")) << Opened[0].toStdString();

    // The news frame's width rearranges the tool row.
    auto *Frame = Main->PanelAd->findChild<QWidget *>(QStringLiteral("FrameAd"));
    ASSERT_NE(Frame, nullptr);
    Main->show();
    Main->PanelAd->show();
    Frame->show();
    Frame->resize(300, 60);
    QApplication::processEvents();
    const int Screen = Main->screen()->geometry().width();
    EXPECT_EQ(Main->PanelTools->maximumWidth(), TfmMain::ToolbarWidthFor(Screen, 300));
    Frame->hide();
    EXPECT_EQ(Main->PanelAd->maximumWidth(), 0);
    EXPECT_EQ(Main->PanelTools->maximumWidth(), QWIDGETSIZE_MAX);
}

// A start with a picture: the view window opens on the panel page it is made
// with; the hidden pages follow its first frame, or come as soon as something
// reaches them, with their names.
class StartPages : public OvixStart {
protected:
    void BeforeServices() override
    {
        ASSERT_TRUE(QDir().mkpath(Dir.path() + "/pics"));
        StartPicture = Dir.path() + "/pics/a.bmp";
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(40, 30);
        ASSERT_TRUE(SavePictureFile(Picture, StartPicture, 0, QString(), 5, 0, 0));
        ASSERT_TRUE(SavePictureFile(Picture, Dir.path() + "/pics/b.bmp", 0, QString(), 5, 0, 0));
        MainWindowLater = true;
        // The "影楼效果" page on its third tab.
        OvixConfig.NavIndex = 4;
        SavedTab = std::exchange(BrowseOptions.EffIndex4, uint8_t(2));
    }
    void TearDown() override
    {
        BrowseOptions.EffIndex4 = SavedTab;
        OvixStart::TearDown();
    }
    uint8_t SavedTab = 0;
    const QStringList Hidden = {"lvRepair", "lvBaseTools", "lvAdvTools", "PanelTools1", "spBtn514", "lvFrame",
                                "lvMeirong", "lvSelfStyle", "lvTexture", "lvOtherStyle", "PanelTools5",
                                "GridExif", "tvPSFilter", "btnLastPSFilter"};
};

TEST_F(StartPages, HiddenPagesAreMadeAfterTheFirstFrame)
{
    ASSERT_NE(View->RzPageControl[4], nullptr);
    EXPECT_EQ(View->NotebookProperty->currentIndex(), 4);
    EXPECT_EQ(View->RzPageControl[4]->currentWidget()->objectName(), "lvShade");
    EXPECT_EQ(View->RzPageControl[4]->currentIndex(), 2);
    for (const QString &Name : Hidden)
        EXPECT_EQ(View->findChild<QWidget *>(Name), nullptr) << qPrintable(Name);
    EXPECT_EQ(View->NotebookProperty->findChild<QLabel *>("PageTitle"), nullptr);

    ASSERT_TRUE(QTest::qWaitFor([this] { return View->RzPageControl[1] != nullptr; }));
    for (const QString &Name : Hidden)
        EXPECT_NE(View->findChild<QWidget *>(Name), nullptr) << qPrintable(Name);
    // The EXIF and filter pages' titles stand first on them, once each.
    for (int Page : {0, 6}) {
        QWidget *PageWidget = View->NotebookProperty->widget(Page);
        const QList<QLabel *> Titles = PageWidget->findChildren<QLabel *>("PageTitle", Qt::FindDirectChildrenOnly);
        ASSERT_EQ(Titles.size(), 1) << Page;
        EXPECT_EQ(PageWidget->layout()->itemAt(0)->widget(), Titles[0]) << Page;
        EXPECT_EQ(Titles[0]->text(), PageWidget->objectName());
    }
    EXPECT_EQ(View->RzPageControl[4]->currentIndex(), 2);
    EXPECT_EQ(BrowseOptions.EffIndex4, 2);
    // The hidden pages' tabs wear the panel's colour too.
    EXPECT_EQ(View->RzPageControl[1]->palette().color(QPalette::Window),
              View->RzPageControl[4]->palette().color(QPalette::Window));
}

// Full screen's key catcher, made the first time full screen is entered after
// the start: the keys it takes step through the folder.
TEST_F(StartPages, FullScreenKeysStepAfterTheStart)
{
    Quick.Finish();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Quick.HoldsInput(); }));
    View->activateWindow();
    QTest::keyClick(View->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(MyViewContent.FullScreen);
    ASSERT_TRUE(View->ListBoxKeyDown);
    EXPECT_TRUE(View->ListBoxKeyDown->isVisible());
    QTest::keyClick(View->ListBoxKeyDown, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([] { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName() == "b.bmp"; }))
        << MyViewContent.ViewInfo.FileName.toStdString();
    View->LeaveFullScreen();
    EXPECT_FALSE(View->ListBoxKeyDown->isVisible());
    // Again: the same catcher.
    QListWidget *Catcher = View->ListBoxKeyDown;
    View->MenuFullScreenClick();
    EXPECT_EQ(View->ListBoxKeyDown, Catcher);
    QTest::keyClick(View->ListBoxKeyDown, Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([] { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName() == "a.bmp"; }));
    View->LeaveFullScreen();
}

TEST_F(StartPages, PagesReachedBeforeTheFirstFrameAreMadeThen)
{
    ASSERT_EQ(View->findChild<QWidget *>("GridExif"), nullptr);
    View->bsBtn[0]->click();
    EXPECT_NE(View->findChild<QWidget *>("GridExif"), nullptr);
    // The page's title above its table.
    QLayout *Exif = View->NotebookProperty->widget(0)->layout();
    ASSERT_GE(Exif->count(), 2);
    ASSERT_TRUE(Exif->itemAt(0)->widget());
    EXPECT_EQ(Exif->itemAt(0)->widget()->objectName(), "PageTitle");
    EXPECT_EQ(Exif->itemAt(1)->widget(), View->GridExif);
    EXPECT_TRUE(View->GridExif->toPlainText().contains("a.bmp"));
    EXPECT_EQ(View->findChild<QWidget *>("tvPSFilter"), nullptr);
    // A quick list's tool command presses a button of a hidden page.
    QObject *Button = View->ToolCommandControl(914);
    ASSERT_NE(Button, nullptr);
    EXPECT_EQ(Button->objectName(), "spBtn514");
    // The main window made now wires every page.
    Quick.Finish();
    for (const QString &Name : Hidden)
        EXPECT_NE(View->findChild<QWidget *>(Name), nullptr) << qPrintable(Name);
}

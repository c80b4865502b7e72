#include "browser/uMain.h"

#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "viewer/uView.h"
#include "viewer/uViewInstall.h"
#include "browser/uArchiveEntries.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uMainStart.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uUserSettings.h"
#include "core/uZyWideLib.h"
#include "core/uZyZipLib.h"
#include "online/uSearchEngines.h"
#include "online/uWebAlbumPlugin.h"
#include "online/ui/uWebAlbumPage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyWaitWindow.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/forms/TimerPool.h"
#include "platform/rtl/SysUtils.h"
#include "platform/forms/Named.h"
#include "viewer/tools/uScreenCapture.h"
#include "browser/uMenuItems.h"
#include "core/uProgramFolderValues.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

TfmMain *fmMain = nullptr;

namespace {

QWidget *NamedPanel(const char *Name, QWidget *Parent)
{
    return Named(new QWidget(Parent), Name);
}

QLabel *StatusPanel(const char *Name, int MinWidth, QWidget *Parent)
{
    QLabel *Panel = Named(new QLabel(Parent), Name);
    Panel->setMinimumWidth(MinWidth);
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setFrameShadow(QFrame::Sunken);
    return Panel;
}

} // namespace

TfmMain::TfmMain(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmMain"));
    SetCaption(AppTitle);
    resize(1000, 680);
    setAcceptDrops(true);
    CreateMenus();
    CreateControls();
    CreatePrintCommands();
    CreateFileCommands();
    CreateToolCommands();
    CreateGifCommands();
    CreateBatchCommands();
    CreateToolMenus();
    CreateTrayCommands();
    CreateWebControls();
    CreateSkinMenus();
}

TfmMain::~TfmMain()
{
    if (ArchiveEntrySource() == &ProgramArchiveEntries())
        SetArchiveEntrySource(nullptr);
    // Entries leaving with the list no longer reach this window.
    MyFileLB->OnFreeNode = nullptr;
    MyFileLB->OnChange = nullptr;
    // The windows made later must not paint with this window's skin.
    if (GetSkinData() == &bsSD)
        SetSkinData(nullptr);
    // The workers reach no window of this one from here on.
    DisconnectPortalWorkers();
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::CreateMenus()
{
    QMenuBar *Bar = Named(menuBar(), "MainMenu1");
    MenuFile = Named(Bar->addMenu(QStringLiteral("文件(&F)")), "MenuFile");
    MenuExit = AddItem(MenuFile, "MenuExit", QStringLiteral("退出"));
    connect(MenuExit, &QAction::triggered, this, [this] { BtnExitClick(); });

    MenuEdit = Named(Bar->addMenu(QStringLiteral("编辑(&E)")), "MenuEdit");

    MenuView = Named(Bar->addMenu(QStringLiteral("查看(&V)")), "MenuView");
    auto *Styles = new QActionGroup(this);
    NViewSimpleThumbs = AddItem(MenuView, "NViewSimpleThumbs", QStringLiteral("简单缩略图"), 5);
    NViewThumbs = AddItem(MenuView, "NViewThumbs", QStringLiteral("缩略图"), 0);
    NViewDetails = AddItem(MenuView, "NViewDetails", QStringLiteral("详细资料"), 4);
    for (QAction *Item : {NViewSimpleThumbs, NViewThumbs, NViewDetails}) {
        Item->setCheckable(true);
        Styles->addAction(Item);
        connect(Item, &QAction::triggered, this, [this, Item] { NViewThumbsClick(Item); });
    }
    MenuView->addSeparator();
    auto *Filters = new QActionGroup(this);
    MenuViewDirAll = AddItem(MenuView, "MenuViewDirAll", QStringLiteral("查看完整目录"), 0);
    MenuViewDirSupported = AddItem(MenuView, "MenuViewDirSupported", QStringLiteral("所有支持格式"), 1);
    MenuViewDirCommon = AddItem(MenuView, "MenuViewDirCommon", QStringLiteral("查看常用格式"), 2);
    for (QAction *Item : {MenuViewDirAll, MenuViewDirSupported, MenuViewDirCommon}) {
        Item->setCheckable(true);
        Filters->addAction(Item);
        connect(Item, &QAction::triggered, this, [this, Item] { MenuViewDirThumbClick(Item); });
    }
    MenuView->addSeparator();
    MenuLeftDir = AddItem(MenuView, "MenuLeftDir", QStringLiteral("左侧文件夹"));
    MenuLeftDir->setCheckable(true);
    connect(MenuLeftDir, &QAction::triggered, this, [this] { MenuLeftDirClick(MenuLeftDir); });
    MenuProperty = AddItem(MenuView, "MenuProperty", QStringLiteral("EXIF"));
    MenuProperty->setShortcut(QKeySequence(Qt::Key_F9));
    MenuProperty->setCheckable(true);
    connect(MenuProperty, &QAction::triggered, this, [this] { MenuPropertyClick(); });
    MenuRefresh = AddItem(MenuView, "MenuRefresh", QStringLiteral("刷新"), 1);

    MenuSlide = Named(Bar->addMenu(QStringLiteral("幻灯片(&S)")), "MenuSlide");
    MenuCoolZone = Named(Bar->addMenu(QStringLiteral("相框娱乐")), "MenuCoolZone");
    MenuTool = Named(Bar->addMenu(QStringLiteral("工具(&T)")), "MenuTool");
    MenuSetup = AddItem(MenuTool, "MenuSetup", QStringLiteral("选项(&O)..."), 0);
    MenuFileAssociation = AddItem(MenuTool, "MenuFileAssociation", QStringLiteral("文件关联(&A)"), 1);
    for (QAction *Item : {MenuSetup, MenuFileAssociation})
        connect(Item, &QAction::triggered, this, [this, Item] { ShowOptionsDialog(GetTag(Item)); });
    MenuCaptureScreen = AddItem(MenuTool, "MenuCaptureScreen", QStringLiteral("屏幕捕捉"));
    MenuCaptureScreen->setShortcut(QKeySequence(Qt::Key_F7));
    connect(MenuCaptureScreen, &QAction::triggered, this, [this] { ToggleScreenCapture(*this); });
    MenuFavorite = Named(Bar->addMenu(QStringLiteral("收藏夹(&A)")), "MenuFavorite");
    MenuHelp = Named(Bar->addMenu(QStringLiteral("帮助(&H)")), "MenuHelp");
    MenuUpdate = AddItem(MenuHelp, "MenuUpdate", QStringLiteral("智能升级"));
    connect(MenuUpdate, &QAction::triggered, this, [this] { MenuUpdateClick(); });
    MenuAbout = AddItem(MenuHelp, "MenuAbout", QStringLiteral("关于..."));
    connect(MenuAbout, &QAction::triggered, this, [this] { MenuAboutClick(); });

    PopupTray = Named(new QMenu(this), "PopupTray");
    NTrayOpen = AddItem(PopupTray, "NTrayOpen", QStringLiteral("打开(&O)"));
    NTrayAbout = AddItem(PopupTray, "NTrayAbout", QStringLiteral("关于..."));
    PopupTray->addSeparator();
    NTrayExit = AddItem(PopupTray, "NTrayExit", QStringLiteral("退出(&E)"));
    connect(NTrayOpen, &QAction::triggered, this, [this] { NTrayOpenClick(); });
    connect(NTrayAbout, &QAction::triggered, this, [this] { MenuAboutClick(); });
    connect(NTrayExit, &QAction::triggered, this, [this] { NTrayExitClick(); });
}

void TfmMain::CreateControls()
{
    auto *Client = Named(new QWidget(this), "PanelClient");
    auto *ClientLayout = new QVBoxLayout(Client);
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    ClientLayout->setSpacing(0);
    setCentralWidget(Client);

    // Tool bar beside the news frame.
    auto *TopRow = new QHBoxLayout;
    TopRow->setSpacing(0);
    PanelTools = NamedPanel("PanelTools", Client);
    auto *ToolsLayout = new QHBoxLayout(PanelTools);
    ToolsLayout->setContentsMargins(2, 2, 2, 2);
    PanelFileOperate = NamedPanel("PanelFileOperate", PanelTools);
    auto *OperateLayout = new QHBoxLayout(PanelFileOperate);
    OperateLayout->setContentsMargins(0, 0, 0, 0);
    auto *Bar = Named(new QToolBar(PanelFileOperate), "bsSkinToolBar1");
    Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tBtnBack = Named(Bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("后退")), "tBtnBack");
    tBtnForward = Named(Bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("前进")),
                        "tBtnForward");
    tBtnUp = Named(Bar->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("向上")), "tBtnUp");
    tBtnRefresh = Named(Bar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("刷新")),
                        "tBtnRefresh");
    ::SetTag(tBtnBack, 0);
    ::SetTag(tBtnForward, 1);
    ::SetTag(tBtnUp, 2);
    ::SetTag(tBtnRefresh, 0);
    OperateLayout->addWidget(Bar);
    ToolsLayout->addWidget(PanelFileOperate);
    // The tool row keeps its height when a page hides the buttons.
    PanelTools->setMinimumHeight(Bar->sizeHint().height() + 4);
    VETComboBox = Named(new QComboBox(PanelTools), "VETComboBox");
    VETComboBox->setEditable(true);
    // The box keeps the text as typed: addresses that led somewhere are
    // offered in a list under it, never appended to the text.
    VETComboBox->setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter *History = VETComboBox->completer()) {
        History->setCompletionMode(QCompleter::PopupCompletion);
        History->setCaseSensitivity(Qt::CaseSensitive);
    }
    VETComboBox->setMinimumWidth(300);
    VETComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolsLayout->addWidget(VETComboBox, 1);
    lblSearchOriHTML = Named(new QLabel(QStringLiteral("| 原图网页 | URL | 外链代码"), PanelTools), "lblSearchOriHTML");
    lblSearchOriHTML->hide();
    ToolsLayout->addWidget(lblSearchOriHTML);
    PanelAd = NamedPanel("PanelAd", Client);
    TopRow->addWidget(PanelTools, 1);
    TopRow->addWidget(PanelAd);
    ClientLayout->addLayout(TopRow);

    // Left panel (pages over the preview) | file list | EXIF panel.
    bsSkinSplitter1 = Named(new QSplitter(Qt::Horizontal, Client), "bsSkinSplitter1");
    bsSkinSplitter1->setChildrenCollapsible(false);
    PanelLeft = Named(new QSplitter(Qt::Vertical, bsSkinSplitter1), "PanelLeft");
    auto *LeftSplit = static_cast<QSplitter *>(PanelLeft);
    LeftSplit->setChildrenCollapsible(false);
    PageFolder = Named(new QTabWidget(LeftSplit), "PageFolder");
    CreateBrowseControls();
    LeftSplit->addWidget(PageFolder);
    LeftSplit->addWidget(PanelView);
    LeftSplit->setStretchFactor(0, 1);

    MyFileLB = Named(new TVirtualExplorerListviewEx(bsSkinSplitter1), "MyFileLB");
    MyFileLB->SetActive(false);
    // Sorted by the name column, as the 文件排序 menu shows from the start.
    MyFileLB->SetSortOrder(0, false);
    PanelProperty = NamedPanel("PanelProperty", bsSkinSplitter1);
    PanelProperty->setMinimumWidth(200);
    PanelProperty->hide();
    bsSkinSplitter1->addWidget(PanelLeft);
    bsSkinSplitter1->addWidget(MyFileLB);
    bsSkinSplitter1->addWidget(PanelProperty);
    bsSkinSplitter1->setStretchFactor(1, 1);
    ClientLayout->addWidget(bsSkinSplitter1, 1);

    // Status bar: count, name, size, dimensions, date; the thumbnail-size slider.
    QStatusBar *Status = Named(statusBar(), "sbrMain");
    Panel_0 = StatusPanel("Panel_0", 60, Status);
    Panel_1 = StatusPanel("Panel_1", 200, Status);
    Panel_2 = StatusPanel("Panel_2", 80, Status);
    Panel_3 = StatusPanel("Panel_3", 80, Status);
    Panel_4 = StatusPanel("Panel_4", 130, Status);
    for (QLabel *Panel : {Panel_0, Panel_1, Panel_2, Panel_3, Panel_4})
        Status->addWidget(Panel);
    PanelPromptBigImg = NamedPanel("PanelPromptBigImg", Status);
    Status->addWidget(PanelPromptBigImg, 1);
    tbThumbSize = Named(new QSlider(Qt::Horizontal, Status), "tbThumbSize");
    tbThumbSize->setRange(60, 300);
    tbThumbSize->setValue(120);
    tbThumbSize->setFixedWidth(140);
    Status->addPermanentWidget(tbThumbSize);

    CreatePanelControls();
    ConnectBrowseHandlers();
    tpTimer = Named(new TLMDTimerPool(this), "tpTimer");
    tpTimer->OnTimer = [this](TLMDTimerPool *Sender, int Ident, int Counter) { tpTimerTimer(Sender, Ident, Counter); };
}

void TfmMain::ReadUserFolders()
{
    const QString ProgramFolder = AnsiToWide(FolderText(FolderData.ProgramFolder));
    CacheFolder = StoredCacheFolder();
    try {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        if (!Registry.OpenKeyReadOnly(QStringLiteral("Software\\Varnel\\Ovix")))
            throw Exception(QStringLiteral("no key"));
        const auto ReadInt = [&](const QString &Name, int Default) {
            return Registry.ValueExists(Name) ? Registry.ReadInteger(Name) : Default;
        };
        tbThumbSize->setValue(ReadInt(QStringLiteral("ThumbSize"), 120));
        // A stored folder is used as it is; the documents default only where it exists.
        UserFolder = ReadProgramFolderValue(Registry, QStringLiteral("OvixFolder"));
        if (UserFolder.isEmpty()) {
            UserFolder = AnsiToWide(FolderText(FolderData.DocumentsFolder)) + QStringLiteral("/Ovix/");
            if (!WideDirectoryExists(UserFolder))
                UserFolder = ProgramFolder + QStringLiteral("OvixFav/");
        }
    } catch (const Exception &) {
        tbThumbSize->setValue(120);
        UserFolder = ProgramFolder + QStringLiteral("OvixFav/");
    }
    UserFolder = WideAddTrailingBackslash(UserFolder);
}

void TfmMain::FormCreate()
{
    fmMain = this;
    const QIcon Icon = style()->standardIcon(QStyle::SP_DesktopIcon);
    setWindowIcon(Icon);
    TrayIcon = new QSystemTrayIcon(Icon, this);
    TrayIcon->setObjectName(QStringLiteral("NTrayIcon"));
    TrayIcon->setToolTip(AppTitle);
    TrayIcon->setContextMenu(PopupTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
        if (Reason == QSystemTrayIcon::DoubleClick || Reason == QSystemTrayIcon::Trigger) {
            // While screen capture waits in the background the icon ends it.
            if (ScreenCaptureTrayClick())
                return;
            NTrayOpenClick();
        }
    });

    SetUsageFlag(1);
    CreateAdFrame();
    ConnectPortalWorkers();
    AddToHistory = true;
    StartNavigation = !(OvixConfig.BrowRunFolderType == 1 && StartPath.isEmpty());
    MyViewContent.ListCount = 0;
    CreateTimers();
    FavoritesTreeActive = true;

    ReadUserFolders();
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(UserFolder + QStringLiteral("收藏夹")));
    SetFolderText(FolderData.CaptureFolder, WideToAnsiPath(UserFolder + QStringLiteral("屏幕捕捉")));
    // A start with a picture made this run's work folder before the view window showed.
    QString Work = TakeStartWorkFolder();
    if (Work.isEmpty())
        Work = CreateWorkFolder(CacheFolder);
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Work));
    const QString WebAlbumCache = CacheFolder + QStringLiteral("/OvixCache/WebAlbum");
    const QString SearchCache = CacheFolder + QStringLiteral("/OvixCache/Search");
    QDir().mkpath(WebAlbumCache);
    QDir().mkpath(SearchCache);
    SetFolderText(FolderData.WebAlbumCacheFolder, WideToAnsiPath(WebAlbumCache));
    SetFolderText(FolderData.SearchCacheFolder, WideToAnsiPath(SearchCache));
    // The favourites and capture folders; the favourites tree comes with the favourites page.
    QDir().mkpath(UserFolder + QStringLiteral("屏幕捕捉"));
    QDir().mkpath(UserFolder + QStringLiteral("收藏夹"));
    const QString ThumbCache = CacheFolder + QStringLiteral("/OvixCache/Folder");
    QDir().mkpath(ThumbCache);
    MyFileLB->ThumbsOptions().CacheOptions().StorageType = tcsCentral;
    MyFileLB->ThumbsOptions().CacheOptions().SetCentralFolder(ThumbCache);
    // Save dialogs list with this list's cache folder and colour.
    SetSaveDialogListHook([](TVirtualExplorerListviewEx &DialogList) {
        if (!fmMain || !fmMain->MyFileLB)
            return;
        const TThumbsCacheOptions &Own = fmMain->MyFileLB->ThumbsOptions().CacheOptions();
        TThumbsCacheOptions &Lent = DialogList.ThumbsOptions().CacheOptions();
        Lent.StorageType = Own.StorageType;
        if (!Own.GetCentralFolder().isEmpty())
            Lent.SetCentralFolder(Own.GetCentralFolder());
        DialogList.SetColor(fmMain->MyFileLB->Color());
        DialogList.Colors = fmMain->MyFileLB->Colors;
    });

    ApplyLayoutSettings();
    MyFileLB->ThumbsOptions().SetThumbSize(tbThumbSize->value());

    FFolderHistory = QStringList{OvixConfig.BrowseFolder};
    FFolderHistoryIndex = 0;
    const int Page = StartPath.isEmpty() && OvixConfig.BrowRunFolderType == 2 ? 3 : 0;
    FrontForm = this;
    ListReady = true;
    PrepareFavorites();
    SetArchiveEntrySource(&ProgramArchiveEntries());
    PageFolder->blockSignals(true);
    PageFolder->setCurrentIndex(Page);
    PageFolder->blockSignals(false);
    // A favourites start opens the remembered favourite as a user's switch does.
    StartBrowsePending = DeferStartBrowse && Page == 0;
    if (!StartBrowsePending)
        PageFolderChange(Page == 3 ? PageFolder : nullptr);

    if (MainRect.width() != 0)
        setGeometry(MainRect);
    else {
        // Without a window manager the maximised state alone leaves the design size.
        if (QScreen *Screen = screen())
            setGeometry(Screen->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

bool TfmMain::FinishStartBrowse()
{
    if (!StartBrowsePending)
        return false;
    StartBrowsePending = false;
    if (PageFolder->currentIndex() == 0)
        PageFolderChange(nullptr);
    return true;
}

void TfmMain::CreateTimers()
{
    // Every timer gives one tick per arming.
    static const int Timers[][2] = {{11, 600}, {12, 50}, {13, 50}, {16, 50}, {18, 100},
                                    {20, 50},  {21, 1000}, {26, 1500}, {31, 50}};
    for (const auto &Timer : Timers)
        tpTimer->Add(Timer[0], Timer[1], 1);
}

void TfmMain::EnablePreview(bool Preview)
{
    CurrentNode = nullptr;
    if (!Preview)
        return;
    TExplorerNode *Node = MyFileLB->FocusedNode();
    if (!Node && MyFileLB->RootChildCount() > 0)
        Node = MyFileLB->GetChildByIndex(0);
    if (Node)
        MyFileLBChange(MyFileLB, Node);
}

void TfmMain::BtnExitClick()
{
    ExitMode = 1;
    close();
}

void TfmMain::MenuUpdateClick()
{
    ExecuteFileW(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixMan"), QStringLiteral("open"),
                 QStringLiteral("0"), QString(), 1);
}

void TfmMain::MenuAboutClick()
{
    DllShowAbout(0, AnsiString(), AppVersion);
}

TMainWindowState TfmMain::CurrentWindowState() const
{
    TMainWindowState State;
    if (!isMaximized())
        State.MainBounds = geometry();
    State.ViewBounds = ViewRect;
    State.DirThumb = MenuViewDirSupported->isChecked() ? 1 : MenuViewDirCommon->isChecked() ? 2 : 0;
    State.ListSmallIcons = MyFileLB->ThumbsOptions().ShowSmallIcon();
    State.FolderPageActive = PageFolder->currentIndex() == 0;
    State.TreeHasSelection = !OvixConfig.BrowseFolder.isEmpty();
    State.HideNavButton = OvixConfig.HideNav;
    State.EffIndex1 = BrowseOptions.EffIndex1;
    State.EffIndex4 = BrowseOptions.EffIndex4;
    State.EffIndex5 = BrowseOptions.EffIndex5;
    // A window never shown (a start on a picture that ends in the view window)
    // keeps the sizes it was given.
    State.LeftPanelWidth =
        !FPanelsLaidOut || GetTag(bsSkinSplitter1) != 0 ? FRememberedLeftWidth : PanelLeft->width();
    State.PreviewHeight = FPanelsLaidOut ? PanelView->height() : OvixConfig.PreviewHeight;
    State.PropertyPanelVisible = !PanelProperty->isHidden();
    return State;
}

void TfmMain::WriteMainSettings()
{
    const QString StoreFailure = WriteUserSettings(
        [this](TRegistry &Registry) { WriteProgramFolderValue(Registry, QStringLiteral("dbCache"), CacheFolder); });
    if (!StoreFailure.isEmpty())
        ShowInfoBox(StoreFailure);
    const QString Failure = ::WriteMainSettings(AnsiToWide(FolderText(FolderData.ProgramFolder)) +
                                                    QStringLiteral("Ovix.ini"),
                                                CurrentWindowState());
    if (!Failure.isEmpty())
        ShowInfoBox(Failure);
}

void TfmMain::FormCloseQuery(bool &CanClose)
{
    if (ExitCommitted && ExitMode == 0) {
        CanClose = false;
        hide();
        return;
    }
    WriteMainSettings();
    if (QueueHasCommands(UploadQueue) &&
        ConfirmYesNo(QStringLiteral("还有任务没有完成，请确认是否取消任务并退出？")) != QMessageBox::Yes) {
        CanClose = false;
        return;
    }
    SetTag(-1);
    if (PageFolder->currentIndex() == 1)
        MyFileLB->setFocus();
    hide();
    if (OnClosed)
        QMetaObject::invokeMethod(this, [this] { if (OnClosed) OnClosed(); }, Qt::QueuedConnection);
}

void TfmMain::Cleanup()
{
    StopActiveWallpaper();
    if (TrayIcon)
        TrayIcon->hide();
    SaveExternalPrograms();
    lf->Cancel();
    lf->Wait();
    SaveSearchSettings();
    // Start-up threads hand work to the main thread while they finish.
    while (ThreadCount > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    SetTag(-1);
    // The search and album workers stop at their next check.
    Searching = false;
    CoverListingOn = false;
    SetWebAlbumRunFlags(false, false);
    if (PageFolder->currentIndex() == 0)
        MyFileLB->ThumbsOptions().CacheOptions().Save();
    StopPortalWorkers();
    FreeWebAlbumLists();
    try {
        FreeSearchEngines();
        FreeDllModule();
    } catch (...) {
    }
}

void ShutDownOvix(TfmMain &Main, bool OtherInstanceRuns)
{
    CloseWaitWindows();
    try {
        FreeViewWindow();
    } catch (...) {
    }
    Main.Cleanup();
    FreeArchiveAccess();
    const QString ProgramFolder = AnsiToWide(FolderText(FolderData.ProgramFolder));
    RemoveWorkFolders(AnsiToWide(FolderText(FolderData.WorkFolder)), OtherInstanceRuns);
    if (!OtherInstanceRuns) {
        try {
            DeleteFolderTree(ProgramFolder + QStringLiteral("temp/"));
            TrimCacheFolder(AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder)), OvixConfig.SaveWebCacheSize);
            TrimCacheFolder(AnsiToWide(FolderText(FolderData.SearchCacheFolder)), OvixConfig.SaveSearchCacheSize);
        } catch (...) {
        }
    }
    // The exit waits for the report, so the whole request is bounded: a
    // server that answers slowly (or trickles) does not hold the exit.
    SendUsageReport(ProgramFolder + QStringLiteral("OvixSetup.ini"), MessageServiceAddress(),
                    [](const QString &Url, int TimeoutMs) {
                        TZyNet Net;
                        Net.SetTimeouts(TimeoutMs);
                        Net.SetTotalTimeout(TimeoutMs);
                        return NetGetText(Net, Url);
                    });
}

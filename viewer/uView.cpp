#include "viewer/uView.h"

#include "controls/VirtualExplorerTree.h"
#include "viewer/uViewHost.h"
#include "core/uZyAppState.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/FolderPictures.h"
#include "platform/files/ShellItems.h"
#include "platform/forms/TimerPool.h"
#include "platform/rtl/SysUtils.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uZyCEffect.h"
#include "platform/forms/Named.h"
#include "platform/forms/StartupTrace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

TfmView *fmView = nullptr;
int ExitMode = 0;

bool ViewWindowShown()
{
    return fmView && !fmView->ViewHidden;
}

namespace {

QAction *NamedAction(QObject *Owner, const char *Name, const QString &Caption)
{
    auto *Action = new QAction(Caption, Owner);
    Action->setObjectName(QString::fromLatin1(Name));
    return Action;
}

// Every file (not folder) of the file's folder with a known type, sorted by
// name. A name that is not text is left out, as the browsed list leaves it:
// no path reaches it, and decoded it would stand for its look-alike.
// The pictures of the file's folder in the order the file list shows them
// (hidden ones too: the file given may be one).
QStringList ListFolderPictureFiles(const QString &FileName, TFolderSort Sort, bool Descending)
{
    TFolderPictureOptions Options;
    Options.HiddenFiles = true;
    Options.Sort = Sort;
    Options.Descending = Descending;
    Options.IsPicture = [](const QString &Name) { return IsKnownFileType(WideToAnsiPath(Name)); };
    return CollectFolderPictures(QFileInfo(FileName).absolutePath(), Options);
}

// The right-hand panel's page a window opens on.
int StartPropertyPage()
{
    return OvixConfig.NavIndex >= 1 && OvixConfig.NavIndex <= 6 ? OvixConfig.NavIndex : 0;
}

const char *const PageNames[7] = {"Exif", "照片修复", "相框娱乐", "人像美容", "影楼效果", "风格特效", "PS滤镜"};
const char *const PageButtonCaptions[7] = {"EXIF", "照片修复", "相框娱乐", "人像美容", "影楼效果", "风格特效", "PS滤镜"};

} // namespace

TfmView::TfmView(TViewHost *Host_, QWidget *Parent) : TForm(Parent), Host(Host_)
{
    setObjectName(QStringLiteral("fmView"));
    SetCaption(QStringLiteral("Ovix彩图坊"));
    resize(1000, 648);
    const bool AfterFrame = std::exchange(NextQuickPanelsAfterFrame, false);
    if (AfterFrame)
        QuickPanelsAfterNextFrame();
    CreateMenus();
    CreateControls();
    CreateFileMenu();
    CreateSelectMenu();
    CreatePaintCommands();
    CreateFrameCommands();
    CreateNavigationCommands();
    CreateEffectMenus();
    CreateQuickEffectPanels();
    CreateRetouchCommands();
    CreateGifCommands();
    CreatePSFilterCommands();
    CreateRotateCommands();
    CreateTimerActions();
    CreateToolCommands();
    CreateWebCommands();
    if (AfterFrame) {
        // The hidden pages are neither made nor laid out before the picture shows;
        // queued once more, after what the frame's paint queued.
        BuildPropertyPage(StartPropertyPage());
        AfterNextPaint(this, [this] { QTimer::singleShot(0, this, [this] { EnsurePropertyPages(); }); });
    } else {
        EnsurePropertyPages();
    }
    for (QObject *Watched : std::initializer_list<QObject *>{PaintBox1, Image1, ImageGif, ImagePaste, ImageLeft, ImageRight,
                                                             ScrollBoxView->viewport(), ScrollBoxContent})
        Watched->installEventFilter(this);
    Image1->setMouseTracking(true);
    PaintBox1->setMouseTracking(true);
    setAcceptDrops(true);
    // Menu shortcuts stay live while the menu bar is hidden in full screen.
    for (QAction *Action : menuBar()->findChildren<QAction *>())
        if (!Action->shortcut().isEmpty())
            addAction(Action);
}

TfmView::~TfmView()
{
    CancelFullPicture();
    if (fmView == this)
        fmView = nullptr;
}

void TfmView::AddPageBuilder(int Page, std::function<void()> Build)
{
    FPageBuilders[Page].push_back(std::move(Build));
}

void TfmView::BuildPropertyPage(int Page)
{
    if (Page < 0 || Page >= 7 || FPageBuilders[Page].empty())
        return;
    for (const std::function<void()> &Build : std::exchange(FPageBuilders[Page], {}))
        Build();
    if (Page >= 1 && Page <= 5 && FPanelColor.isValid())
        PaintPanels(FPanelColor, FPanelText);
}

void TfmView::EnsurePropertyPages()
{
    for (int Page = 0; Page < 7; ++Page)
        BuildPropertyPage(Page);
}

void TfmView::PaintPanels(const QColor &Panel, const QColor &Text)
{
    FPanelColor = Panel;
    FPanelText = Text;
    auto Paint = [&](QWidget *W, bool WithText) {
        if (!W)
            return;
        QPalette Pal = W->palette();
        Pal.setColor(QPalette::Window, Panel);
        if (WithText)
            Pal.setColor(QPalette::WindowText, Text);
        W->setPalette(Pal);
        W->setAutoFillBackground(true);
    };
    Paint(PanelView, false);
    for (QTabWidget *Page : RzPageControl)
        Paint(Page, true);
}

QAction *TfmView::ZoomAction(QMenu *Menu, const QString &Caption, int Tag)
{
    QAction *Action = Menu->addAction(Caption);
    ::SetTag(Action, Tag);
    connect(Action, &QAction::triggered, this, [this, Action] { NFitScreenClick(Action); });
    return Action;
}

void TfmView::CreateMenus()
{
    MainMenu1 = Named(new QMenu(this), "MainMenu1");
    QMenuBar *Bar = menuBar();
    Bar->setObjectName(QStringLiteral("bsSkinMainMenuBar1"));
    MenuFile = Named(Bar->addMenu(QStringLiteral("文件(&F)")), "MenuFile");
    MenuEdit = Named(Bar->addMenu(QStringLiteral("编辑(&E)")), "MenuEdit");
    MenuView = Named(Bar->addMenu(QStringLiteral("查看(&V)")), "MenuView");
    MenuAdjust = Named(Bar->addMenu(QStringLiteral("图像调整(&J)")), "MenuAdjust");
    MenuEffect = Named(Bar->addMenu(QStringLiteral("图像特效")), "MenuEffect");
    MenuDazzle = Named(Bar->addMenu(QStringLiteral("相框娱乐")), "MenuDazzle");
    MenuHelp = Named(Bar->addMenu(QStringLiteral("帮助(&H)")), "MenuHelp");

    MenuReturn = Named(MenuFile->addAction(QStringLiteral("管理图片")), "MenuReturn");
    MenuReturn->setShortcut(Qt::Key_Escape);
    // Esc in full screen (menu bar hidden) only leaves full screen.
    connect(MenuReturn, &QAction::triggered, this, [this] {
        if (MyViewContent.FullScreen)
            LeaveFullScreen();
        else
            tBtnReturnBrowModeClick(MenuReturn);
    });
    MenuFile->addSeparator();
    NExit = Named(MenuFile->addAction(QStringLiteral("退出")), "NExit");
    NExit->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Escape));
    connect(NExit, &QAction::triggered, this, [this] { NExitClick(); });

    MenuUndo = Named(MenuEdit->addAction(QStringLiteral("撤消")), "MenuUndo");
    MenuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    MenuRedo = Named(MenuEdit->addAction(QStringLiteral("重做")), "MenuRedo");
    MenuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    MenuRestore = Named(MenuEdit->addAction(QStringLiteral("恢复原图")), "MenuRestore");
    N130 = Named(MenuEdit->addAction(QStringLiteral("恢复")), "N130");
    N130->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
    N130->setVisible(false);
    connect(MenuUndo, &QAction::triggered, this, [this] { MenuUndoClick(); });
    connect(N130, &QAction::triggered, this, [this] { MenuUndoClick(); });
    connect(MenuRedo, &QAction::triggered, this, [this] { MenuRedoClick(); });
    connect(MenuRestore, &QAction::triggered, this, [this] { MenuRestoreClick(); });

    MenuFitScreen = Named(ZoomAction(MenuView, QStringLiteral("最佳显示"), 7), "MenuFitScreen");
    MenuFitScreen->setShortcut(Qt::Key_Backslash);
    MenuZoomIn = Named(ZoomAction(MenuView, QStringLiteral("放大"), 8), "MenuZoomIn");
    MenuZoomOut = Named(ZoomAction(MenuView, QStringLiteral("缩小"), 9), "MenuZoomOut");
    MenuOrigin = Named(ZoomAction(MenuView, QStringLiteral("原始大小"), 10), "MenuOrigin");
    MenuFitMax = Named(ZoomAction(MenuView, QStringLiteral("适应屏幕"), 11), "MenuFitMax");
    MenuFitMax->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    MenuFitW = Named(ZoomAction(MenuView, QStringLiteral("适应宽度"), 12), "MenuFitW");
    MenuFitH = Named(ZoomAction(MenuView, QStringLiteral("适应高度"), 13), "MenuFitH");

    // The pop-up of the zoom-out button and of the picture.
    PopView = Named(new QMenu(this), "PopView");
    N65 = Named(PopView->addAction(QStringLiteral("管理图片")), "N65");
    connect(N65, &QAction::triggered, this, [this] { tBtnReturnBrowModeClick(N65); });
    PopView->addSeparator();
    NFit_1 = Named(ZoomAction(PopView, QStringLiteral("最佳显示"), 7), "NFit_1");
    NFit_2 = Named(ZoomAction(PopView, QStringLiteral("放大"), 8), "NFit_2");
    NFit_3 = Named(ZoomAction(PopView, QStringLiteral("缩小"), 9), "NFit_3");
    NFit_4 = Named(ZoomAction(PopView, QStringLiteral("原始大小"), 10), "NFit_4");
    NFit_5 = Named(ZoomAction(PopView, QStringLiteral("适应屏幕"), 11), "NFit_5");
    NFitW1 = Named(ZoomAction(PopView, QStringLiteral("适应宽度"), 12), "NFitW1");
    NFitH1 = Named(ZoomAction(PopView, QStringLiteral("适应高度"), 13), "NFitH1");
    NFit_2->setCheckable(true);
    NFit_3->setCheckable(true);
    // The picture's own pop-up twins of the zoom commands.
    NZoomIn = Named(ZoomAction(MainMenu1, QStringLiteral("放大"), 8), "NZoomIn");
    NZoomOut = Named(ZoomAction(MainMenu1, QStringLiteral("缩小"), 9), "NZoomOut");
}

void TfmView::CreateControls()
{
    auto *Central = new QWidget(this);
    auto *Column = new QVBoxLayout(Central);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    setCentralWidget(Central);

    // Top tool bar with the promotional panel on its right.
    PanelCoolbar = Named(new QWidget(Central), "PanelCoolbar");
    auto *CoolRow = new QHBoxLayout(PanelCoolbar);
    CoolRow->setContentsMargins(0, 0, 0, 0);
    bsSkinToolBar1 = Named(new QToolBar(PanelCoolbar), "bsSkinToolBar1");
    bsSkinToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto Tool = [this](const char *Name, const char *Caption) {
        QAction *Action = NamedAction(this, Name, QString::fromUtf8(Caption));
        bsSkinToolBar1->addAction(Action);
        return Action;
    };
    tBtnOpen = Tool("tBtnOpen", "打开");
    tBtnSave = Tool("tBtnSave", "保存");
    tBtnUndo = Tool("tBtnUndo", "撤销");
    tBtnRedo = Tool("tBtnRedo", "重做");
    tBtnRotate = Tool("tBtnRotate", "旋转");
    tBtnZoomIn = Tool("tBtnZoomIn", "放大");
    tBtnZoomOut = Tool("tBtnZoomOut", "缩小");
    tBtnSize = Tool("tBtnSize", "尺寸");
    tBtnCrop = Tool("tBtnCrop", "裁剪");
    tBtnUpload = Tool("tBtnUpload", "上传");
    tBtnSlide = Tool("tBtnSlide", "幻灯");
    tBtnRestore = Tool("tBtnRestore", "原图");
    bsSkinToolBar1->addSeparator();
    BtnReturn = Tool("BtnReturn", "管理图片");
    tBtnScroll = Tool("tBtnScroll", "滚动工具");
    tBtnSel = Tool("tBtnSel", "选取工具");
    tBtnDelFile = Tool("tBtnDelFile", "删除");
    tBtnScroll->setCheckable(true);
    tBtnSel->setCheckable(true);
    tBtnScroll->setChecked(true);
    connect(tBtnScroll, &QAction::triggered, this, [this] { tBtnScrollClick(tBtnScroll); });
    connect(tBtnSel, &QAction::triggered, this, [this] {
        tBtnScrollClick(tBtnSel);
        // Without a still picture the scroll tool stays.
        if (!HasStillPicture()) {
            tBtnScroll->setChecked(true);
            tBtnSel->setChecked(false);
        }
    });
    connect(tBtnDelFile, &QAction::triggered, this, [this] { MenuFileDelDirectClick(0); });
    ::SetTag(tBtnZoomIn, 8);
    ::SetTag(tBtnZoomOut, 9);
    connect(tBtnZoomIn, &QAction::triggered, this, [this] { NFitScreenClick(tBtnZoomIn); });
    connect(tBtnZoomOut, &QAction::triggered, this, [this] { NFitScreenClick(tBtnZoomOut); });
    if (auto *ZoomOutButton = qobject_cast<QToolButton *>(bsSkinToolBar1->widgetForAction(tBtnZoomOut))) {
        ZoomOutButton->setMenu(PopView);
        ZoomOutButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
    connect(tBtnUndo, &QAction::triggered, this, [this] { MenuUndoClick(); });
    connect(tBtnRedo, &QAction::triggered, this, [this] { MenuRedoClick(); });
    connect(tBtnRestore, &QAction::triggered, this, [this] { MenuRestoreClick(); });
    connect(BtnReturn, &QAction::triggered, this, [this] { tBtnReturnBrowModeClick(BtnReturn); });
    PanelAd = Named(new QWidget(PanelCoolbar), "PanelAd");
    auto *AdRow = new QHBoxLayout(PanelAd);
    AdRow->setContentsMargins(4, 0, 4, 0);
    bsSkinurlTextAd = Named(new QLabel(PanelAd), "bsSkinurlTextAd");
    AdRow->addWidget(bsSkinurlTextAd);
    CoolRow->addWidget(bsSkinToolBar1, 1);
    CoolRow->addWidget(PanelAd);
    Column->addWidget(PanelCoolbar);

    auto *Middle = new QHBoxLayout;
    Middle->setContentsMargins(0, 0, 0, 0);
    Middle->setSpacing(0);
    Column->addLayout(Middle, 1);

    // Left tool bar.
    CoolBarLeft = Named(new QToolBar(Central), "CoolBarLeft");
    CoolBarLeft->setOrientation(Qt::Vertical);
    CoolBarLeft->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const char *const LeftTools[][2] = {{"tBtnBatch", "批量"},   {"tBtnGif", "GIF"},        {"tBtnBrush", "画笔"},
                                        {"tBtnDoodle", "涂鸦"},  {"tBtnAddFrame", "边框"},  {"tBtnWatermark", "水印"},
                                        {"tBtnText", "文字"},    {"tBtnLighten", "变亮"},   {"tBtnDarken", "变暗"},
                                        {"tBtnOneClick", "一键"}};
    for (const auto &Item : LeftTools)
        CoolBarLeft->addAction(NamedAction(this, Item[0], QString::fromUtf8(Item[1])));
    Middle->addWidget(CoolBarLeft);

    // Picture area: original picture (compare mode) and the scroll box with its layers.
    PanelView = Named(new QWidget(Central), "PanelView");
    auto *ViewRow = new QHBoxLayout(PanelView);
    ViewRow->setContentsMargins(0, 0, 0, 0);
    ViewRow->setSpacing(0);
    PanelOri = Named(new QWidget(PanelView), "PanelOri");
    auto *OriLayout = new QVBoxLayout(PanelOri);
    OriLayout->setContentsMargins(0, 0, 0, 0);
    ImageOri = Named(new TZyImage(PanelOri), "ImageOri");
    ImageOri->SetStretch(true);
    ImageOri->SetProportional(true);
    ImageOri->SetCenter(true);
    OriLayout->addWidget(ImageOri);
    PanelOri->hide();
    ViewRow->addWidget(PanelOri, 1);

    ScrollBoxView = Named(new QScrollArea(PanelView), "ScrollBoxView");
    ScrollBoxView->setFrameShape(QFrame::NoFrame);
    ScrollBoxView->setWidgetResizable(false);
    ScrollBoxView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBoxContent = Named(new QWidget, "ScrollBoxContent");
    ScrollBoxContent->setAttribute(Qt::WA_StyledBackground, true);
    ScrollBoxContent->setStyleSheet(QStringLiteral("QWidget#ScrollBoxContent { background: #404040; }"));
    ScrollBoxView->setWidget(ScrollBoxContent);
    QPalette BoxPalette = ScrollBoxView->viewport()->palette();
    BoxPalette.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    ScrollBoxView->viewport()->setPalette(BoxPalette);
    ScrollBoxView->viewport()->setAutoFillBackground(true);
    Image1 = Named(new TZyImage(ScrollBoxContent), "Image1");
    Image1->SetStretch(true);
    Image1->resize(0, 0);
    ImageGif = Named(new QLabel(ScrollBoxContent), "ImageGif");
    ImageGif->setScaledContents(true);
    // Transparent GIF pixels show white, as the loader draws GIF frames.
    QPalette GifPalette = ImageGif->palette();
    GifPalette.setColor(QPalette::Window, Qt::white);
    ImageGif->setPalette(GifPalette);
    ImageGif->setAutoFillBackground(true);
    ImageGif->hide();
    PaintBox1 = Named(new QWidget(ScrollBoxContent), "PaintBox1");
    PaintBox1->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    ImagePaste = Named(new TZyImage(ScrollBoxContent), "ImagePaste");
    ImagePaste->SetStretch(true);
    ImagePaste->hide();
    ImageLeft = Named(new QLabel(QStringLiteral("◀"), ScrollBoxContent), "ImageLeft");
    ImageRight = Named(new QLabel(QStringLiteral("▶"), ScrollBoxContent), "ImageRight");
    ImageLeft->hide();
    ImageRight->hide();
    FrameFlash1 = Named(new QLabel(QStringLiteral("此系统无法播放Flash动画"), ScrollBoxContent), "FrameFlash1");
    FrameFlash1->hide();
    ScrollBoxView->installEventFilter(this);
    ViewRow->addWidget(ScrollBoxView, 1);
    Middle->addWidget(PanelView, 1);

    // Right tool panel: the page strip beside the notebook, promotional panel below.
    PanelProperty = Named(new QWidget(Central), "PanelProperty");
    PanelProperty->setFixedWidth(300);
    auto *PropColumn = new QVBoxLayout(PanelProperty);
    PropColumn->setContentsMargins(0, 0, 0, 0);
    PropColumn->setSpacing(0);
    auto *PropRow = new QHBoxLayout;
    PropRow->setContentsMargins(0, 0, 0, 0);
    PropRow->setSpacing(0);
    PanelNav = Named(new QWidget(PanelProperty), "PanelNav");
    auto *NavColumn = new QVBoxLayout(PanelNav);
    NavColumn->setContentsMargins(2, 2, 2, 2);
    NavColumn->setSpacing(2);
    NotebookProperty = Named(new QStackedWidget(PanelProperty), "NotebookProperty");
    NotebookProperty->setFrameShape(QFrame::StyledPanel);
    // A page is made before it shows.
    connect(NotebookProperty, &QStackedWidget::currentChanged, this, [this](int Page) { BuildPropertyPage(Page); });
    for (int Page = 0; Page < 7; ++Page) {
        auto *PageWidget = new QWidget;
        PageWidget->setObjectName(QString::fromUtf8(PageNames[Page]));
        PageWidget->setWindowTitle(QString::fromUtf8(PageNames[Page]));
        auto *PageLayout = new QVBoxLayout(PageWidget);
        PageLayout->addStretch(1);
        NotebookProperty->addWidget(PageWidget);
        auto *Button = new QToolButton(PanelNav);
        Button->setObjectName(QStringLiteral("bsBtn_%1").arg(Page));
        Button->setText(QString::fromUtf8(PageButtonCaptions[Page]));
        Button->setCheckable(true);
        Button->setAutoExclusive(true);
        Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        Button->setMinimumHeight(36);
        ::SetTag(Button, Page);
        connect(Button, &QToolButton::clicked, this, [this, Page] { NotebookProperty->setCurrentIndex(Page); });
        NavColumn->addWidget(Button);
        bsBtn[Page] = Button;
    }
    // The effect pages' tab controls fill them whole (uViewQuick.cpp); the EXIF
    // and filter pages have a title, their first part, made with the page.
    for (int Page : {0, 6})
        AddPageBuilder(Page, [this, Page] {
            QWidget *PageWidget = NotebookProperty->widget(Page);
            auto *Title = new QLabel(QString::fromUtf8(PageNames[Page]), PageWidget);
            Title->setObjectName(QStringLiteral("PageTitle"));
            Title->setStyleSheet(QStringLiteral("font-weight: bold;"));
            static_cast<QVBoxLayout *>(PageWidget->layout())->insertWidget(0, Title);
        });
    NavColumn->addStretch(1);
    PanelNav->setFixedWidth(72);
    PanelAdR = Named(new QWidget(PanelProperty), "PanelAdR");
    PanelAdR->setFixedHeight(0);
    PropRow->addWidget(PanelNav);
    PropRow->addWidget(NotebookProperty, 1);
    PropColumn->addLayout(PropRow, 1);
    PropColumn->addWidget(PanelAdR);
    Middle->addWidget(PanelProperty);

    // Multi-frame panel: frame chooser and the address button.
    PanelPlayer = Named(new QWidget(Central), "PanelPlayer");
    auto *PlayerRow = new QHBoxLayout(PanelPlayer);
    PlayerRow->setContentsMargins(0, 0, 0, 0);
    PanelImage = Named(new QLabel(QStringLiteral("图像帧"), PanelPlayer), "PanelImage");
    PanelURL = Named(new QLabel(QStringLiteral("地址"), PanelPlayer), "PanelURL");
    PlayerRow->addWidget(PanelImage);
    PlayerRow->addWidget(PanelURL);
    PanelPlayer->setFixedWidth(101);
    PanelPlayer->hide();

    // Status bar.
    QStatusBar *Status = statusBar();
    Status->setObjectName(QStringLiteral("sbrMain"));
    QLabel **Panels[8] = {&Panel_0, &Panel_1, &Panel_2, &Panel_3, &Panel_4, &Panel_5, &Panel_6, &Panel_7};
    const int Widths[8] = {70, 160, 70, 90, 130, 50, 0, 0};
    for (int I = 0; I < 8; ++I) {
        *Panels[I] = new QLabel(Status);
        (*Panels[I])->setObjectName(QStringLiteral("Panel_%1").arg(I));
        // Names from the services and files are shown as written.
        (*Panels[I])->setTextFormat(Qt::PlainText);
        if (Widths[I] > 0)
            (*Panels[I])->setMinimumWidth(Widths[I]);
        if (I == 6)
            continue;
        Status->addWidget(*Panels[I], I == 7 ? 1 : 0);
    }
    Status->addWidget(PanelPlayer);

    TimerViewImg = Named(new QTimer(this), "TimerViewImg");
    tpTimer = new TLMDTimerPool(this);
    tpTimer->setObjectName(QStringLiteral("tpTimer"));

    UndoList.UndoButton = tBtnUndo;
    UndoList.RedoButton = tBtnRedo;
    UndoList.RestoreButton = tBtnRestore;
    UndoList.OnPictureChanged = [this] { QuickListPictureChanged(); };
    tBtnUndo->setEnabled(false);
    tBtnRedo->setEnabled(false);
    tBtnRestore->setEnabled(false);
}

QProgressBar *TfmView::StatusGauge()
{
    if (!FStatusGauge) {
        FStatusGauge = Named(new QProgressBar(statusBar()), "rzStatusProgress");
        FStatusGauge->setMaximumWidth(120);
        FStatusGauge->hide();
        statusBar()->addPermanentWidget(FStatusGauge);
    }
    return FStatusGauge;
}

void TfmView::FormCreate()
{
    ViewHidden = true;
    // A low screen has no room for the status bar.
    if (QScreen *Screen = QGuiApplication::primaryScreen(); Screen && Screen->geometry().height() < 700)
        statusBar()->hide();
    if (OvixConfig.HideNav)
        bxBtnNavHideClick(bxBtnNavHide);
    ViewMode = vmBrowse;
    ScrollToolForced = false;
    FileList.clear();
    // Timer-pool entries of the view window (made disarmed).
    tpTimer->Add(22, 50, 1);
    // Crops to the selection after a double click, Enter or Esc.
    tpTimer->Add(24, 100, 1, [this] { MenuImageCropClick(); });
    tpTimer->Add(27, 5000, 0);
    Image1->setCursor(Qt::OpenHandCursor);
    ImageGif->setCursor(Qt::OpenHandCursor);
    MenuOrigin->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Slash));
    MenuZoomIn->setShortcut(QKeySequence(Qt::Key_Equal));
    MenuZoomOut->setShortcut(QKeySequence(Qt::Key_Minus));
    MenuFitW->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    MenuFitH->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    if (ViewRect.width() != 0)
        setGeometry(ViewRect);
    else {
        // Without a window manager the maximised state alone keeps the design size.
        if (QScreen *Screen = QGuiApplication::primaryScreen())
            setGeometry(Screen->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    ResetUndoList(UndoList);
    // The effect libraries send their host commands here.
    EffectImageCommand.store(&HostImageCommand);
    InstallEffectBusyHook();
}

void TfmView::FormDestroy()
{
    if (EffectImageCommand.load() == &HostImageCommand)
        EffectImageCommand.store(nullptr);
    FreeEffectLibraries();
    CompactFilterList();
    ReleasePSFilters();
    FileList.clear();
}

bool TfmView::HasStillPicture() const
{
    return !FFullPending && Image1->Picture().Graphic() && !Image1->Picture().Graphic()->Empty() &&
           MyViewContent.ViewInfo.FrameCount == 1;
}

void TfmView::SetSelectionTool(bool On)
{
    OvixConfig.SelMode = On ? 1 : 0;
    if (!On) {
        HasSelection = false;
        Selection.reset();
    }
    PaintBox1->setCursor(On ? Qt::CrossCursor : Qt::OpenHandCursor);
    // The layer lies over the picture and takes the mouse while selecting.
    PaintBox1->setAttribute(Qt::WA_TransparentForMouseEvents, !On);
    PaintBox1->setVisible(On);
    if (On) {
        QWidget *Control = ImageGif->isHidden() ? static_cast<QWidget *>(Image1) : ImageGif;
        PaintBox1->setGeometry(Control->geometry());
        PaintBox1->raise();
        ImagePaste->raise();
    }
    tBtnScroll->setChecked(!On);
    tBtnSel->setChecked(On);
    MenuScrollTool->setChecked(!On);
    MenuSelTool->setChecked(On);
}

bool TfmView::ShowViewWindow(int Index, const QString &FileName)
{
    try {
        ExitMode = ExitCommitted ? 0 : (StartPath.isEmpty() ? 0 : 2);
        SetUsageFlag(2);
        const int Nav = StartPropertyPage();
        bsBtn[Nav]->setChecked(true);
        NotebookProperty->setCurrentIndex(GetTag(bsBtn[Nav]));

        FileList.clear();
        MyViewContent.FileIndex = Index;
        ResetUndoList(UndoList);
        MyViewContent.ZoomIndex = 8;
        MyViewContent.FullScreen = false;
        if (MyViewContent.SizeMode == 5)
            MyViewContent.SizeMode = 0;
        MenuReturn->setVisible(Index != -1);
        N65->setVisible(Index != -1);

        QString Name = FileName;
        bool Alone = false;
        switch (Index) {
        case -4: {
            // The list's order: the list's own while there is one.
            TFolderSort Sort = TFolderSort::ByName;
            bool Descending = false;
            if (Host)
                Host->ListOrder(Sort, Descending);
            FileList = ListFolderPictureFiles(FileName, Sort, Descending);
            const QString Wanted = QFileInfo(FileName).absoluteFilePath();
            MyViewContent.FileIndex = int(FileList.indexOf(Wanted));
            // Started for nothing it can show: said as for a file handed to
            // the running program, then the program ends.
            if (MyViewContent.FileIndex < 0) {
                FileList.clear();
                ShowInfoBox(UnopenablePictureMessage(FileName));
                CloseMainWindow();
                return false;
            }
            ViewMode = vmBrowse;
            break;
        }
        case -3:
            ViewMode = vmWebPage;
            FileList = QStringList{FileName};
            MyViewContent.FileIndex = 0;
            break;
        case -2: {
            ViewMode = vmNewPicture;
            Image1->Clear();
            // White, screen size, in the capture folder.
            MenuNewImgClick(nullptr);
            if (Image1->Picture().Width() == 0 || Image1->Picture().Height() == 0)
                return false;
            MyViewContent.ZoomIndex = 8;
            break;
        }
        case -1:
            ViewMode = vmCache;
            FileList = QStringList{FileName};
            MyViewContent.FileIndex = 0;
            break;
        default: {
            ViewMode = OnlineSearchPage() ? vmOnlineSearch : MainPage() == 2 ? vmWebAlbum : vmBrowse;
            FileList = BrowsedFiles();
            if (!FileName.isEmpty() && !FileList.contains(QFileInfo(FileName).absoluteFilePath())) {
                // A named file outside the browsed list is shown alone; one that
                // does not load leaves an empty view with its name.
                FileList = QStringList{FileName};
                MyViewContent.FileIndex = 0;
                Name = FileName;
                Alone = true;
            } else if (!FileList.isEmpty())
                Name = FileList[std::min<int>(int(FileList.size()) - 1, Index)];
            break;
        }
        }

        if (Index != -2) {
            // On screen first, so the picture is fitted to the laid-out box.
            show();
            LoadAndShowPicture(Name, Alone);
            if (Index != -3)
                SayWhenNotOpened(Name);
        }
        SetSelectionTool(OvixConfig.SelMode == 1);
        if (Host)
            Host->PauseChangeNotify();
        ResetUndoList(UndoList);
        MyViewContent.ViewInfo.LocalFileName.clear();
        if (Host)
            Host->SetFrontWindow(this);
        const int Zoom = MyViewContent.ZoomIndex;
        EnableZoomButtons(Zoom != 16, Zoom != 0);
        show();
        // The promotional frames follow a second after the first showing.
        if (!AdFramesPosted) {
            AdFramesPosted = true;
            PostTimerAction(12, 1000);
        }
        AfterShow();
        // The picture takes the keys.
        ScrollBoxView->setFocus();
        if ((PendingFrameKind >= 1 && PendingFrameKind <= 6) || PendingFrameKind == 8 || PendingFrameKind == 9)
            QTimer::singleShot(0, this, [this] { RunPendingFrameTool(); });
    } catch (...) {
    }
    return !ViewHidden;
}

void TfmView::SayWhenNotOpened(const QString &FileName)
{
    if (FileName.isEmpty() || ViewMode >= vmWebPage || FWaiting || !Image1->isHidden() || !ImageGif->isHidden() ||
        !FrameFlash1->isHidden())
        return;
    const QString Message = UnopenablePictureMessage(FileName);
    QTimer::singleShot(0, this, [Message] { ShowInfoBox(Message); });
}

void TfmView::AfterShow()
{
    ViewHidden = false;
    if (Host)
        Host->HideBehindView();
}

QStringList TfmView::BrowsedFiles() const
{
    return Host ? Host->BrowsedFiles() : QStringList();
}

int TfmView::MainPage() const
{
    return Host ? Host->BrowsePage() : 0;
}

bool TfmView::OnlineSearchPage() const
{
    return MainPage() == 1 && Host->SearchesOnline();
}

void TfmView::BrowseFileFolder(const QString &FileName)
{
    if (Host)
        Host->BrowseFolder(QFileInfo(FileName).absolutePath());
}

void TfmView::ShowMainWindow()
{
    if (Host)
        Host->ShowMainWindow();
}

// Closing the main window ends the program.
void TfmView::CloseMainWindow()
{
    if (Host)
        Host->CloseMainWindow();
    else
        MainCloseAsked = true;
}

void TfmView::AttachHost(TViewHost &NewHost)
{
    Host = &NewHost;
    if (MainCloseAsked) {
        MainCloseAsked = false;
        Host->CloseMainWindow();
    }
    if (ViewHidden)
        return;
    // The folder in the list's order, the shown picture kept.
    if (ViewMode == vmBrowse && MyViewContent.FileIndex >= 0 && MyViewContent.FileIndex < FileList.size()) {
        TFolderSort Sort = TFolderSort::ByName;
        bool Descending = false;
        Host->ListOrder(Sort, Descending);
        if (Sort != TFolderSort::ByName || Descending) {
            const QString Shown = FileList[MyViewContent.FileIndex];
            const QStringList Listed = ListFolderPictureFiles(Shown, Sort, Descending);
            if (Listed.contains(Shown)) {
                FileList = Listed;
                MyViewContent.FileIndex = int(FileList.indexOf(Shown));
            }
        }
    }
    Host->PauseChangeNotify();
    Host->SetFrontWindow(this);
    Host->HideBehindView();
}

// Pages 0 and 3 refresh the file list on the file's folder; the file is
// located and selected.
void TfmView::LocateInMainWindow(const QString &FileName)
{
    if (Host)
        Host->LocateFile(FileName);
}

void TfmView::RunPendingFrameTool()
{
    const int Kind = PendingFrameKind;
    PendingFrameKind = 0;
    if ((Kind >= 1 && Kind <= 6) || Kind == 8 || Kind == 9)
        RunFrameTool(Kind);
}

void TfmView::tBtnReturnBrowModeClick(QObject *Sender)
{
    LeaveFullScreen();
    if (ViewMode != vmCache)
        ExitMode = 0;
    if (Sender && FrameFlash1->isVisible())
        FrameFlash1->hide();
    close();
}

void TfmView::NExitClick()
{
    if (ConfirmDiscardEdits(false) == 2)
        return;
    ExitMode = 1;
    close();
}

void TfmView::DiscardEdits()
{
    ImagePaste->hide();
    tBtnUndo->setEnabled(false);
    tBtnRedo->setEnabled(false);
    tBtnRestore->setEnabled(false);
    ResetUndoList(UndoList);
    // A saved picture is compared with its new state.
    CompareFile.clear();
}

int TfmView::ConfirmDiscardEdits(bool ResetUndo)
{
    if (MyViewContent.Modified) {
        const QString Text = QStringLiteral("图像已修改，请确定是否继续当前操作？");
        // In the program the save dialog asks; a save that failed keeps the
        // window where it is, so the edits are not lost. Without a main window
        // an OK/Cancel box: OK goes on without saving.
        int Answer;
        if (Host) {
            Answer = SaveWithDialog(Text, true);
            const bool Saving = Answer == spSaveAs || Answer == spSaveCopy || Answer == spOverwrite;
            if (Saving && MyViewContent.Modified)
                Answer = spCancel;
        } else {
            Answer = ConfirmOkCancel(Text) == QMessageBox::Ok ? 7 : 2;
        }
        if (Answer != 2)
            DiscardEdits();
        return Answer;
    }
    ImagePaste->Clear();
    ImagePaste->hide();
    if (ResetUndo)
        ResetUndoList(UndoList);
    return 7;
}

void TfmView::FormCloseQuery(bool &CanClose)
{
    // A cancelled save question keeps the window open, unless the program ends.
    if (ExitMode != 1 && ConfirmDiscardEdits(true) == 2)
        CanClose = false;
}

void TfmView::closeEvent(QCloseEvent *Event)
{
    TForm::closeEvent(Event);
    if (Event->isAccepted() && !FClosing) {
        FClosing = true;
        FormClose();
        FClosing = false;
    }
}

void TfmView::FormClose()
{
    LeaveFullScreen();
    TimerViewImg->stop();
    ViewHidden = true;
    bool EndProgram = ExitMode == 1;
    if (ExitMode == 2)
        EndProgram = DllShowPrompt(
                         WideToAnsi(QStringLiteral("Ovix关闭提示")),
                         WideToAnsi(QStringLiteral("关闭查看窗口时直接退出，还是返回主窗口？\r\n\r\n选\"是\"直接退出，否则返回主窗口")),
                         3, 4) == 1;
    if (EndProgram) {
        CloseMainWindow();
    } else {
        HasSelection = false;
        Selection.reset();
        ClearShownPictures();
        FrameFlash1->hide();
        const QString &Local = MyViewContent.ViewInfo.LocalFileName;
        const QString Back = !Local.isEmpty() ? Local : MyViewContent.ViewInfo.FileName;
        if (!Back.isEmpty() && WideFileExists(Back))
            LocateInMainWindow(Back);
        ShowMainWindow();
        StartPath.clear();
        // The trees and the file list get their change notification back.
        if (Host)
            Host->ResumeChangeNotify();
    }
    OvixConfig.NavIndex = NotebookProperty->currentIndex();
    if (ScrollToolForced)
        OvixConfig.SelMode = 1;
    ViewMode = vmBrowse;
}

bool TfmView::eventFilter(QObject *Watched, QEvent *Event)
{
    // A resized box shows the picture again at the current size mode.
    if (Watched == ScrollBoxView && Event->type() == QEvent::Resize)
        ScrollBoxViewResize();
    else if (NavigationEvent(Watched, Event) || QuickListEvent(Watched, Event))
        return true;
    else if (LayerEvent(Watched, Event))
        return true;
    return TForm::eventFilter(Watched, Event);
}

bool TfmView::NavigationEvent(QObject *Watched, QEvent *Event)
{
    const QEvent::Type Type = Event->type();
    // Keys of the box and of the full-screen key catcher.
    if ((Watched == ScrollBoxView || Watched == ListBoxKeyDown) && Type == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        return MemoKeyActionKeyDown(Key->key(), Key->modifiers());
    }
    if (Watched == ImageLeft || Watched == ImageRight) {
        if (Type == QEvent::MouseButtonPress)
            tBtnFirstImageClick(Watched == ImageLeft ? MenuPreImage : MenuNextImage);
        return Type == QEvent::MouseButtonPress;
    }
    const bool Picture = Watched == Image1 || Watched == ImageGif || Watched == PaintBox1;
    const bool Back = Watched == ScrollBoxView->viewport() || Watched == ScrollBoxContent;
    if (!Picture && !Back)
        return false;
    switch (Type) {
    case QEvent::ContextMenu:
        PopupMenu1->popup(static_cast<QContextMenuEvent *>(Event)->globalPos());
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(Event)->button() == Qt::MiddleButton) {
            if (MyViewContent.FullScreen)
                LeaveFullScreen();
            else
                MenuFullScreenClick();
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(Event)->button() != Qt::LeftButton)
            return false;
        Image1DblClick(static_cast<QObject *>(Watched));
        return true;
    case QEvent::MouseMove:
        if (MyViewContent.FullScreen && static_cast<QMouseEvent *>(Event)->buttons() == Qt::NoButton) {
            auto *Source = static_cast<QWidget *>(Watched);
            ShowHoverArrows(Source->mapTo(ScrollBoxView->viewport(),
                                          static_cast<QMouseEvent *>(Event)->position().toPoint()));
        }
        return false;
    default:
        return false;
    }
}

void TfmView::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TfmView::dropEvent(QDropEvent *Event)
{
    QList<TDropRefusal> Refused;
    const QStringList Names = FilesFromMimeData(Event->mimeData(), nullptr, &Refused);
    Event->acceptProposedAction();
    // Dropped files go to the main window's drop handler.
    if (Host)
        Host->OpenDroppedFiles(Names);
    if (!Refused.isEmpty())
        QTimer::singleShot(0, this, [Refused] { ShowInfoBox(RefusedItemsMessage(Refused)); });
}

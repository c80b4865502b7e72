#include "online/ui/uTravel.h"

#include "core/mhQuickIni.h"
#include "core/uRenameMeta.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uServiceConfig.h"
#include "online/ui/uFrameTravel.h"
#include "online/ui/uOnlineHost.h"
#include "online/ui/uWebLogin.h"
#include "platform/files/TempFiles.h"
#include "platform/forms/Named.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QBuffer>
#include <QDateTime>
#include <QFileDialog>
#include <QInputDialog>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfmTravel *fmTravel = nullptr;

namespace {

QToolButton *Tool(const char *Name, const QString &Caption, const QString &HintText, int Tag)
{
    auto *B = Named(new QToolButton, Name);
    B->setText(Caption.isEmpty() ? HintText : Caption);
    B->setToolTip(HintText.isEmpty() ? Caption : HintText);
    B->setToolButtonStyle(Qt::ToolButtonTextOnly);
    B->setAutoRaise(true);
    SetTag(B, Tag);
    return B;
}

int FormInt(const QStringList &Lines, const QString &Key)
{
    for (const QString &Line : Lines)
        if (Line.section(QLatin1Char('='), 0, 0).compare(Key, Qt::CaseInsensitive) == 0)
            return Line.section(QLatin1Char('='), 1).trimmed().toInt();
    return 0;
}

QString FormText(const QStringList &Lines, const QString &Key)
{
    for (const QString &Line : Lines)
        if (Line.section(QLatin1Char('='), 0, 0).compare(Key, Qt::CaseInsensitive) == 0)
            return Line.section(QLatin1Char('='), 1);
    return QString();
}

// Browser commands of the menus: the page's own edit actions.
TWebAction BrowserAction(int Tag)
{
    switch (Tag) {
    case 11: return TWebAction::Cut;
    case 12: return TWebAction::Copy;
    case 13: return TWebAction::Paste;
    case 17: return TWebAction::SelectAll;
    default: return TWebAction::None;
    }
}

} // namespace

TfmTravel::TfmTravel(TPortalHost &Host, QWidget *Parent) : TForm(Parent), FHost(Host)
{
    AskSavePage = [this](const QString &Proposed, QString &Filter) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("保存网页"), Proposed,
                                            QStringLiteral("网页，全部(*.html);;网页，仅HTML(*.html)"), &Filter);
    };
    AskPrint = [this](QPrinter &Printer) {
        QPrintDialog Dialog(&Printer, this);
        Dialog.setWindowTitle(QStringLiteral("打印"));
        return Dialog.exec() == QDialog::Accepted;
    };
    AskPageSetup = [this](QPrinter &Printer) {
        QPageSetupDialog Dialog(&Printer, this);
        Dialog.setWindowTitle(QStringLiteral("页面设置"));
        Dialog.exec();
    };
    AskFindText = [this](const QString &Last) {
        return QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容："), QLineEdit::Normal, Last);
    };
    setObjectName(QStringLiteral("fmTravel"));
    SetCaption(QStringLiteral("Ovix World"));
    setWindowModality(Qt::ApplicationModal);
    fmTravel = this;

    // ---- tool bar and address line
    tBtnPreImage = Tool("tBtnPreImage", QStringLiteral("返回"), QString(), 1);
    tBtnNextImage = Tool("tBtnNextImage", QStringLiteral("前进"), QString(), 2);
    tBtnStop = Tool("tBtnStop", QStringLiteral("停止"), QString(), 3);
    tBtnFresh = Tool("tBtnFresh", QStringLiteral("刷新"), QString(), 4);
    tBtnHome = Tool("tBtnHome", QString(), QStringLiteral("初始浏览页"), 5);
    tBtnErr = Tool("tBtnErr", QString(), QString(), 0);
    tBtnErr->hide();
    tBtnAddFrame = Tool("tBtnAddFrame", QString(), QStringLiteral("相框合成"), 15);
    tBtnAddStamp = Tool("tBtnAddStamp", QString(), QStringLiteral("趣味涂鸦"), 16);
    tBtnWord = Tool("tBtnWord", QString(), QStringLiteral("添加文字"), 13);
    tBtnStamp = Tool("tBtnStamp", QString(), QStringLiteral("添加水印"), 14);
    tBtnOvixClan = Tool("tBtnOvixClan", QString(), QStringLiteral("登录到Ovix网络相册"), 11);
    bsSkinSpeedButton1 = Tool("bsSkinSpeedButton1", QString(), QStringLiteral("定制礼品"), 20);
    BtnReturn = Tool("BtnReturn", QString(), QStringLiteral("退出"), 0);
    EditAddr = Named(new QLineEdit, "EditAddr");
    Button1 = Named(new QPushButton(QStringLiteral("复制地址")), "Button1");
    Button1->setToolTip(QStringLiteral("复制该地址到剪贴板"));
    BtnCancel = Named(new QPushButton, "BtnCancel");
    BtnCancel->setFixedSize(0, 0);
    PanelClose = Tool("PanelClose", QStringLiteral("X"), QStringLiteral("关闭当前浏览"), 0);
    PanelAdd = Tool("PanelAdd", QStringLiteral("+"), QStringLiteral("新建浏览页"), 0);
    TabControl1 = Named(new QTabBar, "TabControl1");
    TabControl1->setExpanding(false);
    TabControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    Pages = Named(new QStackedWidget, "Pages");
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setSingleShot(true);
    Timer1->setInterval(0);

    auto *Body = new QWidget(this);
    setCentralWidget(Body);
    auto *Bar = new QHBoxLayout;
    for (QToolButton *B : {tBtnPreImage, tBtnNextImage, tBtnStop, tBtnFresh, tBtnHome, tBtnErr})
        Bar->addWidget(B);
    Bar->addSpacing(12);
    for (QToolButton *B : {tBtnWord, tBtnStamp, tBtnAddFrame, tBtnAddStamp})
        Bar->addWidget(B);
    Bar->addStretch();
    for (QToolButton *B : {tBtnOvixClan, bsSkinSpeedButton1, BtnReturn})
        Bar->addWidget(B);
    auto *Addr = new QHBoxLayout;
    Addr->addWidget(new QLabel(QStringLiteral("地址：")));
    Addr->addWidget(EditAddr, 1);
    Addr->addWidget(Button1);
    Addr->addWidget(BtnCancel);
    auto *Tabs = new QHBoxLayout;
    Tabs->addWidget(TabControl1, 1);
    Tabs->addWidget(PanelAdd);
    Tabs->addWidget(PanelClose);
    auto *Layout = new QVBoxLayout(Body);
    Layout->setContentsMargins(4, 2, 4, 0);
    Layout->setSpacing(2);
    Layout->addLayout(Bar);
    Layout->addLayout(Addr);
    Layout->addLayout(Tabs);
    Layout->addWidget(Pages, 1);

    // ---- menus
    QMenuBar *Menus = menuBar();
    MenuFile = Named(Menus->addMenu(QStringLiteral("文件(&F)")), "MenuFile");
    auto Browser = [this](QMenu *Menu, const char *Name, const QString &Caption, int Tag) {
        QAction *A = Named(Menu->addAction(Caption), Name ? Name : "");
        ::SetTag(A, Tag);
        connect(A, &QAction::triggered, this, [this, Tag] {
            if (TFrameTravel *F = ActiveFrame()) {
                const TWebAction Action = BrowserAction(Tag);
                if (F->OvixBrowser->ActionEnabled(Action))
                    F->OvixBrowser->TriggerAction(Action);
                else
                    PageCommand(F, Tag);
            }
        });
        return A;
    };
    Browser(MenuFile, "MenuSave", QStringLiteral("保存"), 3);
    Browser(MenuFile, "MenuSaveAs", QStringLiteral("另存为"), 4);
    Browser(MenuFile, "MenuPageSetup", QStringLiteral("页面设置"), 8);
    Browser(MenuFile, "MenuPrint", QStringLiteral("打印"), 6);
    Browser(MenuFile, "MenuPrintPreview", QStringLiteral("打印预览"), 7);
    MenuFile->addSeparator();
    MenuCapPic = Named(MenuFile->addAction(QStringLiteral("截屏保存为图片")), "MenuCapPic");
    connect(MenuCapPic, &QAction::triggered, this, [this] { MenuCapPicClick(); });
    QAction *SavePic = Named(MenuFile->addAction(QStringLiteral("保存网页中图片")), "MenuSavePic");
    QAction *SaveFlash = Named(MenuFile->addAction(QStringLiteral("保存 Flash")), "MenuSaveFlash");
    SavePic->setEnabled(false);
    SaveFlash->setEnabled(false);
    MenuFile->addSeparator();
    MenuExit = Named(MenuFile->addAction(QStringLiteral("退出保持登录")), "MenuExit");
    MenuExitWithLogout = Named(MenuFile->addAction(QStringLiteral("退出注销登录")), "MenuExitWithLogout");
    connect(MenuExit, &QAction::triggered, this, &QWidget::close);
    connect(MenuExitWithLogout, &QAction::triggered, this, [this] {
        LogoutWebUser(FHost);
        close();
    });

    MenuEdit = Named(Menus->addMenu(QStringLiteral("编辑(&E)")), "MenuEdit");
    QAction *NewView = Named(MenuEdit->addAction(QStringLiteral("新建浏览页")), "MenuNewView");
    connect(NewView, &QAction::triggered, this, [this] { NewTab(-1); });
    MenuCloseView = Named(MenuEdit->addAction(QStringLiteral("关闭浏览页")), "MenuCloseView");
    connect(MenuCloseView, &QAction::triggered, this, [this] { CloseTab(ActiveIndex()); });
    MenuEdit->addSeparator();
    Browser(MenuEdit, "MenuCut", QStringLiteral("剪切"), 11);
    Browser(MenuEdit, "MenuCopy", QStringLiteral("复制"), 12);
    Browser(MenuEdit, "MenuPaste", QStringLiteral("粘贴"), 13);
    Browser(MenuEdit, "MenuSelectAll", QStringLiteral("全选"), 17);
    Browser(MenuEdit, "MenuFind", QStringLiteral("查找"), 32);
    MenuEdit->addSeparator();
    QAction *Refresh = Named(MenuEdit->addAction(QStringLiteral("刷新")), "MenuRefresh");
    connect(Refresh, &QAction::triggered, this, [this] { NavigateClick(4); });
    connect(MenuEdit, &QMenu::aboutToShow, this, [this] { MenuCloseView->setEnabled(ActiveIndex() > 0); });

    MenuWebEffect = Named(Menus->addMenu(QStringLiteral("图像特效(&L)")), "MenuWebEffect");
    MenuImageTool = Named(Menus->addMenu(QStringLiteral("图像工具(&T)")), "MenuImageTool");
    MenuOpenImage = Named(MenuImageTool->addAction(QStringLiteral("打开图片")), "MenuOpenImage");
    ::SetTag(MenuOpenImage, 500);
    connect(MenuOpenImage, &QAction::triggered, this, [this] { OpenPagePicture(); });
    QMenu *Wall = MenuImageTool->addMenu(QStringLiteral("设置壁纸"));
    PictureItem(Wall, QStringLiteral("居中"), 200);
    PictureItem(Wall, QStringLiteral("平铺"), 201);
    PictureItem(Wall, QStringLiteral("拉伸"), 202);
    MenuOperateCurr = Named(MenuImageTool->addSeparator(), "MenuOperateCurr");
    ::SetTag(MenuOperateCurr, 0);
    QMenu *Rotate = MenuImageTool->addMenu(QStringLiteral("旋转"));
    PictureItem(Rotate, QStringLiteral("逆时针转90°"), 21, "MenuRotate90");
    PictureItem(Rotate, QStringLiteral("180°旋转"), 22);
    PictureItem(Rotate, QStringLiteral("顺时针转90°"), 23);
    PictureItem(Rotate, QStringLiteral("左右翻转"), 24);
    PictureItem(Rotate, QStringLiteral("上下翻转"), 25);
    PictureItem(MenuImageTool, QStringLiteral("亮度/对比度/饱和度"), 12);
    PictureItem(MenuImageTool, QStringLiteral("添加文字"), 13);
    PictureItem(MenuImageTool, QStringLiteral("添加水印"), 14);
    PictureItem(MenuImageTool, QStringLiteral("相框合成"), 15);
    PictureItem(MenuImageTool, QStringLiteral("趣味涂鸦"), 16);
    for (QMenu *M : {MenuWebEffect, MenuImageTool})
        connect(M, &QMenu::aboutToShow, this, [this] { UpdatePictureMenus(); });
    MenuMyWebAlbum = Named(Menus->addMenu(QStringLiteral("我的网店相册")), "MenuMyWebAlbum");

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    connect(PopupMenu1->addAction(QStringLiteral("关闭浏览页")), &QAction::triggered, this,
            [this] { CloseTab(ActiveIndex()); });
    connect(PopupMenu1->addAction(QStringLiteral("新建浏览页")), &QAction::triggered, this, [this] { NewTab(-1); });
    connect(PopupMenu1->addAction(QStringLiteral("刷新")), &QAction::triggered, this, [this] { NavigateClick(4); });
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    for (auto [Name, Caption, Tag] : {std::tuple{"Ovix5", "网店相册", 11}, std::tuple{"Ovix2", "Ovix网站", 1},
                                      std::tuple{"MenuHelpOnline", "在线帮助", 2}, std::tuple{"MenuFeedback", "意见反馈", 4}}) {
        QAction *A = Named(PopupMenu2->addAction(QString::fromUtf8(Caption)), Name);
        ::SetTag(A, Tag);
        connect(A, &QAction::triggered, this, [this, Tag = Tag] { MenuAccessVarnelClick(Tag); });
    }
    PopStop = Named(new QMenu(this), "PopStop");
    connect(Named(PopStop->addAction(QStringLiteral("停止当前浏览")), "MenuStopView"), &QAction::triggered, this,
            [this] { NavigateClick(3); });
    connect(PopStop->addAction(QStringLiteral("取消所有下载")), &QAction::triggered, this, [] {
        if (TPortalWorker *W = AlbumInfoWorker())
            W->SetEnabled(false);
    });
    connect(PopStop->addAction(QStringLiteral("取消所有上传")), &QAction::triggered, this, [] {
        if (TPortalWorker *W = UploadWorker())
            W->SetEnabled(false);
    });
    tBtnStop->setMenu(PopStop);
    tBtnStop->setPopupMode(QToolButton::MenuButtonPopup);
    tBtnOvixClan->setMenu(PopupMenu2);
    tBtnOvixClan->setPopupMode(QToolButton::MenuButtonPopup);

    // ---- handlers
    for (QToolButton *B : {tBtnPreImage, tBtnNextImage, tBtnStop, tBtnFresh, tBtnHome, tBtnErr})
        connect(B, &QToolButton::clicked, this, [this, B] { NavigateClick(GetTag(B)); });
    for (QToolButton *B : {tBtnAddFrame, tBtnAddStamp, tBtnWord, tBtnStamp})
        connect(B, &QToolButton::clicked, this, [this, B] { PictureOperation(GetTag(B), B->toolTip()); });
    for (QToolButton *B : {tBtnOvixClan, bsSkinSpeedButton1})
        connect(B, &QToolButton::clicked, this, [this, B] { MenuAccessVarnelClick(GetTag(B)); });
    connect(BtnReturn, &QToolButton::clicked, this, &QWidget::close);
    connect(PanelClose, &QToolButton::clicked, this, [this] { CloseTab(ActiveIndex()); });
    connect(PanelAdd, &QToolButton::clicked, this, [this] { NewTab(-1); });
    connect(Button1, &QPushButton::clicked, this, [this] { CopyAddressClick(); });
    connect(TabControl1, &QTabBar::currentChanged, this, [this](int Index) { ShowTab(Index); });
    connect(TabControl1, &QTabBar::tabBarClicked, this, [this](int) { TabBarMouseUp(); });
    connect(TabControl1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { PopupMenu1->popup(TabControl1->mapToGlobal(At)); });
    connect(Timer1, &QTimer::timeout, this, [this] { CloseMarkedTabs(); });

    // ---- creation
    try {
        TmhQuickIni Setup(LoginSettingsFile());
        SaveFileName = AnsiToWide(Setup.ReadString("SetupSaveWeb", "SaveSelFileName", ""));
    } catch (...) {
    }
    StartPortalWorkers();
    bsSkinSpeedButton1->setVisible(FHost.GiftButtonVisible());
    RebuildAlbumMenu(UserInfo().AlbumList);
    // The view window's effect menu, built.
    if (QMenu *Effects = FHost.ViewEffectMenu())
        CopyEffectMenu(Effects);
    resize(1000, 700);
}

TfmTravel::~TfmTravel()
{
    GiveBackFront();
    try {
        TmhQuickIni Setup(LoginSettingsFile());
        Setup.WriteString("SetupSaveWeb", "SaveSelFileName", PathToStoredText(SaveFileName));
    } catch (...) {
    }
    if (fmTravel == this)
        fmTravel = nullptr;
    // The engine may still be drawing into the printer after its view is gone:
    // a printer in use is left to it rather than freed under it.
    if (FPrinting > 0)
        (void)FPrinter.release();
}

void TfmTravel::PageCommand(TFrameTravel *Frame, int Tag)
{
    TWebView *View = Frame->OvixBrowser;
    switch (Tag) {
    case 3:
    case 4: { // the page with its pictures, or its HTML alone
        QString Name = View->title().trimmed();
        Name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
        if (Name.isEmpty())
            Name = QStringLiteral("网页");
        QString Filter;
        const QString File = AskSavePage(WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.DocumentsFolder))) + Name + QStringLiteral(".html"), Filter);
        if (File.isEmpty())
            return;
        View->SavePage(File, Filter.contains(QStringLiteral("仅HTML")));
        break;
    }
    case 8:
        AskPageSetup(PagePrinter());
        break;
    case 6:
        if (AskPrint(PagePrinter())) {
            ++FPrinting;
            auto Once = std::make_shared<QMetaObject::Connection>();
            *Once = connect(View, &TWebView::printFinished, this, [this, Once](bool) {
                --FPrinting;
                disconnect(*Once);
            });
            View->print(&PagePrinter());
        }
        break;
    case 7:
        ShowPrintPreview(View, PagePrinter());
        break;
    case 32: {
        const QString Text = AskFindText(FFindText);
        if (Text.isEmpty())
            return;
        FFindText = Text;
        QPointer<TfmTravel> Self(this);
        View->FindText(Text, [Self, Text](int Matches) {
            if (Self && Matches == 0)
                ShowInfoBox(QStringLiteral("找不到“%1”。").arg(Text));
        });
        break;
    }
    default:
        break;
    }
}

QPrinter &TfmTravel::PagePrinter()
{
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *FPrinter;
}

void TfmTravel::ShowPrintPreview(TWebView *View, QPrinter &Printer)
{
    // The engine renders the page into a PDF first; the preview then paints
    // those pages at once whenever it asks.
    QPointer<TfmTravel> Self(this);
    QPointer<TWebView> From(View);
    View->PrintToPdf(
        [Self, From](const QByteArray &Pdf) {
            if (Self)
                Self->OpenPrintPreview(From ? From->ReadPdf(Pdf) : nullptr);
        },
        Printer.pageLayout());
}

void TfmTravel::OpenPrintPreview(std::unique_ptr<TWebPdfPages> Pages)
{
    if (!Pages) {
        ShowInfoBox(QStringLiteral("无法生成打印预览。"));
        return;
    }
    auto *Preview = new QPrintPreviewDialog(&PagePrinter(), this);
    Preview->setAttribute(Qt::WA_DeleteOnClose);
    Preview->setWindowTitle(QStringLiteral("打印预览"));
    std::shared_ptr<TWebPdfPages> Shared(std::move(Pages));
    connect(Preview, &QPrintPreviewDialog::paintRequested, Preview,
            [Shared](QPrinter *Target) { Shared->Paint(*Target); });
    Preview->open();
}

QAction *TfmTravel::PictureItem(QMenu *Menu, const QString &Caption, int Tag, const char *Name)
{
    QAction *A = Menu->addAction(Caption);
    if (Name)
        A->setObjectName(QLatin1String(Name));
    ::SetTag(A, Tag);
    connect(A, &QAction::triggered, this, [this, A] { PictureOperation(GetTag(A), A->toolTip()); });
    return A;
}

void TfmTravel::CopyEffectMenu(QMenu *Effects)
{
    if (!Effects)
        return;
    const QList<QAction *> Items = Effects->actions();
    for (int I = 2; I < Items.size(); ++I) {
        QAction *Item = Items[I];
        if (!Item->isVisible() || Item->isSeparator())
            continue;
        auto Copy = [this](QMenu *Into, QAction *From) {
            QAction *A = Into->addAction(From->text());
            if (GetTag(From) > 0) {
                ::SetTag(A, GetTag(From) + 25);
                A->setToolTip(From->toolTip());
                A->setStatusTip(From->statusTip());
                connect(A, &QAction::triggered, this, [this, A] { PictureOperation(GetTag(A), A->toolTip()); });
            }
            return A;
        };
        if (QMenu *Sub = Item->menu()) {
            QMenu *Into = MenuWebEffect->addMenu(Item->text());
            for (QAction *SubItem : Sub->actions())
                if (SubItem->isVisible() && !SubItem->isSeparator())
                    Copy(Into, SubItem);
        } else {
            Copy(MenuWebEffect, Item);
        }
    }
}

void TfmTravel::RebuildAlbumMenu(const QStringList &Albums)
{
    MenuMyWebAlbum->clear();
    for (const QString &Line : Albums) {
        const int Album = Line.section(QLatin1Char(','), 0, 0).trimmed().toInt();
        if (!Line.contains(QLatin1Char(',')) || Album <= 0)
            continue;
        QAction *A = MenuMyWebAlbum->addAction(Line.section(QLatin1Char(','), 1));
        ::SetTag(A, Album);
        connect(A, &QAction::triggered, this, [this, Album] { OpenAlbumPage(Album); });
    }
}

// ---- tabs

TFrameTravel *TfmTravel::NewTab(int Index)
{
    ++FTabsMade;
    auto *Tab = new TFrameTravel(this, FHost, Pages);
    Tab->setObjectName(QStringLiteral("OvixBrow%1").arg(FTabsMade));
    const bool Inside = Index >= 0 && Index < TabCount();
    if (!Inside)
        Index = TabCount();
    Pages->insertWidget(Index, Tab);
    {
        const QSignalBlocker Block(TabControl1);
        TabControl1->insertTab(Index, QStringLiteral("空白页"));
    }
    for (int I = 0; I < TabCount(); ++I)
        Frame(I)->SetTag(I);
    TabControl1->setCurrentIndex(Index);
    ShowTab(Index);
    return Tab;
}

void TfmTravel::CloseTab(int Index)
{
    if (TabCount() <= 1 || Index < 0 || Index >= TabCount())
        return;
    TabControl1->setFocus();
    TFrameTravel *Gone = Frame(Index);
    {
        const QSignalBlocker Block(TabControl1);
        TabControl1->removeTab(Index);
        Pages->removeWidget(Gone);
    }
    Gone->deleteLater();
    const int Selected = std::max(Index - 1, 0);
    for (int I = 0; I < TabCount(); ++I)
        Frame(I)->SetTag(I);
    {
        const QSignalBlocker Block(TabControl1);
        TabControl1->setCurrentIndex(Selected);
    }
    ShowTab(Selected);
}

void TfmTravel::CloseMarkedTabs()
{
    Timer1->stop();
    int Selected = 0;
    for (int I = TabCount() - 1; I >= 1; --I) {
        TFrameTravel *F = Frame(I);
        if (F->Hint != QLatin1String("1"))
            continue;
        {
            const QSignalBlocker Block(TabControl1);
            TabControl1->removeTab(I);
            Pages->removeWidget(F);
        }
        F->deleteLater();
        Selected = I - 1;
    }
    for (int I = 0; I < TabCount(); ++I)
        Frame(I)->SetTag(I);
    Selected = std::min(Selected, TabCount() - 1);
    {
        const QSignalBlocker Block(TabControl1);
        TabControl1->setCurrentIndex(Selected);
    }
    ShowTab(Selected);
}

void TfmTravel::ShowTab(int Index)
{
    TFrameTravel *F = Frame(Index);
    if (!F)
        return;
    Pages->setCurrentWidget(F);
    F->UpdateWindowCaption();
    SetAddressText(F->OvixBrowser->Address());
}

TFrameTravel *TfmTravel::Frame(int Index) const
{
    return Index >= 0 && Index < Pages->count() ? static_cast<TFrameTravel *>(Pages->widget(Index)) : nullptr;
}

TFrameTravel *TfmTravel::ActiveFrame() const
{
    return Frame(ActiveIndex());
}

int TfmTravel::TabCount() const
{
    return TabControl1->count();
}

int TfmTravel::ActiveIndex() const
{
    return TabControl1->currentIndex();
}

QString TfmTravel::CurrentAddress() const
{
    const TFrameTravel *F = ActiveFrame();
    return F ? F->OvixBrowser->Address() : QString();
}

void TfmTravel::SetAddressText(const QString &Text)
{
    // The signed pages carry the password token: the box (and "复制地址") shows the address without it.
    EditAddr->setText(WithoutSecrets(Text));
}

void TfmTravel::TabBarMouseUp()
{
    const qint64 Now = QDateTime::currentMSecsSinceEpoch();
    if (FLastMouseUp != 0 && Now - FLastMouseUp < 300) {
        FLastMouseUp = 0;
        CloseTab(ActiveIndex());
        return;
    }
    FLastMouseUp = Now;
}

// ---- navigation and links

void TfmTravel::NavigateClick(int Tag)
{
    if (TabCount() == 0)
        NewTab(-1);
    TFrameTravel *F = ActiveFrame();
    TWebView *B = F->OvixBrowser;
    switch (Tag) {
    case 1: B->back(); break;
    case 2: B->forward(); break;
    case 3:
        if (B->Busy())
            B->stop();
        break;
    case 4: B->reload(); break;
    case 5: F->Navigate(HomeAddress); break;
    case 7:
        F->Navigate(QUrl::fromLocalFile(AnsiToWide(FolderText(FolderData.ProgramFolder)) +
                                        QStringLiteral("dll/ErrVer.htm"))
                        .toString());
        break;
    default: break;
    }
}

void TfmTravel::MenuAccessVarnelClick(int LinkNo)
{
    if (TabCount() < 2)
        NewTab(-1);
    bool Remember = false;
    try {
        TmhQuickIni Setup(LoginSettingsFile());
        Remember = Setup.ReadBool("UserLogin", "Remember", false);
    } catch (...) {
    }
    const TUserInfo Info = UserInfo();
    ActiveFrame()->Navigate(
        PortalLinkUrl(LinkNo, Info.UserID, Info.Pass, Remember ? QStringLiteral("&remember=1") : QString()));
}

void TfmTravel::OpenAlbumPage(int AlbumID)
{
    if (TabCount() == 0)
        NewTab(-1);
    ActiveFrame()->Navigate(AlbumPageUrl(UserInfo().UserID, AlbumID));
}

// ---- the page's picture

bool TfmTravel::ReadPageForm(QStringList &Lines)
{
    TFrameTravel *F = ActiveFrame();
    return F && F->OvixBrowser->ReadForm(QStringLiteral("ovixact"), Lines);
}

void TfmTravel::UpdatePictureMenus()
{
    QStringList Form;
    const bool Ready = ReadPageForm(Form) && FormInt(Form, QStringLiteral("ViewID")) != 0 &&
                       FormInt(Form, QStringLiteral("AlbumID")) != 0 && FormInt(Form, QStringLiteral("PicID")) != 0 &&
                       !FormText(Form, QStringLiteral("sUrl")).isEmpty();
    std::function<void(QMenu *)> Enable = [&](QMenu *Menu) {
        for (QAction *A : Menu->actions()) {
            A->setEnabled(Ready);
            if (A->menu())
                Enable(A->menu());
        }
    };
    Enable(MenuWebEffect);
    Enable(MenuImageTool);
}

void TfmTravel::PictureOperation(int Tag, const QString &Memo)
{
    QStringList Form;
    if (!ReadPageForm(Form))
        return;
    if (Tag <= 0)
        Tag = FormInt(Form, QStringLiteral("OperateID"));
    const int ViewID = FormInt(Form, QStringLiteral("ViewID"));
    const QString Url = FormText(Form, QStringLiteral("sUrl"));
    if (ViewID == UserInfo().UserID && ViewID != 0 && FormInt(Form, QStringLiteral("AlbumID")) != 0 &&
        FormInt(Form, QStringLiteral("PicID")) != 0 && !Url.isEmpty() && Tag > 0)
        QueuePictureOperation(Tag, Memo, Url, QString::number(ViewID), FormText(Form, QStringLiteral("AlbumID")),
                              FormText(Form, QStringLiteral("PicID")));
}

void TfmTravel::OpenPagePicture()
{
    QStringList Form;
    if (!ReadPageForm(Form))
        return;
    const QString Url = FormText(Form, QStringLiteral("sUrl"));
    if (FormInt(Form, QStringLiteral("ViewID")) != 0 && FormInt(Form, QStringLiteral("AlbumID")) != 0 &&
        FormInt(Form, QStringLiteral("PicID")) != 0 && !Url.isEmpty())
        QueueOpenAlbumPicture(0, Url, FormText(Form, QStringLiteral("ViewID")), FormText(Form, QStringLiteral("AlbumID")),
                              FormText(Form, QStringLiteral("PicID")));
}

void TfmTravel::BatchOperation()
{
    QStringList Form;
    if (!ReadPageForm(Form))
        return;
    const int Tag = FormInt(Form, QStringLiteral("OperateID"));
    const int ViewID = FormInt(Form, QStringLiteral("ViewID"));
    const QString PicIDs = FormText(Form, QStringLiteral("PicIDs"));
    if (ViewID == UserInfo().UserID && ViewID != 0 && FormInt(Form, QStringLiteral("AlbumID")) != 0 &&
        !PicIDs.isEmpty() && Tag > 0)
        QueueBatchOperation(Tag, QString::number(ViewID), FormText(Form, QStringLiteral("AlbumID")), PicIDs);
}

bool TfmTravel::ClickMenuByTag(int Tag)
{
    std::function<QAction *(QMenu *)> Find = [&](QMenu *Menu) -> QAction * {
        for (QAction *A : Menu->actions()) {
            if (A->menu()) {
                if (QAction *In = Find(A->menu()))
                    return In;
            } else if (!A->isSeparator() && GetTag(A) == Tag) {
                return A;
            }
        }
        return nullptr;
    };
    QAction *Item = Find(MenuWebEffect);
    if (!Item)
        Item = Find(MenuImageTool);
    if (!Item || !Item->isEnabled())
        return false;
    Item->trigger();
    return true;
}

void TfmTravel::UploadEditedPicture(int AlbumID, int PicID, const QString &FileName)
{
    if (TFrameTravel *F = ActiveFrame())
        F->QueueReplacement(AlbumID, PicID, FileName);
}

void TfmTravel::GrowBrowserTo(int Width, int Height)
{
    TFrameTravel *F = ActiveFrame();
    if (!F)
        return;
    const int DW = Width - F->OvixBrowser->width(), DH = Height - F->OvixBrowser->height();
    if (DW <= 0 || DH <= 0)
        return;
    resize(width() + DW, height() + DH);
    if (const QScreen *S = screen())
        move(S->availableGeometry().center() - rect().center());
}

// ---- clipboard, capture, files of the web

void TfmTravel::CopyAddressClick()
{
    QApplication::clipboard()->setText(EditAddr->text());
    ShowInfoBox(QStringLiteral("地址已复制到剪贴板，使用Ctrl+V复制到目的文本框"));
}

void TfmTravel::MenuCapPicClick()
{
    if (TabCount() == 0)
        NewTab(-1);
    QString Name = QFileDialog::getSaveFileName(this, QStringLiteral("保存文件"), SaveFileName,
                                                QStringLiteral("JPEG 图形 (*.jpg)"));
    if (Name.isEmpty())
        return;
    if (!Name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
        Name = QFileInfo(Name).path() + QLatin1Char('/') + QFileInfo(Name).completeBaseName() + QStringLiteral(".jpg");
    SaveFileName = Name;
    if (QFileInfo::exists(Name) && ConfirmOkCancel(QStringLiteral("该文件已存在，请确定是否覆盖？")) != QMessageBox::Ok)
        return;
    if (!CapturePageToFile(ActiveFrame(), Name))
        ShowInfoBox(QStringLiteral("截屏出现异常错误，请以后重试！"));
}

bool TfmTravel::CapturePageToFile(TFrameTravel *Frame, const QString &FileName)
{
    if (!Frame)
        return false;
    QImage Picture;
    // Nothing drawn is a failure, never a success without a file.
    if (!Frame->OvixBrowser->CapturePage(Picture))
        return false;
    // Written whole under a hidden name, then renamed over the name: the old
    // file stays until its replacement is in place.
    QByteArray Jpeg;
    QBuffer Buffer(&Jpeg);
    if (!Buffer.open(QIODevice::WriteOnly) || !Picture.save(&Buffer, "JPG", 90))
        return false;
    int Error = 0;
    return ReplaceFileContents(FileName, Jpeg, Error);
}

void TfmTravel::SaveWebFile(int Kind, const QString &Url, const QString &Name)
{
    const QString Given = Name.isEmpty() ? SafeNameComponent(QUrl(Url).fileName()) : Name;
    if (Url.isEmpty() || Given.isEmpty())
        return;
    QString Filter = QStringLiteral("所有文件 (*)");
    if (Kind == 1) {
        const QString Ext = QFileInfo(Given).suffix().toLower();
        if (Ext == QLatin1String("bmp") || Ext == QLatin1String("dib") || Ext == QLatin1String("rle"))
            Filter = QStringLiteral("Windows 位图 (*.bmp *.dib *.rle);;所有文件 (*)");
        else if (Ext == QLatin1String("gif"))
            Filter = QStringLiteral("CompuServe GIF 图形 (*.gif);;所有文件 (*)");
        else if (QStringList{"jpg", "jpeg", "jpe", "jif", "jfif"}.contains(Ext))
            Filter = QStringLiteral("JPEG 图形 (*.jpg *.jpeg *.jpe *.jif *.jfif);;所有文件 (*)");
        else if (Ext == QLatin1String("png"))
            Filter = QStringLiteral("Portable 网络图形 (*.png);;所有文件 (*)");
    }
    const QString Folder = SaveFileName.isEmpty() ? AnsiToWide(FolderText(FolderData.ProgramFolder))
                                                   : QFileInfo(SaveFileName).path();
    const QString Target =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存文件"), QDir(Folder).filePath(Given), Filter);
    if (Target.isEmpty())
        return;
    SaveFileName = Target;
    if (QFileInfo::exists(Target) && ConfirmOkCancel(QStringLiteral("目标文件已存在，请确定是否覆盖？")) != QMessageBox::Ok)
        return;
    // The file the user agreed to replace is replaced only by a whole download.
    TZyNet Net;
    Net.SetEmptyDownloadFails(true);
    if (!DownloadInsideFolder(Net, Url, QFileInfo(Target).path(), Target, true)) {
        const QString Why = Net.LastFailure();
        ShowInfoBox(QStringLiteral("保存图片失败！") +
                    (Why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n错误原因：") + Why));
    }
}

// ---- window

// The program's windows step back while the album window stands in front.
void TfmTravel::HideOwner()
{
    if (OwnerWindow)
        FHost.HideProgramWindows(OwnerWindow);
}

void TfmTravel::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!FActivated) {
        FActivated = true;
        // The tray's "打开" and a second start bring this window back now.
        FPreviousFront = FHost.SetProgramFrontWindow(this);
        FFront = true;
        // Maximised or minimised, the window stands in for the program's own.
        if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
            HideOwner();
    }
}

void TfmTravel::closeEvent(QCloseEvent *Event)
{
    TForm::closeEvent(Event);
    if (Event->isAccepted()) {
        BtnCancel->setFocus();
        GiveBackFront();
        // The owner comes back.
        if (OwnerWindow)
            OwnerWindow->show();
    }
}

void TfmTravel::GiveBackFront()
{
    if (!FFront)
        return;
    FFront = false;
    FHost.SetProgramFrontWindow(FPreviousFront);
}

void TfmTravel::changeEvent(QEvent *Event)
{
    TForm::changeEvent(Event);
    if (Event->type() != QEvent::WindowStateChange || !FFront)
        return;
    // Minimising this window minimises the program, and restoring it restores it.
    const bool Was = static_cast<QWindowStateChangeEvent *>(Event)->oldState() & Qt::WindowMinimized;
    const bool Now = windowState() & Qt::WindowMinimized;
    if (Was != Now)
        FHost.SetProgramMinimized(this, Now);
}

void ShowTravelWindow(TPortalHost &Host, const QString &Home, QWidget *Owner)
{
    if (fmTravel) {
        // One window: a second request loads into it.
        fmTravel->HomeAddress = Home;
        fmTravel->NavigateClick(5);
        return;
    }
    TfmTravel Window(Host);
    Window.OwnerWindow = Owner;
    Window.HomeAddress = Home;
    Window.NavigateClick(5);
    Window.showMaximized();
    Window.ShowModal();
}

// The main window's web commands, the tool bar beside the news frame and the
// ad pictures of the empty preview.
#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"
#include "online/uCopyToQQ.h"
#include "online/ui/uFrameAd.h"
#include "online/ui/uSelWebAlbum.h"
#include "online/ui/uTravel.h"
#include "online/uPortalQueue.h"
#include "online/uNewsWorker.h"
#include "viewer/uView.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/uOvixManStart.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/uZyBaseLib.h"
#include "browser/uFileAssociation.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/gif/GifPicture.h"
#include "platform/forms/Named.h"
#include "platform/graphics/Graphic.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

void TfmMain::MenuCommendClick(QObject *Sender)
{
    OpenSoftSignPage(GetTag(Sender));
}

int TfmMain::ToolbarWidthFor(int ScreenWidth, int AdWidth)
{
    return ScreenWidth > 800 ? ScreenWidth - AdWidth : ScreenWidth;
}

void TfmMain::ArrangeToolbarAndAd(int AdWidth)
{
    if (!PanelTools || !PanelAd)
        return;
    if (AdWidth > 0) {
        const QScreen *Screen = screen() ? screen() : QGuiApplication::primaryScreen();
        const int ScreenWidth = Screen ? Screen->geometry().width() : 1024;
        PanelTools->setFixedWidth(ToolbarWidthFor(ScreenWidth, AdWidth));
        PanelAd->setMinimumWidth(0);
        PanelAd->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        PanelTools->setMinimumWidth(0);
        PanelTools->setMaximumWidth(QWIDGETSIZE_MAX);
        PanelAd->setFixedWidth(0);
    }
}

void TfmMain::ShowNextAdPicture(const TNextAdPicture &Next)
{
    // An ad only fills an empty preview; it never replaces a shown file.
    if (!FrameImageView1 || !FrameImageView1->IsEmpty())
        return;
    QString File, Text, Hint;
    if (!Next(File, Text, Hint))
        return;
    FrameImageView1->setToolTip(Hint);
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return;
    bool Shown = false;
    try {
        Shown = FrameImageView1->ShowFile(File);
    } catch (...) {
        Shown = false;
    }
    if (!Shown)
        return;
    // The ad is not a browsed file.
    FrameImageView1->FileName.clear();
    for (QWidget *W : std::initializer_list<QWidget *>{FrameImageView1->Image1, FrameImageView1->Image2, pbBack})
        if (W)
            W->setToolTip(Text);
}

void TfmMain::ShowAdWaitPicture(const QString &File)
{
    try {
        if (!File.isEmpty() && FrameImageView1)
            FrameImageView1->ShowFile(File);
    } catch (...) {
    }
}

void TfmMain::ShowNextAdPicture()
{
    ShowNextAdPicture([](QString &File, QString &Text, QString &Hint) { return NextAdMainPicture(File, Hint, &Text); });
}

void TfmMain::ShowAdWaitPicture()
{
    ShowAdWaitPicture(GetAdWaitPictureFile(AnsiToWide(FolderText(FolderData.ProgramFolder))));
}

namespace {

// The news frame's size and visibility rearrange the main window's tool row.
class TAdFrameWatch : public QObject {
public:
    TAdFrameWatch(QWidget *Frame, TfmMain *Main) : QObject(Frame), FFrame(Frame), FMain(Main) {}
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        const QEvent::Type Type = Event->type();
        if (Watched == FFrame && (Type == QEvent::Resize || Type == QEvent::Show || Type == QEvent::Hide))
            FMain->ArrangeToolbarAndAd(FFrame->isHidden() ? 0 : FFrame->width());
        return false;
    }

private:
    QWidget *FFrame;
    TfmMain *FMain;
};

} // namespace

namespace {

// The program's side of the news frames' workers.
class TMainNewsHost : public QObject, public TAdHost {
public:
    explicit TMainNewsHost(TfmMain *Main) : QObject(Main), FMain(Main) {}

    void SetGiftButtonVisible(bool Visible) override
    {
        FMain->SetGiftButtonVisible(Visible);
        if (fmTravel)
            fmTravel->bsSkinSpeedButton1->setVisible(Visible);
    }
    void ShowNextAdPicture() override { FMain->ShowNextAdPicture(); }
    bool Confirm(const QString &Text) override { return ConfirmOkCancel(Text) == QMessageBox::Ok; }
    void ApplySkin(const QString &Name) override { FMain->ChooseSkin(Name); }
    void CloseProgram() override
    {
        if (fmView)
            fmView->PostPoolTimerAction(71);
    }
    bool ViewWindowExists() const override { return fmView != nullptr; }
    void RefreshStatusLine() override
    {
        if (fmView)
            fmView->SetAdTextLines(AdStatusList());
    }
    bool StartMan(const QStringList &Arguments) override { return StartOvixMan(ProgramFolder(), Arguments); }
    bool StartSilent(const QString &Version, const QString &User, const QString &Password) override
    {
        return StartOvixManSilent(ProgramFolder(), 3, Version, User, Password);
    }
    void UpdateFound(const QString &Version) override
    {
        UpdateConfig.UpdateHandled = true;
        UpdateConfig.UpdatePromptVer = Version;
    }

private:
    static QString ProgramFolder() { return AnsiToWide(FolderText(FolderData.ProgramFolder)); }
    TfmMain *FMain;
};

} // namespace

TAdHost &TfmMain::NewsHost()
{
    // A child made after the panels: the frames and their workers go first.
    if (!FNewsHost)
        FNewsHost = new TMainNewsHost(this);
    return *static_cast<TMainNewsHost *>(FNewsHost);
}

TFrameAd *TfmMain::AdFrame() const
{
    return FAdFrame;
}

// The news frame of the ad panel and its worker: the server checks, notices
// and updates for OvixMan, the preview's advertising pictures.
void TfmMain::CreateAdFrame()
{
    if (!PanelAd || FAdFrame)
        return;
    const TAdWorkerSetup Setup = ProgramAdWorkerSetup();
    if (!Setup.MessageAddress.isEmpty())
        PanelAd->hide();
    if (!PanelAd->layout()) {
        auto *Layout = new QVBoxLayout(PanelAd);
        Layout->setContentsMargins(0, 0, 0, 0);
    }
    FAdFrame = ::CreateAdFrame(PanelAd, 2, Setup, NewsHost());
    PanelAd->layout()->addWidget(FAdFrame);
    // The tool bar takes what the frame leaves of the row.
    FAdFrame->installEventFilter(new TAdFrameWatch(FAdFrame, this));
}

void TfmMain::LoadAdSection()
{
    // Without a message service the frame stays hidden and no worker runs.
    if (FAdFrame && !MessageServiceAddress().isEmpty())
        FAdFrame->LoadSection(QStringLiteral("Main"), true, true);
}

void TfmMain::ConnectPortalWorkers()
{
    AttachPortalWorkerHost(*this);
}

void TfmMain::DisconnectPortalWorkers()
{
    DetachPortalWorkerHost(*this);
}

void TfmMain::RunOnMain(std::function<void()> Call)
{
    // Through the application: a call already posted still runs when this
    // window has gone; the workers' own calls check for their host then.
    if (QCoreApplication *App = QCoreApplication::instance())
        QMetaObject::invokeMethod(App, std::move(Call), Qt::QueuedConnection);
}

void TfmMain::Notice(const QString &Text)
{
    ShowNoticeBox(Text);
}

bool TfmMain::ViewWindowExists() const
{
    return fmView != nullptr;
}

void TfmMain::PostViewWindowAction(int Action)
{
    // The album workers' actions run through the view window's posted actions.
    if (fmView)
        fmView->PostTimerAction(Action, 50);
}

void TfmMain::SetEffectMenuHint(const QString &Hint)
{
    if (fmView)
        fmView->MenuEffect->menuAction()->setProperty("Hint", Hint);
}

void TfmMain::RebuildWebAlbumMenus(const QStringList &Albums)
{
    if (fmView)
        fmView->RebuildWebAlbumMenu(Albums);
    if (fmTravel)
        fmTravel->RebuildAlbumMenu(Albums);
}

QString TfmMain::AlbumWindowAddress() const
{
    return fmTravel ? fmTravel->CurrentAddress() : QString();
}

void TfmMain::RefreshAlbumPage()
{
    if (fmTravel)
        fmTravel->NavigateClick(4);
}

void TfmMain::RefreshUploadWizard()
{
    if (fmSelWebAlbum)
        fmSelWebAlbum->RefreshTimer->start();
}

void TfmMain::CreateWebControls()
{
    CreateLeftPanelTab();
    auto Item = [](QObject *Parent, const char *Name, const QString &Caption, int Tag) {
        auto *A = Named(new QAction(Caption, Parent), Name);
        ::SetTag(A, Tag);
        return A;
    };
    auto Commend = [this](QObject *Control) {
        if (auto *A = qobject_cast<QAction *>(Control))
            connect(A, &QAction::triggered, this, [this, A] { MenuCommendClick(A); });
        else if (auto *B = qobject_cast<QToolButton *>(Control))
            connect(B, &QToolButton::clicked, this, [this, B] { MenuCommendClick(B); });
    };

    // 帮助: the portal's pages.
    MenuHelpOnline = Item(MenuHelp, "MenuHelpOnline", QStringLiteral("在线帮助"), 6);
    MenuHelpOnline->setShortcut(QKeySequence(Qt::Key_F1));
    MenuFeedback = Item(MenuHelp, "MenuFeedback", QStringLiteral("意见反馈"), 8);
    N72 = Item(MenuHelp, "N72", QStringLiteral("购买网店相册"), 11);
    Ovix2 = Item(MenuHelp, "Ovix2", QStringLiteral("Ovix网站"), 1);
    MenuOemHome = Item(MenuHelp, "MenuOemHome", QStringLiteral("oem"), 0);
    MenuOemHome->setVisible(false);
    auto *HelpLine = new QAction(MenuHelp);
    HelpLine->setSeparator(true);
    MenuHelp->insertActions(MenuUpdate, {MenuHelpOnline, MenuFeedback, N72, Ovix2, MenuOemHome, HelpLine});
    for (QAction *A : {MenuHelpOnline, MenuFeedback, N72})
        Commend(A);
    connect(Ovix2, &QAction::triggered, this, [this] { PortalAlbumButtonClick(Ovix2); });
    connect(MenuOemHome, &QAction::triggered, this, [this] { tBtnOemClick(); });

    // Sharing the previewed picture into a messenger chat.
    QQ1 = Item(MenuFile, "QQ1", QStringLiteral("分享到QQ"), 0);
    QQ1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    MenuFile->insertAction(Ovix6, QQ1);
    QQ2 = Item(PopupMenuFile, "QQ2", QStringLiteral("分享到QQ"), 0);
    PopupMenuFile->addAction(QQ2);
    CopyToQQ = Item(MenuTool, "CopyToQQ", QStringLiteral("QQ 分享"), 0);
    MenuTool->insertAction(MenuSetup, CopyToQQ);

    // Settings menu under "设置": associations, panels, skins, folder moves, options.
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    QMenu *ByOvix = Named(PopupMenu2->addMenu(QStringLiteral("Ovix查看")), "NAssByOvix");
    Ovix1 = Item(ByOvix, "Ovix1", QStringLiteral("常用图片"), 1);
    NRawByOvix = Item(ByOvix, "NRawByOvix", QStringLiteral("RAW格式"), 1);
    ByOvix->addActions({Ovix1, NRawByOvix});
    QMenu *ByView = Named(PopupMenu2->addMenu(QStringLiteral("速览精灵查看")), "NAssByView");
    NFileAssByView = Item(ByView, "NFileAssByView", QStringLiteral("常用图片"), 0);
    NRawByView = Item(ByView, "NRawByView", QStringLiteral("RAW格式"), 0);
    ByView->addActions({NFileAssByView, NRawByView});
    for (QAction *A : {Ovix1, NRawByOvix, NFileAssByView, NRawByView}) {
        A->setCheckable(true);
        // The check marks show the state before the click (set when the menu opens).
        connect(A, &QAction::triggered, this, [this, A](bool Checked) {
            A->setChecked(!Checked);
            NFileAssByViewClick(A);
        });
    }
    PopupMenu2->addSeparator();
    EXIF1 = Item(PopupMenu2, "EXIF1", QStringLiteral("EXIF"), 0);
    N7 = Item(PopupMenu2, "N7", QStringLiteral("左侧文件夹"), 0);
    for (QAction *A : {EXIF1, N7}) {
        A->setCheckable(true);
        PopupMenu2->addAction(A);
    }
    connect(EXIF1, &QAction::triggered, this, [this] { MenuPropertyClick(); });
    connect(N7, &QAction::triggered, this, [this] { MenuLeftDirClick(N7); });
    PopupMenu2->addSeparator();
    // The skin submenu NSkins follows here (CreateSkinMenus).
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });

    // Big tool bar: albums, gifts, settings, sharing; the OEM button stays hidden.
    if (auto *Bar = findChild<QToolBar *>(QStringLiteral("bsSkinToolBar1"))) {
        tBtnOvixClan = Item(Bar, "tBtnOvixClan", QStringLiteral("相册"), 11);
        tBtnOvixClan->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
        BtnGift = Item(Bar, "BtnGift", QStringLiteral("定制礼品"), 20);
        BtnGift->setVisible(FGiftVisible);
        ToolButton4 = Item(Bar, "ToolButton4", QStringLiteral("设置"), 0);
        ToolButton4->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        ImgQQ = Item(Bar, "ImgQQ", QStringLiteral("QQ"), 0);
        ImgQQ->setToolTip(QStringLiteral("分享到QQ"));
        tBtnOem = Item(Bar, "tBtnOem", QStringLiteral("oem"), 0);
        tBtnOem->setVisible(false);
        Bar->addActions({tBtnOvixClan, BtnGift, tBtnOem});
        // Settings and sharing stay in sight at the row's right end.
        auto *Right = Named(new QToolBar(PanelTools), "bsSkinToolBar2");
        Right->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Right->addActions({ToolButton4, ImgQQ});
        Right->setMinimumWidth(Right->sizeHint().width());
        PanelTools->layout()->addWidget(Right);
        connect(ToolButton4, &QAction::triggered, this, [this] { ToolButton4Click(); });
        connect(tBtnOem, &QAction::triggered, this, [this] { tBtnOemClick(); });
        for (QAction *A : {tBtnOvixClan, BtnGift})
            connect(A, &QAction::triggered, this, [this, A] { PortalAlbumButtonClick(A); });
    }
    for (QAction *A : {QQ1, QQ2, CopyToQQ, ImgQQ})
        if (A)
            connect(A, &QAction::triggered, this, [this] { CopyToQQClick(); });

    // Status line: the advertising text and the portal's links.
    QStatusBar *Status = statusBar();
    auto Link = [Status](const char *Name, const QString &Caption, int Tag) {
        auto *B = Named(new QToolButton(Status), Name);
        B->setText(Caption);
        B->setAutoRaise(true);
        B->setCursor(Qt::PointingHandCursor);
        ::SetTag(B, Tag);
        return B;
    };
    urlTextAd = Link("urlTextAd", QStringLiteral("轻松管理、处理你的照片"), 0);
    bsSkinStatusPanel2 = Link("bsSkinStatusPanel2", QStringLiteral("淘宝相册"), 19);
    bsSkinStatusPanel3 = Link("bsSkinStatusPanel3", QStringLiteral("学习"), 6);
    bsSkinStatusPanel4 = Link("bsSkinStatusPanel4", QStringLiteral("官网"), 4);
    // Before the thumbnail-size slider at the right end.
    Status->removeWidget(tbThumbSize);
    for (QToolButton *B : {urlTextAd, bsSkinStatusPanel2, bsSkinStatusPanel3, bsSkinStatusPanel4})
        Status->addPermanentWidget(B);
    Status->addPermanentWidget(tbThumbSize);
    tbThumbSize->show();
    for (QToolButton *B : {bsSkinStatusPanel2, bsSkinStatusPanel3, bsSkinStatusPanel4})
        Commend(B);
    connect(urlTextAd, &QToolButton::clicked, this, [this] { urlTextAdClick(); });

    PictureTypesOwner = [](const QString &Extensions) { return GetCommonTypesOwner(Extensions); };
    AssociatePictureTypes = [](const QString &Program, bool Raw, bool Associate) {
        if (Raw)
            AssociateRawTypes(Program, Associate);
        else
            AssociateCommonTypes(Program, Associate);
    };
}

void TfmMain::PortalAlbumButtonClick(QObject *Sender)
{
    MenuMyWebAlbumClick(Sender);
    MenuRefreshClick(MenuRefresh);
}

void TfmMain::CopyToQQClick()
{
    if (!PreviewHasFile() || !IsPictureFile(WideToAnsiPath(FrameImageView1->FileName))) {
        ShowInfoBox(QStringLiteral("请先选择要分享到QQ的图片！"));
        return;
    }
    try {
        if (FrameImageView1->FrameCount >= 2 && FrameImageView1->Animating()) {
            TGifPicture Gif;
            Gif.LoadFromFile(FrameImageView1->FileName);
            CopyPictureToQQ(Gif);
            return;
        }
        // Pages of a multi-page file are shown as stills.
        if (TGraphic *Graphic = FrameImageView1->Image1->Picture().Graphic(); Graphic && !Graphic->Empty())
            CopyPictureToQQ(*Graphic);
    } catch (...) {
    }
}

void TfmMain::SetGiftButtonVisible(bool Visible)
{
    if (Visible == FGiftVisible)
        return;
    FGiftVisible = Visible;
    if (BtnGift)
        BtnGift->setVisible(Visible);
    if (fmView && fmView->BtnGift)
        fmView->BtnGift->setVisible(Visible);
}

void TfmMain::urlTextAdClick()
{
    if (fmView)
        fmView->bsSkinurlTextPanelClick(urlTextAd);
}

void TfmMain::ToolButton4Click()
{
    auto *Bar = findChild<QToolBar *>(QStringLiteral("bsSkinToolBar2"));
    QWidget *Button = Bar ? Bar->widgetForAction(ToolButton4) : nullptr;
    PopupMenu2->popup(Button ? Button->mapToGlobal(QPoint(0, Button->height())) : QCursor::pos());
}

void TfmMain::PopupMenu2Popup()
{
    const int Common = PictureTypesOwner(QStringLiteral(".jpg"));
    const int Raw = PictureTypesOwner(QStringLiteral(".raw"));
    Ovix1->setChecked(Common == 1);
    NFileAssByView->setChecked(Common == 0);
    NRawByOvix->setChecked(Raw == 1);
    NRawByView->setChecked(Raw == 0);
    EXIF1->setChecked(!PanelProperty->isHidden());
    N7->setChecked(BrowseOptions.LeftDir);
    BuildSkinMenu(NSkins, NDefSkin);
}

void TfmMain::NFileAssByViewClick(QAction *Sender)
{
    if (!Sender)
        return;
    const bool Own = GetTag(Sender) == 1;
    const bool Raw = Sender == NRawByOvix || Sender == NRawByView;
    // File names keep their case here: the file system tells them apart.
    const QString Program = Own ? RunningProgramFile() : QViewProgramFile();
    const bool Remove = Sender->isChecked();
    AssociatePictureTypes(Program, Raw, !Remove);
    const QString Who = Own ? QStringLiteral("Ovix") : QStringLiteral("Ovix速览精灵");
    const QString What = Raw ? QStringLiteral("RAW格式") : QStringLiteral("常用图片格式");
    ShowInfoBox((Remove ? QStringLiteral("已取消") : QStringLiteral("已设置")) +
                QStringLiteral("%1作为查看%2的默认软件！").arg(Who, What));
}

// The browsing core of the main window: the four folder pages, the folder
// tree bound to the file list, the history buttons, favourites, the filter of
// the list, the preview with its status texts, and opening files.
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/ui/uWebLogin.h"
#include "animation/ui/uStatSlideInfo.h"
#include "online/ui/uSelWebAlbum.h"
#include "viewer/uView.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uFavorite.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "online/uSearchEngines.h"
#include "online/uWebAlbumPlugin.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uWebAlbumPage.h"
#include "core/uZyImageSave.h"
#include "platform/files/UserPath.h"
#include "core/uUserSettings.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/uHandOverReport.h"
#include "platform/desktop/HandOver.h"
#include "platform/classes/Registry.h"
#include "platform/graphics/Bitmap.h"
#include "platform/files/ShellItems.h"
#include "platform/forms/Named.h"
#include "browser/uMenuItems.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

QString MyPicturesFolder()
{
    return GetSpecialFolderW(CSIDL_MYPICTURES);
}

QString DateText(const QDateTime &Time)
{
    return Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// "yyyy-m-d h:n:s" of a packed DOS date and time.
QString DosDateText(uint32_t D)
{
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg((D >> 25) + 1980)
        .arg((D >> 21) & 15)
        .arg((D >> 16) & 31)
        .arg((D >> 11) & 31)
        .arg((D >> 5) & 63)
        .arg((D & 31) * 2);
}

} // namespace

bool IsArchiveName(const QString &Name)
{
    return GetFileTypeCode(WideToAnsiPath(Name)) == 29;
}

// ---------------------------------------------------------------- controls

void TfmMain::CreateBrowseControls()
{
    VET = Named(new TVirtualExplorerTree(PageFolder), "VET");

    auto *TabSearch = Named(new QWidget(PageFolder), "TabSearch");
    auto *SearchLayout = new QVBoxLayout(TabSearch);
    SearchLayout->setContentsMargins(2, 2, 2, 2);
    auto *Kinds = new QHBoxLayout;
    rgSearchTypeWeb = Named(new QRadioButton(QStringLiteral("在线搜图"), TabSearch), "rgSearchTypeWeb");
    rgSearchTypeLocal = Named(new QRadioButton(QStringLiteral("本地搜图"), TabSearch), "rgSearchTypeLocal");
    rgSearchTypeWeb->setChecked(true);
    Kinds->addWidget(rgSearchTypeWeb);
    Kinds->addWidget(rgSearchTypeLocal);
    Kinds->addStretch(1);
    SearchLayout->addLayout(Kinds);
    nbSearch = Named(new QStackedWidget(TabSearch), "nbSearch");
    OvixBrowser = Named(new QWidget(nbSearch), "OvixBrowser");
    new QVBoxLayout(OvixBrowser);
    OvixBrowser->layout()->setContentsMargins(0, 0, 0, 0);
    auto *LocalPage = Named(new QWidget(nbSearch), "PageSearchLocal");
    CreateSearchControls(LocalPage);
    nbSearch->addWidget(OvixBrowser);
    nbSearch->addWidget(LocalPage);
    SearchLayout->addWidget(nbSearch, 1);

    PanelWebAlbum = Named(new QWidget(PageFolder), "PanelWebAlbum");
    auto *AlbumLayout = new QVBoxLayout(PanelWebAlbum);
    AlbumLayout->setContentsMargins(2, 2, 2, 2);
    EditWebAlbumUser = Named(new QLineEdit(PanelWebAlbum), "EditWebAlbumUser");
    EditWebAlbumUser->setPlaceholderText(QStringLiteral("相册用户名"));
    btnWebAlbumView = Named(new QPushButton(QStringLiteral("浏览"), PanelWebAlbum), "btnWebAlbumView");
    auto *UserRow = new QHBoxLayout;
    UserRow->addWidget(EditWebAlbumUser, 1);
    UserRow->addWidget(btnWebAlbumView);
    lblWebAlbumGroup = Named(new QLabel(PanelWebAlbum), "lblWebAlbumGroup");
    lvWebAlbumFolder = Named(new QListWidget(PanelWebAlbum), "lvWebAlbumFolder");
    lvWebAlbumFolder->setViewMode(QListView::IconMode);
    lvWebAlbumFolder->setIconSize(QSize(96, 96));
    lvWebAlbumFolder->setResizeMode(QListView::Adjust);
    lvWebAlbumFolder->setMovement(QListView::Static);
    lvWebAlbumFolder->setWordWrap(true);
    BtnReviewThumb = Named(new QPushButton(QStringLiteral("刷新"), PanelWebAlbum), "BtnReviewThumb");
    btnSaveWebAlbum = Named(new QPushButton(QStringLiteral("保存"), PanelWebAlbum), "btnSaveWebAlbum");
    BtnWebAlbumUpload = Named(new QPushButton(QStringLiteral("上传"), PanelWebAlbum), "BtnWebAlbumUpload");
    ::SetTag(BtnWebAlbumUpload, 101);
    auto *AlbumButtons = new QHBoxLayout;
    AlbumButtons->addWidget(BtnReviewThumb);
    AlbumButtons->addWidget(btnSaveWebAlbum);
    AlbumButtons->addWidget(BtnWebAlbumUpload);
    AlbumLayout->addLayout(UserRow);
    AlbumLayout->addWidget(lblWebAlbumGroup);
    AlbumLayout->addWidget(lvWebAlbumFolder, 1);
    AlbumLayout->addLayout(AlbumButtons);

    auto *TabFavorite = Named(new QWidget(PageFolder), "TabFavorite");
    auto *FavoriteLayout = new QVBoxLayout(TabFavorite);
    FavoriteLayout->setContentsMargins(0, 0, 0, 0);
    VETSystem = Named(new QListWidget(TabFavorite), "VETSystem");
    // The first item is the desktop's picture folder (XDG pictures).
    VETSystem->addItems({QStringLiteral("图片收藏"), QStringLiteral("屏幕捕捉")});
    VETSystem->setFixedHeight(VETSystem->sizeHintForRow(0) * 2 + 6);
    VETFavorite = Named(new TVirtualExplorerTree(TabFavorite, true), "VETFavorite");
    FavoriteLayout->addWidget(VETSystem);
    FavoriteLayout->addWidget(VETFavorite, 1);

    PageFolder->addTab(VET, QStringLiteral("文件夹"));
    PageFolder->addTab(TabSearch, QStringLiteral("搜图"));
    PageFolder->addTab(PanelWebAlbum, QStringLiteral("网店相册"));
    PageFolder->addTab(TabFavorite, QStringLiteral("收藏夹"));

    PanelView = Named(new QWidget(PanelLeft), "PanelView");
    PanelView->setAutoFillBackground(true);
    PanelView->setMinimumHeight(50);
    pbBack = Named(new QWidget(PanelView), "pbBack");
    FrameImageView1 = new TFrameImageView(PanelView);
    FrameImageView1->Clear();
    PanelView->installEventFilter(this);
    pbBack->installEventFilter(this);
    FrameImageView1->installEventFilter(this);
    FrameImageView1->Image2->installEventFilter(this);

    PopupPreview = Named(new QMenu(this), "PopupPreview");
    NSetWallPaperCenter = AddItem(PopupPreview, "NSetWallPaperCenter", QStringLiteral("居中"), 0);
    NSetWallPaperTile = AddItem(PopupPreview, "NSetWallPaperTile", QStringLiteral("平铺"), 1);
    NSetWallPaperStretch = AddItem(PopupPreview, "NSetWallPaperStretch", QStringLiteral("拉伸"), 2);
    PopupPreview->addSeparator();
    N25 = AddItem(PopupPreview, "N25", QStringLiteral("取消壁纸"), 1);
    MenuActiveWallPaper = AddItem(PopupPreview, "MenuActiveWallPaper", QStringLiteral("活动壁纸"));
    PanelView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { PopupPreview->popup(PanelView->mapToGlobal(P)); });
    FrameImageView1->Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FrameImageView1->Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { PopupPreview->popup(FrameImageView1->Image1->mapToGlobal(P)); });
}

void TfmMain::ConnectBrowseHandlers()
{
    MenuUploadSelected = AddItem(MenuFile, "MenuUploadSelected", QStringLiteral("免费上传选中图"), 101);
    MenuUploadFolder = AddItem(MenuFile, "MenuUploadFolder", QStringLiteral("免费上传文件夹"), 100);
    Ovix6 = AddItem(MenuFile, "Ovix6", QStringLiteral("网店相册"), 11);
    MenuLogout = AddItem(MenuFile, "MenuLogout", QStringLiteral("注销登录"), 0);
    MenuLogout->setEnabled(UserInfo().UserID > 0);
    MenuFile->insertActions(MenuExit, {Ovix6, MenuUploadSelected, MenuUploadFolder, MenuLogout});
    MenuFile->insertSeparator(MenuExit);
    connect(Ovix6, &QAction::triggered, this, [this] { MenuMyWebAlbumClick(Ovix6); });
    connect(MenuLogout, &QAction::triggered, this, [this] { LogoutWebUser(*this); });
    for (QAction *Item : {MenuUploadSelected, MenuUploadFolder})
        connect(Item, &QAction::triggered, this, [this, Item] { PopMoreWebAlbumFolderClick(Item); });
    connect(BtnWebAlbumUpload, &QPushButton::clicked, this, [this] { PopMoreWebAlbumFolderClick(BtnWebAlbumUpload); });

    connect(PageFolder, &QTabWidget::currentChanged, this, [this] { PageFolderChange(PageFolder); });
    connect(rgSearchTypeWeb, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            rgSearchTypeWebClick();
    });
    connect(rgSearchTypeLocal, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            rgSearchTypeWebClick();
    });
    for (QAction *Button : {tBtnBack, tBtnForward, tBtnUp})
        connect(Button, &QAction::triggered, this, [this, Button] { tBtnBackClick(Button); });
    connect(tBtnRefresh, &QAction::triggered, this, [this] { MenuRefreshClick(tBtnRefresh); });
    connect(MenuRefresh, &QAction::triggered, this, [this] { MenuRefreshClick(MenuRefresh); });
    for (QAction *Filter : {MenuViewDirAll, MenuViewDirSupported, MenuViewDirCommon})
        connect(Filter, &QAction::triggered, this, [this] {
            VETFavorite->InvalidateFilter();
            if (MyFileLB->Active() && !MyFileLB->RootFolder().isEmpty())
                MyFileLB->RebuildRootNamespace();
        });

    VET->OnChange = [this](TVirtualExplorerTree *Sender) {
        if (FLinkedTree == Sender)
            BrowseList(Sender->SelectedPath());
        VETChange(Sender);
    };
    VET->OnKeyAction = [this](TVirtualExplorerTree *Sender, int Key, bool &DoDefault) {
        VETKeyAction(Sender, Key, DoDefault);
    };
    VETFavorite->OnKeyAction = VET->OnKeyAction;
    // Files dropped onto a folder of the tree go there; the list shows what left it.
    VET->SetAcceptFileDrops(true);
    VET->OnFilesDropped = [this](TVirtualExplorerTree *, const QStringList &, const QString &, Qt::DropAction) {
        MenuRefreshClick(nullptr);
    };
    VETFavorite->OnEnumFolder = [this](TVirtualExplorerTree *, const QFileInfo &Info, bool &Allow) {
        VETFavoriteEnumFolder(Info, Allow);
    };
    VETFavorite->OnChange = [this](TVirtualExplorerTree *Sender) { VETChange(Sender); };
    VETFavorite->OnClick = [this](TVirtualExplorerTree *) { VETFavoriteClick(); };
    connect(VETSystem, &QListWidget::itemClicked, this, [this] { VETSystemClick(VETSystem); });
    connect(MenuFavorite, &QMenu::aboutToShow, this, [this] { MenuFavoriteClick(); });
    // Each Enter in the address box goes to the text it holds, also to an
    // address typed before. The box passes one key to its line a second time,
    // at once: one key is taken once.
    VETComboBox->lineEdit()->installEventFilter(this);
    auto Taken = std::make_shared<bool>(false);
    connect(VETComboBox->lineEdit(), &QLineEdit::returnPressed, this, [this, Taken] {
        if (*Taken)
            return;
        *Taken = true;
        AddressEntered(VETComboBox->lineEdit()->text().trimmed());
        QTimer::singleShot(0, this, [Taken] { *Taken = false; });
    });

    MyFileLB->OnEnumFolder = [this](TCustomVirtualExplorerListviewEx *, const TNamespace &NS, bool &Allow) {
        MyFileLBEnumFolder(NS, Allow);
    };
    MyFileLB->OnFreeNode = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *Node) {
        MyFileLBFreeNode(Node);
    };
    // The list also reports focus moves; only a selected entry is previewed.
    MyFileLB->OnChange = [this](TCustomVirtualExplorerListviewEx *Sender, TExplorerNode *Node) {
        if (!Node || MyFileLB->Selected(Node))
            MyFileLBChange(Sender, Node);
        // A selection let go of entirely (a click beside the entries) takes the
        // previewed picture with it, so no command acts on it unseen.
        if (!Node && (CurrentNode || PreviewHasFile()) && MyFileLB->SelectedNodes().empty() && !ViewWindowShown()) {
            ClearPreview();
            SetStatusCount(MyViewContent.ListCount);
        }
    };
    MyFileLB->OnDblClick = [this](TCustomVirtualExplorerListviewEx *) { FileLBDblClick(); };
    MyFileLB->OnKeyAction = [this](TCustomVirtualExplorerListviewEx *, int &Key, Qt::KeyboardModifiers,
                                   bool &DoDefault) { MyFileLBKeyAction(Key, DoDefault); };
    // The list never opens files by itself; folders are browsed into.
    MyFileLB->OnShellExecute = [](TCustomVirtualExplorerListviewEx *, TExplorerNode *Node, bool &DoDefault) {
        DoDefault = Node && Node->NS.Folder;
    };
    MyFileLB->OnThumbsDrawBefore = [this](TCustomVirtualExplorerListviewEx *, QPainter *Canvas, int,
                                          PThumbnailData, const QRect &ImageRect, const QRect &DetailsRect,
                                          bool &) { MyFileLBThumbsDrawBefore(Canvas, ImageRect, DetailsRect); };
    connect(MyFileLB, &TCustomVirtualExplorerListviewEx::FolderChanged, this, [this](const QString &Folder) {
        if (PageFolder->currentIndex() == 0)
            VETComboBox->setEditText(Folder);
        if (FLinkedTree && FLinkedTree->SelectedPath() != Folder)
            FLinkedTree->BrowseTo(Folder);
    });

    connect(tbThumbSize, &QSlider::valueChanged, this, [this] {
        tbThumbSizeChange();
        if (!tbThumbSize->isSliderDown())
            tbThumbSizeChanged();
    });
    connect(tbThumbSize, &QSlider::sliderReleased, this, [this] { tbThumbSizeChanged(); });

    FrameImageView1->OnPictureInfo = [this](const QString &Entry, const QString &Archive, int W, int H, int Size,
                                            int Date) { ShowPictureInfo(Entry, Archive, W, H, Size, Date); };
    FrameImageView1->Image1->OnDblClick = [this](TZyImage *) { FileLBDblClick(); };
    FrameImageView1->Image1->OnMouseUp = [this](TZyImage *, Qt::MouseButton Button, Qt::KeyboardModifiers, int,
                                                int) {
        if (Button == Qt::LeftButton)
            PanelViewMouseUp();
    };
    for (QAction *Item : {NSetWallPaperCenter, NSetWallPaperTile, NSetWallPaperStretch})
        connect(Item, &QAction::triggered, this, [this, Item] { NSetWallPaperCenterClick(Item); });
    connect(N25, &QAction::triggered, this, [this] { N25Click(); });
    connect(MenuActiveWallPaper, &QAction::triggered, this, [this] { MenuActiveWallPaperClick(); });

    StartProgram = [](const QString &Program, const QStringList &Arguments) {
        return RunHandOver(Program, Arguments, QString(), TellHandOverOutcome);
    };
    OpenWithDesktop = [](const QString &FileName) {
        return OpenWithDesktopOpener(FileName, TellHandOverOutcome);
    };
}

bool TfmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (LeftPanelEvent(Watched, Event))
        return true;
    // Enter in the address box belongs to the box, not to the window's Enter command.
    if (VETComboBox && Watched == VETComboBox->lineEdit() && Event->type() == QEvent::ShortcutOverride) {
        const int Key = static_cast<QKeyEvent *>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
            Event->accept();
    }
    const bool Preview = Watched == PanelView || Watched == pbBack || Watched == FrameImageView1 ||
                         (FrameImageView1 && Watched == FrameImageView1->Image2);
    if (Preview) {
        switch (Event->type()) {
        case QEvent::Resize:
            if (Watched == PanelView) {
                pbBack->setGeometry(PanelView->rect());
                FrameImageView1->PanelWidth = PanelView->width();
                FrameImageView1->PanelHeight = PanelView->height();
                FrameImageView1->FitToPanel();
            }
            break;
        case QEvent::MouseButtonDblClick:
            FileLBDblClick();
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
                PanelViewMouseUp();
            break;
        default:
            break;
        }
    }
    return TForm::eventFilter(Watched, Event);
}

// A folder typed into the address box is browsed; a file opens its folder with
// the file selected and previewed.
void TfmMain::AddressEntered(const QString &Path)
{
    if (PageFolder->currentIndex() != 0 || Path.isEmpty())
        return;
    // "link/.." is where the system goes, not the text's look-alike.
    const QFileInfo Typed(ResolveUserPath(Path));
    if (!Typed.exists()) {
        ShowInfoBox(QStringLiteral("找不到“%1”，请检查输入的路径是否正确！").arg(Path));
        return;
    }
    // The box's list: the addresses that led somewhere, the latest first.
    const QString Address = Typed.absoluteFilePath();
    const int Known = VETComboBox->findText(Address);
    if (Known != 0) {
        const QSignalBlocker Quiet(VETComboBox);
        if (Known > 0)
            VETComboBox->removeItem(Known);
        VETComboBox->insertItem(0, Address);
        VETComboBox->setEditText(Path);
    }
    if (Typed.isDir()) {
        VET->BrowseTo(Address);
        return;
    }
    LocateFile(Address);
    const auto Selected = MyFileLB->SelectedNodes();
    if (Selected.size() == 1) {
        CurrentNode = nullptr;
        MyFileLBChange(MyFileLB, Selected.front());
    }
}

// ---------------------------------------------------------------- pages

bool TfmMain::IsOnlineSearch() const
{
    return rgSearchTypeWeb->isChecked();
}

bool TfmMain::IsLocalFilePage() const
{
    const int Page = PageFolder->currentIndex();
    return Page == 0 || Page == 3;
}

void TfmMain::BrowseList(const QString &Folder)
{
    if (Folder.isEmpty())
        return;
    MyFileLB->SetActive(true);
    // A folder that is not there shows an empty list, not the last one.
    if (MyFileLB->RootFolder() != QDir::cleanPath(Folder) && !MyFileLB->BrowseTo(Folder))
        MyFileLB->Clear();
}

void TfmMain::LinkTreeToList(TVirtualExplorerTree *Tree)
{
    ListReady = false;
    FLinkedTree = Tree;
    MyFileLB->SetActive(true);
    ListReady = true;
}

void TfmMain::UnlinkAndClearFileList()
{
    FLinkedTree = nullptr;
    MyFileLB->Clear();
    MyViewContent.ListCount = 0;
    ClearPreview();
}

void TfmMain::UpdateToolButtons()
{
    const int Page = PageFolder->currentIndex();
    PanelFileOperate->setVisible(Page == 0 || Page == 3);
    for (QAction *Button : {tBtnBack, tBtnForward, tBtnUp})
        Button->setVisible(Page == 0);
}

void TfmMain::PageFolderChange(QObject *Sender)
{
    const int Page = PageFolder->currentIndex();
    if (Page != 2)
        SetWebAlbumRunFlags(false, false);
    ClearPreview();
    FreeSearchEngines();
    TThumbsCacheOptions &Cache = MyFileLB->ThumbsOptions().CacheOptions();
    if (MyFileLB->Active()) {
        if (Cache.AutoSave && !MyFileLB->RootFolder().isEmpty())
            Cache.Save();
        MyFileLB->SetActive(false);
    }
    Searching = false;

    // Local pages take drops and renames in the list; the online pages do not.
    const int Shell = toAcceptOLEDrop | toEditable;
    MyFileLB->SetOptions(IsLocalFilePage() ? MyFileLB->Options() | Shell : MyFileLB->Options() & ~Shell);

    switch (Page) {
    case 0:
        Cache.AutoSave = true;
        LinkTreeToList(VET);
        if (StartNavigation) {
            if (!OvixConfig.BrowseFolder.isEmpty()) {
                BrowseList(OvixConfig.BrowseFolder);
                VET->BrowseTo(OvixConfig.BrowseFolder);
            }
        } else {
            // The desktop start: the tree's own folder, which is the desktop until the user picks another.
            const QString Own = VET->SelectedPath().isEmpty() ? OvixConfig.BrowseFolder : VET->SelectedPath();
            BrowseList(Own);
            VET->BrowseTo(Own);
            StartNavigation = true;
        }
        break;
    case 1: {
        Cache.AutoSave = false;
        LoadSearchSettings(Sender == nullptr);
        UnlinkAndClearFileList();
        const QScreen *Screen = screen();
        const int Least = Screen && Screen->geometry().width() <= 1024 ? 180 : 280;
        if (PanelLeft->width() < Least) {
            QList<int> Sizes = bsSkinSplitter1->sizes();
            if (Sizes.size() >= 2) {
                Sizes[1] = qMax(1, Sizes[0] + Sizes[1] - Least);
                Sizes[0] = Least;
                bsSkinSplitter1->setSizes(Sizes);
            }
        }
        rgSearchTypeWebClick();
        break;
    }
    case 2:
        CreateWebAlbumLists();
        rgAlbumViewClick();
        break;
    case 3: {
        Cache.AutoSave = true;
        VETFavorite->SetRootFolder(AnsiToWide(FolderText(FolderData.FavoritesFolder)));
        FLinkedTree = nullptr;
        CurrentNode = nullptr;
        ClearPreview();
        if (Sender) {
            QString Target = OvixConfig.BrowRunFavorite;
            if (Target.isEmpty()) {
                Target = MyPicturesFolder();
                OvixConfig.BrowRunFavorite = Target;
            }
            if (TFavorite::IsShortcutFile(Target)) {
                if (VETFavorite->BrowseTo(Target)) {
                    if (FavoritesTreeActive)
                        VETFavoriteClick();
                    else
                        VETSystemClick(nullptr);
                } else
                    BrowseList(MyPicturesFolder());
            } else {
                if (!QFileInfo(Target).isDir()) {
                    OvixConfig.BrowRunFavorite = MyPicturesFolder();
                    Target = OvixConfig.BrowRunFavorite;
                }
                VETFavorite->BrowseTo(Target);
                BrowseList(Target);
            }
        }
        VETFavorite->FullExpand();
        break;
    }
    default:
        break;
    }

    lblSearchOriHTML->setVisible(IsOnlinePage());
    VETComboBox->setVisible(Page == 0);
    // The list may keep the folder another page showed: no change is reported then.
    if (Page == 0)
        VETComboBox->setEditText(MyFileLB->RootFolder());
    UpdateToolButtons();
    MyFileLB->ThumbsOptions().SetDetailedHints(BrowseOptions.BrowVPreviewHint && IsLocalFilePage());
}

void TfmMain::rgSearchTypeWebClick()
{
    const bool Online = IsOnlineSearch();
    nbSearch->setCurrentIndex(Online ? 0 : 1);
    if (PageFolder->currentIndex() != 1)
        return;
    if (Online) {
        const int Width = screen() ? screen()->geometry().width() : 1024;
        OpenSearchPage(QStringLiteral("%1/OvixFunc/OvixSign.asp?Url=16&UserID=0&xPix=%2")
                                       .arg(AlbumBase())
                                       .arg(Width));
    } else {
        EditSearchFilename->setFocus();
        EditSearchFilename->selectAll();
    }
    MyFileLB->Clear();
    lblSearchOriHTML->setVisible(IsOnlinePage());
}

void TfmMain::rgAlbumViewClick()
{
    MyFileLB->ThumbsOptions().CacheOptions().AutoSave = false;
    UnlinkAndClearFileList();
    EditWebAlbumUser->setFocus();
    lvWebAlbumFolder->clear();
    StartPortalWorkers();
    SetWebAlbumRunFlags(true, true);
    UpdateToolButtons();
    MyFileLB->ThumbsOptions().SetDetailedHints(false);
    lblSearchOriHTML->setVisible(true);
}

// ---------------------------------------------------------------- tree and history

void TfmMain::VETChange(TVirtualExplorerTree *Sender)
{
    const QString Path = Sender->SelectedPath();
    if (Path.isEmpty() || PageFolder->currentIndex() != 0 || Path == OvixConfig.BrowseFolder)
        return;
    OvixConfig.BrowseFolder = Path;
    AddFolderToHistory(Path);
}

void TfmMain::tBtnBackClick(QObject *Sender)
{
    const int Tag = GetTag(Sender);
    if (Tag == 2) {
        AddToHistory = true;
        MyFileLB->BrowseToParent();
        return;
    }
    int Position = FolderHistoryIndex();
    if (Tag == 0) {
        if (Position <= 0)
            return;
        --Position;
    } else {
        if (Position >= FolderHistory().size() - 1)
            return;
        ++Position;
    }
    FFolderHistoryIndex = Position;
    const QString Folder = FFolderHistory[Position];
    // The tree's change does not record the jump (a tree already there raises none).
    AddToHistory = VET->SelectedPath() == Folder;
    if (!VET->BrowseTo(Folder))
        AddToHistory = true;
}

void TfmMain::VETKeyAction(TVirtualExplorerTree *Sender, int Key, bool &DoDefault)
{
    if (Key != 46)
        return;
    const QString Path = Sender->SelectedPath();
    if (Path.isEmpty() ||
        ConfirmOkCancel(QStringLiteral("删除前确保该文件夹除图像文件外没有其它文件，否则删除时将删除它们，现在是否删除？")) !=
            QMessageBox::Ok) {
        DoDefault = false;
        return;
    }
    FFolderHistory.removeAll(Path);
    FFolderHistoryIndex = qBound(0, FFolderHistoryIndex, qMax(0, int(FFolderHistory.size()) - 1));
}

// ---------------------------------------------------------------- favourites

void TfmMain::PrepareFavorites()
{
    try {
        QDir().mkpath(AnsiToWide(FolderText(FolderData.CaptureFolder)));
        const QString Favorites = AnsiToWide(FolderText(FolderData.FavoritesFolder));
        QDir().mkpath(Favorites);
        // Adding to the favourites goes to the same place as the tree shows, also after a move.
        ::Favorites().SetRoot(Favorites);
        VETFavorite->SetRootFolder(Favorites);
    } catch (...) {
    }
}

void TfmMain::VETFavoriteEnumFolder(const QFileInfo &Info, bool &Allow)
{
    const QString Path = Info.absoluteFilePath();
    // What lies behind a shortcut is its target's, not the favourites'.
    if (TFavorite::IsShortcutFile(Info.absolutePath()))
        Allow = false;
    else if (Info.isDir() && !TFavorite::IsShortcutFile(Path))
        Allow = OvixConfig.DirThumb == 0;
    else
        Allow = TFavorite::IsShortcutFile(Path);
}

void TfmMain::VETFavoriteClick()
{
    FavoritesTreeActive = true;
    const QString Path = VETFavorite->SelectedPath();
    if (Path.isEmpty())
        return;
    OvixConfig.BrowRunFavorite = Path;
    if (TFavorite::IsShortcutFile(Path)) {
        const QString Target = Favorites().GetShortcutTarget(Path, true);
        if (!Target.isEmpty() && QFileInfo(Target).isDir())
            BrowseList(Target);
        else {
            MyFileLB->SetActive(false);
            MyFileLB->Clear();
        }
    } else
        BrowseList(Path);
}

void TfmMain::VETSystemClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    FavoritesTreeActive = false;
    QListWidgetItem *Item = VETSystem->currentItem();
    if (!Item)
        return;
    const QString Text = Item->text();
    if (Text.contains(QStringLiteral("屏幕")))
        BrowseList(AnsiToWide(FolderText(FolderData.CaptureFolder)));
    else if (Text.contains(QStringLiteral("收藏")))
        BrowseList(MyPicturesFolder());
}

void TfmMain::MenuFavoriteClick()
{
    const QList<QAction *> Items = MenuFavorite->actions();
    for (int i = 3; i < Items.size(); ++i) {
        MenuFavorite->removeAction(Items[i]);
        // A group's item belongs to its submenu and goes with it.
        if (QMenu *Sub = Items[i]->menu(); Sub && Sub->menuAction() == Items[i])
            delete Sub;
        else
            delete Items[i];
    }
    BuildFavoritesMenu(MenuFavorite, AnsiToWide(FolderText(FolderData.FavoritesFolder)));
}

void TfmMain::BuildFavoritesMenu(QMenu *Menu, const QString &Folder)
{
    // Every entry by its bytes. One whose name is not text is shown escaped and
    // greyed and takes no click: no path reaches it, and decoded it would stand
    // for its look-alike. A folder already open above (a link back) is not
    // opened again.
    QSet<QPair<quint64, quint64>> Above;
    const std::function<void(QMenu *, const QByteArray &)> Fill = [&](QMenu *Into, const QByteArray &Bytes) {
        struct stat St;
        if (::stat(Bytes.constData(), &St) != 0)
            return;
        const QPair<quint64, quint64> Key(quint64(St.st_dev), quint64(St.st_ino));
        if (Above.contains(Key))
            return;
        Above.insert(Key);
        const QByteArray Prefix = Bytes.endsWith('/') ? Bytes : Bytes + '/';
        std::vector<TFolderEntry> Entries;
        ListFolderBytes(Bytes, Entries);
        std::vector<std::pair<QString, QByteArray>> Shortcuts;
        for (const TFolderEntry &E : Entries) {
            const bool Text = IsTextFileName(Prefix + E.Name);
            const QString Name = IsTextFileName(E.Name) ? FileNameText(E.Name) : EscapedNameIn(Bytes, E.Name);
            struct stat Target;
            const bool IsFolder =
                E.Folder || (E.Link && ::stat((Prefix + E.Name).constData(), &Target) == 0 && S_ISDIR(Target.st_mode));
            if (TFavorite::IsShortcutFile(Name)) {
                Shortcuts.emplace_back(Name, Text ? Prefix + E.Name : QByteArray());
            } else if (IsFolder && Text) {
                QMenu *Sub = Into->addMenu(style()->standardIcon(QStyle::SP_DirIcon), Name);
                Fill(Sub, Prefix + E.Name);
            } else if (IsFolder) {
                QAction *Item = Into->addAction(style()->standardIcon(QStyle::SP_DirIcon), Name);
                Item->setEnabled(false);
                Item->setToolTip(QStringLiteral("文件名无效"));
            }
        }
        Above.remove(Key);
        std::sort(Shortcuts.begin(), Shortcuts.end(),
                  [](const auto &A, const auto &B) { return A.first.compare(B.first, Qt::CaseInsensitive) < 0; });
        for (const auto &[Name, Path] : Shortcuts) {
            QAction *Item = Into->addAction(style()->standardIcon(QStyle::SP_DirLinkIcon), Name.left(Name.lastIndexOf('.')));
            if (Path.isEmpty()) {
                Item->setEnabled(false);
                Item->setToolTip(QStringLiteral("文件名无效"));
                continue;
            }
            Item->setStatusTip(FileNameText(Path));
            connect(Item, &QAction::triggered, this, [this, Item] { FavoriteMenuItemClick(Item); });
        }
    };
    QByteArray Root = QFile::encodeName(Folder);
    while (Root.size() > 1 && Root.endsWith('/'))
        Root.chop(1);
    Fill(Menu, Root);
}

void TfmMain::FavoriteMenuItemClick(QAction *Item)
{
    const int Page = PageFolder->currentIndex();
    if (Page == 1 || Page == 2) {
        PageFolder->blockSignals(true);
        PageFolder->setCurrentIndex(3);
        PageFolder->blockSignals(false);
        PageFolderChange(nullptr);
    }
    const QString Target = Favorites().GetShortcutTarget(Item->statusTip(), true);
    if (QFileInfo(Target).isDir())
        BrowseList(Target);
}

// ---------------------------------------------------------------- the list

void TfmMain::MyFileLBEnumFolder(const TNamespace &NS, bool &Allow)
{
    if (!ListReady)
        return;
    if (NS.Folder) {
        Allow = OvixConfig.DirThumb == 0;
        return;
    }
    const AnsiString Name = WideToAnsiPath(NS.FullPath);
    Allow = OvixConfig.DirThumb == 2 ? IsCommonPictureFile(Name) : IsKnownFileType(Name);
    if (Allow && !MyFileLB->IsShownPath(NS.FullPath)) {
        ++MyViewContent.ListCount;
        SetStatusCount(MyViewContent.ListCount);
    }
}

void TfmMain::MyFileLBFreeNode(TExplorerNode *Node)
{
    // The previewed entry went away (deleted, or the list left its folder): the
    // preview and the status texts go with it.
    if (Node == CurrentNode ||
        (!Node->NS.Folder && !FrameImageView1->FileName.isEmpty() && Node->NS.FullPath == FrameImageView1->FileName))
        ClearPreview();
    if (Node->NS.Folder || MyViewContent.ListCount <= 0)
        return;
    // The view window's list loses a file that is gone, not one the list let go
    // of as it left or read its folder again.
    if (ViewWindowShown() && !WideFileExists(Node->NS.FullPath))
        fmView->DeleteListedFile(Node->NS.FullPath);
    --MyViewContent.ListCount;
    SetStatusCount(MyViewContent.ListCount);
}

void TfmMain::GetFileListNodeIndex(TExplorerNode *Node, int &Index, int &FileIndex) const
{
    Index = FileIndex = -1;
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *Entry = MyFileLB->GetChildByIndex(i);
        ++Index;
        if (!Entry->NS.Folder)
            ++FileIndex;
        if (Entry == Node)
            break;
    }
}

QString TfmMain::GetFileListNodeName(TExplorerNode *Node) const
{
    return Node && !Node->NS.UnreadableName() ? Node->NS.FullPath : QString();
}

// The entries the view window walks: files that a path reaches.
static bool IsBrowsedFile(const TNamespace &NS)
{
    return !NS.Folder && !NS.UnreadableName() && !IsArchiveName(NS.FullPath);
}

void TfmMain::CollectBrowsedFiles(QStringList &Files) const
{
    Files.clear();
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        const TNamespace &NS = MyFileLB->GetChildByIndex(i)->NS;
        if (IsBrowsedFile(NS))
            Files << NS.FullPath;
    }
}

void TfmMain::GetFileListFileIndex(const QString &Name, int &Index, int &FileIndex) const
{
    const QString Wanted = Name.toLower();
    Index = FileIndex = -1;
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        const TNamespace &NS = MyFileLB->GetChildByIndex(i)->NS;
        ++Index;
        if (IsBrowsedFile(NS))
            ++FileIndex;
        if (NS.FullPath.toLower() == Wanted && !NS.UnreadableName())
            return;
    }
    // Not in the list.
    Index = FileIndex = -1;
}

QString TfmMain::GetFileListFolder() const
{
    if (MyFileLB->RootChildCount() == 0)
        return QString();
    return QFileInfo(MyFileLB->GetChildByIndex(0)->NS.FullPath).absolutePath() + QLatin1Char('/');
}

int TfmMain::FindSearchImageIndex(const QString &CacheFile) const
{
    QString Name = QFileInfo(CacheFile).fileName();
    for (int Pass = 0; Pass < 2; ++Pass) {
        const QString Wanted = Name.mid(2).toLower();
        const int Count = SearchSlotCount();
        for (int i = 0; i < Count; ++i) {
            TSearchResultItem Item;
            if (GetSearchResult(i, Item) && Item.LocalName.toLower() == Wanted)
                return i;
        }
        if (Name.toLower().endsWith(QLatin1String(".jpg")))
            break;
        const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
        Name = (Dot < 0 ? Name : Name.left(Dot)) + QStringLiteral(".jpg");
    }
    return -1;
}

int TfmMain::GetWebAlbumPhotoIndex(const QString &CacheFile) const
{
    QString Base = QFileInfo(CacheFile).completeBaseName();
    Base.remove(8, 3);
    const QStringList Names = WebAlbumPage ? WebAlbumPage->WebAlbumPhotoNames() : QStringList();
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].section(QLatin1Char('.'), 0, 0) == Base)
            return i;
    return -1;
}

QString TfmMain::SmallPictureName(const QString &BigName) const
{
    const QFileInfo Info(BigName);
    const QString Name = Info.fileName();
    QString Small = Info.path() + QLatin1Char('/') + Name.left(1) + QLatin1Char('s') + Name.mid(2);
    if (!QFileInfo::exists(Small)) {
        const qsizetype Dot = Small.lastIndexOf(QLatin1Char('.'));
        const QString Stem = Dot < 0 ? Small : Small.left(Dot);
        Small = Stem + (GetFileTypeCode(WideToAnsiPath(Small)) == 3 ? QStringLiteral(".gif") : QStringLiteral(".jpg"));
    }
    return Small;
}

// ---------------------------------------------------------------- preview and status

void TfmMain::ClearPreview()
{
    CurrentNode = nullptr;
    SetStatusTexts(QString(), QString(), QString(), QString());
    FrameImageView1->Clear();
    pbBack->setToolTip(QString());
    HideHistogram();
    NotebookPropertyPageChanged();
    ShowNextAdPicture();
}

void TfmMain::PreviewSelectedAgain()
{
    if (!FrameImageView1->FileName.isEmpty() || ViewWindowShown())
        return;
    TExplorerNode *Node = MyFileLB->FocusedNode();
    if (!Node || !MyFileLB->Selected(Node)) {
        const std::vector<TExplorerNode *> Selected = MyFileLB->SelectedNodes();
        Node = Selected.empty() ? nullptr : Selected.front();
    }
    if (Node && !Node->NS.Folder) {
        CurrentNode = nullptr;
        MyFileLBChange(nullptr, Node);
    }
}

void TfmMain::ReshowPreview()
{
    TExplorerNode *Node = CurrentNode;
    if (!Node || ViewWindowShown())
        return;
    CurrentNode = nullptr;
    MyFileLBChange(MyFileLB, Node);
}

void TfmMain::SetStatusTexts(const QString &Name, const QString &Size, const QString &Dimensions,
                             const QString &Date, const QString &)
{
    Panel_1->setText(Name);
    Panel_2->setText(Size);
    Panel_3->setText(Dimensions);
    Panel_4->setText(Date);
}

void TfmMain::SetStatusCount(int Count)
{
    Panel_0->setText(QString::number(Count));
}

void TfmMain::SetStatusPosition(int Position, int Total)
{
    Panel_0->setText(QStringLiteral("%1/%2").arg(Position).arg(Total));
}

void TfmMain::ShowPictureInfo(const QString &EntryName, const QString &ArchiveName, int Width, int Height,
                              int EntrySize, int EntryDate)
{
    QString Entry = EntryName;
    Entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
    Panel_1->setText(Entry.section(QLatin1Char('/'), -1) + QStringLiteral(" / ") + QFileInfo(ArchiveName).fileName());
    Panel_2->setText(FormatSizeText(EntrySize));
    Panel_3->setText(QStringLiteral("%1x%2").arg(Width).arg(Height));
    Panel_4->setText(DosDateText(uint32_t(EntryDate)));
}

void TfmMain::MyFileLBChange(QObject *Sender, TExplorerNode *Node)
{
    if (ViewWindowShown())
        return;
    if (Sender && !Node)
        return;
    const int Page = PageFolder->currentIndex();
    QString Name, Caption;
    if (Node) {
        for (TExplorerNode *Selected : MyFileLB->SelectedNodes())
            if (Selected == CurrentNode && CurrentNode)
                return;
        CurrentNode = Node;
        FrameImageView1->FileName.clear();
        int Index = -1, FileIndex = -1;
        GetFileListNodeIndex(Node, Index, FileIndex);
        bool Ended = false;
        if (FileIndex < 0 || Node->NS.Folder) {
            SetStatusTexts(QString(), QString(), QString(), QString());
            Ended = true;
        } else if (Node->NS.UnreadableName()) {
            // Its path would reach another file: only its own name, size and date are shown.
            ClearPreview();
            CurrentNode = Node;
            SetStatusPosition(FileIndex + 1, MyViewContent.ListCount);
            SetStatusTexts(Node->NS.NameInFolder, FormatSizeText(Node->NS.Size), QStringLiteral("文件名无效"),
                           DateText(Node->NS.LastWrite()));
            return;
        } else {
            Name = Node->NS.FullPath;
            SetStatusPosition(FileIndex + 1, MyViewContent.ListCount);
            if (Page == 2) {
                if (Index != -1) {
                    // The photo's big picture is downloaded first.
                    SetWebAlbumRunFlags(true, false);
                    TWebAlbumPhotoItem Photo;
                    QString CacheFile;
                    if (!WebAlbumPage || !WebAlbumPage->GetWebAlbumPhotoFile(Index, Photo, CacheFile))
                        return;
                    // The address may carry the album's password: kept, never shown.
                    lblSearchOriHTML->setProperty("OriUrl", WebAlbumPhotoOriUrl(Photo));
                    lblSearchOriHTML->setToolTip(QString());
                    ShowAdWaitPicture();
                    FrameImageView1->FileName.clear();
                    WebAlbumPage->StartWebAlbumPhoto(Index, Photo.PhotoUrl, CacheFile);
                    PreviewTitle = Photo.Title;
                    MyViewContent.FileIndex = Index;
                    return;
                }
                Ended = true;
            } else if (Page == 1 && IsOnlineSearch()) {
                MyViewContent.FileIndex = FileIndex;
                const int Result = FindSearchImageIndex(Name);
                TSearchResultItem Item;
                if (Result < 0 || !GetSearchResult(Result, Item))
                    Ended = true;
                else {
                    Name = AnsiToWide(FolderText(FolderData.SearchCacheFolder)) + QLatin1Char('/') +
                           GetSearchBigCacheName(Result);
                    AwaitedFile = Name;
                    if (!QFileInfo::exists(Name)) {
                        ShowAdWaitPicture();
                        FrameImageView1->FileName.clear();
                        StartSearchDownload(Result, Name);
                        PreviewTitle = Item.Title;
                        return;
                    }
                    Caption = Item.Title;
                }
            } else
                Caption = QFileInfo(Name).fileName();
        }
        if (Ended) {
            if (!FrameImageView1->IsEmpty()) {
                UpdateHistogram();
                NotebookPropertyPageChanged();
            } else
                ClearPreview();
            return;
        }
    } else {
        // A download finished.
        if (Page == 1 && DownloadedFile != AwaitedFile)
            return;
        if (QFileInfo::exists(AwaitedFile)) {
            Caption = PreviewTitle;
            Name = AwaitedFile;
        } else {
            Caption = QStringLiteral("大图下载失败");
            if (Page == 1 && IsOnlineSearch())
                Name = SmallPictureName(AwaitedFile);
            else if (Page == 2)
                Name.clear();
        }
        if (Name.isEmpty() || !QFileInfo::exists(Name)) {
            if (FrameImageView1->IsEmpty())
                ClearPreview();
            return;
        }
    }

    pbBack->setToolTip(QString());
    const QFileInfo Info(Name);
    // Size and date of the file the preview read, from that opened file.
    const auto ReadSizeText = [this] {
        return FrameImageView1->ReadSize() < 0 ? QString() : FormatSizeText(FrameImageView1->ReadSize());
    };
    const auto ReadDateText = [this] {
        return FrameImageView1->ReadSize() < 0
                   ? QString()
                   : DateText(QDateTime::fromSecsSinceEpoch(FrameImageView1->ReadModified()));
    };
    if (FrameImageView1->ShowFile(Name)) {
        pbBack->setToolTip(FrameImageView1->HintShown() ? FrameImageView1->HintText() : QString());
        FrameImageView1->FileName = Name;
        if (!FrameImageView1->isZip()) {
            const TLoadFacts &Facts = FrameImageView1->LoadFacts();
            SetStatusTexts(Caption, ReadSizeText(),
                           Facts.TooBig ? PictureTooBigText(Facts.FullWidth, Facts.FullHeight)
                                        : QStringLiteral("%1x%2")
                                              .arg(FrameImageView1->GetPictureWidth())
                                              .arg(FrameImageView1->GetPictureHeight()),
                           ReadDateText());
        }
    } else {
        // The texts of a file that cannot be shown stay; only the preview is cleared.
        TExplorerNode *Kept = CurrentNode;
        const TLoadFacts Facts = FrameImageView1->LoadFacts();
        const bool Zip = FrameImageView1->isZip();
        // An archive that shows nothing keeps its own size and date.
        const QString Size = Zip ? (Info.isFile() ? FormatSizeText(Info.size()) : QString()) : ReadSizeText();
        const QString Date = Zip ? (Info.isFile() ? DateText(Info.lastModified()) : QString()) : ReadDateText();
        ClearPreview();
        CurrentNode = Kept;
        // The reason the one load road names: an empty file, a device, a picture too big, ...
        SetStatusTexts(Info.fileName(), Size,
                       Facts.TooBig || !Facts.Refusal.isEmpty() ? PictureLoadFailureText(Facts) : QString(), Date);
        return;
    }

    if (!FrameImageView1->IsEmpty()) {
        UpdateHistogram();
        NotebookPropertyPageChanged();
    } else
        ClearPreview();
}

// ---------------------------------------------------------------- opening

QStringList TfmMain::QViewArguments(const QString &Archive, int Entry)
{
    return {Archive, QString::number(Entry)};
}

void TfmMain::FileLBDblClick()
{
    const int Page = PageFolder->currentIndex();
    // A preview let go while its picture is still selected: shown again so the picture opens.
    PreviewSelectedAgain();
    if (!FrameImageView1->FileName.isEmpty()) {
        if (ViewActionPending(3))
            StopViewAction(3);
        QString Name = FrameImageView1->FileName;
        if (IsArchiveName(Name)) {
            StartProgram(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixQView"),
                         QViewArguments(Name, FrameImageView1->FrameIndex));
            return;
        }
        FrameImageView1->FrameFlash1->StopMovie(false);
        int Index = -1;
        if (Page == 1 && IsOnlineSearch()) {
            FrameImageView1->FileName = SmallPictureName(Name);
            Index = MyViewContent.FileIndex;
        } else if (Page == 2)
            Index = GetWebAlbumPhotoIndex(Name);
        else {
            int All = -1;
            GetFileListFileIndex(Name, All, Index);
            QStringList Files;
            CollectBrowsedFiles(Files);
            if (fmView)
                fmView->SetBrowsedFiles(Files);
        }
        if (fmView) {
            // A file the list does not hold (a path from a second start) is shown alone.
            const bool Outside = Index < 0 && Page != 2 && !(Page == 1 && IsOnlineSearch());
            fmView->ShowViewWindow(Outside ? 0 : Index, Outside ? Name : QString());
        }
        return;
    }
    const std::vector<TExplorerNode *> Selected = MyFileLB->SelectedNodes();
    if (Selected.empty() || !Selected.front())
        return;
    const TNamespace &NS = Selected.front()->NS;
    if (NS.Folder || MyFileLB->RefuseUnreadableNames({Selected.front()}))
        return;
    // An archive goes to the desktop only when it could be read here: one
    // that cannot names the missing component.
    const bool Refused = IsArchiveName(NS.FullPath) && !PictureSizeRefusal(NS.FullPath).isEmpty();
    if (!Refused && !IsKnownFileType(WideToAnsiPath(NS.FullPath)))
        OpenWithDesktop(NS.FullPath);
    else // a picture the preview could not decode (its size named when that is why)
        ShowInfoBox(UnopenablePictureMessage(NS.FullPath));
}

void TfmMain::MyFileLBKeyAction(int Key, bool &DoDefault)
{
    const int Page = PageFolder->currentIndex();
    switch (Key) {
    case Qt::Key_Backspace:
        if (Page == 2)
            DoDefault = false;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Decided before the view window opens, which clears the preview: a
        // previewed picture is never also run by the desktop.
        DoDefault = FrameImageView1->FileName.isEmpty();
        FileLBDblClick();
        break;
    case Qt::Key_Delete:
        DoDefault = Page != 1 && !MyFileLB->SelectedNodes().empty();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- thumbnails

void TfmMain::tbThumbSizeChange()
{
    const int V = tbThumbSize->value();
    const QString Hint = QStringLiteral("缩略图 %1 * %2").arg(V).arg(V * 3 / 4);
    const bool Had = !tbThumbSize->toolTip().isEmpty();
    tbThumbSize->setToolTip(Hint);
    if (Had && tbThumbSize->isVisible())
        QToolTip::showText(QCursor::pos(), Hint, tbThumbSize);
}

void TfmMain::tbThumbSizeChanged()
{
    const int V = tbThumbSize->value();
    MyFileLB->ThumbsOptions().SetThumbSize(V);
    const QString Failure =
        WriteUserSettings([V](TRegistry &Registry) { Registry.WriteInteger(QStringLiteral("ThumbSize"), V); });
    if (!Failure.isEmpty())
        ShowInfoBox(Failure);
}

void TfmMain::MyFileLBThumbsDrawBefore(QPainter *Canvas, const QRect &ImageRect, const QRect &DetailsRect)
{
    const QRect Clip = Canvas->hasClipping() ? Canvas->clipBoundingRect().toAlignedRect() : ImageRect | DetailsRect;
    Canvas->fillRect(Clip, TColorToQColor(OvixConfig.ThumbBackColor));
    QPen Pen(TColorToQColor(OvixConfig.ThumbLineColor));
    Pen.setStyle(Qt::DotLine);
    Canvas->save();
    Canvas->setPen(Pen);
    Canvas->drawLine(0, DetailsRect.top(), DetailsRect.right() - 2, DetailsRect.top());
    Canvas->restore();
}

void TfmMain::MenuRefreshClick(QObject *Sender)
{
    const int Page = PageFolder->currentIndex();
    if (GetTag(Sender) == 1) {
        if (Page == 0)
            VET->RefreshTree();
        else if (Page == 3)
            VETFavorite->RefreshTree();
    }
    if (Page == 0)
        MyFileLB->RefreshFolder();
    else if (Page == 3) {
        if (FavoritesTreeActive)
            MyFileLB->RefreshFolder();
        else
            VETSystemClick(VETSystem);
    }
    if (ViewWindowShown()) {
        QStringList Files;
        CollectBrowsedFiles(Files);
        fmView->SetBrowsedFiles(Files);
    }
}

// ---------------------------------------------------------------- picture commands

void TfmMain::NSetWallPaperCenterClick(QAction *Sender)
{
    TFrameImageView &V = *FrameImageView1;
    if (V.FileName.isEmpty() || V.FrameCount != 1 || V.isZip() || V.Animating())
        return;
    TBitmap Picture;
    V.GetBitmap(Picture);
    if (Picture.Width() > 0 && fmView) {
        TBitmap Work;
        fmView->SetAsWallpaper(Picture, Work, GetTag(Sender));
    }
}

void TfmMain::N25Click()
{
    SetUserWallpaper(true, QString(), QString(), 1);
}

void TfmMain::MenuActiveWallPaperClick()
{
    DllShowActiveWallPaper();
}

void TfmMain::PanelViewMouseUp()
{
    TFrameImageView &V = *FrameImageView1;
    if (V.FileName.isEmpty() && V.PictureWidth > 0 && !pbBack->toolTip().isEmpty()) {
        OpenUrlInBrowser(WideToAnsi(pbBack->toolTip()));
        return;
    }
    if (V.HintShown())
        PostViewAction(3, 200, [this] {
            FrameImageView1->Image1Click();
            pbBack->setToolTip(FrameImageView1->HintShown() ? FrameImageView1->HintText() : QString());
        });
}

bool TfmMain::SaveEditedPicture(const QString &FileName, TBitmap *Bitmap, const TFileStamp *Read)
{
    QString Target = FileName;
    if (!IsSavableFileType(WideToAnsiPath(FileName))) {
        Target = fmView ? fmView->PromptSaveAsName(FileName) : QString();
        if (Target.isEmpty())
            return false;
        if (Target != FileName && QFileInfo::exists(Target) && !ConfirmOverwrite(Target))
            return false;
        if (!IsSavableFileType(WideToAnsiPath(Target))) {
            ShowInfoBox(QStringLiteral("不支持保存的文件格式！"));
            return false;
        }
    }
    TBitmap Own;
    if (!Bitmap) {
        FrameImageView1->GetBitmap(Own);
        Bitmap = &Own;
    }
    bool Ok = false;
    try {
        Ok = Read && Target == FileName
                 ? SavePictureOver(*Bitmap, Target, *Read, QualityLevelToSetting(Target, SaveQualityLevel), FileName,
                                   5, 0, 0)
                 : SavePictureAtQualityLevel(*Bitmap, Target, FileName);
    } catch (...) {
        Ok = false;
    }
    if (Ok)
        MyFileLB->ThumbsOptions().CacheOptions().RefreshThumbnail(FileName);
    return Ok;
}

void TfmMain::MenuMyWebAlbumClick(QObject *Sender)
{
    const int FuncNo = GetTag(Sender) % 200;
    if ((FuncNo >= 0 && FuncNo <= 29) || FuncNo == 100 || FuncNo == 101)
        OpenSignedPortalPage(*this, FuncNo, this);
}

void TfmMain::PopMoreWebAlbumFolderClick(QObject *Sender)
{
    const int Tag = GetTag(Sender);
    QStringList Files;
    if (Tag == 101) {
        if (RefuseUnreadableSelection())
            return;
        for (const QString &Path : MyFileLB->SelectedPaths())
            if (IsPictureFile(WideToAnsiPath(Path)) && QFileInfo(Path).isFile())
                Files << Path;
    } else if (Tag == 100 && !MyFileLB->RootFolder().isEmpty()) {
        QStringList Unreadable;
        ListPictureFilesInFolder(MyFileLB->RootFolder(), false, MyFileLB->EnumOptions(), Files, Unreadable);
        if (!Unreadable.isEmpty())
            ShowInfoBox(UnreadableNamesLeftOutMessage(QStringLiteral("上传"), Unreadable));
    }
    if (Files.isEmpty()) {
        ShowInfoBox(QStringLiteral("没有选择上传的图片！"));
        return;
    }
    // Not logged in: the portal's signing page asks for the login.
    if (UserInfo().UserID <= 0 && (OpenSignedPortalPage(*this, Tag, this) || UserInfo().UserID <= 0))
        return;
    int Album = 0, Width = 0;
    if (!ShowSelWebAlbumDialog(Files, Album, Width))
        return;
    if (Files.size() > 1)
        ShowStatSlideInfo(QStringLiteral("正在后台自动批量上传 %1 张图片！\r\n可以继续其它操作，无须等待。").arg(Files.size()),
                          QStringLiteral("关闭"), true);
    for (const QString &File : Files)
        QueueUploadPicture(std::abs(Album), 0, Width, File);
    QueueUploadBatchEnd(QString(), int(Files.size()));
}

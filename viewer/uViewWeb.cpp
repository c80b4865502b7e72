#include "viewer/uView.h"

#include "viewer/uViewHost.h"
#include "core/uWebAlbumView.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uServiceConfig.h"
#include "online/uSearchEngines.h"
#include "online/uCopyToQQ.h"
#include "online/ui/uFrameAd.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uSelWebAlbum.h"
#include "online/ui/uTravel.h"
#include "online/ui/uWebAlbumPage.h"
#include "online/ui/uWebLogin.h"
#include "pictures/gif/GifPicture.h"
#include "platform/forms/Named.h"
#include "platform/forms/TForm.h"
#include "platform/rtl/StringList.h"

#include <QAction>
#include <QToolBar>
#include <QBoxLayout>
#include <QToolButton>
#include <QScreen>
#include <QDateTime>
#include <QGuiApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QUrl>

const int PlayerFields[4][4] = {{1, 2, 16, 19}, {20, 2, 35, 19}, {39, 2, 54, 19}, {58, 2, 73, 19}};
const int LinkFields[4][4] = {{2, 2, 25, 19}, {30, 2, 53, 19}, {58, 2, 81, 19}, {86, 2, 109, 19}};

namespace {

// A strip of painted fields (the frame buttons, the link tools) or a plain
// handle; mouse events go to the view window's handlers.
class TClickStrip : public QWidget {
public:
    TClickStrip(QWidget *Parent, const int (*Fields)[4], int Count, QStringList Captions)
        : QWidget(Parent), FFields(Fields), FCount(Count), FCaptions(std::move(Captions))
    {
        setMouseTracking(false);
    }
    std::function<void(QMouseEvent *)> OnDown, OnMove, OnUp;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.fillRect(rect(), QColor(0xE1, 0xF0, 0xFF));
        if (!FFields) {
            // The drag handle: a few grip lines.
            P.setPen(QColor(0x80, 0x80, 0x80));
            for (int X = 3; X < width() - 2; X += 3)
                P.drawLine(X, 5, X, height() - 6);
            return;
        }
        QFont Small = font();
        Small.setPixelSize(10);
        P.setFont(Small);
        for (int I = 0; I < FCount && I < FCaptions.size(); ++I) {
            if (FCaptions[I].isEmpty())
                continue;
            const QRect R(QPoint(FFields[I][0], FFields[I][1]), QPoint(FFields[I][2] - 1, FFields[I][3] - 1));
            P.setPen(QColor(0x60, 0x80, 0xA0));
            P.setBrush(QColor(0xF8, 0xFC, 0xFF));
            P.drawRect(R.adjusted(0, 0, -1, -1));
            P.setPen(Qt::black);
            P.drawText(R, Qt::AlignCenter, FCaptions[I]);
        }
    }
    void mousePressEvent(QMouseEvent *E) override
    {
        if (OnDown)
            OnDown(E);
    }
    void mouseMoveEvent(QMouseEvent *E) override
    {
        if (OnMove)
            OnMove(E);
    }
    void mouseReleaseEvent(QMouseEvent *E) override
    {
        if (OnUp)
            OnUp(E);
    }

private:
    const int (*FFields)[4];
    int FCount;
    QStringList FCaptions;
};

// Mouse events of a plain control (the player panel, the advertising label).
class TMouseFilter : public QObject {
public:
    explicit TMouseFilter(QObject *Parent) : QObject(Parent) {}
    std::function<void(QMouseEvent *)> OnDown, OnMove, OnUp;

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        const QEvent::Type Type = Event->type();
        if (Type != QEvent::MouseButtonPress && Type != QEvent::MouseMove && Type != QEvent::MouseButtonRelease)
            return false;
        auto *Mouse = static_cast<QMouseEvent *>(Event);
        if (Type == QEvent::MouseButtonPress && OnDown)
            OnDown(Mouse);
        else if (Type == QEvent::MouseMove && OnMove)
            OnMove(Mouse);
        else if (Type == QEvent::MouseButtonRelease && OnUp)
            OnUp(Mouse);
        return false;
    }
};

constexpr uint8_t GifTypeCode = 2;

QString LinkCodeFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Extend/EffLib/LinkCode.txt");
}

} // namespace

int PlayerTargetFrame(int Field, int Index, int Count)
{
    switch (Field) {
    case 0:
        return 0;
    case 1:
        return Index > 0 ? Index - 1 : -1;
    case 2:
        return Index < Count - 1 ? Index + 1 : -1;
    case 3:
        return Count - 1;
    default:
        return -1;
    }
}

int StripFieldAt(const int (*Rects)[4], int Count, QPoint Pos)
{
    for (int I = 0; I < Count; ++I)
        if (Pos.x() >= Rects[I][0] && Pos.x() < Rects[I][2] && Pos.y() >= Rects[I][1] && Pos.y() < Rects[I][3])
            return I;
    return -1;
}

// The online search result of the main window whose picture is the
// downloaded file; -1 for none.
static int SearchImageIndex(const TViewHost *Host, const QString &CacheFile)
{
    return Host ? Host->SearchResultIndex(CacheFile) : -1;
}

void OpenSearchResultPage(const QString &FileName)
{
    const int Index = SearchImageIndex(fmView ? fmView->Host : nullptr, FileName);
    TSearchResultItem Item;
    if (Index >= 0 && GetSearchResult(Index, Item))
        OpenOriginalPage(Item.RefererUrl);
}

QString GetSearchPictureFile(const QString &FileName)
{
    const int Index = SearchImageIndex(fmView ? fmView->Host : nullptr, FileName);
    if (Index < 0)
        return QString();
    return QFileInfo(FileName).absolutePath() + QLatin1Char('/') + GetSearchBigCacheName(Index);
}

void TfmView::CreateWebCommands()
{
    // The player floats over the window; the user drags it where it suits.
    statusBar()->removeWidget(PanelPlayer);
    PanelPlayer->setParent(centralWidget());
    PanelPlayer->setToolTip(QStringLiteral("按鼠标左键移动"));
    PanelPlayer->setAutoFillBackground(true);
    PanelPlayer->setFixedHeight(22);
    static_cast<QLabel *>(PanelImage)->clear();
    static_cast<QLabel *>(PanelURL)->clear();
    PanelImage->setFixedWidth(101);
    auto *ImageRow = new QHBoxLayout(PanelImage);
    ImageRow->setContentsMargins(0, 0, 0, 0);
    ImageRow->setSpacing(0);
    auto *Player = new TClickStrip(PanelImage, PlayerFields, 4, {QStringLiteral("|◀"), QStringLiteral("◀"),
                                                                 QStringLiteral("▶"), QStringLiteral("▶|")});
    ImagePlayer = Named(static_cast<QWidget *>(Player), "ImagePlayer");
    ImagePlayer->setFixedWidth(75);
    ImagePlayer->setToolTip(QStringLiteral("点击选择图像帧"));
    auto *Handle = new TClickStrip(PanelImage, nullptr, 0, {});
    Image2 = Named(static_cast<QWidget *>(Handle), "Image2");
    Image2->setToolTip(QStringLiteral("按鼠标左键移动"));
    ImageRow->addWidget(ImagePlayer);
    ImageRow->addWidget(Image2, 1);
    auto *UrlRow = new QHBoxLayout(PanelURL);
    UrlRow->setContentsMargins(0, 0, 0, 0);
    auto *Links = new TClickStrip(PanelURL, LinkFields, 4,
                                  {QStringLiteral("URL"), QStringLiteral("代码"), QStringLiteral("网页"), QString()});
    ImageURL = Named(static_cast<QWidget *>(Links), "ImageURL");
    ImageURL->setToolTip(QStringLiteral("点击复制地址到剪贴板"));
    ImageURL->setMinimumWidth(0);
    UrlRow->addWidget(ImageURL);
    Player->OnDown = [this](QMouseEvent *E) { ImagePlayerMouseDown(E->position().toPoint()); };
    Links->OnDown = [this](QMouseEvent *E) { ImageURLMouseDown(E->position().toPoint()); };
    Handle->OnDown = [this](QMouseEvent *E) { PanelPlayerMouseDown(E->button(), E->globalPosition().toPoint()); };
    Handle->OnMove = [this](QMouseEvent *E) { PanelPlayerMouseMove(E->globalPosition().toPoint()); };
    Handle->OnUp = [this](QMouseEvent *) { PanelPlayerMouseUp(); };
    auto *Drag = new TMouseFilter(PanelPlayer);
    Drag->OnDown = Handle->OnDown;
    Drag->OnMove = Handle->OnMove;
    Drag->OnUp = Handle->OnUp;
    PanelPlayer->installEventFilter(Drag);

    PopLinkCodes = Named(new QMenu(this), "PopLinkCodes");

    // File menu: copy or move the shown file, upload it.
    MenuCopyTo->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    ::SetTag(MenuCopyTo, 0);
    MenuMoveTo = Named(new QAction(QStringLiteral("移动到"), MenuFile), "MenuMoveTo");
    MenuMoveTo->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    ::SetTag(MenuMoveTo, 1);
    MenuFile->insertAction(MenuFileDel, MenuMoveTo);
    for (QAction *Item : {MenuCopyTo, MenuMoveTo})
        connect(Item, &QAction::triggered, this, [this, Item] { MenuCopyToClick(Item); });
    connect(MenuFile, &QMenu::aboutToShow, this, [this] { MenuMoveTo->setVisible(MenuCopyTo->isVisible()); });
    N66 = Named(new QAction(QStringLiteral("上传照片"), MenuFile), "N66");
    N66->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    MenuFile->insertAction(MenuFileDel, N66);
    // 101: the portal's upload function.
    for (QAction *Item : {N66, tBtnUpload}) {
        ::SetTag(Item, 101);
        connect(Item, &QAction::triggered, this, [this, Item] { tBtnUpload2AlbumClick(Item); });
    }
    tBtnUpload->setToolTip(QStringLiteral("上传照片"));

    // The portal buttons, acting for this window (Tag 200 and up); the gift
    // button shows while the portal offers it (the main window's state).
    SpeedButton117 = Named(new QAction(QStringLiteral("Ovix相册"), this), "SpeedButton117");
    ::SetTag(SpeedButton117, 211);
    BtnGift = Named(new QAction(QStringLiteral("定制礼品"), this), "BtnGift");
    ::SetTag(BtnGift, 220);
    BtnGift->setVisible(Host && Host->GiftOffered());
    bsSkinToolBar1->addSeparator();
    bsSkinToolBar1->addActions({SpeedButton117, BtnGift});
    for (QAction *Item : {SpeedButton117, BtnGift})
        connect(Item, &QAction::triggered, this, [this, Item] { MenuMyWebAlbumClick(Item); });

    // Sharing into a messenger chat.
    QQ1 = Named(new QAction(QStringLiteral("分享到QQ"), MenuFile), "QQ1");
    QQ1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    MenuFile->insertAction(MenuFileDel, QQ1);
    QQ2 = Named(new QAction(QStringLiteral("分享到QQ"), this), "QQ2");
    CopyToQQ = Named(new QAction(QStringLiteral("QQ 分享"), this), "CopyToQQ");
    for (QAction *Item : {QQ1, QQ2, CopyToQQ})
        connect(Item, &QAction::triggered, this, [this] { CopyToQQClick(); });

    // The source page of a search result or web-album photo.
    NAccessOriHtml = Named(new QAction(QStringLiteral("访问原图网页"), this), "NAccessOriHtml");
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(NAccessOriHtml);
    PopupMenu1->addAction(QQ2);
    connect(NAccessOriHtml, &QAction::triggered, this, [this] { NAccessOriHtmlClick(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this,
            [this] { NAccessOriHtml->setVisible(ViewMode == vmOnlineSearch || ViewMode == vmWebAlbum); });

    // The user's web albums; hidden until the portal lists some.
    MenuWebAlbum = Named(new QMenu(QStringLiteral("我的网店相册"), this), "MenuWebAlbum");
    menuBar()->insertMenu(MenuHelp->menuAction(), MenuWebAlbum);
    MenuReturnLocal = Named(MenuWebAlbum->addAction(QStringLiteral("切换回本地")), "MenuReturnLocal");
    MenuWebAlbum->addSeparator();
    connect(MenuReturnLocal, &QAction::triggered, this, [this] { MenuReturnLocalClick(); });
    connect(MenuWebAlbum, &QMenu::aboutToShow, this, [this] { MenuWebAlbumClick(); });
    MenuWebAlbum->menuAction()->setVisible(false);

    // The advertising label: a portal function number or an address in its hint.
    bsSkinurlTextAd->setCursor(Qt::PointingHandCursor);
    auto *AdClick = new TMouseFilter(bsSkinurlTextAd);
    AdClick->OnUp = [this](QMouseEvent *) { bsSkinurlTextPanelClick(bsSkinurlTextAd); };
    bsSkinurlTextAd->installEventFilter(AdClick);

    // Screen capture on or off.
    MenuTool->addSeparator();
    MenuCaptureScreen = Named(MenuTool->addAction(QStringLiteral("屏幕捕捉")), "MenuCaptureScreen");
    MenuTool->addAction(CopyToQQ);
    MenuCaptureScreen->setShortcut(QKeySequence(Qt::Key_F7));
    connect(MenuCaptureScreen, &QAction::triggered, this, [this] { MenuCaptureScreenClick(); });
}

void TfmView::LayoutPlayerPanel(bool Frames)
{
    const bool Online = ViewMode == vmWebPage || ViewMode == vmOnlineSearch || ViewMode == vmWebAlbum;
    if (Online) {
        const int UrlWidth = ViewMode == vmWebPage ? 55 : 83;
        PanelImage->setVisible(Frames);
        PanelURL->setFixedWidth(UrlWidth);
        PanelURL->show();
        PanelPlayer->setFixedWidth((Frames ? 101 : 0) + UrlWidth);
        PanelPlayer->show();
    } else if (Frames) {
        PanelURL->hide();
        PanelImage->show();
        PanelPlayer->setFixedWidth(101);
    }
    if (PanelPlayer->isHidden())
        return;
    // Bottom left of the picture until the user drags it elsewhere.
    if (!PlayerMoved) {
        const QWidget *Client = PanelPlayer->parentWidget();
        PanelPlayer->move(PanelView->x() + 4, std::max(0, Client->height() - PanelPlayer->height() - 4));
    }
    PanelPlayer->raise();
}

void TfmView::ImagePlayerMouseDown(QPoint Pos)
{
    TImageViewInfo &Info = MyViewContent.ViewInfo;
    if (Info.FrameCount <= 1 || Info.FileName.isEmpty())
        return;
    int Index = PlayerTargetFrame(StripFieldAt(PlayerFields, 4, Pos), Info.FrameIndex, Info.FrameCount);
    if (Index < 0)
        return;
    int Count = Info.FrameCount;
    if (!LoadPictureFrameKeepAlpha(Image1->Picture().Bitmap(), Info.FileName, Index, Count, 1))
        return;
    TakeShownFacts(Info.FileName, Image1->Picture().Bitmap().LoadFacts);
    Image1->InvalidateCache();
    Info.FrameIndex = Index;
    Info.FrameCount = Count;
    const bool Gif = GetFileTypeCode(WideToAnsiPath(Info.FileName)) == GifTypeCode;
    if (Count < 2 || Gif)
        PanelPlayer->hide();
    ApplyZoom(MyViewContent.SizeMode, true, false, true, QString());
    const QString Frame = QStringLiteral("%1/%2").arg(Index + 1).arg(Count);
    ImagePlayer->setToolTip(QStringLiteral("这是多帧图像，单击选择图像帧，当前显示第%1帧").arg(Frame));
    Panel_7->setText(GetCaptureDisplayPath(Info.FileName) + QStringLiteral(" - 第%1帧").arg(Frame) +
                     (FShownFacts.Incomplete ? QStringLiteral(" - 图片文件不完整") : QString()));
}

void TfmView::PanelPlayerMouseDown(Qt::MouseButton Button, QPoint GlobalPos)
{
    if (Button != Qt::LeftButton)
        return;
    PlayerDragging = true;
    PlayerDragFrom = GlobalPos;
}

void TfmView::PanelPlayerMouseMove(QPoint GlobalPos)
{
    if (!PlayerDragging)
        return;
    const QPoint Delta = GlobalPos - PlayerDragFrom;
    PlayerDragFrom = GlobalPos;
    // The central widget is the client area less the menu, tool and status bars.
    const QWidget *Client = PanelPlayer->parentWidget();
    const int Left = std::clamp(PanelPlayer->x() + Delta.x(), 0, std::max(0, Client->width() - PanelPlayer->width()));
    const int Top = std::clamp(PanelPlayer->y() + Delta.y(), 0, std::max(0, Client->height() - PanelPlayer->height()));
    PanelPlayer->move(Left, Top);
    PlayerMoved = true;
}

void TfmView::PanelPlayerMouseUp()
{
    PlayerDragging = false;
}

void TfmView::ImageURLMouseDown(QPoint Pos)
{
    switch (StripFieldAt(LinkFields, 4, Pos)) {
    case 0:
        CopyLinkCode(nullptr);
        break;
    case 1:
        BuildLinkCodeMenu();
        if (!PopLinkCodes->isEmpty())
            PopLinkCodes->popup(ImageURL->mapToGlobal(QPoint(28, ImageURL->height())));
        break;
    case 2:
        NAccessOriHtmlClick();
        break;
    default:
        break;
    }
}

void TfmView::BuildLinkCodeMenu()
{
    if (!PopLinkCodes->isEmpty())
        return;
    // A missing or empty file gives the default item.
    const QString Default = QStringLiteral("图片URL地址:http://..,图片URL地址:http://.., [地址]");
    for (const QString &Line : LoadLinkFormats(LinkCodeFile(), Default)) {
        const qsizetype Comma = Line.indexOf(QLatin1Char(','));
        QAction *Item = PopLinkCodes->addAction(Line.left(Comma));
        Item->setProperty("Hint", Line.mid(Comma + 1).trimmed());
        connect(Item, &QAction::triggered, this, [this, Item] { CopyLinkCode(Item); });
    }
}

void TfmView::CopyLinkCode(QAction *Item)
{
    QString Code = Item ? Item->property("Hint").toString() : QStringLiteral("[地址]");
    const QString Title = QStringLiteral("[标题]"), Address = QStringLiteral("[地址]");
    switch (ViewMode) {
    case vmWebPage:
        if (MyViewContent.ViewInfo.FileName.isEmpty() || ViewWebAlbum.Url.isEmpty())
            return;
        Code.remove(Title);
        Code.replace(Address, MakeAlbumBigPhotoUrl(ViewWebAlbum.Url, AlbumDomainWord()));
        break;
    case vmOnlineSearch: {
        const int Index = SearchImageIndex(Host, MyViewContent.ViewInfo.FileName);
        TSearchResultItem Result;
        if (Index < 0 || !GetSearchResult(Index, Result) || Result.RefererUrl.isEmpty())
            return;
        Code.replace(Title, Result.Title);
        Code.replace(Address, Result.ImageUrl);
        break;
    }
    case vmWebAlbum: {
        TWebAlbumPhotoItem Photo;
        QString Cache;
        if (!WebAlbumPage || !WebAlbumPage->GetWebAlbumPhotoFile(MyViewContent.FileIndex, Photo, Cache) ||
            Photo.PhotoUrl.isEmpty())
            return;
        Code.replace(Title, Photo.Title);
        Code.replace(Address, MakeAlbumBigPhotoUrl(Photo.PhotoUrl, AlbumDomainWord()));
        break;
    }
    default:
        return;
    }
    if (!Code.isEmpty())
        CopyTextToClipboard(this, Code, QStringLiteral("已成功复制外链代码，在目的文本框使用 Ctrl+V 粘贴"));
}

void TfmView::NAccessOriHtmlClick()
{
    if (ViewMode == vmOnlineSearch) {
        OpenSearchResultPage(MyViewContent.ViewInfo.FileName);
    } else if (ViewMode == vmWebAlbum) {
        // The photo's page may carry the album's password: it is opened, never shown.
        const QString Kept = NAccessOriHtml->property("OriUrl").toString();
        if (!Kept.isEmpty()) {
            OpenOriginalPage(Kept);
            return;
        }
        TWebAlbumPhotoItem Photo;
        QString Cache;
        if (WebAlbumPage && WebAlbumPage->GetWebAlbumPhotoFile(MyViewContent.FileIndex, Photo, Cache))
            OpenOriginalPage(WebAlbumPhotoOriUrl(Photo));
    }
}

void TfmView::tBtnUpload2AlbumClick(QObject *Sender)
{
    const QString Shown = MyViewContent.ViewInfo.FileName;
    if (Shown.isEmpty() || !WideFileExists(Shown))
        return;
    QString File = Shown;
    if (HasUndoSteps(UndoList)) {
        // The edited picture goes up, written beside the run's other work files.
        const QString Folder = WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.WorkFolder)));
        const QString Base = QFileInfo(Shown).completeBaseName();
        File = Folder + Base + QStringLiteral(".jpg");
        if (WideFileExists(File))
            File = Folder + Base + QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("mmss")) +
                   QStringLiteral(".jpg");
        if (!SavePictureFile(Image1->Picture().Bitmap(), File, 90, Shown, 5, 0, 0)) {
            ShowInfoBox(QStringLiteral("上传失败：图片已修改，并无法自动保存修改，请先另存后再上传！"));
            return;
        }
    }
    if (UploadToAlbum)
        UploadToAlbum(File, GetTag(Sender));
    else if (Host)
        UploadPictureToWebAlbum(Host->Portal(), File, GetTag(Sender), this);
}

void TfmView::CopyToQQClick()
{
    if (FrameFlash1->isVisible())
        return;
    if (!ImageGif->isHidden() && GifMovie) {
        TGifPicture Gif;
        try {
            Gif.LoadFromFile(MyViewContent.ViewInfo.FileName);
        } catch (...) {
            return;
        }
        CopyPictureToQQ(Gif);
        return;
    }
    if (TGraphic *Graphic = Image1->Picture().Graphic(); Graphic && !Graphic->Empty())
        CopyPictureToQQ(*Graphic);
}

void TfmView::MenuCopyToClick(QObject *Sender)
{
    const bool Move = GetTag(Sender) == 1;
    const QString Verb = Move ? QStringLiteral("移动") : QStringLiteral("复制");
    const QString Shown = MyViewContent.ViewInfo.FileName;
    if (Shown.isEmpty())
        return;
    if (HasUndoSteps(UndoList)) {
        ShowInfoBox(QStringLiteral("请保存图片后再%1！").arg(Verb));
        return;
    }
    const QString Caption = QStringLiteral("选择%1到：").arg(Verb);
    // The picker starts at the folder chosen last.
    static QString LastFolder;
    QString Folder;
    const bool Chosen = PickFolder ? PickFolder(Caption, Folder) : SelectFolder(LastFolder, Caption, Folder);
    if (!Chosen || Folder.isEmpty())
        return;
    LastFolder = Folder;
    TStringList Files;
    Files.Add(WideToAnsiPath(Shown));
    QStringList Stayed, Left;
    QString Why;
    ShellCopyFiles(Files, Folder, Move, false, &Stayed, &Why, &Left);
    ShowTransferFailures(Verb, Folder, Stayed, Why, Left);
    if (WideFileExists(Shown))
        return;
    // Moved away: the next picture of the list takes its place.
    if (ViewMode == vmBrowse && Host)
        Host->RefreshList();
    MyViewContent.ViewInfo.FileName.clear();
    ClearShownPictures();
    LoadAndShowPicture(QString(), false);
    if (FileList.isEmpty())
        UpdateStatusTexts(true, QString(), true);
}

void TfmView::SetWebAlbumMenuVisible(bool Visible)
{
    QAction *Menu = MenuWebAlbum->menuAction();
    if (Menu->isVisible() != Visible)
        Menu->setVisible(Visible);
}

void TfmView::RebuildWebAlbumMenu(const QStringList &Albums)
{
    const QList<QAction *> Items = MenuWebAlbum->actions();
    for (QAction *Item : Items)
        if (Item->property("Album").isValid())
            delete Item;
    int Count = 0;
    for (const QString &Line : Albums) {
        const int Album = Line.section(QLatin1Char(','), 0, 0).trimmed().toInt();
        if (!Line.contains(QLatin1Char(',')) || Album <= 0)
            continue;
        // Only the album's name is shown: the line's other fields stay out of texts and hints.
        QAction *Item = MenuWebAlbum->addAction(Line.section(QLatin1Char(','), 1, 1).trimmed());
        Item->setProperty("Album", Album);
        ::SetTag(Item, Album);
        connect(Item, &QAction::triggered, this, [this, Item] { WebAlbumMenuItemClick(Item); });
        ++Count;
    }
    SetWebAlbumMenuVisible(Count > 0);
}

void TfmView::AlbumPageCommand(int Tag)
{
    const int Count = ViewWebAlbum.Total, Current = ViewWebAlbum.Order;
    int Page = 0;
    if (Tag >= 0 && Tag <= 3) {
        if ((Tag == 0 && Current <= 1) || ((Tag == 1 || Tag == 2) && Count <= 1) || (Tag == 3 && Current >= Count))
            return;
    } else {
        const QString Answer = InputQuery(QGuiApplication::applicationDisplayName(),
                                          QStringLiteral("请输入要查看的页码（%1~%2）：").arg(1).arg(Count));
        bool Ok = false;
        Page = Answer.trimmed().toInt(&Ok);
        if (!Ok || Page < 1 || Page > Count || Page == Current)
            return;
    }
    ShowWaitPicture();
    QueueAlbumPageRequest(Tag, Page, ViewWebAlbum.UserID, ViewWebAlbum.AlbumID, ViewWebAlbum.PicID);
}

void TfmView::MenuWebAlbumClick()
{
    MenuReturnLocal->setEnabled(ViewMode == vmWebPage && !MyViewContent.ViewInfo.LocalFileName.isEmpty());
}

void TfmView::WebAlbumMenuItemClick(QAction *Item)
{
    const int Album = GetTag(Item);
    switch (ViewMode) {
    case vmBrowse:
    case vmOnlineSearch:
    case vmWebAlbum:
        MyViewContent.ViewInfo.LocalFileName = MyViewContent.ViewInfo.FileName;
        ViewMode = vmWebPage;
        break;
    case vmWebPage:
        if (ViewWebAlbum.AlbumID == Album)
            return;
        break;
    default:
        return;
    }
    QueueAlbumPageRequest(0, 0, UserInfo().UserID, Album, 1);
}

void TfmView::MenuReturnLocalClick()
{
    TImageViewInfo &Info = MyViewContent.ViewInfo;
    if (ViewMode != vmWebPage || Info.LocalFileName.isEmpty())
        return;
    if (OnlineSearchPage()) {
        tBtnReturnBrowModeClick(nullptr);
        return;
    }
    ViewMode = vmBrowse;
    const QString Local = Info.LocalFileName;
    Info.FileName = Local;
    Info.LocalFileName.clear();
    OpenPictureFile(Local, 0);
}

void TfmView::MenuMyWebAlbumClick(QObject *Sender)
{
    const int Tag = GetTag(Sender);
    if (Tag >= 200 && fmTravel) {
        ShowInfoBox(QStringLiteral("当前正在编辑在线相册的图片，请先返回主窗口后再进入！"));
        return;
    }
    const int Function = Tag % 200;
    if ((Function >= 0 && Function <= 29) || Function == 100 || Function == 101) {
        // 200 and up belong to this window, the others to the main window.
        if (!Host)
            return;
        if (Tag >= 200)
            OpenSignedPortalPage(Host->Portal(), Function, this);
        else
            Host->OpenPortalPage(Function);
        return;
    }
    if (ViewMode == vmWebPage || ConfirmDiscardEdits(true) == 2)
        return;
    ::SetTag(this, Function);
    // Posted after the return: closing the window stops its timer.
    tBtnReturnBrowModeClick(nullptr);
    PostViewAction(9, 100, [this, Function] {
        if (Host)
            Host->OpenPortalPage(Function % 60);
    });
}

void TfmView::bsSkinurlTextPanelClick(QObject *Sender)
{
    auto *Label = qobject_cast<QWidget *>(Sender);
    if (!Label)
        return;
    bool Number = false;
    const int Value = Label->toolTip().trimmed().toInt(&Number);
    ::SetTag(Label, Number ? Value : 0);
    if (!Number || Value < 0) {
        if (!Label->toolTip().trimmed().isEmpty())
            OpenUrlInBrowser(WideToAnsi(Label->toolTip().trimmed()));
        return;
    }
    ::SetTag(Label, Value + (Label == bsSkinurlTextAd ? 200 : 0));
    MenuMyWebAlbumClick(Label);
}

namespace {

// The screen the promotional frames are measured against.
QSize AdScreen(const TfmView &View)
{
    if (!View.AdScreenSize.isEmpty())
        return View.AdScreenSize;
    const QScreen *Screen = View.screen() ? View.screen() : QGuiApplication::primaryScreen();
    return Screen ? Screen->geometry().size() : QSize();
}

} // namespace

void TfmView::ShowAdFrames()
{
    const QSize Screen = AdScreen(*this);
    // The frames' workers talk to the program through the main window.
    if (!Host)
        return;
    if (!AdFrame && Screen.width() > 1020 && IsAdSwitchOn(QStringLiteral("View"))) {
        AdFrame = CreateAdFrame(PanelAd, 2, ProgramAdWorkerSetup(), Host->NewsHost());
        PanelAd->layout()->addWidget(AdFrame);
        AdFrame->OnResize = [this] { AdFrameResize(); };
        AdFrame->LoadSection(QStringLiteral("View"), false, true);
    }
    if (!AdFrameRight && Screen.height() > 780 && IsAdSwitchOn(QStringLiteral("ViewR"))) {
        if (!PanelAdR->layout()) {
            auto *Column = new QVBoxLayout(PanelAdR);
            Column->setContentsMargins(0, 0, 0, 0);
        }
        AdFrameRight = CreateAdFrame(PanelAdR, 3, ProgramAdWorkerSetup(), Host->NewsHost());
        PanelAdR->layout()->addWidget(AdFrameRight);
        AdFrameRight->OnResize = [this] { AdFrameRightResize(); };
        AdFrameRight->LoadSection(QStringLiteral("ViewR"), false, true);
    }
}

void TfmView::AdFrameResize()
{
    if (!AdFrame || AdFrame->isHidden() || AdFrame->FrameWidth <= 0)
        return;
    // The frame takes its width beside the text line; the tool bar keeps the rest.
    AdFrame->setFixedWidth(AdFrame->FrameWidth);
    PanelAd->setMinimumWidth(0);
    PanelAd->setMaximumWidth(QWIDGETSIZE_MAX);
}

void TfmView::AdFrameRightResize()
{
    if (!AdFrameRight)
        return;
    const int Height = AdFrameRight->isHidden() ? 0 : AdFrameRight->FrameHeight;
    const bool Expanded = GetTag(bxBtnNavHide) != -2;
    PanelAdR->setVisible(Height > 0);
    PanelAdR->setFixedHeight(Height > 0 && Expanded && AdScreen(*this).height() > 780 ? Height : 0);
}

#include "online/ui/uWebAlbumPage.h"

#include "online/uAlbumService.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/VirtualExplorerTree.h"
#include "core/uZyFileLib.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "online/uPortalQueue.h"
#include "online/uServiceConfig.h"
#include "online/uWebAlbumPlugin.h"
#include "online/ui/uWebLogin.h"
#include "platform/forms/Named.h"
#include "platform/forms/TimerPool.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

TWebAlbumPage *WebAlbumPage = nullptr;

namespace {

template <size_t N>
QString FolderOf(const char (&Field)[N])
{
    return AnsiToWide(FolderText(Field));
}

QString Text(const AnsiString &S)
{
    return AnsiToWide(S);
}

QString SizeText(int Size)
{
    if (Size == 0)
        return QStringLiteral(" ");
    return Size >= 1024 ? QStringLiteral("%1 KB").arg(Size / 1024) : QStringLiteral("%1 B").arg(Size);
}

} // namespace

TWebAlbumPage::TWebAlbumPage(TOnlinePagesHost &AHost, const TWebAlbumPageWidgets &Widgets)
    : QObject(Widgets.Window), FHost(AHost), FWidgets(Widgets)
{
    PickSaveFolder = [](QString &Folder) {
        return SelectFolder(QString(), QStringLiteral("选择保存图片的文件夹："), Folder);
    };
    AskPassword = [](bool OwnerLabels, const QString &Account, QString &Password) {
        AskAlbumPassword(OwnerLabels, Account, Password);
    };
    connect(FWidgets.btnWebAlbumView, &QPushButton::clicked, this, [this] { btnWebAlbumViewClick(); });
    connect(FWidgets.EditWebAlbumUser, &QLineEdit::returnPressed, this,
            [this] { EditWebAlbumUserKeyDown(Qt::Key_Return); });
    connect(FWidgets.lvWebAlbumFolder, &QListWidget::itemSelectionChanged, this,
            [this] { lvWebAlbumFolderItemSelectionChanged(); });
    connect(FWidgets.BtnReviewThumb, &QPushButton::clicked, this, [this] { BtnReviewThumbClick(); });
    connect(FWidgets.btnSaveWebAlbum, &QPushButton::clicked, this, [this] { btnSaveWebAlbumClick(); });

    // The favourites page's popup menu.
    PopupFavorite = Named(new QMenu(FWidgets.VETFavorite), "PopupFavorite");
    NFavoriteManage = Named(PopupFavorite->addAction(QStringLiteral("管理收藏夹")), "NFavoriteManage");
    NFavoriteDelete = Named(PopupFavorite->addAction(QStringLiteral("删除收藏")), "NFavoriteDelete");
    NFavoriteRename = Named(PopupFavorite->addAction(QStringLiteral("重命名")), "NFavoriteRename");
    connect(NFavoriteManage, &QAction::triggered, this, [this] { FHost.MenuFavoriteManageClick(); });
    connect(NFavoriteDelete, &QAction::triggered, this, [this] { NFavoriteDeleteClick(); });
    connect(NFavoriteRename, &QAction::triggered, this, [this] { NFavoriteRenameClick(); });
    FWidgets.VETFavorite->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FWidgets.VETFavorite, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { PopupFavorite->popup(FWidgets.VETFavorite->viewport()->mapToGlobal(P)); });
}

void TWebAlbumPage::NFavoriteDeleteClick()
{
    if (!FWidgets.VETFavorite->SelectedPath().isEmpty())
        FWidgets.VETFavorite->DeleteSelected();
}

void TWebAlbumPage::NFavoriteRenameClick()
{
    if (!FWidgets.VETFavorite->SelectedPath().isEmpty())
        FWidgets.VETFavorite->EditSelected();
}

TWebAlbumPage::~TWebAlbumPage()
{
    // Their queued results name this page.
    StopCoverWorker();
    StopThumbWorkers();
    if (WebAlbumPage == this)
        WebAlbumPage = nullptr;
}

void TWebAlbumPage::ClearWebFileList()
{
    FHost.ClearFileList();
}

void TWebAlbumPage::ShowEntryCount()
{
    MyViewContent.ListCount = FWidgets.MyFileLB->RootChildCount();
    FHost.SetStatusCount(MyViewContent.ListCount);
}

// ---------------------------------------------------------------- browsing a user

void TWebAlbumPage::EditWebAlbumUserKeyDown(int Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        btnWebAlbumViewClick();
}

void TWebAlbumPage::btnWebAlbumViewClick()
{
    const QString Typed = FWidgets.EditWebAlbumUser->text().trimmed().left(40);
    if (Typed.isEmpty() || !RequireOnlineService(TOnlineService::osAlbum))
        return;
    CreateWebAlbumLists();
    WebAlbumSource.UserName.Set(WideToAnsi(Typed));
    WebAlbumSource.DefaultUser.Set("guest");
    WebAlbumSource.DefaultPassword.Set("");
    WebAlbumSource.Nick.Set("");
    const QString Plugin = FolderOf(FolderData.ProgramFolder) + QStringLiteral("Search/AlbumOvix.so");
    if (!BindAlbumPlugin(Plugin)) {
        ShowInfoBox(QStringLiteral("初始化相册库文件失败！"));
        return;
    }

    // The listings of the previous user end before their records go.
    StopCoverWorker();
    StopThumbWorkers();
    FreeAlbumRecords();
    FreePhotoRecords();
    ClearWebFileList();
    FOpenItem = FSelectedItem = FAlbumIndex = -1;
    WebAlbumSource.AlbumIndex = -1;
    CoverListingOn = true;
    const QString Unreached = ListWebAlbums();
    const QString ViewID = WebAlbumUserName(false);
    if (!ViewID.isEmpty())
        WebAlbumSource.UserName.Set(WideToAnsi(ViewID));
    if (WebAlbumSource.Nick.Get().empty())
        WebAlbumSource.Nick.Set(WideToAnsi(WebAlbumUserName(true)));

    ++FCoverRun;
    const QSignalBlocker Blocker(FWidgets.lvWebAlbumFolder);
    FWidgets.lvWebAlbumFolder->clear();
    FUserCaption = Typed;
    FWidgets.lblWebAlbumGroup->setText(lvWebAlbumFolderGroupGetCaption());
    // Selections are taken again once the new covers are in.
    PhotoListingOn = true;
    if (WebAlbumCount() == 0) {
        ClearWebFileList();
        ShowInfoBox(Unreached.isEmpty() ? QStringLiteral("该相册用户不存在或没有创建任何相册！") : Unreached);
        return;
    }
    TCoverJob Job;
    Job.CoverFile = FolderOf(FolderData.WorkFolder) + QStringLiteral("/WebAlbumSmall");
    Job.Box = FWidgets.lvWebAlbumFolder->iconSize();
    Job.Background = FWidgets.lvWebAlbumFolder->palette().color(QPalette::Base).rgb();
    const int Run = FCoverRun;
    const QPointer<TWebAlbumPage> Self(this);
    Job.Cover = [this, Self, Run](int Index, const QImage &Cover) {
        if (!Self || Run != FCoverRun || Index != FWidgets.lvWebAlbumFolder->count())
            return;
        auto *Item = new QListWidgetItem(QIcon(QPixmap::fromImage(Cover)), lvWebAlbumFolderItemGetCaption(Index));
        const QSignalBlocker Blocker(FWidgets.lvWebAlbumFolder);
        FWidgets.lvWebAlbumFolder->addItem(Item);
    };
    Job.Done = [this, Self, Run](int Failed) {
        if (!Self || Run != FCoverRun)
            return;
        if (Failed > 0)
            ShowInfoBox(QStringLiteral("%1 - 下载时访问相册服务器失败，失败相册：%2 个")
                            .arg(QStringLiteral("Ovix彩图坊"))
                            .arg(Failed));
        if (OnCoversDone)
            OnCoversDone();
    };
    StartCoverWorker(std::move(Job));
}

QString TWebAlbumPage::lvWebAlbumFolderGroupGetCaption() const
{
    return FUserCaption + QStringLiteral(" 的相册");
}

QString TWebAlbumPage::lvWebAlbumFolderItemGetCaption(int Index) const
{
    TWebAlbumFolder Album;
    if (!GetAlbumRecord(Index, Album))
        return QString();
    return QStringLiteral("%1(%2)").arg(Text(Album.Name.Get()).left(6)).arg(Album.PhotoCount);
}

// ---------------------------------------------------------------- opening an album

void TWebAlbumPage::lvWebAlbumFolderItemSelectionChanged()
{
    const QList<QListWidgetItem *> Selected = FWidgets.lvWebAlbumFolder->selectedItems();
    if (Selected.isEmpty())
        return;
    const int Item = FWidgets.lvWebAlbumFolder->row(Selected.first());
    if (Item < 0 || Item == FOpenItem || !PhotoListingOn)
        return;
    // The thumbnails of the open album stop before the next listing starts.
    StopThumbWorkers();
    ++FThumbRun;
    FOpenItem = FSelectedItem = Item;
    FHost.EnableTimerItem(31);
}

void TWebAlbumPage::BtnReviewThumbClick()
{
    FOpenItem = -1;
    PhotoListingOn = true;
    lvWebAlbumFolderItemSelectionChanged();
}

void TWebAlbumPage::OpenSelectedWebAlbum()
{
    if (FSelectedItem < 0)
        return;
    ClearWebFileList();
    FAlbumIndex = FSelectedItem;
    FreePhotoRecords();
    TWebAlbumFolder Album;
    if (!GetAlbumRecord(FAlbumIndex, Album)) {
        PhotoListingOn = true;
        return;
    }
    const bool Checked = WebAlbumSource.Checked != 0;
    if (!Checked && (Album.Access == 0 || Album.Access == 2))
        Album.Access = 1;
    const QString UserName = Text(WebAlbumSource.UserName.Get());
    if (Album.Access == 0 || Album.Access == 2) {
        const bool Owner = Album.Access == 0;
        Album.User.Set(Owner ? WebAlbumSource.UserName.Get() : WebAlbumSource.DefaultUser.Get());
        if (Album.Password.Get().empty()) {
            QString Password;
            AskPassword(Owner, Owner ? UserName : Text(Album.Name.Get()), Password);
            Album.Password.Set(WideToAnsi(Password));
        }
    } else {
        Album.User.Set(WebAlbumSource.DefaultUser.Get());
        Album.Password.Set(WebAlbumSource.DefaultPassword.Get());
    }
    SetAlbumRecord(FAlbumIndex, Album);

    if (Album.Access == 1 || !Album.Password.Get().empty()) {
        WebAlbumSource.AlbumIndex = FAlbumIndex;
        PhotoListingOn = true;
        ListWebAlbumPhotos();
        if (WebPhotoCount() > 0) {
            TThumbJob Job;
            Job.CacheFolder = FolderOf(FolderData.SearchCacheFolder);
            QDir().mkpath(Job.CacheFolder);
            const int Run = FThumbRun;
            const QPointer<TWebAlbumPage> Self(this);
            Job.Thumb = [this, Self, Run](int, const TWebAlbumPhoto &Photo, const QString &File) {
                if (Self && Run == FThumbRun)
                    AddWebAlbumPhotoToList(Photo, File);
            };
            Job.Done = [this, Self, Run] {
                if (!Self || Run != FThumbRun)
                    return;
                ShowEntryCount();
                if (OnThumbsDone)
                    OnThumbsDone();
            };
            StartThumbWorker(std::move(Job));
            if (Album.Access == 0)
                SharePasswordWithOwnerAlbums(Album);
        } else if (Checked && (Album.Access == 0 || Album.Access == 2)) {
            ShowInfoBox(QStringLiteral("该相册没有照片，或输入的密码错误，请另行选择！"));
            Album.Password.Set("");
            SetAlbumRecord(FAlbumIndex, Album);
            FOpenItem = -1;
        } else
            ShowInfoBox(QStringLiteral("该相册没有照片，请另行选择！"));
    } else
        FOpenItem = -1; // cancelled: the album can be chosen again
    PhotoListingOn = true;
    ShowEntryCount();
}

void TWebAlbumPage::SharePasswordWithOwnerAlbums(const TWebAlbumFolder &Owner)
{
    const std::string Password = Owner.Password.Get();
    for (int i = 0; i < WebAlbumCount(); ++i) {
        TWebAlbumFolder Album;
        if (i == FAlbumIndex || !GetAlbumRecord(i, Album))
            continue;
        if (Album.Access == 2 && WebAlbumSource.HalfPrivate)
            Album.Access = 0;
        if (Album.Access == 0) {
            Album.Password.Set(Password);
            SetAlbumRecord(i, Album);
        }
    }
}

void TWebAlbumPage::AddWebAlbumPhotoToList(const TWebAlbumPhoto &Photo, const QString &File)
{
    TNamespace NS = TNamespace::FromPath(File);
    const QString Title = Text(Photo.Title.Get()).trimmed();
    NS.NameInFolder = Title.isEmpty() ? QStringLiteral("-") : Title.left(10);
    NS.HostPictureWidth = Photo.Width;
    NS.HostPictureHeight = Photo.Height;
    NS.HostExtraText = SizeText(Photo.Size);
    FWidgets.MyFileLB->AddCustomItem(NS);
    ShowEntryCount();
}

// ---------------------------------------------------------------- photos of the list

bool TWebAlbumPage::GetWebAlbumPhotoFile(int Index, TWebAlbumPhotoItem &Item, QString &CacheFile)
{
    TWebAlbumPhoto Photo;
    TWebAlbumFolder Album;
    if (!GetPhotoRecord(Index, Photo))
        return false;
    bool Known = true;
    const QString Url = WebAlbumBigUrl(Index, Known);
    if (!Known) {
        ShowInfoBox(QStringLiteral("正在浏览的相册插件版本错误，请反馈给Ovix客服人员！"));
        return false;
    }
    if (Url.isEmpty()) {
        ShowInfoBox(QStringLiteral("下载错误：无法获取相片的原始地址！"));
        return false;
    }
    GetAlbumRecord(FAlbumIndex, Album);
    Item.Title = Text(Photo.Title.Get());
    Item.PhotoUrl = Url;
    Item.UserId = Text(WebAlbumSource.UserName.Get());
    Item.AlbumId = Text(Album.AlbumID.Get());
    Item.PicId = Text(Photo.PhotoID.Get());
    Item.Access = Text(Album.Password.Get());
    // Named after the photo's local name, so the name leads back to the photo.
    const QString Local = WebAlbumFileName(Text(Photo.LocalName.Get()), QStringLiteral("WebAlbum%1").arg(Index));
    const QString Number = Local.startsWith(QLatin1String("WebAlbum")) ? Local.mid(8).section(QLatin1Char('.'), 0, 0)
                                                                       : QString::number(Index);
    CacheFile = FolderOf(FolderData.WebAlbumCacheFolder) + QStringLiteral("/WebAlbumBig") +
                WebAlbumFileName(Number, QString::number(Index)) + WebAlbumUrlExt(Url);
    FHost.AwaitPicture(CacheFile);
    return true;
}

QStringList TWebAlbumPage::WebAlbumPhotoNames() const
{
    QStringList Names;
    for (int i = 0; i < WebPhotoCount(); ++i) {
        TWebAlbumPhoto Photo;
        if (GetPhotoRecord(i, Photo))
            Names << Text(Photo.LocalName.Get());
    }
    return Names;
}

void TWebAlbumPage::StartWebAlbumPhoto(int Index, const QString &Url, const QString &CacheFile)
{
    TPhotoJob Job;
    Job.Index = Index;
    Job.Url = Url;
    Job.Target = CacheFile;
    const QPointer<TWebAlbumPage> Self(this);
    // The view window's web-album mode.
    Job.Done = [this, Self](int, const QString &Target, bool) {
        if (Self)
            FHost.PictureArrived(Target, 5);
    };
    StartPhotoWorker(std::move(Job));
}

// ---------------------------------------------------------------- saving and slideshow

void TWebAlbumPage::btnSaveWebAlbumClick()
{
    TWebAlbumFolder Album;
    if (FAlbumIndex < 0 || !GetAlbumRecord(FAlbumIndex, Album) || WebPhotoCount() == 0) {
        ShowInfoBox(QStringLiteral("保存前请先选择并浏览一个相册！"));
        return;
    }
    QString Chosen;
    if (!PickSaveFolder(Chosen) || Chosen.isEmpty())
        return;
    Chosen = ExcludeTrailingPathDelimiter(Chosen);
    const QString Name = Text(Album.Name.Get()).trimmed();
    // The album's name from the reply becomes one folder below the chosen one.
    QString Target = PathInsideFolder(Chosen, Chosen + QLatin1Char('/') + WebAlbumFileName(Name, QStringLiteral("Ovix收藏")));
    if (Target.isEmpty() || !QDir().mkpath(Target)) {
        Target = Chosen + QStringLiteral("/Ovix收藏");
        if (!QDir().mkpath(Target))
            Target = Chosen;
    }
    // The addresses may have to be asked from the plug-in one by one: the user may stop that.
    QStringList Urls;
    if (!CollectPhotoUrls(QStringLiteral("正在准备图片下载数据，请稍候..."), QStringLiteral("返回(&C)"), Urls))
        return;
    QueueBatchStart(PluginQueue);
    for (const QString &Url : Urls)
        QueueDownloadToFolder(Url, Target);
    QueueBatchEnd(PluginQueue, QStringLiteral("已成功下载相册“%1”中的图片到文件夹：%2").arg(Name, Target),
                  QStringLiteral("已完成%1的相册“%2”图片下载，下载失败数：")
                          .arg(Text(WebAlbumSource.Nick.Get()), Name) +
                      QStringLiteral("%d"));
}

bool TWebAlbumPage::CollectWebAlbumPhotoUrls(QStringList &List)
{
    return CollectPhotoUrls(QStringLiteral("正在准备幻灯片播放的图片数据，请稍候..."), QStringLiteral("取消(&C)"), List);
}

bool TWebAlbumPage::CollectPhotoUrls(const QString &Text, const QString &Button, QStringList &List)
{
    QStringList Found;
    const bool Done = RunWithCancelNote(Text, Button, [&Found](const std::atomic<bool> &Cancel) {
        for (int i = 0; i < WebPhotoCount() && !Cancel; ++i) {
            bool Known = true;
            const QString Url = WebAlbumBigUrl(i, Known);
            if (!Url.isEmpty())
                Found << Url;
        }
    });
    List << Found;
    return Done;
}

// ---------------------------------------------------------------- start-up

TWebAlbumPage *InstallWebAlbumPage(TOnlinePagesHost &Host, const TWebAlbumPageWidgets &Widgets)
{
    WebAlbumPage = new TWebAlbumPage(Host, Widgets);
    return WebAlbumPage;
}

void SetWebAlbumRunFlags(bool Listing, bool Download)
{
    PhotoListingOn = Listing;
    PhotoDownloadOn = Download;
}

QString WebAlbumPhotoBigUrl(const TWebAlbumPhotoItem &Item, bool &Exported)
{
    Exported = true;
    std::lock_guard<std::recursive_mutex> Guard(WebAlbumLock());
    for (int I = 0; I < WebPhotoCount(); ++I) {
        TWebAlbumPhoto Photo;
        if (GetPhotoRecord(I, Photo) && Text(Photo.PhotoID.Get()) == Item.PicId)
            return WebAlbumBigUrl(I, Exported);
    }
    return QString();
}

QString WebAlbumPhotoOriUrl(const TWebAlbumPhotoItem &Photo)
{
    return WebAlbumPhotoOriUrl(Photo.UserId, Photo.AlbumId, Photo.PicId, Photo.Access);
}

#include "online/uWebAlbumInfo.h"

#include "core/uWebAlbumView.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "core/uZyDateTimeLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "online/uAlbumService.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

// Cache times are kept to the second.
constexpr double OneSecond = 1.0 / 86400.0;

QString CacheFolder()
{
    return WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder)));
}

// Changes of the shown picture reach the record on the main thread.
void SetViewRecord(TViewWebAlbum Record)
{
    PostToMainThread([Record] { ViewWebAlbum = Record; });
}

void ClearLocalFile()
{
    PostToMainThread([] { ViewWebAlbum.LocalFile.clear(); });
}

void PostViewAction(int Action)
{
    PostToPortalHost([Action](TPortalWorkerHost &Host) {
        if (Host.ViewWindowExists())
            Host.PostViewWindowAction(Action);
    });
}

} // namespace

QString WebAlbumCacheName(const QString &UserID, const QString &AlbumID, const QString &PicID, const QString &Url)
{
    QString Name = UserID + QLatin1Char('-') + AlbumID + QLatin1Char('-') + PicID + QLatin1Char('-') + ExtractUrlTail(Url);
    // Numbers from a page never name another folder.
    Name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return CacheFolder() + Name;
}

bool CacheFileIsCurrent(const QString &FileName, const QString &UpTime)
{
    if (!QFileInfo(FileName).isFile())
        return false;
    return std::fabs(GetFileDateTime(FileName) - StrToDateTimeYMD(UpTime)) < OneSecond;
}

TThrGetWebAlbumInfo::TThrGetWebAlbumInfo() : TPortalWorker(AlbumInfoQueue, 60000) {}

TThrGetWebAlbumInfo::~TThrGetWebAlbumInfo()
{
    Stop();
}

void TThrGetWebAlbumInfo::RunCommand(int Type, const TCommaFields &F)
{
    auto V = [&F](const char *Key) { return F.Value(QLatin1String(Key)); };
    switch (Type) {
    case 1:
    case 21:
        LoadUserInfo();
        break;
    case 2:
        ShowAlbumPicture(F.Int(QStringLiteral("viewtype"), 0), V("url"), V("UserID"), V("AlbumID"), V("PicID"),
                         false);
        break;
    case 3:
        LoadAlbumView(F.Int(QStringLiteral("viewtype"), -1), V("Page"), V("UserID"), V("AlbumID"), V("PicID"), false);
        break;
    case 4:
        LoadAlbumView(F.Int(QStringLiteral("viewtype"), -1), QStringLiteral("0"), V("UserID"), V("AlbumID"),
                      V("PicID"), true);
        break;
    case 5: {
        QString Url = V("url"), Name, UpTime, Order, Total;
        if (FetchAlbumPicture(Url, Name, UpTime, Order, Total, V("UserID"), V("AlbumID"), V("PicID"))) {
            const QString Memo = V("OperateMemo");
            const int Operation = F.Int(QStringLiteral("OperateType"), 0);
            PostToPortalHost([Memo, Operation](TPortalWorkerHost &Host) {
                if (!Host.ViewWindowExists())
                    return;
                Host.SetEffectMenuHint(Memo);
                Host.PostViewWindowAction(Operation);
            });
        }
        break;
    }
    case 6: {
        const TCommaFields Pictures(V("PicIDs"));
        const int Operation = F.Int(QStringLiteral("OperateType"), 0);
        for (int I = 0; I < Pictures.Count() && !Terminated(); ++I) {
            QString Url, Name, UpTime, Order, Total;
            if (!FetchAlbumPicture(Url, Name, UpTime, Order, Total, V("UserID"), V("AlbumID"), Pictures.Item(I)))
                break;
            PostViewAction(Operation + (I == 0 ? 200 : 300));
        }
        break;
    }
    case 7:
        Queue.Success = DeleteAlbumPicture(V("AlbumID"), V("PicID"), Queue.TryCount);
        break;
    case 8:
        // The slide show's download: only into the search cache.
        DownloadInsideFolder(Net, V("url"), AnsiToWide(FolderText(FolderData.SearchCacheFolder)), V("fn"), true);
        break;
    case 19:
        CreateAlbum(V("UserID"), V("Pass"), V("Name"), V("DirAccess"), V("DirPass"));
        break;
    default:
        break;
    }
}

void TThrGetWebAlbumInfo::LoadUserInfo()
{
    const TUserInfo Current = UserInfo();
    if (Current.UserID <= 0)
        return;
    const QString Reply = NetGetText(Net, UserInfoUrl(Current.UserID, Current.Pass));
    TUserInfoReply Info;
    const int Read = ReadUserInfoReply(Reply, Info);
    if (Read == 0)
        return;
    if (Read < 0) {
        PostNotice(QStringLiteral("读取的登录用户信息有错！"));
        return;
    }
    QStringList Albums = Info.AlbumText.split(QLatin1Char('\n'));
    for (QString &Line : Albums)
        if (Line.endsWith(QLatin1Char('\r')))
            Line.chop(1);
    while (!Albums.isEmpty() && Albums.last().isEmpty())
        Albums.removeLast();
    bool Same = false;
    UpdateUserInfo([&](TUserInfo &User) {
        User.Reply0 = Info.Numbers[0];
        User.Reply1 = Info.Numbers[1];
        User.Reply2 = Info.Numbers[2];
        User.Reply3 = Info.Numbers[3];
        User.MaxWidth = Info.Numbers[4];
        User.Reply5 = Info.Numbers[5];
        User.Reply6 = Info.Numbers[6];
        Same = User.AlbumList == Albums;
        if (!Same)
            User.AlbumList = Albums;
    });
    if (Same)
        return;
    // The menus list the lines whose number is above 0 and that have a name.
    QStringList Shown;
    for (const QString &Line : Albums) {
        const int Comma = Line.indexOf(QLatin1Char(','));
        if (Comma >= 0 && StrToIntDef(Line.left(Comma), 0) > 0)
            Shown << Line;
    }
    PostToPortalHost([Shown](TPortalWorkerHost &Host) { Host.RebuildWebAlbumMenus(Shown); });
}

bool TThrGetWebAlbumInfo::FetchAlbumPicture(QString &Url, QString &Name, QString &UpTime, QString &Order,
                                            QString &Total, const QString &UserID, const QString &AlbumID,
                                            const QString &PicID)
{
    if (Url.isEmpty() || (Name.isEmpty() && UpTime.isEmpty())) {
        const bool WithUrl = Url.isEmpty();
        const TCommaFields Reply(NetGetText(Net, PicInfoUrl(WithUrl, UserID, AlbumID, PicID)));
        if (Reply.Count() < 3) {
            PostNotice(QStringLiteral("读取图片信息失败！"));
            return false;
        }
        Name = Reply.Value(QStringLiteral("Name"));
        UpTime = Reply.Value(QStringLiteral("upTime"));
        Order = Reply.Value(QStringLiteral("Order"));
        Total = Reply.Value(QStringLiteral("Total"));
        if (WithUrl)
            Url = Reply.Value(QStringLiteral("url"));
    }
    const QString Cache = WebAlbumCacheName(UserID, AlbumID, PicID, Url);
    if (!CacheFileIsCurrent(Cache, UpTime)) {
        QDir().mkpath(QFileInfo(Cache).absolutePath());
        if (!DownloadInsideFolder(Net, Url, CacheFolder(), Cache, true)) {
            if (Enabled())
                PostNotice(QStringLiteral("下载图片") + Name + QStringLiteral("失败！"));
            return false;
        }
        SetFileDateTime(Cache, StrToDateTimeYMD(UpTime));
    }
    TViewWebAlbum Record;
    Record.Name = Name;
    Record.UpTime = UpTime;
    Record.Order = StrToIntDef(Order, 0);
    Record.Total = StrToIntDef(Total, 0);
    Record.Url = Url;
    Record.LocalFile = Cache;
    Record.UserID = StrToIntDef(UserID, 0);
    Record.AlbumID = StrToIntDef(AlbumID, 0);
    Record.PicID = StrToIntDef(PicID, 0);
    Record.FileSize = int(uint32_t(WideFileSize(Cache)));
    SetViewRecord(Record);
    return true;
}

void TThrGetWebAlbumInfo::ShowAlbumPicture(int ViewAction, const QString &Url, const QString &UserID,
                                           const QString &AlbumID, const QString &PicID, bool FillOnly,
                                           const QString &Name, const QString &UpTime, const QString &Order,
                                           const QString &Total)
{
    QString U = Url, N = Name, T = UpTime, O = Order, C = Total;
    if (FetchAlbumPicture(U, N, T, O, C, UserID, AlbumID, PicID)) {
        if (!FillOnly)
            PostViewAction(ViewAction + 10);
    } else if (FillOnly) {
        ClearLocalFile();
    }
}

void TThrGetWebAlbumInfo::LoadAlbumView(int ViewType, const QString &Page, const QString &UserID,
                                        const QString &AlbumID, const QString &PicID, bool FillOnly)
{
    if (ViewType < 0)
        return;
    const QString Text = NetGetText(Net, AlbumViewUrl(ViewType, Page, UserID, AlbumID, PicID));
    const TCommaFields Reply(Text);
    if (Reply.Count() < 3) {
        if (Reply.Count() == 0)
            PostNotice(QStringLiteral("读取图片信息失败：访问服务器失败！"));
        else
            PostNotice(QStringLiteral("读取图片信息失败：") + Text.split(QLatin1Char('\n')).join(QLatin1Char(' ')));
        if (FillOnly)
            ClearLocalFile();
        return;
    }
    ShowAlbumPicture(1, Reply.Value(QStringLiteral("url")), UserID, AlbumID, Reply.Value(QStringLiteral("pID")),
                     FillOnly, Reply.Value(QStringLiteral("Name")), Reply.Value(QStringLiteral("upTime")),
                     Reply.Value(QStringLiteral("Order")), Reply.Value(QStringLiteral("Total")));
}

bool TThrGetWebAlbumInfo::DeleteAlbumPicture(const QString &AlbumID, const QString &PicID, int TryCount)
{
    const TUserInfo Current = UserInfo();
    const QString Reply = NetGetText(Net, DeletePictureUrl(Current.UserID, Current.Pass, AlbumID, PicID));
    if (Reply == QLatin1String("0")) {
        PostViewAction(1000);
        return true;
    }
    if (Reply.isEmpty())
        return ReportOnLastTry(QStringLiteral("删除图片错误：访问服务器失败！"), TryCount);
    const TCommaFields Next(Reply);
    if (Next.Count() == 0)
        return ReportOnLastTry(QStringLiteral("删除图片错误：") + Reply, TryCount);
    ShowAlbumPicture(1, Next.Value(QStringLiteral("url")), QString::number(Current.UserID), AlbumID,
                     Next.Value(QStringLiteral("pID")), false, Next.Value(QStringLiteral("Name")),
                     Next.Value(QStringLiteral("upTime")), Next.Value(QStringLiteral("Order")),
                     Next.Value(QStringLiteral("Total")));
    return true;
}

void TThrGetWebAlbumInfo::CreateAlbum(const QString &UserID, const QString &Pass, const QString &Name,
                                      const QString &DirAccess, const QString &DirPass)
{
    const QString Page = NetGetText(Net, AlbumPageNameUrl());
    if (Page.isEmpty())
        return;
    const QString Reply = NetPostForm(Net, AlbumAddUrl(Page, UserID, Pass, Name, DirAccess, DirPass));
    if (Reply == QLatin1String("1"))
        PostToPortalHost([](TPortalWorkerHost &Host) { Host.RefreshUploadWizard(); });
    else if (!Reply.isEmpty())
        PostNotice(QStringLiteral("创建相册目录错误：") + Reply);
    else
        PostNotice(QStringLiteral("创建相册目录错误：访问服务器失败！"));
}

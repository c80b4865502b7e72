#include "online/ui/uFrameTravel.h"

#include "animation/ui/uSlideShow.h"
#include "core/uWebAlbumView.h"
#include "core/uRenameMeta.h"
#include "core/uZyActUrl.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/ui/uOnlineHost.h"
#include "online/ui/uSelWebAlbum.h"
#include "online/ui/uTravel.h"
#include "online/ui/uWebLogin.h"
#include "platform/rtl/StringList.h"
#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <csignal>
#include <unistd.h>

TPortalDialogs PortalDialogs;
int UploadMaxWidth = 0;

TPortalDialogs::TPortalDialogs()
{
    SelectPictureFiles = [](bool Multi, QStringList &Files) {
        TStringList List;
        if (!::SelectPictureFiles(QString(), QString(), Multi, List, 2))
            return false;
        Files.clear();
        for (int I = 0; I < List.Count(); ++I)
            Files << AnsiToWide(List[I]);
        return !Files.isEmpty();
    };
    SelectFolder = [](const QString &Caption, QString &Folder) { return ::SelectFolder(QString(), Caption, Folder); };
    ShowSelWebAlbumDialog = [](const QStringList &Files, int &AlbumID, int &MaxWidth) {
        return ::ShowSelWebAlbumDialog(Files, AlbumID, MaxWidth);
    };
    PlayAlbumSlideShow = [] {
        AnsiString Last;
        PlaySlideShow(QString(), 3, QString(), Last, true, nullptr, clBlack, QString());
    };
    KillOwnProcess = [] { ::kill(::getpid(), SIGKILL); };
}

int AlbumDownloadCheck(int ViewID, int AlbumID, int Salt)
{
    const qint64 Key = OnlineSettings().PassKey;
    const qint64 V = (qint64(ViewID) * 7919 + qint64(AlbumID) * 104729 + qint64(Salt + 1) * Key) % 999983;
    return int(V < 0 ? -V : V) + 1;
}

namespace {

QString Ansi(const AnsiString &Text)
{
    return AnsiToWide(Text);
}

int ToInt(const QString &Text, int Default)
{
    bool Ok = false;
    const int V = Text.trimmed().toInt(&Ok);
    return Ok ? V : Default;
}

} // namespace

TFrameTravel::TFrameTravel(TfmTravel *Travel, TPortalHost &Host, QWidget *Parent)
    : QWidget(Parent), FTravel(Travel), FHost(Host)
{
    OvixBrowser = new TWebView(this);
    OvixBrowser->setObjectName(QStringLiteral("OvixBrowser"));
    MainStatusBar = new QStatusBar(this);
    MainStatusBar->setObjectName(QStringLiteral("MainStatusBar"));
    MainStatusBar->setSizeGripEnabled(false);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(OvixBrowser, 1);
    Layout->addWidget(MainStatusBar);
    OvixBrowser->OnBeforeNavigate = [this](const QString &Address, bool Top) {
        return OvixBrowserBeforeNavigate2(Address, Top);
    };
    OvixBrowser->OnTitleChange = [this](const QString &Text) { OvixBrowserTitleChange(Text); };
    OvixBrowser->OnStatusTextChange = [this](const QString &Text) { OvixBrowserStatusTextChange(Text); };
    OvixBrowser->OnNavigateComplete = [this] { OvixBrowserNavigateComplete2(); };
    OvixBrowser->OnWindowClosing = [this] { OvixBrowserWindowClosing(); };
    OvixBrowser->OnNewWindow = [this]() -> TWebView * {
        if (!FTravel)
            return nullptr;
        TFrameTravel *Tab = FTravel->NewTab(-1);
        return Tab ? Tab->OvixBrowser : nullptr;
    };
}

TFrameTravel::~TFrameTravel() = default;

void TFrameTravel::Navigate(const QString &Address)
{
    OvixBrowser->Navigate(Address);
}

void TFrameTravel::UpdateWindowCaption()
{
    if (FTravel && FTravel->ActiveIndex() == FTag)
        FTravel->SetCaption(QStringLiteral("Ovix World -- ") + PageTitle);
}

bool TFrameTravel::OvixBrowserBeforeNavigate2(const QString &Address, bool TopFrame)
{
    const QString Marker = QStringLiteral("?getovix=1&");
    const int At = Address.indexOf(Marker);
    if (At >= 0) {
        QString Short = Address;
        Short.remove(At + 1, 10);
        Navigate(Short + QStringLiteral("&BrowMode=Ovix&") + VersionSuffix());
        return true;
    }
    TOvixURLCommand Command;
    AnsiString Rest;
    ParseActUrl(WideToAnsi(Address), Command, Rest);
    if (Command.Command < 0 || Command.Command > 200) {
        if (TopFrame && Address.toLower().startsWith(QLatin1String("http://")) && FTravel)
            FTravel->SetAddressText(Address);
        else if (TopFrame && Address.toLower().startsWith(QLatin1String("https://")) && FTravel)
            FTravel->SetAddressText(Address);
        return false;
    }
    // Commands are taken only from the top frame of the service's own pages
    // (same scheme, so HTTPS unless the service is configured as http).
    // They run after the engine has its answer (they may open dialogs).
    if (TopFrame && SameOrigin(QUrl(OvixBrowser->Address()), QUrl(AlbumBase())))
        QMetaObject::invokeMethod(this, [this, Address] { RunPageCommand(Address); }, Qt::QueuedConnection);
    return true;
}

void TFrameTravel::RunPageCommand(const QString &Address)
{
    TOvixURLCommand Command;
    AnsiString RestA;
    ParseActUrl(WideToAnsi(Address), Command, RestA);
    const QString Rest = Ansi(RestA);
    auto P = [&](int I) { return Ansi(Command.Params[I - 1]); };
    switch (Command.Command) {
    case 2:
        if (FTravel)
            FTravel->GrowBrowserTo(ToInt(P(1), 0), ToInt(P(2), 0));
        Navigate(Rest);
        break;
    case 10:
        if (SetLoginState(ToInt(P(1), 0), P(2))) {
            FHost.SetLogoutEnabled(UserInfo().UserID != 0);
            if (OnSetLoginUser)
                OnSetLoginUser(this, UserInfo().UserID, UserInfo().Pass);
        }
        if (!Rest.isEmpty())
            Navigate(Rest);
        break;
    case 11:
        LogoutWebUser(FHost);
        break;
    case 12:
        if (FTravel)
            FTravel->OpenPagePicture();
        break;
    case 13:
        PickAndUpload(ToInt(P(1), -1));
        break;
    case 14:
        ReplacePicture(P(1), P(2));
        break;
    case 15:
        PlayAlbumSlideShow(P(1), P(2), P(3));
        break;
    case 16:
        if (FTravel)
            FTravel->ClickMenuByTag(ToInt(P(1), -100));
        break;
    case 17:
        if (FTravel)
            FTravel->BatchOperation();
        break;
    case 18:
        if (ToInt(P(1), 0) > 0)
            QueueAlbumPageRequest(0, 0, ToInt(P(1), 0), ToInt(P(2), 0), 1);
        break;
    case 19:
        QueueNewAlbum(P(1), P(2), P(3));
        break;
    case 21:
        QueuePortalCommand(AlbumInfoQueue, QStringLiteral("type=%1").arg(21), false);
        break;
    case 22:
        QueuePortalCommand(UploadQueue, QStringLiteral("type=%1,\"URL=%2\",Num=0").arg(22).arg(QuotedValue(P(1))),
                           false);
        break;
    case 23:
        QueueAlbumDownload(P(1), P(2), P(3));
        break;
    case 24: {
        // The page names a folder: only its last plain component, under the user's pictures.
        const QString Name = SafeNameComponent(P(2).trimmed());
        if (Name.isEmpty() || Name == QLatin1String("."))
            break;
        const QString Folder = AnsiToWide(FolderText(FolderData.PicturesFolder));
        QDir().mkpath(QDir(Folder).filePath(Name));
        QueueDownloadToFolder(P(1), QDir(Folder).filePath(Name));
        break;
    }
    case 51:
        QueuePluginInstall(P(1), P(2), ToInt(P(3), 0));
        break;
    case 52:
    case 53:
    case 54:
        break;
    case 55:
        if (FTravel)
            FTravel->SaveWebFile(ToInt(P(1), 1), Rest, SafeNameComponent(P(3)));
        break;
    case 199:
        break;
    case 200:
        if (P(1).trimmed() == QLatin1String("0")) {
            if (FTravel)
                FTravel->close();
        } else if (P(1).trimmed() == QLatin1String("1")) {
            PortalDialogs.KillOwnProcess();
        }
        break;
    default:
        ShowNoticeBox(QStringLiteral("当前Ovix不支持该命令，请升级Ovix到最新版本！"));
        break;
    }
}

void TFrameTravel::PickAndUpload(int AlbumID)
{
    QStringList Files;
    if (!PortalDialogs.SelectPictureFiles(true, Files) || Files.isEmpty())
        return;
    int Album = AlbumID, Width = UploadMaxWidth;
    if (PortalDialogs.ShowSelWebAlbumDialog(Files, Album, Width)) {
        UploadMaxWidth = Width;
        for (const QString &File : Files)
            QueueUploadPicture(Album, 0, Width, File);
        QueuePortalCommand(UploadQueue,
                           QStringLiteral("type=%1,\"URL=%2\",Num=%3")
                               .arg(22)
                               .arg(QuotedValue(OvixBrowser->Address()))
                               .arg(Files.size()),
                           false);
    } else if (FTravel) {
        FTravel->NavigateClick(4);
    }
}

void TFrameTravel::ReplacePicture(const QString &AlbumID, const QString &PicID)
{
    QStringList Files;
    if (PortalDialogs.SelectPictureFiles(false, Files) && Files.size() == 1)
        QueueReplacement(ToInt(AlbumID, 0), ToInt(PicID, 0), Files[0]);
}

void TFrameTravel::QueueReplacement(int AlbumID, int PicID, const QString &FileName)
{
    QueueUploadPicture(AlbumID, PicID, 0, FileName);
    QueuePortalCommand(UploadQueue,
                       QStringLiteral("type=%1,\"URL=%2\",Num=0").arg(22).arg(QuotedValue(OvixBrowser->Address())),
                       false);
}

void TFrameTravel::PlayAlbumSlideShow(const QString &UserID, const QString &AlbumID, const QString &PicID)
{
    ViewWebAlbum.UserID = ToInt(UserID, 0);
    ViewWebAlbum.AlbumID = ToInt(AlbumID, 0);
    ViewWebAlbum.PicID = ToInt(PicID, 0);
    ViewWebAlbum.LocalFile.clear();
    PortalDialogs.PlayAlbumSlideShow();
}

void TFrameTravel::QueuePluginInstall(const QString &ID, const QString &Url, int Prompt)
{
    ::QueuePluginInstall(ID, Url, Prompt);
}

void TFrameTravel::QueueAlbumDownload(const QString &ViewID, const QString &AlbumID, const QString &Check)
{
    QString Folder;
    if (!PortalDialogs.SelectFolder(QStringLiteral("选择保存图片的文件夹："), Folder) || Folder.isEmpty())
        return;
    const int Salt = ToInt(Check.right(2), -1);
    const int Value = Check.size() > 2 ? ToInt(Check.left(Check.size() - 2), 0) : 0;
    if (Value != 0 && Salt >= 0 && Value == AlbumDownloadCheck(ToInt(ViewID, 0), ToInt(AlbumID, 0), Salt))
        ::QueueAlbumDownload(ViewID, AlbumID, Folder);
    else
        ShowNoticeBox(QStringLiteral("您没有下载该相册目录的权限！"));
}

void TFrameTravel::OvixBrowserTitleChange(const QString &Text)
{
    const int L = int(Text.size());
    QString TabText;
    if (L <= 10) {
        PageTitle = Text;
        TabText = Text;
    } else {
        PageTitle = L <= 80 ? Text : Text.left(80) + QStringLiteral("..");
        TabText = Text.left(10) + QStringLiteral("..");
    }
    UpdateWindowCaption();
    if (FTag >= 0 && FTravel && FTag < FTravel->TabControl1->count())
        FTravel->TabControl1->setTabText(FTag, TabText);
}

void TFrameTravel::OvixBrowserStatusTextChange(const QString &Text)
{
    MainStatusBar->showMessage(Text);
}

void TFrameTravel::OvixBrowserNavigateComplete2()
{
    if (FTravel && FTravel->ActiveFrame() == this)
        FTravel->SetAddressText(OvixBrowser->Address());
}

void TFrameTravel::OvixBrowserWindowClosing()
{
    Hint = QStringLiteral("1");
    if (FTravel)
        FTravel->Timer1->start();
}

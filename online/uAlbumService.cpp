#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"

#include <QUrl>

#include "core/mhQuickIni.h"
#include "core/uServiceConfig.h"
#include "core/uZyActUrl.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "core/uZyBaseLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <mutex>

const QString AlbumLoginSecretService = QStringLiteral("Ovix album service");

namespace {

std::mutex StateLock;
TOnlineSettings Settings;
QString Base;
QString Suffix;

QString Str(int Value)
{
    return QString::number(Value);
}

} // namespace

QString WithoutTrailingSlash(QString Address)
{
    Address = Address.trimmed();
    while (Address.endsWith(QLatin1Char('/')))
        Address.chop(1);
    return Address;
}

TOnlineSettings OnlineSettings()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return Settings;
}

void SetOnlineSettings(const TOnlineSettings &Value)
{
    std::lock_guard<std::mutex> Guard(StateLock);
    Settings = Value;
}

void LoadOnlineSettings(const QString &IniFile)
{
    TOnlineSettings Value;
    {
        TmhQuickIni Ini(IniFile);
        auto Text = [&Ini](const char *Key, const QString &Default) {
            return AnsiToWide(Ini.ReadString("WebAlbum", Key, WideToAnsi(Default)));
        };
        Value.Address = Text("Address", Value.Address);
        Value.InfoAddress = Text("InfoAddress", Value.InfoAddress);
        Value.AlbumDomain = Text("AlbumDomain", Value.AlbumDomain).trimmed();
        Value.MessageAddress = Text("MessageAddress", Value.MessageAddress).trimmed();
        Value.PluginAddress = Text("PluginAddress", Value.PluginAddress).trimmed();
        Value.CommunityAddress = Text("CommunityAddress", Value.CommunityAddress).trimmed();
        Value.PassKey = Ini.ReadInteger("WebAlbum", "PassKey", Value.PassKey);
        Value.PackageKey = Ini.ReadInteger("WebAlbum", "PackageKey", Value.PackageKey);
        Value.PluginSignKey = Text("PluginSignKey", Value.PluginSignKey).trimmed();
    }
    SetOnlineSettings(Value);
    SetAlbumBase(Value.Address);
}

QString AlbumBase()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return Base;
}

void SetAlbumBase(const QString &Address)
{
    std::lock_guard<std::mutex> Guard(StateLock);
    Base = WithoutTrailingSlash(Address);
}

QString VersionSuffix()
{
    std::lock_guard<std::mutex> Guard(StateLock);
    return Suffix;
}

void SetVersionSuffix(const QString &Version)
{
    std::lock_guard<std::mutex> Guard(StateLock);
    Suffix = QStringLiteral("OvixVer=V") + Version;
}

// ---- comma texts ----

void TCommaFields::SetText(const QString &Text)
{
    // Items are split at commas only (times such as "2024-5-1 8:00:00" hold a
    // blank); an item in double quotes may hold commas, "" in it is one quote.
    FItems.clear();
    const qsizetype N = Text.indexOf(QChar(0)) < 0 ? Text.size() : Text.indexOf(QChar(0));
    if (N == 0)
        return;
    QString Item;
    for (qsizetype P = 0; P <= N;) {
        if (P == N || Text[P] == QLatin1Char(',')) {
            FItems << Item;
            Item.clear();
            ++P;
            if (P > N)
                break;
            continue;
        }
        if (Text[P] == QLatin1Char('"')) {
            for (++P; P < N; ++P) {
                if (Text[P] == QLatin1Char('"')) {
                    if (P + 1 < N && Text[P + 1] == QLatin1Char('"')) {
                        Item += QLatin1Char('"');
                        ++P;
                        continue;
                    }
                    ++P;
                    break;
                }
                Item += Text[P];
            }
            continue;
        }
        Item += Text[P++];
    }
}

QString TCommaFields::Value(const QString &Key) const
{
    for (const QString &Item : FItems) {
        const int Eq = Item.indexOf(QLatin1Char('='));
        if (Eq >= 0 && Item.left(Eq).compare(Key, Qt::CaseInsensitive) == 0)
            return Item.mid(Eq + 1);
    }
    return QString();
}

int TCommaFields::Int(const QString &Key, int Default) const
{
    return StrToIntDef(Value(Key), Default);
}

QString QuotedValue(const QString &Value)
{
    // A NUL would end the line when it is read back: it cannot stand in an item.
    QString Text = Value;
    Text.remove(QChar(0));
    return Text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
}

QString ReplaceMarker(const QString &Pattern, const QString &Marker, const QString &Value)
{
    const int At = Pattern.indexOf(Marker);
    if (At < 0)
        return Pattern;
    QString Text = Pattern;
    return Text.replace(At, Marker.size(), Value);
}

// ---- requests ----

QString PasswordToken(const QString &Password)
{
    return AnsiToWide(TVSEAlbum::ScrambleText(WideToAnsi(Password), OnlineSettings().PassKey));
}

QString SignedPageUrl(int FuncNo, int UserID, const QString &Pass, const QString &RememberText, const QString &Extra)
{
    return AlbumBase() + QStringLiteral("/OvixFunc/OvixSign.asp?Url=%1&UserID=%2&Pass=").arg(FuncNo).arg(UserID) +
           QString::fromLatin1(QUrl::toPercentEncoding(Pass)) + RememberText + Extra;
}

QString PortalLinkUrl(int LinkNo, int UserID, const QString &Pass, const QString &RememberText)
{
    return AlbumBase() + QStringLiteral("/OvixFunc/OvixSign.asp?Url=%1&UserID=%2&Pass=").arg(LinkNo).arg(UserID) +
           QString::fromLatin1(QUrl::toPercentEncoding(Pass)) + RememberText + QLatin1Char('&') + VersionSuffix();
}

QString NewAccountUrl(const QString &ViewUrl)
{
    return AlbumBase() + QStringLiteral("/OvixFunc/OvixSign.asp?Url=13&ViewUrl=") +
           QString::fromLatin1(QUrl::toPercentEncoding(ViewUrl));
}

QString ForgotPasswordUrl()
{
    return AlbumBase() + QStringLiteral("/OvixFunc/OvixSign.asp?Url=14");
}

QString AlbumPageUrl(int UserID, int AlbumID)
{
    return AlbumBase() + QStringLiteral("/albumpic.asp?ID=%1&AlbumID=%2").arg(UserID).arg(AlbumID);
}

QString AlbumListUrl(int UserID, const QString &Pass)
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=albuminfo&UserID=%1&Pass=").arg(UserID) +
           QString::fromLatin1(QUrl::toPercentEncoding(Pass)) + QLatin1Char('&') + VersionSuffix();
}

QString SetAlbumWidthUrl(int UserID, const QString &Pass, int AlbumID, const QString &Width)
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=SetAlbumW&UserID=%1&Pass=").arg(UserID) +
           QString::fromLatin1(QUrl::toPercentEncoding(Pass)) + QStringLiteral("&AlbumID=%1&iw=").arg(AlbumID) +
           QString::fromLatin1(QUrl::toPercentEncoding(Width)) + QLatin1Char('&') + VersionSuffix();
}

QString LoginUrl(const QString &User, const QString &Password, bool Remember)
{
    // The account and password are query values: a '&' or '#' in them stays theirs.
    return AlbumBase() + QStringLiteral("/login.asp?t=ovix&UserID=") + QString::fromLatin1(QUrl::toPercentEncoding(User)) +
           QStringLiteral("&password=") + QString::fromLatin1(QUrl::toPercentEncoding(Password)) +
           (Remember ? QStringLiteral("&remember=1") : QString()) + QLatin1Char('&') + VersionSuffix();
}

QString UserInfoUrl(int UserID, const QString &Pass)
{
    return QStringLiteral("%1/OvixFunc?t=userinfo&UserID=%2&Pass=%3&%4").arg(AlbumBase(), Str(UserID), Pass,
                                                                              VersionSuffix());
}

QString PicInfoUrl(bool WithUrl, const QString &UserID, const QString &AlbumID, const QString &PicID)
{
    return AlbumBase() + (WithUrl ? QStringLiteral("/OvixFunc?t=picinfo&Url=1&UserID=")
                                  : QStringLiteral("/OvixFunc?t=picinfo&UserID=")) +
           UserID + QStringLiteral("&AlbumID=") + AlbumID + QStringLiteral("&PicID=") + PicID + QLatin1Char('&') +
           VersionSuffix();
}

QString AlbumViewUrl(int ViewType, const QString &Page, const QString &UserID, const QString &AlbumID,
                     const QString &PicID)
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=imgurl&vt=") + Str(ViewType) + QStringLiteral("&Page=") + Page +
           QStringLiteral("&UserID=") + UserID + QStringLiteral("&AlbumID=") + AlbumID + QStringLiteral("&PicID=") +
           PicID + QLatin1Char('&') + VersionSuffix();
}

QString DeletePictureUrl(int UserID, const QString &Pass, const QString &AlbumID, const QString &PicID)
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=del&UserID=") + Str(UserID) + QStringLiteral("&Pass=") + Pass +
           QStringLiteral("&AlbumID=") + AlbumID + QStringLiteral("&PicID=") + PicID + QLatin1Char('&') +
           VersionSuffix();
}

QString AlbumPageNameUrl()
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=getindexname&") + VersionSuffix();
}

QString AlbumAddUrl(const QString &Page, const QString &UserID, const QString &Pass, const QString &Name,
                    const QString &DirAccess, const QString &DirPass)
{
    return AlbumBase() + QStringLiteral("/OvixFunc/") + Page + QStringLiteral("?t=albumadd&UserID=") + UserID +
           QStringLiteral("&Pass=") + Pass + QStringLiteral("&Name=") + Name + QStringLiteral("&DirAccess=") +
           DirAccess + QStringLiteral("&DirPass=") + DirPass + QLatin1Char('&') + VersionSuffix();
}

QString PictureListUrl(const QString &UserID, const QString &AlbumID)
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=piclist&Url=1&UserID=") + UserID + QStringLiteral("&AlbumID=") +
           AlbumID + QLatin1Char('&') + VersionSuffix();
}

QString PluginPackageUrl(int UserID, const QString &Pass, const QString &ID)
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=instplugin&UserID=") + Str(UserID) + QStringLiteral("&Pass=") +
           Pass + QStringLiteral("&ID=") + ID + QLatin1Char('&') + VersionSuffix();
}

QString PluginReportUrl(int UserID, const QString &Pass, int State, const QString &ID)
{
    return AlbumBase() + QStringLiteral("/OvixFunc?t=succplugin&UserID=") + Str(UserID) + QStringLiteral("&Pass=") +
           Pass + QStringLiteral("&ID=") + Str(State) + ID + QLatin1Char('&') + VersionSuffix();
}

QString UploadUrl()
{
    return AlbumBase() + QStringLiteral("/OvixFunc/uploadPic.asp");
}

QString UploadFields(const QString &UserID, const QString &Pass, const QString &AlbumID, const QString &PicID,
                     bool WantAddress)
{
    const QString Identity = QStringLiteral("UserID=") + UserID + QStringLiteral(",\"Pass=") + QuotedValue(Pass) +
                             QStringLiteral("\",AlbumID=") + AlbumID;
    const QString Version = QStringLiteral(",\"") + QuotedValue(VersionSuffix()) + QLatin1Char('"');
    if (WantAddress)
        return QStringLiteral("t=upnew,") + Identity + QStringLiteral(",PicID=0,bUrl=1") + Version;
    const bool Replace = StrToIntDef(PicID, 0) > 0;
    return (Replace ? QStringLiteral("t=save,") : QStringLiteral("t=upnew,")) + Identity + QStringLiteral(",PicID=") +
           PicID + Version;
}

// ---- the HTTP helper ----

QString NetGetText(TZyNet &Net, const QString &Url)
{
    return AnsiToWide(Net.GetText(WideToAnsi(Url))).trimmed();
}

QString GetServiceText(const QString &Url, int TimeoutMs)
{
    TZyNet Net;
    if (TimeoutMs > 0)
        Net.SetTimeouts(TimeoutMs);
    return NetGetText(Net, Url);
}

bool OpenSoftSignPage(int Tag)
{
    if (!RequireOnlineService(TOnlineService::osSite))
        return false;
    const QString Base = AlbumBase();
    const QString Url = QStringLiteral("%1/OvixFunc/OvixSoftSign.asp?t=%2").arg(Base).arg(Tag);
    if (OpenUrlInBrowser(WideToAnsi(Url)))
        return true;
    ShowInfoBox(QStringLiteral("无法打开网页浏览器，请在浏览器中访问：\r\n") + Url);
    return false;
}

QString MessageServiceAddress()
{
    QString Address = OnlineSettings().MessageAddress;
    while (Address.endsWith(QLatin1Char('/')))
        Address.chop(1);
    return Address;
}

QString NetPostForm(TZyNet &Net, const QString &Url)
{
    return AnsiToWide(Net.PostForm(WideToAnsi(Url))).trimmed();
}

QString NetUpload(TZyNet &Net, const QString &Url, const QString &Fields, const QString &FileName)
{
    return AnsiToWide(Net.UploadFile(WideToAnsi(Url), WideToAnsi(Fields), "image", WideToAnsiPath(FileName), true))
        .trimmed();
}

bool NetDownloadFresh(TZyNet &Net, const QString &Url, const QString &FileName)
{
    return Net.DownloadFresh(WideToAnsi(Url), WideToAnsiPath(FileName), true);
}

bool NetDownloadFile(TZyNet &Net, const QString &Url, const QString &FileName)
{
    return Net.DownloadFile(WideToAnsi(Url), WideToAnsiPath(FileName), true, AnsiString());
}

// ---- replies ----

namespace {

// The code of a login reply; Moved receives the new base address of a "code,address" reply.
int LoginCode(const QString &Reply, QString *Moved)
{
    QString Code = Reply.trimmed();
    const int Comma = Code.indexOf(QLatin1Char(','));
    if (Moved && Comma > 0) {
        *Moved = Code.mid(Comma + 1).trimmed();
        Code = Code.left(Comma);
    }
    return StrToIntDef(Code, -100);
}

} // namespace

bool AcceptMovedAddress(const QString &Current, const QString &Moved)
{
    const auto Secure = [](const QString &Address) {
        return Address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    };
    if (Secure(Moved))
        return true;
    return Moved.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && !Secure(Current);
}

int AlbumLogin(TZyNet &Net, const QString &User, const QString &Password, bool Remember)
{
    QString Moved;
    int Code = LoginCode(NetGetText(Net, LoginUrl(User, Password, Remember)), &Moved);
    // Only 101 moves the service; an address with any other code is ignored.
    if (Code == 101 && !Moved.isEmpty()) {
        if (!AcceptMovedAddress(AlbumBase(), Moved))
            return -100;
        SetAlbumBase(Moved);
        Code = LoginCode(NetGetText(Net, LoginUrl(User, Password, Remember)), nullptr);
    }
    return Code;
}

int ReadUserInfoReply(const QString &Reply, TUserInfoReply &Info)
{
    const int Bar = Reply.indexOf(QLatin1Char('|'));
    if (Bar < 0)
        return 0;
    const TCommaFields Numbers(Reply.left(Bar));
    if (Numbers.Count() < 7)
        return -1;
    const TUserInfoReply Defaults;
    for (int I = 0; I < 7; ++I)
        Info.Numbers[I] = StrToIntDef(Numbers.Item(I), Defaults.Numbers[I]);
    Info.AlbumText = Reply.mid(Bar + 1);
    return 1;
}

void MigrateRememberedPassword(TmhQuickIni &Setup,
                               const std::function<void(const QString &User, const QString &Password)> &SavePassword)
{
    // A password kept in the settings file is a secret in the clear: it goes.
    const AnsiString Token = Setup.ReadString("UserLogin", "Pass", "");
    if (Token.empty())
        return;
    Setup.DeleteKey("UserLogin", "Pass");
    QString Password;
    try {
        Password = AnsiToWide(TVSEAlbum::ReadCheckToken(Token));
    } catch (const Exception &) {
        return;
    }
    const QString User = Setup.ReadWideString("UserLogin", "User", QString());
    if (!Password.isEmpty() && !User.isEmpty() && Setup.ReadBool("UserLogin", "Remember", false) && SavePassword)
        SavePassword(User, Password);
}

// The domain word of the album service: [WebAlbum] "AlbumDomain", else the
// name before the top-level domain of the service's base address.
QString AlbumDomainWord()
{
    const QString Configured = OnlineSettings().AlbumDomain.trimmed();
    if (!Configured.isEmpty())
        return Configured;
    const QStringList Labels = QUrl(AlbumBase()).host().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return Labels.size() >= 2 ? Labels[Labels.size() - 2] : QString();
}

QString MakeAlbumBigPhotoUrl(const QString &Address, const QString &DomainWord)
{
    const qsizetype Slash = Address.lastIndexOf(QLatin1Char('/'));
    if (Slash < 0 || DomainWord.isEmpty())
        return Address;
    // The host: between "//" (when present) and the next "/".
    const qsizetype Scheme = Address.indexOf(QStringLiteral("//"));
    const qsizetype HostStart = Scheme < 0 ? 0 : Scheme + 2;
    qsizetype HostEnd = Address.indexOf(QLatin1Char('/'), HostStart);
    if (HostEnd < 0)
        HostEnd = Address.size();
    const QString Host = QLatin1Char('.') + Address.mid(HostStart, HostEnd - HostStart).toLower() + QLatin1Char('.');
    if (!Host.contains(QLatin1Char('.') + DomainWord.toLower() + QLatin1Char('.')) || Slash < HostEnd)
        return Address;
    const QString Last = Address.mid(Slash + 1);
    const qsizetype Dot = Last.lastIndexOf(QLatin1Char('.'));
    return Address.left(Slash + 1) + QLatin1Char('1') + (Dot < 0 ? QString() : Last.mid(Dot));
}

QString OriginalPageUrl(const QString &Base, const QString &Address)
{
    QString Page = Address;
    Page.replace(QLatin1Char('&'), QStringLiteral("-ic"));
    Page.replace(QLatin1Char('#'), QStringLiteral("-id"));
    return QStringLiteral("%1/ViewOri.asp?u=%2").arg(Base, Page);
}

void OpenOriginalPage(const QString &Address)
{
    if (Address.isEmpty() || !RequireOnlineService(TOnlineService::osMessages))
        return;
    // An album password ("ap=") stays in the program.
    OpenUrlInBrowser(WideToAnsi(OriginalPageUrl(MessageServiceAddress(), WithoutSecrets(Address))));
}

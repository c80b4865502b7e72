#pragma once
// The album service: its base address, the version suffix every request ends
// with, the settings shared with the service, the request addresses and the
// reading of the replies. Any thread may call these (the shared values are
// guarded).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TZyNet;
class TmhQuickIni;

// "Ovix.ini" [WebAlbum]: values shared with the service.
struct TOnlineSettings {
    QString Address;     // "Address": the service's default base address
    QString InfoAddress; // "InfoAddress": the maker's information page
    // "AlbumDomain": the word that marks the service's own hosts (empty: the
    // base address's name before its top-level domain).
    QString AlbumDomain;
    QString MessageAddress; // "MessageAddress": base address of the message service
    QString PluginAddress;    // "PluginAddress": base address of the material store
    QString CommunityAddress; // "CommunityAddress": base address of the community site
    // Nothing is built in: 0 and empty mean not configured (uServiceConfig.h).
    int32_t PassKey = 0;    // "PassKey": scrambles the password token
    int32_t PackageKey = 0; // "PackageKey": scrambles package passwords
    // "PluginSignKey": base64 of the Ed25519 public key that signs code plug-ins.
    QString PluginSignKey;
};
TOnlineSettings OnlineSettings();
// A service address trimmed, without trailing slashes.
QString WithoutTrailingSlash(QString Address);
void SetOnlineSettings(const TOnlineSettings &Settings);
// Reads the settings (defaults for missing keys) and sets the base address.
void LoadOnlineSettings(const QString &IniFile);

// The base address, without a trailing '/'.
QString AlbumBase();
void SetAlbumBase(const QString &Address);
// "OvixVer=V" and the version; empty until set.
QString VersionSuffix();
void SetVersionSuffix(const QString &Version);
// The message service's base address without a trailing '/'; empty: none configured.
QString MessageServiceAddress();
// Opens the site's page for the program's function Tag ("在线帮助" 6, "意见反馈"
// 8, ...) in the browser. When the site's address is not known, or no browser
// opens the page, the user is told why; false then.
bool OpenSoftSignPage(int Tag);

// A reply or command read as comma text; items "key=value" are found by
// key, case-insensitively, a missing key giving "".
class TCommaFields {
public:
    TCommaFields() = default;
    explicit TCommaFields(const QString &Text) { SetText(Text); }
    void SetText(const QString &Text);
    int Count() const { return int(FItems.size()); }
    QString Item(int Index) const { return FItems.value(Index); }
    QString Value(const QString &Key) const;
    // The value as an integer, Default when it is not one.
    int Int(const QString &Key, int Default) const;
    const QStringList &Items() const { return FItems; }

private:
    QStringList FItems;
};

// A value for a double-quoted item of a comma text: its quotes doubled.
QString QuotedValue(const QString &Value);
// Pattern with its first Marker replaced by Value as plain text (a service
// text is never used as a format pattern).
QString ReplaceMarker(const QString &Pattern, const QString &Marker, const QString &Value);

// ---- requests ----
// The password token of a typed password.
QString PasswordToken(const QString &Password);
QString LoginUrl(const QString &User, const QString &Password, bool Remember);
QString UserInfoUrl(int UserID, const QString &Pass);
QString PicInfoUrl(bool WithUrl, const QString &UserID, const QString &AlbumID, const QString &PicID);
QString AlbumViewUrl(int ViewType, const QString &Page, const QString &UserID, const QString &AlbumID,
                     const QString &PicID);
QString DeletePictureUrl(int UserID, const QString &Pass, const QString &AlbumID, const QString &PicID);
QString AlbumPageNameUrl();
QString AlbumAddUrl(const QString &Page, const QString &UserID, const QString &Pass, const QString &Name,
                    const QString &DirAccess, const QString &DirPass);
QString PictureListUrl(const QString &UserID, const QString &AlbumID);
QString PluginPackageUrl(int UserID, const QString &Pass, const QString &ID);
QString PluginReportUrl(int UserID, const QString &Pass, int State, const QString &ID);
QString UploadUrl();
// The signed portal page of a function (Extra: "&" and a nested function
// number, or empty); the portal link of the album window; the new account
// page for the function that asked; the forgotten password page.
QString SignedPageUrl(int FuncNo, int UserID, const QString &Pass, const QString &RememberText, const QString &Extra);
QString PortalLinkUrl(int LinkNo, int UserID, const QString &Pass, const QString &RememberText);
QString NewAccountUrl(const QString &ViewUrl);
QString ForgotPasswordUrl();
// The page of an album of the user.
QString AlbumPageUrl(int UserID, int AlbumID);
// The user's albums with details; an album's upload width.
QString AlbumListUrl(int UserID, const QString &Pass);
QString SetAlbumWidthUrl(int UserID, const QString &Pass, int AlbumID, const QString &Width);
// The form fields of an upload: a new picture with its address wanted
// (PicID empty), a new picture or a replacement.
QString UploadFields(const QString &UserID, const QString &Pass, const QString &AlbumID, const QString &PicID,
                     bool WantAddress);

// ---- the HTTP helper with texts ----
QString NetGetText(TZyNet &Net, const QString &Url);
// A text request of its own (TimeoutMs 0: the default wait): the trimmed
// reply, empty on any failure.
QString GetServiceText(const QString &Url, int TimeoutMs);
QString NetPostForm(TZyNet &Net, const QString &Url);
QString NetUpload(TZyNet &Net, const QString &Url, const QString &Fields, const QString &FileName);
bool NetDownloadFresh(TZyNet &Net, const QString &Url, const QString &FileName);
bool NetDownloadFile(TZyNet &Net, const QString &Url, const QString &FileName);

// ---- replies ----
// The login: a reply of 101 with a new address moves the base address and
// asks once more there. Above 0 the user number, -100 no answer (or a reply
// that is no number), -90 to 0 refused.
// A web address, never a step from HTTPS down to plain HTTP (the login
// carries the password).
bool AcceptMovedAddress(const QString &Current, const QString &Moved);
int AlbumLogin(TZyNet &Net, const QString &User, const QString &Password, bool Remember);

// The user information reply: the seven numbers and the album lines.
struct TUserInfoReply {
    int Numbers[7] = {0, 0, 512000, 85, 1280, 1, 0};
    QString AlbumText; // after the '|'
};
// 0: no '|' (ignored), -1: fewer than seven numbers, 1: read.
int ReadUserInfoReply(const QString &Reply, TUserInfoReply &Info);

// An old password token in [UserLogin] Pass is read once: when it reads back and
// the password is remembered, SavePassword gets it (for the secret store); the key
// is removed in every case.
void MigrateRememberedPassword(TmhQuickIni &Setup,
                               const std::function<void(const QString &User, const QString &Password)> &SavePassword);

// Service name of the remembered album-service password in the secret store.
extern const QString AlbumLoginSecretService;

// The address of the big version of an album photo: the last part of the
// path becomes "1" and its extension, for hosts of the album service
// (DomainWord between dots); other addresses come back unchanged.
QString MakeAlbumBigPhotoUrl(const QString &Address, const QString &DomainWord);
// The domain word of the album service: [WebAlbum] "AlbumDomain", else the
// name before the top-level domain of the service's base address.
QString AlbumDomainWord();
// The message service's page for a source page: "&" -> "-ic", then "#" -> "-id".
QString OriginalPageUrl(const QString &Base, const QString &Address);
// Opens that page in the browser; nothing for an empty address.
void OpenOriginalPage(const QString &Address);

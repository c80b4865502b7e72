#pragma once
// Whether an online service is configured, and the one message that says what
// to configure when it is not. No address, key or password is built in: each
// service's values come from a settings file of the program folder, and a
// feature whose values are missing makes no request and shows
// ServiceNotConfiguredText instead.
#include <QString>
#include <QStringList>
#include <functional>

enum class TOnlineService {
    osAlbum,       // web album: login, portal, album window, uploads, albums of other users
    osPackages,    // plug-in packages installed from the portal
    osCodePlugins, // search engines and effect libraries from the service (signed)
    osMessages,    // news frame, notices, usage report, animated-text list
    osStore,       // material store (frames, stamps, skins)
    osCommunity,   // community site
    osSite,        // the program's web pages on the album service's host
    osSearch,      // online image search engine
    osUpdate,      // OvixMan's updates
};

// Where a service's values live: a file of the program folder, its section
// (empty: lines "Key=value" without sections) and the keys it needs.
struct TServiceNeeds {
    QString Name;    // the service as the user knows it
    QString File;    // relative to the program folder, '/'-separated
    QString Section;
    QStringList Keys;
};
TServiceNeeds ServiceNeeds(TOnlineService Service);

// A value by file, section and key; empty when missing.
using TServiceLookup = std::function<QString(const QString &File, const QString &Section, const QString &Key)>;

// True when every key of the service has a usable value: addresses are http or
// https with a host, the scramble keys non-zero integers, the signing keys
// base64 of a 32-byte public key.
bool IsServiceConfigured(TOnlineService Service, const TServiceLookup &Lookup);
// The same, reading the files of ProgramFolder.
bool IsServiceConfigured(TOnlineService Service, const QString &ProgramFolder);
// One value read from the files of ProgramFolder, trimmed.
QString ReadServiceValue(const QString &ProgramFolder, const QString &File, const QString &Section,
                         const QString &Key);
// Whether one value is usable for its key.
bool IsServiceValueUsable(const QString &Key, const QString &Value);

// "<service>未配置，无法使用。请在程序文件夹的 <file> 文件的 [<section>] 节中设置 <keys>。"
QString ServiceNotConfiguredText(TOnlineService Service);
// Url without the values of its query items "Pass", "ap" and "password" (any
// case): the password token and album passwords never reach an address box,
// the clipboard or the desktop's browser. Everything else stays as it was.
QString WithoutSecrets(const QString &Url);

// A small page with that message, for a pane that would show the service's page.
QString ServiceNotConfiguredHtml(TOnlineService Service);
// The page for a pane that needs several services: the message of each one
// listed, a paragraph each.
QString ServicesNotConfiguredHtml(const QList<TOnlineService> &Missing);

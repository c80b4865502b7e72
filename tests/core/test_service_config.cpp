// Which online services are configured, read from the program folder's files,
// and the message that names what to configure.
#include "core/uServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char *const Key32 = "YOawc6CPuZH1zmms7wgetTSSEqFFWPbPBZgsPFYs8v8=";

void WriteConfigFile(const QString &Path, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Data);
}

TEST(ServiceConfig, NothingConfiguredInAnEmptyFolder)
{
    QTemporaryDir Dir;
    for (auto S : {TOnlineService::osAlbum, TOnlineService::osPackages, TOnlineService::osCodePlugins,
                   TOnlineService::osMessages, TOnlineService::osStore, TOnlineService::osCommunity,
                   TOnlineService::osSite, TOnlineService::osSearch, TOnlineService::osUpdate}) {
        EXPECT_FALSE(IsServiceConfigured(S, Dir.path())) << int(S);
        EXPECT_FALSE(IsServiceConfigured(S, QString())) << int(S);
    }
}

TEST(ServiceConfig, EachServiceReadsItsOwnFile)
{
    QTemporaryDir Dir;
    WriteConfigFile(Dir.filePath("Ovix.ini"), QByteArray("[WebAlbum]\r\nAddress=https://album.example/\r\nPassKey=77\r\n"
                                                   "MessageAddress=http://127.0.0.1:8080\r\nPluginSignKey=") +
                                            Key32 + "\r\n");
    WriteConfigFile(Dir.filePath("Search/Ovixgl.ini"), "Address=https://search.example\n");
    WriteConfigFile(Dir.filePath("OvixSetup.ini"), QByteArray("[Update]\r\nHost=https://up.example\r\nPublicKey=") + Key32 +
                                                 "\r\n");
    EXPECT_TRUE(IsServiceConfigured(TOnlineService::osAlbum, Dir.path()));
    EXPECT_TRUE(IsServiceConfigured(TOnlineService::osMessages, Dir.path()));
    EXPECT_TRUE(IsServiceConfigured(TOnlineService::osCodePlugins, Dir.path()));
    EXPECT_TRUE(IsServiceConfigured(TOnlineService::osSearch, Dir.path()));
    EXPECT_TRUE(IsServiceConfigured(TOnlineService::osUpdate, Dir.path()));
    EXPECT_TRUE(IsServiceConfigured(TOnlineService::osSite, Dir.path()));
    // PackageKey, PluginAddress and CommunityAddress are missing.
    EXPECT_FALSE(IsServiceConfigured(TOnlineService::osPackages, Dir.path()));
    EXPECT_FALSE(IsServiceConfigured(TOnlineService::osStore, Dir.path()));
    EXPECT_FALSE(IsServiceConfigured(TOnlineService::osCommunity, Dir.path()));
}

TEST(ServiceConfig, UnusableValuesCountAsMissing)
{
    struct {
        const char *Key, *Value;
        bool Usable;
    } Cases[] = {
        {"Address", "https://a.example", true},
        {"Address", "http://127.0.0.1:9/x", true},
        {"Address", "www.example.com", false},
        {"Address", "ftp://a.example", false},
        {"Address", "file:///etc", false},
        {"Address", "   ", false},
        {"PassKey", "3517", true},
        {"PassKey", "0", false},
        {"PassKey", "abc", false},
        {"PackageKey", "$10", true},
        {"PluginSignKey", Key32, true},
        {"PluginSignKey", "c2hvcnQ=", false},
        {"PublicKey", "not base64!", false},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(IsServiceValueUsable(QString::fromLatin1(C.Key), QString::fromLatin1(C.Value)), C.Usable)
            << C.Key << "=" << C.Value;
}

TEST(ServiceConfig, MessageNamesFileSectionAndKeys)
{
    EXPECT_EQ(ServiceNotConfiguredText(TOnlineService::osAlbum),
              QStringLiteral("网络相册服务未配置，无法使用。请在程序文件夹的 Ovix.ini 文件的 [WebAlbum] 节中设置 "
                             "Address、PassKey。"));
    EXPECT_EQ(ServiceNotConfiguredText(TOnlineService::osSearch),
              QStringLiteral("在线搜索未配置，无法使用。请在程序文件夹的 Search/Ovixgl.ini 文件中设置 Address。"));
    EXPECT_TRUE(ServiceNotConfiguredText(TOnlineService::osUpdate).contains(QStringLiteral("OvixSetup.ini 文件的 [Update] 节中设置 Host、PublicKey")));
    EXPECT_TRUE(ServiceNotConfiguredHtml(TOnlineService::osStore).contains(ServiceNotConfiguredText(TOnlineService::osStore)));
}

} // namespace

namespace {

TEST(ServiceConfig, SecretsLeaveAddressesAndNothingElseDoes)
{
    struct {
        const char *Url, *Shown;
    } Cases[] = {
        {"https://s.example/OvixFunc/OvixSign.asp?Url=5&UserID=9&Pass=101202&remember=1",
         "https://s.example/OvixFunc/OvixSign.asp?Url=5&UserID=9&remember=1"},
        {"http://s.example/a.asp?ID=1&AP=x&pass=&PASSWORD=y#f", "http://s.example/a.asp?ID=1#f"},
        {"http://s.example/a.asp?Pass=1", "http://s.example/a.asp"},
        {"http://s.example/a.asp?Passage=1&map=2", "http://s.example/a.asp?Passage=1&map=2"},
        {"http://s.example/a#Pass=1", "http://s.example/a#Pass=1"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(WithoutSecrets(QString::fromLatin1(C.Url)), QString::fromLatin1(C.Shown)) << C.Url;
}

} // namespace

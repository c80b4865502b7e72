// Ovix's own answer to "is this service configured?": the loaded [WebAlbum]
// settings and the album service's current base address, the other files of
// the program folder; the message box when a service is missing.
#include "online/uServiceConfig.h"

#include "core/ui/uZyMsgBox.h"
#include "tests/online/OnlineFixture.h"

#include <QDir>
#include <QFile>

namespace {

class ServiceConfigTest : public OnlineTest {};

TEST_F(ServiceConfigTest, LoadedSettingsAndMovedBaseAnswer)
{
    TOnlineSettings Settings;
    Settings.PassKey = 41;
    Settings.PackageKey = 0;
    Settings.MessageAddress = QStringLiteral("https://msg.example");
    SetOnlineSettings(Settings);
    // The base address comes from the fixture's local service, not from a file.
    EXPECT_TRUE(OnlineServiceConfigured(TOnlineService::osAlbum));
    EXPECT_TRUE(OnlineServiceConfigured(TOnlineService::osMessages));
    EXPECT_FALSE(OnlineServiceConfigured(TOnlineService::osPackages));
    EXPECT_FALSE(OnlineServiceConfigured(TOnlineService::osStore));
    SetAlbumBase(QString());
    EXPECT_FALSE(OnlineServiceConfigured(TOnlineService::osAlbum));

    // Search and update come from their own files in the program folder.
    EXPECT_FALSE(OnlineServiceConfigured(TOnlineService::osSearch));
    QDir().mkpath(Path("prog/Search"));
    QFile Ini(Path("prog/Search/Ovixgl.ini"));
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write("Address=https://search.example\n");
    Ini.close();
    EXPECT_TRUE(OnlineServiceConfigured(TOnlineService::osSearch));
}

TEST_F(ServiceConfigTest, RequireShowsTheMessageOnlyWhenMissing)
{
    QStringList Shown;
    SetMessageBoxHook([&Shown](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Shown << Text;
        return QMessageBox::Ok;
    });
    TOnlineSettings Settings;
    Settings.PassKey = 41;
    SetOnlineSettings(Settings);
    EXPECT_TRUE(RequireOnlineService(TOnlineService::osAlbum));
    EXPECT_FALSE(RequireOnlineService(TOnlineService::osStore));
    SetMessageBoxHook({});
    EXPECT_EQ(Shown, QStringList{ServiceNotConfiguredText(TOnlineService::osStore)});
}

} // namespace

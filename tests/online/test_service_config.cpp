// Ovix's own answer to "is this service configured?": the loaded [WebAlbum]
// settings and the album service's current base address, the other files of
// the program folder; the message box when a service is missing.
#include "online/uServiceConfig.h"

#include "core/uServiceConfig.h"
#include "core/uZyGlobal.h"
#include "core/ui/uZyMsgBox.h"
#include "tests/online/OnlineFixture.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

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

// A pipe under the name of a plain settings file or a module is refused at
// once, never waited on; the good file still answers.
TEST_F(ServiceConfigTest, PlainFilesAndModulesUnderAPipeAreRefusedAtOnce)
{
    QDir().mkpath(Path("prog"));
    const QString Plain = Path("prog/plain.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Plain).constData(), 0644), 0);
    EXPECT_EQ(ReadServiceValue(Path("prog"), "plain.ini", QString(), "Address"), QString());
    EXPECT_EQ(GetFileVersionText(WideToAnsiPath(Plain)), AnsiString());
    ASSERT_TRUE(QFile::remove(Plain));
    QFile Ini(Plain);
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write("Address=https://old.example\r\nOther=1\nAddress= https://new.example \n");
    Ini.close();
    EXPECT_EQ(ReadServiceValue(Path("prog"), "plain.ini", QString(), "Address"), "https://new.example");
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

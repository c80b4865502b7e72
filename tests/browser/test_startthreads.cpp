// The start-up worker's settings work: queued deletions and installers, the
// remembered login and the album service's address.
#include "browser/uMainThreads.h"
#include "browser_support.h"
#include "core/mhQuickIni.h"
#include "core/uZyActUrl.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "tests/common/LocalHttpServer.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct QueueFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Temp;
    std::unique_ptr<TmhQuickIni> Setup;
    void SetUp() override
    {
        Temp = Dir.path() + "/temp";
        QDir().mkpath(Temp);
        Setup = std::make_unique<TmhQuickIni>(Dir.path() + "/OvixSetup.ini");
    }
    AnsiString Read(const char *Section, const char *Key) { return Setup->ReadString(Section, Key, "<none>"); }
};

TEST_F(QueueFixture, QueuedDeletions)
{
    WriteFile(Temp + "/a.exe");
    WriteFile(Dir.path() + "/outside.txt");
    Setup->WriteInteger("omdel", "n", 4);
    Setup->WriteString("omdel", "i1", "a.exe");
    Setup->WriteString("omdel", "i2", "missing.exe");
    Setup->WriteString("omdel", "i3", "../outside.txt");
    Setup->WriteString("omdel", "i4", "/etc/hostname");
    ProcessQueuedDeletions(*Setup, Temp, [](const QString &F) { return ForceDeleteFile(F); });
    EXPECT_FALSE(QFile::exists(Temp + "/a.exe"));
    // Only plain names inside the temporary folder are ever deleted.
    EXPECT_TRUE(QFile::exists(Dir.path() + "/outside.txt"));
    EXPECT_EQ(Read("omdel", "n"), "<none>");

    // A failed deletion keeps the queue; the deleted entry's key goes.
    WriteFile(Temp + "/b.exe");
    WriteFile(Temp + "/c.exe");
    Setup->WriteInteger("omdel", "n", 2);
    Setup->WriteString("omdel", "i1", "b.exe");
    Setup->WriteString("omdel", "i2", "c.exe");
    ProcessQueuedDeletions(*Setup, Temp, [](const QString &F) { return !F.endsWith("c.exe") && ForceDeleteFile(F); });
    EXPECT_EQ(Read("omdel", "i1"), "<none>");
    EXPECT_EQ(Read("omdel", "i2"), "c.exe");
    EXPECT_EQ(Read("omdel", "n"), "2");
}

TEST_F(QueueFixture, QueuedInstallersAreNeverRunButQueuedForDeletion)
{
    const TDateTime Now = EncodeDate(2026, 3, 10) + EncodeTime(12, 0, 0, 0);
    Setup->WriteInteger("oist", "n", 4);
    // Entry 1 has no file name: skipped.
    Setup->WriteString("oist", "id1", "p1");
    Setup->WriteString("oist", "id2", "p2");
    Setup->WriteString("oist", "e2", "two.exe");
    Setup->WriteString("oist", "id3", "p3");
    Setup->WriteString("oist", "e3", "three.exe");
    Setup->WriteString("oist", "id4", "p4");
    Setup->WriteString("oist", "e4", "four.exe");
    Setup->WriteInteger("oist", "bXP4", 1);
    // p2 was seen 10 hours ago, p3 21 hours ago, p4 just now (old systems only).
    Setup->WriteString("omist", "p2", "2026-3-10 2:0:0");
    Setup->WriteString("omist", "p3", "2026-3-9 15:0:0");
    Setup->WriteString("omist", "p4", "2026-3-10 12:0:0");
    // A deletion that failed earlier is still queued.
    Setup->WriteInteger("omdel", "n", 1);
    Setup->WriteString("omdel", "i1", "old.exe");

    ProcessQueuedInstallers(*Setup, Now);
    EXPECT_EQ(Read("oist", "n"), "<none>");
    EXPECT_EQ(Read("omdel", "n"), "4");
    EXPECT_EQ(Read("omdel", "i1"), "old.exe");
    EXPECT_EQ(Read("omdel", "i2"), "two.exe");
    EXPECT_EQ(Read("omdel", "i3"), "three.exe");
    EXPECT_EQ(Read("omdel", "i4"), "four.exe");
    EXPECT_EQ(Read("omist", "p1"), "<none>");
    EXPECT_EQ(Read("omist", "p2"), "2026-3-10 2:0:0");
    EXPECT_EQ(Read("omist", "p3"), "2026-3-10 12:0:0");
    EXPECT_EQ(Read("omist", "p4"), "2026-3-10 12:0:0");

    // The spec's basic case: n = 2 with entry 1 empty gives "i1" only.
    Setup->EraseSection("omdel");
    Setup->WriteInteger("oist", "n", 2);
    Setup->WriteString("oist", "id2", "q");
    Setup->WriteString("oist", "e2", "q.exe");
    ProcessQueuedInstallers(*Setup, Now);
    EXPECT_EQ(Read("omdel", "n"), "1");
    EXPECT_EQ(Read("omdel", "i1"), "q.exe");
    // Never seen before: the default date lies far back, so its time is stored.
    EXPECT_EQ(Read("omist", "q"), "2026-3-10 12:0:0");
}

// Installers whose names GBK cannot hold are queued and deleted by their own names.
TEST_F(QueueFixture, InstallersNamedInAnyScriptAreDeleted)
{
    const TDateTime Now = EncodeDate(2026, 3, 10) + EncodeTime(12, 0, 0, 0);
    const QStringList Names = {QStringLiteral("설치_한글.exe"), QStringLiteral("Größe.exe"), QStringLiteral("🌸.exe"),
                               QStringLiteral("安装.exe")};
    Setup->WriteInteger("oist", "n", int(Names.size()));
    for (int I = 0; I < Names.size(); ++I) {
        WriteFile(Temp + "/" + Names[I]);
        // As the manager records them.
        Setup->WriteString("oist", "id" + std::to_string(I + 1), "p" + std::to_string(I + 1));
        Setup->WriteString("oist", "e" + std::to_string(I + 1), PathToStoredText(Names[I]));
    }
    ProcessQueuedInstallers(*Setup, Now);
    // GBK names stay GBK bytes in the file.
    EXPECT_EQ(Read("omdel", "i4"), WideToAnsi(QStringLiteral("安装.exe")));
    // The next start deletes them.
    Setup.reset();
    Setup = std::make_unique<TmhQuickIni>(Dir.path() + "/OvixSetup.ini");
    ProcessQueuedDeletions(*Setup, Temp, [](const QString &F) { return ForceDeleteFile(F); });
    for (const QString &Name : Names)
        EXPECT_FALSE(QFile::exists(Temp + "/" + Name)) << Name.toStdString();
    EXPECT_EQ(Read("omdel", "n"), "<none>");
}

TEST_F(QueueFixture, RememberedLogin)
{
    struct Case {
        bool Remember;
        QString User, Password;
        bool Tried;
    };
    const Case Cases[] = {
        {true, "alice", "secret1", true}, {true, "al", "secret1", false},
        {true, "alice", "short", false},  {false, "alice", "secret1", false},
    };
    // The album service answers every login with user 7.
    TLocalHttpServer Service;
    Service.Reply("/login.asp", 200, "text/plain", "7");
    SetAlbumBase(Service.Url(""));
    const TOnlineSettings SavedSettings = OnlineSettings();
    TOnlineSettings Settings = SavedSettings;
    Settings.PassKey = 3517;
    SetOnlineSettings(Settings);
    for (const Case &C : Cases) {
        QStringList Lookups;
        SetLoginState(0, QString());
        const int Before = Service.RequestCount();
        Setup->WriteBool("UserLogin", "Remember", C.Remember);
        Setup->WriteString("UserLogin", "User", WideToAnsi(C.User));
        Setup->WriteString("UserLogin", "Pass", "stored-in-the-file");
        RestoreRememberedLogin(*Setup, [&](const QString &User) {
            Lookups.append(User);
            return C.Password;
        });
        EXPECT_EQ(Service.RequestCount() - Before, C.Tried ? 1 : 0) << C.User.toStdString();
        if (C.Tried) {
            const QByteArray Path = Service.LastRequest().Path;
            EXPECT_TRUE(Path.contains("UserID=" + C.User.toUtf8()) && Path.contains("&remember=1")) << Path.constData();
            EXPECT_EQ(UserInfo().UserID, 7);
            EXPECT_EQ(UserInfo().Pass, PasswordToken(C.Password));
        } else {
            EXPECT_EQ(UserInfo().UserID, 0);
        }
        // The password never comes from the settings file, and it is removed from it.
        EXPECT_EQ(Read("UserLogin", "Pass"), "<none>");
    }
    SetLoginState(0, QString());
    SetAlbumBase(QString());
    SetOnlineSettings(SavedSettings);
}

TEST_F(QueueFixture, OldPasswordTokenMovesToTheSecretStoreOnce)
{
    Setup->WriteBool("UserLogin", "Remember", true);
    Setup->WriteString("UserLogin", "User", "alice");
    Setup->WriteString("UserLogin", "Pass", TVSEAlbum::MakeCheckToken("secret1"));
    QStringList Saved;
    const auto Save = [&](const QString &User, const QString &Password) { Saved << User + ":" + Password; };
    MigrateRememberedPassword(*Setup, Save);
    MigrateRememberedPassword(*Setup, Save);
    EXPECT_EQ(Saved, QStringList{"alice:secret1"});
    EXPECT_EQ(Read("UserLogin", "Pass"), "<none>");
    // A token that does not read back is dropped, not saved.
    Setup->WriteString("UserLogin", "Pass", "12_34");
    MigrateRememberedPassword(*Setup, Save);
    EXPECT_EQ(Saved.size(), 1);
    EXPECT_EQ(Read("UserLogin", "Pass"), "<none>");
}

TEST(StartThreads, AlbumAddressMustBeHttps)
{
    EXPECT_EQ(AlbumAddressFromReply("https://album.example\r\nmore"), "https://album.example");
    EXPECT_EQ(AlbumAddressFromReply("http://album.example"), "");
    EXPECT_EQ(AlbumAddressFromReply("file:///etc"), "");
    EXPECT_EQ(AlbumAddressFromReply(""), "");
}

} // namespace

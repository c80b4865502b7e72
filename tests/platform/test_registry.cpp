#include "platform/classes/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

const QString OvixKey = QStringLiteral("Software\\Varnel\\Ovix");
const QString OvixKeyAbs = QStringLiteral("\\Software\\Varnel\\Ovix");

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TRegistry::SetStoreFolder(Dir.path());
    }
    void TearDown() override { TRegistry::SetStoreFolder(QString()); }

    QString StoreFile() const { return Dir.filePath(QStringLiteral("user.reg")); }
    QByteArray StoreText() const
    {
        QFile File(StoreFile());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
};

template <typename F>
QString RaisedMessage(F &&Call)
{
    try {
        Call();
    } catch (const ERegistryException &E) {
        return E.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST_F(RegistryTest, ValuesPersistAcrossObjects)
{
    {
        TRegistry Reg;
        EXPECT_EQ(Reg.RootKey(), HKEY_CURRENT_USER);
        ASSERT_TRUE(Reg.OpenKey(OvixKey, true));
        EXPECT_EQ(Reg.CurrentPath(), OvixKey);
        Reg.WriteString(QStringLiteral("dbCache"), QStringLiteral("/home/用户/缓存"));
        Reg.WriteInteger(QStringLiteral("ThumbSize"), 120);
        Reg.WriteInteger(QStringLiteral("Negative"), -7);
        Reg.WriteBool(QStringLiteral("FirstRun"), true);
        Reg.WriteFloat(QStringLiteral("Zoom"), 1.25);
        Reg.WriteString(QStringLiteral(""), QStringLiteral("default value"));
        // On disk at once, before the object goes.
        EXPECT_TRUE(StoreText().contains("\"ThumbSize\"=dword:00000078"));
    }
    // Read back from a copy of the file, so nothing comes from memory.
    QTemporaryDir Copy;
    ASSERT_TRUE(QFile::copy(StoreFile(), Copy.filePath(QStringLiteral("user.reg"))));
    TRegistry::SetStoreFolder(Copy.path());
    TRegistry Reg;
    EXPECT_TRUE(Reg.KeyExists(OvixKey));
    EXPECT_TRUE(Reg.KeyExists(QStringLiteral("Software")));
    ASSERT_TRUE(Reg.OpenKey(OvixKey, false));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("dbCache")), QStringLiteral("/home/用户/缓存"));
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("ThumbSize")), 120);
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("Negative")), -7);
    EXPECT_TRUE(Reg.ReadBool(QStringLiteral("FirstRun")));
    EXPECT_EQ(Reg.ReadFloat(QStringLiteral("Zoom")), 1.25);
    EXPECT_EQ(Reg.ReadString(QStringLiteral("")), QStringLiteral("default value"));

    // Names ignore letter case and keep the case they were written with.
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("THUMBSIZE")), 120);
    Reg.WriteInteger(QStringLiteral("thumbsize"), 160);
    QStringList Names;
    Reg.GetValueNames(Names);
    EXPECT_EQ(Names, QStringList({"dbCache", "ThumbSize", "Negative", "FirstRun", "Zoom", ""}));
    EXPECT_TRUE(Reg.OpenKey(QStringLiteral("\\SOFTWARE/varnel\\OVIX"), false));
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("ThumbSize")), 160);
}

TEST_F(RegistryTest, MissingValuesAndTypeMismatches)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(OvixKey, true));
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("none")));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("none")), QString());
    EXPECT_EQ(RaisedMessage([&] { Reg.ReadInteger(QStringLiteral("none")); }),
              QStringLiteral("Failed to get data for 'none'"));
    EXPECT_EQ(RaisedMessage([&] { Reg.ReadBool(QStringLiteral("none")); }),
              QStringLiteral("Failed to get data for 'none'"));
    EXPECT_EQ(RaisedMessage([&] { Reg.ReadFloat(QStringLiteral("none")); }),
              QStringLiteral("Failed to get data for 'none'"));

    Reg.WriteString(QStringLiteral("s"), QStringLiteral("120"));
    Reg.WriteInteger(QStringLiteral("i"), 1);
    Reg.WriteFloat(QStringLiteral("f"), 2.5);
    struct Case {
        const char *Name;
        std::function<void()> Read;
    };
    const Case Cases[] = {
        {"s", [&] { Reg.ReadInteger(QStringLiteral("s")); }},
        {"s", [&] { Reg.ReadBool(QStringLiteral("s")); }},
        {"s", [&] { Reg.ReadFloat(QStringLiteral("s")); }},
        {"i", [&] { Reg.ReadString(QStringLiteral("i")); }},
        {"i", [&] { Reg.ReadFloat(QStringLiteral("i")); }},
        {"f", [&] { Reg.ReadString(QStringLiteral("f")); }},
        {"f", [&] { Reg.ReadInteger(QStringLiteral("f")); }},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(RaisedMessage(C.Read), QStringLiteral("Invalid data type for '%1'").arg(C.Name));

    // A write replaces the value whatever its type was.
    Reg.WriteInteger(QStringLiteral("s"), 5);
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("s")), 5);
}

TEST_F(RegistryTest, KeysOpenRelativeOrAbsolute)
{
    TRegistry Reg;
    EXPECT_FALSE(Reg.OpenKey(OvixKey, false));
    EXPECT_FALSE(Reg.KeyExists(OvixKey));
    EXPECT_FALSE(QFile::exists(StoreFile())); // a failed open creates nothing

    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software"), true));
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Varnel/"), true)); // relative to the open key
    EXPECT_EQ(Reg.CurrentPath(), QStringLiteral("Software\\Varnel"));
    EXPECT_TRUE(Reg.KeyExists(QStringLiteral("\\Software\\Varnel")));
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("\\Control Panel\\Desktop"), true));
    EXPECT_EQ(Reg.CurrentPath(), QStringLiteral("Control Panel\\Desktop"));
    Reg.CloseKey();
    EXPECT_EQ(Reg.CurrentPath(), QString());
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software"), false)); // from the root again
    QStringList Keys;
    Reg.OpenKey(QStringLiteral("Zeta"), true);
    Reg.OpenKey(QStringLiteral("\\Software\\alpha"), true);
    Reg.OpenKey(QStringLiteral("\\Software"), false);
    Reg.GetKeyNames(Keys);
    EXPECT_EQ(Keys, QStringList({"alpha", "Varnel", "Zeta"}));

    // Control characters are no key names.
    EXPECT_FALSE(Reg.OpenKey(QStringLiteral("bad\nname"), true));
}

TEST_F(RegistryTest, WritesNeedAnOpenWritableKey)
{
    TRegistry Reg;
    EXPECT_EQ(RaisedMessage([&] { Reg.WriteString(QStringLiteral("x"), QStringLiteral("y")); }),
              QStringLiteral("Failed to set data for 'x'"));
    QStringList Names{"stale"};
    Reg.GetValueNames(Names);
    EXPECT_TRUE(Names.isEmpty());

    ASSERT_TRUE(Reg.OpenKey(OvixKey, true));
    Reg.WriteInteger(QStringLiteral("n"), 1);
    // A relative name goes on from the open key.
    EXPECT_FALSE(Reg.OpenKeyReadOnly(OvixKey));
    ASSERT_TRUE(Reg.OpenKeyReadOnly(OvixKeyAbs));
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("n")), 1);
    EXPECT_THROW(Reg.WriteInteger(QStringLiteral("n"), 2), ERegistryException);
    EXPECT_FALSE(Reg.DeleteValue(QStringLiteral("n")));
    ASSERT_TRUE(Reg.OpenKey(OvixKeyAbs, false));
    EXPECT_NO_THROW(Reg.WriteInteger(QStringLiteral("n"), 2));

    // An unknown root has no keys.
    TRegistry Other;
    Other.SetRootKey(0x80000009u);
    EXPECT_FALSE(Other.OpenKey(OvixKey, true));
}

TEST_F(RegistryTest, DeleteValuesAndKeys)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(OvixKey + QStringLiteral("\\Sub\\Deeper"), true));
    Reg.WriteString(QStringLiteral("v"), QStringLiteral("deep"));
    ASSERT_TRUE(Reg.OpenKey(OvixKeyAbs, false));
    Reg.WriteString(QStringLiteral("a"), QStringLiteral("1"));
    Reg.WriteString(QStringLiteral("b"), QStringLiteral("2"));

    EXPECT_TRUE(Reg.DeleteValue(QStringLiteral("A")));
    EXPECT_FALSE(Reg.DeleteValue(QStringLiteral("a")));
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("a")));
    EXPECT_TRUE(Reg.ValueExists(QStringLiteral("b")));

    EXPECT_TRUE(Reg.DeleteKey(QStringLiteral("Sub"))); // with its subkeys, relative to the open key
    EXPECT_FALSE(Reg.KeyExists(QStringLiteral("Sub")));
    EXPECT_FALSE(Reg.DeleteKey(QStringLiteral("Sub")));
    EXPECT_FALSE(Reg.DeleteKey(QStringLiteral("\\")));

    TRegistry Other;
    EXPECT_TRUE(Other.DeleteKey(QStringLiteral("Software\\Varnel")));
    // The first object's open key is gone: it reads nothing and cannot write.
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("b")));
    EXPECT_THROW(Reg.WriteString(QStringLiteral("b"), QStringLiteral("3")), ERegistryException);
    EXPECT_TRUE(Reg.KeyExists(QStringLiteral("\\Software")));
    EXPECT_FALSE(Reg.KeyExists(QStringLiteral("\\Software\\Varnel")));
}

TEST_F(RegistryTest, TextsSurviveTheFileFormat)
{
    const QString Awkward = QStringLiteral("a\"b\\c\nd\re\tf=g]h\x01 收藏夹");
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software\\Varnel\\[Ovix] = x"), true));
        Reg.WriteString(Awkward, Awkward);
        Reg.WriteString(QStringLiteral("cut"), QStringLiteral("before") + QChar(0) + QStringLiteral("after"));
    }
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software\\Varnel\\[Ovix] = x"), false));
    EXPECT_EQ(Reg.ReadString(Awkward), Awkward);
    EXPECT_EQ(Reg.ReadString(QStringLiteral("cut")), QStringLiteral("before"));
    QStringList Names;
    Reg.GetValueNames(Names);
    EXPECT_EQ(Names, QStringList({Awkward, "cut"}));
}

TEST_F(RegistryTest, ReadsAStoreWrittenByHand)
{
    {
        QFile File(StoreFile());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("; comment\r\n"
                   "\"orphan\"=\"before any key\"\n"
                   "[Software\\Varnel\\Ovix]\r\n"
                   "\"dbCache\"=\"D:\\\\Cache\"\n"
                   "\"ThumbSize\"=dword:000000a0\n"
                   "\"Zoom\"=hex:00,00,00,00,00,00,f8,3f\n"
                   "\"Broken\"=dword:xyz\n"
                   "garbage line\n"
                   "\"Unterminated\"=\"abc\n"
                   "[Software\\Varnel\\Ovix\\Empty]\n");
    }
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(OvixKey, false));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("dbCache")), QStringLiteral("D:\\Cache"));
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("ThumbSize")), 160);
    EXPECT_EQ(Reg.ReadFloat(QStringLiteral("Zoom")), 1.5);
    QStringList Names;
    Reg.GetValueNames(Names);
    EXPECT_EQ(Names, QStringList({"dbCache", "ThumbSize", "Zoom"}));
    EXPECT_TRUE(Reg.KeyExists(QStringLiteral("Empty")));

    // Another writer replaces the file: the next call sees the new contents.
    {
        QFile File(StoreFile() + QStringLiteral(".new"));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[Software\\Varnel\\Ovix]\n\"ThumbSize\"=dword:00000050\n");
    }
    ASSERT_TRUE(QFile::remove(StoreFile()));
    ASSERT_TRUE(QFile::rename(StoreFile() + QStringLiteral(".new"), StoreFile()));
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("ThumbSize")), 80);
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("dbCache")));

    // The store file is private to its owner.
    Reg.WriteInteger(QStringLiteral("ThumbSize"), 90);
    EXPECT_EQ(QFileInfo(StoreFile()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(RegistryTest, ParallelWritersLoseNothing)
{
    auto Writer = [](const QString &Prefix) {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey(OvixKey, true));
        for (int I = 0; I < 40; ++I)
            Reg.WriteInteger(Prefix + QString::number(I), I);
    };
    std::thread A(Writer, QStringLiteral("a"));
    std::thread B(Writer, QStringLiteral("b"));
    A.join();
    B.join();
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(OvixKey, false));
    QStringList Names;
    Reg.GetValueNames(Names);
    EXPECT_EQ(Names.size(), 80);
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("b39")), 39);
}

TEST(RegistryFolderTest, EnvironmentThenSetter)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QByteArray Old = qgetenv("OVIX_REGISTRY_DIR");
    qputenv("OVIX_REGISTRY_DIR", QFile::encodeName(Dir.path()));
    EXPECT_EQ(TRegistry::StoreFolder(), Dir.path());
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey(OvixKey, true));
        Reg.WriteString(QStringLiteral("where"), QStringLiteral("env"));
    }
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("user.reg"))));
    TRegistry::SetStoreFolder(Dir.filePath(QStringLiteral("set")));
    EXPECT_EQ(TRegistry::StoreFolder(), Dir.filePath(QStringLiteral("set")));
    TRegistry::SetStoreFolder(QString());
    qunsetenv("OVIX_REGISTRY_DIR");
    EXPECT_TRUE(TRegistry::StoreFolder().endsWith(QStringLiteral("/Varnel")));
    if (!Old.isEmpty())
        qputenv("OVIX_REGISTRY_DIR", Old);
}

#include "quickview/uMyZyShellList.h"

#include "platform/files/ShellItems.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Touch(const QString &Path)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
}

QStringList Names(const TMyZyShellList &L)
{
    QStringList N;
    for (int i = 0; i < L.Count(); ++i)
        N << L.Items(i).Name;
    return N;
}

} // namespace

TEST(ShellList, NaturalCaseInsensitiveOrder)
{
    struct Case {
        const char *A, *B;
        int Sign;
    } Cases[] = {
        {"a2.jpg", "a10.jpg", -1},     {"img9", "img10", -1},   {"IMG_0010", "img_0009", 1},
        {"Apple.jpg", "banana.jpg", -1}, {"apple", "APPLE2", -1}, {"b1", "B1", 0},
        {"x01", "x1", 0},              {"10", "9", 1},          {"photo 2", "photo 10", -1},
    };
    for (const Case &C : Cases) {
        const int R = ShellCompareNames(QString::fromUtf8(C.A), QString::fromUtf8(C.B));
        if (C.Sign == 0) // equal to the collator: still a fixed, antisymmetric order
            EXPECT_EQ(R, -ShellCompareNames(QString::fromUtf8(C.B), QString::fromUtf8(C.A))) << C.A << " " << C.B;
        else
            EXPECT_EQ(R < 0 ? -1 : 1, C.Sign) << C.A << " " << C.B;
    }
}

// Names outside ASCII come where Ovix's file list puts them: after the ASCII
// names, by character, whatever the locale.
TEST(ShellList, NamesOutsideAsciiAsOvixListsThem)
{
    QTemporaryDir Dir;
    const QString D = Dir.path() + "/";
    const QStringList Files{QStringLiteral("北京.jpg"), QStringLiteral("上海.jpg"), QStringLiteral("Émile.jpg"),
                            QStringLiteral("zebra.jpg"), QStringLiteral("Apple.jpg"), QStringLiteral("동물.jpg"),
                            QStringLiteral("_x.jpg")};
    for (const QString &N : Files)
        Touch(D + N);
    const QLocale Old;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    TMyZyShellList L;
    L.SetObjectTypes(otNonFolders);
    L.SetRoot(D);
    QLocale::setDefault(Old);
    TEnumOptions Options;
    Options.Folders = false;
    Options.Sort = TFolderSort::ByName;
    QStringList Ovix;
    for (const TNamespace &N : EnumerateFolder(D, Options))
        Ovix << N.NameInFolder;
    EXPECT_EQ(Names(L), Ovix);
    EXPECT_EQ(Names(L).first(), QStringLiteral("_x.jpg"));
    EXPECT_EQ(Names(L).mid(1, 2), (QStringList{QStringLiteral("Apple.jpg"), QStringLiteral("zebra.jpg")}));
}

TEST(ShellList, FoldersFirstHiddenOnRequestAndRefillOnlyOnChange)
{
    QTemporaryDir Dir;
    const QString D = Dir.path() + "/";
    for (const char *N : {"b10.jpg", "B2.jpg", "a1.jpg", ".hidden.jpg"})
        Touch(D + N);
    QDir(D).mkdir("zsub");
    QDir(D).mkdir("Asub");

    TMyZyShellList L;
    L.SetRoot(D);
    EXPECT_EQ(Names(L), QStringList({"Asub", "zsub", "a1.jpg", "B2.jpg", "b10.jpg"}));
    EXPECT_TRUE(L.Items(0).Folder);
    EXPECT_EQ(L.ItemPath(2), D + "a1.jpg");

    TMyZyShellList Files;
    Files.SetObjectTypes(otNonFolders);
    Files.SetRoot(D);
    EXPECT_EQ(Names(Files), QStringList({"a1.jpg", "B2.jpg", "b10.jpg"}));
    TMyZyShellList Hidden;
    Hidden.SetObjectTypes(otNonFolders | otHidden);
    Hidden.SetRoot(D);
    EXPECT_EQ(Names(Hidden), QStringList({".hidden.jpg", "a1.jpg", "B2.jpg", "b10.jpg"}));

    EXPECT_EQ(Files.Populations(), 1);
    Files.SetRoot(D);
    EXPECT_EQ(Files.Populations(), 1);
    // A name differing in case is another folder on this file system.
    Files.SetRoot(Dir.path() + "/ZSUB/");
    EXPECT_EQ(Files.Populations(), 2);
    EXPECT_EQ(Files.Count(), 0);
}

TEST(ShellList, ShellListPaths)
{
    EXPECT_TRUE(IsShellListPath("/home/user/Pictures"));
    EXPECT_FALSE(IsShellListPath("relative/dir"));
    EXPECT_FALSE(IsShellListPath(""));
    const QString Cache = BrowserCacheFolder();
    EXPECT_FALSE(IsShellListPath(Cache));
    EXPECT_FALSE(IsShellListPath(Cache.chopped(1)));
    EXPECT_TRUE(IsShellListPath(Cache + "sub/"));
}

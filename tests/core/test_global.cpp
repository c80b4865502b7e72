// Global folders, the thumbnail cache, capture paths and version texts.
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"

#include "core/uZyWideLib.h"
#include "platform/classes/Registry.h"
#include "platform/rtl/DateTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

OVIX_FILE_VERSION("1.2.30.400")

TEST(Global, CompareVersionText)
{
    struct Case {
        const char *A, *B;
        int Result;
    };
    const Case Cases[] = {
        {"3.5.0.1", "3.5.0.1", 0},  {"3.5.1.0", "3.10.0.0", -1}, {"3.5.0.10", "3.5.0.9", 1},
        {"3.5.0.9", "3.5.0.10", -1}, {"3.10", "3.9", 1},          {"3.5", "3.5.0.0", 0},
        {"4", "3.99.99.99", 1},      {"", "0.0", 0},              {"x.1", "0.1", 0},
        {"1.2.3.4.5", "1.2.3.4", 1}, {" 2 .1", "2.1", 0},         {"", "0.0.0.1", -1},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(CompareVersionText(C.A, C.B), C.Result) << C.A << " vs " << C.B;
}

TEST(Global, VersionTextToFloatOrdersAsVersions)
{
    EXPECT_DOUBLE_EQ(VersionTextToFloat("3.5.4"), 3.005004);
    EXPECT_DOUBLE_EQ(VersionTextToFloat("3"), 3.0);
    EXPECT_DOUBLE_EQ(VersionTextToFloat(""), 0.0);
    EXPECT_DOUBLE_EQ(VersionTextToFloat("3.5a"), 0.0);
    const char *Ordered[] = {"3.5.0.9", "3.5.0.10", "3.5.1", "3.9", "3.10", "3.10.0.1", "4.0"};
    for (size_t I = 1; I < std::size(Ordered); ++I)
        EXPECT_LT(VersionTextToFloat(Ordered[I - 1]), VersionTextToFloat(Ordered[I])) << Ordered[I];
}

TEST(Global, FileVersionText)
{
    QTemporaryDir Dir;
    auto Make = [&](const char *Name, const QByteArray &Data) {
        QFile F(Dir.filePath(QString::fromUtf8(Name)));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        return WideToAnsiPath(F.fileName());
    };
    EXPECT_EQ(GetFileVersionText(Make("plain.so", "no version here")), "");
    // Marks are put together at run time, so this program holds only its own.
    const QByteArray Tag = QByteArray("OvixFile") + QByteArray("Version=");
    EXPECT_EQ(GetFileVersionText(Make("bad.so", Tag + "1.2" + '\0' + Tag + "1.2.3.99999" + '\0')), "");
    EXPECT_EQ(GetFileVersionText(Make("mod.so", "ELF.." + Tag + '\0' + ".." + Tag + "3.5.0.12" + '\0' + "tail")),
              "3.5.0.12");
    EXPECT_EQ(GetFileVersionText(WideToAnsiPath(Dir.filePath(QStringLiteral("missing.so")))), "");
    // Large files are read in pieces: a mark across a piece's end, and one far into the file.
    for (const qsizetype Before : {qsizetype(1 << 20) - 20, qsizetype(3 << 20) + 5})
        EXPECT_EQ(GetFileVersionText(Make("big.so", QByteArray(Before, 'x') + Tag + "3.5.7.8" + '\0')), "3.5.7.8");
    // This test program carries its own mark.
    EXPECT_EQ(GetAppVersionText(), "1.2.30.400");
}

TEST(Global, InitGlobalPaths)
{
    QTemporaryDir Home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(Home.filePath(QStringLiteral("data"))));
    SetShortDateFormat(QStringLiteral("m/d/yy"));
    InitGlobalPaths();
    EXPECT_EQ(ShortDateFormat(), QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(DateSeparator(), QLatin1Char('-'));

    const QString Exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.ProgramFolder)), QFileInfo(Exe).path() + QLatin1Char('/'));
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.WindowsFolder)), Home.filePath(QStringLiteral("data/Varnel/")));
    EXPECT_TRUE(QFileInfo(Home.filePath(QStringLiteral("data/Varnel"))).isDir());
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.PicturesFolder)), GetSpecialFolderW(CSIDL_MYPICTURES));
    EXPECT_FALSE(FolderText(FolderData.DesktopFolder).empty());
    EXPECT_FALSE(FolderText(FolderData.BrowserCacheFolder).empty());
    qunsetenv("XDG_DATA_HOME");
}

// My Pictures, My Documents and the desktop are the user's XDG folders; one that is
// unset or missing is the home folder.
TEST(Global, ProgramFolderOutsideGbk)
{
    QTemporaryDir Dir, Cache;
    const QByteArray SavedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache.path()));
    for (const QString &Name : {QStringLiteral("程序"), QStringLiteral("Größe €"), QStringLiteral("사진")}) {
        const QString Folder = Dir.filePath(Name + QStringLiteral("/bin/"));
        QDir().mkpath(Folder + QStringLiteral("dll"));
        QFile Module(Folder + QStringLiteral("dll/OvixLib.so"));
        ASSERT_TRUE(Module.open(QIODevice::WriteOnly));
        Module.write(Name.toUtf8());
        Module.close();
        QFile(Folder + QStringLiteral("dll/OvixLib.so")).copy(Folder + QStringLiteral("Ovix"));

        const AnsiString Program = AnsiProgramFolder(Folder + QStringLiteral("Ovix"));
        EXPECT_EQ(Program.back(), '/');
        QFile Reached(AnsiToWide(Program + "dll/OvixLib.so"));
        ASSERT_TRUE(Reached.open(QIODevice::ReadOnly)) << Name.toStdString();
        EXPECT_EQ(Reached.readAll(), Name.toUtf8());
    }
    if (SavedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", SavedCache);
}

TEST(Global, SpecialFoldersAreTheUserFoldersOrHome)
{
    QTemporaryDir Home;
    const QByteArray OldHome = qgetenv("HOME"), OldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(Home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.filePath(QStringLiteral("config"))));
    QDir(Home.path()).mkpath(QStringLiteral("config"));
    QDir(Home.path()).mkpath(QStringLiteral("Bilder"));
    QFile Dirs(Home.filePath(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(Dirs.open(QIODevice::WriteOnly));
    Dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n");
    Dirs.close();

    EXPECT_EQ(GetSpecialFolderW(CSIDL_MYPICTURES), Home.filePath(QStringLiteral("Bilder")));
    EXPECT_EQ(GetSpecialFolderW(CSIDL_PERSONAL), Home.path());        // set but missing
    EXPECT_EQ(GetSpecialFolderW(CSIDL_DESKTOPDIRECTORY), Home.path()); // unset, no ~/Desktop
    const TWindowFolder Saved = FolderData;
    InitGlobalPaths();
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.PicturesFolder)), Home.filePath(QStringLiteral("Bilder")));
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.DocumentsFolder)), Home.path());
    FolderData = Saved;
    qputenv("HOME", OldHome);
    if (OldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", OldConfig);
}

TEST(Global, ThumbCacheFolder)
{
    QTemporaryDir Dir;
    const TWindowFolder Saved = FolderData;
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path()) + "/");
    TRegistry::SetStoreFolder(Dir.filePath(QStringLiteral("registry")));

    const QString Default = Dir.filePath(QStringLiteral("Cache/OvixCache/Folder"));
    EXPECT_EQ(AnsiToWide(GetThumbCacheFolder()), Default);
    EXPECT_TRUE(QFileInfo(Default).isDir());

    const QString Moved = Dir.filePath(QStringLiteral("移动的缓存"));
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software\\Varnel\\Ovix"), true));
        Reg.WriteString(QStringLiteral("dbCache"), Moved);
    }
    EXPECT_EQ(AnsiToWide(GetThumbCacheFolder()), Moved + QStringLiteral("/OvixCache/Folder"));
    EXPECT_TRUE(QFileInfo(Moved + QStringLiteral("/OvixCache/Folder")).isDir());

    TRegistry::SetStoreFolder(QString());
    FolderData = Saved;
}

TEST(Global, CaptureDisplayPathAndFields)
{
    const TWindowFolder Saved = FolderData;
    SetFolderText(FolderData.CaptureFolder, WideToAnsi(QStringLiteral("/opt/ovix/屏幕捕捉")));
    EXPECT_EQ(GetCaptureDisplayPath(QStringLiteral("/opt/ovix/屏幕捕捉/a.bmp")), QStringLiteral("屏幕捕捉区//a.bmp"));
    EXPECT_EQ(GetCaptureDisplayPath(QStringLiteral("/opt/OVIX/屏幕捕捉/a.bmp")), QStringLiteral("/opt/OVIX/屏幕捕捉/a.bmp"));
    EXPECT_EQ(GetCaptureDisplayPath(QStringLiteral("/home/a.bmp")), QStringLiteral("/home/a.bmp"));

    // A path that does not fit its field leaves it empty instead of cutting it.
    EXPECT_FALSE(SetFolderText(FolderData.WorkFolder, AnsiString(OVIX_FOLDER_PATH_SIZE, 'a')));
    EXPECT_EQ(FolderText(FolderData.WorkFolder), "");
    EXPECT_TRUE(SetFolderText(FolderData.WorkFolder, AnsiString(OVIX_FOLDER_PATH_SIZE - 1, 'a')));
    EXPECT_EQ(FolderText(FolderData.WorkFolder).size(), size_t(OVIX_FOLDER_PATH_SIZE - 1));
    FolderData = Saved;
}

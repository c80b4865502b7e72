// File sizes, dates and size texts.
#include "core/uZyFileLib.h"

#include "core/uZyWideLib.h"
#include "tests/common/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void MakeFile(const QString &Name, qint64 Size)
{
    QDir().mkpath(QFileInfo(Name).path());
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QByteArray(Size, 'x'));
}

} // namespace

TEST(FileLib, FormatSizeText)
{
    struct Case {
        int64_t Size;
        const char *Text;
    };
    const Case Cases[] = {
        {1, "1 KB"},          {1024, "1 KB"},          {1025, "1 KB"},    {2047, "1 KB"},
        {2048, "2 KB"},       {1048575, "1023 KB"},    {1048576, "1.00 MB"}, {1572864, "1.50 MB"},
        {0, "0.00 MB"},       {-1048576, "-1.00 MB"},  {int64_t(5) << 30, "5120.00 MB"},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(FormatSizeText(C.Size), QString::fromUtf8(C.Text)) << C.Size;
}

TEST(FileLib, SizesOfFilesAndFolders)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("图.jpg"));
    MakeFile(File, 100);
    EXPECT_EQ(WideFileSize(File), 100);
    EXPECT_EQ(WideFileSize(Dir.path()), -1);
    EXPECT_EQ(WideFileSize(Dir.filePath(QStringLiteral("missing"))), -1);
    EXPECT_TRUE(IsFileLargerThan(File, 99));
    EXPECT_FALSE(IsFileLargerThan(File, 100));
    EXPECT_FALSE(IsFileLargerThan(Dir.filePath(QStringLiteral("missing")), -5));

    // Hidden and read-only sub-folders count too; a link out of the tree does not.
    const QString Root = Dir.filePath(QStringLiteral("tree"));
    MakeFile(Root + QStringLiteral("/a"), 10);
    MakeFile(Root + QStringLiteral("/.hidden/b"), 20);
    MakeFile(Root + QStringLiteral("/ro/c"), 30);
    QFile::setPermissions(Root + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner);
    QFile::link(Dir.path(), Root + QStringLiteral("/loop"));
    EXPECT_EQ(GetFolderSize(WideToAnsiPath(Root) + "/"), 60);
    EXPECT_EQ(GetFolderSize(WideToAnsiPath(Dir.filePath(QStringLiteral("none"))) + "/"), 0);
    EXPECT_EQ(GetFolderSize(""), 0);
    QFile::setPermissions(Root + QStringLiteral("/ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(FileLib, FileDateOrNow)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.jpg"));
    MakeFile(File, 1);
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        F.setFileTime(QDateTime(QDate(2019, 7, 8), QTime(9, 10, 11)), QFileDevice::FileModificationTime);
    }
    const TDateTime Expected = EncodeDate(2019, 7, 8) + EncodeTime(9, 10, 11, 0);
    EXPECT_NEAR(FileDateOrNow(WideToAnsiPath(File)), Expected, 1e-9);
    EXPECT_NEAR(FileDateOrNow(WideToAnsiPath(Dir.filePath(QStringLiteral("*.jpg")))), Expected, 1e-9);
    const TDateTime Before = Now();
    const TDateTime Missing = FileDateOrNow(WideToAnsiPath(Dir.filePath(QStringLiteral("none.jpg"))));
    EXPECT_GE(Missing, Before - 1e-6);
    EXPECT_LE(Missing, Now() + 1e-6);
}

// Names that are not text are read by their bytes: counted once, matched as themselves.
TEST(FileLib, LookAlikeNamesCountAndMatchAsThemselves)
{
    QTemporaryDir Dir;
    const QByteArray Root = QFile::encodeName(Dir.path()) + "/";
    const testfiles::TByteTreeRemover Remover(Root);
    ASSERT_EQ(::mkdir(QByteArray(Root + "tree").constData(), 0755), 0);
    ASSERT_TRUE(testfiles::WriteLookAlikePictures(Root + "tree/"));
    ASSERT_EQ(::mkdir(QByteArray(Root + "tree/d\xE9j\xE0").constData(), 0755), 0);
    ASSERT_TRUE(testfiles::WriteRawFile(Root + "tree/d\xE9j\xE0/in", QByteArray(1000, 'x')));
    const qint64 Pictures = testfiles::JpegBytes(64, 48).size() + testfiles::JpegBytes(160, 120).size() +
                            testfiles::JpegBytes(32, 24).size();
    EXPECT_EQ(GetFolderSize(WideToAnsiPath(Dir.filePath("tree")) + "/"), Pictures + 1000);

    // A folder holding the Latin-1 name alone: a pattern finds it, with its own date.
    const QByteArray Only = Root + "only/";
    ASSERT_EQ(::mkdir(Only.constData(), 0755), 0);
    ASSERT_TRUE(testfiles::WriteRawFile(Only + "caf\xE9.jpg", "latin-1"));
    const QDateTime When(QDate(2019, 7, 8), QTime(9, 10, 12));
    const struct timespec Times[2] = {{When.toSecsSinceEpoch(), 0}, {When.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QByteArray(Only + "caf\xE9.jpg").constData(), Times, 0), 0);
    const QString Pattern = Dir.filePath("only/caf?.JPG");
    QByteArray Found;
    EXPECT_TRUE(FindFirstEntry(Pattern, Found));
    EXPECT_EQ(Found, Only + "caf\xE9.jpg");
    EXPECT_TRUE(WideFileExists(Pattern));
    EXPECT_EQ(WideFileAge(Pattern), int32_t((2019 - 1980) << 25 | 7 << 21 | 8 << 16 | 9 << 11 | 10 << 5 | 6));
    EXPECT_NEAR(FileDateOrNow(WideToAnsiPath(Pattern)), EncodeDate(2019, 7, 8) + EncodeTime(9, 10, 12, 0), 1e-9);
    EXPECT_FALSE(FindFirstEntry(Dir.filePath("only/caf?.png"), Found));
}

// A written path stays inside its folder whatever the name says, links followed.
TEST(FileLib, PathInsideFolderResolvesAndCompares)
{
    QTemporaryDir Dir;
    const QString Root = Dir.filePath("in");
    ASSERT_TRUE(QDir().mkpath(Root + "/sub"));
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("out")));
    ASSERT_TRUE(QFile::link(Dir.filePath("out"), Root + "/away"));
    ASSERT_TRUE(QFile::link(Dir.filePath("none"), Root + "/dangling"));
    const QString Real = QFileInfo(Root).canonicalFilePath();
    struct Case {
        QString Path, Expected;
    } Cases[] = {
        {Root + "/a.jpg", Real + "/a.jpg"},
        {Root + "/sub/new/b.jpg", Real + "/sub/new/b.jpg"},
        {Root + "/sub/../c.jpg", Real + "/c.jpg"},
        {Root + "/../x.jpg", ""},
        {Root + "/sub/../../x.jpg", ""},
        {Root, ""},
        {Root + "/", ""},
        {Root + "x/a.jpg", ""},
        {"/etc/passwd", ""},
        {Root + "/away/x.jpg", ""},
        {Root + "/dangling", ""},
        {Root + "/dangling/x.jpg", ""},
        {"", ""},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(PathInsideFolder(Root, C.Path), C.Expected) << C.Path.toStdString();
    // A folder reached through a link is the folder it names.
    EXPECT_EQ(PathInsideFolder(Root + "/away", Dir.filePath("out/y.jpg")),
              QFileInfo(Dir.filePath("out")).canonicalFilePath() + "/y.jpg");
    EXPECT_EQ(PathInsideFolder("", Root + "/a.jpg"), "");
}

// File stream and wide name helpers.
#include "core/uZyWideLib.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString &Name, const QByteArray &Data)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

void SetMTime(const QString &Name, const QDateTime &Time)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    ASSERT_TRUE(F.setFileTime(Time, QFileDevice::FileModificationTime));
}

} // namespace

TEST(WideFileStream, CreatesReadsAndReportsFailures)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("图片.bin"));
    {
        TWideFileStream S(Name, fmCreate);
        S.WriteBuffer("abc", 3);
    }
    {
        TWideFileStream S(Name, fmOpenRead | fmShareDenyWrite);
        char Buf[3];
        S.ReadBuffer(Buf, 3);
        EXPECT_EQ(std::string(Buf, 3), "abc");
        EXPECT_EQ(S.GetSize(), 3);
    }
    // fmCreate empties an existing file.
    { TWideFileStream S(Name, fmCreate); }
    EXPECT_EQ(QFileInfo(Name).size(), 0);

    const QString Missing = Dir.filePath(QStringLiteral("no/such/file"));
    try {
        TWideFileStream S(Missing, fmOpenRead);
        FAIL() << "no exception";
    } catch (const ERangeError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot create file ") + Missing);
    }
    // A folder cannot be opened as a file, not even by root.
    EXPECT_THROW(TWideFileStream(Dir.path(), fmOpenWrite), ERangeError);
    EXPECT_THROW(TWideFileStream(Dir.path() + QStringLiteral("/x/y"), fmCreate), ERangeError);
}

TEST(WideFileStream, LockedFileCannotBeOpened)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("a.ini"));
    WriteFile(Name, "x");
    TWideFileStream Holder(Name, fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TWideFileStream(Name, fmOpenRead | fmShareDenyWrite), ERangeError);
}

TEST(WideLib, WideToAnsiPath)
{
    EXPECT_EQ(WideToAnsiPath(QStringLiteral("/tmp/a b/c.jpg")), "/tmp/a b/c.jpg");
    // GBK names convert exactly.
    const QString Chinese = QStringLiteral("/tmp/照片/春天.jpg");
    EXPECT_EQ(AnsiToWide(WideToAnsiPath(Chinese)), Chinese);
    EXPECT_EQ(WideToAnsiPath(Chinese), WideToAnsi(Chinese));
    // Without short names to fall back on, other names are converted lossily.
    const QString Emoji = QStringLiteral("/tmp/a\U0001F600.jpg");
    const AnsiString Lossy = WideToAnsiPath(Emoji);
    EXPECT_NE(AnsiToWide(Lossy), Emoji);
    EXPECT_NE(Lossy.find('?'), AnsiString::npos);
}

TEST(WideLib, ExistenceAndAge)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.jpg"));
    WriteFile(File, "x");
    SetMTime(File, QDateTime(QDate(2020, 5, 17), QTime(13, 45, 31)));

    EXPECT_TRUE(WideFileExists(File));
    EXPECT_FALSE(WideDirectoryExists(File));
    EXPECT_FALSE(WideFileExists(Dir.path()));
    EXPECT_TRUE(WideDirectoryExists(Dir.path()));
    EXPECT_FALSE(WideFileExists(Dir.filePath(QStringLiteral("b.jpg"))));
    EXPECT_FALSE(WideFileExists(QString()));
    EXPECT_FALSE(WideDirectoryExists(static_cast<const QChar *>(nullptr)));
    const QString DirName = Dir.path();
    EXPECT_TRUE(WideDirectoryExists(DirName.constData()));

    // Packed DOS date and time, two-second steps.
    const int32_t Expected = int32_t((40u << 25) | (5u << 21) | (17u << 16) | (13u << 11) | (45u << 5) | 15u);
    EXPECT_EQ(WideFileAge(File), Expected);
    EXPECT_EQ(WideFileAge(Dir.path()), -1);
    EXPECT_EQ(WideFileAge(Dir.filePath(QStringLiteral("b.jpg"))), -1);
    // Wildcards answer for the first match.
    EXPECT_EQ(WideFileAge(Dir.filePath(QStringLiteral("*.jpg"))), Expected);
    EXPECT_TRUE(WideFileExists(Dir.filePath(QStringLiteral("?.jpg"))));
    EXPECT_FALSE(WideFileExists(Dir.filePath(QStringLiteral("*.png"))));

    // A file dated before 1980 has no DOS age but still exists.
    SetMTime(File, QDateTime(QDate(1970, 1, 2), QTime(0, 0)));
    EXPECT_EQ(WideFileAge(File), -1);
    EXPECT_TRUE(WideFileExists(File));
}

TEST(WideLib, NameHelpers)
{
    struct Case {
        const char16_t *Name, *Ext, *Changed, *FileName, *FileExt;
    };
    const Case Cases[] = {
        {u"a", u".txt", u"a.txt", u"a", u""},
        {u"x.jpg", u".png", u"x.png", u"x.jpg", u".jpg"},
        {u"/p/photo.JPG", u".bmp", u"/p/photo.bmp", u"photo.JPG", u".JPG"},
        {u"/p/a.tar.gz", u".zip", u"/p/a.tar.zip", u"a.tar.gz", u".gz"},
        // A dot in a folder name is no extension.
        {u"/a.b/file", u".png", u"/a.b/file.png", u"file", u""},
        {u"/", u".x", u"/.x", u"/", u""},
        {u"/ab", u".x", u"/ab.x", u"ab", u""},
        {u"/p/q/", u".x", u"/p/q/.x", u"", u""},
        {u".", u".x", u"..x", u".", u"."},
    };
    for (const Case &C : Cases) {
        const QString Name = QString::fromUtf16(C.Name);
        SCOPED_TRACE(Name.toStdString());
        EXPECT_EQ(WideChangeFileExt(Name, QString::fromUtf16(C.Ext)), QString::fromUtf16(C.Changed));
        EXPECT_EQ(WideExtractFileName(Name), QString::fromUtf16(C.FileName));
        EXPECT_EQ(WideExtractFileExt(Name), QString::fromUtf16(C.FileExt));
    }
    EXPECT_EQ(WideLowerCase(QStringLiteral("ÄBC.JPG")), QStringLiteral("äbc.jpg"));
}

TEST(WideLib, StrRScan)
{
    const QString Text = QStringLiteral("a/b/c");
    const QChar *P = Text.constData();
    EXPECT_EQ(WideStrRScan(P, u'/'), P + 3);
    EXPECT_EQ(WideStrRScan(P, u'a'), P);
    EXPECT_EQ(WideStrRScan(P, u'x'), nullptr);
    EXPECT_EQ(WideStrRScan(P, QChar(0)), P + 5);
    EXPECT_EQ(WideStrRScan(nullptr, u'/'), nullptr);
}

TEST(WideLib, ParamStr)
{
    EXPECT_EQ(WideParamStr(0), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(WideParamStr(-1), WideParamStr(0));
    EXPECT_EQ(WideParamStr(100000), QString());
}

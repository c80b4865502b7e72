// File stream and wide name helpers.
#include "core/uZyWideLib.h"
#include "platform/rtl/PathAlias.h"
#include "platform/rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Alias links go to a cache folder of the test's own.
class WideToAnsiPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(FCache.path()));
    }
    void TearDown() override
    {
        if (FSavedCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", FSavedCache);
    }
    static QByteArray ReadBack(const AnsiString &Name)
    {
        QFile F(AnsiToWide(Name));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    QString Aliases() const { return FCache.path() + QStringLiteral("/Varnel/Names"); }

    QTemporaryDir FCache, FDir;
    QByteArray FSavedCache;
};

} // namespace

TEST_F(WideToAnsiPathTest, EveryNameReachesTheSameFile)
{
    struct Case {
        const char16_t *Folder, *Name;
        bool Exact; // GBK holds the whole path
    };
    const Case Cases[] = {
        {u"plain", u"a b.jpg", true},
        {u"照片", u"春天.jpg", true},
        {u"Fotos", u"Größe.jpg", false},
        {u"niños", u"niño.png", false},
        {u"사진", u"사진.jpg", false},
        {u"€", u"€.png", true}, // code page 936 holds the euro sign (0x80)
        {u"smile\U0001F600", u"\U0001F600.gif", false},
        {u"Größe", u"春天.jpg", false}, // only the folder needs an alias
        {u"照片", u"niño.png", false},
    };
    for (const Case &C : Cases) {
        const QString Folder = FDir.filePath(QString::fromUtf16(C.Folder));
        const QString File = Folder + QLatin1Char('/') + QString::fromUtf16(C.Name);
        const QByteArray Data = File.toUtf8();
        QDir().mkpath(Folder);
        WriteFile(File, Data);
        SCOPED_TRACE(File.toStdString());

        const AnsiString Ansi = WideToAnsiPath(File);
        const QString Alias = AnsiToWideRaw(Ansi);
        EXPECT_EQ(Alias == File, C.Exact);
        EXPECT_EQ(Alias, AnsiToWideRaw(WideToAnsi(Alias))) << "the name survives GBK";
        EXPECT_EQ(AnsiToWide(Ansi), File) << "converted back it is the real path";
        EXPECT_EQ(ReadBack(Ansi), Data);
        EXPECT_EQ(WideToAnsiPath(File), Ansi) << "stable";
        // The folder, with or without its slash, and a file about to be created in it.
        const AnsiString AnsiFolder = WideToAnsiPath(Folder + QLatin1Char('/'));
        EXPECT_EQ(AnsiToWide(AnsiFolder), Folder + QLatin1Char('/'));
        EXPECT_EQ(AnsiFolder.back(), '/');
        const AnsiString New = WideToAnsiPath(Folder + QStringLiteral("/new.txt"));
        WriteFile(AnsiToWideRaw(New), "n");
        EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/new.txt")).isFile());
        // A file whose own name GBK lacks keeps its extension in the alias.
        EXPECT_TRUE(Alias.endsWith(WideExtractFileExt(File)));
        if (WideFitsAnsi(QString::fromUtf16(C.Name))) {
            EXPECT_TRUE(Alias.endsWith(QString::fromUtf16(C.Name))) << "the long name is kept";
        }
    }
    // A file still to be made, in an existing folder and in one still to be made:
    // writing through the alias makes the real file, not a file among the aliases.
    for (const QString &Missing : {FDir.filePath(QStringLiteral("Fotos/nö.jpg")),
                                   FDir.filePath(QStringLiteral("Ausgabe_ö/video_ö.avi"))}) {
        SCOPED_TRACE(Missing.toStdString());
        const AnsiString Ansi = WideToAnsiPath(Missing);
        EXPECT_EQ(Ansi.find('?'), AnsiString::npos);
        EXPECT_EQ(AnsiToWide(Ansi), Missing);
        QDir().mkpath(QFileInfo(Missing).absolutePath());
        WriteFile(AnsiToWideRaw(Ansi), "new");
        QFileInfo Made(Missing);
        EXPECT_TRUE(Made.isFile() && !Made.isSymLink());
        EXPECT_FALSE(QFileInfo::exists(AnsiToWideRaw(WideToAnsi(Missing))));
    }
    // A bare name being typed names no file here: no link for it.
    const QStringList Before = QDir(Aliases()).entryList(QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(WideToAnsiPath(QStringLiteral("Kopie-Größe.jpg")), WideToAnsi(QStringLiteral("Kopie-Größe.jpg")));
    EXPECT_EQ(QDir(Aliases()).entryList(QDir::System | QDir::NoDotAndDotDot), Before);
}

TEST_F(WideToAnsiPathTest, OnlyTheProgramsOwnAliasesConvertBack)
{
    const QString File = FDir.filePath(QStringLiteral("사진.jpg"));
    WriteFile(File, "k");
    const QString Alias = AnsiToWideRaw(WideToAnsiPath(File));
    ASSERT_TRUE(Alias.startsWith(Aliases() + QLatin1Char('/')));
    // A link of the same look elsewhere, and texts that merely look like paths there.
    const QString Elsewhere = FDir.filePath(QStringLiteral("Names"));
    QDir().mkpath(Elsewhere);
    const QString Foreign = Elsewhere + QStringLiteral("/0123456789abcdef.jpg");
    ASSERT_TRUE(QFile::link(File, Foreign));
    const QString NotAnAlias = Aliases() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(QFile::link(File, NotAnAlias));
    for (const QString &Text : {Foreign, NotAnAlias, Aliases() + QStringLiteral("/0123456789abcdef.png"),
                                QStringLiteral("Names/") + QFileInfo(Alias).fileName()}) {
        EXPECT_EQ(AnsiToWide(WideToAnsi(Text)), Text);
    }
    EXPECT_EQ(AliasRealPath(Alias), File);
    // Case mapping and replacing work on the alias's own characters.
    EXPECT_EQ(AnsiLowerCase(WideToAnsi(Alias)), WideToAnsi(Alias.toLower()));
    EXPECT_TRUE(WideFitsAnsi(Alias));
}

TEST_F(WideToAnsiPathTest, MovedAliasesAreMended)
{
    const QString File = FDir.filePath(QStringLiteral("ß.jpg"));
    WriteFile(File, "one");
    const AnsiString Ansi = WideToAnsiPath(File);
    EXPECT_EQ(ReadBack(Ansi), "one");
    // An alias that points elsewhere (changed by hand) is set right.
    const QString Alias = AnsiToWideRaw(Ansi);
    ASSERT_TRUE(QFile::remove(Alias));
    ASSERT_TRUE(QFile::link(FDir.filePath(QStringLiteral("other")), Alias));
    EXPECT_EQ(WideToAnsiPath(File), Ansi);
    EXPECT_EQ(ReadBack(Ansi), "one");
    EXPECT_TRUE(QFileInfo(File).isFile());
}

// Aliases last only as long as the program that made them: what ended programs left
// is removed when the next one starts, and a running program's links are never touched,
// so a file written through one of them always lands under its real name.
TEST_F(WideToAnsiPathTest, AliasesLiveOnlyWhileTheirProgramRuns)
{
    ASSERT_TRUE(QDir().mkpath(Aliases()));
    ASSERT_EQ(::chmod(QFile::encodeName(Aliases()).constData(), 0700), 0);
    auto Link = [](const QString &Target, const QString &Name) { EXPECT_TRUE(QFile::link(Target, Name)); };
    auto Age = [](const QString &Name) {
        const timespec TwoDaysAgo[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(Name).constData(), TwoDaysAgo, AT_SYMLINK_NOFOLLOW), 0);
    };
    // The older layout: one link per name ever seen, kept for good.
    const QString Kept = FDir.filePath(QStringLiteral("사진.jpg"));
    WriteFile(Kept, "k");
    Link(Kept, Aliases() + QStringLiteral("/0123456789abcdef.jpg"));
    Link(FDir.filePath(QStringLiteral("gone.jpg")), Aliases() + QStringLiteral("/fedcba9876543210.jpg"));
    // A program that ended without cleaning up: its lock is free.
    const QString Ended = Aliases() + QStringLiteral("/run-00000000000000aa");
    ASSERT_TRUE(QDir().mkpath(Ended));
    WriteFile(Ended + QStringLiteral("/.lock"), "");
    Link(Kept, Ended + QStringLiteral("/1111111111111111.jpg"));
    // Another program still running: it holds its lock, and its alias of a file still
    // to be made is two days old.
    const QString Running = Aliases() + QStringLiteral("/run-00000000000000bb");
    ASSERT_TRUE(QDir().mkpath(Running));
    const int Lock = ::open(QFile::encodeName(Running + QStringLiteral("/.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(Lock, 0);
    ASSERT_EQ(::flock(Lock, LOCK_EX | LOCK_NB), 0);
    const QString Soon = FDir.filePath(QStringLiteral("soon_ö.jpg"));
    const QString SoonAlias = Running + QStringLiteral("/2222222222222222.jpg");
    Link(Soon, SoonAlias);
    Age(SoonAlias);

    // This program starts: its first alias makes its own run folder.
    const QString Own = AnsiToWideRaw(WideToAnsiPath(Kept));
    EXPECT_EQ(QFileInfo(QFileInfo(Own).absolutePath()).fileName().left(4), QStringLiteral("run-"));
    EXPECT_EQ(QFileInfo(Own).absolutePath().section(QLatin1Char('/'), 0, -2), Aliases());
    EXPECT_EQ(AnsiToWide(WideToAnsi(Own)), Kept);
    QStringList Left = QDir(Aliases()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    Left.removeAll(QFileInfo(QFileInfo(Own).absolutePath()).fileName());
    EXPECT_EQ(Left, QStringList{QStringLiteral("run-00000000000000bb")});

    // A third program starting now prunes too: neither running program loses a link.
    PruneAliasFolder(Aliases());
    EXPECT_TRUE(QFileInfo(Own).isSymLink());
    ASSERT_TRUE(QFileInfo(SoonAlias).isSymLink());
    WriteFile(SoonAlias, "new");
    EXPECT_TRUE(QFileInfo(Soon).isFile() && !QFileInfo(Soon).isSymLink());
    EXPECT_TRUE(QFileInfo(SoonAlias).isSymLink()) << "nothing is made among the aliases";
    EXPECT_EQ(AnsiToWide(WideToAnsi(SoonAlias)), Soon);

    // Once that program has ended, the next start removes its folder.
    ::close(Lock);
    PruneAliasFolder(Aliases());
    EXPECT_FALSE(QFileInfo::exists(Running));
    EXPECT_TRUE(QFileInfo(Own).isSymLink());

    // A program ending without destructors removes its own folder first; a later
    // alias makes the process's folder again.
    RemoveAliasRunFolders();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Own).absolutePath()));
    const QString Again = AnsiToWideRaw(WideToAnsiPath(Kept));
    EXPECT_TRUE(QFileInfo(Again).isSymLink());
    EXPECT_EQ(QFileInfo(Again).absolutePath(), QFileInfo(Own).absolutePath());
}

// A program run of its own: its aliases go when it ends.
TEST_F(WideToAnsiPathTest, AProgramTakesItsAliasesWithIt)
{
    const QString File = FDir.filePath(QStringLiteral("여행_🌸.jpg"));
    WriteFile(File, "x");
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("XDG_CACHE_HOME"), FCache.path());
    Env.insert(QStringLiteral("OVIX_TEST_CHILD_FOLDERS"), QStringLiteral("1"));
    Env.insert(QStringLiteral("OVIX_ALIAS_CHILD_FILE"), File);
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The child runs its one test whatever shard this run is.
    for (const char *Name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
        Env.remove(QString::fromLatin1(Name));
    Child.setProcessEnvironment(Env);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=WideToAnsiPathChild.DISABLED_MakesAnAlias")});
    ASSERT_TRUE(Child.waitForFinished(120000));
    const QString Out = QString::fromUtf8(Child.readAllStandardOutput());
    ASSERT_EQ(Child.exitCode(), 0) << Out.toStdString();
    const qsizetype At = Out.indexOf(QStringLiteral("ALIAS="));
    ASSERT_GE(At, 0) << Out.toStdString();
    const QString Alias = Out.mid(At + 6).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(Alias.startsWith(Aliases() + QStringLiteral("/run-"))) << Alias.toStdString();
    EXPECT_FALSE(QFileInfo(Alias).isSymLink());
    EXPECT_EQ(QDir(Aliases()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(QFileInfo(File).isFile());
}

TEST(WideToAnsiPathChild, DISABLED_MakesAnAlias)
{
    const QString File = qEnvironmentVariable("OVIX_ALIAS_CHILD_FILE");
    if (File.isEmpty())
        GTEST_SKIP();
    const QString Alias = AnsiToWideRaw(WideToAnsiPath(File));
    ASSERT_TRUE(QFileInfo(Alias).isSymLink());
    ASSERT_EQ(AnsiToWide(WideToAnsi(Alias)), File);
    printf("ALIAS=%s\n", Alias.toUtf8().constData());
    fflush(stdout);
}

TEST_F(WideToAnsiPathTest, AliasesAvoidAFolderOthersCanWrite)
{
    // The cache folder is somebody else's to write to: it is not used; the temporary
    // folder's private one is. Links in it are not followed back either.
    ASSERT_TRUE(QDir().mkpath(Aliases()));
    ASSERT_EQ(::chmod(QFile::encodeName(Aliases()).constData(), 0777), 0);
    const QString File = FDir.filePath(QStringLiteral("ñ.png"));
    WriteFile(File, "x");
    const QString Alias = AnsiToWideRaw(WideToAnsiPath(File));
    EXPECT_FALSE(Alias.startsWith(Aliases()));
    EXPECT_EQ(ReadBack(WideToAnsi(Alias)), "x");
    EXPECT_EQ(AnsiToWide(WideToAnsi(Alias)), File);
    const QString Planted = Aliases() + QStringLiteral("/0123456789abcdef.png");
    ASSERT_TRUE(QFile::link(File, Planted));
    EXPECT_EQ(AnsiToWide(WideToAnsi(Planted)), Planted);
}

// Settings and messages keep real paths: GBK where it holds them, else UTF-8.
TEST_F(WideToAnsiPathTest, StoredPathsAreRealPaths)
{
    const QString Korean = FDir.filePath(QStringLiteral("사진.jpg"));
    WriteFile(Korean, "k");
    const QString Chinese = FDir.filePath(QStringLiteral("春天.jpg"));
    EXPECT_EQ(PathToStoredText(Chinese), WideToAnsi(Chinese));
    for (const QString &Path : {Korean, AnsiToWideRaw(WideToAnsiPath(Korean))}) {
        const AnsiString Stored = PathToStoredText(Path);
        EXPECT_EQ(Stored, "utf8:" + Korean.toUtf8().toStdString());
        EXPECT_EQ(StoredTextToPath(Stored), Korean);
    }
    EXPECT_EQ(StoredTextToPath(WideToAnsi(Chinese)), Chinese);
    EXPECT_EQ(StoredTextToPath(WideToAnsiPath(Korean)), Korean);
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

// Start-up and shut-down routines of Ovix that need no window.
#include "browser/uMainStart.h"
#include "browser_support.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uStartPicture.h"
#include "core/uZyImageLoad.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "tests/common/FakeLibrary.h"
#include "tests/pictures/test_png_support.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A temporary folder that also serves as the Internet cache's parent.
struct StartFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Cache, Pictures, Picture, CachedPicture;
    void SetUp() override
    {
        Cache = Dir.path() + "/web/InternetCache";
        Pictures = Dir.path() + "/pics";
        QDir().mkpath(Cache);
        QDir().mkpath(Pictures);
        Picture = Pictures + "/a.jpg";
        CachedPicture = Dir.path() + "/web/InternetCache/b.jpg";
        WriteFile(Picture);
        WriteFile(CachedPicture);
        SetFolderText(FolderData.BrowserCacheFolder, WideToAnsiPath(Cache));
    }
    void TearDown() override { SetFolderText(FolderData.BrowserCacheFolder, AnsiString()); }
};

TEST_F(StartFixture, CommandLineTable)
{
    struct Case {
        QStringList Args;
        TStartCommand::TKind Kind;
        QString StartPath, BrowseFolder;
        int Association;
    };
    const QString Missing = Dir.path() + "/nothing.jpg";
    const Case Cases[] = {
        {{}, TStartCommand::Start, "", "", 0},
        {{Picture}, TStartCommand::Start, Picture, Pictures + "/", 0},
        {{Pictures}, TStartCommand::Start, Pictures, Pictures, 0},
        // A folder in the Internet cache: no path, the stored start folder stays.
        {{Cache}, TStartCommand::Start, "", "", 0},
        {{CachedPicture}, TStartCommand::Start, CachedPicture, Dir.path() + "/web/InternetCache/", 0},
        {{Missing}, TStartCommand::Unopenable, "", "", 0},
        {{"FA", "1"}, TStartCommand::Association, "", "", 1},
        {{"FA", "6"}, TStartCommand::Association, "", "", 6},
        {{"FA", "5"}, TStartCommand::End, "", "", 0},
        {{"FA", Picture}, TStartCommand::Start, Picture, "", 0},
        {{"fa", "1"}, TStartCommand::Start, "", "", 0},
        {{Picture, Pictures}, TStartCommand::Start, "", "", 0},
        {{Picture, Pictures, "x"}, TStartCommand::Start, "", "", 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Args.join(' ').toStdString());
        const TStartCommand R = ParseCommandLine(C.Args);
        EXPECT_EQ(R.Kind, C.Kind);
        EXPECT_EQ(R.StartPath, C.StartPath);
        EXPECT_EQ(R.BrowseFolder, C.BrowseFolder);
        EXPECT_EQ(R.AssociationCommand, C.Association);
        EXPECT_EQ(R.ArgCount, C.Args.size());
    }
    EXPECT_EQ(ParseCommandLine({Missing}).Argument, Missing);
}

TEST_F(StartFixture, InternetCacheTestTakesOnlyTheCacheFolder)
{
    // The cache folder and what lies in it; not its neighbours in the folder around it.
    EXPECT_TRUE(IsInInternetCache(CachedPicture, true));
    EXPECT_TRUE(IsInInternetCache(CachedPicture, false));
    EXPECT_TRUE(IsInInternetCache(Cache, false));
    EXPECT_FALSE(IsInInternetCache(Cache, true));
    EXPECT_FALSE(IsInInternetCache(Dir.path() + "/web/other.jpg", true));
    EXPECT_FALSE(IsInInternetCache(Dir.path() + "/web/Names/4a6a6adc1f901b99.jpg", false));
    EXPECT_FALSE(IsInInternetCache(Cache + "Old/b.jpg", false));
    EXPECT_FALSE(IsInInternetCache(Picture, true));
    SetFolderText(FolderData.BrowserCacheFolder, AnsiString());
    EXPECT_FALSE(IsInInternetCache(Picture, false));
}

// Windows of a running instance, answering from a table and recording what they got.
struct FakeWindow {
    QMap<QByteArray, int> Answers;
    QList<QByteArray> Received;
    TWindowSend Sender()
    {
        return [this](const QByteArray &Text) -> std::optional<int> {
            Received.append(Text);
            return Answers.value(Text, 0);
        };
    }
};

TEST(HandOver, SenderExchange)
{
    // The question goes to the shared library in the program folder.
    QTemporaryDir Program;
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Program.path() + "/"));
    ASSERT_TRUE(InstallFakeLibrary(Program.path()));
    FakeLibraryAnswer(1);
    const QString Path = "/tmp/x/a.jpg";
    {
        // The path goes to each window until one takes it.
        FakeWindow A, B;
        B.Answers[Path.toUtf8()] = 1;
        EXPECT_TRUE(HandOverToRunningInstance(Path, 1, {A.Sender(), B.Sender()}));
        EXPECT_EQ(A.Received, QList<QByteArray>{Path.toUtf8()});
        EXPECT_EQ(B.Received, QList<QByteArray>{Path.toUtf8()});
        // Windows that answer but do not take it (closing, a dialog open, a path
        // they refuse) or none reached at all: this one starts and opens it,
        // without a word.
        QStringList Boxes;
        SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
        FakeWindow C, D;
        EXPECT_FALSE(HandOverToRunningInstance(Path, 1, {C.Sender(), D.Sender()}));
        EXPECT_EQ(D.Received, QList<QByteArray>{Path.toUtf8()});
        const TWindowSend Gone = [](const QByteArray &) -> std::optional<int> { return std::nullopt; };
        EXPECT_FALSE(HandOverToRunningInstance(Path, 1, {Gone}));
        EXPECT_EQ(Boxes, QStringList());
        SetMessageBoxHook({});
    }
    {
        // No path: "@", the question, then "!".
        FakeWindow A;
        A.Answers["@"] = 1;
        A.Answers["!"] = 1;
        EXPECT_TRUE(HandOverToRunningInstance(QString(), 0, {A.Sender()}));
        EXPECT_EQ(A.Received, (QList<QByteArray>{"@", "!"}));
        EXPECT_EQ(FakeLibraryPromptCount(), 1);
        EXPECT_EQ(FakeLibraryLastPrompt(), (QStringList{"2 4", "Ovix提示", "Ovix已运行，是否打开已运行Ovix？"}));
        // No (or no library to ask with): this instance starts, nothing else is sent.
        FakeLibraryAnswer(2);
        FakeWindow B, C;
        B.Answers["@"] = 1;
        C.Answers["@"] = 1;
        EXPECT_FALSE(HandOverToRunningInstance(QString(), 0, {B.Sender(), C.Sender()}));
        EXPECT_EQ(B.Received, QList<QByteArray>{"@"});
        EXPECT_TRUE(C.Received.isEmpty());
    }
    {
        // Two unrelated arguments: no exchange at all.
        FakeWindow A;
        A.Answers["@"] = 1;
        EXPECT_FALSE(HandOverToRunningInstance(QString(), 2, {A.Sender()}));
        EXPECT_TRUE(A.Received.isEmpty());
    }
    FreeDllModule();
    FolderData.ProgramFolder[0] = 0;
}

TEST(WorkFolder, UniquePerRunAndRemovedByTheLastInstance)
{
    QTemporaryDir Dir;
    // Many runs in the same second never share a folder.
    QStringList Made;
    for (int I = 0; I < 50; ++I) {
        const QString Folder = CreateWorkFolder(Dir.path());
        ASSERT_FALSE(Folder.isEmpty());
        EXPECT_TRUE(Folder.startsWith(Dir.path() + "/OvixWork/"));
        EXPECT_FALSE(Made.contains(Folder));
        Made.append(Folder);
    }
    WriteFile(Made[0] + "/undo1.bmp");
    WriteFile(Made[1] + "/undo1.bmp");

    // Another instance runs: only this run's folder goes.
    RemoveWorkFolders(Made[0], true);
    EXPECT_FALSE(QDir(Made[0]).exists());
    EXPECT_TRUE(QFile::exists(Made[1] + "/undo1.bmp"));
    // The last instance empties OvixWork and keeps it.
    RemoveWorkFolders(Made[2], false);
    EXPECT_TRUE(QDir(Dir.path() + "/OvixWork").exists());
    EXPECT_TRUE(QDir(Dir.path() + "/OvixWork").isEmpty());
    // A folder outside OvixWork is never touched.
    WriteFile(Dir.path() + "/keep.txt");
    RemoveWorkFolders(Dir.path(), false);
    EXPECT_TRUE(QFile::exists(Dir.path() + "/keep.txt"));
}

// A run killed with its undo pictures in its work folder: the next start
// removes that folder, and only what a dead run made and noted.
TEST(WorkFolder, ADeadRunsFolderGoesAtTheNextStart)
{
    QTemporaryDir Dir;
    WriteFile(Dir.path() + "/outside.bmp");
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        const QByteArray Folder = QFile::encodeName(CreateWorkFolder(Dir.path()));
        QDir().mkpath(QFile::decodeName(Folder) + "/steps");
        WriteFile(QFile::decodeName(Folder) + "/steps/undo1.bmp");
        // A link inside leads out: what it leads to is not the run's.
        ::symlink(QFile::encodeName(Dir.path() + "/outside.bmp").constData(), (Folder + "/link.bmp").constData());
        if (::write(Pipe[1], Folder.constData(), size_t(Folder.size())) != Folder.size())
            ::_exit(1);
        ::raise(SIGKILL);
    }
    ::close(Pipe[1]);
    char Buffer[4096];
    const ssize_t Got = ::read(Pipe[0], Buffer, sizeof Buffer);
    ::close(Pipe[0]);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_GT(Got, 0);
    const QString Dead = QFile::decodeName(QByteArray(Buffer, int(Got)));
    ASSERT_TRUE(QFile::exists(Dead + "/steps/undo1.bmp"));
    // This run's folder, and one in the same place no run noted.
    const QString Mine = CreateWorkFolder(Dir.path());
    WriteFile(Mine + "/undo1.bmp");
    const QString Unnoted = Dir.path() + "/OvixWork/01020304-5";
    ASSERT_TRUE(QDir().mkpath(Unnoted));
    WriteFile(Unnoted + "/undo1.bmp");

    RemoveLeftTempFiles();
    EXPECT_FALSE(QFileInfo::exists(Dead));
    EXPECT_TRUE(QFile::exists(Dir.path() + "/outside.bmp"));
    EXPECT_TRUE(QFile::exists(Mine + "/undo1.bmp"));
    EXPECT_TRUE(QFile::exists(Unnoted + "/undo1.bmp"));
    // Removed at its own end, this run's folder is no longer noted.
    RemoveWorkFolders(Mine, true);
    EXPECT_FALSE(QFileInfo::exists(Mine));
}

TEST(TrimCache, AtTheLimitCutsToThirtyMegabytesBelow)
{
    constexpr qint64 MB = 1 << 20;
    struct Case {
        qint64 Size;
        int Limit;
        bool Kept;
    };
    const Case Cases[] = {{31 * MB, 31, false}, {31 * MB - 1, 31, true}, {40 * MB, 31, false}};
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Size);
        QTemporaryDir Dir;
        QDir().mkpath(Dir.path() + "/sub");
        QFile File(Dir.path() + "/sub/big.jpg");
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        ASSERT_TRUE(File.resize(C.Size));  // sparse: the size is what counts
        File.close();
        TrimCacheFolder(Dir.path(), C.Limit);
        EXPECT_EQ(QFile::exists(File.fileName()), C.Kept);
        EXPECT_TRUE(QDir(Dir.path() + "/sub").exists());
    }
    // Files are deleted only until the cache is 30 MB below the limit.
    QTemporaryDir Dir;
    for (const char *Name : {"a", "b", "c"}) {
        QFile File(Dir.path() + "/" + Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        ASSERT_TRUE(File.resize(25 * MB));
    }
    TrimCacheFolder(Dir.path(), 60);  // 75 MB: 45 MB must go, so two files
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(StartChecks, LargeFontWarningOnce)
{
    QTemporaryDir Dir;
    const QString Ini = Dir.path() + "/OvixSetup.ini";
    QStringList Shown;
    const auto Show = [&](const QString &Text) { Shown.append(Text); };
    EXPECT_FALSE(CheckLargeFonts(Ini, 96, Show));
    EXPECT_TRUE(CheckLargeFonts(Ini, 120, Show));
    EXPECT_FALSE(CheckLargeFonts(Ini, 120, Show));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].startsWith("你的Windows显示字体大小不是标准设置"));
    TmhQuickIni Read(Ini);
    EXPECT_FALSE(Read.ReadBool("Common", "CheckWinDPI", true));
}

TEST(StartChecks, UsageReportOnlyWhenOnline)
{
    QTemporaryDir Dir;
    const QString Ini = Dir.path() + "/OvixSetup.ini";
    {
        TmhQuickIni Setup(Ini);
        Setup.WriteString("Common", "Sets", "a b");
    }
    QStringList Urls;
    QString Reply;
    const auto GetText = [&](const QString &Url, int Timeout) {
        EXPECT_EQ(Timeout, 3000);
        Urls.append(Url);
        return Reply;
    };
    UsageFlags = "10000000";
    ServiceOnline = false;
    SendUsageReport(Ini, "https://msg.example", GetText);
    EXPECT_TRUE(Urls.isEmpty());

    ServiceOnline = true;
    SendUsageReport(Ini, "https://msg.example", GetText);  // empty reply: nothing stored
    Reply = "77";
    SendUsageReport(Ini, "https://msg.example", GetText);
    ServiceOnline = false;
    ASSERT_EQ(Urls.size(), 2);
    EXPECT_EQ(Urls[0], "https://msg.example/uAct.asp?t=a%20b&a=10000000");
    TmhQuickIni Read(Ini);
    EXPECT_EQ(Read.ReadString("Common", "Sets", ""), "77");
}

} // namespace

// Names the start is refused or started on are shown and reached as their own
// file: a Latin-1 name beside a text file spelled as its escape, a ".." after a
// link, a literal "*".
TEST(StartNames, EveryNameStandsForItsOwnFile)
{
    QTemporaryDir Dir;
    const QByteArray Root = QFile::encodeName(QFileInfo(Dir.path()).canonicalFilePath());
    ASSERT_TRUE(WriteRawFile(Root + "/caf\xE9.jpg", "x"));
    ASSERT_TRUE(WriteRawFile(Root + "/caf\\xE9.jpg", "x")); // a text name, spelled as the escape
    const QString Shown = QFile::decodeName(Root) + QStringLiteral("/\\x63af\\xE9.jpg");
    for (const QList<QByteArray> &Args : {QList<QByteArray>{Root + "/caf\xE9.jpg"}, QList<QByteArray>{"FA", Root + "/caf\xE9.jpg"}}) {
        const TStartCommand R = ParseCommandLine(Args);
        EXPECT_EQ(R.Kind, TStartCommand::Refused);
        EXPECT_EQ(R.Argument, UnreadableNamesMessage({Shown}));
    }
    // Nothing there by those bytes: the given name, escaped as it would be listed.
    EXPECT_EQ(ParseCommandLine(QList<QByteArray>{Root + "/caf\xE9.png"}).Argument, QFile::decodeName(Root) + "/caf\\xE9.png");

    // link/.. is the folder above the link's target, as the system resolves it.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(Root + "/real/sub")));
    ASSERT_TRUE(WriteRawFile(Root + "/real/x.jpg", "real"));
    ASSERT_TRUE(WriteRawFile(Root + "/x.jpg", "other"));
    ASSERT_EQ(::symlink(QByteArray(Root + "/real/sub").constData(), QByteArray(Root + "/link").constData()), 0);
    const QString Real = QFile::decodeName(Root) + "/real/x.jpg";
    TStartCommand R = ParseCommandLine(QList<QByteArray>{"FA", Root + "/link/../x.jpg"});
    EXPECT_EQ(R.Kind, TStartCommand::Start);
    EXPECT_EQ(R.StartPath, Real);
    R = ParseCommandLine(QList<QByteArray>{Root + "/link/../x.jpg"});
    EXPECT_EQ(R.StartPath, Real);
    EXPECT_EQ(R.BrowseFolder, QFile::decodeName(Root) + "/real/");

    // "W/*" is the file named "*" or nothing.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(Root + "/W")));
    ASSERT_TRUE(WriteRawFile(Root + "/W/a.jpg", "x"));
    EXPECT_EQ(ParseCommandLine(QList<QByteArray>{Root + "/W/*"}).Kind, TStartCommand::Unopenable);
    EXPECT_EQ(ParseCommandLine(QList<QByteArray>{"FA", Root + "/W/*"}).Kind, TStartCommand::End);
    ASSERT_TRUE(WriteRawFile(Root + "/W/*", "x"));
    R = ParseCommandLine(QList<QByteArray>{Root + "/W/*"});
    EXPECT_EQ(R.StartPath, QFile::decodeName(Root) + "/W/*");
}

// Two search results in folders whose names differ only as a Latin-1 byte and
// its escape spelled out keep two paths.
TEST(StartNames, SearchResultsInFoldersThatAreNotTextKeepTheirOwnPaths)
{
    QTemporaryDir Dir;
    const QByteArray Root = QFile::encodeName(Dir.path());
    ASSERT_EQ(::mkdir(QByteArray(Root + "/caf\xE9").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QByteArray(Root + "/caf\\xE9").constData(), 0755), 0);
    ASSERT_TRUE(WriteRawFile(Root + "/caf\xE9/x.jpg", "x"));
    ASSERT_TRUE(WriteRawFile(Root + "/caf\\xE9/x.jpg", "x"));
    const TNamespace Odd = TNamespace::FromPathBytes(Root + "/caf\xE9/x.jpg");
    const TNamespace Text = TNamespace::FromPathBytes(Root + "/caf\\xE9/x.jpg");
    EXPECT_NE(Odd.FullPath, Text.FullPath);
    EXPECT_EQ(Odd.FullPath, QFile::decodeName(Root) + "/\\x63af\\xE9/x.jpg");
    EXPECT_EQ(Text.FullPath, QFile::decodeName(Root) + "/caf\\xE9/x.jpg");
    EXPECT_EQ(Odd.PathBytes(), Root + "/caf\xE9/x.jpg");
}

// The picture given at start, decoded for the screen while the windows are
// made: the view window takes it only for the file it opens and only where it
// is reduced no more than its own decode for its box would be (it covers the box).
TEST(StartPicture, TakenOnlyForItsFileAndAMatchingReduction)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QImage Source(1800, 1200, QImage::Format_RGB32);
    for (int Y = 0; Y < Source.height(); ++Y)
        for (int X = 0; X < Source.width(); ++X)
            Source.setPixel(X, Y, qRgb(X / 8, Y / 6, (X + Y) / 12));
    const QString Jpeg = Dir.path() + "/start.jpg", Png = Dir.path() + "/start.png", Other = Dir.path() + "/other.jpg";
    ASSERT_TRUE(Source.save(Jpeg, "JPEG", 90));
    ASSERT_TRUE(Source.save(Png, "PNG"));
    ASSERT_TRUE(Source.save(Other, "JPEG", 90));
    const QSize Screen(800, 600);
    struct Case {
        const char *What;
        QString Started, Opened;
        QSize Box;
        bool Taken;
    };
    const Case Cases[] = {
        {"the JPEG at the screen's reduction", Jpeg, Jpeg, QSize(700, 500), true},
        {"a box that wants a stronger reduction", Jpeg, Jpeg, QSize(300, 200), true},
        {"a JPEG box larger than its reduction", Jpeg, Jpeg, QSize(1000, 700), false},
        {"another file", Jpeg, Other, QSize(700, 500), false},
        {"the PNG covering the box", Png, Png, QSize(700, 500), true},
        {"a PNG box larger than its reduction", Png, Png, QSize(1000, 700), false},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        BeginStartPicture(C.Started, Screen, TStartWhole::KeepAlpha);
        int W = 0, H = 0;
        std::unique_ptr<TBitmap> Taken = TakeStartPicture(C.Opened, C.Box, W, H);
        ASSERT_EQ(Taken != nullptr, C.Taken);
        // Taken or refused for its own file, it is gone.
        int W2 = 0, H2 = 0;
        EXPECT_EQ(TakeStartPicture(C.Opened, C.Box, W2, H2), nullptr);
        if (!Taken)
            continue;
        EXPECT_EQ(QSize(W, H), Source.size());
        // The decode for the screen, pixel for pixel.
        TBitmap Own;
        int OW = 0, OH = 0;
        ASSERT_TRUE(C.Opened.endsWith(".png") ? LoadPngForBox(Own, C.Opened, Screen.width(), Screen.height(), OW, OH)
                                              : LoadPictureForBoxEx(Own, C.Opened, Screen.width(), Screen.height(), OW, OH));
        ASSERT_EQ(QSize(Taken->Width(), Taken->Height()), QSize(Own.Width(), Own.Height()));
        EXPECT_LT(Taken->Width(), Source.width());
        EXPECT_TRUE(Taken->Width() >= C.Box.width() || Taken->Height() >= C.Box.height());
        ASSERT_EQ(Taken->PixelFormat(), Own.PixelFormat());
        for (int Row : {0, Own.Height() / 2, Own.Height() - 1})
            EXPECT_EQ(std::memcmp(Taken->ScanLine(Row), Own.ScanLine(Row), size_t(Own.Width()) * 3), 0) << Row;
    }
    DropStartPicture();
}

// A picture under twice the screen is loaded whole at start, as the view window
// loads it itself: its pixels, alpha and load facts, for each form it may come
// in; a box that would reduce it, or a window that loads whole what was begun
// reduced, leaves the start picture and loads its own.
TEST(StartPicture, WholeOneIsTheViewWindowsOwnLoad)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QSize Screen(800, 600);
    struct Form {
        const char *Name;
        int ColorType, Depth, Interlace; // PNG; a JPEG for ColorType -1
        QSize Size;
    };
    const Form Forms[] = {
        {"opaque.jpg", -1, 8, 0, QSize(900, 500)},      {"opaque.png", 2, 8, 0, QSize(900, 500)},
        {"rgba.png", 6, 8, 0, QSize(600, 700)},         {"interlaced.png", 2, 8, 1, QSize(301, 203)},
        {"interlaced-rgba.png", 6, 8, 1, QSize(301, 203)}, {"deep.png", 2, 16, 0, QSize(640, 480)},
        {"deep-rgba.png", 6, 16, 1, QSize(320, 240)},   {"grey-alpha.png", 4, 8, 0, QSize(200, 100)},
        {"palette.png", 3, 8, 0, QSize(200, 100)},
    };
    unsigned Seed = 5;
    for (const Form &F : Forms) {
        SCOPED_TRACE(F.Name);
        const QString File = Dir.path() + "/" + F.Name;
        if (F.ColorType < 0) {
            QImage Source(F.Size, QImage::Format_RGB32);
            for (int Y = 0; Y < Source.height(); ++Y)
                for (int X = 0; X < Source.width(); ++X)
                    Source.setPixel(X, Y, qRgb(X / 4, Y / 3, (X + Y) / 6));
            ASSERT_TRUE(Source.save(File, "JPEG", 90));
        } else {
            const pngtest::Bytes Bytes = pngtest::LibpngEncode(
                pngtest::RandomSamples(F.ColorType, F.Depth, F.Size.width(), F.Size.height(), F.Interlace, Seed++));
            QFile Out(File);
            ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
            ASSERT_EQ(Out.write(reinterpret_cast<const char *>(Bytes.data()), qint64(Bytes.size())), qint64(Bytes.size()));
        }
        TBitmap Own;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Own, File, Index, Count, 1));

        BeginStartPicture(File, Screen, TStartWhole::KeepAlpha);
        // The view's box reduces nothing: it is left for the whole load.
        int W = 0, H = 0;
        EXPECT_EQ(TakeStartPicture(File, QSize(780, 560), W, H), nullptr);
        std::unique_ptr<TBitmap> Taken = TakeWholeStartPicture(File);
        ASSERT_TRUE(Taken);
        EXPECT_EQ(TakeWholeStartPicture(File), nullptr);
        ASSERT_EQ(QSize(Taken->Width(), Taken->Height()), QSize(Own.Width(), Own.Height()));
        ASSERT_EQ(Taken->PixelFormat(), Own.PixelFormat());
        EXPECT_EQ(Taken->AlphaFormat(), Own.AlphaFormat());
        const size_t Bytes = size_t(Own.Width()) * (Own.PixelFormat() == pf32bit ? 4 : 3);
        for (int Row = 0; Row < Own.Height(); ++Row)
            ASSERT_EQ(std::memcmp(Taken->ScanLine(Row), Own.ScanLine(Row), Bytes), 0) << Row;
        const TLoadFacts &A = Taken->LoadFacts, &B = Own.LoadFacts;
        EXPECT_EQ(A.Incomplete, B.Incomplete);
        EXPECT_EQ(A.FrameCount, Count);
        EXPECT_EQ(QSize(A.FullWidth, A.FullHeight), QSize(B.FullWidth, B.FullHeight));
        EXPECT_EQ(A.Reduced, B.Reduced);
        EXPECT_EQ(A.TooBig, B.TooBig);
        EXPECT_EQ(A.Alpha, B.Alpha);
        EXPECT_EQ(A.Keyed, B.Keyed);
        EXPECT_EQ(A.TransparentColor, B.TransparentColor);
        EXPECT_EQ(A.BitsPerSample, B.BitsPerSample);
        EXPECT_EQ(A.Refusal, B.Refusal);

        // A box that reduces it: the view decodes its own, and the whole one is gone.
        BeginStartPicture(File, Screen, TStartWhole::KeepAlpha);
        EXPECT_EQ(TakeStartPicture(File, F.Size / 3, W, H), nullptr);
        EXPECT_EQ(TakeWholeStartPicture(File), nullptr);
        // One begun for OvixQView's load (a PNG on white) is not the view window's.
        BeginStartPicture(File, Screen, TStartWhole::ForBox);
        EXPECT_EQ(TakeWholeStartPicture(File), nullptr);
    }
    // Begun reduced, for a window that then loads whole (its 100% mode): gone.
    const QString Big = Dir.path() + "/big.jpg";
    QImage BigPicture(QSize(2000, 1400), QImage::Format_RGB32);
    BigPicture.fill(Qt::darkCyan);
    ASSERT_TRUE(BigPicture.save(Big, "JPEG", 90));
    BeginStartPicture(Big, Screen, TStartWhole::KeepAlpha);
    EXPECT_EQ(TakeWholeStartPicture(Big), nullptr);
    int W = 0, H = 0;
    EXPECT_EQ(TakeStartPicture(Big, QSize(700, 500), W, H), nullptr);
    DropStartPicture();
}

// General helpers: texts, fonts, file operations, launching and the scrambler.
#include "core/uZyBaseLib.h"
#include "core/uZyImageSave.h"

#include "core/uZyWideLib.h"
#include "platform/files/FileErrors.h"
#include "platform/files/TempFiles.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Random.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/FuseVolume.h"
#include "tests/common/StandInProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void MakeFile(const QString &Name, const QByteArray &Data = "x")
{
    QDir().mkpath(QFileInfo(Name).path());
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

QByteArray ReadFile(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

// Records what would have been handed to the desktop.
using UrlCatcher = TOpenerCatcher;

// Answers the file operations' questions and records them.
struct QuestionScope {
    explicit QuestionScope(bool Answer)
    {
        Previous = SetShellQuestion([this, Answer](const QString &Text) {
            Asked.append(Text);
            return Answer;
        });
    }
    ~QuestionScope() { SetShellQuestion(Previous); }
    QStringList Asked;
    TShellQuestion Previous;
};

} // namespace

TEST(BaseLib, TextHelpers)
{
    EXPECT_EQ(GetMemoText({QStringLiteral("  "), QString(), QStringLiteral("\t")}), QString());
    EXPECT_EQ(GetMemoText({QStringLiteral("  "), QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}),
              QStringLiteral("a\r\n\r\nb"));
    EXPECT_EQ(GetMemoText({QStringLiteral(" a "), QStringLiteral("  "), QStringLiteral("b")}),
              QStringLiteral(" a \r\n  \r\nb"));

    struct Pad {
        const char *Text;
        int Width;
        const char *Result;
    };
    for (const Pad &P : {Pad{"7", 3, "007"}, Pad{"1234", 3, "123"}, Pad{"123", 3, "123"}, Pad{"", 2, "00"}})
        EXPECT_EQ(PadWithZeros(QString::fromUtf8(P.Text), P.Width), QString::fromUtf8(P.Result)) << P.Text;
    EXPECT_EQ(IntToZeroPadded(12, 4), QStringLiteral("0012"));
    EXPECT_EQ(IntToZeroPadded(12345, 3), QStringLiteral("12345"));
    EXPECT_EQ(IntToZeroPadded(0, 0), QStringLiteral("0"));
    EXPECT_EQ(IntToVerticalText(2024), QStringLiteral("2\r\n0\r\n2\r\n4"));
    EXPECT_EQ(IntToVerticalText(7), QStringLiteral("7"));

    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", ".."), "a..b..c");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("Abc", "a", "x"), "Abc");
    EXPECT_EQ(WideReplaceAll(QStringLiteral("副本副本"), QStringLiteral("副本"), QStringLiteral("x")), QStringLiteral("xx"));
    EXPECT_EQ(WideReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));

    struct Tail {
        const char *Text, *Result;
    };
    for (const Tail &T : {Tail{"h/p/a.jpg", "a.jpg"}, Tail{"x?id=5", "5"}, Tail{"abc", "abc"}, Tail{"", ""},
                          Tail{"a\\b&c", "c"}, Tail{"a/", ""}})
        EXPECT_EQ(ExtractUrlTail(QString::fromUtf8(T.Text)), QString::fromUtf8(T.Result)) << T.Text;

    EXPECT_EQ(CeilToInt(1.2), 2);
    EXPECT_EQ(CeilToInt(-1.2), -1);
    EXPECT_EQ(CeilToInt(3.0), 3);
    EXPECT_EQ(CeilToInt(1e300), std::numeric_limits<int>::max());
    int A = 1, B = 2;
    SwapInt(A, B);
    EXPECT_EQ(A * 10 + B, 21);

    EXPECT_EQ(AddTrailingBackslash("/a"), "/a/");
    EXPECT_EQ(AddTrailingBackslash("/a/"), "/a/");
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(WideAddTrailingBackslash(QStringLiteral("/图")), QStringLiteral("/图/"));
    EXPECT_EQ(RemoveTrailingBackslash("/a//"), "/a/");
    EXPECT_EQ(RemoveTrailingBackslash("/a"), "/a");
}

TEST(BaseLib, FontText)
{
    TFont Font;
    Font.Name = QStringLiteral("Arial");
    Font.SetSize(12);
    Font.Style = {fsBold, fsItalic};
    Font.Color = clRed;
    const AnsiString Text = FontToString(Font, true);
    EXPECT_EQ(Text, "\"Arial\", 12, [Bold|Italic], [clRed]");
    EXPECT_EQ(FontToString(Font, false), "\"Arial\", 12, [Bold|Italic]");

    TFont Back;
    StringToFont(Text, Back, true);
    EXPECT_EQ(Back.Name, Font.Name);
    EXPECT_EQ(Back.Size(), 12);
    EXPECT_TRUE(Back.Style == Font.Style);
    EXPECT_EQ(Back.Color, clRed);

    // Colours without a name travel as hex; a Chinese font name as GBK.
    Font.Name = QStringLiteral("宋体");
    Font.Color = RGB(1, 2, 3);
    Font.Style = {fsUnderline, fsStrikeOut};
    TFont Other;
    StringToFont(FontToString(Font, true), Other, true);
    EXPECT_EQ(Other.Name, QStringLiteral("宋体"));
    EXPECT_EQ(Other.Color, RGB(1, 2, 3));
    EXPECT_TRUE(Other.Style == Font.Style);

    // Without WithColour the colour stays; a plain font has empty brackets.
    TFont Keep;
    Keep.Color = clBlue;
    StringToFont("\"Sans\", 9, [], [clRed]", Keep, false);
    EXPECT_EQ(Keep.Name, QStringLiteral("Sans"));
    EXPECT_EQ(Keep.Color, clBlue);
    EXPECT_TRUE(Keep.Style == TFontStyles());

    // A fault keeps what was read before it.
    TFont Broken;
    Broken.Style = {fsBold};
    StringToFont("\"Mono\", big, [Italic]", Broken, true);
    EXPECT_EQ(Broken.Name, QStringLiteral("Mono"));
    EXPECT_TRUE(Broken.Style == TFontStyles{fsBold});
    StringToFont("\"Mono\", 10, [Italic], [notacolour]", Broken, true);
    EXPECT_EQ(Broken.Size(), 10);
    EXPECT_TRUE(Broken.Style == TFontStyles{fsItalic});
}

TEST(BaseLib, CopyFileName)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.jpg"));
    EXPECT_EQ(GetCopyFileName(File), Dir.filePath(QStringLiteral("a_副本.jpg")));
    MakeFile(Dir.filePath(QStringLiteral("a_副本.jpg")));
    MakeFile(Dir.filePath(QStringLiteral("a_副本1.jpg")));
    EXPECT_EQ(GetCopyFileName(File), Dir.filePath(QStringLiteral("a_副本2.jpg")));
    EXPECT_EQ(GetCopyFileName(Dir.filePath(QStringLiteral("x.y/noext"))), Dir.filePath(QStringLiteral("x.y/noext_副本")));
}

TEST(BaseLib, DeletingTrees)
{
    QTemporaryDir Dir;
    const QString Outside = Dir.filePath(QStringLiteral("keep/k.txt"));
    MakeFile(Outside);
    const QString Root = Dir.filePath(QStringLiteral("tree"));
    MakeFile(Root + QStringLiteral("/ro.txt"));
    QFile::setPermissions(Root + QStringLiteral("/ro.txt"), QFile::ReadOwner);
    MakeFile(Root + QStringLiteral("/sub/.hidden"));
    MakeFile(Root + QStringLiteral("/lock/inner.txt"));
    QFile::setPermissions(Root + QStringLiteral("/lock"), QFile::ReadOwner | QFile::ExeOwner);
    // A link out of the tree is removed as a link; its target stays.
    QFile::link(Dir.filePath(QStringLiteral("keep")), Root + QStringLiteral("/link"));

    EXPECT_TRUE(ClearFolder(Root + QStringLiteral("/sub/")));
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("/sub")).isDir());
    EXPECT_TRUE(QDir(Root + QStringLiteral("/sub")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    EXPECT_TRUE(DeleteFolderTree(Root + QStringLiteral("/")));
    EXPECT_FALSE(QFileInfo::exists(Root));
    EXPECT_TRUE(QFileInfo::exists(Outside));

    EXPECT_TRUE(ClearFolder(Dir.filePath(QStringLiteral("missing/"))));
    EXPECT_FALSE(DeleteFolderTree(Dir.filePath(QStringLiteral("missing/"))));
    // An empty name is never the current folder.
    EXPECT_FALSE(DeleteFolderTree(QString()));
    EXPECT_TRUE(ClearFolder(QString()));

    const QString Single = Dir.filePath(QStringLiteral("single.txt"));
    MakeFile(Single);
    QFile::setPermissions(Single, QFile::ReadOwner);
    EXPECT_TRUE(ForceDeleteFile(Single));
    EXPECT_FALSE(QFileInfo::exists(Single));
    EXPECT_FALSE(ForceDeleteFile(Single));
    EXPECT_FALSE(ForceDeleteFile(Dir.filePath(QStringLiteral("keep"))));
}

TEST(BaseLib, TrimFolderSize)
{
    QTemporaryDir Dir;
    for (int I = 0; I < 4; ++I)
        MakeFile(Dir.filePath(QStringLiteral("f%1").arg(I)), QByteArray(100, 'x'));
    int64_t Count = 50; // below the first file's size: exactly one file goes
    EXPECT_TRUE(TrimFolderSize(Dir.path() + QLatin1Char('/'), Count));
    EXPECT_EQ(Count, -50);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 3);

    MakeFile(Dir.filePath(QStringLiteral("sub/a")), QByteArray(100, 'x'));
    Count = 1000; // more than there is: every file goes, folders stay
    EXPECT_TRUE(TrimFolderSize(Dir.path() + QLatin1Char('/'), Count));
    EXPECT_EQ(Count, 600);
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("sub"))).isDir());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 0);
}

TEST(BaseLib, ShellCopyAndMove)
{
    QTemporaryDir Dir;
    const QString Src = Dir.filePath(QStringLiteral("src"));
    const QString Dst = Dir.filePath(QStringLiteral("dst"));
    MakeFile(Src + QStringLiteral("/a.jpg"), "new-a");
    MakeFile(Src + QStringLiteral("/b.jpg"), "new-b");
    MakeFile(Src + QStringLiteral("/folder/c.jpg"), "new-c");
    MakeFile(Dst + QStringLiteral("/a.jpg"), "old-a");

    TStringList Files;
    for (const char *Name : {"a.jpg", "b.jpg", "folder"})
        Files.Add(WideToAnsiPath(Src + QLatin1Char('/') + QString::fromUtf8(Name)));

    {
        // Not silent, and the user keeps the existing file.
        QuestionScope Q(false);
        QString Why;
        EXPECT_FALSE(ShellCopyFiles(Files, Dst, false, false, nullptr, &Why));
        EXPECT_EQ(Why, QString()); // the user's no is no system error
        EXPECT_EQ(Q.Asked.size(), 1);
        EXPECT_TRUE(Q.Asked.value(0).startsWith(QStringLiteral("该文件已存在，请确定是否覆盖？")));
    }
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/a.jpg")), "old-a");
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/b.jpg")), "new-b");
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/folder/c.jpg")), "new-c");

    // Without anyone to ask, nothing is replaced.
    const TShellQuestion Installed = SetShellQuestion(nullptr);
    EXPECT_FALSE(ShellCopyFiles(Files, Dst, false, false));
    SetShellQuestion(Installed);
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/a.jpg")), "old-a");

    // Silent copies replace.
    EXPECT_TRUE(ShellCopyFiles(Files, Dst, false, true));
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/a.jpg")), "new-a");
    EXPECT_EQ(ReadFile(Src + QStringLiteral("/a.jpg")), "new-a");

    // A copy into the file's own folder gets the copy name.
    TStringList One;
    One.Add(WideToAnsiPath(Src + QStringLiteral("/a.jpg")));
    EXPECT_TRUE(ShellCopyFiles(One, Src, false, true));
    EXPECT_EQ(ReadFile(Src + QStringLiteral("/a_副本.jpg")), "new-a");

    // Moving, with the user agreeing to replace.
    MakeFile(Dst + QStringLiteral("/b.jpg"), "old-b");
    MakeFile(Src + QStringLiteral("/b.jpg"), "moved-b");
    {
        QuestionScope Q(true);
        EXPECT_TRUE(ShellCopyFiles(Files, Dst, true, false));
    }
    EXPECT_FALSE(QFileInfo::exists(Src + QStringLiteral("/b.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Src + QStringLiteral("/folder")));
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/b.jpg")), "moved-b");
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/folder/c.jpg")), "new-c");

    // A missing source or a missing target folder fails.
    EXPECT_FALSE(ShellCopyFiles(One, Dir.filePath(QStringLiteral("nowhere")), false, true));
    EXPECT_EQ(QDir(Dst).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary files left
}

// A target disk that fills up: the reason is given, no part is left and the
// moved file stays where it was.
TEST(BaseLib, ShellCopyOntoAFullDiskSaysWhy)
{
    QTemporaryDir Dir;
    QTemporaryDir Other(QStringLiteral("/dev/shm/ovix-copy-XXXXXX"));
    if (!Other.isValid())
        GTEST_SKIP() << "no second file system";
    const QString Src = Dir.filePath(QStringLiteral("big.jpg"));
    MakeFile(Src, QByteArray(8192, 'b'));
    TStringList Files;
    Files.Add(WideToAnsiPath(Src));
    for (const bool Move : {false, true}) {
        QStringList Stayed;
        QString Why;
        bool Ok;
        {
            const TFileSizeLimit Full(1024);
            Ok = ShellCopyFiles(Files, Other.path(), Move, true, &Stayed, &Why);
        }
        EXPECT_FALSE(Ok) << Move;
        EXPECT_EQ(Stayed, QStringList{Src}) << Move;
        // The reason and the file it stopped at.
        EXPECT_EQ(Why, FileErrorText(EFBIG) + QStringLiteral("：") + Other.path() + QStringLiteral("/big.jpg")) << Move;
        EXPECT_EQ(ReadFile(Src), QByteArray(8192, 'b')) << Move;
        EXPECT_TRUE(QDir(Other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << Move;
    }
}

// A copy killed in the middle of its file: the file it replaces is whole, and
// the next start removes what the kill left.
TEST(BaseLib, ShellCopyKilledMidFileLeavesNoPart)
{
    QTemporaryDir Dir;
    const QString Src = Dir.filePath(QStringLiteral("src/big.jpg")), Dst = Dir.filePath(QStringLiteral("dst"));
    MakeFile(Src, QByteArray(8192, 'b'));
    MakeFile(Dst + QStringLiteral("/big.jpg"), "old");
    TStringList Files;
    Files.Add(WideToAnsiPath(Src));
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        const rlimit NoCore{0, 0}, Limit{4000, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &NoCore);
        ::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        ShellCopyFiles(Files, Dst, false, true);
        ::_exit(0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
    EXPECT_EQ(ReadFile(Dst + QStringLiteral("/big.jpg")), "old");
    RemoveLeftTempFiles();
    EXPECT_EQ(QDir(Dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("big.jpg")});
}

TEST(BaseLib, ShellDeleteToTrash)
{
    QTemporaryDir Dir;
    // Home and data folder on the file's own file system, so the home trash is used.
    const QByteArray OldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(Dir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("data"))));
    const QString File = Dir.filePath(QStringLiteral("gone.jpg"));
    MakeFile(File);
    QFile::setPermissions(File, QFile::ReadOwner);
    {
        QuestionScope Q(false);
        EXPECT_FALSE(ShellDeleteFile(File, false));
        EXPECT_EQ(Q.Asked.size(), 1);
    }
    EXPECT_TRUE(QFileInfo::exists(File));
    const TShellQuestion Installed = SetShellQuestion(nullptr);
    EXPECT_FALSE(ShellDeleteFile(File, false)); // nobody to ask
    SetShellQuestion(Installed);
    EXPECT_TRUE(ShellDeleteFile(File, true));
    EXPECT_FALSE(QFileInfo::exists(File));
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("data/Trash/files/gone.jpg"))));
    // The read-only picture comes back from the trash read-only.
    struct stat St;
    ASSERT_EQ(::stat(QFile::encodeName(Dir.filePath(QStringLiteral("data/Trash/files/gone.jpg"))).constData(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, 0400u);
    // A read-only folder goes whole.
    const QString Folder = Dir.filePath(QStringLiteral("album"));
    MakeFile(Folder + QStringLiteral("/a.jpg"));
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0555), 0);
    EXPECT_TRUE(ShellDeleteFile(Folder, true));
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("data/Trash/files/album/a.jpg"))));
    EXPECT_FALSE(ShellDeleteFile(File, true));
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", OldHome);
}

// On a card whose top folder cannot hold a trash, Delete says so and deletes
// for good only when the user agrees; copies and moves onto the card and
// within it arrive whole, and a name the card cannot hold is refused with its
// reason.
TEST(BaseLib, ShellRoadsOnACard)
{
    QTemporaryDir Dir;
    TFuseVolume Card(TFuseVolume::Fat, Dir.filePath(QStringLiteral("card")));
    if (!Card.Mounted())
        GTEST_SKIP() << "no card volume: " << Card.SkipReason().toStdString();
    const QString Root = Card.Path();
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("data"))));
    MakeFile(Dir.filePath(QStringLiteral("local/a.jpg")), "a picture");
    MakeFile(Dir.filePath(QStringLiteral("local/DCIM/100/b.jpg")), "in a folder");
    MakeFile(Dir.filePath(QStringLiteral("local/what?.jpg")), "asks");
    TStringList Files;
    for (const char *Name : {"a.jpg", "DCIM"})
        Files.Add(WideToAnsiPath(Dir.filePath(QStringLiteral("local/")) + QString::fromUtf8(Name)));
    EXPECT_TRUE(ShellCopyFiles(Files, Root, false, true));
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/a.jpg")), "a picture");
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/DCIM/100/b.jpg")), "in a folder");

    TStringList Odd;
    Odd.Add(WideToAnsiPath(Dir.filePath(QStringLiteral("local/what?.jpg"))));
    QString Why;
    EXPECT_FALSE(ShellCopyFiles(Odd, Root, false, true, nullptr, &Why));
    EXPECT_EQ(Why, FileErrorText(EILSEQ) + QStringLiteral("：") + Root + QStringLiteral("/what?.jpg"));

    // A folder moved within the card keeps what it holds.
    QDir().mkpath(Root + QStringLiteral("/Backup"));
    TStringList Folder;
    Folder.Add(WideToAnsiPath(Root + QStringLiteral("/DCIM")));
    EXPECT_TRUE(ShellCopyFiles(Folder, Root + QStringLiteral("/Backup"), true, true));
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/Backup/DCIM/100/b.jpg")), "in a folder");
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("/DCIM")));

    // No trash can be made on the card.
    MakeFile(Root + QStringLiteral("/.Trash-") + QString::number(::getuid()), "not a folder");
    const QString File = Root + QStringLiteral("/a.jpg");
    for (const bool Agree : {false, true}) {
        QuestionScope Q(Agree);
        bool Refused = false;
        EXPECT_EQ(ShellDeleteFile(File, true, &Refused, &Why), Agree);
        EXPECT_EQ(Refused, !Agree);
        ASSERT_EQ(Q.Asked.size(), 1);
        EXPECT_TRUE(Q.Asked[0].startsWith(QStringLiteral("“a.jpg”无法放入回收站：该文件所在的磁盘上没有可用的回收站")))
            << Q.Asked[0].toStdString();
        EXPECT_EQ(QFileInfo::exists(File), !Agree);
    }
    QuestionScope Yes(true);
    EXPECT_TRUE(ShellDeleteFile(Root + QStringLiteral("/Backup"), true));
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("/Backup")));
    qunsetenv("XDG_DATA_HOME");
}

// The FAT driver through FUSE holds ASCII names only: a copy and a save under
// a Chinese name say the card cannot hold the name, and leave nothing there.
TEST(BaseLib, ANameTheCardCannotHoldIsSaidAsSuch)
{
    QTemporaryDir Dir;
    TFuseVolume Card(TFuseVolume::Fat, Dir.filePath(QStringLiteral("card")));
    if (!Card.Mounted())
        GTEST_SKIP() << "no card volume: " << Card.SkipReason().toStdString();
    const QString Root = Card.Path();
    const QString Name = QStringLiteral("假期_副本.jpg");
    MakeFile(Dir.filePath(QStringLiteral("local/")) + Name, "a picture");
    TStringList Files;
    Files.Add(WideToAnsiPath(Dir.filePath(QStringLiteral("local/")) + Name));
    QString Why;
    EXPECT_FALSE(ShellCopyFiles(Files, Root, false, true, nullptr, &Why));
    EXPECT_EQ(Why, FileErrorText(EILSEQ) + QStringLiteral("：") + Root + QStringLiteral("/") + Name);

    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(16, 16);
    EXPECT_FALSE(SavePictureFile(Picture, Root + QStringLiteral("/") + Name, 1, QString(), 5, 0, 0));
    EXPECT_EQ(LastSaveFailure(), FileErrorText(EILSEQ));
    EXPECT_EQ(QDir(Root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(BaseLib, OpenUrlInBrowserOpensOnlyWebAddresses)
{
    UrlCatcher Catcher;
    struct Case {
        const char *Url;
        const char *Opened; // nullptr: refused
    };
    const Case Cases[] = {
        {"www.example.com/a", "http://www.example.com/a"},
        {"HTTP://Example.com/x", "http://example.com/x"},
        {"localhost:8080/p", "http://localhost:8080/p"},
        {"www.example.com/?u=http://other", "http://www.example.com/?u=http://other"},
        {"mailto:a@example.com", nullptr},
        {"https://example.com/s?q=1", "https://example.com/s?q=1"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"", nullptr},
        {"ftp://host/file", nullptr},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Url);
        Catcher.Opened.clear();
        const bool Opened = OpenUrlInBrowser(C.Url);
        EXPECT_EQ(Opened, C.Opened != nullptr);
        if (C.Opened) {
            ASSERT_EQ(Catcher.Opened.size(), 1);
            EXPECT_EQ(Catcher.Opened[0], QUrl(QString::fromUtf8(C.Opened)));
        } else {
            EXPECT_TRUE(Catcher.Opened.isEmpty());
        }
    }
}

TEST(BaseLib, ExecuteFile)
{
    UrlCatcher Catcher;
    QTemporaryDir Dir;
    const QString Doc = Dir.filePath(QStringLiteral("说明 1.txt"));
    MakeFile(Doc);
    EXPECT_GT(ExecuteFileW(Doc, QStringLiteral("open"), QString(), QString(), 1), 32);
    ASSERT_EQ(Catcher.Opened.size(), 1);
    EXPECT_EQ(Catcher.Opened[0], QUrl::fromLocalFile(Doc));

    EXPECT_EQ(ExecuteFileW(Dir.filePath(QStringLiteral("none")), QStringLiteral("open"), QString(), QString(), 1), SE_ERR_FNF);
    EXPECT_EQ(ExecuteFileW(Doc, QStringLiteral("print"), QString(), QString(), 1), SE_ERR_NOASSOC);
    EXPECT_EQ(ExecuteFileW(QStringLiteral("javascript:alert(1)"), QString(), QString(), QString(), 1), SE_ERR_ACCESSDENIED);
    EXPECT_GT(ExecuteFileW(QStringLiteral("https://example.com/"), QStringLiteral("open"), QString(), QString(), 1), 32);
    EXPECT_EQ(Catcher.Opened.size(), 2);

    // A program gets its parameters as arguments; nothing passes through a shell.
    const QString Out = Dir.filePath(QStringLiteral("args.txt"));
    const QString Script = Dir.filePath(QStringLiteral("prog.sh"));
    MakeFile(Script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT_FILE\"\npwd >> \"$OUT_FILE\"\n");
    QFile::setPermissions(Script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("OUT_FILE", QFile::encodeName(Out));
    EXPECT_GT(ExecuteFileW(Script, QStringLiteral("open"), QStringLiteral("\"/tmp/My Pictures/a.jpg\" 3 ;rm$(x)"), Dir.path(), 1),
              32);
    QElapsedTimer Wait;
    Wait.start();
    while (!ReadFile(Out).contains('\n') && Wait.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(ReadFile(Out), QByteArray("[/tmp/My Pictures/a.jpg][3][;rm$(x)]") + QFile::encodeName(Dir.path()) + "\n");
    qunsetenv("OUT_FILE");
}

TEST(BaseLib, ScramblerKeepsLengthAndLineBytes)
{
    SetRandSeed(12345);
    AnsiString All;
    for (int B = 0; B < 256; ++B)
        All += char(B);
    for (const AnsiString &Text : {All, AnsiString("abc"), WideToAnsi(QStringLiteral("插件说明")), AnsiString()}) {
        for (uint16_t Seed : {uint16_t(1), uint16_t(777), uint16_t(65535)}) {
            const AnsiString S = ScrambleText(Text, Seed);
            ASSERT_EQ(S.size(), Text.size());
            for (size_t I = 0; I < S.size(); ++I) {
                const bool Kept = Text[I] == '\0' || Text[I] == '\n' || Text[I] == '\r';
                if (Kept)
                    EXPECT_EQ(S[I], Text[I]);
                else
                    EXPECT_TRUE(S[I] != '\0' && S[I] != '\n' && S[I] != '\r') << I;
            }
            EXPECT_EQ(UnscrambleText(S, Seed), Text);
        }
    }
    EXPECT_NE(ScrambleText("abcdef", 1), "abcdef");
    EXPECT_NE(ScrambleText("abcdef", 1), ScrambleText("abcdef", 2));

    // Seed 0 draws a four-digit seed and puts it in front.
    const AnsiString WithSeed = ScrambleText("hello", 0);
    const size_t Dash = WithSeed.find('-');
    ASSERT_EQ(Dash, 4u);
    EXPECT_EQ(WithSeed.size(), 10u);
    EXPECT_EQ(UnscrambleText(WithSeed, 0), "hello");
    EXPECT_EQ(ScrambleText("", 0).size(), 5u);
    EXPECT_EQ(UnscrambleText("no prefix", 0), "");
    EXPECT_EQ(UnscrambleText("99999999-abc", 0), "");
}


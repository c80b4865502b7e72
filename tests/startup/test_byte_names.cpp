// Names that are not UTF-8 (a Latin-1 "café.jpg") beside their look-alikes
// (the same name with U+FFFD): every road into the program reaches exactly the
// file the user chose, or refuses it, and no file changes but the one a command
// meant. Each road reads back the md5 of every file.
#include "tests/startup/OvixStartFixture.h"

#include "browser/uMainStart.h"
#include "core/uZyConfig.h"
#include "core/uZyImageSave.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace startup_test_byte_names {

namespace {

void Settle()
{
    for (int Round = 0; Round < 3; ++Round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QByteArray ReadBytes(const QByteArray &Path)
{
    QByteArray Data;
    const int Fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return Data;
    char Buffer[65536];
    for (ssize_t Got; (Got = ::read(Fd, Buffer, sizeof Buffer)) > 0;)
        Data.append(Buffer, Got);
    ::close(Fd);
    return Data;
}

// Relative path (bytes) -> md5 of every file below Root; folders as "<dir>".
QMap<QByteArray, QByteArray> Tree(const QByteArray &Root, const QByteArray &Below = QByteArray())
{
    QMap<QByteArray, QByteArray> Files;
    DIR *Dir = ::opendir((Root + Below).constData());
    if (!Dir)
        return Files;
    while (dirent *E = ::readdir(Dir)) {
        const QByteArray Name(E->d_name);
        if (Name == "." || Name == "..")
            continue;
        const QByteArray Rel = Below + '/' + Name;
        struct stat St;
        if (::lstat((Root + Rel).constData(), &St) != 0)
            continue;
        if (S_ISDIR(St.st_mode)) {
            Files[Rel] = "<dir>";
            Files.insert(Tree(Root, Rel));
        } else {
            Files[Rel] = QCryptographicHash::hash(ReadBytes(Root + Rel), QCryptographicHash::Md5).toHex();
        }
    }
    ::closedir(Dir);
    return Files;
}

std::string Listed(const QMap<QByteArray, QByteArray> &Files)
{
    std::string Text;
    for (auto It = Files.begin(); It != Files.end(); ++It)
        Text += EscapedFileName(It.key()).toStdString() + " " + It.value().toStdString() + "\n";
    return Text;
}

} // namespace

class ByteNames : public OvixStart {
protected:
    void BeforeServices() override
    {
        FSavedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Dir.path() + "/cache"));
        Root = QFile::encodeName(Dir.path() + "/home");
        Pics = Root + "/pics";
        ASSERT_EQ(::mkdir(Root.constData(), 0700), 0);
        ASSERT_EQ(::mkdir(Pics.constData(), 0700), 0);
        Latin1 = Pics + "/caf\xE9.jpg";
        LookAlike = Pics + "/caf\xEF\xBF\xBD.jpg";
        MakePicture(Latin1, 64, 48);
        MakePicture(LookAlike, 160, 120);
        LatinFolder = Pics + "/mapp\xE9";
        LookAlikeFolder = Pics + "/mapp\xEF\xBF\xBD";
        ASSERT_EQ(::mkdir(LatinFolder.constData(), 0700), 0);
        ASSERT_EQ(::mkdir(LookAlikeFolder.constData(), 0700), 0);
        MakePicture(LatinFolder + "/in.jpg", 20, 10);
        MakePicture(LookAlikeFolder + "/in.jpg", 30, 10);
        Before = Tree(Root);
    }
    void TearDown() override
    {
        OvixStart::TearDown();
        // The temporary folder cannot remove names it cannot decode.
        for (const QByteArray &Path : {Latin1, LatinFolder + "/in.jpg", LatinFolder})
            ::remove(Path.constData());
        if (FSavedCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", FSavedCache);
    }
    // A JPEG of the size given at the path's bytes.
    void MakePicture(const QByteArray &Path, int Width, int Height)
    {
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(Width, Height);
        Picture.Canvas().Brush.Color = TColor(0x204060 + Width);
        Picture.Canvas().FillRect(QRect(0, 0, Width, Height));
        const QString Made = Dir.path() + "/made.jpg";
        ASSERT_TRUE(SavePictureFile(Picture, Made, 0, QString(), 5, 0, 0));
        ASSERT_EQ(::rename(QFile::encodeName(Made).constData(), Path.constData()), 0) << errno;
    }
    void ExpectUnchanged() const { EXPECT_EQ(Listed(Tree(Root)), Listed(Before)); }

    QByteArray Root, Pics, Latin1, LookAlike, LatinFolder, LookAlikeFolder;
    QMap<QByteArray, QByteArray> Before;
    QByteArray FSavedCache;
};

// A first start with the name as argument (absolute or relative; a file or a
// folder) is refused with the list's message, naming the path escaped; the
// look-alike itself still opens as ever.
TEST_F(ByteNames, FirstStartTakesTheArgumentsBytes)
{
    const QByteArray Cwd = QFile::encodeName(QDir::currentPath());
    ASSERT_EQ(::chdir(Pics.constData()), 0);
    struct Case {
        QByteArray Given, Shown;
    };
    const QString Escaped = QFile::decodeName(Pics) + QStringLiteral("/caf\\xE9.jpg");
    const Case Cases[] = {
        {Latin1, Latin1},
        {"caf\xE9.jpg", Latin1},
        {LatinFolder, LatinFolder},
        {"./mapp\xE9", Pics + "/./mapp\xE9"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(EscapedFileName(C.Given).toStdString());
        QByteArray Program("Ovix");
        QByteArray Arg = C.Given;
        char *Argv[] = {Program.data(), Arg.data(), nullptr};
        const TStartCommand Command = ParseCommandLine(StartArguments(2, Argv));
        EXPECT_EQ(Command.Kind, TStartCommand::Refused);
        EXPECT_EQ(Command.Argument, UnreadableNamesMessage({EscapedFileName(C.Shown)}));
        EXPECT_TRUE(Command.StartPath.isEmpty());
        EXPECT_TRUE(Command.BrowseFolder.isEmpty());
        EXPECT_FALSE(Command.Argument.contains(QChar(0xFFFD)));
    }
    EXPECT_TRUE(ParseCommandLine(QList<QByteArray>{Latin1}).Argument.contains(Escaped));
    // "FA" with a file, as the association hands one over.
    EXPECT_EQ(ParseCommandLine(QList<QByteArray>{"FA", Latin1}).Kind, TStartCommand::Refused);
    // A name of that kind that is not there: unopenable, named escaped.
    const TStartCommand Missing = ParseCommandLine(QList<QByteArray>{Pics + "/gon\xE9.jpg"});
    EXPECT_EQ(Missing.Kind, TStartCommand::Unopenable);
    EXPECT_EQ(Missing.Argument, QFile::decodeName(Pics) + QStringLiteral("/gon\\xE9.jpg"));
    // The look-alike is a file of its own and opens as itself.
    const TStartCommand Own = ParseCommandLine(QList<QByteArray>{LookAlike});
    EXPECT_EQ(Own.Kind, TStartCommand::Start);
    EXPECT_EQ(QFile::encodeName(Own.StartPath), LookAlike);
    const TStartCommand OwnFolder = ParseCommandLine(QList<QByteArray>{"mapp\xEF\xBF\xBD"});
    EXPECT_EQ(QFile::encodeName(OwnFolder.BrowseFolder), LookAlikeFolder);
    ASSERT_EQ(::chdir(Cwd.constData()), 0);
    ExpectUnchanged();
}

// A second start hands the path over as its bytes: the running window refuses
// a path that is no text with the list's message and opens nothing; the
// look-alike handed over opens as itself.
TEST_F(ByteNames, SecondStartHandsTheBytesOver)
{
    Main->show();
    const QString Folder = OvixConfig.BrowseFolder;
    for (const QByteArray &Path : {Latin1, LatinFolder}) {
        SCOPED_TRACE(EscapedFileName(Path).toStdString());
        Boxes.clear();
        for (const QByteArray &Sent : {QByteArray("utf8:") + Path, Path}) {
            EXPECT_EQ(Main->WMCopyData(Sent), 1);
            Settle();
        }
        ASSERT_EQ(Boxes.size(), 2);
        EXPECT_EQ(Boxes[0], UnreadableNamesMessage({EscapedFileName(Path)}));
        EXPECT_FALSE(ViewWindowShown());
        EXPECT_TRUE(MyViewContent.ViewInfo.FileName.isEmpty());
        EXPECT_EQ(OvixConfig.BrowseFolder, Folder);
    }
    // The start's own wiring: a refused path is never handed over.
    const TStartCommand Command = ParseCommandLine(QList<QByteArray>{Latin1});
    QList<QByteArray> Handed;
    const TWindowSend Window = [&](const QByteArray &Text) -> std::optional<int> {
        Handed << Text;
        return Main->WMCopyData(Text);
    };
    EXPECT_EQ(Command.Kind, TStartCommand::Refused);
    // The look-alike goes over as its own UTF-8 and opens as itself.
    const TStartCommand Own = ParseCommandLine(QList<QByteArray>{LookAlike});
    EXPECT_TRUE(HandOverToRunningInstance(Own.StartPath, Own.ArgCount, {Window}));
    ASSERT_EQ(Handed.size(), 1);
    EXPECT_EQ(Handed[0], "utf8:" + LookAlike);
    Settle();
    EXPECT_EQ(QFile::encodeName(MyViewContent.ViewInfo.FileName), LookAlike);
    if (View->isVisible())
        View->close();
    Settle();
    ExpectUnchanged();
}

} // namespace startup_test_byte_names

// Names that are not UTF-8 (a Latin-1 "café.jpg") beside their look-alikes
// (the same name with U+FFFD): every road into the program reaches exactly the
// file the user chose, or refuses it, and no file changes but the one a command
// meant. Each road reads back the md5 of every file.
#include "tests/startup/OvixStartFixture.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TreeClick.h"

#include "browser/uMainStart.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/StringList.h"
#include "core/uZyConfig.h"
#include "core/uZyImageSave.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "controls/thumblist/OLEListview.h"
#include "tests/common/SettleEvents.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QKeyEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QMap>

#include <functional>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace startup_test_byte_names {

namespace {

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
            Files[Rel] = QCryptographicHash::hash(testfiles::ReadRawFile(Root + Rel), QCryptographicHash::Md5).toHex();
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
        RemoveTreeBytes(Root);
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
        {"./mapp\xE9", Pics + "/mapp\xE9"},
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

// Dropped addresses on the main window, the view window and the file list:
// a local path is taken by its bytes, so the Latin-1 file is refused as
// itself and its look-alike opens only when it was dropped; everything left
// out is named in one message once the drop is over.
TEST_F(ByteNames, DropsTakeTheDroppedBytesAndNameWhatTheyLeaveOut)
{
    const QByteArray Latin1Url = "file://" + Latin1.toPercentEncoding("/");
    const QByteArray LookAlikeUrl = "file://" + LookAlike.toPercentEncoding("/");
    const QString Latin1Shown = QFile::decodeName(Pics) + QStringLiteral("/caf\\xE9.jpg");
    const QString LookAlikeText = QFile::decodeName(LookAlike);
    struct Case {
        QByteArray List;
        bool OpensLookAlike;
        QList<TDropRefusal> Named;
    } Cases[] = {
        {Latin1Url, false, {{TDropRefusal::NotText, Latin1Shown}}},
        {Latin1Url + "\r\n" + LookAlikeUrl, true, {{TDropRefusal::NotText, Latin1Shown}}},
        {"file://localhost" + LookAlike.toPercentEncoding("/"), true, {}},
        {"file://otherhost" + LookAlike.toPercentEncoding("/") + "\r\ncaf%EF%BF%BD.jpg\r\n" + LookAlikeUrl + "%00",
         false,
         {{TDropRefusal::NotLocal, "file://otherhost" + LookAlikeText},
          {TDropRefusal::NotLocal, QStringLiteral("caf\uFFFD.jpg")},
          {TDropRefusal::NulByte, LookAlikeText + "\\x00"}}},
    };
    // As a drag of the platform arrives: enter, move, drop.
    auto Drop = [](QWidget *Onto, QPoint At, const QByteArray &List, Qt::KeyboardModifiers Keys = Qt::NoModifier) {
        QMimeData Data;
        Data.setData("text/uri-list", List);
        const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent Enter(At, Actions, &Data, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Onto, &Enter);
        QDragMoveEvent Move(At, Actions, &Data, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Onto, &Move);
        QDropEvent Event(At, Actions, &Data, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Onto, &Event);
        return Event.isAccepted();
    };
    const QString Small = ShowSmallPicture();
    for (QWidget *Onto : {static_cast<QWidget *>(Main.get()), static_cast<QWidget *>(View)}) {
        for (const Case &C : Cases) {
            SCOPED_TRACE(Onto->objectName().toStdString() + " " + EscapedFileName(C.List).toStdString());
            ASSERT_TRUE(View->ShowViewWindow(-1, Small));
            Boxes.clear();
            EXPECT_TRUE(Drop(Onto, QPoint(5, 5), C.List));
            EXPECT_TRUE(Boxes.isEmpty()) << "named before the drop was over";
            Settle();
            const QByteArray Shown = QFile::encodeName(MyViewContent.ViewInfo.FileName);
            EXPECT_EQ(Shown, C.OpensLookAlike ? LookAlike : QFile::encodeName(Small));
            EXPECT_EQ(View->Image1->Picture().Width(), C.OpensLookAlike ? 160 : 40);
            if (C.OpensLookAlike) { // the walk from there holds the look-alike once
                EXPECT_EQ(View->FileList.count(LookAlikeText), 1) << View->FileList.join('|').toStdString();
            }
            const QStringList Named = C.Named.isEmpty() ? QStringList() : QStringList{RefusedItemsMessage(C.Named)};
            EXPECT_EQ(Boxes, Named);
        }
    }
    View->close();
    Settle();

    // Ctrl onto the list showing another folder: only the look-alike is copied.
    Main->show();
    const QByteArray Into = Root + "/into";
    ASSERT_EQ(::mkdir(Into.constData(), 0700), 0);
    Before = Tree(Root);
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(QFile::decodeName(Into)));
    Boxes.clear();
    QWidget *List = Main->MyFileLB->ListView()->viewport();
    EXPECT_TRUE(Drop(List, QPoint(List->width() - 3, List->height() - 3), Latin1Url + "\r\n" + LookAlikeUrl,
                     Qt::ControlModifier));
    Settle();
    EXPECT_EQ(Boxes, QStringList{RefusedItemsMessage({{TDropRefusal::NotText, Latin1Shown}})});
    QMap<QByteArray, QByteArray> After = Before;
    After["/into/caf\xEF\xBF\xBD.jpg"] = Before.value("/pics/caf\xEF\xBF\xBD.jpg");
    EXPECT_EQ(Listed(Tree(Root)), Listed(After));
}

// Ovix started on a picture walks the picture's folder by its bytes: the view
// window steps over the look-alike once and never onto the Latin-1 file, which
// the browsed list leaves out too.
TEST_F(ByteNames, TheViewWindowStepsThroughTheFolderByItsBytes)
{
    MakePicture(Pics + "/a.jpg", 32, 24);
    MakePicture(Pics + "/z.jpg", 100, 75);
    BrowseOptions.Cycview = false;
    ASSERT_TRUE(View->ShowViewWindow(-4, QFile::decodeName(Pics + "/a.jpg")));
    EXPECT_EQ(View->FileList.size(), 3) << View->FileList.join('|').toStdString();
    auto Seen = [this] {
        return EscapedFileName(QFile::encodeName(MyViewContent.ViewInfo.FileName)) +
               QStringLiteral(" %1x%2").arg(View->Image1->Picture().Width()).arg(View->Image1->Picture().Height());
    };
    const QString Folder = QFile::decodeName(Pics);
    const QStringList Forward{Folder + "/a.jpg 32x24", Folder + QStringLiteral("/caf\uFFFD.jpg 160x120"),
                              Folder + "/z.jpg 100x75", Folder + "/z.jpg 100x75"};
    QStringList Shown{Seen()};
    for (int i = 0; i < 3; ++i) {
        View->tBtnFirstImageClick(View->MenuNextImage);
        Shown << Seen();
    }
    EXPECT_EQ(Shown, Forward);
    Shown = QStringList{};
    for (int i = 0; i < 2; ++i) {
        View->tBtnFirstImageClick(View->MenuPreImage);
        Shown << Seen();
    }
    EXPECT_EQ(Shown, QStringList({Forward[1], Forward[0]}));
    View->close();
    Settle();
}

// A folder holding a Latin-1 name, its look-alike, a UTF-8 name and a folder
// whose name is not text, walked by the list's copy, cut and paste (to the same
// disk and to another file system), Shift+Delete, 复制到 and 移至.
class ByteNameFolders : public ByteNames {
protected:
    void BeforeServices() override
    {
        ByteNames::BeforeServices();
        if (HasFatalFailure())
            return;
        Album = Pics + "/album";
        ASSERT_EQ(::mkdir(Album.constData(), 0700), 0);
        MakePicture(Album + "/caf\xE9.jpg", 64, 48);
        MakePicture(Album + "/caf\xEF\xBF\xBD.jpg", 160, 120);
        MakePicture(Album + "/gut_\xC3\xB6.jpg", 30, 20);
        ASSERT_EQ(::mkdir((Album + "/mapp\xE9").constData(), 0700), 0);
        MakePicture(Album + "/mapp\xE9/in\xE9.jpg", 20, 10);
        ASSERT_EQ(::symlink("caf\xE9.jpg", (Album + "/link\xE9").constData()), 0);
        Into = Root + "/into";
        ASSERT_EQ(::mkdir(Into.constData(), 0700), 0);
        Before = Tree(Root);
        AlbumTree = Tree(Album);
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        if (!Other.isEmpty())
            RemoveTreeBytes(Other);
        ByteNames::TearDown();
    }
    void Key(int Code, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QKeyEvent Press(QEvent::KeyPress, Code, Modifiers);
        QApplication::sendEvent(Main->MyFileLB->ListView(), &Press);
    }
    // Shows Folder in the list with the entry Name selected.
    void SelectIn(const QByteArray &Folder, const QString &Name)
    {
        ASSERT_TRUE(Main->MyFileLB->BrowseTo(QFile::decodeName(Folder)));
        Main->MyFileLB->ClearSelection();
        TExplorerNode *Found = nullptr;
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i)
            if (Main->MyFileLB->GetChildByIndex(i)->NS.NameInFolder == Name)
                Found = Main->MyFileLB->GetChildByIndex(i);
        ASSERT_NE(Found, nullptr) << Name.toStdString();
        Main->MyFileLB->SetSelected(Found, true);
        Main->MyFileLB->SetFocusedNode(Found);
    }
    // Another file system than the test's folder for a move across disks.
    bool OtherFileSystem()
    {
        struct stat Here, There;
        for (const char *Candidate : {"/dev/shm", "/tmp"}) {
            if (::stat(Root.constData(), &Here) == 0 && ::stat(Candidate, &There) == 0 && Here.st_dev != There.st_dev &&
                ::access(Candidate, W_OK) == 0) {
                Other = QByteArray(Candidate) + "/ovix-bytes-" + QByteArray::number(::getpid());
                RemoveTreeBytes(Other);
                return ::mkdir(Other.constData(), 0700) == 0;
            }
        }
        return false;
    }

    QByteArray Album, Into, Other;
    QMap<QByteArray, QByteArray> AlbumTree;
};

TEST_F(ByteNameFolders, CopyAndPasteCarryEveryNameWhole)
{
    Main->show();
    SelectIn(Pics, "album");
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(QFile::decodeName(Into)));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    EXPECT_EQ(Listed(Tree(Into + "/album")), Listed(AlbumTree));
    EXPECT_EQ(Listed(Tree(Album)), Listed(AlbumTree));
    // The link inside stays a link to its own name.
    char Link[64] = {};
    ASSERT_GT(::readlink((Into + "/album/link\xE9").constData(), Link, sizeof Link - 1), 0);
    EXPECT_EQ(QByteArray(Link), "caf\xE9.jpg");
}

TEST_F(ByteNameFolders, CutAndPasteMoveTheFolderWhole)
{
    Main->show();
    for (bool Across : {false, true}) {
        SCOPED_TRACE(Across ? "another file system" : "the same disk");
        QByteArray Target = Into;
        if (Across && !OtherFileSystem()) {
            std::puts("No second file system (/dev/shm, /tmp) beside the test's folder: the move across disks is not tried.");
            continue;
        }
        if (Across)
            Target = Other;
        const QByteArray From = Across ? Into + "/album" : Album;
        SelectIn(From.left(From.lastIndexOf('/')), "album");
        Key(Qt::Key_X, Qt::ControlModifier);
        ASSERT_TRUE(Main->MyFileLB->BrowseTo(QFile::decodeName(Target)));
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
        EXPECT_EQ(Listed(Tree(Target + "/album")), Listed(AlbumTree));
        struct stat St;
        EXPECT_NE(::lstat(From.constData(), &St), 0) << "the original is still there";
    }
}

TEST_F(ByteNameFolders, ShiftDeleteRemovesTheWholeFolder)
{
    Main->show();
    SelectIn(Pics, "album");
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    Settle();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join('|').toStdString(); // the question only
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("即将彻底删除文件夹："))) << Boxes[0].toStdString();
    struct stat St;
    EXPECT_NE(::lstat(Album.constData(), &St), 0);
    // Nothing else went.
    QMap<QByteArray, QByteArray> Rest = Before;
    for (auto It = Rest.begin(); It != Rest.end();)
        It = It.key().startsWith("/pics/album") ? Rest.erase(It) : std::next(It);
    EXPECT_EQ(Listed(Tree(Root)), Listed(Rest));
}

// 复制到 and 移至 (the core's transfer, which merges into an existing folder).
TEST_F(ByteNameFolders, CopyToAndMoveToCarryEveryNameWhole)
{
    TStringList Files;
    Files.Add(WideToAnsiPath(QFile::decodeName(Album)));
    QStringList Stayed;
    QString Why;
    ASSERT_TRUE(ShellCopyFiles(Files, QFile::decodeName(Into), false, true, &Stayed, &Why)) << Why.toStdString();
    EXPECT_EQ(Listed(Tree(Into + "/album")), Listed(AlbumTree));
    // Copied again onto the copy (replacing without a question): the same files.
    ASSERT_TRUE(ShellCopyFiles(Files, QFile::decodeName(Into), false, true, &Stayed, &Why)) << Why.toStdString();
    EXPECT_EQ(Listed(Tree(Into + "/album")), Listed(AlbumTree));
    const QByteArray Target = OtherFileSystem() ? Other : Root + "/moved";
    if (Target == Root + "/moved") {
        std::puts("No second file system (/dev/shm, /tmp) beside the test's folder: 移至 stays on one disk.");
        ASSERT_EQ(::mkdir(Target.constData(), 0700), 0);
    }
    ASSERT_TRUE(ShellCopyFiles(Files, QFile::decodeName(Target), true, true, &Stayed, &Why)) << Why.toStdString();
    EXPECT_EQ(Listed(Tree(Target + "/album")), Listed(AlbumTree));
    struct stat St;
    EXPECT_NE(::lstat(Album.constData(), &St), 0);
    EXPECT_TRUE(Stayed.isEmpty());
    // DeleteFolderTree takes every name too.
    EXPECT_TRUE(DeleteFolderTree(QFile::decodeName(Target + "/album/")));
    EXPECT_NE(::lstat((Target + "/album").constData(), &St), 0);
}

// The folder tree of the main window: beside the Latin-1 folder and its
// look-alike stand "a" and "\uFEFFa", and a folder really named like the
// Latin-1 one's escaped form. Each is its own node; a click browses exactly
// its folder, or is refused with the list's message.
class ByteNameTree : public ByteNames {
protected:
    void BeforeServices() override
    {
        ByteNames::BeforeServices();
        if (HasFatalFailure())
            return;
        int Width = 40;
        for (const QByteArray &Name : {QByteArray("a"), QByteArray("\xEF\xBB\xBF" "a"), QByteArray("mapp\\xE9")}) {
            ASSERT_EQ(::mkdir((Pics + '/' + Name).constData(), 0700), 0);
            MakePicture(Pics + '/' + Name + "/in.jpg", Width += 10, 10);
        }
        Before = Tree(Root);
    }
    struct TShownNode {
        QString Text;
        bool Marked = false;
    };
    // The nodes under pics, as the tree shows them.
    std::vector<TShownNode> Shown()
    {
        TVirtualExplorerTree *Tree = Main->VET;
        EXPECT_TRUE(Tree->BrowseTo(QFile::decodeName(Pics)));
        Tree->expand(Tree->currentIndex());
        std::vector<TShownNode> Nodes;
        for (int Row = 0; Row < Tree->model()->rowCount(Tree->currentIndex()); ++Row) {
            const QModelIndex I = Tree->model()->index(Row, 0, Tree->currentIndex());
            const bool Marked = I.data(TVirtualExplorerTree::UnreadableRole).toBool();
            EXPECT_EQ(Marked, I.data(Qt::ToolTipRole).toString() == QStringLiteral("文件名无效"))
                << I.data().toString().toStdString();
            Nodes.push_back({I.data().toString(), Marked});
        }
        return Nodes;
    }
    // The md5 of each file the list shows, by its name.
    QMap<QString, QByteArray> ListedFiles()
    {
        QMap<QString, QByteArray> Files;
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i) {
            const TNamespace &NS = Main->MyFileLB->GetChildByIndex(i)->NS;
            Files[NS.NameInFolder] =
                QCryptographicHash::hash(testfiles::ReadRawFile(NS.PathBytes()), QCryptographicHash::Md5).toHex();
        }
        return Files;
    }
    static QByteArray Md5Of(const QByteArray &Path)
    {
        return QCryptographicHash::hash(testfiles::ReadRawFile(Path), QCryptographicHash::Md5).toHex();
    }
};

TEST_F(ByteNameTree, EveryFolderIsItsOwnNodeAndBrowsesItsOwnFiles)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    const QString Latin = EscapedNameIn(Pics, "mapp\xE9");
    // The escaped form is taken by a real folder: the Latin-1 one's differs.
    ASSERT_NE(Latin, QStringLiteral("mapp\\xE9"));
    struct TCase {
        QString Text;
        QByteArray Folder; // empty: refused
    };
    const std::vector<TCase> Cases = {
        {QStringLiteral("a"), Pics + "/a"},
        {QString(QChar(0xFEFF)) + QStringLiteral("a"), Pics + "/\xEF\xBB\xBF" "a"},
        {QStringLiteral("mapp\\xE9"), Pics + "/mapp\\xE9"},
        {QStringLiteral("mapp") + QChar(0xFFFD), LookAlikeFolder},
        {Latin, QByteArray()},
    };
    const auto Nodes = Shown();
    for (const TCase &C : Cases) {
        int Count = 0;
        for (const TShownNode &N : Nodes)
            if (N.Text == C.Text) {
                ++Count;
                EXPECT_EQ(N.Marked, C.Folder.isEmpty()) << C.Text.toStdString();
            }
        EXPECT_EQ(Count, 1) << C.Text.toStdString();
    }
    EXPECT_EQ(Nodes.size(), Cases.size());

    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        ASSERT_TRUE(Main->VET->BrowseTo(QFile::decodeName(Pics)));
        Settle();
        const QString Was = Main->MyFileLB->RootFolder();
        Boxes.clear();
        ASSERT_TRUE(ClickTreeFolder(Main->VET, C.Text));
        Settle();
        if (C.Folder.isEmpty()) {
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_EQ(Boxes[0], UnreadableNamesMessage({Latin}));
            EXPECT_TRUE(Main->VET->HasSelection());
            EXPECT_EQ(Main->VET->SelectedPath(), QString());
            EXPECT_EQ(Main->MyFileLB->RootFolder(), Was);
            continue;
        }
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
        EXPECT_EQ(QFile::encodeName(Main->VET->SelectedPath()), C.Folder);
        EXPECT_EQ(QFile::encodeName(Main->MyFileLB->RootFolder()), C.Folder);
        const QMap<QString, QByteArray> Expected{{QStringLiteral("in.jpg"), Md5Of(C.Folder + "/in.jpg")}};
        EXPECT_EQ(ListedFiles(), Expected);
    }
    // The tree follows the disk: the nodes stay apart when the folder is read again.
    ASSERT_EQ(::mkdir((Pics + "/new").constData(), 0700), 0);
    Main->VET->RefreshTree();
    EXPECT_EQ(Shown().size(), Nodes.size() + 1);
    ASSERT_EQ(::rmdir((Pics + "/new").constData()), 0);
    ExpectUnchanged();
}

// The Latin-1 folder takes a rename (by its bytes) and nothing else: Delete is
// refused without a question; renamed, it is browsed under its new name.
TEST_F(ByteNameTree, TheUnreadableFolderTakesOnlyARename)
{
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    const QString Latin = EscapedNameIn(Pics, "mapp\xE9");
    Shown();
    ASSERT_TRUE(ClickTreeFolder(Main->VET, Latin));
    Settle();
    Boxes.clear();
    QKeyEvent Delete(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(Main->VET, &Delete);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], UnreadableNamesMessage({Latin}));
    // The folder commands of the popup are refused the same way.
    const std::vector<std::pair<const char *, std::function<void()>>> Commands = {
        {"search", [&] { Main->NSearchFolderClick(); }},
        {"album", [&] { Main->MenuFolderToAlbumFileClick(nullptr); }},
        {"saver", [&] { Main->MenuScrFolderClick(); }},
        {"batch", [&] { Main->tBtnBatchClick(1001); }},
    };
    for (const auto &[Name, Run] : Commands) {
        Boxes.clear();
        Run();
        EXPECT_EQ(Boxes, QStringList{UnreadableNamesMessage({Latin})}) << Name;
        EXPECT_EQ(Main->PageFolder->currentIndex(), 0) << Name;
    }
    ExpectUnchanged();
    Main->PopupMenuFolderPopup();
    EXPECT_TRUE(Main->NPopDirRename->isEnabled());
    for (QAction *Refused : {Main->NPopDirCut, Main->NPopDirCopy, Main->NPopDirDel})
        EXPECT_FALSE(Refused->isEnabled()) << Refused->text().toStdString();
    const QByteArray Inside = Md5Of(LatinFolder + "/in.jpg");
    Main->NPopDirRenameClick();
    ASSERT_TRUE(Main->VET->model()->setData(Main->VET->currentIndex(), QStringLiteral("mappé")));
    const QByteArray Renamed = Pics + "/mapp\xC3\xA9";
    struct stat St;
    EXPECT_NE(::lstat(LatinFolder.constData(), &St), 0);
    EXPECT_EQ(Md5Of(Renamed + "/in.jpg"), Inside);
    EXPECT_EQ(QFile::encodeName(Main->VET->SelectedPath()), Renamed);
    EXPECT_EQ(QFile::encodeName(Main->MyFileLB->RootFolder()), Renamed);
    EXPECT_EQ(ListedFiles().value(QStringLiteral("in.jpg")), Inside);
    // Everything else as it was.
    auto Expected = Before;
    for (auto It = Before.begin(); It != Before.end(); ++It)
        if (It.key().startsWith("/pics/mapp\xE9")) {
            Expected.remove(It.key());
            Expected["/pics/mapp\xC3\xA9" + It.key().mid(int(qstrlen("/pics/mapp\xE9")))] = It.value();
        }
    EXPECT_EQ(Listed(Tree(Root)), Listed(Expected));
}

} // namespace startup_test_byte_names

// Folder items, enumeration order, renames, transfers and the file drag data.
#include "browser_support.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "tests/common/FileSizeLimit.h"

#include <QMimeData>
#include <QMap>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <QScrollBar>
#include <QUrl>
#include <gtest/gtest.h>
#include <unistd.h>
#include <QSet>
#include <fcntl.h>
#include <cerrno>
#include <memory>

namespace browser_test_shellitems {

namespace {

QStringList Names(const std::vector<TNamespace> &Items)
{
    QStringList L;
    for (const auto &I : Items)
        L << I.NameInFolder;
    return L;
}

} // namespace

TEST(ShellItems, EnumerationListsFoldersFirstThenByTypeAndHonoursFilter)
{
    QTemporaryDir Dir;
    for (const char *N : {"b.png", "a.png", "C.jpg", "z.jpg", ".hidden.txt", "readme"})
        WriteFile(Dir.filePath(N));
    QDir(Dir.path()).mkdir("sub");
    QDir(Dir.path()).mkdir("Alpha");

    TEnumOptions O;
    EXPECT_EQ(Names(EnumerateFolder(Dir.path(), O)),
              QStringList({"Alpha", "sub", "readme", "C.jpg", "z.jpg", "a.png", "b.png", ".hidden.txt"}));
    O.Sort = TFolderSort::ByName;
    O.HiddenFiles = false;
    O.Folders = false;
    EXPECT_EQ(Names(EnumerateFolder(Dir.path(), O)), QStringList({"a.png", "b.png", "C.jpg", "readme", "z.jpg"}));
    auto OnlyPng = [](const TNamespace &NS) { return NS.Extension() == ".png"; };
    EXPECT_EQ(Names(EnumerateFolder(Dir.path(), O, OnlyPng)), QStringList({"a.png", "b.png"}));
    EXPECT_TRUE(EnumerateFolder(Dir.filePath("missing"), O).empty());
}

TEST(ShellItems, ExtensionIsLowerCaseFromTheLastDotOfTheName)
{
    struct Case {
        const char *Path, *Ext;
    } Cases[] = {{"/a/b.JPG", ".jpg"}, {"/a/b.tar.gz", ".gz"}, {"/a.dir/name", ""}, {"/a/noext", ""}};
    for (const Case &C : Cases) {
        TNamespace NS;
        NS.FullPath = C.Path;
        EXPECT_EQ(NS.Extension(), QString(C.Ext)) << C.Path;
    }
}

TEST(ShellItems, RenameNeverReplacesAnotherEntry)
{
    QTemporaryDir Dir;
    WriteFile(Dir.filePath("a.jpg"), "A");
    WriteFile(Dir.filePath("b.jpg"), "B");
    TNamespace NS = TNamespace::FromPath(Dir.filePath("a.jpg"));
    EXPECT_FALSE(NS.SetNameOf("b.jpg"));
    EXPECT_FALSE(NS.SetNameOf("x/y.jpg"));
    EXPECT_FALSE(NS.SetNameOf(""));
    EXPECT_EQ(NS.NameInFolder, "a.jpg");
    ASSERT_TRUE(NS.SetNameOf("c.jpg"));
    EXPECT_EQ(NS.FullPath, Dir.filePath("c.jpg"));
    QFile B(Dir.filePath("b.jpg"));
    B.open(QIODevice::ReadOnly);
    EXPECT_EQ(B.readAll(), "B");
}

TEST(ShellItems, TransfersPickFreeNamesAndKeepFoldersOutOfThemselves)
{
    QTemporaryDir Dir;
    QDir D(Dir.path());
    D.mkpath("src/inner");
    D.mkdir("dst");
    WriteFile(Dir.filePath("src/p.jpg"), "new");
    WriteFile(Dir.filePath("src/inner/q.jpg"));
    WriteFile(Dir.filePath("dst/p.jpg"), "old");

    EXPECT_EQ(CopyItemsTo({Dir.filePath("src/p.jpg"), Dir.filePath("src/inner")}, Dir.filePath("dst"), false), 2);
    QFile Old(Dir.filePath("dst/p.jpg"));
    Old.open(QIODevice::ReadOnly);
    EXPECT_EQ(Old.readAll(), "old");
    EXPECT_TRUE(QFile::exists(Dir.filePath("dst/p (2).jpg")));
    EXPECT_TRUE(QFile::exists(Dir.filePath("dst/inner/q.jpg")));

    EXPECT_EQ(CopyItemsTo({Dir.filePath("src")}, Dir.filePath("src/inner"), true), 0);
    EXPECT_EQ(CopyItemsTo({Dir.filePath("src/p.jpg")}, Dir.filePath("dst"), true), 1);
    EXPECT_FALSE(QFile::exists(Dir.filePath("src/p.jpg")));
    EXPECT_TRUE(QFile::exists(Dir.filePath("dst/p (3).jpg")));
}

// A folder moved onto another disk that fills up: the reason is given, the
// copy made so far goes again, and the originals stay whole.
TEST(ShellItems, AMoveTheTargetDiskRefusesSaysWhyAndLeavesNoHalfCopy)
{
    QTemporaryDir Dir;
    QTemporaryDir Other(QStringLiteral("/dev/shm/ovix-move-XXXXXX"));
    if (!Other.isValid())
        GTEST_SKIP() << "no second file system";
    QDir(Dir.path()).mkpath("album");
    const QByteArray Data(8192, 'p');
    WriteFile(Dir.filePath("album/a.jpg"), Data);
    WriteFile(Dir.filePath("album/b.jpg"), Data);
    QStringList Stayed;
    QString Why;
    int Moved;
    {
        const TFileSizeLimit Limit(1024);
        Moved = CopyItemsTo({Dir.filePath("album")}, Other.path(), true, &Stayed, &Why);
    }
    EXPECT_EQ(Moved, 0);
    EXPECT_EQ(Stayed, QStringList{Dir.filePath("album")});
    // The reason and the file the copy stopped at.
    EXPECT_TRUE(Why.startsWith(FileErrorText(EFBIG) + QStringLiteral("：") + Other.path() + QStringLiteral("/album/")))
        << Why.toStdString();
    EXPECT_TRUE(QDir(Other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    for (const char *Name : {"album/a.jpg", "album/b.jpg"}) {
        QFile F(Dir.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << Name;
        EXPECT_EQ(F.readAll(), Data) << Name;
    }
}

namespace {

// Every entry below Folder (links as themselves), "name" → bytes, "name/" for a
// folder, "name@" → where a link leads.
QMap<QByteArray, QByteArray> TreeOf(const QByteArray &Folder)
{
    QMap<QByteArray, QByteArray> Tree;
    std::vector<TFolderEntry> Entries;
    if (!ListFolderBytes(Folder, Entries))
        return Tree;
    for (const TFolderEntry &E : Entries) {
        const QByteArray Path = Folder + '/' + E.Name;
        if (E.Link) {
            QByteArray To(4096, '\0');
            To.truncate(std::max<ssize_t>(::readlink(Path.constData(), To.data(), size_t(To.size())), 0));
            Tree.insert(E.Name + '@', To);
        } else if (E.Folder) {
            Tree.insert(E.Name + '/', QByteArray());
            const QMap<QByteArray, QByteArray> Inner = TreeOf(Path);
            for (auto It = Inner.cbegin(); It != Inner.cend(); ++It)
                Tree.insert(E.Name + '/' + It.key(), It.value());
        } else {
            Tree.insert(E.Name, ReadRawFile(Path));
        }
    }
    return Tree;
}

// A second file system for cross-disk transfers: a tmpfs folder when it lies on
// another device than Near.
std::unique_ptr<QTemporaryDir> OtherDisk(const QString &Near)
{
    auto Other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/ovix-move-XXXXXX"));
    struct stat A, B;
    if (!Other->isValid() || ::stat(QFile::encodeName(Near).constData(), &A) != 0 ||
        ::stat(QFile::encodeName(Other->path()).constData(), &B) != 0 || A.st_dev == B.st_dev)
        return nullptr;
    return Other;
}

// An album with a name that is not text, a sub-folder and a link.
QMap<QByteArray, QByteArray> MakeAlbum(const QByteArray &Album)
{
    ::mkdir(Album.constData(), 0755);
    ::mkdir((Album + "/sub").constData(), 0755);
    WriteRawFile(Album + "/gut_\xC3\xB6.jpg", QByteArray(9000, 'g'));
    WriteRawFile(Album + "/caf\xE9.jpg", QByteArray(5000, 'c'));
    WriteRawFile(Album + "/sub/b.jpg", QByteArray(7000, 'b'));
    ::symlink("../gut_\xC3\xB6.jpg", (Album + "/sub/g.jpg").constData());
    return TreeOf(Album);
}

struct TStepHook {
    explicit TStepHook(TTransferStep Step) : FOld(SetTransferStep(std::move(Step))) {}
    ~TStepHook() { SetTransferStep(FOld); }
    TTransferStep FOld;
};

} // namespace

// A paste or move never takes a name the folder holds: not a link that leads
// nowhere, not a file another program makes between the name check and the
// copy. Both stay as they were and the item arrives whole under the next free
// name; on one disk and across disks, file and folder alike.
TEST(ShellItems, ATransferNeverTakesANameTheFolderHolds)
{
    QTemporaryDir Dir;
    const QByteArray Root = QFile::encodeName(Dir.path());
    const std::unique_ptr<QTemporaryDir> Other = OtherDisk(Dir.path());
    QStringList Targets{Dir.filePath("dst")};
    QDir().mkpath(Targets[0]);
    if (Other)
        Targets << Other->path();
    for (const QString &Target : Targets)
        for (const bool Move : {false, true})
            for (const bool Folder : {false, true})
                for (const bool Race : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                                     .arg(Target, Move ? "move" : "copy", Folder ? "folder" : "file",
                                          Race ? "race" : "dangling link")
                                     .toStdString());
                    const QByteArray Source = Root + (Folder ? "/album" : "/a.jpg");
                    const QByteArray Name = Folder ? "album" : "a.jpg";
                    const QByteArray To = QFile::encodeName(Target) + '/' + Name;
                    const QByteArray Next = QFile::encodeName(Target) + (Folder ? "/album (2)" : "/a (2).jpg");
                    QMap<QByteArray, QByteArray> Whole;
                    if (Folder)
                        Whole = MakeAlbum(Source);
                    else
                        WriteRawFile(Source, "picture");
                    std::unique_ptr<TStepHook> Hook;
                    if (Race) {
                        // Another program makes the file once the name was found free.
                        Hook = std::make_unique<TStepHook>([&, Made = false](const char *Step, const QByteArray &Path) mutable {
                            if (!Made && qstrcmp(Step, "named") == 0 && Path == To)
                                Made = WriteRawFile(To, "theirs");
                        });
                    } else {
                        ASSERT_EQ(::symlink("nowhere.jpg", To.constData()), 0);
                    }
                    QStringList Stayed;
                    QString Why;
                    EXPECT_EQ(CopyItemsTo({QFile::decodeName(Source)}, Target, Move, &Stayed, &Why), 1) << Why.toStdString();
                    Hook.reset();
                    EXPECT_TRUE(Stayed.isEmpty());
                    // The obstacle as it was, the item whole under the next name, nothing else.
                    if (Race) {
                        EXPECT_EQ(ReadRawFile(To), "theirs");
                    } else {
                        QByteArray Link(64, '\0');
                        Link.truncate(std::max<ssize_t>(::readlink(To.constData(), Link.data(), size_t(Link.size())), 0));
                        EXPECT_EQ(Link, "nowhere.jpg");
                    }
                    if (Folder)
                        EXPECT_EQ(TreeOf(Next), Whole);
                    else
                        EXPECT_EQ(ReadRawFile(Next), "picture");
                    std::vector<TFolderEntry> Entries;
                    ASSERT_TRUE(ListFolderBytes(QFile::encodeName(Target), Entries));
                    QSet<QByteArray> There;
                    for (const TFolderEntry &E : Entries)
                        There.insert(E.Name);
                    EXPECT_EQ(There, QSet<QByteArray>({Name, Next.mid(Next.lastIndexOf('/') + 1)}));
                    struct stat St;
                    EXPECT_EQ(::lstat(Source.constData(), &St) != 0, Move);
                    for (const QByteArray &Path : {Source, To, Next})
                        RemoveTreeBytes(Path);
                }
}

// A copy or move onto another disk killed at each of its steps, in the middle
// of a file too: the target never holds a half file under a real name, the
// source is whole until its copy is, and the next start removes what the kill
// left of the copy.
TEST(ShellItems, AKilledCrossDiskTransferLeavesNoHalfCopy)
{
    QTemporaryDir Dir;
    const std::unique_ptr<QTemporaryDir> Other = OtherDisk(Dir.path());
    if (!Other)
        GTEST_SKIP() << "no second file system";
    const QByteArray Source = QFile::encodeName(Dir.path()) + "/album", Target = QFile::encodeName(Other->path());
    const QMap<QByteArray, QByteArray> Whole = MakeAlbum(Source);
    // Kills by the file size limit land in the middle of a file; steps after every entry and move.
    struct Kill {
        int AtStep;       // 0: none
        rlim_t AtBytes;   // 0: none
    };
    QList<Kill> Kills{{0, 1}, {0, 4000}, {0, 8000}};
    for (int Step = 1; Step <= 12; ++Step)
        Kills << Kill{Step, 0};
    for (const bool Move : {false, true}) {
        bool PastLastStep = false;
        for (const Kill &K : Kills) {
            SCOPED_TRACE(QStringLiteral("%1, step %2, bytes %3").arg(Move ? "move" : "copy").arg(K.AtStep).arg(K.AtBytes).toStdString());
            const pid_t Child = ::fork();
            ASSERT_GE(Child, 0);
            if (Child == 0) {
                int Steps = 0;
                SetTransferStep([&](const char *, const QByteArray &) {
                    if (++Steps == K.AtStep)
                        ::raise(SIGKILL);
                });
                if (K.AtBytes) {
                    const rlimit NoCore{0, 0};
                    ::setrlimit(RLIMIT_CORE, &NoCore);
                    ::signal(SIGXFSZ, SIG_DFL);
                    const rlimit Limit{K.AtBytes, RLIM_INFINITY};
                    ::setrlimit(RLIMIT_FSIZE, &Limit);
                }
                const int Done = CopyItemsTo({QFile::decodeName(Source)}, QFile::decodeName(Target), Move);
                ::_exit(Done == 1 ? 0 : 1);
            }
            int Status = 0;
            ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
            const bool Finished = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
            ASSERT_TRUE(Finished || WIFSIGNALED(Status)) << Status;
            // The next start.
            RemoveLeftTempFiles();
            // Nothing, or the whole album under its name.
            const QMap<QByteArray, QByteArray> Copied = TreeOf(Target);
            QMap<QByteArray, QByteArray> Expected;
            if (Finished || Copied.contains("album/")) {
                Expected.insert("album/", QByteArray());
                for (auto It = Whole.cbegin(); It != Whole.cend(); ++It)
                    Expected.insert("album/" + It.key(), It.value());
            }
            EXPECT_EQ(Copied, Expected);
            // The source goes only after a finished move.
            const QMap<QByteArray, QByteArray> None;
            EXPECT_EQ(TreeOf(Source), Move && Finished ? None : Whole);
            RemoveTreeBytes(Target + "/album");
            if (!QFileInfo::exists(QFile::decodeName(Source)))
                MakeAlbum(Source);
            if ((PastLastStep = K.AtStep > 0 && Finished))
                break;
        }
        EXPECT_TRUE(PastLastStep);
    }
    RemoveTreeBytes(Source);
}

TEST(ShellItems, FileDragDataCarriesUrisAndTheCutMark)
{
    const QStringList Paths{"/tmp/a b.jpg", "/tmp/c.png"};
    for (bool Cut : {false, true}) {
        std::unique_ptr<QMimeData> Data(MakeFileMimeData(Paths, Cut));
        EXPECT_TRUE(Data->hasUrls());
        bool Got = !Cut;
        EXPECT_EQ(FilesFromMimeData(Data.get(), &Got), Paths);
        EXPECT_EQ(Got, Cut);
    }
    QMimeData Plain;
    Plain.setUrls({QUrl::fromLocalFile("/tmp/x.gif"), QUrl("http://example.com/y.gif")});
    EXPECT_EQ(FilesFromMimeData(&Plain), QStringList{"/tmp/x.gif"});
    // A dropped "link/../x.jpg" names the file the system reaches, not the
    // look-alike beside the link.
    QTemporaryDir Dir;
    QDir().mkpath(Dir.filePath("real/sub"));
    ASSERT_TRUE(QFile::link(Dir.filePath("real/sub"), Dir.filePath("link")));
    QMimeData Dropped;
    Dropped.setData("text/uri-list", "file://" + QFile::encodeName(Dir.path()) + "/link/../x.jpg\r\n");
    EXPECT_EQ(FilesFromMimeData(&Dropped), QStringList{Dir.filePath("real/x.jpg")});
}

// Names that are not UTF-8 (a Latin-1 "café" from an old card) beside their
// look-alike: each entry reaches only its own file.
TEST(ShellItems, NamesThatAreNotTextAreMarkedAndRenamedThroughTheirBytes)
{
    QTemporaryDir Dir;
    const QByteArray Folder = QFile::encodeName(Dir.path()) + '/';
    ASSERT_TRUE(WriteRawFile(Folder + "caf\xE9.jpg", "latin-1"));
    ASSERT_TRUE(WriteRawFile(Folder + "caf\xEF\xBF\xBD.jpg", "look-alike"));

    TEnumOptions O;
    EXPECT_EQ(Names(EnumerateFolder(Dir.path(), O)), QStringList{QStringLiteral("caf\uFFFD.jpg")});
    O.UnreadableNames = true;
    std::vector<TNamespace> Items = EnumerateFolder(Dir.path(), O);
    ASSERT_EQ(Names(Items), QStringList({QStringLiteral("caf\\xE9.jpg"), QStringLiteral("caf\uFFFD.jpg")}));
    TNamespace &Odd = Items[0];
    EXPECT_TRUE(Odd.UnreadableName());
    EXPECT_FALSE(Items[1].UnreadableName());
    EXPECT_EQ(Odd.RawName, QByteArray("caf\xE9.jpg"));
    EXPECT_EQ(Odd.PathBytes(), Folder + "caf\xE9.jpg");
    EXPECT_NE(Odd.FullPath, Items[1].FullPath);
    EXPECT_EQ(Odd.Size, 7);
    EXPECT_TRUE(Odd.Ghosted());

    // The look-alike's name is taken: refused, nothing moves.
    int Error = 0;
    EXPECT_FALSE(Odd.SetNameOf(QStringLiteral("caf\uFFFD.jpg"), &Error));
    EXPECT_EQ(Error, EEXIST);
    ASSERT_TRUE(Odd.SetNameOf(QStringLiteral("café.jpg"), &Error));
    EXPECT_FALSE(Odd.UnreadableName());
    EXPECT_EQ(Odd.FullPath, Dir.filePath(QStringLiteral("café.jpg")));
    EXPECT_EQ(ReadRawFile(Folder + "caf\xC3\xA9.jpg"), "latin-1");
    EXPECT_EQ(ReadRawFile(Folder + "caf\xEF\xBF\xBD.jpg"), "look-alike");
    EXPECT_EQ(ReadRawFile(Folder + "caf\xE9.jpg"), QByteArray());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2);
}

// Addresses in dragged or copied data: only a local absolute path is taken,
// by its bytes; everything else is refused with its reason and shown so that
// the user can tell which item it was.
TEST(ShellItems, DroppedAddressesAreReadAsBytes)
{
    QTemporaryDir Dir;
    const QByteArray Folder = QFile::encodeName(Dir.path());
    const QString Text = Dir.path();
    ASSERT_TRUE(WriteRawFile(Folder + "/caf\xE9.jpg", "latin-1"));
    ASSERT_TRUE(WriteRawFile(Folder + "/caf\xEF\xBF\xBD.jpg", "look-alike"));
    const QByteArray Url = "file://" + Folder.toPercentEncoding("/");
    constexpr int Taken = -1;
    struct Case {
        QByteArray Address;
        int Reason; // Taken or the refusal's reason
        QByteArray Path; // taken: the path's bytes
        QString Shown;   // refused: as the message shows it
    } Cases[] = {
        {Url + "/a%20b.jpg", Taken, Folder + "/a b.jpg", {}},
        {"file://localhost" + Folder + "/a.jpg", Taken, Folder + "/a.jpg", {}},
        {"FILE://LocalHost" + Folder + "/a.jpg", Taken, Folder + "/a.jpg", {}},
        {"file:" + Folder + "/a.jpg", Taken, Folder + "/a.jpg", {}},
        {"  " + Url + "/a.jpg\r", Taken, Folder + "/a.jpg", {}},
        {Url + "/caf%C3%A9.jpg", Taken, Folder + "/caf\xC3\xA9.jpg", {}},
        {Url + "/a%23b%3F.jpg", Taken, Folder + "/a#b?.jpg", {}},
        // The look-alike is a file of its own; the Latin-1 name is refused as
        // itself, escaped as the list shows it, escaped or written out raw.
        {Url + "/caf%EF%BF%BD.jpg", Taken, Folder + "/caf\xEF\xBF\xBD.jpg", {}},
        {Url + "/caf%E9.jpg", TDropRefusal::NotText, {}, Text + "/caf\\xE9.jpg"},
        {"file://" + Folder + "/caf\xE9.jpg", TDropRefusal::NotText, {}, Text + "/caf\\xE9.jpg"},
        // A NUL is no part of any name: refused, never cut there.
        {Url + "/caf%EF%BF%BD.jpg%00.txt", TDropRefusal::NulByte, {}, Text + QStringLiteral("/caf\uFFFD.jpg\\x00.txt")},
        {"file:///tmp/%00", TDropRefusal::NulByte, {}, "/tmp/\\x00"},
        // Another computer, a share, a relative path, a fragment, another scheme.
        {"file://otherhost/x.jpg", TDropRefusal::NotLocal, {}, "file://otherhost/x.jpg"},
        {"file://otherhost" + Folder + "/caf%E9.jpg", TDropRefusal::NotLocal, {},
         "file://otherhost" + Text + "/caf\\xE9.jpg"},
        {"file:////server/share/x.jpg", TDropRefusal::NotLocal, {}, "file:////server/share/x.jpg"},
        {"file:///%2Fserver/x.jpg", TDropRefusal::NotLocal, {}, "file:////server/x.jpg"},
        {"file:x.jpg", TDropRefusal::NotLocal, {}, "file:x.jpg"},
        {"x%20y.jpg", TDropRefusal::NotLocal, {}, "x y.jpg"},
        {"/tmp/x.jpg", TDropRefusal::NotLocal, {}, "/tmp/x.jpg"},
        {"file:///tmp/a#b.jpg", TDropRefusal::NotLocal, {}, "file:///tmp/a#b.jpg"},
        {"file://", TDropRefusal::NotLocal, {}, "file://"},
        {"http://example.com/y.gif", TDropRefusal::NotLocal, {}, "http://example.com/y.gif"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(EscapedFileName(C.Address).toStdString());
        QByteArray Path = "stale";
        TDropRefusal Refusal;
        const bool Ok = LocalPathOfAddress(C.Address, Path, &Refusal);
        EXPECT_EQ(Ok, C.Reason == Taken);
        if (Ok) {
            EXPECT_EQ(Path, C.Path);
        } else {
            EXPECT_TRUE(Path.isEmpty());
            EXPECT_EQ(int(Refusal.Reason), C.Reason);
            EXPECT_EQ(Refusal.Shown, C.Shown);
        }
    }
}

// Both kinds of data, the copied-files list of the file managers and the
// plain URI list with its comments: the same reading, everything left out
// named in one message.
TEST(ShellItems, FileDragDataTakesLocalFilesAndNamesTheRest)
{
    QTemporaryDir Dir;
    const QByteArray Folder = QFile::encodeName(Dir.path());
    const QByteArray Body = "file://" + Folder + "/caf%E9.jpg\r\nfile://" + Folder +
                            "/caf%C3%A9.jpg\r\nfile://otherhost/x.jpg\r\nfile:///tmp/a%00.jpg\r\n\r\n";
    for (const char *Type : {"text/uri-list", "x-special/gnome-copied-files"}) {
        SCOPED_TRACE(Type);
        QMimeData Data;
        const bool Copied = QByteArray(Type) != "text/uri-list";
        Data.setData(Type, (Copied ? "cut\n" : "# a comment\r\n") + Body);
        QList<TDropRefusal> Refused;
        bool Cut = !Copied;
        EXPECT_EQ(FilesFromMimeData(&Data, &Cut, &Refused), QStringList{Dir.path() + QStringLiteral("/café.jpg")});
        EXPECT_EQ(Cut, Copied);
        ASSERT_EQ(Refused.size(), 3);
        EXPECT_TRUE(NamesDroppedItems(&Data));
        const QString Message = RefusedItemsMessage(Refused);
        for (const QString &Shown :
             {Dir.path() + "/caf\\xE9.jpg", QStringLiteral("file://otherhost/x.jpg"), QStringLiteral("/tmp/a\\x00.jpg")})
            EXPECT_TRUE(Message.contains(Shown)) << Shown.toStdString() << "\n" << Message.toStdString();
        EXPECT_TRUE(Message.startsWith(QStringLiteral("下列项目不是本机上的文件")));
        EXPECT_TRUE(Message.contains(UnreadableNamesMessage({Dir.path() + "/caf\\xE9.jpg"})));
        EXPECT_FALSE(Message.contains(QChar(0)));
    }
    QMimeData Empty;
    Empty.setData("text/uri-list", "# nothing\r\n");
    EXPECT_FALSE(NamesDroppedItems(&Empty));
    EXPECT_TRUE(RefusedItemsMessage({}).isEmpty());
}

TEST(ShellItems, EscapedNamesShowEachByteThatIsNotPartOfACharacter)
{
    struct Case {
        QByteArray Bytes;
        QString Text;
        bool IsText;
    } Cases[] = {
        {"plain.jpg", "plain.jpg", true},
        {"caf\xC3\xA9.jpg", QStringLiteral("café.jpg"), true},
        {"\xF0\x9F\x8C\xB8.png", QStringLiteral("\U0001F338.png"), true},
        {"caf\xE9.jpg", "caf\\xE9.jpg", false},
        {"\xC0\xAF", "\\xC0\\xAF", false},             // overlong "/"
        {"\xED\xA0\x80x", "\\xED\\xA0\\x80x", false}, // a surrogate
        {"a\xE4\xB8", "a\\xE4\\xB8", false},             // cut short
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", false},
        // A leading byte-order mark is a character of the name, kept.
        {"\xEF\xBB\xBF" "a.jpg", QStringLiteral("\uFEFFa.jpg"), true},
        {"\xEF\xBB\xBF" "\xE9.jpg", QStringLiteral("\uFEFF\\xE9.jpg"), false},
        // A backslash of a name that is not text is written out too.
        {"a\\xE9\xFF", "a\\x5CxE9\\xFF", false},
        {"a\\b.jpg", "a\\x5Cb.jpg", true},
        // A NUL, which no name on disk holds, is written out.
        {QByteArray("a\0b", 3), "a\\x00b", false},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(EscapedFileName(C.Bytes), C.Text) << C.Bytes.toHex().constData();
        EXPECT_EQ(IsTextFileName(C.Bytes), C.IsText) << C.Bytes.toHex().constData();
    }
}

// Names that read alike side by side: a valid UTF-8 name is never marked and
// keeps its U+FEFF; an escaped form is never another entry's real name, and no
// two entries show one name.
TEST(ShellItems, EveryEntryShowsANameOfItsOwn)
{
    QTemporaryDir Dir;
    const QByteArray Folder = QFile::encodeName(Dir.path());
    const QByteArray Names[] = {
        "a.jpg", "\xEF\xBB\xBF" "a.jpg",          // U+FEFF before "a.jpg"
        "caf\xE9.jpg", "caf\\xE9.jpg",              // Latin-1 and a file named like its escaped form
        "\\x63af\\xE9.jpg",                       // ... and like the next form
        "ab\\xE9\xFF", "ab\xE9\xFF",               // a backslash in a name that is not text
    };
    for (const QByteArray &Name : Names) {
        const int Fd = ::open((Folder + '/' + Name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(Fd, 0) << Name.toHex().constData();
        ASSERT_EQ(::write(Fd, Name.constData(), size_t(Name.size())), Name.size());
        ::close(Fd);
    }
    TEnumOptions Options;
    Options.UnreadableNames = true;
    const std::vector<TNamespace> Items = EnumerateFolder(Dir.path(), Options);
    ASSERT_EQ(Items.size(), std::size(Names));
    QSet<QString> Shown, Paths;
    for (const TNamespace &NS : Items) {
        const QByteArray Bytes = NS.PathBytes();
        SCOPED_TRACE(Bytes.toHex().constData());
        Shown.insert(NS.NameInFolder);
        Paths.insert(NS.FullPath);
        // The entry's path reaches its own file.
        QFile F;
        const int Fd = ::open(Bytes.constData(), O_RDONLY);
        ASSERT_GE(Fd, 0);
        ASSERT_TRUE(F.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        EXPECT_EQ(Folder + '/' + F.readAll(), Bytes);
        // Marked exactly when the name is not UTF-8.
        EXPECT_EQ(NS.UnreadableName(), !IsTextFileName(Bytes.mid(Folder.size() + 1)));
        if (!NS.UnreadableName())
            EXPECT_EQ(QFile::encodeName(NS.FullPath), Bytes);
        else
            EXPECT_FALSE(QFileInfo::exists(NS.FullPath)) << NS.FullPath.toStdString();
    }
    EXPECT_EQ(Shown.size(), qsizetype(Items.size()));
    EXPECT_EQ(Paths.size(), qsizetype(Items.size()));
    EXPECT_TRUE(Shown.contains(QStringLiteral("\uFEFFa.jpg")));
    EXPECT_TRUE(Shown.contains(QStringLiteral("a.jpg")));
    EXPECT_TRUE(Shown.contains(QStringLiteral("caf\\xE9.jpg")));       // the real one
    EXPECT_TRUE(Shown.contains(QStringLiteral("\\x63\\x61f\\xE9.jpg"))); // the Latin-1 one
    for (const QByteArray &Name : Names)
        ::unlink((Folder + '/' + Name).constData());
}

} // namespace browser_test_shellitems

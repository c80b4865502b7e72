// The file actions a user names, through each window's own wiring: a path
// given at start or handed over opens the file the system names; Delete that
// the trash refuses, a file that cannot be read and a cut picture mailed are
// said in the same words everywhere; a save over a file another program
// replaced meanwhile replaces nothing, and a kill during OvixQView's 覆盖原图
// leaves nothing visible beside the picture.
#include "tests/startup/OvixStartFixture.h"

#include "batch/uBatchRunner.h"
#include "browser/uMainStart.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "controls/VirtualExplorerTree.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyMessageLib.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/SaveOver.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/forms/TForm.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewMain.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TestFiles.h"
#include "viewer/uUndoList.h"
#include "core/uZyConfig.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "tests/common/SettleEvents.h"

#include <QAction>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace startup_test_file_roads {

using testfiles::FileMd5;

namespace {

// A picture of W x H: noise, so that writing it takes a while.
void WritePicture(const QString &File, int W, int H, bool Noise = false)
{
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(W, H);
    uint32_t Seed = 12345;
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = static_cast<uint8_t *>(Picture.ScanLine(Y));
        for (int X = 0; X < W * 3; ++X) {
            Seed = Seed * 1103515245 + 12345;
            Row[X] = Noise ? uint8_t(Seed >> 16) : uint8_t(X + Y);
        }
    }
    ASSERT_TRUE(SavePictureFile(Picture, File, 1, QString(), 5, 0, 0));
}

// The names in Folder, hidden ones too.
QStringList Entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList Visible(const QString &Folder) { return QDir(Folder).entryList(QDir::Files, QDir::Name); }

// Holds the lock a save takes on the file it replaces, as another of the
// suite's programs does while it replaces the file: the save waits for it at
// its replace. Released by Release() or at the end.
class THeldFile {
public:
    explicit THeldFile(const QString &File)
    {
        FFd = ::open(QFile::encodeName(File).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(FFd >= 0 && ::flock(FFd, LOCK_EX) == 0);
    }
    ~THeldFile() { Release(); }
    void Release()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

// Calls Act once a save's hidden temporary file appears in Folder (the save
// is then writing); false when none appeared.
class TWhenSaveWrites {
public:
    TWhenSaveWrites(const QString &Folder, std::function<void()> Act) : FAct(std::move(Act))
    {
        FFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (FFd >= 0)
            inotify_add_watch(FFd, QFile::encodeName(Folder).constData(), IN_CREATE);
        FThread = std::thread([this] { Run(); });
    }
    ~TWhenSaveWrites() { Wait(); }
    // Returns once the watch runs: a fork made after it copies no thread of
    // the watch half-started (which could hold the allocator's lock).
    void WaitStarted()
    {
        while (!FStarted)
            std::this_thread::yield();
    }
    bool Wait()
    {
        if (FThread.joinable())
            FThread.join();
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        return FActed;
    }

private:
    void Run()
    {
        alignas(inotify_event) char Buffer[4096];
        FStarted = true;
        for (int Round = 0; Round < 600 && FFd >= 0; ++Round) {
            pollfd P{FFd, POLLIN, 0};
            if (::poll(&P, 1, 100) <= 0)
                continue;
            const ssize_t N = ::read(FFd, Buffer, sizeof Buffer);
            for (ssize_t At = 0; At < N;) {
                const auto *E = reinterpret_cast<const inotify_event *>(Buffer + At);
                if (E->len > 0 && std::strstr(E->name, ".ovixtmp-")) {
                    FAct();
                    FActed = true;
                    return;
                }
                At += ssize_t(sizeof(inotify_event) + E->len);
            }
        }
    }
    std::function<void()> FAct;
    int FFd = -1;
    std::atomic<bool> FActed{false};
    std::atomic<bool> FStarted{false};
    std::thread FThread;
};

class FileRoads : public OvixStart {
protected:
    void SetUp() override
    {
        OvixStart::SetUp();
        if (HasFatalFailure())
            return;
        Pics = Dir.path() + "/pics";
        QDir().mkpath(Pics);
        // The trash of the test's own data folder, on the pictures' disk.
        SavedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/data"));
        QDir().mkpath(Dir.path() + "/data");
        Trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    }
    void TearDown() override
    {
        QView.reset();
        OvixStart::TearDown();
        if (SavedData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", SavedData);
    }
    // The view window on File, the save dialog answering Answer.
    void ShowInView(const QString &File, int Answer)
    {
        ASSERT_TRUE(View->ShowViewWindow(-1, File));
        // A picture shown reduced first is taken whole on a thread.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !View->FullPicturePending(); }, 120000));
        View->SaveDialog = [Answer](const TBitmap *, const QString &, const QString &, const QString &,
                                    const QString &, bool, bool, int, QString &, int &, bool &) { return Answer; };
    }
    void EditInView()
    {
        TBitmap &Shown = View->Image1->Picture().Bitmap();
        Shown.Canvas().Brush.Color = clBlack;
        Shown.Canvas().FillRect(QRect(0, 0, 8, 8));
        PushUndoStep(View->UndoList, Shown, 0);
    }
    // The main window listing Folder (Pics) with Name selected.
    void SelectInList(const QString &Name, const QString &Folder = QString())
    {
        Main->show();
        Main->PageFolder->setCurrentIndex(0);
        Main->VET->BrowseTo(Folder.isEmpty() ? Pics : Folder);
        Main->MyFileLB->RefreshFolder();
        Settle(5);
        Main->MyFileLB->ClearSelection();
        for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
            if (TExplorerNode *N = Main->MyFileLB->GetChildByIndex(I); N->NS.NameInFolder == Name) {
                Main->MyFileLB->SetSelected(N, true);
                Main->MyFileLB->SyncSelection(true);
                Main->MyFileLBChange(Main->MyFileLB, N);
            }
        Settle(5);
    }

    QString Pics, Trash;
    QByteArray SavedData;
};

} // namespace

// "link/../x.bmp", where link leads to real/sub: the system's x.bmp is
// real/x.bmp, not the x.bmp beside the link that cleaning the text names.
// Every road in opens that file, and Delete there trashes that file.
TEST_F(FileRoads, APathThroughALinkAndUpOpensTheFileTheSystemNames)
{
    QDir().mkpath(Pics + "/real/sub");
    ASSERT_TRUE(QFile::link(Pics + "/real/sub", Pics + "/link"));
    const QString Real = Pics + "/real/x.bmp", Decoy = Pics + "/x.bmp";
    const QString Given = Pics + "/link/../x.bmp";
    struct TRow {
        const char *Road;
        std::function<QString()> Open; // the file the window then shows
        std::function<void()> Delete;
    };
    const auto QViewDelete = [this] { QView->MenuFileDelDirectClick(0); };
    const auto ViewDelete = [this] { View->MenuFileDel->trigger(); };
    const TRow Rows[] = {
        // First: the list has not shown the folder yet.
        {"browser address box",
         [&] {
             Main->show();
             Main->PageFolder->setCurrentIndex(0);
             Main->AddressEntered(Given);
             Settle(5);
             return Main->FrameImageView1->FileName;
         },
         [this] { Main->MyFileLB->DeleteSelection(false); }},
        {"Ovix start",
         [&] {
             const TStartCommand Command = ParseCommandLine(QList<QByteArray>{QFile::encodeName(Given)});
             EXPECT_TRUE(View->ShowViewWindow(-4, Command.StartPath));
             Settle(5);
             return MyViewContent.ViewInfo.FileName;
         },
         ViewDelete},
        {"Ovix hand-over",
         [&] {
             Main->show();
             EXPECT_EQ(Main->WMCopyData(QFile::encodeName(Given)), 1);
             Settle(5);
             return MyViewContent.ViewInfo.FileName;
         },
         ViewDelete},
        {"OvixQView start",
         [&] {
             QString Refused;
             const QString Start = QView::StartFileOf(Given, QFile::encodeName(Given), Refused);
             EXPECT_TRUE(Refused.isEmpty());
             MakeQView();
             EXPECT_TRUE(QViewLoads([&] { QView->OpenByPath(Start, 0); }));
             return QView->CurrentFile();
         },
         QViewDelete},
        {"OvixQView hand-over",
         [&] {
             MakeQView();
             const AnsiString Text = QView::HandOverText(Given, 0);
             EXPECT_TRUE(QViewLoads([&] { QView->WMCopyData(QByteArray(Text.data(), qsizetype(Text.size()))); }));
             return QView->CurrentFile();
         },
         QViewDelete},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Road);
        WritePicture(Real, 40, 30);
        WritePicture(Decoy, 64, 48);
        const QByteArray DecoyMd5 = FileMd5(Decoy);
        EXPECT_EQ(Row.Open(), Real);
        Boxes.clear();
        Row.Delete();
        Settle(5);
        EXPECT_FALSE(QFileInfo::exists(Real)) << Boxes.join('|').toStdString();
        EXPECT_EQ(FileMd5(Decoy), DecoyMd5);
        View->hide();
        QView.reset();
    }
}

// 移动到 into a folder reached through a link to the picture's own folder
// (w/lnk -> real), agreeing to every question: the picture stays where it
// is, whole, in every window, and nothing is said.
TEST_F(FileRoads, AMoveIntoItsOwnFolderThroughALinkKeepsThePicture)
{
    const QString Real = Pics + "/real", Lnk = Pics + "/lnk", File = Real + "/x.bmp";
    QDir().mkpath(Real);
    ASSERT_TRUE(QFile::link(Real, Lnk));
    int Picked = 0;
    const auto Pick = [Lnk, &Picked](const QString &, QString &Folder) {
        Folder = Lnk;
        ++Picked;
        return true;
    };
    struct TRow {
        const char *Window;
        std::function<void()> Move;
    };
    const TRow Rows[] = {
        {"OvixQView",
         [&] {
             MakeQView();
             ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
             QView->AskFolder = Pick;
             Boxes.clear();
             QView->MenuCopyToClick(1);
         }},
        {"view window",
         [&] {
             ASSERT_TRUE(View->ShowViewWindow(-1, File));
             View->PickFolder = Pick;
             Boxes.clear();
             View->MenuMoveTo->trigger();
         }},
        {"browser",
         [&] {
             SelectInList("x.bmp", Real);
             Main->PickFolder = Pick;
             QObject Sender;
             SetTag(&Sender, 1);
             Boxes.clear();
             Main->tBtnCopyToClick(&Sender);
         }},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Window);
        WritePicture(File, 40, 30);
        const QByteArray Before = FileMd5(File);
        Picked = 0;
        Row.Move();
        Settle(5);
        EXPECT_EQ(Picked, 1);
        EXPECT_EQ(FileMd5(File), Before);
        EXPECT_EQ(Entries(Real), QStringList{"x.bmp"});
        EXPECT_EQ(Boxes, QStringList()) << Boxes.join('|').toStdString();
        View->hide();
        QView.reset();
    }
}

// 复制到 onto a full disk: every window says the road's reason and names the
// file in the same words, and nothing is left in the folder.
TEST_F(FileRoads, ACopyToThatFailsIsSaidAlikeInEveryWindow)
{
    const QString File = Pics + "/c.bmp", Into = Dir.path() + "/into";
    QDir().mkpath(Into);
    const auto Pick = [Into](const QString &, QString &Folder) {
        Folder = Into;
        return true;
    };
    const QString Said = QStringLiteral("有文件未能复制到“%1”：%2：%3！\r\n\r\nc.bmp")
                             .arg(Into, TransferErrorText(EFBIG), Into + "/c.bmp");
    struct TRow {
        const char *Window;
        std::function<void()> Open, Copy;
    };
    const TRow Rows[] = {
        {"OvixQView",
         [&] {
             MakeQView();
             ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
             QView->AskFolder = Pick;
         },
         [&] { QView->MenuCopyToClick(0); }},
        {"view window",
         [&] {
             ASSERT_TRUE(View->ShowViewWindow(-1, File));
             View->PickFolder = Pick;
         },
         [&] { View->MenuCopyTo->trigger(); }},
        {"browser",
         [&] {
             SelectInList("c.bmp");
             Main->PickFolder = Pick;
         },
         [&] {
             QObject Sender;
             SetTag(&Sender, 0);
             Main->tBtnCopyToClick(&Sender);
         }},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Window);
        WritePicture(File, 200, 100);
        Row.Open();
        Boxes.clear();
        {
            TFileSizeLimit Full(4096);
            Row.Copy();
        }
        Settle(5);
        EXPECT_EQ(Boxes, QStringList{Said});
        EXPECT_EQ(Entries(Into), QStringList());
        View->hide();
        QView.reset();
    }
}

// A trash that will not take the file (its folder cannot be used): each
// window says why and names the file, in the same words, and the file stays.
TEST_F(FileRoads, DeleteThatTheTrashRefusesIsSaidAlikeInEveryWindow)
{
    ASSERT_TRUE(testfiles::WriteBytes(Trash, "not a folder"));
    const QString File = Pics + "/d.bmp";
    const QString Said = DeleteFailedMessage(QStringLiteral("回收站文件夹无法使用：") + Trash, {"d.bmp"});
    const QString Asked = QStringLiteral("确实要把“d.bmp”放入回收站吗？");
    struct TRow {
        const char *Window;
        std::function<void()> Delete;
    };
    const TRow Rows[] = {
        {"view window",
         [&] {
             ASSERT_TRUE(View->ShowViewWindow(-1, File));
             Boxes.clear();
             View->MenuFileDel->trigger();
         }},
        {"OvixQView",
         [&] {
             MakeQView();
             ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
             Boxes.clear();
             QView->MenuFileDelDirectClick(0);
         }},
        {"browser list",
         [&] {
             SelectInList("d.bmp");
             Boxes.clear();
             Main->MyFileLB->DeleteSelection(false);
         }},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Window);
        WritePicture(File, 20, 10);
        Row.Delete();
        Settle(5);
        EXPECT_EQ(Boxes, (QStringList{Asked, Said}));
        EXPECT_TRUE(QFileInfo::exists(File));
        View->hide();
        QView.reset();
    }
    // The folder tree's Delete of a folder asks and answers as the list does.
    const QString Folder = Pics + "/old";
    QDir().mkpath(Folder);
    Main->show();
    Main->PageFolder->setCurrentIndex(0);
    ASSERT_TRUE(Main->VET->BrowseTo(Folder));
    Settle(5);
    Boxes.clear();
    Main->VET->DeleteSelected();
    Settle(5);
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("确实要把“old”放入回收站吗？"),
                                  DeleteFailedMessage(QStringLiteral("回收站文件夹无法使用：") + Trash, {"old"})}));
    EXPECT_TRUE(QFileInfo(Folder).isDir());
}

// Random bytes named .jpg, named at start, handed over, or double-clicked in
// the list: the same words each time, never an empty "0x0" window alone.
// A device named .jpg (endless zeros) is refused at once on the same roads and
// named as a device.
TEST_F(FileRoads, AFileThatCannotBeReadIsSaidOnEveryRoadIn)
{
    const QString Noisy = Pics + "/random.jpg", Device = Pics + "/zero.jpg";
    QByteArray Noise;
    for (int I = 0; I < 3000; ++I)
        Noise += char((I * 7919 + 13) & 0xff);
    ASSERT_TRUE(testfiles::WriteBytes(Noisy, Noise));
    QStringList Files{Noisy};
    if (::mknod(QFile::encodeName(Device).constData(), S_IFCHR | 0644, makedev(1, 5)) == 0)
        Files << Device;
    for (const QString &File : Files) {
        SCOPED_TRACE(File.toStdString());
        // The device is named as such; the random bytes are only unreadable.
        const QString NotAFile = QStringLiteral("无法读取图片：不是普通文件（设备、管道或套接字）");
        const bool IsDevice = File == Device;
        const QString Said = UnopenablePictureMessage(File);
        EXPECT_EQ(Said, IsDevice ? QStringLiteral("无法打开指定的图片文件：") + NotAFile + "\r\n\r\n" + File
                                 : QStringLiteral("无法打开指定的图片文件！\r\n\r\n") + File);
        struct TRow {
            const char *Road;
            std::function<void()> Open;
        };
        const TRow Rows[] = {
            {"Ovix start",
             [&] {
                 const TStartCommand Command = ParseCommandLine(QList<QByteArray>{QFile::encodeName(File)});
                 View->ShowViewWindow(-4, Command.StartPath);
             }},
            {"Ovix hand-over",
             [&] {
                 Main->show();
                 Main->WMCopyData(QFile::encodeName(File));
             }},
            {"double-click in the list",
             [&] {
                 SelectInList(QFileInfo(File).fileName());
                 Boxes.clear();
                 Main->FileLBDblClick();
             }},
        };
        for (const TRow &Row : Rows) {
            SCOPED_TRACE(Row.Road);
            Boxes.clear();
            Row.Open();
            Settle(5);
            EXPECT_EQ(Boxes, QStringList{Said});
            View->hide();
            Main->hide();
        }
        // OvixQView's load ends and shows nothing; the batch names the file as unreadable.
        MakeQView();
        ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
        QView.reset();
        TBatchRunner Batch;
        Batch.Files = {File};
        Batch.Actions = {QStringLiteral("t=3,Type=2,UnLoss=1")};
        const TBatchReport Report = Batch.Run();
        EXPECT_EQ(Report.Unreadable, 1);
        EXPECT_EQ(Report.Notes, QStringList{QFileInfo(File).fileName() + QStringLiteral("：") +
                                            (IsDevice ? NotAFile : QStringLiteral("无法读取"))});
    }
}

// 发送邮件 of the previewed picture of a cut file, converted: refused as a
// cut file in a selection is, with the words that say so.
TEST_F(FileRoads, MailOfAPreviewedCutPictureIsRefusedWithItsReason)
{
    const QString Work = Dir.path() + "/work";
    QDir().mkpath(Work);
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Work));
    const auto Restore = qScopeGuard([] { FolderData.WorkFolder[0] = 0; });
    const QString File = Pics + "/cut.jpg";
    WritePicture(File, 200, 150, true);
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.resize(F.size() / 3));
    }
    SelectInList("cut.jpg");
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(File));
    ASSERT_TRUE(Main->FrameImageView1->LoadFacts().Incomplete);
    const qsizetype Before = FakeLibraryLog().size();
    Boxes.clear();
    Main->MenuSendEmailClick();
    const QString Log = FakeLibraryLog().mid(Before);
    EXPECT_FALSE(Log.contains("SendEmail ")) << Log.toStdString();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("保存转换图片失败，已取消发送！\r\ncut.jpg（文件不完整）")});
}

// Two programs saving one picture: while this window writes its save over
// the picture, another program's save replaces the file. The name keeps the
// other program's picture and this window says why it replaced nothing.
TEST_F(FileRoads, ASaveOverAFileReplacedMeanwhileReplacesNothing)
{
    const QString File = Pics + "/s.png";
    const QString Theirs = Dir.path() + "/theirs.png";
    WritePicture(Theirs, 30, 20);
    struct TRow {
        const char *Road;
        std::function<void()> Save;
    };
    const auto QViewSave = [this, File](int Answer) {
        MakeQView();
        ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
        QView->NRotate270Click(2);
        QView->PromptSave = [Answer](int) { return Answer; };
        QView->SaveQuestion();
    };
    const TRow Rows[] = {
        {"view window: edit, 覆盖保存",
         [&] {
             ShowInView(File, spOverwrite);
             EditInView();
             View->close();
         }},
        {"OvixQView: turn, 覆盖保存", [&] { QViewSave(6); }},
        {"OvixQView: turn, 覆盖原图", [&] { QViewSave(1); }},
        {"browser: 右旋 of the selected picture",
         [&] {
             SelectInList("s.png");
             QObject Sender;
             SetTag(&Sender, 1);
             Main->NRotate270Click(&Sender);
         }},
        {"batch: 右旋 into the source folder",
         [&] {
             TBatchRunner Batch;
             Batch.Info.SaveToSelf = 1;
             Batch.Info.OverSaveType = 1;
             Batch.OnExistPrompt = [](const QString &, const QString &, bool) { return int(eaOverwriteAll); };
             Batch.Files = {File};
             Batch.Actions = {QStringLiteral("t=3,Type=2,UnLoss=1")};
             Boxes << Batch.Run().Notes;
         }},
    };
    // The other program renames its picture over the file, or rewrites the
    // file in place at its size and puts its times back (tools that keep times).
    for (const bool InPlace : {false, true}) for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Road);
        SCOPED_TRACE(InPlace ? "rewritten in place, its times put back" : "replaced");
        for (const QString &Old : Entries(Pics))
            QFile::remove(Pics + "/" + Old);
        WritePicture(File, 1200, 1200, true);
        QByteArray Edited = testfiles::ReadBytes(File);
        for (qsizetype I = Edited.size() / 2; I < Edited.size() / 2 + 64; ++I)
            Edited[I] = char(Edited[I] ^ 0x5A);
        // The other program holds the file's lock until it is done.
        THeldFile Held(File);
        TWhenSaveWrites Other(Pics, [&] {
            if (InPlace) {
                struct stat Was;
                ::stat(QFile::encodeName(File).constData(), &Was);
                const int Fd = ::open(QFile::encodeName(File).constData(), O_WRONLY | O_CLOEXEC);
                if (Fd >= 0) {
                    (void)!::write(Fd, Edited.constData(), size_t(Edited.size()));
                    ::close(Fd);
                }
                const timespec Times[2] = {Was.st_atim, Was.st_mtim};
                ::utimensat(AT_FDCWD, QFile::encodeName(File).constData(), Times, 0);
            } else {
                const QString Temp = Dir.path() + "/other.tmp";
                QFile::copy(Theirs, Temp);
                std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(File).constData());
            }
            Held.Release();
        });
        Boxes.clear();
        Row.Save();
        Settle(5);
        ASSERT_TRUE(Other.Wait());
        if (InPlace)
            EXPECT_TRUE(testfiles::ReadBytes(File) == Edited);
        else
            EXPECT_EQ(FileMd5(File), FileMd5(Theirs));
        EXPECT_TRUE(Boxes.join('\n').contains(ChangedMeanwhileText())) << Boxes.join('|').toStdString();
        // Nothing of this save is left beside the picture.
        EXPECT_EQ(Entries(Pics), QStringList{"s.png"});
        View->DiscardEdits();
        MyViewContent.Modified = false;
        View->hide();
        QView.reset();
    }
}

// OvixQView killed while its 覆盖原图 writes: the picture is as it was,
// nothing visible lies beside it, and the next start removes what is hidden.
TEST_F(FileRoads, AKillDuringReplaceTheOriginalLeavesNothingVisible)
{
    // A bitmap: the save in the forked child reads no PNG, whose reader starts
    // a thread that a child of a threaded process cannot count on.
    const QString File = Pics + "/big.bmp";
    WritePicture(File, 1200, 1200, true);
    const QByteArray Before = FileMd5(File);
    MakeQView();
    ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
    QView->NRotate270Click(2);
    QView->PromptSave = [](int) { return 1; };
    // The save waits at its replace while this holds the file.
    THeldFile Held(File);
    std::atomic<pid_t> Child{0};
    TWhenSaveWrites Kill(Pics, [&] {
        while (Child == 0)
            std::this_thread::yield();
        ::kill(Child, SIGKILL);
    });
    Kill.WaitStarted();
    const pid_t Pid = ::fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
        QView->SaveQuestion();
        ::_exit(0);
    }
    Child = Pid;
    // A child that never reaches its write is ended too: the test fails, never hangs.
    const bool Acted = Kill.Wait();
    if (!Acted)
        ::kill(Pid, SIGKILL);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ASSERT_TRUE(Acted);
    EXPECT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(FileMd5(File), Before);
    EXPECT_EQ(Visible(Pics), QStringList{"big.bmp"});
    RemoveLeftTempFiles();
    EXPECT_EQ(Entries(Pics), QStringList{"big.bmp"});
    EXPECT_EQ(FileMd5(File), Before);
}

// OvixQView's turn and 覆盖原图 of a 16-bit PNG and of a fax page of unequal
// resolution writes their samples turned: 16 bits, 1 bit at the page's own
// resolution (swapped), its fax coding, never stretched; ImageMagick reads them.
TEST_F(FileRoads, TheQuickViewersTurnKeepsSixteenBitsAndAFaxPage)
{
    const QString Deep = Pics + "/deep.png", Fax = Pics + "/fax.tif";
    ASSERT_EQ(QProcess::execute("convert", {"-size", "64x48", "-seed", "3", "plasma:fractal", "-depth", "16",
                                            "-define", "png:color-type=2", Deep}),
              0);
    ASSERT_EQ(QProcess::execute("convert", {"-size", "200x100", "pattern:checkerboard", "-monochrome", "-compress",
                                            "Fax", "-units", "PixelsPerInch", "-density", "204x98", Fax}),
              0);
    const auto Facts = [](const QString &File) {
        QProcess P;
        P.start("identify", {"-units", "PixelsPerInch", "-format", "%w %h %z %C %x %y", File});
        P.waitForFinished(60000);
        return QString::fromLatin1(P.readAllStandardOutput()).trimmed();
    };
    const struct {
        QString File, Expected;
    } Rows[] = {{Deep, "48 64 16 Zip 72 72"}, {Fax, "100 200 1 Fax 98 204"}};
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.File.toStdString());
        MakeQView();
        ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(Row.File); }));
        QView->NRotate270Click(3);
        QView->PromptSave = [](int) { return 1; };
        Boxes.clear();
        QView->SaveQuestion();
        Settle(5);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
        EXPECT_EQ(Facts(Row.File), Row.Expected);
        QView.reset();
    }
}

// OvixQView's turn of a JPEG turns the file itself only while it is the file
// shown: one another program replaced since is left as it is, and the turn
// stays on screen as an edit.
TEST_F(FileRoads, TheQuickViewersJpegTurnLeavesAFileReplacedMeanwhile)
{
    const QString File = Pics + "/t.jpg", Theirs = Dir.path() + "/theirs.jpg";
    WritePicture(File, 64, 48);
    WritePicture(Theirs, 32, 16);
    MakeQView();
    ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(File); }));
    ASSERT_TRUE(QFile::remove(File));
    ASSERT_TRUE(QFile::copy(Theirs, File));
    const QByteArray Before = FileMd5(File);
    QView->NRotate270Click(3);
    EXPECT_EQ(FileMd5(File), Before);
    EXPECT_TRUE(QView->Modified());
}

} // namespace startup_test_file_roads

namespace startup_test_file_roads {

// A fax page (408x196 at 204x98 dpi) turned and saved under another name:
// the window then holds the file it wrote, and a second 另存为 into another
// type is written from that file's samples at their size and resolution,
// never from the screen's copy stretched to square pixels; a bitmap keeps 1 bit.
// So it is with "保存EXIF" off: the samples are the file's, only its metadata stays out.
TEST_F(FileRoads, ASecondSaveAsGoesFromTheFileTheFirstWrote)
{
    const QString Fax = Pics + "/fax.tif";
    ASSERT_EQ(QProcess::execute("convert", {"-size", "408x196", "pattern:checkerboard", "-monochrome", "-compress",
                                            "group4", "-units", "PixelsPerInch", "-density", "204x98", Fax}),
              0);
    // Width, height and resolution as ImageMagick reads them; a bitmap's bits a pixel.
    const auto Facts = [](const QString &File) {
        QProcess P;
        P.start("identify", {"-units", "PixelsPerInch", "-format",
                             "%w %h %[fx:round(resolution.x)] %[fx:round(resolution.y)]", File});
        P.waitForFinished(60000);
        QString Text = QString::fromLatin1(P.readAllStandardOutput()).trimmed();
        QFile F(File);
        if (File.endsWith(".bmp") && F.open(QIODevice::ReadOnly) && F.seek(28))
            Text += QStringLiteral(" %1-bit").arg(int(uint8_t(F.read(1).at(0))));
        return Text;
    };
    const struct {
        const char *Road, *First, *Second;
        bool Exif = true;
    } Rows[] = {{"view", "tif", "bmp"},
                {"view", "bmp", "png"},
                {"view", "png", "tif", false},
                {"qview", "tif", "bmp"},
                {"qview", "bmp", "png"}};
    const QString Turned = "196 408 98 204";
    for (const auto &Row : Rows) {
        const QString Road = Row.Road, First = Pics + QString("/%1-1.%2").arg(Road, Row.First),
                      Second = Pics + QString("/%1-2.%2").arg(Road, Row.Second);
        SCOPED_TRACE(Second.toStdString());
        QString Next = First;
        if (Road == "view") {
            ShowInView(Fax, spSaveAs);
            View->SaveDialog = [&Next, Exif = Row.Exif](const TBitmap *, const QString &, const QString &,
                                                        const QString &, const QString &, bool, bool, int,
                                                        QString &Chosen, int &, bool &KeepExif) {
                Chosen = Next;
                KeepExif = Exif;
                return int(spSaveAs);
            };
            View->NRotate270Click(View->MenuRotate90);
            View->MenuSaveAsClick(View->MenuSaveAs);
            ASSERT_EQ(MyViewContent.ViewInfo.FileName, First);
            Next = Second;
            View->MenuSaveAsClick(View->MenuSaveAs);
        } else {
            MakeQView();
            ASSERT_TRUE(QViewLoads([&] { QView->RequestOpen(Fax); }));
            QView->AskSaveName = [&Next](QString &Name, int &Index, int &) {
                Name = Next;
                Index = Next.endsWith(".tif") ? 4 : Next.endsWith(".bmp") ? 1 : 7;
                return true;
            };
            QView->NRotate270Click(3);
            QView->MenuSaveAsClick();
            ASSERT_EQ(QView->CurrentFile(), First);
            Next = Second;
            QView->MenuSaveAsClick();
            QView.reset();
        }
        EXPECT_TRUE(Facts(First).startsWith(Turned)) << Facts(First).toStdString();
        EXPECT_EQ(Facts(Second), Turned + (Second.endsWith(".bmp") ? " 1-bit" : ""));
    }
}

} // namespace startup_test_file_roads

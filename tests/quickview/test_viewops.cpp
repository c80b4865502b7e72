// The quick viewer's window at work: the hand-over between two starts, drops,
// the save question and the file operations, keys and mouse, menus and links,
// and the thumbnail banner.
#include "qview_support.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "platform/ipc/LocalMessages.h"
#include "quickview/uViewBanner.h"
#include "quickview/uViewLib.h"
#include "quickview/uViewMain.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/ScratchMount.h"
#include "tests/common/FileDialogPick.h"
#include "../core/test_picture_files.h"
#include "core/uZyImageSave.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMutex>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>
#include <chrono>
#include <mutex>
#include <condition_variable>
#include <fcntl.h>
#include <unistd.h>
#include <QStringList>

namespace quickview_test_viewops {

using namespace QView;

namespace {

void WriteBytes(const QString &FileName, const QByteArray &Bytes)
{
    QFile File(FileName);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
}

class ViewOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        QuickViewTestStartup();
        D = Dir.path() + "/";
        QDir().mkpath(D + "prog");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(D + "prog/"));
        qputenv("XDG_DATA_HOME", (D + "data").toUtf8());
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return BoxAnswer;
        });
        View = std::make_unique<TfmView>();
        View->FitBox = QSize(800, 600);
        View->resize(800, 640);
        View->CyclicBrowse = false;
        View->WheelAct = 0;
        View->DblAct = 2;
        View->StartProgram = [this](const QString &Program, const QStringList &Args) {
            Started << QStringList{QFileInfo(Program).fileName()} + Args;
            return true;
        };
        View->show();
    }
    void TearDown() override
    {
        View.reset();
        SetMessageBoxHook({});
        SetFolderText(FolderData.ProgramFolder, AnsiString());
    }
    bool Loaded(const std::function<void()> &Start)
    {
        bool Fired = false;
        auto C = QObject::connect(View.get(), &TfmView::LoadDone, [&] { Fired = true; });
        Start();
        WaitUntil([&] { return Fired; });
        QObject::disconnect(C);
        return Fired;
    }
    bool Open(const QString &Path, int Entry = 0)
    {
        return Loaded([&] { View->RequestOpen(Path, Entry); });
    }
    QString Name() const { return QFileInfo(View->CurrentFile()).fileName(); }
    void Pictures(int Count)
    {
        for (int i = 0; i < Count; ++i)
            WritePng(D + QStringLiteral("p%1.png").arg(i), 30 + i, 20, QColor(20 * i, 100, 200 - 10 * i));
    }

    QTemporaryDir Dir;
    QString D;
    std::unique_ptr<TfmView> View;
    QStringList Boxes;
    QMessageBox::StandardButton BoxAnswer = QMessageBox::Ok;
    QList<QStringList> Started;
};

} // namespace

// ---- hand-over ----

TEST(ViewHandOver, TextsAndFolders)
{
    struct {
        QString Text, File;
        int Entry;
    } const Cases[] = {
        {"/a,b/c.jpg,0", "/a,b/c.jpg", 0},
        {"/x/p.zip,3", "/x/p.zip", 3},
        {",0", "", 0},
        {"/x/p.jpg", "/x/p.jpg", 0},
        {"/x/p.jpg,abc", "/x/p.jpg", 0},
    };
    for (const auto &C : Cases) {
        QString File;
        int Entry = -1;
        SplitHandOverText(C.Text, File, Entry);
        EXPECT_EQ(File, C.File) << C.Text.toStdString();
        EXPECT_EQ(Entry, C.Entry) << C.Text.toStdString();
    }
    EXPECT_EQ(HandOverText("/x/p.zip", 3), AnsiString("/x/p.zip,3"));
    // A name the ANSI code page cannot hold goes over whole, as does an ANSI one.
    for (const QString &Name : {QStringLiteral("/x/한국어 ☃.jpg"), QStringLiteral("/x/照片.jpg")}) {
        const AnsiString Text = HandOverText(Name, 2);
        QString File;
        int Entry = -1;
        SplitHandOverText(HandOverTextToWide(QByteArray(Text.c_str(), qsizetype(Text.size() + 1))), File, Entry);
        EXPECT_EQ(File, Name);
        EXPECT_EQ(Entry, 2);
    }
    EXPECT_EQ(HandOverText("/x/照片.jpg", 0), WideToAnsi("/x/照片.jpg,0"));
    // A window saved above the screen or past its side comes back with its title bar reachable.
    const QRect Desk(0, 0, 1920, 1040);
    EXPECT_EQ(PlaceOnScreen(QRect(100, 200, 800, 600), Desk), QPoint(100, 200));
    EXPECT_EQ(PlaceOnScreen(QRect(100, -60, 800, 600), Desk), QPoint(100, 0));
    EXPECT_EQ(PlaceOnScreen(QRect(-2000, 2000, 800, 600), Desk), QPoint(-720, 1000));
    EXPECT_EQ(PlaceOnScreen(QRect(3000, 10, 800, 600), Desk), QPoint(1840, 10));
    EXPECT_EQ(FolderOfPath("/pics/2008"), "/pics/");
    EXPECT_EQ(FolderOfPath("/pics/"), "/pics/");
    EXPECT_EQ(FolderOfPath("/p.jpg"), "/");
}

// A start file whose name's bytes the program cannot hold (Latin-1 beside its
// UTF-8 look-alike) is refused rather than read as the look-alike.
TEST(ViewHandOver, StartFileKeepsItsBytes)
{
    QString Refusal;
    const QString Utf8 = QStringLiteral("/p/café.jpg");
    EXPECT_EQ(StartFileOf(Utf8, QFile::encodeName(Utf8), Refusal), Utf8);
    EXPECT_TRUE(Refusal.isEmpty());
    const QByteArray Latin1("/p/caf\xe9.jpg");
    EXPECT_EQ(StartFileOf(QString::fromLocal8Bit(Latin1), Latin1, Refusal), QString());
    EXPECT_TRUE(Refusal.startsWith(QStringLiteral("无法打开该文件："))) << Refusal.toStdString();
    // The path shows as the list shows it: a Korean folder as itself, the odd byte escaped.
    const QByteArray Korean = QStringLiteral("/사진/").toUtf8() + "caf\xe9.jpg";
    EXPECT_EQ(StartFileOf(QString::fromLocal8Bit(Korean), Korean, Refusal), QString());
    EXPECT_TRUE(Refusal.endsWith(QStringLiteral("/사진/caf\\xE9.jpg"))) << Refusal.toStdString();
    // A valid name with a leading U+FEFF is its own file (in the current folder).
    const QByteArray Marked = "\xEF\xBB\xBF" "a.jpg";
    EXPECT_EQ(StartFileOf(QString::fromUtf8(Marked), Marked, Refusal), QDir::currentPath() + QStringLiteral("/\uFEFFa.jpg"));
    EXPECT_TRUE(Refusal.isEmpty());
    EXPECT_EQ(StartFileOf(QString(), QByteArray(), Refusal), QString());
    EXPECT_TRUE(Refusal.isEmpty());
}

TEST_F(ViewOps, ReceiverOpensBrowsesAndRefuses)
{
    Pictures(3);
    QDir().mkpath(D + "sub");
    WritePng(D + "sub/only.png", 10, 10);
    ASSERT_TRUE(Open(D + "p1.png"));
    // ",0" only brings the window forward.
    EXPECT_EQ(View->WMCopyData(QByteArray(",0\0", 3)), 1);
    EXPECT_EQ(Name(), "p1.png");
    EXPECT_EQ(View->WMCopyData(QByteArray()), 0);
    // A picture that is not there is refused, so the second start shows it itself.
    EXPECT_EQ(View->WMCopyData(WideToAnsiPath(D + "gone.png,0").c_str()), 0);
    EXPECT_EQ(Name(), "p1.png");
    // A path of no known type browses its folder.
    ASSERT_TRUE(Loaded([&] { EXPECT_EQ(View->WMCopyData(WideToAnsiPath(D + "sub/2008").c_str()), 1); }));
    EXPECT_EQ(Name(), "only.png");
    // Unsaved changes refuse the hand-over.
    View->NRotate270Click(3);
    ASSERT_TRUE(View->Modified());
    EXPECT_EQ(View->WMCopyData(WideToAnsiPath(D + "p0.png,0").c_str()), 0);
    EXPECT_EQ(Name(), "only.png");
}

// The viewer's turn of a photo tagged 6 (with its EXIF size, or as an IFD0
// alone) writes the picture as it was shown, turned: reopened, it shows as
// the viewer showed it after the turn, with orientation 1 and no other tag
// changed (an IFD0 alone gets no EXIF directory). Its size is not whole
// blocks: every line is kept (re-encoded) and the file stays near its size.
class ViewOpsTurn : public ViewOps, public ::testing::WithParamInterface<bool> {};

TEST_P(ViewOpsTurn, TurnOfATaggedPhotoStaysWhenReopened)
{
    const bool ExifSize = GetParam();
    const QSize Stored(400, 300);
    const QString Photo = D + QStringLiteral("cam.jpg");
    QImage Picture(Stored, QImage::Format_RGB32);
    Picture.fill(Qt::blue);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            Picture.setPixelColor(x, y, Qt::red); // stored top left
    ASSERT_TRUE(Picture.save(Photo, "JPEG", 95));
    exiftoolrun::Tag(Photo, 6, ExifSize ? Stored.width() : 0, Stored.height());
    const QString Source = Dir.path() + QStringLiteral("/source.jpeg");
    ASSERT_TRUE(QFile::copy(Photo, Source));
    const qint64 Size = QFileInfo(Photo).size();
    ASSERT_TRUE(Open(Photo));
    View->NRotate270Click(3);
    EXPECT_FALSE(View->Modified()) << "turned in the file itself";
    const QImage Shown = static_cast<TBitmap *>(View->ImageCC1->Picture().Graphic())->ToQImage();
    TBitmap Again;
    int Index = 0, Count = 1, W = 0, H = 0;
    ASSERT_TRUE(LoadPictureFull(Again, Photo, Index, Count, W, H, 1));
    const QImage Reopened = Again.ToQImage();
    ASSERT_EQ(Reopened.size(), Stored); // shown portrait, turned right: landscape again
    ASSERT_EQ(Shown.size(), Stored);
    // The red corner: top right when shown, bottom right after the turn.
    for (const QImage &I : {Shown, Reopened}) {
        const QColor C = I.pixelColor(Stored.width() - 10, Stored.height() - 10);
        EXPECT_TRUE(C.red() > 200 && C.blue() < 60) << C.name().toStdString();
    }
    EXPECT_EQ(exiftoolrun::Read(Photo).value("Orientation").toInt(), 1);
    EXPECT_LT(QFileInfo(Photo).size(), Size * 130 / 100 + 2048); // and a new EXIF thumbnail
    exiftoolrun::ExpectOnlyTurnChanges(Source, Photo);
}

INSTANTIATE_TEST_SUITE_P(ExifSize, ViewOpsTurn, ::testing::Bool());

// The real program started a second time hands the archive and index over and ends.
TEST_F(ViewOps, SecondStartHandsOverThroughTheSocket)
{
    QTemporaryDir Runtime;
    QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray OldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", Runtime.path().toUtf8());
    QList<QPair<QString, QByteArray>> Entries;
    for (int i = 0; i < 5; ++i) {
        WritePng(D + QStringLiteral("e%1.png").arg(i), 10 + i, 10);
        Entries.append({QStringLiteral("e%1.png").arg(i), ReadBytes(D + QStringLiteral("e%1.png").arg(i))});
    }
    WriteZip(D + "set.zip", Entries);
    ASSERT_TRUE(View->ListenForHandOver());

    QProcess Second;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    Second.setProcessEnvironment(Env);
    bool Ended = false;
    QObject::connect(&Second, &QProcess::finished, [&] { Ended = true; });
    bool Fired = false;
    QObject::connect(View.get(), &TfmView::LoadDone, [&] { Fired = true; });
    Second.start(OVIX_QVIEW_PROGRAM, {D + "set.zip", "3"});
    ASSERT_TRUE(WaitUntil([&] { return Ended && Fired; }, 60000)) << Second.readAllStandardError().toStdString();
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_EQ(View->ArchivePath(), D + "set.zip");
    EXPECT_EQ(View->CurrentIndex(), 3);
    EXPECT_EQ(View->PictureWidth(), 13);
    // The updater's exit message closes the window.
    ASSERT_TRUE(PostLocalMessage("OvixQView", TPostedMessage{0x1401, 0, 0}));
    EXPECT_TRUE(WaitUntil([&] { return !View->isVisible(); }));
    qputenv("XDG_RUNTIME_DIR", OldRuntime);
}

// A running main program: its mailbox answers from its own thread, as the
// other process would, while the viewer waits for the answer.
class TRunningMainProgram : public QThread {
public:
    ~TRunningMainProgram() override
    {
        quit();
        wait();
    }
    std::atomic<int> Answer{1};
    std::atomic<bool> Ready{false};
    QStringList Received() const
    {
        QMutexLocker Guard(&FLock);
        return FReceived;
    }

protected:
    void run() override
    {
        TLocalMessageServer Mailbox;
        Mailbox.OnMessage = [this](const QByteArray &Text) {
            QMutexLocker Guard(&FLock);
            FReceived << CopyDataTextToWide(Text);
            return Answer.load();
        };
        Ready = Mailbox.Listen("OvixMain");
        exec();
    }

private:
    mutable QMutex FLock;
    QStringList FReceived;
};

TEST_F(ViewOps, EditHandsEveryNameToTheRunningMainProgram)
{
    // Neither name has a GBK form.
    const QString Picture = D + QStringLiteral("한국어 ☃.png");
    const QString Folder = D + QStringLiteral("사진/");
    QDir().mkpath(Folder);
    WritePng(Picture, 12, 10);
    WritePng(Folder + "a.png", 12, 10);

    // None runs: one is started with the name.
    ASSERT_TRUE(Open(Picture));
    View->tBtnEditClick();
    EXPECT_EQ(Started, QList<QStringList>{QStringList({"Ovix", Picture})});
    EXPECT_FALSE(View->isVisible());

    TRunningMainProgram Main;
    Main.start();
    ASSERT_TRUE(WaitUntil([&] { return Main.Ready.load(); }, 5000));
    // One runs: it gets the name whole and no second one starts.
    View->show();
    ASSERT_TRUE(Open(Picture));
    View->tBtnEditClick();
    View->show();
    ASSERT_TRUE(Loaded([&] { View->OpenByPath(Folder + "a.png"); }));
    View->tBtnOvixClick();
    EXPECT_EQ(Main.Received(), QStringList({Picture, Folder}));
    EXPECT_EQ(Started.size(), 1);
    EXPECT_FALSE(View->isVisible());
    // It refuses (busy): still no second one; the viewer stays and says why.
    Main.Answer = 0;
    View->show();
    View->tBtnEditClick();
    EXPECT_EQ(Started.size(), 1);
    EXPECT_TRUE(View->isVisible());
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(ViewOps, DropOpensTheFirstKnownFile)
{
    Pictures(2);
    QFile(D + "notes.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(Loaded([&] { View->DropFiles({D + "notes.txt", D + "p1.png", D + "p0.png"}); }));
    EXPECT_EQ(Name(), "p1.png");

    // A drop of the platform: the Latin-1 name (the same picture) and another
    // computer's file are named once the drop is over; the local file opens.
    const QByteArray Folder = QFile::encodeName(D);
    const QByteArray Latin1 = Folder + "caf\xE9.png";
    ASSERT_EQ(::link((Folder + "p0.png").constData(), Latin1.constData()), 0);
    QMimeData Data;
    Data.setData("text/uri-list", "file://" + Latin1.toPercentEncoding("/") + "\r\nfile://otherhost/x.png\r\nfile://" +
                                      Folder.toPercentEncoding("/") + "p0.png\r\n");
    View->setAcceptDrops(true); // as its first activation does
    ASSERT_TRUE(Loaded([&] {
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(View.get(), &Enter);
        QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(View.get(), &Drop);
    }));
    EXPECT_EQ(Name(), "p0.png");
    EXPECT_TRUE(WaitUntil([&] { return !Boxes.isEmpty(); }));
    EXPECT_EQ(Boxes, QStringList{RefusedItemsMessage({{TDropRefusal::NotText, D + "caf\\xE9.png"},
                                                      {TDropRefusal::NotLocal, "file://otherhost/x.png"}})});
    ::unlink(Latin1.constData());
}

// ---- save question and file operations ----

TEST_F(ViewOps, SaveQuestionCopiesAndKeepsTheOriginalWhenAWriteFails)
{
    Pictures(2);
    ASSERT_TRUE(Open(D + "p0.png"));
    const QByteArray Original = ReadBytes(D + "p0.png");
    int Answer = 20;
    View->PromptSave = [&](int Mode) {
        EXPECT_EQ(Mode, 1);
        return Answer;
    };
    View->NRotate270Click(3);
    ASSERT_TRUE(View->Modified());
    EXPECT_EQ(View->AskSaveChanges(), 20);
    EXPECT_TRUE(QFileInfo::exists(D + "p0_副本.png"));
    View->NRotate270Click(3);
    View->AskSaveChanges();
    EXPECT_TRUE(QFileInfo::exists(D + "p0_副本1.png"));
    EXPECT_EQ(ReadBytes(D + "p0.png"), Original);
    EXPECT_EQ(Name(), "p0.png");

    // Answer 1 whose write fails: the original stays, nothing is left beside
    // it, and the question ends as cancelled with the reason said.
    Answer = 1;
    View->NRotate270Click(3);
    View->ImageCC1->SetBitmap(std::make_unique<TBitmap>());
    EXPECT_EQ(View->AskSaveChanges(), 2);
    EXPECT_EQ(ReadBytes(D + "p0.png"), Original);
    EXPECT_EQ(QDir(D).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
              (QStringList{"p0.png", "p0_副本.png", "p0_副本1.png", "p1.png", "prog"}));
    EXPECT_TRUE(View->Modified());
    EXPECT_TRUE(Boxes.contains(QStringLiteral("保存失败：没有可保存的图像\r\n\r\n出错文件：") + D + "p0.png"))
        << Boxes.join('\n').toStdString();

    // Answer 1 that writes: the turned picture replaces the file, the backup is gone.
    ASSERT_TRUE(Open(D + "p1.png"));
    View->NRotate270Click(3);
    EXPECT_EQ(View->AskSaveChanges(), 1);
    EXPECT_FALSE(View->Modified());
    EXPECT_FALSE(QFileInfo::exists(D + "~p1.png"));
    TBitmap Saved;
    int Frame = 0, Frames = 1, W = 0, H = 0;
    ASSERT_TRUE(LoadPictureFull(Saved, D + "p1.png", Frame, Frames, W, H, 1));
    EXPECT_EQ(QSize(W, H), QSize(20, 31)); // 31 x 20 turned
    // Cancel stops paging.
    View->NRotate270Click(1);
    Answer = 2;
    View->tBtnFirstImageClick(0);
    EXPECT_EQ(Name(), "p1.png");
}

// 覆盖原图 with the original to the trash: the turned picture takes the name in
// one step, the original goes to the trash under its own name and place, and a
// user's file named like the old backup ("~p1.png") is left alone.
TEST_F(ViewOps, OverwriteSendsTheOriginalToTheTrashAndTouchesNoOtherFile)
{
    Pictures(2);
    const QByteArray Own("the user's own picture named with a tilde");
    WriteBytes(D + "~p1.png", Own);
    const QByteArray Original = ReadBytes(D + "p1.png");
    ASSERT_TRUE(Open(D + "p1.png"));
    View->PromptSave = [](int) { return 1; };
    View->NRotate270Click(3);
    EXPECT_EQ(View->AskSaveChanges(), 1);
    EXPECT_FALSE(View->Modified());
    EXPECT_EQ(ReadBytes(D + "~p1.png"), Own);
    EXPECT_EQ(QImage(D + "p1.png").size(), QSize(20, 31));
    EXPECT_EQ(QDir(D).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
              (QStringList{"data", "p0.png", "p1.png", "prog", "~p1.png"}));
    EXPECT_EQ(ReadBytes(D + "data/Trash/files/p1.png"), Original);
    const QByteArray Info = ReadBytes(D + "data/Trash/info/p1.png.trashinfo");
    EXPECT_TRUE(Info.contains("\nPath=" + QFile::encodeName(D + "p1.png").toPercentEncoding("/") + "\n"))
        << Info.toStdString();
}

// The same with the picture's folder reached through a link onto another file
// system: the original goes to the trash at the top of that file system,
// recorded relative to it, and no trash is made in the linked folder.
TEST_F(ViewOps, OverwriteThroughALinkedFolderUsesTheTrashOfThePicturesDisk)
{
    TScratchMount Disk(D + "disk", "size=4m");
    if (!Disk.Mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs: no second file system here";
    QDir().mkpath(D + "disk/pics");
    ASSERT_TRUE(QFile::link(D + "disk/pics", D + "Pictures"));
    WritePng(D + "Pictures/p1.png", 30, 20, QColor(20, 100, 200));
    const QByteArray Original = ReadBytes(D + "Pictures/p1.png");
    ASSERT_TRUE(Open(D + "Pictures/p1.png"));
    View->PromptSave = [](int) { return 1; };
    View->NRotate270Click(3);
    EXPECT_EQ(View->AskSaveChanges(), 1);
    EXPECT_EQ(QImage(D + "Pictures/p1.png").size(), QSize(20, 30));
    const QString Trash = D + "disk/.Trash-" + QString::number(::getuid());
    EXPECT_EQ(ReadBytes(Trash + "/files/p1.png"), Original);
    const QByteArray Info = ReadBytes(Trash + "/info/p1.png.trashinfo");
    EXPECT_TRUE(Info.contains("\nPath=pics/p1.png\n")) << Info.toStdString();
    EXPECT_EQ(QDir(D + "disk/pics").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"p1.png"});
    EXPECT_FALSE(QFileInfo::exists(D + "data/Trash/files/p1.png"));
    View.reset();
}

// A save at close that fails on a full disk keeps the window and the edit and
// says why; the original stays byte for byte.
TEST_F(ViewOps, FailedSaveAtCloseKeepsTheWindowAndTheEdit)
{
    Pictures(1);
    const QByteArray Original = ReadBytes(D + "p0.png");
    ASSERT_TRUE(Open(D + "p0.png"));
    for (const int Answer : {1, 6}) {
        SCOPED_TRACE(Answer);
        Boxes.clear();
        View->PromptSave = [Answer](int) { return Answer; };
        View->NRotate270Click(3);
        {
            TFileSizeLimit Full(16);
            View->close();
        }
        EXPECT_TRUE(View->isVisible());
        EXPECT_TRUE(View->Modified());
        EXPECT_EQ(ReadBytes(D + "p0.png"), Original);
        EXPECT_EQ(QDir(D).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
                  (QStringList{"p0.png", "prog"}));
        // 覆盖原图 first finds that no journal would know the original's second name.
        QStringList Said{QStringLiteral("保存失败：文件超出了允许的大小\r\n\r\n出错文件：") + D + "p0.png"};
        if (Answer == 1)
            Said.prepend(QStringLiteral("无法为原图做备份，请确定是否直接覆盖保存？"));
        EXPECT_EQ(Boxes, Said);
    }
}

// A file another program changed since it was opened here is not saved over
// unasked: cancelled, the change stays and so does the edit.
TEST_F(ViewOps, SavingOverAFileChangedOnDiskAsksFirst)
{
    Pictures(2);
    ASSERT_TRUE(Open(D + "p0.png"));
    View->PromptSave = [](int) { return 6; };
    View->NRotate270Click(3);
    const QByteArray Outside = ReadBytes(D + "p1.png");
    WriteBytes(D + "p0.png", Outside);
    BoxAnswer = QMessageBox::Cancel;
    EXPECT_EQ(View->AskSaveChanges(), 2);
    EXPECT_EQ(ReadBytes(D + "p0.png"), Outside);
    EXPECT_TRUE(View->Modified());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("该图片在打开后已被其他程序修改："))) << Boxes[0].toStdString();
    // Agreed: saved over; the next save asks no more.
    BoxAnswer = QMessageBox::Ok;
    EXPECT_EQ(View->AskSaveChanges(), 6);
    EXPECT_EQ(QImage(D + "p0.png").size(), QSize(20, 30));
    View->NRotate270Click(3);
    EXPECT_EQ(View->AskSaveChanges(), 6);
    EXPECT_EQ(Boxes.size(), 2);
}

// A PNG with alpha, shown flat, turned and flipped and then saved as a copy,
// over itself (through its backup) or as a TGA: every file keeps the
// transparency where the turns put it.
TEST_F(ViewOps, TurnedPngWithAlphaKeepsItThroughEverySave)
{
    // 31 x 20: the left 10 columns transparent, a red dot at the top right.
    QImage Source(31, 20, QImage::Format_ARGB32);
    Source.fill(QColor(30, 90, 200, 255));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            Source.setPixelColor(x, y, QColor(0, 0, 0, 0));
    Source.setPixelColor(30, 0, QColor(255, 0, 0));
    ASSERT_TRUE(Source.save(D + "a.png"));
    ASSERT_TRUE(Source.save(D + "b.png"));
    ASSERT_TRUE(Open(D + "a.png"));
    int Answer = 20;
    View->PromptSave = [&](int) { return Answer; };
    // Turned clockwise the transparent columns become the top 10 rows and the
    // red dot the bottom right pixel; flipped top to bottom, the bottom rows
    // and the top right pixel.
    View->NRotate270Click(3);
    View->NRotate270Click(5);
    auto Expect = [](const QString &File) {
        SCOPED_TRACE(File.toStdString());
        QImage Saved(File);
        ASSERT_FALSE(Saved.isNull());
        ASSERT_TRUE(Saved.hasAlphaChannel());
        ASSERT_EQ(Saved.size(), QSize(20, 31));
        EXPECT_EQ(Saved.pixelColor(5, 2).alpha(), 255);
        EXPECT_EQ(Saved.pixelColor(5, 20).alpha(), 255);
        EXPECT_EQ(Saved.pixelColor(5, 21).alpha(), 0);
        EXPECT_EQ(Saved.pixelColor(5, 30).alpha(), 0);
        EXPECT_EQ(Saved.pixelColor(19, 0), QColor(255, 0, 0));
    };
    EXPECT_EQ(View->AskSaveChanges(), 20);
    Expect(D + "a_副本.png");
    // Turned once more and back: the copy is made from the file and all four turns.
    View->NRotate270Click(1);
    View->NRotate270Click(3);
    EXPECT_EQ(View->AskSaveChanges(), 20);
    Expect(D + "a_副本1.png");

    ASSERT_TRUE(Open(D + "b.png"));
    View->NRotate270Click(3);
    View->NRotate270Click(5);
    Answer = 1;
    EXPECT_EQ(View->AskSaveChanges(), 1);
    EXPECT_FALSE(QFileInfo::exists(D + "~b.png"));
    Expect(D + "b.png");
}

TEST_F(ViewOps, TurningAJpegWritesTheFileAtOnce)
{
    WriteJpeg(D + "a.jpg", 64, 48);
    ASSERT_TRUE(Open(D + "a.jpg"));
    View->NRotate270Click(3);
    EXPECT_FALSE(View->Modified());
    EXPECT_EQ(View->PictureWidth(), 48);
    View->PopMenuAllPopup();
    EXPECT_FALSE(View->MenuSave->isVisible());
    int W = 0, H = 0;
    TBitmap B;
    int Frame = 0, Frames = 1;
    ASSERT_TRUE(LoadPictureFull(B, D + "a.jpg", Frame, Frames, W, H, 1));
    EXPECT_EQ(QSize(W, H), QSize(48, 64));
}

// A JPEG of W x H, its left half red and its right half blue.
void WriteHalvesJpeg(const QString &FileName, int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(QColor(0, 0, 230));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x)
            Image.setPixelColor(x, y, QColor(230, 0, 0));
    ASSERT_TRUE(Image.save(FileName, "JPEG", 90));
}

bool Reddish(QColor C) { return C.red() > 150 && C.blue() < 90; }
bool Bluish(QColor C) { return C.blue() > 150 && C.red() < 90; }

// A big photo is shown as a copy reduced for the screen; every save writes the
// picture at its own size, turned as shown, and the title tells the file's
// new size. The turn of the file itself fails on a full disk, so the turn
// stays in the window until saved.
TEST_F(ViewOps, SavesWriteThePictureAtItsOwnSize)
{
    // Save as onto the offered name: the whole photo, not the screen copy.
    WriteHalvesJpeg(D + "big.jpg", 1600, 1200);
    ASSERT_TRUE(Open(D + "big.jpg"));
    ASSERT_TRUE(View->Reduced());
    View->AskSaveName = [](QString &, int &, int &) { return true; };
    View->MenuSaveAsClick();
    EXPECT_EQ(QImage(D + "big.jpg").size(), QSize(1600, 1200));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("该文件已存在，请确定是否覆盖？")}) << Boxes.join('\n').toStdString();
    Boxes.clear();

    const struct {
        int Answer;
        const char *Written;
    } Rows[] = {{20, "big_副本.jpg"}, {1, "big.jpg"}, {6, "big.jpg"}};
    for (const auto &R : Rows) {
        SCOPED_TRACE(R.Answer);
        WriteHalvesJpeg(D + "big.jpg", 1600, 1200);
        const QByteArray Original = ReadBytes(D + "big.jpg");
        ASSERT_TRUE(Open(D + "big.jpg"));
        ASSERT_TRUE(View->Reduced());
        {
            TFileSizeLimit Full(4096);
            View->NRotate270Click(3);
        }
        ASSERT_TRUE(View->Modified());
        View->PromptSave = [&R](int) { return R.Answer; };
        EXPECT_EQ(View->AskSaveChanges(), R.Answer);
        const QImage Saved(D + R.Written);
        ASSERT_EQ(Saved.size(), QSize(1200, 1600));
        // Turned clockwise: the red half on top.
        EXPECT_TRUE(Reddish(Saved.pixelColor(600, 100))) << Saved.pixelColor(600, 100).name().toStdString();
        EXPECT_TRUE(Bluish(Saved.pixelColor(600, 1500))) << Saved.pixelColor(600, 1500).name().toStdString();
        if (R.Answer == 1) {
            EXPECT_EQ(ReadBytes(D + "data/Trash/files/big.jpg"), Original);
        }
        if (R.Answer != 20) {
            EXPECT_TRUE(View->Caption().contains(TfmView::FileSizeText(QFileInfo(D + "big.jpg").size())))
                << View->Caption().toStdString();
        }
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        QFile::remove(D + "big_副本.jpg");
    }
}

// A photo whose file ends early shows grey where data is missing: the turn
// (which the lossless path could take at this size) leaves the file as it
// was, and a save afterwards is refused with the reason; nothing is written.
TEST_F(ViewOps, CutShortPhotoIsNotSavedAsIfWhole)
{
    QImage Noise(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            Noise.setPixelColor(x, y, QColor((x * 7 + y * 3) & 255, (x * y) & 255, (x ^ y) & 255));
    ASSERT_TRUE(Noise.save(D + "cut.jpg", "JPEG", 90));
    QByteArray Bytes = ReadBytes(D + "cut.jpg");
    Bytes.truncate(Bytes.size() / 2);
    WriteBytes(D + "cut.jpg", Bytes);
    ASSERT_TRUE(Open(D + "cut.jpg"));
    for (const int Answer : {20, 6}) {
        SCOPED_TRACE(Answer);
        Boxes.clear();
        View->NRotate270Click(3);
        EXPECT_EQ(ReadBytes(D + "cut.jpg"), Bytes);
        ASSERT_TRUE(View->Modified());
        View->PromptSave = [Answer](int) { return Answer; };
        if (Answer == 20) {
            // A copy under a new name holds the part that was read, and says so.
            const QString Copy = D + "cut_副本.jpg";
            EXPECT_EQ(View->AskSaveChanges(), 20);
            EXPECT_EQ(Boxes, QStringList{IncompletePartSavedText(Copy)});
            EXPECT_EQ(QImage(Copy).size(), QSize(480, 640));
            QFile::remove(Copy);
        } else {
            EXPECT_EQ(View->AskSaveChanges(), 2);
            EXPECT_EQ(Boxes, QStringList{QStringLiteral("保存失败：图片文件不完整\r\n\r\n出错文件：") + D + "cut.jpg"});
        }
        EXPECT_EQ(ReadBytes(D + "cut.jpg"), Bytes);
    }
    // 另存为 onto the shown file by another name (through a link to its
    // folder) is a save over it: refused alike.
    ASSERT_TRUE(QFile::link(D + ".", D + "lnk"));
    View->AskSaveName = [&](QString &Name, int &, int &) {
        Name = D + "lnk/cut.jpg";
        return true;
    };
    Boxes.clear();
    View->MenuSaveAsClick();
    EXPECT_EQ(ReadBytes(D + "cut.jpg"), Bytes);
    EXPECT_EQ(Boxes.value(Boxes.size() - 1),
              QStringLiteral("另存失败：图片文件不完整\r\n\r\n出错文件：") + D + "lnk/cut.jpg");

    // 另存为 under a new name shows the file written, which is whole: the note
    // of the cut-short read goes, and a turn then saves over the new file.
    EXPECT_TRUE(View->LblNote->text().contains(QStringLiteral("不完整")));
    View->AskSaveName = [&](QString &Name, int &, int &) {
        Name = D + "whole.png";
        return true;
    };
    Boxes.clear();
    View->MenuSaveAsClick();
    EXPECT_EQ(Boxes, QStringList{IncompletePartSavedText(D + "whole.png")});
    ASSERT_EQ(View->CurrentFile(), D + "whole.png");
    EXPECT_TRUE(View->LblNote->isHidden()) << View->LblNote->text().toStdString();
    ASSERT_EQ(QImage(D + "whole.png").size(), QSize(640, 480));
    Boxes.clear();
    View->NRotate270Click(3);
    ASSERT_TRUE(View->Modified());
    View->PromptSave = [](int) { return 6; };
    EXPECT_EQ(View->AskSaveChanges(), 6);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(QImage(D + "whole.png").size(), QSize(480, 640));
    EXPECT_EQ(ReadBytes(D + "cut.jpg"), Bytes);
}

// 覆盖原图 where the trash does not take the original: it stays beside the
// picture at a visible name, byte for byte, and the message says where. Until
// then it is kept under a hidden name the temporary-file journal knows (a
// kill leaves nothing visible), and that is what the trash is handed.
TEST_F(ViewOps, OverwriteKeepsTheOriginalVisibleWhenTheTrashRefuses)
{
    Pictures(1);
    const QByteArray Original = ReadBytes(D + "p0.png");
    View->PromptSave = [](int) { return 1; };
    QStringList Handed;
    const TTrashMove Previous = SetTrashMove([&](const QString &Path) {
        Handed << Path;
        EXPECT_EQ(ReadBytes(Path), Original);
        return false;
    });
    ASSERT_TRUE(Open(D + "p0.png"));
    View->NRotate270Click(3);
    EXPECT_EQ(View->AskSaveChanges(), 1);
    SetTrashMove(Previous);
    EXPECT_EQ(Handed, QStringList{D + ".p0.png.ovix-old"});
    EXPECT_FALSE(QFileInfo::exists(D + ".p0.png.ovix-old"));
    EXPECT_EQ(ReadBytes(D + "~p0.png"), Original);
    EXPECT_EQ(QImage(D + "p0.png").size(), QSize(20, 30));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("原图未能放入回收站，已保留为：\r\n") + D + "~p0.png"});

    // The real trash, its information folder taken by a file: the same, with the reason.
    Boxes.clear();
    QDir().mkpath(D + "data/Trash/files");
    WriteBytes(D + "data/Trash/info", "not a folder");
    const QByteArray Second = ReadBytes(D + "p0.png");
    ASSERT_TRUE(Open(D + "p0.png"));
    View->NRotate270Click(3);
    EXPECT_EQ(View->AskSaveChanges(), 1);
    EXPECT_EQ(ReadBytes(D + "~p0 (2).png"), Second);
    EXPECT_EQ(QImage(D + "p0.png").size(), QSize(30, 20));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("原图未能放入回收站（"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("，已保留为：\r\n") + D + "~p0 (2).png")) << Boxes[0].toStdString();
    EXPECT_TRUE(QDir(D + "data/Trash/files").isEmpty());
}

// The program's own turn of a JPEG file is no change by another program, and
// the title shows the size of the file as written.
TEST_F(ViewOps, TurnedJpegTakesTheNewFileStampAndSize)
{
    WriteJpeg(D + "a.jpg", 640, 480);
    ASSERT_TRUE(Open(D + "a.jpg"));
    const QString Before = View->SizeText();
    View->NRotate270Click(3);
    ASSERT_FALSE(View->Modified());
    const qint64 Size = QFileInfo(D + "a.jpg").size();
    EXPECT_EQ(View->SizeText(), TfmView::FileSizeText(Size));
    EXPECT_TRUE(View->Caption().contains(TfmView::FileSizeText(Size))) << View->Caption().toStdString();
    EXPECT_NE(View->SizeText(), Before);
    {
        TFileSizeLimit Full(1024);
        View->NRotate270Click(3);
    }
    ASSERT_TRUE(View->Modified());
    View->PromptSave = [](int) { return 6; };
    EXPECT_EQ(View->AskSaveChanges(), 6);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(QImage(D + "a.jpg").size(), QSize(640, 480));
}

// Save as: a typed extension of a type saved here stands; onto an existing
// file of the shown file's kind the copy replaces it once agreed; failures
// name the reason and the file.
TEST_F(ViewOps, SaveAsKeepsTypedNamesAndReplacesAgreedFiles)
{
    WriteJpeg(D + "a.jpg", 40, 30);
    ASSERT_TRUE(Open(D + "a.jpg"));
    QString Chosen;
    View->AskSaveName = [&](QString &Name, int &, int &) {
        Name = Chosen;
        return true;
    };
    Chosen = D + "x.png";
    View->MenuSaveAsClick();
    EXPECT_FALSE(QFileInfo::exists(D + "x.jpg"));
    EXPECT_EQ(QImageReader(D + "x.png").format(), "png");
    EXPECT_EQ(Name(), "x.png");

    // An animated GIF over another GIF: the same bytes, every frame.
    picturefiles::WriteAnimatedGif(D + "moving.gif", 3, -1, clWhite);
    picturefiles::WriteAnimatedGif(D + "other.gif", 2, -1, clWhite);
    ASSERT_TRUE(Loaded([&] { View->OpenExternalFile(D + "moving.gif"); }));
    ASSERT_EQ(View->FrameCount(), 3);
    Boxes.clear();
    Chosen = D + "other.gif";
    View->MenuSaveAsClick();
    EXPECT_EQ(ReadBytes(D + "other.gif"), ReadBytes(D + "moving.gif"));
    EXPECT_EQ(QImageReader(D + "other.gif").imageCount(), 3);
    ASSERT_EQ(Boxes.size(), 1); // the overwrite question only
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("该文件已存在，请确定是否覆盖？"))) << Boxes[0].toStdString();

    // On a full disk the reason and the file are named, and the file stays.
    const QByteArray Other = ReadBytes(D + "other.gif");
    Boxes.clear();
    {
        TFileSizeLimit Full(64);
        View->MenuSaveAsClick();
    }
    EXPECT_EQ(ReadBytes(D + "other.gif"), Other);
    EXPECT_EQ(Boxes.value(1), QStringLiteral("另存失败：文件超出了允许的大小：") + D + "other.gif");
    ASSERT_TRUE(Loaded([&] { View->OpenExternalFile(D + "a.jpg"); }));
    Boxes.clear();
    Chosen = D + "y.png";
    {
        TFileSizeLimit Full(64);
        View->MenuSaveAsClick();
    }
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("另存失败：文件超出了允许的大小\r\n\r\n出错文件：") + D + "y.png"});
    EXPECT_FALSE(QFileInfo::exists(D + "y.png"));

    // 复制到 on a full disk says why and where, as every window does.
    QDir().mkpath(D + "to");
    View->AskFolder = [&](const QString &, QString &Folder) {
        Folder = D + "to";
        return true;
    };
    Boxes.clear();
    {
        TFileSizeLimit Full(64);
        View->MenuCopyToClick(0);
    }
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("有文件未能复制到“%1”：文件超出了允许的大小：%2！\r\n\r\na.jpg")
                                     .arg(D + "to", D + "to/a.jpg")});
    EXPECT_TRUE(QDir(D + "to").isEmpty());
}

TEST_F(ViewOps, SaveAsFixesTheExtensionAndQuality)
{
    WriteJpeg(D + "a.jpg", 40, 30);
    ASSERT_TRUE(Open(D + "a.jpg"));
    View->AskSaveName = [&](QString &Name, int &Index, int &Level) {
        EXPECT_EQ(Index, 2);
        EXPECT_EQ(Name, D + "a");
        Name = D + "b.jpg";
        Index = 7;
        Level = 5;
        return true;
    };
    View->MenuSaveAsClick();
    EXPECT_TRUE(QFileInfo::exists(D + "b.png"));
    EXPECT_FALSE(QFileInfo::exists(D + "b.jpg"));
    EXPECT_EQ(Name(), "b.png");
    EXPECT_EQ(View->SaveQuality, 3);
    EXPECT_EQ(SaveOptionOf(3, 5), 100);
    EXPECT_EQ(SaveOptionOf(4, 0), 9);
    EXPECT_EQ(SaveOptionOf(7, 9), 5);
    EXPECT_EQ(SaveOptionOf(1, 2), 2);
}

// A typed extension of a type that is not written is refused with the types
// that are, nothing written and no question about the file of the offered
// type; a typed type that is written stands under its own name, and a dotted
// part that names no picture type gets the offered type's extension added.
TEST_F(ViewOps, SaveAsRefusesATypedTypeItDoesNotWrite)
{
    WriteJpeg(D + "a.jpg", 40, 30);
    WriteJpeg(D + "b.jpg", 20, 10);
    const QByteArray Planted = ReadBytes(D + "b.jpg");
    ASSERT_TRUE(Open(D + "a.jpg"));
    const struct {
        const char *Typed;
        const char *Written; // empty: refused
        const char *Magic;
    } Rows[] = {// A dotted part that names no picture type is a name (the offered type here).
                {"b.xyz", "b.xyz.jpg", "\xFF\xD8\xFF"},
                {"holiday.txt", "holiday.txt.jpg", "\xFF\xD8\xFF"},
                {"IMG.2024", "IMG.2024.jpg", "\xFF\xD8\xFF"},
                {"b.webp", "", ""},
                {"b.jpx", "", ""},
                {"b.wbm", "", ""},
                {"c.jp2", "c.jp2", "ftypjp2"},
                {"c.pgm", "c.pgm", "P5"}};
    for (const auto &R : Rows) {
        SCOPED_TRACE(R.Typed);
        View->AskSaveName = [&](QString &Name, int &, int &) {
            Name = D + R.Typed;
            return true;
        };
        Boxes.clear();
        View->MenuSaveAsClick();
        if (!R.Written[0]) {
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("不能保存为") + QFileInfo(R.Typed).suffix().prepend('.')))
                << Boxes[0].toStdString();
            EXPECT_TRUE(Boxes[0].contains(QStringLiteral(" .png "))) << Boxes[0].toStdString();
            EXPECT_FALSE(QFileInfo::exists(D + R.Typed));
            EXPECT_EQ(ReadBytes(D + "b.jpg"), Planted);
            continue;
        }
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_TRUE(ReadBytes(D + R.Written).left(32).contains(R.Magic)) << R.Written;
    }
}

// The luminance DC step of a JPEG's first quantisation table.
int FirstQuantStep(const QByteArray &Jpeg)
{
    const int At = int(Jpeg.indexOf(QByteArray("\xFF\xDB", 2)));
    return At < 0 || At + 5 >= Jpeg.size() ? -1 : quint8(Jpeg[At + 5]);
}

// The real save dialog lists the pictures of the chosen type and shows the
// level under it; the level moved there sets the quality of this save only.
TEST_F(ViewOps, SaveDialogShowsTheQualityLevel)
{
    WriteJpeg(D + "a.jpg", 40, 30);
    ASSERT_TRUE(Open(D + "a.jpg"));
    View->SaveQuality = 3;
    const struct {
        const char *Name;
        int Level;
        int Step;
    } Rows[] = {{"low.jpg", 0, 16}, {"best.jpg", 5, 1}};
    for (const auto &R : Rows) {
        SCOPED_TRACE(R.Name);
        int Shown = -1;
        QString Label;
        QStringList Masks;
        QTimer Poll;
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!Dialog)
                return;
            Poll.stop();
            if (auto *Model = Dialog->findChild<QFileSystemModel *>())
                Masks = Model->nameFilters();
            auto *Slider = Dialog->findChild<QSlider *>(QStringLiteral("SlideSaveQuality"));
            if (Slider) {
                Shown = Slider->value();
                Slider->setValue(R.Level);
                Label = Dialog->findChild<QLabel *>(QStringLiteral("lblSaveQuality"))->text();
            }
            TypeIntoFileDialog(Dialog, D + R.Name);
            QMetaObject::invokeMethod(Dialog, "accept");
        });
        Poll.start(20);
        View->MenuSaveAsClick();
        EXPECT_EQ(Shown, 3);
        EXPECT_TRUE(Masks.contains(QStringLiteral("*.jpeg"))) << Masks.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Label, R.Level == 0 ? QStringLiteral("差") : QStringLiteral("最佳"));
        EXPECT_EQ(FirstQuantStep(ReadBytes(D + R.Name)), R.Step);
        EXPECT_EQ(View->SaveQuality, 3);
    }
}

TEST_F(ViewOps, DeleteCopyAndMove)
{
    WritePng(D + "only.png", 20, 20);
    QDir().mkpath(D + "to");
    ASSERT_TRUE(Open(D + "only.png"));
    View->NRotate270Click(3);
    View->MenuCopyToClick(1);
    EXPECT_EQ(Boxes.value(0), QStringLiteral("请保存图片后再移动！"));
    View->PromptSave = [](int) { return 7; };
    ASSERT_TRUE(Open(D + "only.png"));
    View->AskFolder = [&](const QString &Caption, QString &Folder) {
        EXPECT_EQ(Caption, QStringLiteral("选择复制到："));
        Folder = D + "to";
        return true;
    };
    View->MenuCopyToClick(0);
    EXPECT_EQ(ReadBytes(D + "to/only.png"), ReadBytes(D + "only.png"));
    View->Banner->WaitForThumbnails();
    ASSERT_NE(View->Banner->Bar().pixelColor(TfrmViewBanner::SlotRect(3).center()), QColor(Qt::white));
    View->MenuFileDelDirectClick(1);
    EXPECT_FALSE(QFileInfo::exists(D + "only.png"));
    EXPECT_TRUE(View->FileList().isEmpty());
    EXPECT_EQ(View->Caption(), QStringLiteral("0/0"));
    // The banner keeps no thumbnail of the deleted picture.
    EXPECT_EQ(View->Banner->Bar().pixelColor(TfrmViewBanner::SlotRect(3).center()), QColor(Qt::white));
}

// The middle slot shows the centred square of the picture shown, wide or tall,
// large or one the window holds at its own size.
TEST_F(ViewOps, BannerMiddleSlotShowsTheCentredSquare)
{
    struct Case {
        const char *Name;
        QSize Size;
    } Cases[] = {{"wide.png", {2400, 800}}, {"tall.png", {300, 900}}, {"big.jpg", {4800, 1600}}};
    for (const Case &C : Cases) {
        // Blue outside the square, red inside.
        QImage Picture(C.Size, QImage::Format_RGB32);
        Picture.fill(Qt::blue);
        const int Side = std::min(C.Size.width(), C.Size.height());
        const QRect Square((C.Size.width() - Side) / 2, (C.Size.height() - Side) / 2, Side, Side);
        for (int Y = Square.top(); Y <= Square.bottom(); ++Y)
            for (int X = Square.left(); X <= Square.right(); ++X)
                Picture.setPixel(X, Y, qRgb(255, 0, 0));
        ASSERT_TRUE(Picture.save(D + C.Name, nullptr, 95));
    }
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(Open(D + C.Name));
        const QImage Slot = View->Banner->Bar().copy(TfrmViewBanner::SlotRect(3));
        for (const QPoint P : {QPoint(1, 1), QPoint(13, 13), QPoint(24, 24), QPoint(1, 24), QPoint(24, 1)}) {
            const QColor Shown = Slot.pixelColor(P);
            EXPECT_GT(Shown.red(), 200) << P.x() << "," << P.y();
            EXPECT_LT(Shown.blue(), 60) << P.x() << "," << P.y();
        }
    }
}

// Names GBK cannot hold, in a folder named so: copy and move keep the real
// names, whatever path form the picture was handed over in.
TEST_F(ViewOps, RealNamesQuickViewerCopyAndMoveTo)
{
    const QString From = D + QStringLiteral("사진첩/"), To = D + QStringLiteral("Größe Ordner/");
    QDir().mkpath(From);
    QDir().mkpath(To);
    View->PromptSave = [](int) { return 7; };
    View->AskFolder = [&](const QString &, QString &Folder) {
        Folder = To;
        return true;
    };
    for (const QString &Name : {QStringLiteral("사진.png"), QStringLiteral("Größe.png"), QStringLiteral("\U0001F338flower.png")}) {
        SCOPED_TRACE(Name.toStdString());
        WritePng(From + Name, 20, 10);
        const QByteArray Data = ReadBytes(From + Name);
        ASSERT_TRUE(Open(AnsiToWide(WideToAnsiPath(From + Name))));
        View->MenuCopyToClick(0);
        EXPECT_EQ(ReadBytes(To + Name), Data);
        EXPECT_FALSE(QFileInfo(To + Name).isSymLink());
        QFile::remove(To + Name);
        ASSERT_TRUE(Open(From + Name));
        View->MenuCopyToClick(1);
        EXPECT_EQ(ReadBytes(To + Name), Data);
        EXPECT_FALSE(QFileInfo::exists(From + Name));
    }
    EXPECT_EQ(QDir(To).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 3);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// ---- keyboard and mouse ----

TEST_F(ViewOps, KeysAndTheWheel)
{
    Pictures(4);
    ASSERT_TRUE(Open(D + "p0.png"));
    struct {
        int Key;
        Qt::KeyboardModifiers Shift;
        int Index;
    } const Pages[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 2},
        {Qt::Key_Backspace, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::NoModifier, 3},
        {Qt::Key_Home, Qt::ShiftModifier, 0},
        {Qt::Key_Right, Qt::NoModifier, 1},
        {Qt::Key_F2, Qt::NoModifier, 1},
        {Qt::Key_F4, Qt::NoModifier, 1},
    };
    for (const auto &P : Pages) {
        if (P.Index != View->CurrentIndex())
            ASSERT_TRUE(Loaded([&] { View->FormKeyDown(P.Key, P.Shift); })) << P.Key;
        else
            View->FormKeyDown(P.Key, P.Shift);
        EXPECT_EQ(View->CurrentIndex(), P.Index) << P.Key;
    }
    // The wheel pages; with Ctrl it zooms; actions closer than 20 ms are dropped.
    ASSERT_TRUE(Loaded([&] { View->FormMouseWheel(-120, Qt::NoModifier, 1000); }));
    EXPECT_EQ(View->CurrentIndex(), 2);
    View->FormMouseWheel(-120, Qt::NoModifier, 1010);
    EXPECT_EQ(View->CurrentIndex(), 2);
    View->FormMouseWheel(120, Qt::ControlModifier, 1100);
    EXPECT_EQ(View->ImageCC1->ViewStyle(), ccvsFree);
    EXPECT_EQ(View->CurrentIndex(), 2);
    View->FormMouseWheel(120, Qt::AltModifier, 1200);
    EXPECT_EQ(View->CurrentIndex(), 2);
    View->FormKeyDown(Qt::Key_Backslash, Qt::NoModifier);
    EXPECT_EQ(View->ImageCC1->ViewStyle(), ccvsBest);
    View->FormKeyDown(Qt::Key_Equal, Qt::NoModifier);
    EXPECT_EQ(View->ImageCC1->ViewStyle(), ccvsFree);
    View->FormKeyDown(Qt::Key_Bar, Qt::ShiftModifier);
    EXPECT_EQ(View->ImageCC1->ViewStyle(), ccvsPicSize);
    // A display key does what the menu item showing it does.
    for (QAction *Item : {View->MenuFitScreen, View->MenuFitMax, View->MenuOrigin}) {
        const QKeyCombination Keys = Item->shortcut()[0];
        View->ImageCC1->SetViewStyle(ccvsFree);
        Item->trigger();
        const TImageCCViewStyle ByMenu = View->ImageCC1->ViewStyle();
        View->ImageCC1->SetViewStyle(ccvsFree);
        View->FormKeyDown(Keys.key(), Keys.keyboardModifiers());
        EXPECT_EQ(View->ImageCC1->ViewStyle(), ByMenu) << Item->text().toStdString();
    }
    // Q closes whatever is held.
    View->FormKeyDown(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(View->isVisible());
}

TEST_F(ViewOps, PagingKeysWaitForTheirReleaseWhileModified)
{
    Pictures(3);
    ASSERT_TRUE(Open(D + "p0.png"));
    int Asked = 0;
    View->PromptSave = [&](int) {
        ++Asked;
        return 7;
    };
    View->NRotate270Click(3);
    for (int i = 0; i < 5; ++i)
        View->FormKeyDown(Qt::Key_PageDown, Qt::NoModifier); // auto-repeat
    EXPECT_EQ(Asked, 0);
    ASSERT_TRUE(Loaded([&] { View->FormKeyUp(Qt::Key_PageDown, Qt::NoModifier); }));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(View->CurrentIndex(), 1);
}

TEST_F(ViewOps, SwipesPageOnlyWhenLongAndStraight)
{
    Pictures(3);
    ASSERT_TRUE(Open(D + "p1.png"));
    View->ImageCC1->SetMoveStyle(ccmsScroll);
    struct {
        QPoint Move;
        int Index;
    } const Cases[] = {{{-40, 0}, 1}, {{-60, 40}, 1}, {{-60, 0}, 2}, {{0, 60}, 1}};
    for (const auto &C : Cases) {
        const QPoint Start(300, 300);
        View->LblMoveImageMouseDown(Qt::LeftButton, Start);
        if (C.Index != View->CurrentIndex())
            ASSERT_TRUE(Loaded([&] { View->LblMoveImageMouseUp(Qt::LeftButton, Start + C.Move); }));
        else
            View->LblMoveImageMouseUp(Qt::LeftButton, Start + C.Move);
        EXPECT_EQ(View->CurrentIndex(), C.Index) << C.Move.x() << "," << C.Move.y();
        EXPECT_EQ(View->SwipeState(), 0);
    }
}

TEST(ViewPlayerBar, Zones)
{
    const std::pair<QPoint, int> Cases[] = {{{0, 0}, 0},  {{21, 20}, 0}, {{22, 5}, -1}, {{23, 5}, 1},
                                            {{40, 5}, 1}, {{41, 5}, -1}, {{42, 5}, 2},  {{80, 5}, 4},
                                            {{98, 5}, -1}, {{30, 21}, -1}};
    for (const auto &[P, Zone] : Cases)
        EXPECT_EQ(PlayerBarZone(P), Zone) << P.x() << "," << P.y();
}

// ---- menus, settings and links ----

TEST_F(ViewOps, ExternalProgramsKeepFiveMostRecentAcrossRuns)
{
    WritePng(D + "a.png", 10, 10);
    ASSERT_TRUE(Open(D + "a.png"));
    auto Program = [&](int n) {
        const QString P = D + QStringLiteral("prog/tool%1").arg(n);
        QFile(P).open(QIODevice::WriteOnly);
        return P;
    };
    QString Chosen;
    View->AskOpenFile = [&](const QString &, const QString &) { return Chosen; };
    for (int n : {1, 2, 1}) {
        Chosen = Program(n);
        View->MenuSelProgramClick();
    }
    EXPECT_EQ(View->ExternalPrograms(), QStringList({Program(2), Program(1)}));
    EXPECT_EQ(Started.last(), QStringList({"tool1", D + "a.png"}));
    View->SaveSettings();
    View = std::make_unique<TfmView>();
    View->PopMenuAllPopup();
    EXPECT_EQ(View->ExternalPrograms(), QStringList({Program(2), Program(1)}));
    View->AskOpenFile = [&](const QString &, const QString &) { return Chosen; };
    View->StartProgram = [](const QString &, const QStringList &) { return true; };
    for (int n = 3; n <= 7; ++n) {
        Chosen = Program(n);
        View->MenuSelProgramClick();
    }
    EXPECT_EQ(View->ExternalPrograms(),
              QStringList({Program(7), Program(6), Program(5), Program(4), Program(3)}));
    // A run without a popup leaves the list as it was.
    View->SaveSettings();
    View = std::make_unique<TfmView>();
    View->SaveSettings();
    TmhQuickIni Ini(D + "prog/Ovix.ini");
    EXPECT_EQ(Ini.ReadInteger("ShellOpen", "Count", 0), 5);
    EXPECT_EQ(AnsiToWide(Ini.ReadString("ShellOpen", "File5", "")), Program(7));
}

TEST_F(ViewOps, HabitItemsAndLinks)
{
    View->PopMenuAllPopup();
    for (QAction *A : View->GroupWheel->actions())
        if (GetTag(A) == 1)
            A->trigger();
    EXPECT_EQ(View->WheelAct, 1);
    {
        TmhQuickIni Ini(D + "prog/Ovix.ini");
        EXPECT_EQ(Ini.ReadInteger("Common", "WheelAct", -1), 1);
    }
    View->MenuFileAssociationClick();
    View->MenuUpdateClick();
    ASSERT_EQ(Started.size(), 2);
    EXPECT_EQ(Started[0], QStringList({"Ovix", "FA", "1"}));
    EXPECT_EQ(Started[1], QStringList({"OvixMan", "0"}));

    // Editing inside an archive only says why not.
    WritePng(D + "e.png", 10, 10);
    WriteZip(D + "set.zip", {{"e.png", ReadBytes(D + "e.png")}});
    ASSERT_TRUE(Open(D + "set.zip"));
    View->tBtnEditClick();
    EXPECT_EQ(Boxes.value(0), QStringLiteral("正在浏览压缩文件中图片，无法进行编辑处理！"));
    EXPECT_TRUE(View->isVisible());
    EXPECT_EQ(Started.size(), 2);
}

// ---- the banner ----

TEST_F(ViewOps, BannerMovesDrawnThumbnailsAndJumps)
{
    Pictures(12);
    TfrmViewBanner &B = *View->Banner;
    ASSERT_TRUE(Open(D + "p0.png"));
    B.WaitForThumbnails();
    // At the start of the list the left slots are white.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(B.Bar().pixelColor(TfrmViewBanner::SlotRect(k).center()), QColor(Qt::white)) << k;
    EXPECT_NE(B.Bar().pixelColor(TfrmViewBanner::SlotRect(4).center()), QColor(Qt::white));
    const QImage Slot5 = B.Bar().copy(TfrmViewBanner::SlotRect(5));

    ASSERT_TRUE(Loaded([&] { View->tBtnFirstImageClick(2); }));
    EXPECT_EQ(B.ThreadSlots(), 1); // only the new last slot
    EXPECT_EQ(B.Bar().copy(TfrmViewBanner::SlotRect(4)), Slot5);
    // A step stops an unfinished job, whose slot is then drawn again: let it end.
    B.WaitForThumbnails();
    // The label two to the right jumps two forward.
    ASSERT_TRUE(Loaded([&] { B.BtnOpenClick(GetTag(B.lblPic[5])); }));
    EXPECT_EQ(View->CurrentIndex(), 3);
    EXPECT_EQ(B.ThreadSlots(), 2);
    // A far jump draws all six neighbours anew.
    ASSERT_TRUE(Loaded([&] { View->tBtnFirstImageClick(3); }));
    EXPECT_EQ(B.ThreadSlots(), 3); // the end of the list: three on the left only
    EXPECT_EQ(B.ShownIndex(), 11);
    B.WaitForThumbnails();
    EXPECT_EQ(B.Bar().pixelColor(TfrmViewBanner::SlotRect(6).center()), QColor(Qt::white));
    // On the second-last picture a jump of two does nothing.
    ASSERT_TRUE(Loaded([&] { View->tBtnFirstImageClick(1); }));
    B.BtnOpenClick(GetTag(B.lblPic[5]));
    EXPECT_EQ(View->CurrentIndex(), 10);
}

// A step never waits for the neighbours' thumbnails: the job of the earlier
// position, held inside a load, is told to stop while the step completes.
TEST_F(ViewOps, AStepReturnsWhileTheNeighboursAreStillBeingDecoded)
{
    Pictures(8);
    TfrmViewBanner &B = *View->Banner;
    struct TGate {
        std::mutex Lock;
        std::condition_variable Wake;
        bool Open = false;
        QStringList Entered, Cancelled;
    };
    auto Gate = std::make_shared<TGate>();
    const auto Fitted = B.LoadThumbnail;
    B.LoadThumbnail = [Gate, Fitted](TBitmap &Thumb, const QString &File, const std::atomic<bool> &Cancel) {
        std::unique_lock<std::mutex> Hold(Gate->Lock);
        Gate->Entered << QFileInfo(File).fileName();
        // Held until the test opens the gate or the job is told to stop (its
        // flag is looked at every few milliseconds); the bound only keeps a
        // broken build from hanging.
        for (int Naps = 0; !Gate->Open && !Cancel && Naps < 6000; ++Naps)
            Gate->Wake.wait_for(Hold, std::chrono::milliseconds(10));
        if (!Gate->Open && Cancel) {
            Gate->Cancelled << QFileInfo(File).fileName();
            return false;
        }
        Hold.unlock();
        return Fitted(Thumb, File, Cancel);
    };
    const auto Entered = [Gate] {
        std::lock_guard<std::mutex> G(Gate->Lock);
        return Gate->Entered;
    };
    const auto Cancelled = [Gate] {
        std::lock_guard<std::mutex> G(Gate->Lock);
        return Gate->Cancelled;
    };

    ASSERT_TRUE(Open(D + "p0.png"));
    ASSERT_TRUE(WaitUntil([&] { return !Entered().isEmpty(); }));
    EXPECT_EQ(Entered(), QStringList({"p1.png"}));
    // The step completes while p1's load is still held at the gate.
    ASSERT_TRUE(Loaded([&] { View->tBtnFirstImageClick(2); }));
    EXPECT_EQ(Name(), "p1.png");
    EXPECT_TRUE(WaitUntil([&] { return Cancelled() == QStringList({"p1.png"}); }));
    // The new position's job draws the rest once the gate opens.
    {
        std::lock_guard<std::mutex> G(Gate->Lock);
        Gate->Open = true;
    }
    Gate->Wake.notify_all();
    B.WaitForThumbnails();
    EXPECT_EQ(B.ShownIndex(), 1);
    for (int k = 2; k < 7; ++k)
        EXPECT_NE(B.Bar().pixelColor(TfrmViewBanner::SlotRect(k).center()), QColor(Qt::white)) << k;
    EXPECT_EQ(Cancelled(), QStringList({"p1.png"}));
    EXPECT_EQ(Entered().mid(1), QStringList({"p2.png", "p3.png", "p4.png"}));
}

// Closing the window does not wait for a neighbour's thumbnail to be made:
// the job is told to stop.
TEST_F(ViewOps, ClosingTheWindowStopsTheNeighboursThumbnails)
{
    Pictures(4);
    auto Seen = std::make_shared<std::atomic<int>>(0); // 1 entered, 2 told to stop, 3 ran to its end
    View->Banner->LoadThumbnail = [Seen](TBitmap &, const QString &, const std::atomic<bool> &Cancel) {
        Seen->store(1);
        // The bound only keeps a broken build from hanging.
        for (int Naps = 0; !Cancel && Naps < 6000; ++Naps)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Seen->store(Cancel ? 2 : 3);
        return false;
    };
    ASSERT_TRUE(Open(D + "p0.png"));
    ASSERT_TRUE(WaitUntil([&] { return Seen->load() != 0; }));
    View.reset();
    EXPECT_EQ(Seen->load(), 2);
}

TEST_F(ViewOps, BannerAfterDeleteShowsTheNeighboursInTheirPlaces)
{
    Pictures(8);
    TfrmViewBanner &B = *View->Banner;
    // The picture each slot shows, told by its blue (200 - 10 i); -1 for an empty (white) slot.
    auto Slots = [&] {
        B.WaitForThumbnails();
        QList<int> Shown;
        for (int k = 0; k < 7; ++k) {
            const QColor C = B.Bar().pixelColor(TfrmViewBanner::SlotRect(k).center());
            Shown << (C == QColor(Qt::white) ? -1 : (200 - C.blue() + 5) / 10);
        }
        return Shown;
    };
    ASSERT_TRUE(Open(D + "p3.png"));
    EXPECT_EQ(Slots(), QList<int>({0, 1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(Loaded([&] { View->MenuFileDelDirectClick(1); }));
    ASSERT_EQ(Name(), "p4.png");
    EXPECT_EQ(Slots(), QList<int>({0, 1, 2, 4, 5, 6, 7}));
    ASSERT_TRUE(Loaded([&] { View->tBtnFirstImageClick(2); }));
    EXPECT_EQ(Slots(), QList<int>({1, 2, 4, 5, 6, 7, -1}));
    ASSERT_TRUE(Loaded([&] { View->tBtnFirstImageClick(1); }));
    EXPECT_EQ(Slots(), QList<int>({0, 1, 2, 4, 5, 6, 7}));
}


namespace {

void PutFile(const QByteArray &Path, const QByteArray &Content)
{
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    EXPECT_EQ(::write(Fd, Content.constData(), size_t(Content.size())), Content.size());
    ::close(Fd);
}

} // namespace

// A name that is not text, at the start or handed to the running window, is
// refused and shown as the folder's listing shows it; never opened as the file
// whose name it would decode to.
TEST_F(ViewOps, NamesThatAreNotTextAreRefusedAsThemselves)
{
    Pictures(1);
    QFile Png(D + "p0.png");
    ASSERT_TRUE(Png.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Png.readAll();
    const QByteArray Folder = QFile::encodeName(D);
    PutFile(Folder + "caf\xE9.png", Bytes);
    PutFile(Folder + "caf\xEF\xBF\xBD.png", Bytes); // its decoded look-alike
    PutFile(Folder + "caf\\xE9.png", Bytes);        // its escape, spelled as a name
    const QString Shown = D + QStringLiteral("\\x63af\\xE9.png");

    QString Refusal;
    EXPECT_EQ(StartFileOf(QString::fromUtf8(Folder + "caf\xE9.png"), Folder + "caf\xE9.png", Refusal), QString());
    EXPECT_TRUE(Refusal.endsWith(QStringLiteral("\r\n\r\n") + Shown)) << Refusal.toStdString();

    ASSERT_TRUE(Open(D + "p0.png"));
    const QByteArray Handed = "utf8:" + Folder + "caf\xE9.png,0";
    EXPECT_EQ(View->WMCopyData(Handed + '\0'), 1);
    WaitUntil([&] { return !Boxes.isEmpty(); });
    EXPECT_EQ(Boxes, QStringList{UnreadableStartText(Folder + "caf\xE9.png")});
    EXPECT_TRUE(Boxes.value(0).endsWith(Shown));
    EXPECT_EQ(Name(), "p0.png");
}

} // namespace quickview_test_viewops

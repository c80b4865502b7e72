// The slideshow player driven by a stepped clock: order and repeat, the
// picture filter, pausing and stepping, transitions and stopping, and the
// download sources with failing and slow workers.
#include "animation/ui/uSlideShow.h"
#include "core/uZyGlobal.h"
#include "core/ui/uZyMsgBox.h"
#include "core/uWebAlbumView.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "fake_slide_clock.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/Random.h"
#include "tests/common/TestFiles.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

namespace animation_test_slideshow {

namespace {

class SlideShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(Runtime.isValid());
        // A runtime folder of its own, so shows of other test processes are not seen.
        SavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
        Root = Dir.path() + QStringLiteral("/");
        SavedFolders = FolderData;
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(Root));
        QDir().mkpath(Root + QStringLiteral("cache"));
        SetFolderText(FolderData.SearchCacheFolder, WideToAnsi(Root + QStringLiteral("cache")));
        Clock = std::make_shared<TFakeSlideClock>();
        SlideClock = Clock;
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Ok;
        });
        // The album-info queue without its worker: the tests answer its commands.
        InitCommandQueue(nullptr, AlbumInfoQueue);
        WriteIni("Interval=3\nOrder=0\nbContinueView=1\n");
    }
    void TearDown() override
    {
        if (Form) {
            AnsiString Last;
            EndSlideShow(Form, Last);
        }
        SetMessageBoxHook(nullptr);
        SlideClock = SlideSystemClock();
        {
            std::lock_guard<std::mutex> Guard(AlbumInfoQueue.Lock);
            AlbumInfoQueue.Commands.reset();
            AlbumInfoQueue.Done.clear();
        }
        AlbumInfoQueue.Semaphore.reset();
        FolderData = SavedFolders;
        SlideCancelled = false;
        if (SavedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", SavedRuntime);
    }

    void WriteIni(const QByteArray &SlideKeys)
    {
        QFile F(Root + QStringLiteral("Ovix.ini"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[Slide]\n" + SlideKeys);
    }
    QString Picture(const QString &Name, int W = 40, int H = 30, QColor Color = Qt::red)
    {
        QImage Img(W, H, QImage::Format_RGB888);
        Img.fill(Color);
        const QString Path = Root + Name;
        EXPECT_TRUE(Img.save(Path, "BMP"));
        return Path;
    }
    void Start(int Source, TStringList *Files, const QString &StartFile = QString())
    {
        Form = BeginSlideShow(QString(), Source, StartFile, false, Files, clBlack, QString());
        ASSERT_NE(Form, nullptr);
        SetRandSeed(7);
        Form->show();
    }
    QString Shown() const { return QFileInfo(AnsiToWide(Form->CurrentFile)).fileName(); }
    // The first tick, then one tick per interval.
    QStringList Run(int Ticks)
    {
        QStringList Seen;
        Clock->Advance(50);
        Seen << Shown();
        for (int I = 1; I < Ticks; ++I) {
            Clock->Advance(SlideConfig.Interval);
            Seen << Shown();
        }
        return Seen;
    }

    QTemporaryDir Dir;
    QTemporaryDir Runtime;
    QByteArray SavedRuntime;
    QString Root;
    TWindowFolder SavedFolders{};
    std::shared_ptr<TFakeSlideClock> Clock;
    TfmSlideShow *Form = nullptr;
    QStringList Messages;
    // Plays the album-info worker: each new command (as queued, without the
    // user fields) goes to Decide, 1 succeeding, 0 failing, -1 left waiting;
    // the answers reach the show through the main thread.
    void PlayWorker(const std::function<int(const QString &Command, bool Urgent)> &Decide)
    {
        for (;;) {
            std::vector<std::pair<int, QString>> Fresh;
            bool First = false;
            {
                std::lock_guard<std::mutex> Guard(AlbumInfoQueue.Lock);
                for (int I = 0; I < AlbumInfoQueue.Commands->size(); ++I) {
                    const QString Line = AlbumInfoQueue.Commands->at(I);
                    const int FuncNo = Line.section(',', 0, 0).section('=', 1).toInt();
                    if (Seen.insert(FuncNo).second) {
                        // The command: between the number and the identity.
                        const QString Command = Line.section(',', 1);
                        Fresh.emplace_back(FuncNo, Command.left(Command.lastIndexOf(",CurUser=")));
                        First = I == 0;
                    }
                }
            }
            if (Fresh.empty())
                return;
            for (const auto &[FuncNo, Command] : Fresh) {
                const int Answer = Decide(Command, First);
                if (Answer >= 0)
                    RemoveQueuedCommand(AlbumInfoQueue, FuncNo, Answer == 1);
            }
            for (int I = 0; I < 5; ++I)
                QCoreApplication::processEvents();
        }
    }
    std::set<int> Seen;
};

TStringList ListOf(const QStringList &Paths)
{
    TStringList L;
    for (const QString &P : Paths)
        L.Add(WideToAnsi(P));
    return L;
}

} // namespace

TEST_F(SlideShow, OrderAndRepeat)
{
    const QStringList Files{Picture("a.bmp"), Picture("b.bmp"), Picture("c.bmp")};
    struct Case {
        int Order;
        QString StartFile;
        QStringList Expected;
    };
    const Case Cases[] = {
        // Forward from B: B, C, A, B.
        {0, Files[1], {"b.bmp", "c.bmp", "a.bmp", "b.bmp"}},
        // Backward without a start file begins with the second-to-last.
        {1, QString(), {"b.bmp", "a.bmp", "c.bmp", "b.bmp"}},
    };
    for (const Case &C : Cases) {
        WriteIni("Interval=3\nOrder=" + QByteArray::number(C.Order) + "\n");
        TStringList List = ListOf({Files[2], Files[0], Files[1]});  // sorted by the player
        Start(0, &List, C.StartFile);
        EXPECT_EQ(Run(4), C.Expected) << C.Order;
        EXPECT_EQ(AnsiToWide(List[0]), Files[0]);
        AnsiString Last;
        EndSlideShow(Form, Last);
        Form = nullptr;
        EXPECT_EQ(QFileInfo(AnsiToWide(Last)).fileName(), C.Expected.back());
    }
}

TEST_F(SlideShow, HoldsEachPictureForTheInterval)
{
    const QStringList Files{Picture("a.bmp", 120, 110), Picture("b.bmp", 120, 110)};
    TStringList List = ListOf(Files);
    Start(0, &List);
    Clock->Advance(50);
    EXPECT_EQ(Shown(), "a.bmp");
    Clock->Advance(2999);
    EXPECT_EQ(Shown(), "a.bmp");
    Clock->Advance(1);
    EXPECT_EQ(Shown(), "b.bmp");
    // The frame: 5 white pixels around the picture, centred on the black screen.
    const QImage Screen = Form->Image1->Bitmap.ToQImage();
    const int X = (Screen.width() - 130) / 2, Y = (Screen.height() - 120) / 2;
    EXPECT_EQ(Screen.pixelColor(X, Y), QColor(Qt::white));
    EXPECT_EQ(Screen.pixelColor(X + 4, Y + 4), QColor(Qt::white));
    EXPECT_EQ(Screen.pixelColor(X + 5, Y + 5), QColor(Qt::red));
    EXPECT_EQ(Screen.pixelColor(X - 1, Y), QColor(Qt::black));
}

TEST_F(SlideShow, DropsPicturesThatFailOrAreTooSmall)
{
    WriteIni("Interval=3\nbViewBigImage=1\niViewBigImage=3\n");
    QFile Bad(Root + "b_bad.bmp");
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    Bad.write("not a picture");
    Bad.close();
    // Level 3: 500,000 pixels; 640 x 480 is below, 800 x 640 above.
    TStringList List = ListOf({Picture("a_small.bmp", 640, 480), Root + "b_bad.bmp", Picture("c_big.bmp", 800, 640)});
    Start(0, &List);
    EXPECT_EQ(Run(2), QStringList({"c_big.bmp", "c_big.bmp"}));
    EXPECT_EQ(List.Count(), 1);
    EXPECT_TRUE(Messages.isEmpty());
}

// A JPEG cut short is shown as far as it decodes, as the view window shows
// it; one cut inside its header does not open and is named when the show
// ends, as the view window names it.
TEST_F(SlideShow, CutShortJpegIsShownAndOneThatDoesNotOpenIsNamed)
{
    QImage Top(120, 100, QImage::Format_RGB888);
    Top.fill(Qt::black);
    for (int Y = 0; Y < 100; ++Y)
        for (int X = 0; X < 120; ++X)
            Top.setPixelColor(X, Y, Y < 50 ? QColor(200 + (X * 7 + Y * 13) % 50, 40, 40)
                                           : QColor(40, 40, 200 + (X * 11 + Y * 5) % 50));
    QByteArray Jpeg;
    {
        QBuffer B(&Jpeg);
        B.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Top.save(&B, "JPEG", 95));
    }
    const auto Write = [this](const QString &Name, const QByteArray &Data) {
        QFile F(Root + Name);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        return Root + Name;
    };
    // The red half lies in the first third of the scan; the blue half is missing.
    const qsizetype Scan = Jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(Scan, 0);
    const QString Cut = Write("b_cut.jpg", Jpeg.left(Scan + (Jpeg.size() - Scan) / 3));
    const QString Header = Write("c_head.jpg", Jpeg.left(Scan));
    TStringList List = ListOf({Picture("a.bmp"), Cut, Header});
    Start(0, &List);
    EXPECT_EQ(Run(3), QStringList({"a.bmp", "b_cut.jpg", "a.bmp"}));
    Clock->Advance(SlideConfig.Interval);
    ASSERT_EQ(Shown(), "b_cut.jpg");
    const QImage Screen = Form->Image1->Bitmap.ToQImage();
    const int X = (Screen.width() - 120) / 2, Y = (Screen.height() - 100) / 2;
    const QColor Red = Screen.pixelColor(X + 60, Y + 10);
    EXPECT_GT(Red.red(), 180);
    EXPECT_LT(Red.blue(), 90);
    EXPECT_TRUE(Messages.isEmpty());
    AnsiString Last;
    EndSlideShow(Form, Last);
    Form = nullptr;
    EXPECT_EQ(Messages, QStringList({QStringLiteral("无法打开指定的图片文件！\r\n\r\n") + Header}));
}

// A folder show of a folder that also holds an archive and a movie: they are
// left out of the show without a word; the pictures play round.
TEST_F(SlideShow, ArchiveAndMovieInTheFolderAreNoBrokenPictures)
{
    Picture("a.bmp");
    Picture("c.bmp");
    for (const char *Name : {"b.zip", "d.swf"}) {
        QFile F(Root + Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("PK\x03\x04 not a picture");
    }
    Form = BeginSlideShow(Root, 0, QString(), false, nullptr, clBlack, QString());
    ASSERT_NE(Form, nullptr);
    SetRandSeed(7);
    Form->show();
    EXPECT_EQ(Run(4), QStringList({"a.bmp", "c.bmp", "a.bmp", "c.bmp"}));
    EXPECT_EQ(Form->Pictures->Count(), 2);
    AnsiString Last;
    EndSlideShow(Form, Last);
    Form = nullptr;
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

TEST_F(SlideShow, StopsWhenNothingCanBeShown)
{
    QFile Bad(Root + "bad.bmp");
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    Bad.write("x");
    Bad.close();
    TStringList List = ListOf({Root + "bad.bmp"});
    Start(0, &List);
    Clock->Advance(50);
    EXPECT_EQ(Messages, QStringList({QStringLiteral("没有满足条件的可播放图片！")}));
    EXPECT_EQ(SlideConfig.PlayState.load(), 0);
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(SlideShow, EmptyFolderAndSecondShowAreRefused)
{
    QDir().mkpath(Root + "empty");
    EXPECT_EQ(BeginSlideShow(Root + "empty", 0, QString(), false, nullptr, clBlack, QString()), nullptr);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QStringLiteral("幻灯片播放至少要有一个图像文件！"));

    Picture("a.bmp");
    Form = BeginSlideShow(Root, 0, QString(), false, nullptr, clBlack, QString());
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->Pictures->Count(), 1);
    EXPECT_EQ(BeginSlideShow(Root, 0, QString(), false, nullptr, clBlack, QString()), nullptr);
    EXPECT_EQ(Messages.last(),
              QStringLiteral("已经运行了一个 Ovix 幻灯片(或相册程序)，请先关闭该幻灯片(或相册程序)后再运行！"));
}

// A folder holding a picture whose name is not text (a Latin-1 name beside its
// decoded look-alike) is refused before the show, naming it; without it the
// show takes each picture once as itself.
TEST_F(SlideShow, FolderWithANameThatIsNotTextIsRefusedNamingIt)
{
    const QByteArray Bytes = QFile::encodeName(Root);
    const testfiles::TByteTreeRemover Remover(Bytes + "caf\xE9.jpg");
    ASSERT_TRUE(testfiles::WriteLookAlikePictures(Bytes));
    EXPECT_EQ(BeginSlideShow(Root, 0, QString(), false, nullptr, clBlack, QString()), nullptr);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("下列文件的名称含有无法识别的字符"))) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[0].endsWith(Root + QStringLiteral("caf\\xE9.jpg"))) << Messages[0].toStdString();

    ASSERT_EQ(::unlink(QByteArray(Bytes + "caf\xE9.jpg").constData()), 0);
    Form = BeginSlideShow(Root, 0, QString(), false, nullptr, clBlack, QString());
    ASSERT_NE(Form, nullptr);
    QStringList Sizes;
    for (int I = 0; I < Form->Pictures->Count(); ++I) {
        const QImage Shown(AnsiToWide(Form->Pictures->Strings(I)));
        Sizes << QStringLiteral("%1x%2").arg(Shown.width()).arg(Shown.height());
    }
    Sizes.sort();
    EXPECT_EQ(Sizes, (QStringList{QStringLiteral("160x120"), QStringLiteral("32x24")}));
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(SlideShow, PauseStepAndResumeMessages)
{
    TStringList List = ListOf({Picture("a.bmp"), Picture("b.bmp"), Picture("c.bmp")});
    Start(0, &List);
    Clock->Advance(50);
    Form->MenuPauseClick();
    EXPECT_EQ(SlideConfig.PlayState.load(), 1);
    EXPECT_TRUE(Form->MenuNext->isEnabled());
    Clock->Advance(100000);
    EXPECT_EQ(Shown(), "a.bmp");  // paused: the timer is off

    const struct {
        int Key;
        const char *Expected;
    } Keys[] = {{Qt::Key_Right, "b.bmp"}, {Qt::Key_End, "c.bmp"},  {Qt::Key_Space, "a.bmp"},
                {Qt::Key_Left, "c.bmp"},  {Qt::Key_Home, "a.bmp"}, {Qt::Key_Up, "c.bmp"}};
    for (const auto &K : Keys) {
        Form->FormKeyDown(K.Key);
        EXPECT_EQ(Shown(), K.Expected) << K.Key;
    }

    // 5122 while paused, then 9575: the show stays paused.
    Form->WMSlidePause();
    Form->WMSlideResume();
    EXPECT_EQ(SlideConfig.PlayState.load(), 1);

    Form->MenuPlayClick();  // plays and advances at once
    EXPECT_EQ(Shown(), "a.bmp");
    EXPECT_EQ(SlideConfig.PlayState.load(), 2);
    Form->FormKeyDown(Qt::Key_Right);  // navigation keys do nothing while playing
    EXPECT_EQ(Shown(), "a.bmp");

    // 5122 while playing pauses at the next tick; 9575 plays again.
    Form->WMSlidePause();
    Clock->Advance(3000);
    EXPECT_EQ(SlideConfig.PlayState.load(), 1);
    EXPECT_EQ(Shown(), "a.bmp");
    Form->WMSlideResume();
    EXPECT_EQ(SlideConfig.PlayState.load(), 2);
    EXPECT_EQ(Shown(), "b.bmp");
}

TEST_F(SlideShow, SpeedLimitsAndMenuTexts)
{
    TStringList List = ListOf({Picture("a.bmp")});
    Start(0, &List);
    SlideConfig.Interval = 2000;
    Form->MenuAddSpeedClick(Form->MenuAddSpeed);
    Form->MenuAddSpeedClick(Form->MenuAddSpeed);
    EXPECT_EQ(SlideConfig.Interval, 1000);
    Form->PopupMenuSlidePopup();
    EXPECT_FALSE(Form->MenuAddSpeed->isEnabled());
    EXPECT_EQ(Form->NEff->text(), QStringLiteral("启用特效"));
    SlideConfig.Interval = 15000;
    Form->MenuAddSpeedClick(Form->MenuDecSpeed);
    EXPECT_EQ(SlideConfig.Interval, 15000);
    Form->NEffClick();
    Form->PopupMenuSlidePopup();
    EXPECT_FALSE(Form->MenuDecSpeed->isEnabled());
    EXPECT_TRUE(Form->MenuAddSpeed->isEnabled());
    EXPECT_EQ(Form->Source, 1);
    EXPECT_EQ(Form->NEff->text(), QStringLiteral("关闭特效"));
    Form->MenuForwardClick(Form->MenuRandom);
    EXPECT_EQ(SlideConfig.Order, 2);
    EXPECT_TRUE(Form->MenuRandom->isChecked());
    EXPECT_FALSE(Form->MenuForward->isChecked());
}

TEST_F(SlideShow, TransitionRunsToTheEndAndRearmsTheTimer)
{
    WriteIni("Interval=3\nSlideEffect=44,\n");  // transition 45, the fade
    TStringList List = ListOf({Picture("a.bmp", 40, 30, Qt::red), Picture("b.bmp", 40, 30, Qt::blue)});
    Start(1, &List);
    Clock->Advance(50);
    EXPECT_TRUE(Form->HasTransitionThread());
    ASSERT_TRUE(PumpUntil([&] { return !Form->HasTransitionThread(); }));
    EXPECT_FALSE(AnimationRunning.load());
    const QImage Screen = Form->Image1->Bitmap.ToQImage();
    EXPECT_EQ(Screen, Form->NextScreen.ToQImage().convertToFormat(Screen.format()));
    Clock->Advance(3000);
    EXPECT_EQ(Shown(), "b.bmp");
    ASSERT_TRUE(PumpUntil([&] { return !Form->HasTransitionThread(); }));
}

TEST_F(SlideShow, EscapeDuringATransitionStopsItAndCloses)
{
    WriteIni("Interval=3\nSlideEffect=44,\n");
    TStringList List = ListOf({Picture("a.bmp", 40, 30, Qt::red)});
    Start(1, &List);
    Clock->Advance(50);
    ASSERT_TRUE(Form->HasTransitionThread());
    Form->FormKeyDown(Qt::Key_Escape);
    EXPECT_TRUE(SlideCancelled.load());
    ASSERT_TRUE(PumpUntil([&] { return !Form->isVisible(); }));
    EXPECT_FALSE(AnimationRunning.load());
    // The rest of the fade was not drawn.
    const QImage Screen = Form->Image1->Bitmap.ToQImage();
    EXPECT_NE(Screen, Form->NextScreen.ToQImage().convertToFormat(Screen.format()));
}

// A quote in an address stays inside the address: the download's name is the
// show's own, in the search cache.
TEST_F(SlideShow, DownloadAddressCannotNameTheFile)
{
    QStringList Commands;
    TStringList List = ListOf({"http://h/a\",\"fn=/tmp/evil\",\"x=.jpg"});
    Start(4, &List);
    Clock->Advance(50);
    PlayWorker([&](const QString &Text, bool) {
        Commands << Text;
        return 0;
    });
    ASSERT_FALSE(Commands.isEmpty());
    const TCommaFields Fields(Commands[0]);
    EXPECT_EQ(Fields.Value("url"), "http://h/a\",\"fn=/tmp/evil\",\"x=.jpg");
    EXPECT_TRUE(Fields.Value("fn").startsWith(Root + "cache/0")) << Fields.Value("fn").toStdString();
    EXPECT_FALSE(Fields.Value("fn").mid(Root.size() + 6).contains('/'));
}

TEST_F(SlideShow, DownloadSourcesGoOnAfterFailureAndTimeout)
{
    const QByteArray Bytes = [&] {
        QFile F(Picture("source.bmp"));
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }();
    QStringList Commands;
    QList<int> Slow;
    // The first address fails, the second never answers, the third works.
    const auto Worker = [&](const QString &Text, bool Urgent) {
        EXPECT_TRUE(Urgent);
        Commands << Text;
        if (Text.contains("one.bmp"))
            return 0;
        if (Text.contains("two.bmp"))
            return -1;
        const QString Target = Text.section("\"fn=", 1).chopped(1);
        QFile F(Target);
        F.open(QIODevice::WriteOnly);
        F.write(Bytes);
        F.close();
        return 1;
    };
    TStringList List = ListOf({"http://h/a?p=one.bmp", "http://h/b/three.bmp", "http://h/c/two.bmp"});
    Start(4, &List);
    Clock->Advance(50);
    PlayWorker(Worker);
    // one failed, so three was asked next (the list is sorted: a, b, c).
    ASSERT_EQ(Commands.size(), 2);
    EXPECT_EQ(Commands[0], "type=8,\"url=http://h/a?p=one.bmp\",\"fn=" + Root + "cache/0one.bmp\"");
    EXPECT_EQ(Shown(), "1three.bmp");
    Clock->Advance(3000);
    PlayWorker(Worker);
    ASSERT_EQ(Commands.size(), 3);  // two: waiting
    EXPECT_TRUE(Form->Busy);
    Clock->Advance(SlideFetchTimeoutMs);
    PlayWorker(Worker);
    // Given up; the show went on to the next address (wrapped to one, which
    // fails, then three).
    EXPECT_EQ(Shown(), "1three.bmp");
    EXPECT_EQ(Commands.size(), 5);
    EXPECT_FALSE(Form->Busy);
    // A late answer is ignored.
    {
        std::lock_guard<std::mutex> Guard(AlbumInfoQueue.Lock);
        for (const QString &Line : *AlbumInfoQueue.Commands)
            if (Line.contains("two.bmp"))
                Slow << Line.section(',', 0, 0).section('=', 1).toInt();
    }
    ASSERT_EQ(Slow.size(), 1);
    RemoveQueuedCommand(AlbumInfoQueue, Slow[0], true);
    PlayWorker(Worker);
    EXPECT_EQ(Commands.size(), 5);
    EXPECT_EQ(Shown(), "1three.bmp");
}

TEST_F(SlideShow, AllDownloadsFailingEndsTheShow)
{
    int Asked = 0;
    TStringList List = ListOf({"http://h/1.jpg", "http://h/2.jpg"});
    Start(5, &List);
    Clock->Advance(50);
    PlayWorker([&](const QString &, bool) {
        ++Asked;
        return 0;
    });
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(Messages, QStringList({QStringLiteral("没有满足条件的可播放图片！")}));
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(SlideShow, AlbumSourceAsksTheWorkerAndKeepsGoingAfterAFailure)
{
    const QString Pic = Picture("album.bmp");
    QStringList Commands;
    bool Fail = false;
    const auto Worker = [&](const QString &Command, bool) {
        EXPECT_EQ(ViewWebAlbum.LocalFile, "e");
        Commands << Command;
        ViewWebAlbum.LocalFile = Fail ? QString() : Pic;
        ++ViewWebAlbum.PicID;
        return Fail ? 0 : 1;
    };
    ViewWebAlbum = TViewWebAlbum();
    ViewWebAlbum.UserID = 5;
    ViewWebAlbum.AlbumID = 6;
    ViewWebAlbum.PicID = 7;
    Start(3, nullptr);
    Clock->Advance(50);
    PlayWorker(Worker);
    ASSERT_EQ(Commands.size(), 1);
    EXPECT_EQ(Commands[0], "type=4,viewtype=0,UserID=5,AlbumID=6,PicID=7");
    EXPECT_EQ(Shown(), "album.bmp");
    ASSERT_TRUE(PumpUntil([&] { return !Form->HasTransitionThread(); }));
    Fail = true;
    Clock->Advance(3000);
    PlayWorker(Worker);
    EXPECT_EQ(Commands.last(), "type=4,viewtype=2,UserID=5,AlbumID=6,PicID=8");
    // Nothing shown, but the timer runs on.
    Fail = false;
    Clock->Advance(3000);
    PlayWorker(Worker);
    EXPECT_EQ(Commands.size(), 3);
    ViewWebAlbum = {};
}

TEST_F(SlideShow, OtherProgramsPauseAndResumeByMessage)
{
    TStringList List = ListOf({Picture("a.bmp"), Picture("b.bmp")});
    Start(0, &List);
    Clock->Advance(50);
    const auto Send = [](QByteArray Text) {
        std::optional<int> Answer;
        std::atomic<bool> Done{false};
        std::thread T([&] {
            Answer = SendLocalMessage(QLatin1String(SlideWindowClass), Text, 5000);
            Done = true;
        });
        PumpUntil([&] { return Done.load(); });
        T.join();
        return Answer;
    };
    EXPECT_EQ(Send("5122"), 1);
    Clock->Advance(3000);  // the next tick pauses
    EXPECT_EQ(SlideConfig.PlayState.load(), 1);
    EXPECT_EQ(Shown(), "a.bmp");
    EXPECT_EQ(Send("9575"), 1);
    EXPECT_EQ(SlideConfig.PlayState.load(), 2);
    EXPECT_EQ(Shown(), "b.bmp");
    EXPECT_EQ(Send("1"), 0);
}

} // namespace animation_test_slideshow

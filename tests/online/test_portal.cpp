// The album service's requests and replies, the command queues and the
// album-information worker against a fake service.
#include "tests/online/OnlineFixture.h"

#include "core/uWebAlbumView.h"
#include "core/uZyDateTimeLib.h"
#include "core/uZyNet.h"
#include "online/uWebAlbumInfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <future>
#include <thread>

namespace {

TEST(CommaFields, ItemsAreSplitAtCommasOnly)
{
    const std::pair<QString, QStringList> Cases[] = {
        {"1,相册 一,12,2024-1-1 8:05:00,2024-1-2 9:10:00,800",
         {"1", "相册 一", "12", "2024-1-1 8:05:00", "2024-1-2 9:10:00", "800"}},
        {"\"Pass=a,b\",t=1", {"Pass=a,b", "t=1"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"a,", {"a", ""}},
        {"", {}},
    };
    for (const auto &[Text, Want] : Cases)
        EXPECT_EQ(TCommaFields(Text).Items(), Want) << Text.toStdString();
    EXPECT_EQ(TCommaFields("upTime=2024-1-1 8:05:00,Order=3").Value("uptime"), "2024-1-1 8:05:00");
}

TEST_F(OnlineTest, RequestsCarryTheirKeysInOrder)
{
    const QString B = AlbumBase();
    struct Case {
        QString Url, Expected;
    };
    for (const Case &C : {
             Case{UserInfoUrl(9, "77"), B + "/OvixFunc?t=userinfo&UserID=9&Pass=77&OvixVer=V1.0.0.1"},
             Case{PicInfoUrl(true, "3", "4", "5"), B + "/OvixFunc?t=picinfo&Url=1&UserID=3&AlbumID=4&PicID=5&OvixVer=V1.0.0.1"},
             Case{AlbumViewUrl(2, "0", "3", "4", "5"),
                  B + "/OvixFunc?t=imgurl&vt=2&Page=0&UserID=3&AlbumID=4&PicID=5&OvixVer=V1.0.0.1"},
             Case{PluginReportUrl(9, "77", 2, "15"), B + "/OvixFunc?t=succplugin&UserID=9&Pass=77&ID=215&OvixVer=V1.0.0.1"},
             Case{LoginUrl("ann", "pw", true), B + "/login.asp?t=ovix&UserID=ann&password=pw&remember=1&OvixVer=V1.0.0.1"},
             Case{LoginUrl("a&b", "p#w&remember=1", false),
                  B + "/login.asp?t=ovix&UserID=a%26b&password=p%23w%26remember%3D1&OvixVer=V1.0.0.1"},
         })
        EXPECT_EQ(C.Url, C.Expected);
    // A quote inside a quoted field stays inside it.
    const TCommaFields Fields(UploadFields("9", "a\"b,c", "4", "0", false));
    EXPECT_EQ(Fields.Value("Pass"), "a\"b,c");
    EXPECT_EQ(Fields.Value("t"), "upnew");
    EXPECT_EQ(Fields.Item(Fields.Count() - 1), "OvixVer=V1.0.0.1");
    EXPECT_EQ(TCommaFields(UploadFields("9", "p", "4", "12", false)).Value("t"), "save");
    EXPECT_EQ(TCommaFields(UploadFields("9", "p", "4", "", true)).Value("bUrl"), "1");
}

// 101 and an address: the login moves there and asks once more; a second
// reply is not split again.
TEST_F(OnlineTest, LoginFollowsOneMove)
{
    TLocalHttpServer Other;
    std::atomic<int> OtherCount{0};
    QByteArray OtherReply = "5";
    Other.Route("/login.asp", [&](const TLocalHttpRequest &, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        ++OtherCount;
        Send(TLocalHttpServer::Answer(200, "text/plain", OtherReply));
    });
    const QByteArray Moved = "101," + Other.Url(QString()).toLatin1();
    Command("/login.asp", [&](const TLocalHttpRequest &) { return Moved; });
    TZyNet Net;
    EXPECT_EQ(AlbumLogin(Net, "ann", "pw", false), 5);
    EXPECT_EQ(AlbumBase(), Other.Url(QString()));
    EXPECT_EQ(OtherCount.load(), 1);

    SetAlbumBase(Server.Url(QString()));
    OtherReply = "101,http://127.0.0.1:1";
    EXPECT_EQ(AlbumLogin(Net, "ann", "pw", false), -100);
    EXPECT_EQ(OtherCount.load(), 2);
    EXPECT_EQ(Requests("/login.asp").size(), 2);

    // A secure service never sends the password on to a plain address.
    SetAlbumBase(Server.Url(QString()));
    Command("/login.asp", [&](const TLocalHttpRequest &) { return QByteArray("101,file:///etc"); });
    EXPECT_EQ(AlbumLogin(Net, "ann", "pw", false), -100);
    EXPECT_EQ(AlbumBase(), Server.Url(QString()));
    // Only 101 moves: an address after any other code is ignored.
    SetAlbumBase(Server.Url(QString()));
    Command("/login.asp", [&](const TLocalHttpRequest &) { return Other.Url(QString()).prepend("5,").toLatin1(); });
    EXPECT_EQ(AlbumLogin(Net, "ann", "pw", false), 5);
    EXPECT_EQ(AlbumBase(), Server.Url(QString()));
    EXPECT_EQ(OtherCount.load(), 2);
    EXPECT_FALSE(AcceptMovedAddress("https://a", "http://b"));
    EXPECT_TRUE(AcceptMovedAddress("https://a", "https://b"));
    EXPECT_TRUE(AcceptMovedAddress("http://a", "http://b"));
}

TEST_F(OnlineTest, UserInfoReplies)
{
    TUserInfoReply Info;
    EXPECT_EQ(ReadUserInfoReply("1,2,3,4,5,6,7", Info), 0);
    EXPECT_EQ(ReadUserInfoReply("1,2,3,4,5,6|1,a", Info), -1);
    ASSERT_EQ(ReadUserInfoReply("1,2,3,4,x,6,7|1,a\n2,b", Info), 1);
    EXPECT_EQ(Info.Numbers[4], 1280);
    EXPECT_EQ(Info.Numbers[6], 7);
    EXPECT_EQ(Info.AlbumText, "1,a\n2,b");
}

// A worker whose commands are scripted by the test.
class TScriptWorker : public TPortalWorker {
public:
    TScriptWorker() : TPortalWorker(PluginQueue, 0) { RetryDelayMs = 0; }
    ~TScriptWorker() override { Stop(); }
    std::function<bool(int Type)> Run;
    QList<int> Seen;

protected:
    void RunCommand(int Type, const TCommaFields &) override
    {
        Seen << Type;
        Queue.Success = Run(Type);
    }
};

TEST_F(OnlineTest, EqualCommandsQueueOnceUrgentOnesGoFirst)
{
    QueueDownloadToFolder("http://a/x.jpg", "/tmp/d");
    QueueDownloadToFolder("http://a/x.jpg", "/tmp/d");
    QueuePortalCommand(PluginQueue, "type=9", true);
    ASSERT_EQ(PluginQueue.Commands->size(), 2);
    EXPECT_TRUE(PluginQueue.Commands->at(0).contains("type=9"));
    EXPECT_EQ(PluginQueue.Semaphore->Count(), 3);
    // Numbers grow; the line carries the identity of the queueing moment.
    const TCommaFields First(PluginQueue.Commands->at(0)), Second(PluginQueue.Commands->at(1));
    EXPECT_GT(First.Int("FuncNo", 0), Second.Int("FuncNo", 0));
    EXPECT_EQ(Second.Value("CurUser"), "9");
    EXPECT_EQ(Second.Value("url"), "http://a/x.jpg");
    EXPECT_EQ(Second.Value("iCount"), "3");
}

// A login token or a number given by a page never adds an item to a line:
// the token is quoted after the command, numbers are digits or nothing queues.
TEST_F(OnlineTest, PageTextsStayInsideTheirItems)
{
    const QString Token = "1234,type=8,\"url=http://x/a\",\"fn=/tmp/evil\",File=/etc/passwd,Dir=/";
    UpdateUserInfo([&](TUserInfo &U) { U.Pass = Token; });
    QueueLoadUserInfo();
    QueueUploadPicture(4, 0, 800, "/home/u/a.jpg");
    QueueDownloadToFolder("http://a/x.jpg", "/home/u/pics");
    QueuePluginInstall("15", "http://p/,Dir=/", 1);
    const TCommaFields Info(AlbumInfoQueue.Commands->value(0)), Upload(UploadQueue.Commands->value(0)),
        Plugin(PluginQueue.Commands->value(0)), Install(PluginQueue.Commands->value(1));
    EXPECT_EQ(Info.Value("type"), "1");
    EXPECT_EQ(Info.Value("fn"), "");
    EXPECT_EQ(Info.Value("CurPass"), Token);
    EXPECT_EQ(Upload.Value("type"), "21");
    EXPECT_EQ(Upload.Value("File"), "/home/u/a.jpg");
    EXPECT_EQ(Plugin.Value("Dir"), "/home/u/pics");
    EXPECT_EQ(Install.Value("Url"), "http://p/,Dir=/");
    EXPECT_EQ(Install.Value("Dir"), "");
    for (const TCommaFields *F : {&Info, &Upload, &Plugin, &Install})
        EXPECT_TRUE(F->Item(1).startsWith("type=")) << F->Item(1).toStdString();

    UploadQueue.Commands->clear();
    AlbumInfoQueue.Commands->clear();
    QueueAlbumDownload("5,\"Dir=/etc\"", "6", "/home/u/down");
    QueueAlbumDownload("5", "6 ", "/home/u/down");
    QueueOpenAlbumPicture(0, "http://a", "1", "2", "3,fn=/x");
    QueueBatchOperation(1, "1", "2", "3,4,x=5");
    QueueBatchOperation(1, "1", "2", "3,4");
    QueueNewAlbum("n", "0,Pass=1", "p");
    QueuePluginInstall("1,Url=http://evil", "http://p/", 0);
    ASSERT_EQ(UploadQueue.Commands->size(), 1);
    const TCommaFields Album(UploadQueue.Commands->at(0));
    EXPECT_EQ(Album.Item(1) + "," + Album.Item(2) + "," + Album.Item(3), "type=23,ViewID=5,AlbumID=6");
    EXPECT_EQ(Album.Value("Dir"), "/home/u/down");
    ASSERT_EQ(AlbumInfoQueue.Commands->size(), 1);
    EXPECT_EQ(TCommaFields(AlbumInfoQueue.Commands->at(0)).Value("PicIDs"), "3,4");
    EXPECT_EQ(PluginQueue.Commands->size(), 2);

    // A NUL in a page's text would end the line where it is read: the items after it stay.
    AlbumInfoQueue.Commands->clear();
    UpdateUserInfo([&](TUserInfo &U) {
        U.UserID = 7;
        U.Pass = QString("12") + QChar(0) + "34";
    });
    QueueLoadUserInfo();
    const TCommaFields Cut(AlbumInfoQueue.Commands->value(0));
    EXPECT_EQ(Cut.Value("CurPass"), "1234");
    EXPECT_EQ(Cut.Value("CurUser"), "7");
    EXPECT_EQ(Cut.Value("iCount"), "3");
}

// Three tries, then the command goes and counts once; a command that throws
// has failed its try.
TEST_F(OnlineTest, FailingCommandsAreTriedThreeTimesAndCounted)
{
    TScriptWorker Worker;
    int Tries = 0;
    Worker.Run = [&](int Type) {
        if (Type == 5)
            throw std::runtime_error("broken");
        return Type != 6 || ++Tries == 2;
    };
    QList<bool> Results;
    QueuePortalCommand(PluginQueue, "type=5", false, [&](bool Ok) { Results << Ok; });
    QueuePortalCommand(PluginQueue, "type=6", false, [&](bool Ok) { Results << Ok; });
    QueuePortalCommand(PluginQueue, "type=7", false, [&](bool Ok) { Results << Ok; });
    Worker.RunCommands();
    EXPECT_EQ(Worker.Seen, (QList<int>{5, 5, 5, 6, 6, 7}));
    EXPECT_EQ(Results, (QList<bool>{false, true, true}));
    EXPECT_EQ(PluginQueue.FailCount, 1);
    EXPECT_EQ(PluginQueue.TryCount, 1);
    EXPECT_TRUE(PluginQueue.Commands->isEmpty());
}

// Cancelling drops every queued command, the end report too, without a word.
TEST_F(OnlineTest, CancellingDropsTheQueue)
{
    TScriptWorker Worker;
    Worker.Run = [](int) { return true; };
    int Dropped = 0;
    for (int I = 0; I < 3; ++I)
        QueuePortalCommand(PluginQueue, QStringLiteral("type=24,\"Url=u%1\"").arg(I), false, [&](bool Ok) {
            Dropped += Ok ? 0 : 1;
        });
    QueueBatchEnd(PluginQueue, "done", "failed %d");
    Worker.SetEnabled(false);
    Worker.RunCommands();
    EXPECT_TRUE(Worker.Seen.isEmpty());
    EXPECT_TRUE(PluginQueue.Commands->isEmpty());
    EXPECT_EQ(Dropped, 3);
    EXPECT_TRUE(Worker.Enabled());
    EXPECT_TRUE(Notices.isEmpty());
}

// Cancelling aborts a request the service holds open, and drops the queue.
TEST_F(OnlineTest, CancellingAbortsAHangingRequest)
{
    TThrGetWebAlbumInfo Worker;
    Worker.RetryDelayMs = 0;
    std::promise<void> Asked;
    std::atomic<int> Seen{0};
    Server.Route("/OvixFunc", [&](const TLocalHttpRequest &, const TLocalHttpSend &, const TLocalHttpWaitClose &WaitClose) {
        if (++Seen == 1)
            Asked.set_value();
        WaitClose();
    });
    std::atomic<int> Answers{0};
    std::atomic<bool> Answer{true};
    QueuePortalCommand(AlbumInfoQueue, "type=7,AlbumID=4,PicID=5", false, [&](bool Ok) {
        Answer = Ok;
        ++Answers;
    });
    QueueLoadUserInfo();
    std::thread Runner([&] { Worker.RunCommands(); });
    Asked.get_future().wait();
    Worker.SetEnabled(false);
    Runner.join();
    EXPECT_EQ(Seen.load(), 1);
    EXPECT_EQ(Answers.load(), 1);
    EXPECT_FALSE(Answer.load());
    EXPECT_TRUE(AlbumInfoQueue.Commands->isEmpty());
    EXPECT_TRUE(Notices.isEmpty());
}

// A host that has left is called by nothing, not even by what was posted
// before; a caller's completion still comes, on the main thread.
TEST_F(OnlineTest, DetachedHostIsNoLongerCalled)
{
    WorkerHost.Posting = true;
    PostNotice(QStringLiteral("posted before"));
    bool Answered = false, Answer = true;
    QueuePortalCommand(PluginQueue, "type=5", false, [&](bool Ok) {
        Answered = true;
        Answer = Ok;
    });
    DetachPortalWorkerHost(WorkerHost);
    EXPECT_EQ(PortalWorkerHost(), nullptr);
    PostNotice(QStringLiteral("posted after"));
    StopPortalWorkers();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_TRUE(Answered);
    EXPECT_FALSE(Answer);
}

// The real workers: started once, a command reaches its thread and the
// answer comes back on the main thread; the stop waits for all three.
TEST_F(OnlineTest, WorkersStartOnceAndAnswerOnTheMainThread)
{
    WorkerHost.Posting = true;
    UpdateUserInfo([](TUserInfo &User) { User = TUserInfo(); });
    File("/pic/a.jpg", QByteArray(64, 'j'));
    StartPortalWorkers();
    TPortalWorker *First = AlbumInfoWorker();
    StartPortalWorkers();
    EXPECT_EQ(AlbumInfoWorker(), First);

    const QString Target = Path("search/slide.jpg");
    QEventLoop Loop;
    bool Answer = false;
    bool OnMain = false;
    QTimer::singleShot(60000, &Loop, &QEventLoop::quit); // a safety net only
    QueuePortalCommand(AlbumInfoQueue,
                       QStringLiteral("type=8,\"url=%1\",\"fn=%2\"").arg(Server.Url("/pic/a.jpg"), Target), true,
                       [&](bool Ok) {
                           Answer = Ok;
                           OnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                           Loop.quit();
                       });
    Loop.exec();
    EXPECT_TRUE(Answer);
    EXPECT_TRUE(OnMain);
    EXPECT_EQ(QFileInfo(Target).size(), 64);
    StopPortalWorkers();
    EXPECT_EQ(AlbumInfoWorker(), nullptr);
    EXPECT_EQ(UploadWorker(), nullptr);
    EXPECT_FALSE(PortalWorkersRunning());
    QCoreApplication::processEvents();
}

// ---- album information ----

class AlbumInfoTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        Worker.RetryDelayMs = 0;
    }
    TThrGetWebAlbumInfo Worker;
    QList<QStringList> &Menus = WorkerHost.Menus;
};

// The slide show's download is written only inside the search cache.
TEST_F(AlbumInfoTest, DownloadsStayInTheirFolder)
{
    File("/pic/a.jpg", QByteArray(64, 'j'));
    for (const QString &Target : {Path("outside.jpg"), Path("search/../outside2.jpg"), Path("search/in.jpg")})
        QueuePortalCommand(AlbumInfoQueue,
                           QStringLiteral("type=8,\"url=%1\",\"fn=%2\"").arg(Server.Url("/pic/a.jpg"), Target), false);
    Worker.RunCommands();
    EXPECT_FALSE(QFile::exists(Path("outside.jpg")));
    EXPECT_FALSE(QFile::exists(Path("outside2.jpg")));
    EXPECT_EQ(QFileInfo(Path("search/in.jpg")).size(), 64);
}

TEST_F(AlbumInfoTest, UserInfoRebuildsMenusOnlyOnChange)
{
    QByteArray Reply = "0,0,512000,85,800,1,0|1,春天\n0,skip\n2,夏天";
    Command("userinfo", [&](const TLocalHttpRequest &) { return Reply; });
    Worker.LoadUserInfo();
    Worker.LoadUserInfo();
    ASSERT_EQ(Menus.size(), 1);
    EXPECT_EQ(Menus[0], (QStringList{"1,春天", "2,夏天"}));
    EXPECT_EQ(UserInfo().MaxWidth, 800);

    Reply = "0,0,512000,85,800,1,0|";
    Worker.LoadUserInfo();
    ASSERT_EQ(Menus.size(), 2);
    EXPECT_TRUE(Menus[1].isEmpty());

    Reply = "1,2,3|1,a";
    Worker.LoadUserInfo();
    EXPECT_EQ(TakeNotices(), QStringList{"读取的登录用户信息有错！"});
    Reply = "no bar";
    Worker.LoadUserInfo();
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_EQ(Menus.size(), 2);
}

// A cached picture with the stored time is used again; a new time fetches it.
TEST_F(AlbumInfoTest, CachedPicturesFollowTheirTime)
{
    QByteArray Time = "2024-3-5 10:20:30";
    Command("picinfo", [&](const TLocalHttpRequest &) {
        return "Name=花,\"upTime=" + Time + "\",Order=2,Total=7,url=" + Server.Url("/p/7.jpg").toLatin1();
    });
    std::atomic<int> Downloads{0};
    Server.Route("/p/7.jpg", [&](const TLocalHttpRequest &, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        ++Downloads;
        Send(TLocalHttpServer::Answer(200, "image/jpeg", QByteArray(40, 'p')));
    });
    QueueOpenAlbumPicture(0, QString(), "3", "4", "5");
    Worker.RunCommands();
    QueueOpenAlbumPicture(0, QString(), "3", "4", "5");
    Worker.RunCommands();
    EXPECT_EQ(Downloads.load(), 1);
    EXPECT_EQ(ViewActions, (QList<int>{10, 10}));
    EXPECT_EQ(ViewWebAlbum.LocalFile, WebAlbumCacheName("3", "4", "5", "7.jpg"));
    EXPECT_EQ(ViewWebAlbum.Order, 2);
    EXPECT_EQ(ViewWebAlbum.Total, 7);
    EXPECT_EQ(ViewWebAlbum.FileSize, 40);
    EXPECT_TRUE(CacheFileIsCurrent(ViewWebAlbum.LocalFile, "2024-3-5 10:20:30"));

    Time = "2024-3-6 8:00:00";
    QueueOpenAlbumPicture(0, QString(), "3", "4", "5");
    Worker.RunCommands();
    EXPECT_EQ(Downloads.load(), 2);
    // A page number that names a folder stays inside the cache.
    EXPECT_FALSE(WebAlbumCacheName("3", "../..", "5", "x.jpg").contains("/../"));
}

TEST_F(AlbumInfoTest, DeletionClosesOrShowsTheNextPicture)
{
    QByteArray Reply = "0";
    Command("del", [&](const TLocalHttpRequest &) { return Reply; });
    File("/p/8.jpg", QByteArray(30, 'q'));
    QueueDeletePicture(4, 5);
    Worker.RunCommands();
    EXPECT_EQ(ViewActions, QList<int>{1000});

    ViewActions.clear();
    Reply = "pID=8,Name=n,\"upTime=2024-1-1 1:01:01\",Order=1,Total=6,url=" + Server.Url("/p/8.jpg").toLatin1();
    QueueDeletePicture(4, 5);
    Worker.RunCommands();
    EXPECT_EQ(ViewActions, QList<int>{11});
    EXPECT_EQ(ViewWebAlbum.PicID, 8);
    EXPECT_EQ(ViewWebAlbum.UserID, 9);

    // Unreachable: tried three times, told once.
    Command("del", nullptr);
    QueueDeletePicture(4, 5);
    Worker.RunCommands();
    EXPECT_EQ(Requests("del").size(), 5);
    EXPECT_EQ(TakeNotices(), QStringList{"删除图片错误：访问服务器失败！"});
}

// The slideshow's fetch that fails clears the waiting mark.
TEST_F(AlbumInfoTest, FailedSlideshowFetchClearsTheLocalFile)
{
    Command("imgurl", [](const TLocalHttpRequest &) { return QByteArray("相册不存在"); });
    ViewWebAlbum.LocalFile = "e";
    bool Done = false;
    QueuePortalCommand(AlbumInfoQueue, "type=4,viewtype=1,UserID=3,AlbumID=4,PicID=5", false,
                       [&](bool Ok) { Done = Ok; });
    Worker.RunCommands();
    EXPECT_TRUE(Done);
    EXPECT_TRUE(ViewWebAlbum.LocalFile.isEmpty());
    EXPECT_EQ(TakeNotices(), QStringList{"读取图片信息失败：相册不存在"});
    EXPECT_TRUE(ViewActions.isEmpty());
}

// A batch operation fetches each picture of its list, stopping at the first failure.
TEST_F(AlbumInfoTest, BatchOperationWalksItsPictures)
{
    Command("picinfo", [this](const TLocalHttpRequest &R) {
        const QString Pic = QueryValue(R.Path, "PicID");
        return "Name=n,\"upTime=2024-1-1 1:01:01\",Order=1,Total=3,url=" + Server.Url("/b/" + Pic + ".jpg").toLatin1();
    });
    File("/b/5.jpg", "five");
    File("/b/6.jpg", "six");
    QueueBatchOperation(12, "3", "4", "5,6,7,8");
    Worker.RunCommands();
    EXPECT_EQ(ViewActions, (QList<int>{212, 312}));
    EXPECT_EQ(ViewWebAlbum.PicID, 6);
    EXPECT_EQ(TakeNotices(), QStringList{"下载图片n失败！"});
}

TEST_F(AlbumInfoTest, NewAlbum)
{
    Command("getindexname", [](const TLocalHttpRequest &) { return QByteArray("addalbum.asp"); });
    QByteArray Reply = "1";
    Command("/OvixFunc/addalbum.asp", [&](const TLocalHttpRequest &) { return Reply; });
    QueueNewAlbum("旅行", "1", "pw");
    Worker.RunCommands();
    EXPECT_EQ(WorkerHost.WizardRefreshes, 1);
    EXPECT_TRUE(Server.LastRequest().Body.contains("t=albumadd"));
    Reply = "名称重复 %s%n";
    QueueNewAlbum("旅行2", "1", "pw");
    Worker.RunCommands();
    EXPECT_EQ(TakeNotices(), QStringList{"创建相册目录错误：名称重复 %s%n"});
}

} // namespace

// Uploads with their batch reports, album and file downloads, and the
// installation of plug-in packages against a fake service.
#include "tests/online/OnlineFixture.h"

#include "codecs/JPEG_IO.h"
#include "codecs/pxformats.h"
#include "core/uZyActUrl.h"
#include "core/uZyDateTimeLib.h"
#include "core/uZyWideLib.h"
#include "online/uPluginInstall.h"
#include "online/uServiceConfig.h"
#include "online/uWebAlbumInfo.h"
#include "online/uWebUpload.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/HeldLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <openssl/evp.h>

#include <cmath>

namespace {

void WriteFile(const QString &Name, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

// A W x H JPEG picture.
void WriteJpeg(const QString &Name, int W, int H)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(W, H);
    Picture.Canvas().Brush.Color = clRed;
    Picture.Canvas().FillRect(QRect(0, 0, W / 2, H));
    ASSERT_TRUE(IjlSaveBitmapToJpeg(Picture, Name, 90, false));
}

class UploadTest : public OnlineTest {
protected:
    static void SetUpTestSuite() { PxCodecStartup(); }
    void SetUp() override
    {
        OnlineTest::SetUp();
        Worker.RetryDelayMs = 0;
        Command("/OvixFunc/uploadPic.asp", [this](const TLocalHttpRequest &R) {
            Bodies << R.Body;
            return Answers.isEmpty() ? QByteArray("1") : Answers.takeFirst();
        });
    }
    // Five PNG files queued as new pictures, then the batch's end.
    void QueueBatch(int Count)
    {
        for (int I = 0; I < Count; ++I) {
            const QString Name = Path(QStringLiteral("p%1.png").arg(I));
            WriteFile(Name, "png");
            QueueUploadPicture(4, 0, 0, Name);
        }
        QueueUploadBatchEnd(QString(), Count);
    }
    TThrUploadWebAlbumInfo Worker;
    QList<QByteArray> Answers;
    QList<QByteArray> Bodies;
};

TEST_F(UploadTest, BatchEndReportsEveryFailure)
{
    struct Case {
        QList<QByteArray> Answers;
        QString Report;
    };
    const QByteArray Ok = "12024-1-1 1:01:01", No = "图片格式不对";
    for (const Case &C : {
             Case{{Ok, No, Ok, No, Ok}, "完成 5 张图片的上传：成功-3，失败-2"},
             Case{{Ok, Ok, Ok, Ok, Ok}, "完成 5 张图片的上传！"},
             Case{{No, No, No, No, No}, "完成 5 张图片的上传：成功-0，失败-5"},
         }) {
        Answers = C.Answers;
        QueueBatch(5);
        Worker.RunCommands();
        const QStringList Shown = TakeNotices();
        ASSERT_FALSE(Shown.isEmpty());
        EXPECT_EQ(Shown.last(), C.Report);
        EXPECT_EQ(Shown.size() - 1, C.Answers.count(No));
        EXPECT_EQ(UploadQueue.FailCount, 0);
    }
    // The service's refusal names the file and its reason.
    Answers = {"%s%d 出错"};
    QueueBatch(1);
    Worker.RunCommands();
    EXPECT_EQ(TakeNotices().value(0), "保存图片 p0.png 到服务器失败！\r\n\r\n错误原因：%s%d 出错");
    // The user information is reloaded after the batch.
    ASSERT_FALSE(AlbumInfoQueue.Commands->isEmpty());
    EXPECT_TRUE(AlbumInfoQueue.Commands->last().contains("type=1,"));
}

// After "-4" new pictures of the wake-up are dropped; replacements still go.
TEST_F(UploadTest, FullAlbumStopsNewPicturesOnly)
{
    Answers = {"1t", "-4"};
    WriteFile(Path("a.png"), "a");
    WriteFile(Path("b.png"), "b");
    WriteFile(Path("c.png"), "c");
    QueueUploadPicture(4, 0, 0, Path("a.png"));
    QueueUploadPicture(4, 0, 0, Path("b.png"));
    QueueUploadPicture(4, 7, 0, Path("c.png")); // urgent: runs first
    QueueUploadBatchEnd(QString(), 3);
    Worker.RunCommands();
    ASSERT_EQ(Bodies.size(), 2);
    EXPECT_TRUE(Bodies[0].contains("save") && Bodies[0].contains("c.png"));
    EXPECT_TRUE(Bodies[1].contains("upnew") && Bodies[1].contains("a.png"));
    EXPECT_EQ(TakeNotices(), (QStringList{"可用相册空间不足！", "完成 3 张图片的上传：成功-1，失败-2"}));
}

// An unreachable service: three tries, one message on the last.
TEST_F(UploadTest, UnreachableServiceIsTriedThreeTimes)
{
    Command("/OvixFunc/uploadPic.asp", nullptr);
    QueueBatch(1);
    Worker.RunCommands();
    EXPECT_EQ(Requests("/OvixFunc/uploadPic.asp").size(), 3);
    EXPECT_EQ(TakeNotices(), (QStringList{"保存图片 p0.png 到服务器失败！\r\n\r\n错误原因：访问服务器失败！",
                                          "完成 1 张图片的上传：成功-0，失败-1"}));
}

TEST_F(UploadTest, BatchEndRefreshesTheAlbumPageShown)
{
    WorkerHost.AlbumAddress = QStringLiteral("http://host/Album.asp?id=1");
    QueueUploadBatchEnd("HTTP://HOST/album.asp?id=1", 2);
    QueueUploadBatchEnd("http://host/other.asp", 2);
    Worker.RunCommands();
    EXPECT_EQ(WorkerHost.AlbumRefreshes, 1);
    EXPECT_EQ(TakeNotices(), QStringList{"完成 2 张图片的上传！"});
}

// Which file goes: the source, or a JPEG prepared within the command's width.
TEST_F(UploadTest, FileChoiceAndPreparation)
{
    const QString Small = Path("small.jpg"), Wide = Path("wide.jpg"), Tbi = Path("shot.tbi");
    WriteJpeg(Small, 60, 30);
    WriteJpeg(Wide, 100, 50);
    QFile::copy(Small, Tbi);
    EXPECT_EQ(ChooseUploadFile(Small, 64, true), Small);
    EXPECT_EQ(ChooseUploadFile(Path("p.png"), 8, true), Path("p.png"));
    const QString FromTbi = ChooseUploadFile(Tbi, 64, true);
    EXPECT_EQ(FromTbi, Path("work/up/shot.jpg"));
    // The user's limit is wide; the command's own width decides.
    UpdateUserInfo([](TUserInfo &User) { User.MaxWidth = 1280; });
    const QString Prepared = ChooseUploadFile(Wide, 32, true);
    EXPECT_EQ(Prepared, Path("work/up/wide.jpg"));
    int W = 0, H = 0;
    ASSERT_TRUE(IjlGetJpegSize(Prepared, W, H));
    EXPECT_EQ(W, 32);
    EXPECT_EQ(H, 16);
    EXPECT_TRUE(ChooseUploadFile(Path("missing.bmp"), 32, true).isEmpty());

    // A stored cache copy takes the picture's time.
    const QString Cached = Path("cache/9-4-5-c.png");
    WriteFile(Cached, "c");
    Answers = {"12024-5-6 7:08:09"};
    QueueUploadPicture(4, 5, 0, Cached);
    Worker.RunCommands();
    EXPECT_TRUE(CacheFileIsCurrent(Cached, "2024-5-6 7:08:09"));
}

TEST_F(UploadTest, WizardUploadGivesTheAddress)
{
    WriteFile(Path("a.png"), "a");
    QString Result;
    Answers = {"1http://host/p/1.png", "-4"};
    EXPECT_TRUE(UploadPictureNow(Worker.Net, "9", "77", true, Path("a.png"), Result, "0", "4"));
    EXPECT_EQ(Result, "http://host/p/1.png");
    EXPECT_TRUE(Bodies[0].contains("bUrl"));
    EXPECT_FALSE(UploadPictureNow(Worker.Net, "9", "77", false, Path("a.png"), Result, "0", "4"));
    EXPECT_EQ(Result, "上传失败：可用相册空间不足！");
    EXPECT_TRUE(Notices.isEmpty());
}

TEST_F(UploadTest, AlbumDownloadSkipsWhatFails)
{
    File("/a/1.jpg", QByteArray(50, '1'));
    Command("piclist", [this](const TLocalHttpRequest &) {
        return Server.Url("/a/").toLatin1() +
               "\nu=1.jpg,\"t=2024-1-1 1:01:01\",pid=1\nu=x.jpg\nu=2.jpg,\"t=2024-1-1 1:01:01\",pid=2\n";
    });
    QueueAlbumDownload("3", "4", Path("out"));
    Worker.RunCommands();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList{"3-4-1-1.jpg"});
    EXPECT_TRUE(Notices.isEmpty());
}

// ---- plug-ins ----

class PluginTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        Worker.RetryDelayMs = 0;
        Command("succplugin", [this](const TLocalHttpRequest &R) {
            Reports << QueryValue(R.Path, "ID");
            return ReportAnswer;
        });
    }
    // The package reply of the service, with the password scrambled.
    void Offer(const QByteArray &Zip, int Class, const QString &Sub, const QString &Sign = QString())
    {
        File("/pk/1.zip", Zip);
        const QString Pass = AnsiToWide(TVSEAlbum::ScrambleText("pw", OnlineSettings().PackageKey));
        const QString Reply =
            QStringLiteral("url=/pk/1.zip,sub=%1,name=框,class=%2,pass=%3,sign=%4").arg(Sub).arg(Class).arg(Pass, Sign);
        Command("instplugin", [Reply](const TLocalHttpRequest &) { return Reply.toUtf8(); });
    }
    void Install(int Prompt = 0)
    {
        QueuePluginInstall("15", Server.Url(QString()), Prompt);
        Worker.RunCommands();
    }
    QStringList Written() const
    {
        QStringList Files;
        const QDir Root(Path("prog"));
        for (const QFileInfo &Info :
             QDir(Path("prog")).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            Files << Root.relativeFilePath(Info.absoluteFilePath());
        return Files;
    }
    TThrPlugins Worker;
    QStringList Reports;
    QByteArray ReportAnswer = "1";
};

TEST_F(PluginTest, DownloadsNumberTakenNamesAndReportPerBatch)
{
    File("/f/a.jpg", "jpeg");
    WriteFile(Path("d/a.jpg"), "old");
    WriteFile(Path("d/a1.jpg"), "old");
    QueueBatchStart(PluginQueue);
    QueueDownloadToFolder(Server.Url("/f/a.jpg"), Path("d"));
    QueueDownloadToFolder(Server.Url("/f/gone.jpg"), Path("d"));
    QueueBatchEnd(PluginQueue, "全部完成", "%d 个文件下载失败 %s");
    Worker.RunCommands();
    EXPECT_EQ(QFileInfo(Path("d/a2.jpg")).size(), 4);
    EXPECT_EQ(TakeNotices(), QStringList{"1 个文件下载失败 %s"});

    QueueBatchStart(PluginQueue);
    QueueDownloadToFolder(Server.Url("/f/a.jpg"), Path("d"));
    QueueBatchEnd(PluginQueue, "全部完成", "%d 个失败");
    Worker.RunCommands();
    EXPECT_TRUE(QFileInfo(Path("d/a3.jpg")).isFile());
    EXPECT_EQ(TakeNotices(), QStringList{"全部完成"});
}

TEST_F(PluginTest, ShortReplyIsAMessage)
{
    Command("instplugin", [](const TLocalHttpRequest &) { return QByteArray("请先登录"); });
    Install();
    EXPECT_EQ(TakeNotices(), QStringList{"请先登录"});
    EXPECT_EQ(Requests("/pk/1.zip").size(), 0);
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(PluginTest, WithoutTheKeysNothingIsAskedOrInstalled)
{
    // No package key: not even the package is asked for.
    Offer(MakeZip({{"a.ovpet", "frame"}}, "pw"), 1, "春");
    TOnlineSettings Settings = OnlineSettings();
    Settings.PackageKey = 0;
    SetOnlineSettings(Settings);
    Install();
    EXPECT_EQ(TakeNotices(), QStringList{ServiceNotConfiguredText(TOnlineService::osPackages)});
    EXPECT_TRUE(Requests("instplugin").isEmpty());
    // An effect library without the signing key: the package is not fetched.
    Settings.PackageKey = 4729;
    SetOnlineSettings(Settings);
    Offer(MakeZip({{"e.so", "code"}}), 11, "e", "c2ln");
    Install();
    EXPECT_EQ(TakeNotices(), QStringList{ServiceNotConfiguredText(TOnlineService::osCodePlugins)});
    EXPECT_TRUE(Requests("/pk/1.zip").isEmpty());
    EXPECT_TRUE(Reports.isEmpty());
    EXPECT_TRUE(Written().isEmpty());
}

TEST_F(PluginTest, PackageInstallsAndIsReported)
{
    Offer(MakeZip({{"a.ovpet", "frame"}, {"pics/b.png", "png"}}, "pw"), 1, "春");
    Install();
    QFile Frame(Path("prog/PhotoFrm/ImgFrm/春/a.ovpet"));
    ASSERT_TRUE(Frame.open(QIODevice::ReadOnly));
    EXPECT_EQ(Frame.readAll(), "frame");
    EXPECT_TRUE(QFileInfo(Path("prog/PhotoFrm/ImgFrm/春/pics/b.png")).isFile());
    EXPECT_FALSE(QFileInfo(Path("cache/ovixplugin.zip")).exists());
    EXPECT_EQ(Reports, QStringList{"215"});
    EXPECT_EQ(TakeNotices(), QStringList{"插件“春/框”成功安装！"});

    // An answer other than a number reads as 1 too; another number is the
    // service's pattern, filled as text; an empty answer says nothing.
    ReportAnswer = "已装好 %s %d%n";
    Install();
    EXPECT_EQ(TakeNotices(), QStringList{"插件“春/框”成功安装！"});
    ReportAnswer = "2";
    Install(1);
    EXPECT_EQ(TakeNotices(), QStringList{"2"});
    ReportAnswer = "";
    Install();
    EXPECT_TRUE(Notices.isEmpty());
    Install(1);
    EXPECT_EQ(TakeNotices(), QStringList{"插件“春/框”成功安装！"});
}

// Without the archive library nothing is written and the failure names the component.
TEST_F(PluginTest, WithoutTheArchiveLibraryTheFailureNamesIt)
{
    const THeldLibrary Held({"libarchive.so.13"});
    Offer(MakeZip({{"a.ovpet", "frame"}}, "pw"), 1, "春");
    Install();
    EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
    EXPECT_EQ(Reports.takeLast(), "015");
    EXPECT_EQ(TakeNotices(), QStringList{QStringLiteral("插件“春/框”安装失败！\r\n\r\n"
                                                        "无法读取压缩包：缺少组件 libarchive（libarchive.so.13），请安装后再试。")});
}

// Nothing of a package that reaches outside its folder is written.
TEST_F(PluginTest, HostilePackagesAreRefusedWhole)
{
    struct Case {
        QByteArray Zip;
        QString Sub;
    };
    for (const Case &C : {
             Case{MakeZip({{"ok.txt", "ok"}, {"../../evil.txt", "evil"}}, "pw"), "x"},
             Case{MakeZip({{"ok.txt", "ok"}, {"/tmp/evil.txt", "evil"}}), "x"},
             Case{MakeZip({{"ok.txt", "ok"}}, "pw"), "../../y"},
         }) {
        Offer(C.Zip, 3, C.Sub);
        Install();
        EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
        EXPECT_FALSE(QFileInfo(Path("evil.txt")).exists());
        EXPECT_EQ(Reports.takeLast(), "015");
        EXPECT_EQ(TakeNotices(), QStringList{"插件“" + C.Sub + "/框”安装失败！"});
    }
}

// Effect libraries are code: installed only with the signature of the key in the settings.
TEST_F(PluginTest, CodePluginsNeedTheirSignature)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            &EVP_PKEY_free);
    ASSERT_TRUE(Key);
    unsigned char Public[32];
    size_t PublicSize = sizeof Public;
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(Key.get(), Public, &PublicSize), 1);
    TOnlineSettings Settings = OnlineSettings();
    Settings.PluginSignKey = QByteArray(reinterpret_cast<char *>(Public), 32).toBase64();
    SetOnlineSettings(Settings);

    const QByteArray Zip = MakeZip({{"OvixNew.so", "code"}}, "pw");
    auto Sign = [&Key](const QByteArray &Data) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char Signature[64];
        size_t Size = sizeof Signature;
        EXPECT_EQ(EVP_DigestSignInit(Context.get(), nullptr, nullptr, nullptr, Key.get()), 1);
        EXPECT_EQ(EVP_DigestSign(Context.get(), Signature, &Size, reinterpret_cast<const unsigned char *>(Data.data()),
                                 size_t(Data.size())),
                  1);
        return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(Signature), int(Size)).toBase64());
    };
    const QString Library = Path("prog/Extend/Effect/OvixNew.so");
    for (const QString &Bad : {QString(), Sign(Zip + "x"), QStringLiteral("AAAA")}) {
        Offer(Zip, 11, "e", Bad);
        Install();
        EXPECT_FALSE(QFileInfo(Library).exists());
        EXPECT_EQ(TakeNotices(), QStringList{"插件“e/框”安装失败！"});
    }
    Offer(Zip, 11, "e", Sign(Zip));
    Install();
    EXPECT_TRUE(QFileInfo(Library).isFile());
    EXPECT_EQ(TakeNotices(), QStringList{"插件“e/框”成功安装！\r\n\r\n功能扩展插件安装后，重新启动Ovix后才能生效！"});
}

TEST_F(PluginTest, UnreachableServiceIsToldOnTheLastTry)
{
    Install();
    EXPECT_EQ(Requests("instplugin").size(), 3);
    EXPECT_EQ(TakeNotices(), QStringList{"无法下载ID号为 15 的插件！"});
    EXPECT_EQ(PluginQueue.FailCount, 1);
}

} // namespace

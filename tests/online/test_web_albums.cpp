// Albums of other users: the album plug-in loaded from the program folder and
// driven against a fake album service, its records, the cover, thumbnail and
// photo workers, and the main window's web-album page.
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uMain.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/uWebAlbumView.h"
#include "online/uServiceConfig.h"
#include "online/uWebAlbumPlugin.h"
#include "online/ui/uWebAlbumPage.h"
#include "platform/forms/TimerPool.h"
#include "tests/online/OnlineFixture.h"
#include "tests/common/HeldLibrary.h"
#include "core/ui/MyZyImage.h"
#include "viewer/uView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

QByteArray PictureBytes(const char *Format, QColor Color)
{
    QImage Image(40, 30, QImage::Format_RGB32);
    Image.fill(Color);
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, Format);
    return Data;
}

// Runs queued calls until Done holds; the deadline is only a safety net.
template <typename F>
bool WaitFor(F Done)
{
    const QDeadlineTimer Deadline(60000);
    while (!Done() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return Done();
}

class WebAlbumTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        QDir().mkpath(Path("prog/Search"));
        ASSERT_TRUE(QFile::copy(OVIX_ALBUM_MODULE, Path("prog/Search/AlbumOvix.so")));
        SetFolderText(FolderData.SearchCacheFolder, WideToAnsiPath(Path("search")));
        QDir().mkpath(Path("work"));
        QDir().mkpath(Path("cache"));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
        Listing("/OvixFunc/ListFolder.asp", FolderReply);
        Listing("/OvixFunc/ListThumb.asp", PhotoReply);
    }
    void TearDown() override
    {
        FreeWebAlbumLists();
        SetMessageBoxHook({});
        OnlineTest::TearDown();
    }
    // A listing page answered with the text Reply gives (GBK on the wire).
    void Listing(const QByteArray &Route, QString &Reply)
    {
        Server.Route(Route, [this, &Reply](const TLocalHttpRequest &R, const TLocalHttpSend &Send,
                                           const TLocalHttpWaitClose &) {
            QString Body;
            {
                std::lock_guard<std::mutex> Guard(SeenLock);
                Seen << QString::fromLatin1(R.Path);
                Body = Reply;
            }
            Send(TLocalHttpServer::Answer(200, "text/plain", QByteArray::fromStdString(WideToAnsi(Body))));
        });
    }
    QStringList SeenPaths()
    {
        std::lock_guard<std::mutex> Guard(SeenLock);
        return Seen;
    }
    QString Url(const QString &P) { return Server.Url(P); }
    // The user "ann" with six albums as the service writes them.
    void ServeAnn()
    {
        FolderReply = QStringLiteral("ViewID = ann01\r\nNick=安妮\r\n"
                                     "AlbumID[0]=11;\r\nAlbumInfo[11]=[\"%1\",1,3,\"春天 的游记本\",\"一,二\"];\r\n"
                                     "AlbumID[1]=12;\r\nAlbumInfo[12]=[\"%2\",0,2,私人,x];\r\n"
                                     "AlbumID[2]=13;\r\nAlbumInfo[13]=[\"%1\",1,0,空,x];\r\n"
                                     "AlbumID[3]=14;\r\nAlbumInfo[14]=[\"%1\",2];\r\n"
                                     "AlbumID[4]=15;\r\nAlbumInfo[15]=[\"%3\",1,5,坏封面,x];\r\n"
                                     "AlbumID[5]=16;\r\nAlbumInfo[16]=[\"%4\",0,4,私人二,x];\r\n"
                                     "AlbumID[7]=17;\r\nAlbumInfo[17]=[\"%1\",1,4,不到,x];\r\n")
                          .arg(Url("/c/11.jpg"), Url("/c/12.png"), Url("/c/missing.jpg"), Url("/c/16.jpg"));
        File("/c/11.jpg", PictureBytes("JPG", Qt::red));
        File("/c/12.png", PictureBytes("PNG", Qt::green));
        File("/c/16.jpg", PictureBytes("JPG", Qt::blue));
        PhotoReply = QStringLiteral("UrlHead=%1\r\n"
                                    "PhotoID[0]=p1;\r\nPhotoInfo[p1]=[\"/t/p1.jpg\",2048,800x600,\"/b/p1.jpg\",日落];\r\n"
                                    "PhotoID[1]= p2 ;\r\nPhotoInfo[p2]=[\"/t/gone.jpg\",10,12345678,\"/b/p2.jpg\",\"\"];\r\n"
                                    "PhotoID[2]=p3;\r\nPhotoInfo[p3]=[\"/t/p3.png\",500,640x480,\"/b/p3.png\","
                                    "\"  标题很长很长很长很长很长很长  \"];\r\n"
                                    "PhotoID[3]=p4;\r\nPhotoInfo[p4]=[\"/t/p4.jpg\",1];\r\n"
                                    "PhotoID[4]=p5;\r\nPhotoInfo[p5]=[\"/t/p1.jpg\",1,1x1,\"/b/p1.jpg\",不到];\r\n")
                         .arg(Url(QString()));
        File("/t/p1.jpg", PictureBytes("JPG", Qt::yellow));
        File("/t/p3.png", PictureBytes("PNG", Qt::cyan));
        File("/b/p1.jpg", PictureBytes("JPG", Qt::magenta));
    }
    bool Bind() { return BindAlbumPlugin(Path("prog/Search/AlbumOvix.so")); }

    QStringList Boxes;
    QString FolderReply, PhotoReply;
    std::mutex SeenLock;
    QStringList Seen;
};

std::vector<TWebAlbumFolder> AllAlbums()
{
    std::vector<TWebAlbumFolder> Out(static_cast<size_t>(WebAlbumCount()));
    for (int i = 0; i < int(Out.size()); ++i)
        GetAlbumRecord(i, Out[size_t(i)]);
    return Out;
}

std::vector<TWebAlbumPhoto> AllPhotos()
{
    std::vector<TWebAlbumPhoto> Out(static_cast<size_t>(WebPhotoCount()));
    for (int i = 0; i < int(Out.size()); ++i)
        GetPhotoRecord(i, Out[size_t(i)]);
    return Out;
}

QString T(const AnsiString &S)
{
    return AnsiToWide(S);
}

} // namespace

TEST_F(WebAlbumTest, PluginBindingChecksTheModuleAndItsEntries)
{
    EXPECT_FALSE(BindAlbumPlugin(QString()));
    EXPECT_FALSE(BindAlbumPlugin(Path("prog/Search/Missing.so")));
    // A module without the album entries is refused.
    QFile::copy(OVIX_FOREIGN_MODULE, Path("prog/Search/Foreign.so"));
    EXPECT_FALSE(BindAlbumPlugin(Path("prog/Search/Foreign.so")));
    ASSERT_TRUE(Bind());
    EXPECT_EQ(WebAlbumSource.DllName.Get(), "AlbumOvix.so");
    EXPECT_TRUE(WebAlbumSource.Checked);
    EXPECT_TRUE(WebAlbumSource.HalfPrivate);
    EXPECT_EQ(AlbumPlugin.GetPhotoBigUrl, nullptr);
    // The same file again stays bound.
    EXPECT_TRUE(Bind());
    EXPECT_EQ(WebAlbumUserName(false), QString());
}

TEST_F(WebAlbumTest, FolderListingReadsTheServicesEntries)
{
    ServeAnn();
    ASSERT_TRUE(Bind());
    CreateWebAlbumLists();
    WebAlbumSource.UserName.Set("ann");
    CoverListingOn = true;
    ListWebAlbums();
    EXPECT_EQ(SeenPaths().value(0), QStringLiteral("/OvixFunc/ListFolder.asp?vID=ann"));
    // Blanks around "=" do not matter in a folder listing.
    EXPECT_EQ(WebAlbumUserName(false), QStringLiteral("ann01"));
    EXPECT_EQ(WebAlbumUserName(true), QStringLiteral("安妮"));
    // No photos, too few items: skipped; number 6 missing: the listing ends.
    const std::vector<TWebAlbumFolder> Albums = AllAlbums();
    ASSERT_EQ(Albums.size(), 4u);
    QStringList Ids;
    for (const auto &A : Albums)
        Ids << T(A.AlbumID.Get());
    EXPECT_EQ(Ids, QStringList({"11", "12", "15", "16"}));
    const TWebAlbumFolder &First = Albums[0];
    EXPECT_EQ(First.User.Get(), "guest");
    EXPECT_EQ(First.Password.Get(), "");
    EXPECT_EQ(T(First.Name.Get()), QStringLiteral("春天 的游记本"));
    EXPECT_EQ(T(First.Info.Get()), QStringLiteral("一,二"));
    EXPECT_EQ(First.Access, 1);
    EXPECT_EQ(First.PhotoCount, 3);
    EXPECT_EQ(T(First.CoverUrl.Get()), Url("/c/11.jpg"));
    EXPECT_EQ(Albums[1].Access, 0);
}

TEST_F(WebAlbumTest, PhotoListingFillsRecordsUntilAMalformedEntry)
{
    ServeAnn();
    ASSERT_TRUE(Bind());
    CreateWebAlbumLists();
    TWebAlbumFolder Album{};
    Album.AlbumID.Set("12");
    Album.User.Set("ann01");
    Album.Password.Set("s3cret");
    AlbumSink(&Album);
    WebAlbumSource.AlbumIndex = 0;
    PhotoListingOn = true;
    ListWebAlbumPhotos();
    EXPECT_EQ(SeenPaths().value(0), QStringLiteral("/OvixFunc/ListThumb.asp?aID=12&user=ann01&Pass=s3cret"));
    const std::vector<TWebAlbumPhoto> Photos = AllPhotos();
    ASSERT_EQ(Photos.size(), 3u);
    EXPECT_EQ(Photos[0].PhotoID.Get(), "p1");
    EXPECT_EQ(T(Photos[0].Title.Get()), QStringLiteral("日落"));
    EXPECT_EQ(Photos[0].LocalName.Get(), "WebAlbum0.jpg");
    EXPECT_EQ(Photos[0].Size, 2048);
    EXPECT_EQ(Photos[0].Width, 800);
    EXPECT_EQ(Photos[0].Height, 600);
    EXPECT_EQ(T(Photos[0].ThumbUrl.Get()), Url("/t/p1.jpg"));
    EXPECT_EQ(T(Photos[0].PhotoUrl.Get()), Url("/b/p1.jpg"));
    // The id is trimmed; a size without "x" gives width 0 and five digits of height.
    EXPECT_EQ(Photos[1].PhotoID.Get(), "p2");
    EXPECT_EQ(Photos[1].Width, 0);
    EXPECT_EQ(Photos[1].Height, 12345);
    EXPECT_EQ(Photos[2].LocalName.Get(), "WebAlbum2.png");

    EXPECT_EQ(WebAlbumPhotoOriUrl("ann01", "12", "p1", "s3cret"),
              AlbumBase() + "/albumpic_b.asp?getovix=1&ID=ann01&AlbumID=12&PicID=p1&ap=s3cret");

    // Values are quoted: a password or a listed user cannot add a field.
    TWebAlbumFolder Odd{};
    Odd.AlbumID.Set("12");
    Odd.User.Set("ann&Pass=x");
    Odd.Password.Set("a&b c");
    AlbumSink(&Odd);
    WebAlbumSource.AlbumIndex = 1;
    FreePhotoRecords();
    ListWebAlbumPhotos();
    WebAlbumSource.AlbumIndex = 0;
    EXPECT_EQ(SeenPaths().last(), QStringLiteral("/OvixFunc/ListThumb.asp?aID=12&user=ann%26Pass%3Dx&Pass=a%26b+c"));
    EXPECT_EQ(WebAlbumPhotoOriUrl("ann01", "12", "p1", "s&ap=1"),
              AlbumBase() + "/albumpic_b.asp?getovix=1&ID=ann01&AlbumID=12&PicID=p1&ap=s%26ap%3D1");

    // Blanks around "=" stay part of key and value in a photo listing.
    PhotoReply = QStringLiteral("UrlHead=x\r\nPhotoID[0] = p1;\r\nPhotoInfo[p1]=[a,1,1x1,b,c];\r\n");
    FreePhotoRecords();
    ListWebAlbumPhotos();
    EXPECT_EQ(WebPhotoCount(), 0);
    // An album index outside the host's list asks nothing.
    const int Asked = SeenPaths().size();
    WebAlbumSource.AlbumIndex = 5;
    ListWebAlbumPhotos();
    EXPECT_EQ(SeenPaths().size(), Asked);
}

TEST(WebAlbumNames, RepliesBecomeOnePlainFileNameComponent)
{
    const struct {
        QString Name, Expected;
    } Names[] = {
        {"WebAlbum0.jpg", "WebAlbum0.jpg"}, {"  春天  ", "春天"},   {"../../etc/passwd", "____etc_passwd"},
        {"..", "x"},                        {".", "x"},             {"", "x"},
        {"a/b\\c", "a_b_c"},                {"c:evil", "cevil"},    {QString("a\nb\tc"), "abc"},
        {".:.", "x"},                       {"..:..", "__"},        {"...", "_."},
        {"a.:.b", "a_b"},                   {" . ", "x"},
    };
    for (const auto &Case : Names)
        EXPECT_EQ(WebAlbumFileName(Case.Name, "x"), Case.Expected) << Case.Name.toStdString();

    const struct {
        QString Url, Ext;
    } Exts[] = {
        {"http://h/t/a.jpg", ".jpg"},     {"http://h/t/a.JPEG?x=1.gif/..", ".JPEG"}, {"http://h/t.d/a", ""},
        {"http://h/a.j:p", ""},           {"http://h/a.verylongext", ""},            {"http://h/a", ""},
        {"http://h/a.", ""},
    };
    for (const auto &Case : Exts)
        EXPECT_EQ(WebAlbumUrlExt(Case.Url), Case.Ext) << Case.Url.toStdString();
}

TEST_F(WebAlbumTest, HostileLocalNameStaysInTheCacheFolder)
{
    ServeAnn();
    CreateWebAlbumLists();
    TWebAlbumPhoto Photo{};
    Photo.LocalName.Set("../../evil.jpg");
    Photo.ThumbUrl.Set(WideToAnsi(Url("/t/p1.jpg")));
    PhotoSink(&Photo);
    QDir().mkpath(Path("search"));
    QStringList Files;
    bool Done = false;
    TThumbJob Job;
    Job.CacheFolder = Path("search");
    Job.Thumb = [&](int, const TWebAlbumPhoto &, const QString &File) { Files << File; };
    Job.Done = [&] { Done = true; };
    PhotoListingOn = true;
    StartThumbWorker(std::move(Job));
    ASSERT_TRUE(WaitFor([&] { return Done; }));
    ASSERT_EQ(Files.size(), 1);
    EXPECT_EQ(QFileInfo(Files[0]).absolutePath(), QFileInfo(Path("search")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(Files[0]));
    EXPECT_FALSE(QFileInfo::exists(Path("evil.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/../evil.jpg"));
}

// The page on a main window, as the program's start-up makes it.
class WebAlbumPageTest : public WebAlbumTest {
protected:
    void SetUp() override
    {
        WebAlbumTest::SetUp();
        MyViewContent = TMyViewContent();
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
        Page = InstallWebAlbumPage(*Main, Main->WebAlbumPageWidgets());
        Page->AskPassword = [this](bool Owner, const QString &Account, QString &Password) {
            Questions << QStringLiteral("%1:%2").arg(Owner).arg(Account);
            Password = Answer;
        };
        Page->OnCoversDone = [this] { CoversDone = true; };
        Page->OnThumbsDone = [this] { ThumbsDone = true; };
        Main->PageFolder->setCurrentIndex(2);
    }
    void TearDown() override
    {
        Main.reset();
        WebAlbumTest::TearDown();
    }
    void Browse(const QString &User)
    {
        CoversDone = false;
        Main->EditWebAlbumUser->setText(User);
        Main->btnWebAlbumView->click();
    }
    void Select(int Row)
    {
        ThumbsDone = false;
        Main->lvWebAlbumFolder->clearSelection();
        Main->lvWebAlbumFolder->setCurrentRow(Row);
        OpenArmed();
    }
    // The selection arms timer item 31, whose tick opens the album.
    void OpenArmed()
    {
        ASSERT_TRUE(Main->tpTimer->IsEnabled(31));
        ASSERT_TRUE(WaitFor([&] { return !Main->tpTimer->IsEnabled(31); }));
    }
    QStringList Captions() const
    {
        QStringList Out;
        for (int i = 0; i < Main->lvWebAlbumFolder->count(); ++i)
            Out << Main->lvWebAlbumFolder->item(i)->text();
        return Out;
    }
    QStringList Entries() const
    {
        QStringList Out;
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i) {
            const TNamespace &NS = Main->MyFileLB->GetChildByIndex(i)->NS;
            Out << QStringLiteral("%1|%2|%3x%4").arg(NS.NameInFolder, NS.HostExtraText).arg(NS.HostPictureWidth).arg(NS.HostPictureHeight);
        }
        return Out;
    }
    int ThumbRequests() const
    {
        int N = 0;
        for (const QString &P : const_cast<WebAlbumPageTest *>(this)->SeenPaths())
            N += P.startsWith("/OvixFunc/ListThumb.asp");
        return N;
    }

    std::unique_ptr<TfmMain> Main;
    TWebAlbumPage *Page = nullptr;
    QStringList Questions;
    QString Answer = QStringLiteral("pw1");
    bool CoversDone = false, ThumbsDone = false;
};

TEST_F(WebAlbumPageTest, BrowsingListsCoversAndDropsAlbumsWhoseCoverFails)
{
    Browse("   ");
    EXPECT_TRUE(SeenPaths().isEmpty());

    ServeAnn();
    Browse("  ann ");
    ASSERT_TRUE(WaitFor([&] { return CoversDone; }));
    EXPECT_EQ(SeenPaths().value(0), QStringLiteral("/OvixFunc/ListFolder.asp?vID=ann"));
    EXPECT_EQ(Main->lblWebAlbumGroup->text(), QStringLiteral("ann 的相册"));
    // Album 15's cover is missing: item and record stay aligned without it.
    EXPECT_EQ(Captions(), QStringList({"春天 的游记(3)", "私人(2)", "私人二(4)"}));
    EXPECT_EQ(WebAlbumCount(), 3);
    TWebAlbumFolder Third;
    ASSERT_TRUE(GetAlbumRecord(2, Third));
    EXPECT_EQ(Third.AlbumID.Get(), "16");
    EXPECT_EQ(Boxes, QStringList({"Ovix彩图坊 - 下载时访问相册服务器失败，失败相册：1 个"}));
    EXPECT_FALSE(Main->lvWebAlbumFolder->item(0)->icon().isNull());

    Boxes.clear();
    FolderReply = QStringLiteral("ViewID=\r\n");
    Browse("nobody");
    EXPECT_EQ(Main->lvWebAlbumFolder->count(), 0);
    EXPECT_EQ(Boxes, QStringList({"该相册用户不存在或没有创建任何相册！"}));
}

TEST_F(WebAlbumPageTest, MissingPluginIsReported)
{
    QFile::remove(Path("prog/Search/AlbumOvix.so"));
    Browse("ann");
    EXPECT_EQ(Boxes, QStringList({"初始化相册库文件失败！"}));
    EXPECT_TRUE(SeenPaths().isEmpty());
}

TEST_F(WebAlbumPageTest, WithoutTheServiceNothingIsAskedAndTheUserIsTold)
{
    SetAlbumBase(QString());
    Browse("ann");
    EXPECT_EQ(Boxes, QStringList{ServiceNotConfiguredText(TOnlineService::osAlbum)});
    EXPECT_TRUE(SeenPaths().isEmpty());
}

// A service that cannot be reached is no user without albums: the box says
// so, and names the network library when that is what is missing.
TEST_F(WebAlbumPageTest, UnreachableServiceIsSaid)
{
    ServeAnn();
    const struct {
        const char *What;
        QString Base;
        bool NoNetworkLibrary;
        QString Said;
    } Cases[] = {
        {"nothing listens", QStringLiteral("http://127.0.0.1:1/"), false,
         QStringLiteral("无法连接相册服务，请检查网络连接后重试！")},
        {"no libcurl", Server.Url(QString()), true,
         QStringLiteral("无法连接相册服务，请检查网络连接后重试！\r\n"
                        "无法连接网络：缺少组件 libcurl（libcurl.so.4），请安装后再试。")},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.What);
        SetAlbumBase(Case.Base);
        std::unique_ptr<THeldLibrary> Held;
        if (Case.NoNetworkLibrary)
            Held = std::make_unique<THeldLibrary>(std::initializer_list<const char *>{"libcurl.so.4"});
        Boxes.clear();
        Browse("ann");
        EXPECT_EQ(Main->lvWebAlbumFolder->count(), 0);
        EXPECT_EQ(Boxes, QStringList{Case.Said});
    }
    EXPECT_TRUE(SeenPaths().isEmpty());
}

// An error page of the server is no answer of the service: it never says the
// user does not exist.
TEST_F(WebAlbumPageTest, AnErrorPageIsNoUserWithoutAlbums)
{
    ServeAnn();
    SetAlbumBase(Server.Url(QStringLiteral("/elsewhere/")));
    Browse("ann");
    EXPECT_EQ(Main->lvWebAlbumFolder->count(), 0);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("相册服务没有正常回答（服务器回答 HTTP 404），请稍后重试！")});
}

TEST_F(WebAlbumPageTest, SelectingAnAlbumListsItsThumbnails)
{
    ServeAnn();
    Browse("ann");
    ASSERT_TRUE(WaitFor([&] { return CoversDone; }));
    Select(0);
    ASSERT_TRUE(WaitFor([&] { return ThumbsDone; }));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_TRUE(SeenPaths().contains("/OvixFunc/ListThumb.asp?aID=11&user=guest&Pass="));
    // p2's thumbnail is missing: dropped; the title is trimmed and cut to ten characters.
    EXPECT_EQ(Entries(), QStringList({"日落|2 KB|800x600", "标题很长很长很长很长|500 B|640x480"}));
    EXPECT_EQ(WebPhotoCount(), 2);
    EXPECT_EQ(Main->Panel_0->text(), "2");

    // The open album again: nothing; "刷新" lists it again.
    const int Asked = ThumbRequests();
    Main->lvWebAlbumFolder->clearSelection();
    Main->lvWebAlbumFolder->setCurrentRow(0);
    EXPECT_FALSE(Main->tpTimer->IsEnabled(31));
    ThumbsDone = false;
    Main->BtnReviewThumb->click();
    OpenArmed();
    ASSERT_TRUE(WaitFor([&] { return ThumbsDone; }));
    EXPECT_EQ(ThumbRequests(), Asked + 1);
    EXPECT_EQ(Entries().size(), 2);
}

TEST_F(WebAlbumPageTest, OwnerPasswordIsAskedOnceAndNeverShown)
{
    ServeAnn();
    Browse("ann");
    ASSERT_TRUE(WaitFor([&] { return CoversDone; }));
    Select(1);
    ASSERT_TRUE(WaitFor([&] { return ThumbsDone; }));
    EXPECT_EQ(Questions, QStringList({"1:ann01"}));
    EXPECT_TRUE(SeenPaths().contains("/OvixFunc/ListThumb.asp?aID=12&user=ann01&Pass=pw1"));
    // The owner's other owner-only album opens with the same password.
    Select(2);
    ASSERT_TRUE(WaitFor([&] { return ThumbsDone; }));
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_TRUE(SeenPaths().contains("/OvixFunc/ListThumb.asp?aID=16&user=ann01&Pass=pw1"));

    // A photo's preview: the big photo arrives, its original page is kept
    // for the link but the password is shown nowhere.
    ASSERT_GT(Main->MyFileLB->RootChildCount(), 0);
    Main->MyFileLBChange(Main->MyFileLB, Main->MyFileLB->GetChildByIndex(0));
    const QString Big = AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder)) + "/WebAlbumBig0.jpg";
    EXPECT_EQ(Main->AwaitedFile, Big);
    ASSERT_TRUE(WaitFor([&] { return Main->DownloadedFile == Big; }));
    EXPECT_EQ(QFile(Big).size(), PictureBytes("JPG", Qt::magenta).size());
    EXPECT_EQ(Main->GetWebAlbumPhotoIndex(Big), 0);
    EXPECT_TRUE(Main->lblSearchOriHTML->property("OriUrl").toString().endsWith("&PicID=p1&ap=pw1"));
    const QList<QWidget *> Widgets = Main->findChildren<QWidget *>();
    for (const QWidget *W : Widgets) {
        EXPECT_FALSE(W->toolTip().contains("pw1")) << W->objectName().toStdString();
        const auto *Label = qobject_cast<const QLabel *>(W);
        EXPECT_FALSE(Label && Label->text().contains("pw1")) << W->objectName().toStdString();
    }
    for (const QString &Box : Boxes)
        EXPECT_FALSE(Box.contains("pw1"));
}

TEST_F(WebAlbumPageTest, WrongPasswordIsForgottenAndACancelledOneListsNothing)
{
    ServeAnn();
    Browse("ann");
    ASSERT_TRUE(WaitFor([&] { return CoversDone; }));
    PhotoReply = QStringLiteral("UrlHead=x\r\n");
    Select(1);
    EXPECT_EQ(Boxes.last(), QStringLiteral("该相册没有照片，或输入的密码错误，请另行选择！"));
    TWebAlbumFolder Album;
    ASSERT_TRUE(GetAlbumRecord(1, Album));
    EXPECT_EQ(Album.Password.Get(), "");

    // Cancelled: no listing, no message, and the album can be chosen again.
    Boxes.clear();
    Answer.clear();
    const int Asked = ThumbRequests();
    Main->BtnReviewThumb->click();
    OpenArmed();
    EXPECT_EQ(ThumbRequests(), Asked);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Questions.size(), 2);
}

TEST_F(WebAlbumPageTest, SaveQueuesEveryPhotoIntoAFolderNamedSafely)
{
    ServeAnn();
    FolderReply.replace(QStringLiteral("春天 的游记本"), QStringLiteral("../../逃出"));
    Browse("ann");
    ASSERT_TRUE(WaitFor([&] { return CoversDone; }));
    Main->btnSaveWebAlbum->click();
    EXPECT_EQ(Boxes.last(), QStringLiteral("保存前请先选择并浏览一个相册！"));

    Select(0);
    ASSERT_TRUE(WaitFor([&] { return ThumbsDone; }));
    QDir().mkpath(Path("out"));
    Page->PickSaveFolder = [this](QString &Folder) {
        Folder = Path("out");
        return true;
    };
    // The wait note's button stops the collection: nothing is queued.
    TForm::SetModalHook([](TForm &Note) {
        Note.findChild<QPushButton *>("BtnCancel")->click();
        return int(mrCancel);
    });
    Main->btnSaveWebAlbum->click();
    {
        std::lock_guard<std::mutex> Guard(PluginQueue.Lock);
        EXPECT_TRUE(!PluginQueue.Commands || PluginQueue.Commands->isEmpty());
    }
    QStringList None;
    EXPECT_FALSE(Page->CollectWebAlbumPhotoUrls(None));
    TForm::SetModalHook({});
    Main->btnSaveWebAlbum->click();
    // The album's name from the reply names one folder inside the chosen one.
    const QStringList Made = QDir(Path("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(Made, QStringList({"____逃出"}));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/逃出"));
    std::lock_guard<std::mutex> Guard(PluginQueue.Lock);
    ASSERT_TRUE(PluginQueue.Commands);
    const QString Queued = PluginQueue.Commands->join('\n');
    EXPECT_TRUE(Queued.contains(Url("/b/p1.jpg")));
    EXPECT_TRUE(Queued.contains(Url("/b/p3.png")));
    EXPECT_TRUE(Queued.contains(Path("out") + "/____逃出"));

    // The slideshow's collection gives the big-photo addresses.
    QStringList Urls;
    EXPECT_TRUE(Page->CollectWebAlbumPhotoUrls(Urls));
    EXPECT_EQ(Urls, QStringList({Url("/b/p1.jpg"), Url("/b/p3.png")}));
}

namespace {

// The view window opened on the album page waits for the photo's big picture,
// then shows it; its slide show starts at the shown photo's address.
TEST_F(WebAlbumPageTest, ViewWindowShowsThePhotoAfterItsDownload)
{
    ServeAnn();
    Browse("ann");
    ASSERT_TRUE(WaitFor([&] { return CoversDone; }));
    Select(0);
    ASSERT_TRUE(WaitFor([&] { return ThumbsDone; }));
    auto View = std::make_unique<TfmView>(Main.get());
    View->FormCreate();
    View->resize(800, 600);
    fmView = View.get();
    const auto Gone = qScopeGuard([&] {
        fmView = nullptr;
        View->FormDestroy();
    });

    ASSERT_TRUE(View->ShowViewWindow(0, QString()));
    EXPECT_EQ(View->ViewMode, vmWebAlbum);
    EXPECT_TRUE(View->WaitingForDownload());
    EXPECT_TRUE(View->Image1->isHidden());
    EXPECT_EQ(View->Panel_1->text(), QStringLiteral("日落"));
    EXPECT_EQ(View->Panel_7->text(), QStringLiteral("图片名称：日落"));
    const QString Big = AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder)) + "/WebAlbumBig0.jpg";
    EXPECT_EQ(Main->AwaitedFile, Big);
    ASSERT_TRUE(WaitFor([&] { return MyViewContent.ViewInfo.FileName == Big && !View->WaitingForDownload(); }));
    EXPECT_FALSE(View->Image1->isHidden());
    EXPECT_EQ(View->Image1->Picture().Width(), 40);
    EXPECT_EQ(View->Panel_7->text(), QStringLiteral("图片名称：日落"));

    // The second photo: its title while it downloads.
    View->tBtnNextImage->trigger();
    EXPECT_TRUE(View->WaitingForDownload());
    EXPECT_EQ(View->Panel_7->text(), QStringLiteral("图片名称：标题很长很长很长很长很长很长"));

    // A stale address of the portal's album view does not lead the slide show.
    ViewWebAlbum.Url = QStringLiteral("http://stale.test/x.jpg");
    MyViewContent.FileIndex = 0;
    QString Start;
    int Source = -1;
    View->PlaySlides = [&](const QString &, int S, const QString &StartFile, TStringList *, TColor) {
        Source = S;
        Start = StartFile;
    };
    QAction Slide;
    Slide.setProperty("Tag", 0);
    View->PopMenuSlideClick(&Slide);
    EXPECT_EQ(Source, 4);
    EXPECT_EQ(Start, Url("/b/p1.jpg"));
    ViewWebAlbum = TViewWebAlbum();
}

} // namespace

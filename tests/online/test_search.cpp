// The search engine manager with the Ovixgl plug-in against a fake search
// engine and a fake album service on 127.0.0.1.
#include "tests/online/OnlineFixture.h"

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "online/uSearchEngines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <openssl/evp.h>

#include <condition_variable>
#include <memory>

namespace {

// One result item as the engine's page writes it.
QByteArray Item(const QByteArray &Id, const QByteArray &ImageUrl, const QByteArray &Title, const QByteArray &Thumb)
{
    return "[\"/imgres?imgurl\\x3d" + ImageUrl + "\\x26imgrefurl\\x3dhttp://site/p%3Fid%3D1\\x26h\\x3d1\",\"\",\"" + Id +
           "\",\"" + ImageUrl + "\",\"x\",\"x\",\"" + Title + "\",\"x\",\"x\",\"640 x 480 - 35k\",\"jpg\",\"x\",\"x\",\"x\",\"" +
           Thumb + "\",\"\"]";
}

class SearchTest : public OnlineTest, public TSearchWorkerHost {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        SetFolderText(FolderData.SearchCacheFolder, WideToAnsiPath(Path("cache/search")));
        QDir().mkpath(Path("prog/Search"));
        ASSERT_TRUE(QFile::copy(OVIX_SEARCH_MODULE, Path("prog/Search/Ovixgl.so")));
        QFile Ini(Path("prog/Search/Ovixgl.ini"));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Engine]\nAddress=" + Server.Url("/").toLatin1() + "\n");
        Ini.close();
        Server.Route("/images", [this](const TLocalHttpRequest &R, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
            std::lock_guard<std::mutex> Guard(Lock);
            Asked << R.Path;
            Send(TLocalHttpServer::Answer(200, "text/html", R.Path.contains("as_q=") ? Probe : ResultPage));
        });
        Server.Reply("/thumb", 200, "image/jpeg", QByteArray(64, 't'));
        Page.ReadBodyHtml = [this](QString &Html) {
            Html = Body;
            return true;
        };
        Page.CallScript = [this](const QString &Function, const QString &Argument, QString &) {
            Script << Function + "(" + Argument + ")";
            return true;
        };
        AttachSearchWorkerHost(*this);
    }
    void ListResult(const QString &File, int) override
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Listed << File;
    }
    void PageDone() override
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Done = true;
        Ended.notify_all();
    }
    void DownloadDone(const QString &) override {}
    void TearDown() override
    {
        FreeSearchEngines();
        DetachSearchWorkerHost(*this);
        SearchEntry = TSearchEntry();
        EngineDownload = SavedDownload;
        FolderData.SearchCacheFolder[0] = 0;
        OnlineTest::TearDown();
    }
    // The page's engine form.
    static QString Form(const QString &DownUrl, const QString &File, const QString &Version, int Slots)
    {
        return "<p>ovix search</p><FORM name=ovixsearch><input name=downurl value='" + DownUrl +
               "'><input name=num value=1><input name=file0 value=" + File + "><input name=ver0 value=" + Version +
               "><input name=num0 value=" + QString::number(Slots) + "></form>";
    }
    // Runs one page of the search and waits for its workers.
    void RunPage(const QString &Keywords, int PageNumber)
    {
        SearchEntry.Keywords = Keywords;
        SearchEntry.Page = PageNumber;
        Done = false;
        Searching = true;
        FreeSearchSlots();
        StartSearchWorkers();
        std::unique_lock<std::mutex> Guard(Lock);
        // A bound for a broken build only.
        ASSERT_TRUE(Ended.wait_for(Guard, std::chrono::minutes(2), [this] { return Done; }));
    }
    QStringList CacheFiles() const
    {
        QStringList Files;
        for (QDirIterator It(Dir.path(), QDir::Files, QDirIterator::Subdirectories); It.hasNext();)
            Files << It.next().mid(Dir.path().size() + 1);
        Files.sort();
        return Files;
    }

    TSearchPageCalls Page;
    QString Body;
    QStringList Script;
    QByteArray Probe = "<html><a href=\"/images?q=cat\">", ResultPage;
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    QStringList Listed;
    QList<QByteArray> Asked;
    const std::function<bool(const QString &, const QString &)> SavedDownload = EngineDownload;
};

TEST_F(SearchTest, EngineFormIsReadTagByTag)
{
    struct Case {
        QString Body;
        bool Found;
        QStringList Fields;
    };
    const QList<Case> Cases = {
        {Form("http://a/", "g.so", "1.0", 20), true,
         {"downurl=http://a/", "num=1", "file0=g.so", "ver0=1.0", "num0=20"}},
        // As the web engine writes the body.
        {"0123456789<form name=\"ovixsearch\"><input name=\"num\" value=\"1\"></form>", true, {"num=1"}},
        // The form tag must stand at position 10 or later.
        {"<form name=ovixsearch><input name=num value=1></form>", false, {}},
        // A tag without a value ends the list even when more follow.
        {"0123456789<form name=ovixsearch><input name=num value=2><input name=file0><input name=ver0 value=1></form>",
         true, {"num=2"}},
    };
    for (const Case &C : Cases) {
        QStringList Fields;
        EXPECT_EQ(ReadSearchEngineForm(C.Body, Fields), C.Found) << C.Body.toStdString();
        EXPECT_EQ(Fields, C.Fields) << C.Body.toStdString();
    }
}

// The manager loads the shipped plug-in and drives it against the fake engine:
// probe, result page, thumbnails into the cache, next-page state.
TEST_F(SearchTest, PluginFillsTheSlotsAndTheCache)
{
    Body = Form(Server.Url("/eng/"), "ovixgl.dll", "1.0.0.1", 3);
    ASSERT_TRUE(InitSearchEngines(Page));
    ASSERT_TRUE(SearchReady);
    ASSERT_EQ(SearchSlotCount(), 3);
    ASSERT_TRUE(SearchEntry.Engines[0].Loaded());
    // The local library is current: nothing was downloaded.
    EXPECT_TRUE(Script.isEmpty()) << Script.join(' ').toStdString();

    ResultPage = Item("ID1:abc", "http://e/a.png", "\\x3cb\\x3eRed\\x3c/b\\x3e cat", Server.Url("/thumb").toLatin1()) +
                 Item("ID2", "http://e/b.gif", "Two", Server.Url("/thumb").toLatin1()) + "下一页";
    RunPage("red cat", 1);
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[0].contains("as_q=red+cat")) << Asked[0].toStdString();
    EXPECT_TRUE(Asked[1].contains("start=0")) << Asked[1].toStdString();

    TSearchImageItem Result;
    ASSERT_TRUE(SearchImageItem(0, Result));
    EXPECT_EQ(SEARCH_FIELD(Result, Tag), "g");
    EXPECT_EQ(SEARCH_FIELD(Result, RefererUrl), "http://site/p?id=1");
    EXPECT_EQ(SEARCH_FIELD(Result, ImageUrl), "http://e/a.png");
    EXPECT_EQ(SEARCH_FIELD(Result, Title), "Red cat");
    EXPECT_EQ(SEARCH_FIELD(Result, SizeText), "35k");
    EXPECT_EQ(SEARCH_FIELD(Result, FileType), "jpg");
    EXPECT_EQ(Result.Width, 640);
    EXPECT_EQ(Result.Height, 480);
    EXPECT_EQ(SEARCH_FIELD(Result, ThumbUrl), (Server.Url("/thumb") + "?q=tbn:ID1:abc").toStdString());
    EXPECT_EQ(SEARCH_FIELD(Result, LocalName), "ID1abc.jpg");
    EXPECT_EQ(GetSearchThumbCacheName(0), "gsID1abc.jpg");
    EXPECT_EQ(GetSearchBigCacheName(0), "gbID1abc.png");
    EXPECT_EQ(GetSearchBigCacheName(1), "gbID2.gif");
    // Fewer items than slots: the rest is free.
    EXPECT_FALSE(SearchSlotOccupied(2));
    Listed.sort();
    EXPECT_EQ(Listed, QStringList({Path("cache/search/gsID1abc.jpg"), Path("cache/search/gsID2.jpg")}));
    EXPECT_TRUE(SearchNextPageAvailable(1));

    // Page 3 of three slots starts at 6; a page without the next-page text is the last.
    ResultPage = Item("ID3", "http://e/c", "Three", Server.Url("/thumb").toLatin1());
    Listed.clear();
    RunPage("red cat", 3);
    EXPECT_EQ(Asked.size(), 3) << "the same keywords are not probed again";
    EXPECT_TRUE(Asked.last().contains("start=6")) << Asked.last().toStdString();
    EXPECT_EQ(GetSearchBigCacheName(0), "gbID3.jpg");
    EXPECT_FALSE(SearchNextPageAvailable(3));
    EXPECT_FALSE(SearchNextPageAvailable(4));

    // Cached thumbnails are listed without a download.
    ResultPage = Item("ID1:abc", "http://e/a.png", "again", "http://127.0.0.1:1/none");
    Listed.clear();
    RunPage("blue", 1);
    EXPECT_EQ(Listed, QStringList{Path("cache/search/gsID1abc.jpg")});
    EXPECT_TRUE(SearchNextPageAvailable(0));
}

TEST_F(SearchTest, FailedProbeListsNothing)
{
    Body = Form(Server.Url("/eng/"), "ovixgl.so", "1.0", 4);
    ASSERT_TRUE(InitSearchEngines(Page));
    Probe = "?q=early"; // before position 10
    ResultPage = Item("ID1", "http://e/a.png", "t", Server.Url("/thumb").toLatin1());
    RunPage("dog", 1);
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Listed.isEmpty());
}

// Ids and extensions from a hostile reply never leave the cache folder.
TEST_F(SearchTest, HostileNamesStayInTheCacheFolder)
{
    Body = Form(Server.Url("/eng/"), "Ovixgl.so", "1.0.0.1", 6);
    ASSERT_TRUE(InitSearchEngines(Page));
    const QByteArray Thumb = Server.Url("/thumb").toLatin1();
    ResultPage = Item("..\\\\..\\\\evil", "http://e/x.png", "a", Thumb) + Item("a/../../..", "http://e/..", "b", Thumb) +
                 Item("..", "http://e/a.png/../../y", "c", Thumb) + Item("\\x2f..\\x2fz", "http://e/y", "d", Thumb) +
                 Item("q", "http://e/z.jpg", "e", Thumb + "/../../../../x.png");
    RunPage("evil", 1);
    for (int i = 0; i < SearchSlotCount(); ++i) {
        if (!SearchSlotOccupied(i))
            continue;
        for (const QString &Name : {GetSearchThumbCacheName(i), GetSearchBigCacheName(i)}) {
            EXPECT_FALSE(Name.contains('/') || Name.contains('\\') || Name == "." || Name == "..") << Name.toStdString();
        }
    }
    for (const QString &File : CacheFiles())
        EXPECT_TRUE(File.startsWith("cache/search/") || File.startsWith("prog/Search/")) << File.toStdString();
    EXPECT_FALSE(Listed.isEmpty());
}

// Engine libraries come only signed, over HTTPS, from the service's host.
TEST_F(SearchTest, OnlySignedEnginesFromTheServiceAreInstalled)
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
    auto Sign = [&Key](const QByteArray &Data) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char Signature[64];
        size_t Size = sizeof Signature;
        EXPECT_EQ(EVP_DigestSignInit(Context.get(), nullptr, nullptr, nullptr, Key.get()), 1);
        EXPECT_EQ(EVP_DigestSign(Context.get(), Signature, &Size, reinterpret_cast<const unsigned char *>(Data.data()),
                                 size_t(Data.size())),
                  1);
        return QByteArray(reinterpret_cast<char *>(Signature), int(Size)).toBase64();
    };
    QFile Module(OVIX_SEARCH_MODULE);
    ASSERT_TRUE(Module.open(QIODevice::ReadOnly));
    const QByteArray Library = Module.readAll();

    // The service's address is HTTPS; the test's transport carries it to the local server.
    const QString Secure = "https://127.0.0.1:" + QString::number(Server.Port());
    SetAlbumBase(Secure);
    QStringList Fetched;
    EngineDownload = [&](const QString &Url, const QString &File) {
        Fetched << Url.mid(Secure.size());
        QString Plain = Url;
        Plain.replace(0, 5, "http");
        return DownloadUrlToFile(WideToAnsi(Plain), WideToAnsiPath(File), 20000);
    };
    Server.Reply("/eng/plain.so", 200, "application/octet-stream", Library);
    Server.Reply("/eng/bad.so", 200, "application/octet-stream", Library);
    Server.Reply("/eng/bad.so.sig", 200, "text/plain", Sign(Library + "x"));
    Server.Reply("/eng/good.so", 200, "application/octet-stream", Library);
    Server.Reply("/eng/good.so.sig", 200, "text/plain", Sign(Library));

    struct Case {
        QString DownUrl, File;
        bool Loaded;
        QStringList Fetched;
    };
    const QList<Case> Cases = {
        {Secure + "/eng/", "missing.so", false, {"/eng/missing.so"}},
        {Secure + "/eng/", "plain.so", false, {"/eng/plain.so", "/eng/plain.so.sig"}},
        {Secure + "/eng/", "bad.so", false, {"/eng/bad.so", "/eng/bad.so.sig"}},
        {Server.Url("/eng/"), "good.so", false, {}},
        {"https://evil.example/eng/", "good.so", false, {}},
        {Secure + "/eng/", "../good.so", false, {}},
        {Secure + "/eng/", "sub\\good.so", false, {}},
        {Secure + "/eng/", "good.dll", true, {"/eng/good.so", "/eng/good.so.sig"}},
    };
    for (const Case &C : Cases) {
        Fetched.clear();
        Script.clear();
        Body = Form(C.DownUrl, C.File, "1.0.0.1", 4);
        EXPECT_EQ(InitSearchEngines(Page), C.Loaded) << C.File.toStdString();
        EXPECT_EQ(Fetched, C.Fetched) << C.File.toStdString();
        const QString Installed = Path("prog/Search/") + QString(C.File).replace(".dll", ".so");
        EXPECT_EQ(QFileInfo(Installed).isFile(), C.Loaded) << C.File.toStdString();
        if (!C.Loaded && PlainLibraryName(C.File)) {
            EXPECT_TRUE(Script.contains("ShowSearchStatus(..下载搜图组件错误，请联系Ovix客服人员..)"))
                << Script.join(' ').toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Path("good.so")));
    // An installed engine at the asked version is not fetched again.
    FreeSearchEngines();
    Fetched.clear();
    Body = Form(Secure + "/eng/", "good.so", "1.0.0.1", 4);
    EXPECT_TRUE(InitSearchEngines(Page));
    EXPECT_TRUE(Fetched.isEmpty());
    // A newer version is asked: fetched again.
    Body = Form(Secure + "/eng/", "good.so", "1.0.0.2", 4);
    EXPECT_TRUE(InitSearchEngines(Page));
    EXPECT_EQ(Fetched, QStringList({"/eng/good.so", "/eng/good.so.sig"}));
}

// A library without the page-reading export is not called at all.
TEST_F(SearchTest, LibraryWithoutItsExportsIsLeftUnloaded)
{
    ASSERT_TRUE(QFile::copy(OVIX_FAKE_MODULE_DIR "/OvixLib.so", Path("prog/Search/other.so")));
    Body = "0123456789<form name=ovixsearch><input name=downurl value=https://x/><input name=num value=2>"
           "<input name=file0 value=other.so><input name=ver0 value=0.0><input name=num0 value=5>"
           "<input name=file1 value=ovixgl.so><input name=ver1 value=1.0><input name=num1 value=2></form>";
    ASSERT_TRUE(InitSearchEngines(Page));
    ASSERT_EQ(SearchEntry.Engines.size(), 2u);
    EXPECT_FALSE(SearchEntry.Engines[0].Loaded());
    EXPECT_TRUE(SearchEntry.Engines[1].Loaded());
    EXPECT_EQ(SearchSlotCount(), 7);
    ResultPage = Item("ID9", "http://e/a.png", "t", Server.Url("/thumb").toLatin1());
    RunPage("cow", 1);
    EXPECT_FALSE(SearchSlotOccupied(0));
    EXPECT_TRUE(SearchSlotOccupied(5));
    EXPECT_TRUE(Asked.last().contains("start=0"));
}

} // namespace

TEST(SearchHead, TextHelpers)
{
    EXPECT_EQ(UrlEncodeQuery("a b/c@!$'()*-._~"), "a+b%2Fc@!$'()*-._%7E");
    // Each byte of a GBK character is escaped.
    EXPECT_EQ(UrlEncodeQuery("\xC3\xA8"), "%C3%A8");
    EXPECT_EQ(StripHtmlTags("<b>Red</b> > cat <i"), "Red > cat <i");
    EXPECT_EQ(StripHtmlTags("a > b <c>"), "a > b <c>");
    std::string Text = "x[a]y[b]";
    EXPECT_EQ(TakeTextBetween(Text, "[", "]"), "a");
    EXPECT_EQ(Text, "y[b]");
    EXPECT_EQ(TakeTextBetween(Text, "<", ">"), "");
    EXPECT_EQ(Text, "y[b]");
    EXPECT_EQ(TakeTextBetween(Text, "[", ")"), "");
    EXPECT_EQ(Text, "b]");
    EXPECT_EQ(ReplaceAllText("%3F%3F", "%3F", "?"), "??");
    for (const char *Name : {"a.JPG", "b.jpe", "c.jfif"})
        EXPECT_TRUE(IsSearchPictureExt(Name)) << Name;
    for (const char *Name : {"a.tif", "noext", "x.png/y"})
        EXPECT_FALSE(IsSearchPictureExt(Name)) << Name;
    TSearchImageItem Item{};
    SET_SEARCH_FIELD(Item, SizeText, "123456789012");
    EXPECT_EQ(SEARCH_FIELD(Item, SizeText), "12345678");
    EXPECT_EQ(Item.SizeText[0], 8);
    EXPECT_EQ(offsetof(TSearchImageItem, LocalName), 971u);
    EXPECT_EQ(offsetof(TSearchImageItem, Width), 1088u);
}

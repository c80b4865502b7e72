// The news frame's worker against a fake message service: configuration,
// pictures, notices, skins and versions.
#include "core/mhQuickIni.h"
#include "core/uZyNet.h"
#include "online/uNewsWorker.h"
#include "platform/rtl/AnsiString.h"
#include "tests/common/LocalHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

class NewsWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAdLists();
        Folder = Dir.path() + QLatin1Char('/');
        Server.Route("/new/cnfg.asp", [this](const TLocalHttpRequest &R, const TLocalHttpSend &Send,
                                             const TLocalHttpWaitClose &) {
            const bool First = !R.Path.contains("bFirst=0");
            ConfigRequests << R.Path;
            Send(TLocalHttpServer::Answer(200, "text/plain", First ? Config : SectionReply));
        });
        Server.Route("/ovixPromptMsg.asp", [this](const TLocalHttpRequest &R, const TLocalHttpSend &Send,
                                                  const TLocalHttpWaitClose &) {
            const QString Kind = QUrlQuery(QUrl(QString::fromLatin1(R.Path)).query()).queryItemValue("t");
            Send(TLocalHttpServer::Answer(200, "text/plain", Lists.value(Kind)));
        });
        Server.Reply("/pic/a.jpg", 200, "image/jpeg", "JPEG-DATA-OF-SOME-LENGTH");
        Server.Reply("/pic/w.gif", 200, "image/gif", "GIF89a-DATA-OF-SOME-LENGTH");
        Server.Reply("/PluginOnline/skin/blue.skn", 200, "application/octet-stream", "SKIN-FILE-CONTENTS-XYZ");
    }

    std::unique_ptr<TThrAdBrowser> Worker(const QString &Section = QStringLiteral("Main"))
    {
        TAdWorkerSetup Setup;
        Setup.ProgramFolder = Folder;
        Setup.CacheFolder = Folder + QStringLiteral("cache/");
        Setup.MessageAddress = Server.Url(QString());
        Setup.PluginAddress = Setup.MessageAddress;
        Setup.AppVersion = QStringLiteral("3.9.0.0");
        Setup.InstallType = 1;
        Setup.InstallID = 42;
        Setup.UpdatePromptVer = PromptVer;
        auto W = std::make_unique<TThrAdBrowser>(Setup, Host);
        W->OnConfigLoaded = [this](const TAdFrameSettings &S) { Loaded << S; };
        W->Section = Section;
        W->ServerWork = true;
        return W;
    }

    // The program's side, noted.
    class TTestAdHost : public TAdHost {
    public:
        explicit TTestAdHost(NewsWorkerTest &Test) : T(Test) {}
        void SetGiftButtonVisible(bool Visible) override { T.Gift = Visible ? 1 : 0; }
        void ShowNextAdPicture() override { ++T.PictureShows; }
        bool Confirm(const QString &Text) override
        {
            T.Questions << Text;
            return T.Answer;
        }
        void ApplySkin(const QString &Name) override { T.Skins << Name; }
        void CloseProgram() override { T.Closed = true; }
        bool ViewWindowExists() const override { return false; }
        void RefreshStatusLine() override {}
        bool StartMan(const QStringList &Args) override
        {
            T.Started << Args.join('|');
            return true;
        }
        bool StartSilent(const QString &V, const QString &U, const QString &P) override
        {
            T.Started << QStringLiteral("silent|%1|%2|%3").arg(V, U, P);
            return true;
        }
        void UpdateFound(const QString &) override {}

    private:
        NewsWorkerTest &T;
    };

    QTemporaryDir Dir;
    QString Folder;
    TTestAdHost Host{*this};
    TLocalHttpServer Server;
    QByteArray Config, SectionReply;
    QMap<QString, QByteArray> Lists;
    QList<QByteArray> ConfigRequests;
    QStringList Questions, Skins, Started;
    QList<TAdFrameSettings> Loaded;
    QString PromptVer;
    bool Answer = true, Closed = false;
    int Gift = -1, PictureShows = 0;
};

TEST_F(NewsWorkerTest, ConfigurationSizesTheFrameAndLaterRoundsAskOnlyForTheSection)
{
    Config = "Main=1,MainC=200;60;600000;main.htm;5,View=0";
    SectionReply = "210;70;600000;main2.htm;6";
    auto W = Worker();
    W->ServerWork = false;
    // The first configuration tells the whole program that the service answers.
    ServiceOnline = false;
    ASSERT_TRUE(W->Round());
    EXPECT_TRUE(ServiceOnline);
    ASSERT_EQ(Loaded.size(), 1);
    EXPECT_EQ(Loaded[0].Width, 200);
    EXPECT_EQ(Loaded[0].Height, 60);
    EXPECT_EQ(Loaded[0].Interval, 600000);
    EXPECT_EQ(Loaded[0].Align, 5);
    EXPECT_TRUE(Loaded[0].PageUrl.endsWith(QStringLiteral("/new/main.htm")));
    EXPECT_TRUE(ConfigRequests[0].contains("?Type=1&Name=Main&Ver=3900&ID=42&new=5&sw="));
    EXPECT_TRUE(IsAdSwitchOn(QStringLiteral("Main")));
    EXPECT_FALSE(IsAdSwitchOn(QStringLiteral("View")));

    W->Round();
    ASSERT_EQ(ConfigRequests.size(), 2);
    EXPECT_TRUE(ConfigRequests[1].contains("&bFirst=0"));
    EXPECT_EQ(Loaded.value(1).Align, 6);
    // A frame whose section is off asks nothing and stays at zero size.
    auto View = Worker(QStringLiteral("View"));
    View->ServerWork = false;
    View->Round();
    EXPECT_EQ(ConfigRequests.size(), 2);
    EXPECT_EQ(Loaded.size(), 2);
}

TEST_F(NewsWorkerTest, SettingsThatAreNotCompleteLeaveTheFrameHidden)
{
    for (const QByteArray &Settings : {QByteArray("0;60;600000;p.htm;5"), QByteArray("200;60"),
                                       QByteArray(";60;1000;p.htm"), QByteArray("x;y;z;p.htm")}) {
        SCOPED_TRACE(Settings.toStdString());
        ResetAdLists();
        Config = "Main=1,MainC=" + Settings;
        auto W = Worker();
        EXPECT_FALSE(W->ReadAdConfig());
    }
    ResetAdLists();
    Config = "Main=0,MainC=200;60;600000;main.htm;5";
    EXPECT_FALSE(Worker()->ReadAdConfig());
}

TEST_F(NewsWorkerTest, ServerChecksFetchPicturesNoticesAndSkinsOnce)
{
    const QByteArray Base = Server.Url(QStringLiteral("/")).toUtf8();
    Config = "Main=1,MainC=200;60;1000;m.htm;0,[FuncInfo],Gift=0,AdMainPic=1,AdWaitPic=1,Msg=1,Skn=3|blue,[/FuncInfo]";
    Lists["2"] = "1,text," + Base + "pic/a.jpg,\"hint a\"\r\n-1,neg," + Base + "pic/a.jpg,h\r\n2,gone," + Base +
                 "pic/none.jpg,h\r\n3,short";
    Lists["3"] = "4," + Base + "pic/w.gif\r\n5," + Base + "pic/none.gif";
    Lists["1"] = "Time=2026-3-4 10:20:30\r\nType=2\r\nID=9\r\nCap=标题\r\nMsg=正文";
    Answer = false;
    auto W = Worker();
    W->Round();
    EXPECT_EQ(Gift, 0);
    QString File, Hint, Text;
    ASSERT_TRUE(NextAdMainPicture(File, Hint, &Text));
    EXPECT_EQ(File, Folder + QStringLiteral("cache/AdMainPic1.jpg"));
    EXPECT_EQ(Hint, QStringLiteral("hint a"));
    EXPECT_EQ(Text, QStringLiteral("text"));
    EXPECT_EQ(PictureShows, 1);
    EXPECT_EQ(GetAdWaitPictureFile(Folder), Folder + QStringLiteral("cache/AdWaitPic4.gif"));
    EXPECT_EQ(GetAdWaitPictureFile(Folder), Folder + QStringLiteral("cache/AdWaitPic4.gif"));
    EXPECT_EQ(Started, QStringList{QStringLiteral("ovixmsn.txt")});
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("ovixmsn.txt")));
    // The skin is downloaded and offered; declined, it is not offered again.
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("SkinQ/blue.skn")));
    EXPECT_EQ(Questions, QStringList{QStringLiteral("更新皮肤：blue，是否应用该皮肤？")});
    EXPECT_TRUE(Skins.isEmpty());

    W->Round();
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Started.size(), 1); // the same notice is not shown twice
}

TEST_F(NewsWorkerTest, HostileSkinNamesAreRefused)
{
    Config = "Main=1,MainC=200;60;1000;m.htm;0,[FuncInfo],Skn=3|../../evil,[/FuncInfo]";
    Worker()->Round();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_FALSE(QFile::exists(Dir.path() + QStringLiteral("/../evil.skn")));
}

TEST_F(NewsWorkerTest, VersionOffersByMode)
{
    struct Case {
        QByteArray Update;
        QString PromptVer;
        QStringList Questions, Started;
        bool Closed;
    } Cases[] = {
        // Recommended: asked and OvixMan started with "0"; 3.10 is newer than 3.9.
        {"1,3.10.0.0,\"fix one\",\"fix two\"", {}, {QStringLiteral("检测到Ovix新版本 V3.10.0.0，是否现在升级？\r\n\r\n更新内容说明：\r\nfix one\r\nfix two")},
         {QStringLiteral("0")}, false},
        // Optional and already offered: nothing; a recommended one is offered again.
        {"0,3.10.0.0,n", QStringLiteral("3.10.0.0"), {}, {}, false},
        {"1,3.10.0.0,n", QStringLiteral("3.10.0.0"), {QStringLiteral("检测到Ovix新版本 V3.10.0.0，是否现在升级？\r\n\r\n更新内容说明：\r\nn")},
         {QStringLiteral("0")}, false},
        // Mandatory: its own question, then the program closes.
        {"2,4.0.0.0,n", {}, {QStringLiteral("检测到Ovix新版本 V4.0.0.0，该版本有重大变更必须升级，请确定更新或取消退出？\r\n\r\n更新内容说明：\r\nn")},
         {QStringLiteral("0")}, true},
        // Older: nothing.
        {"1,3.8.0.0,n", {}, {}, {}, false},
        // Silent, without a user: anonymous, never a question.
        {"3,3.9.1.0,n", {}, {}, {QStringLiteral("silent|3.9.1.0|anonymous|")}, false},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Update.toStdString());
        ResetAdLists();
        Questions.clear();
        Started.clear();
        Closed = false;
        PromptVer = C.PromptVer;
        Config = "Main=1,MainC=200;60;1000;m.htm;0,[Update]," + C.Update + ",[/Update]";
        auto W = Worker();
        EXPECT_EQ(W->Round(), !C.Closed);
        EXPECT_EQ(Questions, C.Questions);
        EXPECT_EQ(Started, C.Started);
        EXPECT_EQ(Closed, C.Closed);
        // An unanswered offer returns every second round.
        if (!C.Questions.isEmpty() && !C.Closed) {
            W->Round();
            EXPECT_EQ(Questions.size(), 1);
            W->Round();
            EXPECT_EQ(Questions.size(), 2);
        }
    }
    ResetAdLists();
    Started.clear();
    Config = "Main=1,MainC=200;60;1000;m.htm;0,[User],User=u,\"Pass=p w\",[/User],[Update],3,3.9.1.0,n,[/Update]";
    Worker()->Round();
    EXPECT_EQ(Started, QStringList{QStringLiteral("silent|3.9.1.0|u|p w")});
}

} // namespace

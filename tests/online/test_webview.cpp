// The embedded page view against pages served on 127.0.0.1: navigations
// handed to the host, script calls, forms and page capture.
#include "animation/ui/uStorePage.h"
#include "online/uAlbumService.h"
#include "platform/web/WebView.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/online/WebTestEnv.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <unistd.h>

namespace online_test_webview {

static TWebTestEnv WebEnv;

namespace {

const QByteArray Html = "text/html; charset=utf-8";

TEST(WebView, EngineStartsForRootWithoutItsSandbox)
{
    // Run as root, the engine otherwise ends the program on the first page.
    const QByteArray Saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    PrepareWebEngineEnvironment();
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), geteuid() == 0 ? QByteArray("1") : QByteArray());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "0");
    PrepareWebEngineEnvironment();
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "0") << "the user's value stays";
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", Saved);
}

// A program that starts as Ovix does, with neither the engine nor a shared GL
// context before its application, loads the engine with its first page view
// and shows the page: its scripts answer and its capture has the page's colour.
TEST(WebView, EngineLoadedWithTheFirstViewShowsThePage)
{
    QProcess Probe;
    Probe.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    Probe.start(OVIX_WEB_PROBE, {});
    ASSERT_TRUE(Probe.waitForFinished(180000));
    const QByteArray Out = Probe.readAllStandardOutput(), Err = Probe.readAllStandardError();
    EXPECT_EQ(Probe.exitCode(), 0) << Out.toStdString() << Err.toStdString();
    EXPECT_TRUE(Out.contains("loaded-before=0\n")) << Out.toStdString();
    EXPECT_TRUE(Out.contains("text=page shown\n")) << Out.toStdString();
    EXPECT_TRUE(Out.contains("colour=#00c000\n")) << Out.toStdString() << Err.toStdString();
    // Where there is GL, the engine found the shared context it expects of a
    // program that loads it late.
    if (Out.contains("shared-gl=1\n")) {
        EXPECT_FALSE(Err.contains("initialized from a plugin")) << Err.toStdString();
    }
}

TEST(WebView, HostSeesEveryNavigationAndCanRefuseIt)
{
    TLocalHttpServer Server;
    Server.Reply("/a.htm", 200, Html,
                 "<html><head><title>A</title></head><body>"
                 "<a id='act' href='ovixact:10:7|123|:'>x</a><a id='b' href='/b.htm'>b</a></body></html>");
    Server.Reply("/b.htm", 200, Html, "<html><head><title>B</title></head><body>b</body></html>");
    TWebView View;
    View.resize(400, 300);
    QStringList Seen;
    View.OnBeforeNavigate = [&](const QString &Address, bool Top) {
        Seen << Address + (Top ? "" : " (sub)");
        return Address.startsWith("ovixact:");
    };
    View.Navigate(Server.Url("/a.htm"));
    ASSERT_TRUE(View.WaitLoaded(20000));
    QVariant R;
    ASSERT_TRUE(View.RunScript("document.getElementById('act').click(); 1", R));
    ASSERT_TRUE(View.RunScript("document.getElementById('b').click(); 1", R));
    ASSERT_TRUE(View.WaitLoaded(20000));
    EXPECT_TRUE(Seen.contains("ovixact:10:7|123|:")) << Seen.join('\n').toStdString();
    EXPECT_TRUE(View.Address().endsWith("/b.htm"));
}

// What the engine rendered is read by the module; nothing readable gives no pages.
TEST(WebView, PdfPagesOnlyFromAReadableDocument)
{
    TWebView View;
    for (const QByteArray &Bad : {QByteArray(), QByteArray("%PDF-1.4\n1 0 obj <<>> endobj\n"), QByteArray(4096, 'x')})
        EXPECT_EQ(View.ReadPdf(Bad), nullptr) << Bad.left(16).toStdString();
}

TEST(WebView, ScriptCallsFormsAndCapture)
{
    TLocalHttpServer Server;
    Server.Reply("/p.htm", 200, Html,
                 "<html><body style='margin:0'><script>function Echo(s){return '<'+s+'>';}</script>"
                 "<form name='ovixact'><input name='ViewID' value='5'><input name='sUrl' value='http://x/1.jpg'></form>"
                 "<div style='width:900px;height:1500px;background:#f00'></div></body></html>");
    TWebView View;
    View.resize(400, 300);
    View.show();
    View.Navigate(Server.Url("/p.htm"));
    ASSERT_TRUE(View.WaitLoaded(20000));
    QString Result;
    ASSERT_TRUE(View.CallScript("Echo", "中文\"'", Result));
    EXPECT_EQ(Result, "<中文\"'>");
    EXPECT_FALSE(View.CallScript("NoSuchFunction", "", Result));
    // Without waiting: each call answers once, when the engine has its answer.
    QStringList Later;
    for (const char *Function : {"Echo", "NoSuchFunction"})
        View.CallScriptLater(Function, "x", [&Later](bool Ok, const QString &Answer) {
            Later << QString::number(Ok) + Answer;
        }, 20000);
    EXPECT_TRUE(Later.isEmpty());
    const QDeadlineTimer Limit(30000);
    while (Later.size() < 2 && !Limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Later, QStringList({"1<x>", "0"}));
    QStringList Lines;
    ASSERT_TRUE(View.ReadForm("ovixact", Lines));
    EXPECT_EQ(Lines, QStringList({"viewid=5", "surl=http://x/1.jpg"}));
    EXPECT_FALSE(View.ReadForm("other", Lines));
    QImage Picture;
    ASSERT_TRUE(View.CapturePage(Picture));
    EXPECT_GE(Picture.width(), 900);
    EXPECT_GE(Picture.height(), 1500);
    // A spot below the first screenful holds the page's red.
    EXPECT_EQ(Picture.pixelColor(100, 1000).red(), 255);
    EXPECT_LT(Picture.pixelColor(100, 1000).green(), 10);
}

// A change the page makes in its next animation frames is in a capture asked
// for at once: the capture waits for the page to draw and the view to show it.
TEST(WebView, CaptureHoldsWhatThePageDrewLast)
{
    TLocalHttpServer Server;
    Server.Reply("/c.htm", 200, Html, "<html><body style='margin:0;background:#f00'>x</body></html>");
    TWebView View;
    View.resize(200, 150);
    View.show();
    View.Navigate(Server.Url("/c.htm"));
    ASSERT_TRUE(View.WaitLoaded(20000));
    for (const char *Colour : {"#0000ff", "#00ff00"}) {
        QVariant R;
        ASSERT_TRUE(View.RunScript(QStringLiteral("requestAnimationFrame(function(){requestAnimationFrame(function(){"
                                                  "document.body.style.background='%1';});});1")
                                       .arg(QLatin1String(Colour)),
                                   R));
        QImage Picture;
        ASSERT_TRUE(View.CapturePage(Picture));
        EXPECT_EQ(Picture.pixelColor(100, 140).name(), QLatin1String(Colour));
    }
}

} // namespace

namespace {

TEST(StorePageView, CommandLinkReachesTheWindowWhichCallsThePageScript)
{
    TLocalHttpServer Server;
    Server.Reply("/store.htm", 200, Html,
                 "<html><body><script>function GetOperate(){return 'preset line';}</script>"
                 "<a id='use' href='ovixact:130'>use</a></body></html>");
    QWidget Window;
    QWidget *Page = CreateStorePlace(&Window);
    ASSERT_NE(Page, nullptr);
    Page->resize(300, 200);
    Window.resize(300, 200);
    Window.show();
    QStringList Seen;
    QString Preset;
    // A configured store; the page itself is this test's.
    const TOnlineSettings Saved = OnlineSettings();
    TOnlineSettings Store = Saved;
    Store.PluginAddress = Server.Url(QString());
    SetOnlineSettings(Store);
    OpenStorePlace(Page, Server.Url("/store.htm"), [&](const QString &Shown, const QString &Target) {
        Seen << Shown + " " + Target;
        if (Target == "ovixact:130")
            CallStorePageScript(Page, "GetOperate", QString(), Preset);
        return Target.startsWith("ovixact:");
    });
    SetOnlineSettings(Saved);
    auto *View = static_cast<TWebView *>(Page);
    ASSERT_TRUE(View->WaitLoaded(20000));
    QVariant R;
    ASSERT_TRUE(View->RunScript("document.getElementById('use').click();1", R, 20000));
    QEventLoop Loop;
    QTimer Poll, Limit;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (!Preset.isEmpty())
            Loop.quit();
    });
    QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Poll.start(5);
    Limit.start(20000);
    Loop.exec();
    EXPECT_EQ(Preset, "preset line");
    EXPECT_TRUE(Seen.contains(Server.Url("/store.htm") + " ovixact:130")) << Seen.join('\n').toStdString();
}

} // namespace

} // namespace online_test_webview

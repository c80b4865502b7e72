// Loading pictures from web addresses: address parsing, and downloads from a
// local server (picture, error status, error page, redirect, login, abort).
#include "codecs/pixkitio.h"
#include "codecs/pxurlload.h"

#include "../common/LocalHttpServer.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray PngBytes(int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Image.setPixel(x, y, qRgb(x * 10, y * 10, 77));
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Bytes;
}

} // namespace

TEST(WebAddress, ParsesAsTheDownloaderNeeds)
{
    struct Case {
        const char *Url;
        bool Ok;
        const char *Host;
        int Port;
        const char *Path;
        const char *User;
        const char *Password;
    };
    const Case Cases[] = {
        {"http://example.org/a/b.jpg", true, "example.org", 80, "/a/b.jpg", "", ""},
        {"HTTPS://example.org/x.png?q=1", true, "example.org", 443, "/x.png?q=1", "", ""},
        {"ftp://files.example.org/pub/p.gif", true, "files.example.org", 21, "/pub/p.gif", "", ""},
        {"http://example.org:8080/p", true, "example.org", 8080, "/p", "", ""},
        {"https://example.org:abc/p", true, "example.org", 80, "/p", "", ""}, // not a number: 80
        {"ftp://example.org:x/p", true, "example.org", 80, "/p", "", ""},
        {"ftp://me:secret@example.org/p", true, "example.org", 21, "/p", "me", "secret"},
        {"http://me@example.org/p", false, "", 0, "", "", ""}, // login without ":"
        {"http://example.org", false, "", 0, "", "", ""},      // no "/" after the host
        {"gopher://example.org/p", false, "", 0, "", "", ""},
        {"/local/file.png", false, "", 0, "", "", ""},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Url);
        TPxWebAddress A;
        ASSERT_EQ(PxParseWebAddress(QString::fromLatin1(c.Url), A), c.Ok);
        if (!c.Ok)
            continue;
        EXPECT_EQ(A.Host, QString::fromLatin1(c.Host));
        EXPECT_EQ(A.Port, c.Port);
        EXPECT_EQ(A.Path, QString::fromLatin1(c.Path));
        EXPECT_EQ(A.UserName, QString::fromLatin1(c.User));
        EXPECT_EQ(A.Password, QString::fromLatin1(c.Password));
    }
}

class WebLoad : public ::testing::Test {
protected:
    TLocalHttpServer Server;
    TPixKitIO IO;
    int Finished = 0;
    std::vector<int> Progress;

    void SetUp() override
    {
        IO.OnFinishWork = [this](TPixKitIO *) { ++Finished; };
        IO.OnProgress = [this](TPixKitIO *, int p) { Progress.push_back(p); };
        // The picture the target held before each load.
        IO.PxBitmap()->Allocate(3, 2, px24RGB);
    }
};

TEST_F(WebLoad, LoadsAPictureByItsContent)
{
    Server.Reply("/pics/photo.jpg", 200, "image/png", PngBytes(12, 7)); // the name says JPEG, the bytes PNG
    IO.LoadFromFile(Server.Url("/pics/photo.jpg"));
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->Width(), 12);
    EXPECT_EQ(IO.PxBitmap()->Height(), 7);
    EXPECT_EQ(IO.PxBitmap()->GetPixelRGB(5, 3), (TPxRGB{77, 30, 50}));
    EXPECT_EQ(IO.Params().FileType, fcPng);
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(Server.LastRequest().Headers["user-agent"], QByteArray("Mozilla/4.*"));
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), 100);
}

TEST_F(WebLoad, FailuresSetTheAbortFlagAndKeepThePicture)
{
    Server.Reply("/missing.png", 404, "image/png", PngBytes(4, 4)); // a picture body, but status 404
    Server.Reply("/page.html", 200, "text/html", "<html><body>no picture here</body></html>");
    Server.Reply("/empty", 200, "image/png", "");
    const char *Paths[] = {"/missing.png", "/page.html", "/empty"};
    for (const char *Path : Paths) {
        SCOPED_TRACE(Path);
        Finished = 0;
        IO.LoadFromFile(Server.Url(QString::fromLatin1(Path)));
        EXPECT_TRUE(IO.Aborting);
        EXPECT_EQ(IO.PxBitmap()->Width(), 3);
        EXPECT_EQ(Finished, 1);
    }
    // Nobody listens on the port of a closed server.
    int ClosedPort;
    {
        TLocalHttpServer Gone;
        ClosedPort = Gone.Port();
    }
    IO.LoadFromFile(QStringLiteral("http://127.0.0.1:%1/a.png").arg(ClosedPort));
    EXPECT_TRUE(IO.Aborting);
    IO.LoadFromFile(QStringLiteral("http://127.0.0.1")); // no path
    EXPECT_TRUE(IO.Aborting);
}

TEST_F(WebLoad, FollowsRedirectsAndSendsTheLogin)
{
    Server.Reply("/old.png", 302, "text/html", "moved", "Location: /new.png\r\n");
    Server.Route("/new.png", [](const TLocalHttpRequest &R, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        Send(TLocalHttpServer::Answer(200, "image/png", PngBytes(9, 9)));
        (void)R;
    });
    IO.LoadFromFile(Server.Url("/old.png"));
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->Width(), 9);

    Server.Route("/private.png", [](const TLocalHttpRequest &R, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        const QByteArray Expected = "Basic " + QByteArray("ann:pw 1").toBase64();
        auto it = R.Headers.find("authorization");
        if (it != R.Headers.end() && it->second == Expected)
            Send(TLocalHttpServer::Answer(200, "image/png", PngBytes(6, 2)));
        else
            Send(TLocalHttpServer::Answer(401, "text/plain", "login", "WWW-Authenticate: Basic realm=\"x\"\r\n"));
    });
    IO.LoadFromFile(QStringLiteral("http://ann:pw 1@127.0.0.1:%1/private.png").arg(Server.Port()));
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->Width(), 6);
    IO.LoadFromFile(Server.Url("/private.png"));
    EXPECT_TRUE(IO.Aborting);
}

TEST_F(WebLoad, AbortEndsASlowDownloadAndLoadsNothing)
{
    // Announces a megabyte, sends the first 100 KB, then waits for the client to hang up.
    Server.Route("/slow.png", [](const TLocalHttpRequest &, const TLocalHttpSend &Send, const TLocalHttpWaitClose &WaitClose) {
        QByteArray Head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000\r\n\r\n";
        QByteArray Part = PngBytes(8, 8);
        Part.append(QByteArray(100000, '\0'));
        Send(Head + Part);
        WaitClose();
    });
    IO.OnProgress = [this](TPixKitIO *Sender, int p) {
        Progress.push_back(p);
        if (p < 100)
            Sender->Aborting = true; // the user presses stop
    };
    IO.LoadFromFile(Server.Url("/slow.png"));
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->Width(), 3);
    ASSERT_FALSE(Progress.empty());
    EXPECT_LT(Progress.front(), 100);
    EXPECT_EQ(Finished, 1);
}

TEST_F(WebLoad, DownloadUrlReportsTheTypeAndAppends)
{
    Server.Reply("/p.png", 200, "image/png; charset=binary", "abcdef");
    TMemoryStream Stream;
    Stream.WriteBuffer("xy", 2);
    AnsiString Type;
    std::atomic<bool> Abort{false};
    std::vector<int> Percents;
    ASSERT_TRUE(DownloadUrl(Server.Url("/p.png"), Stream, QString(), Type, Abort,
                            [&](int p) { Percents.push_back(p); }, QString(), QString()));
    EXPECT_EQ(Type, "png");
    EXPECT_EQ(Stream.GetSize(), 8);
    ASSERT_FALSE(Percents.empty());
}

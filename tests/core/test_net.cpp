// The HTTP helper against a local server: statuses, redirects, forms,
// multipart uploads, downloads (compressed ones decoded), time-outs and
// cutting a request short.
#include "core/uZyNet.h"

#include "tests/common/LocalHttpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <thread>

namespace {

AnsiString A(const QString &Text)
{
    return WideToAnsi(Text);
}

QByteArray Gzip(const QByteArray &Data)
{
    z_stream Z{};
    deflateInit2(&Z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray Out(int(deflateBound(&Z, uLong(Data.size()))) + 32, '\0');
    Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.constData()));
    Z.avail_in = uInt(Data.size());
    Z.next_out = reinterpret_cast<Bytef *>(Out.data());
    Z.avail_out = uInt(Out.size());
    deflate(&Z, Z_FINISH);
    Out.truncate(qsizetype(Z.total_out));
    deflateEnd(&Z);
    return Out;
}

// Answers nothing until the client gives up.
void Silent(TLocalHttpServer &Server, const QByteArray &Path, std::atomic<bool> *Reached = nullptr)
{
    Server.Route(Path, [Reached](const TLocalHttpRequest &, const TLocalHttpSend &, const TLocalHttpWaitClose &WaitClose) {
        if (Reached)
            *Reached = true;
        WaitClose();
    });
}

const QRegularExpression Stamp(QStringLiteral("ts=\\d{12}$"));

TEST(ZyNet, CacheBusterAndQueryEncoding)
{
    EXPECT_TRUE(QRegularExpression("^http://h/a\\?ts=\\d{12}$").match(QString::fromStdString(AddCacheBuster("http://h/a"))).hasMatch());
    EXPECT_TRUE(QRegularExpression("^http://h/a\\?x=1&ts=\\d{12}$").match(QString::fromStdString(AddCacheBuster("http://h/a?x=1"))).hasMatch());

    const struct {
        AnsiString In, Out;
    } Cases[] = {
        {"http://h/s?q=a b&c=%41", "http://h/s?q=a b&c=%41"},             // no double-byte character
        {A("http://h/图片"), A("http://h/图片")},                           // no query
        {A(" http://h/s?q=图 片&n=a%41&&flag&x=*@._-$!'()~&"),
         " http://h/s?q=%CD%BC+%C6%AC&n=a%2541&&flag&x=*@._-$!'()%7E"},   // names kept, values encoded
    };
    for (const auto &Case : Cases) {
        AnsiString Url = Case.In;
        EncodeQueryValues(Url);
        EXPECT_EQ(Url, Case.Out) << Case.In;
    }
}

TEST(ZyNet, TextRequestsGiveTheTrimmedBodyOrNothing)
{
    TLocalHttpServer Server;
    Server.Reply("/ok", 200, "text/plain", " \t 1.2.3 \r\n");
    Server.Reply("/missing", 404, "text/plain", "not here");
    Server.Reply("/error", 500, "text/plain", "broken");
    Server.Reply("/moved", 302, "text/plain", "", "Location: /ok\r\n");
    Server.Reply("/notmodified", 304, "", "");
    const auto Url = [&](const char *Path) { return A(Server.Url(Path)); };

    TZyNet Net;
    EXPECT_EQ(Net.GetText(Url("/ok")), "1.2.3");
    const TLocalHttpRequest Sent = Server.LastRequest();
    EXPECT_TRUE(Stamp.match(QString::fromLatin1(Sent.Path)).hasMatch()) << Sent.Path.constData();
    EXPECT_EQ(Sent.Headers.at("accept-language"), "zh-cn");
    EXPECT_EQ(Sent.Headers.at("user-agent"), "Mozilla/4.0 (compatible; MSIE 6.0)");
    EXPECT_EQ(Net.GetText(Url("/moved")), "1.2.3");
    for (const char *Failing : {"/missing", "/error", "/notmodified"})
        EXPECT_EQ(Net.GetText(Url(Failing)), "") << Failing;

    // GetPage sends the address as it is, or with its values encoded.
    EXPECT_EQ(Net.GetPage(Url("/ok?q=a"), true), "1.2.3");
    EXPECT_EQ(Server.LastRequest().Path, "/ok?q=a");
    EXPECT_EQ(Net.GetPage(Url("/ok") + A("?q=图&n=x"), true), "1.2.3");
    EXPECT_EQ(Server.LastRequest().Path, "/ok?q=%CD%BC&n=x");
}

TEST(ZyNet, PostFormSendsTheQueryAndTheStamp)
{
    TLocalHttpServer Server;
    Server.Reply("/post", 200, "text/plain", "done");
    TZyNet Net;
    EXPECT_EQ(Net.PostForm(A(Server.Url("/post")) + A("?user=a b&&name=图&flag")), "done");
    TLocalHttpRequest Sent = Server.LastRequest();
    EXPECT_EQ(Sent.Method, "POST");
    EXPECT_EQ(Sent.Path, "/post");
    EXPECT_EQ(Sent.Headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(QRegularExpression("^user=a\\+b&name=%CD%BC&flag&ts=\\d{12}$").match(QString::fromLatin1(Sent.Body)).hasMatch())
        << Sent.Body.constData();

    EXPECT_EQ(Net.PostForm(A(Server.Url("/post"))), "done");
    Sent = Server.LastRequest();
    EXPECT_TRUE(QRegularExpression("^ts=\\d{12}$").match(QString::fromLatin1(Sent.Body)).hasMatch()) << Sent.Body.constData();
}

TEST(ZyNet, UploadSendsTheFileFirstThenTheFields)
{
    QTemporaryDir Dir;
    const QString Picture = Dir.filePath("照片.jpg");
    QFile File(Picture);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QByteArray("\xFF\xD8jpeg\0bytes\xFF\xD9", 15));
    File.close();

    TLocalHttpServer Server;
    Server.Reply("/up", 200, "text/plain", " ok ");
    std::vector<int> Stages;
    std::pair<int64_t, int64_t> Uploaded{0, 0};
    TZyNet Net([&](int Stage) { Stages.push_back(Stage); }, {}, [&](int64_t Done, int64_t Total) { Uploaded = {Done, Total}; });
    // A file that cannot be read makes no request.
    EXPECT_EQ(Net.UploadFile(A(Server.Url("/up")), "a=1", "pic", A(Dir.filePath("none.jpg")), true), "");
    EXPECT_EQ(Server.RequestCount(), 0);

    EXPECT_EQ(Net.UploadFile(A(Server.Url("/up")), "user=tom,\"title=a b\"", "pic", A(Picture), true), "ok");
    const TLocalHttpRequest Sent = Server.LastRequest();
    EXPECT_TRUE(Stamp.match(QString::fromLatin1(Sent.Path)).hasMatch());
    const QByteArray Type = Sent.Headers.at("content-type");
    ASSERT_TRUE(Type.startsWith("multipart/form-data; boundary="));
    const QByteArray Boundary = "--" + Type.mid(Type.indexOf('=') + 1);
    const QByteArray Expected =
        Boundary + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"" + QByteArray::fromStdString(A("照片.jpg")) +
        "\"\r\nContent-Type: image/jpeg\r\n\r\n" + QByteArray("\xFF\xD8jpeg\0bytes\xFF\xD9", 15) + "\r\n" + Boundary +
        "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\ntom\r\n" + Boundary +
        "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\na b\r\n" + Boundary + "--\r\n";
    EXPECT_EQ(Sent.Body, Expected);
    EXPECT_EQ(Uploaded, std::pair(int64_t(Sent.Body.size()), int64_t(Sent.Body.size())));
    EXPECT_EQ(Stages, (std::vector<int>{TZyNet::StatusSendingRequest, TZyNet::StatusResponseReceived,
                                        TZyNet::StatusRequestComplete}));
}

TEST(ZyNet, DownloadsSaveTheDecodedBody)
{
    QTemporaryDir Dir;
    const AnsiString Target = A(Dir.filePath("目标.png"));
    const QByteArray Picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p');
    TLocalHttpServer Server;
    Server.Reply("/pic", 200, "image/png", Gzip(Picture), "Content-Encoding: gzip\r\n");
    Server.Reply("/plain", 200, "image/png", Picture);
    Server.Reply("/gone", 404, "text/plain", "no");

    int64_t Done = 0;
    TZyNet Net({}, [&](int64_t Bytes, int64_t) { Done = Bytes; });
    // Asking for compressed transfer (the referer's browser header) still saves the picture itself.
    ASSERT_TRUE(Net.DownloadFile(A(Server.Url("/pic")), Target, false, "http://site/page.html"));
    const TLocalHttpRequest Sent = Server.LastRequest();
    EXPECT_EQ(Sent.Headers.at("referer"), "http://site/page.html");
    EXPECT_NE(Sent.Headers.at("accept-encoding").indexOf("gzip"), -1);
    EXPECT_EQ(Sent.Headers.at("connection"), "Keep-Alive");
    QFile Saved(AnsiToWide(Target));
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(Saved.readAll(), Picture);
    Saved.close();
    EXPECT_EQ(Done, Picture.size());
    // The browser header stays in force for the object's later requests.
    EXPECT_EQ(Net.GetText(A(Server.Url("/plain"))).size(), size_t(Picture.size()));
    EXPECT_EQ(Server.LastRequest().Headers.at("referer"), "http://site/page.html");

    // An existing file without overwrite: true and no request.
    const int Before = Server.RequestCount();
    EXPECT_TRUE(Net.DownloadFile(A(Server.Url("/gone")), Target, false, ""));
    EXPECT_EQ(Server.RequestCount(), Before);
    EXPECT_TRUE(DownloadUrlToFile(A(Server.Url("/plain")), Target, 0));
    EXPECT_EQ(QFileInfo(AnsiToWide(Target)).size(), Picture.size());
    EXPECT_TRUE(TZyNet().DownloadFresh(A(Server.Url("/plain")), A(Dir.filePath("fresh.png")), false));
    EXPECT_TRUE(Stamp.match(QString::fromLatin1(Server.LastRequest().Path)).hasMatch());
}

// A download over an existing file replaces it only when whole: each failure
// keeps the old file byte for byte, says why and leaves no file of its own.
TEST(ZyNet, AFailedDownloadKeepsTheFileItWouldReplace)
{
    QTemporaryDir Dir;
    const QString Target = Dir.filePath("旧图.jpg");
    const QByteArray Old = "the user's own picture";
    const QByteArray New = QByteArray(5000, 'n');
    TLocalHttpServer Server;
    Server.Reply("/gone", 404, "text/plain", "no");
    Server.Reply("/empty", 200, "image/jpeg", "");
    Server.Reply("/new", 200, "image/jpeg", New);
    Server.Route("/cut", [](const TLocalHttpRequest &, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        Send("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 4000\r\n\r\n" + QByteArray(100, 'c'));
    });
    QString Unreached;
    {
        TLocalHttpServer Gone;
        Unreached = Gone.Url("/x");
    }
    const auto Put = [&] {
        QFile File(Target);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Old);
        File.close();
        ASSERT_TRUE(QFile::setPermissions(Target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    };
    const auto Read = [&] {
        QFile File(Target);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(missing)");
    };
    const struct {
        QString Url;
        bool EmptyFails;
        QString Why;
    } Cases[] = {
        {Server.Url("/gone"), false, QStringLiteral("服务器回答 HTTP 404")},
        {Server.Url("/cut"), false, QStringLiteral("传输中断")},
        {Unreached, false, QStringLiteral("无法连接服务器")},
        {Server.Url("/empty"), true, QStringLiteral("服务器送来的文件是空的")},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Url.toStdString());
        Put();
        TZyNet Net;
        Net.SetEmptyDownloadFails(Case.EmptyFails);
        EXPECT_FALSE(Net.DownloadFile(A(Case.Url), A(Target), true, ""));
        EXPECT_EQ(Read(), Old);
        EXPECT_TRUE(Net.LastFailure().startsWith(Case.Why)) << Net.LastFailure().toStdString();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"旧图.jpg"});
    }
    // A whole download replaces the file, keeping its mode.
    Put();
    TZyNet Net;
    EXPECT_TRUE(Net.DownloadFile(A(Server.Url("/new")), A(Target), true, ""));
    EXPECT_EQ(Read(), New);
    EXPECT_EQ(Net.LastFailure(), "");
    struct stat Info{};
    ASSERT_EQ(::stat(QFile::encodeName(Target).constData(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 07777, 0440u);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"旧图.jpg"});
}

TEST(ZyNet, TimeoutAndCloseConnectionEndInFailure)
{
    QTemporaryDir Dir;
    TLocalHttpServer Server;
    std::atomic<bool> Reached{false};
    Silent(Server, "/slow");
    Silent(Server, "/hang", &Reached);

    EXPECT_FALSE(DownloadUrlToFile(A(Server.Url("/slow")), A(Dir.filePath("slow.bin")), 1000));
    EXPECT_FALSE(QFile::exists(Dir.filePath("slow.bin")));

    TZyNet Net;
    std::thread Closer([&] {
        const QDeadlineTimer Bound(20000);
        while (!Reached && !Bound.hasExpired())
            std::this_thread::yield();
        Net.CloseConnection(true);
    });
    EXPECT_EQ(Net.GetText(A(Server.Url("/hang"))), "");
    Closer.join();
}

TEST(ZyNet, TotalTimeoutEndsATricklingAnswer)
{
    // Headers, then a byte now and then: never idle long enough to time out.
    TLocalHttpServer Server;
    Server.Route("/trickle", [](const TLocalHttpRequest &, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        if (!Send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\n"))
            return;
        for (int i = 0; i < 100 && Send("x"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    TZyNet Net;
    Net.SetTimeouts(1000);
    Net.SetTotalTimeout(1000);
    EXPECT_EQ(Net.GetText(A(Server.Url("/trickle"))), "");
}

} // namespace

#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TLocalHttpServer::TLocalHttpServer()
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    A.sin_port = 0;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr *>(&A), sizeof A) != 0 || ::listen(FListen, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t Len = sizeof A;
    ::getsockname(FListen, reinterpret_cast<sockaddr *>(&A), &Len);
    FPort = ntohs(A.sin_port);
    FThread = std::thread([this] { Run(); });
}

TLocalHttpServer::~TLocalHttpServer()
{
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> L(FClientLock);
        if (FClient >= 0)
            ::shutdown(FClient, SHUT_RDWR);
    }
    FThread.join();
    ::close(FListen);
}

QString TLocalHttpServer::Url(const QString &Path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
}

void TLocalHttpServer::Route(const QByteArray &Path, TRoute Handler)
{
    std::lock_guard<std::mutex> L(FLock);
    FRoutes[Path] = std::move(Handler);
}

QByteArray TLocalHttpServer::Answer(int Status, const QByteArray &ContentType, const QByteArray &Body,
                                    const QByteArray &ExtraHeaders)
{
    QByteArray A = "HTTP/1.1 " + QByteArray::number(Status) + " X\r\n";
    if (!ContentType.isEmpty())
        A += "Content-Type: " + ContentType + "\r\n";
    A += "Content-Length: " + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n" + ExtraHeaders + "\r\n";
    return A + Body;
}

void TLocalHttpServer::Reply(const QByteArray &Path, int Status, const QByteArray &ContentType,
                             const QByteArray &Body, const QByteArray &ExtraHeaders)
{
    const QByteArray A = Answer(Status, ContentType, Body, ExtraHeaders);
    Route(Path, [A](const TLocalHttpRequest &, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) { Send(A); });
}

TLocalHttpRequest TLocalHttpServer::LastRequest() const
{
    std::lock_guard<std::mutex> L(FLock);
    return FLast;
}

int TLocalHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> L(FLock);
    return FCount;
}

void TLocalHttpServer::Run()
{
    while (!FStop) {
        const int Client = ::accept(FListen, nullptr, nullptr);
        if (Client < 0)
            break;
        {
            std::lock_guard<std::mutex> L(FClientLock);
            FClient = FStop ? -1 : Client;
        }
        if (!FStop)
            Serve(Client);
        {
            std::lock_guard<std::mutex> L(FClientLock);
            FClient = -1;
            ::close(Client);
        }
    }
}

void TLocalHttpServer::Serve(int Client)
{
    QByteArray In;
    char Buf[4096];
    int HeaderEnd = -1;
    while ((HeaderEnd = In.indexOf("\r\n\r\n")) < 0) {
        const ssize_t n = ::recv(Client, Buf, sizeof Buf, 0);
        if (n <= 0)
            return;
        In.append(Buf, int(n));
    }
    TLocalHttpRequest R;
    const QList<QByteArray> Lines = In.left(HeaderEnd).split('\n');
    const QList<QByteArray> First = Lines.value(0).trimmed().split(' ');
    R.Method = First.value(0);
    R.Path = First.value(1);
    for (int i = 1; i < Lines.size(); ++i) {
        const int Colon = Lines[i].indexOf(':');
        if (Colon > 0)
            R.Headers[Lines[i].left(Colon).trimmed().toLower()] = Lines[i].mid(Colon + 1).trimmed();
    }
    const int Length = R.Headers.count("content-length") ? R.Headers["content-length"].toInt() : 0;
    R.Body = In.mid(HeaderEnd + 4);
    while (R.Body.size() < Length) {
        const ssize_t n = ::recv(Client, Buf, sizeof Buf, 0);
        if (n <= 0)
            break;
        R.Body.append(Buf, int(n));
    }
    TRoute Handler;
    {
        std::lock_guard<std::mutex> L(FLock);
        FLast = R;
        ++FCount;
        const QByteArray Path = R.Path.split('?').value(0);
        auto it = FRoutes.find(Path);
        if (it != FRoutes.end())
            Handler = it->second;
    }
    auto Send = [Client](const QByteArray &Data) {
        qsizetype Done = 0;
        while (Done < Data.size()) {
            const ssize_t n = ::send(Client, Data.constData() + Done, size_t(Data.size() - Done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            Done += n;
        }
        return true;
    };
    auto WaitClose = [this, Client] {
        char c;
        while (!FStop) {
            pollfd P{Client, POLLIN, 0};
            if (::poll(&P, 1, 100) > 0 && ::recv(Client, &c, 1, 0) <= 0)
                return;
        }
    };
    if (Handler)
        Handler(R, Send, WaitClose);
    else
        Send(Answer(404, "text/plain", "not found"));
}

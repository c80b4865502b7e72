#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of network code. Each route
// answers one request and closes the connection. Runs on its own thread
// until destroyed.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

struct TLocalHttpRequest {
    QByteArray Method, Path;
    std::map<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
};

// Writes raw bytes to the client; false once the client has gone away.
using TLocalHttpSend = std::function<bool(const QByteArray &)>;
// Waits until the client closes its end (or the server stops).
using TLocalHttpWaitClose = std::function<void()>;

class TLocalHttpServer {
public:
    using TRoute = std::function<void(const TLocalHttpRequest &, const TLocalHttpSend &, const TLocalHttpWaitClose &)>;

    TLocalHttpServer();
    ~TLocalHttpServer();

    int Port() const { return FPort; }
    QString Url(const QString &Path) const;

    void Route(const QByteArray &Path, TRoute Handler);
    // A whole answer: status line, Content-Type, Content-Length and body.
    void Reply(const QByteArray &Path, int Status, const QByteArray &ContentType, const QByteArray &Body,
               const QByteArray &ExtraHeaders = {});

    // The last request the server read (copied under a lock).
    TLocalHttpRequest LastRequest() const;
    // How many requests the server has read.
    int RequestCount() const;

    static QByteArray Answer(int Status, const QByteArray &ContentType, const QByteArray &Body,
                             const QByteArray &ExtraHeaders = {});

private:
    void Run();
    void Serve(int Client);

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    // The connection being served; shut down at the end so a client that
    // opened a connection and sent nothing (a browser's preconnect) cannot
    // hold the server thread.
    std::atomic<int> FClient{-1};
    std::mutex FClientLock;
    mutable std::mutex FLock;
    std::map<QByteArray, TRoute> FRoutes;
    TLocalHttpRequest FLast;
    int FCount = 0;
    std::thread FThread;
};

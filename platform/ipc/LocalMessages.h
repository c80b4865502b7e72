#pragma once
// Short text messages between the programs of the suite. A receiving window
// listens on a local socket named after its window class and the user, in the
// user's runtime folder, reachable by the user only; every connection's peer
// must run as the same user. One message is a text (ANSI bytes, the terminating
// NUL travels with it); the receiver answers one integer.
//
// Wire format: a 4-byte little-endian length, then that many bytes (the text
// and its NUL); the answer is a 4-byte little-endian signed integer.
//
// Threads: a server lives on the thread that created it and answers from its
// event loop; SendLocalMessage blocks the calling thread until the answer.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// Longest text a receiver takes; a longer one is refused unread.
constexpr int LocalMessageMaxSize = 1 << 20;
// How long a sender waits to reach a receiver.
constexpr int LocalMessageConnectTimeoutMs = 1000;

// The folder that holds the sockets (the user's runtime folder).
QString LocalMessageFolder();
// The socket of a window class for the current user.
QString LocalMessageSocketPath(const QString &ClassName);

class TLocalMessageServer : public QObject {
    Q_OBJECT
public:
    // Receives the text up to its first NUL; the result is the answer.
    using THandler = std::function<int(const QByteArray &Text)>;

    explicit TLocalMessageServer(QObject *Parent = nullptr);
    ~TLocalMessageServer() override;

    // Starts listening for the class. False when a live receiver of the class
    // already exists or the socket cannot be made; a stale socket is replaced.
    bool Listen(const QString &ClassName);
    void Close();
    bool IsListening() const;
    QString ClassName() const { return FClassName; }

    THandler OnMessage;

signals:
    // A connection refused because its peer runs as another user.
    void PeerRefused();

private:
    void NewConnection();
    void ReadFrom(QLocalSocket *Socket);

    QLocalServer *FServer = nullptr;
    QString FClassName;
};

// True when a receiver of the class is listening.
bool LocalWindowExists(const QString &ClassName);

// Sends Text (a NUL is appended) and waits for the answer. Empty when no
// receiver of the class answers: none listening, peer of another user,
// connection dropped, or no answer within ReplyTimeoutMs (negative: wait as
// long as the receiver stays connected). Unanswered, when given, tells the
// last: a receiver took the text and did not answer in time.
std::optional<int> SendLocalMessage(const QString &ClassName, const QByteArray &Text, int ReplyTimeoutMs = -1,
                                    bool *Unanswered = nullptr);

// Class names of the user's live receivers whose class starts with Prefix.
QStringList ListLocalWindows(const QString &Prefix = QString());

// A posted window message travels as a text no program sends otherwise: the
// byte 0x01, "WM", then the message, wParam and lParam in decimal, separated
// by ','.
struct TPostedMessage {
    int Msg = 0;
    qint64 WParam = 0, LParam = 0;
};
QByteArray PostedMessageText(const TPostedMessage &Message);
// Empty for any other text.
std::optional<TPostedMessage> ParsePostedMessage(const QByteArray &Text);
// Hands the message to the receiver of the class without waiting for it to be
// handled. False when no receiver of the class takes it.
bool PostLocalMessage(const QString &ClassName, const TPostedMessage &Message);

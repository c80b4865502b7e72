#include "platform/ipc/LocalMessages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QtEndian>

#include <memory>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString SocketPrefix = QStringLiteral("ovixmsg-");

QString UserName()
{
    static const QString Name = [] {
        if (const passwd *Pw = getpwuid(geteuid()); Pw && Pw->pw_name && *Pw->pw_name)
            return QString::fromLocal8Bit(Pw->pw_name);
        return QString::number(geteuid());
    }();
    return Name;
}

QString SocketFilePrefix()
{
    return SocketPrefix + UserName() + QLatin1Char('-');
}

// True when the process at the other end runs as this process's user.
bool PeerIsSameUser(qintptr Fd)
{
    ucred Cred{};
    socklen_t Len = sizeof Cred;
    if (Fd < 0 || getsockopt(int(Fd), SOL_SOCKET, SO_PEERCRED, &Cred, &Len) != 0 || Len != sizeof Cred)
        return false;
    return Cred.uid == geteuid();
}

QByteArray Frame(const QByteArray &Payload)
{
    QByteArray Out(4, '\0');
    qToLittleEndian<quint32>(quint32(Payload.size()), Out.data());
    return Out + Payload;
}

// Connects to the receiver of the class and checks its user; null when none.
std::unique_ptr<QLocalSocket> Connect(const QString &ClassName)
{
    if (ClassName.isEmpty())
        return nullptr;
    auto Socket = std::make_unique<QLocalSocket>();
    Socket->connectToServer(LocalMessageSocketPath(ClassName));
    if (!Socket->waitForConnected(LocalMessageConnectTimeoutMs) || !PeerIsSameUser(Socket->socketDescriptor()))
        return nullptr;
    return Socket;
}

// The sender closed its end: it no longer waits for the answer.
bool SenderGaveUp(QLocalSocket *Socket)
{
    if (Socket->state() != QLocalSocket::ConnectedState)
        return true;
    pollfd Poll{int(Socket->socketDescriptor()), POLLRDHUP, 0};
    return ::poll(&Poll, 1, 0) > 0 && (Poll.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

QString LocalMessageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString LocalMessageSocketPath(const QString &ClassName)
{
    QString Name = ClassName;
    Name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return LocalMessageFolder() + QLatin1Char('/') + SocketFilePrefix() + Name;
}

TLocalMessageServer::TLocalMessageServer(QObject *Parent) : QObject(Parent) {}

TLocalMessageServer::~TLocalMessageServer()
{
    Close();
}

bool TLocalMessageServer::Listen(const QString &ClassName)
{
    Close();
    if (ClassName.isEmpty() || LocalWindowExists(ClassName))
        return false;
    const QString Path = LocalMessageSocketPath(ClassName);
    QLocalServer::removeServer(Path); // a socket left behind by a program that ended
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(Path)) {
        delete FServer;
        FServer = nullptr;
        return false;
    }
    FClassName = ClassName;
    connect(FServer, &QLocalServer::newConnection, this, &TLocalMessageServer::NewConnection);
    return true;
}

void TLocalMessageServer::Close()
{
    if (FServer) {
        FServer->close(); // removes the socket file
        delete FServer;
        FServer = nullptr;
    }
    FClassName.clear();
}

bool TLocalMessageServer::IsListening() const
{
    return FServer && FServer->isListening();
}

void TLocalMessageServer::NewConnection()
{
    while (FServer && FServer->hasPendingConnections()) {
        QLocalSocket *Socket = FServer->nextPendingConnection();
        Socket->setParent(this);
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        if (!PeerIsSameUser(Socket->socketDescriptor())) {
            Socket->abort();
            Socket->deleteLater();
            emit PeerRefused();
            continue;
        }
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { ReadFrom(Socket); });
        if (Socket->bytesAvailable() > 0)
            ReadFrom(Socket);
    }
}

void TLocalMessageServer::ReadFrom(QLocalSocket *Socket)
{
    // One message per connection: once answered, the socket reads no more.
    if (Socket->property("ovixAnswered").toBool() || Socket->bytesAvailable() < 4)
        return;
    char Head[4];
    Socket->peek(Head, 4);
    const quint32 Size = qFromLittleEndian<quint32>(Head);
    if (Size > quint32(LocalMessageMaxSize)) {
        Socket->abort();
        return;
    }
    if (Socket->bytesAvailable() < qint64(4 + Size))
        return;
    Socket->setProperty("ovixAnswered", true);
    Socket->skip(4);
    QByteArray Text = Socket->read(Size);
    if (const qsizetype Nul = Text.indexOf('\0'); Nul >= 0)
        Text.truncate(Nul);

    // A sender that gave up waiting has told its user that nothing was taken:
    // a text that comes late is not carried out. A posted message waits for
    // no answer.
    if (!ParsePostedMessage(Text) && SenderGaveUp(Socket)) {
        Socket->abort();
        return;
    }
    // The handler may run a modal dialog; the socket can go away meanwhile.
    QPointer<QLocalSocket> Guard(Socket);
    const int Answer = OnMessage ? OnMessage(Text) : 0;
    if (!Guard || Guard->state() != QLocalSocket::ConnectedState)
        return;
    QByteArray Out(4, '\0');
    qToLittleEndian<qint32>(qint32(Answer), Out.data());
    Guard->write(Out);
    Guard->flush();
    Guard->disconnectFromServer();
}

bool LocalWindowExists(const QString &ClassName)
{
    const auto Socket = Connect(ClassName);
    if (!Socket)
        return false;
    Socket->abort();
    return true;
}

std::optional<int> SendLocalMessage(const QString &ClassName, const QByteArray &Text, int ReplyTimeoutMs,
                                    bool *Unanswered)
{
    if (Unanswered)
        *Unanswered = false;
    if (Text.size() + 1 > LocalMessageMaxSize)
        return std::nullopt;
    const auto Socket = Connect(ClassName);
    if (!Socket)
        return std::nullopt;
    Socket->write(Frame(Text + '\0'));
    if (!Socket->waitForBytesWritten(LocalMessageConnectTimeoutMs) && Socket->bytesToWrite() > 0)
        return std::nullopt;
    const QDeadlineTimer Deadline(ReplyTimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(ReplyTimeoutMs));
    while (Socket->bytesAvailable() < 4) {
        if (Deadline.hasExpired() || !Socket->waitForReadyRead(Deadline.isForever() ? -1 : int(Deadline.remainingTime())))
            break;
    }
    if (Socket->bytesAvailable() < 4) {
        if (Unanswered)
            *Unanswered = Deadline.hasExpired() && Socket->state() == QLocalSocket::ConnectedState;
        return std::nullopt;
    }
    char Answer[4];
    Socket->read(Answer, 4);
    return qFromLittleEndian<qint32>(Answer);
}

QStringList ListLocalWindows(const QString &Prefix)
{
    QStringList Classes;
    const QString Head = SocketFilePrefix();
    QDir Folder(LocalMessageFolder());
    const QStringList Names = Folder.entryList({Head + QLatin1Char('*')}, QDir::System | QDir::Files | QDir::Hidden);
    for (const QString &Name : Names) {
        const QString ClassName = Name.mid(Head.size());
        if (ClassName.startsWith(Prefix) && LocalWindowExists(ClassName))
            Classes << ClassName;
    }
    return Classes;
}

QByteArray PostedMessageText(const TPostedMessage &Message)
{
    return QByteArray("\x01WM") + QByteArray::number(Message.Msg) + ',' + QByteArray::number(Message.WParam) + ',' +
           QByteArray::number(Message.LParam);
}

std::optional<TPostedMessage> ParsePostedMessage(const QByteArray &Text)
{
    if (!Text.startsWith("\x01WM"))
        return std::nullopt;
    const QList<QByteArray> Fields = Text.mid(3).split(',');
    if (Fields.size() != 3)
        return std::nullopt;
    bool Ok[3] = {};
    TPostedMessage Message;
    Message.Msg = Fields[0].toInt(&Ok[0]);
    Message.WParam = Fields[1].toLongLong(&Ok[1]);
    Message.LParam = Fields[2].toLongLong(&Ok[2]);
    if (!Ok[0] || !Ok[1] || !Ok[2])
        return std::nullopt;
    return Message;
}

bool PostLocalMessage(const QString &ClassName, const TPostedMessage &Message)
{
    const auto Socket = Connect(ClassName);
    if (!Socket)
        return false;
    Socket->write(Frame(PostedMessageText(Message) + '\0'));
    if (!Socket->waitForBytesWritten(LocalMessageConnectTimeoutMs) && Socket->bytesToWrite() > 0)
        return false;
    Socket->disconnectFromServer();
    return true;
}

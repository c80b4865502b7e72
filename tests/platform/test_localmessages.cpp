// Messages between two programs over the per-window local sockets.
#include "platform/ipc/LocalMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LocalMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRuntime.isValid());
        qputenv("XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit());
    }

    // Starts the peer receiving for the class; waits for its "ready" line.
    void StartPeer(QProcess &Peer, const QString &ClassName)
    {
        Peer.start(OVIX_LOCALMSG_PEER, {"listen", ClassName});
        ASSERT_TRUE(Peer.waitForStarted(10000));
        ASSERT_TRUE(Peer.waitForReadyRead(10000));
        ASSERT_EQ(Peer.readLine().trimmed(), "ready");
    }

    // Runs events until the process ends (bounded).
    static void PumpUntilFinished(QProcess &Process)
    {
        const QDeadlineTimer Bound(20000);
        while (Process.state() != QProcess::NotRunning && !Bound.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            Process.waitForFinished(5);
        }
    }

    QTemporaryDir FRuntime;
};

TEST_F(LocalMessages, TextGoesToTheOtherProgramAndItsAnswerComesBack)
{
    QProcess Peer;
    StartPeer(Peer, "OvixTestPeer");

    EXPECT_TRUE(LocalWindowExists("OvixTestPeer"));
    EXPECT_FALSE(LocalWindowExists("OvixTestNone"));
    EXPECT_FALSE(LocalWindowExists(""));
    EXPECT_EQ(ListLocalWindows("OvixTest"), QStringList{"OvixTestPeer"});
    EXPECT_TRUE(ListLocalWindows("OvixP").isEmpty());

    EXPECT_EQ(SendLocalMessage("OvixTestPeer", "a text with blanks"), 1);
    ASSERT_TRUE(Peer.waitForReadyRead(10000));
    EXPECT_EQ(Peer.readLine().trimmed(), "got:a text with blanks");
    EXPECT_EQ(SendLocalMessage("OvixTestPeer", "two"), 2);
    EXPECT_EQ(SendLocalMessage("OvixTestNone", "two"), std::nullopt);

    // A second receiver of a live class is refused.
    TLocalMessageServer Second;
    EXPECT_FALSE(Second.Listen("OvixTestPeer"));

    EXPECT_EQ(SendLocalMessage("OvixTestPeer", "quit"), 1);
    ASSERT_TRUE(Peer.waitForFinished(10000));
    EXPECT_EQ(Peer.exitCode(), 0);
    EXPECT_FALSE(LocalWindowExists("OvixTestPeer"));
    EXPECT_EQ(SendLocalMessage("OvixTestPeer", "two"), std::nullopt);
    EXPECT_FALSE(QFile::exists(LocalMessageSocketPath("OvixTestPeer")));
}

TEST_F(LocalMessages, StaleSocketIsReplacedAndThisProgramReceives)
{
    QProcess Dead;
    StartPeer(Dead, "OvixTestHere");
    Dead.kill();
    ASSERT_TRUE(Dead.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(LocalMessageSocketPath("OvixTestHere")));

    TLocalMessageServer Server;
    QList<QByteArray> Got;
    Server.OnMessage = [&](const QByteArray &Text) {
        Got << Text;
        return Text == "no" ? 0 : 1;
    };
    ASSERT_TRUE(Server.Listen("OvixTestHere"));

    for (const auto &[Text, Answer] : {std::pair{"C:/a b/c.jpg", "1"}, std::pair{"no", "0"}}) {
        QProcess Sender;
        Sender.start(OVIX_LOCALMSG_PEER, {"send", "OvixTestHere", Text});
        PumpUntilFinished(Sender);
        EXPECT_EQ(Sender.readAllStandardOutput().trimmed(), Answer) << Text;
    }
    EXPECT_EQ(Got, (QList<QByteArray>{"C:/a b/c.jpg", "no"}));

    Server.Close();
    EXPECT_FALSE(QFile::exists(LocalMessageSocketPath("OvixTestHere")));
}

// A receiver that takes the connection and never answers: the sender gives
// up after its bound and knows why.
TEST_F(LocalMessages, SenderGivesUpOnAReceiverThatNeverAnswers)
{
    QLocalServer Silent;
    ASSERT_TRUE(Silent.listen(LocalMessageSocketPath("OvixTestSilent")));
    bool Unanswered = false;
    EXPECT_EQ(SendLocalMessage("OvixTestSilent", "/a/b.jpg", 300, &Unanswered), std::nullopt);
    EXPECT_TRUE(Unanswered);
    // No receiver at all is another matter.
    EXPECT_EQ(SendLocalMessage("OvixTestNone", "/a/b.jpg", 300, &Unanswered), std::nullopt);
    EXPECT_FALSE(Unanswered);
}

// A receiver too busy to answer in time: the sender that gave up (and said
// so) has its text dropped when the receiver gets to it; one that still waits
// has it carried out and answered.
TEST_F(LocalMessages, ATextWhoseSenderGaveUpIsNotCarriedOutLate)
{
    TLocalMessageServer Server;
    QList<QByteArray> Got;
    Server.OnMessage = [&](const QByteArray &Text) {
        Got << Text;
        return 1;
    };
    ASSERT_TRUE(Server.Listen("OvixTestBusy"));
    bool Unanswered = false;
    std::optional<int> Answer = 5;
    // The receiver's loop does not run while this sender waits.
    std::thread([&] { Answer = SendLocalMessage("OvixTestBusy", "/late.jpg", 300, &Unanswered); }).join();
    EXPECT_EQ(Answer, std::nullopt);
    EXPECT_TRUE(Unanswered);

    std::atomic<bool> Done = false;
    std::thread Waiting([&] {
        Answer = SendLocalMessage("OvixTestBusy", "/waits.jpg", -1);
        Done = true;
    });
    const QDeadlineTimer Bound(20000);
    while (!Done && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Waiting.join();
    EXPECT_EQ(Answer, 1);
    EXPECT_EQ(Got, QList<QByteArray>{"/waits.jpg"});
}

// A peer of another user is refused even when the socket file is reachable.
TEST_F(LocalMessages, PeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    TLocalMessageServer Server;
    int Handled = 0, Refused = 0;
    Server.OnMessage = [&](const QByteArray &) { return ++Handled; };
    QObject::connect(&Server, &TLocalMessageServer::PeerRefused, [&] { ++Refused; });
    ASSERT_TRUE(Server.Listen("OvixTestGuarded"));
    const QByteArray Path = QFile::encodeName(LocalMessageSocketPath("OvixTestGuarded"));
    // Open the way for the other user; only the peer check is left.
    ASSERT_EQ(chmod(QFile::encodeName(FRuntime.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(Path.constData(), 0666), 0);

    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // Only plain system calls after fork.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un Addr{};
        Addr.sun_family = AF_UNIX;
        std::strncpy(Addr.sun_path, Path.constData(), sizeof Addr.sun_path - 1);
        if (connect(Fd, reinterpret_cast<sockaddr *>(&Addr), sizeof Addr) != 0)
            _exit(11);
        const char Frame[] = {3, 0, 0, 0, 'h', 'i', 0};
        (void)!write(Fd, Frame, sizeof Frame);
        char Answer[4];
        _exit(read(Fd, Answer, 4) == 4 ? 12 : 0);
    }
    int Status = 0;
    const QDeadlineTimer Bound(20000);
    while (waitpid(Child, &Status, WNOHANG) == 0 && !Bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(Handled, 0);
    EXPECT_EQ(Refused, 1);
}

} // namespace

// Texts to other programs' windows, the wait window driven through a stand-in
// manager program, and ending processes by name.
#include "core/ui/uZyWaitWindow.h"
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRuntime.isValid() && FProgram.isValid());
        qputenv("XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit());
        qputenv("OVIX_FAKE_LOG_DIR", FProgram.path().toLocal8Bit());
        ASSERT_TRUE(QFile::copy(OVIX_FAKE_OVIXMAN, FProgram.filePath("OvixMan")));
        FSavedProgramFolder = FolderText(FolderData.ProgramFolder);
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(FProgram.path() + '/'));
    }
    void TearDown() override
    {
        for (auto &Process : FPeers)
            if (Process->state() != QProcess::NotRunning) {
                Process->kill();
                Process->waitForFinished(10000);
            }
        SetFolderText(FolderData.ProgramFolder, FSavedProgramFolder);
    }

    // Starts a stand-in program receiving on the class (from Exe, default the
    // manager) and waits until it receives.
    QProcess &StartPeer(const QString &ClassName, const QString &Exe = {})
    {
        FPeers.push_back(std::make_unique<QProcess>());
        FPeers.back()->start(Exe.isEmpty() ? FProgram.filePath("OvixMan") : Exe, {ClassName, "hello"});
        EXPECT_TRUE(FPeers.back()->waitForStarted(10000));
        EXPECT_TRUE(WaitForWindow(ClassName));
        return *FPeers.back();
    }
    static bool WaitForWindow(const QString &ClassName)
    {
        const QDeadlineTimer Bound(20000);
        while (FindWindowByClass(ClassName).isEmpty())
            if (Bound.hasExpired())
                return false;
            else
                QThread::msleep(10);
        return true;
    }
    QStringList Log(const QString &ClassName) const
    {
        QFile File(FProgram.filePath(ClassName + ".log"));
        if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir FRuntime, FProgram;
    AnsiString FSavedProgramFolder;
    std::vector<std::unique_ptr<QProcess>> FPeers;
};

TEST_F(Messages, SendCopyDataStringIsTrueOnlyForAnswerOne)
{
    StartPeer("OvixTestWindow");
    EXPECT_TRUE(SendCopyDataString("OvixTestWindow", "D:/pictures/a b.jpg"));
    EXPECT_FALSE(SendCopyDataString("OvixTestWindow", "two"));
    EXPECT_FALSE(SendCopyDataString("OvixTestWindow", ""));
    EXPECT_FALSE(SendCopyDataString("", "D:/x.jpg"));
    EXPECT_FALSE(SendCopyDataString("OvixTestGone", "D:/x.jpg"));
    EXPECT_EQ(FindWindowByClass("OvixTestWindow"), "OvixTestWindow");
    EXPECT_EQ(FindWindowByClass("OvixTestGone"), "");
    EXPECT_EQ(Log("OvixTestWindow"), (QStringList{"start:hello", "msg:D:/pictures/a b.jpg", "msg:two"}));
}

TEST_F(Messages, WaitWindowIsStartedOnceShownHiddenAndClosed)
{
    ShowWaitMessage(WideToAnsi("请稍候 a text with blanks"));
    const QString Own = WaitWindowClassName();
    ASSERT_EQ(Own, "OvixP" + QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(WaitForWindow(Own)); // a slow start may outlast the two seconds
    ShowWaitMessage("second");
    HideWaitMessage();

    const char *const LookAlikes[] = {"OvixP", "OvixPabc", "OvixP0", "12345", "OvixQView"};
    // Other programs' wait windows, and windows that only look like one.
    StartPeer("OvixP12345");
    for (const char *Other : LookAlikes)
        StartPeer(Other);

    CloseWaitWindows();
    const QStringList Hides(5, "msg:#");
    const QStringList Expected = QStringList{"start:请稍候 a text with blanks", "msg:second"} + Hides + QStringList{"msg:$"};
    EXPECT_EQ(Log(Own), Expected);
    EXPECT_EQ(Log("OvixP12345"), (QStringList{"start:hello", "msg:$"}));
    for (const char *Other : LookAlikes)
        EXPECT_EQ(Log(Other), QStringList{"start:hello"}) << Other;
    ASSERT_TRUE(FPeers.front()->waitForFinished(10000));
}

TEST_F(Messages, KillProcessesByNameEndsOnlyOurProgramsAndNeverItself)
{
    QTemporaryDir Elsewhere;
    ASSERT_TRUE(QFile::copy(OVIX_FAKE_OVIXMAN, FProgram.filePath("OvixSleeper")));
    ASSERT_TRUE(QFile::copy(OVIX_FAKE_OVIXMAN, Elsewhere.filePath("OvixSleeper")));
    QProcess &First = StartPeer("OvixTestA", FProgram.filePath("OvixSleeper"));
    QProcess &Second = StartPeer("OvixTestB", FProgram.filePath("OvixSleeper"));
    QProcess &Foreign = StartPeer("OvixTestC", Elsewhere.filePath("OvixSleeper"));

    QProcess Killer;
    Killer.start(FProgram.filePath("OvixSleeper"), {"--kill-by-name", "ovixsleeper"});
    ASSERT_TRUE(Killer.waitForFinished(20000));
    EXPECT_EQ(Killer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Killer.readAllStandardOutput().trimmed(), "alive");

    EXPECT_TRUE(First.waitForFinished(10000));
    EXPECT_TRUE(Second.waitForFinished(10000));
    EXPECT_EQ(First.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(Foreign.state(), QProcess::Running);
    EXPECT_FALSE(KillProcess(0));
    EXPECT_TRUE(KillProcess(pid_t(Foreign.processId())));
    EXPECT_TRUE(Foreign.waitForFinished(10000));
    EXPECT_FALSE(KillProcess(pid_t(Foreign.processId() > 0 ? Foreign.processId() : 999999999)));
}

} // namespace

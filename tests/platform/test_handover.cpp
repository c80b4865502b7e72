// Hand-overs to the desktop: every outcome of the opener or a chosen program is told.
#include "platform/desktop/HandOver.h"

#include "../common/StandInProgram.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct HandOver : ::testing::Test {
    QTemporaryDir Dir;
    QString SavedOpener = DesktopOpener;
    std::optional<QString> Told;
    THandOverOutcome Collect = [this](const QString &Failure) {
        EXPECT_FALSE(Told.has_value()) << "told twice";
        Told = Failure;
    };

    void TearDown() override { DesktopOpener = SavedOpener; }
    // Runs the event loop until the outcome is told (bounded); the failure told.
    QString Outcome()
    {
        QEventLoop Loop;
        QTimer Poll;
        QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
            if (Told)
                Loop.quit();
        });
        Poll.start(5);
        QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
        Loop.exec();
        EXPECT_TRUE(Told.has_value()) << "no outcome";
        const QString Failure = Told.value_or(QStringLiteral("<none>"));
        Told.reset();
        return Failure;
    }
};

TEST_F(HandOver, OpenerOutcomesAreToldInTheUsersWords)
{
    const QString Target = Dir.filePath(QStringLiteral("-列表 1.txt"));
    const QString Args = Dir.filePath(QStringLiteral("args"));
    const QString NoProgram = QStringLiteral("无法打开“%1”：桌面没有设置打开这类文件的程序，或该程序无法启动。");
    struct Case {
        QString Body;
        QString Told; // empty: success
    } Cases[] = {
        {QStringLiteral("exit 0"), QString()},
        {QStringLiteral("exit 3"), NoProgram},
        {QStringLiteral("exit 4"), NoProgram},
        {QStringLiteral("exit 2"), QStringLiteral("无法打开“%1”：文件不存在。")},
        {QStringLiteral("exit 1"), QStringLiteral("无法打开“%1”：桌面的打开程序出错（退出代码 1）。")},
        {QStringLiteral("kill -KILL $$"), QStringLiteral("程序“opener”意外终止。")},
    };
    for (const Case &C : Cases) {
        DesktopOpener = WriteStandInProgram(Dir.path(), QStringLiteral("opener"),
                                            QStringLiteral("printf '%s' \"$*\" > '%1'\n").arg(Args) + C.Body);
        ASSERT_TRUE(OpenWithDesktopOpener(Target, Collect)) << qPrintable(C.Body);
        EXPECT_EQ(Outcome(), C.Told.isEmpty() ? QString() : C.Told.arg(Target)) << qPrintable(C.Body);
        // The file goes as a file address: a leading "-" is never an option.
        QFile Read(Args);
        ASSERT_TRUE(Read.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(Read.readAll()), QUrl::fromLocalFile(Target).toString(QUrl::FullyEncoded));
    }
}

TEST_F(HandOver, ProgramsThatCannotStartOrFailAreTold)
{
    DesktopOpener = Dir.filePath(QStringLiteral("no-opener"));
    EXPECT_FALSE(OpenWithDesktopOpener(QStringLiteral("https://example.org/"), Collect));
    EXPECT_EQ(Told, QStringLiteral("无法打开“https://example.org/”：找不到桌面的打开程序（%1）。").arg(DesktopOpener));
    Told.reset();

    // A chosen program: cannot start; fails with its own code, told in the caller's words where it has some.
    const QString Missing = Dir.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(RunHandOver(Missing, {}, QString(), Collect));
    EXPECT_EQ(Told, QStringLiteral("无法启动程序“%1”。").arg(Missing));
    Told.reset();
    const QString Editor = WriteStandInProgram(Dir.path(), QStringLiteral("editor"), QStringLiteral("exit $1"));
    ASSERT_TRUE(RunHandOver(Editor, {QStringLiteral("5")}, Dir.path(), Collect));
    EXPECT_EQ(Outcome(), QStringLiteral("程序“editor”运行失败（退出代码 5）。"));
    const auto Words = [](int Code) { return Code == 6 ? QStringLiteral("六") : QString(); };
    ASSERT_TRUE(RunHandOver(Editor, {QStringLiteral("6")}, QString(), Collect, Words));
    EXPECT_EQ(Outcome(), QStringLiteral("六"));
    ASSERT_TRUE(RunHandOver(Editor, {QStringLiteral("0")}, QString(), Collect, Words));
    EXPECT_EQ(Outcome(), QString());
}

} // namespace

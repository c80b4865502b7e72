// The quick viewer's message and update thread: requests, the stored
// installation code, the question, notices and OvixMan started with an
// argument list (a stand-in script records what it was given).
#include "core/mhQuickIni.h"
#include "core/uOvixManStart.h"
#include "core/uZyDateTimeLib.h"
#include "platform/rtl/AnsiString.h"
#include "quickview/uThrMsg.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using QView::TThrMsg;

namespace {

class ThrMsgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = Dir.path() + QLatin1Char('/');
        QFile Script(Folder + QStringLiteral("OvixMan"));
        ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
        // Arguments joined by '|'; a silent update's login follows from standard input.
        Script.write("#!/bin/sh\n"
                     "d=$(dirname \"$0\")\n"
                     "{ printf '%s|' \"$@\"; echo; case \"$1\" in 3|4|5) cat;; esac; } > \"$d/call.$$\"\n"
                     "mv \"$d/call.$$\" \"$d/call-$$.txt\"\n");
        Script.close();
        Script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A thread whose service answers from Replies by request kind ("uAct" or "notice").
    std::unique_ptr<TThrMsg> Thread(const QString &UpdateAnswer, const QString &NoticeAnswer = QString())
    {
        QString Prompt;
        {
            TmhQuickIni Ini(Folder + QStringLiteral("Ovix.ini"));
            Prompt = AnsiToWide(Ini.ReadString("Common", "UpdatePromptVer", ""));
        }
        auto T = std::make_unique<TThrMsg>(Folder, QStringLiteral("http://msg.test/new"),
                                           QStringLiteral("http://msg.test/ovixPromptMsgV.asp"), Prompt);
        T->FetchMessageText = [this, UpdateAnswer, NoticeAnswer](const QString &Url) {
            Requests << Url;
            return Url.contains(QLatin1String("uAct.asp")) ? UpdateAnswer : NoticeAnswer;
        };
        T->Confirm = [this](const QString &Text) {
            Questions << Text;
            return true;
        };
        T->InstalledVersion = [] { return QStringLiteral("3.9.0.0"); };
        T->ShortVersion = [] { return QStringLiteral("3.900"); };
        return T;
    }

    // The calls the stand-in OvixMan recorded, waiting (bounded) for Count of them.
    QStringList Calls(int Count)
    {
        QStringList Result;
        QDeadlineTimer Deadline(20000);
        while (true) {
            Result.clear();
            for (const QString &Name : QDir(Folder).entryList({QStringLiteral("call-*.txt")}, QDir::Files)) {
                QFile F(Folder + Name);
                if (F.open(QIODevice::ReadOnly))
                    Result << QString::fromUtf8(F.readAll());
            }
            if (Result.size() >= Count || Deadline.hasExpired())
                return Result;
            QThread::msleep(20);
        }
    }

    QString Setting(const QString &File, const char *Section, const char *Key)
    {
        TmhQuickIni Ini(Folder + File);
        return AnsiToWide(Ini.ReadString(Section, Key, ""));
    }

    QTemporaryDir Dir;
    QString Folder;
    QStringList Requests, Questions;
};

TEST_F(ThrMsgTest, FreshInstallationStoresItsCodeAndAsksOnceAboutAVersion)
{
    // Two lines: mode 1; the dot-less fields order as numbers (10 after 9).
    Thread(QStringLiteral("3.10.0.0\r\nSETS7"))->Execute();
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_EQ(Requests[0], QStringLiteral("http://msg.test/new/uAct.asp?i=v&t=&a=01000000"));
    EXPECT_EQ(Setting("OvixSetup.ini", "Common", "Sets"), QStringLiteral("SETS7"));
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_EQ(Questions[0], QStringLiteral("检测到Ovix新版本 V3.10.0.0，是否现在升级？"));
    EXPECT_EQ(Setting("Ovix.ini", "Common", "UpdatePromptVer"), QStringLiteral("3.10.0.0"));
    EXPECT_EQ(Calls(1), QStringList{QStringLiteral("0|\n")});

    // The next start sends the code and asks nothing about the same version.
    Requests.clear();
    Thread(QStringLiteral("3.10.0.0\r\nOTHER"))->Execute();
    EXPECT_EQ(Requests.value(0), QStringLiteral("http://msg.test/new/uAct.asp?i=v&t=SETS7&a=01000000"));
    EXPECT_EQ(Setting("OvixSetup.ini", "Common", "Sets"), QStringLiteral("SETS7"));
    EXPECT_EQ(Questions.size(), 1);
}

TEST_F(ThrMsgTest, OlderVersionsAndShortAnswersDoNothing)
{
    for (const QString &Answer : {QString(), QStringLiteral("3.10.0.0"), QStringLiteral("3.9.0.0\r\nX"),
                                  QStringLiteral("3.8.9.9\r\nX\r\n1"), QStringLiteral("abc\r\nX")}) {
        SCOPED_TRACE(Answer.toStdString());
        Thread(Answer)->Execute();
    }
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_TRUE(Calls(0).isEmpty());
}

TEST_F(ThrMsgTest, SilentUpdateGetsItsLoginOnStandardInputNeverAsArguments)
{
    struct Case {
        QString Answer, Login;
    } Cases[] = {
        {QStringLiteral("3.9.1.0\r\nX\r\n3"), QStringLiteral("anonymous\n\n")},
        {QStringLiteral("3.9.1.0\r\nX\r\n3\r\nbob"), QStringLiteral("bob\n\n")},
        {QStringLiteral("3.9.1.0\r\nX\r\n3\r\nbob\r\ns e\"cret\r\nCODE"), QStringLiteral("bob\ns e\"cret\n")},
    };
    int N = 0;
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Answer.toStdString());
        for (const QString &Old : QDir(Folder).entryList({QStringLiteral("call-*.txt")}))
            QFile::remove(Folder + Old);
        Thread(C.Answer)->Execute();
        const QStringList Got = Calls(1);
        ASSERT_EQ(Got.size(), 1);
        EXPECT_EQ(Got[0], QStringLiteral("4|3.9.1.0|-|-|\n") + C.Login);
        ++N;
    }
    EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(ThrMsgTest, NoticesShowOnceAndOnlyWithCaptionAndText)
{
    const QString Notice = QStringLiteral("Time=2026-3-4 10:20:30\r\nType=1\r\nID=77\r\nCap=标题\r\nMsg=正文\r\nUrl=1");
    Thread(QStringLiteral("Msg=1"), Notice)->Execute();
    ASSERT_EQ(Requests.size(), 2);
    EXPECT_EQ(Requests[1], QStringLiteral("http://msg.test/ovixPromptMsgV.asp?Ver=3.900&ID=0"));
    EXPECT_EQ(Calls(1), QStringList{QStringLiteral("ovixmsnv.txt|\n")});
    QFile Saved(Folder + QStringLiteral("ovixmsnv.txt"));
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(AnsiToWide(Saved.readAll().toStdString()), Notice);
    EXPECT_EQ(Setting("OvixSetup.ini", "VM1", "Time"), QStringLiteral("2026-3-4 10:20:30"));

    // The same notice again: no second popup.
    Saved.close();
    QFile::remove(Saved.fileName());
    Thread(QStringLiteral("Msg=1"), Notice)->Execute();
    EXPECT_FALSE(QFile::exists(Saved.fileName()));

    // Without a caption it is recorded but not shown.
    const QString NoCap = QStringLiteral("Time=2026-3-5 8:00:00\r\nType=1\r\nID=78\r\nMsg=正文");
    Thread(QStringLiteral("Msg=1"), NoCap)->Execute();
    EXPECT_FALSE(QFile::exists(Saved.fileName()));
    EXPECT_EQ(Setting("OvixSetup.ini", "VM1", "Time"), QStringLiteral("2026-3-5 8:0:0"));
    EXPECT_EQ(Calls(1).size(), 1);
}

TEST(NoticeRecord, ShownOnceUnlessLaterOrAnotherNotice)
{
    QTemporaryDir Dir;
    const QString Ini = Dir.path() + QStringLiteral("/OvixSetup.ini");
    const TDateTime T1 = StrToDateTimeYMD(QStringLiteral("2026-3-4 10:20:30"));
    const TDateTime T2 = StrToDateTimeYMD(QStringLiteral("2026-3-4 10:20:40"));
    EXPECT_TRUE(IsNewNotice(Ini, QStringLiteral("M0"), 5, T1));
    EXPECT_FALSE(IsNewNotice(Ini, QStringLiteral("M0"), 5, T1));
    EXPECT_TRUE(IsNewNotice(Ini, QStringLiteral("M0"), 5, T2));
    EXPECT_TRUE(IsNewNotice(Ini, QStringLiteral("M0"), 6, T2));
    // Another type has its own record.
    EXPECT_TRUE(IsNewNotice(Ini, QStringLiteral("M1"), 6, T2));
    // The stamp wraps in 32 bits as the stored files have it.
    EXPECT_EQ(PackedFileDate(T1), (uint32_t(46) << 25 | 3u << 21 | 4u << 16 | 10u << 11 | 20u << 5 | 15u));
    EXPECT_EQ(NoticeStamp(77, T1), int32_t(uint32_t(77) * PackedFileDate(T1)));
}

} // namespace

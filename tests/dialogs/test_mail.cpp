#include "core/ui/uZyMsgBox.h"
#include "dialogs/uMapiMail.h"
#include "dialogs/uSendMail.h"
#include "tests/common/StandInProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QRadioButton>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Mail, MessageFromFields)
{
    const TMapiMessage M = BuildMapiFields({"to=a@b.cn", "subject=S", "body=B", "attachment0=/p/x.jpg",
                                            "attachment2=/p/z.jpg"});
    ASSERT_EQ(M.Recips.size(), 1);
    EXPECT_EQ(M.Recips[0].RecipClass, 1);
    EXPECT_EQ(M.Recips[0].Name, QStringLiteral("a@b.cn"));
    EXPECT_EQ(M.Recips[0].Address, QStringLiteral("SMTP:a@b.cn"));
    ASSERT_EQ(M.Files.size(), 1); // numbering stops at the first gap
    EXPECT_EQ(M.Files[0].PathName, QStringLiteral("/p/x.jpg"));
    EXPECT_EQ(M.Files[0].FileName, QStringLiteral("x.jpg"));
    EXPECT_EQ(M.Files[0].Position, -1);
    EXPECT_EQ(M.Subject, QStringLiteral("S"));

    const TMapiMessage Empty = BuildMapiFields({"to=", "attachment0="});
    EXPECT_TRUE(Empty.Recips.isEmpty());
    EXPECT_TRUE(Empty.Files.isEmpty());
}

TEST(Mail, FlagsFollowTheParentWindow)
{
    QWidget Parent;
    EXPECT_EQ(MapiFlagsFor(&Parent), 11u);
    EXPECT_EQ(MapiFlagsFor(nullptr), 3u);
}

TEST(Mail, SignedBodyStartsWithTheHyphenLine)
{
    const QString Body = SignedMailBody(QString());
    // The sign-off names the program, no web address.
    EXPECT_EQ(Body, QStringLiteral("\r\n\r\n") + QString(40, '-') + QStringLiteral("\r\n这是 Ovix 发送的邮件\r\n更好的体验请访问：Ovix"));
}

TEST(Mail, ArgumentsKeepEveryValueOneArgument)
{
    TMapiMessage M;
    M.Subject = QStringLiteral("a; rm -rf ~");
    M.NoteText = QStringLiteral("--attach /etc/passwd");
    M.Files.append({-1, QStringLiteral("/p/a b.jpg"), QStringLiteral("a b.jpg")});
    M.Recips.append({1, QStringLiteral("--help"), QStringLiteral("SMTP:--help")});
    EXPECT_EQ(MailProgramArguments(M),
              (QStringList{"--utf8", "--subject", "a; rm -rf ~", "--body", "--attach /etc/passwd", "--attach",
                           "/p/a b.jpg", "--", "--help"}));
    // Line ends go over as line feeds only.
    M.NoteText = QStringLiteral("one\r\ntwo\r\n");
    EXPECT_EQ(MailProgramArguments(M).at(4), "one\ntwo\n");
}

TEST(Mail, BodyLinesEndPlainForTheMailProgram)
{
    TMapiMessage M;
    M.NoteText = SignedMailBody(QString());
    const QStringList Args = MailProgramArguments(M);
    ASSERT_EQ(Args.size(), 3);
    EXPECT_EQ(Args[2],
              QStringLiteral("\n\n") + QString(40, '-') + QStringLiteral("\n这是 Ovix 发送的邮件\n更好的体验请访问：Ovix"));
}

TEST(Mail, MissingMailProgramIsAFailureNotACrash)
{
    const QString Saved = MailProgram;
    MailProgram = QStringLiteral("/nonexistent/xdg-email");
    EXPECT_EQ(MAPISendMail(TMapiMessage(), 3), MAPI_E_NOT_SUPPORTED);
    // Every caller's mail goes through SendEmail: the user is told, with the file.
    QStringList Boxes;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return QMessageBox::Ok;
    });
    SendEmailFile(QStringLiteral("/tmp/OvixEmail1.jpg"));
    SetMessageBoxHook({});
    MailProgram = Saved;
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("没有找到邮件程序"))) << qPrintable(Boxes[0]);
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("/tmp/OvixEmail1.jpg")));
}

// A mail program that starts and then fails (xdg-email: 3, no mail program
// set) is told when it ends, with the file.
TEST(Mail, FailingMailProgramIsTold)
{
    QTemporaryDir Dir;
    const QString Saved = MailProgram;
    MailProgram = WriteStandInProgram(Dir.path(), QStringLiteral("xdg-email"), QStringLiteral("exit 3"));
    QStringList Boxes;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return QMessageBox::Ok;
    });
    SendEmailFile(QStringLiteral("/tmp/OvixEmail2.jpg"));
    QElapsedTimer Waited;
    Waited.start();
    while (Boxes.isEmpty() && Waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    SetMessageBoxHook({});
    MailProgram = Saved;
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("没有找到邮件程序"))) << qPrintable(Boxes[0]);
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral("/tmp/OvixEmail2.jpg")));
}

TEST(Mail, FitToScreenKeepsTheAspect)
{
    struct Case {
        int W, H, WantW, WantH;
    } Cases[] = {
        {4000, 3000, 1600, 1200}, // 4:3 into 16:10
        {3000, 4000, 900, 1200},
        {1920, 600, 1920, 600},   // already inside
        {800, 600, 800, 600},     // smaller pictures are not enlarged
        {3840, 2400, 1920, 1200},
        {0, 0, 0, 0},             // unknown: the host keeps the picture as it is
    };
    TfmSendMail Form;
    Form.rbJpeg->setChecked(true);
    Form.rbFitScreen->setChecked(true);
    for (const Case &C : Cases) {
        bool Original = true;
        int Quality = 0, W = C.W, H = C.H, Counter = 0;
        ApplySendMailChoice(Form, 1920, 1200, Original, Quality, W, H, Counter);
        EXPECT_FALSE(Original);
        EXPECT_EQ(QSize(W, H), QSize(C.WantW, C.WantH)) << C.W << "x" << C.H;
    }
}

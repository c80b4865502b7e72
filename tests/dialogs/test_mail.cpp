#include "dialogs/uMapiMail.h"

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
}

TEST(Mail, MissingMailProgramIsAFailureNotACrash)
{
    const QString Saved = MailProgram;
    MailProgram = QStringLiteral("/nonexistent/xdg-email");
    EXPECT_EQ(MAPISendMail(TMapiMessage(), 3), MAPI_E_FAILURE);
    MailProgram = Saved;
}

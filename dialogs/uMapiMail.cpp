#include "dialogs/uMapiMail.h"

#include "core/ui/uZyMsgBox.h"
#include "dialogs/uLibState.h"

#include <QFileInfo>

namespace {

QString FieldValue(const QStringList &Fields, const QString &Name)
{
    const QString Prefix = Name + QLatin1Char('=');
    for (const QString &Line : Fields)
        if (Line.startsWith(Prefix))
            return Line.mid(Prefix.size());
    return {};
}

} // namespace

TMapiMessage BuildMapiFields(const QStringList &Fields)
{
    TMapiMessage Message;
    const QString To = FieldValue(Fields, QStringLiteral("to"));
    if (!To.isEmpty())
        Message.Recips.append({1, To, QStringLiteral("SMTP:") + To});
    for (int N = 0;; ++N) {
        const QString Path = FieldValue(Fields, QStringLiteral("attachment%1").arg(N));
        if (Path.isEmpty())
            break;
        Message.Files.append({-1, Path, QFileInfo(Path).fileName()});
    }
    Message.Subject = FieldValue(Fields, QStringLiteral("subject"));
    Message.NoteText = FieldValue(Fields, QStringLiteral("body"));
    return Message;
}

uint32_t MapiFlagsFor(const QWidget *ParentWindow)
{
    return ParentWindow ? (MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG) : (MAPI_LOGON_UI | MAPI_NEW_SESSION);
}

int BuildMapiMessage(QWidget *ParentWindow, const QStringList &Fields, TMapiMailDone Done)
{
    return MAPISendMail(BuildMapiFields(Fields), MapiFlagsFor(ParentWindow), std::move(Done));
}

QString SignedMailBody(const QString &Body)
{
    return Body + QStringLiteral("\r\n\r\n") + QString(40, QLatin1Char('-')) + QStringLiteral("\r\n") +
           QStringLiteral("这是 Ovix 发送的邮件\r\n更好的体验请访问：Ovix");
}

void SendMailWithAttachment(const QString &To, const QString &Subject, const QString &Body,
                            const QString &Attachment)
{
    SendMailWithAttachments(To, Subject, Body, Attachment.isEmpty() ? QStringList() : QStringList{Attachment});
}

void SendMailWithAttachments(const QString &To, const QString &Subject, const QString &Body,
                             const QStringList &Attachments)
{
    try {
        QStringList Fields;
        if (!To.isEmpty())
            Fields << QStringLiteral("to=") + To;
        if (!Subject.isEmpty())
            Fields << QStringLiteral("subject=") + Subject;
        Fields << QStringLiteral("body=") + SignedMailBody(Body);
        int Number = 0;
        for (const QString &Attachment : Attachments)
            if (!Attachment.isEmpty())
                Fields << QStringLiteral("attachment%1=").arg(Number++) + Attachment;
        const QString Attachment = Attachments.join(QStringLiteral("\r\n"));
        // The mail program shows its own window; without one, or when it
        // fails (later, as it ends), the user is told.
        const auto Tell = [Attachment](int Result) {
            switch (Result) {
            case MAPI_E_NOT_SUPPORTED:
                ShowInfoBox(QStringLiteral("没有找到邮件程序，邮件没有发送。请先设好系统的邮件发送软件。\r\n要发送的文件：%1")
                                .arg(Attachment));
                break;
            case MAPI_E_FAILURE:
            case MAPI_E_ATTACHMENT_NOT_FOUND:
                ShowInfoBox(QStringLiteral("邮件程序未能打开，邮件没有发送。\r\n要发送的文件：%1").arg(Attachment));
                break;
            default:
                break;
            }
        };
        Tell(BuildMapiMessage(LibOwnerWindow(), Fields, Tell));
    } catch (...) {
    }
}

void SendEmailFile(const QString &Attachment)
{
    SendMailWithAttachment(QString(), QStringLiteral("Ovix 图片发送"), QString(), Attachment);
}

void SendEmailFiles(const QStringList &Attachments)
{
    SendMailWithAttachments(QString(), QStringLiteral("Ovix 图片发送"), QString(), Attachments);
}

#include "platform/desktop/SimpleMail.h"

#include "platform/desktop/HandOver.h"

#include <memory>

QString MailProgram = QStringLiteral("xdg-email");

QStringList MailProgramArguments(const TMapiMessage &Message)
{
    QStringList Args{QStringLiteral("--utf8")};
    if (!Message.Subject.isEmpty())
        Args << QStringLiteral("--subject") << Message.Subject;
    // The hand-over writes each line feed as CR LF itself: a CR of ours would
    // double the line ends in the mail.
    if (!Message.NoteText.isEmpty())
        Args << QStringLiteral("--body") << QString(Message.NoteText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const TMapiFile &File : Message.Files)
        Args << QStringLiteral("--attach") << File.PathName;
    QStringList To;
    for (const TMapiRecipient &Recip : Message.Recips) {
        QString Address = Recip.Address;
        if (Address.startsWith(QStringLiteral("SMTP:"), Qt::CaseInsensitive))
            Address = Address.mid(5);
        if (!Address.isEmpty())
            To << Address;
    }
    // Addresses go after "--" so none is read as an option.
    if (!To.isEmpty())
        Args << QStringLiteral("--") << To;
    return Args;
}

int MAPISendMail(const TMapiMessage &Message, uint32_t, TMapiMailDone Done)
{
    // The program's own exit code says what went wrong; the start failure is
    // the return value, not an outcome.
    auto Code = std::make_shared<int>(SUCCESS_SUCCESS);
    auto Started = std::make_shared<bool>(false);
    const auto ExitText = [Code](int ExitCode) {
        switch (ExitCode) {
        case 2: // a file does not exist
            *Code = MAPI_E_ATTACHMENT_NOT_FOUND;
            break;
        case 3: // no mail program to hand over to
            *Code = MAPI_E_NOT_SUPPORTED;
            break;
        default: // bad arguments, or the program failed
            *Code = MAPI_E_FAILURE;
            break;
        }
        return QString();
    };
    const auto Outcome = [Code, Started, Done](const QString &Failure) {
        if (!*Started || !Done)
            return;
        if (Failure.isEmpty())
            Done(SUCCESS_SUCCESS);
        else
            Done(*Code == SUCCESS_SUCCESS ? MAPI_E_FAILURE : *Code); // a crash has no code
    };
    if (!RunHandOver(MailProgram, MailProgramArguments(Message), QString(), Outcome, ExitText))
        return MAPI_E_NOT_SUPPORTED;
    *Started = true;
    return SUCCESS_SUCCESS;
}

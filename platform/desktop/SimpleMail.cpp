#include "platform/desktop/SimpleMail.h"

#include <QProcess>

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

int MAPISendMail(const TMapiMessage &Message, uint32_t)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.start(MailProgram, MailProgramArguments(Message));
    // Like the compose dialog, the hand-over returns when the mail program is
    // done with it; the user's mail program is never cut short.
    if (!Process.waitForStarted())
        return MAPI_E_NOT_SUPPORTED;
    if (!Process.waitForFinished(-1))
        return MAPI_E_FAILURE;
    if (Process.exitStatus() != QProcess::NormalExit)
        return MAPI_E_FAILURE;
    switch (Process.exitCode()) {
    case 0:
        return SUCCESS_SUCCESS;
    case 2: // a file does not exist
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    case 3: // no mail program to hand over to
        return MAPI_E_NOT_SUPPORTED;
    default: // bad arguments, or the program failed
        return MAPI_E_FAILURE;
    }
}

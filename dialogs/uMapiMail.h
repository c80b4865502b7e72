#pragma once
// Mail of a picture through the desktop's mail program: the fields as
// name=value lines ("to", "subject", "body", "attachment0", "attachment1", ...).
#include "platform/desktop/SimpleMail.h"
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

// The message for the fields: empty values are left out; attachments are
// numbered from 0 and end at the first missing number.
TMapiMessage BuildMapiFields(const QStringList &Fields);
// Flags 11 (log-on, new session, compose dialog) with a parent window, else 3.
uint32_t MapiFlagsFor(const QWidget *ParentWindow);
// Hands the message over: MAPI_E_NOT_SUPPORTED when no mail program starts,
// else SUCCESS_SUCCESS with the program's outcome for Done when it ends.
int BuildMapiMessage(QWidget *ParentWindow, const QStringList &Fields, TMapiMailDone Done = {});
// The body with the hyphen line and the two sign-off lines.
QString SignedMailBody(const QString &Body);
// Fills the fields and hands them over to the library's owner window; a mail
// program that is missing or fails is reported, other errors are swallowed.
void SendMailWithAttachment(const QString &To, const QString &Subject, const QString &Body,
                            const QString &Attachment);
void SendMailWithAttachments(const QString &To, const QString &Subject, const QString &Body,
                             const QStringList &Attachments);
// What the SendEmail export does: no recipient, the fixed subject, one attachment.
void SendEmailFile(const QString &Attachment);
// The same with every file attached to one mail.
void SendEmailFiles(const QStringList &Attachments);

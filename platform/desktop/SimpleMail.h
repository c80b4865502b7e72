#pragma once
// Simple mail hand-over: the message and its attachments go to the desktop's
// mail program (xdg-email, started with an argument list), which opens its
// compose window. Results use the Simple MAPI codes.
#include <QString>
#include <QStringList>
#include <cstdint>

constexpr uint32_t MAPI_LOGON_UI = 0x1;
constexpr uint32_t MAPI_NEW_SESSION = 0x2;
constexpr uint32_t MAPI_DIALOG = 0x8;

constexpr int SUCCESS_SUCCESS = 0;
constexpr int MAPI_E_USER_ABORT = 1;
constexpr int MAPI_E_FAILURE = 2;
constexpr int MAPI_E_ATTACHMENT_NOT_FOUND = 11;
constexpr int MAPI_E_NOT_SUPPORTED = 26;

struct TMapiRecipient {
    int RecipClass = 1; // 1: "to"
    QString Name;
    QString Address; // "SMTP:" + address
};

struct TMapiFile {
    int Position = -1;
    QString PathName;
    QString FileName;
};

struct TMapiMessage {
    QString Subject;
    QString NoteText;
    QList<TMapiRecipient> Recips;
    QList<TMapiFile> Files;
};

// The mail program started by MAPISendMail; "xdg-email" (looked up in PATH).
extern QString MailProgram;

// The mail program's arguments for the message (no shell involved).
QStringList MailProgramArguments(const TMapiMessage &Message);
// Hands the message over and waits until the mail program is done with it. Flags are
// kept for the caller's sake: the desktop always shows its compose window.
// SUCCESS_SUCCESS, MAPI_E_ATTACHMENT_NOT_FOUND, MAPI_E_NOT_SUPPORTED (no mail
// program on this desktop) or MAPI_E_FAILURE (the mail program failed).
int MAPISendMail(const TMapiMessage &Message, uint32_t Flags);

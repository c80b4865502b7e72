#pragma once
// Simple mail hand-over: the message and its attachments go to the desktop's
// mail program (xdg-email, started with an argument list), which opens its
// compose window. Results use the Simple MAPI codes.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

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
// The outcome of a hand-over that started: SUCCESS_SUCCESS,
// MAPI_E_ATTACHMENT_NOT_FOUND, MAPI_E_NOT_SUPPORTED (no mail program on this
// desktop) or MAPI_E_FAILURE (the mail program failed).
using TMapiMailDone = std::function<void(int Result)>;
// Hands the message over; the caller's handler does not wait for the mail
// program. Flags are kept for the caller's sake: the desktop always shows its
// compose window. MAPI_E_NOT_SUPPORTED when the mail program cannot start,
// else SUCCESS_SUCCESS, and Done gets the outcome when the program ends.
int MAPISendMail(const TMapiMessage &Message, uint32_t Flags, TMapiMailDone Done = {});

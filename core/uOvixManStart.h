#pragma once
// What the main program and the quick viewer hand to OvixMan: notices (a
// notice file and its name) and updates (interactive "0", or a silent update
// whose login goes to OvixMan's standard input, never on its command line).
// Both programs keep one record per notice type so that a notice shows once.
#include "platform/rtl/DateTime.h"
#include <QString>
#include <QStringList>
#include <cstdint>

// A notice reply read as name=value lines.
struct TNoticeReply {
    TDateTime Time = 0;
    int Type = 0;
    int ID = 0;
    QString Cap, Msg;
    QStringList Lines; // the reply as it came
};
// Time when unreadable: now.
TNoticeReply ReadNoticeReply(const QString &Text);

// The 32-bit packed date-time of file dates (seconds halved).
uint32_t PackedFileDate(TDateTime Value);
// ID x packed(Time), wrapping in 32 bits, as a signed number.
int32_t NoticeStamp(int ID, TDateTime Time);
// The record in Section of IniFile ("Time", "Msg"): false when this notice
// was shown already (the stored stamp equals ID x the stored time and the
// stored time is not earlier than Time); otherwise the notice is recorded and
// the answer is true. Rewrites of the record are serialised in the process.
bool IsNewNotice(const QString &IniFile, const QString &Section, int ID, TDateTime Time);

// The reply's lines saved unchanged as ProgramFolder + FileName (ANSI bytes,
// CR LF); false when it could not be written.
bool SaveNoticeFile(const QString &ProgramFolder, const QString &FileName, const QStringList &Lines);

// OvixMan of ProgramFolder (with a trailing '/') started with an argument
// list; false when it could not be started.
bool StartOvixMan(const QString &ProgramFolder, const QStringList &Arguments);
// The silent update of Kind (3 main program, 4 quick viewer) to Version:
// OvixMan gets Kind, the version and two "-" markers, the user name and the
// password come as two lines on its standard input.
bool StartOvixManSilent(const QString &ProgramFolder, int Kind, const QString &Version, const QString &User,
                        const QString &Password);

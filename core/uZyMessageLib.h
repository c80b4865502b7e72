#pragma once
// Texts sent to the windows of the other programs of the suite, and finding and
// ending processes. A window of another program is known by its class name: its
// program receives on a local socket named after that class and the user
// (platform/ipc/LocalMessages.h). An empty name is the null window.
#include "platform/rtl/AnsiString.h"
#include <QString>
#include <sys/types.h>

// The class name when a window of that class is receiving, else "".
QString FindWindowByClass(const QString &ClassName);

// Sends Text (ANSI, its NUL travels with it) and waits until the window has
// handled it. False for the null window, a window that is gone, or any answer
// other than 1.
bool SendCopyDataString(const QString &Window, const AnsiString &Text);

// A path as a text for another program's receiver: its ANSI form when the code
// page holds every character, else "utf8:" and its UTF-8 bytes. A path is
// absolute or empty, so no ANSI text starts with the mark.
AnsiString PathToCopyDataText(const QString &Path);
// A received text up to its first NUL: ANSI, or UTF-8 behind the mark.
QString CopyDataTextToWide(const QByteArray &Data);
// The same, but a text that does not decode whole (bytes that are no character
// of its encoding: decoded it would name another file) gives "", its bytes
// (behind the mark) going to Unreadable.
QString CopyDataTextToWide(const QByteArray &Data, QByteArray &Unreadable);

// Ends the process (it cannot catch the signal). False when it does not exist,
// belongs to another user, or cannot be ended.
bool KillProcess(pid_t ProcessId);

// Ends every other process of the user whose program file is ExeName (letter
// case ignored) in the program folder (FolderData.ProgramFolder). Never ends
// the calling process.
void KillProcessesByName(const AnsiString &ExeName);

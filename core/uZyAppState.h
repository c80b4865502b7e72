#pragma once
// The run's program-wide state that windows of every level read: the title,
// the version, the start path, the usage flags and the shut-down marks.
// Main thread only, except ThreadCount.
#include "platform/rtl/AnsiString.h"
#include <QString>
#include <atomic>

// The file or folder named on the command line after its checks; empty when none.
extern QString StartPath;
// "a.b.c.d" of the program's own file version.
extern AnsiString AppVersion;
// Start-up threads at work; shut-down waits for 0.
extern std::atomic<int> ThreadCount;
// Eight "0"/"1" characters sent in the usage report.
extern QString UsageFlags;
// An exit from the tray menu or at the end of the session went ahead.
extern bool ExitCommitted;

extern const QString AppTitle;  // "Ovix彩图坊"

// Character Index (1 to 8) of UsageFlags := "1".
void SetUsageFlag(int Index);

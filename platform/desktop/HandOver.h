#pragma once
// Hand-overs to the desktop: a file or web address to the desktop's opener
// (xdg-open), a file to a program the user chose. The program runs on its own
// and the caller's handler returns at once; its exit status comes back later
// through the event loop as one outcome: empty for success, else the text that
// says what failed (cannot start, crash, non-zero exit), in the user's words.
// Main thread only.
#include <QString>
#include <QStringList>
#include <functional>

// The desktop's opener; "xdg-open" (looked up in PATH). Tests point it elsewhere.
extern QString DesktopOpener;

// Told exactly once per hand-over: Failure is empty when the program ended well.
using THandOverOutcome = std::function<void(const QString &Failure)>;
// Turns an exit code of the program into the failure told; empty: the generic text.
using THandOverExitText = std::function<QString(int ExitCode)>;

// Starts Program with Arguments (never through a shell) in WorkDir (empty: the
// current folder). False when it cannot be started; the outcome has then been
// told. Otherwise the outcome comes when the program ends, a non-zero exit code
// told with ExitText's words where it has some.
bool RunHandOver(const QString &Program, const QStringList &Arguments, const QString &WorkDir,
                 THandOverOutcome Outcome, THandOverExitText ExitText = {});

// Hands a local file or folder (an absolute path) or a web address to the
// desktop's opener; its exit codes are told as the opener documents them.
bool OpenWithDesktopOpener(const QString &FileOrUrl, THandOverOutcome Outcome);

// The failure told for the opener's exit code about Target.
QString DesktopOpenerExitText(const QString &Target, int ExitCode);

// Tests: the opener is not started; Starter gets the address it would get (a
// file address for a path) and answers whether it started (the outcome is then
// told at once, a success). An empty starter starts the opener again.
using TOpenerStarter = std::function<bool(const QString &Address)>;
void SetDesktopOpenerStarter(TOpenerStarter Starter);

#pragma once
// Start-up and shut-down of Ovix apart from the windows: the command line, the run's
// work folder, the cache trimming and the usage report. The program-wide state they
// fill (start path, version, usage flags) is core's. Main thread only.
#include "core/uZyAppState.h"
#include "core/uZyNet.h" // ServiceOnline
#include "platform/rtl/AnsiString.h"
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>

// Path lies in the Internet cache: it lies inside the cache folder, or (without
// WithSeparator) is that folder. An alias path counts by its real path. No cache
// folder: nothing lies in it.
bool IsInInternetCache(const QString &Path, bool WithSeparator);
// The folder of a file: the text up to and including its last '/'.
QString ExtractFolderWithSeparator(const QString &FileName);

// What the command line asks for.
struct TStartCommand {
    enum TKind {
        Start,        // start (StartPath and BrowseFolder as set)
        Unopenable,   // "无法打开：" + Argument, then end
        Refused,      // Argument is the message (a name that is not UTF-8), then end
        Association,  // run file-association command AssociationCommand, then end
        End,          // end at once
    };
    TKind Kind = Start;
    QString StartPath;
    QString BrowseFolder;  // empty: keep the stored start folder
    QString Argument;
    int AssociationCommand = 0;
    int ArgCount = 0;
};
// Args without the program name, as the bytes the program was given. Relative
// names are taken from the current folder. A path whose bytes are not UTF-8
// text is refused (decoded it would name another file, its look-alike).
TStartCommand ParseCommandLine(const QList<QByteArray> &Args);
// The same for arguments given as text.
TStartCommand ParseCommandLine(const QStringList &Args);
// The arguments of argv after the program name, as bytes (argv as QApplication left it).
QList<QByteArray> StartArguments(int argc, char **argv);

// Creates this run's work folder "<CacheFolder>/OvixWork/<ddhhnnss>-<0..999>" with a
// name no other run holds (created exclusively; another random number on a clash).
// Empty when it cannot be made.
QString CreateWorkFolder(const QString &CacheFolder);
// The program's cache folder as stored (its "dbCache" value, else the program
// folder's "Cache"), without a trailing "/".
QString StoredCacheFolder();
// A start that shows a picture before the main window is made: this run's work
// folder is made under the stored cache folder and set as the work folder
// before any window can edit. The main window takes it over (once).
void MakeStartWorkFolder();
// The folder MakeStartWorkFolder made and no one took yet; empty when none.
QString TakeStartWorkFolder();

// Deletes files under Folder until the cache is 30 MB below LimitMB, when its size in
// whole MB has reached LimitMB. Errors are ignored.
void TrimCacheFolder(const QString &Folder, int LimitMB);

// Sends the usage report when the message service is online: GetText is the HTTP
// helper's text request (empty on any failure). "Sets" of "OvixSetup.ini" [Common]
// takes a non-empty reply.
void SendUsageReport(const QString &SetupIni, const QString &ServiceAddress,
                     const std::function<QString(const QString &Url, int TimeoutMs)> &GetText);

// The warning about large system fonts, once: when DotsPerInch exceeds 100 and
// "OvixSetup.ini" [Common] CheckWinDPI is true, Show is called and CheckWinDPI := false.
// True when it was shown.
bool CheckLargeFonts(const QString &SetupIni, double DotsPerInch, const std::function<void(const QString &)> &Show);
extern const QString LargeFontWarning;

// Sender side of the single-instance exchange. Each entry sends one text to one
// running main window and gives its answer (empty when it could not be reached).
// With a start path the path (ANSI) is offered to each window until one takes it;
// when none takes it this process starts and opens it itself (false). Without one
// (and fewer than two arguments) each window is asked "@", and when it
// answers the user is asked whether to bring it up ("!"). True: the request was
// handed over and this process ends.
using TWindowSend = std::function<std::optional<int>(const QByteArray &Text)>;
// How long a start waits for a running window's answer; one that takes the
// text and does not answer by then is given up ("UnansweredHandOver").
constexpr int HandOverAnswerTimeoutMs = 10000;
extern const QString UnansweredHandOver;
bool HandOverToRunningInstance(const QString &StartPath, int ArgCount, const QList<TWindowSend> &Windows);

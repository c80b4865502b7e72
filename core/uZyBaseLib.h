#pragma once
// Small routines every window uses: font texts, text and path helpers, file and folder
// operations, special folders, starting programs and web pages, and the text
// scrambler. The message boxes that go with them live in core/ui/uZyMsgBox.h.
//
// Paths use '/': "backslash" in a name below means the path separator.
// Nothing here raises to its caller; failures answer false, "" or 0.
#include "platform/graphics/Canvas.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// ---- colour names ----

// A colour constant name such as "clNavy", otherwise "$" and eight hex digits.
AnsiString ColorToString(TColor Color);
// A colour name or an integer text; raises EConvertError for anything else.
TColor StringToColor(const AnsiString &Text);

// ---- font texts ----

// "\"%s\", %d, [%s]": the quoted name, the size in points, the styles "Bold", "Italic",
// "Underline", "Strikeout" joined by "|"; with WithColour ", [colour]" follows (a colour
// constant name such as clRed, otherwise "$" and eight hex digits).
AnsiString FontToString(const TFont &Font, bool WithColour);
// Reads a font text back. A malformed text leaves the font with the parts set before
// the fault. Without WithColour a colour part is ignored.
void StringToFont(const AnsiString &Text, TFont &Font, bool WithColour);

// ---- text ----

// The lines joined by CR LF, without the empty or blank lines at both ends.
QString GetMemoText(const QStringList &Lines);
// The smallest integer not below X (clamped to the int range; NaN gives 0).
int CeilToInt(double X);
// '0' put in front up to Width characters; a longer text is cut to its first Width.
QString PadWithZeros(const QString &Text, int Width);
// The decimal number padded with '0' to Width digits; a longer number is kept whole,
// so running numbers past the width stay distinct.
QString IntToZeroPadded(int64_t Number, int Width);
// The decimal digits, one per line (CR LF between them).
QString IntToVerticalText(int64_t Number);
// Every occurrence of Find replaced, case-sensitively, left to right; a replaced part
// is not searched again. An empty Find changes nothing. The ANSI form matches at GBK
// character boundaries only.
AnsiString ReplaceAll(const AnsiString &Text, const AnsiString &Find, const AnsiString &Replace);
QString WideReplaceAll(const QString &Text, const QString &Find, const QString &Replace);
// The part after the last '&', '/', '=', '?' or '\'; the whole text without any.
QString ExtractUrlTail(const QString &Text);
void SwapInt(int &A, int &B);

// ---- paths and folders ----

// A '/' appended unless the path is empty or already ends with one.
AnsiString AddTrailingBackslash(const AnsiString &Path);
QString WideAddTrailingBackslash(const QString &Path);
// One '/' at the end removed.
AnsiString RemoveTrailingBackslash(const AnsiString &Path);

// Special folders by their shell ids; the folder is not created; "" for other ids.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_INTERNET_CACHE = 0x0020;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_MYPICTURES = 0x0027;
QString GetSpecialFolderW(int CSIDL);
// Where the suite keeps what it would put into the Windows folder (wallpapers, screen
// saver files): $XDG_DATA_HOME/Varnel, created when missing; no trailing '/'.
AnsiString GetWindowsDir();

// The first free name for a copy: "name_副本.ext", then "name_副本1.ext", ...
QString GetCopyFileName(const QString &FileName);

// ---- starting programs and addresses ----

// ShellExecute-style result codes; above 32 means success.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_SUCCESS = 42;

// Operation "" or "open" (also "edit", which the desktop has no separate verb for):
// an executable file is started with Parameters split into arguments (quotes group,
// no shell), in Directory when given; any other file or folder is opened by the
// desktop's handler. An http or https address is opened in the browser; other
// addresses are refused. ShowCmd is accepted for callers and has no effect.
int ExecuteFileW(const QString &File, const QString &Operation, const QString &Parameters,
                 const QString &Directory, int ShowCmd);
// Puts "http://" in front of an address without a scheme, then opens it in the
// desktop's browser when it is a valid http or https address (any letter case);
// other schemes (file:, javascript:, ...) are refused. False when refused or when
// nothing could open it.
bool OpenUrlInBrowser(const AnsiString &Url);
// The same; Outcome is told once whether the browser took the page (empty) or
// what failed, possibly later (see platform/desktop/HandOver.h). A refused
// address answers false and tells nothing.
bool OpenUrlInBrowser(const AnsiString &Url, std::function<void(const QString &Failure)> Outcome);

// ---- file operations ----

// How the file operations ask the user when they are not silent: Text is the
// question, true means go ahead. The message boxes of coreui install one; without
// it nothing that needs a question is replaced or deleted. Returns the one it replaces.
using TShellQuestion = std::function<bool(const QString &Text)>;
TShellQuestion SetShellQuestion(TShellQuestion Question);

// Copies (or with Move, moves) the listed files and folders into DestFolder. An
// existing target is replaced silently with Silent, otherwise only when the user
// agrees; a replaced target is swapped in only after the copy is complete. A copy into
// the file's own folder gets the name of GetCopyFileName. True when every entry went;
// Stayed (when given) receives the paths of those that did not, Why the system's
// reason of the first that failed (empty when the user refused or none was given).
// A copy keeps times and mode. Inside a folder only files, folders and links are
// copied; a move across file systems removes only what it copied, each entry
// unchanged since its copy. Left (when given) receives, as shown paths, what
// stayed behind of entries that went: what was not copied, what changed or
// came after its copy, and the folders holding it.
bool ShellCopyFiles(const TStringList &Files, const QString &DestFolder, bool Move, bool Silent,
                    QStringList *Stayed = nullptr, QString *Why = nullptr, QStringList *Left = nullptr);
// 另存为 of an unchanged file: Source's bytes to Target with its times and
// mode, through a link to the file it names. The copy is made whole under a
// hidden name the journal knows and then takes Target's name, replacing an
// existing file (the caller asked) only then. Target that is Source itself
// (device and inode) is left as it is. Why (when given) receives the reason
// and the path when it fails, the same words as every copy's.
bool CopyFileAs(const QString &Source, const QString &Target, QString *Why = nullptr);
// Makes the entry writable and moves it (file or folder) to the desktop's trash; when
// not silent the user is asked first. True on success; Refused (when given) tells a
// "no" from the user apart from a failure. Why (when given) receives the reason
// the trash did not take it, when one is known. Where no trash can take it (a
// card or stick whose top folder holds none) the user is asked, always, whether
// to delete it for good instead.
bool ShellDeleteFile(const QString &Name, bool Silent, bool *Refused = nullptr, QString *Why = nullptr);
// Makes the file writable and deletes it for good. Why (when given) receives
// the system's reason when it stays.
bool ForceDeleteFile(const QString &Name, QString *Why = nullptr);
// Deletes everything under Folder (ending in '/'), entries made writable first, then
// the folder itself; true when all of it went. Every name goes by its bytes, text or
// not. A tree with a folder that cannot be changed is left whole; otherwise the walk
// carries on after a failure. Symbolic links are removed as links, never followed.
// Why (when given) receives the reason and the path of the first failure.
bool DeleteFolderTree(const QString &Folder, QString *Why = nullptr);
// As DeleteFolderTree but keeps Folder (and checks nothing first); a missing or
// unreadable folder gives true.
bool ClearFolder(const QString &Folder, QString *Why = nullptr);
// At the end of a run: with another instance running only this run's work folder
// goes, else the whole "OvixWork" folder is emptied (and kept); the folder's note
// in the journal is dropped once it is gone. Nothing for a path outside it.
void RemoveWorkFolders(const QString &WorkFolder, bool OtherInstanceRuns);
// Deletes files (sub-folders are entered, never removed) in the order the file system
// lists them, subtracting each file's size from Count, until Count falls below zero.
// True when every deletion succeeded.
bool TrimFolderSize(const QString &Folder, int64_t &Count);

// ---- scrambler ----
// A reversible byte-wise obfuscation of ANSI texts (not encryption: anyone with this
// code reverses it). The result has the plain text's length and holds NUL, LF or CR
// bytes only where the plain text does. Seed 0: a random four-digit seed is drawn and
// put in front as "%d-". Registry records of the online services and plug-in package
// texts use it; the package writer and reader must agree.
AnsiString ScrambleText(const AnsiString &Text, uint16_t Seed);
// Seed 0 reads the seed from the "%d-" prefix; a missing or bad prefix gives "".
AnsiString UnscrambleText(const AnsiString &Text, uint16_t Seed);

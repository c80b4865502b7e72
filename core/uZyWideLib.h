#pragma once
// Files by UTF-16 names: the file stream every part opens files with, and the small
// name helpers. WideLowerCase is the platform's (platform/rtl/SysUtils.h).
//
// Paths use '/'. File names and extensions are taken after the last '/', so a dot in
// a folder name never counts as an extension.
#include "platform/classes/Streams.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/PathAlias.h"
#include "platform/rtl/SysUtils.h"
#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>

// A file opened or created by name; owns its descriptor and closes it when destroyed.
// Mode is fmCreate ($FFFF: a new empty file, read and write, no sharing) or an access
// value (bits 0-1) with a sharing value (bits 4-7); see platform/classes/Streams.h for
// how sharing maps onto advisory locks. A file that cannot be opened or created raises
// ERangeError "Cannot create file %s" with the name.
class TWideFileStream : public THandleStream {
public:
    TWideFileStream(const QString &FileName, uint16_t Mode);
    ~TWideFileStream() override;
};

// An ANSI (GBK) name that reaches the same file, for interfaces that take byte names. A
// name whose characters all exist in GBK converts exactly. Any other name goes through
// an alias: a symbolic link with an ASCII name in this program's run folder of a
// private per-user folder (platform/rtl/PathAlias.h), one per path, stable and reused
// while the program runs and removed with the run folder when it ends. When only the
// folders need it, the folder gets the alias and the file keeps its own name. A file
// still to be made gets an alias to its future name, so that writing through the alias
// makes the real file. AnsiToWide of an alias path gives the real path back. With no
// place for links, or for a relative name that names nothing, the result is the lossy
// conversion ('?').
AnsiString WideToAnsiPath(const QString &FileName);

// Any text (a path, a typed text, a name) as settings, stored lists and messages to the
// other programs keep it, so that it comes back exactly: GBK bytes when GBK holds every
// character, else "utf8:" and its UTF-8 bytes. A text that itself begins with "utf8:"
// is kept in the UTF-8 form too, so the mark is never mistaken. A path through one of
// the program's aliases is kept as the real path.
AnsiString PathToStoredText(const QString &Text);
// The text a stored text holds: UTF-8 behind the mark, else the GBK text converted (an
// alias path gives its real path).
QString StoredTextToPath(const AnsiString &Text);
// True when Text is in the UTF-8 form ("utf8:" and the text).
bool IsUtf8PathText(const AnsiString &Text);

// Index 0 or less: the full name of the running program. Otherwise the command-line
// argument of that index as the process received it; past the last one, "".
QString WideParamStr(int Index);

// The last occurrence of Ch in the zero-terminated Text, searching back from the
// terminator (so Ch 0 finds the terminator); nullptr when absent or Text is null.
const QChar *WideStrRScan(const QChar *Text, QChar Ch);

// The entry a find-first call reports for Name: the name itself, or the first
// entry of its folder, in the folder's order, whose name matches the wildcards
// ('*', '?', any case) of Name's last part. Every entry is read by its bytes, so
// one whose name is not text is found as itself. Path receives the entry's
// bytes; false when nothing (that exists) matches.
bool FindFirstEntry(const QString &Name, QByteArray &Path);

// Last-write time as a packed DOS date and time (local time), or -1 when the name does
// not exist, names a folder, or its time lies outside the DOS range (1980 to 2107).
// A name with '*' or '?' in its last part answers for the first matching entry.
int32_t WideFileAge(const QString &FileName);
// True when the name (or the first entry matching its wildcards) is a file, not a
// folder. Unlike WideFileAge it does not depend on the time stamp.
bool WideFileExists(const QString &FileName);
// True when the name is an existing folder; a null pointer gives false.
bool WideDirectoryExists(const QString &FileName);
bool WideDirectoryExists(const QChar *FileName);

// Replaces the extension (from the last '.' of the file name on) by Ext, which carries
// its own dot; a name without one gets Ext appended.
QString WideChangeFileExt(const QString &FileName, const QString &Ext);
// The text after the last '/'; the whole name when it has none. The root "/" is
// returned whole.
QString WideExtractFileName(const QString &FileName);
// From the last '.' of the file name to the end, dot included; "" without one.
QString WideExtractFileExt(const QString &FileName);

#pragma once
// The settings store of every program: an ini file read whole into memory when the
// object is made, typed reads with defaults, writes in memory, and one write-back of
// the whole file when the object is destroyed after a change.
//
// File format (shared with the other programs and with users' existing files): GBK
// bytes, one line per key or section header, lines ended by CR LF on write. Loading
// trims every line, drops empty lines and lines starting with ';', and stops at the
// first NUL byte. Section names compare without regard to letter case, keys exactly.
// A key line's key is the trimmed text before its first '=', its value the trimmed
// text after it.
//
// The write-back replaces the file through a temporary file in the same folder, so a
// failed write (disk full, folder not writable) keeps the old file; failures are not
// reported. A file that is not writable is left alone. Freeing an object that only
// read leaves the file untouched.
//
// Text in any script: ReadWideString and WriteWideString take the text as typed and
// give it back exactly. It is kept in the stored form of core/uZyWideLib.h: GBK bytes
// whenever GBK holds it (so what the other programs read stays as it was), else
// "utf8:" and its UTF-8 bytes. Callers hand these their text and never convert it.
// The byte interface stays for texts that are GBK already: a value written as one of
// the program's aliases (WideToAnsiPath) is stored as the real path, a value already
// in stored form (PathToStoredText) as it is; reading a "utf8:" value as bytes gives a
// byte name that reaches the real path again.
//
// Not thread-safe: one object belongs to one thread. Objects on the same file do not
// see each other's changes; the one destroyed last decides the file's content.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include <QString>
#include <cstdint>

class TmhQuickIni {
public:
    // Loads the file when it exists (a missing file gives an empty store). A file that
    // exists but cannot be opened for reading raises ERangeError "Cannot create file %s".
    explicit TmhQuickIni(const QString &FileName);
    ~TmhQuickIni();
    TmhQuickIni(const TmhQuickIni &) = delete;
    TmhQuickIni &operator=(const TmhQuickIni &) = delete;

    // The first line of the section with key Ident decides: its value, or Default when
    // that value is empty or there is no such line.
    AnsiString ReadString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Default);
    // The text as written by WriteWideString (or any stored-form value); Default when the
    // value is empty or missing.
    QString ReadWideString(const AnsiString &Section, const AnsiString &Ident, const QString &Default);
    // Decimal, or hex after "$" or "0x"; an empty or invalid text gives Default.
    int32_t ReadInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Default);
    // An integer value, non-zero meaning true; texts like "true" give Default.
    bool ReadBool(const AnsiString &Section, const AnsiString &Ident, bool Default);
    double ReadFloat(const AnsiString &Section, const AnsiString &Ident, double Default);
    // In the process's short date and long time formats.
    TDateTime ReadDateTime(const AnsiString &Section, const AnsiString &Ident, TDateTime Default);
    // Clears Strings and fills it with the section's non-empty lines ("key=value").
    void ReadSection(const AnsiString &Section, TStringList &Strings);

    // Replaces the key's line, or adds it as the section's last line; a missing section
    // is appended to the end of the file. An empty Ident only makes sure the section
    // exists. Line breaks and NUL bytes in the texts become blanks, so a value can never
    // split into further lines of the file.
    void WriteString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Value);
    // The text in its stored form, so that ReadWideString gives it back as it was.
    void WriteWideString(const AnsiString &Section, const AnsiString &Ident, const QString &Value);
    void WriteInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Value);
    // "1" or "0".
    void WriteBool(const AnsiString &Section, const AnsiString &Ident, bool Value);
    // The platform's shortest float text.
    void WriteFloat(const AnsiString &Section, const AnsiString &Ident, double Value);
    // The platform's date-time text in the current formats.
    void WriteDateTime(const AnsiString &Section, const AnsiString &Ident, TDateTime Value);
    // Deletes the section's first line with that key; nothing when absent.
    void DeleteKey(const AnsiString &Section, const AnsiString &Ident);
    // Deletes the section header and its lines. An erased section that was not the first
    // line leaves one empty line in its place (dropped again by the next load).
    void EraseSection(const AnsiString &Section);

    const QString &FileName() const { return FFileName; }
    bool Modified() const { return FModified; }
    // Writes the changes now (the destructor does it otherwise, silently). False when
    // the file could not be replaced; the old file then stays as it was and
    // WriteError says why.
    bool UpdateFile();
    // Writes the settings to a new file beside this one and removes it again: false, with
    // WriteError, when the file could not be replaced (a read-only or full folder).
    bool CheckWritable();
    const QString &WriteError() const { return FWriteError; }

private:
    void LoadFromFile();
    // The value as the file holds it; false when the key is missing.
    bool FindValue(const AnsiString &Section, const AnsiString &Ident, AnsiString &Value) const;
    void WriteLine(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Stored);
    bool WriteBack(bool Replace = true);
    // Line index of the section's header, or -1.
    int FindSection(const AnsiString &Section) const;
    static bool IsSectionLine(const AnsiString &Line);
    static AnsiString GetLineKey(const AnsiString &Line);
    static AnsiString GetLineValue(const AnsiString &Line);
    // Moves the attached index of every header at line From or later by Delta.
    void ShiftSections(int From, int Delta);
    void SetModified() { FModified = true; }

    QString FFileName;
    TStringList FLines;
    // One entry per header, its text as in FLines, the header's line index attached as
    // the entry's object.
    TStringList FSections;
    bool FModified = false;
    QString FWriteError;
};

// The message for settings that cannot be kept: at a program's start (changes of
// options will be lost) or when they failed to be written at its end.
QString SettingsWriteFailureText(const TmhQuickIni &Ini, bool AtStart);

#pragma once
// Program-wide folders and switches, the start-up step that fills them, and the file
// version texts that the update checks compare.
//
// FolderData and the switches are set on the main thread at start-up and read later
// from any thread; the switches are atomic because the view menu toggles ExifRotate
// while loaders run.
#include "core/uZyWindowFolder.h"
#include "platform/rtl/AnsiString.h"
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstring>

// Ovix's own folder record. InitGlobalPaths fills the program, desktop, Windows,
// documents, pictures and browser-cache folders; the main window fills the rest.
extern TWindowFolder FolderData;
// EXIF auto-rotation in the picture loader.
extern std::atomic<bool> ExifRotate;
// Camera RAW pictures decode at half size.
extern std::atomic<bool> RAWHalfView;

// A field of the folder record as text.
template <std::size_t N>
AnsiString FolderText(const char (&Field)[N])
{
    return AnsiString(Field, strnlen(Field, N));
}
// Stores Path in a field; a path that does not fit (with its terminator) leaves the
// field empty and gives false, so no shortened path ever names another folder.
template <std::size_t N>
bool SetFolderText(char (&Field)[N], const AnsiString &Path)
{
    std::memset(Field, 0, N);
    if (Path.size() >= N || Path.find('\0') != AnsiString::npos)
        return false;
    std::memcpy(Field, Path.data(), Path.size());
    return true;
}

// Sets the date format ('-', "yyyy-mm-dd") and the first folders of FolderData.
void InitGlobalPaths();
// The ANSI folder (trailing '/') of the program file ExeName, reaching it even when
// GBK lacks characters of its path.
AnsiString AnsiProgramFolder(const QString &ExeName);
// The thumbnail-cache folder: the cache root (registry value "dbCache" of
// "Software\Varnel\Ovix", else ProgramFolder + "Cache") + "/OvixCache/Folder";
// created when missing.
AnsiString GetThumbCacheFolder();
// The program folder as a wide path, as FolderData keeps it.
QString ProgramFolderPath();
// The program folder with a trailing slash.
QString ProgramFolderWithSlash();
// The work folder with a trailing slash; the system's temporary folder while none is set.
QString WorkFolderWithSlash();
// A path below CaptureFolder shown as "屏幕捕捉区/" + the rest (its separator kept);
// any other path unchanged.
QString GetCaptureDisplayPath(const QString &Path);

// Marks a program or module with its file version, read back by GetFileVersionText.
// Use once, at namespace scope, in the deliverable's own main source:
//   OVIX_FILE_VERSION("3.5.0.1")
#define OVIX_FILE_VERSION(Text)                                                              \
    namespace {                                                                              \
    [[gnu::used]] const char OvixFileVersionMark[] = "OvixFileVersion=" Text;                \
    }

// "%d.%d.%d.%d" from the file's version mark (four numbers 0 to 65535), or "" when it
// has none or cannot be read.
AnsiString GetFileVersionText(const AnsiString &ModuleFileName);
// The running program's version text.
AnsiString GetAppVersionText();
// A version as one number that orders as the versions do: the first field is the
// integral part, each further field (up to three) three decimal places, capped at 999
// (3.5.4 gives 3.005004, 3.10 gives 3.010). Fields past the fourth are ignored, empty
// fields count 0; an empty text, or a field that is not a decimal number, gives 0.
double VersionTextToFloat(const AnsiString &Text);
// -1, 0 or 1 as A is older, equal or newer: every '.'-separated field compared as a
// number (missing, empty or non-numeric fields count 0), so 3.5.0.10 > 3.5.0.9.
int CompareVersionText(const AnsiString &A, const AnsiString &B);

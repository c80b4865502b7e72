#pragma once
// File helpers shared by the dialogs, the downloaders and the cache trimming: sizes,
// dates and the short size texts of status bars. Stateless; safe from any thread.
// The folder picker that belongs with them is in core/ui/uZyBrowseFolder.h.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include <QString>
#include <cstdint>

// The file's size, or -1 when the name does not exist or names a folder.
int64_t WideFileSize(const QString &FileName);
// The file exists and is larger than Size bytes.
bool IsFileLargerThan(const QString &FileName, int Size);
// Last-write time of the entry (file or folder; wildcards in the last part match the
// first entry), or the current time when there is none.
TDateTime FileDateOrNow(const AnsiString &FileName);
// Total size of all files under Folder (ending in '/'), sub-folders included, hidden
// and read-only ones too; symbolic links are not followed. 0 for a missing folder.
int64_t GetFolderSize(const AnsiString &Folder);
// 1 to 1024 bytes "1 KB"; up to 1048575 "%d KB" (rounded down); anything else,
// 0 and negative sizes included, "%.2f MB".
QString FormatSizeText(int64_t Size);

// Path made absolute and resolved (the links of its existing part followed)
// when it lies inside Folder (resolved alike) and is not Folder itself;
// empty otherwise. Every file whose name or folder comes from outside input
// is checked here before it is written.
QString PathInsideFolder(const QString &Folder, const QString &Path);
// Notes FileName, about to be written, as a file the program makes for its own
// later use, so that a job naming it may remove it (RemoveNotedFile), while a
// job naming any other file never removes that. False when the journal did not take it.
bool NoteMadeFile(const QString &FileName);

#pragma once
// The pictures inside zip and rar archives: listing them as short text lines,
// extracting single entries into the run's work folder (reusing an entry
// already extracted there) and unpacking whole zip files.
//
// Listing line: "%d,%d,\"%s\"": uncompressed size, packed DOS date-time (local
// time), the entry's name as stored. A name that GBK cannot hold is listed by an
// ASCII stand-in (ArchiveEntryAnsiName) and extracted under it. A picture entry is one whose name has a
// file-type code other than 0 and 29 (archives).
//
// Entries with absolute names or a ".." step, links and folders are never
// extracted. Threads: one instance serves one thread; the global one belongs
// to the main thread.
#include "platform/archive/ArchiveReader.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include <QString>
#include <cstdint>

// 1 for ".zip", 2 for ".rar" (letter case ignored), 0 otherwise.
int GetArchiveKind(const AnsiString &FileName);

// The packed DOS date-time of a time (local time); 0 before 1980.
uint32_t DateTimeToDosStamp(int64_t UnixTime);

// True when FileName is an existing file (not a folder) whose last-write time
// as a local DOS date-time is DosDateTime and whose size is Size (not negative).
bool IsSameFileStamp(const QString &FileName, uint32_t DosDateTime, int64_t Size);

// The entry name as listed: the name itself when GBK holds it; otherwise each path step
// GBK cannot hold becomes its GBK characters ('_' for the others) with "~" and 8 hex
// digits of a hash of the step before the extension, e.g. "Gr__e~1a2b3c4d.jpg".
QString ArchiveEntryAnsiName(const QString &Name);

// ReadArchiveEntry for a name as a listing line gives it.
bool ReadListedArchiveEntry(const QString &Archive, const QString &Listed, QByteArray &Data, int64_t MaxBytes);

class TZyZip {
public:
    TZyZip();
    virtual ~TZyZip();
    TZyZip(const TZyZip &) = delete;
    TZyZip &operator=(const TZyZip &) = delete;

    // Fills List with the lines of all picture entries; true when any.
    bool ListImageEntries(const QString &Archive, TStringList &List, const AnsiString &Password);
    // The same, stopping after the first 4 picture entries.
    bool ListFirstImageEntries(const QString &Archive, TStringList &List, const AnsiString &Password);

    // Extracts the entries matching FileSpecs (one name or mask a line; masks
    // match in sub-folders too) into DestDir; true when any was extracted.
    bool ExtractFiles(const QString &Archive, const QString &FileSpecs, const QString &DestDir,
                      const AnsiString &Password, const TArchivePasswordEvent &OnGetPassword);
    // Path becomes the extracted file of a listing line; empty on failure or a
    // line of fewer than three parts.
    void ExtractListedEntry(const QString &Archive, const QString &Line, const AnsiString &Password,
                            const TArchivePasswordEvent &OnGetPassword, QString &Path);
    // Path becomes the entry's file under the work folder, extracted unless an
    // earlier extraction with the same date and size is there; empty on failure.
    void ExtractEntryCached(const QString &Archive, const QString &EntryName, int64_t Size, uint32_t DosDateTime,
                            const AnsiString &Password, const TArchivePasswordEvent &OnGetPassword, QString &Path);

    // The run's work folder (FolderData.WorkFolder).
    QString GetExtractFolder() const;

    // Why the last listing or extraction read nothing when the cause is not the
    // archive's (a component the program lacks, a device or pipe under its
    // name): the words for the user.
    // Empty after one that read its entries, or failed for the archive itself.
    QString Failure() const { return FFailure; }

private:
    bool List(const QString &Archive, TStringList &List, int Limit, const AnsiString &Password);
    // Per entry of a listing; false stops it.
    bool ReadEntry(const TArchiveItem &Item);

    int FRemaining = 0;
    TStringList *FTarget = nullptr;
    QString FLastArchive;
    QString FFailure;
    AnsiString FZipPassword, FRarPassword;
};

// Unpacks every safe entry of the zip file into DestDir, appending each
// extracted name to Names. The number of files unpacked, or -1 on failure.
int UnzipFile(const AnsiString &ZipName, const AnsiString &DestDir, const AnsiString &Password, TStringList &Names);

// The program's own instance (main thread), made at start and freed at the end.
extern TZyZip *ArchiveAccess;
void CreateArchiveAccess();
// Frees the global instance; again does nothing.
void FreeArchiveAccess();

#pragma once
// Reading zip (with traditional and AES passwords) and rar archives over
// libarchive. Entries whose names are absolute or step out with ".." are never
// extracted, links are not followed, and only regular files are written.
// Encrypted rar archives cannot be read and fail like damaged ones.
//
// Threads: each call uses its own reader; any thread may call.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TArchiveItem {
    QString Name;         // as stored, '\' read as '/'
    int64_t Size = 0;     // uncompressed bytes
    int64_t MTime = 0;    // seconds since the epoch
    bool Regular = false; // a plain file (not a folder or link)
    bool Safe = false;    // relative and without a ".." step
};

// Asked for a password when the ones given fail; false gives up.
using TArchivePasswordEvent = std::function<bool(QByteArray &Password)>;
// Per entry, in the archive's order; false stops.
using TArchiveVisit = std::function<bool(const TArchiveItem &Item)>;

// Each call opens the archive once, without waiting on a pipe, and reads only a
// regular file (or a link to one). Failure, when given, receives the words
// for the user when the cause is not the archive's data (the library missing,
// a device, pipe or socket under the name), else it is emptied.

// Lists the entries; Password opens a directory that needs one. False when the
// archive cannot be opened or its directory is damaged before Visit stopped it.
bool ListArchive(const QString &Archive, const TArchiveVisit &Visit, const QByteArray &Password = {},
                 QString *Failure = nullptr);

// Extracts the safe regular entries that Select picks into DestDir, keeping
// their folders (created as needed), replacing existing files and giving each
// file the entry's date. Names (when given) receives the name of each entry
// extracted. The number of files extracted, or -1 when the archive cannot be
// read or an entry's data is damaged.
int ExtractArchive(const QString &Archive, const QString &DestDir, const QByteArray &Password,
                   const TArchivePasswordEvent &OnPassword, const TArchiveVisit &Select,
                   QStringList *Names = nullptr, QString *Failure = nullptr);

// The bytes of the first regular entry named Name (as listed), at most MaxBytes;
// an encrypted entry is read with Password. False when the archive cannot be
// read, the entry is missing, damaged or larger, or the password is missing or
// wrong.
bool ReadArchiveEntry(const QString &Archive, const QString &Name, QByteArray &Data, int64_t MaxBytes,
                      const QByteArray &Password = {}, QString *Failure = nullptr);

// Empty when archives can be read; otherwise the words that name the missing
// library, shown in place of a fault of the archive.
QString ArchiveLibraryMissing();

// True when the name is relative and has no ".." step ('\' counts as '/').
bool IsSafeArchiveName(const QString &Name);

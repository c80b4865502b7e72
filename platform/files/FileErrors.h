#pragma once
// The one table of reasons a file operation failed, in words for the user, and
// what a volume's own refusals mean: a camera card or stick (FAT, exFAT) keeps
// no modes, holds no links, refuses some names and FAT files over 4 GiB.
#include <QByteArray>
#include <QString>

#include <cerrno>

// errno of a copy for an entry that is neither file, folder nor link (a named
// pipe, a device): nothing is read from it.
constexpr int ENotCopyable = ENOSTR;
// errno of a read of a file that holds no bytes at all.
constexpr int EEmptyFile = ENODATA;
// errno of a copy whose source file may not be read (its mode keeps this user out).
constexpr int ENotReadable = ENOSR;
// errno of the temporary-file journal when it could not note a file: nothing was made.
constexpr int ETempJournal = ENOLCK;
// errno of a link the volume cannot hold.
constexpr int ENoLinksHere = ENOLINK;
// errno of a file too big for a FAT volume (4 GiB less a byte at most).
constexpr int EFatFileSize = EOVERFLOW;
// errno of a rename of a folder that holds entries on a volume whose driver
// loses them when it renames a folder: such a folder moves by copy instead.
constexpr int EFolderRename = ENOTUNIQ;

// The reason of a failed file operation, from errno. The same words in every window.
QString FileErrorText(int Errno);
// The reason a file could not be read, from errno (a missing file is named as one).
QString FileReadErrorText(int Errno);

class TMemoryStream;
// The whole of a file of at most Limit bytes (ReadSmallFile) into Stream at
// position 0; raises EFOpenError with the reason in words, an empty file included.
void LoadSmallFile(TMemoryStream &Stream, const QString &FileName, int64_t Limit);

// What Errno, met when making or writing the entry Path, says of the volume:
// EILSEQ for a name with a character it cannot hold (: ? * " < > | \ or a
// control character, refused as EPERM, EINVAL or ENOENT by such volumes, and
// any character beyond ASCII on the FAT driver through FUSE),
// ENAMETOOLONG for a name longer than it holds, EFatFileSize for EFBIG on a FAT
// volume; otherwise Errno.
int VolumeRefusal(const QByteArray &Path, int Errno);

// Whether the volume holding Path is served by the FAT driver through FUSE,
// whose renames lose data: a renamed folder comes out empty, and a file renamed
// over another that is being read may take that one's data. There a folder that
// holds entries is never renamed and a file is renamed only onto a free name.
bool FolderRenameLosesEntries(const QByteArray &Path);

// Whether the volume of Device gives files no lasting identity and coarse
// times (FAT, exFAT, and volumes through FUSE, whose inode numbers last only
// while the kernel holds them): a file on it is known again by its size and
// its modification time within two seconds.
bool LooseFileStamps(quint64 Device);

// Whether a mode or owner change of Path that failed with Errno failed only
// because the volume keeps none (the owner's own change refused, or the call
// missing): such a change is not a failure of the road.
bool ModeNotKept(const QByteArray &Path, int Errno);

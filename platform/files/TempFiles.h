#pragma once
// Temporary files that a save makes beside its target, and what is left of them
// when the process was killed.
//
// A temporary name is hidden and marked (".name.ovixtmp-XXXXXXXX.suffix"). It
// is noted in this process's journal before the file is made, a file under the
// user's cache folder that the process holds locked for as long as it lives.
// RemoveLeftTempFiles, called at each program's start and before a batch run,
// takes the journals of processes that ended (their lock is free and the
// process the journal's first line names is gone) and removes the names still
// noted there; the journals of running processes are left alone. Thread-safe.
//
// The journals lie in a private folder of the user; only journals of the user
// that no one else can write are read, and only their complete lines. Names
// are kept and acted on as the bytes the disk holds. A noted file goes only
// when its name has the shape these functions make, or it lies in a noted
// folder of that shape (reached through folders only), and it is the user's; a
// noted folder goes only when it is empty. A journal keeps what could not be
// done yet (a disk not mounted) for the next start.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/files/FileErrors.h"

// CreateHiddenTempFile fails with ETempJournal when the journal could not note
// the file (the cache folder's disk is full or cannot be written): nothing was
// made. Where the process's file size limit stopped the note, errno is EFBIG.

// Creates a new empty hidden file beside Target: "." + Target's complete base
// name + ".ovixtmp-" + eight random letters or digits, then "." + Suffix when
// Suffix is not empty. Returns its path, noted in the journal, or an empty
// string (errno set; ETempJournal when the journal could not note it).
QString CreateHiddenTempFile(const QString &Target, const QString &Suffix);
// Notes Path (a file or folder this process made) as temporary, or forgets it
// once it was renamed away or removed. False when the journal did not take the line.
bool NoteTempFile(const QString &Path);
bool ForgetTempFile(const QString &Path);
// Removes Path, a file this process made and noted with NoteTempFile (from
// any of its modules, each of which keeps a journal of its own), while the
// note stands and the name holds a regular file of the user's; its note goes.
// A name no note of this process holds is never removed. False (errno set;
// EPERM when no note holds it) when nothing was removed.
bool RemoveNotedFile(const QString &Path);
// For copies made by the paths' bytes: a new hidden file, or folder when
// Folder, beside Target ("." + Target's name without its extension + the
// mark, then Target's extension for a file), noted before it is made. Returns
// its path, or an empty one (errno set, ETempJournal when the journal could not note it).
QByteArray CreateHiddenTempEntry(const QByteArray &Target, bool Folder);
// Notes Info, a trash entry's information file about to be written before its
// item moves in; forgotten once the item is in or the file removed. A process
// that ends between the two has the information removed while the trash holds
// no item of its name.
bool NoteTrashInfo(const QByteArray &Info);
bool ForgetTrashInfo(const QByteArray &Info);
// For a folder copied under its own name where a folder cannot be renamed
// whole: makes the folder Path, noted before it is made, so that a start
// removes it with what was noted inside it. Empty with errno (EEXIST when the
// name is taken) when it was not made.
QByteArray CreateNotedFolder(const QByteArray &Path);
// Notes Path, a file or link (or a folder when Folder) about to be made inside
// a temporary folder this process noted: a start removes it with that folder.
// Forgets the paths, in one write, once they are renamed away or removed.
bool NoteTempEntry(const QByteArray &Path, bool Folder);
bool ForgetTempEntries(const QList<QByteArray> &Paths);
// Notes Path, a name about to be held by an empty file of ours until a whole
// file is renamed over it (where the file system has neither a no-replace
// rename nor links). A process that ends before it forgets the name has it
// removed while it is still an empty regular file. False (errno set) when the
// journal did not take the line.
bool NoteReservation(const QByteArray &Path);
bool ForgetReservation(const QByteArray &Path);
// Notes Aside, the user's file Original put aside under the name AsideName
// gives it, before the rename; forgotten with ForgetTempFile(Aside). A process
// that ends before it forgets it has the file put back under Original, never
// over an entry there: where the name is taken the file is shown beside it
// under "~" and its name. Placed, when given, is a file of ours about to take
// Original's name: while the name still holds that very file it gives way.
bool NoteAsideFile(const QString &Aside, const QString &Original, const QString &Placed = QString());
// Puts Aside back under Original without replacing anything, or, where the
// name is taken, under a free visible name beside it (Said then says so);
// forgets its note. Returns where the file now lies, or "" (errno set) when it stayed.
QString PutAsideBack(const QString &Aside, const QString &Original, QString *Said = nullptr);
// Notes in one write that the asides are no longer put back: a process that
// ends before it removed them has them removed while the name each was made
// for still holds that file (or its very bytes); an aside that is its file's
// only name goes to the trash as that file, or is shown beside it under "~"
// and its name. False when the journal did not take it (the earlier notes then stand).
bool NoteAsidesDropped(const QStringList &Asides);
// A free hidden name beside File for its old version: "." + its name +
// ".ovix-old", then a number when that is taken.
QString AsideName(const QString &File);
// Makes the folder Path, the work folder of this run, noted before it is made:
// a start after the run ended without removing it (killed) removes it with
// all it holds, links not followed; ForgetTempFile once the run removed it.
// 1 made, 0 the name is taken, -1 failed (errno set, ETempJournal when the
// journal could not note it).
int MakeNotedWorkFolder(const QString &Path);
// Removes the temporary files and folders of ended processes and puts their
// asides back; returns how many went or came back. Said gets a line for each
// file put beside its name because the name was taken. A run counts as ended
// when its journal's lock is free and the process that wrote it (its pid and
// start time, in this boot of this machine) is gone; a name that a running
// process noted is left to it.
int RemoveLeftTempFiles(QStringList *Said = nullptr);

// Writes every byte of Bytes to Fd, retrying short writes; false with errno set
// (ENOSPC when the system took nothing) when it could not.
bool WriteAll(int Fd, const QByteArray &Bytes);

// Writes Data to a new hidden file beside Target and renames it over Target only when
// every byte reached the disk. Mode and owner of an existing Target are kept; a symbolic
// link keeps pointing at the replaced file. (QSaveFile cannot be used here: it reports a
// short write, as on a full disk, as success.) On failure Error holds errno. Without
// Replace the written file is removed again: a trial of whether Target could be replaced.
bool ReplaceFileContents(const QString &Target, const QByteArray &Data, int &Error, bool Replace = true);

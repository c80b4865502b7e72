#pragma once
// Aliases: ASCII-named symbolic links that stand for paths GBK cannot hold wherever a
// byte name is needed (made by WideToAnsiPath, core/uZyWideLib.h). They live in one
// private folder per user, in a folder of each running program's own ("run-" and 16
// hex digits) that lasts as long as the program: it is removed when the program ends,
// and by the next program that starts when it ended without cleaning up. The run
// folder is named after the process (its id and start time), so every copy of this
// code in one process (the program's and each module's) shares one folder, and the
// program's own RemoveAliasRunFolders removes it whichever copy made it. So the links
// tell nothing of the user's file names after the run, and no program ever removes a
// link another running program still writes through. An alias is the program's own
// name for a path: converting one back to UTF-16 (AnsiToWide) gives the real path again.
#include <QString>
#include <QStringList>

// The folders aliases may live in, in order of preference: the user's cache folder
// ("Varnel/Names"), then one in the temporary folder. They may not exist yet.
QStringList AliasFolderCandidates();

// True when Folder is a real folder of this user that no one else can write to.
bool IsPrivateFolder(const QString &Folder);
inline bool IsPrivateAliasFolder(const QString &Folder) { return IsPrivateFolder(Folder); }

// This process's own folder inside the private alias folder Base, made and locked on
// the first call for Base (which also prunes what ended programs left there) and
// removed with its links when the program ends; "" when it cannot be made.
// Thread-safe.
QString AliasRunFolder(const QString &Base);

// Removes this process's run folders with their links now, whichever copy of this
// code made them; for every way a program ends without running static destructors.
// The program's own static destructors do the same; a module's leave them to it,
// so a module unloaded while the program runs removes nothing. Thread-safe.
void RemoveAliasRunFolders();

// Removes from Base every run folder whose program no longer runs (its lock is free)
// and every link of the older layout that kept links directly in Base. A running
// program's folder is never touched.
void PruneAliasFolder(const QString &Base);

// The real path behind an alias path (an alias itself, or a name below a folder's
// alias); any other path comes back unchanged. Only links named as aliases are, inside
// a program's run folder of a private alias folder, are followed.
QString AliasRealPath(const QString &Path);

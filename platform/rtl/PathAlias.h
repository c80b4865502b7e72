#pragma once
// Aliases: ASCII-named symbolic links that stand for paths GBK cannot hold wherever a
// byte name is needed (made by WideToAnsiPath, core/uZyWideLib.h). They live in one
// private folder per user. An alias is the program's own name for a path: converting
// one back to UTF-16 (AnsiToWide) gives the real path again.
#include <QString>
#include <QStringList>

// The folders aliases may live in, in order of preference: the user's cache folder
// ("Varnel/Names"), then one in the temporary folder. They may not exist yet.
QStringList AliasFolderCandidates();

// True when Folder is a real folder of this user that no one else can write to.
bool IsPrivateAliasFolder(const QString &Folder);

// The real path behind an alias path (an alias itself, or a name below a folder's
// alias); any other path comes back unchanged. Only links named as aliases are, inside
// a private alias folder, are followed.
QString AliasRealPath(const QString &Path);

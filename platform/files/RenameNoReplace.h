#pragma once
// Renaming a file without ever replacing another one.
#include <QString>

// Renames From to To in one step that fails when To exists (renameat2 with
// RENAME_NOREPLACE; where the file system lacks it, a hard link to To and the
// removal of From). False, with nothing changed, when To exists or the
// rename fails. A target that differs from From only in letter case is a
// different name on a case-sensitive file system.
bool RenameNoReplace(const QString &From, const QString &To);
// The same on the paths' own bytes (a name that is not text); errno tells why
// it failed.
bool RenameNoReplace(const QByteArray &From, const QByteArray &To);

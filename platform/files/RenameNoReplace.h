#pragma once
// Renaming a file without ever replacing another one.
#include <QString>

#include <functional>
#include <vector>

// Renames From to To in one step that fails when To exists (renameat2 with
// RENAME_NOREPLACE; where the file system lacks it, a hard link to To and the
// removal of From). False, with nothing changed, when To exists or the
// rename fails. A target that differs from From only in letter case is a
// different name on a case-sensitive file system.
bool RenameNoReplace(const QString &From, const QString &To);
// The same on the paths' own bytes (a name that is not text); errno tells why
// it failed.
bool RenameNoReplace(const QByteArray &From, const QByteArray &To);

// One file of a rename in two steps.
struct TTwoStepRename {
    QString Path;   // the file
    QString Target; // its new path, in the same folder
    // The K-th numbered name (K from 1) tried while Target is held by a file
    // outside the list.
    std::function<QString(int K)> Numbered;
};
// Renames every file so that one may take the name another gives up
// (0001..0005 renumbered to 0002..0006): each first goes to a hidden name in
// its folder, then to its target. A failure puts the files not yet placed
// back. -1 when every file was placed, else the index of the one that failed
// with the name it was to take in FailedTarget. Renamed counts the files
// whose name changed.
int RenameInTwoSteps(const std::vector<TTwoStepRename> &Files, int &Renamed, QString &FailedTarget);

#pragma once
// Renaming a file without ever replacing another one.
#include <QString>
#include <QStringList>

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
struct TRenameItem {
    QString Path;
    // The full path the file is to take: Try 0 its new name, then numbered
    // names for a clash with a file outside the list.
    std::function<QString(int Try)> NameFor;
};

struct TRenameOutcome {
    bool Ok = true;
    int Renamed = 0;
    int Failed = -1;    // the item that could not be renamed
    QString Target;     // the name it was to take
    QStringList Said;   // files kept under another name than their own
};

// Renames every file so that one may take the name another gives up
// (0001..0005 renumbered to 0002..0006): each first goes to a hidden name in
// its folder, noted in the journal before the rename, then to its new name;
// nothing is ever renamed over an entry. A failure puts the files not yet
// placed back, and so does the next start after a kill. OnStep (for tests) is
// called after each rename.
TRenameOutcome RenameFilesInTwoSteps(const std::vector<TRenameItem> &Items,
                                     const std::function<void(const char *Step)> &OnStep = {});

#pragma once
// Renaming a list of files in their folders, in two steps so that one may take
// the name another gives up (0001..0005 renumbered to 0002..0006).
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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

// Every file first goes to a hidden name in its folder, noted in the journal
// before the rename, then to its new name; nothing is ever renamed over an
// entry. A failure puts the files not yet placed back, and so does the next
// start after a kill. OnStep (for tests) is called after each rename.
TRenameOutcome RenameFilesInTwoSteps(const std::vector<TRenameItem> &Items,
                                     const std::function<void(const char *Step)> &OnStep = {});

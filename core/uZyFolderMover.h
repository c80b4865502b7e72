#pragma once
// The copy walk under moving a folder to a new place and importing pictures
// into one: every file is copied whole before a source goes, what was made is
// journalled, and a failed move is taken back.
#include "platform/files/ShellItems.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

// Renames the file to "<name>_备份<ext>", or "_备份1", "_备份2", ... when taken,
// never over another file; BackupName (when given) receives the new name.
bool BackupExistingFile(const QString &FileName, QString *BackupName = nullptr);

// The copy walk with its state (one per work): sizes in bytes, the overwrite
// prompt's remembered answer (0 overwrite, 1 overwrite all, 2 skip, 3 skip all,
// 4 back up, 5 back up all, 6 cancel). Runs on any one thread; the callbacks
// run on that thread.
// A move walk (MoveFiles) removes nothing: it notes what it made and what moved,
// and FinishMove then removes the moved sources, or UndoMove takes the new
// place back to what it was.
class TFolderMover {
public:
    struct TJournal {
        QStringList Made;          // files and links the walk made at the new place
        QStringList Folders;       // folders it made there, outer first
        QList<QPair<QString, QString>> Replaced; // a replaced file, its old one put aside
        QList<QPair<QString, QString>> BackedUp; // a replaced file, the backup of its old one
        QList<QPair<QString, QString>> Sources; // a file or link that moved, its new place
        QHash<QString, TCopiedEntry> Read;      // each such source as its copy read it
        QStringList SourceFolders; // folders walked, inner first
    };
    TJournal Journal;
    std::atomic<bool> Cancelled{false};
    uint64_t TotalSize = 0;
    uint64_t DoneSize = 0;
    bool FoundFile = false;
    int Remembered = -1;
    bool UserCancelled = false; // cancel answered in the overwrite prompt
    int Copied = 0;  // files handled, skipped ones included
    int Skipped = 0; // files left out in the overwrite prompt
    QStringList LeftOut; // entries the walk would take that are neither file, folder nor link

    // The overwrite prompt: source, target -> answer.
    std::function<int(const QString &Source, const QString &Target)> AskOverwrite;
    // Percent done.
    std::function<void(int Percent)> OnProgress;
    // A message for the user ("无法迁移文件：...").
    std::function<void(const QString &Text)> OnMessage;
    // Called after each step that changes the disk, with its name (a test
    // stops the process there).
    std::function<void(const QString &Step)> OnStep;

    void Reset();
    // Adds the sizes of every file below Folder.
    void CountFolderSize(const QString &Folder);
    // Source and Target end in '/'. False when a copy failed or the prompt was
    // cancelled. Only, when given, names the entries of Source that are walked.
    bool CopyFolderTree(const QString &Source, const QString &Target, bool KeepTree, bool MoveFiles,
                        bool PicturesOnly, const QStringList &Only = {});
    // One copy with the overwrite prompt; an existing target is replaced only
    // whole; a link is copied as a link.
    bool CopyOneFile(const QString &Source, const QString &Target);
    // After a move walk that succeeded: removes the old versions of replaced
    // files, then the moved files and the folders they leave empty. Stayed
    // lists the files that could not be removed. Killed at any point, it
    // leaves every moved file at its new place to the next start.
    void FinishMove(QStringList &Stayed);
    // After a move walk that failed: removes what it made, puts replaced files
    // back. Left lists, one a line, what stays at the new place and where.
    void UndoMove(QStringList &Left);

private:
    void AddDone(uint64_t Size);
    void Step(const QString &Name);
    // Source copied beside Target under a noted temporary name; "" when it failed.
    QString CopyToTemp(const QString &Source, const QString &Target);
    void DropTemp(const QString &Part);
    bool MakeFolder(const QString &Folder);
    bool FJournaled = false;
};

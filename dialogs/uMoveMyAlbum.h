#pragma once
// Moving the album, user data or cache folder to a new place, and importing
// the pictures of a removable disk, CD or network drive into one folder.
// Moving always copies and then deletes, so a target on another file system
// works, and a source file goes only after its copy succeeded.
#include "dialogs/uLibForm.h"
#include "platform/desktop/Drives.h"
#include "platform/files/ShellItems.h"

#include <QHash>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QTreeWidget;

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

// The folders of the program's own data in its user folder.
QStringList OwnDataNames();
// Where a move of the user folder into Chosen puts it: Chosen itself when it is
// missing, empty or holds only the program's own data, else its own folder
// "Ovix" in it (or "Ovix (2)", ... when that holds other things). Empty when
// that is Current, the folder that holds the data now.
QString OwnDataFolderIn(const QString &Chosen, const QString &Current);

// True when a volume belongs to a device kind (0 removable disk, 1 CD, 2 network drive).
bool DriveMatchesKind(const TVolumeInfo &Volume, int DeviceKind);

class TfmMoveMyAlbum : public TLibForm {
    Q_OBJECT
public:
    explicit TfmMoveMyAlbum(int Mode);
    ~TfmMoveMyAlbum() override;

    int Mode;
    QGroupBox *PageMove, *PageImport, *PageProgress;
    QLabel *lblCurrent;
    QLineEdit *EditCurrent, *EditTarget;
    QPushButton *BtnSelFolder;
    QGroupBox *rgSrc;
    QRadioButton *rbSrc[3];
    QTreeWidget *lvDrives;
    QLineEdit *EditSavePath;
    QPushButton *BtnSelPath;
    QLabel *lblStatus;
    QProgressBar *ProgressBar1;
    QPushButton *BtnRefresh, *BtnOK, *BtnCancel;

    QString CurrentLocation; // by mode, trailing '/'
    QString AlbumFolder;     // mode 0
    int DeviceKind = 0;
    QList<TVolumeInfo> Drives; // the listed devices, parallel to lvDrives
    TFolderMover Mover;
    // The overwrite prompt, run on the window's thread.
    std::function<int(const QString &Source, const QString &Target)> AskOverwrite;
    bool Working() const { return FWorking; }

    void FormShow();
    void BtnOKClick();
    void BtnCancelClick();
    void rbSrcClick();
    void BtnSelFolderClick();
    void BtnSelPathClick();
    void ListImportDrives(int Kind);

protected:
    void FormCloseQuery(bool &CanClose) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void StartWork(const QStringList &Sources, const QString &Target);
    void WorkDone(bool Result, const QStringList &Sources, const QString &Target, const QString &Said);
    // Records the folders a work of mode M into Target changes; false when a value
    // could not be stored. Any thread.
    bool WriteMovedFolder(int M, const QString &Target) const;
    // What a finished work tells the user.
    static QString DoneText(int Mode, int Copied, int Skipped, const QString &Target);
    bool FWorking = false;
    bool FShown = false;
    std::thread FWorker;
};

// Mode 0 album folder, 1 import from a device, 2 user data folder, 3 database
// and cache; true when the window ended with OK.
bool ShowMoveFolderDialog(int Mode);

#pragma once
// Moving the album, user data or cache folder to a new place, and importing
// the pictures of a removable disk, CD or network drive into one folder.
// Moving always copies and then deletes, so a target on another file system
// works, and a source file goes only after its copy succeeded.
#include "core/uZyFolderMover.h"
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

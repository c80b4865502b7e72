#pragma once
// The favourites: a folder on disk (the favourites root) holding sub-folders
// and shortcuts to picture folders elsewhere. A shortcut is a symbolic link
// whose name ends in ".lnk". The dialogs add a folder, create a sub-folder,
// choose a move target and manage the favourites.
#include "platform/forms/TForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TVirtualExplorerTree;

class TFavorite {
public:
    // The root as the main window set it, without a trailing separator.
    void SetRoot(const QString &Path);
    QString GetRoot() const { return FRoot; }
    static bool IsShortcutFile(const QString &FileName);
    // The path is the root or lies below it (whole path components, case-sensitive).
    bool IsInsideRoot(const QString &Path) const;
    // The target of a ".lnk" name; empty otherwise or when it cannot be read.
    QString GetShortcutTarget(const QString &FileName, bool FullPath);
    // Reads the shortcut (a full path with FullPath, else relative to the root).
    bool ReadShortcut(const QString &FileName, bool FullPath);
    // 1 created, 0 not saved, -1 target inside the favourites root, -2 error.
    int CreateShortcut(const QString &Target, const QString &ShortcutFile);

    // The shortcut last read.
    QString TargetPath, WorkingFolder;

private:
    QString FRoot;
};

// The program's favourites (the main window sets the root).
TFavorite &Favorites();

// The first free name among Base + "/新建文件夹", then with 1, 2, ... after it.
QString FreeNewFolderName(const QString &Base);

// Add to favourites.
class TfmAddtoFavorite : public TForm {
    Q_OBJECT
public:
    explicit TfmAddtoFavorite(const QString &Folder, QWidget *Parent = nullptr);
    void FormActivate();
    void VETChange();
    void EdInputNameChange();
    void BtnNewFolderClick();
    void BtnOKClick();

    QLabel *Label1;
    QLineEdit *EdInputName, *EdCreatePos;
    TVirtualExplorerTree *VET;
    QPushButton *BtnNewFolder, *BtnOK, *BtnExit;
    // The chosen location's full path.
    QString Location;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    bool FActivated = false;
};

// Create a sub-folder of the favourites.
class TfmFavoriteCreateFolder : public TForm {
    Q_OBJECT
public:
    explicit TfmFavoriteCreateFolder(QWidget *Parent = nullptr);
    void VETChange();
    void UpdateButtons();
    void BtnCreateClick();

    QLineEdit *EdInputName, *EdCreatePos;
    TVirtualExplorerTree *VET;
    QPushButton *BtnCreate, *BtnExit;
    QString Location;

protected:
    void showEvent(QShowEvent *Event) override;
};

// Choose the folder to move a favourite into.
class TfmFavoriteMove : public TForm {
    Q_OBJECT
public:
    explicit TfmFavoriteMove(const QString &Source, QWidget *Parent = nullptr);
    void BtnCreateFolderClick();
    void BtnOKClick();

    TVirtualExplorerTree *VET;
    QPushButton *BtnCreateFolder, *BtnOK, *BtnExit;
    QString Source, Target;

protected:
    void showEvent(QShowEvent *Event) override;
};

// The favourites manager.
class TfmFavoriteManage : public TForm {
    Q_OBJECT
public:
    explicit TfmFavoriteManage(QWidget *Parent = nullptr);
    void VETChange();
    void ShowEntryInfo(const QString &Path);
    void BtnCreateFolderClick();
    void BtnMoveClick();
    void BtnRenameClick();
    void BtnDeleteClick();

    TVirtualExplorerTree *VET;
    QLabel *LabelInfo1, *LabelInfo2;
    QPushButton *BtnCreateFolder, *BtnMove, *BtnRename, *BtnDelete, *BtnClose;
    QString Selected;
    // The move target chooser (the move dialog by default); replaceable by tests.
    std::function<bool(const QString &Source, QString &Target)> ChooseMoveTarget;

protected:
    void showEvent(QShowEvent *Event) override;
};

bool ShowAddToFavoriteDialog(const QString &Folder);
bool ShowFavoriteCreateFolderDialog();
bool ShowFavoriteMoveDialog(const QString &Source, QString &Target);
bool ShowFavoriteManageDialog();

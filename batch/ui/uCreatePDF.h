#pragma once
// The PDF window "创建PDF": an ordered list of pictures written into one PDF
// document by the image-processing object, optionally opened afterwards.
//
// Settings: "Ovix2.ini" of the program folder, [PDF] Preview.
// Main thread only.
#include "platform/forms/TForm.h"

#include <QStringList>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;
class TZyImage;

class TfmCreatePDF : public TForm {
    Q_OBJECT
public:
    explicit TfmCreatePDF(QWidget *Parent = nullptr);

    QToolBar *tbSelType = nullptr;
    QToolButton *tBtnAdd = nullptr;
    QMenu *PopupPic = nullptr;
    QAction *NAddFiles = nullptr, *NAddFolder = nullptr, *NAddFolderSub = nullptr;
    QAction *tBtnDel = nullptr, *tBtnFirst = nullptr, *tBtnUp = nullptr, *tBtnDown = nullptr, *tBtnLast = nullptr,
            *tBtnOK = nullptr, *tBtnReturn = nullptr;
    QWidget *PanelList = nullptr;
    QTreeWidget *lvImageList = nullptr;
    QLabel *Label2 = nullptr;
    QWidget *PanelImage = nullptr;
    TZyImage *Image1 = nullptr;
    QWidget *PanelPrompt = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QCheckBox *cbPreview = nullptr;

    // Replaceable by tests: the picture picker, the folder picker, the save
    // dialog and the shell's open verb.
    std::function<QStringList()> ChooseFiles;
    std::function<bool(QString &Folder)> ChooseFolder;
    // Asked with the folder of the first picture, where the dialog opens.
    std::function<QString(const QString &Folder)> ChooseTarget;
    std::function<void(const QString &FileName)> OpenDocument;

    QStringList Files() const;
    // Appends a row unless the path is listed already; false then or when the
    // file does not exist.
    bool AddFile(const QString &FileName);
    // Each line that names an existing picture file not listed yet; the
    // first row is selected afterwards.
    void AddFileList(const QString &FileList);
    void UpdateCaption();
    void AddFilesClick();
    // Tag 0: the folder's pictures, 1: with its sub-folders.
    void AddFolderClick(int Tag);
    void DeleteClick();
    // Tags 0 first, 1 up, 2 down, 3 last.
    void MoveClick(int Tag);
    void ListSelectionChanged();
    void OKClick();
    bool Writing() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// Opens the PDF window on a newline-separated list of paths (may be empty).
void ShowCreatePDFDialog(const QString &FileList);

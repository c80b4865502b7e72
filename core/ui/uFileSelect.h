#pragma once
// The shared picture picker: a folder tree, a thumbnail or details list of
// the folder's files of one kind, a type box, and in multi-select mode check
// boxes on the rows with a box listing the chosen files.
//
// Settings: "Ovix2.ini" of the program folder, [FileSel] Width, Height,
// WidthL, SelFileType, SelFileFolder, SelFileView.
#include "platform/forms/TForm.h"
#include "platform/rtl/StringList.h"

#include <QStringList>

class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QComboBox;
class QToolButton;
class QAction;
class TShellFolderTree;
class TVirtualExplorerListviewEx;
struct TExplorerNode;
struct TNamespace;

// The all-pictures filter: 41 caption and mask pairs; item 0 is every file of the kind.
extern const QString OpenPictureFilter;

class TfmFileSelect : public TForm {
    Q_OBJECT
public:
    explicit TfmFileSelect(QWidget *Parent = nullptr);
    ~TfmFileSelect() override;

    QSplitter *bsSkinSplitter1, *SplitterLeft;
    TShellFolderTree *VET;
    TVirtualExplorerListviewEx *MyFileLB;
    QComboBox *cbFilter;
    QGroupBox *bsSkinGroupBox1;
    QPlainTextEdit *MemoSelect;
    QToolButton *tBtnDesktop, *tBtnMyComputer, *tBtnNetNeighbor;
    QToolButton *tBtnSelAll, *tBtnUnselAll, *tBtnReverseSel, *ToolButton1;
    QMenu *PopupView;
    QAction *NView0, *NView4, *NView5;
    QPushButton *tBtnOK, *BtnCancel, *Button1;

    // Steps of SelectPictureFiles before the dialog runs.
    void Setup(const QString &StartFolder, const QString &Filter, bool MultiSelect, int Kind);
    // After it: Files (cleared) gets the chosen names when accepted; the
    // remembered values are taken. True when Files is not empty.
    bool Finish(int ModalResult, TStringList &Files);

    void FormCreate();
    void FormDestroy();
    void BtnOKClick();
    void BtnCancelClick();
    void cbFilterChange();
    void MyFileLBInitNode(TExplorerNode *Node);
    void MyFileLBEnumFolder(const TNamespace &NS, bool &Allow);
    void MyFileLBShellExecute(TExplorerNode *Node, bool &Allow);
    void MyFileLBThumbsDrawBefore(QPainter *Canvas, const QRect &ImageRect, const QRect &DetailsRect);
    void tBtnDesktopClick(int Number);
    void MyFileLBChange();
    void tBtnSelAllClick(int Number);
    void MyFileLBMouseUp();
    void MyFileLBKeyUp();
    void VETChange();
    void VETEditing(const QString &Path, bool &Allow);
    void MyFileLBDblClick();
    void NView0Click(int Number);
    void ToolButton1Click();

    // The chosen-files box from the list: checked rows' names (multi-select)
    // or the selected file's path.
    void UpdateSelectMemo();
    QStringList ChosenLines() const;
    bool MultiSelect() const { return FMultiSelect; }
    const QStringList &Masks() const { return FMasks; }
    int ViewNumber() const;
    QString SettingsFile() const;

private:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void FillFilter(const QString &Filter);
    QStringList FMasks;
    bool FMultiSelect = false;
    int FKind = 0;
    // Remembered: root, folder, view.
    int FSelFileType = 0;
    QString FSelFileFolder;
    int FSelFileView = 0;
    int FWidthL = 202;
};

// Shows the picker modally. StartFolder empty: the remembered folder, else the
// user's pictures folder (home when there is none). Kind 1: known file types;
// 2: pictures; other: every file.
// Files gets the ANSI-safe full names of the chosen files. True when the user
// accepted and Files holds at least one name.
bool SelectPictureFiles(const QString &StartFolder, const QString &Filter, bool MultiSelect, TStringList &Files,
                        int Kind);

#pragma once
// The options dialog: browsing, viewing and saving settings, and the file
// associations of the picture types. The settings records of the main window
// hold what it edits; the mouse habits and the two prompts are written at once.
#include "browser/uFileAssociation.h"
#include "platform/forms/TForm.h"

#include <QGroupBox>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

// A group box of radio buttons with an item index (-1: none chosen).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString &Caption, const QStringList &Items, QWidget *Parent);
    int ItemIndex() const;
    void SetItemIndex(int Index);
    int Count() const;
    QButtonGroup *Buttons;
};

class TfmSetup : public TForm {
    Q_OBJECT
public:
    explicit TfmSetup(QWidget *Parent = nullptr);
    ~TfmSetup() override;

    void LoadSettings();
    void LoadFileTypeStates();
    void ApplyFileTypes();
    void BtnBrowRunDirSelClick();
    void BtnDefaultClick();
    void BtnOKClick();
    void ShowQualityText();
    // "全选", "全不选", "常用".
    void TickAll(bool Ticked);
    void TickCommon();
    // Row of the file-type list: its tick now and at opening.
    bool RowTicked(int Row) const;
    void SetRowTicked(int Row, bool Ticked);
    bool RowTickedAtOpening(int Row) const;

    QTabWidget *PageControl1;
    TRadioGroup *rgBrowRunFolder;
    QLineEdit *EditBrowRunDir;
    QPushButton *BtnBrowRunDirSel;
    QCheckBox *cbCommonExifDegree, *cbRAWHalfView, *cbUpdateAuto, *cbBrowHideFile, *cbBrowViewPreviewHint,
        *cbBrowFileType;
    QTreeWidget *lvFileType;
    QPushButton *BtnSelAll, *BtnSelNone, *BtnSelCommon;
    QRadioButton *rbQView, *rbOvixView;
    QLabel *LabelFirstRun;
    TRadioGroup *rgWheelAct, *rgClickAct, *rgDblAct;
    QSlider *SlideSaveQuality;
    QLabel *lblSaveQuality;
    QCheckBox *cbSaveExif, *cbPromptSave, *cbPromptRunOvix;
    QSpinBox *SpinWebCacheSize, *SpinSearchCacheSize;
    QPushButton *BtnOK, *BtnDefault, *BtnCancel;
    TdcFileAssociation *FileAssociation;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// Runs the dialog modally at Page (0 to 3, other values: 0). A non-empty Text
// leaves only the file-association page; Text other than one blank ticks the
// common rows. True when closed with OK.
bool ShowSetupDialog(int Page, const QString &Text, bool FirstRun);

// The quality text of a saving quality level 0 to 5.
QString SaveQualityText(int Level);

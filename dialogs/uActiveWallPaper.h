#pragma once
// The rotating-wallpaper settings ("Ovix.ini" [ActiveWall]).
#include "dialogs/uLibForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

class TfmActiveWallPaper : public TLibForm {
    Q_OBJECT
public:
    TfmActiveWallPaper();
    QCheckBox *cbActived;
    QWidget *PanelSet;
    QLineEdit *EditFolder;
    QPushButton *BtnFolderSel;
    QSpinBox *Interval;
    QComboBox *cbbViewType;
    QCheckBox *cbRestoreOldWP;
    QPushButton *BtnOK, *BtnCancel;

    void FormCreate();
    void cbActivedClick();
    void BtnFolderSelClick();
    void BtnOKClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// True when confirmed with OK (the settings are then written).
bool ShowActiveWallPaperDialog();

#pragma once
// The save-before-leaving prompt: 1 overwrite after moving the old file to the
// recycle bin, 6 overwrite (or plain save), 20 save a copy, 7 do not save, 2 cancel.
#include "dialogs/uLibForm.h"

class QCheckBox;
class QLabel;

class TfmPromptSave : public TLibForm {
    Q_OBJECT
public:
    // Mode 0 plain save, 2 save as, other values the full dialog.
    explicit TfmPromptSave(int Mode);
    QLabel *lblText;
    QPushButton *BtnCopy;
    QLabel *lblCopy;
    QPushButton *BtnOverwrite;
    QLabel *lblOverwrite;
    QCheckBox *cbKeepOri;
    QPushButton *BtnNoSave;
    QLabel *lblNoSave;
    QPushButton *BtnCancel;
    QLabel *lblCancel;
    int Answer = 2;

    void BtnCopyClick();
    void BtnOverwriteClick();
};

int ShowPromptSaveDialog(const QString &Caption, const QString &Text, int Mode);

#pragma once
// The question box that can remember its answer ("Ovix2.ini" [PromptSave]).
#include "dialogs/uLibForm.h"

class QCheckBox;
class QLabel;

class TfmPrompt : public TLibForm {
    Q_OBJECT
public:
    TfmPrompt();
    QLabel *lblText;
    QCheckBox *cbNotPrompt;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
};

// 1 OK (Yes), 2 Cancel (No); the remembered answer without a window when the
// question is switched off (Kind 1: only a remembered 1). Kind 4 offers Yes and No.
int ShowPromptDialog(const QString &Caption, const QString &Text, int PromptId, int Kind);

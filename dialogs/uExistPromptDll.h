#pragma once
// The overwrite prompt of the album move: 0 overwrite, 1 overwrite all, 2 skip,
// 3 skip all, 4 back up, 5 back up all, 6 cancel (also when closed).
#include "dialogs/uLibForm.h"

class QLabel;

class TfmExistPrompt : public TLibForm {
    Q_OBJECT
public:
    TfmExistPrompt(const QString &Source, const QString &Target, bool AllowAll);
    QLabel *lblTarget;
    QLabel *lblSource;
    QLabel *lblSourceTitle;
    QPushButton *BtnOverwrite, *BtnOverwriteAll, *BtnSkip, *BtnSkipAll, *BtnBackup, *BtnBackupAll, *BtnCancel;
    int Answer = 6;
};

// The product title of the prompt's caption and the about box.
extern const QString ProductTitle;

int ShowExistPromptDialog(const QString &Source, const QString &Target, bool AllowAll);

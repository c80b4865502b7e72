#pragma once
// The capture file-name prefix dialog.
#include "dialogs/uLibForm.h"

class QLabel;
class QLineEdit;

class TfmCapNameFormat : public TLibForm {
    Q_OBJECT
public:
    TfmCapNameFormat(const QString &Prefix, const QString &Extension);
    QLineEdit *EditPrefix;
    QLabel *lblSample;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QString Prefix;

    void EditPrefixChange();
    void BtnOKClick();

private:
    QString FExtension;
};

// The characters a prefix may not hold.
extern const AnsiString ForbiddenPrefixChars;
// The prefix in force after the dialog (Prefix when cancelled).
QString ShowCapNameFormatDialog(const QString &Prefix, const QString &Extension);

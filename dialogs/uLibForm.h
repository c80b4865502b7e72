#pragma once
// Base of the library's dialogs: a form owned by the host's window, with its
// own skin data, a body widget for the controls, and Esc as Cancel.
#include "dialogs/uDllSkin.h"
#include "platform/forms/TForm.h"

class QPushButton;

class TLibForm : public TForm {
    Q_OBJECT
public:
    explicit TLibForm(const QString &Name, const QString &Caption);
    ~TLibForm() override;

    // The skin of this dialog.
    TSkinData bsSD;

protected:
    // Loads the skin (after the controls exist, so labels can take its colour).
    void ApplySkin(bool RecolourLabels) { ApplyDialogSkin(this, bsSD, RecolourLabels); }
    // A button named and captioned; with a ModalResult it closes the form with it.
    QPushButton *NewButton(const QString &Name, const QString &Caption, int Result = mrNone);
    QWidget *Body;
};

// The ini file of that name in the library's program folder.
QString LibIniFile(const char *Name);

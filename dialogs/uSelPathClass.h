#pragma once
// The type-and-file picker: a sub-folder of a folder (the type), a file name
// and an extension give a path that does not exist yet.
#include "dialogs/uLibForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

class TfmSelPathClass : public TLibForm {
    Q_OBJECT
public:
    TfmSelPathClass(const QString &Caption, const QString &Prompt, const QString &Folder, const QString &FileName,
                    const QString &ExtList);
    QLabel *lblPrompt;
    QListWidget *lbClass;
    QLineEdit *EditFileName;
    QComboBox *cbbExt;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QString Chosen;

    void BtnOKClick();

private:
    QString FFolder;
};

// Folder + type + "/" + the name with the chosen extension, numbered 1, 2, ...
// before the extension while such a file exists.
QString FreeClassFilePath(const QString &Folder, const QString &Type, const QString &FileName, const QString &Ext);
// The chosen path; empty when cancelled or when Folder has no sub-folder.
QString ShowSelPathClassDialog(const QString &Caption, const QString &Prompt, const QString &Folder,
                               const QString &FileName, const QString &ExtList);

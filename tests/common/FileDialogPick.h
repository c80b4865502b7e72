#pragma once
// Chooses a path in an open file dialog the way a user who types it does.
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

// selectFile() leaves the name field as it is while the field has the focus, and
// whether it has it depends on when the window became active: a dialog accepted
// then takes the old name (and may stop at its own "not found" box). The field
// gets the whole path instead, which the dialog takes as it stands.
inline void TypeIntoFileDialog(QFileDialog *Dialog, const QString &Path)
{
    const QFileInfo Info(Path);
    Dialog->setDirectory(Info.absolutePath());
    if (auto *Edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        Edit->setText(Info.absoluteFilePath());
    else
        Dialog->selectFile(Path);
}

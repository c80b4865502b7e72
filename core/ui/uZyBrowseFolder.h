#pragma once
// The folder picker every dialog uses: a modal folder browser centred on the screen,
// opening at a start folder, remembering the last choice in "Ovix2.ini" [SelPath]
// LastSel. Main thread only.
#include "platform/rtl/AnsiString.h"
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class QFileDialog;

class TBrowseFolderDlg : public QObject {
    Q_OBJECT
public:
    explicit TBrowseFolderDlg(QObject *Owner = nullptr);
    ~TBrowseFolderDlg() override;

    // Runs the browser modally (other windows disabled, the active window active again
    // afterwards). True when the user pressed OK; the folder is then in FFolderName.
    bool Execute();

    // The text shown as the dialog's title (none when empty).
    AnsiString FDialogText;
    // The start folder before Execute (selected when it exists), the choice after it.
    QString FFolderName;

    // The dialog while Execute runs, nullptr otherwise.
    QFileDialog *Dialog() const { return FDialog; }

private:
    QFileDialog *FDialog = nullptr;
};

// The folder last chosen in the browser; empty when none was.
QString LastSelectedFolder();
// Shows the browser at StartFolder (or the remembered LastSel when empty) with Caption.
// True when a folder was chosen: Folder holds it and LastSel is updated. A cancelled
// dialog changes neither.
bool SelectFolder(const QString &StartFolder, const QString &Caption, QString &Folder);

// Moves R into a screen of the given size: pulled left by what sticks out on the right,
// then right to 0 when its left edge is negative; the same for bottom and top.
QRect MoveRectIntoScreen(QRect R, QSize Screen);

#include "core/ui/uZyBrowseFolder.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/UserPath.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>

namespace {

// The folder typed into the name field is the choice. While keys arrive the
// dialog's completer and directory model move the list's selection, and the
// dialog writes the selected names back into the field ("w", or
// "\"w\" \"other\"") whenever it thinks the field is not being typed in; its
// own accept then prefers the selection (the start folder) over the text. So
// the keys the field gets are played into a field of our own as well, which
// holds what was typed whatever the dialog wrote; a click or a key in the
// lists makes a row the choice again.
class TFolderChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString Chosen;

    void accept() override
    {
        const QString Typed = FTyping ? FTyped.text().trimmed() : QString();
        if (Typed.isEmpty()) {
            QFileDialog::accept();
            if (result() == Accepted)
                Chosen = selectedFiles().value(0);
            return;
        }
        QString Path = Typed;
        if (Path == QLatin1String("~") || Path.startsWith(QLatin1String("~/")))
            Path = QDir::homePath() + Path.mid(1);
        else if (QFileInfo(Path).isRelative())
            Path = directory().absolutePath() + QLatin1Char('/') + Path;
        Path = ResolveUserPath(Path);
        if (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
            Path.chop(1);
        const QFileInfo Info(Path);
        if (!Info.isDir()) {
            ShowInfoBox(Info.exists() ? QStringLiteral("“%1”不是文件夹，请重新输入或选择文件夹。").arg(Path)
                                      : QStringLiteral("文件夹“%1”不存在，请重新输入或选择文件夹。").arg(Path));
            return;
        }
        Chosen = Path;
        QDialog::accept();
    }

protected:
    void showEvent(QShowEvent *Event) override
    {
        QFileDialog::showEvent(Event);
        if (FEdit)
            return;
        FEdit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!FEdit)
            return;
        FEdit->installEventFilter(this);
        // While the completer's list is up it takes the keys and hands them to
        // the field past its filters; a completion picked there is typed text.
        if (QCompleter *Completer = FEdit->completer()) {
            FPopup = Completer->popup();
            FPopup->installEventFilter(this);
            // The field took the completion first (connected before this).
            connect(Completer, qOverload<const QString &>(&QCompleter::activated), this,
                    [this] { FTyped.setText(FEdit->text()); });
        }
        // The lists of the dialog, not the completer's popup (a window of its own).
        for (QAbstractItemView *View : findChildren<QAbstractItemView *>()) {
            if (View->window() != this)
                continue;
            View->installEventFilter(this);
            View->viewport()->installEventFilter(this);
        }
    }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        const QEvent::Type Type = Event->type();
        if ((Watched == FEdit || Watched == FPopup) && (Type == QEvent::KeyPress || Type == QEvent::InputMethod)) {
            if (Type == QEvent::KeyPress) {
                const int Key = static_cast<QKeyEvent *>(Event)->key();
                if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape)
                    return QFileDialog::eventFilter(Watched, Event);
            }
            if (!FTyping) {
                // Typing starts from the field as it shows.
                FTyping = true;
                FTyped.setText(FEdit->text());
                if (FEdit->hasSelectedText())
                    FTyped.setSelection(FEdit->selectionStart(), int(FEdit->selectedText().size()));
                else
                    FTyped.setCursorPosition(FEdit->cursorPosition());
            }
            QCoreApplication::sendEvent(&FTyped, Event);
            Event->setAccepted(false);
        } else if (Watched != FEdit && Watched != FPopup && (Type == QEvent::MouseButtonPress || Type == QEvent::KeyPress)) {
            // A row chosen in a list (the sidebar included) is the choice again.
            FTyping = false;
        }
        return QFileDialog::eventFilter(Watched, Event);
    }

private:
    QLineEdit *FEdit = nullptr;
    QWidget *FPopup = nullptr;
    QLineEdit FTyped;
    bool FTyping = false;
};

} // namespace

TBrowseFolderDlg::TBrowseFolderDlg(QObject *Owner) : QObject(Owner) {}

TBrowseFolderDlg::~TBrowseFolderDlg() = default;

bool TBrowseFolderDlg::Execute()
{
    QPointer<QWidget> Active = QApplication::activeWindow();
    TFolderChooser Box(nullptr, AnsiToWide(FDialogText));
    Box.setFileMode(QFileDialog::Directory);
    Box.setOption(QFileDialog::ShowDirsOnly, true);
    Box.setOption(QFileDialog::DontUseNativeDialog, true);
    Box.setWindowModality(Qt::ApplicationModal);

    // Opens at the desktop (the home folder without one); an existing start folder is
    // selected in its parent.
    const QFileInfo Start(FFolderName);
    if (!FFolderName.isEmpty() && Start.isDir()) {
        const QString Path = Start.absoluteFilePath();
        Box.setDirectory(Start.absolutePath());
        Box.selectFile(Path);
    } else {
        const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        Box.setDirectory(QFileInfo(Desktop).isDir() ? Desktop : QDir::homePath());
    }

    // Centred on the screen and kept fully inside it.
    Box.adjustSize();
    if (QScreen *Screen = QGuiApplication::primaryScreen()) {
        const QRect Area = Screen->geometry();
        QRect R(QPoint(0, 0), Box.frameGeometry().size());
        R.moveTo((Area.width() - R.width()) / 2, (Area.height() - R.height()) / 2);
        Box.move(Area.topLeft() + MoveRectIntoScreen(R, Area.size()).topLeft());
    }

    FDialog = &Box;
    const bool Chosen = Box.exec() == QDialog::Accepted;
    FDialog = nullptr;
    if (Active)
        Active->activateWindow();

    // Accepted past the chooser's own accept: the dialog's selection stands.
    if (Chosen && Box.Chosen.isEmpty())
        Box.Chosen = Box.selectedFiles().value(0);
    if (!Chosen || Box.Chosen.isEmpty())
        return false;
    FFolderName = Box.Chosen;
    return true;
}

QString LastSelectedFolder()
{
    try {
        TmhQuickIni Ini(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini"));
        return AnsiToWide(Ini.ReadString("SelPath", "LastSel", AnsiString()));
    } catch (const Exception &) {
        return QString();
    }
}

bool SelectFolder(const QString &StartFolder, const QString &Caption, QString &Folder)
{
    const QString IniName = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
    const QString Start = StartFolder.isEmpty() ? LastSelectedFolder() : StartFolder;

    TBrowseFolderDlg Dlg(qApp);
    Dlg.FDialogText = WideToAnsi(Caption);
    Dlg.FFolderName = Start;
    if (!Dlg.Execute() || Dlg.FFolderName.isEmpty())
        return false;

    // The settings file holds the real folder: GBK bytes, or UTF-8 behind its mark.
    Folder = Dlg.FFolderName;
    try {
        TmhQuickIni Ini(IniName);
        Ini.WriteString("SelPath", "LastSel", PathToStoredText(Folder));
    } catch (const Exception &) {
    }
    return true;
}

QRect MoveRectIntoScreen(QRect R, QSize Screen)
{
    if (R.x() + R.width() > Screen.width())
        R.moveLeft(R.x() - (R.x() + R.width() - Screen.width()));
    if (R.x() < 0)
        R.moveLeft(0);
    if (R.y() + R.height() > Screen.height())
        R.moveTop(R.y() - (R.y() + R.height() - Screen.height()));
    if (R.y() < 0)
        R.moveTop(0);
    return R;
}

#include "core/ui/uZyBrowseFolder.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>

TBrowseFolderDlg::TBrowseFolderDlg(QObject *Owner) : QObject(Owner) {}

TBrowseFolderDlg::~TBrowseFolderDlg() = default;

bool TBrowseFolderDlg::Execute()
{
    QPointer<QWidget> Active = QApplication::activeWindow();
    QFileDialog Box(nullptr, AnsiToWide(FDialogText));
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

    if (!Chosen)
        return false;
    const QStringList Files = Box.selectedFiles();
    if (Files.isEmpty())
        return false;
    FFolderName = Files.first();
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

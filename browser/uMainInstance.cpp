// The main window as the program's mailbox: requests of other instances and programs,
// dropped files and the end of the desktop session.
#include "viewer/uView.h"
#include "core/ui/MyZyImage.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "core/uStartPicture.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyMessageLib.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "platform/files/UserPath.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QTimer>

#include <utility>

namespace {

// "&" + two fields each ended by ",", then a number: 2 for an integer of 0 or more.
int AnswerAmpersand(const QString &Text)
{
    const qsizetype First = Text.indexOf(QLatin1Char(','), 1);
    if (First < 0)
        return 0;
    const qsizetype Second = Text.indexOf(QLatin1Char(','), First + 1);
    if (Second < 0)
        return 0;
    return StrToIntDef(Text.mid(Second + 1), -1) >= 0 ? 2 : 0;
}

} // namespace

int TfmMain::WMCopyData(const QByteArray &Data)
{
    // ANSI, or a name outside the code page as UTF-8 behind its mark.
    QByteArray Unreadable;
    const QString Text = CopyDataTextToWide(Data, Unreadable);
    if (Tag() == -1)
        return 0;
    if (DllLoaded() || IsOtherFormOpen()) {
        // A dialog is open: the questions are answered, the requests are taken
        // and carried out once it has closed (a second start does not start a
        // second program meanwhile).
        if (Text.startsWith(QLatin1Char('&')))
            return AnswerAmpersand(Text);
        // The window the program waits on comes forward as the program's own.
        if (Text == QLatin1String("!") && FrontForm && QApplication::activeModalWidget() == FrontForm) {
            NTrayOpenClick();
            return 1;
        }
        if (Text != QLatin1String("@"))
            TakeAfterDialogs(Data);
        return 1;
    }
    if (!Unreadable.isEmpty()) {
        // A path whose bytes are no text: decoded it would name its look-alike.
        const QString Message = UnreadableNamesMessage({EscapedPathIn(Unreadable)});
        QTimer::singleShot(0, this, [Message] { ShowInfoBox(Message); });
        return 1;
    }
    if (Text.isEmpty())
        return 0;
    switch (Text[0].unicode()) {
    case '!':
        NTrayOpenClick();
        return 1;
    case '#':
        ShowOptionsDialog(GetTag(MenuFileAssociation));
        return 1;
    case '&':
        return AnswerAmpersand(Text);
    case '@':
        return 1;
    default:
        break;
    }

    // A path, as the system resolves it ("link/.." is above the link's target).
    // The view window with unsaved edits takes it after its own save question
    // (the edits are never replaced unasked); the answer goes back first.
    const QString Path = ResolveUserPath(Text);
    if (ViewWindowShown() && HasUndoSteps(fmView->UndoList)) {
        QTimer::singleShot(0, this, [Path] {
            if (fmView && ViewWindowShown())
                fmView->OpenPictureFile(Path, -99);
        });
        return 1;
    }
    const bool IsFolder = WideDirectoryExists(Path);
    if (!IsFolder && IsInInternetCache(Path, false))
        return 0;
    if (!IsFolder) {
        // The sender is answered at once and ends; the picture opens right after.
        // The view window's decode of it starts now, on a thread, while the
        // lists follow the file; the open takes it.
        if (fmView)
            fmView->BeginReducedFirst(Path);
        QTimer::singleShot(0, this, [this, Path] {
            if (Tag() != -1)
                OpenHandedOverFile(Path);
            // Not taken (another size mode, a picture that did not open): it goes.
            DropStartPicture();
        });
        return 1;
    }
    AddToHistory = false;
    if (!IsInInternetCache(Path, false) && FrontForm == this && PageFolder->currentIndex() == 0) {
        MyFileLB->BrowseTo(Path);
        OvixConfig.BrowseFolder = Path;
        AddToHistory = true;
        AddFolderToHistory(Path);
    }
    hide();
    NTrayOpenClick();
    AddToHistory = true;
    return 1;
}

void TfmMain::TakeAfterDialogs(const QByteArray &Data)
{
    // Bounded: each one is a start of the user's.
    if (FAfterDialogs.size() >= 64)
        return;
    FAfterDialogs << Data;
    if (!FAfterDialogsTimer) {
        FAfterDialogsTimer = new QTimer(this);
        FAfterDialogsTimer->setInterval(200);
        connect(FAfterDialogsTimer, &QTimer::timeout, this, [this] {
            if (Tag() != -1 && (DllLoaded() || IsOtherFormOpen()))
                return;
            FAfterDialogsTimer->stop();
            const QList<QByteArray> Waiting = std::exchange(FAfterDialogs, {});
            if (Tag() != -1)
                for (const QByteArray &Request : Waiting)
                    WMCopyData(Request);
        });
    }
    FAfterDialogsTimer->start();
}

void TfmMain::OpenHandedOverFile(const QString &Path)
{
    AddToHistory = false;
    if (MenuRefresh->isEnabled() && PageFolder->currentIndex() == 0 && MyFileLB->Active())
        MyFileLB->RefreshFolder();
    if (fmView) {
        fmView->Image1->DraftNextScale();
        // The picture's frame is not held up by the effect samples.
        fmView->QuickPanelsAfterNextFrame();
        fmView->OpenPictureFile(Path, -99);
    }
    qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
    OvixConfig.BrowseFolder = Slash <= 0 ? QStringLiteral("/") : Path.left(Slash);
    AddToHistory = true;
    AddFolderToHistory(OvixConfig.BrowseFolder);
    if (!ViewWindowShown()) {
        if (fmView) {
            // Opened as a double click opens the previewed file; a file that
            // does not load is reported by the view window.
            FrameImageView1->FileName = Path;
            if (fmView->ViewMode == 2)
                fmView->ShowViewWindow(-1, Path);
            else
                FileLBDblClick();
        } else if (PageFolder->currentIndex() == 0) {
            // Without a view window the folder of the file is shown.
            MyFileLB->BrowseTo(OvixConfig.BrowseFolder);
        }
    }
    hide();
    NTrayOpenClick();
    AddToHistory = true;
}

int TfmMain::WMMailbox(const QByteArray &Text)
{
    const auto Posted = ParsePostedMessage(Text);
    if (!Posted)
        return WMCopyData(Text);
    // The updaters post these before they replace the program's files.
    constexpr int BringToFront = 0x1400, RemoteExit = 0x1401;
    const int Msg = Posted->Msg;
    if (Msg != BringToFront && Msg != RemoteExit)
        return 0;
    QTimer::singleShot(0, this, [this, Msg] {
        if (Msg == BringToFront)
            WMBringToFront();
        else
            WMRemoteExit();
    });
    return 1;
}

void TfmMain::WMBringToFront()
{
    QWidget *Front = FrontForm ? FrontForm : this;
    Front->raise();
    Front->activateWindow();
}

int TfmMain::WMRemoteExit()
{
    NTrayExitClick();
    // 1 only when the program is really ending (the view window's kept edits
    // leave ExitMode at 0 or at its asking state 2).
    return ExitMode == 1 ? 1 : 0;
}

void TfmMain::WMDropFiles(const QStringList &Names)
{
    for (const QString &Name : Names) {
        try {
            if (IsKnownFileType(WideToAnsiPath(Name))) {
                if (fmView)
                    fmView->OpenPictureFile(Name, 0);
                break;
            }
        } catch (...) {
            break;
        }
    }
}

bool TfmMain::WMQueryEndSession()
{
    NTrayExitClick();
    return ExitMode == 1;
}

void TfmMain::NTrayOpenClick()
{
    if (TrayIcon && GetTag(TrayIcon) > 0) {
        // Back from the tray: the rotation stops.
        ::SetTag(TrayIcon, 0);
        ApplicationEvents1Restore(false);
    }
    QWidget *Front = FrontForm ? FrontForm : this;
    // Back in the state it had before (a maximised window stays maximised).
    if (Front->isMinimized())
        Front->setWindowState(Front->windowState() & ~Qt::WindowMinimized);
    Front->show();
    Front->raise();
    Front->activateWindow();
}

QWidget *TfmMain::SetProgramFrontWindow(QWidget *Window)
{
    QWidget *Was = FrontForm;
    FrontForm = Window;
    return Was;
}

void TfmMain::SetProgramMinimized(QWidget *Window, bool Minimized)
{
    // The main window's own state watcher tells the program when the main
    // window itself is minimised or restored here.
    if (Minimized) {
        bool MainToo = false;
        for (QWidget *Other : {static_cast<QWidget *>(this), static_cast<QWidget *>(fmView)})
            if (Other && Other != Window && Other->isVisible() && !Other->isMinimized()) {
                MinimizedWithFront << Other;
                Other->showMinimized();
                MainToo |= Other == this;
            }
        if (!MainToo)
            ApplicationEvents1Minimize();
        return;
    }
    bool MainToo = false;
    const QList<QPointer<QWidget>> Others = std::exchange(MinimizedWithFront, {});
    for (const QPointer<QWidget> &Other : Others)
        if (Other && Other->isMinimized()) {
            Other->setWindowState(Other->windowState() & ~Qt::WindowMinimized);
            MainToo |= Other == this;
        }
    if (!MainToo)
        ApplicationEvents1Restore(false);
}

void TfmMain::NTrayExitClick()
{
    StopActiveWallpaper();
    // A view window in front exits through its own command, which asks about
    // unsaved edits first.
    if (FrontForm && FrontForm != this && ViewWindowShown())
        fmView->NExitClick();
    else
        BtnExitClick();
    if (ExitMode == 1)
        ExitCommitted = true;
}

bool TfmMain::IsOtherFormOpen() const
{
    // A window the program waits on (the album page window in front of the
    // browser): what it would open goes behind it, out of reach, and its
    // closing gives the front back to the browser.
    if (QApplication::activeModalWidget())
        return true;
    for (QWidget *Window : QApplication::topLevelWidgets()) {
        if (Window == this || Window == FrontForm || !Window->isVisible())
            continue;
        // Menus, tool tips and other pop-ups are not forms.
        const Qt::WindowType Type = Window->windowType();
        if ((Type == Qt::Window || Type == Qt::Dialog) && Window->contentsRect().height() > 35)
            return true;
    }
    return false;
}

void TfmMain::AddFolderToHistory(const QString &Folder)
{
    if (!AddToHistory || Folder.isEmpty() || Folder.startsWith(QLatin1Char(':'))) {
        AddToHistory = true;
        return;
    }
    while (FFolderHistory.size() > FFolderHistoryIndex + 1)
        FFolderHistory.removeLast();
    if (!FFolderHistory.isEmpty() && FFolderHistory.last() == Folder)
        return;
    FFolderHistory.append(Folder);
    FFolderHistoryIndex = int(FFolderHistory.size()) - 1;
}

void TfmMain::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent *Event)
{
    QList<TDropRefusal> Refused;
    const QStringList Names = FilesFromMimeData(Event->mimeData(), nullptr, &Refused);
    Event->acceptProposedAction();
    WMDropFiles(Names);
    // Named once the drop is over: the source waits for its end.
    if (!Refused.isEmpty())
        QTimer::singleShot(0, this, [Refused] { ShowInfoBox(RefusedItemsMessage(Refused)); });
}

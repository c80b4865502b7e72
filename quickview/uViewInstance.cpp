// The quick viewer's main block and its window's contact with the outside:
// the hand-over to a running viewer, its receiver, dropped files and the first
// activation.
#include "quickview/uViewMain.h"
#include "controls/uFrmFlash.h"

#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "platform/files/UserPath.h"
#include "platform/ipc/LocalMessages.h"

#include <QDragEnterEvent>
#include <QFile>
#include <algorithm>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

using namespace QView;

const QString QView::ViewWindowClass = QStringLiteral("OvixQView");

namespace {

// The exit message the updater posts to the suite's windows.
constexpr int RemoteExit = 0x1401;

// Paths here have no short forms to expand.
QString LongPath(const QString &Path) { return Path; }

void BringAppToFront(QWidget *Window)
{
    if (Window->isMinimized())
        Window->showNormal();
    Window->raise();
    Window->activateWindow();
}

} // namespace

AnsiString QView::HandOverText(const QString &File, int EntryIndex)
{
    return PathToCopyDataText(File) + "," + std::to_string(EntryIndex);
}

QString QView::HandOverTextToWide(const QByteArray &Data) { return CopyDataTextToWide(Data); }

QString QView::HandOverTextToWide(const QByteArray &Data, QByteArray &Unreadable)
{
    const QString Text = CopyDataTextToWide(Data, Unreadable);
    // The entry index behind the last comma is no part of the name.
    const qsizetype Comma = Unreadable.lastIndexOf(',');
    if (Comma >= 0) {
        const QByteArray Index = Unreadable.mid(Comma + 1).trimmed();
        bool Number = false;
        Index.toInt(&Number);
        if (Number && Index.size() <= 10)
            Unreadable.truncate(Comma);
    }
    return Text;
}

QString QView::UnreadableStartText(const QByteArray &Path)
{
    return QStringLiteral("无法打开该文件：文件名中含有无法识别的字符。\r\n\r\n") + EscapedPathIn(Path);
}

QString QView::StartFileOf(const QString &Decoded, const QByteArray &Given, QString &Refusal)
{
    Refusal.clear();
    if (Given.isEmpty())
        return ResolveUserPath(Decoded);
    // As the system resolves it: "link/.." is above the link's target.
    const QByteArray Raw = ResolveUserPath(Given);
    if (IsTextFileName(Raw))
        return FileNameText(Raw); // a leading U+FEFF kept

    // Shown as the file list shows such a name: its odd bytes escaped.
    Refusal = UnreadableStartText(Raw);
    return QString();
}

void QView::SplitHandOverText(const QString &Text, QString &File, int &EntryIndex)
{
    const qsizetype Comma = Text.lastIndexOf(QLatin1Char(','));
    EntryIndex = 0;
    if (Comma < 0) {
        File = Text;
        return;
    }
    File = Text.left(Comma);
    bool Number = false;
    const int Value = Text.mid(Comma + 1, 10).trimmed().toInt(&Number);
    EntryIndex = Number ? Value : 0;
}

QPoint QView::PlaceOnScreen(const QRect &Window, const QRect &Desk)
{
    const int Keep = std::min(80, Window.width());
    const int X = std::clamp(Window.left(), Desk.left() - Window.width() + Keep, Desk.right() + 1 - Keep);
    const int Y = std::clamp(Window.top(), Desk.top(), std::max(Desk.top(), Desk.bottom() + 1 - 40));
    return QPoint(X, Y);
}

QString QView::FolderOfPath(const QString &Path)
{
    const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
    if (Slash < 0)
        return Path;
    if (Slash == 0)
        return QStringLiteral("/");
    return Path.left(Slash + 1);
}

bool TfmView::ListenForHandOver()
{
    if (!FServer) {
        FServer = new TLocalMessageServer(this);
        FServer->OnMessage = [this](const QByteArray &Text) -> int {
            if (const auto Posted = ParsePostedMessage(Text)) {
                if (Posted->Msg != RemoteExit)
                    return 0;
                QTimer::singleShot(0, this, [this] { close(); });
                return 1;
            }
            return WMCopyData(Text);
        };
    }
    return FServer->IsListening() || FServer->Listen(ViewWindowClass);
}

int TfmView::WMCopyData(const QByteArray &Data)
{
    QByteArray Unreadable;
    const QString Text = HandOverTextToWide(Data, Unreadable);
    if (!Unreadable.isEmpty()) {
        // Decoded, the name would stand for its look-alike: refused as a start is.
        const QString Message = UnreadableStartText(Unreadable);
        QTimer::singleShot(0, this, [Message] { ShowInfoBox(Message); });
        return 1;
    }
    if (Text.isEmpty() || FModified)
        return 0;
    QString File;
    int Entry = 0;
    SplitHandOverText(Text, File, Entry);
    // The path as the system resolves it: "link/.." is above the link's target.
    File = ResolveUserPath(File);
    // A picture that is not there is refused: the starting viewer then opens it itself.
    if (!File.isEmpty() && FileTypeCodeOf(File) != 0 && !QFileInfo::exists(File))
        return 0;
    if (File.isEmpty()) {
        BringAppToFront(this);
        setFocus();
    } else {
        OpenByPath(LongPath(File), Entry);
    }
    if (isMinimized())
        showNormal();
    return 1;
}

void TfmView::OpenByPath(const QString &Path, int EntryIndex)
{
    if (FileTypeCodeOf(Path) != 0) {
        if (MovieShowing()) {
            FrameFlash1->StopMovie(false);
        }
        OpenExternalFile(Path, EntryIndex);
        return;
    }
    BrowseFolder(FolderOfPath(Path));
}

void TfmView::OpenExternalFile(const QString &Path, int EntryIndex)
{
    if (Path.isEmpty() || (isVisible() && AskSaveChanges() == 2))
        return;
    FModified = false;
    FFileList.clear();
    FArchivePath.clear();
    RequestOpen(Path, EntryIndex);
    ClearSwipe();
    BringAppToFront(this);
    setFocus();
}

void TfmView::DropFiles(const QStringList &Names)
{
    QString Chosen;
    for (const QString &Name : Names)
        if (FileTypeCodeOf(Name) != 0) {
            Chosen = Name;
            break;
        }
    OpenExternalFile(Chosen, 0);
}

void TfmView::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TfmView::dropEvent(QDropEvent *Event)
{
    QList<TDropRefusal> Refused;
    const QStringList Names = FilesFromMimeData(Event->mimeData(), nullptr, &Refused);
    Event->acceptProposedAction();
    DropFiles(Names);
    if (!Refused.isEmpty())
        QTimer::singleShot(0, this, [Refused] { ShowInfoBox(RefusedItemsMessage(Refused)); });
}

void TfmView::OpenStartFile()
{
    if (StartFile.isEmpty() || FStartFileOpened)
        return;
    FStartFileOpened = true;
    RequestOpen(LongPath(StartFile), StartEntry);
}

void TfmView::FormActivate()
{
    if (!FirstActivation)
        return;
    FirstActivation = false;
    setAcceptDrops(true);
    if (FStartOnTop)
        MenuTopClick();
    if (!StartFile.isEmpty())
        OpenStartFile();
    else
        MenuOpenClick();
}

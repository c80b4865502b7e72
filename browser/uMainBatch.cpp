// The main window's batch commands: the batch window on the selected files,
// on one task, or on every picture of the current folder (and its
// sub-folders).
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uMain.h"

#include "batch/ui/uBatchOperate.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/FolderPictures.h"
#include "platform/forms/Named.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

void ListPictureFilesInFolder(const QString &Folder, bool Deep, const TEnumOptions &Shown, QStringList &Files,
                              QStringList &Unreadable)
{
    TFolderPictureOptions Options;
    Options.Recursive = Deep;
    Options.HiddenFiles = Shown.HiddenFiles;
    Options.Sort = Shown.Sort;
    Options.Descending = Shown.Descending;
    Options.IsPicture = [](const QString &Name) { return IsPictureFile(WideToAnsiPath(Name)); };
    Files << CollectFolderPictures(Folder, Options, &Unreadable);
}

void TfmMain::CreateBatchCommands()
{
    auto Item = [this](QObject *Parent, const char *Name, const char *Caption, int Tag) {
        auto *A = Named(new QAction(QString::fromUtf8(Caption), Parent), Name);
        ::SetTag(A, Tag);
        connect(A, &QAction::triggered, this, [this, Tag] { tBtnBatchClick(Tag); });
        return A;
    };
    if (auto *Bar = findChild<QToolBar *>(QStringLiteral("bsSkinToolBar1"))) {
        tBtnBatch = Item(Bar, "tBtnBatch", "批量", 0);
        auto *Tasks = Named(new QMenu(this), "PopBatch");
        Tasks->addAction(Item(Tasks, "ToolButton2", "压缩", 1));
        Tasks->addAction(Item(Tasks, "ToolButton7", "转换", 2));
        Tasks->addAction(Item(Tasks, "ToolButton8", "文字", 4));
        Tasks->addAction(Item(Tasks, "ToolButton10", "水印", 5));
        tBtnBatch->setMenu(Tasks);
        Bar->addAction(tBtnBatch);
        if (auto *Button = qobject_cast<QToolButton *>(Bar->widgetForAction(tBtnBatch)))
            Button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    N37 = Item(MenuTool, "N37", "批量处理", 0);
    N37->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    MenuTool->insertAction(MenuSetup, N37);
    N55 = Item(PopupMenuFile, "N55", "批量处理", 0);
    PopupMenuFile->addAction(N55);
    QMenu *Folder = Named(PopupMenuFolder->addMenu(QStringLiteral("批量处理")), "NPopDirBatch");
    Folder->addAction(Item(Folder, "NPopDirBatch1", "当前文件夹", 1001));
    Folder->addAction(Item(Folder, "NPopDirBatch2", "当前文件夹及子文件夹", 1002));
}

void TfmMain::tBtnBatchClick(int Tag)
{
    QStringList Files;
    int Task = Tag;
    const int Page = PageFolder ? PageFolder->currentIndex() : 0;
    if (Tag == 1001 || Tag == 1002) {
        if (RefuseUnreadableFolder())
            return;
        QString Folder = Page == 0 ? VET->SelectedPath() : Page == 3 ? GetFileListFolder() : OvixConfig.BrowseFolder;
        QStringList Unreadable;
        ListPictureFilesInFolder(Folder, Tag == 1002, MyFileLB->EnumOptions(), Files, Unreadable);
        Task = 0;
        if (!Unreadable.isEmpty())
            ShowInfoBox(UnreadableNamesLeftOutMessage(QStringLiteral("处理"), Unreadable));
    } else {
        if (RefuseUnreadableSelection())
            return;
        GetSelectedFilesW(Files);
    }
    QString Start = Page == 0 ? VET->SelectedPath() : OvixConfig.BrowseFolder;
    DisableChangeNotify();
    ShowBatchOperateDialog(nullptr, MyFileLB->Color(), Start, Task, Files);
    EnableChangeNotify();
    MenuRefreshClick(MenuRefresh);
}

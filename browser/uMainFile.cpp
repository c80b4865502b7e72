// File and folder commands of the main window: menu enabling, new picture
// and folder, open, external programs, clipboard, copy/move to, delete,
// rename, selection, favourites and the batch turn of selected pictures.
#include "online/uSearchEngines.h"
#include "viewer/uView.h"
#include "batch/ui/uBatchRename.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uFavorite.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "codecs/jpegcodec.h"
#include "codecs/jpegfile.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyDllLib.h"
#include "core/uZyImageProc.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "platform/forms/TimerPool.h"
#include "platform/graphics/Bitmap.h"
#include "platform/forms/Named.h"
#include "browser/uMenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

QAction *AddButton(QToolBar *Bar, const char *Name, const QString &Caption, int Tag = 0)
{
    QAction *Item = Named(Bar->addAction(Caption), Name);
    ::SetTag(Item, Tag);
    return Item;
}

bool ClipboardHasFiles()
{
    return !FilesFromMimeData(QApplication::clipboard()->mimeData()).isEmpty();
}

// The desktop's trash folder (the folder tree's Recycle Bin).
bool IsRecycleFolder(const QString &Path)
{
    return !Path.isEmpty() &&
           QDir::cleanPath(Path) ==
               QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                               QStringLiteral("/Trash/files"));
}

} // namespace

void TfmMain::CreateFileCommands()
{
    // 文件: new, open, external programs (before "退出").
    MenuNew = Named(new QMenu(QStringLiteral("新建"), MenuFile), "MenuNew");
    MenuDirAdd = AddItem(MenuNew, "MenuDirAdd", QStringLiteral("文件夹"));
    MenuPicAdd = AddItem(MenuNew, "MenuPicAdd", QStringLiteral("图片"));
    MenuPicAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    NOpenPicture = Named(new QAction(QStringLiteral("打开"), MenuFile), "NOpenPicture");
    NOpenPicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuShellOperate = Named(new QMenu(QStringLiteral("外部命令"), MenuFile), "MenuShellOperate");
    MenuShellOpen = AddItem(MenuShellOperate, "MenuShellOpen", QStringLiteral("打开"));
    MenuShellEdit = AddItem(MenuShellOperate, "MenuShellEdit", QStringLiteral("编辑"), 1);
    MenuDivide = Named(MenuShellOperate->addSeparator(), "MenuDivide");
    MenuSelOpenProgram = AddItem(MenuShellOperate, "MenuSelOpenProgram", QStringLiteral("选择程序"));
    MenuFile->insertMenu(MenuExit, MenuNew);
    MenuFile->insertAction(MenuExit, NOpenPicture);
    MenuFile->insertMenu(MenuExit, MenuShellOperate);
    MenuGetExport = Named(new QMenu(QStringLiteral("获取/导出"), MenuFile), "MenuGetExport");
    MenuCreateFileList = AddItem(MenuGetExport, "MenuCreateFileList", QStringLiteral("生成图片列表"));
    MenuFile->insertMenu(MenuExit, MenuGetExport);
    MenuFile->insertSeparator(MenuExit);

    // 编辑.
    MenuCut = AddItem(MenuEdit, "MenuCut", QStringLiteral("剪切"));
    MenuCopy = AddItem(MenuEdit, "MenuCopy", QStringLiteral("复制"));
    MenuPaste = AddItem(MenuEdit, "MenuPaste", QStringLiteral("粘贴"));
    MenuEdit->addSeparator();
    fu1 = AddItem(MenuEdit, "fu1", QStringLiteral("复制到"), 0);
    fu1->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    N129 = AddItem(MenuEdit, "N129", QStringLiteral("移动到"), 1);
    N129->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    MenuDel = AddItem(MenuEdit, "MenuDel", QStringLiteral("删除(&D)"));
    MenuRename = AddItem(MenuEdit, "MenuRename", QStringLiteral("重命名(&M)"));
    MenuEdit->addSeparator();
    MenuSelAll = AddItem(MenuEdit, "MenuSelAll", QStringLiteral("全部选定"));
    MenuSelAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    MenuSelInvert = AddItem(MenuEdit, "MenuSelInvert", QStringLiteral("反向选择"));
    MenuSelInvert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    MyFileLBEdited(); // the three clipboard shortcuts

    // 查看: the sort order of the list.
    N117 = Named(new QMenu(QStringLiteral("文件排序"), MenuView), "N117");
    auto *Sorts = new QActionGroup(this);
    MenuSortFileName = AddItem(N117, "MenuSortFileName", QStringLiteral("文件名称"), 0);
    N119 = AddItem(N117, "N119", QStringLiteral("文件大小"), 1);
    N120 = AddItem(N117, "N120", QStringLiteral("图片类型"), 2);
    N121 = AddItem(N117, "N121", QStringLiteral("修改时间"), 3);
    for (QAction *Item : {MenuSortFileName, N119, N120, N121}) {
        Item->setCheckable(true);
        Sorts->addAction(Item);
        connect(Item, &QAction::triggered, this, [this, Item] { MenuSortFileNameClick(Item); });
    }
    MenuView->insertMenu(MenuLeftDir, N117);
    MenuView->insertSeparator(MenuLeftDir);

    // 收藏夹: its first three items stay when the menu is rebuilt.
    NAddToWebAlbumFavorite = AddItem(MenuFavorite, "NAddToWebAlbumFavorite", QStringLiteral("加入到收藏夹"), 1);
    MenuFavoriteManage = AddItem(MenuFavorite, "MenuFavoriteManage", QStringLiteral("管理收藏夹"));
    MenuFavorite->addSeparator();

    // Tool bar.
    auto *Bar = findChild<QToolBar *>(QStringLiteral("bsSkinToolBar1"));
    Bar->addSeparator();
    ToolButton29 = AddButton(Bar, "ToolButton29", QStringLiteral("复制到"), 0);
    ToolButton30 = AddButton(Bar, "ToolButton30", QStringLiteral("移至"), 1);
    ToolButton32 = AddButton(Bar, "ToolButton32", QStringLiteral("剪切"), 0);
    ToolButton33 = AddButton(Bar, "ToolButton33", QStringLiteral("复制"), 0);
    ToolButton34 = AddButton(Bar, "ToolButton34", QStringLiteral("粘贴"));
    tBtnDel = AddButton(Bar, "tBtnDel", QStringLiteral("删除"));
    tBtnBatchRename = AddButton(Bar, "tBtnBatchRename", QStringLiteral("更名"));
    ToolButton1 = AddButton(Bar, "ToolButton1", QStringLiteral("左旋"), 1);
    ToolButton6 = AddButton(Bar, "ToolButton6", QStringLiteral("右旋"), 3);
    // The order button: its menu sorts like "文件排序", its caption names the column.
    PopOrder = Named(new QMenu(this), "PopOrder");
    auto *Orders = new QActionGroup(this);
    for (QAction *Sort : {MenuSortFileName, N119, N120, N121}) {
        const int Tag = GetTag(Sort);
        QAction *Item = AddItem(PopOrder, QStringLiteral("N100%1").arg(Tag).toLatin1().constData(), Sort->text(), Tag);
        Item->setCheckable(true);
        Orders->addAction(Item);
        connect(Item, &QAction::triggered, this, [this, Item] { MenuSortFileNameClick(Item); });
    }
    const QList<QAction *> SortItems = PopOrder->actions();
    const int Column = std::clamp(MyFileLB->SortColumn(), 0, int(SortItems.size()) - 1);
    SortItems[Column]->setChecked(true);
    Bar->addSeparator();
    // The button pops its menu up without a nested loop, as the settings button does.
    QAction *Order = AddButton(Bar, "tBtnOrder", SortItems[Column]->text());
    connect(Order, &QAction::triggered, this,
            [this] { PopOrder->popup(btnOrder->mapToGlobal(QPoint(0, btnOrder->height()))); });
    btnOrder = qobject_cast<QToolButton *>(Bar->widgetForAction(Order));
    btnOrder->setObjectName(QStringLiteral("btnOrder"));
    // A click on the details header sorts too: the two menus and the button follow the list.
    connect(MyFileLB->Tree()->header(), &QHeaderView::sectionClicked, this, [this] {
        const int Column = MyFileLB->SortColumn();
        const QList<QAction *> Items = PopOrder->actions();
        if (Column < 0 || Column >= Items.size())
            return;
        Items[Column]->setChecked(true);
        N117->actions().value(Column)->setChecked(true);
        btnOrder->defaultAction()->setText(Items[Column]->text());
    });
    PanelTools->setMinimumHeight(Bar->sizeHint().height() + 4);
    auto *Progress = Named(new QProgressBar(statusBar()), "rzStatusProgress");
    Progress->setRange(0, 100);
    Progress->setFixedWidth(120);
    Progress->hide();
    statusBar()->addWidget(Progress);
    rzStatusProgress = Progress;

    // Pop-up of the file list.
    PopupMenuFile = Named(new QMenu(this), "PopupMenuFile");
    NPopImgOpen = AddItem(PopupMenuFile, "NPopImgOpen", QStringLiteral("打开"));
    NQView = AddItem(PopupMenuFile, "NQView", QStringLiteral("速览精灵"));
    NShellOperate = Named(PopupMenuFile->addMenu(QStringLiteral("外部命令")), "NShellOperate");
    NPopShellOpen = AddItem(NShellOperate, "NPopShellOpen", QStringLiteral("打开"));
    NPopShellEdit = AddItem(NShellOperate, "NPopShellEdit", QStringLiteral("编辑"), 1);
    NShellOperate->addSeparator();
    NPopSelOpenProgram = AddItem(NShellOperate, "NPopSelOpenProgram", QStringLiteral("选择程序"));
    NPopImgFileOperate = Named(PopupMenuFile->addMenu(QStringLiteral("文件操作")), "NPopImgFileOperate");
    NPopImgCut = AddItem(NPopImgFileOperate, "NPopImgCut", QStringLiteral("剪切"), 0);
    NPopImgCopy = AddItem(NPopImgFileOperate, "NPopImgCopy", QStringLiteral("复制"), 0);
    NPopImgPaste = AddItem(NPopImgFileOperate, "NPopImgPaste", QStringLiteral("粘贴"));
    NPopImgDel = AddItem(NPopImgFileOperate, "NPopImgDel", QStringLiteral("删除"));
    NPopImgRename = AddItem(NPopImgFileOperate, "NPopImgRename", QStringLiteral("重命名"));
    QMenu *Turn = Named(PopupMenuFile->addMenu(QStringLiteral("批量旋转")), "NPopImgRotate");
    NRotate270 = AddItem(Turn, "NRotate270", QStringLiteral("逆时针90°"), 1);
    NRotate180 = AddItem(Turn, "NRotate180", QStringLiteral("180°旋转"), 2);
    NRotate90 = AddItem(Turn, "NRotate90", QStringLiteral("顺时针90°"), 3);
    NRotateH = AddItem(Turn, "NRotateH", QStringLiteral("左右翻转"), 4);
    NRotateV = AddItem(Turn, "NRotateV", QStringLiteral("上下翻转"), 5);
    Named(PopupMenuFile->addSeparator(), "NPopImgFavoriteLine");
    NPopImgCopyToAlbum = AddItem(PopupMenuFile, "NPopImgCopyToAlbum", QStringLiteral("加入收藏夹"), 0);
    QMenu *PopNew = Named(PopupMenuFile->addMenu(QStringLiteral("新建")), "NPopNew");
    NPopImgNew = AddItem(PopNew, "NPopImgNew", QStringLiteral("文件夹"));
    NPopPicNew = AddItem(PopNew, "NPopPicNew", QStringLiteral("图片"));
    // "上传照片": the selected files to the web album.
    PopAddWebAlbum = AddItem(PopupMenuFile, "PopAddWebAlbum", QStringLiteral("上传照片"), 101);
    connect(PopAddWebAlbum, &QAction::triggered, this, [this] { PopMoreWebAlbumFolderClick(PopAddWebAlbum); });
    MenuPopProperty = AddItem(PopupMenuFile, "MenuPopProperty", QStringLiteral("EXIF"));
    MenuPopProperty->setCheckable(true);
    MyFileLB->SetPopupMenu(PopupMenuFile);

    // Pop-up of the folder trees.
    PopupMenuFolder = Named(new QMenu(this), "PopupMenuFolder");
    NExplorer = AddItem(PopupMenuFolder, "NExplorer", QStringLiteral("资源管理器"));
    NSearchFolder = AddItem(PopupMenuFolder, "NSearchFolder", QStringLiteral("搜索图片"));
    PopupMenuFolder->addSeparator();
    NPopDirCut = AddItem(PopupMenuFolder, "NPopDirCut", QStringLiteral("剪切"), 1);
    NPopDirCopy = AddItem(PopupMenuFolder, "NPopDirCopy", QStringLiteral("复制"), 1);
    NPopDirPaste = AddItem(PopupMenuFolder, "NPopDirPaste", QStringLiteral("粘贴"));
    NPopDirAdd = AddItem(PopupMenuFolder, "NPopDirAdd", QStringLiteral("新建(&N)"));
    NPopDirDel = AddItem(PopupMenuFolder, "NPopDirDel", QStringLiteral("删除(&D)"));
    NPopDirRename = AddItem(PopupMenuFolder, "NPopDirRename", QStringLiteral("重命名(&M)"));
    PopupMenuFolder->addSeparator();
    NPopDirCopyToAlbum = AddItem(PopupMenuFolder, "NPopDirCopyToAlbum", QStringLiteral("加入收藏夹"), 1);
    for (TVirtualExplorerTree *Tree : {VET, VETFavorite}) {
        Tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(Tree, &QWidget::customContextMenuRequested, this,
                [this, Tree](const QPoint &At) { PopupMenuFolder->popup(Tree->viewport()->mapToGlobal(At)); });
    }

    // Handlers.
    connect(MenuFile, &QMenu::aboutToShow, this, [this] { MenuFileClick(); });
    connect(MenuEdit, &QMenu::aboutToShow, this, [this] { MenuEditClick(); });
    connect(MenuView, &QMenu::aboutToShow, this, [this] { MenuViewClick(); });
    connect(N117, &QMenu::aboutToShow, this, [this] { N117Click(); });
    connect(PopupMenuFile, &QMenu::aboutToShow, this, [this] { PopupMenuFilePopup(); });
    connect(PopupMenuFolder, &QMenu::aboutToShow, this, [this] { PopupMenuFolderPopup(); });
    for (QMenu *Menu : {MenuShellOperate, NShellOperate})
        connect(Menu, &QMenu::aboutToShow, this, [this] { MenuShellOperateClick(); });
    const auto On = [this](QAction *Item, auto Handler) { connect(Item, &QAction::triggered, this, Handler); };
    for (QAction *Item : {MenuPicAdd, NPopPicNew})
        On(Item, [this] { MenuPicAddClick(); });
    On(MenuDirAdd, [this] { MenuDirAddClick(); });
    On(NPopDirAdd, [this] { MenuDirAddClick(); });
    On(NPopImgNew, [this] { NPopImgNewClick(); });
    On(NOpenPicture, [this] { NOpenPictureClick(); });
    for (QAction *Item : {MenuShellOpen, MenuShellEdit, NPopShellOpen, NPopShellEdit})
        On(Item, [this, Item] { MenuShellOpenClick(Item); });
    for (QAction *Item : {MenuSelOpenProgram, NPopSelOpenProgram})
        On(Item, [this] { MenuSelOpenProgramClick(); });
    On(NExplorer, [this] { NExplorerClick(); });
    On(NQView, [this] { NQViewClick(); });
    On(NPopImgOpen, [this] { FileLBDblClick(); });
    for (QAction *Item : {NAddToWebAlbumFavorite, NPopDirCopyToAlbum, NPopImgCopyToAlbum})
        On(Item, [this, Item] { NAddToFavoriteClick(Item); });
    On(MenuFavoriteManage, [this] { MenuFavoriteManageClick(); });
    for (QAction *Item : {ToolButton32, MenuCut, NPopImgCut, NPopDirCut})
        On(Item, [this, Item] { MenuImgCropClick(Item); });
    for (QAction *Item : {ToolButton33, MenuCopy, NPopImgCopy, NPopDirCopy})
        On(Item, [this, Item] { MenuImgCopyClick(Item); });
    for (QAction *Item : {ToolButton34, MenuPaste, NPopImgPaste, NPopDirPaste})
        On(Item, [this] { MenuImgPasteClick(); });
    for (QAction *Item : {ToolButton29, fu1, ToolButton30, N129})
        On(Item, [this, Item] { tBtnCopyToClick(Item); });
    for (QAction *Item : {tBtnDel, MenuDel, NPopImgDel})
        On(Item, [this] { MenuDelClick(); });
    On(NPopDirDel, [this] { NPopDirDelClick(); });
    for (QAction *Item : {MenuRename, NPopImgRename})
        On(Item, [this] { MenuRenameClick(); });
    On(NPopDirRename, [this] { NPopDirRenameClick(); });
    On(MenuSelAll, [this] { MenuSelAllClick(); });
    On(MenuSelInvert, [this] { MenuSelInvertClick(); });
    On(tBtnBatchRename, [this] { MenuBatchRenameClick(); });
    for (QAction *Item : {ToolButton1, ToolButton6, NRotate270, NRotate180, NRotate90, NRotateH, NRotateV})
        On(Item, [this, Item] { NRotate270Click(Item); });
    On(MenuPopProperty, [this] { MenuPropertyClick(); });
    On(MenuCreateFileList, [this] { MenuCreateFileListClick(); });
    On(NSearchFolder, [this] { NSearchFolderClick(); });

    // In-place rename in the list: the clipboard keys go to the edit box.
    MyFileLB->OnEditing = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *, bool &) { MyFileLBEditing(); };
    MyFileLB->OnEdited = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *Node) {
        MyFileLBEdited();
        if (Node && Node == CurrentNode)
            ReshowPreview();
    };
    MyFileLB->OnEditCancelled = [this](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { MyFileLBEdited(); };

    SelectProgramFile = [this] {
        QFileDialog Dialog(this, QStringLiteral("选择打开程序"));
        Dialog.setNameFilters({QStringLiteral("可执行程序(*.exe)"), QStringLiteral("所有程序(*)")});
        Dialog.selectNameFilter(QStringLiteral("所有程序(*)"));
        Dialog.setFileMode(QFileDialog::ExistingFile);
        Dialog.setOption(QFileDialog::ReadOnly, true);
        return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles().value(0) : QString();
    };
}

// ---- enabling ----

void TfmMain::MenuFileClick()
{
    const bool Folder = PageFolder->currentIndex() == 0 && !VET->SelectedPath().isEmpty();
    MenuDirAdd->setEnabled(Folder);
    MenuPicAdd->setEnabled(Folder);
    MenuShellOperate->menuAction()->setEnabled(!FrameImageView1->FileName.isEmpty());
    MenuCreateFileList->setEnabled(!IsOnlinePage());
}

void TfmMain::MenuEditClick()
{
    const bool Files = !MyFileLB->SelectedNodes().empty() && IsLocalFilePage();
    for (QAction *Item : {MenuCut, fu1, N129, MenuCopy, MenuDel, MenuRename})
        Item->setEnabled(Files);
    MenuPaste->setEnabled(IsLocalFilePage() && ClipboardHasFiles());
}

void TfmMain::MenuViewClick()
{
    MenuProperty->setChecked(!PanelProperty->isHidden());
    MenuRefresh->setEnabled(IsLocalFilePage());
    MenuLeftDir->setChecked(BrowseOptions.LeftDir);
}

void TfmMain::PopupMenuFilePopup()
{
    const bool Selected = !MyFileLB->SelectedNodes().empty();
    const bool Recycle = PageFolder->currentIndex() == 0 && IsRecycleFolder(VET->SelectedPath());
    const bool Open = Selected && IsLocalFilePage();
    NPopImgOpen->setEnabled(Open);
    NPopImgOpen->setVisible(!IsOnlinePage());
    NQView->setVisible(Open);
    NPopImgFileOperate->menuAction()->setVisible(NPopImgOpen->isVisible());
    if (QAction *Line = PopupMenuFile->findChild<QAction *>(QStringLiteral("NPopImgFavoriteLine")))
        Line->setVisible(NPopImgOpen->isVisible());
    NShellOperate->menuAction()->setVisible(NPopImgOpen->isVisible() && Selected);
    NPopImgCut->setEnabled(Open);
    NPopImgDel->setEnabled(Open);
    NPopImgCopy->setEnabled(Open && !Recycle);
    NPopImgRename->setEnabled(Open && !Recycle);
    NPopImgPaste->setEnabled(IsLocalFilePage() && !Recycle && ClipboardHasFiles());
    const bool Folder = PageFolder->currentIndex() == 0 && !VET->SelectedPath().isEmpty();
    NPopImgNew->setEnabled(Folder);
    NPopPicNew->setEnabled(Folder);
    MenuPopProperty->setChecked(!PanelProperty->isHidden());
    NPopImgCopyToAlbum->setVisible(PageFolder->currentIndex() == 0);
    // The album builders, the upload and the batch of the selection.
    for (QAction *Item : {NPopFileAlbum ? NPopFileAlbum->menuAction() : nullptr, PopAddWebAlbum, N55})
        if (Item)
            Item->setEnabled(Open);
    const bool OneFrame = PreviewHasOneFrame();
    for (QAction *Item : NPopWallPaper ? NPopWallPaper->actions() : QList<QAction *>())
        Item->setEnabled(OneFrame);
}

void TfmMain::PopupMenuFolderPopup()
{
    const int Page = PageFolder->currentIndex();
    NExplorer->setEnabled(Page == 0 && !VET->SelectedPath().isEmpty());
    NSearchFolder->setEnabled(!IsOnlinePage() && Page != 1);
    const QString Favorite = VETFavorite->SelectedPath();
    const bool FavoriteFolder =
        Page == 3 && !Favorite.isEmpty() && QDir::cleanPath(Favorite) != QDir::cleanPath(VETFavorite->RootFolder());
    const bool State = NExplorer->isEnabled() || FavoriteFolder;
    for (QAction *Item : {NPopDirCut, NPopDirCopy, NPopDirAdd, NPopDirDel, NPopDirRename})
        Item->setEnabled(State);
    // A folder whose name is not text takes a rename, and nothing else.
    if (Page == 0 && VET->HasSelection())
        NPopDirRename->setEnabled(true);
    NPopDirPaste->setEnabled(State && ClipboardHasFiles());
    NPopDirCopyToAlbum->setEnabled(State && IsLocalFilePage());
}

void TfmMain::N117Click()
{
    const QList<QAction *> Items = N117->actions();
    const int Column = qMax(0, MyFileLB->SortColumn());
    if (Column < Items.size())
        Items[Column]->setChecked(true);
}

// ---- new, open ----

QString TfmMain::MakeFreePictureName(const QString &Folder, const QString &Base)
{
    QString Name = Folder + Base + QStringLiteral(".jpg");
    for (int i = 1; QFileInfo::exists(Name) || QFileInfo(Name).isSymLink(); ++i)
        Name = Folder + Base + QString::number(i) + QStringLiteral(".jpg");
    return Name;
}

void TfmMain::MenuPicAddClick()
{
    if (PageFolder->currentIndex() != 0 || VET->SelectedPath().isEmpty())
        return;
    const QSize Screen = screen() ? screen()->size() : QSize(1024, 768);
    int Width = Screen.width(), Height = Screen.height();
    if (ClipboardHasPicture()) {
        try {
            TBitmap Pasted;
            TZyImageProc Proc;
            if (Proc.PasteFromClipboard(Pasted) && !Pasted.Empty()) {
                Width = Pasted.Width();
                Height = Pasted.Height();
            }
        } catch (...) {
        }
    }
    if (Width > 10000)
        Width = Screen.width();
    if (Height > 10000)
        Height = Screen.height();
    uint32_t Color = clWhite;
    if (!DllShowNewImgSet(Width, Height, Color) || Width <= 0 || Height <= 0)
        return;
    const QString File =
        MakeFreePictureName(WideAddTrailingBackslash(VET->SelectedPath()), QStringLiteral("新建图片"));
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Width, Height);
    Bitmap.Canvas().Brush.Color = TColor(Color);
    Bitmap.Canvas().FillRect(QRect(0, 0, Width, Height));
    if (!SavePictureFile(Bitmap, File, 100, QString(), 5, 0, 0))
        return;
    MyFileLB->RefreshFolder();
    int Index = -1, FileIndex = -1;
    GetFileListFileIndex(File, Index, FileIndex);
    tpTimer->Tag = FileIndex;
    tpTimer->Enable(20);
}

void TfmMain::MenuDirAddClick()
{
    if (PageFolder->currentIndex() != 0)
        return;
    const QString Parent = VET->SelectedPath();
    if (Parent.isEmpty())
        return;
    const QString Folder = FreeNewFolderName(Parent);
    if (!QDir().mkdir(Folder))
        return;
    VET->RefreshTree();
    if (VET->BrowseTo(Folder))
        VET->EditSelected();
}

void TfmMain::NPopImgNewClick()
{
    const int Page = PageFolder->currentIndex();
    if (Page != 0 && Page != 3)
        return;
    const QString Parent = MyFileLB->RootFolder();
    if (!Parent.isEmpty())
        QDir().mkdir(FreeNewFolderName(Parent));
    MyFileLB->RefreshFolder();
}

void TfmMain::NOpenPictureClick()
{
    TStringList Files;
    if (SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 1) && Files.Count() == 1)
        if (fmView)
            fmView->OpenPictureFile(AnsiToWide(Files[0]), 0);
}

// ---- external programs ----

QString TfmMain::CommandFile() const
{
    if (!FrameImageView1->FileName.isEmpty())
        return FrameImageView1->FileName;
    const QStringList Paths = MyFileLB->SelectedPaths();
    return Paths.value(0);
}

bool TfmMain::RefuseUnreadableCommandFile() const
{
    return FrameImageView1->FileName.isEmpty() && RefuseUnreadableSelection();
}

void TfmMain::MenuShellOpenClick(QObject *Sender)
{
    if (RefuseUnreadableCommandFile())
        return;
    const QString File = CommandFile();
    if (!File.isEmpty())
        ExecuteFileW(File, GetTag(Sender) == 1 ? QStringLiteral("edit") : QStringLiteral("open"), QString(),
                     QString(), 10);
}

void TfmMain::MenuShellOperateClick()
{
    LoadExternalPrograms();
}

void TfmMain::LoadExternalPrograms()
{
    if (FExternalProgramsLoaded)
        return;
    FExternalProgramsLoaded = true;
    TmhQuickIni Ini(ProgramFolderPath() + QStringLiteral("Ovix.ini"));
    const int Count = Ini.ReadInteger("ShellOpen", "Count", 0);
    for (int i = 1; i <= Count; ++i)
        AddExternalProgram(AnsiToWide(Ini.ReadString("ShellOpen", WideToAnsi(QStringLiteral("File%1").arg(i)), "")),
                           false);
}

void TfmMain::AddExternalProgram(const QString &File, bool TestDuplicates)
{
    if (File.isEmpty() || !QFileInfo::exists(File))
        return;
    if (TestDuplicates && FExternalPrograms.contains(File))
        return;
    FExternalPrograms.prepend(File);
    while (FExternalPrograms.size() > 5)
        FExternalPrograms.removeLast();
    FillExternalProgramMenus();
}

void TfmMain::FillExternalProgramMenus()
{
    for (QMenu *Menu : {MenuShellOperate, NShellOperate}) {
        const QList<QAction *> Items = Menu->actions();
        for (int i = 4; i < Items.size(); ++i) {
            Menu->removeAction(Items[i]);
            delete Items[i];
        }
        if (FExternalPrograms.isEmpty())
            continue;
        Menu->addSeparator();
        for (const QString &Program : FExternalPrograms) {
            QAction *Item = Menu->addAction(QFileInfo(Program).fileName());
            Item->setObjectName(QStringLiteral("ExternalProgram"));
            Item->setToolTip(Program);
            Item->setStatusTip(Program);
            connect(Item, &QAction::triggered, this, [this, Program] { RunExternalProgram(Program); });
        }
    }
}

void TfmMain::RunExternalProgram(const QString &Program)
{
    QString File;
    if (FrontForm && FrontForm != this && ViewWindowShown())
        File = MyViewContent.ViewInfo.FileName;
    else if (RefuseUnreadableCommandFile())
        return;
    else
        File = CommandFile();
    if (File.isEmpty() || !QFileInfo::exists(Program))
        return;
    // The file is one argument, never part of a command text.
    StartProgram(Program, {File});
}

void TfmMain::MenuSelOpenProgramClick()
{
    if (RefuseUnreadableCommandFile())
        return;
    ChooseProgramFor(CommandFile());
}

void TfmMain::ChooseProgramFor(const QString &FileName)
{
    LoadExternalPrograms();
    const QString Program = SelectProgramFile ? SelectProgramFile() : QString();
    if (Program.isEmpty())
        return;
    AddExternalProgram(Program, true);
    if (!FileName.isEmpty() && QFileInfo::exists(Program))
        StartProgram(Program, {FileName});
}

void TfmMain::SaveExternalPrograms()
{
    if (!FExternalProgramsLoaded)
        return;
    TmhQuickIni Ini(ProgramFolderPath() + QStringLiteral("Ovix.ini"));
    Ini.EraseSection("ShellOpen");
    const int Count = int(FExternalPrograms.size());
    Ini.WriteInteger("ShellOpen", "Count", Count);
    for (int i = 0; i < Count; ++i)
        Ini.WriteString("ShellOpen", WideToAnsi(QStringLiteral("File%1").arg(Count - i)), PathToStoredText(FExternalPrograms[i]));
}

void TfmMain::NExplorerClick()
{
    if (PageFolder->currentIndex() != 0)
        return;
    const QString Folder = VET->SelectedPath();
    if (!Folder.isEmpty())
        OpenWithDesktop(Folder);
}

void TfmMain::NQViewClick()
{
    QString Path = FrameImageView1->FileName;
    if (Path.isEmpty()) {
        if (PageFolder->currentIndex() != 0 || RefuseUnreadableSelection())
            return;
        Path = MyFileLB->SelectedPaths().value(0);
        if (Path.isEmpty())
            Path = VET->SelectedPath();
    }
    if (Path.isEmpty() || !QFileInfo::exists(Path))
        return;
    StartProgram(ProgramFolderPath() + QStringLiteral("OvixQView"), {Path});
}

// ---- favourites ----

void TfmMain::NAddToFavoriteClick(QObject *Sender)
{
    QString Path = VET->SelectedPath();
    if (GetTag(Sender) == 0) {
        const auto Nodes = MyFileLB->SelectedNodes();
        if (Nodes.size() == 1 && Nodes.front()->NS.Folder) {
            if (MyFileLB->RefuseUnreadableNames(Nodes))
                return;
            Path = Nodes.front()->NS.FullPath;
        }
    }
    if (!Path.isEmpty() && QFileInfo(Path).isDir()) {
        ShowAddToFavoriteDialog(Path);
        VETFavorite->RefreshTree();
    }
}

void TfmMain::MenuFavoriteManageClick()
{
    ShowFavoriteManageDialog();
    VETFavorite->RefreshTree();
}

// ---- clipboard, copy and move, delete, rename ----

void TfmMain::MenuImgCropClick(QObject *Sender)
{
    if (IsOnlinePage())
        return;
    if (GetTag(Sender) == 0) {
        if (!MyFileLB->SelectedNodes().empty())
            MyFileLB->CutToClipboard();
    } else if (PageFolder->currentIndex() == 0 && !VET->SelectedPath().isEmpty())
        QApplication::clipboard()->setMimeData(MakeFileMimeData({VET->SelectedPath()}, true));
}

void TfmMain::MenuImgCopyClick(QObject *Sender)
{
    if (IsOnlinePage())
        return;
    if (GetTag(Sender) == 0) {
        if (!MyFileLB->SelectedNodes().empty())
            MyFileLB->CopyToClipboard();
    } else if (PageFolder->currentIndex() == 0 && !VET->SelectedPath().isEmpty())
        QApplication::clipboard()->setMimeData(MakeFileMimeData({VET->SelectedPath()}, false));
}

void TfmMain::MenuImgPasteClick()
{
    if (!IsOnlinePage())
        MyFileLB->PasteFromClipboard();
}

void TfmMain::tBtnCopyToClick(QObject *Sender)
{
    if (IsOnlinePage() || MyFileLB->SelectedNodes().empty() || RefuseUnreadableSelection())
        return;
    const bool Move = GetTag(Sender) == 1;
    const QString Verb = Move ? QStringLiteral("移动") : QStringLiteral("复制");
    QStringList Files;
    GetSelectedFiles(Files);
    // Folders are not among the files handed over.
    if (Files.isEmpty()) {
        ShowInfoBox(QStringLiteral("选中的文件夹不能%1，请选择要%1的图片文件！").arg(Verb));
        return;
    }
    QString Folder;
    const QString Caption = QStringLiteral("选择%1到：").arg(Verb);
    if (!(PickFolder ? PickFolder(Caption, Folder) : SelectFolder(QString(), Caption, Folder)))
        return;
    TStringList List;
    for (const QString &File : Files)
        List.Add(WideToAnsiPath(File));
    QStringList Stayed, Left;
    QString Why;
    ShellCopyFiles(List, Folder, Move, false, &Stayed, &Why, &Left);
    ShowTransferFailures(Verb, Folder, Stayed, Why, Left);
    if (Move)
        MenuRefreshClick(MenuRefresh);
}

void TfmMain::MenuDelClick()
{
    if (IsOnlinePage() || MyFileLB->SelectedNodes().empty())
        return;
    try {
        MyFileLB->DeleteSelection();
    } catch (...) {
    }
}

void TfmMain::NPopDirDelClick()
{
    const int Page = PageFolder->currentIndex();
    TVirtualExplorerTree *Tree = Page == 0 ? VET : Page == 3 ? VETFavorite : nullptr;
    if (!Tree)
        return;
    bool DoDefault = true;
    VETKeyAction(Tree, 46, DoDefault);
    if (DoDefault)
        Tree->DeleteSelected();
}

void TfmMain::MenuRenameClick()
{
    if (PageFolder->currentIndex() == 1)
        return;
    const auto Nodes = MyFileLB->SelectedNodes();
    if (Nodes.size() == 1) {
        MyFileLB->SetFocusedNode(Nodes.front());
        MyFileLB->EditFocused();
    } else if (Nodes.size() > 1)
        MenuBatchRenameClick();
}

void TfmMain::NPopDirRenameClick()
{
    const int Page = PageFolder->currentIndex();
    if (Page == 0 && VET->HasSelection())
        VET->EditSelected();
    else if (Page == 3) {
        const QString Selected = VETFavorite->SelectedPath();
        if (!Selected.isEmpty() && QDir::cleanPath(Selected) != QDir::cleanPath(VETFavorite->RootFolder()))
            VETFavorite->EditSelected();
    }
}

void TfmMain::MyFileLBEditing()
{
    for (QAction *Item : {MenuCut, MenuCopy, MenuPaste})
        Item->setShortcut(QKeySequence());
}

void TfmMain::MyFileLBEdited()
{
    MenuCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    MenuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    MenuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
}

void TfmMain::MenuSelAllClick()
{
    MyFileLB->SelectAll();
    MyFileLB->SyncSelection(true);
}

void TfmMain::MenuSelInvertClick()
{
    MyFileLB->InvertSelection();
    MyFileLB->SyncSelection(true);
}

void TfmMain::MenuBatchRenameClick()
{
    QStringList Files;
    if (!IsOnlinePage()) {
        if (RefuseUnreadableSelection())
            return;
        GetSelectedFiles(Files);
    }
    if (ShowBatchRenameDialog(Files))
        MenuRefreshClick(MenuRefresh);
}

void TfmMain::MenuSortFileNameClick(QAction *Sender)
{
    const int Tag = GetTag(Sender);
    for (QMenu *Menu : {N117, PopOrder})
        for (QAction *Item : Menu->actions())
            if (GetTag(Item) == Tag)
                Item->setChecked(true);
    if (Sender)
        btnOrder->defaultAction()->setText(Sender->text());
    if (Tag != MyFileLB->SortColumn())
        MyFileLB->SetSortOrder(Tag, false);
    else
        MyFileLB->SetSortOrder(Tag, !MyFileLB->SortDescending());
}

// ---- helpers ----

void TfmMain::GetSelectedFiles(QStringList &Files) const
{
    GetSelectedFilesW(Files);
}

void TfmMain::GetSelectedFilesW(QStringList &Files) const
{
    const bool OnlineSearch = PageFolder->currentIndex() == 1 && IsOnlineSearch();
    for (const TExplorerNode *Node : MyFileLB->SelectedNodes()) {
        if (Node->NS.Folder || Node->NS.UnreadableName())
            continue;
        if (!OnlineSearch) {
            Files << Node->NS.FullPath;
            continue;
        }
        // A search result stands for its downloaded picture, once that is on disk.
        const int Result = FindSearchImageIndex(Node->NS.FullPath);
        if (Result < 0)
            continue;
        const QString Big = AnsiToWide(FolderText(FolderData.SearchCacheFolder)) + QLatin1Char('/') +
                            GetSearchBigCacheName(Result);
        if (QFileInfo(Big).isFile())
            Files << Big;
    }
}

bool TfmMain::RefuseUnreadableSelection() const
{
    return MyFileLB->RefuseUnreadableNames(MyFileLB->SelectedNodes());
}

bool TfmMain::RefuseUnreadableFolder() const
{
    return PageFolder->currentIndex() == 0 && VET->RefuseUnreadableSelection();
}

void TfmMain::GetCurrentFolder(QString &Folder) const
{
    Folder = PageFolder->currentIndex() == 0 ? VET->SelectedPath() : QString();
}

void TfmMain::LocateFile(const QString &FileName)
{
    if (IsOnlinePage()) {
        CurrentNode = nullptr;
        MyFileLBChange(nullptr, nullptr);
        return;
    }
    const QString Folder = QFileInfo(FileName).absolutePath();
    if (PageFolder->currentIndex() == 0 && QDir::cleanPath(VET->SelectedPath()) != QDir::cleanPath(Folder))
        BrowseList(Folder);
    for (int i = 0; i < MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *Node = MyFileLB->GetChildByIndex(i);
        if (Node->NS.FullPath == FileName) {
            MyFileLB->ClearSelection();
            MyFileLB->SetSelected(Node, true);
            MyFileLB->SetFocusedNode(Node);
            MyFileLB->SyncSelection(true);
            break;
        }
    }
}

bool TfmMain::SaveWithBigPicturePrompt(const QString &FileName, TBitmap *Bitmap, const TFileStamp *Read)
{
    const qint64 Pixels = qint64(FrameImageView1->GetPictureWidth()) * FrameImageView1->GetPictureHeight();
    const bool Big = Pixels > (GetFileTypeCode(WideToAnsiPath(FileName)) == 3 ? 15000000 : 6000000);
    if (Big) {
        PanelPromptBigImg->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    const bool Saved = SaveEditedPicture(FileName, Bitmap, Read);
    if (Big) {
        QApplication::restoreOverrideCursor();
        PanelPromptBigImg->hide();
    }
    return Saved;
}

void TfmMain::DisableChangeNotify()
{
    VET->SetChangeNotify(false);
    VETFavorite->SetChangeNotify(false);
    MyFileLB->SetChangeNotify(false);
}

void TfmMain::EnableChangeNotify()
{
    VET->SetChangeNotify(true);
    VETFavorite->SetChangeNotify(true);
    MyFileLB->SetChangeNotify(true);
}

void TfmMain::ApplyShowHiddenFiles(bool Show, bool Refresh)
{
    VET->SetShowHidden(Show);
    MyFileLB->EnumOptions().HiddenFiles = Show;
    if (Refresh)
        MyFileLB->RefreshFolder();
}

// ---- batch turn ----

void TfmMain::NRotate270Click(QObject *Sender)
{
    const auto Nodes = MyFileLB->SelectedNodes();
    if (Nodes.empty() || !IsLocalFilePage()) {
        ShowInfoBox(QStringLiteral("请选择批量旋转的图片文件！"));
        return;
    }
    if (MyFileLB->RefuseUnreadableNames(Nodes))
        return;
    QStringList Files;
    for (const TExplorerNode *Node : Nodes)
        Files << Node->NS.FullPath;
    const int Tag = GetTag(Sender);
    const int Total = 3 * int(Files.size());
    int Done = 0;
    auto *Gauge = static_cast<QProgressBar *>(rzStatusProgress);
    Gauge->setValue(0);
    Gauge->show();
    const auto Step = [&](int Units) {
        Done += Units;
        Gauge->setValue(Done * 100 / Total);
    };
    const bool Notify = MyFileLB->ChangeNotify();
    MyFileLB->SetChangeNotify(false);
    const int Quality = SaveQualityLevel;
    if (Quality < 3)
        SaveQualityLevel = 3;
    QStringList Failed;
    const auto Fail = [&Failed](const QString &File, const QString &Why) {
        Failed << QFileInfo(File).fileName() + QStringLiteral("：") +
                      (Why.isEmpty() ? QStringLiteral("无法保存") : Why);
    };
    for (const QString &File : Files) {
        if (!IsPictureFile(WideToAnsiPath(File)))
            continue;
        try {
            if (IsSavableFileType(WideToAnsiPath(File))) {
                // The program's one turn: a JPEG losslessly where no pixel is
                // lost, a PNG, TIFF or PNM sample by sample, others as shown.
                if (TurnPictureFile(File, File, Tag)) {
                    MyFileLB->ThumbsOptions().CacheOptions().RefreshThumbnail(File);
                    int W = 0, H = 0;
                    if (File == FrameImageView1->FileName && GetShownPictureDimensions(File, W, H))
                        Panel_3->setText(QStringLiteral("%1x%2").arg(W).arg(H));
                } else if (!LastSaveFailure().isEmpty()) {
                    Fail(File, LastSaveFailure()); // none when the user chose to leave the file
                }
                Step(3);
                continue;
            }
            // A type that cannot be written goes to 另存为.
            TBitmap Bitmap;
            int Frame = 0, Frames = 0;
            // The turn replaces only the file it read.
            const TFileStamp Stamp = TFileStamp::Of(File);
            const bool Read = LoadPictureFrameKeepAlpha(Bitmap, File, Frame, Frames, 0);
            const QString Refusal = Read ? RewriteRefusal(Bitmap, Bitmap.LoadFacts, File)
                                         : PictureLoadFailureText(Bitmap.LoadFacts);
            if (!Refusal.isEmpty()) {
                Fail(File, Refusal);
                Step(3);
                continue;
            }
            Step(1);
            TurnBitmapByKind(Bitmap, Tag);
            Step(1);
            if (File == FrameImageView1->FileName)
                Panel_3->setText(QStringLiteral("%1x%2").arg(Bitmap.Width()).arg(Bitmap.Height()));
            if (!SaveWithBigPicturePrompt(File, &Bitmap, &Stamp) && !LastSaveFailure().isEmpty())
                Fail(File, LastSaveFailure());
            Step(1);
        } catch (...) {
            Fail(File, QString());
        }
    }
    MenuRefreshClick(nullptr);
    MyFileLB->SetChangeNotify(Notify);
    SaveQualityLevel = Quality;
    Gauge->hide();
    // The preview, its size and EXIF show the turned file.
    if (CurrentNode && Files.contains(CurrentNode->NS.FullPath))
        ReshowPreview();
    if (!Failed.isEmpty())
        ShowInfoBox(QStringLiteral("以下图片未能旋转，原图未改变：\r\n\r\n") + Failed.join(QStringLiteral("\r\n")));
}

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/thumblist/OLEListview.h"
#include "core/uHandOverReport.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyFileType.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/desktop/HandOver.h"
#include "platform/files/TempFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QClipboard>
#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

namespace {

const char *const KThumbExtensions =
    ".jpg, .jpeg, .jpe, .jif, .jfif, .thm, .tbi, .bmp, .emf, .wmf"
    ", .sgi, .bw, .rgb, .rgba, .pcd, .cut, .rla, .rpf, .psd, .pdd, .psp, .cel, .pic, .vst"
    ", .png, .pcx, .tif, .tiff, .fax, .g3f, .g3n, .gif, .tga, .targa, "
    ".dib, .rle, .ppm, .dcx, .pbm, .pgm, .ico, .cur, .jp2, .jpx, .jpk .j2k, .jpc, .j2c, .wbmp, .wbm, "
    ".cr2, .crw, .nef, .mrw, .orf, .pef, .dng, .raf, .srf, .arw, .raw, .dcr, .kdc, .o32, .bay, .x3f, .rw2, "
    ".erf, .mef, .mos, .fff, .cs1, .rar, .zip";
constexpr TColor KThumbExtensionColour = 11530222;

} // namespace

// ---------------------------------------------------------------- report model

TExplorerTreeModel::TExplorerTreeModel(TCustomVirtualExplorerListviewEx *Owner)
    : QAbstractTableModel(Owner), FOwner(Owner)
{
}

int TExplorerTreeModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : FOwner->RootChildCount();
}

int TExplorerTreeModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : 4;
}

QVariant TExplorerTreeModel::data(const QModelIndex &Index, int Role) const
{
    TExplorerNode *Node = FOwner->GetChildByIndex(Index.row());
    if (!Node)
        return QVariant();
    const TNamespace &NS = Node->NS;
    if (Role == Qt::DisplayRole || Role == Qt::EditRole) {
        switch (Index.column()) {
        case 0:
            return Role == Qt::EditRole ? NS.NameInFolder : FOwner->NodeCaption(Node);
        case 1:
            // The status bar's size text: one unit style in every view.
            return NS.Folder ? QString() : FormatSizeText(NS.Size);
        case 2:
            return NS.Folder ? QStringLiteral("文件夹") : NS.Extension().mid(1).toUpper();
        case 3:
            return QLocale().toString(NS.LastWrite(), QStringLiteral("yyyy-MM-dd HH:mm"));
        }
    } else if (Role == Qt::DecorationRole && Index.column() == 0) {
        return FOwner->NodeIcon(Node);
    } else if (Role == Qt::CheckStateRole && Index.column() == 0 && Node->CheckBox) {
        return Node->Checked ? Qt::Checked : Qt::Unchecked;
    } else if (Role == Qt::BackgroundRole) {
        const QColor Back = FOwner->ItemHighlightColor(Node);
        if (Back.isValid())
            return Back;
    } else if (Role == Qt::ForegroundRole && FOwner->ItemHighlightColor(Node).isValid()) {
        return FOwner->ItemTextColor(Node);
    }
    return QVariant();
}

bool TExplorerTreeModel::setData(const QModelIndex &Index, const QVariant &Value, int Role)
{
    if (Role == Qt::CheckStateRole)
        return FOwner->ToggleCheckByUser(FOwner->GetChildByIndex(Index.row()), Value.toInt() == Qt::Checked);
    if (Role != Qt::EditRole || Index.column() != 0)
        return false;
    return FOwner->RenameNode(FOwner->GetChildByIndex(Index.row()), Value.toString());
}

QVariant TExplorerTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    static const char *const Captions[] = {"名称", "大小", "类型", "修改日期"};
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < 4)
        return QString::fromUtf8(Captions[Section]);
    return QVariant();
}

Qt::ItemFlags TExplorerTreeModel::flags(const QModelIndex &Index) const
{
    Qt::ItemFlags F = QAbstractTableModel::flags(Index) | Qt::ItemNeverHasChildren;
    const int O = FOwner->Options();
    if (Index.column() == 0 && (O & toEditable) && !(O & (toReadOnly | toVETReadOnly)))
        F |= Qt::ItemIsEditable;
    if (TExplorerNode *N = FOwner->GetChildByIndex(Index.row()); Index.column() == 0 && N && N->CheckBox)
        F |= Qt::ItemIsUserCheckable;
    return F;
}

// ---------------------------------------------------------------- the control

TCustomVirtualExplorerListviewEx::TCustomVirtualExplorerListviewEx(QWidget *Parent)
    : QWidget(Parent), FThumbsOptions(std::make_unique<TThumbsOptions>(this))
{
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    FTreeModel = new TExplorerTreeModel(this);
    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("Tree"));
    FTree->setModel(FTreeModel);
    FTree->setItemDelegate(new TRenameItemDelegate(FTree));
    FTree->setRootIsDecorated(false);
    FTree->setUniformRowHeights(true);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setEditTriggers(QAbstractItemView::SelectedClicked);
    FTree->installEventFilter(this);
    // Names that are not text are listed, marked, so that they can be renamed.
    FEnumOptions.UnreadableNames = true;
    FTree->header()->resizeSection(0, 260);
    // The details view pops up the owner's menu as the thumbnail view does.
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        if (!FPopupMenu || (Options() & toVETReadOnly))
            return;
        // A click beside the entries lets go of the selection: the menu is the folder's, not a file's.
        if (!FTree->indexAt(At).isValid())
            FTree->clearSelection();
        FPopupMenu->popup(FTree->viewport()->mapToGlobal(At));
    });
    // The details header sorts: the active column again reverses, another column sorts ascending.
    FTree->header()->setSectionsClickable(true);
    FTree->header()->setSortIndicatorShown(true);
    connect(FTree->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        if (Column >= 0 && Column < 4)
            SetSortOrder(Column, Column == FSortColumn && !FEnumOptions.Descending);
    });
    FListView = new TOLEListview(this, this);
    FListView->setObjectName(QStringLiteral("ListView"));
    Layout->addWidget(FTree);
    Layout->addWidget(FListView);
    FListView->hide();
    connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TreeSelectionChanged(); });
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &I) {
        if (!FSyncing && FViewStyle == vsxReport && OnChange)
            OnChange(this, GetChildByIndex(I.row()));
    });
    connect(FTree, &QTreeView::doubleClicked, this, [this](const QModelIndex &I) {
        if (OnDblClick)
            OnDblClick(this);
        ShellExecuteNode(GetChildByIndex(I.row()));
    });
    FWatcher = new TFolderWatcher(this);
    connect(FWatcher, &TFolderWatcher::Changed, this, &TCustomVirtualExplorerListviewEx::RefreshFolder);
    FillExtensionsList(true);
    SetViewStyle(vsxReport);
}

TCustomVirtualExplorerListviewEx::~TCustomVirtualExplorerListviewEx()
{
    FDestroying = true;
    StopThumbThread();
}

void TCustomVirtualExplorerListviewEx::StopThumbThread()
{
    if (!FThumbThread)
        return;
    FThumbThread->ClearRequests(this);
    FThumbThread->Terminate();
    FThumbThread->WaitFor();
    FThumbThread.reset();
}

void TCustomVirtualExplorerListviewEx::SetOnThumbThreadClass(
    std::function<void(TCustomVirtualExplorerListviewEx *, TThumbThreadClass &)> Handler)
{
    if (FThumbThread) {
        ReloadThumbnails();
        StopThumbThread();
    }
    FOnThumbThreadClass = std::move(Handler);
}

void TCustomVirtualExplorerListviewEx::SetOptions(int Value)
{
    FOptions = Value;
    CopyPropertiesToListView();
}

void TCustomVirtualExplorerListviewEx::SetColor(TColor Value)
{
    // Thumbnails show the ground through their transparent parts: made anew.
    const bool Changed = Value != FColor;
    FColor = Value;
    if (Changed && FThumbThread)
        ReloadThumbnails();
    QPalette P = FListView->palette();
    P.setColor(QPalette::Base, TColorToQColor(Value));
    FListView->setPalette(P);
    FTree->setPalette(P);
}

void TCustomVirtualExplorerListviewEx::CopyPropertiesToListView()
{
    const bool ReadOnly = !(FOptions & toEditable);
    FListView->OwnerData()->ReadOnly = ReadOnly;
    FListView->setSelectionMode((FOptions & toMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                           : QAbstractItemView::SingleSelection);
    FTree->setSelectionMode(FListView->selectionMode());
    FListView->setDragEnabled(FOptions & toDragDrop);
    FListView->setAcceptDrops(FOptions & toAcceptOLEDrop);
    FListView->setFont(font());
}

QWidget *TCustomVirtualExplorerListviewEx::VisibleControl() const
{
    return FViewStyle == vsxReport ? static_cast<QWidget *>(FTree) : static_cast<QWidget *>(FListView);
}

void TCustomVirtualExplorerListviewEx::focusInEvent(QFocusEvent *)
{
    VisibleControl()->setFocus();
}

void TCustomVirtualExplorerListviewEx::SetVisible(bool Value)
{
    FVisible = Value;
    const bool ListVisible = Value && FViewStyle != vsxReport;
    FListView->setVisible(ListVisible);
    FTree->setVisible(Value && !ListVisible);
}

void TCustomVirtualExplorerListviewEx::SetViewStyle(TViewStyleEx Value)
{
    if (Value == FViewStyle && FStyleSet)
        return;
    FStyleSet = true;
    const TViewStyleEx Old = FViewStyle;
    CopyPropertiesToListView();
    FListView->setUpdatesEnabled(false);
    const bool HadFocus = VisibleControl()->hasFocus();
    if (Value == vsxReport || (Old == vsxReport && FVisible)) {
        FViewStyle = Value;
        if (Value != vsxReport) {
            FListView->OwnerData()->SetItemCount(RootChildCount());
            SyncSelection(true);
        } else {
            SyncSelection(false);
        }
        FListView->setVisible(FVisible && Value != vsxReport);
        FTree->setVisible(FVisible && Value == vsxReport);
        if (HadFocus)
            VisibleControl()->setFocus();
    }
    FViewStyle = Value;
    ApplyListStyle();
    FListView->setUpdatesEnabled(true);
    if (Value != vsxThumbs)
        FListView->AutoFitColumn();
}

void TCustomVirtualExplorerListviewEx::ApplyListStyle()
{
    TOLEListview *L = FListView;
    switch (FViewStyle) {
    case vsxIcon:
        L->setViewMode(QListView::ListMode);
        L->setFlow(QListView::LeftToRight);
        L->setWrapping(true);
        L->setIconSize(QSize(32, 32));
        L->setGridSize(QSize(96, 72));
        break;
    case vsxSmallIcon:
        L->setViewMode(QListView::ListMode);
        L->setFlow(QListView::LeftToRight);
        L->setWrapping(true);
        L->setIconSize(QSize(16, 16));
        L->setGridSize(QSize(180, 22));
        break;
    case vsxList:
        L->setViewMode(QListView::ListMode);
        L->setFlow(QListView::TopToBottom);
        L->setWrapping(true);
        L->setIconSize(QSize(16, 16));
        L->setGridSize(QSize());
        break;
    case vsxThumbs:
        L->setViewMode(QListView::ListMode);
        L->setFlow(QListView::LeftToRight);
        L->setWrapping(true);
        CellRelayout();
        break;
    case vsxReport:
        break;
    }
    L->setResizeMode(QListView::Adjust);
    L->setUniformItemSizes(true);
}

QSize TCustomVirtualExplorerListviewEx::ThumbCellSize() const
{
    const TThumbsOptions &O = *FThumbsOptions;
    const int B = O.BorderSize(), D = O.Details() ? O.DetailsHeight() : 0;
    return QSize(O.Width() + 2 * B, O.Height() + 2 * B + D);
}

QSize TCustomVirtualExplorerListviewEx::ThumbImageListSize() const
{
    const QSize Cell = ThumbCellSize();
    return QSize(Cell.width() - 16, Cell.height() - 4);
}

void TCustomVirtualExplorerListviewEx::CellRelayout()
{
    if (FViewStyle != vsxThumbs)
        return;
    const QSize Cell = ThumbCellSize();
    FListView->setIconSize(ThumbImageListSize());
    FListView->setGridSize(QSize(Cell.width() + FThumbsOptions->SpaceWidth(),
                                 Cell.height() + FThumbsOptions->SpaceHeight()));
    if (FListView->currentIndex().isValid())
        FListView->scrollTo(FListView->currentIndex());
}

void TCustomVirtualExplorerListviewEx::RepaintList()
{
    FListView->viewport()->update();
    FTree->viewport()->update();
}

void TCustomVirtualExplorerListviewEx::FillExtensionsList(bool WithColours)
{
    FExtensionsList.Clear();
    FExtensionsList.AddCommaText(QString::fromLatin1(KThumbExtensions), WithColours ? KThumbExtensionColour : clNone);
    FExtensionsExclusionList.Clear();
    FExtensionsExclusionList.AddCommaText(QStringLiteral(".url, .lnk"));
}

// ---------------------------------------------------------------- nodes

TExplorerNode *TCustomVirtualExplorerListviewEx::GetChildByIndex(int Index) const
{
    return Index >= 0 && Index < int(FNodes.size()) ? FNodes[size_t(Index)].get() : nullptr;
}

int TCustomVirtualExplorerListviewEx::IndexOfNode(const TExplorerNode *Node) const
{
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i].get() == Node)
            return int(i);
    return -1;
}

void TCustomVirtualExplorerListviewEx::InitNode(TExplorerNode *Node)
{
    if (!Node->Initialized) {
        Node->Thumb = TThumbnailData();
        Node->Initialized = true;
    }
}

QString TCustomVirtualExplorerListviewEx::NodeCaption(TExplorerNode *Node)
{
    QString Text = Node->NS.NameInFolder;
    if (OnGetText)
        OnGetText(this, Node, Text);
    return Text;
}

QIcon TCustomVirtualExplorerListviewEx::NodeIcon(const TExplorerNode *Node) const
{
    // One icon per type: folders, then files by extension.
    const QString Key = Node->NS.Folder ? QStringLiteral("/") : Node->NS.Extension();
    auto It = FIconCache.constFind(Key);
    if (It != FIconCache.constEnd())
        return *It;
    QIcon Icon;
    if (Node->NS.Folder) {
        Icon = QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon));
    } else {
        static QMimeDatabase Mime;
        const QMimeType Type = Mime.mimeTypeForFile(Node->NS.NameInFolder, QMimeDatabase::MatchExtension);
        Icon = QIcon::fromTheme(Type.iconName(), QIcon::fromTheme(Type.genericIconName()));
        if (Icon.isNull())
            Icon = style()->standardIcon(QStyle::SP_FileIcon);
    }
    FIconCache.insert(Key, Icon);
    return Icon;
}

bool TCustomVirtualExplorerListviewEx::BrowseTo(const QString &Folder)
{
    const QFileInfo Info(Folder);
    if (!Info.isDir() || !Info.isReadable())
        return false;
    const QString Path = Info.absoluteFilePath();
    // Leaving the old folder: its cache is saved when allowed.
    FListView->Updating = true;
    TThumbsCacheOptions &Cache = FThumbsOptions->CacheOptions();
    if (!FRoot.isEmpty() && Cache.AutoSave &&
        (Cache.StorageType == tcsCentral || QFileInfo(FRoot).isWritable()))
        Cache.Save();
    FRoot = Path;
    RebuildRootNamespace();
    FWatcher->SetFolder(FRoot);
    emit FolderChanged(FRoot);
    if (FViewStyle != vsxReport)
        SyncSelection(true);
    return true;
}

void TCustomVirtualExplorerListviewEx::Clear()
{
    if (FThumbThread)
        FThumbThread->ClearRequests(this);
    for (auto &Node : FNodes)
        FreeNodeEvent(Node.get());
    FListView->Updating = true;
    FTreeModel->beginResetModel();
    FNodes.clear();
    FTreeModel->endResetModel();
    FCutPaths.clear();
    FRoot.clear();
    FWatcher->SetFolder(QString());
    FListView->OwnerData()->SetItemCount(0);
    FListView->Updating = false;
    RepaintList();
}

TExplorerNode *TCustomVirtualExplorerListviewEx::AddCustomItem(const TNamespace &NS)
{
    auto Node = std::make_unique<TExplorerNode>();
    Node->NS = NS;
    if (OnInitNode)
        OnInitNode(this, Node.get());
    TExplorerNode *Added = Node.get();
    const int Row = RootChildCount();
    FTreeModel->beginInsertRows(QModelIndex(), Row, Row);
    FNodes.push_back(std::move(Node));
    FTreeModel->endInsertRows();
    FListView->OwnerData()->InsertItems(Row, 1);
    return Added;
}

void TCustomVirtualExplorerListviewEx::BrowseToParent()
{
    if (FRoot.isEmpty())
        return;
    QDir Dir(FRoot);
    if (Dir.cdUp())
        BrowseTo(Dir.absolutePath());
}

std::vector<TNamespace> TCustomVirtualExplorerListviewEx::EnumerateRoot()
{
    return EnumerateFolder(FRoot, FEnumOptions, [this](const TNamespace &NS) {
        bool Allow = true;
        if (OnEnumFolder)
            OnEnumFolder(this, NS, Allow);
        return Allow;
    });
}

void TCustomVirtualExplorerListviewEx::RebuildRootNamespace()
{
    if (FRoot.isEmpty() || !FActive)
        return;
    FListView->Updating = true;
    if (FThumbThread)
        FThumbThread->ClearRequests(this);
    for (auto &Node : FNodes)
        FreeNodeEvent(Node.get());
    std::vector<TNamespace> Items = EnumerateRoot();
    FTreeModel->beginResetModel();
    FNodes.clear();
    FNodes.reserve(Items.size());
    for (TNamespace &NS : Items) {
        auto Node = std::make_unique<TExplorerNode>();
        Node->NS = std::move(NS);
        if (OnInitNode)
            OnInitNode(this, Node.get());
        FNodes.push_back(std::move(Node));
    }
    // The tree was cleared: so is the cache.
    TThumbsCacheOptions &Cache = FThumbsOptions->CacheOptions();
    Cache.Cache.Clear(FThumbsOptions->Width(), FThumbsOptions->Height());
    FTreeModel->endResetModel();
    Cache.SetFolder(FRoot);
    if (Cache.AutoLoad)
        Cache.Load(false);
    FListView->OwnerData()->SetItemCount(RootChildCount());
    FListView->clearSelection();
    if (RootChildCount() > 0) {
        FSyncing = true;
        FListView->selectionModel()->setCurrentIndex(FListView->OwnerData()->index(0), QItemSelectionModel::NoUpdate);
        FTree->selectionModel()->setCurrentIndex(FTreeModel->index(0, 0), QItemSelectionModel::NoUpdate);
        FSyncing = false;
    }
    FListView->Updating = false;
    FListView->AutoFitColumn();
    if (FThumbsOptions->LoadAllAtOnce)
        RequestImages(0, RootChildCount() - 1);
    RepaintList();
}

void TCustomVirtualExplorerListviewEx::SetChecked(TExplorerNode *Node, bool Value)
{
    const int Row = IndexOfNode(Node);
    if (Row < 0 || !Node->CheckBox || Node->Checked == Value)
        return;
    Node->Checked = Value;
    emit FTreeModel->dataChanged(FTreeModel->index(Row, 0), FTreeModel->index(Row, 0), {Qt::CheckStateRole});
    FListView->OwnerData()->UpdateItem(Row);
}

bool TCustomVirtualExplorerListviewEx::ToggleCheckByUser(TExplorerNode *Node, bool Value)
{
    if (!Node || !Node->CheckBox)
        return false;
    SetChecked(Node, Value);
    if (OnChecked)
        OnChecked(this, Node);
    return true;
}

QRect TCustomVirtualExplorerListviewEx::ThumbCheckRect(const QRect &ItemRect) const
{
    // Top left of the cell, which DrawThumbCell centres in the grid place.
    const QSize Cell = ThumbCellSize();
    return QRect(ItemRect.left() + (ItemRect.width() - Cell.width()) / 2 + 4, ItemRect.top() + 2 + 4, 16, 16);
}

void TCustomVirtualExplorerListviewEx::Loaded()
{
    CopyPropertiesToListView();
    RebuildRootNamespace();
}

void TCustomVirtualExplorerListviewEx::InsertNode(std::unique_ptr<TExplorerNode> Node)
{
    const TFolderSort Sort = FEnumOptions.Sort;
    const bool Descending = FEnumOptions.Descending;
    auto It = std::lower_bound(FNodes.begin(), FNodes.end(), Node, [Sort, Descending](const auto &A, const auto &B) {
        return NamespaceLess(A->NS, B->NS, Sort, Descending);
    });
    const int Row = int(It - FNodes.begin());
    FTreeModel->beginInsertRows(QModelIndex(), Row, Row);
    FNodes.insert(It, std::move(Node));
    FTreeModel->endInsertRows();
    FListView->OwnerData()->InsertItems(Row, 1);
}

void TCustomVirtualExplorerListviewEx::RemoveNodeAt(int Index)
{
    TExplorerNode *Node = GetChildByIndex(Index);
    if (!Node)
        return;
    if (FThumbThread)
        FThumbThread->ClearRequests(this, Node);
    FCutPaths.remove(Node->NS.FullPath);
    FreeNodeEvent(Node);
    FTreeModel->beginRemoveRows(QModelIndex(), Index, Index);
    FNodes.erase(FNodes.begin() + Index);
    FTreeModel->endRemoveRows();
    FListView->OwnerData()->RemoveItems(Index, 1);
}

void TCustomVirtualExplorerListviewEx::StructureChanged(bool ChildDeleted)
{
    if (FViewStyle == vsxReport)
        return;
    SyncSelection(true);
    if (ChildDeleted && !FListView->currentIndex().isValid() && RootChildCount() > 0) {
        FSyncing = true;
        FListView->selectionModel()->setCurrentIndex(FListView->OwnerData()->index(RootChildCount() - 1),
                                                     QItemSelectionModel::NoUpdate);
        FSyncing = false;
    }
    RepaintList();
}

void TCustomVirtualExplorerListviewEx::FreeNodeEvent(TExplorerNode *Node)
{
    if (OnFreeNode && !FDestroying)
        OnFreeNode(this, Node);
}

void TCustomVirtualExplorerListviewEx::RefreshFolder()
{
    if (FRoot.isEmpty() || !FActive)
        return;
    if (!QFileInfo(FRoot).isDir()) {
        // The folder itself went away: show its nearest existing parent.
        QDir Dir(FRoot);
        while (!Dir.exists() && Dir.cdUp()) {
        }
        BrowseTo(Dir.absolutePath());
        return;
    }
    FShownPaths.clear();
    for (auto &N : FNodes)
        FShownPaths.insert(N->NS.FullPath);
    std::vector<TNamespace> Items = EnumerateRoot();
    FShownPaths.clear();
    QHash<QString, int> Current;
    for (size_t i = 0; i < Items.size(); ++i)
        Current.insert(Items[i].FullPath, int(i));
    std::vector<bool> Kept(Items.size(), false);
    std::vector<TExplorerNode *> Gone;
    for (auto &N : FNodes) {
        auto It = Current.constFind(N->NS.FullPath);
        if (It == Current.constEnd()) {
            Gone.push_back(N.get());
        } else {
            Kept[size_t(*It)] = true;
            const TNamespace &Now = Items[size_t(*It)];
            if (Now.Size != N->NS.Size || Now.LastWriteMs != N->NS.LastWriteMs) {
                // Written while shown: its thumbnail is made again.
                N->NS = Now;
                if (N->Thumb.State != 0) {
                    if (N->Thumb.State == 2 && N->Thumb.CachePos >= 0)
                        N->Thumb.Refresh = true;
                    N->Thumb.State = 0;
                }
                FListView->OwnerData()->UpdateItem(IndexOfNode(N.get()));
            }
        }
    }
    std::vector<size_t> Added;
    for (size_t i = 0; i < Items.size(); ++i)
        if (!Kept[i])
            Added.push_back(i);
    // A rename shows as one entry gone and one added for the same file (inode):
    // the node follows the new name and keeps its selection.
    for (auto GIt = Gone.begin(); GIt != Gone.end();) {
        TExplorerNode *Node = *GIt;
        auto Same = [&](size_t i) { return Node->NS.Inode != 0 && Items[i].Inode == Node->NS.Inode; };
        const auto Match = std::find_if(Added.begin(), Added.end(), Same);
        if (Match == Added.end()) {
            ++GIt;
            continue;
        }
        const QString OldExt = Node->NS.Extension();
        // The old name leaves the list; the new one was enumerated as new.
        FreeNodeEvent(Node);
        if (FThumbThread)
            FThumbThread->ClearRequests(this, Node);
        FCutPaths.remove(Node->NS.FullPath);
        Node->NS = Items[*Match];
        if (Node->NS.Extension() != OldExt || Node->Thumb.State == 1)
            Node->Thumb = TThumbnailData();
        Added.erase(Match);
        GIt = Gone.erase(GIt);
        MoveNodeToPlace(Node);
    }
    // Removed from the end, so the indices still to come stay valid.
    std::vector<int> GoneRows;
    for (TExplorerNode *Node : Gone)
        GoneRows.push_back(IndexOfNode(Node));
    std::sort(GoneRows.rbegin(), GoneRows.rend());
    for (int Row : GoneRows)
        RemoveNodeAt(Row);
    for (size_t i : Added) {
        auto Node = std::make_unique<TExplorerNode>();
        Node->NS = Items[i];
        if (OnInitNode)
            OnInitNode(this, Node.get());
        InsertNode(std::move(Node));
    }
    if (!Gone.empty() || !Added.empty())
        StructureChanged(!Gone.empty());
}

void TCustomVirtualExplorerListviewEx::MoveNodeToPlace(TExplorerNode *Node)
{
    const int From = IndexOfNode(Node);
    if (From < 0)
        return;
    std::unique_ptr<TExplorerNode> Owned = std::move(FNodes[size_t(From)]);
    FNodes.erase(FNodes.begin() + From);
    const TFolderSort Sort = FEnumOptions.Sort;
    const bool Descending = FEnumOptions.Descending;
    auto Pos = std::lower_bound(FNodes.begin(), FNodes.end(), Owned, [Sort, Descending](const auto &A, const auto &B) {
        return NamespaceLess(A->NS, B->NS, Sort, Descending);
    });
    const int To = int(Pos - FNodes.begin());
    if (To == From) {
        FNodes.insert(FNodes.begin() + From, std::move(Owned));
        FTreeModel->dataChanged(FTreeModel->index(From, 0), FTreeModel->index(From, 3));
        FListView->OwnerData()->UpdateItem(From);
        return;
    }
    // Destination counted before the move, as the models expect.
    const int Dest = To > From ? To + 1 : To;
    FNodes.insert(FNodes.begin() + From, std::move(Owned));
    FTreeModel->beginMoveRows(QModelIndex(), From, From, QModelIndex(), Dest);
    Owned = std::move(FNodes[size_t(From)]);
    FNodes.erase(FNodes.begin() + From);
    FNodes.insert(FNodes.begin() + To, std::move(Owned));
    FTreeModel->endMoveRows();
    FListView->OwnerData()->MoveItem(From, Dest);
}

// ---------------------------------------------------------------- selection

namespace {

// Rows as selection ranges, contiguous rows merged.
QItemSelection RowsToSelection(QAbstractItemModel *Model, std::vector<int> Rows, int LastColumn)
{
    std::sort(Rows.begin(), Rows.end());
    QItemSelection Sel;
    for (size_t i = 0; i < Rows.size();) {
        size_t j = i;
        while (j + 1 < Rows.size() && Rows[j + 1] == Rows[j] + 1)
            ++j;
        Sel.select(Model->index(Rows[i], 0), Model->index(Rows[j], LastColumn));
        i = j + 1;
    }
    return Sel;
}

std::vector<int> SelectedRowsOf(QItemSelectionModel *Model)
{
    std::vector<int> Rows;
    for (const QItemSelectionRange &R : Model->selection())
        for (int Row = R.top(); Row <= R.bottom(); ++Row)
            Rows.push_back(Row);
    std::sort(Rows.begin(), Rows.end());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    return Rows;
}

} // namespace

void TCustomVirtualExplorerListviewEx::SyncSelection(bool ToListView)
{
    const bool Old = FSyncing;
    FSyncing = true;
    FListView->Syncing = true;
    QItemSelectionModel *TreeSel = FTree->selectionModel();
    QItemSelectionModel *ListSel = FListView->selectionModel();
    if (ToListView) {
        ListSel->select(RowsToSelection(FListView->OwnerData(), SelectedRowsOf(TreeSel), 0),
                        QItemSelectionModel::ClearAndSelect);
        const QModelIndex Focus = TreeSel->currentIndex();
        if (Focus.isValid()) {
            ListSel->setCurrentIndex(FListView->OwnerData()->index(Focus.row()), QItemSelectionModel::NoUpdate);
            FListView->scrollTo(ListSel->currentIndex());
        }
    } else {
        TreeSel->select(RowsToSelection(FTreeModel, SelectedRowsOf(ListSel), 3), QItemSelectionModel::ClearAndSelect);
        const QModelIndex Focus = ListSel->currentIndex();
        if (Focus.isValid())
            TreeSel->setCurrentIndex(FTreeModel->index(Focus.row(), 0), QItemSelectionModel::NoUpdate);
    }
    FListView->Syncing = false;
    FSyncing = Old;
}

void TCustomVirtualExplorerListviewEx::TreeSelectionChanged()
{
    if (FSyncing || FViewStyle != vsxReport || !OnChange)
        return;
    // As in the icon views: the focused entry is reported once it is selected.
    const QModelIndex Current = FTree->selectionModel()->currentIndex();
    const bool Focused = Current.isValid() && FTree->selectionModel()->isSelected(Current);
    OnChange(this, Focused ? GetChildByIndex(Current.row()) : nullptr);
}

TExplorerNode *TCustomVirtualExplorerListviewEx::FocusedNode() const
{
    const QModelIndex I = FTree->selectionModel()->currentIndex();
    return I.isValid() ? GetChildByIndex(I.row()) : nullptr;
}

void TCustomVirtualExplorerListviewEx::SetFocusedNode(TExplorerNode *Node)
{
    const int Row = IndexOfNode(Node);
    FTree->selectionModel()->setCurrentIndex(Row < 0 ? QModelIndex() : FTreeModel->index(Row, 0),
                                             QItemSelectionModel::NoUpdate);
    if (FViewStyle != vsxReport)
        SyncSelection(true);
}

std::vector<TExplorerNode *> TCustomVirtualExplorerListviewEx::SelectedNodes() const
{
    std::vector<TExplorerNode *> Nodes;
    for (int Row : SelectedRowsOf(FTree->selectionModel()))
        if (TExplorerNode *N = GetChildByIndex(Row))
            Nodes.push_back(N);
    return Nodes;
}

QStringList TCustomVirtualExplorerListviewEx::SelectedPaths() const
{
    QStringList Paths;
    for (TExplorerNode *N : SelectedNodes())
        if (!N->NS.UnreadableName())
            Paths << N->NS.FullPath;
    return Paths;
}

bool TCustomVirtualExplorerListviewEx::RefuseUnreadableNames(const std::vector<TExplorerNode *> &Nodes) const
{
    // A hit whose own name is text but whose folder's is not (a search
    // result) names the folder: that is what to rename.
    QStringList Names, Folders;
    for (const TExplorerNode *N : Nodes) {
        if (!N || !N->NS.UnreadableName())
            continue;
        if (!N->NS.RawName.isEmpty())
            Names << N->NS.NameInFolder;
        else if (const QString Folder = EscapedPathIn(N->NS.RawFolder); !Folders.contains(Folder))
            Folders << Folder;
    }
    if (Names.isEmpty() && Folders.isEmpty())
        return false;
    QStringList Texts;
    if (!Names.isEmpty())
        Texts << UnreadableNamesMessage(Names);
    if (!Folders.isEmpty())
        Texts << UnreadableFoldersMessage(Folders);
    ShowInfoBox(Texts.join(QStringLiteral("\r\n\r\n")));
    return true;
}

void TCustomVirtualExplorerListviewEx::TellUnreadableNames(const QStringList &Names)
{
    ShowInfoBox(UnreadableNamesMessage(Names));
}

bool TCustomVirtualExplorerListviewEx::Selected(const TExplorerNode *Node) const
{
    const int Row = IndexOfNode(Node);
    return Row >= 0 && FTree->selectionModel()->isRowSelected(Row, QModelIndex());
}

void TCustomVirtualExplorerListviewEx::SetSelected(TExplorerNode *Node, bool Value)
{
    const int Row = IndexOfNode(Node);
    if (Row < 0)
        return;
    FTree->selectionModel()->select(QItemSelection(FTreeModel->index(Row, 0), FTreeModel->index(Row, 3)),
                                    Value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    if (FViewStyle != vsxReport)
        SyncSelection(true);
}

void TCustomVirtualExplorerListviewEx::ClearSelection()
{
    FTree->selectionModel()->clearSelection();
    if (FViewStyle != vsxReport)
        SyncSelection(true);
}

void TCustomVirtualExplorerListviewEx::SelectAll()
{
    if (RootChildCount() == 0)
        return;
    FTree->selectionModel()->select(
        QItemSelection(FTreeModel->index(0, 0), FTreeModel->index(RootChildCount() - 1, 3)),
        QItemSelectionModel::ClearAndSelect);
    if (FViewStyle != vsxReport)
        SyncSelection(true);
}

void TCustomVirtualExplorerListviewEx::InvertSelection()
{
    if (RootChildCount() == 0)
        return;
    FTree->selectionModel()->select(
        QItemSelection(FTreeModel->index(0, 0), FTreeModel->index(RootChildCount() - 1, 3)),
        QItemSelectionModel::Toggle);
    if (FViewStyle != vsxReport)
        SyncSelection(true);
}

// ---------------------------------------------------------------- thumbnails

TThumbThread *TCustomVirtualExplorerListviewEx::GetThumbThread()
{
    if (!FThumbThread) {
        TThumbThreadClass Class;
        if (FOnThumbThreadClass)
            FOnThumbThreadClass(this, Class);
        FThumbThread.reset(Class ? Class(this) : new TThumbThread(this));
        FThumbThread->Start();
    }
    return FThumbThread.get();
}

void TCustomVirtualExplorerListviewEx::RequestImages(int First, int Last)
{
    if (FListView->Updating || RootChildCount() == 0 || Last < First || FViewStyle != vsxThumbs)
        return;
    First = std::max(0, First);
    Last = std::min(Last, RootChildCount() - 1);
    for (int i = First; i <= Last; ++i) {
        TExplorerNode *Node = FNodes[size_t(i)].get();
        if (Node->Thumb.State == 0 || !Node->Initialized)
            RequestThumbnail(i, Node);
    }
}

void TCustomVirtualExplorerListviewEx::RequestThumbnail(int Index, TExplorerNode *Node)
{
    InitNode(Node);
    if (Node->Thumb.State != 0)
        return;
    const TNamespace &NS = Node->NS;
    if (!NS.FileSystem)
        return;
    if (NS.Folder && (NS.NameInFolder.startsWith(':') || NS.Removable))
        return;
    TThumbnailData &T = Node->Thumb;
    T.State = 3;
    if (NS.UnreadableName())
        return; // its path would reach another file
    const QString Ext = NS.Extension();
    bool ShellOnly = false;
    bool Possible = false;
    if (!FExtensionsExclusionList.Contains(Ext)) {
        if (NS.Folder || FExtensionsList.Contains(Ext))
            Possible = true;
        else if (FThumbsOptions->UseShellExtraction && QImageReader::supportedImageFormats().contains(Ext.mid(1).toLatin1()))
            Possible = ShellOnly = true;
    }
    if (!Possible)
        return;
    TThumbsCacheOptions &CacheOpt = FThumbsOptions->CacheOptions();
    TThumbsCache &Cache = CacheOpt.Cache;
    if (Cache.Loaded && !T.Refresh) {
        const int Pos = Cache.IndexOf(NS.FullPath);
        if (Pos >= 0) {
            T.CachePos = Pos;
            T.State = 2;
            if (!DoThumbsCacheItemLoad(NS, Cache.Read(Pos))) {
                // Stale: made again on the next paint, without the lookup.
                T.Refresh = true;
                T.State = 0;
                FListView->OwnerData()->UpdateItem(Index);
                return;
            }
        }
    }
    if ((!Cache.Loaded || T.Refresh) && T.State != 2 && OnThumbsCacheItemRead) {
        QImage Supplied;
        if (!DoThumbsCacheItemRead(NS.FullPath, Supplied)) {
            T.CachePos = -1;
            T.State = 2;
        }
    }
    if (T.State == 2)
        return;
    TThumbThread *Thread = GetThumbThread();
    if (OnThumbsCacheItemProcessing) {
        QImage Bitmap(FThumbsOptions->Width(), FThumbsOptions->Height(), QImage::Format_RGB32);
        Bitmap.fill(Qt::white);
        int W = 0, H = 0;
        if (!DoThumbsCacheItemProcessing(NS, Bitmap, W, H)) {
            int AW = W, AH = H;
            if (!OnThumbsCacheItemAdd || DoThumbsCacheItemAdd(NS, Bitmap, AW, AH)) {
                T.CachePos = Cache.Add(MakeCacheItem(NS, EncodeThumbnailJpeg(Bitmap), W, H, false));
                T.State = 2;
                return;
            }
        }
    }
    auto *Request = new TThumbRequest;
    Request->Window = this;
    Request->Sink = this;
    Request->Node = Node;
    Request->Index = Index;
    Request->FileName = NS.FullPath;
    Request->Message = WM_VETTHUMBREADY;
    Request->ShellFlag = ShellOnly;
    // Ascending: after every pending request, so results come in list order.
    const bool Later = FThumbsOptions->LoadAllAtOnce || CacheOpt.CacheProcessing == tcpAscending;
    T.State = 1;
    Thread->AddRequest(Request, !Later);
}

void TCustomVirtualExplorerListviewEx::ImageRequestDone(TImageRequest *Request)
{
    auto *R = static_cast<TThumbRequest *>(Request);
    bool Answered = false, Made = false;
    try {
        auto *Node = static_cast<TExplorerNode *>(R->Node);
        const int Index = FDestroying ? -1 : IndexOfNode(Node);
        Answered = Index >= 0;
        Made = Answered && R->Result && R->Result->State == 2;
        if (Made) {
            TThumbsCache &Cache = FThumbsOptions->CacheOptions().Cache;
            TThumbnailData &T = Node->Thumb;
            const TThumbResult &Res = *R->Result;
            T.State = 2;
            TThumbsCacheItem *Existing = T.Refresh ? Cache.Read(T.CachePos) : nullptr;
            if (Existing) {
                T.Refresh = false;
                const QString Key = Existing->FileName;
                *Existing = std::move(
                    *MakeCacheItem(Node->NS, Res.Thumbnail, Res.PictureWidth, Res.PictureHeight, Res.OwnFlag));
                Existing->FileName = Key;
                Cache.DropDecoded(Key);
            } else {
                T.Refresh = false;
                bool Add = true;
                if (OnThumbsCacheItemAdd) {
                    QImage Bitmap = QImage::fromData(Res.Thumbnail, "JPG");
                    int W = Res.PictureWidth, H = Res.PictureHeight;
                    Add = DoThumbsCacheItemAdd(Node->NS, Bitmap, W, H);
                }
                if (Add) {
                    T.CachePos = Cache.Add(
                        MakeCacheItem(Node->NS, Res.Thumbnail, Res.PictureWidth, Res.PictureHeight, Res.OwnFlag));
                } else {
                    T.CachePos = -1;
                }
            }
            FListView->OwnerData()->UpdateItem(Index);
            FListView->viewport()->repaint();
        }
        // A failed result leaves the node requested (state 1): it keeps its icon.
    } catch (...) {
    }
    const QString FileName = R->FileName;
    if (FThumbThread)
        FThumbThread->ReleaseRequest(R);
    else
        delete R;
    if (Answered)
        emit ThumbnailDone(FileName, Made);
}

void TCustomVirtualExplorerListviewEx::ReloadThumbnails()
{
    if (FThumbThread) {
        std::lock_guard<std::recursive_mutex> Guard(FThumbThread->QueueLock());
        FThumbThread->ClearRequests(this);
        FThumbThread->UpdateOptions();
    }
    FThumbsOptions->CacheOptions().Cache.Clear(FThumbsOptions->Width(), FThumbsOptions->Height());
    for (auto &N : FNodes)
        if (N->Initialized && (N->Thumb.State == 1 || N->Thumb.State == 2))
            N->Thumb = TThumbnailData();
    if (FViewStyle == vsxThumbs)
        RepaintList();
}

// ---------------------------------------------------------------- events

bool TCustomVirtualExplorerListviewEx::DoThumbsCacheItemAdd(const TNamespace &NS, QImage &Thumbnail, int &ImageWidth,
                                                           int &ImageHeight)
{
    bool DoDefault = true;
    if (OnThumbsCacheItemAdd)
        OnThumbsCacheItemAdd(this, NS, Thumbnail, ImageWidth, ImageHeight, DoDefault);
    return DoDefault;
}

bool TCustomVirtualExplorerListviewEx::DoThumbsCacheItemLoad(const TNamespace &NS, TThumbsCacheItem *CacheItem)
{
    bool DoDefault = CacheItem && !FThumbsOptions->CacheOptions().IsStale(*CacheItem, NS);
    if (OnThumbsCacheItemLoad)
        OnThumbsCacheItemLoad(this, NS, CacheItem, DoDefault);
    return DoDefault;
}

bool TCustomVirtualExplorerListviewEx::DoThumbsCacheItemRead(const QString &FileName, QImage &Thumbnail)
{
    bool DoDefault = true;
    if (OnThumbsCacheItemRead)
        OnThumbsCacheItemRead(this, FileName, Thumbnail, DoDefault);
    return DoDefault;
}

bool TCustomVirtualExplorerListviewEx::DoThumbsCacheItemProcessing(const TNamespace &NS, QImage &Thumbnail,
                                                                  int &ImageWidth, int &ImageHeight)
{
    bool DoDefault = true;
    if (OnThumbsCacheItemProcessing)
        OnThumbsCacheItemProcessing(this, NS, Thumbnail, ImageWidth, ImageHeight, DoDefault);
    return DoDefault;
}

bool TCustomVirtualExplorerListviewEx::DoThumbsDrawBefore(QPainter *Canvas, int Item, PThumbnailData ThumbData,
                                                         const QRect &ImageRect, const QRect &DetailsRect)
{
    bool DefaultDraw = true;
    if (OnThumbsDrawBefore)
        OnThumbsDrawBefore(this, Canvas, Item, ThumbData, ImageRect, DetailsRect, DefaultDraw);
    return DefaultDraw;
}

bool TCustomVirtualExplorerListviewEx::DoThumbsDrawAfter(QPainter *Canvas, int Item, PThumbnailData ThumbData,
                                                        const QRect &ImageRect, const QRect &DetailsRect)
{
    bool DefaultDraw = true;
    if (OnThumbsDrawAfter)
        OnThumbsDrawAfter(this, Canvas, Item, ThumbData, ImageRect, DetailsRect, DefaultDraw);
    return DefaultDraw;
}


bool TCustomVirtualExplorerListviewEx::DoThumbsCacheLoad(TThumbsCache &Cache, const QString &CacheFile)
{
    bool DoDefault = true;
    if (OnThumbsCacheLoad)
        OnThumbsCacheLoad(&Cache, CacheFile, Cache.Comments, DoDefault);
    return DoDefault;
}

bool TCustomVirtualExplorerListviewEx::DoThumbsCacheSave(TThumbsCache &Cache, const QString &CacheFile)
{
    bool DoDefault = true;
    if (OnThumbsCacheSave)
        OnThumbsCacheSave(&Cache, CacheFile, Cache.Comments, DoDefault);
    return DoDefault;
}

// ---------------------------------------------------------------- shell commands

void TCustomVirtualExplorerListviewEx::ShellExecuteNode(TExplorerNode *Node)
{
    if (!Node)
        return;
    try {
        bool DoDefault = true;
        if (OnShellExecute)
            OnShellExecute(this, Node, DoDefault);
        if (!DoDefault || RefuseUnreadableNames({Node}))
            return;
        if (Node->NS.Folder)
            BrowseTo(Node->NS.FullPath);
        else
            OpenWithDesktopOpener(Node->NS.FullPath, TellHandOverOutcome);
    } catch (...) {
    }
}

void TCustomVirtualExplorerListviewEx::SetSortOrder(int Column, bool Descending)
{
    static const TFolderSort Sorts[] = {TFolderSort::ByName, TFolderSort::BySize, TFolderSort::ByType,
                                        TFolderSort::ByDate};
    FSortColumn = Column;
    FEnumOptions.Sort = Column >= 0 && Column < 4 ? Sorts[Column] : TFolderSort::ByType;
    FEnumOptions.Descending = Descending;
    FTree->header()->setSortIndicator(Column >= 0 && Column < 4 ? Column : -1,
                                      Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (!FRoot.isEmpty())
        RebuildRootNamespace();
}

void TCustomVirtualExplorerListviewEx::SetChangeNotify(bool On)
{
    const bool Was = !FWatcher->signalsBlocked();
    FWatcher->blockSignals(!On);
    if (On && !Was && !FRoot.isEmpty())
        RefreshFolder();
}

bool TCustomVirtualExplorerListviewEx::ChangeNotify() const
{
    return !FWatcher->signalsBlocked();
}

void TCustomVirtualExplorerListviewEx::CopyToClipboard()
{
    if (FViewStyle != vsxReport)
        SyncSelection(false);
    if (RefuseUnreadableNames(SelectedNodes()))
        return;
    const QStringList Paths = SelectedPaths();
    if (Paths.isEmpty())
        return;
    QApplication::clipboard()->setMimeData(MakeFileMimeData(Paths, false));
    FCutPaths.clear();
    RepaintList();
}

void TCustomVirtualExplorerListviewEx::CutToClipboard()
{
    if (FViewStyle != vsxReport)
        SyncSelection(false);
    if (RefuseUnreadableNames(SelectedNodes()))
        return;
    const QStringList Paths = SelectedPaths();
    if (Paths.isEmpty())
        return;
    QApplication::clipboard()->setMimeData(MakeFileMimeData(Paths, true));
    FCutPaths = QSet<QString>(Paths.begin(), Paths.end());
    RepaintList();
}

void TCustomVirtualExplorerListviewEx::PasteFromClipboard()
{
    if (FRoot.isEmpty() || (FOptions & toVETReadOnly))
        return;
    bool Cut = false;
    QList<TDropRefusal> Refused;
    const QStringList Files = FilesFromMimeData(QApplication::clipboard()->mimeData(), &Cut, &Refused);
    if (!Refused.isEmpty())
        ShowInfoBox(RefusedItemsMessage(Refused));
    if (Files.isEmpty())
        return;
    // Cut files pasted back into their own folder stay where they are, unsaid.
    QStringList Stayed, Left, Unread;
    QString Why;
    CopyItemsTo(Files, FRoot, Cut, &Stayed, &Why, &Left, &Unread);
    ShowTransferFailures(QStringLiteral("粘贴"), FRoot, Stayed, Why, Left, Unread);
    if (Cut) {
        QApplication::clipboard()->clear();
        FCutPaths.clear();
    }
    RefreshFolder();
}

// The question before a delete of the selection; the trash question for one
// entry is the one of the core's delete.
static bool ConfirmDeleteSelection(const QStringList &Paths, bool Permanently)
{
    QString Text;
    if (!Permanently)
        Text = QStringLiteral("确实要把这 %1 项放入回收站吗？").arg(Paths.size());
    else if (Paths.size() > 1)
        Text = QStringLiteral("即将彻底删除选中的 %1 项，删除后无法恢复！\r\n\r\n请确定是否继续？").arg(Paths.size());
    else if (QFileInfo(Paths.first()).isDir() && !QFileInfo(Paths.first()).isSymLink())
        Text = QStringLiteral("即将彻底删除文件夹：%1\r\n（包括其中的全部文件）\r\n\r\n请确定是否继续？").arg(Paths.first());
    else
        Text = QStringLiteral("即将彻底删除图片：%1\r\n\r\n请确定是否继续？").arg(Paths.first());
    return ConfirmOkCancel(Text) == QMessageBox::Ok;
}

// Why receives the reason and the file that stopped a folder's delete.
static bool DeleteForGood(const QString &Path, QString &Why)
{
    const QFileInfo Info(Path);
    if (Info.isDir() && !Info.isSymLink())
        return DeleteFolderTree(Path + QLatin1Char('/'), &Why);
    return ForceDeleteFile(Path, &Why);
}

void TCustomVirtualExplorerListviewEx::DeleteSelection(bool Permanently)
{
    if (FOptions & toVETReadOnly)
        return;
    if (FViewStyle != vsxReport)
        SyncSelection(false);
    if (RefuseUnreadableNames(SelectedNodes()))
        return;
    const QStringList Paths = SelectedPaths();
    if (Paths.isEmpty())
        return;
    bool Asked = false;
    if (Permanently || Paths.size() > 1) {
        if (!ConfirmDeleteSelection(Paths, Permanently))
            return;
        Asked = true;
    }
    QStringList Failed;
    QString Why;
    for (const QString &P : Paths) {
        bool Refused = false;
        QString Reason;
        const bool Gone = Permanently ? DeleteForGood(P, Reason) : ShellDeleteFile(P, Asked, &Refused, &Reason);
        if (Refused)
            return;
        if (!Gone && (QFileInfo::exists(P) || QFileInfo(P).isSymLink())) {
            Failed << QFileInfo(P).fileName();
            if (Why.isEmpty())
                Why = Reason;
        }
    }
    RefreshFolder();
    if (!Failed.isEmpty())
        ShowInfoBox(DeleteFailedMessage(Why, Failed));
}

bool RenameEntryTo(TNamespace &NS, const QString &Typed)
{
    const QString OldName = NS.NameInFolder;
    if (Typed.contains('/') || Typed == "." || Typed == "..") {
        ShowInfoBox(QStringLiteral("文件名不能包含“/”，也不能是“.”或“..”。"));
        return false;
    }
    const QString Target = QFileInfo(NS.FullPath).absolutePath() + '/' + Typed;
    if (Target != NS.FullPath && (QFileInfo::exists(Target) || QFileInfo(Target).isSymLink())) {
        ShowInfoBox(QStringLiteral("无法重命名：此文件夹中已有名为“%1”的文件或文件夹。").arg(Typed));
        return false;
    }
    int Error = 0;
    if (!NS.SetNameOf(Typed, &Error)) {
        ShowInfoBox(Error ? QStringLiteral("无法将“%1”重命名为“%2”：%3。").arg(OldName, Typed, FileErrorText(Error))
                          : QStringLiteral("无法将“%1”重命名为“%2”。").arg(OldName, Typed));
        return false;
    }
    return true;
}

bool TCustomVirtualExplorerListviewEx::RenameNode(TExplorerNode *Node, const QString &NewName)
{
    if (!Node || (FOptions & (toReadOnly | toVETReadOnly)))
        return false;
    QString Typed = NewName.trimmed();
    const QString OldName = Node->NS.NameInFolder;
    if (Typed.isEmpty() || Typed == OldName)
        return Typed == OldName;
    const QString OldExt = Node->NS.Extension();
    const bool WasUnreadable = Node->NS.UnreadableName();
    if (!Node->NS.Folder) {
        // A picture keeps its own extension unless the typed name ends in one the suite reads
        // ("holiday.2024" becomes "holiday.2024.jpg"), so that it stays a picture in the list.
        // Other files keep theirs when the typed name has none.
        const int OldDot = OldName.lastIndexOf('.');
        const bool Keep = FileTypeCodeOf(OldName) != 0 ? FileTypeCodeOf(Typed) == 0 : !Typed.contains('.');
        if (Keep && OldDot > 0) {
            while (Typed.endsWith('.'))
                Typed.chop(1);
            Typed += OldName.mid(OldDot);
        }
        // ".jpg" alone (or any leading dot) would make a hidden file that leaves the list.
        if (Typed.startsWith('.') && !OldName.startsWith('.')) {
            ShowInfoBox(QStringLiteral("文件名不能为空，也不能以“.”开头。"));
            return false;
        }
    }
    if (!RenameEntryTo(Node->NS, Typed))
        return false;
    // A new extension means another kind of picture, and a name that was no
    // text had no thumbnail looked for: make the thumbnail again.
    const int Dot = Typed.lastIndexOf('.');
    const QString TypedExt = Dot < 0 ? QString() : Typed.mid(Dot).toLower();
    if (WasUnreadable || Node->NS.Extension() != TypedExt || Node->NS.Extension() != OldExt)
        Node->Thumb = TThumbnailData();
    MoveNodeToPlace(Node);
    if (OnEdited)
        OnEdited(this, Node);
    return true;
}

// The caption editor preselects a file's name without its extension, as file managers do.
static void SelectNameWithoutExtension(QWidget *Editor, const TExplorerNode *Node)
{
    auto *Line = qobject_cast<QLineEdit *>(Editor);
    if (!Line || !Node)
        return;
    const int Dot = Node->NS.Folder ? -1 : Line->text().lastIndexOf('.');
    if (Dot > 0)
        Line->setSelection(0, Dot);
    else
        Line->selectAll();
}

bool TCustomVirtualExplorerListviewEx::eventFilter(QObject *Watched, QEvent *Event)
{
    // F2 edits through EditFocused, which selects the name without its extension.
    if (Watched == FTree && Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_F2 &&
        static_cast<QKeyEvent *>(Event)->modifiers() == Qt::NoModifier) {
        EditFocused();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TCustomVirtualExplorerListviewEx::EditFocused()
{
    if (FOptions & (toReadOnly | toVETReadOnly))
        return;
    if (FViewStyle == vsxReport) {
        const QModelIndex Index = FTree->currentIndex().siblingAtColumn(0);
        FTree->edit(Index);
        SelectNameWithoutExtension(FTree->indexWidget(Index), GetChildByIndex(Index.row()));
        return;
    }
    TExplorerNode *Node = FocusedNode();
    if (!Node)
        Node = GetChildByIndex(FListView->currentIndex().row());
    if (!Node)
        return;
    FListView->setFocus();
    const QModelIndex Index = FListView->OwnerData()->index(IndexOfNode(Node));
    FListView->edit(Index);
    SelectNameWithoutExtension(FListView->indexWidget(Index), Node);
}

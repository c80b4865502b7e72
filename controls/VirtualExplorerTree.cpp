#include "controls/VirtualExplorerTree.h"

#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <functional>

class TExplorerTreeFilter : public QSortFilterProxyModel {
public:
    explicit TExplorerTreeFilter(TVirtualExplorerTree *Tree) : QSortFilterProxyModel(Tree), FTree(Tree) {}

    // Shortcut files show without their ".lnk", as the desktop shows them.
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        QVariant Value = QSortFilterProxyModel::data(Index, Role);
        if (Role != Qt::DisplayRole || Index.column() != 0)
            return Value;
        const QString Name = Value.toString();
        if (Name.size() > 4 && Name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)) {
            const QFileInfo Info = FTree->FModel->fileInfo(mapToSource(Index));
            if (Info.isSymLink() || !Info.isDir())
                return Name.left(Name.size() - 4);
        }
        return Value;
    }

protected:
    bool filterAcceptsRow(int Row, const QModelIndex &Parent) const override
    {
        const QModelIndex I = FTree->FModel->index(Row, 0, Parent);
        const QFileInfo Info = FTree->FModel->fileInfo(I);
        // Folders above the root stay, so the root can be reached.
        const QString Path = Info.absoluteFilePath();
        if (FTree->FRoot != QLatin1String("/") && !Path.startsWith(FTree->FRoot) &&
            FTree->FRoot.startsWith(Path))
            return true;
        bool Allow = true;
        if (FTree->OnEnumFolder)
            FTree->OnEnumFolder(FTree, Info, Allow);
        return Allow;
    }

private:
    TVirtualExplorerTree *FTree;
};

TVirtualExplorerTree::TVirtualExplorerTree(QWidget *Parent, bool ShowFiles)
    : QTreeView(Parent), FModel(new QFileSystemModel(this)), FProxy(new TExplorerTreeFilter(this))
{
    QDir::Filters Filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (ShowFiles)
        Filters |= QDir::Files | QDir::System;
    FModel->setFilter(Filters);
    FModel->setReadOnly(true);
    AttachModel();
    FProxy->setSourceModel(FModel);
    FProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    setModel(FProxy);
    for (int Column = 1; Column < FModel->columnCount(); ++Column)
        hideColumn(Column);
    header()->hide();
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setUniformRowHeights(true);
    SetRootFolder(QStringLiteral("/"));
}

void TVirtualExplorerTree::AttachModel()
{
    // Folders are read in the background: the selected item is brought into
    // view again once its parents have been read.
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this] {
        if (currentIndex().isValid())
            scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    // Renaming the selected folder (or one above it) moves the selection's
    // path: the host hears of it as of a change of the selection.
    connect(FModel, &QFileSystemModel::fileRenamed, this, [this] {
        const QString Now = SelectedPath();
        if (!Now.isEmpty() && Now != FShownPath) {
            FShownPath = Now;
            if (OnChange)
                OnChange(this);
        }
    });
}

void TVirtualExplorerTree::ReloadModel()
{
    // The folders as shown: the expanded ones and the selection come back.
    const QString Selected = SelectedPath();
    QStringList Expanded;
    std::function<void(const QModelIndex &)> Collect = [&](const QModelIndex &Parent) {
        for (int Row = 0; Row < FProxy->rowCount(Parent); ++Row) {
            const QModelIndex I = FProxy->index(Row, 0, Parent);
            if (isExpanded(I)) {
                Expanded << FModel->filePath(FProxy->mapToSource(I));
                Collect(I);
            }
        }
    };
    Collect(rootIndex());
    auto *Fresh = new QFileSystemModel(this);
    Fresh->setFilter(FModel->filter());
    Fresh->setReadOnly(FModel->isReadOnly());
    Fresh->setOptions(FModel->options());
    QFileSystemModel *Old = FModel;
    FModel = Fresh;
    AttachModel();
    FQuiet = true;
    FProxy->setSourceModel(FModel);
    delete Old;
    SetRootFolder(FRoot);
    for (const QString &Path : Expanded)
        expand(FProxy->mapFromSource(FModel->index(Path)));
    if (!Selected.isEmpty())
        BrowseTo(Selected);
    FQuiet = false;
}

TVirtualExplorerTree::~TVirtualExplorerTree() = default;

void TVirtualExplorerTree::SetRootFolder(const QString &Folder)
{
    QString Root = Folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(QDir(Folder).absolutePath());
    FRoot = Root;
    const QModelIndex Source = FModel->setRootPath(Root);
    FProxy->invalidate();
    setRootIndex(FProxy->mapFromSource(Root == QLatin1String("/") ? FModel->index(Root).parent() : Source));
    if (Root == QLatin1String("/"))
        setRootIndex(QModelIndex());
}

QString TVirtualExplorerTree::SelectedPath() const
{
    const QModelIndex I = currentIndex();
    if (!I.isValid() || !selectionModel()->isSelected(I))
        return QString();
    return FModel->filePath(FProxy->mapToSource(I));
}

bool TVirtualExplorerTree::BrowseTo(const QString &Path)
{
    const QString Clean = QDir::cleanPath(QDir(Path).absolutePath());
    const QModelIndex Source = FModel->index(Clean);
    if (!Source.isValid())
        return false;
    const QModelIndex I = FProxy->mapFromSource(Source);
    if (!I.isValid())
        return false;
    for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
        expand(P);
    setCurrentIndex(I);
    scrollTo(I, QAbstractItemView::PositionAtCenter);
    return true;
}

void TVirtualExplorerTree::RefreshTree()
{
    const QString Selected = SelectedPath();
    FProxy->invalidate();
    if (!Selected.isEmpty())
        BrowseTo(Selected);
}

void TVirtualExplorerTree::FullExpand()
{
    expandAll();
}

void TVirtualExplorerTree::InvalidateFilter()
{
    FProxy->invalidate();
}

void TVirtualExplorerTree::SetShowHidden(bool Show)
{
    QDir::Filters Filters = FModel->filter();
    Filters.setFlag(QDir::Hidden, Show);
    FModel->setFilter(Filters);
}

void TVirtualExplorerTree::SetChangeNotify(bool On)
{
    if (On == ChangeNotify())
        return;
    FModel->setOption(QFileSystemModel::DontWatchForChanges, !On);
    // Watching again leaves the folders read before unwatched: the tree reads
    // them afresh, so what changed during the pause shows and later changes too.
    if (On)
        ReloadModel();
}

bool TVirtualExplorerTree::ChangeNotify() const
{
    return !FModel->testOption(QFileSystemModel::DontWatchForChanges);
}

void TVirtualExplorerTree::EditSelected()
{
    const QModelIndex I = currentIndex();
    if (!I.isValid())
        return;
    FModel->setReadOnly(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    edit(I);
}

void TVirtualExplorerTree::SetDragMove(bool On)
{
    if (On)
        FModel->setReadOnly(false);
    setDragEnabled(On);
    setAcceptDrops(On);
    setDropIndicatorShown(On);
    setDragDropMode(On ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TVirtualExplorerTree::SetAcceptFileDrops(bool On)
{
    FAcceptFileDrops = On;
    setAcceptDrops(On);
    setDropIndicatorShown(On);
    setDragDropMode(On ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
}

QString TVirtualExplorerTree::FileDropFolderAt(const QPoint &Pos, const QStringList &Files) const
{
    const QModelIndex I = indexAt(Pos);
    if (!I.isValid())
        return QString();
    const QString Folder = FModel->filePath(FProxy->mapToSource(I));
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return QString();
    for (const QString &File : Files) {
        const QString Path = QFileInfo(File).absoluteFilePath();
        if (Folder == Path || Folder.startsWith(Path + '/'))
            return QString();
    }
    return Folder;
}

void TVirtualExplorerTree::dragEnterEvent(QDragEnterEvent *Event)
{
    if (!FAcceptFileDrops) {
        QTreeView::dragEnterEvent(Event);
        return;
    }
    // Data naming only refused items is taken too: the drop names them.
    if (!NamesDroppedItems(Event->mimeData())) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

void TVirtualExplorerTree::dragMoveEvent(QDragMoveEvent *Event)
{
    if (!FAcceptFileDrops) {
        QTreeView::dragMoveEvent(Event);
        return;
    }
    // Scrolls near the edges and opens folders held over, as the tree does.
    QTreeView::dragMoveEvent(Event);
    const QPoint Pos = Event->position().toPoint();
    if (FileDropFolderAt(Pos, FilesFromMimeData(Event->mimeData())).isEmpty()) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

void TVirtualExplorerTree::dropEvent(QDropEvent *Event)
{
    if (!FAcceptFileDrops) {
        QTreeView::dropEvent(Event);
        return;
    }
    QList<TDropRefusal> Refused;
    const QStringList Files = FilesFromMimeData(Event->mimeData(), nullptr, &Refused);
    const QString Folder = FileDropFolderAt(Event->position().toPoint(), Files);
    if (Folder.isEmpty()) {
        Event->ignore();
        return;
    }
    if (!Refused.isEmpty())
        QTimer::singleShot(0, this, [Refused] { ShowInfoBox(RefusedItemsMessage(Refused)); });
    if (Files.isEmpty()) {
        Event->accept();
        return;
    }
    const Qt::DropAction Action = FileDropAction(Files, Folder, Event->modifiers(), Event->proposedAction());
    QStringList Stayed;
    QString Why;
    CopyItemsTo(Files, Folder, Action == Qt::MoveAction, &Stayed, &Why);
    if (!Stayed.isEmpty())
        ShowTransferFailures(Action == Qt::MoveAction ? QStringLiteral("移动") : QStringLiteral("复制"), Folder, Stayed,
                             Why);
    Event->setDropAction(Action);
    Event->accept();
    if (OnFilesDropped)
        OnFilesDropped(this, Files, Folder, Action);
}

void TVirtualExplorerTree::DeleteSelected()
{
    const QString Path = SelectedPath();
    if (Path.isEmpty() || TrashItems({Path}) == 1 || !QFileInfo(Path).exists())
        return;
    ShowInfoBox(QStringLiteral("删除该文件夹时出现错误，请以后删除！\r\n\r\n") + Path);
}

void TVirtualExplorerTree::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    QTreeView::currentChanged(Current, Previous);
    FShownPath = Current.isValid() ? FModel->filePath(FProxy->mapToSource(Current)) : QString();
    // A mouse press makes the item current before it selects it: the host hears
    // of the change once the item is selected and SelectedPath names it.
    FChangePending = Current.isValid() && !selectionModel()->isSelected(Current);
    if (Current.isValid() && OnChange && !FQuiet && !FChangePending)
        OnChange(this);
}

void TVirtualExplorerTree::selectionChanged(const QItemSelection &Selected, const QItemSelection &Deselected)
{
    QTreeView::selectionChanged(Selected, Deselected);
    if (!FChangePending || !selectionModel()->isSelected(currentIndex()))
        return;
    FChangePending = false;
    if (OnChange && !FQuiet)
        OnChange(this);
}

void TVirtualExplorerTree::mouseReleaseEvent(QMouseEvent *Event)
{
    QTreeView::mouseReleaseEvent(Event);
    if (OnClick)
        OnClick(this);
}

void TVirtualExplorerTree::keyPressEvent(QKeyEvent *Event)
{
    bool DoDefault = true;
    if (OnKeyAction) {
        const int Key = Event->key() == Qt::Key_Delete ? 46 : Event->key() == Qt::Key_Return ? 13 : Event->key();
        OnKeyAction(this, Key, DoDefault);
    }
    if (!DoDefault)
        return;
    if (Event->key() == Qt::Key_Delete) {
        DeleteSelected();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

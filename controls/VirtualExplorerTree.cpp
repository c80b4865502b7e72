#include "controls/VirtualExplorerTree.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyBaseLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <memory>
#include <vector>

// One entry of the tree, kept by its bytes.
struct TFolderTreeNode {
    TFolderTreeNode *Parent = nullptr;
    TNamespace NS;    // shown name and path (escaped where not text)
    QByteArray Bytes; // the entry's path as the disk holds it
    QByteArray Name;  // its name's bytes
    bool Listed = false;
    std::vector<std::unique_ptr<TFolderTreeNode>> Children;

    int Row() const
    {
        if (!Parent)
            return 0;
        for (size_t i = 0; i < Parent->Children.size(); ++i)
            if (Parent->Children[i].get() == this)
                return int(i);
        return 0;
    }
    // A folder a path reaches: it may be opened.
    bool Openable() const { return NS.Folder && !NS.UnreadableName(); }
    QString Path() const { return NS.UnreadableName() ? QString() : FileNameText(Bytes); }
};

namespace {

QByteArray ChildBytes(const QByteArray &Folder, const QByteArray &Name)
{
    return Folder.endsWith('/') ? Folder + Name : Folder + '/' + Name;
}

} // namespace

// The tree's entries, read folder by folder as they open, through the listing
// that keeps every name's bytes.
class TFolderTreeModel : public QAbstractItemModel {
public:
    TFolderTreeModel(TVirtualExplorerTree *Tree, bool ShowFiles)
        : QAbstractItemModel(Tree), FTree(Tree), FShowFiles(ShowFiles), FWatcher(new QFileSystemWatcher(this))
    {
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &Folder) {
            if (TFolderTreeNode *Node = Find(QFile::encodeName(Folder), false))
                Relist(Node);
        });
    }

    // Root "/" shows the one node "/"; another root shows its entries.
    void SetRoot(const QByteArray &Root)
    {
        beginResetModel();
        Unwatch(&FTop);
        FTop = TFolderTreeNode();
        if (Root == "/") {
            auto Slash = std::make_unique<TFolderTreeNode>();
            Slash->Parent = &FTop;
            Slash->Bytes = Slash->Name = "/";
            Slash->NS = TNamespace::FromPathBytes("/");
            Slash->NS.NameInFolder = QStringLiteral("/");
            FTop.Children.push_back(std::move(Slash));
            FTop.Listed = true;
        } else {
            FTop.Bytes = Root;
            FTop.NS = TNamespace::FromPathBytes(Root);
        }
        endResetModel();
        Open(&FTop);
    }

    TFolderTreeNode *NodeOf(const QModelIndex &Index) const
    {
        return Index.isValid() ? static_cast<TFolderTreeNode *>(Index.internalPointer()) : nullptr;
    }
    QModelIndex IndexOf(TFolderTreeNode *Node) const
    {
        return !Node || Node == &FTop ? QModelIndex() : createIndex(Node->Row(), 0, Node);
    }

    // The node of the path's bytes; folders on the way are read (again, when
    // the entry was made since) when List is set. Null when not in the tree.
    TFolderTreeNode *Find(QByteArray Path, bool List)
    {
        while (Path.size() > 1 && Path.endsWith('/'))
            Path.chop(1);
        TFolderTreeNode *Node = &FTop;
        QByteArray Rest;
        if (FTop.Bytes.isEmpty()) {
            if (!Path.startsWith('/'))
                return nullptr;
            Node = FTop.Children.front().get();
            Rest = Path.mid(1);
        } else if (Path == FTop.Bytes) {
            return &FTop;
        } else if (Path.startsWith(ChildBytes(FTop.Bytes, QByteArray()))) {
            Rest = Path.mid(ChildBytes(FTop.Bytes, QByteArray()).size());
        } else {
            return nullptr;
        }
        for (const QByteArray &Name : Rest.split('/')) {
            if (Name.isEmpty())
                continue;
            TFolderTreeNode *Next = nullptr;
            for (int Pass = 0; Pass < 2 && !Next; ++Pass) {
                if (List && (Node == &FTop || Node->Openable()))
                    Pass == 0 ? Open(Node) : Relist(Node);
                for (const auto &Child : Node->Children)
                    if (Child->Name == Name)
                        Next = Child.get();
                if (!List)
                    break;
            }
            if (!Next)
                return nullptr;
            Node = Next;
        }
        return Node;
    }

    // Reads a folder the first time it opens.
    void Open(TFolderTreeNode *Node)
    {
        if (Node->Listed || !(Node == &FTop || Node->Openable()))
            return;
        std::vector<std::unique_ptr<TFolderTreeNode>> Read = ReadFolder(Node);
        Node->Listed = true;
        Watch(Node);
        if (Read.empty())
            return;
        beginInsertRows(IndexOf(Node), 0, int(Read.size()) - 1);
        Node->Children = std::move(Read);
        endInsertRows();
    }

    // Reads a read folder again: entries that stayed keep their nodes (and
    // what is open below them), gone ones leave, new ones come in their place.
    void Relist(TFolderTreeNode *Node)
    {
        if (!Node->Listed || Node->Bytes.isEmpty())
            return;
        std::vector<std::unique_ptr<TFolderTreeNode>> Read = ReadFolder(Node);
        const QModelIndex Parent = IndexOf(Node);
        QSet<QByteArray> Now;
        for (const auto &N : Read)
            Now.insert(N->Bytes);
        for (int i = int(Node->Children.size()) - 1; i >= 0; --i) {
            if (Now.contains(Node->Children[size_t(i)]->Bytes))
                continue;
            beginRemoveRows(Parent, i, i);
            Unwatch(Node->Children[size_t(i)].get());
            Node->Children.erase(Node->Children.begin() + i);
            endRemoveRows();
        }
        for (size_t i = 0; i < Read.size(); ++i) {
            size_t j = i;
            while (j < Node->Children.size() && Node->Children[j]->Bytes != Read[i]->Bytes)
                ++j;
            if (j == Node->Children.size()) {
                beginInsertRows(Parent, int(i), int(i));
                Read[i]->Parent = Node;
                Node->Children.insert(Node->Children.begin() + qsizetype(i), std::move(Read[i]));
                endInsertRows();
                continue;
            }
            if (j != i) {
                beginMoveRows(Parent, int(j), int(j), Parent, int(i));
                auto Moved = std::move(Node->Children[j]);
                Node->Children.erase(Node->Children.begin() + qsizetype(j));
                Node->Children.insert(Node->Children.begin() + qsizetype(i), std::move(Moved));
                endMoveRows();
            }
            TFolderTreeNode *Kept = Node->Children[i].get();
            const bool Shown = Kept->NS.NameInFolder != Read[i]->NS.NameInFolder;
            Kept->NS = Read[i]->NS;
            if (!Kept->Openable() && !Kept->Children.empty()) {
                beginRemoveRows(IndexOf(Kept), 0, int(Kept->Children.size()) - 1);
                Unwatch(Kept);
                Kept->Children.clear();
                endRemoveRows();
            }
            if (Shown) {
                const QModelIndex At = IndexOf(Kept);
                emit dataChanged(At, At);
            }
        }
    }

    // Every read folder again, from the top.
    void RelistAll(TFolderTreeNode *Node = nullptr)
    {
        Node = Node ? Node : &FTop;
        Relist(Node);
        if (Node->Listed)
            Watch(Node);
        for (size_t i = 0; i < Node->Children.size(); ++i)
            if (Node->Children[i]->Listed)
                RelistAll(Node->Children[i].get());
    }

    // Every folder below the node (links not followed), read.
    void OpenAll(TFolderTreeNode *Node = nullptr)
    {
        Node = Node ? Node : &FTop;
        Open(Node);
        for (size_t i = 0; i < Node->Children.size(); ++i)
            if (!Node->Children[i]->NS.Link && Node->Children[i]->Openable())
                OpenAll(Node->Children[i].get());
    }

    void SetShowHidden(bool Show)
    {
        if (Show == FShowHidden)
            return;
        FShowHidden = Show;
        RelistAll();
    }
    bool ShowHidden() const { return FShowHidden; }

    void SetNotify(bool On)
    {
        FNotify = On;
        if (!On) {
            const QStringList Watched = FWatcher->directories();
            if (!Watched.isEmpty())
                FWatcher->removePaths(Watched);
        }
    }
    bool Notify() const { return FNotify; }

    bool FReadOnly = true;
    bool FDragMove = false;

    // ---------------------------------------------------------------- the model

    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override
    {
        const TFolderTreeNode *Node = Parent.isValid() ? NodeOf(Parent) : &FTop;
        if (Column != 0 || Row < 0 || !Node || size_t(Row) >= Node->Children.size())
            return QModelIndex();
        return createIndex(Row, 0, Node->Children[size_t(Row)].get());
    }
    QModelIndex parent(const QModelIndex &Index) const override
    {
        const TFolderTreeNode *Node = NodeOf(Index);
        return Node ? IndexOf(Node->Parent) : QModelIndex();
    }
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        if (Parent.column() > 0)
            return 0;
        const TFolderTreeNode *Node = Parent.isValid() ? NodeOf(Parent) : &FTop;
        return int(Node->Children.size());
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override
    {
        const TFolderTreeNode *Node = Parent.isValid() ? NodeOf(Parent) : &FTop;
        if (!Node->Listed)
            return Node == &FTop || Node->Openable();
        return !Node->Children.empty();
    }
    bool canFetchMore(const QModelIndex &Parent) const override
    {
        const TFolderTreeNode *Node = Parent.isValid() ? NodeOf(Parent) : &FTop;
        return !Node->Listed && (Node == &FTop || Node->Openable());
    }
    void fetchMore(const QModelIndex &Parent) override { Open(Parent.isValid() ? NodeOf(Parent) : &FTop); }

    QVariant data(const QModelIndex &Index, int Role) const override
    {
        const TFolderTreeNode *Node = NodeOf(Index);
        if (!Node)
            return QVariant();
        const TNamespace &NS = Node->NS;
        switch (Role) {
        case Qt::DisplayRole: {
            // Shortcut files show without their ".lnk", as the desktop shows them.
            const QString Name = NS.NameInFolder;
            if (Name.size() > 4 && Name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) && (NS.Link || !NS.Folder))
                return Name.left(Name.size() - 4);
            return Name;
        }
        case Qt::EditRole:
            return NS.NameInFolder;
        case Qt::DecorationRole:
            return FIcons.icon(NS.Folder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
        case TVirtualExplorerTree::UnreadableRole:
            return NS.UnreadableName();
        case Qt::ToolTipRole:
            return NS.UnreadableName() ? QVariant(QStringLiteral("文件名无效")) : QVariant();
        default:
            return QVariant();
        }
    }

    Qt::ItemFlags flags(const QModelIndex &Index) const override
    {
        const TFolderTreeNode *Node = NodeOf(Index);
        if (!Node)
            return Qt::NoItemFlags;
        Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!FReadOnly && Node->Bytes != "/")
            Flags |= Qt::ItemIsEditable;
        if (FDragMove && !Node->NS.UnreadableName()) {
            Flags |= Qt::ItemIsDragEnabled;
            if (Node->NS.Folder)
                Flags |= Qt::ItemIsDropEnabled;
        }
        return Flags;
    }

    // An in-place rename, by the entry's bytes; the node keeps its place among
    // its siblings' order and what was open below it is read again.
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override
    {
        TFolderTreeNode *Node = NodeOf(Index);
        if (!Node || Role != Qt::EditRole || FReadOnly || Node->Bytes == "/")
            return false;
        const QString Typed = Value.toString().trimmed();
        if (Typed.isEmpty() || Typed == Node->NS.NameInFolder)
            return Typed == Node->NS.NameInFolder;
        TNamespace Renamed = Node->NS;
        if (!RenameEntryTo(Renamed, Typed))
            return false;
        if (!Node->Children.empty()) {
            beginRemoveRows(Index, 0, int(Node->Children.size()) - 1);
            Unwatch(Node);
            Node->Children.clear();
            endRemoveRows();
        } else {
            Unwatch(Node);
        }
        Node->Listed = false;
        Node->NS = Renamed;
        Node->Name = QFile::encodeName(Typed);
        Node->Bytes = ChildBytes(Node->Parent->Bytes, Node->Name);
        emit dataChanged(Index, Index);
        // Its new place in the order.
        TFolderTreeNode *Parent = Node->Parent;
        const int From = Node->Row();
        int To = 0;
        for (const auto &Sibling : Parent->Children)
            if (Sibling.get() != Node && NamespaceLess(Sibling->NS, Node->NS, TFolderSort::ByName))
                ++To;
        if (To != From) {
            const QModelIndex Above = IndexOf(Parent);
            beginMoveRows(Above, From, From, Above, To > From ? To + 1 : To);
            auto Moved = std::move(Parent->Children[size_t(From)]);
            Parent->Children.erase(Parent->Children.begin() + From);
            Parent->Children.insert(Parent->Children.begin() + To, std::move(Moved));
            endMoveRows();
        }
        if (FTree->FRenamed)
            FTree->FRenamed();
        return true;
    }

    // Dragging entries onto a folder moves (or copies) them there.
    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
    QMimeData *mimeData(const QModelIndexList &Indexes) const override
    {
        QStringList Paths;
        for (const QModelIndex &I : Indexes)
            if (const TFolderTreeNode *Node = NodeOf(I); Node && !Node->Path().isEmpty())
                Paths << Node->Path();
        return Paths.isEmpty() ? nullptr : MakeFileMimeData(Paths, false);
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool dropMimeData(const QMimeData *Data, Qt::DropAction Action, int, int, const QModelIndex &Parent) override
    {
        const TFolderTreeNode *Node = NodeOf(Parent);
        if (!FDragMove || !Node || !Node->Openable() || (Action != Qt::MoveAction && Action != Qt::CopyAction))
            return false;
        const QString Folder = Node->Path();
        QStringList Files;
        for (const QString &File : FilesFromMimeData(Data))
            if (Folder != File && !Folder.startsWith(File + '/'))
                Files << File;
        if (Files.isEmpty())
            return false;
        QStringList Stayed, Left, Unread;
        QString Why;
        CopyItemsTo(Files, Folder, Action == Qt::MoveAction, &Stayed, &Why, &Left, &Unread);
        ShowTransferFailures(Action == Qt::MoveAction ? QStringLiteral("移动") : QStringLiteral("复制"), Folder, Stayed,
                             Why, Left, Unread);
        RelistAll();
        return true;
    }

private:
    // The entries of a node's folder, sorted: folders first, then by name.
    std::vector<std::unique_ptr<TFolderTreeNode>> ReadFolder(TFolderTreeNode *Node) const
    {
        std::vector<std::unique_ptr<TFolderTreeNode>> Read;
        TEnumOptions Options;
        Options.Files = FShowFiles;
        Options.HiddenFiles = FShowHidden;
        Options.UnreadableNames = true;
        Options.Sort = TFolderSort::ByName;
        // A name that is not text reaches no path a host filter could test:
        // such folders are listed, such files are not.
        const auto Accept = [this](const TNamespace &NS) {
            if (NS.UnreadableName())
                return NS.Folder;
            bool Allow = true;
            if (FTree->OnEnumFolder)
                FTree->OnEnumFolder(FTree, QFileInfo(NS.FullPath), Allow);
            return Allow;
        };
        for (TNamespace &NS : EnumerateFolder(FileNameText(Node->Bytes), Options, Accept)) {
            auto Child = std::make_unique<TFolderTreeNode>();
            Child->Parent = Node;
            Child->Name = NS.RawName.isEmpty() ? QFile::encodeName(NS.NameInFolder) : NS.RawName;
            Child->Bytes = ChildBytes(Node->Bytes, Child->Name);
            Child->NS = std::move(NS);
            Read.push_back(std::move(Child));
        }
        return Read;
    }

    void Watch(TFolderTreeNode *Node)
    {
        if (FNotify && Node->Listed && !Node->Bytes.isEmpty() && IsTextFileName(Node->Bytes) &&
            !FWatcher->directories().contains(FileNameText(Node->Bytes)))
            FWatcher->addPath(FileNameText(Node->Bytes));
    }
    // Stops watching the node's folder and every folder read below it.
    void Unwatch(TFolderTreeNode *Node)
    {
        if (Node->Listed && !Node->Bytes.isEmpty() && IsTextFileName(Node->Bytes) &&
            FWatcher->directories().contains(FileNameText(Node->Bytes)))
            FWatcher->removePath(FileNameText(Node->Bytes));
        for (const auto &Child : Node->Children)
            Unwatch(Child.get());
    }

    TVirtualExplorerTree *FTree;
    bool FShowFiles;
    bool FShowHidden = false;
    bool FNotify = true;
    TFolderTreeNode FTop;
    QFileSystemWatcher *FWatcher;
    QFileIconProvider FIcons;
};

namespace {
// Draws a node whose name is not text half-faded, as the file list draws it.
class TFadedNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool Faded = Index.data(TVirtualExplorerTree::UnreadableRole).toBool();
        if (Faded)
            Painter->setOpacity(0.5);
        QStyledItemDelegate::paint(Painter, Option, Index);
        if (Faded)
            Painter->setOpacity(1.0);
    }
};
} // namespace

TVirtualExplorerTree::TVirtualExplorerTree(QWidget *Parent, bool ShowFiles)
    : QTreeView(Parent), FModel(new TFolderTreeModel(this, ShowFiles))
{
    setModel(FModel);
    setItemDelegate(new TFadedNameDelegate(this));
    header()->hide();
    setUniformRowHeights(true);
    SetRootFolder(QStringLiteral("/"));
    // Renaming the selected folder (or one above it) moves the selection's
    // path: the host hears of it as of a change of the selection.
    FRenamed = [this] {
        const QString Now = SelectedPath();
        if (!Now.isEmpty() && Now != FShownPath) {
            FShownPath = Now;
            if (OnChange)
                OnChange(this);
        }
    };
}

TVirtualExplorerTree::~TVirtualExplorerTree() = default;

void TVirtualExplorerTree::SetRootFolder(const QString &Folder)
{
    FRoot = Folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(QDir(Folder).absolutePath());
    FShownPath.clear();
    FModel->SetRoot(QFile::encodeName(FRoot));
    setRootIndex(QModelIndex());
}

QString TVirtualExplorerTree::SelectedPath() const
{
    const QModelIndex I = currentIndex();
    if (!I.isValid() || !selectionModel()->isSelected(I))
        return QString();
    return FModel->NodeOf(I)->Path();
}

bool TVirtualExplorerTree::HasSelection() const
{
    const QModelIndex I = currentIndex();
    return I.isValid() && selectionModel()->isSelected(I);
}

bool TVirtualExplorerTree::RefuseUnreadableSelection() const
{
    if (!HasSelection())
        return false;
    const TNamespace &NS = FModel->NodeOf(currentIndex())->NS;
    if (!NS.UnreadableName())
        return false;
    ShowInfoBox(UnreadableNamesMessage({NS.NameInFolder}));
    return true;
}

bool TVirtualExplorerTree::BrowseTo(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QString Clean = QDir::cleanPath(QDir(Path).absolutePath());
    TFolderTreeNode *Node = FModel->Find(QFile::encodeName(Clean), true);
    const QModelIndex I = FModel->IndexOf(Node);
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
    FModel->RelistAll();
}

void TVirtualExplorerTree::FullExpand()
{
    FModel->OpenAll();
    expandAll();
}

void TVirtualExplorerTree::InvalidateFilter()
{
    FModel->RelistAll();
}

void TVirtualExplorerTree::SetShowHidden(bool Show)
{
    FModel->SetShowHidden(Show);
}

void TVirtualExplorerTree::SetChangeNotify(bool On)
{
    if (On == ChangeNotify())
        return;
    FModel->SetNotify(On);
    // Watching again: the folders read before are read afresh, so what
    // changed during the pause shows and later changes too.
    if (On)
        FModel->RelistAll();
}

bool TVirtualExplorerTree::ChangeNotify() const
{
    return FModel->Notify();
}

void TVirtualExplorerTree::EditSelected()
{
    const QModelIndex I = currentIndex();
    if (!I.isValid())
        return;
    FModel->FReadOnly = false;
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    edit(I);
}

void TVirtualExplorerTree::SetDragMove(bool On)
{
    FModel->FDragMove = On;
    if (On)
        FModel->FReadOnly = false;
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
    const QString Folder = FModel->NodeOf(I)->Path();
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
    QStringList Stayed, Left, Unread;
    QString Why;
    CopyItemsTo(Files, Folder, Action == Qt::MoveAction, &Stayed, &Why, &Left, &Unread);
    ShowTransferFailures(Action == Qt::MoveAction ? QStringLiteral("移动") : QStringLiteral("复制"), Folder, Stayed, Why,
                         Left, Unread);
    Event->setDropAction(Action);
    Event->accept();
    if (OnFilesDropped)
        OnFilesDropped(this, Files, Folder, Action);
}

void TVirtualExplorerTree::DeleteSelected()
{
    if (RefuseUnreadableSelection())
        return;
    const QString Path = SelectedPath();
    if (Path.isEmpty())
        return;
    // The list's own road: the same question, the same trash, the same answers.
    bool Refused = false;
    QString Why;
    if (ShellDeleteFile(Path, false, &Refused, &Why) || Refused || !QFileInfo(Path).exists())
        return;
    ShowInfoBox(DeleteFailedMessage(Why, {QFileInfo(Path).fileName()}));
}

void TVirtualExplorerTree::Chosen()
{
    const TFolderTreeNode *Node = FModel->NodeOf(currentIndex());
    if (Node && Node->NS.UnreadableName()) {
        // No path reaches it: the user hears why once the click is over.
        QPointer<TVirtualExplorerTree> Self(this);
        const QModelIndex Refused = currentIndex();
        QMetaObject::invokeMethod(
            this,
            [Self, Refused] {
                if (Self && Self->currentIndex() == Refused)
                    Self->RefuseUnreadableSelection();
            },
            Qt::QueuedConnection);
        return;
    }
    if (OnChange)
        OnChange(this);
}

void TVirtualExplorerTree::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    QTreeView::currentChanged(Current, Previous);
    FShownPath = Current.isValid() ? FModel->NodeOf(Current)->Path() : QString();
    // A mouse press makes the item current before it selects it: the host hears
    // of the change once the item is selected and SelectedPath names it.
    FChangePending = Current.isValid() && !selectionModel()->isSelected(Current);
    if (Current.isValid() && !FChangePending)
        Chosen();
}

void TVirtualExplorerTree::selectionChanged(const QItemSelection &Selected, const QItemSelection &Deselected)
{
    QTreeView::selectionChanged(Selected, Deselected);
    if (!FChangePending || !selectionModel()->isSelected(currentIndex()))
        return;
    FChangePending = false;
    Chosen();
}

void TVirtualExplorerTree::mouseReleaseEvent(QMouseEvent *Event)
{
    QTreeView::mouseReleaseEvent(Event);
    if (OnClick)
        OnClick(this);
}

void TVirtualExplorerTree::keyPressEvent(QKeyEvent *Event)
{
    // A folder whose name is not text is not asked about: it cannot go.
    if (Event->key() == Qt::Key_Delete && RefuseUnreadableSelection())
        return;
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

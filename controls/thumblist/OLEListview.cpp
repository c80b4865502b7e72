#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/ui/uZyMsgBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDrag>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

// ---------------------------------------------------------------- owner data

int TOwnerDataModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : FCount;
}

QVariant TOwnerDataModel::data(const QModelIndex &Index, int Role) const
{
    TExplorerNode *Node = FTree->GetChildByIndex(Index.row());
    if (!Node || Index.row() >= FCount)
        return QVariant();
    try {
        switch (Role) {
        case Qt::DisplayRole: {
            auto *View = static_cast<TUnicodeOwnerDataListView *>(FTree->ListView());
            if (View->HideCaptions() && View->EditIndex() != Index.row())
                return QString();
            return FTree->NodeCaption(Node);
        }
        case Qt::EditRole:
            return Node->NS.NameInFolder;
        case Qt::DecorationRole:
            return FTree->NodeIcon(Node);
        case Qt::ToolTipRole:
            return Node->NS.NameInFolder;
        case Qt::CheckStateRole:
            if (Node->CheckBox)
                return Node->Checked ? Qt::Checked : Qt::Unchecked;
            break;
        }
    } catch (...) {
    }
    return QVariant();
}

bool TOwnerDataModel::setData(const QModelIndex &Index, const QVariant &Value, int Role)
{
    if (Role == Qt::CheckStateRole)
        return FTree->ToggleCheckByUser(FTree->GetChildByIndex(Index.row()), Value.toInt() == Qt::Checked);
    if (Role != Qt::EditRole)
        return false;
    return FTree->RenameNode(FTree->GetChildByIndex(Index.row()), Value.toString());
}

Qt::ItemFlags TOwnerDataModel::flags(const QModelIndex &Index) const
{
    if (!Index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (!ReadOnly)
        F |= Qt::ItemIsEditable;
    if (TExplorerNode *N = FTree->GetChildByIndex(Index.row()); N && N->NS.Folder)
        F |= Qt::ItemIsDropEnabled;
    if (TExplorerNode *N = FTree->GetChildByIndex(Index.row()); N && N->CheckBox)
        F |= Qt::ItemIsUserCheckable;
    return F;
}

Qt::DropActions TOwnerDataModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

QStringList TOwnerDataModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")};
}

void TOwnerDataModel::SetItemCount(int Count)
{
    beginResetModel();
    FCount = Count;
    endResetModel();
}

void TOwnerDataModel::InsertItems(int First, int Count)
{
    beginInsertRows(QModelIndex(), First, First + Count - 1);
    FCount += Count;
    endInsertRows();
}

void TOwnerDataModel::RemoveItems(int First, int Count)
{
    beginRemoveRows(QModelIndex(), First, First + Count - 1);
    FCount -= Count;
    endRemoveRows();
}

void TOwnerDataModel::MoveItem(int From, int To)
{
    if (beginMoveRows(QModelIndex(), From, From, QModelIndex(), To))
        endMoveRows();
}

void TOwnerDataModel::UpdateItem(int Index)
{
    if (Index >= 0 && Index < FCount)
        emit dataChanged(index(Index), index(Index));
}

// ---------------------------------------------------------------- captions and editing

TUnicodeOwnerDataListView::TUnicodeOwnerDataListView(TCustomVirtualExplorerListviewEx *Tree, QWidget *Parent)
    : QListView(Parent), FModel(new TOwnerDataModel(Tree))
{
    FModel->setParent(this);
    setModel(FModel);
}

void TUnicodeOwnerDataListView::SetHideCaptions(bool Value)
{
    FHideCaptions = Value;
    viewport()->update();
}

bool TUnicodeOwnerDataListView::edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event)
{
    // Editing starts only through our own F2, menu and rename paths.
    if (Trigger != AllEditTriggers || !Index.isValid())
        return QListView::edit(Index, Trigger == AllEditTriggers ? Trigger : NoEditTriggers, Event);
    if (!CanEdit(Index.row()))
        return false;
    FEditIndex = Index.row();
    if (!QListView::edit(Index, Trigger, Event)) {
        FEditIndex = -1;
        return false;
    }
    return true;
}

void TUnicodeOwnerDataListView::closeEditor(QWidget *Editor, QAbstractItemDelegate::EndEditHint Hint)
{
    QListView::closeEditor(Editor, Hint);
    FEditIndex = -1;
}

// ---------------------------------------------------------------- mirror of the tree

TSyncListView::TSyncListView(TCustomVirtualExplorerListviewEx *Tree, QWidget *Parent)
    : TUnicodeOwnerDataListView(Tree, Parent), FTree(Tree)
{
    auto *Delegate = new TListItemDelegate(Tree);
    Delegate->setParent(this);
    setItemDelegate(Delegate);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(true);
    setLayoutMode(SinglePass);
    setMovement(Static);
    setResizeMode(Adjust);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionRectVisible(true);
    setMouseTracking(true);
    setVerticalScrollMode(ScrollPerPixel);
    // A scroll-bar action gives the list the focus.
    for (QScrollBar *Bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(Bar, &QScrollBar::actionTriggered, this, [this] {
            if (!hasFocus())
                setFocus();
        });
}

void TSyncListView::closeEditor(QWidget *Editor, QAbstractItemDelegate::EndEditHint Hint)
{
    TExplorerNode *Node = FTree->GetChildByIndex(EditIndex());
    TUnicodeOwnerDataListView::closeEditor(Editor, Hint);
    if (Hint == QAbstractItemDelegate::RevertModelCache && FTree->OnEditCancelled)
        FTree->OnEditCancelled(FTree, Node);
}

void TSyncListView::SetDetailedHints(bool Value)
{
    FDetailedHints = Value;
}

void TSyncListView::AutoFitColumn()
{
    const TViewStyleEx Style = FTree->ViewStyle();
    if ((Style != vsxSmallIcon && Style != vsxList) || model()->rowCount() == 0)
        return;
    int Widest = 0;
    const QFontMetrics FM(font());
    const int Count = model()->rowCount();
    for (int i = 0; i < Count; ++i)
        Widest = std::max(Widest, FM.horizontalAdvance(FTree->NodeCaption(FTree->GetChildByIndex(i))));
    setGridSize(QSize(iconSize().width() + Widest + 10, std::max(iconSize().height(), FM.height()) + 4));
}

std::pair<int, int> TSyncListView::VisibleRange() const
{
    const int Count = model()->rowCount();
    if (Count == 0)
        return {-1, -1};
    const QRect R = viewport()->rect();
    const QSize Grid = gridSize();
    if (Grid.isValid() && flow() == LeftToRight && isWrapping()) {
        // Rows of cells: compute the range from the grid instead of hit tests.
        const int Columns = std::max(1, (R.width() - 2 * spacing()) / Grid.width());
        const int Top = verticalScrollBar()->value();
        const int FirstRow = std::max(0, Top / Grid.height());
        const int LastRow = (Top + R.height()) / Grid.height();
        const int First = std::min(Count - 1, FirstRow * Columns);
        const int Last = std::min(Count - 1, (LastRow + 1) * Columns - 1);
        return {First, Last};
    }
    QModelIndex F = indexAt(R.topLeft() + QPoint(2, 2));
    QModelIndex L = indexAt(R.bottomRight() - QPoint(2, 2));
    const int First = F.isValid() ? F.row() : 0;
    int Last = L.isValid() ? L.row() : Count - 1;
    return {First, std::max(First, Last)};
}

void TSyncListView::paintEvent(QPaintEvent *Event)
{
    if (Updating)
        return;
    // The owner-data hint: ask for the images of what is about to be shown.
    const auto [First, Last] = VisibleRange();
    if (First >= 0)
        FTree->RequestImages(First, Last);
    QListView::paintEvent(Event);
}

int TSyncListView::OwnerDataFind(const QString &Text, int Start, bool Wrap) const
{
    const QString Search = Text.toLower();
    const int Count = model()->rowCount();
    if (Search.isEmpty() || Count == 0)
        return -1;
    Start = std::clamp(Start, 0, Count - 1);
    int i = Start;
    do {
        TExplorerNode *Node = FTree->GetChildByIndex(i);
        if (Node && Node->NS.NameInFolder.toLower().startsWith(Search))
            return i;
        ++i;
        if (i >= Count) {
            if (!Wrap)
                break;
            i = 0;
        }
    } while (i != Start);
    return -1;
}

void TSyncListView::keyboardSearch(const QString &Search)
{
    if (Search.isEmpty() || model()->rowCount() == 0)
        return;
    const qint64 Now = QDateTime::currentMSecsSinceEpoch();
    const bool Continue = !FSearch.isEmpty() && Now - FSearchTime < QApplication::keyboardInputInterval();
    FSearchTime = Now;
    const int Current = currentIndex().isValid() ? currentIndex().row() : 0;
    int Start;
    if (Continue) {
        FSearch += Search;
        Start = Current;
    } else {
        // A new search starts after the current item.
        FSearch = Search;
        Start = Current + 1 < model()->rowCount() ? Current + 1 : 0;
    }
    const int Found = OwnerDataFind(FSearch, Start, true);
    if (Found < 0)
        return;
    const QModelIndex I = model()->index(Found, 0);
    selectionModel()->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect);
    scrollTo(I);
}

bool TSyncListView::CanEdit(int Index)
{
    // The entered flag keeps the click that moves into the list from starting
    // an edit. Clicks never edit here (only F2, the menu and rename do), so a
    // deliberate edit right after that click goes ahead; the flag is spent.
    FEntered = false;
    if ((FTree->Options() & (toVETReadOnly | toReadOnly)) || FModel->ReadOnly)
        return false;
    bool Allow = true;
    if (FTree->OnEditing)
        FTree->OnEditing(FTree, FTree->GetChildByIndex(Index), Allow);
    return Allow;
}

void TSyncListView::commitData(QWidget *Editor)
{
    auto *Line = qobject_cast<QLineEdit *>(Editor);
    TExplorerNode *Node = FTree->GetChildByIndex(EditIndex());
    if (!Line || !Node || Line->text().trimmed().isEmpty()) {
        if (FTree->OnEditCancelled)
            FTree->OnEditCancelled(FTree, Node);
        return;
    }
    QListView::commitData(Editor);
}

void TSyncListView::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    QListView::currentChanged(Current, Previous);
    if (Syncing || !Current.isValid())
        return;
    FEntered = false;
    auto *TreeSel = FTree->Tree()->selectionModel();
    FTree->FSyncing = true;
    TreeSel->setCurrentIndex(FTree->TreeModel()->index(Current.row(), 0), QItemSelectionModel::NoUpdate);
    FTree->FSyncing = false;
    if (FTree->OnChange)
        FTree->OnChange(FTree, FTree->GetChildByIndex(Current.row()));
}

void TSyncListView::selectionChanged(const QItemSelection &Selected, const QItemSelection &Deselected)
{
    QListView::selectionChanged(Selected, Deselected);
    if (Syncing)
        return;
    // Copy the change to the tree, range by range.
    auto *TreeSel = FTree->Tree()->selectionModel();
    auto *TreeModel = FTree->TreeModel();
    auto ToTree = [&](const QItemSelection &S) {
        QItemSelection T;
        for (const QItemSelectionRange &R : S)
            T.select(TreeModel->index(R.top(), 0), TreeModel->index(R.bottom(), 3));
        return T;
    };
    FTree->FSyncing = true;
    if (!Deselected.isEmpty())
        TreeSel->select(ToTree(Deselected), QItemSelectionModel::Deselect);
    if (!Selected.isEmpty())
        TreeSel->select(ToTree(Selected), QItemSelectionModel::Select);
    FTree->FSyncing = false;
    // A click moves the focus before it selects: the focused entry is reported
    // again once it is selected.
    if (FTree->OnChange) {
        const QModelIndex Current = currentIndex();
        const bool Focused = Current.isValid() && selectionModel()->isSelected(Current);
        FTree->OnChange(FTree, Focused ? FTree->GetChildByIndex(Current.row()) : nullptr);
    }
}

void TSyncListView::HandleKey(int Key, Qt::KeyboardModifiers Mods)
{
    const bool Ctrl = Mods & Qt::ControlModifier, Shift = Mods & Qt::ShiftModifier;
    if (Key == Qt::Key_Backspace) {
        FTree->BrowseToParent();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        const QModelIndex I = currentIndex();
        if (I.isValid() && selectionModel()->isSelected(I)) {
            selectionModel()->select(I, QItemSelectionModel::ClearAndSelect);
            FTree->ShellExecuteNode(FTree->GetChildByIndex(I.row()));
        }
    } else if ((Shift && Key == Qt::Key_Insert) || (Ctrl && Key == Qt::Key_V)) {
        FTree->PasteFromClipboard();
    } else if ((Ctrl && Key == Qt::Key_Insert) || (Ctrl && Key == Qt::Key_C)) {
        FTree->CopyToClipboard();
    } else if (Ctrl && Key == Qt::Key_X) {
        FTree->CutToClipboard();
    } else if (Key == Qt::Key_Delete) {
        // Shift+Delete deletes for good, as in the view window.
        FTree->DeleteSelection(Shift);
    } else if (Ctrl && Key == Qt::Key_A) {
        FTree->SelectAll();
    } else if (Key == Qt::Key_F2) {
        if (!FModel->ReadOnly)
            FTree->EditFocused();
    } else if (Key == Qt::Key_F5) {
        const int Top = verticalScrollBar()->value();
        FTree->RebuildRootNamespace();
        if (FTree->Options() & toRestoreTopNodeOnRefresh)
            verticalScrollBar()->setValue(Top);
    }
}

void TSyncListView::keyPressEvent(QKeyEvent *Event)
{
    if (state() == EditingState) {
        QListView::keyPressEvent(Event);
        return;
    }
    int Key = Event->key();
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    const TThumbsOptions &O = FTree->ThumbsOptions();
    if (FTree->ViewStyle() == vsxThumbs && currentIndex().isValid() &&
        viewport()->height() < 2 * O.SpaceHeight() + 2 * O.Height() + 5) {
        if (Key == Qt::Key_PageUp)
            Key = Qt::Key_Up;
        else if (Key == Qt::Key_PageDown)
            Key = Qt::Key_Down;
    }
    if (FTree->OnKeyDown)
        FTree->OnKeyDown(FTree, Key, Mods);
    bool DoDefault = true;
    if (FTree->OnKeyAction)
        FTree->OnKeyAction(FTree, Key, Mods, DoDefault);
    if (!DoDefault)
        return;
    static const int Own[] = {Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Insert, Qt::Key_Delete,
                              Qt::Key_F2, Qt::Key_F5};
    const bool Ctrl = Mods & Qt::ControlModifier;
    if (std::find(std::begin(Own), std::end(Own), Key) != std::end(Own) ||
        (Ctrl && (Key == Qt::Key_V || Key == Qt::Key_C || Key == Qt::Key_X || Key == Qt::Key_A))) {
        HandleKey(Key, Mods);
        return;
    }
    if (Key != Event->key()) {
        QKeyEvent Turned(Event->type(), Key, Mods, Event->text());
        QListView::keyPressEvent(&Turned);
        return;
    }
    QListView::keyPressEvent(Event);
    if (!Event->text().isEmpty() && FTree->OnKeyPress)
        FTree->OnKeyPress(FTree, Event->text());
}

void TSyncListView::keyReleaseEvent(QKeyEvent *Event)
{
    QListView::keyReleaseEvent(Event);
}

void TSyncListView::mousePressEvent(QMouseEvent *Event)
{
    const QModelIndex I = indexAt(Event->position().toPoint());
    if (HideCaptions() && I.isValid()) {
        // With captions hidden the caption's place is dead.
        const QRect Cell = visualRect(I);
        const QRect Label(Cell.left(), Cell.top() + iconSize().height() + 4, Cell.width(),
                          Cell.height() - iconSize().height() - 4);
        if (Label.contains(Event->position().toPoint()))
            return;
    }
    QListView::mousePressEvent(Event);
}

void TSyncListView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    try {
        const QModelIndex I = currentIndex();
        if (!indexAt(Event->position().toPoint()).isValid())
            return;
        if (I.isValid() && selectionModel()->isSelected(I)) {
            selectionModel()->select(I, QItemSelectionModel::ClearAndSelect);
        }
        if (FTree->OnDblClick)
            FTree->OnDblClick(FTree);
        if (I.isValid())
            FTree->ShellExecuteNode(FTree->GetChildByIndex(I.row()));
    } catch (...) {
    }
}

void TSyncListView::wheelEvent(QWheelEvent *Event)
{
    if (FTree->ViewStyle() == vsxThumbs && model()->rowCount() > 0) {
        const TThumbsOptions &O = FTree->ThumbsOptions();
        const int Step = (O.Height() + O.SpaceHeight() + 8) * (Event->angleDelta().y() / 120);
        verticalScrollBar()->setValue(verticalScrollBar()->value() - Step);
        Event->accept();
        return;
    }
    QListView::wheelEvent(Event);
}

void TSyncListView::focusInEvent(QFocusEvent *Event)
{
    // Only the user moving into the list counts as entering; focus handed back
    // by our own caption editor or by window activation does not.
    const Qt::FocusReason R = Event->reason();
    if (R == Qt::MouseFocusReason || R == Qt::TabFocusReason || R == Qt::BacktabFocusReason)
        FEntered = true;
    QListView::focusInEvent(Event);
    if (FTree->OnEnter)
        FTree->OnEnter(FTree);
}

void TSyncListView::focusOutEvent(QFocusEvent *Event)
{
    QListView::focusOutEvent(Event);
    if (FTree->OnExit)
        FTree->OnExit(FTree);
}

bool TSyncListView::viewportEvent(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip && FDetailedHints) {
        auto *Help = static_cast<QHelpEvent *>(Event);
        if (FTree->DoPictureHint(Help->pos(), Help->globalPos()))
            return true;
    }
    return QListView::viewportEvent(Event);
}

void TSyncListView::contextMenuEvent(QContextMenuEvent *Event)
{
    if (FTree->Options() & toVETReadOnly)
        return;
    // A click beside the thumbnails lets go of the selection, as list views do:
    // the menu then offers nothing for a file.
    if (Event->reason() == QContextMenuEvent::Mouse && !indexAt(Event->pos()).isValid()) {
        clearSelection();
        FTree->SyncSelection(false);
    }
    if (FTree->PopupMenu()) {
        FTree->PopupMenu()->popup(Event->globalPos());
        return;
    }
    if (!(FTree->Options() & toContextMenus) || selectionModel()->selectedIndexes().isEmpty())
        return;
    FTree->SyncSelection(false);
    QMenu Menu(this);
    struct Verb {
        const char *Name;
        const char *Caption;
    };
    static const Verb Verbs[] = {{"open", "打开(&O)"}, {"cut", "剪切(&T)"}, {"copy", "复制(&C)"},
                                 {"delete", "删除(&D)"}, {"rename", "重命名(&M)"}};
    for (const Verb &V : Verbs)
        Menu.addAction(QString::fromUtf8(V.Caption))->setData(QString::fromLatin1(V.Name));
    bool Allow = true;
    if (FTree->OnContextMenuShow)
        FTree->OnContextMenuShow(FTree, &Menu, Allow);
    if (!Allow)
        return;
    QAction *Chosen = Menu.exec(Event->globalPos());
    if (!Chosen)
        return;
    const QString Name = Chosen->data().toString();
    bool Handled = false;
    if (FTree->OnContextMenuCmd)
        FTree->OnContextMenuCmd(FTree, Name, Handled);
    if (Handled)
        return;
    if (Name == "open")
        FTree->ShellExecuteNode(FTree->FocusedNode());
    else if (Name == "cut")
        FTree->CutToClipboard();
    else if (Name == "copy")
        FTree->CopyToClipboard();
    else if (Name == "delete")
        FTree->DeleteSelection();
    else if (Name == "rename" && !FModel->ReadOnly)
        FTree->EditFocused();
    viewport()->update();
}

// ---------------------------------------------------------------- drag and drop

TOLEListview::TOLEListview(TCustomVirtualExplorerListviewEx *Tree, QWidget *Parent) : TSyncListView(Tree, Parent)
{
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false);
    FHoverTimer.setSingleShot(true);
    connect(&FHoverTimer, &QTimer::timeout, this, [this] {
        FScrollTimer.start(FTree->AutoScrollInterval);
    });
    connect(&FScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(FDragPos); });
}

QPoint TOLEListview::AutoScrollTick(const QPoint &Pos)
{
    FInScrollTick = true;
    const QSize Client = viewport()->size();
    int DX = 0, DY = 0;
    if (Pos.y() < 20)
        DY = -(40 - 2 * Pos.y());
    else if (Pos.y() > Client.height() - 20)
        DY = 2 * (Pos.y() - Client.height() + 20);
    if (Pos.x() < 20)
        DX = -(40 - 2 * Pos.x());
    else if (Pos.x() > Client.width() - 20)
        DX = 2 * (Pos.x() - Client.width() + 20);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + DY);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + DX);
    FInScrollTick = false;
    return QPoint(DX, DY);
}

void TOLEListview::StopTimers()
{
    FHoverTimer.stop();
    FScrollTimer.stop();
}

void TOLEListview::SetHover(int Index)
{
    if (FHoverIndex >= 0)
        update(model()->index(FHoverIndex, 0));
    FHoverIndex = Index;
    if (Index >= 0)
        update(model()->index(Index, 0));
}

bool TOLEListview::CanDropAt(const QPoint &Pos, Qt::KeyboardModifiers Modifiers, int &Target) const
{
    Target = -2;
    if (FInScrollTick || !(FTree->Options() & toAcceptOLEDrop) || (FTree->Options() & toVETReadOnly))
        return false;
    const bool Plain = !(Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const QModelIndex I = indexAt(Pos);
    if (!I.isValid()) {
        // The folder shown takes it, unless a plain drag started here.
        if ((FDragSource >= 0 && Plain) || FTree->RootFolder().isEmpty())
            return false;
        Target = -1;
        return true;
    }
    if (I.row() == FDragSource && Plain)
        return false; // onto itself
    // Folders take drops; a file has no drop target of its own.
    TExplorerNode *Node = FTree->GetChildByIndex(I.row());
    if (!Node || !Node->NS.Folder || Node->NS.UnreadableName() || (FDragSource >= 0 && FTree->Selected(Node)))
        return false;
    Target = I.row();
    return true;
}

void TOLEListview::DropFiles(const QStringList &Files, int Target, Qt::DropAction Action)
{
    TExplorerNode *Node = FTree->GetChildByIndex(Target);
    const QString Folder = Node ? Node->NS.FullPath : FTree->RootFolder();
    if (Folder.isEmpty() || Files.isEmpty() || (Node && Node->NS.UnreadableName()))
        return;
    QStringList Stayed, Left, Unread;
    QString Why;
    CopyItemsTo(Files, Folder, Action == Qt::MoveAction, &Stayed, &Why, &Left, &Unread);
    ShowTransferFailures(Action == Qt::MoveAction ? QStringLiteral("移动") : QStringLiteral("复制"), Folder, Stayed, Why,
                         Left, Unread);
    FTree->RefreshFolder();
}

void TOLEListview::startDrag(Qt::DropActions)
{
    const QModelIndexList Sel = selectionModel()->selectedIndexes();
    const QModelIndex Cur = currentIndex();
    if (Sel.isEmpty() || !Cur.isValid())
        return;
    FTree->SyncSelection(false);
    if (FTree->RefuseUnreadableNames(FTree->SelectedNodes()))
        return;
    if (FTree->OnStartDrag)
        FTree->OnStartDrag(FTree);
    FDragSource = Cur.row();
    // Image of the dragged cells that lie inside the client area (always the first).
    QRect Union;
    QList<QRect> Rects;
    for (const QModelIndex &I : Sel) {
        const QRect R = visualRect(I);
        if (Rects.isEmpty() || viewport()->rect().contains(R.topLeft())) {
            Rects << R;
            Union |= R;
        }
    }
    auto *Drag = new QDrag(this);
    Drag->setMimeData(MakeFileMimeData(FTree->SelectedPaths(), false));
    if (!Union.isEmpty()) {
        const QPixmap Shot = viewport()->grab(Union);
        Drag->setPixmap(Shot);
        Drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - Union.topLeft());
    }
    if (!FDropping)
        Drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    FDragSource = -1;
    if (FTree->OnEndDrag)
        FTree->OnEndDrag(FTree);
}

void TOLEListview::dragEnterEvent(QDragEnterEvent *Event)
{
    // Data naming only refused items is taken too: the drop names them.
    if (!NamesDroppedItems(Event->mimeData())) {
        Event->ignore();
        return;
    }
    FDragPos = Event->position().toPoint();
    FHoverTimer.start(FTree->AutoScrollDelay);
    Event->acceptProposedAction();
}

void TOLEListview::dragMoveEvent(QDragMoveEvent *Event)
{
    FDragPos = Event->position().toPoint();
    int Target = -2;
    if (!CanDropAt(FDragPos, Event->modifiers(), Target)) {
        SetHover(-2);
        Event->ignore();
        return;
    }
    SetHover(Target);
    Event->acceptProposedAction();
}

void TOLEListview::dragLeaveEvent(QDragLeaveEvent *)
{
    StopTimers();
    SetHover(-2);
}

void TOLEListview::dropEvent(QDropEvent *Event)
{
    FDropping = true;
    StopTimers();
    int Target = -2;
    QList<TDropRefusal> Refused;
    const QStringList Files = FilesFromMimeData(Event->mimeData(), nullptr, &Refused);
    const bool Ok = CanDropAt(Event->position().toPoint(), Event->modifiers(), Target);
    SetHover(-2);
    if (Ok && !Files.isEmpty()) {
        const Qt::DropAction Action =
            FileDropAction(Files, FTree->RootFolder(), Event->modifiers(), Event->proposedAction());
        DropFiles(Files, Target, Action);
        Event->setDropAction(Action);
        Event->accept();
        if (FTree->OnDragDrop)
            FTree->OnDragDrop(FTree, Files, Action);
    } else {
        Event->ignore();
    }
    if (Ok && !Refused.isEmpty())
        QTimer::singleShot(0, this, [Refused] { ShowInfoBox(RefusedItemsMessage(Refused)); });
    FDropping = false;
}

// ---------------------------------------------------------------- item painting

bool TRenameItemDelegate::eventFilter(QObject *Object, QEvent *Event)
{
    auto *Editor = qobject_cast<QWidget *>(Object);
    // A window loses its mapping first when it hides or goes away; the focus
    // leaves the editor after that.
    if (Editor && Event->type() == QEvent::FocusOut && !Editor->window()->testAttribute(Qt::WA_Mapped)) {
        emit closeEditor(Editor, NoHint);
        return false;
    }
    return QStyledItemDelegate::eventFilter(Object, Event);
}

void TListItemDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    if (FTree->ListView()->Updating)
        return;
    if (FTree->ViewStyle() == vsxThumbs) {
        FTree->DrawThumbCell(Painter, Option, Index.row());
        return;
    }
    QStyleOptionViewItem O = Option;
    TExplorerNode *N = FTree->GetChildByIndex(Index.row());
    QColor Back;
    if (N && !(Option.state & QStyle::State_Selected)) {
        Back = FTree->ItemHighlightColor(N);
        if (Back.isValid())
            Painter->fillRect(Option.rect, Back);
        O.palette.setColor(QPalette::Text, FTree->ItemTextColor(N));
    }
    if (N && (N->NS.Ghosted() || FTree->IsCutMarked(N)))
        Painter->setOpacity(0.5);
    if (Back.isValid())
        PaintInColour(Painter, O, Index, O.palette.color(QPalette::Text));
    else
        QStyledItemDelegate::paint(Painter, O, Index);
    Painter->setOpacity(1.0);
}

void TRenameItemDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const QVariant Back = Index.data(Qt::BackgroundRole), Fore = Index.data(Qt::ForegroundRole);
    if (!(Option.state & QStyle::State_Selected) && Back.canConvert<QColor>() && Fore.canConvert<QColor>())
        PaintInColour(Painter, Option, Index, Fore.value<QColor>());
    else
        QStyledItemDelegate::paint(Painter, Option, Index);
}

void TRenameItemDelegate::PaintInColour(QPainter *Painter, const QStyleOptionViewItem &Option,
                                        const QModelIndex &Index, const QColor &Text) const
{
    QStyleOptionViewItem V = Option;
    initStyleOption(&V, Index);
    const QWidget *W = V.widget;
    QStyle *Style = W ? W->style() : QApplication::style();
    const QRect TextRect = Style->subElementRect(QStyle::SE_ItemViewItemText, &V, W).adjusted(2, 0, -2, 0);
    const QString Caption = V.text;
    V.text.clear();
    Style->drawControl(QStyle::CE_ItemViewItem, &V, Painter, W);
    Painter->save();
    Painter->setFont(V.font);
    Painter->setPen(Text);
    Painter->drawText(TextRect, int(V.displayAlignment), V.fontMetrics.elidedText(Caption, V.textElideMode, TextRect.width()));
    Painter->restore();
}

bool TListItemDelegate::editorEvent(QEvent *Event, QAbstractItemModel *Model, const QStyleOptionViewItem &Option,
                                    const QModelIndex &Index)
{
    if (FTree->ViewStyle() != vsxThumbs)
        return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
    // Thumbnail cells draw their own check box: a release on it toggles.
    TExplorerNode *N = FTree->GetChildByIndex(Index.row());
    if (!N || !N->CheckBox)
        return false;
    const QRect Box = FTree->ThumbCheckRect(Option.rect);
    if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)
        return Box.contains(static_cast<QMouseEvent *>(Event)->position().toPoint());
    if (Event->type() == QEvent::MouseButtonRelease && Box.contains(static_cast<QMouseEvent *>(Event)->position().toPoint()))
        return Model->setData(Index, N->Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return false;
}

QSize TListItemDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    if (FTree->ViewStyle() == vsxThumbs) {
        // The whole grid place: the cell and the caption under it.
        const TThumbsOptions &O = FTree->ThumbsOptions();
        return FTree->ThumbCellSize() + QSize(O.SpaceWidth(), O.SpaceHeight());
    }
    return QStyledItemDelegate::sizeHint(Option, Index);
}

void TListItemDelegate::updateEditorGeometry(QWidget *Editor, const QStyleOptionViewItem &Option,
                                             const QModelIndex &Index) const
{
    QStyledItemDelegate::updateEditorGeometry(Editor, Option, Index);
    if (FTree->ViewStyle() == vsxThumbs) {
        // The caption editor sits under the picture, as wide as the cell.
        const QRect Cell = Option.rect;
        const int H = Editor->sizeHint().height();
        Editor->setGeometry(Cell.left(), Cell.top() + FTree->ThumbCellSize().height() - H, Cell.width(), H);
    }
}

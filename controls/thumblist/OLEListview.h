#pragma once
// The owner-data list view of the file list: it holds no data of its own. Item i
// is the i-th entry of the control; captions, icons, selection, focus, editing,
// keys, mouse, context menu and drag and drop are all turned into the
// control's operations and events.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>

class TCustomVirtualExplorerListviewEx;
struct TExplorerNode;

// Owner-data model: a count set by the control; every item is fetched on demand.
class TOwnerDataModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TOwnerDataModel(TCustomVirtualExplorerListviewEx *Tree) : FTree(Tree) {}
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    // Whole-count change (a new folder).
    void SetItemCount(int Count);
    int ItemCount() const { return FCount; }
    // Row changes that keep selection and focus on their items.
    void InsertItems(int First, int Count);
    void RemoveItems(int First, int Count);
    void MoveItem(int From, int To);
    void UpdateItem(int Index);
    bool ReadOnly = false;

private:
    TCustomVirtualExplorerListviewEx *FTree;
    int FCount = 0;
};

class TUnicodeOwnerDataListView : public QListView {
    Q_OBJECT
public:
    explicit TUnicodeOwnerDataListView(TCustomVirtualExplorerListviewEx *Tree, QWidget *Parent = nullptr);
    TOwnerDataModel *OwnerData() const { return FModel; }
    bool HideCaptions() const { return FHideCaptions; }
    void SetHideCaptions(bool Value);
    int EditIndex() const { return FEditIndex; }
    using QListView::edit;

protected:
    bool edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event) override;
    void closeEditor(QWidget *Editor, QAbstractItemDelegate::EndEditHint Hint) override;
    virtual bool CanEdit(int Index) = 0;
    TOwnerDataModel *FModel;
    bool FHideCaptions = false;
    int FEditIndex = -1;
};

class TSyncListView : public TUnicodeOwnerDataListView {
    Q_OBJECT
public:
    explicit TSyncListView(TCustomVirtualExplorerListviewEx *Tree, QWidget *Parent = nullptr);
    TCustomVirtualExplorerListviewEx *Tree() const { return FTree; }
    // Set by the control while a folder changes: no image requests, no cells.
    bool Updating = false;
    bool Syncing = false;
    bool DetailedHints() const { return FDetailedHints; }
    void SetDetailedHints(bool Value);
    void AutoFitColumn();
    // First and last index of the items inside the viewport; (-1, -1) when none.
    std::pair<int, int> VisibleRange() const;
    // Items from Start on whose lower-cased display name begins with Text;
    // wraps to the first item and stops before Start. -1 when none.
    int OwnerDataFind(const QString &Text, int Start, bool Wrap = true) const;
    void keyboardSearch(const QString &Search) override;
    bool Entered() const { return FEntered; }
    // Handled keys as the list's own actions (also used by tests).
    void HandleKey(int Key, Qt::KeyboardModifiers Modifiers);

protected:
    bool CanEdit(int Index) override;
    void paintEvent(QPaintEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void currentChanged(const QModelIndex &Current, const QModelIndex &Previous) override;
    void selectionChanged(const QItemSelection &Selected, const QItemSelection &Deselected) override;
    void commitData(QWidget *Editor) override;
    void closeEditor(QWidget *Editor, QAbstractItemDelegate::EndEditHint Hint) override;
    bool viewportEvent(QEvent *Event) override;

    TCustomVirtualExplorerListviewEx *FTree;
    bool FEntered = false;
    bool FDetailedHints = false;
    QString FSearch;
    qint64 FSearchTime = 0;
};

class TOLEListview : public TSyncListView {
    Q_OBJECT
public:
    explicit TOLEListview(TCustomVirtualExplorerListviewEx *Tree, QWidget *Parent = nullptr);
    int HoverIndex() const { return FHoverIndex; }
    int DragSourceIndex() const { return FDragSource; }
    // One tick of the edge scroll during a drag, pointer in viewport
    // coordinates: returns the (dx, dy) scrolled.
    QPoint AutoScrollTick(const QPoint &Pos);
    // Whether a drop at Pos with Modifiers is possible, and onto what: the
    // item index, or -1 for the folder itself.
    bool CanDropAt(const QPoint &Pos, Qt::KeyboardModifiers Modifiers, int &Target) const;
    // Puts the dragged files into the target (item folder or the folder shown).
    void DropFiles(const QStringList &Files, int Target, Qt::DropAction Action);

protected:
    void startDrag(Qt::DropActions Supported) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dragLeaveEvent(QDragLeaveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    void StopTimers();
    void SetHover(int Index);
    int FHoverIndex = -2;
    int FDragSource = -1;
    bool FDropping = false;
    bool FInScrollTick = false;
    QPoint FDragPos;
    QTimer FHoverTimer, FScrollTimer;
};

// Paints list items: thumbnail cells through the control's cell painter.
// The rename editor's delegate of both views. An editor whose window is being
// hidden or destroyed is closed without a commit: a commit from there would
// rename through a control and a host that may be half gone.
class TRenameItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // An item on its own highlight (background and foreground roles) keeps
    // its own caption colour.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;

protected:
    bool eventFilter(QObject *Object, QEvent *Event) override;
    // The item as the style draws it, its caption drawn here in Text: a
    // skin's style sheet would give every caption the sheet's colour.
    void PaintInColour(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index,
                       const QColor &Text) const;
};

class TListItemDelegate : public TRenameItemDelegate {
    Q_OBJECT
public:
    explicit TListItemDelegate(TCustomVirtualExplorerListviewEx *Tree) : FTree(Tree) {}
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    bool editorEvent(QEvent *Event, QAbstractItemModel *Model, const QStyleOptionViewItem &Option,
                     const QModelIndex &Index) override;
    void updateEditorGeometry(QWidget *Editor, const QStyleOptionViewItem &Option,
                              const QModelIndex &Index) const override;

private:
    TCustomVirtualExplorerListviewEx *FTree;
};

#pragma once
// The thumbnail file list: the entries of one folder shown either as a report
// with columns (the tree view) or through the owner-data list view in icon,
// small-icon, list or thumbnail style. The control owns the entries (nodes),
// the selection and the file operations; the list view only mirrors them.
#include "controls/thumblist/ThumbThread.h"
#include "controls/thumblist/ThumbsCache.h"
#include "platform/files/ShellItems.h"
#include "platform/graphics/Graphics.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// Renames the entry to Typed in its folder (never over another entry), by its
// bytes where its name is not text; tells the user why when it cannot.
bool RenameEntryTo(TNamespace &NS, const QString &Typed);

class QMenu;
class QPainter;
class QHelpEvent;
class TBitmapHint;
class QStyleOptionViewItem;
class TOLEListview;
class TCustomVirtualExplorerListviewEx;

enum TViewStyleEx { vsxIcon, vsxSmallIcon, vsxList, vsxReport, vsxThumbs };
enum TThumbnailBorder { tbNone, tbRaised, tbDoubleRaised, tbSunken, tbDoubleSunken, tbBumped, tbEtched, tbFramed };
enum TThumbnailHighlight { thNone, thSingleColor, thMultipleColors };

// Colours of the tree the cells are painted with.
struct TVETColors {
    TColor FocusedSelectionColor = clHighlight;
    TColor UnfocusedSelectionColor = clBtnFace;
    TColor CompressedTextColor = clBlue;
    TColor FolderTextColor = clWindowText;
    TColor FileTextColor = clWindowText;
};

// Thumbnail state of one node.
struct TThumbnailData {
    int32_t CachePos = -1;
    bool Refresh = false;
    uint8_t State = 0; // 0 not examined, 1 requested, 2 available, 3 none (icon)
};
using PThumbnailData = TThumbnailData *;

// One entry of the shown folder.
struct TExplorerNode {
    TNamespace NS;
    TThumbnailData Thumb;
    bool Initialized = false;
    // A check box on the row (set by OnInitNode) and its state.
    bool CheckBox = false;
    bool Checked = false;
};

// Lower-case extensions with a leading "." and a colour each (clNone: none).
class TExtensionsList {
public:
    static QString Normalize(const QString &Ext);
    void Clear();
    void Add(const QString &Ext, TColor Color = clNone);
    // Adds each extension of a text split at commas and blanks.
    void AddCommaText(const QString &Text, TColor Color = clNone);
    bool Remove(const QString &Ext);
    bool Contains(const QString &Ext) const { return FItems.contains(Normalize(Ext)); }
    TColor Color(const QString &Ext) const { return FItems.value(Normalize(Ext), clNone); }
    int Count() const { return int(FItems.size()); }

private:
    QHash<QString, TColor> FItems;
};

// Program-wide thumbnail display size, shared by all lists (160 x 120 at start).
QSize ThumbDisplaySize();
void SetThumbDisplaySize(QSize Size);

class TThumbsOptions {
public:
    explicit TThumbsOptions(TCustomVirtualExplorerListviewEx *Owner);

    TThumbnailBorder Border() const { return FBorder; }
    void SetBorder(TThumbnailBorder Value);
    int BorderSize() const { return FBorderSize; }
    void SetBorderSize(int Value);
    bool BorderOnFiles() const { return FBorderOnFiles; }
    void SetBorderOnFiles(bool Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int SpaceWidth() const { return FSpaceWidth; }
    void SetSpaceWidth(int Value);
    int SpaceHeight() const { return FSpaceHeight; }
    void SetSpaceHeight(int Value);
    bool DetailedHints() const { return FDetailedHints; }
    void SetDetailedHints(bool Value);
    bool Details() const { return FDetails; }
    void SetDetails(bool Value);
    int DetailsHeight() const { return FDetailsHeight; }
    void SetDetailsHeight(int Value);
    bool HideCaptions() const;
    void SetHideCaptions(bool Value);
    TThumbnailHighlight Highlight() const { return FHighlight; }
    void SetHighlight(TThumbnailHighlight Value);
    TColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(TColor Value);
    bool LoadAllAtOnce = false;
    bool ShowSmallIcon() const { return FShowSmallIcon; }
    void SetShowSmallIcon(bool Value);
    bool ShowXLIcons() const { return FShowXLIcons; }
    void SetShowXLIcons(bool Value);
    bool UseShellExtraction = true;
    bool UseSubsampling() const { return FUseSubsampling; }
    void SetUseSubsampling(bool Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    TThumbsCacheOptions &CacheOptions() { return *FCacheOptions; }
    const TThumbsCacheOptions &CacheOptions() const { return *FCacheOptions; }
    // The host may supply its own cache options (the cache-file unit does).
    void SetCacheOptions(std::unique_ptr<TThumbsCacheOptions> Options) { FCacheOptions = std::move(Options); }

    // Size x (Size * 3 / 4); saves the program-wide display size first and then
    // sets it to the same size.
    void SetThumbSize(int Size);
    void RestoreThumbSize();
    void SetThumbDimensions(int Width, int Height, bool Reload);

private:
    void RepaintThumbs();
    TCustomVirtualExplorerListviewEx *FOwner;
    TThumbnailBorder FBorder = tbFramed;
    int FBorderSize = 4;
    bool FBorderOnFiles = false;
    int FWidth = 160, FHeight = 120;
    int FSpaceWidth = 40, FSpaceHeight = 40;
    bool FDetailedHints = false;
    bool FDetails = false;
    int FDetailsHeight = 40;
    TThumbnailHighlight FHighlight = thMultipleColors;
    TColor FHighlightColor = 15717331;
    bool FShowSmallIcon = true;
    bool FShowXLIcons = true;
    bool FUseSubsampling = true;
    bool FStretch = false;
    QSize FSavedDisplaySize{160, 120};
    std::unique_ptr<TThumbsCacheOptions> FCacheOptions;
};

// Columns of the report view.
class TExplorerTreeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TExplorerTreeModel(TCustomVirtualExplorerListviewEx *Owner);
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    // Row changes made by the control.
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginMoveRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endMoveRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    TCustomVirtualExplorerListviewEx *FOwner;
};

// Tree options of the platform list that the control consults.
enum TVETOption {
    toAcceptOLEDrop = 1 << 0,
    toEditable = 1 << 1,
    toMultiSelect = 1 << 2,
    toContextMenus = 1 << 3,
    toDragDrop = 1 << 4,
    toVETReadOnly = 1 << 5,
    toReadOnly = 1 << 6,
    toHideOverlay = 1 << 7,
    toRestoreTopNodeOnRefresh = 1 << 8,
    toNoUseVETColorsProp = 1 << 9,
};

class TCustomVirtualExplorerListviewEx : public QWidget, public TImageResultSink {
    Q_OBJECT
public:
    explicit TCustomVirtualExplorerListviewEx(QWidget *Parent = nullptr);
    ~TCustomVirtualExplorerListviewEx() override;

    // --- events (each DoDefault / DefaultDraw starts True) ---
    std::function<void(TCustomVirtualExplorerListviewEx *, const TNamespace &, QImage &, int &, int &, bool &)>
        OnThumbsCacheItemAdd, OnThumbsCacheItemProcessing;
    std::function<void(TCustomVirtualExplorerListviewEx *, const TNamespace &, TThumbsCacheItem *, bool &)>
        OnThumbsCacheItemLoad;
    std::function<void(TCustomVirtualExplorerListviewEx *, const QString &, QImage &, bool &)> OnThumbsCacheItemRead;
    std::function<void(TCustomVirtualExplorerListviewEx *, QPainter *, int, PThumbnailData, const QRect &,
                       const QRect &, bool &)>
        OnThumbsDrawBefore, OnThumbsDrawAfter;
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *, bool, QString &)> OnThumbsGetDetails;
    // Before a cache file is read or written; DoDefault false: the host did it.
    std::function<void(TThumbsCache *, const QString &, QStringList &, bool &)> OnThumbsCacheLoad, OnThumbsCacheSave;
    // Host filter of the folder's entries; Allow false leaves an entry out.
    std::function<void(TCustomVirtualExplorerListviewEx *, const TNamespace &, bool &)> OnEnumFolder;
    // An entry leaves the list (removed, renamed away, or the list is re-read).
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *)> OnFreeNode;
    // Tree events, raised for both views with this control as sender.
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *)> OnChange;
    std::function<void(TCustomVirtualExplorerListviewEx *, int, Qt::KeyboardModifiers)> OnKeyDown;
    // DoDefault false forbids the list's own action for the key.
    std::function<void(TCustomVirtualExplorerListviewEx *, int &, Qt::KeyboardModifiers, bool &)> OnKeyAction;
    std::function<void(TCustomVirtualExplorerListviewEx *, const QString &)> OnKeyPress;
    std::function<void(TCustomVirtualExplorerListviewEx *)> OnDblClick, OnEnter, OnExit;
    // DoDefault false: the host opened the item itself.
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *, bool &)> OnShellExecute;
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *, bool &)> OnEditing;
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *)> OnEdited, OnEditCancelled;
    // Allow false cancels the list's own menu before it shows.
    std::function<void(TCustomVirtualExplorerListviewEx *, QMenu *, bool &)> OnContextMenuShow;
    // Handled true: the host did the verb.
    std::function<void(TCustomVirtualExplorerListviewEx *, const QString &, bool &)> OnContextMenuCmd;
    std::function<void(TCustomVirtualExplorerListviewEx *)> OnStartDrag, OnEndDrag;
    std::function<void(TCustomVirtualExplorerListviewEx *, const QStringList &, Qt::DropAction)> OnDragDrop;
    // A new node, before it is shown (a host may give it a check box).
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *)> OnInitNode;
    // The user toggled a node's check box.
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *)> OnChecked;
    // Text hook of the tree: may change an item's caption.
    std::function<void(TCustomVirtualExplorerListviewEx *, TExplorerNode *, QString &)> OnGetText;

    // --- properties ---
    TViewStyleEx ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyleEx Value);
    bool IsVisibleEx() const { return FVisible; }
    void SetVisible(bool Value);
    TThumbsOptions &ThumbsOptions() { return *FThumbsOptions; }
    const TThumbsOptions &ThumbsOptions() const { return *FThumbsOptions; }
    void SetOnThumbThreadClass(std::function<void(TCustomVirtualExplorerListviewEx *, TThumbThreadClass &)> Handler);
    int Options() const { return FOptions; }
    void SetOptions(int Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TEnumOptions &EnumOptions() { return FEnumOptions; }
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *Menu) { FPopupMenu = Menu; }
    int AutoScrollDelay = 1000;
    int AutoScrollInterval = 100;
    const TExtensionsList &ThumbExtensions() const { return FExtensionsList; }
    const TExtensionsList &ExtensionsExclusion() const { return FExtensionsExclusionList; }
    TExtensionsList &ThumbExtensions() { return FExtensionsList; }

    // --- the folder and its nodes ---
    QString RootFolder() const { return FRoot; }
    // Shows Folder: saves the old folder's cache, reads the new folder's entries
    // and its cache. False when the folder cannot be read (nothing changes).
    bool BrowseTo(const QString &Folder);
    void BrowseToParent();
    // Empties the list: no folder, no entries.
    void Clear();
    // Appends an item that no folder listing holds (search results); it stays
    // until the list is cleared or browses a folder.
    TExplorerNode *AddCustomItem(const TNamespace &NS);
    // Reads the folder again, keeping nodes (and their thumbnails) of entries
    // that are still there; entries added, removed and renamed on disk become
    // row changes, so selection and focus stay on their items.
    void RefreshFolder();
    // Sort column of the header (0 name, 1 size, 2 type, 3 modification time;
    // -1 the folder's default order) and direction; the folder is read again.
    void SetSortOrder(int Column, bool Descending);
    int SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FEnumOptions.Descending; }
    // Follows changes of the folder on disk (on by default); turned on again,
    // the folder is read once.
    void SetChangeNotify(bool On);
    bool ChangeNotify() const;
    // Re-reads the folder from scratch (F5, Loaded).
    void RebuildRootNamespace();
    int RootChildCount() const { return int(FNodes.size()); }
    // While a refresh enumerates the folder again: whether the path is already
    // an entry (its OnEnumFolder is then not a new entry).
    bool IsShownPath(const QString &Path) const { return FShownPaths.contains(Path); }
    TExplorerNode *GetChildByIndex(int Index) const;
    int IndexOfNode(const TExplorerNode *Node) const;
    TExplorerNode *FocusedNode() const;
    void SetFocusedNode(TExplorerNode *Node);
    std::vector<TExplorerNode *> SelectedNodes() const;
    // Full names of the selected entries, leaving out those whose names are not
    // text: no path reaches them (TNamespace::RawName).
    QStringList SelectedPaths() const;
    // Says so and answers true when one of Nodes has a name that is not text:
    // such an entry takes no command but a rename to a valid name.
    bool RefuseUnreadableNames(const std::vector<TExplorerNode *> &Nodes) const;
    // The same for names (escaped) that came from elsewhere (a paste, a drop).
    static void TellUnreadableNames(const QStringList &Names);
    bool Selected(const TExplorerNode *Node) const;
    void SetSelected(TExplorerNode *Node, bool Value);
    void ClearSelection();
    // Check state of a node with a check box; both views repaint.
    void SetChecked(TExplorerNode *Node, bool Value);
    // The same from a click on the box: also raises OnChecked. False for a node without one.
    bool ToggleCheckByUser(TExplorerNode *Node, bool Value);
    // The check box of a thumbnail item whose grid place is ItemRect.
    QRect ThumbCheckRect(const QRect &ItemRect) const;
    void SelectAll();
    void InvertSelection();
    QTreeView *Tree() const { return FTree; }
    TOLEListview *ListView() const { return FListView; }
    TExplorerTreeModel *TreeModel() const { return FTreeModel; }
    QWidget *VisibleControl() const;

    // --- operations ---
    void SyncSelection(bool ToListView);
    void FillExtensionsList(bool WithColours);
    void ReloadThumbnails();
    TThumbThread *GetThumbThread();
    TThumbThread *ThumbThreadIfAny() const { return FThumbThread.get(); }
    // Image request for list items First..Last (the visible range).
    void RequestImages(int First, int Last);
    // Cell layout of the thumbnail style.
    QSize ThumbCellSize() const;
    QSize ThumbImageListSize() const;
    void CellRelayout();
    void RepaintList();
    // Executes a node: folders are browsed into, files opened by the desktop.
    void ShellExecuteNode(TExplorerNode *Node);
    // Shell commands on the selection.
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // Asks first; moves the selection to the trash, or with Permanently deletes it
    // for good, and says which entries stayed.
    void DeleteSelection(bool Permanently = false);
    // In-place rename of a node; resets the thumbnail when the extension
    // changes. False when the file system refuses. A name that is not text is
    // renamed through its own bytes.
    bool RenameNode(TExplorerNode *Node, const QString &NewName);
    // Starts editing the focused item's caption.
    void EditFocused();
    // Marks of cut items (drawn ghosted until pasted).
    bool IsCutMarked(const TExplorerNode *Node) const { return FCutPaths.contains(Node->NS.FullPath); }

    // Event raisers; each starts DoDefault True.
    bool DoThumbsCacheItemAdd(const TNamespace &NS, QImage &Thumbnail, int &ImageWidth, int &ImageHeight);
    bool DoThumbsCacheItemLoad(const TNamespace &NS, TThumbsCacheItem *CacheItem);
    bool DoThumbsCacheItemRead(const QString &FileName, QImage &Thumbnail);
    bool DoThumbsCacheItemProcessing(const TNamespace &NS, QImage &Thumbnail, int &ImageWidth, int &ImageHeight);
    bool DoThumbsDrawBefore(QPainter *Canvas, int Item, PThumbnailData ThumbData, const QRect &ImageRect,
                            const QRect &DetailsRect);
    bool DoThumbsDrawAfter(QPainter *Canvas, int Item, PThumbnailData ThumbData, const QRect &ImageRect,
                           const QRect &DetailsRect);
    bool DoThumbsGetDetails(TExplorerNode *Node, bool HintDetails, QString &Details);
    bool DoThumbsCacheLoad(TThumbsCache &Cache, const QString &CacheFile);
    bool DoThumbsCacheSave(TThumbsCache &Cache, const QString &CacheFile);

    // Painter of one thumbnail cell: composed off screen, drawn in one go.
    void DrawThumbCell(QPainter *Canvas, const QStyleOptionViewItem &Option, int Index);
    // Steps of the cell painter, on the cell's own bitmap (cell at 0, 0).
    void DrawThumbBackground(QPainter &Canvas, const QRect &Cell, TExplorerNode *Node, bool Selected, bool Editing,
                             QColor &Brush);
    void DrawThumbContent(QPainter &Canvas, TExplorerNode *Node, const QRect &PictureRect, const QRect &DetailsRect,
                          bool SelectedFocused);
    void DrawThumbFrame(QPainter &Canvas, const QRect &Cell, TExplorerNode *Node, bool Focused);
    void DrawItemIcon(QPainter &Canvas, TExplorerNode *Node, const QRect &Area, int Side, bool SelectedFocused);
    // Extensions highlighted by the thumbnail extension list (exclusions win).
    bool IsHighlightedExtension(const QString &FileName) const;
    // The extension's own colour in the list, clNone when it has none.
    TColor HighlightColorOf(const QString &FileName) const;
    // Background of a non-selected item by the highlight option (invalid: none).
    QColor ItemHighlightColor(const TExplorerNode *Node) const;
    // Caption colour by item kind, unless toNoUseVETColorsProp, readable on
    // Beneath, what the caption is drawn on (invalid: the item's highlight, or
    // the list's colour when it has none).
    QColor ItemTextColor(const TExplorerNode *Node, QColor Beneath = QColor()) const;
    // The large picture hint over a picture file (DetailedHints): true when it
    // was shown, false for the normal hint.
    bool DoPictureHint(const QPoint &ViewportPos, const QPoint &GlobalPos);
    const QImage &HintBitmap() const { return FHintBitmap; }
    QWidget *PictureHintWindow() const;
    TVETColors Colors;
    // The item's caption: the display name through the text hook.
    QString NodeCaption(TExplorerNode *Node);
    // Icon of an item by its type.
    QIcon NodeIcon(const TExplorerNode *Node) const;

    // Thumbnail results arrive here on the main thread.
    void ImageRequestDone(TImageRequest *Request) override;

    // Loaded step: re-reads the folder and copies properties to the list view.
    void Loaded();

signals:
    void FolderChanged(const QString &Folder);
    // The worker's answer for a node's thumbnail came back: made, or failed
    // (the node then keeps its icon and is not asked for again).
    void ThumbnailDone(const QString &FileName, bool Made);

protected:
    void focusInEvent(QFocusEvent *Event) override;
    // F2 in the details view edits through EditFocused, as in the list view.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TExplorerTreeModel;
    friend class TThumbsOptions;
    friend class TSyncListView;
    void CopyPropertiesToListView();
    void ApplyListStyle();
    void InitNode(TExplorerNode *Node);
    std::vector<TNamespace> EnumerateRoot();
    void RequestThumbnail(int Index, TExplorerNode *Node);
    void StopThumbThread();
    void InsertNode(std::unique_ptr<TExplorerNode> Node);
    void RemoveNodeAt(int Index);
    void MoveNodeToPlace(TExplorerNode *Node);
    void StructureChanged(bool ChildDeleted);
    void TreeSelectionChanged();
    std::vector<std::unique_ptr<TExplorerNode>> FNodes;
    QString FRoot;
    TViewStyleEx FViewStyle = vsxReport;
    bool FVisible = true;
    bool FActive = true;
    bool FSyncing = false;
    int FOptions = toAcceptOLEDrop | toEditable | toMultiSelect | toContextMenus | toDragDrop;
    TColor FColor = clWhite;
    TEnumOptions FEnumOptions;
    QMenu *FPopupMenu = nullptr;
    std::unique_ptr<TThumbsOptions> FThumbsOptions;
    TExtensionsList FExtensionsList, FExtensionsExclusionList;
    std::unique_ptr<TThumbThread> FThumbThread;
    std::function<void(TCustomVirtualExplorerListviewEx *, TThumbThreadClass &)> FOnThumbThreadClass;
    QTreeView *FTree;
    TExplorerTreeModel *FTreeModel;
    TOLEListview *FListView;
    TFolderWatcher *FWatcher;
    int FSortColumn = -1;
    QSet<QString> FCutPaths;
    QSet<QString> FShownPaths;
    void FreeNodeEvent(TExplorerNode *Node);
    mutable QHash<QString, QIcon> FIconCache;
    bool FDestroying = false;
    bool FStyleSet = false;
    QImage FHintBitmap;
    TBitmapHint *FHint = nullptr;
};

class TVirtualExplorerListviewEx : public TCustomVirtualExplorerListviewEx {
    Q_OBJECT
public:
    using TCustomVirtualExplorerListviewEx::TCustomVirtualExplorerListviewEx;
};

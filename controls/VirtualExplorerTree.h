#pragma once
// A folder tree over the file system: the folder page's tree and the
// favourites tree. Entries are folders; a host filter (OnEnumFolder) may admit
// files too and refuse any entry. Selecting an item raises OnChange.
// Every node keeps its entry's bytes: a name that is not text is its own node,
// shown escaped and faded; no path reaches it, so selecting it is refused
// with the file list's message, and only a rename acts on it.
#include <QFileInfo>
#include <QTreeView>
#include <functional>

class TFolderTreeModel;

class TVirtualExplorerTree : public QTreeView {
    Q_OBJECT
public:
    // ShowFiles: files are enumerated too (the host filter decides).
    explicit TVirtualExplorerTree(QWidget *Parent = nullptr, bool ShowFiles = false);
    // Item data: true for a node whose name is not text (drawn faded, hint "文件名无效").
    static constexpr int UnreadableRole = Qt::UserRole + 1;
    ~TVirtualExplorerTree() override;

    // The tree's root folder ("/" when empty).
    void SetRootFolder(const QString &Folder);
    QString RootFolder() const { return FRoot; }
    // The selected item's path; empty when none and when its name is not text.
    QString SelectedPath() const;
    // An item is selected, whatever its name (a rename may still reach it).
    bool HasSelection() const;
    // Tells the user, as the file list does, when the selected item's name is
    // not text; false (nothing said) otherwise.
    bool RefuseUnreadableSelection() const;
    // Expands to Path and selects it (raising OnChange); false when it is not in the tree.
    bool BrowseTo(const QString &Path);
    // Re-reads the tree from the file system.
    void RefreshTree();
    void FullExpand();
    // Re-applies the host filter.
    void InvalidateFilter();
    // Hidden entries are listed too.
    void SetShowHidden(bool Show);
    // Follows changes on disk (on by default).
    void SetChangeNotify(bool On);
    bool ChangeNotify() const;
    // In-place rename of the selected item (the file system renames it).
    void EditSelected();
    // Entries may be dragged onto folders of the tree (the file system moves them).
    void SetDragMove(bool On);
    // The selected entry to the desktop's trash.
    void DeleteSelected();
    // Files dropped from outside or from the file list onto a folder of the
    // tree are moved or copied into it, as a drop onto a folder of the file
    // list is; OnFilesDropped follows.
    void SetAcceptFileDrops(bool On);
    // The folder a drop of Files at Pos (viewport coordinates) would go to;
    // empty when there is none (not a folder, one of the files, or below one).
    QString FileDropFolderAt(const QPoint &Pos, const QStringList &Files) const;

    std::function<void(TVirtualExplorerTree *)> OnChange;
    std::function<void(TVirtualExplorerTree *)> OnClick;
    // Allow false leaves the entry out.
    std::function<void(TVirtualExplorerTree *, const QFileInfo &, bool &)> OnEnumFolder;
    // DoDefault false forbids the tree's own action for the key (Delete: to the trash).
    std::function<void(TVirtualExplorerTree *, int, bool &)> OnKeyAction;
    std::function<void(TVirtualExplorerTree *, const QStringList &Files, const QString &Folder, Qt::DropAction)>
        OnFilesDropped;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void currentChanged(const QModelIndex &Current, const QModelIndex &Previous) override;
    void selectionChanged(const QItemSelection &Selected, const QItemSelection &Deselected) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    friend class TFolderTreeModel;
    // The current item has settled: the host hears of it, or the user is told
    // that its name reaches no folder.
    void Chosen();
    TFolderTreeModel *FModel;
    std::function<void()> FRenamed; // a rename in place went through
    QString FRoot;
    bool FAcceptFileDrops = false;
    QString FShownPath; // the current item's path when it became current
    bool FChangePending = false; // current but not yet selected (a mouse press)
};

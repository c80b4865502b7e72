#pragma once
// A folder tree over the file system: the folder page's tree and the
// favourites tree. Entries are folders; a host filter (OnEnumFolder) may admit
// files too and refuse any entry. Selecting an item raises OnChange.
#include <QFileInfo>
#include <QTreeView>
#include <functional>

class QFileSystemModel;
class QSortFilterProxyModel;
class TExplorerTreeFilter;

class TVirtualExplorerTree : public QTreeView {
    Q_OBJECT
public:
    // ShowFiles: files are enumerated too (the host filter decides).
    explicit TVirtualExplorerTree(QWidget *Parent = nullptr, bool ShowFiles = false);
    ~TVirtualExplorerTree() override;

    // The tree's root folder ("/" when empty).
    void SetRootFolder(const QString &Folder);
    QString RootFolder() const { return FRoot; }
    // The selected item's path; empty when none.
    QString SelectedPath() const;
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
    friend class TExplorerTreeFilter;
    // Connects the file model's signals to the tree.
    void AttachModel();
    // A fresh file model over the same root, with the expanded folders and
    // the selection as they were (no OnChange).
    void ReloadModel();
    QFileSystemModel *FModel;
    TExplorerTreeFilter *FProxy;
    QString FRoot;
    bool FAcceptFileDrops = false;
    QString FShownPath; // the current item's path when it became current
    bool FQuiet = false; // a reload restores the selection without OnChange
    bool FChangePending = false; // current but not yet selected (a mouse press)
};

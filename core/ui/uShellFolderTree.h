#pragma once
// A folder tree over the file system: folders only, children read when a
// node opens. Its roots are the user's desktop folder, the mounted volumes
// ("My Computer") or one custom folder. Folders may be renamed in place.
#include <QTreeWidget>
#include <functional>

class TShellFolderTree : public QTreeWidget {
    Q_OBJECT
public:
    enum TRootKind { rkDesktop, rkMyComputer, rkCustom };
    explicit TShellFolderTree(QWidget *Parent = nullptr);

    // Desktop: the one folder DesktopFolder; My Computer: every mounted volume.
    void SetRootDesktop(const QString &DesktopFolder);
    void SetRootMyComputer();
    // The folders My Computer lists in place of the mounted volumes (tests
    // give their own); an empty list lists the volumes again. Returns the
    // list it replaces. Main thread only.
    static QStringList SetComputerVolumes(const QStringList &Roots);
    void SetRootCustom(const QString &Folder);
    TRootKind RootKind() const { return FRootKind; }
    // The root folder of the desktop or custom root ("" for My Computer).
    QString CustomRootPath() const { return FRootPath; }

    bool ShowHidden() const { return FShowHidden; }
    void SetShowHidden(bool Value);

    // Opens the nodes down to Folder and selects it; false when it lies under
    // no root or does not exist.
    bool SelectPath(const QString &Folder);
    // The selected folder, "" when none.
    QString SelectedPath() const;
    // The folder of a node; empty for none and for a folder whose path is not
    // text (shown escaped and dimmed: it takes nothing but a rename).
    static QString PathOf(const QTreeWidgetItem *Item);

    // The selected folder changed.
    std::function<void(TShellFolderTree *Sender)> OnChange;
    // Before a node is renamed in place; Allow false refuses.
    std::function<void(TShellFolderTree *Sender, QTreeWidgetItem *Node, bool &Allow)> OnEditing;

protected:
    bool edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event) override;

private:
    QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QString &Path, const QString &Caption);
    // A node of the folder at Bytes (its name's bytes Name), marked when they are not text.
    QTreeWidgetItem *AddNodeBytes(QTreeWidgetItem *Parent, const QByteArray &Bytes, const QByteArray &Name);
    void Populate(QTreeWidgetItem *Item);
    void Renamed(QTreeWidgetItem *Item);
    void Rebuild();
    TRootKind FRootKind = rkDesktop;
    QString FRootPath;
    bool FShowHidden = false;
    bool FFilling = false;
};

#include "core/ui/uShellFolderTree.h"

#include "platform/files/RenameNoReplace.h"
#include "platform/files/ShellItems.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <sys/stat.h>
#include <QStorageInfo>
#include <QStyle>

namespace {
constexpr int PathRole = Qt::UserRole;
constexpr int FilledRole = Qt::UserRole + 1;
constexpr int BytesRole = Qt::UserRole + 2; // the path's bytes

QString Normalized(const QString &Path)
{
    return QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
}

// Names are bytes: a folder whose name is no text holds only what lies under its bytes.
bool IsUnder(const QByteArray &Path, const QByteArray &Root)
{
    if (Root.isEmpty())
        return false;
    if (Root == "/")
        return Path.startsWith(Root);
    return Path == Root || Path.startsWith(Root + '/');
}

QStringList &VolumeRoots()
{
    static QStringList Roots;
    return Roots;
}
} // namespace

QStringList TShellFolderTree::SetComputerVolumes(const QStringList &Roots)
{
    QStringList Clean;
    for (const QString &Root : Roots)
        Clean << Normalized(Root);
    return std::exchange(VolumeRoots(), Clean);
}

TShellFolderTree::TShellFolderTree(QWidget *Parent) : QTreeWidget(Parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *Item) { Populate(Item); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FFilling && OnChange)
            OnChange(this);
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Item) { Renamed(Item); });
}

QString TShellFolderTree::PathOf(const QTreeWidgetItem *Item)
{
    if (!Item)
        return QString();
    const QByteArray Bytes = Item->data(0, BytesRole).toByteArray();
    return Bytes.isEmpty() || IsTextFileName(Bytes) ? Item->data(0, PathRole).toString() : QString();
}

// The bytes of a node's folder.
static QByteArray BytesOf(const QTreeWidgetItem *Item)
{
    if (!Item)
        return QByteArray();
    const QByteArray Bytes = Item->data(0, BytesRole).toByteArray();
    return Bytes.isEmpty() ? QFile::encodeName(Item->data(0, PathRole).toString()) : Bytes;
}

QTreeWidgetItem *TShellFolderTree::AddNodeBytes(QTreeWidgetItem *Parent, const QByteArray &Bytes, const QByteArray &Name)
{
    if (IsTextFileName(Bytes))
        return AddNode(Parent, FileNameText(Bytes), FileNameText(Name));
    // Decoded it would name another folder (its look-alike): kept by its bytes.
    const QByteArray Folder = Bytes.left(Bytes.size() - Name.size());
    const QString Caption = IsTextFileName(Name) ? FileNameText(Name) : EscapedNameIn(Folder, Name);
    QTreeWidgetItem *Item = AddNode(Parent, EscapedFileName(Folder) + Caption, Caption);
    Item->setData(0, BytesRole, Bytes);
    Item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
    Item->setToolTip(0, QStringLiteral("文件名无效"));
    Item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    Item->setData(0, FilledRole, true);
    return Item;
}

QTreeWidgetItem *TShellFolderTree::AddNode(QTreeWidgetItem *Parent, const QString &Path, const QString &Caption)
{
    auto *Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
    Item->setText(0, Caption);
    Item->setData(0, PathRole, Path);
    Item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    Item->setFlags(Item->flags() | Qt::ItemIsEditable);
    Item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return Item;
}

void TShellFolderTree::Populate(QTreeWidgetItem *Item)
{
    if (!Item || Item->data(0, FilledRole).toBool())
        return;
    FFilling = true;
    Item->setData(0, FilledRole, true);
    // Every folder by its bytes: one whose name is not text is shown marked.
    QByteArray Folder = BytesOf(Item);
    while (Folder.size() > 1 && Folder.endsWith('/'))
        Folder.chop(1);
    std::vector<TFolderEntry> All;
    ListFolderBytes(Folder, All);
    std::vector<std::pair<QString, QByteArray>> Entries;
    for (const TFolderEntry &E : All) {
        if (!FShowHidden && E.Name.startsWith('.'))
            continue;
        const QByteArray Path = (Folder == "/" ? Folder : Folder + '/') + E.Name;
        struct stat St;
        if (!E.Folder && !(E.Link && ::stat(Path.constData(), &St) == 0 && S_ISDIR(St.st_mode)))
            continue;
        Entries.emplace_back(EscapedFileName(E.Name), E.Name);
    }
    QCollator Order;
    Order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(Entries.begin(), Entries.end(), [&](const auto &A, const auto &B) {
        const int C = Order.compare(A.first, B.first);
        return C != 0 ? C < 0 : A.second < B.second;
    });
    for (const auto &E : Entries)
        AddNodeBytes(Item, (Folder == "/" ? Folder : Folder + '/') + E.second, E.second);
    Item->setChildIndicatorPolicy(Entries.empty() ? QTreeWidgetItem::DontShowIndicator
                                                  : QTreeWidgetItem::ShowIndicator);
    FFilling = false;
}

void TShellFolderTree::Rebuild()
{
    FFilling = true;
    clear();
    if (FRootKind == rkMyComputer && !VolumeRoots().isEmpty()) {
        for (const QString &Root : VolumeRoots())
            AddNode(nullptr, Root, Root)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    } else if (FRootKind == rkMyComputer) {
        QStringList Seen;
        for (const QStorageInfo &V : QStorageInfo::mountedVolumes()) {
            const QString Root = V.rootPath();
            // Real volumes: the root file system and mounted devices.
            if (!V.isValid() || !V.isReady() || Seen.contains(Root))
                continue;
            if (Root != QLatin1String("/") && !V.device().startsWith("/dev/"))
                continue;
            if (Root.startsWith(QLatin1String("/boot")) || Root.startsWith(QLatin1String("/etc")))
                continue;
            Seen << Root;
            const QString Name = V.displayName() == Root ? Root : V.displayName() + QStringLiteral(" (") + Root + ')';
            AddNode(nullptr, Root, Name)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    } else if (!FRootPath.isEmpty()) {
        AddNode(nullptr, FRootPath, QFileInfo(FRootPath).fileName().isEmpty() ? FRootPath
                                                                               : QFileInfo(FRootPath).fileName());
        topLevelItem(0)->setExpanded(true);
    }
    FFilling = false;
}

void TShellFolderTree::SetRootDesktop(const QString &DesktopFolder)
{
    FRootKind = rkDesktop;
    FRootPath = Normalized(DesktopFolder);
    Rebuild();
}

void TShellFolderTree::SetRootMyComputer()
{
    FRootKind = rkMyComputer;
    FRootPath.clear();
    Rebuild();
}

void TShellFolderTree::SetRootCustom(const QString &Folder)
{
    FRootKind = rkCustom;
    FRootPath = Normalized(Folder);
    Rebuild();
}

void TShellFolderTree::SetShowHidden(bool Value)
{
    if (Value == FShowHidden)
        return;
    FShowHidden = Value;
    const QString Selected = SelectedPath();
    Rebuild();
    if (!Selected.isEmpty())
        SelectPath(Selected);
}

bool TShellFolderTree::SelectPath(const QString &Folder)
{
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return false;
    const QByteArray Path = QFile::encodeName(Normalized(Folder));
    // The deepest root holding the path.
    QTreeWidgetItem *Node = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *R = topLevelItem(i);
        if (IsUnder(Path, BytesOf(R)) && (!Node || BytesOf(R).size() > BytesOf(Node).size()))
            Node = R;
    }
    while (Node && BytesOf(Node) != Path) {
        Populate(Node);
        QTreeWidgetItem *Next = nullptr;
        for (int Pass = 0; Pass < 2 && !Next; ++Pass) {
            if (Pass == 1) {
                // Made since the node was read: read it again.
                FFilling = true;
                qDeleteAll(Node->takeChildren());
                Node->setData(0, FilledRole, false);
                FFilling = false;
                Populate(Node);
            }
            for (int i = 0; i < Node->childCount() && !Next; ++i)
                if (IsUnder(Path, BytesOf(Node->child(i))))
                    Next = Node->child(i);
        }
        if (!Next)
            return false;
        Node->setExpanded(true);
        Node = Next;
    }
    if (!Node)
        return false;
    setCurrentItem(Node);
    scrollToItem(Node);
    return true;
}

QString TShellFolderTree::SelectedPath() const
{
    return PathOf(currentItem());
}

bool TShellFolderTree::edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event)
{
    if (Trigger != QAbstractItemView::NoEditTriggers && Trigger != QAbstractItemView::CurrentChanged) {
        bool Allow = true;
        if (OnEditing)
            OnEditing(this, itemFromIndex(Index), Allow);
        if (!Allow)
            return false;
    }
    return QTreeWidget::edit(Index, Trigger, Event);
}

void TShellFolderTree::Renamed(QTreeWidgetItem *Item)
{
    if (FFilling || !Item)
        return;
    // A folder whose name is not text is renamed through its bytes.
    const QByteArray OldBytes = BytesOf(Item);
    const QString Old = Item->data(0, PathRole).toString();
    const QString Name = Item->text(0).trimmed();
    if (Name == QFileInfo(Old).fileName())
        return;
    const QByteArray NewBytes = OldBytes.left(OldBytes.lastIndexOf('/') + 1) + QFile::encodeName(Name);
    const QString New = QFileInfo(Old).absolutePath() + QLatin1Char('/') + Name;
    struct stat St;
    FFilling = true;
    if (!Name.isEmpty() && !Name.contains(QLatin1Char('/')) && Name != QLatin1String(".") && Name != QLatin1String("..") &&
        ::lstat(NewBytes.constData(), &St) != 0 && RenameNoReplace(OldBytes, NewBytes)) {
        Item->setData(0, PathRole, IsTextFileName(NewBytes) ? FileNameText(NewBytes) : New);
        Item->setData(0, BytesRole, NewBytes);
        Item->setForeground(0, palette().brush(QPalette::Text));
        Item->setToolTip(0, QString());
        // Children are read again under the new name.
        qDeleteAll(Item->takeChildren());
        Item->setData(0, FilledRole, false);
        Item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
        Item->setText(0, QFileInfo(Old).fileName());
    }
    FFilling = false;
    if (Item == currentItem() && OnChange)
        OnChange(this);
}

#include "browser/uFavorite.h"

#include "controls/VirtualExplorerTree.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/files/ShellItems.h"
#include "platform/forms/Named.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString CleanPath(const QString &Path)
{
    return Path.isEmpty() ? QString() : QDir::cleanPath(Path);
}

// A path below a shortcut is the shortcut's target seen through the link: left out.
bool BelowShortcut(const QString &Path)
{
    const QStringList Parts = QDir::cleanPath(Path).split(QLatin1Char('/'));
    for (int i = 0; i + 1 < Parts.size(); ++i)
        if (TFavorite::IsShortcutFile(Parts[i]))
            return true;
    return false;
}

// A tree over the favourites root: folders, and with Shortcuts the ".lnk" files.
TVirtualExplorerTree *FavoritesTree(QWidget *Parent, bool Shortcuts)
{
    auto *Tree = Named(new TVirtualExplorerTree(Parent, Shortcuts), "VET");
    Tree->SetShowHidden(Shortcuts);
    Tree->OnEnumFolder = [Shortcuts](TVirtualExplorerTree *, const QFileInfo &Info, bool &Allow) {
        const QString Path = Info.absoluteFilePath();
        if (BelowShortcut(Path))
            Allow = false;
        else if (TFavorite::IsShortcutFile(Path))
            Allow = Shortcuts;
        else
            Allow = Info.isDir();
    };
    Tree->SetRootFolder(Favorites().GetRoot());
    return Tree;
}

QString TimeText(const QDateTime &Time)
{
    return Time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A new folder under the selected entry (its parent for a shortcut, the root
// without a selection), selected and opened for renaming.
void CreateFolderInTree(TVirtualExplorerTree *Tree)
{
    const QString Selected = Tree->SelectedPath();
    QString Base = Favorites().GetRoot();
    if (!Selected.isEmpty())
        Base = TFavorite::IsShortcutFile(Selected) ? QFileInfo(Selected).absolutePath() : Selected;
    const QString Folder = FreeNewFolderName(Base);
    QDir().mkpath(Folder);
    Tree->RefreshTree();
    Tree->FullExpand();
    if (Tree->BrowseTo(Folder))
        Tree->EditSelected();
}

QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> Buttons)
{
    auto *Row = new QHBoxLayout;
    Row->addStretch(1);
    for (QPushButton *Button : Buttons)
        Row->addWidget(Button);
    return Row;
}

} // namespace

// ---- shortcuts ----

TFavorite &Favorites()
{
    static TFavorite Instance;
    return Instance;
}

void TFavorite::SetRoot(const QString &Path)
{
    if (Path.isEmpty())
        return;
    FRoot = CleanPath(Path);
}

bool TFavorite::IsShortcutFile(const QString &FileName)
{
    return FileName.toLower().endsWith(QLatin1String(".lnk"));
}

bool TFavorite::IsInsideRoot(const QString &Path) const
{
    if (Path.isEmpty() || FRoot.isEmpty())
        return false;
    const QString Clean = CleanPath(Path);
    return Clean == FRoot || Clean.startsWith(FRoot == QLatin1String("/") ? FRoot : FRoot + QLatin1Char('/'));
}

QString TFavorite::GetShortcutTarget(const QString &FileName, bool FullPath)
{
    if (!IsShortcutFile(FileName) || !ReadShortcut(FileName, FullPath))
        return QString();
    return TargetPath;
}

bool TFavorite::ReadShortcut(const QString &FileName, bool FullPath)
{
    const QString Name = FullPath ? FileName : FRoot + QLatin1Char('/') + FileName;
    const QFileInfo Info(Name);
    if (!Info.isSymLink())
        return false;
    TargetPath = Info.symLinkTarget();
    WorkingFolder = QFileInfo(TargetPath).absolutePath();
    return !TargetPath.isEmpty();
}

int TFavorite::CreateShortcut(const QString &Target, const QString &ShortcutFile)
{
    if (IsInsideRoot(Target))
        return -1;
    try {
        const QString Absolute = QFileInfo(Target).absoluteFilePath();
        if (Absolute.isEmpty() || ShortcutFile.isEmpty())
            return -2;
        return QFile::link(Absolute, ShortcutFile) ? 1 : 0;
    } catch (...) {
        return -2;
    }
}

QString FreeNewFolderName(const QString &Base)
{
    const QString First = Base + QStringLiteral("/新建文件夹");
    if (!QFileInfo::exists(First))
        return First;
    for (int i = 1;; ++i) {
        const QString Name = QStringLiteral("%1%2").arg(First).arg(i);
        if (!QFileInfo::exists(Name))
            return Name;
    }
}

// ---- add to favourites ----

TfmAddtoFavorite::TfmAddtoFavorite(const QString &Folder, QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmAddtoFavorite"));
    SetCaption(QStringLiteral("加入收藏夹"));
    resize(420, 440);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Grid = new QGridLayout(Client);
    Label1 = Named(new QLabel(Folder, Client), "Label1");
    Label1->setWordWrap(true);
    EdInputName = Named(new QLineEdit(Client), "EdInputName");
    EdCreatePos = Named(new QLineEdit(Client), "EdCreatePos");
    EdCreatePos->setReadOnly(true);
    Grid->addWidget(new QLabel(QStringLiteral("添加文件夹"), Client), 0, 0);
    Grid->addWidget(Label1, 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("收藏名称"), Client), 1, 0);
    Grid->addWidget(EdInputName, 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("创建位置"), Client), 2, 0);
    Grid->addWidget(EdCreatePos, 2, 1);
    VET = FavoritesTree(Client, false);
    Grid->addWidget(VET, 3, 0, 1, 2);
    Grid->setRowStretch(3, 1);
    BtnNewFolder = Named(new QPushButton(QStringLiteral("新建文件夹"), Client), "BtnNewFolder");
    BtnOK = Named(new QPushButton(QStringLiteral("确定"), Client), "BtnOK");
    BtnExit = Named(new QPushButton(QStringLiteral("退出"), Client), "BtnExit");
    BtnOK->setDefault(true);
    SetCancelButton(BtnExit);
    auto *Row = ButtonRow({BtnOK, BtnExit});
    Row->insertWidget(0, BtnNewFolder);
    Grid->addLayout(Row, 4, 0, 1, 2);
    VET->OnChange = [this](TVirtualExplorerTree *) { VETChange(); };
    connect(EdInputName, &QLineEdit::textChanged, this, [this] { EdInputNameChange(); });
    connect(BtnNewFolder, &QPushButton::clicked, this, [this] { BtnNewFolderClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    ApplySkin(this, false);
}

void TfmAddtoFavorite::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    FormActivate();
}

void TfmAddtoFavorite::FormActivate()
{
    if (FActivated)
        return;
    FActivated = true;
    VET->FullExpand();
    EdInputName->setText(QFileInfo(QDir::cleanPath(Label1->text())).fileName());
    // The root itself is the first place to create in.
    Location = Favorites().GetRoot();
    EdCreatePos->setText(QFileInfo(Location).fileName());
    // The suggested name in the root is a valid choice as it stands.
    EdInputNameChange();
}

void TfmAddtoFavorite::VETChange()
{
    const QString Path = VET->SelectedPath();
    if (!Path.isEmpty() && QFileInfo(Path).isDir() && !TFavorite::IsShortcutFile(Path)) {
        Location = Path;
        EdCreatePos->setText(QFileInfo(Path).fileName());
        BtnOK->setEnabled(!EdInputName->text().isEmpty());
    } else
        BtnOK->setEnabled(false);
}

void TfmAddtoFavorite::EdInputNameChange()
{
    BtnOK->setEnabled(!EdInputName->text().isEmpty() && !EdCreatePos->text().isEmpty());
}

void TfmAddtoFavorite::BtnNewFolderClick()
{
    ShowFavoriteCreateFolderDialog();
    VET->RefreshTree();
}

void TfmAddtoFavorite::BtnOKClick()
{
    const QString Name = EdInputName->text();
    // The name is one entry of the chosen folder, never a path.
    if (Name.contains(QLatin1Char('/')) || Name == QLatin1String(".") || Name == QLatin1String("..")) {
        ShowInfoBox(QStringLiteral("创建收藏夹失败，请检查输入名称是否正确！"));
        return;
    }
    const QString File = Location + QLatin1Char('/') + Name + QStringLiteral(".lnk");
    if (QFileInfo(File).exists() || QFileInfo(File).isSymLink()) {
        ShowInfoBox(QStringLiteral("收藏夹名称已存在，请重新输入"));
        return;
    }
    switch (Favorites().CreateShortcut(Label1->text(), File)) {
    case 1:
        VET->RefreshTree();
        VET->FullExpand();
        SetModalResult(mrOk);
        break;
    case -1:
        ShowInfoBox(QStringLiteral("收藏文件夹已经是收藏夹中的文件夹，不能重复创建！"));
        break;
    default:
        ShowInfoBox(QStringLiteral("创建收藏夹失败，请检查输入名称是否正确！"));
        break;
    }
}

// ---- create a folder ----

TfmFavoriteCreateFolder::TfmFavoriteCreateFolder(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmFavoriteCreateFolder"));
    SetCaption(QStringLiteral("加入收藏夹-新建文件夹"));
    resize(400, 420);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Grid = new QGridLayout(Client);
    EdInputName = Named(new QLineEdit(Client), "EdInputName");
    EdCreatePos = Named(new QLineEdit(Client), "EdCreatePos");
    EdCreatePos->setReadOnly(true);
    Grid->addWidget(new QLabel(QStringLiteral("文件夹名称"), Client), 0, 0);
    Grid->addWidget(EdInputName, 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("创建位置"), Client), 1, 0);
    Grid->addWidget(EdCreatePos, 1, 1);
    VET = FavoritesTree(Client, false);
    Grid->addWidget(VET, 2, 0, 1, 2);
    Grid->setRowStretch(2, 1);
    BtnCreate = Named(new QPushButton(QStringLiteral("创建(&A)"), Client), "BtnCreate");
    BtnExit = Named(new QPushButton(QStringLiteral("退出"), Client), "BtnExit");
    BtnCreate->setDefault(true);
    SetCancelButton(BtnExit);
    Grid->addLayout(ButtonRow({BtnCreate, BtnExit}), 3, 0, 1, 2);
    VET->OnChange = [this](TVirtualExplorerTree *) { VETChange(); };
    connect(EdInputName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(BtnCreate, &QPushButton::clicked, this, [this] { BtnCreateClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    UpdateButtons();
    ApplySkin(this, false);
}

void TfmFavoriteCreateFolder::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    VET->FullExpand();
}

void TfmFavoriteCreateFolder::VETChange()
{
    const QString Path = VET->SelectedPath();
    if (!Path.isEmpty() && QFileInfo(Path).isDir() && !TFavorite::IsShortcutFile(Path)) {
        Location = Path;
        EdCreatePos->setText(QFileInfo(Path).fileName());
    } else {
        Location.clear();
        EdCreatePos->clear();
    }
    UpdateButtons();
}

void TfmFavoriteCreateFolder::UpdateButtons()
{
    BtnCreate->setEnabled(!Location.isEmpty() && !EdInputName->text().isEmpty());
}

void TfmFavoriteCreateFolder::BtnCreateClick()
{
    const QString Name = EdInputName->text();
    if (Location.isEmpty() || Name.isEmpty())
        return;
    const QString Path = Location + QLatin1Char('/') + Name;
    if (QFileInfo(Path).isDir()) {
        ShowInfoBox(QStringLiteral("目录名已存在，请重新输入"));
        return;
    }
    QDir().mkpath(Path);
    VET->RefreshTree();
    SetModalResult(mrCancel);
}

// ---- move target ----

TfmFavoriteMove::TfmFavoriteMove(const QString &SourcePath, QWidget *Parent) : TForm(Parent), Source(SourcePath)
{
    setObjectName(QStringLiteral("fmFavoriteMove"));
    SetCaption(QStringLiteral("迁移收藏夹"));
    resize(380, 420);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);
    VET = FavoritesTree(Client, false);
    VET->SetDragMove(true);
    Column->addWidget(VET, 1);
    BtnCreateFolder = Named(new QPushButton(QStringLiteral("新建文件夹(&N)"), Client), "BtnCreateFolder");
    BtnOK = Named(new QPushButton(QStringLiteral("确定"), Client), "BtnOK");
    BtnExit = Named(new QPushButton(QStringLiteral("退出"), Client), "BtnExit");
    BtnOK->setDefault(true);
    SetCancelButton(BtnExit);
    auto *Row = ButtonRow({BtnOK, BtnExit});
    Row->insertWidget(0, BtnCreateFolder);
    Column->addLayout(Row);
    connect(BtnCreateFolder, &QPushButton::clicked, this, [this] { BtnCreateFolderClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    ApplySkin(this, false);
}

void TfmFavoriteMove::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    VET->FullExpand();
}

void TfmFavoriteMove::BtnCreateFolderClick()
{
    CreateFolderInTree(VET);
}

void TfmFavoriteMove::BtnOKClick()
{
    const QString Path = VET->SelectedPath();
    if (Path.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择要移动到的目标目录"));
        return;
    }
    if (CleanPath(Path) == CleanPath(Source)) {
        ShowInfoBox(QStringLiteral("不能移动，源路径与目标路径一致"));
        return;
    }
    Target = Path;
    SetModalResult(mrOk);
}

// ---- manager ----

TfmFavoriteManage::TfmFavoriteManage(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmFavoriteManage"));
    SetCaption(QStringLiteral("管理收藏夹"));
    resize(520, 460);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Grid = new QGridLayout(Client);
    VET = FavoritesTree(Client, true);
    VET->SetDragMove(true);
    Grid->addWidget(VET, 0, 0, 6, 1);
    BtnCreateFolder = Named(new QPushButton(QStringLiteral("新建文件夹(&N)"), Client), "BtnCreateFolder");
    BtnMove = Named(new QPushButton(QStringLiteral("移动(&M)"), Client), "BtnMove");
    BtnRename = Named(new QPushButton(QStringLiteral("重命名(&R)"), Client), "BtnRename");
    BtnDelete = Named(new QPushButton(QStringLiteral("删除(&D)"), Client), "BtnDelete");
    BtnClose = Named(new QPushButton(QStringLiteral("关闭(&C)"), Client), "BtnClose");
    SetCancelButton(BtnClose);
    int Row = 0;
    for (QPushButton *Button : {BtnCreateFolder, BtnMove, BtnRename, BtnDelete, BtnClose})
        Grid->addWidget(Button, Row++, 1);
    Grid->setRowStretch(5, 1);
    LabelInfo1 = Named(new QLabel(Client), "LabelInfo1");
    LabelInfo2 = Named(new QLabel(Client), "LabelInfo2");
    Grid->addWidget(LabelInfo1, 6, 0, 1, 2);
    Grid->addWidget(LabelInfo2, 7, 0, 1, 2);
    Grid->setColumnStretch(0, 1);
    ChooseMoveTarget = [](const QString &Source, QString &Target) { return ShowFavoriteMoveDialog(Source, Target); };
    VET->OnChange = [this](TVirtualExplorerTree *) { VETChange(); };
    connect(BtnCreateFolder, &QPushButton::clicked, this, [this] { BtnCreateFolderClick(); });
    connect(BtnMove, &QPushButton::clicked, this, [this] { BtnMoveClick(); });
    connect(BtnRename, &QPushButton::clicked, this, [this] { BtnRenameClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    ApplySkin(this, false);
}

void TfmFavoriteManage::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    VET->FullExpand();
}

void TfmFavoriteManage::VETChange()
{
    Selected = VET->SelectedPath();
    if (!Selected.isEmpty())
        ShowEntryInfo(Selected);
}

void TfmFavoriteManage::ShowEntryInfo(const QString &Path)
{
    const QFileInfo Info(Path);
    if (!Info.exists() && !Info.isSymLink())
        return;
    const QString Blanks = QStringLiteral("　　");
    if (TFavorite::IsShortcutFile(Path)) {
        LabelInfo1->setText(QStringLiteral("收藏夹名称：") + Info.completeBaseName() + Blanks +
                            QStringLiteral("创建时间：") + TimeText(Info.birthTime().isValid() ? Info.birthTime()
                                                                                           : Info.metadataChangeTime()));
        LabelInfo2->setText(QStringLiteral("指向文件夹：") + Favorites().GetShortcutTarget(Path, true));
    } else {
        LabelInfo1->setText(QStringLiteral("文件夹名称：") + Info.fileName());
        LabelInfo2->setText(QStringLiteral("创建时间：") +
                            TimeText(Info.birthTime().isValid() ? Info.birthTime() : Info.metadataChangeTime()) +
                            Blanks + QStringLiteral("修改时间：") + TimeText(Info.lastModified()));
    }
}

void TfmFavoriteManage::BtnCreateFolderClick()
{
    CreateFolderInTree(VET);
}

void TfmFavoriteManage::BtnMoveClick()
{
    if (Selected.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择需要移动的目标"));
        return;
    }
    QString Target;
    if (ChooseMoveTarget && ChooseMoveTarget(Selected, Target) && QFileInfo(Target).isDir()) {
        const QString Moved = Target + QLatin1Char('/') + QFileInfo(Selected).fileName();
        // A folder never goes into itself.
        if (!Favorites().IsInsideRoot(Target) || Target == Selected || Target.startsWith(Selected + QLatin1Char('/')))
            return;
        CopyItemsTo({Selected}, Target, true);
        Selected.clear();
        VET->RefreshTree();
        VET->FullExpand();
        VET->BrowseTo(Moved);
        return;
    }
    VET->RefreshTree();
    VET->FullExpand();
}

void TfmFavoriteManage::BtnRenameClick()
{
    if (!VET->SelectedPath().isEmpty())
        VET->EditSelected();
}

void TfmFavoriteManage::BtnDeleteClick()
{
    VET->DeleteSelected();
    Selected.clear();
}

// ---- entry points ----

bool ShowAddToFavoriteDialog(const QString &Folder)
{
    TfmAddtoFavorite Form(Folder);
    return Form.ShowModal() == mrOk;
}

bool ShowFavoriteCreateFolderDialog()
{
    TfmFavoriteCreateFolder Form;
    Form.ShowModal();
    return false;
}

bool ShowFavoriteMoveDialog(const QString &Source, QString &Target)
{
    TfmFavoriteMove Form(Source);
    if (Form.ShowModal() != mrOk)
        return false;
    Target = Form.Target;
    return true;
}

bool ShowFavoriteManageDialog()
{
    TfmFavoriteManage Form;
    return Form.ShowModal() == mrOk;
}

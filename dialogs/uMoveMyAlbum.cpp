#include "dialogs/uMoveMyAlbum.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uDllSkin.h"
#include "dialogs/uExistPromptDll.h"
#include "dialogs/uLibState.h"
#include "platform/classes/Registry.h"
#include "platform/files/ShellItems.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/SysUtils.h"
#include "core/uProgramFolderValues.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <sys/stat.h>

namespace {

const char *const ModeCaptions[] = {"迁移我的相册", "导入图像", "迁移Ovix收藏夹", "迁移数据库和缓冲区"};

QString Slash(const QString &Folder)
{
    return Folder.isEmpty() ? Folder : IncludeTrailingPathDelimiter(Folder);
}

// The folder above Folder (with or without a trailing '/'), with a trailing '/'.
QString ParentFolder(const QString &Folder)
{
    const QString Clean = QDir::cleanPath(Folder);
    if (Clean.isEmpty() || Clean == QLatin1String("/"))
        return QString();
    return Slash(QFileInfo(Clean).path());
}

bool SamePath(const QString &A, const QString &B)
{
    return QDir::cleanPath(A).compare(QDir::cleanPath(B), Qt::CaseInsensitive) == 0;
}

// The target lies in the source, or is the folder that holds it (by text).
bool TargetInSourceText(const QString &Source, const QString &Target)
{
    const QString Src = QDir::cleanPath(Source), Tgt = QDir::cleanPath(Target);
    const QString Root = Src.endsWith(QLatin1Char('/')) ? Src : Src + QLatin1Char('/');
    const QString Cut = Source.endsWith(QLatin1Char('/')) ? Src : QDir::cleanPath(ExtractFilePath(Src));
    return Tgt.compare(Src, Qt::CaseInsensitive) == 0 || Tgt.startsWith(Root, Qt::CaseInsensitive) ||
           Tgt.compare(Cut, Qt::CaseInsensitive) == 0;
}

// Path with every link of the part that exists resolved; the rest as written.
QString RealPath(const QString &Path)
{
    QString Rest;
    for (QString At = QDir::cleanPath(Path); !At.isEmpty();) {
        const QString Real = QFileInfo(At).canonicalFilePath();
        if (!Real.isEmpty())
            return QDir::cleanPath(Real + Rest);
        const QString Up = QFileInfo(At).path();
        if (Up == At)
            break;
        Rest.prepend(QLatin1Char('/') + QFileInfo(At).fileName());
        At = Up;
    }
    return QDir::cleanPath(Path);
}

// The target lies in the source, or is the folder that holds it, by its text or by
// where it really is (a link into the source).
bool TargetInSource(const QString &Source, const QString &Target)
{
    const QString Trail = Source.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    return TargetInSourceText(Source, Target) || TargetInSourceText(RealPath(Source) + Trail, RealPath(Target));
}

// False when the value could not be stored.
bool WriteRegistry(const QString &Name, const QString &Value)
{
    try {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        if (!Registry.OpenKey(QStringLiteral("Software\\Varnel\\Ovix"), true))
            return false;
        WriteProgramFolderValue(Registry, Name, Value);
        return true;
    } catch (...) {
        return false;
    }
}

// The first folder below Sources (only the entries Only names, when given)
// whose files cannot be removed; empty when there is none.
QString LockedFolder(const QStringList &Sources, const QStringList &Only)
{
    std::function<QString(const QString &, bool)> Walk = [&](const QString &Folder, bool Top) -> QString {
        const QFileInfo Info(Folder);
        if (!Info.isDir() || Info.isSymLink())
            return QString();
        // The user folder itself gives up nothing but the own data's folders.
        if (!(Top && !Only.isEmpty()) && !Info.isWritable())
            return QDir::cleanPath(Folder);
        const QStringList Names = Top && !Only.isEmpty() ? Only
                                                          : QDir(Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot |
                                                                                   QDir::Hidden | QDir::System);
        for (const QString &Name : Names)
            if (const QString Found = Walk(Slash(Folder) + Name, false); !Found.isEmpty())
                return Found;
        return QString();
    };
    for (const QString &Source : Sources)
        if (const QString Found = Walk(Source, true); !Found.isEmpty())
            return Found;
    return QString();
}

// The folders of the old cache that the program made and fills itself.
const char *const CacheSubFolders[] = {"OvixCache", "OvixUpdate", "OvixWork"};

// A folder the user keeps whether empty or not: the home folder, its standard
// folders, the root.
bool UsersOwnFolder(const QString &Folder)
{
    const QString Clean = QDir::cleanPath(Folder);
    if (Clean == QLatin1String("/") || Clean == QDir::cleanPath(QDir::homePath()))
        return true;
    for (const auto Type : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                            QStandardPaths::PicturesLocation, QStandardPaths::DownloadLocation,
                            QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation})
        for (const QString &Place : QStandardPaths::standardLocations(Type))
            if (QDir::cleanPath(Place) == Clean)
                return true;
    return false;
}

QString ShownName(const QByteArray &Path)
{
    return IsTextFileName(Path) ? FileNameText(Path) : EscapedFileName(Path);
}

// Removes the old cache once its new place is recorded: the program's own
// folders in it (by their bytes, a link in their place left alone), then the
// folder itself when nothing else is left in it. Returns what stayed and why,
// for the user; empty when all went.
QString DropOldCache(const QString &Folder)
{
    QStringList Said;
    const QByteArray Base = QFile::encodeName(QDir::cleanPath(Folder));
    for (const char *Sub : CacheSubFolders) {
        const QByteArray Path = Base + '/' + Sub;
        struct stat St;
        if (::lstat(Path.constData(), &St) != 0 || !S_ISDIR(St.st_mode))
            continue;
        TTreeFailure Failure;
        if (!TreeRemovable(Path, &Failure) || !RemoveTreeBytes(Path, &Failure))
            Said << QStringLiteral("不能删除原来的缓冲区：") + Failure.Text();
    }
    std::vector<TFolderEntry> Entries;
    if (!ListFolderBytes(Base, Entries))
        return Said.join(QStringLiteral("\r\n"));
    QStringList Others;
    for (const TFolderEntry &Entry : Entries) {
        const bool Own = std::any_of(std::begin(CacheSubFolders), std::end(CacheSubFolders),
                                     [&](const char *Sub) { return Entry.Folder && Entry.Name == Sub; });
        if (!Own)
            Others << ShownName(Entry.Name);
    }
    if (!Others.isEmpty()) {
        Others.sort();
        Said << QStringLiteral("原来的数据库和缓冲区文件夹中还有不是Ovix的文件，文件夹没有删除：\r\n%1\r\n\r\n%2")
                    .arg(ShownName(Base), NamesForMessage(Others));
    } else if (Entries.empty() && !UsersOwnFolder(Folder) && ::rmdir(Base.constData()) != 0) {
        Said << QStringLiteral("不能删除原来的数据库和缓冲区文件夹：") + TTreeFailure{errno, Base}.Text();
    }
    return Said.join(QStringLiteral("\r\n"));
}

} // namespace

QStringList OwnDataNames()
{
    return {QStringLiteral("收藏夹"), QStringLiteral("屏幕捕捉")};
}

QString OwnDataFolderIn(const QString &Chosen, const QString &Current)
{
    const QStringList Own = OwnDataNames();
    // By the entries' bytes: a name that is not text is never taken for none.
    const auto HoldsOnlyOwn = [&](const QString &Folder) {
        std::vector<TFolderEntry> Entries;
        if (!ListFolderBytes(QFile::encodeName(Folder), Entries))
            return false;
        return std::all_of(Entries.begin(), Entries.end(), [&](const TFolderEntry &Entry) {
            return IsTextFileName(Entry.Name) && Own.contains(FileNameText(Entry.Name)) && Entry.Folder;
        });
    };
    const QString Base = Slash(Chosen);
    QString Into = Base;
    auto Present = [](const QString &Path) { return QFileInfo::exists(Path) || QFileInfo(Path).isSymLink(); };
    for (int N = 1; Present(Into) && (!QFileInfo(Into).isDir() || !HoldsOnlyOwn(Into)); ++N)
        Into = Base + (N == 1 ? QStringLiteral("Ovix/") : QStringLiteral("Ovix (%1)/").arg(N));
    return SamePath(Into, Current) ? QString() : Into;
}

bool DriveMatchesKind(const TVolumeInfo &V, int DeviceKind)
{
    constexpr int64_t Small = 2097152, Large = 1073741824;
    switch (DeviceKind) {
    case 0:
        return V.DriveType == dtRemovable || V.DriveType == dtRamDisk ||
               (V.DriveType != dtRemote && V.DriveType != dtCDROM && V.TotalSize > Small && V.TotalSize <= Large);
    case 1:
        return V.DriveType == dtCDROM;
    case 2:
        return V.DriveType == dtRemote;
    default:
        return false;
    }
}

// ---- the window ----

TfmMoveMyAlbum::TfmMoveMyAlbum(int AMode) : TLibForm(QStringLiteral("fmMoveMyAlbum"), QStringLiteral("迁移图片")), Mode(AMode)
{
    if (Mode >= 0 && Mode <= 3)
        SetCaption(QString::fromUtf8(ModeCaptions[Mode]));
    // the move page
    PageMove = new QGroupBox(QStringLiteral("选择迁移路径"), Body);
    PageMove->setObjectName(QStringLiteral("PageMove"));
    lblCurrent = new QLabel(QStringLiteral("当前位置："), PageMove);
    EditCurrent = new QLineEdit(PageMove);
    EditCurrent->setObjectName(QStringLiteral("EditCurrent"));
    EditCurrent->setReadOnly(true);
    EditTarget = new QLineEdit(PageMove);
    EditTarget->setObjectName(QStringLiteral("EditTarget"));
    EditTarget->setReadOnly(true);
    EditTarget->installEventFilter(this);
    BtnSelFolder = NewButton(QStringLiteral("BtnSelFolder"), QStringLiteral("选择迁移的目标文件夹"));
    auto *MoveLayout = new QGridLayout(PageMove);
    MoveLayout->addWidget(lblCurrent, 0, 0);
    MoveLayout->addWidget(EditCurrent, 0, 1);
    MoveLayout->addWidget(new QLabel(QStringLiteral("迁移到："), PageMove), 1, 0);
    MoveLayout->addWidget(EditTarget, 1, 1);
    MoveLayout->addWidget(BtnSelFolder, 2, 1, Qt::AlignRight);
    MoveLayout->setRowStretch(3, 1);

    // the import page
    PageImport = new QGroupBox(QStringLiteral("导入设置"), Body);
    PageImport->setObjectName(QStringLiteral("PageImport"));
    rgSrc = new QGroupBox(QStringLiteral("导入设备"), PageImport);
    rgSrc->setObjectName(QStringLiteral("rgSrc"));
    auto *SrcLayout = new QHBoxLayout(rgSrc);
    const char *const Kinds[] = {"从可移动硬盘导入", "从光盘导入", "从网络镜像盘导入"};
    for (int I = 0; I < 3; ++I) {
        rbSrc[I] = new QRadioButton(QString::fromUtf8(Kinds[I]), rgSrc);
        rbSrc[I]->setObjectName(QStringLiteral("rbSrc%1").arg(I));
        SrcLayout->addWidget(rbSrc[I]);
        connect(rbSrc[I], &QRadioButton::clicked, this, &TfmMoveMyAlbum::rbSrcClick);
    }
    lvDrives = new QTreeWidget(PageImport);
    lvDrives->setObjectName(QStringLiteral("lvDrives"));
    lvDrives->setRootIsDecorated(false);
    lvDrives->setHeaderLabels({QStringLiteral("卷标"), QStringLiteral("磁盘大小"), QStringLiteral("已用空间"),
                               QStringLiteral("可用空间")});
    lvDrives->header()->resizeSection(0, 180);
    EditSavePath = new QLineEdit(PageImport);
    EditSavePath->setObjectName(QStringLiteral("EditSavePath"));
    EditSavePath->setReadOnly(true);
    EditSavePath->installEventFilter(this);
    BtnSelPath = NewButton(QStringLiteral("BtnSelPath"), QStringLiteral(".."));
    BtnSelPath->setFixedWidth(32);
    auto *Save = new QHBoxLayout;
    Save->addWidget(new QLabel(QStringLiteral("存放路径："), PageImport));
    Save->addWidget(EditSavePath, 1);
    Save->addWidget(BtnSelPath);
    auto *ImportLayout = new QVBoxLayout(PageImport);
    ImportLayout->addWidget(rgSrc);
    ImportLayout->addWidget(lvDrives, 1);
    ImportLayout->addLayout(Save);

    // the progress page
    PageProgress = new QGroupBox(Mode == 1 ? QStringLiteral("导入进度") : QStringLiteral("迁移进度"), Body);
    PageProgress->setObjectName(QStringLiteral("PageProgress"));
    lblStatus = new QLabel(PageProgress);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar1 = new QProgressBar(PageProgress);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    auto *ProgressLayout = new QVBoxLayout(PageProgress);
    ProgressLayout->addStretch();
    ProgressLayout->addWidget(lblStatus);
    ProgressLayout->addWidget(ProgressBar1);
    ProgressLayout->addStretch();

    BtnRefresh = NewButton(QStringLiteral("BtnRefresh"), QStringLiteral("刷新(&R)"));
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"));
    BtnOK->setDefault(true);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnRefresh);
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(PageMove, 1);
    Layout->addWidget(PageImport, 1);
    Layout->addWidget(PageProgress, 1);
    Layout->addLayout(Buttons);
    resize(480, Mode == 1 ? 360 : 220);

    connect(BtnSelFolder, &QPushButton::clicked, this, &TfmMoveMyAlbum::BtnSelFolderClick);
    connect(BtnSelPath, &QPushButton::clicked, this, &TfmMoveMyAlbum::BtnSelPathClick);
    connect(BtnRefresh, &QPushButton::clicked, this, &TfmMoveMyAlbum::rbSrcClick);
    connect(BtnOK, &QPushButton::clicked, this, &TfmMoveMyAlbum::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TfmMoveMyAlbum::BtnCancelClick);
    AskOverwrite = [](const QString &Source, const QString &Target) {
        return ShowExistPromptDialog(Source, Target, true);
    };
    ApplySkin(true);

    PageProgress->hide();
    PageMove->setVisible(Mode != 1);
    PageImport->setVisible(Mode == 1);
    BtnRefresh->setVisible(Mode == 1);
    FormShow();
}

TfmMoveMyAlbum::~TfmMoveMyAlbum()
{
    Mover.Cancelled = true;
    if (FWorker.joinable())
        FWorker.join();
}

void TfmMoveMyAlbum::FormShow()
{
    if (FShown)
        return;
    FShown = true;
    AlbumFolder = AnsiToWide(FolderText(FolderData.AlbumFolder));
    switch (Mode) {
    case 0:
        CurrentLocation = ParentFolder(AlbumFolder);
        break;
    case 2:
        CurrentLocation = ParentFolder(AnsiToWide(FolderText(FolderData.FavoritesFolder)));
        break;
    case 3:
        CurrentLocation = ParentFolder(ParentFolder(AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder))));
        break;
    default:
        break;
    }
    EditCurrent->setText(CurrentLocation);
    EditTarget->setText(CurrentLocation);
    BtnOK->setEnabled(true);
    BtnCancel->setEnabled(true);
    if (Mode != 1)
        EditTarget->setFocus();
}

bool TfmMoveMyAlbum::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonDblClick && !FWorking) {
        if (Watched == EditTarget) {
            BtnSelFolderClick();
            return true;
        }
        if (Watched == EditSavePath) {
            BtnSelPathClick();
            return true;
        }
    }
    return TLibForm::eventFilter(Watched, Event);
}

void TfmMoveMyAlbum::BtnSelFolderClick()
{
    QString Folder;
    if (SelectFolder(EditTarget->text(), QStringLiteral("选择迁移的目标文件夹："), Folder))
        EditTarget->setText(Slash(AnsiToWide(WideToAnsiPath(Folder))));
}

void TfmMoveMyAlbum::BtnSelPathClick()
{
    QString Folder;
    if (SelectFolder(EditSavePath->text(), QStringLiteral("选择导入图像的存放路径："), Folder))
        EditSavePath->setText(AnsiToWide(WideToAnsiPath(Folder)));
}

void TfmMoveMyAlbum::rbSrcClick()
{
    for (int I = 0; I < 3; ++I)
        if (rbSrc[I]->isChecked())
            DeviceKind = I;
    ListImportDrives(DeviceKind);
}

void TfmMoveMyAlbum::ListImportDrives(int Kind)
{
    Drives.clear();
    lvDrives->clear();
    for (const TVolumeInfo &V : MountedVolumes()) {
        if (!DriveMatchesKind(V, Kind))
            continue;
        Drives << V;
        new QTreeWidgetItem(lvDrives, {V.DisplayName(), DiskSizeText(V.TotalSize), DiskSizeText(V.UsedSpace()),
                                       DiskSizeText(V.FreeForUser)});
    }
    if (lvDrives->topLevelItemCount() > 0)
        lvDrives->setCurrentItem(lvDrives->topLevelItem(0));
}

void TfmMoveMyAlbum::BtnCancelClick()
{
    Mover.Cancelled = true;
    SetModalResult(mrCancel);
}

void TfmMoveMyAlbum::FormCloseQuery(bool &CanClose)
{
    // A running work ends at its next entry and then closes the window itself.
    if (FWorking) {
        Mover.Cancelled = Mode == 1;
        CanClose = false;
        return;
    }
    TLibForm::FormCloseQuery(CanClose);
}

void TfmMoveMyAlbum::BtnOKClick()
{
    if (FWorking)
        return;
    // Nothing to move: said, and the window closes.
    auto NothingToMove = [this](const QString &Text) {
        ShowInfoBox(Text);
        SetModalResult(mrCancel);
    };
    // A target that cannot take the move: said, and the window stays for another choice.
    auto RefuseTarget = [this] {
        ShowInfoBox(QStringLiteral("迁移的目标文件夹不能是当前位置或它里面的文件夹，请选择其它目标文件夹！"));
        EditTarget->setFocus();
    };
    QStringList Sources;
    QString Target;
    switch (Mode) {
    case 0:
        // Without an album folder there is nothing to move, never the current folder.
        if (AlbumFolder.isEmpty() || QDir::cleanPath(AlbumFolder) == QLatin1String("/")) {
            NothingToMove(QStringLiteral("没有找到我的相册文件夹，无法迁移！"));
            return;
        }
        if (SamePath(AlbumFolder, EditTarget->text())) {
            RefuseTarget();
            return;
        }
        Sources << AlbumFolder;
        Target = EditTarget->text();
        break;
    case 1: {
        const int Index = lvDrives->currentItem() ? lvDrives->indexOfTopLevelItem(lvDrives->currentItem()) : -1;
        if (Index < 0 || Index >= Drives.size()) {
            ShowInfoBox(QStringLiteral("请从磁盘列表中选择导入的磁盘！"));
            return;
        }
        if (Drives[Index].TotalSize <= 0 || Drives[Index].UsedSpace() <= 0) {
            ShowInfoBox(QStringLiteral("你选择的设备没有内容，请选择其它导入设备！"));
            return;
        }
        if (EditSavePath->text().isEmpty()) {
            ShowInfoBox(QStringLiteral("请选择导入图像的存放路径！"));
            return;
        }
        if (!QFileInfo(EditSavePath->text()).isDir()) {
            ShowInfoBox(QStringLiteral("选择的导入存放路径不存在，请重新选择！"));
            return;
        }
        Sources << Drives[Index].RootPath;
        Target = EditSavePath->text();
        break;
    }
    case 2:
        if (CurrentLocation.isEmpty()) {
            NothingToMove(QStringLiteral("没有找到Ovix收藏夹所在的文件夹，无法迁移！"));
            return;
        }
        Sources << CurrentLocation;
        Target = EditTarget->text();
        break;
    case 3:
        if (CurrentLocation.isEmpty()) {
            NothingToMove(QStringLiteral("没有找到数据库和缓冲区所在的文件夹，无法迁移！"));
            return;
        }
        if (SamePath(EditTarget->text(), CurrentLocation)) {
            RefuseTarget();
            return;
        }
        Target = EditTarget->text();
        break;
    default:
        return;
    }
    if (Target.isEmpty()) {
        ShowInfoBox(Mode == 1 ? QStringLiteral("请选择导入图像的存放路径！") : QStringLiteral("请选择迁移的目标文件夹！"));
        return;
    }
    for (const QString &Source : Sources)
        if (TargetInSource(Source, Target)) {
            if (Mode == 1)
                ShowInfoBox(QStringLiteral("导入图像的存放路径不能在导入的设备上，请重新选择！"));
            else
                RefuseTarget();
            return;
        }
    if (Mode == 2) {
        // The program's data never mixes with the user's files: a folder of its own.
        const QString Into = OwnDataFolderIn(Target, CurrentLocation);
        if (Into.isEmpty()) {
            ShowInfoBox(QStringLiteral("Ovix收藏夹已经在“%1”中，请选择其它目标文件夹！").arg(CurrentLocation));
            EditTarget->setFocus();
            return;
        }
        Target = Into;
    }
    StartWork(Sources, Target);
}

void TfmMoveMyAlbum::StartWork(const QStringList &Sources, const QString &Target)
{
    const QString Word = Mode == 1 ? QStringLiteral("导入") : QStringLiteral("迁移");
    PageMove->hide();
    PageImport->hide();
    PageProgress->show();
    lblStatus->setText(QStringLiteral("正在准备") + Word + QStringLiteral("数据，请稍候..."));
    ProgressBar1->setValue(0);
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(Mode == 1);
    BtnRefresh->setEnabled(false);
    Mover.Reset();
    // The walk runs on a worker; questions and messages come back to this
    // window's thread and wait there for their answer.
    Mover.AskOverwrite = [this](const QString &Source, const QString &TargetFile) {
        int Answer = 6;
        QMetaObject::invokeMethod(this, [&] { Answer = AskOverwrite(Source, TargetFile); }, Qt::BlockingQueuedConnection);
        return Answer;
    };
    Mover.OnProgress = [this](int Percent) {
        QMetaObject::invokeMethod(this, [this, Percent] { ProgressBar1->setValue(Percent); }, Qt::QueuedConnection);
    };
    FWorking = true;
    const int M = Mode;
    const QString Status = QStringLiteral("正在") + Word + QStringLiteral("，完成后将自动返回，请稍候...");
    FWorker = std::thread([this, Sources, Target, M, Status] {
        const bool Move = M == 0 || M == 2;
        // The user folder holds the program's own data among what else is there.
        const QStringList Only = M == 2 ? OwnDataNames() : QStringList();
        // What went wrong is said once, when the work is over.
        QString Said;
        Mover.OnMessage = [&Said](const QString &Text) { Said += Text; };
        for (const QString &Source : Sources) {
            if (Only.isEmpty())
                Mover.CountFolderSize(Source);
            for (const QString &Name : Only)
                if (!QFileInfo(Slash(Source) + Name).isSymLink())
                    Mover.CountFolderSize(Slash(Source) + Name);
        }
        QMetaObject::invokeMethod(this, [this, Status] { lblStatus->setText(Status); }, Qt::QueuedConnection);
        bool Result = true;
        // A folder that does not let its files go is said before anything is
        // copied; so are names that are not text (no path of the walk reaches them).
        // An import takes pictures only: it leaves out the pictures it cannot
        // reach and names them at the end.
        const QString Locked = Move ? LockedFolder(Sources, Only) : QString();
        QStringList Unreadable, LeftOut;
        const auto IsPicture = [](const QString &Name) { return IsKnownFileType(WideToAnsi(Name)); };
        for (const QString &Source : Sources) {
            if (M == 1)
                LeftOut << UnreadableNamesBelow(Source, 50, IsPicture);
            else if (Only.isEmpty())
                Unreadable << UnreadableNamesBelow(Source);
            for (const QString &Name : Only)
                if (!QFileInfo(Slash(Source) + Name).isSymLink())
                    Unreadable << UnreadableNamesBelow(Slash(Source) + Name);
        }
        if (!Unreadable.isEmpty()) {
            Said = QStringLiteral("无法%1：下列文件的名称含有无法识别的字符（不是有效的 UTF-8 文字）。"
                                  "请先将其重命名为有效的名称。\r\n\r\n没有%1任何文件。\r\n\r\n")
                       .arg(M == 1 ? QStringLiteral("导入") : QStringLiteral("迁移")) +
                   NamesForMessage(Unreadable);
            Result = false;
        } else if (!Locked.isEmpty()) {
            Said = QStringLiteral("无法迁移文件夹：%1 ，其中的文件不能删除，请检查该文件夹！\r\n\r\n没有迁移任何文件。").arg(Locked);
            Result = false;
        } else {
            if (Mover.TotalSize == 0)
                Mover.TotalSize = 1;
            const QString Into = Slash(Target) + (M == 0 ? QStringLiteral("我的相册/") : QString());
            for (const QString &Source : Sources) {
                Result = Mover.CopyFolderTree(Slash(Source), Into, M != 1, Move, M == 1, Only);
                if (!Result)
                    break;
            }
        }
        if (Move && Locked.isEmpty() && Unreadable.isEmpty()) {
            // The new place is recorded before the old one goes: a record that
            // cannot be written keeps the old place in use and its files there.
            if (Result && !WriteMovedFolder(M, Target)) {
                Said = QStringLiteral("无法保存新位置的设置。");
                Result = false;
            }
            QStringList Names;
            if (Result) {
                Mover.FinishMove(Names);
                if (!Names.isEmpty())
                    Said = QStringLiteral("以下文件已复制到新位置，但未能从原来的位置删除：\r\n") +
                           Names.join(QStringLiteral("\r\n"));
            } else {
                Mover.UndoMove(Names);
                // A cancel at the overwrite prompt stops silently when all went back.
                if (!Mover.UserCancelled || !Names.isEmpty()) {
                    if (!Said.isEmpty())
                        Said += QStringLiteral("\r\n\r\n");
                    Said += QStringLiteral("迁移没有完成，原来的文件都还在：\r\n") +
                            Sources.join(QStringLiteral("\r\n"));
                    if (!Names.isEmpty())
                        Said += QStringLiteral("\r\n\r\n以下文件留在了新位置：\r\n") +
                                Names.join(QStringLiteral("\r\n"));
                }
            }
        }
        if (!LeftOut.isEmpty() && !Mover.Cancelled) {
            if (!Said.isEmpty())
                Said += QStringLiteral("\r\n\r\n");
            Said += UnreadableNamesLeftOutMessage(QStringLiteral("导入"), LeftOut);
        }
        if (!Mover.LeftOut.isEmpty() && !Mover.Cancelled) {
            if (!Said.isEmpty())
                Said += QStringLiteral("\r\n\r\n");
            Said += QStringLiteral("以下项目不是文件、文件夹或链接，没有%1，仍留在原处：\r\n\r\n")
                        .arg(M == 1 ? QStringLiteral("导入") : QStringLiteral("迁移")) +
                    NamesForMessage(Mover.LeftOut);
        }
        QMetaObject::invokeMethod(this, [this, Result, Sources, Target, Said] { WorkDone(Result, Sources, Target, Said); },
                                  Qt::QueuedConnection);
    });
}

bool TfmMoveMyAlbum::WriteMovedFolder(int M, const QString &Target) const
{
    // AlbumFolder as it stands after the move.
    const QString Album = M == 0 ? Slash(Target) + QStringLiteral("我的相册") : AlbumFolder;
    bool Ok = Album.isEmpty() || WriteRegistry(QStringLiteral("AlbumFolder"), Album);
    if (Ok && M == 2)
        Ok = WriteRegistry(QStringLiteral("OvixFolder"), Slash(Target));
    if (Ok && M == 3)
        Ok = WriteRegistry(QStringLiteral("dbCache"), Target);
    return Ok;
}

void TfmMoveMyAlbum::WorkDone(bool Result, const QStringList &Sources, const QString &Target, const QString &Said)
{
    if (FWorker.joinable())
        FWorker.join();
    FWorking = false;
    if (Result && Mode == 3 && !WriteMovedFolder(Mode, Target)) {
        // The old cache stays in use; nothing is removed and nothing restarts.
        ShowInfoBox(QStringLiteral("无法保存数据库和缓冲区的新位置，迁移没有完成。"));
        SetModalResult(mrCancel);
        return;
    }
    QString Left = Said;
    if (Result && Mode != 1) {
        // Moves removed what they moved; the cache starts empty at its new place.
        if (Mode == 3)
            if (const QString Stayed = DropOldCache(CurrentLocation); !Stayed.isEmpty())
                Left += (Left.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + Stayed;
        if (Mode == 0) {
            AlbumFolder = Slash(Target) + QStringLiteral("我的相册");
            SetFolderText(FolderData.AlbumFolder, WideToAnsiPath(AlbumFolder));
        }
        if (Mode == 2) {
            // A later move in this run starts from the new place.
            SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Slash(Target) + QStringLiteral("收藏夹")));
            SetFolderText(FolderData.CaptureFolder, WideToAnsiPath(Slash(Target) + QStringLiteral("屏幕捕捉")));
        }
    }
    Q_UNUSED(Sources);
    // A finished work says what it did and what stayed; a failed one why and
    // where the files are; a cancelled one nothing.
    if (Result && !Mover.Cancelled)
        ShowInfoBox(DoneText(Mode, Mover.Copied - Mover.Skipped, Mover.Skipped, Target) +
                    (Left.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + Left));
    else if (!Result && !Said.isEmpty() && !Mover.Cancelled)
        ShowInfoBox(Said);
    SetModalResult(mrOk);
}

QString TfmMoveMyAlbum::DoneText(int Mode, int Copied, int Skipped, const QString &Target)
{
    QString Text;
    if (Mode == 1)
        Text = Copied + Skipped == 0 ? QStringLiteral("导入完成：所选设备上没有找到图像文件。")
                                     : QStringLiteral("导入完成：已导入 %1 个图像文件到：\r\n%2").arg(Copied).arg(Target);
    else if (Mode == 3) // the cache is not copied: it starts empty at its new place
        Text = QStringLiteral("迁移完成：数据库和缓冲区的新位置是：\r\n%1\r\nOvix将自动重新启动。").arg(Target);
    else
        Text = QStringLiteral("迁移完成：已迁移 %1 个文件到：\r\n%2").arg(Copied).arg(Target);
    if (Skipped > 0)
        Text += QStringLiteral("\r\n（%1 个同名文件已跳过）").arg(Skipped);
    return Text;
}

bool ShowMoveFolderDialog(int Mode)
{
    if (Mode < 0 || Mode > 3)
        return false;
    TfmMoveMyAlbum Form(Mode);
    if (Mode == 1) {
        TmhQuickIni Ini(LibIniFile("Ovix.ini"));
        const int Kind = std::clamp(Ini.ReadInteger("ImportImage", "SrcDeviceIndex", 0), 0, 2);
        Form.rbSrc[Kind]->setChecked(true);
        Form.EditSavePath->setText(AnsiToWide(Ini.ReadString("ImportImage", "SavePath", "")));
        Form.rbSrcClick();
    }
    const bool Ok = Form.ShowModal() == mrOk;
    if (Mode == 1) {
        TmhQuickIni Ini(LibIniFile("Ovix.ini"));
        Ini.WriteInteger("ImportImage", "SrcDeviceIndex", Form.DeviceKind);
        Ini.WriteString("ImportImage", "SavePath", PathToStoredText(Form.EditSavePath->text()));
    }
    return Ok;
}

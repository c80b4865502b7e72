#include "dialogs/uPlugin.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uPluginEncrypt.h"
#include "dialogs/uInputPlugin.h"
#include "dialogs/uLibState.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

struct TTab {
    const char *Caption;
    const char *Folder;
};
const TTab Tabs[] = {
    {"普通相框", "PhotoFrm/ImgFrm/"}, {"大头贴", "PhotoFrm/BigHead/"}, {"多彩毛边", "PhotoEdg/"}, {"卡片", "Card/"},
    {"日历", "Calendar/"},           {"蒙板", "CalMask/"},            {"涂鸦", "doodle/"},     {"功能插件", "Extend/"},
};
constexpr int EffectTab = 7;

// The fixed types of the effect tab: caption, folder, menu kind.
struct TEffectType {
    const char *Caption, *Folder, *Kind;
};
const TEffectType EffectTypes[] = {{"图像调整", "Adjust", "ADJ"}, {"图像特效", "Effect", "EFF"}, {"炫彩地带", "Dazzle", "DAZ"}};

constexpr int FileRole = Qt::UserRole;
constexpr int PathRole = Qt::UserRole + 1;

const QString ManagerCaption = QStringLiteral("Ovix插件管理");

bool IsPackage(const QString &Path)
{
    return QFileInfo(Path).suffix().compare(QLatin1String("ovpet"), Qt::CaseInsensitive) == 0;
}

// Plug-ins name their pictures themselves: nothing outside the type folder is
// ever deleted or moved on their word.
bool Inside(const QString &Path, const QString &Folder)
{
    if (Path.isEmpty() || Folder.isEmpty())
        return false;
    const QString Root = QDir::cleanPath(Folder) + QLatin1Char('/');
    return QDir::cleanPath(Path).startsWith(Root);
}

// The pictures a description uses: main, mask and, for cards, FileMask2 .. PicNum.
QStringList DescriptionPictures(const QString &Path, int Kind)
{
    QStringList Pictures;
    TPluginEncrypt Desc(Path, 1);
    Desc.Kind = Kind;
    if (!Desc.ReadHeader())
        return Pictures;
    Pictures << Desc.MainFile << Desc.MaskFile;
    if (Kind == pkCard) {
        const int PicNum = std::min(Desc.ReadInteger("PicNum", 1), 1000);
        for (int N = 2; N <= PicNum; ++N)
            Pictures << PathInside(Desc.DescriptionFolder,
                                   AnsiToWide(Desc.ReadString("FileMask" + std::to_string(N), "")));
    }
    Pictures.removeAll(QString());
    for (QString &P : Pictures)
        P = QDir::cleanPath(P);
    return Pictures;
}

// A copy into the backup folder works when the target is new and copying
// works, or when a file of that name and size is there already.
bool BackupCopy(const QString &Source, const QString &Folder)
{
    const QFileInfo In(Source);
    if (!In.isFile())
        return false;
    QDir().mkpath(Folder);
    const QString Target = IncludeTrailingPathDelimiter(Folder) + In.fileName();
    const QFileInfo Out(Target);
    if (Out.exists())
        return Out.isFile() && Out.size() == In.size();
    return QFile::copy(Source, Target);
}

QString DisplayName(const QString &Folder, int Tab)
{
    return Tab <= 4 ? Folder.mid(2) : Folder;
}

} // namespace

void ProbeEffectLibrary(const QString &LibraryPath, const AnsiString &Kind, const AnsiString &HostVersion,
                        TStringList &Lines)
{
    Lines.Clear();
    QLibrary Library(LibraryPath);
    if (!Library.load())
        return;
    using TGetEffectName = const char *(*)(const char *);
    if (auto GetEffectName = reinterpret_cast<TGetEffectName>(Library.resolve("GetEffectName"))) {
        try {
            const char *Text = GetEffectName(HostVersion.c_str());
            Lines.SetText(Trim(AnsiString(Text ? Text : "")));
            if (Lines.Count() <= 1 || UpperCase(Trim(Lines[0])) != Kind)
                Lines.Clear();
        } catch (...) {
            Lines.Clear();
        }
    }
    Library.unload();
}

bool ListHasCaption(const QTreeWidget *ListView, const QString &Caption)
{
    for (int I = 0; I < ListView->topLevelItemCount(); ++I)
        if (ListView->topLevelItem(I)->text(0) == Caption)
            return true;
    return false;
}

TfmPlugin::TfmPlugin() : TLibForm(QStringLiteral("fmPlugin"), QStringLiteral("插件管理"))
{
    auto Named = [](auto *W, const char *Name) {
        W->setObjectName(QString::fromLatin1(Name));
        return W;
    };
    TabPluginType = Named(new QTabBar(Body), "TabPluginType");
    for (const TTab &T : Tabs)
        TabPluginType->addTab(QString::fromUtf8(T.Caption));
    TabPluginType->setShape(QTabBar::RoundedSouth);

    GroupClass = Named(new QGroupBox(QStringLiteral("选择类型"), Body), "GroupClass");
    cbFrameClass = Named(new QListWidget(GroupClass), "cbFrameClass");
    BtnAddClass = NewButton(QStringLiteral("BtnAddClass"), QStringLiteral("新加(&N)"));
    BtnRename = NewButton(QStringLiteral("BtnRename"), QStringLiteral("更名(&R)"));
    BtnDelClass = NewButton(QStringLiteral("BtnDelClass"), QStringLiteral("删除"));
    auto *ClassButtons = new QHBoxLayout;
    for (QPushButton *B : {BtnAddClass, BtnRename, BtnDelClass})
        ClassButtons->addWidget(B);
    auto *ClassLayout = new QVBoxLayout(GroupClass);
    ClassLayout->addWidget(cbFrameClass, 1);
    ClassLayout->addLayout(ClassButtons);

    lvFrameList = Named(new QTreeWidget(Body), "lvFrameList");
    lvFrameList->setColumnCount(2);
    lvFrameList->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("作者")});
    lvFrameList->setRootIsDecorated(false);
    lvFrameList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFrameList->setToolTip(QStringLiteral("使用Ctrl或Shift键多选插件"));
    lvFrameList->header()->resizeSection(0, 150);
    lvFrameList->installEventFilter(this);
    BtnAddPlugin = NewButton(QStringLiteral("BtnAddPlugin"), QStringLiteral("导入(&A)"));
    BtnDelPlugin = NewButton(QStringLiteral("BtnDelPlugin"), QStringLiteral("删除(&D)"));
    BtnEncryptPluginAll = NewButton(QStringLiteral("BtnEncryptPluginAll"), QStringLiteral("加密此类插件"));
    BtnEncryptPluginAll->setToolTip(QStringLiteral("加密当前浏览类的所有插件"));
    BtnExit = NewButton(QStringLiteral("BtnExit"), QStringLiteral("退出(&E)"), mrCancel);
    auto *ListButtons = new QHBoxLayout;
    for (QPushButton *B : {BtnAddPlugin, BtnDelPlugin, BtnEncryptPluginAll})
        ListButtons->addWidget(B);
    ListButtons->addStretch();
    auto *ListLayout = new QVBoxLayout;
    ListLayout->addWidget(lvFrameList, 1);
    ListLayout->addLayout(ListButtons);

    GroupPreview = Named(new QGroupBox(QStringLiteral("预览"), Body), "GroupPreview");
    PanelPreview = Named(new QWidget(GroupPreview), "PanelPreview");
    PanelPreview->setMinimumSize(260, 260);
    PanelPreview->installEventFilter(this);
    FrameImageView1 = new OvixLib::TFrameImageView(PanelPreview);
    FrameImageView1->setObjectName(QStringLiteral("FrameImageView1"));
    lblEffect = Named(new QLabel(PanelPreview), "lblEffect");
    lblEffect->hide();
    (new QVBoxLayout(GroupPreview))->addWidget(PanelPreview, 1);

    auto *Top = new QHBoxLayout;
    Top->addWidget(GroupClass, 2);
    Top->addLayout(ListLayout, 3);
    Top->addWidget(GroupPreview, 3);
    auto *Foot = new QHBoxLayout;
    Foot->addWidget(TabPluginType, 1);
    Foot->addWidget(BtnExit);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addLayout(Top, 1);
    Layout->addLayout(Foot);
    resize(860, 480);

    InputQuery = [this](const QString &Prompt, const QString &Default, QString &Text) {
        bool Ok = false;
        Text = QInputDialog::getText(this, ManagerCaption, Prompt, QLineEdit::Normal, Default, &Ok);
        return Ok;
    };
    AskImport = ShowInputPluginDialog;

    connect(cbFrameClass, &QListWidget::itemClicked, this, &TfmPlugin::cbFrameClassChange);
    connect(lvFrameList, &QTreeWidget::itemSelectionChanged, this, &TfmPlugin::lvFrameListSelectItem);
    connect(BtnAddClass, &QPushButton::clicked, this, &TfmPlugin::BtnAddClassClick);
    connect(BtnRename, &QPushButton::clicked, this, &TfmPlugin::BtnRenameClick);
    connect(BtnDelClass, &QPushButton::clicked, this, &TfmPlugin::BtnDelClassClick);
    connect(BtnAddPlugin, &QPushButton::clicked, this, &TfmPlugin::BtnAddPluginClick);
    connect(BtnDelPlugin, &QPushButton::clicked, this, &TfmPlugin::BtnDelPluginClick);
    connect(BtnEncryptPluginAll, &QPushButton::clicked, this, &TfmPlugin::BtnEncryptPluginAllClick);
    FormCreate();
}

TfmPlugin::~TfmPlugin()
{
    FormDestroy();
}

void TfmPlugin::FormCreate()
{
    ApplySkin(true);
    ProgramFolder = LibProgramFolder();
    HostVersion = GetFileVersionText(WideToAnsiPath(ProgramFolder + QStringLiteral("Ovix")));
    int Tab = 0;
    try {
        TmhQuickIni Ini(PluginIni());
        Tab = Ini.ReadInteger("Main", "Type", 0);
    } catch (const std::exception &) {
        Tab = 0;
    }
    if (Tab < 0 || Tab >= TabPluginType->count())
        Tab = 0;
    {
        const QSignalBlocker Quiet(TabPluginType);
        TabPluginType->setCurrentIndex(Tab);
    }
    TabPluginTypeChange(Tab);
    connect(TabPluginType, &QTabBar::currentChanged, this, [this](int Index) { TabPluginTypeChange(Index); });
}

void TfmPlugin::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    TmhQuickIni Ini(PluginIni());
    Ini.WriteInteger("Main", "Type", CurrentTab);
}

QString TfmPlugin::TabFolder() const
{
    return ProgramFolder + QString::fromLatin1(Tabs[CurrentTab].Folder);
}

QString TfmPlugin::TypeFolder() const
{
    if (TypeIndex < 0 || TypeIndex >= TypeFolders.size())
        return QString();
    return TabFolder() + TypeFolders[TypeIndex] + QLatin1Char('/');
}

QStringList TfmPlugin::ListedFiles() const
{
    QStringList Files;
    for (int I = 0; I < lvFrameList->topLevelItemCount(); ++I)
        Files << lvFrameList->topLevelItem(I)->data(0, PathRole).toString();
    return Files;
}

void TfmPlugin::ListTypes()
{
    QStringList Found = QDir(TabFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (CurrentTab <= 4)
        Found.erase(std::remove_if(Found.begin(), Found.end(), [](const QString &F) { return !TwoDigitPrefix(F); }),
                    Found.end());
    std::sort(Found.begin(), Found.end(),
              [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    TypeFolders = Found;
    cbFrameClass->clear();
    for (const QString &F : TypeFolders)
        cbFrameClass->addItem(DisplayName(F, CurrentTab));
}

void TfmPlugin::TabPluginTypeChange(int NewTab, bool FromTabStrip)
{
    if (NewTab < 0 || NewTab >= TabPluginType->count())
        return;
    CurrentTab = NewTab;
    const bool Effects = NewTab == EffectTab;
    if (Effects) {
        TypeFolders.clear();
        cbFrameClass->clear();
        for (const TEffectType &T : EffectTypes) {
            cbFrameClass->addItem(QString::fromUtf8(T.Caption));
            TypeFolders << QString::fromLatin1(T.Folder);
        }
        lvFrameList->headerItem()->setText(1, QStringLiteral("效果"));
        lblEffect->show();
        FrameImageView1->hide();
        FrameImageView1->Clear();
    } else {
        ListTypes();
        lvFrameList->headerItem()->setText(1, QStringLiteral("作者"));
        lblEffect->hide();
        FrameImageView1->show();
    }
    for (QPushButton *B : {BtnAddClass, BtnRename, BtnDelClass, BtnAddPlugin})
        B->setEnabled(!Effects);
    BtnEncryptPluginAll->setEnabled(NewTab <= 5);
    if (FromTabStrip && !TypeFolders.isEmpty()) {
        cbFrameClass->setCurrentRow(0);
        TypeIndex = -1;
        cbFrameClassChange();
        return;
    }
    if (FromTabStrip) {
        // No types: nothing to list.
        TypeIndex = -1;
        const QSignalBlocker Quiet(lvFrameList);
        lvFrameList->clear();
        FrameImageView1->Clear();
        lblEffect->clear();
    }
    UpdateCaptions();
}

void TfmPlugin::cbFrameClassChange()
{
    const int Index = cbFrameClass->currentRow();
    if (Index >= 0 && Index < TypeFolders.size() && Index != TypeIndex) {
        TypeIndex = Index;
        const QSignalBlocker Quiet(lvFrameList);
        lvFrameList->setSortingEnabled(false);
        lvFrameList->clear();
        ListPlugins(TypeFolder());
        lvFrameList->sortItems(0, Qt::AscendingOrder);
        if (lvFrameList->topLevelItemCount() == 0) {
            FrameImageView1->Clear();
            lblEffect->clear();
            GroupPreview->setTitle(QStringLiteral("预览"));
        } else {
            lvFrameList->setCurrentItem(lvFrameList->topLevelItem(0));
            PreviewItem(lvFrameList->topLevelItem(0));
        }
    }
    UpdateCaptions();
}

void TfmPlugin::AddItem(const QString &Caption, const QString &Second, const QString &Path)
{
    auto *Item = new QTreeWidgetItem(lvFrameList, {Caption, Second});
    Item->setData(0, FileRole, QFileInfo(Path).fileName());
    Item->setData(0, PathRole, Path);
}

void TfmPlugin::ListPlugins(const QString &Folder)
{
    const QDir Dir(Folder);
    const QFileInfoList Files = Dir.entryInfoList(QDir::Files, QDir::Name);
    if (CurrentTab <= 5) {
        BtnEncryptPluginAll->setEnabled(false);
        bool Description = false;
        for (const char *Ext : {"ovpet", "ini"}) {
            for (const QFileInfo &Info : Files) {
                if (Info.suffix().compare(QLatin1String(Ext), Qt::CaseInsensitive) != 0)
                    continue;
                try {
                    TPluginEncrypt Plugin(Info.filePath(), 1);
                    Plugin.Kind = CurrentTab;
                    if (!Plugin.ReadHeader() || Plugin.Kind != CurrentTab)
                        continue;
                    if (ListHasCaption(lvFrameList, AnsiToWide(Plugin.Name)))
                        continue;
                    AddItem(AnsiToWide(Plugin.Name), AnsiToWide(Plugin.Author), Info.filePath());
                    Description = Description || !Plugin.IsPackage();
                } catch (const std::exception &) {
                    // an unreadable file is not listed
                }
            }
        }
        BtnEncryptPluginAll->setEnabled(Description);
    } else if (CurrentTab == 6) {
        for (const QFileInfo &Info : Files) {
            const uint8_t Code = GetFileTypeCode(WideToAnsi(Info.fileName()));
            if (Code != 0 && Code != 28)
                AddItem(Info.completeBaseName(), QString(), Info.filePath());
        }
    } else {
        const char *Kind = EffectTypes[std::clamp(TypeIndex, 0, 2)].Kind;
        for (const QFileInfo &Info : Files) {
            if (Info.suffix() != QLatin1String("so"))
                continue;
            TStringList Lines;
            ProbeEffectLibrary(Info.filePath(), Kind, HostVersion, Lines);
            for (int I = 1; I < Lines.Count(); ++I) {
                const AnsiString &Line = Lines[I];
                if (Line.size() > 4 && (Line[0] == '=' || Line[0] == '>')) {
                    AddItem(Info.completeBaseName(), AnsiToWide(Line.substr(1, 20)), Info.filePath());
                    break;
                }
            }
        }
    }
}

void TfmPlugin::PreviewItem(QTreeWidgetItem *Item)
{
    if (!Item)
        return;
    const QString Path = Item->data(0, PathRole).toString();
    if (CurrentTab <= 5) {
        try {
            TPluginEncrypt Plugin(Path, 1);
            Plugin.Kind = CurrentTab;
            TBitmap &Picture = FrameImageView1->Image1->Picture().Bitmap();
            if (Plugin.LoadPlugin(&Picture, nullptr)) {
                // A frame's photo hole is drawn see-through, as it is on a photo.
                const bool Frame = CurrentTab <= 1 && !Picture.Empty();
                if (Frame) {
                    const TColor Hole = FrameHoleColour(Plugin, Picture);
                    const QColor Behind = PanelPreview->palette().color(QPalette::Window);
                    ClearFrameHole(Picture, Hole, QRgbToTColor(Behind.rgb()));
                    Picture.SetTransparentColor(Hole);
                }
                FrameImageView1->Image1->SetTransparent(Frame);
                FrameImageView1->Refresh();
            }
        } catch (const std::exception &) {
            FrameImageView1->Clear();
        }
    } else if (CurrentTab == 6) {
        FrameImageView1->ShowFile(Path);
    } else {
        TStringList Lines;
        ProbeEffectLibrary(Path, EffectTypes[std::clamp(TypeIndex, 0, 2)].Kind, HostVersion, Lines);
        QStringList Shown;
        for (int I = 1; I < Lines.Count(); ++I) {
            const QString Line = AnsiToWide(Lines[I]);
            if (Line.isEmpty() || Line.startsWith(QLatin1Char('-')))
                continue;
            if (Line.startsWith(QLatin1Char('=')) || Line.startsWith(QLatin1Char('>'))) {
                if (Line.mid(1, 1) != QLatin1String("-"))
                    Shown << QStringLiteral("- ") + Line.mid(1);
            } else {
                Shown << QStringLiteral("   . ") + Line.section(QLatin1Char('='), 0, 0);
            }
        }
        lblEffect->setText(Shown.join(QLatin1Char('\n')));
        lblEffect->adjustSize();
        lblEffect->move(std::max(0, (PanelPreview->width() - lblEffect->width()) / 2),
                        std::max(1, (PanelPreview->height() - lblEffect->height()) / 2));
    }
    if (FrameImageView1->isHidden() || FrameImageView1->PictureWidth == 0)
        GroupPreview->setTitle(QStringLiteral("预览"));
    else
        GroupPreview->setTitle(QStringLiteral("预览 - %1 * %2").arg(FrameImageView1->PictureWidth).arg(FrameImageView1->PictureHeight));
}

void TfmPlugin::lvFrameListSelectItem()
{
    QTreeWidgetItem *Item = lvFrameList->currentItem();
    if (!Item || !Item->isSelected())
        Item = lvFrameList->selectedItems().value(0);
    if (Item)
        PreviewItem(Item);
}

void TfmPlugin::UpdateCaptions()
{
    SetCaption(QStringLiteral("插件管理 - %1").arg(TabPluginType->tabText(CurrentTab)));
    GroupClass->setTitle(QStringLiteral("选择类型 (%1个)").arg(cbFrameClass->count()));
    lvFrameList->headerItem()->setText(0, QStringLiteral("名称 (%1个)").arg(lvFrameList->topLevelItemCount()));
}

void TfmPlugin::PanelPreviewResize()
{
    FrameImageView1->PanelWidth = PanelPreview->width();
    FrameImageView1->PanelHeight = PanelPreview->height();
    FrameImageView1->FitToPanel();
}

bool TfmPlugin::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PanelPreview && Event->type() == QEvent::Resize)
        PanelPreviewResize();
    else if (Watched == lvFrameList && Event->type() == QEvent::KeyRelease &&
             static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete)
        BtnDelPluginClick();
    return TLibForm::eventFilter(Watched, Event);
}

void TfmPlugin::SelectType(int Index)
{
    cbFrameClass->setCurrentRow(Index);
    TypeIndex = -1;
    cbFrameClassChange();
}

void TfmPlugin::BtnAddClassClick()
{
    QString Text;
    if (CurrentTab == EffectTab || !InputQuery(QStringLiteral("请输入新插件类型的名称"), QString(), Text))
        return;
    Text = Text.trimmed();
    if (Text.isEmpty())
        return;
    for (int I = 0; I < cbFrameClass->count(); ++I)
        if (cbFrameClass->item(I)->text() == Text) {
            ShowInfoBox(QStringLiteral("已经存在输入的新名称！"));
            return;
        }
    const QString Folder = CurrentTab <= 4 ? QStringLiteral("99") + Text : Text;
    // One plain folder name: no separators, no "." or "..".
    const bool Plain = !Text.contains(QLatin1Char('/')) && !Text.contains(QLatin1Char('\\')) &&
                       Text != QLatin1String(".") && Text != QLatin1String("..");
    const QString Path = TabFolder() + Folder;
    if (!Plain || !(QFileInfo(Path).isDir() || QDir().mkpath(Path))) {
        ShowInfoBox(QStringLiteral("输入的插件类型名称有非法字符，无法创建！"));
        return;
    }
    const QString Listed = TypeIndex >= 0 && TypeIndex < TypeFolders.size() ? TypeFolders[TypeIndex] : QString();
    TypeFolders << Folder;
    std::sort(TypeFolders.begin(), TypeFolders.end(),
              [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    cbFrameClass->insertItem(TypeFolders.indexOf(Folder), Text);
    // The listed type keeps its place in the remembered index.
    TypeIndex = Listed.isEmpty() ? -1 : TypeFolders.indexOf(Listed);
    if (TypeIndex >= 0)
        cbFrameClass->setCurrentRow(TypeIndex);
    UpdateCaptions();
}

void TfmPlugin::BtnRenameClick()
{
    const int Index = cbFrameClass->currentRow();
    if (CurrentTab == EffectTab || Index < 0 || Index >= TypeFolders.size())
        return;
    const QString Old = cbFrameClass->item(Index)->text();
    QString Text;
    if (!InputQuery(QStringLiteral("请输入插件类型的新名称"), Old, Text))
        return;
    Text = Text.trimmed();
    if (Text.isEmpty() || Text == Old)
        return;
    for (int I = 0; I < cbFrameClass->count(); ++I)
        if (cbFrameClass->item(I)->text() == Text) {
            ShowInfoBox(QStringLiteral("已经存在输入的新名称！"));
            return;
        }
    if (Text.contains(QLatin1Char('/')) || Text.contains(QLatin1Char('\\')) || Text == QLatin1String("..") ||
        Text == QLatin1String("."))
        return;
    const QString OldFolder = TypeFolders[Index];
    const QString NewFolder = CurrentTab <= 4 ? OldFolder.left(2) + Text : Text;
    if (QFileInfo::exists(TabFolder() + NewFolder) || !QDir().rename(TabFolder() + OldFolder, TabFolder() + NewFolder))
        return;
    TypeFolders[Index] = NewFolder;
    std::sort(TypeFolders.begin(), TypeFolders.end(),
              [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    cbFrameClass->clear();
    for (const QString &F : TypeFolders)
        cbFrameClass->addItem(DisplayName(F, CurrentTab));
    // The listed paths lay in the old folder: list the renamed type again.
    SelectType(TypeFolders.indexOf(NewFolder));
}

void TfmPlugin::BtnDelClassClick()
{
    const int Index = cbFrameClass->currentRow();
    if (CurrentTab == EffectTab || Index < 0 || Index >= TypeFolders.size())
        return;
    if (ConfirmOkCancel(QStringLiteral("请确定是否删除选中的插件类型“%1”？").arg(cbFrameClass->item(Index)->text())) ==
        QMessageBox::Cancel)
        return;
    if (!DeleteFolderTree(TabFolder() + TypeFolders[Index] + QLatin1Char('/')))
        return;
    TypeFolders.removeAt(Index);
    delete cbFrameClass->takeItem(Index);
    if (TypeFolders.isEmpty()) {
        TypeIndex = -1;
        const QSignalBlocker Quiet(lvFrameList);
        lvFrameList->clear();
        FrameImageView1->Clear();
        UpdateCaptions();
        return;
    }
    SelectType(std::max(0, Index - 1));
}

void TfmPlugin::BtnAddPluginClick()
{
    int Index = cbFrameClass->currentRow();
    if (CurrentTab >= EffectTab)
        return;
    if (Index < 0) {
        ShowInfoBox(cbFrameClass->count() == 0 ? QStringLiteral("请先用“新加”建立一个插件类型，再导入插件！")
                                               : QStringLiteral("请先选择要导入插件的类型！"));
        return;
    }
    QStringList Types;
    for (int I = 0; I < cbFrameClass->count(); ++I)
        Types << cbFrameClass->item(I)->text();
    TPluginImport Import;
    QString Source;
    if (!AskImport(Types, TabPluginType->tabText(CurrentTab), Index, Import.OnlyThisFolder, Import.AutoNewFolder,
                   Source))
        return;
    Import.Tab = CurrentTab;
    Import.TabFolder = TabFolder();
    Import.TypeFolderName = TypeFolders.value(Index);
    ImportPlugins(Source, Import);
    if (Import.Count == 0) {
        ShowInfoBox(QStringLiteral("没有可供导入的插件！"));
        return;
    }
    ShowInfoBox(QStringLiteral("成功导入插件 %1 个！").arg(Import.Count));
    int Select = Index;
    if (Import.AutoNewFolder && Import.FolderMade) {
        TabPluginTypeChange(CurrentTab, false);
        Select = std::max(0, int(TypeFolders.indexOf(QFileInfo(Import.LastTarget).fileName())));
    }
    SelectType(std::clamp(Select, 0, int(TypeFolders.size()) - 1));
}

void TfmPlugin::BtnDelPluginClick()
{
    const QList<QTreeWidgetItem *> Selected = lvFrameList->selectedItems();
    if (Selected.isEmpty())
        return;
    if (ConfirmOkCancel(QStringLiteral("请确定是否删除选中的 %1 个插件？").arg(Selected.size())) == QMessageBox::Cancel)
        return;
    const QString Folder = TypeFolder();
    const QSignalBlocker Quiet(lvFrameList);
    // Pictures that plug-ins staying in the list still use.
    QStringList InUse;
    if (CurrentTab <= 5)
        for (int I = 0; I < lvFrameList->topLevelItemCount(); ++I) {
            QTreeWidgetItem *Item = lvFrameList->topLevelItem(I);
            const QString Path = Item->data(0, PathRole).toString();
            if (!Item->isSelected() && !IsPackage(Path))
                InUse << DescriptionPictures(Path, CurrentTab);
        }
    InUse.sort();
    int LastDeleted = -1;
    for (int I = lvFrameList->topLevelItemCount() - 1; I >= 0; --I) {
        QTreeWidgetItem *Item = lvFrameList->topLevelItem(I);
        if (!Item->isSelected())
            continue;
        const QString Path = Item->data(0, PathRole).toString();
        if (CurrentTab <= 5) {
            if (!IsPackage(Path))
                for (const QString &Picture : DescriptionPictures(Path, CurrentTab))
                    if (Inside(Picture, Folder) && QFileInfo(Picture).isFile() && !InUse.contains(Picture))
                        ForceDeleteFile(Picture);
        } else if (CurrentTab == 6) {
            const QString Mask = ExtractFilePath(Path) + QStringLiteral("picMask/") +
                                 ChangeFileExt(ExtractFileName(Path), QStringLiteral(".jpg"));
            if (QFileInfo(Mask).isFile())
                ForceDeleteFile(Mask);
        }
        const bool Deleted = ForceDeleteFile(Path);
        if (Deleted) {
            delete Item;
            LastDeleted = I;
        } else {
            LastDeleted = -1;
        }
    }
    if (LastDeleted >= 0 && lvFrameList->topLevelItemCount() > 0)
        lvFrameList->setCurrentItem(lvFrameList->topLevelItem(std::max(0, LastDeleted - 1)));
    if (QTreeWidgetItem *Current = lvFrameList->currentItem())
        PreviewItem(Current);
    else
        FrameImageView1->Clear();
    UpdateCaptions();
}

void TfmPlugin::BtnEncryptPluginAllClick()
{
    const QString Folder = TypeFolder();
    if (CurrentTab > 5 || Folder.isEmpty())
        return;
    const QString Backup = Folder + QStringLiteral("backup/");
    QDir().mkpath(Backup);
    BtnEncryptPluginAll->setEnabled(false);
    int Packed = 0, Failed = 0;
    QStringList ToDelete;
    auto Delete = [&ToDelete](const QString &File) {
        if (!ToDelete.contains(File))
            ToDelete << File;
    };
    for (int I = 0; I < lvFrameList->topLevelItemCount(); ++I) {
        QTreeWidgetItem *Item = lvFrameList->topLevelItem(I);
        const QString Path = Item->data(0, PathRole).toString();
        if (IsPackage(Path))
            continue;
        const QString PackagePath = ChangeFileExt(Path, QStringLiteral(".ovpet"));
        if (QFileInfo::exists(PackagePath)) {
            ++Failed;
            continue;
        }
        auto Desc = std::make_unique<TPluginEncrypt>(Path, 1);
        Desc->Kind = CurrentTab;
        if (!Desc->ReadHeader())
            continue;
        const QString Main = Desc->MainFile;
        QStringList Rest{Desc->MaskFile}; // the mask, then FileMask2 .. FileMask<PicNum>
        const int PicNum = std::min(Desc->ReadInteger("PicNum", 1), 1000);
        for (int N = 2; N <= PicNum; ++N)
            Rest << PathInside(ExtractFilePath(PackagePath),
                               AnsiToWide(Desc->ReadString("FileMask" + std::to_string(N), "")));
        bool Written = false;
        {
            TPluginEncrypt Package(PackagePath, 1);
            Package.AssignDescription(*Desc);
            Desc.reset();
            Written = Package.WritePackage();
        }
        if (!Written) {
            ++Failed;
            QFile::remove(PackagePath);
            continue;
        }
        ++Packed;
        if (!BackupCopy(Path, Backup))
            continue;
        Delete(Path);
        Item->setData(0, PathRole, PackagePath);
        Item->setData(0, FileRole, QFileInfo(PackagePath).fileName());
        // The main picture into the backup folder, masks into their own sub-folder there.
        if (Inside(Main, Folder) && BackupCopy(Main, Backup))
            Delete(QDir::cleanPath(Main));
        for (const QString &Picture : Rest) {
            if (!Inside(Picture, Folder) || !QFileInfo(Picture).isFile())
                continue;
            const QString Relative = QStringLiteral("/") + QDir(Folder).relativeFilePath(ExtractFilePath(Picture));
            const QString Target = QDir::cleanPath(Backup + Relative.left(20));
            if (Inside(Target + QStringLiteral("/x"), Backup) && BackupCopy(Picture, Target))
                Delete(QDir::cleanPath(Picture));
        }
    }
    for (const QString &File : ToDelete)
        ForceDeleteFile(File);
    bool AnyDescription = false;
    for (const QString &Path : ListedFiles())
        AnyDescription = AnyDescription || !IsPackage(Path);
    BtnEncryptPluginAll->setEnabled(AnyDescription);
    ShowInfoBox(QStringLiteral("加密完成，成功 %1，失败 %2").arg(Packed).arg(Failed));
}

void ShowPluginManageDialog()
{
    TfmPlugin Form;
    Form.ShowModal();
}

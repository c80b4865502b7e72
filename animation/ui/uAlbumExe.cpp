#include "animation/ui/uAlbumExe.h"

#include "animation/uSlideConfig.h"
#include "animation/uSlideEffect.h"
#include "animation/ui/uSlideEffectList.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/rtl/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The folder of the last output chosen in this run.
QString &LastOutputFolder()
{
    static QString Folder;
    return Folder;
}

// Where the output dialog opens: the last output's folder, else the user's
// pictures folder, else home.
QString OutputStartFolder()
{
    for (const QString &Folder : {LastOutputFolder(), AnsiToWide(FolderText(FolderData.PicturesFolder))})
        if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
            return Folder;
    return QDir::homePath();
}

const QStringList ScreenSizes = {QStringLiteral("当前屏幕尺寸"), QStringLiteral("1440*900"), QStringLiteral("1280*1024"),
                                 QStringLiteral("1280*800"), QStringLiteral("1024*768"), QStringLiteral("800*600")};
const QStringList VideoSizes = {QStringLiteral("1920 * 1080"), QStringLiteral("1280 * 720"), QStringLiteral("800 * 600"),
                                QStringLiteral("720 * 540"),   QStringLiteral("720 * 480"),  QStringLiteral("640 * 480"),
                                QStringLiteral("400 * 300"),   QStringLiteral("352 * 288"),  QStringLiteral("320 * 240"),
                                QStringLiteral("160 * 120")};
constexpr int PreparedRole = Qt::UserRole + 1;

int ToInt(const QString &Text, int Default)
{
    bool Ok = false;
    const int Value = Text.trimmed().toInt(&Ok);
    return Ok ? Value : Default;
}

QSize ScreenSize()
{
    const QScreen *Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->size() : QSize(1024, 768);
}

// A finished job goes to OvixLib's video builder (kind 2), else to the album
// program of the program folder; without one the user is told.
void HandOverAlbumJob(int Kind, const QString &JobFile)
{
    if (Kind == 2) {
        DllShowCreateSlideAvi(WideToAnsiPath(JobFile));
        return;
    }
    const QString Folder = ProgramFolderWithSlash();
    for (const QString &Name : AlbumBuilderNames()) {
        const QFileInfo Program(Folder + Name);
        // A program that is there but fails is told by the hand-over.
        if (Program.isFile() && Program.isExecutable()) {
            ExecuteFileW(Program.absoluteFilePath(), QString(), QStringLiteral("OvixAlbum.ini"), Folder, 1);
            return;
        }
    }
    ShowInfoBox(QStringLiteral("无法启动相册合成程序 OvixAlbum，相册数据已保存在 OvixAlbum.ini 中。"));
}

} // namespace

QStringList AlbumBuilderNames()
{
    return {QStringLiteral("OvixAlbum"), QStringLiteral("OvixAlbum.exe")};
}

bool AlbumBuilderPresent()
{
    const QString Folder = ProgramFolderWithSlash();
    for (const QString &Name : AlbumBuilderNames())
        if (QFileInfo(Folder + Name).isFile())
            return true;
    return false;
}

// ---------------------------------------------------------------- transfer files

QSize ParseAlbumSize(const QString &Text, const QSize &Screen)
{
    const qsizetype Star = Text.indexOf(QLatin1Char('*'));
    if (Star < 0)
        return Screen;
    return QSize(ToInt(Text.left(Star), 800), ToInt(Text.mid(Star + 1, 6), 600));
}

QString AlbumPreparedName(int Index, int RowCount)
{
    // Three digits as the album program expects; more rows get wider names
    // rather than names that repeat.
    const int Digits = std::max(3, int(QString::number(std::max(RowCount - 1, 0)).size()));
    return QStringLiteral("%1.jpg").arg(Index, Digits, 10, QLatin1Char('0'));
}

void WriteAlbumEffectConfig(const QString &FileName, int Kind, int Interval, int Order, TColor Color,
                            const AnsiString &Effects)
{
    // Made for the builder, which removes it when done.
    NoteMadeFile(FileName);
    const char *Section = Kind == 1 ? "ScreenSaver" : Kind == 2 ? "Video" : "Slide";
    TmhQuickIni Ini(FileName);
    Ini.WriteInteger(Section, "Interval", Interval);
    Ini.WriteInteger(Section, "Order", Order);
    Ini.WriteString(Section, "Color", ColorToString(Color));
    Ini.WriteString(Section, "SlideEffect", Effects);
}

void WriteAlbumJob(const QString &FileName, const TAlbumJob &Job)
{
    TmhQuickIni Ini(FileName);
    Ini.WriteInteger("Common", "Type", Job.Kind);
    Ini.WriteBool("Common", "Run", Job.Run);
    Ini.WriteBool("Common", "DefSaver", Job.DefSaver);
    Ini.WriteString("Common", "OutFile", PathToStoredText(Job.OutFile));
    // Songs and pictures of an earlier job must not stay behind.
    Ini.EraseSection("Music");
    Ini.EraseSection("Image");
    for (int I = 0; I < Job.Music.size(); ++I)
        Ini.WriteString("Music", Format(AnsiString("FileName%d"), {I}), WideToAnsiPath(Job.Music[I]));
    Ini.WriteInteger("Image", "MaxW", Job.Size.width());
    Ini.WriteInteger("Image", "MaxH", Job.Size.height());
    Ini.WriteString("Image", "EffectConfig", "OvixAlbumCfg.ini");
    Ini.WriteInteger("Image", "Count", int(Job.Images.size()));
    for (int I = 0; I < Job.Images.size(); ++I)
        Ini.WriteString("Image", Format(AnsiString("Img%d"), {I + 1}), WideToAnsiPath(Job.Images[I]));
}

// ---------------------------------------------------------------- window

TfmAlbumExe::TfmAlbumExe(int AKind, QWidget *Parent) : TForm(Parent), Kind(std::clamp(AKind, 0, 2))
{
    setObjectName(QStringLiteral("fmAlbumExe"));
    SetCaption(QStringLiteral("合成相册"));
    auto *Client = new QWidget(this);
    auto *Root = new QVBoxLayout(Client);

    auto Tool = [Client](const char *Name, const QString &Caption, const QString &Hint = QString()) {
        auto *B = new QToolButton(Client);
        B->setObjectName(QLatin1String(Name));
        B->setText(Caption);
        B->setToolTip(Hint.isEmpty() ? Caption : Hint);
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return B;
    };

    // ---- tool bar ----
    auto *Bar = new QHBoxLayout;
    tBtnAddImage = Tool("tBtnAddImage", QStringLiteral("添加图片文件"));
    PopAddImage = new QMenu(this);
    PopAddImage->setObjectName(QStringLiteral("PopAddImage"));
    connect(PopAddImage->addAction(QStringLiteral("添加图片文件")), &QAction::triggered, this,
            [this] { MenuAddImageClick(); });
    connect(PopAddImage->addAction(QStringLiteral("添加图片文件夹")), &QAction::triggered, this,
            [this] { MenuAddFolderClick(false); });
    connect(PopAddImage->addAction(QStringLiteral("添加图片文件夹（含子文件夹)")), &QAction::triggered, this,
            [this] { MenuAddFolderClick(true); });
    tBtnAddImage->setMenu(PopAddImage);
    tBtnAddImage->setPopupMode(QToolButton::MenuButtonPopup);
    connect(tBtnAddImage, &QToolButton::clicked, this, [this] { MenuAddImageClick(); });
    tBtnDelImage = Tool("tBtnDelImage", QStringLiteral("删除图片"));
    tBtnAddMusic = Tool("tBtnAddMusic", QStringLiteral("添加音乐"));
    tBtnDelMusic = Tool("tBtnDelMusic", QStringLiteral("删除音乐"));
    tBtnFirst = Tool("tBtnFirst", QStringLiteral("移动到第一张"));
    tBtnUp = Tool("tBtnUp", QStringLiteral("上移图片"));
    tBtnDown = Tool("tBtnDown", QStringLiteral("下移图片"));
    tBtnLast = Tool("tBtnLast", QStringLiteral("移动到最后一张"));
    BtnTransfer = new QPushButton(QStringLiteral("确定"), Client);
    BtnTransfer->setObjectName(QStringLiteral("BtnTransfer"));
    BtnTransfer->setToolTip(QStringLiteral("开始合成相册"));
    BtnCancel = new QPushButton(QStringLiteral("返回"), Client);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    SetCancelButton(BtnCancel);
    Bar->addWidget(tBtnAddImage);
    Bar->addWidget(tBtnDelImage);
    if (Kind != 2) {
        Bar->addSpacing(8);
        Bar->addWidget(tBtnAddMusic);
        Bar->addWidget(tBtnDelMusic);
    } else {
        tBtnAddMusic->hide();
        tBtnDelMusic->hide();
    }
    Bar->addSpacing(8);
    int Tag = 0;
    for (QToolButton *B : {tBtnFirst, tBtnUp, tBtnDown, tBtnLast}) {
        ::SetTag(B, Tag++);
        Bar->addWidget(B);
        connect(B, &QToolButton::clicked, this, [this, B] { N13Click(GetTag(B)); });
    }
    Bar->addStretch();
    Bar->addWidget(BtnTransfer);
    Bar->addWidget(BtnCancel);
    Root->addLayout(Bar);

    // ---- lists and preview ----
    auto *Middle = new QHBoxLayout;
    lvImageList = new QTreeWidget(Client);
    lvImageList->setObjectName(QStringLiteral("lvImageList"));
    lvImageList->setHeaderLabels({QStringLiteral("文件名称"), QStringLiteral("大小")});
    lvImageList->setRootIsDecorated(false);
    lvImageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvImageList->header()->setStretchLastSection(false);
    lvImageList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvImageList->setColumnWidth(1, 80);
    lvImageList->installEventFilter(this);
    lvImageList->viewport()->installEventFilter(this);
    Middle->addWidget(lvImageList, 3);
    auto *Right = new QVBoxLayout;
    PanelImage = new QWidget(Client);
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    PanelImage->setAttribute(Qt::WA_StyledBackground);
    PanelImage->setFixedSize(240, 180);
    PanelImage->installEventFilter(this);
    Image1 = new QLabel(PanelImage);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setGeometry(0, 0, 240, 180);
    Image1->installEventFilter(this);
    Right->addWidget(PanelImage);
    lvMusic = new QTreeWidget(Client);
    lvMusic->setObjectName(QStringLiteral("lvMusic"));
    lvMusic->setHeaderLabels({QStringLiteral("背景音乐")});
    lvMusic->setRootIsDecorated(false);
    lvMusic->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvMusic->setFixedWidth(240);
    lvMusic->installEventFilter(this);
    lvMusic->setVisible(Kind != 2);
    Right->addWidget(lvMusic, 1);
    if (Kind == 2)
        Right->addStretch();
    Middle->addLayout(Right);
    Root->addLayout(Middle, 1);

    // ---- settings ----
    auto *Settings = new QHBoxLayout;
    auto *Basic = new QGroupBox(QStringLiteral("基本设置"), Client);
    Basic->setObjectName(QStringLiteral("gbBasic"));
    auto *Grid = new QGridLayout(Basic);
    udInterval = new QSpinBox(Basic);
    udInterval->setObjectName(QStringLiteral("udInterval"));
    udInterval->setRange(1, 15);
    auto *IntervalRow = new QHBoxLayout;
    IntervalRow->addWidget(udInterval);
    IntervalRow->addWidget(new QLabel(QStringLiteral("秒"), Basic));
    IntervalRow->addStretch();
    Grid->addWidget(new QLabel(QStringLiteral("间隔"), Basic), 0, 0);
    Grid->addLayout(IntervalRow, 0, 1);
    cbOrder = new QComboBox(Basic);
    cbOrder->setObjectName(QStringLiteral("cbOrder"));
    cbOrder->addItems({QStringLiteral("顺序播放"), QStringLiteral("倒序播放"), QStringLiteral("随机")});
    Grid->addWidget(new QLabel(QStringLiteral("顺序"), Basic), 1, 0);
    Grid->addWidget(cbOrder, 1, 1);
    PanelBkColor = new QLabel(Basic);
    PanelBkColor->setObjectName(QStringLiteral("PanelBkColor"));
    PanelBkColor->setFixedSize(40, 20);
    PanelBkColor->setCursor(Qt::PointingHandCursor);
    PanelBkColor->installEventFilter(this);
    Grid->addWidget(new QLabel(QStringLiteral("背景"), Basic), 2, 0);
    Grid->addWidget(PanelBkColor, 2, 1);
    cbImgSize = new QComboBox(Basic);
    cbImgSize->setObjectName(QStringLiteral("cbImgSize"));
    cbImgSize->addItems(Kind == 2 ? VideoSizes : ScreenSizes);
    if (Kind == 2)
        cbImgSize->setToolTip(QStringLiteral("设置大尺寸格式需要更多的合成时间和更大的存储空间"));
    Grid->addWidget(new QLabel(QStringLiteral("尺寸"), Basic), 3, 0);
    Grid->addWidget(cbImgSize, 3, 1);
    cbRun = new QCheckBox(Kind == 0 ? QStringLiteral("完成后运行") : QStringLiteral("完成后预览"), Basic);
    cbRun->setObjectName(QStringLiteral("cbRun"));
    cbRun->setVisible(Kind != 1);
    Grid->addWidget(cbRun, 4, 0, 1, 2);
    cbDefSaver = new QCheckBox(QStringLiteral("设为屏保(安全软件提示时选择允许)"), Basic);
    cbDefSaver->setObjectName(QStringLiteral("cbDefSaver"));
    cbDefSaver->setVisible(Kind == 1);
    Grid->addWidget(cbDefSaver, 5, 0, 1, 2);
    Grid->setRowStretch(6, 1);
    Settings->addWidget(Basic);

    auto *Effects = new QGroupBox(QStringLiteral("播放动效"), Client);
    Effects->setObjectName(QStringLiteral("gbSlideEffect"));
    Effects->setToolTip(QStringLiteral("至少选择一个效果，\"全部不选\"确定后将视作全选"));
    auto *EffectsRow = new QHBoxLayout(Effects);
    clbSlideEffect = new QListWidget(Effects);
    clbSlideEffect->setObjectName(QStringLiteral("clbSlideEffect"));
    clbSlideEffect->setFlow(QListView::TopToBottom);
    clbSlideEffect->setWrapping(true);
    clbSlideEffect->setResizeMode(QListView::Adjust);
    clbSlideEffect->setGridSize(QSize(136, 20));
    clbSlideEffect->setMinimumHeight(150);
    for (const TEffect &E : SlideEffects) {
        auto *Item = new QListWidgetItem(QString::fromUtf8(E.Name), clbSlideEffect);
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }
    EffectsRow->addWidget(clbSlideEffect, 1);
    auto *Marks = new QVBoxLayout;
    int Which = 0;
    for (const char *Caption : {"全选", "全不选", "反选", "缺省"}) {
        auto *B = new QPushButton(QString::fromUtf8(Caption), Effects);
        B->setObjectName(QStringLiteral("BtnMark%1").arg(Which));
        connect(B, &QPushButton::clicked, this, [this, Which] { MarkButtonClick(Which); });
        Marks->addWidget(B);
        ++Which;
    }
    Marks->addStretch();
    EffectsRow->addLayout(Marks);
    Settings->addWidget(Effects, 1);
    Root->addLayout(Settings);

    PanelPrompt = new QLabel(Client);
    PanelPrompt->setObjectName(QStringLiteral("PanelPrompt"));
    PanelPrompt->setFrameShape(QFrame::Panel);
    PanelPrompt->hide();
    Root->addWidget(PanelPrompt);
    setCentralWidget(Client);

    connect(tBtnDelImage, &QToolButton::clicked, this, [this] { MenuDelImageClick(); });
    connect(tBtnAddMusic, &QToolButton::clicked, this, [this] { MenuAddMusicClick(); });
    connect(tBtnDelMusic, &QToolButton::clicked, this, [this] { MenuDelMusicClick(); });
    connect(BtnTransfer, &QPushButton::clicked, this, [this] { BtnTransferClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(lvImageList, &QTreeWidget::itemSelectionChanged, this, [this] { lvImageListSelectItem(); });
    connect(lvImageList, &QTreeWidget::itemDoubleClicked, this, [this] { MenuAddImageClick(); });

    AskOutputFile = [this](const QString &Title, const QString &Filter) {
        const QString Chosen = QFileDialog::getSaveFileName(this, Title, OutputStartFolder(), Filter);
        if (!Chosen.isEmpty())
            LastOutputFolder() = QFileInfo(Chosen).absolutePath();
        return Chosen;
    };
    cbOrder->setCurrentIndex(0);
    cbImgSize->setCurrentIndex(Kind == 2 ? VideoSizes.indexOf(QStringLiteral("640 * 480")) : 0);
    cbRun->setChecked(false);
    SetBackColor(clBlack);
    ShowMusicCaption();
    resize(860, 620);
}

TfmAlbumExe::~TfmAlbumExe() = default;

AnsiString TfmAlbumExe::SectionName() const { return Kind == 2 ? "AlbumAvi" : "AlbumExe"; }

bool TfmAlbumExe::Building() const { return !PanelPrompt->isHidden(); }

void TfmAlbumExe::SetBackColor(TColor Color)
{
    BackColor = Color;
    const QString Name = TColorToQColor(Color).name();
    PanelBkColor->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(Name));
    PanelImage->setStyleSheet(QStringLiteral("#PanelImage { background-color: %1; }").arg(Name));
}

void TfmAlbumExe::LoadSettings()
{
    TmhQuickIni Ini(ProgramFolderWithSlash() + QStringLiteral("Ovix.ini"));
    const AnsiString S = SectionName();
    const int Preselected = cbImgSize->currentIndex();
    cbImgSize->setCurrentIndex(std::clamp(Ini.ReadInteger(S, "ImageSize", Preselected), 0, cbImgSize->count() - 1));
    if (Kind != 2) {
        QStringList Songs;
        const int Count = Ini.ReadInteger(S, "MusicCount", 0);
        for (int I = 0; I < Count; ++I) {
            const QString Song = AnsiToWide(Ini.ReadString(S, Format(AnsiString("MusicFile%d"), {I}), ""));
            if (Song.isEmpty())
                break;
            Songs << Song;
        }
        AddMusic(Songs);
        cbDefSaver->setChecked(Ini.ReadBool(S, "DefSaver", false));
    }
    cbRun->setChecked(Ini.ReadBool(S, "SuccRun", false));
    udInterval->setValue(Ini.ReadInteger(S, "Interval", SlideConfig.Interval / 1000));
    cbOrder->setCurrentIndex(std::clamp(Ini.ReadInteger(S, "Order", SlideConfig.Order), 0, 2));
    TColor Color = clBlack;
    try {
        Color = StringToColor(Ini.ReadString(S, "Color", ColorToString(SlideConfig.BackColor)));
    } catch (...) {
    }
    SetBackColor(Color);
    AnsiString Effects = Ini.ReadString(S, "SlideEffect", SlideConfig.SlideEffect);
    CheckEffectList(clbSlideEffect, Effects.empty() ? AnsiString("255") : Effects);
}

void TfmAlbumExe::SaveSettings()
{
    TmhQuickIni Ini(ProgramFolderWithSlash() + QStringLiteral("Ovix.ini"));
    const AnsiString S = SectionName();
    Ini.WriteInteger(S, "ImageSize", cbImgSize->currentIndex());
    if (Kind != 2) {
        Ini.WriteInteger(S, "MusicCount", lvMusic->topLevelItemCount());
        for (int I = 0; I < lvMusic->topLevelItemCount(); ++I)
            Ini.WriteString(S, Format(AnsiString("MusicFile%d"), {I}), WideToAnsiPath(lvMusic->topLevelItem(I)->text(0)));
        Ini.WriteBool(S, "DefSaver", cbDefSaver->isChecked());
    }
    Ini.WriteBool(S, "SuccRun", cbRun->isChecked());
    Ini.WriteInteger(S, "Interval", udInterval->value());
    Ini.WriteInteger(S, "Order", cbOrder->currentIndex());
    Ini.WriteString(S, "Color", ColorToString(BackColor));
    AnsiString Effects;
    GetCheckedEffects(clbSlideEffect, Effects);
    Ini.WriteString(S, "SlideEffect", Effects);
}

void TfmAlbumExe::ShowCountTitle()
{
    const char *Title = Kind == 1 ? "合成相册屏保 - 已选%1张图片" : Kind == 2 ? "合成视频相册 - 已选%1张图片"
                                                                             : "合成相册程序 - 已选%1张图片";
    SetCaption(QString::fromUtf8(Title).arg(lvImageList->topLevelItemCount()));
}

QStringList TfmAlbumExe::Pictures() const
{
    QStringList Names;
    for (int I = 0; I < lvImageList->topLevelItemCount(); ++I)
        Names << lvImageList->topLevelItem(I)->text(0);
    return Names;
}

QString TfmAlbumExe::PreparedName(int Row) const
{
    QTreeWidgetItem *Item = lvImageList->topLevelItem(Row);
    return Item ? Item->data(0, PreparedRole).toString() : QString();
}

// ---- editing ----

void TfmAlbumExe::AddFiles(const QStringList &Files)
{
    QStringList Listed = Pictures();
    for (const QString &Line : Files) {
        const QString Name = Line.trimmed();
        if (Name.isEmpty() || Listed.contains(Name) || !QFileInfo(Name).isFile())
            continue;
        auto *Item = new QTreeWidgetItem(lvImageList, {Name, QString::number(QFileInfo(Name).size())});
        Item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        Listed << Name;
    }
    ShowCountTitle();
}

void TfmAlbumExe::AddMusic(const QStringList &Files)
{
    QStringList Listed;
    for (int I = 0; I < lvMusic->topLevelItemCount(); ++I)
        Listed << lvMusic->topLevelItem(I)->text(0);
    for (const QString &Name : Files) {
        if (Name.isEmpty() || Listed.contains(Name) || !QFileInfo(Name).isFile())
            continue;
        new QTreeWidgetItem(lvMusic, {Name});
        Listed << Name;
    }
    ShowMusicCaption();
}

void TfmAlbumExe::ShowMusicCaption()
{
    const int N = lvMusic->topLevelItemCount();
    lvMusic->setHeaderLabels({N > 0 ? QStringLiteral("背景音乐 - %1 首").arg(N) : QStringLiteral("背景音乐")});
}

void TfmAlbumExe::MenuAddImageClick()
{
    if (Building())
        return;
    TStringList Files;
    if (!SelectPictureFiles(QString(), OpenPictureFilter, true, Files, 2))
        return;
    QStringList Names;
    for (int I = 0; I < Files.Count(); ++I)
        Names << AnsiToWide(Files[I]);
    AddFiles(Names);
}

void TfmAlbumExe::MenuAddFolderClick(bool SubFolders)
{
    if (Building())
        return;
    QString Folder;
    if (!SelectFolder(QString(), QStringLiteral("选择要添加的文件夹："), Folder) || Folder.isEmpty())
        return;
    TStringList Found;
    QStringList Unreadable;
    CollectFolderPictures(WideAddTrailingBackslash(Folder), Found, SubFolders, {}, &Unreadable);
    if (!Unreadable.isEmpty()) {
        ShowInfoBox(UnreadableNamesMessage(Unreadable));
        return;
    }
    QStringList Names;
    for (int I = 0; I < Found.Count(); ++I)
        Names << AnsiToWide(Found[I]);
    AddFiles(Names);
}

void TfmAlbumExe::SelectRow(int Row)
{
    lvImageList->clearSelection();
    if (QTreeWidgetItem *Item = lvImageList->topLevelItem(Row)) {
        lvImageList->setCurrentItem(Item);
        Item->setSelected(true);
        lvImageList->scrollToItem(Item);
    }
}

void TfmAlbumExe::MenuDelImageClick()
{
    if (Building())
        return;
    const QList<QTreeWidgetItem *> Selected = lvImageList->selectedItems();
    if (Selected.isEmpty())
        return;
    const int At = lvImageList->indexOfTopLevelItem(lvImageList->currentItem() ? lvImageList->currentItem() : Selected.first());
    qDeleteAll(Selected);
    SelectRow(std::min(std::max(At, 0), lvImageList->topLevelItemCount() - 1));
    ShowCountTitle();
    lvImageListSelectItem();
}

void TfmAlbumExe::N13Click(int Tag)
{
    QTreeWidgetItem *Item = lvImageList->currentItem();
    if (!Item || !Item->isSelected())
        return;
    const int Row = lvImageList->indexOfTopLevelItem(Item);
    const int Last = lvImageList->topLevelItemCount() - 1;
    int To = Row;
    switch (Tag) {
    case 0: To = 0; break;
    case 1: To = Row - 1; break;
    case 2: To = Row + 1; break;
    default: To = Last; break;
    }
    if (To < 0 || To > Last || To == Row)
        return;
    // Every row between the two places moves, so every one of them loses its
    // prepared name.
    for (int I = std::min(Row, To); I <= std::max(Row, To); ++I)
        lvImageList->topLevelItem(I)->setData(0, PreparedRole, QString());
    QTreeWidgetItem *Taken = lvImageList->takeTopLevelItem(Row);
    lvImageList->insertTopLevelItem(To, Taken);
    SelectRow(To);
}

void TfmAlbumExe::lvImageListSelectItem()
{
    QTreeWidgetItem *Item = lvImageList->currentItem();
    TBitmap Picture;
    int W = 0, H = 0, Fw = 0, Fh = 0;
    if (!Item || !Item->isSelected() ||
        !LoadPictureForBoxEx(Picture, Item->text(0), PanelImage->width(), PanelImage->height(), W, H) ||
        !FitPictureSizeDown(Picture, PanelImage->width(), PanelImage->height(), Fw, Fh)) {
        Image1->clear();
        return;
    }
    ResizeGraphic(Picture, Fw, Fh, 0);
    Image1->setPixmap(QPixmap::fromImage(Picture.ToQImage()));
}

void TfmAlbumExe::MenuAddMusicClick()
{
    if (Building())
        return;
    QTreeWidgetItem *Current = lvMusic->currentItem() ? lvMusic->currentItem() : lvMusic->topLevelItem(0);
    const QString Start = Current ? QFileInfo(Current->text(0)).absolutePath() : QString();
    const QStringList Files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("选择音乐文件"), Start,
        QStringLiteral("所有音乐文件 (*.mp3 *.wma *.wav *.mid);;MP3 音乐(*.mp3);;WMA音乐(*.wma);;Windows 音频文件(*.wav);;"
                       "Midi 音乐(*.mid)"));
    AddMusic(Files);
}

void TfmAlbumExe::MenuDelMusicClick()
{
    if (Building())
        return;
    const QList<QTreeWidgetItem *> Selected = lvMusic->selectedItems();
    if (Selected.isEmpty())
        return;
    const int At = lvMusic->indexOfTopLevelItem(Selected.first());
    qDeleteAll(Selected);
    if (QTreeWidgetItem *Item = lvMusic->topLevelItem(std::min(At, lvMusic->topLevelItemCount() - 1))) {
        lvMusic->setCurrentItem(Item);
        Item->setSelected(true);
    }
    ShowMusicCaption();
}

void TfmAlbumExe::MarkButtonClick(int Which)
{
    std::vector<bool> Default(size_t(clbSlideEffect->count()), false);
    if (Which == 3)
        MarkEffectRows(Default, DefaultSlideEffect);
    for (int I = 0; I < clbSlideEffect->count(); ++I) {
        QListWidgetItem *Item = clbSlideEffect->item(I);
        const bool Checked = Which == 0   ? true
                             : Which == 1 ? false
                             : Which == 2 ? Item->checkState() != Qt::Checked
                                          : bool(Default[size_t(I)]);
        Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TfmAlbumExe::PanelBkColorClick()
{
    TColor Chosen = BackColor;
    if (PickColor(BackColor, Chosen))
        SetBackColor(Chosen);
}

// ---- building ----

void TfmAlbumExe::Prompt(const QString &Text) { PanelPrompt->setText(Text); }

void TfmAlbumExe::BtnTransferClick()
{
    if (Building())
        return;
    if (lvImageList->topLevelItemCount() == 0) {
        ShowInfoBox(QStringLiteral("请至少选择一张图片！"));
        return;
    }
    AnsiString Effects;
    GetCheckedEffects(clbSlideEffect, Effects);
    WriteAlbumEffectConfig(ProgramFolderWithSlash() + QStringLiteral("OvixAlbumCfg.ini"), Kind, udInterval->value(),
                           cbOrder->currentIndex(), BackColor, Effects);
    static const char *const Filters[] = {"可执行程序(*.exe)", "屏幕保护程序(*.scr)", "Video视频文件(*.avi)"};
    static const char *const Extensions[] = {".exe", ".scr", ".avi"};
    QString Out = AskOutputFile ? AskOutputFile(QStringLiteral("Ovix相册文件"), QString::fromUtf8(Filters[Kind])) : QString();
    if (Out.isEmpty())
        return;
    const QString Extension = QString::fromLatin1(Extensions[Kind]);
    if (!Out.endsWith(Extension, Qt::CaseInsensitive))
        Out = QFileInfo(Out).suffix().isEmpty() ? Out + Extension
                                                : Out.left(Out.size() - QFileInfo(Out).suffix().size() - 1) + Extension;
    if (!ConfirmOverwrite(Out))
        return;
    StartBuild(Out);
}

void TfmAlbumExe::StartBuild(const QString &OutFile)
{
    PanelPrompt->show();
    if (AlbumBuildCancelled)
        return;
    Prompt(QStringLiteral("正在准备数据文件，请稍候。。"));
    FOutFile = OutFile;
    FSize = ParseAlbumSize(cbImgSize->currentText(), ScreenSize());
    FTotal = lvImageList->topLevelItemCount();
    FNextRow = FTotal - 1;
    FHandled = 0;
    if (StepByTimer)
        QTimer::singleShot(0, this, [this] { BuildStep(); });
    else
        BuildStep();
}

void TfmAlbumExe::BuildStep()
{
    while (!AlbumBuildCancelled) {
        if (FNextRow < 0) {
            FinishBuild();
            return;
        }
        const int Row = FNextRow--;
        ++FHandled;
        QTreeWidgetItem *Item = lvImageList->topLevelItem(Row);
        const QString File = Item->text(0);
        const QString Shown = QFontMetrics(PanelPrompt->font()).elidedText(File, Qt::ElideMiddle, 350);
        Prompt(QStringLiteral("正在读取图片(%1/%2)：%3").arg(FHandled).arg(FTotal).arg(Shown));
        TBitmap Picture;
        int W = 0, H = 0;
        const bool Read = LoadPictureForBox(File, Picture, FSize.width(), FSize.height());
        const bool CutShort = Read && Picture.LoadFacts.Incomplete; // its missing part would show grey
        if (!Read || CutShort || !FitPictureSizeDown(Picture, FSize.width(), FSize.height(), W, H) || W < 1 ||
            H < 1) {
            ShowInfoBox((CutShort ? QStringLiteral("图片文件不完整：%1，将从转换列表中去掉该图片")
                                  : QStringLiteral("无法加载图片：%1，将从转换列表中去掉该图片"))
                            .arg(File));
            delete Item;
            ShowCountTitle();
        } else {
            Prompt(QStringLiteral("正在转换图片(%1/%2)：%3").arg(FHandled).arg(FTotal).arg(Shown));
            if (W != Picture.Width() || H != Picture.Height())
                ResizeGraphic(Picture, W, H, 0);
            Picture.SetPixelFormat(pf24bit);
            const QString Prepared = WorkFolderWithSlash() + AlbumPreparedName(Row, FTotal);
            // A copy the program made: the video builder removes it once read.
            if (!SaveMadePicture(Picture, Prepared, GetJpegQuality(File))) {
                ShowInfoBox(QStringLiteral("无法保存临时文件，请退出后重新尝试！"));
                PanelPrompt->hide();
                return;
            }
            Item->setData(0, PreparedRole, Prepared);
        }
        if (StepByTimer) {
            QTimer::singleShot(0, this, [this] { BuildStep(); });
            return;
        }
    }
}

void TfmAlbumExe::FinishBuild()
{
    Prompt(QStringLiteral("正在生成相册文件，请稍候。。"));
    TAlbumJob Job;
    Job.Kind = Kind;
    Job.Run = Kind != 1 && cbRun->isChecked();
    Job.DefSaver = Kind == 1 && cbDefSaver->isChecked();
    Job.OutFile = FOutFile;
    if (Kind != 2)
        for (int I = 0; I < lvMusic->topLevelItemCount(); ++I)
            Job.Music << lvMusic->topLevelItem(I)->text(0);
    Job.Size = FSize;
    for (int I = 0; I < lvImageList->topLevelItemCount(); ++I)
        Job.Images << PreparedName(I);
    const QString JobFile = ProgramFolderWithSlash() + QStringLiteral("OvixAlbum.ini");
    WriteAlbumJob(JobFile, Job);
    if (AlbumBuildCancelled)
        return;
    HandOverAlbumJob(Kind, JobFile);
    SetModalResult(mrOk);
}

void TfmAlbumExe::BtnCancelClick()
{
    AlbumBuildCancelled = true;
    close();
}

bool TfmAlbumExe::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PanelBkColor && Event->type() == QEvent::MouseButtonRelease) {
        PanelBkColorClick();
        return true;
    }
    if ((Watched == Image1 || Watched == PanelImage) && Event->type() == QEvent::MouseButtonDblClick) {
        MenuAddImageClick();
        return true;
    }
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        if (Watched == lvImageList) {
            MenuDelImageClick();
            return true;
        }
        if (Watched == lvMusic) {
            MenuDelMusicClick();
            return true;
        }
    }
    return TForm::eventFilter(Watched, Event);
}

void ShowAlbumExeDialog(int Kind, const QString &FileList)
{
    LoadSlideConfig();
    TfmAlbumExe Form(Kind);
    Form.LoadSettings();
    Form.AlbumBuildCancelled = false;
    Form.PanelPrompt->hide();
    Form.AddFiles(FileList.split(QLatin1Char('\n')));
    if (Form.lvImageList->topLevelItemCount() > 0)
        Form.SelectRow(0);
    Form.lvImageListSelectItem();
    Form.ShowCountTitle();
    if (const QScreen *Screen = Form.screen()) {
        const QRect Area = Screen->availableGeometry();
        Form.move(Area.left() + (Area.width() - Form.frameGeometry().width()) / 2,
                  Area.top() + (Area.height() - Form.frameGeometry().height()) / 2);
    }
    if (Form.ShowModal() == mrOk)
        Form.SaveSettings();
}

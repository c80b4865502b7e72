#include "browser/uSetup.h"

#include "browser/uMain.h"
#include "core/mhQuickIni.h"
#include "browser/uMainSettings.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/forms/Named.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <unistd.h>

namespace {

QString DefaultRunFolder()
{
    return GetSpecialFolderW(CSIDL_MYPICTURES);
}

const QStringList CommonRows = {"SWF", "JPEG", "GIF", "PNG", "BMP", "TIFF", "PSD"};

QSpinBox *CacheSpin(const char *Name, QWidget *Parent)
{
    auto *Spin = Named(new QSpinBox(Parent), Name);
    Spin->setRange(10, 9999);
    Spin->setSingleStep(10);
    // Only digits reach the edit (no sign, no separators).
    Spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    Spin->setGroupSeparatorShown(false);
    return Spin;
}

} // namespace

QString SaveQualityText(int Level)
{
    static const char *Texts[] = {"差（不建议）", "一般", "较好", "好(推荐)", "很好", "最佳(文件过大，不建议)"};
    return Level >= 0 && Level <= 5 ? QString::fromUtf8(Texts[Level]) : QString();
}

TRadioGroup::TRadioGroup(const QString &Caption, const QStringList &Items, QWidget *Parent)
    : QGroupBox(Caption, Parent), Buttons(new QButtonGroup(this))
{
    auto *Column = new QVBoxLayout(this);
    for (int i = 0; i < Items.size(); ++i) {
        auto *Button = new QRadioButton(Items[i], this);
        Buttons->addButton(Button, i);
        Column->addWidget(Button);
    }
}

int TRadioGroup::ItemIndex() const
{
    return Buttons->checkedId();
}

void TRadioGroup::SetItemIndex(int Index)
{
    if (QAbstractButton *Button = Buttons->button(Index))
        Button->setChecked(true);
}

int TRadioGroup::Count() const
{
    return int(Buttons->buttons().size());
}

TfmSetup::TfmSetup(QWidget *Parent) : TForm(Parent), FileAssociation(new TdcFileAssociation)
{
    setObjectName(QStringLiteral("fmSetup"));
    SetCaption(QStringLiteral("选项..."));
    resize(560, 470);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *ClientLayout = new QVBoxLayout(Client);
    PageControl1 = Named(new QTabWidget(Client), "PageControl1");
    ClientLayout->addWidget(PageControl1, 1);

    // Page 0: basics.
    auto *Page0 = new QWidget(PageControl1);
    auto *Basic = new QVBoxLayout(Page0);
    rgBrowRunFolder = Named(new TRadioGroup(QStringLiteral("默认启动文件夹"),
                                            {QStringLiteral("上次打开的文件夹"), QStringLiteral("桌面"),
                                             QStringLiteral("图片收藏夹"), QStringLiteral("指定文件夹：")},
                                            Page0),
                            "rgBrowRunFolder");
    auto *DirRow = new QHBoxLayout;
    EditBrowRunDir = Named(new QLineEdit(Page0), "EditBrowRunDir");
    EditBrowRunDir->setReadOnly(true);
    BtnBrowRunDirSel = Named(new QPushButton(QStringLiteral(".."), Page0), "BtnBrowRunDirSel");
    BtnBrowRunDirSel->setToolTip(QStringLiteral("选取浏览文件夹"));
    BtnBrowRunDirSel->setFixedWidth(32);
    DirRow->addSpacing(20);
    DirRow->addWidget(EditBrowRunDir, 1);
    DirRow->addWidget(BtnBrowRunDirSel);
    static_cast<QVBoxLayout *>(rgBrowRunFolder->layout())->addLayout(DirRow);
    Basic->addWidget(rgBrowRunFolder);
    cbCommonExifDegree = Named(new QCheckBox(QStringLiteral("基于EXIF方向自动旋转JPEG图像"), Page0), "cbCommonExifDegree");
    cbRAWHalfView = Named(new QCheckBox(QStringLiteral("RAW(数码相机原始格式)用半尺寸显示，提高速度但丢失精度"), Page0),
                          "cbRAWHalfView");
    cbUpdateAuto = Named(new QCheckBox(QStringLiteral("自动检查更新"), Page0), "cbUpdateAuto");
    cbBrowHideFile = Named(new QCheckBox(QStringLiteral("显示隐藏文件和文件夹"), Page0), "cbBrowHideFile");
    cbBrowViewPreviewHint =
        Named(new QCheckBox(QStringLiteral("鼠标移到缩略图显示预览图"), Page0), "cbBrowViewPreviewHint");
    cbBrowFileType = Named(new QCheckBox(QStringLiteral("缩略图上显示系统的文件图标"), Page0), "cbBrowFileType");
    for (QCheckBox *Box :
         {cbCommonExifDegree, cbRAWHalfView, cbUpdateAuto, cbBrowHideFile, cbBrowViewPreviewHint, cbBrowFileType})
        Basic->addWidget(Box);
    Basic->addStretch(1);
    PageControl1->addTab(Page0, QStringLiteral("基本信息"));

    // Page 1: file associations.
    auto *Page1 = new QWidget(PageControl1);
    auto *Assoc = new QVBoxLayout(Page1);
    LabelFirstRun = Named(new QLabel(Page1), "LabelFirstRun");
    LabelFirstRun->setWordWrap(true);
    Assoc->addWidget(LabelFirstRun);
    lvFileType = Named(new QTreeWidget(Page1), "lvFileType");
    lvFileType->setRootIsDecorated(false);
    lvFileType->setHeaderLabels({QStringLiteral("格式"), QStringLiteral("描述"), QStringLiteral("扩展名")});
    lvFileType->setColumnWidth(0, 80);
    lvFileType->setColumnWidth(1, 190);
    for (const TFileTypeGroup &Group : FileTypeGroups()) {
        auto *Item = new QTreeWidgetItem(lvFileType, {QString::fromUtf8(Group.Format),
                                                      QString::fromUtf8(Group.Description),
                                                      QString::fromUtf8(Group.Extensions)});
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(0, Qt::Unchecked);
    }
    Assoc->addWidget(lvFileType, 1);
    auto *TickRow = new QHBoxLayout;
    BtnSelAll = Named(new QPushButton(QStringLiteral("全选"), Page1), "BtnSelAll");
    BtnSelNone = Named(new QPushButton(QStringLiteral("全不选"), Page1), "BtnSelNone");
    BtnSelCommon = Named(new QPushButton(QStringLiteral("常用"), Page1), "BtnSelCommon");
    for (QPushButton *Button : {BtnSelAll, BtnSelNone, BtnSelCommon})
        TickRow->addWidget(Button);
    TickRow->addStretch(1);
    Assoc->addLayout(TickRow);
    auto *ProgramRow = new QHBoxLayout;
    rbQView = Named(new QRadioButton(QStringLiteral("使用速览精灵快速查看"), Page1), "rbQView");
    rbOvixView = Named(new QRadioButton(QStringLiteral("使用Ovix主程序查看"), Page1), "rbOvixView");
    ProgramRow->addWidget(rbQView);
    ProgramRow->addWidget(rbOvixView);
    ProgramRow->addStretch(1);
    Assoc->addLayout(ProgramRow);
    PageControl1->addTab(Page1, QStringLiteral("文件关联"));

    // Page 2: mouse habits.
    auto *Page2 = new QWidget(PageControl1);
    auto *Habits = new QVBoxLayout(Page2);
    rgWheelAct = Named(new TRadioGroup(QStringLiteral("看图时鼠标滚轮的习惯"),
                                       {QStringLiteral("滚轮切换上一张或下一张图片"),
                                        QStringLiteral("滚轮放大或缩小图片"), QStringLiteral("下次滚动时再指定")},
                                       Page2),
                       "rgWheelAct");
    rgClickAct = Named(new TRadioGroup(QStringLiteral("速览精灵中鼠标单击图片的习惯"),
                                       {QStringLiteral("单击放大到1:1，松开恢复"), QStringLiteral("不做任何操作")}, Page2),
                       "rgClickAct");
    rgDblAct = Named(new TRadioGroup(QStringLiteral("看图时鼠标双击图片的习惯"),
                                     {QStringLiteral("退出当前窗口"), QStringLiteral("切换全屏或窗口模式"),
                                      QStringLiteral("不做任何操作"), QStringLiteral("下次双击时再指定")},
                                     Page2),
                     "rgDblAct");
    for (TRadioGroup *Group : {rgWheelAct, rgClickAct, rgDblAct})
        Habits->addWidget(Group);
    Habits->addStretch(1);
    PageControl1->addTab(Page2, QStringLiteral("用户习惯"));

    // Page 3: saving and caches.
    auto *Page3 = new QWidget(PageControl1);
    auto *Saving = new QVBoxLayout(Page3);
    auto *QualityRow = new QHBoxLayout;
    QualityRow->addWidget(new QLabel(QStringLiteral("保存质量"), Page3));
    SlideSaveQuality = Named(new QSlider(Qt::Horizontal, Page3), "SlideSaveQuality");
    SlideSaveQuality->setRange(0, 5);
    SlideSaveQuality->setPageStep(1);
    SlideSaveQuality->setTickPosition(QSlider::TicksBelow);
    QualityRow->addWidget(SlideSaveQuality, 1);
    lblSaveQuality = Named(new QLabel(Page3), "lblSaveQuality");
    lblSaveQuality->setMinimumWidth(170);
    QualityRow->addWidget(lblSaveQuality);
    Saving->addLayout(QualityRow);
    cbSaveExif = Named(new QCheckBox(QStringLiteral("保存时保留照片的EXIF信息"), Page3), "cbSaveExif");
    cbPromptSave = Named(new QCheckBox(QStringLiteral("直接覆盖保存时提示是否保存覆盖"), Page3), "cbPromptSave");
    cbPromptRunOvix =
        Named(new QCheckBox(QStringLiteral("运行时检测到已运行Ovix时，提示激活已运行Ovix"), Page3), "cbPromptRunOvix");
    for (QCheckBox *Box : {cbSaveExif, cbPromptSave, cbPromptRunOvix})
        Saving->addWidget(Box);
    auto *Cache = new QGroupBox(QStringLiteral("设置缓冲大小"), Page3);
    auto *CacheGrid = new QGridLayout(Cache);
    SpinWebCacheSize = CacheSpin("SpinWebCacheSize", Cache);
    SpinSearchCacheSize = CacheSpin("SpinSearchCacheSize", Cache);
    CacheGrid->addWidget(new QLabel(QStringLiteral("网上相册缓冲"), Cache), 0, 0);
    CacheGrid->addWidget(SpinWebCacheSize, 0, 1);
    CacheGrid->addWidget(new QLabel(QStringLiteral("MB"), Cache), 0, 2);
    CacheGrid->addWidget(new QLabel(QStringLiteral("搜图缓冲"), Cache), 1, 0);
    CacheGrid->addWidget(SpinSearchCacheSize, 1, 1);
    CacheGrid->addWidget(new QLabel(QStringLiteral("MB"), Cache), 1, 2);
    CacheGrid->setColumnStretch(3, 1);
    Saving->addWidget(Cache);
    Saving->addStretch(1);
    PageControl1->addTab(Page3, QStringLiteral("保存及其它"));

    auto *Buttons = new QHBoxLayout;
    BtnDefault = Named(new QPushButton(QStringLiteral("重置"), Client), "BtnDefault");
    BtnOK = Named(new QPushButton(QStringLiteral("确定(&O)"), Client), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("取消(&C)"), Client), "BtnCancel");
    BtnOK->setDefault(true);
    SetCancelButton(BtnCancel);
    Buttons->addWidget(BtnDefault);
    Buttons->addStretch(1);
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    ClientLayout->addLayout(Buttons);

    connect(BtnBrowRunDirSel, &QPushButton::clicked, this, [this] { BtnBrowRunDirSelClick(); });
    EditBrowRunDir->installEventFilter(this);
    connect(rgBrowRunFolder->Buttons, &QButtonGroup::idClicked, this,
            [this](int Id) { EditBrowRunDir->setEnabled(Id == rgBrowRunFolder->Count() - 1); });
    connect(SlideSaveQuality, &QSlider::valueChanged, this, [this] { ShowQualityText(); });
    connect(BtnSelAll, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(BtnSelNone, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(BtnSelCommon, &QPushButton::clicked, this, [this] { TickCommon(); });
    connect(BtnDefault, &QPushButton::clicked, this, [this] { BtnDefaultClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    ApplySkin(this, false);
}

TfmSetup::~TfmSetup()
{
    delete FileAssociation;
}

bool TfmSetup::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EditBrowRunDir && Event->type() == QEvent::MouseButtonDblClick)
        BtnBrowRunDirSelClick();
    return TForm::eventFilter(Watched, Event);
}

void TfmSetup::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    raise();
    activateWindow();
}

void TfmSetup::LoadSettings()
{
    rgBrowRunFolder->SetItemIndex(qBound(0, OvixConfig.BrowRunFolderType, 3));
    EditBrowRunDir->setText(OvixConfig.BrowRunFolderSet.isEmpty() ? DefaultRunFolder() : OvixConfig.BrowRunFolderSet);
    EditBrowRunDir->setEnabled(rgBrowRunFolder->ItemIndex() == 3);
    cbCommonExifDegree->setChecked(ExifRotate);
    cbRAWHalfView->setChecked(RAWHalfView);
    cbUpdateAuto->setChecked(UpdateConfig.AutoUpdate);
    cbBrowHideFile->setChecked(OvixConfig.BrowHideFile);
    cbBrowViewPreviewHint->setChecked(BrowseOptions.BrowVPreviewHint);
    cbBrowFileType->setChecked(BrowseOptions.BrowFileType);
    rgWheelAct->SetItemIndex(WheelAct);
    rgClickAct->SetItemIndex(ClickAct);
    rgDblAct->SetItemIndex(DblAct);
    SlideSaveQuality->setValue(OvixConfig.SaveQuality);
    cbSaveExif->setChecked(OvixConfig.SaveExif);
    {
        TmhQuickIni Ini(ProgramFolderPath() + QStringLiteral("Ovix2.ini"));
        cbPromptSave->setChecked(Ini.ReadInteger("PromptSave", "NotPrompt1", 0) == 0);
        cbPromptRunOvix->setChecked(Ini.ReadInteger("PromptSave", "NotPrompt2", 0) == 0);
    }
    SpinWebCacheSize->setValue(OvixConfig.SaveWebCacheSize);
    SpinSearchCacheSize->setValue(OvixConfig.SaveSearchCacheSize);
    ShowQualityText();
}

void TfmSetup::ShowQualityText()
{
    lblSaveQuality->setText(SaveQualityText(SlideSaveQuality->value()));
}

bool TfmSetup::RowTicked(int Row) const
{
    const QTreeWidgetItem *Item = lvFileType->topLevelItem(Row);
    return Item && Item->checkState(0) == Qt::Checked;
}

void TfmSetup::SetRowTicked(int Row, bool Ticked)
{
    if (QTreeWidgetItem *Item = lvFileType->topLevelItem(Row))
        Item->setCheckState(0, Ticked ? Qt::Checked : Qt::Unchecked);
}

bool TfmSetup::RowTickedAtOpening(int Row) const
{
    const QTreeWidgetItem *Item = lvFileType->topLevelItem(Row);
    return Item && Item->data(0, Qt::UserRole).toBool();
}

void TfmSetup::LoadFileTypeStates()
{
    const QString Ovix = RunningProgramFile(), QView = QViewProgramFile();
    int FirstOwner = -1; // 1 Ovix, 0 OvixQView
    for (int Row = 0; Row < lvFileType->topLevelItemCount(); ++Row) {
        QTreeWidgetItem *Item = lvFileType->topLevelItem(Row);
        const QString Extensions = Item->text(2);
        int Owner = -1;
        if (AreAllAssociatedWith(Ovix, Extensions, *FileAssociation))
            Owner = 1;
        else if (AreAllAssociatedWith(QView, Extensions, *FileAssociation))
            Owner = 0;
        Item->setCheckState(0, Owner >= 0 ? Qt::Checked : Qt::Unchecked);
        Item->setData(0, Qt::UserRole, Owner >= 0);
        if (FirstOwner < 0)
            FirstOwner = Owner;
    }
    (FirstOwner == 0 ? rbQView : rbOvixView)->setChecked(true);
}

void TfmSetup::TickAll(bool Ticked)
{
    for (int Row = 0; Row < lvFileType->topLevelItemCount(); ++Row)
        SetRowTicked(Row, Ticked);
}

void TfmSetup::TickCommon()
{
    for (int Row = 0; Row < lvFileType->topLevelItemCount(); ++Row)
        SetRowTicked(Row, CommonRows.contains(lvFileType->topLevelItem(Row)->text(0)));
}

void TfmSetup::BtnBrowRunDirSelClick()
{
    if (rgBrowRunFolder->ItemIndex() != rgBrowRunFolder->Count() - 1)
        return;
    QString Folder;
    if (SelectFolder(EditBrowRunDir->text(), QStringLiteral("选择启动文件夹："), Folder))
        EditBrowRunDir->setText(Folder);
}

void TfmSetup::BtnDefaultClick()
{
    cbCommonExifDegree->setChecked(true);
    cbUpdateAuto->setChecked(true);
    cbRAWHalfView->setChecked(true);
    rgWheelAct->SetItemIndex(2);
    rgDblAct->SetItemIndex(3);
    rgClickAct->SetItemIndex(1);
    rgBrowRunFolder->SetItemIndex(0);
    EditBrowRunDir->setText(DefaultRunFolder());
    EditBrowRunDir->setEnabled(false);
    cbBrowHideFile->setChecked(true);
    cbBrowViewPreviewHint->setChecked(true);
    cbBrowFileType->setChecked(false);
    rbOvixView->setChecked(true);
    TickCommon();
    cbSaveExif->setChecked(true);
    cbPromptSave->setChecked(true);
    cbPromptRunOvix->setChecked(true);
    SlideSaveQuality->setValue(3);
    SpinWebCacheSize->setValue(200);
    SpinSearchCacheSize->setValue(200);
}

void TfmSetup::ApplyFileTypes()
{
    const QString Program = rbQView->isChecked() ? QViewProgramFile() : RunningProgramFile();
    for (int Row = 0; Row < lvFileType->topLevelItemCount(); ++Row) {
        const bool Ticked = RowTicked(Row);
        const QString Extensions = lvFileType->topLevelItem(Row)->text(2);
        if (Ticked == RowTickedAtOpening(Row)) {
            if (Ticked)
                ApplyToExtensions(Program, Extensions, true, *FileAssociation);
        } else
            ApplyToExtensions(Program, Extensions, Ticked, *FileAssociation);
    }
    FileAssociation->NotifyShell();
    // Read back as the dialog reads them when it opens: a type whose change
    // did not reach the desktop's tables is named.
    QStringList NotKept;
    for (int Row = 0; Row < lvFileType->topLevelItemCount(); ++Row) {
        const bool Ticked = RowTicked(Row);
        if (!Ticked && !RowTickedAtOpening(Row))
            continue;
        const QString Extensions = lvFileType->topLevelItem(Row)->text(2);
        const bool Kept = Ticked ? AreAllAssociatedWith(Program, Extensions, *FileAssociation)
                                 : !AreAllAssociatedWith(RunningProgramFile(), Extensions, *FileAssociation) &&
                                       !AreAllAssociatedWith(QViewProgramFile(), Extensions, *FileAssociation);
        if (!Kept)
            NotKept << lvFileType->topLevelItem(Row)->text(0);
    }
    if (NotKept.isEmpty())
        return;
    const QString Table = XdgAssoc::MimeAppsFile();
    // Why, as far as the folder tells (a full disk gives no other sign).
    errno = 0;
    const bool Writable = ::access(QFile::encodeName(QFileInfo(Table).absolutePath()).constData(), W_OK) == 0;
    const int Error = Writable || errno == 0 ? EIO : errno;
    ShowInfoBox(QStringLiteral("保存设置失败：") + FileErrorText(Error) + QStringLiteral("\r\n以下文件类型的关联未能保存：") +
                NotKept.join(QStringLiteral("、")) + QStringLiteral("\r\n\r\n出错文件：") + Table);
}

void TfmSetup::BtnOKClick()
{
    if (!BtnDefault->isHidden()) {
        if (fmMain)
            fmMain->DisableChangeNotify();
        OvixConfig.BrowRunFolderType = rgBrowRunFolder->ItemIndex();
        OvixConfig.BrowRunFolderSet = EditBrowRunDir->text();
        ExifRotate = cbCommonExifDegree->isChecked();
        RAWHalfView = cbRAWHalfView->isChecked();
        const bool HiddenChanged = OvixConfig.BrowHideFile != cbBrowHideFile->isChecked();
        OvixConfig.BrowHideFile = cbBrowHideFile->isChecked();
        BrowseOptions.BrowVPreviewHint = cbBrowViewPreviewHint->isChecked();
        BrowseOptions.BrowFileType = cbBrowFileType->isChecked();
        WheelAct = rgWheelAct->ItemIndex();
        ClickAct = rgClickAct->ItemIndex();
        DblAct = rgDblAct->ItemIndex();
        OvixConfig.SaveQuality = SlideSaveQuality->value();
        OvixConfig.SaveExif = cbSaveExif->isChecked();
        OvixConfig.SaveWebCacheSize = SpinWebCacheSize->value();
        OvixConfig.SaveSearchCacheSize = SpinSearchCacheSize->value();
        if (HiddenChanged && fmMain)
            fmMain->ApplyShowHiddenFiles(OvixConfig.BrowHideFile);
        {
            TmhQuickIni Ini(ProgramFolderPath() + QStringLiteral("Ovix2.ini"));
            Ini.WriteInteger("PromptSave", "NotPrompt1", cbPromptSave->isChecked() ? 0 : 1);
            Ini.WriteInteger("PromptSave", "NotPrompt2", cbPromptRunOvix->isChecked() ? 0 : 1);
        }
        {
            TmhQuickIni Ini(ProgramFolderPath() + QStringLiteral("Ovix.ini"));
            Ini.WriteInteger("Common", "WheelAct", WheelAct);
            Ini.WriteInteger("Common", "DblAct", DblAct);
            Ini.WriteInteger("Common", "ClickAct", ClickAct);
            // Kept at once as well: a restart after moving the cache ends the
            // program without its shut-down, which would lose them.
            UpdateConfig.AutoUpdate = cbUpdateAuto->isChecked();
            WriteOptionSettings(Ini);
        }
    }
    ApplyFileTypes();
    if (fmMain)
        fmMain->EnableChangeNotify();
    SetModalResult(mrOk);
}

bool ShowSetupDialog(int Page, const QString &Text, bool FirstRun)
{
    Q_UNUSED(FirstRun);
    TfmSetup Form;
    Form.LoadSettings();
    Form.LoadFileTypeStates();
    Form.LabelFirstRun->setText(Text);
    Form.LabelFirstRun->setVisible(!Text.trimmed().isEmpty());
    Form.PageControl1->setCurrentIndex(Page < 0 || Page > 3 ? 0 : Page);
    if (!Text.isEmpty()) {
        // The association page alone; it is the page shown whatever was asked.
        Form.PageControl1->setCurrentIndex(1);
        for (int Hidden : {0, 2, 3})
            Form.PageControl1->setTabVisible(Hidden, false);
        Form.BtnDefault->hide();
        if (Text != QLatin1String(" "))
            Form.TickCommon();
    }
    return Form.ShowModal() == mrOk;
}

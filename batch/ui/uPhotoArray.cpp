#include "batch/ui/uPhotoArray.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/rtl/AnsiString.h"
#include "platform/forms/Named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char *const QueueSection = "Queue";

QString ProgramFolder()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder));
}

TColor ColorOr(const AnsiString &Text, TColor Default)
{
    try {
        return StringToColor(Text);
    } catch (...) {
        return Default;
    }
}

} // namespace

TfmPhotoArray::TfmPhotoArray(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmPhotoArray"));
    SetCaption(QStringLiteral("照片排版"));
    resize(900, 620);
    QueueFolder = ProgramFolder() + QStringLiteral("Queue/");
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Row = new QHBoxLayout(Client);

    auto *Left = new QWidget(Client);
    Left->setFixedWidth(260);
    auto *LeftColumn = new QVBoxLayout(Left);
    LeftColumn->setContentsMargins(0, 0, 0, 0);
    cbArrayClass = Named(new QComboBox(Left), "cbArrayClass");
    LeftColumn->addWidget(cbArrayClass);
    lvArraySel = Named(new QTreeWidget(Left), "lvArraySel");
    lvArraySel->setHeaderLabels({QStringLiteral("可选类型")});
    lvArraySel->setRootIsDecorated(false);
    LeftColumn->addWidget(lvArraySel, 1);
    lvPhoto = Named(new QTreeWidget(Left), "lvPhoto");
    lvPhoto->setHeaderLabels({QStringLiteral("图片名")});
    lvPhoto->setRootIsDecorated(false);
    LeftColumn->addWidget(lvPhoto, 1);
    auto *Buttons = new QHBoxLayout;
    BtnAdd = Named(new QPushButton(QStringLiteral("+"), Left), "BtnAdd");
    BtnDel = Named(new QPushButton(QStringLiteral("-"), Left), "BtnDel");
    BtnUp = Named(new QPushButton(QStringLiteral("上"), Left), "BtnUp");
    BtnDown = Named(new QPushButton(QStringLiteral("下"), Left), "BtnDown");
    for (QPushButton *B : {BtnAdd, BtnDel, BtnUp, BtnDown})
        Buttons->addWidget(B);
    LeftColumn->addLayout(Buttons);
    ImgPhoto = new TZyImage(Left);
    ImgPhoto->setObjectName(QStringLiteral("ImgPhoto"));
    ImgPhoto->setFixedHeight(150);
    ImgPhoto->SetCenter(true);
    LeftColumn->addWidget(ImgPhoto);
    Row->addWidget(Left);

    auto *Right = new QWidget(Client);
    auto *RightColumn = new QVBoxLayout(Right);
    RightColumn->setContentsMargins(0, 0, 0, 0);
    Panel1 = Named(new QWidget(Right), "Panel1");
    Panel1->setStyleSheet(QStringLiteral("#Panel1 { background: #c8c8c8; }"));
    Panel1->setAttribute(Qt::WA_StyledBackground);
    Image1 = new TZyImage(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->SetStretch(true);
    Panel1->installEventFilter(this);
    RightColumn->addWidget(Panel1, 1);
    auto *Settings = new QGridLayout;
    Label1 = Named(new QLabel(QStringLiteral("打印分辨率"), Right), "Label1");
    cbBorderType = Named(new QComboBox(Right), "cbBorderType");
    cbBorderType->addItems({QStringLiteral("长边"), QStringLiteral("宽度"), QStringLiteral("高度")});
    SpinDPI = Named(new QSpinBox(Right), "SpinDPI");
    SpinDPI->setSingleStep(100);
    SpinDPI->setRange(100, 600);
    SpinDPI->setValue(300);
    SpinDPI->findChild<QLineEdit *>()->installEventFilter(this);
    Label2 = Named(new QLabel(QStringLiteral("DPI"), Right), "Label2");
    Settings->addWidget(Label1, 0, 0);
    Settings->addWidget(cbBorderType, 0, 1);
    Settings->addWidget(SpinDPI, 0, 2);
    Settings->addWidget(Label2, 0, 3);
    cbbCrop = Named(new QComboBox(Right), "cbbCrop");
    cbbCrop->addItems({QStringLiteral("居中裁剪"), QStringLiteral("边缘留白"), QStringLiteral("自动拉伸")});
    Settings->addWidget(new QLabel(QStringLiteral("图片填充："), Right), 0, 4);
    Settings->addWidget(cbbCrop, 0, 5);
    PanelBgColor = Named(new QPushButton(Right), "PanelBgColor");
    PanelBgColor->setFixedSize(40, 22);
    Settings->addWidget(new QLabel(QStringLiteral("背景颜色："), Right), 1, 0);
    Settings->addWidget(PanelBgColor, 1, 1);
    cbDivideLine = Named(new QComboBox(Right), "cbDivideLine");
    cbDivideLine->addItems({QStringLiteral("无"), QStringLiteral("虚线"), QStringLiteral("实线")});
    Settings->addWidget(new QLabel(QStringLiteral("分割线："), Right), 1, 2);
    Settings->addWidget(cbDivideLine, 1, 3);
    PanelDivideColor = Named(new QPushButton(Right), "PanelDivideColor");
    PanelDivideColor->setFixedSize(40, 22);
    Settings->addWidget(PanelDivideColor, 1, 4);
    cbFitPic = Named(new QCheckBox(QStringLiteral("自动适应图片的宽高"), Right), "cbFitPic");
    Settings->addWidget(cbFitPic, 1, 5);
    RightColumn->addLayout(Settings);
    auto *Bottom = new QHBoxLayout;
    Bottom->addStretch(1);
    BtnOK = Named(new QPushButton(QStringLiteral("确定(&O)"), Right), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("取消(&C)"), Right), "BtnCancel");
    BtnOK->setDefault(true);
    Bottom->addWidget(BtnOK);
    Bottom->addWidget(BtnCancel);
    RightColumn->addLayout(Bottom);
    Row->addWidget(Right, 1);
    ShowSwatch(PanelBgColor, BgColor);
    ShowSwatch(PanelDivideColor, DivideColor);

    ChoosePhoto = [] {
        TStringList Files;
        if (SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 2) && Files.Count() > 0)
            return AnsiToWide(Files[0]).trimmed();
        return QString();
    };
    ChooseColor = [](TColor Start, TColor &Chosen) { return PickColor(Start, Chosen); };
    ChooseTarget = [this](QString &FileName, int &Quality) {
        bool KeepExif = false;
        return ShowSavePictureDialog(&Image1->Picture().Bitmap(), QString(), QStringLiteral("将图片保存为..."),
                                     SavePictureFilter, QString(), false, false, 0, FileName, Quality,
                                     KeepExif) == spSaveAs;
    };

    connect(cbArrayClass, &QComboBox::currentIndexChanged, this, [this] { cbArrayClassChange(); });
    connect(lvArraySel, &QTreeWidget::currentItemChanged, this, [this] { lvArraySelChange(); });
    connect(lvPhoto, &QTreeWidget::currentItemChanged, this, [this] { lvPhotoChange(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnUp, &QPushButton::clicked, this, [this] { MoveClick(-1); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { MoveClick(1); });
    for (QComboBox *Box : {cbBorderType, cbbCrop, cbDivideLine})
        connect(Box, &QComboBox::currentIndexChanged, this, [this] { SettingChange(); });
    connect(cbFitPic, &QCheckBox::clicked, this, [this] { SettingChange(); });
    connect(SpinDPI, &QSpinBox::valueChanged, this, [this] { SpinDPIChange(); });
    connect(PanelBgColor, &QPushButton::clicked, this, [this] { ColorClick(true); });
    connect(PanelDivideColor, &QPushButton::clicked, this, [this] { ColorClick(false); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmPhotoArray::ShowSwatch(QPushButton *Swatch, TColor Color)
{
    Swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid gray;")
                              .arg(TColorToQColor(Color).name()));
}

bool TfmPhotoArray::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Panel1 && Event->type() == QEvent::Resize)
        RenderPreview();
    else if (Event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(Watched)) {
        const QString Text = static_cast<QKeyEvent *>(Event)->text();
        if (!Text.isEmpty() && Text != QStringLiteral("\b") &&
            !(Text.size() == 1 && Text[0] >= QLatin1Char('0') && Text[0] <= QLatin1Char('9')))
            return true;
    }
    return TForm::eventFilter(Watched, Event);
}

QStringList TfmPhotoArray::ListClasses()
{
    QStringList Classes = QDir(QueueFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    {
        const QSignalBlocker Quiet(cbArrayClass);
        cbArrayClass->clear();
        cbArrayClass->addItems(Classes);
    }
    return Classes;
}

void TfmPhotoArray::cbArrayClassChange()
{
    const QSignalBlocker Quiet(lvArraySel);
    lvArraySel->clear();
    LoadedLayout = -1;
    const QString Folder = QueueFolder + cbArrayClass->currentText() + QLatin1Char('/');
    const QStringList Files =
        QDir(Folder).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    for (const QString &File : Files) {
        TPhotoLayout Entry;
        if (!LoadPhotoLayout(Folder + File, Entry) || Entry.Name.isEmpty())
            continue;
        auto *Item = new QTreeWidgetItem(lvArraySel, {Entry.Name});
        Item->setData(0, Qt::UserRole, Folder + File);
    }
    if (lvArraySel->topLevelItemCount() > 0) {
        lvArraySel->setCurrentItem(lvArraySel->topLevelItem(0));
        lvArraySelChange();
    }
}

void TfmPhotoArray::lvArraySelChange()
{
    QTreeWidgetItem *Item = lvArraySel->currentItem();
    if (!Item)
        return;
    const int Index = lvArraySel->indexOfTopLevelItem(Item);
    if (Index == LoadedLayout)
        return;
    LoadedLayout = Index;
    LoadPhotoLayout(Item->data(0, Qt::UserRole).toString(), Layout);
    {
        const QSignalBlocker Quiet(SpinDPI);
        if (!Layout.PixelMode()) {
            SpinDPI->setRange(100, 600);
            SpinDPI->setValue(300);
        } else {
            SpinDPI->setRange(100, 9999);
            SpinDPI->setValue(800);
        }
    }
    Label1->setVisible(!Layout.PixelMode());
    cbBorderType->setVisible(Layout.PixelMode());
    Label2->setText(Layout.PixelMode() ? QStringLiteral("px") : QStringLiteral("DPI"));
    RenderPreview();
}

bool TfmPhotoArray::AddPhoto(const QString &Caption, const QString &Path)
{
    for (int I = 0; I < lvPhoto->topLevelItemCount(); ++I)
        if (lvPhoto->topLevelItem(I)->data(0, Qt::UserRole).toString() == Path)
            return false;
    auto *Item = new QTreeWidgetItem(lvPhoto, {Caption});
    Item->setData(0, Qt::UserRole, Path);
    return true;
}

QStringList TfmPhotoArray::PhotoPaths() const
{
    QStringList Paths;
    for (int I = 0; I < lvPhoto->topLevelItemCount(); ++I)
        Paths << lvPhoto->topLevelItem(I)->data(0, Qt::UserRole).toString();
    return Paths;
}

void TfmPhotoArray::lvPhotoChange()
{
    QTreeWidgetItem *Item = lvPhoto->currentItem();
    const QString Path = Item ? Item->data(0, Qt::UserRole).toString() : QString();
    TBitmap Photo;
    if (Path.isEmpty() || !QFileInfo(Path).isFile() || !LoadPictureFile(Photo, Path, 1) || Photo.Empty()) {
        Photo.Assign(nullptr);
        if (DefaultPicture && !DefaultPicture->Empty())
            Photo.Assign(*DefaultPicture);
    }
    int W = 0, H = 0;
    if (!Photo.Empty() && FitPictureSizeDown(Photo, ImgPhoto->width(), ImgPhoto->height(), W, H) && W > 0 &&
        H > 0) {
        TBitmap Shown;
        SafeSmoothResize(Photo, Shown, W, H, 0);
        ImgPhoto->Picture().Assign(&Shown);
    } else {
        ImgPhoto->Picture().Assign(Photo.Empty() ? nullptr : &Photo);
    }
    ImgPhoto->update();
}

void TfmPhotoArray::BtnAddClick()
{
    if (lvPhoto->topLevelItemCount() >= 20) {
        ShowInfoBox(QStringLiteral("添加的图片已满，不能再添加！"));
        return;
    }
    const QString File = ChoosePhoto();
    if (File.isEmpty())
        return;
    if (AddPhoto(QFileInfo(File).fileName(), File)) {
        RenderPreview();
        lvPhoto->setCurrentItem(lvPhoto->topLevelItem(lvPhoto->topLevelItemCount() - 1));
    }
}

void TfmPhotoArray::BtnDelClick()
{
    if (QTreeWidgetItem *Item = lvPhoto->currentItem()) {
        delete Item;
        RenderPreview();
    }
}

void TfmPhotoArray::MoveClick(int Direction)
{
    QTreeWidgetItem *Item = lvPhoto->currentItem();
    if (!Item)
        return;
    const int Index = lvPhoto->indexOfTopLevelItem(Item);
    const int Target = Index + Direction;
    if (Target < 0 || Target >= lvPhoto->topLevelItemCount())
        return;
    QTreeWidgetItem *Other = lvPhoto->topLevelItem(Target);
    const QString Text = Item->text(0), Path = Item->data(0, Qt::UserRole).toString();
    Item->setText(0, Other->text(0));
    Item->setData(0, Qt::UserRole, Other->data(0, Qt::UserRole));
    Other->setText(0, Text);
    Other->setData(0, Qt::UserRole, Path);
    RenderPreview();
    lvPhoto->setCurrentItem(Other);
}

void TfmPhotoArray::SettingChange()
{
    RenderPreview();
}

void TfmPhotoArray::SpinDPIChange()
{
    if (Layout.PixelMode())
        RenderPreview();
}

void TfmPhotoArray::ColorClick(bool Background)
{
    TColor &Color = Background ? BgColor : DivideColor;
    TColor Chosen = Color;
    if (!ChooseColor(Color, Chosen))
        return;
    Color = Chosen;
    ShowSwatch(Background ? PanelBgColor : PanelDivideColor, Color);
    RenderPreview();
}

TPhotoSheetOptions TfmPhotoArray::Options() const
{
    TPhotoSheetOptions O;
    O.Side = TPhotoSide(std::clamp(cbBorderType->currentIndex(), 0, 2));
    O.Crop = TPhotoCrop(std::clamp(cbbCrop->currentIndex(), 0, 2));
    O.BgColor = BgColor;
    O.DivideLine = TDivideLine(std::clamp(cbDivideLine->currentIndex(), 0, 2));
    O.DivideColor = DivideColor;
    O.Fit = cbFitPic->isChecked();
    return O;
}

void TfmPhotoArray::RenderSheet(double A, TBitmap &Target, QStringList *Unreadable)
{
    RenderPhotoSheet(Layout, Options(), A, SpinDPI->value(), PhotoPaths(), DefaultPicture, Target, Unreadable);
}

void TfmPhotoArray::RenderPreview()
{
    TBitmap Sheet;
    RenderSheet(100, Sheet);
    Image1->Picture().Assign(Sheet.Empty() ? nullptr : &Sheet);
    int W = 0, H = 0;
    if (Sheet.Empty() || !FitPictureSizeDown(Sheet, Panel1->width() - 2, Panel1->height() - 2, W, H)) {
        Image1->hide();
        return;
    }
    Image1->setGeometry((Panel1->width() - W) / 2, (Panel1->height() - H) / 2, W, H);
    Image1->show();
    RefreshZyImage(*Image1);
}

void TfmPhotoArray::BtnOKClick()
{
    TBitmap Sheet;
    QStringList Unreadable;
    RenderSheet(Layout.PixelMode() ? 100 : double(SpinDPI->value()), Sheet, &Unreadable);
    if (!Unreadable.isEmpty())
        ShowInfoBox(QStringLiteral("以下图片无法读取，未放入排版：\r\n") + NamesForMessage(Unreadable));
    if (Sheet.Empty())
        return;
    Image1->Picture().Assign(&Sheet);
    QString FileName;
    int Quality = SaveQualityLevel.load();
    if (!ChooseTarget(FileName, Quality) || FileName.isEmpty())
        return;
    const int Kept = SaveQualityLevel.exchange(Quality);
    const bool Saved = SavePictureAtQualityLevel(Sheet, FileName, QString());
    SaveQualityLevel = Kept;
    if (Saved)
        SetModalResult(mrOk);
}

void TfmPhotoArray::ReadSettings(const QString &IniFile)
{
    int Side = 0, Dpi = 300, Crop = 0, Line = 1, Class = 0;
    bool Fit = true;
    try {
        TmhQuickIni Ini(IniFile);
        Side = Ini.ReadInteger(QueueSection, "bt", 0);
        Dpi = Ini.ReadInteger(QueueSection, "DPI", 300);
        Crop = Ini.ReadInteger(QueueSection, "Crop", 0);
        BgColor = ColorOr(Ini.ReadString(QueueSection, "BgColor", "clWhite"), clWhite);
        Line = Ini.ReadInteger(QueueSection, "DivideLine", 1);
        DivideColor = ColorOr(Ini.ReadString(QueueSection, "DivideColor", "clBtnFace"), clBtnFace);
        Class = Ini.ReadInteger(QueueSection, "Class", 0);
        Fit = Ini.ReadBool(QueueSection, "Fit", true);
    } catch (...) {
    }
    const QSignalBlocker A(cbBorderType), B(SpinDPI), C(cbbCrop), D(cbDivideLine), E(cbArrayClass);
    cbBorderType->setCurrentIndex(Side >= 0 && Side < 3 ? Side : 0);
    SpinDPI->setValue(Dpi);
    cbbCrop->setCurrentIndex(Crop >= 0 && Crop < 3 ? Crop : 0);
    cbDivideLine->setCurrentIndex(Line >= 0 && Line < 3 ? Line : 1);
    cbFitPic->setChecked(Fit);
    cbArrayClass->setCurrentIndex(Class >= 0 && Class < cbArrayClass->count() ? Class : 0);
    ShowSwatch(PanelBgColor, BgColor);
    ShowSwatch(PanelDivideColor, DivideColor);
}

void TfmPhotoArray::WriteSettings(const QString &IniFile)
{
    try {
        TmhQuickIni Ini(IniFile);
        Ini.WriteInteger(QueueSection, "bt", cbBorderType->currentIndex());
        Ini.WriteInteger(QueueSection, "DPI", SpinDPI->value());
        Ini.WriteInteger(QueueSection, "Crop", cbbCrop->currentIndex());
        Ini.WriteString(QueueSection, "BgColor", ColorToString(BgColor));
        Ini.WriteInteger(QueueSection, "DivideLine", cbDivideLine->currentIndex());
        Ini.WriteString(QueueSection, "DivideColor", ColorToString(DivideColor));
        Ini.WriteInteger(QueueSection, "Class", cbArrayClass->currentIndex());
        Ini.WriteBool(QueueSection, "Fit", cbFitPic->isChecked());
    } catch (...) {
    }
}

bool ShowPhotoArrayDialog(const TBitmap *Graphic, const QString *FileList)
{
    TfmPhotoArray Form;
    ApplySkin(&Form, false);
    Form.DefaultPicture = Graphic;
    if (Form.ListClasses().isEmpty()) {
        ShowInfoBox(QStringLiteral("没有可供使用的排版类型，请检查是否正确安装Ovix！"));
        return false;
    }
    const QString Ini = ProgramFolder() + QStringLiteral("Ovix2.ini");
    Form.ReadSettings(Ini);
    if (FileList) {
        for (const QString &Line : FileList->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString Path = Line.trimmed();
            if (!Path.isEmpty())
                Form.AddPhoto(QFileInfo(Path).fileName(), Path);
        }
    } else {
        Form.AddPhoto(QStringLiteral("进入缺省图片"), QString());
    }
    if (Form.lvPhoto->topLevelItemCount() > 0)
        Form.lvPhoto->setCurrentItem(Form.lvPhoto->topLevelItem(0));
    Form.cbArrayClassChange();
    const bool Saved = Form.ShowModal() == mrOk;
    Form.WriteSettings(Ini);
    return Saved;
}

#include "viewer/tools/uExtendBorder.h"

#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"
#include "core/ui/uZyWaitWindow.h"
#include "processing/effects/uEffFilter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox *Spin(QWidget *Parent, const char *Name, int Min, int Max, int Step)
{
    auto *S = new QSpinBox(Parent);
    S->setObjectName(QString::fromLatin1(Name));
    S->setRange(Min, Max);
    S->setSingleStep(Step);
    return S;
}

} // namespace

TfmExtendBorder::TfmExtendBorder(TBitmap &Graphic, QWidget *Parent) : TForm(Parent), FGraphic(Graphic)
{
    setObjectName(QStringLiteral("fmExtendBorder"));
    SetCaption(QStringLiteral("扩边"));
    setWindowModality(Qt::ApplicationModal);
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Row = new QHBoxLayout(Central);
    auto *Left = new QVBoxLayout;

    GroupSize = new QGroupBox(QStringLiteral("扩边大小"), Central);
    auto *SizeGrid = new QGridLayout(GroupSize);
    SpinUp = Spin(GroupSize, "SpinUp", 0, 2000, 10);
    SpinDown = Spin(GroupSize, "SpinDown", 0, 2000, 10);
    SpinLeft = Spin(GroupSize, "SpinLeft", 0, 2000, 10);
    SpinRight = Spin(GroupSize, "SpinRight", 0, 2000, 10);
    SizeGrid->addWidget(new QLabel(QStringLiteral("上"), GroupSize), 0, 0);
    SizeGrid->addWidget(SpinUp, 0, 1);
    SizeGrid->addWidget(new QLabel(QStringLiteral("下"), GroupSize), 0, 2);
    SizeGrid->addWidget(SpinDown, 0, 3);
    SizeGrid->addWidget(new QLabel(QStringLiteral("左"), GroupSize), 1, 0);
    SizeGrid->addWidget(SpinLeft, 1, 1);
    SizeGrid->addWidget(new QLabel(QStringLiteral("右"), GroupSize), 1, 2);
    SizeGrid->addWidget(SpinRight, 1, 3);
    cbKeepSame = new QCheckBox(QStringLiteral("四边相同设置"), GroupSize);
    cbKeepSame->setObjectName(QStringLiteral("cbKeepSame"));
    SizeGrid->addWidget(cbKeepSame, 2, 0, 1, 4);
    rgUnit = new QGroupBox(QStringLiteral("使用单位"), GroupSize);
    rgUnit->setObjectName(QStringLiteral("rgUnit"));
    auto *UnitRow = new QHBoxLayout(rgUnit);
    rbPixel = new QRadioButton(QStringLiteral("像素(px)"), rgUnit);
    rbPercent = new QRadioButton(QStringLiteral("百分比(%)"), rgUnit);
    UnitRow->addWidget(rbPixel);
    UnitRow->addWidget(rbPercent);
    rbPixel->setChecked(true);
    SizeGrid->addWidget(rgUnit, 3, 0, 1, 4);
    Left->addWidget(GroupSize);

    GroupFill = new QGroupBox(QStringLiteral("填充内容"), Central);
    auto *FillGrid = new QGridLayout(GroupFill);
    rbFillColor = new QRadioButton(QStringLiteral("填充颜色"), GroupFill);
    rbFillColor->setObjectName(QStringLiteral("rbFillColor"));
    rbFillPic = new QRadioButton(QStringLiteral("填充图案"), GroupFill);
    rbFillPic->setObjectName(QStringLiteral("rbFillPic"));
    PanelColor = new QPushButton(QStringLiteral("点击选择颜色"), GroupFill);
    PanelColor->setObjectName(QStringLiteral("PanelColor"));
    PanelPic = new QPushButton(QStringLiteral("选择"), GroupFill);
    PanelPic->setObjectName(QStringLiteral("PanelPic"));
    PanelPic->setFixedSize(96, 64);
    PanelPic->setIconSize(QSize(92, 60));
    FillGrid->addWidget(rbFillColor, 0, 0);
    FillGrid->addWidget(PanelColor, 0, 1);
    FillGrid->addWidget(rbFillPic, 1, 0);
    FillGrid->addWidget(PanelPic, 1, 1);
    Left->addWidget(GroupFill);

    cbShadow = new QCheckBox(QStringLiteral("加阴影(偏移量小于0时阴影向左或向上)"), Central);
    cbShadow->setObjectName(QStringLiteral("cbShadow"));
    Left->addWidget(cbShadow);
    PanelShadow = new QGroupBox(Central);
    PanelShadow->setObjectName(QStringLiteral("PanelShadow"));
    auto *ShadowGrid = new QGridLayout(PanelShadow);
    SpinShadowRadius = Spin(PanelShadow, "SpinShadowRadius", 1, 100, 1);
    SpinShadowOfsX = Spin(PanelShadow, "SpinShadowOfsX", -100, 100, 1);
    SpinShadowOfsY = Spin(PanelShadow, "SpinShadowOfsY", -100, 100, 1);
    PanelShadowClr = new QPushButton(PanelShadow);
    PanelShadowClr->setObjectName(QStringLiteral("PanelShadowClr"));
    ShadowGrid->addWidget(new QLabel(QStringLiteral("辐射范围"), PanelShadow), 0, 0);
    ShadowGrid->addWidget(SpinShadowRadius, 0, 1);
    ShadowGrid->addWidget(new QLabel(QStringLiteral("阴影颜色"), PanelShadow), 0, 2);
    ShadowGrid->addWidget(PanelShadowClr, 0, 3);
    ShadowGrid->addWidget(new QLabel(QStringLiteral("横向偏移"), PanelShadow), 1, 0);
    ShadowGrid->addWidget(SpinShadowOfsX, 1, 1);
    ShadowGrid->addWidget(new QLabel(QStringLiteral("纵向偏移"), PanelShadow), 1, 2);
    ShadowGrid->addWidget(SpinShadowOfsY, 1, 3);
    Left->addWidget(PanelShadow);
    Left->addStretch(1);
    auto *Buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), Central);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), Central);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    SetCancelButton(btnCancel);
    Buttons->addStretch(1);
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    Left->addLayout(Buttons);
    Row->addLayout(Left);

    PanelPreview = new QWidget(Central);
    PanelPreview->setObjectName(QStringLiteral("PanelPreview"));
    PanelPreview->setFixedSize(360, 360);
    PanelPreview->setAutoFillBackground(true);
    TColor Base = clGray, Light = clGray, Contrast = clGray;
    GetSkinPanelColors(Base, Light, Contrast);
    QPalette Pal = PanelPreview->palette();
    Pal.setColor(QPalette::Window, TColorToQColor(Light));
    PanelPreview->setPalette(Pal);
    ImagePreview = new QLabel(PanelPreview);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->setScaledContents(true);
    Row->addWidget(PanelPreview, 0, Qt::AlignTop);

    for (QSpinBox *S : {SpinUp, SpinDown, SpinLeft, SpinRight})
        connect(S, &QSpinBox::valueChanged, this, [this, S] { SpinUpChange(S); });
    connect(cbKeepSame, &QCheckBox::clicked, this, [this] { cbKeepSameClick(cbKeepSame); });
    connect(rbPixel, &QRadioButton::clicked, this, [this] { rgUnitClick(); });
    connect(rbPercent, &QRadioButton::clicked, this, [this] { rgUnitClick(); });
    connect(rbFillColor, &QRadioButton::clicked, this, [this] { rbFillColorClick(); });
    connect(rbFillPic, &QRadioButton::clicked, this, [this] { rbFillColorClick(); });
    connect(PanelColor, &QPushButton::clicked, this, [this] { PanelColorClick(PanelColor); });
    connect(PanelShadowClr, &QPushButton::clicked, this, [this] { PanelColorClick(PanelShadowClr); });
    connect(PanelPic, &QPushButton::clicked, this, [this] { ImgFillClick(); });
    connect(cbShadow, &QCheckBox::clicked, this, [this] { cbShadowClick(); });
    for (QSpinBox *S : {SpinShadowRadius, SpinShadowOfsX, SpinShadowOfsY})
        connect(S, &QSpinBox::valueChanged, this, [this] { cbShadowClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmExtendBorder::SetPanelColor(QPushButton *Panel, TColor Color)
{
    (Panel == PanelColor ? FFillClr : FShadowClr) = Color;
    const QColor C = TColorToQColor(Color);
    Panel->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                             .arg(C.name(), C.lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white")));
}

void TfmExtendBorder::SetMargins(int Up, int Down, int Left, int Right)
{
    const QSignalBlocker A(SpinUp), B(SpinDown), C(SpinLeft), D(SpinRight);
    SpinUp->setValue(Up);
    SpinDown->setValue(Down);
    SpinLeft->setValue(Left);
    SpinRight->setValue(Right);
}

void TfmExtendBorder::FormCreate(const QString &IniFile)
{
    FIniFile = IniFile;
    const TExtendSettings S = LoadExtendSettings(IniFile);
    FUnit = S.Unit;
    (S.Unit == 1 ? rbPercent : rbPixel)->setChecked(true);
    cbKeepSame->setChecked(S.KeepSame);
    SetMargins(S.Up, S.Down, S.Left, S.Right);
    rbFillColor->setChecked(S.FillColor);
    rbFillPic->setChecked(!S.FillColor);
    SetPanelColor(PanelColor, S.FillClr);
    SetPanelColor(PanelShadowClr, S.ShadowClr);
    FFillImg = S.FillImg;
    cbShadow->setChecked(S.Shadow);
    PanelShadow->setEnabled(S.Shadow);
    const QSignalBlocker A(SpinShadowRadius), B(SpinShadowOfsX), C(SpinShadowOfsY);
    SpinShadowRadius->setValue(S.Radius);
    SpinShadowOfsX->setValue(S.OfsX);
    SpinShadowOfsY->setValue(S.OfsY);
}

void TfmExtendBorder::FormDestroy()
{
    if (ModalResult() == mrOk && !FIniFile.isEmpty())
        SaveExtendSettings(FIniFile, Settings());
}

TExtendSettings TfmExtendBorder::Settings() const
{
    TExtendSettings S;
    S.Unit = rbPercent->isChecked() ? 1 : 0;
    S.KeepSame = cbKeepSame->isChecked();
    S.Up = SpinUp->value();
    S.Down = SpinDown->value();
    S.Left = SpinLeft->value();
    S.Right = SpinRight->value();
    S.FillColor = rbFillColor->isChecked();
    S.FillClr = FFillClr;
    S.FillImg = FFillImg;
    S.Shadow = cbShadow->isChecked();
    S.ShadowClr = FShadowClr;
    S.Radius = SpinShadowRadius->value();
    S.OfsX = SpinShadowOfsX->value();
    S.OfsY = SpinShadowOfsY->value();
    return S;
}

void TfmExtendBorder::Prepare()
{
    TBitmap Copy;
    Copy.Assign(FGraphic);
    if (!Copy.Empty())
        Copy.SetPixelFormat(pf24bit);
    int W = 0, H = 0;
    if (FitGraphicSize(Copy, PanelPreview->width() - 8, PanelPreview->height() - 8, W, H) && W > 0 && H > 0)
        SafeSmoothResize(Copy, FPreviewCopy, W, H, 0);
    if (FPreviewCopy.Empty())
        FPreviewCopy.Assign(Copy);
    const QString Pattern = FFillImg;
    FFillImg.clear();
    SetPattern(Pattern);
    FReady = true;
    RefreshPreview();
}

void TfmExtendBorder::RefreshPreview()
{
    if (!FReady || FGraphic.Empty())
        return;
    const TExtendSettings S = Settings();
    if (S.Up + S.Down + S.Left + S.Right == 0 && !S.Shadow) {
        FPreviewPicture.Assign(FPreviewCopy);
    } else {
        TBitmap Copy;
        Copy.Assign(FPreviewCopy);
        RenderExtendedBorder(Copy, FPreviewPicture, double(FPreviewCopy.Width()) / FGraphic.Width(), S, FPattern);
    }
    int W = 0, H = 0;
    FitGraphicSize(FPreviewPicture, PanelPreview->width() - 8, PanelPreview->height() - 8, W, H);
    ImagePreview->setPixmap(QPixmap::fromImage(FPreviewPicture.ToQImage()));
    ImagePreview->setGeometry((PanelPreview->width() - W) / 2, (PanelPreview->height() - H) / 2, W, H);
    const QSize To = ExtendedSize(S, FGraphic.Width(), FGraphic.Height());
    GroupSize->setTitle(QStringLiteral("扩边大小 - 从 %1*%2 扩到 %3*%4")
                            .arg(FGraphic.Width())
                            .arg(FGraphic.Height())
                            .arg(To.width())
                            .arg(To.height()));
}

void TfmExtendBorder::rgUnitClick()
{
    const int Unit = rbPercent->isChecked() ? 1 : 0;
    if (!FReady || Unit == FUnit)
        return;
    FUnit = Unit;
    const bool ToPercent = Unit == 1;
    const int W = FGraphic.Width(), H = FGraphic.Height();
    SetMargins(ConvertMarginUnit(SpinUp->value(), H, ToPercent), ConvertMarginUnit(SpinDown->value(), H, ToPercent),
               ConvertMarginUnit(SpinLeft->value(), W, ToPercent), ConvertMarginUnit(SpinRight->value(), W, ToPercent));
    cbKeepSameClick(nullptr);
    RefreshPreview();
}

void TfmExtendBorder::cbKeepSameClick(QObject *Sender)
{
    if (cbKeepSame->isChecked()) {
        auto *From = qobject_cast<QSpinBox *>(Sender);
        const int V = From ? From->value() : SpinUp->value();
        SetMargins(V, V, V, V);
    }
    RefreshPreview();
}

void TfmExtendBorder::SpinUpChange(QObject *Sender)
{
    if (cbKeepSame->isChecked())
        cbKeepSameClick(Sender);
    else
        RefreshPreview();
}

void TfmExtendBorder::rbFillColorClick() { RefreshPreview(); }

void TfmExtendBorder::PanelColorClick(QObject *Sender)
{
    auto *Panel = Sender == PanelShadowClr ? PanelShadowClr : PanelColor;
    const TColor Old = Panel == PanelColor ? FFillClr : FShadowClr;
    TColor Chosen = Old;
    if (!PickColor(Old, Chosen))
        return;
    if (Panel == PanelColor && rbFillColor->isChecked() && Chosen == Old)
        return;
    SetPanelColor(Panel, Chosen);
    if (Panel == PanelColor)
        rbFillColor->setChecked(true);
    RefreshPreview();
}

void TfmExtendBorder::ImgFillClick()
{
    TStringList Files;
    if (!SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 2) || Files.Count() != 1)
        return;
    const QString File = AnsiToWide(Files[0]);
    if (File == FFillImg)
        return;
    SetPattern(File);
    rbFillPic->setChecked(true);
    RefreshPreview();
}

void TfmExtendBorder::SetPattern(const QString &File)
{
    if (File.isEmpty() || File == FFillImg)
        return;
    FFillImg = File;
    FPattern.Assign(nullptr);
    if (QFileInfo::exists(File) && LoadPictureFile(FPattern, File, 1)) {
        int W = 0, H = 0;
        FitGraphicSize(FPattern, PanelPic->width() - 8, PanelPic->height() - 8, W, H);
        PanelPic->setText(QString());
        PanelPic->setIconSize(QSize(W, H));
        PanelPic->setIcon(QPixmap::fromImage(FPattern.ToQImage()));
    }
}

void TfmExtendBorder::cbShadowClick()
{
    PanelShadow->setEnabled(cbShadow->isChecked());
    RefreshPreview();
}

void TfmExtendBorder::btnOKClick()
{
    const TExtendSettings S = Settings();
    if (S.Up + S.Down + S.Left + S.Right == 0 && (!S.Shadow || S.Radius <= 0)) {
        SetModalResult(mrCancel);
        return;
    }
    ShowWaitMessage(WideToAnsi(QStringLiteral("正在进行扩边处理，请稍候...")));
    bool Done = false;
    try {
        TBitmap Source, Result;
        Source.Assign(FGraphic);
        Source.SetPixelFormat(pf24bit);
        RenderExtendedBorder(Source, Result, 1, S, FPattern);
        FGraphic.Assign(Result);
        Done = true;
    } catch (...) {
    }
    HideWaitMessage();
    SetModalResult(Done ? mrOk : mrCancel);
}

bool ShowExtendBorderDialog(TBitmap &Graphic)
{
    if (Graphic.Empty())
        return false;
    try {
        TfmExtendBorder Dialog(Graphic);
        ApplySkin(&Dialog, true);
        Dialog.FormCreate(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini"));
        Dialog.Prepare();
        const bool Ok = Dialog.ShowModal() == mrOk;
        Dialog.FormDestroy();
        return Ok;
    } catch (...) {
        return false;
    }
}

#include "batch/ui/uBatchStamp.h"

#include "batch/ui/uBatchPosition.h"
#include "core/BlendModes.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"
#include "decorate/uStampLayer.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

void ShowColor(QPushButton *Panel, TColor Color)
{
    Panel->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #808080; min-width: 24px; }")
                             .arg(TColorToQColor(Color).name()));
}

} // namespace

TfmBatchStamp::TfmBatchStamp(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmBatchStamp"));
    SetCaption(QStringLiteral("批量添加水印"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *Client = new QWidget(this);
    auto *Row = new QHBoxLayout(Client);

    PanelImage = NewSamplePanel(Client, Image1);
    Row->addWidget(PanelImage, 1);

    auto *Right = new QVBoxLayout;
    auto *StampBox = Named(new QGroupBox(QStringLiteral("水印"), Client), "gbStamp");
    auto *SL = new QGridLayout(StampBox);
    cbStampSel = Named(new QComboBox(StampBox), "cbStampSel");
    cbStampSel->setMinimumWidth(180);
    btnSelStamp = Named(new QPushButton(QStringLiteral("选择水印"), StampBox), "btnSelStamp");
    lblDoodleSize = Named(new QLabel(StampBox), "lblDoodleSize");
    cbDoodleSize = Named(new QSlider(Qt::Horizontal, StampBox), "cbDoodleSize");
    cbDoodleSize->setRange(10, 450);
    cbDoodleSize->setSingleStep(5);
    cbDoodleSize->setPageStep(5);
    cbDoodleSize->setValue(100);
    cbDoodleSize->setToolTip(QStringLiteral("水印图片太大时会自动缩放到合适大小"));
    cbSizeType = Named(new QComboBox(StampBox), "cbSizeType");
    cbSizeType->addItems({QStringLiteral("其它图片用相对大小"), QStringLiteral("其它图片用绝对大小")});
    SL->addWidget(cbStampSel, 0, 0);
    SL->addWidget(btnSelStamp, 0, 1);
    SL->addWidget(lblDoodleSize, 1, 0, 1, 2);
    SL->addWidget(cbDoodleSize, 2, 0, 1, 2);
    SL->addWidget(cbSizeType, 3, 0, 1, 2);
    Right->addWidget(StampBox);

    auto *PosBox = NewPositionGroup(Client, 0, ImgPos, lblPos, SpinOffsetX, SpinOffsetY);
    Right->addWidget(PosBox);

    auto *EffBox = Named(new QGroupBox(QStringLiteral("效果"), Client), "gbEffect");
    auto *EL = new QGridLayout(EffBox);
    cbMode = Named(new QComboBox(EffBox), "cbMode");
    for (const char *M : BlendModeCaptions)
        cbMode->addItem(QString::fromUtf8(M));
    cbTransparency = Named(new QCheckBox(QStringLiteral("透明"), EffBox), "cbTransparency");
    SpinCalTransparency = NewSpin(EffBox, "SpinCalTransparency", 0, 100, 5, 50);
    cbRotate = Named(new QCheckBox(QStringLiteral("旋转"), EffBox), "cbRotate");
    SpinRotateDegree = NewSpin(EffBox, "SpinRotateDegree", -360, 360, 1, 0);
    cbTurnHV = Named(new QCheckBox(QStringLiteral("翻转"), EffBox), "cbTurnHV");
    ComboTurnHV = Named(new QComboBox(EffBox), "ComboTurnHV");
    ComboTurnHV->addItems({QStringLiteral("左右翻转"), QStringLiteral("上下翻转")});
    cbShadow = Named(new QCheckBox(QStringLiteral("阴影"), EffBox), "cbShadow");
    SpinShadowX = NewSpin(EffBox, "SpinShadowX", -100, 100, 1, 5);
    SpinShadowY = NewSpin(EffBox, "SpinShadowY", -100, 100, 1, 5);
    PanelShadowColor = Named(new QPushButton(EffBox), "PanelShadowColor");
    EL->addWidget(new QLabel(QStringLiteral("混合"), EffBox), 0, 0);
    EL->addWidget(cbMode, 0, 1, 1, 3);
    EL->addWidget(cbTransparency, 1, 0);
    EL->addWidget(SpinCalTransparency, 1, 1);
    EL->addWidget(cbRotate, 2, 0);
    EL->addWidget(SpinRotateDegree, 2, 1);
    EL->addWidget(cbTurnHV, 3, 0);
    EL->addWidget(ComboTurnHV, 3, 1, 1, 3);
    EL->addWidget(cbShadow, 4, 0);
    EL->addWidget(SpinShadowX, 4, 1);
    EL->addWidget(SpinShadowY, 4, 2);
    EL->addWidget(PanelShadowColor, 4, 3);
    Right->addWidget(EffBox);
    Right->addStretch(1);

    AddOkCancel(Client, Right, btnOK, btnCancel);
    Row->addLayout(Right);
    setCentralWidget(Client);
    resize(760, 500);
    SetShadowColor(clBlack);
    ImgPos->SetCell(8);
    lblPos->setText(PositionCellCaption(8));
    UpdateSizeLabel();
    EnableValueControls();

    connect(cbStampSel, &QComboBox::activated, this, [this] { SelectStamp(); });
    connect(cbDoodleSize, &QSlider::valueChanged, this, [this] { UpdateSizeLabel(); });
    connect(cbDoodleSize, &QSlider::sliderReleased, this, [this] { SelectStamp(); });
    connect(cbDoodleSize, &QSlider::actionTriggered, this, [this](int Action) {
        if (Action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, [this] { SelectStamp(); }, Qt::QueuedConnection);
    });
    connect(btnSelStamp, &QPushButton::clicked, this, [this] { BtnSelStampClick(); });
    for (QCheckBox *B : {cbRotate, cbTurnHV, cbShadow})
        connect(B, &QCheckBox::toggled, this, [this] { EffectControlChanged(); });
    for (QSpinBox *S : {SpinRotateDegree, SpinShadowX, SpinShadowY})
        connect(S, &QSpinBox::valueChanged, this, [this] { EffectControlChanged(); });
    connect(ComboTurnHV, &QComboBox::currentIndexChanged, this, [this] { EffectControlChanged(); });
    connect(PanelShadowColor, &QPushButton::clicked, this, [this] {
        TColor Chosen = FShadowColor;
        if (PickColor(FShadowColor, Chosen))
            SetShadowColor(Chosen);
        EffectControlChanged();
    });
    connect(cbTransparency, &QCheckBox::toggled, this, [this] {
        if (!Preview)
            return;
        EnableValueControls();
        RefreshPreview();
    });
    connect(SpinCalTransparency, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
    connect(cbMode, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
    connect(SpinOffsetX, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
    connect(SpinOffsetY, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
    ImgPos->OnCellChange = [this](int Cell) {
        lblPos->setText(PositionCellCaption(Cell));
        RefreshPreview();
    };
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TColor TfmBatchStamp::ShadowColor() const
{
    return FShadowColor;
}

void TfmBatchStamp::SetShadowColor(TColor Color)
{
    FShadowColor = Color;
    ShowColor(PanelShadowColor, Color);
}

void TfmBatchStamp::UpdateSizeLabel()
{
    lblDoodleSize->setText(QStringLiteral("水印大小 %1%").arg(SliderToPercent(cbDoodleSize->value())));
}

void TfmBatchStamp::EnableValueControls()
{
    SpinCalTransparency->setEnabled(cbTransparency->isChecked());
    SpinRotateDegree->setEnabled(cbRotate->isChecked());
    ComboTurnHV->setEnabled(cbTurnHV->isChecked());
    for (QWidget *W : std::initializer_list<QWidget *>{SpinShadowX, SpinShadowY, PanelShadowColor})
        W->setEnabled(cbShadow->isChecked());
}

void TfmBatchStamp::FillStampList(int Selected)
{
    cbStampSel->clear();
    for (const QString &F : StampList)
        cbStampSel->addItem(QFileInfo(F).fileName(), F);
    cbStampSel->setCurrentIndex(Selected);
}

void TfmBatchStamp::ReadSettings(TmhQuickIni &Ini)
{
    StampList = LoadStampList(StampListFileName());
    int Sel = Ini.ReadInteger("BatchStamp", "StampFile", -1);
    if (Sel >= StampList.size())
        Sel = int(StampList.size()) - 1;
    if (Sel < 0 && !StampList.isEmpty())
        Sel = 0;
    FillStampList(Sel);
    const int Cell = std::clamp(int(Ini.ReadInteger("BatchStamp", "TextPosition", 8)), 0, 8);
    ImgPos->SetCell(Cell);
    lblPos->setText(PositionCellCaption(Cell));
    SpinOffsetX->setValue(Ini.ReadInteger("BatchStamp", "OffsetX", 0));
    SpinOffsetY->setValue(Ini.ReadInteger("BatchStamp", "OffsetY", 0));
    cbTransparency->setChecked(Ini.ReadBool("BatchStamp", "Transparency", false));
    SpinCalTransparency->setValue(Ini.ReadInteger("BatchStamp", "CalTransparency", 50));
    cbRotate->setChecked(Ini.ReadBool("BatchStamp", "Rotate", false));
    SpinRotateDegree->setValue(Ini.ReadInteger("BatchStamp", "RotateDegree", 0));
    cbTurnHV->setChecked(Ini.ReadBool("BatchStamp", "TurnHV", false));
    ComboTurnHV->setCurrentIndex(Ini.ReadInteger("BatchStamp", "TurnHVSel", 0) == 1 ? 1 : 0);
    cbMode->setCurrentIndex(std::clamp(int(Ini.ReadInteger("BatchStamp", "LayerMode", 0)), 0, BlendModeCount - 1));
    cbDoodleSize->setValue(PercentToSlider(Ini.ReadInteger("BatchStamp", "Size", 100)));
    cbSizeType->setCurrentIndex(Ini.ReadInteger("BatchStamp", "SizeType", 0) == 1 ? 1 : 0);
    cbShadow->setChecked(Ini.ReadBool("BatchStamp", "Shadow", false));
    try {
        SetShadowColor(StringToColor(Ini.ReadString("BatchStamp", "ShadowClr", "clBlack")));
    } catch (const std::exception &) {
        SetShadowColor(clBlack);
    }
    SpinShadowX->setValue(Ini.ReadInteger("BatchStamp", "ShadowX", 5));
    SpinShadowY->setValue(Ini.ReadInteger("BatchStamp", "ShadowY", 5));
    UpdateSizeLabel();
    EnableValueControls();
}

void TfmBatchStamp::WriteSettings(TmhQuickIni &Ini)
{
    Ini.WriteInteger("BatchStamp", "StampFile", cbStampSel->currentIndex());
    Ini.WriteInteger("BatchStamp", "TextPosition", ImgPos->Cell());
    Ini.WriteInteger("BatchStamp", "OffsetX", SpinOffsetX->value());
    Ini.WriteInteger("BatchStamp", "OffsetY", SpinOffsetY->value());
    Ini.WriteBool("BatchStamp", "Transparency", cbTransparency->isChecked());
    Ini.WriteInteger("BatchStamp", "CalTransparency", SpinCalTransparency->value());
    Ini.WriteBool("BatchStamp", "Rotate", cbRotate->isChecked());
    Ini.WriteInteger("BatchStamp", "RotateDegree", SpinRotateDegree->value());
    Ini.WriteBool("BatchStamp", "TurnHV", cbTurnHV->isChecked());
    Ini.WriteInteger("BatchStamp", "TurnHVSel", ComboTurnHV->currentIndex());
    Ini.WriteInteger("BatchStamp", "LayerMode", cbMode->currentIndex());
    Ini.WriteInteger("BatchStamp", "Size", SliderToPercent(cbDoodleSize->value()));
    Ini.WriteInteger("BatchStamp", "SizeType", cbSizeType->currentIndex());
    Ini.WriteBool("BatchStamp", "Shadow", cbShadow->isChecked());
    Ini.WriteString("BatchStamp", "ShadowClr", ColorToString(FShadowColor));
    Ini.WriteInteger("BatchStamp", "ShadowX", SpinShadowX->value());
    Ini.WriteInteger("BatchStamp", "ShadowY", SpinShadowY->value());
    SaveStampList(StampListFileName(), StampList);
}

void TfmBatchStamp::LoadSample(const QString &FileName)
{
    LoadBatchSample(FileName, Sample);
}

void TfmBatchStamp::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!Preview)
        FirstShow();
}

void TfmBatchStamp::FirstShow()
{
    Preview = true;
    SrcW = Sample.Width();
    TBitmap Copy;
    MakeSamplePreview(Sample, PanelImage->size(), Copy);
    Sample.Assign(Copy);
    SelectStamp();
    if (cbStampSel->currentIndex() < 0)
        RefreshPreview();
}

void TfmBatchStamp::TakeEngineSettings()
{
    Engine.File = cbStampSel->currentData().toString();
    Engine.SrcW = SrcW;
    Engine.BlendMode = cbMode->currentIndex();
    Engine.TransparencyOn = cbTransparency->isChecked();
    Engine.Transparency = SpinCalTransparency->value();
    Engine.RotationOn = cbRotate->isChecked();
    Engine.Rotation = SpinRotateDegree->value();
    Engine.FlipOn = cbTurnHV->isChecked();
    Engine.FlipKind = ComboTurnHV->currentIndex();
    Engine.ShadowOn = cbShadow->isChecked();
    Engine.ShadowDx = SpinShadowX->value();
    Engine.ShadowDy = SpinShadowY->value();
    Engine.ShadowColor = FShadowColor;
    Engine.SizeSlider = cbDoodleSize->value();
    Engine.Cell = ImgPos->Cell();
    Engine.OffsetX = SpinOffsetX->value();
    Engine.OffsetY = SpinOffsetY->value();
}

void TfmBatchStamp::SelectStamp()
{
    UpdateSizeLabel();
    FMaskName.clear();
    TakeEngineSettings();
    if (cbStampSel->currentIndex() < 0 || Engine.File.isEmpty()) {
        Engine.File.clear();
        return;
    }
    if (!Engine.SelectStamp())
        return;
    FMaskName = TBatchStampEngine::MaskFileName(Engine.File);
    if (Engine.PrepareStamp(FMaskName))
        RefreshPreview();
}

void TfmBatchStamp::BtnSelStampClick()
{
    TStringList Files;
    if (!SelectPictureFiles(QString(), OpenPictureFilter, false, Files, 2) || Files.Count() == 0)
        return;
    const QString F = AnsiToWide(Files[0]).trimmed();
    TBitmap Probe;
    if (!LoadPictureWithAlpha(Probe, F) || Probe.Empty())
        return;
    const int At = AddToStampList(StampList, F);
    while (StampList.size() > StampListMax)
        StampList.removeLast();
    FillStampList(At);
    SelectStamp();
}

void TfmBatchStamp::EffectControlChanged()
{
    if (!Preview)
        return;
    EnableValueControls();
    TakeEngineSettings();
    if (!Engine.File.isEmpty() && Engine.SelectStamp() && Engine.PrepareStamp(FMaskName))
        RefreshPreview();
}

void TfmBatchStamp::RefreshPreview()
{
    if (!Preview)
        return;
    TakeEngineSettings();
    TBitmap Shown;
    Shown.Assign(Sample);
    Shown.SetPixelFormat(pf24bit);
    if (!Engine.File.isEmpty() && !Engine.Prepared().Empty() && SrcW > 0) {
        const double A = double(Shown.Width()) / SrcW;
        TBitmap Stamp, Shadow;
        Stamp.Assign(Engine.Prepared());
        const int W = std::max(1, RoundEven(Stamp.Width() * A)), H = std::max(1, RoundEven(Stamp.Height() * A));
        if (W != Stamp.Width() || H != Stamp.Height())
            Proc.ResizeKeepAlpha(Stamp, W, H);
        if (!Engine.ShadowMask().Empty()) {
            const int SW = std::max(1, RoundEven(Engine.ShadowMask().Width() * A));
            const int SH = std::max(1, RoundEven(Engine.ShadowMask().Height() * A));
            SafeSmoothResize(Engine.ShadowMask(), Shadow, SW, SH, 0);
        }
        const QPoint At = Engine.PlaceStamp(Shown, true);
        CompositeStamp(Shown, Stamp, Shadow, A, Engine.BlendMode, At.x(), At.y(), Engine.TransparencyOn,
                       Engine.Transparency, Engine.ShadowOn, Engine.ShadowDx, Engine.ShadowDy, Engine.ShadowColor);
    }
    Image1->setPixmap(QPixmap::fromImage(Shown.ToQImage()));
}

QString TfmBatchStamp::ActionLine() const
{
    if (cbStampSel->currentIndex() < 0)
        return QString();
    TWatermarkAction A;
    A.File = cbStampSel->currentData().toString();
    A.SrcW = SrcW;
    A.SizeMode = cbSizeType->currentIndex();
    A.Percent = SliderToPercent(cbDoodleSize->value());
    A.Cell = ImgPos->Cell();
    A.OffsetX = SpinOffsetX->value();
    A.OffsetY = SpinOffsetY->value();
    A.BlendMode = cbMode->currentIndex();
    A.Transparency = cbTransparency->isChecked() ? SpinCalTransparency->value() : 0;
    A.Rotation = cbRotate->isChecked() ? SpinRotateDegree->value() : 0;
    A.FlipOn = cbTurnHV->isChecked();
    A.FlipKind = ComboTurnHV->currentIndex();
    A.ShadowOn = cbShadow->isChecked();
    A.ShadowDx = SpinShadowX->value();
    A.ShadowDy = SpinShadowY->value();
    A.ShadowColor = FShadowColor;
    A.KeyOn = Engine.KeyColorOn();
    A.KeyColor = Engine.KeyColor();
    return A.Format();
}

QString ShowBatchStampDialog(const QString &SampleFile)
{
    TfmBatchStamp Form;
    {
        TmhQuickIni Ini(BatchActionIniFile());
        Form.ReadSettings(Ini);
    }
    Form.LoadSample(SampleFile);
    if (Form.ShowModal() != mrOk)
        return QString();
    const QString Line = Form.ActionLine();
    TmhQuickIni Ini(BatchActionIniFile());
    Form.WriteSettings(Ini);
    return Line;
}

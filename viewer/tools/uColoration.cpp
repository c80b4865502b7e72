#include "viewer/tools/uColoration.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "viewer/tools/uRetouchLayers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const AnsiString ColorationSection = "Clration";

struct TModeRow {
    int Mode, Page;
    const char *Brush, *Strength;
};
const TModeRow ModeRows[] = {
    {0, 0, "染发笔", "渲染力度"},  {-1, 0, "唇彩笔", "渲染力度"},        {1, 1, "去红眼", ""},
    {2, 2, "磨皮笔", "磨皮力度"},  {3, 3, "美白笔", "美白力度"},        {4, 4, "祛斑笔", "祛斑力度"},
    {6, 6, "放大笔", "放大力度"},  {8, 8, "还原笔", ""},                {9, 9, "瘦脸塑身笔", "瘦脸塑身力度"},
};
const char *const ToolPageNames[10] = {"变色笔", "去红眼", "磨皮祛痘", "皮肤美白", "祛斑祛痘",
                                   "色调变色笔", "眼睛变大", "", "还原笔", "瘦脸塑体"};
const TColor HairColors[] = {clBlack, 0x9E7C3B, 0x25B7ED, 0x61999C, 0xCC0182, 0x34287B, 0x9D52D5, 0x294F8F,
                             clSilver, clRed};
const TColor LipColors[] = {0x5454C7, 0xB084CF, 0x93486A, 0x8784CF, 0xC682B5, 0xB354C7, 0x241F80};

const TModeRow &RowOf(int Mode)
{
    for (const TModeRow &R : ModeRows)
        if (R.Mode == Mode)
            return R;
    return ModeRows[0];
}

AnsiString Key(const char *Word, int Mode) { return AnsiString(Word) + std::to_string(ColorationSuffix(Mode)); }

// The hue strip: x runs from -180 to 180 degrees.
class THueStrip : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void(int X)> OnClick;

protected:
    void mousePressEvent(QMouseEvent *Event) override
    {
        if (OnClick)
            OnClick(Event->position().toPoint().x());
    }
    void resizeEvent(QResizeEvent *) override
    {
        QImage Strip(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
        for (int x = 0; x < Strip.width(); ++x) {
            const int Hue = (x * 360 / Strip.width() + 360) % 360;
            const QRgb C = QColor::fromHsv(Hue, 200, 230).rgb();
            for (int y = 0; y < Strip.height(); ++y)
                Strip.setPixel(x, y, C);
        }
        setPixmap(QPixmap::fromImage(Strip));
    }
};

} // namespace

int ColorationSuffix(int Mode) { return Mode == -1 ? 0 : Mode; }

int ColorationPage(int Mode, int HSLIdx)
{
    if (Mode == 0 || Mode == -1)
        return HSLIdx == 5 ? 5 : 0;
    return RowOf(Mode).Page;
}

TColorationSettings LoadColorationSettings(const QString &IniFile, int Mode)
{
    TColorationSettings S;
    const int Suffix = ColorationSuffix(Mode);
    S.Blur = Suffix == 0 ? 6 : Mode == 6 ? 20 : 3;
    try {
        TmhQuickIni Ini(IniFile);
        S.Radius = std::clamp(Ini.ReadInteger(ColorationSection, Key("Radius", Mode), 20), 1, 100);
        S.Blur = Mode == 6 ? std::clamp(Ini.ReadInteger(ColorationSection, Key("Blur", Mode), S.Blur), -100, 100)
                           : std::clamp(Ini.ReadInteger(ColorationSection, Key("Blur", Mode), S.Blur), 1, 10);
        try {
            S.Color = StringToColor(Ini.ReadString(ColorationSection, Key("Color", Mode), "$00506476"));
        } catch (...) {
        }
        S.HSL = std::clamp(Ini.ReadInteger(ColorationSection, Key("HSL", Mode), 0), -180, 180);
        S.HSLIdx = Ini.ReadInteger(ColorationSection, "HSLIdx", 0) == 5 ? 5 : 0;
        S.SmoothWhite = Ini.ReadBool(ColorationSection, "bSmoothWhite", true);
    } catch (...) {
    }
    return S;
}

void SaveColorationSettings(const QString &IniFile, int Mode, int Page, const TColorationSettings &S)
{
    try {
        TmhQuickIni Ini(IniFile);
        Ini.WriteInteger(ColorationSection, Key("Radius", Mode), S.Radius);
        Ini.WriteInteger(ColorationSection, Key("Blur", Mode), S.Blur);
        Ini.WriteString(ColorationSection, Key("Color", Mode), ColorToString(S.Color));
        Ini.WriteInteger(ColorationSection, Key("HSL", Mode), S.HSL);
        if (Page == 0 || Page == 5)
            Ini.WriteInteger(ColorationSection, "HSLIdx", Page);
        Ini.WriteBool(ColorationSection, "bSmoothWhite", S.SmoothWhite);
    } catch (...) {
    }
}

TfmColoration::TfmColoration(TBitmap &Source, int Mode, const TColorationSettings &Settings, QWidget *Parent)
    : TBrushToolForm(Source, 5, Parent), FMode(Mode), FColor(Settings.Color), FWarp(std::make_unique<TZyCEffect>())
{
    setObjectName(QStringLiteral("fmColoration"));
    SetCaption(QStringLiteral("美容笔"));
    const TModeRow &Row = RowOf(Mode);

    auto *Ends = new QHBoxLayout;
    lblMin = new QLabel(QStringLiteral("弱"), this);
    lblMax = new QLabel(QStringLiteral("强"), this);
    Ends->addWidget(lblMin);
    Ends->addStretch(1);
    Ends->addWidget(lblMax);
    FTools->insertLayout(5, Ends);

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    QWidget *Pages[10];
    for (int i = 0; i < 10; ++i) {
        Pages[i] = new QWidget(Notebook1);
        Pages[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i));
        Pages[i]->setWindowTitle(QString::fromUtf8(ToolPageNames[i]));
        Notebook1->addWidget(Pages[i]);
    }
    FTools->insertWidget(6, Notebook1);

    auto Swatches = [this](QWidget *Panel, const TColor *Colors, int Count) {
        auto *Grid = new QGridLayout(Panel);
        Grid->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < Count; ++i) {
            auto *B = new QToolButton(Panel);
            B->setObjectName(QStringLiteral("PanelClr%1").arg(i));
            B->setFixedSize(24, 24);
            B->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(TColorToQColor(Colors[i]).name()));
            const TColor C = Colors[i];
            connect(B, &QToolButton::clicked, this, [this, C] { PanelClr0Click(C); });
            Grid->addWidget(B, i / 5, i % 5);
        }
    };
    // Page 0: tint colours.
    {
        auto *L = new QVBoxLayout(Pages[0]);
        PanelHair = new QWidget(Pages[0]);
        PanelHair->setObjectName(QStringLiteral("PanelHair"));
        Swatches(PanelHair, HairColors, 10);
        PanelLip = new QWidget(Pages[0]);
        PanelLip->setObjectName(QStringLiteral("PanelLip"));
        Swatches(PanelLip, LipColors, 7);
        L->addWidget(PanelHair);
        L->addWidget(PanelLip);
        PanelHair->setVisible(Mode != -1);
        PanelLip->setVisible(Mode == -1);
        auto *ColorRow = new QHBoxLayout;
        PanelColor = new QLabel(Pages[0]);
        PanelColor->setObjectName(QStringLiteral("PanelColor"));
        PanelColor->setFixedSize(40, 24);
        Button1 = new QPushButton(QStringLiteral("选择颜色"), Pages[0]);
        Button1->setObjectName(QStringLiteral("Button1"));
        ColorRow->addWidget(PanelColor);
        ColorRow->addWidget(Button1);
        L->addLayout(ColorRow);
        BtnToHue = new QPushButton(QStringLiteral("偏色笔"), Pages[0]);
        BtnToHue->setObjectName(QStringLiteral("Button5"));
        BtnAutoTint = new QPushButton(QStringLiteral("一键变色"), Pages[0]);
        BtnAutoTint->setObjectName(QStringLiteral("BtnAutoTint"));
        L->addWidget(BtnToHue);
        L->addWidget(BtnAutoTint);
        L->addStretch(1);
    }
    // Page 2: skin smoothing.
    {
        auto *L = new QVBoxLayout(Pages[2]);
        cbSmoothWhite = new QCheckBox(QStringLiteral("轻微美白"), Pages[2]);
        cbSmoothWhite->setObjectName(QStringLiteral("cbSmoothWhite"));
        cbSmoothWhite->setChecked(Settings.SmoothWhite);
        BtnAutoSmooth = new QPushButton(QStringLiteral("一键磨皮祛痘"), Pages[2]);
        BtnAutoSmooth->setObjectName(QStringLiteral("BtnAutoSmooth"));
        L->addWidget(cbSmoothWhite);
        L->addWidget(BtnAutoSmooth);
        L->addWidget(new QLabel(QStringLiteral("调整力度后需再次点击一键磨皮祛痘"), Pages[2]));
        L->addStretch(1);
    }
    // Page 3: whitening.
    {
        auto *L = new QVBoxLayout(Pages[3]);
        BtnAutoWhite = new QPushButton(QStringLiteral("一键皮肤美白"), Pages[3]);
        BtnAutoWhite->setObjectName(QStringLiteral("BtnAutoWhite"));
        L->addWidget(BtnAutoWhite);
        L->addWidget(new QLabel(QStringLiteral("调整力度后需再次点击一键皮肤美白"), Pages[3]));
        L->addStretch(1);
    }
    // Page 5: hue tint.
    {
        auto *L = new QVBoxLayout(Pages[5]);
        PixKitVSmall = new QLabel(Pages[5]);
        PixKitVSmall->setObjectName(QStringLiteral("PixKitVSmall"));
        PixKitVSmall->setFixedSize(200, 120);
        PixKitVSmall->setAlignment(Qt::AlignCenter);
        auto *Strip = new THueStrip(Pages[5]);
        Strip->setFixedSize(200, 14);
        Strip->OnClick = [this](int X) { ImageHSLMouseDown(X); };
        ImageHSL = Strip;
        ImageHSL->setObjectName(QStringLiteral("ImageHSL"));
        SliderHSL = new QSlider(Qt::Horizontal, Pages[5]);
        SliderHSL->setObjectName(QStringLiteral("SliderHSL"));
        SliderHSL->setFixedWidth(200);
        SliderHSL->setRange(-180, 180);
        SliderHSL->setSingleStep(5);
        SliderHSL->setPageStep(5);
        SliderHSL->setValue(Settings.HSL);
        LabelHSL = new QLabel(QString::number(Settings.HSL), Pages[5]);
        LabelHSL->setObjectName(QStringLiteral("LabelHSL"));
        BtnToTint = new QPushButton(QStringLiteral("染色笔"), Pages[5]);
        BtnToTint->setObjectName(QStringLiteral("Button5b"));
        BtnAutoHue = new QPushButton(QStringLiteral("一键变色"), Pages[5]);
        BtnAutoHue->setObjectName(QStringLiteral("BtnAutoHue"));
        L->addWidget(PixKitVSmall);
        L->addWidget(ImageHSL);
        L->addWidget(SliderHSL);
        L->addWidget(LabelHSL);
        L->addWidget(BtnToTint);
        L->addWidget(BtnAutoHue);
        L->addStretch(1);
    }

    // The mode's page and captions.
    Notebook1->setCurrentIndex(ColorationPage(Mode, Settings.HSLIdx));
    BtnColor->setText(QString::fromUtf8(Row.Brush));
    if (*Row.Strength)
        lblBlurAmount->setText(QString::fromUtf8(Row.Strength));
    else
        lblBlurAmount->setText(QStringLiteral("渲染力度"));
    SetCaption(QStringLiteral("人像美容笔 - %1").arg(BtnColor->text()));
    Label4->setText(QStringLiteral("按住鼠标左键在图片上涂抹；按住Ctrl键单击左键或右键可放大或缩小画笔"));
    if (Mode == 1 || Mode == 6)
        Label4->hide();
    if (Mode == 6) {
        lblMin->setText(QStringLiteral("变小"));
        lblMax->setText(QStringLiteral("变大"));
        tbBlur->setRange(-100, 100);
        tbBlur->setSingleStep(10);
        tbBlur->setPageStep(10);
    }
    if (Mode == 8)
        Notebook1->hide();
    if (Mode == 9) {
        Notebook1->hide();
        BtnColor->hide();
        BtnEraser->hide();
        Label4->setText(QStringLiteral("按住鼠标左键，拖动鼠标进行瘦脸塑身处理"));
        PixKitV->FastFilter = true;
    }
    {
        const QSignalBlocker A(tbRadius), B(tbBlur);
        tbRadius->setValue(Settings.Radius);
        tbBlur->setValue(Settings.Blur);
    }
    tbRadiusChange();
    tbBlurChange();
    SetColor(FColor);
    MakeMask(FMask, FWork.Width(), FWork.Height(), 255);
    FEffect.SetPixelFormat(pf24bit);
    FEffect.SetSize(FWork.Width(), FWork.Height());
    FBase.Assign(FWork);

    PixKitV->OnPaint = [this](QPainter &P) { PaintArrows(P); };
    connect(BtnReset, &QPushButton::clicked, this, [this] { BtnResetClick(rsReset); });
    connect(tbBlur, &QSlider::valueChanged, this, [this] {
        tbBlurChange();
        if (!tbBlur->isSliderDown())
            tbBlurChanged();
    });
    connect(tbBlur, &QSlider::sliderReleased, this, [this] { tbBlurChanged(); });
    connect(BtnColor, &QToolButton::clicked, this, [this] { tbBlurChanged(); });
    connect(BtnEraser, &QToolButton::clicked, this, [this] { tbBlurChanged(); });
    connect(cbSmoothWhite, &QCheckBox::clicked, this, [this] { tbBlurChanged(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BtnToHue, &QPushButton::clicked, this, [this] { Button5Click(5); });
    connect(BtnToTint, &QPushButton::clicked, this, [this] { Button5Click(0); });
    for (QPushButton *B : {BtnAutoTint, BtnAutoHue, BtnAutoSmooth, BtnAutoWhite})
        connect(B, &QPushButton::clicked, this, [this] { BtnAutoWhiteClick(); });
    connect(SliderHSL, &QSlider::valueChanged, this, [this] {
        SliderHSLChange();
        if (!SliderHSL->isSliderDown())
            SliderHSLChanged();
    });
    connect(SliderHSL, &QSlider::sliderReleased, this, [this] { SliderHSLChanged(); });
}

TfmColoration::~TfmColoration()
{
    try {
        FWarp->EndBrushSession();
    } catch (...) {
    }
}

void TfmColoration::SetRestoreLayer(const TBitmap &Layer) { Copy24(Layer, FEffect); }

TColorationSettings TfmColoration::Settings() const
{
    TColorationSettings S;
    S.Radius = tbRadius->value();
    S.Blur = tbBlur->value();
    S.Color = FColor;
    S.HSL = SliderHSL->value();
    S.HSLIdx = Page() == 5 ? 5 : 0;
    S.SmoothWhite = cbSmoothWhite->isChecked();
    return S;
}

int TfmColoration::Page() const { return Notebook1->currentIndex(); }
int TfmColoration::StrengthMax() const { return tbBlur->maximum(); }

void TfmColoration::showEvent(QShowEvent *Event)
{
    TBrushToolForm::showEvent(Event);
    if (!FReady)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfmColoration::FormActivate()
{
    if (FReady)
        return;
    FReady = true;
    BtnBestClick();
    const QPoint Centre = mapToGlobal(rect().center());
    ShowSharedWaitNote(QStringLiteral("正在准备工作图层，请稍候..."), Centre.x(), Centre.y());
    PrepareStamp(PixKitV->viewport()->rect().center());
    rgTypeClick();
    BtnResetClick(rsReset);
    if (!FMouseInstalled) {
        FMouseInstalled = true;
        PixKitV->OnMouseMove = [this](QPoint P) { PixKitVMouseMove(P); };
    }
    tbRadiusChange();
    if (Page() == 0 || Page() == 5)
        UpdateHuePreview();
}

void TfmColoration::rgTypeClick()
{
    const bool Hidden = Page() == 1 || Page() == 8;
    for (QWidget *W : {static_cast<QWidget *>(tbBlur), static_cast<QWidget *>(lblBlurAmount),
                       static_cast<QWidget *>(lblMin), static_cast<QWidget *>(lblMax),
                       static_cast<QWidget *>(lblValue)})
        W->setVisible(!Hidden);
}

void TfmColoration::ResetMask()
{
    MakeMask(FMask, FWork.Width(), FWork.Height(), 255);
    FBase.Assign(FWork);
}

void TfmColoration::StartWarp()
{
    FWarpTarget.CopyFromTBitmap(FWork);
    FWarp->BeginBrushSession(FWarpTarget);
}

void TfmColoration::WarpToWork()
{
    FWarpTarget.CopyToTBitmap(FWork);
    FWork.SetPixelFormat(pf24bit);
}

void TfmColoration::BuildEffect()
{
    const int P = Page(), S = tbBlur->value(), Max = StrengthMax();
    if (P == 1 || P == 2 || P == 3 || P == 5)
        Copy24(FSource, FEffect);
    switch (P) {
    case 0:
        TintLayer(FSource, FEffect, FColor, S, Max);
        break;
    case 1:
        RemoveRedEyeBitmap(FEffect);
        break;
    case 2:
        SmoothSkinLayer(FEffect, cbSmoothWhite->isChecked(), 4, S, 10);
        break;
    case 3:
        WhitenLayer(FSource, FEffect, S, Max);
        break;
    case 5:
        HueLayer(FSource, FEffect, SliderHSL->value(), S, Max);
        break;
    default:
        break;
    }
}

void TfmColoration::BtnResetClick(TResetSender Sender)
{
    if (!FReady)
        return;
    const int P = Page();
    if (P != 4 && P != 6 && P != 8 && P != 9) {
        const QPoint Centre = mapToGlobal(rect().center());
        ShowSharedWaitNote(QStringLiteral("正在准备工作图层，请稍候..."), Centre.x(), Centre.y());
    }
    PixKitV->HideOutline();
    try {
        if (Sender == rsReset) {
            Copy24(FSource, FWork);
            if (P == 6 || P == 9)
                StartWarp();
        }
        BuildEffect();
    } catch (...) {
    }
    ResetMask();
    CloseSharedWaitNote();
    FArrowSize = 0;
    ShowWork();
}

void TfmColoration::tbBlurChange() { lblValue->setText(QString::number(tbBlur->value())); }

void TfmColoration::tbBlurChanged()
{
    if (FReady)
        BtnResetClick(rsOther);
}

void TfmColoration::SetColor(TColor Color)
{
    FColor = Color;
    PanelColor->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(TColorToQColor(Color).name()));
}

void TfmColoration::Button1Click()
{
    TColor Chosen = FColor;
    if (PickColor(FColor, Chosen))
        PanelClr0Click(Chosen);
}

void TfmColoration::PanelClr0Click(TColor Color)
{
    SetColor(Color);
    if (!FReady)
        return;
    ResetMask();
    TintLayer(FSource, FEffect, FColor, tbBlur->value(), StrengthMax());
}

void TfmColoration::Button5Click(int Page)
{
    Notebook1->setCurrentIndex(Page);
    BtnResetClick(rsOther);
    UpdateHuePreview();
}

void TfmColoration::BtnAutoWhiteClick()
{
    if (FEffect.Width() != FWork.Width() || FEffect.Height() != FWork.Height())
        return;
    FWork.Assign(FEffect);
    MakeMask(FMask, FWork.Width(), FWork.Height(), 0);
    ShowWork();
}

void TfmColoration::ImageHSLMouseDown(int X)
{
    const int W = std::max(ImageHSL->width(), 1);
    {
        const QSignalBlocker Quiet(SliderHSL);
        SliderHSL->setValue(RoundEven(X * 360.0 / W) - 180);
    }
    SliderHSLChange();
    SliderHSLChanged();
}

void TfmColoration::SliderHSLChange()
{
    LabelHSL->setText(QString::number(SliderHSL->value()));
    UpdateHuePreview();
}

void TfmColoration::SliderHSLChanged() { BtnResetClick(rsOther); }

void TfmColoration::UpdateHuePreview()
{
    if (!FReady || FSource.Empty())
        return;
    if (FSmall.Empty()) {
        TBitmap Copy;
        Copy24(FSource, Copy);
        int W = 0, H = 0;
        FitGraphicSize(Copy, PixKitVSmall->width() - 2, PixKitVSmall->height() - 2, W, H);
        if (W <= 0 || H <= 0)
            return;
        SafeSmoothResize(Copy, FSmall, W, H, 0);
    }
    TBitmap Tinted;
    Tinted.Assign(FSmall);
    TZyImageProc Own;
    (ImageProc ? *ImageProc : Own).AdjustTint(Tinted, SliderHSL->value());
    PixKitVSmall->setPixmap(QPixmap::fromImage(Tinted.ToQImage()));
}

void TfmColoration::PrepareStamp(QPoint Pos)
{
    const int ViewW = PixKitV->viewport()->width();
    const int C = RoundEven(double(ViewW) * tbRadius->value() / (PixKitV->Zoom() * 3));
    MakeBrushStamp(FStamp, RetouchStampSide(C), RetouchStampPasses(C));
    const int S = ViewW * tbRadius->value() / 300;
    PixKitV->ShowOutline(Pos, S);
    FArrowSize = S >= 16 ? S : 0;
    FArrowCentre = Pos;
}

void TfmColoration::PaintArrows(QPainter &P)
{
    if (FArrowSize < 16 || (Page() != 6 && Page() != 9))
        return;
    const bool Outward = Page() == 6 && tbBlur->value() >= 0;
    const double Outer = FArrowSize / 2, Inner = Outer * 2 / 5;
    const double Head = std::min(15.0, Inner * 3 / 5);
    QPen White(Qt::white, 1), Black(Qt::black, 1, Qt::CustomDashLine);
    Black.setDashPattern({5, 3});
    P.setRenderHint(QPainter::Antialiasing, false);
    for (QPointF Dir : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
        const QPointF From = FArrowCentre + Dir * (Outward ? Inner : Outer);
        const QPointF To = FArrowCentre + Dir * (Outward ? Outer : Inner);
        const QPointF Back = (From - To) / std::hypot(From.x() - To.x(), From.y() - To.y()) * Head;
        const QPointF Side(-Back.y() / 2, Back.x() / 2);
        for (const QPen &Pen : {White, Black}) {
            P.setPen(Pen);
            P.drawLine(From, To);
            P.drawLine(To, To + Back + Side);
            P.drawLine(To, To + Back - Side);
        }
    }
}

void TfmColoration::PixKitVMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos)
{
    if (!FReady || ResizeBrushByCtrl(Button, Modifiers, Pos))
        return;
    if (Page() == 9 && !EraserSelected()) {
        // The push brush; a radius that rounds to 0 would divide by 0.
        const int Radius = std::max(1, RoundEven(tbRadius->value() * 135.0 / PixKitV->Zoom()));
        FWarp->SetBrush(FWarpTarget, 4, tbBlur->value() / 5.0, Radius);
        FStroke = true;
        FLast = Pos;
        return;
    }
    FDrawState = 1;
    PixKitVMouseMove(Pos);
}

void TfmColoration::PixKitVMouseMove(QPoint Pos)
{
    const int ViewW = PixKitV->viewport()->width();
    const int S = ViewW * tbRadius->value() / 300;
    PixKitV->ShowOutline(Pos, S);
    FArrowSize = S >= 16 ? S : 0;
    FArrowCentre = Pos;
    const bool Brush = !EraserSelected();
    if (Page() == 6 && Brush)
        return;
    if (Page() == 9 && FStroke) {
        const QPoint A = PixKitV->ToPicture(FLast), B = PixKitV->ToPicture(Pos);
        if (A != B && A.x() > 0 && A.y() > 0 && B.x() > 0 && B.y() > 0) {
            FWarp->BrushStroke(B.x(), B.y(), A.x(), A.y());
            WarpToWork();
            ShowWork();
            FLast = Pos;
        }
        return;
    }
    if (Page() != 4)
        ApplyBrushAt(Pos);
}

void TfmColoration::PixKitVMouseUp(QPoint Pos)
{
    ApplyBrushAt(Pos);
    FDrawState = 0;
    FStroke = false;
}

void TfmColoration::ApplyBrushAt(QPoint Pos)
{
    if (FDrawState != 1)
        return;
    const QPoint P = PixKitV->ToPicture(Pos);
    const bool Brush = !EraserSelected();
    const double Zoom = PixKitV->Zoom();
    if (Page() == 4 && Brush) {
        const int D = RoundEven(PixKitV->viewport()->width() * tbRadius->value() / (3 * Zoom));
        RemoveSpotAt(FWork, *FWarp, P.x(), P.y(), D, tbBlur->value());
    } else if (Page() == 6 && Brush) {
        const int V = tbBlur->value();
        if (V == 0)
            return;
        const int Radius = std::max(1, int(tbRadius->value() * 135 / Zoom));
        FWarp->SetBrush(FWarpTarget, V > 0 ? 0 : 1, std::abs(V) / 40.0, Radius);
        FWarp->BrushDab(P.x(), P.y(), 0, 0);
        WarpToWork();
    } else {
        const int Half = FStamp.Width() / 2;
        PaintMaskDab(FWork, FBase, FEffect, FSource, FMask, FStamp, P.x() + 1 - Half, P.y() + 1 - Half, !Brush);
        // Warp pages keep their target in step with what the eraser paints back.
        if (Page() == 6 || Page() == 9)
            FWarpTarget.CopyFromTBitmap(FWork);
    }
    ShowWork();
}

bool ShowColorationDialog(TBitmap &Bitmap, int Mode, const QString &FileName)
{
    if (Bitmap.Empty())
        return false;
    try {
        const QString Ini = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
        TBitmap Layer;
        if (Mode == 8) {
            if (FileName.isEmpty() || !LoadPictureFile(Layer, FileName, 1) ||
                !RestoreLayerFits(Layer, Bitmap.Width(), Bitmap.Height())) {
                ShowEffectMessage(QStringLiteral("该图大小已经修改，无法使用还原笔！"));
                return false;
            }
        }
        TfmColoration Form(Bitmap, Mode, LoadColorationSettings(Ini, Mode));
        if (Mode == 8)
            Form.SetRestoreLayer(Layer);
        ApplySkin(&Form, true);
        if (QScreen *S = QGuiApplication::primaryScreen())
            Form.SizeByScreen(S->size());
        const bool Ok = Form.ShowModal() == mrOk;
        SaveColorationSettings(Ini, Mode, Form.Page(), Form.Settings());
        return Ok;
    } catch (...) {
        return false;
    }
}

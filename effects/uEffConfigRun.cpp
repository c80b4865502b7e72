// The parameter dialog at work: setup by effect, previews, the effects with
// their arguments, and the apply.
#include "effects/uEffConfig.h"

#include "core/uZyImage.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffBitmapLib.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/uZyCEffect.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "platform/rtl/Random.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <cstdio>

namespace {

using efftext::T;
using efftext::Fmt;

// The effects whose value 0 still previews.
bool PreviewsAtZero(int Effect)
{
    switch (Effect) {
    case 22: case 26: case 33: case 53: case 70: case 110: return true;
    default: return false;
    }
}

// The effects that report progress into the dialog's bar while applying.
bool UsesBar(int Effect)
{
    switch (Effect) {
    case 42: case 44: case 60: case 61: case 62: case 64: case 70: case 72: return true;
    default: return false;
    }
}

// The texture of the woven tapes: "EffLib/interTexture.gif" in the folder
// above the library's own folder.
QString TextureFile()
{
    QDir Up = QFileInfo(EffModuleFileName()).absoluteDir();
    Up.cdUp();
    return Up.absoluteFilePath(QStringLiteral("EffLib/interTexture.gif"));
}

} // namespace

void TfmEffConfig::ConnectControls()
{
    auto Previewing = [this](QSlider *S) { connect(S, &QSlider::valueChanged, this, [this] { Preview(); }); };
    for (QSlider *S : {TrackBarEffect, TrackSilkTransfer, SliderMirrorAmount, tbAngleAmount, SliderRainSize,
                       SliderRainLength, TrackMRBlur, TrackMRLight, SlideRippleHeight, TrackExposal, SlideITWidth,
                       SlideITSpace, SliderSoft, SliderSoftLight, SliderSoftContrast, SliderHSL, SlideTileSize,
                       SlideTileThick, slEdge, slScale, slBrighten, slXShift, slYShift, SliderRainDropSize,
                       SliderRainDropNum, tbFZDark, tbFZLight, tbFZHue, tbFZSaturation, tbSHShadow, tbSHHighLight})
        Previewing(S);
    for (QSpinBox *S : {SpinSilkWidth, SpinSpaceY, SpinSpaceX, SpinRainTrans, SpinRainBlur, SpinTileAngle})
        connect(S, &QSpinBox::valueChanged, this, [this] { Preview(); });
    connect(SpinAngle, &QSpinBox::valueChanged, this, [this] {
        DrawAngleDial();
        Preview();
    });
    for (QCheckBox *C : {cbMono, cbEmbossColor, cbInExposure})
        connect(C, &QCheckBox::toggled, this, [this] { Preview(); });
    for (QComboBox *C : {cbbSilk, cbMain})
        connect(C, &QComboBox::currentIndexChanged, this, [this] { Preview(); });
    connect(cbFreeTrans, &QCheckBox::toggled, this, &TfmEffConfig::TransparencyChange);
    connect(tbFreeTrans, &QSlider::valueChanged, this, &TfmEffConfig::TransparencyChange);
    // A radio click on the mirror page forgets the point.
    for (TEffRadioGroup *G : {rgMirrorType, rgOrientation})
        G->OnClick = [this] {
            FClicked = QPoint(-1, -1);
            Preview();
        };
    rgExposal->OnClick = [this] { Preview(); };
    rgRainDropType->OnClick = [this] { Preview(); };
    // An exception while applying ends the dialog as cancelled (the runner's false).
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        try {
            BtnOKClick();
        } catch (...) {
            EffectRunning = false;
            SetModalResult(mrCancel);
        }
    });
    connect(BtnSelImg, &QPushButton::clicked, this, [this] {
        try {
            BtnSelImgClick();
        } catch (...) {
        }
    });
    connect(BtnLenAdv, &QPushButton::clicked, this, &TfmEffConfig::BtnLenAdvClick);
    connect(BtnReset, &QPushButton::clicked, this, &TfmEffConfig::BtnResetClick);
    ImageAfterChange->OnMouseDown = [this](TZyImage *, Qt::MouseButton B, Qt::KeyboardModifiers, int X, int Y) {
        if (B == Qt::LeftButton)
            PreviewMouseDown(X, Y);
    };
    ImageAngle->OnMouseDown = [this](TZyImage *, Qt::MouseButton B, Qt::KeyboardModifiers, int X, int Y) {
        if (B == Qt::LeftButton)
            AngleMouseDown(X, Y, false);
    };
    ImageAngle->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int X, int Y) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            AngleMouseDown(X, Y, true);
    };
    ImageHSL->OnMouseDown = [this](TZyImage *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int) {
        SliderHSL->setValue(EffRound(X * 360.0 / ImageHSL->width()) - 180);
    };
}

bool TfmEffConfig::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress &&
        (Watched == PanelColor || Watched == PanelSilkColor || Watched == PanelITColor)) {
        PickPanelColour(static_cast<QWidget *>(Watched));
        return true;
    }
    return TEffForm::eventFilter(Watched, Event);
}

double TfmEffConfig::PreviewScale() const
{
    return FSource.Width() > 0 ? double(FPreviewSource.Width()) / FSource.Width() : 1.0;
}

bool TfmEffConfig::Prepare()
{
    const int N = FEffect;
    FitPreviewBitmap(FSource, FPreviewSource, *ImageAfterChange, *PanelAfter);
    switch (N) {
    case 4:
        lblITWidth->setText(T("锐化数量：50"));
        lblITSpace->setText(T("锐化范围：3"));
        gbITColor->hide();
        SlideITSpace->setMaximum(10);
        SlideITSpace->setSingleStep(1);
        break;
    case 13:
        cbMono->show();
        break;
    case 22:
        gbLight->setTitle(QString());
        lblFreeTrans->clear();
        gbLightColor->setTitle(T("眼睛颜色："));
        cbFreeTrans->setText(T("容差："));
        tbFreeTrans->setRange(FParams.Min, FParams.Max);
        break;
    case 441:
        for (QSlider *S : {TrackMRBlur, TrackMRLight})
            S->setRange(5, 100);
        TrackMRBlur->setValue(80);
        TrackMRLight->setValue(30);
        lblRippleHeight->show();
        SlideRippleHeight->show();
        lblRippleHint->show();
        break;
    case 45: {
        FTexture.SetPixelFormat(pf24bit);
        bool Loaded = false;
        try {
            Loaded = HostLoadImage(FTexture, TextureFile());
        } catch (const EEffNoHost &) {
        }
        if (!Loaded) {
            ShowEffectMessage(T("无法打开库文件，请检查是否正常安装Ovix！"));
            return false;
        }
        break;
    }
    case 48:
        lblITWidth->setText(T("拼图大小：50"));
        lblITSpace->setText(T("分散量：50"));
        gbITColor->setTitle(T("背景色"));
        break;
    case 72:
        BtnSelImg->show();
        TrackBarEffect->setEnabled(false);
        FComposition.SetPixelFormat(pf24bit);
        FComposition.SetSize(FSource.Width(), FSource.Height());
        for (int Y = 0; Y < FComposition.Height(); ++Y)
            std::fill(FComposition.ScanLine(Y), FComposition.ScanLine(Y) + FComposition.Width() * 3, uint8_t(255));
        break;
    case 116:
        lblITWidth->setText(T("方块大小：10"));
        lblITSpace->setText(T("饱 和 度：25"));
        gbITColor->hide();
        SlideITWidth->setMinimum(1);
        SlideITSpace->setMinimum(5);
        break;
    default:
        break;
    }
    if (FPage == 4) {
        cbEmbossColor->setVisible(N == 14 || N == 31 || N == 32);
        PanelRain->setVisible(N == 18 || N == 19);
        lblAngleTitle->setText(N == 14 ? T("雨丝密度") : N == 18 ? T("雪花密度") : N == 19 ? T("雨滴密度") : FParams.ValueCaption);
        if (N == 14)
            cbEmbossColor->setText(T("加强"));
        if (N == 18) {
            lblRainTrans->setText(T("雪花透明度"));
            lblRainSize->setText(T("雪花大小"));
        }
    }
    BtnReset->setVisible(N == 114);
    for (int I = 0; I < 17; ++I)
        PageControl1->setTabVisible(I, I == FPage);
    PageControl1->setCurrentIndex(FPage);
    PageControl1->setTabText(FPage, FParams.EffectName);
    SetCaption(QStringLiteral("Ovix - ") + FParams.EffectName);
    lblEffectTitle->setText(FParams.ValueCaption);
    // The main slider.
    const int Step = FParams.Max - FParams.Min >= 20 ? (FParams.Max - FParams.Min) / 20 : 1;
    for (QSlider *Main : {TrackBarEffect, FPage == 4 ? tbAngleAmount : TrackBarEffect}) {
        Main->setRange(FParams.Min, FParams.Max);
        Main->setValue(FParams.Default);
        Main->setSingleStep(Step);
        Main->setPageStep(Step);
    }
    ReadSettings();
    FReady = true;
    FClicked = N == 113 ? QPoint(0, 0) : QPoint(-1, -1);
    return true;
}

void TfmEffConfig::FirstPreview()
{
    const int N = FEffect;
    if (FPage == 4)
        DrawAngleDial();
    if (N == 22 || N == 33) {
        TransparencyChange();
    } else if (N == 72) {
        BtnSelImgClick();
        if (!FMergeChosen)
            Preview();
    } else if (N == 113) {
        const int W = FPreviewSource.Width(), H = FPreviewSource.Height(), M = std::min(W, H);
        PreviewMouseDown(W - M / 4, M / 4);
    } else if (N != 114) {
        Preview();
    } else {
        UpdateLabels();
    }
}

void TfmEffConfig::UpdateLabels()
{
    const int N = FEffect;
    auto Set = [](QLabel *L, const char *Format, int V) { L->setText(T(Format).arg(V)); };
    lblEffectValue->setText(SignedText(TrackBarEffect->value()));
    lblAngleValue->setText(QString::number(tbAngleAmount->value()));
    lblSilkTransfer->setText(QStringLiteral("%1%").arg(TrackSilkTransfer->value()));
    const int Amount = SliderMirrorAmount->value();
    gbMirrorAmount->setTitle(Amount < 0 ? T("波纹强度：%1").arg(Amount)
                                        : Amount == 0 ? T("波纹强度：0") : T("波纹强度：+%1").arg(Amount));
    if (N == 441) {
        Set(lblMRLight, "波纹长度：%1", TrackMRLight->value());
        Set(lblRippleHeight, "波纹高度：%1", SlideRippleHeight->value());
        Set(lblMRBlur, "纹路宽度：%1", TrackMRBlur->value());
    } else {
        Set(lblMRBlur, "磨皮力度：%1", TrackMRBlur->value());
        Set(lblMRLight, "亮白程度：%1", TrackMRLight->value());
    }
    Set(lblExposal, "修复力度：%1", TrackExposal->value());
    const char *Width = N == 4 ? "锐化数量：%1" : N == 48 ? "拼图大小：%1" : N == 116 ? "方块大小：%1" : "交织带宽度：%1";
    const char *Space = N == 4 ? "锐化半径：%1" : N == 48 ? "分散量：%1" : N == 116 ? "饱 和 度：%1" : "间隙宽度：%1";
    Set(lblITWidth, Width, SlideITWidth->value());
    Set(lblITSpace, Space, SlideITSpace->value());
    Set(lblSoft, "柔和度：%1", SliderSoft->value());
    Set(lblSoftLight, "亮  度：%1", SliderSoftLight->value());
    Set(lblSoftContrast, "对比度：%1", SliderSoftContrast->value());
    lblHSLValue->setText(QString::number(SliderHSL->value()));
    Set(lblTileSize, "玻璃格大小：%1", SlideTileSize->value());
    Set(lblTileThick, "玻璃格厚度：%1", SlideTileThick->value());
    Set(lblTileAngle, "玻璃格方向：%1", SpinTileAngle->value());
    Set(lblEdge, "力度：%1", slEdge->value());
    Set(lblScale, "缩放：%1", slScale->value());
    Set(lblBrighten, "光照：%1", slBrighten->value());
    Set(lblXShift, "横移：%1", slXShift->value());
    Set(lblYShift, "纵移：%1", slYShift->value());
    lblFZDark->setText(QString::number(tbFZDark->value()));
    lblFZLight->setText(QString::number(tbFZLight->value()));
    lblFZHue->setText(QString::number(tbFZHue->value()));
    lblFZSaturation->setText(QString::number(tbFZSaturation->value()));
    lblSHShadow->setText(QString::number(tbSHShadow->value()));
    lblSHHighLight->setText(QString::number(tbSHHighLight->value()));
    gbMirrorAmount->setEnabled(rgMirrorType->ItemIndex() != 0);
}

void TfmEffConfig::Preview()
{
    if (!FReady)
        return;
    UpdateLabels();
    FPreview.Assign(FPreviewSource);
    if (!(FPage == 0 && TrackBarEffect->value() == 0 && !PreviewsAtZero(FEffect))) {
        try {
            RunEffect(FPreview, false, nullptr);
        } catch (...) {
            FPreview.Assign(FPreviewSource); // a host that fails leaves the preview unchanged
        }
    }
    ShowPreviewBitmap(*ImageAfterChange, FPreview);
}

void TfmEffConfig::RunEffect(TBitmap &B, bool Full, TEffectProgress *Bar)
{
    const int V = TrackBarEffect->value();
    const double P = Full ? 1.0 : PreviewScale();
    // Sizes scaled to the preview; "at least 1" where the routine needs it.
    auto S = [P](int X) { return EffRound(X * P); };
    auto S1 = [P](int X) { return std::max(1, EffRound(X * P)); };
    // Sizes set for the preview and grown to the source on apply.
    const double Up = Full && FPreviewSource.Width() > 0 ? double(FSource.Width()) / FPreviewSource.Width() : 1.0;
    auto U = [Up](int X) { return EffRound(X * Up); };
    const int Angle = SpinAngle->value() % 360;
    const int Amount = tbAngleAmount->value();
    const QPoint Pt = FClicked;
    switch (FEffect) {
    case 3:
        if (Full)
            HostImageCommand(B, Fmt("6,%d", V));
        else
            SharpenBitmap(B, V);
        break;
    case 4: {
        int Radius = SlideITSpace->value(), Gain = SlideITWidth->value();
        if (!Full) {
            Radius = Radius > 0 ? S1(Radius) : Radius;
            Gain = Gain > 0 ? S1(Gain) : Gain;
        }
        UnsharpMask(B, Radius, 0, Gain / 100.0f);
        break;
    }
    case 11: FastBlur(B, S(V)); break;
    case 12: if (V > 0) Pixelate(B, S1(V), S1(V)); break;
    case 13:
        if (cbMono->isChecked())
            AddMonoNoise(B, V);
        else
            AddColorNoise(B, V);
        break;
    case 14: AddRainStreaks(B, Angle, Amount, 20, cbEmbossColor->isChecked()); break;
    case 16: MotionBlur(B, Angle, Full ? Amount : S1(Amount)); break;
    case 17: RadialBlurBitmap(B, Angle); break;
    case 18: AddSnowfall(B, Angle, Amount, 20, 8); break;
    case 19:
        AddRaindrops(B, Angle, U(SliderRainSize->value()), SliderRainLength->value(), Amount, SpinRainTrans->value(),
                     Full ? SpinRainBlur->value() : S(SpinRainBlur->value()));
        break;
    case 22: RemoveRedEyeByColor(B, PanelColour(PanelColor), 100 - FTransparency); break;
    case 24: ApplySoftGlow(B, S(V), 1); break;
    case 26: ApplyMirrorRipple(B, rgMirrorType->ItemIndex(), rgOrientation->ItemIndex(), Pt.x(), Pt.y(),
                               SliderMirrorAmount->value()); break;
    case 29: BeautifyPortrait(B, S(TrackMRBlur->value()), TrackMRLight->value()); break;
    case 31:
    case 32: EmbossBitmap(B, Angle, Amount, cbEmbossColor->isChecked() ? 32 : 31); break;
    case 33:
        HostImageCommand(B, Fmt("2,%d,%d,%d,%d", Pt.x(), Pt.y(), FTransparency, int(PanelColour(PanelColor))));
        break;
    case 34: JitterRowsHorizontally(B, V); break;
    case 35: JitterColumnsVertically(B, V); break;
    case 37: ApplySoftFocus(B, SliderSoft->value(), SliderSoftLight->value(), SliderSoftContrast->value()); break;
    case 40: {
        const double Size = B.Width() + B.Height();
        const int Strength = V >= 1 ? EffRound(Size * (101 - V) / 100) : V < 0 ? -EffRound(Size * (V + 101) / 100) : 0;
        ApplySwirl(B, Strength);
        break;
    }
    case 41: ApplyFishEye(B, V / 80.0 + 0.75); break;
    case 42: ApplyFrostedGlass(B, V, Bar); break;
    case 43: ApplyElevationMap(B, V); break;
    case 44: ApplyWave(B, Bar, S(V), S(V), S(V)); break;
    case 45:
        if (!Full) {
            FTextureY = Random(100);
            FTextureX = Random(100);
        }
        ApplyInterweave(B, FTexture, SlideITWidth->value(), SlideITSpace->value(), PanelColour(PanelITColor),
                        FTextureX, FTextureY);
        break;
    case 48: ScatterPuzzle(B, SlideITWidth->value(), SlideITSpace->value(), PanelColour(PanelITColor)); break;
    case 49: {
        TZyCEffect Oil;
        Oil.OilPaint(B, S(V));
        break;
    }
    case 53: ShiftHue(B, SliderHSL->value()); break;
    case 60: AdjustRedChannel(B, V, Bar); break;
    case 61: AdjustGreenChannel(B, V, Bar); break;
    case 62: AdjustBlueChannel(B, V, Bar); break;
    case 63: AdjustYellowChannel(B, V); break;
    case 64: AdjustPurpleChannel(B, V, Bar); break;
    case 70: {
        auto Size = [&](QSpinBox *Spin) { return Full ? Spin->value() : S1(Spin->value()); };
        ApplyScanLines(B, cbbSilk->currentIndex(), TrackSilkTransfer->value(), Size(SpinSilkWidth), Size(SpinSpaceX),
                       Size(SpinSpaceY), PanelColour(PanelSilkColor), Bar);
        break;
    }
    case 72:
        if (FMergeChosen)
            BlendTransparentImage(B, Full ? FComposition : FPreviewComposition, V, Bar);
        break;
    case 80: Dehaze(B, V * 10); break;
    case 81: CorrectExposure(B, rgExposal->ItemIndex(), TrackExposal->value(), cbInExposure->isChecked()); break;
    case 110: FEffectObject->GlassTiles(B, U(SlideTileSize->value()), SpinTileAngle->value(), SlideTileThick->value()); break;
    case 113:
        if (Pt != QPoint(0, 0))
            FEffectObject->LensFlare(B, Pt, 19);
        break;
    case 114: {
        const int Kind = cbMain->currentIndex(), Edge = slEdge->value();
        const bool Advanced = !gbLenAdv->isHidden();
        LensCorrect(B, Kind == 0 ? 0 : Edge, Kind == 1 ? 0 : Edge, slScale->value(), Advanced ? slBrighten->value() : 0,
                    Advanced ? slXShift->value() : 0, Advanced ? slYShift->value() : 0);
        break;
    }
    case 115:
        FEffectObject->WaterDrops(B, std::max(SliderRainDropNum->value() * 5, 1), 0, rgRainDropType->ItemIndex() == 0,
                                  U(SliderRainDropSize->value()));
        break;
    case 116: FEffectObject->Cubism(B, U(SlideITWidth->value()), SlideITSpace->value() / 10.0); break;
    case 117:
        ApplyReversalFilm(B, tbFZDark->value(), tbFZLight->value(), tbFZHue->value(), tbFZSaturation->value(), 200);
        break;
    case 118: AdjustShadowHighlight(B, tbSHShadow->value()); break;
    case 161: ZoomBlur(B, V); break;
    case 162: SpinBlur(B, V); break;
    case 441: {
        const int Strength = Full ? TrackMRLight->value()
                                  : std::max(EffRound(TrackMRLight->value() * PreviewScale()), 5);
        ApplyRippleInEllipse(B, Pt.x(), Pt.y(), TrackMRBlur->value(), SlideRippleHeight->value(), Strength, false);
        break;
    }
    default: // 47 and numbers without a routine: the picture stays
        break;
    }
}

void TfmEffConfig::BtnOKClick()
{
    if (FEffect == 72 && !FMergeChosen) {
        ShowEffectMessage(T("没有选择合并的图像！"));
        return;
    }
    // A hue shift of 0 changes nothing: leave the picture as it is.
    if (FEffect == 53 && SliderHSL->value() == 0) {
        SetModalResult(mrCancel);
        return;
    }
    const QString Text = T("正在进行“%1”处理，请稍候...").arg(PageControl1->tabText(FPage));
    Label12->setText(Text);
    PageControl1->setTabVisible(16, true);
    PageControl1->setCurrentIndex(16);
    PageControl1->setTabVisible(FPage, false);
    TEffectProgress Progress;
    TEffectProgress *Bar = nullptr;
    if (UsesBar(FEffect)) {
        ProgressBar1->show();
        Progress.OnChange = [this](const TEffectProgress &P) {
            ProgressBar1->setMaximum(std::max(P.Max(), 1));
            ProgressBar1->setValue(P.Position());
        };
        Bar = &Progress;
    } else {
        SendWaitText(FSource, "60000", Text);
    }
    // The clicked point in source coordinates; none stays negative.
    const QPoint Shown = FClicked;
    if (FClicked.x() >= 0 && FClicked.y() >= 0 && FPreviewSource.Width() > 0 && FPreviewSource.Height() > 0)
        FClicked = QPoint(int(int64_t(FClicked.x()) * FSource.Width() / FPreviewSource.Width()),
                          int(int64_t(FClicked.y()) * FSource.Height() / FPreviewSource.Height()));
    EffectRunning = true;
    try {
        RunEffect(FSource, true, Bar);
    } catch (...) {
        EffectRunning = false;
        FClicked = Shown;
        throw;
    }
    EffectRunning = false;
    FClicked = Shown;
    SetModalResult(mrOk);
}

void TfmEffConfig::PreviewMouseDown(int X, int Y)
{
    switch (FEffect) {
    case 26: case 33: case 113: case 441:
        FClicked = QPoint(X, Y);
        Preview();
        break;
    default:
        break;
    }
}

void TfmEffConfig::AngleMouseDown(int X, int Y, bool Drag)
{
    const int Angle = AngleOfPoint(QPoint(40, 40), X, Y);
    if (Drag && std::abs(Angle - FLastDialAngle) <= 5)
        return;
    FLastDialAngle = Angle;
    SpinAngle->setValue(Angle);
}

void TfmEffConfig::DrawAngleDial()
{
    TBitmap &Dial = ImageAngle->Picture().Bitmap();
    Dial.SetPixelFormat(pf24bit);
    Dial.SetSize(80, 80);
    TCanvas &C = Dial.Canvas();
    C.Brush.Color = RGB(240, 240, 240);
    C.Brush.Style = bsSolid;
    C.FillRect(QRect(0, 0, 80, 80));
    C.Pen.Color = clBlack;
    C.Brush.Style = bsClear;
    C.Ellipse(1, 1, 79, 79);
    C.Brush.Style = bsSolid;
    const QPoint End = PointOnCircle(QPoint(40, 40), 38, SpinAngle->value());
    C.MoveTo(40, 40);
    C.LineTo(End.x(), End.y());
    C.FreeContext();
    RepaintZyImage(*ImageAngle);
}

void TfmEffConfig::TransparencyChange()
{
    tbFreeTrans->setEnabled(cbFreeTrans->isChecked());
    FTransparency = cbFreeTrans->isChecked() ? tbFreeTrans->value() : 0;
    if (FEffect != 22)
        lblFreeTrans->setText(QStringLiteral("%1%").arg(FTransparency));
    Preview();
}

void TfmEffConfig::PickPanelColour(QWidget *Panel)
{
    TColor Chosen = PanelColour(Panel);
    if (!PickColor(PanelColour(Panel), Chosen) || Chosen == PanelColour(Panel))
        return;
    SetPanelColourValue(Panel, Chosen);
    Preview();
}

bool TfmEffConfig::ChooseMergePicture(const QString &FileName)
{
    TBitmap Picture;
    if (!HostLoadImage(Picture, FileName)) {
        ShowEffectMessage(T("无法打开选择的图片文件！"));
        return false;
    }
    const int W = FSource.Width(), H = FSource.Height();
    int FW = 0, FH = 0;
    if (!FitGraphicSize(Picture, W, H, FW, FH) || FW <= 0 || FH <= 0)
        return false;
    ResizeBitmap(Picture, FW, FH);
    FComposition.SetPixelFormat(pf24bit);
    FComposition.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = FComposition.ScanLine(Y);
        std::fill(Row, Row + W * 3, uint8_t(255));
        const int PY = Y - (H - FH) / 2;
        if (PY >= 0 && PY < FH)
            std::copy(Picture.ScanLine(PY), Picture.ScanLine(PY) + FW * 3, Row + (W - FW) / 2 * 3);
    }
    SafeSmoothResize(FComposition, FPreviewComposition, FPreviewSource.Width(), FPreviewSource.Height(), 1);
    FPreviewComposition.SetPixelFormat(pf24bit);
    FMergeChosen = FPreviewComposition.Width() == FPreviewSource.Width() &&
                   FPreviewComposition.Height() == FPreviewSource.Height();
    TrackBarEffect->setEnabled(FMergeChosen);
    Preview();
    return FMergeChosen;
}

void TfmEffConfig::BtnSelImgClick()
{
    QString Name;
    if (!HostFileDialog(Name, nullptr) || Name.isEmpty())
        return;
    ChooseMergePicture(Name);
}

void TfmEffConfig::BtnLenAdvClick()
{
    const bool Show = gbLenAdv->isHidden();
    gbLenAdv->setVisible(Show);
    BtnLenAdv->setText(Show ? T("简洁") : T("高级"));
    Preview();
}

void TfmEffConfig::BtnResetClick()
{
    FReady = false;
    cbMain->setCurrentIndex(0);
    for (QSlider *S : {slEdge, slScale, slBrighten, slXShift, slYShift})
        S->setValue(0);
    FReady = true;
    Preview();
}

bool RunEffectConfig(TBitmap &Bitmap, const TEffConfigParams &Params)
{
    try {
        TfmEffConfig Form(Bitmap, Params);
        if (!Form.Prepare())
            return false;
        Form.FirstPreview();
        const bool Ok = Form.ShowModal() == mrOk;
        Form.WriteSettings();
        return Ok;
    } catch (...) {
        return false;
    }
}

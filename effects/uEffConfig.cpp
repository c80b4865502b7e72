// The parameter dialog's form: its pages of controls and its settings.
#include "effects/uEffConfig.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uZyCEffect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using efftext::T;

const char Section[] = "AdjustEff";

AnsiString Key(const char *Name, int Number = -1)
{
    return Number < 0 ? AnsiString(Name) : AnsiString(Name) + std::to_string(Number);
}

TColor ColourOf(TmhQuickIni &Ini, const AnsiString &Ident, const char *Default)
{
    try {
        return StringToColor(Ini.ReadString(Section, Ident, Default));
    } catch (const Exception &) {
        return StringToColor(Default);
    }
}

} // namespace

TEffRadioGroup::TEffRadioGroup(const QString &Name, const QString &Caption, const QStringList &Items, QWidget *Parent)
    : QGroupBox(Caption, Parent)
{
    setObjectName(Name);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(6, 2, 6, 2);
    Layout->setSpacing(0);
    for (const QString &Item : Items) {
        auto *Button = new QRadioButton(Item, this);
        Layout->addWidget(Button);
        FButtons << Button;
        connect(Button, &QRadioButton::clicked, this, [this] {
            if (OnClick)
                OnClick();
        });
    }
}

int TEffRadioGroup::ItemIndex() const
{
    for (int I = 0; I < FButtons.size(); ++I)
        if (FButtons[I]->isChecked())
            return I;
    return -1;
}

void TEffRadioGroup::SetItemIndex(int Index)
{
    if (Index >= 0 && Index < FButtons.size())
        FButtons[Index]->setChecked(true);
}

TfmEffConfig::TfmEffConfig(TBitmap &Source, const TEffConfigParams &Params)
    : TEffForm(QStringLiteral("fmEffConfig"), QStringLiteral("特效设置"), 640, 565), FSource(Source),
      FParams(Params), FEffect(Params.DialogNumber), FPage(PageOf(Params.DialogNumber)),
      FEffectObject(std::make_unique<TZyCEffect>())
{
    NewPreviewPanel(633, 414);
    SetPanelColour(*PanelAfter, 0xE7, 0xE7, 0xEB); // 15460327
    BuildPages();
    BtnOK = NewButton(QStringLiteral("BtnOK"), QStringLiteral("确定(&O)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    BtnReset = NewButton(QStringLiteral("BtnReset"), QStringLiteral("重置(&R)"));
    BtnOK->setDefault(true);
    auto *Buttons = new QVBoxLayout;
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    Buttons->addWidget(BtnReset);
    Buttons->addStretch();
    auto *Bottom = new QHBoxLayout;
    Bottom->addWidget(PageControl1, 1);
    Bottom->addLayout(Buttons);
    auto *Layout = new QVBoxLayout(Body);
    Layout->setContentsMargins(3, 3, 3, 3);
    Layout->addWidget(PanelAfter, 0, Qt::AlignHCenter);
    Layout->addLayout(Bottom, 1);
    ConnectControls();
    ApplyEffSkin();
}

TfmEffConfig::~TfmEffConfig() = default;

int TfmEffConfig::PageOf(int Effect)
{
    switch (Effect) {
    case 22: case 33: return 1;
    case 70: return 2;
    case 26: return 3;
    case 14: case 16: case 17: case 18: case 19: case 31: case 32: return 4;
    case 29: case 441: return 5;
    case 81: return 6;
    case 4: case 45: case 48: case 116: return 7;
    case 37: return 8;
    case 53: return 9;
    case 110: return 10;
    case 113: return 11;
    case 114: return 12;
    case 115: return 13;
    case 117: return 14;
    case 118: return 15;
    default: return 0;
    }
}

void TfmEffConfig::BuildPages()
{
    PageControl1 = new QTabWidget(Body);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    const char *Captions[17] = {"特效", "特效", "抽丝", "镜像", "角度", "人像美容", "曝光修复", "交织", "柔光镜",
                                "色调变换", "玻璃格", "镜头光晕", "镜头形变", "水滴", "反转片", "阴影/高光", "进度"};
    QGridLayout *Grid[17];
    for (int I = 0; I < 17; ++I) {
        Pages[I] = new QWidget(PageControl1);
        Pages[I]->setObjectName(QStringLiteral("TabSheet%1").arg(I + 1));
        Grid[I] = new QGridLayout(Pages[I]);
        Grid[I]->setContentsMargins(8, 4, 8, 4);
        Grid[I]->setVerticalSpacing(2);
        PageControl1->addTab(Pages[I], T(Captions[I]));
    }
    auto Label = [this](int Page, const char *Name, const char *Text) {
        auto *L = NewLabel(QString::fromLatin1(Name), T(Text));
        L->setParent(Pages[Page]);
        return L;
    };
    auto Track = [this](int Page, const char *Name, int Min, int Max, int Pos, int Step = 1) {
        QSlider *S = NewTrack(QString::fromLatin1(Name), Min, Max, Pos, Step);
        S->setParent(Pages[Page]);
        return S;
    };
    auto Spin = [this](QWidget *Parent, const char *Name, int Min, int Max, int Pos, int Step = 1) {
        auto *S = new QSpinBox(Parent);
        S->setObjectName(QString::fromLatin1(Name));
        S->setRange(Min, Max);
        S->setSingleStep(Step);
        S->setValue(Pos);
        return S;
    };
    auto Panel = [this](QWidget *Parent, const char *Name, TColor Colour) {
        auto *P = new TPanelZy(Parent);
        P->setObjectName(QString::fromLatin1(Name));
        P->setFrameShape(QFrame::Box);
        P->setFixedSize(40, 20);
        P->setCursor(Qt::PointingHandCursor);
        SetPanelColourValue(P, Colour);
        P->installEventFilter(this);
        return P;
    };
    auto Check = [](QWidget *Parent, const char *Name, const char *Text, bool On) {
        auto *C = new QCheckBox(T(Text), Parent);
        C->setObjectName(QString::fromLatin1(Name));
        C->setChecked(On);
        return C;
    };
    // A caption, a slider and a value text on one row.
    auto Row = [&](int Page, int R, QLabel *Caption, QSlider *Slider, QLabel *Value = nullptr, int Col = 0) {
        if (Caption)
            Grid[Page]->addWidget(Caption, R, Col);
        Grid[Page]->addWidget(Slider, R, Col + 1);
        if (Value) {
            Value->setMinimumWidth(36);
            Grid[Page]->addWidget(Value, R, Col + 2);
        }
    };

    // 0: the main value
    lblEffectTitle = Label(0, "lblEffectTitle", "");
    lblEffectValue = Label(0, "lblEffectValue", "0");
    TrackBarEffect = Track(0, "TrackBarEffect", 0, 100, 0);
    cbMono = Check(Pages[0], "cbMono", "单色噪点", true);
    cbMono->hide();
    BtnSelImg = NewButton(QStringLiteral("BtnSelImg"), T("选择合并图像"));
    BtnSelImg->setParent(Pages[0]);
    BtnSelImg->hide();
    Row(0, 0, lblEffectTitle, TrackBarEffect, lblEffectValue);
    Grid[0]->addWidget(cbMono, 1, 1);
    Grid[0]->addWidget(BtnSelImg, 1, 1, Qt::AlignLeft);
    Grid[0]->setColumnStretch(1, 1);

    // 1: light point and colour; red eye
    gbLight = new QGroupBox(T("在图片上点击鼠标可选择光照中心点"), Pages[1]);
    gbLight->setObjectName(QStringLiteral("gbLight"));
    cbFreeTrans = Check(gbLight, "cbFreeTrans", "透明度：", false);
    lblFreeTrans = NewLabel(QStringLiteral("lblFreeTrans"), QStringLiteral("30%"));
    lblFreeTrans->setParent(gbLight);
    tbFreeTrans = NewTrack(QStringLiteral("tbFreeTrans"), 0, 100, 30, 5);
    tbFreeTrans->setParent(gbLight);
    auto *LightRow = new QHBoxLayout(gbLight);
    LightRow->addWidget(cbFreeTrans);
    LightRow->addWidget(tbFreeTrans, 1);
    LightRow->addWidget(lblFreeTrans);
    gbLightColor = new QGroupBox(T("光照颜色："), Pages[1]);
    gbLightColor->setObjectName(QStringLiteral("gbLightColor"));
    PanelColor = Panel(gbLightColor, "PanelColor", clWhite);
    (new QHBoxLayout(gbLightColor))->addWidget(PanelColor);
    Grid[1]->addWidget(gbLight, 0, 0);
    Grid[1]->addWidget(gbLightColor, 0, 1);
    Grid[1]->setColumnStretch(0, 1);

    // 2: silk lines
    PanelSilkColor = Panel(Pages[2], "PanelSilkColor", clBlack);
    cbbSilk = new QComboBox(Pages[2]);
    cbbSilk->setObjectName(QStringLiteral("cbbSilk"));
    cbbSilk->addItems({T("横向"), T("纵向"), T("双向")});
    SpinSilkWidth = Spin(Pages[2], "SpinSilkWidth", 1, 999, 1);
    SpinSpaceY = Spin(Pages[2], "SpinSpaceY", 1, 999, 1);
    SpinSpaceX = Spin(Pages[2], "SpinSpaceX", 1, 999, 1);
    TrackSilkTransfer = Track(2, "TrackSilkTransfer", 0, 100, 70, 5);
    lblSilkTransfer = Label(2, "lblSilkTransfer", "70%");
    Grid[2]->addWidget(Label(2, "lblSilkColor", "线条颜色："), 0, 0);
    Grid[2]->addWidget(PanelSilkColor, 0, 1);
    Grid[2]->addWidget(Label(2, "lblSilkOrient", "方向："), 0, 2);
    Grid[2]->addWidget(cbbSilk, 0, 3);
    Grid[2]->addWidget(Label(2, "lblSilkWidth", "线宽："), 1, 0);
    Grid[2]->addWidget(SpinSilkWidth, 1, 1);
    Grid[2]->addWidget(Label(2, "lblSpaceY", "纵向间距："), 1, 2);
    Grid[2]->addWidget(SpinSpaceY, 1, 3);
    Grid[2]->addWidget(Label(2, "lblSpaceX", "横向间距："), 1, 4);
    Grid[2]->addWidget(SpinSpaceX, 1, 5);
    Grid[2]->addWidget(Label(2, "lblSilkTrans", "透明度："), 2, 0);
    Grid[2]->addWidget(TrackSilkTransfer, 2, 1, 1, 4);
    Grid[2]->addWidget(lblSilkTransfer, 2, 5);

    // 3: mirror
    rgMirrorType = new TEffRadioGroup(QStringLiteral("rgMirrorType"), T("镜像类型"), {T("直接镜像"), T("锯齿波纹"), T("三角波纹")},
                                   Pages[3]);
    rgOrientation = new TEffRadioGroup(QStringLiteral("rgOrientation"), T("方向"), {T("水平镜像"), T("垂直镜像")}, Pages[3]);
    rgMirrorType->SetItemIndex(0);
    rgOrientation->SetItemIndex(0);
    gbMirrorAmount = new QGroupBox(T("波纹强度：0"), Pages[3]);
    gbMirrorAmount->setObjectName(QStringLiteral("gbMirrorAmount"));
    SliderMirrorAmount = NewTrack(QStringLiteral("SliderMirrorAmount"), 0, 100, 30);
    SliderMirrorAmount->setParent(gbMirrorAmount);
    auto *MirrorBox = new QVBoxLayout(gbMirrorAmount);
    MirrorBox->addWidget(SliderMirrorAmount);
    MirrorBox->addWidget(new QLabel(T("在图片上点击鼠标可选择镜像中心点"), gbMirrorAmount));
    Grid[3]->addWidget(rgMirrorType, 0, 0);
    Grid[3]->addWidget(rgOrientation, 0, 1);
    Grid[3]->addWidget(gbMirrorAmount, 0, 2);
    Grid[3]->setColumnStretch(2, 1);

    // 4: angle dial, amount, emboss colour, rain
    ImageAngle = new TZyImage(Pages[4]);
    ImageAngle->setObjectName(QStringLiteral("ImageAngle"));
    ImageAngle->setFixedSize(80, 80);
    SpinAngle = Spin(Pages[4], "SpinAngle", 0, 360, 135, 5);
    lblAngleTitle = Label(4, "lblAngleTitle", "");
    lblAngleValue = Label(4, "lblAngleValue", "0");
    tbAngleAmount = Track(4, "tbAngleAmount", 0, 100, 0);
    cbEmbossColor = Check(Pages[4], "cbEmbossColor", "彩色浮雕", false);
    PanelRain = new QWidget(Pages[4]);
    PanelRain->setObjectName(QStringLiteral("PanelRain"));
    auto RainLabel = [this](const char *Name, const char *Text) {
        auto *L = NewLabel(QString::fromLatin1(Name), T(Text));
        L->setParent(PanelRain);
        return L;
    };
    lblRainTrans = RainLabel("lblRainTrans", "雨滴透明度");
    lblRainBlur = RainLabel("lblRainBlur", "背景模糊度");
    lblRainSize = RainLabel("lblRainSize", "雨滴大小");
    lblRainLength = RainLabel("lblRainLength", "长度");
    SpinRainTrans = Spin(PanelRain, "SpinRainTrans", 0, 100, 30, 5);
    SpinRainBlur = Spin(PanelRain, "SpinRainBlur", 0, 10, 0);
    SliderRainSize = NewTrack(QStringLiteral("SliderRainSize"), 1, 30, 5);
    SliderRainSize->setParent(PanelRain);
    SliderRainLength = NewTrack(QStringLiteral("SliderRainLength"), 1, 50, 5);
    SliderRainLength->setParent(PanelRain);
    auto *Rain = new QGridLayout(PanelRain);
    Rain->setContentsMargins(0, 0, 0, 0);
    Rain->addWidget(lblRainTrans, 0, 0);
    Rain->addWidget(SpinRainTrans, 0, 1);
    Rain->addWidget(lblRainSize, 0, 2);
    Rain->addWidget(SliderRainSize, 0, 3);
    Rain->addWidget(lblRainBlur, 1, 0);
    Rain->addWidget(SpinRainBlur, 1, 1);
    Rain->addWidget(lblRainLength, 1, 2);
    Rain->addWidget(SliderRainLength, 1, 3);
    PanelRain->hide();
    Grid[4]->addWidget(ImageAngle, 0, 0, 3, 1);
    Grid[4]->addWidget(Label(4, "lblAngle", "角度："), 0, 1);
    Grid[4]->addWidget(SpinAngle, 0, 2, Qt::AlignLeft);
    Grid[4]->addWidget(cbEmbossColor, 0, 3);
    Grid[4]->addWidget(lblAngleTitle, 1, 1);
    Grid[4]->addWidget(tbAngleAmount, 1, 2, 1, 2);
    Grid[4]->addWidget(lblAngleValue, 1, 4);
    Grid[4]->addWidget(PanelRain, 2, 1, 1, 4);
    Grid[4]->setColumnStretch(3, 1);

    // 5: portrait and ripple
    TrackMRBlur = Track(5, "TrackMRBlur", 1, 20, 5);
    lblMRBlur = Label(5, "lblMRBlur", "磨皮力度：5");
    TrackMRLight = Track(5, "TrackMRLight", 10, 100, 30);
    lblMRLight = Label(5, "lblMRLight", "亮白程度：30");
    SlideRippleHeight = Track(5, "SlideRippleHeight", 1, 100, 80);
    lblRippleHeight = Label(5, "lblRippleHeight", "波纹高度：80");
    lblRippleHint = Label(5, "lblRippleHint", "在图片上点击鼠标可选择波纹的中心点");
    Row(5, 0, lblMRBlur, TrackMRBlur);
    Row(5, 1, lblMRLight, TrackMRLight);
    Row(5, 2, lblRippleHeight, SlideRippleHeight);
    Grid[5]->addWidget(lblRippleHint, 3, 0, 1, 2);
    lblRippleHeight->hide();
    SlideRippleHeight->hide();
    lblRippleHint->hide();

    // 6: exposure
    rgExposal = new TEffRadioGroup(QStringLiteral("rgExposal"), T("曝光修复类型"), {T("照片曝光不足"), T("照片过曝")}, Pages[6]);
    rgExposal->SetItemIndex(0);
    TrackExposal = Track(6, "TrackExposal", 10, 100, 50);
    lblExposal = Label(6, "lblExposal", "修复力度：50");
    cbInExposure = Check(Pages[6], "cbInExposure", "仿包围曝光合成（HDR）", false);
    Grid[6]->addWidget(rgExposal, 0, 0, 2, 1);
    Grid[6]->addWidget(lblExposal, 0, 1);
    Grid[6]->addWidget(TrackExposal, 0, 2);
    Grid[6]->addWidget(cbInExposure, 1, 1, 1, 2);
    Grid[6]->setColumnStretch(2, 1);

    // 7: two sliders and a colour
    SlideITWidth = Track(7, "SlideITWidth", 0, 100, 20);
    lblITWidth = Label(7, "lblITWidth", "交织宽度：20");
    SlideITSpace = Track(7, "SlideITSpace", 0, 100, 10);
    lblITSpace = Label(7, "lblITSpace", "间隙宽度：20");
    gbITColor = new QGroupBox(T("间隙颜色"), Pages[7]);
    gbITColor->setObjectName(QStringLiteral("gbITColor"));
    PanelITColor = Panel(gbITColor, "PanelITColor", clBlack);
    (new QHBoxLayout(gbITColor))->addWidget(PanelITColor);
    Row(7, 0, lblITWidth, SlideITWidth);
    Row(7, 1, lblITSpace, SlideITSpace);
    Grid[7]->addWidget(gbITColor, 0, 2, 2, 1);
    Grid[7]->setColumnStretch(1, 1);

    // 8: soft focus
    SliderSoft = Track(8, "SliderSoft", 0, 100, 50);
    lblSoft = Label(8, "lblSoft", "柔和度：10");
    SliderSoftLight = Track(8, "SliderSoftLight", 0, 255, 30);
    lblSoftLight = Label(8, "lblSoftLight", "亮  度：30");
    SliderSoftContrast = Track(8, "SliderSoftContrast", 0, 255, 100);
    lblSoftContrast = Label(8, "lblSoftContrast", "对比度：100");
    Row(8, 0, lblSoft, SliderSoft);
    Row(8, 1, lblSoftLight, SliderSoftLight);
    Row(8, 2, lblSoftContrast, SliderSoftContrast);
    Grid[8]->setColumnStretch(1, 1);

    // 9: hue
    SliderHSL = Track(9, "SliderHSL", -180, 180, 0);
    lblHSLValue = Label(9, "lblHSLValue", "0");
    ImageHSL = new TZyImage(Pages[9]);
    ImageHSL->setObjectName(QStringLiteral("ImageHSL"));
    ImageHSL->setFixedSize(361, 20);
    {
        TBitmap &Strip = ImageHSL->Picture().Bitmap();
        Strip.SetPixelFormat(pf24bit);
        Strip.SetSize(361, 20);
        for (int X = 0; X < 361; ++X) {
            const QColor C = QColor::fromHsv((X + 180) % 360, 255, 255);
            for (int Y = 0; Y < 20; ++Y) {
                uint8_t *P = Strip.ScanLine(Y) + X * 3;
                P[0] = uint8_t(C.blue());
                P[1] = uint8_t(C.green());
                P[2] = uint8_t(C.red());
            }
        }
    }
    Grid[9]->addWidget(Label(9, "lblHSL", "色调："), 0, 0);
    Grid[9]->addWidget(SliderHSL, 0, 1);
    Grid[9]->addWidget(lblHSLValue, 0, 2);
    Grid[9]->addWidget(ImageHSL, 1, 1, Qt::AlignHCenter);
    Grid[9]->setColumnStretch(1, 1);

    // 10: glass tiles
    SlideTileSize = Track(10, "SlideTileSize", 5, 100, 50);
    lblTileSize = Label(10, "lblTileSize", "玻璃格大小：50");
    SlideTileThick = Track(10, "SlideTileThick", 3, 20, 10);
    lblTileThick = Label(10, "lblTileThick", "玻璃格厚度：10");
    SpinTileAngle = Spin(Pages[10], "SpinTileAngle", -45, 45, 45);
    lblTileAngle = Label(10, "lblTileAngle", "玻璃格方向：45");
    Row(10, 0, lblTileSize, SlideTileSize);
    Row(10, 1, lblTileThick, SlideTileThick);
    Grid[10]->addWidget(lblTileAngle, 2, 0);
    Grid[10]->addWidget(SpinTileAngle, 2, 1, Qt::AlignLeft);
    Grid[10]->setColumnStretch(1, 1);

    // 11: lens flare
    Grid[11]->addWidget(Label(11, "lblFlareHint", "在图片上点击鼠标选择光晕中心点"), 0, 0);

    // 12: lens correction
    cbMain = new QComboBox(Pages[12]);
    cbMain->setObjectName(QStringLiteral("cbMain"));
    cbMain->addItems({T("边缘"), T("中心和边缘"), T("中心和边缘(增强)")});
    slEdge = Track(12, "slEdge", -100, 100, 0);
    lblEdge = Label(12, "lblEdge", "力度：0");
    slScale = Track(12, "slScale", -100, 100, 0);
    lblScale = Label(12, "lblScale", "缩放：0");
    BtnLenAdv = NewButton(QStringLiteral("BtnLenAdv"), T("高级"));
    BtnLenAdv->setParent(Pages[12]);
    gbLenAdv = new QGroupBox(Pages[12]);
    gbLenAdv->setObjectName(QStringLiteral("gbLenAdv"));
    auto AdvTrack = [this](const char *Name) {
        QSlider *S = NewTrack(QString::fromLatin1(Name), -100, 100, 0);
        S->setParent(gbLenAdv);
        return S;
    };
    auto AdvLabel = [this](const char *Name, const char *Text) {
        QLabel *L = NewLabel(QString::fromLatin1(Name), T(Text));
        L->setParent(gbLenAdv);
        return L;
    };
    slBrighten = AdvTrack("slBrighten");
    slXShift = AdvTrack("slXShift");
    slYShift = AdvTrack("slYShift");
    lblBrighten = AdvLabel("lblBrighten", "光照：0");
    lblXShift = AdvLabel("lblXShift", "横移：0");
    lblYShift = AdvLabel("lblYShift", "纵移：0");
    auto *Adv = new QGridLayout(gbLenAdv);
    Adv->setContentsMargins(4, 2, 4, 2);
    Adv->addWidget(lblBrighten, 0, 0);
    Adv->addWidget(slBrighten, 0, 1);
    Adv->addWidget(lblXShift, 1, 0);
    Adv->addWidget(slXShift, 1, 1);
    Adv->addWidget(lblYShift, 2, 0);
    Adv->addWidget(slYShift, 2, 1);
    gbLenAdv->hide();
    Grid[12]->addWidget(cbMain, 0, 0, 1, 2, Qt::AlignLeft);
    Grid[12]->addWidget(BtnLenAdv, 0, 2);
    Row(12, 1, lblEdge, slEdge);
    Row(12, 2, lblScale, slScale);
    Grid[12]->addWidget(gbLenAdv, 0, 3, 3, 1);
    Grid[12]->setColumnStretch(1, 1);
    Grid[12]->setColumnStretch(3, 1);

    // 13: water drops
    SliderRainDropSize = Track(13, "SliderRainDropSize", 10, 100, 20);
    SliderRainDropNum = Track(13, "SliderRainDropNum", 0, 100, 30);
    rgRainDropType = new TEffRadioGroup(QStringLiteral("rgRainDropType"), T("水滴效果"), {T("透明水滴"), T("模糊凸透")}, Pages[13]);
    rgRainDropType->SetItemIndex(0);
    rgRainDropType->hide(); // kept for its setting, not shown
    Grid[13]->addWidget(Label(13, "lblDropSize", "水滴大小：  小"), 0, 0);
    Grid[13]->addWidget(SliderRainDropSize, 0, 1);
    Grid[13]->addWidget(Label(13, "lblDropBig", "大"), 0, 2);
    Grid[13]->addWidget(Label(13, "lblDropNum", "水滴密度：  少"), 1, 0);
    Grid[13]->addWidget(SliderRainDropNum, 1, 1);
    Grid[13]->addWidget(Label(13, "lblDropMany", "多"), 1, 2);
    Grid[13]->setColumnStretch(1, 1);

    // 14: reversal film
    tbFZDark = Track(14, "tbFZDark", -50, 50, 0);
    tbFZLight = Track(14, "tbFZLight", -50, 50, 0);
    tbFZHue = Track(14, "tbFZHue", -180, 180, 0);
    tbFZSaturation = Track(14, "tbFZSaturation", -100, 100, 0);
    lblFZDark = Label(14, "lblFZDark", "0");
    lblFZLight = Label(14, "lblFZLight", "0");
    lblFZHue = Label(14, "lblFZHue", "0");
    lblFZSaturation = Label(14, "lblFZSaturation", "0");
    Row(14, 0, Label(14, "lblFZDarkCaption", "暗部"), tbFZDark, lblFZDark);
    Row(14, 1, Label(14, "lblFZLightCaption", "高光"), tbFZLight, lblFZLight);
    Row(14, 0, Label(14, "lblFZHueCaption", "色　调"), tbFZHue, lblFZHue, 3);
    Row(14, 1, Label(14, "lblFZSatCaption", "饱和度"), tbFZSaturation, lblFZSaturation, 3);
    Grid[14]->setColumnStretch(1, 1);
    Grid[14]->setColumnStretch(4, 1);

    // 15: shadow and highlight
    tbSHShadow = Track(15, "tbSHShadow", 0, 100, 50);
    tbSHHighLight = Track(15, "tbSHHighLight", 0, 100, 0);
    lblSHShadow = Label(15, "lblSHShadow", "50");
    lblSHHighLight = Label(15, "lblSHHighLight", "0");
    Row(15, 0, Label(15, "lblSHShadowCaption", "阴影："), tbSHShadow, lblSHShadow);
    Row(15, 1, Label(15, "lblSHHighLightCaption", "高光："), tbSHHighLight, lblSHHighLight);
    Grid[15]->setColumnStretch(1, 1);

    // 16: progress while applying
    Label12 = Label(16, "Label12", "正在进行图像调整，请稍候...");
    ProgressBar1 = new QProgressBar(Pages[16]);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    Grid[16]->addWidget(Label12, 0, 0);
    Grid[16]->addWidget(ProgressBar1, 1, 0);
    Grid[16]->setRowStretch(2, 1);
}

TColor TfmEffConfig::PanelColour(QWidget *Panel) const
{
    return TColor(Panel->property("Colour").toUInt());
}

void TfmEffConfig::SetPanelColourValue(QWidget *Panel, TColor Colour)
{
    Panel->setProperty("Colour", uint(Colour));
    SetPanelColour(*Panel, GetRValue(Colour), GetGValue(Colour), GetBValue(Colour));
}

QString TfmEffConfig::SettingsFile()
{
    return EffHostFolder() + QStringLiteral("OvixEff.ini");
}

void TfmEffConfig::ReadSettings()
{
    try {
        TmhQuickIni Ini(SettingsFile());
        const int N = FEffect;
        auto Int = [&Ini](const AnsiString &Ident, int Default) { return Ini.ReadInteger(Section, Ident, Default); };
        auto Bool = [&Ini](const AnsiString &Ident, bool Default) { return Ini.ReadBool(Section, Ident, Default); };
        cbFreeTrans->setChecked(Bool("EffCheckTrans", false));
        if (FPage == 0) {
            TrackBarEffect->setValue(Int(Key("Eff", N), FParams.Default));
            cbMono->setChecked(Bool("EffMono", true));
        }
        if (N == 22 || N == 33) {
            SetPanelColourValue(PanelColor, ColourOf(Ini, Key("EffColor", N), N == 22 ? "$00969696" : "$004080FF"));
            tbFreeTrans->setValue(Int(Key("EffTrans", N), N == 22 ? 50 : 30));
            cbFreeTrans->setChecked(Bool(Key("EffCheckTrans", N), true));
        }
        if (N == 26) {
            rgMirrorType->SetItemIndex(Int("MirrorType", 0));
            rgOrientation->SetItemIndex(Int("MirrorOri", 0));
            SliderMirrorAmount->setValue(Int("MirrorPos", 10));
        }
        if (FPage == 4) {
            tbAngleAmount->setValue(Int(Key("Eff", N), FParams.Default));
            SpinAngle->setValue(Int(Key("EffAngle", N), 135));
            cbEmbossColor->setChecked(Bool(Key("EffAngleClr", N), false));
        }
        if (N == 4) {
            SlideITWidth->setValue(Int(Key("USMAmout", N), 50));
            SlideITSpace->setValue(Int(Key("USMRadius", N), 3));
        }
        if (N == 19) {
            SpinRainTrans->setValue(Int(Key("YudTrans", N), 30));
            SpinRainBlur->setValue(Int(Key("YudBlur", N), 0));
            SliderRainSize->setValue(Int(Key("YudSize", N), 5));
            SliderRainLength->setValue(Int(Key("YudLen", N), 5));
        }
        if (N == 29 || N == 441) {
            TrackMRBlur->setValue(Int(Key("MRBlur", N), TrackMRBlur->value()));
            SlideRippleHeight->setValue(Int(Key("RippleH", N), SlideRippleHeight->value()));
            TrackMRLight->setValue(Int(Key("MRLight", N), TrackMRLight->value()));
        }
        if (N == 37) {
            SliderSoft->setValue(Int(Key("Soft", N), 50));
            SliderSoftLight->setValue(Int(Key("SoftL", N), 30));
            SliderSoftContrast->setValue(Int(Key("SoftC", N), 100));
        }
        if (N == 45 || N == 48) {
            SlideITWidth->setValue(Int(Key("ITWidth", N), N == 45 ? 20 : 60));
            SlideITSpace->setValue(Int(Key("ITSpace", N), N == 45 ? 10 : 20));
            SetPanelColourValue(PanelITColor, ColourOf(Ini, Key("ITColor", N), "clBlack"));
        }
        if (N == 53)
            SliderHSL->setValue(Int(Key("HSLC", N), 0));
        if (N == 110) {
            SlideTileSize->setValue(Int(Key("TileSize", N), 50));
            SlideTileThick->setValue(Int(Key("TileThick", N), 10));
            SpinTileAngle->setValue(Int(Key("TileAngle", N), 45));
        }
        if (N == 115) {
            SliderRainDropSize->setValue(Int("RainDropSize", 20));
            SliderRainDropNum->setValue(Int("RainDropNum", 25));
            rgRainDropType->SetItemIndex(Int("RainDropType", 0));
        }
        if (N == 116) {
            SlideITWidth->setValue(Int(Key("CubAmout", N), 10));
            SlideITSpace->setValue(Int(Key("CubRadius", N), 25));
        }
        if (N == 118) {
            tbSHShadow->setValue(Int("SHShadow", 50));
            tbSHHighLight->setValue(Int("SHHLight", 0));
        }
        rgExposal->SetItemIndex(Int("ExposalType", 0));
        TrackExposal->setValue(Int("ExposalPos", 50));
        cbInExposure->setChecked(Bool("InExposure", false));
        cbbSilk->setCurrentIndex(std::clamp(Int("SilkOrient", 0), 0, 2));
        SetPanelColourValue(PanelSilkColor, ColourOf(Ini, "SilkColor", "clBlack"));
        SpinSilkWidth->setValue(Int("SilkWidth", 1));
        SpinSpaceX->setValue(Int("SilkSpaceX", 1));
        SpinSpaceY->setValue(Int("SilkSpaceY", 1));
        TrackSilkTransfer->setValue(Int("SilkTransfer", 70));
    } catch (...) {
        // the controls keep their values
    }
}

void TfmEffConfig::WriteSettings()
{
    try {
        TmhQuickIni Ini(SettingsFile());
        const int N = FEffect;
        auto Int = [&Ini](const AnsiString &Ident, int Value) { Ini.WriteInteger(Section, Ident, Value); };
        auto Bool = [&Ini](const AnsiString &Ident, bool Value) { Ini.WriteBool(Section, Ident, Value); };
        auto Colour = [&Ini, this](const AnsiString &Ident, QWidget *Panel) {
            Ini.WriteString(Section, Ident, ColorToString(PanelColour(Panel)));
        };
        Bool("EffCheckTrans", cbFreeTrans->isChecked());
        if (FPage == 0) {
            Int(Key("Eff", N), TrackBarEffect->value());
            Bool("EffMono", cbMono->isChecked());
        }
        if (N == 22 || N == 33) {
            Colour(Key("EffColor", N), PanelColor);
            Int(Key("EffTrans", N), tbFreeTrans->value());
            Bool(Key("EffCheckTrans", N), cbFreeTrans->isChecked());
        }
        if (N == 26) {
            Int("MirrorType", rgMirrorType->ItemIndex());
            Int("MirrorOri", rgOrientation->ItemIndex());
            Int("MirrorPos", SliderMirrorAmount->value());
        }
        if (FPage == 4) {
            Int(Key("Eff", N), tbAngleAmount->value());
            Int(Key("EffAngle", N), SpinAngle->value());
            Bool(Key("EffAngleClr", N), cbEmbossColor->isChecked());
        }
        if (N == 4) {
            Int(Key("USMAmout", N), SlideITWidth->value());
            Int(Key("USMRadius", N), SlideITSpace->value());
        }
        if (N == 19) {
            Int(Key("YudTrans", N), SpinRainTrans->value());
            Int(Key("YudBlur", N), SpinRainBlur->value());
            Int(Key("YudSize", N), SliderRainSize->value());
            Int(Key("YudLen", N), SliderRainLength->value());
        }
        if (N == 29 || N == 441) {
            Int(Key("MRBlur", N), TrackMRBlur->value());
            Int(Key("RippleH", N), SlideRippleHeight->value());
            Int(Key("MRLight", N), TrackMRLight->value());
        }
        if (N == 37) {
            Int(Key("Soft", N), SliderSoft->value());
            Int(Key("SoftL", N), SliderSoftLight->value());
            Int(Key("SoftC", N), SliderSoftContrast->value());
        }
        if (N == 45 || N == 48) {
            Int(Key("ITWidth", N), SlideITWidth->value());
            Int(Key("ITSpace", N), SlideITSpace->value());
            Colour(Key("ITColor", N), PanelITColor);
        }
        if (N == 53)
            Int(Key("HSLC", N), SliderHSL->value());
        if (N == 110) {
            Int(Key("TileSize", N), SlideTileSize->value());
            Int(Key("TileThick", N), SlideTileThick->value());
            Int(Key("TileAngle", N), SpinTileAngle->value());
        }
        if (N == 115) {
            Int("RainDropSize", SliderRainDropSize->value());
            Int("RainDropNum", SliderRainDropNum->value());
            Int("RainDropType", rgRainDropType->ItemIndex());
        }
        if (N == 116) {
            Int(Key("CubAmout", N), SlideITWidth->value());
            Int(Key("CubRadius", N), SlideITSpace->value());
        }
        if (N == 118) {
            Int("SHShadow", tbSHShadow->value());
            Int("SHHLight", tbSHHighLight->value());
        }
        Int("ExposalType", rgExposal->ItemIndex());
        Int("ExposalPos", TrackExposal->value());
        Bool("InExposure", cbInExposure->isChecked());
        Int("SilkOrient", cbbSilk->currentIndex());
        Colour("SilkColor", PanelSilkColor);
        Int("SilkWidth", SpinSilkWidth->value());
        Int("SilkSpaceX", SpinSpaceX->value());
        Int("SilkSpaceY", SpinSpaceY->value());
        Int("SilkTransfer", TrackSilkTransfer->value());
    } catch (...) {
        // a settings file that cannot be written is ignored
    }
}

#include "effects/uPSAdjust.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffBitmapLib.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterRows.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The last previewed (hue, saturation, lightness) of kinds 1 and 2.
int LastH = 0, LastS = 0, LastL = 0;

AnsiString Triple(const char *Code, int A, int B, int C)
{
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%s,%d,%d,%d", Code, A, B, C);
    return Buffer;
}

} // namespace

void SendColorBalanceCommand(TBitmap &Bitmap, int Hue, int Saturation, int Lightness)
{
    HostImageCommand(Bitmap, Triple("4", Hue, Saturation, Lightness));
}

void KeepColorRow(TBitmap &Changed, TBitmap &Original, int Row)
{
    if (Row < 1 || Row > 3 || !EffIs24(Changed) || !EffIs24(Original) || Changed.Width() != Original.Width() ||
        Changed.Height() != Original.Height())
        return;
    const int Kept = 3 - Row; // byte of the channel that keeps the change: red 2, green 1, blue 0
    const TEffRows Dst = EffRows(Changed), Src = EffRows(Original);
    for (int Y = 0; Y < Dst.Height; ++Y) {
        uint8_t *P = Dst[Y];
        const uint8_t *O = Src[Y];
        for (int I = 0; I < Dst.Width * 3; ++I)
            if (I % 3 != Kept)
                P[I] = O[I];
    }
}

TfmPSAdjust::TfmPSAdjust(TBitmap &Source, int Kind)
    : TEffForm(QStringLiteral("fmPSAdjust"), QStringLiteral("Ovix"), 540, 450), FSource(Source), FKind(Kind)
{
    PanelSetup = new QWidget(Body);
    PanelSetup->setObjectName(QStringLiteral("PanelSetup"));
    cbbColor = new QComboBox(PanelSetup);
    cbbColor->setObjectName(QStringLiteral("cbbColor"));
    cbbColor->addItems({QStringLiteral("所有颜色"), QStringLiteral("红色"), QStringLiteral("绿色"), QStringLiteral("蓝色")});
    lblColor = NewLabel(QStringLiteral("lblColor"), QStringLiteral("颜　色："));
    lblH = NewLabel(QStringLiteral("lblH"), QStringLiteral("色　调："));
    lblS = NewLabel(QStringLiteral("lblS"), QStringLiteral("饱和度："));
    lblLV = NewLabel(QStringLiteral("lblLV"), QStringLiteral("亮　度："));
    lblHValue = NewLabel(QStringLiteral("lblHValue"), QStringLiteral("0"));
    lblSValue = NewLabel(QStringLiteral("lblSValue"), QStringLiteral("0"));
    lblLVValue = NewLabel(QStringLiteral("lblLVValue"), QStringLiteral("0"));
    tbH = NewTrack(QStringLiteral("tbH"), -180, 180, 0);
    tbS = NewTrack(QStringLiteral("tbS"), -100, 100, 0, 5);
    tbLV = NewTrack(QStringLiteral("tbLV"), -100, 100, 0, 5);
    PanelPrompt = new TPanelZy(Body);
    PanelPrompt->setObjectName(QStringLiteral("PanelPrompt"));
    PanelPrompt->setFrameShape(QFrame::Box);
    auto *PromptText = new QLabel(QStringLiteral("正在处理图像，请稍候..."), PanelPrompt);
    PromptText->setObjectName(QStringLiteral("lblPrompt"));
    (new QVBoxLayout(PanelPrompt))->addWidget(PromptText, 0, Qt::AlignCenter);
    PanelPrompt->hide();
    NewPreviewPanel(449, 294);
    btnOK = NewButton(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"));
    btnCancel = NewButton(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    btnOK->setDefault(true);

    auto *Grid = new QGridLayout(PanelSetup);
    Grid->addWidget(lblColor, 0, 0);
    Grid->addWidget(cbbColor, 0, 1, Qt::AlignLeft);
    const struct {
        QLabel *Caption;
        QSlider *Track;
        QLabel *Value;
    } Rows[] = {{lblH, tbH, lblHValue}, {lblS, tbS, lblSValue}, {lblLV, tbLV, lblLVValue}};
    int Row = 1;
    for (const auto &R : Rows) {
        R.Caption->setParent(PanelSetup);
        R.Track->setParent(PanelSetup);
        R.Value->setParent(PanelSetup);
        R.Value->setMinimumWidth(40);
        Grid->addWidget(R.Caption, Row, 0);
        Grid->addWidget(R.Track, Row, 1);
        Grid->addWidget(R.Value, Row, 2);
        ++Row;
    }
    Grid->setColumnStretch(1, 1);

    switch (Kind) {
    case 1:
        SetCaption(QStringLiteral("Ovix 色调/饱和度"));
        break;
    case 2:
        SetCaption(QStringLiteral("Ovix HSV 调节"));
        lblLV->setText(QStringLiteral("明　度："));
        break;
    case 3: {
        SetCaption(QStringLiteral("Ovix 阈值"));
        lblH->setText(QStringLiteral("阈　值："));
        {
            const QSignalBlocker Block(tbH);
            tbH->setRange(0, 255);
            tbH->setValue(128);
        }
        lblHValue->setText(QStringLiteral("128"));
        for (QWidget *W : std::initializer_list<QWidget *>{lblColor, cbbColor, lblS, tbS, lblSValue, lblLV, tbLV,
                                                           lblLVValue})
            W->hide();
        PanelSetup->setFixedHeight(72);
        resize(width(), height() - 60);
        break;
    }
    case 6:
        SetCaption(QStringLiteral("Ovix 色彩平衡"));
        lblColor->hide();
        cbbColor->hide();
        lblH->setText(QStringLiteral("红"));
        lblS->setText(QStringLiteral("绿"));
        lblLV->setText(QStringLiteral("蓝"));
        for (QSlider *Track : {tbH, tbS, tbLV}) {
            const QSignalBlocker Block(Track);
            Track->setRange(-100, 100);
            Track->setValue(0);
        }
        break;
    default:
        break;
    }

    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(PanelSetup);
    Layout->addWidget(PanelPrompt);
    Layout->addWidget(PanelAfter, 0, Qt::AlignHCenter);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    Layout->addLayout(Buttons);

    for (QSlider *Track : {tbH, tbS, tbLV})
        connect(Track, &QSlider::valueChanged, this, [this] { PreviewChange(false); });
    connect(cbbColor, &QComboBox::currentIndexChanged, this, [this] { PreviewChange(true); });
    connect(btnOK, &QPushButton::clicked, this, &TfmPSAdjust::btnOKClick);

    // The preview starts unchanged, so the remembered triple starts neutral.
    LastH = LastS = LastL = 0;
    ApplyEffSkin();
    FitPreviewBitmap(FSource, FPreviewSource, *ImageAfterChange, *PanelAfter);
    if (FKind == 3)
        PreviewChange(true);
}

void TfmPSAdjust::Apply(TBitmap &Bitmap)
{
    const int H = tbH->value(), S = tbS->value(), L = tbLV->value();
    switch (FKind) {
    case 1:
        AdjustHueSaturationLightness(Bitmap, H, S, L);
        break;
    case 2:
        HostImageCommand(Bitmap, Triple("5", H, S, L));
        break;
    case 3:
        ThresholdToTwoColors(Bitmap, uint8_t(H), 255, 255, 255, 0, 0, 0);
        break;
    case 6:
        AdjustHueSatLight(Bitmap, H, S, L);
        break;
    default:
        break;
    }
}

void TfmPSAdjust::PreviewChange(bool Force)
{
    const int H = tbH->value(), S = tbS->value(), L = tbLV->value();
    lblHValue->setText(SignedText(H));
    lblSValue->setText(SignedText(S));
    lblLVValue->setText(SignedText(L));
    if (FKind == 1 || FKind == 2) {
        if (!Force && H == LastH && S == LastS && L == LastL)
            return;
        LastH = H;
        LastS = S;
        LastL = L;
    }
    FPreview.Assign(FPreviewSource);
    Apply(FPreview);
    if (FKind == 1 || FKind == 2)
        KeepColorRow(FPreview, FPreviewSource, cbbColor->currentIndex());
    ShowPreviewBitmap(*ImageAfterChange, FPreview);
}

void TfmPSAdjust::btnOKClick()
{
    if (FKind != 3 && tbH->value() == 0 && tbS->value() == 0 && tbLV->value() == 0) {
        SetModalResult(mrCancel);
        return;
    }
    SendWaitText(FSource, "", QStringLiteral("正在进行图像调整，请稍候..."));
    if (FKind == 1 || FKind == 2) {
        PanelPrompt->show();
        PanelPrompt->raise();
        TBitmap Original;
        Original.Assign(FSource);
        Apply(FSource);
        KeepColorRow(FSource, Original, cbbColor->currentIndex());
    } else {
        Apply(FSource);
    }
    SetModalResult(mrOk);
}

bool ShowPSAdjustDialog(TBitmap &Bitmap, int Kind)
{
    try {
        TfmPSAdjust Form(Bitmap, Kind);
        return Form.ShowModal() == mrOk;
    } catch (...) {
        return false;
    }
}

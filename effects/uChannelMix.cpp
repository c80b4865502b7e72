#include "effects/uChannelMix.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uEffFilterRows.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

void MixChannels(TBitmap &Bitmap, int Output, int Red, int Green, int Blue)
{
    if (!EffIs24(Bitmap))
        return;
    const TEffRows Rows = EffRows(Bitmap);
    EffForRows(Rows.Width, Rows.Height, [&](int Begin, int End) {
        for (int Y = Begin; Y < End; ++Y) {
            uint8_t *P = Rows[Y];
            for (int X = 0; X < Rows.Width; ++X, P += 3) {
                const int Sum = Red * P[2] + Green * P[1] + Blue * P[0];
                const uint8_t V = uint8_t((std::clamp(Sum, 0, 25500) * 655) >> 16);
                if (Output == 0)
                    P[0] = P[1] = P[2] = V;
                else if (Output >= 1 && Output <= 3)
                    P[3 - Output] = V;
            }
        }
    });
}

TfmChannelMix::TfmChannelMix(TBitmap &Source)
    : TEffForm(QStringLiteral("fmChannelMix"), QStringLiteral("Ovix 通道混合器"), 618, 350), FSource(Source)
{
    cbSelColor = new QComboBox(Body);
    cbSelColor->setObjectName(QStringLiteral("cbSelColor"));
    cbSelColor->addItems({QStringLiteral("灰度"), QStringLiteral("红色"), QStringLiteral("绿色"), QStringLiteral("蓝色")});
    cbSelColor->setCurrentIndex(1);
    auto *Group = new QGroupBox(QStringLiteral("源通道"), Body);
    Group->setObjectName(QStringLiteral("gbSource"));
    tbR = NewTrack(QStringLiteral("tbR"), -200, 200, 100);
    tbG = NewTrack(QStringLiteral("tbG"), -200, 200, 0);
    tbB = NewTrack(QStringLiteral("tbB"), -200, 200, 0);
    lblR = NewLabel(QStringLiteral("lblR"), QStringLiteral("100%"));
    lblG = NewLabel(QStringLiteral("lblG"), QStringLiteral("0%"));
    lblB = NewLabel(QStringLiteral("lblB"), QStringLiteral("0%"));
    auto *Grid = new QGridLayout(Group);
    const struct {
        const char *Caption;
        QSlider *Track;
        QLabel *Value;
    } Rows[] = {{"红色", tbR, lblR}, {"绿色", tbG, lblG}, {"蓝色", tbB, lblB}};
    int Row = 0;
    for (const auto &R : Rows) {
        Grid->addWidget(NewLabel(QStringLiteral("lblSrc%1").arg(Row), QString::fromUtf8(R.Caption)), Row * 2, 0);
        R.Value->setMinimumWidth(48);
        R.Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Grid->addWidget(R.Value, Row * 2, 1);
        Grid->addWidget(R.Track, Row * 2 + 1, 0, 1, 2);
        ++Row;
    }
    NewPreviewPanel(318, 291);
    QHBoxLayout *Buttons = NewResetOkCancel(btnReset, btnOK, btnCancel);
    auto *Output = new QHBoxLayout;
    Output->addWidget(NewLabel(QStringLiteral("lblOutput"), QStringLiteral("输出通道")));
    Output->addWidget(cbSelColor, 1);
    LayOutBesidePreview(Output, Group, Buttons);

    for (QSlider *Track : {tbR, tbG, tbB})
        connect(Track, &QSlider::valueChanged, this, &TfmChannelMix::MixChange);
    connect(cbSelColor, &QComboBox::currentIndexChanged, this, &TfmChannelMix::MixChange);
    connect(btnReset, &QPushButton::clicked, this, &TfmChannelMix::btnResetClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmChannelMix::btnOKClick);
    ApplyEffSkin();
    FitPreviewBitmap(FSource, FPreviewSource, *ImageAfterChange, *PanelAfter);
    MixChange();
}

void TfmChannelMix::MixChange()
{
    lblR->setText(QStringLiteral("%1%").arg(tbR->value()));
    lblG->setText(QStringLiteral("%1%").arg(tbG->value()));
    lblB->setText(QStringLiteral("%1%").arg(tbB->value()));
    FPreview.Assign(FPreviewSource);
    MixChannels(FPreview, cbSelColor->currentIndex(), tbR->value(), tbG->value(), tbB->value());
    ShowPreviewBitmap(*ImageAfterChange, FPreview);
}

void TfmChannelMix::btnResetClick()
{
    {
        const QSignalBlocker B0(cbSelColor), B1(tbR), B2(tbG), B3(tbB);
        cbSelColor->setCurrentIndex(1);
        tbR->setValue(100);
        tbG->setValue(0);
        tbB->setValue(0);
    }
    MixChange();
}

void TfmChannelMix::btnOKClick()
{
    SendWaitText(FSource, "", QStringLiteral("正在进行通道混合处理，请稍候..."));
    MixChannels(FSource, cbSelColor->currentIndex(), tbR->value(), tbG->value(), tbB->value());
    SetModalResult(mrOk);
}

bool ShowChannelMixDialog(TBitmap &Bitmap)
{
    try {
        TfmChannelMix Form(Bitmap);
        return Form.ShowModal() == mrOk;
    } catch (...) {
        return false;
    }
}

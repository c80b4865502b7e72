#include "effects/uHistogram.h"

#include "core/ui/MyZyImage.h"
#include "effects/uEffBitmapLib.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The histogram picture: one column per level from x = 1, 120 rows.
constexpr int CurveWidth = 258, CurveHeight = 120;

} // namespace

TfmHistogram::TfmHistogram(TBitmap &Source)
    : TEffForm(QStringLiteral("fmHistogram"), QStringLiteral("Ovix直方图"), 386, 316), FSource(Source)
{
    cbChannel = new QComboBox(Body);
    cbChannel->setObjectName(QStringLiteral("cbChannel"));
    cbChannel->addItems({QStringLiteral("亮度"), QStringLiteral("红色"), QStringLiteral("绿色"), QStringLiteral("蓝色")});
    gbChannel = new QGroupBox(QStringLiteral("颜色通道 "), Body);
    gbChannel->setObjectName(QStringLiteral("gbChannel"));
    gbChannel->setMouseTracking(true);
    ImageCurve = new TZyImage(gbChannel);
    ImageCurve->setObjectName(QStringLiteral("ImageCurve"));
    ImageCurve->setFixedSize(CurveWidth, CurveHeight);
    ImageCurve->setMouseTracking(true);
    ImageDown = new TZyImage(gbChannel);
    ImageDown->setObjectName(QStringLiteral("ImageDown"));
    ImageDown->setFixedSize(256, 18);
    lblMax = NewLabel(QStringLiteral("lblMax"), QStringLiteral("255"));
    lblHalf = NewLabel(QStringLiteral("lblHalf"), QStringLiteral("127"));
    lblTotal = NewLabel(QStringLiteral("lblTotal"), QStringLiteral("总像素点："));
    lblLevel = NewLabel(QStringLiteral("lblLevel"), QStringLiteral("色阶："));
    lblCount = NewLabel(QStringLiteral("lblCount"), QStringLiteral("点数："));
    btnOK = NewButton(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"), mrCancel);
    btnOK->setDefault(true);

    auto *Group = new QGridLayout(gbChannel);
    auto *Scale = new QVBoxLayout;
    Scale->addWidget(lblMax, 0, Qt::AlignRight | Qt::AlignTop);
    Scale->addStretch();
    Scale->addWidget(lblHalf, 0, Qt::AlignRight);
    Scale->addStretch();
    Group->addLayout(Scale, 0, 0);
    Group->addWidget(ImageCurve, 0, 1);
    Group->addWidget(ImageDown, 1, 1, Qt::AlignLeft);
    auto *Info = new QHBoxLayout;
    Info->addWidget(lblTotal);
    Info->addWidget(lblLevel);
    Info->addWidget(lblCount);
    Group->addLayout(Info, 2, 0, 1, 2);

    auto *Layout = new QVBoxLayout(Body);
    auto *Top = new QHBoxLayout;
    Top->addWidget(cbChannel);
    Top->addStretch();
    Layout->addLayout(Top);
    Layout->addWidget(gbChannel);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Layout->addLayout(Buttons);

    ImageCurve->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int X, int) { ImageCurveMouseMove(X); };
    gbChannel->installEventFilter(this);
    connect(cbChannel, &QComboBox::currentIndexChanged, this, &TfmHistogram::cbChannelChange);
    ApplyEffSkin();
    cbChannelChange();
}

bool TfmHistogram::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == gbChannel && Event->type() == QEvent::MouseMove)
        GroupMouseMove();
    return TEffForm::eventFilter(Watched, Event);
}

void TfmHistogram::cbChannelChange()
{
    const int Channel = std::max(0, cbChannel->currentIndex());
    Counts.fill(0);
    if (EffIs24(FSource)) {
        const TEffRows Rows = EffRows(FSource);
        for (int Y = 0; Y < Rows.Height; ++Y) {
            const uint8_t *P = Rows[Y];
            for (int X = 0; X < Rows.Width; ++X, P += 3) {
                const int Level = Channel == 0 ? (P[0] + P[1] + P[2]) / 3 : P[3 - Channel];
                ++Counts[size_t(Level)];
            }
        }
    }
    const int64_t Max = *std::max_element(Counts.begin(), Counts.end());
    static const uint8_t Ink[4][3] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}; // B, G, R
    TBitmap &Curve = ImageCurve->Picture().Bitmap();
    Curve.SetPixelFormat(pf24bit);
    Curve.SetSize(CurveWidth, CurveHeight);
    for (int Y = 0; Y < CurveHeight; ++Y)
        std::fill_n(Curve.ScanLine(Y), CurveWidth * 3, uint8_t(255));
    if (Max > 0) {
        for (int I = 0; I < 256; ++I) {
            const int Top = EffRound(120 - double(Counts[size_t(I)]) * 120 / double(Max));
            // A line from (i + 1, 120) up to the top, its end point left out.
            for (int Y = CurveHeight - 1; Y > Top; --Y) {
                uint8_t *P = Curve.ScanLine(Y) + (I + 1) * 3;
                std::copy_n(Ink[Channel], 3, P);
            }
        }
    }
    RepaintZyImage(*ImageCurve);
    lblMax->setText(QString::number(Max));
    lblHalf->setText(QString::number(Max / 2));
    lblTotal->setText(QStringLiteral("总像素点：%1").arg(int64_t(FSource.Width()) * FSource.Height()));

    TBitmap &Bar = ImageDown->Picture().Bitmap();
    Bar.SetPixelFormat(pf24bit);
    Bar.SetSize(256, 18);
    const int Rs = Channel == 0 || Channel == 1, Gs = Channel == 0 || Channel == 2, Bs = Channel == 0 || Channel == 3;
    DrawGradientBarH(Bar, 0, 0, 0, Rs, Gs, Bs, 18);
    RepaintZyImage(*ImageDown);
}

void TfmHistogram::ImageCurveMouseMove(int X)
{
    const int Level = std::clamp(X - 1, 0, 255);
    lblLevel->setText(QStringLiteral("色阶：%1").arg(Level));
    lblCount->setText(QStringLiteral("点数：%1").arg(Counts[size_t(Level)]));
}

void TfmHistogram::GroupMouseMove()
{
    lblLevel->setText(QStringLiteral("色阶："));
    lblCount->setText(QStringLiteral("点数："));
}

void ShowHistogramDialog(TBitmap &Bitmap)
{
    try {
        TfmHistogram Form(Bitmap);
        Form.ShowModal();
    } catch (...) {
    }
}

#include "effects/uGamma.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

std::array<uint8_t, 256> GammaTable(double Gamma)
{
    std::array<uint8_t, 256> Table{};
    for (int I = 0; I < 256; ++I)
        Table[size_t(I)] = uint8_t(std::min(255, EffRound(255 * std::pow(I / 255.0, 1 / Gamma) + 0.5)));
    return Table;
}

void ApplyGammaTable(TBitmap &Bitmap, const std::array<uint8_t, 256> &Table, int Channel)
{
    uint8_t Same[256];
    for (int I = 0; I < 256; ++I)
        Same[I] = uint8_t(I);
    EffApplyTables(Bitmap, Channel == 0 || Channel == 1 ? Table.data() : Same,
                   Channel == 0 || Channel == 2 ? Table.data() : Same,
                   Channel == 0 || Channel == 3 ? Table.data() : Same);
}

TfmGamma::TfmGamma(TBitmap &Source)
    : TEffForm(QStringLiteral("fmGamma"), QStringLiteral("Ovix Gamma修正"), 618, 346), FSource(Source)
{
    cbSelColor = new QComboBox(Body);
    cbSelColor->setObjectName(QStringLiteral("cbSelColor"));
    cbSelColor->addItems({QStringLiteral("全部颜色"), QStringLiteral("红色"), QStringLiteral("绿色"), QStringLiteral("蓝色")});
    auto *Group = new QGroupBox(QStringLiteral("源通道"), Body);
    Group->setObjectName(QStringLiteral("gbSource"));
    tbGamma = NewTrack(QStringLiteral("tbGamma"), 1, 100, 10);
    lblGamma = NewLabel(QStringLiteral("lblGamma"), QStringLiteral("1"));
    ImageGamma = new TZyImage(Group);
    ImageGamma->setObjectName(QStringLiteral("ImageGamma"));
    ImageGamma->setFixedSize(256, 128);
    auto *Grid = new QGridLayout(Group);
    Grid->addWidget(NewLabel(QStringLiteral("lblCaption"), QStringLiteral("Gamma修正")), 0, 0);
    Grid->addWidget(lblGamma, 0, 1, Qt::AlignRight);
    Grid->addWidget(tbGamma, 1, 0, 1, 2);
    Grid->addWidget(ImageGamma, 2, 0, 1, 2, Qt::AlignHCenter);
    NewPreviewPanel(320, 289);
    QHBoxLayout *Buttons = NewResetOkCancel(btnReset, btnOK, btnCancel);
    auto *Channel = new QHBoxLayout;
    Channel->addWidget(NewLabel(QStringLiteral("lblChannel"), QStringLiteral("颜色通道")));
    Channel->addWidget(cbSelColor, 1);
    LayOutBesidePreview(Channel, Group, Buttons);

    connect(tbGamma, &QSlider::valueChanged, this, &TfmGamma::GammaChange);
    connect(cbSelColor, &QComboBox::currentIndexChanged, this, &TfmGamma::GammaChange);
    connect(btnReset, &QPushButton::clicked, this, &TfmGamma::btnResetClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmGamma::btnOKClick);
    ApplyEffSkin();
    FitPreviewBitmap(FSource, FPreviewSource, *ImageAfterChange, *PanelAfter);
    GammaChange();
}

void TfmGamma::GammaChange()
{
    const double Gamma = tbGamma->value() / 10.0;
    lblGamma->setText(QString::asprintf("%.1f", Gamma));
    const auto Table = GammaTable(Gamma);
    TBitmap &Graph = ImageGamma->Picture().Bitmap();
    Graph.SetPixelFormat(pf24bit);
    Graph.SetSize(256, 128);
    {
        QImage Image(256, 128, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter Painter(&Image);
        Painter.setPen(Qt::black);
        QPoint Last(0, 128);
        for (int I = 0; I < 256; ++I) {
            const QPoint Next(I, 128 - Table[size_t(I)] / 2);
            Painter.drawLine(Last, Next);
            Last = Next;
        }
        Painter.end();
        Graph.FromQImage(Image);
        Graph.SetPixelFormat(pf24bit);
    }
    RepaintZyImage(*ImageGamma);
    FPreview.Assign(FPreviewSource);
    ApplyGammaTable(FPreview, Table, cbSelColor->currentIndex());
    ShowPreviewBitmap(*ImageAfterChange, FPreview);
}

void TfmGamma::btnResetClick()
{
    {
        const QSignalBlocker B0(cbSelColor), B1(tbGamma);
        cbSelColor->setCurrentIndex(0);
        tbGamma->setValue(10);
    }
    GammaChange();
}

void TfmGamma::btnOKClick()
{
    SendWaitText(FSource, "", QStringLiteral("正在进行Gamma调整，请稍候..."));
    ApplyGammaTable(FSource, GammaTable(tbGamma->value() / 10.0), cbSelColor->currentIndex());
    SetModalResult(mrOk);
}

bool ShowGammaDialog(TBitmap &Bitmap)
{
    try {
        TfmGamma Form(Bitmap);
        return Form.ShowModal() == mrOk;
    } catch (...) {
        return false;
    }
}

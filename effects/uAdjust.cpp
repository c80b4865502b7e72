#include "effects/uAdjust.h"

#include "core/ui/MyZyImage.h"
#include "processing/effects/uEffFilterLevels.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

TfmAdjust::TfmAdjust(TBitmap &Source)
    : TEffForm(QStringLiteral("fmAdjust"), QStringLiteral("Ovix 亮度/对比度/饱和度"), 560, 495, 15131619),
      FSource(Source)
{
    PageControl1 = new QTabWidget(Body);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *Page = new QWidget;
    Page->setObjectName(QStringLiteral("tsAdjust"));
    auto *Grid = new QGridLayout(Page);
    cbbColor = new QComboBox(Page);
    cbbColor->setObjectName(QStringLiteral("cbbColor"));
    cbbColor->addItems({QStringLiteral("全部颜色"), QStringLiteral("红色"), QStringLiteral("绿色"),
                        QStringLiteral("蓝色")});
    tbLight = NewTrack(QStringLiteral("tbLight"), -255, 255, 0);
    tbContrast = NewTrack(QStringLiteral("tbContrast"), -255, 255, 0);
    tbSaturation = NewTrack(QStringLiteral("tbSaturation"), 0, 510, 255);
    lblLight = NewLabel(QStringLiteral("lblLight"), QStringLiteral("0"));
    lblContrast = NewLabel(QStringLiteral("lblContrast"), QStringLiteral("0"));
    lblSaturation = NewLabel(QStringLiteral("lblSaturation"), QStringLiteral("0"));
    Grid->addWidget(NewLabel(QStringLiteral("Label1"), QStringLiteral("颜色通道：")), 0, 0);
    Grid->addWidget(cbbColor, 0, 1);
    const struct {
        const char *Caption;
        QSlider *Track;
        QLabel *Value;
    } Rows[] = {{"亮　　度：", tbLight, lblLight},
                {"对 比 度：", tbContrast, lblContrast},
                {"饱 和 度：", tbSaturation, lblSaturation}};
    int Row = 1;
    for (const auto &R : Rows) {
        Grid->addWidget(NewLabel(QStringLiteral("Label%1").arg(Row + 1), QString::fromUtf8(R.Caption)), Row, 0);
        Grid->addWidget(R.Track, Row, 1);
        R.Value->setMinimumWidth(40);
        Grid->addWidget(R.Value, Row, 2);
        ++Row;
    }
    Grid->setColumnStretch(1, 1);
    PageControl1->addTab(Page, QStringLiteral("亮度/对比度/饱和度"));

    auto *Progress = new QWidget;
    Progress->setObjectName(QStringLiteral("tsProgress"));
    auto *ProgressLayout = new QVBoxLayout(Progress);
    ProgressLayout->addStretch();
    ProgressLayout->addWidget(NewLabel(QStringLiteral("lblProgress"), QStringLiteral("正在进行图像调整，请稍候。。。")));
    ProgressBar1 = new QProgressBar(Progress);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressLayout->addWidget(ProgressBar1);
    ProgressLayout->addStretch();
    PageControl1->addTab(Progress, QStringLiteral("进度"));
    PageControl1->setTabVisible(1, false);

    NewPreviewPanel(540, 330);
    QHBoxLayout *Buttons = NewResetOkCancel(btnReset, btnOK, btnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(PageControl1);
    Layout->addWidget(PanelAfter, 0, Qt::AlignHCenter);
    Layout->addLayout(Buttons);

    connect(cbbColor, &QComboBox::currentIndexChanged, this, [this] { TrackChange(false); });
    for (QSlider *Track : {tbLight, tbContrast, tbSaturation})
        connect(Track, &QSlider::valueChanged, this, [this] { TrackChange(true); });
    connect(btnReset, &QPushButton::clicked, this, &TfmAdjust::btnResetClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmAdjust::btnOKClick);
    FProgress.OnChange = [this](const TEffectProgress &P) {
        ProgressBar1->setMaximum(P.Max());
        ProgressBar1->setValue(P.Position());
    };

    ApplyEffSkin();
    FitPreviewBitmap(FSource, FPreviewSource, *ImageAfterChange, *PanelAfter);
}

void TfmAdjust::TrackChange(bool FromSlider)
{
    const int L = tbLight->value(), C = tbContrast->value(), S = tbSaturation->value();
    if (FromSlider && L == FLastLight && C == FLastContrast && S == FLastSaturation)
        return;
    lblLight->setText(SignedText(L));
    lblContrast->setText(SignedText(C));
    // Saturation runs 0..510 with 255 unchanged: shown from its middle.
    lblSaturation->setText(SignedText(S - 255));
    FPreview.Assign(FPreviewSource);
    if (L != 0 || C != 0 || S != 255)
        AdjustBrightContrastQuiet(FPreview, L, C, S, cbbColor->currentIndex());
    ShowPreviewBitmap(*ImageAfterChange, FPreview);
    FLastLight = L;
    FLastContrast = C;
    FLastSaturation = S;
}

void TfmAdjust::btnResetClick()
{
    const QSignalBlocker B1(tbLight), B2(tbContrast), B3(tbSaturation), B4(cbbColor);
    tbLight->setValue(0);
    tbContrast->setValue(0);
    tbSaturation->setValue(255);
    cbbColor->setCurrentIndex(0);
    TrackChange(false);
}

void TfmAdjust::btnOKClick()
{
    PageControl1->setTabVisible(1, true);
    PageControl1->setCurrentIndex(1);
    const int L = tbLight->value(), C = tbContrast->value(), S = tbSaturation->value();
    if (L == 0 && C == 0 && S == 255) {
        SetModalResult(mrCancel);
        return;
    }
    AdjustBrightContrast(FSource, L, C, S, cbbColor->currentIndex(), &FProgress);
    SetModalResult(mrOk);
}

bool ShowAdjustDialog(TBitmap &Bitmap)
{
    try {
        TfmAdjust Form(Bitmap);
        return Form.ShowModal() == mrOk;
    } catch (...) {
        return false;
    }
}

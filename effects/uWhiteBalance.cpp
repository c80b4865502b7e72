#include "effects/uWhiteBalance.h"

#include "core/uZyBaseLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZySkin.h"
#include "effects/uEffLibState.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int BoxWidth = 380, BoxHeight = 320;

QString PixelText(int X, int Y, int R, int G, int B)
{
    return QStringLiteral("X：%1　Y：%2　 红：%3　绿：%4　蓝：%5").arg(X).arg(Y).arg(R).arg(G).arg(B);
}

// The pixel (R, G, B) at (X, Y) of a 24-bit bitmap, clamped to the picture.
void PixelAt(TBitmap &Bitmap, int X, int Y, int &R, int &G, int &B)
{
    X = std::clamp(X, 0, Bitmap.Width() - 1);
    Y = std::clamp(Y, 0, Bitmap.Height() - 1);
    const uint8_t *P = Bitmap.ScanLine(Y) + X * 3;
    R = P[2];
    G = P[1];
    B = P[0];
}

QScrollArea *NewScrollBox(QWidget *Parent, const QString &Name, QWidget *&Box)
{
    auto *Scroll = new QScrollArea(Parent);
    Scroll->setObjectName(Name);
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setFixedSize(BoxWidth, BoxHeight);
    Box = new QWidget;
    Box->setObjectName(Name + QStringLiteral("Area"));
    Box->resize(BoxWidth, BoxHeight);
    Scroll->setWidget(Box);
    return Scroll;
}

} // namespace

// ---- RGB correction ---------------------------------------------------------------

TfmRGBAdj::TfmRGBAdj() : TEffForm(QStringLiteral("fmRGBAdj"), QStringLiteral("RGB 校正"), 459, 205)
{
    TrackR = NewTrack(QStringLiteral("TrackR"), 0, 255, 128, 5);
    TrackG = NewTrack(QStringLiteral("TrackG"), 0, 255, 128, 5);
    TrackB = NewTrack(QStringLiteral("TrackB"), 0, 255, 128, 5);
    lblR = NewLabel(QStringLiteral("lblR"), QStringLiteral("红：128"));
    lblG = NewLabel(QStringLiteral("lblG"), QStringLiteral("绿：128"));
    lblB = NewLabel(QStringLiteral("lblB"), QStringLiteral("蓝：128"));
    btnOK = NewButton(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"), mrOk);
    btnCancel = NewButton(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    btnOK->setDefault(true);
    auto *Grid = new QGridLayout(Body);
    int Row = 0;
    for (auto [Label, Track] : {std::pair{lblR, TrackR}, std::pair{lblG, TrackG}, std::pair{lblB, TrackB}}) {
        Label->setMinimumWidth(60);
        Grid->addWidget(Label, Row, 0);
        Grid->addWidget(Track, Row, 1, 1, 3);
        connect(Track, &QSlider::valueChanged, this, &TfmRGBAdj::TrackChange);
        ++Row;
    }
    Grid->setColumnStretch(1, 1);
    Grid->addWidget(btnOK, Row, 2);
    Grid->addWidget(btnCancel, Row, 3);
    ApplyEffSkin();
}

void TfmRGBAdj::SetReference(int R, int G, int B)
{
    const QSignalBlocker B1(TrackR), B2(TrackG), B3(TrackB);
    TrackR->setValue(255 - R);
    TrackG->setValue(255 - G);
    TrackB->setValue(255 - B);
    lblR->setText(QStringLiteral("红：%1").arg(TrackR->value()));
    lblG->setText(QStringLiteral("绿：%1").arg(TrackG->value()));
    lblB->setText(QStringLiteral("蓝：%1").arg(TrackB->value()));
}

int TfmRGBAdj::RefRed() const
{
    return 255 - TrackR->value();
}

int TfmRGBAdj::RefGreen() const
{
    return 255 - TrackG->value();
}

int TfmRGBAdj::RefBlue() const
{
    return 255 - TrackB->value();
}

void TfmRGBAdj::TrackChange()
{
    lblR->setText(QStringLiteral("红：%1").arg(TrackR->value()));
    lblG->setText(QStringLiteral("绿：%1").arg(TrackG->value()));
    lblB->setText(QStringLiteral("蓝：%1").arg(TrackB->value()));
    if (OnPreview)
        OnPreview(RefRed(), RefGreen(), RefBlue());
}

// ---- white balance ----------------------------------------------------------------

TfmWhiteBalance::TfmWhiteBalance(TBitmap &Source)
    : TEffForm(QStringLiteral("fmWhiteBalance"), QStringLiteral("白平衡点点通"), 826, 463), FSource(Source)
{
    auto *GroupSrc = new QGroupBox(QStringLiteral("原图"), Body);
    GroupSrc->setObjectName(QStringLiteral("gbSource"));
    auto *GroupDes = new QGroupBox(QStringLiteral("校正后效果"), Body);
    GroupDes->setObjectName(QStringLiteral("gbResult"));
    ScrollBox1 = NewScrollBox(GroupSrc, QStringLiteral("ScrollBox1"), BoxSrc);
    ScrollBox2 = NewScrollBox(GroupDes, QStringLiteral("ScrollBox2"), BoxDes);
    (new QVBoxLayout(GroupSrc))->addWidget(ScrollBox1);
    (new QVBoxLayout(GroupDes))->addWidget(ScrollBox2);
    ImageSrc = new TZyImage(BoxSrc);
    ImageSrc->setObjectName(QStringLiteral("ImageSrc"));
    ImageSrc->SetStretch(true);
    ImageSrc->setCursor(Qt::CrossCursor);
    ImageSrc->setMouseTracking(true);
    ImageDes = new TZyImage(BoxDes);
    ImageDes->setObjectName(QStringLiteral("ImageDes"));
    ImageDes->SetStretch(true);
    ImageDes->setMouseTracking(true);

    const QString Neutral = PixelText(0, 0, 128, 128, 128);
    Label1 = NewLabel(QStringLiteral("Label1"), Neutral);
    Label2 = NewLabel(QStringLiteral("Label2"), Neutral);
    PanelMove = new TPanelZy(Body);
    PanelMove->setObjectName(QStringLiteral("PanelMove"));
    PanelClick = new TPanelZy(Body);
    PanelClick->setObjectName(QStringLiteral("PanelClick"));
    for (TPanelZy *Panel : {PanelMove, PanelClick}) {
        Panel->setFixedSize(40, 22);
        Panel->setFrameShape(QFrame::Box);
        SetPanelColour(*Panel, 128, 128, 128);
    }
    btnZoomIn = NewButton(QStringLiteral("btnZoomIn"), QStringLiteral("+"));
    btnZoomIn->setToolTip(QStringLiteral("放大"));
    btnZoomOut = NewButton(QStringLiteral("btnZoomOut"), QStringLiteral("-"));
    btnZoomOut->setToolTip(QStringLiteral("缩小"));
    btnFit = NewButton(QStringLiteral("btnFit"), QStringLiteral("[ ]"));
    btnFit->setToolTip(QStringLiteral("自适应"));
    btnActual = NewButton(QStringLiteral("btnActual"), QStringLiteral("1:1"));
    btnActual->setToolTip(QStringLiteral("原图大小"));
    for (QPushButton *Button : {btnZoomIn, btnZoomOut, btnFit, btnActual})
        Button->setFixedWidth(36);
    btnHelp = NewButton(QStringLiteral("btnHelp"), QStringLiteral("帮助(&H)"));
    btnRGB = NewButton(QStringLiteral("btnRGB"), QStringLiteral("RGB 校正"));
    btnOK = NewButton(QStringLiteral("btnOK"), QStringLiteral("确定(&O)"), mrOk);
    btnCancel = NewButton(QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), mrCancel);
    btnOK->setDefault(true);

    auto *Layout = new QGridLayout(Body);
    Layout->addWidget(GroupSrc, 0, 0);
    Layout->addWidget(GroupDes, 0, 1);
    auto *LeftInfo = new QHBoxLayout;
    LeftInfo->addWidget(PanelMove);
    LeftInfo->addWidget(Label1, 1);
    auto *RightInfo = new QHBoxLayout;
    RightInfo->addWidget(PanelClick);
    RightInfo->addWidget(Label2, 1);
    Layout->addLayout(LeftInfo, 1, 0);
    Layout->addLayout(RightInfo, 1, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(btnHelp);
    Buttons->addWidget(btnRGB);
    Buttons->addSpacing(12);
    for (QPushButton *Button : {btnZoomIn, btnZoomOut, btnFit, btnActual})
        Buttons->addWidget(Button);
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    Layout->addLayout(Buttons, 2, 0, 1, 2);

    ImageSrc->OnMouseDown = [this](TZyImage *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        ImageSrcMouseDown(X, Y);
    };
    ImageSrc->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int X, int Y) { ImageSrcMouseMove(X, Y); };
    ImageDes->OnMouseMove = [this](TZyImage *, Qt::KeyboardModifiers, int X, int Y) { ImageDesMouseMove(X, Y); };
    connect(btnZoomIn, &QPushButton::clicked, this, &TfmWhiteBalance::btnZoomInClick);
    connect(btnZoomOut, &QPushButton::clicked, this, &TfmWhiteBalance::btnZoomOutClick);
    connect(btnFit, &QPushButton::clicked, this, &TfmWhiteBalance::btnFitClick);
    connect(btnActual, &QPushButton::clicked, this, &TfmWhiteBalance::btnActualClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfmWhiteBalance::btnHelpClick);
    connect(btnRGB, &QPushButton::clicked, this, &TfmWhiteBalance::btnRGBClick);

    ApplyEffSkin();
    // The result side: the picture fitted into its box; the original beside
    // it at the same size and place.
    FitPreviewBitmap(FSource, FPreviewSource, *ImageDes, *BoxDes);
    ImageSrc->Picture().Bitmap().Assign(FSource);
    ImageSrc->setGeometry(ImageDes->geometry());
}

QPoint TfmWhiteBalance::SourcePoint(const QWidget &Control, int X, int Y) const
{
    const int W = FSource.Width(), H = FSource.Height();
    const int Px = std::clamp(EffRound(double(W) / std::max(1, Control.width()) * X), 0, W - 1);
    const int Py = std::clamp(EffRound(double(H) / std::max(1, Control.height()) * Y), 0, H - 1);
    return {Px, Py};
}

void TfmWhiteBalance::Preview(int R, int G, int B)
{
    FPreview.Assign(FPreviewSource);
    WhiteBalanceByColor(FPreview, uint8_t(R), uint8_t(G), uint8_t(B));
    ShowPreviewBitmap(*ImageDes, FPreview);
}

void TfmWhiteBalance::ImageSrcMouseDown(int X, int Y)
{
    if (FSource.Empty())
        return;
    const QPoint P = SourcePoint(*ImageSrc, X, Y);
    PixelAt(FSource, P.x(), P.y(), RefRed, RefGreen, RefBlue);
    SetPanelColour(*PanelClick, RefRed, RefGreen, RefBlue);
    Preview(RefRed, RefGreen, RefBlue);
}

void TfmWhiteBalance::ImageSrcMouseMove(int X, int Y)
{
    if (FSource.Empty())
        return;
    const QPoint P = SourcePoint(*ImageSrc, X, Y);
    int R, G, B;
    PixelAt(FSource, P.x(), P.y(), R, G, B);
    SetPanelColour(*PanelMove, R, G, B);
    Label1->setText(PixelText(P.x(), P.y(), R, G, B));
}

void TfmWhiteBalance::ImageDesMouseMove(int X, int Y)
{
    TBitmap &Shown = ImageDes->Picture().Bitmap();
    if (FSource.Empty() || Shown.Empty())
        return;
    const QPoint P = SourcePoint(*ImageDes, X, Y);
    int R, G, B;
    PixelAt(Shown, X, Y, R, G, B);
    Label2->setText(PixelText(P.x(), P.y(), R, G, B));
}

double TfmWhiteBalance::Zoom() const
{
    return FSource.Empty() ? 1.0 : double(ImageSrc->width()) / FSource.Width();
}

void TfmWhiteBalance::SetZoom(double Scale)
{
    if (FSource.Empty())
        return;
    Scale = std::clamp(Scale, 0.05, 5.0);
    const int W = std::max(1, EffRound(FSource.Width() * Scale));
    const int H = std::max(1, EffRound(FSource.Height() * Scale));
    const int X = std::max(0, (BoxWidth - W) / 2), Y = std::max(0, (BoxHeight - H) / 2);
    BoxSrc->resize(std::max(BoxWidth, X + W), std::max(BoxHeight, Y + H));
    ImageSrc->setGeometry(X, Y, W, H);
}

void TfmWhiteBalance::btnZoomInClick()
{
    SetZoom(Zoom() * 1.2);
}

void TfmWhiteBalance::btnZoomOutClick()
{
    SetZoom(Zoom() * 5 / 6);
}

void TfmWhiteBalance::btnFitClick()
{
    if (!FSource.Empty())
        SetZoom(double(ImageDes->width()) / FSource.Width());
}

void TfmWhiteBalance::btnActualClick()
{
    SetZoom(1);
}

void TfmWhiteBalance::btnHelpClick()
{
    ShowEffectMessage(QStringLiteral("在原图上移动鼠标到一个应该是白色、灰色或黑色的位置，点击鼠标左键，\n\n"
                                     "观察右边校正后结果，效果理想后确定应用"));
}

void TfmWhiteBalance::btnRGBClick()
{
    TfmRGBAdj Form;
    Form.setParent(this, Form.windowFlags());
    Form.SetReference(RefRed, RefGreen, RefBlue);
    Form.OnPreview = [this](int R, int G, int B) { Preview(R, G, B); };
    if (Form.ShowModal() == mrOk) {
        RefRed = Form.RefRed();
        RefGreen = Form.RefGreen();
        RefBlue = Form.RefBlue();
        SetPanelColour(*PanelClick, RefRed, RefGreen, RefBlue);
    }
    Preview(RefRed, RefGreen, RefBlue);
}

namespace {

bool IsNeutral(const TfmWhiteBalance &Form)
{
    return Form.RefRed == 128 && Form.RefGreen == 128 && Form.RefBlue == 128;
}

} // namespace

bool ShowWhiteBalanceDialog(TBitmap &Bitmap)
{
    try {
        TfmWhiteBalance Form(Bitmap);
        if (Form.ShowModal() != mrOk)
            return false;
        if (!IsNeutral(Form)) {
            SendWaitText(Bitmap, "60000", QStringLiteral("正在进行图像调整，请稍候..."));
            WhiteBalanceByColor(Bitmap, uint8_t(Form.RefRed), uint8_t(Form.RefGreen), uint8_t(Form.RefBlue));
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool PickWhiteBalanceColor(const QString &FileName, AnsiString &ColourText)
{
    ColourText.clear();
    try {
        TBitmap Picture;
        if (!HostLoadImage(Picture, FileName))
            return false;
        TfmWhiteBalance Form(Picture);
        if (Form.ShowModal() != mrOk || IsNeutral(Form))
            return false;
        ColourText = ColorToString(TColor(Form.RefRed | Form.RefGreen << 8 | Form.RefBlue << 16));
        return true;
    } catch (...) {
        ColourText.clear();
        return false;
    }
}

#include "viewer/tools/uBrushTool.h"

#include "core/ui/uZySkin.h"
#include "platform/forms/Named.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>


TBrushToolForm::TBrushToolForm(TBitmap &Source, int RadiusStep, QWidget *Parent) : TForm(Parent), FSource(Source)
{
    setWindowModality(Qt::ApplicationModal);
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Row = new QHBoxLayout(Central);

    auto *Left = new QVBoxLayout;
    PixKitV = Named(new TBrushView(Central), "PixKitV");
    TColor Base = clGray, Light = clGray, Contrast = clGray;
    GetSkinPanelColors(Base, Light, Contrast);
    PixKitV->SetBackground(Base);
    Left->addWidget(PixKitV, 1);
    auto *ZoomRow = new QHBoxLayout;
    ZoomRow->addWidget(new QLabel(QStringLiteral("显示比例："), Central));
    cbScale = Named(new QComboBox(Central), "cbScale");
    cbScale->setEditable(true);
    for (int Z : {10, 25, 50, 60, 75, 100, 150, 200, 300, 500, 1000})
        cbScale->addItem(QString::number(Z));
    cbScale->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), cbScale));
    ZoomRow->addWidget(cbScale);
    ZoomRow->addWidget(new QLabel(QStringLiteral("%"), Central));
    BtnBest = Named(new QPushButton(QStringLiteral("最佳显示"), Central), "BtnBest");
    BtnOriSize = Named(new QPushButton(QStringLiteral("1:1"), Central), "BtnOriSize");
    BtnZoomIn = Named(new QPushButton(QStringLiteral("+"), Central), "BtnZoomIn");
    BtnZoomOut = Named(new QPushButton(QStringLiteral("-"), Central), "BtnZoomOut");
    for (QPushButton *B : {BtnBest, BtnOriSize, BtnZoomIn, BtnZoomOut})
        ZoomRow->addWidget(B);
    ZoomRow->addStretch(1);
    Left->addLayout(ZoomRow);
    Row->addLayout(Left, 1);

    auto *Right = new QWidget(Central);
    Right->setFixedWidth(240);
    FTools = new QVBoxLayout(Right);
    FTools->setContentsMargins(4, 0, 0, 0);
    auto *Kind = new QHBoxLayout;
    BtnColor = Named(new QToolButton(Right), "BtnColor");
    BtnEraser = Named(new QToolButton(Right), "BtnEraser");
    BtnEraser->setText(QStringLiteral("橡皮擦"));
    auto *Group = new QButtonGroup(this);
    for (QToolButton *B : {BtnColor, BtnEraser}) {
        B->setCheckable(true);
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        B->setMinimumWidth(100);
        Group->addButton(B);
        Kind->addWidget(B);
    }
    BtnColor->setChecked(true);
    FTools->addLayout(Kind);
    LabelRadius = Named(new QLabel(Right), "LabelRadius");
    FTools->addWidget(LabelRadius);
    tbRadius = Named(new QSlider(Qt::Horizontal, Right), "tbRadius");
    tbRadius->setRange(1, 100);
    tbRadius->setSingleStep(RadiusStep);
    tbRadius->setPageStep(RadiusStep);
    tbRadius->setValue(20);
    FTools->addWidget(tbRadius);
    auto *BlurRow = new QHBoxLayout;
    lblBlurAmount = Named(new QLabel(Right), "lblBlurAmount");
    lblValue = Named(new QLabel(Right), "lblValue");
    BlurRow->addWidget(lblBlurAmount);
    BlurRow->addStretch(1);
    BlurRow->addWidget(lblValue);
    FTools->addLayout(BlurRow);
    tbBlur = Named(new QSlider(Qt::Horizontal, Right), "tbBlur");
    tbBlur->setRange(1, 10);
    tbBlur->setValue(5);
    FTools->addWidget(tbBlur);
    Label4 = Named(new QLabel(Right), "Label4");
    Label4->setWordWrap(true);
    // Tools add their pages here; the buttons stay at the bottom.
    auto *Buttons = new QHBoxLayout;
    BtnReset = Named(new QPushButton(QStringLiteral("重置"), Right), "BtnReset");
    Button2 = Named(new QPushButton(QStringLiteral("确定(&O)"), Right), "Button2");
    BtnCancel = Named(new QPushButton(QStringLiteral("取消(&C)"), Right), "BtnCancel");
    SetCancelButton(BtnCancel);
    for (QPushButton *B : {BtnReset, Button2, BtnCancel})
        Buttons->addWidget(B);
    FTools->addStretch(1);
    FTools->addWidget(Label4);
    FTools->addLayout(Buttons);
    Row->addWidget(Right);

    connect(BtnBest, &QPushButton::clicked, this, [this] { BtnBestClick(); });
    connect(BtnOriSize, &QPushButton::clicked, this, [this] { BtnOriSizeClick(); });
    connect(BtnZoomIn, &QPushButton::clicked, this, [this] { Button4Click(true); });
    connect(BtnZoomOut, &QPushButton::clicked, this, [this] { Button4Click(false); });
    connect(cbScale, &QComboBox::currentTextChanged, this, [this] { cbScaleChange(); });
    connect(tbRadius, &QSlider::valueChanged, this, [this] { tbRadiusChange(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    PixKitV->OnZoomIn = [this](int Step) { PixKitVZoomIn(Step); };
    PixKitV->OnMouseDown = [this](Qt::MouseButton B, Qt::KeyboardModifiers M, QPoint P) { PixKitVMouseDown(B, M, P); };
    PixKitV->OnMouseUp = [this](QPoint P) { PixKitVMouseUp(P); };

    FWork.Assign(FSource);
    if (!FWork.Empty())
        FWork.SetPixelFormat(pf24bit);
    ShowWork();
}

void TBrushToolForm::SizeByScreen(QSize Screen)
{
    int W = 792, H = 553;
    if (Screen.width() > 1200)
        W = 1080;
    else if (Screen.width() > 1000)
        W = 950;
    if (Screen.height() > 800)
        H = 760;
    else if (Screen.height() > 700)
        H = 690;
    resize(W, H);
}

bool TBrushToolForm::EraserSelected() const { return BtnEraser->isChecked(); }

void TBrushToolForm::ApplyZoom(double Percent)
{
    if (!(Percent > 0))
        return;
    Percent = FitRequestedZoom(Percent, FWork.Empty() ? QSize() : QSize(FWork.Width(), FWork.Height()),
                               PixKitV->viewport()->size());
    PixKitV->SetZoom(Percent);
    {
        const QSignalBlocker Quiet(cbScale);
        cbScale->setCurrentText(QString::number(int(std::nearbyint(Percent))));
    }
    if (FReady)
        PrepareStamp(PixKitV->viewport()->rect().center());
}

void TBrushToolForm::BtnBestClick()
{
    ApplyZoom(BestZoom(QSize(FWork.Width(), FWork.Height()), PixKitV->viewport()->size()));
}

void TBrushToolForm::Button4Click(bool Up)
{
    const double Z = PixKitV->Zoom() * (Up ? 1.1 : 0.9);
    if (Z < 5 || Z > 1000)
        return;
    ApplyZoom(Z);
}

void TBrushToolForm::cbScaleChange()
{
    const int Value = cbScale->currentText().toInt();
    if (Value > 0)
        ApplyZoom(Value);
}

bool TBrushToolForm::ResizeBrushByCtrl(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos)
{
    if (!(Modifiers & Qt::ControlModifier))
        return false;
    FDrawState = 2;
    const int Step = tbRadius->singleStep();
    int Size = tbRadius->value();
    if (Button == Qt::LeftButton && Size < 100)
        Size = std::min(Size + Step, 100);
    else if (Button == Qt::RightButton && Size > 1)
        Size = std::max(Size - Step, 1);
    if (Size != tbRadius->value()) {
        {
            const QSignalBlocker Quiet(tbRadius);
            tbRadius->setValue(Size);
        }
        LabelRadius->setText(QStringLiteral("画笔大小：%1").arg(Size));
        PrepareStamp(Pos);
    }
    return true;
}

void TBrushToolForm::tbRadiusChange()
{
    LabelRadius->setText(QStringLiteral("画笔大小：%1").arg(tbRadius->value()));
    if (FReady)
        PrepareStamp(PixKitV->viewport()->rect().center());
}

void TBrushToolForm::Button2Click()
{
    PixKitV->HideOutline();
    FSource.Assign(FWork);
    SetModalResult(mrOk);
}

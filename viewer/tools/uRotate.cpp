#include "viewer/tools/uRotate.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZySkin.h"
#include "core/ui/uZyWaitWindow.h"
#include "platform/rtl/Rounding.h"
#include "processing/effects/uEffFilter.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const AnsiString Section = "Rotate";
QPointer<TfmRotate> Running;

} // namespace

// The preview: the turned preview bitmap at its zoom, centred, with the guide
// grid and the reference line of PaintBox1 over it.
class TRotatePreview : public QWidget {
public:
    explicit TRotatePreview(QWidget *Parent) : QWidget(Parent)
    {
        setCursor(Qt::CrossCursor);
        setMinimumSize(400, 300);
    }
    // The zoom follows the view's size (RotatePreviewZoom).
    void Show(const TBitmap &Bitmap, double Scale, TColor Back)
    {
        FImage = Bitmap.ToQImage();
        FScale = Scale;
        FBack = TColorToQColor(Back);
        update();
    }
    double Zoom() const { return RotatePreviewZoom(FImage.size(), FScale, size()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.fillRect(rect(), FBack);
        if (FImage.isNull())
            return;
        const double Z = Zoom();
        const QSize S(RoundEven(FImage.width() * Z / 100), RoundEven(FImage.height() * Z / 100));
        P.setRenderHint(QPainter::SmoothPixmapTransform, true);
        P.drawImage(QRect(QPoint((width() - S.width()) / 2, (height() - S.height()) / 2), S), FImage);
    }

private:
    QImage FImage;
    double FScale = 1;
    QColor FBack = Qt::white;
};

namespace {

// Grid and reference line over the preview; mouse goes to the dialog.
class TLineBox : public QWidget {
public:
    TLineBox(TfmRotate *Owner, QWidget *Parent) : QWidget(Parent), FOwner(Owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setPen(QPen(palette().color(QPalette::Button).darker(130), 1, Qt::DotLine));
        for (int I = 1; I <= 7; ++I) {
            const int Y = RoundEven(height() * I / 8.0), X = RoundEven(width() * I / 8.0);
            P.drawLine(0, Y, width(), Y);
            P.drawLine(X, 0, X, height());
        }
        if (FOwner->Dragging()) {
            P.setPen(QPen(QColor(0xFF, 0x80, 0x40), 2));
            P.drawLine(FOwner->LineStart(), FOwner->LineEnd());
        }
    }
    void mousePressEvent(QMouseEvent *E) override { FOwner->PaintBox1MouseDown(E->button(), E->pos()); }
    void mouseMoveEvent(QMouseEvent *E) override { FOwner->PaintBox1MouseMove(E->pos()); }
    void mouseReleaseEvent(QMouseEvent *E) override { FOwner->PaintBox1MouseUp(E->button(), E->pos()); }

private:
    TfmRotate *FOwner;
};

} // namespace

bool IsNoTurn(double Angle)
{
    return Angle == 0 || Angle == 360 || Angle == -360;
}

double AngleFromSkew(double D)
{
    if (std::abs(D) <= 0.1)
        return 0;
    return D >= 0 ? 360 - D : -D;
}

double AngleAfterLine(double Current, QPoint Start, QPoint End)
{
    double A = Current + LevelLineAngle(Start, End);
    if (A < 0)
        A += 360;
    if (A > 360)
        A -= 360;
    return A;
}

double RotatePreviewZoom(QSize Shown, double Scale, QSize View)
{
    const int W = Shown.width(), H = Shown.height();
    if (W <= 0 || H <= 0 || View.isEmpty())
        return 100;
    if (RoundEven(W * Scale) <= View.width() && RoundEven(H * Scale) <= View.height())
        return Scale * 100;
    const double F = std::min(double(View.height()) / H, double(View.width()) / W);
    if (W > View.width() || H > View.height())
        return F * 100;
    return std::min(F, Scale) * 100;
}

namespace {

// The exact turn (1 left, 2 half, 3 right) an angle of the dialog is; 0 for another.
int ExactTurnKind(double Angle)
{
    if (Angle < 0)
        Angle += 360;
    return Angle == 270 ? 1 : Angle == 90 ? 3 : Angle == 180 ? 2 : 0;
}

} // namespace

void ApplyFreeRotation(TBitmap &Bitmap, double Angle, TColor Fill, bool AutoCrop)
{
    if (Angle < 0)
        Angle += 360;
    // The exact turns keep a 32-bit picture's alpha.
    if (const int Kind = ExactTurnKind(Angle))
        TurnBitmapByKind(Bitmap, Kind);
    else {
        // Turned corners take the fill colour: the picture becomes 24-bit.
        Bitmap.SetPixelFormat(pf24bit);
        const int W = Bitmap.Width(), H = Bitmap.Height();
        TZyImageProc Proc;
        Proc.Rotate(Bitmap, Fill, 360 - Angle, 1);
        if (AutoCrop)
            Proc.CropToInnerRect(Bitmap, W, H, -Angle);
    }
}

TfmRotate::TfmRotate(TBitmap &Bitmap, const QString &IniFile, QWidget *Parent)
    : TForm(Parent), FBitmap(Bitmap), FIniFile(IniFile)
{
    setObjectName(QStringLiteral("fmRotate"));
    SetCaption(QStringLiteral("旋转图像"));
    auto *Central = new QWidget(this);
    setCentralWidget(Central);
    auto *Column = new QVBoxLayout(Central);

    PixKitView1 = new TRotatePreview(Central);
    PixKitView1->setObjectName(QStringLiteral("PixKitView1"));
    auto *Stack = new QVBoxLayout(PixKitView1);
    Stack->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new TLineBox(this, PixKitView1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    Stack->addWidget(PaintBox1);
    Column->addWidget(PixKitView1, 1);

    auto *AngleRow = new QHBoxLayout;
    AngleRow->addWidget(new QLabel(QStringLiteral("顺时针"), Central));
    SpinAngle = new QDoubleSpinBox(Central);
    SpinAngle->setObjectName(QStringLiteral("SpinAngle"));
    SpinAngle->setRange(-360, 360);
    SpinAngle->setSingleStep(0.1);
    SpinAngle->setDecimals(2);
    AngleRow->addWidget(SpinAngle);
    AngleRow->addWidget(new QLabel(QStringLiteral("度"), Central));
    SlideAngle = new QSlider(Qt::Horizontal, Central);
    SlideAngle->setObjectName(QStringLiteral("SlideAngle"));
    SlideAngle->setRange(-360, 360);
    SlideAngle->setSingleStep(5);
    SlideAngle->setPageStep(5);
    AngleRow->addWidget(SlideAngle, 1);
    auto Preset = [Central](const char *Name, const char *Caption, const char *Hint, int Tag) {
        auto *B = new QPushButton(QString::fromUtf8(Caption), Central);
        B->setObjectName(QString::fromLatin1(Name));
        B->setToolTip(QString::fromUtf8(Hint));
        ::SetTag(B, Tag);
        return B;
    };
    BtnLeft90 = Preset("BtnLeft90", "左转90°", "逆时针旋转90°", 270);
    BtnRight90 = Preset("BtnRight90", "右转90°", "顺时针旋转90°", 90);
    Btn180 = Preset("Btn180", "旋转180°", "旋转180°", 180);
    BtnAutoAngle = Preset("BtnAutoAngle", "自动计算", "自动计算倾斜角度", 0);
    for (QPushButton *B : {BtnLeft90, BtnRight90, Btn180, BtnAutoAngle})
        AngleRow->addWidget(B);
    Column->addLayout(AngleRow);

    auto *OptionRow = new QHBoxLayout;
    OptionRow->addWidget(new QLabel(QStringLiteral("填充色"), Central));
    PanelColor = new QPushButton(Central);
    PanelColor->setObjectName(QStringLiteral("PanelColor"));
    PanelColor->setFixedSize(48, 22);
    OptionRow->addWidget(PanelColor);
    cbAutoCrop = new QCheckBox(QStringLiteral("自动裁剪白边"), Central);
    cbAutoCrop->setObjectName(QStringLiteral("cbAutoCrop"));
    OptionRow->addWidget(cbAutoCrop);
    auto *Hint = new QGroupBox(QStringLiteral("使用提示"), Central);
    auto *HintRow = new QHBoxLayout(Hint);
    HintRow->addWidget(new QLabel(QStringLiteral("预览图中画水平或垂直参考线，即可自动计算出旋转角度"), Hint));
    OptionRow->addWidget(Hint, 1);
    Column->addLayout(OptionRow);

    auto *Buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("重置"), Central);
    Button1->setObjectName(QStringLiteral("Button1"));
    BtnOK = new QPushButton(QStringLiteral("确定"), Central);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("取消"), Central);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    Buttons->addWidget(Button1);
    Buttons->addStretch(1);
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    Column->addLayout(Buttons);
    resize(760, 600);

    connect(SpinAngle, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!FQuiet)
            SpinAngleChange();
    });
    // While the slider moves the field follows without a preview.
    connect(SlideAngle, &QSlider::valueChanged, this, [this](int V) {
        if (FQuiet)
            return;
        const bool Quiet = std::exchange(FQuiet, true);
        SpinAngle->setValue(V);
        FQuiet = Quiet;
        if (!SlideAngle->isSliderDown())
            SpinAngleChange();
    });
    connect(SlideAngle, &QSlider::sliderReleased, this, [this] {
        SpinAngle->setValue(SlideAngle->value());
        SpinAngleChange();
    });
    for (QPushButton *B : {BtnLeft90, BtnRight90, Btn180})
        connect(B, &QPushButton::clicked, this, [this, B] { SpinAngle->setValue(GetTag(B)); });
    connect(BtnAutoAngle, &QPushButton::clicked, this, [this] { BtnAutoAngleClick(); });
    connect(cbAutoCrop, &QCheckBox::clicked, this, [this] { SpinAngleChange(); });
    connect(PanelColor, &QPushButton::clicked, this, [this] { PanelColorClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

double TfmRotate::Angle() const
{
    return SpinAngle->value();
}

bool TfmRotate::AutoCrop() const
{
    return cbAutoCrop->isChecked();
}

bool TfmRotate::Prepare(QSize PreviewArea)
{
    int W = 0, H = 0;
    if (!FitGraphicSize(FBitmap, PreviewArea.width() * 3 / 2, PreviewArea.height() * 3 / 2, W, H) || W <= 0 ||
        H <= 0)
        return false;
    FPreview.SetPixelFormat(pf24bit);
    if (W == FBitmap.Width() && H == FBitmap.Height())
        FPreview.Assign(FBitmap);
    else
        SafeSmoothResize(FBitmap, FPreview, W, H, 1);
    FPreview.SetPixelFormat(pf24bit);
    FScale = double(FBitmap.Width()) / std::max(1, FPreview.Width());
    TColor Fill = clWhite;
    bool Crop = false;
    try {
        TmhQuickIni Ini(FIniFile);
        try {
            Fill = StringToColor(Ini.ReadString(Section, "bg", "clWhite"));
        } catch (...) {
        }
        Crop = Ini.ReadBool(Section, "AutoCrop", false);
    } catch (...) {
    }
    cbAutoCrop->setChecked(Crop);
    SetFillColor(Fill);
    return true;
}

void TfmRotate::SpinAngleChange()
{
    const double A = Angle();
    FShown.Assign(FPreview);
    if (!IsNoTurn(A)) {
        TZyImageProc Proc;
        Proc.Rotate(FShown, FFill, 360 - A, 2);
        const double Abs = std::abs(A);
        if (AutoCrop() && Abs != 90 && Abs != 180 && Abs != 270)
            Proc.CropToInnerRect(FShown, FPreview.Width(), FPreview.Height(), -A);
    }
    PixKitView1->Show(FShown, FScale, FFill);
    const QSignalBlocker Quiet(SlideAngle);
    SlideAngle->setValue(RoundEven(A));
}

void TfmRotate::BtnAutoAngleClick()
{
    TZyImageProc Proc;
    Proc.LoadGraphic(FPreview);
    const double D = Proc.DetectSkewAngle();
    Proc.ClearView();
    SpinAngle->setValue(AngleFromSkew(D));
}

void TfmRotate::SetFillColor(TColor Color)
{
    FFill = Color;
    PanelColor->setStyleSheet(QStringLiteral("background: %1;").arg(TColorToQColor(Color).name()));
    SpinAngleChange();
}

void TfmRotate::PanelColorClick()
{
    TColor Chosen = FFill;
    if (PickColor(FFill, Chosen))
        SetFillColor(Chosen);
}

void TfmRotate::Button1Click()
{
    cbAutoCrop->setChecked(true);
    {
        const bool Quiet = std::exchange(FQuiet, true);
        SpinAngle->setValue(0);
        FQuiet = Quiet;
    }
    SetFillColor(clWhite);
}

void TfmRotate::BtnOKClick()
{
    try {
        TmhQuickIni Ini(FIniFile);
        Ini.WriteString(Section, "bg", ColorToString(FFill));
        Ini.WriteBool(Section, "AutoCrop", AutoCrop());
    } catch (...) {
    }
    SetModalResult(IsNoTurn(Angle()) ? mrCancel : mrOk);
}

void TfmRotate::PaintBox1MouseDown(Qt::MouseButton Button, QPoint Pos)
{
    if (Button != Qt::LeftButton)
        return;
    FStart = FEnd = Pos;
    FDragging = true;
}

void TfmRotate::PaintBox1MouseMove(QPoint Pos)
{
    if (!FDragging)
        return;
    FEnd = Pos;
    PaintBox1->update();
}

void TfmRotate::PaintBox1MouseUp(Qt::MouseButton Button, QPoint Pos)
{
    if (Button != Qt::LeftButton)
        return;
    if (FDragging && Pos != FStart) {
        FEnd = Pos;
        SpinAngle->setValue(AngleAfterLine(Angle(), FStart, FEnd));
    }
    FDragging = false;
    FStart = FEnd = QPoint();
    PaintBox1->update();
}

TfmRotate *RotateDialog()
{
    return Running.data();
}

bool RotatePicture(const QString &FileName, TBitmap &Bitmap, int, int Kind, int *Turned)
{
    if (Turned)
        *Turned = 0;
    if (Kind >= 1 && Kind <= 5) {
        TurnBitmapByKind(Bitmap, Kind);
        if (Turned)
            *Turned = Kind;
        return true;
    }
    if (Bitmap.Empty())
        return false;
    // The dialog previews a 24-bit picture; the caller's picture (its depth and
    // alpha) changes only on OK.
    TBitmap Copy;
    const bool Plain = Bitmap.PixelFormat() == pf24bit;
    if (!Plain) {
        Copy.Assign(Bitmap);
        Copy.SetPixelFormat(pf24bit);
    }
    const QString Ini = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini");
    TfmRotate Dialog(Plain ? Bitmap : Copy, Ini);
    ApplySkin(&Dialog, true);
    Dialog.SetCaption(QStringLiteral("旋转图像 - ") + QFileInfo(FileName).fileName());
    if (!Dialog.Prepare(QSize(720, 440)))
        return false;
    Running = &Dialog;
    const bool Ok = Dialog.ShowModal() == mrOk;
    Running = nullptr;
    if (!Ok)
        return false;
    ShowWaitMessageIfLarge(Bitmap, WideToAnsi(QStringLiteral("正在进行“旋转”处理，请稍候...")), 800000);
    const double Angle = Dialog.Angle();
    try {
        ApplyFreeRotation(Bitmap, Angle, Dialog.FillColor(), Dialog.AutoCrop());
    } catch (...) {
        HideWaitMessage();
        return false;
    }
    HideWaitMessage();
    if (Turned)
        *Turned = ExactTurnKind(Angle);
    return true;
}

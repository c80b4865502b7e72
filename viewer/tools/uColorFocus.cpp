#include "viewer/tools/uColorFocus.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZySkin.h"
#include "viewer/tools/uRetouchLayers.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const TypeCaptions[4] = {"彩色棒", "背景虚化", "黑白背景虚化", "局部马赛克"};
const AnsiString FocusSection = "ClrFocus";

} // namespace

TColorFocusSettings LoadColorFocusSettings(const QString &IniFile)
{
    TColorFocusSettings S;
    try {
        TmhQuickIni Ini(IniFile);
        S.Radius = std::clamp(Ini.ReadInteger(FocusSection, "Radius", 20), 1, 100);
        S.Blur = std::clamp(Ini.ReadInteger(FocusSection, "Blur", 5), 1, 10);
    } catch (...) {
    }
    return S;
}

void SaveColorFocusSettings(const QString &IniFile, const TColorFocusSettings &S)
{
    try {
        TmhQuickIni Ini(IniFile);
        Ini.WriteInteger(FocusSection, "Radius", S.Radius);
        Ini.WriteInteger(FocusSection, "Blur", S.Blur);
    } catch (...) {
    }
}

TfmColorFocus::TfmColorFocus(TBitmap &Source, int Type, QWidget *Parent)
    : TBrushToolForm(Source, 3, Parent), FType(std::clamp(Type, 0, 3))
{
    setObjectName(QStringLiteral("fmColorFocus"));
    SetCaption(QStringLiteral("彩色焦点棒"));
    rgType = new QComboBox(this);
    rgType->setObjectName(QStringLiteral("rgType"));
    for (const char *C : TypeCaptions)
        rgType->addItem(QString::fromUtf8(C));
    rgType->hide();
    lblValue->setObjectName(QStringLiteral("LabelBlur"));
    LabelHint = Label4;
    Label4->setText(QStringLiteral("。在预览图上点击鼠标左键\r\n    着色或获得焦点\r\n。放大显示可进行精细调节\r\n。橡皮擦可擦除已着色内容"));

    {
        const QSignalBlocker Quiet(rgType);
        rgType->setCurrentIndex(FType);
    }
    rgTypeClick();
    SetCaption(QString::fromUtf8(TypeCaptions[FType]));

    connect(BtnColor, &QToolButton::clicked, this, [this] { rgColorClick(); });
    connect(BtnEraser, &QToolButton::clicked, this, [this] { rgColorClick(); });
    connect(BtnReset, &QPushButton::clicked, this, [this] { BtnResetClick(rsReset); });
    connect(tbBlur, &QSlider::valueChanged, this, [this] {
        tbBlurChange();
        if (!tbBlur->isSliderDown())
            tbBlurChanged();
    });
    connect(tbBlur, &QSlider::sliderReleased, this, [this] { tbBlurChanged(); });
}

void TfmColorFocus::FormCreate(const QString &IniFile)
{
    FIniFile = IniFile;
    const TColorFocusSettings S = LoadColorFocusSettings(IniFile);
    const QSignalBlocker A(tbRadius), B(tbBlur);
    tbRadius->setValue(S.Radius);
    tbBlur->setValue(S.Blur);
    tbRadiusChange();
    tbBlurChange();
    MakeMask(FMask, FWork.Width(), FWork.Height(), 255);
}

void TfmColorFocus::FormDestroy()
{
    if (!FIniFile.isEmpty())
        SaveColorFocusSettings(FIniFile, {tbRadius->value(), tbBlur->value()});
}

void TfmColorFocus::showEvent(QShowEvent *Event)
{
    TBrushToolForm::showEvent(Event);
    if (!FReady)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfmColorFocus::FormActivate()
{
    if (FReady)
        return;
    FReady = true;
    BtnBestClick();
    PrepareStamp(PixKitV->viewport()->rect().center());
    BtnResetClick(rsNone);
    if (!FMouseInstalled) {
        FMouseInstalled = true;
        PixKitV->OnMouseMove = [this](QPoint P) { PixKitVMouseMove(P); };
    }
    tbRadiusChange();
}

void TfmColorFocus::rgTypeClick()
{
    BtnColor->setText(QString::fromUtf8(FType == 0 ? "着色棒" : FType == 3 ? "马赛克" : "焦点棒"));
    lblBlurAmount->setText(QString::fromUtf8(FType == 3 ? "马赛克力度" : "背景模糊力度"));
    const bool Strength = FType != 0;
    tbBlur->setVisible(Strength);
    lblBlurAmount->setVisible(Strength);
    lblValue->setVisible(Strength);
}

const TBitmap &TfmColorFocus::PaintSource() const
{
    const bool Eraser = BtnEraser->isChecked();
    if (FType == 3)
        return Eraser ? FSource : FLayer;
    return Eraser ? FLayer : FSource;
}

void TfmColorFocus::rgColorClick()
{
    // The paint source follows the pressed button (PaintSource).
    PixKitV->HideOutline();
}

void TfmColorFocus::BuildLayer()
{
    const int Strength = tbBlur->value();
    BuildFocusLayer(FSource, FLayer, FType, Strength);
    if (FType != 3)
        FWork.Assign(FLayer);
    if (FType != 0)
        FLayerStrength = Strength;
}

void TfmColorFocus::BtnResetClick(TResetSender Sender)
{
    const QPoint Centre = mapToGlobal(rect().center());
    ShowSharedWaitNote(QStringLiteral("正在准备工作图层，请稍候..."), Centre.x(), Centre.y());
    PixKitV->HideOutline();
    try {
        if (Sender == rsReset) {
            FWork.Assign(FType == 3 ? FSource : FLayer);
            MakeMask(FMask, FWork.Width(), FWork.Height(), 255);
        } else if (Sender == rsNone) {
            BuildLayer();
            MakeMask(FMask, FWork.Width(), FWork.Height(), 255);
        } else {
            FWork.Assign(FSource);
            FWork.SetPixelFormat(pf24bit);
            BuildLayer();
            // The strokes again, with the new layer.
            RepaintStrokes(FWork, FType == 3 ? FLayer : FSource, FMask);
        }
    } catch (...) {
    }
    CloseSharedWaitNote();
    ShowWork();
}

void TfmColorFocus::tbBlurChange() { lblValue->setText(QString::number(tbBlur->value())); }

void TfmColorFocus::tbBlurChanged()
{
    if (!FReady || FType == 0)
        return;
    if (FLayerStrength > 0 && FLayerStrength != tbBlur->value())
        BtnResetClick(rsStrength);
}

void TfmColorFocus::PrepareStamp(QPoint Pos)
{
    const int ViewW = PixKitV->viewport()->width();
    const int C = RoundEven(double(ViewW) * tbRadius->value() / PixKitV->Zoom());
    MakeBrushStamp(FStamp, FocusStampSide(C), FocusStampPasses(C));
    PixKitV->ShowOutline(Pos, ViewW * tbRadius->value() / 100);
}

void TfmColorFocus::PaintFocusDab(QPoint Pos)
{
    const QPoint P = PixKitV->ToPicture(Pos);
    const int Half = RoundEven(FStamp.Width() / 2.0);
    ::PaintFocusDab(FWork, PaintSource(), FMask, FStamp, P.x() - Half, P.y() - Half, BtnEraser->isChecked());
    ShowWork();
}

void TfmColorFocus::PixKitVMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos)
{
    if (!FReady || ResizeBrushByCtrl(Button, Modifiers, Pos))
        return;
    FDrawState = 1;
    PaintFocusDab(Pos);
}

void TfmColorFocus::PixKitVMouseMove(QPoint Pos)
{
    PixKitV->ShowOutline(Pos, PixKitV->viewport()->width() * tbRadius->value() / 100);
    if (FDrawState == 1)
        PaintFocusDab(Pos);
}

void TfmColorFocus::PixKitVMouseUp(QPoint) { FDrawState = 0; }

bool ShowColorFocusDialog(TBitmap &Bitmap, int Type)
{
    if (Bitmap.Empty())
        return false;
    try {
        TfmColorFocus Form(Bitmap, Type);
        ApplySkin(&Form, true);
        Form.FormCreate(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini"));
        if (QScreen *S = QGuiApplication::primaryScreen())
            Form.SizeByScreen(S->size());
        const bool Ok = Form.ShowModal() == mrOk;
        Form.FormDestroy();
        return Ok;
    } catch (...) {
        return false;
    }
}

#pragma once
// Turning and flipping a picture: the fixed turns at once, any other angle
// through the free-angle dialog with a reduced preview, a fill colour for the
// uncovered corners, optional cropping of the white margins and a reference
// line drawn on the preview.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QSize>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class TRotatePreview;

// 0, 360 and -360 leave the picture as it is.
bool IsNoTurn(double Angle);
// The clockwise angle for a detected skew D (degrees): 0 within 0.1, else 360 - D
// for D >= 0, -D below.
double AngleFromSkew(double D);
// The angle after a reference line from Start to End was drawn at Current:
// Current plus the correction that makes the line level, kept in 0..360.
double AngleAfterLine(double Current, QPoint Start, QPoint End);
// The preview's zoom in percent: Shown x Scale when that fits into View,
// else fitted (never above Scale x 100 for a picture smaller than the view).
double RotatePreviewZoom(QSize Shown, double Scale, QSize View);
// Turns Bitmap clockwise by Angle degrees as OK does: -90/90/180/270 as exact
// turns, any other angle resampled (bicubic) on Fill, then, with AutoCrop,
// cut to the largest upright rectangle inside it. Ends 24-bit.
void ApplyFreeRotation(TBitmap &Bitmap, double Angle, TColor Fill, bool AutoCrop);

class TfmRotate : public TForm {
    Q_OBJECT
public:
    // Bitmap: the picture, changed only after OK (by RotatePicture).
    TfmRotate(TBitmap &Bitmap, const QString &IniFile, QWidget *Parent = nullptr);

    QDoubleSpinBox *SpinAngle;
    QSlider *SlideAngle;
    QPushButton *PanelColor;
    QCheckBox *cbAutoCrop;
    TRotatePreview *PixKitView1;
    QWidget *PaintBox1;
    QPushButton *BtnLeft90, *BtnRight90, *Btn180, *BtnAutoAngle, *Button1, *BtnOK, *BtnCancel;

    // Preview bitmap and scale; false for a picture without height.
    bool Prepare(QSize PreviewArea);
    void SpinAngleChange();
    void BtnAutoAngleClick();
    void PanelColorClick();
    void SetFillColor(TColor Color);
    void Button1Click();
    void BtnOKClick();
    // The reference line, in PaintBox1's pixels.
    void PaintBox1MouseDown(Qt::MouseButton Button, QPoint Pos);
    void PaintBox1MouseMove(QPoint Pos);
    void PaintBox1MouseUp(Qt::MouseButton Button, QPoint Pos);

    double Angle() const;
    TColor FillColor() const { return FFill; }
    bool AutoCrop() const;
    double Scale() const { return FScale; }
    const TBitmap &PreviewBitmap() const { return FPreview; }
    // The preview as it is shown (turned, cropped).
    const TBitmap &ShownPreview() const { return FShown; }
    bool Dragging() const { return FDragging; }
    QPoint LineStart() const { return FStart; }
    QPoint LineEnd() const { return FEnd; }

private:
    TBitmap &FBitmap;
    TBitmap FPreview, FShown;
    QString FIniFile;
    double FScale = 1;
    TColor FFill = clWhite;
    bool FDragging = false;
    bool FQuiet = false;
    QPoint FStart, FEnd;
};

// Kind 1 left, 2 half, 3 right turn, 4 mirror, 5 flip; any other kind opens
// the free-angle dialog (caption with FileName's name). True when the bitmap
// was changed; Turned (when given) then says which exact turn or flip (1 to
// 5) the bitmap took, 0 for another angle.
bool RotatePicture(const QString &FileName, TBitmap &Bitmap, int Reserved, int Kind, int *Turned = nullptr);
// The free-angle dialog while RotatePicture shows it (tests drive it), else null.
TfmRotate *RotateDialog();

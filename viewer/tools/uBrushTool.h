#pragma once
// What the two brush tools (portrait retouch, colour focus) share: the view
// with its zoom controls, the brush size and strength, brush and eraser, reset,
// OK and Cancel, the source and work pictures, the stamp and the mask.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "viewer/tools/uBrushView.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

class TBrushToolForm : public TForm {
    Q_OBJECT
public:
    // Source: the caller's 24-bit picture, changed only by OK.
    TBrushToolForm(TBitmap &Source, int RadiusStep, QWidget *Parent = nullptr);

    TBrushView *PixKitV;
    QComboBox *cbScale;
    QPushButton *BtnBest, *BtnOriSize, *BtnZoomIn, *BtnZoomOut;
    QSlider *tbRadius, *tbBlur;
    QLabel *LabelRadius, *lblBlurAmount, *lblValue, *Label4;
    QToolButton *BtnColor, *BtnEraser;
    QPushButton *BtnReset, *Button2, *BtnCancel;

    // Zoom: every request below 100 % is raised to the fitting zoom; the box
    // shows the result and the stamp is rebuilt.
    void ApplyZoom(double Percent);
    void BtnBestClick();
    void BtnOriSizeClick() { ApplyZoom(100); }
    // "+" (Up) and "-": times 1.1 or 0.9, ignored outside 5 to 1000 %.
    void Button4Click(bool Up);
    void cbScaleChange();
    void PixKitVZoomIn(int Step) { Button4Click(Step > 0); }
    // A press with Ctrl: the left button grows the brush by its step up to
    // 100, the right one shrinks it down to 1. True when Ctrl was held.
    bool ResizeBrushByCtrl(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos);
    void tbRadiusChange();
    // OK copies the work picture into the caller's bitmap.
    void Button2Click();
    void BtnCancelClick() { SetModalResult(mrCancel); }

    bool Ready() const { return FReady; }
    int DrawState() const { return FDrawState; }
    bool EraserSelected() const;
    TBitmap &Work() { return FWork; }
    const TBitmap &Mask() const { return FMask; }
    const TBitmap &Stamp() const { return FStamp; }
    // Shows the work picture again.
    void ShowWork() { PixKitV->ShowBitmap(FWork); }
    // Sizes the window by the screen (design client area 792 x 553).
    void SizeByScreen(QSize Screen);

    // Builds the stamp for the brush size and zoom, the cursor at Pos.
    virtual void PrepareStamp(QPoint Pos) = 0;
    virtual void PixKitVMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos) = 0;
    virtual void PixKitVMouseMove(QPoint Pos) = 0;
    virtual void PixKitVMouseUp(QPoint Pos) = 0;

protected:
    // The panel right of the view where each tool adds its controls.
    QVBoxLayout *FTools;
    TBitmap &FSource;
    TBitmap FWork, FStamp, FMask;
    bool FReady = false;
    int FDrawState = 0;  // 0 idle, 1 painting, 2 brush resizing
    bool FMouseInstalled = false;
};

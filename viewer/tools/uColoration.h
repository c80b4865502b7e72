#pragma once
// The portrait retouch window: hair dye and lip colour, red-eye removal, skin
// smoothing, whitening, spot removal, eye enlarging, face slimming and the
// restore brush. Most modes paint an effect layer in through an 8-bit mask;
// eye enlarging and face slimming are warp brushes; spot removal repairs the
// clicked point.
#include "platform/pixkit/PxBitmap.h"
#include "processing/effects/uZyCEffect.h"
#include "viewer/tools/uBrushTool.h"

#include <memory>

class QCheckBox;
class QStackedWidget;

// "Ovix2.ini" [Clration] for one settings suffix (mode -1 uses 0).
struct TColorationSettings {
    int Radius = 20;
    int Blur = 3;
    TColor Color = 0x506476;
    int HSL = 0;
    int HSLIdx = 0;
    bool SmoothWhite = true;
};
// The settings suffix of a mode.
int ColorationSuffix(int Mode);
TColorationSettings LoadColorationSettings(const QString &IniFile, int Mode);
// HSLIdx is written only for pages 0 and 5 (Page).
void SaveColorationSettings(const QString &IniFile, int Mode, int Page, const TColorationSettings &Settings);
// Notebook page of a mode (modes 0 and -1 open on page 5 when HSLIdx is 5).
int ColorationPage(int Mode, int HSLIdx);

class TfmColoration : public TBrushToolForm {
    Q_OBJECT
public:
    // Layer: for mode 8 the picture of the view window's file (else unused).
    TfmColoration(TBitmap &Source, int Mode, const TColorationSettings &Settings, QWidget *Parent = nullptr);
    ~TfmColoration() override;

    QStackedWidget *Notebook1;
    QWidget *PanelHair, *PanelLip;
    QLabel *PanelColor, *ImageHSL, *PixKitVSmall, *LabelHSL, *lblMin, *lblMax;
    QPushButton *Button1, *BtnToHue, *BtnToTint;
    QPushButton *BtnAutoTint, *BtnAutoHue, *BtnAutoSmooth, *BtnAutoWhite;
    QCheckBox *cbSmoothWhite;
    QSlider *SliderHSL;

    enum TResetSender { rsOther, rsReset };

    // The restore brush's layer (mode 8), set before the first activation.
    void SetRestoreLayer(const TBitmap &Layer);
    void FormActivate();
    TColorationSettings Settings() const;
    void rgTypeClick();
    void BtnResetClick(TResetSender Sender);
    void tbBlurChange();
    void tbBlurChanged();
    void Button1Click();
    void PanelClr0Click(TColor Color);
    // Page switch to 5 ("偏色笔") or 0 ("染色笔").
    void Button5Click(int Page);
    // Every one-click button: the whole picture takes the effect.
    void BtnAutoWhiteClick();
    void ImageHSLMouseDown(int X);
    void SliderHSLChange();
    void SliderHSLChanged();

    void PrepareStamp(QPoint Pos) override;
    void PixKitVMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos) override;
    void PixKitVMouseMove(QPoint Pos) override;
    void PixKitVMouseUp(QPoint Pos) override;
    void ApplyBrushAt(QPoint Pos);

    int Mode() const { return FMode; }
    int Page() const;
    int StrengthMax() const;
    const TBitmap &Effect() const { return FEffect; }
    const TBitmap &Base() const { return FBase; }
    // Arrows are drawn for a cursor of this size (0: none).
    int ArrowSize() const { return FArrowSize; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildEffect();
    void ResetMask();
    void StartWarp();
    void WarpToWork();
    void SetColor(TColor Color);
    void UpdateHuePreview();
    void PaintArrows(QPainter &P);
    int FMode;
    TColor FColor;
    TBitmap FEffect, FBase, FSmall;
    TPxBitmap FWarpTarget;
    std::unique_ptr<TZyCEffect> FWarp;
    bool FStroke = false;
    QPoint FLast;
    QPoint FArrowCentre;
    int FArrowSize = 0;
};

// True when confirmed; Bitmap then holds the retouched picture. FileName is
// the view window's file, used by the restore brush (mode 8).
bool ShowColorationDialog(TBitmap &Bitmap, int Mode, const QString &FileName = QString());

#pragma once
// The border extension dialog: margins on the four sides in pixels or
// percent, a colour or a tiled pattern as fill, an optional drop shadow, and
// a live preview on a reduced copy.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "viewer/tools/uExtendRender.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfmExtendBorder : public TForm {
    Q_OBJECT
public:
    // Graphic: the picture to extend, changed only by OK.
    explicit TfmExtendBorder(TBitmap &Graphic, QWidget *Parent = nullptr);

    QGroupBox *GroupSize, *GroupFill, *rgUnit, *PanelShadow;
    QSpinBox *SpinUp, *SpinDown, *SpinLeft, *SpinRight;
    QCheckBox *cbKeepSame, *cbShadow;
    QRadioButton *rbPixel, *rbPercent, *rbFillColor, *rbFillPic;
    QPushButton *PanelColor, *PanelPic, *PanelShadowClr;
    QSpinBox *SpinShadowRadius, *SpinShadowOfsX, *SpinShadowOfsY;
    QWidget *PanelPreview;
    QLabel *ImagePreview;
    QPushButton *btnOK, *btnCancel;

    void FormCreate(const QString &IniFile);
    // Writes the settings when the dialog was closed with OK.
    void FormDestroy();
    // Preview copy, pattern, ready, first preview.
    void Prepare();
    void rgUnitClick();
    void cbKeepSameClick(QObject *Sender);
    void SpinUpChange(QObject *Sender);
    void rbFillColorClick();
    // The fill colour (PanelColor) or the shadow colour (PanelShadowClr).
    void PanelColorClick(QObject *Sender);
    void SetPanelColor(QPushButton *Panel, TColor Color);
    void ImgFillClick();
    // Makes File the pattern picture (when it exists and differs).
    void SetPattern(const QString &File);
    void cbShadowClick();
    void btnOKClick();
    void RefreshPreview();

    TExtendSettings Settings() const;
    const TBitmap &PreviewPicture() const { return FPreviewPicture; }
    bool IsReady() const { return FReady; }

private:
    void SetMargins(int Up, int Down, int Left, int Right);
    TBitmap &FGraphic;
    TBitmap FPreviewCopy, FPreviewPicture, FPattern;
    TColor FFillClr = clWhite, FShadowClr = clBlack;
    QString FFillImg;
    QString FIniFile;
    int FUnit = 0;
    bool FReady = false;
};

// True when the picture was extended; Graphic then holds it (24-bit, new size).
bool ShowExtendBorderDialog(TBitmap &Graphic);

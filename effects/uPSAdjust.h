#pragma once
// One dialog for four adjustments: hue/saturation/lightness (kind 1), HSV
// through the host (2), threshold (3) and colour balance (6).
#include "effects/uEffForm.h"

class QComboBox;
class QPushButton;

class TfmPSAdjust : public TEffForm {
    Q_OBJECT
public:
    TfmPSAdjust(TBitmap &Source, int Kind);

    // A slider moved (Force false) or the colour row changed (Force true).
    void PreviewChange(bool Force);
    void btnOKClick();

    QComboBox *cbbColor;
    QLabel *lblColor, *lblH, *lblS, *lblLV, *lblHValue, *lblSValue, *lblLVValue;
    QSlider *tbH, *tbS, *tbLV;
    QWidget *PanelSetup;
    TPanelZy *PanelPrompt;
    QPushButton *btnOK, *btnCancel;

private:
    // Runs the kind's adjustment on Bitmap in place.
    void Apply(TBitmap &Bitmap);

    TBitmap &FSource;
    int FKind;
    TBitmap FPreviewSource;
    TBitmap FPreview;
};

// Kind 1, 2, 3 or 6; true when the adjustment was applied to Bitmap.
bool ShowPSAdjustDialog(TBitmap &Bitmap, int Kind);
// Sends "4,Hue,Saturation,Lightness" to the host for Bitmap.
void SendColorBalanceCommand(TBitmap &Bitmap, int Hue, int Saturation, int Lightness);
// Puts back the channels of Original that the colour row (1 red, 2 green,
// 3 blue) does not change; row 0 keeps the whole change.
void KeepColorRow(TBitmap &Changed, TBitmap &Original, int Row);

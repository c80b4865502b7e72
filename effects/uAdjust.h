#pragma once
// Brightness, contrast and saturation of the whole picture or one channel.
#include "effects/uEffForm.h"
#include "processing/effects/uEffFilter.h"

class QComboBox;
class QProgressBar;
class QPushButton;
class QTabWidget;

class TfmAdjust : public TEffForm {
    Q_OBJECT
public:
    explicit TfmAdjust(TBitmap &Source);

    // Slider or channel change: previews unless a slider moved to the values
    // already previewed.
    void TrackChange(bool FromSlider);
    void btnResetClick();
    void btnOKClick();

    QTabWidget *PageControl1;
    QComboBox *cbbColor;
    QSlider *tbLight, *tbContrast, *tbSaturation;
    QLabel *lblLight, *lblContrast, *lblSaturation;
    QProgressBar *ProgressBar1;
    QPushButton *btnReset, *btnOK, *btnCancel;

private:
    TBitmap &FSource;
    TBitmap FPreviewSource;
    TBitmap FPreview;
    TEffectProgress FProgress;
    int FLastLight = 1000, FLastContrast = 1000, FLastSaturation = 1000;
};

// True when the adjustment was applied to Bitmap.
bool ShowAdjustDialog(TBitmap &Bitmap);

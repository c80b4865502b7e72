#pragma once
// The channel mixer: one output channel (or grey) as a per-cent mix of the
// source's red, green and blue.
#include "effects/uEffForm.h"

class QComboBox;
class QPushButton;

class TfmChannelMix : public TEffForm {
    Q_OBJECT
public:
    explicit TfmChannelMix(TBitmap &Source);

    void MixChange();
    void btnResetClick();
    void btnOKClick();

    QComboBox *cbSelColor;
    QSlider *tbR, *tbG, *tbB;
    QLabel *lblR, *lblG, *lblB;
    QPushButton *btnReset, *btnOK, *btnCancel;

private:
    TBitmap &FSource;
    TBitmap FPreviewSource;
    TBitmap FPreview;
};

// Output 0 grey (all three channels), 1 red, 2 green, 3 blue:
// v = min(max(r x R + g x G + b x B, 0), 25500) x 655 >> 16, r, g, b in per cent.
void MixChannels(TBitmap &Bitmap, int Output, int Red, int Green, int Blue);
// True when the mix was applied to Bitmap.
bool ShowChannelMixDialog(TBitmap &Bitmap);

#pragma once
// Gamma correction of all channels or one, with the curve drawn.
#include "effects/uEffForm.h"

#include <array>
#include <cstdint>

class QComboBox;
class QPushButton;

class TfmGamma : public TEffForm {
    Q_OBJECT
public:
    explicit TfmGamma(TBitmap &Source);

    void GammaChange();
    void btnResetClick();
    void btnOKClick();

    QComboBox *cbSelColor;
    QSlider *tbGamma;
    QLabel *lblGamma;
    TZyImage *ImageGamma;
    QPushButton *btnReset, *btnOK, *btnCancel;

private:
    TBitmap &FSource;
    TBitmap FPreviewSource;
    TBitmap FPreview;
};

// T(i) = min(255, round(255 x (i / 255)^(1 / Gamma) + 0.5)).
std::array<uint8_t, 256> GammaTable(double Gamma);
// Maps all channels (Channel 0) or red, green, blue (1, 2, 3) through Table.
void ApplyGammaTable(TBitmap &Bitmap, const std::array<uint8_t, 256> &Table, int Channel);
// True when the correction was applied to Bitmap.
bool ShowGammaDialog(TBitmap &Bitmap);

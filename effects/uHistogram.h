#pragma once
// The histogram viewer: brightness or one channel of the whole picture.
#include "effects/uEffForm.h"

#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QPushButton;

class TfmHistogram : public TEffForm {
    Q_OBJECT
public:
    explicit TfmHistogram(TBitmap &Source);

    // Counts the channel's 256 levels and draws the histogram and the bar.
    void cbChannelChange();
    void ImageCurveMouseMove(int X);
    void GroupMouseMove();

    QComboBox *cbChannel;
    QGroupBox *gbChannel;
    TZyImage *ImageCurve, *ImageDown;
    QLabel *lblMax, *lblHalf, *lblTotal, *lblLevel, *lblCount;
    QPushButton *btnOK;
    std::array<int64_t, 256> Counts{};

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TBitmap &FSource;
};

// Shows the histogram of Bitmap; nothing is changed.
void ShowHistogramDialog(TBitmap &Bitmap);

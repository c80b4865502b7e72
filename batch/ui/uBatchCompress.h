#pragma once
// The resize action window "压缩": a size limit, a percentage or an exact
// size, and (outside combined schemes) the save quality, the JPEG file-size
// limit and EXIF. Settings in "Ovix2.ini" [BatCompress]. Main thread only.
#include "platform/forms/TForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TmhQuickIni;

class TfmBatchCompress : public TForm {
    Q_OBJECT
public:
    explicit TfmBatchCompress(QWidget *Parent = nullptr);

    QGroupBox *gbSize = nullptr;  // "图像大小"
    QRadioButton *rbMaxPixel = nullptr, *rbScale = nullptr, *rbPixel = nullptr;
    QComboBox *cbMaxSide = nullptr;
    QLineEdit *EditMaxPixel = nullptr, *EditScale = nullptr;
    QToolButton *BtnMaxSel = nullptr, *BtnScaleSel = nullptr;
    QSpinBox *SpinWidth = nullptr, *SpinHeight = nullptr;
    QGroupBox *gbQuality = nullptr;
    QSlider *JpegSlider = nullptr;
    QLabel *lblQuality = nullptr;
    QCheckBox *cbLimitSize = nullptr;
    QGroupBox *gbLimitSize = nullptr;
    QSpinBox *SpinLimitSize = nullptr, *SpinLimitQuality = nullptr;
    QCheckBox *rbSaveExif = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    void ReadSettings(TmhQuickIni &Ini);
    void WriteSettings(TmhQuickIni &Ini);
    // Combined schemes: no quality, limit or EXIF, caption "批量处理 - 缩放尺寸".
    void SetResizeOnly();
    bool ResizeOnly() const { return FResizeOnly; }
    // The size type's own controls enabled, the others not.
    void SizeTypeChange();
    void JpegSliderChange();
    QString ActionLine() const;

private:
    int SizeType() const;
    bool FResizeOnly = false;
};

// The resize action line; empty when cancelled. ResizeOnly for combined schemes.
QString ShowBatchCompressDialog(bool ResizeOnly);

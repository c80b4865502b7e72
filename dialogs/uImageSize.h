#pragma once
// The resize dialog with its file-size estimate.
#include "core/uZyDllExports.h"
#include "dialogs/uLibForm.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QRadioButton;

// Kept while the library is loaded.
struct TImageSizeState {
    int OrigWidth = 0, OrigHeight = 0;
    int Mode = 0; // 0 scale (%), 1 pixels, 2 inches, 3 centimetres
    int ScaleW = 100, ScaleH = 100;
    bool KeepScale = true;
    int DPI = 300;
    TOvixEstimateResizedSize EstimateFunc = nullptr;
    void *Graphic = nullptr;
    QString FileName;
};
extern TImageSizeState ImageSizeState;

class TfmImageSize : public TLibForm {
    Q_OBJECT
public:
    TfmImageSize();
    QRadioButton *rbScale, *rbPixel, *rbInch, *rbCM;
    QGroupBox *GroupBox1;
    QDoubleSpinBox *SpinWidth, *SpinHeight, *SpinDPI;
    QLabel *Label3, *Label4, *lblDPI;
    QComboBox *cbSelPix;
    QCheckBox *cbKeepScale;
    QComboBox *cbbConvertType;
    QPushButton *BtnOK, *BtnCancel, *BtnEvaluate, *Button1;
    int Answer = -1;

    // Fills the controls from the state and the settings (steps before showing).
    void InitFromState();
    // The target size in pixels in the current mode.
    void TargetSize(int &W, int &H) const;
    void rbModeClick(int Tag);
    void SpinChange(QDoubleSpinBox *Spin);
    void cbKeepScaleClick();
    void SpinDPIChange();
    void cbSelPixChange();
    void BtnEvaluateClick();
    void UpdateCaption();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetUnits(const QString &Unit);
    void SetDecimal(bool Decimal, double Step);
    bool FUpdating = false;
};

// "%.2f MB", "%.2f KB" or "%d Byte", each followed by a line break.
QString FormatEstimateSize(int64_t Size);
// 0 or 1 (the resampling) with the new size; -1 cancelled, -2 "批量压缩".
int ShowImageSizeDialog(TOvixEstimateResizedSize EstimateFunc, void *Graphic, const QString &FileName, int &Width,
                        int &Height);

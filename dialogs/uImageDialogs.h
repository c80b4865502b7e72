#pragma once
// The small image dialogs: new picture, print-size table, feather radius,
// cut-out preview and the degree slider.
#include "dialogs/uLibForm.h"
#include "platform/graphics/Graphics.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTableWidget;
class TBitmap;
class TPanelColor;
class TZyImage;

class TfmNewImgSet : public TLibForm {
    Q_OBJECT
public:
    TfmNewImgSet();
    QLineEdit *EditW, *EditH;
    QLabel *PanelColor;
    QPushButton *BtnOK, *BtnCancel;
    TColor Color = clWhite;
    void SetPanelColor(TColor Value);
    void PanelColorClick();
    void BtnOKClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
bool ShowNewImgSetDialog(int &Width, int &Height, TColor &Color);

class TfmPrintOutTable : public TLibForm {
    Q_OBJECT
public:
    TfmPrintOutTable();
    QTableWidget *StringGrid1;
    QPushButton *BtnCancel;
};
void ShowPrintOutTableDialog();

class TfmSetFeather : public TLibForm {
    Q_OBJECT
public:
    TfmSetFeather();
    QSpinBox *SpinFeatherValue;
    QPushButton *BtnOK, *BtnCancel;
};
int ShowSetFeatherDialog();

// The 660 x 500 preview: four quadrants (white, red, blue, black) with the
// 32-bit Bitmap blended by its alpha into the centre of each.
void BuildCropPreview(TBitmap &Bitmap, TBitmap &Preview);
class TfmCropPreview : public TLibForm {
    Q_OBJECT
public:
    TfmCropPreview();
    TZyImage *Image1;
};
void ShowCropPreviewDialog(TBitmap &Bitmap);

class TfmSetDegree : public TLibForm {
    Q_OBJECT
public:
    TfmSetDegree();
    QGroupBox *gbDegree;
    QSlider *TrackDegree;
    QPushButton *BtnOK, *BtnCancel;
    void TrackDegreeChange();
};
// The slider's value on OK, else -20000.
int SetFuncDegreeDialog(const QString &Caption, int Min, int Max, int Increment, int Value);

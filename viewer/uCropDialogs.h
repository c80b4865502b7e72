#pragma once
// The crop dialog (crop to any size, a ratio or a fixed pixel size) and the
// selection-size dialog of the view window's selection frame.
#include "platform/forms/TForm.h"

#include <QImage>
#include <QRect>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TBitmap;

// ---- crop settings: "Ovix2.ini" [Crop] ----
struct TCropSettings {
    int RectType = 0;  // 0 any size, 1 ratio, 2 fixed size
    int RatioW = 4, RatioH = 3;
    int FixW = 800, FixH = 600;
};
// Read with each value lowered to the picture's size (ratios at least 1).
TCropSettings LoadCropSettings(const QString &IniFile, int PictureWidth, int PictureHeight);
void SaveCropSettings(const QString &IniFile, const TCropSettings &Settings);
// Lowers the values to the picture's size.
void ClampCropSettings(TCropSettings &Settings, int PictureWidth, int PictureHeight);
// "800 * 600", "50*50": the number before "*" and the number in the up to 6
// characters after it; Default for what cannot be read.
QSize ParsePresetSize(const QString &Text, QSize Default);
// The pair turned to the picture's orientation.
QSize ToOrientation(QSize Pair, int PictureWidth, int PictureHeight);

// The crop dialog's picture with its selection (bitmap pixels).
class TCropView : public QWidget {
    Q_OBJECT
public:
    explicit TCropView(QWidget *Parent = nullptr);
    void SetImage(const QImage &Image);
    const QImage &Image() const { return FImage; }
    // Height to width; -1 free.
    void SetAspect(double Aspect) { FAspect = Aspect; }
    double Aspect() const { return FAspect; }
    bool HasSelection() const { return !FSel.isEmpty(); }
    QRect Selection() const { return FSel; }
    void SetSelection(const QRect &Rect);
    void ClearSelection();
    // Percent; 0 fits the view.
    void SetZoom(int Percent);
    double Scale() const;
    std::function<void()> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
    QRect ImageRect() const;
    QPoint ToImage(QPoint Pos) const;
    QImage FImage;
    QRect FSel;
    double FAspect = -1;
    int FZoom = 0;
    int FDrag = 0;  // 1 drawing, 2 moving
    QPoint FAnchor;
};

class TfmCrop : public TForm {
    Q_OBJECT
public:
    TfmCrop(const QImage &Picture, const TCropSettings &Settings, QWidget *Parent = nullptr);

    TCropView *PixKitView1;
    QToolButton *tBtnType1, *tBtnType2, *tBtnType3, *tBtnZoomIn, *tBtnZoomOut;
    QPushButton *tBtnOK, *tBtnCancel, *BtnExchWH, *BtnFastSet;
    QLabel *PanelType, *Label3, *Label6, *Panel3;
    QWidget *Panel2;
    QSpinBox *SpinW, *SpinH;
    QComboBox *cbbZoom;
    QMenu *PopFastSetRatioWH, *PopFastSetFixWH;
    // On the zoom-out button: one item per cbbZoom item, the current checked.
    QMenu *PopupZoom;

    TCropSettings Settings;
    // The cropped picture after OK.
    QImage Result;

    void tBtnType1Click(int Tag);
    void SpinWChange(QObject *Sender);
    void tBtnOKClick();
    void BtnExchWHClick();
    void cbbZoomChange();
    // A PopupZoom item: selects the list item of its index and applies it.
    void NFitClick(int Index);
    void ZoomStep(int Step);
    void FixPresetClick(const QString &Text);
    void RatioPresetClick(const QString &Hint);
    // Hides size presets that do not fit; false when none is left.
    bool PopFastSetFixWHPopup();
    int Type() const { return FType; }

private:
    int FType = 0;
    bool FEvents = true;
};

// True when confirmed; Graphic then holds the cropped picture (24-bit).
bool ShowCropDialog(TBitmap &Graphic);

// ---- selection-size dialog ----
class TfmSetSelSize : public TForm {
    Q_OBJECT
public:
    TfmSetSelSize(int Width, int Height, QWidget *Parent = nullptr);
    QRadioButton *rbSize, *rbScale;
    QStackedWidget *PageControl;
    QSpinBox *SpinWidth, *SpinHeight;
    QDoubleSpinBox *SpinScaleW, *SpinScaleH;
    QComboBox *cbFixedSize, *cbFixedScale;
    QPushButton *Button1, *BtnOK, *BtnCancel;

    void SetValues(int W, int H, double RatioW, double RatioH);
    void rbSizeClick();
    void cbFixedSizeSelect(QComboBox *Box);
    void Button1Click();
    // Drops size presets that do not fit the picture.
    void FormActivate();

private:
    int FWidth, FHeight;
};

// Kind 2 size or 1 ratio; Width and Height in: the picture size, out: the
// values times 100. False when cancelled or for a picture with a zero side.
bool ShowSelectionSizeDialog(int &Kind, int &Width, int &Height);
// The dialog's run-long memory; Reset for tests.
void ResetSelectionSizeMemory();

#pragma once
// The effect parameter dialog: one page of controls for the effect, a live
// preview on a panel-sized copy, the effect applied to the host's bitmap on
// OK, and each effect's last settings kept in "OvixEff.ini" [AdjustEff].
#include "effects/uEffForm.h"

#include <QGroupBox>
#include <QPoint>
#include <memory>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TEffectProgress;
class TZyCEffect;

// What Execute hands the dialog for one effect number.
struct TEffConfigParams {
    int Number = 0;       // the number Execute got
    int DialogNumber = 0; // the page and the settings key (46 arrives as 26)
    QString ValueCaption; // shown before the value
    QString EffectName;   // also the window title after "Ovix - "
    int Min = 0;
    int Default = 0;
    int Max = 0;
};

// A group of radio buttons read and set by index, as the platform's radio group.
class TEffRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TEffRadioGroup(const QString &Name, const QString &Caption, const QStringList &Items, QWidget *Parent);
    int ItemIndex() const;
    void SetItemIndex(int Index);
    // A click on one of the buttons.
    std::function<void()> OnClick;

private:
    QList<QRadioButton *> FButtons;
};

class TfmEffConfig : public TEffForm {
    Q_OBJECT
public:
    TfmEffConfig(TBitmap &Source, const TEffConfigParams &Params);
    ~TfmEffConfig() override;

    // Page index of an effect number.
    static int PageOf(int Effect);
    // Settings file and section.
    static QString SettingsFile();
    void ReadSettings();
    void WriteSettings();

    // Page setup by effect; false when the dialog cannot run (texture of 45).
    bool Prepare();
    // The first preview of the effect's page.
    void FirstPreview();
    // Runs the effect on the preview copy with the current controls.
    void Preview();
    // Runs the effect on Bitmap: on the source (Full) or the preview copy.
    void RunEffect(TBitmap &Bitmap, bool Full, TEffectProgress *Bar);
    void BtnOKClick();
    void PreviewMouseDown(int X, int Y);
    void AngleMouseDown(int X, int Y, bool Drag);
    void DrawAngleDial();
    void PickPanelColour(QWidget *Panel);
    void BtnSelImgClick();
    // Loads FileName through the host as the merge picture of 72.
    bool ChooseMergePicture(const QString &FileName);
    void BtnLenAdvClick();
    void BtnResetClick();
    void TransparencyChange();

    int Effect() const { return FEffect; }
    int Page() const { return FPage; }
    QPoint ClickedPoint() const { return FClicked; }
    int Transparency() const { return FTransparency; }
    bool Ready() const { return FReady; }
    TBitmap &PreviewSource() { return FPreviewSource; }

    // Colours of the colour panels (TColor).
    TColor PanelColour(QWidget *Panel) const;
    void SetPanelColourValue(QWidget *Panel, TColor Colour);

    QTabWidget *PageControl1;
    QWidget *Pages[17];
    QPushButton *BtnOK, *BtnCancel, *BtnReset;
    // page 0
    QLabel *lblEffectTitle, *lblEffectValue;
    QSlider *TrackBarEffect;
    QCheckBox *cbMono;
    QPushButton *BtnSelImg;
    // page 1
    QGroupBox *gbLight, *gbLightColor;
    QCheckBox *cbFreeTrans;
    QLabel *lblFreeTrans;
    QSlider *tbFreeTrans;
    TPanelZy *PanelColor;
    // page 2
    TPanelZy *PanelSilkColor;
    QComboBox *cbbSilk;
    QSpinBox *SpinSilkWidth, *SpinSpaceY, *SpinSpaceX;
    QSlider *TrackSilkTransfer;
    QLabel *lblSilkTransfer;
    // page 3
    TEffRadioGroup *rgMirrorType, *rgOrientation;
    QGroupBox *gbMirrorAmount;
    QSlider *SliderMirrorAmount;
    // page 4
    TZyImage *ImageAngle;
    QSpinBox *SpinAngle;
    QSlider *tbAngleAmount;
    QLabel *lblAngleTitle, *lblAngleValue;
    QCheckBox *cbEmbossColor;
    QWidget *PanelRain;
    QSpinBox *SpinRainTrans, *SpinRainBlur;
    QSlider *SliderRainSize, *SliderRainLength;
    QLabel *lblRainTrans, *lblRainBlur, *lblRainSize, *lblRainLength;
    // page 5
    QSlider *TrackMRBlur, *TrackMRLight, *SlideRippleHeight;
    QLabel *lblMRBlur, *lblMRLight, *lblRippleHeight, *lblRippleHint;
    // page 6
    TEffRadioGroup *rgExposal;
    QSlider *TrackExposal;
    QLabel *lblExposal;
    QCheckBox *cbInExposure;
    // page 7
    QSlider *SlideITWidth, *SlideITSpace;
    QLabel *lblITWidth, *lblITSpace;
    QGroupBox *gbITColor;
    TPanelZy *PanelITColor;
    // page 8
    QSlider *SliderSoft, *SliderSoftLight, *SliderSoftContrast;
    QLabel *lblSoft, *lblSoftLight, *lblSoftContrast;
    // page 9
    QSlider *SliderHSL;
    QLabel *lblHSLValue;
    TZyImage *ImageHSL;
    // page 10
    QSlider *SlideTileSize, *SlideTileThick;
    QSpinBox *SpinTileAngle;
    QLabel *lblTileSize, *lblTileThick, *lblTileAngle;
    // page 12
    QComboBox *cbMain;
    QSlider *slEdge, *slScale, *slBrighten, *slXShift, *slYShift;
    QLabel *lblEdge, *lblScale, *lblBrighten, *lblXShift, *lblYShift;
    QPushButton *BtnLenAdv;
    QGroupBox *gbLenAdv;
    // page 13
    QSlider *SliderRainDropSize, *SliderRainDropNum;
    TEffRadioGroup *rgRainDropType;
    // page 14
    QSlider *tbFZDark, *tbFZLight, *tbFZHue, *tbFZSaturation;
    QLabel *lblFZDark, *lblFZLight, *lblFZHue, *lblFZSaturation;
    // page 15
    QSlider *tbSHShadow, *tbSHHighLight;
    QLabel *lblSHShadow, *lblSHHighLight;
    // page 16
    QLabel *Label12;
    QProgressBar *ProgressBar1;

protected:
    // Clicks on the colour panels.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildPages();
    void ConnectControls();
    // Labels of the sliders from their values.
    void UpdateLabels();
    // p = preview width / source width, and sizes scaled by it.
    double PreviewScale() const;

    TBitmap &FSource;
    TEffConfigParams FParams;
    int FEffect;
    int FPage;
    TBitmap FPreviewSource;
    TBitmap FPreview;
    TBitmap FComposition;
    TBitmap FPreviewComposition;
    TBitmap FTexture;
    std::unique_ptr<TZyCEffect> FEffectObject;
    bool FReady = false;
    bool FMergeChosen = false;
    QPoint FClicked{-1, -1};
    int FTransparency = 0;
    int FLastDialAngle = 0;
    int FTextureX = 0, FTextureY = 0;
};

// True when the dialog ended with OK (Bitmap then changed); false on Cancel,
// when effect 45 cannot load its texture, or on an exception.
bool RunEffectConfig(TBitmap &Bitmap, const TEffConfigParams &Params);

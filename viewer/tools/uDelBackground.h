#pragma once
// The background removal dialog of the cut-out editor: which area is the
// background (the selection or the rest) and what becomes of it (cut away to
// transparency, filled, blurred in colour or grey), with an optional
// feathered edge. Applied through the editor's view, so it is part of the
// editor's undo history.
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class TPixKitView;

struct TDelBackgroundSettings {
    int Mode = 0;  // 0 cut away, 1 fill, 2 blur
    int Zone = 1;  // 0 the selection is the background, 1 the rest is
    bool Feather = true;
    int FeatherRadius = 5;
    TColor FillColor = clWhite;
    int Blur = 5;
    bool ColorBlur = true;
};
TDelBackgroundSettings LoadDelBackgroundSettings(const QString &IniFile);
void SaveDelBackgroundSettings(const QString &IniFile, const TDelBackgroundSettings &Settings);
// Applies the settings to the view's picture and selection.
void ApplyDelBackground(TPixKitView &View, const TDelBackgroundSettings &Settings);

class TfmDelBackground : public TForm {
    Q_OBJECT
public:
    TfmDelBackground(TPixKitView &View, QWidget *Parent = nullptr);

    QGroupBox *rgMode, *rgZone, *GroupOptions;
    QRadioButton *rbModeCut, *rbModeFill, *rbModeBlur, *rbZoneSel, *rbZoneRest, *rbColor, *rbBW;
    QCheckBox *cbFeather;
    QSlider *TrackFeather, *SliderBlur;
    QLabel *LabelFeather, *LabelBlur;
    QStackedWidget *PageOptions;
    QPushButton *PanelFillColor, *btnOK, *btnCancel;

    void SetSettings(const TDelBackgroundSettings &Settings);
    TDelBackgroundSettings Settings() const;
    void rgModeClick();
    void cbFeatherClick();
    void TrackFeatherChange();
    void PanelFillColorClick();
    void SetFillColor(TColor Color);
    void btnOKClick();

private:
    TPixKitView &FView;
    TColor FFill = clWhite;
};

// The dialog on the editor's view; true when it was applied.
bool ShowDelBackgroundDialog(TPixKitView &View);
// The dialog while it is shown (tests drive it), else null.
TfmDelBackground *DelBackgroundDialog();

#pragma once
// The levels dialog: input black, grey and white and output black and white
// of all channels or of one, set by typing or by dragging handles, with the
// channel's histogram, an automatic correction and level files (".OvixLV").
#include "effects/uEffForm.h"

class QComboBox;
class QGroupBox;
class QLineEdit;

// The five levels in file and edit order.
struct TLevels {
    int InBlack = 0, InGrey = 127, InWhite = 255, OutBlack = 0, OutWhite = 255;
    bool Valid() const { return InBlack <= InGrey && InGrey <= InWhite && OutBlack <= OutWhite; }
    bool IsDefault() const { return *this == TLevels(); }
    bool operator==(const TLevels &) const = default;
};

// Maps Bitmap by the levels for the channel (0 all, 1 red, 2 green, 3 blue).
void ApplyChannelLevels(TBitmap &Bitmap, const TLevels &L, int Channel);

class TfmLevels : public TEffForm {
    Q_OBJECT
public:
    enum TSender { sdNone, sdReset, sdChannel, sdEdit };
    explicit TfmLevels(TBitmap &Source);

    // Every change comes here (see the .cpp for what each sender does).
    void LevelsChange(TSender Sender);
    // The edits read and limited to 0..255 (defaults for what is no number).
    TLevels ReadLevels() const;
    // Presses and drags on the two tracks, X relative to the track area.
    void InputMouseDown(int X);
    void InputMouseMove(int X);
    void OutputMouseDown(int X);
    void OutputMouseMove(int X);
    void TrackMouseUp();
    void btnAutoClick();
    void btnOKClick();
    void btnSaveClick();
    void btnLoadClick();
    void SaveToFile(const QString &FileName);
    void LoadFromFile(const QString &FileName);

    int Channel() const;
    bool AutoChosen() const { return FAuto; }

    QGroupBox *gbChannel;
    TZyImage *ImageCurve, *ImageDown;
    QLineEdit *EditInput0, *EditInput1, *EditInput2, *EditOutput0, *EditOutput1;
    TZyImage *Image1, *Image2, *Image3, *Image4, *Image5, *Image6, *Image7;
    QComboBox *cbSelColor;
    QPushButton *btnReset, *btnSave, *btnLoad, *btnAuto, *btnOK, *btnCancel;

private:
    enum THandle { hdNone, hdInBlack, hdInGrey, hdInWhite, hdOutBlack, hdOutWhite };
    void SetEdits(const TLevels &L);
    void PlaceHandles(const TLevels &L);
    void DrawHistogram();
    // Moves the picked handle to V (Press: without the distance rule).
    void MoveHandle(int V, bool Press);
    // Bitmap mapped by the automatic correction's levels (FAutoLevels).
    void ApplyAutoLevels(TBitmap &Bitmap) const;

    TBitmap &FSource;
    TBitmap FPreviewSource;
    TBitmap FPreview;
    bool FAuto = false;
    // The automatic correction's levels: all colours, red, green, blue.
    TLevels FAutoLevels[4];
    bool FAutoMaps = false;  // the correction changes the picture (not of one colour)
    THandle FHandle = hdNone;
    double FGreyFraction = 0.5;
    bool FUpdating = false;
};

// True when the levels were applied to Bitmap.
bool ShowLevelsDialog(TBitmap &Bitmap);

#pragma once
// The browser-selection tricks: the black-and-white magic picture (kind 0),
// nearly grey until a page is selected, and the hidden picture (kind 1),
// which shows a second picture in its odd pixels when selected. The dialog
// makes the picture, has the host save it as PNG or GIF, and can write and
// open a small demonstration page. The host's picture is never changed.
#include "effects/uEffForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

// Every even pixel takes the colour of the picture with its hue turned by
// 180 degrees (through the host). True when the host did the turn.
bool MakeBlackWhiteMagic(TBitmap &Bitmap);

class TfmDazIEConfig : public TEffForm {
    Q_OBJECT
public:
    TfmDazIEConfig(TBitmap &Source, int Kind);

    // "..": the host's picture picker, then the composition rebuilt.
    void BtnSelImgClick();
    // Loads FileName through the host as the chosen picture; false with the
    // message when it cannot be loaded.
    bool ChoosePicture(const QString &FileName);
    // The preview composition from the chosen picture and the source.
    void RebuildComposition();
    void PreviewHidden();
    // Makes the picture to save; false (with the message) when it cannot.
    bool MakeResult(TBitmap &Result);
    void BtnSaveClick();
    void BtnHelpClick();
    // The page that shows the saved picture; its file name in the host folder.
    static QString DemoPage(int Kind, const QString &PictureFile);
    static QString DemoPageFile();

    TPanelZy *PanelIEHide;
    QLineEdit *EditPicFile;
    QPushButton *BtnSelImg;
    QGroupBox *gbHideSetup, *gbHideContent;
    QComboBox *cbbSilk;
    QSlider *tbHideLight;
    QLabel *lblEffectValue;
    QRadioButton *cbChangePic, *rbHideSelected;
    QCheckBox *cbRunIE;
    QPushButton *BtnHelp, *BtnSave, *BtnExit;

    bool Ready() const { return FReady; }
    TBitmap &Composition() { return FComposition; }

private:
    // Visible and hidden picture at full size by "隐藏原图".
    TBitmap &VisiblePicture();
    TBitmap &HiddenPicture();

    TBitmap &FSource;
    int FKind;
    TBitmap FChosen;
    TBitmap FComposition;
    TBitmap FDarkened; // the composition darkened by FLastLight
    TBitmap FPreview;
    int FLastLight = 0;
    bool FReady = false;
    QSize FBox;
};

// Kind 202 or 203 (or 0 and 1). Always false: nothing of the host changes.
bool ShowDazzleIEDialog(int Kind, TBitmap &Bitmap);

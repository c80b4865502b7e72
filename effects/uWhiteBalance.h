#pragma once
// White balance by a picked reference colour: a click on the original picks
// the colour that should be neutral; the right side previews the correction.
// The RGB correction dialog sets the reference by sliders.
#include "effects/uEffForm.h"
#include "platform/rtl/AnsiString.h"

#include <functional>

class QPushButton;
class QScrollArea;

class TfmRGBAdj : public TEffForm {
    Q_OBJECT
public:
    TfmRGBAdj();
    // Sliders at 255 minus the reference components.
    void SetReference(int R, int G, int B);
    // The reference the sliders give: 255 minus each slider.
    int RefRed() const;
    int RefGreen() const;
    int RefBlue() const;
    void TrackChange();

    QSlider *TrackR, *TrackG, *TrackB;
    QLabel *lblR, *lblG, *lblB;
    QPushButton *btnOK, *btnCancel;
    // Called with the reference after every slider change.
    std::function<void(int R, int G, int B)> OnPreview;
};

class TfmWhiteBalance : public TEffForm {
    Q_OBJECT
public:
    explicit TfmWhiteBalance(TBitmap &Source);

    void ImageSrcMouseDown(int X, int Y);
    void ImageSrcMouseMove(int X, int Y);
    void ImageDesMouseMove(int X, int Y);
    // Zoom of the original: 1.2, 5/6, fit to the result's width, 1:1.
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnFitClick();
    void btnActualClick();
    void btnHelpClick();
    void btnRGBClick();

    // The reference colour; (128, 128, 128) until a pick.
    int RefRed = 128, RefGreen = 128, RefBlue = 128;
    double Zoom() const;

    QScrollArea *ScrollBox1, *ScrollBox2;
    QWidget *BoxSrc, *BoxDes;
    TZyImage *ImageSrc, *ImageDes;
    QLabel *Label1, *Label2;
    TPanelZy *PanelMove, *PanelClick;
    QPushButton *btnZoomIn, *btnZoomOut, *btnFit, *btnActual, *btnHelp, *btnRGB, *btnOK, *btnCancel;

private:
    void Preview(int R, int G, int B);
    void SetZoom(double Scale);
    // The source pixel under a point of a control showing the whole picture.
    QPoint SourcePoint(const QWidget &Control, int X, int Y) const;

    TBitmap &FSource;
    TBitmap FPreviewSource;
    TBitmap FPreview;
};

// True whenever the dialog ended with OK; a picked reference other than the
// neutral grey is applied to Bitmap (after the host's wait message).
bool ShowWhiteBalanceDialog(TBitmap &Bitmap);
// Loads the file through the host and lets the user pick; the reference as
// colour text ("$00BBGGRR" or a colour name), empty when the file cannot be
// loaded, the dialog is cancelled or the pick is the neutral grey.
bool PickWhiteBalanceColor(const QString &FileName, AnsiString &ColourText);

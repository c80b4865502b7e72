#pragma once
// TZyImageProc: the image-processing component's operations on ordinary
// bitmaps. Each wrapper copies the caller's picture into the component's work
// bitmap (drawn on white, 24-bit), runs one operation, copies the result back
// (the caller's bitmap takes the work bitmap's size and pixels) and empties
// the work bitmap again, also after a failure. Besides the wrappers:
// automatic straightening with cropping to the largest upright rectangle,
// red-eye reduction in an ellipse, a mild equalisation, a resize that keeps
// alpha, and a PDF file from a list of pictures.
//
// Failures: wrappers catch every exception; those with a result report it as
// documented, the others leave the picture as far as it got.
//
// Main thread only: the program's one instance (ImageProc) has one work
// bitmap, so operations must not overlap.
#include "codecs/pixkitio.h"
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/pixkitproc.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

// A progress display: the straightening gauge, the PDF progress bar.
class TZyProgressGauge {
public:
    virtual ~TZyProgressGauge() = default;
    virtual void Show() {}
    virtual void Hide() {}
    // 0..100; the display repaints at once.
    virtual void SetPosition(int Percent) = 0;
};

// Operations of the component reached through a replaceable entry. Each entry
// starts as the component's own operation; a wrapper whose entry is emptied
// changes nothing and reports failure where it has a result. Arguments are in
// the component's declaration order.
struct TZyProcOperations {
    std::function<void(TPixKitProc &, int Amplitude, int WaveLength, int Phase, bool Reflective)> Wave;
};
// The process-wide table (filled at start-up, read afterwards).
TZyProcOperations &ZyProcOperations();

// A scanner source (SANE where a scanner exists).
class TZyScannerSource {
public:
    virtual ~TZyScannerSource() = default;
    // Number of sources known. Menus ask it as they open: it does not wait
    // for the scanner service.
    virtual int Count() = 0;
    // Refreshes the list and chooses a source; false when none is chosen.
    virtual bool Choose() = 0;
    // Scans from the chosen source; false on failure.
    virtual bool Acquire(TPxBitmap &Bitmap) = 0;
    // Why no source can be used (a component missing); empty when the
    // scanner service is there.
    virtual QString Unavailable() { return {}; }
};
// The program's scanner source; SANE unless another one is set (nullptr
// returns to SANE).
TZyScannerSource &ZyScannerSource();
void SetZyScannerSource(TZyScannerSource *Source);

// Largest upright rectangle inside a picture of W x H turned by Angle
// degrees, whose bounding box is Wr x Hr; the whole picture at multiples of
// 90 degrees. Right and bottom are exclusive.
QRect InnerRectOfRotated(int Wr, int Hr, int W, int H, double Angle);

// Max when Value > Max, else Min when Value < Min, else Value.
int ClampToRange(int Value, int Min, int Max);

class TZyImageProc {
public:
    TZyImageProc();
    ~TZyImageProc();
    TZyImageProc(const TZyImageProc &) = delete;
    TZyImageProc &operator=(const TZyImageProc &) = delete;

    // The work bitmap becomes the picture drawn on white, 24-bit.
    void LoadGraphic(const TBitmap &Graphic);
    // Shrinks the work bitmap to 1 x 1.
    void ClearView();
    TPxBitmap &ViewBitmap() { return FView; }
    TPixKitProc &Proc() { return FProc; }
    TPixKitIO &IO() { return FIO; }

    bool CopyToClipboard(const TBitmap &Graphic);
    bool PasteFromClipboard(TBitmap &Graphic);
    // Bitmap ends 32-bit with the shadow's alpha.
    void AddSoftShadow(TBitmap &Bitmap, int OffsetX, double Radius, int OffsetY, TColor ShadowColor);
    // Stretches every channel between the grey histogram bounds; one dominant
    // level leaves the picture as it is.
    void AutoLevels(TBitmap &Graphic);
    void AdjustHSL(TBitmap &Graphic, int Hue, int Saturation, int Lightness);
    void AdjustHSV(TBitmap &Graphic, int Hue, int Saturation, int Value);
    void AutoEqualize(TBitmap &Graphic);
    // Each channel becomes (7 x old + equalised) shr 3.
    void MildAutoEqualize(TBitmap &Bitmap);
    void ResizeKeepAlpha(TBitmap &Bitmap, int Width, int Height);
    void RemoveRedEyes(TBitmap &Graphic);
    // Bright pixels inside the ellipse move toward RefColor, red ones lose red.
    void ReduceRedEyeInEllipse(TBitmap &Bitmap, const QRect &Rect, TColor RefColor);
    // Skew of the picture on the work bitmap in degrees; 0 on failure and for
    // a picture straight within what the measurement can tell (0.3 degrees).
    double DetectSkewAngle();
    // Crops a turned picture to its inner rectangle (Width x Height before
    // the turn); nothing when that rectangle touches the left or top edge.
    void CropToInnerRect(TBitmap &Graphic, int Width, int Height, double Angle);
    // 1 turned, 0 nothing to do, -1 failure.
    int AutoStraightenWithGauge(TBitmap &Graphic, bool Crop, TZyProgressGauge *Gauge);
    int AutoStraighten(TBitmap &Graphic, bool Crop) { return AutoStraightenWithGauge(Graphic, Crop, nullptr); }
    // A negative LightX or LightY puts the light at the centre.
    void BumpMap(TBitmap &Graphic, int LightX, int LightY, int Level, TColor LightColor);
    // 1 scanned, 0 failed, 2 no source chosen, -1 on an exception.
    int AcquireFromScanner(TBitmap &Graphic);
    int GetScannerCount();
    // Why scanning cannot work at all (a missing component); empty otherwise.
    QString ScannerUnavailable();
    void Sharpen(TBitmap &Graphic, int Strength);
    // Unsharp mask of radius max(1, round(width / 600)), threshold 0, amount 0.5.
    bool AutoSharpen(TBitmap &Bitmap);
    void AdjustTint(TBitmap &Graphic, int Amount);
    void Wave(TBitmap &Graphic, int Amplitude, int WaveLength, int Phase, bool Reflective);
    // Files[0] is the PDF to write, the rest the pictures; two pictures that
    // fit under 800 pixels high share a page. A picture that cannot be read,
    // or a JPEG whose data stops short, gets no page and is added to
    // Unreadable (when given; a cut-short one with "（文件不完整）" after its
    // name). False when the file could not be written (Failure, when given,
    // says why) or no picture could be read (no file then; fewer than two
    // entries: nothing to do, false).
    bool CreatePDF(const QStringList &Files, TZyProgressGauge *Progress, QStringList *Unreadable = nullptr,
                   QString *Failure = nullptr);
    // Kind 1, 2 enhancements, 3, 4 white balance, 6 Sobel, 7 edges, else Wallis.
    bool AutoEnhance(TBitmap &Graphic, int Kind);
    // Quality 2 bilinear, else bicubic; Dest takes the turned Source.
    void RotateInto(const TBitmap &Source, TBitmap &Dest, double Angle, TColor Background, int Quality);
    void Rotate(TBitmap &Bitmap, TColor Background, double Angle, int Quality);

private:
    void CopyBack(TBitmap &Graphic);
    // Turns the work bitmap (and its alpha) with antialiasing.
    void RotateView(double Angle, uint8_t Quality, TColor Background);
    // Load, Operation, copy back, clear; exceptions swallowed (false).
    bool RunWrapped(TBitmap &Graphic, const std::function<void()> &Operation);

    TPxBitmap FView;
    TPixKitProc FProc;
    TPixKitIO FIO;
};

// The main program's instance, made with the main window; nullptr before.
extern TZyImageProc *ImageProc;

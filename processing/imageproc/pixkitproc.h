#pragma once
// TPixKitProc: the image-processing component. It works on one work bitmap
// that belongs to what it is attached to (an image view, a picture control's
// platform bitmap, a bare TPxBitmap, or a bitmap of its own), keeps undo and
// redo lists, and runs every operation through one frame: undo step, pixel
// format check, selection box, worker, merge through the selection mask,
// refresh and finish events.
//
// Ownership: the component never owns an attached view, picture control or
// borrowed bitmap; it forgets a view when the view says it is going away
// (its bitmap-change callback) and a picture control when the control's
// QObject is destroyed. Operations without a valid bitmap change nothing and
// fire no events.
//
// Image undo steps are kept in temporary files in the work folder (see
// SetWorkFolder) unless UndoLocation says otherwise; a step that cannot be
// written there is kept in memory.
//
// Threads: main thread only (its workers may spread rows over the pool).
#include "platform/graphics/Canvas.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"
#include "platform/pixkit/PxView.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_hue.h"
#include "processing/imageproc/ipdialogparams.h"
#include "processing/imageproc/resample.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TBitmap;
class TForm;
class TPicture;
class TPixKitProc;
class TPxUndoEntry;

enum TPxUndoSource : uint8_t {
    ieuUnknown,
    ieuImage,
    ieuSelection,
    ieuObject,
    ieuLayer,
    ieuFullLayer,
    ieuObjectsAndLayers,
};

enum TPRPreviewsParamsItems : uint8_t {
    prppDefaultLockPreview = 1,
    prppShowResetButton = 2,
    prppHardReset = 4,
};
using TPRPreviewsParams = uint8_t;

inline constexpr TPxFormatSet PxAnyFormat = 0;
inline constexpr TPxFormatSet PxFormats24 = TPxFormatSet(1u << px24RGB);

using TPxPreviewEvent = std::function<void(TPixKitProc *Sender, TForm *PreviewForm)>;
using TPxSaveUndoEvent = std::function<void(TPixKitProc *Sender, TPxUndoSource Source)>;
using TPxNotifyEvent = std::function<void(TPixKitProc *Sender)>;

class TPixKitProc : public QObject {
public:
    // With an owner AutoUndo starts on; the owner (a QObject) deletes the
    // component with itself.
    explicit TPixKitProc(QObject *AOwner = nullptr);
    ~TPixKitProc() override;
    TPixKitProc(const TPixKitProc &) = delete;
    TPixKitProc &operator=(const TPixKitProc &) = delete;

    // ---- Attachment ----
    TPxView *AttachedPixKit() const { return FView; }
    // Attaches a view (its bitmap becomes the work bitmap) or, with nullptr,
    // detaches and gives the component a new bitmap of its own.
    void SetAttachedPixKit(TPxView *View);
    // The picture control (any QObject; its destruction detaches it) and its
    // picture, whose platform bitmap the work bitmap then mirrors. nullptr
    // detaches a control that is attached; an attached view stays.
    QObject *AttachedTImage() const { return FImage.data(); }
    void SetAttachedTImage(QObject *Image, TPicture *Picture);
    // The bitmap becomes the work bitmap (not owned). nullptr while a view or
    // control is attached does nothing; otherwise it leaves no work bitmap.
    void SetAttachedPxBitmap(TPxBitmap *Bitmap);
    // The attached view's callback: its bitmap changed or it is going away.
    void ViewBitmapChanged(bool Destroying);
    // The bitmap operations change, or nullptr.
    TPxBitmap *WorkBitmap() const { return FWork; }
    // The platform bitmap the work bitmap mirrors (read afresh from the
    // attached control or view), or nullptr. The work bitmap is refreshed
    // from it by ValidateBitmap and written back by RefreshTarget.
    TBitmap *AttachedBitmap() const;

    TColor GetBackground() const;
    void SetBackground(TColor Value);

    // ---- Settings ----
    bool AutoUndo = false;
    bool AutoConvertFormat = true;
    int UndoLimit() const { return FUndoLimit; }
    // Lists longer than a lowered limit shrink when the next entry is added.
    void SetUndoLimit(int Value) { FUndoLimit = Value; }
    TPxLocation UndoLocation() const { return FUndoLocation; }
    void SetUndoLocation(TPxLocation Value) { FUndoLocation = Value; }
    TMsgLanguage MsgLanguage = msSystem;
    TPRPreviewsParams PreviewsParams = prppShowResetButton | prppHardReset;
    TFont PreviewFont;
    QString FilterFolder;
    // Steps the previews dialog applied while it was last open.
    TStringList AppliedSteps;

    TPxProgressEvent OnProgress;
    TPxNotifyEvent OnFinishWork;
    TPxSaveUndoEvent OnSaveUndo;
    TPxPreviewEvent OnPreview;

    // Folder of the temporary files of image undo steps, process-wide;
    // QDir::tempPath() until set. Thread-safe.
    static QString WorkFolder();
    static void SetWorkFolder(const QString &Folder);

    // ---- Undo and redo (positions count from the newest entry, 0) ----
    virtual void SaveUndo(TPxUndoSource Source = ieuImage);
    void SaveUndoCaptioned(const AnsiString &Caption, TPxUndoSource Source = ieuImage);
    virtual void Undo(bool SaveRedo = false) { UndoAt(0, SaveRedo); }
    virtual void UndoAt(int Position, bool SaveRedo = false);
    virtual void SaveRedo(TPxUndoSource Source = ieuImage);
    virtual void Redo() { RedoAt(0); }
    virtual void RedoAt(int Position);
    void DropLastUndo();
    virtual void ClearOneRedo();
    void ClearUndoAt(int Position);
    void ClearAllUndo();
    void ClearAllRedo();
    int UndoCount() const { return int(FUndo.size()); }
    int RedoCount() const { return int(FRedo.size()); }
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    // Index counted from the oldest; ieuUnknown outside the list.
    TPxUndoSource UndoKindAt(int Index) const;
    TPxUndoSource RedoKindAt(int Index) const;
    // Captions parallel to the lists, oldest first.
    const TStringList &UndoCaptions() const { return FUndoCaptions; }
    const TStringList &RedoCaptions() const { return FRedoCaptions; }
    // An image step captioned "ClearSel" before the caller clears the selection.
    void SaveClearSelUndo();

    // ---- Operation frame ----
    bool ValidateBitmap(TPxFormatSet Formats);
    // The area operations work on, x2 and y2 exclusive; true only for a view
    // with a selection. Mask is the view's selection mask (or nullptr).
    virtual bool GetSelectionArea(int &X1, int &Y1, int &X2, int &Y2, std::vector<QPoint> &Polygon,
                                  int &PolygonCount, TPxMask *&Mask);
    // WorkCopy is the work bitmap itself or, for a selection with a mask, a
    // copy of the mask's bounding box (then the rectangle is the whole copy).
    bool BeginOperation(TPxFormatSet Formats, int &X1, int &Y1, int &X2, int &Y2, const AnsiString &Caption,
                        TPxBitmap *&WorkCopy, TPxMask *&Mask);
    bool BeginOperationNoUndo(TPxFormatSet Formats, int &X1, int &Y1, int &X2, int &Y2, TPxBitmap *&WorkCopy,
                              TPxMask *&Mask);
    // Merges a separate work copy through the mask, frees it, refreshes.
    void EndOperation(TPxBitmap *WorkCopy, TPxMask *Mask);
    // Frees a separate work copy without merging it.
    void ReleaseWorkCopy(TPxBitmap *WorkCopy);
    void RefreshTarget();
    virtual void DoFinishWork();
    void FinishEdit();

    // ---- Hue, grey and histogram ----
    void HSLvar(int Hue, int Sat, int Lum);
    void HSVvar(int Hue, int Sat, int Val);
    void ConvertToGray();
    void HistAutoEqualize();
    void HistEqualize(const TPxRGB &LoThresh, const TPxRGB &HiThresh);
    // Histogram of the selection area (inside the mask when there is one); no
    // undo, no events.
    void GetHistogram(TPxColorHistogram &Histogram);

    // ---- Skew detection ----
    // Skew of the picture (or of the selection mask's bounding box) in
    // degrees; 0 when there is no valid picture. No undo step, the picture
    // is not changed; progress, then the finish events.
    double DetectSkewAngle(int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect);

    // ---- Fill, crop and resolution ----
    // Fills the selection area (through the mask) with the colour: px24RGB
    // and px1g pixels only.
    void Fill(const TPxRGB &Color);
    // Cuts the picture to the rectangle, corners inclusive (alpha channel
    // too); the whole picture is no change and no undo step.
    void Crop(int X1, int Y1, int X2, int Y2);
    void CropRect(const QRect &Rect);
    // Cuts away the fully transparent border, without an undo step.
    void CropToOpaqueArea();
    // The attached view's resolution, else PxDefaultViewDpi().
    int GetDpiX() const;
    int GetDpiY() const;

    // ---- Clipboard (the system clipboard of the running QGuiApplication) ----
    // The picture as a DIB (image/bmp) and, with CopyRaw, in the bitmap's raw
    // form with its alpha channel. True when the DIB was placed.
    bool CopyToClipboard(bool CopyRaw);
    // The first of raw form, PNG, DIB, metafile and a picture placed by this
    // program that reads replaces the picture; false and nothing changed when
    // none does.
    bool PasteFromClipboard();
    // The selection's box (Background outside a free selection).
    bool SelCopyToClip(bool CopyRaw);
    // SelCopyToClip, then the selection is cleared to Background.
    bool SelCutToClip(bool CopyRaw);
    // The clipboard picture stretched into the selection's box.
    void SelPasteFromClipStretch(bool MaskIt);

    // ---- Geometry ----
    // New canvas size without scaling, placed by the alignment codes
    // (0 left/top, 1 centre, 2 right/bottom); new area Background, new alpha AlphaFill.
    void ImageResize(int NewWidth, int NewHeight, int HAlign, int VAlign, int AlphaFill = 255);
    void Resample(int NewWidth, int NewHeight, TResampleFilter Filter);
    // -1 keeps the proportions from the other side, 0 the current side.
    void ResampleTo(TPxBitmap &Dest, int NewWidth, int NewHeight, TResampleFilter Filter);
    // 0 left-right, 1 top-bottom.
    void Flip(int Direction);
    // 1 left-right, 2 top-bottom, 3 half turn; the picture becomes px24RGB.
    void RotateHV(int Mode, bool Standalone);
    // Counter-clockwise degrees; Background -1 is the component's Background.
    // Quality 1 bilinear, 2 bicubic (with Antialias).
    void Rotate(double Angle, bool Antialias, uint8_t Quality, TColor Background);
    // The picture becomes the selection's box, Background (and transparent
    // alpha) outside the mask; with ToAlpha only the alpha is cleared, then cropped.
    void CropSel(bool ToAlpha);
    void ApplySelMask(bool ToAlpha);
    void Clear();
    // The processing-previews dialog on the selection area (see
    // PxSetPreviewsDialogRunner); true when closed with OK.
    bool DoPreviews(uint16_t Pages, bool Sizeable, int Width, int Height, int Left, int Top);

    // ---- Filters, tone and enhancement ----
    // Light spot at (X, Y) reaching Width x Height; Mix per cent of the
    // pixel's own colour kept.
    void BumpMapping(int X, int Y, int Width, int Height, int Mix, const TPxRGB &Colour);
    void Blur(double Radius);
    // Drop shadow in the alpha channel; only with Standalone does it check
    // the picture, record undo, refresh and report. Pictures other than
    // 24-bit and 1-bit become 24-bit first.
    void AddSoftShadow(double Radius, int OffsetX, int OffsetY, bool Enlarge, TColor ShadowColor, int Intensity,
                       bool Standalone, bool EnlargeToOffset);
    // Channels: 1 red, 2 green, 4 blue (7 all); Gamma above 0.
    void GammaCorrect(int Channels, double Gamma);
    void AdjustTint(int Amount);
    void WhiteBalance_GrayWorld();
    void WhiteBalance_AutoWhite();
    void RemoveRedEyes();
    void WallisFilter(int WinWidth, int WinHeight, int TargetMean, int TargetDev, int Gain, int Brightness,
                      int MaxDev, bool Bilevel);
    void Sharpen(int Intensity, int Neighbourhood);
    // Concentric wave over the whole work copy (phase in degrees).
    void Wave(int Amplitude, int WaveLength, int Phase, bool Reflective);
    // Edge magnitude of the whole picture; no finish events.
    void Sobel();
    void EdgeDetect(double Ratio, double Smooth, int WindowSize, int ThinFactor, bool Hysteresis);
    void AutoImageEnhance1(int WorkWidth, int SlopeAngle, int LimitPercent, int Window);
    void AutoImageEnhance2(int Scales, int Distribution, double Dynamic, int MaxScale, bool LuminanceOnly);
    // The previews dialog's page values.
    TIPDialogParams &DialogParams() { return *FDialogParams; }

    // ---- Frequency-domain pictures of the previews dialog ----
    void ShowFrequencySpectrum(TPxFrequencyImage &Image);
    void LoadFrequencyResult(TPxFrequencyImage &Image);

protected:
    using TRectWorker = std::function<void(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2)>;
    // Begin, worker on the work copy's rectangle, end, finish.
    void RunRectOperation(TPxFormatSet Formats, const AnsiString &Caption, const TRectWorker &Worker);
    // "a,b,c" in signed decimal.
    static AnsiString CaptionInts(std::initializer_list<int> Values);

private:
    using TEntryList = std::vector<std::unique_ptr<TPxUndoEntry>>;

    void SetWorkBitmap(TPxBitmap *Bitmap, bool Owned);
    void TakeOwnBitmap();
    void UnregisterView();
    void ForgetImage();
    // Copies the attached platform bitmap into the work bitmap / back.
    void Rewrap();
    void WriteBack();
    bool EnsurePixelFormat(TPxFormatSet Formats);
    bool SelectionArea(bool Rewrapped, int &X1, int &Y1, int &X2, int &Y2, std::vector<QPoint> &Polygon,
                       int &PolygonCount, TPxMask *&Mask);
    bool BeginOperationImpl(TPxFormatSet Formats, int &X1, int &Y1, int &X2, int &Y2, const AnsiString *Caption,
                            TPxBitmap *&WorkCopy, TPxMask *&Mask);
    // A new entry of that kind, or nullptr when none is made.
    std::unique_ptr<TPxUndoEntry> MakeEntry(TPxUndoSource Source);
    bool AddEntry(TEntryList &List, std::vector<TPxUndoSource> &Kinds, TStringList &Captions,
                  TPxUndoSource Source);
    void Restore(const TPxUndoEntry &Entry, TPxUndoSource Kind);
    void RestoreLayers(TStream &Stream);
    static void RemoveAt(TEntryList &List, std::vector<TPxUndoSource> &Kinds, TStringList &Captions, int Index);

    TPxView *FView = nullptr;
    int FViewHandle = -1;
    QPointer<QObject> FImage;
    TPicture *FImagePicture = nullptr;
    QMetaObject::Connection FImageConnection;
    TColor FBackground = 0;

    TPxBitmap *FWork = nullptr;
    std::unique_ptr<TPxBitmap> FOwnedWork;

    int FUndoLimit = 1;
    TPxLocation FUndoLocation = pxFile;
    TEntryList FUndo, FRedo;
    std::vector<TPxUndoSource> FUndoKinds, FRedoKinds;
    TStringList FUndoCaptions, FRedoCaptions;
    std::unique_ptr<TIPDialogParams> FDialogParams = std::make_unique<TIPDialogParams>();
};

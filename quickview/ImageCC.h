#pragma once
// TImageCC: the quick viewer's picture control. Shows one picture at a view
// style (best fit, fit to the control, its width or height, stretched, free
// zoom, actual size), drags an enlarged picture, shows actual size while the
// button is held (ccmsZoomInView) and steps through a fixed table of zoom
// levels. Bitmaps are painted from a resized copy kept while the picture and
// the scale stay the same.
//
// The geometry is in free functions so it can be checked without a screen.
// Main thread only; a loader hands finished bitmaps over while the control is
// locked (BeginUpdate).
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

enum TImageCCViewStyle {
    ccvsFree, ccvsBest, ccvsFitScreen, ccvsFitWidth, ccvsFitHeight, ccvsStretch, ccvsFitMaxWidth,
    ccvsFitMaxHeight, ccvsPicSize
};
enum TImageCCMoveStyle { ccmsSelect, ccmsScroll, ccmsZoomInView };
enum TViewResampleFilter {
    vrfStand, vrfSharp, vrfSmooth, vrfTriangle, vrfHermite, vrfSpline, vrfLanczos3, vrfMitchell, vrfCubic
};
enum TImageCCMouseOperate { ccmoNone, ccmoDrawing, ccmoMoving, ccmoResizing };

// Zoom levels in percent.
constexpr int ImageCCZoomStepCount = 17;
extern const int ImageCCZoomSteps[ImageCCZoomStepCount];

// Display size of a W x H picture in a CW x CH control; empty when W or H is
// 0 or less.
QSize CCDisplaySize(TImageCCViewStyle Style, int W, int H, int CW, int CH, double Zoom);

// Where a DW x DH display lands: the source in picture pixels, the
// destination in control pixels. OffsX/OffsY come in as the scroll position
// and go out clamped (minus the margin along a centred axis).
struct TCCPlacement {
    QRect Source, Dest;
};
TCCPlacement CCPlace(int W, int H, int CW, int CH, int DW, int DH, int &OffsX, int &OffsY);

// The next zoom (as a factor) from the current percentage C, the fit
// percentage F and the stored zoom in percent.
double CCZoomInStep(int C, double F, int StoredPercent);
double CCZoomOutStep(int C, double F, int StoredPercent);

// Dest becomes Source resized to Width x Height (24 bits per pixel). Mode 1
// bilinear, 3..7 the kernels, 8 bicubic, 11 Lanczos3; any other mode the
// smoothing stretch.
void ResizeBitmapCC(TBitmap &Dest, TBitmap &Source, int Width, int Mode, int Height);

class TImageCC : public QWidget {
public:
    using TNotifyEvent = std::function<void(TImageCC *Sender)>;

    explicit TImageCC(QWidget *Owner = nullptr);
    ~TImageCC() override;

    TPicture &Picture() { return *FPicture; }
    // Takes the bitmap as the shown picture.
    void SetBitmap(std::unique_ptr<TBitmap> Bitmap);
    // After the picture's pixels changed in place.
    void PictureChanged();

    TImageCCViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TImageCCViewStyle Value);
    TImageCCMoveStyle MoveStyle() const { return FMoveStyle; }
    void SetMoveStyle(TImageCCMoveStyle Value);
    TViewResampleFilter ViewResampleFilter() const { return FFilter; }
    void SetViewResampleFilter(TViewResampleFilter Value);
    int OffsX() const { return FOffsX; }
    int OffsY() const { return FOffsY; }
    void SetOffsX(int Value);
    void SetOffsY(int Value);
    int SrcImgWidth() const { return FSrcImgWidth; }
    void SetSrcImgWidth(int Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TImageCCMouseOperate MouseOperate() const { return FMouseOperate; }

    // Zoom relative to the full-size picture (SrcImgWidth); above 3 rounded
    // to one decimal.
    double GetZoom() const;
    // Free view at Value relative to the full-size picture.
    void SetZoom(double Value);
    double StoredZoom() const { return FZoom; }

    void BeginUpdate();
    void EndUpdate(bool Reset = false);
    bool Locked() const { return FLock > 0; }
    void ShowActualSize();
    void ZoomIn();
    void ZoomOut();
    bool CanZoomIn() const;
    bool CanZoomOut() const;
    bool CanScroll() const;
    void Clear();

    // The display size and placement for the current state (offsets clamped).
    QSize DisplaySize() const;
    TCCPlacement Placement();
    // Asked for the full picture when press-to-zoom starts.
    TNotifyEvent ReLoadPic;
    TNotifyEvent OnResize;

    // Mouse steps (the Qt events call these; tests drive them directly).
    void DoMouseDown(Qt::MouseButton Button, bool Double, int X, int Y);
    void DoMouseMove(Qt::MouseButtons Buttons, int X, int Y);
    void DoMouseUp(Qt::MouseButton Button, int X, int Y);

    // Cached copy (for tests): its size and whether a paint rebuilt it.
    QSize CacheSize() const { return QSize(FCache.Width(), FCache.Height()); }
    int CacheBuilds() const { return FCacheBuilds; }
    // The next cached copy is a quick bilinear one (a 24-bit picture only); the
    // filtered one replaces it in the paint right after.
    void DraftNextScale() { FDraftScale = true; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    void Refresh(bool Dirty);
    void ZoomInView(int X, int Y);
    double FitPercent(int Base) const;
    int CurrentPercent(int Base) const;
    int PictureWidth() const;
    int PictureHeight() const;

    std::unique_ptr<TPicture> FPicture;
    TImageCCViewStyle FViewStyle = ccvsBest;
    TImageCCMoveStyle FMoveStyle = ccmsScroll;
    TViewResampleFilter FFilter = vrfStand;
    TImageCCMouseOperate FMouseOperate = ccmoNone;
    double FZoom = 1.0;
    int FOffsX = 0, FOffsY = 0;
    int FSrcImgWidth = 0;
    bool FTransparent = false;
    int FLock = 0;
    bool FPainting = false;
    TBitmap FCache;
    bool FCacheDirty = true;
    bool FDraftScale = false;
    int FCacheBuilds = 0;
    QRect FDestRect;
    QPoint FLastPos;
    double FDragSpeed = 1;
};

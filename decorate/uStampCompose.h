#pragma once
// Stamp composition engine: the ordered layer list the stamp tool works on
// (layer 0 the picture, 1..n stamps), the bitmaps of picture and text layers,
// their shadow, border and flip, first size and placing, the size scale, and
// flattening every layer into the picture.
//
// No widgets: the layer view widget (decorate/ui) draws a list through
// RenderStampView, and the stamp operations (decorate/ui/uStampComposer.h)
// drive it. Main thread only.
#include "decorate/uStampLayer.h"
#include "platform/graphics/Bitmap.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// ---- the layer list ----

class TStampLayerList {
public:
    // One empty picture layer, current.
    TStampLayerList();

    int Count() const { return int(FLayers.size()); }
    // Raises ERangeError outside 0..Count-1.
    TStampLayer &Layer(int Index);
    const TStampLayer &Layer(int Index) const;
    TStampLayer &Base() { return *FLayers.front(); }
    const TStampLayer &Base() const { return *FLayers.front(); }
    QSize PictureSize() const { return {Base().Bitmap.Width(), Base().Bitmap.Height()}; }

    // 0 means that no stamp is selected.
    int Current() const { return FCurrent; }
    void SetCurrent(int Index);
    TStampLayer *CurrentStamp() { return FCurrent > 0 ? FLayers[size_t(FCurrent)].get() : nullptr; }
    // A new stamp layer on top, made current; its index.
    int Add();
    // Stamp layers only (index 0 is never removed); the current index follows.
    void Remove(int Index);
    void RemoveStamps();
    // Moves a stamp layer to the top of the drawing order; the current index follows.
    void MoveToTop(int Index);
    // The topmost stamp layer whose turned box holds the picture point (see-
    // through pixels count as the layer); 0 when none.
    int LayerAt(QPointF Point) const;

    // Zoom of the view in per cent.
    int Zoom = 100;
    // The view's colour around the picture; the picture itself stands on white.
    TColor Background = clWhite;

    // Changed() tells OnChange unless painting is held.
    void LockPaint() { ++FLock; }
    void UnlockPaint();
    bool PaintLocked() const { return FLock > 0; }
    void Changed();
    // Every layer drops its cached drawing.
    void DropCaches();
    std::function<void()> OnChange;

private:
    std::vector<std::unique_ptr<TStampLayer>> FLayers;
    int FCurrent = 0;
    int FLock = 0;
    bool FPending = false;
};

// ---- picture layers ----

// Alpha from a mask file beside the picture (255 - red; black opaque). False,
// nothing changed, when it does not load; Loaded tells whether it loaded (a
// mask of another size loads but gives no alpha).
bool ApplyStampMask(TPxBitmap &Bitmap, const QString &MaskFile, bool &Loaded);
// Opaque alpha for a bitmap without one; the bitmap becomes px24RGB.
void EnsureStampAlpha(TPxBitmap &Bitmap);

// ---- effects ----

// Mirrors the bitmap and its alpha channel from one flip state to another
// (0 none, 1 left-right, 2 top-bottom).
void ChangeStampFlip(TPxBitmap &Bitmap, int From, int To);
// Soft shadow in the colour, the bitmap grown towards where it falls.
void AddStampShadow(TPxBitmap &Bitmap, int Radius, int OffsetX, int OffsetY, TColor Colour);
// Border of width Width: the bitmap grows by 5 x (Width + 1) each way, the
// see-through pixels tinted with the colour when Tint, the alpha spread
// (Width with glow, 2 x Width without) and blurred.
void AddStampBorder(TPxBitmap &Bitmap, TColor Colour, int Width, bool Glow, bool Tint);

// ---- size and place ----

// Size of a freshly placed stamp of bitmap size B on a picture of size P at a
// view zoom in per cent (at least 20 x 20).
QSize FirstStampSize(QSize B, QSize P, int Zoom);
// Places a layer: 0 centre, 1 top-left, 2 bottom-left, 3 top-right,
// 4 bottom-right, -1 brought back inside; a display size larger than the
// picture shrinks first. Touches the layer.
void PlaceStampLayer(TStampLayer &Layer, QSize Picture, int Where);
// The size slider: position 1..400 to per cent, and back.
int StampSizePercent(int SliderPos);
int StampSizeSliderPos(int Percent);
// The layer's scale in per cent (display area against bitmap area).
int StampScalePercent(const TStampLayer &Layer);
// Display size for a scale in per cent, keeping the aspect.
void SetStampScalePercent(TStampLayer &Layer, int Percent);
// Font size a text layer shows at: max(w x render div bitmap w, h x render div bitmap h, 8).
int StampEffectiveFontSize(const TStampLayer &Layer);

// ---- text layers ----

struct TStampTextRender {
    QStringList Lines;
    TTextLayerDescriptor Descriptor;
    QString FontFamily;
    // True: the 150-pixel start size of a new text, else RenderSize.
    bool NewText = false;
    int RenderSize = 150;
    int PictureWidth = 800;
};

// Draws the text into a 24-bit black-on-white mask, trimmed to its ink when
// the margins are wide. Size receives the font size used. False when there is
// nothing to draw or the mask cannot be made.
bool RenderStampTextMask(const TStampTextRender &Text, TPxBitmap &Mask, int &Size);
// The layer bitmap of the mask's size in the text colour, gradient or
// texture, with alpha 255 - the mask's red.
void FillStampTextLayer(TPxBitmap &Bitmap, const TPxBitmap &Mask, const TTextLayerDescriptor &Descriptor);

// ---- flattening ----

// Resample filter of a stamp for flattening: B-spline when its bitmap is
// smaller than its display size both ways, else Lanczos-3.
uint8_t FlattenFilter(const TStampLayer &Layer);
// A turned layer made upright at its display size; trimmed to its pixels
// with alpha above 0.
void UprightStampLayer(TStampLayer &Layer);
// Draws a layer at its position and display size into a px24RGB picture with
// its alpha scaled by its transparency and its blend operation, clipped.
void MergeStampLayer(TPxBitmap &Picture, const TStampLayer &Layer);
// Every stamp layer merged into layer 0 over the background; the stamps are
// removed. False, with the layer list as it was, when it fails.
bool FlattenStampLayers(TStampLayerList &Layers);
// The picture of layer 0 over a background colour into a 24-bit bitmap.
void FlattenViewToBitmap(const TStampLayerList &Layers, TBitmap &Bitmap, TColor Background);

// ---- drawing for the view ----

// The layers as shown, at Scale times the picture size.
QImage RenderStampView(const TStampLayerList &Layers, double Scale);
// Corners of a layer's turned box in picture coordinates (top-left,
// top-right, bottom-right, bottom-left of the unturned box).
std::vector<QPointF> StampLayerCorners(const TStampLayer &Layer);

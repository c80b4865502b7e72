#pragma once
// Pixel routines of the brush tools (portrait retouch and colour focus):
// building the effect layers, the soft brush stamp, the mask and eraser dabs
// and the spot repair. Bitmaps are 24-bit (B, G, R) unless said; masks are
// 8-bit (255 untouched, 0 fully painted). Routines given bitmaps of other
// sizes or formats do nothing. Main thread only; no widgets.
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Rounding.h"

#include <QRect>
#include <cmath>

class TZyCEffect;

// Round with halves to the even neighbour.

// ---- shared ----
// A white square of Side with a black ellipse inset by Round(7 x Passes x
// 1.15) on every side, blurred by FastBlur with Passes passes.
void MakeBrushStamp(TBitmap &Stamp, int Side, int Passes);
// Stamp side and blur passes of the retouch brush (diameter C in picture
// pixels) and of the colour focus brush.
int RetouchStampPasses(int C);
int RetouchStampSide(int C);
int FocusStampPasses(int C);
int FocusStampSide(int C);
// The stamp rectangle at (Left, Top) clipped to a picture of W x H.
QRect ClipStamp(int Left, int Top, int Side, int W, int H);
// An 8-bit bitmap of W x H with every value Value.
void MakeMask(TBitmap &Mask, int W, int H, uint8_t Value);
// A copy of Source into Dest as 24-bit.
void Copy24(const TBitmap &Source, TBitmap &Dest);

// ---- portrait retouch layers ----
// Separable Gaussian blur; nothing for Radius <= 0 or one row or fewer.
void GaussianBlurBitmap(TBitmap &Bitmap, double Radius);
// Skin smoothing that keeps edges (light whitening optional).
void SmoothSkinLayer(TBitmap &Bitmap, bool LightWhitening, int EdgeRadius, int Strength, int EdgeCeiling);
// Effect := soft-light tint of Source by Color (a TColor, $BBGGRR) at Strength of Max.
void TintLayer(const TBitmap &Source, TBitmap &Effect, TColor Color, int Strength, int Max);
// Effect (a copy of Source on entry) := the whitened picture.
void WhitenLayer(const TBitmap &Source, TBitmap &Effect, int Strength, int Max);
// Effect (a copy of Source on entry) := hue turned by Hue, mixed in by Strength of Max.
void HueLayer(const TBitmap &Source, TBitmap &Effect, int Hue, int Strength, int Max);

// The brush dab: with the brush the mask takes the stamp's minimum and Work
// shows Base over Effect through it; with the eraser Work takes Source back
// by the stamp. The stamp's top-left corner lies at (Left, Top).
void PaintMaskDab(TBitmap &Work, const TBitmap &Base, const TBitmap &Effect, const TBitmap &Source, TBitmap &Mask,
                  const TBitmap &Stamp, int Left, int Top, bool Eraser);
// Dark spots inside the disc of diameter D at (X, Y) take the surrounding
// bright skin; Strength 1..10 moves the darkness threshold.
void RemoveSpotAt(TBitmap &Work, TZyCEffect &Effect, int X, int Y, int D, int Strength);
// Whether a restore layer loaded from the file fits the picture.
bool RestoreLayerFits(const TBitmap &Layer, int W, int H);

// ---- colour focus layers ----
// Every pixel's channels become (r + g + b) div 3.
void GreyBitmap(TBitmap &Bitmap);
// Four-corner blur with offsets Strength down to 1, in place row by row.
void FocusBlur(TBitmap &Bitmap, int Strength);
// The mosaic cell: max(min(W, H) x Strength div 100, 5).
int MosaicCellSize(int W, int H, int Strength);
// The layer of a type (0 grey, 1 blurred, 2 grey and blurred, 3 mosaic) from Source.
void BuildFocusLayer(const TBitmap &Source, TBitmap &Layer, int Type, int Strength);
// Paints Paint into Work by the stamp at (Left, Top) and records it in the
// mask (brush: m x t div 255; eraser: 255 - t x (255 - m) div 255).
void PaintFocusDab(TBitmap &Work, const TBitmap &Paint, TBitmap &Mask, const TBitmap &Stamp, int Left, int Top,
                   bool Eraser);
// Work := Paint through the mask: ((255 - m) x paint + m x work) div 255.
void RepaintStrokes(TBitmap &Work, const TBitmap &Paint, const TBitmap &Mask);

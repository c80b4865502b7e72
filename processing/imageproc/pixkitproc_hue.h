#pragma once
// Hue, saturation and lightness shifts (HSL and HSV), grey conversion,
// per-channel tone workers, the colour histogram, the average colour and the
// two histogram equalisations of 24-bit pictures.
//
// Workers take a rectangle [X1, X2) x [Y1, Y2), first reduced to the bitmap;
// an empty rectangle changes nothing and reports nothing. Every worker but
// PxAverageRGB returns at once for a bitmap that is not px24RGB. Progress goes
// to OnProgress (when set) with Sender after each row i of N:
// Trunc((i + 1) x (100 / (N - 1 + 0.5))), always on the caller's thread, in
// row order. Rows may be spread over the process's thread pool.
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <array>
#include <cstdint>
#include <functional>


// Per level 0..255: counters of red, green, blue and grey (PxRGBToGray).
struct TPxHistogramEntry {
    int32_t R = 0, G = 0, B = 0, Gray = 0;
};
using TPxColorHistogram = std::array<TPxHistogramEntry, 256>;

// ---- Colour models ----
// HSL values are fractions 0..1 (hue of a full turn).
void PxRGBToHSL(const TPxRGB &Color, double &H, double &S, double &L);
void PxHSLToRGB(TPxRGB &Color, double H, double S, double L);
double PxHueToRGB(double M1, double M2, double H);
// HSV: hue 0..359 degrees, saturation and value 0..99.
void PxRGBToHSV(const TPxRGB &Color, int &H, int &S, int &V);
void PxHSVToRGB(TPxRGB &Color, int H, int S, int V);
void PxMaxMin3(int A, int B, int C, int &Max, int &Min);

// ---- Workers ----
// Hue in degrees, sat and lum in per cent of the full range.
void PxAdjustHSL(TPxBitmap &Bitmap, int Hue, int Sat, int Lum, int X1, int Y1, int X2, int Y2,
                 const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// Hue in degrees, sat and val on the 0..99 scale.
void PxAdjustHSV(TPxBitmap &Bitmap, int Hue, int Sat, int Val, int X1, int Y1, int X2, int Y2,
                 const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// Every channel becomes PxRGBToGray of the pixel.
void PxConvertToGray(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, const TPxProgressEvent &OnProgress = {},
                     void *Sender = nullptr);
// Every channel becomes (red + green + blue) div 3; no progress.
void PxConvertRectToGray(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2);
void PxAdjustContrast(TPxBitmap &Bitmap, int Contrast, int PivotR, int PivotG, int PivotB, int X1, int Y1, int X2,
                      int Y2, const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
void PxOffsetChannels(TPxBitmap &Bitmap, int DR, int DG, int DB, int X1, int Y1, int X2, int Y2,
                      const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// Channels not above DownLimit's take DownVal's; then channels above
// UpLimit's take UpVal's. Nothing for the limits black and white.
void PxThresholdChannels(TPxBitmap &Bitmap, int X1, int Y1, const TPxRGB &DownLimit, const TPxRGB &UpLimit,
                         const TPxRGB &DownVal, const TPxRGB &UpVal, int X2, int Y2,
                         const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// Counts the pixels of the rectangle, only those inside Mask when it is given
// and not empty (the mask lies over the bitmap at (0, 0)).
void PxComputeHistogram(const TPxBitmap &Bitmap, TPxColorHistogram &Histogram, int X1, int Y1, int X2, int Y2,
                        const TPxMask *Mask = nullptr);
// Average colour of the whole bitmap in any format; (128, 128, 128) for an
// empty picture, (0, 0, 0) for format ienull.
void PxAverageRGB(const TPxBitmap &Bitmap, int &R, int &G, int &B);
// Automatic equalisation of the whole bitmap in place (each pixel's
// neighbourhood already sees the new pixels above and to its left).
void PxHistAutoEqualize(TPxBitmap &Bitmap, const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// The same mapping for a rectangle, computed from the unchanged pixels.
void PxHistAutoEqualizeRect(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2,
                            const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// Stretches [LoThresh, 255] to the full range, then scales by 255 / HiThresh.
void PxHistEqualize(TPxBitmap &Bitmap, int X1, int Y1, const TPxRGB &LoThresh, const TPxRGB &HiThresh, int X2,
                    int Y2, const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);

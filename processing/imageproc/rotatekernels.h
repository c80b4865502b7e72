#pragma once
// Rotation of a TPxBitmap by an angle in degrees: interpolated rotation of
// 24-bit pictures and of 8-bit planes, nearest-neighbour rotation of every
// pixel format, and exact quarter and half turns.
//
// Positive angles turn counter-clockwise as seen on screen (+90 moves the
// top-right corner to the top-left). A turned picture is larger than the
// original unless the angle is a multiple of 90; the uncovered corners take
// the background. The alpha channel is not turned here: a caller that keeps
// one turns it separately (the grey routines serve that) and puts it back.
//
// Result sizes are checked before anything is allocated: a result beyond
// PxMaxPixelCount raises EOutOfMemory and leaves the bitmap as it was. A
// non-finite angle changes nothing. Empty pictures give empty results.
//
// Destination rows are spread over the thread pool; TPxPath::Reference runs
// the plain single-thread loops, which give the same bytes.
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

#include <cstdint>

// Quality of the interpolated rotations: 1 bilinear, 2 bicubic (the cubic
// convolution kernel with a = -1, the absolute value of the result taken).
// Any other value leaves the result's pixels as allocated (zero).
enum : uint8_t { PxRotateBilinear = 1, PxRotateBicubic = 2 };

// Turns a px24RGB picture (other formats: nothing). The picture is framed by
// 3 pixels of Background while it is sampled, so edges blend into it; the
// frame is trimmed again afterwards. Progress after each result row j of the
// framed result: Trunc(j x 100 / height). A whole multiple of 90 degrees is the
// exact turn (PxRotateNearestInto's), with progress 0 and 100.
void PxRotateSmooth24(TPxBitmap &Bitmap, TColor Background, uint8_t Quality, double Angle,
                      const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr,
                      TPxPath Path = TPxPath::Fast);
// The same for an 8-bit plane (px8g or px8p, read as levels) with a level as
// background; no progress.
void PxRotateSmoothGray(TPxBitmap &Bitmap, int Background, uint8_t Quality, double Angle,
                        TPxPath Path = TPxPath::Fast);

// Nearest-neighbour rotation of any format. Background is a TColor for colour
// formats (px8p takes the nearest palette entry), a level 0..255 for px8g and
// is ignored for px1g, whose corners are always 0 (black).
void PxRotateNearest(TPxBitmap &Bitmap, int Background, void *Sender, double Angle,
                     const TPxProgressEvent &OnProgress = {}, TPxPath Path = TPxPath::Fast);
// Source turned into Destination, which it sizes and fills itself (format and,
// for px8p, palette of the source). Angles that are whole multiples of 90 take
// the exact turns; 0 and 360 copy. Source and Destination must differ.
void PxRotateNearestInto(const TPxBitmap &Source, TPxBitmap &Destination, int Background, double Angle,
                         TPxPath Path = TPxPath::Fast);
// Counter-clockwise: source (x, y) to (y, W - 1 - x); clockwise: to (H - 1 - y, x).
void PxRotateQuarter(const TPxBitmap &Source, TPxBitmap &Destination, bool Clockwise,
                     TPxPath Path = TPxPath::Fast);
// PxRotateQuarter for a source read once: Source's rows are handed back to the
// system as they are turned, so that the two pictures together hold little
// more than one. Source keeps its size, format and alpha channel; its pixels
// are undefined after. Pictures of whole bytes a pixel; others as PxRotateQuarter.
void PxRotateQuarterConsuming(TPxBitmap &Source, TPxBitmap &Destination, bool Clockwise);
// Source (x, y) to (W - 1 - x, H - 1 - y).
void PxRotateHalf(const TPxBitmap &Source, TPxBitmap &Destination, TPxPath Path = TPxPath::Fast);

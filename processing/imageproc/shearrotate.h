#pragma once
// Rotation by three shears (24-bit pictures and 8-bit planes, with 12-bit
// fixed-point antialiasing) and by nearest sample (1-bit pictures and their
// 8-bit alpha planes). Angles are degrees, positive counter-clockwise; the
// canvas grows to hold the whole turned picture and the uncovered corners take
// the background. Quarter and half turns are exact.
//
// The picture is changed in place; the alpha channel is not turned here.
// Results beyond PxMaxPixelCount raise EOutOfMemory with the picture unchanged.
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>

// px24RGB (Background packed: blue in bits 0-7, green 8-15, red 16-23); a
// px1g picture goes to PxRotateBilevel. Other formats: nothing.
void PxRotateShear24(TPxBitmap &Picture, bool Antialias, void *Sender, const TPxProgressEvent &OnProgress,
                     uint32_t Background, double Angle);
// px8g and px8p planes with a level (index) as background.
void PxRotateShear8(TPxBitmap &Picture, bool Antialias, uint8_t Background, void *Sender,
                    const TPxProgressEvent &OnProgress, double Angle);
// px1g by nearest sample; progress after each result row.
void PxRotateBilevel(TPxBitmap &Picture, bool BackgroundWhite, void *Sender, const TPxProgressEvent &OnProgress,
                     double Angle);
// px8g and px8p by nearest sample, no progress.
void PxRotateNearest8(TPxBitmap &Picture, uint8_t Background, double Angle);
// Always antialiased, no progress: the rotations an image view uses for layers.
void PxRotateLayer24(TPxBitmap &Picture, uint32_t Background, double Angle);
void PxRotateLayer8(TPxBitmap &Picture, uint8_t Background, double Angle);
// Destination takes the source's format, size, palette and rows.
void PxCopyBitmapRows(const TPxBitmap &Source, TPxBitmap &Destination);

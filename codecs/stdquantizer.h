#pragma once
// Median-cut colour quantizer on 5-bit cells: a 32 x 32 x 32 histogram is cut
// into at most 256 boxes, and a colour's palette index is one table read.
// Used through TPxQuantizer (neuralquant.h) for palettes below 128 colours.
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>

struct TMedianCutState;

// Builds the palette of a px24RGB bitmap: Palette receives one entry per box
// made (at most ColorCount, 1..256); entries past them are left alone. The
// bitmap is not kept. The state is freed by MedianCutFree.
TMedianCutState *MedianCutCreate(const TPxBitmap &Bitmap, TPxRGB *Palette, int ColorCount);
// Palette index of a packed colour (blue bits 0-7, green 8-15, red 16-23).
int MedianCutIndex(const TMedianCutState *State, uint32_t Color);
// Number of palette entries made.
int MedianCutCount(const TMedianCutState *State);
void MedianCutFree(TMedianCutState *State);

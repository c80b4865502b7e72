#pragma once
// Small pixel routines with which the decoration tools and the text renderer
// compose pictures: brightness tables, the grey downsampler for supersampled
// text, and a colour pulled through a mask. Plain routines over 24-bit
// TBitmap rows (B, G, R); each changes its destination in place.
//
// A placed mask (X, Y in destination coordinates) does nothing when it lies
// outside the destination: X + mask width <= 0, Y + mask height <= 0,
// X >= width - 1 or Y >= height - 1. Otherwise it works on the clipped area.
#include "platform/graphics/Bitmap.h"

#include <cstdint>

// Makes the bitmap 24-bit; every channel v becomes clamp(v + Delta, 0, 255).
void ShiftBrightness(TBitmap &Bitmap, int Delta);
// FastBlur with Passes.
void SmoothBitmap(TBitmap &Bitmap, int Passes);
// Factor 2, 3 or 4: the 24-bit bitmap shrinks to (width div Factor) x (height
// div Factor); each pixel becomes the grey average of the red channel of its
// Factor x Factor block (for 3 the top-right and bottom-left samples count
// half, so the weights sum to 8). Any other factor does nothing.
void DownsampleGray(TBitmap &Bitmap, int Factor);
// Each channel d of Dest under the mask at (X, Y) becomes
// d + (255 - m) x (colour channel - d) / 255, m being the mask's channel of
// the same name: white leaves Dest, black sets the colour.
void PaintColorThroughMask(TBitmap &Dest, TBitmap &Mask, int X, uint8_t Blue, uint8_t Green, uint8_t Red, int Y);

#pragma once
// Bitmap helpers of the picture helper unit: size fitting, resizing, copies
// and alpha planes, quarter turns and flips, free-angle rotation, a blend for
// frame previews, a shadow mask, GIF frame builders and the desktop
// wallpaper. They work on platform bitmaps in 24-bit (B, G, R) or 32-bit
// (B, G, R, A); a routine that names a pixel format converts the caller's
// bitmap to it first.
//
// No routine keeps state: any thread may call them on bitmaps it owns.
#include "platform/graphics/Bitmap.h"

#include <functional>

// ---- Quarter turns and flips (in place) ----
// 90 degrees counter-clockwise: new (x, y) = old (width - 1 - y, x).
void RotateLeftBitmap(TBitmap &Bitmap);
// 90 degrees clockwise: new (x, y) = old (y, height - 1 - x).
void RotateRightBitmap(TBitmap &Bitmap);
void Rotate180Bitmap(TBitmap &Bitmap);
// Top-bottom.
void FlipBitmap(TBitmap &Bitmap);
// Left-right.
void MirrorBitmap(TBitmap &Bitmap);
void RotateLeftBitmap32(TBitmap &Bitmap);
void RotateRightBitmap32(TBitmap &Bitmap);
void Rotate180Bitmap32(TBitmap &Bitmap);
void FlipBitmap32(TBitmap &Bitmap);
void MirrorBitmap32(TBitmap &Bitmap);

// ---- Alpha planes ----
// Bitmap becomes 32-bit and Mask 24-bit of the same size; the red byte of
// each Mask pixel is 255 - alpha.
void ExtractAlphaMask(TBitmap &Bitmap, TBitmap &Mask);
// Bitmap becomes 32-bit, Mask 24-bit (resized to Bitmap's size when they
// differ); each alpha byte becomes the Mask pixel's red byte (Direct) or 255
// minus it.
void ApplyAlphaMask(TBitmap &Bitmap, TBitmap &Mask, bool Direct);

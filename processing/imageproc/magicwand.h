#pragma once
// Magic-wand and colour selection behind the image view's magic-wand tool.
//
// A pixel is similar when its red, green and blue each differ from the
// clicked pixel's colour by at most Tolerance (colours read as
// TPxBitmap::GetPixelRGB reads them, so every pixel format works). The
// magic-wand region is the 4-connected set of similar pixels that holds the
// clicked pixel. It is found by a scan-line fill whose pending runs live on
// the heap, so a picture of one colour costs no call-stack depth.
//
// A click outside the picture or a negative tolerance selects nothing. The
// mask forms only write MaskValue into pixels of Mask (1-bit masks set their
// bit for any value but 0, clear it for 0), clipped to the mask. All are pure
// functions on the caller's thread; the picture is only read.
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <QPoint>
#include <vector>

// The outline of the region as polygon points on pixel corners (a pixel
// (x, y) alone gives (x, y), (x+1, y), (x+1, y), (x+1, y+1), (x+1, y+1),
// (x, y+1), (x, y+1), (x, y)). With Grow each region pixel first takes its
// 3 x 3 neighbourhood, limited to the region's bounding box. Empty when
// nothing is selected.
std::vector<QPoint> PxMagicWandPolygon(const TPxBitmap &Picture, int X, int Y, int Tolerance, bool Grow);

// Writes the region into Mask; with Grow the 3 x 3 neighbourhood (inside the
// picture) of every region pixel.
void PxMagicWandMask(const TPxBitmap &Picture, int X, int Y, int MaskValue, TPxMask &Mask, int Tolerance,
                     bool Grow);

// Writes every similar pixel of the picture, connected or not, into Mask.
void PxSelectColorMask(const TPxBitmap &Picture, int X, int Y, int MaskValue, TPxMask &Mask, int Tolerance);

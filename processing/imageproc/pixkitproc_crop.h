#pragma once
// Rectangle fill, the bounding box of the non-transparent pixels and rounded
// transparent corners.
#include "platform/pixkit/PxBitmap.h"

#include <QRect>

// Resolution reported when no view is attached (both directions).
int PxDefaultViewDpi();
void PxSetDefaultViewDpi(int Dpi);

// Fills columns X1..X2-1 of rows Y1..Y2-1 (limited to the bitmap): px24RGB
// pixels take Color (progress after each row), px1g pixels bit 1 when the
// red byte is not 0; other formats are left alone.
void PxFillRect(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, const TPxRGB &Color,
                const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);

// Left, Top, Right, Bottom inclusive: the whole picture without an alpha
// channel, else the box of the pixels whose alpha is not 0 (the whole picture
// when every alpha is 0).
void PxOpaqueBounds(const TPxBitmap &Bitmap, int &Left, int &Top, int &Right, int &Bottom);

// Makes the four corners transparent along a rounded curve of the radii (the
// alpha channel is created when missing); nothing for a zero size or radius.
void PxRoundCorners(TPxBitmap &Bitmap, int RadiusX, int RadiusY);

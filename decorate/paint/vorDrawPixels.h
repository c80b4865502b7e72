#pragma once
// Scan-line helpers of the paint engine on 24-bit bitmaps.
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QRect>
#include <functional>

// The bitmap in pf24bit (converted when it has another format).
void Make24(TBitmap &Bitmap);
// Every pixel of a 24-bit bitmap := Colour.
void FillBitmap(TBitmap &Bitmap, TColor Colour);
// Source's pixels over Dest's where both have them (the backup drawn over the picture).
void CopyPixels(TBitmap &Source, TBitmap &Dest);
// Region := 24-bit copy of R of Source; pixels outside Source are black.
void CopyRegion(TBitmap &Source, const QRect &R, TBitmap &Region);
// Region's pixels into Dest at TopLeft, clipped to Dest; with Keep only the
// region pixels (I, J) it accepts.
void PutRegion(TBitmap &Dest, TBitmap &Region, const QPoint &TopLeft,
               const std::function<bool(int I, int J)> &Keep = {});

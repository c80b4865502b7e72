#pragma once
// SmoothResize, the program-wide resize of one bitmap into another, and the
// screen-free geometry of the picture control TZyImage (core/ui/MyZyImage.h).
#include "platform/graphics/Bitmap.h"

#include <QImage>
#include <QRect>
#include <QRectF>

// Dest becomes a Width x Height resized copy of Source. Modes: 0 area-averaging
// reduction (in place of the platform's halftone stretch; it also enlarges),
// 1 bilinear, 2 box, 3..7 KernelResample with kernels 0..4, 8 BicubicResample,
// 11 Lanczos3 (as 6); any other value acts as 0. A source or a target under 3
// pixels in either direction, or the same size, gives a plain copy or
// nearest-pixel stretch in Source's pixel format (palette included). Modes
// 0 and 8 and the plain copy give Dest Source's format; modes 1 to 7 and 11
// make Source and Dest 24-bit (Source in place).
//
// Keeps no state: any thread may call it on bitmaps it owns. Rows may be spread
// over the thread pool. Dest and Source may be the same bitmap. A negative
// size raises the bitmap's EInvalidGraphicOperation.
void SmoothResize(TBitmap &Dest, TBitmap &Source, int Width, int Height, int Mode);
// Mode 1 into a 24-bit Dest with Source left as it is: a 32-bit Source is read
// where it is, each row it reads taken to 24 bits as the whole picture would be
// (alpha over white), so no whole 24-bit copy is made.
void SmoothResizeFrom(TBitmap &Dest, const TBitmap &Source, int Width, int Height);

// ---- picture control geometry ----------------------------------------------------

// Display rectangle of a picture in a client area, as the picture control
// computes it: the picture's own size, or stretched (Stretch, or Proportional
// with a picture larger than the client), keeping the aspect ratio with
// Proportional; centred with Center.
QRect ZyDestRect(int PictureWidth, int PictureHeight, int ClientWidth, int ClientHeight, bool Stretch,
                 bool Proportional, bool Center);

// How the control paints a picture (steps of its paint handler).
enum class TZyPaintPath {
    Graphic,   // stretch-draw the graphic into the display rectangle
    OneToOne,  // bitmap shown at its own size: copy the exposed part
    Cached,    // below 200 % horizontally: draw the smoothly resized cache
    Enlarged,  // 200 % and more: stretch only the exposed part, as blocks
};
TZyPaintPath ZyPaintPath(bool Center, bool HasBitmap, const QRect &Display, int BitmapWidth, int BitmapHeight);

// The part of a bitmap shown in Display (its whole area maps onto the whole
// bitmap) that falls into the exposed rectangle of a paint: whole source
// pixels, and where they land on the control. False when nothing shows.
struct TZyVisiblePart {
    QRect Source;
    QRectF Dest;
};
bool ZyVisiblePart(int BitmapWidth, int BitmapHeight, const QRect &Display, const QRect &Exposed,
                   TZyVisiblePart &Part);

// Dest becomes a copy of the part R of Source (clipped to Source), in
// Source's pixel format, palette and alpha format.
void ZyCopyBitmapRect(const TBitmap &Source, const QRect &R, TBitmap &Dest);

// The part R (clipped) of a bitmap as an image for drawing. 24- and 32-bit
// bitmaps are wrapped without copying: the image is valid only while the
// bitmap's pixels stay where they are. Other formats are converted.
QImage ZyBitmapImage(const TBitmap &Bitmap, const QRect &R);

#pragma once
// Drawing helpers of the GIF frames: copying a bitmap through a monochrome
// transparency mask. The frame operations that make frames from pictures and
// render and draw them are members of TGIFSubImage (GifFrame.h) and live in
// GifFrameImport.cpp.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include <QImage>
#include <QPoint>
#include <QRect>

// Source as a 32-bit image whose pixels under a set mask bit (Mask is 1 bit per
// pixel, first pixel in the most significant bit, at least Source's size) are
// fully transparent.
QImage MaskedImage(const TBitmap &Source, const TBitmap &Mask);

// Copies SourceRect of Source into DestRect of Dest (stretched, nearest pixel)
// through Mask: where a mask bit is 1 the destination stays as it was. MaskOrigin
// is the mask position of SourceRect's top-left pixel.
void TransparentBlit(TCanvas &Dest, const QRect &DestRect, const TBitmap &Source, const QRect &SourceRect,
                     const TBitmap &Mask, const QPoint &MaskOrigin);

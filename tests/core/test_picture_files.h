#pragma once
// Small picture files for the loader and saver tests, made by our own writers
// (or by hand where we have none).
#include "platform/graphics/Bitmap.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>

namespace picturefiles {

// Colour of block (bx, by) of a 4 x 2 grid; web-palette values, so that a GIF
// keeps them exactly. Block (0, 0) is red.
TColor BlockColor(int BlockX, int BlockY);
// A 24-bit W x H bitmap of that grid.
void Blocks(TBitmap &Bitmap, int Width, int Height);

// A 32-bit 4 x 2 bitmap of colour (R, G, B) whose alpha is AlphaStep * x + AlphaBase in column x.
void AlphaRamp(TBitmap &Bitmap, TColor Colour, int AlphaStep, int AlphaBase);

void WriteBytes(const QString &FileName, const QByteArray &Bytes);
QByteArray ReadBytes(const QString &FileName);
// By the name's extension: JPEG through the fast path (quality 95, full
// chroma), GIF through the GIF class, SGI by hand, the rest through the
// dispatcher.
bool WritePicture(const TBitmap &Bitmap, const QString &FileName);
// A JPEG carrying an EXIF block with the orientation and pixel size given;
// a thumbnail of the block pattern at ThumbWidth x ThumbHeight (-1: the
// codec's own, 160 wide; 0: none).
bool WriteJpegWithExif(const TBitmap &Bitmap, const QString &FileName, int Orientation, int ExifWidth,
                       int ExifHeight, int ThumbWidth, int ThumbHeight);
bool WriteCmykJpeg(const TBitmap &Bitmap, const QString &FileName);
// Frames flat grey levels, 4 x 2; frame TransparentFrame is Key on its left
// half and blue on its right, with Key transparent.
void WriteAnimatedGif(const QString &FileName, int Frames, int TransparentFrame, TColor Key);
// A cursor of Images 1-bit images, image k (8 + k % 3 * 8) pixels square.
QByteArray MakeCursor(int Images);
bool WriteIcon(const TBitmap &Bitmap, const QString &FileName, std::initializer_list<int> Sizes);
// A file whose header claims a Width x Height picture: a PNG (by the name's
// extension) with one short data chunk, or a 16 x 16 JPEG whose frame header
// says the size, its scan padded to as many bytes as such a frame needs.
bool WriteClaimedSize(const QString &FileName, int Width, int Height);
// A TIFF or DCX of Pages copies of the picture.
bool WriteMultiPage(const TBitmap &Bitmap, const QString &FileName, int Pages);

} // namespace picturefiles

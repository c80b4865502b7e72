#pragma once
// Packed DIBs of a picture or a selection, masked fills, and the formats the
// component exchanges through the system clipboard: the bitmap's raw form
// under PxRawMimeType (alpha channel included), DIBs as BMP files under
// image/bmp, and on reading also image/png and enhanced metafiles.
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <QByteArray>
#include <QString>
#include <functional>

inline const QString PxRawMimeType = QStringLiteral("application/x-pixkit-raw");
inline const QString PxBmpMimeType = QStringLiteral("image/bmp");
inline const QString PxPngMimeType = QStringLiteral("image/png");
inline const QString PxEmfMimeType = QStringLiteral("image/x-emf");

// A packed DIB (40-byte header, rows bottom-up, 4 spare bytes at the end) of
// the rectangle [X1, X2) x [Y1, Y2), limited to the picture; X2 = 0 is the
// width, Y2 = 0 the height. px1g, px8g and px8p keep their depth, every other
// format gives 24 bits. Empty for an empty rectangle or when memory fails.
QByteArray _CopyBitmaptoDIBEx(const TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, int DpiX, int DpiY);
// The DIB of the mask's bounding box, Background outside the selection.
QByteArray PxSelectionToDIB(const TPxBitmap &Bitmap, const TPxMask &Mask, TColor Background, int DpiX,
                            int DpiY);
// Fills the selected pixels with the colour through the mask.
void PxFillMasked(TPxBitmap &Bitmap, const TPxMask &Mask, const TPxRGB &Colour);

// A BMP file of a packed DIB (the 14-byte file header put in front).
QByteArray PxDIBToBmpFile(const QByteArray &Dib);
// Reads a BMP file or a bare packed DIB; returns the bit count, 0 when refused.
int PxBmpBlockToBitmap(const QByteArray &Block, TPxBitmap &Dest);

// Readers of the PNG and metafile blocks; the codec framework installs them
// at its start-up. False (Dest unchanged) when the block is not read.
using TPxBufferImporter = std::function<bool(const QByteArray &Data, TPxBitmap &Dest)>;
void PxSetClipboardImporters(TPxBufferImporter Png, TPxBufferImporter Metafile);

#pragma once
// Windows icons and cursors: reading one image of an icon or cursor file,
// writing an icon file with the picture at several sizes and depths, the
// signature tests and the desktop's icon of any file as a bitmap.
//
// Reading: icons of 1, 4, 8, 24 and 32 bits or stored as PNG data, and
// cursors of 1, 4 and 8 bits; 1-bit images honour their two palette colours. The AND mask (or the alpha
// bytes of a 32-bit image) goes into Mask unless IgnoreAlpha. A damaged
// directory, header or short pixel data sets the abort flag; an image index
// outside the directory changes nothing.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

// Reads image IcoImageIndex. A stream that starts with "BM" is read as a
// bitmap file. Lists the directory's sizes in IcoSizes and IcoBitCount.
void IcoDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, TCodecProgress &Progress, bool ParamsOnly);
// Reads image CurImageIndex with its hot spot; the mask is always returned
// unless IgnoreAlpha.
void CurDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, TCodecProgress &Progress, bool ParamsOnly);
// Writes an icon file with one image per entry of Sizes, of depth BitCounts[k]
// (1, 4, 8 or 32; 0 from BitsPerSample and SamplesPerPixel; others 24). The
// picture is 24-bit or 1-bit; each image is resampled and converted to its
// depth. An empty Sizes sets the abort flag and writes nothing.
void IcoEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, const std::vector<int> &BitCounts,
                     const std::vector<TIcoSize> &Sizes, TCodecProgress &Progress);
// Directory tests; the position is unchanged.
bool IcoProbeStream(TStream &Stream);
bool CurProbeStream(TStream &Stream);
// The image count of the icon or cursor directory at the position; 0 for
// other content. The position is unchanged.
int IcoReadImageCount(TStream &Stream);

// The desktop's icon of the file (Qt's file icon provider, 32 x 32) as a
// 24-bit picture with alpha; false when there is none (the bitmap is then
// unchanged). Main thread only: icons are drawn through QPixmap.
bool LoadShellIconToBitmap(const QString &FileName, TPxBitmap &Bitmap);
// An icon image (any format) to a 24-bit picture with alpha, through a
// one-image icon built in memory.
bool IconImageToBitmap(const QImage &Image, TPxBitmap &Bitmap);

// Registers the ICO and CUR routines of the dispatcher and both probes.
void RegisterIcoCodec();

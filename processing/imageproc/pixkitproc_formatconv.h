#pragma once
// Pixel-format conversions between 24-bit and 1-bit pictures and the equality
// test of two bitmaps.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"
#include <array>
#include <functional>
#include <memory>

class TBitmap;


// Progress of the conversions below: after row i they report
// Trunc((i + 1) x Per), Per = 100 / (height + 0.5), which the routine sets;
// always on the caller's thread, in row order. Rows are spread over the
// thread pool; TPxPath::Reference runs them in order and gives the same bytes.
struct TPxProgressRec {
    TPxProgressEvent OnProgress;
    void *Sender = nullptr;
    double Per = 0;
};

// For each byte value the 8 triples of its pixels, most significant bit first:
// white for a set bit, black for a clear one.
using TPxBitToRGBTable = std::array<std::array<TPxRGB, 8>, 256>;
const TPxBitToRGBTable &PxBitToRGBTable();

// The 8 x 8 ordered-dither matrix, read as [x mod 8][y mod 8].
int PxBayerEntry(int X, int Y);

// Replaces a px24RGB picture by its 1-bit ordered dither: level 64 when every
// channel is above 250, else grey div 4; a pixel is white when its level is
// above the matrix entry. Other formats are left alone.
void PxDitherToBilevel(TPxBitmap &Bitmap, TPxProgressRec &Progress, TPxPath Path = TPxPath::Fast);

// Replaces a px24RGB picture by its 1-bit conversion with the threshold (a
// level, -1 the mean, -2 the maximum-entropy level; see PxConvertToBilevel).
// Other formats are left alone.
void PxThresholdToBilevel(TPxBitmap &Bitmap, int Threshold, TPxProgressRec &Progress,
                          TPxPath Path = TPxPath::Fast);

// Destination becomes the px24RGB black-and-white picture of a px1g source;
// a source of another format changes nothing.
void PxBilevelToRGB24(const TPxBitmap &Source, TPxBitmap &Destination, TPxProgressRec &Progress,
                      TPxPath Path = TPxPath::Fast);
// The same between platform bitmaps: a pf1bit source (set bit white) gives a
// pf24bit Destination; other sources change nothing.
void PxBilevelBitmapToRGB(const TBitmap &Source, TBitmap &Destination, TPxProgressRec &Progress,
                          TPxPath Path = TPxPath::Fast);

// Destination takes the source's size, pixel format, palette and pixel rows;
// an empty source leaves Destination 1 x 1 in the source's format.
void PxCopyVclBitmapInto(const TBitmap &Source, TBitmap &Destination);
std::unique_ptr<TBitmap> PxCopyVclBitmap(const TBitmap &Source);

// Same size, format, alpha presence, rows and alpha rows.
bool PxBitmapsEqual(const TPxBitmap &A, const TPxBitmap &B);

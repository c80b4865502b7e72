#pragma once
// 1-bit helpers and palette lookup for the codec writers: two-colour pictures
// to 1-bit, bit inversion, bit-run copies and the nearest palette entry.
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>
#include <memory>

// A new 1-bit bitmap of the picture's size when it holds exactly two colours:
// First is then the darker colour (grey (r x 21 + g x 71 + b x 8) / 100,
// rounded) and its pixels are 0. Nullptr for one colour or three and more;
// First and Second then hold the colours met first. Scanning stops at the
// first row that begins with three colours known.
std::unique_ptr<TPxBitmap> PxMakeBilevel(const TPxBitmap &Bitmap, TPxRGB &First, TPxRGB &Second);

// Inverts every byte of every row (padding included) of a 1-bit bitmap.
void PxInvertBilevel(TPxBitmap &Bitmap);
void PxInvertBytes(uint8_t *Buffer, int64_t Length);

// Index of the entry with the smallest sum of absolute channel differences;
// the first of equal entries wins; entries 1000 or more away are never taken
// (the result is then 0).
int PxNearestPaletteIndex(const TPxRGB *Palette, int Count, const TPxRGB &Colour);

// Copies Count bits from Source bit SourceBit to Destination bit DestBit (bits
// numbered from the most significant bit of each byte). Destination bits
// outside the run keep their values. The source is read from byte SourceBit
// div 8 on and no further than SourceBytes bytes from its start; a run that
// reaches past them stops there. Nothing for Count <= 0 or a negative bit.
void PxCopyBits(uint8_t *Destination, const uint8_t *Source, int64_t DestBit, int64_t SourceBit, int64_t Count,
                int64_t SourceBytes);

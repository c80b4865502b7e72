#pragma once
// Import of a packed device-independent bitmap: an info header (12-byte core
// header, 16..64-byte OS/2 headers, 40-byte info header and its larger
// successors) followed by its colour table or bit masks and the pixel rows,
// bottom-up for a positive height and top-down for a negative one.
//
// Blocks come from other programs (the clipboard), so every field is checked
// against the bytes that came with the block before anything is allocated.
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>

// Fills Destination from the packed DIB of Size bytes at Source: px1g for
// 1-bit sources, px24RGB for 4, 8, 16, 24 and 32 bits. Pixels, when given,
// holds the rows (PixelsSize bytes) in place of the position after the
// header, masks and colour table.
//
// Returns the bit count of the header, or 0 when the block is refused and
// Destination is left as it was: a short block, a size beyond
// PxMaxPixelCount, an unknown bit count, run-length or other compressed rows.
// Palette indexes beyond the colour table take its last entry; a 1-bit
// table whose first entry is the brighter gives inverted bits, so the
// picture looks as its table says.
int PxCopyDIBToBitmap(const void *Source, int64_t Size, TPxBitmap &Destination, const void *Pixels = nullptr,
                      int64_t PixelsSize = 0);

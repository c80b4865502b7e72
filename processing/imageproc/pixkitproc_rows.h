#pragma once
// Plain pixel handling shared by the codecs and the image-processing routines:
// conversion of one row between bit depths, nearest-neighbour scaling of a
// whole bitmap in any pixel format, red/blue exchange of pixel runs and bit
// access in 1-bit rows.
//
// Row layouts: 24-bit pixels and palette entries are blue, green, red; 48-bit
// pixels are three 16-bit words red, green, blue; 1-bit rows keep pixel n in
// bit 7 - (n mod 8) of byte n div 8; 4-bit rows keep even pixels in the high
// nibble. All routines are pure and run on the caller's thread.
#include "platform/pixkit/PxBitmap.h"
#include <cstdint>
#include <functional>
#include <vector>


// What the row conversion needs of a colour quantizer: the palette index of a
// packed colour (blue in bits 0-7, green 8-15, red 16-23). The codecs'
// quantizers implement it.
class TPxColorIndexer {
public:
    virtual ~TPxColorIndexer() = default;
    virtual int ColorIndex(uint32_t Color) = 0;
};

// Pointers to the rows of B, top first.
inline std::vector<uint8_t *> PxRowPointers(TPxBitmap &B)
{
    std::vector<uint8_t *> Rows(size_t(B.Height()));
    for (int y = 0; y < B.Height(); ++y)
        Rows[size_t(y)] = B.ScanLine(y);
    return Rows;
}

// Gives Bitmap the format at its present size when it has another one.
inline void PxEnsureFormat(TPxBitmap &Bitmap, TPxPixelFormat Format)
{
    if (Bitmap.PixelFormat() != Format)
        Bitmap.Allocate(Bitmap.Width(), Bitmap.Height(), Format);
}

bool PxGetBit(const uint8_t *Row, int N);
void PxSetBit(uint8_t *Row, int N, bool Value);

// Copies N three-byte pixels, exchanging the first and third byte of each copy.
void PxCopySwapRB(uint8_t *Destination, const uint8_t *Source, int N);
// Exchange the first and third byte of N three-byte pixels in place; N <= 0 does nothing.
void PxSwapRB(uint8_t *Pixels, int N);
void PxSwapRBRow(uint8_t *Pixels, int Ignored, int N);
// Exchanges the first and third 16-bit word of N six-byte pixels in place and
// returns the position after the last pixel.
uint8_t *PxSwapRB48(uint8_t *Pixels, int N);

// Scales Source into Destination, whose size the caller has set, by taking the
// nearest source pixel (column Trunc(i x sw / dw), row Trunc(j x sh / dh)).
// Destination takes the source's pixel format at its size when it has another
// one; a px8p source's palette is copied. Works on a bare alpha channel too.
// Progress goes to OnProgress with Sender after each row, only when the
// whole-percent value changes. Returns Destination.
TPxBitmap &PxStretchNearest(const TPxBitmap &Source, TPxBitmap &Destination, void *Sender = nullptr,
                            const TPxProgressEvent &OnProgress = {});

// Converts one row of Width pixels between the depths 1, 4, 8, 24 and 32
// (source only) and returns the bytes of the destination row: (w + 7) div 8
// for 1 bit, (w + 1) div 2 for 4, w for 8, 3w for 24, 0 for any other depth,
// whatever was converted. Palette indexes beyond PaletteCount give black;
// 24-bit colour goes to 4 or 8 bits through Quantizer (nothing without one).
// Paths that OR into 4-bit nibbles expect a cleared destination row.
int PxConvertRowDepth(const uint8_t *Source, uint8_t *Destination, int SourceBits, int DestinationBits,
                      uint16_t Width, const TPxRGB *Palette, int PaletteCount, TPxColorIndexer *Quantizer);

class TPxMask;
// Turns and mirrors Bitmap, its alpha channel and Mask (when given, 8-bit and of
// the same size) from a stored EXIF/TIFF orientation to orientation 1: 2 mirrored
// left-right, 3 turned 180, 4 mirrored top-bottom, 5 transposed, 6 turned 90
// clockwise, 7 transversed, 8 turned 90 counter-clockwise; other values do nothing.
void PxOrientBitmap(TPxBitmap &Bitmap, TPxMask *Mask, int Orientation);

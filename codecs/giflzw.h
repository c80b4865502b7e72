#pragma once
// The GIF variable-length-code LZW decompressor and compressor. Both work on
// one index byte a pixel, Width x Height bytes, rows top to bottom, and on a
// stream positioned at the image data of one GIF frame (the minimum code size
// byte). They are the program-wide GIF hooks of the parameter record.
#include "platform/classes/Streams.h"

#include <cstdint>

// Reads the minimum code size and the data sub-blocks and fills Output row by
// row (interlaced data in GIF interlace order); pixels past the last row are
// dropped, pixels the data does not reach are left as they were. On failure
// (a bad minimum code size, a code beyond the table) the stream is put back
// where it was, which is how the caller tells. A full table whose next code
// is not a clear code is decoded with the frozen table until the next clear.
void GifLzwDecode(TStream &Stream, int Height, int Width, uint8_t *Output, bool Interlaced);
// The same, returning the number of pixels the data reached (at most
// Width x Height): fewer when the data ended before the picture did.
int64_t GifLzwDecodeCount(TStream &Stream, int Height, int Width, uint8_t *Output, bool Interlaced);

// Writes the minimum code size (BitsPerPixel, at least 2), the data
// sub-blocks of at most 254 bytes and the terminating empty sub-block.
void GifLzwEncode(TStream &Stream, int Height, int Width, int BitsPerPixel, const uint8_t *Input,
                  bool Interlaced);

// Installs both as the default GIF hooks of new parameter records.
void InstallGifLzwCodec();

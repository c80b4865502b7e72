#pragma once
// PNG reader over libpng, streaming through a TStream. Failures (a libpng
// error, a short read, a picture too large) set the abort flag; the bitmap
// keeps the rows read so far.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"

#include <cmath>
#include <cstdint>

// Reads a PNG into Bitmap (1-bit for 1-bit grey; with NativePixelFormat 8-bit
// palette of 2, 4 or 8 bits, 8-bit grey of 2, 4 or 8 bits (levels spread over
// 0..255), 16-bit grey and 48-bit colour, grey and 16-bit colour with alpha
// keeping an alpha channel of their own depth (px16g for 16 bits); a palette's
// or a colour's transparent entries are not read so), 24-bit otherwise, with
// an alpha channel when the picture has transparency) and fills Params.
// ParamsOnly fills Params only.
void PngReadStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress,
                   bool ParamsOnly);

// True when the next bytes start a PNG; the position is put back.
bool PngStreamCheck(TStream &Stream);

// A pHYs chunk's pixels per metre as dots per inch.
inline int PngPpmToDpi(uint32_t Ppm)
{
    return int(std::nearbyint(Ppm / 100.0 * 2.54));
}

// The text of a PNG read under Key ("Comment", "Description") as UTF-8
// (tEXt and zTXt hold Latin-1); empty when Params hold none.
AnsiString PngTextUtf8(const TIOParamsVals &Params, const char *Key);

// What a PNG read says of its picture, for a type with one description
// (a TIFF's ImageDescription): its description, else its comment.
AnsiString PngDescriptionUtf8(const TIOParamsVals &Params);

// Registers the PNG routines of the dispatcher and the PNG content probe.
void RegisterPngCodec();

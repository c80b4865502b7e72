#pragma once
// Windows and OS/2 device-independent bitmaps: reader (1, 4, 8, 16, 24 and 32
// bits, RLE8 and RLE4, 16-bit bit fields, bottom-up and top-down rows, 32-bit
// alpha) and writer (1, 4, 8, 24 and 32 bits under a 40-byte, 12-byte or
// 64-byte header, optional RLE rows), plus the metafile signature tests.
//
// A stream that is not a bitmap or ends early sets the abort flag; the reader
// never reads or writes outside its buffers.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <memory>

// Reads one bitmap from the stream's position (the file header, or the info
// header with NoFileHeader). DataSize is the byte count of the whole bitmap (0
// unknown). 32-bit alpha goes into Mask (created when empty) unless
// IgnoreAlpha; a mask that is all 0 or all 255 is dropped again.
void BmpDecodeStream(TStream &Stream, TPxBitmap &Bitmap, int64_t DataSize, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, bool NoFileHeader, bool ParamsOnly, TCodecProgress &Progress,
                     TIOParamsVals &Params);

// Writes one bitmap file from the stream's position. WriteAlpha puts the
// alpha channel into the fourth byte of 32-bit pixels.
void BmpEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool WriteAlpha,
                     TCodecProgress &Progress);

// One row of palette indexes as RLE8 / RLE4 (indexes 0..15) with its
// end-of-line escape; Output needs 2 x Count + 4 bytes. Returns the bytes written.
int BmpEncodeRle8Row(const uint8_t *Pixels, int Count, uint8_t *Output);
int BmpEncodeRle4Row(const uint8_t *Pixels, int Count, uint8_t *Output);

// Enhanced and Windows (plain or placeable) metafile signatures; the stream
// position is unchanged.
bool EmfProbeStream(TStream &Stream);
bool WmfProbeStream(TStream &Stream);

// Registers the BMP routines of the dispatcher and the metafile probes.
void RegisterBmpCodec();

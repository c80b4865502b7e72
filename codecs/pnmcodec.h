#pragma once
// Portable bitmap family (P1 to P6) and wireless bitmaps (WBMP type 0):
// readers, writers and the PNM content test.
//
// Reading: P1 and P4 give 1-bit pictures (set bit white), the others 24-bit;
// with NativePixelFormat 16-bit P6 gives 48-bit and P5 8- or 16-bit grey. Samples are scaled to the
// full range when the maximum is below the sample size; 16-bit P5 and P6 data
// is big-endian. A header without a positive size, a maximum of 0 or above
// 65535, or an unknown magic sets the abort flag. Pixel data that ends early
// leaves the remaining pixels as allocated.
//
// Writing: P4, P5 (8-bit grey, or 16-bit from 16-bit grey) or P6 (8 or 16
// bits); never the text forms.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/AnsiString.h"

// The next token: a comment as "#" + its trimmed text, or a run of letters and
// digits; empty at the end of the stream. The character that ends a token is consumed.
void PnmReadToken(TStream &Stream, AnsiString &Token);
// True for a PNM header with width and height above 0; position unchanged.
bool PnmProbeStream(TStream &Stream);
void PnmDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                     TCodecProgress &Progress);
// Chooses P4, P5 or P6 from BitsPerSample, SamplesPerPixel and the picture
// (1-bit, 8- or 16-bit grey, 24-bit or 48-bit; grey is always P5, 16 bits
// unless BitsPerSample is 8); a short write or a picture it cannot write sets
// the abort flag.
void PnmEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);

// WBMP's multi-byte integers: 7 bits per byte, most significant group first,
// bit 0x80 on every byte but the last. Reading stops at the end of the stream
// (false then); values beyond 32 bits saturate at 0xFFFFFFFF.
bool ReadMultiByteInt(TStream &Stream, uint32_t &Value);
void WriteMultiByteInt(TStream &Stream, uint32_t Value);
void WbmpDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                      TCodecProgress &Progress);
// Writes the whole picture as 1 bit (a copy converted when it is not 1-bit);
// the caller's picture is not changed.
void WbmpEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);

// Registers the PNM and WBMP routines of the dispatcher and the PNM probe.
void RegisterPnmCodec();

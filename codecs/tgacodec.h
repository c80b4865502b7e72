#pragma once
// Truevision Targa: colour-mapped, true-colour and grey images, raw or
// run-length encoded, with the version 2 extension area and footer.
//
// Reading gives a 1-bit picture for depth 1, otherwise 24-bit; 32-bit pixels,
// 32-bit colour maps and 16-bit black-and-white pixels (grey and alpha bytes)
// deliver alpha in Mask. 15- and 16-bit colour is 5-5-5, each sample scaled
// so that 31 gives 255. Colour-map entries past the
// 256 the palette holds are skipped; a run that reaches past the last row is
// dropped; data that ends early leaves the remaining rows as allocated. A
// header that is not a Targa header sets the abort flag.
//
// Writing takes 24-bit and 1-bit pictures and writes 1, 4, 8 (colour map or
// grey), 24 or 32 bits (with a mask that is not full).
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <memory>

// True for a plausible header; the position is restored.
bool TgaProbeStream(TStream &Stream);
// Reads one image from the stream's position. Unless IgnoreAlpha, alpha goes
// into Mask (created when empty); a mask that stays all 255 is dropped.
void TgaDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, bool ParamsOnly, TCodecProgress &Progress);
// Writes one file from the stream's position; Mask (may be null) is the alpha.
void TgaEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, const TPxMask *Mask,
                     TCodecProgress &Progress);

// A ratio as the 2-byte numerator and denominator of the extension area:
// the value x 10000 over 10000, or a smaller denominator when the numerator
// would not fit; 0 over 0 for a value that is not above 0.
void TgaRatioFields(double Value, uint16_t &Numerator, uint16_t &Denominator);

// Registers the TGA routines of the dispatcher and the probe.
void RegisterTgaCodec();

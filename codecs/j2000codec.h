#pragma once
// JPEG 2000 pictures, as JP2 files or bare code streams, over OpenJPEG.
//
// Reading gives a 24-bit picture (grey, RGB or YCbCr components, each
// brought to 8 bits by its most significant bits; subsampled components are
// stretched), or a 1-bit picture for 1-bit grey. A stream without either
// signature, a decoder failure or another colour model sets the abort flag.
//
// Writing: J2kColorSpace 0 one grey component, 1 and 2 red, green, blue
// (plus an opacity component when the picture's alpha channel is not all
// opaque); BitsPerSample bits a sample (1 to 16 for a 1-bit
// picture, 8 to 16 for a 24-bit one); the reversible wavelet,
// with J2kRate below 1 the fraction of the uncompressed size to aim at
// (1 and above: lossless); J2kProgression 0 layer-resolution-component-
// position, 1 resolution-layer-component-position.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/AnsiString.h"

// The JP2 signature box at the position; position kept.
bool Jp2StreamCheck(TStream &Stream);
// FF 4F FF 51 at the position; position kept.
bool J2kStreamCheck(TStream &Stream);
void J2kReadStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                   TCodecProgress &Progress);
// Format 0 JP2 file, 1 code stream. A 1-bit picture sets BitsPerSample 1 and
// J2kColorSpace 0 in Params; a 16-bit grey or 48-bit picture is written with
// its 16 bits a sample (BitsPerSample 16).
void J2kWriteStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, int Format, TCodecProgress &Progress);
// The encoder options: "rate=" and J2kRate in shortest form, then " prg=lrcp"
// or " prg=rlcp" for J2kProgression 0 or 1.
AnsiString J2kOptionsText(const TIOParamsVals &Params);

// Registers the JP2 and code-stream routines of the dispatcher and both probes.
void RegisterJ2kCodec();

#pragma once
// Headerless pixel data: the caller allocates the bitmap at the picture's
// size and pixel format and describes the layout in Params (RawDataOffset,
// RawRowAlign, RawPlanar, RawBgrOrder). Data that ends early leaves the
// remaining rows as they were. There is no writer.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"

// Reads rows (or planes) from the stream's position into Bitmap, whose size
// and format are never changed. Row alignment is taken in whole bytes: a
// RawRowAlign below 8 counts as 8, others are rounded up to a multiple of 8.
void RawDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);

// Registers the raw-pixel reader of the dispatcher.
void RegisterRawCodec();

#pragma once
// GIF reader (one frame of a GIF file with its transparency mask) and
// single-frame GIF writer. The LZW coding goes through the parameter record's
// hooks, else the program-wide ones (giflzw).
//
// Failures (not a GIF, damaged data, a stream that refuses bytes) set the
// abort flag of the progress record; nothing is raised.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <memory>

// Reads frame Params.GifImageIndex into Bitmap (1-bit for a black-and-white
// frame, else 24-bit, or 8-bit palette with NativePixelFormat) and counts the
// frames of the file into FrameCount. With a transparent colour and NoMask
// false, Mask receives the transparency (created when empty; 255 opaque) and
// is emptied again when the frame has no transparent pixel. ParamsOnly fills
// Params and leaves Bitmap alone.
void GifReadStream(TStream &Stream, TPxBitmap &Bitmap, int &FrameCount, bool NoMask, std::unique_ptr<TPxMask> &Mask,
                   bool ParamsOnly, TCodecProgress &Progress, TIOParamsVals &Params);

// The most pixels LZW data of DataBytes bytes can describe: codes take 3 bits
// at least, and the string of the k-th code after a clear holds at most k + 1
// pixels.
double GifDecodablePixels(int64_t DataBytes);

// Writes Bitmap as a single-frame GIF of Params.BitsPerSample bits (1..8). An
// alpha channel reserves the last table entry for transparency: pixels whose
// alpha is not 255 become fully transparent.
void GifWriteStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);

#pragma once
// PNG writer over libpng, streaming into a TStream. The image data of a
// picture not interlaced, of 8 or 16 bits a sample and no palette, is
// filtered and deflated in bands on several threads (pngdeflate.h).
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

// The key of the iTXt chunk that holds the XMP packet.
constexpr const char *PngXmpKey = "XML:com.adobe.xmp";
// IPTC records as the text of this key: a line with the profile's name, one
// with its length, then its bytes in hexadecimal.
constexpr const char *PngIptcKey = "Raw profile type iptc";

// Writes Bitmap as a PNG. SamplesPerPixel 1 writes grey (1-bit pictures and
// grey pictures) or a palette of BitsPerSample bits (1, 8 or 16; any other
// value becomes 8 in Params); otherwise 8-bit colour, or 16-bit colour for a
// 48-bit picture with BitsPerSample 16 and no alpha. A Mask that is not Full
// adds alpha (colour with alpha, or a palette whose entry 0 is transparent).
// Params' metadata goes along: the input profile (iCCP, unless applied to
// the pixels), the EXIF fields (eXIf), the XMP packet (iTXt), the IPTC records (zTXt), the texts,
// gamma and chromaticities as a PNG read them, and the resolution (pHYs)
// only where the parameters state one (DpiStated). A profile libpng
// refuses is left out, never the picture.
// libpng errors raise EInvalidGraphic "Error on creating PNG"; a stream that
// takes fewer bytes than given sets the abort flag.
void PngWriteStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, const TPxMask *Mask,
                    TCodecProgress &Progress);

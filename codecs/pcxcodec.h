#pragma once
// PCX pictures (run-length encoded or raw) and DCX containers of PCX pages.
//
// Reading decodes 1 bit x 1 plane (1-bit picture), 2, 4 and 8 bits x 1 plane,
// 8 bits x 3 planes and 1 bit x 2 to 4 planes (24-bit pictures); other plane
// layouts and damaged headers set the abort flag. Rows past the end of the
// data are left as allocated; a decoded line shorter than the width needs
// gives zero bytes for the rest.
//
// Writing gives 1, 4, 8 or 24 bits; DCX writing inserts a page into an
// existing container (or makes one).
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>

// Reads one picture at the stream's position; DataSize is its byte count,
// header included (the 256-colour palette is its last 768 bytes).
void PcxDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                     TCodecProgress &Progress, int64_t DataSize);
void PcxEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);
// Encodes Count bytes Source[FirstOffset + i x SourceStep] into Destination
// (at least 2 x Count + 1 bytes); an odd Count gets a trailing 0 byte.
// Returns the encoded length.
int PcxRleEncodeLine(uint8_t *Destination, const uint8_t *Source, int Count, int SourceStep, int FirstOffset);

constexpr uint32_t DcxMagic = 0x3ADE68B1;
constexpr int DcxMaxPages = 1024;
// True when the magic matches and every table offset lies inside the stream.
bool DcxProbeStream(TStream &Stream);
// Table entries before the 0 entry (at most 1024); position restored.
int DcxStreamPageCount(TStream &Stream);
// Reads page DcxImageIndex (clamped to the pages present); a container
// without pages sets the abort flag.
void DcxDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                     TCodecProgress &Progress);
// Inserts the picture as a new page before page DcxImageIndex (appended when
// the index is the page count or above) and rewrites the whole stream, which
// holds a container or nothing. A stream that is not a container, or one
// already holding 1024 pages, sets the abort flag and is left unchanged.
void DcxEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);

// Registers the PCX and DCX routines of the dispatcher and the DCX probe.
void RegisterPcxCodec();

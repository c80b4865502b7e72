#pragma once
// Layered picture documents (version 1, big-endian): the reader delivers the
// merged picture and, when asked, the layers; it fills the parameters from the
// image resources (resolution, IPTC, ICC profile, thumbnail, XMP). The writer
// makes a layered document from a picture and a layer list.
//
// Failure: an unaccepted header, a damaged or truncated stream, a picture over
// the pixel limit or pixel data the reader cannot decode set the abort flag;
// every length read from the file is checked against the data. A picture the
// writer cannot store sets the abort flag and writes nothing.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxLayer.h"

#include <memory>
#include <vector>

using TPxLayerList = std::vector<std::unique_ptr<TPxLayer>>;

// True when the next 26 bytes form an accepted header; the position is restored.
bool PsdProbeStream(TStream &Stream);

// Reads one document from the stream's position. Bitmap receives the merged
// picture (nullptr: none); Layers receives the layers (nullptr: none). With
// neither only Params are filled. Layers are read when a list is given and the
// document has at most one layer or LoadLayers is set; the merged picture is
// not read when layers were loaded that way.
void PsdDecodeStream(TStream &Stream, TPxBitmap *Bitmap, TIOParamsVals &Params, TPxLayerList *Layers,
                     bool LoadLayers, TCodecProgress &Progress);

// Writes one document from the stream's position: Bitmap is the merged
// picture, Layers its layers (empty: one layer made from Bitmap). The
// layers are not changed.
void PsdEncodeStream(TStream &Stream, TIOParamsVals &Params, TCodecProgress &Progress, const TPxBitmap &Bitmap,
                     const TPxLayerList &Layers);

// PackBits of one row; a count byte of 128 is skipped. Returns false when the
// packed data ends before the row is full (the rest stays as it was); bytes
// beyond the row are dropped.
bool PsdUnpackRow(const uint8_t *Packed, size_t PackedSize, uint8_t *Row, size_t RowSize);
// Appends the packed row to Output.
void PsdPackRow(const uint8_t *Row, size_t Count, std::vector<uint8_t> &Output);

// Registers the PSD read and write routines and the probe (framework start-up).
void RegisterPsdCodec();

#pragma once
// Layers files (".lyr", format code 26) and the hand-over of read layers to
// an attached image view (the layers file and PSD documents).
//
// File layout, all fields little-endian:
//   bytes 0-7   "PXLAYERS"
//   u32         version, 1
//   u32         layer count, 1 to PxMaxFileLayers
//   u32         index of the current layer (taken as 0 when out of range)
//   per layer, bottom first:
//     u32       size of the rest of the record in bytes
//     i32 PosX, i32 PosY
//     u8 Visible, u8 Clipping, u8 IsMask
//     i32 Transparency (0 transparent .. 255 opaque)
//     i32 Width, i32 Height (displayed size, 0 = the bitmap's), i32 ResampleFilter
//     u32 name length in UTF-16 units, then the name (UTF-16LE)
//     the bitmap in its raw form (TPxBitmap::SaveRawToBuffer: pixel format,
//     palette, pixels and alpha channel), filling the rest of the record
//
// Failure: a wrong signature or version, a count out of range, a record that
// runs past the stream or a raw block the bitmap refuses give false; nothing
// is allocated beyond what the stream holds.
#include "codecs/pixkitio.h"
#include "platform/classes/Streams.h"
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxLayer.h"

#include <vector>

constexpr uint32_t PxMaxFileLayers = 4096;

// True when the stream's position starts a layers file; the position is restored.
bool PxLayersProbeStream(TStream &Stream);

// Reads a layers file from the stream's position into Layers (emptied first).
// Current gets the current layer's index. False, with Layers empty, for a
// damaged file.
bool PxReadLayers(TStream &Stream, TPxLayerList &Layers, int &Current);
// Writes the layers (at least one) from the stream's position.
void PxWriteLayers(TStream &Stream, const std::vector<const TPxLayer *> &Layers, int Current);

// The visible layers drawn in order at their places, with their opacity and
// alpha channels, over Background: a 24-bit picture of layer 0's displayed
// size. Empty without layers.
void PxMergeLayers(const std::vector<const TPxLayer *> &Layers, TColor Background, TPxBitmap &Dest);

// Copies picture, place, opacity, name, flags and displayed size (not the
// identity); Dest's bitmap object stays the same.
void PxCopyLayer(const TPxLayer &Source, TPxLayer &Dest);

// The view's layers, bottom first (a view without layers gives none).
std::vector<const TPxLayer *> PxViewLayers(TPxView &View);

// Gives the layers to the view attached to IO, on the view's thread:
// with Replace the view's layers are cleared and layer 0 takes the first
// layer, else the first goes to a new layer on top; each further layer to a
// new layer. With KeepOrigin a first layer that does not start at the top
// left gets a transparent Width x Height layer below it. Current (when in
// range) becomes the current layer. False when no image view with layers is
// attached or there are no layers.
bool PxLoadLayersIntoView(TPixKitIO &IO, TPxLayerList Layers, bool Replace, bool KeepOrigin, int Width,
                          int Height, int Current = -1);

// The attached image view with layers, or nullptr.
TPxView *PxLayeredView(TPixKitIO &IO);

// Registers the layers file routines and probe (framework start-up).
void RegisterLayerFileCodec();

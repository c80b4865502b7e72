#pragma once
// EXIF blocks saved over the block they were read from. The source's TIFF
// stream is carried over whole and in its byte order; what changed (the
// fields the program set, the orientation and size a save writes, the
// software) goes into new directories at its end, which take the place of
// the old ones. Maker notes, the interoperability directory and tags the
// fields do not describe keep their bytes and their offsets.
#include "codecs/ioparams.h"
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>
#include <vector>

// The TIFF stream of Params' EXIF fields over Params.ExifSourceBlock, whose
// fields as read are Source; no thumbnail directory. Empty when the source
// block's first directory cannot be read (the caller builds the block from
// the fields alone).
std::vector<uint8_t> ExifCarryStream(const TIOParamsVals &Params, const TIOParamsVals &Source);

// Hangs a thumbnail directory after the first directory of the TIFF stream,
// in its byte order: compression 6, the resolution, and the JPEG of
// Thumbnail as the interchange-format pair. The resolution is the one the
// thumbnail directory of Source (a block's TIFF stream) states, none when it
// states none; without such a directory DpiX and DpiY per inch. False (Tiff
// unchanged) when the first directory cannot be found or the thumbnail not
// encoded.
bool ExifAppendThumbnail(std::vector<uint8_t> &Tiff, const TPxBitmap &Thumbnail, const std::vector<uint8_t> &Source,
                         int DpiX, int DpiY);

// One tag of a directory of a block's TIFF stream, its Count values of Type
// in little-endian order.
struct TExifBlockTag {
    uint16_t Tag = 0, Type = 0;
    uint32_t Count = 0;
    std::vector<uint8_t> Data;
};
enum class TExifBlockDir { Main, Exif, Gps, Interop };

// The tags of the main, EXIF, GPS or interoperability directory of Block (a
// block's TIFF stream) with their values; none when Block holds no such
// directory. Entries of an unknown type or whose value lies outside Block
// are left out.
std::vector<TExifBlockTag> ExifBlockDirectory(const std::vector<uint8_t> &Block, TExifBlockDir Which);

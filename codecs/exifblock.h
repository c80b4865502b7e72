#pragma once
// EXIF blocks: the payload of a JPEG APP1 segment ("Exif", two zero bytes,
// then a small TIFF stream whose first directory holds the picture's tags
// and whose second may hold a thumbnail), read into and built from the
// parameter record through the TIFF reader and writer.
#include "codecs/ioparams.h"

#include <cstdint>
#include <vector>

// True when the bytes up to the first zero byte are exactly "Exif".
bool ExifBlockCheck(const uint8_t *Data, int64_t Size);

// Reads the EXIF fields and the thumbnail of a block into Params. False (and
// nothing changed) when the block does not begin with "Exif" and a zero;
// otherwise true, whatever a damaged TIFF stream let the reads fill.
bool ExifBlockLoad(const uint8_t *Data, int64_t Size, TIOParamsVals &Params);

// Reads a bare TIFF stream of EXIF fields (a PSD resource, a .jp2 box: a
// block without "Exif" and the two zeros) into Params as ExifBlockLoad does,
// but the picture's resolution stays the one its file gave, and its
// thumbnail too when the stream holds none. False when nothing was read.
bool ExifStreamLoad(const uint8_t *Tiff, int64_t Size, TIOParamsVals &Params);

// Builds the block of Params' EXIF fields, with the thumbnail as a second
// directory when Params holds one.
std::vector<uint8_t> ExifBlockSave(TIOParamsVals &Params);

// Copies the EXIF and GPS fields (not ExifHasData, not the thumbnail). The
// description comes from Source's TiffImageDescription; orientation and
// resolution go through the setters.
void ExifFieldsCopy(const TIOParamsVals &Source, TIOParamsVals &Destination);

#pragma once
// The TIFF codec: the directory reader (one image of a file with its tags,
// EXIF and GPS sub-directories and metadata blocks; pixels go through
// tiffpixels.h), the writer (one new page, or one page inserted into an
// existing little-endian file) and the two detection tests.
//
// Failure: a wrong, damaged or truncated stream sets the abort flag of the
// progress record; a short read ends the read there. Directory chains that
// lead back to a directory already seen are cut. Neither reader nor writer
// keeps state between calls; calls on different objects may run at once.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <cstdint>
#include <memory>

// Reads image Params.TiffImageIndex (sub-image TiffSubIndex, tile
// TiffTileIndex) into Bitmap and Params. PageCount receives the number of
// directories of the main chain. ThumbnailMode: an EXIF thumbnail (at most
// 400 x 400). BaseAtPosition: offsets count from the stream's position,
// otherwise from 0. AlphaMask receives the image's alpha unless IgnoreAlpha.
// ParamsOnly: tags and metadata only.
void TiffDecodeImage(TPxBitmap &Bitmap, TStream &Stream, int &PageCount, bool ThumbnailMode, bool IgnoreAlpha,
                     bool BaseAtPosition, std::unique_ptr<TPxMask> &AlphaMask, bool ParamsOnly,
                     TCodecProgress &Progress, TIOParamsVals &Params);

// The JPEG-compressed picture of a one-page TIFF (contiguous 8-bit samples)
// as one datastream with the same coefficients (JpegJoinPieces), with the
// page's photometric interpretation and orientation tag; false for any
// other file, or strips or tiles that do not join.
bool TiffJpegAsOneStream(TStream &Stream, TStream &Dest, int &Photometric, int &Orientation);

// A TIFF header and a readable first directory with width and height. The
// position is the same afterwards.
bool TiffStreamCheck(TStream &Stream);
// The first directory marks a camera RAW or DNG file. Position kept.
bool TiffIsCameraRaw(TStream &Stream);

// Writes Bitmap (nullptr: tags only) as one TIFF page, little-endian. New
// stream (InsertPage false): written from the stream's position, offsets
// relative to it; returns 1. InsertPage: the whole stream (from position 0)
// must be a little-endian TIFF; the page becomes page Params.TiffImageIndex
// (the last one when the index is beyond the count) and the result is the new
// page count, 0 (abort flag set) for a stream that is not "II". Params'
// BitsPerSample, SamplesPerPixel, TiffPhotometInterpret and TiffCompression
// receive the values actually written. A short write sets the abort flag;
// then no directory is written.
int TiffEncodeImage(TStream &Stream, bool InsertPage, const TPxBitmap *Bitmap, TCodecProgress &Progress,
                    TIOParamsVals &Params);

// Appends the PackBits code of Length bytes.
void PackBitsEncodeRow(const uint8_t *Bytes, int Length, TStream &Stream);

// Registers the TIFF read and write routines and the detection probe.
void RegisterTiffCodec();

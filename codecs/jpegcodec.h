#pragma once
// The JPEG codec over libjpeg (libjpeg-turbo through the 6b API): the reader
// and writer of the framework, the start-of-image search and datastream
// length, ICC profile chunks, and the lossless transforms done on the DCT
// coefficients. Every call makes and destroys its own library objects, so
// calls on different streams and parameter records may run on any threads.
//
// Failure: a wrong or damaged stream sets the progress record's abort flag;
// the decoder never raises for library errors. The encoder raises
// EPxJpegException for library errors after setting the flag.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/SysUtils.h"

#include <QRect>
#include <cstdint>
#include <vector>

OVIX_DECLARE_EXCEPTION(EPxJpegException, Exception)

// JpegColorSpace values of the parameters.
enum : uint8_t { jcsRGB = 0, jcsGrey = 1, jcsYCbCr = 2, jcsCMYK = 3, jcsYCCK = 4 };

// Decodes the JPEG found within 150 bytes of Stream's position into Bitmap
// and Params; returns the rows decoded (0 with ParamsOnly).
//  TablesStream: an abbreviated tables-only datastream read first (or null).
//  NativePixelFormat: grey gives px8g, CMYK pxCMYK, colour px24RGB;
//    otherwise always px24RGB.
//  LinesToRead: rows wanted, -1 all; fewer rows at the end set the abort flag.
//  ReadIcc: collect the ICC profile into Params' input profile. ApplyIcc is
//    ignored: pixels never go through the file's own profile.
//  InvertCmyk: the file keeps CMYK as inks (not inverted as Adobe files do).
//  ReadMetadata: the EXIF block (fields and thumbnail), the resolution (the
//    JFIF density, or the EXIF resolution when JFIF gives only the aspect),
//    the XMP packet, and with JpegAutoOrient the EXIF orientation applied.
//  RawYCbCr: YCbCr data is delivered unconverted.
// Params' JpegScale (or, with 0, the wanted Width and Height) chooses a
// scaled decode. With JpegLoadExifThumbnail the file's EXIF thumbnail is
// delivered instead when it has one. Markers are kept in JpegMarkers (not the
// first APP0, which a save writes anew). Progress: percentages of the rows;
// an abort between rows leaves the rows done.
// FancyUpsampling off repeats each subsampled chroma sample over its block
// (as TIFF readers show old-style JPEG) in place of interpolating it.
int JpegDecodeStream(TStream &Stream, TStream *TablesStream, TPxBitmap &Bitmap, bool NativePixelFormat,
                     int LinesToRead, bool ReadIcc, bool ApplyIcc, bool InvertCmyk, bool ReadMetadata,
                     bool RawYCbCr, bool ParamsOnly, TCodecProgress &Progress, TIOParamsVals &Params,
                     bool FancyUpsampling = true);

// Encodes Bitmap (any format; written from a 24-bit copy unless 24-bit) with
// Params' colour space, quality, DCT method, chroma subsampling, Huffman
// optimisation, smoothing, progressive mode and resolution, followed by the
// markers of JpegMarkers (sorted in place by code, ICC chunks in sequence,
// the EXIF APP1 first among the APP1; APP14 never written). An empty bitmap
// sets the abort flag and writes nothing; a short write sets it and stops.
// CMYK goes out in the inverted form of JPEG files with the Adobe marker, or
// with CmykInk as plain ink amounts without it (the form TIFF keeps).
void JpegEncodeStream(TStream &Stream, const TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress,
                      bool CmykInk = false);

// Position of the first FF D8 FF at one of the 150 positions from the
// stream's position, or -1. The position is the same afterwards.
int64_t JpegFindStart(TStream &Stream);
// Bytes from the position through the end-of-image marker (or to the end
// of the stream). The position is the same afterwards.
int64_t JpegDataLength(TStream &Stream);
// Collects the ICC_PROFILE chunks of the APP2 segments before the frame into
// Params' input profile; a profile with a missing chunk is dropped. The
// position is the same afterwards.
void JpegReadIccChunks(TStream &Stream, TIOParamsVals &Params);
// The detection probe: a start of image within reach.
bool JpegStreamCheck(TStream &Stream);

// Lossless transforms (DCT domain).
enum TJpegTransform : int {
    jtNone = 0,
    jtCrop = 1,
    jtMirrorH = 2,     // left-right
    jtMirrorV = 3,     // top-bottom
    jtTranspose = 4,
    jtTransverse = 5,
    jtRotate90 = 6,    // clockwise
    jtRotate180 = 7,
    jtRotate270 = 8,
};
// CopyMarkers values.
enum : int { jcmNone = 0, jcmComments = 1, jcmAll = 2 };

// Rewrites the JPEG found at Source's position into Dest with the transform
// applied to its coefficients. Edge blocks a transform cannot move are
// trimmed (JpegTransformWhole refuses them). CropRect (inclusive, used by
// jtCrop) is clipped to the picture; the copy starts at the block holding its top-left corner and covers the
// crop plus that corner's offset, rounded up to whole blocks within the
// whole blocks of the picture (none left: the whole extent). ToGrey keeps the
// luminance of a YCbCr file (a grey file stays grey; any other fails). Copied
// markers never repeat the JFIF or Adobe segment the writer makes itself.
// UpdateExif: the result's EXIF block gets orientation 1 and a thumbnail of
// the new picture. Failure sets the abort flag; Dest then holds what was
// written so far, or nothing with UpdateExif (built in memory first).
void JpegTransformStream(TStream &Source, TStream &Dest, TCodecProgress &Progress, bool UpdateExif,
                         const QRect &CropRect, int CopyMarkers, bool ToGrey, int Transform);
// True when the scan data of the JPEG at Source's position is whole (read to
// its coefficients): false for data that stops before the picture does, and
// for an unreadable file. The position is the same afterwards.
bool JpegScanIsWhole(TStream &Source);
// Results of JpegTransformWhole.
enum : int { jtwDone = 0, jtwFailed = 1, jtwCut = 2, jtwImperfect = 3 };
// JpegTransformStream (no crop, every marker copied) for a transform that
// must keep every pixel, with one read of the scan for the checks and the
// move: scan data that stops before the picture does gives jtwCut, a
// transform that would trim edge blocks jtwImperfect; both write nothing
// and, like any failure (jtwFailed), set the abort flag.
int JpegTransformWhole(TStream &Source, TStream &Dest, TCodecProgress &Progress, bool UpdateExif, int Transform);
// JpegTransformWhole that trims the partial edge blocks a transform cannot
// move (the picture loses them) in place of refusing; scan data that stops
// before the picture does still gives jtwCut.
int JpegTransformTrimmed(TStream &Source, TStream &Dest, TCodecProgress &Progress, bool UpdateExif, int Transform);

// What the header of a datastream says (TablesStream read first, as the
// decoder reads it): size, components, the colour space the library takes it
// for (libjpeg's J_COLOR_SPACE), the first component's sampling factors and
// the quality its first quantisation table matches (0 without one).
struct TJpegLayout {
    int Width = 0, Height = 0, Components = 0, ColorSpace = 0;
    int HSamp = 1, VSamp = 1;
    int Quality = 0;
};
bool JpegReadLayout(TStream &Stream, TStream *TablesStream, TJpegLayout &Layout);

// One piece of a picture coded as several datastreams (a TIFF's JPEG strips
// or tiles): its bytes and the place of its top-left pixel.
struct TJpegPiece {
    const uint8_t *Data = nullptr;
    int64_t Size = 0;
    int X = 0, Y = 0;
};
// Joins the pieces of a Width x Height picture into one datastream with the
// same coefficients (nothing is decoded): every piece starts on a whole block
// unit and, short of the picture's edge, ends on one; all pieces alike in
// components, sampling factors and quantisation tables. Tables: the tables
// of abbreviated pieces (may be null). False when the pieces do not join so
// or their data is damaged or stops early; Dest then holds nothing usable.
bool JpegJoinPieces(const std::vector<TJpegPiece> &Pieces, const uint8_t *Tables, int64_t TablesSize, int Width,
                    int Height, TStream &Dest);

// Registers the JPEG read and write routines with the dispatcher and the
// probe with detection (framework start-up).
void JpegRegisterCodec();

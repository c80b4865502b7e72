#pragma once
// Pixel decoding of the TIFF reader: the directory reader fills a TTIFFVars
// and the parameters, then TiffDecodePixels reads the strips or tiles,
// decompresses every row (none, CCITT modified Huffman, Group 3, Group 4, LZW
// through the LZW hook, PackBits, deflate, JPEG and old-style JPEG), undoes
// the predictor, unpacks the samples and converts them into the bitmap,
// filling the alpha mask where the image has alpha.
//
// Failures set the abort flag of the progress record; what was decoded before
// stays in the bitmap. Rows are decoded from a block's own bytes only.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"

#include <cstdint>
#include <memory>
#include <vector>

// TIFF compression tag values as stored in the file.
enum : int {
    tcNone = 1,
    tcCcittRle = 2,
    tcCcittFax3 = 3,
    tcCcittFax4 = 4,
    tcLzw = 5,
    tcOJpeg = 6,
    tcJpeg = 7,
    tcAdobeDeflate = 8,
    tcPackBits = 32773,
    tcDeflate = 32946,
};

// The reading state of one image, filled from its directory.
struct TTIFFVars {
    int ImageWidth = 0;
    int ImageHeight = 0;
    int SamplesPerPixel = 1;
    int BitsPerSample = 1;
    int SampleFormat = 1;           // 1 unsigned, 2 signed, 3 floating point, 4 undefined
    int RowsPerStrip = 0;
    int TileWidth = -1;
    int TileLength = -1;
    uint16_t Photometric = 2;
    uint16_t PlanarConfig = 1;
    int Orientation = 1;
    uint16_t Compression = 1;
    std::vector<int64_t> StripOffsets, StripByteCounts;
    std::vector<int64_t> TileOffsets, TileByteCounts;
    std::vector<TPxRGB> ColorMap; // blue, green, red
    // The map's 16-bit entries as stored (reds, greens, blues); empty for an 8-bit map.
    std::vector<uint16_t> ColorMap16;
    int ResolutionUnit = 2;
    double XResolution = 0, YResolution = 0;
    int Predictor = 1;
    std::vector<uint8_t> JpegTables;
    int T4Options = 0;
    int T6Options = 0;
    int FillOrder = 1;
    double XPosition = 0, YPosition = 0;
    AnsiString DocumentName, ImageDescription, PageName;
    int PageNumber[2] = {0, 0};
    AnsiString Software, Artist;
    int YCbCrSubsampling[2] = {2, 2};
    int JpegProc = 0;
    int64_t JpegIFOffset = 0, JpegIFByteCount = 0;
    TTiffLzwDecompressProc LzwDecompress = nullptr; // set by TiffCheckPixels
    bool LittleEndian = true;
    TIOParamsVals *Params = nullptr;
    bool IgnoreAlpha = false;
    int ExtraSample = 0;            // the first extra-sample value
    std::vector<int> ExtraSamples;  // at most 10 values
};

// The checks that run also when only the parameters are read: a width or
// height of 0 outside ThumbnailMode, and LZW without a decoder (the
// parameters' own, else the program's) set the abort flag. Returns false then.
bool TiffCheckPixels(TTIFFVars &Vars, bool ThumbnailMode, TCodecProgress &Progress, TIOParamsVals &Params);

// Decodes the pixels of one image into Bitmap (sized and formatted here).
// Sample formats and layouts it cannot show (signed or floating-point
// samples, unknown sample layouts) set the abort flag.
// Offsets are relative to Base. AlphaMask is created when the image has
// alpha (unless IgnoreAlpha) and is the caller's afterwards.
void TiffDecodePixels(TTIFFVars &Vars, TPxBitmap &Bitmap, TStream &Stream, int64_t Base,
                      std::unique_ptr<TPxMask> &AlphaMask, bool ThumbnailMode, TCodecProgress &Progress,
                      TIOParamsVals &Params);


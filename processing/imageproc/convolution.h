#pragma once
// 3 x 3 convolution filters: the workers for 24-bit pictures and one-byte
// planes, the filter file (bytes 1, 3, 3 then the 40-byte record, integers
// little-endian), the module-wide list of named filters, and bump mapping.
//
// Rectangles are [X1, X2) x [Y1, Y2), X2 and Y2 first reduced to the bitmap.
// Neighbourhoods read unchanged pixels; rows and columns outside the picture
// repeat its edge pixels.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "processing/imageproc/rowbands.h"

#include <QString>
#include <cstdint>
#include <string>

// Nine coefficients row by row from the top-left, then the divisor (0 is 1).
struct TPxConvolutionFilter {
    int32_t Values[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    int32_t Divisor = 0;
    bool operator==(const TPxConvolutionFilter &) const = default;
};
static_assert(sizeof(TPxConvolutionFilter) == 40);

// Each channel becomes PxClampByte(|sum| div divisor). px24RGB only; progress
// after each row: Trunc((i + 1) x 100 / (rows - 1 + 0.5)).
void PxApplyFilter24(TPxBitmap &Bitmap, const TPxConvolutionFilter &Filter, int X1, int Y1, int X2, int Y2,
                     TPxProgressRec &Progress, TPxPath Path = TPxPath::Fast);
// The same on a px8g plane, without progress.
void PxApplyFilter8(TPxBitmap &Bitmap, const TPxConvolutionFilter &Filter, int X1, int Y1, int X2, int Y2,
                    TPxPath Path = TPxPath::Fast);

// Reads a filter file; a file that does not start with 1, 3, 3 leaves Filter
// unchanged. EFOpenError when the file cannot be opened, EReadError when a
// file with the right start is too short.
void PxLoadFilter(const QString &FileName, TPxConvolutionFilter &Filter);
// Creates or overwrites a filter file; EFCreateError / EWriteError on failure.
void PxSaveFilter(const QString &FileName, const TPxConvolutionFilter &Filter);

// The named filters: "None", "Blur", "Edges", "Emboss", "High Pass 1..3",
// "Low Pass 1..2" at start-up. Main thread.
int PxAddFilter(const TPxConvolutionFilter &Filter, const std::string &Name);
// Index 0..PxFilterCount()-1; ERangeError otherwise.
const TPxConvolutionFilter &PxGetFilter(int Index);
const std::string &PxGetFilterName(int Index);
int PxFilterCount();
// For each coefficient: the value, "/", the divisor (signed decimals).
std::string PxFilterToText(const TPxConvolutionFilter &Filter);

// Bump mapping of px24RGB pictures: a light spot centred at (X, Y) with reach
// Width x Height, Mix the per cent the pixel's own colour keeps, Colour the
// light's colour. Nothing for other formats or a zero width or height.
void PxBumpMapping(TPxBitmap &Bitmap, int X, int Y, int Width, int Height, int Mix, const TPxRGB &Colour, int X1,
                   int Y1, int X2, int Y2, TPxProgressRec &Progress, TPxPath Path = TPxPath::Fast);

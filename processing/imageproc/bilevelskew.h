#pragma once
// Luminance histogram of any pixel format, conversion of any format to 1 bit
// with a fixed, mean or maximum-entropy threshold, and the skew angle of a
// scanned page by a Hough transform over its dark pixels.
//
// Grey of a colour: (R x 21 + G x 71 + B x 8) div 100. Pixels become colours
// as the display shows them: palette entries (black past the palette), grey
// bytes, 16-bit grey and 48-bit samples by their high byte, float grey
// Trunc(v x 255) limited to 0..255, CMYK and CIELab through the library's
// conversions, 32-bit pixels by their first three bytes.
//
// Rows (or, for the Hough transform, angle steps) are spread over the thread
// pool; TPxPath::Reference runs the plain loops and gives the same results.
// Progress goes to the caller's handler on the caller's thread, in row order.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "processing/imageproc/rowbands.h"

#include <array>
#include <cstdint>

using TPxLuminanceHistogram = std::array<int32_t, 256>;

// Thresholds of PxConvertToBilevel besides the levels 0..255.
inline constexpr int PxThresholdMean = -1;
inline constexpr int PxThresholdMaxEntropy = -2;

// Clears Hist and counts every pixel at its grey level; px1g counts clear
// bits at 0 and set bits at 1.
void PxLuminanceHistogram(const TPxBitmap &Bitmap, TPxLuminanceHistogram &Hist, TPxPath Path = TPxPath::Fast);

// Dest becomes the 1-bit picture of Source: white (bit set) where the grey
// level is not below Threshold. Threshold -1 uses the grey of the average
// colour, -2 the maximum-entropy level of the histogram (it stays -2, all
// white, when no level qualifies). A 1-bit source is copied. Dest is made
// px1g at the source's size when it is not already. Progress after row y:
// Trunc((y + 1) x 100 / (height + 0.5)).
void PxConvertToBilevel(const TPxBitmap &Source, TPxBitmap &Dest, int Threshold, TPxProgressRec &Progress,
                        TPxPath Path = TPxPath::Fast);

// Skew of a 1-bit picture in degrees, the angle of its strongest line in
// -AngleRange / 2 .. AngleRange / 2 less one step, measured in steps of
// Trunc(Precision x 10) / 10 degrees (0.1 .. 1). 0 for a picture that is not
// 1-bit or parameters out of range; -90 when the picture has no black pixel.
// Progress after pixel row y: Trunc(y x 100 / height).
double PxHoughSkew(const TPxBitmap &Bitmap, TPxProgressRec &Progress, int AngleRange, double Precision,
                   TPxPath Path = TPxPath::Fast);

// Skew of a px24RGB or px1g picture: reduced to ResampleWidth pixels wide
// (unless that is below 1 or the width), turned into an edge map (24-bit
// pictures always, 1-bit ones with EdgeDetect) and measured by PxHoughSkew.
// Other formats give 0. The picture is not changed.
double PxDetectSkew(const TPxBitmap &Bitmap, int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect,
                    const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr, TPxPath Path = TPxPath::Fast);

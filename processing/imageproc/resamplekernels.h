#pragma once
// Inner resampling routines for the pixel formats and filters that do not go
// through the kernel table: fixed-point linear stretch of 24-bit pictures,
// projections to 1 bit, grey renderings of 1-bit pictures, the linear grey
// resampler and the area resamplers with linear or cubic interpolation.
//
// Each reads Source and writes Destination, whose size the caller has set; the
// two are different bitmaps. A destination of the wrong pixel format is given
// the routine's output format at its size. None keeps state; progress, where a
// routine has it, is reported on the caller's thread.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/resample.h"

// Bilinear stretch with 15-bit fractions, 24-bit to 24-bit. The last
// destination row and column mix the last source pixel with the one before it.
void PxStretchLinear24(const TPxBitmap &Source, TPxBitmap &Destination, void *Sender,
                       const TPxProgressEvent &OnProgress);

// 1-bit to 1-bit: with WhiteWins a destination bit is white when any source bit
// it covers is white, otherwise black when any is black.
void PxProjectBilevel(const TPxBitmap &Source, TPxBitmap &Destination, bool WhiteWins,
                      const TPxProgressEvent &OnProgress, void *Sender);
// 24-bit to 1-bit: white needs red, green and blue above 128, black all three
// below 128.
void PxProjectToBilevel(const TPxBitmap &Source, TPxBitmap &Destination, bool WhiteWins,
                        const TPxProgressEvent &OnProgress, void *Sender);

// 1-bit to 24-bit grey by linear interpolation (17-bit fractions); both
// ratios 1 give a 1-bit copy, both below 1 the box average.
void PxBilevelToGrayLinear(const TPxBitmap &Source, TPxBitmap &Destination, void *Sender,
                           const TPxProgressEvent &OnProgress);
// Box average of the 1-bit rectangle (X1, Y1)-(X2, Y2), corners included, into
// 24-bit grey.
void PxBilevelToGrayBox(const TPxBitmap &Source, int X1, int Y1, int X2, int Y2, TPxBitmap &Destination);

// 8-bit grey to 8-bit grey: interpolation along growing axes, box average
// along the others.
void PxResampleGrayLinear(const TPxBitmap &Source, TPxBitmap &Destination, void *Sender,
                          const TPxProgressEvent &OnProgress);

// Cubic convolution (a = -1) of four samples at Fraction (0..1), limited to
// Lo..Hi.
double PxCubicSample(double Sm1, double S0, double S1, double Fraction, double S2, double Lo, double Hi);

// Area-weighted resampling of 8-bit grey and 24-bit pictures (PxResampleArea)
// and of 16-bit grey and 48-bit pictures (PxResampleArea16); growing axes are
// interpolated linearly, or cubically with Cubic. Other formats are left alone.
void PxResampleArea(const TPxBitmap &Source, TPxBitmap &Destination, bool Cubic,
                    const TPxProgressEvent &OnProgress, void *Sender);
void PxResampleArea16(const TPxBitmap &Source, TPxBitmap &Destination, bool Cubic,
                      const TPxProgressEvent &OnProgress, void *Sender);

#pragma once
// Filtered scaling of a TPxBitmap into a second TPxBitmap whose size the caller
// has set. PxResampleBitmap picks the method by filter and pixel format;
// PxResampleGray serves 8-bit grey planes (grey pictures, alpha channels) and
// PxResampleBilevel 1-bit pictures.
//
// Source and destination are different bitmaps; the source is not changed.
// Nothing is reported: unsupported formats, empty sources and 1 x 1 sources
// leave the destination as it was. Runs on the caller's thread (rows may be
// spread over the thread pool); the progress handler is called on the
// caller's thread only.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/separable.h"

#include <functional>

enum TResampleFilter {
    rfNone,
    rfTriangle,
    rfHermite,
    rfBell,
    rfBSpline,
    rfLanczos3,
    rfMitchell,
    rfNearest,
    rfLinear,
    rfFastLinear,
    rfBilinear,
    rfBicubic,
    rfProjectBW,
    rfProjectWB
};


// The destination keeps its size. The two-pass kernel path writes 24-bit
// pixels (a destination of another format is made 24-bit at its size first).
void PxResampleBitmap(const TPxBitmap &Source, TPxBitmap &Destination, TResampleFilter Filter,
                      void *Sender = nullptr, const TPxProgressEvent &OnProgress = {});
// Source and destination 8-bit grey (the destination is made px8g at its size
// when it is not).
void PxResampleGray(const TPxBitmap &Source, TPxBitmap &Destination, TResampleFilter Filter);
// 1-bit source; the destination is 1-bit for rfProjectBW and rfProjectWB and
// 24-bit grey otherwise (made so at its size when it is not).
void PxResampleBilevel(const TPxBitmap &Source, TPxBitmap &Destination, TResampleFilter Filter);

// Kernel table: rfTriangle .. rfLinear have a kernel; the other values give 0.
double PxResampleKernel(TResampleFilter Filter, double X);
double PxResampleSupport(TResampleFilter Filter);

// Contributors of one axis (source length S, destination length D, both at
// least 1) for the 24-bit and grey paths, and for the 1-bit path.
void PxBuildContributors(int S, int D, TResampleFilter Filter, TPxTapTable &Taps);
void PxBuildBilevelContributors(int S, int D, TResampleFilter Filter, TPxTapTable &Taps);

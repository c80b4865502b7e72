#pragma once
// Edge detection by the exponential-filter method: the grey picture is
// smoothed by a recursive symmetric exponential filter, the sign of
// (smoothed - original) gives a band-limited Laplacian, its zero crossings get
// an adaptive gradient, and a hysteresis walk with optional thinning keeps
// the strong edges. The result is a px1g picture: black edges on white.
//
// Work planes are the picture wrapped around itself with a border of 27
// pixels (so pictures smaller than the border repeat several times); they
// hold about 10 bytes a pixel of the bordered size. A plane beyond
// PxMaxPixelCount raises EOutOfMemory before the destination is touched.
//
// Stages run in row (or column) bands on the thread pool, except the walk,
// which is sequential; TPxPath::Reference runs every stage in plain loops on
// this thread and gives the same bytes. Progress (16, 33, 50, 66, 83, 100)
// is reported on this thread.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

// Source: px24RGB (other formats: nothing happens). Destination is
// reallocated px1g at the source's size and may be the source itself.
// Window: side of the adaptive-gradient square (clipped to the plane);
// Hysteresis off makes the low threshold equal to the high one; Thinning t > 0
// drops the inner walk pixels whose step is not a multiple of t; Smoothing is
// the filter coefficient (0 < b < 1); Ratio the share of pixels the threshold
// estimate keeps below the high threshold.
void PxEdgeDetectShenCastan(const TPxBitmap &Source, TPxBitmap &Destination, int Window,
                            const TPxProgressEvent &OnProgress, void *Sender, bool Hysteresis, int Thinning,
                            double Smoothing, double Ratio, TPxPath Path = TPxPath::Fast);

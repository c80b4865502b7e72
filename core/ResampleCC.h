#pragma once
// The two high-quality resamplers behind SmoothResize: KernelResample, a
// separable two-pass resampler with five kernels and integer weights, and
// BicubicResample, an area-weighted resampler with cubic interpolation along
// the axes that grow.
//
// Both keep no state; each caller owns the bitmaps it passes. Source and
// Dest may be the same bitmap.
#include "platform/graphics/Bitmap.h"
#include "processing/imageproc/separable.h"

// Kernel numbers: 0 triangle, 1 Hermite, 2 B-spline, 3 Lanczos3, 4 Mitchell.
constexpr int ResampleKernelCount = 5;

struct TResampleKernel {
    float (*Filter)(float X);
    float Support;  // half-width in source pixels
};
extern const TResampleKernel ResampleKernelTable[ResampleKernelCount];

// Taps of one axis (source length S, destination length D, both at least 1)
// for the kernel, with end pixels aligned and weights in 1/256 units.
void BuildKernelContributors(int S, int D, int Kernel, TPxTapTable &Taps);

// Dest becomes a Width x Height copy of Source filtered with the kernel
// (limited to 0..4 first). Source and Dest are set to 24 bits per pixel
// (Source in place). An empty source leaves Dest Width x Height and black.
// Dest becomes an all-zero Width x Height bitmap of the format, without
// converting whatever it held before.
void ReformatBitmap(TBitmap &Dest, TPixelFormat Format, int Width, int Height);

void KernelResample(TBitmap &Source, TBitmap &Dest, int Width, int Height, int Kernel);

// Dest becomes a Width x Height copy of an 8-bit (indexes taken as values,
// palette copied) or 24-bit Source, in Source's format. Any other format, an
// empty source or an empty target size returns at once with Dest unchanged.
void BicubicResample(TBitmap &Source, TBitmap &Dest, int Width, int Height);

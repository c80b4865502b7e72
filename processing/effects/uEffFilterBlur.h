#pragma once
// Neighbourhood filters of the effect library: the four-corner fast blur (24-bit,
// masked and 8-bit), 3 x 3 convolution with sharpen and emboss, motion, zoom and
// spin blur, unsharp mask, the median filters, the 8-bit edge map and the noise
// generators. In place on 24-bit bitmaps unless said otherwise (see uEffFilter.h).
#include "processing/effects/uEffFilter.h"

#include <array>
#include <cstdint>

// Nine 16.16 weights: top-left, top, top-right, left, centre, right,
// bottom-left, bottom, bottom-right.
using TEffKernel = std::array<int32_t, 9>;

// Dest (made 24-bit and Source's size when it is not) receives Source
// convolved with taps Radius pixels apart, coordinates held to the picture;
// Bias is added in whole levels.
void Convolve3x3(TBitmap &Source, TBitmap &Dest, const TEffKernel &Kernel, int Radius, int Bias);
// 3 x 3 sharpening by Amount per cent; guarded.
void SharpenBitmap(TBitmap &Bitmap, int Amount);

// Passes of four-corner averages with offsets Passes, Passes - 1, ..., 1.
void FastBlur(TBitmap &Bitmap, int Passes);
// As FastBlur, each sample weighted by 255 - the 8-bit Mask's value at its
// position (a pixel whose four weights are all 0 keeps its value). Nothing
// happens unless Mask is an 8-bit bitmap of the picture's size.
void FastBlurMasked(TBitmap &Bitmap, TBitmap &Mask, int Passes);
// 8-bit forms: in place (each pass reads what it has written so far), and
// with a work copy (no pass reads what it writes).
void FastBlurGray(TBitmap &Bitmap, int Passes);
void FastBlurGrayBuffered(TBitmap &Bitmap, int Passes);

// Mean along a line of Length (1..200) pixels at AngleDegrees; guarded.
void MotionBlur(TBitmap &Bitmap, int AngleDegrees, int Length);
// Relief by a directional kernel; an odd Mode gives the grey relief, an even
// one keeps the colours. Guarded: a failure ends the passes.
void EmbossBitmap(TBitmap &Bitmap, int AngleDegrees, int Passes, int Mode);
// Sharpens by Amount times the difference to a FastBlur(Radius) copy where
// that difference is at least Threshold.
void UnsharpMask(TBitmap &Bitmap, int Radius, int Threshold, float Amount);

// The sample whose grey is the median of all the samples' greys (the first of
// them in array order); Count must be at least 1.
TRGBTriple MedianByBrightness(const TRGBTriple *Samples, int Count);
// Median of the 3 x 3 neighbourhood (or the plus of 5 with CrossOnly).
void MedianFilter3x3(TBitmap &Bitmap, bool CrossOnly);
// Median of the 5 x 5 neighbourhood (or the plus of 9 with Sparse); the
// border of two pixels keeps its values.
void MedianFilter5x5(TBitmap &Bitmap, bool Sparse);

// Mean along the ray from the centre, Samples + 1 steps of 2 %.
void ZoomBlur(TBitmap &Bitmap, int Samples);
// Mean along the arc of Degrees about the centre.
void SpinBlur(TBitmap &Bitmap, int Degrees);
// 8-bit: each value becomes min(Ceiling, |corner mean - value|), then scaled
// to 0..255. Nothing happens for a Ceiling of 0.
void BuildEdgeMap(TBitmap &Bitmap, uint8_t Radius, uint8_t Ceiling);

// Noise from the process-wide generator: one draw per pixel for all three
// channels, or three draws (red, green, blue) per pixel. Progress rows by step.
void AddMonoNoise(TBitmap &Bitmap, int Amount, TEffectProgress *Bar = nullptr);
void AddColorNoise(TBitmap &Bitmap, int Amount, TEffectProgress *Bar = nullptr);

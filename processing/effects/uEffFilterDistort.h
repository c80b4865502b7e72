#pragma once
// Geometric distortions of the effect library: pixels move, colours stay.
// Conventions as in uEffFilter.h. Parameters that are not finite, or out of
// the ranges below, leave the picture unchanged; no routine reads or writes
// outside the picture.
#include "processing/effects/uEffFilter.h"

// Swirl about the centre; Strength 0 leaves the picture. Guarded.
void ApplySwirl(TBitmap &Bitmap, int Strength);
// Fish-eye lens of radius Factor x min(W, H) about the centre. Sets pf24bit.
void ApplyFishEye(TBitmap &Bitmap, double Factor);
// Bulge of radius Factor x W about the centre; rows by step. Guarded.
void ApplyLensBulge(TBitmap &Bitmap, TEffectProgress *Bar, double Factor);
// Rows and columns shifted by sines; a zero period does nothing. Bar: Max =
// width, one step per column. Guarded.
void ApplyWave(TBitmap &Bitmap, TEffectProgress *Bar, double PeriodX, double PeriodY, double Amplitude);
// Every pixel taken from a random neighbour (three draws per pixel); rows by
// step. Guarded; a negative Amount does nothing.
void ApplyFrostedGlass(TBitmap &Bitmap, int Amount, TEffectProgress *Bar);
// Bright pixels rise by up to about Amount x H / 200 rows. Sets pf24bit;
// guarded.
void ApplyElevationMap(TBitmap &Bitmap, int Amount);
// Odd rows move right and even rows left by Shift; false for Shift < 1.
// Sets pf24bit.
bool JitterRowsHorizontally(TBitmap &Bitmap, int Shift);
// Even columns move up and odd columns down by Shift; false for Shift < 1.
// Sets pf24bit.
bool JitterColumnsVertically(TBitmap &Bitmap, int Shift);
// Mosaic of CellWidth x CellHeight cells, each the colour of its sample
// pixel; the bar steps once per band.
void Pixelate(TBitmap &Bitmap, int CellWidth, int CellHeight, TEffectProgress *Bar = nullptr);
// Mirrors one side of the column (row) onto the other, in place. Set pf24bit.
void MirrorAboutColumn(TBitmap &Bitmap, int Column);
void MirrorAboutRow(TBitmap &Bitmap, int Row);
// The upper part mirrored onto the lower part with a ripple of Amount rows.
// Set pf24bit.
void MirrorWithSawtooth(TBitmap &Bitmap, int Amount);
void MirrorWithTriangle(TBitmap &Bitmap, int Amount);
// Type 0 plain, 1 sawtooth, other triangle; Orientation 0 left-right, 1
// top-bottom; a centre of -1 is the picture's centre. Sets pf24bit.
void ApplyMirrorRipple(TBitmap &Bitmap, int Type, int Orientation, int CentreX, int CentreY, int AmountPct);
// Ripple in an ellipse through the host's command 14 (EffectImageCommand);
// nothing without a host. Percent reads the centre in per cent. Guarded.
void ApplyRippleInEllipse(TBitmap &Bitmap, int CentreX, int CentreY, int WidthPct, int HeightPct, int Strength,
                          bool Percent);

// Maps a destination pixel to its source position (starting at X, Y); false
// leaves the pixel.
using TBitmapMapFunc = bool (*)(TBitmap &Bitmap, int X, int Y, double &SourceX, double &SourceY, double Param);
// Every pixel takes the bilinear sample at its mapped source position.
void DisplaceBitmap(TBitmap &Bitmap, double Param, TBitmapMapFunc MapFunc);
// Glass sphere in the inscribed ellipse (always centred on the picture).
void ApplyGlassSphere(TBitmap &Bitmap, int CentreX, int CentreY, double Refraction);

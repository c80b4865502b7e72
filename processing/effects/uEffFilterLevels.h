#pragma once
// Tonal corrections of the effect library: brightness, contrast and saturation,
// two-segment levels, the automatic corrections that find their levels in
// histograms, exposure, dehaze, white balance and the histogram picture.
// All work in place on 24-bit bitmaps (see uEffFilter.h).
#include "processing/effects/uEffFilter.h"

#include <cstdint>

// Brightness is added, Contrast (in 1/256 per level away from 128) spreads the
// levels, Saturation (256 keeps the colour, 0 greys, above 256 saturates; a
// negative value counts as 0) moves the channels from the pixel's mean.
// Channel 1 changes red only, 2 green only, 3 blue only, others all three.
// Progress: rows by position, with no start position set.
void AdjustBrightContrast(TBitmap &Bitmap, int Brightness, int Contrast, int Saturation, int Channel,
                          TEffectProgress *Bar = nullptr);
void AdjustBrightContrastQuiet(TBitmap &Bitmap, int Brightness, int Contrast, int Saturation, int Channel);

// Two-segment levels on the grey level; the channels are scaled by the same
// factor so the hue is kept. Returns true.
bool AdjustLevelsGray(TBitmap &Bitmap, uint8_t InBlack, uint8_t InMid, uint8_t InWhite, uint8_t OutBlack,
                      uint8_t OutWhite);
// The same map on each channel on its own; the levels are packed colours
// (R shl 16 | G shl 8 | B), one level per channel.
void AdjustLevelsRGB(TBitmap &Bitmap, uint32_t InBlack, uint32_t InMid, uint32_t InWhite, uint32_t OutBlack,
                     uint32_t OutWhite);

// Stretches the grey levels between the 0.25 % tails. A picture of one grey
// level is left as it is. Returns true.
bool AutoLevels(TBitmap &Bitmap);
// Lowest and highest grey level whose count exceeds width * height shr 9; a
// bound with no such level is left unwritten.
void GetHistogramBounds(TBitmap &Bitmap, int &Low, int &High);
// Per-channel levels from the channel bounds: Amount > 0 brighter, < 0
// darker, 0 nothing. Like the next one it leaves a picture of one colour as
// it is and keeps every level inside 0..255.
void AutoColorLevels(TBitmap &Bitmap, int Amount);
// Stretches each channel towards 0..255 by Strength per cent (at most 100).
void AutoColorBalance(TBitmap &Bitmap, int Strength);
// The levels AutoColorBalance maps Bitmap by, per channel (red, green, blue);
// false when it leaves the picture as it is (not 24-bit, or one colour).
bool AutoColorBalanceLevels(TBitmap &Bitmap, int Strength, int InBlack[3], int InMid[3], int InWhite[3],
                            int OutBlack[3], int OutWhite[3]);
// Per-channel histogram equalisation; false for an empty picture.
bool EqualizeHistogram(TBitmap &Bitmap);
// Mixes one eighth of an equalised copy into the picture.
void AutoFillLight(TBitmap &Bitmap);
// Dehaze 30, fill light, auto levels; the result of AutoLevels.
bool AutoRepairPhoto(TBitmap &Bitmap);
// Mode 0 brightens, 1 darkens (any other value brightens); Smooth mixes the
// full and half corrections.
void CorrectExposure(TBitmap &Bitmap, int Mode, int Amount, bool Smooth);
// Mixes Percent of the hard-light curve into every channel.
void Dehaze(TBitmap &Bitmap, int Percent);
// Maps the reference colour R, G, B to a neutral grey and scales the rest.
void WhiteBalanceByColor(TBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B);
// Dest becomes a 256 x 101 24-bit picture of Source's grey histogram (white
// bars) and red, green and blue curves on Background; an empty Source sets
// Dest's width to 0 and nothing else.
void DrawHistogramBitmap(TBitmap &Source, TBitmap &Dest, TColor Background);

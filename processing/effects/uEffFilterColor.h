#pragma once
// Per-pixel colour effects of the effect library: grey conversions and
// thresholds, negative and solarise, channel arithmetic and swaps, hue,
// saturation and lightness, two-tone and levels presets, toning, thermal
// colours, reversal film and red-eye reduction. All work in place on 24-bit
// bitmaps (see uEffFilter.h).
#include "processing/effects/uEffFilter.h"

#include <cstdint>

// Mode 0 (and any other value but 1 and 2): ((R + G + B) * 21845) shr 16;
// 1: (19661 R + 38666 G + 7209 B) shr 16; 2: max(R, G, B).
void ConvertToGrayscale(TBitmap &Bitmap, int Mode);
// Pixels whose mean ((R + G + B) * 21845) shr 16 is below Level take the low
// colour, the others the high colour.
void ThresholdToTwoColors(TBitmap &Bitmap, uint8_t Level, uint8_t HighR, uint8_t HighG, uint8_t HighB,
                          uint8_t LowR, uint8_t LowG, uint8_t LowB);
// R + G + B > 381 gives white, else black.
void ThresholdBlackWhite(TBitmap &Bitmap);
void InvertColors(TBitmap &Bitmap);
// Bytes below 128 become 255 - byte.
void ApplySolarize(TBitmap &Bitmap);
// v * v div 255.
void SquareChannels(TBitmap &Bitmap);
// v * (510 - v) div 255.
void ScreenChannels(TBitmap &Bitmap);
// R' = min(|R - G - B| * 3 shr 1, 255), and likewise for G and B.
void SubtractOtherChannels(TBitmap &Bitmap);
// R' = B G div 255, G' = B R div 255, B' = G R div 255.
void CrossMultiplyChannels(TBitmap &Bitmap);
void SwapRedGreen(TBitmap &Bitmap);
void SwapRedBlue(TBitmap &Bitmap);
void SwapBlueGreen(TBitmap &Bitmap);
// G' = (R + G) shr 1, B' = (R + B) shr 1.
void ApplyGhostEffect(TBitmap &Bitmap);
// Adds Amount to one channel (limited to 0..255); progress rows by position.
void AdjustRedChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar = nullptr);
void AdjustGreenChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar = nullptr);
void AdjustBlueChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar = nullptr);
// Takes Amount from green; progress rows by position.
void AdjustPurpleChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar = nullptr);
// Takes Amount from blue; progress rows by step.
void AdjustYellowChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar = nullptr);

// Packed colour (R shl 16 | G shl 8 | B) to hue, saturation, lightness, each 0..1.
void RGBToHSL(uint32_t Colour, double &H, double &S, double &L);
// Back to a triple: H wrapped once into 0..1, S and L limited to 0..1.
void HSLToRGB(TRGBTriple &Triple, double H, double S, double L);
// Shifts hue by degrees and saturation and lightness by per cent, in HSL.
void AdjustHueSaturationLightness(TBitmap &Bitmap, int HueDegrees, int SaturationPercent, int LightnessPercent);
// Turns the hue in a luma and colour-difference space.
void ShiftHue(TBitmap &Bitmap, int Degrees);

// Two-tone from the grey: each channel moves towards its tint, raised by its lift.
void ApplyTwoTone(TBitmap &Bitmap, uint8_t TintR, uint8_t TintG, uint8_t TintB, uint8_t LiftR, uint8_t LiftG,
                  uint8_t LiftB);
// Two-tone presets; the old photo adds mono noise (amount 20) afterwards.
void OldPhotoEffect(TBitmap &Bitmap);
void BlueToneEffect(TBitmap &Bitmap);
void ApplyPurplePhoto(TBitmap &Bitmap);
// Levels presets.
void ColdToneEffect(TBitmap &Bitmap);
// False, doing nothing, for a bitmap that is empty or not 24-bit.
bool SepiaToneEffect(TBitmap &Bitmap);
// Toning by a colour and by soft light.
void ApplyColorOverlayTone(TBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B);
void ApplySoftLightTone(TBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B);
// Warm monochrome.
void ApplyAgedMonoTone(TBitmap &Bitmap);
// The grey mapped to a false-colour ramp from cyan through blue, green and
// yellow to red.
void ApplyThermalColors(TBitmap &Bitmap);
// Slide-film look: an S curve, a hue and saturation shift, mixed in by
// overlay with Mix in 0..256 (limited to that range).
void ApplyReversalFilm(TBitmap &Bitmap, int Dark, int Light, int HueDegrees, int SaturationPercent, int Mix);
// Lowers red where it dominates green and blue, green and blue a little.
void RemoveRedEyeBitmap(TBitmap &Bitmap);

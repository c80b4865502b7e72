#pragma once
// Small pixel routines with which the decoration tools and the text renderer
// compose pictures: brightness tables, the grey downsampler for supersampled
// text, and a colour pulled through a mask. Plain routines over 24-bit
// TBitmap rows (B, G, R); each changes its destination in place.
//
// A placed mask (X, Y in destination coordinates) does nothing when it lies
// outside the destination: X + mask width <= 0, Y + mask height <= 0,
// X >= width - 1 or Y >= height - 1. Otherwise it works on the clipped area.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphics.h"

#include <cstdint>

// Makes the bitmap 24-bit; every channel v becomes clamp(v + Delta, 0, 255).
void ShiftBrightness(TBitmap &Bitmap, int Delta);
// FastBlur with Passes.
void SmoothBitmap(TBitmap &Bitmap, int Passes);
// Factor 2, 3 or 4: the 24-bit bitmap shrinks to (width div Factor) x (height
// div Factor); each pixel becomes the grey average of the red channel of its
// Factor x Factor block (for 3 the top-right and bottom-left samples count
// half, so the weights sum to 8). Any other factor does nothing.
void DownsampleGray(TBitmap &Bitmap, int Factor);
// Each channel d of Dest under the mask at (X, Y) becomes
// d + (255 - m) x (colour channel - d) / 255, m being the mask's channel of
// the same name: white leaves Dest, black sets the colour.
void PaintColorThroughMask(TBitmap &Dest, TBitmap &Mask, int X, uint8_t Blue, uint8_t Green, uint8_t Red, int Y);

// Table clamp(Delta + 255 - v) when Invert, else clamp(v + Delta), on every
// channel of the bitmap made 24-bit.
void ShiftOrInvertBrightness(TBitmap &Bitmap, int Delta, bool Invert);
// Inverts the bitmap's clip rectangle (the whole bitmap); a 32-bit alpha
// byte stays.
void InvertBitmapArea(TBitmap &Bitmap);
// Draws the 32-bit Source stretched into Rect (Right and Bottom exclusive,
// see Graphics.h) of Dest, bilinear, blended by the sampled source alpha
// (255 opaque). Dest becomes 24-bit.
void DrawAlphaBitmapStretched(TBitmap &Dest, TBitmap &Source, const QRect &Rect);
// Builds an alpha channel from a key colour (platform colour layout, red in
// the low byte); false, unchanged, unless 2 x FeatherSize is smaller than
// both sides.
bool MakeColorKeyAlpha(TBitmap &Bitmap, TColor KeyColour, bool AdjustAlpha, bool KeyOpaque, bool Feather,
                       int FeatherSize, int AlphaPercent);
// Makes Bitmap 32-bit; alpha from the mask's red channel where the mask
// placed at (X, Y) covers it, 255 elsewhere.
void SetAlphaFromMask(TBitmap &Bitmap, TBitmap &Mask, int X, int Y);
// Blends the 32-bit Source into the 24-bit Dest at (X, Y) with weight
// 255 - alpha (alpha 0 shows the source, 255 keeps Dest).
void BlendAlphaBitmapAt(TBitmap &Dest, TBitmap &Source, int X, int Y);
// Applies effect Type inside the mask placed at (X, Y): mask 0 gives the
// effect, 255 keeps the picture. Types 2, 0 and 9+ pull toward Colour.
void ApplyMaskedEffectAt(TBitmap &Dest, TBitmap &Mask, int X, int Type, TColor Colour, int Y);
// Mixes the 24-bit Source into Dest at (X, Y); Percent is the share of Dest
// that shows through when UseOpacity, else the source replaces the area.
void BlendBitmapAtOpacity(TBitmap &Dest, TBitmap &Source, int X, bool UseOpacity, int Percent, int Y);
// Composes the frame placed at (X, Y) in Dest through the three-channel mask
// placed at (MaskX, MaskY) in the frame: green pulls toward ColourG, red
// toward the frame, blue toward ColourB (channel 0 applies the layer fully).
void CompositeFrameWithMask(TBitmap &Dest, TBitmap &Frame, TBitmap &Mask, TColor ColourB, TColor ColourG, int MaskY,
                            int MaskX, int Y, int X);
// Every channel v becomes (e x v + f x colour channel) >> 8 with
// e = 256 x KeepPercent / 100, f = 256 x (100 - KeepPercent) / 100.
void TintBitmap(TBitmap &Bitmap, int Red, int Green, int KeepPercent, int Blue);

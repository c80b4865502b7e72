#pragma once
// TvorPaintFX: the pixel routines the paint engine's brushes run on a small
// region of the picture. Stateless; every routine works on 24-bit bitmaps
// (B, G, R by scan line) and makes its bitmaps 24-bit first. Routines with a
// source and a dest read the source and write the dest, which the caller gives
// the source's size.
#include "platform/graphics/Bitmap.h"

#include <cstdint>

class TvorPaintFX {
public:
    static uint8_t ClampByte(int Value);
    static int ClampRange(int Value, int Min, int Max);
    // atan(y / x), shifted by pi for x < 0; +-pi/2 (single precision) for x = 0.
    static double PolarAngle(float Y, float X);

    // v := a + (255 - a) * v div 255.
    static void ApplyLightness(TBitmap &Bitmap, int Amount);
    // v := ((a + 255) * v - 127 * a) div 255; 127 stays.
    static void ApplyContrast(TBitmap &Bitmap, int Amount);
    // 255 keeps the colours, 0 gives grey, above 255 strengthens them.
    static void ApplySaturation(TBitmap &Bitmap, int Amount);

    // Lens: the ring at Strength * width / 2 from the centre stays, the
    // inside is magnified.
    static void FishEyeMap(TBitmap &Source, TBitmap &Dest, double Strength);
    // The twist grows with the distance from the centre; smaller amounts twist more.
    static void TwistMap(TBitmap &Source, TBitmap &Dest, int Amount);
    // Smooth rotation by Angle degrees about (CenterX, CenterY); dest pixels
    // whose source lies outside are left alone.
    static void RotateBilinear(TBitmap &Source, TBitmap &Dest, double Angle, int CenterY, int CenterX);
    // Every row stretched between two columns that follow the kind (7 .. 13).
    static void StretchRows(TBitmap &Source, TBitmap &Dest, int Kind, int Amount);
    // Both halves of every row squeezed toward the sides (kinds 14, 15).
    static void SqueezeHalves(TBitmap &Source, TBitmap &Dest, int Kind, int Amount);

    // In place: each pixel the mean of four pixels Offset away diagonally.
    static void FourPointBlur(TBitmap &Bitmap, int Offset);
    // FourPointBlur at offset 3, Count + 1 times.
    static void BlurPasses(TBitmap &Bitmap, int Count);

    // Pixels other than Colour become black, which is made the transparent colour.
    static void MaskKeepColour(TBitmap &Bitmap, TColor Colour);
    // Pixels of Colour become black, which is made the transparent colour.
    static void MaskDropColour(TBitmap &Bitmap, TColor Colour);
};

#pragma once
// Small pure helpers shared by the image-processing routines and the codec
// writers: rounding, packing and clamping, the component's grey level and a
// few trigonometric wrappers.
//
// A packed colour is 32 bits with blue in the lowest byte, then green, red and
// a fourth byte (alpha where one is meant); a TColor holds red lowest.
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>

// Grey weights of PxRGBToGray, in per cent.
inline constexpr int PxGrayWeightR = 21;
inline constexpr int PxGrayWeightG = 71;
inline constexpr int PxGrayWeightB = 8;

// Truncation plus 1 when the fraction is above 0 / minus 1 when below 0;
// limited to the int range.
int PxCeil(long double X);
int PxFloor(long double X);

constexpr uint32_t PxMakeRGBA(uint8_t B0, uint8_t B1, uint8_t B2, uint8_t B3)
{
    return uint32_t(B0) | (uint32_t(B1) << 8) | (uint32_t(B2) << 16) | (uint32_t(B3) << 24);
}
constexpr TPxRGB PxMakeRGB(uint8_t R, uint8_t G, uint8_t B) { return TPxRGB{B, G, R}; }

// (red x 21 + green x 71 + blue x 8) div 100.
constexpr int PxRGBToGray(const TPxRGB &C)
{
    return (C.r * PxGrayWeightR + C.g * PxGrayWeightG + C.b * PxGrayWeightB) / 100;
}
constexpr int PxRGBToGray(int R, int G, int B)
{
    return (R * PxGrayWeightR + G * PxGrayWeightG + B * PxGrayWeightB) / 100;
}

// Packed colour to TColor: red and blue exchanged, the fourth byte kept.
constexpr TColor PxRGBToTColor(uint32_t Packed)
{
    return TColor((Packed & 0xFF00FF00u) | ((Packed >> 16) & 0xFFu) | ((Packed & 0xFFu) << 16));
}
// A pixel's colour as a TColor.
constexpr TColor PxRGBToColor(const TPxRGB &C) { return TColor(C.r | (C.g << 8) | (C.b << 16)); }
// System colours are resolved first.
TPxRGB PxTColorToRGB(TColor Color);
uint32_t PxTColorToRGBA(TColor Color, uint8_t Alpha);

constexpr double PxMinFloat(double A, double B) { return A < B ? A : B; }
constexpr double PxMaxFloat(double A, double B) { return A > B ? A : B; }
constexpr int PxMinInt(int A, int B) { return A < B ? A : B; }
constexpr int PxMaxInt(int A, int B) { return A > B ? A : B; }
// Low when Value is not above Low, else High when Value is not below High.
constexpr int PxClampInt(int Value, int Low, int High)
{
    return Value <= Low ? Low : Value >= High ? High : Value;
}
constexpr uint8_t PxClampByte(int Value) { return uint8_t(Value < 0 ? 0 : Value > 255 ? 255 : Value); }
constexpr uint8_t PxClampByte64(int64_t Value) { return uint8_t(Value < 0 ? 0 : Value > 255 ? 255 : Value); }

void PxSwapInt(int &A, int &B);
void PxSwapByte(uint8_t &A, uint8_t &B);
// Puts x1 <= x2 and y1 <= y2.
void PxOrderRect(int &X1, int &Y1, int &X2, int &Y2);

// Blue, green and red equal; the fourth byte is ignored.
constexpr bool PxSameRGB(uint32_t A, uint32_t B) { return ((A ^ B) & 0x00FFFFFFu) == 0; }
constexpr bool PxSameRGB(const TPxRGB &A, const TPxRGB &B) { return A == B; }

// The angle of (X, Y) in radians.
long double PxArcTan2(long double Y, long double X);
long double PxArcCos(long double X);
long double PxArcSin(long double X);
long double PxTan(long double X);

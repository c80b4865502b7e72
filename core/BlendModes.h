#pragma once
// Per-channel blend functions for 8-bit colour channels, and three tables of
// them indexed by blend-mode number (0..25). A function takes the channel of the
// picture underneath (Base) and of the layer laid over it (Blend).
//
// The tables are constant data: any thread may read them at any time.
#include <cstdint>

using TBlendFunction = uint8_t (*)(uint8_t Base, uint8_t Blend);

constexpr int BlendModeCount = 26;
// The modes' captions in the windows' mode lists (UTF-8), "正常" first.
extern const char *const BlendModeCaptions[BlendModeCount];

uint8_t BlendNormal(uint8_t Base, uint8_t Blend);         // 0
uint8_t BlendMultiply(uint8_t Base, uint8_t Blend);       // 1
uint8_t BlendScreen(uint8_t Base, uint8_t Blend);         // 2
uint8_t BlendDarken(uint8_t Base, uint8_t Blend);         // 3
uint8_t BlendLighten(uint8_t Base, uint8_t Blend);        // 4
uint8_t BlendDifference(uint8_t Base, uint8_t Blend);     // 5
uint8_t BlendExclusion(uint8_t Base, uint8_t Blend);      // 6
uint8_t BlendNegation(uint8_t Base, uint8_t Blend);       // 7
uint8_t BlendInterpolation(uint8_t Base, uint8_t Blend);  // 8
uint8_t BlendStamp(uint8_t Base, uint8_t Blend);          // 9
uint8_t BlendSoftLight(uint8_t Base, uint8_t Blend);      // 10
uint8_t BlendHardLight(uint8_t Base, uint8_t Blend);      // 11
uint8_t BlendColorDodge(uint8_t Base, uint8_t Blend);     // 12
uint8_t BlendColorBurn(uint8_t Base, uint8_t Blend);      // 13
uint8_t BlendSoftDodge(uint8_t Base, uint8_t Blend);      // 14
uint8_t BlendSoftBurn(uint8_t Base, uint8_t Blend);       // 15
uint8_t BlendAdd(uint8_t Base, uint8_t Blend);            // 16
uint8_t BlendSubtract(uint8_t Base, uint8_t Blend);       // 17
uint8_t BlendReflect(uint8_t Base, uint8_t Blend);        // 18
uint8_t BlendGlow(uint8_t Base, uint8_t Blend);           // 19
uint8_t BlendFreeze(uint8_t Base, uint8_t Blend);         // 20
uint8_t BlendHeat(uint8_t Base, uint8_t Blend);           // 21
uint8_t BlendOverlay(uint8_t Base, uint8_t Blend);        // 25
// Keeps the picture's channel: the entries 22..24 of the tables whose channel
// the mode does not copy.
uint8_t BlendKeepBase(uint8_t Base, uint8_t Blend);

// Apply the red table's entry to the red byte, the green table's to the green
// byte and the blue table's to the blue byte, with one mode number. The tables
// differ only at 22 (red only), 23 (green only) and 24 (blue only).
extern const TBlendFunction BlendTableRed[BlendModeCount];
extern const TBlendFunction BlendTableGreen[BlendModeCount];
extern const TBlendFunction BlendTableBlue[BlendModeCount];

// 256-entry cosine ramp of BlendInterpolation: round(64 - 64 cos(i pi / 255)).
extern const uint8_t BlendCosineTable[256];

// Min when Value <= Min, else Value when Value < Max, else Max.
int ClampInt(int Value, int Min, int Max);
// 0 below 0, 255 above 255, else Value.
int ClampByte(int Value);
int IntMin(int A, int B);
int IntMax(int A, int B);

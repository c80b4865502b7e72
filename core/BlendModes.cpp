#include "core/BlendModes.h"

#include <cmath>
#include <cstdlib>

// round(64 - 64 cos(i pi / 255)); no entry lies near a half, so the table is the
// same under any rounding rule.
const uint8_t BlendCosineTable[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,
    1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   4,   4,   4,   4,   5,
    5,   5,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,   9,   10,  10,  10,
    11,  11,  12,  12,  13,  13,  14,  14,  15,  15,  16,  16,  17,  17,  18,  18,
    19,  19,  20,  21,  21,  22,  22,  23,  24,  24,  25,  25,  26,  27,  27,  28,
    29,  29,  30,  31,  31,  32,  33,  33,  34,  35,  35,  36,  37,  38,  38,  39,
    40,  41,  41,  42,  43,  43,  44,  45,  46,  46,  47,  48,  49,  50,  50,  51,
    52,  53,  53,  54,  55,  56,  57,  57,  58,  59,  60,  60,  61,  62,  63,  64,
    64,  65,  66,  67,  68,  68,  69,  70,  71,  71,  72,  73,  74,  75,  75,  76,
    77,  78,  78,  79,  80,  81,  82,  82,  83,  84,  85,  85,  86,  87,  87,  88,
    89,  90,  90,  91,  92,  93,  93,  94,  95,  95,  96,  97,  97,  98,  99,  99,
    100, 101, 101, 102, 103, 103, 104, 104, 105, 106, 106, 107, 107, 108, 109, 109,
    110, 110, 111, 111, 112, 112, 113, 113, 114, 114, 115, 115, 116, 116, 117, 117,
    118, 118, 118, 119, 119, 120, 120, 120, 121, 121, 121, 122, 122, 122, 123, 123,
    123, 124, 124, 124, 124, 125, 125, 125, 125, 126, 126, 126, 126, 126, 127, 127,
    127, 127, 127, 127, 127, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
};

int ClampInt(int Value, int Min, int Max)
{
    if (Value <= Min)
        return Min;
    if (Value < Max)
        return Value;
    return Max;
}

int ClampByte(int Value)
{
    if (Value < 0)
        return 0;
    if (Value > 255)
        return 255;
    return Value;
}

int IntMin(int A, int B) { return A < B ? A : B; }
int IntMax(int A, int B) { return A > B ? A : B; }

namespace {
inline uint8_t AtMost255(int V) { return uint8_t(V > 255 ? 255 : V); }
inline uint8_t AtLeast0(int V) { return uint8_t(V < 0 ? 0 : V); }
} // namespace

uint8_t BlendNormal(uint8_t, uint8_t b) { return b; }
uint8_t BlendKeepBase(uint8_t a, uint8_t) { return a; }
uint8_t BlendMultiply(uint8_t a, uint8_t b) { return uint8_t(a * b / 255); }
uint8_t BlendScreen(uint8_t a, uint8_t b) { return uint8_t(255 - (255 - a) * (255 - b) / 255); }
uint8_t BlendDarken(uint8_t a, uint8_t b) { return a < b ? a : b; }
uint8_t BlendLighten(uint8_t a, uint8_t b) { return a > b ? a : b; }
uint8_t BlendDifference(uint8_t a, uint8_t b) { return uint8_t(std::abs(a - b)); }
uint8_t BlendExclusion(uint8_t a, uint8_t b) { return uint8_t(ClampByte(a + b - a * b / 127)); }
uint8_t BlendNegation(uint8_t a, uint8_t b) { return uint8_t(255 - std::abs(255 - a - b)); }

uint8_t BlendInterpolation(uint8_t a, uint8_t b)
{
    return AtMost255(BlendCosineTable[a] + BlendCosineTable[b]);
}

uint8_t BlendStamp(uint8_t a, uint8_t b) { return uint8_t(ClampByte(a + 2 * b - 256)); }

uint8_t BlendSoftLight(uint8_t a, uint8_t b)
{
    if (a < 128)
        return uint8_t(a * (a * (255 - 2 * b) + 510 * b) / 65025);
    // Round half to even (the default rounding mode); the division by 16
    // truncates toward zero, also for negative products.
    int root = int(std::nearbyint(std::sqrt(double(a)) * (2 * b - 255)));
    return uint8_t(ClampByte(root / 16 + 2 * a * (255 - b) / 255));
}

uint8_t BlendHardLight(uint8_t a, uint8_t b)
{
    if (b < 128)
        return uint8_t(a * b / 127);
    return uint8_t(255 - (255 - b) * (255 - a) / 127);
}

uint8_t BlendColorDodge(uint8_t a, uint8_t b)
{
    if (b == 255)
        return 255;
    return AtMost255(a * 256 / (255 - b));
}

uint8_t BlendColorBurn(uint8_t a, uint8_t b)
{
    if (b == 0)
        return 0;
    return AtLeast0(255 - (255 - a) * 256 / b);
}

uint8_t BlendSoftDodge(uint8_t a, uint8_t b)
{
    if (a + b < 256) {
        if (b == 255)
            return 255;
        return AtMost255(a * 128 / (255 - b));
    }
    return AtLeast0(255 - (255 - b) * 128 / a);
}

uint8_t BlendSoftBurn(uint8_t a, uint8_t b) { return BlendSoftDodge(b, a); }
uint8_t BlendAdd(uint8_t a, uint8_t b) { return AtMost255(a + b); }
uint8_t BlendSubtract(uint8_t a, uint8_t b) { return AtLeast0(a + b - 255); }

uint8_t BlendReflect(uint8_t a, uint8_t b)
{
    if (b == 255)
        return 255;
    return AtMost255(a * a / (255 - b));
}

uint8_t BlendGlow(uint8_t a, uint8_t b)
{
    if (a == 255)
        return 255;
    return AtMost255(b * b / (255 - a));
}

uint8_t BlendFreeze(uint8_t a, uint8_t b)
{
    if (b == 0)
        return 0;
    return AtLeast0(255 - (255 - a) * (255 - a) / b);
}

uint8_t BlendHeat(uint8_t a, uint8_t b)
{
    if (a == 0)
        return 0;
    return AtLeast0(255 - (255 - b) * (255 - b) / a);
}

uint8_t BlendOverlay(uint8_t a, uint8_t b)
{
    if (a < 128)
        return uint8_t((a * b) >> 7);
    return uint8_t(255 - (((255 - a) * (255 - b)) >> 7));
}

// Entries 0..21 and 25 are shared; 22..24 copy one channel of the layer.
#define OVIX_BLEND_COMMON                                                                   \
    BlendNormal, BlendMultiply, BlendScreen, BlendDarken, BlendLighten, BlendDifference,    \
        BlendExclusion, BlendNegation, BlendInterpolation, BlendStamp, BlendSoftLight,      \
        BlendHardLight, BlendColorDodge, BlendColorBurn, BlendSoftDodge, BlendSoftBurn,     \
        BlendAdd, BlendSubtract, BlendReflect, BlendGlow, BlendFreeze, BlendHeat

const TBlendFunction BlendTableRed[BlendModeCount] = {
    OVIX_BLEND_COMMON, BlendNormal, BlendKeepBase, BlendKeepBase, BlendOverlay};
const TBlendFunction BlendTableGreen[BlendModeCount] = {
    OVIX_BLEND_COMMON, BlendKeepBase, BlendNormal, BlendKeepBase, BlendOverlay};
const TBlendFunction BlendTableBlue[BlendModeCount] = {
    OVIX_BLEND_COMMON, BlendKeepBase, BlendKeepBase, BlendNormal, BlendOverlay};

#undef OVIX_BLEND_COMMON

const char *const BlendModeCaptions[BlendModeCount] = {
    "正常",     "正片叠底", "滤色",   "变暗",   "亮光", "差值", "排除", "取反", "插值",
    "图章",     "柔光",     "强光",   "颜色减淡", "颜色加深", "柔化减淡", "柔化加深", "添加的", "去除的",
    "反射",     "发光",     "冻结",   "加热",   "红色", "绿色", "蓝色", "叠加"};

// Effect library: per-pixel colour effects and the tone presets.
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "platform/rtl/Random.h"
#include "tests/processing/test_effects_common.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

struct PixelCase {
    const char *Name;
    std::function<void(TBitmap &)> Effect;
    TRgb In, Out;
};

} // namespace

TEST(EffectColor, PerPixelTable)
{
    const PixelCase cases[] = {
        {"grey mode 0", [](TBitmap &b) { ConvertToGrayscale(b, 0); }, {255, 255, 255}, {254, 254, 254}},
        {"grey mode 1", [](TBitmap &b) { ConvertToGrayscale(b, 1); }, {255, 255, 255}, {255, 255, 255}},
        {"grey mode 2", [](TBitmap &b) { ConvertToGrayscale(b, 2); }, {10, 200, 30}, {200, 200, 200}},
        {"grey mode 9", [](TBitmap &b) { ConvertToGrayscale(b, 9); }, {10, 200, 30}, {79, 79, 79}},
        {"grey mode 1 colour", [](TBitmap &b) { ConvertToGrayscale(b, 1); }, {10, 200, 30}, {124, 124, 124}},
        {"two colours low", [](TBitmap &b) { ThresholdToTwoColors(b, 128, 1, 2, 3, 4, 5, 6); }, {128, 128, 127},
         {4, 5, 6}},  // mean just below 128
        {"two colours grey 128", [](TBitmap &b) { ThresholdToTwoColors(b, 128, 1, 2, 3, 4, 5, 6); }, {128, 128, 128},
         {1, 2, 3}},  // not below the level (the fixed-point mean was 127)
        {"black", ThresholdBlackWhite, {127, 127, 127}, {0, 0, 0}},
        {"white", ThresholdBlackWhite, {128, 127, 127}, {255, 255, 255}},
        {"invert", InvertColors, {0, 100, 255}, {255, 155, 0}},
        {"solarize", ApplySolarize, {0, 127, 128}, {255, 128, 128}},
        {"square", SquareChannels, {255, 128, 16}, {255, 64, 1}},
        {"screen", ScreenChannels, {255, 128, 0}, {255, 191, 0}},
        {"subtract", SubtractOtherChannels, {200, 50, 50}, {150, 255, 255}},
        {"cross", CrossMultiplyChannels, {255, 128, 64}, {32, 64, 128}},
        {"swap rg", SwapRedGreen, {1, 2, 3}, {2, 1, 3}},
        {"swap rb", SwapRedBlue, {1, 2, 3}, {3, 2, 1}},
        {"swap bg", SwapBlueGreen, {1, 2, 3}, {1, 3, 2}},
        {"ghost", ApplyGhostEffect, {200, 100, 50}, {200, 150, 125}},
        {"red", [](TBitmap &b) { AdjustRedChannel(b, 100); }, {200, 50, 50}, {255, 50, 50}},
        {"green", [](TBitmap &b) { AdjustGreenChannel(b, -60); }, {200, 50, 50}, {200, 0, 50}},
        {"blue", [](TBitmap &b) { AdjustBlueChannel(b, 20); }, {200, 50, 50}, {200, 50, 70}},
        {"purple", [](TBitmap &b) { AdjustPurpleChannel(b, 30); }, {200, 50, 50}, {200, 20, 50}},
        {"yellow", [](TBitmap &b) { AdjustYellowChannel(b, 60); }, {200, 50, 50}, {200, 50, 0}},
        {"hue 0", [](TBitmap &b) { ShiftHue(b, 0); }, {255, 0, 0}, {254, 0, 0}},
        {"hue 180", [](TBitmap &b) { ShiftHue(b, 180); }, {255, 0, 0}, {0, 152, 152}},
        {"hue 90", [](TBitmap &b) { ShiftHue(b, 90); }, {10, 200, 30}, {30, 150, 238}},
        {"two-tone black", [](TBitmap &b) { ApplyTwoTone(b, 225, 211, 179, 5, 5, 0); }, {0, 0, 0}, {0, 0, 0}},
        {"old photo white", [](TBitmap &b) { ApplyTwoTone(b, 225, 211, 179, 5, 5, 0); }, {255, 255, 255},
         {242, 234, 214}},
        {"old photo grey", [](TBitmap &b) { ApplyTwoTone(b, 225, 211, 179, 5, 5, 0); }, {128, 128, 128},
         {167, 152, 115}},
        {"blue tone white", BlueToneEffect, {255, 255, 255}, {214, 234, 242}},
        {"purple white", ApplyPurplePhoto, {255, 255, 255}, {242, 214, 234}},
        {"cold black", ColdToneEffect, {0, 0, 0}, {0, 7, 63}},
        {"cold white", ColdToneEffect, {255, 255, 255}, {254, 246, 191}},
        {"sepia black", SepiaToneEffect, {0, 0, 0}, {0, 0, 0}},
        {"sepia white", SepiaToneEffect, {255, 255, 255}, {254, 235, 199}},
        {"sepia grey", SepiaToneEffect, {128, 128, 128}, {0, 137, 123}},
        {"overlay tone", [](TBitmap &b) { ApplyColorOverlayTone(b, 200, 50, 200); }, {128, 128, 0}, {208, 124, 0}},
        {"overlay tone white", [](TBitmap &b) { ApplyColorOverlayTone(b, 200, 50, 9); }, {255, 255, 255},
         {255, 255, 255}},
        {"soft light tone", [](TBitmap &b) { ApplySoftLightTone(b, 100, 100, 100); }, {64, 128, 200}, {31, 99, 206}},
        {"thermal black", ApplyThermalColors, {0, 0, 0}, {0, 254, 255}},
        {"thermal 63", ApplyThermalColors, {63, 63, 63}, {0, 2, 255}},
        {"thermal 64", ApplyThermalColors, {64, 64, 64}, {0, 2, 254}},
        {"thermal 127", ApplyThermalColors, {127, 127, 127}, {0, 254, 2}},
        {"thermal 191", ApplyThermalColors, {191, 191, 191}, {254, 255, 0}},
        {"thermal white", ApplyThermalColors, {255, 255, 255}, {255, 2, 0}},
        {"red eye grey", RemoveRedEyeBitmap, {120, 120, 120}, {120, 120, 120}},
        {"red eye strong", RemoveRedEyeBitmap, {200, 20, 20}, {0, 15, 10}},
        {"red eye mild", RemoveRedEyeBitmap, {100, 50, 50}, {49, 44, 37}},
        // d = 1.25, f = 0.5125, k = 0.2627: a dark pupil.
        {"red eye bright", RemoveRedEyeBitmap, {255, 102, 102}, {67, 83, 64}},
        {"reversal mix 0", [](TBitmap &b) { ApplyReversalFilm(b, 20, 20, 30, 40, 0); }, {12, 34, 56}, {12, 34, 56}},
        {"reversal plain", [](TBitmap &b) { ApplyReversalFilm(b, 0, 0, 0, 0, 256); }, {100, 100, 100}, {78, 78, 78}},
        {"reversal bright", [](TBitmap &b) { ApplyReversalFilm(b, 0, 0, 0, 0, 256); }, {200, 200, 200},
         {232, 232, 232}},
    };
    for (const PixelCase &c : cases)
        EXPECT_EQ(OnePixel(c.In, c.Effect), c.Out) << c.Name;
}

// A red pupil loses most of its red and some of its blue and green, so it
// ends darker with red no longer leading; white glints and greys stay.
TEST(EffectColor, RedEyeLowersRedMost)
{
    for (int r = 150; r <= 255; r += 15)
        for (int g = 0; g <= r * 45 / 100; g += 9)
            for (int b : {g - 6, g, g + 6}) {
                if (b < 0)
                    continue;
                const TRgb Out = OnePixel({r, g, b}, RemoveRedEyeBitmap);
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                EXPECT_LE(Out[0], std::max(Out[1], Out[2]) + 1);
                EXPECT_LE(Out[1], g);
                EXPECT_LE(Out[2], b);
                EXPECT_LT(0.299 * Out[0] + 0.587 * Out[1] + 0.114 * Out[2], 0.299 * r + 0.587 * g + 0.114 * b);
            }
    EXPECT_EQ(OnePixel({255, 255, 255}, RemoveRedEyeBitmap), (TRgb{255, 255, 255}));
}

TEST(EffectColor, HSLConversions)
{
    double h, s, l;
    RGBToHSL(PackRGB(255, 0, 0), h, s, l);
    EXPECT_DOUBLE_EQ(h, 0.0);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_DOUBLE_EQ(l, 0.5);
    RGBToHSL(PackRGB(0, 255, 0), h, s, l);
    EXPECT_DOUBLE_EQ(h, 1.0 / 3.0);
    RGBToHSL(PackRGB(0, 0, 255), h, s, l);
    EXPECT_DOUBLE_EQ(h, 2.0 / 3.0);
    RGBToHSL(PackRGB(255, 0, 128), h, s, l);  // magenta side: negative hue wraps
    EXPECT_NEAR(h, 1.0 - 128.0 / 255.0 / 6.0, 1e-12);
    RGBToHSL(PackRGB(128, 128, 128), h, s, l);
    EXPECT_DOUBLE_EQ(h, 0.0);
    EXPECT_DOUBLE_EQ(s, 0.0);
    EXPECT_DOUBLE_EQ(l, 128.0 / 255.0);

    TRGBTriple t;
    HSLToRGB(t, 0.7, 0.0, 0.5);  // no saturation: L everywhere, 127.5 to even
    EXPECT_EQ(t, (TRGBTriple{128, 128, 128}));
    TRGBTriple a, b;
    HSLToRGB(a, 1.2, 1.0, 0.5);  // 1.2 is read as 0.2
    HSLToRGB(b, 0.2, 1.0, 0.5);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.r, 204);
    EXPECT_EQ(a.g, 255);
    EXPECT_EQ(a.b, 0);
    HSLToRGB(t, 0.0, 3.0, -1.0);  // S and L limited to 0..1
    EXPECT_EQ(t, (TRGBTriple{0, 0, 0}));

    // No shift: every colour comes back as it was.
    TBitmap pic, before;
    MakeNoise(pic, 64, 64);
    before.Assign(pic);
    AdjustHueSaturationLightness(pic, 0, 0, 0);
    EXPECT_EQ(PixelBytes(pic), PixelBytes(before));
    AdjustHueSaturationLightness(pic, 0, -100, 0);
    for (int x = 0; x < 64; ++x) {
        const TRgb c = GetRgb(pic, x, 3);
        EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]);
    }
}

TEST(EffectColor, AgedMonoIsWarm)
{
    TBitmap b;
    MakeFlat(b, 2, 2, {60, 160, 80});
    ApplyAgedMonoTone(b);
    const TRgb c = GetRgb(b, 1, 1);
    EXPECT_GT(c[0], c[1]);
    EXPECT_GT(c[1], c[2]);
}

TEST(EffectColor, OldPhotoAddsSeededMonoNoise)
{
    TBitmap a, b;
    MakeFlat(a, 16, 8, {128, 128, 128});
    b.Assign(a);
    SetRandSeed(777);
    OldPhotoEffect(a);
    SetRandSeed(777);
    ApplyTwoTone(b, 225, 211, 179, 5, 5, 0);
    AddMonoNoise(b, 20);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));
    // One draw per pixel moves all three channels of the two-tone grey alike.
    int moved = 0;
    for (int x = 0; x < 16; ++x) {
        const TRgb c = GetRgb(a, x, 0);
        EXPECT_EQ(c[0] - 167, c[1] - 152);
        EXPECT_EQ(c[1] - 152, c[2] - 115);
        moved += c[0] != 167;
    }
    EXPECT_GT(moved, 0);
}

TEST(EffectColor, WrongFormatIsLeftAlone)
{
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(2, 2);
    b.Canvas().SetPixels(0, 0, RGB(10, 20, 30));
    b.Canvas().FreeContext();
    InvertColors(b);
    ConvertToGrayscale(b, 0);
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGB(10, 20, 30));
}

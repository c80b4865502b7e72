// Artistic, weather and texture effects of the effect library.
#include "core/BlendModes.h"
#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "tests/processing/test_effects_common.h"

#include <set>

TEST(ArtEffects, RefusedParametersLeaveThePicture)
{
    TBitmap b, orig, texture, small;
    MakeNoise(b, 12, 10);
    orig.Assign(b);
    MakeNoise(texture, 5, 5, 2);
    MakeFlat(small, 4, 4, Grey3(200));
    TBitmap grey8;
    grey8.SetPixelFormat(pf8bit);
    grey8.SetSize(12, 10);
    ApplySoftGlow(b, -1, 0);
    ApplySoftFocus(b, 101, 0, 0);
    ApplySoftFocus(b, -1, 0, 0);
    BeautifyPortrait(b, -1, 0);
    ApplyScanLines(b, 3, 50, 1, 1, 1, clBlack);
    ApplyScanLines(b, 0, 101, 1, 1, 1, clBlack);
    ApplyScanLines(b, 0, 50, 0, 0, 0, clBlack); // zero period
    ApplyScanLines(b, 0, 100, 1, 1, 1, clRed);  // keeps the whole pixel
    ApplyInterweave(b, grey8, 20, 10, clRed, 0, 0);
    ApplyInterweave(b, texture, -1, 10, clRed, 0, 0);
    ScatterPuzzle(b, 10, 101, clWhite);
    AddRaindrops(b, 60, -1, 2, 50, 0, 0);
    AddRaindrops(b, 60, 5, 2, 50, 101, 0);
    AddRaindrops(b, 60, 5, 2, 0, 0, 0); // no drop falls
    AddRainStreaks(b, 45, -1, 10, false);
    AddSnowfall(b, 45, 0, 2, 2); // black layer: screen keeps everything
    AddSnowfall(b, 45, 10, 0, 2);
    OverlayTiledTexture(b, grey8);
    ApplyLomoVignette(b, small);
    ApplyYellowLomoVignette(b, small);
    EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
}

TEST(ArtEffects, PencilSketchOfAFlatPictureIsWhite)
{
    TBitmap b;
    MakeFlat(b, 9, 7, {90, 140, 30});
    MakePencilSketch(b);
    // The dodge saturates at 255; the levels' rounded upper slope maps 255 to 254.
    for (int v : GreyValues(b))
        EXPECT_GE(v, 254);
}

TEST(ArtEffects, ScanLinesMixTheColourOnTheLines)
{
    TBitmap b;
    MakeFlat(b, 4, 6, Grey3(200));
    TEffectProgress bar;
    ApplyScanLines(b, 0, 0, 1, 1, 1, clRed, &bar);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(GetRgb(b, 1, y), (y % 2 == 0 ? TRgb{255, 0, 0} : Grey3(200))) << y;
    EXPECT_EQ(bar.Max(), 3);
    EXPECT_EQ(bar.Position(), 3);
    // Columns, half kept: h = 128, (128 x 200 + 128 x 0) shr 8 = 100.
    MakeFlat(b, 6, 2, Grey3(200));
    ApplyScanLines(b, 1, 50, 2, 1, 5, clBlack);
    EXPECT_EQ(GreyValues(b), (std::vector<int>{100, 100, 200, 100, 100, 200, 100, 100, 200, 100, 100, 200}));
}

TEST(ArtEffects, InterweaveShowsTapeAndGapColour)
{
    TBitmap b, orig, texture;
    MakeNoise(b, 80, 60, 3);
    orig.Assign(b);
    MakeFlat(texture, 16, 16, Grey3(255));
    ApplyInterweave(b, texture, 20, 10, clBlue, 0, 0);
    int own = 0, gap = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            own += GetRgb(b, x, y) == GetRgb(orig, x, y);
            gap += GetRgb(b, x, y) == TRgb{0, 0, 255};
        }
    EXPECT_GT(own, 80 * 60 / 3);
    EXPECT_GT(gap, 80 * 60 / 20);
    EXPECT_EQ(own + gap, 80 * 60);
}

TEST(ArtEffects, ScatterPuzzleIsReproducibleAndJoinsShowTheBackground)
{
    TBitmap a, b, orig;
    MakeNoise(a, 40, 30, 4);
    orig.Assign(a);
    b.Assign(a);
    SetRandSeed(123);
    ScatterPuzzle(a, 100, 0, clLime);
    SetRandSeed(123);
    ScatterPuzzle(b, 100, 0, clLime);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));
    int joints = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            joints += GetRgb(a, x, y) == TRgb{0, 255, 0};
    EXPECT_GT(joints, 40); // one-pixel joints between 5-pixel tiles
}

TEST(ArtEffects, RaindropsReproduceAndBlurAlone)
{
    TBitmap a, b, orig;
    MakeNoise(a, 50, 40, 5);
    orig.Assign(a);
    b.Assign(a);
    SetRandSeed(9);
    AddRaindrops(a, 60, 5, 2, 100, 20, 0);
    SetRandSeed(9);
    AddRaindrops(b, 60, 5, 2, 100, 20, 0);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));
    EXPECT_NE(PixelBytes(a), PixelBytes(orig));
    // Screening only brightens.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_GE(GetRgb(a, x, y)[c], GetRgb(orig, x, y)[c]);
    // Probability 0 still blurs the picture.
    a.Assign(orig);
    b.Assign(orig);
    AddRaindrops(a, 60, 5, 2, 0, 0, 2);
    FastBlur(b, 2);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));
}

TEST(ArtEffects, RainAndSnowReproduceAndBrighten)
{
    for (int kind = 0; kind < 2; ++kind) {
        TBitmap a, b, orig;
        MakeFlat(a, 40, 30, Grey3(60));
        orig.Assign(a);
        b.Assign(a);
        auto run = [kind](TBitmap &B) {
            SetRandSeed(31);
            if (kind == 0)
                AddRainStreaks(B, 70, 40, 8, true);
            else
                AddSnowfall(B, 30, 60, 2, 2);
        };
        run(a);
        run(b);
        EXPECT_EQ(PixelBytes(a), PixelBytes(b)) << kind;
        EXPECT_NE(PixelBytes(a), PixelBytes(orig)) << kind;
        for (int v : GreyValues(a))
            ASSERT_GE(v, 60) << kind;
    }
}

TEST(ArtEffects, TextureOverlaysAndVignettes)
{
    TBitmap b, orig, texture;
    MakeNoise(b, 5, 3, 6);
    orig.Assign(b);
    MakeNoise(texture, 2, 2, 7);
    OverlayTiledTexture(b, texture);
    for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {4, 1}})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(GetRgb(b, x, y)[c], BlendOverlay(uint8_t(GetRgb(orig, x, y)[c]),
                                                       uint8_t(GetRgb(texture, x % 2, y % 2)[c])));
    // A texture larger than the picture: one tile cut to the picture.
    TBitmap big;
    MakeNoise(big, 9, 9, 8);
    b.Assign(orig);
    OverlayTiledTexture(b, big);
    EXPECT_EQ(GetRgb(b, 4, 2)[0], BlendOverlay(uint8_t(GetRgb(orig, 4, 2)[0]), uint8_t(GetRgb(big, 4, 2)[0])));
    // A white mask leaves the hard-light of the picture with itself.
    TBitmap mask;
    MakeFlat(mask, 5, 3, Grey3(255));
    b.Assign(orig);
    ApplyLomoVignette(b, mask);
    EXPECT_EQ(GetRgb(b, 2, 1)[1], BlendHardLight(uint8_t(GetRgb(orig, 2, 1)[1]), uint8_t(GetRgb(orig, 2, 1)[1])));
    // Stretched overlay: a flat grey-128 overlay keeps hard light's B >= 128 side.
    TBitmap overlay;
    MakeFlat(overlay, 2, 2, Grey3(128));
    b.Assign(orig);
    OverlayBitmapStretched(b, overlay);
    EXPECT_EQ(overlay.Width(), 5);
    EXPECT_EQ(GetRgb(b, 1, 1)[2], BlendHardLight(uint8_t(GetRgb(orig, 1, 1)[2]), 128));
}

TEST(ArtEffects, SoftenersKeepFlatPicturesFlat)
{
    for (int kind = 0; kind < 3; ++kind) {
        TBitmap b;
        MakeFlat(b, 16, 12, Grey3(100));
        if (kind == 0)
            ApplySoftGlow(b, 3, 1);
        else if (kind == 1)
            ApplySoftFocus(b, 50, 0, 0);
        else
            BeautifyPortrait(b, 5, -10);
        const TRgb first = GetRgb(b, 0, 0);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(GetRgb(b, x, y), first) << kind;
        if (kind == 0) { // soft burn of the colour with itself
            EXPECT_EQ(first[0], BlendSoftBurn(100, 100));
        }
        if (kind == 1) { // ((s + 100) f - (s - 156) own) shr 8 with f = screen(own, own)
            const int f = BlendScreen(100, 100);
            EXPECT_EQ(first[0], (150 * f + 106 * 100) >> 8);
        }
    }
}

TEST(ArtEffects, GeneratedTextureAndMask)
{
    TBitmap t1, t2;
    SetRandSeed(4);
    MakeTapeTexture(t1, 64, 16);
    SetRandSeed(4);
    MakeTapeTexture(t2, 64, 16);
    EXPECT_EQ(PixelBytes(t1), PixelBytes(t2));
    int edge = 0, middle = 0;
    for (int x = 0; x < 64; ++x) {
        edge += GetRgb(t1, x, 0)[0];
        middle += GetRgb(t1, x, 8)[0];
    }
    EXPECT_LT(edge, middle);
    TBitmap m;
    MakeVignetteMask(m, 31, 21, 40, clWhite);
    EXPECT_EQ(GetRgb(m, 15, 10), Grey3(255));
    EXPECT_EQ(GetRgb(m, 0, 0), Grey3(40));
    MakeVignetteMask(m, 31, 21, 0, clYellow);
    EXPECT_EQ(GetRgb(m, 15, 10), (TRgb{255, 255, 0}));
}

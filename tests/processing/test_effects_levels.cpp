// Effect library: brightness and contrast, levels, automatic corrections,
// exposure, dehaze, white balance and the histogram picture.
#include "processing/effects/uEffFilterLevels.h"
#include "tests/processing/test_effects_common.h"

#include <algorithm>
#include <vector>

TEST(EffectLevels, BrightContrastTable)
{
    struct Case {
        TRgb In;
        int B, K, S, Channel;
        TRgb Out;
    };
    const Case cases[] = {
        {{100, 127, 200}, 0, 0, 256, 0, {100, 127, 200}},   // identity
        {{100, 50, 20}, 0, 0, 0, 0, {55, 55, 55}},          // 33 + 16 + 6
        {{100, 127, 200}, 0, 256, 256, 0, {72, 128, 255}},  // 127 moves up like the upper half
        {{100, 50, 20}, 10, 0, 256, 1, {110, 50, 20}},      // red only
        {{200, 100, 50}, -30, -100, 256, 2, {200, 92, 50}}, // green only
        {{200, 100, 50}, 0, 0, 512, 0, {255, 85, 0}},       // saturates
        {{200, 100, 50}, 0, 0, -40, 0, {115, 115, 115}},    // negative saturation counts as 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.B << "," << c.K << "," << c.S << "," << c.Channel);
        EXPECT_EQ(OnePixel(c.In, [&](TBitmap &b) { AdjustBrightContrastQuiet(b, c.B, c.K, c.S, c.Channel); }), c.Out);
    }
}

TEST(EffectLevels, BrightContrastProgressByPosition)
{
    TBitmap b;
    MakeNoise(b, 4, 5);
    TEffectProgress bar;
    bar.SetPosition(2);
    std::vector<int> seen;
    bar.OnChange = [&](const TEffectProgress &P) { seen.push_back(P.Position()); };
    AdjustBrightContrast(b, 5, 0, 256, 0, &bar);
    EXPECT_EQ(bar.Max(), 4);
    // SetMax keeps the old position (no start position); then one per row.
    EXPECT_EQ(seen, (std::vector<int>{2, 0, 1, 2, 3, 4}));
}

TEST(EffectLevels, LevelsGrayKeepsHue)
{
    auto run = [](TRgb C, int IB, int IM, int IW, int OB, int OW) {
        return OnePixel(C, [&](TBitmap &b) {
            EXPECT_TRUE(AdjustLevelsGray(b, uint8_t(IB), uint8_t(IM), uint8_t(IW), uint8_t(OB), uint8_t(OW)));
        });
    };
    EXPECT_EQ(run({200, 100, 50}, 0, 100, 200, 0, 255), (TRgb{253, 126, 63}));  // still orange
    EXPECT_EQ(run({60, 30, 30}, 0, 100, 200, 0, 255), (TRgb{75, 37, 37}));      // lower segment
    EXPECT_EQ(run({100, 100, 100}, 0, 100, 200, 0, 255), (TRgb{127, 127, 127}));  // InMid gives MidOut
    EXPECT_EQ(run({0, 0, 0}, 0, 100, 200, 20, 255), (TRgb{20, 20, 20}));        // black takes OutBlack
}

TEST(EffectLevels, LevelsRGBPerChannel)
{
    TBitmap b;
    MakePicture(b, {{{0, 0, 0}, {127, 127, 127}, {255, 255, 255}}});
    AdjustLevelsRGB(b, PackRGB(0, 0, 0), PackRGB(127, 127, 127), PackRGB(255, 255, 255), PackRGB(0, 10, 70),
                    PackRGB(255, 245, 185));
    EXPECT_EQ(GetRgb(b, 0, 0), (TRgb{0, 10, 70}));
    EXPECT_EQ(GetRgb(b, 1, 0), (TRgb{127, 127, 127}));
    EXPECT_EQ(GetRgb(b, 2, 0), (TRgb{255, 245, 185}));
}

TEST(EffectLevels, AutoLevels)
{
    TBitmap flat;
    MakeFlat(flat, 20, 20, {90, 120, 150});  // one grey level: left as it is
    EXPECT_TRUE(AutoLevels(flat));
    EXPECT_EQ(GetRgb(flat, 7, 7), (TRgb{90, 120, 150}));

    TBitmap two;
    MakeFlat(two, 20, 20, {50, 50, 50});
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            SetRgb(two, x, y, {150, 150, 150});
    AutoLevels(two);  // levels 50..150 stretched
    EXPECT_EQ(GetRgb(two, 0, 0), (TRgb{0, 0, 0}));
    EXPECT_EQ(GetRgb(two, 0, 19), (TRgb{254, 254, 254}));

    TBitmap tiny;  // threshold 0: levels 0..255, no change
    MakeNoise(tiny, 5, 5);
    TBitmap before;
    before.Assign(tiny);
    AutoLevels(tiny);
    EXPECT_EQ(PixelBytes(tiny), PixelBytes(before));
}

// A narrow range is stretched between its found bounds to the full range;
// the order of the levels is kept.
TEST(EffectLevels, AutoLevelsStretchesANarrowRange)
{
    // Grey 110..117 over 64 columns, one level every 8: T = 1, bounds 110
    // and 117, InMid 113; slopes 127 / 3 and 128 / 4.
    TBitmap narrow;
    MakeFlat(narrow, 64, 8, Grey3(0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            SetRgb(narrow, x, y, Grey3(110 + x / 8));
    ASSERT_TRUE(AutoLevels(narrow));
    const int Stretched[8] = {0, 42, 84, 127, 159, 191, 223, 255};
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(GetRgb(narrow, x, 3), Grey3(Stretched[x / 8])) << "column " << x;

    // A flat grey with a little noise: 119, 120 and 121 span the range.
    TBitmap noisy;
    MakeFlat(noisy, 20, 20, Grey3(120));
    for (int i = 0; i < 20; ++i) {
        SetRgb(noisy, i, i, Grey3(119));
        SetRgb(noisy, 19 - i, i, Grey3(121));
    }
    AutoLevels(noisy);
    EXPECT_EQ(GetRgb(noisy, 3, 3), Grey3(0));
    EXPECT_EQ(GetRgb(noisy, 16, 3), Grey3(255));
    EXPECT_EQ(GetRgb(noisy, 5, 3), Grey3(127));

    // An ordinary range fills 0..255 in order.
    TBitmap wide;
    MakeFlat(wide, 161, 8, Grey3(0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 161; ++x)
            SetRgb(wide, x, y, Grey3(40 + x));
    AutoLevels(wide);
    EXPECT_LE(GetRgb(wide, 0, 3)[0], 2);
    EXPECT_GE(GetRgb(wide, 160, 3)[0], 253);
    for (int x = 1; x < 161; ++x)
        EXPECT_GE(GetRgb(wide, x, 3)[0], GetRgb(wide, x - 1, 3)[0]) << "column " << x;
}

// The colour corrections leave a picture of one colour as it is; on a
// smooth picture whose channels span few levels (a calm sky) they stretch
// each channel between its bounds, keep every channel in order and never
// wrap a level round.
TEST(EffectLevels, AutoColorCorrectionsOnNarrowPictures)
{
    // Red constant, green over 8 levels, blue over 16, across 128 columns.
    auto Sky = [](TBitmap &B, int Red) {
        MakeFlat(B, 128, 4, {Red, 64, 128});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 128; ++x)
                SetRgb(B, x, y, {Red + x / 64, 64 + x / 16, 128 + x / 8});
    };
    const std::pair<const char *, std::function<void(TBitmap &)>> Corrections[] = {
        {"balance 100", [](TBitmap &B) { AutoColorBalance(B, 100); }},
        {"balance 60", [](TBitmap &B) { AutoColorBalance(B, 60); }},
        {"levels 25", [](TBitmap &B) { AutoColorLevels(B, 25); }},
        {"levels -25", [](TBitmap &B) { AutoColorLevels(B, -25); }},
        {"levels 200", [](TBitmap &B) { AutoColorLevels(B, 200); }},
        {"levels -200", [](TBitmap &B) { AutoColorLevels(B, -200); }},
    };
    for (const auto &[Name, Correct] : Corrections)
        for (int Red : {32, 240}) {
            SCOPED_TRACE(testing::Message() << Name << ", red " << Red);
            TBitmap flat;
            MakeFlat(flat, 16, 16, {200, 60, 20});
            Correct(flat);
            EXPECT_EQ(GetRgb(flat, 5, 5), (TRgb{200, 60, 20}));

            TBitmap sky;
            Sky(sky, Red);
            Correct(sky);
            for (int c = 0; c < 3; ++c)
                for (int x = 1; x < 128; ++x)
                    EXPECT_GE(GetRgb(sky, x, 2)[size_t(c)], GetRgb(sky, x - 1, 2)[size_t(c)])
                        << "channel " << c << " column " << x;
        }

    // Strength 100: green 64..71 (InMid 67) and blue 128..143 reach 0..255.
    TBitmap sky;
    Sky(sky, 32);
    AutoColorBalance(sky, 100);
    const int Green[8] = {0, 42, 84, 127, 159, 191, 223, 255};
    for (int x = 0; x < 128; x += 16)
        EXPECT_EQ(GetRgb(sky, x, 1)[1], Green[x / 16]) << "column " << x;
    EXPECT_EQ(GetRgb(sky, 0, 1)[2], 0);
    EXPECT_EQ(GetRgb(sky, 127, 1)[2], 255);
}

TEST(EffectLevels, HistogramBounds)
{
    TBitmap b;  // 1024 pixels: counts above 2 count
    MakeFlat(b, 32, 32, {128, 128, 128});
    for (int i = 0; i < 3; ++i) {
        SetRgb(b, i, 0, {10, 10, 10});
        SetRgb(b, i, 1, {240, 240, 240});
    }
    SetRgb(b, 0, 2, {5, 5, 5});  // counts 2: not enough
    SetRgb(b, 1, 2, {5, 5, 5});
    SetRgb(b, 0, 3, {250, 250, 250});
    int low = -1, high = -1;
    GetHistogramBounds(b, low, high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 240);

    TBitmap empty;
    low = high = -1;
    GetHistogramBounds(empty, low, high);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, -1);
}

TEST(EffectLevels, AutoColorLevelsAndBalance)
{
    // Two colours; 256 pixels, so the channel bounds are the channels' extremes.
    auto make = [](TBitmap &b) {
        MakeFlat(b, 16, 16, {40, 60, 80});
        for (int y = 8; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                SetRgb(b, x, y, {200, 180, 160});
    };
    TBitmap b, before;
    make(b);
    before.Assign(b);
    AutoColorLevels(b, 0);
    EXPECT_EQ(PixelBytes(b), PixelBytes(before));

    AutoColorLevels(b, 10);
    EXPECT_EQ(GetRgb(b, 0, 0), (TRgb{40, 60, 80}));
    EXPECT_EQ(GetRgb(b, 0, 15), (TRgb{207, 186, 164}));

    make(b);
    AutoColorBalance(b, 100);
    EXPECT_EQ(GetRgb(b, 0, 0), (TRgb{0, 0, 0}));
    EXPECT_EQ(GetRgb(b, 0, 15), (TRgb{255, 254, 254}));

    make(b);
    AutoColorBalance(b, 0);  // levels equal to the bounds: the colours stay
    EXPECT_EQ(GetRgb(b, 0, 0), (TRgb{40, 60, 80}));
}

TEST(EffectLevels, EqualizeAndFillLight)
{
    TBitmap b;
    MakePicture(b, {{{0, 50, 9}, {0, 50, 9}}, {{100, 50, 9}, {200, 50, 9}}});
    TBitmap copy;
    copy.Assign(b);
    EXPECT_TRUE(EqualizeHistogram(b));
    EXPECT_EQ(GetRgb(b, 0, 0), (TRgb{128, 255, 255}));  // round(127.5) = 128
    EXPECT_EQ(GetRgb(b, 0, 1), (TRgb{191, 255, 255}));
    EXPECT_EQ(GetRgb(b, 1, 1), (TRgb{255, 255, 255}));

    AutoFillLight(copy);
    EXPECT_EQ(GetRgb(copy, 0, 0), (TRgb{16, 75, 39}));
    EXPECT_EQ(GetRgb(copy, 0, 1), (TRgb{111, 75, 39}));
    EXPECT_EQ(GetRgb(copy, 1, 1), (TRgb{206, 75, 39}));

    TBitmap empty;
    EXPECT_FALSE(EqualizeHistogram(empty));
}

TEST(EffectLevels, ExposureTable)
{
    struct Case {
        TRgb In;
        int Mode, Amount;
        bool Smooth;
        TRgb Out;
    };
    const Case cases[] = {
        {{100, 100, 100}, 1, 20, false, {79, 79, 79}},  // darkening with strength 90
        {{200, 100, 50}, 1, 20, false, {181, 74, 33}},
        {{0, 0, 0}, 1, 20, false, {0, 0, 0}},
        {{255, 255, 255}, 1, 20, false, {255, 255, 255}},
        {{100, 100, 100}, 0, 25, false, {122, 122, 122}},
        {{200, 100, 50}, 0, 25, false, {208, 119, 66}},
        {{100, 100, 100}, 0, 25, true, {116, 116, 116}},
        {{200, 100, 50}, 0, 25, true, {217, 114, 62}},
        {{200, 100, 50}, 1, 20, true, {200, 86, 41}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << "," << c.Amount << "," << c.Smooth);
        EXPECT_EQ(OnePixel(c.In, [&](TBitmap &b) { CorrectExposure(b, c.Mode, c.Amount, c.Smooth); }), c.Out);
    }
}

TEST(EffectLevels, DehazeTable)
{
    TBitmap b;
    MakeGreyPicture(b, {{0, 64, 128, 200, 255}});
    Dehaze(b, 30);
    EXPECT_EQ(GreyValues(b), (std::vector<int>{0, 54, 127, 209, 254}));
}

TEST(EffectLevels, WhiteBalanceFactors)
{
    // Reference (128, 100, 90): target 128; red scales by 1.0, green by 1.28,
    // blue by 1.42 below the reference.
    const struct {
        TRgb In, Out;
    } cases[] = {
        {{64, 50, 45}, {64, 63, 64}},
        {{128, 100, 90}, {128, 127, 128}},
        {{200, 200, 200}, {200, 210, 213}},
        {{255, 255, 255}, {255, 255, 255}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnePixel(c.In, [](TBitmap &b) { WhiteBalanceByColor(b, 128, 100, 90); }), c.Out);

    // Target levels by the reference's mean.
    const struct {
        int Grey, Target;
    } targets[] = {{20, 0}, {21, 44}, {85, 45}, {86, 128}, {170, 128}, {171, 210}, {235, 209}, {236, 254}};
    for (const auto &t : targets) {
        const uint8_t g = uint8_t(t.Grey);
        EXPECT_EQ(OnePixel({t.Grey, t.Grey, t.Grey}, [g](TBitmap &b) { WhiteBalanceByColor(b, g, g, g); }),
                  (TRgb{t.Target, t.Target, t.Target}))
            << t.Grey;
    }
}

TEST(EffectLevels, HistogramPicture)
{
    TBitmap black, dest;
    MakeFlat(black, 4, 4, {0, 0, 0});
    DrawHistogramBitmap(black, dest, clGray);
    ASSERT_EQ(dest.Width(), 256);
    ASSERT_EQ(dest.Height(), 101);
    EXPECT_EQ(dest.PixelFormat(), pf24bit);
    const TRgb white{255, 255, 255}, grey{128, 128, 128}, blue{0, 0, 255};
    EXPECT_EQ(GetRgb(dest, 0, 100), white);  // the full bar at level 0
    EXPECT_EQ(GetRgb(dest, 0, 0), blue);      // the curves start at the top and drop
    EXPECT_EQ(GetRgb(dest, 128, 100), blue);  // then run along the bottom
    EXPECT_EQ(GetRgb(dest, 128, 99), grey);
    EXPECT_EQ(GetRgb(dest, 5, 0), grey);

    // Pure blue: grey 85 gets the full bar, from the bottom row up to row 1
    // (the line's end point is not drawn); the curves lie along the bottom there.
    TBitmap blueOnly;
    MakeFlat(blueOnly, 4, 4, {0, 0, 255});
    DrawHistogramBitmap(blueOnly, dest, clGray);
    EXPECT_EQ(GetRgb(dest, 85, 1), white);
    EXPECT_EQ(GetRgb(dest, 85, 50), white);
    EXPECT_EQ(GetRgb(dest, 85, 99), white);
    EXPECT_EQ(GetRgb(dest, 85, 0), grey);
    EXPECT_EQ(GetRgb(dest, 84, 50), grey);

    TBitmap empty;
    DrawHistogramBitmap(empty, dest, clGray);
    EXPECT_EQ(dest.Width(), 0);
}

// Effect library: blur, sharpen, medians, edge map and noise; the threaded
// bands against the plain loop.
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffFilterRows.h"
#include "platform/rtl/Random.h"
#include "tests/processing/test_effects_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

void MakeGrey8(TBitmap &B, std::initializer_list<std::initializer_list<int>> Rows)
{
    const int h = int(Rows.size()), w = int(Rows.begin()->size());
    B.SetPixelFormat(pf8bit);
    B.SetSize(w, h);
    int y = 0;
    for (const auto &row : Rows) {
        uint8_t *p = B.ScanLine(y++);
        for (int v : row)
            *p++ = uint8_t(v);
    }
}

std::vector<int> Bytes8(const TBitmap &B)
{
    std::vector<int> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            out.push_back(B.ScanLine(y)[x]);
    return out;
}

// The 3 x 3 test picture of the fast-blur cases, as grey levels.
const std::initializer_list<std::initializer_list<int>> Nine = {{0, 40, 80}, {120, 160, 200}, {240, 20, 60}};

} // namespace

TEST(EffectBlur, FastBlurFourCorners)
{
    TBitmap b;
    MakeGreyPicture(b, Nine);
    FastBlur(b, 1);  // the four diagonal neighbours, held to the picture
    EXPECT_EQ(GreyValues(b), (std::vector<int>{80, 100, 120, 75, 95, 50, 135, 155, 110}));

    MakeGreyPicture(b, Nine);
    FastBlur(b, 2);  // offset 2 reaches the corners everywhere, then offset 1
    EXPECT_EQ(GreyValues(b), std::vector<int>(9, 95));

    MakeGreyPicture(b, Nine);
    FastBlur(b, 0);
    FastBlur(b, -3);
    EXPECT_EQ(GreyValues(b), (std::vector<int>{0, 40, 80, 120, 160, 200, 240, 20, 60}));

    TBitmap one;
    MakeFlat(one, 1, 1, {1, 2, 3});
    FastBlur(one, 4);
    EXPECT_EQ(GetRgb(one, 0, 0), (TRgb{1, 2, 3}));

    TBitmap wide;  // offsets wider than the picture
    MakeNoise(wide, 7, 2);
    FastBlur(wide, 5);
    EXPECT_EQ(wide.Width(), 7);
}

TEST(EffectBlur, FastBlurMaskedWeights)
{
    TBitmap b, plain, mask;
    MakeNoise(b, 6, 5);
    plain.Assign(b);
    mask.SetPixelFormat(pf8bit);
    mask.SetSize(6, 5);
    for (int y = 0; y < 5; ++y)
        std::memset(mask.ScanLine(y), 0, 6);
    TBitmap masked;
    masked.Assign(b);
    FastBlurMasked(masked, mask, 2);  // all weights equal: the plain blur
    FastBlur(plain, 2);
    EXPECT_EQ(PixelBytes(masked), PixelBytes(plain));

    for (int y = 0; y < 5; ++y)
        std::memset(mask.ScanLine(y), 255, 6);
    masked.Assign(b);
    FastBlurMasked(masked, mask, 2);  // every sample excluded: nothing moves
    EXPECT_EQ(PixelBytes(masked), PixelBytes(b));

    // Excluding the bright pixel keeps it out of its neighbours' averages.
    MakeGreyPicture(b, {{0, 0, 0}, {0, 200, 0}, {0, 0, 0}});
    MakeGrey8(mask, {{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
    FastBlurMasked(b, mask, 1);
    EXPECT_EQ(GreyValues(b), std::vector<int>(9, 0));

    TBitmap small;  // wrong mask size: nothing happens
    MakeGrey8(small, {{0, 0}});
    masked.Assign(plain);
    FastBlurMasked(masked, small, 1);
    EXPECT_EQ(PixelBytes(masked), PixelBytes(plain));
}

TEST(EffectBlur, GreyBlursInPlaceAndBuffered)
{
    TBitmap g;
    MakeGrey8(g, Nine);
    FastBlurGrayBuffered(g, 1);
    EXPECT_EQ(Bytes8(g), (std::vector<int>{80, 100, 120, 75, 95, 50, 135, 155, 110}));

    MakeGrey8(g, Nine);
    FastBlurGray(g, 1);  // later pixels read the ones already written
    EXPECT_EQ(Bytes8(g), (std::vector<int>{80, 120, 140, 115, 130, 85, 126, 96, 92}));
    MakeGrey8(g, Nine);
    FastBlurGray(g, 2);
    EXPECT_EQ(Bytes8(g), (std::vector<int>{117, 122, 124, 116, 117, 111, 115, 110, 109}));
}

TEST(EffectBlur, ConvolveAndSharpen)
{
    TBitmap src, dst;
    MakeFlat(src, 3, 2, {100, 250, 0});
    const TEffKernel identity = {0, 0, 0, 0, 65536, 0, 0, 0, 0};
    Convolve3x3(src, dst, identity, 1, 10);  // Dest sized to Source; bias in levels
    ASSERT_EQ(dst.Width(), 3);
    ASSERT_EQ(dst.Height(), 2);
    EXPECT_EQ(GetRgb(dst, 2, 1), (TRgb{110, 255, 10}));

    TBitmap b;
    MakeGreyPicture(b, {{100, 100, 100}, {100, 120, 100}, {100, 100, 100}});
    TBitmap before;
    before.Assign(b);
    SharpenBitmap(b, 1);  // h = 0: centre 1.0, neighbours 0
    EXPECT_EQ(PixelBytes(b), PixelBytes(before));
    SharpenBitmap(b, 40);  // neighbours -0.2, centre 2.6
    EXPECT_EQ(GreyValues(b), (std::vector<int>{96, 96, 96, 96, 152, 96, 96, 96, 96}));
}

TEST(EffectBlur, MotionBlurLines)
{
    TBitmap b;
    MakeFlat(b, 12, 1, {0, 0, 0});
    for (int x = 0; x < 12; ++x)
        SetRgb(b, x, 0, {10 * x, 10 * x, 10 * x});
    TBitmap before;
    before.Assign(b);
    MotionBlur(b, 0, 0);  // length 1: the pixel itself
    EXPECT_EQ(PixelBytes(b), PixelBytes(before));
    MotionBlur(b, 0, 10);  // x - 5 .. x + 5, those inside
    EXPECT_EQ(GetRgb(b, 0, 0)[0], 25);
    EXPECT_EQ(GetRgb(b, 6, 0)[0], 60);
    EXPECT_EQ(GetRgb(b, 11, 0)[0], 85);

    MakeGreyPicture(b, {{0}, {30}, {90}});
    MotionBlur(b, 90, 2);  // vertical: y - 1 .. y + 1
    EXPECT_EQ(GreyValues(b), (std::vector<int>{15, 40, 60}));
}

TEST(EffectBlur, EmbossFlatPicture)
{
    // The kernel's outer weights sum to 0, so in the grey relief (odd mode)
    // every channel becomes the bias 128, whose grey is (384 * 21845) shr 16 =
    // 127; the coloured relief (even mode) keeps a flat picture.
    const struct {
        int Passes, Mode;
        TRgb Expected;
    } Cases[] = {{1, 1, {127, 127, 127}},
                 {1, 31, {127, 127, 127}},
                 {2, 0, {30, 60, 90}},
                 {2, 32, {30, 60, 90}}};
    for (const auto &C : Cases) {
        TBitmap b;
        MakeFlat(b, 4, 3, {30, 60, 90});
        EmbossBitmap(b, 135, C.Passes, C.Mode);
        EXPECT_EQ(GetRgb(b, 1, 1), C.Expected) << C.Mode;
        EXPECT_EQ(GetRgb(b, 3, 2), C.Expected) << C.Mode;
    }
}

TEST(EffectBlur, UnsharpMask)
{
    TBitmap b;
    MakeGreyPicture(b, {{100, 100, 100}, {100, 120, 100}, {100, 100, 100}});
    TBitmap before;
    before.Assign(b);
    UnsharpMask(b, 1, 0, 0.5f);
    // Corners: blurred 105, 100 - 2.5 = 97.5 rounds to even 98.
    EXPECT_EQ(GreyValues(b), (std::vector<int>{98, 100, 98, 100, 130, 100, 98, 100, 98}));

    b.Assign(before);
    UnsharpMask(b, 1, 21, 0.5f);  // every difference below the threshold
    EXPECT_EQ(PixelBytes(b), PixelBytes(before));
    b.Assign(before);
    UnsharpMask(b, 1, 20, 0.5f);  // only the centre's difference counts
    EXPECT_EQ(GreyValues(b), (std::vector<int>{100, 100, 100, 100, 130, 100, 100, 100, 100}));

    // Larger radii against the rule spelt out on a FastBlur copy.
    for (int radius : {2, 3, 4}) {
        TBitmap pic, blurred;
        MakeNoise(pic, 13, 9, 5);
        blurred.Assign(pic);
        EffSetParallel(false);  // the plain alternating passes
        FastBlur(blurred, radius);
        EffSetParallel(true);
        std::vector<uint8_t> expected = PixelBytes(pic);
        const std::vector<uint8_t> soft = PixelBytes(blurred);
        for (size_t i = 0; i < expected.size(); ++i) {
            const int diff = expected[i] - soft[i];
            if (std::abs(diff) >= 10)
                expected[i] = uint8_t(std::clamp(int(std::lrint(diff * double(0.8f) + expected[i])), 0, 255));
        }
        UnsharpMask(pic, radius, 10, 0.8f);
        EXPECT_EQ(PixelBytes(pic), expected) << radius;
    }
}

TEST(EffectBlur, Medians)
{
    TBitmap b;
    MakePicture(b, {{{10, 10, 10}, {20, 20, 20}, {50, 50, 50}},
                    {{30, 30, 30}, {200, 200, 200}, {40, 40, 40}},
                    {{60, 40, 50}, {210, 210, 210}, {220, 220, 220}}});
    TBitmap cross;
    cross.Assign(b);
    MedianFilter3x3(b, false);
    // Two samples share the median grey 50: the first in array order wins.
    EXPECT_EQ(GetRgb(b, 1, 1), (TRgb{50, 50, 50}));
    MedianFilter3x3(cross, true);  // 20, 30, 200, 40, 210: median 40
    EXPECT_EQ(GetRgb(cross, 1, 1), (TRgb{40, 40, 40}));

    TBitmap spot;
    MakeFlat(spot, 5, 5, {10, 20, 30});
    SetRgb(spot, 2, 2, {255, 255, 255});
    MedianFilter3x3(spot, false);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(GetRgb(spot, x, y), (TRgb{10, 20, 30}));

    TBitmap tiny, before;
    MakeNoise(tiny, 2, 7);
    before.Assign(tiny);
    MedianFilter3x3(tiny, false);  // under 3 x 3
    MedianFilter5x5(tiny, false);
    EXPECT_EQ(PixelBytes(tiny), PixelBytes(before));

    // 5 x 5 of greys 10 * (7 i mod 25): only the centre changes.
    auto make = [](TBitmap &B) {
        MakeFlat(B, 5, 5, {0, 0, 0});
        for (int i = 0; i < 25; ++i) {
            const int v = 10 * (7 * i % 25);
            SetRgb(B, i % 5, i / 5, {v, v, v});
        }
    };
    TBitmap m, original;
    make(m);
    original.Assign(m);
    MedianFilter5x5(m, false);
    std::vector<int> expected = GreyValues(original);
    expected[12] = 120;  // median of 0..240
    EXPECT_EQ(GreyValues(m), expected);
    make(m);
    MedianFilter5x5(m, true);  // the plus: 200, 20, 90, 160, 230, 140, 240, 190, 40
    expected[12] = 160;
    EXPECT_EQ(GreyValues(m), expected);

    const TRGBTriple samples[3] = {{1, 1, 1}, {0, 3, 0}, {5, 5, 5}};
    EXPECT_EQ(MedianByBrightness(samples, 3), (TRGBTriple{1, 1, 1}));  // greys 1, 1, 5
}

TEST(EffectBlur, ZoomAndSpin)
{
    TBitmap b;
    MakeFlat(b, 9, 3, {0, 0, 0});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            SetRgb(b, x, y, {10 * x, 10 * x, 10 * x});
    TBitmap before;
    before.Assign(b);
    ZoomBlur(b, 50);
    EXPECT_EQ(GreyValues(b), (std::vector<int>{0, 3, 15, 29, 40, 50, 65, 76, 80, 0, 3, 10, 24, 40, 55, 70, 76, 80,
                                               0, 3, 15, 29, 40, 50, 65, 76, 80}));

    b.Assign(before);
    ZoomBlur(b, 0);
    SpinBlur(b, 0);
    SpinBlur(b, 360);  // angle 0: two samples of the pixel itself
    EXPECT_EQ(PixelBytes(b), PixelBytes(before));

    TBitmap row;  // one row: left
    MakeNoise(row, 9, 1);
    before.Assign(row);
    ZoomBlur(row, 5);
    SpinBlur(row, 30);
    EXPECT_EQ(PixelBytes(row), PixelBytes(before));

    TBitmap pic;
    MakeNoise(pic, 21, 15);
    before.Assign(pic);
    SpinBlur(pic, 45);
    EXPECT_EQ(GetRgb(pic, 10, 7), GetRgb(before, 10, 7));  // the centre stays
    EXPECT_NE(PixelBytes(pic), PixelBytes(before));
    TBitmap flat;
    MakeFlat(flat, 21, 15, {7, 8, 9});
    SpinBlur(flat, 90);
    ZoomBlur(flat, 20);
    EXPECT_EQ(GetRgb(flat, 0, 0), (TRgb{7, 8, 9}));
    EXPECT_EQ(GetRgb(flat, 20, 14), (TRgb{7, 8, 9}));
}

TEST(EffectBlur, EdgeMap)
{
    TBitmap g;
    MakeGrey8(g, {{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
    BuildEdgeMap(g, 1, 50);
    EXPECT_EQ(Bytes8(g), (std::vector<int>{127, 0, 127, 0, 255, 0, 127, 0, 127}));

    MakeGrey8(g, {{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
    BuildEdgeMap(g, 1, 0);  // no ceiling: left
    EXPECT_EQ(Bytes8(g)[4], 100);
}

TEST(EffectBlur, SeededNoise)
{
    TBitmap b;
    MakeFlat(b, 3, 2, {128, 128, 128});
    SetRandSeed(42);
    std::vector<int> draws;
    for (int i = 0; i < 18; ++i)
        draws.push_back(Random(30) - 15);
    SetRandSeed(42);
    TEffectProgress bar;
    AddColorNoise(b, 30, &bar);
    EXPECT_EQ(bar.Max(), 2);
    EXPECT_EQ(bar.Position(), 2);
    for (int i = 0; i < 6; ++i)  // red, green, blue draws per pixel
        EXPECT_EQ(GetRgb(b, i % 3, i / 3),
                  (TRgb{128 + draws[size_t(3 * i)], 128 + draws[size_t(3 * i + 1)], 128 + draws[size_t(3 * i + 2)]}));

    MakeFlat(b, 3, 2, {128, 128, 128});
    SetRandSeed(42);
    AddMonoNoise(b, 30);
    for (int i = 0; i < 6; ++i) {
        const int v = 128 + draws[size_t(i)];
        EXPECT_EQ(GetRgb(b, i % 3, i / 3), (TRgb{v, v, v}));
    }

    MakeFlat(b, 3, 2, {0, 255, 128});
    AddMonoNoise(b, 0);  // Random(0) = 0
    EXPECT_EQ(GetRgb(b, 2, 1), (TRgb{0, 255, 128}));
    AddColorNoise(b, 600);  // held to 0..255
    EXPECT_EQ(b.PixelFormat(), pf24bit);
}

// The streamed blur (strips with rings of rows) gives the bytes of the plain
// alternating passes, for strips shorter and longer than the blur's reach.
TEST(EffectBlur, StreamedBlurMatchesPlainPasses)
{
    const struct {
        int W, H;
    } sizes[] = {{1, 1}, {5, 3}, {13, 200}, {7, 700}, {40, 130}, {3, 1100}};
    for (const auto &size : sizes)
        for (int passes = 1; passes <= 9; ++passes) {
            TBitmap source;
            MakeNoise(source, size.W, size.H, uint32_t(passes));
            TBitmap plain, streamed, plainSharp, streamedSharp;
            plain.Assign(source);
            streamed.Assign(source);
            plainSharp.Assign(source);
            streamedSharp.Assign(source);
            EffSetParallel(false);
            FastBlur(plain, passes);
            UnsharpMask(plainSharp, passes, 4, 1.5f);
            EffSetParallel(true);
            FastBlur(streamed, passes);
            UnsharpMask(streamedSharp, passes, 4, 1.5f);
            SCOPED_TRACE(testing::Message() << size.W << "x" << size.H << " passes " << passes);
            EXPECT_TRUE(PixelBytes(plain) == PixelBytes(streamed));
            EXPECT_TRUE(PixelBytes(plainSharp) == PixelBytes(streamedSharp));
        }
}

// The bands on the thread pool give the plain loop's bytes.
TEST(EffectBlur, ThreadedBandsMatchPlainLoop)
{
    struct Case {
        const char *Name;
        std::function<void(TBitmap &)> Effect;
    };
    const Case cases[] = {
        {"FastBlur", [](TBitmap &b) { FastBlur(b, 3); }},
        {"UnsharpMask", [](TBitmap &b) { UnsharpMask(b, 2, 3, 0.7f); }},
        {"AutoLevels", [](TBitmap &b) { AutoLevels(b); }},
        {"Equalize", [](TBitmap &b) { EqualizeHistogram(b); }},
        {"AutoColorLevels", [](TBitmap &b) { AutoColorLevels(b, -12); }},
        {"BrightContrast", [](TBitmap &b) { AdjustBrightContrastQuiet(b, 10, 40, 300, 0); }},
        {"Exposure", [](TBitmap &b) { CorrectExposure(b, 0, 40, true); }},
        {"Median3", [](TBitmap &b) { MedianFilter3x3(b, false); }},
        {"Median5", [](TBitmap &b) { MedianFilter5x5(b, true); }},
        {"Sharpen", [](TBitmap &b) { SharpenBitmap(b, 40); }},
        {"Motion", [](TBitmap &b) { MotionBlur(b, 30, 9); }},
        {"Emboss", [](TBitmap &b) { EmbossBitmap(b, 45, 2, 1); }},
        {"Zoom", [](TBitmap &b) { ZoomBlur(b, 8); }},
        {"Spin", [](TBitmap &b) { SpinBlur(b, 20); }},
        {"Reversal", [](TBitmap &b) { ApplyReversalFilm(b, 10, 20, 30, 10, 200); }},
        {"Rotate", [](TBitmap &b) { RotateBitmap(b, clBlue, 33); }},
        {"Left90", [](TBitmap &b) { RotateBitmapLeft90(b); }},
        {"FlipH", [](TBitmap &b) { FlipBitmapHorizontal(b); }},
    };
    TBitmap source;
    MakeNoise(source, 320, 240, 99);
    for (const Case &c : cases) {
        TBitmap plain, threaded;
        plain.Assign(source);
        threaded.Assign(source);
        EffSetParallel(false);
        c.Effect(plain);
        EffSetParallel(true);
        c.Effect(threaded);
        EXPECT_EQ(plain.Width(), threaded.Width()) << c.Name;
        EXPECT_TRUE(PixelBytes(plain) == PixelBytes(threaded)) << c.Name;
        EXPECT_FALSE(PixelBytes(plain) == PixelBytes(source)) << c.Name;
    }
}

// Geometric distortions of the effect library.
#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterDistort.h"
#include "tests/processing/test_effects_common.h"

#include <QByteArray>
#include <cmath>
#include <limits>

namespace {

// A host that records its command and inverts the region it gets.
QByteArray LastCommand;
int32_t InvertingHost(TGraphic *Graphic, const char *Command)
{
    LastCommand = Command;
    auto *b = dynamic_cast<TBitmap *>(Graphic);
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width() * 3; ++x)
            b->ScanLine(y)[x] = uint8_t(255 - b->ScanLine(y)[x]);
    return -1;
}

} // namespace

TEST(Distortions, RefusedParametersLeaveThePicture)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TBitmap b, orig;
    MakeNoise(b, 13, 9);
    orig.Assign(b);
    ApplySwirl(b, 0);
    ApplyFishEye(b, nan);
    ApplyLensBulge(b, nullptr, inf);
    ApplyWave(b, nullptr, 0, 3, 5);
    ApplyWave(b, nullptr, 3, 0, 5);
    ApplyWave(b, nullptr, 3, 3, 0);
    ApplyWave(b, nullptr, 3, 3, nan);
    ApplyFrostedGlass(b, -4, nullptr);
    ApplyElevationMap(b, 0);
    Pixelate(b, 0, 3);
    Pixelate(b, 3, -1);
    MirrorAboutColumn(b, -3);
    MirrorAboutRow(b, 9);
    MirrorWithSawtooth(b, -2);
    MirrorWithTriangle(b, 9);
    ApplyMirrorRipple(b, 1, 0, 40, 4, 50);
    ApplyRippleInEllipse(b, 5, 5, 101, 50, 50, false);
    ApplyGlassSphere(b, 0, 0, 1.0);
    ApplyGlassSphere(b, 0, 0, nan);
    EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
    EXPECT_FALSE(JitterRowsHorizontally(b, 0));
    EXPECT_FALSE(JitterColumnsVertically(b, 0));
    EXPECT_FALSE(JitterColumnsVertically(b, -2));
    EXPECT_TRUE(JitterRowsHorizontally(b, 13)); // every row shifted out of itself
    EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
}

TEST(Distortions, TinyPicturesAndExtremeValuesStayInside)
{
    // Under the sanitizer: nothing reads or writes outside the pictures.
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 3}, {2, 2}, {7, 3}}) {
        TBitmap b;
        MakeNoise(b, w, h, 3);
        ApplySwirl(b, -1);
        ApplySwirl(b, 1 << 30);
        ApplyFishEye(b, 1e12);
        ApplyFishEye(b, -3);
        ApplyLensBulge(b, nullptr, 1e-300);
        ApplyWave(b, nullptr, 1e-9, -1e-9, 1e15);
        ApplyFrostedGlass(b, 1 << 30, nullptr);
        ApplyElevationMap(b, -(1 << 30));
        ApplyElevationMap(b, 1 << 30);
        JitterRowsHorizontally(b, 1 << 30);
        JitterColumnsVertically(b, 5);
        Pixelate(b, 1 << 30, 1 << 30);
        for (int t : {0, 1, 2})
            for (int o : {0, 1})
                for (int c : {-1, 0, w - 1})
                    ApplyMirrorRipple(b, t, o, c, c < 0 ? -1 : h - 1, 100);
        MirrorWithSawtooth(b, 300);
        MirrorWithTriangle(b, 1);
        ApplyGlassSphere(b, 0, 0, 1e-9);
        EXPECT_EQ(b.Width(), w);
        EXPECT_EQ(b.Height(), h);
    }
}

TEST(Distortions, SwirlKeepsTheCentreAndTurnsAQuarterWhenStrong)
{
    TBitmap b, orig;
    MakeNoise(b, 9, 9, 4);
    orig.Assign(b);
    ApplySwirl(b, 1000000000);
    EXPECT_EQ(GetRgb(b, 4, 4), GetRgb(orig, 4, 4));
    // (6, 4) is 2 right of the centre; it samples 2 below it.
    EXPECT_EQ(GetRgb(b, 6, 4), GetRgb(orig, 4, 6));
    EXPECT_EQ(GetRgb(b, 4, 2), GetRgb(orig, 6, 4));
}

TEST(Distortions, FishEyeMagnifiesInsideTheRadius)
{
    // 12 x 12, Factor 0.5: R = 6 about (6, 6). (8, 6) lies R / 3 from the
    // centre and samples R / 4 = 1.5: halfway between (7, 6) and (8, 6).
    TBitmap b;
    MakeFlat(b, 12, 12, Grey3(10));
    SetRgb(b, 7, 6, Grey3(100));
    SetRgb(b, 8, 6, Grey3(50));
    SetRgb(b, 6, 6, Grey3(200));
    ApplyFishEye(b, 0.5);
    EXPECT_EQ(GetRgb(b, 8, 6), Grey3(75));
    EXPECT_EQ(GetRgb(b, 6, 0), Grey3(200)); // the ring at R takes the centre
    EXPECT_EQ(GetRgb(b, 0, 6), Grey3(200));
}

TEST(Distortions, WaveShiftsRowsAndColumns)
{
    // A = 2, periods 1, 5 x 4: row shifts q = 0, 2, 2, 0; column 0 starts at
    // row 0, column 1 at row round(2 sin 1) = 2.
    TBitmap b, orig;
    MakeNoise(b, 5, 4, 5);
    orig.Assign(b);
    TEffectProgress bar;
    ApplyWave(b, &bar, 1, 1, 2);
    EXPECT_EQ(GetRgb(b, 0, 1), GetRgb(orig, 2, 1));
    EXPECT_EQ(GetRgb(b, 1, 0), GetRgb(orig, 1, 2));
    EXPECT_EQ(GetRgb(b, 1, 3), GetRgb(orig, 1, 1));
    EXPECT_EQ(GetRgb(b, 4, 2), GetRgb(orig, 1, 3)); // e = -2 wraps to row 1, f = 6 to column 1
    EXPECT_EQ(bar.Max(), 5);
    EXPECT_EQ(bar.Position(), 5);
}

TEST(Distortions, FrostedGlassDrawsThreeNumbersPerPixel)
{
    TBitmap b, orig;
    MakeNoise(b, 11, 7, 6);
    orig.Assign(b);
    SetRandSeed(77);
    ApplyFrostedGlass(b, 0, nullptr);
    EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
    const int32_t after = RandSeed();
    SetRandSeed(77);
    for (int i = 0; i < 3 * 11 * 7; ++i)
        Random(1);
    EXPECT_EQ(after, RandSeed());
    // Seeded runs repeat.
    TBitmap c;
    c.Assign(orig);
    SetRandSeed(5);
    ApplyFrostedGlass(b, 300, nullptr);
    SetRandSeed(5);
    ApplyFrostedGlass(c, 300, nullptr);
    EXPECT_EQ(PixelBytes(b), PixelBytes(c));
    EXPECT_NE(PixelBytes(b), PixelBytes(orig));
}

TEST(Distortions, ElevationRaisesBrightPixels)
{
    // H = 200, Amount 3: k = 257, white rises (257 x 765) shr 16 = 2 rows.
    TBitmap b;
    MakeFlat(b, 1, 200, Grey3(0));
    SetRgb(b, 0, 100, Grey3(255));
    ApplyElevationMap(b, 3);
    EXPECT_EQ(GetRgb(b, 0, 98), Grey3(255));
    EXPECT_EQ(GetRgb(b, 0, 99), Grey3(0));
    EXPECT_EQ(GetRgb(b, 0, 100), Grey3(255));
}

TEST(Distortions, JitterMovesAlternateRowsAndColumns)
{
    TBitmap b;
    MakeGreyPicture(b, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_TRUE(JitterRowsHorizontally(b, 1));
    EXPECT_EQ(GreyValues(b), (std::vector<int>{2, 3, 4, 4, 5, 5, 6, 7}));
    MakeGreyPicture(b, {{1, 2}, {3, 4}, {5, 6}});
    EXPECT_TRUE(JitterColumnsVertically(b, 1));
    EXPECT_EQ(GreyValues(b), (std::vector<int>{3, 2, 5, 2, 5, 4}));
}

TEST(Distortions, PixelateCellsAndTheirSamples)
{
    TBitmap b, orig;
    MakeNoise(b, 10, 10, 7);
    orig.Assign(b);
    TEffectProgress bar;
    bar.SetStep(1);
    Pixelate(b, 3, 3, &bar);
    EXPECT_EQ(bar.Position(), 4); // bands at rows 0, 3, 6, 9
    struct Case { int x, y, sx, sy; };
    for (Case c : {Case{0, 0, 2, 2}, {2, 2, 2, 2}, {4, 7, 5, 8}, {9, 9, 9, 9}, {9, 0, 9, 2}, {0, 9, 2, 9}})
        EXPECT_EQ(GetRgb(b, c.x, c.y), GetRgb(orig, c.sx, c.sy)) << c.x << "," << c.y;
}

TEST(Distortions, MirrorsAboutAnAxis)
{
    TBitmap b;
    MakeGreyPicture(b, {{1, 2, 3, 4, 5}});
    MirrorAboutColumn(b, 3); // odd width: 4 takes 2
    EXPECT_EQ(GreyValues(b), (std::vector<int>{1, 2, 3, 4, 3}));
    MakeGreyPicture(b, {{1, 2, 3, 4}});
    MirrorAboutColumn(b, 1); // even width: 0 takes 1, then 1 takes 0
    EXPECT_EQ(GreyValues(b), (std::vector<int>{2, 2, 3, 4}));
    MirrorAboutColumn(b, 0); // would read column -1: left alone
    EXPECT_EQ(GreyValues(b), (std::vector<int>{2, 2, 3, 4}));
    // Plain mirror at the middle row of an odd height: exact reflection.
    MakeGreyPicture(b, {{1}, {2}, {3}, {4}, {5}});
    ApplyMirrorRipple(b, 0, 1, -1, -1, 30);
    EXPECT_EQ(GreyValues(b), (std::vector<int>{1, 2, 3, 2, 1}));
}

TEST(Distortions, RippleMirrorsOffsetsRise)
{
    TBitmap b, orig;
    MakeNoise(b, 4, 4, 8);
    orig.Assign(b);
    MirrorWithSawtooth(b, 1); // offsets 0, 1, 0, 1
    EXPECT_EQ(GetRgb(b, 0, 2), GetRgb(orig, 0, 0));
    EXPECT_EQ(GetRgb(b, 1, 3), GetRgb(orig, 1, 0));
    EXPECT_EQ(GetRgb(b, 1, 2), GetRgb(orig, 1, 1));
    MakeNoise(b, 6, 3, 9);
    orig.Assign(b);
    MirrorWithTriangle(b, 2); // one source row, offsets 0, 1, 2, 1, 0, 1
    EXPECT_EQ(GetRgb(b, 2, 2), GetRgb(orig, 2, 0));
    EXPECT_EQ(GetRgb(b, 3, 1), GetRgb(orig, 3, 0));
    EXPECT_EQ(GetRgb(b, 5, 1), GetRgb(orig, 5, 0));
    EXPECT_EQ(GetRgb(b, 4, 1), GetRgb(orig, 4, 1));
    // An off-centre axis works on a strip: rows below it beyond the strip stay.
    MakeNoise(b, 8, 12, 10);
    orig.Assign(b);
    ApplyMirrorRipple(b, 2, 1, 4, 2, 50);
    for (int y = 5; y < 12; ++y)
        EXPECT_EQ(GetRgb(b, 3, y), GetRgb(orig, 3, y)) << y;
}

TEST(Distortions, RippleInEllipseAsksTheHost)
{
    TBitmap b, orig;
    MakeFlat(b, 41, 31, Grey3(40));
    orig.Assign(b);
    const TImageCommandFunc saved = EffectImageCommand.load();
    EffectImageCommand.store(nullptr);
    ApplyRippleInEllipse(b, -1, 0, 50, 50, 33, false);
    EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
    EffectImageCommand.store(&InvertingHost);
    ApplyRippleInEllipse(b, -1, 0, 100, 100, 33, false);
    EXPECT_EQ(LastCommand, "14,18,9,0,0");
    // Centre (20, 15): region 41 x 31 odd sides; the middle takes the host's
    // picture, the region's corners (outside the ellipse) keep their own.
    EXPECT_GT(GetRgb(b, 20, 15)[0], 200);
    EXPECT_EQ(GetRgb(b, 0, 0), Grey3(40));
    EXPECT_EQ(GetRgb(b, 40, 30), Grey3(40));
    ApplyRippleInEllipse(b, 0, 0, 10, 10, 0, true);
    EXPECT_EQ(LastCommand, "14,4,2,0,0");
    EffectImageCommand.store(saved);
}

TEST(Distortions, GlassSphereBendsInsideTheEllipse)
{
    TBitmap b, orig;
    MakeNoise(b, 20, 16, 11);
    orig.Assign(b);
    ApplyGlassSphere(b, 3, 3, 1.5);
    EXPECT_EQ(GetRgb(b, 0, 0), GetRgb(orig, 0, 0));
    EXPECT_EQ(GetRgb(b, 19, 15), GetRgb(orig, 19, 15));
    EXPECT_NE(PixelBytes(b), PixelBytes(orig));
}

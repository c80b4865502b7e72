// Artistic effects of TZyCEffect and the warp brush.
#include "processing/effects/uZyCEffect.h"

#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterRows.h"
#include "test_effects_common.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

void Copy(const TBitmap &From, TBitmap &To)
{
    To.Assign(From);
}

// Runs Effect on a fresh copy of Picture with the generator seeded.
std::vector<uint8_t> RunEffect(const TBitmap &Picture, const std::function<void(TZyCEffect &, TBitmap &)> &Effect,
                         int32_t Seed = 7)
{
    TBitmap b;
    Copy(Picture, b);
    SetRandSeed(Seed);
    TZyCEffect e;
    Effect(e, b);
    return PixelBytes(b);
}

// A black picture with one white pixel.
void MakeDot(TBitmap &B, int W, int H, int X, int Y)
{
    MakeFlat(B, W, H, {0, 0, 0});
    SetRgb(B, X, Y, {255, 255, 255});
}

std::vector<QPoint> WhitePixels(const TBitmap &B)
{
    std::vector<QPoint> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            if (GetRgb(B, x, y) == TRgb{255, 255, 255})
                out.emplace_back(x, y);
    return out;
}

std::vector<QPoint> Square(int X0, int Y0, int X1, int Y1)
{
    std::vector<QPoint> out;
    for (int y = Y0; y <= Y1; ++y)
        for (int x = X0; x <= X1; ++x)
            out.emplace_back(x, y);
    return out;
}

} // namespace

// ---- erode and dilate ----

TEST(ZyCEffectMorph, DotGrowsOrVanishesBySize)
{
    struct Case {
        int Size;
        int DotX, DotY;
        bool Dilate;
        std::vector<QPoint> White;
    };
    const Case cases[] = {
        {1, 3, 3, true, {{3, 3}}},
        {1, 3, 3, false, {{3, 3}}},
        {0, 3, 3, true, {{3, 3}}},  // below 1 counts as 1
        {3, 3, 3, true, Square(2, 2, 4, 4)},
        {2, 3, 3, true, Square(2, 2, 4, 4)},
        {3, 3, 3, false, {}},
        {3, 3, 6, true, Square(2, 5, 4, 6)},  // bottom row: its own row and the one above
        {3, 0, 0, true, Square(0, 0, 1, 1)},
        {5, 3, 3, true, Square(1, 1, 5, 5)},
        {99, 3, 3, true, Square(0, 0, 6, 6)},  // clamped to 10: a 11 x 11 window
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.Size << " dot " << c.DotX << "," << c.DotY
                                        << (c.Dilate ? " dilate" : " erode"));
        TBitmap b;
        MakeDot(b, 7, 7, c.DotX, c.DotY);
        TZyCEffect e;
        c.Dilate ? e.Dilate(b, c.Size) : e.Erode(b, c.Size);
        EXPECT_EQ(WhitePixels(b), c.White);
    }
}

TEST(ZyCEffectMorph, ChannelsAreTakenSeparately)
{
    TBitmap b;
    MakePicture(b, {{{200, 10, 0}, {0, 0, 0}, {10, 90, 30}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    TZyCEffect e;
    e.Dilate(b, 3);
    EXPECT_EQ(GetRgb(b, 1, 0), (TRgb{200, 90, 30}));
    MakePicture(b, {{{200, 10, 50}, {255, 255, 255}, {10, 90, 30}}, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}});
    e.Erode(b, 3);
    EXPECT_EQ(GetRgb(b, 1, 1), (TRgb{10, 10, 30}));
}

// ---- oil paint ----

TEST(ZyCEffectOilPaint, OneRowWithoutRadiusIsRefused)
{
    TBitmap b;
    MakeNoise(b, 9, 1);
    const auto before = PixelBytes(b);
    TZyCEffect e;
    EXPECT_FALSE(e.OilPaint(b, 0));
    EXPECT_EQ(PixelBytes(b), before);
    EXPECT_TRUE(e.OilPaint(b, 2));
    TBitmap empty;
    EXPECT_FALSE(e.OilPaint(empty, 3));
}

TEST(ZyCEffectOilPaint, UniformStaysAndOutlierGoes)
{
    TBitmap b;
    MakeFlat(b, 6, 5, {40, 120, 200});
    const auto before = PixelBytes(b);
    TZyCEffect e;
    EXPECT_TRUE(e.OilPaint(b, 0));  // works with radius 1
    EXPECT_EQ(PixelBytes(b), before);
    EXPECT_TRUE(e.OilPaint(b, 500));
    EXPECT_EQ(PixelBytes(b), before);

    SetRgb(b, 2, 2, {255, 0, 0});
    EXPECT_TRUE(e.OilPaint(b, 1));
    EXPECT_EQ(PixelBytes(b), before);
}

TEST(ZyCEffectOilPaint, MostFrequentLuminanceWinsFirstToGetThereOnTies)
{
    // Column 1 of row 0 sees (edges repeated) A B B / A B B / A A B:
    // B reaches the highest count. Column 0 sees A A B / A A B / A A A.
    const TRgb A{10, 10, 10}, B{90, 90, 90};
    TBitmap b;
    MakePicture(b, {{A, B, B}, {A, A, B}});
    TZyCEffect e;
    ASSERT_TRUE(e.OilPaint(b, 1));
    EXPECT_EQ(GetRgb(b, 1, 0), B);
    EXPECT_EQ(GetRgb(b, 0, 0), A);
    // A tie goes to the luminance that reached the count first: (1, 0) sees
    // A B B / A B B / A A C, both A and B count 4, B got there first.
    const TRgb C{200, 200, 200};
    MakePicture(b, {{A, B, B, C}, {A, A, C, C}});
    ASSERT_TRUE(e.OilPaint(b, 1));
    EXPECT_EQ(GetRgb(b, 1, 0), B);
}

// ---- glass tiles ----

TEST(ZyCEffectGlassTiles, ParametersOutsideTheirRangeAreClamped)
{
    TBitmap b;
    MakeNoise(b, 40, 30);
    auto glass = [&](int Tile, int Angle, int Curvature) {
        return RunEffect(b, [=](TZyCEffect &e, TBitmap &p) { e.GlassTiles(p, Tile, Angle, Curvature); });
    };
    EXPECT_EQ(glass(8, 20, 0), glass(8, 20, 1));
    EXPECT_EQ(glass(8, 60, 3), glass(8, 45, 3));
    EXPECT_EQ(glass(8, -90, 3), glass(8, -45, 3));
    EXPECT_EQ(glass(0, 10, 3), glass(1, 10, 3));  // a tile of 0 would divide by zero
    EXPECT_EQ(glass(-7, 10, 3), glass(1, 10, 3));
    EXPECT_NE(glass(8, 20, 3), glass(8, 20, -3));
    EXPECT_NE(glass(8, 20, 3), PixelBytes(b));
}

TEST(ZyCEffectGlassTiles, UniformAndOneRowStay)
{
    TBitmap b;
    MakeFlat(b, 20, 20, {1, 2, 3});
    TZyCEffect e;
    const auto flat = PixelBytes(b);
    e.GlassTiles(b, 5, 30, 7);
    EXPECT_EQ(PixelBytes(b), flat);
    MakeNoise(b, 20, 1);
    const auto before = PixelBytes(b);
    e.GlassTiles(b, 5, 30, 7);
    EXPECT_EQ(PixelBytes(b), before);
}

// ---- lens flare ----

TEST(ZyCEffectLensFlare, ElementsAreLimitedToTheTable)
{
    TBitmap b;
    MakeFlat(b, 200, 150, {0, 0, 0});
    auto flare = [&](int Elements) {
        return RunEffect(b, [=](TZyCEffect &e, TBitmap &p) { e.LensFlare(p, QPoint(20, 20), Elements); });
    };
    EXPECT_EQ(flare(25), flare(19));
    EXPECT_EQ(flare(-3), flare(0));
    EXPECT_NE(flare(19), flare(0));
    EXPECT_NE(flare(13), flare(12));  // element 12 (the 13th) shows
}

TEST(ZyCEffectLensFlare, WithoutElementsOnlyGlowAndHaloAroundTheLight)
{
    TBitmap b;
    MakeFlat(b, 200, 150, {0, 0, 0});
    TZyCEffect e;
    e.LensFlare(b, QPoint(20, 20), 0);
    // The glow reaches 0.3359375 W = 67.2 pixels from the light.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            if (std::hypot(x - 20, y - 20) >= 67.2) {
                ASSERT_EQ(GetRgb(b, x, y), (TRgb{0, 0, 0})) << x << "," << y;
            }
        }
    const TRgb centre = GetRgb(b, 20, 20);
    EXPECT_GT(centre[0], 200);
    EXPECT_GE(centre[0], GetRgb(b, 40, 20)[0]);

    TBitmap all;
    MakeFlat(all, 200, 150, {0, 0, 0});
    e.LensFlare(all, QPoint(20, 20), 19);
    int lit = 0;
    for (int y = 0; y < all.Height(); ++y)
        for (int x = 0; x < all.Width(); ++x)
            lit += std::hypot(x - 20, y - 20) >= 67.2 && GetRgb(all, x, y) != TRgb{0, 0, 0};
    EXPECT_GT(lit, 100);
}

// ---- skin smoothing ----

TEST(ZyCEffectSmoothSkin, MedianOfTheNeighboursWithinTheBounds)
{
    // Grey levels 10..90; the centre's window holds all nine.
    TBitmap b;
    MakeGreyPicture(b, {{10, 20, 30}, {40, 90, 60}, {70, 80, 50}});
    struct Case {
        int Lower, Upper, Radius, Centre;
    };
    const Case cases[] = {
        {0, 255, 1, 50},   // median of nine
        {30, 255, 1, 60},  // 40..90: six, position 2
        {0, 45, 1, 20},    // 10..40: four, position 1
        {85, 255, 1, 90},  // one candidate: the pixel keeps its own
        {0, 255, 0, 90},   // radius 0 changes nothing
        {255, 0, 1, 90},   // nothing between the bounds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lower << ".." << c.Upper << " r " << c.Radius);
        TBitmap p;
        Copy(b, p);
        TZyCEffect e;
        e.SmoothSkin(p, c.Radius, false, false, c.Upper, c.Lower);
        EXPECT_EQ(GetRgb(p, 1, 1)[0], c.Centre);
    }
}

TEST(ZyCEffectSmoothSkin, WriteBackFeedsLaterPixels)
{
    TBitmap b;
    MakeGreyPicture(b, {{10, 200, 30, 40, 250}});
    TBitmap plain, back;
    Copy(b, plain);
    Copy(b, back);
    TZyCEffect e;
    e.SmoothSkin(plain, 1, false, false, 256, -1);
    e.SmoothSkin(back, 1, true, false, 256, -1);
    EXPECT_EQ(GreyValues(plain), (std::vector<int>{10, 30, 40, 40, 40}));
    // The third pixel sees the second one smoothed to 30.
    EXPECT_EQ(GreyValues(back), (std::vector<int>{10, 30, 30, 40, 40}));
}

// ---- cubism ----

TEST(ZyCEffectCubism, ZeroSizeFactorAndUniformPicturesStay)
{
    TBitmap b;
    MakeNoise(b, 30, 20);
    EXPECT_EQ(RunEffect(b, [](TZyCEffect &e, TBitmap &p) { e.Cubism(p, 4, 0); }), PixelBytes(b));
    EXPECT_NE(RunEffect(b, [](TZyCEffect &e, TBitmap &p) { e.Cubism(p, 4, 2.5); }), PixelBytes(b));
    // A cell size of 0 or less would divide by zero: it counts as 1.
    EXPECT_EQ(RunEffect(b, [](TZyCEffect &e, TBitmap &p) { e.Cubism(p, 0, 2.5); }),
              RunEffect(b, [](TZyCEffect &e, TBitmap &p) { e.Cubism(p, 1, 2.5); }));
    EXPECT_EQ(RunEffect(b, [](TZyCEffect &e, TBitmap &p) { e.Cubism(p, -4, 2.5); }),
              RunEffect(b, [](TZyCEffect &e, TBitmap &p) { e.Cubism(p, 1, 2.5); }));

    // Blending a colour over itself keeps it, whatever the quads cover.
    TBitmap flat;
    MakeFlat(flat, 30, 20, {77, 5, 250});
    for (double factor : {0.5, 2.5, -3.0, 1e12})
        EXPECT_EQ(RunEffect(flat, [=](TZyCEffect &e, TBitmap &p) { e.Cubism(p, 5, factor); }), PixelBytes(flat))
            << factor;
}

// ---- water drops ----

TEST(ZyCEffectWaterDrops, MaxSizeIsClampedTo10Through1000)
{
    TBitmap b;
    MakeNoise(b, 60, 50);
    auto drops = [&](int Size, int MaxSize) {
        return RunEffect(b, [=](TZyCEffect &e, TBitmap &p) { e.WaterDrops(p, 3, Size, false, MaxSize); });
    };
    EXPECT_EQ(drops(0, 5), drops(0, 10));
    EXPECT_EQ(drops(0, -20), drops(0, 10));
    EXPECT_EQ(drops(40, 5), drops(10, 10));  // a fixed size is held within 10..MaxSize
    EXPECT_EQ(drops(5000, 5000), drops(1000, 1000));
    EXPECT_NE(drops(0, 10), PixelBytes(b));
}

TEST(ZyCEffectWaterDrops, ChangesStayInsideTheDrop)
{
    // One drop of diameter 20 on a uniform picture: the shading changes the
    // rim, nothing beyond the smoothed disc (r x 1.1 plus the smoothing).
    TBitmap b;
    MakeFlat(b, 80, 80, {100, 100, 100});
    TBitmap shaded, blended;
    Copy(b, shaded);
    Copy(b, blended);
    SetRandSeed(3);
    TZyCEffect e;
    e.WaterDrops(shaded, 1, 20, true, 100);
    SetRandSeed(3);
    e.WaterDrops(blended, 1, 20, false, 100);
    // Blending a uniform picture with itself changes nothing.
    EXPECT_EQ(PixelBytes(shaded), PixelBytes(blended));
    int minX = 80, maxX = -1, minY = 80, maxY = -1;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if (GetRgb(shaded, x, y) != TRgb{100, 100, 100}) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_LE(maxX - minX, 20 + 2);
    EXPECT_LE(maxY - minY, 20 + 2);
}

TEST(ZyCEffectWaterDrops, SmallAndOneRowPictures)
{
    TBitmap b;
    MakeNoise(b, 5, 1);
    const auto before = PixelBytes(b);
    TZyCEffect e;
    e.WaterDrops(b, 10, 0, false, 50);
    EXPECT_EQ(PixelBytes(b), before);
    // More drops than fit: placing gives up without reading outside.
    for (int w : {1, 2, 7})
        for (int size : {0, 10, 1000}) {
            MakeNoise(b, w, 3);
            e.WaterDrops(b, 40, size, false, 1000);
        }
}

// ---- degenerate parameters ----

TEST(ZyCEffectDegenerate, TinyAndOddPicturesRunInBounds)
{
    for (auto [w, h] : {std::pair{1, 1}, {1, 2}, {2, 1}, {3, 2}, {1, 9}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TBitmap b;
        MakeNoise(b, w, h);
        TZyCEffect e;
        e.WaterDrops(b, 5, 0, false, 10);
        e.OilPaint(b, 50);
        e.GlassTiles(b, 1, 45, -10);
        e.GlassTiles(b, std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::min());
        e.LensFlare(b, QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::min()), 19);
        e.Erode(b, 10);
        e.Dilate(b, -3);
        e.SmoothSkin(b, 40, true, true, 200, 20);
        e.SmoothSkin(b, std::numeric_limits<int>::max(), false, true, 200, 20);
        e.Cubism(b, std::numeric_limits<int>::max(), 3);
        e.Cubism(b, 1, std::numeric_limits<double>::infinity());
        EXPECT_EQ(b.Width(), w);
        EXPECT_EQ(b.PixelFormat(), pf24bit);
    }
    TBitmap empty;
    TZyCEffect e;
    e.WaterDrops(empty, 5, 0, false, 10);
    e.GlassTiles(empty, 4, 0, 1);
    e.LensFlare(empty, QPoint(0, 0), 5);
    e.Erode(empty, 3);
    e.SmoothSkin(empty, 3, false, false, 255, 0);
    e.Cubism(empty, 3, 1);
    EXPECT_TRUE(empty.Empty());
}

TEST(ZyCEffectDegenerate, OtherFormatsAreMade24Bit)
{
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(6, 6);
    TZyCEffect e;
    e.Dilate(b, 3);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
}

// ---- parallel rows ----

TEST(ZyCEffectParallel, BandsGiveTheSameBytesAsOneLoop)
{
    TBitmap b;
    MakeNoise(b, 300, 256);  // large enough to be split
    const std::pair<const char *, std::function<void(TZyCEffect &, TBitmap &)>> effects[] = {
        {"oil", [](TZyCEffect &e, TBitmap &p) { e.OilPaint(p, 2); }},
        {"glass", [](TZyCEffect &e, TBitmap &p) { e.GlassTiles(p, 12, 30, 4); }},
        {"flare", [](TZyCEffect &e, TBitmap &p) { e.LensFlare(p, QPoint(100, 60), 19); }},
        {"erode", [](TZyCEffect &e, TBitmap &p) { e.Erode(p, 5); }},
        {"skin", [](TZyCEffect &e, TBitmap &p) { e.SmoothSkin(p, 2, false, false, 200, 40); }},
    };
    for (const auto &[name, effect] : effects) {
        EffSetParallel(false);
        const auto plain = RunEffect(b, effect);
        EffSetParallel(true);
        EXPECT_EQ(RunEffect(b, effect), plain) << name;
    }
}

// ---- progress and the busy mark ----

namespace {
int BusyCalls = 0;
void CountBusy()
{
    ++BusyCalls;
}
} // namespace

TEST(ZyCEffectBusy, RowsStepProgressAndCallTheHookOnlyWhileBusy)
{
    TBitmap b;
    MakeNoise(b, 10, 8);
    TEffectProgress bar;
    int changes = 0;
    bar.OnChange = [&](const TEffectProgress &) { ++changes; };
    TZyCEffect e;
    e.Progress = &bar;
    EffectBusyHook = &CountBusy;
    BusyCalls = 0;
    e.OilPaint(b, 1);
    EXPECT_EQ(bar.Max(), 8);
    EXPECT_EQ(bar.Position(), 8);
    EXPECT_GT(changes, 8);
    EXPECT_EQ(BusyCalls, 0);

    EffectRunning = true;
    e.OilPaint(b, 1);
    EXPECT_EQ(BusyCalls, 8);
    e.Cubism(b, 4, 1);  // one call per cell: 4 x 3
    EXPECT_EQ(BusyCalls, 8 + 12);
    EffectRunning = false;
    EffectBusyHook = nullptr;
    PumpMessagesIfBusy();
    EXPECT_EQ(BusyCalls, 20);
}

// ---- warp brush ----

namespace {

void ToPx(const TBitmap &B, TPxBitmap &P)
{
    P.CopyFromTBitmap(B);
}

std::vector<uint8_t> PxBytes(const TPxBitmap &P)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < P.Height(); ++y)
        out.insert(out.end(), P.ScanLine(y), P.ScanLine(y) + 3 * P.Width());
    return out;
}

TPxRGB PxAt(const TPxBitmap &P, int X, int Y)
{
    const uint8_t *p = P.ScanLine(Y) + 3 * X;
    return TPxRGB{p[0], p[1], p[2]};
}

// A 40 x 32 noise picture as source and a copy as target.
struct BrushFixture : testing::Test {
    TPxBitmap Source, Target;
    TZyCEffect Brush;
    void SetUp() override
    {
        TBitmap b;
        MakeNoise(b, 40, 32, 5);
        ToPx(b, Source);
        ToPx(b, Target);
        Brush.BeginBrushSession(Source);
    }
};

} // namespace

TEST_F(BrushFixture, NothingBeforeSetBrushOrAfterTheSession)
{
    const auto before = PxBytes(Target);
    Brush.BrushDab(20, 16, 1, 0);
    Brush.BrushStroke(30, 16, 10, 16);
    EXPECT_EQ(PxBytes(Target), before);
    Brush.SetBrush(Target, 0, 2, 8);
    Brush.EndBrushSession();
    EXPECT_FALSE(Brush.BrushActive());
    Brush.BrushDab(20, 16, 1, 0);
    EXPECT_EQ(PxBytes(Target), before);
}

TEST_F(BrushFixture, DabsSampleTheSourceCopyWithTheTotalWarp)
{
    Brush.SetBrush(Target, 0, 3, 8);
    Brush.BrushDab(20, 16, 0, 0);
    const auto warped = PxBytes(Target);
    EXPECT_NE(warped, PxBytes(Source));
    // A dab that adds no displacement resamples the copy at the recorded
    // total: the picture stays exactly as it is (no blur, no reset).
    Brush.SetBrush(Target, 0, 0, 8);
    Brush.BrushDab(20, 16, 0, 0);
    Brush.BrushStroke(24, 18, 16, 14);
    EXPECT_EQ(PxBytes(Target), warped);
    // Every dab reads the copy, never the picture it writes to.
    Target.Fill(TPxRGB{0, 0, 0});
    Brush.SetBrush(Target, 0, 3, 8);
    Brush.BrushDab(20, 16, 0, 0);
    EXPECT_EQ(PxAt(Target, 20, 16), PxAt(Source, 20, 16));  // the centre never moves
    EXPECT_EQ(PxAt(Target, 20 + 8, 16), (TPxRGB{0, 0, 0}));  // outside the circle
    int changed = 0;
    for (int y = 9; y <= 23; ++y)
        for (int x = 13; x <= 27; ++x)
            changed += !(PxAt(Target, x, y) == TPxRGB{0, 0, 0});
    EXPECT_GT(changed, 100);
}

TEST_F(BrushFixture, AStrokeOfOnePointIsOneDab)
{
    TPxBitmap other;
    other.Assign(Target);
    TZyCEffect single;
    single.BeginBrushSession(Source);
    single.SetBrush(other, 1, 2, 6);
    single.BrushDab(12, 10, 0, 0);
    Brush.SetBrush(Target, 1, 2, 6);
    Brush.BrushStroke(12, 10, 12, 10);
    EXPECT_EQ(PxBytes(Target), PxBytes(other));
    EXPECT_NE(PxBytes(Target), PxBytes(Source));
}

TEST(ZyCEffectBrush, PushDragsContentAlongTheStroke)
{
    // A white column at x = 20 on black, pushed to the right along row 16.
    TBitmap b;
    MakeFlat(b, 48, 32, {0, 0, 0});
    for (int y = 0; y < 32; ++y)
        SetRgb(b, 20, y, {255, 255, 255});
    TPxBitmap source, target;
    ToPx(b, source);
    ToPx(b, target);
    TZyCEffect e;
    e.BeginBrushSession(source);
    e.SetBrush(target, 4, 1, 10);
    e.BrushStroke(30, 16, 18, 16);
    int rightLit = 0;
    for (int x = 22; x < 32; ++x)
        rightLit += PxAt(target, x, 16).r > 0;
    EXPECT_GT(rightLit, 0);
    for (int x = 0; x < 19; ++x)
        EXPECT_EQ(PxAt(target, x, 16).r, 0) << x;
}

TEST(ZyCEffectBrush, DegenerateBrushesStayInBounds)
{
    TBitmap b;
    MakeNoise(b, 24, 20);
    TPxBitmap source, target;
    ToPx(b, source);
    ToPx(b, target);
    TZyCEffect e;
    e.BeginBrushSession(source);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (int radius : {0, -5, 1, 3, 1000000})
        for (double strength : {1.0, -50.0, 1e9, inf, nan})
            for (int mode : {0, 1, 2, 3, 4, 99}) {
                e.SetBrush(target, mode, strength, radius);
                e.BrushDab(0, 0, 1, 1);
                e.BrushDab(23, 19, -1, 0);
                e.BrushDab(-100, 500, 0, 1);
                e.BrushStroke(std::numeric_limits<int>::max(), 5, std::numeric_limits<int>::min(), 5);
                e.BrushStroke(12, 10, 12, 10);
            }
    EXPECT_EQ(target.Width(), 24);

    // A target of another size or format is left alone.
    TPxBitmap small(10, 10, px24RGB), grey(24, 20, px8g);
    const auto before = PxBytes(small);
    e.SetBrush(small, 0, 2, 5);
    e.BrushDab(5, 5, 0, 0);
    EXPECT_EQ(PxBytes(small), before);
    e.SetBrush(grey, 0, 2, 5);
    e.BrushDab(5, 5, 0, 0);

    // A one-pixel session and a new session over an old one.
    TPxBitmap one(1, 1, px24RGB);
    e.BeginBrushSession(one);
    e.SetBrush(one, 0, 2, 5);
    e.BrushDab(0, 0, 0, 0);
    e.BrushStroke(3, 3, -3, -3);
    e.BeginBrushSession(source);
    e.SetBrush(target, 2, 2, 5);
    e.BrushStroke(20, 15, 2, 3);
}

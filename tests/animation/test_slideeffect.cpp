// The slide transition table: the derived values, the calling protocol over
// every transition and variant, and chosen pixels of middle frames for each
// family (rectangle moves, regions, pixel transitions).
#include "animation/uSlideEffect.h"
#include "animation/uSlideRegion.h"
#include "platform/rtl/MulDiv.h"
#include "platform/rtl/Random.h"
#include "slide_fixture.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <set>

using namespace slidetest;

namespace {

void Draw(int Number, TBitmap &Dest, const TBitmap &New, int Progress, int Step = 4)
{
    DrawSlideTransition(Number, Dest, New, Step, Progress);
}

class SlideTable : public FromVariantZero {};
class SlideProtocol : public FromVariantZero {};
class SlideRectangles : public FromVariantZero {};
class SlideRegions : public FromVariantZero {};
class SlidePixels : public FromVariantZero {};

} // namespace

TEST_F(SlideTable, SeventyNamedEntriesInOrder)
{
    for (const TEffect &E : SlideEffects) {
        ASSERT_NE(E.Name, nullptr);
        EXPECT_NE(E.Draw, nullptr);
    }
    EXPECT_STREQ(SlideEffects[0].Name, "向对侧展开");
    EXPECT_STREQ(SlideEffects[44].Name, "淡入淡出");
    EXPECT_STREQ(SlideEffects[62].Name, "星爆式(逆时针)");
    EXPECT_STREQ(SlideEffects[69].Name, "渐变马赛克");
    std::set<std::string> Names;
    for (const TEffect &E : SlideEffects)
        Names.insert(E.Name);
    EXPECT_EQ(Names.size(), 70u);
}

TEST_F(SlideTable, MulDivRoundsHalvesAwayFromZeroAndFailsAsThePlatform)
{
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 3, -2), -11);
    EXPECT_EQ(MulDiv(1024, 4, 90), 46);
    EXPECT_EQ(MulDiv(INT_MAX, INT_MAX, INT_MAX), INT_MAX);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(INT_MAX, 2, 1), -1);
}

TEST_F(SlideTable, ExtentsTakeTheLongerSideFirst)
{
    struct Case {
        int W, H, Step, Progress, w, h, g;
    } Cases[] = {
        {1024, 768, 4, 50, 512, 384, 46},
        {600, 800, 4, 33, 198, 264, 36},
        {800, 600, 4, 100, 800, 600, 36},
        {800, 600, 4, 0, 0, 0, 36},
        {1, 1, 4, 50, 1, 1, 0},
    };
    for (const Case &C : Cases) {
        const TTransitionExtents X = ComputeTransitionExtents(QRect(0, 0, C.W, C.H), C.Step, C.Progress);
        EXPECT_EQ(X.W, C.W);
        EXPECT_EQ(X.H, C.H);
        EXPECT_EQ(X.w, C.w) << C.W << "x" << C.H << " at " << C.Progress;
        EXPECT_EQ(X.h, C.h) << C.W << "x" << C.H << " at " << C.Progress;
        EXPECT_EQ(X.g, C.g) << C.W << "x" << C.H;
    }
}

// Every transition under every variant, on landscape, portrait and tiny
// pictures, with small and large steps: the frames start from the old picture
// and the last one is the new picture. The sanitizers watch every step.
TEST_F(SlideProtocol, EveryTransitionEndsOnTheNewPicture)
{
    const QSize Sizes[] = {{48, 36}, {30, 50}, {3, 2}, {1, 1}};
    for (int N = 1; N <= SlideEffectCount; ++N) {
        const TPixelFormat Format = N == 46 ? pf32bit : pf24bit;
        for (const QSize &S : Sizes) {
            auto New = Make(S.width(), S.height(), true, Format);
            for (int d = 0; d < 4; ++d) {
                for (int t = 0; t < (N == 36 ? 6 : 1); ++t) {
                    for (int Step : {4, 37}) {
                        Variants V(d, d / 2, t);
                        auto Dest = Make(S.width(), S.height(), false, Format);
                        int Frames = 0, Last = 0;
                        RunSlideTransition(N, *Dest, *New, Step, [&](int Progress) {
                            EXPECT_GT(Progress, Last);
                            Last = Progress;
                            ++Frames;
                            return true;
                        });
                        EXPECT_EQ(Last, 100);
                        EXPECT_EQ(Frames, (100 + Step - 1) / Step);
                        EXPECT_TRUE(SamePixels(*Dest, *New)) << "transition " << N << " d=" << d << " t=" << t;
                    }
                }
            }
        }
    }
}

TEST_F(SlideProtocol, ProgressZeroLeavesTheOldPicture)
{
    // These draw something even at 0: thin edge bands, a stretched strip,
    // ragged or spotted edges, the swing, the push.
    const std::set<int> DrawAtZero = {8, 9, 11, 20, 21, 26, 27, 28, 33, 37, 38, 39, 40, 46, 47, 49};
    auto New = Make(80, 60, true);
    for (int N = 1; N <= SlideEffectCount; ++N) {
        if (DrawAtZero.count(N) || N == 46)
            continue;
        auto Dest = Make(80, 60, false);
        auto Old = Make(80, 60, false);
        Draw(N, *Dest, *New, 0);
        EXPECT_TRUE(SamePixels(*Dest, *Old)) << "transition " << N;
    }
}

TEST_F(SlideProtocol, StopsWhenTheFrameHandlerSaysSo)
{
    auto New = Make(40, 30, true);
    auto Dest = Make(40, 30, false);
    int Frames = 0;
    RunSlideTransition(3, *Dest, *New, 4, [&](int) { return ++Frames < 5; });
    EXPECT_EQ(Frames, 5);
    EXPECT_TRUE(IsNew(*Dest, 0, 0));
    EXPECT_TRUE(IsOld(*Dest, 39, 0));
}

TEST_F(SlideProtocol, MismatchedBitmapsAreLeftAlone)
{
    auto New = Make(40, 30, true);
    auto Small = Make(20, 30, false);
    auto Eight = Make(40, 30, false);
    Eight->SetPixelFormat(pf8bit);
    Draw(3, *Small, *New, 50);
    EXPECT_TRUE(IsOld(*Small, 0, 0));
    Draw(3, *Eight, *New, 50);
    EXPECT_EQ(Eight->PixelFormat(), pf8bit);
    auto Dest = Make(40, 30, false);
    DrawSlideTransition(0, *Dest, *New, 4, 50);
    DrawSlideTransition(71, *Dest, *New, 4, 50);
    EXPECT_TRUE(IsOld(*Dest, 0, 0));
}

// ---- rectangle moves (1 to 21) ----

TEST_F(SlideRectangles, WipesSlidesAndSqueezes)
{
    auto New = Make(800, 600, true);
    {
        // 1 at 100 with d = 0: the whole picture.
        auto Dest = Make(800, 600, false);
        Draw(1, *Dest, *New, 100);
        EXPECT_TRUE(SamePixels(*Dest, *New));
    }
    {
        // 2 at 50 with d = 1: the right half of New on the left half.
        Variants V(1);
        auto Dest = Make(800, 600, false);
        Draw(2, *Dest, *New, 50);
        for (int X : {0, 123, 399})
            EXPECT_EQ(Origin(*Dest, X, 77), QPoint(X + 400, 77));
        EXPECT_TRUE(IsOld(*Dest, 400, 77));
    }
    {
        // 3 at 50: a 1:1 wipe from the left.
        auto Dest = Make(800, 600, false);
        Draw(3, *Dest, *New, 50);
        EXPECT_TRUE(IsNew(*Dest, 399, 599));
        EXPECT_TRUE(IsOld(*Dest, 400, 0));
    }
    {
        // 5 with a = 0 at 50: New's centre band [200, 600) over [-400, 1200).
        auto Dest = Make(800, 600, false);
        Draw(5, *Dest, *New, 50);
        EXPECT_EQ(Origin(*Dest, 0, 10), QPoint(300, 10));
        EXPECT_EQ(Origin(*Dest, 799, 10), QPoint(499, 10));
    }
    {
        // 14 with d = 2 at 25: the bottom-right corner wiped in 1:1.
        Variants V(2);
        auto Dest = Make(800, 600, false);
        Draw(14, *Dest, *New, 25);
        EXPECT_TRUE(IsNew(*Dest, 600, 450));
        EXPECT_TRUE(IsOld(*Dest, 599, 599));
        EXPECT_TRUE(IsOld(*Dest, 799, 449));
    }
    {
        // 17 at 50: the whole of New squeezed into the centre rectangle.
        auto Dest = Make(800, 600, false);
        Draw(17, *Dest, *New, 50);
        EXPECT_EQ(Origin(*Dest, 200, 150), QPoint(1, 1));
        EXPECT_EQ(Origin(*Dest, 599, 449), QPoint(799, 599));
        EXPECT_TRUE(IsOld(*Dest, 199, 300));
        EXPECT_TRUE(IsOld(*Dest, 400, 450));
    }
}

TEST_F(SlideRectangles, MosaicStripStretchesTheNextSliceOverTheRest)
{
    // Step 4 on 1024 x 768: grain 46, so the 22-pixel slice beyond the
    // uncovered edge covers the rest of the screen.
    auto New = Make(1024, 768, true);
    auto Dest = Make(1024, 768, false);
    Draw(11, *Dest, *New, 50);
    EXPECT_TRUE(IsNew(*Dest, 511, 100));
    EXPECT_EQ(Origin(*Dest, 512, 100), QPoint(512, 100));
    EXPECT_EQ(Origin(*Dest, 1023, 100), QPoint(533, 100));
}

TEST_F(SlideRectangles, RollShowsMirroredPictureAheadOfTheEdge)
{
    // 800 wide at 50: roll width 79 at [400, 479), showing New's [479, 558)
    // mirrored over [399, 480).
    auto New = Make(800, 600, true);
    auto Dest = Make(800, 600, false);
    Draw(10, *Dest, *New, 50);
    EXPECT_TRUE(IsNew(*Dest, 399, 5));
    int Prev = INT_MAX;
    for (int X = 400; X < 480; ++X) {
        const QPoint O = Origin(*Dest, X, 5);
        ASSERT_GE(O.x(), 479) << X;
        ASSERT_LT(O.x(), 558) << X;
        EXPECT_LE(O.x(), Prev) << X;
        Prev = O.x();
    }
    EXPECT_EQ(Origin(*Dest, 479, 5).x(), 479);
    EXPECT_TRUE(IsOld(*Dest, 480, 5));
}

// ---- regions (22 to 44, 47, 48, 50 to 65) ----

TEST_F(SlideRegions, ShapesCoverTheirAreaOnly)
{
    auto New = Make(800, 600, true);
    struct Check {
        int N, d, a, t, Progress;
        QPoint P;
        bool IsNewPixel;
    } Checks[] = {
        // 23, d = 0 at 25: first bands of each row pair from the right edge.
        {23, 0, 0, 0, 25, {700, 2}, true},
        {23, 0, 0, 0, 25, {700, 7}, false},
        {23, 0, 0, 0, 25, {300, 2}, false},
        // 26, d = 0 at 50: ragged edge within 114 pixels of x = 400.
        {26, 0, 0, 0, 50, {520, 3}, true},
        {26, 0, 0, 0, 50, {280, 3}, false},
        {26, 0, 0, 0, 50, {520, 597}, true},
        // 30 at 50: rounded rectangle over the whole picture, corners cut.
        {30, 0, 0, 0, 50, {400, 300}, true},
        {30, 0, 0, 0, 50, {400, 0}, true},
        {30, 0, 0, 0, 50, {0, 0}, false},
        // 31 at 50: only the corners (whole XOR rounded rectangle).
        {31, 0, 0, 0, 50, {0, 0}, true},
        {31, 0, 0, 0, 50, {400, 300}, false},
        // 32 at 25: diamond with half-diagonals 200 and 150.
        {32, 0, 0, 0, 25, {400, 160}, true},
        {32, 0, 0, 0, 25, {400, 140}, false},
        {32, 0, 0, 0, 25, {590, 300}, true},
        {32, 0, 0, 0, 25, {610, 300}, false},
        // 36, t = 5: strips AND strips.
        {36, 0, 0, 5, 25, {702, 2}, true},
        {36, 0, 0, 5, 25, {702, 400}, false},
        {36, 0, 0, 5, 25, {300, 2}, false},
        // 41, d = 0 at 25: triangle (0,0), (400,0), (0,300).
        {41, 0, 0, 0, 25, {10, 10}, true},
        {41, 0, 0, 0, 25, {300, 200}, false},
        // 44 at 50: triangle of grid point (133, 100).
        {44, 0, 0, 0, 50, {70, 55}, true},
        {44, 0, 0, 0, 50, {190, 140}, false},
        // 47, d = 0 at 50: solid from x = 400, spots only within 80 pixels.
        {47, 0, 0, 0, 50, {450, 300}, true},
        {47, 0, 0, 0, 50, {300, 300}, false},
        // 50, a = 1 at 50: period 16 rows, the first 8 of each.
        {50, 2, 1, 0, 50, {10, 7}, true},
        {50, 2, 1, 0, 50, {10, 8}, false},
        {50, 2, 1, 0, 50, {10, 16}, true},
        // 53 at 50: circles of radius 46 around (61 + 122k, 61 + 122m).
        {53, 0, 0, 0, 50, {61, 61}, true},
        {53, 0, 0, 0, 50, {111, 61}, false},
        {53, 0, 0, 0, 50, {183, 183}, true},
        // 55 at 100: the wedge just before straight up stays.
        {55, 0, 0, 0, 100, {395, 10}, false},
        {55, 0, 0, 0, 100, {420, 10}, true},
        {55, 0, 0, 0, 100, {360, 10}, true},
        // 62, a = 0 at 50: edge triangles XOR, the centre untouched.
        {62, 0, 0, 0, 50, {20, 300}, true},
        {62, 0, 0, 0, 50, {400, 10}, true},
        {62, 0, 0, 0, 50, {400, 300}, false},
        // 65 at 50: the ring between two diamonds.
        {65, 0, 0, 0, 50, {400, 100}, true},
        {65, 0, 0, 0, 50, {400, 300}, false},
    };
    for (const Check &C : Checks) {
        Variants V(C.d, C.a, C.t);
        SetRandSeed(12345);
        auto Dest = Make(800, 600, false);
        Draw(C.N, *Dest, *New, C.Progress);
        if (C.IsNewPixel)
            EXPECT_TRUE(IsNew(*Dest, C.P.x(), C.P.y())) << C.N << " at " << C.P.x() << "," << C.P.y();
        else
            EXPECT_TRUE(IsOld(*Dest, C.P.x(), C.P.y())) << C.N << " at " << C.P.x() << "," << C.P.y();
    }
}

TEST_F(SlideRegions, RandomSquaresAtFullProgressCoverEverything)
{
    auto New = Make(800, 600, true);
    auto Dest = Make(800, 600, false);
    Draw(48, *Dest, *New, 100);
    EXPECT_TRUE(SamePixels(*Dest, *New));
}

TEST_F(SlideRegions, StripRegionBandsAndModes)
{
    struct Case {
        int A, Mode, Snap;
        QPoint P;
        bool In;
    } Cases[] = {
        {30, 1, 0, {80, 2}, true},   {30, 1, 0, {80, 7}, false},  {30, 1, 0, {60, 2}, false},
        {30, 2, 0, {10, 2}, true},   {30, 2, 0, {40, 2}, false},  {30, 3, 0, {80, 2}, true},
        {30, 3, 0, {10, 7}, true},   {30, 3, 0, {10, 2}, false},  {150, 1, 0, {10, 2}, true},
        {150, 1, 0, {10, 7}, false}, {150, 1, 0, {60, 7}, true},  {150, 2, 0, {40, 7}, true},
        {150, 2, 0, {60, 7}, false}, {150, 4, 0, {60, 7}, true},  {150, 5, 0, {40, 7}, true},
        {150, 3, 0, {60, 7}, false}, {95, 2, 10, {99, 2}, true},  {95, 2, 0, {99, 2}, false},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(BuildStripRegion(100, 20, C.A, 0, C.Mode, 0, C.Snap).contains(C.P), C.In)
            << "A=" << C.A << " mode " << C.Mode << " at " << C.P.x() << "," << C.P.y();
    // Columns: mode 1 from the bottom.
    const QRegion Cols = BuildStripRegion(20, 100, 0, 30, 0, 1, 0);
    EXPECT_TRUE(Cols.contains(QPoint(2, 80)));
    EXPECT_FALSE(Cols.contains(QPoint(7, 80)));
    EXPECT_FALSE(Cols.contains(QPoint(2, 60)));
}

TEST_F(SlideRegions, RandomRegionsRepeatWithTheSeed)
{
    SetRandSeed(99);
    const QRegion A = BuildRaggedRegion(200, 100, 80, 40, 1, 2);
    const QRegion S1 = BuildSpotRegion(200, 100, 80, 40, 1, 2);
    SetRandSeed(99);
    EXPECT_EQ(BuildRaggedRegion(200, 100, 80, 40, 1, 2), A);
    EXPECT_EQ(BuildSpotRegion(200, 100, 80, 40, 1, 2), S1);
    EXPECT_FALSE(A.isEmpty());
    // Past the full extent there is no jitter: mode 1 covers whole bands.
    EXPECT_EQ(BuildRaggedRegion(200, 100, 200, 0, 1, 0), QRegion(0, 0, 200, 100));
}

TEST_F(SlideRegions, RotationAndPie)
{
    std::vector<QPoint> Points = {{10, 0}, {0, 10}};
    RotatePoints(Points, {0, 0}, M_PI / 2);
    EXPECT_EQ(Points[0], QPoint(0, 10));  // clockwise on screen
    EXPECT_EQ(Points[1], QPoint(-10, 0));
    const QRegion Half = CreatePieRegion({50, 50}, 40, 50, -M_PI / 2, M_PI / 2);
    EXPECT_TRUE(Half.contains(QPoint(70, 50)));
    EXPECT_FALSE(Half.contains(QPoint(30, 50)));
    EXPECT_TRUE(CreatePieRegion({50, 50}, 40, 0, 0, 1).isEmpty());
}

// ---- pixel transitions (45, 46, 49, 66 to 70) ----

TEST_F(SlidePixels, CrossFadeAtHalfway)
{
    auto New = Make(64, 48, true);
    auto Dest = Make(64, 48, false);
    Draw(45, *Dest, *New, 50);
    for (QPoint P : {QPoint(0, 0), QPoint(63, 47), QPoint(17, 30)}) {
        const Px O = OldPx(P.x(), P.y()), N = NewPx(P.x(), P.y());
        const Px Want{uint8_t((O.B * 128 + N.B * 128) >> 8), uint8_t((O.G * 128 + N.G * 128) >> 8),
                      uint8_t((O.R * 128 + N.R * 128) >> 8)};
        EXPECT_EQ(At(*Dest, P.x(), P.y()), Want);
    }
}

TEST_F(SlidePixels, CornerSwingAtTheEndIsNewShiftedByOnePixel)
{
    auto New = Make(64, 48, true, pf32bit);
    auto Dest = Make(64, 48, false, pf32bit);
    Draw(46, *Dest, *New, 100);
    EXPECT_EQ(Origin(*Dest, 10, 20), QPoint(11, 19));
    EXPECT_EQ(Origin(*Dest, 0, 47), QPoint(1, 46));
    EXPECT_TRUE(IsOld(*Dest, 10, 0));
    EXPECT_TRUE(IsOld(*Dest, 63, 20));
    // Halfway the picture has swung part of the way in about the top-left
    // corner: its far corner is still old.
    auto Half = Make(64, 48, false, pf32bit);
    Draw(46, *Half, *New, 50);
    EXPECT_TRUE(IsOld(*Half, 63, 0));
    EXPECT_NE(Origin(*Half, 5, 40), QPoint(-1, -1));
}

TEST_F(SlidePixels, PushMovesTheOldPictureByOneGrain)
{
    // 900 wide, step 4: grain 40; at 50 the strip [450, 490) of New comes in.
    auto New = Make(900, 60, true);
    auto Dest = Make(900, 60, false);
    Draw(49, *Dest, *New, 50);
    EXPECT_EQ(At(*Dest, 40, 7), OldPx(0, 7));
    EXPECT_EQ(At(*Dest, 899, 7), OldPx(859, 7));
    EXPECT_EQ(Origin(*Dest, 0, 7), QPoint(450, 7));
    EXPECT_EQ(Origin(*Dest, 39, 7), QPoint(489, 7));
    // Upwards (d = 3) uses the height: h = 30, grain 3 on 60 rows.
    Variants V(3);
    auto Up = Make(900, 60, false);
    Draw(49, *Up, *New, 50);
    EXPECT_EQ(At(*Up, 5, 0), OldPx(5, 3));
    EXPECT_EQ(Origin(*Up, 5, 57), QPoint(5, 27));
    EXPECT_EQ(Origin(*Up, 5, 59), QPoint(5, 29));
}

TEST_F(SlidePixels, ZoomThroughCentres)
{
    auto New = Make(800, 600, true);
    auto Dest = Make(800, 600, false);
    Draw(66, *Dest, *New, 100);
    EXPECT_TRUE(SamePixels(*Dest, *New));
    // At 75 New's block [278, 209, 522, 391] is stretched over the screen.
    auto Mid = Make(800, 600, false);
    Draw(66, *Mid, *New, 75);
    const QPoint C = Origin(*Mid, 400, 300);
    EXPECT_NEAR(C.x(), 400, 2);
    EXPECT_NEAR(C.y(), 300, 2);
    EXPECT_EQ(Origin(*Mid, 0, 0), QPoint(349, 262));
    // At 25 the old picture zooms into its own centre.
    auto Early = Make(800, 600, false);
    Draw(66, *Early, *New, 25);
    EXPECT_EQ(At(*Early, 400, 300), OldPx(400, 300));
    EXPECT_EQ(At(*Early, 0, 300), OldPx(349, 300));
}

TEST_F(SlidePixels, DissolveIsTheSameInOneCallOrInSteps)
{
    SetRandSeed(4242);
    for (int N : {67, 68}) {
        auto New = Make(90, 70, true);
        auto Once = Make(90, 70, false);
        auto Stepped = Make(90, 70, false);
        Draw(N, *Once, *New, 60);
        for (int P = 4; P <= 60; P += 4)
            Draw(N, *Stepped, *New, P);
        EXPECT_TRUE(SamePixels(*Once, *Stepped)) << N;
        EXPECT_FALSE(SamePixels(*Once, *New)) << N;
        auto Old = Make(90, 70, false);
        EXPECT_FALSE(SamePixels(*Once, *Old)) << N;
    }
    // The process-wide generator is not disturbed.
    EXPECT_EQ(RandSeed(), 4242);
    // A picture one row high is copied whole.
    auto New = Make(30, 1, true);
    auto Line = Make(30, 1, false);
    Draw(67, *Line, *New, 10);
    EXPECT_TRUE(SamePixels(*Line, *New));
}

TEST_F(SlidePixels, SpiralSquares)
{
    // 800 x 600: cells of 80 x 60; cell 37 is column 1 of row 1.
    auto New = Make(800, 600, true);
    auto Dest = Make(800, 600, false);
    Draw(69, *Dest, *New, 37, 1);
    EXPECT_TRUE(IsNew(*Dest, 85, 65));
    EXPECT_TRUE(IsNew(*Dest, 5, 65));     // cell 36: column 0, row 1
    EXPECT_TRUE(IsOld(*Dest, 165, 65));   // cell 38 not yet
    EXPECT_TRUE(IsNew(*Dest, 795, 595));  // cell 19
    auto Odd = Make(803, 601, true);
    auto All = Make(803, 601, false);
    Draw(69, *All, *Odd, 100, 1);
    EXPECT_TRUE(SamePixels(*All, *Odd));
}

TEST_F(SlidePixels, MosaicCellsGrowThenShrink)
{
    auto New = Make(1024, 768, true);
    auto Dest = Make(1024, 768, false);
    Draw(70, *Dest, *New, 50);
    // Cells of 27 sampled 14 pixels in.
    EXPECT_EQ(At(*Dest, 0, 0), OldPx(14, 14));
    EXPECT_EQ(At(*Dest, 26, 26), OldPx(14, 14));
    EXPECT_EQ(At(*Dest, 27, 0), OldPx(41, 14));
    auto After = Make(1024, 768, false);
    Draw(70, *After, *New, 52);
    // Cells of 26 sampled 13 in; the last cell of a row is cut at the edge
    // and takes the last column.
    EXPECT_EQ(At(*After, 0, 0), NewPx(13, 13));
    EXPECT_EQ(At(*After, 1020, 0), NewPx(1023, 13));
    EXPECT_EQ(At(*After, 1020, 767), NewPx(1023, 767));
    auto Late = Make(1024, 768, false);
    Draw(70, *Late, *New, 100);
    EXPECT_TRUE(SamePixels(*Late, *New));
}

TEST_F(SlideProtocol, VariantsOutOfRangeCountAsZero)
{
    auto New = Make(60, 40, true);
    for (int N : {2, 36, 50, 55}) {
        auto Zero = Make(60, 40, false);
        Draw(N, *Zero, *New, 40);
        Variants V(7, 3, 9);
        auto Odd = Make(60, 40, false);
        Draw(N, *Odd, *New, 40);
        EXPECT_TRUE(SamePixels(*Zero, *Odd)) << N;
    }
}

// Wave, lens and morphological filters.
#include "processing/imageproc/lenswave.h"
#include "processing/imageproc/pixkitproc.h"
#include "tests/processing/test_pixkitproc_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace pxtest;

namespace {

// A picture whose pixels all share grey level 100 (component grey) while
// their blue bytes differ.
void SameGrey(TPxBitmap &B, int W, int H)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            SetPixel24(B, x, y, TPxRGB{uint8_t(100 + (x + 5 * y) % 12), 100, 100});
}

} // namespace

TEST(WaveFilter, RefusedParametersAndFormats)
{
    TPxBitmap b, orig;
    FillRandom24(b, 12, 9, 1);
    orig.Assign(b);
    PxWave(b, 0, 5);
    PxWave(b, 5, 0);
    EXPECT_EQ(Rows(b), Rows(orig));
    TPxBitmap one;
    FillRandom24(one, 1, 7, 2);
    TPxBitmap oneOrig;
    oneOrig.Assign(one);
    PxWave(one, 5, 3);
    EXPECT_EQ(Rows(one), Rows(oneOrig));
    TPxBitmap grey(8, 8, px8g);
    grey.ScanLine(3)[3] = 77;
    PxWave(grey, 5, 3);
    EXPECT_EQ(grey.ScanLine(3)[3], 77);
}

TEST(WaveFilter, CentreSamplesShiftedByThePhase)
{
    // 9 x 9: centre (4, 4), scales 1. Phase 30: s = 0.5, the centre samples
    // (6.5, 6.5): the mean of the 2 x 2 block at (6, 6).
    TPxBitmap b, orig;
    FillRandom24(b, 9, 9, 3);
    orig.Assign(b);
    PxWave(b, 5, 4, {}, false, 30);
    for (int c = 0; c < 3; ++c) {
        auto ch = [&](int x, int y) { return double(orig.ScanLine(y)[x * 3 + c]); };
        const double want = 0.5 * (0.5 * ch(6, 6) + 0.5 * ch(7, 6)) + 0.5 * (0.5 * ch(6, 7) + 0.5 * ch(7, 7));
        EXPECT_EQ(b.ScanLine(4)[4 * 3 + c], int(want)) << c;
    }
    // Phase 0 at the centre: no shift.
    TPxBitmap z;
    z.Assign(orig);
    PxWave(z, 5, 4, {}, false, 0);
    EXPECT_EQ(Pixel24(z, 4, 4), Pixel24(orig, 4, 4));
}

TEST(WaveFilter, ParallelMatchesReferenceAndReportsRows)
{
    for (bool reflective : {false, true}) {
        TPxBitmap a, r;
        FillRandom24(a, 61, 37, 4);
        r.Assign(a);
        std::vector<int> steps;
        PxWave(a, 7, 5, [&](void *, int p) { steps.push_back(p); }, reflective, 45, nullptr, TPxPath::Fast);
        PxWave(r, 7, 5, {}, reflective, 45, nullptr, TPxPath::Reference);
        EXPECT_EQ(Rows(a), Rows(r)) << reflective;
        ASSERT_EQ(steps.size(), 37u);
        EXPECT_EQ(steps.back(), 36 * 100 / 37);
    }
}

TEST(WaveFilter, ComponentOperationRecordsUndo)
{
    TPxBitmap b, want;
    FillRandom24(b, 20, 14, 5);
    want.Assign(b);
    PxWave(want, 4, 3, {}, true, 10);
    TPixKitProc proc;
    proc.SetAttachedPxBitmap(&b);
    proc.AutoUndo = true;
    int finished = 0;
    proc.OnFinishWork = [&](TPixKitProc *) { ++finished; };
    proc.Wave(4, 3, 10, true);
    EXPECT_EQ(Rows(b), Rows(want));
    ASSERT_EQ(proc.UndoCaptions().Count(), 1);
    EXPECT_EQ(proc.UndoCaptions().Strings(0), "Wave");
    EXPECT_EQ(finished, 1);
}

TEST(LensFilter, RefractionOneIsIdentityAndWeakOrBadDoNothing)
{
    TPxBitmap b, orig;
    FillRandom24(b, 30, 24, 6);
    orig.Assign(b);
    for (double n : {1.0, -1.0, 0.5, -0.99, 0.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        PxLens(b, 15, 12, 20, 16, n);
        EXPECT_EQ(Rows(b), Rows(orig)) << n;
    }
}

TEST(LensFilter, BendsInsideTheEllipseOnly)
{
    TPxBitmap b, orig;
    FillRandom24(b, 30, 24, 7);
    orig.Assign(b);
    std::vector<int> steps;
    PxLens(b, 15, 12, 20, 16, 1.7, [&](void *, int p) { steps.push_back(p); });
    // Rectangle 5..25 x 4..20: its corners and everything outside stay.
    for (auto [x, y] : {std::pair{5, 4}, {24, 4}, {5, 19}, {24, 19}, {0, 0}, {29, 23}, {26, 12}, {15, 21}})
        EXPECT_EQ(Pixel24(b, x, y), Pixel24(orig, x, y)) << x << "," << y;
    EXPECT_NE(Rows(b), Rows(orig));
    ASSERT_EQ(steps.size(), 20u);
    EXPECT_EQ(steps.back(), int(20 * 100 / 20.5));
    // A lens reaching past the picture and one far outside stay inside it.
    b.Assign(orig);
    PxLens(b, 0, 0, 1000000, 1000000, -3);
    PxLens(b, 2000000000, -2000000000, 2000000000, 2000000000, 2);
}

TEST(MorphFilter, RadiusZeroAndBadKindsLeaveThePicture)
{
    TPxBitmap b, orig;
    FillRandom24(b, 15, 11, 8);
    orig.Assign(b);
    for (int kind : {0, 1, 2, 3})
        PxMorphFilter(b, 0, kind, nullptr, {}, 0, 0, 15, 11);
    PxMorphFilter(b, 2, 4, nullptr, {}, 0, 0, 15, 11);
    PxMorphFilter(b, -1, 0, nullptr, {}, 0, 0, 15, 11);
    PxMorphFilter(b, 2, 0, nullptr, {}, 20, 20, 30, 30);
    EXPECT_EQ(Rows(b), Rows(orig));
}

TEST(MorphFilter, OpeningRemovesBrightSpotsClosingDarkOnes)
{
    const TPxRGB mid{120, 120, 120}, bright{250, 250, 250}, dark{5, 5, 5};
    TPxBitmap b;
    FillSolid24(b, 9, 9, mid);
    SetPixel24(b, 4, 4, bright);
    SetPixel24(b, 2, 6, dark);
    TPxBitmap open, close;
    open.Assign(b);
    close.Assign(b);
    PxMorphFilter(open, 1, 2, nullptr, {}, 0, 0, 9, 9);
    PxMorphFilter(close, 1, 3, nullptr, {}, 0, 0, 9, 9);
    EXPECT_EQ(Pixel24(open, 4, 4), mid);
    EXPECT_EQ(Pixel24(open, 2, 6), dark); // opening keeps the dark spot
    EXPECT_EQ(Pixel24(close, 2, 6), mid);
    EXPECT_EQ(Pixel24(close, 4, 4), bright);
    // Maximum alone spreads the bright spot over its window.
    TPxBitmap mx;
    mx.Assign(b);
    PxMorphFilter(mx, 1, 0, nullptr, {}, 0, 0, 9, 9);
    EXPECT_EQ(Pixel24(mx, 3, 3), bright);
    EXPECT_EQ(Pixel24(mx, 5, 5), bright);
    EXPECT_EQ(Pixel24(mx, 6, 6), mid);
}

TEST(MorphFilter, FirstOfEqualGreysWinsWithinTheRectangle)
{
    TPxBitmap b, orig;
    SameGrey(b, 12, 10);
    orig.Assign(b);
    // Rectangle 2..10 x 1..8; radius 2: each pixel takes the colour two up and
    // two left, clamped to the rectangle; pixels outside stay.
    std::vector<int> steps;
    PxMorphFilter(b, 2, 0, nullptr, [&](void *, int p) { steps.push_back(p); }, 2, 1, 10, 8);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 10 && y >= 1 && y < 8;
            const TPxRGB want = inside ? Pixel24(orig, std::max(x - 2, 2), std::max(y - 2, 1)) : Pixel24(orig, x, y);
            EXPECT_EQ(Pixel24(b, x, y), want) << x << "," << y;
        }
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0], int(1 * 100 / 6.5));
    // A radius far beyond the picture gives every pixel the rectangle's first.
    b.Assign(orig);
    PxMorphFilter(b, 1 << 30, 0, nullptr, {}, 0, 0, 12, 10);
    EXPECT_EQ(Pixel24(b, 11, 9), Pixel24(orig, 0, 0));
}

TEST(MorphFilter, ParallelMatchesReferenceTwoPasses)
{
    TPxBitmap a, r;
    FillRandom24(a, 70, 45, 9);
    r.Assign(a);
    std::vector<int> steps;
    PxMorphFilter(a, 3, 2, nullptr, [&](void *, int p) { steps.push_back(p); }, 0, 0, 70, 45, TPxPath::Fast);
    PxMorphFilter(r, 3, 2, nullptr, {}, 0, 0, 70, 45, TPxPath::Reference);
    EXPECT_EQ(Rows(a), Rows(r));
    ASSERT_EQ(steps.size(), 90u);
    EXPECT_EQ(steps[44], int(45 * (100 / 44.5 / 2)));
}

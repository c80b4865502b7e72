// Edge detection: maps of small drawn shapes, the threshold and thinning
// options, and the fast path against the plain one.
#include "processing/imageproc/pixkitproc_rows.h"
#include "processing/imageproc/shencastan.h"
#include "test_pixkitproc_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace pxtest;

namespace {

// White picture with a black rectangle [X1, X2) x [Y1, Y2).
void DrawRect(TPxBitmap &B, int W, int H, int X1, int Y1, int X2, int Y2)
{
    FillSolid24(B, W, H, TPxRGB{255, 255, 255});
    for (int y = Y1; y < Y2; ++y)
        for (int x = X1; x < X2; ++x)
            SetPixel24(B, x, y, TPxRGB{0, 0, 0});
}

// White picture with a filled disc of the grey level.
void DrawDisc(TPxBitmap &B, int W, int H, double Cx, double Cy, double Radius, uint8_t Level)
{
    FillSolid24(B, W, H, TPxRGB{255, 255, 255});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (std::hypot(x - Cx, y - Cy) <= Radius)
                SetPixel24(B, x, y, TPxRGB{Level, Level, Level});
}

struct TEdges {
    std::vector<std::pair<int, int>> Black;
    bool Has(int X, int Y) const { return std::find(Black.begin(), Black.end(), std::pair{X, Y}) != Black.end(); }
};

TEdges Detect(const TPxBitmap &Picture, int Window = 7, bool Hysteresis = true, int Thinning = 0,
              double Smoothing = 0.9, double Ratio = 0.99, TPxPath Path = TPxPath::Fast)
{
    TPxBitmap out;
    PxEdgeDetectShenCastan(Picture, out, Window, {}, nullptr, Hysteresis, Thinning, Smoothing, Ratio, Path);
    EXPECT_EQ(out.PixelFormat(), px1g);
    EXPECT_EQ(out.Width(), Picture.Width());
    EXPECT_EQ(out.Height(), Picture.Height());
    TEdges e;
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            if (!PxGetBit(out.ScanLine(y), x))
                e.Black.push_back({x, y});
    return e;
}

bool Subset(const TEdges &A, const TEdges &B)
{
    for (const auto &p : A.Black)
        if (!B.Has(p.first, p.second))
            return false;
    return true;
}

} // namespace

TEST(EdgeDetect, UniformPictureHasNoEdges)
{
    for (uint8_t level : {0, 128, 255}) {
        TPxBitmap b;
        FillSolid24(b, 40, 30, TPxRGB{level, level, level});
        EXPECT_TRUE(Detect(b).Black.empty()) << int(level);
    }
}

TEST(EdgeDetect, RectangleOutlineIsFound)
{
    TPxBitmap b;
    DrawRect(b, 64, 48, 20, 14, 44, 34);
    const TEdges e = Detect(b);
    ASSERT_FALSE(e.Black.empty());
    // Every edge pixel lies within two pixels of the rectangle's outline...
    for (auto [x, y] : e.Black) {
        const int dx = std::max({20 - x, x - 43, 0}), dy = std::max({14 - y, y - 33, 0});
        const bool nearOutline = (dx <= 2 && dy <= 2) &&
                                 !(x >= 23 && x <= 40 && y >= 17 && y <= 30); // not deep inside
        EXPECT_TRUE(nearOutline) << x << "," << y;
    }
    // ... and each side has edge pixels along its middle.
    auto any = [&](auto Pred) { return std::any_of(e.Black.begin(), e.Black.end(), Pred); };
    EXPECT_TRUE(any([](auto p) { return std::abs(p.first - 20) <= 2 && p.second == 24; }));
    EXPECT_TRUE(any([](auto p) { return std::abs(p.first - 43) <= 2 && p.second == 24; }));
    EXPECT_TRUE(any([](auto p) { return std::abs(p.second - 14) <= 2 && p.first == 32; }));
    EXPECT_TRUE(any([](auto p) { return std::abs(p.second - 33) <= 2 && p.first == 32; }));
}

TEST(EdgeDetect, FirstColumnAndLastRowStayWhite)
{
    // A vertical edge through the picture: it would cross row H - 1.
    TPxBitmap b;
    DrawRect(b, 30, 20, 0, 0, 15, 20);
    const TEdges e = Detect(b);
    ASSERT_FALSE(e.Black.empty());
    for (auto [x, y] : e.Black) {
        EXPECT_NE(x, 0);
        EXPECT_NE(y, 19);
    }
}

TEST(EdgeDetect, SmallPictureRepeatsAroundItself)
{
    // 10 x 8, far below the 27-pixel border: the plane repeats it.
    TPxBitmap b;
    DrawRect(b, 10, 8, 3, 2, 7, 6);
    const TEdges e = Detect(b);
    EXPECT_FALSE(e.Black.empty());
    TPxBitmap one;
    FillSolid24(one, 1, 1, TPxRGB{9, 9, 9});
    EXPECT_TRUE(Detect(one).Black.empty());
}

TEST(EdgeDetect, HysteresisAndThinningOnlyRemove)
{
    // Discs of different contrast give gradients of different strength.
    TPxBitmap b;
    DrawDisc(b, 80, 60, 25, 30, 14, 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 45; x < 75; ++x)
            if (std::hypot(x - 60, y - 30) <= 12)
                SetPixel24(b, x, y, TPxRGB{200, 200, 200});
    // A small ratio puts the high threshold among the strongest gradients.
    const TEdges on = Detect(b, 7, true, 0, 0.9, 0.002);
    const TEdges off = Detect(b, 7, false, 0, 0.9, 0.002);
    const TEdges thin = Detect(b, 7, true, 2, 0.9, 0.002);
    ASSERT_FALSE(on.Black.empty());
    // Without hysteresis the walks keep only pixels above the high threshold.
    EXPECT_TRUE(Subset(off, on));
    EXPECT_LT(off.Black.size(), on.Black.size());
    EXPECT_TRUE(Subset(thin, on));
    // Thinning by 2 drops about every second pixel of each walk.
    EXPECT_LT(thin.Black.size(), on.Black.size() * 2 / 3);
    EXPECT_GT(thin.Black.size(), on.Black.size() / 3);
}

TEST(EdgeDetect, ProgressInPlaceAndOtherFormats)
{
    TPxBitmap b;
    DrawRect(b, 40, 40, 10, 10, 30, 30);
    std::vector<int> seen;
    TPxBitmap copy;
    copy.Assign(b);
    PxEdgeDetectShenCastan(b, b, 7, [&](void *s, int p) {
        EXPECT_EQ(s, &seen);
        seen.push_back(p);
    }, &seen, true, 0, 0.9, 0.99);
    EXPECT_EQ(seen, (std::vector<int>{16, 33, 50, 66, 83, 100}));
    ASSERT_EQ(b.PixelFormat(), px1g);
    TPxBitmap other;
    PxEdgeDetectShenCastan(copy, other, 7, {}, nullptr, true, 0, 0.9, 0.99);
    EXPECT_EQ(Rows(b), Rows(other));

    TPxBitmap grey(8, 8, px8g), dest;
    PxEdgeDetectShenCastan(grey, dest, 7, {}, nullptr, true, 0, 0.9, 0.99);
    EXPECT_TRUE(dest.IsEmpty());
    EXPECT_EQ(grey.PixelFormat(), px8g);
}

TEST(EdgeDetect, FastPathMatchesReference)
{
    TPxBitmap b;
    FillRandom24(b, 97, 71, 4);
    // Smooth the noise into blobs so that walks get long.
    for (int y = 0; y < 71; ++y)
        for (int x = 0; x < 97; ++x) {
            const uint8_t v = uint8_t(128 + 100 * std::sin(x / 6.0) * std::cos(y / 5.0) + (Pixel24(b, x, y).g & 15));
            SetPixel24(b, x, y, TPxRGB{v, uint8_t(255 - v), v});
        }
    struct Case {
        int Window;
        bool Hysteresis;
        int Thinning;
        double Smoothing, Ratio;
    };
    for (const Case &c : {Case{7, true, 0, 0.9, 0.99}, Case{3, false, 3, 0.5, 0.9}, Case{61, true, 2, 0.8, 0.5},
                          Case{0, true, 1, 0.95, 2.0}, Case{7, true, 0, 1.5, 0.99}}) {
        TPxBitmap fast, ref;
        PxEdgeDetectShenCastan(b, fast, c.Window, {}, nullptr, c.Hysteresis, c.Thinning, c.Smoothing, c.Ratio,
                               TPxPath::Fast);
        PxEdgeDetectShenCastan(b, ref, c.Window, {}, nullptr, c.Hysteresis, c.Thinning, c.Smoothing, c.Ratio,
                               TPxPath::Reference);
        EXPECT_EQ(Rows(fast), Rows(ref)) << c.Window << " " << c.Smoothing;
    }
}

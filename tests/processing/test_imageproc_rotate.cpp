// Rotation kernels: nearest-neighbour rotation of every pixel format against a
// plain reference, exact turns, the interpolated rotations and their fast paths.
#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/rotatekernels.h"
#include "test_pixkitproc_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace pxtest;

namespace {

// Bytes of pixel X of a row (1 bit: 0 or 1).
std::vector<uint8_t> PixelBytes(const TPxBitmap &B, int X, int Y)
{
    const uint8_t *row = B.ScanLine(Y);
    if (B.PixelFormat() == px1g)
        return {uint8_t((row[X >> 3] >> (7 - (X & 7))) & 1)};
    const int n = B.BitCount() / 8;
    return std::vector<uint8_t>(row + X * n, row + X * n + n);
}

bool SameBytes(const TPxBitmap &A, const TPxBitmap &B)
{
    return A.Width() == B.Width() && A.Height() == B.Height() && A.PixelFormat() == B.PixelFormat() &&
           Rows(A) == Rows(B);
}

// Plain nearest rotation: destination pixel (i, j) takes the source pixel at
// the rotated position rounded half to even, or the background's bytes.
void CheckNearestAgainstPlain(const TPxBitmap &S, const TPxBitmap &D, double Angle, const TPxBitmap &BkPixel)
{
    const double a = Angle * 3.1415926535897932385 / 180.0, s = std::sin(a), c = std::cos(a);
    const int W = S.Width(), H = S.Height();
    ASSERT_EQ(D.Width(), int(std::nearbyint(std::fabs(s) * H + std::fabs(c) * W)));
    ASSERT_EQ(D.Height(), int(std::nearbyint(std::fabs(c) * H + std::fabs(s) * W)));
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    const double dx = (D.Width() - 1) / 2.0, dy = (D.Height() - 1) / 2.0;
    for (int j = 0; j < D.Height(); ++j)
        for (int i = 0; i < D.Width(); ++i) {
            const double sx = ((i - dx) * c + cx) - (j - dy) * s;
            const double sy = ((i - dx) * s + cy) + (j - dy) * c;
            const double rx = std::nearbyint(sx), ry = std::nearbyint(sy);
            const bool inside = rx >= 0 && ry >= 0 && rx < W && ry < H;
            const auto want = inside ? PixelBytes(S, int(rx), int(ry)) : PixelBytes(BkPixel, 0, 0);
            ASSERT_EQ(PixelBytes(D, i, j), want) << "format " << int(S.PixelFormat()) << " angle " << Angle
                                                 << " at " << i << "," << j;
        }
}

} // namespace

TEST(RotateNearest, EveryFormatAndAngleMatchesPlainRotation)
{
    const TColor bk = TColor(0x336699);
    for (TPxPixelFormat f : AllFormats) {
        TPxBitmap src;
        FillRandomFormat(src, 7, 5, f, 11 + f);
        // The background's bytes in this format: what Fill makes of the colour
        // (a level for px8g, 0 for 1 bit).
        TPxBitmap bkPixel(1, 1, f);
        bkPixel.Palette() = src.Palette();
        if (f == px8g)
            bkPixel.ScanLine(0)[0] = 0x66;
        else if (f != px1g)
            bkPixel.Fill(PxTColorToRGB(bk));
        for (double angle : {0.0, 90.0, 45.0, -30.0, 180.0, 270.0}) {
            TPxBitmap dst;
            PxRotateNearestInto(src, dst, f == px8g ? 0x66 : int(bk), angle);
            ASSERT_EQ(dst.PixelFormat(), f);
            CheckNearestAgainstPlain(src, dst, angle, bkPixel);
            if (f == px8p) {
                EXPECT_EQ(dst.Palette(), src.Palette());
            }
        }
    }
}

TEST(RotateNearest, ExactTurns)
{
    // 3 x 2: values 1..6 row by row.
    TPxBitmap src(3, 2, px8g);
    for (int i = 0; i < 6; ++i)
        src.ScanLine(i / 3)[i % 3] = uint8_t(i + 1);
    struct Case {
        double Angle;
        int W, H;
        std::vector<uint8_t> Bytes;
    };
    const Case cases[] = {
        {90.0, 2, 3, {3, 6, 2, 5, 1, 4}},   // top-right pixel to the top-left
        {-270.0, 2, 3, {3, 6, 2, 5, 1, 4}},
        {-90.0, 2, 3, {4, 1, 5, 2, 6, 3}},
        {270.0, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180.0, 3, 2, {6, 5, 4, 3, 2, 1}},
        {-180.0, 3, 2, {6, 5, 4, 3, 2, 1}},
        {360.0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {0.0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {450.0, 2, 3, {3, 6, 2, 5, 1, 4}},
    };
    for (const Case &c : cases) {
        TPxBitmap dst;
        PxRotateNearestInto(src, dst, 200, c.Angle);
        ASSERT_EQ(dst.Width(), c.W) << c.Angle;
        ASSERT_EQ(dst.Height(), c.H) << c.Angle;
        EXPECT_EQ(Rows(dst), c.Bytes) << c.Angle;
    }
    // 90.5 takes the general path: a larger picture with background corners.
    TPxBitmap dst;
    PxRotateNearestInto(src, dst, 200, 90.5);
    EXPECT_EQ(dst.Width(), 2);
    EXPECT_EQ(dst.Height(), 3);
    TPxBitmap big(400, 100, px8g), turned;
    PxRotateNearestInto(big, turned, 200, 90.5);
    EXPECT_EQ(turned.Width(), 103);
    EXPECT_EQ(turned.Height(), 401);
    const auto bytes = Rows(turned);
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), 200), bytes.end()); // background shows
}

TEST(RotateNearest, BilevelCornersAreBlackAndBitmapTakesResult)
{
    TPxBitmap bits(20, 10, px1g);
    bits.Fill(TPxRGB{255, 255, 255});
    PxRotateNearest(bits, int(0xFFFFFF), nullptr, 30.0);
    ASSERT_EQ(bits.PixelFormat(), px1g);
    EXPECT_EQ(bits.Width(), int(std::nearbyint(0.5 * 10 + std::cos(M_PI / 6) * 20)));
    const int w = bits.Width(), h = bits.Height();
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ(PixelBytes(bits, x, y)[0], 0) << x << "," << y;
    EXPECT_EQ(PixelBytes(bits, w / 2, h / 2)[0], 1);
}

TEST(RotateNearest, FastPathMatchesReference)
{
    for (TPxPixelFormat f : AllFormats) {
        TPxBitmap src;
        FillRandomFormat(src, 201, 127, f, 3 + f);
        for (double angle : {33.3, -30.0, 90.0, -90.0, 180.0, 135.0}) {
            TPxBitmap fast, ref;
            PxRotateNearestInto(src, fast, 0x123456, angle, TPxPath::Fast);
            PxRotateNearestInto(src, ref, 0x123456, angle, TPxPath::Reference);
            EXPECT_TRUE(SameBytes(fast, ref)) << int(f) << " " << angle;
        }
    }
}

TEST(RotateNearest, EmptyAndOversizedPictures)
{
    TPxBitmap empty(0, 5, px24RGB), out;
    PxRotateNearestInto(empty, out, 0, 45.0);
    EXPECT_TRUE(out.IsEmpty());
    PxRotateSmooth24(empty, 0, PxRotateBilinear, 45.0);
    EXPECT_TRUE(empty.IsEmpty());

    TPxBitmap line(1 << 27, 1, px1g);
    EXPECT_THROW(PxRotateNearest(line, 0, nullptr, 45.0), EOutOfMemory);
    EXPECT_EQ(line.Width(), 1 << 27);
}

TEST(RotateSmooth, SizesBackgroundAndInterior)
{
    TPxBitmap b;
    FillSolid24(b, 100, 100, TPxRGB{10, 200, 30});
    std::vector<int> progress;
    PxRotateSmooth24(b, TColor(0x0000FF), PxRotateBilinear, 45.0,
                     [&](void *, int p) { progress.push_back(p); });
    ASSERT_EQ(b.Width(), 142);
    ASSERT_EQ(b.Height(), 142);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{0, 0, 255}));       // red background (TColor holds red lowest)
    EXPECT_EQ(Pixel24(b, 141, 141), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(Pixel24(b, 71, 71), (TPxRGB{10, 200, 30}));
    ASSERT_EQ(progress.size(), 148u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 147 * 100 / 148);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // -30 degrees of 40 x 20: sizes from the framed canvas of 46 x 26.
    TPxBitmap g(40, 20, px8g);
    g.Fill(TPxRGB{90, 90, 90});
    PxRotateSmoothGray(g, 7, PxRotateBicubic, -30.0);
    const double s = 0.5, c = std::cos(M_PI / 6);
    EXPECT_EQ(g.Width(), int(std::nearbyint(s * 25 + c * 45)) - 6);
    EXPECT_EQ(g.Height(), int(std::nearbyint(c * 25 + s * 45)) - 6);
    EXPECT_EQ(g.PixelFormat(), px8g);
    EXPECT_EQ(g.ScanLine(0)[0], 7);
    EXPECT_EQ(g.ScanLine(g.Height() / 2)[g.Width() / 2], 90);

    // Other formats are left alone.
    TPxBitmap grey(5, 5, px8g);
    PxRotateSmooth24(grey, 0, PxRotateBilinear, 45.0);
    EXPECT_EQ(grey.Width(), 5);
}

TEST(RotateSmooth, SamplesMatchTheFormulas)
{
    // A ramp turned by 20 degrees; a few pixels recomputed here.
    TPxBitmap b(30, 20, px8g);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            b.ScanLine(y)[x] = uint8_t(x * 7 + y * 3);
    TPxBitmap orig;
    orig.Assign(b);
    const double angle = 20.0;
    auto grown = [&](int X, int Y) -> double {
        X -= 3;
        Y -= 3;
        return (X < 0 || Y < 0 || X >= 30 || Y >= 20) ? 0.0 : orig.ScanLine(Y)[X];
    };
    const double a = angle * M_PI / 180, s = std::sin(a), c = std::cos(a);
    const int W = 36, H = 26;
    const int width = int(std::nearbyint(s * (H - 1) + c * (W - 1)));
    const int height = int(std::nearbyint(c * (H - 1) + s * (W - 1)));
    auto source = [&](int i, int j, double &sx, double &sy) {
        sx = (i - (width - 1) / 2.0) * c - (j - (height - 1) / 2.0) * s + (W - 1) / 2.0;
        sy = (i - (width - 1) / 2.0) * s + (j - (height - 1) / 2.0) * c + (H - 1) / 2.0;
    };
    TPxBitmap lin;
    lin.Assign(orig);
    PxRotateSmoothGray(lin, 0, PxRotateBilinear, angle);
    TPxBitmap cub;
    cub.Assign(orig);
    PxRotateSmoothGray(cub, 0, PxRotateBicubic, angle);
    ASSERT_EQ(lin.Width(), width - 6);
    auto w = [](double f, int k) {
        switch (k) {
        case -1: return -f * (1 - f) * (1 - f);
        case 0: return 1 - 2 * f * f + f * f * f;
        case 1: return f * (1 + f - f * f);
        default: return f * f * (f - 1);
        }
    };
    for (auto [x, y] : {std::pair{0, 0}, {5, 7}, {17, 12}, {30, 25}, {lin.Width() - 1, lin.Height() - 1}}) {
        double sx, sy;
        source(x + 3, y + 3, sx, sy);
        const int X = int(sx), Y = int(sy);
        const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
        const double top = (grown(X + 1, Y) - grown(X, Y)) * fx + grown(X, Y);
        const double bottom = (grown(X + 1, Y + 1) - grown(X, Y + 1)) * fx + grown(X, Y + 1);
        EXPECT_NEAR(lin.ScanLine(y)[x], int(top + (bottom - top) * fy), 1) << x << "," << y;
        double sum = 0;
        for (int m = -1; m <= 2; ++m)
            for (int n = -1; n <= 2; ++n)
                sum += w(sy - Y, m) * w(sx - X, n) * grown(X + n, Y + m);
        EXPECT_NEAR(cub.ScanLine(y)[x], std::min(255, std::abs(int(sum))), 1) << x << "," << y;
    }
}

TEST(RotateSmooth, BicubicOvershootComesBackPositive)
{
    // White left half, black right half: the cubic kernel undershoots on the
    // black side of the edge, and the negative sum is stored as its size.
    TPxBitmap b(40, 40, px8g);
    for (int y = 0; y < 40; ++y)
        std::memset(b.ScanLine(y), 255, 20);
    PxRotateSmoothGray(b, 0, PxRotateBicubic, 10.0);
    const int y = b.Height() / 2;
    int peak = 0, far = 0;
    for (int x = b.Width() / 2; x < b.Width() / 2 + 6; ++x)
        peak = std::max<int>(peak, b.ScanLine(y)[x]);
    far = b.ScanLine(y)[b.Width() - 12];
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 60);
    EXPECT_EQ(far, 0);
}

// A whole multiple of 90 degrees gives the lossless turn: the turned size and
// every pixel, whatever the quality or path.
TEST(RotateSmooth, MultiplesOf90AreTheExactTurns)
{
    TPxBitmap colour, grey;
    FillRandom24(colour, 40, 30, 11);
    FillRandomFormat(grey, 40, 30, px8g, 12);
    for (double angle : {90.0, 180.0, 270.0, -90.0, 450.0, -180.0, 360.0, 0.0})
        for (uint8_t q : {PxRotateBilinear, PxRotateBicubic})
            for (TPxPath path : {TPxPath::Fast, TPxPath::Reference}) {
                TPxBitmap want, a, g, wantGrey;
                PxRotateNearestInto(colour, want, 0, angle);
                PxRotateNearestInto(grey, wantGrey, 0, angle);
                const bool quarter = std::fmod(std::fabs(angle), 180.0) == 90;
                ASSERT_EQ(want.Width(), quarter ? 30 : 40) << angle;
                a.Assign(colour);
                std::vector<int> progress;
                PxRotateSmooth24(a, TColor(0x0000FF), q, angle,
                                 [&](void *, int P) { progress.push_back(P); }, nullptr, path);
                EXPECT_TRUE(SameBytes(a, want)) << angle << " q" << int(q);
                ASSERT_FALSE(progress.empty());
                EXPECT_EQ(progress.back(), 100);
                g.Assign(grey);
                PxRotateSmoothGray(g, 9, q, angle, path);
                EXPECT_TRUE(SameBytes(g, wantGrey)) << angle << " q" << int(q);
            }
}

TEST(RotateSmooth, FastPathMatchesReference)
{
    for (uint8_t q : {PxRotateBilinear, PxRotateBicubic})
        for (double angle : {45.0, -30.0, 7.5, 100.0}) {
            TPxBitmap a, b;
            FillRandom24(a, 211, 173, 5);
            b.Assign(a);
            PxRotateSmooth24(a, TColor(0x102030), q, angle, {}, nullptr, TPxPath::Fast);
            PxRotateSmooth24(b, TColor(0x102030), q, angle, {}, nullptr, TPxPath::Reference);
            EXPECT_TRUE(SameBytes(a, b)) << int(q) << " " << angle;
            TPxBitmap g, h;
            FillRandomFormat(g, 223, 151, px8g, 9);
            h.Assign(g);
            PxRotateSmoothGray(g, 40, q, angle, TPxPath::Fast);
            PxRotateSmoothGray(h, 40, q, angle, TPxPath::Reference);
            EXPECT_TRUE(SameBytes(g, h)) << int(q) << " " << angle;
        }
}

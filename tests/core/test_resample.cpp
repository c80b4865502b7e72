// Resampling kernels (KernelResample, BicubicResample) and SmoothResize.
#include "core/MyZyImage.h"
#include "core/ResampleCC.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QSize>

#include <functional>
#include <random>
#include <vector>

namespace {

// A 24-bit bitmap whose B, G, R bytes come from F(x, y).
void Make24(TBitmap &b, int W, int H, const std::function<int(int, int)> &F)
{
    b.SetPixelFormat(pf24bit);
    b.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                b.ScanLine(y)[3 * x + c] = uint8_t(F(x, y));
}

void Random24(TBitmap &b, int W, int H, uint32_t Seed)
{
    std::mt19937 rng(Seed);
    b.SetPixelFormat(pf24bit);
    b.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 3 * W; ++x)
            b.ScanLine(y)[x] = uint8_t(rng());
}

int Px(const TBitmap &B, int X, int Y, int C = 0) { return B.ScanLine(Y)[3 * X + C]; }

std::vector<uint8_t> Bytes(const TBitmap &B)
{
    std::vector<uint8_t> v;
    const int n = int((int64_t(B.Width()) * (B.PixelFormat() == pfDevice ? 32 : PixelFormatBits(B.PixelFormat())) + 7) / 8);
    for (int y = 0; y < B.Height(); ++y)
        v.insert(v.end(), B.ScanLine(y), B.ScanLine(y) + n);
    return v;
}

} // namespace

// ---- kernel contributors ---------------------------------------------------------------

TEST(KernelContributors, ShrinkWidensWindowByStep)
{
    // 301 -> 101 with Lanczos3: step 3, half-width 9, 19 candidates.
    TPxTapTable t;
    BuildKernelContributors(301, 101, 3, t);
    ASSERT_EQ(t.DstLen(), 101);
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(t.Count[i], 19) << i;
    EXPECT_EQ(t.Left[0], -9);
    // End pixels aligned: the first and last centres fall on pixels 0 and 300,
    // which carry the largest weight.
    for (int n : {0, 100}) {
        int best = 0;
        for (int k = 1; k < t.Count[n]; ++k)
            if (t.Weights[size_t(t.Offset[n] + k)] > t.Weights[size_t(t.Offset[n] + best)])
                best = k;
        EXPECT_EQ(t.Left[n] + best, n * 3);
    }
}

TEST(KernelContributors, KernelNumbersAreLimited)
{
    TPxTapTable a, b;
    BuildKernelContributors(50, 20, -1, a);
    BuildKernelContributors(50, 20, 0, b);
    EXPECT_EQ(a.Weights, b.Weights);
    BuildKernelContributors(50, 20, 9, a);
    BuildKernelContributors(50, 20, 4, b);
    EXPECT_EQ(a.Weights, b.Weights);

    TBitmap src, d1, d2;
    Random24(src, 20, 20, 1);
    KernelResample(src, d1, 7, 9, -5);
    KernelResample(src, d2, 7, 9, 0);
    EXPECT_EQ(Bytes(d1), Bytes(d2));
}

TEST(KernelContributors, ExtremeShrinkIsNotBlack)
{
    // 3000 -> 3: the integer scale (2 x 256) div 2999 is 0.
    TPxTapTable t;
    BuildKernelContributors(3000, 3, 3, t);
    for (int n = 0; n < 3; ++n)
        EXPECT_GT(t.WeightSum(n), 0);
    TBitmap src, dst;
    Make24(src, 3000, 4, [](int, int) { return 200; });
    KernelResample(src, dst, 3, 3, 3);
    EXPECT_EQ(Px(dst, 1, 1), 200);
}

TEST(KernelResample, HandComputedTriangleEnlargement)
{
    // 3 -> 5 with the triangle: step 0.5, odd columns average their neighbours.
    TBitmap src, dst;
    Make24(src, 3, 3, [](int x, int y) { return 50 * x + 25 * y; });
    src.SetPixelFormat(pf32bit);  // made 24-bit in place
    KernelResample(src, dst, 5, 5, 0);
    EXPECT_EQ(src.PixelFormat(), pf24bit);
    EXPECT_EQ(dst.PixelFormat(), pf24bit);
    ASSERT_EQ(dst.Width(), 5);
    ASSERT_EQ(dst.Height(), 5);
    EXPECT_EQ(Px(dst, 0, 0), 0);
    EXPECT_EQ(Px(dst, 1, 0), 25);   // (0 x 128 + 50 x 128) div 256
    EXPECT_EQ(Px(dst, 1, 1), 37);   // (25 + 50) div 2, truncated
    EXPECT_EQ(Px(dst, 2, 2), 75);   // on source pixel (1, 1)
    EXPECT_EQ(Px(dst, 4, 4), 150);  // on source pixel (2, 2)
}

// ---- BicubicResample --------------------------------------------------------------------

TEST(BicubicResample, RowsOnlyInterpolationAndFormats)
{
    // 2 x 2 -> 4 x 2: enlarging only horizontally interpolates along rows and
    // takes rows by area.
    TBitmap src, dst;
    Make24(src, 2, 2, [](int x, int) { return 100 * x; });
    BicubicResample(src, dst, 4, 2);
    ASSERT_EQ(dst.PixelFormat(), pf24bit);
    const int expected[4] = {50, 100, 112, 100};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(Px(dst, x, y), expected[x]) << x << "," << y;

    // An 8-bit grey picture is resampled by value and keeps its palette.
    TBitmap grey;
    grey.SetPixelFormat(pf8bit);
    std::vector<TColor> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(RGB(i, i, i));
    grey.SetPalette(palette);
    grey.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            grey.ScanLine(y)[x] = uint8_t(10 * x + 40 * y);
    TBitmap g2;
    BicubicResample(grey, g2, 2, 2);
    EXPECT_EQ(g2.PixelFormat(), pf8bit);
    EXPECT_EQ(g2.Palette(), palette);
    EXPECT_EQ(g2.ScanLine(0)[0], 25);   // mean of 0, 10, 40, 50
    EXPECT_EQ(g2.ScanLine(1)[1], 125);  // mean of 100, 110, 140, 150

    // A 32-bit picture leaves Dest untouched.
    TBitmap wide;
    wide.SetPixelFormat(pf32bit);
    wide.SetSize(8, 8);
    TBitmap keep;
    Make24(keep, 5, 5, [](int, int) { return 7; });
    const auto before = Bytes(keep);
    BicubicResample(wide, keep, 4, 4);
    EXPECT_EQ(keep.Width(), 5);
    EXPECT_EQ(Bytes(keep), before);
}

TEST(BicubicResample, LargeRatiosStayInsideTheSource)
{
    // Boundaries add up in single precision; the walk must not run off the end.
    TBitmap src, dst;
    Random24(src, 4099, 7, 3);
    BicubicResample(src, dst, 1023, 5);
    EXPECT_EQ(dst.Width(), 1023);
    BicubicResample(src, dst, 9001, 11);
    EXPECT_EQ(dst.Width(), 9001);
}

// ---- SmoothResize -------------------------------------------------------------------------

TEST(SmoothResize, EveryModeGivesTheSizeAndItsFormat)
{
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 200, 255, -1}) {
        TBitmap src, dst;
    Random24(src, 40, 30, 5);
        src.SetPixelFormat(pf32bit);
        SmoothResize(dst, src, 17, 23, mode);
        SCOPED_TRACE(mode);
        EXPECT_EQ(dst.Width(), mode == 8 ? 0 : 17);
        EXPECT_EQ(dst.Height(), mode == 8 ? 0 : 23);
        const bool kernel = (mode >= 1 && mode <= 7) || mode == 11;
        if (mode != 8) {
            EXPECT_EQ(dst.PixelFormat(), kernel ? pf24bit : pf32bit);
        }
        EXPECT_EQ(src.PixelFormat(), kernel ? pf24bit : pf32bit);
    }
}

TEST(SmoothResize, ModeAliases)
{
    TBitmap base;
    Random24(base, 61, 47, 9);
    auto run = [&](int mode) {
        TBitmap src, dst;
        src.Assign(base);
        SmoothResize(dst, src, 29, 31, mode);
        return Bytes(dst);
    };
    EXPECT_EQ(run(11), run(6));
    const auto halftone = run(0);
    for (int mode : {9, 10, 12, 99, 255})
        EXPECT_EQ(run(mode), halftone) << mode;
    EXPECT_NE(run(1), halftone);
}

TEST(SmoothResize, SmallOrSameSizeIsAPlainCopy)
{
    // Same size: an exact copy in the source's format, palette included.
    TBitmap src;
    src.SetPixelFormat(pf8bit);
    std::vector<TColor> palette(256, 0);
    palette[1] = RGB(200, 10, 10);
    src.SetPalette(palette);
    src.SetSize(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            src.ScanLine(y)[x] = uint8_t((x + y) & 1);
    TBitmap dst;
    SmoothResize(dst, src, 6, 5, 11);
    EXPECT_EQ(dst.PixelFormat(), pf8bit);
    EXPECT_EQ(Bytes(dst), Bytes(src));
    EXPECT_EQ(dst.Palette()[1], RGB(200, 10, 10));

    // Under 3 pixels: a nearest-pixel stretch, format and palette kept.
    SmoothResize(dst, src, 12, 2, 1);
    EXPECT_EQ(dst.PixelFormat(), pf8bit);
    EXPECT_EQ(dst.Width(), 12);
    EXPECT_EQ(dst.ScanLine(0)[2], src.ScanLine(0)[1]);
    EXPECT_EQ(dst.Palette()[1], RGB(200, 10, 10));

    TBitmap tiny;
    Make24(tiny, 2, 2, [](int x, int y) { return 10 * x + 100 * y; });
    SmoothResize(dst, tiny, 4, 4, 6);
    EXPECT_EQ(dst.PixelFormat(), pf24bit);
    EXPECT_EQ(Px(dst, 3, 3), 110);
}

TEST(SmoothResize, BilinearFixedPoint)
{
    // 5 -> 3 columns: xstep = 4 x 32768 div 3 = 43690.
    TBitmap src, dst;
    Make24(src, 5, 5, [](int x, int y) { return 10 * x + y; });
    SmoothResize(dst, src, 3, 3, 1);
    EXPECT_EQ(Px(dst, 0, 0), Px(src, 0, 0));  // both fractions 0
    EXPECT_EQ(Px(dst, 1, 0), 13);             // (10 x 21846 + 20 x 10922) shr 15
    EXPECT_EQ(Px(dst, 2, 0), 26);             // (20 x 10924 + 30 x 21844) shr 15
}

TEST(SmoothResize, BoxAverages)
{
    // Shrinking by 2: three columns (the boundary column shared), rows m, o and
    // twice l, weight 2048 div 3: a flat 100 comes out 99; the last column
    // spans one source column and two rows.
    TBitmap flat, dst;
    Make24(flat, 6, 6, [](int, int) { return 100; });
    SmoothResize(dst, flat, 3, 3, 2);
    EXPECT_EQ(Px(dst, 0, 0), 99);
    EXPECT_EQ(Px(dst, 2, 0), 100);
    EXPECT_EQ(Px(dst, 0, 2), 99);

    // Enlarging: a one-column span averages two rows and that column.
    TBitmap rows;
    Make24(rows, 3, 3, [](int, int y) { return 100 * y; });
    SmoothResize(dst, rows, 6, 6, 2);
    EXPECT_EQ(Px(dst, 0, 0), 0);
    EXPECT_EQ(Px(dst, 0, 1), 50);
    EXPECT_EQ(Px(dst, 0, 5), 200);
}

TEST(SmoothResize, AreaAverageKeepsFormat)
{
    // Mode 0 halves 6 x 6 into 3 x 3 by rounded 2 x 2 means.
    TBitmap src, dst;
    Make24(src, 6, 6, [](int x, int y) { return (x % 2) * 3 + (y % 2) * 4; });
    SmoothResize(dst, src, 3, 3, 0);
    EXPECT_EQ(Px(dst, 1, 1), 4);  // (0 + 3 + 4 + 7) / 4 = 3.5, rounded up

    // 32-bit pictures average their alpha bytes too.
    TBitmap a32;
    a32.SetPixelFormat(pf32bit);
    a32.SetSize(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            a32.ScanLine(y)[4 * x + 3] = uint8_t(x < 2 ? 255 : 0);
    SmoothResize(dst, a32, 3, 3, 0);
    EXPECT_EQ(dst.PixelFormat(), pf32bit);
    EXPECT_EQ(dst.ScanLine(0)[3], 255);
    EXPECT_EQ(dst.ScanLine(0)[7], 0);

    // Palette pictures stay palette pictures with their palette.
    TBitmap pal;
    pal.SetPixelFormat(pf8bit);
    std::vector<TColor> colours(256, clWhite);
    colours[0] = clBlack;
    colours[1] = clRed;
    pal.SetPalette(colours);
    pal.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pal.ScanLine(y)[x] = 1;
    SmoothResize(dst, pal, 4, 4, 0);
    EXPECT_EQ(dst.PixelFormat(), pf8bit);
    EXPECT_EQ(dst.Palette(), colours);
    EXPECT_EQ(dst.ScanLine(2)[2], 1);
}

TEST(SmoothResize, SameBitmapAsSourceAndDest)
{
    TBitmap b;
    Random24(b, 50, 40, 11);
    TBitmap copy;
    copy.Assign(b);
    TBitmap expected;
    SmoothResize(expected, copy, 20, 10, 6);
    SmoothResize(b, b, 20, 10, 6);
    EXPECT_EQ(Bytes(b), Bytes(expected));
}

TEST(SmoothResize, NegativeSizeIsAnError)
{
    TBitmap src, dst;
    Random24(src, 10, 10, 2);
    EXPECT_THROW(SmoothResize(dst, src, -4, 10, 0), Exception);
}

// SmoothResizeFrom leaves its source as it is and gives what mode 1 gives from
// a 24-bit copy: a 32-bit picture's alpha over white, row by row, at shrinks,
// enlargements and the sizes that make a plain copy.
TEST(SmoothResize, FromASourceLeftAsItIs)
{
    std::mt19937 rng(5);
    for (const TAlphaFormat Alpha : {afDefined, afIgnored}) {
        TBitmap a32;
        a32.SetPixelFormat(pf32bit);
        a32.SetSize(97, 61);
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 4 * 97; ++x)
                a32.ScanLine(y)[x] = uint8_t(rng());
        a32.SetAlphaFormat(Alpha);
        TBitmap Random;
        Random24(Random, 97, 61, 9);
        for (const TBitmap *Source : {&a32, &Random}) {
            const std::vector<uint8_t> Before = Bytes(*Source);
            for (const QSize Size : {QSize(20, 13), QSize(86, 68), QSize(150, 90), QSize(97, 61), QSize(2, 40)}) {
                TBitmap Copy, Expected, Got;
                Copy.Assign(*Source);
                Copy.SetPixelFormat(pf24bit);
                SmoothResize(Expected, Copy, Size.width(), Size.height(), 1);
                SmoothResizeFrom(Got, *Source, Size.width(), Size.height());
                EXPECT_EQ(Got.PixelFormat(), pf24bit);
                EXPECT_EQ(Bytes(Got), Bytes(Expected)) << Size.width() << "x" << Size.height() << " alpha " << int(Alpha);
            }
            EXPECT_EQ(Bytes(*Source), Before);
            EXPECT_EQ(Source->PixelFormat(), Source == &a32 ? pf32bit : pf24bit);
        }
    }
}

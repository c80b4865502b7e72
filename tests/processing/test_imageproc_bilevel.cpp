// Luminance histogram, conversion of every pixel format to 1 bit, the 1-bit
// and platform-bitmap helpers, and skew detection of drawn pages.
#include "platform/graphics/Bitmap.h"
#include "processing/imageproc/bilevelskew.h"
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "test_pixkitproc_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace pxtest;

namespace {

// Random bytes in any format (floats spread over -0.2 .. 1.2).
void FillRandomLevels(TPxBitmap &B, int W, int H, TPxPixelFormat F, uint32_t Seed)
{
    FillRandomFormat(B, W, H, F, Seed, [](uint32_t R) { return float(int(R % 1400) - 200) / 1000.0f; });
}

int Grey(int R, int G, int B) { return (R * 21 + G * 71 + B * 8) / 100; }

// The grey level of pixel X of a row as the conversion reads it, worked out
// here from the format's layout.
int ExpectedGrey(const TPxBitmap &B, int X, int Y)
{
    const uint8_t *p = B.ScanLine(Y);
    switch (B.PixelFormat()) {
    case px8p: {
        const TPxRGB c = B.Palette()[p[X]];
        return Grey(c.r, c.g, c.b);
    }
    case px8g:
        return p[X];
    case px16g: {
        uint16_t v;
        std::memcpy(&v, p + X * 2, 2);
        return v >> 8;
    }
    case px24RGB:
        return Grey(p[X * 3 + 2], p[X * 3 + 1], p[X * 3]);
    case px32RGB:
        return Grey(p[X * 4 + 2], p[X * 4 + 1], p[X * 4]);
    case px32f: {
        float v;
        std::memcpy(&v, p + X * 4, 4);
        return std::clamp(int(std::trunc(double(v) * 255)), 0, 255);
    }
    case pxCMYK: {
        uint8_t bgr[3];
        PxCMYKToRGB(p + X * 4, bgr);
        return Grey(bgr[2], bgr[1], bgr[0]);
    }
    case px48RGB: {
        uint16_t v[3];
        std::memcpy(v, p + X * 6, 6);
        return Grey(v[0] >> 8, v[1] >> 8, v[2] >> 8);
    }
    case pxCIELab: {
        const TPxRGB c = PxCIELabToRGB(p + X * 3);
        return Grey(c.r, c.g, c.b);
    }
    default:
        return -1;
    }
}

bool IsWhiteBit(const TPxBitmap &B, int X, int Y) { return PxGetBit(B.ScanLine(Y), X); }

// A 1-bit page: white with black bars across its width (text lines) sloping
// by Angle degrees (positive: falling to the right on screen).
void DrawPage(TPxBitmap &B, int W, int H, double Angle, int Spacing = 24, int Thickness = 1)
{
    B.Allocate(W, H, px1g);
    B.Fill(TPxRGB{255, 255, 255});
    const double t = std::tan(Angle * M_PI / 180);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double base = y - (x - W / 2) * t;
            const int k = int(std::floor(base / Spacing));
            if (base - k * Spacing < Thickness && k > 0 && (k + 1) * Spacing < H)
                PxSetBit(B.ScanLine(y), x, false);
        }
}

} // namespace

TEST(LuminanceHistogram, EveryFormatCountsGreyLevels)
{
    for (TPxPixelFormat f : AllFormats) {
        TPxBitmap b;
        FillRandomLevels(b, 37, 5, f, 100 + f);
        TPxLuminanceHistogram hist;
        hist.fill(77);
        PxLuminanceHistogram(b, hist);
        TPxLuminanceHistogram want{};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                ++want[size_t(f == px1g ? (IsWhiteBit(b, x, y) ? 1 : 0) : ExpectedGrey(b, x, y))];
        EXPECT_EQ(hist, want) << int(f);
    }
    // A 1-bit picture counts at 0 and 1 only.
    TPxBitmap bits(10, 2, px1g);
    bits.ScanLine(0)[0] = 0xF0;
    TPxLuminanceHistogram hist;
    PxLuminanceHistogram(bits, hist);
    EXPECT_EQ(hist[0], 16);
    EXPECT_EQ(hist[1], 4);
    EXPECT_EQ(hist[255], 0);
}

TEST(ConvertToBilevel, EveryFormatAgainstItsGreyLevels)
{
    for (TPxPixelFormat f : AllFormats) {
        if (f == px1g)
            continue;
        TPxBitmap b;
        FillRandomLevels(b, 29, 6, f, 7 + f);
        for (int threshold : {0, 100, 128, 256}) {
            TPxBitmap out(29, 6, px1g);
            TPxProgressRec p;
            PxConvertToBilevel(b, out, threshold, p);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 29; ++x)
                    ASSERT_EQ(IsWhiteBit(out, x, y), ExpectedGrey(b, x, y) >= threshold)
                        << int(f) << " threshold " << threshold << " at " << x << "," << y;
        }
    }
}

TEST(ConvertToBilevel, ThresholdTable)
{
    // Grey pictures of two halves; which half comes out white.
    struct Case {
        int Threshold;
        uint8_t Left, Right;
        bool LeftWhite, RightWhite;
    };
    const Case cases[] = {
        {128, 127, 128, false, true},
        {0, 0, 255, true, true},
        {255, 254, 255, false, true},
        {-1, 50, 200, false, true},   // mean 125
        {-1, 100, 100, true, true},   // mean 100: not below it
        {-2, 90, 90, true, true},     // one level: no entropy split, all white
        {-7, 0, 0, true, true},
    };
    for (const Case &c : cases) {
        TPxBitmap b(20, 4, px8g);
        for (int y = 0; y < 4; ++y) {
            std::memset(b.ScanLine(y), c.Left, 10);
            std::memset(b.ScanLine(y) + 10, c.Right, 10);
        }
        TPxBitmap out(20, 4, px1g);
        TPxProgressRec p;
        PxConvertToBilevel(b, out, c.Threshold, p);
        EXPECT_EQ(IsWhiteBit(out, 0, 0), c.LeftWhite) << c.Threshold << " " << int(c.Left);
        EXPECT_EQ(IsWhiteBit(out, 19, 3), c.RightWhite) << c.Threshold << " " << int(c.Right);
    }
}

TEST(ConvertToBilevel, MaximumEntropySplitsTwoSpreadModes)
{
    // Levels 30..50 and 190..210, one pixel each: the split lies in the gap.
    TPxBitmap b(42, 1, px8g);
    for (int i = 0; i < 21; ++i) {
        b.ScanLine(0)[i] = uint8_t(30 + i);
        b.ScanLine(0)[21 + i] = uint8_t(190 + i);
    }
    TPxBitmap out(42, 1, px1g);
    TPxProgressRec p;
    PxConvertToBilevel(b, out, PxThresholdMaxEntropy, p);
    for (int x = 0; x < 42; ++x)
        EXPECT_EQ(IsWhiteBit(out, x, 0), x >= 21) << x;
}

TEST(ConvertToBilevel, ProgressCopyAndDestinationSize)
{
    TPxBitmap b(3, 10, px24RGB);
    std::vector<int> seen;
    TPxProgressRec p;
    p.OnProgress = [&](void *s, int v) {
        EXPECT_EQ(s, &seen);
        seen.push_back(v);
    };
    p.Sender = &seen;
    TPxBitmap out(3, 10, px1g);
    PxConvertToBilevel(b, out, 128, p);
    EXPECT_EQ(seen, (std::vector<int>{9, 19, 28, 38, 47, 57, 66, 76, 85, 95}));

    // A destination of the wrong size or format is made to fit, never overrun.
    TPxBitmap small(1, 1, px8g);
    PxConvertToBilevel(b, small, 128, p);
    EXPECT_EQ(small.PixelFormat(), px1g);
    EXPECT_EQ(small.Width(), 3);
    EXPECT_EQ(small.Height(), 10);

    // A 1-bit source is copied.
    TPxBitmap bits(9, 2, px1g), copy;
    bits.ScanLine(1)[0] = 0xA5;
    PxConvertToBilevel(bits, copy, 128, p);
    EXPECT_TRUE(PxBitmapsEqual(bits, copy));
}

TEST(ConvertToBilevel, FastPathsMatchReference)
{
    for (TPxPixelFormat f : AllFormats) {
        TPxBitmap b;
        FillRandomLevels(b, 403, 211, f, 55 + f);
        TPxLuminanceHistogram h1, h2;
        PxLuminanceHistogram(b, h1, TPxPath::Fast);
        PxLuminanceHistogram(b, h2, TPxPath::Reference);
        EXPECT_EQ(h1, h2) << int(f);
        for (int threshold : {-2, -1, 77}) {
            TPxBitmap o1, o2;
            TPxProgressRec p;
            PxConvertToBilevel(b, o1, threshold, p, TPxPath::Fast);
            PxConvertToBilevel(b, o2, threshold, p, TPxPath::Reference);
            EXPECT_EQ(Rows(o1), Rows(o2)) << int(f) << " " << threshold;
        }
    }
}

TEST(FormatConversion, ThresholdToBilevel)
{
    TPxBitmap b(16, 2, px24RGB);
    for (int x = 0; x < 16; ++x)
        SetPixel24(b, x, 0, TPxRGB{uint8_t(x * 16), uint8_t(x * 16), uint8_t(x * 16)});
    TPxProgressRec p;
    PxThresholdToBilevel(b, 128, p);
    ASSERT_EQ(b.PixelFormat(), px1g);
    EXPECT_EQ(b.ScanLine(0)[0], 0x00);
    EXPECT_EQ(b.ScanLine(0)[1], 0xFF);
    TPxBitmap grey(4, 4, px8g);
    PxThresholdToBilevel(grey, 128, p);
    EXPECT_EQ(grey.PixelFormat(), px8g);
}

TEST(FormatConversion, PlatformBitmapsToRgbAndCopies)
{
    TBitmap bits;
    bits.SetPixelFormat(pf1bit);
    bits.SetSize(10, 2);
    bits.ScanLine(0)[0] = 0xFF;
    bits.ScanLine(0)[1] = 0x80;
    TBitmap rgb;
    TPxProgressRec p;
    PxBilevelBitmapToRGB(bits, rgb, p);
    ASSERT_EQ(rgb.PixelFormat(), pf24bit);
    ASSERT_EQ(rgb.Width(), 10);
    ASSERT_EQ(rgb.Height(), 2);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(rgb.ScanLine(0)[x * 3], 255) << x;
    EXPECT_EQ(rgb.ScanLine(0)[27], 0);
    EXPECT_EQ(rgb.ScanLine(1)[0], 0);

    // Copies keep size, format, palette and pixels.
    TBitmap indexed;
    indexed.SetPixelFormat(pf8bit);
    indexed.SetSize(5, 3);
    std::vector<TColor> pal(256, TColor(0));
    pal[7] = TColor(0x123456);
    indexed.SetPalette(pal);
    indexed.ScanLine(2)[4] = 7;
    TBitmap into;
    into.SetPixelFormat(pf24bit);
    into.SetSize(50, 50);
    PxCopyVclBitmapInto(indexed, into);
    EXPECT_EQ(into.PixelFormat(), pf8bit);
    EXPECT_EQ(into.Width(), 5);
    EXPECT_EQ(into.Height(), 3);
    EXPECT_EQ(into.ScanLine(2)[4], 7);
    EXPECT_EQ(into.Palette()[7], TColor(0x123456));
    const auto copy = PxCopyVclBitmap(rgb);
    ASSERT_EQ(copy->Width(), 10);
    EXPECT_EQ(0, std::memcmp(copy->ScanLine(0), rgb.ScanLine(0), 30));

    TBitmap empty;
    empty.SetPixelFormat(pf24bit);
    PxCopyVclBitmapInto(empty, into);
    EXPECT_EQ(into.Width(), 1);
    EXPECT_EQ(into.Height(), 1);
    EXPECT_EQ(into.PixelFormat(), pf24bit);
}

TEST(HoughSkew, ParameterChecksAndBlankPage)
{
    TPxBitmap page;
    DrawPage(page, 200, 150, 0);
    TPxProgressRec p;
    EXPECT_EQ(PxHoughSkew(page, p, 30, 0.05, TPxPath::Fast), 0); // step below 0.1
    EXPECT_EQ(PxHoughSkew(page, p, 181, 0.1), 0);
    EXPECT_EQ(PxHoughSkew(page, p, -1, 0.1), 0);
    EXPECT_EQ(PxHoughSkew(page, p, 30, 1.5), 0);
    EXPECT_EQ(PxHoughSkew(page, p, 30, std::nan("")), 0);
    TPxBitmap grey(10, 10, px8g);
    EXPECT_EQ(PxHoughSkew(grey, p, 30, 0.1), 0);
    TPxBitmap white(64, 64, px1g);
    white.Fill(TPxRGB{255, 255, 255});
    std::vector<int> seen;
    p.OnProgress = [&](void *, int v) { seen.push_back(v); };
    EXPECT_EQ(PxHoughSkew(white, p, 30, 0.1), -90);
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 63 * 100 / 64);
    // A black 2 x 2 picture: corner votes that fall outside the accumulator
    // are dropped.
    TPxBitmap tiny(2, 2, px1g);
    EXPECT_NO_THROW(PxHoughSkew(tiny, p, 180, 0.1));
}

TEST(HoughSkew, DrawnAnglesAreFound)
{
    struct Case {
        double Angle, Precision;
        int Range;
        double Tolerance;
    };
    const Case cases[] = {
        {0.0, 0.1, 30, 0.1},
        {5.0, 0.1, 30, 0.1},
        {-7.3, 0.1, 30, 0.1},
        {4.0, 0.37, 30, 1.0 / 3},  // steps of a third of a degree
        {12.0, 1.0, 40, 1.0},
    };
    // Lines of 800 pixels resolve angles to about a tenth of a degree.
    for (const Case &c : cases) {
        TPxBitmap page;
        DrawPage(page, 800, 300, c.Angle);
        TPxProgressRec p;
        const double fast = PxHoughSkew(page, p, c.Range, c.Precision, TPxPath::Fast);
        EXPECT_NEAR(fast, c.Angle, c.Tolerance + 1e-9) << c.Angle;
        EXPECT_EQ(fast, PxHoughSkew(page, p, c.Range, c.Precision, TPxPath::Reference)) << c.Angle;
        if (c.Precision == 0.37) {
            EXPECT_NEAR(fast * 3, std::round(fast * 3), 1e-9);
        }
    }
    // Results stay within -Range / 2 .. Range / 2 - step.
    TPxBitmap steep;
    DrawPage(steep, 400, 300, 25.0);
    TPxProgressRec p;
    const double a = PxHoughSkew(steep, p, 30, 0.1);
    EXPECT_GE(a, -15.0);
    EXPECT_LE(a, 14.9 + 1e-9);
}

TEST(DetectSkew, PreparedPicturesOfEachKind)
{
    TPxBitmap page;
    DrawPage(page, 900, 500, 3.0, 30, 4);
    TPxBitmap rgb;
    TPxProgressRec p;
    PxBilevelToRGB24(page, rgb, p);
    struct Case {
        const TPxBitmap *Picture;
        int ResampleWidth;
        bool EdgeDetect;
    };
    const Case cases[] = {
        {&page, 0, false}, {&page, 0, true}, {&page, 300, false}, {&page, 300, true},
        {&rgb, 900, true}, {&rgb, 300, false},
    };
    for (const Case &c : cases) {
        const double a = PxDetectSkew(*c.Picture, c.ResampleWidth, 30, 0.1, c.EdgeDetect);
        EXPECT_NEAR(a, 3.0, 0.1 + 1e-9) << int(c.Picture->PixelFormat()) << " " << c.ResampleWidth << " "
                                  << c.EdgeDetect;
    }
    TPxBitmap grey(50, 50, px8g);
    EXPECT_EQ(PxDetectSkew(grey, 0, 30, 0.1, true), 0);
}

TEST(DetectSkew, ComponentMeasuresWithoutChangingThePicture)
{
    TPxBitmap page;
    DrawPage(page, 500, 360, 0.0, 30, 4);
    TPxBitmap before;
    before.Assign(page);
    TPixKitProc proc;
    proc.SetAttachedPxBitmap(&page);
    proc.AutoUndo = true;
    std::vector<int> seen;
    int finished = 0;
    proc.OnProgress = [&](void *, int v) { seen.push_back(v); };
    proc.OnFinishWork = [&](TPixKitProc *) { ++finished; };
    EXPECT_NEAR(proc.DetectSkewAngle(300, 30, 0.1, true), 0.0, 0.1);
    EXPECT_TRUE(PxBitmapsEqual(page, before));
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_EQ(finished, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);

    TPixKitProc empty;
    empty.SetAttachedPxBitmap(nullptr);
    EXPECT_EQ(empty.DetectSkewAngle(300, 30, 0.1, true), 0);
}

TEST(FormatConversion, FastPathsMatchReference)
{
    TPxBitmap rgb;
    FillRandom24(rgb, 517, 301, 21);
    TPxBitmap d1, d2;
    d1.Assign(rgb);
    d2.Assign(rgb);
    std::vector<int> s1, s2;
    TPxProgressRec p1, p2;
    p1.OnProgress = [&](void *, int v) { s1.push_back(v); };
    p2.OnProgress = [&](void *, int v) { s2.push_back(v); };
    PxDitherToBilevel(d1, p1, TPxPath::Fast);
    PxDitherToBilevel(d2, p2, TPxPath::Reference);
    EXPECT_TRUE(PxBitmapsEqual(d1, d2));
    EXPECT_EQ(s1, s2);
    TPxBitmap e1, e2;
    PxBilevelToRGB24(d1, e1, p1, TPxPath::Fast);
    PxBilevelToRGB24(d1, e2, p2, TPxPath::Reference);
    EXPECT_TRUE(PxBitmapsEqual(e1, e2));
    TPxBitmap t1, t2;
    t1.Assign(rgb);
    t2.Assign(rgb);
    PxThresholdToBilevel(t1, -2, p1, TPxPath::Fast);
    PxThresholdToBilevel(t2, -2, p2, TPxPath::Reference);
    EXPECT_TRUE(PxBitmapsEqual(t1, t2));
}

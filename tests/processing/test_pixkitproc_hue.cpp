// Hue, saturation and value shifts, grey, tone workers, histograms, average
// colour and equalisation.
#include "processing/imageproc/pixkitproc.h"
#include "platform/icc/CmykProfile.h"
#include "processing/imageproc/pixkitproc_hue.h"
#include "tests/processing/test_pixkitproc_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace pxtest;

namespace {

enum class TOp { HSL, HSV };

struct TShiftCase {
    TOp Op;
    int Hue, Sat, Lum;
    TPxRGB In, Out; // blue, green, red
};

// One pixel through the component operation.
TPxRGB Shift(const TShiftCase &C)
{
    TPxBitmap b;
    FillSolid24(b, 2, 2, C.In);
    TPixKitProc proc;
    proc.SetAttachedPxBitmap(&b);
    if (C.Op == TOp::HSL)
        proc.HSLvar(C.Hue, C.Sat, C.Lum);
    else
        proc.HSVvar(C.Hue, C.Sat, C.Lum);
    return Pixel24(b, 1, 1);
}

} // namespace

TEST(PixKitProcHue, ShiftTable)
{
    const TPxRGB red{0, 0, 255}, cyan{255, 255, 0}, grey128{128, 128, 128};
    const std::vector<TShiftCase> cases = {
        // HSL: grey comes back exactly; a half turn of red is cyan.
        {TOp::HSL, 0, 0, 0, grey128, grey128},
        {TOp::HSL, 0, 0, 0, TPxRGB{37, 37, 37}, TPxRGB{37, 37, 37}},
        {TOp::HSL, 180, 0, 0, red, cyan},
        {TOp::HSL, -180, 0, 0, red, cyan},
        {TOp::HSL, 120, 0, 0, red, TPxRGB{0, 255, 0}},
        // No saturation: grey at the pixel's lightness ((255 + 0) / 2 -> 128).
        {TOp::HSL, 0, -100, 0, red, grey128},
        {TOp::HSL, 0, 0, 100, TPxRGB{12, 200, 90}, TPxRGB{255, 255, 255}},
        {TOp::HSL, 0, 0, -100, TPxRGB{12, 200, 90}, TPxRGB{0, 0, 0}},
        // Whole turns beyond one wrap as well.
        {TOp::HSL, 180 + 720, 0, 0, red, cyan},
        // HSV: every channel through the 0..99 scale: 128 -> 50 -> 129.
        {TOp::HSV, 0, 0, 0, grey128, TPxRGB{129, 129, 129}},
        {TOp::HSV, 0, 0, 0, red, red},
        // H 0 + 400 wraps to 40: sector 0, f 40, t = 99 - 99 x 99 x 20 div 5940 = 66 -> 170.
        {TOp::HSV, 400, 0, 0, red, TPxRGB{0, 170, 255}},
        {TOp::HSV, 40, 0, 0, red, TPxRGB{0, 170, 255}},
        {TOp::HSV, 40 - 720, 0, 0, red, TPxRGB{0, 170, 255}},
        {TOp::HSV, 120, 0, 0, red, TPxRGB{0, 255, 0}},
        {TOp::HSV, 0, -99, 0, red, TPxRGB{255, 255, 255}},
        {TOp::HSV, 0, 0, -99, red, TPxRGB{0, 0, 0}},
        {TOp::HSV, 0, 0, 1000, TPxRGB{0, 0, 100}, TPxRGB{0, 0, 255}},
    };
    for (const TShiftCase &c : cases)
        EXPECT_EQ(Shift(c), c.Out) << (c.Op == TOp::HSL ? "HSL " : "HSV ") << c.Hue << "," << c.Sat << ","
                                   << c.Lum << " of " << c.In;
}

TEST(PixKitProcHue, ModelConversions)
{
    double h, s, l;
    PxRGBToHSL(TPxRGB{0, 255, 0}, h, s, l); // green
    EXPECT_DOUBLE_EQ(h, 1.0 / 3);
    EXPECT_DOUBLE_EQ(s, 1);
    EXPECT_DOUBLE_EQ(l, 0.5);
    PxRGBToHSL(TPxRGB{255, 0, 255}, h, s, l); // magenta: negative h gets a turn
    EXPECT_DOUBLE_EQ(h, 5.0 / 6);
    TPxRGB c;
    PxHSLToRGB(c, 2.0 / 3, 1, 0.5);
    EXPECT_EQ(c, (TPxRGB{255, 0, 0}));
    PxHSLToRGB(c, 0, 3, -1); // clamped
    EXPECT_EQ(c, (TPxRGB{0, 0, 0}));

    int H, S, V;
    PxRGBToHSV(TPxRGB{0, 0, 0}, H, S, V);
    EXPECT_EQ((std::vector<int>{H, S, V}), (std::vector<int>{0, 0, 0}));
    PxRGBToHSV(TPxRGB{255, 0, 255}, H, S, V); // magenta
    EXPECT_EQ((std::vector<int>{H, S, V}), (std::vector<int>{300, 99, 99}));
    PxHSVToRGB(c, 360, 99, 99);
    EXPECT_EQ(c, (TPxRGB{0, 0, 255}));
    PxHSVToRGB(c, -60, 150, 99);
    EXPECT_EQ(c, (TPxRGB{255, 0, 255}));
    int mx, mn;
    PxMaxMin3(4, -2, 9, mx, mn);
    EXPECT_EQ(mx, 9);
    EXPECT_EQ(mn, -2);
}

// The banded workers against the per-pixel conversions, with their progress.
TEST(PixKitProcHue, WorkersMatchThePerPixelModels)
{
    TPxBitmap src;
    FillRandom24(src, 97, 61, 11);
    TPxBitmap hsl, hsv;
    hsl.Assign(src);
    hsv.Assign(src);
    std::vector<int> progress;
    PxAdjustHSL(hsl, 77, -13, 9, 3, 2, 90, 60, [&](void *, int p) { progress.push_back(p); });
    PxAdjustHSV(hsv, -130, 20, -7, 3, 2, 500, 500);
    ASSERT_EQ(progress.size(), 58u);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);
    EXPECT_EQ(progress.back(), int(58 * (100 / 57.5)));
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            TPxRGB c = Pixel24(src, x, y), a = c, b = c;
            if (x >= 3 && x < 90 && y >= 2 && y < 60) {
                double h, s, l;
                PxRGBToHSL(c, h, s, l);
                PxHSLToRGB(a, h + 77 / 360.0, s - 0.13, l + 0.09);
            }
            if (x >= 3 && y >= 2) {
                int H, S, V;
                PxRGBToHSV(c, H, S, V);
                PxHSVToRGB(b, H - 130, S + 20, V - 7);
            }
            ASSERT_EQ(Pixel24(hsl, x, y), a) << x << "," << y;
            ASSERT_EQ(Pixel24(hsv, x, y), b) << x << "," << y;
        }
}

TEST(PixKitProcHue, GreyAndToneWorkers)
{
    TPxBitmap b;
    FillSolid24(b, 2, 1, TPxRGB{0, 0, 255});
    SetPixel24(b, 1, 0, TPxRGB{255, 255, 255});
    PxConvertToGray(b, 0, 0, 2, 1);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{53, 53, 53}));
    EXPECT_EQ(Pixel24(b, 1, 0), (TPxRGB{255, 255, 255}));

    FillSolid24(b, 2, 1, TPxRGB{0, 0, 255});
    PxConvertRectToGray(b, 1, 0, 2, 1);
    EXPECT_EQ(Pixel24(b, 1, 0), (TPxRGB{85, 85, 85}));
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{0, 0, 255}));

    FillSolid24(b, 1, 1, TPxRGB{250, 150, 50});
    PxThresholdChannels(b, 0, 0, TPxRGB{100, 100, 100}, TPxRGB{200, 200, 200}, TPxRGB{0, 0, 0},
                        TPxRGB{255, 255, 255}, 1, 1);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{255, 150, 0}));
    PxThresholdChannels(b, 0, 0, TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}, TPxRGB{9, 9, 9}, TPxRGB{9, 9, 9}, 1, 1);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{255, 150, 0}));

    // Contrast +10 doubles the distance from the pivot; -100 flattens to it.
    FillSolid24(b, 1, 1, TPxRGB{100, 140, 200});
    PxAdjustContrast(b, 10, 128, 128, 128, 0, 0, 1, 1);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{72, 152, 255}));
    PxAdjustContrast(b, -100, 10, 20, 30, 0, 0, 1, 1);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{30, 20, 10}));

    FillSolid24(b, 1, 1, TPxRGB{100, 140, 200});
    PxAdjustContrast(b, INT_MAX, 128, 128, INT_MIN, 0, 0, 1, 1); // saturates, no overflow
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{255, 255, 255}));
    PxAdjustContrast(b, INT_MIN, 0, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{0, 0, 0}));

    FillSolid24(b, 1, 1, TPxRGB{100, 140, 200});
    PxOffsetChannels(b, 100, -200, 5, 0, 0, 1, 1);
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{105, 0, 255}));

    // Workers leave other formats and empty rectangles alone, without progress.
    int calls = 0;
    const TPxProgressEvent count = [&](void *, int) { ++calls; };
    TPxBitmap grey(2, 2, px8g);
    grey.Fill(TPxRGB{7, 7, 7});
    PxAdjustHSL(grey, 90, 0, 0, 0, 0, 2, 2, count);
    PxConvertToGray(grey, 0, 0, 2, 2, count);
    EXPECT_EQ(grey.ScanLine(0)[0], 7);
    FillSolid24(b, 3, 3, TPxRGB{1, 2, 3});
    PxAdjustHSV(b, 90, 0, 0, 2, 2, 2, 3, count);
    PxHistEqualize(b, 0, 5, TPxRGB{}, TPxRGB{9, 9, 9}, 3, 9, count);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Pixel24(b, 2, 2), (TPxRGB{1, 2, 3}));
}

TEST(PixKitProcHue, ConvertToGrayOnAnotherFormatOnlyRecordsAndReports)
{
    TPxBitmap b(3, 3, px8g);
    b.Fill(TPxRGB{40, 40, 40});
    TPixKitProc proc;
    proc.AutoUndo = true;
    proc.SetAttachedPxBitmap(&b);
    int finished = 0;
    proc.OnFinishWork = [&](TPixKitProc *) { ++finished; };
    proc.ConvertToGray();
    EXPECT_EQ(b.PixelFormat(), px8g);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions()[0], "ConvertToGray");
}

TEST(PixKitProcHue, HistEqualize)
{
    TPxBitmap src, b;
    FillRandom24(src, 16, 16, 21);
    TPixKitProc proc;
    proc.SetAttachedPxBitmap(&b);
    for (const auto &[lo, hi] : std::vector<std::pair<TPxRGB, TPxRGB>>{
             {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}}, {TPxRGB{1, 1, 1}, TPxRGB{0, 0, 0}}}) {
        b.Assign(src);
        proc.HistEqualize(lo, hi);
        EXPECT_EQ(Rows(b), Rows(src));
    }
    // Lo 55 stretches 55..255 over 0..255; Hi 128 then doubles (saturating).
    FillSolid24(b, 2, 1, TPxRGB{55, 155, 255});
    proc.HistEqualize(TPxRGB{55, 55, 55}, TPxRGB{128, 255, 255});
    // blue 55 -> 0; green 155 -> 128 (127.5 to even); red 255 -> 255.
    EXPECT_EQ(Pixel24(b, 0, 0), (TPxRGB{0, 128, 255}));
    proc.HistEqualize(TPxRGB{255, 255, 255}, TPxRGB{255, 128, 255});
    // Lo 255 leaves a range of 0, taken as 1: every level below 255 goes to 0.
    EXPECT_EQ(Pixel24(b, 0, 0).b, 0);
}

// Reference: the in-place equalisation read straight from the picture.
static void NaiveAutoEqualize(TPxBitmap &B)
{
    const int w = B.Width(), h = B.Height();
    TPxColorHistogram hist;
    PxComputeHistogram(B, hist, 0, 0, w, h);
    const double avg = double(w) * h / 256;
    uint8_t left[256], right[256];
    int j = 0;
    double s = 0;
    for (int i = 0; i < 256; ++i) {
        left[i] = PxClampByte(j);
        s += hist[size_t(i)].Gray;
        while (s > avg) {
            s -= avg;
            ++j;
        }
        right[i] = PxClampByte(j);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int n[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const TPxRGB c = Pixel24(B, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
                    n[0] += c.b;
                    n[1] += c.g;
                    n[2] += c.r;
                }
            const TPxRGB p = Pixel24(B, x, y);
            const TPxRGB nm{uint8_t(n[0] / 9), uint8_t(n[1] / 9), uint8_t(n[2] / 9)};
            const int L = PxRGBToGray(p), M = PxRGBToGray(nm);
            const uint8_t *t = left[L] == right[L] ? left : M > right[L] ? right : M < left[L] ? left : nullptr;
            SetPixel24(B, x, y, t ? TPxRGB{t[p.b], t[p.g], t[p.r]} : nm);
        }
}

TEST(PixKitProcHue, HistAutoEqualize)
{
    // Small pictures go row by row, large ones in leaning tiles over the pool.
    for (auto [w, h] : std::vector<std::pair<int, int>>{
             {23, 17}, {1, 9}, {9, 1}, {2, 2}, {1, 1}, {331, 203}, {1500, 150}, {1, 70000}, {70000, 1}}) {
        TPxBitmap a, b;
        FillRandom24(a, w, h, uint32_t(w * 100 + h));
        // Narrow the levels so the tables matter.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                a.ScanLine(y)[x] = uint8_t(60 + a.ScanLine(y)[x] / 4);
        b.Assign(a);
        std::vector<int> progress, want;
        PxHistAutoEqualize(a, [&](void *, int p) { progress.push_back(p); });
        for (int i = 0; i < h; ++i)
            want.push_back(int((i + 1) * (100 / (h - 1 + 0.5))));
        NaiveAutoEqualize(b);
        EXPECT_EQ(Rows(a), Rows(b)) << w << "x" << h;
        EXPECT_EQ(progress, want) << w << "x" << h;
    }
    // One colour: its own neighbourhood mean, unchanged.
    TPxBitmap one;
    FillSolid24(one, 5, 4, TPxRGB{30, 90, 200});
    TPixKitProc proc;
    proc.SetAttachedPxBitmap(&one);
    proc.HistAutoEqualize();
    EXPECT_EQ(Pixel24(one, 2, 2), (TPxRGB{30, 90, 200}));
    EXPECT_EQ(Pixel24(one, 0, 0), (TPxRGB{30, 90, 200}));
}

TEST(PixKitProcHue, HistAutoEqualizeRectReadsUnchangedPixels)
{
    TPxBitmap a, b, whole;
    FillRandom24(a, 12, 10, 31);
    b.Assign(a);
    PxHistAutoEqualizeRect(a, 2, 3, 9, 8);
    // Outside the rectangle nothing changed.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            if (x < 2 || x >= 9 || y < 3 || y >= 8) {
                ASSERT_EQ(Pixel24(a, x, y), Pixel24(b, x, y));
            }
        }
    // Over the whole picture the result differs from the in-place one only
    // through the order of reading; pixel (0, 0) sees no new pixels either way.
    whole.Assign(b);
    PxHistAutoEqualizeRect(whole, 0, 0, 12, 10);
    PxHistAutoEqualize(b);
    EXPECT_EQ(Pixel24(whole, 0, 0), Pixel24(b, 0, 0));
}

TEST(PixKitProcHue, HistogramPerPixelFormat)
{
    const TPxPixelFormat formats[] = {px1g, px8p, px8g, px16g, px24RGB, px32f, pxCMYK, px48RGB, pxCIELab, px32RGB};
    for (TPxPixelFormat f : formats) {
        TPxBitmap src;
        FillRandom24(src, 9, 7, 41);
        src.SetPixelFormat(f);
        TPxBitmap expected;
        expected.Assign(src);
        expected.SetPixelFormat(px24RGB);
        TPxColorHistogram want{};
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const TPxRGB c = Pixel24(expected, x, y);
                ++want[c.r].R;
                ++want[c.g].G;
                ++want[c.b].B;
                ++want[size_t(PxRGBToGray(c))].Gray;
            }
        TPixKitProc proc;
        proc.SetAttachedPxBitmap(&src);
        TPxColorHistogram got;
        proc.GetHistogram(got);
        EXPECT_EQ(src.PixelFormat(), px24RGB) << int(f);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(got[size_t(i)].R, want[size_t(i)].R) << int(f) << " level " << i;
            ASSERT_EQ(got[size_t(i)].G, want[size_t(i)].G) << int(f) << " level " << i;
            ASSERT_EQ(got[size_t(i)].B, want[size_t(i)].B) << int(f) << " level " << i;
            ASSERT_EQ(got[size_t(i)].Gray, want[size_t(i)].Gray) << int(f) << " level " << i;
        }
    }
    // Without conversion another format gives nothing and is left alone.
    TPxBitmap grey(4, 4, px8g);
    TPixKitProc proc;
    proc.AutoConvertFormat = false;
    proc.SetAttachedPxBitmap(&grey);
    TPxColorHistogram h{};
    h[3].G = 5;
    proc.GetHistogram(h);
    EXPECT_EQ(h[3].G, 5);
    EXPECT_EQ(grey.PixelFormat(), px8g);
}

TEST(PixKitProcHue, HistogramInsideTheSelection)
{
    TFakeView view;
    FillSolid24(view.Picture, 5, 5, TPxRGB{0, 0, 0});
    SetPixel24(view.Picture, 2, 2, TPxRGB{10, 20, 30});
    view.SelectRect(8, 1, 1, 4, 4, 40); // a soft mask counts every value above 0
    view.Mask.SetPixel(1, 1, 0);
    TPixKitProc proc;
    proc.SetAttachedPixKit(&view);
    TPxColorHistogram h;
    proc.GetHistogram(h);
    EXPECT_EQ(h[0].R, 7);
    EXPECT_EQ(h[30].R, 1);
    EXPECT_EQ(h[20].G, 1);
    EXPECT_EQ(h[10].B, 1);
    EXPECT_EQ(h[size_t(PxRGBToGray(30, 20, 10))].Gray, 1);
    EXPECT_EQ(proc.UndoCount(), 0);
}

TEST(PixKitProcHue, AverageColourPerFormat)
{
    const TCmykProfileOff Formulas; // CMYK cases by the formulas
    struct TCase {
        TPxPixelFormat Format;
        std::vector<uint8_t> Pixel; // bytes of one pixel, repeated over a 3 x 2 picture
        int R, G, B;
    };
    auto word = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    std::vector<uint8_t> w48;
    for (uint16_t v : {uint16_t(65535), uint16_t(32768), uint16_t(0)})
        for (uint8_t byte : word(v))
            w48.push_back(byte);
    float f = 0.5f;
    std::vector<uint8_t> fbytes(4);
    std::memcpy(fbytes.data(), &f, 4);
    std::vector<uint8_t> lab(3);
    PxRGBToCIELab(TPxRGB{0, 0, 255}, lab.data());
    const TPxRGB labRed = PxCIELabToRGB(lab.data());
    const std::vector<TCase> cases = {
        {px8g, {77}, 77, 77, 77},
        {px16g, word(65535), 255, 255, 255},
        {px16g, word(32768), 127, 127, 127},
        {px24RGB, {1, 2, 3}, 3, 2, 1},
        {px32RGB, {255, 0, 0, 9}, 0, 0, 255}, // blue, green, red, pad
        {px32f, fbytes, 127, 127, 127},
        {pxCMYK, {255, 128, 0, 255}, 255, 128, 0},
        {pxCMYK, {255, 255, 255, 51}, 51, 51, 51},
        {px48RGB, w48, 255, 127, 0},
        {pxCIELab, lab, labRed.r, labRed.g, labRed.b},
    };
    for (const TCase &c : cases) {
        TPxBitmap b(3, 2, c.Format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::memcpy(b.ScanLine(y) + x * c.Pixel.size(), c.Pixel.data(), c.Pixel.size());
        int r, g, bl;
        PxAverageRGB(b, r, g, bl);
        EXPECT_EQ((std::vector<int>{r, g, bl}), (std::vector<int>{c.R, c.G, c.B})) << int(c.Format);
    }
    // Sums per row div width, then div height: 1-bit 3 of 4 set in row 0.
    TPxBitmap bits(4, 2, px1g);
    bits.ScanLine(0)[0] = 0xE0;
    int r, g, bl;
    PxAverageRGB(bits, r, g, bl);
    EXPECT_EQ(r, (255 * 3 / 4 + 0) / 2);
    // Palette colours; an index past the palette is black.
    TPxBitmap pal(2, 1, px8p);
    pal.SetPaletteLength(1);
    pal.Palette()[0] = TPxRGB{0, 100, 200};
    pal.ScanLine(0)[1] = 5;
    PxAverageRGB(pal, r, g, bl);
    EXPECT_EQ((std::vector<int>{r, g, bl}), (std::vector<int>{100, 50, 0}));
    // Empty pictures.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}, {0, 0}}) {
        TPxBitmap e(w, h, px24RGB);
        PxAverageRGB(e, r, g, bl);
        EXPECT_EQ((std::vector<int>{r, g, bl}), (std::vector<int>{128, 128, 128}));
    }
    // Out-of-range float samples count as the nearest end.
    TPxBitmap fl(2, 1, px32f);
    const float odd[2] = {-3.0f, std::numeric_limits<float>::quiet_NaN()};
    std::memcpy(fl.ScanLine(0), odd, 8);
    PxAverageRGB(fl, r, g, bl);
    EXPECT_EQ(r, 0);
}

TEST(PixKitProcHue, SmallHelpers)
{
    EXPECT_EQ(PxCeil(1.2L), 2);
    EXPECT_EQ(PxCeil(-1.2L), -1);
    EXPECT_EQ(PxCeil(3.0L), 3);
    EXPECT_EQ(PxFloor(-1.2L), -2);
    EXPECT_EQ(PxFloor(1.8L), 1);
    EXPECT_EQ(PxFloor(1e30L), INT_MAX);
    EXPECT_EQ(PxMakeRGBA(1, 2, 3, 4), 0x04030201u);
    EXPECT_EQ(PxRGBToTColor(0x00112233u), TColor(0x00332211));
    EXPECT_EQ(PxTColorToRGB(clRed), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(PxTColorToRGBA(RGB(1, 2, 3), 9), 0x09010203u);
    EXPECT_EQ(PxClampInt(5, 0, 3), 3);
    EXPECT_EQ(PxClampInt(-5, 0, 3), 0);
    EXPECT_EQ(PxClampByte(300), 255);
    EXPECT_EQ(PxClampByte(-1), 0);
    EXPECT_TRUE(PxSameRGB(0xFF123456u, 0x00123456u));
    int x1 = 5, y1 = 1, x2 = 2, y2 = 4;
    PxOrderRect(x1, y1, x2, y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{2, 1, 5, 4}));
    EXPECT_NEAR(double(PxArcCos(0.0L)), M_PI / 2, 1e-12);
    EXPECT_NEAR(double(PxArcSin(1.0L)), M_PI / 2, 1e-12);
}

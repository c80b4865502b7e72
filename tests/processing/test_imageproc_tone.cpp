// Colour and tone operations, neighbourhood filters and automatic enhancement.
#include "processing/imageproc/autoenhance.h"
#include "tests/common/PxTestColors.h"
#include "processing/imageproc/neighbourhood.h"
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/tone.h"
#include "tests/processing/test_pixkitproc_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <set>

using namespace pxtest;

namespace {

using PxTestColors::Grey;

// One pixel through a worker.
template <class F> TPxRGB One(const TPxRGB &C, F Worker)
{
    TPxBitmap b;
    FillSolid24(b, 1, 1, C);
    Worker(b);
    return Pixel24(b, 0, 0);
}

// Horizontal grey ramp From..To.
void Ramp(TPxBitmap &B, int W, int H, int From, int To)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            SetPixel24(B, x, y, Grey(From + (To - From) * x / std::max(1, W - 1)));
}

} // namespace

TEST(ToneOperations, GammaTable)
{
    struct Case {
        int Channels;
        double Gamma;
        TPxRGB In, Out;
    };
    const Case cases[] = {
        {7, 1.0, PxMakeRGB(64, 128, 200), PxMakeRGB(64, 128, 200)},
        {7, 2.0, PxMakeRGB(64, 0, 255), PxMakeRGB(128, 0, 255)},
        {1, 2.0, PxMakeRGB(64, 64, 64), PxMakeRGB(128, 64, 64)}, // red only
        {6, 2.0, PxMakeRGB(64, 64, 64), PxMakeRGB(64, 128, 128)},
        {0, 2.0, PxMakeRGB(64, 64, 64), PxMakeRGB(64, 64, 64)},
        {7, 0.5, PxMakeRGB(128, 128, 128), PxMakeRGB(64, 64, 64)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(One(c.In, [&](TPxBitmap &B) { PxGammaCorrect24(B, c.Channels, nullptr, c.Gamma); }), c.Out)
            << c.Channels << " " << c.Gamma;
    // 48-bit words red, green, blue.
    TPxBitmap w(1, 1, px48RGB);
    auto *p = reinterpret_cast<uint16_t *>(w.ScanLine(0));
    p[0] = p[1] = p[2] = 16384;
    PxGammaCorrect48(w, 1, nullptr, 2.0);
    EXPECT_EQ(p[0], uint16_t(std::nearbyint(std::sqrt(16384 / 65535.0) * 65535)));
    EXPECT_EQ(p[1], 16384);
}

TEST(ToneOperations, TintRotation)
{
    for (int v : {0, 77, 255})
        EXPECT_EQ(One(Grey(v), [](TPxBitmap &B) { PxAdjustTint(B, 0, nullptr); }), Grey(v));
    // 180 degrees swaps the sign of both colour differences.
    const TPxRGB in = PxMakeRGB(180, 100, 60);
    const TPxRGB out = One(in, [](TPxBitmap &B) { PxAdjustTint(B, 180, nullptr); });
    auto y = [](const TPxRGB &C) { return (30 * C.r + 59 * C.g + 11 * C.b) / 100.0; };
    auto cr = [](const TPxRGB &C) { return (70 * C.r - 59 * C.g - 11 * C.b) / 100.0; };
    auto cb = [](const TPxRGB &C) { return (-30 * C.r - 59 * C.g + 89 * C.b) / 100.0; };
    EXPECT_NEAR(y(out), y(in), 1.5);
    EXPECT_NEAR(cr(out), -cr(in), 2);
    EXPECT_NEAR(cb(out), -cb(in), 2);
}

TEST(ToneOperations, WhiteBalances)
{
    // Blue averaging half of red doubles; red stays; an all-black channel keeps factor 1.
    TPxBitmap b;
    FillSolid24(b, 4, 2, PxMakeRGB(200, 0, 100));
    SetPixel24(b, 0, 0, PxMakeRGB(160, 0, 80));
    PxGrayWorldBalance(b, nullptr);
    EXPECT_EQ(Pixel24(b, 1, 1), PxMakeRGB(200, 0, 200));
    EXPECT_EQ(Pixel24(b, 0, 0), PxMakeRGB(160, 0, 160));
    TPxBitmap black;
    FillSolid24(black, 3, 3, Grey(0));
    PxGrayWorldBalance(black, nullptr);
    EXPECT_EQ(Pixel24(black, 1, 1), Grey(0));

    // Without bright low-saturation pixels nothing changes.
    TPxBitmap dark;
    FillRandom24(dark, 10, 10, 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            dark.ScanLine(y)[x] /= 2;
    TPxBitmap before;
    before.Assign(dark);
    PxAutoWhiteBalance(dark, nullptr);
    EXPECT_EQ(Rows(dark), Rows(before));
    // A slightly warm white becomes white; the rest scales with it.
    TPxBitmap w;
    FillSolid24(w, 4, 4, PxMakeRGB(240, 236, 232));
    SetPixel24(w, 0, 0, PxMakeRGB(120, 118, 116));
    PxAutoWhiteBalance(w, nullptr);
    for (uint8_t v : {Pixel24(w, 1, 1).r, Pixel24(w, 1, 1).g, Pixel24(w, 1, 1).b})
        EXPECT_NEAR(v, 255, 1);
    for (uint8_t v : {Pixel24(w, 0, 0).r, Pixel24(w, 0, 0).g, Pixel24(w, 0, 0).b})
        EXPECT_NEAR(v, 127, 1);
}

TEST(ToneOperations, RedEyes)
{
    auto fix = [](const TPxRGB &C) { return One(C, [](TPxBitmap &B) { PxRemoveRedEyes(B, 0, 0, 1, 1); }); };
    EXPECT_EQ(fix(Grey(255)), Grey(255));
    EXPECT_EQ(fix(PxMakeRGB(255, 0, 0)), Grey(0));
    EXPECT_EQ(fix(PxMakeRGB(40, 200, 30)), PxMakeRGB(40, 200, 30));
    const TPxRGB eye = fix(PxMakeRGB(200, 60, 60)); // r = 200 / 120 = 1.67: m = 0.275
    EXPECT_EQ(eye, PxMakeRGB(15, 46, 32));
    EXPECT_EQ(fix(PxMakeRGB(255, 102, 102)), PxMakeRGB(88, 85, 69)); // r = 1.25: o = 0.3452

    // Only the rectangle; the paths agree.
    TPxBitmap a, b;
    FillRandom24(a, 30, 20, 8);
    b.Assign(a);
    PxRemoveRedEyes(a, 3, 2, 25, 18, {}, nullptr, TPxPath::Reference);
    PxRemoveRedEyes(b, 3, 2, 25, 18, {}, nullptr, TPxPath::Fast);
    EXPECT_EQ(Rows(a), Rows(b));
}

TEST(NeighbourhoodFilters, Sharpen)
{
    TPxBitmap b;
    FillRandom24(b, 12, 9, 1);
    TPxBitmap before;
    before.Assign(b);
    PxSharpen(b, 0, 0, 12, 9, 0, 4);
    EXPECT_EQ(Rows(b), Rows(before));
    PxSharpen(b, 0, 0, 12, 9, 10, 1); // the mean is 0: every channel doubles
    for (int x = 0; x < 12; ++x) {
        const TPxRGB o = Pixel24(before, x, 4), n = Pixel24(b, x, 4);
        EXPECT_EQ(n.g, std::min(255, 2 * o.g));
    }
    // Local mean without the own row and column: 3 x 3 block, corners only.
    TPxBitmap c;
    FillSolid24(c, 3, 3, Grey(100));
    SetPixel24(c, 0, 0, Grey(40));
    SetPixel24(c, 1, 1, Grey(120));
    PxSharpen(c, 1, 1, 2, 2, 10, 2); // mean (40 + 3 x 100) / 4 = 85
    EXPECT_EQ(Pixel24(c, 1, 1), Grey(155));
    EXPECT_EQ(Pixel24(c, 0, 0), Grey(40)); // outside the rectangle

    TPxBitmap r, f;
    FillRandom24(r, 40, 30, 6);
    f.Assign(r);
    PxSharpen(r, 2, 3, 35, 28, 14, 4, {}, nullptr, TPxPath::Reference);
    PxSharpen(f, 2, 3, 35, 28, 14, 4, {}, nullptr, TPxPath::Fast);
    EXPECT_EQ(Rows(r), Rows(f));
}

TEST(NeighbourhoodFilters, Sobel)
{
    TPxBitmap b;
    FillSolid24(b, 10, 8, PxMakeRGB(30, 60, 90));
    PxSobel(b, nullptr, {}, true);
    EXPECT_EQ(b.PixelFormat(), px24RGB);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel24(b, x, y), Grey(0));
    // Diagonal black-to-white step: large, never wrapped.
    TPxBitmap d(12, 12, px24RGB);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            SetPixel24(d, x, y, Grey(x > y ? 255 : 0));
    TPxBitmap ref;
    ref.Assign(d);
    PxSobel(d, nullptr);
    EXPECT_EQ(d.PixelFormat(), px8g);
    EXPECT_EQ(d.ScanLine(5)[6], 255); // sqrt(3 x 255)^2 x 2) / 4 = 270 -> 255
    EXPECT_EQ(d.ScanLine(0)[6], 0);   // the outer rows stay 0
    EXPECT_EQ(d.ScanLine(8)[2], 0);
    PxSobel(ref, nullptr, {}, false, TPxPath::Reference);
    EXPECT_EQ(Rows(ref), Rows(d));

    // The operation fires no finish events.
    TPixKitProc proc;
    TPxBitmap p;
    FillRandom24(p, 10, 10, 2);
    proc.SetAttachedPxBitmap(&p);
    int finished = 0;
    proc.OnFinishWork = [&](TPixKitProc *) { ++finished; };
    proc.Sobel();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(p.PixelFormat(), px8g);
}

TEST(NeighbourhoodFilters, Wallis)
{
    TPxBitmap b;
    FillRandom24(b, 100, 80, 12);
    PxWallisFilter(b, 2, 2, 50, 50, 50, 10, 50, true);
    std::set<int> values;
    for (uint8_t v : Rows(b))
        values.insert(v);
    EXPECT_EQ(values, (std::set<int>{0, 255}));

    // A uniform picture: m = L, s = 1, the lightness moves to 0.1 x 0.5 + 0.9 x L.
    TPxBitmap u;
    FillSolid24(u, 40, 30, Grey(51)); // L = 0.2
    std::vector<int> seen;
    PxWallisFilter(u, 2, 2, 50, 50, 50, 10, 50, false, [&](void *, int P) { seen.push_back(P); });
    EXPECT_EQ(Pixel24(u, 20, 15), Grey(int(std::nearbyint((0.05 + 0.9 * 0.2) * 255))));
    EXPECT_EQ(Pixel24(u, 0, 0), Pixel24(u, 20, 15));
    ASSERT_EQ(seen.size(), 60u);
    EXPECT_EQ(seen.front(), 1);
}

TEST(AutoEnhance, Ace)
{
    TPxBitmap u;
    FillSolid24(u, 90, 60, PxMakeRGB(120, 130, 140));
    PxAutoEnhanceACE(u, 60, 20, 25, 2);
    EXPECT_EQ(Pixel24(u, 45, 30), Grey(0));
    EXPECT_EQ(Pixel24(u, 89, 59), Grey(0));

    // Dark and bright ramps spread over the whole range; WorkWidth above the
    // width keeps the picture's size for the reduced copy.
    for (auto [from, to] : {std::pair{10, 60}, std::pair{190, 250}}) {
        TPxBitmap r;
        Ramp(r, 40, 6, from, to);
        PxAutoEnhanceACE(r, 100, 20, 25, 2);
        EXPECT_LE(Pixel24(r, 0, 3).g, 15) << from;
        EXPECT_GE(Pixel24(r, 39, 3).g, 240) << from;
    }
    TPxBitmap a, f;
    FillRandom24(a, 70, 40, 3);
    f.Assign(a);
    PxAutoEnhanceACE(a, 30, 20, 25, 2, {}, nullptr, TPxPath::Reference);
    PxAutoEnhanceACE(f, 30, 20, 25, 2, {}, nullptr, TPxPath::Fast);
    EXPECT_EQ(Rows(a), Rows(f));
}

TEST(AutoEnhance, RetinexScalesAndCoefficients)
{
    const auto s = PxRetinexSigmas(3, 2, 200);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_DOUBLE_EQ(s[0], 2);
    EXPECT_NEAR(s[1], 68.67, 0.01);
    EXPECT_NEAR(s[2], 135.33, 0.01);
    EXPECT_EQ(PxRetinexSigmas(1, 0, 200), std::vector<double>{100});
    TPxRecursiveGauss a, b;
    PxRecursiveGaussCoeffs(a, 0.5f);
    PxRecursiveGaussCoeffs(b, 0.2f);
    EXPECT_NEAR(a.B, b.B, 1e-5);
    EXPECT_NEAR(a.b1, b.b1, 1e-5);
    // A constant line stays (nearly) constant.
    std::vector<float> line(50, 7.0f), scratch(150);
    PxRecursiveGaussCoeffs(a, 5.0f);
    PxRecursiveGaussLine(line.data(), 50, 1, a, scratch.data());
    EXPECT_NEAR(line[0], 7.0f, 0.01f);
    EXPECT_NEAR(line[25], 7.0f, 0.01f);
}

TEST(AutoEnhance, Retinex)
{
    for (bool lum : {false, true}) {
        TPxBitmap u;
        FillSolid24(u, 30, 20, Grey(90));
        PxAutoEnhanceMSR(u, 1, 2, 1.8f, 1, lum);
        EXPECT_EQ(Pixel24(u, 15, 10), Grey(0)) << lum;
    }
    // A dark ramp is spread over the range.
    TPxBitmap r;
    Ramp(r, 60, 20, 5, 60);
    PxAutoEnhanceMSR(r, 3, 2, 1.8f, 200, false);
    EXPECT_LT(Pixel24(r, 0, 10).g, Pixel24(r, 59, 10).g);
    EXPECT_GE(Pixel24(r, 59, 10).g, 200);

    TPxBitmap a, f;
    FillRandom24(a, 50, 30, 5);
    f.Assign(a);
    PxAutoEnhanceMSR(a, 3, 0, 1.8f, 40, true, {}, nullptr, TPxPath::Reference);
    PxAutoEnhanceMSR(f, 3, 0, 1.8f, 40, true, {}, nullptr, TPxPath::Fast);
    EXPECT_EQ(Rows(a), Rows(f));
}

TEST(AutoEnhance, ComponentCaptions)
{
    TPixKitProc proc;
    TPxBitmap b;
    FillRandom24(b, 30, 30, 2);
    proc.SetAttachedPxBitmap(&b);
    proc.AutoUndo = true;
    proc.SetUndoLimit(20);
    proc.AutoImageEnhance1(60, 20, 25, 2);
    proc.AutoImageEnhance2(3, 2, 1.8, 200, true);
    proc.WhiteBalance_GrayWorld();
    proc.WhiteBalance_AutoWhite();
    proc.GammaCorrect(7, 1.5);
    proc.AdjustTint(30);
    proc.RemoveRedEyes();
    proc.WallisFilter(2, 2, 50, 50, 50, 10, 50, false);
    proc.Sharpen(4, 4);
    proc.EdgeDetect(0.99, 0.9, 7, 0, true);
    const std::vector<std::string> want{"AutoImageEnhance1",      "AutoImageEnhance2", "WhiteBalance_GrayWorld",
                                        "WhiteBalance_AutoWhite", "GammaCorrect",      "AdjustTint",
                                        "RemoveRedEyes",          "WallisFilter",      "Sharpen",
                                        "EdgeDetect"};
    ASSERT_EQ(proc.UndoCount(), int(want.size()));
    for (int i = 0; i < proc.UndoCount(); ++i)
        EXPECT_EQ(proc.UndoCaptions().Strings(i), want[size_t(i)]);
    EXPECT_EQ(b.PixelFormat(), px1g);
}

// Filtered resampling of TPxBitmap pictures and the kernel routines under it.
#include "processing/imageproc/resample.h"
#include "processing/imageproc/resamplekernels.h"
#include "processing/imageproc/rowbands.h"
#include "processing/imageproc/separable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// A 24-bit picture from rows of (b, g, r) triples.
void Fill24(TPxBitmap &B, int W, int H, const std::vector<int> &Bgr)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W * 3; ++x)
            B.ScanLine(y)[x] = uint8_t(Bgr[size_t(y * W * 3 + x)]);
}

void FillRandom(TPxBitmap &B, int W, int H, TPxPixelFormat F, uint32_t Seed)
{
    B.Allocate(W, H, F);
    std::mt19937 rng(Seed);
    const int bytes = int(PxRowLength(W, F));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < bytes; ++x)
            B.ScanLine(y)[x] = uint8_t(rng() & 0xFF);
}

std::vector<uint8_t> Pixels(const TPxBitmap &B)
{
    std::vector<uint8_t> out;
    const int bytes = int((int64_t(B.Width()) * B.BitCount() + 7) / 8);
    for (int y = 0; y < B.Height(); ++y)
        out.insert(out.end(), B.ScanLine(y), B.ScanLine(y) + bytes);
    return out;
}

int Px(const TPxBitmap &B, int X, int Y, int C = 0) { return B.ScanLine(Y)[X * 3 + C]; }

bool BitAt(const TPxBitmap &B, int X, int Y) { return (B.ScanLine(Y)[X >> 3] >> (7 - (X & 7))) & 1; }

} // namespace

// ---- kernel table and contributors --------------------------------------------

TEST(ResampleKernels, TableValues)
{
    struct Case {
        TResampleFilter F;
        double X, Expected;
    } cases[] = {
        {rfTriangle, 0.25, 0.75},   {rfTriangle, -1.0, 0.0},   {rfHermite, 0.5, 0.5},
        {rfBell, 0.0, 0.75},        {rfBell, 1.0, 0.125},      {rfBell, 1.5, 0.0},
        {rfBSpline, 0.0, 2.0 / 3},  {rfBSpline, 1.0, 1.0 / 6}, {rfLanczos3, 0.0, 1.0},
        {rfLanczos3, 1.0, 0.0},     {rfLanczos3, 3.0, 0.0},    {rfMitchell, 0.0, 16.0 / 18},
        {rfMitchell, 1.0, 1.0 / 18}, {rfNearest, 0.5, 1.0},    {rfNearest, -0.5, 0.0},
        {rfLinear, -0.25, 0.75},    {rfLinear, 1.0, 0.0},      {rfNone, 0.0, 0.0},
        {rfFastLinear, 0.0, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(PxResampleKernel(c.F, c.X), c.Expected, 1e-9) << int(c.F) << " at " << c.X;
    EXPECT_LT(PxResampleKernel(rfLanczos3, 1.5), 0.0);  // negative lobe
    EXPECT_EQ(PxResampleSupport(rfBell), 1.5);
    EXPECT_EQ(PxResampleSupport(rfLanczos3), 3.0);
}

TEST(ResampleContributors, UnitAxisAndEnlargement)
{
    // 100 x 1 to 50 x 1: the vertical pass has S = D = 1 and one tap of 256.
    TPxTapTable t;
    PxBuildContributors(1, 1, rfTriangle, t);
    ASSERT_EQ(t.DstLen(), 1);
    EXPECT_EQ(t.WeightSum(0), 256);
    int nonzero = 0;
    for (int k = 0; k < t.Count[0]; ++k)
        nonzero += t.Weights[size_t(t.Offset[0] + k)] != 0;
    EXPECT_EQ(nonzero, 1);

    // 2 to 3 with the triangle: column 1 has centre 0.5 and takes columns 0
    // and 1 at 128 each.
    PxBuildContributors(2, 3, rfTriangle, t);
    std::vector<std::pair<int, int>> taps;
    for (int k = 0; k < t.Count[1]; ++k)
        if (int w = t.Weights[size_t(t.Offset[1] + k)])
            taps.push_back({PxMirrorIndex(t.Left[1] + k, 2), w});
    EXPECT_EQ(taps, (std::vector<std::pair<int, int>>{{0, 128}, {1, 128}}));
}

TEST(ResampleContributors, MirroredEdges)
{
    struct Case {
        int J, S, Index;
    } cases[] = {{-1, 10, 1}, {-3, 10, 3}, {10, 10, 9}, {11, 10, 8}, {0, 10, 0}, {-25, 10, 9}, {30, 10, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(PxMirrorIndex(c.J, c.S), c.Index) << c.J;
}

TEST(ResampleContributors, ExtremeShrinkStillHasWeight)
{
    // 256 x fscale rounds every weight to 0 here; the pixel must not turn black.
    TPxTapTable t;
    PxBuildContributors(3000, 3, rfLanczos3, t);
    for (int n = 0; n < t.DstLen(); ++n)
        EXPECT_GT(t.WeightSum(n), 0) << n;
    PxBuildBilevelContributors(3000, 3, rfTriangle, t);
    for (int n = 0; n < t.DstLen(); ++n)
        EXPECT_GT(t.WeightSum(n), 0) << n;
}

// ---- two-pass engine: fast path against the reference -----------------------

namespace {

struct EngineCase {
    TPxSepPixels Kind;
    int Sw, Sh, Dw, Dh;
    TResampleFilter Filter;
    TPxZeroSum Rule;
};

std::vector<uint8_t> RunEngine(const EngineCase &c, bool Fast, std::vector<int> *Progress = nullptr)
{
    const int sbytes = c.Kind == TPxSepPixels::Bgr24    ? c.Sw * 3
                       : c.Kind == TPxSepPixels::Bgra32 ? c.Sw * 4
                       : c.Kind == TPxSepPixels::Gray8  ? c.Sw
                                                        : (c.Sw + 7) / 8;
    const int dch = c.Kind == TPxSepPixels::Bgr24 ? 3 : c.Kind == TPxSepPixels::Bgra32 ? 4 : 1;
    const bool grayTo24 = c.Kind == TPxSepPixels::Bits1;
    const int dbytes = c.Dw * (grayTo24 ? 3 : dch);
    std::mt19937 rng(uint32_t(c.Sw * 131 + c.Sh * 7 + int(c.Kind)));
    std::vector<uint8_t> src(size_t(sbytes) * size_t(c.Sh));
    for (auto &b : src)
        b = uint8_t(rng() & 0xFF);
    std::vector<uint8_t> dst(size_t(dbytes) * size_t(c.Dh), 0xCD);
    std::vector<const uint8_t *> srows;
    std::vector<uint8_t *> drows;
    for (int y = 0; y < c.Sh; ++y)
        srows.push_back(src.data() + size_t(y) * size_t(sbytes));
    for (int y = 0; y < c.Dh; ++y)
        drows.push_back(dst.data() + size_t(y) * size_t(dbytes));
    TPxTapTable h, v;
    if (c.Kind == TPxSepPixels::Bits1) {
        PxBuildBilevelContributors(c.Sw, c.Dw, c.Filter, h);
        PxBuildBilevelContributors(c.Sh, c.Dh, c.Filter, v);
    } else {
        PxBuildContributors(c.Sw, c.Dw, c.Filter, h);
        PxBuildContributors(c.Sh, c.Dh, c.Filter, v);
    }
    TPxSeparableJob job;
    job.SrcKind = c.Kind;
    job.SrcWidth = c.Sw;
    job.SrcHeight = c.Sh;
    job.SrcRows = srows.data();
    job.DstRows = drows.data();
    job.GrayTo24 = grayTo24;
    job.Horizontal = &h;
    job.Vertical = &v;
    job.ZeroSum = c.Rule;
    if (Progress)
        job.OnRows = [Progress](int done) { Progress->push_back(done); };
    if (Fast)
        PxSeparableResample(job);
    else
        PxSeparableReference(job);
    return dst;
}

} // namespace

TEST(SeparableEngine, FastPathsMatchReference)
{
    const EngineCase cases[] = {
        {TPxSepPixels::Bgr24, 97, 61, 301, 13, rfLanczos3, TPxZeroSum::Div256},
        {TPxSepPixels::Bgr24, 640, 480, 37, 29, rfLanczos3, TPxZeroSum::ShiftUnsigned},
        {TPxSepPixels::Bgr24, 33, 40, 33, 81, rfMitchell, TPxZeroSum::Div256},
        {TPxSepPixels::Bgr24, 500, 300, 3, 3, rfBSpline, TPxZeroSum::Div256},
        {TPxSepPixels::Bgra32, 120, 90, 71, 200, rfBell, TPxZeroSum::Div256},
        {TPxSepPixels::Gray8, 257, 129, 64, 63, rfHermite, TPxZeroSum::Div256},
        {TPxSepPixels::Gray8, 10, 300, 400, 2, rfNearest, TPxZeroSum::Div256},
        {TPxSepPixels::Bits1, 203, 77, 50, 140, rfTriangle, TPxZeroSum::Div256},
        {TPxSepPixels::Bits1, 9, 9, 40, 3, rfLinear, TPxZeroSum::Div256},
        {TPxSepPixels::Bgr24, 2000, 5, 7, 5, rfLanczos3, TPxZeroSum::ShiftUnsigned},
        // A work plane over the budget: the passes go strip by strip.
        {TPxSepPixels::Bgr24, 400, 1500, 1500, 17, rfLanczos3, TPxZeroSum::Div256},
        {TPxSepPixels::Bgra32, 300, 1300, 1200, 1310, rfTriangle, TPxZeroSum::Div256},
        // Rows that fill the budget exactly, slack aside.
        {TPxSepPixels::Bgra32, 300, 1024, 1024, 700, rfTriangle, TPxZeroSum::Div256},
    };
    for (TPxSimd simd : {TPxSimd::Scalar, TPxSimd::Sse2, TPxSimd::Avx2}) {
        PxSeparableForceSimd(simd);
        for (const EngineCase &c : cases) {
            SCOPED_TRACE(testing::Message() << "simd " << int(simd) << " kind " << int(c.Kind) << " " << c.Sw
                                            << "x" << c.Sh << " -> " << c.Dw << "x" << c.Dh);
            EXPECT_EQ(RunEngine(c, true), RunEngine(c, false));
        }
    }
    PxSeparableForceSimd(TPxSimd::Auto);
}

TEST(SeparableEngine, ProgressCountsBothPasses)
{
    const EngineCase c{TPxSepPixels::Bgr24, 300, 200, 150, 100, rfTriangle, TPxZeroSum::Div256};
    std::vector<int> ref, fast;
    RunEngine(c, false, &ref);
    RunEngine(c, true, &fast);
    ASSERT_EQ(ref.size(), 300u);
    EXPECT_EQ(ref.front(), 1);
    EXPECT_EQ(ref.back(), 300);
    ASSERT_FALSE(fast.empty());
    EXPECT_TRUE(std::is_sorted(fast.begin(), fast.end()));
    EXPECT_EQ(fast.back(), 300);
    // Strip by strip too.
    const EngineCase Tall{TPxSepPixels::Bgr24, 400, 1500, 1500, 17, rfTriangle, TPxZeroSum::Div256};
    fast.clear();
    RunEngine(Tall, true, &fast);
    ASSERT_GT(fast.size(), 1u);
    EXPECT_TRUE(std::is_sorted(fast.begin(), fast.end()));
    EXPECT_EQ(fast.back(), 1500 + 17);
}

TEST(SeparableEngine, ZeroWeightSumRules)
{
    // One tap of weight +1 and one of -1: the sum is 0 and the rule decides.
    TPxTapTable h, v;
    h.Reset(2);
    int32_t *w = h.Append(0, 2);
    w[0] = 300;
    w[1] = -300;
    v.Reset(1);
    v.Append(0, 1)[0] = 256;
    const uint8_t row[2] = {10, 200};  // total 300 * (10 - 200) < 0
    const uint8_t *rows[1] = {row};
    uint8_t out = 0;
    uint8_t *drows[1] = {&out};
    TPxSeparableJob job;
    job.SrcKind = TPxSepPixels::Gray8;
    job.SrcWidth = 2;
    job.SrcHeight = 1;
    job.SrcRows = rows;
    job.DstRows = drows;
    job.Horizontal = &h;
    job.Vertical = &v;
    job.ZeroSum = TPxZeroSum::Div256;
    PxSeparableReference(job);
    EXPECT_EQ(out, 0);  // negative total div 256 clamps to 0
    job.ZeroSum = TPxZeroSum::ShiftUnsigned;
    PxSeparableReference(job);
    EXPECT_EQ(out, 255);  // a negative total read unsigned is huge
    PxSeparableResample(job);
    EXPECT_EQ(out, 255);
}

TEST(RowBands, CoversEveryRowOnceAndRethrows)
{
    std::vector<std::atomic<int>> hits(1000);
    PxParallelBands(1000, 1, [&](int a, int b) {
        for (int i = a; i < b; ++i)
            hits[size_t(i)]++;
    });
    for (auto &h : hits)
        ASSERT_EQ(h.load(), 1);
    EXPECT_THROW(PxParallelBands(1000, 1,
                                 [](int a, int) {
                                     if (a > 500)
                                         throw std::runtime_error("band");
                                 }),
                 std::runtime_error);
}

// ---- PxResampleBitmap dispatch --------------------------------------------------

TEST(ResampleBitmap, HandComputedTriangleEnlargement)
{
    TPxBitmap src, dst;
    Fill24(src, 2, 2, {0, 0, 0, 100, 100, 100, 200, 200, 200, 50, 50, 50});
    dst.Allocate(3, 3, px24RGB);
    PxResampleBitmap(src, dst, rfTriangle);
    const int expected[3][3] = {{0, 50, 100}, {100, 87, 75}, {200, 125, 50}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Px(dst, x, y), expected[y][x]) << x << "," << y;
}

TEST(ResampleBitmap, LeavesDestinationAloneWhenItCannotWork)
{
    TPxBitmap src, dst;
    FillRandom(src, 20, 20, px24RGB, 1);
    FillRandom(dst, 10, 10, px24RGB, 2);
    const auto before = Pixels(dst);
    PxResampleBitmap(src, dst, rfNone);
    EXPECT_EQ(Pixels(dst), before);

    TPxBitmap grey16;
    FillRandom(grey16, 20, 20, px16g, 3);
    PxResampleBitmap(grey16, dst, rfTriangle);
    EXPECT_EQ(Pixels(dst), before);

    TPxBitmap one;
    FillRandom(one, 1, 1, px24RGB, 4);
    PxResampleBitmap(one, dst, rfLanczos3);
    EXPECT_EQ(Pixels(dst), before);

    TPxBitmap empty;
    empty.Allocate(0, 5, px24RGB);
    PxResampleBitmap(empty, dst, rfLanczos3);
    EXPECT_EQ(Pixels(dst), before);
}

TEST(ResampleBitmap, DispatchByFilterAndFormat)
{
    TPxBitmap src, dst;
    FillRandom(src, 40, 30, px24RGB, 5);
    dst.Allocate(20, 15, px24RGB);
    PxResampleBitmap(src, dst, rfProjectWB);
    EXPECT_EQ(dst.PixelFormat(), px1g);
    EXPECT_EQ(dst.Width(), 20);

    // Grey pictures go through the grey path; its result equals PxResampleGray.
    TPxBitmap g, a, b;
    FillRandom(g, 50, 40, px8g, 6);
    a.Allocate(23, 17, px8g);
    b.Allocate(23, 17, px8g);
    PxResampleBitmap(g, a, rfMitchell);
    PxResampleGray(g, b, rfMitchell);
    EXPECT_EQ(Pixels(a), Pixels(b));

    // 48-bit pictures with rfBicubic take the 16-bit area resampler.
    TPxBitmap c48, d48;
    FillRandom(c48, 8, 8, px48RGB, 7);
    d48.Allocate(4, 4, px48RGB);
    PxResampleBitmap(c48, d48, rfBicubic);
    const uint16_t *s0 = reinterpret_cast<const uint16_t *>(c48.ScanLine(0));
    const uint16_t *s1 = reinterpret_cast<const uint16_t *>(c48.ScanLine(1));
    const uint16_t *d = reinterpret_cast<const uint16_t *>(d48.ScanLine(0));
    const double avg = (double(s0[0]) + s0[3] + s1[0] + s1[3]) / 4;
    EXPECT_NEAR(d[0], avg, 0.5);
}

TEST(ResampleBitmap, LanczosClampsOvershoot)
{
    // A hard black/white edge: negative lobes push totals outside 0..255.
    TPxBitmap src, dst;
    std::vector<int> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                px.push_back(x < 4 ? 0 : 255);
    Fill24(src, 8, 4, px);
    dst.Allocate(21, 4, px24RGB);
    PxResampleBitmap(src, dst, rfLanczos3);
    EXPECT_EQ(Px(dst, 0, 0), 0);
    EXPECT_EQ(Px(dst, 20, 0), 255);
}

TEST(ResampleBitmap, ProgressOnCallerThread)
{
    TPxBitmap src, dst;
    FillRandom(src, 400, 300, px24RGB, 8);
    dst.Allocate(200, 150, px24RGB);
    std::vector<int> seen;
    const auto caller = std::this_thread::get_id();
    bool sameThread = true;
    int sender = 0;
    PxResampleBitmap(src, dst, rfTriangle, &sender, [&](void *s, int p) {
        sameThread = sameThread && std::this_thread::get_id() == caller && s == &sender;
        seen.push_back(p);
    });
    EXPECT_TRUE(sameThread);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());  // only changes
    EXPECT_EQ(seen.back(), 99);  // Trunc(450 x 100 / 450.5)
}

TEST(ResampleBilevel, GreyRenderingAndProjection)
{
    TPxBitmap src, dst;
    src.Allocate(16, 16, px1g);
    for (int y = 0; y < 16; ++y)
        src.ScanLine(y)[0] = 0xFF;  // left 8 columns white
    dst.Allocate(8, 8, px24RGB);
    PxResampleBilevel(src, dst, rfTriangle);
    EXPECT_EQ(dst.PixelFormat(), px24RGB);
    EXPECT_EQ(Px(dst, 0, 0), 255);
    EXPECT_EQ(Px(dst, 7, 7), 0);
    EXPECT_EQ(Px(dst, 3, 3, 0), Px(dst, 3, 3, 2));  // grey

    dst.Allocate(4, 4, px1g);
    PxResampleBilevel(src, dst, rfProjectBW);
    EXPECT_EQ(dst.PixelFormat(), px1g);
    EXPECT_TRUE(BitAt(dst, 0, 0));
    EXPECT_FALSE(BitAt(dst, 3, 0));
}

// ---- kernel routines -------------------------------------------------------------

TEST(StretchLinear24, DoublingTwoByTwo)
{
    // XStep = YStep = 8192 (a quarter); the last column and row mix the last
    // source pixel with the one before it.
    TPxBitmap src, dst;
    Fill24(src, 2, 2, {0, 0, 0, 200, 200, 200, 100, 100, 100, 40, 40, 40});
    dst.Allocate(4, 4, px24RGB);
    PxStretchLinear24(src, dst, nullptr, {});
    // Row 0 (fy = 0): columns at 0, 1/4, 1/2; the last at 3/4 between 200 and 0.
    EXPECT_EQ(Px(dst, 0, 0), 0);
    EXPECT_EQ(Px(dst, 1, 0), 50);
    EXPECT_EQ(Px(dst, 2, 0), 100);
    EXPECT_EQ(Px(dst, 3, 0), 50);  // 200 x 1/4 + 0 x 3/4
    // Last row: source row 1 first, row 0 second, fy = 3/4.
    EXPECT_EQ(Px(dst, 0, 3), 25);  // 100 x 1/4 + 0 x 3/4
}

TEST(StretchLinear24, OnePixelSourcesReadNothingOutside)
{
    TPxBitmap src, dst;
    Fill24(src, 1, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90});
    dst.Allocate(5, 6, px24RGB);
    PxStretchLinear24(src, dst, nullptr, {});
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Px(dst, x, 0), 10);
}

TEST(ProjectBilevel, LonePixelSurvives)
{
    // Column 19 of row 13 lies inside the blocks; column 30 of row 31 lies in
    // the last block, past the last block boundary.
    for (auto [row, byte, mask] : {std::tuple{13, 2, 0x10}, std::tuple{31, 3, 0x02}})
    for (bool whiteWins : {false, true}) {
        TPxBitmap src, dst;
        src.Allocate(32, 32, px1g);
        for (int y = 0; y < 32; ++y)
            std::memset(src.ScanLine(y), whiteWins ? 0x00 : 0xFF, 4);
        uint8_t &b = src.ScanLine(row)[byte];
        b = uint8_t(b ^ mask);
        dst.Allocate(4, 4, px1g);
        PxProjectBilevel(src, dst, whiteWins, {}, nullptr);
        int differing = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                differing += BitAt(dst, x, y) == whiteWins;
        EXPECT_EQ(differing, 1) << whiteWins;
    }
}

TEST(ProjectToBilevel, MidGreyDecidesNothing)
{
    TPxBitmap src, dst;
    Fill24(src, 2, 1, {128, 128, 128, 128, 128, 128});
    dst.Allocate(1, 1, px1g);
    PxProjectToBilevel(src, dst, true, {}, nullptr);
    EXPECT_FALSE(BitAt(dst, 0, 0));
    PxProjectToBilevel(src, dst, false, {}, nullptr);
    EXPECT_TRUE(BitAt(dst, 0, 0));
}

TEST(BilevelToGray, RatioOneCopiesAndShrinkAverages)
{
    TPxBitmap src, dst;
    src.Allocate(8, 2, px1g);
    src.ScanLine(0)[0] = 0xAA;
    src.ScanLine(1)[0] = 0xAA;
    dst.Allocate(8, 2, px24RGB);
    PxBilevelToGrayLinear(src, dst, nullptr, {});
    EXPECT_EQ(dst.PixelFormat(), px1g);
    EXPECT_EQ(dst.ScanLine(0)[0], 0xAA);

    dst.Allocate(4, 1, px24RGB);
    PxBilevelToGrayBox(src, 0, 0, 7, 1, dst);
    // Column 0 covers columns 0..1 (one of them set), rows 0..1.
    EXPECT_EQ(Px(dst, 0, 0), 127);
}

TEST(ResampleGrayLinear, SameWidthAveragesNeighbourColumns)
{
    TPxBitmap src, dst;
    src.Allocate(3, 2, px8g);
    const uint8_t rows[2][3] = {{10, 20, 40}, {30, 40, 60}};
    for (int y = 0; y < 2; ++y)
        std::memcpy(src.ScanLine(y), rows[y], 3);
    dst.Allocate(3, 4, px8g);
    PxResampleGrayLinear(src, dst, nullptr, {});
    // Horizontal: (10+20)/2, (20+40)/2, 40 alone; vertical enlarges.
    EXPECT_EQ(dst.ScanLine(0)[0], 15);
    EXPECT_EQ(dst.ScanLine(0)[1], 30);
    EXPECT_EQ(dst.ScanLine(0)[2], 40);
    EXPECT_EQ(dst.ScanLine(1)[0], 25);  // halfway to (30+40)/2
}

TEST(CubicSample, EndsAndLimits)
{
    EXPECT_DOUBLE_EQ(PxCubicSample(5, 10, 20, 0.0, 7, 0, 255), 10);
    EXPECT_DOUBLE_EQ(PxCubicSample(5, 10, 20, 1.0, 7, 0, 255), 20);
    EXPECT_DOUBLE_EQ(PxCubicSample(0, 255, 255, 0.5, 0, 0, 255), 255);  // overshoot limited
}

TEST(ResampleArea, HalvingAveragesBlocksAndSkipsOtherFormats)
{
    TPxBitmap src, dst;
    Fill24(src, 2, 2, {1, 2, 3, 2, 3, 4, 4, 5, 6, 8, 9, 10});
    dst.Allocate(1, 1, px24RGB);
    PxResampleArea(src, dst, false, {}, nullptr);
    EXPECT_EQ(Px(dst, 0, 0, 0), 4);  // (1+2+4+8)/4 = 3.75
    EXPECT_EQ(Px(dst, 0, 0, 1), 5);  // 4.75
    EXPECT_EQ(Px(dst, 0, 0, 2), 6);  // 5.75

    TPxBitmap f, d2;
    f.Allocate(4, 4, px32f);
    d2.Allocate(2, 2, px32f);
    const auto before = Pixels(d2);
    PxResampleArea(f, d2, true, {}, nullptr);
    EXPECT_EQ(Pixels(d2), before);
}

TEST(ResampleArea, HorizontalGrowthInterpolatesRowsOnly)
{
    TPxBitmap src, dst;
    src.Allocate(2, 2, px8g);
    src.ScanLine(0)[0] = 0;
    src.ScanLine(0)[1] = 100;
    src.ScanLine(1)[0] = 0;
    src.ScanLine(1)[1] = 100;
    dst.Allocate(4, 1, px8g);
    std::vector<int> progress;
    PxResampleArea(src, dst, false, [&](void *, int p) { progress.push_back(p); }, nullptr);
    EXPECT_EQ(progress, std::vector<int>{100});
    // Spans end at x = 0.5, 1 (source boundary), 1.5, 2: values at their ends.
    EXPECT_EQ(dst.ScanLine(0)[0], 50);
    EXPECT_EQ(dst.ScanLine(0)[1], 100);
    EXPECT_EQ(dst.ScanLine(0)[2], 100);
    EXPECT_EQ(dst.ScanLine(0)[3], 100);
}

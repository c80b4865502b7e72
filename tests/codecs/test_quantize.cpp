// Colour quantizers: the choice of way, exact and grey palettes, median cut
// and NeuQuant quality, and the in-place reduction.
#include "codecs/neuralquant.h"
#include "codecs/stdquantizer.h"

#include "test_palette_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace paltest;

namespace {

int Dist(const TPxRGB &A, const TPxRGB &B)
{
    return std::abs(A.r - B.r) + std::abs(A.g - B.g) + std::abs(A.b - B.b);
}

// Mean distance between every pixel and its palette colour.
double MeanError(const TPxBitmap &B, TPxQuantizer &Q, const std::vector<TPxRGB> &Pal)
{
    double sum = 0;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const TPxRGB c = B.GetPixelRGB(x, y);
            const int i = Q.ColorIndex(c);
            EXPECT_GE(i, 0);
            EXPECT_LT(i, Q.ColorCount());
            if (i >= 0 && i < Q.ColorCount())
                sum += Dist(c, Pal[size_t(i)]);
        }
    return sum / (double(B.Width()) * B.Height());
}

// A smooth colour gradient: many distinct colours.
void Gradient(TPxBitmap &B, int W, int H)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t(x * 255 / (W - 1));
            p[1] = uint8_t(y * 255 / (H - 1));
            p[2] = uint8_t((x + y) * 255 / (W + H - 2));
        }
}

} // namespace

TEST(Quantize, ChoosesTheWayByColourCount)
{
    struct Case {
        int Distinct, Count;
        bool Exact;
        TPxQuantAlgorithm Algo;
    } Cases[] = {
        {256, 256, true, qaNeuQuant}, // exactly ColorCount colours: exact palette
        {257, 256, false, qaNeuQuant},
        {300, 16, false, qaMedianCut},
        {300, 127, false, qaMedianCut},
        {300, 128, false, qaNeuQuant},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.Distinct << " colours, " << c.Count);
        TPxBitmap B;
        const std::vector<TPxRGB> Colours = DistinctColours(c.Distinct);
        FillCycle(B, 40, 40, Colours);
        std::vector<TPxRGB> Pal(256, TPxRGB{1, 2, 3});
        TPxQuantizer Q(B, Pal.data(), c.Count);
        EXPECT_EQ(Q.HasExactPalette(), c.Exact);
        EXPECT_FALSE(Q.Grey());
        if (c.Exact) {
            // The colours in the order met, each answering its own index; the
            // entries past them keep their content.
            for (int i = 0; i < c.Distinct; ++i) {
                EXPECT_EQ(Pal[size_t(i)], Colours[size_t(i)]);
                EXPECT_EQ(Q.ColorIndex(Colours[size_t(i)]), i);
            }
            if (c.Distinct < 256) {
                EXPECT_EQ(Pal[size_t(c.Distinct)], (TPxRGB{1, 2, 3}));
            }
            EXPECT_EQ(Q.ColorIndex(TPxRGB{1, 2, 3}), -1);
        } else {
            EXPECT_TRUE(Q.UsesQuantizer());
            EXPECT_EQ(Q.Algorithm(), c.Algo);
            for (const TPxRGB &col : Colours) {
                const int i = Q.ColorIndex(col);
                EXPECT_TRUE(i >= 0 && i < c.Count) << i;
            }
        }
    }
}

TEST(Quantize, SingleColourGivesOneEntry)
{
    TPxBitmap B;
    FillCycle(B, 5, 5, {TPxRGB{10, 20, 30}});
    std::vector<TPxRGB> Pal(256, TPxRGB{1, 2, 3});
    TPxQuantizer Q(B, Pal.data(), 256);
    EXPECT_TRUE(Q.HasExactPalette());
    EXPECT_EQ(Pal[0], (TPxRGB{10, 20, 30}));
    EXPECT_EQ(Pal[1], (TPxRGB{1, 2, 3}));
    EXPECT_EQ(Q.ColorIndex(TPxRGB{10, 20, 30}), 0);
}

TEST(Quantize, GreyPicturesGetARamp)
{
    TPxBitmap B(64, 4, px24RGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = p[1] = p[2] = uint8_t(x * 4 + y);
        }
    std::vector<TPxRGB> Pal(256);
    TPxQuantizer Q(B, Pal.data(), 256);
    EXPECT_TRUE(Q.Grey());
    EXPECT_FALSE(Q.HasExactPalette());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Pal[size_t(i)], (TPxRGB{uint8_t(i), uint8_t(i), uint8_t(i)}));
    EXPECT_EQ(Q.ColorIndex(TPxRGB{77, 77, 77}), 77);

    std::vector<TPxRGB> Pal16(16);
    TPxQuantizer Q16(B, Pal16.data(), 16);
    // The ramp runs from black to white: white stays white at 16 levels.
    EXPECT_EQ(Pal16[0], (TPxRGB{0, 0, 0}));
    EXPECT_EQ(Pal16[1], (TPxRGB{17, 17, 17}));
    EXPECT_EQ(Pal16[15], (TPxRGB{255, 255, 255}));
    EXPECT_EQ(Q16.ColorIndex(TPxRGB{255, 255, 255}), 15);

    // Other grey formats count as grey too.
    TPxBitmap G(8, 8, px8g);
    TPxQuantizer QG(G, Pal.data(), 256);
    EXPECT_TRUE(QG.Grey());
}

TEST(Quantize, PaletteBitmapsKeepTheirPalette)
{
    TPxBitmap B(4, 4, px8p);
    B.SetPaletteLength(4);
    B.Palette() = {TPxRGB{0, 0, 255}, TPxRGB{0, 255, 0}, TPxRGB{255, 0, 0}, TPxRGB{9, 9, 9}};
    std::vector<TPxRGB> Pal(256);
    TPxQuantizer Q(B, Pal.data(), 256);
    EXPECT_FALSE(Q.Grey());
    EXPECT_EQ(Pal[2], (TPxRGB{255, 0, 0}));
    EXPECT_EQ(Q.ColorIndex(TPxRGB{255, 0, 0}), 2);
    EXPECT_EQ(Q.ColorIndex(TPxRGB{10, 9, 9}), 3); // not in the palette: the nearest entry
}

TEST(Quantize, MedianCutFindsClusters)
{
    // Four clusters of slightly varied colours: four boxes near their centres.
    const TPxRGB Centres[4] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 30}};
    TPxBitmap B(64, 64, px24RGB);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const TPxRGB &c = Centres[(x / 32) + 2 * (y / 32)];
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t(c.b + (x % 5));
            p[1] = uint8_t(c.g + (y % 5));
            p[2] = uint8_t(c.r + ((x + y) % 5));
        }
    std::vector<TPxRGB> Pal(256);
    TMedianCutState *S = MedianCutCreate(B, Pal.data(), 4);
    ASSERT_EQ(MedianCutCount(S), 4);
    std::set<int> Used;
    for (const TPxRGB &c : Centres) {
        const int i = MedianCutIndex(S, TPxQuantizer::Pack(c));
        Used.insert(i);
        EXPECT_LE(Dist(Pal[size_t(i)], c), 24) << i;
    }
    EXPECT_EQ(Used.size(), 4u);
    MedianCutFree(S);

    // Through the front end on a gradient: a reasonable error.
    TPxBitmap G;
    Gradient(G, 120, 90);
    std::vector<TPxRGB> P16(16);
    TPxQuantizer Q(G, P16.data(), 16);
    ASSERT_EQ(Q.Algorithm(), qaMedianCut);
    EXPECT_LT(MeanError(G, Q, P16), 60.0);
}

TEST(Quantize, NeuQuantLearnsAGradient)
{
    for (int Size : {30, 200}) { // below 2000 pixels every step is sampled; above, a factor
        SCOPED_TRACE(Size);
        TPxBitmap G;
        Gradient(G, Size, Size);
        std::vector<TPxRGB> Pal(256);
        TPxQuantizer Q(G, Pal.data(), 256);
        ASSERT_EQ(Q.Algorithm(), qaNeuQuant);
        EXPECT_LT(MeanError(G, Q, Pal), Size < 100 ? 30.0 : 20.0);
    }
    EXPECT_EQ(NeuQuantSampling(1999), 1);
    EXPECT_EQ(NeuQuantSampling(2000), 2);
    EXPECT_EQ(NeuQuantSampling(150000), 15);
    EXPECT_EQ(NeuQuantSampling(100000000), 30);
}

TEST(Quantize, InPlaceReduction)
{
    TPxBitmap G;
    Gradient(G, 100, 80);
    EXPECT_EQ(PxColorQuantize(G, 32), 32);
    std::set<uint32_t> Colours;
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x)
            Colours.insert(TPxQuantizer::Pack(G.GetPixelRGB(x, y)));
    EXPECT_LE(Colours.size(), 32u);

    TPxBitmap P(4, 4, px8p);
    EXPECT_EQ(PxColorQuantize(P, 16), 0); // only 24-bit pictures
}

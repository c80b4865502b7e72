// Colour reduction: the fixed palettes, the lookups at their thresholds, every
// ditherer against a plain reference, the octree quantizer and
// ReduceBitmapColors for every method.
#include "pictures/gif/GifColorReduction.h"
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

struct TRgb {
    int R, G, B;
};

std::unique_ptr<TBitmap> MakeBitmap(int W, int H, const std::function<TRgb(int, int)> &Pixel,
                                    TPixelFormat Format = pf24bit)
{
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = Bitmap->ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            TRgb C = Pixel(X, Y);
            Row[3 * X] = uint8_t(C.B);
            Row[3 * X + 1] = uint8_t(C.G);
            Row[3 * X + 2] = uint8_t(C.R);
        }
    }
    if (Format != pf24bit)
        Bitmap->SetPixelFormat(Format);
    return Bitmap;
}

std::unique_ptr<TBitmap> RandomBitmap(int W, int H, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    return MakeBitmap(W, H, [&](int, int) { return TRgb{int(Rng() % 256), int(Rng() % 256), int(Rng() % 256)}; });
}

std::vector<uint8_t> Indexes(const TBitmap &Bitmap)
{
    std::vector<uint8_t> Out;
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        const uint8_t *Row = Bitmap.ScanLine(Y);
        Out.insert(Out.end(), Row, Row + Bitmap.Width());
    }
    return Out;
}

uint8_t Match(TColorLookup &Lookup, int R, int G, int B)
{
    int OR, OG, OB;
    return Lookup.MatchColor(R, G, B, OR, OG, OB);
}

// Error diffusion written the plain way: per-row error sums, serpentine scan,
// v = channel + (sum + divisor / 2) / divisor. Skip marks pixels left out.
struct TKernelTap {
    int Row, Offset, Weight;
};

std::vector<uint8_t> ReferenceDither(TBitmap &Source, TColorLookup &Lookup, const std::vector<TKernelTap> &Kernel,
                                     int Divisor, const std::vector<bool> *Skip = nullptr)
{
    const int W = Source.Width(), H = Source.Height();
    int Rows = 1;
    for (const TKernelTap &T : Kernel)
        Rows = std::max(Rows, T.Row + 1);
    std::vector<std::vector<std::vector<int>>> E(3, std::vector<std::vector<int>>(size_t(Rows), std::vector<int>(size_t(W))));
    std::vector<uint8_t> Out(size_t(W) * H, 0);
    for (int Y = 0; Y < H; ++Y) {
        const int Dir = Y % 2 == 0 ? 1 : -1;
        const uint8_t *Row = Source.ScanLine(Y);
        for (int K = 0; K < W; ++K) {
            const int X = Dir > 0 ? K : W - 1 - K;
            if (Skip && (*Skip)[size_t(Y * W + X)])
                continue;
            const int In[3] = {Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]};
            int V[3], O[3];
            for (int C = 0; C < 3; ++C)
                V[C] = std::clamp(In[C] + (E[size_t(C)][0][size_t(X)] + Divisor / 2) / Divisor, 0, 255);
            Out[size_t(Y * W + X)] = Lookup.MatchColor(V[0], V[1], V[2], O[0], O[1], O[2]);
            for (int C = 0; C < 3; ++C) {
                const int D = V[C] - O[C];
                for (const TKernelTap &T : Kernel) {
                    const int XX = X + T.Offset * Dir;
                    if (XX >= 0 && XX < W)
                        E[size_t(C)][size_t(T.Row)][size_t(XX)] += T.Weight * D;
                }
            }
        }
        for (auto &Channel : E) {
            std::rotate(Channel.begin(), Channel.begin() + 1, Channel.end());
            std::fill(Channel.back().begin(), Channel.back().end(), 0);
        }
    }
    return Out;
}

struct TKernelCase {
    TDitherMethod Method;
    std::vector<TKernelTap> Kernel;
    int Divisor;
};

const std::vector<TKernelCase> &KernelCases()
{
    static const std::vector<TKernelCase> Cases = {
        {dtNearest, {}, 1},
        {dtFloydSteinberg, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}, 16},
        {dtStucki,
         {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
          {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}},
         42},
        {dtSierra,
         {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2}, {2, -1, 2}, {2, 0, 3},
          {2, 1, 2}},
         32},
        {dtJaJuNi,
         {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
          {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}},
         48},
        {dtSteveArche,
         {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
          {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}},
         200},
        {dtBurkes, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}, 32},
    };
    return Cases;
}

} // namespace

TEST(GifPalettes, FixedPalettes)
{
    const TPaletteEntries &Stock = StockDefaultPalette();
    ASSERT_EQ(Stock.size(), 20u);
    EXPECT_EQ(Stock[0], RGB(0, 0, 0));
    EXPECT_EQ(Stock[7], RGB(192, 192, 192));
    EXPECT_EQ(Stock[8], RGB(192, 220, 192));
    EXPECT_EQ(Stock[9], RGB(166, 202, 240));
    EXPECT_EQ(Stock[10], RGB(255, 251, 240));
    EXPECT_EQ(Stock[11], RGB(160, 160, 164));
    EXPECT_EQ(Stock[12], RGB(128, 128, 128));
    EXPECT_EQ(Stock[19], RGB(255, 255, 255));

    TPaletteEntries Cube, Ramp;
    for (int R = 0; R < 6; ++R)
        for (int G = 0; G < 6; ++G)
            for (int B = 0; B < 6; ++B)
                Cube.push_back(RGB(51 * R, 51 * G, 51 * B));
    for (int V = 0; V < 256; ++V)
        Ramp.push_back(RGB(V, V, V));
    EXPECT_EQ(*MakeWebSafePalette(), Cube);
    EXPECT_EQ(*MakeGrayRampPalette(), Ramp);
    EXPECT_EQ(*MakeBlackWhitePalette(), (TPaletteEntries{clBlack, clWhite}));
    EXPECT_EQ(*MakeFourGrayPalette(), (TPaletteEntries{RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), clWhite}));

    // Halftone: the ten dark stock colours, the colour cube, greys between the
    // cube's grey levels, the ten light stock colours.
    const TPaletteHandle HalftoneHandle = MakeHalftonePalette();
    const TPaletteEntries &Halftone = *HalftoneHandle;
    ASSERT_EQ(Halftone.size(), 256u);
    EXPECT_TRUE(std::equal(Stock.begin(), Stock.begin() + 10, Halftone.begin()));
    EXPECT_TRUE(std::equal(Cube.begin(), Cube.end(), Halftone.begin() + 10));
    EXPECT_TRUE(std::equal(Stock.begin() + 10, Stock.end(), Halftone.end() - 10));
    for (size_t I = 226; I < 246; ++I) {
        const TColor C = Halftone[I];
        EXPECT_TRUE(GetRValue(C) == GetGValue(C) && GetGValue(C) == GetBValue(C)) << I;
        EXPECT_NE(GetRValue(C) % 51, 0) << I;
        if (I > 226) {
            EXPECT_LT(GetRValue(Halftone[I - 1]), GetRValue(C)) << I;
        }
    }
}

TEST(GifLookups, ThresholdsAndMetrics)
{
    TNetscapeColorLookup Web;
    int R, G, B;
    EXPECT_EQ(Web.MatchColor(47, 48, 255, R, G, B), 0 * 36 + 1 * 6 + 5);
    EXPECT_EQ(R, 0);
    EXPECT_EQ(G, 51);
    EXPECT_EQ(B, 255);
    EXPECT_EQ(Match(Web, 98, 99, 149), 1 * 36 + 2 * 6 + 2);
    EXPECT_EQ(Match(Web, 150, 200, 201), 3 * 36 + 3 * 6 + 4);
    EXPECT_EQ(Match(Web, 251, 252, 0), 4 * 36 + 5 * 6 + 0);

    TMonochromeLookup Mono;
    EXPECT_EQ(Mono.MatchColor(0, 192, 128, R, G, B), 0); // weighted sum 32512
    EXPECT_EQ(R, 0);
    EXPECT_EQ(Mono.MatchColor(0, 169, 247, R, G, B), 1); // 32513
    EXPECT_EQ(B, 255);

    TGrayScaleLookup Gray;
    EXPECT_EQ(Gray.MatchColor(10, 20, 30, R, G, B), 18);
    EXPECT_EQ(G, 18);
    EXPECT_EQ(Match(Gray, 255, 255, 255), 255);

    // The slow lookup measures squared distance; the first of equal entries wins.
    TSlowColorLookup Slow(MakePaletteHandle({RGB(6, 0, 0), RGB(3, 3, 3), RGB(3, 3, 3), RGB(0, 0, 7)}));
    EXPECT_EQ(Slow.ColorCount(), 4);
    EXPECT_EQ(Match(Slow, 0, 0, 0), 1); // 27 beats 36 (by channel sums 6 would win)
    EXPECT_EQ(Match(Slow, 3, 3, 3), 1);
    EXPECT_EQ(Match(Slow, 0, 0, 6), 3);
    EXPECT_EQ(NearestPaletteIndex({RGB(10, 0, 0), RGB(0, 10, 0)}, 5, 5, 0), 0);
    EXPECT_EQ(NearestPaletteIndex({}, 5, 5, 0), -1);
    EXPECT_EQ(TSlowColorLookup(nullptr).ColorCount(), 0);

    // The fast lookup: the first entry whose own colour falls in a cell answers
    // the whole cell, even where a later entry is exact; other cells go by the
    // sum of channel differences and remember the answer.
    TFastColorLookup Fast(MakePaletteHandle(
        {RGB(8, 8, 8), RGB(15, 15, 15), RGB(6, 0, 0), RGB(3, 3, 3), RGB(88, 64, 64), RGB(74, 74, 74)}));
    EXPECT_EQ(Match(Fast, 15, 15, 15), 0);
    EXPECT_EQ(Match(Fast, 3, 3, 3), 2);
    EXPECT_EQ(Match(Fast, 64, 64, 64), 4); // 24 beats 30 (squared distance would pick 5)
    EXPECT_EQ(Match(Fast, 71, 71, 71), 4); // same cell: remembered
    EXPECT_EQ(TFastColorLookup(nullptr).ColorCount(), 0);
}

TEST(GifDither, EveryMethodMatchesThePlainReference)
{
    // Random colours, and greys that often hit the four-grey palette exactly, so
    // zero errors occur between non-zero ones.
    std::mt19937 Rng(5);
    const int Greys[] = {0, 128, 192, 255, 100, 160};
    std::vector<std::unique_ptr<TBitmap>> Sources;
    Sources.push_back(RandomBitmap(23, 17, 7));
    Sources.push_back(MakeBitmap(19, 13, [&](int, int) {
        int V = Greys[Rng() % 6];
        return TRgb{V, V, V};
    }));
    for (const auto &Source : Sources)
        for (const TKernelCase &Case : KernelCases()) {
        SCOPED_TRACE(int(Case.Method));
        TSlowColorLookup Lookup(MakeFourGrayPalette());
        auto Expected = ReferenceDither(*Source, Lookup, Case.Kernel, Case.Divisor);
        auto Result = ReduceBitmapColors(*Source, prWindowsGray, Case.Method, 8, nullptr);
        ASSERT_EQ(Result->PixelFormat(), pf8bit);
        EXPECT_EQ(Indexes(*Result), Expected);

        TNetscapeColorLookup Web;
        EXPECT_EQ(Indexes(*ReduceBitmapColors(*Source, prNetscape, Case.Method, 8, nullptr)),
                  ReferenceDither(*Source, Web, Case.Kernel, Case.Divisor));
        }
}

TEST(GifDither, SmallKnownResults)
{
    // Grey 100 next to grey 100 on black and white: nearest gives black twice;
    // Floyd-Steinberg carries 7/16 of 100 and turns the second pixel white.
    auto Two = MakeBitmap(2, 1, [](int, int) { return TRgb{100, 100, 100}; });
    EXPECT_EQ(Indexes(*ReduceBitmapColors(*Two, prMonochrome, dtNearest, 8, nullptr)), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(Indexes(*ReduceBitmapColors(*Two, prMonochrome, dtFloydSteinberg, 8, nullptr)),
              (std::vector<uint8_t>{0, 1}));

    TNetscapeColorLookup Web;
    auto Random = RandomBitmap(9, 6, 3);
    std::vector<bool> Skip(54);
    for (size_t I = 0; I < Skip.size(); I += 4)
        Skip[I] = true;
    // Pixels left out through AdvanceColumn spread no error.
    for (const TKernelCase &Case : KernelCases()) {
        SCOPED_TRACE(int(Case.Method));
        auto Expected = ReferenceDither(*Random, Web, Case.Kernel, Case.Divisor, &Skip);
        std::unique_ptr<TDitherEngine> Engine;
        switch (Case.Method) {
        case dtNearest: Engine = std::make_unique<TDitherEngine>(9, Web); break;
        case dtFloydSteinberg: Engine = std::make_unique<TFloydSteinbergDitherer>(9, Web); break;
        case dtStucki: Engine = std::make_unique<TStuckiDitherer>(9, Web); break;
        case dtSierra: Engine = std::make_unique<TSierraDitherer>(9, Web); break;
        case dtJaJuNi: Engine = std::make_unique<TJaJuNiDitherer>(9, Web); break;
        case dtSteveArche: Engine = std::make_unique<TSteveArcheDitherer>(9, Web); break;
        case dtBurkes: Engine = std::make_unique<TBurkesDitherer>(9, Web); break;
        }
        std::vector<uint8_t> Got(54, 0);
        for (int Y = 0; Y < 6; ++Y) {
            const uint8_t *Row = Random->ScanLine(Y);
            for (int X = Engine->Column(); X >= 0 && X < 9; X = Engine->Column()) {
                if (Skip[size_t(Y * 9 + X)])
                    Engine->AdvanceColumn();
                else
                    Got[size_t(Y * 9 + X)] = Engine->DitherPixel(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
            }
            Engine->StartNextRow();
        }
        EXPECT_EQ(Got, Expected);
    }
}

TEST(GifQuantizer, FewColoursBecomeLeavesManyAreMerged)
{
    // Three colours under 2^3: three leaves in tree order, the rest black.
    auto Three = MakeBitmap(6, 2, [](int X, int) {
        return X < 2 ? TRgb{255, 0, 0} : X < 4 ? TRgb{0, 0, 255} : TRgb{10, 200, 30};
    });
    auto Result = ReduceBitmapColors(*Three, prQuantize, dtNearest, 3, nullptr);
    std::vector<TColor> Palette = Result->Palette();
    ASSERT_EQ(Palette.size(), 256u);
    // Child order: red bit * 4 + green bit * 2 + blue bit at the top level.
    EXPECT_EQ(Palette[0], RGB(0, 0, 255));
    EXPECT_EQ(Palette[1], RGB(10, 200, 30));
    EXPECT_EQ(Palette[2], RGB(255, 0, 0));
    for (int I = 3; I < 256; ++I)
        ASSERT_EQ(Palette[size_t(I)], clBlack) << I;
    EXPECT_EQ(Indexes(*Result), (std::vector<uint8_t>{2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1}));

    // Many colours are merged down to the limit; averages stay inside the range.
    TColorQuantizer Quantizer(16, 8);
    std::mt19937 Rng(9);
    for (int I = 0; I < 5000; ++I)
        Quantizer.AddColor(int(Rng() % 256), int(Rng() % 256), int(Rng() % 256));
    EXPECT_LE(Quantizer.LeafCount(), 16);
    std::array<TColor, 256> Table;
    Table.fill(clNone);
    EXPECT_EQ(Quantizer.FillColorTable(Table), Quantizer.LeafCount());

    // A limit of 1 merges everything into the root: the average colour.
    TColorQuantizer One(1, 8);
    One.AddColor(0, 0, 0);
    One.AddColor(100, 50, 255);
    One.AddColor(200, 250, 0);
    EXPECT_EQ(One.LeafCount(), 1);
    One.FillColorTable(Table);
    EXPECT_EQ(Table[0], RGB(100, 100, 85));

    // A big one-colour area does not overflow the sums.
    TColorQuantizer Big(4, 8);
    for (int I = 0; I < 8500000; ++I)
        Big.AddColor(255, 255, 255);
    Big.FillColorTable(Table);
    EXPECT_EQ(Table[0], clWhite);
}

TEST(GifReduce, EveryMethodOnOnePixel)
{
    struct TCase {
        TPaletteReduction Reduction;
        TRgb In;
        uint8_t Index;
        int PaletteEntries; // used entries at the start of the result's palette
        TColor Entry;       // the colour the pixel gets
    };
    const TCase Cases[] = {
        {prWindows20, {250, 5, 5}, 13, 20, RGB(255, 0, 0)},
        {prWindowsHalftone, {0, 0, 0}, 0, 256, RGB(0, 0, 0)},
        {prWindowsGray, {100, 100, 100}, 1, 4, RGB(128, 128, 128)},
        {prMonochrome, {0, 169, 247}, 1, 2, clWhite},
        {prGrayScale, {10, 20, 30}, 18, 256, RGB(18, 18, 18)},
        {prNetscape, {48, 47, 255}, 1 * 36 + 0 + 5, 216, RGB(51, 0, 255)},
        {prQuantize, {12, 34, 56}, 0, 1, RGB(12, 34, 56)},
        {prCustomPalette, {9, 9, 9}, 1, 2, RGB(10, 10, 10)},
    };
    const TPaletteHandle Custom = MakePaletteHandle({clWhite, RGB(10, 10, 10)});
    for (const TCase &C : Cases) {
        SCOPED_TRACE(int(C.Reduction));
        auto Source = MakeBitmap(1, 1, [&](int, int) { return C.In; });
        auto Result = ReduceBitmapColors(*Source, C.Reduction, dtFloydSteinberg, 8, Custom);
        ASSERT_EQ(Result->PixelFormat(), pf8bit);
        ASSERT_EQ(Result->Width(), 1);
        EXPECT_EQ(Result->ScanLine(0)[0], C.Index);
        std::vector<TColor> Palette = Result->Palette();
        EXPECT_EQ(Palette[C.Index], C.Entry);
        if (C.PaletteEntries < 256) {
            EXPECT_EQ(Palette[size_t(C.PaletteEntries)], clBlack);
        }
    }
}

TEST(GifReduce, SystemColoursFrameTheQuantizedPalette)
{
    auto Source = RandomBitmap(40, 30, 11);
    auto Result = ReduceBitmapColors(*Source, prQuantizeWindows, dtNearest, 8, nullptr);
    std::vector<TColor> Palette = Result->Palette();
    const TPaletteEntries &Stock = StockDefaultPalette();
    for (int I = 0; I < 10; ++I) {
        EXPECT_EQ(Palette[size_t(I)], Stock[size_t(I)]);
        EXPECT_EQ(Palette[size_t(246 + I)], Stock[size_t(10 + I)]);
    }
    // The octree part is not all black for a colourful picture.
    EXPECT_NE(Palette[10], clBlack);
}

TEST(GifReduce, CopiesLimitsAndEmptyResults)
{
    auto Source = RandomBitmap(5, 4, 2);
    Source->SetPixelFormat(pf32bit);
    const std::vector<uint8_t> Before(Source->ScanLine(0), Source->ScanLine(0) + Source->ScanLineSize());

    auto Copy = ReduceBitmapColors(*Source, prNone, dtNearest, 8, nullptr);
    EXPECT_EQ(Copy->PixelFormat(), pf24bit);
    EXPECT_EQ(Copy->Width(), 5);
    EXPECT_EQ(Copy->ScanLine(1)[4], Source->ScanLine(1)[5]); // green of pixel 1

    ReduceBitmapColors(*Source, prNetscape, dtStucki, 8, nullptr);
    // The caller's bitmap keeps its format and pixels.
    EXPECT_EQ(Source->PixelFormat(), pf32bit);
    EXPECT_EQ(std::vector<uint8_t>(Source->ScanLine(0), Source->ScanLine(0) + Source->ScanLineSize()), Before);

    EXPECT_TRUE(ReduceBitmapColors(*Source, TPaletteReduction(10), dtNearest, 8, nullptr)->Empty());
    EXPECT_TRUE(ReduceBitmapColors(*Source, prNetscape, TDitherMethod(7), 8, nullptr)->Empty());
    EXPECT_TRUE(ReduceBitmapColors(*Source, prCustomPalette, dtNearest, 8, nullptr)->Empty());

    // Large pictures come out 8-bit at their own size.
    auto Large = MakeBitmap(1000, 501, [](int X, int Y) { return TRgb{X % 256, Y % 256, 128}; });
    auto Reduced = ReduceBitmapColors(*Large, prGrayScale, dtNearest, 8, nullptr);
    EXPECT_EQ(Reduced->PixelFormat(), pf8bit);
    EXPECT_EQ(Reduced->Width(), 1000);
    EXPECT_EQ(Reduced->Height(), 501);
    EXPECT_EQ(Reduced->ScanLine(500)[999], (77 * (999 % 256) + 150 * (500 % 256) + 29 * 128) >> 8);
}

TEST(GifDIB, WriterChecksAndReaderConverts)
{
    TBitmap Target;
    auto Catch = [](const std::function<void()> &Action) -> QString {
        try {
            Action();
        } catch (const Exception &E) {
            return E.Message();
        }
        return {};
    };
    EXPECT_EQ(Catch([&] { TDIBWriter W(Target, nullptr, 4, 4, pf4bit); }), "Unsupported PixelFormat");
    EXPECT_EQ(Catch([&] { TDIBWriter W(Target, nullptr, 0, 4, pf8bit); }), "Invalid image dimensions");
    TDIBWriter Writer(Target, MakeFourGrayPalette(), 3, 2, pf8bit);
    EXPECT_THROW(Writer.RowAddress(3), EInvalidGraphicOperation);
    Writer.RowAddress(2)[1] = 3;
    EXPECT_EQ(Target.Width(), 2);
    EXPECT_EQ(Target.Height(), 3);
    EXPECT_EQ(Target.Palette()[3], clWhite);
    EXPECT_EQ(Target.Palette()[4], clBlack);
    EXPECT_EQ(Target.ScanLine(2)[1], 3);

    TBitmap Source;
    Source.SetPixelFormat(pf8bit);
    Source.SetSize(2, 2);
    TDIBReader Reader(Source, pf24bit);
    EXPECT_EQ(Source.PixelFormat(), pf24bit);
    EXPECT_EQ(Reader.RowAddress(1), Source.ScanLine(1));

    EXPECT_EQ(AlignedRowBytes(3, 24, 32), 12);
    EXPECT_EQ(AlignedRowBytes(17, 1, 16), 4);
    EXPECT_EQ(BitsForColorCount(0), 0);
    EXPECT_EQ(BitsForColorCount(1), 1);
    EXPECT_EQ(BitsForColorCount(5), 3);
    EXPECT_EQ(BitsForColorCount(256), 8);
}

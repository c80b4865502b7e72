// Compositing routines: placement and clipping, the blend formulas, the
// stretched alpha draw, colour-key alpha and masked effects.
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uFilter.h"
#include "tests/processing/test_effects_common.h"

#include <functional>
#include <optional>
#include <string>

namespace {

using TRgba = std::array<int, 4>;  // R, G, B, A

void MakeFlat32(TBitmap &B, int W, int H, TRgba C)
{
    B.SetPixelFormat(pf32bit);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + 4 * x;
            p[0] = uint8_t(C[2]);
            p[1] = uint8_t(C[1]);
            p[2] = uint8_t(C[0]);
            p[3] = uint8_t(C[3]);
        }
}

TRgba GetRgba(const TBitmap &B, int X, int Y)
{
    const uint8_t *p = B.ScanLine(Y) + 4 * X;
    return {p[2], p[1], p[0], p[3]};
}

int Alpha(const TBitmap &B, int X, int Y) { return B.ScanLine(Y)[4 * X + 3]; }

struct TBox {
    int L, T, R, B;
    bool operator==(const TBox &) const = default;
};

// Bounding box of the pixels that differ between two 24-bit pictures.
std::optional<TBox> Changed(const TBitmap &Before, const TBitmap &After)
{
    std::optional<TBox> Box;
    for (int y = 0; y < After.Height(); ++y)
        for (int x = 0; x < After.Width(); ++x)
            if (GetRgb(Before, x, y) != GetRgb(After, x, y)) {
                if (!Box)
                    Box = TBox{x, y, x, y};
                Box->L = std::min(Box->L, x);
                Box->T = std::min(Box->T, y);
                Box->R = std::max(Box->R, x);
                Box->B = std::max(Box->B, y);
            }
    return Box;
}

}  // namespace

TEST(FilterCompose, PlacementClipsAndTreatsLastColumnAndRowAsOutside)
{
    struct Case {
        int X, Y, SW, SH;
        std::optional<TBox> Area;
    };
    // Destination 6 x 5.
    const Case cases[] = {
        {0, 0, 2, 2, TBox{0, 0, 1, 1}},
        {4, 3, 2, 2, TBox{4, 3, 5, 4}},    // starts on the last but one column and row
        {4, 3, 5, 5, TBox{4, 3, 5, 4}},    // clipped at the right and bottom
        {5, 0, 2, 2, std::nullopt},         // X = W - 1 counts as outside
        {0, 4, 2, 2, std::nullopt},         // Y = H - 1 likewise
        {-2, 0, 2, 2, std::nullopt},        // X + width = 0
        {0, -2, 2, 2, std::nullopt},
        {-1, -1, 2, 2, TBox{0, 0, 0, 0}},
        {-3, -3, 12, 12, TBox{0, 0, 5, 4}},  // larger than the destination
        {7, 0, 2, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        TBitmap Dest, Before, Source;
        MakeFlat(Dest, 6, 5, {0, 0, 0});
        Before.Assign(Dest);
        MakeFlat(Source, c.SW, c.SH, {255, 255, 255});
        BlendBitmapAtOpacity(Dest, Source, c.X, false, 0, c.Y);
        EXPECT_EQ(Changed(Before, Dest), c.Area);
    }
}

TEST(FilterCompose, EveryPlacedRoutineSkipsAPlacementOnTheLastColumn)
{
    TBitmap Dest, Before, Mask, Source32;
    MakeNoise(Dest, 6, 5);
    Before.Assign(Dest);
    MakeFlat(Mask, 3, 3, {0, 0, 0});
    MakeFlat32(Source32, 3, 3, {10, 20, 30, 0});
    const int X = Dest.Width() - 1;

    ApplyMaskedEffectAt(Dest, Mask, X, 0, clRed, 0);
    ApplyMaskedEffectAt(Dest, Mask, X, 6, clRed, 0);
    PaintColorThroughMask(Dest, Mask, X, 1, 2, 3, 0);
    BlendAlphaBitmapAt(Dest, Source32, X, 0);
    BlendBitmapAtOpacity(Dest, Mask, X, false, 0, 0);
    TBitmap Frame;
    MakeFlat(Frame, 4, 4, {9, 9, 9});
    CompositeFrameWithMask(Dest, Frame, Mask, clRed, clBlue, 0, 0, 0, X);  // frame on the last column
    CompositeFrameWithMask(Dest, Frame, Mask, clRed, clBlue, 0, 3, 0, 0);  // mask on the frame's last column
    EXPECT_EQ(PixelBytes(Dest), PixelBytes(Before));

    // SetAlphaFromMask then gives every pixel alpha 255.
    SetAlphaFromMask(Dest, Mask, X, 0);
    ASSERT_EQ(Dest.PixelFormat(), pf32bit);
    for (int y = 0; y < Dest.Height(); ++y)
        for (int x = 0; x < Dest.Width(); ++x)
            EXPECT_EQ(Alpha(Dest, x, y), 255) << x << "," << y;
}

TEST(FilterCompose, BlendFormulas)
{
    struct Case {
        const char *Name;
        std::function<void(TBitmap &)> Run;  // on a 3 x 3 picture of grey 100
        TRgb Out;                            // at (1, 1)
    };
    auto Src32 = [](int A) {
        auto B = std::make_shared<TBitmap>();
        MakeFlat32(*B, 2, 2, {200, 200, 200, A});
        return B;
    };
    auto Flat = [](TRgb C) {
        auto B = std::make_shared<TBitmap>();
        MakeFlat(*B, 2, 2, C);
        return B;
    };
    auto Grey = [&](int V) { return Flat({V, V, V}); };
    const Case cases[] = {
        // alpha 0 shows the source almost fully: (255 x 200 + 100) >> 8
        {"alpha 0", [&](TBitmap &D) { BlendAlphaBitmapAt(D, *Src32(0), 1, 1); }, {199, 199, 199}},
        {"alpha 128", [&](TBitmap &D) { BlendAlphaBitmapAt(D, *Src32(128), 1, 1); }, {149, 149, 149}},
        {"alpha 255", [&](TBitmap &D) { BlendAlphaBitmapAt(D, *Src32(255), 1, 1); }, {100, 100, 100}},
        {"opacity 100", [&](TBitmap &D) { BlendBitmapAtOpacity(D, *Grey(200), 1, true, 100, 1); }, {100, 100, 100}},
        // o = 77, t = 179
        {"opacity 30", [&](TBitmap &D) { BlendBitmapAtOpacity(D, *Grey(200), 1, true, 30, 1); }, {169, 169, 169}},
        {"opacity low 24 bits", [&](TBitmap &D) { BlendBitmapAtOpacity(D, *Grey(200), 1, true, 0x1000000 + 30, 1); },
         {169, 169, 169}},
        {"no opacity", [&](TBitmap &D) { BlendBitmapAtOpacity(D, *Grey(200), 1, false, 30, 1); }, {200, 200, 200}},
        // e = 76, f = 179: red (76 x 100 + 179 x 200) >> 8
        {"tint", [](TBitmap &D) { TintBitmap(D, 200, 0, 30, 255); }, {169, 29, 207}},
        // 100 + (255 - m) x (c - 100) / 255 per channel (mask B 255, G 155, R 0)
        {"colour through mask",
         [&](TBitmap &D) { PaintColorThroughMask(D, *Flat({0, 155, 255}), 1, 200, 200, 0, 1); }, {0, 139, 100}},
        // c - m x (c - d) / 255 with m = 100
        {"masked colour pull", [&](TBitmap &D) { ApplyMaskedEffectAt(D, *Grey(100), 1, 0, RGB(200, 0, 100), 1); },
         {161, 39, 100}},
        {"masked colour pull type 9", [&](TBitmap &D) { ApplyMaskedEffectAt(D, *Grey(100), 1, 9, RGB(0, 0, 0), 1); },
         {39, 39, 39}},
        // e - m x (e - d) / 255 truncates toward zero: solarise e = 155, square e = 39
        {"masked solarise", [&](TBitmap &D) { ApplyMaskedEffectAt(D, *Grey(128), 1, 6, 0, 1); }, {128, 128, 128}},
        {"masked square", [&](TBitmap &D) { ApplyMaskedEffectAt(D, *Grey(100), 1, 8, 0, 1); }, {62, 62, 62}},
        // green layer (m 128) toward ColourG, red layer (m 0) to the frame 200,
        // blue layer (m 200) toward ColourB red 255 / blue 0
        {"frame composite",
         [&](TBitmap &D) {
             CompositeFrameWithMask(D, *Grey(200), *Flat({0, 128, 200}), RGB(255, 0, 0), RGB(0, 0, 0), 0, 0, 1, 1);
         },
         {211, 157, 157}},
        {"shift and invert", [](TBitmap &D) { ShiftOrInvertBrightness(D, 0, true); }, {155, 155, 155}},
        {"shift and invert +300", [](TBitmap &D) { ShiftOrInvertBrightness(D, 300, false); }, {255, 255, 255}},
        {"shift and invert -300", [](TBitmap &D) { ShiftOrInvertBrightness(D, -300, true); }, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap D;
        MakeFlat(D, 3, 3, {100, 100, 100});
        c.Run(D);
        EXPECT_EQ(GetRgb(D, 1, 1), c.Out);
    }
}

TEST(FilterCompose, FrameCompositeReadsFrameAndMaskAtTheirOffsets)
{
    TBitmap Dest, Frame, Mask;
    MakeFlat(Dest, 6, 6, {0, 0, 0});
    MakeFlat(Frame, 4, 4, {0, 0, 0});
    SetRgb(Frame, 2, 1, {250, 250, 250});
    MakeFlat(Mask, 2, 2, {255, 255, 255});  // every layer left out ...
    SetRgb(Mask, 1, 0, {0, 255, 255});      // ... but the frame at mask (1, 0)
    // Frame at (1, 2) in Dest, mask at (1, 1) in the frame: mask (1, 0) is
    // frame (2, 1) is Dest (3, 3).
    CompositeFrameWithMask(Dest, Frame, Mask, clWhite, clWhite, 1, 1, 2, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(GetRgb(Dest, x, y), (x == 3 && y == 3 ? TRgb{250, 250, 250} : TRgb{0, 0, 0})) << x << "," << y;

    // A frame hanging off the left with the mask in its hidden part touches
    // nothing and reads nothing outside the mask.
    TBitmap Before;
    Before.Assign(Dest);
    MakeFlat(Mask, 2, 2, {0, 0, 0});
    CompositeFrameWithMask(Dest, Frame, Mask, clWhite, clWhite, 0, 0, 0, -3);
    CompositeFrameWithMask(Dest, Frame, Mask, clWhite, clWhite, 0, 0, 0, -2);
    EXPECT_FALSE(Changed(Before, Dest));
    CompositeFrameWithMask(Dest, Frame, Mask, clWhite, clWhite, 0, 0, 0, -1);
    EXPECT_EQ(Changed(Before, Dest), (TBox{0, 0, 0, 1}));
    EXPECT_EQ(GetRgb(Dest, 0, 1), (TRgb{255, 255, 255}));
}

TEST(FilterCompose, SetAlphaFromMaskCoversOnlyThePlacedArea)
{
    TBitmap B, Mask;
    MakeFlat(B, 5, 4, {1, 2, 3});
    MakeFlat(Mask, 3, 3, {40, 0, 0});
    SetRgb(Mask, 1, 1, {90, 0, 0});
    SetAlphaFromMask(B, Mask, -1, 1);  // covers columns 0..1, rows 1..3
    ASSERT_EQ(B.PixelFormat(), pf32bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const int Want = (y >= 1 && x <= 1) ? (x == 0 && y == 2 ? 90 : 40) : 255;
            EXPECT_EQ(Alpha(B, x, y), Want) << x << "," << y;
        }
    EXPECT_EQ(GetRgba(B, 4, 3), (TRgba{1, 2, 3, 255}));
}

TEST(FilterCompose, AlphaStretchIsBilinearAndBlendsByAlpha)
{
    // Left half black, right half white, opaque; stretched 2 -> 4 columns.
    TBitmap Source, Dest;
    MakeFlat32(Source, 2, 2, {0, 0, 0, 255});
    for (int y = 0; y < 2; ++y) {
        uint8_t *p = Source.ScanLine(y) + 4;
        p[0] = p[1] = p[2] = 255;
    }
    MakeFlat(Dest, 8, 8, {50, 50, 50});
    DrawAlphaBitmapStretched(Dest, Source, Rect(0, 0, 4, 4));
    EXPECT_EQ(GetRgb(Dest, 0, 0), (TRgb{0, 0, 0}));
    // Column 2 samples halfway: 255 x 16384 >> 15 = 127, blended x 255 >> 8.
    EXPECT_EQ(GetRgb(Dest, 2, 1), (TRgb{126, 126, 126}));
    EXPECT_EQ(GetRgb(Dest, 6, 6), (TRgb{50, 50, 50}));

    // Alpha 0 keeps 255/256 of the destination.
    TBitmap Clear, Before;
    MakeFlat32(Clear, 3, 3, {255, 0, 0, 0});
    MakeFlat(Dest, 8, 8, {100, 100, 100});
    DrawAlphaBitmapStretched(Dest, Clear, Rect(1, 1, 5, 5));
    EXPECT_EQ(GetRgb(Dest, 3, 3), (TRgb{99, 99, 99}));
    EXPECT_EQ(GetRgb(Dest, 6, 6), (TRgb{100, 100, 100}));

    // Empty rectangles and rectangles off the destination do nothing.
    MakeNoise(Dest, 8, 8);
    Before.Assign(Dest);
    DrawAlphaBitmapStretched(Dest, Source, Rect(3, 3, 3, 6));
    DrawAlphaBitmapStretched(Dest, Source, Rect(-4, 0, 0, 4));
    DrawAlphaBitmapStretched(Dest, Source, Rect(8, 0, 12, 4));
    EXPECT_EQ(PixelBytes(Dest), PixelBytes(Before));
}

TEST(FilterCompose, AlphaStretchStaysInsideTheSource)
{
    // Uniform sources: every drawn pixel must be the uniform blend; a read
    // outside the source would show up as another value or a fault.
    struct Case {
        const char *Name;
        int SW, SH;
        QRect R;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, Rect(0, 0, 6, 5)},
        {"one pixel, negative left and top", 1, 1, Rect(-4, -3, 3, 4)},
        {"negative left reaching past the right", 4, 4, Rect(-10, -10, 30, 30)},
        {"negative left", 3, 2, Rect(-7, 1, 4, 3)},
        {"one column", 1, 7, Rect(-2, 0, 5, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap Source, Dest, Before;
        MakeFlat32(Source, c.SW, c.SH, {200, 100, 40, 255});
        MakeFlat(Dest, 6, 5, {0, 0, 0});
        Before.Assign(Dest);
        ASSERT_NO_THROW(DrawAlphaBitmapStretched(Dest, Source, c.R));
        const std::optional<TBox> Box = Changed(Before, Dest);
        ASSERT_TRUE(Box);
        for (int y = Box->T; y <= Box->B; ++y)
            for (int x = Box->L; x <= Box->R; ++x)
                EXPECT_EQ(GetRgb(Dest, x, y), (TRgb{200 * 255 >> 8, 100 * 255 >> 8, 40 * 255 >> 8})) << x << "," << y;
    }
}

TEST(FilterCompose, ColourKeyAlphaBoundsKeyAndAdjust)
{
    // 2 x FeatherSize must be smaller than both sides.
    TBitmap B;
    MakeFlat(B, 10, 10, {0, 255, 0});
    EXPECT_FALSE(MakeColorKeyAlpha(B, clLime, false, false, true, 5, 0));
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_TRUE(MakeColorKeyAlpha(B, clLime, false, false, true, 4, 0));
    EXPECT_EQ(B.PixelFormat(), pf32bit);
    TBitmap Empty;
    EXPECT_FALSE(MakeColorKeyAlpha(Empty, clLime, false, false, false, 0, 0));

    struct Case {
        bool KeyOpaque, Adjust;
        int Percent, KeyAlpha, OtherAlpha;
    };
    const Case cases[] = {
        {false, false, 0, 0, 255},
        {true, false, 0, 255, 0},
        {false, true, 50, 0, 127},  // d = round(127.5) = 128
        {true, true, 10, 255, 26},  // d = round(25.5) = 26
    };
    for (const Case &c : cases) {
        MakeFlat(B, 3, 2, {10, 20, 30});
        SetRgb(B, 1, 1, {0, 255, 0});
        SetRgb(B, 2, 1, {0, 255, 1});  // near the key is not the key
        ASSERT_TRUE(MakeColorKeyAlpha(B, clLime, c.Adjust, c.KeyOpaque, false, 0, c.Percent));
        EXPECT_EQ(Alpha(B, 1, 1), c.KeyAlpha);
        EXPECT_EQ(Alpha(B, 2, 1), c.OtherAlpha);
        EXPECT_EQ(Alpha(B, 0, 0), c.OtherAlpha);
        EXPECT_EQ(GetRgba(B, 0, 0)[0], 10);
    }
}

TEST(FilterCompose, ColourKeyFeatherWorksInPlaceWithClampedCorners)
{
    TBitmap B;
    MakeFlat(B, 3, 3, {0, 0, 0});
    SetRgb(B, 1, 1, {255, 255, 255});
    ASSERT_TRUE(MakeColorKeyAlpha(B, clWhite, false, true, true, 1, 0));
    // Row by row, each pixel sees the alphas already changed before it.
    EXPECT_EQ(Alpha(B, 0, 0), 63);
    EXPECT_EQ(Alpha(B, 1, 0), 15);
    EXPECT_EQ(Alpha(B, 2, 0), 67);
    EXPECT_EQ(Alpha(B, 0, 1), 19);
    EXPECT_EQ(Alpha(B, 1, 1), 32);
}

TEST(FilterCompose, MaskedGreyAndInvertedBlurs)
{
    for (int Type : {4, 5}) {
        SCOPED_TRACE(Type);
        TBitmap Dest, Want, Mask;
        MakeNoise(Dest, 12, 10, 7);
        Want.Assign(Dest);
        if (Type == 4)
            ConvertToGrayscale(Want, 0);
        else
            InvertColors(Want);
        FastBlur(Want, 5);
        MakeFlat(Mask, 12, 10, {0, 0, 0});
        ApplyMaskedEffectAt(Dest, Mask, 0, Type, 0, 0);
        EXPECT_EQ(PixelBytes(Dest), PixelBytes(Want));
        if (Type == 4)
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 12; ++x) {
                    const TRgb c = GetRgb(Dest, x, y);
                    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << x << "," << y;
                }

        // Mask 255 keeps the picture.
        TBitmap Before;
        Before.Assign(Dest);
        MakeFlat(Mask, 12, 10, {255, 255, 255});
        ApplyMaskedEffectAt(Dest, Mask, 0, Type, 0, 0);
        EXPECT_EQ(PixelBytes(Dest), PixelBytes(Before));
    }
}

TEST(FilterCompose, MaskedEffectStaysAlignedWhenTheMaskHangsOver)
{
    // Solarise works per pixel, so each covered pixel must be its own solarised
    // value, also where the mask starts left of and above the picture.
    TBitmap Dest, Want, Mask;
    MakeNoise(Dest, 8, 6, 3);
    Want.Assign(Dest);
    ApplySolarize(Want);
    MakeFlat(Mask, 5, 4, {0, 0, 0});
    TBitmap Before;
    Before.Assign(Dest);
    ApplyMaskedEffectAt(Dest, Mask, -2, 6, 0, -1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(GetRgb(Dest, x, y), (x <= 2 && y <= 2 ? GetRgb(Want, x, y) : GetRgb(Before, x, y)))
                << x << "," << y;
    // Reaching past the right and bottom edges.
    MakeNoise(Dest, 8, 6, 3);
    ApplyMaskedEffectAt(Dest, Mask, 6, 6, 0, 4);
    EXPECT_EQ(GetRgb(Dest, 7, 5), GetRgb(Want, 7, 5));
    EXPECT_EQ(GetRgb(Dest, 6, 4), GetRgb(Want, 6, 4));
    EXPECT_EQ(GetRgb(Dest, 5, 5), GetRgb(Before, 5, 5));
}

TEST(FilterCompose, MaskedColourTypeTwoPullsEveryThirdRow)
{
    TBitmap Dest, Mask;
    MakeFlat(Dest, 4, 8, {10, 10, 10});
    MakeFlat(Mask, 4, 8, {0, 0, 0});
    ApplyMaskedEffectAt(Dest, Mask, 0, 2, RGB(200, 150, 100), 0);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(GetRgb(Dest, 2, y), (y % 3 == 1 ? TRgb{200, 150, 100} : TRgb{10, 10, 10})) << y;
}

TEST(FilterCompose, InvertBitmapAreaKeepsAlpha)
{
    TBitmap B;
    MakeFlat(B, 2, 2, {0, 100, 255});
    InvertBitmapArea(B);
    EXPECT_EQ(GetRgb(B, 1, 1), (TRgb{255, 155, 0}));
    MakeFlat32(B, 2, 2, {0, 100, 255, 77});
    InvertBitmapArea(B);
    EXPECT_EQ(GetRgba(B, 0, 1), (TRgba{255, 155, 0, 77}));
}

// Pixel routines of the paint brushes.
#include "decorate/paint/vorPaintFX.h"
#include "paint_fixtures.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TBitmap> GreyRow(std::initializer_list<int> Values)
{
    auto B = WhiteBitmap(int(Values.size()), 1);
    int X = 0;
    for (int V : Values)
        SetPixelAt(*B, X++, 0, RGB(V, V, V));
    return B;
}

} // namespace

TEST(PaintFX, LightnessAndContrastValues)
{
    struct TCase {
        bool Contrast;
        int Amount, In, Out;
    };
    const TCase Cases[] = {
        {false, 50, 0, 50},   {false, 50, 255, 255}, {false, -50, 100, 69},
        {false, -50, 0, 0},   {true, 100, 127, 127}, {true, 100, 200, 228},
        {true, 100, 20, 0},   {true, -255, 200, 127},
    };
    for (const TCase &C : Cases) {
        auto B = GreyRow({C.In});
        if (C.Contrast)
            TvorPaintFX::ApplyContrast(*B, C.Amount);
        else
            TvorPaintFX::ApplyLightness(*B, C.Amount);
        EXPECT_EQ(GetRValue(PixelAt(*B, 0, 0)), C.Out) << C.Contrast << " " << C.Amount << " " << C.In;
    }
}

TEST(PaintFX, SaturationKeepsGreysAndStrengthensAbove255)
{
    auto B = WhiteBitmap(2, 1);
    SetPixelAt(*B, 0, 0, RGB(200, 100, 50));
    SetPixelAt(*B, 1, 0, RGB(90, 90, 90));
    TvorPaintFX::ApplySaturation(*B, 255);
    EXPECT_EQ(PixelAt(*B, 0, 0), RGB(200, 100, 50));
    TvorPaintFX::ApplySaturation(*B, 0);
    EXPECT_EQ(PixelAt(*B, 0, 0), RGB(116, 116, 116));

    auto S = WhiteBitmap(2, 1);
    SetPixelAt(*S, 0, 0, RGB(200, 100, 50));
    SetPixelAt(*S, 1, 0, RGB(90, 90, 90));
    TvorPaintFX::ApplySaturation(*S, 510);
    const TColor C = PixelAt(*S, 0, 0);
    // Further from grey (116) on every channel; greys stay grey.
    EXPECT_GT(GetRValue(C), 200);
    EXPECT_LT(GetGValue(C), 100);
    EXPECT_LT(GetBValue(C), 50);
    EXPECT_EQ(PixelAt(*S, 1, 0), RGB(90, 90, 90));
}

TEST(PaintFX, FishEyeKeepsItsRingAndMagnifiesTheCentre)
{
    auto Src = WhiteBitmap(40, 40);
    for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 40; ++X)
            SetPixelAt(*Src, X, Y, RGB(X * 6, Y * 6, (X * Y) % 256));
    TBitmap Dest;
    TvorPaintFX::FishEyeMap(*Src, Dest, 0.9);
    ASSERT_EQ(Dest.Width(), 40);
    for (QPoint P : {QPoint(38, 20), QPoint(2, 20), QPoint(20, 38), QPoint(20, 2)})
        EXPECT_EQ(PixelAt(Dest, P.x(), P.y()), PixelAt(*Src, P.x(), P.y())) << P.x() << "," << P.y();
    // Inside the ring points come from nearer the centre.
    EXPECT_GT(GetRValue(PixelAt(Dest, 30, 20)), GetRValue(PixelAt(*Src, 30, 20)) - 60);
    EXPECT_LT(GetRValue(PixelAt(Dest, 30, 20)), GetRValue(PixelAt(*Src, 30, 20)));
}

TEST(PaintFX, FourPointBlur)
{
    auto B = WhiteBitmap(8, 8);
    SetPixelAt(*B, 3, 3, clBlack);
    TBitmap Copy;
    Copy.Assign(*B);
    TvorPaintFX::FourPointBlur(*B, 0);
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X)
            ASSERT_EQ(PixelAt(*B, X, Y), PixelAt(Copy, X, Y));
    // Offsets beyond tiny bitmaps stay inside them (the sanitizer checks the reads).
    for (QSize S : {QSize(1, 1), QSize(2, 3), QSize(4, 1)}) {
        auto Small = WhiteBitmap(S.width(), S.height());
        TvorPaintFX::BlurPasses(*Small, 2);
        EXPECT_EQ(PixelAt(*Small, 0, 0), clWhite);
    }
}

TEST(PaintFX, ColourMasks)
{
    auto B = WhiteBitmap(3, 1);
    SetPixelAt(*B, 0, 0, clRed);
    SetPixelAt(*B, 1, 0, clBlue);
    SetPixelAt(*B, 2, 0, clRed);
    TBitmap Keep, Drop;
    Keep.Assign(*B);
    Drop.Assign(*B);
    TvorPaintFX::MaskKeepColour(Keep, clRed);
    TvorPaintFX::MaskDropColour(Drop, clRed);
    EXPECT_EQ(PixelAt(Keep, 0, 0), clRed);
    EXPECT_EQ(PixelAt(Keep, 1, 0), clBlack);
    EXPECT_EQ(PixelAt(Drop, 0, 0), clBlack);
    EXPECT_EQ(PixelAt(Drop, 1, 0), clBlue);
    EXPECT_TRUE(Keep.Transparent());
    EXPECT_EQ(Keep.TransparentColor(), clBlack);
    // No white in the picture: nothing shows.
    TBitmap None;
    None.Assign(*B);
    TvorPaintFX::MaskKeepColour(None, clWhite);
    for (int X = 0; X < 3; ++X)
        EXPECT_EQ(PixelAt(None, X, 0), clBlack);
}

TEST(PaintFX, RowRoutinesStayInsideTheirBitmaps)
{
    auto Src = WhiteBitmap(20, 10);
    for (int X = 0; X < 20; ++X)
        SetPixelAt(*Src, X, 5, RGB(X * 10, 0, 0));
    TBitmap Dest;
    // Kind 7 with amount 5: row 5 squeezed into columns 5 .. 14.
    TvorPaintFX::StretchRows(*Src, Dest, 7, 5);
    EXPECT_EQ(PixelAt(Dest, 5, 5), RGB(10, 0, 0));
    EXPECT_EQ(PixelAt(Dest, 14, 5), RGB(190, 0, 0));
    for (int Kind = 7; Kind <= 13; ++Kind)
        for (int Amount : {-30, 0, 3, 40})
            TvorPaintFX::StretchRows(*Src, Dest, Kind, Amount);
    for (int Kind : {14, 15})
        for (int Amount : {-30, 0, 3, 40})
            TvorPaintFX::SqueezeHalves(*Src, Dest, Kind, Amount);
    TvorPaintFX::TwistMap(*Src, Dest, 0);
    TvorPaintFX::RotateBilinear(*Src, Dest, 90, 5, 10);
    auto One = WhiteBitmap(1, 1);
    TvorPaintFX::StretchRows(*One, Dest, 10, 5);
    TvorPaintFX::FishEyeMap(*One, Dest, 0.9);
    SUCCEED();
}

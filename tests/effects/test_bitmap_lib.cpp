// The effects library's own bitmap routines against plain references.
#include "effects/uEffBitmapLib.h"

#include "EffTestBitmaps.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterBlur.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>



TEST(EffAngleDial, AngleOfPointAndPointOnCircleFollowTheScreenCompass)
{
    const QPoint C(40, 40);
    const struct {
        int X, Y, Angle;
    } Cases[] = {{50, 40, 0}, {40, 30, 90}, {30, 40, 180}, {40, 50, 270}, {50, 30, 45},
                 {30, 30, 135}, {30, 50, 225}, {50, 50, 315}, {40, 40, 0}, {1000, 41, 0}};
    for (const auto &Case : Cases)
        EXPECT_EQ(AngleOfPoint(C, Case.X, Case.Y), Case.Angle) << Case.X << "," << Case.Y;

    EXPECT_EQ(PointOnCircle(C, 38, -90), QPoint(40, 78));
    EXPECT_EQ(PointOnCircle(C, 38, 0), QPoint(78, 40));
    EXPECT_EQ(PointOnCircle(C, 38, 450), QPoint(40, 2));
    EXPECT_EQ(PointOnCircle(C, 38, 180), QPoint(2, 40));
    // Off the axes: round(38 / sqrt 2) = 27 each way.
    EXPECT_EQ(PointOnCircle(C, 38, 45), QPoint(67, 13));
    EXPECT_EQ(PointOnCircle(C, 38, 225), QPoint(13, 67));
    // The two routines agree around the dial.
    for (int A = 0; A < 360; A += 15)
        EXPECT_NEAR(AngleOfPoint(C, PointOnCircle(C, 200, A).x(), PointOnCircle(C, 200, A).y()), A, 1) << A;
}

TEST(EffRadialBlur, AngleZeroAndUniformPicturesStayAsTheyAre)
{
    auto B = Pattern(), Ref = Pattern();
    RadialBlurBitmap(B, 0);
    EXPECT_TRUE(SamePixels(B, Ref));

    auto U = Uniform(64, 48, 90, 140, 200), URef = Uniform(64, 48, 90, 140, 200);
    RadialBlurBitmap(U, 30);
    EXPECT_TRUE(SamePixels(U, URef));
}

TEST(EffRadialBlur, FarPixelsMixWithTheirTurnedNeighbours)
{
    // 30 degrees: k = 67, q = 0.274. At (300, 0) of a 600 x 600 picture
    // (dx = 0, dy = -300) the samples land at (302, 0) and (298, 0), so the
    // pixel becomes (own + 64 x (both)) div 129.
    auto B = MakeBitmap(600, 600, [](int X, int Y) { return Rgb(X == 302 && Y == 0 ? 255 : 0, 0, 0); });
    RadialBlurBitmap(B, 30);
    EXPECT_EQ(At(B, 300, 0).r, 64 * 255 / 129);
    EXPECT_EQ(At(B, 299, 0).r, 0);
}

TEST(EffRedEye, OnlyStrongRedAboveTheToleranceIsRecoloured)
{
    // Uniform pictures: the blurred copy equals the picture.
    auto Dull = Uniform(8, 8, 100, 0, 0), DullRef = Uniform(8, 8, 100, 0, 0);
    RemoveRedEyeByColor(Dull, 0x000000, 0);
    EXPECT_TRUE(SamePixels(Dull, DullRef));

    auto Close = Uniform(8, 8, 200, 150, 10), CloseRef = Uniform(8, 8, 200, 150, 10);
    RemoveRedEyeByColor(Close, 0x000000, 50); // 200 - 150 is not above 50
    EXPECT_TRUE(SamePixels(Close, CloseRef));

    auto Red = Uniform(8, 8, 200, 40, 20);
    RemoveRedEyeByColor(Red, 0x102030, 50); // eye colour R 0x30, G 0x20, B 0x10
    const int L = ((19661 * 200 + 38666 * 40 + 7209 * 20) >> 16) * 7;
    const TRGBTriple P = At(Red, 4, 4);
    EXPECT_EQ(P.r, (0x30 * L / 255 + 200) >> 3);
    EXPECT_EQ(P.g, (0x20 * L / 255 + 40) >> 3);
    EXPECT_EQ(P.b, (0x10 * L / 255 + 20) >> 3);
}

TEST(EffBlendTransparent, WeightsByPercentAndLeavesPixelsBeyondASmallOverlay)
{
    auto White = Uniform(6, 6, 255, 255, 255), Black = Uniform(6, 6, 0, 0, 0);
    auto Ref = Uniform(6, 6, 255, 255, 255);
    BlendTransparentImage(White, Black, 100);
    EXPECT_TRUE(SamePixels(White, Ref));
    BlendTransparentImage(White, Black, 50);
    EXPECT_EQ(At(White, 3, 3).r, 127);
    EXPECT_EQ(At(White, 3, 3).b, 127);

    // An overlay smaller than the picture: the rest keeps its pixels.
    auto Big = Uniform(10, 10, 200, 200, 200), Small = Uniform(4, 3, 0, 0, 0);
    TEffectProgress Bar;
    BlendTransparentImage(Big, Small, 25, &Bar);
    EXPECT_EQ(At(Big, 3, 2).r, (192 * 0 + 64 * 200) >> 8);
    EXPECT_EQ(At(Big, 4, 2).r, 200);
    EXPECT_EQ(At(Big, 0, 3).r, 200);
    EXPECT_EQ(Bar.Max(), 5);
    EXPECT_EQ(Bar.Position(), 5);
}

TEST(EffChannelGain, ZeroKeepsMinusHundredClearsPlusHundredDoubles)
{
    auto B = Pattern(), Ref = Pattern();
    AdjustHueSatLight(B, 0, 0, 0);
    EXPECT_TRUE(SamePixels(B, Ref));

    auto C = Uniform(3, 3, 200, 100, 90);
    AdjustHueSatLight(C, 100, -100, 50);
    EXPECT_EQ(At(C, 1, 1).r, 255);
    EXPECT_EQ(At(C, 1, 1).g, 0);
    EXPECT_EQ(At(C, 1, 1).b, 135); // 90 x 384 >> 8
}

TEST(EffHls, ConversionsMatchThePlatformScale)
{
    const struct {
        int R, G, B, H, L, S;
    } Cases[] = {{255, 0, 0, 0, 120, 240},  {0, 255, 0, 80, 120, 240}, {0, 0, 255, 160, 120, 240},
                 {128, 128, 128, 160, 120, 0}, {255, 255, 255, 160, 240, 0}, {0, 0, 0, 160, 0, 0}};
    for (const auto &C : Cases) {
        int H, L, S;
        RGBToHLS240(C.R, C.G, C.B, H, L, S);
        EXPECT_EQ(H, C.H) << C.R << "," << C.G << "," << C.B;
        EXPECT_EQ(L, C.L);
        EXPECT_EQ(S, C.S);
        int R, G, B;
        HLS240ToRGB(H, L, S, R, G, B);
        EXPECT_NEAR(R, C.R, 1);
        EXPECT_NEAR(G, C.G, 1);
        EXPECT_NEAR(B, C.B, 1);
    }
}

TEST(EffShadowHighlight, LiftsDullPixelsOnlyAndKeepsLuminanceInRange)
{
    // Column 0 grey, column 1 saturated red.
    auto Make = [] { return MakeBitmap(2, 1, [](int X, int) { return X == 0 ? Rgb(60, 60, 60) : Rgb(255, 0, 0); }); };
    auto B = Make();
    AdjustShadowHighlight(B, 24);
    int H, L, S;
    RGBToHLS240(60, 60, 60, H, L, S);
    int R, G, Bl;
    HLS240ToRGB(H, L + 24, S, R, G, Bl);
    EXPECT_EQ(At(B, 0, 0).r, R);
    EXPECT_GT(At(B, 0, 0).r, 60);
    EXPECT_EQ(At(B, 1, 0).r, 255);
    EXPECT_EQ(At(B, 1, 0).g, 0);

    // Far below zero gives black, far above gives white: no wrap-around.
    auto Dark = Make(), Light = Make();
    AdjustShadowHighlight(Dark, -500);
    AdjustShadowHighlight(Light, 500);
    EXPECT_EQ(At(Dark, 0, 0).r, 0);
    EXPECT_EQ(At(Light, 0, 0).r, 255);
}

TEST(EffLensCorrect, NeutralArgumentsReproduceThePicture)
{
    auto B = Pattern(), Ref = Pattern();
    LensCorrect(B, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(SamePixels(B, Ref));

    // One row: nothing at all.
    auto Row = Pattern(9, 1), RowRef = Pattern(9, 1);
    LensCorrect(Row, 50, 50, 30, 20, 0, 0);
    EXPECT_TRUE(SamePixels(Row, RowRef));
}

TEST(EffLensCorrect, ZoomOutBringsWhiteInAtTheEdges)
{
    // Scale -100 doubles the zoom: corners sample far outside, which counts white.
    auto B = Uniform(40, 30, 0, 0, 0);
    LensCorrect(B, 0, 0, -100, 0, 0, 0);
    EXPECT_EQ(At(B, 0, 0).r, 255);
    EXPECT_EQ(At(B, 20, 15).r, 0); // the centre stays
    // A barrel term darkens or brightens away from the centre by the gain.
    auto G = Uniform(40, 30, 100, 100, 100);
    LensCorrect(G, 0, 0, 0, 50, 0, 0); // no distortion: gain 1
    EXPECT_EQ(At(G, 0, 0).r, 100);
}

TEST(EffGradientBar, ColumnsStepAndStopAtTheClamp)
{
    auto B = Uniform(300, 20, 9, 9, 9);
    DrawGradientBarH(B, 0, 0, 0, 1, 1, 0, 18);
    EXPECT_EQ(At(B, 0, 0).r, 0);
    EXPECT_EQ(At(B, 100, 17).r, 100);
    EXPECT_EQ(At(B, 100, 17).b, 0);
    EXPECT_EQ(At(B, 299, 0).g, 255); // clamped once it reached 255
    EXPECT_EQ(At(B, 100, 18).r, 9);    // the line's end point is left out

    auto V = Uniform(20, 5, 9, 9, 9);
    DrawGradientBarV(V, 255, 0, 0, -100, 0, 10, 4);
    EXPECT_EQ(At(V, 0, 0).r, 255);
    EXPECT_EQ(At(V, 3, 2).r, 55);
    EXPECT_EQ(At(V, 3, 3).r, 0);
    EXPECT_EQ(At(V, 3, 3).b, 30);
    EXPECT_EQ(At(V, 4, 3).r, 9);
}

TEST(EffStreamRecords, IntegersAndTextsRoundTripAndDamageIsRefused)
{
    TMemoryStream S;
    WriteStreamInt(S, -2);
    WriteStreamString(S, "曲线");
    WriteStreamString(S, "");
    S.SetPosition(0);
    uint8_t Bytes[4];
    S.ReadBuffer(Bytes, 4);
    EXPECT_EQ(Bytes[0], 0xFE);
    EXPECT_EQ(Bytes[3], 0xFF);
    S.SetPosition(0);
    EXPECT_EQ(ReadStreamInt(S), -2);
    EXPECT_EQ(ReadStreamString(S), AnsiString("曲线"));
    EXPECT_EQ(ReadStreamString(S), AnsiString());
    EXPECT_THROW(ReadStreamInt(S), EReadError);

    // A count beyond the data or below zero.
    for (int32_t Count : {1000000000, -5}) {
        TMemoryStream D;
        WriteStreamInt(D, Count);
        D.WriteBuffer("abc", 3);
        D.SetPosition(0);
        EXPECT_THROW(ReadStreamString(D), EReadError) << Count;
    }
}

#include "core/uZyImageFont.h"

#include <gtest/gtest.h>

#include <QRect>
#include <algorithm>
#include <cmath>

namespace {

void MakeWhite(TBitmap &B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        std::fill_n(B.ScanLine(Y), W * 3, uint8_t(255));
}

// Bounding box of the pixels with a channel below Limit (by default: no
// longer white); empty when none.
QRect Changed(TBitmap &B, int Limit = 255)
{
    QRect R;
    for (int Y = 0; Y < B.Height(); ++Y) {
        const uint8_t *Row = B.ScanLine(Y);
        for (int X = 0; X < B.Width(); ++X)
            if (Row[X * 3] < Limit || Row[X * 3 + 1] < Limit || Row[X * 3 + 2] < Limit)
                R = R.united(QRect(X, Y, 1, 1));
    }
    return R;
}

int Darkest(const TBitmap &B)
{
    int Min = 255;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width() * 3; ++X)
            Min = std::min<int>(Min, B.ScanLine(Y)[X]);
    return Min;
}

} // namespace

TEST(ImageFont, VerticalText)
{
    struct {
        const char *Text;
        int Direction;
        const char *Want;
    } const Cases[] = {
        {"ABC\r\nDE", 3, "AD\r\nBE\r\nC　\r\n"},
        {"ABC\r\nDE", 4, "DA\r\nEB\r\n　C\r\n"},
        {"春眠\n不觉晓\n", 3, "春不\r\n眠觉\r\n　晓\r\n"},
        {"ABC\r\nDE", 1, "ABC\r\nDE"},
        {"", 3, ""},
    };
    for (const auto &C : Cases) {
        QString Result = "old";
        TZyImageFont::TextToVertical(QString::fromUtf8(C.Text), C.Direction, Result);
        EXPECT_EQ(Result, QString::fromUtf8(C.Want)) << C.Text << " / " << C.Direction;
    }
}

TEST(ImageFont, SettersAndMaskSizes)
{
    TZyImageFont F;
    F.SetTransparency(50);
    EXPECT_EQ(F.Transparency, 128);
    F.SetTransparency(100);
    EXPECT_EQ(F.Transparency, 256);
    F.SetOutlineMode(true);
    EXPECT_EQ(F.PenWidth(), 6);
    F.SetOutlineMode(false);
    EXPECT_EQ(F.PenWidth(), 2);

    // Supersampling 2..4 scales font and offsets and adds 2p - 1 to both
    // sides before the shrink; other values render at final size and add
    // 2p - 1 rows only.
    for (int P : {1, 2, 3, 4, 5}) {
        TZyImageFont T;
        T.Font.SetHeight(-14);
        T.Supersampling = P;
        T.ShadowX = 2;
        T.ShadowY = -1;
        T.PrepareText("Ovix\r\n图片");
        const bool Scaled = P >= 2 && P <= 4;
        const int F0 = Scaled ? P : 1;
        EXPECT_EQ(T.Font.Height(), -14 * F0) << P;
        EXPECT_EQ(T.ShadowX, 2 * F0);
        EXPECT_EQ(T.ShadowY, -1 * F0);
        ASSERT_GT(T.TextWidth, 0);
        const int W = int(std::nearbyint(T.TextWidth * 1.1)) + 2 * F0 + (Scaled ? 2 * P - 1 : 0);
        const int H = 2 * T.LineHeight + F0 + 2 * P - 1;
        EXPECT_EQ(T.TextMask().Width(), Scaled ? W / P : W) << P;
        EXPECT_EQ(T.TextMask().Height(), Scaled ? H / P : H) << P;
        EXPECT_LT(Darkest(T.TextMask()), 100) << P;
    }
}

TEST(ImageFont, DrawsThroughMasks)
{
    TZyImageFont F;
    F.Font.SetHeight(-20);
    F.Color = RGB(255, 0, 0);
    F.X = 10;
    F.Y = 5;
    F.PrepareText("Hello");
    TBitmap B;
    MakeWhite(B, 200, 80);
    F.DrawTo(B, 0, 1.0, 0, 0, 0);
    const QRect R = Changed(B);
    ASSERT_FALSE(R.isEmpty());
    EXPECT_GE(R.left(), 10);
    EXPECT_GE(R.top(), 5);
    EXPECT_LE(R.right(), 10 + F.TextMask().Width());
    // Pixels move toward red: red stays full, green and blue drop.
    int MinGreen = 255;
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X) {
            const uint8_t *P = B.ScanLine(Y) + X * 3;
            EXPECT_EQ(P[2], 255);
            MinGreen = std::min<int>(MinGreen, P[1]);
        }
    EXPECT_LT(MinGreen, 60);

    // Placed beyond the last column nothing is drawn.
    TBitmap Outside;
    MakeWhite(Outside, 200, 80);
    F.X = 199;
    F.DrawTo(Outside, 0, 1.0, 0, 0, 0);
    EXPECT_TRUE(Changed(Outside).isEmpty());
}

TEST(ImageFont, TransparencyShadowAndAlignment)
{
    TZyImageFont Half;
    Half.Font.SetHeight(-24);
    Half.SetTransparency(50);
    Half.PrepareText("Mask");
    EXPECT_GE(Darkest(Half.TextMask()), 128);

    // A negative ShadowX moves the text right and leaves the shadow at the
    // line start, so the shadow lies left of the text.
    TZyImageFont S;
    S.Font.SetHeight(-24);
    S.Shadow = true;
    S.ShadowX = -3;
    S.ShadowY = 2;
    S.PrepareText("Mask");
    TBitmap TextMask, ShadowMask;
    TextMask.Assign(S.TextMask());
    ShadowMask.Assign(S.ShadowMask());
    const QRect T = Changed(TextMask, 200), Sh = Changed(ShadowMask, 200);
    ASSERT_FALSE(T.isEmpty());
    ASSERT_FALSE(Sh.isEmpty());
    EXPECT_LT(Sh.left(), T.left());
    EXPECT_GT(Sh.top(), T.top() - 1);

    // Centred in the box on both axes.
    TZyImageFont C;
    C.Font.SetHeight(-20);
    C.PrepareText("Box");
    TBitmap B;
    MakeWhite(B, 300, 200);
    C.DrawTo(B, 300, 1.0, 200, 1, 1);
    const QRect R = Changed(B);
    ASSERT_FALSE(R.isEmpty());
    const int MaskLeft = (300 - C.TextMask().Width()) / 2, MaskTop = (200 - C.TextMask().Height()) / 2;
    EXPECT_GE(R.left(), MaskLeft);
    EXPECT_LE(R.right(), MaskLeft + C.TextMask().Width());
    EXPECT_GE(R.top(), MaskTop);
    EXPECT_LE(R.bottom(), MaskTop + C.TextMask().Height());
}

TEST(ImageFont, RotationAndScale)
{
    auto Prepared = [](TZyImageFont &F) {
        F.Font.SetHeight(-20);
        F.Rotated = true;
        F.Angle = 90;
        F.PrepareText("Rotate me");
    };
    // Rotation on: the drawn text is taller than wide.
    TZyImageFont A;
    Prepared(A);
    const int W = A.TextMask().Width(), H = A.TextMask().Height();
    TBitmap B;
    MakeWhite(B, 300, 300);
    A.DrawTo(B, 0, 1.0, 0, 0, 0);
    QRect R = Changed(B);
    EXPECT_GT(R.height(), R.width());
    EXPECT_EQ(A.TextMask().Width(), H); // the stored mask is the turned one
    EXPECT_EQ(A.TextMask().Height(), W);

    // ApplyRotation off draws the masks as prepared.
    TZyImageFont Off;
    Prepared(Off);
    Off.ApplyRotation = false;
    TBitmap C;
    MakeWhite(C, 300, 300);
    Off.DrawTo(C, 0, 1.0, 0, 0, 0);
    R = Changed(C);
    EXPECT_GT(R.width(), R.height());

    // Scale 0.5 halves the masks and places at X, Y without PositionScale.
    TZyImageFont S;
    S.Font.SetHeight(-30);
    S.X = 40;
    S.Y = 30;
    S.PositionScale = 3;
    S.PrepareText("Half");
    TBitmap Full;
    MakeWhite(Full, 300, 200);
    TBitmap Small;
    MakeWhite(Small, 300, 200);
    TZyImageFont S2;
    S2.Font.SetHeight(-30);
    S2.X = 40;
    S2.Y = 30;
    S2.PrepareText("Half");
    S2.DrawTo(Full, 0, 1.0, 0, 0, 0);
    S.DrawTo(Small, 0, 0.5, 0, 0, 0);
    const QRect Rf = Changed(Full), Rs = Changed(Small);
    ASSERT_FALSE(Rs.isEmpty());
    EXPECT_GE(Rs.left(), 40);
    EXPECT_GE(Rs.top(), 30);
    EXPECT_NEAR(Rs.width(), Rf.width() / 2.0, 3);
}

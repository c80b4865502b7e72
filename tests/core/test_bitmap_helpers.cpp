// Bitmap helpers: sizes, resizing, copies, turns and flips, free rotation,
// alpha planes, blends and shadows, GIF frames, clipboard, colour picker,
// wallpaper.
#include "core/uZyImage.h"
#include "tests/common/TestBitmaps.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "pictures/gif/GifPicture.h"
#include "platform/classes/Registry.h"
#include "platform/classes/Streams.h"
#include "platform/desktop/Wallpaper.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using testbitmaps::FillSolid;

// A W x H bitmap whose pixel (x, y) holds blue x, green y, red 7 (and alpha 9 in 32-bit).
void Numbered(TBitmap &B, int W, int H, TPixelFormat Format)
{
    B.SetPixelFormat(Format);
    B.SetSize(W, H);
    const int Bytes = Format == pf32bit ? 4 : 3;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + x * Bytes;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            if (Bytes == 4)
                p[3] = 9;
        }
}

// Where the pixel at (x, y) of the result came from.
std::pair<int, int> From(TBitmap &B, int X, int Y)
{
    const int Bytes = B.PixelFormat() == pf32bit ? 4 : 3;
    const uint8_t *p = B.ScanLine(Y) + X * Bytes;
    return {p[0], p[1]};
}

} // namespace

TEST(BitmapTurns, EveryTurnAndFlipIn24And32Bit)
{
    struct Case {
        const char *Name;
        void (*Turn24)(TBitmap &);
        void (*Turn32)(TBitmap &);
        bool Swaps;
        // source of result pixel (x, y) in a W x H picture
        std::pair<int, int> (*Source)(int X, int Y, int W, int H);
    };
    const Case Cases[] = {
        {"left", RotateLeftBitmap, RotateLeftBitmap32, true,
         [](int X, int Y, int W, int) { return std::pair{W - 1 - Y, X}; }},
        {"right", RotateRightBitmap, RotateRightBitmap32, true,
         [](int X, int Y, int, int H) { return std::pair{Y, H - 1 - X}; }},
        {"180", Rotate180Bitmap, Rotate180Bitmap32, false,
         [](int X, int Y, int W, int H) { return std::pair{W - 1 - X, H - 1 - Y}; }},
        {"flip", FlipBitmap, FlipBitmap32, false, [](int X, int Y, int, int H) { return std::pair{X, H - 1 - Y}; }},
        {"mirror", MirrorBitmap, MirrorBitmap32, false,
         [](int X, int Y, int W, int) { return std::pair{W - 1 - X, Y}; }},
    };
    // 3 x 2 and odd sizes, a single row and a single column included.
    const std::pair<int, int> Sizes[] = {{3, 2}, {5, 3}, {5, 1}, {1, 4}, {1, 1}};
    for (const Case &c : Cases)
        for (auto [W, H] : Sizes)
            for (TPixelFormat F : {pf24bit, pf32bit}) {
                SCOPED_TRACE(testing::Message() << c.Name << " " << W << "x" << H << " " << int(F));
                TBitmap B;
                Numbered(B, W, H, F);
                (F == pf24bit ? c.Turn24 : c.Turn32)(B);
                const int NW = c.Swaps ? H : W, NH = c.Swaps ? W : H;
                ASSERT_EQ(B.Width(), NW);
                ASSERT_EQ(B.Height(), NH);
                ASSERT_EQ(B.PixelFormat(), F);
                for (int y = 0; y < NH; ++y)
                    for (int x = 0; x < NW; ++x)
                        ASSERT_EQ(From(B, x, y), c.Source(x, y, W, H)) << x << "," << y;
            }
    // 3 x 2 turned right: the old bottom-left pixel is at the top left.
    TBitmap B;
    Numbered(B, 3, 2, pf24bit);
    RotateRightBitmap(B);
    EXPECT_EQ(From(B, 0, 0), (std::pair{0, 1}));
}

TEST(BitmapAlpha, ExtractAndApplyAreInverse)
{
    TBitmap B;
    Numbered(B, 4, 3, pf32bit);
    B.ScanLine(1)[2 * 4 + 3] = 200;
    TBitmap Mask;
    ExtractAlphaMask(B, Mask);
    ASSERT_EQ(Mask.PixelFormat(), pf24bit);
    EXPECT_EQ(Mask.ScanLine(1)[2 * 3 + 2], 55);
    EXPECT_EQ(Mask.ScanLine(0)[0 * 3 + 2], 255 - 9);
    TBitmap C;
    Numbered(C, 4, 3, pf24bit);
    ApplyAlphaMask(C, Mask, false);
    EXPECT_EQ(C.ScanLine(1)[2 * 4 + 3], 200);
    ApplyAlphaMask(C, Mask, true);
    EXPECT_EQ(C.ScanLine(1)[2 * 4 + 3], 55);
    // A mask of another size is scaled to the bitmap first.
    TBitmap Big, Small;
    Numbered(Big, 8, 6, pf24bit);
    Numbered(Small, 2, 2, pf24bit);
    ApplyAlphaMask(Big, Small, true);
    EXPECT_EQ(Small.Width(), 8);
    EXPECT_EQ(Big.ScanLine(5)[7 * 4 + 3], 7);
}

namespace {

std::array<uint8_t, 3> Bgr(TBitmap &B, int X, int Y)
{
    const int Bytes = B.PixelFormat() == pf32bit ? 4 : 3;
    const uint8_t *p = B.ScanLine(Y) + X * Bytes;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(BitmapSizes, FitFillAndGet)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(400, 300);
    struct Case {
        const char *Name;
        bool (*Fit)(const TGraphic &, int, int, int &, int &);
        int BoxW, BoxH, W, H;
    };
    const Case Cases[] = {
        {"fit", FitPictureSize, 100, 100, 100, 75},
        {"fit", FitPictureSize, 1000, 300, 400, 300},
        {"fit", FitPictureSize, 1000, 1000, 1000, 750},
        {"fit", FitPictureSize, 1000, 200, 267, 200},
        {"down", FitPictureSizeDown, 100, 100, 100, 75},
        {"down", FitPictureSizeDown, 1000, 1000, 400, 300},
        {"down", FitPictureSizeDown, 1000, 150, 200, 150},
        {"fill", FillBoxSize, 100, 100, 133, 100},
        {"fill", FillBoxSize, 100, 10, 100, 75},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.Name << " " << c.BoxW << "x" << c.BoxH);
        int W = -1, H = -1;
        EXPECT_TRUE(c.Fit(B, c.BoxW, c.BoxH, W, H));
        EXPECT_EQ(W, c.W);
        EXPECT_EQ(H, c.H);
    }

    // A picture holds its graphic's size; without height nothing fits.
    TPicture P;
    int W = -1, H = -1;
    EXPECT_FALSE(GetGraphicSize(P, W, H));
    EXPECT_EQ(W, 0);
    EXPECT_FALSE(FitPictureSize(P, 100, 100, W, H));
    EXPECT_EQ(std::pair(W, H), std::pair(0, 0));
    P.Assign(&B);
    EXPECT_TRUE(GetGraphicSize(P, W, H));
    EXPECT_EQ(std::pair(W, H), std::pair(400, 300));
    EXPECT_TRUE(FitPictureSize(P, 100, 100, W, H));
    EXPECT_EQ(std::pair(W, H), std::pair(100, 75));
    EXPECT_TRUE(FitPictureSizeDown(P, 1000, 1000, W, H));
    EXPECT_EQ(std::pair(W, H), std::pair(400, 300));
    EXPECT_FALSE(FillBoxSize(B, 100, 0, W, H));
    TBitmap Flat;
    Flat.SetSize(10, 0);
    EXPECT_FALSE(FillBoxSize(Flat, 100, 100, W, H));
    EXPECT_FALSE(FitPictureSizeDown(Flat, 100, 100, W, H));
}

TEST(BitmapResize, StretchResizeAndFit)
{
    // The plain stretch keeps the pixel format and palette.
    TBitmap Pal;
    Pal.SetPixelFormat(pf8bit);
    Pal.SetSize(2, 2);
    std::vector<TColor> Entries(256, clBlack);
    Entries[5] = RGB(10, 200, 30);
    Pal.SetPalette(Entries);
    for (int y = 0; y < 2; ++y)
        std::memset(Pal.ScanLine(y), 5, 2);
    StretchBitmap(Pal, 6, 4);
    ASSERT_EQ(Pal.PixelFormat(), pf8bit);
    ASSERT_EQ(std::pair(Pal.Width(), Pal.Height()), std::pair(6, 4));
    EXPECT_EQ(Pal.ScanLine(3)[5], 5);

    // A resize gives 24-bit; a failed one leaves the picture alone.
    TBitmap B;
    Numbered(B, 8, 6, pf32bit);
    ResizeGraphic(B, 8, 6, 1);
    EXPECT_EQ(B.PixelFormat(), pf32bit);
    ResizeGraphic(B, 4, 3, 1);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(std::pair(B.Width(), B.Height()), std::pair(4, 3));
    ResizeGraphic(B, -5, 3, 1);
    StretchBitmap(B, -5, 3);
    EXPECT_EQ(std::pair(B.Width(), B.Height()), std::pair(4, 3));
    TBitmap Dest;
    SafeSmoothResize(B, Dest, 2, -1, 1);
    SafeSmoothResize(B, Dest, 2, 5, 1);
    EXPECT_EQ(std::pair(Dest.Width(), Dest.Height()), std::pair(2, 5));

    // Shrunk into the box and centred on the padding colour; never enlarged.
    TBitmap Red;
    FillSolid(Red, 40, 20, 0, 0, 255);
    FitBitmapToBox(Red, 30, 30, clBlue, true);
    ASSERT_EQ(Red.PixelFormat(), pf24bit);
    ASSERT_EQ(std::pair(Red.Width(), Red.Height()), std::pair(30, 30));
    EXPECT_EQ(Bgr(Red, 15, 6), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(Bgr(Red, 15, 7), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(Bgr(Red, 15, 21), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(Bgr(Red, 15, 22), (std::array<uint8_t, 3>{255, 0, 0}));
    TBitmap Small;
    FillSolid(Small, 10, 5, 1, 2, 3);
    FitBitmapToBox(Small, 30, 30, clBlue, false);
    EXPECT_EQ(std::pair(Small.Width(), Small.Height()), std::pair(10, 5));
    FitBitmapToBox(Small, 4, 30, clBlue, false);
    EXPECT_EQ(std::pair(Small.Width(), Small.Height()), std::pair(4, 2));

    // A part of a bitmap stretched onto a canvas.
    TBitmap Src;
    Numbered(Src, 4, 4, pf24bit);
    TBitmap Target;
    FillSolid(Target, 6, 6, 0, 0, 0);
    StretchDrawPart(Target.Canvas(), QRect(2, 2, 4, 4), Src, QRect(1, 2, 2, 2));
    EXPECT_EQ(Bgr(Target, 1, 1), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(Bgr(Target, 2, 2), (std::array<uint8_t, 3>{1, 2, 7}));
    EXPECT_EQ(Bgr(Target, 5, 5), (std::array<uint8_t, 3>{2, 3, 7}));
}

TEST(BitmapCopies, PixelsBytesColoursAndAlpha)
{
    TBitmap Src, Dst;
    Numbered(Src, 5, 3, pf32bit);
    CopyBitmapPixels24(Src, Dst);
    EXPECT_EQ(Src.PixelFormat(), pf24bit);
    ASSERT_EQ(Dst.PixelFormat(), pf24bit);
    EXPECT_EQ(From(Dst, 4, 2), (std::pair{4, 2}));

    // 8-bit planes: every byte and the size.
    TBitmap Plane, Copy;
    Plane.SetPixelFormat(pf8bit);
    Plane.SetSize(7, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            Plane.ScanLine(y)[x] = uint8_t(x * 30 + y);
    Numbered(Copy, 2, 2, pf24bit);
    CopyBitmap8(Plane, Copy);
    ASSERT_EQ(Copy.PixelFormat(), pf8bit);
    ASSERT_EQ(std::pair(Copy.Width(), Copy.Height()), std::pair(7, 3));
    EXPECT_EQ(Copy.ScanLine(2)[6], 182);

    // Colours over the common area; alpha kept.
    TBitmap Colour, Alpha;
    FillSolid(Colour, 3, 5, 10, 20, 30);
    Numbered(Alpha, 4, 2, pf32bit);
    CopyRgbKeepAlpha(Colour, Alpha);
    ASSERT_EQ(Alpha.PixelFormat(), pf32bit);
    EXPECT_EQ(std::vector<uint8_t>(Alpha.ScanLine(1) + 2 * 4, Alpha.ScanLine(1) + 3 * 4),
              (std::vector<uint8_t>{10, 20, 30, 9}));
    EXPECT_EQ(From(Alpha, 3, 1), (std::pair{3, 1}));

    SetBitmapAlpha(Colour, 77);
    ASSERT_EQ(Colour.PixelFormat(), pf32bit);
    EXPECT_EQ(Colour.ScanLine(4)[2 * 4 + 3], 77);
    EXPECT_EQ(Colour.ScanLine(4)[2 * 4 + 2], 30);
}

namespace {

// The turn as the fixed-point steps state it, one pixel at a time: where
// target pixel (j, i) comes from, or (-1, -1) for the background.
std::pair<int, int> TurnSource(int W, int H, double Angle, int j, int i, int &NewW, int &NewH)
{
    while (Angle > 180)
        Angle -= 360;
    while (Angle < -180)
        Angle += 360;
    const double Rad = -Angle * M_PI / 180;
    const int s = int(std::trunc(std::sin(Rad) * 65536)), c = int(std::trunc(std::cos(Rad) * 65536));
    NewW = (W * std::abs(c) + H * std::abs(s)) >> 16;
    NewH = (W * std::abs(s) + H * std::abs(c)) >> 16;
    const int fx0 = NewW / 2 - (NewW % 2 == 0 && (Angle == 0 || Angle == -90));
    const int fy0 = NewH / 2 - (NewH % 2 == 0 && (Angle == 0 || Angle == 90));
    const int fx = fx0 - (NewW - 1 - j), fy = fy0 - i;
    const int sx = W / 2 + ((c * fx - s * fy) >> 16), sy = H / 2 + ((c * fy + s * fx) >> 16);
    if (sx < 0 || sx >= W || sy < 0 || sy >= H)
        return {-1, -1};
    return {sx, H - 1 - sy};
}

} // namespace

TEST(BitmapRotate, QuarterAnglesMatchTheTurns)
{
    struct Case {
        double Angle;
        void (*Turn)(TBitmap &);
    };
    const Case Cases[] = {{90, RotateLeftBitmap},   {-90, RotateRightBitmap}, {270, RotateRightBitmap},
                          {450, RotateLeftBitmap},  {180, Rotate180Bitmap},   {-180, Rotate180Bitmap},
                          {0, [](TBitmap &) {}},    {360, [](TBitmap &) {}},  {std::nan(""), [](TBitmap &) {}}};
    const std::pair<int, int> Sizes[] = {{4, 2}, {5, 3}, {6, 7}, {1, 5}};
    for (const Case &c : Cases)
        for (auto [W, H] : Sizes) {
            SCOPED_TRACE(testing::Message() << c.Angle << " " << W << "x" << H);
            TBitmap Src, Want, Got;
            Numbered(Src, W, H, pf24bit);
            Numbered(Want, W, H, pf24bit);
            c.Turn(Want);
            RotateBitmapNearest(Src, Got, clRed, c.Angle);
            ASSERT_EQ(Got.PixelFormat(), pf24bit);
            ASSERT_EQ(std::pair(Got.Width(), Got.Height()), std::pair(Want.Width(), Want.Height()));
            for (int y = 0; y < Want.Height(); ++y)
                for (int x = 0; x < Want.Width(); ++x)
                    ASSERT_EQ(From(Got, x, y), From(Want, x, y)) << x << "," << y;
        }
}

TEST(BitmapRotate, FreeAnglesFollowTheFixedPointSteps)
{
    for (double Angle : {45.0, 30.0, -17.5, 123.0, -150.0, 200.0})
        for (auto [W, H] : {std::pair{37, 23}, std::pair{10, 40}}) {
            SCOPED_TRACE(testing::Message() << Angle << " " << W << "x" << H);
            TBitmap Src, Got;
            Numbered(Src, W, H, pf24bit);
            RotateBitmapNearest(Src, Got, RGB(1, 2, 3), Angle, nullptr, true);
            ASSERT_EQ(Got.PixelFormat(), pf32bit);
            int NewW = 0, NewH = 0;
            TurnSource(W, H, Angle, 0, 0, NewW, NewH);
            ASSERT_EQ(std::pair(Got.Width(), Got.Height()), std::pair(NewW, NewH));
            for (int i = 0; i < NewH; ++i)
                for (int j = 0; j < NewW; ++j) {
                    const auto Want = TurnSource(W, H, Angle, j, i, NewW, NewH);
                    const uint8_t *p = Got.ScanLine(i) + j * 4;
                    if (Want.first < 0)
                        ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{3, 2, 1})) << j << "," << i;
                    else
                        ASSERT_EQ((std::pair<int, int>{p[0], p[1]}), Want) << j << "," << i;
                }
        }

    // 45 degrees of 100 x 100: about 141 x 141, background in the corners,
    // the centre kept; the progress callback sees every row.
    TBitmap Src, Got;
    FillSolid(Src, 100, 100, 9, 9, 9);
    int Calls = 0, Last = 0, Max = 0;
    RotateBitmapNearest(Src, Got, clWhite, 45, [&](int Position, int Of) {
        ++Calls;
        Last = Position;
        Max = Of;
    });
    EXPECT_EQ(std::pair(Got.Width(), Got.Height()), std::pair(141, 141));
    EXPECT_EQ(Bgr(Got, 0, 0), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(Bgr(Got, 140, 140), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(Bgr(Got, 70, 70), (std::array<uint8_t, 3>{9, 9, 9}));
    EXPECT_EQ(Bgr(Got, 70, 1), (std::array<uint8_t, 3>{9, 9, 9}));
    EXPECT_EQ(Calls, 141);
    EXPECT_EQ(Last, 141);
    EXPECT_EQ(Max, 141);
    // A huge angle is brought into range at once.
    RotateBitmapNearest(Src, Got, clWhite, 1e300);
    EXPECT_FALSE(Got.Empty());
}

TEST(BitmapRotate, SidesBeyond32767Pixels)
{
    // 16.16 products of such sides overflow 32 bits.
    const int W = 40000;
    TBitmap Src, Got;
    Src.SetPixelFormat(pf32bit);
    Src.SetSize(W, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = Src.ScanLine(y) + x * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(x >> 8);
            p[2] = uint8_t(y);
        }
    const auto At = [](TBitmap &B, int X, int Y) {
        const uint8_t *p = B.ScanLine(Y) + X * 4;
        return std::pair<int, int>{p[0] | (p[1] << 8), p[2]};
    };
    RotateBitmapNearest(Src, Got, clBlack, 90, nullptr, true);
    ASSERT_EQ(std::pair(Got.Width(), Got.Height()), std::pair(2, W));
    for (int y : {0, 1, 32767, 32768, W - 1})
        for (int x : {0, 1})
            ASSERT_EQ(At(Got, x, y), (std::pair{W - 1 - y, x})) << x << "," << y;
    RotateBitmapNearest(Src, Got, clBlack, 180, nullptr, true);
    ASSERT_EQ(std::pair(Got.Width(), Got.Height()), std::pair(W, 2));
    for (int x : {0, 32767, W - 1})
        EXPECT_EQ(At(Got, x, 0), (std::pair{W - 1 - x, 1}));
}

TEST(BitmapRotate, InPlaceAndWithAlpha)
{
    TBitmap A, B;
    Numbered(A, 9, 5, pf24bit);
    Numbered(B, 9, 5, pf24bit);
    TBitmap Want;
    RotateBitmapNearest(A, Want, clLime, 30);
    RotateBitmapInPlace(B, clLime, 30);
    ASSERT_EQ(B.PixelFormat(), pf24bit);
    ASSERT_EQ(std::pair(B.Width(), B.Height()), std::pair(Want.Width(), Want.Height()));
    for (int y = 0; y < B.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(B.ScanLine(y), Want.ScanLine(y), size_t(B.Width()) * 3));
    EXPECT_EQ(Bgr(B, 0, 0), (std::array<uint8_t, 3>{0, 255, 0}));

    // Uncovered pixels take the colour and the given alpha; covered ones keep
    // the source's alpha; the result stays 32-bit.
    TBitmap Src, Dst;
    Numbered(Src, 20, 20, pf32bit);
    RotateBitmapAlpha(Src, Dst, clBlue, 45, 0);
    ASSERT_EQ(Dst.PixelFormat(), pf32bit);
    EXPECT_EQ(std::vector<uint8_t>(Dst.ScanLine(0), Dst.ScanLine(0) + 4), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(Dst.ScanLine(Dst.Height() / 2)[(Dst.Width() / 2) * 4 + 3], 9);
}

TEST(BitmapBlend, TowardPictureInsideAndWhiteOutside)
{
    struct Case {
        int Percent;
        uint8_t Inside, Outside;
    };
    // Dest grey 100, picture 0: a = Percent * 256 div 100.
    for (const Case c : {Case{0, 100, 100}, Case{100, 0, 255}, Case{50, 50, 177}, Case{150, 0, 255}}) {
        SCOPED_TRACE(c.Percent);
        TBitmap Dest, Pic;
        FillSolid(Dest, 6, 5, 100, 100, 100);
        FillSolid(Pic, 3, 3, 0, 0, 0);
        BlendPictureAt(Dest, Pic, -1, 1, c.Percent);
        EXPECT_EQ(Bgr(Dest, 0, 1)[0], c.Inside);
        EXPECT_EQ(Bgr(Dest, 1, 3)[2], c.Inside);
        EXPECT_EQ(Bgr(Dest, 2, 1)[1], c.Outside);
        EXPECT_EQ(Bgr(Dest, 0, 0)[0], c.Outside);
        EXPECT_EQ(Bgr(Dest, 0, 4)[0], c.Outside);
    }
    // A picture placed outside changes nothing.
    for (QPoint At : {QPoint(-3, 0), QPoint(0, -3), QPoint(5, 0), QPoint(0, 4)}) {
        TBitmap Dest, Pic;
        FillSolid(Dest, 6, 5, 100, 100, 100);
        FillSolid(Pic, 3, 3, 0, 0, 0);
        BlendPictureAt(Dest, Pic, At.x(), At.y(), 100);
        EXPECT_EQ(Bgr(Dest, 0, 0)[0], 100) << At.x() << "," << At.y();
    }
}

TEST(BitmapShadow, MaskFromAlphaWithBorder)
{
    TBitmap Src, Mask;
    Numbered(Src, 10, 6, pf32bit);
    SetBitmapAlpha(Src, 255);
    MakeShadowMask(Src, Mask);
    ASSERT_EQ(Mask.PixelFormat(), pf24bit);
    ASSERT_EQ(std::pair(Mask.Width(), Mask.Height()), std::pair(18, 14));
    // Blue and green keep the white fill; red is 3/5 of alpha (153), blurred
    // toward the empty border.
    EXPECT_EQ(Bgr(Mask, 9, 7)[0], 255);
    EXPECT_EQ(Bgr(Mask, 0, 0)[1], 255);
    EXPECT_EQ(Bgr(Mask, 0, 0)[2], 0);
    EXPECT_GT(Bgr(Mask, 9, 7)[2], 100);
    EXPECT_LE(Bgr(Mask, 9, 7)[2], 153);
    EXPECT_LT(Bgr(Mask, 3, 7)[2], Bgr(Mask, 9, 7)[2]);
    EXPECT_LT(Bgr(Mask, 1, 1)[2], 40);
    // One bitmap as source and target.
    MakeShadowMask(Mask, Mask);
    EXPECT_EQ(std::pair(Mask.Width(), Mask.Height()), std::pair(26, 22));
}

namespace {

TGIFAppExtNSLoop *LoopOf(TGIFSubImage *Frame)
{
    for (int k = 0; k < Frame->ExtensionList().ItemCount(); ++k)
        if (auto *Loop = dynamic_cast<TGIFAppExtNSLoop *>(Frame->ExtensionList().ExtensionAt(k)))
            return Loop;
    return nullptr;
}

} // namespace

TEST(GifFrames, TwoFramesLoopDelayAndTransparency)
{
    TGifPicture Gif;
    TBitmap A, B;
    FillSolid(A, 8, 6, 0, 0, 255);
    FillSolid(B, 8, 6, 0, 255, 0);
    B.ScanLine(2)[3 * 3] = 255;  // one blue-green pixel at (3, 2)
    ASSERT_TRUE(AddGifFrame(A, Gif, 25, true, clRed, 2));
    ASSERT_TRUE(AddGifFrameTransparentAt(B, Gif, 50, true, QPoint(3, 2), 1));
    // A point outside the frame fails and adds nothing.
    EXPECT_FALSE(AddGifFrameTransparentAt(B, Gif, 50, true, QPoint(8, 0), 1));
    EXPECT_EQ(Gif.Frames().ItemCount(), 2);

    // Written and read back: one endless loop on frame 0, the delays,
    // disposals and transparent colours.
    TMemoryStream Stream;
    Gif.SaveToStream(Stream);
    EXPECT_GT(GetGifDataSize(Gif), 0);
    Stream.SetPosition(0);
    TGifPicture Back;
    Back.LoadFromStream(Stream);
    ASSERT_EQ(Back.Frames().ItemCount(), Gif.Frames().ItemCount());
    TGIFAppExtNSLoop *Loop = LoopOf(Back.FrameAt(0));
    ASSERT_NE(Loop, nullptr);
    EXPECT_EQ(Loop->LoopCount, 0);
    EXPECT_EQ(LoopOf(Back.FrameAt(1)), nullptr);
    struct Want {
        int Delay, Disposal;
        TColor Transparent;
    };
    const Want Wants[] = {{25, 2, clRed}, {50, 1, RGB(0, 255, 255)}};
    for (int k = 0; k < 2; ++k) {
        TGIFGraphicControlExtension *Control = Back.FrameAt(k)->ControlBlock();
        ASSERT_NE(Control, nullptr) << k;
        EXPECT_EQ(Control->GetDelayTime(), Wants[k].Delay);
        EXPECT_EQ(Control->DisposalMethod(), Wants[k].Disposal);
        EXPECT_TRUE(Control->HasTransparencyFlag());
        EXPECT_EQ(Control->TransparentRGB(), Wants[k].Transparent);
    }

    // Without transparency the flag stays off.
    TGifPicture Plain;
    ASSERT_TRUE(AddGifFrame(A, Plain, 10, false, clRed, 0));
    EXPECT_FALSE(Plain.FrameAt(0)->ControlBlock()->HasTransparencyFlag());
    EXPECT_EQ(GetGifDataSize(Plain), [&] {
        TMemoryStream S;
        Plain.SaveToStream(S);
        return S.GetSize();
    }());
    // An image without frames writes nothing.
    TGifPicture Empty;
    EXPECT_EQ(GetGifDataSize(Empty), 0);
}

TEST(Clipboard, FormatsAndPictures)
{
    QClipboard *Clipboard = QGuiApplication::clipboard();
    auto *Text = new QMimeData;
    Text->setText(QStringLiteral("abc"));
    Clipboard->setMimeData(Text);
    EXPECT_TRUE(ClipboardHasFormat(QStringLiteral("text/plain")));
    EXPECT_FALSE(ClipboardHasFormat(QStringLiteral("image/png")));
    EXPECT_FALSE(ClipboardHasPicture());

    auto *Png = new QMimeData;
    Png->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    Clipboard->setMimeData(Png);
    EXPECT_TRUE(ClipboardHasPicture());
    QImage Image(2, 2, QImage::Format_RGB32);
    Clipboard->setImage(Image);
    EXPECT_TRUE(ClipboardHasPicture());
    Clipboard->clear();
    EXPECT_FALSE(ClipboardHasPicture());
}

TEST(ColourPicker, ConfirmedAndCancelled)
{
    // The dialog opens with the colour preselected; the test answers it.
    QColor Seen;
    const auto Answer = [&Seen](bool Accept) {
        QTimer::singleShot(0, [&Seen, Accept] {
            auto *Dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(Dialog, nullptr);
            Seen = Dialog->currentColor();
            Dialog->setCurrentColor(QColor(1, 2, 3));
            Accept ? Dialog->accept() : Dialog->reject();
        });
    };
    TColor Chosen = clNone;
    Answer(true);
    EXPECT_TRUE(PickColor(clRed, Chosen));
    EXPECT_EQ(Seen, QColor(255, 0, 0));
    EXPECT_EQ(Chosen, RGB(1, 2, 3));
    Chosen = clNone;
    Answer(false);
    EXPECT_FALSE(PickColor(clBlue, Chosen));
    EXPECT_EQ(Seen, QColor(0, 0, 255));
    EXPECT_EQ(Chosen, clNone);
}

TEST(PictureControl, RefreshShowsPixelsChangedInPlace)
{
    TZyImage Image;
    Image.resize(30, 15);  // 150 %: painted from the cache
    Image.SetStretch(true);
    TBitmap B;
    FillSolid(B, 20, 10, 0, 0, 255);
    Image.Picture().Bitmap().Assign(B);
    const auto TopLeft = [&Image] {
        QImage Shot(Image.size(), QImage::Format_RGB32);
        Image.render(&Shot);
        return QColor(Shot.pixel(5, 0));
    };
    ASSERT_EQ(TopLeft(), QColor(Qt::red));
    // The control paints from its cache until it is refreshed.
    std::memset(Image.Picture().Bitmap().ScanLine(0), 0, 20 * 3);
    ASSERT_EQ(TopLeft(), QColor(Qt::red));
    RefreshZyImage(Image);
    EXPECT_TRUE(Image.CacheDirty());
    EXPECT_EQ(TopLeft(), QColor(Qt::black));
}

namespace {

// A registry of its own, a chosen desktop and a runner that records.
class WallpaperTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TRegistry::SetStoreFolder(Dir.path());
        OldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        SetDesktopCommandRunner([this](const QString &Program, const QStringList &Arguments) {
            Commands << (QStringList{Program} + Arguments);
            return RunnerResult;
        });
    }
    void TearDown() override
    {
        SetDesktopCommandRunner(nullptr);
        qputenv("XDG_CURRENT_DESKTOP", OldDesktop);
        TRegistry::SetStoreFolder(QString());
    }
    QString Value(HKEY Root, const QString &Key, const QString &Name)
    {
        TRegistry Reg;
        Reg.SetRootKey(Root);
        return Reg.OpenKeyReadOnly(Key) ? Reg.ReadString(Name) : QStringLiteral("<no key>");
    }

    QTemporaryDir Dir;
    QByteArray OldDesktop;
    QList<QStringList> Commands;
    bool RunnerResult = true;
};

} // namespace

TEST_F(WallpaperTest, StylesRecordedAndAppliedOnGnome)
{
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const QString File = Dir.filePath(QStringLiteral("a b.jpg"));
    const QString Uri = QUrl::fromLocalFile(File).toString(QUrl::FullyEncoded);
    const QString Desktop = QStringLiteral("\\Control Panel\\Desktop");
    struct Case {
        int Style;
        const char *Tile, *Mapped, *Options;
    };
    const Case Cases[] = {
        {0, "0", "0", "centered"}, {1, "1", "1", "wallpaper"}, {2, "0", "2", "stretched"}, {7, "0", "2", "stretched"}};
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Style);
        Commands.clear();
        EXPECT_TRUE(SetDesktopWallpaper(File, c.Style, true));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, Desktop, QStringLiteral("WallPaper")), File);
        EXPECT_EQ(Value(HKEY_CURRENT_USER, Desktop, QStringLiteral("TileWallPaper")), QLatin1String(c.Tile));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, Desktop, QStringLiteral("WallPaperStyle")), QLatin1String(c.Mapped));
        const QStringList Set = {QStringLiteral("gsettings"), QStringLiteral("set"),
                                 QStringLiteral("org.gnome.desktop.background")};
        ASSERT_EQ(Commands.size(), 3);
        EXPECT_EQ(Commands[0], (Set + QStringList{QStringLiteral("picture-uri"), Uri}));
        EXPECT_EQ(Commands[1], (Set + QStringList{QStringLiteral("picture-uri-dark"), Uri}));
        EXPECT_EQ(Commands[2], (Set + QStringList{QStringLiteral("picture-options"), QLatin1String(c.Options)}));
    }
    // The browser's desktop key, only when it exists.
    const QString Browser = QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Desktop");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, Browser + QStringLiteral("\\General"), QStringLiteral("WallPaper")),
              QStringLiteral("<no key>"));
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey(Browser, true));
    }
    SetDesktopWallpaper(File, 1, false);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, Browser + QStringLiteral("\\General"), QStringLiteral("BackupWallpaper")), File);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, Browser + QStringLiteral("\\General"), QStringLiteral("TileWallPaper")),
              QStringLiteral("1"));
    // A failing command is reported.
    RunnerResult = false;
    EXPECT_FALSE(SetDesktopWallpaper(File, 0, true));
}

TEST_F(WallpaperTest, KdeOtherDesktopsAndTheLogonProfile)
{
    const QString File = Dir.filePath(QStringLiteral("-x;rm y.png"));
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_TRUE(SetDesktopWallpaper(File, 2, true));
    ASSERT_EQ(Commands.size(), 1);
    EXPECT_EQ(Commands[0], (QStringList{QStringLiteral("plasma-apply-wallpaperimage"), File}));
    // Plasma cannot take the picture away.
    EXPECT_FALSE(SetDesktopWallpaper(QString(), 0, true));

    // No known desktop: recorded, not applied, and said so.
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    Commands.clear();
    EXPECT_FALSE(SetDesktopWallpaper(File, 0, true));
    EXPECT_TRUE(Commands.isEmpty());
    EXPECT_EQ(Value(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop"), QStringLiteral("WallPaper")), File);

    // The logon desktop's profile is recorded only; the current user's
    // picture is applied, an empty one removed.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    EXPECT_TRUE(SetUserWallpaper(false, QStringLiteral("/apply.bmp"), QStringLiteral("/logon.bmp"), 1));
    EXPECT_TRUE(Commands.isEmpty());
    EXPECT_EQ(Value(HKEY_USERS, QStringLiteral(".DEFAULT\\Control Panel\\Desktop"), QStringLiteral("WallPaper")),
              QStringLiteral("/logon.bmp"));
    EXPECT_EQ(Value(HKEY_USERS, QStringLiteral(".DEFAULT\\Control Panel\\Desktop"), QStringLiteral("TileWallPaper")),
              QStringLiteral("1"));
    EXPECT_TRUE(SetUserWallpaper(true, QString(), QString(), 0));
    ASSERT_EQ(Commands.size(), 1);
    EXPECT_EQ(Commands[0].last(), QStringLiteral("none"));
    EXPECT_EQ(Value(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop"), QStringLiteral("WallPaper")), QString());
}

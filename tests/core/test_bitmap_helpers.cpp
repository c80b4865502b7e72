// Bitmap helpers: quarter turns, flips and alpha planes.
#include "core/uZyImage.h"

#include <gtest/gtest.h>

namespace {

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

// Row conversion, nearest stretch, red/blue exchange, 1-bit helpers and the
// 24-bit / 1-bit conversions.
#include "processing/imageproc/pixkitproc_bilevel.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Source pixel bytes that tell every column apart.
void FillColumns(TPxBitmap &B, int W, int H, TPxPixelFormat F)
{
    B.Allocate(W, H, F);
    const int bpp = PxBitsPerPixel(F);
    for (int y = 0; y < H; ++y) {
        uint8_t *r = B.ScanLine(y);
        if (F == px1g) {
            for (int x = 0; x < W; ++x)
                PxSetBit(r, x, ((x + y) % 3) == 1);
            continue;
        }
        for (int i = 0; i < W * bpp / 8; ++i)
            r[i] = uint8_t(i * 11 + y * 101 + 1);
    }
}

class Indexer : public TPxColorIndexer {
public:
    int ColorIndex(uint32_t Color) override { return int(Color & 0x0F); } // blue's low nibble
};

} // namespace

TEST(StretchNearest, EveryPixelFormatTakesTheMappedSourcePixel)
{
    const TPxPixelFormat formats[] = {px1g, px8p, px8g, px16g, px24RGB, px32f, pxCMYK, px48RGB, pxCIELab, px32RGB};
    for (TPxPixelFormat f : formats) {
        TPxBitmap src, dst;
        FillColumns(src, 3, 2, f);
        if (f == px8p)
            src.Palette()[5] = TPxRGB{1, 2, 3};
        dst.Allocate(7, 4, px24RGB); // another format: the source's is taken
        PxStretchNearest(src, dst);
        ASSERT_EQ(dst.PixelFormat(), f);
        const int cols[7] = {0, 0, 0, 1, 1, 2, 2};
        const int rows[4] = {0, 0, 1, 1};
        const int bytes = PxBitsPerPixel(f) / 8;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x) {
                if (f == px1g) {
                    EXPECT_EQ(PxGetBit(dst.ScanLine(y), x), PxGetBit(src.ScanLine(rows[y]), cols[x])) << x;
                } else {
                    EXPECT_EQ(0, std::memcmp(dst.ScanLine(y) + x * bytes, src.ScanLine(rows[y]) + cols[x] * bytes,
                                             size_t(bytes)))
                        << int(f) << " at " << x << "," << y;
                }
            }
        if (f == px8p) {
            EXPECT_EQ(dst.Palette()[5], (TPxRGB{1, 2, 3}));
        }
    }
}

TEST(StretchNearest, HalvingTakesEveryOtherPixelAndReportsProgress)
{
    TPxBitmap src, dst(2, 2, px8g);
    FillColumns(src, 4, 4, px8g);
    std::vector<int> seen;
    int sender = 0;
    PxStretchNearest(src, dst, &sender, [&](void *s, int p) {
        EXPECT_EQ(s, &sender);
        seen.push_back(p);
    });
    EXPECT_EQ(dst.ScanLine(0)[1], src.ScanLine(0)[2]);
    EXPECT_EQ(dst.ScanLine(1)[1], src.ScanLine(2)[2]);
    EXPECT_EQ(seen, (std::vector<int>{0, 40}));

    TPxBitmap empty, out(3, 3, px8g);
    out.ScanLine(0)[0] = 9;
    PxStretchNearest(empty, out); // nothing to take: the destination stays
    EXPECT_EQ(out.ScanLine(0)[0], 9);
}

TEST(RowDepth, ConversionTable)
{
    const TPxRGB pal[2] = {TPxRGB{10, 20, 30}, TPxRGB{40, 50, 60}};
    uint8_t out[32];

    const uint8_t px32[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    EXPECT_EQ(PxConvertRowDepth(px32, out, 32, 24, 2, nullptr, 0, nullptr), 6);
    EXPECT_EQ(0, std::memcmp(out, "\1\2\3\4\5\6", 6));

    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(PxConvertRowDepth(px32, out, 24, 1, 9, nullptr, 0, nullptr), 2); // nothing written
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(PxConvertRowDepth(px32, out, 8, 16, 9, nullptr, 0, nullptr), 0);

    const uint8_t bits[1] = {0xA0}; // 1, 0, 1, 0
    EXPECT_EQ(PxConvertRowDepth(bits, out, 1, 8, 4, nullptr, 0, nullptr), 4);
    EXPECT_EQ(0, std::memcmp(out, "\1\0\1\0", 4));
    EXPECT_EQ(PxConvertRowDepth(bits, out, 1, 24, 2, pal, 2, nullptr), 6);
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[3], 10);
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(PxConvertRowDepth(bits, out, 1, 4, 3, nullptr, 0, nullptr), 2);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[1], 0x10);

    const uint8_t nib[2] = {0x1F, 0x20};
    EXPECT_EQ(PxConvertRowDepth(nib, out, 4, 8, 3, nullptr, 0, nullptr), 3);
    EXPECT_EQ(0, std::memcmp(out, "\x01\x0F\x02", 3));
    EXPECT_EQ(PxConvertRowDepth(nib, out, 4, 24, 2, pal, 2, nullptr), 6);
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[3], 0); // index 15 has no entry: black

    const uint8_t bytes[10] = {1, 0, 0, 1, 1, 1, 1, 1, 0, 1};
    std::memset(out, 0xFF, sizeof out);
    EXPECT_EQ(PxConvertRowDepth(bytes, out, 8, 1, 10, nullptr, 0, nullptr), 2);
    EXPECT_EQ(out[0], 0x9F);
    EXPECT_EQ(out[1], 0x40);

    Indexer q;
    const uint8_t rgb[6] = {0x03, 0, 0, 0x1C, 0, 0};
    EXPECT_EQ(PxConvertRowDepth(rgb, out, 24, 8, 2, nullptr, 0, &q), 2);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 12);
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(PxConvertRowDepth(rgb, out, 24, 4, 2, nullptr, 0, &q), 1);
    EXPECT_EQ(out[0], 0x3C);
}

TEST(RowHelpers, BitsAndRedBlueExchange)
{
    uint8_t row[2] = {0, 0xFF};
    PxSetBit(row, 9, false);
    EXPECT_EQ(row[1], 0xBF);
    PxSetBit(row, 9, true);
    EXPECT_EQ(row[1], 0xFF);
    PxSetBit(row, 0, true);
    EXPECT_EQ(row[0], 0x80);
    EXPECT_TRUE(PxGetBit(row, 0));
    EXPECT_FALSE(PxGetBit(row, 1));

    uint8_t px[6] = {1, 2, 3, 4, 5, 6}, copy[6];
    PxCopySwapRB(copy, px, 2);
    EXPECT_EQ(0, std::memcmp(copy, "\3\2\1\6\5\4", 6));
    PxSwapRB(px, 0);
    EXPECT_EQ(px[0], 1);
    PxSwapRBRow(px, 123, 2);
    EXPECT_EQ(0, std::memcmp(px, copy, 6));

    uint8_t wide[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(PxSwapRB48(wide, 2), wide + 12);
    EXPECT_EQ(0, std::memcmp(wide, "\5\6\3\4\1\2\x0B\x0C\x09\x0A\x07\x08", 12));
}

TEST(Bilevel, TwoColourPicturesBecomeOneBit)
{
    TPxBitmap b(3, 2, px24RGB);
    b.Fill(TPxRGB{255, 255, 255});
    b.ScanLine(0)[3] = b.ScanLine(0)[4] = b.ScanLine(0)[5] = 0; // (1, 0) black
    b.ScanLine(1)[6] = b.ScanLine(1)[7] = b.ScanLine(1)[8] = 0; // (2, 1) black
    TPxRGB first, second;
    std::unique_ptr<TPxBitmap> bits = PxMakeBilevel(b, first, second);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(first, (TPxRGB{0, 0, 0}));
    EXPECT_EQ(second, (TPxRGB{255, 255, 255}));
    EXPECT_EQ(bits->PixelFormat(), px1g);
    EXPECT_EQ(bits->ScanLine(0)[0] & 0xE0, 0xA0); // white pixels are 1
    EXPECT_EQ(bits->ScanLine(1)[0] & 0xE0, 0xC0);

    TPxBitmap one(4, 4, px8g);
    EXPECT_EQ(PxMakeBilevel(one, first, second), nullptr);
    TPxBitmap three(3, 1, px24RGB);
    three.ScanLine(0)[0] = 50;
    three.ScanLine(0)[3] = 100;
    EXPECT_EQ(PxMakeBilevel(three, first, second), nullptr);

    TPxBitmap pal(2, 1, px8p);
    pal.Palette()[0] = TPxRGB{0, 0, 200};
    pal.Palette()[1] = TPxRGB{0, 0, 10};
    pal.ScanLine(0)[1] = 1;
    bits = PxMakeBilevel(pal, first, second);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(first.r, 10); // the darker one
    EXPECT_EQ(bits->ScanLine(0)[0] & 0xC0, 0x80);
}

TEST(Bilevel, InvertNearestAndCopyBits)
{
    TPxBitmap b(3, 1, px1g);
    PxInvertBilevel(b);
    EXPECT_EQ(b.ScanLine(0)[0], 0xFF);
    EXPECT_EQ(b.ScanLine(0)[b.Rowlen() - 1], 0xFF); // padding too

    const TPxRGB pal[3] = {TPxRGB{0, 0, 10}, TPxRGB{0, 0, 30}, TPxRGB{0, 0, 30}};
    EXPECT_EQ(PxNearestPaletteIndex(pal, 3, TPxRGB{0, 0, 20}), 0); // equal distance: the first
    EXPECT_EQ(PxNearestPaletteIndex(pal, 3, TPxRGB{0, 0, 29}), 1);
    const TPxRGB far[1] = {TPxRGB{255, 255, 255}};
    EXPECT_EQ(PxNearestPaletteIndex(far, 1, TPxRGB{0, 0, 0}), 0);

    const uint8_t src[2] = {0xF0, 0x0F};
    uint8_t dst[3] = {0x00, 0x00, 0xFF};
    PxCopyBits(dst, src, 3, 2, 12, 2); // source bits 2..13 to destination bits 3..14
    EXPECT_EQ(dst[0], 0x18);
    EXPECT_EQ(dst[1], 0x06);
    EXPECT_EQ(dst[2], 0xFF);
    uint8_t d2[2] = {0xAA, 0xAA};
    PxCopyBits(d2, src, 0, 8, 16, 2); // only 8 bits lie in the source
    EXPECT_EQ(d2[0], 0x0F);
    EXPECT_EQ(d2[1], 0xAA);
    PxCopyBits(d2, src, 0, 0, 16, 2); // aligned
    EXPECT_EQ(0, std::memcmp(d2, src, 2));
    PxCopyBits(d2, src, -1, 0, 4, 2);
    PxCopyBits(d2, src, 0, 0, 0, 2);
    EXPECT_EQ(0, std::memcmp(d2, src, 2));
}

TEST(FormatConversion, BayerMatrix)
{
    const int row0[8] = {0, 32, 8, 40, 2, 34, 10, 42};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(PxBayerEntry(0, y), row0[y]);
    EXPECT_EQ(PxBayerEntry(1, 0), 48);
    EXPECT_EQ(PxBayerEntry(1, 1), 16);
    EXPECT_EQ(PxBayerEntry(1, 2), 56);
    EXPECT_EQ(PxBayerEntry(7, 7), 21);
    EXPECT_EQ(PxBayerEntry(8, 9), PxBayerEntry(0, 1));
}

TEST(FormatConversion, OrderedDither)
{
    struct Case {
        uint8_t Level;
        int BlackPer64;
    };
    for (const Case &c : {Case{255, 0}, Case{251, 0}, Case{250, 2}, Case{0, 64}}) {
        TPxBitmap b(16, 8, px24RGB);
        b.Fill(TPxRGB{c.Level, c.Level, c.Level});
        TPxProgressRec p;
        std::vector<int> seen;
        p.OnProgress = [&](void *, int v) { seen.push_back(v); };
        PxDitherToBilevel(b, p);
        ASSERT_EQ(b.PixelFormat(), px1g);
        int black = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                black += PxGetBit(b.ScanLine(y), x) ? 0 : 1;
        EXPECT_EQ(black, 2 * c.BlackPer64) << int(c.Level);
        ASSERT_EQ(seen.size(), 8u);
        EXPECT_LT(seen.back(), 100);
    }
    TPxBitmap grey(2, 2, px8g);
    TPxProgressRec p;
    PxDitherToBilevel(grey, p); // another format: nothing happens
    EXPECT_EQ(grey.PixelFormat(), px8g);
}

TEST(FormatConversion, BilevelToRgbAndEquality)
{
    TPxBitmap bits(10, 1, px1g), rgb;
    bits.ScanLine(0)[0] = 0xFF;
    bits.ScanLine(0)[1] = 0x80;
    TPxProgressRec p;
    PxBilevelToRGB24(bits, rgb, p);
    ASSERT_EQ(rgb.PixelFormat(), px24RGB);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(rgb.ScanLine(0)[x * 3 + 1], 255) << x;
    EXPECT_EQ(rgb.ScanLine(0)[27], 0);

    TPxBitmap copy;
    copy.Assign(rgb);
    EXPECT_TRUE(PxBitmapsEqual(rgb, copy));
    rgb.AlphaChannel();
    copy.AlphaChannel();
    EXPECT_TRUE(PxBitmapsEqual(rgb, copy));
    copy.AlphaChannel().ScanLine(0)[4] = 1;
    EXPECT_FALSE(PxBitmapsEqual(rgb, copy));
    copy.RemoveAlphaChannel();
    EXPECT_FALSE(PxBitmapsEqual(rgb, copy));
}

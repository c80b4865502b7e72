// The image library's bitmap and mask: row layout, conversions, alpha channel,
// raw form, size limits and the selection mask.
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/icc/CmykProfile.h"
#include "platform/pixkit/PxMask.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

TPxRGB Rgb(int r, int g, int b)
{
    return TPxRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
}

void SetRGB24(TPxBitmap &bmp, int x, int y, TPxRGB c)
{
    uint8_t *p = bmp.ScanLine(y) + x * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

uint16_t Word(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

float Float(const uint8_t *p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// One-row 24-bit picture holding the given colours.
TPxBitmap *Row24(const std::vector<TPxRGB> &colours)
{
    auto *bmp = new TPxBitmap(int(colours.size()), 1, px24RGB);
    for (size_t i = 0; i < colours.size(); ++i)
        SetRGB24(*bmp, int(i), 0, colours[i]);
    return bmp;
}

} // namespace

// ---------------------------------------------------------------- layout

TEST(TPxBitmapTest, RowLayoutPerFormat)
{
    struct Case {
        TPxPixelFormat format;
        int bits;
        int rowlen5;  // row length of a 5-pixel row
        int rowlen33; // of a 33-pixel row
    };
    const Case cases[] = {
        {px1g, 1, 4, 8},       {px8p, 8, 8, 36},      {px8g, 8, 8, 36},       {px16g, 16, 12, 68},
        {px24RGB, 24, 16, 100}, {px32f, 32, 20, 132},  {pxCMYK, 32, 20, 132},  {px48RGB, 48, 32, 200},
        {pxCIELab, 24, 16, 100}, {px32RGB, 32, 20, 132},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.format));
        TPxBitmap bmp(5, 3, c.format);
        EXPECT_EQ(bmp.BitCount(), c.bits);
        EXPECT_EQ(bmp.Rowlen(), c.rowlen5);
        EXPECT_EQ(bmp.ScanLine(1) - bmp.ScanLine(0), c.rowlen5);
        EXPECT_EQ(bmp.ScanLine(2) - bmp.ScanLine(1), c.rowlen5);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < bmp.Rowlen(); ++i)
                ASSERT_EQ(bmp.ScanLine(y)[i], 0) << "new pixels are zero";
        EXPECT_THROW(bmp.ScanLine(3), ERangeError);
        EXPECT_THROW(bmp.ScanLine(-1), ERangeError);
        EXPECT_EQ(PxRowLength(33, c.format), c.rowlen33);
        EXPECT_EQ(bmp.PaletteLength(), c.format == px8p ? 256 : 0);
    }
}

TEST(TPxBitmapTest, AllocateEmptyAndRefusedSizes)
{
    TPxBitmap bmp(4, 4, px24RGB);
    SetRGB24(bmp, 1, 1, Rgb(1, 2, 3));

    // Refusals leave the picture as it was.
    EXPECT_THROW(bmp.Allocate(100000, 100000, px24RGB), EOutOfMemory);
    EXPECT_THROW(bmp.Allocate(INT_MAX, INT_MAX, px48RGB), EOutOfMemory);
    EXPECT_THROW(bmp.Allocate(INT_MAX, 2, px1g), EOutOfMemory);
    EXPECT_THROW(bmp.Allocate(-1, 5, px8g), EInvalidGraphicOperation);
    EXPECT_THROW(bmp.Allocate(5, 5, TPxPixelFormat(11)), EInvalidGraphicOperation);
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(bmp.PixelFormat(), px24RGB);
    EXPECT_EQ(bmp.GetPixelRGB(1, 1), Rgb(1, 2, 3));

    // The limit itself is accepted by the arithmetic (checked without allocating it).
    EXPECT_LE(int64_t(16384) * 16384, PxMaxPixelCount);

    bmp.Allocate(0, 7, px8g);
    EXPECT_TRUE(bmp.IsEmpty());
    EXPECT_EQ(bmp.Height(), 0);
    EXPECT_EQ(bmp.PixelFormat(), px8g);
    EXPECT_THROW(bmp.ScanLine(0), ERangeError);
    EXPECT_TRUE(bmp.ToQImage().isNull());
}

TEST(TPxBitmapTest, SameSizeAllocationKeepsMemoryButNotPixels)
{
    TPxBitmap bmp(6, 3, px8p);
    bmp.Palette()[7] = Rgb(9, 8, 7);
    std::memset(bmp.ScanLine(0), 0xAB, size_t(bmp.Rowlen()) * 3);
    const uint8_t *first = bmp.ScanLine(0);

    // A reused buffer is cleared and the palette made afresh, as a new one would be.
    bmp.Allocate(6, 3, px8p);
    EXPECT_EQ(bmp.ScanLine(0), first);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(bmp.ScanLine(y)[x], 0) << x << "," << y;
    EXPECT_EQ(bmp.Palette()[7], TPxRGB{});

    // For overwriting the memory stays as it is; another format or size is new memory.
    bmp.ScanLine(2)[5] = 0x5C;
    bmp.AllocateForOverwrite(6, 3, px8p);
    EXPECT_EQ(bmp.ScanLine(0), first);
    EXPECT_EQ(bmp.ScanLine(2)[5], 0x5C);
    bmp.Allocate(6, 3, px8g);
    EXPECT_EQ(bmp.PixelFormat(), px8g);
    EXPECT_TRUE(bmp.Palette().empty());
    EXPECT_EQ(bmp.ScanLine(2)[5], 0);
    bmp.Allocate(2, 3, px8g);
    EXPECT_EQ(bmp.Rowlen(), 4);

    // Copies into a bitmap of the same geometry overwrite the kept memory whole.
    TPxBitmap src(2, 3, px8g);
    for (int y = 0; y < 3; ++y)
        src.ScanLine(y)[0] = src.ScanLine(y)[1] = uint8_t(10 + y);
    const uint8_t *kept = bmp.ScanLine(0);
    for (int pass = 0; pass < 2; ++pass) {
        std::memset(bmp.ScanLine(0), 0xEE, size_t(bmp.Rowlen()) * 3);
        if (pass == 0)
            bmp.Assign(src);
        else
            bmp.AssignImage(src);
        EXPECT_EQ(bmp.ScanLine(0), kept);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::vector<uint8_t>(bmp.ScanLine(y), bmp.ScanLine(y) + 2), std::vector<uint8_t>(2, uint8_t(10 + y)))
                << pass << "," << y;
    }
}

// ---------------------------------------------------------------- conversions

TEST(TPxBitmapTest, ConvertFromRGB24)
{
    std::unique_ptr<TPxBitmap> src(Row24({Rgb(10, 20, 30), Rgb(255, 255, 255), Rgb(128, 128, 128),
                                          Rgb(127, 127, 127), Rgb(0, 0, 0), Rgb(200, 100, 50)}));
    {
        TPxBitmap g;
        g.Assign(*src);
        g.SetPixelFormat(px8g);
        const uint8_t *p = g.ScanLine(0);
        // (10 x 21 + 20 x 71 + 30 x 8) div 100 = 18
        EXPECT_EQ(p[0], 18);
        EXPECT_EQ(p[1], 255);
        EXPECT_EQ(p[2], 128);
        EXPECT_EQ(p[5], (200 * 21 + 100 * 71 + 50 * 8) / 100);
    }
    {
        TPxBitmap b;
        b.Assign(*src);
        b.SetPixelFormat(px1g);
        // grey 18, 255, 128 | 127, 0, 112 -> set bits for 255 and 128 only
        EXPECT_EQ(b.ScanLine(0)[0], 0b01100000);
    }
    {
        const TCmykProfileOff Formulas; // the formulas, not the system's profile
        TPxBitmap c;
        c.Assign(*src);
        c.SetPixelFormat(pxCMYK);
        const uint8_t *p = c.ScanLine(0);
        const uint8_t grey[4] = {255, 255, 255, 128}, black[4] = {0, 0, 0, 1};
        EXPECT_EQ(std::memcmp(p + 2 * 4, grey, 4), 0);
        EXPECT_EQ(std::memcmp(p + 4 * 4, black, 4), 0);
        c.SetPixelFormat(px24RGB);
        EXPECT_EQ(c.GetPixelRGB(2, 0), Rgb(128, 128, 128));
        EXPECT_EQ(c.GetPixelRGB(4, 0), Rgb(0, 0, 0));
    }
    {
        TPxBitmap w;
        w.Assign(*src);
        w.SetPixelFormat(px48RGB);
        const uint8_t *p = w.ScanLine(0);
        EXPECT_EQ(Word(p), 10 * 257); // red first
        EXPECT_EQ(Word(p + 2), 20 * 257);
        EXPECT_EQ(Word(p + 4), 30 * 257);
        w.SetPixelFormat(px24RGB);
        EXPECT_EQ(w.GetPixelRGB(0, 0), Rgb(10, 20, 30));
    }
    {
        TPxBitmap q;
        q.Assign(*src);
        q.SetPixelFormat(px32RGB);
        const uint8_t expected[4] = {30, 20, 10, 0};
        EXPECT_EQ(std::memcmp(q.ScanLine(0), expected, 4), 0);
    }
    {
        TPxBitmap l;
        l.Assign(*src);
        l.SetPixelFormat(pxCIELab);
        const uint8_t *p = l.ScanLine(0);
        EXPECT_EQ(p[3], 255); // white: L 100, a and b 0
        EXPECT_EQ(p[4], 128);
        EXPECT_EQ(p[5], 128);
        EXPECT_EQ(p[12], 0); // black
        EXPECT_EQ(p[13], 128);
        l.SetPixelFormat(px24RGB);
        TPxRGB c = l.GetPixelRGB(5, 0);
        EXPECT_NEAR(c.r, 200, 2);
        EXPECT_NEAR(c.g, 100, 2);
        EXPECT_NEAR(c.b, 50, 2);
    }
}

TEST(TPxBitmapTest, ConvertGreyFormats)
{
    TPxBitmap bmp(4, 1, px1g);
    bmp.ScanLine(0)[0] = 0b10100000;
    bmp.SetPixelFormat(px8g);
    const uint8_t expected[4] = {255, 0, 255, 0};
    EXPECT_EQ(std::memcmp(bmp.ScanLine(0), expected, 4), 0);

    bmp.ScanLine(0)[1] = 0x80;
    bmp.ScanLine(0)[3] = 51;
    bmp.SetPixelFormat(px16g);
    EXPECT_EQ(Word(bmp.ScanLine(0) + 2), 0x8080);
    bmp.SetPixelFormat(px32f);
    EXPECT_FLOAT_EQ(Float(bmp.ScanLine(0) + 12), 0.2f);
    EXPECT_FLOAT_EQ(Float(bmp.ScanLine(0)), 1.0f);
    bmp.SetPixelFormat(px8g);
    EXPECT_EQ(std::vector<uint8_t>(bmp.ScanLine(0), bmp.ScanLine(0) + 4), (std::vector<uint8_t>{255, 0x80, 255, 51}));

    TPxBitmap w(2, 1, px16g);
    const uint16_t words[2] = {0x1234, 0xFFFF};
    std::memcpy(w.ScanLine(0), words, 4);
    EXPECT_EQ(w.GetPixelRGB(0, 0), Rgb(0x12, 0x12, 0x12));
    w.SetPixelFormat(px8g);
    EXPECT_EQ(w.ScanLine(0)[0], 0x12);

    TPxBitmap f(3, 1, px32f);
    const float values[3] = {0.5f, -3.0f, 7.0f}; // out-of-range floats are limited
    std::memcpy(f.ScanLine(0), values, sizeof values);
    f.SetPixelFormat(px8g);
    EXPECT_EQ(f.ScanLine(0)[0], 127);
    EXPECT_EQ(f.ScanLine(0)[1], 0);
    EXPECT_EQ(f.ScanLine(0)[2], 255);

    TPxBitmap one(10, 1, px1g);
    one.ScanLine(0)[0] = 0xFF;
    one.ScanLine(0)[1] = 0x80;
    one.SetPixelFormat(px24RGB);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(one.GetPixelRGB(x, 0), x < 9 ? Rgb(255, 255, 255) : Rgb(0, 0, 0)) << x;
}

TEST(TPxBitmapTest, PaletteConversions)
{
    TPxBitmap p(3, 1, px8p);
    p.SetPaletteLength(2);
    p.Palette()[0] = Rgb(10, 20, 30);
    p.Palette()[1] = Rgb(200, 150, 100);
    uint8_t *row = p.ScanLine(0);
    row[0] = 1;
    row[1] = 0;
    row[2] = 7; // beyond the palette: black
    EXPECT_EQ(p.GetPixelRGB(0, 0), Rgb(200, 150, 100));
    p.SetPixelFormat(px24RGB);
    EXPECT_EQ(p.GetPixelRGB(0, 0), Rgb(200, 150, 100));
    EXPECT_EQ(p.GetPixelRGB(1, 0), Rgb(10, 20, 30));
    EXPECT_EQ(p.GetPixelRGB(2, 0), Rgb(0, 0, 0));
    EXPECT_EQ(p.PaletteLength(), 0);

    // Back to a palette: the picture's own three colours.
    p.SetPixelFormat(px8p);
    EXPECT_EQ(p.PaletteLength(), 3);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(p.Palette()[p.ScanLine(0)[x]], x == 0 ? Rgb(200, 150, 100) : x == 1 ? Rgb(10, 20, 30) : Rgb(0, 0, 0));

    // Grey pictures take a grey ramp; 1-bit pictures black and white.
    TPxBitmap g(2, 1, px8g);
    g.ScanLine(0)[0] = 77;
    g.SetPixelFormat(px8p);
    EXPECT_EQ(g.ScanLine(0)[0], 77);
    EXPECT_EQ(g.Palette()[77], Rgb(77, 77, 77));
    TPxBitmap b(2, 1, px1g);
    b.ScanLine(0)[0] = 0x40;
    b.SetPixelFormat(px8p);
    EXPECT_EQ(b.PaletteLength(), 2);
    EXPECT_EQ(b.ScanLine(0)[1], 1);
    EXPECT_EQ(b.Palette()[1], Rgb(255, 255, 255));

    // More than 256 colours fall back to a fixed cube, each close to the original.
    TPxBitmap many(300, 1, px24RGB);
    for (int x = 0; x < 300; ++x)
        SetRGB24(many, x, 0, Rgb(x % 256, (x * 7) % 256, 255 - x % 256));
    TPxBitmap copy;
    copy.Assign(many);
    copy.SetPixelFormat(px8p);
    ASSERT_LE(copy.PaletteLength(), 256);
    for (int x = 0; x < 300; ++x) {
        TPxRGB a = many.GetPixelRGB(x, 0), c = copy.GetPixelRGB(x, 0);
        ASSERT_LE(std::abs(a.r - c.r), 26);
        ASSERT_LE(std::abs(a.g - c.g), 22);
        ASSERT_LE(std::abs(a.b - c.b), 26);
    }

    EXPECT_THROW(p.SetPaletteLength(257), ERangeError);
    EXPECT_THROW(p.SetPaletteLength(-1), ERangeError);
}

// Every format: a grey ramp goes there and back, and Fill / GetPixelRGB agree.
TEST(TPxBitmapTest, GreyRampThroughEveryFormat)
{
    const TCmykProfileOff Formulas; // a profile's round trip is not exact
    const TPxPixelFormat formats[] = {px1g, px8p, px8g, px16g, px24RGB, px32f, pxCMYK, px48RGB, pxCIELab, px32RGB};
    TPxBitmap ramp(256, 2, px24RGB);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 2; ++y)
            SetRGB24(ramp, x, y, Rgb(x, x, x));
    for (TPxPixelFormat f : formats) {
        SCOPED_TRACE(int(f));
        TPxBitmap bmp;
        bmp.Assign(ramp);
        bmp.SetPixelFormat(f);
        EXPECT_EQ(bmp.PixelFormat(), f);
        const int tolerance = f == pxCIELab ? 1 : 0;
        for (int x = 0; x < 256; ++x) {
            TPxRGB c = bmp.GetPixelRGB(x, 1);
            const int want = f == px1g ? (x >= 128 ? 255 : 0) : x;
            ASSERT_NEAR(c.r, want, tolerance) << x;
            ASSERT_EQ(c.r, c.g);
            ASSERT_EQ(c.g, c.b);
        }
        bmp.SetPixelFormat(px24RGB);
        EXPECT_NEAR(bmp.GetPixelRGB(200, 0).g, f == px1g ? 255 : 200, tolerance);

        TPxBitmap filled(9, 2, f);
        if (f == px8p)
            filled.Palette()[5] = Rgb(255, 255, 255);
        filled.Fill(Rgb(255, 255, 255));
        EXPECT_EQ(filled.GetPixelRGB(8, 1), Rgb(255, 255, 255));
        filled.Fill(Rgb(0, 0, 0));
        EXPECT_EQ(filled.GetPixelRGB(3, 0), Rgb(0, 0, 0));
    }
}

// ---------------------------------------------------------------- alpha channel

TEST(TPxBitmapTest, AlphaChannelLifecycle)
{
    TPxBitmap bmp(3, 2, px24RGB);
    EXPECT_FALSE(bmp.HasAlphaChannel());
    TPxBitmap &alpha = bmp.AlphaChannel();
    EXPECT_TRUE(bmp.HasAlphaChannel());
    EXPECT_EQ(alpha.PixelFormat(), px8g);
    EXPECT_EQ(alpha.Width(), 3);
    EXPECT_EQ(alpha.Height(), 2);
    EXPECT_TRUE(alpha.Full);
    EXPECT_EQ(alpha.ScanLine(1)[2], 255);

    alpha.ScanLine(0)[1] = 40;
    alpha.SyncFull();
    EXPECT_FALSE(alpha.Full);

    // Format changes and same-size allocations keep the values.
    bmp.SetPixelFormat(px8g);
    EXPECT_EQ(bmp.AlphaChannel().ScanLine(0)[1], 40);
    bmp.Allocate(3, 2, px24RGB);
    EXPECT_EQ(bmp.AlphaChannel().ScanLine(0)[1], 40);

    // A new size makes the channel again at that size, opaque.
    bmp.Allocate(5, 4, px24RGB);
    ASSERT_TRUE(bmp.HasAlphaChannel());
    EXPECT_EQ(bmp.AlphaChannel().Width(), 5);
    EXPECT_EQ(bmp.AlphaChannel().Height(), 4);
    EXPECT_EQ(bmp.AlphaChannel().ScanLine(0)[1], 255);
    EXPECT_TRUE(bmp.AlphaChannel().Full);

    bmp.RemoveAlphaChannel();
    EXPECT_FALSE(bmp.HasAlphaChannel());
    bmp.RemoveAlphaChannel(); // nothing to remove
}

TEST(TPxBitmapTest, RemoveAlphaChannelBlendsOverColour)
{
    std::unique_ptr<TPxBitmap> bmp(Row24({Rgb(200, 100, 0), Rgb(200, 100, 0), Rgb(200, 100, 0)}));
    uint8_t *a = bmp->AlphaChannel().ScanLine(0);
    a[0] = 0;
    a[1] = 255;
    a[2] = 51;
    bmp->RemoveAlphaChannel(true, Rgb(0, 0, 255));
    EXPECT_FALSE(bmp->HasAlphaChannel());
    EXPECT_EQ(bmp->GetPixelRGB(0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(bmp->GetPixelRGB(1, 0), Rgb(200, 100, 0));
    // (c x 51 + bk x 204) / 255
    EXPECT_EQ(bmp->GetPixelRGB(2, 0), Rgb(40, 20, 204));

    TPxBitmap g(1, 1, px8g);
    g.AlphaChannel().ScanLine(0)[0] = 0;
    g.RemoveAlphaChannel(true, Rgb(255, 255, 255));
    EXPECT_EQ(g.ScanLine(0)[0], 255);
}

TEST(TPxBitmapTest, AssignCopiesOrKeepsAlpha)
{
    TPxBitmap src(2, 2, px8p);
    src.Palette()[1] = Rgb(9, 8, 7);
    src.ScanLine(1)[1] = 1;
    src.AlphaChannel().ScanLine(1)[0] = 12;
    src.AlphaChannel().Full = false;
    src.BlackValue = 3.5;

    TPxBitmap dst(7, 7, px24RGB);
    dst.SetLocation(pxFile);
    dst.Assign(src);
    EXPECT_EQ(dst.Width(), 2);
    EXPECT_EQ(dst.PixelFormat(), px8p);
    EXPECT_EQ(dst.GetPixelRGB(1, 1), Rgb(9, 8, 7));
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.AlphaChannel().ScanLine(1)[0], 12);
    EXPECT_FALSE(dst.AlphaChannel().Full);
    EXPECT_EQ(dst.BlackValue, 3.5);
    EXPECT_EQ(dst.Location(), pxFile);
    src.AlphaChannel().ScanLine(1)[0] = 99; // deep copy
    EXPECT_EQ(dst.AlphaChannel().ScanLine(1)[0], 12);

    TPxBitmap plain(2, 2, px8g);
    dst.AssignImage(plain); // picture only: the alpha channel stays
    EXPECT_EQ(dst.PixelFormat(), px8g);
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.AlphaChannel().ScanLine(1)[0], 12);
    dst.Assign(plain); // whole bitmap: no alpha channel
    EXPECT_FALSE(dst.HasAlphaChannel());

    // Taking its own alpha channel as the picture.
    TPxBitmap self(3, 1, px24RGB);
    self.AlphaChannel().ScanLine(0)[2] = 5;
    self.Assign(self.AlphaChannel());
    EXPECT_EQ(self.PixelFormat(), px8g);
    EXPECT_EQ(self.ScanLine(0)[2], 5);
    EXPECT_FALSE(self.HasAlphaChannel());
}

// ---------------------------------------------------------------- rectangles and canvas

TEST(TPxBitmapTest, CopyRectToClipsAndConverts)
{
    TPxBitmap src(4, 4, px24RGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetRGB24(src, x, y, Rgb(x * 10, y * 10, 1));
    src.AlphaChannel().ScanLine(2)[2] = 7;

    TPxBitmap dst(3, 3, px24RGB);
    src.CopyRectTo(dst, -1, 1, 0, 0, 10, 10, true); // clipped to source column 0.., dest from column 1
    EXPECT_EQ(dst.GetPixelRGB(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(dst.GetPixelRGB(1, 0), Rgb(0, 10, 1));
    EXPECT_EQ(dst.GetPixelRGB(2, 1), Rgb(10, 20, 1));
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.AlphaChannel().ScanLine(1)[2], 255);
    EXPECT_EQ(dst.AlphaChannel().ScanLine(1)[0], 255);
    src.CopyRectTo(dst, 2, 2, 0, 0, 1, 1, true);
    EXPECT_EQ(dst.AlphaChannel().ScanLine(0)[0], 7);
    src.CopyRectTo(dst, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MAX); // nothing, no overflow

    // Bits at any offset.
    TPxBitmap bits(12, 1, px1g);
    bits.ScanLine(0)[0] = 0b00000111;
    bits.ScanLine(0)[1] = 0b10000000;
    TPxBitmap bitsDst(8, 1, px1g);
    bitsDst.ScanLine(0)[0] = 0b10000001;
    bits.CopyRectTo(bitsDst, 5, 0, 2, 0, 4, 1);
    EXPECT_EQ(bitsDst.ScanLine(0)[0], 0b10111101);

    // Another format is converted; into a palette picture by nearest entry.
    TPxBitmap grey(2, 1, px8g);
    src.CopyRectTo(grey, 1, 1, 0, 0, 2, 1);
    EXPECT_EQ(grey.ScanLine(0)[0], (10 * 21 + 10 * 71 + 1 * 8) / 100);
    TPxBitmap pal(1, 1, px8p);
    pal.Palette()[4] = Rgb(30, 30, 0);
    src.CopyRectTo(pal, 3, 3, 0, 0, 1, 1);
    EXPECT_EQ(pal.ScanLine(0)[0], 4);

    // Within one bitmap the areas may overlap.
    src.CopyRectTo(src, 0, 0, 1, 0, 3, 1);
    EXPECT_EQ(src.GetPixelRGB(1, 0), Rgb(0, 0, 1));
    EXPECT_EQ(src.GetPixelRGB(3, 0), Rgb(20, 0, 1));
}

TEST(TPxBitmapTest, ResizeCanvasByAlignment)
{
    TPxBitmap bmp(100, 100, px24RGB);
    bmp.Fill(Rgb(255, 0, 0));
    SetRGB24(bmp, 0, 25, Rgb(1, 2, 3));
    bmp.AlphaChannel();
    bmp.Resize(200, 50, Rgb(0, 0, 255), 30, 1, 1);
    ASSERT_EQ(bmp.Width(), 200);
    ASSERT_EQ(bmp.Height(), 50);
    EXPECT_EQ(bmp.GetPixelRGB(49, 10), Rgb(0, 0, 255));
    EXPECT_EQ(bmp.GetPixelRGB(50, 0), Rgb(1, 2, 3)); // old row 25 is the new top row
    EXPECT_EQ(bmp.GetPixelRGB(149, 49), Rgb(255, 0, 0));
    EXPECT_EQ(bmp.GetPixelRGB(150, 49), Rgb(0, 0, 255));
    EXPECT_EQ(bmp.AlphaChannel().ScanLine(0)[10], 30);
    EXPECT_EQ(bmp.AlphaChannel().ScanLine(0)[60], 255);
    EXPECT_FALSE(bmp.AlphaChannel().Full);

    TPxBitmap right(4, 2, px8g);
    right.ScanLine(0)[3] = 9;
    right.Resize(2, 3, Rgb(100, 100, 100), 255, 2, 0);
    EXPECT_EQ(right.ScanLine(0)[1], 9);
    EXPECT_EQ(right.ScanLine(2)[0], 100);
}

// ---------------------------------------------------------------- raw form

TEST(TPxBitmapTest, RawFormRoundTrip)
{
    TPxBitmap src(5, 3, px8p);
    src.SetPaletteLength(4);
    src.Palette()[3] = Rgb(1, 2, 3);
    src.PaletteUsed = 3;
    src.ScanLine(2)[4] = 3;
    src.AlphaChannel().ScanLine(1)[1] = 0;
    src.AlphaChannel().Full = false;
    src.WhiteValue = 2.25;
    src.ChannelOffset[2] = -7;
    src.EnableChannelOffset = true;
    src.Contrast = 42;

    const int64_t size = src.RawSize();
    EXPECT_EQ(size, 76 + 3 * 4 + 3 * src.Rowlen() + 3 * 8 + 1);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    src.SaveRawToBuffer(block.data());
    EXPECT_EQ(std::memcmp(block.data(), "TPxBITMAPRAW", 12), 0);

    TPxBitmap dst(1, 1, px24RGB);
    ASSERT_TRUE(dst.LoadRawFromBuffer(block.data(), size));
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.PixelFormat(), px8p);
    EXPECT_EQ(dst.PaletteLength(), 4);
    EXPECT_EQ(dst.PaletteUsed, 3);
    EXPECT_EQ(dst.GetPixelRGB(4, 2), Rgb(1, 2, 3));
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.AlphaChannel().ScanLine(1)[1], 0);
    EXPECT_FALSE(dst.AlphaChannel().Full);
    EXPECT_EQ(dst.WhiteValue, 2.25);
    EXPECT_EQ(dst.ChannelOffset[2], -7);
    EXPECT_TRUE(dst.EnableChannelOffset);
    EXPECT_EQ(dst.Contrast, 42);

    TPxBitmap noAlpha(2, 2, px48RGB);
    EXPECT_EQ(noAlpha.RawSize(), 76 + 2 * 12);
}

TEST(TPxBitmapTest, RawFormRefusesBadBlocks)
{
    TPxBitmap src(3, 2, px24RGB);
    src.AlphaChannel();
    std::vector<uint8_t> block(size_t(src.RawSize()));
    src.SaveRawToBuffer(block.data());

    TPxBitmap dst(1, 1, px8g);
    dst.ScanLine(0)[0] = 66;
    auto unchanged = [&] {
        return dst.Width() == 1 && dst.PixelFormat() == px8g && dst.ScanLine(0)[0] == 66 && !dst.HasAlphaChannel();
    };
    for (size_t n = 0; n < block.size(); ++n) // every truncation
        ASSERT_FALSE(dst.LoadRawFromBuffer(block.data(), int64_t(n))) << n;
    EXPECT_TRUE(unchanged());

    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> b = block;
        for (int i = 0; i < 4; ++i)
            b[offset + i] = uint8_t(value >> (8 * i));
        return dst.LoadRawFromBuffer(b.data(), int64_t(b.size()));
    };
    EXPECT_FALSE(patched(0, 0x41414141));     // magic
    EXPECT_FALSE(patched(12, 0x80000000));    // negative version
    EXPECT_FALSE(patched(16, 257));           // palette length
    EXPECT_FALSE(patched(20, 0xFFFFFFFF));    // width -1
    EXPECT_FALSE(patched(20, 0x7FFFFFFF));    // huge width
    EXPECT_FALSE(patched(24, 1000000));       // more rows than the block holds
    EXPECT_FALSE(patched(71, 12));            // alignment not whole bytes
    EXPECT_FALSE(patched(71, 0));
    std::vector<uint8_t> b = block;
    b[28] = 11; // pixel format
    EXPECT_FALSE(dst.LoadRawFromBuffer(b.data(), int64_t(b.size())));
    EXPECT_FALSE(dst.LoadRawFromBuffer(nullptr, 100));
    EXPECT_TRUE(unchanged());

    // Rows stored with byte alignment are read row by row.
    TPxBitmap grey(3, 2, px8g);
    grey.ScanLine(1)[2] = 5;
    std::vector<uint8_t> packed(size_t(grey.RawSize()));
    grey.SaveRawToBuffer(packed.data());
    packed.resize(75);
    packed[71] = 8;
    const uint8_t rows[6] = {1, 2, 3, 4, 5, 6};
    packed.insert(packed.end(), rows, rows + 6);
    packed.push_back(0); // no alpha
    ASSERT_TRUE(dst.LoadRawFromBuffer(packed.data(), int64_t(packed.size())));
    EXPECT_EQ(dst.ScanLine(0)[2], 3);
    EXPECT_EQ(dst.ScanLine(1)[0], 4);
    EXPECT_EQ(dst.ScanLine(1)[2], 6);
}

// ---------------------------------------------------------------- display

TEST(TPxBitmapTest, ToQImage)
{
    TPxBitmap bmp(9, 1, px1g);
    bmp.ScanLine(0)[1] = 0x80;
    QImage img = bmp.ToQImage();
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(8, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(7, 0), qRgb(0, 0, 0));

    bmp.AlphaChannel().ScanLine(0)[8] = 77;
    img = bmp.ToQImage();
    EXPECT_EQ(img.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(img.pixel(8, 0)), 77);
}

// ---------------------------------------------------------------- platform bitmap exchange

TEST(TPxBitmapTest, TBitmapRoundTripPerFormat)
{
    // 1 bit: set bit = white both ways.
    TPxBitmap bits(10, 2, px1g);
    bits.ScanLine(0)[0] = 0b10110000;
    bits.ScanLine(1)[1] = 0b01000000;
    TBitmap vcl;
    bits.CopyToTBitmap(vcl);
    EXPECT_EQ(vcl.PixelFormat(), pf1bit);
    ASSERT_EQ(vcl.Width(), 10);
    EXPECT_EQ(vcl.Palette(), (std::vector<TColor>{clBlack, clWhite}));
    EXPECT_EQ(vcl.ScanLine(0)[0], 0b10110000);
    TPxBitmap back;
    back.CopyFromTBitmap(vcl);
    EXPECT_EQ(back.PixelFormat(), px1g);
    EXPECT_EQ(back.ScanLine(0)[0], 0b10110000);
    EXPECT_EQ(back.ScanLine(1)[1], 0b01000000);

    // 8-bit palette: indexes and entries.
    TPxBitmap pal(3, 1, px8p);
    pal.SetPaletteLength(3);
    pal.Palette()[2] = Rgb(10, 20, 30);
    pal.ScanLine(0)[1] = 2;
    pal.CopyToTBitmap(vcl);
    EXPECT_EQ(vcl.PixelFormat(), pf8bit);
    EXPECT_EQ(vcl.Palette()[2], RGB(10, 20, 30));
    back.CopyFromTBitmap(vcl);
    EXPECT_EQ(back.PixelFormat(), px8p);
    EXPECT_EQ(back.ScanLine(0)[1], 2);
    EXPECT_EQ(back.GetPixelRGB(1, 0), Rgb(10, 20, 30));

    // 24 bit; other formats go out as 24 bit.
    std::unique_ptr<TPxBitmap> rgb(Row24({Rgb(1, 2, 3), Rgb(250, 128, 0)}));
    rgb->CopyToTBitmap(vcl);
    EXPECT_EQ(vcl.PixelFormat(), pf24bit);
    back.CopyFromTBitmap(vcl);
    EXPECT_EQ(back.PixelFormat(), px24RGB);
    EXPECT_EQ(back.GetPixelRGB(1, 0), Rgb(250, 128, 0));
    EXPECT_FALSE(back.HasAlphaChannel());
    TPxBitmap grey(1, 1, px16g);
    const uint16_t level = 0x7F00;
    std::memcpy(grey.ScanLine(0), &level, 2);
    grey.CopyToTBitmap(vcl);
    EXPECT_EQ(vcl.PixelFormat(), pf24bit);
    EXPECT_EQ(vcl.ScanLine(0)[1], 0x7F);

    // With an alpha channel: 32 bit, alpha in the fourth byte.
    rgb->AlphaChannel().ScanLine(0)[1] = 64;
    rgb->CopyToTBitmap(vcl);
    EXPECT_EQ(vcl.PixelFormat(), pf32bit);
    EXPECT_EQ(vcl.AlphaFormat(), afDefined);
    EXPECT_EQ(vcl.ScanLine(0)[7], 64);
    back.CopyFromTBitmap(vcl);
    EXPECT_EQ(back.PixelFormat(), px24RGB);
    EXPECT_EQ(back.GetPixelRGB(1, 0), Rgb(250, 128, 0));
    ASSERT_TRUE(back.HasAlphaChannel());
    EXPECT_EQ(back.AlphaChannel().ScanLine(0)[0], 255);
    EXPECT_EQ(back.AlphaChannel().ScanLine(0)[1], 64);
    EXPECT_FALSE(back.AlphaChannel().Full);

    // An empty picture empties the platform bitmap.
    TPxBitmap empty;
    empty.CopyToTBitmap(vcl);
    EXPECT_TRUE(vcl.Empty());
    back.CopyFromTBitmap(vcl);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_FALSE(back.HasAlphaChannel());
}

TEST(TPxBitmapTest, CopyFromOtherPlatformBitmaps)
{
    TBitmap vcl;
    TPxBitmap px;

    // White-then-black 1-bit palette: bits are inverted so that set means white.
    vcl.SetPixelFormat(pf1bit);
    vcl.SetPalette({clWhite, clBlack});
    vcl.SetSize(8, 1);
    vcl.ScanLine(0)[0] = 0b00001111;
    px.CopyFromTBitmap(vcl);
    EXPECT_EQ(px.PixelFormat(), px1g);
    EXPECT_EQ(px.ScanLine(0)[0], 0b11110000);

    // Two other colours keep them: an 8-bit palette picture.
    vcl.SetPalette({clRed, clBlue});
    px.CopyFromTBitmap(vcl);
    EXPECT_EQ(px.PixelFormat(), px8p);
    EXPECT_EQ(px.GetPixelRGB(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(px.GetPixelRGB(7, 0), Rgb(0, 0, 255));

    // 4 bit: the high nibble first.
    TBitmap nibbles;
    nibbles.SetPixelFormat(pf4bit);
    std::vector<TColor> sixteen(16, clBlack);
    sixteen[5] = RGB(1, 2, 3);
    sixteen[10] = RGB(4, 5, 6);
    nibbles.SetPalette(sixteen);
    nibbles.SetSize(3, 1);
    nibbles.ScanLine(0)[0] = 0x5A;
    nibbles.ScanLine(0)[1] = 0x50;
    px.CopyFromTBitmap(nibbles);
    EXPECT_EQ(px.PixelFormat(), px8p);
    EXPECT_EQ(px.GetPixelRGB(0, 0), Rgb(1, 2, 3));
    EXPECT_EQ(px.GetPixelRGB(1, 0), Rgb(4, 5, 6));
    EXPECT_EQ(px.GetPixelRGB(2, 0), Rgb(1, 2, 3));

    // 32 bit: the fourth byte is alpha only when the bitmap says so.
    TBitmap argb;
    argb.SetPixelFormat(pf32bit);
    argb.SetSize(2, 1);
    const uint8_t pixels[8] = {10, 20, 30, 0, 50, 50, 50, 100};
    std::memcpy(argb.ScanLine(0), pixels, 8);
    px.CopyFromTBitmap(argb);
    EXPECT_FALSE(px.HasAlphaChannel());
    EXPECT_EQ(px.GetPixelRGB(0, 0), Rgb(30, 20, 10));
    argb.SetAlphaFormat(afDefined);
    std::memcpy(argb.ScanLine(0), pixels, 8);
    px.CopyFromTBitmap(argb);
    ASSERT_TRUE(px.HasAlphaChannel());
    EXPECT_EQ(px.AlphaChannel().ScanLine(0)[0], 0);
    EXPECT_EQ(px.AlphaChannel().ScanLine(0)[1], 100);
    const uint8_t opaque[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    std::memcpy(argb.ScanLine(0), opaque, 8);
    px.CopyFromTBitmap(argb);
    EXPECT_FALSE(px.HasAlphaChannel());
}

// ---------------------------------------------------------------- mask

TEST(TPxMaskTest, BoundingBoxFollowsPixels)
{
    for (int bits : {1, 8}) {
        SCOPED_TRACE(bits);
        TPxMask mask;
        mask.AllocateBits(20, 10, bits);
        EXPECT_TRUE(mask.IsEmpty());
        EXPECT_EQ(mask.X2(), -1);
        mask.SetPixel(5, 3, 255);
        mask.SetPixel(12, 7, 40);
        mask.SetPixel(-1, 2, 255); // outside: ignored
        mask.SetPixel(20, 2, 255);
        EXPECT_FALSE(mask.IsEmpty());
        EXPECT_EQ(mask.X1(), 5);
        EXPECT_EQ(mask.Y1(), 3);
        EXPECT_EQ(mask.X2(), 12);
        EXPECT_EQ(mask.Y2(), 7);
        EXPECT_EQ(mask.GetPixel(12, 7), bits == 1 ? 255 : 40);
        EXPECT_EQ(mask.GetPixel(30, 7), 0);

        mask.SetPixel(12, 7, 0); // the box shrinks
        EXPECT_EQ(mask.X2(), 5);
        EXPECT_EQ(mask.Y2(), 3);

        // Rows written directly are seen too.
        mask.ScanLine(9)[bits == 1 ? 2 : 19] = bits == 1 ? 0x01 : 9; // x 23 is padding for 1 bit
        EXPECT_EQ(mask.Y2(), bits == 1 ? 3 : 9);
        EXPECT_EQ(mask.X2(), bits == 1 ? 5 : 19);

        mask.Fill(255); // padding bits set too, but never counted
        EXPECT_EQ(mask.X1(), 0);
        EXPECT_EQ(mask.X2(), 19);
        EXPECT_EQ(mask.Y2(), 9);
        mask.SyncFull();
        EXPECT_TRUE(mask.Full);
        mask.SetPixel(0, 0, 0);
        mask.Invert();
        EXPECT_EQ(mask.X1(), 0);
        EXPECT_EQ(mask.Y1(), 0);
        EXPECT_EQ(mask.X2(), 0);
        EXPECT_EQ(mask.Y2(), 0);
        mask.Invert();
        mask.SyncFull();
        EXPECT_FALSE(mask.Full);
        mask.Fill(0);
        EXPECT_TRUE(mask.IsEmpty());
    }
    TPxMask bad;
    EXPECT_THROW(bad.AllocateBits(4, 4, 4), EInvalidGraphicOperation);
    EXPECT_THROW(bad.AllocateBits(INT_MAX, INT_MAX, 8), EOutOfMemory);
    EXPECT_THROW(bad.AllocateBits(-2, 4, 8), EInvalidGraphicOperation);
}

TEST(TPxMaskTest, CopyBitmapThroughMask)
{
    TPxBitmap work(6, 4, px24RGB);
    work.Fill(Rgb(0, 0, 0));
    TPxBitmap box(3, 2, px24RGB); // the box from (2, 1) to (4, 2)
    box.Fill(Rgb(200, 100, 255));

    TPxMask soft;
    soft.AllocateBits(6, 4, 8);
    soft.SetPixel(2, 1, 255);
    soft.SetPixel(3, 1, 128);
    soft.SetPixel(4, 2, 1);
    soft.CopyBitmap(work, box, false, true);
    EXPECT_EQ(work.GetPixelRGB(2, 1), Rgb(200, 100, 255)); // fully selected: exact
    EXPECT_EQ(work.GetPixelRGB(3, 1), Rgb(100, 50, 127));  // 0 + 128 x (s - 0) / 256
    EXPECT_EQ(work.GetPixelRGB(4, 2), Rgb(0, 0, 0));        // 1 x 255 / 256 = 0
    EXPECT_EQ(work.GetPixelRGB(2, 2), Rgb(0, 0, 0));        // unselected
    EXPECT_FALSE(work.HasAlphaChannel());

    // A full-size source into a box-sized destination, with alpha.
    TPxBitmap picture(6, 4, px8g);
    picture.Fill(Rgb(90, 90, 90));
    picture.AlphaChannel().ScanLine(1)[2] = 10;
    TPxBitmap part(3, 2, px8g);
    TPxMask hard;
    hard.AllocateBits(6, 4, 1);
    hard.SetPixel(2, 1, 1);
    hard.SetPixel(4, 2, 1);
    hard.CopyBitmap(part, picture, true, false, true);
    EXPECT_EQ(part.ScanLine(0)[0], 90);
    EXPECT_EQ(part.ScanLine(1)[2], 90);
    EXPECT_EQ(part.ScanLine(0)[1], 0);
    ASSERT_TRUE(part.HasAlphaChannel());
    EXPECT_EQ(part.AlphaChannel().ScanLine(0)[0], 10);
    EXPECT_EQ(part.AlphaChannel().ScanLine(1)[2], 255);
    EXPECT_FALSE(part.AlphaChannel().Full);

    // A source of another format is converted first.
    TPxBitmap into(6, 4, px8g);
    hard.CopyBitmap(into, work, false, false);
    EXPECT_EQ(into.ScanLine(1)[2], (200 * 21 + 100 * 71 + 255 * 8) / 100);
}

TEST(TPxMaskTest, CopyToAlphaChannel)
{
    TPxMask mask;
    mask.AllocateBits(3, 2, 8);
    mask.Fill(255);
    mask.SetPixel(1, 1, 20);
    mask.Full = false;
    TPxBitmap bmp(4, 2, px24RGB);
    mask.CopyToAlphaChannel(bmp);
    ASSERT_TRUE(bmp.HasAlphaChannel());
    EXPECT_EQ(bmp.AlphaChannel().ScanLine(1)[1], 20);
    EXPECT_EQ(bmp.AlphaChannel().ScanLine(1)[3], 255); // beyond the mask
    EXPECT_FALSE(bmp.AlphaChannel().Full);
}

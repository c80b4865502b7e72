// TIFF pixel decoding: every layout and bit depth, stripped and tiled with
// edge tiles, every compression libtiff writes, against libtiff's own view;
// the public sample files; the particular rules; damaged strips.
#include "processing/imageproc/pixkitproc_rows.h"
#include "platform/icc/CmykProfile.h"
#include "codecs/tifflzw.h"
#include "codecs/pixkitio.h"
#include "codecs/tiffpixels.h"
#include "test_tiff_support.h"
#include "../common/AllocWatch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <random>

using namespace tifftest;

namespace {

struct TLayout {
    const char *Name;
    int Samples, Bits, Photometric;
    int Extra; // extra-sample value, -1 none
};

const TLayout Layouts[] = {
    {"gray8", 1, 8, 1, -1},   {"gray8_wiz", 1, 8, 0, -1}, {"gray4", 1, 4, 1, -1},  {"gray2", 1, 2, 1, -1},
    {"gray16", 1, 16, 1, -1}, {"gray16_wiz", 1, 16, 0, -1}, {"bilevel", 1, 1, 1, -1}, {"bilevel_wiz", 1, 1, 0, -1},
    {"pal1", 1, 1, 3, -1},    {"pal2", 1, 2, 3, -1},      {"pal4", 1, 4, 3, -1},   {"pal8", 1, 8, 3, -1},
    {"rgb8", 3, 8, 2, -1},    {"rgb16", 3, 16, 2, -1},    {"rgba8", 4, 8, 2, 2},   {"graya8", 2, 8, 1, 2},
    {"cmyk8", 4, 8, 5, -1},   {"cmyk16", 4, 16, 5, -1},
};

constexpr int W = 37, H = 23; // not a multiple of the 16 x 16 tiles

Bytes Samples(const TLayout &L)
{
    const int64_t bitsRow = int64_t(W) * L.Samples * L.Bits;
    const size_t rowBytes = size_t((bitsRow + 7) / 8);
    Bytes img(rowBytes * H, 0);
    std::mt19937 rnd(uint32_t(L.Samples * 100 + L.Bits));
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W * L.Samples; ++i) {
            const int s = i % L.Samples;
            uint32_t v = uint32_t((i / L.Samples) * 7 + y * 11 + s * 60) + (rnd() % 3);
            if (L.Extra >= 0 && s == L.Samples - 1)
                v = (y * 20 + i) % 3 == 0 ? 255 : uint32_t(40 + (i * 13) % 200); // alpha
            if (L.Bits == 16) {
                const uint32_t v16 = (v * 257 + rnd() % 200) & 0xFFFF;
                img[rowBytes * y + 2 * i] = uint8_t(v16);
                img[rowBytes * y + 2 * i + 1] = uint8_t(v16 >> 8);
            } else {
                const uint32_t mask = (1u << L.Bits) - 1;
                const uint32_t sv = L.Bits == 8 ? v & 0xFF : (v >> (8 - L.Bits)) & mask;
                const int64_t bit = int64_t(i) * L.Bits;
                for (int k = 0; k < L.Bits; ++k)
                    if ((sv >> (L.Bits - 1 - k)) & 1)
                        img[rowBytes * y + size_t((bit + k) / 8)] |= uint8_t(0x80 >> ((bit + k) % 8));
            }
        }
    return img;
}

std::vector<TTag> Tags(const TLayout &L)
{
    std::vector<TTag> t;
    if (L.Extra >= 0)
        t.push_back({338, 3, {uint32_t(L.Extra)}});
    if (L.Photometric == 3) {
        const int n = 1 << L.Bits;
        std::vector<uint32_t> map(size_t(3 * n));
        for (int i = 0; i < n; ++i) {
            map[size_t(i)] = uint32_t((i * 97 % 256) * 257);
            map[size_t(n + i)] = uint32_t((255 - i * 31 % 256) * 257);
            map[size_t(2 * n + i)] = uint32_t((i * 53 % 256) * 257);
        }
        t.push_back({320, 3, map});
    }
    return t;
}

// Our picture against libtiff's RGBA with a tolerance. libtiff premultiplies
// colour by alpha, except where it shows straight colours (Straight).
void ExpectLikeLibtiff(const TDecoded &D, const Bytes &Rgba, int Width, int Height, int Tolerance,
                       bool Straight = false)
{
    ASSERT_FALSE(D.Aborted);
    ASSERT_EQ(D.Bitmap.Width(), Width);
    ASSERT_EQ(D.Bitmap.Height(), Height);
    int worst = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const TPxRGB c = D.Bitmap.GetPixelRGB(x, y);
            const uint8_t *e = &Rgba[(size_t(y) * Width + x) * 4];
            const int alpha = D.Mask ? D.Mask->GetPixel(x, y) : 255;
            if (D.Mask)
                worst = std::max(worst, std::abs(alpha - e[3]));
            const int a = Straight ? 255 : alpha;
            const int ours[3] = {c.r * a / 255, c.g * a / 255, c.b * a / 255};
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(ours[k] - e[k]));
        }
    EXPECT_LE(worst, Tolerance);
}

} // namespace

struct TSweep {
    const char *Compression;
    const char *Layout; // extra tiffcp options
};

class TiffPixelSweep : public ::testing::TestWithParam<TSweep> {};

// Every layout through tiffcp with one compression and one arrangement.
TEST_P(TiffPixelSweep, MatchesLibtiff)
{
    const TSweep sw = GetParam();
    const TCmykProfileOff Formulas; // libtiff shows CMYK by the formulas
    QTemporaryDir dir;
    for (const TLayout &L : Layouts) {
        const std::string comp = sw.Compression;
        const bool bilevel = L.Bits == 1 && L.Photometric != 3;
        if (L.Photometric == 5 && L.Bits == 16)
            continue; // libtiff shows no 16-bit CMYK
        if (comp.rfind("g", 0) == 0 && !bilevel)
            continue;
        const bool jpeg = comp.rfind("jpeg", 0) == 0;
        if (jpeg && !(L.Bits == 8 && L.Extra < 0 && L.Photometric != 3))
            continue; // JPEG holds 8-bit grey, RGB and CMYK
        if (comp[0] != 'g' && comp.find(":2") != std::string::npos && L.Bits < 8)
            continue; // the predictor needs whole bytes
        if (std::string(sw.Layout).find("separate") != std::string::npos && (L.Samples == 1 || L.Bits != 8))
            continue; // tiffcp separates 8-bit samples only
        SCOPED_TRACE(testing::Message() << L.Name << " " << sw.Compression << " " << sw.Layout);
        const QString src = dir.filePath("src.tif"), dst = dir.filePath("dst.tif");
        WriteFile(src, MakeTiff(W, H, L.Samples, L.Bits, L.Photometric, Samples(L), 1, Tags(L)));
        QStringList args = {"-c", sw.Compression};
        for (const QString &o : QString(sw.Layout).split(' ', Qt::SkipEmptyParts))
            args << o;
        ASSERT_TRUE(Tool("tiffcp", args << src << dst));
        int w = 0, h = 0;
        Bytes rgba;
        ASSERT_TRUE(LibtiffRgba(dst, w, h, rgba));
        TDecoded d;
        Decode(ReadFile(dst), d);
        // Lossless: exact, but for rounding 16 bits, alpha and CMYK to 8. JPEG:
        // libjpeg's own decode, so RGB and grey are exact; YCbCr by its rounding.
        int tolerance = L.Photometric == 5 ? 2 : (L.Bits == 16 || L.Extra >= 0) ? 1 : 0;
        if (jpeg && L.Photometric == 2 && comp == "jpeg")
            tolerance = 2;
        // libtiff premultiplies grey with unassociated alpha only when it is in planes of its own.
        const bool separate = std::string(sw.Layout).find("separate") != std::string::npos;
        ExpectLikeLibtiff(d, rgba, w, h, tolerance, L.Samples == 2 && L.Extra == 2 && !separate);
        if (L.Extra >= 0) {
            EXPECT_TRUE(d.Mask && !d.Mask->Full);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, TiffPixelSweep,
    ::testing::Values(TSweep{"none", "-r 7"}, TSweep{"none", "-t -w 16 -l 16"}, TSweep{"lzw", "-r 5"},
                      TSweep{"lzw:2", "-r 5"}, TSweep{"lzw:2", "-t -w 16 -l 16"}, TSweep{"zip", "-r 9"},
                      TSweep{"zip:2", "-t -w 16 -l 16"}, TSweep{"packbits", "-r 4"},
                      TSweep{"packbits", "-t -w 16 -l 16"}, TSweep{"lzw:2", "-B -r 6"}, TSweep{"none", "-B"},
                      TSweep{"lzw", "-p separate -r 8"}, TSweep{"none", "-p separate"}, TSweep{"g3:2d", "-r 9"},
                      TSweep{"g4", "-r 10"}, TSweep{"g4", "-f lsb2msb"}, TSweep{"jpeg", "-r 16"},
                      TSweep{"jpeg", "-t -w 16 -l 16"}, TSweep{"jpeg:r", "-r 8"},
                      TSweep{"jpeg:r", "-t -w 16 -l 16"}),
    [](const auto &Info) {
        std::string n = std::string(Info.param.Compression) + "_" + Info.param.Layout;
        for (char &c : n)
            if (!isalnum(uchar(c)))
                c = '_';
        return n;
    });

// What ImageMagick writes from one small picture, opened by the loader (the
// program's route) and held against libtiff's decode: exact where lossless
// but for rounding alpha, 16 bits and CMYK (by the formulas, as libtiff shows
// it) to 8; JPEG is libjpeg's own decode on both sides.
TEST(TiffPixels, ImageMagickVariantsThroughTheLoader)
{
    PxCodecStartup();
    const TCmykProfileOff Formulas;
    QTemporaryDir dir;
    const TLayout rgb{"", 3, 8, 2, -1}, rgba{"", 4, 8, 2, 2};
    const QString plain = dir.filePath("plain.tif"), alpha = dir.filePath("alpha.tif");
    WriteFile(plain, MakeTiff(W, H, 3, 8, 2, Samples(rgb)));
    WriteFile(alpha, MakeTiff(W, H, 4, 8, 2, Samples(rgba), 1, Tags(rgba)));
    const struct {
        const char *Options;
        bool Alpha;
        int Tolerance;
    } cases[] = {
        {"-compress JPEG", false, 0},
        {"-compress JPEG -define tiff:rows-per-strip=16", false, 0},
        {"-compress JPEG -define tiff:tile-geometry=16x16", false, 0},
        {"-compress JPEG -sampling-factor 2x2 -colorspace YCbCr", false, 2},
        {"-compress None", false, 0},
        {"-compress LZW", false, 0},
        {"-compress LZW -define tiff:predictor=2", false, 0},
        {"-compress Zip", false, 0},
        {"-compress RLE", false, 0},
        {"-interlace Plane -compress LZW", false, 0},
        {"-define tiff:tile-geometry=16x16 -compress Zip", false, 0},
        {"-colorspace Gray", false, 0},
        {"-colorspace Gray -depth 4", false, 0},
        {"-colorspace Gray -compress JPEG", false, 0},
        {"-type Bilevel -compress Group4", false, 0},
        {"-type Bilevel -compress Fax", false, 0},
        {"-type Bilevel -compress None", false, 0},
        {"-type Palette", false, 0},
        {"-colorspace CMYK", false, 2},
        {"-depth 16", false, 1},
        {"-depth 16 -colorspace Gray", false, 1},
        {"", true, 1},
        {"-define tiff:alpha=associated", true, 1},
        {"-depth 16 -compress Zip", true, 1},
        // Lab: 8 bits, and 16 bits as ImageMagick writes by default (no
        // compression), against the picture they were made of (libtiff
        // shows Lab through a display model of its own), within the steps
        // of 8-bit Lab samples.
        {"-colorspace Lab", false, 20},
        {"-colorspace Lab -depth 16", false, 8},
        {"-colorspace Lab -depth 16 -compress LZW", false, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Options << (c.Alpha ? " (alpha)" : ""));
        const QString out = dir.filePath("im.tif");
        QFile::remove(out);
        ASSERT_TRUE(Tool("convert", QStringList{c.Alpha ? alpha : plain} +
                                        QString(c.Options).split(' ', Qt::SkipEmptyParts) + QStringList{out}));
        int w = 0, h = 0;
        Bytes expected;
        ASSERT_TRUE(LibtiffRgba(QString(c.Options).contains("Lab") ? plain : out, w, h, expected));
        TPixKitIO IO;
        IO.LoadFromFile(out);
        ASSERT_FALSE(IO.Aborting);
        TPxBitmap &B = *IO.PxBitmap();
        ASSERT_EQ(B.Width(), w);
        ASSERT_EQ(B.Height(), h);
        EXPECT_EQ(B.HasAlphaChannel(), c.Alpha);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t *e = &expected[(size_t(y) * w + x) * 4];
                const int a = B.HasAlphaChannel() ? B.AlphaChannel().ScanLine(y)[x] : 255;
                worst = std::max(worst, std::abs(a - e[3]));
                const TPxRGB p = B.GetPixelRGB(x, y); // libtiff's colours are premultiplied
                worst = std::max({worst, std::abs(p.r * a / 255 - e[0]), std::abs(p.g * a / 255 - e[1]),
                                  std::abs(p.b * a / 255 - e[2])});
            }
        EXPECT_LE(worst, c.Tolerance);
    }
}

TEST(TiffPixels, PublicSamplesMatchLibtiff)
{
    QTemporaryDir dir;
    const struct {
        const char *Name;
        int Tolerance;
    } files[] = {{"minisblack-1c-16b.tiff", 1}, {"minisblack-1c-8b.tiff", 0}, {"miniswhite-1c-1b.tiff", 0},
                 {"palette-1c-1b.tiff", 0},     {"palette-1c-4b.tiff", 0},   {"palette-1c-8b.tiff", 0},
                 {"rgb-3c-8b.tiff", 0},         {"rgb-3c-16b.tiff", 1},
                 {"lzw-single-strip.tiff", 0},  {"deflate-last-strip-extra-data.tiff", 0},
                 {"32bpp-None.tiff", 1},        {"minisblack-2c-8b-alpha.tiff", 1},
                 {"tiff_with_subifd_chain.tif", 0}, {"quad-tile.jpg.tiff", 6}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.Name);
        const QString copy = dir.filePath(f.Name);
        WriteFile(copy, ReadFile(QString(OVIX_TESTDATA_DIR "/tiff/") + f.Name));
        int w = 0, h = 0;
        Bytes rgba;
        ASSERT_TRUE(LibtiffRgba(copy, w, h, rgba));
        TDecoded d;
        Decode(ReadFile(copy), d);
        ExpectLikeLibtiff(d, rgba, w, h, f.Tolerance);
    }
    // LZW of the old, least-significant-bit-first kind is refused, not misread.
    TDecoded d;
    Decode(ReadFile(OVIX_TESTDATA_DIR "/tiff/quad-lzw-compat.tiff"), d);
    EXPECT_TRUE(d.Aborted);
}

TEST(TiffPixels, NativePixelFormats)
{
    const struct {
        int Samples, Bits, Photometric;
        TPxPixelFormat Format;
    } cases[] = {{1, 8, 1, px8g}, {1, 8, 3, px8p}, {1, 16, 1, px16g}, {3, 16, 2, px48RGB},
                 {4, 8, 5, pxCMYK}, {4, 16, 5, pxCMYK}, {1, 1, 0, px1g}, {3, 8, 2, px24RGB}};
    for (const auto &c : cases) {
        const TLayout L{"", c.Samples, c.Bits, c.Photometric, -1};
        TDecoded d;
        const Bytes img = Samples(L);
        Decode(MakeTiff(W, H, c.Samples, c.Bits, c.Photometric, img, 1, Tags(L)), d, true);
        ASSERT_FALSE(d.Aborted);
        EXPECT_EQ(d.Bitmap.PixelFormat(), c.Format);
        if (c.Format == px8g || c.Format == px8p) {
            EXPECT_EQ(d.Bitmap.ScanLine(3)[5], img[3 * W + 5]);
        } else if (c.Format == px16g) {
            EXPECT_EQ(reinterpret_cast<const uint16_t *>(d.Bitmap.ScanLine(3))[5], img[6 * W + 10] | img[6 * W + 11] << 8);
        } else if (c.Format == pxCMYK && c.Bits == 8) {
            EXPECT_EQ(d.Bitmap.ScanLine(2)[4 * 3 + 1], uint8_t(~img[2 * W * 4 + 13]));
        }
    }
    // WhiteIsZero grey keeps white as white in a grey bitmap.
    TDecoded d;
    Decode(MakeTiff(2, 1, 1, 8, 0, {0, 200}), d, true);
    EXPECT_EQ(d.Bitmap.ScanLine(0)[0], 255);
    EXPECT_EQ(d.Bitmap.ScanLine(0)[1], 55);
}

TEST(TiffPixels, ParticularRules)
{
    // 16-bit grey: shifted by 4 for that one scanner program, else by 8.
    const Bytes grey16 = {0xF0, 0x0F};
    TDecoded d;
    Decode(MakeTiff(1, 1, 1, 16, 1, grey16), d);
    EXPECT_EQ(d.Bitmap.GetPixelRGB(0, 0).g, 0x0F);
    const Bytes sw = {'L', 'o', 'o', 'k', '@', 'M', 'o', 'l', 'l', 'i', ' ', 'v', '1', '.', '1', ' ', 'x', 0};
    Decode(MakeTiff(1, 1, 1, 16, 1, grey16, 1, {{305, 2, {}, sw}}), d);
    EXPECT_EQ(d.Bitmap.GetPixelRGB(0, 0).g, 0xFF);

    // PackBits: -128 is skipped, a run beyond the row is cut there.
    const Bytes packed = {0x80, 0x01, 'a', 'b', 0xFD, 'c', 0x03, 'w', 'x', 'y', 'z'};
    Decode(MakeTiff(4, 2, 1, 8, 1, packed, 32773), d);
    ASSERT_FALSE(d.Aborted);
    EXPECT_EQ(d.Bitmap.GetPixelRGB(1, 0).r, 'b');
    EXPECT_EQ(d.Bitmap.GetPixelRGB(3, 0).r, 'c');
    EXPECT_EQ(d.Bitmap.GetPixelRGB(0, 1).r, 'w');
    EXPECT_EQ(d.Bitmap.GetPixelRGB(3, 1).r, 'z');

    // YCbCr with 2 x 2 subsampling gives no pixels; 2 x 1 does.
    const Bytes ycc = {200, 200, 128, 128, 200, 200, 128, 128};
    Decode(MakeTiff(2, 2, 3, 8, 6, ycc, 1, {{530, 3, {2, 2}}}), d);
    EXPECT_EQ(d.Bitmap.GetPixelRGB(1, 1), (TPxRGB{0, 0, 0}));
    Decode(MakeTiff(2, 2, 3, 8, 6, ycc, 1, {{530, 3, {2, 1}}}), d);
    EXPECT_EQ(d.Bitmap.GetPixelRGB(1, 1), (TPxRGB{200, 200, 200}));

    // CIELab: a* and b* are signed, so 0, 0 is neutral.
    Decode(MakeTiff(1, 1, 3, 8, 8, {255, 0, 0}), d);
    const TPxRGB lab = d.Bitmap.GetPixelRGB(0, 0);
    EXPECT_GE(std::min({lab.r, lab.g, lab.b}), 250);

    // RGBA with IgnoreAlpha: the colours, no mask.
    const Bytes rgba = {10, 20, 30, 0, 40, 50, 60, 128};
    Decode(MakeTiff(2, 1, 4, 8, 2, rgba, 1, {{338, 3, {2}}}), d, false, true);
    EXPECT_FALSE(d.Mask);
    EXPECT_EQ(d.Bitmap.GetPixelRGB(0, 0), (TPxRGB{30, 20, 10}));
    // Associated alpha is divided out of the colours.
    Decode(MakeTiff(2, 1, 4, 8, 2, rgba, 1, {{338, 3, {1}}}), d);
    ASSERT_TRUE(d.Mask);
    EXPECT_EQ(d.Mask->GetPixel(1, 0), 128);
    EXPECT_EQ(d.Bitmap.GetPixelRGB(1, 0), (TPxRGB{119, 99, 79}));

    // A single tile.
    const TLayout L{"", 1, 8, 1, -1};
    QTemporaryDir dir;
    WriteFile(dir.filePath("s.tif"), MakeTiff(W, H, 1, 8, 1, Samples(L)));
    ASSERT_TRUE(Tool("tiffcp", {"-t", "-w", "16", "-l", "16", dir.filePath("s.tif"), dir.filePath("t.tif")}));
    Decode(ReadFile(dir.filePath("t.tif")), d, true, false, 1);
    ASSERT_FALSE(d.Aborted);
    EXPECT_EQ(d.Bitmap.Width(), 16);
    EXPECT_EQ(d.Bitmap.ScanLine(2)[3], Samples(L)[2 * W + 16 + 3]);
}

TEST(TiffPixels, FailuresSetTheAbortFlag)
{
    auto run = [](TTIFFVars V, bool Thumbnail, bool WithLzw = true) {
        const Bytes data(64, 0);
        TCustomMemoryStream s(data.data(), int64_t(data.size()));
        TIOParamsVals params;
        params.TiffLzwDecompress = WithLzw ? TiffLzwDecodeRow : nullptr;
        TTiffLzwDecompressProc saved = DefTiffLzwDecompress;
        if (!WithLzw)
            DefTiffLzwDecompress = nullptr;
        TPxBitmap b;
        std::unique_ptr<TPxMask> m;
        std::atomic<bool> abort{false};
        TCodecProgress p;
        p.Aborting = &abort;
        TiffDecodePixels(V, b, s, 0, m, Thumbnail, p, params);
        DefTiffLzwDecompress = saved;
        return abort.load();
    };
    TTIFFVars v;
    v.ImageWidth = 400;
    v.ImageHeight = 10;
    v.BitsPerSample = 8;
    v.Photometric = 1;
    v.StripOffsets = {0};
    EXPECT_FALSE(run(v, true));
    v.ImageWidth = 401;
    EXPECT_TRUE(run(v, true)); // thumbnails wider than 400
    EXPECT_FALSE(run(v, false));
    v.ImageWidth = 0;
    EXPECT_TRUE(run(v, false));
    v.ImageWidth = 8;
    v.Compression = tcLzw;
    EXPECT_TRUE(run(v, false, false)); // no LZW decoder
    v.Compression = 34887;
    EXPECT_TRUE(run(v, false)); // unknown compression
    v.Compression = tcNone;
    v.TileWidth = 16; // tile length missing
    EXPECT_TRUE(run(v, false));
    // Tiles decode whole: one far wider or longer than the picture asks no
    // more than its 64 bytes can fill.
    v.Compression = tcLzw;
    v.ImageWidth = v.ImageHeight = 1;
    v.StripOffsets.clear();
    v.TileOffsets = {0};
    v.TileByteCounts = {64};
    for (const auto &[W, H] : {std::pair{1 << 24, 1}, std::pair{16, 1 << 22}}) {
        v.TileWidth = W;
        v.TileLength = H;
        EXPECT_LE(LargestAllocation([&] { EXPECT_TRUE(run(v, false)); }), size_t(1) << 20) << W << " x " << H;
    }
    v.TileWidth = v.TileLength = 16;
    EXPECT_FALSE(run(v, false));
}

TEST(TiffPixels, OrientationsTurnToTopLeft)
{
    // 3 x 2 picture, pixel value 10 x + y; stored with each orientation.
    for (int o = 1; o <= 8; ++o) {
        TPxBitmap b(o >= 5 ? 2 : 3, o >= 5 ? 3 : 2, px8g);
        // The stored picture is the upright one seen through the orientation.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                int sx = x, sy = y;
                switch (o) {
                case 2: sx = 2 - x; break;
                case 3: sx = 2 - x; sy = 1 - y; break;
                case 4: sy = 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = 2 - x; break;
                case 7: sx = 1 - y; sy = 2 - x; break;
                case 8: sx = 1 - y; sy = x; break;
                }
                b.ScanLine(sy)[sx] = uint8_t(10 * x + y);
            }
        PxOrientBitmap(b, nullptr, o);
        ASSERT_EQ(b.Width(), 3) << o;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(b.ScanLine(y)[x], 10 * x + y) << "orientation " << o;
    }
}

// Damaged strips and cut files never reach outside their buffers.
TEST(TiffPixels, DamagedAndTruncatedFiles)
{
    QTemporaryDir dir;
    const TLayout L{"", 3, 8, 2, -1};
    WriteFile(dir.filePath("s.tif"), MakeTiff(W, H, 3, 8, 2, Samples(L)));
    std::mt19937 rnd(9);
    for (const char *c : {"none", "lzw", "lzw:2", "zip", "packbits", "g3:2d", "g4"}) {
        const std::string comp = c;
        if (comp[0] == 'g')
            WriteFile(dir.filePath("s.tif"), MakeTiff(W, H, 1, 1, 0, Samples(TLayout{"", 1, 1, 0, -1})));
        ASSERT_TRUE(Tool("tiffcp", {"-c", c, "-r", "8", dir.filePath("s.tif"), dir.filePath("d.tif")}));
        const Bytes good = ReadFile(dir.filePath("d.tif"));
        TDir t;
        ASSERT_TRUE(ReadDir(good, 0, t));
        const int64_t first = t.Get(273, 0), count = t.Get(279, 0);
        for (int round = 0; round < 40; ++round) {
            Bytes bad = good;
            for (int k = 0; k < 6; ++k)
                bad[size_t(first + int64_t(rnd() % uint32_t(std::max<int64_t>(count, 1))))] = uint8_t(rnd());
            TDecoded d;
            Decode(bad, d);
            // cut inside the pixel data
            Bytes cut(good.begin(), good.begin() + std::min<int64_t>(int64_t(good.size()), first + count / 2));
            Decode(cut, d);
        }
    }
}

// Old-style JPEG: strips behind an interchange-format header decode as libtiff
// shows them (chroma repeated over its block, not interpolated); files that
// keep their tables in tags, with no interchange format, are refused.
TEST(TiffPixels, OldStyleJpegSamples)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("chewey.tiff");
    WriteFile(copy, ReadFile(OVIX_TESTDATA_DIR "/tiff/ojpeg_chewey_subsamp21_multi_strip.tiff"));
    int w = 0, h = 0;
    Bytes rgba;
    ASSERT_TRUE(LibtiffRgba(copy, w, h, rgba));
    TDecoded d;
    Decode(ReadFile(copy), d);
    ExpectLikeLibtiff(d, rgba, w, h, 0);
    for (const char *Name : {"ojpeg_zackthecat_subsamp22_single_strip.tiff", "ojpeg_single_strip_no_rowsperstrip.tiff"}) {
        SCOPED_TRACE(Name);
        TDecoded t;
        Decode(ReadFile(QString(OVIX_TESTDATA_DIR "/tiff/") + Name), t);
        EXPECT_TRUE(t.Aborted);
    }
}

// The program's route (the loader by file name): grey with associated alpha in
// planes of their own arrives with its alpha channel and shows libtiff's
// colours; an old-style JPEG that keeps its tables in tags is refused.
TEST(TiffPixels, PublicSamplesThroughTheLoader)
{
    PxCodecStartup();
    QTemporaryDir dir;
    const QString grey = dir.filePath("grey-alpha.tiff");
    WriteFile(grey, ReadFile(OVIX_TESTDATA_DIR "/tiff/minisblack-2c-8b-alpha.tiff"));
    int w = 0, h = 0;
    Bytes rgba;
    ASSERT_TRUE(LibtiffRgba(grey, w, h, rgba));
    {
        TPixKitIO IO;
        IO.LoadFromFile(grey);
        ASSERT_FALSE(IO.Aborting);
        TPxBitmap &B = *IO.PxBitmap();
        ASSERT_EQ(B.Width(), w);
        ASSERT_EQ(B.Height(), h);
        ASSERT_TRUE(B.HasAlphaChannel());
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t *e = &rgba[(size_t(y) * w + x) * 4];
                const int a = B.AlphaChannel().ScanLine(y)[x];
                worst = std::max(worst, std::abs(a - e[3]));
                // libtiff keeps the colours multiplied by the alpha; ours are divided out.
                worst = std::max(worst, std::abs(B.GetPixelRGB(x, y).g * a / 255 - e[1]));
            }
        EXPECT_LE(worst, 1);
    }
    TPixKitIO IO;
    IO.LoadFromFile(OVIX_TESTDATA_DIR "/tiff/ojpeg_zackthecat_subsamp22_single_strip.tiff");
    EXPECT_TRUE(IO.Aborting);
    EXPECT_TRUE(IO.PxBitmap()->IsEmpty());
}

// Packed DIB import and export, and the component's clipboard exchange.
#include "codecs/pxformats.h"
#include "tests/common/PxTestColors.h"
#include "processing/imageproc/dibimport.h"
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_clipboard.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "test_pixkitproc_support.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pxtest;

namespace {

void Put32(std::vector<uint8_t> &B, size_t At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + i] = uint8_t(V >> (8 * i));
}

// A packed DIB: header of HeaderSize bytes, Table (4-byte entries, 3-byte for
// the core header), masks after a 40-byte header when given, then the rows
// (given top-down, Bytes bytes of content each) stored bottom-up unless TopDown.
struct DibSpec {
    int HeaderSize = 40;
    int Width = 1, Height = 1;
    int Bits = 24;
    uint32_t Compression = 0;
    uint32_t ColorsUsed = 0;
    std::vector<TPxRGB> Table;
    std::vector<uint32_t> Masks;
    std::vector<std::vector<uint8_t>> Rows;
    bool TopDown = false;
};

std::vector<uint8_t> MakeDib(const DibSpec &S)
{
    std::vector<uint8_t> b(size_t(S.HeaderSize), 0);
    Put32(b, 0, uint32_t(S.HeaderSize));
    if (S.HeaderSize == 12) {
        b[4] = uint8_t(S.Width);
        b[5] = uint8_t(S.Width >> 8);
        b[6] = uint8_t(S.Height);
        b[7] = uint8_t(S.Height >> 8);
        b[8] = 1;
        b[10] = uint8_t(S.Bits);
    } else {
        Put32(b, 4, uint32_t(S.Width));
        Put32(b, 8, uint32_t(S.TopDown ? -S.Height : S.Height));
        b[12] = 1;
        b[14] = uint8_t(S.Bits);
        if (S.HeaderSize >= 20)
            Put32(b, 16, S.Compression);
        if (S.HeaderSize >= 36)
            Put32(b, 32, S.ColorsUsed);
        if (S.HeaderSize >= 52)
            for (size_t i = 0; i < S.Masks.size(); ++i)
                Put32(b, 40 + 4 * i, S.Masks[i]);
    }
    if (S.HeaderSize < 52)
        for (uint32_t m : S.Masks) {
            b.resize(b.size() + 4);
            Put32(b, b.size() - 4, m);
        }
    for (const TPxRGB &c : S.Table) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        if (S.HeaderSize != 12)
            b.push_back(0);
    }
    const size_t rowlen = size_t((S.Width * S.Bits + 31) / 32 * 4);
    for (int k = 0; k < S.Height; ++k) {
        std::vector<uint8_t> row = S.Rows[size_t(S.TopDown ? k : S.Height - 1 - k)];
        row.resize(rowlen, 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

int Import(const std::vector<uint8_t> &Dib, TPxBitmap &Out)
{
    return PxCopyDIBToBitmap(Dib.data(), int64_t(Dib.size()), Out);
}

using PxTestColors::Black;
using PxTestColors::Blue;
using PxTestColors::Green;
using PxTestColors::Red;
using PxTestColors::White;

} // namespace

// One 2 x 2 picture (red, green / blue, white) through every header size at 24 bits.
TEST(DibImport, EveryHeaderSize)
{
    for (int header : {12, 16, 40, 52, 56, 64, 108, 124}) {
        SCOPED_TRACE(header);
        DibSpec s;
        s.HeaderSize = header;
        s.Width = s.Height = 2;
        s.Rows = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
        TPxBitmap out;
        ASSERT_EQ(Import(MakeDib(s), out), 24);
        ASSERT_EQ(out.PixelFormat(), px24RGB);
        ASSERT_EQ(out.Width(), 2);
        ASSERT_EQ(out.Height(), 2);
        EXPECT_EQ(Pixel24(out, 0, 0), Red);
        EXPECT_EQ(Pixel24(out, 1, 0), Green);
        EXPECT_EQ(Pixel24(out, 0, 1), Blue);
        EXPECT_EQ(Pixel24(out, 1, 1), White);
    }
}

TEST(DibImport, EveryDepth)
{
    struct Case {
        const char *Name;
        DibSpec Spec;
        std::vector<TPxRGB> Expected; // first row
    };
    const std::vector<TPxRGB> table16 = {Black, Red, Green, Blue, White};
    std::vector<Case> cases;
    {
        DibSpec s; // nibbles: high of byte 0, low of byte 0, high of byte 1
        s.Width = 3;
        s.Bits = 4;
        s.Table = table16;
        s.ColorsUsed = 5;
        s.Rows = {{0x12, 0x30}};
        cases.push_back({"4 bits", s, {Red, Green, Blue}});
    }
    {
        DibSpec s;
        s.Width = 2;
        s.Bits = 8;
        s.Table = table16;
        s.ColorsUsed = 5;
        s.Rows = {{4, 200}}; // 200 lies past the table: the last entry
        cases.push_back({"8 bits, index past the table", s, {White, White}});
    }
    {
        DibSpec s; // core header: 3-byte entries, 2^bits of them
        s.HeaderSize = 12;
        s.Width = 2;
        s.Bits = 8;
        s.Table.assign(256, Black);
        s.Table[7] = Green;
        s.Rows = {{7, 0}};
        cases.push_back({"8 bits, core header", s, {Green, Black}});
    }
    {
        DibSpec s;
        s.Width = 1;
        s.Bits = 16;
        s.Rows = {{0xFF, 0x7F}};
        cases.push_back({"16 bits 555", s, {TPxRGB{248, 248, 248}}});
    }
    {
        DibSpec s;
        s.Width = 2;
        s.Bits = 16;
        s.Compression = 3;
        s.Masks = {0xF800, 0x07E0, 0x001F};
        s.Rows = {{0xFF, 0xFF, 0x00, 0xF8}};
        cases.push_back({"16 bits 565", s, {TPxRGB{248, 252, 248}, TPxRGB{0, 0, 248}}});
    }
    {
        DibSpec s; // masks inside a larger header
        s.HeaderSize = 124;
        s.Width = 1;
        s.Bits = 16;
        s.Compression = 3;
        s.Masks = {0xF800, 0x07E0, 0x001F};
        s.Rows = {{0xE0, 0x07}};
        cases.push_back({"16 bits 565, header masks", s, {TPxRGB{0, 252, 0}}});
    }
    {
        DibSpec s;
        s.Width = 1;
        s.Bits = 32;
        s.Rows = {{10, 20, 30, 40}};
        cases.push_back({"32 bits", s, {TPxRGB{10, 20, 30}}});
    }
    {
        DibSpec s; // a table before 24-bit rows is skipped
        s.Width = 1;
        s.Bits = 24;
        s.ColorsUsed = 2;
        s.Table = {Red, Red};
        s.Rows = {{1, 2, 3}};
        cases.push_back({"24 bits after a colour table", s, {TPxRGB{1, 2, 3}}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TPxBitmap out;
        ASSERT_EQ(Import(MakeDib(c.Spec), out), c.Spec.Bits);
        ASSERT_EQ(out.PixelFormat(), px24RGB);
        for (size_t x = 0; x < c.Expected.size(); ++x)
            EXPECT_EQ(Pixel24(out, int(x), 0), c.Expected[x]) << x;
    }
}

TEST(DibImport, OneBitRowsAndTheirTable)
{
    DibSpec s;
    s.Width = 10;
    s.Height = 2;
    s.Bits = 1;
    s.Table = {Black, White};
    s.Rows = {{0xA5, 0x80}, {0x00, 0x40}};
    TPxBitmap out;
    ASSERT_EQ(Import(MakeDib(s), out), 1);
    ASSERT_EQ(out.PixelFormat(), px1g);
    EXPECT_EQ(out.ScanLine(0)[0], 0xA5);
    EXPECT_EQ(out.ScanLine(0)[1] & 0xC0, 0x80);
    EXPECT_EQ(out.ScanLine(1)[1] & 0xC0, 0x40);
    // A table that makes 0 white: the picture keeps its look, bits inverted.
    s.Table = {White, Black};
    ASSERT_EQ(Import(MakeDib(s), out), 1);
    EXPECT_EQ(out.ScanLine(0)[0], 0x5A);
    EXPECT_EQ(out.GetPixelRGB(0, 0), Black);
    EXPECT_EQ(out.GetPixelRGB(1, 0), White);
}

TEST(DibImport, TopDownRows)
{
    DibSpec s;
    s.Width = 1;
    s.Height = 2;
    s.TopDown = true;
    s.Rows = {{0, 0, 255}, {255, 0, 0}};
    TPxBitmap out;
    ASSERT_EQ(Import(MakeDib(s), out), 24);
    EXPECT_EQ(Pixel24(out, 0, 0), Red);
    EXPECT_EQ(Pixel24(out, 0, 1), Blue);
}

// Blocks from other programs: every refusal leaves the destination as it was.
TEST(DibImport, HostileBlocksAreRefused)
{
    DibSpec good;
    good.Width = 3;
    good.Height = 2;
    good.Bits = 8;
    good.Table.assign(256, Red);
    good.Rows = {{1, 2, 3}, {4, 5, 6}};
    const std::vector<uint8_t> dib = MakeDib(good);

    TPxBitmap out;
    FillSolid24(out, 4, 4, Green);
    for (size_t n = 0; n < dib.size(); ++n) // every truncation
        ASSERT_EQ(PxCopyDIBToBitmap(dib.data(), int64_t(n), out), 0) << n;
    EXPECT_EQ(out.Width(), 4);
    EXPECT_EQ(Pixel24(out, 0, 0), Green);

    auto patched = [&](size_t At, uint32_t V) {
        std::vector<uint8_t> b = dib;
        Put32(b, At, V);
        return b;
    };
    const struct {
        const char *Name;
        std::vector<uint8_t> Block;
    } cases[] = {
        {"colours used beyond the block", patched(32, 0x40000000)},
        {"header size beyond the block", patched(0, 0x7FFFFFF0)},
        {"header size 13", patched(0, 13)},
        {"zero width", patched(4, 0)},
        {"negative width", patched(4, uint32_t(-3))},
        {"huge height", patched(8, 0x7FFFFFFF)},
        {"most negative height", patched(8, 0x80000000)},
        {"run-length rows", patched(16, 1)},
        {"unknown compression", patched(16, 5)},
        {"two bits a pixel", [&] {
             std::vector<uint8_t> b = dib;
             b[14] = 2;
             return b;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Import(c.Block, out), 0);
        EXPECT_EQ(out.Width(), 4);
    }
    EXPECT_EQ(PxCopyDIBToBitmap(nullptr, 100, out), 0);
}

TEST(DibImport, BmpFileAndItsPixelOffset)
{
    DibSpec s;
    s.Width = 2;
    s.Rows = {{0, 0, 255, 255, 0, 0}};
    std::vector<uint8_t> dib = MakeDib(s);
    // A gap between header and rows, announced by the file header.
    dib.insert(dib.begin() + 40, 6, 0xEE);
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const uint32_t offset = 14 + 40 + 6;
    std::memcpy(file.data() + 10, &offset, 4);
    file.append(reinterpret_cast<const char *>(dib.data()), qsizetype(dib.size()));
    TPxBitmap out;
    ASSERT_EQ(PxBmpBlockToBitmap(file, out), 24);
    EXPECT_EQ(Pixel24(out, 0, 0), Red);
    EXPECT_EQ(Pixel24(out, 1, 0), Blue);
    // An offset past the end is refused.
    const uint32_t bad = uint32_t(file.size()) + 1;
    std::memcpy(file.data() + 10, &bad, 4);
    EXPECT_EQ(PxBmpBlockToBitmap(file, out), 0);
}

// ---- Export ----

TEST(DibExport, HeaderRowsAndResolution)
{
    TPxBitmap pic;
    FillRandom24(pic, 5, 3, 7);
    const QByteArray dib = _CopyBitmaptoDIBEx(pic, 0, 0, 0, 0, 300, 72);
    const auto *d = reinterpret_cast<const uint8_t *>(dib.constData());
    ASSERT_EQ(dib.size(), 44 + 16 * 3);
    uint32_t v;
    std::memcpy(&v, d + 24, 4);
    EXPECT_EQ(v, 11811u);
    std::memcpy(&v, d + 28, 4);
    EXPECT_EQ(v, 2834u);
    // Bottom-up rows of 15 bytes and 1 of padding.
    EXPECT_EQ(std::memcmp(d + 40, pic.ScanLine(2), 15), 0);
    EXPECT_EQ(d[40 + 15], 0);
    EXPECT_EQ(std::memcmp(d + 40 + 32, pic.ScanLine(0), 15), 0);

    // 1 bit from source pixel 3 on.
    TPxBitmap bits(12, 1, px1g);
    bits.ScanLine(0)[0] = 0x10; // pixel 3 set
    const QByteArray one = _CopyBitmaptoDIBEx(bits, 3, 0, 0, 0, 96, 96);
    ASSERT_EQ(one.size(), 8 + 44 + 4);
    EXPECT_EQ(uint8_t(one[48]), 0x80);
    EXPECT_EQ(uint8_t(one[44]), 255); // second table entry white
}

// Export then import keeps the picture of every format the export keeps or widens.
TEST(DibExport, RoundTripThroughImport)
{
    for (TPxPixelFormat f : {px1g, px8g, px8p, px24RGB, px48RGB, pxCMYK}) {
        SCOPED_TRACE(int(f));
        TPxBitmap pic(7, 4, f);
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < pic.Rowlen(); ++i)
                pic.ScanLine(y)[i] = uint8_t(y * 31 + i * 17);
        if (f == px8p)
            for (int i = 0; i < 256; ++i)
                pic.Palette()[size_t(i)] = TPxRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
        const QByteArray dib = _CopyBitmaptoDIBEx(pic, 0, 0, 0, 0, 96, 96);
        TPxBitmap back;
        ASSERT_NE(PxBmpBlockToBitmap(dib, back), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(back.GetPixelRGB(x, y), pic.GetPixelRGB(x, y)) << x << "," << y;
    }
}

TEST(DibExport, SelectionBoxWithBackgroundOutside)
{
    TPxBitmap pic;
    FillSolid24(pic, 6, 6, Red);
    TPxMask mask;
    mask.AllocateBits(6, 6, 1);
    mask.SetPixel(2, 1, 1);
    mask.SetPixel(3, 2, 1);
    const QByteArray dib = PxSelectionToDIB(pic, mask, clBlue, 96, 96);
    TPxBitmap box;
    ASSERT_EQ(PxBmpBlockToBitmap(dib, box), 24);
    ASSERT_EQ(box.Width(), 2);
    ASSERT_EQ(box.Height(), 2);
    EXPECT_EQ(Pixel24(box, 0, 0), Red);
    EXPECT_EQ(Pixel24(box, 1, 1), Red);
    EXPECT_EQ(Pixel24(box, 1, 0), Blue);
    PxFillMasked(pic, mask, Green);
    EXPECT_EQ(Pixel24(pic, 2, 1), Green);
    EXPECT_EQ(Pixel24(pic, 3, 1), Red);
}

// ---- Clipboard ----

namespace {

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        PxCodecStartup(); // installs the PNG and metafile readers
        QGuiApplication::clipboard()->clear();
        Proc.AutoUndo = true;
        Proc.UndoLimit();
        Proc.SetUndoLocation(pxMemory);
        Proc.SetAttachedPxBitmap(&Picture);
    }
    static void SetClipboard(const std::vector<std::pair<QString, QByteArray>> &Blocks)
    {
        auto *data = new QMimeData;
        for (const auto &[type, block] : Blocks)
            data->setData(type, block);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    TPxBitmap Picture;
    TPixKitProc Proc;
};

QByteArray PngOf(const QImage &Image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(Clipboard, RawFormKeepsAlphaAndIsPreferred)
{
    FillRandom24(Picture, 9, 5, 3);
    Picture.AlphaChannel().Fill(TPxRGB{77, 77, 77});
    Picture.AlphaChannel().Full = false;
    TPxBitmap original;
    original.Assign(Picture);
    ASSERT_TRUE(Proc.CopyToClipboard(true));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat(PxRawMimeType));
    ASSERT_TRUE(data->data(PxBmpMimeType).startsWith("BM"));

    FillSolid24(Picture, 2, 2, Green);
    Proc.PasteFromClipboard();
    EXPECT_TRUE(PxBitmapsEqual(Picture, original));
    ASSERT_EQ(Proc.UndoCount(), 1);
    EXPECT_EQ(Proc.UndoCaptions().Strings(0), "PasteFromClipboard");

    // Without the raw form the DIB brings the colours back, no alpha.
    ASSERT_TRUE(Proc.CopyToClipboard(false));
    FillSolid24(Picture, 2, 2, Green);
    Proc.PasteFromClipboard();
    EXPECT_FALSE(Picture.HasAlphaChannel());
    EXPECT_EQ(Rows(Picture), Rows(original));
}

TEST_F(Clipboard, PngIsTakenBeforeDib)
{
    FillSolid24(Picture, 4, 4, Green);
    QImage png(3, 2, QImage::Format_RGB32);
    png.fill(QColor(255, 0, 0));
    TPxBitmap blue;
    FillSolid24(blue, 5, 5, Blue);
    SetClipboard({{PxPngMimeType, PngOf(png)}, {PxBmpMimeType, _CopyBitmaptoDIBEx(blue, 0, 0, 0, 0, 96, 96)}});
    Proc.PasteFromClipboard();
    ASSERT_EQ(Picture.Width(), 3);
    EXPECT_EQ(Picture.GetPixelRGB(1, 1), Red);

    // A broken PNG gives way to the DIB.
    SetClipboard({{PxPngMimeType, QByteArray("\x89PNG broken")},
                  {PxBmpMimeType, _CopyBitmaptoDIBEx(blue, 0, 0, 0, 0, 96, 96)}});
    Proc.PasteFromClipboard();
    ASSERT_EQ(Picture.Width(), 5);
    EXPECT_EQ(Picture.GetPixelRGB(0, 0), Blue);
}

TEST_F(Clipboard, HostileBlocksChangeNothing)
{
    FillSolid24(Picture, 4, 4, Green);
    TPxBitmap src;
    FillRandom24(src, 6, 6, 1);
    QByteArray raw(qsizetype(src.RawSize()), '\0');
    src.SaveRawToBuffer(raw.data());
    QByteArray badMagic = raw;
    badMagic[0] = 'X';
    QByteArray bigPalette = raw;
    const uint32_t n = 0xFFFFFF;
    std::memcpy(bigPalette.data() + 16, &n, 4);
    const QByteArray dib = _CopyBitmaptoDIBEx(src, 0, 0, 0, 0, 96, 96);
    QByteArray tallDib = dib;
    const uint32_t tall = 1000;
    std::memcpy(tallDib.data() + 8, &tall, 4);
    const std::vector<std::pair<QString, QByteArray>> cases[] = {
        {{PxRawMimeType, raw.left(raw.size() - 10)}},
        {{PxRawMimeType, badMagic}},
        {{PxRawMimeType, bigPalette}},
        {{PxBmpMimeType, dib.left(60)}},
        {{PxBmpMimeType, tallDib}},
        {{PxBmpMimeType, QByteArray("BM")}},
        {{PxPngMimeType, QByteArray(10, 'x')}},
        {{PxEmfMimeType, QByteArray(50, '\0')}},
        {},
    };
    for (const auto &blocks : cases) {
        SetClipboard(blocks);
        EXPECT_FALSE(Proc.PasteFromClipboard());
        Proc.SelPasteFromClipStretch(true);
        ASSERT_EQ(Picture.Width(), 4);
        ASSERT_EQ(Pixel24(Picture, 0, 0), Green);
    }
    EXPECT_EQ(Proc.UndoCount(), 0);
}

TEST_F(Clipboard, SelectionCopyCutAndStretchedPaste)
{
    TFakeView view;
    FillSolid24(view.Picture, 8, 8, Red);
    view.Bk = clBlue;
    Proc.SetAttachedPixKit(&view);
    // A free selection: two pixels of a 2 x 2 box.
    view.Mask.AllocateBits(8, 8, 8);
    view.Mask.SetPixel(2, 3, 255);
    view.Mask.SetPixel(3, 4, 255);
    view.HasSelection = true;
    ASSERT_TRUE(Proc.SelCopyToClip(true));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    TPxBitmap dibBox, rawBox;
    ASSERT_EQ(PxBmpBlockToBitmap(data->data(PxBmpMimeType), dibBox), 24);
    ASSERT_EQ(dibBox.Width(), 2);
    EXPECT_EQ(Pixel24(dibBox, 1, 0), Blue);
    EXPECT_EQ(Pixel24(dibBox, 0, 0), Red);
    const QByteArray raw = data->data(PxRawMimeType);
    ASSERT_TRUE(rawBox.LoadRawFromBuffer(raw.constData(), raw.size()));
    ASSERT_TRUE(rawBox.HasAlphaChannel());
    EXPECT_EQ(rawBox.AlphaChannel().ScanLine(0)[0], 255);
    EXPECT_EQ(rawBox.AlphaChannel().ScanLine(0)[1], 0);

    ASSERT_TRUE(Proc.SelCutToClip(false));
    EXPECT_EQ(Pixel24(view.Picture, 2, 3), Blue);
    EXPECT_EQ(Pixel24(view.Picture, 3, 3), Red);
    EXPECT_EQ(Proc.UndoCaptions().Strings(Proc.UndoCount() - 1), "SelCutToClip");

    // A 1 x 1 green DIB stretched over a rectangle selection.
    TPxBitmap green;
    FillSolid24(green, 1, 1, Green);
    SetClipboard({{PxBmpMimeType, _CopyBitmaptoDIBEx(green, 0, 0, 0, 0, 96, 96)}});
    view.SelectRect(8, 1, 1, 4, 3);
    Proc.SelPasteFromClipStretch(true);
    EXPECT_EQ(Pixel24(view.Picture, 1, 1), Green);
    EXPECT_EQ(Pixel24(view.Picture, 3, 2), Green);
    EXPECT_EQ(Pixel24(view.Picture, 4, 2), Red);
    EXPECT_EQ(Pixel24(view.Picture, 1, 3), Red);
    Proc.SetAttachedPixKit(nullptr);
}

TEST_F(Clipboard, CutWithoutSelectionRecordsNothing)
{
    FillSolid24(Picture, 4, 4, Green);
    EXPECT_FALSE(Proc.SelCutToClip(true));
    EXPECT_EQ(Proc.UndoCount(), 0);
    EXPECT_EQ(Pixel24(Picture, 0, 0), Green);
}

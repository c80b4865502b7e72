// CCITT fax codec: fixed code sequences, round trips against libtiff in
// modified Huffman, Group 3 (1-D, 2-D) and Group 4, and damaged input.
#include "codecs/tiffccitt.h"
#include "test_tiff_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <random>

using namespace tifftest;

namespace {

struct TBits {
    Bytes Data;
    int N = 0;
    void Put(const char *Bits)
    {
        for (const char *p = Bits; *p; ++p) {
            if (N % 8 == 0)
                Data.push_back(0);
            if (*p == '1')
                Data.back() |= uint8_t(0x80 >> (N % 8));
            ++N;
        }
    }
};

Bytes Encoded(const std::function<void(TStream &, TCodecProgress &)> &Fn)
{
    TMemoryStream s;
    std::atomic<bool> abort{false};
    TCodecProgress p;
    p.Aborting = &abort;
    Fn(s, p);
    EXPECT_FALSE(abort.load());
    const auto *m = static_cast<const uint8_t *>(s.Memory());
    return Bytes(m, m + s.GetSize());
}

// A page of runs of all lengths, long runs, and a few busy rows.
Bytes Pattern(int W, int H, uint32_t Seed)
{
    const int rb = (W + 7) / 8;
    Bytes img(size_t(rb) * H, 0);
    std::mt19937 rnd(Seed);
    for (int y = 0; y < H; ++y) {
        int x = 0;
        bool black = y % 5 == 0;
        while (x < W) {
            int run = y % 7 == 3 ? 1 + int(rnd() % 3) : int(rnd() % (y % 11 == 2 ? 3000 : 90));
            for (int k = 0; k < run && x < W; ++k, ++x)
                if (black)
                    img[size_t(y) * rb + x / 8] |= uint8_t(0x80 >> (x % 8));
            black = !black;
        }
    }
    return img;
}

// Stored 1-bit rows (1 = black for WhiteIsZero) to px1g rows (1 = white).
bool SameAsBitmap(const TPxBitmap &B, const Bytes &Stored, int W, int H, bool WhiteIsZero)
{
    if (B.PixelFormat() != px1g || B.Width() != W || B.Height() != H)
        return false;
    const int rb = (W + 7) / 8;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int s = (Stored[size_t(y) * rb + x / 8] >> (7 - x % 8)) & 1;
            const int b = (B.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
            if ((WhiteIsZero ? !s : s) != b) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                return false;
            }
        }
    return true;
}

} // namespace

TEST(Fax, ModifiedHuffmanWhiteRowUsesWholeBytes)
{
    const Bytes row(216, 0); // encoder rows: 0 = white
    const Bytes enc = Encoded([&](TStream &s, TCodecProgress &p) { CcittEncodeRowMH(row.data(), 1728, s, 1, p); });
    Bytes out(216 + 4, 0);
    EXPECT_EQ(CcittDecodeRowMH(out.data(), enc.data(), int64_t(enc.size()), 1, 1728), int64_t(enc.size()));
    for (int i = 0; i < 216; ++i)
        ASSERT_EQ(out[i], 0xFF);
}

TEST(Fax, FixedCodeSequences)
{
    // 3000 white: make-up 2560, make-up 384, terminating 56, padded.
    const Bytes white(375, 0);
    EXPECT_EQ(Encoded([&](TStream &s, TCodecProgress &p) { CcittEncodeRowMH(white.data(), 3000, s, 1, p); }),
              (Bytes{0x01, 0xF3, 0x75, 0x90}));
    // A row starting black begins with a white run of 0.
    const uint8_t black = 0xFF;
    EXPECT_EQ(Encoded([&](TStream &s, TCodecProgress &p) { CcittEncodeRowMH(&black, 8, s, 1, p); }),
              (Bytes{0x35, 0x14}));
    // Group 4: V0, then two EOLs on finishing, padded to a byte.
    const uint8_t blank = 0;
    EXPECT_EQ(Encoded([&](TStream &s, TCodecProgress &p) {
                  TCcittEncodeState st;
                  CcittEncodeRowG4(&blank, 8, s, 1, p, st);
                  CcittEncodeRowG4(nullptr, 8, s, 1, p, st);
              }),
              (Bytes{0x80, 0x08, 0x00, 0x80}));
}

TEST(Fax, EolWithFillZerosDecodesLikeWithout)
{
    // 4 white, 4 black, 8 white
    for (const char *prefix : {"", "000000000001", "0000000000000000001", "0000000000000000000000000000001"}) {
        TBits b;
        b.Put(prefix);
        b.Put("1011" "011" "10011");
        uint8_t row[2];
        const int64_t end = CcittDecodeRow1D(row, b.Data.data(), int64_t(b.Data.size()), 1, 0, 16);
        EXPECT_EQ(row[0], 0xF0) << prefix;
        EXPECT_EQ(row[1], 0xFF) << prefix;
        EXPECT_EQ(end, b.N) << prefix;
    }
}

TEST(Fax, EolInsideTwoDimensionalRowEndsIt)
{
    TBits b;
    b.Put("001" "1011" "011"); // horizontal: 4 white, 4 black
    b.Put("000000000001");     // EOL in the middle of the row
    b.Put("1");                // tag: next row one-dimensional
    b.Put("101010");           // 16 white
    TCcittRefLine ref;
    uint8_t row[2];
    int64_t pos = CcittDecodeRow2D(row, b.Data.data(), int64_t(b.Data.size()), false, 1, 0, ref, 16);
    EXPECT_EQ(pos, 10); // back at the EOL
    EXPECT_EQ(row[0], 0xF0);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(ref, (TCcittRefLine{4, 8}));
    pos = CcittDecodeRow2D(row, b.Data.data(), int64_t(b.Data.size()), false, 1, pos, ref, 16);
    EXPECT_EQ(pos, b.N);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0xFF);
}

TEST(Fax, ZeroLengthRunsStayInTheReferenceLine)
{
    TBits b;
    b.Put("001" "1011" "0000110111" "1"); // white 4, black 0, V0: an all-white row
    b.Put("0001");                        // pass: b1 and b2 are the zero-length black run at 4
    b.Put("001" "0111" "10" "1");         // white 2, black 3, V0 to the end
    TCcittRefLine ref;
    uint8_t row[2];
    int64_t pos = CcittDecodeRow2D(row, b.Data.data(), int64_t(b.Data.size()), false, 1, 0, ref, 16);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(ref, (TCcittRefLine{4, 4, 16}));
    pos = CcittDecodeRow2D(row, b.Data.data(), int64_t(b.Data.size()), false, 1, pos, ref, 16);
    EXPECT_EQ(pos, b.N);
    EXPECT_EQ(row[0], 0xFC); // black 6..8
    EXPECT_EQ(row[1], 0x7F);
}

TEST(Fax, TruncatedRowStaysWhiteAndFillOrderTwoMatches)
{
    Bytes row(125, 0);
    for (int x = 900; x < 1000; ++x)
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
    row[0] = 0x0F;
    const Bytes enc = Encoded([&](TStream &s, TCodecProgress &p) { CcittEncodeRowMH(row.data(), 1000, s, 1, p); });
    Bytes out(125 + 4);
    CcittDecodeRowMH(out.data(), enc.data(), int64_t(enc.size()) - 4, 1, 1000);
    EXPECT_EQ(out[0], 0xF0);
    for (int x = 900; x < 1000; ++x)
        ASSERT_TRUE((out[x / 8] >> (7 - x % 8)) & 1) << x;

    Bytes reversed = enc;
    for (uint8_t &v : reversed) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            r |= uint8_t(((v >> i) & 1) << (7 - i));
        v = r;
    }
    Bytes a(129), b(129);
    CcittDecodeRowMH(a.data(), enc.data(), int64_t(enc.size()), 1, 1000);
    CcittDecodeRowMH(b.data(), reversed.data(), int64_t(reversed.size()), 2, 1000);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 125), Bytes(b.begin(), b.begin() + 125));
}

// Narrow rows: EOL, tag bit and codes of a row below 8 pixels.
TEST(Fax, NarrowRowsRoundTrip)
{
    for (int w = 1; w <= 9; ++w)
        for (int mode = 0; mode < 3; ++mode) {
            std::vector<Bytes> rows;
            for (int y = 0; y < 6; ++y)
                rows.push_back(Bytes{uint8_t((y & 1 ? 0xAA : 0x55) ^ (y * 37)), uint8_t(y * 91)});
            const Bytes enc = Encoded([&](TStream &s, TCodecProgress &p) {
                TCcittEncodeState st;
                for (const Bytes &r : rows) {
                    if (mode == 0)
                        CcittEncodeRowG3(r.data(), w, s, 1, p, st);
                    else if (mode == 1)
                        CcittEncodeRowG3Mr(r.data(), w, s, 1, p, st);
                    else
                        CcittEncodeRowG4(r.data(), w, s, 1, p, st);
                }
                (mode == 0 ? CcittEncodeRowG3 : mode == 1 ? CcittEncodeRowG3Mr : CcittEncodeRowG4)(nullptr, w, s, 1, p,
                                                                                                  st);
            });
            TCcittRefLine ref;
            int64_t pos = 0;
            for (const Bytes &r : rows) {
                uint8_t out[2];
                if (mode == 0)
                    pos = CcittDecodeRow1D(out, enc.data(), int64_t(enc.size()), 1, pos, w);
                else
                    pos = CcittDecodeRow2D(out, enc.data(), int64_t(enc.size()), mode == 1, 1, pos, ref, w);
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(((out[x / 8] >> (7 - x % 8)) & 1), 1 - ((r[x / 8] >> (7 - x % 8)) & 1))
                        << "width " << w << " mode " << mode;
            }
        }
}

TEST(Fax, ShortWriteSetsAbort)
{
    uint8_t buf[1] = {0};
    TCustomMemoryStream s(buf, 0); // stores nothing
    std::atomic<bool> abort{false};
    TCodecProgress p;
    p.Aborting = &abort;
    const Bytes row(8, 0x0F);
    CcittEncodeRowMH(row.data(), 64, s, 1, p);
    EXPECT_TRUE(abort.load());
}

TEST(Fax, GarbageNeverEscapesItsBuffers)
{
    std::mt19937 rnd(7);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(rnd() % 200);
        Bytes in(rnd() % 64);
        for (uint8_t &v : in)
            v = uint8_t(rnd() % 4 == 0 ? 0 : rnd());
        std::vector<uint8_t> out((w + 7) / 8);
        TCcittRefLine ref;
        const uint8_t *p = in.empty() ? nullptr : in.data();
        int64_t pos = 0;
        for (int r = 0; r < 8; ++r) {
            pos = CcittDecodeRow2D(out.data(), p, int64_t(in.size()), round & 1, 1 + (round & 2) / 2, pos, ref, w);
            ASSERT_GE(pos, 0);
        }
        CcittDecodeRow1D(out.data(), p, int64_t(in.size()), 1, 0, w);
        CcittDecodeRowMH(out.data(), p, int64_t(in.size()), 2, w);
    }
}

struct TFaxCase {
    const char *Name;
    const char *Tiffcp; // tiffcp -c value
    int Compression;
    int T4;
};

class FaxLibtiff : public ::testing::TestWithParam<TFaxCase> {};

// libtiff encodes, we decode; we encode, libtiff decodes. Both photometric
// interpretations and both fill orders.
TEST_P(FaxLibtiff, RoundTrips)
{
    const TFaxCase c = GetParam();
    QTemporaryDir dir;
    for (int width : {1728, 3001, 13}) {
        const int h = 40;
        const Bytes img = Pattern(width, h, uint32_t(width));
        for (int photometric : {0, 1})
            for (int fill : {1, 2}) {
                SCOPED_TRACE(testing::Message() << c.Name << " width " << width << " photometric " << photometric
                                                << " fill " << fill);
                const QString src = dir.filePath("src.tif"), dst = dir.filePath("fax.tif");
                WriteFile(src, MakeTiff(width, h, 1, 1, photometric, img));
                if (c.Tiffcp) {
                    QStringList args = {"-c", c.Tiffcp};
                    if (fill == 2)
                        args << "-f" << "lsb2msb";
                    ASSERT_TRUE(Tool("tiffcp", args << src << dst));
                    TDecoded d;
                    Decode(ReadFile(dst), d);
                    EXPECT_FALSE(d.Aborted);
                    EXPECT_TRUE(SameAsBitmap(d.Bitmap, img, width, h, photometric == 0));
                }
                    const int rb = (width + 7) / 8;
                const Bytes strip = Encoded([&](TStream &s, TCodecProgress &p) {
                    TCcittEncodeState st;
                    for (int y = 0; y < h; ++y) {
                        // The codes carry sample values: white codes for 0 bits.
                        Bytes row(img.begin() + y * rb, img.begin() + (y + 1) * rb);
                        const uint8_t *r = row.data();
                        if (c.Compression == 2)
                            CcittEncodeRowMH(r, width, s, fill, p);
                        else if (c.Compression == 4)
                            CcittEncodeRowG4(r, width, s, fill, p, st);
                        else if (c.T4 & 1)
                            CcittEncodeRowG3Mr(r, width, s, fill, p, st);
                        else
                            CcittEncodeRowG3(r, width, s, fill, p, st);
                    }
                    if (c.Compression == 4)
                        CcittEncodeRowG4(nullptr, width, s, fill, p, st);
                    else if (c.Compression == 3)
                        (c.T4 & 1 ? CcittEncodeRowG3Mr : CcittEncodeRowG3)(nullptr, width, s, fill, p, st);
                });
                std::vector<TTag> extra = {{266, 3, {uint32_t(fill)}}};
                if (c.Compression == 3)
                    extra.push_back({292, 4, {uint32_t(c.T4)}});
                WriteFile(src, MakeTiff(width, h, 1, 1, photometric, strip, c.Compression, extra));
                ASSERT_TRUE(Tool("tiffcp", {"-c", "none", "-f", "msb2lsb", src, dst}));
                EXPECT_EQ(FirstStrip(ReadFile(dst)), img);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, FaxLibtiff,
                         ::testing::Values(TFaxCase{"mh", nullptr, 2, 0}, TFaxCase{"g3", "g3:1d", 3, 0},
                                           TFaxCase{"g3_2d", "g3:2d", 3, 1}, TFaxCase{"g4", "g4", 4, 0}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

namespace {

// Rows [0, Rows) of a public sample against libtiff's decoding of them.
void ExpectSampleRows(const char *Name, int Rows)
{
    QTemporaryDir dir;
    const QString src = QString(OVIX_TESTDATA_DIR "/tiff/") + Name;
    const QString copy = dir.filePath(Name);
    WriteFile(copy, ReadFile(src));
    int w = 0, h = 0;
    Bytes rgba;
    ASSERT_TRUE(LibtiffRgba(copy, w, h, rgba));
    TDecoded d;
    Decode(ReadFile(src), d);
    EXPECT_FALSE(d.Aborted);
    ASSERT_EQ(d.Bitmap.Width(), w);
    ASSERT_EQ(d.Bitmap.Height(), h);
    int64_t wrong = 0;
    for (int y = 0; y < std::min(h, Rows); ++y)
        for (int x = 0; x < w; ++x)
            if (((d.Bitmap.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1) != (rgba[(size_t(y) * w + x) * 4] > 127))
                ++wrong;
    EXPECT_EQ(wrong, 0) << Name;
}

} // namespace

// The sample's encoder codes zero-length runs and later refers to them in
// pass mode (from row 234 on); the whole page must still match.
TEST(Fax, PublicGroup4SampleMatchesLibtiff) { ExpectSampleRows("testfax4.tiff", 1 << 30); }

// libtiff shows this one-dimensional sample (rows without EOLs) blank. Its
// page holds a letterhead band of seven 188-pixel blocks in two rows, each
// block starting where the one before ends, and a full-width rule near the
// bottom: those rows must hold exactly these black runs.
TEST(Fax, PublicGroup3SampleShowsItsBlocksAndRule)
{
    TDecoded d;
    Decode(ReadFile(OVIX_TESTDATA_DIR "/tiff/testfax3_bug54_1dnoEOL.tif"), d);
    EXPECT_FALSE(d.Aborted);
    ASSERT_EQ(d.Bitmap.Width(), 1728);
    ASSERT_EQ(d.Bitmap.Height(), 2320);
    using TRuns = std::vector<std::pair<int, int>>;
    auto blackRuns = [&](int y) {
        TRuns runs;
        const uint8_t *row = d.Bitmap.ScanLine(y);
        for (int x = 0; x < 1728;) {
            if ((row[x / 8] >> (7 - x % 8)) & 1) { // white is 1 in the page's bitmap
                ++x;
                continue;
            }
            const int from = x;
            while (x < 1728 && !((row[x / 8] >> (7 - x % 8)) & 1))
                ++x;
            runs.emplace_back(from, x);
        }
        return runs;
    };
    const TRuns upper = {{166, 355}, {543, 732}, {920, 1109}, {1297, 1486}};
    const TRuns lower = {{355, 543}, {732, 920}, {1109, 1297}};
    for (int y = 345; y < 470; ++y)
        EXPECT_EQ(blackRuns(y), y < 350 || y >= 464 ? TRuns{} : y < 407 ? upper : lower) << "row " << y;
    for (int y = 2282; y < 2286; ++y)
        EXPECT_EQ(blackRuns(y), (TRuns{{0, 1728}})) << "row " << y;
}

// The same sample against an independent decoder: Ghostscript's CCITT filter
// decodes each strip (one-dimensional codes, no EOLs) and the whole page must
// match it pixel for pixel.
TEST(Fax, PublicGroup3SampleMatchesGhostscript)
{
    QTemporaryDir dir;
    const Bytes file = ReadFile(OVIX_TESTDATA_DIR "/tiff/testfax3_bug54_1dnoEOL.tif");
    TDir dirEntries;
    ASSERT_TRUE(ReadDir(file, 0, dirEntries));
    ASSERT_EQ(dirEntries.Get(259, 0), 3);
    ASSERT_EQ(dirEntries.Get(292, 0), 0);
    const int w = int(dirEntries.Get(256, 0)), h = int(dirEntries.Get(257, 0));
    const int rps = int(dirEntries.Get(278, h)), rowBytes = (w + 7) / 8;
    const QString page = dir.filePath("page.tif"), out = dir.filePath("page.raw"), ps = dir.filePath("page.ps");
    WriteFile(page, file);
    QString prog = QStringLiteral("/src (%1) (r) file def /out (%2) (w) file def /row %3 string def\n")
                       .arg(page, out)
                       .arg(rowBytes);
    const auto &offsets = dirEntries.Values.at(273);
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int rows = std::min(rps, h - int(i) * rps);
        prog += QStringLiteral("src %1 setfileposition /dec src %2 () /SubFileDecode filter << /K 0 /Columns %3 "
                               "/Rows %4 /BlackIs1 false >> /CCITTFaxDecode filter def "
                               "%4 { dec row readstring pop out exch writestring } repeat\n")
                    .arg(offsets[i])
                    .arg(dirEntries.Get(279, 0, i))
                    .arg(w)
                    .arg(rows);
    }
    prog += QStringLiteral("out closefile quit\n");
    const QByteArray progBytes = prog.toUtf8();
    WriteFile(ps, Bytes(progBytes.begin(), progBytes.end()));
    ASSERT_TRUE(Tool("gs", {"-q", "-dNOSAFER", "-dNODISPLAY", "-dBATCH", ps})) << "Ghostscript (gs) is needed";
    const Bytes theirs = ReadFile(out);
    ASSERT_EQ(theirs.size(), size_t(rowBytes) * h);

    TDecoded d;
    Decode(file, d);
    EXPECT_FALSE(d.Aborted);
    ASSERT_EQ(d.Bitmap.Width(), w);
    ASSERT_EQ(d.Bitmap.Height(), h);
    int wrongRows = 0;
    for (int y = 0; y < h; ++y) // both have 1 for white
        wrongRows += std::memcmp(d.Bitmap.ScanLine(y), theirs.data() + size_t(y) * rowBytes, size_t(rowBytes)) != 0;
    EXPECT_EQ(wrongRows, 0);
}

TEST(Fax, PublicSampleOfSinglePixelRuns)
{
    // Two rows of alternating single pixels (libtiff refuses this sample).
    TDecoded d;
    Decode(ReadFile(OVIX_TESTDATA_DIR "/tiff/testfax3_bug_513.tiff"), d);
    EXPECT_FALSE(d.Aborted);
    ASSERT_EQ(d.Bitmap.Height(), 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.Bitmap.ScanLine(0)[i], 0x55);
        EXPECT_EQ(d.Bitmap.ScanLine(1)[i], 0xAA);
    }
}

// Every run length of both colours, coded by libtiff.
TEST(Fax, EveryRunLengthFromLibtiff)
{
    QTemporaryDir dir;
    const int w = 2 * 2624, h = 2624 / 8;
    const int rb = w / 8;
    Bytes img(size_t(rb) * h, 0);
    // Row y: a white run, a black run, white to the end; lengths spread over 0..2623.
    for (int y = 0; y < h; ++y) {
        const int white = y * 8 + (y % 8), black = (y * 8 + 3) % 2624;
        for (int x = white; x < white + black && x < w; ++x)
            img[size_t(y) * rb + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    const QString src = dir.filePath("runs.tif"), dst = dir.filePath("runs_g3.tif");
    WriteFile(src, MakeTiff(w, h, 1, 1, 0, img));
    ASSERT_TRUE(Tool("tiffcp", {"-c", "g3:1d", src, dst}));
    TDecoded d;
    Decode(ReadFile(dst), d);
    EXPECT_TRUE(SameAsBitmap(d.Bitmap, img, w, h, true));
}

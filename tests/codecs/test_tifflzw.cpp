// TIFF LZW codec: code widths, the KwKwK case, the table-full Clear, strip
// ends, fill order, bad codes, and libtiff as the other side.
#include "codecs/tifflzw.h"
#include "test_tiff_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <random>

using namespace tifftest;

namespace {

// Packs codes most significant bit first with the decoder's width rule.
struct TCodePacker {
    Bytes Data;
    int64_t N = 0;
    int Width = 9;
    int Next = 258;
    bool First = true;
    void Put(int Code)
    {
        for (int i = Width - 1; i >= 0; --i, ++N) {
            if (N % 8 == 0)
                Data.push_back(0);
            if ((Code >> i) & 1)
                Data.back() |= uint8_t(0x80 >> (N % 8));
        }
        if (Code == 256) {
            Width = 9;
            Next = 258;
            First = true;
        } else if (Code != 257) {
            if (!First && ++Next >= 511)
                Width = Next >= 2047 ? 12 : Next >= 1023 ? 11 : 10;
            First = false;
        }
    }
};

// Reads the codes of an encoded strip with the same width rule.
std::vector<int> Codes(const Bytes &Data)
{
    std::vector<int> out;
    int64_t pos = 0;
    int width = 9, next = 258;
    bool first = true;
    while (pos + width <= int64_t(Data.size()) * 8) {
        int c = 0;
        for (int i = 0; i < width; ++i, ++pos)
            c = c << 1 | ((Data[pos / 8] >> (7 - pos % 8)) & 1);
        out.push_back(c);
        if (c == 257)
            break;
        if (c == 256) {
            width = 9;
            next = 258;
            first = true;
            continue;
        }
        if (!first && ++next >= 511)
            width = next >= 2047 ? 12 : next >= 1023 ? 11 : 10;
        first = false;
    }
    return out;
}

Bytes Encode(const Bytes &Data, int RowLength)
{
    TMemoryStream s;
    void *state = nullptr;
    for (size_t at = 0; at < Data.size(); at += RowLength)
        TiffLzwEncodeRow(Data.data() + at, RowLength, &s, &state);
    TiffLzwEncodeRow(nullptr, RowLength, &s, &state);
    EXPECT_EQ(state, nullptr);
    const auto *m = static_cast<const uint8_t *>(s.Memory());
    return Bytes(m, m + s.GetSize());
}

// Decodes Rows rows from an exactly sized heap copy (so a read past the end shows).
Bytes Decode(const Bytes &Strip, int RowLength, int Rows, int FillOrder = 1, bool *Failed = nullptr)
{
    std::unique_ptr<uint8_t[]> in(new uint8_t[Strip.size() + 1]);
    std::copy(Strip.begin(), Strip.end(), in.get());
    Bytes out;
    void *state = nullptr;
    for (int r = 0; r < Rows; ++r) {
        const uint8_t *row = TiffLzwDecodeRow(in.get(), int64_t(Strip.size()), RowLength, &state, FillOrder);
        if (!row) {
            if (Failed)
                *Failed = true;
            break;
        }
        out.insert(out.end(), row, row + RowLength);
    }
    TiffLzwDecodeRow(nullptr, 0, RowLength, &state, FillOrder);
    EXPECT_EQ(state, nullptr);
    return out;
}

// No byte pair twice, so every code is a single byte.
Bytes NoRepeatedPairs(int Count)
{
    std::vector<bool> used(65536, false);
    Bytes out = {0};
    while (int(out.size()) < Count) {
        int b = 0;
        while (used[out.back() * 256 + b])
            ++b;
        used[out.back() * 256 + b] = true;
        out.push_back(uint8_t(b));
    }
    return out;
}

} // namespace

TEST(TiffLzw, WidthChangesAfterEntry510BothWays)
{
    const Bytes data = NoRepeatedPairs(300);
    TCodePacker p;
    p.Put(256);
    for (uint8_t b : data)
        p.Put(b);
    p.Put(257);
    // The 255th code is the first of 10 bits.
    EXPECT_EQ(p.N, 9 + 254 * 9 + 46 * 10 + 10);
    EXPECT_EQ(Decode(p.Data, 300, 1), data);
    EXPECT_EQ(Encode(data, 300), p.Data);
}

TEST(TiffLzw, CodeEqualToNextFreeCode)
{
    TCodePacker p;
    for (int c : {256, int('a'), 258, 259, 257})
        p.Put(c); // a, aa, aaa
    EXPECT_EQ(Decode(p.Data, 6, 1), Bytes(6, 'a'));
    EXPECT_EQ(Encode(Bytes(6, 'a'), 6), p.Data);
}

TEST(TiffLzw, FullTableBecomesClearAndNineBits)
{
    std::mt19937 rnd(3);
    Bytes data(60000);
    for (uint8_t &b : data)
        b = uint8_t(rnd());
    const Bytes enc = Encode(data, 600);
    const std::vector<int> codes = Codes(enc);
    ASSERT_GT(codes.size(), 3840u);
    EXPECT_EQ(codes[0], 256);
    EXPECT_EQ(codes[3838], 256); // instead of assigning code 4094
    EXPECT_EQ(std::find(codes.begin() + 1, codes.begin() + 3838, 256), codes.begin() + 3838);
    EXPECT_EQ(codes.back(), 257);
    EXPECT_EQ(Decode(enc, 600, 100), data);
}

// The longest strings: after a Clear each code is one byte longer than the
// one before until the table is full, and a code after that is refused. The
// bound the reader sizes pictures by holds for them and is not much looser.
TEST(TiffLzw, MostBytesBoundsTheLongestStrings)
{
    for (const auto &[Runs, Tail] : {std::pair{1, 0}, std::pair{3, 0}, std::pair{0, 100}, std::pair{2, 1500}}) {
        SCOPED_TRACE(testing::Message() << Runs << " runs and " << Tail);
        TCodePacker p;
        int64_t Length = 0;
        for (int r = 0; r <= Runs; ++r) {
            const int Count = r < Runs ? 3838 : Tail;
            if (Count == 0)
                break;
            p.Put(256);
            p.Put('a');
            Length += 1;
            for (int i = 0; i < Count; ++i) {
                p.Put(258 + i);
                Length += i + 2;
            }
        }
        p.Put(257);
        Bytes Expected(size_t(Length), 'a');
        Expected.push_back(0); // the data ends there
        EXPECT_EQ(Decode(p.Data, int(Length) + 1, 1), Expected);
        const int64_t Most = TiffLzwMostBytes(p.N);
        EXPECT_GE(Most, Length);
        EXPECT_LE(Most, Length + Length / 20 + 16); // the Clear and end codes counted as strings
    }
    // One code beyond the full table.
    TCodePacker p;
    p.Put(256);
    p.Put('a');
    for (int i = 0; i < 3838; ++i)
        p.Put(258 + i);
    p.Put(258);
    bool Failed = false;
    Decode(p.Data, 8000000, 1, 1, &Failed);
    EXPECT_TRUE(Failed);
    EXPECT_EQ(TiffLzwMostBytes(0), 0);
}

TEST(TiffLzw, RowsAcrossStringsAndShortRows)
{
    Bytes data;
    for (int i = 0; i < 5000; ++i)
        data.push_back(uint8_t(i % 7 == 0 ? i : 0)); // long strings crossing row ends
    for (int rowLen : {1, 3, 50, 1000}) {
        const Bytes enc = Encode(data, rowLen);
        EXPECT_EQ(Decode(enc, rowLen, int(data.size()) / rowLen), Bytes(data.begin(), data.begin() + data.size() / rowLen * rowLen))
            << rowLen;
    }
}

TEST(TiffLzw, StripEndsAndBadCodes)
{
    const Bytes data = NoRepeatedPairs(400);
    const Bytes enc = Encode(data, 100);
    // Cut short without an end code: the rows stop at the data, the rest is 0.
    const Bytes cut(enc.begin(), enc.begin() + enc.size() / 2);
    const Bytes out = Decode(cut, 100, 4);
    ASSERT_EQ(out.size(), 400u);
    const size_t good = 100; // well inside the first half
    EXPECT_EQ(Bytes(out.begin(), out.begin() + good), Bytes(data.begin(), data.begin() + good));
    EXPECT_EQ(out.back(), 0);
    // An end code early: later rows are 0.
    TCodePacker p;
    for (int c : {256, int('x'), 257})
        p.Put(c);
    EXPECT_EQ(Decode(p.Data, 2, 2), (Bytes{'x', 0, 0, 0}));
    // No Clear at the start: the first code is a literal.
    TCodePacker q;
    q.First = true;
    for (int c : {int('a'), int('b'), 258, 257})
        q.Put(c);
    EXPECT_EQ(Decode(q.Data, 4, 1), (Bytes{'a', 'b', 'a', 'b'}));
    // A code beyond the table is an error.
    TCodePacker r;
    for (int c : {256, int('a'), 300})
        r.Put(c);
    bool failed = false;
    Decode(r.Data, 4, 1, 1, &failed);
    EXPECT_TRUE(failed);
    // Empty strip.
    EXPECT_EQ(Decode(Bytes{}, 4, 1), Bytes(4, 0));
}

TEST(TiffLzw, FillOrderTwoIsBitReversed)
{
    const Bytes data = NoRepeatedPairs(700);
    Bytes enc = Encode(data, 70);
    for (uint8_t &v : enc) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            r |= uint8_t(((v >> i) & 1) << (7 - i));
        v = r;
    }
    EXPECT_EQ(Decode(enc, 70, 10, 2), data);
}

TEST(TiffLzw, HostileStripsStayInside)
{
    std::mt19937 rnd(11);
    for (int round = 0; round < 200; ++round) {
        Bytes junk(rnd() % 300);
        for (uint8_t &b : junk)
            b = uint8_t(rnd());
        if (!junk.empty() && round % 2)
            junk[0] = 0x80; // a Clear first
        Decode(junk, 1 + int(rnd() % 40), 20);
    }
}

// Our strips in libtiff, libtiff's strips (with predictor) in ours.
TEST(TiffLzw, LibtiffReadsOursAndWeReadTheirs)
{
    QTemporaryDir dir;
    const int w = 97, h = 53;
    Bytes img(size_t(w) * h * 3);
    std::mt19937 rnd(5);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t((i / 3 % w) * 2 + (rnd() % 4) + (i % 3) * 40);
    const QString src = dir.filePath("ours.tif"), dst = dir.filePath("plain.tif");
    WriteFile(src, MakeTiff(w, h, 3, 8, 2, Encode(img, w * 3), 5));
    ASSERT_TRUE(Tool("tiffcp", {"-c", "none", src, dst}));
    EXPECT_EQ(FirstStrip(ReadFile(dst)), img);

    WriteFile(src, MakeTiff(w, h, 3, 8, 2, img));
    for (const char *mode : {"lzw", "lzw:2"}) {
        ASSERT_TRUE(Tool("tiffcp", {"-c", mode, "-r", "16", src, dst}));
        TDecoded d;
        Decode(ReadFile(dst), d);
        ASSERT_FALSE(d.Aborted) << mode;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TPxRGB c = d.Bitmap.GetPixelRGB(x, y);
                const uint8_t *s = &img[(size_t(y) * w + x) * 3];
                ASSERT_TRUE(c.r == s[0] && c.g == s[1] && c.b == s[2]) << mode << " " << x << "," << y;
            }
    }
}

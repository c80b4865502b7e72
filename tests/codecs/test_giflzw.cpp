// GIF LZW codec: round trips, interlace order, refused code sizes, a full
// table without clear code, damaged data, and the decoder's tolerances.
#include "codecs/giflzw.h"
#include "codecs/giflzwdecoder.h"

#include "test_palette_tools.h"

#include <gtest/gtest.h>

#include <random>

using namespace paltest;

namespace {

std::vector<uint8_t> Encode(int W, int H, int Bits, const std::vector<uint8_t> &In, bool Interlaced)
{
    TMemoryStream S;
    GifLzwEncode(S, H, W, Bits, In.data(), Interlaced);
    return StreamBytes(S);
}

// Writes codes of growing size the way a decoder expects them.
class TCodeWriter {
public:
    explicit TCodeWriter(int MinBits) : FMin(MinBits) { Reset(); }
    void Reset()
    {
        FSize = FMin + 1;
        FNext = (1 << FMin) + 2;
    }
    void Put(int Code, bool Adds)
    {
        FAcc |= uint64_t(Code) << FCount;
        FCount += FSize;
        while (FCount >= 8) {
            FBytes.push_back(uint8_t(FAcc));
            FAcc >>= 8;
            FCount -= 8;
        }
        if (Adds && FNext < 4096) {
            ++FNext;
            if (FNext >= (1 << FSize) && FSize < 12)
                ++FSize;
        }
    }
    std::vector<uint8_t> Finish()
    {
        if (FCount > 0)
            FBytes.push_back(uint8_t(FAcc));
        std::vector<uint8_t> Out{uint8_t(FMin)};
        for (size_t at = 0; at < FBytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, FBytes.size() - at);
            Out.push_back(uint8_t(n));
            Out.insert(Out.end(), FBytes.begin() + int64_t(at), FBytes.begin() + int64_t(at + n));
        }
        Out.push_back(0);
        return Out;
    }
    int Next() const { return FNext; }

private:
    int FMin, FSize = 0, FNext = 0;
    uint64_t FAcc = 0;
    int FCount = 0;
    std::vector<uint8_t> FBytes;
};

} // namespace

TEST(GifLzw, RoundTripsEveryDepth)
{
    std::mt19937 Rng(7);
    struct Case {
        int W, H, Bits;
        bool Random;
    } Cases[] = {{1, 1, 1, true},     {9, 5, 1, true},     {33, 17, 2, true},   {64, 64, 4, false},
                 {100, 37, 8, false}, {300, 300, 8, true}, {257, 129, 5, true}, {500, 400, 8, false}};
    for (const Case &c : Cases)
        for (bool Interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " bits " << c.Bits << " il " << Interlaced);
            std::vector<uint8_t> In(size_t(c.W) * c.H);
            for (size_t i = 0; i < In.size(); ++i)
                In[i] = uint8_t(c.Random ? Rng() % (1u << c.Bits) : (i / 7 + i % 13) % (1u << c.Bits));
            const std::vector<uint8_t> Data = Encode(c.W, c.H, c.Bits, In, Interlaced);
            EXPECT_EQ(Data.front(), c.Bits < 2 ? 2 : c.Bits); // minimum code size
            EXPECT_EQ(Data.back(), 0);                          // terminating empty sub-block
            TMemoryStream S;
            Load(S, Data);
            std::vector<uint8_t> Out(In.size(), 0xEE);
            GifLzwDecode(S, c.H, c.W, Out.data(), Interlaced);
            EXPECT_EQ(S.GetPosition(), int64_t(Data.size()));
            EXPECT_EQ(Out, In);
        }
}

TEST(GifLzw, InterlacedRowOrder)
{
    // Rows of 3 pixels whose value is the row number; stored interlaced.
    std::vector<uint8_t> In;
    for (int r = 0; r < 10; ++r)
        In.insert(In.end(), 3, uint8_t(r));
    const std::vector<uint8_t> Data = Encode(3, 10, 4, In, true);
    TMemoryStream S;
    Load(S, Data);
    std::vector<uint8_t> Stored(30);
    GifLzwDecode(S, 10, 3, Stored.data(), false); // as stored, row after row
    const int Order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Stored[size_t(i) * 3], Order[i]) << i;
}

TEST(GifLzw, RefusesBadCodeSizesAndCodes)
{
    for (uint8_t m : {1, 10, 0}) {
        TMemoryStream S;
        Load(S, {m, 2, 0x00, 0x01, 0});
        std::vector<uint8_t> Out(4, 9);
        GifLzwDecode(S, 2, 2, Out.data(), false);
        EXPECT_EQ(S.GetPosition(), 0) << int(m);
        EXPECT_EQ(Out, std::vector<uint8_t>(4, 9));
    }
    // A code beyond the next free code puts the stream back.
    TCodeWriter W(2);
    W.Put(4, false); // clear
    W.Put(1, false);
    W.Put(7, false); // next free is 6
    TMemoryStream S;
    Load(S, W.Finish());
    std::vector<uint8_t> Out(16);
    GifLzwDecode(S, 4, 4, Out.data(), false);
    EXPECT_EQ(S.GetPosition(), 0);
}

TEST(GifLzw, FullTableWithoutClearKeepsDecoding)
{
    // Literal codes only: each one after the first adds an entry until the
    // table is full; then more literals follow without a clear code.
    TCodeWriter W(8);
    std::vector<uint8_t> Expected;
    W.Put(256, false); // clear
    int i = 0;
    while (W.Next() < 4096) {
        const int v = (i * 7) % 256;
        W.Put(v, i > 0);
        Expected.push_back(uint8_t(v));
        ++i;
    }
    W.Put(5, true); // the table is full: nothing more is added
    Expected.push_back(5);
    for (int k = 0; k < 300; ++k) { // frozen table
        W.Put(k % 256, false);
        Expected.push_back(uint8_t(k % 256));
    }
    W.Put(257, false); // end
    const std::vector<uint8_t> Data = W.Finish();
    TMemoryStream S;
    Load(S, Data);
    std::vector<uint8_t> Out(Expected.size(), 0xEE);
    GifLzwDecode(S, 1, int(Expected.size()), Out.data(), false);
    EXPECT_EQ(S.GetPosition(), int64_t(Data.size()));
    EXPECT_EQ(Out, Expected);
}

TEST(GifLzw, DamagedDataStaysInBounds)
{
    std::mt19937 Rng(3);
    std::vector<uint8_t> In(40 * 30);
    for (auto &v : In)
        v = uint8_t(Rng() % 256);
    const std::vector<uint8_t> Good = Encode(40, 30, 8, In, false);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> Bad = Good;
        if (trial % 2)
            Bad.resize(size_t(Rng() % Bad.size()));
        else
            for (int k = 0; k < 8; ++k)
                Bad[1 + Rng() % (Bad.size() - 1)] = uint8_t(Rng());
        TMemoryStream S;
        Load(S, Bad);
        std::vector<uint8_t> Out(In.size());
        GifLzwDecode(S, 30, 40, Out.data(), trial % 3 == 0);
        EXPECT_LE(S.GetPosition(), int64_t(Bad.size()));
    }
    // No data at all: the output stays untouched.
    TMemoryStream S;
    Load(S, {8, 0});
    std::vector<uint8_t> Out(4, 3);
    GifLzwDecode(S, 2, 2, Out.data(), false);
    EXPECT_EQ(Out, std::vector<uint8_t>(4, 3));
}

namespace {

// The sub-blocks of TCodeWriter::Finish, after the code size byte.
struct TBlockSource {
    const std::vector<uint8_t> &Data;
    size_t Pos = 1, Left = 0;
    bool NextByte(uint8_t &Byte)
    {
        if (Left == 0) {
            if (Pos >= Data.size() || Data[Pos] == 0)
                return false;
            Left = Data[Pos++];
        }
        --Left;
        Byte = Data[Pos++];
        return true;
    }
};

} // namespace

TEST(GifLzwDecoder, ToleranceDecidesWhatDamageDoes)
{
    // Code size 2: clear 4, end 5, the first free entry 6. Each code is
    // {code, whether it adds a table entry}.
    struct TCase {
        const char *Name;
        std::vector<std::pair<int, bool>> Codes;
        TGifLzwTolerance Tolerance;
        std::vector<int> Pixels;
        int Status;
    };
    const TGifLzwTolerance Strict, Repeat{true, false}, Zero{false, true};
    const std::vector<std::pair<int, bool>> Beyond{{4, false}, {1, false}, {7, true}, {1, true}, {5, false}};
    const std::vector<std::pair<int, bool>> FirstNotPixel{{4, false}, {6, false}, {1, true}, {5, false}};
    const std::vector<std::pair<int, bool>> Loop{{4, false}, {0, false}, {6, true}, {7, true},
                                                 {9, true}, {9, true}, {9, true}};
    const TCase Cases[] = {
        {"code beyond the table, strict", Beyond, Strict, {1}, lzwDamaged},
        {"code beyond the table, repeated", Beyond, Repeat, {1, 1, 1, 1}, lzwEndCode},
        {"first code no pixel, strict", FirstNotPixel, Strict, {}, lzwDamaged},
        {"first code no pixel, as zero", FirstNotPixel, Zero, {0, 1}, lzwEndCode},
        {"self-referencing entry, strict", Loop, Strict, {0, 0, 0, 0, 0, 0}, lzwDamaged},
        {"self-referencing entry, repeated", Loop, Repeat, std::vector<int>(13, 0), lzwCircular},
        {"cut short", {{4, false}, {2, false}, {3, true}, {1, true}, {0, true}}, Strict, {2, 3, 1, 0}, lzwDataEnd},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TCodeWriter W(2);
        for (auto [Code, Adds] : C.Codes)
            W.Put(Code, Adds);
        const std::vector<uint8_t> Data = W.Finish();
        TBlockSource Source{Data};
        TGifLzwDecoder<TBlockSource> Decoder(Source, 2, C.Tolerance);
        std::vector<int> Pixels;
        int V;
        while ((V = Decoder.Next()) >= 0)
            Pixels.push_back(V);
        EXPECT_EQ(Pixels, C.Pixels);
        EXPECT_EQ(V, C.Status);
        EXPECT_EQ(Decoder.Next(), C.Status) << "the end stays";
    }
}

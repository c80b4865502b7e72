// GIF image data: both encoders against the decoder, exact code streams, and
// truncated or hostile data.
#include "test_gif_support.h"
#include <gtest/gtest.h>
#include <random>

namespace {

// Packs codes least significant bit first into data sub-blocks behind a minimum
// code size byte; a terminator follows unless Terminate is false.
struct TCodePacker {
    std::string Data;
    uint32_t Bits = 0;
    int Count = 0;

    void Put(int Code, int Width)
    {
        Bits |= uint32_t(Code) << Count;
        Count += Width;
        while (Count >= 8) {
            Data += char(Bits & 0xFF);
            Bits >>= 8;
            Count -= 8;
        }
    }
    std::string Finish(int CodeSizeByte, bool Terminate = true)
    {
        if (Count > 0)
            Data += char(Bits & 0xFF);
        std::string Out(1, char(CodeSizeByte));
        for (size_t I = 0; I < Data.size(); I += 255) {
            size_t N = std::min<size_t>(255, Data.size() - I);
            Out += char(N);
            Out += Data.substr(I, N);
        }
        if (Terminate)
            Out += '\0';
        return Out;
    }
};

// Walks the sub-blocks of encoded image data, following the code width the way
// a decoder does, and gives for every clear code the decoder's next free table
// code at that point.
std::vector<int> ClearCodes(const std::string &Encoded)
{
    int CodeSize = uint8_t(Encoded[0]);
    std::string Bytes;
    for (size_t P = 1; P < Encoded.size() && Encoded[P] != 0; P += 1 + uint8_t(Encoded[P]))
        Bytes += Encoded.substr(P + 1, uint8_t(Encoded[P]));
    const int Clear = 1 << CodeSize;
    int Width = CodeSize + 1, NextFree = Clear + 2;
    std::vector<int> Clears;
    bool First = true;
    uint64_t Acc = 0;
    int Have = 0;
    size_t Pos = 0;
    for (;;) {
        while (Have < Width && Pos < Bytes.size()) {
            Acc |= uint64_t(uint8_t(Bytes[Pos++])) << Have;
            Have += 8;
        }
        if (Have < Width)
            return Clears;
        int Code = int(Acc & ((1u << Width) - 1));
        Acc >>= Width;
        Have -= Width;
        if (Code == Clear) {
            Clears.push_back(NextFree);
            Width = CodeSize + 1;
            NextFree = Clear + 2;
            First = true;
            continue;
        }
        if (Code == Clear + 1)
            return Clears;
        if (!First && NextFree < 4096) {
            ++NextFree;
            if (NextFree == (1 << Width) && Width < 12)
                ++Width;
        }
        First = false;
    }
}

std::string Encode(TGIFEncoder &&Encoder, int Bits, const std::vector<uint8_t> &Pixels, int Width, int Height,
                   bool Interlaced, int ColorLimit = -1)
{
    TMemoryStream Out;
    Encoder.Encode(Out, Bits, ColorLimit < 0 ? 1 << Bits : ColorLimit, Pixels.data(), Interlaced, Height, Width);
    return StreamBytes(Out);
}

std::vector<uint8_t> Decode(const std::string &Encoded, int Width, int Height, bool Interlaced,
                            QStringList *Warnings = nullptr, uint8_t Fill = 0)
{
    TMemoryStream In;
    LoadBytes(In, Encoded);
    std::vector<uint8_t> Pixels(size_t(Width) * size_t(Height), Fill);
    DecodeImageData(In, Pixels.data(), Width, Height, Interlaced, [&](int, const QString &M) {
        if (Warnings)
            *Warnings << M;
    });
    return Pixels;
}

enum class TPattern { Random, Runs, Gradient };

std::vector<uint8_t> MakePixels(TPattern Pattern, int Bits, int Width, int Height, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    std::vector<uint8_t> P(size_t(Width) * size_t(Height));
    const int Colors = 1 << Bits;
    int Run = 0, Value = 0;
    for (size_t I = 0; I < P.size(); ++I) {
        switch (Pattern) {
        case TPattern::Random:
            P[I] = uint8_t(Rng() % unsigned(Colors));
            break;
        case TPattern::Runs:
            if (Run == 0) {
                Run = 1 + int(Rng() % 200);
                Value = int(Rng() % unsigned(Colors));
            }
            --Run;
            P[I] = uint8_t(Value);
            break;
        case TPattern::Gradient:
            P[I] = uint8_t((I % size_t(Width) + I / size_t(Width)) % size_t(Colors));
            break;
        }
    }
    return P;
}

} // namespace

TEST(GifLZW, BothEncodersRoundTripEveryCodeSize)
{
    for (int Kind = 0; Kind < 2; ++Kind)
        for (int Bits = 2; Bits <= 8; ++Bits)
            for (TPattern Pattern : {TPattern::Random, TPattern::Runs, TPattern::Gradient})
                for (bool Interlaced : {false, true}) {
                    const int W = 37, H = 29;
                    auto Pixels = MakePixels(Pattern, Bits, W, H, unsigned(Bits * 7 + int(Pattern)));
                    std::string Data = Kind == 0 ? Encode(TLZWEncoder(), Bits, Pixels, W, H, Interlaced)
                                                 : Encode(TRLEEncoder(), Bits, Pixels, W, H, Interlaced);
                    SCOPED_TRACE(testing::Message() << "kind " << Kind << " bits " << Bits << " pattern "
                                                    << int(Pattern) << " interlaced " << Interlaced);
                    EXPECT_EQ(uint8_t(Data[0]), Bits);
                    EXPECT_EQ(Data.back(), '\0');
                    EXPECT_EQ(Decode(Data, W, H, Interlaced), Pixels);
                }
}

TEST(GifLZW, LargePicturesForceClearsAndStillRoundTrip)
{
    // Random 8-bit pixels fill the LZW table many times over; long runs drive the
    // run-length encoder through its table codes and forced clears.
    const int W = 160, H = 150;
    auto Random = MakePixels(TPattern::Random, 8, W, H, 1);
    std::string Lzw = Encode(TLZWEncoder(), 8, Random, W, H, false);
    // After the opening clear, each clear comes when the table is full up to 4094.
    std::vector<int> Clears = ClearCodes(Lzw);
    ASSERT_GT(Clears.size(), 3u);
    for (size_t I = 1; I < Clears.size(); ++I)
        EXPECT_EQ(Clears[I], 4095) << I;
    EXPECT_EQ(Decode(Lzw, W, H, false), Random);

    for (int Bits : {2, 3, 4, 8}) {
        auto Runs = MakePixels(TPattern::Runs, Bits, 400, 300, unsigned(Bits));
        std::fill(Runs.begin() + 1000, Runs.begin() + 60000, uint8_t(1)); // one very long run
        std::string Rle = Encode(TRLEEncoder(), Bits, Runs, 400, 300, true);
        EXPECT_EQ(Decode(Rle, 400, 300, true), Runs) << "bits " << Bits;
        EXPECT_GT(ClearCodes(Rle).size(), 1u) << "bits " << Bits;
    }
}

TEST(GifLZW, OnePixelEncodesToClearPixelEnd)
{
    // Codes at 3 bits: clear 4, pixel 1, end 5 -> 0x4C 0x01.
    const std::string Expected("\x02\x02\x4C\x01\x00", 5);
    std::vector<uint8_t> Pixel = {1};
    EXPECT_EQ(Encode(TLZWEncoder(), 2, Pixel, 1, 1, false), Expected);
    EXPECT_EQ(Encode(TRLEEncoder(), 2, Pixel, 1, 1, false), Expected);
    // Bits below 2 are raised to 2.
    EXPECT_EQ(Encode(TLZWEncoder(), 0, Pixel, 1, 1, false, 2), Expected);
}

TEST(GifLZW, InterlacedRowsGoInPassOrder)
{
    // Height 3: rows 0, 2, 1. Decoding the interlaced data as a plain picture
    // shows the order the encoder wrote.
    std::vector<uint8_t> Rows = {0, 0, 1, 1, 2, 2};
    for (int Kind = 0; Kind < 2; ++Kind) {
        std::string Data = Kind == 0 ? Encode(TLZWEncoder(), 2, Rows, 2, 3, true)
                                     : Encode(TRLEEncoder(), 2, Rows, 2, 3, true);
        EXPECT_EQ(Decode(Data, 2, 3, false), (std::vector<uint8_t>{0, 0, 2, 2, 1, 1}));
        EXPECT_EQ(Decode(Data, 2, 3, true), Rows);
    }
    // Heights where later passes start beyond the last row.
    for (int H : {1, 2, 4, 5, 8, 9, 17}) {
        auto Pixels = MakePixels(TPattern::Random, 3, 5, H, unsigned(H));
        EXPECT_EQ(Decode(Encode(TLZWEncoder(), 3, Pixels, 5, H, true), 5, H, true), Pixels) << H;
    }
}

TEST(GifLZW, ColourOutsideTheTableStopsTheEncoder)
{
    std::vector<uint8_t> Pixels(600, 1);
    Pixels[500] = 5;
    TMemoryStream Out;
    TLZWEncoder Encoder;
    try {
        Encoder.Encode(Out, 3, 5, Pixels.data(), false, 20, 30);
        FAIL() << "no exception";
    } catch (const GIFException &E) {
        EXPECT_EQ(E.Message(), "Color not in color table");
    }
    // The codes so far went out as sub-blocks, without a terminator.
    std::string Data = StreamBytes(Out);
    ASSERT_GT(Data.size(), 2u);
    size_t P = 1;
    while (P < Data.size()) {
        ASSERT_NE(Data[P], '\0');
        P += 1 + uint8_t(Data[P]);
    }
    EXPECT_EQ(P, Data.size());
}

TEST(GifLZW, WriterPacksFullBlocksAndRefusesPlainStreamUse)
{
    TMemoryStream Out;
    {
        TGIFWriter Writer(Out);
        std::string Bytes(600, 'x');
        Writer.Write(Bytes.data(), 600);
        Writer.FlushBlock();
        Writer.FlushBlock(); // empty: nothing written
        char C;
        EXPECT_THROW(Writer.Read(&C, 1), Exception);
        EXPECT_THROW(Writer.Seek(0, TSeekOrigin::soBeginning), Exception);
    }
    std::string Data = StreamBytes(Out);
    ASSERT_EQ(Data.size(), 603u);
    EXPECT_EQ(uint8_t(Data[0]), 255);
    EXPECT_EQ(uint8_t(Data[256]), 255);
    EXPECT_EQ(uint8_t(Data[512]), 90);
}

TEST(GifLZW, HashTableFindsWhatItHoldsEvenWhenCrowded)
{
    THashTable Table;
    EXPECT_EQ(Table.Find(12345), -1);
    // More keys than the doubling probe can reach from one home slot.
    for (uint32_t K = 0; K < 6000; ++K)
        Table.Put(K * 131u, int(K % 4096));
    for (uint32_t K = 0; K < 6000; ++K)
        ASSERT_EQ(Table.Find(K * 131u), int(K % 4096)) << K;
    EXPECT_EQ(Table.Find(7), -1);
    Table.ClearAll();
    EXPECT_EQ(Table.Find(0), -1);
}

TEST(GifDecode, CodeSizeAboveEightIsTakenAsEight)
{
    TCodePacker P;
    P.Put(256, 9);
    P.Put(200, 9);
    P.Put(17, 9);
    P.Put(257, 9);
    EXPECT_EQ(Decode(P.Finish(11), 2, 1, false), (std::vector<uint8_t>{200, 17}));
}

TEST(GifDecode, DataAfterTheEndCodeIsSkippedToTheTerminator)
{
    for (bool EarlyEnd : {false, true}) {
        TCodePacker P;
        P.Put(4, 3);
        P.Put(1, 3);
        P.Put(2, 3);
        if (!EarlyEnd) {
            P.Put(3, 3);
            P.Put(5, 4); // the third code made the width 4
        } else {
            P.Put(5, 3);
        }
        std::string Data = P.Finish(2, false);
        Data += std::string("\x03" "abc" "\x01" "z" "\x00" ";", 9);
        TMemoryStream In;
        LoadBytes(In, Data);
        std::vector<uint8_t> Pixels(3, 9);
        QStringList Warnings;
        DecodeImageData(In, Pixels.data(), 3, 1, false, [&](int, const QString &M) { Warnings << M; });
        EXPECT_EQ(Pixels, (std::vector<uint8_t>{1, 2, uint8_t(EarlyEnd ? 9 : 3)}));
        uint8_t Next = 0;
        ASSERT_TRUE(GetByte(In, Next));
        EXPECT_EQ(Next, ';');
        EXPECT_TRUE(Warnings.isEmpty());
    }
}

TEST(GifDecode, TruncatedDataKeepsWhatWasDecoded)
{
    const int W = 40, H = 30;
    auto Pixels = MakePixels(TPattern::Random, 4, W, H, 5);
    std::string Full = Encode(TLZWEncoder(), 4, Pixels, W, H, false);

    // Cut inside the data: the size byte promises more than is left.
    {
        QStringList Warnings;
        auto Got = Decode(Full.substr(0, 200), W, H, false, &Warnings, 0xEE);
        EXPECT_TRUE(Warnings.contains("Premature end of data"));
        int Kept = 0;
        while (Kept < W * H && Got[size_t(Kept)] == Pixels[size_t(Kept)])
            ++Kept;
        EXPECT_GT(Kept, 100);
        for (int I = Kept + 8; I < W * H; ++I)
            ASSERT_EQ(Got[size_t(I)], 0xEE) << I;
    }
    // The terminator comes before the pixels are complete, at a code boundary.
    {
        TCodePacker P;
        for (int Code : {4, 1, 2, 3})
            P.Put(Code, 3);
        P.Put(1, 4);
        QStringList Warnings;
        EXPECT_EQ(Decode(P.Finish(2), 3, 2, false, &Warnings, 0xEE), (std::vector<uint8_t>{1, 2, 3, 1, 0xEE, 0xEE}));
        EXPECT_EQ(Warnings, QStringList{"Decoder bit buffer under-run"});
    }
    // Nothing at all after the code size, or not even that.
    EXPECT_EQ(Decode(std::string("\x02", 1), 2, 2, false, nullptr, 7), std::vector<uint8_t>(4, 7));
    EXPECT_EQ(Decode(std::string(), 2, 2, false, nullptr, 7), std::vector<uint8_t>(4, 7));
}

TEST(GifDecode, SelfReferencingTableEntryIsRefused)
{
    // Size 2: clear, 0, 6, 7 at 3 bits; then 9, 9 at 4 bits make entry 9 its own
    // prefix; the third 9 walks into it.
    TCodePacker P;
    for (int Code : {4, 0, 6, 7})
        P.Put(Code, 3);
    for (int Code : {9, 9, 9})
        P.Put(Code, 4);
    try {
        Decode(P.Finish(2), 8, 8, false);
        FAIL() << "no exception";
    } catch (const GIFException &E) {
        EXPECT_EQ(E.Message(), "Circular decoder table entry");
    }
}

TEST(GifDecode, HostileDataNeverReadsOrWritesOutOfBounds)
{
    std::mt19937 Rng(42);
    const int W = 23, H = 17;
    auto Pixels = MakePixels(TPattern::Runs, 5, W, H, 3);
    std::string Valid = Encode(TLZWEncoder(), 5, Pixels, W, H, false);
    for (int Round = 0; Round < 3000; ++Round) {
        std::string Data = Valid;
        if (Round % 3 == 0) {
            Data.resize(1 + Rng() % 300);
            for (char &C : Data)
                C = char(Rng());
        } else {
            for (int N = 0; N < 1 + int(Rng() % 6); ++N)
                Data[Rng() % Data.size()] = char(Rng());
            Data.resize(Rng() % (Data.size() + 1));
        }
        TMemoryStream In;
        LoadBytes(In, Data);
        std::vector<uint8_t> Out(size_t(W) * H);
        try {
            DecodeImageData(In, Out.data(), W, H, Round % 2 == 1, {});
        } catch (const GIFException &) {
        }
        ASSERT_LE(In.GetPosition(), In.GetSize());
    }
}

TEST(GifDecode, FramesDecodeWithTheirFillAndEncodeWithTheirTables)
{
    TTestImage Image;
    TTestFrame &Frame = Image.AddFrame(3, 2);
    // A one-colour table still gives minimum code size 2.
    Frame.Local.AddColor(clRed);
    TMemoryStream Out;
    EncodePixels(Frame, Out);
    EXPECT_EQ(uint8_t(StreamBytes(Out)[0]), 2);

    // Without a local table the largest table of the image sets the size and limit.
    TTestFrame &Plain = Image.AddFrame(4, 1);
    for (int I = 0; I < 20; ++I)
        Image.GlobalTable().AddColor(RGB(I, 0, 0));
    Plain.Pixels = {31, 0, 1, 2};
    Out.Clear();
    EncodePixels(Plain, Out);
    EXPECT_EQ(uint8_t(StreamBytes(Out)[0]), 5);
    Plain.Pixels[0] = 32;
    Out.Clear();
    EXPECT_THROW(EncodePixels(Plain, Out), GIFException);

    // Encoding kind 1 picks the run-length encoder.
    Plain.Pixels = {3, 3, 3, 3};
    Image.EncodingKind = 1;
    Out.Clear();
    EncodePixels(Plain, Out);
    TMemoryStream Direct;
    TRLEEncoder().Encode(Direct, 5, 32, Plain.Pixels.data(), false, 1, 4);
    EXPECT_EQ(StreamBytes(Out), StreamBytes(Direct));

    // A transparent frame's pixels start as its transparent index.
    auto *Control = new TGIFGraphicControlExtension(&Plain);
    Plain.Extensions.AppendItem(Control);
    Control->SetTransparencyFlag(true);
    Control->SetTransparentIndexChecked(7);
    TMemoryStream In;
    LoadBytes(In, std::string("\x05\x00", 2));
    DecodePixels(Plain, In);
    EXPECT_EQ(Plain.Pixels, std::vector<uint8_t>(4, 7));

    // A descriptor beyond the pixel limit is refused before anything is allocated.
    Plain.SetBounds(0, 0, 0, 0);
    Plain.Descriptor[5] = Plain.Descriptor[6] = Plain.Descriptor[7] = Plain.Descriptor[8] = 0xFF;
    In.SetPosition(0);
    EXPECT_THROW(DecodePixels(Plain, In), GIFException);
}

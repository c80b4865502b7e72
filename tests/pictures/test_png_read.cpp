// Reading PNG files: every colour type and depth against libpng, the public test files,
// gamma, transparency, texts, chunk handling and damaged or hostile files.
#include "test_png_support.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QDir>
#include <QFile>

#include <random>

using namespace pngtest;

namespace {

struct TFormat {
    int ColorType, Depth;
};
const TFormat AllFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                              {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

using testfiles::ReadFile;

// Replaces the data of the first chunk called Name (CRC recomputed by JoinChunks).
Bytes WithChunk(const Bytes &File, const std::string &Name, const Bytes &Data)
{
    auto Chunks = SplitChunks(File);
    for (auto &C : Chunks)
        if (C.Name == Name) {
            C.Data = Data;
            break;
        }
    return JoinChunks(Chunks);
}

Bytes InsertBefore(const Bytes &File, const std::string &Before, const TFileChunk &Chunk)
{
    auto Chunks = SplitChunks(File);
    for (size_t I = 0; I < Chunks.size(); ++I)
        if (Chunks[I].Name == Before) {
            Chunks.insert(Chunks.begin() + long(I), Chunk);
            break;
        }
    return JoinChunks(Chunks);
}

Bytes Ihdr(uint32_t W, uint32_t H, uint8_t Depth, uint8_t ColorType, uint8_t Interlace = 0)
{
    return {uint8_t(W >> 24), uint8_t(W >> 16), uint8_t(W >> 8), uint8_t(W), uint8_t(H >> 24), uint8_t(H >> 16),
            uint8_t(H >> 8), uint8_t(H), Depth, ColorType, 0, 0, Interlace};
}

Bytes SmallFile()
{
    return LibpngEncode(RandomSamples(2, 8, 9, 7, 0, 5));
}

} // namespace

// Every colour type and depth, plain and Adam7, including pictures one pixel wide or high,
// decoded pixel for pixel as libpng decodes the same file.
TEST(PngRead, EveryFormatMatchesLibpng)
{
    const std::pair<int, int> Sizes[] = {{1, 1}, {1, 9}, {9, 1}, {5, 3}, {37, 19}};
    unsigned Seed = 1;
    for (const TFormat &F : AllFormats)
        for (int Interlace = 0; Interlace < 2; ++Interlace)
            for (auto [W, H] : Sizes) {
                SCOPED_TRACE(testing::Message() << "type " << F.ColorType << " depth " << F.Depth << " interlace "
                                                << Interlace << " size " << W << "x" << H);
                TSamples S = RandomSamples(F.ColorType, F.Depth, W, H, Interlace, Seed++);
                const Bytes File = LibpngEncode(S);
                const TSamples Reference = LibpngDecode(File);
                TPngPicture Picture;
                Load(Picture, File);
                ExpectSamePixels(Picture, Reference);
                EXPECT_EQ(Picture.InterlaceMethod(), Interlace);
            }
}

// The public test suite, as far as it holds well-formed files.
TEST(PngRead, PublicSuiteMatchesLibpng)
{
    QDir Dir(QStringLiteral(OVIX_TESTDATA_DIR "/png/pngsuite"));
    const QStringList Files = Dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(Files.isEmpty()) << "the public PNG test files are missing from " << qPrintable(Dir.path());
    int Checked = 0;
    for (const QString &Name : Files) {
        SCOPED_TRACE(Name.toStdString());
        const Bytes File = ReadFile(Dir.filePath(Name));
        TSamples Reference;
        try {
            Reference = LibpngDecode(File);
        } catch (const std::runtime_error &) {
            continue;  // damaged on purpose: not a decoding reference
        }
        TPngPicture Picture;
        Load(Picture, File);
        ExpectSamePixels(Picture, Reference);
        ++Checked;
    }
    EXPECT_GT(Checked, 40);
}

TEST(PngRead, TwoBitGreyShowsFourGreys)
{
    for (int Interlace = 0; Interlace < 2; ++Interlace) {
        TSamples S = RandomSamples(0, 2, 4, 2, Interlace, 1);
        for (int X = 0; X < 4; ++X)
            S.At(X, 0, 0) = S.At(X, 1, 0) = uint16_t(X);
        TPngPicture Picture;
        Load(Picture, LibpngEncode(S));
        for (int X = 0; X < 4; ++X)
            EXPECT_EQ(Picture.PixelAt(X, 1), RGB(85 * X, 85 * X, 85 * X)) << "interlace " << Interlace;
    }
}

TEST(PngRead, GammaCorrectsColourAndOnlyBeforeTheImageData)
{
    TSamples S = RandomSamples(2, 8, 16, 16, 0, 3);
    for (uint32_t Gamma : {45455u, 100000u, 80000u}) {
        SCOPED_TRACE(Gamma);
        S.Gamma = Gamma;
        TPngPicture Picture;
        Load(Picture, LibpngEncode(S));
        ExpectSamePixels(Picture, LibpngDecode(LibpngEncode(S)));
    }
    // 0.45455 is practically the identity.
    const auto Near = DisplayGamma(45455);
    for (int I = 0; I < 256; ++I)
        EXPECT_NEAR(Near[size_t(I)], I, 1);

    // After the image data the chunk changes nothing.
    S.Gamma = 0;
    Bytes File = LibpngEncode(S);
    File = InsertBefore(File, "IEND", {"gAMA", {0, 1, 0x86, 0xA0}});
    TPngPicture Picture;
    Load(Picture, File);
    ExpectSamePixels(Picture, LibpngDecode(LibpngEncode(S)));

    // A malformed gAMA chunk is kept but does not blacken the picture.
    File = InsertBefore(LibpngEncode(S), "IDAT", {"gAMA", {0, 1}});
    Load(Picture, File);
    ExpectSamePixels(Picture, LibpngDecode(LibpngEncode(S)));
}

TEST(PngRead, TransparencyKinds)
{
    struct TCase {
        int ColorType, Depth;
        Bytes Trns;
        TPNGTransparencyMode Kind;
    } Cases[] = {
        {3, 8, {255, 255, 0}, ptmBit},
        {3, 8, {0, 128}, ptmPartial},
        {3, 4, {}, ptmNone},
        {0, 8, {0, 7}, ptmBit},
        {2, 8, {0, 1, 0, 2, 0, 3}, ptmBit},
        {2, 8, {}, ptmNone},
        {4, 8, {}, ptmPartial},
        {6, 16, {}, ptmPartial},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << "type " << C.ColorType << " trns " << C.Trns.size());
        TSamples S = RandomSamples(C.ColorType, C.Depth, 4, 4, 0, 9);
        S.Trns = C.Trns;
        TPngPicture Picture;
        Load(Picture, LibpngEncode(S));
        EXPECT_EQ(Picture.TransparencyKind(), C.Kind);
        EXPECT_EQ(Picture.Transparent(), C.Kind != ptmNone);
    }
}

TEST(PngRead, KeyColourNamesThePixelsItMakesTransparent)
{
    // Palette: the first entry whose value is 0.
    TSamples P = RandomSamples(3, 8, 4, 4, 0, 2);
    P.Trns = {255, 255, 0};
    TPngPicture Picture;
    Load(Picture, LibpngEncode(P));
    EXPECT_EQ(Picture.KeyColor(), RGB(P.Palette[2][0], P.Palette[2][1], P.Palette[2][2]));

    // Grey at 2, 8 and 16 bits: the key is the colour the marked samples show.
    for (int Depth : {2, 8, 16}) {
        SCOPED_TRACE(Depth);
        TSamples G = RandomSamples(0, Depth, 4, 4, 0, 4);
        const uint16_t Key = G.At(1, 1, 0);
        G.Trns = {uint8_t(Key >> 8), uint8_t(Key)};
        Load(Picture, LibpngEncode(G));
        EXPECT_EQ(Picture.KeyColor(), Picture.PixelAt(1, 1));
    }
    // Colour at 16 bits: by the high bytes, as the picture stores them.
    TSamples C = RandomSamples(2, 16, 4, 4, 0, 6);
    C.Trns = {uint8_t(C.At(2, 3, 0) >> 8), uint8_t(C.At(2, 3, 0)), uint8_t(C.At(2, 3, 1) >> 8),
              uint8_t(C.At(2, 3, 1)),      uint8_t(C.At(2, 3, 2) >> 8), uint8_t(C.At(2, 3, 2))};
    Load(Picture, LibpngEncode(C));
    EXPECT_EQ(Picture.KeyColor(), Picture.PixelAt(2, 3));
}

TEST(PngRead, TextsAndOtherChunks)
{
    TSamples S = RandomSamples(2, 8, 3, 3, 0, 1);
    S.Texts = {{"Title", "plain text", false}, {"Comment", std::string(5000, 'z') + "end", true}};
    Bytes File = LibpngEncode(S);
    File = InsertBefore(File, "IDAT", {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x12, 1}});
    File = InsertBefore(File, "IDAT", {"tIME", {0x07, 0xD5, 12, 31, 23, 59, 58}});
    File = InsertBefore(File, "IDAT", {"cHRM", Bytes(32, 1)});
    File = InsertBefore(File, "IDAT", {"prVt", {1, 2, 3}});
    TPngPicture Picture;
    Load(Picture, File);

    auto *Text = Picture.Chunks().ItemFromClass<TChunktEXt>();
    ASSERT_TRUE(Text);
    EXPECT_EQ(Text->Keyword, "Title");
    EXPECT_EQ(Text->Text, "plain text");
    auto *ZText = Picture.Chunks().ItemFromClass<TChunkzTXt>();
    ASSERT_TRUE(ZText);
    EXPECT_EQ(ZText->Keyword, "Comment");
    EXPECT_EQ(ZText->Text, std::string(5000, 'z') + "end");
    auto *Phys = Picture.Chunks().ItemFromClass<TChunkpHYs>();
    ASSERT_TRUE(Phys);
    EXPECT_EQ(Phys->PPUnitX, 2835u);
    EXPECT_EQ(Phys->PPUnitY, 2834u);
    EXPECT_EQ(Phys->UnitType, 1);
    auto *Time = Picture.Chunks().ItemFromClass<TChunktIME>();
    ASSERT_TRUE(Time);
    EXPECT_EQ(Time->Year, 2005);
    EXPECT_EQ(Time->Second, 58);

    // cHRM is dropped; the unknown ancillary chunk is kept and written back unchanged.
    std::vector<std::string> Names;
    for (int I = 0; I < Picture.Chunks().Count(); ++I)
        Names.push_back(Picture.Chunks().GetItem(I)->Name());
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "cHRM"), 0);
    const Bytes Saved = Save(Picture);
    bool Found = false;
    for (const TFileChunk &C : SplitChunks(Saved))
        if (C.Name == "prVt") {
            Found = true;
            EXPECT_EQ(C.Data, (Bytes{1, 2, 3}));
        }
    EXPECT_TRUE(Found);
    // libpng reads our texts back.
    const TSamples Back = LibpngDecode(Saved);
    ASSERT_EQ(Back.Texts.size(), 2u);
    EXPECT_EQ(Back.Texts[1].Text, ZText->Text);
    EXPECT_TRUE(Back.Texts[1].Compressed);
}

TEST(PngRead, CompressedTextThatDoesNotInflateIsEmpty)
{
    Bytes File = InsertBefore(SmallFile(), "IDAT", {"zTXt", {'k', 0, 0, 1, 2, 3, 4, 5}});
    TPngPicture Picture;
    Load(Picture, File);
    auto *ZText = Picture.Chunks().ItemFromClass<TChunkzTXt>();
    ASSERT_TRUE(ZText);
    EXPECT_EQ(ZText->Keyword, "k");
    EXPECT_TRUE(ZText->Text.empty());
}

// Image data split over many IDAT chunks decodes as one stream, a chunk longer than the
// 65535-byte reading piece is checked over its whole length, and any bad CRC is found.
TEST(PngRead, ImageDataOverSeveralChunks)
{
    TSamples S = RandomSamples(6, 8, 150, 130, 0, 11);  // incompressible: ~78 KB of data
    for (int IdatSize : {100, 65535, 200000}) {
        SCOPED_TRACE(IdatSize);
        S.IdatSize = IdatSize;
        const Bytes File = LibpngEncode(S);
        TPngPicture Picture;
        Load(Picture, File);
        ExpectSamePixels(Picture, LibpngDecode(File));

        auto Chunks = SplitChunks(File);
        for (size_t I = 0; I < Chunks.size(); ++I)
            if (Chunks[I].Name == "IDAT") {
                Bytes Bad = JoinChunks(Chunks);
                size_t At = 8;
                for (size_t J = 0; J < I; ++J)
                    At += 12 + Chunks[J].Data.size();
                Bad[At + 8 + Chunks[I].Data.size()] ^= 0x01;  // first CRC byte
                EXPECT_THROW(Load(Picture, Bad), EPngInvalidCRC) << "IDAT chunk at " << I;
            }
    }
}

TEST(PngRead, RowsEndingBeforeTheLongChunkDoes)
{
    // One stored deflate block ends inside the first 65535 bytes; the Adler sum lies beyond.
    const int W = 76, H = 851;  // (W + 1) * H = 65527 filtered bytes
    Bytes Raw;
    std::mt19937 Rng(3);
    for (int Y = 0; Y < H; ++Y) {
        Raw.push_back(0);
        for (int X = 0; X < W; ++X)
            Raw.push_back(uint8_t(Rng()));
    }
    Bytes Z = {0x78, 0x01, 0x01, uint8_t(Raw.size()), uint8_t(Raw.size() >> 8), uint8_t(~Raw.size()),
               uint8_t(~Raw.size() >> 8)};
    Z.insert(Z.end(), Raw.begin(), Raw.end());
    const uLong Adler = adler32(adler32(0, nullptr, 0), Raw.data(), uInt(Raw.size()));
    Z.insert(Z.end(), {uint8_t(Adler >> 24), uint8_t(Adler >> 16), uint8_t(Adler >> 8), uint8_t(Adler)});
    ASSERT_GT(Z.size(), 65535u);
    const Bytes File = JoinChunks({{"IHDR", Ihdr(W, H, 8, 0)}, {"IDAT", Z}, {"IEND", {}}});
    TPngPicture Picture;
    ASSERT_NO_THROW(Load(Picture, File));
    ExpectSamePixels(Picture, LibpngDecode(File));
}

TEST(PngRead, CompressedDataEndingEarlyLeavesRowsZero)
{
    // The stream holds two of four rows; the rest stay zero without an error.
    const Bytes Rows = {0, 10, 20, 0, 30, 40};
    const Bytes File = JoinChunks({{"IHDR", Ihdr(2, 4, 8, 0)}, {"IDAT", Deflate(Rows)}, {"IEND", {}}});
    TPngPicture Picture;
    ASSERT_NO_THROW(Load(Picture, File));
    EXPECT_EQ(Picture.RowAddress(1)[1], 40);
    EXPECT_EQ(Picture.RowAddress(2)[0], 0);
    EXPECT_EQ(Picture.RowAddress(3)[1], 0);
}

TEST(PngRead, DamagedAndHostileFiles)
{
    const Bytes Good = SmallFile();
    const auto Chunks = SplitChunks(Good);
    Bytes IdatData;
    for (const auto &C : Chunks)
        if (C.Name == "IDAT")
            IdatData = C.Data;
    const Bytes Bomb = Deflate(Bytes(size_t(PngMaxTextSize) + 1000, 'A'));
    Bytes BombChunk = {'b', 'o', 'm', 'b', 0, 0};
    BombChunk.insert(BombChunk.end(), Bomb.begin(), Bomb.end());
    Bytes BadSignature = Good;
    BadSignature[1] = 'Q';
    Bytes BadCrc = Good;
    BadCrc[8 + 8 + 13] ^= 0x40;  // IHDR CRC
    Bytes HugeChunk = Good;
    {
        // A tEXt chunk that says it is 2 GB long.
        Bytes Head = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 0, 'b'};
        HugeChunk.insert(HugeChunk.begin() + 33, Head.begin(), Head.end());
    }
    Bytes Truncated = IdatData;
    Truncated.resize(Truncated.size() / 3);
    Bytes Garbage = IdatData;
    for (size_t I = 2; I < Garbage.size(); ++I)
        Garbage[I] = uint8_t(I * 37);

    struct TCase {
        const char *Name;
        Bytes File;
        const std::type_info &Expected;
    } Cases[] = {
        {"signature", BadSignature, typeid(EPNGInvalidFileHeader)},
        {"empty", {}, typeid(EPNGInvalidFileHeader)},
        {"IHDR not first", JoinChunks({{"tEXt", {'a', 0, 'b'}}, Chunks[0], Chunks[1], {"IEND", {}}}), typeid(EPNGIHDRNotFirst)},
        {"bad CRC", BadCrc, typeid(EPngInvalidCRC)},
        {"short IHDR", JoinChunks({{"IHDR", {0, 0, 0, 1}}, {"IEND", {}}}), typeid(EPngInvalidIHDR)},
        {"width 65536", JoinChunks({{"IHDR", Ihdr(65536, 1, 8, 0)}, {"IEND", {}}}), typeid(EPNGSizeExceeds)},
        {"65535 squared", JoinChunks({{"IHDR", Ihdr(65535, 65535, 16, 6)}, {"IEND", {}}}), typeid(EPNGSizeExceeds)},
        {"zero width", JoinChunks({{"IHDR", Ihdr(0, 5, 8, 0)}, {"IEND", {}}}), typeid(EPngInvalidIHDR)},
        {"colour type 2 depth 4", JoinChunks({{"IHDR", Ihdr(4, 4, 4, 2)}, {"IEND", {}}}), typeid(EPngInvalidIHDR)},
        {"colour type 5", JoinChunks({{"IHDR", Ihdr(4, 4, 8, 5)}, {"IEND", {}}}), typeid(EPngInvalidIHDR)},
        {"compression 1", JoinChunks({{"IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 1, 0, 0}}, {"IEND", {}}}), typeid(EPNGUnknownCompression)},
        {"interlace 2", JoinChunks({{"IHDR", Ihdr(1, 1, 8, 0, 2)}, {"IEND", {}}}), typeid(EPNGUnknownInterlace)},
        {"second IHDR", JoinChunks({Chunks[0], Chunks[0], Chunks[1], {"IEND", {}}}), typeid(EPngInvalidIHDR)},
        {"no IDAT", JoinChunks({Chunks[0], {"IEND", {}}}), typeid(EPNGNoImageData)},
        {"unknown critical", InsertBefore(Good, "IDAT", {"CRIT", {1}}), typeid(EPNGUnknownCriticalChunk)},
        {"palette of 4 bytes", JoinChunks({{"IHDR", Ihdr(1, 1, 8, 3)}, {"PLTE", {1, 2, 3, 4}}, {"IDAT", Deflate({0, 0})}, {"IEND", {}}}), typeid(EPNGInvalidPalette)},
        {"palette of 257", JoinChunks({{"IHDR", Ihdr(1, 1, 8, 3)}, {"PLTE", Bytes(771, 1)}, {"IDAT", Deflate({0, 0})}, {"IEND", {}}}), typeid(EPNGInvalidPalette)},
        {"tRNS of 257", InsertBefore(Good, "IDAT", {"tRNS", Bytes(257, 1)}), typeid(EPNGInvalidPalette)},
        {"zTXt bomb", InsertBefore(Good, "IDAT", {"zTXt", BombChunk}), typeid(EPNGZLIBError)},
        {"2 GB chunk", HugeChunk, typeid(EPngUnexpectedEnd)},
        {"missing image parts", WithChunk(Good, "IDAT", Truncated), typeid(EPNGMissingMultipleIDAT)},
        {"bad compressed data", WithChunk(Good, "IDAT", Garbage), typeid(EPNGZLIBError)},
    };
    for (const TCase &C : Cases) {
        TPngPicture Picture;
        try {
            Load(Picture, C.File);
            ADD_FAILURE() << C.Name << ": loaded";
        } catch (const Exception &E) {
            EXPECT_EQ(typeid(E), C.Expected) << C.Name << ": " << E.what();
        }
    }
    // A file that ends after its image data is the picture it holds, marked.
    TPngPicture NoEnd;
    Load(NoEnd, Bytes(Good.begin(), Good.end() - 12));
    EXPECT_TRUE(NoEnd.LoadFacts.Incomplete);
    EXPECT_FALSE(NoEnd.Empty());
}

TEST(PngRead, ExceptionTexts)
{
    TPngPicture Picture;
    try {
        Load(Picture, JoinChunks({{"IHDR", Ihdr(65536, 1, 8, 0)}}));
        FAIL();
    } catch (const EPNGSizeExceeds &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("This \"Portable Network Graphics\" image is not supported because "
                                              "either it's width or height exceeds the maximum size, which is 65535 "
                                              "pixels length."));
    }
    try {
        Load(Picture, JoinChunks({{"gAMA", {0, 0, 0, 1}}}));
        FAIL();
    } catch (const EPNGIHDRNotFirst &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("This \"Portable Network Graphics\" image is not supported or it might "
                                              "be invalid.\r\n(IHDR chunk is not the first)"));
        EXPECT_TRUE(Picture.Empty());  // refused before any picture was made
    }
    try {
        Load(Picture, WithChunk(SmallFile(), "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}));
        FAIL();
    } catch (const EPNGZLIBError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Could not decompress the image because it contains invalid compressed "
                                              "data.\r\n Description: data error (-3)"));
    }
    TPngPicture Empty;
    EXPECT_THROW(Empty.HeaderChunk(), EPNGHeaderNotPresent);
}

TEST(PngRead, WidthOf65535IsAccepted)
{
    TSamples S = RandomSamples(0, 1, 65535, 1, 0, 8);
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    EXPECT_EQ(Picture.Width(), 65535);
    ExpectSamePixels(Picture, S);
}

// Every cut of a small file before its image data fails with the format's own exception; a
// cut inside or after it loads the rows that came, marked incomplete. Files whose bytes were
// changed at random (CRCs repaired, so the damage reaches the decoder) fail cleanly.
TEST(PngRead, TruncatedAndMutatedFilesFailCleanly)
{
    TSamples S = RandomSamples(3, 4, 13, 9, 1, 21);
    S.Trns = {0, 100, 255};
    S.Texts = {{"a", "bcd", true}};
    const Bytes Good = LibpngEncode(S);
    const std::string Text(Good.begin(), Good.end());
    const size_t ImageData = Text.find("IDAT") + 4;
    for (size_t Cut = 0; Cut < Good.size(); ++Cut) {
        TPngPicture Picture;
        try {
            Load(Picture, Bytes(Good.begin(), Good.begin() + long(Cut)));
            EXPECT_GE(Cut, ImageData) << "cut at " << Cut << " loaded";
            EXPECT_TRUE(Picture.LoadFacts.Incomplete) << Cut;
            EXPECT_EQ(Picture.Width(), 13);
            EXPECT_EQ(Picture.Height(), 9);
        } catch (const EPNGInvalidFileHeader &) {
            EXPECT_LT(Cut, 8u);
        } catch (const EPngUnexpectedEnd &) {
            EXPECT_LT(Cut, ImageData) << Cut;
        }
    }

    std::mt19937 Rng(77);
    const auto Chunks = SplitChunks(Good);
    int Loaded = 0, Refused = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        auto Mutated = Chunks;
        auto &C = Mutated[Rng() % Mutated.size()];
        if (C.Data.empty())
            continue;
        for (int K = 0; K < 1 + int(Rng() % 3); ++K)
            C.Data[Rng() % C.Data.size()] = uint8_t(Rng());
        TPngPicture Picture;
        try {
            Load(Picture, JoinChunks(Mutated));
            ++Loaded;
            TBitmap Bitmap;
            Bitmap.Assign(Picture);
        } catch (const Exception &) {
            ++Refused;
        }
    }
    EXPECT_GT(Loaded + Refused, 2000);
}

// Writing PNG files: round trips through libpng, the default settings, filter choice and
// IDAT sizes.
#include "test_png_support.h"

#include <gtest/gtest.h>

using namespace pngtest;

namespace {

// The filter type of each row of a non-interlaced file we wrote.
std::vector<int> RowFilters(const Bytes &File, int Height, int RowBytes)
{
    Bytes Data;
    for (const TFileChunk &C : SplitChunks(File))
        if (C.Name == "IDAT")
            Data.insert(Data.end(), C.Data.begin(), C.Data.end());
    const Bytes Raw = Inflate(Data);
    EXPECT_EQ(Raw.size(), size_t(Height) * (RowBytes + 1));
    std::vector<int> Filters;
    for (int Y = 0; Y < Height && size_t(Y) * (RowBytes + 1) < Raw.size(); ++Y)
        Filters.push_back(Raw[size_t(Y) * (RowBytes + 1)]);
    return Filters;
}

} // namespace

// Load a libpng file, save it, and libpng reads back the samples it wrote: every colour type
// and depth, 16-bit samples included, plain and Adam7, with the interlace of the source.
TEST(PngWrite, EveryFormatRoundTrips)
{
    const std::pair<int, int> Formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    unsigned Seed = 100;
    for (auto [ColorType, Depth] : Formats)
        for (int Interlace = 0; Interlace < 2; ++Interlace)
            for (auto [W, H] : {std::pair{1, 5}, std::pair{23, 11}}) {
                SCOPED_TRACE(testing::Message() << "type " << ColorType << " depth " << Depth << " interlace "
                                                << Interlace << " size " << W << "x" << H);
                TSamples S = RandomSamples(ColorType, Depth, W, H, Interlace, Seed++);
                // 16-bit alpha is kept to 8 bits: use values that survive that.
                if (Depth == 16 && (ColorType == 4 || ColorType == 6))
                    for (int Y = 0; Y < H; ++Y)
                        for (int X = 0; X < W; ++X) {
                            uint16_t &A = S.At(X, Y, S.Channels() - 1);
                            A = uint16_t((A >> 8) * 257);
                        }
                TPngPicture Picture;
                Load(Picture, LibpngEncode(S));
                const TSamples Back = LibpngDecode(Save(Picture));
                EXPECT_EQ(Back.Interlace, Interlace);
                if (Depth == 2) {
                    // Written with 4-bit samples that show the same colours.
                    EXPECT_EQ(Back.Depth, 4);
                    for (size_t I = 0; I < S.Values.size(); ++I)
                        ASSERT_EQ(Back.Values[I], ColorType == 0 ? S.Values[I] * 5 : S.Values[I]) << I;
                } else {
                    EXPECT_EQ(Back.Depth, Depth);
                    EXPECT_EQ(Back.Values, S.Values);
                }
                if (ColorType == 3) {
                    for (size_t I = 0; I < S.Palette.size(); ++I)
                        EXPECT_EQ(Back.Palette[I], S.Palette[I]);
                }
            }
}

TEST(PngWrite, SixteenBitOpaqueStaysOpaque)
{
    TSamples S = RandomSamples(6, 16, 4, 4, 0, 5);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 4; ++X)
            S.At(X, Y, 3) = 65535;
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    const TSamples Back = LibpngDecode(Save(Picture));
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 4; ++X)
            EXPECT_EQ(Back.At(X, Y, 3), 65535);
}

TEST(PngWrite, InterlaceCanBeSwitched)
{
    TSamples S = RandomSamples(2, 8, 17, 9, 0, 12);
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    Picture.SetInterlaceMethod(1);
    TSamples Back = LibpngDecode(Save(Picture));
    EXPECT_EQ(Back.Interlace, 1);
    EXPECT_EQ(Back.Values, S.Values);
    Picture.SetInterlaceMethod(0);
    Back = LibpngDecode(Save(Picture));
    EXPECT_EQ(Back.Interlace, 0);
    EXPECT_EQ(Back.Values, S.Values);
}

TEST(PngWrite, DefaultSettings)
{
    TPngPicture Picture;
    EXPECT_EQ(Picture.Filters(), TFilters{pfSub});
    EXPECT_EQ(Picture.CompressionLevel(), 7);
    EXPECT_EQ(Picture.MaxIdatSize(), 65535);
    Picture.SetMaxIdatSize(1000);
    EXPECT_EQ(Picture.MaxIdatSize(), 65535);
    Picture.SetMaxIdatSize(70000);
    EXPECT_EQ(Picture.MaxIdatSize(), 70000);
    Picture.SetMaxIdatSize(0);

    // Incompressible data: IDAT chunks of 65535 bytes but the last, every row filtered Sub,
    // and a zlib header of the higher levels.
    TSamples S = RandomSamples(2, 8, 300, 300, 0, 4);
    Load(Picture, LibpngEncode(S));
    const Bytes File = Save(Picture);
    std::vector<size_t> Sizes;
    for (const TFileChunk &C : SplitChunks(File))
        if (C.Name == "IDAT")
            Sizes.push_back(C.Data.size());
    ASSERT_GE(Sizes.size(), 4u);
    for (size_t I = 0; I + 1 < Sizes.size(); ++I)
        EXPECT_EQ(Sizes[I], 65535u);
    EXPECT_LE(Sizes.back(), 65535u);
    EXPECT_EQ(SplitChunks(File)[1].Data[1] >> 6, 3);  // FLEVEL of levels 7 to 9
    for (int Filter : RowFilters(File, 300, 900))
        ASSERT_EQ(Filter, 1);
    EXPECT_EQ(LibpngDecode(File).Values, S.Values);
}

TEST(PngWrite, FilterChoiceByScore)
{
    // Rows worked out by hand: row 0 scores Sub 4 and Paeth 4 (Sub wins the tie), row 1 after
    // it scores Up 2 and the others 0; a first row 1, 50, 3, 200, 7, 90 scores 0 everywhere and
    // gets no filter.
    TSamples S;
    S.Width = 6;
    S.Height = 3;
    S.ColorType = 0;
    S.Depth = 8;
    S.Values = {10, 20, 30, 40, 50, 60, 10, 20, 15, 40, 5, 60, 1, 50, 3, 200, 7, 90};
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    Picture.SetFilters({pfNone, pfSub, pfUp, pfAverage, pfPaeth});
    Bytes File = Save(Picture);
    EXPECT_EQ(RowFilters(File, 3, 6)[0], 1);
    EXPECT_EQ(RowFilters(File, 3, 6)[1], 2);
    EXPECT_EQ(LibpngDecode(File).Values, S.Values);

    S.Height = 1;
    S.Values = {1, 50, 3, 200, 7, 90};
    Load(Picture, LibpngEncode(S));
    Picture.SetFilters({pfSub, pfUp, pfAverage, pfPaeth});
    EXPECT_EQ(RowFilters(Save(Picture), 1, 6), std::vector<int>{0});

    // A set of one filter uses it on every row; an empty set and {None} use none.
    S.Height = 3;
    S.Values = {10, 20, 30, 40, 50, 60, 10, 20, 15, 40, 5, 60, 1, 50, 3, 200, 7, 90};
    Load(Picture, LibpngEncode(S));
    for (int F = 0; F < 5; ++F) {
        Picture.SetFilters({TFilter(F)});
        File = Save(Picture);
        EXPECT_EQ(RowFilters(File, 3, 6), std::vector<int>(3, F));
        EXPECT_EQ(LibpngDecode(File).Values, S.Values) << "filter " << F;
    }
    Picture.SetFilters({});
    EXPECT_EQ(RowFilters(Save(Picture), 3, 6), std::vector<int>(3, 0));
}

TEST(PngWrite, GammaIsUndoneOnSave)
{
    TSamples S = RandomSamples(3, 8, 8, 8, 0, 9);
    for (int I = 0; I < 256; ++I)
        S.Palette[size_t(I)] = {uint8_t(I), uint8_t(255 - I), uint8_t(I / 2)};
    S.Gamma = 45455;  // nearly the identity, so the inverse table loses nothing
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    const TSamples Back = LibpngDecode(Save(Picture));
    EXPECT_EQ(Back.Gamma, 45455u);
    EXPECT_EQ(Back.Palette, S.Palette);
    EXPECT_EQ(Back.Values, S.Values);
}

TEST(PngWrite, CopyKeepsChunksAndPixels)
{
    TSamples S = RandomSamples(4, 16, 7, 5, 1, 3);
    S.Texts = {{"Author", "someone", false}, {"Note", "compressed", true}};
    TPngPicture Source;
    Load(Source, LibpngEncode(S));
    Source.SetCompressionLevel(2);
    Source.SetFilters({pfPaeth});
    TPngPicture Copy;
    Copy.Assign(Source);
    EXPECT_EQ(Copy.CompressionLevel(), 2);
    EXPECT_EQ(Copy.Filters(), TFilters{pfPaeth});
    EXPECT_EQ(Copy.InterlaceMethod(), 1);
    EXPECT_EQ(ChunkNames(Save(Copy)), ChunkNames(Save(Source)));
    ExpectSamePixels(Copy, LibpngDecode(Save(Source)));
    EXPECT_EQ(LibpngDecode(Save(Copy)).Texts.size(), 2u);

    TPngPicture Other;
    static_cast<TGraphic &>(Other).Assign(Source);
    EXPECT_EQ(Other.Width(), 7);
    Copy.Assign(nullptr);
    EXPECT_TRUE(Copy.Empty());
}

TEST(PngWrite, ChunkAssignNeedsTheSameClass)
{
    TPngPicture Picture;
    Load(Picture, LibpngEncode(RandomSamples(3, 8, 2, 2, 0, 1)));
    TChunkIHDR Header(&Picture);
    TChunkPLTE Palette(&Picture);
    TChunkgAMA Gamma(&Picture);
    TChunktEXt Text(&Picture);
    EXPECT_THROW(Header.Assign(Text), EPngError);
    EXPECT_THROW(Palette.Assign(Text), EPngError);
    EXPECT_THROW(Gamma.Assign(Text), EPngError);
    EXPECT_THROW(Picture.Chunks().ItemFromClass<TChunkPLTE>()->EntryColor(256), EPngError);
}

TEST(PngWrite, EmptyPictureIsNotSaved)
{
    TPngPicture Picture;
    TMemoryStream Stream;
    EXPECT_THROW(Picture.SaveToStream(Stream), EPNGHeaderNotPresent);
    EXPECT_EQ(Stream.GetSize(), 0);
}

TEST(PngWrite, EmptyCompressedTextIsWrittenAsOneSpace)
{
    TSamples S = RandomSamples(0, 8, 2, 2, 0, 1);
    S.Texts = {{"Empty", "x", true}};
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    Picture.Chunks().ItemFromClass<TChunkzTXt>()->Text.clear();
    const TSamples Back = LibpngDecode(Save(Picture));
    ASSERT_EQ(Back.Texts.size(), 1u);
    EXPECT_EQ(Back.Texts[0].Text, " ");
}

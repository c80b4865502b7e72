// TPngPicture basics: the CRC, the chunk list and the chunk classes made for each name.
#include "test_png_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace pngtest;

TEST(Png, CrcMatchesTheStandardOne)
{
    const Bytes Data = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(UpdateCrc(0xFFFFFFFFu, Data.data(), Data.size()) ^ 0xFFFFFFFFu, 0xAE426082u);
    Bytes Long(1000);
    for (size_t I = 0; I < Long.size(); ++I)
        Long[I] = uint8_t(I * 7);
    EXPECT_EQ(UpdateCrc(0xFFFFFFFFu, Long.data(), Long.size()) ^ 0xFFFFFFFFu, crc32(0, Long.data(), uInt(Long.size())));
}

TEST(Png, PointerListBounds)
{
    TPngPicture Picture;
    TPNGPointerList List(&Picture);
    TChunkIEND A(&Picture), B(&Picture);
    List.Add(&A);
    List.Add(&B);
    EXPECT_EQ(List.GetItem(1), &B);
    EXPECT_EQ(List.GetItem(2), nullptr);
    EXPECT_EQ(List.GetItem(-1), nullptr);
    List.SetItem(5, &A);  // ignored
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Remove(&A), &A);
    EXPECT_EQ(List.Remove(&A), nullptr);
    EXPECT_EQ(List.GetItem(0), &B);
    List.SetCount(3);
    EXPECT_EQ(List.GetItem(2), nullptr);
}

TEST(Png, ChunkClassesByName)
{
    TSamples S = RandomSamples(3, 8, 2, 2, 0, 1);
    S.Trns = {0};
    S.Gamma = 45455;
    S.Texts = {{"a", "b", false}, {"c", "d", true}};
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    EXPECT_TRUE(Picture.HasHeaderChunk());
    std::vector<std::string> Names;
    for (int I = 0; I < Picture.Chunks().Count(); ++I) {
        TChunk *C = Picture.Chunks().GetItem(I);
        Names.push_back(C->Name());
        EXPECT_EQ(C->Name(), C->ClassChunkName());  // each of these has its own class
    }
    EXPECT_EQ(Names, (std::vector<std::string>{"IHDR", "gAMA", "PLTE", "tRNS", "tEXt", "zTXt", "IDAT", "IEND"}));
    EXPECT_TRUE(Picture.Chunks().ItemFromClass<TChunkgAMA>());
    EXPECT_EQ(Picture.Chunks().ItemFromClass<TChunkgAMA>()->Gamma(), 45455u);
    int RowBytes = -1, Unit = -1;
    Picture.RowGeometry(RowBytes, Unit);
    EXPECT_EQ(RowBytes, 2);
    EXPECT_EQ(Unit, 1);
    Picture.ClearContent();
    EXPECT_TRUE(Picture.Empty());
    Picture.RowGeometry(RowBytes, Unit);
    EXPECT_EQ(RowBytes, 0);
    EXPECT_EQ(Unit, 0);
    EXPECT_EQ(Picture.Width(), 0);
}

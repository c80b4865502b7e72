// IPTC datasets of the Photoshop APP13 segment.
#include "pictures/exif/ExifReader.h"
#include "pictures/exif/IptcData.h"
#include "test_exif_support.h"

#include <gtest/gtest.h>

using namespace exiftest;

namespace {

TIPTCdata Parsed(const std::vector<std::tuple<int, int, std::string>> &Datasets)
{
    TIPTCdata Iptc(nullptr);
    Iptc.Parse(IptcSegment(Datasets));
    return Iptc;
}

} // namespace

TEST(Iptc, DatasetsBecomeEntries)
{
    const TIPTCdata Iptc = Parsed({{2, 0, "\x00\x02"},
                                   {2, 5, "Harbour"},
                                   {2, 25, "a"},
                                   {2, 120, "A caption"},
                                   {2, 25, "b"},
                                   {2, 25, "A"},
                                   {1, 90, "\x1B%G"},
                                   {8, 10, "xy"},
                                   {8, 11, "zz"},
                                   {2, 201, "own"},
                                   {2, 90, WideToAnsi(QStringLiteral("杭州"))}});
    EXPECT_EQ(Iptc.GetValue("ObjectName", "-"), "Harbour");
    EXPECT_EQ(Iptc.GetValue("keywords", "-"), "a,b"); // one entry, repeated keyword kept once
    EXPECT_EQ(Iptc.GetValue("ImageCaption", "-"), "A caption");
    EXPECT_EQ(Iptc.GetValue("Subfile", "-"), "xy");
    EXPECT_EQ(Iptc.GetValue("Custom_11", "-"), "zz"); // record 8, not in the table
    EXPECT_EQ(Iptc.GetValue("Custom_201", "-"), "own");
    EXPECT_EQ(Iptc.GetValue("City", "-"), "杭州"); // text in the ANSI code page
    EXPECT_EQ(Iptc.GetValue("Missing", "-"), "-");
    // The record version is a dataset 0 and so an empty entry; record 1 is skipped.
    EXPECT_EQ(Iptc.LookUpIndex("Custom_0"), -1);
    EXPECT_EQ(Iptc.LookUpIndex("Custom_90"), -1);
    EXPECT_EQ(Iptc.GetTagCount(), 7);

    const TTagEntry Custom = Iptc.GetTag(Iptc.LookUpIndex("Custom_11"));
    EXPECT_EQ(Custom.RecordNumber, 8);
    EXPECT_EQ(Custom.Tag, 11);
    EXPECT_EQ(Custom.Size, 64);
    EXPECT_EQ(Custom.Description, "Custom_11");
    const TTagEntry Name = Iptc.GetTag(Iptc.LookUpIndex("ObjectName"));
    EXPECT_EQ(Name.Description, "Object name");
    EXPECT_EQ(Name.Size, 64);
    EXPECT_EQ(Iptc.GetTag(99).Tag, 0);
}

// IPTC texts read as the EXIF panel reads EXIF texts: UTF-8 where they are, else GBK.
TEST(Iptc, TextsAreDecodedAsExifTexts)
{
    const TIPTCdata Iptc = Parsed({{2, 80, "Kamera\xC3\x9F"}, {2, 90, WideToAnsi(QStringLiteral("杭州"))}});
    EXPECT_EQ(Iptc.GetValue("ByLine", "-"), QStringLiteral("Kameraß"));
    EXPECT_EQ(Iptc.GetValue("City", "-"), QStringLiteral("杭州"));
}

TEST(Iptc, KeywordsWithBlanksStayWhole)
{
    const TIPTCdata Iptc = Parsed({{2, 25, "New York"}, {2, 25, "new york"}, {2, 25, "trip"}, {2, 20, "Sport"}});
    EXPECT_EQ(Iptc.GetValue("Keywords", ""), "\"New York\",trip");
    EXPECT_EQ(Iptc.GetValue("SuppCategory", ""), "Sport");

    EXPECT_EQ(MergeCommaText("", "a, b ,,c"), "a,b,c");
    EXPECT_EQ(MergeCommaText("a,\"b c\"", "B C,d"), "a,\"b c\",d");
    EXPECT_EQ(MergeCommaText("a", "\"x,y\""), "a,\"x,y\"");
    EXPECT_EQ(MergeCommaText("a", ""), "a");
}

TEST(Iptc, WithoutMarkerOrDatasets)
{
    // No "Photoshop 3.0": the search for the first dataset starts at position 13.
    ExifBytes Bare = ExifBytes(13, 'x') + ExifBytes("\x1C\x02\x05\x00\x03" "abc", 8);
    TIPTCdata Iptc(nullptr);
    Iptc.Parse(Bare);
    EXPECT_EQ(Iptc.GetValue("ObjectName", ""), "abc");
    Iptc.Parse(ExifBytes(11, 'x') + ExifBytes("\x1C\x02\x05\x00\x03" "abc", 8)); // marker before position 13
    EXPECT_FALSE(Iptc.HasData());
    Iptc.Parse("Photoshop 3.0\0 no datasets \x1C\x03");
    EXPECT_FALSE(Iptc.HasData());
    Iptc.Parse("");
    EXPECT_FALSE(Iptc.HasData());

    // A length past the end takes what is there.
    Iptc.Parse(ExifBytes("Photoshop 3.0\0\x1C\x02\x05\x10\x00" "abcdef", 25));
    EXPECT_EQ(Iptc.GetValue("ObjectName", ""), "abcdef");
}

TEST(Iptc, EditingByName)
{
    TIPTCdata Iptc(nullptr);
    EXPECT_EQ(Iptc.SetValue("NoSuchName", "x"), -1);
    EXPECT_EQ(Iptc.AddOrSet("NoSuchName", "x"), -1);
    EXPECT_FALSE(Iptc.HasData());

    EXPECT_EQ(Iptc.SetValue("city", "Paris"), 0);
    EXPECT_EQ(Iptc.GetTag(0).Name, "City");
    EXPECT_EQ(Iptc.SetValue("City", ""), 0); // an empty value keeps the text
    EXPECT_EQ(Iptc.GetValue("City", ""), "Paris");
    EXPECT_EQ(Iptc.SetValue("City", "Rome"), 0);
    EXPECT_EQ(Iptc.GetValue("City", ""), "Rome");

    EXPECT_EQ(Iptc.SetValue("Keywords", "a,b"), 1);
    EXPECT_EQ(Iptc.SetValue("Keywords", "B,c"), 1);
    EXPECT_EQ(Iptc.GetValue("Keywords", ""), "a,b,c");
    EXPECT_EQ(Iptc.AppendToList("Keywords", ""), 1);
    EXPECT_EQ(Iptc.GetValue("Keywords", ""), "a,b,c");

    Iptc.Remove("CITY");
    EXPECT_EQ(Iptc.LookUpIndex("City"), -1);
    EXPECT_EQ(Iptc.LookUpIndex("Keywords"), 0);
    Iptc.SetTagCount(3);
    EXPECT_EQ(Iptc.GetTagCount(), 3);
    Iptc.Clear();
    EXPECT_FALSE(Iptc.HasData());
}

TEST(Iptc, ReadFileThroughTheReader)
{
    QTemporaryDir Dir;
    const QString File =
        WriteFile(Dir, "iptc.jpg", Jpeg({JfifSegment(), IptcSegment({{2, 5, "Title"}, {2, 25, "k1"}})}));
    TimgData Reader;
    TIPTCdata Iptc(&Reader);
    ASSERT_TRUE(Iptc.ReadFile(File));
    EXPECT_EQ(Iptc.GetValue("ObjectName", ""), "Title");
    EXPECT_EQ(Iptc.GetValue("Keywords", ""), "k1");

    // The reader's own object would be freed by the read: refused.
    ASSERT_TRUE(Reader.IptcInfo);
    EXPECT_FALSE(Reader.IptcInfo->ReadFile(File));

    EXPECT_FALSE(Iptc.ReadFile(WriteFile(Dir, "none.jpg", Jpeg({CommentSegment("c")}))));
    EXPECT_FALSE(Iptc.HasData());
    TIPTCdata Orphan(nullptr);
    EXPECT_FALSE(Orphan.ReadFile(File));
}

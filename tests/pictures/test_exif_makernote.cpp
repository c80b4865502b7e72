// Maker notes: recognition of the maker, directory layouts, value offsets.
#include "pictures/exif/ExifReader.h"
#include "pictures/exif/MakerNote.h"
#include "test_exif_support.h"

#include <gtest/gtest.h>

using namespace exiftest;

namespace {


// Reads a JPEG whose EXIF directory holds the maker note (and the Exif entries).
std::unique_ptr<TimgData> ReadCamera(const TWriter &W, const std::string &Make, const std::string &Model,
                                     std::vector<TEntry> Exif)
{
    static QTemporaryDir Dir;
    const QString File = WriteFile(Dir, "maker.jpg", Jpeg({ExifSegment(W.Tiff(CameraDir(W, Make, Model, Exif)))}));
    auto Reader = std::make_unique<TimgData>();
    EXPECT_TRUE(Reader->ProcessFile(File));
    EXPECT_TRUE(Reader->HasExif());
    return Reader;
}

const TTagEntry *MakerTag(const TImageInfo &Info, int Tag)
{
    for (const TTagEntry &E : Info.Tags)
        if (E.FromMakerNote == 1 && E.Tag == Tag)
            return &E;
    return nullptr;
}

int MakerCount(const TImageInfo &Info)
{
    int N = 0;
    for (const TTagEntry &E : Info.Tags)
        N += E.FromMakerNote;
    return N;
}

// A maker note of a prefix and a directory whose offsets count from the EXIF
// block's TIFF header.
TEntry TiffRelativeNote(const TWriter &W, const ExifBytes &Prefix, const TDir &Dir)
{
    return MakerNoteEntry(
        [W, Prefix, Dir](uint32_t Offset) { return Prefix + W.Layout(Dir, Offset + uint32_t(Prefix.size())); });
}

} // namespace

TEST(MakerNote, EachMakerFindsItsTable)
{
    struct TCase {
        const char *Make;
        ExifBytes Prefix;
        uint16_t ShortTag;
        const char *ShortText; // the value 2 through the row's value list
        uint16_t TextTag;
        const char *Name;
    } Cases[] = {
        {"Canon", "", 8, "2", 6, "ImageType"},
        {"NIKON CORPORATION", "", 4, "2", 130, "Adapter"},
        {"NIKON", ExifBytes("Nikon\0\x01\0", 8), 4, "Monochrome", 8, "Focus"},
        {"OLYMPUS OPTICAL CO.,LTD", ExifBytes("OLYMP\0\x01\0", 8), 513, "HQ", 519, "Firmware"},
        {"CASIO", "", 2, "Normal", 6, "ObjectDistance"},
        {"CASIO COMPUTER CO.,LTD.", ExifBytes("QVC\0\0\0", 6), 8, "Super Fine", 12294, "TimeZone"},
        {"SEIKO EPSON CORP.", ExifBytes("SEIKO\0\x01\0", 8), 513, "2", 522, "Comments"},
        {"SANYO Electric Co.,Ltd.", ExifBytes("SANYO\0\x01\0", 8), 514, "2", 513, "JpegQuality"},
        {"Minolta Co., Ltd.", "", 60001, nullptr, 3584, "PIMdata"},
    };
    for (bool BigEndian : {false, true}) {
        const TWriter W(BigEndian);
        for (const TCase &C : Cases) {
            SCOPED_TRACE(std::string(C.Make) + (BigEndian ? " MM" : " II"));
            const TDir Note{{W.Short(C.ShortTag, {2}), W.Ascii(C.TextTag, "a long text value"),
                             W.Short(60000, {1})}};
            auto Reader = ReadCamera(W, C.Make, "Model", {W.Undefined(36864, "0220"), TiffRelativeNote(W, C.Prefix, Note)});
            const TImageInfo &Info = *Reader->ExifInfo;
            EXPECT_TRUE(Info.HasMakerNote);
            const TTagEntry *Text = MakerTag(Info, C.TextTag);
            ASSERT_NE(Text, nullptr);
            EXPECT_EQ(Text->Name, C.Name);
            EXPECT_EQ(Text->DisplayText, "\"a long text value\"");
            EXPECT_EQ(Text->RawBytes, ExifBytes("a long text value\0", 18));
            if (C.ShortText) {
                const TTagEntry *Short = MakerTag(Info, C.ShortTag);
                ASSERT_NE(Short, nullptr);
                EXPECT_EQ(Short->DisplayText, C.ShortText);
            }
            EXPECT_EQ(MakerTag(Info, 60000), nullptr); // not in the table
        }
    }
}

TEST(MakerNote, UnknownMakerAddsNothing)
{
    const TWriter W(false);
    auto Reader = ReadCamera(W, "PENTAX Corporation", "K10D",
                             {TiffRelativeNote(W, "", TDir{{W.Short(1, {1}), W.Short(9, {1})}})});
    EXPECT_FALSE(Reader->ExifInfo->HasMakerNote);
    EXPECT_EQ(MakerCount(*Reader->ExifInfo), 0);
    EXPECT_GE(Reader->ExifInfo->LookUpTagIndex("MakerNote"), 0);
}

TEST(MakerNote, CanonOwnerSkipRowsAndSettings)
{
    const TWriter W(true);
    const TDir Note{{W.Short(0, {1}), W.Short(1, {10, 20, 30}), W.Short(2, {5}), W.Ascii(9, "Jane Roe"),
                     W.Long(12, 12345678), W.Short(16, {1})}};
    auto Reader = ReadCamera(W, "Canon", "Canon PowerShot", {TiffRelativeNote(W, "", Note)});
    const TImageInfo &Info = *Reader->ExifInfo;
    EXPECT_EQ(MakerCount(Info), 3); // 0, 2 and 16 are skipped
    EXPECT_EQ(MakerTag(Info, 9)->DisplayText, "\"Jane Roe\"");
    EXPECT_EQ(MakerTag(Info, 9)->Name, "OwnerName");
    EXPECT_EQ(MakerTag(Info, 1)->DisplayText, "10, 20, 30"); // the settings keep their element list
    EXPECT_EQ(MakerTag(Info, 12)->DisplayText, "12345678");
}

TEST(MakerNote, NikonWithItsOwnTiffHeader)
{
    // The maker note is Motorola order inside an Intel block; offsets count from
    // the embedded header at byte 10.
    const TWriter W(false), M(true);
    const TDir Note{{M.Short(1, {2}), M.Short(2, {0, 200}), M.Ascii(3, "COLOR"), M.Ascii(9, "Optional"),
                     M.Short(10, {7}), M.Rational(132, {R(18, 1), R(55, 1), R(35, 10), R(56, 10)}),
                     M.Ascii(141, "MODE2"), M.Short(200, {1})}};
    auto Reader = ReadCamera(W, "NIKON CORPORATION", "NIKON D70",
                             {W.Undefined(36864, "0220"),
                              MakerNoteEntry([Note](uint32_t) { return NikonType3MakerNote(Note); })});
    const TImageInfo &Info = *Reader->ExifInfo;
    EXPECT_FALSE(Info.BigEndian); // the block's order is back after the note
    EXPECT_EQ(MakerCount(Info), 6);
    EXPECT_EQ(MakerTag(Info, 1)->Name, "FamilyID"); // the first row is kept like any other
    EXPECT_EQ(MakerTag(Info, 1)->DisplayText, "2");
    EXPECT_EQ(MakerTag(Info, 2)->DisplayText, "0, 200");
    EXPECT_EQ(MakerTag(Info, 3)->DisplayText, "\"COLOR\"");
    EXPECT_EQ(MakerTag(Info, 9)->Name, "AutoFlashMode");
    EXPECT_EQ(MakerTag(Info, 132)->DisplayText, "18.0-55.0(mm)  F3.5-F5.6");
    EXPECT_EQ(MakerTag(Info, 141)->DisplayText, "Mode 2 (Adobe RGB)");
    EXPECT_EQ(MakerTag(Info, 10), nullptr);
    EXPECT_EQ(MakerTag(Info, 200), nullptr);

    // The older notes: "Nikon" and a directory at byte 8, with or without a version.
    const TDir Old{{W.Short(3, {3}), W.Short(6, {5}), W.Ascii(8, "AF-S focus")}};
    for (bool WithVersion : {true, false}) {
        std::vector<TEntry> Exif{TiffRelativeNote(W, ExifBytes("Nikon\0\x01\0", 8), Old)};
        if (WithVersion)
            Exif.insert(Exif.begin(), W.Undefined(36864, "0210"));
        auto OldReader = ReadCamera(W, "NIKON", "E990", Exif);
        const TImageInfo &OldInfo = *OldReader->ExifInfo;
        EXPECT_EQ(MakerTag(OldInfo, 3)->DisplayText, "Vga Fine") << WithVersion;
        EXPECT_EQ(MakerTag(OldInfo, 6)->DisplayText, "ISO100") << WithVersion;
        EXPECT_EQ(MakerTag(OldInfo, 8)->DisplayText, "\"AF-S focus\"") << WithVersion;
    }
}

TEST(MakerNote, FujifilmIsReadInIntelOrderInAMotorolaBlock)
{
    const TWriter W(true), I(false);
    const TDir Note{{I.Undefined(0, "0130"), I.Ascii(4096, "NORMAL "), I.Short(4097, {3}), I.Short(4098, {256}),
                     I.Short(4146, {1})}};
    auto Reader = ReadCamera(W, "FUJIFILM", "FinePix S5000",
                             {MakerNoteEntry([Note](uint32_t) { return FujifilmMakerNote(Note); }),
                              W.Short(40961, {1})});
    const TImageInfo &Info = *Reader->ExifInfo;
    EXPECT_TRUE(Info.HasMakerNote);
    EXPECT_EQ(MakerCount(Info), 3); // the Version row's tag 0 marks an empty entry, 4146 is skipped
    EXPECT_EQ(MakerTag(Info, 4096)->DisplayText, "\"NORMAL \"");
    EXPECT_EQ(MakerTag(Info, 4097)->DisplayText, "Normal");
    EXPECT_EQ(MakerTag(Info, 4098)->DisplayText, "Daylight");
    EXPECT_TRUE(Info.BigEndian);
    EXPECT_EQ(Info.LookUpTagText("ColorSpace"), "sRGB"); // read in the block's order again
}

TEST(MakerNote, OlympusValuesOutsideTheNoteComeFromTheBlock)
{
    // Offset 8 of the TIFF frame is the first directory, whose first value is the
    // Make text's entry; a value pointing there is not inside the note.
    const TWriter W(false);
    auto Note = MakerNoteEntry([W](uint32_t Offset) {
        // Firmware points at the Make text ("OLYMPUS") which the block holds at
        // TIFF offset 8 + 2 + 12 * 3 + 4 = 50.
        TDir Dir{{W.Raw(519, 2, 8, W.U32(50)), W.Short(513, {3})}};
        return ExifBytes("OLYMP\0\x01\0", 8) + W.Layout(Dir, Offset + 8);
    });
    auto Reader = ReadCamera(W, "OLYMPUS", "C5050Z", {Note});
    const TImageInfo &Info = *Reader->ExifInfo;
    EXPECT_EQ(MakerTag(Info, 513)->DisplayText, "SHQ");
    EXPECT_EQ(MakerTag(Info, 519)->DisplayText, "\"OLYMPUS\"");
}

TEST(MakerNote, ShortOrDamagedNotesStayInside)
{
    const TWriter W(false);
    // A directory that claims 100 entries in a note of two.
    auto Claim = MakerNoteEntry([W](uint32_t Offset) {
        ExifBytes B = W.Layout(TDir{{W.Ascii(9, "Jane Roe"), W.Short(8, {7})}}, Offset);
        B.replace(0, 2, W.U16(100));
        return B;
    });
    auto Reader = ReadCamera(W, "Canon", "X", {Claim});
    EXPECT_EQ(MakerCount(*Reader->ExifInfo), 2);

    // Offsets far outside the note and the block give empty values.
    auto Far = MakerNoteEntry([W](uint32_t) {
        return W.Layout(TDir{{W.Raw(9, 2, 40, W.U32(0x7FFFFFF0)), W.Raw(12, 4, 0x40000000, W.U32(3))}}, 0);
    });
    auto FarReader = ReadCamera(W, "Canon", "X", {Far});
    const TImageInfo &Info = *FarReader->ExifInfo;
    ASSERT_NE(MakerTag(Info, 9), nullptr);
    EXPECT_EQ(MakerTag(Info, 9)->DisplayText, "\"\"");
    EXPECT_TRUE(MakerTag(Info, 12)->RawBytes.empty());

    // Notes too short for their directory start.
    for (const char *Make : {"NIKON", "OLYMPUS", "FUJIFILM", "CASIO", "Canon"}) {
        auto Tiny = ReadCamera(W, Make, "X", {W.Undefined(37500, "Nikon")});
        EXPECT_EQ(MakerCount(*Tiny->ExifInfo), 0) << Make;
    }
}

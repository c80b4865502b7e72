// The EXIF reader: JPEG segments, TIFF files, directory walking and hostile blocks.
#include "pictures/exif/ExifReader.h"
#include "pictures/exif/ExifInfoText.h"
#include "pictures/exif/IptcData.h"
#include "platform/rtl/SysUtils.h"
#include "test_exif_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace exiftest;

namespace {


// A Canon-like picture: main, EXIF, interoperability and GPS directories and a
// maker note with the owner's name.
TDir CanonDir(const TWriter &W)
{
    const bool BE = W.BigEndian;
    const TDir Maker{{W.Short(1, {0, 1, 2}), W.Ascii(6, "IMG:EOS 40D JPEG"), W.Ascii(9, "Jane Roe")}};
    TDir Dir = CameraDir(
        W, "Canon", "Canon EOS 40D",
        {
            W.Rational(33434, {R(1, 200)}),
            W.Rational(33437, {R(28, 10)}),
            W.Short(34850, {2}),
            W.Short(34855, {100}),
            W.Undefined(36864, "0220"),
            W.Ascii(36867, "2008:05:06 10:20:30"),
            W.Ascii(36868, "2008:05:06 10:20:31"),
            W.SRational(37380, -1, 3),
            W.Short(37383, {5}),
            W.Short(37385, {16}),
            W.Rational(37386, {R(50, 1)}),
            MakerNoteEntry([BE, Maker](uint32_t Offset) { return CanonMakerNote(BE, Maker, Offset); }),
            W.Undefined(37510, ExifBytes("ASCII\0\0\0Nice day", 16)),
            W.Undefined(40960, "0100"),
            W.Short(40961, {1}),
            W.Long(40962, 3000),
            W.Long(40963, 2000),
            W.SubDir(40965, MakeDir({W.Ascii(1, "R98"), W.Undefined(2, "0100")})),
            W.Rational(41486, {R(3000000, 1000)}),
            W.Rational(41487, {R(3000000, 1000)}),
            W.Short(41488, {2}),
        },
        {W.Short(274, {1}), W.Rational(282, {R(72, 1)}), W.Rational(283, {R(72, 1)}), W.Short(296, {2}),
         W.Ascii(305, "Firmware 1.0.3"), W.Ascii(306, "2008:05:07 11:00:00"), W.Short(531, {2})});
    Dir.Entries.push_back(W.SubDir(34853, MakeDir({
                                              W.Byte(0, {2, 2, 0, 0}),
                                              W.Ascii(1, "N"),
                                              W.Rational(2, {R(35, 1), R(30, 1), R(1530, 100)}),
                                              W.Ascii(3, "E"),
                                              W.Rational(4, {R(139, 1), R(45, 1), R(0, 1)}),
                                              W.Ascii(9, "A"),
                                          })));
    return Dir;
}

int IndexOfTag(const TImageInfo &Info, int Tag, int FromMakerNote = 0)
{
    for (int i = 0; i < Info.TagCount(); ++i)
        if (Info.Tags[size_t(i)].Tag == Tag && Info.Tags[size_t(i)].FromMakerNote == FromMakerNote)
            return i;
    return -1;
}

class ExifReaderFiles : public ::testing::Test {
protected:
    QTemporaryDir Dir;
};

} // namespace

TEST_F(ExifReaderFiles, ReadsAJpegInBothByteOrders)
{
    for (bool BigEndian : {false, true}) {
        SCOPED_TRACE(BigEndian ? "MM" : "II");
        const TWriter W(BigEndian);
        const QString File = WriteFile(Dir, "canon.jpg", Jpeg({JfifSegment(), ExifSegment(W.Tiff(CanonDir(W)))}));
        TimgData Reader;
        ASSERT_TRUE(Reader.ProcessFile(File));
        ASSERT_TRUE(Reader.HasExif());
        EXPECT_TRUE(Reader.JfifSection != nullptr);
        EXPECT_EQ(Reader.FileName, WideToAnsi(File));
        EXPECT_EQ(Reader.FileSize, QFileInfo(File).size());
        EXPECT_GT(Reader.FileDateTime, 40000.0);
        EXPECT_TRUE(Reader.ErrorText.isEmpty()) << Reader.ErrorText.toStdString();

        const TImageInfo &Info = *Reader.ExifInfo;
        EXPECT_EQ(Info.BigEndian, BigEndian);
        EXPECT_EQ(Info.CameraMake, "Canon");
        EXPECT_EQ(Info.CameraModel, "Canon EOS 40D");
        EXPECT_EQ(Info.DateTime, "2008:05:06 10:20:30"); // the original time replaces 306
        EXPECT_EQ(Info.ExifVersion, "2.20");
        EXPECT_EQ(Info.Width, 3000);
        EXPECT_EQ(Info.Height, 2000);
        EXPECT_EQ(Info.FlashValue, 16);
        EXPECT_EQ(Info.UserComment, "Nice day");
        EXPECT_EQ(Info.UserCommentLength, 8);
        EXPECT_TRUE(Info.HasMakerNote);
        EXPECT_GT(Info.DateTimeOffset, 0);
        EXPECT_GT(Info.DateTimeOriginalOffset, Info.DateTimeOffset);
        EXPECT_EQ(Info.Data.substr(size_t(Info.DateTimeOriginalOffset - 1), 19), "2008:05:06 10:20:30");
        EXPECT_EQ(Info.Data.substr(size_t(Info.UserCommentOffset - 1), 5), "ASCII");

        EXPECT_EQ(Info.LookUpTagText("exposuretime"), "1/200秒");
        EXPECT_EQ(Info.LookUpTagText("FNumber"), "F2.8");
        EXPECT_EQ(Info.LookUpTagText("GPSLatitude"), "35 Degrees 30 Minutes 15 Seconds");
        EXPECT_EQ(Info.LookUpTagText("InteroperabilityIndex"), "R98");
        EXPECT_DOUBLE_EQ(Info.GetTagNumber("FNumber"), 2.8);
        EXPECT_EQ(Info.GetTagInteger("ISOSpeedRatings"), 100);
        EXPECT_EQ(Info.GetTagByName("Nothing").Tag, 0);

        // Walk order: a sub-directory's entries come before the tag that points to it,
        // maker-note entries before the MakerNote entry.
        const int Exposure = IndexOfTag(Info, 33434), ExifOffset = IndexOfTag(Info, 34665);
        const int Gps = IndexOfTag(Info, 4), GpsOffset = IndexOfTag(Info, 34853);
        const int Owner = IndexOfTag(Info, 9, 1), MakerNote = IndexOfTag(Info, 37500);
        EXPECT_LT(IndexOfTag(Info, 271), Exposure);
        EXPECT_LT(Exposure, ExifOffset);
        EXPECT_LT(ExifOffset, Gps);
        EXPECT_LT(Gps, GpsOffset);
        EXPECT_LT(Owner, MakerNote);
        EXPECT_EQ(Info.Tags[size_t(Owner)].DisplayText, "\"Jane Roe\"");

        // 35 mm equivalent from the focal-plane resolution (pixels per inch).
        const double W36 = 25.4 * 3000 / 3000, H24 = 25.4 * 2000 / 3000;
        const double Expected = 50 * 43.26661531 / std::sqrt(W36 * W36 + H24 * H24);
        const TTagEntry Focal35 = Info.GetTagByName("FocalLengthIn35mmFilm");
        EXPECT_EQ(Focal35.Tag, 41989);
        EXPECT_EQ(Focal35.DisplayText, Format("%5.2f", Expected));
        EXPECT_EQ(Focal35.FormatText, "%s mm");
        EXPECT_EQ(Focal35.Format, 10);
    }
}

TEST_F(ExifReaderFiles, AgreesWithExifTool)
{
    const TWriter W(false);
    const QString File = WriteFile(
        Dir, "oracle.jpg",
        Jpeg({ExifSegment(W.Tiff(CanonDir(W))), IptcSegment({{2, 25, "alpha"}, {2, 25, "New York"}})}));
    const QJsonObject Tool = ExifTool(File);
    ASSERT_FALSE(Tool.isEmpty());

    TimgData Reader;
    ASSERT_TRUE(Reader.ProcessFile(File));
    const TImageInfo &Info = *Reader.ExifInfo;
    EXPECT_EQ(Tool["Make"].toString(), Info.CameraMake);
    EXPECT_EQ(Tool["Model"].toString(), Info.CameraModel);
    EXPECT_EQ(Tool["DateTimeOriginal"].toString(), Info.LookUpTagText("DateTimeOriginal"));
    EXPECT_EQ(Tool["Software"].toString(), Info.LookUpTagText("Software"));
    EXPECT_EQ(Tool["OwnerName"].toString(), "Jane Roe");
    for (const char *Name : {"ExposureTime", "FNumber", "FocalLength", "ExposureCompensation", "ISO",
                             "Flash", "MeteringMode", "ExifImageWidth", "ExifImageHeight"}) {
        const QString Ours = QString(Name) == "ExposureCompensation" ? "ExposureBiasValue"
                             : QString(Name) == "ISO"                ? "ISOSpeedRatings"
                             : QString(Name) == "ExifImageHeight"    ? "ExifImageLength"
                                                                     : QString(Name);
        EXPECT_NEAR(Tool[Name].toDouble(), Info.GetTagNumber(Ours), 1e-9) << Name;
    }
    EXPECT_NEAR(Tool["GPSLatitude"].toDouble(), 35 + 30 / 60.0 + 15.3 / 3600, 1e-6);

    TIPTCdata Iptc(&Reader);
    ASSERT_TRUE(Iptc.ReadFile(File));
    const QJsonArray Keywords = Tool["Keywords"].toArray();
    ASSERT_EQ(Keywords.size(), 2);
    EXPECT_EQ(Iptc.GetValue("Keywords", ""), Keywords[0].toString() + ",\"" + Keywords[1].toString() + "\"");
}

TEST_F(ExifReaderFiles, SegmentRules)
{
    const TWriter W(false);
    const ExifBytes Exif = ExifSegment(W.Tiff(CameraDir(W, "Canon", "X", {W.Short(37385, {1})})));
    const ExifBytes Com = CommentSegment("hello");
    const ExifBytes App2 = Segment(0xE2, "ICC_PROFILE");
    const ExifBytes Xmp = Segment(0xE1, ExifBytes("http://ns.adobe.com/xap/1.0/\0<x/>", 33));
    struct TCase {
        const char *What;
        std::vector<ExifBytes> Segments;
        bool Result;
        bool HasExif;
    } Cases[] = {
        {"EXIF first", {Exif}, true, true},
        {"EXIF fifth without earlier metadata", {JfifSegment(), App2, App2, App2, Exif}, false, false},
        {"EXIF fifth after a comment", {Com, JfifSegment(), App2, App2, Exif}, true, true},
        {"EXIF sixth is dropped", {Com, JfifSegment(), App2, App2, App2, Exif}, true, false},
        {"XMP before EXIF", {JfifSegment(), Xmp, Exif}, true, true},
        {"XMP alone", {Xmp}, false, false},
        {"no metadata", {JfifSegment(), App2}, false, false},
        {"IPTC only", {IptcSegment({{2, 5, "x"}})}, true, false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        TimgData Reader;
        EXPECT_EQ(Reader.ProcessFile(WriteFile(Dir, "s.jpg", Jpeg(C.Segments))), C.Result);
        EXPECT_EQ(Reader.HasExif(), C.HasExif);
        if (C.HasExif) {
            EXPECT_EQ(Reader.ExifInfo->CameraMake, "Canon");
        }
    }

    // A second APP1 after the EXIF segment is dropped and not counted.
    TimgData Reader;
    ASSERT_TRUE(Reader.ProcessFile(WriteFile(Dir, "two.jpg", Jpeg({Exif, Xmp, Com}))));
    EXPECT_EQ(Reader.SectionCount, 3); // EXIF, comment, start of scan
    EXPECT_EQ(Reader.Sections[1].Marker, 0xFE);
    EXPECT_EQ(Reader.CommentSection, &Reader.Sections[1]);
    EXPECT_EQ(Reader.ExifSection, &Reader.Sections[0]);
    EXPECT_EQ(Reader.Sections[0].Size, int(Exif.size()) - 2);

    // The last comment wins; a later IPTC segment is counted but unused.
    const ExifBytes Iptc1 = IptcSegment({{2, 5, "first"}}), Iptc2 = IptcSegment({{2, 5, "second"}});
    ASSERT_TRUE(Reader.ProcessFile(WriteFile(Dir, "c.jpg", Jpeg({Com, CommentSegment("last"), Iptc1, Iptc2}))));
    EXPECT_EQ(Reader.CommentSection->Data.substr(2), "last");
    EXPECT_EQ(Reader.IptcSection, &Reader.Sections[2]);
    EXPECT_EQ(Reader.SectionCount, 5);
    ASSERT_TRUE(Reader.IptcInfo);
    EXPECT_FALSE(Reader.IptcInfo->HasData()); // parsed only on request
}

TEST_F(ExifReaderFiles, RefusesWhatItCannotRead)
{
    const TWriter W(false);
    const ExifBytes Good = Jpeg({ExifSegment(W.Tiff(CameraDir(W, "Canon", "X", {})))});
    TimgData Reader;
    EXPECT_FALSE(Reader.ProcessFile(Dir.filePath("missing.jpg")));
    EXPECT_FALSE(Reader.ProcessFile(WriteFile(Dir, "good.png", Good)));
    EXPECT_FALSE(Reader.ProcessFile(WriteFile(Dir, "bad.jpg", "GIF89a")));
    EXPECT_FALSE(Reader.ProcessFile(WriteFile(Dir, "empty.jpg", "")));
    EXPECT_FALSE(Reader.ProcessFile(WriteFile(Dir, "bad.tif", "PK\x03\x04")));
    ASSERT_TRUE(QDir(Dir.path()).mkdir("folder.jpg"));
    EXPECT_FALSE(Reader.ProcessFile(Dir.filePath("folder.jpg")));
    for (const char *Ext : {"jpg", "JPEG", "jpe", "jif", "jiff"})
        EXPECT_TRUE(Reader.ProcessFile(WriteFile(Dir, QString("good.") + Ext, Good))) << Ext;
    EXPECT_FALSE(Reader.HasExif() && !Reader.ExifInfo);

    // A bad byte-order mark: the segment counts, its entries do not.
    ExifBytes BadOrder = ExifSegment(W.Tiff(CameraDir(W, "Canon", "X", {})));
    BadOrder.replace(10, 2, "XX");
    ASSERT_TRUE(Reader.ProcessFile(WriteFile(Dir, "order.jpg", Jpeg({BadOrder}))));
    EXPECT_TRUE(Reader.HasExif());
    EXPECT_EQ(Reader.ErrorText, "Invalid Exif alignment marker");
    EXPECT_EQ(Reader.ExifInfo->TagCount(), 0);
}

TEST_F(ExifReaderFiles, ReadsTiffFiles)
{
    for (bool BigEndian : {false, true}) {
        const TWriter W(BigEndian);
        const ExifBytes Tiff = W.Tiff(CanonDir(W));
        TimgData Reader;
        for (const char *Name : {"a.tif", "a.TIFF", "a.nef"}) {
            SCOPED_TRACE(Name);
            ASSERT_TRUE(Reader.ProcessFile(WriteFile(Dir, Name, Tiff)));
            ASSERT_TRUE(Reader.HasExif());
            EXPECT_FALSE(Reader.TiffMode);
            EXPECT_TRUE(Reader.ExifInfo->IsTiff);
            EXPECT_EQ(Reader.ExifInfo->CameraModel, "Canon EOS 40D");
            EXPECT_EQ(Reader.ExifInfo->LookUpTagText("ExposureTime"), "1/200秒");
            EXPECT_EQ(Reader.ExifInfo->LookUpTagText("GPSLongitude"), "139 Degrees 45 Minutes 0 Seconds");
            // The maker note's offsets count from the TIFF header here too.
            EXPECT_EQ(Reader.ExifInfo->LookUpTagText("OwnerName"), "\"Jane Roe\"");
            EXPECT_GE(Reader.ExifInfo->LookUpTagIndex("FocalLengthin35mmFilm"), 0);
        }
    }

    // The first directory is where the header says, not always right after it.
    const TWriter W(false);
    const ExifBytes Dir0 = W.Layout(CameraDir(W, "Nikon", "D70", {W.Short(34855, {200})}), 16);
    const ExifBytes Moved = ExifBytes("II*\0", 4) + W.U32(16) + ExifBytes(8, 'x') + Dir0;
    TimgData Reader;
    ASSERT_TRUE(Reader.ProcessFile(WriteFile(Dir, "moved.tif", Moved)));
    EXPECT_EQ(Reader.ExifInfo->CameraMake, "Nikon");
    EXPECT_EQ(Reader.ExifInfo->GetTagInteger("ISOSpeedRatings"), 200);
}

// ---- Hostile and damaged blocks ----

namespace {

std::unique_ptr<TImageInfo> Walk(const TWriter &W, const TDir &Root, TimgData *Owner = nullptr)
{
    auto Info = std::make_unique<TImageInfo>(Owner, 255);
    Info->BigEndian = W.BigEndian;
    Info->Data = W.Tiff(Root);
    Info->WalkDirectory(9, 1, 1, int64_t(Info->Data.size()));
    return Info;
}

} // namespace

TEST(ExifReaderHostile, DirectoriesThatPointToThemselvesAreWalkedOnce)
{
    const TWriter W(false);
    TEntry Self = W.Long(34665, 0);
    Self.PointsToOwnDir = true;
    auto Info = Walk(W, TDir{{W.Ascii(271, "Canon"), W.Short(274, {1}), Self}});
    EXPECT_EQ(Info->TagCount(), 3);

    // IFD0 -> EXIF directory -> back to IFD0 (offset 8), and a GPS pointer to IFD0.
    auto Loop = Walk(W, TDir{{W.Ascii(271, "Canon"),
                              W.SubDir(34665, MakeDir({W.Short(34855, {100}), W.Long(34665, 8), W.Long(34853, 8)}))}});
    EXPECT_EQ(Loop->TagCount(), 5);
    EXPECT_EQ(Loop->GetTagInteger("ISOSpeedRatings"), 100);

    // The same through a JPEG file.
    QTemporaryDir Dir;
    TimgData Reader;
    const ExifBytes Tiff = W.Tiff(TDir{{W.Ascii(271, "Canon"), W.Ascii(272, "X"), W.Long(34665, 8)}});
    ASSERT_TRUE(Reader.ProcessFile(WriteFile(Dir, "self.jpg", Jpeg({ExifSegment(Tiff)}))));
    EXPECT_EQ(Reader.ExifInfo->TagCount(), 3);
}

TEST(ExifReaderHostile, ValuesOutsideTheBlockAreEmpty)
{
    const TWriter W(true);
    TimgData Owner;
    auto Info = Walk(W, TDir{{
                            W.Raw(270, 2, 100, W.U32(0xFFFFFF00)), // past the end
                            W.Raw(271, 2, 0xFFFFFFFF, W.U32(8)),   // a count beyond any block
                            W.Raw(272, 2, 20, W.U32(0x80000000)),  // a negative offset
                            W.Raw(282, 5, 0x40000000, W.U32(8)),   // count x size overflows 32 bits
                            W.Long(34665, 0x7FFFFFF0),             // a directory past the end
                            W.Long(330, 2),                        // a directory inside the header
                            W.Ascii(305, "still read"),
                        }},
                     &Owner);
    for (int Tag : {270, 271, 272, 282}) {
        const auto It = std::find_if(Info->Tags.begin(), Info->Tags.end(),
                                     [Tag](const TTagEntry &E) { return E.Tag == Tag; });
        ASSERT_NE(It, Info->Tags.end()) << Tag;
        EXPECT_TRUE(It->RawBytes.empty()) << Tag;
    }
    EXPECT_EQ(Info->LookUpTagText("Software"), "still read");
    EXPECT_EQ(Owner.ErrorText, "Illegally sized directory");
}

TEST(ExifReaderHostile, DirectoryTooLongForTheBlockIsSkipped)
{
    const TWriter W(false);
    TimgData Owner;
    ExifBytes Tiff = W.Tiff(TDir{{W.Ascii(271, "Canon"), W.SubDir(34665, MakeDir({W.Short(34855, {100})}))}});
    // Let the EXIF directory claim 0xFFFF entries.
    const size_t Sub = Tiff.find(ExifBytes("\x01\x00\x27\x88", 4));
    ASSERT_NE(Sub, ExifBytes::npos);
    Tiff.replace(Sub, 2, "\xFF\xFF");
    auto Info = std::make_unique<TImageInfo>(&Owner, 255);
    Info->Data = Tiff;
    Info->WalkDirectory(9, 1, 1, int64_t(Tiff.size()));
    EXPECT_EQ(Owner.ErrorText, "Illegally sized directory");
    EXPECT_EQ(Info->LookUpTagIndex("ISOSpeedRatings"), -1);
    EXPECT_EQ(Info->CameraMake, "Canon");
}

TEST(ExifReaderHostile, DepthAndNumberOfDirectoriesAreBounded)
{
    const TWriter W(false);
    // A chain of 40 nested directories.
    auto Inner = MakeDir({W.Short(274, {1})});
    for (int i = 0; i < 40; ++i)
        Inner = MakeDir({W.Short(274, {1}), W.SubDir(34665, Inner)});
    auto Deep = Walk(W, *Inner);
    EXPECT_LE(Deep->TagCount(), 2 * (TImageInfo::MaxDirectoryDepth + 1));
    EXPECT_GE(Deep->TagCount(), 2 * TImageInfo::MaxDirectoryDepth);

    // Hundreds of distinct sub-directories.
    TDir Wide;
    for (int i = 0; i < 300; ++i)
        Wide.Entries.push_back(W.SubDir(330, MakeDir({W.Short(274, {1})})));
    auto Many = Walk(W, Wide);
    EXPECT_GE(Many->LookUpTagIndex("SubIFDs"), 0);
    int Orientations = 0;
    for (const TTagEntry &E : Many->Tags)
        Orientations += E.Tag == 274;
    EXPECT_EQ(Orientations, TImageInfo::MaxDirectories - 1);
}

TEST(ExifReaderHostile, EveryTruncationOfAFileIsSafe)
{
    QTemporaryDir Dir;
    const TWriter W(false);
    const ExifBytes Full = Jpeg({ExifSegment(W.Tiff(CanonDir(W))), IptcSegment({{2, 25, "a"}, {2, 120, "caption"}})});
    TimgData Whole;
    ASSERT_TRUE(Whole.ProcessFile(WriteFile(Dir, "whole.jpg", Full)));
    const int FullCount = Whole.ExifInfo->TagCount();
    for (size_t Cut = 0; Cut < Full.size(); ++Cut) {
        TimgData Reader;
        const QString File = WriteFile(Dir, "cut.jpg", Full.substr(0, Cut));
        Reader.ProcessFile(File);
        if (Reader.HasExif()) {
            ASSERT_TRUE(Reader.ExifInfo);
            EXPECT_LE(Reader.ExifInfo->TagCount(), FullCount + 1) << Cut;
        }
        TIPTCdata Iptc(&Reader);
        Iptc.ReadFile(File);
    }
}

TEST(ExifReaderHostile, DamagedBytesNeverCrash)
{
    QTemporaryDir Dir;
    std::mt19937 Random(20240611);
    for (bool BigEndian : {false, true}) {
        const TWriter W(BigEndian);
        const ExifBytes Full = Jpeg({ExifSegment(W.Tiff(CanonDir(W))), IptcSegment({{2, 25, "a"}, {2, 5, "b"}})});
        for (int Round = 0; Round < 300; ++Round) {
            ExifBytes Damaged = Full;
            const int Flips = 1 + int(Random() % 8);
            for (int k = 0; k < Flips; ++k)
                Damaged[Random() % Damaged.size()] = char(Random());
            const QString File = WriteFile(Dir, "damaged.jpg", Damaged);
            TimgData Reader;
            Reader.ProcessFile(File);
            TIPTCdata Iptc(&Reader);
            Iptc.ReadFile(File);
        }
    }
}

TEST(ExifReaderThreads, ReadersRunSideBySide)
{
    QTemporaryDir Dir;
    const TWriter W(false);
    const QString File = WriteFile(Dir, "t.jpg", Jpeg({ExifSegment(W.Tiff(CanonDir(W)))}));
    TimgData Reference;
    ASSERT_TRUE(Reference.ProcessFile(File));
    const int Count = Reference.ExifInfo->TagCount();

    std::atomic<int> Failures{0};
    std::vector<std::thread> Threads;
    for (int t = 0; t < 6; ++t)
        Threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                TimgData Reader;
                if (!Reader.ProcessFile(File) || Reader.ExifInfo->TagCount() != Count ||
                    Reader.ExifInfo->LookUpTagText("ExposureTime") != "1/200秒")
                    ++Failures;
            }
        });
    for (std::thread &T : Threads)
        T.join();
    EXPECT_EQ(Failures, 0);
}

// Texts as the source wrote them: valid UTF-8 is UTF-8 (Make, Model, an ASCII
// user comment), bytes that are not valid UTF-8 stay GBK, and a UNICODE user
// comment is UTF-16 in the block's byte order or by its byte-order mark. The
// information rows show the same texts.
TEST_F(ExifReaderFiles, TextsAreUtf8WhereValidUtf16ForUnicodeCommentsElseGbk)
{
    const std::string Kamera = "Kameraß"; // UTF-8 bytes
    const std::string Gbk = "\xBC\xD1\xC4\xDC"; // 佳能 in GBK, not valid UTF-8
    const auto Utf16 = [](const QString &Text, bool BigEndian, bool Mark) {
        std::string b;
        if (Mark)
            b += BigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (QChar c : Text) {
            const char Hi = char(c.unicode() >> 8), Lo = char(c.unicode() & 0xFF);
            b += BigEndian ? std::string{Hi, Lo} : std::string{Lo, Hi};
        }
        return b;
    };
    struct TCase {
        const char *Name;
        bool BigEndian;
        std::string Comment; // the whole value, code header included
        QString Expected;
    };
    const QString Snow = QStringLiteral("雪 Schnee ß");
    const TCase Cases[] = {
        {"unicode-le.jpg", false, std::string("UNICODE\0", 8) + Utf16(Snow, false, false), Snow},
        {"unicode-be.jpg", true, std::string("UNICODE\0", 8) + Utf16(Snow, true, false), Snow},
        {"unicode-mark.jpg", false, std::string("UNICODE\0", 8) + Utf16(Snow, true, true), Snow},
        {"ascii-utf8.jpg", false, std::string("ASCII\0\0\0", 8) + "Grüße", QStringLiteral("Grüße")},
        {"ascii-gbk.jpg", true, std::string("ASCII\0\0\0", 8) + Gbk, QStringLiteral("佳能")},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        const TWriter W(C.BigEndian);
        const QString File = WriteFile(
            Dir, C.Name,
            Jpeg({ExifSegment(W.Tiff(CameraDir(W, Kamera, Gbk, {W.Undefined(37510, C.Comment)})))}));
        TimgData Reader;
        ASSERT_TRUE(Reader.ProcessFile(File));
        ASSERT_TRUE(Reader.ExifInfo);
        const TImageInfo &Info = *Reader.ExifInfo;
        EXPECT_EQ(Info.CameraMake, QStringLiteral("Kameraß"));
        EXPECT_EQ(Info.CameraModel, QStringLiteral("佳能"));
        EXPECT_EQ(Info.UserComment, C.Expected);
        EXPECT_EQ(Info.LookUpTagText("UserComment"), C.Expected);
        EXPECT_EQ(Info.LookUpTagText("Make"), QStringLiteral("Kameraß"));

        QStringList Rows;
        QString Summary;
        GetJpegExifInfo(
            File, [&Rows](const QString &Label, const QString &Value) { Rows << Label + "=" + Value; }, Summary);
        EXPECT_TRUE(Rows.contains(QStringLiteral("制造商=Kameraß"))) << Rows.join('|').toStdString();
        EXPECT_TRUE(Rows.contains(QStringLiteral("机型=佳能"))) << Rows.join('|').toStdString();
    }
    // exiftool reads the UNICODE comment the same way.
    EXPECT_EQ(ExifTool(Dir.filePath("unicode-be.jpg"))["UserComment"].toString(), Snow);
    EXPECT_EQ(ExifTool(Dir.filePath("unicode-le.jpg"))["Make"].toString(), QStringLiteral("Kameraß"));
}

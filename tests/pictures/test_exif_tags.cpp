// Tag tables and value texts of the EXIF reader.
#include "pictures/exif/ExifReader.h"
#include "pictures/exif/ExifTags.h"
#include "test_exif_support.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace exiftest;

namespace {

// Walks a TIFF block whose first directory holds Entry (or a GPS directory holding
// it) and returns the decoder.
std::unique_ptr<TImageInfo> WalkOne(const TWriter &W, const TEntry &Entry, bool Gps)
{
    const TDir Root = Gps ? TDir{{W.SubDir(34853, MakeDir({Entry}))}} : TDir{{Entry}};
    auto Info = std::make_unique<TImageInfo>(nullptr, 255);
    Info->BigEndian = W.BigEndian;
    Info->Data = W.Tiff(Root);
    // File offset X lies at position X + 1.
    Info->WalkDirectory(9, 1, 1, int64_t(Info->Data.size()));
    return Info;
}

const TTagEntry *FindTag(const TImageInfo &Info, int Tag)
{
    for (const TTagEntry &E : Info.Tags)
        if (E.Tag == Tag)
            return &E;
    return nullptr;
}

struct TTextCase {
    const char *What;
    bool Gps;
    TEntry Entry;
    QString Expected;
};

std::vector<TTextCase> TextCases(const TWriter &W)
{
    const auto R = [](uint32_t N, uint32_t D) { return std::make_pair(N, D); };
    return {
        {"orientation listed", false, W.Short(274, {1}), "正常"},
        {"orientation turned", false, W.Short(274, {6}), "顺时针90°"},
        {"orientation not in the list", false, W.Short(274, {2}), ""},
        {"value list with blanks: first item", false, W.Short(262, {1}), "单色"},
        {"value list with blanks: later item lost", false, W.Short(262, {2}), ""},
        {"compression", false, W.Short(259, {6}), "Jpeg"},
        {"exposure 1/200", false, W.Rational(33434, {R(1, 200)}), "1/200秒"},
        {"exposure 2/1", false, W.Rational(33434, {R(2, 1)}), "2.00秒"},
        {"exposure 10/30 rounds to 1/3", false, W.Rational(33434, {R(10, 30)}), "1/3秒"},
        {"f-number 28/10", false, W.Rational(33437, {R(28, 10)}), "F2.8"},
        {"aperture value", false, W.Rational(37378, {R(297, 100)}), "F3.0"},
        {"focal length 63/10, width 5", false, W.Rational(37386, {R(63, 10)}), " 6.30 mm"},
        {"resolution", false, W.Rational(282, {R(72, 1)}), "72.00"},
        {"exposure bias -1/3", false, W.SRational(37380, -1, 3), "EV -0.3"},
        {"exposure bias +2/3", false, W.SRational(37380, 2, 3), "EV 0.7"},
        {"shutter speed value 8", false, W.SRational(37377, 800, 100), "1/256秒"},
        {"shutter speed value 7.64 read back from its text", false, W.SRational(37377, 764386, 100000), "1/199秒"},
        {"shutter speed value 0", false, W.SRational(37377, 0, 1), "1秒"},
        {"rational N = D", false, W.Rational(41988, {R(5, 5)}), "1"},
        {"rational zero numerator", false, W.Rational(41988, {R(0, 1)}), "0"},
        {"rational zero denominator", false, W.Rational(41988, {R(3, 0)}), "0"},
        {"two components", false, W.Short(530, {2, 1}), "2, 1"},
        {"flash off", false, W.Short(37385, {16}), "关"},
        {"flash fired, forced", false, W.Short(37385, {9}), "开, 强迫闪光"},
        {"flash fired, auto mode", false, W.Short(37385, {25}), "开, 自动模式"},
        {"flash fired, red-eye", false, W.Short(37385, {65}), "开, 去红眼"},
        {"flash auto and red-eye", false, W.Short(37385, {89}), "开, 自动模式, 去红眼"},
        {"components", false, W.Undefined(37121, ExifBytes("\x01\x02\x03\x00", 4)), "YCbCr"},
        {"user comment", false, W.Undefined(37510, ExifBytes("ASCII\0\0\0Hello there ", 20)), "Hello there"},
        {"XP title", false, W.Byte(40091, {'T', 0, 'i', 0, 0x2D, 0x4E, 0, 0}), "Ti中"},
        {"light source 0 is empty", false, W.Short(37384, {0}), ""},
        {"light source daylight", false, W.Short(37384, {1}), "日光"},
        {"metering", false, W.Short(37383, {5}), "加权测光"},
        {"exposure program", false, W.Short(34850, {3}), "光圈优先"},
        {"white balance", false, W.Short(41987, {1}), "手动"},
        {"colour space", false, W.Short(40961, {1}), "sRGB"},
        {"sensing method", false, W.Short(41495, {2}), "OneChipColorArea"},
        {"35 mm focal length", false, W.Short(41989, {28}), "28.00 mm"},
        {"ASCII", false, W.Ascii(271, "Canon"), "Canon"},
        {"ASCII padded with zero bytes", false, W.Raw(271, 2, 8, ExifBytes("Canon\0\0\0", 8)), "Canon"},
        {"ASCII control characters", false, W.Ascii(270, "a\tb"), "a.b"},
        {"ASCII cut at 50 characters", false, W.Ascii(270, std::string(60, 'x')), QString(50, u'x')},
        {"undefined in quotes", false, W.Undefined(36864, "0220"), "\"0220\""},
        {"double", false, W.Raw(33434, 12, 1, ExifBytes(8, '\0')), "-9999.99秒"},
        {"signed short read unsigned", false, W.Raw(41992, 8, 1, W.U16(0xFFFF)), ""},
        {"GPS latitude, seconds given", true, W.Rational(2, {R(12, 1), R(34, 1), R(5678, 100)}),
         "12 Degrees 34 Minutes 57 Seconds"},
        {"GPS latitude, minutes with a fraction", true, W.Rational(2, {R(35, 1), R(3045, 100), R(0, 1)}),
         "35 Degrees 30 Minutes 27 Seconds"},
        {"GPS longitude", true, W.Rational(4, {R(139, 1), R(45, 1), R(0, 1)}), "139 Degrees 45 Minutes 0 Seconds"},
        {"GPS time", true, W.Rational(7, {R(10, 1), R(20, 1), R(30, 1)}), "10:20:30"},
        {"GPS altitude reference", true, W.Byte(5, {0}), "Sealevel"},
        {"GPS differential, the last row", true, W.Short(30, {1}), "1"},
        {"GPS status", true, W.Ascii(9, "A"), "A"},
    };
}

} // namespace

TEST(ExifTags, TablesHoldTheirRows)
{
    const std::vector<TTagEntry> &Exif = ExifTagTable();
    ASSERT_EQ(Exif.size(), 251u);
    EXPECT_EQ(Exif.back().Tag, 0);
    EXPECT_EQ(Exif.back().Name, "Unknown");
    for (size_t i = 1; i + 1 < Exif.size(); ++i)
        EXPECT_LT(Exif[i - 1].Tag, Exif[i].Tag) << i;
    EXPECT_EQ(GpsTagTable().size(), 31u);
    EXPECT_EQ(GpsTagTable()[23].Name, "GPSDestBearingkRef");

    EXPECT_EQ(FetchTagDef(256, 1).Description, "Image Width");
    EXPECT_EQ(FetchTagDef(2, 2).Description, "GPSLatitude");
    EXPECT_EQ(FetchTagDef(33437, 1).Description, "FNumber");
    EXPECT_EQ(FetchTagDef(41989, 1).Description, "Focal Length in 35mm Film");
    EXPECT_EQ(FetchTagDef(33723, 1).Description, "IPTC/NAA");
    EXPECT_EQ(FetchTagDef(30, 2).Name, "GPSDifferential");
    EXPECT_EQ(FetchTagDef(30, 1).Tag, 0);  // not an EXIF tag
    EXPECT_EQ(FetchTagDef(256, 3).Tag, 0); // unknown kind
    EXPECT_EQ(FetchTagDef(50000, 1).Name, "Unknown");

    // Names found without regard to case; the first of a twice-used name wins.
    EXPECT_EQ(FindExifTagIndex("focallengthIN35MMFILM"), FindExifTagIndex("FocalLengthin35mmFilm"));
    const int Energy = FindExifTagIndex("FlashEnergy");
    ASSERT_GE(Energy, 0);
    EXPECT_EQ(Exif[size_t(Energy)].Tag, 37387);
    EXPECT_EQ(FindExifTagIndex("Unknown"), -1);
}

TEST(ExifTags, RawValuesBecomeDisplayTexts)
{
    for (bool BigEndian : {false, true}) {
        const TWriter W(BigEndian);
        for (const TTextCase &C : TextCases(W)) {
            SCOPED_TRACE(std::string(C.What) + (BigEndian ? " (MM)" : " (II)"));
            const auto Info = WalkOne(W, C.Entry, C.Gps);
            const TTagEntry *E = FindTag(*Info, C.Entry.Tag);
            ASSERT_NE(E, nullptr);
            EXPECT_EQ(E->DisplayText, C.Expected);
            EXPECT_EQ(E->Format, C.Entry.Format);
            EXPECT_EQ(E->RawBytes, C.Entry.Value);
        }
    }
}

TEST(ExifTags, EntriesWithoutARowAreNotKept)
{
    const TWriter W(false);
    EXPECT_EQ(WalkOne(W, W.Short(50000, {1}), false)->TagCount(), 0);
    // GPS tag 0 has a row whose tag number marks an empty entry.
    const auto Gps = WalkOne(W, W.Byte(0, {2, 2, 0, 0}), true);
    EXPECT_EQ(FindTag(*Gps, 0), nullptr);
    // An entry without bytes, or of a format without a size, is skipped.
    EXPECT_EQ(WalkOne(W, W.Raw(271, 2, 0, ""), false)->TagCount(), 0);
    EXPECT_EQ(WalkOne(W, W.Raw(305, 13, 4, "abcd"), false)->TagCount(), 0);
}

TEST(ExifTags, FormatValueShowsAtMost128Components)
{
    ExifBytes Raw;
    for (int i = 0; i < 130; ++i)
        Raw += ExifBytes("\x07\x00", 2);
    const QString Text = FormatTagValue(Raw, 3, QString(), QString(), false);
    EXPECT_EQ(Text.count(u','), 127);
    EXPECT_TRUE(Text.startsWith("7, 7"));
    EXPECT_EQ(FormatTagValue("abc", 0, QString(), "F%0.1f", false), "0");
    EXPECT_EQ(FormatTagValue("", 5, QString(), QString(), false), "");
    // A NaN in a float value never reaches a number format.
    EXPECT_EQ(FormatTagValue(ExifBytes("\x00\x00\xC0\x7F", 4), 11, QString(), "F%0.1f", false), "F0.0");
    EXPECT_EQ(FormatTagValue(ExifBytes("\x00\x00\x20\x40", 4), 11, QString(), "F%0.1f", false), "F2.5");
    EXPECT_DOUBLE_EQ(GetTagValueNumber(ExifBytes("\x01\x02\x03\x04\x05", 5), 1, true), double(0x02030405));
    EXPECT_DOUBLE_EQ(GetTagValueNumber(ExifBytes("\x01\x02\x03\x04\x05", 5), 1, false), double(0x04030201));
    EXPECT_DOUBLE_EQ(GetTagValueNumber(ExifBytes("\xFF\xFF\xFF\xFF\x02\x00\x00\x00", 8), 10, false), -0.5);
    EXPECT_DOUBLE_EQ(GetTagValueNumber(ExifBytes("\x01\x00\x00\x00\x00\x00\x00\x00", 8), 5, false), 0.0);
}

TEST(ExifTags, TextRules)
{
    EXPECT_EQ(DecodeValueList("1:a,2:b", " 2 "), "b");
    EXPECT_EQ(DecodeValueList("1:a,2:b", "3"), "");
    EXPECT_EQ(DecodeValueList("1:a, 2:b", "2"), "");
    EXPECT_EQ(DecodeValueList("0:,1:x", "0"), "");

    EXPECT_EQ(RationalText(1, 200), "1/200");
    EXPECT_EQ(RationalText(1, 3), "1/3");
    EXPECT_EQ(RationalText(2, 5), "1/2"); // 2.5 goes to the even neighbour
    EXPECT_EQ(RationalText(2, 7), "1/4"); // 3.5 likewise
    EXPECT_EQ(RationalText(7, 2), "3.50");

    EXPECT_EQ(SplitCamelCase("ImageWidth"), "Image Width");
    EXPECT_EQ(SplitCamelCase("GPSLatitude"), "GPSLatitude");
    EXPECT_EQ(SplitCamelCase("FNumber"), "FNumber");
    EXPECT_EQ(SplitCamelCase("SMinSampleValue"), "SMin Sample Value");
    EXPECT_EQ(SplitCamelCase(""), "");

    EXPECT_EQ(CleanText(QString("a\x01z")), "a.z");

    // Rational texts and decimals alike: the rational texts show values above 1
    // as decimals, and coordinates and lens ranges are read back from them.
    EXPECT_DOUBLE_EQ(ParseRational("1/200"), 0.005);
    EXPECT_DOUBLE_EQ(ParseRational(" 2 1/2 "), 2.5);
    EXPECT_DOUBLE_EQ(ParseRational("7.00"), 7.0);
    EXPECT_DOUBLE_EQ(ParseRational("1/0"), 0.0);
    EXPECT_DOUBLE_EQ(ParseRational("1/2.5"), 0.0);
    EXPECT_DOUBLE_EQ(ParseRational("abc"), 0.0);
    EXPECT_DOUBLE_EQ(ParseRational(""), 0.0);

    EXPECT_EQ(ExposureSecondsText(0.004), "1/250秒");
    EXPECT_EQ(ExposureSecondsText(1), "1秒");
    EXPECT_EQ(ExposureSecondsText(2.5), "2.50秒");
    EXPECT_EQ(ExposureSecondsText(0), "0秒");
    EXPECT_EQ(ExposureSecondsText(0.3), "1/3秒");
    // Out-of-range values from a damaged shutter speed stay texts.
    EXPECT_TRUE(ExposureSecondsText(1e300).endsWith(u'秒'));
    EXPECT_TRUE(ShutterSpeedText("-2000").endsWith(u'秒'));
    EXPECT_TRUE(ShutterSpeedText("2000").endsWith(u'秒'));
}

TEST(ExifTags, VersionFromItsRawText)
{
    const TWriter W(false);
    EXPECT_EQ(WalkOne(W, W.Undefined(36864, "0220"), false)->ExifVersion, "2.20");
    EXPECT_EQ(WalkOne(W, W.Ascii(36864, "0221"), false)->ExifVersion, "2.21");
    EXPECT_EQ(WalkOne(W, W.Undefined(36864, "v2.x"), false)->ExifVersion, "2.10");
    EXPECT_EQ(WalkOne(W, W.Short(274, {1}), false)->ExifVersion, "");
}

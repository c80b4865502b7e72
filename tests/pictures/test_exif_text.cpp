// Display texts of EXIF values and dates, and the EXIF rows of JPEG and TIFF files.
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "pictures/exif/ExifInfoText.h"
#include "test_exif_support.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/ToolRun.h"

#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace exiftest;

namespace {


QStringList Lines(const TStringList &List)
{
    QStringList Out;
    for (int i = 0; i < List.Count(); ++i)
        Out << AnsiToWide(List[i]);
    return Out;
}

TEntry CanonNote(const TWriter &W, std::vector<TEntry> Entries)
{
    const TDir Note{std::move(Entries)};
    const bool BE = W.BigEndian;
    return MakerNoteEntry([BE, Note](uint32_t Offset) { return CanonMakerNote(BE, Note, Offset); });
}

TDir CanonCamera(const TWriter &W)
{
    TDir Dir = CameraDir(W, "Canon", "Canon EOS 40D",
                         {
                             W.Rational(33434, {R(1, 200)}),
                             W.Rational(33437, {R(28, 10)}),
                             W.Short(34850, {2}),
                             W.Short(34855, {100, 200}),
                             W.Undefined(36864, "0220"),
                             W.Ascii(36867, "2008:05:06 10:20:30"),
                             W.Rational(37122, {R(2, 1)}),
                             W.SRational(37380, -1, 3),
                             W.Rational(37381, {R(30, 10)}),
                             W.Rational(37382, {R(150, 100)}),
                             W.Short(37383, {5}),
                             W.Short(37384, {1}),
                             W.Short(37385, {25}),
                             W.Rational(37386, {R(63, 10)}),
                             CanonNote(W, {W.Ascii(6, "EF-S ET135 hood"), W.Ascii(9, "Jane Roe")}),
                             W.Undefined(40960, "0100"),
                             W.Short(40961, {1}),
                             W.Long(40962, 3888),
                             W.Long(40963, 2592),
                             W.Short(41987, {0}),
                         },
                         {W.Short(274, {6}), W.Ascii(305, "Firmware 1.0.3"), W.Short(531, {2})});
    // The GPS status (tag 9 of the GPS directory) comes after the owner.
    Dir.Entries.push_back(W.SubDir(34853, MakeDir({W.Ascii(1, "N"), W.Ascii(9, "A")})));
    return Dir;
}

} // namespace

TEST(ExifText, ValueTexts)
{
    struct TCase {
        QString Got, Expected;
    } Cases[] = {
        {OrientationText(1), "正常"},
        {OrientationText(3), "180°"},
        {OrientationText(6), "顺时针90°"},
        {OrientationText(8), "逆时针90°"},
        {OrientationText(9), "未知"},
        {ExposureTimeText(1.0 / 250), "1/250 秒"},
        {ExposureTimeText(2.5), "2.50 秒"},
        {ExposureTimeText(1), "1/1 秒"},
        {ExposureTimeText(0.3), "1/3 秒"},
        {ExposureTimeText(0), "0 秒"},
        {FNumberText(2.8), "F2.8"},
        {FNumberText(4), "F4.0"},
        {MaxApertureText(3.45), "F3.5"},
        {ExposureBiasText(-0.5), "EV-0.5"},
        {ExposureBiasText(1.0 / 3), "EV0.333333333333333"},
        {ExposureBiasText(0), "EV0"},
        {FocalLengthText(6.3), "6.30mm"},
        {IsoText(8), "自动"},
        {IsoText(9), "自动"},
        {IsoText(10), "10"},
        {IsoText(100), "100"},
        {WhiteBalanceText(1), "手动"},
        {WhiteBalanceText(0), "自动"},
        {WhiteBalanceText(-1), "自动"},
        {ExposureProgramText(2), "标准程序"},
        {ExposureProgramText(3), "光圈先决"},
        {ExposureProgramText(8), "风景模式"},
        {ExposureProgramText(0), "未知"},
        {LightSourceText(1), "日光"},
        {LightSourceText(21), "D65"},
        {LightSourceText(255), "其它"},
        {LightSourceText(4), ""},
        {MeteringModeText(3), "点测"},
        {MeteringModeText(255), "其它"},
        {MeteringModeText(0), "未知"},
        {FlashText(1), "开"},
        {FlashText(25), "开"},
        {FlashText(16), "关"},
        {YCbCrPositionText(1), "居中"},
        {YCbCrPositionText(2), "基准点"},
        {ColorSpaceText(0), "sBW"},
        {ColorSpaceText(65535), "未校准"},
        {ColorSpaceText(1), "sRGB"},
        {ExifVersionText("0220"), "2.20"},
        {ExifVersionText("0100"), "1.00"},
        {ExifVersionText("ab1 "), "2.1"},
        {ExifDateDashes("2008:05:06 10:20:30"), "2008-05-06 10:20:30"},
        {ExifDateTimeChinese("2008:05:06 10:20:30"), "2008年05月06日10时20分30秒"},
        {ExifDateOnlyDashes("2008:05:06 10:20:30"), "2008-05-06"},
        {ExifDateChinese("2008:05:06 10:20:30"), "2008年05月06日"},
        {ExifDateChinese("2008:05:06"), "2008年05月06日"},
        {ExifDateTimeChinese(""), ""},
        {ExifDateChinese(""), ""},
        {ExifDateDashes(""), ""},
    };
    for (const TCase &C : Cases)
        EXPECT_EQ(C.Got, C.Expected);
}

TEST(ExifText, JpegRowsAndSummary)
{
    QTemporaryDir Dir;
    const TWriter W(false);
    const QString File = WriteFile(Dir, "canon.jpg", Jpeg({ExifSegment(W.Tiff(CanonCamera(W)))}));

    TStringList List;
    AnsiString Summary = "old";
    GetJpegExifInfo(File, List, Summary);
    const QStringList Expected{
        "制造商=Canon",
        "机型=Canon EOS 40D",
        "拍摄时间=2008:05:06 10:20:30",
        "方向=顺时针90°",
        "快门速度=1/200秒",
        "光圈=F2.8",
        "焦距=6.30 mm",
        "ISO=100",
        "曝光补偿=EV -0.3",
        "最大光圈=F3.0",
        "闪光灯=开, 自动模式",
        "白平衡=自动",
        "测光模式=加权测光",
        "光源=日光",
        "曝光程序=标准程序",
        "镜头=6/\"EF-S ET135 hood\"",
        "所有者=Jane Roe", // the GPS status read later does not replace it
        "对焦距离=1.50m",
        "Exif版本=2.20",
        "软件=Firmware 1.0.3",
        "色彩空间=sRGB",
        "YCbCr位置=基准点",
        "压缩率=2.0 Bits/Pixel",
        "FlashPix=1.0",
        "原照尺寸=3888 * 2592",
    };
    EXPECT_EQ(Lines(List), Expected);
    EXPECT_EQ(AnsiToWide(Summary), "Canon EOS 40D\r\nF2.8\r\n1/200秒\r\nISO 100");

    // The writer form passes the values as they are, leaving out empty ones.
    QStringList Rows;
    QString WideSummary;
    GetJpegExifInfo(
        File, [&Rows](const QString &Label, const QString &Value) { Rows << Label + "|" + Value; }, WideSummary);
    EXPECT_EQ(Rows.size(), Expected.size());
    EXPECT_TRUE(Rows.contains("焦距| 6.30 mm"));
    EXPECT_EQ(WideSummary, AnsiToWide(Summary));
}

TEST(ExifText, OwnerRowOnlyFromTheOwnerName)
{
    QTemporaryDir Dir;
    const TWriter W(true), M(true);
    struct TCase {
        const char *What;
        std::string Make;
        std::vector<TEntry> Exif;
    };
    const TDir Nikon{{M.Ascii(9, "AUTO")}};
    const TDir Casio{{W.Short(9, {20})}};
    std::vector<TCase> Cases{
        {"Nikon auto-flash mode", "NIKON",
         {W.Undefined(36864, "0220"), MakerNoteEntry([Nikon](uint32_t) { return NikonType3MakerNote(Nikon); })}},
        {"Casio image size", "CASIO",
         {MakerNoteEntry([W, Casio](uint32_t Offset) { return ExifBytes("QVC\0\0\0", 6) + W.Layout(Casio, Offset + 6); })}},
        {"GPS status alone", "Canon", {}},
    };
    for (TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        TDir Camera = CameraDir(W, C.Make, "Model", C.Exif);
        Camera.Entries.push_back(W.SubDir(34853, MakeDir({W.Ascii(9, "V")})));
        TStringList List;
        AnsiString Summary;
        GetJpegExifInfo(WriteFile(Dir, "o.jpg", Jpeg({ExifSegment(W.Tiff(Camera))})), List, Summary);
        ASSERT_GT(List.Count(), 0);
        for (const QString &Line : Lines(List))
            EXPECT_FALSE(Line.startsWith("所有者")) << Line.toStdString();
    }
}

TEST(ExifText, JpegWithoutCameraOrExif)
{
    QTemporaryDir Dir;
    const TWriter W(false);
    TStringList List;
    AnsiString Summary = "old";

    // A model without a make writes nothing, though other tags exist.
    const TDir NoMake{{W.Ascii(272, "Model"), W.SubDir(34665, MakeDir({W.Rational(33437, {R(28, 10)})}))}};
    GetJpegExifInfo(WriteFile(Dir, "m.jpg", Jpeg({ExifSegment(W.Tiff(NoMake))})), List, Summary);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Summary, "");

    Summary = "old";
    GetJpegExifInfo(WriteFile(Dir, "c.jpg", Jpeg({CommentSegment("no exif")})), List, Summary);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Summary, "");
    GetJpegExifInfo(Dir.filePath("missing.jpg"), List, Summary);
    EXPECT_EQ(List.Count(), 0);

    // The bare minimum: make and model; no size row for a size the file does not state.
    GetJpegExifInfo(WriteFile(Dir, "b.jpg", Jpeg({ExifSegment(W.Tiff(CameraDir(W, "Canon", "X", {})))})), List,
                    Summary);
    EXPECT_EQ(Lines(List), QStringList({"制造商=Canon", "机型=X"}));
    EXPECT_EQ(AnsiToWide(Summary), "X\r\n\r\n\r\nISO ");
}

// ---- Files read through the image library's parameters ----

namespace {

// A format of the tests' own: "key=value" lines that fill the EXIF fields.
constexpr int ExifTestFormat = 9701;

void ReadExifTestFile(TStream &Stream, TPxBitmap &, TIOParamsVals &P, bool, TCodecProgress &Progress)
{
    AnsiString Text(size_t(Stream.GetSize()), '\0');
    Stream.Read(Text.data(), int64_t(Text.size()));
    TStringList Fields;
    Fields.SetText(Text);
    if (Fields.Count() == 0 || Fields[0] != "EXIFTEST") {
        Progress.Abort();
        return;
    }
    auto Value = [&Fields](const char *Name) { return Fields.Values(Name); };
    auto Number = [&Value](const char *Name) { return StrToFloatDef(Value(Name), 0); };
    auto Integer = [&Value](const char *Name, int Default = 0) { return StrToIntDef(Value(Name), Default); };
    P.ExifHasData = Integer("HasExif") != 0;
    P.ExifMake = Value("Make");
    P.ExifModel = Value("Model");
    P.ExifDateTime = Value("DateTime");
    P.ExifDateTimeOriginal = Value("DateTimeOriginal");
    P.ExifDateTimeDigitized = Value("DateTimeDigitized");
    P.ExifOrientation = Integer("Orientation", 1);
    P.ExifExposureTime = Number("ExposureTime");
    P.ExifFNumber = Number("FNumber");
    P.ExifFocalLength = Number("FocalLength");
    P.SetExifISOSpeed(0, Integer("ISO"));
    P.ExifExposureBiasValue = Number("Bias");
    P.ExifMaxApertureValue = Number("MaxAperture");
    P.ExifFlash = Integer("Flash");
    P.ExifWhiteBalance = Integer("WhiteBalance", -1);
    P.ExifMeteringMode = Integer("Metering");
    P.ExifLightSource = Integer("Light");
    P.ExifExposureProgram = Integer("Program");
    P.ExifSubjectDistance = Number("Distance");
    P.ExifExifVersion = Value("Version");
    P.ExifSoftware = Value("Software");
    P.ExifColorSpace = Integer("ColorSpace");
    P.ExifYCbCrPositioning = Integer("YCbCr");
    P.ExifCompressedBitsPerPixel = Number("Compression");
    P.ExifFlashPixVersion = Value("FlashPix");
    P.ExifPixelXDimension = Integer("Width");
    P.ExifPixelYDimension = Integer("Height");
}

class ExifParams : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PxCodecStartup();
        if (FindFileFormatInfo(ExifTestFormat))
            return;
        auto Info = std::make_unique<TPxFileFormatInfo>();
        Info->FileType = ExifTestFormat;
        Info->FullName = "EXIF test fields";
        Info->Extensions = "EXIFTEST";
        Info->ReadFunction = ReadExifTestFile;
        RegisterFileFormat(std::move(Info));
    }

    QString Write(const QString &Name, const std::string &Fields)
    {
        return WriteFile(Dir, Name + ".exiftest", "EXIFTEST\n" + Fields);
    }

    QTemporaryDir Dir;
};

const std::string FullFields = "HasExif=1\nMake=Canon\nModel=EOS 5D\nDateTime=2008:05:07 11:00:00\n"
                               "DateTimeOriginal= 2008:05:06 10:20:30 \nOrientation=6\nExposureTime=0.004\n"
                               "FNumber=4\nFocalLength=24\nISO=400\nBias=-0.5\nMaxAperture=2.8\nFlash=1\n"
                               "WhiteBalance=1\nMetering=3\nLight=1\nProgram=3\nDistance=2.5\nVersion=0221\n"
                               "Software= Tool \nColorSpace=1\nYCbCr=1\nCompression=4\nFlashPix=0100\n"
                               "Width=4368\nHeight=2912\n";

} // namespace

TEST_F(ExifParams, TiffRowsAndSummary)
{
    TStringList List;
    AnsiString Summary = "old";
    GetTiffExifInfo(Write("full", FullFields), List, Summary);
    EXPECT_EQ(Lines(List), QStringList({
                               "制造商=Canon",
                               "机型=EOS 5D",
                               "拍摄时间=2008:05:06 10:20:30",
                               "方向=顺时针90°",
                               "快门速度=1/250 秒",
                               "光圈=F4.0",
                               "焦距=24.00mm",
                               "ISO=400",
                               "曝光补偿=EV-0.5", // a negative compensation is shown
                               "最大光圈=F2.8",
                               "闪光灯=开",
                               "白平衡=手动",
                               "测光模式=点测",
                               "光源=日光",
                               "曝光程序=光圈先决",
                               "对焦距离=2.50m",
                               "Exif版本=2.21",
                               "软件=Tool",
                               "色彩空间=sRGB",
                               "YCbCr位置=居中",
                               "压缩率=4.0 Bits/Pixel",
                               "FlashPix=1.00",
                               "原照尺寸=4368 * 2912",
                           }));
    EXPECT_EQ(AnsiToWide(Summary), "EOS 5D\r\nF4.0\r\n1/250 秒\r\nISO 400");
}

TEST_F(ExifParams, TiffRowsLeftOutOrMissing)
{
    TStringList List;
    QString Summary = "old";
    QStringList Rows;
    const TExifRowWriter Add = [&Rows](const QString &Label, const QString &) { Rows << Label; };
    GetTiffExifInfo(Write("zero", "HasExif=1\nModel=M\n"), Add, Summary);
    EXPECT_FALSE(Rows.contains("快门速度"));
    EXPECT_FALSE(Rows.contains("曝光补偿"));
    EXPECT_FALSE(Rows.contains("对焦距离"));
    EXPECT_FALSE(Rows.contains("光源")); // light source 0 has no text
    EXPECT_FALSE(Rows.contains("最大光圈")); // not "F0.0" for a field the file lacks
    EXPECT_TRUE(Rows.contains("压缩率"));
    EXPECT_EQ(Summary, "M\r\nF0.0\r\n0 秒\r\nISO 0");

    // Without make and model: no rows, the summary stays.
    Rows.clear();
    Summary = "old";
    GetTiffExifInfo(Write("none", "HasExif=1\nSoftware=x\n"), Add, Summary);
    EXPECT_TRUE(Rows.isEmpty());
    EXPECT_EQ(Summary, "old");
    AnsiString AnsiSummary = "old";
    GetTiffExifInfo(Dir.filePath("missing.exiftest"), List, AnsiSummary);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(AnsiSummary, "old");
}

TEST_F(ExifParams, FileHelpers)
{
    EXPECT_TRUE(FileHasExif(Write("full", FullFields)));
    EXPECT_FALSE(FileHasExif(Write("plain", "HasExif=0\n")));
    EXPECT_FALSE(FileHasExif(Dir.filePath("missing.exiftest")));

    const QChar Separator = DateSeparator();
    TDateTime Value = 0;
    // When taken (36867), else digitized (36868), else the file's date-time (306).
    ASSERT_TRUE(GetExifDateTime(Write("full", FullFields), Value));
    EXPECT_NEAR(Value, EncodeDate(2008, 5, 6) + EncodeTime(10, 20, 30, 0), 1e-9);
    EXPECT_EQ(DateSeparator(), Separator); // the program-wide settings are left alone
    ASSERT_TRUE(GetExifDateTime(Write("digitized", "HasExif=1\nDateTime=2008:05:07 11:00:00\n"
                                                   "DateTimeDigitized=2007:01:02 03:04:05\n"),
                                Value));
    EXPECT_NEAR(Value, EncodeDate(2007, 1, 2) + EncodeTime(3, 4, 5, 0), 1e-9);
    ASSERT_TRUE(GetExifDateTime(Write("modified", "HasExif=1\nDateTime=2008:05:07 11:00:00\n"), Value));
    EXPECT_NEAR(Value, EncodeDate(2008, 5, 7) + EncodeTime(11, 0, 0, 0), 1e-9);

    EXPECT_FALSE(GetExifDateTime(Write("short", "HasExif=1\nDateTime=2008:05:07\n"), Value));
    EXPECT_FALSE(GetExifDateTime(Write("noexif", "HasExif=0\nDateTime=2008:05:07 11:00:00\n"), Value));
    EXPECT_FALSE(GetExifDateTime(Dir.filePath("missing.exiftest"), Value));

    // A field that is no date is passed over for the next one; none at all
    // is false, never the moment of the call.
    const struct {
        const char *Name, *Fields;
        int Day; // of May 2008, 0 for false
    } Cases[] = {
        {"zeros", "HasExif=1\nDateTimeOriginal=0000:00:00 00:00:00\nDateTimeDigitized=2008:05:03 01:02:03\n", 3},
        {"blank", "HasExif=1\nDateTimeOriginal=    :  :     :  :  \nDateTime=2008:05:04 01:02:03\n", 4},
        {"month13", "HasExif=1\nDateTimeOriginal=2008:13:45 99:99:99\nDateTimeDigitized=0000:00:00 00:00:00\n"
                    "DateTime=2008:05:05 01:02:03\n", 5},
        {"bad", "HasExif=1\nDateTime=2008:13:45 99:99:99\n", 0},
        {"allzero", "HasExif=1\nDateTimeOriginal=0000:00:00 00:00:00\nDateTimeDigitized=0000:00:00 00:00:00\n"
                    "DateTime=0000:00:00 00:00:00\n", 0},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Value = 0;
        EXPECT_EQ(GetExifDateTime(Write(C.Name, C.Fields), Value), C.Day != 0);
        if (C.Day != 0) {
            EXPECT_NEAR(Value, EncodeDate(2008, 5, C.Day) + EncodeTime(1, 2, 3, 0), 1e-9);
        }
    }
}

// The rows show what the file holds: a photo in no standard colour space
// (65535) says so, and one without flash and white-balance tags gets no
// rows for them; JPEG and TIFF alike. The photos are made by ImageMagick
// and tagged by exiftool.
TEST(ExifText, RowsShowOnlyWhatTheFileHolds)
{
    QTemporaryDir Dir;
    for (const char *Ext : {"tif", "jpg"}) {
        SCOPED_TRACE(Ext);
        const QString File = Dir.filePath(QStringLiteral("photo.") + Ext);
        RunTool("convert", {"-size", "24x16", "gradient:red-blue", File});
        exiftoolrun::TagCamera(File);
        exiftoolrun::Run({"-overwrite_original", "-n", "-ColorSpace=65535", "-Flash=", "-WhiteBalance=", File});
        const QJsonObject Tags = exiftoolrun::ReadGrouped(File);
        ASSERT_EQ(Tags.value("ExifIFD:ColorSpace").toInt(), 65535);
        ASSERT_FALSE(Tags.contains("ExifIFD:Flash") || Tags.contains("ExifIFD:WhiteBalance"));
        TStringList List;
        AnsiString Summary;
        if (QByteArray(Ext) == "jpg")
            GetJpegExifInfo(File, List, Summary);
        else
            GetTiffExifInfo(File, List, Summary);
        const QStringList Rows = Lines(List);
        EXPECT_TRUE(Rows.contains("色彩空间=未校准")) << Rows.join('|').toStdString();
        EXPECT_TRUE(Rows.contains("机型=Model X")) << Rows.join('|').toStdString();
        for (const QString &Row : Rows)
            EXPECT_FALSE(Row.startsWith("闪光灯=") || Row.startsWith("白平衡=")) << Row.toStdString();
    }
}

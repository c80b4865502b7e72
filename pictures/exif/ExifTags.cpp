#include "pictures/exif/ExifTags.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Rounding.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

struct TTagRow {
    uint16_t Tag;
    const char *Name;
    const char *Description = nullptr;
    const char *ValueList = nullptr;
    const char *FormatText = nullptr;
    TTagFormatter Formatter = nullptr;
};

// clang-format off
const TTagRow ExifRows[] = {
    {1, "InteroperabilityIndex"},
    {2, "InteroperabilityVersion"},
    {11, "ACDComment"},
    {254, "NewSubfileType"},
    {255, "SubfileType"},
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {258, "BitsPerSample"},
    {259, "Compression", nullptr, "6:Jpeg,3:未压缩,1:TIFF", nullptr, nullptr},
    {262, "PhotometricInterpretation", nullptr, "1:单色, 2:RGB, 6:YCbCr", nullptr, nullptr},
    {266, "FillOrder"},
    {269, "DocumentName"},
    {270, "ImageDescription"},
    {271, "Make"},
    {272, "Model"},
    {273, "StripOffsets"},
    {274, "Orientation", nullptr, "1:正常,3:旋转180°,6:顺时针90°,8:逆时针90°", nullptr, nullptr},
    {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"},
    {279, "StripByteCounts"},
    {280, "MinSampleValue"},
    {281, "MaxSampleValue"},
    {282, "XResolution", nullptr, nullptr, "%5.2f", nullptr},
    {283, "YResolution", nullptr, nullptr, "%5.2f", nullptr},
    {284, "PlanarConfiguration"},
    {285, "PageName"},
    {286, "XPosition"},
    {287, "YPosition"},
    {288, "FreeOffsets"},
    {289, "FreeByteCounts"},
    {290, "GrayReponseUnit"},
    {291, "GrayReponseCurve"},
    {292, "T4Options"},
    {293, "T6Options"},
    {296, "ResolutionUnit", nullptr, "1:未定义,2:英寸,3:厘米", nullptr, nullptr},
    {297, "PageNumber"},
    {301, "TransferFunction"},
    {305, "Software"},
    {306, "DateTime"},
    {315, "Artist"},
    {316, "HostComputer"},
    {317, "Predictor"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {320, "ColorMap"},
    {321, "HalfToneHints"},
    {322, "TileWidth"},
    {323, "TileLength"},
    {324, "TileOffsets"},
    {325, "TileByteCounts"},
    {330, "SubIFDs"},
    {332, "InkSet"},
    {333, "InkNames"},
    {334, "NumberOfInks"},
    {336, "DotRange"},
    {337, "TargetPrinter"},
    {338, "ExtraSample"},
    {339, "SampleFormat"},
    {340, "SMinSampleValue"},
    {341, "SMaxSampleValue"},
    {342, "TransferRange"},
    {343, "ClipPath"},
    {344, "XClipPathUnits"},
    {345, "YClipPathUnits"},
    {346, "Indexed"},
    {347, "JPEGTables"},
    {351, "OPIProxy"},
    {512, "JPEGProc"},
    {513, "JPEGInterchangeFormat"},
    {514, "JPEGInterchangeFormatLength"},
    {515, "JPEGRestartInterval"},
    {517, "JPEGLosslessPredictors"},
    {518, "JPEGPointTransforms"},
    {519, "JPEGQTables"},
    {520, "JPEGDCTables"},
    {521, "JPEGACTables"},
    {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning", nullptr, "1:居中,2:基准点", nullptr, nullptr},
    {532, "ReferenceBlackWhite"},
    {700, "ExtensibleMetadataPlatform"},
    {769, "Gamma"},
    {770, "ICCProfileDescriptor"},
    {771, "SRGBRenderingIntent"},
    {772, "ImageTitle"},
    {4096, "RelatedImageFileFormat"},
    {4097, "RelatedImageWidth"},
    {4098, "RelatedImageHeight"},
    {20481, "ResolutionXUnit"},
    {20482, "ResolutionYUnit"},
    {20483, "ResolutionXLengthUnit"},
    {20484, "ResolutionYLengthUnit"},
    {20485, "PrintFlags"},
    {20486, "PrintFlagsVersion"},
    {20487, "PrintFlagsCrop"},
    {20488, "PrintFlagsBleedWidth"},
    {20489, "PrintFlagsBleedWidthScale"},
    {20490, "HalftoneLPI"},
    {20491, "HalftoneLPIUnit"},
    {20492, "HalftoneDegree"},
    {20493, "HalftoneShape"},
    {20494, "HalftoneMisc"},
    {20495, "HalftoneScreen"},
    {20496, "JPEGQuality"},
    {20497, "GridSize"},
    {20498, "ThumbnailFormat"},
    {20499, "ThumbnailWidth"},
    {20500, "ThumbnailHeight"},
    {20501, "ThumbnailColorDepth"},
    {20502, "ThumbnailPlanes"},
    {20503, "ThumbnailRawBytes"},
    {20504, "ThumbnailSize"},
    {20505, "ThumbnailCompressedSize"},
    {20506, "ColorTransferFunction"},
    {20507, "ThumbnailData"},
    {20512, "ThumbnailImageWidth"},
    {20513, "ThumbnailImageHeight"},
    {20514, "ThumbnailBitsPerSample"},
    {20515, "ThumbnailCompression"},
    {20516, "ThumbnailPhotometricInterp"},
    {20517, "ThumbnailImageDescription"},
    {20518, "ThumbnailEquipMake"},
    {20519, "ThumbnailEquipModel"},
    {20520, "ThumbnailStripOffsets"},
    {20521, "ThumbnailOrientation"},
    {20522, "ThumbnailSamplesPerPixel"},
    {20523, "ThumbnailRowsPerStrip"},
    {20524, "ThumbnailStripBytesCount"},
    {20525, "ThumbnailResolutionX"},
    {20526, "ThumbnailResolutionY"},
    {20527, "ThumbnailPlanarConfig"},
    {20528, "ThumbnailResolutionUnit"},
    {20529, "ThumbnailTransferFunction"},
    {20530, "ThumbnailSoftwareUsed"},
    {20531, "ThumbnailDateTime"},
    {20532, "ThumbnailArtist"},
    {20533, "ThumbnailWhitePoint"},
    {20534, "ThumbnailPrimaryChromaticities"},
    {20535, "ThumbnailYCbCrCoefficients"},
    {20536, "ThumbnailYCbCrSubsampling"},
    {20537, "ThumbnailYCbCrPositioning"},
    {20538, "ThumbnailRefBlackWhite"},
    {20539, "ThumbnailCopyRight"},
    {20624, "LuminanceTable"},
    {20625, "ChrominanceTable"},
    {20736, "FrameDelay"},
    {20737, "LoopCount"},
    {20752, "PixelUnit"},
    {20753, "PixelPerUnitX"},
    {20754, "PixelPerUnitY"},
    {20755, "PaletteHistogram"},
    {32781, "ImageID"},
    {32995, "Matteing"},
    {32996, "DataType"},
    {32997, "ImageDepth"},
    {32998, "TileDepth"},
    {33421, "CFARepeatPatternDim"},
    {33422, "CFAPattern"},
    {33423, "BatteryLevel"},
    {33432, "Copyright"},
    {33434, "ExposureTime", nullptr, nullptr, "%s秒", nullptr},
    {33437, "FNumber", nullptr, nullptr, "F%0.1f", nullptr},
    {33723, "IPTC/NAA", "IPTC/NAA", nullptr, nullptr, nullptr},
    {34019, "IT8RasterPadding"},
    {34021, "IT8ColorTable"},
    {34377, "ImageResourceInformation"},
    {34665, "ExifOffset"},
    {34675, "InterColorProfile"},
    {34850, "ExposureProgram", nullptr, "0:未知,1:手动,2:标准程序,3:光圈优先,4:快门优先,5:景深优先,6:运动模式,7:肖像模式,8:风景模式", nullptr, nullptr},
    {34852, "SpectralSensitivity"},
    {34853, "GPSInfo"},
    {34855, "ISOSpeedRatings"},
    {34856, "OECF"},
    {34857, "Interlace"},
    {34858, "TimeZoneOffset"},
    {34859, "SelfTimerMode"},
    {36864, "ExifVersion"},
    {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"},
    {37121, "ComponentsConfiguration", nullptr, nullptr, nullptr, ComponentsText},
    {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue", nullptr, nullptr, nullptr, ShutterSpeedText},
    {37378, "ApertureValue", nullptr, nullptr, "F%0.1f", nullptr},
    {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue", nullptr, nullptr, "EV %.1f", nullptr},
    {37381, "MaxApertureValue", nullptr, nullptr, "F%0.1f", nullptr},
    {37382, "SubjectDistance"},
    {37383, "MeteringMode", nullptr, "0:未知,1:平均,2:中央平均,3:点测,4:多点测光,5:加权测光,6:局部", nullptr, nullptr},
    {37384, "LightSource", nullptr, "0:,1:日光,2:荧光灯,3:钨丝灯,10:闪光灯,17:标准灯光A,18:标准灯光B,19:标准灯光C", nullptr, nullptr},
    {37385, "Flash", nullptr, nullptr, nullptr, FlashDecodeText},
    {37386, "FocalLength", nullptr, nullptr, "%5.2f mm", nullptr},
    {37387, "FlashEnergy"},
    {37388, "SpatialFrequencyResponse"},
    {37389, "Noise"},
    {37390, "FocalPlaneXResolution"},
    {37391, "FocalPlaneYResolution"},
    {37392, "FocalPlaneResolutionUnit", nullptr, "1:未定义,2:英寸,3:厘米", nullptr, nullptr},
    {37393, "ImageNumber"},
    {37394, "SecurityClassification"},
    {37395, "ImageHistory"},
    {37396, "SubjectLocation"},
    {37397, "ExposureIndex"},
    {37398, "TIFF/EPStandardID"},
    {37399, "SensingMethod"},
    {37439, "StoNits"},
    {37500, "MakerNote"},
    {37510, "UserComment", nullptr, nullptr, nullptr, UserCommentText},
    {37520, "SubSecTime"},
    {37521, "SubSecTimeOriginal"},
    {37522, "SubSecTimeDigitized"},
    {38204, "ImageSourceData"},
    {40091, "Title", nullptr, nullptr, nullptr, WinXPText},
    {40092, "Comments", nullptr, nullptr, nullptr, WinXPText},
    {40093, "Author", nullptr, nullptr, nullptr, WinXPText},
    {40094, "Keywords", nullptr, nullptr, nullptr, WinXPText},
    {40095, "Subject", nullptr, nullptr, nullptr, WinXPText},
    {40960, "FlashPixVersion"},
    {40961, "ColorSpace", nullptr, "0:sBW,1:sRGB,65535:未校准", nullptr, nullptr},
    {40962, "ExifImageWidth"},
    {40963, "ExifImageLength"},
    {40964, "RelatedSoundFile"},
    {40965, "InteroperabilityOffset"},
    {41483, "FlashEnergy"},
    {41484, "SpatialFrequencyResponse"},
    {41486, "FocalPlaneXResolution"},
    {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit", nullptr, "1:未定义,2:英寸,3:厘米", nullptr, nullptr},
    {41489, "ImageNumber"},
    {41490, "SecurityClassification"},
    {41491, "ImageHistory"},
    {41492, "SubjectLocation"},
    {41493, "ExposureIndex"},
    {41494, "TIFF/EPStandardID", "TIFF/EPStandardID", nullptr, nullptr, nullptr},
    {41495, "SensingMethod", nullptr, "0:未知,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear", nullptr, nullptr},
    {41728, "FileSource", nullptr, "1:未知,3:数码相机", nullptr, nullptr},
    {41729, "SceneType", nullptr, "0:未知,1:直接成像", nullptr, nullptr},
    {41730, "CFAPattern"},
    {41985, "CustomRendered", nullptr, "0:普通过程,1:自定义过程", nullptr, nullptr},
    {41986, "ExposureMode", nullptr, "0:自动,1:手动,2:Auto bracket", nullptr, nullptr},
    {41987, "WhiteBalance", nullptr, "0:自动,1:手动", nullptr, nullptr},
    {41988, "DigitalZoomRatio"},
    {41989, "FocalLengthin35mmFilm", "Focal Length in 35mm Film", nullptr, "%5.2f mm", nullptr},
    {41990, "SceneCaptureType", nullptr, "0:Standard,1:Landscape,2:Portrait,3:Night scene", nullptr, nullptr},
    {41991, "GainControl", nullptr, "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down", nullptr, nullptr},
    {41992, "Contrast", nullptr, "0:Normal,1:Soft,2:Hard", nullptr, nullptr},
    {41993, "Saturation", nullptr, "0:Normal,1:Low,2:High", nullptr, nullptr},
    {41994, "Sharpness", nullptr, "0:Normal,1:Soft,2:Hard", nullptr, nullptr},
    {41995, "DeviceSettingDescription"},
    {41996, "SubjectDistanceRange", nullptr, "0:Unknown,1:Macro,2:Close view,3:Distant view", nullptr, nullptr},
    {42016, "ImageUniqueID", nullptr, "0:Close view,1:Distant view", nullptr, nullptr},
    {0, "Unknown"},
};

const TTagRow GpsRows[] = {
    {0, "GPSVersionID"},
    {1, "GPSLatitudeRef"},
    {2, "GPSLatitude", nullptr, nullptr, nullptr, GpsCoordText},
    {3, "GPSLongitudeRef"},
    {4, "GPSLongitude", nullptr, nullptr, nullptr, GpsCoordText},
    {5, "GPSAltitudeRef", nullptr, "0:Sealevel", nullptr, nullptr},
    {6, "GPSAltitude"},
    {7, "GPSTimeStamp", nullptr, nullptr, nullptr, GpsTimeText},
    {8, "GPSSatellites"},
    {9, "GPSStatus"},
    {10, "GPSMeasureMode"},
    {11, "GPSDOP"},
    {12, "GPSSpeedRef"},
    {13, "GPSSpeed"},
    {14, "GPSTrackRef"},
    {15, "GPSTrack"},
    {16, "GPSImageDirectionRef"},
    {17, "GPSImageDirection"},
    {18, "GPSMapDatum"},
    {19, "GPSDestLatitudeRef"},
    {20, "GPSDestLatitude", nullptr, nullptr, nullptr, GpsCoordText},
    {21, "GPSDestLongitudeRef"},
    {22, "GPSDestLongitude", nullptr, nullptr, nullptr, GpsCoordText},
    {23, "GPSDestBearingkRef"},
    {24, "GPSDestBearing"},
    {25, "GPSDestDistanceRef"},
    {26, "GPSDestDistance"},
    {27, "GPSProcessingMode"},
    {28, "GPSAreaInformation"},
    {29, "GPSDateStamp"},
    {30, "GPSDifferential"},
};
// clang-format on

constexpr int ExifTagRowCount = int(std::size(ExifRows)) - 1; // without the default row
static_assert(ExifTagRowCount == 250);
static_assert(std::size(GpsRows) == 31);

QString Utf8(const char *Text)
{
    return Text ? QString::fromUtf8(Text) : QString();
}

std::vector<TTagEntry> BuildTable(const TTagRow *Rows, size_t Count)
{
    std::vector<TTagEntry> Table;
    Table.reserve(Count);
    for (size_t i = 0; i < Count; ++i) {
        TTagEntry E;
        E.Tag = Rows[i].Tag;
        E.Name = Utf8(Rows[i].Name);
        E.Description = Utf8(Rows[i].Description);
        if (E.Description.isEmpty())
            E.Description = SplitCamelCase(E.Name);
        E.ValueList = Utf8(Rows[i].ValueList);
        E.FormatText = Utf8(Rows[i].FormatText);
        E.Formatter = Rows[i].Formatter;
        Table.push_back(std::move(E));
    }
    return Table;
}

std::once_flag TablesOnce;
std::vector<TTagEntry> *ExifTable = nullptr;
std::vector<TTagEntry> *GpsTable = nullptr;

void BuildTables()
{
    // Built once and kept for the life of the process.
    ExifTable = new std::vector<TTagEntry>(BuildTable(ExifRows, std::size(ExifRows)));
    GpsTable = new std::vector<TTagEntry>(BuildTable(GpsRows, std::size(GpsRows)));
}

// Component I of Raw as an unsigned number of Size bytes.
uint64_t ReadUnsigned(const AnsiString &Raw, size_t Offset, int Size, bool BigEndian)
{
    uint64_t V = 0;
    for (int k = 0; k < Size; ++k) {
        const uint64_t B = uint8_t(Raw[Offset + size_t(k)]);
        if (BigEndian)
            V = (V << 8) | B;
        else
            V |= B << (8 * k);
    }
    return V;
}

// Rational parts: signed for format 10, unsigned for 5.
int64_t RationalPart(const AnsiString &Raw, size_t Offset, int Format, bool BigEndian)
{
    const uint32_t U = uint32_t(ReadUnsigned(Raw, Offset, 4, BigEndian));
    return Format == 10 ? int64_t(int32_t(U)) : int64_t(U);
}


bool IsUpperAZ(QChar C)
{
    return C >= u'A' && C <= u'Z';
}

} // namespace

int BytesPerFormat(int Format)
{
    static constexpr int Sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return Format >= 0 && Format <= 12 ? Sizes[Format] : 0;
}

void FillTagDescriptions()
{
    std::call_once(TablesOnce, BuildTables);
}

const std::vector<TTagEntry> &ExifTagTable()
{
    FillTagDescriptions();
    return *ExifTable;
}

const std::vector<TTagEntry> &GpsTagTable()
{
    FillTagDescriptions();
    return *GpsTable;
}

TTagEntry FetchTagDef(int Tag, int Kind)
{
    const std::vector<TTagEntry> &Exif = ExifTagTable();
    if (Kind == 1) {
        const auto End = Exif.begin() + ExifTagRowCount;
        const auto It = std::lower_bound(Exif.begin(), End, Tag,
                                         [](const TTagEntry &E, int T) { return E.Tag < T; });
        if (It != End && It->Tag == Tag)
            return *It;
    } else if (Kind == 2) {
        for (const TTagEntry &E : GpsTagTable())
            if (E.Tag == Tag)
                return E;
    }
    return Exif.back();
}

int FindExifTagIndex(const QString &Name)
{
    const std::vector<TTagEntry> &Exif = ExifTagTable();
    for (int i = 0; i < ExifTagRowCount; ++i)
        if (SameText(Exif[size_t(i)].Name, Name))
            return i;
    return -1;
}

QString FormatTagValue(const AnsiString &RawBytes, int Format, const QString &ValueList,
                       const QString &FormatText, bool BigEndian)
{
    const int S = BytesPerFormat(Format);
    if (S == 0)
        return QStringLiteral("0");
    const size_t K = std::min<size_t>(RawBytes.size() / size_t(S), 128);
    QString Joined;
    for (size_t i = 0; i < K; ++i) {
        const size_t Offset = i * size_t(S);
        QString Item;
        switch (Format) {
        case 1: case 3: case 4: case 6: case 8: case 9: {
            const QString Number = IntToStr(ReadUnsigned(RawBytes, Offset, S, BigEndian));
            Item = ValueList.isEmpty() ? Number : DecodeValueList(ValueList, Number);
            break;
        }
        case 5: case 10:
            Item = RationalText(RationalPart(RawBytes, Offset, Format, BigEndian),
                                RationalPart(RawBytes, Offset + 4, Format, BigEndian));
            if (!ValueList.isEmpty())
                Item += DecodeValueList(ValueList, Item);
            break;
        case 11: case 12:
            Item = QStringLiteral("-9999.99");
            break;
        default:
            Item = QStringLiteral("?");
            break;
        }
        if (i > 0)
            Joined += QStringLiteral(", ");
        Joined += Item;
    }
    if (FormatText.isEmpty())
        return Joined;
    if (FormatText.contains(QStringLiteral("%s")))
        return ::Format(FormatText, Joined);
    return ::Format(FormatText, GetTagValueNumber(RawBytes, Format, BigEndian));
}

double GetTagValueNumber(const AnsiString &RawBytes, int Format, bool BigEndian)
{
    double Value = 0;
    switch (Format) {
    case 1: case 3: case 4: case 6: case 8: case 9: {
        // Only the low 32 bits of all the bytes count.
        uint32_t V = 0;
        for (size_t k = 0; k < RawBytes.size(); ++k) {
            const uint32_t B = uint8_t(RawBytes[k]);
            if (BigEndian)
                V = (V << 8) | B;
            else if (k < 4)
                V |= B << (8 * k);
        }
        Value = V;
        break;
    }
    case 5: case 10:
        if (RawBytes.size() >= 8) {
            const int64_t D = RationalPart(RawBytes, 4, Format, BigEndian);
            if (D != 0)
                Value = double(RationalPart(RawBytes, 0, Format, BigEndian)) / double(D);
        }
        break;
    case 11:
        if (RawBytes.size() >= 4) {
            const uint32_t U = uint32_t(ReadUnsigned(RawBytes, 0, 4, BigEndian));
            float F;
            static_assert(sizeof F == sizeof U);
            std::memcpy(&F, &U, sizeof F);
            Value = F;
        }
        break;
    case 12:
        if (RawBytes.size() >= 8) {
            const uint64_t U = ReadUnsigned(RawBytes, 0, 8, BigEndian);
            std::memcpy(&Value, &U, sizeof Value);
        }
        break;
    default:
        break;
    }
    // A damaged value never reaches the number formats as NaN or infinity.
    return std::isfinite(Value) ? Value : 0.0;
}

QString DecodeValueList(const QString &ValueList, const QString &Key)
{
    const QString Text = u',' + ValueList + u',';
    const QString Needle = u',' + Trim(Key) + u':';
    const qsizetype P = Text.indexOf(Needle);
    if (P < 0)
        return QString();
    const qsizetype Start = P + Needle.size();
    return Text.mid(Start, Text.indexOf(u',', Start) - Start);
}

QString RationalText(int64_t Numerator, int64_t Denominator)
{
    if (Numerator == 0 || Denominator == 0)
        return QStringLiteral("0");
    if (Denominator < Numerator)
        return ::Format("%f", double(Numerator) / double(Denominator));
    if (Numerator == Denominator)
        return QStringLiteral("1");
    return ::Format("1/%d", RoundEven64(double(Denominator) / double(Numerator)));
}

QString ExifBytesText(const AnsiString &Bytes)
{
    QStringDecoder Utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString Text = Utf8.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    return Utf8.hasError() ? AnsiToWide(Bytes) : Text;
}

QString ExifUserCommentText(const AnsiString &Value, bool BigEndian)
{
    const AnsiString Body = Value.size() > 8 ? Value.substr(8) : AnsiString();
    QString Text;
    if (Value.compare(0, 8, AnsiString("UNICODE\0", 8)) == 0) {
        size_t At = 0;
        if (Body.size() >= 2 && uint8_t(Body[0]) == 0xFE && uint8_t(Body[1]) == 0xFF) {
            BigEndian = true;
            At = 2;
        } else if (Body.size() >= 2 && uint8_t(Body[0]) == 0xFF && uint8_t(Body[1]) == 0xFE) {
            BigEndian = false;
            At = 2;
        }
        for (; At + 1 < Body.size(); At += 2) {
            const uint8_t A = uint8_t(Body[At]), B = uint8_t(Body[At + 1]);
            Text += QChar(char16_t(BigEndian ? (A << 8 | B) : (B << 8 | A)));
        }
    } else {
        Text = ExifBytesText(Body);
    }
    while (!Text.isEmpty() && Text.back() == QChar(u'\0'))
        Text.chop(1);
    return Text;
}

QString CleanText(const QString &Text)
{
    QString Result = Text.left(50);
    for (QChar &C : Result)
        if (C.unicode() < 32)
            C = u'.';
    return Result;
}

QString SplitCamelCase(const QString &Name)
{
    QString Result;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        if (i > 0 && IsUpperAZ(Name[i]) && !IsUpperAZ(Name[i - 1]))
            Result += u' ';
        Result += Name[i];
    }
    return Result;
}

double ParseRational(const QString &Text)
{
    const QString T = Trim(Text);
    int64_t Whole = 0;
    QString Fraction = T;
    const qsizetype Blank = T.indexOf(u' ');
    if (Blank >= 0) {
        if (!TryStrToInt64(T.left(Blank), Whole))
            return 0;
        Fraction = Trim(T.mid(Blank + 1));
    }
    const qsizetype Slash = Fraction.indexOf(u'/');
    if (Slash < 0) {
        // A plain decimal ("7.00", as rational texts show values above 1).
        double Value = 0;
        if (!TryStrToFloat(Fraction, Value))
            return 0;
        return double(Whole) + Value;
    }
    int64_t Numerator = 0, Denominator = 0;
    if (!TryStrToInt64(Fraction.left(Slash), Numerator) ||
        !TryStrToInt64(Fraction.mid(Slash + 1), Denominator) || Denominator == 0)
        return 0;
    return (double(Whole) * double(Denominator) + double(Numerator)) / double(Denominator);
}

void ExposureFraction(double Seconds, int64_t &Numerator, int64_t &Denominator)
{
    const double Scaled = std::trunc(Seconds * 1000000.0);
    if (std::isnan(Scaled))
        Numerator = 0;
    else if (Scaled >= 9.2e18)
        Numerator = std::numeric_limits<int64_t>::max();
    else if (Scaled <= -9.2e18)
        Numerator = std::numeric_limits<int64_t>::min() + 1;
    else
        Numerator = int64_t(Scaled);
    Denominator = 1000000;
    for (bool Divided = true; Divided;) {
        Divided = false;
        for (int n = 10; n >= 2; --n)
            if (Numerator % n == 0 && Denominator % n == 0) {
                Numerator /= n;
                Denominator /= n;
                Divided = true;
                break;
            }
    }
}

QString ExposureSecondsText(double Seconds)
{
    int64_t N, D;
    ExposureFraction(Seconds, N, D);
    if (N == 0)
        return QStringLiteral("0秒");
    if (D < N)
        return ::Format("%f秒", Seconds);
    if (N == D)
        return QStringLiteral("1秒");
    return ::Format("1/%d秒", RoundEven64(double(D) / double(N)));
}

QString ComponentsText(const QString &Text)
{
    static const char *const Names[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
    QString Result;
    for (qsizetype i = 1; i <= 4 && i < Text.size(); ++i) {
        const ushort C = Text[i].unicode();
        if (C >= 1 && C <= 6)
            Result += QLatin1String(Names[C]);
    }
    return Result;
}

QString ShutterSpeedText(const QString &Text)
{
    return ExposureSecondsText(1.0 / std::pow(2.0, ParseRational(Text)));
}

QString FlashDecodeText(const QString &Text)
{
    const int V = StrToIntDef(Text, 0);
    if ((V & 1) == 0)
        return QStringLiteral("关");
    QString Result = QStringLiteral("开");
    const bool Bit3 = V & 0x08, Bit4 = V & 0x10;
    if (Bit3 && !Bit4)
        Result += QStringLiteral(", 强迫闪光");
    else if (Bit3 && Bit4)
        Result += QStringLiteral(", 自动模式");
    if (V & 0x40)
        Result += QStringLiteral(", 去红眼");
    return Result;
}

QString UserCommentText(const QString &Text)
{
    return Text.mid(8);
}

QString WinXPText(const QString &Text)
{
    // The bytes of a UTF-16 little-endian text, listed as numbers.
    const QStringList Items = Text.split(QStringLiteral(", "));
    QString Result;
    for (qsizetype i = 0; i < Items.size(); i += 2) {
        const int Low = StrToIntDef(Items[i], 0) & 0xFF;
        const int High = i + 1 < Items.size() ? StrToIntDef(Items[i + 1], 0) & 0xFF : 0;
        const ushort Unit = ushort(Low | (High << 8));
        if (Unit != 0)
            Result += QChar(Unit);
    }
    return Result;
}

namespace {

void ThreeParts(const QString &Text, double &A, double &B, double &C)
{
    const QStringList Parts = Text.split(QStringLiteral(", "));
    A = Parts.size() > 0 ? ParseRational(Parts[0]) : 0;
    B = Parts.size() > 1 ? ParseRational(Parts[1]) : 0;
    C = Parts.size() > 2 ? ParseRational(Parts[2]) : 0;
}

} // namespace

QString GpsCoordText(const QString &Text)
{
    double Degrees, Minutes, Seconds;
    ThreeParts(Text, Degrees, Minutes, Seconds);
    if (Seconds == 0) {
        Seconds = (Minutes - std::trunc(Minutes)) * 60;
        Minutes = std::trunc(Minutes);
    }
    return ::Format("%0.0f Degrees %0.0f Minutes %0.0f Seconds", Degrees, Minutes, Seconds);
}

QString GpsTimeText(const QString &Text)
{
    double H, M, S;
    ThreeParts(Text, H, M, S);
    return ::Format("%0.0f:%0.0f:%0.0f", H, M, S);
}

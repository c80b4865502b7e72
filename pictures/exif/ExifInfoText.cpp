#include "pictures/exif/ExifInfoText.h"

#include "codecs/pixkitio.h"
#include "pictures/exif/ExifReader.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Rounding.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {


QString ReplaceFirstColons(QString Text, int Count)
{
    for (qsizetype i = 0; i < Text.size() && Count > 0; ++i)
        if (Text[i] == u':') {
            Text[i] = u'-';
            --Count;
        }
    return Text;
}

QString BeforeBlank(const QString &Text)
{
    const qsizetype Blank = Text.indexOf(u' ');
    return Blank >= 0 ? Text.left(Blank) : Text;
}

// The parts between the separators ':' and ' ', as many as Count.
QStringList DateParts(const QString &Text, int Count)
{
    QStringList Parts;
    QString Part;
    for (QChar C : Text) {
        if (C == u':' || C == u' ') {
            Parts << Part;
            Part.clear();
        } else {
            Part += C;
        }
    }
    Parts << Part;
    while (Parts.size() < Count)
        Parts << QString();
    return Parts;
}

// An EXIF date-time "yyyy:mm:dd hh:nn:ss" (the date's ':' read as '-'), read
// as "yyyy-m-d h:n:s" without touching the program-wide format settings.
// False for a text of 10 characters or fewer and for one that is no date
// ("0000:00:00 00:00:00", blanks, a 13th month).
bool TryExifDateText(QString Text, TDateTime &Value)
{
    Text = Trim(Text);
    if (Text.size() <= 10)
        return false;
    for (qsizetype i = 0; i < 8; ++i)
        if (Text[i] == u':')
            Text[i] = u'-';
    TFormatSettings Settings = GetFormatSettings();
    Settings.DateSeparator = u'-';
    Settings.ShortDateFormat = QStringLiteral("yyyy-m-d h:n:s");
    return TryStrToDateTime(Text, Value, Settings);
}

struct TRowSink {
    std::function<void(const QString &, const QString &)> Add;
    void operator()(const char *Label, const QString &Value) const { Add(QString::fromUtf8(Label), Value); }
};

TExifRowWriter ListWriter(TStringList &List)
{
    return [&List](const QString &Label, const QString &Value) { AddNameValueLine(List, Label, Value); };
}

// The list-view rule: a row with an empty value is left out.
TExifRowWriter SkipEmpty(const TExifRowWriter &AddRow)
{
    return [&AddRow](const QString &Label, const QString &Value) {
        if (!Value.isEmpty() && AddRow)
            AddRow(Label, Value);
    };
}

void BuildJpegRows(const QString &FileName, const TExifRowWriter &Write, QString &Summary)
{
    Summary.clear();
    try {
        TimgData Reader(255);
        Reader.ProcessFile(FileName);
        if (!Reader.HasExif() || !Reader.ExifInfo)
            return;
        const TImageInfo &Info = *Reader.ExifInfo;

        QString Lens, Owner, Orientation, Software, YCbCr, Exposure, FNumber, Program, Iso, DateOriginal,
            Bias, MaxAperture, Metering, Light, Flash, Focal, ColorSpace, WidthText, HeightText, WhiteBalance,
            FlashPix;
        double Compression = 0, Distance = 0;
        for (const TTagEntry &E : Info.Tags) {
            const QString &T = E.DisplayText;
            if (T.contains(QStringLiteral("ET135")))
                Lens = IntToStr(int(E.Tag)) + u'/' + T;
            // The owner is the maker note's owner name; other tags 9 (GPS status,
            // other makers' settings) are no owner.
            if (E.Tag == 9 && E.FromMakerNote == 1 && SameText(E.Name, QStringLiteral("OwnerName")))
                Owner = T.mid(1, T.size() - 2);
            switch (E.Tag) {
            case 274: Orientation = T; break;
            case 305: Software = T; break;
            case 531: YCbCr = T; break;
            case 33434: Exposure = T; break;
            case 33437: FNumber = T; break;
            case 34850: Program = T; break;
            case 34855: Iso = T.left(T.indexOf(u',')); break;
            case 36867: DateOriginal = T; break;
            case 37380: Bias = T; break;
            case 37381: MaxAperture = T; break;
            case 37383: Metering = T; break;
            case 37384: Light = T; break;
            case 37385: Flash = T; break;
            case 37386: Focal = T; break;
            case 40961: ColorSpace = T; break;
            case 40962: WidthText = T; break;
            case 40963: HeightText = T; break;
            case 41987: WhiteBalance = T; break;
            case 37122: Compression = StrToFloatDef(T, 0); break;
            case 37382: Distance = StrToFloatDef(T, 0); break;
            case 40960: {
                const int M = StrToIntDef(T, 100);
                FlashPix = Format("%d.%d", M / 100, M % 100);
                break;
            }
            default: break;
            }
        }
        if (Info.CameraMake.isEmpty() || Info.CameraModel.isEmpty())
            return;

        const TRowSink Row{Write};
        Row("制造商", Info.CameraMake);
        Row("机型", Info.CameraModel);
        Row("拍摄时间", DateOriginal);
        Row("方向", Orientation);
        Row("快门速度", Exposure);
        Row("光圈", FNumber);
        Row("焦距", Focal);
        Row("ISO", Iso);
        Row("曝光补偿", Bias);
        Row("最大光圈", MaxAperture);
        Row("闪光灯", Flash);
        Row("白平衡", WhiteBalance);
        Row("测光模式", Metering);
        Row("光源", Light);
        Row("曝光程序", Program);
        Row("镜头", Lens);
        Row("所有者", Owner);
        if (Distance > 0)
            Row("对焦距离", Format("%0.2fm", Distance));
        Row("Exif版本", Info.ExifVersion);
        Row("软件", Software);
        Row("色彩空间", ColorSpace);
        Row("YCbCr位置", YCbCr);
        if (Compression > 0)
            Row("压缩率", Format("%0.1f Bits/Pixel", Compression));
        Row("FlashPix", FlashPix);
        // No row for a size the file does not state.
        if (!WidthText.isEmpty() || !HeightText.isEmpty())
            Row("原照尺寸", Format("%s * %s", WidthText, HeightText));
        Summary = Format("%s\r\n%s\r\n%s\r\nISO %s", Info.CameraModel, FNumber, Exposure, Iso);
    } catch (const std::exception &) {
        // The rows written so far stay.
    }
}

// False, with Summary untouched, when the file has no EXIF make or model.
bool BuildTiffRows(const QString &FileName, const TExifRowWriter &Write, QString &Summary)
{
    TPixKitIO IO;
    IO.ReadParamsFromFile(FileName);
    const TIOParamsVals &P = IO.Params();
    if (P.ExifMake.empty() && P.ExifModel.empty())
        return false;

    const QString Model = ExifBytesText(P.ExifModel);
    const int Iso = P.GetExifISOSpeed(0);
    const TRowSink Row{Write};
    Row("制造商", ExifBytesText(P.ExifMake));
    Row("机型", Model);
    Row("拍摄时间", Trim(AnsiToWide(P.ExifDateTimeOriginal)));
    Row("方向", OrientationText(P.ExifOrientation));
    if (P.ExifExposureTime > 0)
        Row("快门速度", ExposureTimeText(P.ExifExposureTime));
    Row("光圈", FNumberText(P.ExifFNumber));
    Row("焦距", FocalLengthText(P.ExifFocalLength));
    Row("ISO", IsoText(Iso));
    // Any bias but none: a negative compensation is shown too.
    if (P.ExifExposureBiasValue != 0)
        Row("曝光补偿", ExposureBiasText(P.ExifExposureBiasValue));
    // No row for a maximum aperture the file does not state.
    if (P.ExifTagHeld(37381) || P.ExifMaxApertureValue != 0)
        Row("最大光圈", MaxApertureText(P.ExifMaxApertureValue));
    // Rows only for what the file holds (or the program set): a missing tag
    // reads as 0 (white balance cleared: -1).
    if (P.ExifTagHeld(37385) || P.ExifFlash != 0)
        Row("闪光灯", FlashText(P.ExifFlash));
    if (P.ExifTagHeld(41987) || P.ExifWhiteBalance > 0)
        Row("白平衡", WhiteBalanceText(P.ExifWhiteBalance));
    Row("测光模式", MeteringModeText(P.ExifMeteringMode));
    Row("光源", LightSourceText(P.ExifLightSource));
    Row("曝光程序", ExposureProgramText(P.ExifExposureProgram));
    if (P.ExifSubjectDistance > 0)
        Row("对焦距离", Format("%0.2fm", P.ExifSubjectDistance));
    Row("Exif版本", ExifVersionText(AnsiToWide(P.ExifExifVersion)));
    Row("软件", Trim(ExifBytesText(P.ExifSoftware)));
    if (P.ExifTagHeld(40961) || P.ExifColorSpace != 0)
        Row("色彩空间", ColorSpaceText(P.ExifColorSpace));
    Row("YCbCr位置", YCbCrPositionText(P.ExifYCbCrPositioning));
    Row("压缩率", Format("%0.1f Bits/Pixel", P.ExifCompressedBitsPerPixel));
    Row("FlashPix", ExifVersionText(AnsiToWide(P.ExifFlashPixVersion)));
    // No row for a size the file does not state (a TIFF states its own only).
    if (P.ExifPixelXDimension > 0 || P.ExifPixelYDimension > 0)
        Row("原照尺寸", Format("%d * %d", P.ExifPixelXDimension, P.ExifPixelYDimension));
    Summary = Format("%s\r\n%s\r\n%s\r\nISO %d", Model, FNumberText(P.ExifFNumber),
                     ExposureTimeText(P.ExifExposureTime), Iso);
    return true;
}

} // namespace

// ---- Value texts ----

QString OrientationText(int Orientation)
{
    switch (Orientation) {
    case 1: return QStringLiteral("正常");
    case 2: return QStringLiteral("上右");
    case 3: return QStringLiteral("180°");
    case 4: return QStringLiteral("下左");
    case 5: return QStringLiteral("左上");
    case 6: return QStringLiteral("顺时针90°");
    case 7: return QStringLiteral("右下");
    case 8: return QStringLiteral("逆时针90°");
    default: return QStringLiteral("未知");
    }
}

QString ExposureTimeText(double Seconds)
{
    int64_t N, D;
    ExposureFraction(Seconds, N, D);
    if (N == 0)
        return QStringLiteral("0 秒");
    if (D < N)
        return Format("%f 秒", Seconds);
    return Format("1/%d 秒", RoundEven64(double(D) / double(N)));
}

QString FNumberText(double Value)
{
    return Format("F%0.1f", Value);
}

QString MaxApertureText(double Value)
{
    return Format("F%0.1f", Value);
}

QString ExposureBiasText(double Value)
{
    return QStringLiteral("EV") + FloatToStr(Value);
}

QString FocalLengthText(double Value)
{
    return Format("%0.2fmm", Value);
}

QString IsoText(int Iso)
{
    return Iso > 9 ? IntToStr(Iso) : QStringLiteral("自动");
}

QString WhiteBalanceText(int WhiteBalance)
{
    return WhiteBalance == 1 ? QStringLiteral("手动") : QStringLiteral("自动");
}

QString ExposureProgramText(int Program)
{
    switch (Program) {
    case 1: return QStringLiteral("手动");
    case 2: return QStringLiteral("标准程序");
    case 3: return QStringLiteral("光圈先决");
    case 4: return QStringLiteral("快门先决");
    case 5: return QStringLiteral("景深先决");
    case 6: return QStringLiteral("运动模式");
    case 7: return QStringLiteral("肖像模式");
    case 8: return QStringLiteral("风景模式");
    default: return QStringLiteral("未知");
    }
}

QString LightSourceText(int LightSource)
{
    switch (LightSource) {
    case 1: return QStringLiteral("日光");
    case 2: return QStringLiteral("荧光灯");
    case 3: return QStringLiteral("钨丝灯");
    case 10: return QStringLiteral("闪光灯");
    case 17: return QStringLiteral("标准灯光A");
    case 18: return QStringLiteral("标准灯光B");
    case 19: return QStringLiteral("标准灯光C");
    case 20: return QStringLiteral("D55");
    case 21: return QStringLiteral("D65");
    case 22: return QStringLiteral("D75");
    case 255: return QStringLiteral("其它");
    default: return QString();
    }
}

QString MeteringModeText(int Mode)
{
    switch (Mode) {
    case 1: return QStringLiteral("平均");
    case 2: return QStringLiteral("中央平均");
    case 3: return QStringLiteral("点测");
    case 4: return QStringLiteral("多点测光");
    case 5: return QStringLiteral("加权测光");
    case 6: return QStringLiteral("局部");
    case 255: return QStringLiteral("其它");
    default: return QStringLiteral("未知");
    }
}

QString FlashText(int Flash)
{
    return Flash % 2 != 0 ? QStringLiteral("开") : QStringLiteral("关");
}

QString YCbCrPositionText(int Position)
{
    return Position == 1 ? QStringLiteral("居中") : QStringLiteral("基准点");
}

QString ColorSpaceText(int ColorSpace)
{
    // 65535 says the picture is in no standard colour space.
    return ColorSpace == 0       ? QStringLiteral("sBW")
           : ColorSpace == 65535 ? QStringLiteral("未校准")
                                 : QStringLiteral("sRGB");
}

QString ExifVersionText(const QString &Version)
{
    return Format("%d.%s", StrToIntDef(Version.left(2), 2), Trim(Version.mid(2, 2)));
}

// ---- Date texts ----

QString ExifDateDashes(const QString &DateTime)
{
    return ReplaceFirstColons(DateTime, 2);
}

QString ExifDateTimeChinese(const QString &DateTime)
{
    if (DateTime.isEmpty())
        return QString();
    const QStringList P = DateParts(DateTime, 6);
    return P[0] + u'年' + P[1] + u'月' + P[2] + u'日' + P[3] + u'时' + P[4] + u'分' + P[5] + u'秒';
}

QString ExifDateOnlyDashes(const QString &DateTime)
{
    return BeforeBlank(ReplaceFirstColons(DateTime, 2));
}

QString ExifDateChinese(const QString &DateTime)
{
    if (DateTime.isEmpty())
        return QString();
    const QStringList P = DateParts(BeforeBlank(DateTime), 3);
    return P[0] + u'年' + P[1] + u'月' + P[2] + u'日';
}

// ---- Files ----

bool FileHasExif(const QString &FileName)
{
    TPixKitIO IO;
    IO.ReadParamsFromFile(FileName);
    return IO.Params().ExifHasData;
}

bool GetExifDateTime(const QString &FileName, TDateTime &Value)
{
    TPixKitIO IO;
    IO.ReadParamsFromFile(FileName);
    const TIOParamsVals &P = IO.Params();
    if (!P.ExifHasData)
        return false;
    // When it was taken, else when it was digitized, else the file's
    // date-time: the first of them that is a date. None is false, so the
    // caller takes the file's date instead of the moment of the call.
    for (const AnsiString *Field : {&P.ExifDateTimeOriginal, &P.ExifDateTimeDigitized, &P.ExifDateTime})
        if (TryExifDateText(AnsiToWide(*Field), Value))
            return true;
    return false;
}

void AddNameValueLine(TStringList &List, const QString &Label, const QString &Value)
{
    const QString Trimmed = Trim(Value);
    if (!Trimmed.isEmpty())
        List.Add(WideToAnsi(Label + u'=' + Trimmed));
}

void GetJpegExifInfo(const QString &FileName, TStringList &List, AnsiString &Summary)
{
    QString Text;
    BuildJpegRows(FileName, ListWriter(List), Text);
    Summary = WideToAnsi(Text);
}

void GetJpegExifInfo(const QString &FileName, const TExifRowWriter &AddRow, QString &Summary)
{
    BuildJpegRows(FileName, SkipEmpty(AddRow), Summary);
}

void GetTiffExifInfo(const QString &FileName, TStringList &List, AnsiString &Summary)
{
    QString Text;
    if (BuildTiffRows(FileName, ListWriter(List), Text))
        Summary = WideToAnsi(Text);
}

void GetTiffExifInfo(const QString &FileName, const TExifRowWriter &AddRow, QString &Summary)
{
    BuildTiffRows(FileName, SkipEmpty(AddRow), Summary);
}

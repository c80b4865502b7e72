#include "core/uRenameMeta.h"

#include "codecs/pixkitio.h"
#include "codecs/rawload.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "pictures/exif/ExifInfoText.h"
#include "pictures/exif/ExifTags.h"
#include "platform/graphics/Graphic.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <QDateTime>
#include <QFileInfo>

#include <map>

namespace {

const char *const ExifItems[] = {
    "制造商", "相机类型", "拍摄日期中文", "拍摄日期", "拍摄时间中文", "拍摄时间", "曝光时间",
    "曝光补偿", "曝光程序", "光圈系数", "光圈大小", "最大光圈", "快门速度", "焦距",
    "闪光灯", "ISO感光度", "对焦距离",
};

QString Item(const char *Name) { return QStringLiteral("<EXIF:") + QString::fromUtf8(Name) + QLatin1Char('>'); }

// EXIF values of a picture whose reader gives EXIF (JPEG, PNG, TIFF ...) through a
// parameter read; a failed read leaves the record's empty and zero defaults, whose
// texts are used as they are. Texts are decoded as the EXIF panel decodes them.
// A type other than JPEG without an EXIF block (or a TIFF's maker and model
// tags, which the EXIF panel shows) gives no values.
std::map<QString, QString> ExifValues(const QString &FileName, bool Jpeg)
{
    TPixKitIO IO;
    try {
        IO.ReadParamsFromFile(FileName);
    } catch (...) {
    }
    const TIOParamsVals &P = IO.Params();
    if (!Jpeg && !P.ExifHasData && P.ExifMake.empty() && P.ExifModel.empty())
        return {};
    const QString DateTime = AnsiToWide(P.ExifDateTimeOriginal);
    return {
        {QStringLiteral("制造商"), ExifBytesText(P.ExifMake)},
        {QStringLiteral("相机类型"), ExifBytesText(P.ExifModel)},
        {QStringLiteral("拍摄日期中文"), ExifDateChinese(DateTime)},
        {QStringLiteral("拍摄日期"), ExifDateOnlyDashes(DateTime)},
        {QStringLiteral("拍摄时间中文"), ExifDateTimeChinese(DateTime)},
        {QStringLiteral("拍摄时间"), ExifDateDashes(DateTime)},
        {QStringLiteral("曝光时间"), ExposureTimeText(P.ExifExposureTime)},
        {QStringLiteral("曝光补偿"), ExposureBiasText(P.ExifExposureBiasValue)},
        {QStringLiteral("曝光程序"), ExposureProgramText(P.ExifExposureProgram)},
        {QStringLiteral("光圈系数"), FNumberText(P.ExifFNumber)},
        {QStringLiteral("光圈大小"), FNumberText(P.ExifApertureValue)},
        {QStringLiteral("最大光圈"), MaxApertureText(P.ExifMaxApertureValue)},
        {QStringLiteral("快门速度"), FloatToStr(P.ExifShutterSpeedValue)},
        {QStringLiteral("焦距"), FocalLengthText(P.ExifFocalLength)},
        {QStringLiteral("闪光灯"), FlashText(P.ExifFlash)},
        {QStringLiteral("ISO感光度"), QString::number(P.GetExifISOSpeed(0))},
        {QStringLiteral("对焦距离"), FloatToStr(P.ExifSubjectDistance) + QLatin1Char('m')},
    };
}

// The RAW loader's information lines: maker and model from "厂商/机型", four
// values by their line names; every other item empty.
std::map<QString, QString> RawValues(const QString &FileName)
{
    TStringList Lines;
    AnsiString Summary;
    try {
        GetRawInfoText(FileName, Lines, Summary);
    } catch (...) {
        Lines.Clear();
    }
    auto Value = [&Lines](const char *Name) { return AnsiToWide(Lines.Values(WideToAnsi(QString::fromUtf8(Name)))); };
    const QString MakerModel = Value("厂商/机型");
    const int Slash = MakerModel.indexOf(QLatin1Char('/'));
    std::map<QString, QString> V;
    V[QStringLiteral("制造商")] = Slash >= 0 ? MakerModel.left(Slash) : MakerModel;
    V[QStringLiteral("相机类型")] = Slash >= 0 ? MakerModel.mid(Slash + 1) : QString();
    for (const char *Name : {"光圈系数", "快门速度", "焦距", "ISO感光度"})
        V[QString::fromUtf8(Name)] = Value(Name);
    return V;
}

} // namespace

QString SafeNameComponent(const QString &Text)
{
    QString Out;
    Out.reserve(Text.size());
    for (const QChar c : Text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        Out += (c == QLatin1Char('/') || c == QLatin1Char('\\')) ? QLatin1Char('_') : c;
    }
    while (Out.contains(QLatin1String("..")))
        Out.replace(QLatin1String(".."), QLatin1String("_"));
    return Out;
}

void ExpandRenameTemplate(const QString &Template, const QString &FileName, const QString &SourceName, int Number,
                          int Width, const TGraphic *Graphic, QString &Result)
{
    Result = Template;
    const QFileInfo Info(FileName);
    if (FileName.isEmpty() || !Info.isFile())
        return;
    QString R = Template;
    const QDateTime Written = Info.lastModified();
    if (Written.isValid()) {
        R = WideReplaceAll(R, QStringLiteral("<文件日期>"), Written.toString(QStringLiteral("yyyyMMdd")));
        R = WideReplaceAll(R, QStringLiteral("<文件日期和时间>"), Written.toString(QStringLiteral("yyyyMMdd_HHmmss")));
    }
    R = WideReplaceAll(R, QStringLiteral("<原文件名>"), SourceName);
    R = WideReplaceAll(R, QStringLiteral("<序号>"),
                       Width > 0 ? IntToZeroPadded(Number, Width) : QString::number(Number));

    int W = 0, H = 0;
    if (Graphic) {
        W = Graphic->Width();
        H = Graphic->Height();
    } else if (Template.contains(QStringLiteral("<图像:"))) {
        if (!GetPictureDimensions(FileName, W, H))
            W = H = 0;
    }
    R = WideReplaceAll(R, QStringLiteral("<图像:宽度>"), QString::number(W));
    R = WideReplaceAll(R, QStringLiteral("<图像:高度>"), QString::number(H));

    if (Template.contains(QStringLiteral("<EXIF:"))) {
        const uint8_t Code = GetFileTypeCode(WideToAnsi(FileName));
        std::map<QString, QString> Values;
        if (Code >= 13 && Code <= 16)
            Values = RawValues(FileName);
        else if (Code != 0)
            Values = ExifValues(FileName, Code == 3);
        for (const char *Name : ExifItems) {
            const auto it = Values.find(QString::fromUtf8(Name));
            R = WideReplaceAll(R, Item(Name), it == Values.end() ? QString() : SafeNameComponent(it->second));
        }
    }
    Result = R;
}

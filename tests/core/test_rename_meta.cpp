// Name templates: file, number, size and EXIF items, and metadata that could
// otherwise climb out of a folder.
#include "core/uRenameMeta.h"

#include "codecs/pixkitio.h"
#include "pictures/exif/ExifTags.h"
#include "platform/graphics/Bitmap.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Expand(const QString &Template, const QString &File, int Number = 0, int Width = 0,
               const TGraphic *Graphic = nullptr)
{
    QString Result;
    ExpandRenameTemplate(Template, File, QStringLiteral("原名"), Number, Width, Graphic, Result);
    return Result;
}

QString WriteJpeg(const QString &Path, bool Hostile)
{
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(40, 30, px24RGB);
    TIOParamsVals &P = IO.Params();
    P.ExifHasData = true;
    P.ExifMake = Hostile ? "Can/../on\x01" : "Canon";
    P.ExifModel = Hostile ? "../../etc" : "EOS 5D";
    P.ExifDateTimeOriginal = "2008:05:06 10:20:30";
    P.ExifFNumber = 2.8;
    P.ExifFocalLength = 50;
    P.ExifFlash = 1;
    P.SetExifISOSpeed(0, 200);
    P.ExifPixelXDimension = 40;
    P.ExifPixelYDimension = 30;
    IO.WriteJpegFile(Path);
    EXPECT_FALSE(IO.Aborting);
    return Path;
}

} // namespace

TEST(RenameTemplate, FileNumberAndSizeItems)
{
    QTemporaryDir Dir;
    const QString Png = Dir.filePath("a.png");
    {
        TPixKitIO IO;
        IO.PxBitmap()->Allocate(12, 7, px24RGB);
        IO.SaveToFile(Png);
    }
    struct Case {
        const char *Template;
        int Number, Width;
        const char *Expected;
    };
    const Case Cases[] = {
        {"plain text", 0, 0, "plain text"},
        {"<序号>", 7, 3, "007"},
        {"<序号>", 7, 0, "7"},
        {"<序号>", 1234, 3, "1234"}, // never cut, so names stay distinct
        {"<原文件名>_<原文件名>", 0, 0, "原名_原名"},
        {"<图像:宽度>x<图像:高度>", 0, 0, "12x7"},
        {"[<EXIF:制造商>][<EXIF:拍摄时间中文>]", 0, 0, "[][]"}, // no EXIF in a PNG
        {"<未知项>", 0, 0, "<未知项>"},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Template);
        EXPECT_EQ(Expand(QString::fromUtf8(c.Template), Png, c.Number, c.Width), QString::fromUtf8(c.Expected));
    }
    const QString Date = QFileInfo(Png).lastModified().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(Expand(QStringLiteral("<文件日期>"), Png), Date);
    EXPECT_TRUE(Expand(QStringLiteral("<文件日期和时间>"), Png).startsWith(Date + QLatin1Char('_')));
    // The caller's picture gives the size.
    TBitmap B;
    B.SetSize(3, 4);
    EXPECT_EQ(Expand(QStringLiteral("<图像:宽度>,<图像:高度>"), Png, 0, 0, &B), QStringLiteral("3,4"));
    // A missing file leaves the template as it is.
    EXPECT_EQ(Expand(QStringLiteral("<序号>"), Dir.filePath("none.jpg"), 5), QStringLiteral("<序号>"));
}

TEST(RenameTemplate, ExifItemsOfAJpeg)
{
    QTemporaryDir Dir;
    const QString Jpeg = WriteJpeg(Dir.filePath("p.jpg"), false);
    struct Case {
        const char *Template, *Expected;
    };
    const Case Cases[] = {
        {"<EXIF:制造商>_<EXIF:相机类型>", "Canon_EOS 5D"},
        {"<EXIF:拍摄日期中文>", "2008年05月06日"},
        {"<EXIF:拍摄日期>", "2008-05-06"},
        {"<EXIF:拍摄时间中文>", "2008年05月06日10时20分30秒"},
        {"<EXIF:光圈系数>", "F2.8"},
        {"<EXIF:焦距>", "50.00mm"},
        {"<EXIF:闪光灯>", "开"},
        {"<EXIF:ISO感光度>", "200"},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Template);
        EXPECT_EQ(Expand(QString::fromUtf8(c.Template), Jpeg), QString::fromUtf8(c.Expected));
    }
    // "2008-05-06 10:20:30": the time keeps its colons, which a file name may hold here.
    EXPECT_EQ(Expand(QStringLiteral("<EXIF:拍摄时间>"), Jpeg), QStringLiteral("2008-05-06 10:20:30"));
}

TEST(RenameTemplate, MetadataBecomesOneSafeNameComponent)
{
    QTemporaryDir Dir;
    const QString Jpeg = WriteJpeg(Dir.filePath("h.jpg"), true);
    const QString Name = Expand(QStringLiteral("<EXIF:制造商>-<EXIF:相机类型>.jpg"), Jpeg);
    EXPECT_FALSE(Name.contains(QLatin1Char('/')));
    EXPECT_FALSE(Name.contains(QLatin1String("..")));
    EXPECT_FALSE(Name.contains(QChar(1)));
    EXPECT_EQ(Name, QStringLiteral("Can___on-____etc.jpg"));
    EXPECT_EQ(SafeNameComponent(QStringLiteral("a\\b/c\td...e")), QStringLiteral("a_b_cd_.e"));
}

// The texts the 文字, 水印 and batch text steps draw are those the EXIF panel
// shows: UTF-8 as UTF-8, else GBK, for every type whose reader gives EXIF.
TEST(RenameTemplate, CameraTextsReadAsTheExifPanelShowsThem)
{
    QTemporaryDir Dir;
    struct Case {
        const char *File;
        AnsiString Make, Model;
        const char *Expected;
    };
    const Case Cases[] = {
        {"utf8.jpg", "Kamera\xC3\x9F", "Modell X \xC3\xB6", "Kameraß|Modell X ö"},
        {"gbk.jpg", "\xBC\xD1\xC4\xDC", "EOS", "佳能|EOS"},
        {"utf8.png", "Kamera\xC3\x9F", "Modell X \xC3\xB6", "Kameraß|Modell X ö"},
        {"utf8.tif", "Kamera\xC3\x9F", "Modell X \xC3\xB6", "Kameraß|Modell X ö"},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.File);
        const QString Path = Dir.filePath(QString::fromLatin1(c.File));
        TPixKitIO IO;
        IO.PxBitmap()->Allocate(20, 10, px24RGB);
        IO.Params().ExifHasData = true;
        IO.Params().ExifMake = c.Make;
        IO.Params().ExifModel = c.Model;
        IO.SaveToFile(Path);
        ASSERT_FALSE(IO.Aborting);
        EXPECT_EQ(Expand(QStringLiteral("<EXIF:制造商>|<EXIF:相机类型>"), Path), QString::fromUtf8(c.Expected));
        EXPECT_EQ(ExifBytesText(c.Make), QString::fromUtf8(c.Expected).section(u'|', 0, 0));
    }
}

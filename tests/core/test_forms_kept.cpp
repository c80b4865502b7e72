// A picture written again keeps the form its file had: a 16-bit JPEG 2000,
// a bitmap with alpha, a palette with transparency, a TIFF's 16-bit colour
// map, tiles, planes and byte order, a plain PNM, and the main-directory
// fields of a TIFF. Each source goes through the turn in place, a save of the
// turned picture under a new name and the batch's conversion of the picture
// as loaded; every written file is read back by an outside reader (opj_dump,
// ImageMagick, pngcheck, tiffinfo, tiffdump, pnmfile, exiftool).
#include "core/uZyImageSave.h"

#include "core/uZyImageLoad.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/ExifToolRun.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace formskept {

QString Run(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    P.waitForFinished(120000);
    return QString::fromLocal8Bit(P.readAll());
}

QStringList Matches(const QString &Text, const QString &Pattern)
{
    QStringList Out;
    auto It = QRegularExpression(Pattern).globalMatch(Text);
    while (It.hasNext())
        Out << It.next().captured(1).trimmed();
    return Out;
}

// What an outside reader says of the form of File, by its type.
QString FormOf(const QString &File)
{
    const QString Suffix = QFileInfo(File).suffix();
    if (Suffix == "jp2") {
        const QString T = Run("opj_dump", {"-i", File});
        return Matches(T, R"(numcomps=(\d+))").join(',') + " prec " + Matches(T, R"(\bprec=(\d+))").join(',');
    }
    if (Suffix == "tif") {
        const QString T = Run("tiffinfo", {"-c", File});
        const QString Head = Run("tiffdump", {File});
        QStringList F;
        F << Matches(T, R"(Bits/Sample: (\d+))") << Matches(T, R"(Samples/Pixel: (\d+))")
          << Matches(T, R"(Photometric Interpretation: ([^\n]+))") << Matches(T, R"(Planar Configuration: ([^\n]+))")
          << Matches(T, R"(Tile Width: (\d+))") << Matches(Head, R"(<(\w+-endian)>)");
        // The colour map's 16-bit entries, in any order.
        QStringList Map = Matches(T, R"(\n\s+\d+:\s+(\d+\s+\d+\s+\d+))");
        Map.sort();
        F << Map.join('|');
        return F.join(' ');
    }
    if (Suffix == "png") {
        const QString T = Run("pngcheck", {"-v", File});
        return Matches(T, R"(image, ([^,]+),)").join(',') + (T.contains("tRNS") ? " tRNS" : "") +
               (T.contains("No errors detected") ? "" : " ERRORS");
    }
    if (Suffix == "bmp")
        return Run("identify", {"-format", "%[type] %z", File}).trimmed();
    // PNM: the magic number and what pnmfile says.
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    const QString T = Run("pnmfile", {File});
    return QString::fromLatin1(F.read(2)) + " " + Matches(T, R"(\t(P.M \w+),)").join(',') + " " +
           Matches(T, R"(maxval (\d+))").join(',');
}

// Pixels (alpha included) in which B differs from A after Ops, as
// ImageMagick reads both at 16 bits (A kept at 16 bits in Work).
int Apart(const QString &A, const QStringList &Ops, const QString &B, const QString &Work, const QString &Fuzz = "0")
{
    EXPECT_EQ(QProcess::execute("convert", QStringList{A} + Ops + QStringList{"+repage", "-depth", "16", Work}), 0);
    bool Ok = false;
    const int n = Run("compare", {"-metric", "AE", "-fuzz", Fuzz, Work, B, "null:"}).trimmed().toInt(&Ok);
    return Ok ? n : -1;
}

void Shell(const QString &Dir, const QString &Script)
{
    QProcess P;
    P.setWorkingDirectory(Dir);
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start("sh", {"-ec", Script});
    ASSERT_TRUE(P.waitForFinished(120000) && P.exitCode() == 0) << Script.toStdString() << P.readAll().toStdString();
}

} // namespace formskept

using namespace formskept;

// Every source, on every road, keeps its samples and form: turned in place
// and saved turned under a new name the outside reader finds the source's form
// and the source's samples turned; converted to another type, the form that
// type holds of them and the same samples.
TEST(FormsKept, EveryRoadKeepsTheSourcesForm)
{
    QTemporaryDir Dir;
    const QString Plasma = "convert -size 48x32 -seed 3 plasma:fractal -blur 0x1 ";
    const QString Grey = "convert -size 48x32 gradient:black-white ";
    const QString Clear = Plasma + "\\( -size 48x32 gradient:white-black \\) -alpha off -compose copy_opacity -composite ";
    const QStringList Made{
        Grey + "-depth 16 g16.pgm && opj_compress -i g16.pgm -o grey16.jp2",
        Grey + "-depth 12 g12.pgm && opj_compress -i g12.pgm -o grey12.jp2",
        Grey + "-depth 8 g8.pgm && opj_compress -i g8.pgm -o grey8.jp2",
        Plasma + "-depth 16 c16.ppm && opj_compress -i c16.ppm -o colour16.jp2",
        Clear + "-define bmp:format=bmp4 alpha.bmp",
        Clear + "alpha5.bmp",
        Plasma + "-colors 15 -alpha set -channel A -fx 'i<10&&j<10?0:1' +channel PNG8:trns.png",
        Plasma + "-colors 16 -depth 16 -type Palette -compress none map16.tif",
        Plasma + "-depth 8 -compress none rgb.tif",
        "tiffcp -t -w 16 -l 16 rgb.tif tiled.tif && tiffcp -p separate rgb.tif planar.tif && tiffcp -B rgb.tif big.tif",
        Plasma + "-depth 8 -compress none plain.ppm",
        Grey + "-depth 16 -compress none plain.pgm",
        "convert -size 48x32 pattern:checkerboard -monochrome -compress none plain.pbm",
        Plasma + "-colors 40 PNG8:pal.png",
        Plasma + "-depth 8 -compress lzw fields.tif",
        "exiftool -q -overwrite_original -IFD0:Artist='Ann Painter' -IFD0:Copyright='Harbour Studio' "
        "-IFD0:ImageDescription='Boats at dawn' -IFD0:ModifyDate='2009:01:02 03:04:05' -IFD0:Make=Scanmaker "
        "-IFD0:Model='Flat 9' fields.tif",
    };
    Shell(Dir.path(), Made.join(" >/dev/null\n"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(FormOf(Dir.filePath("tiled.tif")) == FormOf(Dir.filePath("rgb.tif")));

    // Every load reports the file's depth and alpha, whatever it keeps of them.
    const struct {
        const char *Name;
        int Depth;
        bool Alpha;
    } Facts[] = {{"grey16.jp2", 16, false}, {"grey12.jp2", 12, false}, {"colour16.jp2", 16, false},
                 {"alpha.bmp", 8, true},    {"alpha5.bmp", 8, true}};
    for (const auto &F : Facts) {
        SCOPED_TRACE(F.Name);
        TBitmap Shown;
        ASSERT_TRUE(LoadPictureFile(Shown, Dir.filePath(F.Name), 1));
        EXPECT_EQ(Shown.LoadFacts.BitsPerSample, F.Depth);
        EXPECT_EQ(Shown.LoadFacts.Alpha, F.Alpha);
        EXPECT_EQ(FileHasTransparency(Dir.filePath(F.Name)), F.Alpha);
    }

    const struct {
        const char *Name;
        const char *Other; // the type the batch converts it to
        const char *OtherForm;
        const char *FormAs = nullptr; // the form written, when not the source's
        const char *OtherFuzz = "0";
        bool Said = false; // the turn says the form it could not keep
    } Sources[] = {
        {"grey16.jp2", "png", "16-bit grayscale"},
        {"grey12.jp2", "tif", "16 1 min-is-black"},
        {"grey8.jp2", "png", "8-bit grayscale"},
        {"colour16.jp2", "tif", "16 3 RGB color single image plane little-endian "},
        {"alpha.bmp", "png", "32-bit RGB+alpha"},
        {"alpha5.bmp", "tif", "8 4 RGB color"},
        {"trns.png", "tif", nullptr},
        // A PNG palette holds 8 bits a colour.
        {"map16.tif", "png", "8-bit palette", nullptr, "0.5%"},
        // Written back as little-endian strips of interleaved samples; tiles
        // and planes said.
        {"tiled.tif", nullptr, nullptr, "rgb.tif", "0", true},
        {"planar.tif", nullptr, nullptr, "rgb.tif", "0", true},
        {"big.tif", nullptr, nullptr, "rgb.tif"},
        {"plain.ppm", nullptr, nullptr},
        {"plain.pgm", nullptr, nullptr},
        {"plain.pbm", nullptr, nullptr},
        {"pal.png", "ppm", "P6 PPM raw 255"},
    };
    for (const auto &S : Sources) {
        SCOPED_TRACE(S.Name);
        const QString Source = Dir.filePath(S.Name), Suffix = QFileInfo(Source).suffix();
        const QString Form = FormOf(S.FormAs ? Dir.filePath(S.FormAs) : Source);
        // The turn in place.
        const QString Turned = Dir.filePath(QStringLiteral("t-") + S.Name);
        ASSERT_TRUE(QFile::copy(Source, Turned));
        EXPECT_TRUE(TurnPictureFile(Turned, Turned, 3)) << LastSaveFailure().toStdString();
        EXPECT_EQ(LastSaveNote().isEmpty(), !S.Said) << LastSaveNote().toStdString();
        // The window's picture turned, saved under a new name.
        TBitmap Picture;
        int Frame = 0, Frames = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Picture, Source, Frame, Frames, 1));
        TBitmap Right;
        Right.Assign(Picture);
        TurnBitmapByKind(Right, 3);
        const QString Saved = Dir.filePath(QStringLiteral("s-") + S.Name);
        const int Option = QualityLevelToSetting(Saved, SaveQualityLevel);
        EXPECT_TRUE(SavePictureFile(Right, Saved, Option, Source, 5, 0, 0, true)) << LastSaveFailure().toStdString();
        for (const QString &F : {Turned, Saved}) {
            SCOPED_TRACE(F.toStdString());
            EXPECT_EQ(FormOf(F).toStdString(), Form.toStdString());
            EXPECT_EQ(Apart(Source, {"-rotate", "90"}, F, Dir.filePath("work.tif")), 0);
        }
        if (!S.Other)
            continue;
        // The batch's conversion of the picture as loaded.
        const QString Other = Dir.filePath(QStringLiteral("c-") + QFileInfo(Source).completeBaseName() + "." + S.Other);
        ASSERT_TRUE(SavePictureFile(Picture, Other, QualityLevelToSetting(Other, SaveQualityLevel), Source, 5, 0, 0))
            << LastSaveFailure().toStdString();
        if (S.OtherForm) {
            EXPECT_TRUE(FormOf(Other).startsWith(QString::fromUtf8(S.OtherForm))) << FormOf(Other).toStdString();
        }
        EXPECT_EQ(Apart(Source, {}, Other, Dir.filePath("work.tif"), S.OtherFuzz), 0);
    }

    // A palette picture saved as a pixmap at a palette's depth keeps its
    // colours; as a grey map it is grey.
    {
        const QString Pal = Dir.filePath("pal.png");
        TBitmap Picture;
        int Frame = 0, Frames = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Picture, Pal, Frame, Frames, 1));
        for (const int Depth : {1, 2, 3}) {
            SCOPED_TRACE(Depth);
            const QString Ppm = Dir.filePath("pal.ppm");
            ASSERT_TRUE(SavePictureFile(Picture, Ppm, -1, Pal, Depth, 0, 0)) << LastSaveFailure().toStdString();
            EXPECT_EQ(FormOf(Ppm).toStdString(), "P6 PPM raw 255");
            EXPECT_EQ(Apart(Pal, {}, Ppm, Dir.filePath("work.tif")), 0);
        }
        const QString Pgm = Dir.filePath("pal.pgm");
        ASSERT_TRUE(SavePictureFile(Picture, Pgm, -1, Pal, 3, 0, 0)) << LastSaveFailure().toStdString();
        EXPECT_EQ(FormOf(Pgm).toStdString(), "P5 PGM raw 255");
    }

    // A TIFF without EXIF keeps its main-directory fields in every type that
    // holds them.
    const QString Fields = Dir.filePath("fields.tif");
    TBitmap Picture;
    int Frame = 0, Frames = 0;
    ASSERT_TRUE(LoadPictureFrameKeepAlpha(Picture, Fields, Frame, Frames, 1));
    for (const char *Type : {"jpg", "png", "jp2", "tif"}) {
        SCOPED_TRACE(Type);
        const QString Other = Dir.filePath(QStringLiteral("fields-c.") + Type);
        ASSERT_TRUE(SavePictureFile(Picture, Other, QualityLevelToSetting(Other, SaveQualityLevel), Fields, 5, 0, 0))
            << LastSaveFailure().toStdString();
        const QJsonObject Tags = exiftoolrun::Read(Other);
        EXPECT_EQ(Tags.value("Artist").toString(), "Ann Painter");
        EXPECT_EQ(Tags.value("Copyright").toString(), "Harbour Studio");
        EXPECT_EQ(Tags.value("ImageDescription").toString(), "Boats at dawn");
        EXPECT_EQ(Tags.value("ModifyDate").toString(), "2009:01:02 03:04:05");
        EXPECT_EQ(Tags.value("Make").toString(), "Scanmaker");
        EXPECT_EQ(Tags.value("Model").toString(), "Flat 9");
    }
}

// A picture with no edit but turns and flips is written from its file's own
// samples on every road below the windows: the save of the picture as shown
// (另存为 of the view window, the browser's and the batch's conversions), the
// quick viewer's save of the file's picture and the turn of the file. Each
// source goes to its own type and to the others; outside readers (tiffinfo,
// pngcheck, ImageMagick, exiftool) say what each written file holds.
#include "core/uZyImageSave.h"

#include "core/uZyImageLoad.h"
#include "platform/files/FileStamp.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/ExifToolRun.h"

#include <QFile>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace unchangedsaves {

QByteArray Output(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.start(Program, Args);
    P.waitForFinished(120000);
    return P.readAllStandardOutput();
}

QString Run(const QString &Program, const QStringList &Args)
{
    return QString::fromLocal8Bit(Output(Program, Args));
}

void Shell(const QString &Dir, const QString &Script)
{
    QProcess P;
    P.setWorkingDirectory(Dir);
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start("sh", {"-ec", Script});
    ASSERT_TRUE(P.waitForFinished(120000) && P.exitCode() == 0) << Script.toStdString() << P.readAll().toStdString();
}

// What ImageMagick says of File: width, height, colours, resolution in
// pixels per inch.
QStringList Facts(const QString &File)
{
    return Run("identify", {"-units", "PixelsPerInch", "-format",
                            "%w %h %k %[fx:round(resolution.x)] %[fx:round(resolution.y)]", File})
        .trimmed()
        .split(' ');
}

// The form an outside reader gives of File: bits and photometric of a TIFF,
// pngcheck's image type, a bitmap's bits a pixel; empty for other types.
QString FormOf(const QString &File)
{
    const QString Suffix = QFileInfo(File).suffix();
    if (Suffix == "tif") {
        const QString T = Run("tiffinfo", {File});
        const auto Field = [&T](const QString &Name) {
            const int At = T.indexOf(Name);
            return At < 0 ? QString() : T.mid(At + Name.size()).section('\n', 0, 0).trimmed();
        };
        return Field("Bits/Sample:") + " " + Field("Photometric Interpretation:");
    }
    if (Suffix == "png")
        return Run("pngcheck", {File}).section(", ", 1, 1);
    if (Suffix == "bmp") {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) && F.seek(28) ? QString::number(uint8_t(F.read(1).at(0))) + "-bit"
                                                         : QString();
    }
    return QString();
}

// Mean difference per sample of two files as ImageMagick reads them (CMYK as
// its inks, else as colour), A
// turned by Kind 0 or 3 first; -1 when they do not compare.
double Apart(const QString &A, int Kind, const QString &B)
{
    QStringList Args{A};
    if (Kind == 3)
        Args << "-rotate" << "90";
    Args << "-depth" << "8" << "rgba:-";
    const QByteArray X = Output("convert", Args), Y = Output("convert", {B, "-depth", "8", "rgba:-"});
    if (X.isEmpty() || X.size() != Y.size())
        return -1;
    double Sum = 0;
    for (qsizetype i = 0; i < X.size(); ++i)
        Sum += std::abs(int(uint8_t(X[i])) - int(uint8_t(Y[i])));
    return Sum / double(X.size());
}

// The screen's picture (24-bit B,G,R rows) as a raw RGB file ImageMagick reads.
QString ScreenCopy(const TBitmap &Shown, const QString &Dir, const QString &Name)
{
    QByteArray Rgb;
    for (int y = 0; y < Shown.Height(); ++y)
        for (int x = 0; x < Shown.Width(); ++x) {
            const uint8_t *p = Shown.ScanLine(y) + x * 3;
            Rgb.append(char(p[2])).append(char(p[1])).append(char(p[0]));
        }
    const QString File = Dir + "/" + Name + ".screen.png";
    const QString Raw = File + ".rgb";
    QFile F(Raw);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly) && F.write(Rgb) == Rgb.size());
    F.close();
    EXPECT_EQ(QProcess::execute("convert", {"-size", QString("%1x%2").arg(Shown.Width()).arg(Shown.Height()), "-depth",
                                            "8", "rgb:" + Raw, File}),
              0);
    return File;
}

QString Text(const QJsonObject &Tags, const char *Key)
{
    return Tags.value(Key).toVariant().toString();
}

} // namespace unchangedsaves

using namespace unchangedsaves;

// Every source, turned or not, through every road into its own type and the
// others: the size and resolution it has in its file (a fax's unequal
// resolution never stretched), its form where the type holds it (1 bit, a
// palette, CMYK), the colours the screen shows (CMYK through the screen's own
// conversion), its comment, and its own bytes when nothing changed.
TEST(UnchangedSaves, EveryRoadWritesTheFilesOwnSamples)
{
    QTemporaryDir Dir;
    const QString D = Dir.path();
    Shell(D, "convert -size 408x196 pattern:checkerboard -fill black -draw 'circle 200,98 260,150' -monochrome "
             "-compress group4 -density 204x98 -units PixelsPerInch fax.tif\n"
             "convert -size 40x30 -seed 6 plasma:fractal -colorspace CMYK -depth 8 -compress lzw cmyk.tif\n"
             "convert -size 40x30 -seed 3 plasma:fractal -colors 20 PNG8:pal.png\n"
             "convert -size 40x30 -seed 4 plasma:fractal -quality 90 cam.jpg\n"
             "exiftool -q -overwrite_original -Make=Canon -Model='EOS 5' -Software='Camera Firmware 1.2' cam.jpg\n"
             "convert -size 40x30 -seed 5 plasma:fractal -depth 8 -set comment 'Harbour at dusk' com.png\n");
    ASSERT_FALSE(HasFatalFailure());

    const struct {
        const char *Name;
        int W, H, DpiX, DpiY;          // as stored; resolution 0: not compared
        bool ScreenIsSource;           // the screen's colours are ImageMagick's of the file
        QList<QPair<QString, QString>> Forms; // target type, form an outside reader gives
        int Colours = 0;                // a palette's or bilevel picture's colours, kept in a GIF
        const char *Comment = nullptr;
    } Sources[] = {
        {"fax.tif", 408, 196, 204, 98, true,
         {{"tif", "1 min-is-white"}, {"png", "1-bit grayscale"}, {"bmp", "1-bit"}}, 2},
        {"cmyk.tif", 40, 30, 0, 0, false, {{"tif", "8 separated"}, {"png", "24-bit RGB"}, {"bmp", "24-bit"}}},
        {"pal.png", 40, 30, 0, 0, true, {{"tif", "8 palette"}, {"png", "8-bit palette"}, {"bmp", "8-bit"}}, 20},
        {"cam.jpg", 40, 30, 0, 0, true, {}},
        {"com.png", 40, 30, 0, 0, true, {{"png", "24-bit RGB"}}, 0, "Harbour at dusk"},
    };
    const char *Types[] = {"tif", "png", "jpg", "gif", "bmp"};
    for (const auto &S : Sources) {
        const QString Source = D + "/" + S.Name, Own = QFileInfo(Source).suffix();
        QFile SourceFile(Source);
        ASSERT_TRUE(SourceFile.open(QIODevice::ReadOnly));
        const QByteArray SourceBytes = SourceFile.readAll();
        TBitmap Shown;
        int Frame = 0, Frames = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Shown, Source, Frame, Frames, 1));
        Shown.SetPixelFormat(pf24bit);
        const QString Screen = S.ScreenIsSource ? Source : ScreenCopy(Shown, D, S.Name);
        for (const int Kind : {0, 3})
            for (const char *Type : Types)
                for (const char *Road : {"shown", "file", "turn"}) {
                    const QString Target = D + QString("/%1-%2-%3.%4").arg(Road).arg(Kind).arg(S.Name).arg(Type);
                    SCOPED_TRACE(Target.toStdString());
                    const int Option = QualityLevelToSetting(Target, SaveQualityLevel);
                    const QString RoadName = Road;
                    bool Ok = false;
                    if (RoadName == "turn") {
                        if (Kind == 0)
                            continue;
                        Ok = TurnPictureFile(Source, Target, Kind);
                    } else {
                        // The view window, the browser's and the batch's conversions
                        // save the picture they hold; the quick viewer hands over
                        // the file and its turns, then its picture when not taken.
                        TBitmap Picture;
                        Picture.Assign(Shown);
                        if (Kind)
                            TurnBitmapByKind(Picture, Kind);
                        const int Stored =
                            RoadName == "file" ? SaveSourcePicture(Source, Target, Kind, Option, false, true) : 0;
                        Ok = Stored > 0 ||
                             (Stored == 0 && SavePictureFile(Picture, Target, Option, Source, 5, 0, 0, Kind != 0));
                    }
                    ASSERT_TRUE(Ok) << LastSaveFailure().toStdString();
                    const QStringList F = Facts(Target);
                    ASSERT_EQ(F.size(), 5);
                    EXPECT_EQ(F[0].toInt(), Kind ? S.H : S.W);
                    EXPECT_EQ(F[1].toInt(), Kind ? S.W : S.H);
                    if (S.DpiX && QLatin1String(Type) != QLatin1String("gif")) {
                        EXPECT_EQ(F[3].toInt(), Kind ? S.DpiY : S.DpiX);
                        EXPECT_EQ(F[4].toInt(), Kind ? S.DpiX : S.DpiY);
                    }
                    for (const auto &Form : S.Forms) {
                        if (Form.first == Type) {
                            EXPECT_TRUE(FormOf(Target).startsWith(Form.second)) << FormOf(Target).toStdString();
                        }
                    }
                    const bool Gif = QLatin1String(Type) == QLatin1String("gif");
                    if (S.Colours && Gif) {
                        EXPECT_EQ(F[2].toInt(), S.Colours);
                    }
                    // JPEG codes its samples with loss, a GIF of many colours
                    // chooses 256; a CMYK TIFF keeps its inks.
                    const bool Lossy = QLatin1String(Type) == QLatin1String("jpg") || (Gif && !S.Colours);
                    const bool Inks = Own == QLatin1String(Type) && FormOf(Source).endsWith("separated");
                    const double Off = Apart(Inks ? Source : Screen, Kind, Target);
                    EXPECT_GE(Off, 0);
                    EXPECT_LE(Off, Lossy ? 8.0 : 0.0);
                    if (S.Comment && QLatin1String(Type) != QLatin1String("bmp")) {
                        const QJsonObject Tags = exiftoolrun::Read(Target);
                        const QString Said = QLatin1String(Type) == QLatin1String("tif") ? Text(Tags, "ImageDescription")
                                                                                         : Text(Tags, "Comment");
                        EXPECT_EQ(Said, QString::fromUtf8(S.Comment));
                    }
                    // Nothing changed, no option chosen: the file's own bytes.
                    if (Kind == 0 && Own == QLatin1String(Type)) {
                        QFile Out(Target);
                        ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
                        EXPECT_TRUE(Out.readAll() == SourceBytes);
                    }
                }
        // 另存为 under the shown file's own name rewrites nothing.
        const TFileStamp Before = TFileStamp::Of(Source);
        EXPECT_TRUE(SavePictureOver(Shown, Source, Before, QualityLevelToSetting(Source, SaveQualityLevel), Source, 5,
                                    0, 0))
            << LastSaveFailure().toStdString();
        EXPECT_EQ(SaveSourcePicture(Source, Source, 0, QualityLevelToSetting(Source, SaveQualityLevel), false, true,
                                    &Before),
                  1);
        EXPECT_TRUE(TFileStamp::Of(Source) == Before);
        ASSERT_TRUE(SourceFile.seek(0));
        EXPECT_TRUE(SourceFile.readAll() == SourceBytes);
    }
    // Types not written from stored samples are not rewritten under their own name either.
    Shell(D, "convert pal.png BMP3:pal.bmp\nconvert pal.png one.gif\n");
    for (const char *Name : {"pal.bmp", "one.gif"}) {
        SCOPED_TRACE(Name);
        const QString Source = D + "/" + Name;
        TBitmap Shown;
        int Frame = 0, Frames = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Shown, Source, Frame, Frames, 1));
        const TFileStamp Before = TFileStamp::Of(Source);
        EXPECT_TRUE(SavePictureOver(Shown, Source, Before, QualityLevelToSetting(Source, SaveQualityLevel), Source, 5,
                                    0, 0));
        EXPECT_TRUE(TFileStamp::Of(Source) == Before);
    }
    // The camera's own software tag stays in its copy.
    EXPECT_EQ(Text(exiftoolrun::Read(D + "/shown-0-cam.jpg.jpg"), "Software"), "Camera Firmware 1.2");
}

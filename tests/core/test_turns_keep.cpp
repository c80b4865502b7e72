// Turns that keep what they turn: a JPEG-compressed TIFF keeps its
// coefficients (or its quality and subsampling), a TIFF shows and turns as
// its orientation tag says, and a JPEG whose size is not a whole number of
// blocks asks before it is trimmed or coded again. Files are made and read
// back by ImageMagick and libtiff's tiffinfo.
#include "core/uZyImageSave.h"

#include "codecs/pixkitio.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace turnskeep {

QString ToolText(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    P.waitForFinished(120000);
    return QString::fromLocal8Bit(P.readAll()).trimmed();
}

void Convert(const QStringList &Args)
{
    ASSERT_EQ(QProcess::execute("convert", Args), 0) << Args.join(' ').toStdString();
}

// ImageMagick's count of pixels of B that differ from A by more than Fuzz.
int Differing(const QString &A, const QString &B, const QString &Fuzz = "0")
{
    bool Ok = false;
    const int n = ToolText("compare", {"-metric", "AE", "-fuzz", Fuzz, A, B, "null:"}).toInt(&Ok);
    return Ok ? n : -1;
}

double Psnr(const QString &A, const QString &B)
{
    const QString T = ToolText("compare", {"-metric", "PSNR", A, B, "null:"});
    return T == "inf" ? 1000 : T.toDouble();
}

QString TiffInfo(const QString &File, const char *Field)
{
    const QRegularExpressionMatch M =
        QRegularExpression(QStringLiteral("%1: ([^\\n]+)").arg(QLatin1String(Field))).match(ToolText("tiffinfo", {File}));
    return M.hasMatch() ? M.captured(1).trimmed() : QString();
}

// The picture as this program loads it, in ImageMagick's RGB byte order.
QByteArray LoadedRgb(const QString &File, QSize &Size)
{
    TBitmap B;
    EXPECT_TRUE(LoadPictureFile(B, File, 1)) << File.toStdString();
    Size = QSize(B.Width(), B.Height());
    QByteArray Rgb;
    for (int y = 0; y < B.Height(); ++y) {
        const uint8_t *p = B.ScanLine(y);
        for (int x = 0; x < B.Width(); ++x)
            Rgb.append(char(p[3 * x + 2])).append(char(p[3 * x + 1])).append(char(p[3 * x]));
    }
    return Rgb;
}

// ImageMagick's picture of File as every viewer that honours the tag shows it.
QByteArray OrientedRgb(const QString &File, QSize &Size)
{
    const QStringList Wh = ToolText("convert", {File, "-auto-orient", "-format", "%w %h", "info:"}).split(' ');
    Size = Wh.size() == 2 ? QSize(Wh[0].toInt(), Wh[1].toInt()) : QSize();
    QProcess P;
    P.start("convert", {File, "-auto-orient", "-depth", "8", "rgb:-"});
    P.waitForFinished(120000);
    return P.readAllStandardOutput();
}

class TurnsKeep : public ::testing::Test {
protected:
    QString Path(const QString &Name) const { return Dir.filePath(Name); }
    void TearDown() override { SetJpegTurnQuestionHandler(nullptr); }
    QTemporaryDir Dir;
};

} // namespace turnskeep

using namespace turnskeep;

// A q90 JPEG-compressed TIFF in strips or tiles whose sizes are whole blocks
// turns with its coefficients: four right turns give the stored samples back
// (exactly where no chroma is subsampled; tiles were upsampled each on its
// own), and every file stays a JPEG TIFF of the source's form that libtiff
// reads. One of another size is coded again at its own quality and says so.
// An orientation tag turns with the coefficients; ImageMagick's reference is
// its picture with the tag set to 1, turned.
TEST_F(TurnsKeep, JpegTiffTurnsKeepItsCoding)
{
    const QStringList Plasma{"-size", "96x64", "-seed", "5", "plasma:fractal", "-depth", "8", "-blur", "0x1"};
    Convert(Plasma + QStringList{"-compress", "None", Path("plain.tif")});
    ASSERT_EQ(QProcess::execute("tiffcp", {"-c", "jpeg:90", "-t", "-w", "32", "-l", "32", Path("plain.tif"),
                                           Path("tiles.tif")}),
              0);
    Convert(Plasma + QStringList{"-quality", "90", "-compress", "JPEG", Path("strips.tif")});
    ASSERT_TRUE(QFile::copy(Path("strips.tif"), Path("six.tif")));
    ASSERT_EQ(QProcess::execute("tiffset", {"-s", "274", "6", Path("six.tif")}), 0);
    Convert({"-size", "100x60", "-seed", "5", "plasma:fractal", "-depth", "8", "-blur", "0x1", "-quality", "90",
             "-compress", "JPEG", Path("odd.tif")});
    struct Case {
        const char *Name;
        bool Lossless;
        double Back; // dB after four turns; 0 exact
    };
    for (const Case &C : {Case{"strips.tif", true, 0}, Case{"tiles.tif", true, 45}, Case{"six.tif", true, 45},
                          Case{"odd.tif", false, 36}}) {
        SCOPED_TRACE(C.Name);
        const QString Source = Path(C.Name), F = Path(QStringLiteral("t-") + C.Name);
        ASSERT_TRUE(QFile::copy(Source, F));
        const bool Six = QString(C.Name) == "six.tif";
        Convert({Six ? Path("strips.tif") : Source, "-rotate", Six ? "90" : "0", Path("upright.png")});
        bool Reencoded = false;
        ASSERT_TRUE(TurnPictureFile(F, F, 3, &Reencoded)) << LastSaveFailure().toStdString();
        EXPECT_EQ(Reencoded, !C.Lossless);
        EXPECT_EQ(LastSaveNote().isEmpty(), C.Lossless);
        EXPECT_EQ(TiffInfo(F, "Compression Scheme"), "JPEG");
        EXPECT_EQ(TiffInfo(F, "Photometric Interpretation"), TiffInfo(Source, "Photometric Interpretation"));
        if (TiffInfo(F, "Photometric Interpretation") == "YCbCr")
            EXPECT_EQ(TiffInfo(F, "YCbCr Subsampling"), "2, 2");
        Convert({Path("upright.png"), "-rotate", "90", Path("expected.png")});
        EXPECT_GT(Psnr(Path("expected.png"), F), 36.0);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(TurnPictureFile(F, F, 3)) << LastSaveFailure().toStdString();
        Convert({F, Path("back.png")});
        if (C.Back == 0)
            EXPECT_EQ(Differing(Path("upright.png"), Path("back.png")), 0);
        else
            EXPECT_GT(Psnr(Path("upright.png"), Path("back.png")), C.Back);
        // The coding read back: the source's quality.
        TPixKitIO IO;
        IO.ReadParamsFromFile(F);
        EXPECT_NEAR(IO.Params().TiffJpegQuality, 90, 2);
        EXPECT_EQ(ToolText("identify", {"-format", "%[orientation]", F}), "TopLeft");
    }
}

// Every orientation of a TIFF loads as ImageMagick's -auto-orient shows it,
// its resolutions following the picture; with the turning of photos switched
// off, as stored.
TEST_F(TurnsKeep, TiffShowsAsItsOrientationSays)
{
    static const char *const Names[] = {"TopLeft",  "TopRight", "BottomRight", "BottomLeft",
                                        "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString F = Path(QStringLiteral("o%1.tif").arg(o)), G = Path(QStringLiteral("u%1.tif").arg(o));
        const QStringList Plasma{"-size", "40x24", "-seed", "7", "plasma:fractal", "-depth", "8", "-compress", "LZW", "-orient",
                                 Names[o - 1]};
        Convert(Plasma + QStringList{G});
        Convert(Plasma + QStringList{"-units", "PixelsPerInch", "-density", "200x100", F});
        QSize Ours, Theirs;
        EXPECT_EQ(LoadedRgb(G, Ours), OrientedRgb(G, Theirs));
        EXPECT_EQ(Ours, Theirs);
        EXPECT_EQ(Ours, QSize(o >= 5 ? 24 : 40, o >= 5 ? 40 : 24));
        // The samples as stored, turned: each pixel ImageMagick's, and the
        // resolutions of the picture as shown.
        TPixKitIO IO;
        IO.Params().NativePixelFormat = true;
        IO.ReadTiffFile(F);
        const QByteArray Auto = OrientedRgb(F, Theirs);
        ASSERT_EQ(QSize(IO.PxBitmap()->Width(), IO.PxBitmap()->Height()), Theirs);
        QByteArray Rgb;
        for (int y = 0; y < Theirs.height(); ++y) {
            const uint8_t *p = IO.PxBitmap()->ScanLine(y);
            for (int x = 0; x < Theirs.width(); ++x)
                Rgb.append(char(p[3 * x + 2])).append(char(p[3 * x + 1])).append(char(p[3 * x]));
        }
        EXPECT_EQ(Rgb, Auto);
        EXPECT_EQ(IO.Params().DpiX, o >= 5 ? 100 : 200);
        EXPECT_EQ(IO.Params().DpiY, o >= 5 ? 200 : 100);
    }
    ExifRotate = false;
    QSize Stored;
    LoadedRgb(Path("u6.tif"), Stored);
    ExifRotate = true;
    EXPECT_EQ(Stored, QSize(40, 24));
}

// 右旋 of an Orientation 6 TIFF leaves a file that ImageMagick and this
// program show turned; four turns give the look back, with orientation 1.
TEST_F(TurnsKeep, TurnOfAnOrientedTiffIsShownTurned)
{
    const QString Source = Path("source.tif"), F = Path("six.tif");
    Convert({"-size", "48x32", "-seed", "9", "plasma:fractal", "-depth", "8", "-compress", "LZW", "-orient", "RightTop", Source});
    ASSERT_TRUE(QFile::copy(Source, F));
    ASSERT_TRUE(TurnPictureFile(F, F, 3)) << LastSaveFailure().toStdString();
    Convert({Source, "-auto-orient", "-rotate", "90", "-compress", "None", Path("expected.tif")});
    QSize A, B, C;
    const QByteArray Expected = OrientedRgb(Path("expected.tif"), A);
    EXPECT_EQ(OrientedRgb(F, B), Expected);
    EXPECT_EQ(LoadedRgb(F, C), Expected);
    EXPECT_EQ(B, A);
    EXPECT_EQ(C, A);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(TurnPictureFile(F, F, 3)) << LastSaveFailure().toStdString();
    EXPECT_EQ(OrientedRgb(F, B), OrientedRgb(Source, A));
    EXPECT_EQ(LoadedRgb(F, C), OrientedRgb(Source, A));
    EXPECT_EQ(ToolText("identify", {"-format", "%[orientation]", F}), "TopLeft");
}

// A JPEG of 400 x 300 (4:2:0, 16-pixel blocks) turned right asks first: trim
// gives 288 x 400 losslessly, re-encode the whole 300 x 400, cancel nothing.
TEST_F(TurnsKeep, JpegWithPartialBlocksAsksBeforeTheTurn)
{
    const QString Source = Path("photo.jpg");
    Convert({"-size", "400x300", "-seed", "3", "plasma:fractal", "-depth", "8", "-quality", "92", "-sampling-factor", "2x2",
             Source});
    struct Case {
        int Answer;
        bool Ok;
        QSize Size;
        bool Reencoded;
    };
    for (const Case &C : {Case{1, true, {288, 400}, false}, Case{2, true, {300, 400}, true},
                          Case{0, false, {400, 300}, false}}) {
        SCOPED_TRACE(C.Answer);
        const QString F = Path(QStringLiteral("p%1.jpg").arg(C.Answer));
        ASSERT_TRUE(QFile::copy(Source, F));
        QString Asked;
        SetJpegTurnQuestionHandler([&](const QString &Text) {
            Asked = Text;
            return C.Answer;
        });
        bool Reencoded = false;
        EXPECT_EQ(TurnPictureFile(F, F, 3, &Reencoded), C.Ok);
        EXPECT_TRUE(Asked.contains("288x400") && Asked.contains("300x400")) << Asked.toStdString();
        EXPECT_TRUE(LastSaveFailure().isEmpty()) << LastSaveFailure().toStdString();
        EXPECT_EQ(Reencoded, C.Reencoded);
        int W = 0, H = 0;
        ASSERT_TRUE(GetPictureDimensions(F, W, H));
        EXPECT_EQ(QSize(W, H), C.Size);
        if (C.Answer == 1) {
            // The turned picture less its 12 columns from the partial bottom blocks.
            Convert({Source, "-rotate", "90", "-crop", "288x400+12+0", "+repage", Path("trimmed.png")});
            EXPECT_GT(Psnr(Path("trimmed.png"), F), 40.0);
        }
        if (C.Answer == 0) {
            QFile A(Source), B(F);
            ASSERT_TRUE(A.open(QIODevice::ReadOnly) && B.open(QIODevice::ReadOnly));
            EXPECT_EQ(A.readAll(), B.readAll());
        }
    }
}

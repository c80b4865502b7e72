// Turning picture files as the program shows them (browser, quick viewer and
// batch share TurnPictureFile), and the EXIF clear that keeps how a picture
// shows. Results are read back: pixels against the picture shown before,
// EXIF tags through exiftool, sizes, file sizes.
#include "core/uZyImageSave.h"

#include "codecs/pixkitio.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "test_picture_files.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/StoredSamples.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace picturefiles;

namespace pictureturn {

class PictureTurn : public ::testing::Test {
protected:
    QString Path(const QString &Name) const { return Dir.filePath(Name); }
    QStringList Files() const
    {
        return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir Dir;
};

// Mean absolute difference per channel of two pictures of one size (255
// when the sizes differ).
double MeanDifference(const TBitmap &A, const TBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return 255;
    TBitmap a, b;
    a.Assign(A);
    b.Assign(B);
    a.SetPixelFormat(pf24bit);
    b.SetPixelFormat(pf24bit);
    double Sum = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const uint8_t *p = a.ScanLine(y), *q = b.ScanLine(y);
        for (int i = 0; i < a.Width() * 3; ++i)
            Sum += std::abs(int(p[i]) - int(q[i]));
    }
    return Sum / (double(a.Width()) * a.Height() * 3);
}

void TurnByKind(TBitmap &B, int Kind)
{
    switch (Kind) {
    case 2: Rotate180Bitmap(B); break;
    case 3: RotateRightBitmap(B); break;
    case 4: MirrorBitmap(B); break;
    case 5: FlipBitmap(B); break;
    default: RotateLeftBitmap(B); break;
    }
}

// A photo whose stored pixels are the block grid at W x H, saved at Quality
// and tagged by exiftool (orientation, EXIF size when ExifW > 0, a make).
void MakePhoto(const QString &File, int W, int H, int Quality, int Orientation, int ExifW, int ExifH,
               bool Camera420 = false)
{
    TBitmap Stored;
    Blocks(Stored, W, H);
    // A gradient over the grid, so that every row and column differs.
    for (int y = 0; y < H; ++y) {
        uint8_t *p = Stored.ScanLine(y);
        for (int x = 0; x < W; ++x)
            p[3 * x + 1] = uint8_t((p[3 * x + 1] / 2) + (x * 127 / W));
    }
    ASSERT_TRUE(SavePictureFile(Stored, File, Quality, QString(), 5, 0, 0));
    if (Camera420) { // chroma halved both ways, as cameras store it: 16 x 16 blocks
        ASSERT_EQ(QProcess::execute("convert", {File, "-sampling-factor", "2x2", "-quality", QString::number(Quality),
                                                File}),
                  0);
    }
    exiftoolrun::Tag(File, Orientation, ExifW, ExifH);
    exiftoolrun::Run({"-overwrite_original", "-Make=Maker", File});
}

// ImageMagick's size of the picture turned by its orientation.
QSize AutoOrientedSize(const QString &File)
{
    QProcess P;
    P.start("convert", {File, "-auto-orient", "-format", "%w %h", "info:"});
    P.waitForFinished(60000);
    const QStringList Parts = QString::fromLatin1(P.readAllStandardOutput()).split(' ');
    return Parts.size() == 2 ? QSize(Parts[0].toInt(), Parts[1].toInt()) : QSize();
}

void Shown(TBitmap &B, const QString &File)
{
    EXPECT_TRUE(LoadPictureFile(B, File, 1)) << File.toStdString();
}

} // namespace pictureturn

using namespace pictureturn;
using namespace storedsamples;

// Every turn starts from the picture as shown (the loader's own judgement of
// the orientation) and gives that picture turned: in this program, in
// ImageMagick's auto-orient and by its tags (orientation 1, the EXIF size of
// the new pixels, a thumbnail lying as they do where the photo had one, no
// thumbnail directory where it had none). Sizes that are whole blocks turn
// losslessly.
TEST_F(PictureTurn, TurnsThePictureAsShown)
{
    struct Case {
        const char *Name;
        int W, H, Orientation, ExifW, ExifH;
        int Kind;
        bool Thumbnail = false;
    };
    const Case Cases[] = {
        {"tag6.jpg", 320, 240, 6, 320, 240, 1, true}, // portrait turned left
        {"tag6r.jpg", 320, 240, 6, 320, 240, 3},      // turned right
        {"tag8.jpg", 320, 240, 8, 0, 0, 3},           // no EXIF size
        {"tag3.jpg", 320, 240, 3, 320, 240, 3, true}, // 右旋 on a tag-3 photo
        {"tag6h.jpg", 320, 240, 6, 320, 240, 2},      // half turn
        {"tag6m.jpg", 320, 240, 6, 320, 240, 4},      // mirror
        {"turned.jpg", 240, 320, 6, 320, 240, 1},     // pixels already turned by another program
        {"undo.jpg", 320, 240, 6, 320, 240, 1},       // left undoes nothing ...
        {"undo8.jpg", 320, 240, 8, 320, 240, 3, true}, // ... right undoes tag 8: markers only
        {"plain.jpg", 320, 240, 1, 320, 240, 3, true},
    };
    TBitmap Small;
    Blocks(Small, 160, 120);
    ASSERT_TRUE(SavePictureFile(Small, Path("thumb.jpg"), 90, QString(), 5, 0, 0));
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString F = Path(C.Name);
        MakePhoto(F, C.W, C.H, 92, C.Orientation, C.ExifW, C.ExifH);
        if (C.Thumbnail)
            exiftoolrun::Run({"-overwrite_original", "-ThumbnailImage<=" + Path("thumb.jpg"), F});
        TBitmap Expected;
        Shown(Expected, F);
        TurnByKind(Expected, C.Kind);
        bool Reencoded = true;
        ASSERT_TRUE(TurnPictureFile(F, F, C.Kind, &Reencoded)) << LastSaveFailure().toStdString();
        EXPECT_FALSE(Reencoded);
        TBitmap After;
        Shown(After, F);
        EXPECT_LT(MeanDifference(After, Expected), 3.0);
        const QSize Size(Expected.Width(), Expected.Height());
        EXPECT_EQ(AutoOrientedSize(F), Size);
        const QJsonObject Tags = exiftoolrun::ReadGrouped(F);
        EXPECT_EQ(Tags.value("IFD0:Orientation").toInt(), 1);
        EXPECT_EQ(Tags.value("IFD0:Make").toString(), "Maker");
        if (C.ExifW > 0) {
            EXPECT_EQ(Tags.value("ExifIFD:ExifImageWidth").toInt(), Size.width());
            EXPECT_EQ(Tags.value("ExifIFD:ExifImageHeight").toInt(), Size.height());
        }
        EXPECT_EQ(Tags.contains("IFD1:Compression"), C.Thumbnail);
        if (!C.Thumbnail)
            continue;
        TPixKitIO IO;
        IO.ReadParamsFromFile(F);
        ASSERT_NE(IO.Params().ExifThumbnail(), nullptr);
        const TPxBitmap &Thumb = *IO.Params().ExifThumbnail();
        EXPECT_EQ(Thumb.Width() > Thumb.Height(), Size.width() > Size.height());
    }
}

// Sizes that are not whole blocks would lose edge pixels in a lossless turn:
// those files go the pixel path, keep every pixel and the source's quality,
// and say they were re-encoded. The directions that need no edge block stay
// lossless.
TEST_F(PictureTurn, PartialEdgeBlocksTakeThePixelPathAtTheSourcesQuality)
{
    struct Case {
        int W, H, Orientation, Kind;
        bool Reencoded;
    };
    const Case Cases[] = {
        {400, 300, 1, 3, true},   // right: the 300 side would lose 12 lines
        {400, 300, 1, 1, false},  // left: the mirrored side is 400, whole blocks
        {400, 300, 1, 2, true},
        {1920, 1080, 1, 3, true}, // 1080 is not a multiple of 16 (a camera's 4:2:0)
        {1920, 1080, 1, 1, false},
        {400, 300, 6, 1, false},  // shown 300x400; left gives the stored pixels: markers only
        {400, 300, 6, 3, true},   // right gives them turned half: not whole blocks
    };
    int n = 0;
    for (const Case &C : Cases) {
        const QString F = Path(QStringLiteral("p%1.jpg").arg(n++));
        SCOPED_TRACE(F.toStdString());
        MakePhoto(F, C.W, C.H, 97, C.Orientation, C.W, C.H, C.W == 1920);
        TBitmap Expected;
        Shown(Expected, F);
        TurnByKind(Expected, C.Kind);
        const int Quality = GetJpegQuality(F);
        bool Reencoded = false;
        ASSERT_TRUE(TurnPictureFile(F, F, C.Kind, &Reencoded)) << LastSaveFailure().toStdString();
        TBitmap After;
        Shown(After, F);
        ASSERT_EQ(QSize(After.Width(), After.Height()), QSize(Expected.Width(), Expected.Height()));
        EXPECT_LT(MeanDifference(After, Expected), 3.0);
        EXPECT_EQ(AutoOrientedSize(F), QSize(Expected.Width(), Expected.Height()));
        EXPECT_EQ(exiftoolrun::ReadGrouped(F).value("IFD0:Orientation").toInt(), 1);
        EXPECT_EQ(Reencoded, C.Reencoded);
        EXPECT_NEAR(GetJpegQuality(F), Quality, 2);
    }
}

// A lossless turn keeps the file near its size: the transform codes with
// tables made for the data and keeps a progressive file progressive (the
// standard tables grow a noisy quality-100 photo by a quarter and more). No
// temporary file is left beside it.
TEST_F(PictureTurn, LosslessTurnKeepsTheFileSize)
{
    for (const char *Interlace : {"none", "JPEG"}) {
        SCOPED_TRACE(Interlace);
        const QString F = Path("q100.jpg");
        ASSERT_EQ(QProcess::execute("convert", {"-size", "512x384", "plasma:fractal", "-attenuate", "1.0", "+noise",
                                                "Gaussian", "-quality", "100", "-sampling-factor", "1x1",
                                                "-interlace", Interlace, F}),
                  0);
        const QString Process = exiftoolrun::Read(F).value("EncodingProcess").toVariant().toString();
        const qint64 Before = QFileInfo(F).size();
        bool Reencoded = true;
        ASSERT_TRUE(TurnPictureFile(F, F, 3, &Reencoded));
        EXPECT_FALSE(Reencoded);
        const qint64 After = QFileInfo(F).size();
        EXPECT_LT(After, Before * 105 / 100);
        EXPECT_GT(After, Before * 90 / 100);
        EXPECT_EQ(exiftoolrun::Read(F).value("EncodingProcess").toVariant().toString(), Process);
        EXPECT_EQ(Files(), QStringList{"q100.jpg"});
        QFile::remove(F);
    }
}

// A failed write leaves the picture byte for byte, no temporary file, and
// says why; a file that cannot be read says so.
TEST_F(PictureTurn, FailuresSayWhyAndLeaveTheFile)
{
    const QString F = Path("big.jpg");
    MakePhoto(F, 640, 480, 97, 6, 640, 480);
    const QByteArray Original = ReadBytes(F);
    for (int Kind : {1, 3}) {
        bool Ok = true;
        QString Why;
        {
            const TFileSizeLimit Full(8 * 1024);
            Ok = TurnPictureFile(F, F, Kind);
            Why = LastSaveFailure();
        }
        EXPECT_FALSE(Ok);
        EXPECT_FALSE(Why.isEmpty());
        EXPECT_EQ(ReadBytes(F), Original);
        EXPECT_EQ(Files(), QStringList{"big.jpg"});
        // The EXIF clear likewise.
        bool Cleared = true;
        QString ClearWhy;
        {
            const TFileSizeLimit Full(8 * 1024);
            Cleared = RemoveJpegExif(F);
            ClearWhy = LastSaveFailure();
        }
        EXPECT_FALSE(Cleared);
        EXPECT_EQ(ClearWhy, QString::fromUtf8("文件超出了允许的大小"));
        EXPECT_EQ(ReadBytes(F), Original);
    }

    WriteBytes(Path("junk.jpg"), "not a picture");
    EXPECT_FALSE(TurnPictureFile(Path("junk.jpg"), Path("junk.jpg"), 1));
    EXPECT_FALSE(LastSaveFailure().isEmpty());
    EXPECT_EQ(ReadBytes(Path("junk.jpg")), QByteArray("not a picture"));
    EXPECT_FALSE(TurnPictureFile(Path("none.jpg"), Path("none.jpg"), 1));
    EXPECT_EQ(LastSaveFailure(), QString::fromUtf8("找不到图片文件"));
}

// A JPEG cut to a third of its bytes is never rewritten as a whole picture:
// whatever its sampling or coding (and so whether the lossless path could
// take it), every turn is refused as incomplete and the file keeps its md5,
// the EXIF-only turn of a tagged photo included.
TEST_F(PictureTurn, CutShortJpegIsRefusedByEveryTurn)
{
    struct Case {
        const char *Name, *Sampling, *Interlace;
        int Orientation;
    } Cases[] = {
        {"444.jpg", "1x1", "none", 0},
        {"420.jpg", "2x2", "none", 0},
        {"progressive.jpg", "1x1", "JPEG", 0},
        {"tagged.jpg", "1x1", "none", 6},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString F = Path(C.Name);
        ASSERT_EQ(QProcess::execute("convert", {"-size", "320x480", "plasma:fractal", "-quality", "92",
                                                "-sampling-factor", C.Sampling, "-interlace", C.Interlace, F}),
                  0);
        if (C.Orientation)
            exiftoolrun::Tag(F, C.Orientation, 320, 480);
        QByteArray Bytes = ReadBytes(F);
        Bytes.truncate(Bytes.size() / 3);
        WriteBytes(F, Bytes);
        const QByteArray Md5 = QCryptographicHash::hash(Bytes, QCryptographicHash::Md5);
        for (int Kind = 1; Kind <= 5; ++Kind) {
            SCOPED_TRACE(Kind);
            EXPECT_FALSE(TurnPictureFile(F, F, Kind));
            EXPECT_EQ(LastSaveFailure(), QString::fromUtf8("图片文件不完整"));
            EXPECT_EQ(QCryptographicHash::hash(ReadBytes(F), QCryptographicHash::Md5), Md5);
            EXPECT_EQ(Files(), QStringList{C.Name});
        }
        QFile::remove(F);
    }
}

// EXIF 清除: the picture shows as before. A photo the loader turns keeps its
// orientation alone (no invented resolution or other tag); one shown as
// stored loses the whole block.
TEST_F(PictureTurn, ExifClearKeepsHowThePictureShows)
{
    struct Case {
        const char *Name;
        int W, H, Orientation, ExifW, ExifH;
        int Kept; // orientation left, 0 none
    };
    const Case Cases[] = {
        {"c6.jpg", 320, 240, 6, 320, 240, 6},
        {"c8.jpg", 320, 240, 8, 0, 0, 8},
        {"c3.jpg", 320, 240, 3, 320, 240, 3},
        {"cturned.jpg", 240, 320, 6, 320, 240, 0},
        {"c1.jpg", 320, 240, 1, 320, 240, 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString F = Path(C.Name);
        MakePhoto(F, C.W, C.H, 90, C.Orientation, C.ExifW, C.ExifH);
        TBitmap Before, Now;
        Shown(Before, F);
        const QSize ShownSize = AutoOrientedSize(F);
        const QJsonObject Old = exiftoolrun::ReadGrouped(F);
        ASSERT_TRUE(RemoveJpegExif(F)) << LastSaveFailure().toStdString();
        Shown(Now, F);
        EXPECT_LT(MeanDifference(Now, Before), 0.5);
        const QJsonObject Tags = exiftoolrun::ReadGrouped(F);
        QStringList Exif;
        for (const QString &Key : Tags.keys())
            if (Key.startsWith("IFD") || Key.startsWith("ExifIFD"))
                Exif << Key;
        if (C.Kept) {
            // The orientation, and of the source's own IFD0 only what a JPEG's must hold.
            QStringList Expected{"IFD0:Orientation"};
            for (const char *Key : {"IFD0:XResolution", "IFD0:YResolution", "IFD0:ResolutionUnit",
                                    "IFD0:YCbCrPositioning"})
                if (Old.contains(Key)) {
                    Expected << Key;
                    EXPECT_EQ(Tags.value(Key), Old.value(Key)) << Key;
                }
            Exif.sort();
            Expected.sort();
            EXPECT_EQ(Exif, Expected);
            EXPECT_EQ(Tags.value("IFD0:Orientation").toInt(), C.Kept);
            EXPECT_FALSE(exiftoolrun::Run({"-validate", "-warning", "-a", F}).contains("Warning"));
        } else {
            EXPECT_EQ(Exif, QStringList());
        }
        if (C.Name != std::string("cturned.jpg")) { // another program's turn: ImageMagick turned it again before
            EXPECT_EQ(AutoOrientedSize(F), ShownSize);
        }
    }
}

// A photo whose EXIF is an IFD0 alone (no EXIF directory, as exiftool writes
// an orientation and a make into a bare JPEG): a turn, lossless or through
// the pixels, and a save of the shown picture turned (the view window's)
// write orientation 1 and add no EXIF directory for the new size: every other
// tag stays as it was and -validate finds nothing new.
TEST_F(PictureTurn, PhotoWithoutExifDirectoryGetsNoneFromATurn)
{
    struct Case {
        int W, H, Kind;
        bool Reencoded;
    };
    const Case Cases[] = {
        {300, 200, 3, true},  // shown 200x300, turned right: partial blocks, the pixel path
        {320, 240, 3, false}, // lossless
        {300, 200, 1, false}, // left undoes the tag: markers only
    };
    int n = 0;
    for (const Case &C : Cases) {
        const QString Source = Path(QStringLiteral("src%1.jpg").arg(n)), F = Path(QStringLiteral("t%1.jpg").arg(n));
        ++n;
        SCOPED_TRACE(F.toStdString());
        ASSERT_EQ(QProcess::execute("convert", {"-size", QStringLiteral("%1x%2").arg(C.W).arg(C.H), "xc:blue", "-fill",
                                                "red", "-draw", "rectangle 0,0 60,60", Source}),
                  0);
        exiftoolrun::Run({"-overwrite_original", "-Orientation=6", "-n", "-Make=Maker", Source});
        ASSERT_FALSE(exiftoolrun::ReadGrouped(Source).contains("ExifIFD:ExifVersion"));
        ASSERT_TRUE(QFile::copy(Source, F));
        TBitmap Expected;
        Shown(Expected, Source);
        TurnByKind(Expected, C.Kind);
        bool Reencoded = !C.Reencoded;
        ASSERT_TRUE(TurnPictureFile(F, F, C.Kind, &Reencoded)) << LastSaveFailure().toStdString();
        EXPECT_EQ(Reencoded, C.Reencoded);
        TBitmap After;
        Shown(After, F);
        EXPECT_LT(MeanDifference(After, Expected), 3.0);
        exiftoolrun::ExpectOnlyTurnChanges(Source, F);

        // The view window's save of the shown picture turned.
        const QString Saved = Path(QStringLiteral("v%1.jpg").arg(n));
        ASSERT_TRUE(SavePictureFile(Expected, Saved, 90, Source, 5, 0, 0, true)) << LastSaveFailure().toStdString();
        exiftoolrun::ExpectOnlyTurnChanges(Source, Saved);
        Shown(After, Saved);
        EXPECT_LT(MeanDifference(After, Expected), 3.0);
    }
}

// A photo whose XMP repeats the orientation: every turn sets it to 1 with the
// EXIF one, and the packet keeps every other byte.
TEST_F(PictureTurn, TurnSetsTheXmpOrientationUpright)
{
    struct Case {
        int W, H, Kind;
    };
    const Case Cases[] = {
        {320, 240, 3}, // lossless
        {320, 240, 1}, // markers only
        {300, 200, 3}, // the pixel path
    };
    int n = 0;
    for (const Case &C : Cases) {
        const QString Source = Path(QStringLiteral("x%1.jpg").arg(n)), F = Path(QStringLiteral("xt%1.jpg").arg(n));
        ++n;
        SCOPED_TRACE(F.toStdString());
        MakePhoto(Source, C.W, C.H, 92, 6, C.W, C.H);
        exiftoolrun::Run({"-overwrite_original", "-n", "-XMP-tiff:Orientation=6", "-XMP-dc:Title=Turned", Source});
        const QByteArray Packet = exiftoolrun::Run({"-b", "-XMP", Source});
        ASSERT_TRUE(Packet.contains("<tiff:Orientation>6</tiff:Orientation>")) << Packet.toStdString();
        ASSERT_TRUE(QFile::copy(Source, F));
        TBitmap Expected;
        Shown(Expected, Source);
        TurnByKind(Expected, C.Kind);
        ASSERT_TRUE(TurnPictureFile(F, F, C.Kind)) << LastSaveFailure().toStdString();
        TBitmap After;
        Shown(After, F);
        EXPECT_LT(MeanDifference(After, Expected), 3.0);
        const QJsonObject Tags = exiftoolrun::ReadGrouped(F);
        EXPECT_EQ(Tags.value("IFD0:Orientation").toInt(), 1);
        EXPECT_EQ(Tags.value("XMP-tiff:Orientation").toInt(), 1);
        EXPECT_EQ(Tags.value("XMP-dc:Title").toString(), QStringLiteral("Turned"));
        QByteArray Upright = Packet;
        Upright.replace("<tiff:Orientation>6</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>");
        EXPECT_EQ(exiftoolrun::Run({"-b", "-XMP", F}), Upright);
    }
}

// A TIFF of unequal resolutions shows at its shape (48 x 32 pixels at 75 by
// 300 per inch show as 48 x 8). Turned, the file shows that shape turned, and
// unturned it keeps it, with or without an EXIF directory.
// The lossless turn of a JPEG swaps unequal EXIF resolutions with its sides,
// as the pixel turn does (the JFIF density too).
TEST_F(PictureTurn, LosslessTurnSwapsUnequalExifResolutions)
{
    const QString Source = Path("res.jpg");
    QProcess Convert;
    Convert.start("convert", {"-size", "64x32", "gradient:red-blue", "-units", "PixelsPerInch", "-density", "75x300",
                              Source});
    ASSERT_TRUE(Convert.waitForFinished(60000) && Convert.exitCode() == 0);
    exiftoolrun::Run({"-overwrite_original", "-IFD0:XResolution=75", "-IFD0:YResolution=300",
                      "-IFD0:ResolutionUnit=inches", "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05", Source});
    for (const int Kind : {1, 2, 3}) {
        SCOPED_TRACE(Kind);
        const QString Target = Path(QStringLiteral("res%1.jpg").arg(Kind));
        bool Reencoded = true;
        ASSERT_TRUE(TurnPictureFile(Source, Target, Kind, &Reencoded)) << LastSaveFailure().toStdString();
        EXPECT_FALSE(Reencoded);
        const QJsonObject Tags = exiftoolrun::ReadGrouped(Target);
        const bool Swapped = Kind != 2;
        EXPECT_EQ(Tags.value("IFD0:XResolution").toDouble(), Swapped ? 300 : 75);
        EXPECT_EQ(Tags.value("IFD0:YResolution").toDouble(), Swapped ? 75 : 300);
        EXPECT_EQ(Tags.value("JFIF:XResolution").toDouble(), Swapped ? 300 : 75);
        EXPECT_EQ(Tags.value("ExifIFD:DateTimeOriginal").toString(), "2020:01:02 03:04:05");
    }
}

TEST_F(PictureTurn, UnequalResolutionsTurnWithThePicture)
{
    for (const bool Exif : {false, true}) {
        SCOPED_TRACE(Exif ? "with EXIF" : "without EXIF");
        const QString Source = Path(Exif ? "exif.tif" : "plain.tif");
        QProcess Convert;
        Convert.start("convert", {"-size", "48x32", "gradient:red-blue", "-units", "PixelsPerInch", "-density",
                                  "75x300", Source});
        ASSERT_TRUE(Convert.waitForFinished(60000) && Convert.exitCode() == 0);
        if (Exif)
            exiftoolrun::Run({"-overwrite_original", "-ExifIFD:DateTimeOriginal=2020:01:02 03:04:05", Source});
        TBitmap B;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrame(B, Source, Index, Count, 1));
        ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(48, 8));
        for (const int Kind : {3, 1, 2}) {
            SCOPED_TRACE(Kind);
            const QString Target = Path(QStringLiteral("t%1%2.tif").arg(Kind).arg(Exif));
            ASSERT_TRUE(TurnPictureFile(Source, Target, Kind)) << LastSaveFailure().toStdString();
            ASSERT_TRUE(LoadPictureFrame(B, Target, Index, Count, 1));
            EXPECT_EQ(QSize(B.Width(), B.Height()), Kind == 2 ? QSize(48, 8) : QSize(8, 48));
        }
    }
}

// Every turn and mirror of a PNG, TIFF or PNM moves its samples as they are,
// through the one turn that the browser, the batch and OvixQView call, and
// through a save of the turned picture a window shows: the outside readers find the
// same bits, kind of samples, compression and resolution (swapped by a
// quarter turn), ImageMagick the same pixels turned, none resampled.
TEST_F(PictureTurn, StoredSamplesTurnAsTheyAre)
{
    for (const TStoredSource &S : StoredSources()) {
        SCOPED_TRACE(S.Name);
        const QString Source = Path(QStringLiteral("source-") + S.Name);
        MakeStoredSource(S, Source);
        const TStoredFacts Before = ReadStoredFacts(Source);
        ASSERT_GT(Before.W, 0);
        for (int Kind = 1; Kind <= 5; ++Kind) {
            SCOPED_TRACE(Kind);
            const QString F = Path(QString::fromLatin1(S.Name));
            QFile::remove(F);
            ASSERT_TRUE(QFile::copy(Source, F));
            ASSERT_TRUE(TurnPictureFile(F, F, Kind)) << LastSaveFailure().toStdString();
            EXPECT_EQ(ReadStoredFacts(F), TurnedFacts(Before, Kind));
            EXPECT_EQ(PixelsDiffering(Source, Kind, F, Path("expected.tif"), S.Fuzz), "0");
            // A window's turn of the picture it shows (stretched to its
            // resolutions, 24-bit), saved over the file, writes the same.
            QFile::remove(F);
            ASSERT_TRUE(QFile::copy(Source, F));
            TBitmap Shown;
            int Index = 0, Count = 0;
            ASSERT_TRUE(LoadPictureFrameKeepAlpha(Shown, F, Index, Count, 1));
            TurnBitmapByKind(Shown, Kind);
            ASSERT_TRUE(SavePictureOver(Shown, F, TFileStamp::Of(F), QualityLevelToSetting(F, 3), F, 5, 0, 0, true))
                << LastSaveFailure().toStdString();
            EXPECT_EQ(ReadStoredFacts(F), TurnedFacts(Before, Kind));
            EXPECT_EQ(PixelsDiffering(Source, Kind, F, Path("expected.tif"), S.Fuzz), "0");
        }
    }
}

// The picture as loaded, turned or mirrored at most (the view window's turn
// and 保存, 另存为, a conversion), is written from the source's 16 bits
// wherever the type holds them; an edited one with 8.
TEST_F(PictureTurn, UneditedDeepPicturesKeepTheirSamples)
{
    for (const TStoredSource &S : StoredSources()) {
        const QString Name = QString::fromLatin1(S.Name);
        if (!Name.contains("16"))
            continue;
        SCOPED_TRACE(S.Name);
        const QString Source = Path("source-" + Name);
        MakeStoredSource(S, Source);
        TBitmap Loaded;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Loaded, Source, Index, Count, 1));
        const bool Grey = Name.startsWith("grey");
        for (const QString &Type : {"tif", "png", Grey ? "pgm" : "ppm", "jp2"}) {
            SCOPED_TRACE(Type.toStdString());
            const QString Target = Path("converted." + Type);
            EXPECT_TRUE(SaveKeepsSourceSamples(Loaded, Source, Target));
            ASSERT_TRUE(SavePictureFile(Loaded, Target, QualityLevelToSetting(Target, 3), Source, 5, 0, 0))
                << LastSaveFailure().toStdString();
            EXPECT_EQ(Output("identify", {"-format", "%z", Target}).trimmed(), "16");
            if (Type == "jp2")
                EXPECT_GT(Output("compare", {"-metric", "PSNR", Source, Target, "null:"}).toDouble(), 40);
            else
                EXPECT_EQ(PixelsDiffering(Source, 0, Target, Path("expected.tif")), "0");
        }
        // Turned in the view window and saved over its file.
        const QString F = Path(Name);
        ASSERT_TRUE(QFile::copy(Source, F));
        TBitmap Turned;
        Turned.Assign(Loaded);
        TurnBitmapByKind(Turned, 3);
        ASSERT_TRUE(SavePictureOver(Turned, F, TFileStamp::Of(F), QualityLevelToSetting(F, 3), F, 5, 0, 0, true))
            << LastSaveFailure().toStdString();
        EXPECT_EQ(ReadStoredFacts(F), TurnedFacts(ReadStoredFacts(Source), 3));
        EXPECT_EQ(PixelsDiffering(Source, 3, F, Path("expected.tif")), "0");
        // An edited picture has 8 bits a sample to give.
        TBitmap Edited;
        Edited.Assign(Loaded);
        Edited.ScanLine(0)[0] ^= 0xFF;
        const QString Target = Path("edited.png");
        EXPECT_FALSE(SaveKeepsSourceSamples(Edited, Source, Target));
        ASSERT_TRUE(SavePictureFile(Edited, Target, 7, Source, 5, 0, 0));
        EXPECT_EQ(Output("identify", {"-format", "%z", Target}).trimmed(), "8");
    }
}

// A plain (text) 16-bit map is held as its raw form is: turned in place or a
// window's turn saved over it, it keeps its 16 bits.
TEST_F(PictureTurn, PlainDeepMapsKeepTheirSixteenBits)
{
    const QStringList Plasma{"-size", "64x48", "-seed", "3", "plasma:fractal", "-blur", "0x1", "-depth", "16",
                             "-compress", "none"};
    for (const char *Name : {"grey16-plain.pgm", "rgb16-plain.ppm"}) {
        SCOPED_TRACE(Name);
        const QString Source = Path(QStringLiteral("source-") + Name);
        QStringList Make = Plasma;
        if (QString::fromLatin1(Name).endsWith(".pgm"))
            Make << "-colorspace" << "Gray";
        ASSERT_EQ(QProcess::execute("convert", Make << Source), 0);
        ASSERT_EQ(Output("identify", {"-format", "%z", Source}).trimmed(), "16");
        const QString F = Path(QString::fromLatin1(Name));
        QFile::remove(F);
        ASSERT_TRUE(QFile::copy(Source, F));
        ASSERT_TRUE(TurnPictureFile(F, F, 3)) << LastSaveFailure().toStdString();
        EXPECT_EQ(Output("identify", {"-format", "%z", F}).trimmed(), "16");
        EXPECT_EQ(PixelsDiffering(Source, 3, F, Path("expected.tif")), "0");
        // The view window's turn, saved over the file.
        QFile::remove(F);
        ASSERT_TRUE(QFile::copy(Source, F));
        TBitmap Turned;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Turned, F, Index, Count, 1));
        TurnBitmapByKind(Turned, 1);
        EXPECT_TRUE(SaveKeepsSourceSamples(Turned, F, F));
        ASSERT_TRUE(SavePictureOver(Turned, F, TFileStamp::Of(F), QualityLevelToSetting(F, 3), F, 5, 0, 0, true))
            << LastSaveFailure().toStdString();
        EXPECT_EQ(Output("identify", {"-format", "%z", F}).trimmed(), "16");
        EXPECT_EQ(PixelsDiffering(Source, 1, F, Path("expected.tif")), "0");
    }
}

// Forms a turn keeps: 2- and 4-bit grey and palette PNGs, grey with alpha
// and 16-bit pictures with alpha (PNG and TIFF). Each road (the turn in
// place, a window's turn saved as its own type, the conversion to the other
// of PNG and TIFF) writes the form an outside reader finds in the source, and
// its samples, alpha among them, turned.
TEST_F(PictureTurn, TurnsKeepSmallAndAlphaForms)
{
    const QStringList Plasma{"-size", "64x48", "-seed", "3", "plasma:fractal", "-blur", "0x1"};
    const QStringList Alpha{"(", "-size", "64x48", "gradient:", ")", "-compose", "CopyOpacity", "-composite"};
    const QStringList Grey{"-colorspace", "Gray"};
    const struct {
        const char *Name;
        QStringList Make;
        const char *Form;  // pngcheck's words, or tiffinfo's bits and samples
        const char *Other; // the other type's form after a conversion
    } Sources[] = {
        {"grey2.png", Plasma + Grey + QStringList{"-depth", "2", "-define", "png:bit-depth=2", "-define",
                                                 "png:color-type=0"},
         "2-bit grayscale", "8 1 min-is-black"},
        {"grey4.png", Plasma + Grey + QStringList{"-depth", "4", "-define", "png:bit-depth=4", "-define",
                                                 "png:color-type=0"},
         "4-bit grayscale", "8 1 min-is-black"},
        {"pal4.png", Plasma + QStringList{"-colors", "4", "-type", "Palette"}, "4-bit palette", "8 1 palette color (RGB from colormap)"},
        {"ga8.png", Plasma + Grey + Alpha + QStringList{"-depth", "8", "-define", "png:color-type=4"},
         "16-bit grayscale+alpha", "8 4 RGB color"},
        {"ga16.png", Plasma + Grey + Alpha + QStringList{"-depth", "16", "-define", "png:color-type=4"},
         "32-bit grayscale+alpha", ""},
        {"rgba16.png", Plasma + Alpha + QStringList{"-depth", "16", "-define", "png:color-type=6"},
         "64-bit RGB+alpha", "16 4 RGB color"},
        {"rgba16.tif", Plasma + Alpha + QStringList{"-depth", "16", "-compress", "LZW"}, "16 4 RGB color",
         "64-bit RGB+alpha"},
    };
    const auto Form = [](const QString &File) {
        const TStoredFacts F = ReadStoredFacts(File);
        return F.Samples;
    };
    for (const auto &S : Sources) {
        SCOPED_TRACE(S.Name);
        const QString Name = QString::fromLatin1(S.Name);
        const QString Suffix = QFileInfo(Name).suffix();
        const QString Source = Path("source-" + Name);
        MakeStoredSource({S.Name, S.Make}, Source);
        ASSERT_EQ(Form(Source), S.Form);
        const QString Deep = Output("identify", {"-format", "%z", Source}).trimmed();

        // Turned in place.
        const QString F = Path(Name);
        ASSERT_TRUE(QFile::copy(Source, F));
        ASSERT_TRUE(TurnPictureFile(F, F, 3)) << LastSaveFailure().toStdString();
        EXPECT_EQ(Form(F), S.Form);
        EXPECT_EQ(Output("identify", {"-format", "%z", F}).trimmed(), Deep);
        EXPECT_EQ(PixelsDiffering(Source, 3, F, Path("expected.miff")), "0");

        // A window's turn of what it shows, saved as its own type.
        TBitmap Shown;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Shown, Source, Index, Count, 1));
        TurnBitmapByKind(Shown, 1);
        const QString Saved = Path("saved." + Suffix);
        ASSERT_TRUE(SavePictureFile(Shown, Saved, QualityLevelToSetting(Saved, 3), Source, 5, 0, 0, true))
            << LastSaveFailure().toStdString();
        EXPECT_EQ(Form(Saved), S.Form);
        EXPECT_EQ(PixelsDiffering(Source, 1, Saved, Path("expected.miff")), "0");

        // Converted to the other type, unturned.
        if (QString(S.Other).isEmpty())
            continue;
        const QString Other = Path(Suffix == "png" ? "other.tif" : "other.png");
        ASSERT_EQ(SaveSourcePicture(Source, Other, 0, -1, false, true), 1) << LastSaveFailure().toStdString();
        EXPECT_EQ(Form(Other), S.Other);
        EXPECT_EQ(PixelsDiffering(Source, 0, Other, Path("expected.miff")), "0");
    }
}

// Fax and PackBits data that is damaged (bits that are no code, a run past
// its row) loads marked cut, as every other reader's damage does: the turn in
// place refuses to replace it with the reader's guess.
TEST_F(PictureTurn, DamagedFaxAndPackBitsDataIsCut)
{
    const QStringList Page{"-size", "200x100", "pattern:checkerboard", "-monochrome"};
    const struct {
        const char *Name;
        QStringList Make;
        QByteArray Damage; // written 40 bytes into the first strip, or at its start
        int At;
    } Sources[] = {
        {"g3.tif", Page + QStringList{"-compress", "Fax"}, QByteArray(24, 0), 40},
        {"g4.tif", Page + QStringList{"-compress", "Group4"}, QByteArray(24, 0), 40},
        {"packbits.tif", QStringList{"-size", "64x48", "-seed", "3", "plasma:fractal", "-compress", "RLE"},
         QByteArray("\x81\x00\x81\x00", 4), 0},
    };
    for (const auto &S : Sources) {
        SCOPED_TRACE(S.Name);
        const QString F = Path(QString::fromLatin1(S.Name));
        ASSERT_EQ(QProcess::execute("convert", QStringList(S.Make) << F), 0);
        TBitmap Whole;
        ASSERT_TRUE(LoadPictureFile(Whole, F, 1));
        EXPECT_FALSE(Whole.LoadFacts.Incomplete);
        // Zeros over a stretch of the data: no fax code but an EOL is so
        // long; two PackBits runs of 128 bytes go past a 192-byte row.
        const QString Strip = Match(Output("tiffinfo", {"-s", F}), R"(Strips:\s*\n\s*0: \[\s*(\d+),)");
        ASSERT_GT(Strip.toLongLong(), 0);
        const qint64 At = Strip.toLongLong() + S.At;
        QFile File(F);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        File.seek(At);
        File.write(S.Damage);
        File.close();
        TBitmap Damaged;
        LoadPictureFile(Damaged, F, 1);
        EXPECT_TRUE(Damaged.LoadFacts.Incomplete);
        const QByteArray Before = [&] { QFile R(F); R.open(QIODevice::ReadOnly); return R.readAll(); }();
        EXPECT_FALSE(TurnPictureFile(F, F, 3));
        EXPECT_EQ(LastSaveFailure(), QString::fromUtf8("图片文件不完整"));
        QFile R(F);
        ASSERT_TRUE(R.open(QIODevice::ReadOnly));
        EXPECT_EQ(R.readAll(), Before);
    }
}

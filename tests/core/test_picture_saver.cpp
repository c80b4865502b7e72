// The program-wide picture saver: every writable type read back, the quality
// maps, kept EXIF, bit depths, icon sizes, TIFF compression, the size limit,
// alpha, failed saves that must leave the old file, and read-only targets.
#include "core/uZyImageSave.h"

#include "../codecs/test_raw_support.h"
#include "codecs/pixkitio.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyFileLib.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "platform/files/TempFiles.h"
#include "platform/graphics/Metafile.h"
#include "test_picture_files.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/ScratchMount.h"
#include "tests/common/ToolRun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace picturefiles;

namespace {

class PictureSaver : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterGifPicture();
        RegisterPngPicture();
    }
    void TearDown() override { SetSaveMessageHandler(nullptr); }
    QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
    // Files in the folder other than the given ones (left-over temporary files).
    QStringList Others(const QStringList &Known) const
    {
        QStringList Left;
        for (const QString &N : QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!Known.contains(N))
                Left << N;
        return Left;
    }

    QTemporaryDir Dir;
};

// Noise, so that compressed files are large.
void Noise(TBitmap &B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    uint32_t s = 12345;
    for (int y = 0; y < H; ++y) {
        uint8_t *p = B.ScanLine(y);
        for (int i = 0; i < W * 3; ++i) {
            s = s * 1103515245 + 12345;
            p[i] = uint8_t(s >> 16);
        }
    }
}

TIOParamsVals *ReadParams(TPixKitIO &IO, const QString &Name)
{
    IO.ReadParamsFromFile(Name);
    return IO.Params().FileType ? &IO.Params() : nullptr;
}

} // namespace

TEST(SaverQualityMaps, FormatSettingSaveOptionAndLevels)
{
    struct Case {
        const char *Name;
        int Quality, Setting;
    };
    const Case Settings[] = {
        {"a.png", 50, 4}, {"a.png", 75, 7},  {"a.png", 0, 0},   {"a.png", 100, 9}, {"a.bmp", 95, 4},
        {"a.bmp", 20, 0}, {"a.bmp", 21, 1},  {"a.bmp", 70, 2},  {"a.bmp", 90, 3},  {"a.jpg", 37, 37},
        {"a.jp2", 64, 64}, {"a.tif", 20, 1}, {"a.tif", 40, 2},  {"a.tif", 70, 4},  {"a.tif", 94, 5},
        {"a.tif", 95, 0}, {"a.gif", 41, 2},
    };
    for (const Case &C : Settings)
        EXPECT_EQ(QualityToFormatSetting(C.Name, C.Quality), C.Setting) << C.Name << " " << C.Quality;
    EXPECT_EQ(QualityToSaveOption(4, 50), 4);
    EXPECT_EQ(QualityToSaveOption(7, 95), 0);
    EXPECT_EQ(QualityToSaveOption(1, 95), 95) << "other codes keep the quality";
    EXPECT_EQ(QualityToSaveOption(3, 60), 60);

    struct Level {
        const char *Name;
        int Values[7]; // levels 0..5 and 9
    };
    const Level Levels[] = {
        {"a.jpg", {50, 65, 75, 85, 95, 100, 85}}, {"a.jp2", {50, 65, 75, 85, 95, 100, 85}},
        {"a.png", {9, 7, 6, 4, 2, 1, 4}},         {"a.tif", {1, 2, 4, 5, 0, 0, 5}},
        {"a.gif", {0, 1, 2, 3, 4, 5, 9}},         {"a.ico", {0, 1, 2, 3, 4, 5, 9}},
        {"a.psd", {85, 85, 85, 85, 85, 85, 85}},  {"a.cur", {85, 85, 85, 85, 85, 85, 85}},
        {"a.dcx", {85, 85, 85, 85, 85, 85, 85}},  {"a.xyz", {85, 85, 85, 85, 85, 85, 85}},
    };
    for (const Level &L : Levels)
        for (int i = 0; i < 7; ++i) {
            const int Level = i < 6 ? i : 9;
            EXPECT_EQ(QualityLevelToSetting(L.Name, Level), L.Values[i]) << L.Name << " level " << Level;
        }
}

TEST_F(PictureSaver, EveryWritableTypeReadsBack)
{
    TBitmap Source;
    Blocks(Source, 40, 20);
    struct Case {
        const char *Name;
        int Tolerance; // -1: size only
    };
    const Case Cases[] = {
        {"s.bmp", 0}, {"s.gif", 0},  {"s.jpg", 12}, {"s.png", 0},  {"s.tga", 0},
        {"s.pcx", 0}, {"s.tif", 0},  {"s.ppm", 0},  {"s.wbmp", -1}, {"s.jp2", 20},
        {"s.dcx", 0},
    };
    for (const Case &C : Cases) {
        ASSERT_TRUE(SavePictureFile(Source, Path(C.Name), -1, QString(), 5, 0, 0)) << C.Name;
        TBitmap B;
        ASSERT_TRUE(LoadPictureFile(B, Path(C.Name), 1)) << C.Name;
        EXPECT_EQ(B.Width(), 40) << C.Name;
        EXPECT_EQ(B.Height(), 20) << C.Name;
        if (C.Tolerance < 0)
            continue;
        const uint8_t *p = B.ScanLine(5) + 5 * 3; // red block
        EXPECT_NEAR(p[2], 255, C.Tolerance) << C.Name;
        EXPECT_NEAR(p[1], 0, C.Tolerance) << C.Name;
    }
    // Metafiles hold the picture at its size.
    for (const char *Name : {"s.wmf", "s.emf"}) {
        ASSERT_TRUE(SavePictureFile(Source, Path(Name), -1, QString(), 5, 0, 0)) << Name;
        TMetafile M;
        M.LoadFromFile(Path(Name));
        EXPECT_EQ(M.Enhanced(), QByteArray(Name).endsWith("emf")) << Name;
        EXPECT_EQ(M.Width(), 40) << Name;
        EXPECT_EQ(M.Height(), 20) << Name;
        TBitmap B;
        ASSERT_TRUE(LoadPictureFile(B, Path(Name), 1)) << Name;
        EXPECT_EQ(B.Width(), 40) << Name;
    }
    // The one list the dialogs and the saver follow: every extension in it
    // is written and read back at its size.
    const QStringList Written = WritableSaveExtensions();
    EXPECT_EQ(Written.join(' '), QStringLiteral(".bmp .dib .rle .gif .jpg .jpeg .jpe .jif .jfif .thm .tbi .png .jp2 "
                                                ".j2k .jpc .j2c .tga .targa .pcx .tif .tiff .fax .g3f .g3n .ppm .pbm "
                                                ".pgm .wbmp .wmf .emf .ico .dcx"));
    for (const QString &Ext : Written) {
        const QString Name = Dir.filePath(QStringLiteral("w") + Ext.mid(1) + Ext);
        EXPECT_TRUE(UnwritableTypeRefusal(Name).isEmpty()) << Ext.toStdString();
        ASSERT_TRUE(SavePictureFile(Source, Name, -1, QString(), 5, 0, 0)) << Ext.toStdString();
        TBitmap B;
        ASSERT_TRUE(LoadPictureFile(B, Name, 1)) << Ext.toStdString();
        EXPECT_EQ(B.Width(), Ext == QLatin1String(".ico") ? 16 : 40) << Ext.toStdString();
    }
    // Types that cannot be written give false, say so and leave nothing behind.
    const QStringList Before = QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const char *Name : {"n.cur", "n.nef", "n.sgi", "n.psd", "n.swf", "n.zip", "n.xyz", "n.webp", "n.jpx",
                             "n.jpk", "n.wbm", "n.JPX"}) {
        EXPECT_FALSE(SaveTypeWritable(Path(Name))) << Name;
        EXPECT_FALSE(SavePictureFile(Source, Path(Name), -1, QString(), 5, 0, 0)) << Name;
        EXPECT_EQ(LastSaveFailure(), QStringLiteral("不能保存为这种格式的图片")) << Name;
        // Only a picture type is refused; another dotted part is a name.
        const bool Picture = NamesPictureType(Path(Name));
        EXPECT_EQ(UnwritableTypeRefusal(Path(Name)).contains(QStringLiteral(" .png ")), Picture) << Name;
        EXPECT_EQ(Picture, std::string(Name) != "n.zip" && std::string(Name) != "n.swf" && std::string(Name) != "n.xyz")
            << Name;
    }
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), Before);
    // A name without a type is no refusal: the dialog adds the chosen type.
    for (const char *Name : {"plain", "plain.", "holiday.txt", "slide1.bak", "IMG.2024"})
        EXPECT_TRUE(UnwritableTypeRefusal(Path(Name)).isEmpty()) << Name;
    // An empty picture writes nothing.
    TBitmap Empty;
    EXPECT_FALSE(SavePictureFile(Empty, Path("e.png"), -1, QString(), 5, 0, 0));
    EXPECT_FALSE(QFileInfo::exists(Path("e.png")));
}

TEST_F(PictureSaver, JpegKeepsTheSourceExifUprightWithANewThumbnail)
{
    TBitmap Source;
    Blocks(Source, 300, 200);
    ASSERT_TRUE(WriteJpegWithExif(Source, Path("src.jpg"), 6, 300, 200, -1, -1));
    // The loader turns it upright; saved with that source it keeps the EXIF,
    // says orientation 1 and does not turn again.
    TBitmap Shown;
    ASSERT_TRUE(LoadPictureFile(Shown, Path("src.jpg"), 1));
    ASSERT_EQ(Shown.Width(), 200);
    ASSERT_TRUE(SavePictureFile(Shown, Path("out.jpg"), 90, Path("src.jpg"), 5, 0, 0));
    TPixKitIO IO;
    TIOParamsVals *P = ReadParams(IO, Path("out.jpg"));
    ASSERT_NE(P, nullptr);
    EXPECT_TRUE(P->ExifHasData);
    EXPECT_EQ(P->ExifSoftware, "Ovix");
    EXPECT_EQ(P->ExifMake, "Maker");
    EXPECT_EQ(P->ExifOrientation, 1);
    EXPECT_EQ(P->ExifPixelXDimension, 200);
    EXPECT_EQ(P->ExifPixelYDimension, 300);
    ASSERT_NE(P->ExifThumbnail(), nullptr);
    EXPECT_LE(P->ExifThumbnail()->Width(), 160);
    EXPECT_EQ(P->ExifThumbnail()->Height(), 160);
    TBitmap Again;
    ASSERT_TRUE(LoadPictureFile(Again, Path("out.jpg"), 1));
    EXPECT_EQ(Again.Width(), 200);
    EXPECT_EQ(Again.Height(), 300);
    int W = 0, H = 0;
    EXPECT_TRUE(LoadExifThumbnail(Again, Path("out.jpg"), W, H)) << "the new thumbnail fits the new size";

    // An orientation repeated in XMP goes to 1 as well.
    {
        TPixKitIO Src;
        Src.PxBitmap()->CopyFromTBitmap(Source);
        Src.Params().XmpInfo = "<x:xmpmeta><rdf:Description tiff:Orientation=\"6\"/>"
                               "<tiff:Orientation> 8 </tiff:Orientation></x:xmpmeta>";
        Src.Params().ExifHasData = true;
        Src.Params().SetOrientation(6);
        Src.WriteJpegFile(Path("xmp.jpg"));
        ASSERT_FALSE(Src.Aborting);
    }
    ASSERT_TRUE(SavePictureFile(Shown, Path("outxmp.jpg"), 90, Path("xmp.jpg"), 5, 0, 0));
    TPixKitIO IOX;
    P = ReadParams(IOX, Path("outxmp.jpg"));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->XmpInfo, "<x:xmpmeta><rdf:Description tiff:Orientation=\"1\"/>"
                          "<tiff:Orientation> 1 </tiff:Orientation></x:xmpmeta>");

    // Without a source: no EXIF block.
    ASSERT_TRUE(SavePictureFile(Shown, Path("plain.jpg"), -1, QString(), 5, 0, 0));
    TPixKitIO IO2;
    P = ReadParams(IO2, Path("plain.jpg"));
    ASSERT_NE(P, nullptr);
    EXPECT_FALSE(P->ExifHasData);

    // RemoveJpegExif drops the block and keeps the picture.
    ASSERT_TRUE(RemoveJpegExif(Path("out.jpg")));
    TPixKitIO IO3;
    P = ReadParams(IO3, Path("out.jpg"));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->ExifMake, "");
    EXPECT_EQ(P->ExifSoftware, "");
    EXPECT_TRUE(!P->ExifThumbnail() || P->ExifThumbnail()->IsEmpty());
    ASSERT_TRUE(LoadPictureFile(Again, Path("out.jpg"), 1));
    EXPECT_EQ(Again.Width(), 200);
    EXPECT_FALSE(RemoveJpegExif(Path("missing.jpg")));
}

// A photo with seven camera fields, turned and saved over itself (覆盖保存):
// exactly those fields come back, nothing beside them, ISO as one value, a
// thumbnail directory with a resolution, and the EXIF page shows no row for
// a field the photo lacks.
TEST_F(PictureSaver, JpegKeepsExactlyTheCameraFieldsItsSourceHeld)
{
    TBitmap Picture, Thumb;
    Blocks(Picture, 320, 240);
    Blocks(Thumb, 160, 120);
    ASSERT_TRUE(SavePictureFile(Picture, Path("photo.jpg"), 90, QString(), 5, 0, 0));
    ASSERT_TRUE(SavePictureFile(Thumb, Path("thumb.jpg"), 90, QString(), 5, 0, 0));
    exiftoolrun::TagCamera(Path("photo.jpg"), Path("thumb.jpg"));
    const QJsonObject Source = exiftoolrun::ReadGrouped(Path("photo.jpg"));
    ASSERT_EQ(Source.value("ExifIFD:FNumber").toDouble(), 5.6);

    TBitmap Shown;
    ASSERT_TRUE(LoadPictureFile(Shown, Path("photo.jpg"), 1));
    RotateRightBitmap(Shown);
    ASSERT_TRUE(SavePictureAtQualityLevel(Shown, Path("photo.jpg"), Path("photo.jpg")));
    exiftoolrun::ExpectCameraFieldsOnly(Source, Path("photo.jpg"));
    EXPECT_EQ(exiftoolrun::ReadGrouped(Path("photo.jpg")).value("IFD0:Orientation").toInt(), 1);

    TStringList Lines;
    AnsiString Summary;
    GetPictureMetadata(Path("photo.jpg"), Lines, Summary);
    QStringList Rows;
    for (int i = 0; i < Lines.Count(); ++i)
        Rows << AnsiToWide(Lines[i]);
    EXPECT_TRUE(Rows.contains(QStringLiteral("ISO=200"))) << Rows.join('|').toStdString();
    EXPECT_TRUE(Rows.contains(QStringLiteral("光圈=F5.6"))) << Rows.join('|').toStdString();
    for (const char *Absent : {"最大光圈", "曝光补偿", "闪光灯", "白平衡", "测光模式", "光源"})
        EXPECT_FALSE(Rows.join('|').contains(QString::fromUtf8(Absent) + "=")) << Absent;

    // Saved again from that copy: still the same fields.
    ASSERT_TRUE(SavePictureFile(Shown, Path("again.jpg"), 80, Path("photo.jpg"), 5, 0, 0));
    exiftoolrun::ExpectCameraFieldsOnly(Source, Path("again.jpg"));

    // Zero values a photo states are facts too, and stay.
    ASSERT_TRUE(SavePictureFile(Picture, Path("zero.jpg"), 90, QString(), 5, 0, 0));
    exiftoolrun::TagCamera(Path("zero.jpg"));
    exiftoolrun::Run({"-overwrite_original", "-n", "-LightSource=0", "-ExposureCompensation=0", "-MeteringMode=0",
                      Path("zero.jpg")});
    ASSERT_TRUE(SavePictureFile(Picture, Path("zero2.jpg"), 90, Path("zero.jpg"), 5, 0, 0));
    const QJsonObject Zero = exiftoolrun::ReadGrouped(Path("zero2.jpg"));
    for (const char *Key : {"ExifIFD:LightSource", "ExifIFD:ExposureCompensation", "ExifIFD:MeteringMode"})
        EXPECT_EQ(Zero.value(Key).toVariant().toString(), QStringLiteral("0")) << Key;
}

// The orientation written follows the pixels written: 1 for pixels the
// program showed upright (turned by the loader, or already turned by another
// program, whose EXIF size lies crosswise), 1 for pixels turned by hand,
// the source's own for pixels saved as stored. A tag-1 copy shows what the
// user saw.
TEST_F(PictureSaver, SavedOrientationFollowsThePixelsWritten)
{
    struct Case {
        const char *Name;
        int W, H, ExifW, ExifH;
        bool Rotate; // ExifRotate
        bool TurnByHand;
        QSize Shown;
        int Tag;
    };
    const Case Cases[] = {
        {"camera.jpg", 300, 200, 300, 200, true, false, {200, 300}, 1},
        {"scaled.jpg", 300, 200, 1500, 1000, true, false, {200, 300}, 1},
        {"turned.jpg", 200, 300, 300, 200, true, false, {200, 300}, 1},
        {"nosize.jpg", 300, 200, 0, 0, true, false, {200, 300}, 1},
        {"off.jpg", 300, 200, 300, 200, false, false, {300, 200}, 6},
        {"offturned.jpg", 300, 200, 300, 200, false, true, {200, 300}, 1},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap Stored;
        Blocks(Stored, C.W, C.H);
        ASSERT_TRUE(SavePictureFile(Stored, Path(C.Name), 92, QString(), 5, 0, 0));
        exiftoolrun::Tag(Path(C.Name), 6, C.ExifW, C.ExifH);
        struct Restore {
            ~Restore() { ExifRotate = true; }
        } RotateBack;
        ExifRotate = C.Rotate; // as the view menu set it, for the load and the save
        TBitmap Shown;
        ASSERT_TRUE(LoadPictureFile(Shown, Path(C.Name), 1));
        if (C.TurnByHand)
            RotateRightBitmap(Shown);
        ASSERT_EQ(QSize(Shown.Width(), Shown.Height()), C.Shown);
        const QString Out = Path(C.Name) + ".out.jpg";
        ASSERT_TRUE(SavePictureFile(Shown, Out, 92, Path(C.Name), 5, 0, 0));
        ExifRotate = true;
        EXPECT_EQ(exiftoolrun::Read(Out).value("Orientation").toInt(), C.Tag);
        const QImage Written(Out); // Qt leaves the tag alone: the stored pixels
        EXPECT_EQ(Written.size(), C.Shown);
        if (C.Tag == 1) {
            TBitmap Again;
            ASSERT_TRUE(LoadPictureFile(Again, Out, 1));
            ASSERT_EQ(QSize(Again.Width(), Again.Height()), C.Shown);
            for (const QPoint &At : {QPoint(5, 5), QPoint(C.Shown.width() - 6, 5)}) {
                const QColor A = Shown.ToQImage().pixelColor(At), B = Again.ToQImage().pixelColor(At);
                EXPECT_LT(std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue()),
                          40);
            }
        }
    }
}

// The tag and sizes follow the pixels in every format that carries EXIF: a
// TIFF of an upright-shown photo says orientation 1 and the written size. A
// photo shown as stored (EXIF turning off) and cropped to the other shape was
// not turned: it keeps its tag, with the new size; turned by half (same
// shape), it was: orientation 1.
TEST_F(PictureSaver, OrientationFollowsTheTurnsAppliedInEveryFormat)
{
    TBitmap Stored;
    Blocks(Stored, 300, 200);
    ASSERT_TRUE(SavePictureFile(Stored, Path("src.jpg"), 92, QString(), 5, 0, 0));
    exiftoolrun::Tag(Path("src.jpg"), 6, 300, 200);
    TBitmap Shown;
    ASSERT_TRUE(LoadPictureFile(Shown, Path("src.jpg"), 1));
    ASSERT_EQ(Shown.Width(), 200);
    ASSERT_TRUE(SavePictureFile(Shown, Path("up.tif"), -1, Path("src.jpg"), 5, 0, 0));
    QJsonObject Tags = exiftoolrun::Read(Path("up.tif"));
    EXPECT_EQ(Tags.value("Orientation").toInt(), 1);
    // A TIFF states its size in its own tags, not as an EXIF size.
    EXPECT_EQ(Tags.value("ImageWidth").toInt(), 200);
    EXPECT_EQ(Tags.value("ImageHeight").toInt(), 300);
    EXPECT_FALSE(Tags.contains("ExifImageWidth"));
    TBitmap Again;
    ASSERT_TRUE(LoadPictureFile(Again, Path("up.tif"), 1));
    EXPECT_EQ(QSize(Again.Width(), Again.Height()), QSize(200, 300));

    struct Restore {
        ~Restore() { ExifRotate = true; }
    } RotateBack;
    ExifRotate = false;
    TBitmap AsStored, Crop;
    ASSERT_TRUE(LoadPictureFile(AsStored, Path("src.jpg"), 1));
    ASSERT_EQ(AsStored.Width(), 300);
    Crop.SetPixelFormat(pf24bit);
    Crop.SetSize(150, 190);
    Crop.Canvas().CopyRect(QRect(0, 0, 150, 190), AsStored.Canvas(), QRect(10, 5, 150, 190));
    ASSERT_TRUE(SavePictureFile(Crop, Path("crop.jpg"), 92, Path("src.jpg"), 5, 0, 0));
    Tags = exiftoolrun::Read(Path("crop.jpg"));
    EXPECT_EQ(Tags.value("Orientation").toInt(), 6);
    EXPECT_EQ(Tags.value("ExifImageWidth").toInt(), 150);
    EXPECT_EQ(Tags.value("ExifImageHeight").toInt(), 190);
    Rotate180Bitmap(AsStored);
    ASSERT_TRUE(SavePictureFile(AsStored, Path("half.jpg"), 92, Path("src.jpg"), 5, 0, 0, true));
    EXPECT_EQ(exiftoolrun::Read(Path("half.jpg")).value("Orientation").toInt(), 1);
}

TEST_F(PictureSaver, JpegFromACameraRawSourceCarriesItsShootingInformation)
{
    rawtest::TDngSpec Dng;
    Dng.Make = "  OvixTest  ";
    Dng.Model = "Bayer One";
    rawtest::WriteFile(Path("shot.nef"), rawtest::MakeDng(Dng));
    TBitmap Source;
    Blocks(Source, 96, 64);
    ASSERT_TRUE(SavePictureFile(Source, Path("fromraw.jpg"), 80, Path("shot.nef"), 5, 0, 0));
    TPixKitIO IO;
    TIOParamsVals *P = ReadParams(IO, Path("fromraw.jpg"));
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(P->ExifHasData);
    EXPECT_EQ(P->ExifMake, "OvixTest");
    EXPECT_EQ(P->ExifModel, "Bayer One");
    EXPECT_NEAR(P->ExifExposureTime, 0.004, 1e-4);
    EXPECT_NEAR(P->ExifFNumber, 5.6, 1e-3);
    EXPECT_NEAR(P->ExifFocalLength, 35, 1e-3);
    EXPECT_EQ(P->GetExifISOSpeed(0), 200);
    EXPECT_EQ(P->ExifSoftware, "Ovix");
}

// 另存为 and 覆盖保存 of camera photos (a Canon-like one little-endian with a
// maker note whose offsets count from the TIFF header, an interoperability
// directory, signed values, a 1/4608 exposure and a -2/6 bias; a phone's
// big-endian one with its own maker note and a GPS directory without a
// version): the saved EXIF holds every tag of the source with its value and
// nothing more, but for what the save itself changes (software, size,
// thumbnail), the maker note byte for byte, and -validate finds nothing the
// source did not have.
TEST_F(PictureSaver, JpegKeepsItsSourceExifWholeAndWellFormed)
{
    for (const char *Name : {"camera-le.jpg", "camera-be.jpg"}) {
        SCOPED_TRACE(Name);
        const QString Source = QStringLiteral(OVIX_TESTDATA_DIR "/exif/") + Name;
        TBitmap Picture;
        ASSERT_TRUE(LoadPictureFile(Picture, Source, 1));
        // 另存为 at another size, then 覆盖保存 of that file.
        TBitmap Smaller;
        Smaller.Assign(Picture);
        ResizeGraphic(Smaller, 32, 24, 11);
        ASSERT_EQ(Smaller.Width(), 32);
        const QString Saved = Path(Name), Again = Path((QByteArray("again-") + Name).constData());
        ASSERT_TRUE(SavePictureFile(Smaller, Saved, 90, Source, 5, 0, 0));
        QFile::copy(Saved, Again);
        ASSERT_TRUE(SavePictureFile(Smaller, Again, 90, Again, 5, 0, 0));
        for (const QString &Out : {Saved, Again}) {
            SCOPED_TRACE(Out.toStdString());
            exiftoolrun::ExpectExifWhole(Source, Out);
            const QJsonObject After = exiftoolrun::ExifTags(Out);
            EXPECT_EQ(After.value("ExifIFD:ExifImageWidth").toInt(), 32);
            EXPECT_EQ(After.value("ExifIFD:ExifImageHeight").toInt(), 24);
        }
    }
}

// A TIFF saved from a camera photo builds its EXIF from the fields: signed
// values stay signed, versions and file source UNDEFINED, GPS references
// with their zero, a GPS directory without a version kept, and -validate
// finds no tag of a wrong format or count.
TEST_F(PictureSaver, TiffBuildsWellFormedExifFromTheFields)
{
    const QString Source = QStringLiteral(OVIX_TESTDATA_DIR "/exif/camera-be.jpg");
    TBitmap Picture;
    ASSERT_TRUE(LoadPictureFile(Picture, Source, 1));
    ASSERT_TRUE(SavePictureFile(Picture, Path("camera.tif"), -1, Source, 5, 0, 0));
    const QJsonObject Tags = exiftoolrun::ExifTags(Path("camera.tif"));
    EXPECT_DOUBLE_EQ(Tags.value("ExifIFD:BrightnessValue").toDouble(), -0.25);
    EXPECT_EQ(Tags.value("ExifIFD:ExifVersion").toString(), QStringLiteral("0221"));
    EXPECT_NEAR(Tags.value("GPS:GPSLatitude").toDouble(), 48.85, 1e-6);
    EXPECT_EQ(Tags.value("GPS:GPSLatitudeRef").toString(), QStringLiteral("N"));
    EXPECT_NEAR(Tags.value("GPS:GPSImgDirection").toDouble(), 210.5, 1e-6);
    EXPECT_EQ(Tags.value("IFD0:ResolutionUnit").toInt(), 2);
    for (const QString &W : exiftoolrun::ValidateWarnings(Path("camera.tif")))
        EXPECT_FALSE(W.contains("format") || W.contains("count")) << W.toStdString();
}

// The resolutions and directories a saved JPEG states are its source's: a
// photo without a thumbnail gets no thumbnail directory, one with gets the
// resolution its thumbnail directory stated, a JFIF header in centimetres
// or without a unit stays so, and IFD0 keeps 118 pixels per centimetre; a
// JFIF header and an EXIF block that differ keep each its own value; a file
// without the header or the block gains no resolution (a header, if any,
// says unit 0 at 1:1); a re-encoding save (另存为, the batch), a save of
// turned pixels and a lossless turn agree. A TIFF from the centimetre photo
// states the same.
TEST_F(PictureSaver, JpegStatesTheResolutionsAndDirectoriesItsSourceStated)
{
    TBitmap Picture, Thumb;
    Blocks(Picture, 320, 240);
    Blocks(Thumb, 160, 120);
    ASSERT_TRUE(SavePictureFile(Thumb, Path("thumb.jpg"), 90, QString(), 5, 0, 0));
    struct Case {
        const char *Name;
        bool Thumbnail, Camera;
        QStringList Tags; // exiftool assignments
    };
    const Case Cases[] = {
        {"nothumb.jpg", false, true, {}},
        {"aspect.jpg", true, true, {"-JFIF:ResolutionUnit=0", "-JFIF:XResolution=1", "-JFIF:YResolution=1",
                                    "-IFD1:XResolution=96", "-IFD1:YResolution=96", "-IFD1:ResolutionUnit=2"}},
        {"cm.jpg", false, true, {"-JFIF:ResolutionUnit=2", "-JFIF:XResolution=118", "-JFIF:YResolution=118",
                                 "-IFD0:ResolutionUnit=3", "-IFD0:XResolution=118", "-IFD0:YResolution=118"}},
        {"cmthumb.jpg", true, true, {"-JFIF:ResolutionUnit=2", "-JFIF:XResolution=118", "-JFIF:YResolution=118",
                                     "-IFD0:ResolutionUnit=3", "-IFD0:XResolution=118", "-IFD0:YResolution=118",
                                     "-IFD1:XResolution=1", "-IFD1:YResolution=1", "-IFD1:ResolutionUnit=1"}},
        {"bare.jpg", false, false, {"-JFIF:all="}},
        {"exif72.jpg", false, true, {"-JFIF:ResolutionUnit=1", "-JFIF:XResolution=300", "-JFIF:YResolution=300",
                                     "-IFD0:ResolutionUnit=2", "-IFD0:XResolution=72", "-IFD0:YResolution=72"}},
        {"exifcm.jpg", false, true, {"-JFIF:ResolutionUnit=1", "-JFIF:XResolution=300", "-JFIF:YResolution=300",
                                     "-IFD0:ResolutionUnit=3", "-IFD0:XResolution=118", "-IFD0:YResolution=118"}},
        {"nojfif72.jpg", false, true, {"-JFIF:all=", "-IFD0:ResolutionUnit=2", "-IFD0:XResolution=72",
                                       "-IFD0:YResolution=72"}},
        {"noresolution.jpg", false, true, {"-JFIF:all=", "-IFD0:XResolution=", "-IFD0:YResolution=",
                                           "-IFD0:ResolutionUnit="}},
    };
    const QStringList Stated{"JFIF:ResolutionUnit", "JFIF:XResolution",  "JFIF:YResolution",
                             "IFD0:ResolutionUnit", "IFD0:XResolution",  "IFD0:YResolution",
                             "IFD1:ResolutionUnit", "IFD1:XResolution",  "IFD1:YResolution",
                             "IFD1:Compression"};
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(SavePictureFile(Picture, Path(C.Name), 90, QString(), 5, 0, 0));
        if (C.Camera)
            exiftoolrun::TagCamera(Path(C.Name), C.Thumbnail ? Path("thumb.jpg") : QString());
        if (!C.Tags.isEmpty())
            exiftoolrun::Run(QStringList{"-overwrite_original", "-n"} + C.Tags + QStringList{Path(C.Name)});
        const QJsonObject Before = exiftoolrun::ReadGrouped(Path(C.Name));
        ASSERT_EQ(Before.contains("IFD1:Compression"), C.Thumbnail);
        ASSERT_EQ(Before.contains("IFD0:Make"), C.Camera);
        for (const QString &Tag : C.Tags) {
            const QStringList Pair = Tag.mid(1).split('=');
            if (Pair[1].isEmpty())
                ASSERT_FALSE(Before.contains(Pair[0].section(':', 0, 0) == "JFIF" ? "JFIF:ResolutionUnit" : Pair[0]))
                    << Tag.toStdString();
            else
                ASSERT_EQ(Before.value(Pair[0]).toVariant().toString(), Pair[1]) << Tag.toStdString();
        }

        TBitmap Shown;
        ASSERT_TRUE(LoadPictureFile(Shown, Path(C.Name), 1));
        const QString Saved = Path(C.Name) + ".saved.jpg", Turned = Path(C.Name) + ".turned.jpg";
        const QString TurnedPixels = Path(C.Name) + ".right.jpg";
        ASSERT_TRUE(SavePictureFile(Shown, Saved, 90, Path(C.Name), 5, 0, 0));
        bool Reencoded = true;
        ASSERT_TRUE(TurnPictureFile(Path(C.Name), Turned, 2, &Reencoded));
        EXPECT_FALSE(Reencoded);
        RotateRightBitmap(Shown);
        ASSERT_TRUE(SavePictureFile(Shown, TurnedPixels, 90, Path(C.Name), 5, 0, 0, true));
        for (const QString &Out : {Saved, Turned, TurnedPixels}) {
            SCOPED_TRACE(Out.toStdString());
            const QJsonObject After = exiftoolrun::ReadGrouped(Out);
            ASSERT_FALSE(After.isEmpty());
            for (const QString &Key : Stated) {
                QString Expected = Before.value(Key).toVariant().toString();
                // A header where the source had none states nothing.
                if (!Before.contains("JFIF:ResolutionUnit") && After.contains("JFIF:ResolutionUnit") &&
                    Key.startsWith("JFIF:"))
                    Expected = Key == "JFIF:ResolutionUnit" ? "0" : "1";
                EXPECT_EQ(After.value(Key).toVariant().toString().toStdString(), Expected.toStdString())
                    << Key.toStdString();
            }
        }
    }
    // A TIFF of the centimetre photo: 118 per centimetre.
    TBitmap Shown;
    ASSERT_TRUE(LoadPictureFile(Shown, Path("cm.jpg"), 1));
    ASSERT_TRUE(SavePictureFile(Shown, Path("cm.tif"), -1, Path("cm.jpg"), 5, 0, 0));
    const QJsonObject Tiff = exiftoolrun::ReadGrouped(Path("cm.tif"));
    EXPECT_DOUBLE_EQ(Tiff.value("IFD0:XResolution").toDouble(), 118);
    EXPECT_DOUBLE_EQ(Tiff.value("IFD0:YResolution").toDouble(), 118);
    EXPECT_EQ(Tiff.value("IFD0:ResolutionUnit").toInt(), 3);
}

// A TIFF saved from a JPEG states its size in its own tags: no EXIF size,
// which libtiff ignored as SHORT and exiftool -validate does not allow in a
// TIFF; the rest of the EXIF directory both read without complaint. It gets
// no EXIF directory when its source had none (a photo whose EXIF holds only
// the orientation and software).
TEST_F(PictureSaver, TiffFromAJpegWritesExifEveryReaderTakesAndNoEmptyExifDirectory)
{
    const QString Camera = QStringLiteral(OVIX_TESTDATA_DIR "/exif/camera-le.jpg");
    TBitmap Picture;
    ASSERT_TRUE(LoadPictureFile(Picture, Camera, 1));
    ASSERT_TRUE(SavePictureFile(Picture, Path("camera.tif"), -1, Camera, 5, 0, 0));
    const QJsonObject Written = exiftoolrun::ReadGrouped(Path("camera.tif"));
    EXPECT_EQ(Written.value("IFD0:ImageWidth").toInt(), Picture.Width());
    EXPECT_TRUE(Written.contains("ExifIFD:ExposureTime"));
    EXPECT_FALSE(Written.contains("ExifIFD:ExifImageWidth"));
    for (const QString &W : exiftoolrun::ValidateWarnings(Path("camera.tif")))
        EXPECT_FALSE(W.contains("ExifImage")) << W.toStdString();
    QProcess Info;
    Info.start("tiffinfo", {Path("camera.tif")});
    ASSERT_TRUE(Info.waitForFinished(60000));
    const QString Said = QString::fromLocal8Bit(Info.readAllStandardError());
    EXPECT_FALSE(Said.contains("Wrong data type") || Said.contains("ignored")) << Said.toStdString();

    Blocks(Picture, 24, 16);
    ASSERT_TRUE(SavePictureFile(Picture, Path("tags.jpg"), 90, QString(), 5, 0, 0));
    exiftoolrun::Run({"-overwrite_original", "-n", "-Orientation=1", "-Software=Writer", Path("tags.jpg")});
    ASSERT_FALSE(exiftoolrun::ReadGrouped(Path("tags.jpg")).contains("ExifIFD:ExifVersion"));
    ASSERT_TRUE(LoadPictureFile(Picture, Path("tags.jpg"), 1));
    ASSERT_TRUE(SavePictureFile(Picture, Path("tags.tif"), -1, Path("tags.jpg"), 5, 0, 0));
    const QJsonObject Tags = exiftoolrun::ReadGrouped(Path("tags.tif"));
    EXPECT_EQ(Tags.value("IFD0:Software").toString(), QStringLiteral("Writer"));
    for (auto It = Tags.begin(); It != Tags.end(); ++It)
        EXPECT_FALSE(It.key().startsWith("ExifIFD:")) << It.key().toStdString();
}

namespace {

// How many copies of each tag exiftool -a -G1 finds in File.
QMap<QString, int> CopiesOf(const QString &File, const QStringList &Tags)
{
    QStringList Args{"-a", "-G1", "-s"};
    for (const QString &Tag : Tags)
        Args << "-" + Tag;
    QMap<QString, int> Copies;
    for (const QString &Line : QString::fromUtf8(exiftoolrun::Run(Args << File)).split('\n', Qt::SkipEmptyParts))
        ++Copies[Line.section(']', 0, 0).mid(1).trimmed() + ':' + Line.section(']', 1).section(':', 0, 0).trimmed()];
    return Copies;
}

// The JPEG segment (exiftool -v1's "JPEG APP13") in which Line first
// appears; empty when it does not.
QString SegmentHolding(const QString &File, const QString &Line)
{
    QString Segment;
    for (const QString &L : QString::fromUtf8(exiftoolrun::Run({"-v1", File})).split('\n')) {
        if (L.startsWith("JPEG "))
            Segment = L.section(' ', 0, 1);
        else if (L.contains(Line))
            return Segment;
    }
    return {};
}

} // namespace

// Every save carries its source's metadata to where readers look for it: the
// EXIF and GPS tags with their values (a lens model too, which no field
// describes), the IPTC records, one XMP packet and one ICC profile, in each
// type that holds them (a PNG holds no IPTC): a JPEG's IPTC in an APP13
// segment, a .jp2's in its boxes; exiftool -validate calls nothing
// non-standard or duplicate. Both roads: the program's saver and the codec's
// own load and save (the only one to PSD). Sources are made by ImageMagick
// and tagged by exiftool; a PNG source has its IPTC in a text chunk, which
// only a PNG keeps.
TEST_F(PictureSaver, MetadataReachesEveryTargetWhereReadersLook)
{
    const QString Profile = QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc");
    ASSERT_TRUE(QFileInfo(Profile).isFile()) << "tools/setup.sh installs libgs-common";
    const QStringList Exif{"IFD0:Make",         "IFD0:Model",        "ExifIFD:DateTimeOriginal",
                           "ExifIFD:ExposureTime", "ExifIFD:FNumber", "ExifIFD:ISO",
                           "ExifIFD:FocalLength", "ExifIFD:LensModel", "ExifIFD:LensSerialNumber",
                           "GPS:GPSLatitude",   "GPS:GPSLatitudeRef", "GPS:GPSLongitude",
                           "GPS:GPSLongitudeRef", "GPS:GPSProcessingMethod"};
    const QStringList Iptc{"IPTC:Keywords", "IPTC:City"};
    const QStringList Once{"XMP-dc:Title", "ICC_Profile:ProfileDescription", "IPTC:City"};
    for (const char *From : {"jpg", "tif", "psd", "png", "jp2"}) {
        const QString Source = Path((QByteArray("source.") + From).constData());
        RunTool("convert", {"-size", "48x32", "gradient:red-blue", Source});
        exiftoolrun::TagCamera(Source);
        exiftoolrun::Run({"-overwrite_original", "-LensModel=Lens 35mm F2", "-LensSerialNumber=0042",
                          "-GPSLatitude=48.85", "-GPSLatitudeRef=N", "-GPSLongitude=2.35", "-GPSLongitudeRef=E",
                          "-GPSProcessingMethod=GPS", "-IPTC:Keywords=Street", "-IPTC:City=Town",
                          "-XMP-dc:Title=Title", "-ICC_Profile<=" + Profile, Source});
        const QJsonObject Before = exiftoolrun::ReadGrouped(Source);
        for (const QString &Key : Exif + QStringList{"XMP-dc:Title", "ICC_Profile:ProfileDescription"})
            ASSERT_TRUE(Before.contains(Key)) << From << " " << Key.toStdString();
        TBitmap Picture;
        ASSERT_TRUE(LoadPictureFile(Picture, Source, 1)) << From;
        for (const bool Codec : {false, true})
            for (const char *To : {"jpg", "png", "tif", "jp2", "psd"}) {
                if (!Codec && QByteArray(To) == "psd")
                    continue; // the program saves no PSD
                const QString Out =
                    Path((QByteArray(Codec ? "codec-" : "saver-") + From + "." + To).constData());
                SCOPED_TRACE(Out.toStdString());
                if (Codec) {
                    TPixKitIO IO;
                    IO.LoadFromFile(Source);
                    IO.SaveToFile(Out);
                    ASSERT_FALSE(IO.Aborting);
                } else {
                    ASSERT_TRUE(SavePictureFile(Picture, Out, -1, Source, 5, 0, 0)) << LastSaveFailure().toStdString();
                }
                const QJsonObject After = exiftoolrun::ReadGrouped(Out);
                for (const QString &Key : Exif)
                    EXPECT_EQ(After.value(Key).toVariant().toString().toStdString(),
                              Before.value(Key).toVariant().toString().toStdString())
                        << Key.toStdString();
                EXPECT_EQ(After.value("XMP-dc:Title").toString(), QStringLiteral("Title"));
                EXPECT_EQ(After.value("ICC_Profile:ProfileDescription").toString(),
                          Before.value("ICC_Profile:ProfileDescription").toString());
                // IPTC reaches every type, a PNG's in its raw profile text.
                for (const QString &Key : Iptc)
                    EXPECT_EQ(After.value(Key).toString(), Before.value(Key).toString()) << Key.toStdString();
                const QMap<QString, int> Copies = CopiesOf(Out, Once);
                for (const QString &Key : Once)
                    EXPECT_EQ(Copies.value(Key), 1) << Key.toStdString();
                if (QByteArray(To) == "jpg")
                    EXPECT_EQ(SegmentHolding(Out, "City = Town"), QStringLiteral("JPEG APP13"));
                for (const QString &W : exiftoolrun::ValidateWarnings(Out))
                    EXPECT_FALSE(W.contains("non-standard", Qt::CaseInsensitive) ||
                                 W.contains("duplicate", Qt::CaseInsensitive))
                        << W.toStdString();
            }
    }
}

// A TIFF states a resolution, as baseline TIFF requires: the source's, or
// 1:1 without a unit (tiffinfo's "unitless") when the source stated none or
// stated exactly that.
TEST_F(PictureSaver, TiffStatesTheSourceResolutionOrOneToOneWithoutAUnit)
{
    struct TCase {
        const char *Name;
        QStringList Make;   // ImageMagick's arguments before the file
        QStringList Tags;   // exiftool's, none for no EXIF
        const char *Said;   // tiffinfo's resolution line
    };
    const QStringList Gradient{"-size", "24x16", "gradient:red-blue"};
    const TCase Cases[] = {
        {"none.png", Gradient + QStringList{"+set", "density", "-units", "undefined", "-strip"}, {},
         "Resolution: 1, 1 (unitless)"},
        {"unitless.tif", Gradient + QStringList{"-units", "undefined", "-density", "1x1"}, {},
         "Resolution: 1, 1 (unitless)"},
        // A camera JPEG whose EXIF block and JFIF header state no resolution.
        {"camera.jpg", Gradient + QStringList{"-units", "undefined", "-density", "1x1"},
         {"-Make=Maker", "-Model=Model X", "-ExposureTime=1/250", "-XResolution=", "-YResolution=",
          "-ResolutionUnit="},
         "Resolution: 1, 1 (unitless)"},
        {"stated.png", Gradient + QStringList{"-units", "PixelsPerInch", "-density", "150"}, {},
         "Resolution: 150, 150 pixels/inch"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        RunTool("convert", C.Make + QStringList{Path(C.Name)});
        if (!C.Tags.isEmpty())
            exiftoolrun::Run(QStringList{"-overwrite_original"} + C.Tags + QStringList{Path(C.Name)});
        TBitmap Picture;
        ASSERT_TRUE(LoadPictureFile(Picture, Path(C.Name), 1));
        const QString Out = Path(C.Name) + ".tif";
        ASSERT_TRUE(SavePictureFile(Picture, Out, -1, Path(C.Name), 5, 0, 0));
        const QString Said = QString::fromStdString(RunTool("tiffinfo", {Out}));
        EXPECT_TRUE(Said.contains(QString::fromLatin1(C.Said))) << Said.toStdString();
    }
}

// A JPEG the quick viewer saved keeps its pixels as it showed them, whatever
// orientation it left (the program never turns it): saved again from here it
// says orientation 1, so every reader, this program too, shows what the user saw.
TEST_F(PictureSaver, ViewerSavedJpegIsSavedUpright)
{
    TBitmap Stored;
    Blocks(Stored, 24, 16);
    for (const char *Software : {"OvixQView", "www.example.com"}) {
        SCOPED_TRACE(Software);
        ASSERT_TRUE(SavePictureFile(Stored, Path("viewer.jpg"), 90, QString(), 5, 0, 0));
        exiftoolrun::Run({"-overwrite_original", "-n", "-Orientation=6", QStringLiteral("-Software=") + Software,
                          Path("viewer.jpg")});
        TBitmap Shown;
        ASSERT_TRUE(LoadPictureFile(Shown, Path("viewer.jpg"), 1));
        ASSERT_EQ(QSize(Shown.Width(), Shown.Height()), QSize(24, 16));
        ASSERT_TRUE(SavePictureFile(Shown, Path("again.jpg"), 90, Path("viewer.jpg"), 5, 0, 0));
        const QJsonObject Tags = exiftoolrun::ReadGrouped(Path("again.jpg"));
        EXPECT_EQ(Tags.value("IFD0:Orientation").toInt(), 1);
        EXPECT_EQ(Tags.value("IFD0:Software").toString(), QStringLiteral("Ovix"));
        TBitmap Again;
        ASSERT_TRUE(LoadPictureFile(Again, Path("again.jpg"), 1));
        EXPECT_EQ(QSize(Again.Width(), Again.Height()), QSize(24, 16));
        EXPECT_GT(Again.ScanLine(2)[2 * 3 + 2], 180) << "the red block stays top left";
    }
}

TEST_F(PictureSaver, BmpDepthsConvertACopy)
{
    TBitmap Source;
    Blocks(Source, 16, 8);
    const int Bits[] = {1, 4, 4, 8, 16, 24, 24};
    for (int Depth = 0; Depth <= 6; ++Depth) {
        const QString Name = Path("d.bmp");
        ASSERT_TRUE(SavePictureFile(Source, Name, -1, QString(), Depth, 0, 0)) << Depth;
        EXPECT_EQ(Source.PixelFormat(), pf24bit) << "the caller's bitmap stays 24-bit";
        const QByteArray F = ReadBytes(Name);
        ASSERT_GT(F.size(), 30);
        EXPECT_EQ(uint8_t(F[28]), Bits[Depth]) << "depth " << Depth;
    }
}

TEST_F(PictureSaver, IconSizeFollowsTheSmallerSide)
{
    struct Case {
        int W, H, Side;
    };
    for (const Case C : {Case{100, 40, 32}, Case{200, 300, 64}, Case{20, 90, 16}, Case{50, 50, 48}}) {
        TBitmap Source;
        Blocks(Source, C.W, C.H);
        ASSERT_TRUE(SavePictureFile(Source, Path("i.ico"), -1, QString(), 5, 0, 0));
        TBitmap B;
        int Index = 0, Count = 1;
        ASSERT_TRUE(LoadPictureFrame(B, Path("i.ico"), Index, Count, 1));
        EXPECT_EQ(Count, 1);
        EXPECT_EQ(B.Width(), C.Side) << C.W << "x" << C.H;
        EXPECT_EQ(B.Height(), C.Side);
    }
}

// Written over an icon, and turned in place, the picture keeps its own size,
// beyond the sides a new icon is given.
TEST_F(PictureSaver, IconWrittenOverAnIconKeepsItsOwnSize)
{
    for (const int Side : {128, 256}) {
        TBitmap Source;
        Blocks(Source, Side, Side);
        const QString Icon = Path("own.ico");
        ASSERT_TRUE(SavePictureFile(Source, Icon, -1, QString(), 5, 0, 0));
        ASSERT_TRUE(SavePictureFile(Source, Icon, -1, Icon, 5, 0, 0));
        TBitmap B;
        int Index = 0, Count = 1;
        ASSERT_TRUE(LoadPictureFrame(B, Icon, Index, Count, 1));
        EXPECT_EQ(B.Width(), Side);
        EXPECT_EQ(B.Height(), Side);
        ASSERT_TRUE(TurnPictureFile(Icon, Icon, 3)) << LastSaveFailure().toStdString();
        TBitmap Turned;
        Index = 0;
        ASSERT_TRUE(LoadPictureFrame(Turned, Icon, Index, Count, 1));
        EXPECT_EQ(Turned.Width(), Side);
        EXPECT_EQ(Turned.Height(), Side);
        // Right turn: the top left corner comes from the bottom left.
        ASSERT_NE(B.Canvas().Pixels(0, 0), B.Canvas().Pixels(0, Side - 1));
        EXPECT_EQ(Turned.Canvas().Pixels(0, 0), B.Canvas().Pixels(0, Side - 1));
    }
}

TEST_F(PictureSaver, TiffCompressionFromTheOption)
{
    TBitmap Source;
    Blocks(Source, 16, 8);
    struct Case {
        int Option;
        int Compression;
    };
    for (const Case C : {Case{-1, 5}, Case{6, 8}, Case{0, 0}, Case{5, 5}}) {
        ASSERT_TRUE(SavePictureFile(Source, Path("c.tif"), C.Option, QString(), 5, 200, 150)) << C.Option;
        TPixKitIO IO;
        TIOParamsVals *P = ReadParams(IO, Path("c.tif"));
        ASSERT_NE(P, nullptr);
        EXPECT_EQ(P->TiffCompression, C.Compression) << C.Option;
        EXPECT_EQ(P->DpiX, 200);
        EXPECT_EQ(P->DpiY, 150);
    }
}

TEST_F(PictureSaver, FailedWritesLeaveTheOldFileByteForByte)
{
    // Writes past 64 KB fail (as on a full disk), part-way through each writer,
    // and say so in the words of a save the journal stopped.
    TBitmap Big;
    Noise(Big, 400, 300);
    const QByteArray Original("the user's original picture");
    for (const char *Name : {"f.bmp", "f.png", "f.jpg", "f.tif", "f.tga", "f.gif", "f.pcx", "f.emf"}) {
        WriteBytes(Path(Name), Original);
        bool Ok = true;
        {
            const TFileSizeLimit Full(64 * 1024);
            try {
                Ok = SavePictureFile(Big, Path(Name), 100, QString(), 5, 0, 0);
            } catch (...) {
                Ok = false;
            }
        }
        EXPECT_FALSE(Ok) << Name;
        EXPECT_EQ(LastSaveFailure(), QString::fromUtf8("文件超出了允许的大小")) << Name;
        EXPECT_EQ(ReadBytes(Path(Name)), Original) << Name;
        EXPECT_EQ(Others(QStringList() << QString::fromUtf8(Name)), QStringList()) << Name;
        QFile::remove(Path(Name));
    }
}

// A save that the journal of temporary files stops (the process may write no
// more than a few bytes) says the same, whichever saver it was, and leaves the
// file as it was.
TEST_F(PictureSaver, SavesStoppedByTheJournalSayTheSame)
{
    TBitmap B;
    Noise(B, 40, 30);
    ASSERT_TRUE(SavePictureFile(B, Path("j.jpg"), 90, QString(), 5, 0, 0));
    const QByteArray Before = ReadBytes(Path("j.jpg"));
    QString Saved, Cleared;
    {
        const TFileSizeLimit Full(16);
        EXPECT_FALSE(SavePictureFile(B, Path("j.jpg"), 90, QString(), 5, 0, 0));
        Saved = LastSaveFailure();
        EXPECT_FALSE(RemoveJpegExif(Path("j.jpg")));
        Cleared = LastSaveFailure();
    }
    EXPECT_EQ(Saved, QString::fromUtf8("文件超出了允许的大小"));
    EXPECT_EQ(Cleared, Saved);
    EXPECT_EQ(ReadBytes(Path("j.jpg")), Before);
    EXPECT_EQ(Others({"j.jpg"}), QStringList());
}

// A save killed part-way (a child process ended by its file size limit while
// writing) leaves the original and one hidden file; the next start's clean-up
// removes that file, never one a running process still writes.
TEST_F(PictureSaver, KilledSaveLeavesTheOriginalAndTheNextStartRemovesItsTempFile)
{
    TBitmap Big;
    Noise(Big, 400, 300);
    const QByteArray Original("the user's original picture");
    WriteBytes(Path("k.png"), Original);
    const QString Mine = CreateHiddenTempFile(Path("mine.png"), "png");
    ASSERT_FALSE(Mine.isEmpty());
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit Small{};
        getrlimit(RLIMIT_FSIZE, &Small);
        Small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &Small);
        SavePictureFile(Big, Path("k.png"), 1, QString(), 5, 0, 0);
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), SIGXFSZ);
    EXPECT_EQ(ReadBytes(Path("k.png")), Original);
    const QStringList Left = Others({"k.png", QFileInfo(Mine).fileName()});
    ASSERT_EQ(Left.size(), 1);
    EXPECT_TRUE(Left[0].startsWith(".k.")) << Left[0].toStdString();
    EXPECT_GE(QFileInfo(Dir.filePath(Left[0])).size(), 1);

    EXPECT_GE(RemoveLeftTempFiles(), 1);
    EXPECT_EQ(Others({"k.png"}), QStringList{QFileInfo(Mine).fileName()});
    EXPECT_EQ(ReadBytes(Path("k.png")), Original);
    QFile::remove(Mine);
    ForgetTempFile(Mine);
}

// With the journal's disk full (a 1 MB tmpfs as the cache folder) a batch of
// saves killed part-way leaves no temporary file beside the pictures: each
// save fails and says why, the originals stay.
TEST_F(PictureSaver, FullJournalDiskSavesNothingAndSaysWhy)
{
    const QString Cache = Dir.filePath("cache");
    TScratchMount Disk(Cache);
    if (!Disk.Mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs: the full cache disk is not made here";
    ASSERT_TRUE(Disk.Fill());
    TBitmap Picture;
    Noise(Picture, 40, 30);
    const QByteArray Original("the user's original picture");
    WriteBytes(Path("photo_0.jpg"), Original);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache));
        for (const char *Name : {"photo_0.jpg", "photo_1.jpg", "photo_2.png"})
            if (SavePictureFile(Picture, Path(Name), -1, QString(), 5, 0, 0) ||
                !LastSaveFailure().contains(QString::fromUtf8("无法记录临时文件")))
                _exit(1);
        _exit(0); // killed mid-batch
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    EXPECT_EQ(Others({"photo_0.jpg"}), QStringList());
    EXPECT_EQ(ReadBytes(Path("photo_0.jpg")), Original);
}

TEST_F(PictureSaver, SavingThroughALinkReplacesTheFileItPointsAt)
{
    // As through the alias of a name GBK cannot hold.
    TBitmap Source;
    Blocks(Source, 16, 8);
    WriteBytes(Path("Größe.png"), "old");
    ASSERT_TRUE(QFile::link(Path("Größe.png"), Path("alias.png")));
    ASSERT_TRUE(SavePictureFile(Source, Path("alias.png"), -1, QString(), 5, 0, 0));
    EXPECT_TRUE(QFileInfo(Path("alias.png")).isSymLink());
    EXPECT_EQ(QImage(Path("Größe.png")).size(), QSize(16, 8));
}

TEST_F(PictureSaver, ReadOnlyTargetsAreAskedAboutAndKeepTheirMode)
{
    TBitmap Source;
    Blocks(Source, 16, 8);
    const QString Name = Path("ro.png");
    WriteBytes(Name, "old");
    const QFileDevice::Permissions ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(Name, ReadOnly);
    // Asked once, naming the file; "no" keeps it and says no failure.
    QStringList Asked;
    bool Answer = false;
    SetSaveQuestionHandler([&](const QString &Text) {
        Asked << Text;
        return Answer;
    });
    EXPECT_FALSE(SavePictureFile(Source, Name, -1, QString(), 5, 0, 0));
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0], ReadOnlyOverwriteQuestion(Name));
    EXPECT_TRUE(Asked[0].contains(QString::fromUtf8("只读")) && Asked[0].contains(Name));
    EXPECT_TRUE(LastSaveFailure().isEmpty());
    EXPECT_EQ(ReadBytes(Name), QByteArray("old"));
    // "Yes" replaces it, and it stays read-only.
    Answer = true;
    ASSERT_TRUE(SavePictureFile(Source, Name, -1, QString(), 5, 0, 0));
    EXPECT_EQ(Asked.size(), 2);
    EXPECT_EQ(QFile::permissions(Name) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              ReadOnly);
    SetSaveQuestionHandler(nullptr);
    TBitmap B;
    ASSERT_TRUE(LoadPictureFile(B, Name, 1));
    EXPECT_EQ(B.Width(), 16);

    // A target that cannot be overwritten (here a folder) is reported once.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("dir.png")));
    QStringList Shown;
    SetSaveMessageHandler([&](const QString &Text) { Shown << Text; });
    EXPECT_FALSE(SavePictureFile(Source, Path("dir.png"), -1, QString(), 5, 0, 0));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0], QString::fromUtf8("要保存的文件无法被覆盖，请检查目的文件的系统属性！\r\n\r\n出错文件：") +
                            Path("dir.png"));
    EXPECT_TRUE(QFileInfo(Path("dir.png")).isDir());
}

TEST_F(PictureSaver, SizeLimitLowersQualityThenShrinks)
{
    TBitmap Big;
    Noise(Big, 600, 400);
    const AnsiString Name = QFile::encodeName(Path("limit.jpg")).toStdString();
    ASSERT_TRUE(SavePictureWithSizeLimit(Big, Name, 90, "", 5, 0, 0, 0, 60, true));
    const int64_t Unlimited = WideFileSize(Path("limit.jpg"));
    ASSERT_TRUE(SavePictureWithSizeLimit(Big, Name, 90, "", 5, 0, 0, 60, 60, false));
    EXPECT_LE(WideFileSize(Path("limit.jpg")), 60 * 1024);
    EXPECT_LT(WideFileSize(Path("limit.jpg")), Unlimited);
    int W = 0, H = 0;
    ASSERT_TRUE(GetPictureDimensions(Path("limit.jpg"), W, H));
    EXPECT_LT(W, 600) << "noise does not fit at quality 60 without shrinking";
    EXPECT_NEAR(double(W) / H, 1.5, 0.02);
    // A limit within reach of the quality steps keeps the size.
    ASSERT_TRUE(SavePictureWithSizeLimit(Big, Name, 90, "", 5, 0, 0, int(Unlimited / 1024 * 3 / 4), 10, true));
    ASSERT_TRUE(GetPictureDimensions(Path("limit.jpg"), W, H));
    EXPECT_EQ(W, 600);
    // A type that cannot be written fails at once.
    EXPECT_FALSE(SavePictureWithSizeLimit(Big, QFile::encodeName(Path("x.cur")).toStdString(), 90, "", 5, 0, 0, 10,
                                          60, true));
}

TEST_F(PictureSaver, AlphaIsKeptForPngAndBmpOnly)
{
    TBitmap Source;
    AlphaRamp(Source, RGB(50, 100, 200), 60, 10);
    ASSERT_TRUE(SavePictureWithAlpha(Source, Path("a.png"), -1));
    TBitmap B;
    ASSERT_TRUE(LoadPictureWithAlpha(B, Path("a.png")));
    ASSERT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_EQ(B.ScanLine(1)[3 * 4 + 3], 190);
    EXPECT_EQ(B.ScanLine(0)[0 * 4 + 2], 50);
    ASSERT_TRUE(SavePictureWithAlpha(Source, Path("a.bmp"), -1));
    EXPECT_FALSE(SavePictureWithAlpha(Source, Path("a.jpg"), -1));
    EXPECT_FALSE(QFileInfo::exists(Path("a.jpg")));
    // A read-only target is written and keeps its permissions.
    QFile::setPermissions(Path("a.png"), QFileDevice::ReadOwner);
    ASSERT_TRUE(SavePictureWithAlpha(Source, Path("a.png"), 9));
    EXPECT_EQ(int(QFile::permissions(Path("a.png")) & QFileDevice::WriteOwner), 0)
        << std::hex << int(QFile::permissions(Path("a.png")));
}

// A picture with alpha saved as TIFF over a CMYK TIFF's parameters keeps its
// alpha (as RGB); without alpha it keeps the source's inks.
TEST_F(PictureSaver, TiffOverACmykSourceKeepsThePicturesAlpha)
{
    QProcess P;
    P.start("convert", {"-size", "8x8", "xc:red", "-colorspace", "CMYK", "-compress", "lzw", Path("cmyk.tif")});
    ASSERT_TRUE(P.waitForFinished(60000) && P.exitCode() == 0);
    TBitmap Source;
    AlphaRamp(Source, RGB(50, 100, 200), 60, 10);
    const struct {
        bool Alpha;
        const char *Want; // ImageMagick's colour space and alpha
    } Cases[] = {{true, "sRGB True"}, {false, "CMYK False"}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Want);
        TBitmap Picture;
        Picture.Assign(Source);
        if (!C.Alpha)
            Picture.SetPixelFormat(pf24bit);
        ASSERT_TRUE(SavePictureFile(Picture, Path("out.tif"), -1, Path("cmyk.tif"), 5, 0, 0))
            << LastSaveFailure().toStdString();
        QProcess I;
        I.start("identify", {"-format", "%[colorspace] %A", Path("out.tif")});
        ASSERT_TRUE(I.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(I.readAllStandardOutput()).trimmed().toStdString(), C.Want);
        if (C.Alpha) {
            QProcess A;
            A.start("convert", {Path("out.tif"), "-format", "%[fx:int(255*p{3,1}.a+0.5)]", "info:"});
            ASSERT_TRUE(A.waitForFinished(60000));
            EXPECT_EQ(QString::fromUtf8(A.readAllStandardOutput()).trimmed().toStdString(), "190");
        }
    }
}

// Half-transparent red shows pink on the white the windows show behind it;
// a type without alpha holds that pink, straight or premultiplied alpha.
TEST_F(PictureSaver, TypesWithoutAlphaHoldThePictureAsShownOnWhite)
{
    for (const TAlphaFormat Format : {afDefined, afPremultiplied}) {
        TBitmap Source;
        Source.SetPixelFormat(pf32bit);
        Source.SetSize(16, 16);
        for (int y = 0; y < 16; ++y) {
            uint8_t *p = Source.ScanLine(y);
            for (int x = 0; x < 16; ++x, p += 4) {
                p[0] = 0, p[1] = 0, p[2] = 255, p[3] = x < 8 ? 128 : 255;
            }
        }
        Source.SetAlphaFormat(Format); // premultiplies the straight pixels
        for (const char *Name : {"t.jpg", "t.bmp", "t.gif", "t.pcx"}) {
            ASSERT_TRUE(SavePictureFile(Source, Path(Name), 95, QString(), 5, 0, 0)) << Name;
            TBitmap B;
            ASSERT_TRUE(LoadPictureFile(B, Path(Name), 1)) << Name;
            B.SetPixelFormat(pf24bit);
            const int Tolerance = QByteArray(Name).endsWith("jpg") ? 6 : QByteArray(Name).endsWith("gif") ? 10 : 1;
            const uint8_t *Pink = B.ScanLine(8) + 3 * 3, *Red = B.ScanLine(8) + 12 * 3;
            EXPECT_NEAR(Pink[2], 255, Tolerance) << Name << " " << int(Format);
            EXPECT_NEAR(Pink[1], 127, Tolerance) << Name << " " << int(Format);
            EXPECT_NEAR(Pink[0], 127, Tolerance) << Name << " " << int(Format);
            EXPECT_NEAR(Red[2], 255, Tolerance) << Name;
            EXPECT_NEAR(Red[1], 0, Tolerance) << Name;
        }
        // Loaded flat (as the batch and the printers load), a PNG with that
        // alpha shows the same pink.
        ASSERT_TRUE(SavePictureWithAlpha(Source, Path("t.png"), -1));
        TBitmap Flat;
        ASSERT_TRUE(LoadPictureFile(Flat, Path("t.png"), 1));
        ASSERT_EQ(Flat.PixelFormat(), pf24bit);
        EXPECT_NEAR(Flat.ScanLine(8)[3 * 3 + 1], 127, 1) << int(Format);
        EXPECT_NEAR(Flat.ScanLine(8)[12 * 3 + 1], 0, 1);
    }
}

// A GIF holds one transparent colour: pixels less than half opaque take it,
// every other pixel stays opaque, with every reduction (the quantizers fill
// all 256 entries of a picture of many colours). Read back by ImageMagick.
TEST_F(PictureSaver, GifKeepsClearPixelsAsItsTransparentColour)
{
    TBitmap Source;
    Source.SetPixelFormat(pf32bit);
    Source.SetSize(64, 64);
    int Clear = 0;
    for (int y = 0; y < 64; ++y) {
        uint8_t *p = Source.ScanLine(y);
        for (int x = 0; x < 64; ++x, p += 4) {
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t((x + y) * 2);
            p[3] = x < 16 ? 0 : x < 20 ? 100 : x < 24 ? 160 : 255;
            Clear += x < 20;
        }
    }
    Source.SetAlphaFormat(afDefined);
    EXPECT_TRUE(SaveTypeKeepsAlpha(Path("t.gif")));
    for (int Option = 0; Option <= 3; ++Option) {
        SCOPED_TRACE(Option);
        ASSERT_TRUE(SavePictureFile(Source, Path("t.gif"), Option, QString(), 5, 0, 0));
        QProcess P;
        P.start("convert", {Path("t.gif"), "-depth", "8", "rgba:-"});
        ASSERT_TRUE(P.waitForFinished(60000));
        const QByteArray Rgba = P.readAllStandardOutput();
        ASSERT_EQ(Rgba.size(), 64 * 64 * 4);
        int Transparent = 0;
        for (int i = 0; i < 64 * 64; ++i) {
            const int A = uint8_t(Rgba[4 * i + 3]);
            EXPECT_TRUE(A == 0 || A == 255) << i;
            Transparent += A == 0;
        }
        EXPECT_EQ(Transparent, Clear);
        for (int y : {0, 31, 63})
            for (int x : {0, 15, 19})
                EXPECT_EQ(uint8_t(Rgba[4 * (y * 64 + x) + 3]), 0) << x << "," << y;
        // The opaque part keeps about its colours (dithered: compared over a block).
        double Sum[3] = {}, Want[3] = {};
        for (int y = 32; y < 48; ++y)
            for (int x = 40; x < 56; ++x) {
                const uint8_t *Got = reinterpret_cast<const uint8_t *>(Rgba.constData()) + 4 * (y * 64 + x);
                const uint8_t *Had = Source.ScanLine(y) + 4 * x;
                for (int c = 0; c < 3; ++c) {
                    Sum[c] += Got[c];
                    Want[c] += Had[2 - c];
                }
            }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Sum[c] / 256, Want[c] / 256, Option == 0 ? 40 : 12) << c;
    }
}

TEST_F(PictureSaver, QualityLevelAndGraphicWriter)
{
    TBitmap Source;
    Blocks(Source, 16, 8);
    const int Saved = SaveQualityLevel;
    SaveQualityLevel = 0;
    ASSERT_TRUE(SavePictureAtQualityLevel(Source, Path("l.png"), QString()));
    SaveQualityLevel = Saved;
    TBitmap B;
    ASSERT_TRUE(LoadPictureFile(B, Path("l.png"), 1));

    ASSERT_TRUE(SaveGraphicToFile(Source, Path("g.bmp")));
    ASSERT_TRUE(LoadPictureFile(B, Path("g.bmp"), 1));
    EXPECT_EQ(B.Width(), 16);
    EXPECT_THROW(SaveGraphicToFile(Source, Path("no/such/folder/g.bmp")), std::exception);
    EXPECT_THROW(SavePictureFile(Source, Path("no/such/folder/g.bmp"), -1, QString(), 5, 0, 0), std::exception);
    EXPECT_FALSE(SavePictureFile(Source, Path("no/such/folder/g.png"), -1, QString(), 5, 0, 0));
}

// Thumbnail extraction: fitting, the EXIF thumbnail and its bars, turning by
// EXIF, folder and archive mosaics and the desktop's own thumbnails.
#include "controls/thumblist/ThumbThread.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser_support.h"
#include "codecs/pixkitio.h"
#include "core/uZyGlobal.h"
#include "tests/core/test_picture_files.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/ToolRun.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"

#include <QCryptographicHash>
#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QtEndian>
#include <zlib.h>
#include <gtest/gtest.h>

namespace browser_test_thumbworker {

using namespace picturefiles;

namespace {

void Solid(TBitmap &B, int W, int H, TColor C)
{
    B.Assign(nullptr);
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + 3 * x;
            p[0] = uint8_t(GetBValue(C));
            p[1] = uint8_t(GetGValue(C));
            p[2] = uint8_t(GetRValue(C));
        }
}

// A JPEG with EXIF data naming the software, and the thumbnail given (none when null).
bool WriteExifJpeg(const TBitmap &Picture, const QString &FileName, int Orientation, const TBitmap *Thumb,
                   const char *Software = "")
{
    TPixKitIO IO;
    TIOParamsVals &P = IO.Params();
    P.JpegQuality = 90;
    P.ExifHasData = true;
    P.ExifModel = "Model";
    P.ExifSoftware = Software;
    P.SetOrientation(Orientation);
    P.ExifPixelXDimension = Picture.Width();
    P.ExifPixelYDimension = Picture.Height();
    IO.PxBitmap()->CopyFromTBitmap(Picture);
    if (Thumb) {
        auto T = std::make_unique<TPxBitmap>();
        T->CopyFromTBitmap(*Thumb);
        P.SetExifThumbnail(std::move(T));
    }
    IO.WriteJpegFile(FileName);
    return !IO.Aborting;
}

QColor At(const QImage &I, int x, int y) { return I.pixelColor(x, y); }
bool IsRed(QColor C) { return C.red() > 180 && C.green() < 90 && C.blue() < 90; }
bool IsWhite(QColor C) { return C.red() > 240 && C.green() > 240 && C.blue() > 240; }

class ThumbWorker : public ::testing::Test {
protected:
    void SetUp() override { SavedRotate = ExifRotate.load(); }
    void TearDown() override { ExifRotate = SavedRotate; }
    QString P(const QString &Name) const { return Dir.filePath(Name); }
    bool Extract(const QString &Name, QImage &Out, int &W, int &H)
    {
        bool Own = false;
        W = H = -1;
        const bool Ok = Thread.ExtractThumbnail(P(Name), Out, W, H, Own);
        EXPECT_EQ(Own, Ok) << Name.toStdString();
        return Ok;
    }
    QTemporaryDir Dir;
    TVirtualExplorerListviewEx List;
    TThumbThread Thread{&List, 1};
    bool SavedRotate = true;
};

} // namespace

TEST(FitRect, ShrinksOrStretchesIntoTheBoxKeepingProportions)
{
    struct Case {
        int W, H, BoxW, BoxH;
        bool Center, Stretch;
        QRect Want;
    } const Cases[] = {
        {100, 80, 160, 120, false, false, QRect(0, 0, 100, 80)},
        {100, 80, 160, 120, false, true, QRect(0, 0, 150, 120)},
        {1, 1000, 160, 120, false, false, QRect(0, 0, 2, 120)},
        {1000, 1, 160, 120, false, false, QRect(0, 0, 160, 2)},
        {4500, 3000, 160, 120, false, false, QRect(0, 0, 160, 107)},
        {4000, 3000, 160, 120, false, false, QRect(0, 0, 160, 120)},
        {100, 80, 160, 120, true, false, QRect(30, 20, 100, 80)},
        {3000, 4000, 160, 120, true, false, QRect(35, 0, 90, 120)},
        {0, 50, 160, 120, false, true, QRect()},
        {50, -1, 160, 120, false, true, QRect()},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(FitRect(C.W, C.H, C.BoxW, C.BoxH, C.Center, C.Stretch), C.Want) << C.W << "x" << C.H;
}

TEST(ExifBars, AreCutToTheAreaThePictureCovers)
{
    TBitmap T;
    Solid(T, 160, 120, clBlack);
    T.ScanLine(8)[3 * 1 + 2] = 255; // the first pixel kept
    CutExifBars(T, 4500, 3000, false);
    ASSERT_EQ(T.Width(), 158);
    ASSERT_EQ(T.Height(), 104);
    EXPECT_EQ(T.ScanLine(0)[2], 255);
    // Same proportions but the 2 x 3 margin: still cut; nothing for a 1 x 1.
    Solid(T, 160, 120, clBlack);
    CutExifBars(T, 4000, 3000, false);
    EXPECT_EQ(T.Width(), 158);
    EXPECT_EQ(T.Height(), 117);
    Solid(T, 1, 1, clBlack);
    CutExifBars(T, 4000, 3000, false);
    EXPECT_EQ(T.Width(), 1);
}

TEST_F(ThumbWorker, JpegsUseTheirExifThumbnailOrAScaledDecode)
{
    TBitmap Picture, Thumb;
    Solid(Picture, 640, 480, clBlue);
    Blocks(Thumb, 160, 120); // red top-left block
    ASSERT_TRUE(WriteExifJpeg(Picture, P("same.jpg"), 1, &Thumb));
    QImage Out;
    int W, H;
    ASSERT_TRUE(Extract("same.jpg", Out, W, H));
    EXPECT_EQ(Out.size(), QSize(160, 120));
    EXPECT_EQ(W, 640);
    EXPECT_EQ(H, 480);
    EXPECT_TRUE(IsRed(At(Out, 5, 5))); // the EXIF thumbnail, not the blue picture

    // 3:2 picture with a 4:3 thumbnail: the bars are cut before fitting.
    Solid(Picture, 900, 600, clBlue);
    ASSERT_TRUE(WriteExifJpeg(Picture, P("bars.jpg"), 1, &Thumb));
    ASSERT_TRUE(Extract("bars.jpg", Out, W, H));
    EXPECT_EQ(Out.size(), QSize(158, 104));
    EXPECT_EQ(W, 900);

    // Stored landscape, orientation 6, a thumbnail the codec hands over
    // portrait: used as it comes, the picture size reported as displayed.
    TBitmap Stored;
    Blocks(Stored, 120, 90);
    Solid(Picture, 640, 480, clBlue);
    ASSERT_TRUE(WriteExifJpeg(Picture, P("six.jpg"), 6, &Stored));
    ASSERT_TRUE(Extract("six.jpg", Out, W, H));
    EXPECT_EQ(W, 480);
    EXPECT_EQ(H, 640);
    EXPECT_GT(Out.height(), Out.width());
    EXPECT_TRUE(IsRed(At(Out, Out.width() - 4, 3))); // the thumbnail, not the blue picture

    // No thumbnail: decoded at a quarter and turned by EXIF only when allowed
    // and not marked by a web tool.
    Blocks(Picture, 640, 480);
    ASSERT_TRUE(WriteExifJpeg(Picture, P("turn.jpg"), 6, nullptr));
    ASSERT_TRUE(WriteExifJpeg(Picture, P("web.jpg"), 6, nullptr, "made at www.example"));
    struct Case {
        const char *Name;
        bool Rotate;
        QSize Size;
        int W;
    } const Cases[] = {
        {"turn.jpg", false, QSize(160, 120), 640},
        {"turn.jpg", true, QSize(90, 120), 480},
        {"web.jpg", true, QSize(160, 120), 640},
    };
    for (const Case &C : Cases) {
        ExifRotate = C.Rotate;
        ASSERT_TRUE(Extract(C.Name, Out, W, H)) << C.Name;
        EXPECT_EQ(Out.size(), C.Size) << C.Name << C.Rotate;
        EXPECT_EQ(W, C.W) << C.Name << C.Rotate;
        // Turned clockwise, the red top-left block lands top right.
        EXPECT_TRUE(IsRed(At(Out, C.Size == QSize(90, 120) ? Out.width() - 3 : 3, 3))) << C.Name << C.Rotate;
    }
}

// Portrait photos tagged by exiftool, without an EXIF thumbnail, turned as
// the view window turns them: when their EXIF size is absent or has the
// stored shape (a scaled copy), small photos too; left when the size lies
// crosswise (pixels turned by other software) or the quick viewer saved the
// photo (its saver wrote the pixels upright): list and view window agree.
TEST_F(ThumbWorker, PortraitPhotosWithoutExifSizesAreTurned)
{
    const struct {
        const char *Name;
        int Width, Height, ExifWidth, ExifHeight;
        bool Turned;
        QSize Thumb;
        const char *Software = nullptr;
    } Cases[] = {
        {"viewer.jpg", 640, 480, 640, 480, false, {160, 120}, "OvixQView"},
        {"web.jpg", 640, 480, 640, 480, false, {160, 120}, "www.example.com"},
        {"none.jpg", 640, 480, 0, 0, true, {90, 120}},      {"match.jpg", 640, 480, 640, 480, true, {90, 120}},
        {"stale.jpg", 640, 480, 480, 640, false, {160, 120}}, {"scaled.jpg", 640, 480, 4000, 3000, true, {90, 120}},
        {"small.jpg", 120, 90, 120, 90, true, {90, 120}},   {"smallnone.jpg", 100, 60, 0, 0, true, {60, 100}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap Picture;
        Blocks(Picture, C.Width, C.Height);
        ASSERT_TRUE(SavePictureFile(Picture, P(C.Name), 90, QString(), 5, 0, 0));
        exiftoolrun::Tag(P(C.Name), 6, C.ExifWidth, C.ExifHeight);
        if (C.Software)
            exiftoolrun::Run({"-overwrite_original", QStringLiteral("-Software=") + C.Software, P(C.Name)});
        QImage Out;
        int W, H;
        ASSERT_TRUE(Extract(C.Name, Out, W, H));
        EXPECT_EQ(Out.size(), C.Thumb);
        EXPECT_EQ(W, C.Turned ? C.Height : C.Width);
        EXPECT_TRUE(IsRed(At(Out, C.Turned ? Out.width() - 3 : 3, 3)));
        // The view window's loader shows the same way up.
        TBitmap Shown;
        ASSERT_TRUE(LoadPictureFile(Shown, P(C.Name), 1));
        EXPECT_EQ(Shown.Width(), W);
    }
}

// A camera photo stored landscape with orientation 6 and its EXIF thumbnail:
// the list thumbnail shows it the way the view window does, turned when the
// loader turns it, as stored when it does not (the quick viewer saved it,
// or 按EXIF信息旋转 is off).
TEST_F(ThumbWorker, ExifThumbnailsAreTurnedOnlyWhereThePictureIs)
{
    TBitmap Picture, Thumb;
    Blocks(Picture, 640, 480);
    Blocks(Thumb, 160, 120);
    ASSERT_TRUE(WriteExifJpeg(Picture, P("camera.jpg"), 6, &Thumb));
    ASSERT_TRUE(WriteExifJpeg(Picture, P("viewer.jpg"), 6, &Thumb, "OvixQView"));
    const struct {
        const char *Name;
        bool Rotate, Turned;
    } Cases[] = {
        {"camera.jpg", true, true},
        {"camera.jpg", false, false},
        {"viewer.jpg", true, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (C.Rotate ? " rotate" : " as stored"));
        ExifRotate = C.Rotate;
        QImage Out;
        int W, H;
        ASSERT_TRUE(Extract(C.Name, Out, W, H));
        EXPECT_EQ(Out.size(), C.Turned ? QSize(90, 120) : QSize(160, 120));
        EXPECT_EQ(QSize(W, H), C.Turned ? QSize(480, 640) : QSize(640, 480));
        // The red top-left block, turned clockwise, lands top right.
        EXPECT_TRUE(IsRed(At(Out, C.Turned ? Out.width() - 3 : 3, 3)));
        TBitmap Shown;
        ASSERT_TRUE(LoadPictureFile(Shown, P(C.Name), 1));
        EXPECT_EQ(QSize(Shown.Width(), Shown.Height()), QSize(W, H));
        int TW = 0, TH = 0;
        TBitmap Small;
        EXPECT_EQ(LoadExifThumbnail(Small, P(C.Name), TW, TH), C.Turned);
    }
}

// A photo renamed to another picture extension (F2: "photo.jpg" to
// "photo.png") is still a photo: list, preview, view window and sizes show
// it by its content, turned by its EXIF orientation.
TEST_F(ThumbWorker, RenamedPhotosAreShownByTheirContent)
{
    TBitmap Picture;
    Blocks(Picture, 640, 480);
    ASSERT_TRUE(SavePictureFile(Picture, P("photo.jpg"), 90, QString(), 5, 0, 0));
    exiftoolrun::Tag(P("photo.jpg"), 6, 640, 480);
    for (const char *Name : {"photo.png", "photo.gif", "photo.bmp", "photo.tif"}) {
        SCOPED_TRACE(Name);
        ASSERT_TRUE(QFile::copy(P("photo.jpg"), P(Name)));
        EXPECT_EQ(LoadRouteCode(P(Name)), 3);
        QImage Out;
        int W, H;
        ASSERT_TRUE(Extract(Name, Out, W, H));
        EXPECT_EQ(Out.size(), QSize(90, 120));
        EXPECT_EQ(QSize(W, H), QSize(480, 640));
        EXPECT_TRUE(IsRed(At(Out, Out.width() - 3, 3)));
        TBitmap Shown;
        int Index = 0, Count = 1;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Shown, P(Name), Index, Count, 1));
        EXPECT_EQ(QSize(Shown.Width(), Shown.Height()), QSize(480, 640));
        EXPECT_GT(Shown.ScanLine(3)[(Shown.Width() - 3) * 3 + 2], 180) << "red top right";
        ASSERT_TRUE(LoadPictureForBoxEx(Shown, P(Name), 160, 120, W, H));
        EXPECT_EQ(QSize(W, H), QSize(480, 640));
        EXPECT_GT(Shown.Height(), Shown.Width());
        ASSERT_TRUE(GetShownPictureDimensions(P(Name), W, H));
        EXPECT_EQ(QSize(W, H), QSize(480, 640));
    }
    // A real PNG keeps its route.
    ASSERT_TRUE(SavePictureFile(Picture, P("real.png"), -1, QString(), 5, 0, 0));
    EXPECT_EQ(LoadRouteCode(P("real.png")), 4);
}

TEST_F(ThumbWorker, SmallPicturesKeepTheirSizeUnlessStretchedAndBadFilesFail)
{
    TBitmap Picture;
    Blocks(Picture, 100, 80);
    ASSERT_TRUE(WritePicture(Picture, P("small.png")));
    QImage Out;
    int W, H;
    ASSERT_TRUE(Extract("small.png", Out, W, H));
    EXPECT_EQ(Out.size(), QSize(100, 80));
    EXPECT_EQ(W, 100);
    List.ThumbsOptions().SetStretch(true);
    Thread.UpdateOptions();
    ASSERT_TRUE(Extract("small.png", Out, W, H));
    EXPECT_EQ(Out.size(), QSize(150, 120));

    WriteFile(P("broken.jpg"), "not a picture");
    EXPECT_FALSE(Extract("broken.jpg", Out, W, H));
    EXPECT_FALSE(Extract("missing.png", Out, W, H));
}

// A picture too big to hold whole still gets its thumbnail where a reduced
// decode reads it, with its own size.
TEST_F(ThumbWorker, PicturesOverTheCapGetAReducedThumbnail)
{
    for (const char *Name : {"huge.png", "huge.jpg"}) {
        ASSERT_TRUE(WriteClaimedSize(P(Name), 20000, 20000)) << Name;
        QImage Out;
        int W, H;
        ASSERT_TRUE(Extract(Name, Out, W, H)) << Name;
        EXPECT_EQ(QSize(W, H), QSize(20000, 20000)) << Name;
        EXPECT_EQ(Out.size(), QSize(120, 120)) << Name;
    }
}

TEST_F(ThumbWorker, FolderMosaicsCountFilesAndSkipUnreadablePictures)
{
    QDir(Dir.path()).mkdir("empty");
    WriteFile(P("empty/readme.txt"), "x");
    TBitmap B;
    int Files = -1, Signature = -1;
    ASSERT_TRUE(MakeFolderThumbnail(P("empty"), B, Files, Signature));
    EXPECT_EQ(Files, 1);
    EXPECT_EQ(Signature, 0);
    ASSERT_EQ(B.Width(), 160);
    EXPECT_TRUE(IsWhite(B.ToQImage().pixelColor(40, 30)));

    // One unreadable picture among five: four cells still get a picture.
    QDir(Dir.path()).mkdir("pics");
    TBitmap Red;
    Solid(Red, 64, 48, clRed);
    for (const char *N : {"pics/a.png", "pics/b.png", "pics/c.png", "pics/d.png"})
        ASSERT_TRUE(WritePicture(Red, P(N)));
    WriteFile(P("pics/broken.jpg"), "not a picture");
    WriteFile(P("pics/notes.txt"), "x");
    ASSERT_TRUE(MakeFolderThumbnail(P("pics"), B, Files, Signature));
    const QImage I = B.ToQImage();
    for (QPoint Cell : {QPoint(41, 32), QPoint(117, 32), QPoint(41, 88), QPoint(117, 88)})
        EXPECT_TRUE(IsRed(I.pixelColor(Cell))) << Cell.x() << "," << Cell.y();
    EXPECT_GE(Files, 4);
    EXPECT_GE(Signature % 100, 4); // pictures counted, the broken one too when met before the fourth
}

namespace {

// Archive entries from memory: names as an archive might store them.
class TTestArchive : public TArchiveEntrySource {
public:
    QStringList ListPictureEntries(const QString &, int Max) override { return Names.mid(0, Max); }
    bool ReadEntry(const QString &, const QString &Entry, QByteArray &Data, qint64 MaxBytes) override
    {
        Asked << Entry;
        Data = Png.left(MaxBytes);
        return true;
    }
    QStringList Names, Asked;
    QByteArray Png;
};

} // namespace

TEST_F(ThumbWorker, ArchiveEntriesAreReadUnderNamesOfOurOwn)
{
    WriteFile(P("a.zip"), "PK");
    TBitmap B;
    int Files = -1, Signature = -1;
    ASSERT_TRUE(MakeArchiveThumbnail(P("a.zip"), B, Files, Signature)); // no lister: the background
    EXPECT_TRUE(IsWhite(B.ToQImage().pixelColor(41, 32)));

    TTestArchive Source;
    TBitmap Red;
    Solid(Red, 64, 48, clRed);
    ASSERT_TRUE(WritePicture(Red, P("red.png")));
    QFile F(P("red.png"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    Source.Png = F.readAll();
    Source.Names = QStringList({"../../escape.png", "dir/b.png", "noext", "d.png", "e.png"});
    QDir(Dir.path()).mkdir("work");
    const QByteArray SavedWork(FolderData.WorkFolder);
    SetFolderText(FolderData.WorkFolder, WideToAnsi(P("work")));
    SetArchiveEntrySource(&Source);
    const bool Made = MakeArchiveThumbnail(P("a.zip"), B, Files, Signature);
    SetArchiveEntrySource(nullptr);
    SetFolderText(FolderData.WorkFolder, AnsiString(SavedWork.constData()));
    ASSERT_TRUE(Made);
    EXPECT_EQ(Files, 0);
    EXPECT_EQ(Source.Asked, QStringList({"../../escape.png", "dir/b.png", "d.png"}));
    const QImage I = B.ToQImage();
    EXPECT_TRUE(IsRed(I.pixelColor(41, 32)));
    EXPECT_TRUE(IsWhite(I.pixelColor(41, 88))); // entry 2 has no usable name: its cell stays empty
    EXPECT_TRUE(IsRed(I.pixelColor(117, 88)));
    EXPECT_FALSE(QFileInfo::exists(QDir(Dir.path()).filePath("../escape.png")));
    EXPECT_TRUE(QDir(P("work")).entryList(QDir::Files).isEmpty()); // scratch files are gone
}

TEST_F(ThumbWorker, DesktopThumbnailsAreUsedOnlyForTheFileAsItIs)
{
    const QByteArray SavedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", P("cache").toUtf8());
    WriteFile(P("doc.odt"), "document");
    const QFileInfo Info(P("doc.odt"));
    const QByteArray Uri = QUrl::fromLocalFile(Info.absoluteFilePath()).toEncoded();
    QDir().mkpath(P("cache/thumbnails/normal"));
    // A PNG with the thumbnail keys as tEXt chunks after its header.
    auto WriteThumb = [&](qint64 MTime) {
        QImage T(128, 96, QImage::Format_RGB32);
        T.fill(Qt::red);
        QByteArray Png;
        QBuffer Buffer(&Png);
        Buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(T.save(&Buffer, "png"));
        QByteArray Chunks;
        for (const auto &[Key, Value] : {std::pair<QByteArray, QByteArray>{"Thumb::URI", Uri},
                                         {"Thumb::MTime", QByteArray::number(MTime)}}) {
            const QByteArray Body = "tEXt" + Key + '\0' + Value;
            char Len[4], Crc[4];
            qToBigEndian(quint32(Body.size() - 4), Len);
            qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(Body.constData()), uInt(Body.size()))), Crc);
            Chunks += QByteArray(Len, 4) + Body + QByteArray(Crc, 4);
        }
        Png.insert(33, Chunks); // signature 8 + header chunk 25
        WriteFile(P("cache/thumbnails/normal/") + QCryptographicHash::hash(Uri, QCryptographicHash::Md5).toHex() +
                      ".png",
                  Png);
    };
    WriteThumb(Info.lastModified().toSecsSinceEpoch() - 10);
    EXPECT_TRUE(DesktopThumbnail(P("doc.odt")).isNull()); // made for an older file
    WriteThumb(Info.lastModified().toSecsSinceEpoch());
    const QImage T = DesktopThumbnail(P("doc.odt"));
    if (SavedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", SavedCache);
    ASSERT_FALSE(T.isNull());
    EXPECT_EQ(T.size(), QSize(128, 96));
}

namespace {

void PutLE(QByteArray &B, int At, uint32_t V, int Bytes)
{
    for (int i = 0; i < Bytes; ++i)
        B[At + i] = char((V >> (8 * i)) & 0xFF);
}

// An icon file of one entry of Side x Side holding Body (a PNG, or a DIB with its masks).
QByteArray IconFile(int Side, int Bits, const QByteArray &Body)
{
    QByteArray Head(22, '\0');
    PutLE(Head, 2, 1, 2);
    PutLE(Head, 4, 1, 2);
    Head[6] = char(Side);
    Head[7] = char(Side);
    PutLE(Head, 10, 1, 2);
    PutLE(Head, 12, uint32_t(Bits), 2);
    PutLE(Head, 14, uint32_t(Body.size()), 4);
    PutLE(Head, 18, 22, 4);
    return Head + Body;
}

// An 8-bit icon DIB: a red disc (index 1), the ground black (index 0) in the
// colour plane and set in the AND mask (transparent).
QByteArray MaskedDiscDib(int Side)
{
    QByteArray Dib(40, '\0');
    PutLE(Dib, 0, 40, 4);
    PutLE(Dib, 4, uint32_t(Side), 4);
    PutLE(Dib, 8, uint32_t(Side * 2), 4);
    PutLE(Dib, 12, 1, 2);
    PutLE(Dib, 14, 8, 2);
    QByteArray Palette(256 * 4, '\0');
    Palette[4 + 2] = char(255); // index 1: B, G, R = 0, 0, 255
    const int Stride = (Side + 3) / 4 * 4, MaskStride = (Side + 31) / 32 * 4;
    QByteArray Colour(Stride * Side, '\0'), Mask(MaskStride * Side, '\0');
    for (int Row = 0; Row < Side; ++Row) // bottom-up
        for (int x = 0; x < Side; ++x) {
            const int y = Side - 1 - Row;
            const bool In = (x - Side / 2) * (x - Side / 2) + (y - Side / 2) * (y - Side / 2) <= (Side / 3) * (Side / 3);
            if (In)
                Colour[Row * Stride + x] = char(1);
            else
                Mask[Row * MaskStride + x / 8] = char(uint8_t(Mask[Row * MaskStride + x / 8]) | (0x80 >> (x % 8)));
        }
    return Dib + Palette + Colour + Mask;
}

} // namespace

// Where a picture is transparent its thumbnail shows the list's ground, for
// every type that holds transparency.
TEST_F(ThumbWorker, TransparentPartsShowTheListsGround)
{
    const TColor Ground = RGB(40, 110, 200);
    List.SetColor(Ground);
    Thread.UpdateOptions();
    // A red disc on a transparent ground, 32 x 32.
    RunTool("convert", {"-size", "32x32", "xc:none", "-fill", "red", "-draw", "circle 16,16 16,5", P("disc.png")});
    QFile Png(P("disc.png"));
    ASSERT_TRUE(Png.open(QIODevice::ReadOnly));
    const QByteArray PngBytes = Png.readAll();
    auto Write = [this](const QString &Name, const QByteArray &Bytes) {
        QFile F(P(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    };
    Write("png.ico", IconFile(32, 32, PngBytes));
    Write("masked.ico", IconFile(32, 8, MaskedDiscDib(32)));
    for (const char *Type : {"gif", "tga", "tif", "psd"})
        RunTool("convert", {P("disc.png"), P(QStringLiteral("disc.") + Type)});
    for (const char *Name : {"disc.png", "disc.gif", "png.ico", "masked.ico", "disc.tga", "disc.tif", "disc.psd"}) {
        SCOPED_TRACE(Name);
        QImage Out;
        int W, H;
        ASSERT_TRUE(Extract(Name, Out, W, H));
        ASSERT_EQ(Out.size(), QSize(32, 32));
        for (const QPoint Corner : {QPoint(1, 1), QPoint(30, 1), QPoint(1, 30), QPoint(30, 30)}) {
            const QColor C = Out.pixelColor(Corner);
            EXPECT_NEAR(C.red(), 40, 3) << Corner.x() << "," << Corner.y();
            EXPECT_NEAR(C.green(), 110, 3);
            EXPECT_NEAR(C.blue(), 200, 3);
        }
        EXPECT_TRUE(IsRed(Out.pixelColor(16, 16)));
    }
}

} // namespace browser_test_thumbworker

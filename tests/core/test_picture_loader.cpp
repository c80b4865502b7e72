// The program-wide picture loader: every file-type route, JPEG scales and
// EXIF turns, GIF frames and transparency, cursor frame counts, misnamed
// files, the thumbnail route and the per-thread side results.
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyImage.h"

#include "codecs/JPEG_IO.h"
#include "codecs/pixkitio.h"
#include "core/uZyGlobal.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "pictures/wbmp/WBMPImage.h"
#include "readers/RareFormats.h"
#include "../codecs/test_jpeg_support.h"
#include "../codecs/test_raw_support.h"
#include "../pictures/test_png_support.h"
#include "test_picture_files.h"
#include "tests/common/AllocWatch.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/HeldLibrary.h"
#include "tests/common/IncompleteFiles.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include "platform/icc/CmykProfile.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace picturefiles;

namespace {

class PictureLoader : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterGifPicture();
        RegisterPngPicture();
        RegisterWBMPImage();
        RegisterRareGraphics();
    }
    void SetUp() override { SavedRotate = ExifRotate.load(); }
    void TearDown() override { ExifRotate = SavedRotate; }
    QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }

    QTemporaryDir Dir;
    bool SavedRotate = true;
};

// The 4 x 2 block pattern of Blocks() at the given spot of a 24-bit bitmap.
void ExpectBlocks(TBitmap &B, int Tolerance, const char *Case)
{
    const int W = B.Width(), H = B.Height();
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            const int x = bx * W / 4 + W / 8, y = by * H / 2 + H / 4;
            const TColor Want = BlockColor(bx, by);
            const uint8_t *p = B.ScanLine(y) + x * 3;
            EXPECT_NEAR(p[2], GetRValue(Want), Tolerance) << Case << " block " << bx << "," << by;
            EXPECT_NEAR(p[1], GetGValue(Want), Tolerance) << Case << " block " << bx << "," << by;
            EXPECT_NEAR(p[0], GetBValue(Want), Tolerance) << Case << " block " << bx << "," << by;
        }
}

} // namespace

TEST_F(PictureLoader, EveryFileTypeCodeLoadsAs24Bit)
{
    TBitmap Source;
    Blocks(Source, 32, 16);
    struct Case {
        const char *Name;
        int Tolerance; // -1: size only (two-colour formats)
    };
    const Case Cases[] = {
        {"p.bmp", 0},  {"p.gif", 0},  {"p.jpg", 12}, {"p.png", 0},  {"p.tga", 0},  {"p.pcx", 0},
        {"p.tif", 0},  {"p.ppm", 0},  {"p.wbmp", -1}, {"p.wbm", -1}, {"p.jp2", 12}, {"p.dcx", 0},
        {"p.psd", 0},  {"p.sgi", 0}, // icons and cursors: below
    };
    for (const Case &C : Cases) {
        const QString Name = Path(C.Name);
        ASSERT_TRUE(WritePicture(Source, Name)) << C.Name;
        TBitmap B;
        int Index = 0, Count = 1;
        ASSERT_TRUE(LoadPictureFrame(B, Name, Index, Count, 1)) << C.Name;
        EXPECT_EQ(B.PixelFormat(), pf24bit) << C.Name;
        EXPECT_EQ(B.Width(), 32) << C.Name;
        EXPECT_EQ(B.Height(), 16) << C.Name;
        EXPECT_EQ(B.LoadFacts.FullWidth, 32) << C.Name;
        EXPECT_EQ(B.LoadFacts.FullHeight, 16) << C.Name;
        if (C.Tolerance >= 0)
            ExpectBlocks(B, C.Tolerance, C.Name);
    }
    // Names that are no picture cost no file access and fail at once.
    for (const char *Name : {"p.swf", "p.zip", "p.rar", "p.xyz", "noextension"}) {
        QFile::copy(Path("p.bmp"), Path(Name));
        TBitmap B;
        int Index = 0, Count = 1;
        EXPECT_FALSE(LoadPictureFrame(B, Path(Name), Index, Count, 1)) << Name;
        EXPECT_EQ(Count, 0) << Name;
    }
}

TEST_F(PictureLoader, MissingAndDamagedFilesFailWithFrameCountZero)
{
    const QByteArray Junk(300, 'x');
    for (const char *Name : {"m.jpg", "m.png", "m.gif", "m.tif", "m.bmp", "m.ico", "m.cur", "m.sgi", "m.nef"}) {
        TBitmap B;
        int Index = 0, Count = 1;
        EXPECT_FALSE(LoadPictureFrame(B, Path(Name), Index, Count, 1)) << "missing " << Name;
        EXPECT_EQ(Count, 0);
        WriteBytes(Path(Name), Junk);
        Count = 1;
        EXPECT_FALSE(LoadPictureFrame(B, Path(Name), Index, Count, 1)) << "junk " << Name;
        EXPECT_EQ(Count, 0);
    }
}

// A header claiming more pixels than a bitmap may hold is refused for its
// size, and the note says so; a JPEG that large still loads reduced.
TEST_F(PictureLoader, PicturesOverTheCapAreRefusedForTheirSize)
{
    EXPECT_EQ(PictureTooBigText(20000, 20000),
              QStringLiteral("图片太大（20000x20000，超过 268,435,456 像素的上限）"));
    for (const char *Name : {"huge.png", "huge.jpg"}) {
        ASSERT_TRUE(WriteClaimedSize(Path(Name), 20000, 20000)) << Name;
        int W = 0, H = 0;
        EXPECT_TRUE(ReadHeaderSize(Path(Name), W, H)) << Name;
        EXPECT_EQ(QSize(W, H), QSize(20000, 20000)) << Name;
        TBitmap B;
        EXPECT_FALSE(LoadPictureFile(B, Path(Name), 1)) << Name;
        EXPECT_TRUE(B.LoadFacts.TooBig) << Name;
        EXPECT_EQ(QSize(B.LoadFacts.FullWidth, B.LoadFacts.FullHeight), QSize(20000, 20000)) << Name;
        // The check looks at the full size whatever the scale asked for.
        TBitmap Quarter;
        if (LoadPictureFile(Quarter, Path(Name), 3))
            EXPECT_TRUE(Quarter.LoadFacts.Reduced) << Name;
        EXPECT_TRUE(Quarter.LoadFacts.TooBig) << Name;
        // A thumbnail is had all the same, reduced while it is decoded.
        TBitmap Thumb;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadThumbnailPicture(Thumb, Path(Name), 160, 160, Index, Count, W, H)) << Name;
        EXPECT_LE(Thumb.Width(), 2500) << Name;
        EXPECT_EQ(QSize(W, H), QSize(20000, 20000)) << Name;
        EXPECT_TRUE(Thumb.LoadFacts.TooBig) << Name;
        EXPECT_EQ(Count, 1) << Name;
    }
    TBitmap Eighth;
    EXPECT_TRUE(LoadPictureFile(Eighth, Path("huge.jpg"), 4));
    EXPECT_EQ(QSize(Eighth.Width(), Eighth.Height()), QSize(2500, 2500));
    // Shown reduced: the whole picture is over the cap all the same.
    EXPECT_TRUE(Eighth.LoadFacts.Reduced);
    EXPECT_TRUE(Eighth.LoadFacts.TooBig);
    EXPECT_EQ(QSize(Eighth.LoadFacts.FullWidth, Eighth.LoadFacts.FullHeight), QSize(20000, 20000));
    // Damage is not size.
    WriteBytes(Path("bad.png"), QByteArray("\x89PNG\r\n\x1a\n broken", 15));
    TBitmap B;
    EXPECT_FALSE(LoadPictureFile(B, Path("bad.png"), 1));
    EXPECT_FALSE(B.LoadFacts.TooBig);
}

TEST_F(PictureLoader, MisnamedPngLoadsByContentWithOneFrame)
{
    TBitmap Source;
    Blocks(Source, 20, 10);
    ASSERT_TRUE(WritePicture(Source, Path("real.png")));
    ASSERT_TRUE(QFile::rename(Path("real.png"), Path("fake.gif")));
    TBitmap B;
    int Index = 0, Count = 7;
    ASSERT_TRUE(LoadPictureFrame(B, Path("fake.gif"), Index, Count, 1));
    EXPECT_EQ(Count, 1);
    ExpectBlocks(B, 0, "fake.gif");
}

TEST_F(PictureLoader, AnimatedGifFramesCountAndTransparency)
{
    // Frame k is a flat colour; frame 2 has red made transparent over a blue half.
    const QString Name = Path("anim.gif");
    WriteAnimatedGif(Name, 5, 2, RGB(255, 0, 0));
    TBitmap B;
    int Index = 0, Count = 1;
    ASSERT_TRUE(LoadPictureFrame(B, Name, Index, Count, 1));
    EXPECT_EQ(Count, 5);
    EXPECT_EQ(GetGifFrameCount(Name), 5);
    EXPECT_FALSE(B.LoadFacts.Keyed);

    Index = 3;
    Count = 1;
    ASSERT_TRUE(LoadPictureFrame(B, Name, Index, Count, 1));
    EXPECT_EQ(Count, 5) << "every frame's load counts the file's frames";
    EXPECT_EQ(B.LoadFacts.FrameCount, 5);

    Index = 2;
    ASSERT_TRUE(LoadPictureFrame(B, Name, Index, Count, 1));
    EXPECT_TRUE(B.LoadFacts.Keyed);
    EXPECT_EQ(B.LoadFacts.TransparentColor, RGB(255, 0, 0));
    const uint8_t *Left = B.ScanLine(1) + 0;
    const uint8_t *Right = B.ScanLine(1) + (B.Width() - 1) * 3;
    EXPECT_EQ(Left[0], 255);
    EXPECT_EQ(Left[1], 255);
    EXPECT_EQ(Left[2], 255) << "transparent red shows white";
    EXPECT_EQ(Right[0], 255);
    EXPECT_EQ(Right[1], 0);
    EXPECT_EQ(Right[2], 0) << "blue stays";

    // Out of range: the picture class fails and the dispatcher reads a frame.
    EXPECT_EQ(GetGifFrameCount(Path("none.gif")), 0);
    EXPECT_EQ(GetGifFrameCount(Path("anim.png")), 0);
}

TEST_F(PictureLoader, CursorFrameCountIsTheRealCount)
{
    for (int Images : {1, 3, 30}) {
        const QString Name = Path("c.cur");
        WriteBytes(Name, MakeCursor(Images));
        TBitmap B;
        int Index = 0, Count = 1;
        ASSERT_TRUE(LoadPictureFrame(B, Name, Index, Count, 1)) << Images;
        EXPECT_EQ(Count, Images);
        Index = Images - 1;
        Count = 1;
        ASSERT_TRUE(LoadPictureFrame(B, Name, Index, Count, 1)) << Images;
        EXPECT_EQ(Count, Images) << "the last image's load counts them all";
        EXPECT_EQ(B.Width(), 8 + Index % 3 * 8);
    }
}

TEST_F(PictureLoader, IconDcxAndTiffReportTheirPages)
{
    TBitmap Source;
    Blocks(Source, 40, 40);
    ASSERT_TRUE(WriteIcon(Source, Path("i.ico"), {16, 32, 48}));
    ASSERT_TRUE(WriteMultiPage(Source, Path("m.tif"), 3));
    ASSERT_TRUE(WriteMultiPage(Source, Path("m.dcx"), 4));
    struct Case {
        const char *Name;
        int Pages;
    };
    for (const Case C : {Case{"i.ico", 3}, Case{"m.tif", 3}, Case{"m.dcx", 4}}) {
        TBitmap B;
        int Index = 0, Count = 1;
        ASSERT_TRUE(LoadPictureFrame(B, Path(C.Name), Index, Count, 1)) << C.Name;
        EXPECT_EQ(Count, C.Pages) << C.Name;
        Index = C.Pages - 1;
        ASSERT_TRUE(LoadPictureFrame(B, Path(C.Name), Index, Count, 1)) << C.Name;
    }
    TBitmap B;
    int Index = 2, Count = 1;
    ASSERT_TRUE(LoadPictureFrame(B, Path("i.ico"), Index, Count, 1));
    EXPECT_EQ(B.Width(), 48);
}

TEST_F(PictureLoader, JpegTurnsByExifUnlessItsSizeLiesCrosswise)
{
    TBitmap Source;
    Blocks(Source, 64, 32);
    struct Case {
        const char *Name;
        int Orientation;
        int ExifWidth;
        bool Rotate;
        int Width, Height;
    };
    const Case Cases[] = {
        {"o1.jpg", 1, 64, true, 64, 32},  {"o3.jpg", 3, 64, true, 64, 32}, {"o6.jpg", 6, 64, true, 32, 64},
        {"o8.jpg", 8, 64, true, 32, 64},  {"o6scaled.jpg", 6, 65, true, 32, 64},
        {"o6turned.jpg", 6, 16, true, 64, 32}, {"o6off.jpg", 6, 64, false, 64, 32},
    };
    for (const Case &C : Cases) {
        ASSERT_TRUE(WriteJpegWithExif(Source, Path(C.Name), C.Orientation, C.ExifWidth, 32, 0, 0)) << C.Name;
        ExifRotate = C.Rotate;
        TBitmap B;
        ASSERT_TRUE(LoadPictureFile(B, Path(C.Name), 1)) << C.Name;
        EXPECT_EQ(B.Width(), C.Width) << C.Name;
        EXPECT_EQ(B.Height(), C.Height) << C.Name;
        // Where the top-left block (red) went.
        const int x = C.Orientation == 6 && C.Width == 32 ? B.Width() - 4
                      : C.Orientation == 3 && C.Rotate  ? B.Width() - 4
                                                        : 3;
        const int y = (C.Orientation == 8 || C.Orientation == 3) && C.Rotate && C.ExifWidth == 64 ? B.Height() - 4 : 3;
        const uint8_t *p = B.ScanLine(y) + x * 3;
        EXPECT_GT(p[2], 200) << C.Name;
        EXPECT_LT(p[1], 60) << C.Name;
    }
}

namespace {

// The corner of a Blocks() picture where its red top-left block is: 0 top
// left, 1 top right, 2 bottom right, 3 bottom left; -1 none.
int RedCorner(const TBitmap &B)
{
    const int W = B.Width(), H = B.Height();
    const QPoint Corners[] = {{3, 3}, {W - 4, 3}, {W - 4, H - 4}, {3, H - 4}};
    for (int i = 0; i < 4; ++i) {
        const uint8_t *p = B.ScanLine(Corners[i].y()) + Corners[i].x() * 3;
        if (p[2] > 200 && p[1] < 60 && p[0] < 60)
            return i;
    }
    return -1;
}

} // namespace

// Portrait photos tagged by exiftool: turned upright unless an EXIF pixel
// size lies crosswise to the stored picture (other software turned the
// pixels); a size of the stored shape (a scaled copy) still turns. Saved with
// that source, orientation 1 for pixels shown upright (turned, or already
// turned), the source's own for pixels left as stored (turning off), and a
// size the source stated becomes the size written; the copy shows as the
// source did.
TEST_F(PictureLoader, PortraitPhotosTurnUnlessTheirExifSizeLiesCrosswise)
{
    TBitmap Source;
    Blocks(Source, 64, 32);
    struct Case {
        const char *Name;
        int Orientation, ExifWidth, ExifHeight;
        bool Rotate;
        int Corner; // where the red block shows; 0 unturned
    };
    const Case Cases[] = {
        {"o6none.jpg", 6, 0, 0, true, 1},  {"o8none.jpg", 8, 0, 0, true, 3},
        {"o3none.jpg", 3, 0, 0, true, 2},  {"o6match.jpg", 6, 64, 32, true, 1},
        {"o8match.jpg", 8, 64, 32, true, 3}, {"o6stale.jpg", 6, 32, 64, true, 0},
        {"o3scaled.jpg", 3, 60, 30, true, 2}, {"o6scaled.jpg", 6, 640, 320, true, 1},
        {"o6off.jpg", 6, 0, 0, false, 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(SavePictureFile(Source, Path(C.Name), 95, QString(), 5, 0, 0));
        exiftoolrun::Tag(Path(C.Name), C.Orientation, C.ExifWidth, C.ExifHeight);
        ExifRotate = C.Rotate;
        const bool Sideways = C.Corner == 1 || C.Corner == 3;
        const QSize Shown = Sideways ? QSize(32, 64) : QSize(64, 32);
        TBitmap B;
        ASSERT_TRUE(LoadPictureFile(B, Path(C.Name), 1));
        EXPECT_EQ(QSize(B.Width(), B.Height()), Shown);
        EXPECT_EQ(RedCorner(B), C.Corner);
        TBitmap Thumb;
        int Frame = 0, Count = 1, W = 0, H = 0;
        ASSERT_TRUE(LoadThumbnailPicture(Thumb, Path(C.Name), 160, 120, Frame, Count, W, H));
        EXPECT_EQ(RedCorner(Thumb), C.Corner);

        const QString Copy = Path("copy.jpg");
        ASSERT_TRUE(SavePictureFile(B, Copy, 90, Path(C.Name), 5, 0, 0));
        const QJsonObject Tags = exiftoolrun::Read(Copy);
        EXPECT_EQ(Tags.value("Orientation").toInt(), C.Rotate ? 1 : C.Orientation);
        EXPECT_EQ(Tags.value("ExifImageWidth").toInt(), C.ExifWidth > 0 ? Shown.width() : 0);
        EXPECT_EQ(Tags.value("ExifImageHeight").toInt(), C.ExifWidth > 0 ? Shown.height() : 0);
        TBitmap Again;
        ASSERT_TRUE(LoadPictureFile(Again, Copy, 1));
        EXPECT_EQ(QSize(Again.Width(), Again.Height()), Shown);
        EXPECT_EQ(RedCorner(Again), C.Corner);
    }
}

TEST_F(PictureLoader, JpegScalesForABoxAndAfterAFailedFastPath)
{
    // A 9000 x 6000 JPEG: a box of 2250 x 1500 decodes it at a quarter; a
    // 4000 x 3000 one cut to a third (the fast path refuses it) is read at
    // its own size, the part read and the rest filled in.
    TBitmap Big;
    Big.SetPixelFormat(pf24bit);
    Big.SetSize(9000, 6000);
    ASSERT_TRUE(IjlSaveBitmapToJpeg(Big, Path("big.jpg"), 80, true));
    Big.Assign(nullptr);
    TBitmap B;
    ASSERT_TRUE(LoadPictureForBox(Path("big.jpg"), B, 2250, 1500));
    EXPECT_EQ(B.Width(), 2250);
    EXPECT_EQ(B.Height(), 1500);

    QFile F(Path("big.jpg"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray All = F.readAll();

    // 4000 x 3000 into 160 x 120: an eighth; into 1600 x 1200: half.
    TBitmap Mid;
    Blocks(Mid, 4000, 3000);
    ASSERT_TRUE(IjlSaveBitmapToJpeg(Mid, Path("mid.jpg"), 80, true));
    {
        QFile M(Path("mid.jpg"));
        ASSERT_TRUE(M.open(QIODevice::ReadOnly));
        const QByteArray Whole = M.readAll();
        WriteBytes(Path("cut.jpg"), Whole.left(Whole.size() / 3));
    }
    ASSERT_EQ(IjlLoadJpegScaledSafe(B, Path("cut.jpg"), 0), -1);
    for (const int Scale : {0, 1}) {
        ASSERT_TRUE(LoadPictureFile(B, Path("cut.jpg"), Scale));
        EXPECT_EQ(B.Width(), 4000);
        EXPECT_EQ(B.Height(), 3000);
        EXPECT_TRUE(B.LoadFacts.Incomplete);
        EXPECT_FALSE(B.LoadFacts.Reduced);
        EXPECT_EQ(B.LoadFacts.FullWidth, 4000);
    }
    // The top rows are the picture's own.
    for (int bx = 0; bx < 4; ++bx) {
        const uint8_t *p = B.ScanLine(200) + (bx * 1000 + 500) * 3;
        EXPECT_NEAR(p[2], GetRValue(BlockColor(bx, 0)), 40) << bx;
        EXPECT_NEAR(p[1], GetGValue(BlockColor(bx, 0)), 40) << bx;
    }
    ASSERT_TRUE(LoadPictureFile(B, Path("cut.jpg"), 2));
    EXPECT_EQ(B.Width(), 2000);
    EXPECT_TRUE(B.LoadFacts.Reduced);
    int W = 0, H = 0;
    ASSERT_TRUE(LoadPictureForBoxEx(B, Path("mid.jpg"), 160, 120, W, H));
    EXPECT_EQ(B.Width(), 500);
    EXPECT_EQ(B.Height(), 375);
    EXPECT_EQ(W, 4000);
    EXPECT_EQ(H, 3000);
    ASSERT_TRUE(LoadPictureForBox(Path("mid.jpg"), B, 1600, 1200));
    EXPECT_EQ(B.Width(), 2000);
    // Without a readable header the Ex form does not load; the plain one loads in full.
    WriteBytes(Path("nohead.jpg"), All.mid(2, 100));
    EXPECT_FALSE(LoadPictureForBoxEx(B, Path("nohead.jpg"), 160, 120, W, H));
    // A box side of 0 sets no bound instead of dividing by zero.
    EXPECT_EQ(JpegScaleForBox(4000, 3000, 0, 120), 4);
    EXPECT_EQ(JpegScaleForBox(4000, 3000, 0, 0), 1);
}

TEST_F(PictureLoader, FourChannelJpegShowsThePlainFormulasColours)
{
    // The expected colours come from the plain CMYK formulas.
    TCmykProfileOff Formulas;
    TBitmap Source;
    Blocks(Source, 24, 16);
    ASSERT_TRUE(WriteCmykJpeg(Source, Path("cmyk.jpg")));
    EXPECT_TRUE(IsFourChannelJpeg(Path("cmyk.jpg")));
    TBitmap B;
    ASSERT_TRUE(LoadPictureFile(B, Path("cmyk.jpg"), 1));
    EXPECT_EQ(B.Width(), 24);
    ExpectBlocks(B, 24, "cmyk");
}

// Every JPEG form the fast road takes (grey, colour subsampled or not, RGB,
// CMYK, YCCK, progressive) shows the pixels and facts of the codec's plain
// decode at each scale, on the roads the view windows take; a cut file goes
// to the codec and is marked so.
TEST_F(PictureLoader, JpegFormsOnTheFastRoadMatchThePlainDecode)
{
    const auto With = [](J_COLOR_SPACE In, J_COLOR_SPACE Space, int Samp, bool Progressive) {
        jt::EncodeOptions O;
        O.In = In;
        O.Space = Space;
        O.HSamp = O.VSamp = Samp;
        O.Progressive = Progressive;
        return O;
    };
    const jt::Bytes Colour = jt::Encode(jt::Pattern(203, 157, 3), With(JCS_RGB, JCS_UNKNOWN, 2, false));
    const jt::Bytes Grey = jt::Encode(jt::Pattern(203, 157, 1), With(JCS_GRAYSCALE, JCS_UNKNOWN, 1, false));
    const struct {
        const char *Name;
        jt::Bytes Data;
        bool Whole;
    } Forms[] = {
        {"grey", Grey, true},
        {"grey progressive", jt::Encode(jt::Pattern(203, 157, 1), With(JCS_GRAYSCALE, JCS_UNKNOWN, 1, true)), true},
        {"colour 4-2-0", Colour, true},
        {"colour 4-4-4", jt::Encode(jt::Pattern(203, 157, 3), With(JCS_RGB, JCS_UNKNOWN, 1, false)), true},
        {"colour progressive", jt::Encode(jt::Pattern(203, 157, 3), With(JCS_RGB, JCS_UNKNOWN, 2, true)), true},
        {"rgb", jt::Encode(jt::Pattern(203, 157, 3), With(JCS_RGB, JCS_RGB, 1, false)), true},
        {"cmyk", jt::Encode(jt::Pattern(203, 157, 4), With(JCS_CMYK, JCS_CMYK, 1, false)), true},
        {"ycck", jt::Encode(jt::Pattern(203, 157, 4), With(JCS_CMYK, JCS_YCCK, 2, false)), true},
        {"cmyk progressive", jt::Encode(jt::Pattern(203, 157, 4), With(JCS_CMYK, JCS_CMYK, 1, true)), true},
        {"grey cut short", jt::Bytes(Grey.begin(), Grey.begin() + long(Grey.size() * 3 / 5)), false},
        {"colour cut short", jt::Bytes(Colour.begin(), Colour.begin() + long(Colour.size() * 3 / 5)), false},
    };
    for (const auto &F : Forms) {
        const QString File = Path(F.Name) + ".jpg";
        WriteBytes(File, QByteArray(reinterpret_cast<const char *>(F.Data.data()), qsizetype(F.Data.size())));
        for (int Scale = 1; Scale <= 4; ++Scale) {
            SCOPED_TRACE(std::string(F.Name) + " at scale " + std::to_string(Scale));
            TBitmap Fast;
            EXPECT_EQ(IjlLoadJpegScaledSafe(Fast, File, Scale - 1), F.Whole ? 0 : -1);
            // The codec's own decode and what it learns.
            TBitmap Plain;
            TPixKitIO IO;
            IO.AttachVclBitmap(&Plain);
            IO.Params().JpegDctMethod = 0;
            IO.Params().JpegScale = uint8_t(Scale);
            IO.LoadFromFile(File);
            ASSERT_FALSE(IO.Aborting);
            Plain.SetPixelFormat(pf24bit);
            TLoadFacts Want;
            Want.Incomplete = IO.Params().DataIncomplete || Plain.LoadFacts.Incomplete;
            Want.FrameCount = 1;
            Want.FullWidth = IO.Params().OriginalWidth;
            Want.FullHeight = IO.Params().OriginalHeight;
            Want.Reduced = Scale > 1;
            Want.BitsPerSample = IO.Params().BitsPerSample;
            EXPECT_EQ(Want.Incomplete, !F.Whole);

            const auto Same = [&](const char *Road, const TBitmap &B) {
                SCOPED_TRACE(Road);
                ASSERT_EQ(B.PixelFormat(), pf24bit);
                ASSERT_EQ(QSize(B.Width(), B.Height()), QSize(Plain.Width(), Plain.Height()));
                for (int y = 0; y < B.Height(); ++y)
                    ASSERT_EQ(std::memcmp(B.ScanLine(y), Plain.ScanLine(y), size_t(B.Width()) * 3), 0) << "row " << y;
                const TLoadFacts &Got = B.LoadFacts;
                EXPECT_EQ(Got.Incomplete, Want.Incomplete);
                EXPECT_EQ(Got.FrameCount, Want.FrameCount);
                EXPECT_EQ(QSize(Got.FullWidth, Got.FullHeight), QSize(Want.FullWidth, Want.FullHeight));
                EXPECT_EQ(Got.Reduced, Want.Reduced);
                EXPECT_EQ(Got.BitsPerSample, Want.BitsPerSample);
                EXPECT_FALSE(Got.TooBig);
                EXPECT_FALSE(Got.Transparent());
            };
            TBitmap Loaded;
            ASSERT_TRUE(LoadPictureFile(Loaded, File, Scale));
            Same("file", Loaded);
            if (Scale == 1) {
                // The view window's whole picture.
                std::atomic<bool> Cancel{false};
                TBitmap Whole;
                ASSERT_TRUE(LoadPictureFileCancellable(Whole, File, Cancel, true));
                Same("whole", Whole);
            } else {
                // A box this scale covers: the start picture's and OvixQView's first copy.
                const int Div = 1 << (Scale - 1);
                TBitmap Boxed;
                int W = 0, H = 0;
                ASSERT_TRUE(LoadPictureForBoxEx(Boxed, File, 203 / Div, 157 / Div, W, H));
                EXPECT_EQ(QSize(W, H), QSize(203, 157));
                Same("box", Boxed);
            }
        }
    }
}

TEST_F(PictureLoader, ThumbnailRouteUsesTheExifThumbnailOnlyWhenUpright)
{
    TBitmap Source;
    Blocks(Source, 400, 300);
    // An EXIF thumbnail of the same proportions is used as it is.
    ASSERT_TRUE(WriteJpegWithExif(Source, Path("t.jpg"), 1, 400, 300, -1, -1));
    TBitmap B;
    int Index = 0, Count = 1, W = 0, H = 0;
    ASSERT_TRUE(LoadThumbnailPicture(B, Path("t.jpg"), 160, 160, Index, Count, W, H));
    EXPECT_EQ(W, 400);
    EXPECT_EQ(H, 300);
    EXPECT_EQ(B.Width(), 160);
    EXPECT_EQ(B.Height(), 120);
    // A box above 160 decodes the picture at the covering scale.
    ASSERT_TRUE(LoadThumbnailPicture(B, Path("t.jpg"), 200, 150, Index, Count, W, H));
    EXPECT_EQ(B.Width(), 200);
    EXPECT_EQ(W, 400);
    // Orientation 6: the thumbnail comes upright from the codec and is used
    // for the picture as displayed.
    ASSERT_TRUE(WriteJpegWithExif(Source, Path("t6.jpg"), 6, 400, 300, -1, -1));
    ASSERT_TRUE(LoadThumbnailPicture(B, Path("t6.jpg"), 160, 160, Index, Count, W, H));
    EXPECT_EQ(W, 300);
    EXPECT_EQ(H, 400);
    EXPECT_EQ(B.Width(), 120);
    EXPECT_EQ(B.Height(), 160);
    // A thumbnail of other proportions is cropped to the picture's.
    ASSERT_TRUE(WriteJpegWithExif(Source, Path("crop.jpg"), 1, 400, 300, 160, 100));
    ASSERT_TRUE(LoadExifThumbnail(B, Path("crop.jpg"), W, H));
    EXPECT_EQ(B.Width(), 131);
    EXPECT_EQ(B.Height(), 97);
    // A picture turned by other software (EXIF size no longer its own): not used.
    ASSERT_TRUE(WriteJpegWithExif(Source, Path("moved.jpg"), 1, 300, 400, -1, -1));
    EXPECT_FALSE(LoadExifThumbnail(B, Path("moved.jpg"), W, H));
    // No EXIF at all: no thumbnail.
    ASSERT_TRUE(IjlSaveBitmapToJpeg(Source, Path("plain.jpg"), 80, false));
    EXPECT_FALSE(LoadExifThumbnail(B, Path("plain.jpg"), W, H));
    // Other types: the loaded size.
    ASSERT_TRUE(WritePicture(Source, Path("t.png")));
    ASSERT_TRUE(LoadThumbnailPicture(B, Path("t.png"), 160, 160, Index, Count, W, H));
    EXPECT_EQ(W, 400);
    EXPECT_EQ(H, 300);
}

// A cancelled whole-picture load gives up in the decoder and tries no slower
// reader after it; uncancelled it loads as LoadPictureFile does.
TEST_F(PictureLoader, CancelledWholePictureLoadGivesUp)
{
    TBitmap Source;
    Blocks(Source, 64, 32);
    for (const char *Name : {"c.png", "c.jpg"}) {
        ASSERT_TRUE(WritePicture(Source, Path(Name))) << Name;
        TBitmap B;
        std::atomic<bool> Cancel{true};
        EXPECT_FALSE(LoadPictureFileCancellable(B, Path(Name), Cancel)) << Name;
        EXPECT_TRUE(B.Empty()) << Name;
        Cancel = false;
        ASSERT_TRUE(LoadPictureFileCancellable(B, Path(Name), Cancel)) << Name;
        EXPECT_EQ(B.Width(), 64);
        ExpectBlocks(B, 8, Name);
    }
}

TEST(PictureLoaderGeometry, FitSizeRect)
{
    struct Case {
        int W, H, BW, BH, RW, RH;
    };
    const Case Cases[] = {
        {100, 50, 160, 120, 100, 50}, {4000, 3000, 160, 120, 160, 120}, {3000, 4000, 160, 120, 90, 120},
        {1600, 400, 160, 120, 160, 40}, {1000, 1, 160, 120, 160, 2},      {0, 10, 160, 120, 0, 0},
        {10, -1, 160, 120, 0, 0},
    };
    for (const Case &C : Cases) {
        const QRect R = FitSizeRect(C.W, C.H, C.BW, C.BH);
        EXPECT_EQ(R.topLeft(), QPoint(0, 0));
        EXPECT_EQ(R.width(), C.RW) << C.W << "x" << C.H;
        EXPECT_EQ(R.height(), C.RH) << C.W << "x" << C.H;
    }
}

TEST_F(PictureLoader, AlphaSurvivesLoadPictureWithAlpha)
{
    TBitmap Source;
    AlphaRamp(Source, RGB(30, 20, 10), 80, 0);
    ASSERT_TRUE(WritePicture(Source, Path("a.png")));
    TBitmap B;
    ASSERT_TRUE(LoadPictureWithAlpha(B, Path("a.png")));
    ASSERT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_EQ(B.ScanLine(1)[3 * 4 + 3], 240);
    EXPECT_EQ(B.ScanLine(0)[1 * 4 + 3], 80);
    EXPECT_EQ(B.ScanLine(0)[1 * 4 + 2], 30);
    // Without alpha, and for other types: 24-bit.
    TBitmap Plain;
    Blocks(Plain, 8, 4);
    ASSERT_TRUE(WritePicture(Plain, Path("p.png")));
    ASSERT_TRUE(WritePicture(Plain, Path("p.tga")));
    for (const char *Name : {"p.png", "p.tga"}) {
        ASSERT_TRUE(LoadPictureWithAlpha(B, Path(Name))) << Name;
        EXPECT_EQ(B.PixelFormat(), pf24bit) << Name;
    }
}

// The view window's load keeps an alpha channel where the saver wrote one;
// fully transparent pixels read white, and a picture without alpha loads as
// LoadPictureFrame loads it.
TEST_F(PictureLoader, KeepAlphaLoadsWhatTheSaverWrote)
{
    TBitmap Source;
    AlphaRamp(Source, RGB(30, 20, 10), 80, 0); // alpha 0, 80, 160, 240
    // ICO writes square icons of its own sizes: a 32 x 32 picture stays so.
    TBitmap Icon;
    Icon.SetPixelFormat(pf32bit);
    Icon.SetSize(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t *p = Icon.ScanLine(y) + x * 4;
            p[0] = 10, p[1] = 20, p[2] = 30, p[3] = uint8_t(x < 16 ? 0 : 200);
        }
    Icon.SetAlphaFormat(afDefined);
    for (const char *Name : {"k.png", "k.tif", "k.tga", "k.ico"}) {
        const bool IsIcon = QByteArray(Name).endsWith(".ico");
        const TBitmap &Written = IsIcon ? Icon : Source;
        ASSERT_TRUE(SavePictureFile(Written, Path(Name), -1, QString(), 5, 0, 0)) << Name;
        TBitmap B;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(B, Path(Name), Index, Count, 1)) << Name;
        ASSERT_EQ(B.PixelFormat(), pf32bit) << Name;
        EXPECT_EQ(B.AlphaFormat(), afDefined) << Name;
        EXPECT_EQ(Count, 1) << Name;
        EXPECT_EQ(QSize(B.Width(), B.Height()), QSize(Written.Width(), Written.Height())) << Name;
        const int Clear = 0, Seen = IsIcon ? 20 : 1;
        const uint8_t *c = B.ScanLine(1) + Clear * 4, *s = B.ScanLine(1) + Seen * 4;
        EXPECT_EQ(c[3], 0) << Name;
        EXPECT_EQ(c[0] & c[1] & c[2], 255) << Name << ": clear pixels read white";
        EXPECT_EQ(s[3], IsIcon ? 200 : 80) << Name;
        // TIFF stores the colours premultiplied (associated alpha): 8-bit rounding.
        EXPECT_NEAR(s[2], 30, 3) << Name;
    }
    TBitmap Plain;
    Blocks(Plain, 8, 4);
    ASSERT_TRUE(WritePicture(Plain, Path("p.png")));
    ASSERT_TRUE(WritePicture(Plain, Path("p.tif")));
    for (const char *Name : {"p.png", "p.tif"}) {
        TBitmap B;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(B, Path(Name), Index, Count, 1)) << Name;
        EXPECT_EQ(B.PixelFormat(), pf24bit) << Name;
    }
}

// A PNG with alpha loads for the view window as the codec framework reads it
// (alpha kept, clear pixels white, 16-bit samples by their high bytes, no
// gamma applied), in every form; one it reads in full holds the picture once
// while it loads, without a second plane of it.
TEST_F(PictureLoader, KeepAlphaPngReadsAsTheCodecReadsItHoldingThePictureOnce)
{
    constexpr int W = 1000, H = 800;
    const QString Size = QStringLiteral("%1x%2").arg(W).arg(H);
    const QStringList Picture{"-size", Size, "-seed", "3", "plasma:red-blue", "(", "-size", Size,
                              "gradient:white-black", "-fill", "black", "-draw", "rectangle 0,0 40,799", ")",
                              "-alpha", "off", "-compose", "CopyOpacity", "-composite"};
    const struct {
        const char *Name;
        QStringList Args;
        bool Once; // read in full without a second picture's memory
    } Cases[] = {
        {"rgba.png", Picture + QStringList{"png32:"}, true},
        {"rgba16.png", Picture + QStringList{"-depth", "16", "png64:"}, true},
        {"interlaced.png", Picture + QStringList{"-interlace", "PNG", "png32:"}, true},
        {"grey-alpha.png", Picture + QStringList{"-colorspace", "gray", "-type", "GrayscaleAlpha", "png:"}, true},
        {"grey-alpha16.png",
         Picture + QStringList{"-colorspace", "gray", "-type", "GrayscaleAlpha", "-depth", "16", "png:"}, true},
        // A gamma of its own: read as the framework reads it, which ignores it.
        {"gamma.png", Picture + QStringList{"-set", "gamma", "1.0", "png32:"}, false},
        // A palette with transparent entries.
        {"palette.png", Picture + QStringList{"-colors", "64", "png8:"}, false},
        // Cut inside its image data.
        {"cut.png", Picture + QStringList{"png32:"}, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString File = Path(C.Name);
        QStringList Args = C.Args;
        Args.last() += File;
        RunTool(QStringLiteral("convert"), Args);
        if (QByteArray(C.Name) == "cut.png") {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::ReadWrite));
            ASSERT_TRUE(F.resize(F.size() / 2));
        }
        // What the codec framework reads, alpha over nothing, clear pixels white.
        TBitmap Want;
        {
            TPixKitIO IO;
            IO.LoadFromFile(File);
            ASSERT_TRUE(IO.PxBitmap()->HasAlphaChannel());
            IO.PxBitmap()->CopyToTBitmap(Want);
            WhitenTransparentPixels(Want);
        }
        TBitmap Got;
        int Index = 0, Count = 0;
        bool Ok = false;
        const size_t Peak = PeakAllocation([&] { Ok = LoadPictureFrameKeepAlpha(Got, File, Index, Count, 1); });
        ASSERT_TRUE(Ok);
        ASSERT_EQ(Got.PixelFormat(), pf32bit);
        EXPECT_EQ(Got.AlphaFormat(), afDefined);
        ASSERT_EQ(QSize(Got.Width(), Got.Height()), QSize(W, H));
        int Differ = 0;
        for (int Y = 0; Y < H; ++Y)
            Differ += std::memcmp(Got.ScanLine(Y), Want.ScanLine(Y), size_t(W) * 4) != 0;
        EXPECT_EQ(Differ, 0) << "rows unlike the framework's";
        EXPECT_TRUE(Got.LoadFacts.Alpha || QByteArray(C.Name) == "palette.png");
        EXPECT_EQ(Got.LoadFacts.Incomplete, QByteArray(C.Name) == "cut.png");
        EXPECT_EQ(Count, 1);
        if (C.Once)
            EXPECT_LT(Peak, size_t(W * H * 4 * 7 / 5)) << "a second plane of the picture was held";
    }
}

// Transparent pixels are laid over white, never left black, whatever the route.
TEST_F(PictureLoader, TransparencyLandsOnWhite)
{
    QImage Source(4, 1, QImage::Format_ARGB32);
    Source.setPixel(0, 0, qRgba(0, 0, 0, 0));
    Source.setPixel(1, 0, qRgba(255, 0, 0, 255));
    Source.setPixel(2, 0, qRgba(0, 0, 255, 128));
    Source.setPixel(3, 0, qRgba(0, 255, 0, 0));
    // Partial alpha (RGBA) and a palette with one transparent entry (bit transparency).
    QImage Keyed(4, 1, QImage::Format_Indexed8);
    Keyed.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int X : {0, 3})
        Keyed.setPixel(X, 0, 0);
    Keyed.setPixel(1, 0, 1);
    Keyed.setPixel(2, 0, 2);
    for (const char *Name : {"t.png", "p.png"}) {
        const QImage &Written = Name[0] == 't' ? Source : Keyed;
        ASSERT_TRUE(Written.save(Path(Name))) << Name;
        int W = 0, H = 0;
        bool Transparent = false;
        EXPECT_TRUE(ReadPngHeader(Path(Name), W, H, Transparent)) << Name;
        EXPECT_EQ(QSize(W, H), QSize(4, 1)) << Name;
        EXPECT_TRUE(Transparent) << Name;
        TBitmap B;
        int Index = 0, Count = 0;
        ASSERT_TRUE(LoadPictureFrame(B, Path(Name), Index, Count, 1)) << Name;
        ASSERT_EQ(B.PixelFormat(), pf24bit);
        const uint8_t *Row = B.ScanLine(0);
        for (int X : {0, 3})
            EXPECT_EQ(QColor(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]), QColor(Qt::white)) << Name << " " << X;
        EXPECT_EQ(QColor(Row[5], Row[4], Row[3]), QColor(Qt::red)) << Name;
        if (Name[0] == 't') {
            EXPECT_NEAR(Row[6 + 2], 127, 2); // half blue over white
            EXPECT_EQ(Row[6], 255);
        }
    }
    // The same read tells an opaque PNG, and nothing of a file that is none.
    ASSERT_TRUE(Source.convertToFormat(QImage::Format_RGB32).save(Path("o.png")));
    WriteBytes(Path("j.png"), QByteArray(40, 'x'));
    for (const auto &[Name, Png] : {std::pair{"o.png", true}, std::pair{"j.png", false}}) {
        int W = 0, H = 0;
        bool Transparent = true;
        EXPECT_EQ(ReadPngHeader(Path(Name), W, H, Transparent), Png) << Name;
        EXPECT_EQ(W, Png ? 4 : 0) << Name;
        EXPECT_FALSE(Transparent) << Name;
    }
}

// The PNG forms a viewer meets, each large enough to be read beside its inflating where it
// is not interlaced: the reduced copy for a box, the whole picture flattened on white and,
// with alpha, the whole picture keeping it, each against libpng's reading of the file.
TEST_F(PictureLoader, PngFormsLoadAsLibpngReadsThem)
{
    // With a gamma of its own, alpha is kept with the samples as stored (as the codec reads it).
    struct TForm {
        const char *Name;
        int ColorType, Depth, Interlace;
        uint32_t Gamma = 0;
    } const Forms[] = {{"rgb", 2, 8, 0},   {"rgba", 6, 8, 0},    {"interlaced", 2, 8, 1}, {"rgb16", 2, 16, 0},
                       {"rgba16 interlaced", 6, 16, 1}, {"grey alpha", 4, 8, 0}, {"rgba gamma", 6, 8, 0, 100000}};
    constexpr int W = 1500, H = 1000, Box = 500, F = 3; // blocks of 3 x 3 for the box
    unsigned Seed = 5;
    for (const TForm &Form : Forms) {
        SCOPED_TRACE(Form.Name);
        pngtest::TSamples S = pngtest::RandomSamples(Form.ColorType, Form.Depth, W, H, Form.Interlace, Seed++);
        const int Channels = S.Channels();
        const bool HasAlpha = Form.ColorType == 4 || Form.ColorType == 6;
        const uint32_t Max = (1u << Form.Depth) - 1;
        if (HasAlpha)
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; X += 5) {
                    S.At(X, Y, Channels - 1) = 0;
                    S.At(std::min(X + 1, W - 1), Y, Channels - 1) = uint16_t(Max);
                }
        S.Gamma = Form.Gamma;
        const pngtest::Bytes File = pngtest::LibpngEncode(S);
        const QString Name = Path("form.png");
        WriteBytes(Name, QByteArray(reinterpret_cast<const char *>(File.data()), qsizetype(File.size())));
        const pngtest::TSamples Read = pngtest::LibpngDecode(File);
        const int Shift = Form.Depth == 16 ? 8 : 0;
        // B, G, R, A of a pixel as libpng reads it, 8 bits each.
        auto Pixel = [&](int X, int Y) {
            std::array<int, 4> P{};
            const bool Grey = Form.ColorType == 0 || Form.ColorType == 4;
            for (int C = 0; C < 3; ++C)
                P[size_t(2 - C)] = Read.At(X, Y, Grey ? 0 : C) >> Shift;
            P[3] = HasAlpha ? Read.At(X, Y, Channels - 1) >> Shift : 255;
            return P;
        };
        auto OnWhite = [&](int X, int Y, int C) {
            const std::array<int, 4> P = Pixel(X, Y);
            return (P[size_t(C)] * P[3] + 255 * (255 - P[3]) + 255) >> 8;
        };

        std::atomic<bool> Cancel{false};
        if (HasAlpha) {
            TBitmap Kept;
            ASSERT_TRUE(LoadPictureFileCancellable(Kept, Name, Cancel, true));
            ASSERT_EQ(Kept.PixelFormat(), pf32bit);
            EXPECT_TRUE(Kept.LoadFacts.Alpha);
            EXPECT_FALSE(Kept.LoadFacts.Incomplete);
            ASSERT_EQ(QSize(Kept.Width(), Kept.Height()), QSize(W, H));
            for (int Y = 0; Y < H; ++Y) {
                const uint8_t *Row = Kept.ScanLine(Y);
                for (int X = 0; X < W; ++X) {
                    const std::array<int, 4> P = Pixel(X, Y);
                    for (int C = 0; C < 4; ++C)
                        ASSERT_EQ(Row[4 * X + C], P[3] == 0 && C < 3 ? 255 : P[size_t(C)]) << X << "," << Y;
                }
            }
        }
        if (Form.Gamma)
            continue;

        TBitmap Full;
        ASSERT_TRUE(LoadPictureFileCancellable(Full, Name, Cancel, false));
        ASSERT_EQ(Full.PixelFormat(), pf24bit);
        ASSERT_EQ(QSize(Full.Width(), Full.Height()), QSize(W, H));
        for (int Y = 0; Y < H; ++Y) {
            const uint8_t *Row = Full.ScanLine(Y);
            for (int X = 0; X < W; ++X)
                for (int C = 0; C < 3; ++C)
                    ASSERT_EQ(Row[3 * X + C], OnWhite(X, Y, C)) << X << "," << Y;
        }

        TBitmap Reduced;
        int FullWidth = 0, FullHeight = 0;
        ASSERT_TRUE(LoadPngForBox(Reduced, Name, Box, Box, FullWidth, FullHeight));
        EXPECT_EQ(QSize(FullWidth, FullHeight), QSize(W, H));
        EXPECT_TRUE(Reduced.LoadFacts.Reduced);
        ASSERT_EQ(QSize(Reduced.Width(), Reduced.Height()), QSize(W / F, (H + F - 1) / F));
        for (int OY = 0; OY < Reduced.Height(); ++OY)
            for (int OX = 0; OX < Reduced.Width(); ++OX)
                for (int C = 0; C < 3; ++C) {
                    int Sum = 0, N = 0;
                    for (int Y = OY * F; Y < std::min(H, OY * F + F); ++Y)
                        for (int X = OX * F; X < OX * F + F; ++X, ++N)
                            Sum += OnWhite(X, Y, C);
                    ASSERT_EQ(Reduced.ScanLine(OY)[3 * OX + C], (Sum + N / 2) / N) << OX << "," << OY;
                }
    }

    // Cut short, a picture with alpha keeps it as the codec reads it: the rows that came.
    pngtest::TSamples S = pngtest::RandomSamples(6, 8, W, H, 0, 99);
    pngtest::Bytes File = pngtest::LibpngEncode(S);
    File.resize(File.size() / 2);
    const QString Cut = Path("cut.png");
    WriteBytes(Cut, QByteArray(reinterpret_cast<const char *>(File.data()), qsizetype(File.size())));
    TBitmap Kept, Codec;
    std::atomic<bool> Cancel{false};
    ASSERT_TRUE(LoadPictureFileCancellable(Kept, Cut, Cancel, true));
    EXPECT_TRUE(Kept.LoadFacts.Incomplete);
    TPixKitIO IO;
    IO.LoadFromFile(Cut);
    IO.PxBitmap()->CopyToTBitmap(Codec);
    WhitenTransparentPixels(Codec);
    ASSERT_EQ(Kept.PixelFormat(), pf32bit);
    ASSERT_EQ(QSize(Kept.Width(), Kept.Height()), QSize(Codec.Width(), Codec.Height()));
    for (int Y = 0; Y < H; ++Y)
        ASSERT_EQ(std::memcmp(Kept.ScanLine(Y), Codec.ScanLine(Y), size_t(W) * 4), 0) << Y;
}

TEST_F(PictureLoader, FullSizesTravelWithEachBitmapOnEveryThread)
{
    TBitmap Small, Large;
    Blocks(Small, 12, 8);
    Blocks(Large, 40, 20);
    ASSERT_TRUE(WritePicture(Small, Path("s.bmp")));
    ASSERT_TRUE(WritePicture(Large, Path("l.bmp")));
    TBitmap B;
    ASSERT_TRUE(LoadPictureFile(B, Path("l.bmp"), 1));
    int SeenThere = 0;
    std::thread Worker([&] {
        TBitmap T;
        if (LoadPictureFile(T, Path("s.bmp"), 1))
            SeenThere = T.LoadFacts.FullWidth;
    });
    Worker.join();
    EXPECT_EQ(SeenThere, 12);
    EXPECT_EQ(B.LoadFacts.FullWidth, 40);
    EXPECT_EQ(B.LoadFacts.FullHeight, 20);

    // Thumbnail workers loading every route at once each see their own sizes.
    const char *Names[] = {"w.jpg", "w.gif", "w.png", "w.tif", "w.bmp", "w.pcx"};
    for (int k = 0; k < 6; ++k) {
        TBitmap Source;
        Blocks(Source, 20 + 4 * k, 10 + 2 * k);
        ASSERT_TRUE(WritePicture(Source, Path(Names[k])));
    }
    std::atomic<int> Wrong{0};
    std::vector<std::thread> Workers;
    for (int t = 0; t < 4; ++t)
        Workers.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                const int k = (t + i) % 6;
                TBitmap T;
                int Index = 0, Count = 1, W = 0, H = 0;
                if (!LoadThumbnailPicture(T, Path(Names[k]), 160, 160, Index, Count, W, H) || W != 20 + 4 * k ||
                    H != 10 + 2 * k || T.LoadFacts.FullWidth != W)
                    ++Wrong;
            }
        });
    for (std::thread &T : Workers)
        T.join();
    EXPECT_EQ(Wrong, 0);
}

TEST_F(PictureLoader, InformationQueries)
{
    TBitmap Source;
    Blocks(Source, 30, 20);
    ASSERT_TRUE(WriteJpegWithExif(Source, Path("e.jpg"), 1, 30, 20, 0, 0));
    ASSERT_TRUE(IjlSaveBitmapToJpeg(Source, Path("q.jpg"), 60, false));
    ASSERT_TRUE(WritePicture(Source, Path("d.png")));
    int W = 0, H = 0;
    ASSERT_TRUE(GetPictureDimensions(Path("e.jpg"), W, H));
    EXPECT_EQ(W, 30);
    ASSERT_TRUE(GetPictureDimensions(Path("d.png"), W, H));
    EXPECT_EQ(H, 20);
    EXPECT_FALSE(GetPictureDimensions(Path("d.swf"), W, H));
    EXPECT_TRUE(HasExifData(Path("e.jpg")));
    EXPECT_FALSE(HasExifData(Path("q.jpg")));
    EXPECT_FALSE(HasExifData(Path("d.png")));
    EXPECT_EQ(GetJpegQuality(Path("d.png")), 90);
    EXPECT_EQ(GetJpegQuality(Path("none.jpg")), 90);
    EXPECT_FALSE(IsFourChannelJpeg(Path("q.jpg")));
    TStringList Lines;
    AnsiString Summary = "old";
    GetPictureMetadata(Path("d.png"), Lines, Summary);
    EXPECT_TRUE(Summary.empty());
    EXPECT_EQ(Lines.Count(), 0);
    GetPictureMetadata(Path("e.jpg"), Lines, Summary);
    EXPECT_GT(Lines.Count(), 0);
}

// The rows the information panels show keep texts the ANSI code page lacks:
// a camera make in UTF-8 reads "Kameraß", not "Kamera?" nor "Kamera脽".
TEST_F(PictureLoader, InformationRowsKeepTextsWhole)
{
    TBitmap Source;
    Blocks(Source, 30, 20);
    ASSERT_TRUE(WritePicture(Source, Path("k.jpg")));
    exiftoolrun::Run({"-overwrite_original", "-Make=Kameraß", "-Model=Z 9", "-FNumber=4", Path("k.jpg")});
    QStringList Lines;
    QString Summary;
    GetPictureMetadata(Path("k.jpg"), Lines, Summary);
    EXPECT_TRUE(Lines.contains(QStringLiteral("制造商=Kameraß"))) << Lines.join('|').toStdString();
    EXPECT_TRUE(Lines.contains(QStringLiteral("机型=Z 9"))) << Lines.join('|').toStdString();
    EXPECT_TRUE(Summary.startsWith(QStringLiteral("Z 9\r\nF4"))) << Summary.toStdString();
    GetPictureMetadata(Path("none.jpg"), Lines, Summary);
    EXPECT_TRUE(Lines.isEmpty());
    EXPECT_TRUE(Summary.isEmpty());
}

TEST_F(PictureLoader, CameraRawLoadsAndItsThumbnailReportsTheRealSize)
{
    rawtest::TDngSpec Dng; // 96 x 64 with an 80 x 60 preview
    rawtest::WriteFile(Path("shot.nef"), rawtest::MakeDng(Dng));
    TBitmap B;
    int Index = 0, Count = 1;
    ASSERT_TRUE(LoadPictureFrame(B, Path("shot.nef"), Index, Count, 1));
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_GE(B.LoadFacts.FullWidth, B.Width());
    EXPECT_TRUE(HasExifData(Path("shot.nef")));
    TStringList Lines;
    AnsiString Summary;
    GetPictureMetadata(Path("shot.nef"), Lines, Summary);
    EXPECT_GT(Lines.Count(), 0);

    // Thumbnails: the preview when it reaches the box, with its size unless
    // that is under 80 % of the real width; otherwise a half-size decode.
    struct Case {
        int PreviewW, PreviewH, BoxW, BoxH, W, H;
    };
    for (const Case C : {Case{80, 60, 80, 60, 80, 60}, Case{64, 48, 60, 45, 96, 64}, Case{40, 30, 80, 60, 96, 64}}) {
        Dng.PreviewWidth = C.PreviewW;
        Dng.PreviewHeight = C.PreviewH;
        rawtest::WriteFile(Path("t.nef"), rawtest::MakeDng(Dng));
        int W = 0, H = 0;
        ASSERT_TRUE(LoadThumbnailPicture(B, Path("t.nef"), C.BoxW, C.BoxH, Index, Count, W, H)) << C.PreviewW;
        EXPECT_EQ(W, C.W) << C.PreviewW;
        EXPECT_EQ(H, C.H) << C.PreviewW;
    }
    // A damaged RAW fails.
    WriteBytes(Path("bad.nef"), QByteArray(500, 'r'));
    int W = 0, H = 0;
    EXPECT_FALSE(LoadThumbnailPicture(B, Path("bad.nef"), 40, 30, Index, Count, W, H));
}

// A few bytes that claim a huge picture: no load road below the windows (the
// plain load, the load that keeps alpha, the box and thumbnail loads) makes a
// bitmap of the claimed size; each refuses or marks what it shows.
TEST(ClaimedSizes, NoLoadRoadAllocatesAPictureItsDataCannotFill)
{
    using namespace incompletefiles;
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    constexpr size_t Most = size_t(8) << 20;
    const struct {
        const char *Road;
        std::function<bool(TBitmap &, const QString &)> Load;
    } Roads[] = {
        {"plain", [](TBitmap &B, const QString &F) { int I = 0, C = 0; return LoadPictureFrame(B, F, I, C, 1); }},
        {"keep alpha", [](TBitmap &B, const QString &F) { int I = 0, C = 0; return LoadPictureFrameKeepAlpha(B, F, I, C, 1); }},
        {"box", [](TBitmap &B, const QString &F) { int W = 0, H = 0; return LoadPictureForBoxEx(B, F, 400, 300, W, H); }},
        {"thumbnail",
         [](TBitmap &B, const QString &F) {
             int I = 0, C = 0, W = 0, H = 0;
             return LoadThumbnailPicture(B, F, 160, 120, I, C, W, H);
         }},
    };
    for (const TIncompleteMaker &M : IncompleteMakers()) {
        const QString Dir = Root.filePath(QString::fromLatin1(M.Format));
        ASSERT_TRUE(QDir().mkpath(Dir));
        for (const QString &Name : M.Make(Dir).Claims) {
            for (const auto &Road : Roads) {
                SCOPED_TRACE(QFileInfo(Name).fileName().toStdString() + " / " + Road.Road);
                TBitmap B;
                bool Ok = false;
                EXPECT_LE(LargestAllocation([&] { Ok = Road.Load(B, Name); }), Most);
                EXPECT_TRUE(!Ok || B.LoadFacts.Incomplete);
            }
        }
    }
}

namespace {

// A Dr. Halo picture of 16 x 8, each row one run of its row number; Cut drops
// the last row's value and end byte.
QByteArray HaloPicture(bool Cut)
{
    QByteArray B("\x10\x00\x08\x00\x00\x00", 6);
    for (int Row = 0; Row < 8; ++Row)
        B += QByteArray("\x03\x00\x90", 3) + char(Row * 30) + '\0';
    return Cut ? B.left(B.size() - 2) : B;
}

// Every load road below the windows, each giving its bitmap.
const struct {
    const char *Road;
    std::function<bool(TBitmap &, const QString &)> Load;
} LoadRoads[] = {
    {"frame", [](TBitmap &B, const QString &F) { int I = 0, C = 0; return LoadPictureFrame(B, F, I, C, 1); }},
    {"file", [](TBitmap &B, const QString &F) { return LoadPictureFile(B, F, 1); }},
    {"file at half", [](TBitmap &B, const QString &F) { return LoadPictureFile(B, F, 2); }},
    {"cancellable",
     [](TBitmap &B, const QString &F) {
         std::atomic<bool> Cancel{false};
         return LoadPictureFileCancellable(B, F, Cancel);
     }},
    {"cancellable keeping alpha",
     [](TBitmap &B, const QString &F) {
         std::atomic<bool> Cancel{false};
         return LoadPictureFileCancellable(B, F, Cancel, true);
     }},
    {"keep alpha", [](TBitmap &B, const QString &F) { int I = 0, C = 0; return LoadPictureFrameKeepAlpha(B, F, I, C, 1); }},
    {"with alpha", [](TBitmap &B, const QString &F) { return LoadPictureWithAlpha(B, F); }},
    {"box", [](TBitmap &B, const QString &F) { return LoadPictureForBox(F, B, 400, 300); }},
    {"box with size", [](TBitmap &B, const QString &F) { int W = 0, H = 0; return LoadPictureForBoxEx(B, F, 400, 300, W, H); }},
    {"thumbnail",
     [](TBitmap &B, const QString &F) {
         int I = 0, C = 0, W = 0, H = 0;
         return LoadThumbnailPicture(B, F, 160, 120, I, C, W, H);
     }},
};

} // namespace

// Every load road learns the same facts from the file's content: its depth,
// its alpha channel, a cut, its frames and full size, whatever road a window
// takes (the plain load of OvixQView, the load that keeps alpha, a box ...).
TEST(PictureLoaderFacts, EveryLoadRoadLearnsEveryFact)
{
    RegisterGifPicture();
    RegisterPngPicture();
    RegisterRareGraphics();
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    const QStringList Drawn{"-size", "48x32", "gradient:red-blue", "-fill", "lime", "-draw", "rectangle 4,4 12,12", "-alpha", "off"};
    const QStringList Clear{"-size", "48x32", "xc:none", "-fill", "red", "-draw", "circle 24,16 24,4", "-alpha", "on", "-depth", "8"};
    const QStringList Opaque{"-size", "48x32", "xc:white", "-fill", "red", "-draw", "circle 24,16 24,4", "-alpha", "off",
                             "-depth", "8"};
    const QStringList Deep{"-depth", "16"};
    const struct {
        const char *Name;
        QStringList Args; // ImageMagick's, the file last; empty: made below
        int Bits;
        bool Alpha, Incomplete;
        int Width, Height;
    } Cases[] = {
        {"deep.tif", Drawn + Deep, 16, false, false, 48, 32},
        {"deep.ppm", Drawn + Deep, 16, false, false, 48, 32},
        {"deep.pgm", Drawn + Deep + QStringList{"-colorspace", "gray", "-compress", "none"}, 16, false, false, 48, 32},
        {"deep.psd", Drawn + Deep, 16, false, false, 48, 32},
        {"deep.png", Drawn + Deep, 16, false, false, 48, 32},
        {"flat.ppm", Drawn + QStringList{"-depth", "8"}, 8, false, false, 48, 32},
        {"clear.tif", Clear, 8, true, false, 48, 32},
        {"clear.tga", Clear, 8, true, false, 48, 32},
        {"clear.psd", Clear, 8, true, false, 48, 32},
        {"clear.ico", Clear, 8, true, false, 48, 32},
        {"clear.sgi", Clear + QStringList{"-compress", "None"}, 8, true, false, 48, 32},
        {"clear-rle.sgi", Clear + QStringList{"-compress", "RLE"}, 8, true, false, 48, 32},
        {"opaque.tif", Opaque, 8, false, false, 48, 32},
        {"opaque.tga", Opaque, 8, false, false, 48, 32},
        {"opaque.sgi", Opaque, 8, false, false, 48, 32},
        {"mask-cut.ico", {}, 8, true, true, 32, 32},
        {"whole.cut", {}, 8, false, false, 16, 8},
        {"last-row-cut.cut", {}, 8, false, true, 16, 8},
    };
    for (const auto &C : Cases) {
        const QString File = Root.filePath(QString::fromLatin1(C.Name));
        const QString Name = QString::fromLatin1(C.Name);
        if (!C.Args.isEmpty()) {
            QStringList Args = C.Args;
            // A format prefix where the extension alone is not one ImageMagick writes so.
            if (Name.endsWith(".png") && C.Bits > 8)
                Args << "png48:" + File;
            else
                Args << File;
            RunTool(QStringLiteral("convert"), Args);
        } else if (Name == "mask-cut.ico") {
            // An icon of 32 x 32 whose file ends halfway through its AND mask (4 bytes a row).
            RunTool(QStringLiteral("convert"), Clear + QStringList{"-resize", "32x32!", File});
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::ReadWrite));
            ASSERT_TRUE(F.resize(F.size() - 64));
        } else {
            WriteBytes(File, HaloPicture(Name.startsWith("last-row-cut")));
        }
        for (const auto &Road : LoadRoads) {
            SCOPED_TRACE(std::string(C.Name) + " / " + Road.Road);
            TBitmap B;
            ASSERT_TRUE(Road.Load(B, File));
            const TLoadFacts &F = B.LoadFacts;
            EXPECT_EQ(F.BitsPerSample, C.Bits);
            EXPECT_EQ(F.Alpha, C.Alpha);
            EXPECT_EQ(F.Incomplete, C.Incomplete);
            EXPECT_EQ(F.FrameCount, 1);
            EXPECT_EQ(F.FullWidth, C.Width);
            EXPECT_EQ(F.FullHeight, C.Height);
            EXPECT_EQ(B.Width(), C.Width);
            // The roads that keep alpha keep it; the others show it over white.
            const bool Keeps = std::string(Road.Road).find("alpha") != std::string::npos;
            if (!Keeps || !C.Alpha) {
                EXPECT_EQ(B.PixelFormat(), pf24bit);
            } else if (!C.Incomplete && std::string(Road.Road) != "with alpha") {
                EXPECT_EQ(B.PixelFormat(), pf32bit);
            }
        }
    }
    // The RGBA SGI keeps its transparent ground where alpha is kept, and shows white over it elsewhere.
    TBitmap Kept, Shown;
    int Index = 0, Count = 0;
    ASSERT_TRUE(LoadPictureFrameKeepAlpha(Kept, Root.filePath("clear.sgi"), Index, Count, 1));
    ASSERT_TRUE(LoadPictureFile(Shown, Root.filePath("clear.sgi"), 1));
    ASSERT_EQ(Kept.PixelFormat(), pf32bit);
    EXPECT_EQ(Kept.ScanLine(0)[3], 0);
    EXPECT_EQ(Kept.ScanLine(16)[24 * 4 + 3], 255);
    EXPECT_EQ(Kept.ScanLine(16)[24 * 4 + 2], 255); // red
    EXPECT_EQ(Shown.ScanLine(0)[0], 255);
    EXPECT_EQ(Shown.ScanLine(16)[24 * 3 + 1], 0);
}

namespace {

void PutU16(QByteArray &B, int V)
{
    B.append(char(V & 0xFF)).append(char((V >> 8) & 0xFF));
}
void PutU32(QByteArray &B, uint32_t V)
{
    PutU16(B, int(V & 0xFFFF));
    PutU16(B, int(V >> 16));
}

// A plain WMF: a blue ellipse 10 units in from each side of a 200 x 100 window.
QByteArray BlueEllipseWmf()
{
    QByteArray Records;
    auto Record = [&](int Function, std::initializer_list<int> Words) {
        PutU32(Records, uint32_t(3 + Words.size()));
        PutU16(Records, Function);
        for (int w : Words)
            PutU16(Records, w);
    };
    Record(0x020B, {0, 0});              // SETWINDOWORG
    Record(0x020C, {100, 200});          // SETWINDOWEXT
    Record(0x02FC, {0, 0, 0x00FF, 0});   // CREATEBRUSHINDIRECT, solid blue
    Record(0x012D, {0});                 // SELECTOBJECT
    Record(0x0418, {90, 190, 10, 10});   // ELLIPSE
    Record(0x0000, {});                  // EOF
    QByteArray Out;
    PutU16(Out, 1);
    PutU16(Out, 9);
    PutU16(Out, 0x0300);
    PutU32(Out, uint32_t(9 + Records.size() / 2));
    PutU16(Out, 1);
    PutU32(Out, 8);
    PutU16(Out, 0);
    return Out + Records;
}

// An EMF of 64 x 32 pixels holding nothing but its header and end.
QByteArray EmptyEmf()
{
    QByteArray Out;
    PutU32(Out, 1);
    PutU32(Out, 108);
    for (const int v : {0, 0, 63, 31, 0, 0, 1693, 847})
        PutU32(Out, uint32_t(v));
    PutU32(Out, 0x464D4520u);
    PutU32(Out, 0x10000);
    PutU32(Out, 108 + 20);
    PutU32(Out, 2);
    PutU16(Out, 1);
    PutU16(Out, 0);
    for (const int v : {0, 0, 0, 64, 32, 17, 8, 0, 0, 16934, 8467})
        PutU32(Out, uint32_t(v));
    for (const uint32_t v : {14u, 20u, 0u, 16u, 20u}) // EOF
        PutU32(Out, v);
    return Out;
}

} // namespace

// Drawn: the ellipse in its colour on white ground, as other programs show
// a metafile. Without its renderer library a metafile is refused on every
// load road with the component named, never drawn as a black picture.
TEST_F(PictureLoader, MetafilesDrawOnWhiteOrAreRefusedWithTheMissingComponent)
{
    WriteBytes(Path("e.wmf"), BlueEllipseWmf());
    WriteBytes(Path("e.emf"), EmptyEmf());
    {
        TBitmap B;
        ASSERT_TRUE(LoadPictureFile(B, Path("e.wmf"), 1));
        const int W = B.Width(), H = B.Height();
        ASSERT_GT(W, 40);
        const uint8_t *Centre = B.ScanLine(H / 2) + W / 2 * 3, *Corner = B.ScanLine(1) + 3;
        EXPECT_EQ(QColor(Centre[2], Centre[1], Centre[0]), QColor(0, 0, 255));
        EXPECT_EQ(QColor(Corner[2], Corner[1], Corner[0]), QColor(255, 255, 255));
        EXPECT_TRUE(B.LoadFacts.Refusal.isEmpty());
        EXPECT_TRUE(PictureSizeRefusal(Path("e.wmf")).isEmpty());
    }
    const struct {
        const char *File;
        std::initializer_list<const char *> Held;
        const char *Said;
    } Cases[] = {
        {"e.wmf", {"libwmf-0.2.so.7"}, "无法显示WMF图元文件：缺少组件 libwmf-0.2（libwmf-0.2.so.7），请安装后再试。"},
        {"e.wmf", {"libwmflite-0.2.so.7", "libwmf-0.2.so.7"},
         "无法显示WMF图元文件：缺少组件 libwmflite-0.2（libwmflite-0.2.so.7），请安装后再试。"},
        {"e.emf", {"libemf2svg.so.1"}, "无法显示EMF图元文件：缺少组件 libemf2svg（libemf2svg.so.1），请安装后再试。"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Said);
        const THeldLibrary Held(Case.Held);
        const QString Said = QString::fromUtf8(Case.Said);
        TBitmap B;
        int Index = 0, Count = 1;
        EXPECT_FALSE(LoadPictureFrame(B, Path(Case.File), Index, Count, 1));
        EXPECT_EQ(B.Width(), 0);
        EXPECT_EQ(PictureLoadFailureText(B.LoadFacts), Said);
        EXPECT_EQ(PictureSizeRefusal(Path(Case.File)), Said);
        TBitmap Alpha;
        EXPECT_FALSE(LoadPictureWithAlpha(Alpha, Path(Case.File)));
        TPixKitIO IO;
        EXPECT_THROW(IO.LoadFromFile(Path(Case.File)), EInvalidGraphic);
    }
}

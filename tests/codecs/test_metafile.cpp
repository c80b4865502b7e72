// Metafile import: sizes, the size limit, the alpha rendering on the key
// colour, the format code, by file and through the dispatcher.
#include "codecs/pixkitio.h"

#include "platform/graphics/Metafile.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TRecordBytes {
    QByteArray Data;
    void U16(int v) { Data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
    void U32(uint32_t v)
    {
        U16(int(v & 0xFFFF));
        U16(int(v >> 16));
    }
};

// A placeable WMF of W x H pixels at 96 DPI whose only drawing is a solid
// rectangle in Colour (0x00BBGGRR), outlined in the same colour by a pen of
// PenWidth (none for 0).
QByteArray MakeWmf(int W, int H, int Left, int Top, int Right, int Bottom, uint32_t Colour, int PenWidth = 0)
{
    TRecordBytes Records;
    auto Record = [&](int Function, std::initializer_list<int> Words) {
        Records.U32(uint32_t(3 + Words.size()));
        Records.U16(Function);
        for (int w : Words)
            Records.U16(w);
    };
    Record(0x020B, {0, 0});                                                     // SETWINDOWORG
    Record(0x020C, {H, W});                                                     // SETWINDOWEXT
    Record(0x02FC, {0, int(Colour & 0xFFFF), int(Colour >> 16), 0});           // CREATEBRUSHINDIRECT
    Record(0x012D, {0});                                                        // SELECTOBJECT
    Record(0x02FA, {PenWidth ? 0 : 5, PenWidth, 0, int(Colour & 0xFFFF), int(Colour >> 16)}); // CREATEPENINDIRECT
    Record(0x012D, {1});                                                        // SELECTOBJECT
    Record(0x041B, {Bottom, Right, Top, Left});                                 // RECTANGLE
    Record(0x0000, {});                                                         // EOF
    TRecordBytes Out;
    // placeable header
    Out.U32(0x9AC6CDD7u);
    Out.U16(0);
    const int Header[] = {0, 0, W, H, 96};
    for (int v : Header)
        Out.U16(v);
    Out.U32(0);
    uint16_t Sum = 0;
    for (int i = 0; i < 20; i += 2)
        Sum ^= uint16_t(uint8_t(Out.Data[i]) | uint8_t(Out.Data[i + 1]) << 8);
    Out.U16(Sum);
    // standard header
    Out.U16(1);
    Out.U16(9);
    Out.U16(0x0300);
    Out.U32(uint32_t(9 + Records.Data.size() / 2));
    Out.U16(2);
    Out.U32(8);
    Out.U16(0);
    Out.Data += Records.Data;
    return Out.Data;
}

// An EMF of W x H pixels (frame at 96 DPI) with one solid rectangle.
QByteArray MakeEmf(int W, int H, int Left, int Top, int Right, int Bottom, uint32_t Colour)
{
    TRecordBytes Body;
    auto Rect4 = [](TRecordBytes &To, int l, int t, int r, int b) {
        To.U32(uint32_t(l));
        To.U32(uint32_t(t));
        To.U32(uint32_t(r));
        To.U32(uint32_t(b));
    };
    Body.U32(39); Body.U32(24); Body.U32(1); Body.U32(0); Body.U32(Colour); Body.U32(0); // CREATEBRUSHINDIRECT
    Body.U32(37); Body.U32(12); Body.U32(1);                                           // SELECTOBJECT brush
    Body.U32(37); Body.U32(12); Body.U32(0x80000008u);                                 // SELECTOBJECT null pen
    Body.U32(43); Body.U32(24); Rect4(Body, Left, Top, Right, Bottom);                       // RECTANGLE
    Body.U32(14); Body.U32(20); Body.U32(0); Body.U32(16); Body.U32(20);               // EOF
    const int HeaderSize = 108;
    TRecordBytes Out;
    Out.U32(1);
    Out.U32(HeaderSize);
    Rect4(Out, 0, 0, W - 1, H - 1);                                                    // bounds
    Rect4(Out, 0, 0, int(W * 2540.0 / 96 + 0.5), int(H * 2540.0 / 96 + 0.5));             // frame, 0.01 mm
    Out.U32(0x464D4520u);
    Out.U32(0x10000);
    Out.U32(uint32_t(HeaderSize + Body.Data.size()));
    Out.U32(6);
    Out.U16(2);
    Out.U16(0);
    Out.U32(0); Out.U32(0); Out.U32(0);                 // description, palette
    Out.U32(uint32_t(W)); Out.U32(uint32_t(H));         // device pixels
    Out.U32(uint32_t(W * 254 / 960)); Out.U32(uint32_t(H * 254 / 960)); // device millimetres
    Out.U32(0); Out.U32(0); Out.U32(0);                 // pixel format, OpenGL
    Out.U32(uint32_t(W * 254000 / 960)); Out.U32(uint32_t(H * 254000 / 960)); // micrometres
    Out.Data += Body.Data;
    return Out.Data;
}

class Metafiles : public ::testing::TestWithParam<bool> { // parameter: enhanced
protected:
    QTemporaryDir Dir;
    TPixKitIO IO;
    int Finished = 0;

    void SetUp() override { IO.OnFinishWork = [this](TPixKitIO *) { ++Finished; }; }
    QString Write(const QByteArray &Data, const char *Name)
    {
        const QString Path = Dir.filePath(QString::fromLatin1(Name));
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
        return Path;
    }
    // 1000 x 500 with a red rectangle in the middle quarter.
    QByteArray Sample(int W = 1000, int H = 500)
    {
        return GetParam() ? MakeEmf(W, H, W / 4, H / 4, W * 3 / 4, H * 3 / 4, 0x0000FF)
                          : MakeWmf(W, H, W / 4, H / 4, W * 3 / 4, H * 3 / 4, 0x0000FF);
    }
    int Code() const { return GetParam() ? fcEmf : fcWmf; }
};

} // namespace

TEST_P(Metafiles, SizesFollowTheRequest)
{
    const QString File = Write(Sample(), "a.bin"); // the kind comes from the content
    struct Case {
        int W, H, ExpectW, ExpectH;
    };
    const Case Cases[] = {{-1, -1, 1000, 500}, {200, -1, 200, 100}, {-1, 50, 100, 50}, {30, 40, 30, 40}};
    for (const Case &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.W << "," << c.H);
        IO.RenderMetafile(File, c.W, c.H, false);
        ASSERT_FALSE(IO.Aborting);
        const TPxBitmap &B = *IO.PxBitmap();
        EXPECT_EQ(B.Width(), c.ExpectW);
        EXPECT_EQ(B.Height(), c.ExpectH);
        EXPECT_EQ(B.PixelFormat(), px24RGB);
        EXPECT_EQ(IO.Params().FileType, Code());
        EXPECT_EQ(IO.Params().DpiX, 300);
        EXPECT_EQ(IO.Params().DpiY, 300);
        EXPECT_EQ(IO.Params().FileName, File);
    }
    // the rectangle is red, the rest the background
    IO.BackgroundColor = 0x00FF00; // green
    IO.RenderMetafile(File, -1, -1, false);
    EXPECT_EQ(IO.PxBitmap()->GetPixelRGB(500, 250), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(IO.PxBitmap()->GetPixelRGB(10, 10), (TPxRGB{0, 255, 0}));
    EXPECT_FALSE(IO.PxBitmap()->HasAlphaChannel());
}

TEST_P(Metafiles, AlphaMarksWhatIsNotPainted)
{
    IO.RenderMetafile(Write(Sample(), "a.mf"), -1, -1, true);
    ASSERT_FALSE(IO.Aborting);
    ASSERT_TRUE(IO.PxBitmap()->HasAlphaChannel());
    TPxBitmap &Alpha = IO.PxBitmap()->AlphaChannel();
    EXPECT_EQ(Alpha.ScanLine(250)[500], 255);
    EXPECT_EQ(Alpha.ScanLine(5)[5], 0);
    EXPECT_EQ(Alpha.ScanLine(495)[995], 0);
    EXPECT_FALSE(Alpha.Full);

    // A rectangle in the key colour itself counts as unpainted.
    const QByteArray Keyed = GetParam() ? MakeEmf(100, 100, 0, 0, 100, 100, 0x010203)
                                        : MakeWmf(100, 100, 0, 0, 100, 100, 0x010203);
    IO.RenderMetafile(Write(Keyed, "k.mf"), -1, -1, true);
    EXPECT_EQ(IO.PxBitmap()->AlphaChannel().ScanLine(50)[50], 0);
}

TEST_P(Metafiles, LongSideIsHeldTo8000)
{
    struct Case {
        int W, H, ExpectW, ExpectH;
    };
    const Case Cases[] = {{20000, 10000, 8000, 4000}, {10000, 20000, 4000, 8000}};
    for (const Case &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        TMetafile M;
        M.LoadFromBytes(Sample(200, 100));
        M.SetWidth(c.W);
        M.SetHeight(c.H);
        IO.RenderMetafile(M, -1, -1, false);
        EXPECT_EQ(IO.PxBitmap()->Width(), c.ExpectW);
        EXPECT_EQ(IO.PxBitmap()->Height(), c.ExpectH);
        EXPECT_EQ(M.Width(), c.ExpectW); // the object keeps its new size
    }
}

TEST_P(Metafiles, NothingToDrawLeavesTheTarget)
{
    IO.PxBitmap()->Allocate(7, 7, px24RGB);
    IO.Params().FileType = 42;
    IO.Params().TgaImageName = "kept";
    TMetafile M;
    M.LoadFromBytes(Sample());
    IO.RenderMetafile(M, 0, 100, false); // a zero size returns at once
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.Params().TgaImageName, "kept");
    M.SetHeight(0);
    IO.RenderMetafile(M, 100, -1, false); // the height cannot be computed
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->Width(), 7);
    EXPECT_TRUE(IO.Params().TgaImageName.empty()); // the file information was reset
}

TEST_P(Metafiles, DispatcherLoadsThemByExtension)
{
    const QString File = Write(Sample(), GetParam() ? "x.emf" : "x.wmf");
    IO.LoadFromFile(File);
    ASSERT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->Width(), 1000);
    EXPECT_EQ(IO.Params().FileType, Code());
    EXPECT_EQ(Finished, 1);
    EXPECT_TRUE(IO.PxBitmap()->HasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(WmfAndEmf, Metafiles, ::testing::Values(false, true),
                         [](const auto &Info) { return Info.param ? "Emf" : "Wmf"; });

TEST(Metafile, RefusesWhatIsNoMetafile)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("junk.wmf");
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QByteArray(64, 'j'));
    F.close();
    TPixKitIO IO;
    int Finished = 0;
    IO.OnFinishWork = [&](TPixKitIO *) { ++Finished; };
    EXPECT_THROW(IO.LoadFromFile(Path), EInvalidGraphic);
    EXPECT_EQ(Finished, 1);
    EXPECT_THROW(IO.RenderMetafile(Dir.filePath("none.emf"), -1, -1, false), EInvalidGraphic);
}

// Without the placeable header the drawing's own extent (here the 100 x 50
// rectangle) gives the size and fills the target.
TEST(Metafile, PlainWmfTakesItsSizeFromItsDrawing)
{
    const QByteArray Plain = MakeWmf(200, 100, 50, 25, 150, 75, 0x0000FF).mid(22);
    TMetafile M;
    M.LoadFromBytes(Plain);
    EXPECT_FALSE(M.Enhanced());
    ASSERT_GT(M.Height(), 0);
    EXPECT_NEAR(double(M.Width()) / M.Height(), 2.0, 0.05);
    QImage Image(40, 20, QImage::Format_ARGB32);
    Image.fill(Qt::green);
    {
        QPainter Painter(&Image);
        M.Draw(Painter, Image.rect());
    }
    for (const auto &[X, Y] : {std::pair{1, 1}, {20, 10}, {38, 18}})
        EXPECT_EQ(Image.pixel(X, Y), qRgb(255, 0, 0)) << X << "," << Y;
}

// A pen far wider than the drawing (16385 units on 80 x 60) paints all of
// it, in the time an ordinary pen takes.
TEST(Metafile, PenWiderThanTheDrawingCoversIt)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("wide.wmf");
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(MakeWmf(80, 60, 30, 20, 50, 40, 0x0000FF, 16385));
    F.close();
    TPixKitIO IO;
    IO.BackgroundColor = 0x00FF00;
    IO.RenderMetafile(Path, 32, 24, false);
    ASSERT_FALSE(IO.Aborting);
    for (const auto &[X, Y] : {std::pair{0, 0}, {31, 0}, {0, 23}, {31, 23}, {16, 12}})
        EXPECT_EQ(IO.PxBitmap()->GetPixelRGB(X, Y), (TPxRGB{0, 0, 255})) << X << "," << Y;
}

// A plain WMF whose only drawing is an ellipse filled with Colour (0x00BBGGRR)
// on a 200 x 100 window, 10 units in from each side.
QByteArray EllipseWmf(uint32_t Colour)
{
    TRecordBytes Records;
    auto Record = [&](int Function, std::initializer_list<int> Words) {
        Records.U32(uint32_t(3 + Words.size()));
        Records.U16(Function);
        for (int w : Words)
            Records.U16(w);
    };
    Record(0x020B, {0, 0});                                                // SETWINDOWORG
    Record(0x020C, {100, 200});                                            // SETWINDOWEXT
    Record(0x02FC, {0, int(Colour & 0xFFFF), int(Colour >> 16), 0});      // CREATEBRUSHINDIRECT
    Record(0x012D, {0});                                                   // SELECTOBJECT
    Record(0x0418, {90, 190, 10, 10});                                     // ELLIPSE
    Record(0x0000, {});                                                    // EOF
    TRecordBytes Out;
    Out.U16(1);
    Out.U16(9);
    Out.U16(0x0300);
    Out.U32(uint32_t(9 + Records.Data.size() / 2));
    Out.U16(1);
    Out.U32(8);
    Out.U16(0);
    Out.Data += Records.Data;
    return Out.Data;
}

// The raster renderer leaves an ellipse unfilled: it is drawn in its own
// colour all the same, on the ground it leaves.
TEST(Metafile, EllipseIsFilledWithItsColour)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("e.wmf");
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(EllipseWmf(0xFF0000)); // blue
    F.close();
    TPixKitIO IO;
    IO.BackgroundColor = 0x00FF00;
    IO.RenderMetafile(Path, -1, -1, false);
    ASSERT_FALSE(IO.Aborting);
    const TPxBitmap &B = *IO.PxBitmap();
    ASSERT_GT(B.Width(), 40);
    const int W = B.Width(), H = B.Height();
    for (const auto &[X, Y] : {std::pair{W / 2, H / 2}, {W / 4, H / 2}, {W / 2, H / 4}, {W * 3 / 4, H * 2 / 3}})
        EXPECT_EQ(B.GetPixelRGB(X, Y), (TPxRGB{255, 0, 0})) << X << "," << Y;
    for (const auto &[X, Y] : {std::pair{1, 1}, {W - 2, 1}, {1, H - 2}, {W - 2, H - 2}})
        EXPECT_EQ(B.GetPixelRGB(X, Y), (TPxRGB{0, 255, 0})) << X << "," << Y;
}

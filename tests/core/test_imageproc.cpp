#include "core/uZyImage.h"
#include "core/uZyImageProc.h"
#include "core/uZyScannerSane.h"
#include "codecs/pxformats.h"
#include "tests/common/TestBitmaps.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

namespace {

using testbitmaps::FillSolid;

const uint8_t *Pixel(TBitmap &B, int X, int Y) { return B.ScanLine(Y) + X * 3; }

// Runs a tool and returns its standard output; fails the test when the tool
// is missing or reports an error.
QString RunTool(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.start(Program, Args);
    EXPECT_TRUE(P.waitForFinished(60000)) << Program.toStdString() << " did not run";
    EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P.exitCode(), 0) << Program.toStdString() << ": " << P.readAllStandardError().toStdString();
    return QString::fromUtf8(P.readAllStandardOutput()).trimmed();
}

} // namespace

// A picture this program put on the clipboard (an image object, as the QQ share
// leaves it) pastes at its own size; a clipboard without a picture is a
// failure that leaves the bitmap and the clipboard alone.
TEST(ViewOperations, PasteFromClipboard)
{
    PxCodecStartup();
    QClipboard *Clipboard = QGuiApplication::clipboard();
    TZyImageProc Proc;
    TBitmap Pasted;
    QImage Image(3, 2, QImage::Format_ARGB32);
    Image.fill(QColor(255, 0, 0));
    Clipboard->setImage(Image);
    ASSERT_TRUE(Proc.PasteFromClipboard(Pasted));
    ASSERT_EQ(Pasted.Width(), 3);
    ASSERT_EQ(Pasted.Height(), 2);
    EXPECT_EQ(QColor::fromRgb(Pasted.ToQImage().pixel(1, 1)), QColor(255, 0, 0));

    for (const char *Type : {"text/plain", "image/png"}) {
        auto *Data = new QMimeData;
        Data->setData(QString::fromLatin1(Type), QByteArray("not a picture"));
        Clipboard->setMimeData(Data);
        FillSolid(Pasted, 5, 4, 0, 255, 0);
        EXPECT_FALSE(Proc.PasteFromClipboard(Pasted)) << Type;
        EXPECT_EQ(Pasted.Width(), 5) << Type;
        EXPECT_EQ(Pixel(Pasted, 0, 0)[1], 255) << Type;
        EXPECT_EQ(Clipboard->mimeData()->data(QString::fromLatin1(Type)), QByteArray("not a picture")) << Type;
    }
    Clipboard->clear();
}

TEST(ViewOperations, InnerRectangleLiesInsideTheTurnedPicture)
{
    for (double Angle : {10.0, -10.0, 3.0, 100.0, 200.0, 280.0, 44.0, 60.0}) {
        TBitmap Source;
        FillSolid(Source, 400, 300, 255, 255, 255);
        TBitmap Turned;
        RotateBitmapNearest(Source, Turned, clBlack, Angle);
        const QRect R = InnerRectOfRotated(Turned.Width(), Turned.Height(), 400, 300, Angle);
        ASSERT_FALSE(R.isEmpty()) << Angle;
        EXPECT_GT(R.left(), 0) << Angle;
        EXPECT_GT(R.top(), 0) << Angle;
        // Every pixel of the rectangle but its outermost ring is picture.
        int Black = 0;
        for (int Y = R.top() + 1; Y < R.bottom(); ++Y)
            for (int X = R.left() + 1; X < R.right(); ++X)
                Black += Pixel(Turned, X, Y)[0] == 0;
        EXPECT_EQ(Black, 0) << Angle;
        const double Rad = std::abs(std::fmod(Angle, 90.0)) * M_PI / 180;
        EXPECT_GT(R.width() * R.height(), 0.55 * 400 * 300 * std::cos(Rad) * std::cos(Rad)) << Angle;
    }
    for (double Angle : {0.0, 90.0, -90.0, 180.0, 270.0, 360.0})
        EXPECT_EQ(InnerRectOfRotated(500, 420, 400, 300, Angle), QRect(0, 0, 500, 420)) << Angle;
}

TEST(ViewOperations, CropToInnerRect)
{
    TZyImageProc Proc;
    TBitmap B;
    FillSolid(B, 300, 400, 10, 20, 30);
    Proc.CropToInnerRect(B, 400, 300, 90);
    EXPECT_EQ(B.Width(), 300);
    EXPECT_EQ(B.Height(), 400);

    TBitmap Source;
    FillSolid(Source, 400, 300, 255, 255, 255);
    TBitmap Turned;
    RotateBitmapNearest(Source, Turned, clBlack, 10);
    const QRect R = InnerRectOfRotated(Turned.Width(), Turned.Height(), 400, 300, 10);
    Proc.CropToInnerRect(Turned, 400, 300, 10);
    EXPECT_EQ(Turned.Width(), R.width());
    EXPECT_EQ(Turned.Height(), R.height());
    EXPECT_EQ(Pixel(Turned, Turned.Width() / 2, 2)[0], 255);
}

TEST(ViewOperations, AutoStraightenTurnsASkewedPage)
{
    // Dark lines tilted by about 4 degrees on white.
    TBitmap Page;
    FillSolid(Page, 600, 400, 255, 255, 255);
    TCanvas &C = Page.Canvas();
    C.Pen.Color = clBlack;
    C.Pen.Width = 3;
    for (int Y = 40; Y < 360; Y += 30) {
        C.MoveTo(40, Y);
        C.LineTo(560, Y + 36);
    }
    C.FreeContext();
    TZyImageProc Proc;
    struct TGauge : TZyProgressGauge {
        std::vector<int> Steps;
        bool Shown = false;
        void Show() override { Shown = true; }
        void Hide() override { Shown = false; }
        void SetPosition(int P) override { Steps.push_back(P); }
    } Gauge;
    TBitmap Straightened;
    Straightened.Assign(Page);
    EXPECT_EQ(Proc.AutoStraightenWithGauge(Straightened, false, &Gauge), 1);
    EXPECT_GT(Straightened.Width(), 600);
    EXPECT_EQ(Gauge.Steps, (std::vector<int>{0, 10, 40, 90, 100}));
    EXPECT_FALSE(Gauge.Shown);

    TBitmap Cropped;
    Cropped.Assign(Page);
    EXPECT_EQ(Proc.AutoStraighten(Cropped, true), 1);
    EXPECT_LT(Cropped.Width(), Straightened.Width());
    EXPECT_LT(Cropped.Height(), Straightened.Height());
    EXPECT_EQ(Proc.ViewBitmap().Width(), 1); // the work bitmap is empty again

    // A page without lines: the detector's "no line" answer (-90) is no
    // skew, so nothing is turned or cropped.
    TBitmap Blank;
    FillSolid(Blank, 300, 200, 255, 255, 255);
    EXPECT_EQ(Proc.AutoStraighten(Blank, true), 0);
    EXPECT_EQ(Blank.Width(), 300);
    EXPECT_EQ(Blank.Height(), 200);
}

// A straight picture stays as it is: level lines of text, and a photo-like
// picture of level and upright edges, are neither turned nor given edges.
TEST(ViewOperations, AutoStraightenLeavesAStraightPicture)
{
    TBitmap Text, Blocks;
    FillSolid(Text, 600, 400, 255, 255, 255);
    {
        TCanvas &C = Text.Canvas();
        C.Pen.Color = clBlack;
        C.Pen.Width = 3;
        for (int Y = 40; Y < 360; Y += 30) {
            C.MoveTo(40, Y);
            C.LineTo(560, Y);
        }
        C.FreeContext();
    }
    FillSolid(Blocks, 640, 480, 200, 220, 240);
    {
        TCanvas &C = Blocks.Canvas();
        C.Brush.Style = bsSolid;
        const TColor Colours[] = {clNavy, clMaroon, clGreen, clOlive};
        for (int I = 0; I < 4; ++I) {
            C.Brush.Color = Colours[I];
            C.FillRect(QRect(60 + I * 140, 80 + (I % 2) * 60, 90, 250 - (I % 2) * 60));
        }
        C.FreeContext();
    }
    for (TBitmap *Picture : {&Text, &Blocks}) {
        const QImage Before = Picture->ToQImage();
        TZyImageProc Proc;
        EXPECT_EQ(Proc.AutoStraighten(*Picture, false), 0) << Before.width();
        EXPECT_EQ(Picture->ToQImage(), Before) << Before.width();
    }
}

// A picture without a straight line, whose measure peaks at the edge of the
// search: a grey ramp, down and across, keeps its pixels and its size.
TEST(ViewOperations, AutoStraightenLeavesAPictureWithoutLines)
{
    for (const bool Down : {true, false}) {
        TBitmap Ramp;
        FillSolid(Ramp, 64, 256, 0, 0, 0);
        for (int Y = 0; Y < 256; ++Y)
            for (int X = 0; X < 64; ++X) {
                uint8_t *P = Ramp.ScanLine(Y) + X * 3;
                P[0] = P[1] = P[2] = uint8_t(Down ? Y : X * 255 / 63);
            }
        const QImage Before = Ramp.ToQImage();
        TZyImageProc Proc;
        Proc.LoadGraphic(Ramp);
        EXPECT_EQ(Proc.DetectSkewAngle(), 0.0) << Down;
        EXPECT_EQ(Proc.AutoStraighten(Ramp, false), 0) << Down;
        EXPECT_EQ(Ramp.ToQImage(), Before) << Down;
    }
}

TEST(ViewOperations, RedEyeInEllipse)
{
    TBitmap B;
    FillSolid(B, 40, 40, 50, 50, 200); // red
    for (int X = 0; X < 40; ++X) {
        uint8_t *P = B.ScanLine(20) + X * 3;
        P[0] = P[1] = P[2] = 250; // a bright row
    }
    TZyImageProc Proc;
    Proc.ReduceRedEyeInEllipse(B, QRect(10, 10, 20, 20), clBlack);
    EXPECT_EQ(Pixel(B, 20, 15)[2], 180); // red inside loses 20
    EXPECT_EQ(Pixel(B, 20, 15)[1], 50);
    EXPECT_EQ(Pixel(B, 20, 20)[0], 0); // bright inside goes to the reference
    EXPECT_EQ(Pixel(B, 11, 11)[2], 200); // the ellipse's corner is untouched
    EXPECT_EQ(Pixel(B, 5, 20)[0], 250);  // outside the rectangle
    // A rectangle reaching past the picture touches only what exists.
    Proc.ReduceRedEyeInEllipse(B, QRect(30, 30, 40, 40), clBlack);
    EXPECT_LT(Pixel(B, 39, 39)[2], 200);
}

TEST(ViewOperations, MildEqualisationAndResizeKeepAlpha)
{
    TBitmap B;
    FillSolid(B, 64, 64, 0, 0, 0);
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 64; ++X) {
            uint8_t *P = B.ScanLine(Y) + X * 3;
            P[0] = P[1] = P[2] = uint8_t(100 + (X + Y) / 4);
        }
    TBitmap Full;
    Full.Assign(B);
    TZyImageProc Proc;
    Proc.AutoEqualize(Full);
    TBitmap Mild;
    Mild.Assign(B);
    Proc.MildAutoEqualize(Mild);
    bool Moved = false;
    for (int Y = 0; Y < 64; Y += 7)
        for (int X = 0; X < 64; X += 5)
            for (int Ch = 0; Ch < 3; ++Ch) {
                const int Old = Pixel(B, X, Y)[Ch], Eq = Pixel(Full, X, Y)[Ch];
                EXPECT_EQ(Pixel(Mild, X, Y)[Ch], (7 * Old + Eq) >> 3);
                Moved |= Eq != Old;
            }
    EXPECT_TRUE(Moved);

    TBitmap A;
    A.SetPixelFormat(pf32bit);
    A.SetSize(40, 20);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 40; ++X) {
            uint8_t *P = A.ScanLine(Y) + X * 4;
            P[0] = P[1] = P[2] = 128;
            P[3] = X < 20 ? 0 : 255;
        }
    Proc.ResizeKeepAlpha(A, 80, 40);
    ASSERT_EQ(A.PixelFormat(), pf32bit);
    EXPECT_EQ(A.Width(), 80);
    EXPECT_EQ(A.ScanLine(20)[5 * 4 + 3], 0);
    EXPECT_EQ(A.ScanLine(20)[75 * 4 + 3], 255);
}

// The contrast stretch between the grey bounds: a flat picture stays; a
// narrow grey gradient goes through the equalisation between its own bounds.
TEST(ViewOperations, AutoLevelsOnFlatAndNarrowPictures)
{
    TZyImageProc Proc;
    TBitmap Flat;
    FillSolid(Flat, 20, 20, 150, 120, 90);
    Proc.AutoLevels(Flat);
    EXPECT_EQ(Pixel(Flat, 7, 7)[0], 150);
    EXPECT_EQ(Pixel(Flat, 7, 7)[1], 120);
    EXPECT_EQ(Pixel(Flat, 7, 7)[2], 90);

    // Grey 110..117 over 64 columns: bounds 110 and 117; the first table makes
    // t = Round((v - 110) / 145 x 255), which reaches 12 at 117, and the second
    // Round(t / 12 x 255): the stretch runs from black to white.
    TBitmap Narrow;
    FillSolid(Narrow, 64, 8, 0, 0, 0);
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 64; ++X) {
            uint8_t *P = Narrow.ScanLine(Y) + X * 3;
            P[0] = P[1] = P[2] = uint8_t(110 + X / 8);
        }
    Proc.AutoLevels(Narrow);
    Narrow.SetPixelFormat(pf24bit);
    const int Stretched[8] = {0, 42, 85, 106, 149, 191, 234, 255};
    for (int X = 0; X < 64; ++X)
        for (int C = 0; C < 3; ++C)
            EXPECT_EQ(Pixel(Narrow, X, 3)[C], Stretched[X / 8]) << X;
}

TEST(ViewOperations, RotateKeepsSourceAndGrows)
{
    TBitmap Src;
    FillSolid(Src, 100, 50, 0, 0, 255);
    TBitmap Dest;
    TZyImageProc Proc;
    Proc.RotateInto(Src, Dest, 30, clWhite, 2);
    EXPECT_EQ(Src.Width(), 100);
    EXPECT_GT(Dest.Width(), 100);
    EXPECT_GT(Dest.Height(), 50);
    EXPECT_EQ(Pixel(Dest, 0, 0)[0], 255); // white corner
    Proc.Rotate(Src, clWhite, 90, 0);
    EXPECT_EQ(Src.Width(), 50);
    EXPECT_EQ(Src.Height(), 100);
}

// Wave is reached through the table: by default it runs the component's wave,
// emptied it changes nothing, replaced it gets the documented arguments.
TEST(ViewOperations, OperationTable)
{
    TZyProcOperations Saved = ZyProcOperations();
    TZyImageProc Proc;
    TBitmap B;
    FillSolid(B, 30, 20, 1, 2, 3);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 30; ++X)
            B.ScanLine(Y)[X * 3] = uint8_t(X * 8);
    Proc.Wave(B, 5, 6, 0, false);
    int Moved = 0;
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 30; ++X)
            Moved += Pixel(B, X, Y)[0] != X * 8;
    EXPECT_GT(Moved, 100);
    ZyProcOperations() = {};
    FillSolid(B, 30, 20, 1, 2, 3);
    Proc.Wave(B, 5, 6, 7, true);
    EXPECT_EQ(Pixel(B, 0, 0)[2], 3);

    std::vector<std::string> Calls;
    ZyProcOperations().Wave = [&](TPixKitProc &P, int A, int L, int Ph, bool R) {
        Calls.push_back("wave" + std::to_string(A) + "," + std::to_string(L) + "," + std::to_string(Ph) + "," +
                        std::to_string(R));
        P.WorkBitmap()->Fill(TPxRGB{9, 9, 9});
    };
    Proc.Wave(B, 5, 6, 7, true);
    EXPECT_EQ(Pixel(B, 0, 0)[0], 9);
    EXPECT_EQ(Calls, (std::vector<std::string>{"wave5,6,7,1"}));
    ZyProcOperations() = Saved;
}

// The wrappers run the component's own operations.
TEST(ViewOperations, ComponentOperations)
{
    TZyImageProc Proc;
    TBitmap B;
    FillSolid(B, 30, 20, 0, 0, 255);
    Proc.RemoveRedEyes(B);
    EXPECT_EQ(Pixel(B, 4, 4)[2], 0); // pure red turns black

    FillSolid(B, 30, 20, 100, 100, 100);
    Proc.BumpMap(B, -1, -1, 0, clWhite);
    EXPECT_EQ(Pixel(B, 15, 10)[1], 253); // the light's centre
    EXPECT_EQ(Pixel(B, 0, 0)[1], 0);     // beyond its reach

    FillSolid(B, 30, 20, 50, 60, 70);
    EXPECT_TRUE(Proc.AutoEnhance(B, 6)); // Sobel of a flat picture
    EXPECT_EQ(B.Width(), 30);
    EXPECT_EQ(B.ScanLine(10)[10 * (B.PixelFormat() == pf8bit ? 1 : 3)], 0);

    FillSolid(B, 30, 20, 10, 20, 30);
    EXPECT_TRUE(Proc.AutoEnhance(B, 3)); // grey world: every channel to the largest mean
    EXPECT_EQ(Pixel(B, 3, 3)[0], 30);
    EXPECT_EQ(Pixel(B, 3, 3)[1], 30);

    FillSolid(B, 30, 20, 10, 20, 30);
    Proc.AddSoftShadow(B, 3, 2.0, 3, clBlack);
    EXPECT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_EQ(B.Width(), 30 + 2 * 3 + 6); // grows by 2 x offset + 3 x radius
    EXPECT_EQ(B.ScanLine(0)[3], 0);      // the new corner stays transparent
}

TEST(ViewOperations, ScannerThroughSane)
{
    // SANE reads its configuration from this folder only: first its test
    // backend, then no backend at all.
    QTemporaryDir Dir;
    qputenv("SANE_CONFIG_DIR", Dir.path().toLocal8Bit());
    auto Backends = [&](const char *Text) {
        QFile F(Dir.filePath("dll.conf"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text);
    };
    // SANE's test backend keeps a buffer it never frees (tests/lsan.supp names
    // it); kept loaded here so the leak checker can still name its frames.
    // Its folder is found by the loader: "sane/" beside libsane itself.
    void *Sane1 = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Sane1, nullptr) << "libsane1 is needed";
    link_map *Map = nullptr;
    ASSERT_EQ(dlinfo(Sane1, RTLD_DI_LINKMAP, &Map), 0);
    const QByteArray Backend = QFileInfo(QFile::decodeName(Map->l_name)).canonicalPath().toLocal8Bit() +
                               "/sane/libsane-test.so.1";
    EXPECT_NE(dlopen(Backend.constData(), RTLD_NOW | RTLD_NODELETE), nullptr) << Backend.constData();
    TZySaneScanner Sane;
    SetZyScannerSource(&Sane);
    TZyImageProc Proc;
    TBitmap B;
    Backends("test\n");
    {
        QFile F(Dir.filePath("test.conf"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("mode Color\ndepth 8\nresolution 50.0\ntest-picture \"Solid black\"\n"
                "tl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n");
    }
    // The count is asked of SANE once, on a thread; a menu never waits for it.
    Proc.GetScannerCount();
    Sane.WaitForCount();
    EXPECT_GE(Proc.GetScannerCount(), 1);
    EXPECT_TRUE(Proc.ScannerUnavailable().isEmpty());
    // Every later opening of a menu answers what is known: SANE is not asked
    // again (it would now list nothing).
    Backends("");
    for (int Opening = 0; Opening < 40; ++Opening)
        ASSERT_GE(Proc.GetScannerCount(), 1) << Opening;
    // A scan reads the list afresh.
    EXPECT_EQ(Proc.AcquireFromScanner(B), 2);
    EXPECT_EQ(Proc.GetScannerCount(), 0);
    EXPECT_TRUE(Proc.ScannerUnavailable().isEmpty());
    // A scanner that comes later is found by the scan, and the count follows.
    Backends("test\n");
    EXPECT_EQ(Proc.GetScannerCount(), 0);
    EXPECT_EQ(Proc.AcquireFromScanner(B), 1);
    EXPECT_GE(Proc.GetScannerCount(), 1);
    EXPECT_GT(B.Width(), 10);
    EXPECT_GT(B.Height(), 10);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(Pixel(B, B.Width() / 2, B.Height() / 2)[1], 0); // the test picture is solid black
    SetZyScannerSource(nullptr);
    qunsetenv("SANE_CONFIG_DIR");
}

TEST(ViewOperations, ScannerWithoutItsLibraryNamesIt)
{
    TZySaneScanner Missing("libsane-absent.so.1");
    SetZyScannerSource(&Missing);
    TZyImageProc Proc;
    TBitmap B;
    Proc.GetScannerCount();
    Missing.WaitForCount();
    EXPECT_EQ(Proc.GetScannerCount(), 0);
    EXPECT_EQ(Proc.AcquireFromScanner(B), 2);
    EXPECT_EQ(Proc.ScannerUnavailable(),
              QStringLiteral("无法使用扫描仪：缺少组件 libsane-absent（libsane-absent.so.1），请安装后再试。"));
    SetZyScannerSource(nullptr);
}

TEST(ViewOperations, PdfOfPictures)
{
    QTemporaryDir Dir;
    auto Save = [&](const char *Name, int W, int H, uint8_t B, uint8_t G, uint8_t R) {
        TBitmap Bmp;
        FillSolid(Bmp, W, H, B, G, R);
        const QString Path = Dir.filePath(Name);
        Bmp.SaveToFile(Path);
        return Path;
    };
    const QString Pdf = Dir.filePath("album.pdf");
    // Two landscape pictures share page 1; the tall one gets page 2; the
    // missing file gets no page and is named.
    const QStringList Files = {Pdf,
                               Save("a.bmp", 600, 400, 0, 0, 255),
                               Save("b.bmp", 900, 500, 255, 0, 0),
                               Save("c.bmp", 400, 1000, 0, 255, 0),
                               Dir.filePath("missing.jpg")};
    struct TBar : TZyProgressGauge {
        int Last = -1;
        void SetPosition(int P) override { Last = P; }
    } Bar;
    TZyImageProc Proc;
    QStringList Unreadable;
    ASSERT_TRUE(Proc.CreatePDF(Files, &Bar, &Unreadable));
    EXPECT_EQ(Bar.Last, 100);
    EXPECT_EQ(Unreadable, QStringList{Files.last()});
    ASSERT_TRUE(QFile::exists(Pdf));
    RunTool("qpdf", {"--check", Pdf});
    EXPECT_EQ(RunTool("qpdf", {"--show-npages", Pdf}), "2");
    const QString Qdf = Dir.filePath("album.qdf");
    RunTool("qpdf", {"--qdf", "--object-streams=disable", Pdf, Qdf});
    QFile QdfFile(Qdf);
    ASSERT_TRUE(QdfFile.open(QIODevice::ReadOnly));
    const QByteArray Body = QdfFile.readAll();
    EXPECT_TRUE(Body.contains("Ovix PDF Creator"));

    // Page 1 rendered: red on top, blue below.
    const QString Png = Dir.filePath("page.ppm");
    RunTool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r36", "-dFirstPage=1", "-dLastPage=1",
               "-sOutputFile=" + Png, Pdf});
    QImage Page(Png);
    ASSERT_FALSE(Page.isNull());
    // The page is an A4 sheet (595 x 842 points), drawn at 36 dpi.
    EXPECT_NEAR(Page.width(), 298, 1);
    EXPECT_NEAR(Page.height(), 421, 1);
    const QRgb Top = Page.pixel(Page.width() / 2, Page.height() / 4);
    const QRgb Bottom = Page.pixel(Page.width() / 2, Page.height() * 3 / 4);
    EXPECT_GT(qRed(Top), 200);
    EXPECT_LT(qBlue(Top), 60);
    EXPECT_GT(qBlue(Bottom), 200);
    EXPECT_LT(qRed(Bottom), 60);

    EXPECT_FALSE(Proc.CreatePDF({Dir.filePath("one.pdf")}, nullptr));
    EXPECT_FALSE(QFile::exists(Dir.filePath("one.pdf")));
}

#include "quickview/ImageCC.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TBitmap> Bitmap(int W, int H)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(W, H);
    return B;
}

// A control of CW x CH showing a W x H picture.
struct TControl {
    TImageCC CC;
    TControl(int W, int H, int CW, int CH)
    {
        CC.resize(CW, CH);
        CC.SetBitmap(Bitmap(W, H));
    }
};

} // namespace

TEST(ImageCC, DisplaySizeByViewStyle)
{
    struct Case {
        TImageCCViewStyle Style;
        int W, H, CW, CH;
        double Zoom;
        QSize Expect;
    } Cases[] = {
        {ccvsBest, 100, 100, 400, 300, 1, {100, 100}},
        {ccvsFitScreen, 100, 100, 400, 300, 1, {300, 300}},
        {ccvsBest, 800, 400, 400, 300, 1, {400, 200}},
        {ccvsBest, 300, 900, 400, 300, 1, {100, 300}},
        {ccvsFitWidth, 100, 50, 400, 300, 1, {100, 50}},   // never enlarged
        {ccvsFitWidth, 800, 600, 400, 300, 1, {400, 300}},
        {ccvsFitHeight, 800, 1200, 400, 300, 1, {200, 300}},
        {ccvsFitHeight, 50, 100, 400, 300, 1, {50, 100}},
        {ccvsStretch, 10, 10, 400, 300, 1, {400, 300}},
        {ccvsFitMaxWidth, 100, 50, 400, 300, 1, {400, 200}}, // enlarged
        {ccvsFitMaxHeight, 100, 50, 400, 300, 1, {600, 300}},
        {ccvsPicSize, 1000, 10, 400, 300, 1, {1000, 10}},
        {ccvsFree, 1000, 501, 400, 300, 0.5, {500, 251}},
        {ccvsBest, 0, 100, 400, 300, 1, {}},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(CCDisplaySize(C.Style, C.W, C.H, C.CW, C.CH, C.Zoom), C.Expect)
            << C.Style << " " << C.W << "x" << C.H;
}

TEST(ImageCC, PlacementCentresAndClampsOverflow)
{
    // 100 x 100 best-fit in 400 x 300: centred, whole picture.
    int OX = 5, OY = 7;
    TCCPlacement P = CCPlace(100, 100, 400, 300, 100, 100, OX, OY);
    EXPECT_EQ(P.Dest, QRect(150, 100, 100, 100));
    EXPECT_EQ(P.Source, QRect(0, 0, 100, 100));
    EXPECT_EQ(OX, -150);
    EXPECT_EQ(OY, -100);
    // 1000 x 200 at actual size in 400 x 300: overflow in width only.
    OX = 100000;
    OY = 0;
    P = CCPlace(1000, 200, 400, 300, 1000, 200, OX, OY);
    EXPECT_EQ(OX, 600); // clamped to W x (DW - CW) / DW
    EXPECT_EQ(P.Source.left(), 600);
    EXPECT_EQ(P.Source.width(), 400);
    EXPECT_EQ(P.Dest, QRect(0, 50, 400, 200));
    OX = -20;
    P = CCPlace(1000, 200, 400, 300, 1000, 200, OX, OY);
    EXPECT_EQ(OX, 0);
    // Shown at twice the size: offsets in picture pixels.
    OX = 1000;
    OY = 0;
    P = CCPlace(500, 100, 400, 300, 1000, 200, OX, OY);
    EXPECT_EQ(OX, 300);
    EXPECT_EQ(P.Source, QRect(300, 0, 200, 100));
}

TEST(ImageCC, ZoomStepTable)
{
    struct Case {
        bool In;
        int C;
        double F;
        int Stored;
        double Expect;
    } Cases[] = {
        {true, 100, 33, 100, 1.2},   {true, 120, 33, 120, 1.5},   {false, 100, 33, 100, 0.8},
        {true, 60, 66, 60, 0.66},    {true, 66, 66, 66, 0.8},     {true, 1000, 33, 1000, 10},
        {false, 5, 33, 5, 0.05},     {false, 1000, 33, 1000, 8},  {true, 0, 33, 0, 0.1},
        {false, 80, 90, 80, 0.6},    {false, 100, 90, 100, 0.9},  {true, 350, 33, 350, 4},
        {true, 80, 90, 80, 0.9},     {true, 80, 80.2, 80, 1},     {false, 3, 33, 3, 0.05},
    };
    for (const Case &C : Cases) {
        const double Got = C.In ? CCZoomInStep(C.C, C.F, C.Stored) : CCZoomOutStep(C.C, C.F, C.Stored);
        EXPECT_NEAR(Got, C.Expect, 1e-9) << (C.In ? "in " : "out ") << C.C << " fit " << C.F;
    }
}

TEST(ImageCC, ZoomInOutThroughTheControlAndTheFitStop)
{
    // 1000 x 1000 in 660 x 900: the fit is 66 %.
    TControl T(1000, 1000, 660, 900);
    T.CC.SetZoom(0.6);
    EXPECT_EQ(T.CC.ViewStyle(), ccvsFree);
    T.CC.ZoomIn();
    EXPECT_NEAR(T.CC.GetZoom(), 0.66, 1e-9);
    T.CC.ZoomIn();
    EXPECT_NEAR(T.CC.GetZoom(), 0.8, 1e-9);
    T.CC.SetZoom(10);
    T.CC.ZoomIn();
    EXPECT_NEAR(T.CC.GetZoom(), 10, 1e-9);
    EXPECT_FALSE(T.CC.CanZoomIn());
    T.CC.SetZoom(9.98);
    EXPECT_FALSE(T.CC.CanZoomIn());
    T.CC.SetZoom(9.97);
    EXPECT_TRUE(T.CC.CanZoomIn());
    T.CC.SetZoom(0.05);
    T.CC.ZoomOut();
    EXPECT_NEAR(T.CC.GetZoom(), 0.05, 1e-9);
    EXPECT_FALSE(T.CC.CanZoomOut());
}

TEST(ImageCC, ZoomReadsRelativeToTheFullPicture)
{
    // A quarter-size copy (1000 wide) of a 4000-wide picture, fitted into 1000.
    TControl T(1000, 750, 1000, 750);
    T.CC.SetSrcImgWidth(4000);
    EXPECT_NEAR(T.CC.GetZoom(), 0.25, 1e-9);
    T.CC.SetZoom(0.5); // half of the full picture = twice the copy
    EXPECT_NEAR(T.CC.StoredZoom(), 2.0, 1e-9);
    EXPECT_EQ(T.CC.DisplaySize(), QSize(2000, 1500));

    TControl R(100, 100, 100, 100);
    R.CC.SetZoom(3.14159);
    EXPECT_DOUBLE_EQ(R.CC.GetZoom(), 3.1);
    R.CC.SetZoom(2.5);
    EXPECT_DOUBLE_EQ(R.CC.GetZoom(), 2.5);
}

TEST(ImageCC, LockDefersRefreshAndNests)
{
    TControl T(200, 100, 100, 100);
    T.CC.BeginUpdate();
    T.CC.BeginUpdate();
    T.CC.SetViewStyle(ccvsPicSize);
    T.CC.EndUpdate();
    EXPECT_TRUE(T.CC.Locked());
    T.CC.EndUpdate();
    EXPECT_FALSE(T.CC.Locked());
    T.CC.EndUpdate(); // unbalanced: nothing
    EXPECT_FALSE(T.CC.Locked());
    T.CC.BeginUpdate();
    T.CC.BeginUpdate();
    T.CC.EndUpdate(true);
    EXPECT_FALSE(T.CC.Locked());
}

TEST(ImageCC, DragScrollsOnlyAnOverflowingPicture)
{
    TControl Fits(100, 100, 400, 300);
    Fits.CC.DoMouseDown(Qt::LeftButton, false, 200, 150);
    EXPECT_EQ(Fits.CC.MouseOperate(), ccmoNone);
    Fits.CC.DoMouseMove(Qt::LeftButton, 100, 100);
    EXPECT_EQ(Fits.CC.Placement().Dest, QRect(150, 100, 100, 100));

    TControl Big(1000, 1000, 400, 300);
    Big.CC.SetViewStyle(ccvsPicSize);
    Big.CC.Placement();
    EXPECT_EQ(Big.CC.OffsX(), 0);
    Big.CC.DoMouseDown(Qt::LeftButton, false, 200, 150);
    EXPECT_EQ(Big.CC.MouseOperate(), ccmoMoving);
    Big.CC.DoMouseMove(Qt::LeftButton, 150, 120);
    EXPECT_EQ(Big.CC.OffsX(), 50);
    EXPECT_EQ(Big.CC.OffsY(), 30);
    Big.CC.DoMouseMove(Qt::NoButton, 100, 100);
    EXPECT_EQ(Big.CC.MouseOperate(), ccmoNone);
    // An offset set beyond the overflow is clamped when placed.
    Big.CC.SetOffsX(5000);
    Big.CC.Placement();
    EXPECT_EQ(Big.CC.OffsX(), 600);
}

TEST(ImageCC, PressToZoomShowsActualSizeAndReleaseRestores)
{
    // 800 x 600 shown at 50 % in 400 x 300.
    TControl T(800, 600, 400, 300);
    T.CC.SetMoveStyle(ccmsZoomInView);
    T.CC.repaint();
    ASSERT_NEAR(T.CC.StoredZoom(), 0.5, 1e-9);
    int Reloads = 0;
    T.CC.ReLoadPic = [&](TImageCC *) { ++Reloads; };
    T.CC.DoMouseDown(Qt::LeftButton, false, 100, 100);
    EXPECT_EQ(Reloads, 1);
    EXPECT_EQ(T.CC.ViewStyle(), ccvsFree);
    EXPECT_DOUBLE_EQ(T.CC.StoredZoom(), 1.0);
    // The picture point under the cursor (200, 200) stays under it.
    const TCCPlacement P = T.CC.Placement();
    EXPECT_EQ(P.Source.left() + 100, 200);
    EXPECT_EQ(P.Source.top() + 100, 200);
    T.CC.DoMouseUp(Qt::LeftButton, 100, 100);
    EXPECT_EQ(T.CC.ViewStyle(), ccvsBest);
    EXPECT_DOUBLE_EQ(T.CC.StoredZoom(), 0.5);
    // A press outside the picture does nothing.
    TControl Small(100, 100, 400, 300);
    Small.CC.SetMoveStyle(ccmsZoomInView);
    Small.CC.SetViewStyle(ccvsFree);
    Small.CC.SetZoom(0.5);
    Small.CC.DoMouseDown(Qt::LeftButton, false, 5, 5);
    EXPECT_DOUBLE_EQ(Small.CC.StoredZoom(), 0.5);
}

TEST(ImageCC, PaintsFromACacheKeptWhileTheScaleStays)
{
    TControl T(800, 600, 400, 300);
    TBitmap &B = static_cast<TBitmap &>(*T.CC.Picture().Graphic());
    for (int y = 0; y < 600; ++y) {
        uint8_t *Row = B.ScanLine(y);
        for (int x = 0; x < 800; ++x) {
            Row[x * 3] = 0;
            Row[x * 3 + 1] = x < 400 ? 0 : 255;
            Row[x * 3 + 2] = 255;
        }
    }
    T.CC.PictureChanged();
    T.CC.show();
    QImage Shot = T.CC.grab().toImage();
    EXPECT_EQ(T.CC.CacheSize(), QSize(400, 300));
    const int Builds = T.CC.CacheBuilds();
    EXPECT_GE(Builds, 1);
    EXPECT_EQ(QColor(Shot.pixel(10, 150)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(Shot.pixel(390, 150)), QColor(255, 255, 0));
    T.CC.grab();
    EXPECT_EQ(T.CC.CacheBuilds(), Builds); // same picture, same scale
    // Twice the size and more: straight from the picture, no cache.
    T.CC.SetZoom(2.5);
    T.CC.grab();
    EXPECT_EQ(T.CC.CacheBuilds(), Builds);
    T.CC.Clear();
    EXPECT_EQ(T.CC.CacheSize(), QSize(0, 0));
}

// The first paint of a start picture is a quick bilinear draft drawn straight onto
// the control, with no copy made; the filtered copy is made in the paint queued right
// after it. A picture with alpha is never drafted.
TEST(ImageCC, DraftScaleGivesWayToTheFilteredOne)
{
    for (const bool Alpha : {false, true}) {
        SCOPED_TRACE(Alpha ? "32-bit" : "24-bit");
        TControl T(800, 600, 400, 300);
        TBitmap &B = static_cast<TBitmap &>(*T.CC.Picture().Graphic());
        uint32_t Seed = 7;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800 * 3; ++x)
                B.ScanLine(y)[x] = uint8_t((Seed = Seed * 1103515245u + 12345u) >> 24);
        if (Alpha)
            B.SetPixelFormat(pf32bit);
        T.CC.PictureChanged();
        const auto Expected = [&](int Mode) {
            TBitmap Source, Out;
            Source.Assign(B);
            ResizeBitmapCC(Out, Source, 400, Mode, 300);
            return Out.ToQImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage Filtered = Expected(int(T.CC.ViewResampleFilter()));
        // The whole picture scaled bilinearly into the control.
        QImage Draft(400, 300, QImage::Format_RGB32);
        {
            QPainter Painter(&Draft);
            Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            Painter.drawImage(QRectF(0, 0, 400, 300), B.ToQImage());
        }
        ASSERT_NE(Draft, Filtered);
        T.CC.DraftNextScale();
        T.CC.show();
        const int Builds = T.CC.CacheBuilds();
        EXPECT_EQ(T.CC.grab().toImage().convertToFormat(QImage::Format_RGB32), Alpha ? Filtered : Draft);
        EXPECT_EQ(T.CC.CacheBuilds(), Builds + (Alpha ? 1 : 0));
        for (int Round = 0; Round < 3; ++Round)
            QCoreApplication::processEvents();
        EXPECT_EQ(T.CC.grab().toImage().convertToFormat(QImage::Format_RGB32), Filtered);
        EXPECT_EQ(T.CC.CacheBuilds(), Builds + 1);
    }
}

TEST(ImageCC, ResizeBitmapCCKeepsTheFormatOfTinyAndEqualSizes)
{
    // Sources under 3 pixels, targets under 3 pixels and equal sizes copy or
    // stretch plainly, in every mode, in the source's own pixel format.
    struct Case {
        int SW, SH, DW, DH;
    } const Cases[] = {{2, 2, 10, 10}, {10, 10, 2, 5}, {12, 8, 12, 8}};
    for (TPixelFormat Format : {pf8bit, pf32bit, pf1bit})
        for (const Case &C : Cases)
            for (int Mode : {0, 1, 8}) {
                TBitmap Source;
                Source.SetPixelFormat(Format);
                Source.SetSize(C.SW, C.SH);
                TBitmap Dest;
                ResizeBitmapCC(Dest, Source, C.DW, Mode, C.DH);
                EXPECT_EQ(Dest.PixelFormat(), Format) << C.SW << "->" << C.DW << " mode " << Mode;
                EXPECT_EQ(Source.PixelFormat(), Format);
                EXPECT_EQ(Dest.Width(), C.DW);
                EXPECT_EQ(Dest.Height(), C.DH);
            }
}

TEST(ImageCC, ResizeBitmapCCModes)
{
    TBitmap Source;
    Source.SetPixelFormat(pf24bit);
    Source.SetSize(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t *P = Source.ScanLine(y) + x * 3;
            P[0] = P[1] = P[2] = uint8_t(x * 6);
        }
    for (int Mode : {0, 1, 2, 3, 7, 8, 9, 11, 42}) {
        TBitmap Dest;
        ResizeBitmapCC(Dest, Source, 20, Mode, 10);
        EXPECT_EQ(Dest.Width(), 20) << Mode;
        EXPECT_EQ(Dest.Height(), 10) << Mode;
        EXPECT_EQ(Dest.PixelFormat(), pf24bit) << Mode;
        // The left-to-right ramp survives every mode.
        EXPECT_LT(Dest.ScanLine(5)[0], Dest.ScanLine(5)[19 * 3]) << Mode;
    }
}

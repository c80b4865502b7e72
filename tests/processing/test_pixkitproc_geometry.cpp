// Geometry of the component (canvas size, resampling, mirrors, turns, rotation
// dispatch, crop to the selection, clear, previews hand-over) and the shear and
// nearest-sample rotations against the plain rotation formula.
#include "processing/imageproc/pixkitproc.h"
#include "tests/common/PxTestColors.h"
#include "processing/imageproc/pixkitproc_formatconv.h"
#include "processing/imageproc/pixkitproc_geometry.h"
#include "processing/imageproc/rotatekernels.h"
#include "processing/imageproc/shearrotate.h"
#include "test_pixkitproc_support.h"

#include <gtest/gtest.h>

#include <QSize>

#include <cmath>
#include <cstring>
#include <random>

using namespace pxtest;

namespace {

class Geometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        Proc.AutoUndo = true;
        Proc.SetUndoLocation(pxMemory);
        Proc.SetAttachedPxBitmap(&Picture);
        Proc.OnFinishWork = [this](TPixKitProc *) { ++Finished; };
    }
    AnsiString LastCaption() const { return Proc.UndoCaptions().Strings(Proc.UndoCount() - 1); }
    TPxBitmap Picture;
    TPixKitProc Proc;
    int Finished = 0;
};

using PxTestColors::Blue;
using PxTestColors::Green;
using PxTestColors::Red;
using PxTestColors::White;

} // namespace

TEST_F(Geometry, ResampleToSizes)
{
    FillRandom24(Picture, 400, 200, 1);
    const struct {
        int W, H, EW, EH;
    } cases[] = {{-1, 100, 200, 100}, {50, -1, 50, 25}, {0, 0, 400, 200}, {-30, 7, 30, 7}, {-1, -1, 0, 0}};
    for (const auto &c : cases) {
        TPxBitmap dest;
        Proc.ResampleTo(dest, c.W, c.H, rfNone);
        EXPECT_EQ(dest.Width(), c.EW) << c.W << "," << c.H;
        EXPECT_EQ(dest.Height(), c.EH) << c.W << "," << c.H;
    }
}

TEST_F(Geometry, ResampleFinishesTwiceAndKeepsAlpha)
{
    FillRandom24(Picture, 40, 20, 1);
    Picture.AlphaChannel().ScanLine(0)[0] = 0;
    Picture.AlphaChannel().Full = false;
    Proc.Resample(20, 10, rfTriangle);
    EXPECT_EQ(Finished, 2);
    EXPECT_EQ(Picture.Width(), 20);
    ASSERT_TRUE(Picture.HasAlphaChannel());
    EXPECT_EQ(Picture.AlphaChannel().Width(), 20);
    EXPECT_FALSE(Picture.AlphaChannel().Full);
    EXPECT_EQ(LastCaption(), "Resample 20,10");
    // Both sides negative: refused, the picture stays, the step is recorded.
    Proc.Resample(-1, -1, rfTriangle);
    EXPECT_EQ(Picture.Width(), 20);
    EXPECT_EQ(LastCaption(), "Resample -1,-1");
}

TEST_F(Geometry, ImageResizeCentres)
{
    FillSolid24(Picture, 100, 100, Red);
    Proc.SetBackground(clBlue);
    Proc.ImageResize(200, 50, 1, 1, 255);
    ASSERT_EQ(Picture.Width(), 200);
    ASSERT_EQ(Picture.Height(), 50);
    EXPECT_EQ(Pixel24(Picture, 49, 10), Blue);
    EXPECT_EQ(Pixel24(Picture, 50, 10), Red);
    EXPECT_EQ(Pixel24(Picture, 149, 49), Red);
    EXPECT_EQ(Pixel24(Picture, 150, 0), Blue);
    EXPECT_EQ(LastCaption(), "ImageResize 200,50");
    Proc.ImageResize(200, 60, 0, 0, 10); // alpha fill below 255 makes a channel
    ASSERT_TRUE(Picture.HasAlphaChannel());
    EXPECT_EQ(Picture.AlphaChannel().ScanLine(55)[0], 10);
}

TEST_F(Geometry, RotateHVModes)
{
    // 3 x 3 picture of nine colours: value = 10 x (y x 3 + x).
    Picture.Allocate(3, 3, px24RGB);
    auto value = [](int x, int y) { return uint8_t(10 * (y * 3 + x) + 1); };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            SetPixel24(Picture, x, y, TPxRGB{value(x, y), 0, 0});
    Picture.AlphaChannel().ScanLine(0)[0] = 5;
    const struct {
        int Mode;
        int (*Sx)(int, int);
        int (*Sy)(int, int);
    } cases[] = {{1, [](int x, int) { return 2 - x; }, [](int, int y) { return y; }},
                 {2, [](int x, int) { return x; }, [](int, int y) { return 2 - y; }},
                 {3, [](int x, int) { return 2 - x; }, [](int, int y) { return 2 - y; }}};
    for (const auto &c : cases) {
        Proc.RotateHV(c.Mode, true);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(Pixel24(Picture, x, y).b, value(c.Sx(x, y), c.Sy(x, y))) << c.Mode;
        EXPECT_EQ(Picture.AlphaChannel().ScanLine(c.Sy(0, 0))[c.Sx(0, 0)], 5);
        EXPECT_EQ(LastCaption(), AnsiString("RotateHV ") + std::to_string(c.Mode));
        Proc.RotateHV(c.Mode, false); // back, no step and no events
    }
    EXPECT_EQ(Finished, 3);
    EXPECT_EQ(Pixel24(Picture, 0, 0).b, value(0, 0));
}

// Mirrors of every pixel format against the pixel-by-pixel reference.
TEST_F(Geometry, FlipEveryFormat)
{
    for (TPxPixelFormat f : AllFormats)
        for (int direction : {0, 1}) {
            SCOPED_TRACE(int(f) * 10 + direction);
            TPxBitmap src;
            FillRandomFormat(src, 11, 4, f, 9);
            Picture.Assign(src);
            Proc.Flip(direction);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 11; ++x)
                    ASSERT_EQ(Picture.GetPixelRGB(x, y),
                              src.GetPixelRGB(direction ? x : 10 - x, direction ? 3 - y : y));
        }
}

// Quarter and half turns through Rotate on every format, with and without
// antialias, against the plain mapping.
TEST_F(Geometry, ExactTurnsEveryFormat)
{
    for (TPxPixelFormat f : AllFormats)
        for (double angle : {90.0, -90.0, 180.0, 270.0, 450.0})
            for (bool antialias : {false, true}) {
                SCOPED_TRACE(std::to_string(int(f)) + " " + std::to_string(angle) + " " + std::to_string(antialias));
                TPxBitmap src;
                FillRandomFormat(src, 13, 5, f, 4);
                Picture.Assign(src);
                Proc.Rotate(angle, antialias, 2, -1);
                const int turns = ((int(angle) / 90) % 4 + 4) % 4; // counter-clockwise quarters
                const int W = 13, H = 5;
                ASSERT_EQ(Picture.Width(), turns % 2 ? H : W);
                ASSERT_EQ(Picture.Height(), turns % 2 ? W : H);
                for (int y = 0; y < Picture.Height(); ++y)
                    for (int x = 0; x < Picture.Width(); ++x) {
                        int sx = x, sy = y;
                        if (turns == 1) {
                            sx = W - 1 - y;
                            sy = x;
                        } else if (turns == 2) {
                            sx = W - 1 - x;
                            sy = H - 1 - y;
                        } else if (turns == 3) {
                            sx = y;
                            sy = H - 1 - x;
                        }
                        ASSERT_EQ(Picture.GetPixelRGB(x, y), src.GetPixelRGB(sx, sy)) << x << "," << y;
                    }
            }
}

// The turn that gives back its source's rows as it goes gives the plain turn's
// picture, over several bands of rows and pages of memory, with the palette.
TEST(QuarterTurn, ConsumingTurnMatchesTheCopy)
{
    for (TPxPixelFormat f : AllFormats)
        for (const QSize Size : {QSize(13, 5), QSize(1531, 203)})
            for (bool clockwise : {true, false}) {
                SCOPED_TRACE(std::to_string(int(f)) + " " + std::to_string(Size.width()) + " " +
                             std::to_string(clockwise));
                TPxBitmap src, expect, got;
                FillRandomFormat(src, Size.width(), Size.height(), f, 7);
                PxRotateQuarter(src, expect, clockwise);
                PxRotateQuarterConsuming(src, got, clockwise);
                ASSERT_EQ(got.Width(), expect.Width());
                ASSERT_EQ(got.Height(), expect.Height());
                ASSERT_EQ(got.PixelFormat(), f);
                EXPECT_EQ(got.Palette(), expect.Palette());
                const size_t Bytes = size_t((int64_t(got.Width()) * got.BitCount() + 7) / 8);
                for (int y = 0; y < got.Height(); ++y)
                    ASSERT_EQ(std::memcmp(got.ScanLine(y), expect.ScanLine(y), Bytes), 0) << "row " << y;
                EXPECT_EQ(src.Width(), Size.width()); // the source keeps its size
            }
}

TEST_F(Geometry, RotateDispatch)
{
    TPxBitmap src;
    FillRandom24(src, 30, 20, 3);
    Proc.SetBackground(clRed);

    Picture.Assign(src);
    Proc.Rotate(30, true, 2, -1);
    TPxBitmap expect;
    expect.Assign(src);
    PxRotateSmooth24(expect, clRed, 2, 30);
    EXPECT_TRUE(PxBitmapsEqual(Picture, expect)) << "bicubic";
    EXPECT_EQ(LastCaption(), "Rotate 30");

    Picture.Assign(src);
    Proc.Rotate(30, false, 0, -1);
    expect.Assign(src);
    PxRotateNearest(expect, clRed, nullptr, 30);
    EXPECT_TRUE(PxBitmapsEqual(Picture, expect)) << "nearest";

    Picture.Assign(src);
    Proc.Rotate(12.5, true, 0, clBlue);
    expect.Assign(src);
    PxRotateShear24(expect, true, nullptr, {}, 0x0000FFu, 12.5); // blue, packed
    EXPECT_TRUE(PxBitmapsEqual(Picture, expect)) << "shears";
    EXPECT_EQ(LastCaption(), "Rotate 12.5");
}

TEST_F(Geometry, RotatedAlphaHasTransparentCorners)
{
    for (auto [antialias, quality] : {std::pair{false, 0}, {true, 2}, {true, 0}}) {
        FillSolid24(Picture, 40, 30, Red);
        Picture.AlphaChannel();
        Proc.Rotate(30, antialias, uint8_t(quality), clWhite);
        ASSERT_TRUE(Picture.HasAlphaChannel());
        TPxBitmap &a = Picture.AlphaChannel();
        ASSERT_EQ(a.Width(), Picture.Width());
        EXPECT_EQ(a.ScanLine(0)[0], 0);
        EXPECT_EQ(a.ScanLine(a.Height() - 1)[a.Width() - 1], 0);
        EXPECT_EQ(a.ScanLine(a.Height() / 2)[a.Width() / 2], 255);
        EXPECT_FALSE(a.Full);
    }
}

TEST_F(Geometry, CropSelToEllipse)
{
    TFakeView view;
    FillSolid24(view.Picture, 40, 30, Red);
    view.Bk = clBlue;
    Proc.SetAttachedPixKit(&view);
    view.Mask.AllocateBits(40, 30, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const double dx = (x - 20) / 10.0, dy = (y - 15) / 6.0;
            view.Mask.SetPixel(x, y, dx * dx + dy * dy <= 1);
        }
    view.HasSelection = true;
    const int w = view.Mask.X2() - view.Mask.X1() + 1, h = view.Mask.Y2() - view.Mask.Y1() + 1;
    Proc.CropSel(false);
    ASSERT_EQ(view.Picture.Width(), w);
    ASSERT_EQ(view.Picture.Height(), h);
    EXPECT_EQ(Pixel24(view.Picture, 0, 0), Blue);
    EXPECT_EQ(Pixel24(view.Picture, w / 2, h / 2), Red);
    ASSERT_TRUE(view.Picture.HasAlphaChannel());
    EXPECT_EQ(view.Picture.AlphaChannel().ScanLine(0)[0], 0);
    EXPECT_EQ(view.Picture.AlphaChannel().ScanLine(h / 2)[w / 2], 255);
    EXPECT_EQ(LastCaption(), "CropSel");

    // With ToAlpha: the colours stay, the alpha goes, then the crop.
    FillSolid24(view.Picture, 40, 30, Red);
    Proc.CropSel(true);
    ASSERT_EQ(view.Picture.Width(), w);
    EXPECT_EQ(Pixel24(view.Picture, 0, 0), Red);
    EXPECT_EQ(view.Picture.AlphaChannel().ScanLine(0)[0], 0);
    Proc.SetAttachedPixKit(nullptr);
}

TEST_F(Geometry, CropSelWithoutSelectionStillRecords)
{
    FillSolid24(Picture, 5, 5, Red);
    Proc.CropSel(false);
    EXPECT_EQ(Picture.Width(), 5);
    EXPECT_EQ(Proc.UndoCount(), 1);
    EXPECT_EQ(Finished, 1);
    Proc.SetBackground(clLime);
    Proc.Clear();
    EXPECT_EQ(Pixel24(Picture, 4, 4), Green);
    EXPECT_EQ(LastCaption(), "Clear");
}

TEST_F(Geometry, PreviewsHandOver)
{
    TFakeView view;
    FillSolid24(view.Picture, 10, 8, Red);
    Proc.SetAttachedPixKit(&view);
    TPxPreviewsRequest seen;
    bool accept = true;
    PxSetPreviewsDialogRunner([&](TPxPreviewsRequest &R) {
        seen.Pages = R.Pages;
        seen.Input.Assign(R.Input);
        R.Result.Assign(R.Input);
        R.Result.Fill(Green);
        R.Caption = QStringLiteral("HSL,Contrast");
        R.LockPreview = true;
        return accept;
    });
    view.SelectRect(1, 2, 2, 5, 4);
    EXPECT_TRUE(Proc.DoPreviews(8, true, -1, -1, -1, -1));
    EXPECT_EQ(seen.Pages, 8);
    EXPECT_EQ(seen.Input.Width(), 3);
    EXPECT_EQ(seen.Input.PixelFormat(), px24RGB);
    EXPECT_EQ(Pixel24(view.Picture, 2, 2), Green);
    EXPECT_EQ(Pixel24(view.Picture, 5, 2), Red);
    EXPECT_EQ(LastCaption(), "HSL,Contrast");
    EXPECT_TRUE(Proc.PreviewsParams & prppDefaultLockPreview);
    accept = false;
    Finished = 0;
    EXPECT_FALSE(Proc.DoPreviews(1, false, 0, 0, 0, 0));
    EXPECT_EQ(Finished, 1);
    PxSetPreviewsDialogRunner({});
    Proc.SetAttachedPixKit(nullptr);
}

// ---- Shear and nearest-sample rotation ----

TEST(ShearRotate, QuarterTurnWithoutShears)
{
    TPxBitmap pic;
    FillRandom24(pic, 3, 2, 8);
    const TPxRGB topRight = Pixel24(pic, 2, 0);
    int events = 0;
    PxRotateShear24(pic, true, nullptr, [&](void *, int) { ++events; }, 0, 90);
    ASSERT_EQ(pic.Width(), 2);
    ASSERT_EQ(pic.Height(), 3);
    EXPECT_EQ(Pixel24(pic, 0, 0), topRight);
    EXPECT_EQ(events, 0);
}

TEST(ShearRotate, SizesAndReducedAngles)
{
    TPxBitmap pic;
    FillSolid24(pic, 100, 50, Red);
    PxRotateShear24(pic, true, nullptr, {}, 0xFF0000u, 30); // red background, packed
    EXPECT_EQ(pic.Width(), 112);
    EXPECT_EQ(pic.Height(), 94);
    TPxBitmap bg;
    FillSolid24(bg, 100, 50, Green);
    PxRotateShear24(bg, true, nullptr, {}, 0xFF0000u, 30);
    EXPECT_EQ(Pixel24(bg, 0, 0), Red);
    EXPECT_EQ(Pixel24(bg, 111, 93), Red);
    EXPECT_EQ(Pixel24(bg, 56, 47), Green);

    for (auto [a, b] : {std::pair{405.0, 45.0}, {-405.0, -45.0}, {200.0, -160.0}}) {
        TPxBitmap p1, p2;
        FillRandom24(p1, 17, 9, 2);
        p2.Assign(p1);
        PxRotateShear24(p1, true, nullptr, {}, 0, a);
        PxRotateShear24(p2, true, nullptr, {}, 0, b);
        EXPECT_TRUE(PxBitmapsEqual(p1, p2)) << a;
    }
}

TEST(ShearRotate, ProgressRisesToTheEnd)
{
    TPxBitmap pic;
    FillRandom24(pic, 40, 20, 2);
    std::vector<int> seen;
    PxRotateShear24(pic, true, nullptr, [&](void *, int P) { seen.push_back(P); }, 0, 20);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.front(), 0);
    EXPECT_GE(seen.back(), 97);
    EXPECT_LE(seen.back(), 100);
}

// Pixels that encode their own place: every pixel of the turned picture that
// is not background came from near the place the rotation formula names (the
// shear layout may sit a pixel off the exact centre, rounding adds one more).
TEST(ShearRotate, FollowsTheRotationFormula)
{
    const int W = 60, H = 40;
    for (double angle : {30.0, -20.0, 44.0, 135.0, -100.0})
        for (bool eight : {false, true}) {
            SCOPED_TRACE(std::to_string(angle) + (eight ? " 8-bit" : " 24-bit"));
            TPxBitmap pic(W, H, eight ? px8g : px24RGB);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (eight)
                        pic.ScanLine(y)[x] = uint8_t(1 + x);
                    else
                        SetPixel24(pic, x, y, TPxRGB{uint8_t(1 + x), uint8_t(1 + y), 7});
                }
            if (eight)
                PxRotateShear8(pic, false, 0, nullptr, {}, angle);
            else
                PxRotateShear24(pic, false, nullptr, {}, 0, angle);
            const double a = angle * M_PI / 180, c = std::cos(a), s = std::sin(a);
            const double cx = (pic.Width() - 1) / 2.0, cy = (pic.Height() - 1) / 2.0;
            int checked = 0;
            for (int y = 0; y < pic.Height(); ++y)
                for (int x = 0; x < pic.Width(); ++x) {
                    const uint8_t *p = pic.ScanLine(y) + (eight ? x : 3 * x);
                    if (p[0] == 0)
                        continue;
                    // Counter-clockwise on screen: the inverse turns clockwise.
                    const double dx = x - cx, dy = y - cy;
                    const double sx = c * dx - s * dy + (W - 1) / 2.0;
                    const double sy = s * dx + c * dy + (H - 1) / 2.0;
                    ASSERT_NEAR(p[0] - 1, sx, 2.5) << x << "," << y;
                    if (!eight) {
                        ASSERT_NEAR(p[1] - 1, sy, 2.5) << x << "," << y;
                    }
                    ++checked;
                }
            EXPECT_GT(checked, W * H * 9 / 10);
        }
}

TEST(ShearRotate, AntialiasKeepsFlatAreasExact)
{
    TPxBitmap pic;
    FillSolid24(pic, 50, 50, TPxRGB{10, 200, 90});
    PxRotateShear24(pic, true, nullptr, {}, 0, 17);
    EXPECT_EQ(Pixel24(pic, pic.Width() / 2, pic.Height() / 2), (TPxRGB{10, 200, 90}));
    TPxBitmap grey(20, 20, px8g);
    grey.Fill(TPxRGB{100, 100, 100});
    PxRotateShear8(grey, true, 255, nullptr, {}, -25);
    EXPECT_EQ(grey.ScanLine(grey.Height() / 2)[grey.Width() / 2], 100);
    EXPECT_EQ(grey.ScanLine(0)[0], 255);
}

TEST(ShearRotate, BilevelCornersAndNearestTurns)
{
    TPxBitmap bits(40, 40, px1g);
    PxRotateShear24(bits, true, nullptr, {}, 0xFFFFFFu, 45); // white background
    ASSERT_EQ(bits.PixelFormat(), px1g);
    EXPECT_EQ(bits.GetPixelRGB(0, 0), White);
    EXPECT_EQ(bits.GetPixelRGB(bits.Width() - 1, bits.Height() - 1), White);
    EXPECT_EQ(bits.GetPixelRGB(bits.Width() / 2, bits.Height() / 2), (TPxRGB{0, 0, 0}));

    TPxBitmap plane(5, 3, px8g), expect;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            plane.ScanLine(y)[x] = uint8_t(y * 5 + x);
    PxRotateQuarter(plane, expect, true);
    PxRotateNearest8(plane, 0, -90);
    EXPECT_EQ(Rows(plane), Rows(expect));
}

TEST(ShearRotate, LayerRotationIsHalfTurnThenShear)
{
    TPxBitmap a, b, half;
    FillRandom24(a, 21, 13, 6);
    PxRotateHalf(a, half);
    b.Assign(half);
    PxRotateLayer24(a, 0x123456, 200);
    PxRotateShear24(b, true, nullptr, {}, 0x123456, 20);
    EXPECT_TRUE(PxBitmapsEqual(a, b));
    TPxBitmap c;
    FillRandom24(c, 9, 4, 6);
    TPxBitmap d;
    PxRotateQuarter(c, d, true);
    PxRotateLayer24(c, 0, 270);
    EXPECT_EQ(Rows(c), Rows(d));
    TPxBitmap g(6, 6, px8g), g2;
    g.Fill(TPxRGB{50, 50, 50});
    g2.Assign(g);
    PxRotateLayer8(g, 0, 10);
    PxRotateShear8(g2, true, 0, nullptr, {}, 10);
    EXPECT_EQ(Rows(g), Rows(g2));
}

TEST(ShearRotate, MultipleOf90)
{
    for (auto [a, r] : {std::pair{90.0, true}, {-180.0, true}, {0.0, true}, {45.0, false}, {90.5, false},
                        {NAN, false}})
        EXPECT_EQ(PxIsMultipleOf90(a), r) << a;
}

// Effect library: clamps, progress, copies and resizes, size fitting, angles,
// turns and flips, aspect-ratio crop and extension, the window helpers.
#include "processing/effects/uEffFilter.h"
#include "processing/effects/ui/uEffFilterUI.h"
#include "core/ui/MyZyImage.h"
#include "tests/processing/test_effects_common.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

TEST(EffectHelpers, ClampsAndTriples)
{
    EXPECT_EQ(ClampToByte(-5), 0);
    EXPECT_EQ(ClampToByte(300), 255);
    EXPECT_EQ(ClampToByte(77), 77);
    EXPECT_EQ(ClampValue(5, 10, 0), 0);  // the upper bound is tested first
    EXPECT_EQ(ClampValue(-3, 0, 9), 0);
    EXPECT_EQ(ClampValue(12, 0, 9), 9);
    TRGBTriple t;
    MakeRGBTriple(t, 1, 2, 3);
    EXPECT_EQ(t.r, 1);
    EXPECT_EQ(t.g, 2);
    EXPECT_EQ(t.b, 3);
    EXPECT_EQ(PackRGB(0x12, 0x34, 0x56), 0x123456u);
    EXPECT_EQ(EffectImageCommand.load(), nullptr);
}

TEST(EffectHelpers, ProgressHoldsPositionWithinMax)
{
    TEffectProgress bar;
    std::vector<int> seen;
    bar.OnChange = [&](const TEffectProgress &P) { seen.push_back(P.Position()); };
    bar.SetMax(3);
    bar.SetStep(2);
    bar.StepIt();
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 3);
    bar.SetPosition(-4);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 2, 3, 0}));
}

TEST(EffectHelpers, CopyBitmap24SetsBothTo24Bits)
{
    TBitmap src, dst;
    src.SetPixelFormat(pf32bit);
    src.SetSize(3, 2);
    src.Canvas().SetPixels(1, 1, RGB(10, 20, 30));
    src.Canvas().FreeContext();
    dst.SetPixelFormat(pf8bit);
    dst.SetSize(9, 9);
    CopyBitmap24(src, dst);
    EXPECT_EQ(src.PixelFormat(), pf24bit);
    EXPECT_EQ(dst.PixelFormat(), pf24bit);
    ASSERT_EQ(dst.Width(), 3);
    ASSERT_EQ(dst.Height(), 2);
    EXPECT_EQ(GetRgb(dst, 1, 1), (TRgb{10, 20, 30}));
    EXPECT_EQ(PixelBytes(dst), PixelBytes(src));
}

TEST(EffectHelpers, ResizeKeepsOrChangesSize)
{
    TBitmap b;
    MakeFlat(b, 8, 6, {90, 60, 30});
    ResizeBitmap(b, 4, 3);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(GetRgb(b, 2, 1), (TRgb{90, 60, 30}));

    TBitmap same;
    same.SetPixelFormat(pf32bit);
    same.SetSize(4, 3);
    ResizeBitmap(same, 4, 3);  // already that size: untouched
    EXPECT_EQ(same.PixelFormat(), pf32bit);

    TBitmap dst;
    ResizeBitmapTo(b, dst, 4, 3);  // same size: a 24-bit copy
    EXPECT_EQ(dst.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelBytes(dst), PixelBytes(b));
    ResizeBitmapTo(b, dst, 8, 6);
    EXPECT_EQ(dst.Width(), 8);
    EXPECT_EQ(dst.Height(), 6);
    EXPECT_EQ(GetRgb(dst, 5, 4), (TRgb{90, 60, 30}));
}

TEST(EffectHelpers, FittingTable)
{
    struct Case {
        int W, H, BoxW, BoxH;
        bool Scale;
        bool Result;
        int OutW, OutH;
    };
    const Case cases[] = {
        {400, 300, 200, 200, false, true, 200, 150},
        {400, 300, 800, 800, false, true, 400, 300},   // never enlarged
        {400, 300, 1000, 200, false, true, 267, 200},  // the box is relatively wider
        {300, 400, 200, 1000, false, true, 200, 267},
        {400, 300, 200, 200, true, true, 267, 200},  // covers the box
        {400, 300, 800, 800, true, true, 1067, 800},
        {300, 400, 200, 1000, true, true, 750, 1000},
        {400, 0, 200, 200, false, false, 0, 0},      // no height: 0 x 0
        {400, 0, 200, 200, true, false, -7, -7},     // no height: untouched
    };
    for (const Case &c : cases) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(c.W, c.H);
        int w = -7, h = -7;
        const bool r = c.Scale ? ScaleGraphicToBox(b, c.BoxW, c.BoxH, w, h) : FitGraphicSize(b, c.BoxW, c.BoxH, w, h);
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH);
        EXPECT_EQ(r, c.Result);
        EXPECT_EQ(w, c.OutW);
        EXPECT_EQ(h, c.OutH);
    }
    TPicture picture;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(400, 300);
    picture.SetGraphic(std::move(bitmap));
    int w = 0, h = 0;
    EXPECT_TRUE(FitPictureToBox(picture, 200, 200, w, h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    TPicture empty;
    EXPECT_FALSE(FitPictureToBox(empty, 200, 200, w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(EffectHelpers, LevelLineAngleTable)
{
    struct Case {
        QPoint P1, P2;
        double Angle;
    };
    const Case cases[] = {
        {{0, 0}, {10, 10}, -45.0},
        {{0, 0}, {10, 11}, 90.0 - 47.726310993906267},
        {{0, 0}, {10, -11}, -(90.0 - 47.726310993906267)},
        {{0, 0}, {10, 1}, -5.710593137499643},
        {{3, 0}, {3, 8}, 0.0},  // vertical
        {{4, 4}, {4, 4}, 0.0},  // one point
    };
    for (const Case &c : cases)
        EXPECT_NEAR(LevelLineAngle(c.P1, c.P2), c.Angle, 1e-9);
}

namespace {

// 3 x 2: A B C / D E F
void MakeSixPixels(TBitmap &B)
{
    MakePicture(B, {{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{4, 0, 0}, {5, 0, 0}, {6, 0, 0}}});
}

std::vector<int> Reds(const TBitmap &B)
{
    std::vector<int> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            out.push_back(GetRgb(B, x, y)[0]);
    return out;
}

} // namespace

TEST(EffectHelpers, QuarterTurnsAndFlips)
{
    TBitmap b;
    MakeSixPixels(b);
    RotateBitmapLeft90(b);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(Reds(b), (std::vector<int>{3, 6, 2, 5, 1, 4}));

    MakeSixPixels(b);
    RotateBitmapRight90(b);
    EXPECT_EQ(Reds(b), (std::vector<int>{4, 1, 5, 2, 6, 3}));

    MakeSixPixels(b);
    FlipBitmapVertical(b);
    EXPECT_EQ(Reds(b), (std::vector<int>{4, 5, 6, 1, 2, 3}));
    FlipBitmapHorizontal(b);
    EXPECT_EQ(Reds(b), (std::vector<int>{6, 5, 4, 3, 2, 1}));

    TBitmap grey;  // the turns and flips set 24 bits themselves
    grey.SetPixelFormat(pf8bit);
    grey.SetSize(5, 2);
    RotateBitmapRight90(grey);
    EXPECT_EQ(grey.PixelFormat(), pf24bit);
    EXPECT_EQ(grey.Width(), 2);
    EXPECT_EQ(grey.Height(), 5);
}

TEST(EffectHelpers, RotateBitmapMatchesTurnsAndKeepsZero)
{
    TBitmap src, a, b;
    MakeNoise(src, 10, 4);
    a.Assign(src);
    RotateBitmap(a, clRed, 90);
    b.Assign(src);
    RotateBitmapLeft90(b);
    ASSERT_EQ(a.Width(), 4);
    ASSERT_EQ(a.Height(), 10);
    EXPECT_EQ(a.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));

    a.Assign(src);
    RotateBitmap(a, clRed, -90 + 360);
    b.Assign(src);
    RotateBitmapRight90(b);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));

    a.Assign(src);
    RotateBitmap(a, clRed, 0);
    EXPECT_EQ(PixelBytes(a), PixelBytes(src));

    a.Assign(src);
    RotateBitmap(a, clRed, 180);
    b.Assign(src);
    FlipBitmapVertical(b);
    FlipBitmapHorizontal(b);
    EXPECT_EQ(PixelBytes(a), PixelBytes(b));

    // 45 degrees: a larger bitmap, corners in the background colour.
    MakeFlat(a, 10, 10, {0, 0, 255});
    RotateBitmap(a, clRed, 45);
    EXPECT_EQ(a.Width(), 14);
    EXPECT_EQ(a.Height(), 14);
    EXPECT_EQ(GetRgb(a, 0, 0), (TRgb{255, 0, 0}));
    EXPECT_EQ(GetRgb(a, 7, 7), (TRgb{0, 0, 255}));
}

TEST(EffectHelpers, CropToAspectRatio)
{
    TBitmap b;
    MakeNoise(b, 40, 30);
    TBitmap original;
    original.Assign(b);

    EXPECT_FALSE(CropToAspectRatio(b, 4, 3, false));  // offsets 0
    EXPECT_FALSE(CropToAspectRatio(b, 3, 4, true));   // read as 4:3
    EXPECT_FALSE(CropToAspectRatio(b, 0, 3, false));
    EXPECT_EQ(PixelBytes(b), PixelBytes(original));

    ASSERT_TRUE(CropToAspectRatio(b, 1, 1, false));  // the centre 30 x 30
    ASSERT_EQ(b.Width(), 30);
    ASSERT_EQ(b.Height(), 30);
    EXPECT_EQ(GetRgb(b, 0, 0), GetRgb(original, 5, 0));
    EXPECT_EQ(GetRgb(b, 29, 29), GetRgb(original, 34, 29));

    b.Assign(original);
    ASSERT_TRUE(CropToAspectRatio(b, 3, 4, false));  // portrait cut from landscape
    EXPECT_EQ(b.Width(), 22);  // round(22.5): halves go to the even neighbour
    EXPECT_EQ(b.Height(), 30);
    EXPECT_EQ(GetRgb(b, 0, 0), GetRgb(original, 9, 0));

    QImage grey(8, 2, QImage::Format_Grayscale8);  // other formats are kept
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
            grey.setPixel(x, y, qRgb(10 * x, 10 * x, 10 * x));
    TBitmap g;
    g.FromQImage(grey);
    ASSERT_TRUE(CropToAspectRatio(g, 1, 1, false));
    EXPECT_EQ(g.PixelFormat(), pf8bit);
    EXPECT_EQ(g.Width(), 2);
    EXPECT_EQ(g.Canvas().Pixels(0, 1), RGB(30, 30, 30));
}

TEST(EffectHelpers, ExtendToAspectRatio)
{
    TBitmap b;
    MakeNoise(b, 40, 30);
    TBitmap original;
    original.Assign(b);
    EXPECT_FALSE(ExtendToAspectRatio(b, 4, 3));
    EXPECT_FALSE(ExtendToAspectRatio(b, 3, 4));  // orientation matched: 4:3
    ASSERT_TRUE(ExtendToAspectRatio(b, 1, 1));
    ASSERT_EQ(b.Width(), 40);
    ASSERT_EQ(b.Height(), 40);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(GetRgb(b, 3, 4), (TRgb{255, 255, 255}));
    EXPECT_EQ(GetRgb(b, 3, 35), (TRgb{255, 255, 255}));
    EXPECT_EQ(GetRgb(b, 3, 5), GetRgb(original, 3, 0));
    EXPECT_EQ(GetRgb(b, 39, 34), GetRgb(original, 39, 29));

    // Other formats keep their format and pixels.
    QImage grey(6, 2, QImage::Format_Grayscale8);
    grey.fill(40);
    TBitmap g;
    g.FromQImage(grey);
    ASSERT_EQ(g.PixelFormat(), pf8bit);
    ASSERT_TRUE(ExtendToAspectRatio(g, 1, 1));
    EXPECT_EQ(g.PixelFormat(), pf8bit);
    EXPECT_EQ(g.Width(), 6);
    EXPECT_EQ(g.Height(), 6);
    EXPECT_EQ(g.Canvas().Pixels(0, 0), clWhite);
    EXPECT_EQ(g.Canvas().Pixels(0, 2), RGB(40, 40, 40));
    EXPECT_EQ(g.Canvas().Pixels(5, 3), RGB(40, 40, 40));
    EXPECT_EQ(g.Canvas().Pixels(5, 4), clWhite);
}

TEST(EffectHelpers, ShowEffectMessageBox)
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool owned = true;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        owned = box->parentWidget() != nullptr;
        box->button(QMessageBox::Ok)->click();
    });
    timer.start();
    ShowEffectMessage(QStringLiteral("完成"));
    timer.stop();
    EXPECT_EQ(title, QStringLiteral("Ovix 消息"));
    EXPECT_EQ(text, QStringLiteral("完成"));
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_FALSE(owned);
}

TEST(EffectHelpers, RepaintZyImageMarksCacheDirty)
{
    TZyImage image;
    ASSERT_FALSE(image.CacheDirty());
    RepaintZyImage(image);
    EXPECT_TRUE(image.CacheDirty());
}

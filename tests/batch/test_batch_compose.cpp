// Watermark and text composition on small pictures.
#include "tests/batch/qstring_printer.h"
#include "batch/uBatchCompose.h"
#include "batch/uStampBitmapOps.h"
#include "tests/common/TestBitmaps.h"

#include "core/uZyImage.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testbitmaps::FillSolid;

const uint8_t *Pixel(TBitmap &Bmp, int X, int Y)
{
    return Bmp.ScanLine(Y) + X * 3;
}

bool IsRed(TBitmap &Bmp, int X, int Y)
{
    const uint8_t *P = Pixel(Bmp, X, Y);
    return P[2] > 200 && P[1] < 60 && P[0] < 60;
}

bool IsGrey(TBitmap &Bmp, int X, int Y)
{
    const uint8_t *P = Pixel(Bmp, X, Y);
    return P[0] == 100 && P[1] == 100 && P[2] == 100;
}

bool NearGrey(TBitmap &Bmp, int X, int Y)
{
    const uint8_t *P = Pixel(Bmp, X, Y);
    return std::abs(P[0] - 100) <= 3 && std::abs(P[1] - 100) <= 3 && std::abs(P[2] - 100) <= 3;
}

// The box of red pixels.
QRect RedBox(TBitmap &Bmp)
{
    QRect Box;
    for (int y = 0; y < Bmp.Height(); ++y)
        for (int x = 0; x < Bmp.Width(); ++x)
            if (IsRed(Bmp, x, y))
                Box |= QRect(x, y, 1, 1);
    return Box;
}

class BatchWatermark : public ::testing::Test {
protected:
    void SetUp() override
    {
        StampFile = Dir.filePath(QStringLiteral("stamp.png"));
        TBitmap Stamp;
    FillSolid(Stamp, 10, 10, 0, 0, 255);
        ASSERT_TRUE(SavePictureFile(Stamp, StampFile, 6, QString(), 5, 0, 0));
        Action.File = StampFile;
        Action.SrcW = 100;
        Action.Percent = 100;
        Action.Cell = 8;
        Action.OffsetX = 10;
        Action.OffsetY = 10;
    }

    QTemporaryDir Dir;
    QString StampFile;
    TWatermarkAction Action;
    TZyImageProc Proc;
};

} // namespace

TEST(BatchCompose, NineCellsAndSlider)
{
    // Centre: the offsets have no effect.
    EXPECT_EQ(NineCellPlace(200, 100, 20, 10, 4, 30, 30), QPoint(90, 45));
    EXPECT_EQ(NineCellPlace(200, 100, 20, 10, 0, 5, 7), QPoint(5, 7));
    EXPECT_EQ(NineCellPlace(200, 100, 20, 10, 2, 5, 7), QPoint(175, 7));
    EXPECT_EQ(NineCellPlace(200, 100, 20, 10, 6, 5, 7), QPoint(5, 83));
    EXPECT_EQ(NineCellPlace(200, 100, 21, 11, 7, 5, 7), QPoint(89, 82));
    EXPECT_EQ(SliderToPercent(450), 800);
    EXPECT_EQ(SliderToPercent(950), 1800);
    EXPECT_EQ(PercentToSlider(1800), 950);
    // 150 % on a picture 1.5 times the sample: round(225) comes back as 224.
    EXPECT_EQ(SliderToPercent(PercentToSlider(RoundEven(150 * 1.5))), 224);
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(3.5), 4);
    // A text block turned by 90 degrees is placed by its turned box.
    EXPECT_EQ(PlaceBatchText(200, 100, 40, 10, 90, 8, 1.0, 0, 0), QPoint(190, 60));
    EXPECT_EQ(PlaceBatchText(200, 100, 40, 10, 360, 8, 2.0, 5, 5), QPoint(110, 70));
}

TEST_F(BatchWatermark, RelativeModeScalesSizeAndOffsets)
{
    TBitmap Picture;
    FillSolid(Picture, 200, 200, 100, 100, 100);
    TBatchStampEngine Engine(Proc);
    Engine.LoadSettings(Action);
    ASSERT_TRUE(Engine.ApplyTo(Picture, Action));
    // Twice the sample's width: a 20 x 20 stamp 20 pixels from the edges.
    EXPECT_EQ(Engine.StampWidth(), 20);
    const QRect Box = RedBox(Picture);
    EXPECT_EQ(Box, QRect(160, 160, 20, 20));
    EXPECT_TRUE(IsGrey(Picture, 159, 159));
    EXPECT_TRUE(IsGrey(Picture, 180, 180));
}

TEST_F(BatchWatermark, AbsoluteModeKeepsPixelSize)
{
    TBitmap Picture;
    FillSolid(Picture, 200, 200, 100, 100, 100);
    Action.SizeMode = 1;
    TBatchStampEngine Engine(Proc);
    Engine.LoadSettings(Action);
    ASSERT_TRUE(Engine.ApplyTo(Picture, Action));
    EXPECT_EQ(RedBox(Picture), QRect(170, 170, 10, 10));
}

TEST_F(BatchWatermark, Opacity)
{
    // Transparency 100 leaves the picture; 50 blends about half way.
    for (const int T : {100, 50}) {
        TBitmap Picture;
    FillSolid(Picture, 100, 100, 0, 0, 0);
        Action.Transparency = T;
        TBatchStampEngine Engine(Proc);
        Engine.LoadSettings(Action);
        ASSERT_TRUE(Engine.ApplyTo(Picture, Action));
        const uint8_t *P = Pixel(Picture, 85, 85);
        // t = round(50 x 255 / 100) = 128, m = 127: (127 x 255) >> 8.
        EXPECT_EQ(int(P[2]), T == 100 ? 0 : 126) << T;
        EXPECT_EQ(int(P[1]), 0);
    }
}

TEST_F(BatchWatermark, StampOutsideChangesNothing)
{
    TBitmap Picture;
    FillSolid(Picture, 50, 50, 100, 100, 100);
    TBitmap Stamp;
    FillSolid(Stamp, 10, 10, 0, 0, 255);
    MakeBitmapOpaque(Stamp);
    TBitmap Shadow;
    MakeShadowMask(Stamp, Shadow);
    CompositeStamp(Picture, Stamp, Shadow, 1.0, 0, -10, 5, false, 0, true, 30, 0, clBlack);
    CompositeStamp(Picture, Stamp, Shadow, 1.0, 0, 5, 50, false, 0, true, 0, -30, clBlack);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_TRUE(IsGrey(Picture, x, y));
    // One pixel inside is drawn; a blend mode out of range is normal.
    CompositeStamp(Picture, Stamp, Shadow, 1.0, 99, -9, 0, false, 0, false, 0, 0, clBlack);
    EXPECT_TRUE(IsRed(Picture, 0, 0));
    EXPECT_TRUE(IsGrey(Picture, 1, 0));
}

TEST_F(BatchWatermark, EnlargedStampObeysThePixelCap)
{
    TBitmap Big;
    FillSolid(Big, 1000, 1000, 0, 0, 255);
    ASSERT_TRUE(SavePictureFile(Big, StampFile, 6, QString(), 5, 0, 0));
    TBatchStampEngine Engine(Proc);
    Engine.File = StampFile;
    Engine.SizeSlider = PercentToSlider(1800);
    ASSERT_TRUE(Engine.SelectStamp());
    ASSERT_TRUE(Engine.PrepareStamp(QString()));
    EXPECT_LE(int64_t(Engine.StampWidth()) * Engine.StampHeight(), TBatchStampEngine::PixelCap);
    EXPECT_NEAR(Engine.StampWidth(), 2236, 1);
}

TEST_F(BatchWatermark, MaskAndKeyColour)
{
    // A 24-bit stamp with a mask beside it: white in the mask is transparent.
    TBitmap Mask;
    FillSolid(Mask, 10, 10, 0, 0, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x)
            std::fill_n(Mask.ScanLine(y) + x * 3, 3, uint8_t(255));
    ASSERT_TRUE(SavePictureFile(Mask, TBatchStampEngine::MaskFileName(StampFile), 100, QString(), 5, 0, 0));
    EXPECT_EQ(TBatchStampEngine::MaskFileName(StampFile), Dir.filePath(QStringLiteral("stamp_mask.jpg")));
    TBitmap Picture;
    FillSolid(Picture, 100, 100, 100, 100, 100);
    Action.Cell = 0;
    Action.OffsetX = Action.OffsetY = 0;
    TBatchStampEngine Engine(Proc);
    Engine.LoadSettings(Action);
    ASSERT_TRUE(Engine.ApplyTo(Picture, Action));
    EXPECT_TRUE(NearGrey(Picture, 1, 1));
    EXPECT_TRUE(IsRed(Picture, 8, 1));

    // Key colour: pixels of that colour lose their alpha.
    TBitmap Keyed;
    FillSolid(Keyed, 8, 8, 255, 255, 255);
    Keyed.ScanLine(3)[3 * 3 + 2] = 0;
    ASSERT_TRUE(MakeKeyColorTransparent(Keyed, clWhite, 0));
    ASSERT_EQ(Keyed.PixelFormat(), pf32bit);
    EXPECT_EQ(Keyed.ScanLine(0)[3], 0);
    EXPECT_EQ(Keyed.ScanLine(3)[3 * 4 + 3], 255);
    TBitmap Small;
    FillSolid(Small, 90, 90, 1, 2, 3);
    EXPECT_FALSE(MakeKeyColorTransparent(Small, clWhite, 50));
    EXPECT_EQ(Small.PixelFormat(), pf24bit);
}

TEST(BatchText, RotationBy360IsUnrotatedAndPlacementFollowsTheCell)
{
    TTextAction A;
    A.FontName = QStringLiteral("DejaVu Sans");
    A.FontSize = 12;
    A.FontColor = clBlack;
    A.Cell = 8;
    A.OffsetX = A.OffsetY = 4;
    A.SrcW = 120;
    TBitmap Plain;
    FillSolid(Plain, 120, 60, 255, 255, 255);
    ASSERT_TRUE(DrawBatchText(Plain, A, QStringLiteral("Ab")));
    A.Rotation = 360;
    TBitmap Turned;
    FillSolid(Turned, 120, 60, 255, 255, 255);
    ASSERT_TRUE(DrawBatchText(Turned, A, QStringLiteral("Ab")));
    QRect Ink;
    for (int y = 0; y < 60; ++y) {
        ASSERT_EQ(0, memcmp(Plain.ScanLine(y), Turned.ScanLine(y), 120 * 3)) << y;
        for (int x = 0; x < 120; ++x)
            if (Pixel(Plain, x, y)[0] < 128)
                Ink |= QRect(x, y, 1, 1);
    }
    // Bottom-right cell: the ink lies in the lower right part.
    ASSERT_FALSE(Ink.isEmpty());
    EXPECT_GT(Ink.left(), 60);
    EXPECT_GT(Ink.top(), 30);
    EXPECT_LE(Ink.right(), 116);
    // An empty text draws nothing and succeeds.
    TBitmap Empty;
    FillSolid(Empty, 10, 10, 255, 255, 255);
    EXPECT_TRUE(DrawBatchText(Empty, A, QString()));
}

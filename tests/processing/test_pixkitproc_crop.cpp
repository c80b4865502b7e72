// Fill, crop, crop to the opaque area, rounded transparent corners, resolution.
#include "processing/imageproc/pixkitproc.h"
#include "tests/common/PxTestColors.h"
#include "processing/imageproc/pixkitproc_crop.h"
#include "test_pixkitproc_support.h"

#include <gtest/gtest.h>

using namespace pxtest;

namespace {

class FillCrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        Proc.AutoUndo = true;
        Proc.SetUndoLocation(pxMemory);
        Proc.SetAttachedPxBitmap(&Picture);
        Proc.OnFinishWork = [this](TPixKitProc *) { ++Finished; };
    }
    TPxBitmap Picture;
    TPixKitProc Proc;
    int Finished = 0;
};

using PxTestColors::Green;
using PxTestColors::Red;

} // namespace

TEST_F(FillCrop, FillOneBitTakesTheRedByte)
{
    Picture.Allocate(10, 2, px1g);
    Proc.Fill(TPxRGB{255, 255, 1});
    EXPECT_EQ(Picture.ScanLine(1)[0], 0xFF);
    EXPECT_EQ(Picture.ScanLine(1)[1] & 0xC0, 0xC0);
    Proc.Fill(TPxRGB{255, 255, 0});
    EXPECT_EQ(Picture.ScanLine(0)[0], 0x00);
    EXPECT_EQ(Proc.UndoCaptions().Strings(0), "Fill");
}

TEST_F(FillCrop, FillFollowsTheSelectionMask)
{
    TFakeView view;
    FillSolid24(view.Picture, 6, 6, Red);
    Proc.SetAttachedPixKit(&view);
    view.SelectRect(8, 1, 1, 3, 3);
    view.Mask.SetPixel(2, 2, 0);
    Proc.Fill(Green);
    EXPECT_EQ(Pixel24(view.Picture, 1, 1), Green);
    EXPECT_EQ(Pixel24(view.Picture, 2, 1), Green);
    EXPECT_EQ(Pixel24(view.Picture, 2, 2), Red);
    EXPECT_EQ(Pixel24(view.Picture, 3, 3), Red);
    Proc.SetAttachedPixKit(nullptr);
}

TEST_F(FillCrop, PxFillRectLimitsAndFormats)
{
    FillSolid24(Picture, 4, 4, Red);
    std::vector<int> progress;
    PxFillRect(Picture, 2, -5, 99, 2, Green, [&](void *, int P) { progress.push_back(P); });
    EXPECT_EQ(Pixel24(Picture, 3, 1), Green);
    EXPECT_EQ(Pixel24(Picture, 1, 1), Red);
    EXPECT_EQ(Pixel24(Picture, 3, 2), Red);
    EXPECT_EQ(progress, (std::vector<int>{66, 133}));
    TPxBitmap grey(3, 3, px8g);
    PxFillRect(grey, 0, 0, 3, 3, Green);
    EXPECT_EQ(grey.ScanLine(1)[1], 0); // other formats are left alone
}

TEST_F(FillCrop, CropRectangleWithAlpha)
{
    FillRandom24(Picture, 100, 100, 5);
    TPxBitmap &alpha = Picture.AlphaChannel();
    alpha.ScanLine(10)[10] = 7;
    alpha.Full = false;
    const TPxRGB corner = Pixel24(Picture, 10, 10), last = Pixel24(Picture, 19, 29);
    Proc.Crop(10, 10, 19, 29);
    ASSERT_EQ(Picture.Width(), 10);
    ASSERT_EQ(Picture.Height(), 20);
    EXPECT_EQ(Pixel24(Picture, 0, 0), corner);
    EXPECT_EQ(Pixel24(Picture, 9, 19), last);
    ASSERT_TRUE(Picture.HasAlphaChannel());
    EXPECT_EQ(Picture.AlphaChannel().ScanLine(0)[0], 7);
    EXPECT_EQ(Proc.UndoCaptions().Strings(0), "Crop");
    EXPECT_EQ(Finished, 1);
}

TEST_F(FillCrop, CropOfTheWholePictureIsNoStep)
{
    FillRandom24(Picture, 8, 6, 5);
    Proc.Crop(0, 0, 7, 5);
    EXPECT_EQ(Proc.UndoCount(), 0);
    EXPECT_EQ(Finished, 0);
    // Corners outside the picture are held to it.
    Proc.CropRect(QRect(QPoint(-3, 2), QPoint(50, 50)));
    EXPECT_EQ(Picture.Width(), 8);
    EXPECT_EQ(Picture.Height(), 4);
}

TEST_F(FillCrop, CropToOpaqueArea)
{
    FillRandom24(Picture, 30, 20, 2);
    Proc.CropToOpaqueArea(); // no alpha channel: unchanged
    EXPECT_EQ(Picture.Width(), 30);
    TPxBitmap &alpha = Picture.AlphaChannel();
    alpha.Fill(TPxRGB{});
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 25; ++x)
            alpha.ScanLine(y)[x] = 200;
    alpha.Full = false;
    Proc.CropToOpaqueArea();
    EXPECT_EQ(Picture.Width(), 20);
    EXPECT_EQ(Picture.Height(), 10);
    EXPECT_EQ(Proc.UndoCount(), 0);
    EXPECT_TRUE(Proc.AutoUndo);
    // Nothing opaque: unchanged.
    Picture.AlphaChannel().Fill(TPxRGB{});
    Proc.CropToOpaqueArea();
    EXPECT_EQ(Picture.Width(), 20);
}

TEST(RoundCorners, CornersBecomeTransparent)
{
    TPxBitmap pic;
    FillSolid24(pic, 50, 30, Red);
    PxRoundCorners(pic, 10, 10);
    ASSERT_TRUE(pic.HasAlphaChannel());
    TPxBitmap &a = pic.AlphaChannel();
    EXPECT_FALSE(a.Full);
    for (auto [x, y] : {std::pair{0, 0}, {49, 0}, {0, 29}, {49, 29}, {1, 1}, {48, 28}})
        EXPECT_EQ(a.ScanLine(y)[x], 0) << x << "," << y;
    for (auto [x, y] : {std::pair{25, 15}, {11, 0}, {0, 10}, {25, 0}, {49, 15}, {39, 29}})
        EXPECT_EQ(a.ScanLine(y)[x], 255) << x << "," << y;
    EXPECT_EQ(Pixel24(pic, 0, 0), Red); // the colours stay
    TPxBitmap none;
    FillSolid24(none, 5, 5, Red);
    PxRoundCorners(none, 0, 4);
    EXPECT_FALSE(none.HasAlphaChannel());
}

TEST_F(FillCrop, ResolutionOfViewOrDefault)
{
    EXPECT_EQ(Proc.GetDpiX(), 300);
    EXPECT_EQ(Proc.GetDpiY(), 300);
    TFakeView view;
    Proc.SetAttachedPixKit(&view);
    EXPECT_EQ(Proc.GetDpiX(), 96);
    Proc.SetAttachedPixKit(nullptr);
}

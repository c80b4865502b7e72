// The image-processing component's frame: attachment, undo and redo, format
// checks, selections, progress and finish events.
#include "processing/imageproc/pixkitproc.h"
#include "tests/processing/test_pixkitproc_support.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace pxtest;

namespace {

// A component on a bare bitmap, with AutoUndo on and undo steps kept in a
// folder of the test's own.
class PixKitProcFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        TPixKitProc::SetWorkFolder(Folder.path());
        Proc.AutoUndo = true;
        Proc.SetAttachedPxBitmap(&Picture);
    }
    void TearDown() override { TPixKitProc::SetWorkFolder(QString()); }

    // Undo files are unnamed temporary files: count the open files in the folder.
    int FilesInFolder() const
    {
        int n = 0;
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            n += fd.symLinkTarget().startsWith(Folder.path() + '/');
        return n;
    }

    QTemporaryDir Folder;
    TPxBitmap Picture;
    TPixKitProc Proc;
};

} // namespace

TEST_F(PixKitProcFrame, DefaultsAndOwner)
{
    TPixKitProc bare;
    EXPECT_FALSE(bare.AutoUndo);
    EXPECT_EQ(bare.UndoLimit(), 1);
    EXPECT_TRUE(bare.AutoConvertFormat);
    EXPECT_EQ(bare.PreviewsParams, prppShowResetButton | prppHardReset);
    EXPECT_EQ(bare.UndoLocation(), pxFile);
    ASSERT_NE(bare.WorkBitmap(), nullptr);
    EXPECT_EQ(bare.GetBackground(), 0);

    QObject owner;
    auto *owned = new TPixKitProc(&owner); // freed with its owner
    EXPECT_TRUE(owned->AutoUndo);
}

TEST_F(PixKitProcFrame, UndoLimitOneKeepsTheStateBeforeTheLastOperation)
{
    FillRandom24(Picture, 8, 6, 1);
    Proc.HSLvar(30, 0, 0);
    const std::vector<uint8_t> beforeSecond = Rows(Picture);
    Proc.HSLvar(-45, 10, -5);
    ASSERT_EQ(Proc.UndoCount(), 1);
    EXPECT_EQ(Proc.UndoCaptions()[0], "HSLvar -45,10,-5");
    EXPECT_EQ(Proc.UndoKindAt(0), ieuImage);
    Proc.Undo();
    EXPECT_EQ(Rows(Picture), beforeSecond);
    EXPECT_EQ(Proc.UndoCount(), 1) << "an undone entry stays until it is removed";
    Proc.DropLastUndo();
    EXPECT_FALSE(Proc.CanUndo());
}

TEST_F(PixKitProcFrame, UndoLimitThreeOverFiveOperations)
{
    Proc.SetUndoLimit(3);
    FillRandom24(Picture, 5, 5, 2);
    std::vector<std::vector<uint8_t>> before;
    for (int i = 0; i < 5; ++i) {
        before.push_back(Rows(Picture));
        Proc.HSVvar(10 * (i + 1), 0, 0);
    }
    ASSERT_EQ(Proc.UndoCount(), 3);
    EXPECT_EQ(Proc.UndoCaptions()[0], "HSVvar 30,0,0") << "the two oldest entries are gone";
    Proc.UndoAt(2);
    EXPECT_EQ(Rows(Picture), before[2]);
    EXPECT_EQ(Proc.UndoCount(), 3);
    Proc.ClearUndoAt(2);
    EXPECT_EQ(Proc.UndoCount(), 2);
    EXPECT_EQ(Proc.UndoCaptions()[0], "HSVvar 40,0,0");
    Proc.ClearUndoAt(7); // outside: nothing
    EXPECT_EQ(Proc.UndoCount(), 2);
    Proc.ClearAllUndo();
    EXPECT_EQ(Proc.UndoCount(), 0);
}

TEST_F(PixKitProcFrame, UndoWithRedoThenRedoRestoresTheUndoneState)
{
    FillRandom24(Picture, 6, 4, 3);
    const std::vector<uint8_t> original = Rows(Picture);
    Proc.ConvertToGray();
    const std::vector<uint8_t> grey = Rows(Picture);
    Proc.Undo(true);
    EXPECT_EQ(Rows(Picture), original);
    ASSERT_EQ(Proc.RedoCount(), 1);
    EXPECT_EQ(Proc.RedoKindAt(0), ieuImage);
    EXPECT_EQ(Proc.RedoCaptions()[0], "");
    Proc.Redo();
    EXPECT_EQ(Rows(Picture), grey);
    EXPECT_EQ(Proc.RedoCount(), 1) << "the redo entry stays";
    // A new undo step leaves the redo list alone; only ClearOneRedo removes.
    Proc.HSLvar(1, 1, 1);
    EXPECT_EQ(Proc.RedoCount(), 1);
    Proc.ClearOneRedo();
    EXPECT_FALSE(Proc.CanRedo());
}

TEST_F(PixKitProcFrame, UndoStepsLiveInTheWorkFolderAndGoWithTheirEntries)
{
    Proc.SetUndoLimit(2);
    FillRandom24(Picture, 7, 5, 4);
    Proc.HSLvar(90, 0, 0);
    EXPECT_EQ(FilesInFolder(), 1);
    Proc.HSLvar(90, 0, 0);
    Proc.HSLvar(90, 0, 0);
    EXPECT_EQ(FilesInFolder(), 2) << "the oldest step's file went with it";
    Proc.ClearAllUndo();
    EXPECT_EQ(FilesInFolder(), 0);

    // The picture comes back exactly, alpha channel included.
    TPxBitmap &alpha = Picture.AlphaChannel();
    alpha.ScanLine(2)[3] = 200;
    alpha.Full = false;
    const std::vector<uint8_t> rows = Rows(Picture);
    Proc.HSLvar(45, 0, 0);
    Picture.AlphaChannel().ScanLine(2)[3] = 1;
    Proc.Undo();
    EXPECT_EQ(Rows(Picture), rows);
    ASSERT_TRUE(Picture.HasAlphaChannel());
    EXPECT_EQ(Picture.AlphaChannel().ScanLine(2)[3], 200);
    EXPECT_FALSE(Picture.AlphaChannel().Full);
}

TEST_F(PixKitProcFrame, UndoFallsBackToMemoryWithoutAWorkFolder)
{
    TPixKitProc::SetWorkFolder(Folder.path() + "/missing/deeper");
    FillRandom24(Picture, 4, 4, 5);
    const std::vector<uint8_t> original = Rows(Picture);
    Proc.ConvertToGray();
    ASSERT_EQ(Proc.UndoCount(), 1);
    Proc.Undo();
    EXPECT_EQ(Rows(Picture), original);

    Proc.SetUndoLocation(pxMemory);
    TPixKitProc::SetWorkFolder(Folder.path());
    Proc.ConvertToGray();
    EXPECT_EQ(FilesInFolder(), 0);
    Proc.Undo();
    EXPECT_EQ(Rows(Picture), original);
}

TEST_F(PixKitProcFrame, UndoLimitZeroOrBelowKeepsNothing)
{
    FillRandom24(Picture, 4, 4, 6);
    int events = 0;
    Proc.OnSaveUndo = [&](TPixKitProc *, TPxUndoSource) { ++events; };
    for (int limit : {0, -3}) {
        Proc.SetUndoLimit(limit);
        Proc.HSLvar(10, 0, 0);
        Proc.SaveUndo(ieuImage);
        Proc.SaveRedo(ieuImage);
        EXPECT_EQ(Proc.UndoCount(), 0);
        EXPECT_EQ(Proc.RedoCount(), 0);
    }
    EXPECT_EQ(events, 0);
}

TEST_F(PixKitProcFrame, LoweredLimitShrinksOnTheNextEntry)
{
    Proc.SetUndoLimit(4);
    FillRandom24(Picture, 4, 4, 7);
    for (int i = 0; i < 4; ++i)
        Proc.HSLvar(i, 0, 0);
    Proc.SetUndoLimit(2);
    EXPECT_EQ(Proc.UndoCount(), 4);
    Proc.HSLvar(9, 0, 0);
    EXPECT_EQ(Proc.UndoCount(), 2);
    EXPECT_EQ(Proc.UndoCaptions()[1], "HSLvar 9,0,0");
}

TEST_F(PixKitProcFrame, FormatConversionByCandidates)
{
    // px8g tries 16-bit grey, px32f, then px24RGB.
    Picture.Allocate(3, 3, px8g);
    Picture.Fill(TPxRGB{90, 90, 90});
    Proc.HSLvar(0, 0, 0);
    EXPECT_EQ(Picture.PixelFormat(), px24RGB);
    EXPECT_EQ(Pixel24(Picture, 1, 1), (TPxRGB{90, 90, 90}));
    Proc.Undo();
    EXPECT_EQ(Picture.PixelFormat(), px8g) << "the undo step keeps the format the picture had";

    Proc.AutoConvertFormat = false;
    int events = 0;
    Proc.OnFinishWork = [&](TPixKitProc *) { ++events; };
    Proc.OnProgress = [&](void *, int) { ++events; };
    Proc.ClearAllUndo();
    Proc.HSLvar(90, 0, 0);
    EXPECT_EQ(Picture.PixelFormat(), px8g);
    EXPECT_EQ(events, 0);
    ASSERT_EQ(Proc.UndoCount(), 1) << "the undo step was recorded before the format check";
    EXPECT_TRUE(Proc.ValidateBitmap(PxAnyFormat));
    EXPECT_FALSE(Proc.ValidateBitmap(PxFormats24));

    // A set with no candidate of the row: 10 down to 0, first held.
    Proc.AutoConvertFormat = true;
    EXPECT_TRUE(Proc.ValidateBitmap(TPxFormatSet((1u << px1g) | (1u << pxCIELab))));
    EXPECT_EQ(Picture.PixelFormat(), pxCIELab);
}

TEST_F(PixKitProcFrame, ProgressOfATenRowOperation)
{
    FillRandom24(Picture, 5, 10, 8);
    std::vector<int> seen;
    void *sender = nullptr;
    bool finished = false;
    Proc.OnProgress = [&](void *S, int Per) {
        seen.push_back(Per);
        sender = S;
    };
    Proc.OnFinishWork = [&](TPixKitProc *S) { finished = S == &Proc; };
    Proc.HSVvar(20, 0, 0);
    EXPECT_EQ(seen, (std::vector<int>{10, 21, 31, 42, 52, 63, 73, 84, 94, 105, 100}));
    EXPECT_EQ(sender, &Proc);
    EXPECT_TRUE(finished);
}

TEST_F(PixKitProcFrame, NarrowPictureRunsWithoutUndo)
{
    FillSolid24(Picture, 1, 100, TPxRGB{0, 0, 255});
    int events = 0;
    Proc.OnSaveUndo = [&](TPixKitProc *, TPxUndoSource) { ++events; };
    Proc.HSLvar(180, 0, 0);
    EXPECT_EQ(Pixel24(Picture, 0, 50), (TPxRGB{255, 255, 0}));
    EXPECT_EQ(Proc.UndoCount(), 0);
    EXPECT_EQ(events, 0);
    Proc.SaveUndo(ieuImage);
    EXPECT_EQ(Proc.UndoCount(), 0);
    EXPECT_EQ(events, 1) << "a direct SaveUndo fires its event without an entry";
}

TEST_F(PixKitProcFrame, EmptyAndMissingPictures)
{
    int finished = 0;
    Proc.OnFinishWork = [&](TPixKitProc *) { ++finished; };
    // 0 x 0 of no format: the operations run and change nothing.
    Proc.HSLvar(10, 10, 10);
    Proc.HistAutoEqualize();
    Proc.ConvertToGray();
    Proc.HistEqualize(TPxRGB{10, 10, 10}, TPxRGB{200, 200, 200});
    TPxColorHistogram h;
    h[0].R = 7;
    Proc.GetHistogram(h);
    EXPECT_EQ(h[0].R, 0);
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(Proc.UndoCount(), 0);
    EXPECT_TRUE(Picture.IsEmpty());

    // No work bitmap at all: nothing, not even events.
    Proc.SetAttachedPxBitmap(nullptr);
    EXPECT_EQ(Proc.WorkBitmap(), nullptr);
    Proc.HSLvar(10, 10, 10);
    Proc.Undo();
    Proc.GetHistogram(h);
    EXPECT_EQ(finished, 4);
    EXPECT_FALSE(Proc.ValidateBitmap(PxAnyFormat));
}

TEST_F(PixKitProcFrame, CaptionedAndClearSelSteps)
{
    FillRandom24(Picture, 3, 3, 9);
    Proc.SetUndoLimit(5);
    Proc.SaveUndoCaptioned("Mine");
    Proc.SaveClearSelUndo();
    ASSERT_EQ(Proc.UndoCount(), 2);
    EXPECT_EQ(Proc.UndoCaptions()[0], "Mine");
    EXPECT_EQ(Proc.UndoCaptions()[1], "ClearSel");
    Proc.AutoUndo = false;
    Proc.SaveClearSelUndo();
    EXPECT_EQ(Proc.UndoCount(), 2);
    // Kinds that need a view make no entry on a bare bitmap.
    Proc.SaveUndo(ieuSelection);
    Proc.SaveUndo(ieuLayer);
    Proc.SaveUndo(ieuObject);
    Proc.SaveUndo(ieuUnknown);
    EXPECT_EQ(Proc.UndoCount(), 2);
    EXPECT_EQ(Proc.UndoKindAt(-1), ieuUnknown);
    EXPECT_EQ(Proc.UndoKindAt(2), ieuUnknown);
}

// ---- Views and selections ----

TEST(PixKitProcView, HardSelectionChangesOnlySelectedPixels)
{
    TFakeView view;
    FillSolid24(view.Picture, 6, 5, TPxRGB{0, 0, 255});
    view.SelectRect(1, 1, 1, 4, 3);
    TPixKitProc proc;
    proc.SetAttachedPixKit(&view);
    EXPECT_EQ(proc.WorkBitmap(), &view.Picture);
    proc.HSLvar(180, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(Pixel24(view.Picture, x, y), (inside ? TPxRGB{255, 255, 0} : TPxRGB{0, 0, 255}))
                << x << "," << y;
        }
    EXPECT_EQ(view.Updates, 1);
    EXPECT_EQ(view.ImageChanges, 1);

    int x1, y1, x2, y2, count;
    std::vector<QPoint> poly;
    TPxMask *mask = nullptr;
    view.Polygon = {{1, 1}, {3, 1}, {3, 2}};
    EXPECT_TRUE(proc.GetSelectionArea(x1, y1, x2, y2, poly, count, mask));
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2, count}), (std::vector<int>{1, 1, 4, 3, 3}));
    EXPECT_EQ(mask, &view.Mask);
    view.HasSelection = false;
    EXPECT_FALSE(proc.GetSelectionArea(x1, y1, x2, y2, poly, count, mask));
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2, count}), (std::vector<int>{0, 0, 6, 5, 0}));
    EXPECT_EQ(mask, &view.Mask) << "the mask is handed back even without a selection";
}

TEST(PixKitProcView, SoftSelectionBlendsByMaskValue)
{
    TFakeView view;
    FillSolid24(view.Picture, 4, 2, TPxRGB{0, 0, 200}); // red 200
    view.SelectRect(8, 0, 0, 4, 1, 128);
    view.Mask.SetPixel(3, 0, 255);
    TPixKitProc proc;
    proc.SetAttachedPixKit(&view);
    proc.ConvertToGray(); // red 200 -> grey 42
    // dest + m x (src - dest) / 256 per channel; exact copy at 255.
    const TPxRGB half = Pixel24(view.Picture, 0, 0);
    EXPECT_NEAR(half.r, 200 + 128 * (42 - 200) / 256, 1);
    EXPECT_NEAR(half.g, 128 * 42 / 256, 1);
    EXPECT_EQ(Pixel24(view.Picture, 3, 0), (TPxRGB{42, 42, 42}));
    EXPECT_EQ(Pixel24(view.Picture, 0, 1), (TPxRGB{0, 0, 200}));
}

TEST(PixKitProcView, SelectionKeepsTheAlphaChannelOutsideTheMask)
{
    TFakeView view;
    FillSolid24(view.Picture, 4, 4, TPxRGB{10, 20, 30});
    TPxBitmap &alpha = view.Picture.AlphaChannel();
    alpha.ScanLine(1)[1] = 99;
    alpha.ScanLine(3)[3] = 77;
    alpha.Full = false;
    view.SelectRect(1, 0, 0, 2, 2);
    TPixKitProc proc;
    proc.SetAttachedPixKit(&view);
    proc.HSLvar(0, 0, 100);
    EXPECT_EQ(Pixel24(view.Picture, 1, 1), (TPxRGB{255, 255, 255}));
    EXPECT_EQ(Pixel24(view.Picture, 3, 3), (TPxRGB{10, 20, 30}));
    EXPECT_EQ(view.Picture.AlphaChannel().ScanLine(1)[1], 99);
    EXPECT_EQ(view.Picture.AlphaChannel().ScanLine(3)[3], 77);
}

TEST(PixKitProcView, AttachmentFollowsTheView)
{
    auto view = std::make_unique<TFakeView>();
    FillSolid24(view->Picture, 3, 3, TPxRGB{1, 2, 3});
    TPixKitProc proc;
    proc.SetAttachedPixKit(view.get());
    EXPECT_EQ(view->CallbackCount(), 1);
    proc.SetBackground(clRed);
    EXPECT_EQ(view->Bk, clRed);
    EXPECT_EQ(proc.GetBackground(), clRed);

    // Re-attaching or detaching unregisters from the view.
    proc.SetAttachedPixKit(view.get());
    EXPECT_EQ(view->CallbackCount(), 1);
    proc.SetAttachedPixKit(nullptr);
    EXPECT_EQ(view->CallbackCount(), 0);
    EXPECT_NE(proc.WorkBitmap(), &view->Picture);
    proc.SetBackground(clBlue);
    EXPECT_EQ(proc.GetBackground(), clBlue);
    EXPECT_EQ(view->Bk, clRed);

    // A view going away is forgotten; the component has a bitmap of its own.
    proc.SetAttachedPixKit(view.get());
    view.reset();
    EXPECT_EQ(proc.AttachedPixKit(), nullptr);
    ASSERT_NE(proc.WorkBitmap(), nullptr);
    proc.HSLvar(10, 0, 0);

    // A bare bitmap cannot be detached by nullptr while a view is attached.
    TFakeView other;
    proc.SetAttachedPixKit(&other);
    proc.SetAttachedPxBitmap(nullptr);
    EXPECT_EQ(proc.AttachedPixKit(), &other);
    TPxBitmap bare;
    proc.SetAttachedPxBitmap(&bare);
    EXPECT_EQ(proc.AttachedPixKit(), nullptr);
    EXPECT_EQ(other.CallbackCount(), 0);
}

TEST(PixKitProcView, ViewWithOnlyAPlatformBitmap)
{
    TFakeView view;
    view.Legacy = true;
    view.Platform.SetPixelFormat(pf24bit);
    view.Platform.SetSize(4, 3);
    view.Platform.Canvas().Brush.Color = clRed;
    view.Platform.Canvas().FillRect(Rect(0, 0, 4, 3));
    view.Platform.SetModified(false);
    TPixKitProc proc;
    proc.SetAttachedPixKit(&view);
    EXPECT_EQ(proc.AttachedBitmap(), &view.Platform);
    EXPECT_NE(proc.WorkBitmap(), &view.Picture);
    EXPECT_EQ(proc.WorkBitmap()->Width(), 4);
    proc.HSLvar(180, 0, 0); // red -> cyan
    EXPECT_EQ(view.Platform.ToQImage().pixel(2, 1), qRgb(0, 255, 255));
    EXPECT_FALSE(view.Platform.Modified()) << "a view is updated, not its bitmap marked";
    EXPECT_EQ(view.Updates, 1);
    EXPECT_EQ(view.ImageChanges, 1);
}

TEST(PixKitProcView, PictureControlBitmapIsMirroredAndForgottenWithTheControl)
{
    auto control = std::make_unique<QObject>();
    TPicture picture;
    TBitmap &b = picture.Bitmap();
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 3);
    b.Canvas().Brush.Color = clRed;
    b.Canvas().FillRect(Rect(0, 0, 3, 3));
    b.SetModified(false);

    TPixKitProc proc;
    proc.AutoUndo = true;
    proc.SetAttachedTImage(control.get(), &picture);
    EXPECT_EQ(proc.AttachedTImage(), control.get());
    proc.ConvertToGray();
    EXPECT_EQ(picture.Bitmap().ToQImage().pixel(1, 1), qRgb(53, 53, 53));
    EXPECT_TRUE(picture.Bitmap().Modified());
    proc.Undo();
    EXPECT_EQ(picture.Bitmap().ToQImage().pixel(1, 1), qRgb(255, 0, 0));

    control.reset();
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_EQ(proc.AttachedBitmap(), nullptr);
    proc.ConvertToGray(); // its own bitmap now
    EXPECT_EQ(picture.Bitmap().ToQImage().pixel(1, 1), qRgb(255, 0, 0));

    // Detaching with nullptr: the mirrored picture is released.
    QObject again;
    proc.SetAttachedTImage(&again, &picture);
    EXPECT_EQ(proc.WorkBitmap()->Width(), 3);
    proc.SetAttachedTImage(nullptr, nullptr);
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_TRUE(proc.WorkBitmap()->IsEmpty());
}

TEST(PixKitProcView, FrequencyPicturesReplaceTheWorkBitmapWithoutUndo)
{
    struct TFakeTransform : TPxFrequencyImage {
        void GetSpectrum(TPxBitmap &Dest) override { FillSolid24(Dest, 8, 8, TPxRGB{1, 1, 1}); }
        void GetResult(TPxBitmap &Dest) override { FillSolid24(Dest, 5, 3, TPxRGB{2, 2, 2}); }
    } transform;
    TFakeView view;
    FillSolid24(view.Picture, 5, 3, TPxRGB{9, 9, 9});
    TPixKitProc proc;
    proc.SetAttachedPixKit(&view);
    int finished = 0;
    proc.OnFinishWork = [&](TPixKitProc *) { ++finished; };
    proc.ShowFrequencySpectrum(transform);
    EXPECT_EQ(view.Picture.Width(), 8);
    proc.LoadFrequencyResult(transform);
    EXPECT_EQ(Pixel24(view.Picture, 4, 2), (TPxRGB{2, 2, 2}));
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(view.Updates, 2);
    EXPECT_EQ(proc.UndoCount(), 0);
}

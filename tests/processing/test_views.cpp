// The image view: selection and its stream form, layers, bitmap-change
// callbacks, and its image-processing component (selection and layer undo).
#include "platform/classes/Streams.h"
#include "processing/views/PixKitView.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

void Solid(TPxBitmap &B, int W, int H, const TPxRGB &C)
{
    B.Allocate(W, H, px24RGB);
    B.Fill(C);
}

TPxRGB At(const TPxBitmap &B, int X, int Y)
{
    const uint8_t *p = B.ScanLine(Y) + X * 3;
    return TPxRGB{p[0], p[1], p[2]};
}

int MaskCount(const TPxMask &M)
{
    int n = 0;
    for (int y = 0; y < M.Height(); ++y)
        for (int x = 0; x < M.Width(); ++x)
            n += M.GetPixel(x, y) != 0;
    return n;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        TPixKitProc::SetWorkFolder(Folder.path());
        Solid(View.IOBitmap(), 8, 6, TPxRGB{0, 0, 255});
    }
    void TearDown() override { TPixKitProc::SetWorkFolder(QString()); }

    QTemporaryDir Folder;
    TPixKitView View;
};

} // namespace

TEST_F(ViewTest, Selections)
{
    EXPECT_FALSE(View.Selected());
    View.Select(2, 1, 20, 3); // clipped to the picture
    EXPECT_TRUE(View.Selected());
    EXPECT_EQ(View.SelectionMask()->BitsPerPixel(), 1);
    EXPECT_EQ(MaskCount(*View.SelectionMask()), 6 * 2);
    EXPECT_EQ(View.SelectionMask()->X2(), 7);
    View.Select(5, 5, 5, 9);
    EXPECT_FALSE(View.Selected());

    View.SelectPolygon({{0, 0}, {8, 0}, {0, 6}});
    EXPECT_TRUE(View.Selected());
    EXPECT_EQ(View.PolySel().size(), 3u);
    const int inside = MaskCount(*View.SelectionMask());
    EXPECT_GT(inside, 10);
    EXPECT_LT(inside, 40);
    EXPECT_EQ(View.SelectionMask()->GetPixel(1, 1), 255);
    EXPECT_EQ(View.SelectionMask()->GetPixel(7, 5), 0);
    View.SelectPolygon({{0, 0}, {3, 3}});
    EXPECT_FALSE(View.Selected());

    View.SetSelectionMaskDepth(8);
    View.PrepareSelectionMask();
    View.SelectionMask()->SetPixel(4, 4, 100);
    View.SelectCustom();
    EXPECT_TRUE(View.Selected());
    EXPECT_EQ(View.SelectionMask()->GetPixel(4, 4), 100);
    View.DeSelect();
    EXPECT_FALSE(View.Selected());
    EXPECT_TRUE(View.SelectionMask()->IsEmpty());
    EXPECT_THROW(View.SetSelectionMaskDepth(4), EInvalidGraphicOperation);
}

TEST_F(ViewTest, SelectionStreamRoundTripAndBadStreams)
{
    View.SetSelectionMaskDepth(8);
    View.SelectPolygon({{1, 1}, {6, 1}, {6, 5}, {1, 5}});
    TMemoryStream s;
    View.SaveSelectionToStream(s);
    View.DeSelect();
    s.SetPosition(0);
    ASSERT_TRUE(View.LoadSelectionFromStream(s));
    EXPECT_TRUE(View.Selected());
    EXPECT_EQ(View.PolySel().size(), 4u);
    EXPECT_EQ(View.SelectionMaskDepth(), 8);
    EXPECT_EQ(View.SelectionMask()->GetPixel(3, 3), 255);

    // Truncated or foreign data changes nothing.
    std::vector<uint8_t> bytes(size_t(s.GetSize()));
    s.SetPosition(0);
    s.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    View.DeSelect();
    for (size_t cut : {size_t(0), size_t(3), size_t(10), bytes.size() - 1}) {
        TMemoryStream part;
        part.WriteBuffer(bytes.data(), int64_t(cut));
        part.SetPosition(0);
        EXPECT_FALSE(View.LoadSelectionFromStream(part)) << cut;
        EXPECT_FALSE(View.Selected());
    }
    TMemoryStream huge;
    const uint8_t head[] = {'P', 'X', 'S', 'L', 1, 8, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    huge.WriteBuffer(head, sizeof head);
    huge.SetPosition(0);
    EXPECT_FALSE(View.LoadSelectionFromStream(huge));
}

TEST_F(ViewTest, LayersAndBitmapChangeCallbacks)
{
    std::vector<bool> calls;
    const int handle = View.RegisterBitmapChange([&](bool Destroying) { calls.push_back(Destroying); });
    TPxBitmap *first = &View.IOBitmap();
    EXPECT_EQ(View.LayersAdd(), 1);
    EXPECT_EQ(View.LayersCurrent(), 1);
    EXPECT_NE(&View.IOBitmap(), first);
    EXPECT_EQ(View.IOBitmap().PixelFormat(), px24RGB);
    EXPECT_NE(View.LayerId(0), View.LayerId(1));
    View.SetLayersCurrent(0);
    View.SetLayersCurrent(0);  // unchanged: no call
    View.SetLayersCurrent(9);  // outside: nothing
    EXPECT_EQ(calls, (std::vector<bool>{false, false}));
    View.LayersRemove(0);
    EXPECT_EQ(View.LayersCount(), 1);
    EXPECT_EQ(calls.size(), 3u);
    View.LayersRemove(0); // the last layer stays
    EXPECT_EQ(View.LayersCount(), 1);
    EXPECT_THROW(View.Layers(1), ERangeError);
    View.UnregisterBitmapChange(handle);
    View.LayersAdd();
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(ViewTest, ProcIsMadeOnRequestAndReportsThroughTheView)
{
    TPixKitProc &proc = View.Proc();
    EXPECT_EQ(&View.Proc(), &proc);
    EXPECT_TRUE(proc.AutoUndo);
    EXPECT_EQ(proc.AttachedPixKit(), &View);
    EXPECT_EQ(proc.WorkBitmap(), &View.IOBitmap());
    std::vector<int> progress;
    int finished = 0, saved = 0, changed = 0;
    View.OnProgress = [&](void *Sender, int Per) {
        EXPECT_EQ(Sender, static_cast<void *>(&View));
        progress.push_back(Per);
    };
    View.OnFinishWork = [&](TPixKitView *) { ++finished; };
    View.OnSaveUndo = [&](TPixKitProc *, TPxUndoSource) { ++saved; };
    View.OnImageChange = [&](TPixKitView *) { ++changed; };
    proc.SetBackground(clWhite);
    EXPECT_EQ(View.Background(), clWhite);

    // A soft selection over the left half blends the change in.
    View.SetSelectionMaskDepth(8);
    View.PrepareSelectionMask();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            View.SelectionMask()->SetPixel(x, y, x == 0 ? 255 : 64);
    View.SelectCustom();
    proc.HSLvar(180, 0, 0); // red -> cyan
    EXPECT_EQ(At(View.IOBitmap(), 0, 0), (TPxRGB{255, 255, 0}));
    const TPxRGB part = At(View.IOBitmap(), 2, 0);
    EXPECT_NEAR(part.b, 64 * 255 / 256, 1);
    EXPECT_NEAR(part.r, 255 - 64 * 255 / 256, 1);
    EXPECT_EQ(At(View.IOBitmap(), 5, 0), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(progress.size(), 7u);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(changed, 1);

    // The image undo goes back into the layer it came from.
    View.LayersAdd();
    proc.Undo();
    EXPECT_EQ(At(*View.LayerBitmap(0), 0, 0), (TPxRGB{0, 0, 255}));
    EXPECT_TRUE(View.IOBitmap().IsEmpty());
}

TEST_F(ViewTest, SelectionUndo)
{
    TPixKitProc &proc = View.Proc();
    proc.SetUndoLimit(5);
    View.Select(1, 1, 3, 3);
    proc.SaveUndo(ieuSelection);
    View.Select(4, 0, 8, 6);
    proc.Undo(true);
    EXPECT_EQ(View.SelectionMask()->X1(), 1);
    EXPECT_EQ(View.SelectionMask()->X2(), 2);
    EXPECT_EQ(proc.RedoKindAt(0), ieuSelection);
    proc.Redo();
    EXPECT_EQ(View.SelectionMask()->X1(), 4);
}

TEST_F(ViewTest, LayerUndoSkipsRecordsOfLayersGone)
{
    TPixKitProc &proc = View.Proc();
    proc.SetUndoLimit(5);
    View.LayersAdd();
    Solid(View.IOBitmap(), 4, 4, TPxRGB{1, 2, 3});
    View.LayersAdd();
    Solid(View.IOBitmap(), 2, 2, TPxRGB{7, 8, 9});
    for (int i = 0; i < 3; ++i) {
        View.Layers(i).PosX = 10 + i;
        View.Layers(i).Name = QStringLiteral("层%1").arg(i);
    }
    proc.SaveUndo(ieuLayer);
    proc.SaveUndo(ieuFullLayer); // the bitmap of the current layer (2) too
    View.LayersRemove(1);
    for (int i = 0; i < 2; ++i) {
        View.Layers(i).PosX = 0;
        View.Layers(i).Visible = false;
        View.Layers(i).Name.clear();
    }
    View.IOBitmap().Fill(TPxRGB{0, 0, 0});

    proc.UndoAt(1); // properties only
    EXPECT_EQ(View.Layers(0).PosX, 10);
    EXPECT_EQ(View.Layers(1).PosX, 12) << "the record of the removed layer was skipped";
    EXPECT_EQ(View.Layers(1).Name, QStringLiteral("层2"));
    EXPECT_TRUE(View.Layers(1).Visible);
    EXPECT_EQ(At(View.IOBitmap(), 0, 0), (TPxRGB{0, 0, 0}));
    proc.UndoAt(0); // with the current layer's bitmap
    EXPECT_EQ(At(View.IOBitmap(), 1, 1), (TPxRGB{7, 8, 9}));
    EXPECT_EQ(View.Layers(0).Bitmap.Width(), 8);
}

TEST(Views, DestroyedViewIsForgottenByComponents)
{
    auto view = std::make_unique<TPixKitView>();
    TPixKitProc other;
    other.SetAttachedPixKit(view.get());
    EXPECT_EQ(other.WorkBitmap(), &view->IOBitmap());
    view->Proc(); // the view's own one goes with it
    view.reset();
    EXPECT_EQ(other.AttachedPixKit(), nullptr);
    ASSERT_NE(other.WorkBitmap(), nullptr);
    other.ConvertToGray();
}

TEST(Views, PaintsOffscreen)
{
    TPixKitView view;
    view.resize(20, 10);
    Solid(view.IOBitmap(), 5, 5, TPxRGB{0, 255, 0});
    view.SetBackground(clBlue);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(shot.pixel(15, 8), qRgb(0, 0, 255));
    view.LockPaint();
    EXPECT_EQ(view.grab().toImage().pixel(2, 2), qRgb(0, 0, 255));
    view.UnlockPaint();
    EXPECT_EQ(view.PaintLockCount(), 0);
}

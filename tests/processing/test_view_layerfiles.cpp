// The image view's layers through the load and save component: layers files
// and layered PSD documents, replacing or adding to the view's layers.
#include "codecs/pixkitio.h"
#include "codecs/psdcodec.h"
#include "processing/views/PixKitView.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TPxRGB PixelAt(const TPxBitmap &B, int X, int Y)
{
    return B.GetPixelRGB(X, Y);
}

// Layer 0: 8 x 6 blue; layer 1: 3 x 2 red at (4, 3), half opaque, named;
// layer 2: 2 x 2 green at (0, 0), hidden. Layer 1 is current.
void Build(TPixKitView &View)
{
    View.IOBitmap().Allocate(8, 6, px24RGB);
    View.IOBitmap().Fill({255, 0, 0});
    View.LayersAdd();
    TPxLayer &Red = View.Layers(1);
    Red.Bitmap.Allocate(3, 2, px24RGB);
    Red.Bitmap.Fill({0, 0, 255});
    Red.PosX = 4;
    Red.PosY = 3;
    Red.Transparency = 128;
    Red.Name = QStringLiteral("红色");
    View.LayersAdd();
    TPxLayer &Green = View.Layers(2);
    Green.Bitmap.Allocate(2, 2, px24RGB);
    Green.Bitmap.Fill({0, 255, 0});
    Green.Visible = false;
    View.SetLayersCurrent(1);
}

class ViewLayerFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

    QTemporaryDir Dir;
};

TEST_F(ViewLayerFiles, LayersFileReplacesTheViewsLayers)
{
    TPixKitView Source;
    Build(Source);
    {
        TPixKitIO IO;
        IO.SetAttachedPixKit(&Source);
        IO.SaveToFile(Path("scene.lyr"));
        ASSERT_FALSE(IO.Aborting);
    }

    TPixKitView Target;
    Target.IOBitmap().Allocate(2, 2, px24RGB);
    Target.LayersAdd();
    Target.LayersAdd();
    Target.LayersAdd();
    TPixKitIO IO;
    IO.SetAttachedPixKit(&Target);
    IO.LoadFromFile(Path("scene.lyr"));
    ASSERT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.Params().FileType, fcLayers);
    ASSERT_EQ(Target.LayersCount(), 3);
    EXPECT_EQ(Target.LayersCurrent(), 1);
    // The component follows the view's current bitmap.
    EXPECT_EQ(IO.PxBitmap(), &Target.IOBitmap());
    const TPxLayer &Red = Target.Layers(1);
    EXPECT_EQ(Red.Name, QStringLiteral("红色"));
    EXPECT_EQ(Red.PosX, 4);
    EXPECT_EQ(Red.PosY, 3);
    EXPECT_EQ(Red.Transparency, 128);
    EXPECT_EQ(PixelAt(Red.Bitmap, 2, 1), (TPxRGB{0, 0, 255}));
    EXPECT_FALSE(Target.Layers(2).Visible);
    EXPECT_EQ(Target.Layers(0).Bitmap.Width(), 8);
    EXPECT_NE(Target.LayerId(0), Target.LayerId(1));

    // Without a view the visible layers are merged into one picture.
    TPixKitIO Lone;
    Lone.LoadFromFile(Path("scene.lyr"));
    ASSERT_FALSE(Lone.Aborting);
    const TPxBitmap &M = *Lone.PxBitmap();
    ASSERT_EQ(M.Width(), 8);
    EXPECT_EQ(PixelAt(M, 0, 0), (TPxRGB{255, 0, 0}));  // the hidden green layer is left out
    const TPxRGB Mixed = PixelAt(M, 5, 4);              // half red over blue
    EXPECT_NEAR(Mixed.r, 128, 2);
    EXPECT_NEAR(Mixed.b, 127, 2);
}

TEST_F(ViewLayerFiles, PsdLayersGoToTheViewWhenAsked)
{
    TPixKitView Source;
    Build(Source);
    Source.Layers(2).Visible = true;
    {
        TPixKitIO IO;
        IO.SetAttachedPixKit(&Source);
        IO.SaveToFile(Path("doc.psd"));
        ASSERT_FALSE(IO.Aborting);
    }
    // The merged picture is what the view shows.
    {
        TPixKitIO Lone;
        Lone.LoadFromFile(Path("doc.psd"));
        ASSERT_FALSE(Lone.Aborting);
        EXPECT_EQ(PixelAt(*Lone.PxBitmap(), 0, 0), (TPxRGB{0, 255, 0}));
        EXPECT_EQ(PixelAt(*Lone.PxBitmap(), 7, 0), (TPxRGB{255, 0, 0}));
    }

    struct Case {
        bool Load, Replace;
        int Count;
    } const Cases[] = {{false, true, 1}, {true, true, 3}, {true, false, 4}};
    for (const Case &C : Cases) {
        TPixKitView Target;
        Target.IOBitmap().Allocate(5, 5, px24RGB);
        Target.IOBitmap().Fill({9, 9, 9});
        TPixKitIO IO;
        IO.SetAttachedPixKit(&Target);
        IO.Params().PsdLoadLayers = C.Load;
        IO.Params().PsdReplaceLayers = C.Replace;
        IO.LoadFromFile(Path("doc.psd"));
        ASSERT_FALSE(IO.Aborting);
        ASSERT_EQ(Target.LayersCount(), C.Count) << C.Load << C.Replace;
        if (!C.Load)
            continue;
        const int First = C.Replace ? 0 : 1;
        if (!C.Replace) {
            EXPECT_EQ(PixelAt(Target.Layers(0).Bitmap, 0, 0), (TPxRGB{9, 9, 9}));
        }
        EXPECT_EQ(Target.Layers(First).Bitmap.Width(), 8);
        const TPxLayer &Red = Target.Layers(First + 1);
        EXPECT_EQ(Red.PosX, 4);
        EXPECT_EQ(Red.PosY, 3);
        EXPECT_EQ(Red.Bitmap.Width(), 3);
        EXPECT_EQ(PixelAt(Red.Bitmap, 0, 0), (TPxRGB{0, 0, 255}));
        EXPECT_EQ(PixelAt(Target.Layers(First + 2).Bitmap, 1, 1), (TPxRGB{0, 255, 0}));
    }
}

TEST_F(ViewLayerFiles, PsdFirstLayerOffTheCornerGetsATransparentBase)
{
    // A 6 x 4 document whose only layer is 2 x 2 at (3, 1).
    TPxBitmap Merged(6, 4, px24RGB);
    TPxLayerList Layers;
    Layers.push_back(std::make_unique<TPxLayer>());
    Layers[0]->Bitmap.Allocate(2, 2, px24RGB);
    Layers[0]->Bitmap.Fill({0, 0, 200});
    Layers[0]->PosX = 3;
    Layers[0]->PosY = 1;
    {
        TMemoryStream Doc;
        TIOParamsVals Params;
        std::atomic<bool> Aborting{false};
        TCodecProgress Progress;
        Progress.Aborting = &Aborting;
        PsdEncodeStream(Doc, Params, Progress, Merged, Layers);
        ASSERT_FALSE(Aborting.load());
        Doc.SaveToFile(Path("off.psd"));
    }
    TPixKitView Target;
    TPixKitIO IO;
    IO.SetAttachedPixKit(&Target);
    IO.Params().PsdLoadLayers = true;
    IO.LoadFromFile(Path("off.psd"));
    ASSERT_FALSE(IO.Aborting);
    ASSERT_EQ(Target.LayersCount(), 2);
    TPxLayer &Base = Target.Layers(0);
    EXPECT_EQ(Base.Bitmap.Width(), 6);
    EXPECT_EQ(Base.Bitmap.Height(), 4);
    ASSERT_TRUE(Base.Bitmap.HasAlphaChannel());
    EXPECT_EQ(Base.Bitmap.AlphaChannel().ScanLine(0)[0], 0);
    EXPECT_EQ(Target.Layers(1).PosX, 3);
    EXPECT_EQ(Target.Layers(1).PosY, 1);
}

} // namespace

// Layers files without a view: the layout round trip, the merge of layers
// into a lone picture, detection and damaged files.
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "codecs/pxlayerfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TPxLayer> Solid(int W, int H, TPxRGB Colour, int X = 0, int Y = 0)
{
    auto L = std::make_unique<TPxLayer>();
    L->Bitmap.Allocate(W, H, px24RGB);
    L->Bitmap.Fill(Colour);
    L->PosX = X;
    L->PosY = Y;
    return L;
}

std::vector<uint8_t> Write(const TPxLayerList &Layers, int Current)
{
    std::vector<const TPxLayer *> P;
    for (const auto &L : Layers)
        P.push_back(L.get());
    TMemoryStream S;
    PxWriteLayers(S, P, Current);
    std::vector<uint8_t> Bytes(size_t(S.GetSize()));
    S.SetPosition(0);
    S.ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
    return Bytes;
}

bool Read(const std::vector<uint8_t> &Bytes, TPxLayerList &Layers, int &Current)
{
    TMemoryStream S;
    S.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    S.SetPosition(0);
    return PxReadLayers(S, Layers, Current);
}

TEST(LayerFile, RoundTripKeepsEveryField)
{
    TPxLayerList Layers;
    Layers.push_back(Solid(6, 4, {10, 20, 30}));
    Layers.push_back(Solid(2, 3, {200, 100, 50}, 3, -1));
    TPxLayer &Top = *Layers[1];
    Top.Name = QStringLiteral("顶层");
    Top.Visible = false;
    Top.Transparency = 77;
    Top.Clipping = true;
    Top.Width = 4;
    Top.Height = 6;
    Top.ResampleFilter = 3;
    Top.Bitmap.AlphaChannel().Fill({9, 9, 9});
    Top.Bitmap.AlphaChannel().Full = false;
    Layers.push_back(Solid(1, 1, {1, 2, 3}));
    Layers[2]->Bitmap.SetPixelFormat(px8g);

    const std::vector<uint8_t> Bytes = Write(Layers, 1);
    TPxLayerList Back;
    int Current = -1;
    ASSERT_TRUE(Read(Bytes, Back, Current));
    EXPECT_EQ(Current, 1);
    ASSERT_EQ(Back.size(), 3u);
    TPxLayer &B = *Back[1];
    EXPECT_EQ(B.Name, QStringLiteral("顶层"));
    EXPECT_EQ(B.PosX, 3);
    EXPECT_EQ(B.PosY, -1);
    EXPECT_FALSE(B.Visible);
    EXPECT_EQ(B.Transparency, 77);
    EXPECT_TRUE(B.Clipping);
    EXPECT_FALSE(B.IsMask);
    EXPECT_EQ(B.Width, 4);
    EXPECT_EQ(B.Height, 6);
    EXPECT_EQ(B.ResampleFilter, 3);
    ASSERT_TRUE(B.Bitmap.HasAlphaChannel());
    EXPECT_EQ(B.Bitmap.AlphaChannel().ScanLine(2)[1], 9);
    EXPECT_EQ(B.Bitmap.GetPixelRGB(1, 2), (TPxRGB{200, 100, 50}));
    EXPECT_EQ(Back[2]->Bitmap.PixelFormat(), px8g);
    EXPECT_TRUE(PxLayersProbeStream(*std::make_unique<TCustomMemoryStream>(Bytes.data(), int64_t(Bytes.size()))));
}

TEST(LayerFile, DamagedFilesReadNothing)
{
    TPxLayerList Layers;
    Layers.push_back(Solid(5, 5, {1, 1, 1}));
    Layers.push_back(Solid(5, 5, {2, 2, 2}));
    const std::vector<uint8_t> Good = Write(Layers, 0);
    auto Patch = [](std::vector<uint8_t> B, size_t At, uint32_t Value) {
        for (int i = 0; i < 4; ++i)
            B[At + i] = uint8_t(Value >> (8 * i));
        return B;
    };
    auto With = [&](size_t At, uint32_t Value) { return Patch(Good, At, Value); };
    struct Case {
        const char *What;
        std::vector<uint8_t> Bytes;
    } const Cases[] = {
        {"truncated", std::vector<uint8_t>(Good.begin(), Good.end() - 7)},
        {"header only", std::vector<uint8_t>(Good.begin(), Good.begin() + 20)},
        {"version", With(8, 2)},
        {"no layers", With(12, 0)},
        {"more layers than the data holds", With(12, 1000000)},
        {"record past the end", With(20, 0xFFFFFFF0u)},
        {"name past the record", With(20 + 4 + 27, 0x7FFFFFFF)},
        {"huge displayed size", Patch(With(20 + 4 + 15, 0x10000), 20 + 4 + 19, 0x10000)},
        {"negative displayed size", With(20 + 4 + 15, 0xFFFFFFFFu)},
    };
    for (const Case &C : Cases) {
        TPxLayerList Back;
        int Current = 0;
        EXPECT_FALSE(Read(C.Bytes, Back, Current)) << C.What;
        EXPECT_TRUE(Back.empty()) << C.What;
    }
    // A current index out of range is taken as 0.
    TPxLayerList Back;
    int Current = 5;
    ASSERT_TRUE(Read(With(16, 9), Back, Current));
    EXPECT_EQ(Current, 0);
}

TEST(LayerFile, MergeDrawsVisibleLayersWithOpacity)
{
    TPxLayerList Layers;
    Layers.push_back(Solid(4, 4, {0, 0, 0}));
    Layers.push_back(Solid(2, 2, {0, 0, 255}, 2, 2)); // red, lower right
    Layers.push_back(Solid(4, 1, {255, 0, 0}));      // blue, hidden
    Layers[2]->Visible = false;
    Layers.push_back(Solid(1, 1, {0, 200, 0}, 0, 0)); // green at half opacity
    Layers[3]->Transparency = 128;
    Layers.push_back(Solid(1, 1, {0, 0, 0}, 100, 100)); // off the canvas
    std::vector<const TPxLayer *> P;
    for (const auto &L : Layers)
        P.push_back(L.get());
    TPxBitmap Merged;
    PxMergeLayers(P, clWhite, Merged);
    ASSERT_EQ(Merged.Width(), 4);
    ASSERT_EQ(Merged.Height(), 4);
    EXPECT_EQ(Merged.PixelFormat(), px24RGB);
    EXPECT_EQ(Merged.GetPixelRGB(3, 3), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(Merged.GetPixelRGB(1, 0), (TPxRGB{0, 0, 0}));
    EXPECT_NEAR(Merged.GetPixelRGB(0, 0).g, 100, 2);
}

TEST(LayerFile, DispatcherWritesAndMergesWithoutAView)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("pic.lyr"));
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(3, 2, px24RGB);
    IO.PxBitmap()->Fill({5, 6, 7});
    IO.SaveToFile(File);
    ASSERT_FALSE(IO.Aborting);
    EXPECT_EQ(FindFileFormat(File, true), fcLayers);

    TPixKitIO Back;
    Back.LoadFromFile(File);
    ASSERT_FALSE(Back.Aborting);
    EXPECT_EQ(Back.Params().FileType, fcLayers);
    ASSERT_EQ(Back.PxBitmap()->Width(), 3);
    EXPECT_EQ(Back.PxBitmap()->GetPixelRGB(2, 1), (TPxRGB{5, 6, 7}));

    // From a stream only a view takes layers; a damaged file aborts.
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Data = F.readAll();
    TPixKitIO FromStream;
    FromStream.LoadFromMemory(Data.constData(), Data.size(), fcLayers);
    EXPECT_TRUE(FromStream.Aborting);
    TPixKitIO Broken;
    Broken.LoadFromMemory(Data.constData(), Data.size() - 3, fcLayers);
    EXPECT_TRUE(Broken.Aborting);

    // Vector object files cannot be read or written.
    EXPECT_FALSE(IsKnownFormat(QStringLiteral("a.iev")));
    EXPECT_FALSE(IsKnownFormat(QStringLiteral("a.all")));
    EXPECT_TRUE(IsKnownFormat(QStringLiteral("a.lyr")));
}

} // namespace

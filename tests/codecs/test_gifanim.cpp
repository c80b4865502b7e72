// Animated GIF composition through the dispatcher: disposal methods, a first
// frame smaller than the screen, indexes past the end, single frames.
#include "codecs/gifanim.h"
#include "codecs/pixkitio.h"

#include "test_palette_tools.h"
#include "../common/AllocWatch.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace paltest;

namespace {

const std::vector<TPxRGB> Global = {TPxRGB{0, 0, 0}, TPxRGB{0, 0, 255}, TPxRGB{0, 255, 0}, TPxRGB{255, 0, 0}};
const TPxRGB Black = Global[0], Red = Global[1], Green = Global[2], Blue = Global[3];

std::vector<uint8_t> Solid(int W, int H, uint8_t V)
{
    return std::vector<uint8_t>(size_t(W) * H, V);
}

// 8 x 6 screen, green background. Frame 0: red, full screen. Frame 1: blue
// 3 x 2 at (1, 1) with the given disposal. Frame 2: 2 x 2 at (4, 3), black
// with its left column transparent.
std::vector<uint8_t> Animation(int Disposal1, bool SmallFirst = false)
{
    TGifBuilder G(8, 6, Global, 2);
    G.Control(1, 10);
    if (SmallFirst)
        G.Frame(2, 2, 2, 2, Solid(2, 2, 1), 2);
    else
        G.Frame(0, 0, 8, 6, Solid(8, 6, 1), 2);
    G.Control(Disposal1, 10);
    G.Frame(1, 1, 3, 2, Solid(3, 2, 3), 2);
    G.Control(1, 10, 1);
    G.Frame(4, 3, 2, 2, {1, 0, 1, 0}, 2);
    return G.Finish();
}

struct Loaded {
    int Frames = 0;
    bool Aborted = false;
    TRgba Pixels;
};

Loaded LoadFrame(TPixKitIO &IO, const std::vector<uint8_t> &Data, int Index)
{
    TMemoryStream S;
    paltest::Load(S, Data);
    IO.Params().GifImageIndex = Index;
    Loaded L;
    L.Frames = IO.ReadGifStream(S);
    L.Aborted = IO.Aborting;
    L.Pixels = FromBitmap(*IO.PxBitmap());
    return L;
}

TPxRGB RGBAt(const TRgba &R, int X, int Y)
{
    const uint8_t *p = R.At(X, Y);
    return TPxRGB{p[2], p[1], p[0]};
}

} // namespace

struct GifAnimFix : testing::Test {
    void SetUp() override { PxCodecStartup(); }
};

TEST_F(GifAnimFix, EachDisposalOfTheMiddleFrame)
{
    for (int Disposal : {0, 1, 2, 3}) {
        SCOPED_TRACE(Disposal);
        TPixKitIO IO;
        const Loaded L = LoadFrame(IO, Animation(Disposal), 2);
        ASSERT_FALSE(L.Aborted);
        EXPECT_EQ(L.Frames, 3);
        ASSERT_EQ(L.Pixels.W, 8);
        ASSERT_EQ(L.Pixels.H, 6);
        // Frame 1's rectangle: cleared to the background with alpha 0 only for disposal 2.
        EXPECT_EQ(RGBAt(L.Pixels, 2, 1), Disposal == 2 ? Green : Blue);
        EXPECT_EQ(L.Pixels.At(2, 1)[3], Disposal == 2 ? 0 : 255);
        // Frame 0 elsewhere, frame 2 over it with its transparent column.
        EXPECT_EQ(RGBAt(L.Pixels, 0, 0), Red);
        EXPECT_EQ(RGBAt(L.Pixels, 4, 3), Red);
        EXPECT_EQ(RGBAt(L.Pixels, 5, 3), Black);
        EXPECT_EQ(L.Pixels.At(5, 4)[3], 255);
        // The parameters describe the composed picture.
        const TIOParamsVals &P = IO.Params();
        EXPECT_EQ(P.GifAction, 2);
        EXPECT_EQ(P.GifXPos, 0);
        EXPECT_EQ(P.GifYPos, 0);
        EXPECT_EQ(P.GifImageIndex, 2);
        EXPECT_EQ(P.FileType, fcGif);
        // Frame 2 has a transparent colour: it becomes the background.
        EXPECT_EQ(IO.Background(), TColor(0x0000FF));
    }
}

TEST_F(GifAnimFix, IndexesAndFirstFrames)
{
    TPixKitIO IO;
    // Past the end: all three frames composed, the index kept.
    Loaded L = LoadFrame(IO, Animation(1), 5);
    EXPECT_FALSE(L.Aborted);
    EXPECT_EQ(L.Frames, 3);
    EXPECT_EQ(IO.Params().GifImageIndex, 5);
    EXPECT_EQ(RGBAt(L.Pixels, 5, 3), Black);

    // Frame 0 smaller than the screen: the rest is background with alpha 0.
    L = LoadFrame(IO, Animation(1, true), 0);
    ASSERT_EQ(L.Pixels.W, 8);
    EXPECT_EQ(RGBAt(L.Pixels, 0, 0), Green);
    EXPECT_EQ(L.Pixels.At(0, 0)[3], 0);
    EXPECT_EQ(RGBAt(L.Pixels, 2, 2), Red);
    EXPECT_EQ(L.Pixels.At(2, 2)[3], 255);
    EXPECT_EQ(IO.Background(), TColor(0x00FF00));

    // A single frame is given as stored: its own size, no background fill.
    TGifBuilder G(8, 6, Global, 2);
    G.Frame(1, 1, 3, 2, Solid(3, 2, 3), 2);
    L = LoadFrame(IO, G.Finish(), 0);
    EXPECT_EQ(L.Frames, 1);
    EXPECT_EQ(L.Pixels.W, 3);
    EXPECT_EQ(L.Pixels.H, 2);
    EXPECT_FALSE(IO.PxBitmap()->HasAlphaChannel());
    EXPECT_EQ(IO.Params().GifXPos, 1);
}

TEST_F(GifAnimFix, DamagedLaterFrameKeepsTheLastComposition)
{
    TGifBuilder G(8, 6, Global, 2);
    G.Frame(0, 0, 8, 6, Solid(8, 6, 1), 2);
    G.Frame(1, 1, 3, 2, Solid(3, 2, 3), 2);
    // Frame 2 with a bad minimum code size.
    G.Data.insert(G.Data.end(), {',', 4, 0, 3, 0, 2, 0, 2, 0, 0, 11, 1, 0, 0});
    const std::vector<uint8_t> D = G.Finish();
    TPixKitIO IO;
    const Loaded L = LoadFrame(IO, D, 2);
    EXPECT_TRUE(L.Aborted);
    ASSERT_EQ(L.Pixels.W, 8);
    EXPECT_EQ(RGBAt(L.Pixels, 2, 1), Blue); // frames 0 and 1
}

TEST_F(GifAnimFix, MatchesImageMagickCoalesce)
{
    QTemporaryDir Dir;
    QString Err;
    const QString F = Dir.filePath(QStringLiteral("anim.gif"));
    WriteFileBytes(F, Animation(1));
    std::vector<TRgba> Frames;
    ASSERT_TRUE(ImDecodeAll(F, Frames, Err, {QStringLiteral("-coalesce")})) << Err.toStdString();
    ASSERT_EQ(Frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        TPixKitIO IO;
        const Loaded L = LoadFrame(IO, Animation(1), i);
        EXPECT_EQ(MaxDiff(L.Pixels, Frames[size_t(i)]), 0) << i;
    }
}

// The logical screen is only declared: two 1 x 600 frames in a few hundred
// bytes under a 9000-pixel-wide screen compose on a canvas the size of the
// frames, not 9000 x 600; the frames show as they are.
TEST_F(GifAnimFix, CanvasBeyondTheDataShrinksToTheFrames)
{
    TGifBuilder G(9000, 1, Global, 2);
    G.Control(1, 10);
    G.Frame(0, 0, 1, 600, Solid(1, 600, 1), 2);
    G.Control(1, 10);
    G.Frame(0, 0, 1, 600, Solid(1, 600, 3), 2);
    const std::vector<uint8_t> D = G.Finish();
    ASSERT_LT(D.size(), 1000u);
    for (int Index : {0, 1}) {
        TPixKitIO IO;
        const Loaded L = LoadFrame(IO, D, Index);
        EXPECT_FALSE(L.Aborted);
        EXPECT_EQ(L.Frames, 2);
        ASSERT_EQ(L.Pixels.W, 1) << Index;
        ASSERT_EQ(L.Pixels.H, 600);
        EXPECT_EQ(RGBAt(L.Pixels, 0, 599), Index == 0 ? Red : Blue);
    }
    // The replay set's file: a 65456 x 2304 screen over 1 x 2304 frames.
    QFile F(QStringLiteral(OVIX_TESTDATA_DIR "/hostile/gif-65456x2304-screen-from-small-frames.gif"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Bytes = F.readAll();
    TPixKitIO IO;
    const Loaded L = LoadFrame(IO, std::vector<uint8_t>(Bytes.begin(), Bytes.end()), 1);
    EXPECT_LE(int64_t(L.Pixels.W) * L.Pixels.H, int64_t(1) << 20);
}

// A canvas is bounded by the frames the file holds, not by what its data could
// decode: two 1 x 2304 frames under a 65456 x 2304 screen, padded to 25 KB by a
// comment, compose on a canvas no larger than the frames whether they stand
// together or at the two ends of the screen; nothing near the screen's 450 MB
// is ever allocated.
TEST_F(GifAnimFix, CanvasIsBoundedByTheFramesTheFileHolds)
{
    for (int FarX : {0, 65455}) {
        SCOPED_TRACE(FarX);
        TGifBuilder G(65456, 2304, Global, 2);
        G.Comment(std::string(25000, 'x'));
        G.Control(1, 10);
        G.Frame(0, 0, 1, 2304, Solid(1, 2304, 1), 2);
        G.Control(1, 10);
        G.Frame(FarX, 0, 1, 2304, Solid(1, 2304, 3), 2);
        const std::vector<uint8_t> D = G.Finish();
        ASSERT_GT(D.size(), 25000u);
        for (int Index : {0, 1}) {
            Loaded L;
            TPixKitIO IO;
            const size_t Largest = LargestAllocation([&] { L = LoadFrame(IO, D, Index); });
            EXPECT_LT(Largest, size_t(1) << 22) << Index;
            EXPECT_EQ(L.Frames, 2);
            ASSERT_FALSE(L.Aborted);
            ASSERT_EQ(L.Pixels.W, 1) << Index;
            ASSERT_EQ(L.Pixels.H, 2304);
            EXPECT_EQ(RGBAt(L.Pixels, 0, 2303), Index == 1 && FarX == 0 ? Blue : Red);
        }
    }
    // A screen the frames cover together keeps its size, frames in place.
    TGifBuilder G(1200, 1000, Global, 2);
    G.Control(1, 10);
    G.Frame(0, 0, 600, 1000, Solid(600, 1000, 1), 2);
    G.Control(1, 10);
    G.Frame(600, 0, 600, 1000, Solid(600, 1000, 3), 2);
    TPixKitIO IO;
    const Loaded L = LoadFrame(IO, G.Finish(), 1);
    ASSERT_EQ(L.Pixels.W, 1200);
    ASSERT_EQ(L.Pixels.H, 1000);
    EXPECT_EQ(RGBAt(L.Pixels, 10, 10), Red);
    EXPECT_EQ(RGBAt(L.Pixels, 1190, 990), Blue);
}

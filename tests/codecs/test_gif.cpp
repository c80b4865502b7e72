// GIF reader and writer: round trips of every depth, transparency, frames,
// comments, two-colour frames, ImageMagick in both directions, damaged files.
#include "codecs/gifcodec.h"
#include "codecs/giflzw.h"
#include "codecs/pixkitio.h"

#include "test_palette_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace paltest;

namespace {

struct GifFix : testing::Test {
    void SetUp() override { InstallGifLzwCodec(); }
};

struct TGifRead {
    TPxBitmap Bitmap;
    std::unique_ptr<TPxMask> Mask;
    int Frames = 0;
    bool Aborted = false;
};

std::unique_ptr<TGifRead> ReadGif(const std::vector<uint8_t> &Data, TIOParamsVals &P, bool ParamsOnly = false)
{
    auto R = std::make_unique<TGifRead>();
    TMemoryStream S;
    Load(S, Data);
    TProgressFix F;
    GifReadStream(S, R->Bitmap, R->Frames, false, R->Mask, ParamsOnly, F.P, P);
    R->Aborted = F.Aborted();
    return R;
}

std::vector<uint8_t> Write(TPxBitmap &B, TIOParamsVals &P, bool *Aborted = nullptr)
{
    TMemoryStream S;
    TProgressFix F;
    GifWriteStream(S, B, P, F.P);
    if (Aborted)
        *Aborted = F.Aborted();
    return StreamBytes(S);
}

} // namespace

TEST_F(GifFix, RoundTripsEveryDepth)
{
    for (int Bits : {1, 2, 4, 8})
        for (bool Interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << Bits << " bits, interlaced " << Interlaced);
            TPxBitmap B;
            // As many colours as the depth holds (two for one bit).
            FillCycle(B, 37, 23, DistinctColours(1 << Bits));
            TIOParamsVals W;
            W.BitsPerSample = Bits;
            W.GifInterlaced = Interlaced;
            W.GifDelayTime = 12;
            W.GifAction = 1;
            bool Aborted = true;
            const std::vector<uint8_t> Data = Write(B, W, &Aborted);
            ASSERT_FALSE(Aborted);
            TIOParamsVals P;
            auto R = ReadGif(Data, P);
            ASSERT_FALSE(R->Aborted);
            EXPECT_EQ(R->Frames, 1);
            EXPECT_EQ(P.GifImageCount, 1);
            EXPECT_EQ(P.BitsPerSample, Bits);
            EXPECT_EQ(P.ColorMapCount(), 1 << Bits);
            EXPECT_EQ(P.GifInterlaced, Interlaced);
            EXPECT_EQ(P.GifDelayTime, 12);
            EXPECT_EQ(P.GifAction, 1);
            EXPECT_EQ(P.DpiX, PxDefaultDpi);
            EXPECT_EQ(MaxDiff(FromBitmap(R->Bitmap), FromBitmap(B)), 0);
            EXPECT_EQ(R->Mask, nullptr);
        }
}

TEST_F(GifFix, NativePaletteAndQuantizedPictures)
{
    // More colours than the table: quantized, close to the original.
    TPxBitmap B(64, 64, px24RGB);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t(128);
        }
    TIOParamsVals W;
    const std::vector<uint8_t> Data = Write(B, W);
    TIOParamsVals P;
    P.NativePixelFormat = true;
    auto R = ReadGif(Data, P);
    ASSERT_FALSE(R->Aborted);
    ASSERT_EQ(R->Bitmap.PixelFormat(), px8p);
    EXPECT_EQ(R->Bitmap.PaletteLength(), 256);
    double sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const TPxRGB a = R->Bitmap.GetPixelRGB(x, y), b = B.GetPixelRGB(x, y);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    EXPECT_LT(sum / (64 * 64 * 3), 8.0);
}

TEST_F(GifFix, AlphaBecomesTheReservedTransparentEntry)
{
    for (int Bits : {1, 8}) {
        SCOPED_TRACE(Bits);
        TPxBitmap B;
        FillCycle(B, 20, 10, {TPxRGB{200, 0, 0}, TPxRGB{0, 0, 200}});
        TPxBitmap &A = B.AlphaChannel();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                A.ScanLine(y)[x] = x < 5 ? 0 : x < 10 ? 128 : 255;
        A.Full = false;
        TIOParamsVals W;
        W.BitsPerSample = Bits;
        const std::vector<uint8_t> Data = Write(B, W);
        EXPECT_TRUE(W.GifFlagTranspColor);
        TIOParamsVals P;
        auto R = ReadGif(Data, P);
        ASSERT_FALSE(R->Aborted);
        ASSERT_NE(R->Mask, nullptr);
        EXPECT_TRUE(P.GifFlagTranspColor);
        // Two-colour pictures get a four-entry table: both colours and the transparent entry.
        EXPECT_EQ(P.ColorMapCount(), Bits == 1 ? 4 : 256);
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(R->Mask->GetPixel(x, 3), x < 10 ? 0 : 255) << x;
            if (x >= 10) {
                EXPECT_EQ(R->Bitmap.GetPixelRGB(x, 3), B.GetPixelRGB(x, 3)) << x;
            }
        }
    }
}

TEST_F(GifFix, FramesCommentsAndGraphicControl)
{
    const std::vector<TPxRGB> Global = {TPxRGB{0, 0, 0}, TPxRGB{0, 0, 255}, TPxRGB{0, 255, 0}, TPxRGB{255, 0, 0}};
    TGifBuilder G(6, 4, Global, 2);
    G.Comment("first");
    for (int f = 0; f < 5; ++f) {
        G.Control(f % 4, 10 * f, f == 2 ? 3 : -1);
        std::vector<uint8_t> Idx(size_t(3 * 2), uint8_t(f % 4));
        Idx[0] = 3;
        G.Frame(f, 1, 3, 2, Idx, 2);
    }
    G.Comment(std::string(300, 'c'));
    const std::vector<uint8_t> Data = G.Finish();

    TIOParamsVals P;
    P.GifImageIndex = 2;
    auto R = ReadGif(Data, P);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(R->Frames, 5);
    EXPECT_EQ(P.GifImageCount, 5);
    EXPECT_EQ(P.GifXPos, 2);
    EXPECT_EQ(P.GifYPos, 1);
    EXPECT_EQ(P.GifDelayTime, 20);
    EXPECT_EQ(P.GifAction, 2);
    EXPECT_TRUE(P.GifFlagTranspColor);
    EXPECT_EQ(P.GifTranspColor, Global[3]);
    EXPECT_EQ(P.GifBackground, Global[2]);
    EXPECT_EQ(P.GifWinWidth, 6);
    EXPECT_EQ(P.Width, 3);
    ASSERT_NE(R->Mask, nullptr);
    EXPECT_EQ(R->Mask->GetPixel(0, 0), 0);
    EXPECT_EQ(R->Mask->GetPixel(1, 0), 255);
    EXPECT_EQ(R->Bitmap.GetPixelRGB(1, 0), Global[2]);
    // Comments of every frame; a 300-byte comment comes as two sub-blocks.
    ASSERT_EQ(P.GifComments.Count(), 3);
    EXPECT_EQ(P.GifComments[0], "first");
    EXPECT_EQ(P.GifComments[1].size(), 255u);
    EXPECT_EQ(P.GifComments[2].size(), 45u);

    // Parameters only: the bitmap is left alone.
    TIOParamsVals Q;
    Q.GifImageIndex = 4;
    auto O = ReadGif(Data, Q, true);
    EXPECT_FALSE(O->Aborted);
    EXPECT_TRUE(O->Bitmap.IsEmpty());
    EXPECT_EQ(Q.GifXPos, 4);
    EXPECT_EQ(O->Frames, 5);
}

TEST_F(GifFix, TwoColourFrames)
{
    // Black then white: 1-bit; the ninth pixel lands in the second byte.
    std::vector<uint8_t> Idx(9 * 2, 0);
    Idx[8] = 1;
    Idx[9] = 1;
    for (bool Reversed : {false, true}) {
        const std::vector<TPxRGB> T = Reversed ? std::vector<TPxRGB>{{255, 255, 255}, {0, 0, 0}}
                                               : std::vector<TPxRGB>{{0, 0, 0}, {255, 255, 255}};
        TGifBuilder G(9, 2, T);
        G.Frame(0, 0, 9, 2, Idx, 1);
        TIOParamsVals P;
        auto R = ReadGif(G.Finish(), P);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(R->Bitmap.PixelFormat(), Reversed ? px24RGB : px1g);
        if (!Reversed) {
            EXPECT_EQ(R->Bitmap.ScanLine(0)[1], 0x80);
            EXPECT_EQ(R->Bitmap.ScanLine(1)[0], 0x80);
        }
        EXPECT_EQ(R->Bitmap.GetPixelRGB(8, 0), T[1]);
    }
    // A transparent colour that does not occur leaves no mask.
    TGifBuilder G(2, 2, {TPxRGB{0, 0, 0}, TPxRGB{9, 9, 9}});
    G.Control(0, 0, 1);
    G.Frame(0, 0, 2, 2, {0, 0, 0, 0}, 1);
    TIOParamsVals P;
    auto R = ReadGif(G.Finish(), P);
    EXPECT_TRUE(P.GifFlagTranspColor);
    EXPECT_EQ(R->Mask, nullptr);
}

TEST_F(GifFix, WriterHeaderAndComments)
{
    TPxBitmap B;
    FillCycle(B, 4, 4, DistinctColours(3));
    TIOParamsVals W;
    W.BitsPerSample = 4;
    W.GifComments.Add(std::string(300, 'x'));
    W.GifComments.Add("");
    W.GifComments.Add("ok");
    const std::vector<uint8_t> D = Write(B, W);
    EXPECT_EQ(std::string(D.begin(), D.begin() + 6), "GIF89a");
    EXPECT_EQ(D[10], 0x80 | (3 << 4) | 3);
    EXPECT_EQ(D.back(), ';');
    TIOParamsVals P;
    auto R = ReadGif(D, P);
    ASSERT_FALSE(R->Aborted);
    ASSERT_EQ(P.GifComments.Count(), 3);
    EXPECT_EQ(P.GifComments[0] + P.GifComments[1], std::string(300, 'x'));
    EXPECT_EQ(P.GifComments[2], "ok");

    // Without any LZW hook nothing is written past the header.
    DefGifLzwCompress = nullptr;
    TIOParamsVals N;
    bool Aborted = false;
    Write(B, N, &Aborted);
    InstallGifLzwCodec();
    EXPECT_TRUE(Aborted);
}

TEST_F(GifFix, ImageMagickReadsOurFilesAndWeReadIts)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Err;
    // Ours to ImageMagick, at every depth.
    for (int Bits : {1, 4, 8}) {
        TPxBitmap B;
        FillCycle(B, 31, 17, DistinctColours(1 << Bits));
        TIOParamsVals W;
        W.BitsPerSample = Bits;
        W.GifInterlaced = Bits == 4;
        const QString F = Dir.filePath(QStringLiteral("ours%1.gif").arg(Bits));
        WriteFileBytes(F, Write(B, W));
        TRgba Im;
        ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0) << Bits;
    }
    // ImageMagick's to ours: a palette picture with transparency.
    TPxBitmap B;
    FillCycle(B, 40, 30, DistinctColours(100));
    TPxBitmap &A = B.AlphaChannel();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            A.ScanLine(y)[x] = (x + y) % 7 == 0 ? 0 : 255;
    A.Full = false;
    const QString In = Dir.filePath(QStringLiteral("in.pam")), Out = Dir.filePath(QStringLiteral("im.gif"));
    WritePam(In, B, true);
    ASSERT_TRUE(RunConvert({In, Out}, nullptr, Err)) << Err.toStdString();
    TIOParamsVals P;
    auto R = ReadGif(ReadFileBytes(Out), P);
    ASSERT_FALSE(R->Aborted);
    ASSERT_NE(R->Mask, nullptr);
    R->Mask->CopyToAlphaChannel(R->Bitmap);
    TRgba Im;
    ASSERT_TRUE(ImDecode(Out, Im, Err)) << Err.toStdString();
    EXPECT_EQ(MaxDiff(FromBitmap(R->Bitmap), Im), 0);
    EXPECT_EQ(MaxDiff(FromBitmap(R->Bitmap), FromBitmap(B)), 0);
}

// A black-and-white picture (grey, so the grey ramp serves it) keeps its
// white at every depth, as ImageMagick reads it back.
TEST_F(GifFix, BlackAndWhiteKeepsWhiteAtEveryDepth)
{
    QTemporaryDir Dir;
    QString Err;
    TPxBitmap B;
    FillCycle(B, 9, 5, {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}});
    for (int Bits : {2, 4, 8}) {
        SCOPED_TRACE(Bits);
        TIOParamsVals W;
        W.BitsPerSample = Bits;
        const QString F = Dir.filePath(QStringLiteral("bw%1.gif").arg(Bits));
        WriteFileBytes(F, Write(B, W));
        TRgba Im;
        ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);
    }
}

TEST_F(GifFix, TruncatedAndGarbageFiles)
{
    TPxBitmap B;
    FillCycle(B, 30, 20, DistinctColours(200));
    TIOParamsVals W;
    const std::vector<uint8_t> Good = Write(B, W);
    // Every prefix: no crash, and the abort flag.
    for (size_t n = 0; n < Good.size(); n += (n < 800 ? 1 : 37)) {
        std::vector<uint8_t> Cut(Good.begin(), Good.begin() + int64_t(n));
        TIOParamsVals P;
        auto R = ReadGif(Cut, P);
        // Cut before the image data's terminator: a damaged file, or no
        // frame at all when the cut falls between two blocks.
        if (n + 5 <= Good.size()) {
            EXPECT_TRUE(R->Aborted || (R->Frames == 0 && R->Bitmap.IsEmpty())) << n;
        }
    }
    // Not a GIF; a frame larger than the data that is left near the end.
    TIOParamsVals P;
    EXPECT_TRUE(ReadGif({'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0}, P)->Aborted);
    std::vector<uint8_t> Huge = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                                 ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    EXPECT_TRUE(ReadGif(Huge, P)->Aborted);
    // Random bytes after a valid header.
    std::mt19937 Rng(11);
    for (int t = 0; t < 100; ++t) {
        std::vector<uint8_t> G(Good.begin(), Good.begin() + 13 + 768);
        for (int k = 0; k < 200; ++k)
            G.push_back(uint8_t(t % 2 && k < 10 ? ",!"[k % 2] : Rng()));
        TIOParamsVals Q;
        ReadGif(G, Q);
    }
}

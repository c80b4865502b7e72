// BMP reader and writer: RLE rows byte for byte, round trips of every depth
// and header, bit fields, alpha, RLE decoding, ImageMagick in both
// directions, metafile signatures, truncated and garbage files.
#include "codecs/bmpcodec.h"
#include "codecs/pxcodecio.h"
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"

#include "test_palette_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace paltest;

namespace {

struct TBmpRead {
    TPxBitmap Bitmap;
    std::unique_ptr<TPxMask> Mask;
    bool Aborted = false;
};

std::unique_ptr<TBmpRead> ReadBmp(const std::vector<uint8_t> &Data, TIOParamsVals &P, bool IgnoreAlpha = false,
                                  bool NoFileHeader = false)
{
    auto R = std::make_unique<TBmpRead>();
    TMemoryStream S;
    Load(S, Data);
    TProgressFix F;
    BmpDecodeStream(S, R->Bitmap, 0, IgnoreAlpha, R->Mask, NoFileHeader, false, F.P, P);
    R->Aborted = F.Aborted();
    if (R->Mask)
        R->Mask->CopyToAlphaChannel(R->Bitmap);
    return R;
}

std::vector<uint8_t> WriteBmp(TPxBitmap &B, TIOParamsVals &P, bool WriteAlpha = false)
{
    TMemoryStream S;
    TProgressFix F;
    BmpEncodeStream(S, B, P, WriteAlpha, F.P);
    EXPECT_FALSE(F.Aborted());
    return StreamBytes(S);
}

std::vector<uint8_t> Rle(bool Four, const std::vector<uint8_t> &Px)
{
    std::vector<uint8_t> Out(Px.size() * 2 + 4);
    const int n = Four ? BmpEncodeRle4Row(Px.data(), int(Px.size()), Out.data())
                       : BmpEncodeRle8Row(Px.data(), int(Px.size()), Out.data());
    Out.resize(size_t(n));
    return Out;
}

// A bitmap file of a 40-byte header with the given fields, colour table,
// masks and pixel bytes.
std::vector<uint8_t> Craft(int W, int H, int Depth, int Compression, const std::vector<uint32_t> &Table,
                           const std::vector<uint32_t> &Masks, const std::vector<uint8_t> &Pixels)
{
    std::vector<uint8_t> D = {'B', 'M'};
    const uint32_t off = 14 + 40 + uint32_t(Table.size() * 4 + Masks.size() * 4);
    PxAppendLE32(D, off + uint32_t(Pixels.size()));
    PxAppendLE32(D, 0);
    PxAppendLE32(D, off);
    PxAppendLE32(D, 40);
    PxAppendLE32(D, uint32_t(W));
    PxAppendLE32(D, uint32_t(H));
    D.push_back(1), D.push_back(0);
    D.push_back(uint8_t(Depth)), D.push_back(0);
    PxAppendLE32(D, uint32_t(Compression));
    PxAppendLE32(D, uint32_t(Pixels.size()));
    PxAppendLE32(D, 2835);
    PxAppendLE32(D, 2835);
    PxAppendLE32(D, uint32_t(Table.size()));
    PxAppendLE32(D, 0);
    for (uint32_t c : Table)
        PxAppendLE32(D, c);
    for (uint32_t m : Masks)
        PxAppendLE32(D, m);
    D.insert(D.end(), Pixels.begin(), Pixels.end());
    return D;
}

} // namespace

TEST(Bmp, RleRowsByteForByte)
{
    using V = std::vector<uint8_t>;
    EXPECT_EQ(Rle(false, {7, 7, 7, 1, 2, 3}), (V{3, 7, 0, 3, 1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(Rle(false, {9}), (V{1, 9, 0, 0}));
    EXPECT_EQ(Rle(false, {4, 5}), (V{1, 4, 1, 5, 0, 0}));
    EXPECT_EQ(Rle(true, {1, 2, 3, 4, 5}), (V{0, 5, 0x12, 0x34, 0x50, 0, 0, 0}));
    EXPECT_EQ(Rle(true, {6, 7}), (V{2, 0x67, 0, 0}));
    const V Run300 = Rle(false, V(300, 6));
    EXPECT_EQ(Run300, (V{255, 6, 45, 6, 0, 0}));
    EXPECT_EQ(Rle(true, V(300, 6)), (V{255, 0x66, 45, 0x66, 0, 0}));
    // 600 distinct literals come in pieces of at most 255.
    V Lit(600);
    for (size_t i = 0; i < Lit.size(); ++i)
        Lit[i] = uint8_t(i % 251);
    const V Enc = Rle(false, Lit);
    EXPECT_EQ(Enc[0], 0);
    EXPECT_EQ(Enc[1], 255);
}

TEST(Bmp, RoundTripsEveryDepthAndHeader)
{
    struct Case {
        const char *Name;
        int Bps, Spp, Version, Compression;
        bool Alpha;
        int Depth; // written
    } Cases[] = {
        {"1-bit", 1, 1, 1, 0, false, 1},         {"4-bit", 4, 1, 1, 0, false, 4},
        {"4-bit rle", 4, 1, 1, 1, false, 4},     {"8-bit", 8, 1, 1, 0, false, 8},
        {"8-bit rle", 8, 1, 1, 1, false, 8},     {"8-bit os2", 8, 1, 2, 1, false, 8},
        {"24-bit", 8, 3, 1, 0, false, 24},       {"24-bit os2", 8, 3, 2, 0, false, 24},
        {"24-bit v3", 8, 3, 3, 0, false, 24},    {"32-bit alpha", 8, 3, 1, 0, true, 32},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Name);
        TPxBitmap B;
        const int colours = c.Depth == 1 ? 2 : c.Depth == 4 ? 16 : c.Depth == 8 ? 256 : 1000;
        if (c.Depth == 1) // a 1-bit file loads as black and white
            FillCycle(B, 35, 13, {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}, TPxRGB{255, 255, 255}});
        else
            FillCycle(B, 35, 13, DistinctColours(colours));
        if (c.Depth <= 8) // runs for the RLE rows
            for (int x = 0; x < 20; ++x)
                std::memcpy(B.ScanLine(3) + x * 3, B.ScanLine(3), 3);
        if (c.Alpha)
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 35; ++x)
                    B.AlphaChannel().ScanLine(y)[x] = uint8_t(x * 7 + y);
        TIOParamsVals W;
        W.BitsPerSample = c.Bps;
        W.SamplesPerPixel = c.Spp;
        W.BmpVersion = uint8_t(c.Version);
        W.BmpCompression = uint8_t(c.Compression);
        W.SetDpiX(300);
        W.SetDpiY(96);
        const std::vector<uint8_t> D = WriteBmp(B, W, c.Alpha);
        const int hdr = D[14];
        // The 64-byte header is written as the 40-byte one other programs read alike.
        EXPECT_EQ(hdr, c.Version == 2 ? 12 : 40);
        EXPECT_EQ(D[hdr == 12 ? 24 : 28], c.Depth);
        if (c.Compression && c.Version != 2) {
            EXPECT_EQ(D[D.size() - 2], 0);
            EXPECT_EQ(D[D.size() - 1], 1);
        }
        if (hdr != 12) { // 300 DPI is 11811 pixels per metre
            EXPECT_EQ(D[38] | (D[39] << 8), 11811);
        }
        if (c.Depth <= 8) {
            EXPECT_EQ(W.ColorMapCount(), 1 << c.Depth);
        }

        TIOParamsVals P;
        auto R = ReadBmp(D, P);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(P.BmpVersion, c.Version == 2 ? 2 : 1);
        EXPECT_EQ(P.BmpCompression, c.Compression && c.Version != 2 ? 1 : 0);
        EXPECT_EQ(MaxDiff(FromBitmap(R->Bitmap), FromBitmap(B)), 0);
        EXPECT_EQ(R->Bitmap.HasAlphaChannel(), c.Alpha);
        if (hdr != 12) {
            EXPECT_EQ(P.DpiX, 300);
            EXPECT_EQ(P.DpiY, 96);
        }
        // ImageMagick reads the same picture.
        QTemporaryDir Dir;
        const QString F = Dir.filePath(QStringLiteral("x.bmp"));
        WriteFileBytes(F, D);
        TRgba Im;
        QString Err;
        ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);
    }
}

TEST(Bmp, PalettePicturesAndNativeReading)
{
    TPxBitmap B(20, 6, px8p);
    B.SetPaletteLength(256);
    for (int i = 0; i < 256; ++i)
        B.Palette()[size_t(i)] = TPxRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x)
            B.ScanLine(y)[x] = uint8_t(x * 13 + y);
    for (int Compression : {0, 1}) {
        TIOParamsVals W;
        W.SamplesPerPixel = 1;
        W.BmpCompression = uint8_t(Compression);
        const std::vector<uint8_t> D = WriteBmp(B, W);
        TIOParamsVals P;
        P.NativePixelFormat = true;
        auto R = ReadBmp(D, P);
        ASSERT_FALSE(R->Aborted);
        ASSERT_EQ(R->Bitmap.PixelFormat(), px8p);
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(std::memcmp(R->Bitmap.ScanLine(y), B.ScanLine(y), 20), 0);
        EXPECT_EQ(R->Bitmap.Palette()[77], B.Palette()[77]);
    }
}

TEST(Bmp, BitFieldsAndSixteenBits)
{
    // One pixel: red 31, green 0, blue 16 in 5-5-5 and 5-6-5.
    const uint16_t p555 = (31 << 10) | 16, p565 = (31 << 11) | (63 << 5) | 16;
    auto row = [](uint16_t p) { return std::vector<uint8_t>{uint8_t(p), uint8_t(p >> 8), 0, 0}; };
    TIOParamsVals P;
    auto A = ReadBmp(Craft(1, 1, 16, 0, {}, {}, row(p555)), P);
    ASSERT_FALSE(A->Aborted);
    EXPECT_EQ(A->Bitmap.GetPixelRGB(0, 0), (TPxRGB{128, 0, 248}));
    EXPECT_EQ(P.BitsPerSample, 5);
    auto B = ReadBmp(Craft(1, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, row(p565)), P);
    ASSERT_FALSE(B->Aborted);
    EXPECT_EQ(B->Bitmap.GetPixelRGB(0, 0), (TPxRGB{128, 252, 248}));

    // ImageMagick's 16-bit and 32-bit-with-alpha bitmaps (masks in a long header).
    QTemporaryDir Dir;
    QString Err;
    TPxBitmap Src;
    FillCycle(Src, 21, 9, DistinctColours(150));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 21; ++x)
            Src.AlphaChannel().ScanLine(y)[x] = uint8_t(x * 12);
    Src.AlphaChannel().Full = false;
    const QString In = Dir.filePath(QStringLiteral("in.pam"));
    WritePam(In, Src, true);
    struct Case {
        QStringList Args;
        bool Alpha;
    } Cases[] = {
        {{QStringLiteral("-define"), QStringLiteral("bmp:subtype=RGB565")}, false},
        {{QStringLiteral("-define"), QStringLiteral("bmp:subtype=RGB555")}, false},
        {{}, true},
    };
    int i = 0;
    for (const Case &c : Cases) {
        SCOPED_TRACE(i);
        const QString Out = Dir.filePath(QStringLiteral("im%1.bmp").arg(i++));
        QStringList Args{In};
        if (!c.Alpha)
            Args << QStringLiteral("-alpha") << QStringLiteral("off");
        Args << c.Args << Out;
        ASSERT_TRUE(RunConvert(Args, nullptr, Err)) << Err.toStdString();
        TIOParamsVals Q;
        auto R = ReadBmp(ReadFileBytes(Out), Q);
        ASSERT_FALSE(R->Aborted);
        TRgba Im;
        ASSERT_TRUE(ImDecode(Out, Im, Err)) << Err.toStdString();
        // ImageMagick widens 5- and 6-bit fields by repeating their bits; we shift.
        EXPECT_LE(MaxDiff(FromBitmap(R->Bitmap), Im), c.Alpha ? 0 : 7);
        EXPECT_EQ(R->Bitmap.HasAlphaChannel(), c.Alpha);
    }
}

TEST(Bmp, AlphaTopDownAndInvertedBilevel)
{
    // Top-down 32-bit equals bottom-up with the rows reversed.
    std::vector<uint8_t> Rows = {1, 2, 3, 10, 4, 5, 6, 200}; // 1 x 2: rows 0 and 1 in file order
    auto Up = ReadBmp(Craft(1, 2, 32, 0, {}, {}, Rows), *std::make_unique<TIOParamsVals>());
    std::vector<uint8_t> D = Craft(1, -2, 32, 0, {}, {}, {4, 5, 6, 200, 1, 2, 3, 10});
    auto Down = ReadBmp(D, *std::make_unique<TIOParamsVals>());
    ASSERT_FALSE(Up->Aborted);
    ASSERT_FALSE(Down->Aborted);
    EXPECT_EQ(MaxDiff(FromBitmap(Up->Bitmap), FromBitmap(Down->Bitmap)), 0);
    EXPECT_EQ(Up->Bitmap.AlphaChannel().ScanLine(1)[0], 10);
    // All 0 or all 255: no mask; IgnoreAlpha: none either.
    for (uint8_t a : {0, 255}) {
        TIOParamsVals P;
        EXPECT_FALSE(ReadBmp(Craft(1, 2, 32, 0, {}, {}, {1, 2, 3, a, 4, 5, 6, a}), P)->Bitmap.HasAlphaChannel());
    }
    TIOParamsVals P;
    EXPECT_FALSE(ReadBmp(Craft(1, 2, 32, 0, {}, {}, Rows), P, true)->Bitmap.HasAlphaChannel());

    // 1-bit with the palette white, black: set bits still mean white.
    const std::vector<uint8_t> Bits = {0x80, 0, 0, 0};
    auto W = ReadBmp(Craft(2, 1, 1, 0, {0xFFFFFF, 0}, {}, Bits), P);
    EXPECT_EQ(W->Bitmap.GetPixelRGB(0, 0), (TPxRGB{0, 0, 0}));
    EXPECT_EQ(W->Bitmap.GetPixelRGB(1, 0), (TPxRGB{255, 255, 255}));
    auto K = ReadBmp(Craft(2, 1, 1, 0, {0, 0xFFFFFF}, {}, Bits), P);
    EXPECT_EQ(K->Bitmap.GetPixelRGB(0, 0), (TPxRGB{255, 255, 255}));
    auto C = ReadBmp(Craft(2, 1, 1, 0, {0xFF0000, 0x0000FF}, {}, Bits), P);
    EXPECT_EQ(C->Bitmap.GetPixelRGB(0, 0), (TPxRGB{255, 255, 255}));
    EXPECT_EQ(P.ColorMap[0], (TPxRGB{0, 0, 255}));
}

TEST(Bmp, RleDecoding)
{
    // 4 x 3, 8-bit RLE: a run, an end of line, a delta, literals with a pad.
    const std::vector<uint32_t> Pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const std::vector<uint8_t> Rle8 = {4, 1, 0, 0,                // row 0 (bottom): 1 1 1 1
                                       0, 2, 1, 0,                // delta to column 1 of row 1
                                       0, 3, 2, 3, 2, 0,          // 2 3 2
                                       0, 0, 2, 3, 3, 1, 1, 2,    // row 2: 3 3 1 1, then 1 2 past the width
                                       0, 1};
    TIOParamsVals P;
    auto R = ReadBmp(Craft(4, 3, 8, 1, Pal, {}, Rle8), P);
    ASSERT_FALSE(R->Aborted);
    const TPxRGB Red{0, 0, 255}, Green{0, 255, 0}, Blue{255, 0, 0}, Black{};
    EXPECT_EQ(R->Bitmap.GetPixelRGB(3, 2), Red);
    EXPECT_EQ(R->Bitmap.GetPixelRGB(0, 1), Black); // skipped by the delta
    EXPECT_EQ(R->Bitmap.GetPixelRGB(1, 1), Green);
    EXPECT_EQ(R->Bitmap.GetPixelRGB(2, 1), Blue);
    EXPECT_EQ(R->Bitmap.GetPixelRGB(0, 0), Blue);
    EXPECT_EQ(R->Bitmap.GetPixelRGB(3, 0), Red); // not the 2 past the width
    // 4-bit: pixels past the width are dropped.
    const std::vector<uint8_t> Rle4 = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1};
    auto F = ReadBmp(Craft(3, 2, 4, 2, Pal, {}, Rle4), P);
    ASSERT_FALSE(F->Aborted);
    EXPECT_EQ(F->Bitmap.GetPixelRGB(0, 1), Red);
    EXPECT_EQ(F->Bitmap.GetPixelRGB(1, 1), Green);
    EXPECT_EQ(F->Bitmap.GetPixelRGB(2, 1), Red);
    EXPECT_EQ(F->Bitmap.GetPixelRGB(0, 0), Blue);
    EXPECT_EQ(F->Bitmap.GetPixelRGB(2, 0), Green);
}

TEST(Bmp, DispatcherAndBareDib)
{
    PxCodecStartup();
    TPixKitIO IO;
    FillCycle(*IO.PxBitmap(), 9, 7, DistinctColours(30));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            IO.PxBitmap()->AlphaChannel().ScanLine(y)[x] = uint8_t(x * 20);
    IO.Params().BmpHandleAlpha = true;
    const TRgba Before = FromBitmap(*IO.PxBitmap());
    TMemoryStream S;
    IO.WriteBmpStream(S);
    ASSERT_FALSE(IO.Aborting);
    S.SetPosition(0);
    EXPECT_EQ(FindStreamFormat(S), fcBmp);
    IO.LoadFromStream(S);
    ASSERT_FALSE(IO.Aborting);
    EXPECT_EQ(MaxDiff(FromBitmap(*IO.PxBitmap()), Before), 0);
    // Parameters only.
    S.SetPosition(0);
    IO.ReadParamsFromStream(S);
    EXPECT_EQ(IO.Params().FileType, fcBmp);
    EXPECT_EQ(IO.Params().Width, 9);

    // A bare DIB: the info header first.
    std::vector<uint8_t> D = StreamBytes(S);
    D.erase(D.begin(), D.begin() + 14);
    TIOParamsVals P;
    auto R = ReadBmp(D, P, false, true);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(MaxDiff(FromBitmap(R->Bitmap), Before), 0);
}

TEST(Bmp, MetafileSignatures)
{
    std::vector<uint8_t> Emf(100, 0);
    Emf[0] = 1;
    Emf[40] = 0x20, Emf[41] = 0x45, Emf[42] = 0x4D, Emf[43] = 0x46;
    std::vector<uint8_t> Wmf(40, 0);
    Wmf[0] = 1, Wmf[2] = 9;
    std::vector<uint8_t> Placeable(60, 0);
    Placeable[0] = 0xD7, Placeable[1] = 0xCD, Placeable[2] = 0xC6, Placeable[3] = 0x9A;
    Placeable[22] = 1, Placeable[24] = 9;
    TMemoryStream S;
    Load(S, Emf);
    EXPECT_TRUE(EmfProbeStream(S));
    EXPECT_FALSE(WmfProbeStream(S));
    EXPECT_EQ(S.GetPosition(), 0);
    Load(S, Wmf);
    EXPECT_TRUE(WmfProbeStream(S));
    Load(S, Placeable);
    EXPECT_TRUE(WmfProbeStream(S));
    Load(S, {1, 2});
    EXPECT_FALSE(WmfProbeStream(S));
    EXPECT_FALSE(EmfProbeStream(S));
}

TEST(Bmp, TruncatedAndGarbageFiles)
{
    TPxBitmap B;
    FillCycle(B, 30, 20, DistinctColours(200));
    for (int Bps : {8, 4}) {
        TIOParamsVals W;
        W.SamplesPerPixel = Bps == 8 ? 3 : 1;
        W.BitsPerSample = Bps;
        W.BmpCompression = 1;
        const std::vector<uint8_t> Good = WriteBmp(B, W);
        for (size_t n = 0; n + 1 < Good.size(); n += (n < 200 ? 1 : 13)) {
            TIOParamsVals P;
            auto R = ReadBmp(std::vector<uint8_t>(Good.begin(), Good.begin() + int64_t(n)), P);
            if (Bps == 8) { // plain rows: every cut shows
                EXPECT_TRUE(R->Aborted) << n;
            }
        }
        std::mt19937 Rng(9);
        for (int t = 0; t < 300; ++t) {
            std::vector<uint8_t> D = Good;
            for (int k = 0; k < 6; ++k)
                D[2 + Rng() % (D.size() - 2)] = uint8_t(Rng());
            TIOParamsVals P;
            ReadBmp(D, P);
        }
    }
    TIOParamsVals P;
    EXPECT_TRUE(ReadBmp({'X', 'M', 0, 0}, P)->Aborted);
    // A depth this reader does not know: no picture and the abort flag.
    EXPECT_TRUE(ReadBmp(Craft(2, 2, 2, 0, {0, 0, 0, 0}, {}, std::vector<uint8_t>(8)), P)->Aborted);
}

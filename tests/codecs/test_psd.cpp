// Layered documents: files written by ImageMagick read here, ours read by
// ImageMagick, the layer and resource cases built byte by byte, and damaged
// files.
#include "codecs/pixkitio.h"
#include "codecs/psdcodec.h"
#include "test_palette_tools.h"

#include <QTemporaryDir>
#include "platform/icc/CmykProfile.h"
#include "tests/common/AllocWatch.h"

#include <gtest/gtest.h>

using namespace paltest;

namespace {

struct TDoc {
    TPxBitmap Merged;
    TPxLayerList Layers;
    TIOParamsVals Params;
    bool Aborted = false;
};

void ReadPsd(const std::vector<uint8_t> &Data, TDoc &D, bool LoadLayers, bool WithLayers = true)
{
    TMemoryStream S;
    Load(S, Data);
    TProgressFix F;
    PsdDecodeStream(S, &D.Merged, D.Params, WithLayers ? &D.Layers : nullptr, LoadLayers, F.P);
    D.Aborted = F.Aborted();
}

std::vector<uint8_t> Convert(const QTemporaryDir &Dir, const QStringList &Args, const QString &Name)
{
    QString Error;
    const QString File = Dir.filePath(Name);
    EXPECT_TRUE(RunConvert(QStringList(Args) << File, nullptr, Error)) << Error.toStdString();
    return ReadFileBytes(File);
}

// Big-endian byte building.
struct TBytes {
    std::vector<uint8_t> b;
    TBytes &U8(unsigned v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    TBytes &U16(unsigned v) { return U8(v >> 8).U8(v); }
    TBytes &U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    TBytes &Str(const char *s)
    {
        while (*s)
            U8(uint8_t(*s++));
        return *this;
    }
    TBytes &Add(const std::vector<uint8_t> &v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    TBytes &Block(const std::vector<uint8_t> &v) { return U32(uint32_t(v.size())).Add(v); }
};

TBytes Header(int Channels, int H, int W, int Depth, int Mode)
{
    TBytes t;
    t.Str("8BPS").U16(1).U32(0).U16(0).U16(unsigned(Channels)).U32(uint32_t(H)).U32(uint32_t(W));
    t.U16(unsigned(Depth)).U16(unsigned(Mode));
    return t;
}

} // namespace

// Documents ImageMagick writes, read here and compared with ImageMagick's own
// reading of the merged picture.
TEST(Psd, ReadsWhatImageMagickWrites)
{
    // ImageMagick converts CMYK by the plain formulas.
    TCmykProfileOff Formulas;
    QTemporaryDir Dir;
    const QStringList Picture{"-size", "24x16", "gradient:#ff2000-#0040ff", "-fill", "#80c040", "-draw",
                              "rectangle 3,3 12,9"};
    // 16-bit samples keep their high byte, which ImageMagick rounds; its own
    // reading of a merged picture with alpha divides the colours by the
    // alpha, so that case is compared with its layer (index 1).
    struct {
        const char *Name;
        QStringList Extra;
        TPxPixelFormat Native;
        int Tolerance;
        int ImIndex;
    } Cases[] = {
        {"rgb8", {"-depth", "8"}, px24RGB, 0, 0},
        {"rgb16", {"-depth", "16"}, px48RGB, 1, 0},
        {"grey8", {"-colorspace", "gray", "-depth", "8"}, px8g, 0, 0},
        {"grey16", {"-colorspace", "gray", "-depth", "16"}, px16g, 1, 0},
        {"cmyk8", {"-colorspace", "cmyk", "-depth", "8"}, pxCMYK, 3, 0},
        {"cmyk16", {"-colorspace", "cmyk", "-depth", "16"}, pxCMYK, 3, 0},
        {"alpha", {"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-depth", "8"}, px24RGB, 1, 1},
        {"raw", {"-depth", "8", "-compress", "none"}, px24RGB, 0, 0},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        const QString File = QString(c.Name) + ".psd";
        const std::vector<uint8_t> Data = Convert(Dir, QStringList(Picture) << c.Extra, File);
        TDoc D;
        ReadPsd(Data, D, false);
        ASSERT_FALSE(D.Aborted);
        ASSERT_EQ(D.Merged.PixelFormat(), px24RGB);
        TRgba Im;
        QString Error;
        ASSERT_TRUE(ImDecode(Dir.filePath(File) + QStringLiteral("[%1]").arg(c.ImIndex), Im, Error,
                             {"-colorspace", "sRGB"}))
            << Error.toStdString();
        EXPECT_LE(MaxDiff(FromBitmap(D.Merged), Im, true), c.Tolerance);
        EXPECT_EQ(D.Params.Width, 24);
        EXPECT_EQ(D.Params.Height, 16);

        TDoc N;
        N.Params.NativePixelFormat = true;
        ReadPsd(Data, N, false);
        EXPECT_EQ(N.Merged.PixelFormat(), c.Native);
    }
}

TEST(Psd, LayersAndResolutionFromImageMagick)
{
    QTemporaryDir Dir;
    const std::vector<uint8_t> Data =
        Convert(Dir,
                {"-density", "150", "-units", "PixelsPerInch", "-size", "20x10", "xc:red", "(", "-size", "8x6",
                 "xc:blue", "-set", "page", "+3+2", ")", "(", "-size", "5x5", "xc:rgba(0,255,0,0.5)", "-set", "page",
                 "+10+1", ")", "-depth", "8"},
                "layers.psd");
    TDoc D;
    ReadPsd(Data, D, true);
    ASSERT_FALSE(D.Aborted);
    EXPECT_EQ(D.Params.DpiX, 150);
    EXPECT_EQ(D.Params.DpiY, 150);
    ASSERT_EQ(D.Layers.size(), 2u);
    EXPECT_TRUE(D.Merged.IsEmpty()); // layers loaded: the merged picture is left out
    const TPxLayer &A = *D.Layers[0], &B = *D.Layers[1];
    EXPECT_EQ(A.PosX, 3);
    EXPECT_EQ(A.PosY, 2);
    EXPECT_EQ(A.Bitmap.Width(), 8);
    EXPECT_EQ(A.Bitmap.GetPixelRGB(4, 4), (TPxRGB{255, 0, 0}));
    EXPECT_EQ(B.PosX, 10);
    EXPECT_EQ(B.Bitmap.GetPixelRGB(1, 1), (TPxRGB{0, 255, 0}));
    ASSERT_TRUE(B.Bitmap.HasAlphaChannel());
    EXPECT_NEAR(const_cast<TPxBitmap &>(B.Bitmap).AlphaChannel().ScanLine(2)[2], 128, 1);

    // Two layers without LoadLayers: no layers, the merged picture.
    TDoc M;
    ReadPsd(Data, M, false);
    EXPECT_TRUE(M.Layers.empty());
    EXPECT_EQ(M.Merged.GetPixelRGB(0, 0), (TPxRGB{0, 0, 255}));
}

// Our documents read by ImageMagick give the same pixels, and read back here.
// A palette picture is written as RGB: ImageMagick reads no indexed document
// (not even its own).
TEST(Psd, ImageMagickReadsOurs)
{
    // ImageMagick converts CMYK by the plain formulas.
    TCmykProfileOff Formulas;
    QTemporaryDir Dir;
    TPxBitmap Colour;
    FillCycle(Colour, 23, 11, DistinctColours(9));
    for (TPxPixelFormat f : {px24RGB, px48RGB, px8g, px16g, px1g, px8p, pxCMYK, pxCIELab}) {
        SCOPED_TRACE(int(f));
        TPxBitmap B;
        B.Assign(Colour);
        B.SetPixelFormat(f);
        TIOParamsVals P;
        P.SetDpiX(200);
        P.SetDpiY(100);
        TProgressFix F;
        TMemoryStream S;
        PsdEncodeStream(S, P, F.P, B, {});
        ASSERT_FALSE(F.Aborted());
        const QString File = Dir.filePath(QStringLiteral("o%1.psd").arg(int(f)));
        WriteFileBytes(File, StreamBytes(S));
        {
            TRgba Im;
            QString Error;
            ASSERT_TRUE(ImDecode(File + "[0]", Im, Error, {"-colorspace", "sRGB"})) << Error.toStdString();
            const int Tolerance = f == pxCMYK ? 3 : f == pxCIELab ? 6 : f == px16g || f == px48RGB ? 1 : 0;
            EXPECT_LE(MaxDiff(FromBitmap(B), Im, false), Tolerance);
        }

        // And back here, the same pixels and resolution.
        TDoc D;
        D.Params.NativePixelFormat = true;
        ReadPsd(StreamBytes(S), D, false);
        ASSERT_FALSE(D.Aborted);
        EXPECT_EQ(D.Merged.PixelFormat(), f == px8p ? px24RGB : f);
        EXPECT_EQ(MaxDiff(FromBitmap(B), FromBitmap(D.Merged), false), 0);
        EXPECT_EQ(D.Params.DpiX, 200);
        EXPECT_EQ(D.Params.DpiY, 100);
        ASSERT_EQ(D.Layers.size(), 1u); // one layer: read even without LoadLayers
        EXPECT_EQ(D.Layers[0]->Bitmap.HasAlphaChannel(), f != px1g);
    }
}

TEST(Psd, WrittenLayoutAndResourcesRoundTrip)
{
    TPxBitmap B(10, 3, px1g);
    B.ScanLine(1)[1] = 0xC0; // the last two pixels of a 10-pixel row
    TIOParamsVals P;
    P.IptcInfo.AddRecord(2, 120, "caption");
    P.XmpInfo = "<x:xmpmeta/>";
    const uint8_t Icc[] = {1, 2, 3, 4, 5};
    P.GetInputIccProfile().LoadFromMemory(Icc, sizeof Icc);
    auto Thumb = std::make_unique<TPxBitmap>(16, 8, px24RGB);
    Thumb->Fill(TPxRGB{0, 0, 200});
    P.SetExifThumbnail(std::move(Thumb));
    TPxLayerList Layers;
    for (const char *Name : {"ab", "abc"}) {
        auto L = std::make_unique<TPxLayer>();
        L->Bitmap.Assign(B);
        L->Name = Name;
        L->Visible = Name[2] == 0;
        Layers.push_back(std::move(L));
    }
    TProgressFix F;
    TMemoryStream S;
    PsdEncodeStream(S, P, F.P, B, Layers);
    ASSERT_FALSE(F.Aborted());
    const std::vector<uint8_t> Out = StreamBytes(S);
    EXPECT_EQ(std::vector<uint8_t>(Out.begin() + 6, Out.begin() + 12), std::vector<uint8_t>(6, 0));
    // Extra data: no mask, no ranges, the name and its padding of 1s.
    const std::string t(Out.begin(), Out.end());
    EXPECT_NE(t.find(std::string("\0\0\0\x0C\0\0\0\0\0\0\0\0\x02" "ab\x01", 16)), std::string::npos);
    EXPECT_NE(t.find(std::string("\0\0\0\x0C\0\0\0\0\0\0\0\0\x03" "abc\0\x01", 18)), std::string::npos);

    TDoc D;
    D.Params.NativePixelFormat = true;
    D.Params.PreviewOnly = false;
    ReadPsd(Out, D, true);
    ASSERT_FALSE(D.Aborted);
    ASSERT_EQ(D.Layers.size(), 2u);
    EXPECT_TRUE(D.Layers[0]->Visible);
    EXPECT_FALSE(D.Layers[1]->Visible);
    EXPECT_TRUE(D.Layers[1]->Name == "abc");
    for (const auto &L : D.Layers)
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(L->Bitmap.ScanLine(y), B.ScanLine(y), 2), 0);
    EXPECT_EQ(D.Params.IptcInfo.Count(), 1);
    EXPECT_EQ(D.Params.IptcInfo.Records(0).Data, "caption");
    EXPECT_EQ(D.Params.XmpInfo, "<x:xmpmeta/>");
    EXPECT_EQ(D.Params.GetInputIccProfile().Raw(), std::vector<uint8_t>(Icc, Icc + 5));
    ASSERT_NE(D.Params.ExifThumbnail(), nullptr);
    EXPECT_EQ(D.Params.ExifThumbnail()->Width(), 16);

    // PreviewOnly takes the thumbnail as the picture.
    TDoc Preview;
    Preview.Params.PreviewOnly = true;
    ReadPsd(Out, Preview, false);
    EXPECT_EQ(Preview.Merged.Width(), 16);
    EXPECT_NEAR(Preview.Merged.GetPixelRGB(3, 3).r, 200, 4);

    // A format without a document mode is refused and nothing is written.
    TPxBitmap Float(4, 4, px32f);
    TMemoryStream None;
    TProgressFix G;
    PsdEncodeStream(None, P, G.P, Float, {});
    EXPECT_TRUE(G.Aborted());
    EXPECT_EQ(None.GetSize(), 0);
}

TEST(Psd, PackBits)
{
    struct {
        std::vector<uint8_t> Packed;
        std::vector<uint8_t> Row;
    } Cases[] = {
        {{2, 1, 2, 3, 0xFD, 9}, {1, 2, 3, 9, 9, 9, 9}},
        {{0x80, 1, 7, 8, 0xFF, 5}, {7, 8, 5, 5}},  // 128 is a no-op
        {{3, 1, 2, 3, 4, 0xFE, 6}, {1, 2, 3, 4}}, // excess dropped
    };
    for (const auto &c : Cases) {
        std::vector<uint8_t> Row(c.Row.size());
        PsdUnpackRow(c.Packed.data(), c.Packed.size(), Row.data(), Row.size());
        EXPECT_EQ(Row, c.Row);
    }
    std::vector<uint8_t> Long(300);
    for (size_t i = 0; i < Long.size(); ++i)
        Long[i] = i < 200 ? 7 : uint8_t(i * 13);
    std::vector<uint8_t> Packed, Back(Long.size());
    PsdPackRow(Long.data(), Long.size(), Packed);
    EXPECT_EQ(Packed[0], uint8_t(1 - 128)); // runs of 128 at most
    EXPECT_TRUE(PsdUnpackRow(Packed.data(), Packed.size(), Back.data(), Back.size()));
    EXPECT_EQ(Back, Long);
}

TEST(Psd, IndexedTransparencyAndLabShift)
{
    // Indexed 4 x 1 with index 2 transparent, raw pixels.
    TBytes t = Header(1, 1, 4, 8, 2);
    std::vector<uint8_t> Pal(768);
    Pal[2] = 255; // index 2: red
    t.Block(Pal);
    TBytes Res;
    Res.Str("8BIM").U16(1047).U16(0).U32(2).U16(2);
    t.Block(Res.b).U32(0).U16(0).Add({0, 1, 2, 3});
    TDoc D;
    D.Params.NativePixelFormat = true;
    ReadPsd(t.b, D, false);
    ASSERT_FALSE(D.Aborted);
    ASSERT_TRUE(D.Merged.HasAlphaChannel());
    EXPECT_EQ(std::vector<uint8_t>(D.Merged.AlphaChannel().ScanLine(0), D.Merged.AlphaChannel().ScanLine(0) + 4),
              (std::vector<uint8_t>{255, 255, 0, 255}));
    EXPECT_EQ(D.Merged.GetPixelRGB(2, 0), (TPxRGB{0, 0, 255}));

    // Lab: a and b stored with 128 added come out as neutral grey.
    TBytes L = Header(3, 1, 2, 8, 9);
    L.U32(0).U32(0).U32(0).U16(0).Add({255, 128, 128, 128, 128, 128});
    TDoc G;
    ReadPsd(L.b, G, false);
    ASSERT_FALSE(G.Aborted);
    const TPxRGB White = G.Merged.GetPixelRGB(0, 0), Grey = G.Merged.GetPixelRGB(1, 0);
    EXPECT_GE(White.r, 250);
    EXPECT_EQ(White.r, White.b);
    EXPECT_EQ(Grey.r, Grey.g);
    EXPECT_EQ(Grey.g, Grey.b);
}

// A layer with an empty rectangle whose mask is the last entry: both go.
// A merged picture with alpha is stored blended over white and read back
// un-blended, unless one plain layer covering it gives its colours whole.
TEST(Psd, MergedAlphaComesBackFromItsBlendOrItsCoveringLayer)
{
    TPxBitmap Merged(4, 1, px24RGB);
    Merged.Fill(TPxRGB{200, 40, 10});
    const uint8_t Alpha[4] = {255, 64, 128, 255};
    for (int x = 0; x < 4; ++x)
        Merged.AlphaChannel().ScanLine(0)[x] = Alpha[x];
    TPxBitmap Plain(4, 1, px24RGB);
    Plain.Fill(TPxRGB{10, 20, 30});
    for (int x = 0; x < 4; ++x)
        Plain.AlphaChannel().ScanLine(0)[x] = Alpha[x];
    const struct {
        const char *Name;
        int Layers, PosX;
        TPxRGB Want; // at the pixels of alpha 64 and 128
        int Tolerance;
    } Cases[] = {
        {"two layers", 2, 0, {200, 40, 10}, 4},
        {"one layer aside", 1, 1, {200, 40, 10}, 4},
        {"one covering layer", 1, 0, {10, 20, 30}, 0},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        TPxLayerList Layers;
        for (int i = 0; i < c.Layers; ++i) {
            auto L = std::make_unique<TPxLayer>();
            L->Bitmap.Assign(Plain);
            L->PosX = c.PosX;
            Layers.push_back(std::move(L));
        }
        TIOParamsVals P;
        TProgressFix F;
        TMemoryStream S;
        PsdEncodeStream(S, P, F.P, Merged, Layers);
        ASSERT_FALSE(F.Aborted());
        TDoc D;
        D.Params.NativePixelFormat = true;
        ReadPsd(StreamBytes(S), D, false);
        ASSERT_FALSE(D.Aborted);
        ASSERT_TRUE(D.Merged.HasAlphaChannel());
        for (int x : {1, 2}) {
            const TPxRGB Got = D.Merged.GetPixelRGB(x, 0);
            EXPECT_EQ(D.Merged.AlphaChannel().ScanLine(0)[x], Alpha[x]);
            EXPECT_NEAR(Got.r, c.Want.r, c.Tolerance) << x;
            EXPECT_NEAR(Got.g, c.Want.g, c.Tolerance) << x;
            EXPECT_NEAR(Got.b, c.Want.b, c.Tolerance) << x;
        }
    }
}

namespace {

// Largest difference of the alphas and of the colours laid over white, as
// the program shows them (colours under a low alpha count for little there).
int OverWhiteDiff(const TRgba &A, const TRgba &B)
{
    if (A.W != B.W || A.H != B.H)
        return -1;
    const auto Over = [](int v, int a) { return (v * a + 255 * (255 - a) + 127) / 255; };
    int m = 0;
    for (size_t i = 0; i < A.Px.size(); i += 4) {
        m = std::max(m, std::abs(A.Px[i + 3] - B.Px[i + 3]));
        for (int c = 0; c < 3; ++c)
            m = std::max(m, std::abs(Over(A.Px[i + c], A.Px[i + 3]) - Over(B.Px[i + c], B.Px[i + 3])));
    }
    return m;
}

TRgba ReadThroughDispatcher(const QString &File)
{
    TPixKitIO In;
    In.LoadFromFile(File);
    EXPECT_FALSE(In.Aborting) << File.toStdString();
    return FromBitmap(*In.PxBitmap());
}

} // namespace

// Merged pictures with transparency read as their writers stored them:
// ImageMagick keeps the colours as they are, this writer blends them over
// white; both declare the transparency by a negative layer count. Each is
// compared with the picture the document was made of.
TEST(Psd, MergedTransparencyReadsAsItsWriterStoredIt)
{
    QTemporaryDir Dir;
    // A plasma under a left-to-right alpha ramp: dark colours at every alpha.
    const QString Source = Dir.filePath("src.png");
    QString Error;
    ASSERT_TRUE(RunConvert({"-seed", "7", "-size", "64x48", "plasma:", "(", "-size", "48x64", "gradient:",
                            "-rotate", "90", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                            "-depth", "8", Source},
                           nullptr, Error))
        << Error.toStdString();

    // ImageMagick: the picture (a PNG made of the source) and its document.
    const struct {
        const char *Name;
        QStringList Picture, Document;
        int Extra; // further layers beside the picture
    } ImCases[] = {
        {"rgb", {"-alpha", "off"}, {}, 0},
        {"rgba", {}, {}, 0},
        {"rgba packed", {}, {"-compress", "RLE"}, 0},
        {"grey alpha", {"-colorspace", "gray"}, {}, 0},
        {"16-bit", {"-depth", "16"}, {}, 0},
        {"16-bit packed", {"-depth", "16"}, {"-compress", "RLE"}, 0},
        {"two layers", {}, {"-compress", "RLE"}, 2},
    };
    int n = 0;
    for (const auto &c : ImCases) {
        SCOPED_TRACE(c.Name);
        const QString Picture = Dir.filePath(QStringLiteral("im%1.png").arg(n));
        const QString Document = Dir.filePath(QStringLiteral("im%1.psd").arg(n++));
        ASSERT_TRUE(RunConvert(QStringList{Source} << c.Picture << Picture, nullptr, Error)) << Error.toStdString();
        QStringList Args{Picture};
        if (c.Extra > 0)
            Args << "(" << Picture << "-crop" << "32x24+8+8" << ")";
        if (c.Extra > 1)
            Args << "(" << Picture << "-crop" << "16x16+40+20" << ")";
        ASSERT_TRUE(RunConvert(Args << c.Document << Document, nullptr, Error)) << Error.toStdString();
        TRgba Want;
        ASSERT_TRUE(ImDecode(Picture, Want, Error, {"-colorspace", "sRGB"})) << Error.toStdString();
        EXPECT_LE(OverWhiteDiff(ReadThroughDispatcher(Document), Want), 1);
    }

    // Ours, from the source read here, with the layer made of the picture or
    // two layers of its own.
    TPixKitIO Io;
    Io.LoadFromFile(Source);
    ASSERT_FALSE(Io.Aborting);
    ASSERT_TRUE(Io.PxBitmap()->HasAlphaChannel());
    for (TPxPixelFormat f : {px24RGB, px8g, px48RGB}) {
        for (int Layers : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "ours " << int(f) << " layers " << Layers);
            TPxBitmap B;
            B.Assign(*Io.PxBitmap());
            B.SetPixelFormat(f);
            ASSERT_TRUE(B.HasAlphaChannel());
            TPxLayerList List;
            for (int i = 0; i < Layers; ++i) {
                List.push_back(std::make_unique<TPxLayer>());
                List.back()->Bitmap.Assign(B);
            }
            TIOParamsVals P;
            TProgressFix F;
            TMemoryStream S;
            PsdEncodeStream(S, P, F.P, B, List);
            ASSERT_FALSE(F.Aborted());
            const QString Document = Dir.filePath(QStringLiteral("ours%1.psd").arg(n++));
            WriteFileBytes(Document, StreamBytes(S));
            EXPECT_LE(OverWhiteDiff(ReadThroughDispatcher(Document), FromBitmap(B)), 1);
        }
    }
}

// Light colours under partial transparency are no sign of a blend over
// white: ImageMagick's documents keep them as they are, and so do we.
TEST(Psd, LightColoursKeptAsTheyAreReadAsTheyAre)
{
    QTemporaryDir Dir;
    const struct {
        const char *Name;
        QStringList Args;
    } Cases[] = {
        {"8-bit packed", {"-depth", "8", "-compress", "RLE"}},
        {"16-bit packed", {"-depth", "16", "-compress", "RLE"}},
        {"8-bit", {"-depth", "8", "-compress", "None"}},
        {"one layer", {"(", "+clone", ")", "-depth", "8", "-compress", "RLE"}},
        // The first picture is the merged one, the others its layers.
        {"two layers", {"(", "+clone", ")", "(", "+clone", "-crop", "4x2+2+1", ")", "-depth", "8", "-compress", "RLE"}},
        // Deflated layer channels (ImageMagick's choice for a source that was
        // deflated, such as a PNG): the layer tells how the merged picture
        // holds its colours.
        {"two layers deflated", {"(", "+clone", ")", "(", "+clone", "-crop", "4x2+2+1", ")", "-depth", "8", "-compress", "zip"}},
    };
    int n = 0;
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        const QString Document = Dir.filePath(QStringLiteral("light%1.psd").arg(n++));
        QString Error;
        ASSERT_TRUE(RunConvert(QStringList{"-size", "8x4", "xc:rgba(250,240,230,0.5)"} << c.Args << Document, nullptr,
                               Error))
            << Error.toStdString();
        const TRgba Got = ReadThroughDispatcher(Document);
        ASSERT_EQ(Got.W, 8);
        for (size_t i = 0; i < Got.Px.size(); i += 4) {
            EXPECT_NEAR(Got.Px[i], 250, 1) << i;
            EXPECT_NEAR(Got.Px[i + 1], 240, 1) << i;
            EXPECT_NEAR(Got.Px[i + 2], 230, 1) << i;
            EXPECT_NEAR(Got.Px[i + 3], 128, 1) << i;
        }
    }
}

TEST(Psd, EmptyLayerGoesWithItsMask)
{
    TBytes Rec;
    auto Record = [&](int Top, int Left, int Bottom, int Right, bool Mask) {
        Rec.U32(uint32_t(Top)).U32(uint32_t(Left)).U32(uint32_t(Bottom)).U32(uint32_t(Right));
        Rec.U16(Mask ? 2 : 1).U16(0).U32(2 + 2 * unsigned(Bottom - Top));
        if (Mask)
            Rec.U16(0xFFFE).U32(2 + 2);
        Rec.Str("8BIMnorm").U8(255).U8(0).U8(0).U8(0);
        TBytes Extra;
        if (Mask)
            Extra.U32(20).U32(0).U32(0).U32(2).U32(1).U8(0).U8(0).U16(0);
        else
            Extra.U32(0);
        Extra.U32(0).U8(1).Str("x").U16(0);
        Rec.Block(Extra.b);
    };
    Record(0, 0, 1, 2, false);
    Record(0, 0, 0, 0, true);
    TBytes Data;
    Data.U16(0).Add({10, 20});                   // layer 1, channel 0, raw
    Data.U16(0);                                 // layer 2, channel 0: no pixels
    Data.U16(0).Add({77, 88});                   // its mask, 1 x 2, raw
    TBytes Info;
    Info.U16(2).Add(Rec.b).Add(Data.b);
    TBytes Section;
    Section.Block(Info.b).U32(0);
    TBytes t = Header(1, 1, 2, 8, 1);
    t.U32(0).U32(0).Block(Section.b).U16(0).Add({1, 2});
    TDoc D;
    D.Params.NativePixelFormat = true;
    ReadPsd(t.b, D, true);
    ASSERT_FALSE(D.Aborted);
    ASSERT_EQ(D.Layers.size(), 1u);
    EXPECT_EQ(D.Layers[0]->Bitmap.ScanLine(0)[1], 20);
    EXPECT_TRUE(D.Layers[0]->Clipping);
}

// 16-bit documents whose merged picture is packed (ImageMagick packs only
// when asked) read as ImageMagick reads them: rows of two bytes a sample,
// short ones and ones longer than a 128-byte packet, merged or as layers.
TEST(Psd, SixteenBitPackedDocumentsOfImageMagick)
{
    QTemporaryDir Dir;
    for (const char *Size : {"24x16", "203x9"}) {
        const QStringList Picture{"-size", Size, "gradient:#ff2000-#0040ff", "-fill", "#80c040", "-draw",
                                  "rectangle 3,3 12,9", "-depth", "16", "-compress", "RLE"};
        for (const QStringList &Extra : {QStringList{}, QStringList{"-colorspace", "gray"}}) {
            SCOPED_TRACE(testing::Message() << Size << " " << Extra.join(' ').toStdString());
            const std::vector<uint8_t> Data = Convert(Dir, QStringList(Picture) << Extra, "rle16.psd");
            TRgba Im;
            QString Error;
            ASSERT_TRUE(ImDecode(Dir.filePath("rle16.psd[0]"), Im, Error, {"-colorspace", "sRGB"}))
                << Error.toStdString();
            TDoc D;
            ReadPsd(Data, D, false);
            ASSERT_FALSE(D.Aborted);
            EXPECT_LE(MaxDiff(FromBitmap(D.Merged), Im, true), 1);
            TDoc L;
            ReadPsd(Data, L, true);
            ASSERT_FALSE(L.Aborted);
            ASSERT_EQ(L.Layers.size(), 1u);
            EXPECT_LE(MaxDiff(FromBitmap(L.Layers[0]->Bitmap), Im, false), 1);
        }
    }
}

// ImageMagick's 16-bit document with its single layer's channels deflated
// (kind 2): the merged picture and the layer read as ImageMagick reads them.
TEST(Psd, DeflatedLayerOfImageMagick)
{
    const QString File = QStringLiteral(OVIX_TESTDATA_DIR "/psd/rgb16-layer-zip.psd");
    const std::vector<uint8_t> Data = ReadFileBytes(File);
    ASSERT_FALSE(Data.empty());
    TRgba Im, ImLayer;
    QString Error;
    ASSERT_TRUE(ImDecode(File + QStringLiteral("[0]"), Im, Error, {"-colorspace", "sRGB"})) << Error.toStdString();
    ASSERT_TRUE(ImDecode(File + QStringLiteral("[1]"), ImLayer, Error, {"-colorspace", "sRGB"}))
        << Error.toStdString();
    for (const bool LoadLayers : {false, true}) {
        SCOPED_TRACE(LoadLayers);
        TDoc D;
        ReadPsd(Data, D, LoadLayers);
        ASSERT_FALSE(D.Aborted);
        ASSERT_EQ(D.Layers.size(), 1u);
        EXPECT_LE(MaxDiff(FromBitmap(D.Layers[0]->Bitmap), ImLayer, false), 1);
        if (LoadLayers)
            continue; // the layer stands for the merged picture
        const int Diff = MaxDiff(FromBitmap(D.Merged), Im, true);
        EXPECT_TRUE(Diff >= 0 && Diff <= 1) << Diff;
    }
    TPixKitIO IO;
    IO.Params().PsdLoadLayers = true;
    IO.LoadFromFile(File);
    ASSERT_FALSE(IO.Aborting);
    const int Diff = MaxDiff(FromBitmap(*IO.PxBitmap()), Im, true);
    EXPECT_TRUE(Diff >= 0 && Diff <= 1) << Diff;
}

// A grey layer of 3 x 2 deflated as it is (kind 2) or as differences along
// each row (kind 3), at 8 and 16 bits; a stream cut short still gives the
// layer (what it does not reach is left 0, as damaged packed rows are).
TEST(Psd, DeflatedLayerChannelKinds)
{
    const int Want[2][3] = {{10, 20, 250}, {5, 5, 4}};
    for (const int Depth : {8, 16})
        for (const int Kind : {2, 3})
            for (const bool Cut : {false, true}) {
                SCOPED_TRACE(testing::Message() << Depth << "-bit kind " << Kind << (Cut ? " cut" : ""));
                QByteArray Rows;
                const int Scale = Depth == 16 ? 257 : 1, Mask = (1 << Depth) - 1;
                for (const auto &Row : Want)
                    for (int x = 0; x < 3; ++x) {
                        const int v = (Kind == 3 && x > 0 ? Row[x] * Scale - Row[x - 1] * Scale : Row[x] * Scale) & Mask;
                        if (Depth == 16)
                            Rows.append(char(v >> 8));
                        Rows.append(char(v & 0xFF));
                    }
                QByteArray Stream = qCompress(Rows).mid(4); // a zlib stream
                if (Cut)
                    Stream.chop(Stream.size() / 2);
                TBytes Rec;
                Rec.U32(0).U32(0).U32(2).U32(3).U16(1).U16(0).U32(uint32_t(2 + Stream.size()));
                Rec.Str("8BIMnorm").U8(255).U8(0).U8(0).U8(0);
                TBytes Extra;
                Extra.U32(0).U32(0).U8(1).Str("z").U16(0);
                Rec.Block(Extra.b);
                TBytes Info;
                Info.U16(1).Add(Rec.b).U16(unsigned(Kind)).Add(std::vector<uint8_t>(Stream.begin(), Stream.end()));
                if (Info.b.size() & 1)
                    Info.U8(0);
                TBytes Section;
                Section.Block(Info.b).U32(0);
                TBytes t = Header(1, 2, 3, Depth, 1);
                t.U32(0).U32(0).Block(Section.b).U16(0).Add(std::vector<uint8_t>(size_t(6 * Depth / 8), 0));
                TDoc D;
                ReadPsd(t.b, D, true);
                ASSERT_FALSE(D.Aborted);
                ASSERT_EQ(D.Layers.size(), 1u);
                const TPxBitmap &B = D.Layers[0]->Bitmap;
                ASSERT_EQ(B.Width(), 3);
                ASSERT_EQ(B.Height(), 2);
                if (Cut)
                    continue;
                const TRgba Got = FromBitmap(B);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x)
                        EXPECT_EQ(Got.At(x, y)[0], Want[y][x]) << x << "," << y;
            }
}

// A user mask in a 16-bit document keeps the high byte of each sample.
TEST(Psd, SixteenBitLayerMask)
{
    const int W = 3, H = 2;
    auto Raw16 = [&](TBytes &Out, unsigned Seed) {
        Out.U16(0);
        for (int i = 0; i < W * H; ++i)
            Out.U16((Seed * 0x1111u + unsigned(i) * 0x2301u) & 0xFFFF);
    };
    TBytes Rec;
    Rec.U32(0).U32(0).U32(H).U32(W).U16(5);
    for (int Id : {-1, 0, 1, 2, -2})
        Rec.U16(unsigned(Id) & 0xFFFF).U32(2 + 2 * W * H);
    Rec.Str("8BIMnorm").U8(255).U8(0).U8(0).U8(0);
    TBytes Extra;
    Extra.U32(20).U32(0).U32(0).U32(H).U32(W).U8(0).U8(0).U16(0);
    Extra.U32(0).U8(1).Str("m").U16(0);
    Rec.Block(Extra.b);
    TBytes Data;
    for (unsigned Seed : {9u, 1u, 2u, 3u})
        Raw16(Data, Seed);
    // The mask: high and low bytes differ in every sample.
    const std::vector<unsigned> Mask = {0x12FE, 0x3401, 0x56AA, 0x7855, 0x9A00, 0xBCFF};
    Data.U16(0);
    for (unsigned v : Mask)
        Data.U16(v);
    TBytes Info;
    Info.U16(1).Add(Rec.b).Add(Data.b);
    TBytes Section;
    Section.Block(Info.b).U32(0);
    TBytes t = Header(3, H, W, 16, 3);
    t.U32(0).U32(0).Block(Section.b).U16(0);
    for (int i = 0; i < 3 * W * H; ++i)
        t.U16(0x8000);
    TDoc D;
    D.Params.NativePixelFormat = true;
    ReadPsd(t.b, D, true);
    ASSERT_FALSE(D.Aborted);
    ASSERT_EQ(D.Layers.size(), 2u);
    ASSERT_TRUE(D.Layers[1]->IsMask);
    const TPxBitmap &M = D.Layers[1]->Bitmap;
    ASSERT_EQ(M.PixelFormat(), px8g);
    ASSERT_EQ(M.Width(), W);
    ASSERT_EQ(M.Height(), H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(const_cast<TPxBitmap &>(M).ScanLine(y)[x], Mask[size_t(y * W + x)] >> 8) << x << "," << y;
}

// Damaged and hostile files end with the abort flag, never a crash.
TEST(Psd, DamagedFilesAbort)
{
    TPxBitmap B;
    FillCycle(B, 40, 30, DistinctColours(50));
    TIOParamsVals P;
    TProgressFix F;
    TMemoryStream S;
    TPxLayerList Two;
    for (int i = 0; i < 2; ++i) {
        Two.push_back(std::make_unique<TPxLayer>());
        Two.back()->Bitmap.Assign(B);
        Two.back()->PosX = i * 5;
    }
    PsdEncodeStream(S, P, F.P, B, Two);
    const std::vector<uint8_t> Good = StreamBytes(S);
    for (size_t Cut : {size_t(0), size_t(10), size_t(30), Good.size() / 3, Good.size() / 2, Good.size() - 1}) {
        TDoc D;
        ReadPsd(std::vector<uint8_t>(Good.begin(), Good.begin() + long(Cut)), D, false);
        EXPECT_TRUE(D.Aborted) << Cut;
    }
    // Corrupted bytes anywhere: any outcome but a crash.
    for (size_t At = 26; At < Good.size(); At += 37) {
        std::vector<uint8_t> Bad = Good;
        Bad[At] ^= 0xFF;
        Bad[At / 2] = 0xFF;
        TDoc D;
        ReadPsd(Bad, D, true);
    }
    // A large layer whose channel holds a few bytes; a tall layer whose channel
    // claims more bytes than the file has.
    struct {
        uint32_t Bottom, Right, ChannelLength;
    } Big[] = {{15000, 15000, 10}, {83886080, 3, 0x10000000u}};
    for (const auto &b : Big) {
        TBytes Rec;
        Rec.U32(0).U32(0).U32(b.Bottom).U32(b.Right).U16(1).U16(0).U32(b.ChannelLength).Str("8BIMnorm").U32(0xFF000000u);
        Rec.Block(TBytes().U32(0).U32(0).U32(0).b);
        TBytes Info;
        Info.U16(1).Add(Rec.b).Add(std::vector<uint8_t>(10, 0));
        TBytes Section;
        Section.Block(Info.b).U32(0);
        TBytes t = Header(1, 1, 1, 8, 1);
        t.U32(0).U32(0).Block(Section.b).U16(0).U8(0);
        TDoc D;
        const size_t Most = LargestAllocation([&] { ReadPsd(t.b, D, true); });
        EXPECT_TRUE(D.Aborted) << b.Bottom;
        EXPECT_TRUE(D.Layers.empty()) << b.Bottom;
        EXPECT_LT(Most, size_t(1) << 20) << b.Bottom;
    }
    // A header over the pixel limit, an unknown mode, a depth outside the table,
    // a side of 0 (the other side wide enough to ask for a 512 MB row).
    struct {
        TBytes Data;
        bool Probe;
    } Heads[] = {
        {Header(3, 100000, 100000, 8, 3), true},
        {Header(3, 2, 2, 8, 10), false},
        {Header(3, 2, 2, 32, 3), false},
        {Header(3, 2, 2, 12, 3), true},
        {Header(1, 0, 268439807, 16, 1), true},
        {Header(1, 268439807, 0, 16, 1), true},
    };
    for (auto &h : Heads) {
        h.Data.U32(0).U32(0).U32(0).U16(0).Add(std::vector<uint8_t>(24, 0));
        TMemoryStream M;
        Load(M, h.Data.b);
        EXPECT_EQ(PsdProbeStream(M), h.Probe);
        EXPECT_EQ(M.GetPosition(), 0);
        TDoc D;
        ReadPsd(h.Data.b, D, false);
        EXPECT_TRUE(D.Aborted);
    }
}

TEST(Psd, DispatcherAndDetection)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("x.psd");
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(6, 4, px24RGB);
    IO.PxBitmap()->Fill(TPxRGB{10, 20, 30});
    TPxBitmap &A = IO.PxBitmap()->AlphaChannel();
    A.Fill(TPxRGB{100, 100, 100});
    A.Full = false;
    IO.SaveToFile(File);
    ASSERT_FALSE(IO.Aborting);
    EXPECT_EQ(FindFileFormat(File, true), int(fcPsd));

    TPixKitIO In;
    In.LoadFromFile(File);
    ASSERT_FALSE(In.Aborting);
    EXPECT_EQ(In.Params().FileType, int(fcPsd));
    EXPECT_EQ(In.PxBitmap()->GetPixelRGB(2, 2), (TPxRGB{10, 20, 30}));
    // The single layer lends the picture its transparency.
    ASSERT_TRUE(In.PxBitmap()->HasAlphaChannel());
    EXPECT_EQ(In.PxBitmap()->AlphaChannel().ScanLine(1)[1], 100);
    EXPECT_TRUE(In.ReadParamsFromFileAs(File, fcPsd));
    EXPECT_EQ(In.Params().Width, 6);
}

// TGA, PCX and DCX: round trips of every written depth, extension fields,
// run-length packets across rows and planes, mirrored and bottom-up rows,
// colour-map bounds, DCX page insertion, files of ImageMagick in both
// directions, truncated and garbage files.
#include "codecs/pcxcodec.h"
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "codecs/tgacodec.h"
#include "platform/rtl/DateTime.h"

#include "test_palette_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace paltest;

namespace {

struct TTgaRead {
    TPxBitmap B;
    std::unique_ptr<TPxMask> Mask;
    bool Aborted = false;
};

std::unique_ptr<TTgaRead> ReadTga(const std::vector<uint8_t> &D, TIOParamsVals &P, bool IgnoreAlpha = false)
{
    auto R = std::make_unique<TTgaRead>();
    TMemoryStream S;
    Load(S, D);
    TProgressFix F;
    TgaDecodeStream(S, R->B, P, IgnoreAlpha, R->Mask, false, F.P);
    R->Aborted = F.Aborted();
    if (R->Mask)
        R->Mask->CopyToAlphaChannel(R->B);
    return R;
}

std::vector<uint8_t> WriteTga(TPxBitmap &B, TIOParamsVals &P, const TPxMask *Mask = nullptr)
{
    TMemoryStream S;
    TProgressFix F;
    TgaEncodeStream(S, B, P, Mask, F.P);
    EXPECT_FALSE(F.Aborted());
    return StreamBytes(S);
}

std::vector<uint8_t> TgaHeader(int MapType, int Type, int First, int MapLen, int Entry, int W, int H, int Depth,
                                int Desc)
{
    std::vector<uint8_t> D(18, 0);
    D[1] = uint8_t(MapType), D[2] = uint8_t(Type);
    D[3] = uint8_t(First), D[4] = uint8_t(First >> 8), D[5] = uint8_t(MapLen), D[6] = uint8_t(MapLen >> 8);
    D[7] = uint8_t(Entry);
    D[12] = uint8_t(W), D[13] = uint8_t(W >> 8), D[14] = uint8_t(H), D[15] = uint8_t(H >> 8);
    D[16] = uint8_t(Depth), D[17] = uint8_t(Desc);
    return D;
}

std::unique_ptr<TTgaRead> ReadPcx(const std::vector<uint8_t> &D, TIOParamsVals &P)
{
    auto R = std::make_unique<TTgaRead>();
    TMemoryStream S;
    Load(S, D);
    TProgressFix F;
    PcxDecodeStream(S, R->B, P, false, F.P, int64_t(D.size()));
    R->Aborted = F.Aborted();
    return R;
}

std::vector<uint8_t> WritePcx(TPxBitmap &B, TIOParamsVals &P)
{
    TMemoryStream S;
    TProgressFix F;
    PcxEncodeStream(S, B, P, F.P);
    EXPECT_FALSE(F.Aborted());
    return StreamBytes(S);
}

std::vector<uint8_t> PcxHeader(int Bits, int Planes, int W, int H, int Bpl, bool Rle = true)
{
    std::vector<uint8_t> D(128, 0);
    D[0] = 10, D[1] = 5, D[2] = Rle ? 1 : 0, D[3] = uint8_t(Bits);
    D[8] = uint8_t(W - 1), D[9] = uint8_t((W - 1) >> 8), D[10] = uint8_t(H - 1), D[11] = uint8_t((H - 1) >> 8);
    D[65] = uint8_t(Planes), D[66] = uint8_t(Bpl), D[67] = uint8_t(Bpl >> 8);
    return D;
}

} // namespace

TEST(Tga, RoundTripsEveryDepthWithExtensionFields)
{
    TPxBitmap B;
    RandomPicture(B, 13, 7, 1, 2); // eight colours: exact palettes, runs
    struct TCase {
        const char *Name;
        int Bps, Spp;
        bool Compressed, Grey;
        int Depth, ImageType;
        int MaxDiff;
    };
    const TCase Cases[] = {
        {"24 raw", 8, 3, false, false, 24, 2, 0},   {"24 rle", 8, 3, true, false, 24, 10, 0},
        {"8 map", 8, 1, false, false, 8, 1, 0},     {"8 map rle", 8, 1, true, false, 8, 9, 0},
        // 16 colours and two levels go out in the 8-bit forms readers know.
        {"4 map", 4, 1, true, false, 8, 9, 0},      {"8 grey rle", 8, 1, true, true, 8, 11, -1},
        {"1 bit", 1, 1, true, false, 8, 11, -1},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TIOParamsVals P;
        P.BitsPerSample = C.Bps, P.SamplesPerPixel = C.Spp, P.TgaCompressed = C.Compressed;
        P.TgaGrayLevel = C.Grey;
        P.TgaImageName = "name", P.TgaAuthor = "author", P.TgaJobName = "job";
        P.TgaXPos = 3, P.TgaYPos = 4, P.TgaGamma = 2.2, P.TgaAspectRatio = 0.5;
        P.TgaKeyColor = TPxRGB{1, 2, 3};
        P.TgaDate = EncodeDate(2020, 2, 29) + EncodeTime(13, 14, 15, 0);
        const std::vector<uint8_t> D = WriteTga(B, P);
        EXPECT_EQ(D[2], C.ImageType);
        EXPECT_EQ(D[16], C.Depth);
        EXPECT_EQ(D[0], 5); // "name" and its zero byte
        TIOParamsVals Q;
        auto R = ReadTga(D, Q);
        ASSERT_FALSE(R->Aborted);
        if (C.MaxDiff >= 0) {
            EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(B)), C.MaxDiff);
        }
        EXPECT_EQ(Q.TgaImageName, "name");
        EXPECT_EQ(Q.TgaAuthor, "author");
        EXPECT_EQ(Q.TgaJobName, "job");
        EXPECT_EQ(Q.TgaXPos, 3);
        EXPECT_EQ(Q.TgaYPos, 4);
        EXPECT_DOUBLE_EQ(Q.TgaGamma, 2.2);
        EXPECT_DOUBLE_EQ(Q.TgaAspectRatio, 0.5);
        EXPECT_EQ(Q.TgaKeyColor, (TPxRGB{1, 2, 3}));
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", Q.TgaDate), "2020-02-29 13:14:15");
        // Saving what was read keeps the name as it is.
        EXPECT_EQ(WriteTga(R->B, Q)[0], 5);
    }
    // A name longer than the ID field takes is cut to 254 characters.
    TIOParamsVals Long;
    Long.TgaImageName = std::string(300, 'n');
    TIOParamsVals LongBack;
    ReadTga(WriteTga(B, Long), LongBack);
    EXPECT_EQ(LongBack.TgaImageName, std::string(254, 'n'));

    // Grey output holds grey levels and no palette.
    TIOParamsVals P;
    P.BitsPerSample = 8, P.SamplesPerPixel = 1, P.TgaGrayLevel = true, P.TgaCompressed = false;
    TPxBitmap G(2, 1, px24RGB);
    G.ScanLine(0)[0] = G.ScanLine(0)[1] = G.ScanLine(0)[2] = 200;
    std::vector<uint8_t> D = WriteTga(G, P);
    EXPECT_EQ(D[1], 0);
    EXPECT_EQ(D[18 + 1], 200); // after the one-byte image ID
}

TEST(Tga, RatiosThatDoNotFitTwoBytesKeepTheirValue)
{
    for (double V : {2.2, 1.0, 6.5536, 10.0, 123.456, 0.0001}) {
        uint16_t n, d;
        TgaRatioFields(V, n, d);
        ASSERT_GT(d, 0);
        EXPECT_NEAR(double(n) / d, V, V * 1e-3 + 1e-4) << V;
    }
    uint16_t n, d;
    TgaRatioFields(2.2, n, d);
    EXPECT_EQ(n, 22000);
    EXPECT_EQ(d, 10000);
    TIOParamsVals P;
    P.TgaGamma = 10;
    TPxBitmap B(1, 1, px24RGB);
    TIOParamsVals Q;
    ReadTga(WriteTga(B, P), Q);
    EXPECT_NEAR(Q.TgaGamma, 10, 1e-3);
}

TEST(Tga, AlphaMirrorRunsAcrossRowsAndBottomUp)
{
    // 32-bit with alpha through the mask, read back as alpha.
    TPxBitmap B;
    RandomPicture(B, 5, 3, 2);
    TPxMask M;
    M.AllocateBits(5, 3, 8);
    M.Fill(255);
    M.SetPixel(1, 1, 7);
    M.SyncFull();
    TIOParamsVals P;
    std::vector<uint8_t> D = WriteTga(B, P, &M);
    EXPECT_EQ(D[16], 32);
    EXPECT_EQ(D[17], 0x28);
    EXPECT_FALSE(P.TgaCompressed);
    TIOParamsVals Q;
    auto R = ReadTga(D, Q);
    ASSERT_TRUE(R->B.HasAlphaChannel());
    EXPECT_EQ(R->B.AlphaChannel().ScanLine(1)[1], 7);
    EXPECT_EQ(R->B.AlphaChannel().ScanLine(0)[0], 255);
    // All opaque: no mask.
    M.Fill(255);
    M.Full = false;
    D = WriteTga(B, P, &M);
    EXPECT_EQ(D[16], 32);
    EXPECT_EQ(ReadTga(D, Q)->Mask, nullptr);

    // Hand-made 32-bit RLE file, right-to-left and bottom-up; one run covers
    // the end of the first stored row and the start of the next.
    D = TgaHeader(0, 10, 0, 0, 0, 3, 2, 32, 0x10 | 8);
    const std::vector<uint8_t> Px = {0x01, 10, 20, 30, 40, 11, 21, 31, 41, // raw: 2 pixels
                                     0x81, 12, 22, 32, 42,                 // run of 2 across the row end
                                     0x01, 13, 23, 33, 43, 14, 24, 34, 44}; // raw: 2
    D.insert(D.end(), Px.begin(), Px.end());
    R = ReadTga(D, Q);
    ASSERT_FALSE(R->Aborted);
    // Stored row 0 is the bottom row, mirrored: 12 11 10.
    EXPECT_EQ(R->B.GetPixelRGB(0, 1), (TPxRGB{12, 22, 32}));
    EXPECT_EQ(R->B.GetPixelRGB(2, 1), (TPxRGB{10, 20, 30}));
    EXPECT_EQ(R->B.AlphaChannel().ScanLine(1)[2], 40);
    // Top row: stored 12 13 14, mirrored.
    EXPECT_EQ(R->B.GetPixelRGB(2, 0), (TPxRGB{12, 22, 32}));
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{13, 23, 33}));
    EXPECT_EQ(R->B.AlphaChannel().ScanLine(0)[1], 43);

    // A run past the last pixel is dropped; a short file keeps what it has.
    D = TgaHeader(0, 10, 0, 0, 0, 2, 1, 24, 0x20);
    for (uint8_t b : {0xFF, 1, 2, 3})
        D.push_back(b);
    R = ReadTga(D, Q);
    EXPECT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{1, 2, 3}));
    D = TgaHeader(0, 2, 0, 0, 0, 4, 4, 24, 0x20);
    D.push_back(9);
    R = ReadTga(D, Q);
    EXPECT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.Height(), 4);
}

TEST(Tga, ColourMapBoundsAndDamagedHeaders)
{
    // A 16-bit map of 4 entries from index 254: entries 256 and 257 are skipped.
    std::vector<uint8_t> D = TgaHeader(1, 1, 254, 4, 16, 2, 1, 8, 0x20);
    for (unsigned v : {0x7C00u, 0x03E0u, 0x001Fu, 0x7FFFu})
        D.push_back(uint8_t(v)), D.push_back(uint8_t(v >> 8));
    D.push_back(254), D.push_back(255);
    TIOParamsVals P;
    auto R = ReadTga(D, P);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.GetPixelRGB(0, 0), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{0, 255, 0}));
    EXPECT_EQ(P.ColorMapCount(), 4);
    EXPECT_FALSE(P.TgaGrayLevel);

    // Footer with an extension offset of 0 keeps the defaults.
    D = TgaHeader(0, 3, 0, 0, 0, 1, 1, 8, 0);
    D.push_back(77);
    for (int i = 0; i < 8; ++i)
        D.push_back(0);
    for (char c : std::string("TRUEVISION-XFILE."))
        D.push_back(uint8_t(c));
    D.push_back(0);
    R = ReadTga(D, P);
    EXPECT_EQ(R->B.GetPixelRGB(0, 0), (TPxRGB{77, 77, 77}));
    EXPECT_TRUE(P.TgaGrayLevel);
    EXPECT_EQ(P.TgaAuthor, "");
    EXPECT_DOUBLE_EQ(P.TgaGamma, 2.2);
    EXPECT_DOUBLE_EQ(P.TgaAspectRatio, 1.0);

    for (const std::vector<uint8_t> &Bad :
         {TgaHeader(0, 4, 0, 0, 0, 2, 2, 24, 0), TgaHeader(0, 2, 0, 0, 0, 2, 2, 12, 0),
          TgaHeader(0, 2, 0, 0, 0, 0, 2, 24, 0), TgaHeader(1, 1, 0, 300, 24, 2, 2, 8, 0),
          TgaHeader(1, 1, 0, 2, 13, 2, 2, 8, 0), std::vector<uint8_t>{0, 0, 2}}) {
        TIOParamsVals Q;
        EXPECT_TRUE(ReadTga(Bad, Q)->Aborted);
    }
    TMemoryStream S;
    Load(S, TgaHeader(0, 2, 0, 0, 0, 2, 2, 24, 0));
    EXPECT_TRUE(TgaProbeStream(S));
    Load(S, TgaHeader(0, 2, 0, 0, 0, 2, 2, 7, 0));
    EXPECT_FALSE(TgaProbeStream(S));
}

// 5-5-5 pixels and colour maps (15 or 16 bits, raw or run-length) read as
// ImageMagick reads them: 31 is 255.
TEST(Tga, FiveBitColourLikeImageMagick)
{
    QTemporaryDir Dir;
    QString Err;
    const std::vector<unsigned> Px = {0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x0C63, 0x2D6B, 0x8000, 0x4210};
    auto Words = [&](std::vector<uint8_t> D) {
        for (unsigned v : Px)
            D.push_back(uint8_t(v)), D.push_back(uint8_t(v >> 8));
        return D;
    };
    std::vector<uint8_t> Rle = TgaHeader(0, 10, 0, 0, 0, 4, 2, 15, 0x20);
    Rle.push_back(0x87); // one run of all eight pixels
    Rle.push_back(uint8_t(Px[5])), Rle.push_back(uint8_t(Px[5] >> 8));
    std::vector<uint8_t> Mapped = Words(TgaHeader(1, 1, 0, 8, 15, 4, 2, 8, 0x20));
    for (int i = 0; i < 8; ++i)
        Mapped.push_back(uint8_t(7 - i));
    const struct {
        const char *Name;
        std::vector<uint8_t> Data;
    } Cases[] = {{"c16", Words(TgaHeader(0, 2, 0, 0, 0, 4, 2, 16, 0x20))},
                 {"c15", Words(TgaHeader(0, 2, 0, 0, 0, 4, 2, 15, 0x20))},
                 {"rle15", Rle},
                 {"map15", Mapped}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TMemoryStream S;
        Load(S, C.Data);
        EXPECT_TRUE(TgaProbeStream(S));
        TIOParamsVals P;
        auto R = ReadTga(C.Data, P);
        ASSERT_FALSE(R->Aborted);
        const QString F = Dir.filePath(QString(C.Name) + ".tga");
        WriteFileBytes(F, C.Data);
        TRgba Im;
        ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(R->B)), 0);
    }
    TIOParamsVals P;
    auto R = ReadTga(Cases[1].Data, P);
    EXPECT_EQ(R->B.GetPixelRGB(0, 0), (TPxRGB{255, 255, 255}));
    EXPECT_EQ(P.BitsPerSample, 5);
    EXPECT_EQ(P.SamplesPerPixel, 3);
}

// Black-and-white images of 16 bits a pixel hold a grey byte and an alpha
// byte (neither ImageMagick 6 nor netpbm reads them so: the values are the
// file's own).
TEST(Tga, SixteenBitGreyCarriesAlpha)
{
    for (int Type : {3, 11}) {
        SCOPED_TRACE(Type);
        std::vector<uint8_t> D = TgaHeader(0, Type, 0, 0, 0, 3, 1, 16, 0x28);
        const std::vector<uint8_t> Px = {200, 128, 255, 255, 10, 0};
        if (Type == 11) {
            D.push_back(0x02);
            D.insert(D.end(), Px.begin(), Px.end());
        } else {
            D.insert(D.end(), Px.begin(), Px.end());
        }
        TIOParamsVals P;
        auto R = ReadTga(D, P);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(P.BitsPerSample, 8);
        EXPECT_EQ(P.SamplesPerPixel, 2);
        EXPECT_EQ(R->B.GetPixelRGB(0, 0), (TPxRGB{200, 200, 200}));
        EXPECT_EQ(R->B.GetPixelRGB(2, 0), (TPxRGB{10, 10, 10}));
        ASSERT_TRUE(R->B.HasAlphaChannel());
        EXPECT_EQ(R->B.AlphaChannel().ScanLine(0)[0], 128);
        EXPECT_EQ(R->B.AlphaChannel().ScanLine(0)[1], 255);
        EXPECT_EQ(R->B.AlphaChannel().ScanLine(0)[2], 0);
        TIOParamsVals Q;
        EXPECT_FALSE(ReadTga(D, Q, true)->B.HasAlphaChannel());
    }
}

// Raw packets hold 127 pixels, 128 only when the packet ends the row; what
// we write reads back in ImageMagick.
TEST(Tga, RawPacketsOf127PixelsUnlessTheRowEnds)
{
    TPxBitmap B(255, 2, px24RGB);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 255; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x * 7);
        }
    TIOParamsVals P;
    P.TgaCompressed = true;
    const std::vector<uint8_t> D = WriteTga(B, P);
    size_t At = 18 + D[0];
    for (int Row = 0; Row < 2; ++Row) {
        ASSERT_LT(At, D.size());
        EXPECT_EQ(D[At], 126); // 127 pixels
        At += 1 + 127 * 3;
        ASSERT_LT(At, D.size());
        EXPECT_EQ(D[At], 127); // the last 128 pixels of the row
        At += 1 + 128 * 3;
    }
    QTemporaryDir Dir;
    QString Err;
    const QString F = Dir.filePath("packets.tga");
    WriteFileBytes(F, D);
    TRgba Im;
    ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
    EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);
}

// ImageMagick's TGA writer stores top-first rows under a bottom-first
// descriptor, so netpbm serves as the writing oracle; both read ours.
TEST(Tga, NetpbmBothWaysAndImageMagickReadsOurs)
{
    QTemporaryDir Dir;
    QString Err;
    TPxBitmap B;
    RandomPicture(B, 17, 9, 3, 5);
    for (bool Rle : {false, true}) {
        SCOPED_TRACE(Rle);
        TIOParamsVals P;
        P.TgaCompressed = Rle;
        const QString F = Dir.filePath(Rle ? "rle.tga" : "raw.tga");
        WriteFileBytes(F, WriteTga(B, P));
        TRgba Im;
        ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);
        std::vector<uint8_t> Ppm;
        ASSERT_TRUE(RunTool("tgatoppm", {F}, &Ppm, Err)) << Err.toStdString();
        const QString PpmFile = Dir.filePath("back.ppm");
        WriteFileBytes(PpmFile, Ppm);
        ASSERT_TRUE(ImDecode(PpmFile, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);
    }
    const QString Pam = Dir.filePath("in.pam");
    WritePam(Pam, B, false);
    for (const QStringList &Opts : {QStringList{"-rgb", "-norle"}, QStringList{"-rgb"}, QStringList{"-cmap"}}) {
        SCOPED_TRACE(Opts.join(' ').toStdString());
        std::vector<uint8_t> Theirs;
        const QStringList Args = Opts + QStringList{"-name", "in", Pam};
        ASSERT_TRUE(RunTool("ppmtotga", Args, &Theirs, Err)) << Err.toStdString();
        TIOParamsVals P;
        auto R = ReadTga(Theirs, P);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(B)), 0);
        EXPECT_EQ(P.TgaImageName, "in");
    }
}

TEST(Pcx, RleLinesAndRoundTripsOfEveryDepth)
{
    uint8_t Out[16];
    const uint8_t One[] = {200};
    EXPECT_EQ(PcxRleEncodeLine(Out, One, 1, 1, 0), 3);
    EXPECT_EQ(Out[0], 193);
    EXPECT_EQ(Out[1], 200);
    EXPECT_EQ(Out[2], 0);
    const uint8_t Strided[] = {5, 9, 5, 9, 7, 9};
    EXPECT_EQ(PcxRleEncodeLine(Out, Strided, 3, 2, 0), 4);
    EXPECT_EQ(Out[0], 194);
    EXPECT_EQ(Out[2], 7);

    TPxBitmap B;
    RandomPicture(B, 11, 6, 4, 2); // odd width, eight colours
    struct TCase {
        int Bps, Spp;
        bool Rle;
        int Bpl;
    };
    for (const TCase &C : {TCase{8, 3, true, 12}, TCase{8, 3, false, 12}, TCase{8, 1, true, 12},
                           TCase{4, 1, true, 6}, TCase{4, 1, false, 6}}) {
        SCOPED_TRACE(C.Bps * 10 + C.Spp);
        TIOParamsVals P;
        P.BitsPerSample = C.Bps, P.SamplesPerPixel = C.Spp, P.PcxCompression = C.Rle;
        P.SetDpiX(150), P.SetDpiY(75);
        const std::vector<uint8_t> D = WritePcx(B, P);
        EXPECT_EQ(D[66] | (D[67] << 8), C.Bpl);
        TIOParamsVals Q;
        auto R = ReadPcx(D, Q);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(B)), 0);
        EXPECT_EQ(Q.DpiX, 150);
        EXPECT_EQ(Q.DpiY, 75);
    }
    // Two colours give a 1-bit file with the two colours in the header.
    TPxBitmap Two;
    FillCycle(Two, 9, 3, {TPxRGB{0, 0, 200}, TPxRGB{10, 250, 10}});
    TIOParamsVals P;
    P.BitsPerSample = 1, P.SamplesPerPixel = 1;
    std::vector<uint8_t> D = WritePcx(Two, P);
    EXPECT_EQ(D[3], 1);
    EXPECT_EQ(D[65], 1);
    EXPECT_EQ(D[16], 200); // darker colour first, red green blue
    TIOParamsVals Q;
    auto R = ReadPcx(D, Q);
    ASSERT_EQ(R->B.PixelFormat(), px1g);
    EXPECT_EQ(Q.ColorMapCount(), 2);
    EXPECT_EQ(Q.ColorMap[1], (TPxRGB{10, 250, 10}));
}

TEST(Pcx, RunsAcrossPlanesPalettesAndDamagedData)
{
    // 2 x 2, 8 bits x 3 planes, bytes per line 2: one run covers the end of
    // a plane line and the start of the next.
    std::vector<uint8_t> D = PcxHeader(8, 3, 2, 2, 2);
    for (uint8_t b : {10, 0xC3, 20, 0xC2, 30, /*row 1*/ 0xC6, 40})
        D.push_back(b);
    TIOParamsVals P;
    auto R = ReadPcx(D, P);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.GetPixelRGB(0, 0), (TPxRGB{30, 20, 10}));
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{30, 20, 20}));
    EXPECT_EQ(R->B.GetPixelRGB(1, 1), (TPxRGB{40, 40, 40}));

    // 256 colours: the palette is the last 768 bytes, whatever comes before;
    // without its mark the file may end inside it, and the load says so.
    D = PcxHeader(8, 1, 2, 1, 2, false);
    D.push_back(1), D.push_back(2);
    D.push_back(99); // not 12
    for (int i = 0; i < 256; ++i)
        D.push_back(uint8_t(i)), D.push_back(uint8_t(255 - i)), D.push_back(7);
    R = ReadPcx(D, P);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{7, 253, 2}));
    EXPECT_TRUE(P.DataIncomplete);
    D[D.size() - 769] = 12;
    TIOParamsVals Marked;
    R = ReadPcx(D, Marked);
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{7, 253, 2}));
    EXPECT_FALSE(Marked.DataIncomplete);

    // 1 bit x 4 planes: index bits from each plane.
    D = PcxHeader(1, 4, 2, 1, 2, false);
    D[16 + 5 * 3] = 55; // colour 5 red
    for (uint8_t b : {0x80, 0, 0, 0, 0x80, 0, 0, 0})
        D.push_back(b);
    R = ReadPcx(D, P);
    EXPECT_EQ(R->B.GetPixelRGB(0, 0).r, 55);
    EXPECT_EQ(P.BitsPerSample, 4);

    // Truncated data: the rows it has are decoded, the rest stays blank.
    D = PcxHeader(8, 3, 2, 3, 2);
    for (uint8_t b : {0xC6, 90})
        D.push_back(b);
    R = ReadPcx(D, P);
    EXPECT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{90, 90, 90}));
    EXPECT_EQ(R->B.GetPixelRGB(1, 2), (TPxRGB{0, 0, 0}));
    // Bytes per line below what the width needs: the rest of the line is 0.
    D = PcxHeader(8, 3, 4, 1, 2, false);
    for (uint8_t b : {1, 2, 3, 4, 5, 6})
        D.push_back(b);
    R = ReadPcx(D, P);
    EXPECT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{6, 4, 2}));
    EXPECT_EQ(R->B.GetPixelRGB(3, 0), (TPxRGB{0, 0, 0}));

    std::vector<std::vector<uint8_t>> Bad = {PcxHeader(16, 1, 2, 2, 2), PcxHeader(2, 2, 2, 2, 2),
                                             PcxHeader(1, 5, 2, 2, 2), PcxHeader(4, 3, 2, 2, 2),
                                             PcxHeader(8, 2, 2, 2, 2), PcxHeader(8, 3, 2, 2, 0),
                                             std::vector<uint8_t>(20, 10), PcxHeader(8, 1, 2, 2, 2)};
    for (const auto &X : Bad) {
        TIOParamsVals Q;
        EXPECT_TRUE(ReadPcx(X, Q)->Aborted);
    }
}

TEST(Pcx, ImageMagickBothWays)
{
    QTemporaryDir Dir;
    QString Err;
    TPxBitmap B;
    RandomPicture(B, 15, 7, 5);
    for (int Spp : {3, 1}) {
        TIOParamsVals P;
        P.SamplesPerPixel = Spp;
        const QString F = Dir.filePath(QString("ours%1.pcx").arg(Spp));
        WriteFileBytes(F, WritePcx(B, P));
        TRgba Im;
        ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
        TIOParamsVals Q;
        auto R = ReadPcx(ReadFileBytes(F), Q);
        EXPECT_EQ(MaxDiff(Im, FromBitmap(R->B)), 0);
    }
    const QString Pam = Dir.filePath("in.pam");
    WritePam(Pam, B, false);
    const QString Out = Dir.filePath("im.pcx");
    ASSERT_TRUE(RunConvert({Pam, Out}, nullptr, Err)) << Err.toStdString();
    TIOParamsVals P;
    auto R = ReadPcx(ReadFileBytes(Out), P);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(B)), 0);
    // A multi-page DCX from ImageMagick.
    const QString Dcx = Dir.filePath("im.dcx");
    ASSERT_TRUE(RunConvert({Pam, "-negate", Pam, Dcx}, nullptr, Err)) << Err.toStdString();
    TMemoryStream S;
    Load(S, ReadFileBytes(Dcx));
    EXPECT_EQ(DcxStreamPageCount(S), 2);
    P.DcxImageIndex = 5;
    TProgressFix F;
    TPxBitmap Page;
    DcxDecodeStream(S, Page, P, false, F.P);
    ASSERT_FALSE(F.Aborted());
    EXPECT_EQ(P.DcxImageIndex, 1);
    EXPECT_EQ(MaxDiff(FromBitmap(Page), FromBitmap(B)), 0);
}

// Packed 2-bit pictures and 2 or 3 planes of 1 bit, as netpbm writes them
// for 4 and 8 colours; pcxtoppm decodes the same files.
TEST(Pcx, FewColourLayoutsOfNetpbm)
{
    QTemporaryDir Dir;
    QString Err;
    struct TCase {
        int Colours;
        QStringList Opts;
        int Bits, Planes;
    };
    for (const TCase &C : {TCase{4, {"-packed"}, 2, 1}, TCase{4, {}, 1, 2}, TCase{8, {}, 1, 3}, TCase{3, {}, 1, 2}}) {
        SCOPED_TRACE(C.Colours * 10 + C.Planes);
        TPxBitmap B;
        std::vector<TPxRGB> Colours = DistinctColours(C.Colours);
        FillCycle(B, 13, 5, Colours); // odd width: partly filled bytes at the row ends
        const QString Pam = Dir.filePath("in.pam");
        WritePam(Pam, B, false);
        std::vector<uint8_t> Theirs;
        ASSERT_TRUE(RunTool("ppmtopcx", C.Opts + QStringList{Pam}, &Theirs, Err)) << Err.toStdString();
        ASSERT_GT(Theirs.size(), 128u);
        ASSERT_EQ(Theirs[3], C.Bits);
        ASSERT_EQ(Theirs[65], C.Planes);
        TIOParamsVals P;
        auto R = ReadPcx(Theirs, P);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(B)), 0);
        EXPECT_EQ(P.BitsPerSample, C.Bits * C.Planes);
        EXPECT_EQ(P.SamplesPerPixel, 1);
        EXPECT_EQ(P.ColorMapCount(), 1 << (C.Bits * C.Planes));

        const QString F = Dir.filePath("theirs.pcx");
        WriteFileBytes(F, Theirs);
        std::vector<uint8_t> Ppm;
        ASSERT_TRUE(RunTool("pcxtoppm", {F}, &Ppm, Err)) << Err.toStdString();
        const QString PpmFile = Dir.filePath("back.ppm");
        WriteFileBytes(PpmFile, Ppm);
        TRgba Im;
        ASSERT_TRUE(ImDecode(PpmFile, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(R->B)), 0);
    }
}

TEST(Dcx, PagesAreInsertedAppendedAndRefused)
{
    auto page = [](uint8_t Grey) {
        auto B = std::make_unique<TPxBitmap>(3, 2, px24RGB);
        B->Fill(TPxRGB{Grey, Grey, Grey});
        return B;
    };
    TMemoryStream S;
    TIOParamsVals P;
    auto insert = [&](uint8_t Grey, int At) {
        TProgressFix F;
        P.DcxImageIndex = At;
        DcxEncodeStream(S, *page(Grey), P, F.P);
        return !F.Aborted();
    };
    auto greys = [&] {
        std::vector<int> G;
        S.SetPosition(0);
        const int n = DcxStreamPageCount(S);
        for (int i = 0; i < n; ++i) {
            TIOParamsVals Q;
            Q.DcxImageIndex = i;
            TProgressFix F;
            TPxBitmap B;
            S.SetPosition(0);
            DcxDecodeStream(S, B, Q, false, F.P);
            G.push_back(F.Aborted() ? -1 : B.GetPixelRGB(0, 0).r);
        }
        return G;
    };
    ASSERT_TRUE(insert(10, 0));
    ASSERT_TRUE(insert(20, 1));  // appended at the page count
    ASSERT_TRUE(insert(30, 0));  // first
    ASSERT_TRUE(insert(40, 99)); // past the count: appended
    EXPECT_EQ(greys(), (std::vector<int>{30, 10, 20, 40}));
    S.SetPosition(0);
    EXPECT_TRUE(DcxProbeStream(S));
    EXPECT_EQ(FindStreamFormat(S), fcDcx);
    // ImageMagick reads every page.
    QTemporaryDir Dir;
    QString Err;
    const QString OursFile = Dir.filePath("ours.dcx");
    WriteFileBytes(OursFile, StreamBytes(S));
    std::vector<TRgba> Im;
    ASSERT_TRUE(ImDecodeAll(OursFile, Im, Err)) << Err.toStdString();
    ASSERT_EQ(Im.size(), 4u);
    EXPECT_EQ(Im[2].At(1, 1)[0], 20);

    // Not a container: refused, left as it was.
    TMemoryStream Other;
    Load(Other, {1, 2, 3, 4, 5, 6, 7, 8});
    TProgressFix F;
    DcxEncodeStream(Other, *page(1), P, F.P);
    EXPECT_TRUE(F.Aborted());
    EXPECT_EQ(Other.GetSize(), 8);
    // An offset outside the stream fails the probe; an empty table reads nothing.
    Load(Other, {0xB1, 0x68, 0xDE, 0x3A, 0xFF, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(DcxProbeStream(Other));
    Load(Other, {0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0});
    EXPECT_TRUE(DcxProbeStream(Other));
    TPxBitmap B;
    TProgressFix G;
    DcxDecodeStream(Other, B, P, false, G.P);
    EXPECT_TRUE(G.Aborted());
}

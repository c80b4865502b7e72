// PNM and WBMP readers and writers, the raw pixel reader: sample scaling,
// 16-bit data, header layout, round trips, files of netpbm and ImageMagick
// in both directions, damaged headers.
#include "codecs/pixkitio.h"
#include "codecs/pnmcodec.h"
#include "codecs/pxformats.h"
#include "codecs/rawcodec.h"
#include "codecs/icocodec.h"
#include "codecs/j2000codec.h"
#include "codecs/pcxcodec.h"
#include "codecs/tgacodec.h"

#include "test_palette_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

using namespace paltest;

namespace {

std::vector<uint8_t> Text(const std::string &S) { return std::vector<uint8_t>(S.begin(), S.end()); }

struct TDecoded {
    TPxBitmap B;
    bool Aborted = false;
};

std::unique_ptr<TDecoded> DecodePnm(const std::vector<uint8_t> &Data, TIOParamsVals &P)
{
    auto R = std::make_unique<TDecoded>();
    TMemoryStream S;
    Load(S, Data);
    TProgressFix F;
    PnmDecodeStream(S, R->B, P, false, F.P);
    R->Aborted = F.Aborted();
    return R;
}

std::vector<uint8_t> EncodePnm(TPxBitmap &B, TIOParamsVals &P)
{
    TMemoryStream S;
    TProgressFix F;
    PnmEncodeStream(S, B, P, F.P);
    EXPECT_FALSE(F.Aborted());
    return StreamBytes(S);
}

std::vector<uint8_t> Binary(const std::string &Head, const std::vector<unsigned> &Samples, bool Wide)
{
    std::vector<uint8_t> D = Text(Head);
    for (unsigned v : Samples) {
        if (Wide)
            D.push_back(uint8_t(v >> 8));
        D.push_back(uint8_t(v));
    }
    return D;
}

TPxRGB Px(const TPxBitmap &B, int X, int Y) { return B.GetPixelRGB(X, Y); }

} // namespace

TEST(Pnm, PlainBitmapWithCommentsAndTokens)
{
    TIOParamsVals P;
    auto R = DecodePnm(Text("P1\n# c\n3 2\n0 1 0\n# not a pixel 1 1\n1 0 1\n"), P);
    ASSERT_FALSE(R->Aborted);
    ASSERT_EQ(R->B.PixelFormat(), px1g);
    ASSERT_EQ(R->B.Width(), 3);
    ASSERT_EQ(R->B.Height(), 2);
    EXPECT_EQ(Px(R->B, 0, 0), (TPxRGB{255, 255, 255}));
    EXPECT_EQ(Px(R->B, 1, 0), (TPxRGB{0, 0, 0}));
    EXPECT_EQ(Px(R->B, 0, 1), (TPxRGB{0, 0, 0}));
    EXPECT_EQ(Px(R->B, 1, 1), (TPxRGB{255, 255, 255}));
    ASSERT_EQ(P.PnmComments.Count(), 1); // a comment among the pixels is skipped, not listed
    EXPECT_EQ(P.PnmComments[0], "c");

    // Text grey and colour, scaled by their maximum.
    R = DecodePnm(Text("P2 2 1 10 10 5"), P);
    EXPECT_EQ(Px(R->B, 0, 0).g, 255);
    EXPECT_EQ(Px(R->B, 1, 0).g, 127);
    R = DecodePnm(Text("P3 1 1 255 10 20 30"), P);
    EXPECT_EQ(Px(R->B, 0, 0), (TPxRGB{30, 20, 10}));
    EXPECT_EQ(P.SamplesPerPixel, 3);
}

TEST(Pnm, BinarySamplesAreScaledAndWideSamplesBigEndian)
{
    struct TCase {
        const char *Name;
        std::string Head;
        std::vector<unsigned> Samples;
        bool Wide, Native;
        std::vector<uint8_t> Expect; // red of each pixel (8-bit result)
        TPxPixelFormat Format;
    };
    const TCase Cases[] = {
        {"P5 max 15", "P5 3 1 15\n", {15, 1, 0}, false, false, {255, 17, 0}, px24RGB},
        {"P5 16-bit", "P5 2 1 65535\n", {0xABCD, 0x0100}, true, false, {0xAB, 0x01}, px24RGB},
        {"P5 12-bit", "P5 2 1 4095\n", {4095, 2048}, true, false, {255, 128}, px24RGB},
        {"P6 max 100", "P6 1 1 100\n", {100, 50, 0}, false, false, {255}, px24RGB},
        {"P6 16-bit", "P6 1 1 65535\n", {0x1234, 0, 0}, true, false, {0x12}, px24RGB},
        {"P6 16-bit max 1023", "P6 1 1 1023\n", {1023, 0, 0}, true, false, {255}, px24RGB},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TIOParamsVals P;
        P.NativePixelFormat = C.Native;
        auto R = DecodePnm(Binary(C.Head, C.Samples, C.Wide), P);
        ASSERT_FALSE(R->Aborted);
        ASSERT_EQ(R->B.PixelFormat(), C.Format);
        for (size_t x = 0; x < C.Expect.size(); ++x)
            EXPECT_EQ(Px(R->B, int(x), 0).r, C.Expect[x]) << x;
        EXPECT_EQ(P.BitsPerSample, C.Wide ? 16 : 8);
    }
    // P6 at 50 of 100 in green.
    TIOParamsVals P;
    auto R = DecodePnm(Binary("P6 1 1 100\n", {100, 50, 0}, false), P);
    EXPECT_EQ(Px(R->B, 0, 0).g, 127);

    // 16-bit P6 with NativePixelFormat keeps the words (scaled to 16 bits).
    P.NativePixelFormat = true;
    R = DecodePnm(Binary("P6 2 1 65535\n", {0x1234, 0x5678, 0x9ABC, 1, 2, 3}, true), P);
    ASSERT_EQ(R->B.PixelFormat(), px48RGB);
    const auto *w = reinterpret_cast<const uint16_t *>(R->B.ScanLine(0));
    EXPECT_EQ(w[0], 0x1234);
    EXPECT_EQ(w[1], 0x5678);
    EXPECT_EQ(w[2], 0x9ABC);
    EXPECT_EQ(w[5], 3);
    R = DecodePnm(Binary("P6 1 1 4095\n", {4095, 0, 0}, true), P);
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(R->B.ScanLine(0))[0], 65535);
}

TEST(Pnm, DamagedHeadersAbortAndShortDataDoesNotCrash)
{
    for (const char *Bad : {"P7 1 1 255\n", "P6 0 0 255\n", "P5 2 2 0\n\x01\x02\x03\x04", "P6 2 2 70000\n",
                            "Q6 2 2 255\n", "", "P5 99999999 99999999 255\n", "P6 x 2 255\n",
                            // far more pixels than the file can fill (800 MB from 17 bytes)
                            "P3 66666663 4 255\n1 2"}) {
        SCOPED_TRACE(Bad);
        TIOParamsVals P;
        EXPECT_TRUE(DecodePnm(Text(Bad), P)->Aborted);
    }
    // Data that ends early leaves the rest of the picture as allocated.
    for (const char *Short : {"P5 4 4 255\n\x10\x20", "P4 16 4\n\xff", "P6 3 3 65535\n\x01", "P2 3 3 255 1 2"}) {
        SCOPED_TRACE(Short);
        TIOParamsVals P;
        auto R = DecodePnm(Text(Short), P);
        EXPECT_FALSE(R->Aborted);
        EXPECT_EQ(R->B.Height(), P.Height);
    }
}

TEST(Pnm, ProbeAndRegistryDetection)
{
    TMemoryStream S;
    Load(S, Text("P6\n# x\n4 3\n255\n"));
    EXPECT_TRUE(PnmProbeStream(S));
    EXPECT_EQ(S.GetPosition(), 0);
    EXPECT_EQ(FindStreamFormat(S), fcPnm);
    Load(S, Text("P6 0 3 255\n")); // a zero token is passed over
    EXPECT_TRUE(PnmProbeStream(S));
    Load(S, Text("P6 x 3 255\n"));
    EXPECT_FALSE(PnmProbeStream(S));
    Load(S, Text("P9 4 3 255\n"));
    EXPECT_FALSE(PnmProbeStream(S));
    AnsiString T;
    Load(S, Text("  #  hello  \nP5 x"));
    PnmReadToken(S, T);
    EXPECT_EQ(T, "#hello");
    PnmReadToken(S, T);
    EXPECT_EQ(T, "P5");
    PnmReadToken(S, T);
    EXPECT_EQ(T, "x");
    PnmReadToken(S, T);
    EXPECT_EQ(T, "");
}

namespace {

// A stream that gives Fill without end, as a device does, and says it holds Size bytes.
class TEndlessStream : public TStream {
public:
    TEndlessStream(char Fill, int64_t Size) : FFill(Fill), FSize(Size) {}
    int64_t Read(void *Buffer, int64_t Count) override
    {
        std::memset(Buffer, FFill, size_t(Count));
        FPos += Count;
        return Count;
    }
    int64_t Write(const void *, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        FPos = Origin == TSeekOrigin::soBeginning ? Offset : Origin == TSeekOrigin::soCurrent ? FPos + Offset : FSize + Offset;
        return FPos;
    }

private:
    char FFill;
    int64_t FSize, FPos = 0;
};

} // namespace

// Whitespace, zeros or a comment without end: every scan ends where the
// stream's data does.
TEST(Pnm, ScansEndWithTheData)
{
    for (const char Fill : {' ', '\0', '#'}) {
        SCOPED_TRACE(int(Fill));
        TEndlessStream Endless(Fill, 64);
        EXPECT_FALSE(PnmProbeStream(Endless));
        AnsiString T;
        PnmReadToken(Endless, T);
        EXPECT_TRUE(T.empty() || (T[0] == '#' && T.size() <= 64));
        TIOParamsVals P;
        TPxBitmap B;
        TProgressFix F;
        Endless.SetPosition(0);
        PnmDecodeStream(Endless, B, P, false, F.P);
        EXPECT_TRUE(F.Aborted());
    }
}

TEST(Pnm, WriterHeadersAndRoundTrips)
{
    TPxBitmap B;
    RandomPicture(B, 5, 3, 1);
    TIOParamsVals P;
    P.BitsPerSample = 8, P.SamplesPerPixel = 3;
    std::vector<uint8_t> D = EncodePnm(B, P);
    EXPECT_EQ(std::string(D.begin(), D.begin() + 11), "P6 5 3 255\n");
    EXPECT_EQ(D.size(), 11u + 45u);
    auto R = DecodePnm(D, P);
    EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(B)), 0);

    P.PnmComments.Add("a");
    D = EncodePnm(B, P);
    EXPECT_EQ(std::string(D.begin(), D.begin() + 16), "P6 \n# a\n5 3 255\n");
    R = DecodePnm(D, P);
    ASSERT_EQ(P.PnmComments.Count(), 1);
    EXPECT_EQ(P.PnmComments[0], "a");
    P.PnmComments.Clear();

    // 16 bits from 8: each value x 257.
    P.BitsPerSample = 16;
    D = EncodePnm(B, P);
    EXPECT_EQ(std::string(D.begin(), D.begin() + 13), "P6 5 3 65535\n");
    EXPECT_EQ(D[13], B.ScanLine(0)[2]);
    EXPECT_EQ(D[14], B.ScanLine(0)[2]);
    R = DecodePnm(D, P);
    EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(B)), 0);

    // Grey.
    P.BitsPerSample = 8, P.SamplesPerPixel = 1;
    D = EncodePnm(B, P);
    EXPECT_EQ(std::string(D.begin(), D.begin() + 11), "P5 5 3 255\n");
    const uint8_t *p = B.ScanLine(0);
    EXPECT_EQ(D[11], (p[2] * 21 + p[1] * 71 + p[0] * 8) / 100);

    // Bilevel from a colour picture and from a 1-bit one.
    P.BitsPerSample = 1;
    TPxBitmap One(10, 2, px1g);
    One.ScanLine(0)[0] = 0xA5, One.ScanLine(1)[1] = 0x80;
    D = EncodePnm(One, P);
    EXPECT_EQ(std::string(D.begin(), D.begin() + 8), "P4 10 2\n");
    EXPECT_EQ(D[8], 0x5A);
    R = DecodePnm(D, P);
    EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(One)), 0);
    D = EncodePnm(B, P);
    R = DecodePnm(D, P);
    EXPECT_EQ(R->B.PixelFormat(), px1g);
    EXPECT_EQ(B.PixelFormat(), px24RGB);

    // 48-bit pictures keep their words.
    TPxBitmap W(2, 1, px48RGB);
    auto *w = reinterpret_cast<uint16_t *>(W.ScanLine(0));
    for (int i = 0; i < 6; ++i)
        w[i] = uint16_t(0x1111 * (i + 1));
    P.BitsPerSample = 16, P.SamplesPerPixel = 3, P.NativePixelFormat = true;
    R = DecodePnm(EncodePnm(W, P), P);
    ASSERT_EQ(R->B.PixelFormat(), px48RGB);
    EXPECT_EQ(std::memcmp(R->B.ScanLine(0), W.ScanLine(0), 12), 0);
}

TEST(Pnm, NetpbmAndImageMagickFilesBothWays)
{
    QTemporaryDir Dir;
    QString Err;
    // netpbm writes raw files from a plain one whose values we know.
    std::mt19937 Rng(7);
    std::string Plain = "P3\n7 5\n4095\n";
    std::vector<unsigned> V;
    for (int i = 0; i < 7 * 5 * 3; ++i) {
        V.push_back(Rng() % 4096);
        Plain += std::to_string(V.back()) + " ";
    }
    const QString In = Dir.filePath("plain.ppm");
    WriteFileBytes(In, Text(Plain));
    std::vector<uint8_t> Raw;
    ASSERT_TRUE(RunTool("pnmtopnm", {In}, &Raw, Err)) << Err.toStdString();
    ASSERT_EQ(std::string(Raw.begin(), Raw.begin() + 2), "P6");
    TIOParamsVals P;
    P.NativePixelFormat = true;
    auto R = DecodePnm(Raw, P);
    ASSERT_FALSE(R->Aborted);
    ASSERT_EQ(R->B.PixelFormat(), px48RGB);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 21; ++i)
            ASSERT_EQ(reinterpret_cast<const uint16_t *>(R->B.ScanLine(y))[i],
                      uint16_t(uint64_t(V[size_t(y * 21 + i)]) * 65535 / 4095));

    // netpbm reads ours: P4, P5 and P6 back to plain text.
    TPxBitmap B;
    RandomPicture(B, 9, 4, 3);
    for (int bps : {1, 8, 16}) {
        SCOPED_TRACE(bps);
        TIOParamsVals W;
        W.BitsPerSample = bps;
        W.SamplesPerPixel = bps == 16 ? 3 : bps == 8 ? 1 : 1;
        const std::vector<uint8_t> Ours = EncodePnm(B, W);
        const QString F = Dir.filePath(QString("ours%1.pnm").arg(bps));
        WriteFileBytes(F, Ours);
        std::vector<uint8_t> Out;
        ASSERT_TRUE(RunTool("pnmtoplainpnm", {F}, &Out, Err)) << Err.toStdString();
        TIOParamsVals Q;
        auto Back = DecodePnm(Out, Q);
        auto Again = DecodePnm(Ours, Q);
        ASSERT_FALSE(Back->Aborted);
        EXPECT_EQ(MaxDiff(FromBitmap(Back->B), FromBitmap(Again->B)), 0);
    }

    // ImageMagick reads our P6 and writes a P5 we read.
    const QString Ppm = Dir.filePath("ours.ppm");
    TIOParamsVals W;
    WriteFileBytes(Ppm, EncodePnm(B, W));
    TRgba Im;
    ASSERT_TRUE(ImDecode(Ppm, Im, Err)) << Err.toStdString();
    EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);
    std::vector<uint8_t> Pgm;
    ASSERT_TRUE(RunConvert({Ppm, "-colorspace", "gray", "-depth", "16", "pgm:-"}, &Pgm, Err)) << Err.toStdString();
    TIOParamsVals Q;
    R = DecodePnm(Pgm, Q);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(Q.BitsPerSample, 16);
    EXPECT_EQ(R->B.Width(), 9);
}

TEST(Wbmp, HeaderRoundTripLargeSidesAndImageMagick)
{
    TMemoryStream S;
    Load(S, {0x81, 0x00, 0x05});
    uint32_t V = 0;
    ASSERT_TRUE(ReadMultiByteInt(S, V));
    EXPECT_EQ(V, 128u);
    ASSERT_TRUE(ReadMultiByteInt(S, V));
    EXPECT_EQ(V, 5u);

    TPxBitmap B;
    RandomPicture(B, 200, 100, 5);
    B.SetPixelFormat(px1g);
    TIOParamsVals P;
    TProgressFix F;
    S.Clear();
    WbmpEncodeStream(S, B, P, F.P);
    std::vector<uint8_t> D = StreamBytes(S);
    ASSERT_GE(D.size(), 5u);
    EXPECT_EQ(std::vector<uint8_t>(D.begin(), D.begin() + 5), (std::vector<uint8_t>{0, 0, 0x81, 0x48, 0x64}));
    EXPECT_EQ(D.size(), 5u + 25u * 100u);
    TPxBitmap Back;
    S.SetPosition(0);
    WbmpDecodeStream(S, Back, P, false, F.P);
    ASSERT_FALSE(F.Aborted());
    EXPECT_EQ(MaxDiff(FromBitmap(Back), FromBitmap(B)), 0);

    // ImageMagick reads ours and writes one we read.
    QTemporaryDir Dir;
    QString Err;
    const QString Ours = Dir.filePath("ours.wbmp");
    WriteFileBytes(Ours, D);
    TRgba Im;
    ASSERT_TRUE(ImDecode(Ours, Im, Err)) << Err.toStdString();
    EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);

    // Sides above 255 are written whole (two-byte sizes), from a colour
    // picture too; the caller's picture is not changed.
    for (TPxPixelFormat Format : {px1g, px24RGB}) {
        TPxBitmap Big;
        RandomPicture(Big, 510, 300, 6);
        Big.SetPixelFormat(px1g);
        TPxBitmap Bilevel;
        Bilevel.Assign(Big);
        Big.SetPixelFormat(Format);
        TMemoryStream S2;
        WbmpEncodeStream(S2, Big, P, F.P);
        EXPECT_EQ(Big.PixelFormat(), Format);
        const std::vector<uint8_t> D2 = StreamBytes(S2);
        ASSERT_GE(D2.size(), 6u);
        EXPECT_EQ(std::vector<uint8_t>(D2.begin(), D2.begin() + 6), (std::vector<uint8_t>{0, 0, 0x83, 0x7E, 0x82, 0x2C}));
        const QString BigFile = Dir.filePath("big.wbmp");
        WriteFileBytes(BigFile, D2);
        ASSERT_TRUE(ImDecode(BigFile, Im, Err)) << Err.toStdString();
        EXPECT_EQ(MaxDiff(Im, FromBitmap(Bilevel)), 0);
    }
    const QString Pbm = Dir.filePath("in.pbm"), Theirs = Dir.filePath("theirs.wbmp");
    WriteFileBytes(Pbm, Text("P1 3 2 0 1 0 1 1 0"));
    ASSERT_TRUE(RunConvert({Pbm, Theirs}, nullptr, Err)) << Err.toStdString();
    Load(S, ReadFileBytes(Theirs));
    WbmpDecodeStream(S, Back, P, false, F.P);
    ASSERT_EQ(Back.Width(), 3);
    EXPECT_EQ(Px(Back, 0, 0).r, 255);
    EXPECT_EQ(Px(Back, 1, 0).r, 0);
    EXPECT_EQ(Px(Back, 2, 1).r, 255);

    for (std::vector<uint8_t> Bad : {std::vector<uint8_t>{1, 0, 2, 2}, {0, 0, 0, 2}, {0, 1, 2, 2}, {},
                                     {0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}}) {
        TProgressFix G;
        Load(S, Bad);
        WbmpDecodeStream(S, Back, P, false, G.P);
        EXPECT_TRUE(G.Aborted());
    }
}

TEST(Raw, LayoutsOrdersAndPlanes)
{
    struct TCase {
        const char *Name;
        TPxPixelFormat Format;
        int W, H, Align, Offset;
        bool Planar, Bgr;
        std::vector<uint8_t> Data;
        std::vector<uint8_t> Row0; // first bytes of row 0 as stored in the bitmap
        std::vector<uint8_t> Row1;
    };
    const TCase Cases[] = {
        {"rgb align 8", px24RGB, 3, 2, 8, 0, false, false,
         {255, 0, 0, 1, 2, 3, 4, 5, 6, /*row 1*/ 7, 8, 9, 0, 0, 0, 0, 0, 0},
         {0, 0, 255, 3, 2, 1},
         {9, 8, 7}},
        {"rgb align 32", px24RGB, 3, 2, 32, 0, false, false,
         {255, 0, 0, 1, 2, 3, 4, 5, 6, 99, 99, 99, /*row 1*/ 7, 8, 9},
         {0, 0, 255},
         {9, 8, 7}},
        {"bgr", px24RGB, 1, 1, 8, 0, false, true, {255, 0, 0}, {255, 0, 0}, {}},
        {"offset 54", px8g, 2, 1, 8, 54, false, false, [] {
             std::vector<uint8_t> d(54, 0xEE);
             d.push_back(1), d.push_back(2);
             return d;
         }(), {1, 2}, {}},
        {"planar rgb", px24RGB, 2, 1, 8, 0, true, false, {10, 11, 20, 21, 30, 31}, {30, 20, 10, 31, 21, 11}, {}},
        {"16-bit grey", px16g, 2, 1, 8, 0, false, false, {0x34, 0x12, 0x78, 0x56}, {0x34, 0x12, 0x78, 0x56}, {}},
        {"48 red first", px48RGB, 1, 1, 8, 0, false, false, {1, 0, 2, 0, 3, 0}, {1, 0, 2, 0, 3, 0}, {}},
        {"48 blue first", px48RGB, 1, 1, 8, 0, false, true, {1, 0, 2, 0, 3, 0}, {3, 0, 2, 0, 1, 0}, {}},
        {"planar 48", px48RGB, 1, 1, 8, 0, true, false, {1, 0, 2, 0, 3, 0}, {1, 0, 2, 0, 3, 0}, {}},
        {"planar cmyk", pxCMYK, 1, 1, 8, 0, true, false, {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
        {"1-bit align 16", px1g, 9, 2, 16, 0, false, false, {0xAA, 0x80, 0x11, 0x22, 0xFF}, {0xAA, 0x80}, {0x11, 0x22}},
        {"short data", px24RGB, 2, 2, 8, 0, false, true, {1, 2, 3}, {1, 2, 3, 0, 0, 0}, {0, 0, 0}},
        {"align 0 counts as 8", px8g, 3, 2, 0, 0, false, false, {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TPxBitmap B(C.W, C.H, C.Format);
        TIOParamsVals P;
        P.RawRowAlign = C.Align, P.RawDataOffset = C.Offset, P.RawPlanar = C.Planar, P.RawBgrOrder = C.Bgr;
        TMemoryStream S;
        Load(S, C.Data);
        TProgressFix F;
        RawDecodeStream(S, B, P, F.P);
        EXPECT_FALSE(F.Aborted());
        EXPECT_EQ(std::vector<uint8_t>(B.ScanLine(0), B.ScanLine(0) + C.Row0.size()), C.Row0);
        if (!C.Row1.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(B.ScanLine(1), B.ScanLine(1) + C.Row1.size()), C.Row1);
        }
        EXPECT_EQ(B.Width(), C.W);
        EXPECT_EQ(B.PixelFormat(), C.Format);
    }
}

TEST(Raw, DispatcherReadsIntoThePreparedTarget)
{
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(2, 1, px24RGB);
    IO.Params().RawBgrOrder = false;
    TMemoryStream S;
    Load(S, {255, 0, 0, 0, 0, 255});
    IO.ReadRawStream(S);
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->GetPixelRGB(0, 0), (TPxRGB{0, 0, 255}));
    EXPECT_EQ(IO.PxBitmap()->GetPixelRGB(1, 0), (TPxRGB{255, 0, 0}));
}

// Every format written here is found again by its content alone.
TEST(RasterFormats, WrittenFilesAreDetectedByContent)
{
    QTemporaryDir Dir;
    TPixKitIO IO;
    RandomPicture(*IO.PxBitmap(), 12, 8, 9);
    IO.PxBitmap()->SetPixelFormat(px1g);
    IO.PxBitmap()->SetPixelFormat(px24RGB); // black and white: every writer keeps it exactly
    TPxBitmap Copy;
    Copy.Assign(*IO.PxBitmap());
    IO.Params().IcoSizes[0] = {12, 8};
    IO.Params().IcoBitCount[0] = 24;
    for (int Code : {int(fcPnm), int(fcTga), int(fcPcx), int(fcDcx), int(fcIco), int(fcJp2), int(fcJ2k)}) {
        SCOPED_TRACE(Code);
        TMemoryStream S;
        IO.SaveToStream(S, Code);
        ASSERT_FALSE(IO.Aborting);
        const QString F = Dir.filePath(QString("picture%1.bin").arg(Code));
        WriteFileBytes(F, StreamBytes(S));
        TPixKitIO In;
        In.LoadFromFileByContent(F);
        ASSERT_FALSE(In.Aborting);
        EXPECT_EQ(In.Params().FileType, Code);
        EXPECT_EQ(MaxDiff(FromBitmap(*In.PxBitmap()), FromBitmap(Copy)), 0);
    }
}

// Damaged copies of valid files (bytes changed, cut short) go through every
// reader: each either reads or reports a bad file, never touching memory it
// does not own (the test build runs with the address sanitizer).
TEST(RasterFormats, DamagedFilesNeverCrash)
{
    TPixKitIO IO;
    RandomPicture(*IO.PxBitmap(), 23, 17, 12);
    IO.PxBitmap()->AlphaChannel().ScanLine(3)[4] = 9;
    IO.Params().IcoSizes[0] = {23, 17};
    IO.Params().IcoBitCount[0] = 32;
    IO.Params().IcoSizes[1] = {8, 8};
    IO.Params().IcoBitCount[1] = 4;
    using TDecode = std::function<void(TStream &, TPxBitmap &, TIOParamsVals &, TCodecProgress &)>;
    std::unique_ptr<TPxMask> Mask;
    const std::vector<std::pair<int, TDecode>> Readers = {
        {fcPnm, [](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &G) { PnmDecodeStream(S, B, P, false, G); }},
        {fcWbmp, [](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &G) { WbmpDecodeStream(S, B, P, false, G); }},
        {fcTga, [&](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &G) { TgaDecodeStream(S, B, P, false, Mask, false, G); }},
        {fcPcx, [](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &G) { PcxDecodeStream(S, B, P, false, G, S.GetSize()); }},
        {fcDcx, [](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &G) { DcxDecodeStream(S, B, P, false, G); }},
        {fcIco, [&](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &G) { IcoDecodeStream(S, B, P, false, Mask, G, false); }},
        {fcJ2k, [](TStream &S, TPxBitmap &B, TIOParamsVals &P, TCodecProgress &G) { J2kReadStream(S, B, P, false, G); }},
    };
    std::mt19937 Rng(99);
    for (const auto &[Code, Decode] : Readers) {
        SCOPED_TRACE(Code);
        for (bool Rle : {false, true}) {
            IO.Params().TgaCompressed = IO.Params().PcxCompression = Rle;
            IO.Params().BitsPerSample = Rle ? 8 : 4;
            IO.Params().SamplesPerPixel = 1;
            TMemoryStream Out;
            IO.SaveToStream(Out, Code);
            ASSERT_FALSE(IO.Aborting);
            const std::vector<uint8_t> Good = StreamBytes(Out);
            for (int Round = 0; Round < 150; ++Round) {
                std::vector<uint8_t> D = Good;
                for (int k = 0, n = 1 + int(Rng() % 6); k < n; ++k) {
                    // Headers are where damage matters most: aim there half the time.
                    const size_t At = Rng() % 2 ? Rng() % std::min<size_t>(D.size(), 160) : Rng() % D.size();
                    D[At] = uint8_t(Rng());
                }
                if (Round % 3 == 0)
                    D.resize(Rng() % D.size());
                TMemoryStream S;
                Load(S, D);
                TPxBitmap B;
                TIOParamsVals P;
                TProgressFix F;
                Mask.reset();
                Decode(S, B, P, F.P);
                if (!F.Aborted() && !B.IsEmpty())
                    B.GetPixelRGB(B.Width() - 1, B.Height() - 1);
            }
        }
    }
}

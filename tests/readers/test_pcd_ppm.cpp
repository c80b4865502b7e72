// PhotoCD and portable map readers: files written by ImageMagick and compared
// with its decode; rotation, overview packs, header details, refused and
// damaged files.
#include "readers/PCDPPMReaders.h"
#include "readers/RareFormats.h"
#include "readers/RareStrings.h"
#include "test_readers_support.h"
#include <gtest/gtest.h>

using namespace readertest;

namespace {

Bytes Text(const char *S)
{
    return Bytes(S, S + std::strlen(S));
}

// Moderate colours: PhotoYCC keeps them, and the two decoders' transforms
// agree closely there.
Bytes ImageMagickPcd()
{
    static const Bytes Pack = [] {
        TSamples S = PatternSamples(768, 512, 3, 8, 6);
        for (uint16_t &V : S.Values)
            V = uint16_t(96 + V / 4);
        return ConvertFile(ToBytes(ToPam(S)), "pam", {}, "pcd");
    }();
    return Pack;
}

template <class T>
QString LoadErrorOf(const Bytes &File)
{
    T G;
    try {
        LoadBytes(G, File);
    } catch (const Exception &E) {
        return E.Message();
    }
    return QStringLiteral("(no error)");
}

}  // namespace

// ---- PhotoCD -------------------------------------------------------------------------

// ImageMagick turns PhotoYCC into RGB with its own transform and upsampling,
// so its decode is matched within a tolerance.
TEST(PcdReader, MatchesImageMagickDecode)
{
    const Bytes Pack = ImageMagickPcd();
    TPCDGraphic G;
    TCustomMemoryStream Probe(Pack.data(), int64_t(Pack.size()));
    EXPECT_TRUE(G.CanLoadStream(Probe));
    LoadBytes(G, Pack);
    EXPECT_EQ(G.PixelFormat(), pf24bit);
    EXPECT_EQ(G.Width(), 768);
    EXPECT_EQ(G.Height(), 512);
    EXPECT_FALSE(G.Properties().IsOverview);
    ExpectMatchesReference(G, ImageMagickDecode(Pack, "pcd", ""), 8);
}

TEST(PcdReader, RotationAndOverviewPacks)
{
    const Bytes Pack = ImageMagickPcd();
    TPCDGraphic Plain;
    LoadBytes(Plain, Pack);
    for (uint8_t Rotation : {1, 3}) {
        SCOPED_TRACE(int(Rotation));
        Bytes Turned = Pack;
        Turned[0x0E02] = uint8_t((Turned[0x0E02] & ~3) | Rotation);
        TPCDGraphic G;
        LoadBytes(G, Turned);
        ASSERT_EQ(G.Width(), 512);
        ASSERT_EQ(G.Height(), 768);
        for (int Y : {0, 17, 511})
            for (int X : {0, 300, 767}) {
                const int Row = Rotation == 1 ? 767 - X : X, Col = Rotation == 1 ? Y : 511 - Y;
                ASSERT_EQ(std::memcmp(G.ScanLine(Row) + 3 * Col, Plain.ScanLine(Y) + 3 * X, 3), 0) << X << "," << Y;
            }
    }
    // An overview pack holds its data from sector 5.
    Bytes Overview(5 * 2048, 0);
    std::memcpy(Overview.data(), "PCD_OPA", 7);
    Overview.insert(Overview.end(), Pack.begin() + 96 * 2048, Pack.end());
    TPCDGraphic O;
    LoadBytes(O, Overview);
    EXPECT_TRUE(O.Properties().IsOverview);
    ASSERT_EQ(O.Width(), 768);
    for (int Y = 0; Y < 512; Y += 97)
        EXPECT_EQ(std::memcmp(O.ScanLine(Y), Plain.ScanLine(Y), 768 * 3), 0) << Y;

    // Properties by resolution.
    TPCDGraphic P;
    TCustomMemoryStream S(Pack.data(), int64_t(Pack.size()));
    ASSERT_TRUE(P.ReadProperties(S, 4));
    EXPECT_EQ(P.Properties().PixelWidth, 3072u);
    EXPECT_EQ(P.Properties().Packing, pkPCDHuffmann);
}

TEST(PcdReader, UnknownShortAndDamagedPacks)
{
    Bytes Unknown(7000, 0);
    TPCDGraphic G;
    LoadBytes(G, Unknown);
    EXPECT_TRUE(G.Empty());
    const Bytes Pack = ImageMagickPcd();
    const Bytes Short(Pack.begin(), Pack.begin() + 200000);
    EXPECT_THROW(LoadBytes(G, Short), EReadError);
    ExpectSafeOnDamage(Bytes(Pack.begin(), Pack.begin() + 96 * 2048 + 2048), LoadUnlessHuge<TPCDGraphic>, 9000, 4);
}

// ---- portable maps -------------------------------------------------------------------

TEST(PortableMapReader, MatchesImageMagickDecode)
{
    struct {
        const char *Suffix;
        int Channels;
        bool Ascii;
        TPixelFormat Format;
        uint32_t Variant;
    } Cases[] = {{"pbm", 1, true, pf1bit, 1}, {"pbm", 1, false, pf1bit, 4}, {"pgm", 1, true, pf8bit, 2},
                 {"pgm", 1, false, pf8bit, 5}, {"ppm", 3, true, pf24bit, 3}, {"ppm", 3, false, pf24bit, 6}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << "P" << C.Variant);
        const TSamples S = PatternSamples(37, 9, C.Channels, 8, C.Variant);
        QStringList Args;
        if (C.Ascii)
            Args << QStringLiteral("-compress") << QStringLiteral("none");
        const Bytes File = ConvertFile(ToBytes(ToPam(S)), "pam", Args, C.Suffix);
        ASSERT_GT(File.size(), 2u);
        ASSERT_EQ(File[1], '0' + C.Variant);
        TPPMGraphic G;
        LoadBytes(G, File);
        EXPECT_EQ(G.PixelFormat(), C.Format);
        ExpectMatchesReference(G, ImageMagickDecode(File, C.Suffix));
    }
}

TEST(PortableMapReader, HeaderDetails)
{
    // P1 of width 10: two bytes per row, the second holding two pixels at its top.
    TPPMGraphic P1;
    LoadBytes(P1, Text("P1\n# a comment\n10 2\n1 0 1 0 1 0 1 0 1 1\n0 0 0 0 0 0 0 0 1 0\n"));
    ASSERT_EQ(P1.PixelFormat(), pf1bit);
    EXPECT_EQ(P1.ScanLine(0)[0], 0xAA);
    EXPECT_EQ(P1.ScanLine(0)[1], 0xC0);
    EXPECT_EQ(P1.ScanLine(1)[1], 0x80);
    EXPECT_EQ(P1.Palette()[0], RGB(255, 255, 255));
    EXPECT_EQ(P1.Palette()[1], RGB(0, 0, 0));

    // Maximum value 15: values unscaled; a comment between width and height;
    // the last number may end the file.
    TPPMGraphic P2;
    LoadBytes(P2, Text("P2 3\n# between\n1 15\n0 7 15"));
    EXPECT_EQ(P2.Width(), 3);
    EXPECT_EQ(P2.ScanLine(0)[2], 15);

    // Size and maximum value on the line of the magic; raw data after one
    // whitespace character.
    Bytes P6 = Text("P6 2 1 255\n");
    P6.insert(P6.end(), {10, 20, 30, 40, 50, 60});
    TPPMGraphic G6;
    LoadBytes(G6, P6);
    ASSERT_EQ(G6.Width(), 2);
    EXPECT_EQ(G6.ScanLine(0)[0], 30);
    EXPECT_EQ(G6.ScanLine(0)[5], 40);

    // CR LF line ends.
    TPPMGraphic Crlf;
    LoadBytes(Crlf, Text("P2\r\n2 1\r\n255\r\n9 8\r\n"));
    EXPECT_EQ(Crlf.ScanLine(0)[1], 8);
}

TEST(PortableMapReader, RefusedTruncatedAndDamaged)
{
    EXPECT_EQ(LoadErrorOf<TPPMGraphic>(Text("Q6 1 1 255\n   ")),
              QStringLiteral("Cannot load image. Invalid or unexpected PBM, PGM or PPM image format."));
    EXPECT_EQ(LoadErrorOf<TPPMGraphic>(Text("P5 2 2 65535\n12345678")),
              QStringLiteral("Cannot load image. Invalid or unexpected PBM, PGM or PPM image format."));
    Bytes Cut = Text("P5\n4 4\n255\n");
    Cut.resize(Cut.size() + 9, 7);
    EXPECT_EQ(LoadErrorOf<TPPMGraphic>(Cut), QStringLiteral("Stream read error in PPM file."));
    EXPECT_EQ(LoadErrorOf<TPPMGraphic>(Text("P3 2 2 255 1 2 3")), QStringLiteral("Stream read error in PPM file."));
    // A side of 0 holds no picture; a height the data cannot reach fails
    // before anything is allocated.
    EXPECT_EQ(LoadErrorOf<TPPMGraphic>(Text("P4 0 66666666\n1234")),
              QStringLiteral("Cannot load image. Invalid or unexpected PBM, PGM or PPM image format."));
    EXPECT_EQ(LoadErrorOf<TPPMGraphic>(Text("P4 1 66666666\n1234")), QStringLiteral("Stream read error in PPM file."));

    // Reached through the picture class in the full set only.
    RegisterRareGraphics(TRareReaderSet::Full);
    EXPECT_NE(dynamic_cast<TPPMGraphic *>(TPicture::CreateGraphicForExtension(QStringLiteral("PGM")).get()), nullptr);
    EXPECT_NE(dynamic_cast<TPCDGraphic *>(TPicture::CreateGraphicForExtension(QStringLiteral("pcd")).get()), nullptr);
    UnregisterRareGraphics();

    unsigned Seed = 1;
    for (const char *Suffix : {"pbm", "ppm"}) {
        const Bytes File = ConvertFile(ToBytes(ToPam(PatternSamples(16, 6, Suffix[1] == 'b' ? 1 : 3, 8, 2))), "pam",
                                       {QStringLiteral("-compress"), QStringLiteral("none")}, Suffix);
        ExpectSafeOnDamage(File, LoadUnlessHuge<TPPMGraphic>, 3, Seed++);
    }
}

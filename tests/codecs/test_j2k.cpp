// JPEG 2000: signatures, the encoder options, lossless round trips of both
// containers at 1, 8 and 16 bits, grey and alpha, the target rate, YCbCr
// with subsampled chroma, files of OpenJPEG's tools in both directions.
#include "codecs/j2000codec.h"
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"

#include "test_palette_tools.h"

#include <openjpeg.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace paltest;

namespace {

struct TJ2kRead {
    TPxBitmap B;
    bool Aborted = false;
};

std::unique_ptr<TJ2kRead> ReadJ2k(const std::vector<uint8_t> &D, TIOParamsVals &P)
{
    auto R = std::make_unique<TJ2kRead>();
    TMemoryStream S;
    Load(S, D);
    TProgressFix F;
    J2kReadStream(S, R->B, P, false, F.P);
    R->Aborted = F.Aborted();
    return R;
}

std::vector<uint8_t> WriteJ2k(TPxBitmap &B, TIOParamsVals &P, int Format)
{
    TMemoryStream S;
    TProgressFix F;
    J2kWriteStream(S, B, P, Format, F.P);
    EXPECT_FALSE(F.Aborted());
    return StreamBytes(S);
}

// A smooth colour picture with some texture, as photographs are.
void Photo(TPxBitmap &B, int W, int H)
{
    std::mt19937 Rng(11);
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t(x * 255 / W);
            p[1] = uint8_t(y * 255 / H);
            p[2] = uint8_t(128 + 100 * std::sin(x * 0.2) * std::cos(y * 0.15) + int(Rng() % 5));
        }
}

double MeanAbsDiff(const TRgba &A, const TRgba &B)
{
    double s = 0;
    for (size_t i = 0; i < A.Px.size(); ++i)
        if (i % 4 != 3)
            s += std::abs(int(A.Px[i]) - int(B.Px[i]));
    return s / (A.Px.size() / 4 * 3);
}

} // namespace

TEST(J2k, SignaturesAndOptions)
{
    TMemoryStream S;
    Load(S, {0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A, 0});
    EXPECT_TRUE(Jp2StreamCheck(S));
    EXPECT_FALSE(J2kStreamCheck(S));
    EXPECT_EQ(S.GetPosition(), 0);
    Load(S, {0xFF, 0x4F, 0xFF, 0x51, 0});
    EXPECT_TRUE(J2kStreamCheck(S));
    EXPECT_FALSE(Jp2StreamCheck(S));

    TIOParamsVals P;
    P.J2kRate = 0.25;
    P.J2kProgression = 0;
    EXPECT_EQ(J2kOptionsText(P), "rate=0.25 prg=lrcp");
    P.J2kProgression = 1;
    EXPECT_EQ(J2kOptionsText(P), "rate=0.25 prg=rlcp");
    P.J2kProgression = 2;
    P.J2kRate = 1;
    EXPECT_EQ(J2kOptionsText(P), "rate=1");

    // Neither signature, and a code stream cut short.
    for (const std::vector<uint8_t> &Bad : {std::vector<uint8_t>{1, 2, 3, 4, 5, 6}, std::vector<uint8_t>{},
                                            std::vector<uint8_t>{0xFF, 0x4F, 0xFF, 0x51, 0, 0x29, 0, 0}}) {
        TIOParamsVals Q;
        EXPECT_TRUE(ReadJ2k(Bad, Q)->Aborted);
    }
    TPxBitmap B;
    Photo(B, 40, 30);
    TIOParamsVals W;
    std::vector<uint8_t> D = WriteJ2k(B, W, 1);
    D.resize(D.size() / 2);
    TIOParamsVals Q;
    auto R = ReadJ2k(D, Q); // OpenJPEG decodes what it has, or fails: never a crash
    EXPECT_TRUE(R->Aborted || R->B.Width() == 40);
}

TEST(J2k, LosslessRoundTripsOfBothFormatsAndDepths)
{
    TPxBitmap B;
    Photo(B, 37, 23);
    for (int Format : {0, 1}) {
        for (int Bits : {8, 16, 12}) {
            SCOPED_TRACE(Format * 100 + Bits);
            TIOParamsVals P;
            P.BitsPerSample = Bits;
            const std::vector<uint8_t> D = WriteJ2k(B, P, Format);
            TMemoryStream S;
            Load(S, D);
            EXPECT_EQ(FindStreamFormat(S), Format == 0 ? fcJp2 : fcJ2k);
            TIOParamsVals Q;
            auto R = ReadJ2k(D, Q);
            ASSERT_FALSE(R->Aborted);
            EXPECT_EQ(Q.BitsPerSample, Bits);
            EXPECT_EQ(Q.SamplesPerPixel, 3);
            // 8 and 16 bits keep every byte; 12 bits keep all but rounding.
            EXPECT_LE(MaxDiff(FromBitmap(R->B), FromBitmap(B)), Bits == 12 ? 1 : 0);
        }
    }
    // Grey: the image library's grey weights.
    TIOParamsVals P;
    P.J2kColorSpace = 0;
    auto R = ReadJ2k(WriteJ2k(B, P, 0), P);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(P.SamplesPerPixel, 1);
    const uint8_t *s = B.ScanLine(5) + 7 * 3;
    EXPECT_EQ(R->B.GetPixelRGB(7, 5).g, (s[2] * 21 + s[1] * 71 + s[0] * 8) / 100);

    // 1-bit: one 1-bit grey component whatever the colour space.
    TPxBitmap One(19, 5, px1g);
    One.ScanLine(0)[0] = 0xA5, One.ScanLine(4)[2] = 0x0F;
    P.J2kColorSpace = 1;
    P.BitsPerSample = 8;
    const std::vector<uint8_t> D = WriteJ2k(One, P, 1);
    EXPECT_EQ(P.J2kColorSpace, 0);
    EXPECT_EQ(P.BitsPerSample, 1);
    TIOParamsVals Q;
    R = ReadJ2k(D, Q);
    ASSERT_EQ(R->B.PixelFormat(), px1g);
    EXPECT_EQ(MaxDiff(FromBitmap(R->B), FromBitmap(One)), 0);
    EXPECT_EQ(Q.BitsPerSample, 1);
}

TEST(J2k, RateAlphaAndOpenJpegTools)
{
    QTemporaryDir Dir;
    QString Err;
    TPxBitmap B;
    Photo(B, 96, 64);
    // A rate of 0.1 aims at a tenth of the raw size and stays close.
    TIOParamsVals P;
    P.J2kRate = 0.1;
    std::vector<uint8_t> D = WriteJ2k(B, P, 1);
    EXPECT_LE(D.size(), size_t(96 * 64 * 3 / 10 + 200));
    TIOParamsVals Q;
    auto R = ReadJ2k(D, Q);
    ASSERT_FALSE(R->Aborted);
    const double Lossy = MeanAbsDiff(FromBitmap(R->B), FromBitmap(B));
    EXPECT_GT(Lossy, 0);
    EXPECT_LT(Lossy, 4.0);

    // Alpha that is not all opaque becomes an opacity component; OpenJPEG's
    // decoder gives it back.
    TPxBitmap &A = B.AlphaChannel();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            A.ScanLine(y)[x] = uint8_t((x * 7 + y) & 0xFF);
    B.Full = A.Full = false;
    TIOParamsVals W;
    const QString Ours = Dir.filePath("ours.jp2"), OursPng = Dir.filePath("ours.png");
    WriteFileBytes(Ours, WriteJ2k(B, W, 0));
    ASSERT_TRUE(RunTool("opj_decompress", {"-i", Ours, "-o", OursPng}, nullptr, Err)) << Err.toStdString();
    TRgba Im;
    ASSERT_TRUE(ImDecode(OursPng, Im, Err)) << Err.toStdString();
    EXPECT_EQ(MaxDiff(Im, FromBitmap(B)), 0);
    const QString OursJ2k = Dir.filePath("ours.j2k"), OursPgm = Dir.filePath("ours.pgm");
    W.J2kColorSpace = 0;
    B.RemoveAlphaChannel();
    WriteFileBytes(OursJ2k, WriteJ2k(B, W, 1));
    ASSERT_TRUE(RunTool("opj_decompress", {"-i", OursJ2k, "-o", OursPgm}, nullptr, Err)) << Err.toStdString();
    ASSERT_TRUE(ImDecode(OursPgm, Im, Err)) << Err.toStdString();
    const uint8_t *g = B.ScanLine(4) + 3 * 3;
    EXPECT_EQ(Im.At(3, 4)[0], (g[2] * 21 + g[1] * 71 + g[0] * 8) / 100);

    // Files of opj_compress: lossless colour, 16-bit grey, lossy colour.
    const QString Ppm = Dir.filePath("in.ppm"), Pgm16 = Dir.filePath("in16.pgm");
    std::vector<uint8_t> PpmData, Pgm16Data;
    {
        std::string H = "P6\n96 64\n255\n";
        PpmData.assign(H.begin(), H.end());
        std::string G = "P5\n96 64\n65535\n";
        Pgm16Data.assign(G.begin(), G.end());
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                const uint8_t *p = B.ScanLine(y) + x * 3;
                PpmData.push_back(p[2]), PpmData.push_back(p[1]), PpmData.push_back(p[0]);
                const unsigned v = unsigned(x * 600 + y * 17);
                Pgm16Data.push_back(uint8_t(v >> 8)), Pgm16Data.push_back(uint8_t(v));
            }
    }
    WriteFileBytes(Ppm, PpmData);
    WriteFileBytes(Pgm16, Pgm16Data);
    struct TCase {
        QString In, Out;
        QStringList Extra;
        double MaxMean;
    };
    for (const TCase &C : {TCase{Ppm, "lossless.jp2", {}, 0}, TCase{Ppm, "lossless.j2k", {}, 0},
                           TCase{Pgm16, "grey16.j2k", {}, 0}, TCase{Ppm, "lossy.jp2", {"-r", "20"}, 4.0}}) {
        SCOPED_TRACE(C.Out.toStdString());
        const QString Out = Dir.filePath(C.Out);
        ASSERT_TRUE(RunTool("opj_compress", QStringList{"-i", C.In, "-o", Out} + C.Extra, nullptr, Err))
            << Err.toStdString();
        TIOParamsVals T;
        auto Got = ReadJ2k(ReadFileBytes(Out), T);
        ASSERT_FALSE(Got->Aborted);
        if (C.In == Pgm16) {
            EXPECT_EQ(T.BitsPerSample, 16);
            for (int y = 0; y < 64; y += 7)
                for (int x = 0; x < 96; x += 5)
                    ASSERT_EQ(Got->B.GetPixelRGB(x, y).g, uint8_t((x * 600 + y * 17) >> 8)) << x << "," << y;
        } else if (C.MaxMean == 0) {
            EXPECT_EQ(MaxDiff(FromBitmap(Got->B), FromBitmap(B)), 0);
        } else {
            EXPECT_LT(MeanAbsDiff(FromBitmap(Got->B), FromBitmap(B)), C.MaxMean);
        }
    }
}

TEST(J2k, YCbCrWithSubsampledChroma)
{
    // A 4 x 2 sYCC picture whose Cb and Cr are sampled every second column.
    opj_image_cmptparm_t CP[3] = {};
    for (int c = 0; c < 3; ++c) {
        CP[c].dx = c ? 2 : 1, CP[c].dy = 1;
        CP[c].w = c ? 2 : 4, CP[c].h = 2, CP[c].prec = 8;
    }
    opj_image_t *I = opj_image_create(3, CP, OPJ_CLRSPC_SYCC);
    ASSERT_NE(I, nullptr);
    I->x1 = 4, I->y1 = 2;
    const int Y[8] = {16, 60, 120, 200, 235, 100, 50, 128};
    const int Cb[4] = {128, 200, 60, 128}, Cr[4] = {128, 90, 220, 40};
    for (int i = 0; i < 8; ++i)
        I->comps[0].data[i] = Y[i];
    for (int i = 0; i < 4; ++i)
        I->comps[1].data[i] = Cb[i], I->comps[2].data[i] = Cr[i];
    opj_cparameters_t P;
    opj_set_default_encoder_parameters(&P);
    P.tcp_numlayers = 1, P.tcp_rates[0] = 0, P.cp_disto_alloc = 1, P.numresolution = 1, P.tcp_mct = 0;
    QTemporaryDir Dir;
    const QByteArray File = Dir.filePath("ycc.jp2").toLocal8Bit();
    opj_codec_t *C = opj_create_compress(OPJ_CODEC_JP2);
    ASSERT_TRUE(opj_setup_encoder(C, &P, I));
    opj_stream_t *S = opj_stream_create_default_file_stream(File.constData(), OPJ_FALSE);
    ASSERT_TRUE(opj_start_compress(C, I, S) && opj_encode(C, S) && opj_end_compress(C, S));
    opj_stream_destroy(S);
    opj_destroy_codec(C);
    opj_image_destroy(I);

    TIOParamsVals Q;
    auto R = ReadJ2k(ReadFileBytes(QString::fromLocal8Bit(File)), Q);
    ASSERT_FALSE(R->Aborted);
    ASSERT_EQ(R->B.Width(), 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const int yy = Y[y * 4 + x], cb = Cb[y * 2 + x / 2] - 128, cr = Cr[y * 2 + x / 2] - 128;
            const TPxRGB Got = R->B.GetPixelRGB(x, y);
            auto clamp = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            EXPECT_NEAR(Got.r, clamp(yy + 1.402 * cr), 1) << x << "," << y;
            EXPECT_NEAR(Got.g, clamp(yy - 0.344136 * cb - 0.714136 * cr), 2) << x << "," << y;
            EXPECT_NEAR(Got.b, clamp(yy + 1.772 * cb), 1) << x << "," << y;
        }
}

// A picture loaded from a 1- or 2-bit palette file (netpbm writes them) is
// saved with 8 bits a sample: its colours survive, as OpenJPEG's decoder shows.
TEST(J2k, PicturesFromFewBitPaletteFilesKeepTheirColours)
{
    QTemporaryDir Dir;
    QString Err;
    const struct {
        int Bits;
        const char *Ppm;
        std::vector<std::vector<uint8_t>> Rgb;
    } Cases[] = {{1, "P3 3 1 255 0 0 255 255 128 0 0 0 255\n", {{0, 0, 255}, {255, 128, 0}, {0, 0, 255}}},
                 {2, "P3 4 1 255 255 128 0 40 200 90 255 255 255 0 0 255\n",
                  {{255, 128, 0}, {40, 200, 90}, {255, 255, 255}, {0, 0, 255}}}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Bits);
        const QString Ppm = Dir.filePath("in.ppm"), Source = Dir.filePath("in.png");
        WriteFileBytes(Ppm, std::vector<uint8_t>(C.Ppm, C.Ppm + std::strlen(C.Ppm)));
        std::vector<uint8_t> Png;
        ASSERT_TRUE(RunTool("pnmtopng", {Ppm}, &Png, Err)) << Err.toStdString();
        ASSERT_GT(Png.size(), 25u);
        ASSERT_EQ(Png[24], C.Bits); // the file's bit depth
        WriteFileBytes(Source, Png);
        TPixKitIO IO;
        IO.LoadFromFile(Source);
        ASSERT_FALSE(IO.Aborting);
        for (const char *Name : {"out.jp2", "out.j2k"}) {
            SCOPED_TRACE(Name);
            const QString Target = Dir.filePath(Name), Back = Dir.filePath("back.png");
            IO.SaveToFile(Target);
            ASSERT_FALSE(IO.Aborting);
            ASSERT_TRUE(RunTool("opj_decompress", {"-i", Target, "-o", Back}, nullptr, Err)) << Err.toStdString();
            TRgba Im;
            ASSERT_TRUE(ImDecode(Back, Im, Err)) << Err.toStdString();
            ASSERT_EQ(Im.W, int(C.Rgb.size()));
            for (int x = 0; x < Im.W; ++x)
                EXPECT_EQ(std::vector<uint8_t>(Im.At(x, 0), Im.At(x, 0) + 3), C.Rgb[size_t(x)]) << x;
        }
    }
}

TEST(J2k, DispatcherFilesByExtensionAndContent)
{
    QTemporaryDir Dir;
    TPixKitIO IO;
    Photo(*IO.PxBitmap(), 20, 10);
    TPxBitmap Copy;
    Copy.Assign(*IO.PxBitmap());
    for (const char *Name : {"a.jp2", "a.j2k"}) {
        const QString F = Dir.filePath(Name);
        IO.SaveToFile(F);
        ASSERT_FALSE(IO.Aborting) << Name;
        TPixKitIO In;
        In.LoadFromFile(F);
        ASSERT_FALSE(In.Aborting) << Name;
        EXPECT_EQ(MaxDiff(FromBitmap(*In.PxBitmap()), FromBitmap(Copy)), 0);
        EXPECT_EQ(FindFileFormat(F, true), QString(Name).endsWith("jp2") ? fcJp2 : fcJ2k);
    }
}

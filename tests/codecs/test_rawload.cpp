// RAW loading on small DNG files, checked against dcraw_emu on the same
// file (and simple_dcraw's preview extraction): full and half-size decodes in both orientations, the embedded preview
// and its turn, the preview-or-decode choice, the information text, and
// missing, truncated and damaged files.
#include "codecs/rawload.h"

#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "core/uZyGlobal.h"
#include "platform/graphics/Bitmap.h"

#include "test_raw_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace rawtest;

namespace {

class RawLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        PxCodecStartup();
        SavedHalf = RAWHalfView.load();
        SavedRotate = ExifRotate.load();
    }
    void TearDown() override
    {
        RAWHalfView = SavedHalf;
        ExifRotate = SavedRotate;
    }
    QString Make(const char *Name, const TDngSpec &Spec)
    {
        const QString Path = Dir.filePath(QString::fromLatin1(Name));
        WriteFile(Path, MakeDng(Spec));
        return Path;
    }
    QTemporaryDir Dir;
    bool SavedHalf = true, SavedRotate = true;
};

// Largest and mean difference of a 24-bit bitmap against R,G,B bytes.
struct TDiff {
    int Max = 0;
    int Off = 0; // values more than 2 apart
    double Mean = 0;
    double Ours = 0, Theirs = 0; // mean levels
};
TDiff Compare(const TBitmap &B, int W, int H, const std::vector<uint8_t> &Rgb)
{
    TDiff D;
    long Sum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const int Ours = B.ScanLine(y)[x * 3 + (2 - c)];
                const int Theirs = Rgb[(size_t(y) * size_t(W) + size_t(x)) * 3 + size_t(c)];
                D.Off += std::abs(Ours - Theirs) > 2;
                D.Ours += Ours;
                D.Theirs += Theirs;
                D.Max = std::max(D.Max, std::abs(Ours - Theirs));
                Sum += std::abs(Ours - Theirs);
            }
    D.Mean = double(Sum) / (double(W) * H * 3);
    D.Ours /= double(W) * H * 3;
    D.Theirs /= double(W) * H * 3;
    return D;
}

} // namespace

TEST_F(RawLoad, DecodesMatchDcrawEmu)
{
    struct Case {
        int Bits;
        int Orientation;
        bool Half;
        bool Dim = false; // nothing saturated: the white point comes from the picture
    };
    for (const Case &C : {Case{12, 1, false}, Case{16, 1, false}, Case{12, 1, true}, Case{16, 6, true},
                          Case{12, 6, false}, Case{16, 3, false}, Case{12, 1, false, true},
                          Case{16, 1, true, true}}) {
        SCOPED_TRACE(testing::Message() << C.Bits << " bits, orientation " << C.Orientation << ", half " << C.Half
                                        << ", dim " << C.Dim);
        TDngSpec Spec;
        Spec.Width = 160;
        Spec.Height = 120;
        Spec.Bits = C.Bits;
        Spec.Orientation = C.Orientation;
        Spec.Dim = C.Dim;
        const QString Name = Make("d.dng", Spec);
        ExifRotate = true;
        TBitmap B;
        ASSERT_TRUE(DecodeRawToBitmap(B, Name, C.Half));

        const QString Ppm = Name + QStringLiteral(".ppm");
        QFile::remove(Ppm);
        QStringList Args{QStringLiteral("-w")};
        if (C.Half)
            Args << QStringLiteral("-h");
        ASSERT_TRUE(rawtest::Run(QStringLiteral("dcraw_emu"), Args << Name)) << "dcraw_emu (libraw-bin) is needed";
        int W = 0, H = 0;
        std::vector<uint8_t> Rgb;
        ASSERT_TRUE(ReadPpm(Ppm, W, H, Rgb));
        ASSERT_EQ(B.Width(), W);
        ASSERT_EQ(B.Height(), H);
        EXPECT_EQ(B.PixelFormat(), pf24bit);
        // Same LibRaw processing and white point; the tone curves differ by up
        // to three levels, and our green balance may tip the interpolation at
        // a single edge pixel, or by a few levels across a dim mosaic.
        const TDiff D = Compare(B, W, H, Rgb);
        EXPECT_LE(D.Max, 12);
        EXPECT_NEAR(D.Ours, D.Theirs, 0.5);
        if (C.Dim) {
            EXPECT_LT(D.Mean, 1.0);
        } else {
            EXPECT_LE(D.Off, W * H * 3 / 1000);
            EXPECT_LT(D.Mean, 0.5);
        }
    }
}

// Bayer frames: the one step that differs from dcraw_emu is the green balance
// of the post-processing callback, which brings the two greens of the mosaic
// to their common average before white balance and interpolation. Given the
// same mosaic with its greens already balanced, dcraw_emu's picture is ours
// at every sample: interpolation (borders included), white level and rounding
// agree, at even and odd sizes, with and without saturated highlights.
TEST_F(RawLoad, BayerDecodesDifferFromDcrawEmuOnlyByTheGreenBalance)
{
    struct Case {
        int Width, Height;
        bool Dim, Half;
    };
    for (const Case &C : {Case{64, 48, false, false}, Case{63, 47, false, false}, Case{64, 48, true, false},
                          Case{63, 47, true, false}, Case{64, 48, false, true}}) {
        SCOPED_TRACE(testing::Message() << C.Width << "x" << C.Height << ", dim " << C.Dim << ", half " << C.Half);
        TDngSpec Spec;
        Spec.Width = C.Width;
        Spec.Height = C.Height;
        Spec.Bits = 16;
        Spec.Dim = C.Dim;
        Spec.Preview = false;
        ExifRotate = true;
        TBitmap B;
        ASSERT_TRUE(DecodeRawToBitmap(B, Make("g.dng", Spec), C.Half));

        Spec.BalancedGreens = true;
        const QString Balanced = Make("balanced.dng", Spec);
        QFile::remove(Balanced + QStringLiteral(".ppm"));
        QStringList Args{QStringLiteral("-w")};
        if (C.Half)
            Args << QStringLiteral("-h");
        ASSERT_TRUE(rawtest::Run(QStringLiteral("dcraw_emu"), Args << Balanced)) << "dcraw_emu (libraw-bin) is needed";
        int W = 0, H = 0;
        std::vector<uint8_t> Rgb;
        ASSERT_TRUE(ReadPpm(Balanced + QStringLiteral(".ppm"), W, H, Rgb));
        ASSERT_EQ(B.Width(), W);
        ASSERT_EQ(B.Height(), H);
        EXPECT_LE(Compare(B, W, H, Rgb).Max, 2);
    }
}

TEST_F(RawLoad, DecodesAsStoredWithoutExifRotate)
{
    TDngSpec Spec;
    Spec.Orientation = 6;
    const QString Name = Make("r.dng", Spec);
    ExifRotate = false;
    TBitmap B;
    ASSERT_TRUE(DecodeRawToBitmap(B, Name, false));
    EXPECT_EQ(B.Width(), Spec.Width);
    EXPECT_EQ(B.Height(), Spec.Height);
}

TEST_F(RawLoad, PreviewsMatchTheEmbeddedJpegAndTurnUpright)
{
    struct Case {
        int PreviewW, PreviewH, Orientation;
        bool Ok;
        int OutW, OutH; // after the turn
    };
    for (const Case &C : {Case{200, 150, 1, true, 200, 150}, Case{100, 130, 1, true, 100, 130},
                          Case{120, 90, 1, false, 120, 90}, Case{200, 150, 6, true, 150, 200},
                          Case{150, 200, 6, true, 150, 200}, Case{200, 150, 8, true, 150, 200}}) {
        SCOPED_TRACE(testing::Message() << C.PreviewW << "x" << C.PreviewH << " orientation " << C.Orientation);
        TDngSpec Spec;
        Spec.PreviewWidth = C.PreviewW;
        Spec.PreviewHeight = C.PreviewH;
        Spec.Orientation = C.Orientation;
        const QString Name = Make("p.dng", Spec);
        TBitmap B;
        int OutW = -1, OutH = -1;
        EXPECT_EQ(LoadRawPreviewToBitmap(B, Name, 160, 120, OutW, OutH), C.Ok);
        EXPECT_EQ(OutW, C.OutW);
        EXPECT_EQ(OutH, C.OutH);
        if (!C.Ok)
            continue;
        EXPECT_EQ(B.Width(), C.OutW);
        EXPECT_EQ(B.Height(), C.OutH);
        if (C.Orientation != 1)
            continue;
        // libraw-bin's simple_dcraw extracts the same JPEG (with an EXIF block
        // put in front); our bitmap is its decode.
        const QString Thumb = Name + QStringLiteral(".thumb.jpg");
        QFile::remove(Thumb);
        ASSERT_TRUE(rawtest::Run(QStringLiteral("simple_dcraw"), {QStringLiteral("-e"), Name}));
        TBitmap J;
        TPixKitIO IO;
        IO.AttachVclBitmap(&J);
        IO.Params().JpegDctMethod = 1;
        IO.LoadFromFile(Thumb);
        ASSERT_FALSE(IO.Aborting);
        ASSERT_EQ(J.Width(), B.Width());
        for (int y = 0; y < B.Height(); ++y)
            ASSERT_EQ(std::memcmp(B.ScanLine(y), J.ScanLine(y), size_t(B.Width()) * 3), 0) << y;
    }
    // An uncompressed RGB preview arrives pixel for pixel.
    {
        TDngSpec Spec;
        Spec.BitmapPreview = true;
        Spec.PreviewWidth = 170;
        Spec.PreviewHeight = 90;
        TBitmap B;
        int OutW = 0, OutH = 0;
        ASSERT_TRUE(LoadRawPreviewToBitmap(B, Make("bmp.dng", Spec), 160, 120, OutW, OutH));
        EXPECT_EQ(OutW, 170);
        EXPECT_EQ(OutH, 90);
        ASSERT_EQ(B.Width(), 170);
        ASSERT_EQ(B.Height(), 90);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 170; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(B.ScanLine(y)[x * 3 + 2 - c], PreviewPixel(x, y, 170, 90, c)) << x << "," << y;
    }
    // No preview at all.
    TDngSpec Spec;
    Spec.Preview = false;
    TBitmap B;
    int OutW = 0, OutH = 0;
    EXPECT_FALSE(LoadRawPreviewToBitmap(B, Make("n.dng", Spec), 160, 120, OutW, OutH));
}

TEST_F(RawLoad, KeepsALargeEnoughPreviewOrDecodes)
{
    // A 600-pixel picture with a 320-pixel preview: kept against half the
    // width (320 x 5 > 300 x 4), decoded against the whole (320 x 5 <= 600 x 4).
    TDngSpec Spec;
    Spec.Width = 600;
    Spec.Height = 400;
    Spec.PreviewWidth = 320;
    Spec.PreviewHeight = 213;
    const QString Name = Make("k.dng", Spec);
    struct Case {
        bool HalfView;
        int Mode;
        int BitmapW;
    };
    for (const Case &C : {Case{true, 0, 320}, Case{false, 2, 320}, Case{false, 0, 600}}) {
        SCOPED_TRACE(testing::Message() << C.HalfView << " mode " << C.Mode);
        RAWHalfView = C.HalfView;
        TBitmap B;
        int W = 0, H = 0;
        ASSERT_TRUE(LoadRawToBitmap(B, Name, C.Mode, W, H));
        EXPECT_EQ(B.Width(), C.BitmapW);
        EXPECT_EQ(W, 600);
        EXPECT_EQ(H, 400);
    }
    // A preview wider than 80% of the picture gives its own size.
    Spec.PreviewWidth = 560;
    Spec.PreviewHeight = 373;
    RAWHalfView = false;
    TBitmap B;
    int W = 0, H = 0;
    ASSERT_TRUE(LoadRawToBitmap(B, Make("big.dng", Spec), 0, W, H));
    EXPECT_EQ(W, 560);
    EXPECT_EQ(H, 373);
}

TEST_F(RawLoad, InformationText)
{
    TDngSpec Spec;
    Spec.Orientation = 6;
    const QString Name = Make("i.dng", Spec);
    EXPECT_TRUE(IsRawFile(Name));
    // A name outside the ANSI code page opens by its own name.
    const QString Wide = Dir.filePath(QStringLiteral("照片\U0001F4F7.dng"));
    ASSERT_TRUE(QFile::copy(Name, Wide));
    EXPECT_TRUE(IsRawFile(Wide));
    int W = 0, H = 0;
    ASSERT_TRUE(GetRawImageSize(Name, W, H));
    EXPECT_EQ(W, 64);
    EXPECT_EQ(H, 96);
    TRawInfo Info;
    AnsiString Maker, Model;
    int W1, H1, W2, H2;
    ASSERT_TRUE(GetRawMakerModel(Name, Info, Maker, Model, W1, H1, W2, H2));
    EXPECT_EQ(Maker, "OvixTest");
    EXPECT_EQ(Model, "Bayer One");
    EXPECT_EQ(W1, 32);
    EXPECT_EQ(W2, 96);

    TStringList Lines;
    AnsiString Summary;
    GetRawInfoText(Name, Lines, Summary);
    EXPECT_EQ(AnsiToWide(Summary), QStringLiteral("Bayer One\r\nF5.6\r\n1/250秒\r\nISO 200"));
    ASSERT_EQ(Lines.Count(), 7);
    const QStringList Expected{QStringLiteral("厂商/机型=OvixTest/Bayer One"), QStringLiteral("方向=90 度"),
                               QStringLiteral("快门速度=1/250秒"),            QStringLiteral("光圈=F5.6"),
                               QStringLiteral("焦距=35.00 mm"),               QStringLiteral("ISO=200"),
                               QStringLiteral("原照尺寸=64*96")};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(AnsiToWide(Lines[i]), Expected[i]);

    struct Shutter {
        double Seconds;
        const char *Text;
    };
    for (const Shutter &S : {Shutter{0.004, "1/250"}, Shutter{0.5, "0.5"}, Shutter{0, "0"}, Shutter{-1, "0"},
                             Shutter{0.25, "1/4"}, Shutter{2, "2.0"}})
        EXPECT_EQ(FormatShutterTime(S.Seconds), S.Text) << S.Seconds;
}

TEST_F(RawLoad, MissingTruncatedAndDamagedFilesFail)
{
    const std::vector<uint8_t> Good = MakeDng(TDngSpec{});
    TDngSpec Past;
    Past.Preview = false;
    Past.StripPastEnd = true;
    struct Case {
        const char *Name;
        std::vector<uint8_t> Data;
    };
    std::vector<Case> Cases{{"truncated.dng", std::vector<uint8_t>(Good.begin(), Good.begin() + ptrdiff_t(Good.size() / 2))},
                            {"text.dng", {'n', 'o', 't', ' ', 'r', 'a', 'w'}},
                            {"empty.dng", {}},
                            {"pastend.dng", MakeDng(Past)}};
    for (Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Name = Dir.filePath(QString::fromLatin1(C.Name));
        WriteFile(Name, C.Data);
        TBitmap B;
        int W = 0, H = 0;
        EXPECT_FALSE(LoadRawToBitmap(B, Name, 0, W, H));
        EXPECT_FALSE(DecodeRawToBitmap(B, Name, true));
        if (std::string(C.Name) != "pastend.dng") {
            EXPECT_FALSE(IsRawFile(Name));
            TStringList Lines;
            AnsiString Summary = "x";
            GetRawInfoText(Name, Lines, Summary);
            EXPECT_EQ(Lines.Count(), 0);
            EXPECT_TRUE(Summary.empty());
        }
    }
    TBitmap B;
    int W = 0, H = 0;
    EXPECT_FALSE(LoadRawToBitmap(B, Dir.filePath(QStringLiteral("missing.dng")), 0, W, H));
    EXPECT_FALSE(IsRawFile(Dir.filePath(QStringLiteral("missing.dng"))));
}

TEST_F(RawLoad, TooManyRowsAreRefusedBeforeAllocation)
{
    TDngSpec Spec;
    Spec.Width = 32;
    Spec.Height = RawMaxRows + 1;
    Spec.Preview = false;
    const QString Name = Make("tall.dng", Spec);
    ExifRotate = true;
    TBitmap B;
    EXPECT_FALSE(DecodeRawToBitmap(B, Name, false));
    EXPECT_TRUE(B.Empty());
}

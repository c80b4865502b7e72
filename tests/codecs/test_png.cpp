// PNG reader and writer: the public PNG suite against ImageMagick, round trips
// of every kind the writer makes (and ImageMagick reading them), resolution,
// texts, errors, truncated and garbage files.
#include "codecs/pixkitio.h"
#include "codecs/pngcodec.h"
#include "codecs/pngcodecw.h"
#include "codecs/pngdeflate.h"
#include "codecs/pxformats.h"

#include "test_palette_tools.h"
#include "tests/common/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <random>
#include <zlib.h>

using namespace paltest;

namespace {

struct TPngRead {
    TPxBitmap Bitmap;
    bool Aborted = false;
};

std::unique_ptr<TPngRead> ReadPng(const std::vector<uint8_t> &Data, TIOParamsVals &P, bool ParamsOnly = false)
{
    auto R = std::make_unique<TPngRead>();
    TMemoryStream S;
    Load(S, Data);
    TProgressFix F;
    PngReadStream(S, R->Bitmap, P, F.P, ParamsOnly);
    R->Aborted = F.Aborted();
    return R;
}

std::vector<uint8_t> WritePng(TPxBitmap &B, TIOParamsVals &P, bool WithAlpha = false)
{
    std::unique_ptr<TPxMask> M;
    if (WithAlpha && B.HasAlphaChannel()) {
        M = std::make_unique<TPxMask>();
        M->AllocateBits(B.Width(), B.Height(), 8);
        for (int y = 0; y < B.Height(); ++y)
            for (int x = 0; x < B.Width(); ++x)
                M->SetPixel(x, y, B.AlphaChannel().ScanLine(y)[x]);
        M->SyncFull();
    }
    TMemoryStream S;
    TProgressFix F;
    PngWriteStream(S, B, P, M.get(), F.P);
    EXPECT_FALSE(F.Aborted());
    return StreamBytes(S);
}

int IhdrDepth(const std::vector<uint8_t> &D) { return D.size() > 25 ? D[24] : -1; }
int IhdrType(const std::vector<uint8_t> &D) { return D.size() > 25 ? D[25] : -1; }
bool HasChunk(const std::vector<uint8_t> &D, const char *Type)
{
    return std::search(D.begin(), D.end(), Type, Type + 4) != D.end();
}

void Partial(TPxBitmap &B)
{
    TPxBitmap &A = B.AlphaChannel();
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            A.ScanLine(y)[x] = uint8_t((x * 40 + y * 7) % 256);
    A.Full = false;
}

} // namespace

TEST(Png, SuiteMatchesImageMagick)
{
    const QDir Dir(QStringLiteral(OVIX_TESTDATA_DIR "/png/pngsuite"));
    const QStringList Files = Dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    ASSERT_GT(Files.size(), 40);
    for (const QString &Name : Files) {
        SCOPED_TRACE(Name.toStdString());
        const QString Path = Dir.filePath(Name);
        TIOParamsVals P;
        auto R = ReadPng(ReadFileBytes(Path), P);
        ASSERT_FALSE(R->Aborted);
        TRgba Im;
        QString Err;
        ASSERT_TRUE(ImDecode(Path, Im, Err)) << Err.toStdString();
        // 16-bit samples: libpng keeps the high byte, ImageMagick rounds.
        const int Tolerance = P.BitsPerSample == 16 ? 1 : 0;
        // 1-bit pictures are read without their transparency.
        EXPECT_LE(MaxDiff(FromBitmap(R->Bitmap), Im, P.BitsPerSample > 1), Tolerance);
        EXPECT_EQ(R->Bitmap.PixelFormat(), P.BitsPerSample == 1 && P.ColorMapCount() == 0 ? px1g : px24RGB);
    }
}

TEST(Png, NativeFormats)
{
    const QString Dir = QStringLiteral(OVIX_TESTDATA_DIR "/png/pngsuite/");
    struct Case {
        const char *File;
        TPxPixelFormat Format;
    } Cases[] = {{"basn0g08.png", px8g}, {"basn0g16.png", px16g}, {"basn3p08.png", px8p},
                 {"basn3p04.png", px8p}, {"basn3p01.png", px8p}, {"basn0g01.png", px1g},
                 {"basn0g02.png", px8g}, {"basn0g04.png", px8g}};
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.File);
        TIOParamsVals P;
        P.NativePixelFormat = true;
        auto R = ReadPng(ReadFileBytes(Dir + c.File), P);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(R->Bitmap.PixelFormat(), c.Format);
        TRgba Im;
        QString Err;
        ASSERT_TRUE(ImDecode(Dir + c.File, Im, Err)) << Err.toStdString();
        EXPECT_LE(MaxDiff(FromBitmap(R->Bitmap), Im), c.Format == px16g ? 1 : 0);
    }
    // An interlaced RGBA picture loads like the plain one.
    TIOParamsVals P1, P2;
    auto A = ReadPng(ReadFileBytes(Dir + "basn6a08.png"), P1);
    auto B = ReadPng(ReadFileBytes(Dir + "ibasn6a08.png"), P2);
    EXPECT_TRUE(A->Bitmap.HasAlphaChannel());
    EXPECT_TRUE(P2.PngInterlaced);
    EXPECT_EQ(MaxDiff(FromBitmap(A->Bitmap), FromBitmap(B->Bitmap)), 0);
}

TEST(Png, WriterRoundTripsEveryKind)
{
    QTemporaryDir Dir;
    QString Err;
    const std::vector<TPxRGB> Few = DistinctColours(200);
    struct Case {
        const char *Name;
        int Spp, Bps;
        bool Alpha, Interlaced;
        int Type, Depth; // expected IHDR
    } Cases[] = {
        {"colour", 3, 8, false, false, 2, 8},      {"colour-il", 3, 8, false, true, 2, 8},
        {"rgba", 3, 8, true, false, 6, 8},         {"rgba-il", 3, 8, true, true, 6, 8},
        {"palette", 1, 8, false, false, 3, 8},     {"palette-il", 1, 8, false, true, 3, 8},
        {"palette4", 1, 4, false, false, 3, 4},    {"palette-alpha", 1, 8, true, false, 3, 8},
        {"grey", 1, 8, false, false, 0, 8},        {"grey16", 1, 16, false, false, 0, 16},
        {"bilevel", 1, 1, false, false, 0, 1},     {"two-colours", 1, 1, false, false, 3, 1},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Name);
        TPxBitmap B;
        const std::string n = c.Name;
        if (n == "grey" || n == "grey16") {
            B.Allocate(40, 30, n == "grey" ? px8g : px16g);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    if (n == "grey")
                        B.ScanLine(y)[x] = uint8_t(x * 6 + y);
                    else
                        reinterpret_cast<uint16_t *>(B.ScanLine(y))[x] = uint16_t(x * 1601 + y * 3);
                }
        } else if (n == "bilevel") {
            FillCycle(B, 37, 21, {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}, TPxRGB{255, 255, 255}});
            B.SetPixelFormat(px1g);
        } else if (n == "two-colours") {
            FillCycle(B, 37, 21, {TPxRGB{200, 0, 0}, TPxRGB{0, 0, 200}, TPxRGB{0, 0, 200}});
        } else if (n == "palette4") { // as many colours as 4 bits index
            FillCycle(B, 40, 30, std::vector<TPxRGB>(Few.begin(), Few.begin() + 16));
        } else {
            FillCycle(B, 40, 30, Few);
        }
        if (c.Alpha)
            Partial(B);
        TIOParamsVals W;
        W.SamplesPerPixel = c.Spp;
        W.BitsPerSample = c.Bps;
        W.PngInterlaced = c.Interlaced;
        const std::vector<uint8_t> D = WritePng(B, W, c.Alpha);
        EXPECT_EQ(IhdrType(D), c.Type);
        EXPECT_EQ(IhdrDepth(D), c.Depth);
        EXPECT_EQ(D[28], c.Interlaced ? 1 : 0);
        if (c.Bps == 4) {
            EXPECT_EQ(W.BitsPerSample, 4);
        }
        if (c.Type == 0) {
            EXPECT_FALSE(HasChunk(D, "PLTE"));
        }

        // What we expect back: palette alpha keeps only full opacity.
        TRgba Want = FromBitmap(B);
        if (n == "palette-alpha")
            for (size_t i = 3; i < Want.Px.size(); i += 4)
                Want.Px[i] = Want.Px[i] == 255 ? 255 : 0;

        TIOParamsVals P;
        P.NativePixelFormat = n == "grey16"; // (the native path drops a palette's transparency)
        auto R = ReadPng(D, P);
        ASSERT_FALSE(R->Aborted);
        EXPECT_EQ(MaxDiff(FromBitmap(R->Bitmap), Want), 0);
        if (n == "grey16") { // every bit of the samples survives
            ASSERT_EQ(R->Bitmap.PixelFormat(), px16g);
            EXPECT_EQ(std::memcmp(R->Bitmap.ScanLine(7), B.ScanLine(7), 80), 0);
        }
        const QString F = Dir.filePath(QString::fromStdString(n) + ".png");
        WriteFileBytes(F, D);
        TRgba Im;
        ASSERT_TRUE(ImDecode(F, Im, Err)) << Err.toStdString();
        EXPECT_LE(MaxDiff(Im, Want), c.Depth == 16 ? 1 : 0); // ImageMagick rounds 16-bit samples
    }
}

TEST(Png, ReadsImageMagickFiles)
{
    QTemporaryDir Dir;
    QString Err;
    TPxBitmap B;
    FillCycle(B, 33, 19, DistinctColours(300));
    Partial(B);
    const QString In = Dir.filePath(QStringLiteral("in.pam"));
    WritePam(In, B, true);
    for (const char *Out : {"PNG32:a.png", "PNG24:b.png", "PNG8:c.png", "PNG48:d.png", "PNG64:e.png"}) {
        SCOPED_TRACE(Out);
        const QString Target = QString::fromLatin1(Out);
        const QString File = Dir.filePath(Target.section(':', 1));
        ASSERT_TRUE(RunConvert({In, Target.section(':', 0, 0) + ':' + File}, nullptr, Err)) << Err.toStdString();
        TIOParamsVals P;
        auto R = ReadPng(ReadFileBytes(File), P);
        ASSERT_FALSE(R->Aborted);
        TRgba Im;
        ASSERT_TRUE(ImDecode(File, Im, Err)) << Err.toStdString();
        EXPECT_LE(MaxDiff(FromBitmap(R->Bitmap), Im), P.BitsPerSample == 16 ? 1 : 0);
    }
}

TEST(Png, ResolutionTextsAndBackground)
{
    TPxBitmap B;
    FillCycle(B, 8, 8, DistinctColours(5));
    TIOParamsVals W;
    W.SetDpiX(72);
    W.SetDpiY(300);
    W.PngTextKeys.Add("Title");
    W.PngTextKeys.Add("Author");
    W.PngTextKeys.Add("Lonely");
    W.PngTextValues.Add("A picture");
    W.PngTextValues.Add("Someone");
    W.PngBackground = TPxRGB{10, 20, 30};
    W.PngHasBackground = true;
    const std::vector<uint8_t> D = WritePng(B, W);
    TIOParamsVals P;
    auto R = ReadPng(D, P, true);
    EXPECT_FALSE(R->Aborted);
    EXPECT_TRUE(R->Bitmap.IsEmpty());
    EXPECT_EQ(P.DpiX, 72); // 2835 pixels per metre
    EXPECT_EQ(P.DpiY, 300);
    ASSERT_EQ(P.PngTextKeys.Count(), 2);
    EXPECT_EQ(P.PngTextKeys[1], "Author");
    EXPECT_EQ(P.PngTextValues[0], "A picture");
    EXPECT_EQ(P.PngBackground, (TPxRGB{10, 20, 30}));

    // No pHYs: the default resolution.
    TIOParamsVals Q;
    ReadPng(ReadFileBytes(QStringLiteral(OVIX_TESTDATA_DIR "/png/pngsuite/basn2c08.png")), Q, true);
    EXPECT_EQ(Q.DpiX, PxDefaultDpi);
}

TEST(Png, DispatcherAlphaAndBackground)
{
    PxCodecStartup();
    RegisterPngCodec(); // again: other tests may have replaced the probe
    TPixKitIO IO;
    FillCycle(*IO.PxBitmap(), 16, 16, DistinctColours(40));
    Partial(*IO.PxBitmap());
    IO.Params().PngBackground = TPxRGB{1, 2, 3};
    IO.Params().PngHasBackground = true;
    TMemoryStream S;
    IO.WritePngStream(S);
    ASSERT_FALSE(IO.Aborting);
    const TRgba Before = FromBitmap(*IO.PxBitmap());
    S.SetPosition(0);
    EXPECT_EQ(FindStreamFormat(S), fcPng);
    IO.PxBitmap()->FreeImage();
    IO.LoadFromStream(S);
    ASSERT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.Params().FileType, fcPng);
    EXPECT_EQ(MaxDiff(FromBitmap(*IO.PxBitmap()), Before), 0);
    EXPECT_EQ(IO.Background(), TColor(0x010203));
}

TEST(Png, SixteenBitsOfAColourPictureGoAsAnEightBitPalette)
{
    // A palette has at most 8 bits an index.
    TPxBitmap B;
    FillCycle(B, 8, 8, DistinctColours(20));
    TIOParamsVals W;
    W.SamplesPerPixel = 1;
    W.BitsPerSample = 16;
    const std::vector<uint8_t> D = WritePng(B, W);
    ASSERT_GT(D.size(), 26u);
    EXPECT_EQ(D[24], 8); // bit depth
    EXPECT_EQ(D[25], 3); // palette
    TIOParamsVals P;
    auto R = ReadPng(D, P);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(MaxDiff(FromBitmap(R->Bitmap), FromBitmap(B)), 0);
}

TEST(Png, TruncatedAndGarbageFiles)
{
    TPxBitmap B;
    FillCycle(B, 50, 40, DistinctColours(300));
    TIOParamsVals W;
    W.PngCompression = 0; // a long image data chunk to cut through
    const std::vector<uint8_t> Good = WritePng(B, W);
    // Cut before its image data a file is refused; cut inside it, the rows
    // read are the picture's own and the load is marked incomplete.
    const std::string Text(Good.begin(), Good.end());
    const size_t ImageData = Text.find("IDAT") + 4;
    int Shown = 0;
    for (size_t n = 0; n + 12 < Good.size(); n += (n < 100 ? 1 : 97)) {
        SCOPED_TRACE(n);
        TIOParamsVals P;
        auto R = ReadPng(std::vector<uint8_t>(Good.begin(), Good.begin() + int64_t(n)), P);
        if (R->Aborted)
            continue;
        ++Shown;
        EXPECT_GE(n, ImageData);
        EXPECT_TRUE(P.DataIncomplete);
        ASSERT_EQ(R->Bitmap.Width(), 50);
        ASSERT_EQ(R->Bitmap.Height(), 40);
        EXPECT_EQ(R->Bitmap.GetPixelRGB(7, 0), B.GetPixelRGB(7, 0));
    }
    EXPECT_GT(Shown, 0);
    std::mt19937 Rng(5);
    for (int t = 0; t < 200; ++t) {
        std::vector<uint8_t> D = Good;
        for (int k = 0; k < 6; ++k)
            D[8 + Rng() % (D.size() - 8)] = uint8_t(Rng());
        TIOParamsVals P;
        ReadPng(D, P); // no crash, no out-of-bounds access
    }
    TIOParamsVals P;
    EXPECT_TRUE(ReadPng({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}, P)->Aborted);
    TMemoryStream S;
    Load(S, Good);
    S.SetPosition(0);
    EXPECT_TRUE(PngStreamCheck(S));
    EXPECT_EQ(S.GetPosition(), 0);
    Load(S, {0x89, 'P', 'N'});
    EXPECT_FALSE(PngStreamCheck(S));
}

namespace {

// A memory stream that remembers the largest single read asked of it.
class TReadSpy : public TCustomMemoryStream {
public:
    using TCustomMemoryStream::TCustomMemoryStream;
    int64_t Read(void *Buffer, int64_t Count) override
    {
        Largest = std::max(Largest, Count);
        return TCustomMemoryStream::Read(Buffer, Count);
    }
    int64_t Largest = 0;
};

} // namespace

// Files whose chunks declare lengths up to 2^31: the codec ends with its error
// and never takes (nor asks the stream for) the declared length.
TEST(Png, ChunksDeclaringHugeLengthsEndAtOnce)
{
    QStringList Files = {QStringLiteral(OVIX_TESTDATA_DIR "/hostile/png-huge-chunk.png")};
    const QDir Crashers(QStringLiteral(OVIX_TESTDATA_DIR "/png/crashers"));
    for (const QString &Name : Crashers.entryList({QStringLiteral("huge_*.png")}))
        Files << Crashers.filePath(Name);
    ASSERT_GE(Files.size(), 8);
    for (const QString &Name : Files) {
        SCOPED_TRACE(Name.toStdString());
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Data = File.readAll();
        TReadSpy S(Data.constData(), Data.size());
        TPxBitmap B;
        TIOParamsVals P;
        TProgressFix F;
        PngReadStream(S, B, P, F.P, false);
        EXPECT_TRUE(F.Aborted());
        EXPECT_LE(S.Largest, 65536);
    }
    // Through the dispatcher by content.
    PxCodecStartup();
    TPixKitIO IO;
    IO.LoadFromFileByContent(QStringLiteral(OVIX_TESTDATA_DIR "/hostile/png-huge-chunk.png"));
    EXPECT_TRUE(IO.Aborting);
}

// What a PNG holds beside the pixels goes out and comes back: the profile
// (iCCP), the EXIF fields (eXIf), XMP (iTXt), gamma and chromaticities, and
// no pHYs when the source stated none. A profile libpng refuses is left out
// and the picture written all the same.
TEST(Png, MetadataChunksRoundTrip)
{
    cmsHPROFILE Srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number Size = 0;
    cmsSaveProfileToMem(Srgb, nullptr, &Size);
    std::vector<uint8_t> Icc(Size);
    cmsSaveProfileToMem(Srgb, Icc.data(), &Size);
    cmsCloseProfile(Srgb);

    TPxBitmap B;
    FillCycle(B, 8, 8, DistinctColours(40));
    TIOParamsVals W;
    W.GetInputIccProfile().LoadFromMemory(Icc.data(), int64_t(Icc.size()));
    W.ExifHasData = true;
    W.ExifMake = "Maker";
    W.ExifModel = "Model X";
    W.ExifDateTimeOriginal = "2024:05:06 10:20:30";
    W.ExifFNumber = 5.6;
    W.XmpInfo = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    W.PngGamma = 45455;
    W.PngHasChrm = true;
    W.PngChrm = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    W.SetUnstatedDpi();
    const std::vector<uint8_t> D = WritePng(B, W);
    for (const char *Chunk : {"iCCP", "eXIf", "iTXt", "gAMA", "cHRM"})
        EXPECT_TRUE(HasChunk(D, Chunk)) << Chunk;
    EXPECT_FALSE(HasChunk(D, "pHYs"));

    TIOParamsVals P;
    auto R = ReadPng(D, P);
    ASSERT_FALSE(R->Aborted);
    ASSERT_TRUE(P.HasInputIccProfile());
    EXPECT_EQ(P.GetInputIccProfile().Raw(), Icc);
    EXPECT_TRUE(P.ExifHasData);
    EXPECT_EQ(P.ExifMake, "Maker");
    EXPECT_EQ(P.ExifDateTimeOriginal, "2024:05:06 10:20:30");
    EXPECT_DOUBLE_EQ(P.ExifFNumber, 5.6);
    EXPECT_EQ(P.XmpInfo, W.XmpInfo);
    EXPECT_EQ(P.PngTextKeys.Count(), 0); // the XMP packet is no text
    EXPECT_EQ(P.PngGamma, 45455u);
    EXPECT_TRUE(P.PngHasChrm);
    EXPECT_EQ(P.PngChrm, W.PngChrm);
    EXPECT_FALSE(P.DpiStated());
    EXPECT_EQ(R->Bitmap.GetPixelRGB(3, 2), B.GetPixelRGB(3, 2));

    TIOParamsVals Bad;
    Bad.SetDpiX(72);
    Bad.SetDpiY(72);
    const std::vector<uint8_t> Junk(300, 7);
    Bad.GetInputIccProfile().LoadFromMemory(Junk.data(), int64_t(Junk.size()));
    const std::vector<uint8_t> E = WritePng(B, Bad);
    EXPECT_FALSE(HasChunk(E, "iCCP"));
    EXPECT_TRUE(HasChunk(E, "pHYs"));
    TIOParamsVals Q;
    EXPECT_FALSE(ReadPng(E, Q)->Aborted);
}

// A save states a background only when the picture carries one: a PNG or a
// JPEG without one goes out without a bKGD chunk, a PNG's own bKGD travels.
TEST(Png, BackgroundChunkOnlyWhenTheSourceHadOne)
{
    QTemporaryDir Tmp;
    const QString Plain = Tmp.filePath("plain.png"), Photo = Tmp.filePath("photo.jpg"), Own = Tmp.filePath("own.png");
    RunTool("convert", {"-size", "6x4", "gradient:red-blue", "-define", "png:exclude-chunk=bKGD,date,tIME", Plain});
    RunTool("convert", {"-size", "6x4", "gradient:red-blue", Photo});
    RunTool("convert", {"-size", "6x4", "gradient:red-blue", "-background", "#102030", "-define", "png:color-type=2", Own});
    ASSERT_NE(RunTool("pngcheck", {"-v", Own}).find("bKGD"), std::string::npos);

    const struct {
        QString Source;
        bool Background;
    } Cases[] = {{Plain, false}, {Photo, false}, {Own, true}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Source.toStdString());
        TPixKitIO IO;
        IO.LoadFromFile(C.Source);
        ASSERT_FALSE(IO.Aborting);
        const QString Out = Tmp.filePath("out.png");
        IO.SaveToFile(Out);
        ASSERT_FALSE(IO.Aborting);
        EXPECT_EQ(RunTool("pngcheck", {"-v", Out}).find("bKGD") != std::string::npos, C.Background);
        if (C.Background) {
            TPixKitIO Back;
            Back.ReadParamsFromFile(Out);
            EXPECT_EQ(Back.Params().PngBackground, (TPxRGB{0x30, 0x20, 0x10}));
        }
    }
}

namespace {

// Undoes a PNG filter as the standard says, byte by byte.
void Unfiltered(int Type, uint8_t *Row, const uint8_t *Above, size_t N, int Unit)
{
    for (size_t I = 0; I < N; ++I) {
        const int A = I >= size_t(Unit) ? Row[I - Unit] : 0, B = Above[I], C = I >= size_t(Unit) ? Above[I - Unit] : 0;
        int P = 0;
        switch (Type) {
        case 1: P = A; break;
        case 2: P = B; break;
        case 3: P = (A + B) / 2; break;
        case 4: {
            const int E = A + B - C, PA = std::abs(E - A), PB = std::abs(E - B), PC = std::abs(E - C);
            P = PA <= PB && PA <= PC ? A : PB <= PC ? B : C;
            break;
        }
        default: break;
        }
        Row[I] = uint8_t(Row[I] + P);
    }
}

// Rows of noise, steps and slopes, as photos and drawings mix them.
void MixedRow(int Y, uint8_t *Row, size_t N)
{
    std::minstd_rand R(unsigned(Y) * 7919u + 1);
    for (size_t I = 0; I < N; ++I)
        Row[I] = Y % 3 == 0 ? uint8_t(R()) : Y % 3 == 1 ? uint8_t(I / 7 + Y) : uint8_t((I * Y) / 5 ^ (R() & 3));
}

} // namespace

// Rows filtered and deflated in bands on several threads make one zlib stream
// (its check included) whose rows, unfiltered, are the rows given: for each
// filter and the per-row choice, pixels of 3 and 8 bytes, a band of one row
// and of several, rows not filling the last band. Build or Put saying no
// stops the work.
TEST(Png, BandedDeflateMakesOneStreamOfTheRows)
{
    const struct {
        int Filter, Unit;
        size_t RowBytes, BandBytes;
        int Rows, Level;
    } Cases[] = {{-1, 3, 3 * 101, 1000, 23, 6}, {-1, 8, 8 * 33, 1, 9, 9},  {0, 3, 300, 700, 10, 0},
                 {1, 3, 300, 700, 10, 1},       {2, 8, 8 * 7, 400, 31, 7}, {3, 3, 3 * 5, 50, 40, 5},
                 {4, 8, 8 * 13, 500, 17, 7},    {-1, 6, 6, 1 << 20, 5, 7}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << "filter " << C.Filter << " unit " << C.Unit << " rows " << C.Rows);
        TPngDeflateSetup S;
        S.RowBytes = C.RowBytes;
        S.Unit = C.Unit;
        S.Filter = C.Filter;
        S.Level = C.Level;
        S.Threads = 3;
        S.BandBytes = C.BandBytes;
        std::vector<uint8_t> Stream;
        int Reported = 0;
        ASSERT_TRUE(PngDeflateRows(
            S, C.Rows,
            [&](int Y, uint8_t *Row) {
                MixedRow(Y, Row, C.RowBytes);
                return true;
            },
            [&](const uint8_t *D, size_t Size) {
                Stream.insert(Stream.end(), D, D + Size);
                return true;
            },
            [&](int Done) { Reported = Done; }));
        EXPECT_EQ(Reported, C.Rows);
        const size_t Stride = C.RowBytes + 1;
        std::vector<uint8_t> Data(Stride * size_t(C.Rows) + 16);
        uLongf Size = uLongf(Data.size());
        ASSERT_EQ(uncompress(Data.data(), &Size, Stream.data(), uLong(Stream.size())), Z_OK);
        ASSERT_EQ(size_t(Size), Stride * size_t(C.Rows));
        std::vector<uint8_t> Above(C.RowBytes, 0), Want(C.RowBytes);
        for (int Y = 0; Y < C.Rows; ++Y) {
            uint8_t *Row = Data.data() + Stride * size_t(Y);
            ASSERT_LE(Row[0], 4);
            if (C.Filter >= 0)
                EXPECT_EQ(Row[0], C.Filter);
            Unfiltered(Row[0], Row + 1, Above.data(), C.RowBytes, C.Unit);
            MixedRow(Y, Want.data(), C.RowBytes);
            ASSERT_EQ(std::memcmp(Row + 1, Want.data(), C.RowBytes), 0) << "row " << Y;
            std::memcpy(Above.data(), Row + 1, C.RowBytes);
        }
    }
    TPngDeflateSetup S;
    S.RowBytes = 30;
    S.BandBytes = 60;
    const auto Row = [](int, uint8_t *R) { return std::fill(R, R + 30, uint8_t(9)), true; };
    const auto Take = [](const uint8_t *, size_t) { return true; };
    EXPECT_FALSE(PngDeflateRows(S, 20, [](int Y, uint8_t *) { return Y < 7; }, Take, [](int) {}));
    int Puts = 0;
    EXPECT_FALSE(PngDeflateRows(S, 20, Row, [&](const uint8_t *, size_t) { return ++Puts < 2; }, [](int) {}));
}

// Deep colour with and without 16-bit alpha, and 8-bit colour, of an odd
// width and more rows than a band holds, read back by libpng's own checker
// and by ImageMagick with every bit of every sample.
TEST(Png, BandedPicturesReadBackByOutsideReadersEqual)
{
    QTemporaryDir Dir;
    const int W = 1001, H = 701;
    for (const char *Kind : {"rgb16", "rgba16", "rgb8"}) {
        SCOPED_TRACE(Kind);
        const std::string K = Kind;
        const bool Deep = K != "rgb8", Alpha = K == "rgba16";
        TPxBitmap B;
        B.Allocate(W, H, Deep ? px48RGB : px24RGB);
        std::minstd_rand R(5);
        for (int y = 0; y < H; ++y) {
            uint8_t *Row = B.ScanLine(y);
            for (int i = 0; i < W * 3; ++i) {
                if (Deep)
                    reinterpret_cast<uint16_t *>(Row)[i] = uint16_t(y % 2 ? R() : i * 61 + y * 17);
                else
                    Row[i] = uint8_t(y % 2 ? R() : i + y);
            }
        }
        if (Alpha) {
            TPxBitmap &A = B.AlphaChannel();
            A.Allocate(W, H, px16g);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    reinterpret_cast<uint16_t *>(A.ScanLine(y))[x] = uint16_t(x * 65 + y * 3);
            A.Full = false;
        }
        TIOParamsVals P;
        P.SamplesPerPixel = 3;
        P.BitsPerSample = Deep ? 16 : 8;
        const QString F = Dir.filePath(QString::fromStdString(K) + ".png");
        WriteFileBytes(F, WritePng(B, P));
        EXPECT_NE(RunTool(QStringLiteral("pngcheck"), {F}).find("OK"), std::string::npos);
        // ImageMagick's samples, 16 bits each, high byte first, red first.
        QProcess Im;
        Im.start(QStringLiteral("convert"), {F, "-depth", "16", "-endian", "MSB", Alpha ? "RGBA:-" : "RGB:-"});
        ASSERT_TRUE(Im.waitForFinished(120000));
        const QByteArray Got = Im.readAllStandardOutput();
        const int N = Alpha ? 4 : 3;
        ASSERT_EQ(Got.size(), qsizetype(W) * H * N * 2);
        int Wrong = 0;
        for (int y = 0; y < H && Wrong < 5; ++y)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < N; ++c) {
                    const uint8_t *At = reinterpret_cast<const uint8_t *>(Got.constData()) + ((size_t(y) * W + x) * N + c) * 2;
                    const unsigned Seen = unsigned(At[0]) << 8 | At[1];
                    unsigned Want;
                    if (c == 3)
                        Want = reinterpret_cast<const uint16_t *>(B.AlphaChannel().ScanLine(y))[x];
                    else if (Deep)
                        Want = reinterpret_cast<const uint16_t *>(B.ScanLine(y))[x * 3 + c];
                    else
                        Want = B.ScanLine(y)[x * 3 + 2 - c] * 257u; // blue, green, red held
                    if (Seen != Want && ++Wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " sample " << c << ": " << Seen << " not " << Want;
                }
    }
}

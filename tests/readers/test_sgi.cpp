// SGI reader: files written by ImageMagick and by our own small writer, read
// pixel for pixel; broken, truncated and hostile files.
#include "readers/RareFormats.h"
#include "readers/RareStrings.h"
#include "readers/SimpleReaders.h"
#include "test_readers_support.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace readertest;

namespace {

uint8_t Expected8(const TSamples &S, int X, int Y, int C)
{
    const uint16_t V = S.At(X, Y, C);
    return S.Depth == 16 ? uint8_t(uint32_t(V) * 255 / 65535) : uint8_t(V);
}

void ExpectPicture(TSGIGraphic &G, const TSamples &S)
{
    ASSERT_EQ(G.Width(), S.Width);
    ASSERT_EQ(G.Height(), S.Height);
    const int Out = S.Channels == 3 ? 3 : S.Channels == 4 ? 4 : 1;
    ASSERT_EQ(G.PixelFormat(), Out == 3 ? pf24bit : Out == 4 ? pf32bit : pf8bit);
    if (Out == 4) {
        EXPECT_EQ(G.AlphaFormat(), afDefined);
    }
    if (Out == 1) {
        const std::vector<TColor> Pal = G.Palette();
        ASSERT_EQ(Pal.size(), 256u);
        EXPECT_EQ(Pal[0], RGB(0, 0, 0));
        EXPECT_EQ(Pal[200], RGB(200, 200, 200));
    }
    static const int Order[4][4] = {{0}, {0}, {2, 1, 0}, {2, 1, 0, 3}};  // BGR(A) from RGB(A)
    int Bad = 0;
    for (int Y = 0; Y < S.Height; ++Y) {
        const uint8_t *Row = G.ScanLine(Y);
        for (int X = 0; X < S.Width; ++X)
            for (int K = 0; K < Out; ++K) {
                const int C = Out == 1 ? 0 : Order[Out - 1][K];
                if (Row[X * Out + K] != Expected8(S, X, Y, C) && ++Bad < 5)
                    ADD_FAILURE() << "pixel " << X << "," << Y << " sample " << K << ": " << int(Row[X * Out + K])
                                  << " != " << int(Expected8(S, X, Y, C));
            }
    }
    EXPECT_EQ(Bad, 0);
}

struct TSgiCase {
    int Channels, Depth;
    bool RunLength;
};

}  // namespace

// ImageMagick writes run-length files of 8-bit samples only, and grey with
// alpha as four channels; the rest comes from our writer below.
TEST(SgiReader, ReadsImageMagickFilesPixelForPixel)
{
    const TSgiCase Cases[] = {{1, 8, true}, {1, 8, false}, {3, 8, true}, {3, 8, false}, {4, 8, true},
                              {4, 8, false}, {1, 16, false}, {3, 16, false}, {4, 16, false}};
    for (const TSgiCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Channels << " channels, " << C.Depth << " bits, rle " << C.RunLength);
        const TSamples S = PatternSamples(37, 11, C.Channels, C.Depth, unsigned(C.Channels * 100 + C.Depth));
        const Bytes File = ImageMagickSgi(S, C.RunLength);
        ASSERT_GT(File.size(), 512u);
        ASSERT_EQ(File[2], C.RunLength ? 1 : 0);
        ASSERT_EQ(File[3], C.Depth / 8);
        TSGIGraphic G;
        LoadBytes(G, File);
        ExpectPicture(G, S);
        EXPECT_EQ(G.Properties().Packing, C.RunLength ? pkRLE : pkNone);
    }
}

TEST(SgiReader, ReadsOwnWriterFilesPixelForPixel)
{
    // 16-bit run-length data and two channels (grey shown, alpha dropped).
    const TSgiCase Cases[] = {{1, 16, true}, {2, 8, true}, {2, 16, false}, {3, 16, true}, {4, 16, true}};
    for (const TSgiCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Channels << " channels, " << C.Depth << " bits, rle " << C.RunLength);
        const TSamples S = PatternSamples(29, 7, C.Channels, C.Depth, unsigned(C.Channels + C.Depth));
        TSGIGraphic G;
        LoadBytes(G, MakeSgi(S, C.RunLength));
        ExpectPicture(G, S);
    }
}

TEST(SgiReader, RowsThatOverrunTheirWidthAreCut)
{
    const TSamples S = PatternSamples(20, 5, 3, 8, 7);
    TSGIGraphic G;
    LoadBytes(G, MakeSgi(S, true, 100));
    ExpectPicture(G, S);
}

TEST(SgiReader, ReportsProgressInTwoPhases)
{
    const TSamples S = PatternSamples(8, 4, 3, 8, 1);
    TSGIGraphic G;
    std::vector<std::tuple<TProgressStage, int, QString, int>> Events;
    G.OnProgress = [&](void *Sender, TProgressStage Stage, uint8_t Percent, bool, const QRect &R, const QString &Msg) {
        EXPECT_EQ(Sender, &G);
        Events.emplace_back(Stage, Percent, Msg, R.top());
    };
    LoadBytes(G, MakeSgi(S, false));
    const QString Prep = QStringLiteral("Preparing..."), Transfer = QStringLiteral("Transfering...");
    const std::vector<std::tuple<TProgressStage, int, QString, int>> Want = {
        {psStarting, 0, Prep, 0},          {psEnding, 100, Prep, 0},         {psStarting, 0, Transfer, 0},
        {psRunning, 0, Transfer, 0},       {psRunning, 25, Transfer, 1},     {psRunning, 50, Transfer, 2},
        {psRunning, 75, Transfer, 3},      {psEnding, 100, Transfer, 4}};
    EXPECT_EQ(Events, Want);
}

TEST(SgiReader, RecognisesHeaders)
{
    const Bytes Good = MakeSgi(PatternSamples(4, 2, 1, 8, 1), false);
    struct {
        const char *Name;
        size_t Offset;
        uint8_t Value;
        bool Expected;
    } Cases[] = {{"good", 0, 0x01, true},       {"bad magic", 1, 0xDB, false}, {"3 bytes per channel", 3, 3, false},
                 {"dimension 4", 5, 4, false}, {"dimension 0", 5, 0, false}};
    for (const auto &C : Cases) {
        Bytes B = Good;
        B[C.Offset] = C.Value;
        B.insert(B.begin(), {0xAA, 0xBB});  // detection starts at the stream's position
        TCustomMemoryStream S(B.data(), int64_t(B.size()));
        S.SetPosition(2);
        EXPECT_EQ(TSGIGraphic().CanLoadStream(S), C.Expected) << C.Name;
        EXPECT_EQ(S.GetPosition(), 2) << C.Name;
    }
    Bytes Short(Good.begin(), Good.begin() + 512);
    TCustomMemoryStream S(Short.data(), 512);
    EXPECT_FALSE(TSGIGraphic().CanLoadStream(S));
}

TEST(SgiReader, RefusesBrokenFiles)
{
    const TSamples S = PatternSamples(6, 3, 3, 8, 2);
    const QString Format = QStringLiteral("Cannot load image. Invalid or unexpected sgi, bw or rgb(a) image format.");
    auto Refused = [&](Bytes B, const char *Name, const QString &Text) {
        TSGIGraphic G;
        try {
            LoadBytes(G, B);
            ADD_FAILURE() << Name << " loaded";
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message(), Text) << Name;
        }
    };
    Bytes B = MakeSgi(S, false);
    B[0] = 0;
    Refused(B, "bad magic", Format);
    B = MakeSgi(S, false);
    B[11] = 0;  // no channels
    Refused(B, "no channels", Format);
    B = MakeSgi(S, false);
    B[3] = 3;
    Refused(B, "3 bytes per channel",
            QStringLiteral("Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."));
    B = MakeSgi(S, false);
    B[6] = B[7] = B[8] = B[9] = 0xFF;  // 65535 x 65535 pixels, refused before allocation
    Refused(B, "too large", Format);
    B = MakeSgi(S, true);
    B[512] = 0x7F;  // first row offset far beyond the file
    Refused(B, "offset beyond the file", QStringLiteral("Stream read error"));
    B = MakeSgi(S, true);
    B[512 + 9 * 4] = 0x7F;  // first row length beyond the file
    Refused(B, "length beyond the file", QStringLiteral("Stream read error"));
    B = MakeSgi(S, true);
    B[6] = 0x10;  // width 4102, height 3: a huge offset table the file does not hold
    B[10] = 0x00;
    B[11] = 0xFF;
    Refused(B, "tables beyond the file", QStringLiteral("Stream read error"));
}

// Every prefix of a file, and files with random bytes after a valid header,
// either load or raise one of the reader's errors (the sanitizer build
// catches any access outside the buffers).
TEST(SgiReader, SurvivesTruncatedAndGarbageFiles)
{
    for (bool Rle : {false, true}) {
        const Bytes File = MakeSgi(PatternSamples(9, 4, 4, 16, 3), Rle);
        for (size_t N = 0; N < File.size(); N += (N < 600 ? 1 : 7)) {
            TSGIGraphic G;
            try {
                LoadBytes(G, Bytes(File.begin(), File.begin() + N));
            } catch (const Exception &) {
            }
        }
    }
    uint32_t R = 12345;
    for (int Round = 0; Round < 300; ++Round) {
        Bytes File = MakeSgi(PatternSamples(5, 3, 1 + Round % 4, Round % 2 ? 16 : 8, Round), Round % 3 != 0);
        for (size_t I = 4; I < File.size(); ++I) {
            R = R * 1103515245u + 12345u;
            if ((R >> 16) % 8 == 0)
                File[I] = uint8_t(R >> 8);
        }
        TSGIGraphic G;
        try {
            LoadBytes(G, File);
        } catch (const Exception &) {
        }
    }
}

TEST(SgiReader, LoadsThroughThePictureClassByExtension)
{
    RegisterRareGraphics();
    QTemporaryDir Dir;
    const TSamples S = PatternSamples(10, 6, 3, 8, 4);
    const QString Name = Dir.filePath(QStringLiteral("photo.RGB"));
    WriteFile(Name, MakeSgi(S, true));
    TPicture P;
    P.LoadFromFile(Name);
    auto *G = dynamic_cast<TSGIGraphic *>(P.Graphic());
    ASSERT_NE(G, nullptr);
    ExpectPicture(*G, S);
    // A copy keeps the reader's class and properties.
    TPicture Copy;
    Copy.Assign(P);
    auto *C = dynamic_cast<TSGIGraphic *>(Copy.Graphic());
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Properties().PixelWidth, 10u);
    ExpectPicture(*C, S);
    // A file the reader cannot read raises, and the picture keeps what it had.
    const QString Bad = Dir.filePath(QStringLiteral("bad.sgi"));
    WriteFile(Bad, Bytes(600, 0));
    EXPECT_THROW(P.LoadFromFile(Bad), EInvalidGraphic);
    EXPECT_EQ(P.Graphic(), G);
    UnregisterRareGraphics();
}

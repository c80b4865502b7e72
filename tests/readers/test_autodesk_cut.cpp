// Autodesk cel and Dr. Halo readers, over files made by small writers of
// their layouts.
#include "readers/RareFormats.h"
#include "readers/SimpleReaders.h"
#include "test_readers_support.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace readertest;

namespace {

// Cel file: magic, 30-byte header, 6-bit palette, rows of indexes.
Bytes MakeCel(int Width, int Height, const Bytes &Pixels, uint8_t Depth = 8, uint8_t Compression = 0)
{
    Bytes B;
    Put16LE(B, 0x9119);
    Put16LE(B, uint16_t(Width));
    Put16LE(B, uint16_t(Height));
    B.insert(B.end(), 4, 0);  // position
    B.push_back(Depth);
    B.push_back(Compression);
    B.insert(B.end(), 20, 0);
    for (int I = 0; I < 256; ++I) {
        B.push_back(uint8_t(I % 64));
        B.push_back(uint8_t(63 - I % 64));
        B.push_back(uint8_t(I / 4));
    }
    B.insert(B.end(), Pixels.begin(), Pixels.end());
    return B;
}

// Dr. Halo row: 2-byte length, runs (repeat of 3 or more, else literal), zero.
Bytes CutRow(const Bytes &Row)
{
    Bytes Runs;
    for (const TRun &R : SplitRuns(std::vector<uint16_t>(Row.begin(), Row.end()))) {
        Runs.push_back(uint8_t(R.Repeat ? 0x80 | R.Length : R.Length));
        Runs.insert(Runs.end(), Row.begin() + long(R.Start), Row.begin() + long(R.Start + (R.Repeat ? 1 : R.Length)));
    }
    Runs.push_back(0);
    Bytes Out;
    Put16LE(Out, uint16_t(Runs.size()));
    Out.insert(Out.end(), Runs.begin(), Runs.end());
    return Out;
}

Bytes Pattern(int Width, int Height)
{
    Bytes P(size_t(Width) * Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            P[size_t(Y) * Width + X] = X < Width / 2 ? uint8_t(Y * 7) : uint8_t(X * 13 + Y * 5);
    return P;
}

Bytes MakeCut(int Width, int Height, const Bytes &Pixels)
{
    Bytes B;
    Put16LE(B, uint16_t(Width));
    Put16LE(B, uint16_t(Height));
    Put16LE(B, 0);
    for (int Y = 0; Y < Height; ++Y) {
        const Bytes Row = CutRow(Bytes(Pixels.begin() + long(Y) * Width, Pixels.begin() + long(Y + 1) * Width));
        B.insert(B.end(), Row.begin(), Row.end());
    }
    return B;
}

// Palette file: 40-byte header with the highest index at 12, entries of three
// 16-bit values that never cross a 512-byte block.
Bytes MakePal(int Count)
{
    Bytes B(40, 0);
    B[12] = uint8_t(Count - 1);
    B[13] = uint8_t((Count - 1) >> 8);
    size_t Offset = 40;
    for (int I = 0; I < Count; ++I) {
        if (Offset > 506) {
            B.resize((B.size() + 511) / 512 * 512, 0xEE);
            Offset = 0;
        }
        Put16LE(B, uint16_t(0xAB00 | (I & 0xFF)));  // only the low bytes count
        Put16LE(B, uint16_t(255 - (I & 0xFF)));
        Put16LE(B, uint16_t(I / 2));
        Offset += 6;
    }
    return B;
}

void ExpectRows(TBitmap &G, int Width, int Height, const Bytes &Pixels)
{
    ASSERT_EQ(G.PixelFormat(), pf8bit);
    ASSERT_EQ(G.Width(), Width);
    ASSERT_EQ(G.Height(), Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            ASSERT_EQ(G.ScanLine(Y)[X], Pixels[size_t(Y) * Width + X]) << X << "," << Y;
}

}  // namespace

TEST(AutodeskReader, ReadsRowsTopFirstWithTheScaledPalette)
{
    const Bytes P = Pattern(13, 5);
    TAutodeskGraphic G;
    LoadBytes(G, MakeCel(13, 5, P));
    ExpectRows(G, 13, 5, P);
    const std::vector<TColor> Pal = G.Palette();
    ASSERT_EQ(Pal.size(), 256u);
    EXPECT_EQ(Pal[0], RGB(0, 252, 0));     // 63 becomes 252
    EXPECT_EQ(Pal[65], RGB(4, 248, 64));
    EXPECT_EQ(G.Properties().Scheme, scIndexed);
}

TEST(AutodeskReader, ShortFileLeavesTheLastRowsBlack)
{
    const Bytes P = Pattern(8, 4);
    Bytes File = MakeCel(8, 4, P);
    File.resize(File.size() - 12);  // one and a half rows missing
    TAutodeskGraphic G;
    LoadBytes(G, File);
    Bytes Want = P;
    std::fill(Want.begin() + 20, Want.end(), 0);
    ExpectRows(G, 8, 4, Want);
}

TEST(AutodeskReader, RecognisesAndRefusesHeaders)
{
    const Bytes Good = MakeCel(4, 2, Pattern(4, 2));
    auto Can = [](const Bytes &B) {
        TCustomMemoryStream S(B.data(), int64_t(B.size()));
        const bool R = TAutodeskGraphic().CanLoadStream(S);
        EXPECT_EQ(S.GetPosition(), 0);
        return R;
    };
    EXPECT_TRUE(Can(Good));
    EXPECT_FALSE(Can(MakeCel(4, 2, {}, 4)));     // depth 4
    EXPECT_FALSE(Can(MakeCel(4, 2, {}, 8, 1)));  // compressed
    EXPECT_FALSE(Can(Bytes(Good.begin(), Good.begin() + 32)));

    const QString Format = QStringLiteral("Cannot load image. Invalid or unexpected Autodesk image format.");
    Bytes Bad = Good;
    Bad[0] = 0x18;
    TAutodeskGraphic G;
    try {
        LoadBytes(G, Bad);
        ADD_FAILURE() << "bad magic loaded";
    } catch (const EInvalidGraphic &E) {
        EXPECT_EQ(E.Message(), Format);
    }
    try {
        LoadBytes(G, MakeCel(65535, 65535, {}));
        ADD_FAILURE() << "oversized picture loaded";
    } catch (const EInvalidGraphic &E) {
        EXPECT_EQ(E.Message(), Format);
    }
    EXPECT_THROW(LoadBytes(G, Bytes(Good.begin(), Good.begin() + 100)), EReadError);  // palette cut short
}

TEST(CutReader, ReadsRowsWithThePaletteFileBesideIt)
{
    QTemporaryDir Dir;
    const Bytes P = Pattern(300, 6);
    WriteFile(Dir.filePath(QStringLiteral("pic.cut")), MakeCut(300, 6, P));
    WriteFile(Dir.filePath(QStringLiteral("pic.pal")), MakePal(200));  // crosses two block boundaries
    TCUTGraphic G;
    G.LoadFromFile(Dir.filePath(QStringLiteral("pic.cut")));
    ExpectRows(G, 300, 6, P);
    const std::vector<TColor> Pal = G.Palette();
    ASSERT_EQ(Pal.size(), 200u);
    for (int I : {0, 77, 78, 162, 163, 199})
        EXPECT_EQ(Pal[I], RGB(I, 255 - I, I / 2)) << I;
    EXPECT_TRUE(G.PaletteFileName.isEmpty());

    // More than 256 entries: the first 256.
    WriteFile(Dir.filePath(QStringLiteral("pic.pal")), MakePal(300));
    G.LoadFromFile(Dir.filePath(QStringLiteral("pic.cut")));
    EXPECT_EQ(G.Palette().size(), 256u);
    EXPECT_EQ(G.Palette()[255], RGB(255, 0, 127));
}

TEST(CutReader, WithoutPaletteFileIsGrey)
{
    QTemporaryDir Dir;
    const Bytes P = Pattern(9, 3);
    const Bytes File = MakeCut(9, 3, P);
    WriteFile(Dir.filePath(QStringLiteral("a.cut")), File);
    WriteFile(Dir.filePath(QStringLiteral("b.cut")), File);
    WriteFile(Dir.filePath(QStringLiteral("b.pal")), MakePal(16));
    TCUTGraphic G;
    G.LoadFromFile(Dir.filePath(QStringLiteral("a.cut")));
    ExpectRows(G, 9, 3, P);
    ASSERT_EQ(G.Palette().size(), 256u);
    EXPECT_EQ(G.Palette()[77], RGB(77, 77, 77));
    // From a stream, also right after a load that had a palette file.
    G.LoadFromFile(Dir.filePath(QStringLiteral("b.cut")));
    EXPECT_EQ(G.Palette().size(), 16u);
    LoadBytes(G, File);
    ExpectRows(G, 9, 3, P);
    EXPECT_EQ(G.Palette()[200], RGB(200, 200, 200));
}

TEST(CutReader, OverlongAndTruncatedRows)
{
    // A row with runs past its width is cut, and the next row still starts
    // after the first row's zero byte.
    Bytes File;
    Put16LE(File, 4);
    Put16LE(File, 2);
    Put16LE(File, 0);
    const Bytes Rows[] = {{5, 0, 0x88, 7, 3, 1, 2, 3, 0}, {4, 0, 0x84, 9, 0}};
    for (const Bytes &R : Rows)
        File.insert(File.end(), R.begin(), R.end());
    TCUTGraphic G;
    LoadBytes(G, File);
    ExpectRows(G, 4, 2, {7, 7, 7, 7, 9, 9, 9, 9});

    const Bytes Good = MakeCut(20, 5, Pattern(20, 5));
    for (size_t N = 0; N < Good.size(); ++N) {
        TCUTGraphic T;
        try {
            LoadBytes(T, Bytes(Good.begin(), Good.begin() + long(N)));
        } catch (const EReadError &) {
            EXPECT_LT(N, 4u);  // only the size itself must be there
        }
    }
    TCustomMemoryStream S(Good.data(), int64_t(Good.size()));
    EXPECT_FALSE(TCUTGraphic().CanLoadStream(S));  // known by its extension only
}

TEST(SimpleReaders, LoadThroughThePictureClassByExtension)
{
    RegisterRareGraphics();
    QTemporaryDir Dir;
    const Bytes P = Pattern(6, 4);
    WriteFile(Dir.filePath(QStringLiteral("x.cel")), MakeCel(6, 4, P));
    WriteFile(Dir.filePath(QStringLiteral("x.PIC")), MakeCel(6, 4, P));
    WriteFile(Dir.filePath(QStringLiteral("x.cut")), MakeCut(6, 4, P));
    for (const char *Name : {"x.cel", "x.PIC", "x.cut"}) {
        TPicture Pic;
        Pic.LoadFromFile(Dir.filePath(QString::fromLatin1(Name)));
        auto *B = dynamic_cast<TRareGraphic *>(Pic.Graphic());
        ASSERT_NE(B, nullptr) << Name;
        ExpectRows(*B, 6, 4, P);
    }
    UnregisterRareGraphics();
}

// Random bytes over valid files: every load ends in a picture or one of the
// readers' errors (the sanitizer build catches accesses outside the buffers).
TEST(SimpleReaders, SurviveGarbage)
{
    const Bytes Cel = MakeCel(17, 6, Pattern(17, 6)), Cut = MakeCut(17, 6, Pattern(17, 6));
    uint32_t R = 99;
    for (int Round = 0; Round < 400; ++Round) {
        Bytes A = Cel, B = Cut;
        for (Bytes *F : {&A, &B})
            for (size_t I = 0; I < F->size(); ++I) {
                R = R * 1103515245u + 12345u;
                if ((R >> 16) % 6 == 0 && (F == &B || I >= 2))
                    (*F)[I] = uint8_t(R >> 8);
            }
        A[3] = A[5] = 0;  // sizes below 256, so every round loads quickly
        B[1] = B[3] = 0;
        TAutodeskGraphic G;
        TCUTGraphic C;
        try {
            LoadBytes(G, A);
        } catch (const Exception &) {
        }
        EXPECT_NO_THROW(LoadBytes(C, B));
    }
}

// TPngPicture with platform bitmaps: building from a bitmap, giving the picture to a bitmap,
// drawing with each kind of transparency, resizing, pixel access, clipboard and registration.
#include "test_png_support.h"
#include "../common/AllocWatch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSize>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

using namespace pngtest;

namespace {

Bytes ChunkData(const Bytes &File, const std::string &Name)
{
    for (const TFileChunk &C : SplitChunks(File))
        if (C.Name == Name)
            return C.Data;
    return {};
}

void FillRandom(TBitmap &Bitmap, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *Row = Bitmap.ScanLine(Y);
        for (int I = 0; I < Bitmap.ScanLineSize(); ++I)
            Row[I] = uint8_t(Rng());
    }
}

TColor BitmapPixel(TBitmap &Bitmap, int X, int Y)
{
    const uint8_t *P = Bitmap.ScanLine(Y);
    switch (Bitmap.PixelFormat()) {
    case pf24bit: return RGB(P[3 * X + 2], P[3 * X + 1], P[3 * X]);
    case pf32bit: return RGB(P[4 * X + 2], P[4 * X + 1], P[4 * X]);
    case pf8bit: return Bitmap.Palette()[P[X]];
    case pf4bit: return Bitmap.Palette()[(X & 1) ? P[X / 2] & 15 : P[X / 2] >> 4];
    case pf1bit: return Bitmap.Palette()[(P[X / 8] >> (7 - X % 8)) & 1];
    default: return -1;
    }
}

void Solid32(TBitmap &B, int W, int H, TColor Color)
{
    B.Assign(nullptr);
    B.SetPixelFormat(pf32bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            uint8_t *P = B.ScanLine(Y) + 4 * X;
            P[0] = uint8_t(GetBValue(Color));
            P[1] = uint8_t(GetGValue(Color));
            P[2] = uint8_t(GetRValue(Color));
            P[3] = 255;
        }
}

int Blend(int S, int T, int A) { return (S * A + T * (255 - A) + 255) >> 8; }

} // namespace

TEST(PngBitmap, TwentyFourBitBitmapSavesAsColour)
{
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(13, 6);
    FillRandom(Bitmap, 1);
    TPngPicture Picture;
    Picture.Assign(Bitmap);
    const Bytes File = Save(Picture);
    EXPECT_EQ(ChunkNames(File), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const TSamples Back = LibpngDecode(File);
    EXPECT_EQ(Back.ColorType, 2);
    EXPECT_EQ(Back.Depth, 8);
    for (int Y = 0; Y < 6; ++Y)
        for (int X = 0; X < 13; ++X) {
            const TColor C = BitmapPixel(Bitmap, X, Y);
            ASSERT_EQ(RGB(Back.At(X, Y, 0), Back.At(X, Y, 1), Back.At(X, Y, 2)), C);
        }
}

TEST(PngBitmap, TransparentPaletteBitmapGetsTrns)
{
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf8bit);
    Bitmap.SetSize(9, 4);
    FillRandom(Bitmap, 2);
    const TColor Key = Bitmap.Palette()[40];
    Bitmap.SetTransparentColor(Key);
    Bitmap.SetTransparent(true);
    TPngPicture Picture;
    Picture.Assign(Bitmap);
    EXPECT_EQ(Picture.TransparencyKind(), ptmBit);
    const Bytes File = Save(Picture);
    EXPECT_EQ(ChunkNames(File), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    EXPECT_EQ(ChunkData(File, "PLTE").size(), 768u);
    const TSamples Back = LibpngDecode(File);
    // Entries before the key's first appearance opaque, the key transparent, the data ends there.
    int First = 0;
    while (Bitmap.Palette()[size_t(First)] != Key)
        ++First;
    Bytes Want(size_t(First) + 1, 255);
    Want.back() = 0;
    EXPECT_EQ(Back.Trns, Want);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 9; ++X)
            ASSERT_EQ(Back.At(X, Y, 0), Bitmap.ScanLine(Y)[X]);
    for (int I = 0; I < 256; ++I) {
        const TColor C = Bitmap.Palette()[size_t(I)];
        EXPECT_EQ(RGB(Back.Palette[size_t(I)][0], Back.Palette[size_t(I)][1], Back.Palette[size_t(I)][2]), C);
    }
}

TEST(PngBitmap, TransparentColourBitmapWritesItsKey)
{
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(3, 3);
    FillRandom(Bitmap, 3);
    Bitmap.SetTransparentColor(RGB(1, 2, 3));
    Bitmap.SetTransparent(true);
    TPngPicture Picture;
    Picture.Assign(Bitmap);
    EXPECT_EQ(Picture.KeyColor(), RGB(1, 2, 3));
    EXPECT_EQ(LibpngDecode(Save(Picture)).Trns, (Bytes{0, 1, 0, 2, 0, 3}));
}

TEST(PngBitmap, SmallAndHighColourBitmaps)
{
    struct TCase {
        TPixelFormat Format;
        int ColorType, Depth;
    } Cases[] = {{pf1bit, 3, 1}, {pf4bit, 3, 4}, {pf16bit, 2, 8}, {pf32bit, 2, 8}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(int(C.Format));
        TBitmap Bitmap;
        Bitmap.SetPixelFormat(C.Format);
        Bitmap.SetSize(11, 3);
        FillRandom(Bitmap, 4);
        TPngPicture Picture;
        Picture.Assign(Bitmap);
        const TSamples Back = LibpngDecode(Save(Picture));
        EXPECT_EQ(Back.ColorType, C.ColorType);
        EXPECT_EQ(Back.Depth, C.Depth);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 11; ++X) {
                TColor Got;
                if (Back.ColorType == 3) {
                    const auto &E = Back.Palette[Back.At(X, Y, 0)];
                    Got = RGB(E[0], E[1], E[2]);
                } else {
                    Got = RGB(Back.At(X, Y, 0), Back.At(X, Y, 1), Back.At(X, Y, 2));
                }
                ASSERT_EQ(Got, Bitmap.Canvas().Pixels(X, Y)) << X << "," << Y;
            }
    }
}

TEST(PngBitmap, PictureToBitmapFormats)
{
    struct TCase {
        int ColorType, Depth;
        Bytes Trns;
        TPixelFormat Format;
    } Cases[] = {
        {0, 1, {}, pf1bit}, {0, 2, {}, pf4bit},  {0, 4, {}, pf4bit},  {0, 8, {}, pf24bit}, {0, 16, {}, pf24bit},
        {3, 1, {}, pf1bit}, {3, 2, {}, pf4bit},  {3, 4, {}, pf4bit},  {3, 8, {}, pf8bit},  {2, 8, {}, pf24bit},
        {2, 16, {}, pf24bit}, {3, 8, {255, 0}, pf8bit}, {0, 8, {0, 9}, pf24bit},
    };
    unsigned Seed = 1;
    for (const TCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << "type " << C.ColorType << " depth " << C.Depth);
        TSamples S = RandomSamples(C.ColorType, C.Depth, 10, 7, 0, Seed++);
        S.Trns = C.Trns;
        TPngPicture Picture;
        Load(Picture, LibpngEncode(S));
        TBitmap Bitmap;
        Bitmap.Assign(Picture);
        EXPECT_EQ(Bitmap.PixelFormat(), C.Format);
        ASSERT_EQ(Bitmap.Width(), 10);
        ASSERT_EQ(Bitmap.Height(), 7);
        for (int Y = 0; Y < 7; ++Y)
            for (int X = 0; X < 10; ++X)
                ASSERT_EQ(BitmapPixel(Bitmap, X, Y), Picture.PixelAt(X, Y)) << X << "," << Y;
        EXPECT_EQ(Bitmap.Transparent(), !C.Trns.empty());
        if (!C.Trns.empty()) {
            EXPECT_EQ(Bitmap.TransparentColor(), Picture.KeyColor());
        }
    }
}

TEST(PngBitmap, PartialTransparencyBlendsOverTheBitmap)
{
    TSamples S = RandomSamples(6, 8, 5, 4, 0, 7);
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    TBitmap Bitmap;
    Bitmap.Assign(Picture);
    EXPECT_EQ(Bitmap.PixelFormat(), pf24bit);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 5; ++X) {
            const int A = S.At(X, Y, 3);
            // A new bitmap is white: see-through pixels land on white, never black.
            const TColor Want = A == 0 ? clWhite
                                : A == 255 ? RGB(S.At(X, Y, 0), S.At(X, Y, 1), S.At(X, Y, 2))
                                           : RGB(Blend(S.At(X, Y, 0), 255, A), Blend(S.At(X, Y, 1), 255, A),
                                                 Blend(S.At(X, Y, 2), 255, A));
            ASSERT_EQ(BitmapPixel(Bitmap, X, Y), Want) << X << "," << Y;
        }
}

// Rows straight into a bitmap make what the picture given to a bitmap and flattened makes:
// over white, key-coloured pixels white, 24 bits; averaged blocks with a box; nothing once
// cancelled. Interlaced files come pass by pass to the same result.
TEST(PngBitmap, RowsIntoABitmapMatchThePictureFlattened)
{
    QDir Dir(QStringLiteral(OVIX_TESTDATA_DIR "/png/pngsuite"));
    const QStringList Files = Dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(Files.isEmpty());
    int Compared = 0, Interlaced = 0;
    for (const QString &Name : Files) {
        SCOPED_TRACE(Name.toStdString());
        const QByteArray Data = [&] {
            QFile F(Dir.filePath(Name));
            return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
        }();
        TBitmap Classic;
        try {
            TPngPicture Picture;
            TCustomMemoryStream In(Data.constData(), Data.size());
            Picture.LoadFromStream(In);
            Classic.Assign(Picture);
            if (Classic.Transparent() && Classic.TransparentMode() == tmFixed) {
                const TColor Key = Classic.TransparentColor();
                Classic.SetPixelFormat(pf24bit);
                for (int Y = 0; Y < Classic.Height(); ++Y)
                    for (int X = 0; X < Classic.Width(); ++X) {
                        uint8_t *P = Classic.ScanLine(Y) + 3 * X;
                        if (RGB(P[2], P[1], P[0]) == Key)
                            P[0] = P[1] = P[2] = 255;
                    }
            }
            Classic.SetPixelFormat(pf24bit);
        } catch (const Exception &) {
            continue; // damaged on purpose
        }
        TPngPicture Rows;
        TBitmap Direct;
        TCustomMemoryStream In(Data.constData(), Data.size());
        if (Data.size() > 28 && Data[28] == 1)
            ++Interlaced;
        ASSERT_TRUE(Rows.LoadToBitmap(In, Direct));
        EXPECT_EQ(Rows.Width(), Classic.Width());
        ASSERT_EQ(Direct.PixelFormat(), pf24bit);
        ASSERT_EQ(QSize(Direct.Width(), Direct.Height()), QSize(Classic.Width(), Classic.Height()));
        for (int Y = 0; Y < Direct.Height(); ++Y)
            ASSERT_EQ(std::memcmp(Direct.ScanLine(Y), Classic.ScanLine(Y), size_t(Direct.Width()) * 3), 0) << Y;
        ++Compared;

        // A 10 x 10 box: blocks of 3 x 3 (2 x 3, 3 x 2 and 2 x 2 at the edges), rounded means.
        TPngPicture Boxed;
        TBitmap Small;
        TCustomMemoryStream Again(Data.constData(), Data.size());
        ASSERT_TRUE(Boxed.LoadToBitmap(Again, Small, 10, 10));
        ASSERT_EQ(QSize(Small.Width(), Small.Height()), QSize(11, 11));
        for (int OY = 0; OY < 11; ++OY)
            for (int OX = 0; OX < 11; ++OX)
                for (int C = 0; C < 3; ++C) {
                    int Sum = 0, N = 0;
                    for (int Y = OY * 3; Y < std::min(32, OY * 3 + 3); ++Y)
                        for (int X = OX * 3; X < std::min(32, OX * 3 + 3); ++X, ++N)
                            Sum += Classic.ScanLine(Y)[3 * X + C];
                    ASSERT_EQ(Small.ScanLine(OY)[3 * OX + C], (Sum + N / 2) / N) << OX << "," << OY;
                }
    }
    EXPECT_GT(Compared, 20);
    EXPECT_GT(Interlaced, 10);

    // Cancelled before the first row: nothing is kept.
    const QByteArray Data = [&] {
        QFile F(Dir.filePath(QStringLiteral("basn2c08.png")));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }();
    std::atomic<bool> Cancel{true};
    TPngPicture Picture;
    TBitmap B;
    TCustomMemoryStream In(Data.constData(), Data.size());
    EXPECT_FALSE(Picture.LoadToBitmap(In, B, 0, 0, &Cancel));
    EXPECT_TRUE(B.Empty());
}

// An interlaced picture shrunk for a box is the same as the same picture stored
// plainly and shrunk, and only the reduced copy is ever made: no allocation near the
// whole picture's size. Cut short, what never came shows as zero samples, as the
// picture class shows it.
TEST(PngBitmap, InterlacedRowsShrinkPassByPass)
{
    struct TCase {
        int ColorType, Depth;
    } const Cases[] = {{2, 8}, {6, 8}, {3, 4}, {0, 16}, {4, 8}};
    unsigned Seed = 40;
    for (const TCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << "type " << C.ColorType << " depth " << C.Depth);
        TSamples S = RandomSamples(C.ColorType, C.Depth, 601, 397, 0, Seed++);
        const Bytes Plain = LibpngEncode(S);
        S.Interlace = 1;
        const Bytes Laced = LibpngEncode(S);
        for (const QSize Box : {QSize(100, 100), QSize(0, 0), QSize(7, 500)}) {
            SCOPED_TRACE(testing::Message() << "box " << Box.width() << "x" << Box.height());
            TBitmap Want, Got;
            {
                TPngPicture P;
                TCustomMemoryStream In(Plain.data(), int64_t(Plain.size()));
                ASSERT_TRUE(P.LoadToBitmap(In, Want, Box.width(), Box.height()));
            }
            TPngPicture P;
            TCustomMemoryStream In(Laced.data(), int64_t(Laced.size()));
            bool Ok = false;
            const size_t Largest =
                LargestAllocation([&] { Ok = P.LoadToBitmap(In, Got, Box.width(), Box.height()); });
            ASSERT_TRUE(Ok);
            ASSERT_EQ(QSize(Got.Width(), Got.Height()), QSize(Want.Width(), Want.Height()));
            for (int Y = 0; Y < Got.Height(); ++Y)
                ASSERT_EQ(std::memcmp(Got.ScanLine(Y), Want.ScanLine(Y), size_t(Got.Width()) * 3), 0) << Y;
            // Shrunk, the largest block is far below the whole picture's 601 x 397 x 3.
            if (Box.width() == 100) {
                EXPECT_LT(Largest, size_t(601) * 397);
            }
        }
    }

    // Cut in the last pass: the rows that came, the rest zero samples, as the
    // picture class gives it flattened.
    TSamples S = RandomSamples(2, 8, 64, 48, 1, 77);
    S.IdatSize = 512;
    Bytes Laced = LibpngEncode(S);
    Laced.resize(Laced.size() * 2 / 3);
    TBitmap Classic;
    {
        TPngPicture Picture;
        TCustomMemoryStream In(Laced.data(), int64_t(Laced.size()));
        try {
            Picture.LoadFromStream(In);
        } catch (const Exception &) {
        }
        Classic.Assign(Picture);
        Classic.SetPixelFormat(pf24bit);
    }
    ASSERT_EQ(Classic.Width(), 64);
    for (const int Box : {0, 16}) {
        TPngPicture Rows;
        TBitmap Got;
        TCustomMemoryStream In(Laced.data(), int64_t(Laced.size()));
        try {
            Rows.LoadToBitmap(In, Got, Box, Box);
        } catch (const Exception &) {
        }
        const int F = Box ? 4 : 1;
        ASSERT_EQ(Got.Width(), 64 / F);
        for (int OY = 0; OY < Got.Height(); ++OY)
            for (int OX = 0; OX < Got.Width(); ++OX)
                for (int Ch = 0; Ch < 3; ++Ch) {
                    int Sum = 0;
                    for (int Y = OY * F; Y < OY * F + F; ++Y)
                        for (int X = OX * F; X < OX * F + F; ++X)
                            Sum += Classic.ScanLine(Y)[3 * X + Ch];
                    ASSERT_EQ(Got.ScanLine(OY)[3 * OX + Ch], (Sum + F * F / 2) / (F * F)) << OX << "," << OY;
                }
    }
}

// Big pictures are inflated on one thread and unfiltered and placed on another:
// the same rows as the picture class reads one by one, whole, shrunk and cut short.
TEST(PngBitmap, BigPicturesReadBesideTheInflating)
{
    struct TCase {
        int ColorType, Width, Height;
    } const Cases[] = {{2, 1400, 1100}, {6, 1100, 1000}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << "type " << C.ColorType);
        TSamples S = RandomSamples(C.ColorType, 8, C.Width, C.Height, 0, 91);
        S.IdatSize = 65536;
        const Bytes Whole = LibpngEncode(S);
        Bytes Cut = Whole;
        Cut.resize(Cut.size() * 3 / 5);
        for (const Bytes *File : {static_cast<const Bytes *>(&Whole), static_cast<const Bytes *>(&Cut)}) {
            const bool IsCut = File == &Cut;
            SCOPED_TRACE(IsCut ? "cut" : "whole");
            TBitmap Classic;
            {
                TPngPicture Picture;
                TCustomMemoryStream In(File->data(), int64_t(File->size()));
                try {
                    Picture.LoadFromStream(In);
                } catch (const Exception &) {
                }
                Classic.Assign(Picture);
                Classic.SetPixelFormat(pf24bit);
            }
            ASSERT_EQ(QSize(Classic.Width(), Classic.Height()), QSize(C.Width, C.Height));
            // The rows that came: up to the first one of the missing rows' single value
            // (zero samples, white where alpha was zero).
            const int Missing = IsCut ? Classic.ScanLine(C.Height - 1)[0] : -1;
            int Came = 0;
            while (Came < C.Height && std::any_of(Classic.ScanLine(Came), Classic.ScanLine(Came) + C.Width * 3,
                                                  [Missing](uint8_t V) { return V != Missing; }))
                ++Came;
            ASSERT_EQ(Came == C.Height, !IsCut);
            ASSERT_GT(Came, C.Height / 3);
            for (const int Box : {0, 350}) {
                SCOPED_TRACE(testing::Message() << "box " << Box);
                TPngPicture Rows;
                TBitmap Got;
                TCustomMemoryStream In(File->data(), int64_t(File->size()));
                bool Ok = false;
                try {
                    Ok = Rows.LoadToBitmap(In, Got, Box, Box);
                } catch (const Exception &) {
                }
                EXPECT_TRUE(Ok || IsCut);
                const int F = Box ? std::max(C.Width, C.Height) / Box : 1;
                ASSERT_EQ(QSize(Got.Width(), Got.Height()), QSize((C.Width + F - 1) / F, (C.Height + F - 1) / F));
                for (int OY = 0; OY < Came / F; ++OY)
                    for (int OX = 0; OX < C.Width / F; ++OX)
                        for (int Ch = 0; Ch < 3; ++Ch) {
                            int Sum = 0;
                            for (int Y = OY * F; Y < OY * F + F; ++Y)
                                for (int X = OX * F; X < OX * F + F; ++X)
                                    Sum += Classic.ScanLine(Y)[3 * X + Ch];
                            ASSERT_EQ(Got.ScanLine(OY)[3 * OX + Ch], (Sum + F * F / 2) / (F * F))
                                << OX << "," << OY;
                        }
            }
        }
    }
}

// 16-bit rows read into a bitmap have only their high bytes unfiltered: under every
// filter, on the row by row route and the one beside the inflating (a big picture), the
// bitmap is what the whole decode, low bytes and all, gives.
TEST(PngBitmap, SixteenBitRowsUnderEveryFilter)
{
    struct TCase {
        int ColorType, Width, Height;
    } const Cases[] = {{0, 40, 30}, {2, 40, 30}, {4, 40, 30}, {6, 40, 30}, {2, 900, 800}};
    for (const TCase &C : Cases) {
        TSamples S = RandomSamples(C.ColorType, 16, C.Width, C.Height, 0, 5);
        // Smooth with some noise, so that every filter leaves other bytes than the samples.
        std::mt19937 Rng(9);
        for (int Y = 0; Y < C.Height; ++Y)
            for (int X = 0; X < C.Width; ++X)
                for (int Ch = 0; Ch < S.Channels(); ++Ch)
                    S.At(X, Y, Ch) = uint16_t(X * 1200 + Y * 700 + Ch * 9000 + int(Rng() % 700));
        const Bytes Encoded = LibpngEncode(S);
        for (const TFilter F : {pfNone, pfSub, pfUp, pfAverage, pfPaeth}) {
            SCOPED_TRACE(testing::Message() << "type " << C.ColorType << ", " << C.Width << " wide, filter " << F);
            TPngPicture Source;
            TCustomMemoryStream In(Encoded.data(), int64_t(Encoded.size()));
            Source.LoadFromStream(In);
            Source.SetFilters({F});
            TMemoryStream Out;
            Source.SaveToStream(Out);
            const auto *M = static_cast<const uint8_t *>(Out.Memory());
            const Bytes File(M, M + Out.GetSize());

            TBitmap Classic;
            TPngPicture Whole;
            TCustomMemoryStream WholeIn(File.data(), int64_t(File.size()));
            Whole.LoadFromStream(WholeIn);
            Classic.Assign(Whole);
            Classic.SetPixelFormat(pf24bit);
            TPngPicture Rows;
            TBitmap Direct;
            TCustomMemoryStream RowsIn(File.data(), int64_t(File.size()));
            ASSERT_TRUE(Rows.LoadToBitmap(RowsIn, Direct));
            ASSERT_EQ(Direct.PixelFormat(), pf24bit);
            ASSERT_EQ(QSize(Direct.Width(), Direct.Height()), QSize(C.Width, C.Height));
            for (int Y = 0; Y < C.Height; ++Y)
                ASSERT_EQ(std::memcmp(Direct.ScanLine(Y), Classic.ScanLine(Y), size_t(C.Width) * 3), 0) << Y;
        }
    }
}

// Damaged or cut image data reads as zlib reads it, whatever inflates it first: the rows
// zlib gives are the rows shown, and the load fails where zlib fails before the last row.
// The data is checked by its chunks' CRCs, made right for each damage.
TEST(PngBitmap, DamagedAndCutImageDataReadAsZlibReadsThem)
{
    struct TPicture {
        int Width, Height, Interlace;
    } const Pictures[] = {{1400, 1100, 0}, {300, 200, 0}, {1400, 1100, 1}, {300, 200, 1}};
    enum TDamage { Cut, Flipped, Zeroed, BadCheck, BadWindow };
    unsigned Seed = 120;
    for (const TPicture &Pic : Pictures) {
        TSamples S = RandomSamples(2, 8, Pic.Width, Pic.Height, Pic.Interlace, Seed++);
        // Runs of one value give the encoder matches to make, not only literals.
        for (int Y = 0; Y < Pic.Height; ++Y)
            for (int X = 0; X < Pic.Width; ++X)
                if ((X / 7 + Y) % 3 == 0)
                    for (int C = 0; C < 3; ++C)
                        S.At(X, Y, C) = uint16_t(40 * C);
        const Bytes Whole = LibpngEncode(S);
        const TSamples Want = LibpngDecode(Whole);
        Bytes Data;
        std::vector<TFileChunk> Before, After;
        for (const TFileChunk &C : SplitChunks(Whole)) {
            if (C.Name == "IDAT")
                Data.insert(Data.end(), C.Data.begin(), C.Data.end());
            else
                (Data.empty() ? Before : After).push_back(C);
        }
        const int64_t RowBytes = int64_t(Pic.Width) * 3 + 1;
        // The image data's size: the rows of each pass with their filter bytes.
        int64_t RawSize = 0;
        for (int Pass = 0; Pass < (Pic.Interlace ? 7 : 1); ++Pass) {
            static const int X0[7] = {0, 4, 0, 2, 0, 1, 0}, Y0[7] = {0, 0, 4, 0, 2, 0, 1},
                             DX[7] = {8, 8, 4, 4, 2, 2, 1}, DY[7] = {8, 8, 8, 4, 4, 2, 2};
            const int Columns = Pic.Interlace ? (Pic.Width - X0[Pass] + DX[Pass] - 1) / DX[Pass] : Pic.Width;
            const int Rows = Pic.Interlace ? (Pic.Height - Y0[Pass] + DY[Pass] - 1) / DY[Pass] : Pic.Height;
            if (Columns > 0)
                RawSize += int64_t(Rows) * (int64_t(Columns) * 3 + 1);
        }
        for (const TDamage Damage : {Cut, Flipped, Zeroed, BadCheck, BadWindow}) {
            SCOPED_TRACE(testing::Message() << Pic.Width << "x" << Pic.Height << " interlace " << Pic.Interlace
                                            << " damage " << int(Damage));
            Bytes Held = Data;
            if (Damage == Flipped)
                Held[Held.size() * 2 / 5] ^= 0x5A;
            else if (Damage == Zeroed)
                std::fill(Held.begin() + ptrdiff_t(Held.size() / 2), Held.begin() + ptrdiff_t(Held.size() / 2 + 64), 0);
            else if (Damage == BadCheck)
                Held[Held.size() - 1] ^= 1;
            else if (Damage == BadWindow)
                Held[0] = 0x68, Held[1] = uint8_t(31 - (0x68 * 256) % 31); // a 16K window
            else
                Held.resize(Held.size() * 3 / 5);
            std::vector<TFileChunk> Chunks = Before;
            for (size_t At = 0; At < Held.size(); At += 8192)
                Chunks.push_back({"IDAT", Bytes(Held.begin() + ptrdiff_t(At),
                                                Held.begin() + ptrdiff_t(std::min(Held.size(), At + 8192)))});
            if (Damage != Cut)
                Chunks.insert(Chunks.end(), After.begin(), After.end());
            const Bytes File = JoinChunks(Chunks);

            // zlib on what the file holds, asked for the image data's size.
            z_stream Z{};
            ASSERT_EQ(inflateInit(&Z), Z_OK);
            Bytes Raw(static_cast<size_t>(RawSize));
            Z.next_in = Held.data();
            Z.avail_in = uInt(Held.size());
            Z.next_out = Raw.data();
            Z.avail_out = uInt(Raw.size());
            int Result = Z_OK;
            while (Result == Z_OK && Z.avail_in > 0 && Z.avail_out > 0)
                Result = inflate(&Z, Z_NO_FLUSH);
            const int64_t Produced = int64_t(Z.total_out);
            inflateEnd(&Z);
            const bool ZlibFailed = Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR;

            TPngPicture P;
            TBitmap Got;
            TCustomMemoryStream In(File.data(), int64_t(File.size()));
            bool Threw = false;
            try {
                P.LoadToBitmap(In, Got);
            } catch (const Exception &) {
                Threw = true;
            }
            EXPECT_EQ(Threw, ZlibFailed);
            if (Threw)
                continue;
            if (Pic.Interlace) {
                // The passes that came as the picture class reads them one row at a time.
                TBitmap Classic;
                TPngPicture Picture;
                TCustomMemoryStream Again(File.data(), int64_t(File.size()));
                try {
                    Picture.LoadFromStream(Again);
                } catch (const Exception &) {
                }
                Classic.Assign(Picture);
                Classic.SetPixelFormat(pf24bit);
                ASSERT_EQ(QSize(Classic.Width(), Classic.Height()), QSize(Got.Width(), Got.Height()));
                for (int Y = 0; Y < Got.Height(); ++Y)
                    ASSERT_EQ(std::memcmp(Got.ScanLine(Y), Classic.ScanLine(Y), size_t(Got.Width()) * 3), 0) << Y;
                EXPECT_EQ(Got.LoadFacts.Incomplete, Picture.LoadFacts.Incomplete);
                continue;
            }
            EXPECT_EQ(Got.LoadFacts.Incomplete, Produced < RawSize || Damage == Cut);
            ASSERT_EQ(QSize(Got.Width(), Got.Height()), QSize(Pic.Width, Pic.Height));
            const int Came = int(std::min<int64_t>(Produced, RawSize) / RowBytes);
            if (Damage == Cut)
                EXPECT_GT(Came, Pic.Height / 3);
            // The rows that came hold the picture where the data is whole.
            const int Whole0 = Damage == Flipped || Damage == Zeroed ? 0 : Came;
            for (int Y = 0; Y < Whole0; ++Y)
                for (int X = 0; X < Pic.Width; ++X)
                    for (int C = 0; C < 3; ++C)
                        ASSERT_EQ(Got.ScanLine(Y)[3 * X + 2 - C], Want.At(X, Y, C)) << X << "," << Y;
        }
    }
}

// The image data is inflated across its chunks' ends; wherever they fall, and however little
// the last chunk holds, the stream is checked chunk by chunk and the reading goes on after the
// last one: a text chunk behind the data is read, nothing is marked cut, and a bad CRC of any
// chunk fails the load, on the row by row road and the one beside the inflating.
TEST(PngBitmap, ImageDataJoinedAcrossChunksEndsWhereItsChunkDoes)
{
    const TSamples S = RandomSamples(2, 8, 1400, 1100, 0, 77);
    const Bytes Whole = LibpngEncode(S);
    Bytes Data;
    std::vector<TFileChunk> Before;
    for (const TFileChunk &C : SplitChunks(Whole))
        if (C.Name == "IDAT")
            Data.insert(Data.end(), C.Data.begin(), C.Data.end());
        else if (Data.empty())
            Before.push_back(C);
    const Bytes Text = {'N', 'o', 't', 'e', 0, 'a', 'f', 't', 'e', 'r'};
    // Chunk sizes, the last chunk holding only the last Tail bytes of the stream.
    struct TSplit {
        size_t Size, Tail;
    } const Splits[] = {{8192, 1}, {8192, 4}, {8192, 6}, {32768, 0}, {1000003, 2}, {Data.size(), 0}};
    for (const TSplit &Split : Splits) {
        SCOPED_TRACE(testing::Message() << "chunks of " << Split.Size << ", last " << Split.Tail);
        std::vector<TFileChunk> Chunks = Before;
        const size_t Body = Data.size() - Split.Tail;
        for (size_t At = 0; At < Body; At += Split.Size)
            Chunks.push_back({"IDAT", Bytes(Data.begin() + ptrdiff_t(At), Data.begin() + ptrdiff_t(std::min(Body, At + Split.Size)))});
        if (Split.Tail)
            Chunks.push_back({"IDAT", Bytes(Data.begin() + ptrdiff_t(Body), Data.end())});
        const size_t Idats = Chunks.size() - Before.size();
        Chunks.push_back({"tEXt", Text});
        Chunks.push_back({"IEND", {}});
        const Bytes File = JoinChunks(Chunks);

        TPngPicture Picture;
        TCustomMemoryStream In(File.data(), int64_t(File.size()));
        ASSERT_NO_THROW(Picture.LoadFromStream(In));
        ExpectSamePixels(Picture, S);
        EXPECT_FALSE(Picture.LoadFacts.Incomplete);
        const auto *Note = Picture.Chunks().ItemFromClass<TChunktEXt>();
        ASSERT_TRUE(Note);
        EXPECT_EQ(Note->Text, "after");
        TPngPicture Rows;
        TBitmap Got;
        TCustomMemoryStream RowsIn(File.data(), int64_t(File.size()));
        ASSERT_TRUE(Rows.LoadToBitmap(RowsIn, Got));
        EXPECT_FALSE(Got.LoadFacts.Incomplete);
        for (int Y = 0; Y < S.Height; Y += 97)
            for (int X = 0; X < S.Width; ++X)
                for (int C = 0; C < 3; ++C)
                    ASSERT_EQ(Got.ScanLine(Y)[3 * X + 2 - C], S.At(X, Y, C)) << X << "," << Y;

        // The first, a middle and the last IDAT chunk's CRC broken in turn.
        for (const size_t K : {size_t(0), Idats / 2, Idats - 1}) {
            SCOPED_TRACE(testing::Message() << "bad CRC in IDAT " << K);
            Bytes Bad = File;
            size_t At = 8;
            for (size_t J = 0; J < Before.size() + K; ++J)
                At += 12 + Chunks[J].Data.size();
            Bad[At + 8 + Chunks[Before.size() + K].Data.size()] ^= 0x01;
            TPngPicture BadPicture;
            TCustomMemoryStream BadIn(Bad.data(), int64_t(Bad.size()));
            EXPECT_THROW(BadPicture.LoadFromStream(BadIn), EPngInvalidCRC);
            TPngPicture BadRows;
            TCustomMemoryStream BadRowsIn(Bad.data(), int64_t(Bad.size()));
            EXPECT_THROW(BadRows.LoadToBitmap(BadRowsIn, Got), EPngInvalidCRC);
        }
    }
}

TEST(PngBitmap, DrawingStretchesAndBlends)
{
    const TColor Back = RGB(200, 100, 50);
    // Grey + alpha drawn at twice its size: each pixel covers 2 x 2 target pixels.
    TSamples S = RandomSamples(4, 8, 3, 2, 0, 8);
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    TBitmap Target;
    Solid32(Target, 8, 6, Back);
    Target.Canvas().StretchDraw(QRect(1, 1, 6, 4), Picture);
    for (int Y = 0; Y < 6; ++Y)
        for (int X = 0; X < 8; ++X) {
            TColor Want = Back;
            if (X >= 1 && X < 7 && Y >= 1 && Y < 5) {
                const int G = S.At((X - 1) / 2, (Y - 1) / 2, 0), A = S.At((X - 1) / 2, (Y - 1) / 2, 1);
                Want = RGB(Blend(G, 200, A), Blend(G, 100, A), Blend(G, 50, A));
            }
            ASSERT_EQ(BitmapPixel(Target, X, Y), Want) << X << "," << Y;
        }

    // Palette with partial transparency: alpha by index, 255 past the tRNS data.
    TSamples P = RandomSamples(3, 2, 4, 4, 0, 10);
    P.Trns = {0, 128};
    Load(Picture, LibpngEncode(P));
    Solid32(Target, 4, 4, Back);
    Target.Canvas().StretchDraw(QRect(0, 0, 4, 4), Picture);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 4; ++X) {
            const int I = P.At(X, Y, 0);
            const int A = I < 2 ? P.Trns[size_t(I)] : 255;
            const auto &E = P.Palette[size_t(I)];
            ASSERT_EQ(BitmapPixel(Target, X, Y), RGB(Blend(E[0], 200, A), Blend(E[1], 100, A), Blend(E[2], 50, A)));
        }

    // Bit transparency: key-coloured pixels let the target through; others cover it.
    TSamples K = RandomSamples(2, 8, 4, 3, 0, 12);
    K.At(1, 1, 0) = 9;
    K.At(1, 1, 1) = 8;
    K.At(1, 1, 2) = 7;
    K.Trns = {0, 9, 0, 8, 0, 7};
    Load(Picture, LibpngEncode(K));
    Solid32(Target, 4, 3, Back);
    Target.Canvas().StretchDraw(QRect(0, 0, 4, 3), Picture);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 4; ++X) {
            const TColor C = RGB(K.At(X, Y, 0), K.At(X, Y, 1), K.At(X, Y, 2));
            ASSERT_EQ(BitmapPixel(Target, X, Y), C == RGB(9, 8, 7) ? Back : C);
        }

    // Opaque: nearest-pixel stretch.
    TSamples O = RandomSamples(2, 8, 2, 2, 0, 13);
    Load(Picture, LibpngEncode(O));
    Solid32(Target, 6, 4, Back);
    Target.Canvas().StretchDraw(QRect(0, 0, 6, 4), Picture);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 6; ++X)
            ASSERT_EQ(BitmapPixel(Target, X, Y), RGB(O.At(X / 3, Y / 2, 0), O.At(X / 3, Y / 2, 1), O.At(X / 3, Y / 2, 2)));
}

TEST(PngBitmap, PaletteIndexWithoutEntryFailsPartialDrawing)
{
    TSamples P = RandomSamples(3, 8, 2, 1, 0, 3);
    P.Palette.resize(2);
    P.Trns = {128, 100};
    P.Values = {0, 0};
    // libpng will not write a palette shorter than an index: shorten it afterwards.
    auto Chunks = SplitChunks(LibpngEncode(P));
    for (auto &C : Chunks) {
        if (C.Name == "PLTE")
            C.Data.resize(3);
        if (C.Name == "IDAT")
            C.Data = Deflate({0, 0, 1});
    }
    TPngPicture Picture;
    Load(Picture, JoinChunks(Chunks));
    ASSERT_EQ(Picture.TransparencyKind(), ptmPartial);
    TBitmap Target;
    Solid32(Target, 2, 1, clWhite);
    EXPECT_THROW(Target.Canvas().StretchDraw(QRect(0, 0, 2, 1), Picture), EPngError);
}

TEST(PngBitmap, Resize)
{
    TSamples S = RandomSamples(6, 16, 4, 3, 0, 14);
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    EXPECT_THROW(Picture.SetWidth(0), EPNGInvalidNewSize);
    EXPECT_THROW(Picture.Resize(5, -1), EPNGInvalidNewSize);
    Picture.Resize(6, 5);
    EXPECT_EQ(Picture.Width(), 6);
    EXPECT_EQ(Picture.Height(), 5);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 6; ++X) {
            if (X < 4 && Y < 3) {
                for (int C = 0; C < 3; ++C)
                    ASSERT_EQ(OurSample(Picture, X, Y, C), S.At(X, Y, C));
                ASSERT_EQ(Picture.AlphaRowAddress(Y)[X], S.At(X, Y, 3) >> 8);
            } else {
                ASSERT_EQ(Picture.AlphaRowAddress(Y)[X], 255);
                ASSERT_EQ(Picture.PixelAt(X, Y), clBlack);
            }
        }
    Picture.SetHeight(2);
    Picture.SetWidth(3);
    const TSamples Back = LibpngDecode(Save(Picture));
    EXPECT_EQ(Back.Width, 3);
    EXPECT_EQ(Back.Height, 2);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(Back.At(X, Y, 1), S.At(X, Y, 1));

    TPngPicture Empty;
    EXPECT_THROW(Empty.SetWidth(3), EPNGHeaderNotPresent);
}

TEST(PngBitmap, PixelAccess)
{
    TSamples S = RandomSamples(3, 4, 5, 5, 0, 15);
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    const auto &E = S.Palette[S.At(2, 3, 0)];
    EXPECT_EQ(Picture.PixelAt(2, 3), RGB(E[0], E[1], E[2]));
    EXPECT_EQ(Picture.PixelAt(-1, 0), 0);
    EXPECT_EQ(Picture.PixelAt(5, 0), 0);
    const auto &Target = S.Palette[7];
    Picture.SetPixelAt(4, 4, RGB(Target[0], Target[1], Target[2]));
    EXPECT_EQ(Picture.PixelAt(4, 4), RGB(Target[0], Target[1], Target[2]));
    Picture.SetPixelAt(9, 9, clWhite);  // outside: nothing

    TSamples C = RandomSamples(2, 16, 3, 3, 0, 16);
    Load(Picture, LibpngEncode(C));
    Picture.SetPixelAt(1, 1, RGB(255, 0, 128));
    EXPECT_EQ(Picture.PixelAt(1, 1), RGB(255, 0, 128));
    const TSamples Back = LibpngDecode(Save(Picture));
    EXPECT_EQ(Back.At(1, 1, 0), 65535);
    EXPECT_EQ(Back.At(1, 1, 1), 0);
    EXPECT_EQ(Back.At(1, 1, 2), 128 * 257);
}

TEST(PngBitmap, ClipboardRoundTrip)
{
    TSamples S = RandomSamples(2, 8, 7, 5, 0, 17);
    TPngPicture Picture;
    Load(Picture, LibpngEncode(S));
    QMimeData Data;
    Picture.SaveToClipboardFormat(Data);
    ASSERT_TRUE(Data.hasFormat(QStringLiteral("image/png")));
    const QByteArray Png = Data.data(QStringLiteral("image/png"));
    EXPECT_EQ(LibpngDecode(Bytes(Png.begin(), Png.end())).Values, S.Values);

    TPngPicture Pasted;
    Pasted.LoadFromClipboardFormat(Data);
    EXPECT_EQ(Pasted.Width(), 7);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X)
            ASSERT_EQ(Pasted.PixelAt(X, Y), Picture.PixelAt(X, Y));

    QMimeData ImageOnly;
    QImage Image(2, 1, QImage::Format_RGB32);
    Image.setPixel(0, 0, qRgb(1, 2, 3));
    Image.setPixel(1, 0, qRgb(4, 5, 6));
    ImageOnly.setImageData(Image);
    Pasted.LoadFromClipboardFormat(ImageOnly);
    EXPECT_EQ(Pasted.PixelAt(1, 0), RGB(4, 5, 6));

    QMimeData Nothing;
    Nothing.setText(QStringLiteral("text"));
    EXPECT_THROW(Pasted.LoadFromClipboardFormat(Nothing), EInvalidGraphicOperation);
}

TEST(PngBitmap, RegisteredForItsExtension)
{
    RegisterPngPicture();
    RegisterPngPicture();
    auto Graphic = TPicture::CreateGraphicForExtension(QStringLiteral(".PNG"));
    ASSERT_TRUE(Graphic);
    EXPECT_TRUE(dynamic_cast<TPngPicture *>(Graphic.get()));

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("picture.png"));
    TSamples S = RandomSamples(6, 8, 3, 2, 0, 18);
    {
        const Bytes File = LibpngEncode(S);
        TMemoryStream Stream;
        Stream.WriteBuffer(File.data(), int64_t(File.size()));
        Stream.SaveToFile(Path);
    }
    TPicture Holder;
    Holder.LoadFromFile(Path);
    auto *Loaded = dynamic_cast<TPngPicture *>(Holder.Graphic());
    ASSERT_TRUE(Loaded);
    ExpectSamePixels(*Loaded, S);

    UnregisterPngPicture();
    EXPECT_FALSE(TPicture::CreateGraphicForExtension(QStringLiteral("png")));
    RegisterPngPicture();
}

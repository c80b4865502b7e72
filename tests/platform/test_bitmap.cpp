// TBitmap: row layouts, format conversion, resizing, BMP files, Qt interop.
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/AllocWatch.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

std::vector<uint8_t> Row(TBitmap &B, int Y, int Count)
{
    const uint8_t *P = B.ScanLine(Y);
    return std::vector<uint8_t>(P, P + Count);
}

std::vector<uint8_t> SaveBytes(TBitmap &B)
{
    TMemoryStream S;
    B.SaveToStream(S);
    const auto *P = static_cast<const uint8_t *>(S.Memory());
    return std::vector<uint8_t>(P, P + S.GetSize());
}

void LoadBytes(TBitmap &B, const std::vector<uint8_t> &Data)
{
    TCustomMemoryStream S(Data.data(), int64_t(Data.size()));
    B.LoadFromStream(S);
}

uint32_t U32At(const std::vector<uint8_t> &D, size_t At)
{
    return D[At] | (D[At + 1] << 8) | (D[At + 2] << 16) | (uint32_t(D[At + 3]) << 24);
}

void Put32(std::vector<uint8_t> &D, uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        D.push_back(uint8_t(V >> (8 * I)));
}
void Put16(std::vector<uint8_t> &D, unsigned V)
{
    D.push_back(uint8_t(V));
    D.push_back(uint8_t(V >> 8));
}

// A BMP file image: file header, 40-byte info header, palette (B,G,R,0 quads), pixels.
std::vector<uint8_t> MakeBmp(int32_t W, int32_t H, int Bits, uint32_t Compression, const std::vector<TColor> &Pal,
                             const std::vector<uint8_t> &Pixels, const std::vector<uint32_t> &Masks = {})
{
    std::vector<uint8_t> D = {'B', 'M'};
    const uint32_t Off = 14 + 40 + uint32_t(Masks.size()) * 4 + uint32_t(Pal.size()) * 4;
    Put32(D, Off + uint32_t(Pixels.size()));
    Put32(D, 0);
    Put32(D, Off);
    Put32(D, 40);
    Put32(D, uint32_t(W));
    Put32(D, uint32_t(H));
    Put16(D, 1);
    Put16(D, unsigned(Bits));
    Put32(D, Compression);
    Put32(D, uint32_t(Pixels.size()));
    Put32(D, 0);
    Put32(D, 0);
    Put32(D, uint32_t(Pal.size()));
    Put32(D, 0);
    for (uint32_t M : Masks)
        Put32(D, M);
    for (TColor C : Pal) {
        D.push_back(uint8_t(GetBValue(C)));
        D.push_back(uint8_t(GetGValue(C)));
        D.push_back(uint8_t(GetRValue(C)));
        D.push_back(0);
    }
    D.insert(D.end(), Pixels.begin(), Pixels.end());
    return D;
}

}  // namespace

// Pixels set through the canvas land in the documented byte layout, and the
// bytes read back as the same colours.
TEST(BitmapTest, RowLayoutPerFormat)
{
    struct Case {
        TPixelFormat Format;
        int Width;
        int Stride;
        std::vector<TColor> Colors;  // first pixels of row 0
        std::vector<uint8_t> Bytes;  // expected first bytes of row 0
    };
    const std::vector<Case> Cases = {
        {pf1bit, 10, 4, {clWhite, clBlack, clWhite, clWhite, clBlack, clBlack, clBlack, clBlack, clWhite}, {0xB0, 0x80}},
        {pf4bit, 3, 4, {clRed, clBlue, clLime}, {0x9C, 0xA0}},
        {pf8bit, 5, 8, {clBlack, clWhite, clRed}, {0, 225, 190}},  // halftone indexes
        {pf15bit, 3, 8, {clRed, clLime, clBlue}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}},
        {pf16bit, 3, 8, {clRed, clLime, clBlue}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}},
        {pf24bit, 3, 12, {RGB(1, 2, 3), RGB(4, 5, 6)}, {3, 2, 1, 6, 5, 4}},
        {pf32bit, 2, 8, {RGB(1, 2, 3), RGB(4, 5, 6)}, {3, 2, 1, 0xFF, 6, 5, 4, 0xFF}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(int(C.Format));
        TBitmap B;
        B.SetPixelFormat(C.Format);
        B.SetSize(C.Width, 2);
        EXPECT_EQ(B.ScanLineSize(), C.Stride);
        EXPECT_EQ(B.ScanLine(1) - B.ScanLine(0), C.Stride);
        for (size_t X = 0; X < C.Colors.size(); ++X)
            B.Canvas().SetPixels(int(X), 0, C.Colors[X]);
        EXPECT_EQ(Row(B, 0, int(C.Bytes.size())), C.Bytes);
        for (size_t X = 0; X < C.Colors.size(); ++X)
            EXPECT_EQ(B.Canvas().Pixels(int(X), 0), C.Colors[X]) << X;
        EXPECT_EQ(B.Canvas().Pixels(0, 1), clBlack);  // untouched row stays zero
    }
}

TEST(BitmapTest, PaletteSizesAndEntries)
{
    TBitmap B;
    B.SetSize(4, 1);
    EXPECT_EQ(B.PixelFormat(), pfDevice);
    EXPECT_TRUE(B.Palette().empty());
    B.SetPixelFormat(pf1bit);
    EXPECT_EQ(B.Palette(), BlackWhitePalette());
    B.SetPixelFormat(pf4bit);
    EXPECT_EQ(B.Palette(), SystemPalette16());
    B.SetPixelFormat(pf8bit);
    EXPECT_EQ(B.Palette().size(), 256u);

    // A short palette keeps its size; indexes past it read as black.
    B.SetPalette({clRed, clBlue, clLime});
    EXPECT_EQ(B.Palette().size(), 3u);
    B.ScanLine(0)[0] = 1;
    B.ScanLine(0)[1] = 7;
    EXPECT_EQ(B.Canvas().Pixels(0, 0), clBlue);
    EXPECT_EQ(B.Canvas().Pixels(1, 0), clBlack);
    B.SetPaletteEntries(1, {clYellow, clAqua, clWhite});  // the entry beyond the size is dropped
    EXPECT_EQ(B.Palette(), (std::vector<TColor>{clRed, clYellow, clAqua}));
    EXPECT_EQ(B.Canvas().Pixels(0, 0), clYellow);
}

TEST(BitmapTest, ScanLineRangeAndDeviceFormat)
{
    TBitmap B;
    B.SetSize(3, 2);
    EXPECT_EQ(B.PixelFormat(), pfDevice);
    EXPECT_NE(B.ScanLine(1), nullptr);
    EXPECT_EQ(B.PixelFormat(), pf32bit);  // row access fixes the device format
    for (int Row : {-1, 2, 100}) {
        try {
            B.ScanLine(Row);
            ADD_FAILURE() << Row;
        } catch (const EInvalidGraphicOperation &E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Scan line index out of range"));
        }
    }
    TBitmap Empty;
    EXPECT_TRUE(Empty.Empty());
    EXPECT_THROW(Empty.ScanLine(0), EInvalidGraphicOperation);
    EXPECT_THROW(B.SetPixelFormat(pfCustom), EInvalidGraphic);
    EXPECT_THROW(B.SetSize(-1, 2), EInvalidGraphicOperation);
    EXPECT_THROW(B.SetSize(100000, 100000), EOutOfMemory);
    EXPECT_EQ(B.Width(), 3);  // a refused size leaves the bitmap alone
}

// Every format converts through pf24bit and back without changing colours
// that its palette or channel depth can hold.
TEST(BitmapTest, PixelFormatConversionsKeepColours)
{
    const std::vector<TColor> Primary = {clBlack, clWhite, clRed, clLime, clBlue, clYellow, clFuchsia, clAqua};
    const std::vector<TColor> Mono = {clBlack, clWhite, clWhite, clBlack};
    struct Case {
        TPixelFormat Format;
        std::vector<TColor> Colors;
    };
    const std::vector<Case> Cases = {
        {pf1bit, Mono},
        {pf4bit, Primary},
        {pf8bit, Primary},
        {pf15bit, Primary},
        {pf16bit, Primary},
        {pf32bit, Primary},
        {pfDevice, Primary},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(int(C.Format));
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(int(C.Colors.size()), 3);
        for (size_t X = 0; X < C.Colors.size(); ++X)
            B.Canvas().SetPixels(int(X), 1, C.Colors[X]);
        B.SetPixelFormat(C.Format);
        EXPECT_EQ(B.PixelFormat(), C.Format);
        B.SetPixelFormat(pf24bit);
        for (size_t X = 0; X < C.Colors.size(); ++X)
            EXPECT_EQ(B.Canvas().Pixels(int(X), 1), C.Colors[X]) << X;
    }

    // Colours outside the target set go to the nearest entry or channel value.
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(2, 1);
    B.Canvas().SetPixels(0, 0, RGB(250, 10, 5));
    B.Canvas().SetPixels(1, 0, RGB(0x87, 0x43, 0x21));
    B.SetPixelFormat(pf4bit);
    EXPECT_EQ(B.Canvas().Pixels(0, 0), clRed);
    B.SetPixelFormat(pf24bit);
    B.Canvas().SetPixels(1, 0, RGB(0x87, 0x43, 0x21));
    B.SetPixelFormat(pf15bit);  // 5 bits per channel, widened by repeating the high bits
    EXPECT_EQ(B.Canvas().Pixels(1, 0), RGB(0x84, 0x42, 0x21));
}

TEST(BitmapTest, ConversionTo32BitStartsAlphaAtZero)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(1, 1);
    B.ScanLine(0)[0] = 9;
    B.SetPixelFormat(pf32bit);
    EXPECT_EQ(Row(B, 0, 4), (std::vector<uint8_t>{9, 0, 0, 0}));
}

// A picture whose alpha counts is flattened as it is shown, over white; one
// whose alpha byte is unused keeps its colours.
TEST(BitmapTest, ConversionFrom32BitFlattensDefinedAlphaOverWhite)
{
    struct Case {
        TAlphaFormat Alpha;
        std::vector<uint8_t> Bgra, Expected;
    };
    const Case Cases[] = {
        {afDefined, {0, 0, 255, 128}, {127, 127, 255}},
        {afDefined, {10, 20, 30, 0}, {255, 255, 255}},
        {afDefined, {10, 20, 30, 255}, {10, 20, 30}},
        {afIgnored, {0, 0, 255, 128}, {0, 0, 255}},
    };
    for (const Case &C : Cases) {
        TBitmap B;
        B.SetPixelFormat(pf32bit);
        B.SetSize(1, 1);
        std::copy(C.Bgra.begin(), C.Bgra.end(), B.ScanLine(0));
        B.SetAlphaFormat(C.Alpha);
        B.SetPixelFormat(pf24bit);
        EXPECT_EQ(Row(B, 0, 3), C.Expected) << int(C.Alpha) << " alpha " << int(C.Bgra[3]);
    }
}

TEST(BitmapTest, SetSizeKeepsTopLeftAndZeroesNewArea)
{
    for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(F));
        TBitmap B;
        B.SetPixelFormat(F);
        B.SetSize(3, 2);
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 3; ++X)
                B.Canvas().SetPixels(X, Y, clWhite);
        B.SetSize(2, 1);
        B.SetSize(5, 3);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 5; ++X)
                EXPECT_EQ(B.Canvas().Pixels(X, Y), (X < 2 && Y < 1) ? clWhite : clBlack) << X << "," << Y;
    }
}

TEST(BitmapTest, AssignCopiesEverything)
{
    TBitmap A;
    A.SetPixelFormat(pf8bit);
    A.SetSize(3, 2);
    A.SetPalette({clRed, clBlue});
    A.ScanLine(1)[2] = 1;
    A.SetTransparent(true);
    A.SetTransparentColor(clBlue);
    TBitmap B;
    B.Assign(A);
    A.ScanLine(1)[2] = 0;
    EXPECT_EQ(B.PixelFormat(), pf8bit);
    EXPECT_EQ(B.Palette(), (std::vector<TColor>{clRed, clBlue}));
    EXPECT_EQ(B.ScanLine(1)[2], 1);
    EXPECT_TRUE(B.Transparent());
    EXPECT_EQ(B.TransparentColor(), clBlue);
    EXPECT_EQ(B.TransparentMode(), tmFixed);
    B.Assign(nullptr);
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(B.PixelFormat(), pfDevice);
}

TEST(BitmapTest, TransparentColorAutoIsBottomLeftPixel)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(2, 2);
    B.Canvas().SetPixels(0, 1, clLime);
    EXPECT_EQ(B.TransparentMode(), tmAuto);
    EXPECT_EQ(B.TransparentColor(), clLime);
    B.SetTransparentColor(clRed);
    EXPECT_EQ(B.TransparentMode(), tmFixed);
    B.SetTransparentMode(tmAuto);
    EXPECT_EQ(B.TransparentColor(), clLime);
}

TEST(BitmapTest, OnChangeFiresForEdits)
{
    TBitmap B;
    int Count = 0;
    B.OnChange = [&](void *Sender) {
        EXPECT_EQ(Sender, &B);
        ++Count;
    };
    B.SetSize(2, 2);
    EXPECT_EQ(Count, 1);
    B.Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(Count, 2);
    B.SetPixelFormat(pf24bit);
    EXPECT_EQ(Count, 3);
    EXPECT_TRUE(B.Modified());
}

// Saving writes the documented header; loading gives back format, palette and pixels.
TEST(BitmapTest, BmpRoundTripPerFormat)
{
    struct Case {
        TPixelFormat Format;
        int Bits;
        uint32_t Compression;
        uint32_t Colors;
    };
    const std::vector<Case> Cases = {
        {pf1bit, 1, 0, 2},   {pf4bit, 4, 0, 16},  {pf8bit, 8, 0, 256}, {pf15bit, 16, 0, 0},
        {pf16bit, 16, 3, 0}, {pf24bit, 24, 0, 0}, {pf32bit, 32, 0, 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(int(C.Format));
        TBitmap A;
        A.SetPixelFormat(C.Format);
        A.SetSize(7, 3);  // odd width: rows need padding
        const int Bytes = (7 * C.Bits + 7) / 8;
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < Bytes; ++X)
                A.ScanLine(Y)[X] = uint8_t(Y * 31 + X * 7 + 1);
        if (C.Bits == 1 || C.Bits == 4)  // keep the bits past the last pixel clear
            for (int Y = 0; Y < 3; ++Y)
                A.ScanLine(Y)[Bytes - 1] &= uint8_t(0xFF << (8 * Bytes - 7 * C.Bits));
        if (C.Format == pf8bit)
            A.SetPaletteEntries(5, {RGB(1, 2, 3)});

        const std::vector<uint8_t> File = SaveBytes(A);
        ASSERT_GE(File.size(), 54u);
        EXPECT_EQ(File[0], 'B');
        EXPECT_EQ(File[1], 'M');
        EXPECT_EQ(U32At(File, 2), File.size());
        EXPECT_EQ(U32At(File, 14), 40u);
        EXPECT_EQ(int32_t(U32At(File, 22)), 3);  // positive height: bottom-up
        EXPECT_EQ(File[28], C.Bits);
        EXPECT_EQ(U32At(File, 30), C.Compression);
        EXPECT_EQ(U32At(File, 46), C.Colors);
        const uint32_t Off = U32At(File, 10);
        EXPECT_EQ(Off, 54 + (C.Compression == 3 ? 12 : 0) + C.Colors * 4);
        // The first stored row is the bottom one.
        EXPECT_EQ(File[Off], A.ScanLine(2)[0]);

        TBitmap B;
        LoadBytes(B, File);
        EXPECT_EQ(B.PixelFormat(), C.Format);
        EXPECT_EQ(B.Width(), 7);
        EXPECT_EQ(B.Height(), 3);
        EXPECT_EQ(B.Palette(), A.Palette());
        for (int Y = 0; Y < 3; ++Y)
            EXPECT_EQ(Row(B, Y, Bytes), Row(A, Y, Bytes)) << Y;
    }
}

TEST(BitmapTest, EmptyBitmapAndEmptyStream)
{
    TBitmap A;
    EXPECT_TRUE(SaveBytes(A).empty());
    TBitmap B;
    B.SetSize(2, 2);
    LoadBytes(B, {});
    EXPECT_TRUE(B.Empty());
}

TEST(BitmapTest, LoadsTopDownAndBitFieldFiles)
{
    // Top-down 24-bit, 1 x 2: the first stored row is the top.
    {
        TBitmap B;
        LoadBytes(B, MakeBmp(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}));
        EXPECT_EQ(B.Canvas().Pixels(0, 0), RGB(3, 2, 1));
        EXPECT_EQ(B.Canvas().Pixels(0, 1), RGB(6, 5, 4));
    }
    // 32-bit with R, G, B, A in byte order (unusual masks) becomes pf32bit B, G, R, A.
    {
        TBitmap B;
        LoadBytes(B, MakeBmp(1, 1, 32, 3, {}, {10, 20, 30, 40}, {0x000000FF, 0x0000FF00, 0x00FF0000}));
        EXPECT_EQ(B.PixelFormat(), pf32bit);
        EXPECT_EQ(Row(B, 0, 3), (std::vector<uint8_t>{30, 20, 10}));
    }
    // 16-bit 5-6-5 masks give pf16bit; 4-4-4 masks are widened into pf24bit.
    {
        TBitmap B;
        LoadBytes(B, MakeBmp(1, 1, 16, 3, {}, {0x00, 0xF8, 0, 0}, {0xF800, 0x07E0, 0x001F}));
        EXPECT_EQ(B.PixelFormat(), pf16bit);
        EXPECT_EQ(B.Canvas().Pixels(0, 0), clRed);
        LoadBytes(B, MakeBmp(1, 1, 16, 3, {}, {0x0F, 0x0F, 0, 0}, {0x0F00, 0x00F0, 0x000F}));
        EXPECT_EQ(B.PixelFormat(), pf24bit);
        EXPECT_EQ(B.Canvas().Pixels(0, 0), RGB(255, 0, 255));
    }
}

TEST(BitmapTest, LoadsRunLengthFiles)
{
    // RLE8, 4 x 2, bottom-up: bottom row "1 1 1 2", top row: absolute run 3 4 5, then end.
    const std::vector<uint8_t> Rle8 = {3, 1, 1, 2, 0, 0, 0, 3, 3, 4, 5, 0, 0, 1};
    TBitmap B;
    LoadBytes(B, MakeBmp(4, 2, 8, 1, {clBlack, clRed, clLime, clBlue, clWhite, clYellow}, Rle8));
    EXPECT_EQ(B.PixelFormat(), pf8bit);
    EXPECT_EQ(Row(B, 1, 4), (std::vector<uint8_t>{1, 1, 1, 2}));
    EXPECT_EQ(Row(B, 0, 4), (std::vector<uint8_t>{3, 4, 5, 0}));

    // RLE4, 5 x 1: run of 5 alternating nibbles 1,2, then a delta past the end of the picture.
    const std::vector<uint8_t> Rle4 = {5, 0x12, 0, 2, 9, 9, 0, 1};
    LoadBytes(B, MakeBmp(5, 1, 4, 2, SystemPalette16(), Rle4));
    EXPECT_EQ(B.PixelFormat(), pf4bit);
    EXPECT_EQ(Row(B, 0, 3), (std::vector<uint8_t>{0x12, 0x12, 0x10}));

    // Runs paint at most 255 pixels with 2 bytes and a delta skips 255 rows
    // with 4: a picture beyond what the data can fill is refused before its
    // pixels are allocated, one within it loads.
    std::vector<uint8_t> Ends(3000, 0);
    Ends.back() = 1;
    for (const auto &[W, H, Loads] : {std::tuple{3866661, 23, false}, std::tuple{1, 1 << 20, false},
                                      std::tuple{1000, 1000, true}}) {
        SCOPED_TRACE(testing::Message() << W << " x " << H);
        TBitmap C;
        const std::vector<uint8_t> File = MakeBmp(W, H, 8, 1, {clBlack, clWhite}, Ends);
        EXPECT_LE(LargestAllocation([&] {
                      if (Loads)
                          LoadBytes(C, File);
                      else
                          EXPECT_THROW(LoadBytes(C, File), EInvalidGraphic);
                  }),
                  size_t(4) << 20);
        EXPECT_EQ(C.Width(), Loads ? W : 0);
    }
}

// Every cut of a valid file raises EInvalidGraphic, except one that only loses
// the padding of the last row; a failed load keeps the old picture.
TEST(BitmapTest, TruncatedFilesRaise)
{
    TBitmap A;
    A.SetPixelFormat(pf8bit);
    A.SetSize(3, 2);  // rows of 3 bytes + 1 padding
    A.ScanLine(0)[0] = 7;
    const std::vector<uint8_t> File = SaveBytes(A);
    for (size_t Len = 1; Len < File.size(); ++Len) {
        SCOPED_TRACE(Len);
        TBitmap B;
        B.SetSize(9, 9);
        const std::vector<uint8_t> Cut(File.begin(), File.begin() + long(Len));
        if (Len >= File.size() - 1) {
            LoadBytes(B, Cut);
            EXPECT_EQ(B.ScanLine(0)[0], 7);
            continue;
        }
        try {
            LoadBytes(B, Cut);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic &E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Bitmap image is not valid"));
        }
        EXPECT_EQ(B.Width(), 9);
    }
}

TEST(BitmapTest, HostileFilesRaise)
{
    const std::vector<TColor> Gray = {clBlack, clWhite};
    struct Case {
        const char *Name;
        std::vector<uint8_t> Data;
    };
    std::vector<Case> Cases = {
        {"bad signature", {'B', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}},
        {"huge size, tiny data", MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, {1, 2, 3, 4})},
        {"zero width", MakeBmp(0, 1, 24, 0, {}, {0, 0, 0, 0})},
        {"lowest height", MakeBmp(1, INT32_MIN, 24, 0, {}, {0, 0, 0, 0})},
        {"bad bit count", MakeBmp(1, 1, 7, 0, {}, {0, 0, 0, 0})},
        {"jpeg compression", MakeBmp(1, 1, 24, 4, {}, {0, 0, 0, 0})},
        {"rle8 on 24 bits", MakeBmp(1, 1, 24, 1, {}, {0, 1})},
        {"top-down rle", MakeBmp(1, -1, 8, 1, Gray, {0, 1})},
        {"rle without end", MakeBmp(4, 4, 8, 1, Gray, {4, 1})},
        {"rle absolute run past data", MakeBmp(4, 1, 8, 1, Gray, {0, 200, 1, 1})},
        {"rle huge picture", MakeBmp(100000, 100000, 8, 1, Gray, {0, 1})},
    };
    // An info header larger than the file.
    std::vector<uint8_t> BigHeader = MakeBmp(1, 1, 24, 0, {}, {0, 0, 0, 0});
    BigHeader[14] = 0xFF;
    BigHeader[15] = 0xFF;
    Cases.push_back({"header past end", BigHeader});
    // Pixel offset past the end.
    std::vector<uint8_t> BadOffset = MakeBmp(1, 1, 24, 0, {}, {0, 0, 0, 0});
    BadOffset[11] = 0x10;
    Cases.push_back({"offset past end", BadOffset});

    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap B;
        EXPECT_THROW(LoadBytes(B, C.Data), EInvalidGraphic);
    }

    // Deltas and runs that leave the picture are clipped, not written.
    TBitmap B;
    LoadBytes(B, MakeBmp(2, 2, 8, 1, Gray, {255, 1, 0, 2, 200, 200, 3, 1, 0, 1}));
    EXPECT_EQ(Row(B, 1, 2), (std::vector<uint8_t>{1, 1}));
}

// Damaged headers and data never crash the reader: each load either succeeds
// or raises EInvalidGraphic.
TEST(BitmapTest, MutatedFilesNeverCrash)
{
    std::vector<std::vector<uint8_t>> Seeds;
    for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
        TBitmap A;
        A.SetPixelFormat(F);
        A.SetSize(5, 3);
        Seeds.push_back(SaveBytes(A));
    }
    const std::vector<TColor> Gray = {clBlack, clWhite, clRed};
    Seeds.push_back(MakeBmp(6, 4, 8, 1, Gray, {3, 1, 0, 3, 1, 2, 1, 0, 0, 2, 1, 1, 0, 0, 0, 1}));
    Seeds.push_back(MakeBmp(6, 4, 4, 2, Gray, {6, 0x12, 0, 4, 0x12, 0x21, 0, 2, 1, 1, 0, 1}));
    uint32_t Seed = 12345;
    auto Next = [&] { return (Seed = Seed * 1103515245u + 12345u) >> 8; };
    int Loaded = 0;
    for (int I = 0; I < 4000; ++I) {
        std::vector<uint8_t> D = Seeds[size_t(I) % Seeds.size()];
        for (int K = 1 + int(Next() % 4); K > 0; --K) {
            // Most hits in the headers, where the sizes live.
            const size_t At = (Next() % 3) ? Next() % std::min<size_t>(D.size(), 70) : Next() % D.size();
            D[At] = (Next() % 2) ? uint8_t(Next()) : uint8_t(D[At] ^ (1u << (Next() % 8)));
        }
        // A run-length picture may announce a large size legitimately; keep
        // those sizes so the sweep stays quick.
        if (I % int(Seeds.size()) >= 6)
            std::copy(Seeds[size_t(I) % Seeds.size()].begin() + 18, Seeds[size_t(I) % Seeds.size()].begin() + 26,
                      D.begin() + 18);
        if (Next() % 4 == 0)
            D.resize(Next() % D.size());
        TBitmap B;
        try {
            LoadBytes(B, D);
            ++Loaded;
            if (!B.Empty())
                (void)B.ScanLine(B.Height() - 1);
        } catch (const EInvalidGraphic &) {
        }
    }
    EXPECT_GT(Loaded, 0);
}

TEST(BitmapTest, QImageInterop)
{
    struct Case {
        TPixelFormat Format;
        QImage::Format Qt;
    };
    const std::vector<Case> Cases = {
        {pf1bit, QImage::Format_Mono},    {pf4bit, QImage::Format_Indexed8}, {pf8bit, QImage::Format_Indexed8},
        {pf15bit, QImage::Format_RGB555}, {pf16bit, QImage::Format_RGB16},  {pf24bit, QImage::Format_BGR888},
        {pf32bit, QImage::Format_RGB32},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(int(C.Format));
        TBitmap B;
        B.SetPixelFormat(C.Format);
        B.SetSize(3, 2);
        B.Canvas().SetPixels(1, 1, clWhite);
        const QImage Img = B.ToQImage();
        EXPECT_EQ(Img.format(), C.Qt);
        EXPECT_EQ(Img.pixel(1, 1), qRgb(255, 255, 255));
        EXPECT_EQ(Img.pixel(0, 0), qRgb(0, 0, 0));  // also opaque for pf32bit with zero alpha
        TBitmap Back;
        Back.FromQImage(Img);
        EXPECT_EQ(Back.PixelFormat(), C.Format == pf4bit ? pf8bit : C.Format);
        EXPECT_EQ(Back.Canvas().Pixels(1, 1), clWhite);
    }

    QImage Alpha(2, 1, QImage::Format_ARGB32);
    Alpha.setPixel(0, 0, qRgba(10, 20, 30, 40));
    Alpha.setPixel(1, 0, qRgba(1, 2, 3, 255));
    TBitmap B;
    B.FromQImage(Alpha);
    EXPECT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_EQ(B.AlphaFormat(), afDefined);
    EXPECT_EQ(Row(B, 0, 4), (std::vector<uint8_t>{30, 20, 10, 40}));
    B.SetAlphaFormat(afPremultiplied);
    EXPECT_EQ(Row(B, 0, 4), (std::vector<uint8_t>{5, 3, 2, 40}));

    QImage Gray(2, 1, QImage::Format_Grayscale8);
    Gray.fill(0);
    Gray.setPixel(1, 0, qRgb(77, 77, 77));
    B.FromQImage(Gray);
    EXPECT_EQ(B.PixelFormat(), pf8bit);
    EXPECT_EQ(B.ScanLine(0)[1], 77);
    EXPECT_EQ(B.Canvas().Pixels(1, 0), RGB(77, 77, 77));
}

// Drawing on an indexed bitmap maps the painted pixels to the palette and
// leaves other pixels' indexes alone, also when the palette repeats a colour.
TEST(BitmapTest, CanvasOnIndexedBitmap)
{
    TBitmap B;
    B.SetPixelFormat(pf8bit);
    B.SetSize(4, 1);
    B.SetPalette({clBlack, clRed, clBlack, clBlue});
    B.ScanLine(0)[3] = 2;  // the second black
    B.Canvas().Brush.Color = RGB(250, 0, 0);
    B.Canvas().FillRect(Rect(0, 0, 2, 1));
    EXPECT_EQ(Row(B, 0, 4), (std::vector<uint8_t>{1, 1, 0, 2}));

    B.SetPixelFormat(pf4bit);
    B.Canvas().Brush.Color = clBlue;
    B.Canvas().FillRect(Rect(1, 0, 3, 1));
    EXPECT_EQ(Row(B, 0, 2), (std::vector<uint8_t>{0x9C, 0xC0}));
}

// Pixel access between drawing calls sees the drawing, and drawing after a
// resize paints on the new pixels.
TEST(BitmapTest, CanvasLetsGoBeforePixelAccess)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(4, 4);
    B.Canvas().Brush.Color = clRed;
    B.Canvas().FillRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(Row(B, 3, 3), (std::vector<uint8_t>{0, 0, 255}));
    B.SetSize(300, 300);
    B.Canvas().Brush.Color = clBlue;
    B.Canvas().FillRect(Rect(290, 290, 300, 300));
    EXPECT_EQ(Row(B, 299, 3 * 300).back(), 0);
    EXPECT_EQ(B.ScanLine(299)[3 * 299], 255);
    B.SetPixelFormat(pf8bit);
    B.Canvas().Brush.Color = clWhite;
    B.Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(B.Canvas().Pixels(0, 0), clWhite);
    EXPECT_EQ(B.Canvas().Pixels(299, 299), clBlue);
}

TEST(BitmapTest, DrawLeavesTransparentPixels)
{
    TBitmap Sprite;
    Sprite.SetPixelFormat(pf24bit);
    Sprite.SetSize(2, 1);
    Sprite.Canvas().SetPixels(0, 0, clLime);
    Sprite.Canvas().SetPixels(1, 0, clRed);
    Sprite.SetTransparent(true);
    Sprite.SetTransparentColor(clLime);
    TBitmap Back;
    Back.SetPixelFormat(pf24bit);
    Back.SetSize(2, 1);
    Back.Canvas().Brush.Color = clBlue;
    Back.Canvas().FillRect(Rect(0, 0, 2, 1));
    Back.Canvas().Draw(0, 0, Sprite);
    EXPECT_EQ(Back.Canvas().Pixels(0, 0), clBlue);
    EXPECT_EQ(Back.Canvas().Pixels(1, 0), clRed);
}

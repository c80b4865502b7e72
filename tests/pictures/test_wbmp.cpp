// TWBMPImage: multi-byte integers, decoding, saving, assignment, clipboard and bad files.
#include "pictures/png/pngpicture.h"
#include "pictures/wbmp/WBMPImage.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Save(TWBMPImage &Image)
{
    TMemoryStream Stream;
    Image.SaveToStream(Stream);
    const auto *P = static_cast<const uint8_t *>(Stream.Memory());
    return Bytes(P, P + Stream.GetSize());
}

void Load(TWBMPImage &Image, const Bytes &File)
{
    TCustomMemoryStream Stream(File.data(), int64_t(File.size()));
    Image.LoadFromStream(Stream);
}

bool White(TBitmap &Bitmap, int X, int Y)
{
    const int Index = (Bitmap.ScanLine(Y)[X / 8] >> (7 - X % 8)) & 1;
    return Bitmap.Palette()[size_t(Index)] == clWhite;
}

} // namespace

TEST(WBMP, MultiByteIntegers)
{
    const std::pair<uint32_t, Bytes> Cases[] = {
        {0, {0x00}},          {127, {0x7F}},          {128, {0x81, 0x00}},
        {200, {0x81, 0x48}},  {16383, {0xFF, 0x7F}},  {16384, {0x81, 0x80, 0x00}},
        {0xFFFFFFFFu, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto &[Value, Encoded] : Cases) {
        TMemoryStream Stream;
        WriteMultiByteInt(Stream, Value);
        const auto *P = static_cast<const uint8_t *>(Stream.Memory());
        EXPECT_EQ(Bytes(P, P + Stream.GetSize()), Encoded) << Value;
        Stream.SetPosition(0);
        uint32_t Read = 1;
        ASSERT_TRUE(ReadMultiByteInt(Stream, Read));
        EXPECT_EQ(Read, Value);
    }
    // Ends at the end of the data; overlong values saturate.
    Bytes Short = {0x81, 0x80};
    TCustomMemoryStream S1(Short.data(), 2);
    uint32_t V;
    EXPECT_FALSE(ReadMultiByteInt(S1, V));
    Bytes Long(12, 0xFF);
    Long.push_back(0x7F);
    TCustomMemoryStream S2(Long.data(), int64_t(Long.size()));
    ASSERT_TRUE(ReadMultiByteInt(S2, V));
    EXPECT_EQ(V, 0xFFFFFFFFu);
}

TEST(WBMP, DecodesRowsTopFirstWithOneAsWhite)
{
    // 10 x 2: rows of 2 bytes; the last 6 bits of each row are padding.
    const Bytes File = {0, 0, 10, 2, 0b10100000, 0b01000000, 0b00000000, 0b11000000};
    TWBMPImage Image;
    Load(Image, File);
    EXPECT_EQ(Image.Width(), 10);
    EXPECT_EQ(Image.Height(), 2);
    EXPECT_FALSE(Image.Empty());
    TBitmap &Bitmap = Image.DecodedBitmap();
    EXPECT_EQ(Bitmap.PixelFormat(), pf1bit);
    const bool Row0[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const bool Row1[10] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    for (int X = 0; X < 10; ++X) {
        EXPECT_EQ(White(Bitmap, X, 0), Row0[X]) << X;
        EXPECT_EQ(White(Bitmap, X, 1), Row1[X]) << X;
    }
    EXPECT_EQ(Save(Image), File);
    EXPECT_EQ(Image.Palette().size(), 2u);
}

TEST(WBMP, LoadSaveRoundTripIsIdentical)
{
    std::mt19937 Rng(5);
    for (auto [W, H] : {std::pair{1, 1}, std::pair{8, 3}, std::pair{200, 131}, std::pair{129, 2}}) {
        Bytes File;
        {
            TMemoryStream Header;
            for (uint32_t V : {0u, 0u, uint32_t(W), uint32_t(H)})
                WriteMultiByteInt(Header, V);
            const auto *P = static_cast<const uint8_t *>(Header.Memory());
            File.assign(P, P + Header.GetSize());
        }
        for (int I = 0; I < ((W - 1) / 8 + 1) * H; ++I)
            File.push_back(uint8_t(Rng()));  // padding bits included
        TWBMPImage Image;
        Load(Image, File);
        EXPECT_EQ(Save(Image), File) << W << "x" << H;
        TWBMPImage Again;
        Load(Again, File);
        Image.DecodedBitmap();
        EXPECT_EQ(Save(Again), File) << "after drawing " << W << "x" << H;
    }
}

TEST(WBMP, AssignmentBothWays)
{
    const Bytes File = {0, 0, 3, 2, 0b01000000, 0b10100000};
    TWBMPImage Image;
    Load(Image, File);
    // To a bitmap before ever being drawn.
    TBitmap Bitmap;
    Bitmap.Assign(Image);
    EXPECT_EQ(Bitmap.Width(), 3);
    EXPECT_TRUE(White(Bitmap, 1, 0));
    EXPECT_FALSE(White(Bitmap, 0, 0));
    EXPECT_TRUE(White(Bitmap, 2, 1));

    // From a 24-bit bitmap: saved as 1 bit of the same size.
    TBitmap Colour;
    Colour.SetPixelFormat(pf24bit);
    Colour.SetSize(12, 3);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 12; ++X)
            std::memset(Colour.ScanLine(Y) + 3 * X, X % 3 == 0 ? 255 : 0, 3);
    TWBMPImage FromBitmap;
    FromBitmap.Assign(Colour);
    EXPECT_EQ(FromBitmap.Width(), 12);
    const Bytes Saved = Save(FromBitmap);
    ASSERT_EQ(Saved.size(), 4u + 2 * 3);
    EXPECT_EQ(Bytes(Saved.begin(), Saved.begin() + 4), (Bytes{0, 0, 12, 3}));
    EXPECT_EQ(Saved[4], 0b10010010);
    EXPECT_EQ(Saved[5] & 0xF0, 0b01000000);

    // From another image, bitmap-backed or file-backed.
    TWBMPImage Copy;
    Copy.Assign(FromBitmap);
    EXPECT_EQ(Save(Copy), Saved);
    Copy.Assign(Image);
    EXPECT_EQ(Save(Copy), File);

    TPngPicture Png;
    EXPECT_THROW(Copy.Assign(Png), Exception);
}

TEST(WBMP, SizeCannotChange)
{
    TWBMPImage Image;
    try {
        Image.SetWidth(3);
        FAIL();
    } catch (const EInvalidGraphicOperation &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Invalid operation: Change size."));
    }
    EXPECT_THROW(Image.SetHeight(3), EInvalidGraphicOperation);
    EXPECT_TRUE(Image.Empty());
}

TEST(WBMP, ShortAndHostileFiles)
{
    TWBMPImage Image;
    EXPECT_THROW(Load(Image, {}), EInvalidGraphic);
    EXPECT_THROW(Load(Image, {0, 0, 0x81}), EInvalidGraphic);
    EXPECT_THROW(Load(Image, {0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), EInvalidGraphic);
    EXPECT_THROW(Load(Image, {0, 0, 0x84, 0x80, 0x80, 0, 0x84, 0x80, 0x80, 0}), EInvalidGraphic);  // 2^23 squared

    // Rows past the data stay black; nothing is read beyond it.
    Load(Image, {0, 0, 16, 3, 0xFF, 0xFF, 0xF0});
    TBitmap &Bitmap = Image.DecodedBitmap();
    EXPECT_TRUE(White(Bitmap, 15, 0));
    EXPECT_TRUE(White(Bitmap, 3, 1));
    EXPECT_FALSE(White(Bitmap, 4, 1));
    EXPECT_FALSE(White(Bitmap, 0, 2));

    // Type and fixed header are kept as read.
    Load(Image, {0x05, 0x01, 2, 1, 0x80});
    EXPECT_EQ(Save(Image), (Bytes{0x05, 0x01, 2, 1, 0x80}));

    // No pixels: refused as the codec refuses it, however many rows of
    // nothing it declares.
    EXPECT_THROW(Load(Image, {0, 0, 0, 5}), EInvalidGraphic);
    EXPECT_THROW(Load(Image, {0, 0, 0, 0x71, 0x15}), EInvalidGraphic);
    EXPECT_THROW(Load(Image, {0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F}), EInvalidGraphic);
    EXPECT_THROW(Load(Image, {0, 0, 5, 0}), EInvalidGraphic);
}

TEST(WBMP, DrawStretches)
{
    TWBMPImage Image;
    Load(Image, {0, 0, 2, 1, 0b01000000});
    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetSize(4, 2);
    Target.Canvas().StretchDraw(QRect(0, 0, 4, 2), Image);
    EXPECT_EQ(Target.Canvas().Pixels(0, 1), clBlack);
    EXPECT_EQ(Target.Canvas().Pixels(1, 0), clBlack);
    EXPECT_EQ(Target.Canvas().Pixels(2, 0), clWhite);
    EXPECT_EQ(Target.Canvas().Pixels(3, 1), clWhite);
}

TEST(WBMP, ClipboardRoundTrip)
{
    const Bytes File = {0, 0, 9, 2, 0xA5, 0x80, 0x5A, 0x00};
    TWBMPImage Image;
    Load(Image, File);
    QMimeData Data;
    Image.SaveToClipboardFormat(Data);
    EXPECT_TRUE(Data.hasFormat(QString::fromLatin1(WBMPClipboardMimeType)));
    EXPECT_TRUE(Data.hasFormat(QStringLiteral("image/png")));

    TWBMPImage Pasted;
    Pasted.LoadFromClipboardFormat(Data);
    EXPECT_EQ(Save(Pasted), File);

    // An image alone comes in through a bitmap.
    QMimeData PngOnly;
    PngOnly.setData(QStringLiteral("image/png"), Data.data(QStringLiteral("image/png")));
    TWBMPImage FromPng;
    FromPng.LoadFromClipboardFormat(PngOnly);
    EXPECT_EQ(Save(FromPng), File);

    QMimeData Nothing;
    EXPECT_THROW(FromPng.LoadFromClipboardFormat(Nothing), EInvalidGraphicOperation);
    TWBMPImage Empty;
    QMimeData Untouched;
    Empty.SaveToClipboardFormat(Untouched);
    EXPECT_TRUE(Untouched.formats().isEmpty());
}

TEST(WBMP, RegisteredForItsExtension)
{
    RegisterWBMPImage();
    auto Graphic = TPicture::CreateGraphicForExtension(QStringLiteral("wbmp"));
    ASSERT_TRUE(Graphic);
    EXPECT_TRUE(dynamic_cast<TWBMPImage *>(Graphic.get()));
}

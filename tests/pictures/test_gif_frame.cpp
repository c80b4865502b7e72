// GIF frames: bounds and the logical screen, pixel access, reading and writing,
// the two frame optimisations, making frames from bitmaps, rendering (plain,
// dithered, with masks) and drawing (scaled, tiled, transparent).
#include "pictures/gif/GifFrameImport.h"
#include "test_gif_support.h"
#include "pictures/gif/GifPicture.h"
#include <QImage>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

using giftest::At;
using giftest::Canvas24;
using giftest::ExpectGifError;

// A frame of the image with a local table and pixels from Pixel(x, y).
TGIFSubImage &AddIndexedFrame(TGifPicture &Gif, const QRect &Bounds, const std::vector<TColor> &Colors,
                              const std::function<int(int, int)> &Pixel)
{
    auto *Frame = new TGIFSubImage(&Gif);
    Frame->SetFrameBounds(Bounds.left(), Bounds.top(), Bounds.width(), Bounds.height());
    for (TColor C : Colors)
        Frame->LocalTable().AddColor(C);
    for (int Y = 0; Y < Bounds.height(); ++Y)
        for (int X = 0; X < Bounds.width(); ++X)
            Frame->IndexRow(Y)[X] = uint8_t(Pixel(X, Y));
    Gif.AddFrame(Frame);
    return *Frame;
}

void MakeTransparent(TGIFSubImage &Frame, int Index)
{
    auto *Block = new TGIFGraphicControlExtension(&Frame);
    Frame.ExtensionList().AppendItem(Block);
    Block->SetTransparencyFlag(true);
    Block->SetTransparentIndexChecked(uint8_t(Index));
}

std::unique_ptr<TBitmap> Bitmap24(int W, int H, const std::function<TColor(int, int)> &Color)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = B->ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const TColor C = Color(X, Y);
            Row[3 * X] = uint8_t(GetBValue(C));
            Row[3 * X + 1] = uint8_t(GetGValue(C));
            Row[3 * X + 2] = uint8_t(GetRValue(C));
        }
    }
    return B;
}

std::unique_ptr<TBitmap> Bitmap8(int W, int H, const std::vector<TColor> &Palette,
                                 const std::function<int(int, int)> &Pixel)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf8bit);
    B->SetPalette(Palette);
    B->SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B->ScanLine(Y)[X] = uint8_t(Pixel(X, Y));
    return B;
}

class TPaletteDisplayForced {
public:
    TPaletteDisplayForced() { SetGIFPaletteDisplay(true); }
    ~TPaletteDisplayForced() { SetGIFPaletteDisplay(false); }
};

} // namespace

// ---- Bounds, screen and pixel access ----

TEST(GifFrame, BoundsGrowTheScreenWithWarnings)
{
    struct TCase {
        int ScreenW, ScreenH;
        int ExpectW, ExpectH;
        QStringList Warnings;
    };
    const TCase Cases[] = {
        {25, 40, 30, 40,
         {"Image width too small for contained frames", "Image exceeds Logical Screen size"}},
        {30, 20, 30, 30,
         {"Image height too small for contained frames", "Image exceeds Logical Screen size"}},
        {0, 0, 30, 30, {}},
        {50, 50, 50, 50, {}},
    };
    for (const TCase &C : Cases) {
        TGifPicture Gif;
        QStringList Warnings;
        Gif.OnWarningReport = [&](void *, int, const QString &M) { Warnings << M; };
        Gif.Header().SetScreenWidth(C.ScreenW);
        Gif.Header().SetScreenHeight(C.ScreenH);
        TGIFSubImage Frame(&Gif);
        Frame.SetFrameBounds(10, 10, 20, 20);
        EXPECT_EQ(Gif.Width(), C.ExpectW);
        EXPECT_EQ(Gif.Height(), C.ExpectH);
        EXPECT_EQ(Warnings, C.Warnings) << C.ScreenW << "x" << C.ScreenH;
        EXPECT_EQ(Frame.BoundsRect(), QRect(10, 10, 20, 20));
    }
}

TEST(GifFrame, NewSizeReallocatesZeroedPixelsAndDropsTheBitmap)
{
    TGifPicture Gif;
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 4, 3), {clRed, clBlue}, [](int, int) { return 1; });
    ASSERT_NE(Frame.RenderBitmap(), nullptr);
    ASSERT_TRUE(Frame.HasCachedBitmap());

    Frame.SetFrameLeft(2); // a move keeps pixels and rendering
    EXPECT_TRUE(Frame.HasCachedBitmap());
    EXPECT_EQ(Frame.PixelIndex(0, 0), 1);

    Frame.SetFrameWidth(5);
    EXPECT_FALSE(Frame.HasCachedBitmap());
    EXPECT_EQ(Frame.IndexDataSize(), 15);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            EXPECT_EQ(Frame.PixelIndex(X, Y), 0);

    // A size beyond the pixel limit is refused before anything changes.
    ExpectGifError([&] { Frame.SetFrameBounds(0, 0, 65535, 65535); }, GifText::InvalidDimensions);
    EXPECT_EQ(Frame.BoundsRect(), QRect(2, 0, 5, 3));
}

TEST(GifFrame, PixelAccessIsChecked)
{
    TGifPicture Gif;
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 3, 2), {clRed, clBlue}, [](int X, int) { return X & 1; });
    EXPECT_EQ(Frame.PixelIndex(1, 1), 1);
    ExpectGifError([&] { Frame.PixelIndex(3, 0); }, GifText::InvalidPixelCoordinates);
    ExpectGifError([&] { Frame.PixelIndex(0, 2); }, GifText::InvalidPixelCoordinates);
    ExpectGifError([&] { Frame.PixelIndex(-1, 0); }, GifText::InvalidPixelCoordinates);

    TGIFSubImage Narrow(&Gif);
    Narrow.SetFrameBounds(0, 0, 0, 1);
    ExpectGifError([&] { Narrow.IndexRow(0); }, GifText::ImageEmpty);
    EXPECT_TRUE(Narrow.IsEmpty());
}

TEST(GifFrame, VersionAndClear)
{
    TGifPicture Gif;
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 2, 2), {clRed, clBlue}, [](int, int) { return 0; });
    EXPECT_EQ(Frame.RequiredVersion(), gv87a);
    Frame.LocalTable().IsSorted = true;
    EXPECT_EQ(Frame.RequiredVersion(), gv89a);
    Frame.LocalTable().IsSorted = false;
    MakeTransparent(Frame, 1);
    EXPECT_EQ(Frame.RequiredVersion(), gv89a);
    EXPECT_TRUE(Frame.IsTransparent());

    Frame.ClearFrame();
    EXPECT_TRUE(Frame.IsEmpty());
    EXPECT_FALSE(Frame.IsTransparent());
    EXPECT_EQ(Frame.ControlBlock(), nullptr);
    EXPECT_EQ(Frame.ExtensionList().ItemCount(), 0);
    EXPECT_EQ(Frame.LocalTable().EntryCount(), 0);
    EXPECT_EQ(Frame.FrameWidth(), 0);
}

TEST(GifFrame, InterlacedFramesWriteTheirRowsInInterlaceOrder)
{
    for (bool Local : {false, true}) {
        TGifPicture Gif;
        Gif.Header().SetScreenWidth(5);
        Gif.Header().SetScreenHeight(11);
        for (int I = 0; I < 16; ++I)
            Gif.GlobalTable().AddColor(RGB(I * 16, 0, 0));
        TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 5, 11), Local ? std::vector<TColor>{clRed, clLime, clBlue}
                                                                              : std::vector<TColor>{},
                                              [&](int X, int Y) { return (X + 3 * Y) % (Local ? 3 : 16); });
        Frame.SetInterlaced(true);
        TMemoryStream Stream;
        Gif.SaveToStream(Stream);

        // The written descriptor announces interlace, and the data decodes in
        // interlace order to the same rows.
        TGifPicture Back;
        Stream.SetPosition(0);
        Back.LoadFromStream(Stream);
        ASSERT_EQ(Back.Frames().ItemCount(), 1);
        TGIFSubImage *Read = Back.FrameAt(0);
        EXPECT_TRUE(Read->IsInterlaced()) << Local;
        for (int Y = 0; Y < 11; ++Y)
            for (int X = 0; X < 5; ++X)
                ASSERT_EQ(Read->PixelIndex(X, Y), Frame.PixelIndex(X, Y)) << Local << " " << X << "," << Y;
    }
}

TEST(GifFrame, ZeroSizedDescriptorTakesTheScreen)
{
    TGifPicture Gif;
    QStringList Warnings;
    Gif.OnWarningReport = [&](void *, int, const QString &M) { Warnings << M; };
    // Screen 3 x 2, global table of 2, one frame whose descriptor says 0 x 0.
    const std::string Data = std::string("GIF89a") + std::string("\x03\x00\x02\x00\x80\x00\x00", 7) +
                             std::string("\xff\x00\x00\x00\x00\xff", 6) +
                             std::string("\x2c\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10) +
                             std::string("\x02\x02\x44\x01\x00", 5) + ";";
    TCustomMemoryStream Stream(Data.data(), int64_t(Data.size()));
    Gif.LoadFromStream(Stream);
    ASSERT_EQ(Gif.Frames().ItemCount(), 1);
    EXPECT_EQ(Gif.FrameAt(0)->BoundsRect(), QRect(0, 0, 3, 2));
    EXPECT_TRUE(Warnings.contains("Image exceeds Logical Screen size"));
}

// ---- Optimisations ----

TEST(GifFrame, CropToOpaque)
{
    TGifPicture Gif;
    // 6 x 5 with an opaque block at columns 2..3, rows 1..3.
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(1, 1, 6, 5), {clRed, clBlue, clBlack},
                                          [](int X, int Y) { return X >= 2 && X <= 3 && Y >= 1 && Y <= 3 ? X - 2 : 2; });
    MakeTransparent(Frame, 2);
    Frame.CropToOpaque();
    EXPECT_EQ(Frame.BoundsRect(), QRect(3, 2, 2, 3));
    EXPECT_EQ(Frame.PixelIndex(0, 0), 0);
    EXPECT_EQ(Frame.PixelIndex(1, 2), 1);
    EXPECT_EQ(Gif.Width(), 7); // the screen stays

    TGIFSubImage &Clear = AddIndexedFrame(Gif, QRect(0, 0, 3, 3), {clRed, clBlack}, [](int, int) { return 1; });
    MakeTransparent(Clear, 1);
    Clear.CropToOpaque();
    EXPECT_TRUE(Clear.IsEmpty());
}

TEST(GifFrame, HideUnchangedPixels)
{
    // Two 3 x 1 frames on the global table; the second repeats the first
    // except in the middle.
    auto Build = [](TGifPicture &Gif, int PreviousDisposal) {
        Gif.GlobalTable().AddColor(clRed);
        Gif.GlobalTable().AddColor(clLime);
        TGIFSubImage &First = AddIndexedFrame(Gif, QRect(0, 0, 3, 1), {}, [](int, int) { return 0; });
        auto *Block = new TGIFGraphicControlExtension(&First);
        First.ExtensionList().AppendItem(Block);
        Block->SetDisposalMethod(PreviousDisposal);
        return &AddIndexedFrame(Gif, QRect(0, 0, 3, 1), {}, [](int X, int) { return X == 1 ? 1 : 0; });
    };
    {
        TGifPicture Gif;
        TGIFSubImage *Second = Build(Gif, 1);
        Second->HideUnchangedPixels(Gif.FrameAt(0));
        ASSERT_TRUE(Second->IsTransparent());
        const int T = Second->TransparentIndex();
        EXPECT_EQ(T, 2); // black added to the global table
        EXPECT_EQ(Gif.GlobalTable().EntryCount(), 3);
        EXPECT_EQ(Second->PixelIndex(0, 0), T);
        EXPECT_EQ(Second->PixelIndex(1, 0), 1);
        EXPECT_EQ(Second->PixelIndex(2, 0), T);
    }
    {
        TGifPicture Gif;
        TGIFSubImage *Second = Build(Gif, 2);
        Second->HideUnchangedPixels(Gif.FrameAt(0));
        EXPECT_FALSE(Second->IsTransparent());
        EXPECT_EQ(Second->PixelIndex(0, 0), 0);
        EXPECT_EQ(Gif.GlobalTable().EntryCount(), 2);
    }
    {
        // Another frame's transparent index is borrowed only when this frame
        // does not use that colour itself.
        TGifPicture Gif;
        TGIFSubImage *Second = Build(Gif, 1);
        TGIFSubImage &Other = AddIndexedFrame(Gif, QRect(0, 0, 1, 1), {}, [](int, int) { return 1; });
        MakeTransparent(Other, 1);
        Second->HideUnchangedPixels(Gif.FrameAt(0));
        EXPECT_NE(Second->TransparentIndex(), 1);
        EXPECT_EQ(Second->PixelIndex(1, 0), 1);
    }
}

// ---- Import ----

TEST(GifImport, TwentyFourBitPicturesAreReducedUnlessReductionIsOff)
{
    const auto Source = Bitmap24(20, 15, [](int X, int Y) { return RGB(X * 12, Y * 17, (X * Y) % 251); });
    {
        TGifPicture Gif;
        Gif.ReductionMethod = prNone;
        ExpectGifError([&] { Gif.AddFrame(*Source); }, GifText::TableOverflow);
        EXPECT_EQ(Gif.Frames().ItemCount(), 0);
    }
    {
        TGifPicture Gif;
        EXPECT_EQ(Gif.AddFrame(*Source), 0);
        TGIFSubImage *Frame = Gif.FrameAt(0);
        EXPECT_EQ(Frame->BoundsRect(), QRect(0, 0, 20, 15));
        // Nearest web colours: every entry is a multiple of 51 per channel.
        const TGIFColorMap &Table = Frame->LocalTable();
        ASSERT_GT(Table.EntryCount(), 0);
        for (int I = 0; I < Table.EntryCount(); ++I)
            EXPECT_TRUE(Table.Red(I) % 51 == 0 && Table.Green(I) % 51 == 0 && Table.Blue(I) % 51 == 0) << I;
        EXPECT_EQ(Frame->LocalTable().ColorAt(Frame->PixelIndex(0, 3)), RGB(0, 51, 0));
    }
    {
        // Few colours without reduction: numbered in order of first appearance.
        TGifPicture Gif;
        Gif.ReductionMethod = prNone;
        const TColor Colors[3] = {RGB(9, 8, 7), RGB(1, 2, 3), RGB(200, 100, 50)};
        Gif.AddFrame(*Bitmap24(5, 2, [&](int X, int Y) { return Colors[(X + Y) % 3]; }));
        const TGIFColorMap &Table = Gif.FrameAt(0)->LocalTable();
        ASSERT_EQ(Table.EntryCount(), 3);
        for (int I = 0; I < 3; ++I)
            EXPECT_EQ(RGB(Table.Red(I), Table.Green(I), Table.Blue(I)), Colors[I]);
        EXPECT_EQ(Gif.FrameAt(0)->PixelIndex(4, 1), 2);
    }
}

TEST(GifImport, PaletteBitmapsKeepTheirPalette)
{
    std::vector<TColor> Palette;
    for (int I = 0; I < 256; ++I)
        Palette.push_back(RGB(255 - I, I, I / 2));
    TGifPicture Gif;
    Gif.AddFrame(*Bitmap8(16, 16, Palette, [](int X, int Y) { return Y * 16 + X; }));
    TGIFSubImage *Frame = Gif.FrameAt(0);
    ASSERT_EQ(Frame->LocalTable().EntryCount(), 256);
    for (int I = 0; I < 256; ++I)
        ASSERT_EQ(Frame->LocalTable().ColorAt(I), Palette[size_t(I)]);
    EXPECT_EQ(Frame->PixelIndex(3, 2), 35);
    EXPECT_FALSE(Frame->IsTransparent());

    // 1- and 4-bit rows unpack most significant bits first.
    TBitmap Mono;
    Mono.SetPixelFormat(pf1bit);
    Mono.SetPalette({clBlack, clWhite});
    Mono.SetSize(10, 1);
    Mono.ScanLine(0)[0] = 0xA0;
    Mono.ScanLine(0)[1] = 0x40;
    TGifPicture MonoGif;
    MonoGif.AddFrame(Mono);
    const int Expect1[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int X = 0; X < 10; ++X)
        EXPECT_EQ(MonoGif.FrameAt(0)->PixelIndex(X, 0), Expect1[X]) << X;

    TBitmap Nibbles;
    Nibbles.SetPixelFormat(pf4bit);
    Nibbles.SetPalette(SystemPalette16());
    Nibbles.SetSize(3, 1);
    Nibbles.ScanLine(0)[0] = 0x5C;
    Nibbles.ScanLine(0)[1] = 0x70;
    TGifPicture NibbleGif;
    NibbleGif.AddFrame(Nibbles);
    EXPECT_EQ(NibbleGif.FrameAt(0)->PixelIndex(0, 0), 5);
    EXPECT_EQ(NibbleGif.FrameAt(0)->PixelIndex(1, 0), 12);
    EXPECT_EQ(NibbleGif.FrameAt(0)->PixelIndex(2, 0), 7);
}

TEST(GifImport, TransparentBitmapsGetAMaskWhenTheTableHasRoom)
{
    // All 256 entries in use: no room for a transparent colour.
    std::vector<TColor> Full;
    for (int I = 0; I < 256; ++I)
        Full.push_back(RGB(I, 0, 255 - I));
    auto AllUsed = Bitmap8(16, 16, Full, [](int X, int Y) { return Y * 16 + X; });
    AllUsed->SetTransparent(true);
    AllUsed->SetTransparentColor(Full[7]);
    TGifPicture Gif;
    Gif.AddFrame(*AllUsed);
    EXPECT_FALSE(Gif.FrameAt(0)->IsTransparent());
    EXPECT_EQ(Gif.FrameAt(0)->LocalTable().EntryCount(), 256);

    // Three of 256 entries used, the most used first after sorting; the
    // transparent colour's pixels take the added black entry.
    auto Few = Bitmap8(4, 2, Full, [](int X, int Y) { return Y == 0 ? 9 : (X < 3 ? 4 : 7); });
    Few->SetTransparent(true);
    Few->SetTransparentColor(Full[7]);
    TGifPicture Masked;
    Masked.AddFrame(*Few);
    TGIFSubImage *Frame = Masked.FrameAt(0);
    ASSERT_TRUE(Frame->IsTransparent());
    const TGIFColorMap &Table = Frame->LocalTable();
    ASSERT_EQ(Table.EntryCount(), 4);
    EXPECT_EQ(Masked.FrameAt(0)->LocalTable().ColorAt(0), Full[9]);
    EXPECT_EQ(Masked.FrameAt(0)->LocalTable().ColorAt(3), clBlack);
    EXPECT_EQ(Frame->TransparentIndex(), 3);
    EXPECT_EQ(Frame->PixelIndex(0, 0), 0);
    EXPECT_EQ(Frame->PixelIndex(0, 1), 1);
    EXPECT_EQ(Frame->PixelIndex(3, 1), 3);
}

TEST(GifImport, FramesCopyFramesWithTheirBlocks)
{
    TGifPicture Gif;
    TGIFSubImage &Source = AddIndexedFrame(Gif, QRect(2, 1, 3, 2), {clRed, clBlue, clBlack},
                                           [](int X, int) { return X; });
    MakeTransparent(Source, 2);
    Source.ControlBlock()->SetDelayTime(40);
    TGifPicture Other;
    TGIFSubImage Copy(&Other);
    Copy.Assign(Source);
    EXPECT_EQ(Copy.BoundsRect(), Source.BoundsRect());
    ASSERT_NE(Copy.ControlBlock(), nullptr);
    EXPECT_NE(Copy.ControlBlock(), Source.ControlBlock());
    EXPECT_EQ(Copy.ControlBlock()->GetDelayTime(), 40);
    EXPECT_TRUE(Copy.IsTransparent());
    EXPECT_EQ(Copy.PixelIndex(2, 1), 2);
    EXPECT_EQ(Copy.LocalTable().EntryCount(), 3);
}

// ---- Rendering ----

TEST(GifRender, PlainRenderingAndItsMask)
{
    TGifPicture Gif;
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 17, 2), {clRed, clLime, clBlue},
                                          [](int X, int Y) { return (X + Y) % 3; });
    TBitmap *Plain = Frame.RenderBitmap();
    ASSERT_NE(Plain, nullptr);
    EXPECT_EQ(Plain->PixelFormat(), pf8bit);
    EXPECT_EQ(Plain->ScanLine(1)[4], 2);
    EXPECT_EQ(Plain->Palette()[1], clLime);
    EXPECT_EQ(Frame.TransparencyMask(), nullptr);

    // Transparent, but no pixel has the transparent index: no mask.
    TGIFSubImage &Unused = AddIndexedFrame(Gif, QRect(0, 0, 2, 2), {clRed, clLime, clBlue}, [](int, int) { return 0; });
    MakeTransparent(Unused, 2);
    EXPECT_FALSE(Unused.EnsureMask());
    EXPECT_FALSE(Unused.MaskPending());

    MakeTransparent(Frame, 1);
    ASSERT_TRUE(Frame.EnsureMask());
    const TBitmap *Mask = Frame.TransparencyMask();
    ASSERT_EQ(Mask->PixelFormat(), pf1bit);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 17; ++X) {
            const bool Bit = Mask->ScanLine(Y)[X >> 3] & (0x80 >> (X & 7));
            EXPECT_EQ(Bit, (X + Y) % 3 == 1) << X << "," << Y;
        }
}

TEST(GifRender, DitheredRenderingUsesTheWebPalette)
{
    TPaletteDisplayForced Forced;
    TGifPicture Gif;
    ASSERT_TRUE(Gif.DitherActive());
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 9, 3), {clRed, RGB(0, 0, 255), RGB(10, 20, 20)},
                                          [](int X, int) { return X % 3; });
    MakeTransparent(Frame, 2);
    TBitmap *Dithered = Frame.RenderBitmap();
    ASSERT_NE(Dithered, nullptr);
    const std::vector<TColor> Palette = Dithered->Palette();
    ASSERT_GE(Palette.size(), 216u);
    EXPECT_EQ(Palette[180], RGB(255, 0, 0));
    // Exact web colours dither to themselves; transparent pixels keep the fill
    // (the web colour nearest the transparent one) and are masked.
    for (int Y = 0; Y < 3; ++Y) {
        EXPECT_EQ(Dithered->ScanLine(Y)[0], 180) << Y;
        EXPECT_EQ(Dithered->ScanLine(Y)[1], 5) << Y;
        EXPECT_EQ(Dithered->ScanLine(Y)[2], 0) << Y; // (10, 20, 20) -> black
    }
    const TBitmap *Mask = Frame.TransparencyMask();
    ASSERT_NE(Mask, nullptr);
    EXPECT_EQ(Mask->ScanLine(2)[0], 0x24); // columns 2 and 5, then 8 in the next byte
    EXPECT_EQ(Mask->ScanLine(2)[1], 0x80);

    // Without the mask build the transparent pixels are dithered like the rest.
    std::unique_ptr<TBitmap> Again = Frame.RenderDithered();
    EXPECT_EQ(Again->ScanLine(0)[2], 0);
}

TEST(GifRender, TablelessFramesRaiseInsteadOfLooping)
{
    TGifPicture Gif;
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 2, 2), {}, [](int, int) { return 0; });
    ExpectGifError([&] { Frame.RenderBitmap(); }, GifText::NoColorTable);
}

// ---- Drawing ----

TEST(GifDraw, ScaledPlacement)
{
    TGifPicture Gif;
    Gif.Header().SetScreenWidth(20);
    Gif.Header().SetScreenHeight(20);
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(5, 5, 10, 10), {clBlue}, [](int, int) { return 0; });
    EXPECT_EQ(Frame.ScaledBounds(QRect(0, 0, 40, 40)), QRect(10, 10, 20, 20));
    EXPECT_EQ(Frame.ScaledBounds(QRect(3, 0, 30, 10)), QRect(11, 3, 15, 5)); // 7.5 rounds up, 2.5 up

    auto TargetBitmap = Canvas24(40, 40, clWhite);
    TBitmap &Target = *TargetBitmap;
    Frame.DrawFrame(Target.Canvas(), QRect(0, 0, 40, 40), false, false);
    Target.Canvas().FreeContext();
    EXPECT_EQ(At(Target, 9, 9), clWhite);
    EXPECT_EQ(At(Target, 10, 10), clBlue);
    EXPECT_EQ(At(Target, 29, 29), clBlue);
    EXPECT_EQ(At(Target, 30, 30), clWhite);
}

TEST(GifDraw, TiledAtTheFramesOwnSize)
{
    TGifPicture Gif;
    Gif.Header().SetScreenWidth(20);
    Gif.Header().SetScreenHeight(20);
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 2, 2), {clRed}, [](int, int) { return 0; });
    auto TargetBitmap = Canvas24(50, 30, clWhite);
    TBitmap &Target = *TargetBitmap;
    Frame.DrawFrame(Target.Canvas(), QRect(0, 0, 50, 30), false, true);
    Target.Canvas().FreeContext();
    for (int X : {0, 20, 40})
        for (int Y : {0, 20}) {
            EXPECT_EQ(At(Target, X + 1, Y + 1), clRed) << X << "," << Y;
            EXPECT_EQ(At(Target, X + 2, Y + 2), clWhite) << X << "," << Y;
        }
    // A huge rectangle costs no more than the device.
    Frame.DrawFrame(Target.Canvas(), QRect(-2000000, -2000000, 4000000, 4000000), false, true);
    Target.Canvas().FreeContext();
    EXPECT_EQ(At(Target, 0, 0), clRed);
}

TEST(GifDraw, TransparentPixelsLeaveTheTarget)
{
    TGifPicture Gif;
    TGIFSubImage &Frame = AddIndexedFrame(Gif, QRect(0, 0, 4, 1), {clRed, clBlack}, [](int X, int) { return X & 1; });
    MakeTransparent(Frame, 1);
    for (bool Transparent : {true, false}) {
        auto TargetBitmap = Canvas24(8, 2, clYellow);
        TBitmap &Target = *TargetBitmap;
        Frame.DrawFrame(Target.Canvas(), QRect(0, 0, 8, 2), Transparent, false);
        Target.Canvas().FreeContext();
        EXPECT_EQ(At(Target, 0, 0), clRed);
        EXPECT_EQ(At(Target, 3, 1), Transparent ? clYellow : clBlack);
    }

    // The blit on its own: mask bits 1 keep the destination.
    auto Source = Canvas24(2, 1, clBlue);
    TBitmap Mask;
    Mask.SetPixelFormat(pf1bit);
    Mask.SetPalette({clBlack, clWhite});
    Mask.SetSize(3, 1);
    Mask.ScanLine(0)[0] = 0x20; // pixel 2
    auto TargetBitmap = Canvas24(4, 1, clYellow);
    TBitmap &Target = *TargetBitmap;
    TransparentBlit(Target.Canvas(), QRect(0, 0, 4, 1), *Source, QRect(0, 0, 2, 1), Mask, QPoint(1, 0));
    Target.Canvas().FreeContext();
    EXPECT_EQ(At(Target, 0, 0), clBlue);
    EXPECT_EQ(At(Target, 3, 0), clYellow);
}

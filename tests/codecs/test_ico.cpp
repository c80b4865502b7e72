// ICO and CUR: the multi-size writer at every depth, the directory listing,
// palettes and AND masks of 1-bit and palette images, 32-bit alpha against
// the AND mask, cursors, ImageMagick in both directions, damaged files.
#include "codecs/icocodec.h"
#include "codecs/pxcodecio.h"
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"

#include "test_palette_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace paltest;

namespace {

struct TImageSpec {
    int EntryW, EntryH, Colors, Word4, Word6;
    int W, H, Depth;
    std::vector<uint32_t> Table;      // 0x00RRGGBB
    std::vector<uint8_t> ColourRows;  // bottom row first, padded
    std::vector<uint8_t> MaskRows;    // bottom row first, padded
};

// An icon (Type 1) or cursor (Type 2) file of the images.
std::vector<uint8_t> MakeFile(int Type, const std::vector<TImageSpec> &Images)
{
    std::vector<uint8_t> D;
    PxAppendLE16(D, 0), PxAppendLE16(D, unsigned(Type)), PxAppendLE16(D, unsigned(Images.size()));
    uint32_t off = uint32_t(6 + 16 * Images.size());
    std::vector<std::vector<uint8_t>> Data;
    for (const TImageSpec &I : Images) {
        std::vector<uint8_t> B;
        PxAppendLE32(B, 40), PxAppendLE32(B, uint32_t(I.W)), PxAppendLE32(B, uint32_t(I.H * 2)), PxAppendLE16(B, 1), PxAppendLE16(B, unsigned(I.Depth));
        B.insert(B.end(), 24, 0);
        for (uint32_t c : I.Table)
            PxAppendLE32(B, c);
        B.insert(B.end(), I.ColourRows.begin(), I.ColourRows.end());
        B.insert(B.end(), I.MaskRows.begin(), I.MaskRows.end());
        D.push_back(uint8_t(I.EntryW)), D.push_back(uint8_t(I.EntryH)), D.push_back(uint8_t(I.Colors)), D.push_back(0);
        PxAppendLE16(D, unsigned(I.Word4)), PxAppendLE16(D, unsigned(I.Word6)), PxAppendLE32(D, uint32_t(B.size())), PxAppendLE32(D, off);
        off += uint32_t(B.size());
        Data.push_back(B);
    }
    for (const auto &B : Data)
        D.insert(D.end(), B.begin(), B.end());
    return D;
}

// A 2 x 2 1-bit image: colour rows bottom first (one byte each, padded to 4),
// AND rows likewise.
TImageSpec OneBit(std::vector<uint32_t> Table, uint8_t Top, uint8_t Bottom, uint8_t AndTop, uint8_t AndBottom)
{
    return TImageSpec{2, 2, 2, 1, 1, 2, 2, 1, std::move(Table), {Bottom, 0, 0, 0, Top, 0, 0, 0},
                      {AndBottom, 0, 0, 0, AndTop, 0, 0, 0}};
}

struct TIcoRead {
    TPxBitmap B;
    std::unique_ptr<TPxMask> Mask;
    bool Aborted = false;
};

std::unique_ptr<TIcoRead> ReadIco(const std::vector<uint8_t> &D, TIOParamsVals &P, bool Cursor = false,
                            bool IgnoreAlpha = false)
{
    auto R = std::make_unique<TIcoRead>();
    TMemoryStream S;
    Load(S, D);
    TProgressFix F;
    if (Cursor)
        CurDecodeStream(S, R->B, P, IgnoreAlpha, R->Mask, F.P, false);
    else
        IcoDecodeStream(S, R->B, P, IgnoreAlpha, R->Mask, F.P, false);
    R->Aborted = F.Aborted();
    return R;
}

std::vector<uint8_t> Write(TPxBitmap &B, TIOParamsVals &P, const std::vector<int> &Bits,
                           const std::vector<TIcoSize> &Sizes, bool *Aborted = nullptr)
{
    TMemoryStream S;
    TProgressFix F;
    IcoEncodeStream(S, B, P, Bits, Sizes, F.P);
    if (Aborted)
        *Aborted = F.Aborted();
    else
        EXPECT_FALSE(F.Aborted());
    return StreamBytes(S);
}

uint32_t At32(const std::vector<uint8_t> &D, size_t I)
{
    return uint32_t(D[I] | (D[I + 1] << 8) | (D[I + 2] << 16) | (uint32_t(D[I + 3]) << 24));
}

// An 8-colour picture with a transparent top-left quarter.
void IconPicture(TPxBitmap &B, int W, int H)
{
    FillCycle(B, W, H, DistinctColours(8));
    TPxBitmap &A = B.AlphaChannel();
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x)
            A.ScanLine(y)[x] = 0;
    B.Full = false;
    A.Full = false;
}

} // namespace

TEST(Ico, WriterDirectoryAndEveryDepthRoundTrip)
{
    TPxBitmap B;
    IconPicture(B, 20, 20);
    TIOParamsVals P;
    std::vector<uint8_t> D = Write(B, P, {4, 32}, {{16, 16}, {32, 32}});
    ASSERT_EQ(D[4], 2);
    // Entry 0: 4 bits as a palette depth (16 colours listed, bits 0); entry 1: 32 bits.
    EXPECT_EQ(D[6], 16);
    EXPECT_EQ(D[6 + 2], 16);
    EXPECT_EQ(D[6 + 6], 0);
    EXPECT_EQ(D[22 + 2], 0);
    EXPECT_EQ(D[22 + 6], 32);
    const size_t img0 = At32(D, 6 + 12);
    EXPECT_EQ(D[img0 + 14], 4);
    EXPECT_EQ(At32(D, img0 + 40), 0u); // table entry 0 is black
    // The image size counts the mask rows with their padding.
    EXPECT_EQ(At32(D, img0 + 20), uint32_t(8 * 16 + 4 * 16));

    for (int Bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(Bits);
        TIOParamsVals W;
        D = Write(B, W, {Bits}, {{20, 20}});
        TIOParamsVals Q;
        auto R = ReadIco(D, Q);
        ASSERT_FALSE(R->Aborted);
        ASSERT_EQ(R->B.Width(), 20);
        const size_t img = At32(D, 6 + 12);
        const uint32_t rowLen = uint32_t((20 * Bits + 31) / 32 * 4);
        EXPECT_EQ(At32(D, img + 20), Bits <= 8 ? (rowLen + 4) * 20 : 0u);
        if (Bits == 24) {
            EXPECT_EQ(R->Mask, nullptr); // opaque
        } else {
            ASSERT_NE(R->Mask, nullptr);
            EXPECT_EQ(R->Mask->GetPixel(0, 0), 0);
            EXPECT_EQ(R->Mask->GetPixel(15, 15), 255);
        }
        if (Bits >= 4) {
            for (int y = 10; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    ASSERT_EQ(R->B.GetPixelRGB(x, y), B.GetPixelRGB(x, y)) << x << "," << y;
        }
        EXPECT_EQ(Q.IcoSizes[0], (TIcoSize{20, 20}));
        EXPECT_EQ(Q.IcoBitCount[0], Bits);
    }
    // A 16 x 16 8-bit entry: colour count 255, bits 0; reads back as 8 bits.
    TIOParamsVals W;
    D = Write(B, W, {8}, {{16, 16}});
    EXPECT_EQ(D[6 + 2], 255);
    EXPECT_EQ(D[6 + 6], 0);
    TIOParamsVals Q;
    ReadIco(D, Q);
    EXPECT_EQ(Q.BitsPerSample, 8);
    EXPECT_EQ(Q.SamplesPerPixel, 1);
    EXPECT_EQ(Q.ColorMapCount(), 256);
}

TEST(Ico, OddWidthFourBitsAndEmptySizeList)
{
    TPxBitmap B;
    FillCycle(B, 3, 2, {TPxRGB{255, 255, 255}});
    TIOParamsVals P;
    std::vector<uint8_t> D = Write(B, P, {4}, {{3, 2}});
    const size_t img = At32(D, 6 + 12);
    const size_t rows = img + 40 + 64;
    EXPECT_EQ(D[rows + 1] & 0x0F, 0);
    EXPECT_EQ(D[rows + 5] & 0x0F, 0);

    bool Aborted = false;
    EXPECT_TRUE(Write(B, P, {4}, {}, &Aborted).empty());
    EXPECT_TRUE(Aborted);
    EXPECT_TRUE(Write(B, P, {4}, {{300, 300}}, &Aborted).empty());
    EXPECT_TRUE(Aborted);
}

TEST(Ico, DirectoryListingAndLargeEntryIndex)
{
    TPxBitmap B;
    IconPicture(B, 48, 48);
    TIOParamsVals P;
    std::vector<uint8_t> D = Write(B, P, {32, 8, 4}, {{16, 16}, {32, 32}, {48, 48}});
    TIOParamsVals Q;
    Q.IcoImageIndex = 1;
    auto R = ReadIco(D, Q);
    EXPECT_EQ(R->B.Width(), 32);
    EXPECT_EQ(Q.IcoSizes[0], (TIcoSize{16, 16}));
    EXPECT_EQ(Q.IcoSizes[1], (TIcoSize{32, 32}));
    EXPECT_EQ(Q.IcoSizes[2], (TIcoSize{48, 48}));
    EXPECT_EQ(Q.IcoSizes[3], (TIcoSize{}));
    EXPECT_EQ(Q.IcoBitCount[0], 32);
    EXPECT_EQ(Q.IcoBitCount[1], 8);
    EXPECT_EQ(Q.IcoBitCount[2], 4);

    // A 256-pixel entry first reads that entry, not the last one.
    D = Write(B, P, {32, 32}, {{256, 256}, {16, 16}});
    Q.IcoImageIndex = 0;
    R = ReadIco(D, Q);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(R->B.Width(), 256);
    EXPECT_EQ(Q.IcoSizes[0], (TIcoSize{16, 16}));
    // An index outside the directory changes nothing.
    Q.IcoImageIndex = 2;
    Q.Width = 77;
    R = ReadIco(D, Q);
    EXPECT_FALSE(R->Aborted);
    EXPECT_TRUE(R->B.IsEmpty());
    EXPECT_EQ(Q.Width, 77);
}

TEST(Ico, OneBitPalettesMasksAndBackground)
{
    const uint32_t Black = 0, White = 0xFFFFFF;
    // Top row: pixel 0 set, pixel 1 clear; bottom row: both clear; AND bit on
    // the top row's pixel 1.
    struct TCase {
        const char *Name;
        std::vector<uint32_t> Table;
        TPxRGB Background;
        TPxRGB Top0, Top1, Bottom0;
        TPxPixelFormat Format;
    };
    const TPxRGB W{255, 255, 255}, K{0, 0, 0}, Red{0, 0, 255}, Blue{255, 0, 0};
    const TCase Cases[] = {
        {"black white, white background", {Black, White}, W, W, W, K, px1g},
        {"black white, black background", {Black, White}, K, W, K, K, px1g},
        {"white black", {White, Black}, K, K, W, W, px1g},
        {"red blue", {0xFF0000, 0x0000FF}, TPxRGB{1, 2, 3}, Blue, TPxRGB{1, 2, 3}, Red, px24RGB},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TIOParamsVals P;
        P.IcoBackground = C.Background;
        auto R = ReadIco(MakeFile(1, {OneBit(C.Table, 0x80, 0x00, 0x40, 0x00)}), P);
        ASSERT_FALSE(R->Aborted);
        ASSERT_EQ(R->B.PixelFormat(), C.Format);
        EXPECT_EQ(R->B.GetPixelRGB(0, 0), C.Top0);
        EXPECT_EQ(R->B.GetPixelRGB(1, 0), C.Top1);
        EXPECT_EQ(R->B.GetPixelRGB(0, 1), C.Bottom0);
        ASSERT_NE(R->Mask, nullptr);
        EXPECT_EQ(R->Mask->GetPixel(1, 0), 0);
        EXPECT_EQ(R->Mask->GetPixel(0, 0), 255);
    }
}

TEST(Ico, ThirtyTwoBitAlphaAgainstTheAndMask)
{
    // 2 x 1: alpha bytes all 0 take the AND mask; alpha present ignores it.
    auto make = [](uint8_t A0, uint8_t A1) {
        return MakeFile(1, {TImageSpec{2, 1, 0, 1, 32, 2, 1, 32, {}, {1, 2, 3, A0, 4, 5, 6, A1}, {0x40, 0, 0, 0}}});
    };
    TIOParamsVals P;
    auto R = ReadIco(make(0, 0), P);
    ASSERT_NE(R->Mask, nullptr);
    EXPECT_EQ(R->Mask->GetPixel(0, 0), 255);
    EXPECT_EQ(R->Mask->GetPixel(1, 0), 0);
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{4, 5, 6}));
    R = ReadIco(make(9, 255), P);
    ASSERT_NE(R->Mask, nullptr);
    EXPECT_EQ(R->Mask->GetPixel(0, 0), 9);
    EXPECT_EQ(R->Mask->GetPixel(1, 0), 255);
    R = ReadIco(make(9, 255), P, false, true);
    EXPECT_EQ(R->Mask, nullptr);
}

// A 24-bit image has no alpha of its own: its AND mask makes the part it
// covers transparent (in the background colour) instead of black.
TEST(Ico, TwentyFourBitsTakeTheAndMask)
{
    // 2 x 1, padded to 8 bytes; the AND bit on pixel 1.
    const auto File = MakeFile(1, {TImageSpec{2, 1, 0, 1, 24, 2, 1, 24, {}, {1, 2, 3, 0, 0, 0, 0, 0}, {0x40, 0, 0, 0}}});
    TIOParamsVals P;
    P.IcoBackground = TPxRGB{7, 8, 9};
    auto R = ReadIco(File, P);
    ASSERT_FALSE(R->Aborted);
    ASSERT_NE(R->Mask, nullptr);
    EXPECT_EQ(R->Mask->GetPixel(0, 0), 255);
    EXPECT_EQ(R->Mask->GetPixel(1, 0), 0);
    EXPECT_EQ(R->B.GetPixelRGB(0, 0), (TPxRGB{1, 2, 3}));
    EXPECT_EQ(R->B.GetPixelRGB(1, 0), (TPxRGB{7, 8, 9}));
}

TEST(Ico, CursorsHotSpotAndMask)
{
    TImageSpec I = OneBit({0, 0xFFFFFF}, 0xC0, 0x00, 0x00, 0x00);
    I.Word4 = 5, I.Word6 = 7, I.Colors = 2;
    TImageSpec J = I;
    J.Word4 = 9;
    TIOParamsVals P;
    P.CurImageIndex = 1;
    auto R = ReadIco(MakeFile(2, {I, J}), P, true);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(P.CurXHotSpot, 9);
    EXPECT_EQ(P.CurYHotSpot, 7);
    EXPECT_EQ(R->B.PixelFormat(), px1g);
    ASSERT_NE(R->Mask, nullptr); // kept although full
    EXPECT_TRUE(R->Mask->Full);
    // 8 bits with a colour count of 255 read as 256.
    TImageSpec E{1, 1, 255, 0, 0, 1, 1, 8, std::vector<uint32_t>(256, 0x123456), {3, 0, 0, 0}, {0x80, 0, 0, 0}};
    E.Table[3] = 0xABCDEF;
    P.CurImageIndex = 0;
    P.CurBackground = TPxRGB{7, 8, 9};
    R = ReadIco(MakeFile(2, {E}), P, true);
    ASSERT_FALSE(R->Aborted);
    EXPECT_EQ(P.ColorMapCount(), 256);
    EXPECT_EQ(R->B.GetPixelRGB(0, 0), (TPxRGB{7, 8, 9}));
    // 24-bit cursors are not decoded.
    TImageSpec T{1, 1, 0, 0, 0, 1, 1, 24, {}, {1, 2, 3, 0}, {0, 0, 0, 0}};
    EXPECT_TRUE(ReadIco(MakeFile(2, {T}), P, true)->Aborted);
}

TEST(Ico, ProbesDamagedFilesAndBitmapHandOver)
{
    TPxBitmap B;
    IconPicture(B, 8, 8);
    TIOParamsVals P;
    const std::vector<uint8_t> D = Write(B, P, {32}, {{8, 8}});
    TMemoryStream S;
    Load(S, D);
    EXPECT_TRUE(IcoProbeStream(S));
    EXPECT_FALSE(CurProbeStream(S));
    EXPECT_EQ(IcoReadImageCount(S), 1);
    EXPECT_EQ(S.GetPosition(), 0);
    EXPECT_EQ(FindStreamFormat(S), fcIco);
    std::vector<uint8_t> Bad = D;
    Bad[6 + 12] = 2; // data offset inside the directory
    Load(S, Bad);
    EXPECT_FALSE(IcoProbeStream(S));

    for (size_t Cut : {size_t(3), size_t(10), size_t(30), size_t(60), D.size() - 40}) {
        SCOPED_TRACE(Cut);
        TIOParamsVals Q;
        EXPECT_TRUE(ReadIco(std::vector<uint8_t>(D.begin(), D.begin() + int64_t(Cut)), Q)->Aborted);
    }
    std::vector<uint8_t> Huge = D;
    const size_t img = At32(D, 18);
    Huge[6] = 0, Huge[7] = 0;
    Huge[img + 4] = 0xFF, Huge[img + 5] = 0xFF, Huge[img + 6] = 0xFF, Huge[img + 7] = 0x7F;
    TIOParamsVals Q;
    EXPECT_TRUE(ReadIco(Huge, Q)->Aborted);

    // A bitmap file with an icon's name.
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(3, 2, px24RGB);
    IO.PxBitmap()->Fill(TPxRGB{10, 20, 30});
    TMemoryStream Bmp;
    IO.WriteBmpStream(Bmp);
    TIOParamsVals R;
    auto Got = ReadIco(StreamBytes(Bmp), R);
    ASSERT_FALSE(Got->Aborted);
    EXPECT_EQ(Got->B.GetPixelRGB(2, 1), (TPxRGB{10, 20, 30}));
}

TEST(Ico, ImageMagickBothWaysAndDispatcher)
{
    QTemporaryDir Dir;
    QString Err;
    TPxBitmap B;
    IconPicture(B, 32, 32);
    TIOParamsVals P;
    const QString Ours = Dir.filePath("ours.ico");
    WriteFileBytes(Ours, Write(B, P, {32, 8, 1}, {{32, 32}, {16, 16}, {32, 32}}));
    std::vector<TRgba> Im;
    ASSERT_TRUE(ImDecodeAll(Ours, Im, Err)) << Err.toStdString();
    ASSERT_EQ(Im.size(), 3u);
    EXPECT_EQ(MaxDiff(Im[0], FromBitmap(B)), 0);
    EXPECT_EQ(Im[1].W, 16);

    const QString Pam = Dir.filePath("in.pam"), Theirs = Dir.filePath("theirs.ico");
    WritePam(Pam, B, true);
    ASSERT_TRUE(RunConvert({Pam, "-define", "icon:auto-resize=32,16", Theirs}, nullptr, Err)) << Err.toStdString();
    TPixKitIO IO;
    IO.Params().IcoImageIndex = 0;
    IO.LoadFromFile(Theirs);
    ASSERT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.Params().FileType, fcIco);
    ASSERT_EQ(IO.PxBitmap()->Width(), 32);
    EXPECT_EQ(MaxDiff(FromBitmap(*IO.PxBitmap()), FromBitmap(B)), 0);

    // A 256-pixel image is stored as PNG data.
    const QString Large = Dir.filePath("large.ico");
    ASSERT_TRUE(RunConvert({Pam, "-define", "icon:auto-resize=256,16", Large}, nullptr, Err)) << Err.toStdString();
    ASSERT_EQ(ReadFileBytes(Large)[6], 0);
    TRgba Frame;
    ASSERT_TRUE(ImDecode(Large + "[0]", Frame, Err)) << Err.toStdString();
    IO.LoadFromFile(Large);
    ASSERT_FALSE(IO.Aborting);
    ASSERT_EQ(IO.PxBitmap()->Width(), 256);
    ASSERT_TRUE(IO.PxBitmap()->HasAlphaChannel());
    EXPECT_EQ(MaxDiff(FromBitmap(*IO.PxBitmap()), Frame), 0);
    TMemoryStream Png;
    Load(Png, ReadFileBytes(Large));
    EXPECT_TRUE(IcoProbeStream(Png));

    // Saving through the dispatcher writes the leading non-zero sizes.
    IO.PxBitmap()->Assign(B);
    IO.Params().IcoSizes = {};
    IO.Params().IcoSizes[0] = {24, 24};
    IO.Params().IcoSizes[1] = {16, 16};
    IO.Params().IcoBitCount = {};
    IO.Params().IcoBitCount[0] = 32;
    IO.Params().IcoBitCount[1] = 8;
    const QString Saved = Dir.filePath("saved.ico");
    IO.SaveToFile(Saved);
    ASSERT_FALSE(IO.Aborting);
    ASSERT_TRUE(ImDecodeAll(Saved, Im, Err)) << Err.toStdString();
    ASSERT_EQ(Im.size(), 2u);
    EXPECT_EQ(Im[0].W, 24);
}

TEST(Ico, IconImagesBecomePicturesWithAlpha)
{
    QImage I(4, 3, QImage::Format_ARGB32);
    I.fill(qRgba(10, 20, 30, 255));
    I.setPixel(1, 2, qRgba(0, 0, 0, 0));
    I.setPixel(2, 0, qRgba(40, 50, 60, 128));
    TPxBitmap B;
    ASSERT_TRUE(IconImageToBitmap(I, B));
    EXPECT_EQ(B.PixelFormat(), px24RGB);
    ASSERT_TRUE(B.HasAlphaChannel());
    EXPECT_EQ(B.GetPixelRGB(0, 0), (TPxRGB{30, 20, 10}));
    EXPECT_EQ(B.AlphaChannel().ScanLine(2)[1], 0);
    EXPECT_EQ(B.AlphaChannel().ScanLine(0)[2], 128);
    EXPECT_FALSE(IconImageToBitmap(QImage(), B));
}

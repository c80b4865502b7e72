// Every file of tests/data (public samples, damaged and hostile files) through
// every fuzz entry point: in the sanitizer build a read past a buffer, a leak
// or undefined behaviour in any decoder fails here.
#include "fuzz/OvixFuzz.h"

#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "platform/pixkit/PxBitmap.h"
#include "readers/FaxCompression.h"
#include "platform/graphics/Bitmap.h"
#include "core/uZyImageLoad.h"
#include "pictures/gif/GifPicture.h"
#include "readers/RareFormats.h"
#include "tests/common/AllocWatch.h"

#include <QDirIterator>
#include <cstring>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<QString> TestFiles()
{
    std::vector<QString> Files;
    QDirIterator It(QStringLiteral(OVIX_TESTDATA_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext())
        Files.push_back(It.next());
    std::sort(Files.begin(), Files.end());
    return Files;
}

class Replay : public ::testing::TestWithParam<OvixFuzz::TFuzzTarget> {};

// The most a small hostile file may make any route hold at once: a few
// pictures of the size its data can fill (a page of fax codes among them),
// far below the hundreds of megabytes their headers ask for.
constexpr size_t HostileMostHeld = size_t(32) << 20;

} // namespace

TEST_P(Replay, EveryTestFile)
{
    const std::vector<QString> Files = TestFiles();
    ASSERT_TRUE(std::any_of(Files.begin(), Files.end(), [](const QString &F) { return F.contains("/hostile/"); }));
    for (const QString &Name : Files) {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Name.toStdString();
        const QByteArray Data = File.readAll();
        SCOPED_TRACE(Name.toStdString());
        const size_t Held = PeakAllocation(
            [&] { GetParam().Run(reinterpret_cast<const uint8_t *>(Data.constData()), size_t(Data.size())); });
        if (Name.contains("/hostile/")) {
            EXPECT_LE(Held, HostileMostHeld);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay,
                         ::testing::ValuesIn([] {
                             std::vector<OvixFuzz::TFuzzTarget> T;
                             for (const OvixFuzz::TFuzzTarget *P = OvixFuzz::Targets; P->Name; ++P)
                                 T.push_back(*P);
                             return T;
                         }()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// The hostile files under their own names through every load route: the
// program-wide loader, its loads with alpha and for editing (the batch's),
// the thumbnail route and the library's own with the resolutions evened, with
// every reader registered. Each ends with a clean failure or a picture of the
// size it claims, holding no more than its data can fill.
TEST(ReplayLoader, HostileFilesThroughEveryLoadRoute)
{
    PxCodecStartup();
    RegisterRareGraphics(TRareReaderSet::Full);
    RegisterGifPicture();
    std::vector<QString> Hostile;
    for (const QString &F : TestFiles())
        if (F.contains("/hostile/"))
            Hostile.push_back(F);
    ASSERT_FALSE(Hostile.empty());
    for (const QString &Name : Hostile) {
        SCOPED_TRACE(Name.toStdString());
        const auto Route = [](const char *Which, const std::function<void()> &Load) {
            SCOPED_TRACE(Which);
            EXPECT_LE(PeakAllocation(Load), HostileMostHeld);
        };
        Route("loader", [&] {
            TBitmap Bitmap;
            int Frame = 0, Frames = 0;
            if (LoadPictureFrame(Bitmap, Name, Frame, Frames, 1)) {
                EXPECT_EQ(Bitmap.PixelFormat(), pf24bit);
                EXPECT_FALSE(Bitmap.Empty());
            }
        });
        Route("alpha", [&] {
            TBitmap Bitmap;
            if (LoadPictureWithAlpha(Bitmap, Name)) {
                EXPECT_FALSE(Bitmap.Empty());
            }
        });
        Route("editing", [&] {
            TBitmap Bitmap;
            int Frame = 0, Frames = 0;
            if (LoadPictureFrameKeepAlpha(Bitmap, Name, Frame, Frames, 1)) {
                EXPECT_FALSE(Bitmap.Empty());
            }
        });
        Route("thumbnail", [&] {
            TBitmap Thumb;
            int Frame = 0, Frames = 0, W = 0, H = 0;
            LoadThumbnailPicture(Thumb, Name, 160, 120, Frame, Frames, W, H);
        });
        Route("library", [&] {
            TPixKitIO IO;
            IO.AutoAdjustDPI = true;
            try {
                IO.LoadFromFile(Name);
            } catch (const Exception &) {
                return; // a file no reader takes
            }
            if (!IO.Aborting) {
                EXPECT_FALSE(IO.PxBitmap()->IsEmpty());
            }
        });
    }
    UnregisterRareGraphics();
}

// Drawing a large picture into a small target reads only what reaches the
// target: no copy or conversion of the whole picture (the 256 MB allocation
// limit of this test catches one), with the transparent colour left out.
TEST(ReplayDrawing, LargeTransparentBitmapIntoSmallTarget)
{
    TBitmap Big;
    Big.SetPixelFormat(pf1bit);
    Big.SetPalette({clBlack, clWhite});
    Big.SetSize(16384, 16384);
    for (int Y = 0; Y < 8192; ++Y)
        std::memset(Big.ScanLine(Y), 0xFF, size_t(Big.ScanLineSize()));
    Big.SetTransparentColor(clBlack);
    Big.SetTransparent(true);

    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetSize(32, 32);
    Target.Canvas().Brush.Color = clRed;
    Target.Canvas().FillRect(QRect(0, 0, 32, 32));
    Target.Canvas().StretchDraw(QRect(0, 0, 32, 32), Big);
    Target.Canvas().FreeContext();
    for (int Y : {0, 15, 16, 31})
        for (int X : {0, 31}) {
            const uint8_t *P = Target.ScanLine(Y) + 3 * X;
            const uint8_t Expected[3] = {Y < 16 ? uint8_t(255) : uint8_t(0), uint8_t(Y < 16 ? 255 : 0), 255};
            EXPECT_EQ(P[0], Expected[0]) << X << "," << Y;
            EXPECT_EQ(P[1], Expected[1]) << X << "," << Y;
            EXPECT_EQ(P[2], Expected[2]) << X << "," << Y;
        }
}

namespace {

void Put16(QByteArray &B, int V)
{
    B.append(char(V & 0xFF)).append(char((V >> 8) & 0xFF));
}

void Put32(QByteArray &B, uint32_t V)
{
    Put16(B, int(V & 0xFFFF));
    Put16(B, int(V >> 16));
}

void PutBE16(QByteArray &B, int V)
{
    B.append(char((V >> 8) & 0xFF)).append(char(V & 0xFF));
}

void PutBE32(QByteArray &B, uint32_t V)
{
    PutBE16(B, int(V >> 16));
    PutBE16(B, int(V & 0xFFFF));
}

// A GIF whose screen and second frame declare W x H, each frame holding one
// pixel's data.
QByteArray GifOfDeclaredFrames(int W, int H)
{
    QByteArray B("GIF89a");
    Put16(B, W);
    Put16(B, H);
    B.append(char(0x80)).append(char(0)).append(char(0));
    B.append(QByteArray::fromHex("000000ffffff"));
    for (const auto &[FW, FH] : {std::pair{1, 1}, std::pair{W, H}, std::pair{1, 1}}) {
        B.append(',');
        Put16(B, 0);
        Put16(B, 0);
        Put16(B, FW);
        Put16(B, FH);
        B.append(char(0));
        B.append(QByteArray::fromHex("0202440100")); // clear, 0, end
    }
    B.append(';');
    return B;
}

// A little-endian TIFF of W x H, 8-bit RGB, one strip of Bytes bytes coded
// by Compression.
QByteArray TiffOfOneStrip(int W, int H, int Compression, int Bytes)
{
    QByteArray B("II");
    Put16(B, 42);
    Put32(B, 8);
    const int Count = 9;
    const uint32_t Bits = 8 + 2 + Count * 12 + 4, Strip = Bits + 6;
    Put16(B, Count);
    const uint32_t Entries[Count][3] = {{256, 4, uint32_t(W)}, {257, 4, uint32_t(H)}, {258, 3, Bits},
                                        {259, 3, uint32_t(Compression)}, {262, 3, 2}, {273, 4, Strip},
                                        {277, 3, 3}, {278, 4, uint32_t(H)}, {279, 4, uint32_t(Bytes)}};
    for (const auto &E : Entries) {
        Put16(B, int(E[0]));
        Put16(B, int(E[1]));
        Put32(B, E[0] == 258 ? 3u : 1u);
        Put32(B, E[2]);
    }
    Put32(B, 0);
    for (int i = 0; i < 3; ++i)
        Put16(B, 8);
    B.append(QByteArray(Bytes, char(0x80)));
    return B;
}

// An 8-bit RLE BMP of W x H whose data is Bytes bytes of end-of-line codes.
QByteArray RleBmp(int W, int H, int Bytes)
{
    QByteArray Info;
    Put32(Info, 40);
    Put32(Info, uint32_t(W));
    Put32(Info, uint32_t(H));
    Put16(Info, 1);
    Put16(Info, 8);
    Put32(Info, 1);
    Put32(Info, uint32_t(Bytes));
    Put32(Info, 2835);
    Put32(Info, 2835);
    Put32(Info, 2);
    Put32(Info, 0);
    Info.append(QByteArray::fromHex("00000000ffffff00"));
    QByteArray B("BM");
    Put32(B, uint32_t(14 + Info.size() + Bytes));
    Put32(B, 0);
    Put32(B, uint32_t(14 + Info.size()));
    B.append(Info).append(QByteArray(Bytes, char(0)));
    return B;
}

// A JPEG 2000 codestream of W x H with Comps 8-bit components and one empty packet.
QByteArray J2kOfEmptyPacket(int W, int H, int Comps)
{
    QByteArray B = QByteArray::fromHex("ff4fff51");
    PutBE16(B, 38 + 3 * Comps);
    PutBE16(B, 0);
    for (uint32_t V : {uint32_t(W), uint32_t(H), 0u, 0u, uint32_t(W), uint32_t(H), 0u, 0u})
        PutBE32(B, V);
    PutBE16(B, Comps);
    for (int c = 0; c < Comps; ++c)
        B.append(QByteArray::fromHex("070101"));
    B.append(QByteArray::fromHex("ff52000c00000001000004040001")); // no decomposition, 64x64 blocks
    B.append(QByteArray::fromHex("ff5c00044040"));                 // no quantisation
    B.append(QByteArray::fromHex("ff90000a0000000000000001"));     // one tile-part to the end
    B.append(QByteArray::fromHex("ff9300ffd9"));
    return B;
}

// A Paint Shop Pro file (version 5) whose picture is 0 pixels wide and H tall.
QByteArray PspOfWidth0(uint32_t H)
{
    QByteArray B("Paint Shop Pro Image File\n\x1a", 27);
    B.append(QByteArray(5, '\0'));
    Put16(B, 5);
    Put16(B, 0);
    B.append("~BK", 4);
    Put16(B, 0);
    Put32(B, 46);
    Put32(B, 46);
    Put32(B, 0); // width
    Put32(B, H);
    B.append(QByteArray::fromHex("0000000000005240")); // 72 dpi
    B.append(char(1));
    Put16(B, 0);  // no compression
    Put16(B, 8);  // bits
    Put16(B, 1);  // planes
    Put32(B, 256);
    B.append(char(1)); // grey
    B.append(QByteArray(14, '\0'));
    return B;
}

} // namespace

// Small files whose headers declare pictures their data cannot fill: each is
// refused before its pixels are allocated (the 256 MB allocation limit of
// this test catches one that is not), by every decoder that takes it and by
// the program's loader.
TEST(ReplayLoader, SmallFilesDeclaringPicturesTheirDataCannotFill)
{
    PxCodecStartup();
    RegisterRareGraphics(TRareReaderSet::Full);
    RegisterGifPicture();
    QTemporaryDir Dir;
    const struct {
        const char *Name;
        QByteArray Data;
    } Cases[] = {
        {"screen-and-frame-59277x2554.gif", GifOfDeclaredFrames(59277, 2554)},
        {"lzw-12000x12000-from-29KB.tif", TiffOfOneStrip(12000, 12000, 5, 29000)},
        {"lzw-2048x2048-from-200B.tif", TiffOfOneStrip(2048, 2048, 5, 200)},
        {"deflate-12000x12000-from-29KB.tif", TiffOfOneStrip(12000, 12000, 8, 29000)},
        {"packbits-4000x4000-from-29KB.tif", TiffOfOneStrip(4000, 4000, 32773, 29000)},
        {"rle8-30000x3000-from-3KB.bmp", RleBmp(30000, 3000, 3000)},
        {"j2k-8192x8192x3-empty.j2k", J2kOfEmptyPacket(8192, 8192, 3)},
        {"j2k-4096x4096x64-empty.j2k", J2kOfEmptyPacket(4096, 4096, 64)},
        {"psp-0x2000000000.psp", PspOfWidth0(2000000000u)},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_LT(C.Data.size(), 32 * 1024);
        for (const OvixFuzz::TFuzzTarget *P = OvixFuzz::Targets; P->Name; ++P)
            P->Run(reinterpret_cast<const uint8_t *>(C.Data.constData()), size_t(C.Data.size()));
        const QString Name = Dir.filePath(QString::fromLatin1(C.Name));
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(C.Data);
        F.close();
        // Refused, or no more than a picture any data may have.
        TBitmap Bitmap;
        int Frame = 0, Frames = 0;
        if (LoadPictureFrame(Bitmap, Name, Frame, Frames, 1)) {
            EXPECT_LE(int64_t(Bitmap.Width()) * Bitmap.Height(), PxSmallPictureCount);
        }
        if (LoadPictureWithAlpha(Bitmap, Name)) {
            EXPECT_LE(int64_t(Bitmap.Width()) * Bitmap.Height(), PxSmallPictureCount);
        }
        TPixKitIO IO;
        IO.LoadFromFile(Name);
        if (!IO.Aborting) {
            EXPECT_LE(int64_t(IO.PxBitmap()->Width()) * IO.PxBitmap()->Height(), PxSmallPictureCount);
        }
    }
    UnregisterRareGraphics();
}

// The fax decoders given no target bytes write nothing (no memset on null).
TEST(ReplayLoader, FaxDecodersWithoutTargetBytes)
{
    const uint8_t Input[2] = {0, 1};
    TCCITTFax3Decoder Fax3(0, false, false, 8);
    TCCITTMHDecoder Mh(0, true, false, 8);
    TThunderDecoder Thunder(8);
    for (TReadOnlyDecoder *D : std::initializer_list<TReadOnlyDecoder *>{&Fax3, &Mh, &Thunder}) {
        for (int Packed : {0, 2}) {
            const uint8_t *Source = Packed ? Input : nullptr;
            uint8_t *Target = nullptr;
            D->Unpack(Source, Target, Packed, 0);
            EXPECT_EQ(Target, nullptr);
        }
    }
}


// Every file of tests/data (public samples, damaged and hostile files) through
// every fuzz entry point: in the sanitizer build a read past a buffer, a leak
// or undefined behaviour in any decoder fails here.
#include "fuzz/OvixFuzz.h"

#include "codecs/pxformats.h"
#include "platform/graphics/Bitmap.h"
#include "core/uZyImageLoad.h"
#include "pictures/gif/GifPicture.h"
#include "readers/RareFormats.h"

#include <QDirIterator>
#include <cstring>
#include <QFile>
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
        GetParam().Run(reinterpret_cast<const uint8_t *>(Data.constData()), size_t(Data.size()));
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

// The hostile files under their own names through the program-wide loader
// and the thumbnail route, with every reader registered: each ends with a
// clean failure or a picture of the size it claims.
TEST(ReplayLoader, HostileFilesThroughLoaderAndThumbnails)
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
        TBitmap Bitmap;
        int Frame = 0, Frames = 0;
        if (LoadPictureFrame(Bitmap, Name, Frame, Frames, 1)) {
            EXPECT_EQ(Bitmap.PixelFormat(), pf24bit);
            EXPECT_FALSE(Bitmap.Empty());
        }
        TBitmap Thumb;
        int W = 0, H = 0;
        Frame = 0;
        LoadThumbnailPicture(Thumb, Name, 160, 120, Frame, Frames, W, H);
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

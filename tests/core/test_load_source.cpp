// A load opens its file once and reads every fact and every pixel from that
// one opened file: the opens are counted by the kernel (inotify), and a file
// replaced while a load runs never mixes two files.
#include "core/uZyImageLoad.h"

#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "platform/classes/Streams.h"
#include "test_picture_files.h"
#include "tests/common/ToolRun.h"
#include "tests/common/OpenCounter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace picturefiles;

namespace {

struct TFixture {
    QString Name;
    int Width, Height, Bits, Frames;
};

class LoadSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGifPicture();
        RegisterPngPicture();
        ASSERT_TRUE(Dir.isValid());
        TBitmap B;
        Blocks(B, 48, 32);
        const QString Deep = Dir.filePath("deep.tif");
        RunTool(QStringLiteral("convert"), {"-size", "48x32", "gradient:red-blue", "-depth", "16", Deep});
        ASSERT_TRUE(QFile::exists(Deep));
        Files.push_back({Deep, 48, 32, 16, 1});
        // Stored wide, turned upright by its EXIF orientation.
        ASSERT_TRUE(WriteJpegWithExif(B, Dir.filePath("turned.jpg"), 6, 48, 32, 0, 0));
        Files.push_back({Dir.filePath("turned.jpg"), 32, 48, 8, 1});
        ASSERT_TRUE(WritePicture(B, Dir.filePath("plain.png")));
        Files.push_back({Dir.filePath("plain.png"), 48, 32, 8, 1});
        WriteAnimatedGif(Dir.filePath("moving.gif"), 3, -1, clWhite);
        Files.push_back({Dir.filePath("moving.gif"), 4, 2, 8, 3});
        TBitmap Small;
        Blocks(Small, 20, 10);
        ASSERT_TRUE(WritePicture(Small, Dir.filePath("other.png")));
    }

    QTemporaryDir Dir;
    std::vector<TFixture> Files;
};

using TRoad = std::function<bool(TBitmap &, const QString &)>;
const struct {
    const char *Name;
    TRoad Load;
} Roads[] = {
    {"frame", [](TBitmap &B, const QString &F) { int I = 0, C = 0; return LoadPictureFrame(B, F, I, C, 1); }},
    {"keep alpha",
     [](TBitmap &B, const QString &F) { int I = 0, C = 0; return LoadPictureFrameKeepAlpha(B, F, I, C, 1); }},
    {"box",
     [](TBitmap &B, const QString &F) { int W = 0, H = 0; return LoadPictureForBoxEx(B, F, 16, 16, W, H); }},
    {"thumbnail",
     [](TBitmap &B, const QString &F) {
         int I = 0, C = 0, W = 0, H = 0;
         return LoadThumbnailPicture(B, F, 400, 400, I, C, W, H);
     }},
    {"with alpha", [](TBitmap &B, const QString &F) { return LoadPictureWithAlpha(B, F); }},
};

} // namespace

TEST_F(LoadSource, EveryLoadRoadOpensTheFileOnce)
{
    for (const TFixture &F : Files) {
        TOpenCounter Opens(F.Name);
        ASSERT_TRUE(Opens.Valid());
        for (const auto &Road : Roads) {
            SCOPED_TRACE(F.Name.toStdString() + " / " + Road.Name);
            TBitmap B;
            ASSERT_TRUE(Road.Load(B, F.Name));
            EXPECT_EQ(B.LoadFacts.FrameCount, F.Frames);
            EXPECT_EQ(Opens.Take(), 1);
        }
        // The information a window asks for beside the picture, each asked alone.
        const std::pair<const char *, std::function<void()>> Questions[] = {
            {"deep", [&] { EXPECT_EQ(FileHasDeepSamples(F.Name), F.Bits > 8); }},
            {"transparency", [&] { FileHasTransparency(F.Name); }},
            {"dimensions", [&] { int W = 0, H = 0; EXPECT_TRUE(GetShownPictureDimensions(F.Name, W, H)); }},
            {"metadata", [&] { QStringList L; QString S; GetPictureMetadata(F.Name, L, S); }},
            {"exif", [&] { HasExifData(F.Name); }},
            {"refusal", [&] { EXPECT_TRUE(PictureSizeRefusal(F.Name).isEmpty()); }},
        };
        for (const auto &[What, Ask] : Questions) {
            SCOPED_TRACE(F.Name.toStdString() + " / " + What);
            Ask();
            EXPECT_LE(Opens.Take(), 1);
        }
        // A window's whole load holds the file once for all of them.
        {
            TFileSourceScope Held(F.Name);
            TBitmap B;
            int I = 0, C = 0, W = 0, H = 0;
            EXPECT_TRUE(LoadPictureFrameKeepAlpha(B, F.Name, I, C, 1));
            FileHasDeepSamples(F.Name);
            GetShownPictureDimensions(F.Name, W, H);
            QStringList L;
            QString S;
            GetPictureMetadata(F.Name, L, S);
            delete OpenPictureDevice(F.Name, nullptr);
        }
        EXPECT_EQ(Opens.Take(), 1) << F.Name.toStdString();
    }
}

// The name is replaced by another picture as soon as the load opens it (a
// second thread watching the opens): the facts and the pixels are both those of
// the file the load opened.
TEST_F(LoadSource, AFileReplacedDuringALoadNeverMixesTwoFiles)
{
    const QString Other = Dir.filePath("other.png");
    for (const TFixture &F : Files) {
        for (const auto &Road : Roads) {
            SCOPED_TRACE(F.Name.toStdString() + " / " + Road.Name);
            const QString Target = Dir.filePath("shown") + F.Name.mid(F.Name.lastIndexOf('.'));
            const QString Spare = Dir.filePath("spare.png");
            QFile::remove(Target);
            ASSERT_TRUE(QFile::copy(F.Name, Target));
            QFile::remove(Spare);
            ASSERT_TRUE(QFile::copy(Other, Spare));
            TOpenCounter Opens(Target);
            ASSERT_TRUE(Opens.Valid());
            std::atomic<bool> Replaced{false};
            std::thread Swap([&] {
                pollfd P{Opens.Handle(), POLLIN, 0};
                if (::poll(&P, 1, 60000) == 1)
                    Replaced = std::rename(QFile::encodeName(Spare).constData(),
                                           QFile::encodeName(Target).constData()) == 0;
            });
            TBitmap B;
            const bool Ok = Road.Load(B, Target);
            Swap.join();
            ASSERT_TRUE(Ok);
            EXPECT_TRUE(Replaced);
            const TLoadFacts &Facts = B.LoadFacts;
            // Whatever the name holds now, all is the first file's.
            const bool Box = std::string(Road.Name) == "box";
            if (!Box) {
                EXPECT_EQ(B.Width(), F.Width);
                EXPECT_EQ(B.Height(), F.Height);
            }
            EXPECT_EQ(Facts.FullWidth, F.Width);
            EXPECT_EQ(Facts.FullHeight, F.Height);
            EXPECT_EQ(Facts.FrameCount, F.Frames);
            if (std::string(Road.Name) != "thumbnail" && std::string(Road.Name) != "box")
                EXPECT_EQ(std::max(8, Facts.BitsPerSample), F.Bits);
        }
    }
}

// A load under a held name reads the held file even when the name was replaced
// before the load began.
TEST_F(LoadSource, AHeldFileIsReadWhateverTheNameHoldsNow)
{
    const TFixture &F = Files[0];
    const QString Target = Dir.filePath("held.tif");
    ASSERT_TRUE(QFile::copy(F.Name, Target));
    TFileSourceScope Held(Target);
    ASSERT_TRUE(QFile::remove(Target));
    ASSERT_TRUE(QFile::copy(Dir.filePath("other.png"), Target));
    TBitmap B;
    int I = 0, C = 0;
    ASSERT_TRUE(LoadPictureFrame(B, Target, I, C, 1));
    EXPECT_EQ(B.Width(), 48);
    EXPECT_EQ(B.LoadFacts.BitsPerSample, 16);
    EXPECT_TRUE(FileHasDeepSamples(Target));
    int W = 0, H = 0;
    EXPECT_TRUE(GetPictureDimensions(Target, W, H));
    EXPECT_EQ(QSize(W, H), QSize(48, 32));
}

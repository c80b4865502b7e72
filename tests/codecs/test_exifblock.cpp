// EXIF blocks: read and built through the TIFF reader and writer.
#include "codecs/exifblock.h"
#include "codecs/pixkitio.h"
#include "test_tiff_support.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/ToolRun.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

std::unique_ptr<TPxBitmap> Thumb(int W, int H)
{
    auto B = std::make_unique<TPxBitmap>(W, H, px24RGB);
    // Left half dark, right half light: shows turns and mirrors.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            std::memset(B->ScanLine(y) + 3 * x, x < W / 2 ? 20 : 230, 3);
    return B;
}

void Fill(TIOParamsVals &P)
{
    P.ExifHasData = true;
    P.ExifMake = "Maker";
    P.ExifModel = "Model 7";
    P.ExifExposureTime = 0.004;
    P.ExifGpsVersionID = "2.2.0.0";
    P.ExifGpsDestLatitudeRef = "N";
    P.ExifGpsDestLongitudeRef = "W";
    P.ExifDateTime = "2021:05:06 07:08:09";
}

int Directories(const std::vector<uint8_t> &Block)
{
    const std::vector<uint8_t> Tiff(Block.begin() + 6, Block.end());
    int n = 0;
    tifftest::TDir D;
    while (n < 5 && tifftest::ReadDir(Tiff, n, D))
        ++n;
    return n;
}

} // namespace

TEST(ExifBlock, RoundTripWithThumbnail)
{
    TIOParamsVals P;
    Fill(P);
    P.SetExifThumbnail(Thumb(160, 120));
    const std::vector<uint8_t> Block = ExifBlockSave(P);
    ASSERT_GT(Block.size(), 6u);
    EXPECT_EQ(std::memcmp(Block.data(), "Exif\0\0", 6), 0);
    EXPECT_EQ(Directories(Block), 2);

    TIOParamsVals R;
    ASSERT_TRUE(ExifBlockLoad(Block.data(), int64_t(Block.size()), R));
    EXPECT_TRUE(R.ExifHasData);
    EXPECT_EQ(R.ExifMake, "Maker");
    EXPECT_EQ(R.ExifModel, "Model 7");
    EXPECT_EQ(R.ExifDateTime, "2021:05:06 07:08:09");
    EXPECT_NEAR(R.ExifExposureTime, 0.004, 1e-9);
    EXPECT_EQ(R.ExifGpsDestLatitudeRef, "N");
    EXPECT_EQ(R.ExifGpsDestLongitudeRef, "W");
    ASSERT_NE(R.ExifThumbnail(), nullptr);
    EXPECT_EQ(R.ExifThumbnail()->Width(), 160);
    EXPECT_EQ(R.ExifThumbnail()->Height(), 120);
    EXPECT_LT(R.ExifThumbnail()->GetPixelRGB(10, 60).g, 80);
    EXPECT_GT(R.ExifThumbnail()->GetPixelRGB(150, 60).g, 180);
}

TEST(ExifBlock, WithoutThumbnailOneDirectory)
{
    TIOParamsVals P;
    Fill(P);
    const std::vector<uint8_t> Block = ExifBlockSave(P);
    EXPECT_EQ(Directories(Block), 1);
    TIOParamsVals R;
    R.SetExifThumbnail(Thumb(8, 8));
    ASSERT_TRUE(ExifBlockLoad(Block.data(), int64_t(Block.size()), R));
    EXPECT_EQ(R.ExifMake, "Maker");
    EXPECT_TRUE(R.ExifThumbnail() == nullptr || R.ExifThumbnail()->IsEmpty());
}

TEST(ExifBlock, OrientationTurnsTheThumbnail)
{
    TIOParamsVals P;
    Fill(P);
    P.SetOrientation(6);
    P.SetExifThumbnail(Thumb(40, 20));
    const std::vector<uint8_t> Block = ExifBlockSave(P);
    TIOParamsVals R;
    ASSERT_TRUE(ExifBlockLoad(Block.data(), int64_t(Block.size()), R));
    EXPECT_EQ(R.TiffOrientation, 6);
    EXPECT_EQ(R.ExifOrientation, 6);
    ASSERT_NE(R.ExifThumbnail(), nullptr);
    ASSERT_EQ(R.ExifThumbnail()->Width(), 20);
    ASSERT_EQ(R.ExifThumbnail()->Height(), 40);
    // Turned clockwise: the dark left half is now on top.
    EXPECT_LT(R.ExifThumbnail()->GetPixelRGB(10, 5).g, 80);
    EXPECT_GT(R.ExifThumbnail()->GetPixelRGB(10, 35).g, 180);
}

TEST(ExifBlock, RefusesOtherBlocksAndSurvivesDamage)
{
    TIOParamsVals R;
    R.ExifMake = "kept";
    const uint8_t NotExif[] = {'E', 'x', 'i', 'f', 'x', 0, 'I', 'I', 42, 0};
    EXPECT_FALSE(ExifBlockCheck(NotExif, sizeof NotExif));
    EXPECT_FALSE(ExifBlockLoad(NotExif, sizeof NotExif, R));
    EXPECT_EQ(R.ExifMake, "kept");
    EXPECT_FALSE(R.ExifHasData);

    // Every truncation of a real block loads without a crash.
    TIOParamsVals P;
    Fill(P);
    P.SetExifThumbnail(Thumb(32, 24));
    const std::vector<uint8_t> Block = ExifBlockSave(P);
    for (size_t Len = 6; Len < Block.size(); Len += std::max<size_t>(1, Block.size() / 97)) {
        TIOParamsVals T;
        EXPECT_TRUE(ExifBlockLoad(Block.data(), int64_t(Len), T));
    }
}

TEST(ExifBlock, MakerNoteDirectoryTravels)
{
    // Two entries in the machine's order: an inline SHORT and 10 bytes of text.
    std::vector<uint8_t> Note = {2, 0,
                                 0x01, 0, 3, 0, 1, 0, 0, 0, 42, 0, 0, 0,
                                 0x02, 0, 2, 0, 10, 0, 0, 0, 26, 0, 0, 0};
    const char Text[10] = {'m', 'a', 'k', 'e', 'r', ' ', 'n', 'o', 't', 0};
    Note.insert(Note.end(), Text, Text + 10);
    TIOParamsVals P;
    Fill(P);
    P.ExifMakerNote.SetData(Note.data(), int64_t(Note.size()));
    const std::vector<uint8_t> Block = ExifBlockSave(P);
    TIOParamsVals R;
    ASSERT_TRUE(ExifBlockLoad(Block.data(), int64_t(Block.size()), R));
    const std::vector<uint8_t> &d = R.ExifMakerNote.Data();
    ASSERT_GE(d.size(), 26u);
    ASSERT_EQ(d[0], 2);
    EXPECT_EQ(d[2 + 8], 42); // the SHORT stays in its entry
    const uint32_t At = uint32_t(d[14 + 8] | d[14 + 9] << 8);
    ASSERT_LE(At + 10, d.size());
    EXPECT_EQ(std::memcmp(&d[At], Text, 10), 0);
}

// The codec's own JPEG save (a picture loaded and saved by the dispatcher,
// no program saver around it) keeps a PNG's or TIFF's profile as APP2
// chunks, its XMP once and a TIFF's IPTC in an APP13 segment, as exiftool
// finds them; none of them is repeated inside the EXIF block.
TEST(ExifBlock, CodecJpegSaveKeepsProfileXmpAndIptcInTheirSegments)
{
    QTemporaryDir Dir;
    const QString Profile = QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc");
    ASSERT_TRUE(QFileInfo(Profile).isFile()) << "tools/setup.sh installs libgs-common";
    for (const char *From : {"png", "tif"}) {
        SCOPED_TRACE(From);
        const QString Source = Dir.filePath(QStringLiteral("source.") + From), Out = Source + ".jpg";
        RunTool("convert", {"-size", "24x16", "gradient:red-blue", Source});
        exiftoolrun::TagCamera(Source);
        exiftoolrun::Run({"-overwrite_original", "-IPTC:City=Town", "-XMP-dc:Title=Title", "-ICC_Profile<=" + Profile,
                          Source});
        TPixKitIO IO;
        IO.LoadFromFile(Source);
        ASSERT_FALSE(IO.Aborting);
        IO.SaveToFile(Out);
        ASSERT_FALSE(IO.Aborting);
        const QString Verbose = QString::fromUtf8(exiftoolrun::Run({"-v1", Out}));
        EXPECT_EQ(Verbose.count("ICC_Profile chunk 1 of 1"), 1) << Verbose.toStdString();
        EXPECT_EQ(Verbose.count("Title = Title"), 1) << Verbose.toStdString();
        if (QByteArray(From) == "tif") {
            EXPECT_EQ(Verbose.count("City = Town"), 1) << Verbose.toStdString();
            EXPECT_LT(Verbose.indexOf("JPEG APP13"), Verbose.indexOf("City = Town"));
        }
        EXPECT_EQ(exiftoolrun::ReadGrouped(Out).value("ICC_Profile:ProfileDescription").toString(),
                  exiftoolrun::ReadGrouped(Source).value("ICC_Profile:ProfileDescription").toString());
    }
}

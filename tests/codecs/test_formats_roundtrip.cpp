// Every format with a reader and a writer, through the dispatcher: saved by
// extension, loaded back by name and by stream, and found by its content
// under a wrong extension.
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"

#include "core/uZyWideLib.h"
#include "tests/common/ToolRun.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Codes a test picture can go through both ways. PostScript and PDF are
// written only, metafiles read only, raw pixels carry no header.
std::vector<int> ReadWriteCodes()
{
    std::vector<int> Codes;
    for (int Code = 1; Code < 30; ++Code) {
        TPxCodecRoutines R;
        if (Code != fcRaw && PxFindCodec(Code, R) && R.Read && R.Write && FindFileFormatInfo(Code))
            Codes.push_back(Code);
    }
    return Codes;
}

void Paint(TPxBitmap &B)
{
    B.Allocate(24, 16, px24RGB);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t(x < 12 ? 0 : 255);
            p[1] = uint8_t(y < 8 ? 0 : 255);
            p[2] = uint8_t(x < 12 && y < 8 ? 255 : 0);
        }
}

} // namespace

TEST(FormatsRoundTrip, ByNameByStreamAndByContent)
{
    const std::vector<int> Codes = ReadWriteCodes();
    // The formats built so far must all be here.
    for (int Expected : {fcTiff, fcGif, fcJpeg, fcBmp, fcPng})
        EXPECT_NE(std::find(Codes.begin(), Codes.end(), Expected), Codes.end()) << Expected;
    QTemporaryDir Dir;
    for (int Code : Codes) {
        const QString Ext = QString::fromStdString(GetFileFormatExt(Code, 0)).toLower();
        SCOPED_TRACE(Ext.toStdString());
        const QString File = Dir.filePath("pic." + Ext);
        {
            TPixKitIO Out;
            Paint(*Out.PxBitmap());
            Out.Params().IcoSizes = {}; // an icon holds the sizes its list names
            Out.Params().IcoSizes[0] = {24, 16};
            Out.SaveToFile(File);
            ASSERT_FALSE(Out.Aborting);
        }
        TPixKitIO In;
        In.LoadFromFile(File);
        ASSERT_FALSE(In.Aborting);
        EXPECT_EQ(In.PxBitmap()->Width(), 24);
        EXPECT_EQ(In.PxBitmap()->Height(), 16);
        EXPECT_EQ(In.Params().FileType, Code);
        // Colours survive within the lossy formats' tolerance; palette
        // writers keep these four colours too. 1-bit formats keep black and white.
        const TPxRGB TopLeft = In.PxBitmap()->GetPixelRGB(2, 2);
        const TPxRGB BottomRight = In.PxBitmap()->GetPixelRGB(20, 12);
        if (In.PxBitmap()->PixelFormat() == px1g) {
            EXPECT_EQ(TopLeft, (TPxRGB{0, 0, 0}));
            EXPECT_EQ(BottomRight, (TPxRGB{255, 255, 255}));
        } else {
            EXPECT_GT(TopLeft.r, 200);
            EXPECT_LT(TopLeft.g, 60);
            EXPECT_GT(BottomRight.g, 200);
        }

        // By stream, from the middle of a larger stream. WBMP has no signature:
        // it is known by its extension only.
        if (Code == fcWbmp)
            continue;
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QByteArray Bytes = F.readAll();
        TMemoryStream Stream;
        Stream.WriteBuffer("junk", 4);
        Stream.WriteBuffer(Bytes.constData(), Bytes.size());
        Stream.SetPosition(4);
        EXPECT_EQ(FindStreamFormat(Stream), Code);
        EXPECT_EQ(Stream.GetPosition(), 4);
        TPixKitIO FromStream;
        FromStream.LoadFromStream(Stream);
        if (Code == fcLayers) {
            // Layers from a stream go to an image view only.
            EXPECT_TRUE(FromStream.Aborting);
        } else {
            EXPECT_FALSE(FromStream.Aborting);
            EXPECT_EQ(FromStream.PxBitmap()->Width(), 24);
            EXPECT_EQ(FromStream.Params().FileType, Code);
            EXPECT_TRUE(FromStream.Params().FileName.isEmpty());
        }

        // By content under a wrong extension.
        const QString Wrong = Dir.filePath("misnamed_" + Ext + ".dat");
        ASSERT_TRUE(QFile::copy(File, Wrong));
        EXPECT_EQ(FindFileFormat(Wrong, false), Code);
        TPixKitIO ByContent;
        ByContent.LoadFromFileByContent(Wrong);
        EXPECT_FALSE(ByContent.Aborting);
        EXPECT_EQ(ByContent.PxBitmap()->Width(), 24);
    }
}

TEST(FormatsRoundTrip, StreamHeadersChainPictures)
{
    for (int Code : {fcJpeg, fcTiff, fcPcx}) {
        SCOPED_TRACE(Code);
        TMemoryStream Stream;
        for (int W : {24, 10}) {
            TPixKitIO Out;
            Out.StreamHeaders = true;
            Paint(*Out.PxBitmap());
            Out.PxBitmap()->Resize(W, 16, TPxRGB{}, 255, 0, 0);
            Out.WriteFormatStream(Code, Stream);
            ASSERT_FALSE(Out.Aborting);
        }
        Stream.WriteBuffer("tail", 4);
        Stream.SetPosition(0);
        for (int W : {24, 10}) {
            TPixKitIO In;
            In.StreamHeaders = true;
            In.ReadFormatStream(Code, Stream);
            EXPECT_FALSE(In.Aborting);
            EXPECT_EQ(In.PxBitmap()->Width(), W);
        }
        char Tail[4] = {};
        EXPECT_EQ(Stream.Read(Tail, 4), 4);
        EXPECT_EQ(std::string(Tail, 4), "tail");
        // Without the header where one is expected: refused before reading.
        if (Code != fcJpeg) {
            TMemoryStream Plain;
            TPixKitIO Out;
            Paint(*Out.PxBitmap());
            Out.WriteFormatStream(Code, Plain);
            Plain.SetPosition(0);
            TPixKitIO In;
            In.StreamHeaders = true;
            In.ReadFormatStream(Code, Plain);
            EXPECT_TRUE(In.Aborting);
        }
    }
    // The older 4-byte PCX header is accepted too.
    TMemoryStream Pcx;
    {
        TPixKitIO Out;
        Paint(*Out.PxBitmap());
        Pcx.WriteBuffer("PCX\0", 4);
        Out.WriteFormatStream(fcPcx, Pcx);
    }
    Pcx.SetPosition(0);
    TPixKitIO In;
    In.StreamHeaders = true;
    In.ReadPcxStream(Pcx);
    EXPECT_FALSE(In.Aborting);
    EXPECT_EQ(In.PxBitmap()->Width(), 24);
}

// A file that states no resolution loads with the shown default, unstated,
// and a TIFF, BMP, PCX or PNG saved from it states none either (a TIFF, which
// must carry the tags, says 1:1 without a unit); one that states a
// resolution keeps it.
TEST(FormatsRoundTrip, UnstatedResolutionStaysUnstated)
{
    QTemporaryDir Tmp;
    auto HeaderBytes = [](const QString &File, int At, int Count) {
        QFile F(File);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        const QByteArray B = F.readAll();
        return B.mid(At, Count);
    };
    // Which resolution each output states, as outside readers see it.
    auto Stated = [&](const QString &Out) -> std::vector<std::string> {
        std::vector<std::string> v;
        v.push_back(RunTool("exiftool", {"-s3", "-n", "-XResolution", "-YResolution", "-ResolutionUnit", Out + ".tif"}));
        const QByteArray Bmp = HeaderBytes(Out + ".bmp", 38, 8), Pcx = HeaderBytes(Out + ".pcx", 12, 4);
        v.push_back(Bmp.count('\0') == 8 ? "" : "bmp");
        v.push_back(Pcx.count('\0') == 4 ? "" : "pcx");
        v.push_back(RunTool("pngcheck", {"-v", Out + ".png"}).find("pHYs") == std::string::npos ? "" : "png");
        return v;
    };
    for (const char *Ext : {"gif", "tga", "ppm", "bmp", "pcx", "tif", "jp2", "ico"}) {
        SCOPED_TRACE(Ext);
        const QString Source = Tmp.filePath(QStringLiteral("none.") + Ext);
        RunTool("convert", {"-size", "8x6", "gradient:red-blue", "+set", "density", "-units", "undefined", "-strip",
                        Source});
        TPixKitIO IO;
        IO.LoadFromFile(Source);
        ASSERT_FALSE(IO.Aborting);
        EXPECT_EQ(IO.Params().DpiX, PxDefaultDpi);
        EXPECT_EQ(IO.Params().DpiY, PxDefaultDpi);
        EXPECT_FALSE(IO.Params().DpiStated());
        const QString Out = Tmp.filePath(QStringLiteral("out-") + Ext);
        for (const char *To : {".tif", ".bmp", ".pcx", ".png"}) {
            IO.SaveToFile(Out + To);
            EXPECT_FALSE(IO.Aborting) << To;
        }
        EXPECT_EQ(Stated(Out), (std::vector<std::string>{"1\n1\n1\n", "", "", ""}));
    }

    const QString Source = Tmp.filePath("stated.bmp");
    RunTool("convert", {"-size", "8x6", "gradient:red-blue", "-units", "PixelsPerInch", "-density", "150", Source});
    TPixKitIO IO;
    IO.LoadFromFile(Source);
    EXPECT_EQ(IO.Params().DpiX, 150);
    EXPECT_TRUE(IO.Params().DpiStated());
    const QString Out = Tmp.filePath("out-stated");
    for (const char *To : {".tif", ".bmp", ".pcx", ".png"})
        IO.SaveToFile(Out + To);
    EXPECT_EQ(Stated(Out), (std::vector<std::string>{"150\n150\n2\n", "bmp", "pcx", "png"}));
}

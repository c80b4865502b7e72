// Every format with a reader and a writer, through the dispatcher: saved by
// extension, loaded back by name and by stream, and found by its content
// under a wrong extension.
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"

#include "core/uZyWideLib.h"

#include <QFile>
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
            Out.SaveToFile(File);
            ASSERT_FALSE(Out.Aborting);
        }
        TPixKitIO In;
        In.LoadFromFile(File);
        ASSERT_FALSE(In.Aborting);
        EXPECT_EQ(In.PxBitmap()->Width(), 24);
        EXPECT_EQ(In.PxBitmap()->Height(), 16);
        EXPECT_EQ(In.Params().FileType, Code);
        // Colours survive within the lossy formats' tolerance; palette and
        // 1-bit writers keep these four colours too.
        const TPxRGB TopLeft = In.PxBitmap()->GetPixelRGB(2, 2);
        EXPECT_GT(TopLeft.r, 200);
        EXPECT_LT(TopLeft.g, 60);

        // By stream, from the middle of a larger stream.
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
        EXPECT_FALSE(FromStream.Aborting);
        EXPECT_EQ(FromStream.PxBitmap()->Width(), 24);
        EXPECT_EQ(FromStream.Params().FileType, Code);
        EXPECT_TRUE(FromStream.Params().FileName.isEmpty());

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

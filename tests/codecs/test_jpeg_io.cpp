// The fast JPEG path on files.
#include "codecs/JPEG_IO.h"

#include "platform/graphics/Bitmap.h"
#include "test_jpeg_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using jt::Bytes;

class JpegIo : public ::testing::Test {
protected:
    QTemporaryDir Dir;

    QString Write(const QString &Name, const Bytes &Data)
    {
        const QString Path = Dir.filePath(Name);
        QFile f(Path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(Data.data()), qint64(Data.size()));
        return Path;
    }

    static Bytes Read(const QString &Path)
    {
        QFile f(Path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray a = f.readAll();
        return Bytes(a.begin(), a.end());
    }
};

::testing::AssertionResult SameRows(const TBitmap &B, const jt::Raster &R)
{
    if (B.PixelFormat() != pf24bit || B.Width() != R.W || B.Height() != R.H)
        return ::testing::AssertionFailure() << "got " << B.Width() << "x" << B.Height();
    for (int y = 0; y < R.H; ++y)
        if (std::memcmp(B.ScanLine(y), R.Row(y), size_t(R.W) * 3) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

jt::EncodeOptions With(J_COLOR_SPACE In, J_COLOR_SPACE Space = JCS_UNKNOWN)
{
    jt::EncodeOptions O;
    O.In = In;
    O.Space = Space;
    return O;
}

} // namespace

TEST_F(JpegIo, SizeAndColour)
{
    const QString Colour = Write("a b ä.jpg", jt::Encode(jt::Pattern(1001, 751, 3)));
    int W = -1, H = -1;
    EXPECT_TRUE(IjlGetJpegSize(Colour, W, H));
    EXPECT_EQ(W, 1001);
    EXPECT_EQ(H, 751);
    EXPECT_FALSE(IjlGetJpegSize(Dir.filePath("missing.jpg"), W, H));
    EXPECT_FALSE(IjlGetJpegSize(Write("text.jpg", Bytes(300, 'x')), W, H));
    EXPECT_EQ(W, 0);

    EXPECT_EQ(IjlGetJpegColor(Colour), jccYCbCr);
    EXPECT_EQ(IjlGetJpegColor(Write("g.jpg", jt::Encode(jt::Pattern(8, 8, 1), With(JCS_GRAYSCALE)))), jccGrey);
    EXPECT_EQ(IjlGetJpegColor(Write("r.jpg", jt::Encode(jt::Pattern(8, 8, 3), With(JCS_RGB, JCS_RGB)))), jccRGB);
    EXPECT_EQ(IjlGetJpegColor(Write("c.jpg", jt::Encode(jt::Pattern(8, 8, 4), With(JCS_CMYK)))), jccFourChannel);
    EXPECT_EQ(IjlGetJpegColor(Write("y.jpg", jt::Encode(jt::Pattern(8, 8, 4), With(JCS_CMYK, JCS_YCCK)))),
              jccFourChannel);
    EXPECT_EQ(IjlGetJpegColor(Dir.filePath("missing.jpg")), -1);
}

TEST_F(JpegIo, ScaledLoads)
{
    const Bytes Jpeg = jt::Encode(jt::Pattern(1001, 751, 3));
    const QString Path = Write("big.jpg", Jpeg);
    const struct {
        int Scale, Denom;
    } Cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {7, 1}};
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Scale);
        const jt::Raster Want = jt::Decode(Jpeg, JCS_EXT_BGR, c.Denom);
        TBitmap A, B;
        EXPECT_EQ(IjlLoadJpegScaled(A, Path, c.Scale), 0);
        EXPECT_TRUE(SameRows(A, Want));
        EXPECT_TRUE(A.Modified());
        EXPECT_EQ(IjlLoadJpegScaledSafe(B, Path, c.Scale), 0);
        EXPECT_TRUE(SameRows(B, Want));
    }
    // Sizes rounded up: 1001 x 751 at an eighth is 126 x 94, at a half 501 x 376.
    TBitmap E;
    IjlLoadJpegScaled(E, Path, 3);
    EXPECT_EQ(E.Width(), 126);
    EXPECT_EQ(E.Height(), 94);

    // An RGB-coded file keeps its colours.
    const Bytes Rgb = jt::Encode(jt::Pattern(40, 30, 3), With(JCS_RGB, JCS_RGB));
    TBitmap R;
    EXPECT_EQ(IjlLoadJpegScaled(R, Write("rgb.jpg", Rgb), 0), 0);
    EXPECT_TRUE(SameRows(R, jt::Decode(Rgb, JCS_EXT_BGR)));

    // A grey file comes as three equal channels, at every scale.
    const Bytes Grey = jt::Encode(jt::Pattern(203, 157, 1), With(JCS_GRAYSCALE));
    const QString GreyPath = Write("grey.jpg", Grey);
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Scale);
        const jt::Raster Levels = jt::Decode(Grey, JCS_GRAYSCALE, c.Denom);
        jt::Raster Want{Levels.W, Levels.H, 3, {}};
        for (const uint8_t v : Levels.Px)
            Want.Px.insert(Want.Px.end(), {v, v, v});
        TBitmap G;
        EXPECT_EQ(IjlLoadJpegScaled(G, GreyPath, c.Scale), 0);
        EXPECT_TRUE(SameRows(G, Want));
    }
}

TEST_F(JpegIo, RefusedAndBrokenFiles)
{
    jt::EncodeOptions Two = With(JCS_UNKNOWN, JCS_UNKNOWN);
    const Bytes Good = jt::Encode(jt::Pattern(64, 48, 3));
    // A grey header claiming 65024 x 65024: too large at a half, whatever its channels.
    Bytes Huge = jt::Encode(jt::Pattern(16, 16, 1), With(JCS_GRAYSCALE));
    for (size_t i = 0; i + 8 < Huge.size(); ++i)
        if (Huge[i] == 0xFF && Huge[i + 1] == 0xC0) {
            Huge[i + 5] = Huge[i + 7] = 0xFE;
            Huge[i + 6] = Huge[i + 8] = 0;
            break;
        }
    const struct {
        const char *Name;
        Bytes Data;
        int Result;
    } Cases[] = {
        {"two channels", jt::Encode(jt::Pattern(16, 16, 2), Two), 5},
        {"not a jpeg", Bytes(1000, 0x33), -1},
        {"empty", {}, -1},
        {"cut short", Bytes(Good.begin(), Good.begin() + long(Good.size() / 2)), -1},
        {"header only", Bytes(Good.begin(), Good.begin() + 180), -1},
        {"too large", Huge, -2},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        const QString Path = Write(QString::fromLatin1(c.Name) + ".jpg", c.Data);
        TBitmap B;
        B.SetPixelFormat(pf8bit);
        B.SetSize(3, 2);
        EXPECT_EQ(IjlLoadJpegScaled(B, Path, 1), c.Result);
        EXPECT_EQ(IjlLoadJpegScaledSafe(B, Path, 1), c.Result);
        if (c.Result > 0 || c.Result == -2) { // not decoded: the bitmap is left alone
            EXPECT_EQ(B.PixelFormat(), pf8bit);
            EXPECT_EQ(B.Width(), 3);
        }
    }
    TBitmap B;
    EXPECT_EQ(IjlLoadJpegScaled(B, Dir.filePath("missing.jpg"), 0), -1);
}

TEST_F(JpegIo, Save)
{
    const jt::Raster Src = jt::Pattern(50, 40, 3);
    TBitmap B;
    B.SetPixelFormat(pf32bit);
    B.SetSize(50, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            for (int c = 0; c < 3; ++c)
                B.ScanLine(y)[4 * x + c] = Src.Row(y)[3 * x + 2 - c];
    const QString Path = Dir.filePath("out.jpg");
    for (bool Subsample : {true, false}) {
        SCOPED_TRACE(Subsample);
        ASSERT_TRUE(IjlSaveBitmapToJpeg(B, Path, 100, Subsample));
        EXPECT_EQ(B.PixelFormat(), pf24bit);
        const Bytes Jpeg = Read(Path);
        const jt::Header H = jt::ReadHeader(Jpeg);
        EXPECT_EQ(H.Space, JCS_YCbCr);
        EXPECT_EQ(H.HSamp, Subsample ? 2 : 1);
        EXPECT_EQ(H.VSamp, Subsample ? 2 : 1);
        EXPECT_EQ(H.Quant0[0], 1); // quality 100
        if (!Subsample) {
            const jt::Raster Back = jt::Decode(Jpeg, JCS_RGB);
            int Worst = 0;
            for (size_t i = 0; i < Back.Px.size(); ++i)
                Worst = std::max(Worst, std::abs(int(Back.Px[i]) - int(Src.Px[i])));
            EXPECT_LE(Worst, 3);
        }
    }
    ASSERT_TRUE(IjlSaveBitmapToJpeg(B, Path, 10, true));
    EXPECT_GT(jt::ReadHeader(Read(Path)).Quant0[0], 20);

    // Failures keep what was there.
    const Bytes Before = Read(Path);
    TBitmap Empty;
    EXPECT_FALSE(IjlSaveBitmapToJpeg(Empty, Path, 90, true));
    EXPECT_EQ(Read(Path), Before);
    EXPECT_FALSE(IjlSaveBitmapToJpeg(B, Dir.filePath("no/such/folder/x.jpg"), 90, true));
}

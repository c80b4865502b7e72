// JPEG files: EXIF replacement in datastreams, lossless transforms and marker
// rewrites through safe replacement, and the EXIF display helpers over the
// TIFF and JPEG readers.
#include "codecs/exifblock.h"
#include "codecs/jpegcodec.h"
#include "codecs/jpegexif.h"
#include "codecs/jpegfile.h"
#include "codecs/pixkitio.h"
#include "codecs/tiffcodec.h"
#include "codecs/JPEG_IO.h"
#include "pictures/exif/ExifInfoText.h"
#include "test_tiff_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

struct TSegment {
    uint8_t Code;
    Bytes Payload;
};

// The segments before the scan data.
std::vector<TSegment> Segments(const Bytes &J)
{
    std::vector<TSegment> s;
    size_t p = 2;
    while (p + 4 <= J.size() && J[p] == 0xFF) {
        const uint8_t c = J[p + 1];
        const size_t L = size_t(J[p + 2]) << 8 | J[p + 3];
        s.push_back({c, Bytes(J.begin() + long(p + 4), J.begin() + long(std::min(J.size(), p + 2 + L)))});
        if (c == 0xDA)
            break;
        p += 2 + L;
    }
    return s;
}

Bytes Without(const Bytes &J, uint8_t Code, const TSegment *Add = nullptr)
{
    Bytes Out(J.begin(), J.begin() + 2);
    if (Add) {
        const size_t L = Add->Payload.size() + 2;
        Out.insert(Out.end(), {0xFF, Add->Code, uint8_t(L >> 8), uint8_t(L)});
        Out.insert(Out.end(), Add->Payload.begin(), Add->Payload.end());
    }
    size_t p = 2;
    while (p + 4 <= J.size() && J[p] == 0xFF && J[p + 1] != 0xDA) {
        const size_t L = size_t(J[p + 2]) << 8 | J[p + 3];
        if (J[p + 1] != Code)
            Out.insert(Out.end(), J.begin() + long(p), J.begin() + long(p + 2 + L));
        p += 2 + L;
    }
    Out.insert(Out.end(), J.begin() + long(p), J.end());
    return Out;
}

const TSegment *FindExif(const std::vector<TSegment> &s)
{
    for (const TSegment &x : s)
        if (x.Code == 0xE1 && ExifBlockCheck(x.Payload.data(), int64_t(x.Payload.size())))
            return &x;
    return nullptr;
}

// A 64 x 48 JPEG, with an EXIF block of the given orientation when Orientation > 0.
Bytes MakeJpeg(int Orientation, const char *Make = "OldMake", bool Thumbnail = false)
{
    TPxBitmap B(64, 48, px24RGB);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            std::memset(B.ScanLine(y) + 3 * x, x < 32 ? 30 : 220, 3);
    TIOParamsVals P;
    if (Orientation > 0) {
        TIOParamsVals E;
        E.ExifHasData = true;
        E.ExifMake = Make;
        E.SetOrientation(Orientation);
        if (Thumbnail)
            E.SetExifThumbnail(std::make_unique<TPxBitmap>(16, 12, px24RGB));
        const Bytes Block = ExifBlockSave(E);
        P.JpegMarkers.AddMarker(0xE1, Block.data(), int(Block.size()));
    }
    TMemoryStream M;
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    JpegEncodeStream(M, B, P, Progress);
    const auto *p = static_cast<const uint8_t *>(M.Memory());
    return Bytes(p, p + M.GetSize());
}

bool Replace(const Bytes &In, Bytes &Out, TIOParamsVals &P)
{
    TMemoryStream S, D;
    S.WriteBuffer(In.data(), int64_t(In.size()));
    S.SetPosition(0);
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    const bool r = JpegReplaceExif(S, D, P, Progress);
    const auto *p = static_cast<const uint8_t *>(D.Memory());
    Out.assign(p, p + D.GetSize());
    return r;
}

// True when the JPEG reader fills the EXIF fields of a parameter read.
bool ReaderLoadsExif(const QString &Name)
{
    TPixKitIO IO;
    IO.ReadParamsFromFile(Name);
    return IO.Params().ExifHasData;
}

} // namespace

TEST(JpegFile, ReplaceExifKeepsApp0AndDropsTheOldBlock)
{
    const Bytes J = MakeJpeg(6);
    ASSERT_NE(FindExif(Segments(J)), nullptr);
    TIOParamsVals P;
    P.ExifHasData = true;
    P.ExifMake = "NewMake";
    Bytes Out;
    ASSERT_TRUE(Replace(J, Out, P));
    const std::vector<TSegment> s = Segments(Out);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0].Code, 0xE0);
    EXPECT_EQ(s[1].Code, 0xE1);
    int ExifCount = 0;
    for (const TSegment &x : s)
        ExifCount += x.Code == 0xE1 && ExifBlockCheck(x.Payload.data(), int64_t(x.Payload.size()));
    EXPECT_EQ(ExifCount, 1);
    TIOParamsVals R;
    ASSERT_TRUE(ExifBlockLoad(s[1].Payload.data(), int64_t(s[1].Payload.size()), R));
    EXPECT_EQ(R.ExifMake, "NewMake");
    // The scan data is untouched.
    const Bytes Tail(J.end() - 100, J.end());
    EXPECT_TRUE(std::equal(Tail.begin(), Tail.end(), Out.end() - 100));

    // Fill bytes before the first table are legal: copied as they stand.
    size_t At = 2;
    while (J[At + 1] >= 0xE0 && J[At + 1] <= 0xEF)
        At += 2 + (size_t(J[At + 2]) << 8 | J[At + 3]);
    Bytes Filled = J;
    Filled.insert(Filled.begin() + long(At), {0xFF, 0xFF});
    ASSERT_TRUE(Replace(Filled, Out, P));
    const Bytes FillAndMarker{0xFF, 0xFF, 0xFF, Filled[At + 3]};
    EXPECT_NE(std::search(Out.begin(), Out.end(), FillAndMarker.begin(), FillAndMarker.end()), Out.end());

    // Only an APP2: the copy is whole and the result false.
    const TSegment App2{0xE2, Bytes{'I', 'C', 'C', 0}};
    const Bytes Plain = Without(Without(J, 0xE0), 0xE1, &App2);
    ASSERT_TRUE(Replace(Plain, Out, P) == false);
    EXPECT_EQ(Out, Plain);
}

TEST(JpegFile, OrientationTable)
{
    struct Case {
        int Requested, O3, O6, O8;
    } Cases[] = {
        {jtMirrorH, jtMirrorV, jtTranspose, jtTransverse}, {jtMirrorV, jtMirrorH, jtTransverse, jtTranspose},
        {jtRotate90, jtRotate270, jtRotate180, jtNone},    {jtRotate180, jtNone, jtRotate270, jtRotate90},
        {jtRotate270, jtRotate90, jtNone, jtRotate180},    {jtTranspose, jtTranspose, jtTranspose, jtTranspose},
        {jtCrop, jtCrop, jtCrop, jtCrop},
    };
    for (const Case &c : Cases) {
        EXPECT_EQ(JpegCombineOrientation(c.Requested, 3), c.O3);
        EXPECT_EQ(JpegCombineOrientation(c.Requested, 6), c.O6);
        EXPECT_EQ(JpegCombineOrientation(c.Requested, 8), c.O8);
        EXPECT_EQ(JpegCombineOrientation(c.Requested, 1), c.Requested);
        EXPECT_EQ(JpegCombineOrientation(c.Requested, 5), c.Requested);
    }
}

TEST(JpegFile, FileTransformAndFailuresLeaveNoResult)
{
    QTemporaryDir Tmp;
    const QString Name = Tmp.filePath("a.jpg");
    tifftest::WriteFile(Name, MakeJpeg(0));
    const QString Out = Tmp.filePath("a2.jpg");
    ASSERT_TRUE(JpegLosslessTransformFile(Name, Out, jtRotate90, false, true, QRect(), jcmAll, false));
    int w = 0, h = 0;
    ASSERT_TRUE(IjlGetJpegSize(Out, w, h));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(FindExif(Segments(tifftest::ReadFile(Out))), nullptr); // no EXIF was built
    // An existing target is not overwritten.
    EXPECT_FALSE(JpegLosslessTransformFile(Name, Out, jtRotate90, false, true, QRect(), jcmAll, false));

    // A damaged JPEG: the transform fails and leaves no target.
    Bytes Broken = MakeJpeg(0);
    Broken.resize(Broken.size() / 3);
    Broken[Broken.size() / 2] ^= 0xFF;
    const QString Bad = Tmp.filePath("b.jpg");
    tifftest::WriteFile(Bad, Broken);
    if (!JpegLosslessTransformFile(Bad, Tmp.filePath("b2.jpg"), jtRotate180, false, true, QRect(), jcmAll, false)) {
        EXPECT_EQ(tifftest::ReadFile(Bad), Broken);
        EXPECT_FALSE(QFile::exists(Tmp.filePath("b2.jpg")));
    }

    const QString NotJpeg = Tmp.filePath("c.jpg");
    const Bytes Junk = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g', 0xFF, 0x02};
    tifftest::WriteFile(NotJpeg, Junk);
    EXPECT_FALSE(JpegLosslessTransformFile(NotJpeg, Tmp.filePath("c2.jpg"), jtRotate90, false, false, QRect(), jcmAll,
                                           false));
    EXPECT_EQ(tifftest::ReadFile(NotJpeg), Junk);
    EXPECT_FALSE(QFile::exists(Tmp.filePath("c2.jpg")));

    // A marker rewrite that stops on a bad marker leaves the file as it was.
    const Bytes Odd = {0xFF, 0xD8, 0xFF, 0x05, 0, 0, 0xFF, 0xD9};
    tifftest::WriteFile(NotJpeg, Odd);
    TPixKitIO IO;
    EXPECT_FALSE(RewriteJpegMarkers(IO, NotJpeg));
    EXPECT_EQ(tifftest::ReadFile(NotJpeg), Odd);
}

// A new thumbnail takes the place of the block's own; a block without one
// gets none.
TEST(JpegFile, RefreshedExifHasOrientationOneAndANewThumbnail)
{
    for (const bool Thumbnail : {true, false}) {
        SCOPED_TRACE(Thumbnail ? "with thumbnail" : "without");
        const Bytes J = MakeJpeg(6, "OldMake", Thumbnail);
        TMemoryStream M, D;
        M.WriteBuffer(J.data(), int64_t(J.size()));
        std::atomic<bool> Abort{false};
        TCodecProgress Progress;
        Progress.Aborting = &Abort;
        JpegRefreshExif(M, D, Progress);
        ASSERT_FALSE(Abort);
        const auto *p = static_cast<const uint8_t *>(D.Memory());
        const std::vector<TSegment> s = Segments(Bytes(p, p + D.GetSize()));
        const TSegment *E = FindExif(s);
        ASSERT_NE(E, nullptr);
        TIOParamsVals R;
        ASSERT_TRUE(ExifBlockLoad(E->Payload.data(), int64_t(E->Payload.size()), R));
        EXPECT_EQ(R.TiffOrientation, 1);
        ASSERT_NE(R.ExifThumbnail(), nullptr);
        EXPECT_EQ(R.ExifThumbnail()->Width(), Thumbnail ? 160 : 0);
        EXPECT_EQ(R.ExifThumbnail()->Height(), Thumbnail ? 120 : 0);
    }
}

TEST(JpegFile, UndoingTheStoredOrientationOnlyRewritesMarkers)
{
    QTemporaryDir Tmp;
    const QString Name = Tmp.filePath("o.jpg");
    const Bytes J = MakeJpeg(6);
    tifftest::WriteFile(Name, J);
    ASSERT_TRUE(ReaderLoadsExif(Name)) << "the JPEG reader lost the EXIF block";
    const QString Turned = Tmp.filePath("o2.jpg");
    ASSERT_TRUE(JpegLosslessTransformFile(Name, Turned, jtRotate270, false, true, QRect(), jcmAll, false));
    const Bytes After = tifftest::ReadFile(Turned);
    // Same pixels: the scan data is unchanged, only the EXIF block differs.
    const Bytes Tail(J.end() - 200, J.end());
    EXPECT_TRUE(std::equal(Tail.begin(), Tail.end(), After.end() - 200));
    TPixKitIO IO;
    IO.ReadParamsFromFile(Turned);
    EXPECT_EQ(IO.Params().ExifOrientation, 1);

    // Mirroring a photo with orientation 6 transposes it.
    const QString Second = Tmp.filePath("p.jpg");
    tifftest::WriteFile(Second, J);
    const QString Out = Tmp.filePath("q.jpg");
    ASSERT_TRUE(JpegLosslessTransformFile(Second, Out, jtMirrorH, false, true, QRect(), jcmAll, false));
    int w = 0, h = 0;
    ASSERT_TRUE(IjlGetJpegSize(Out, w, h));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 64);
}

TEST(JpegFile, ExifTravelsIntoSavedJpegAndTiffFiles)
{
    QTemporaryDir Tmp;
    const QString Source = Tmp.filePath("s.jpg");
    tifftest::WriteFile(Source, MakeJpeg(1, "Traveller"));
    TPixKitIO IO;
    IO.LoadFromFile(Source);
    ASSERT_FALSE(IO.Aborting);
    ASSERT_TRUE(IO.Params().ExifHasData);
    // A field of the EXIF directory, which a TIFF reader takes as its EXIF data.
    IO.Params().ExifExposureTime = 0.01;
    // The saver's new thumbnail of the picture as it is now.
    IO.Params().MakeExifThumbnail();
    for (const char *Ext : {"t.jpg", "t.tif"}) {
        SCOPED_TRACE(Ext);
        const QString Target = Tmp.filePath(Ext);
        IO.SaveToFile(Target);
        ASSERT_FALSE(IO.Aborting);
        TPixKitIO Back;
        Back.ReadParamsFromFile(Target);
        EXPECT_TRUE(Back.Params().ExifHasData);
        EXPECT_EQ(Back.Params().ExifMake, "Traveller");
    }
    const std::vector<TSegment> s = Segments(tifftest::ReadFile(Tmp.filePath("t.jpg")));
    const TSegment *E = FindExif(s);
    ASSERT_NE(E, nullptr);
    TIOParamsVals R;
    ASSERT_TRUE(ExifBlockLoad(E->Payload.data(), int64_t(E->Payload.size()), R));
    ASSERT_NE(R.ExifThumbnail(), nullptr);
    EXPECT_EQ(R.ExifThumbnail()->Width(), 160);
    EXPECT_EQ(R.ExifThumbnail()->Height(), 120);
}

TEST(JpegFile, ExifDisplayReadsTiffAndJpegFiles)
{
    QTemporaryDir Tmp;
    TPxBitmap B(16, 16, px24RGB);
    TIOParamsVals P;
    P.ExifHasData = true;
    P.ExifMake = "Maker";
    P.ExifModel = "Model";
    P.ExifExposureTime = 0.004;
    TMemoryStream M;
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    TiffEncodeImage(M, false, &B, Progress, P);
    const QString Tif = Tmp.filePath("e.tif");
    M.SaveToFile(Tif);
    EXPECT_TRUE(FileHasExif(Tif));
    int Rows = 0;
    QString Summary;
    GetTiffExifInfo(Tif, [&](const QString &, const QString &) { ++Rows; }, Summary);
    EXPECT_GT(Rows, 0);

    const QString Jpg = Tmp.filePath("e.jpg");
    tifftest::WriteFile(Jpg, MakeJpeg(1));
    TPixKitIO Plain;
    tifftest::WriteFile(Tmp.filePath("n.jpg"), MakeJpeg(0));
    EXPECT_FALSE(FileHasExif(Tmp.filePath("n.jpg")));
    ASSERT_TRUE(ReaderLoadsExif(Jpg)) << "the JPEG reader lost the EXIF block";
    EXPECT_TRUE(FileHasExif(Jpg));
}

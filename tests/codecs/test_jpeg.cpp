// The JPEG codec: decoding against libjpeg's own output, scaled decoding,
// parameters and markers, encoding settings, the dispatcher routines, and
// damaged or hostile input.
#include "processing/imageproc/pixkitproc_rows.h"
#include "codecs/jpegcodec.h"

#include "codecs/exifblock.h"
#include "codecs/jpegcodec_p.h"
#include "codecs/pixkitio.h"
#include "platform/icc/CmykProfile.h"
#include "test_jpeg_support.h"

#include <gtest/gtest.h>
#include <jerror.h>
#include <lcms2.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>

namespace {

using jt::Bytes;

struct Decoded {
    TPxBitmap Bitmap;
    TIOParamsVals Params;
    std::atomic<bool> Abort{false};
    int Rows = 0;
};

// JpegDecodeStream as the file reader calls it, on a memory stream.
void DecodeInto(Decoded &D, const Bytes &Jpeg, bool Native = false, bool ParamsOnly = false)
{
    TMemoryStream S;
    jt::Put(S, Jpeg);
    TCodecProgress P;
    P.Aborting = &D.Abort;
    D.Rows = JpegDecodeStream(S, nullptr, D.Bitmap, Native, -1, true, true, false, true, false, ParamsOnly, P,
                              D.Params);
}

// Rows of a bitmap against a raster of the same layout.
::testing::AssertionResult SameRows(const TPxBitmap &B, const jt::Raster &R)
{
    if (B.Width() != R.W || B.Height() != R.H)
        return ::testing::AssertionFailure() << "size " << B.Width() << "x" << B.Height() << " against " << R.W
                                             << "x" << R.H;
    for (int y = 0; y < R.H; ++y)
        if (std::memcmp(B.ScanLine(y), R.Row(y), size_t(R.W) * R.C) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

// The inverted CMYK raster as the codec must show it in 24 bits: LittleCMS's
// own transform from the system's CMYK profile (libgs-common) to sRGB, with
// 16-bit samples and perceptual intent.
jt::Raster CmykTo24(const jt::Raster &Cmyk)
{
    jt::Raster R;
    R.W = Cmyk.W;
    R.H = Cmyk.H;
    R.C = 3;
    R.Px.resize(size_t(R.W) * R.H * 3);
    cmsHPROFILE Profile = cmsOpenProfileFromFile(PxCmykProfilePath(), "r");
    EXPECT_NE(Profile, nullptr) << PxCmykProfilePath() << " is missing (package libgs-common)";
    if (!Profile)
        return R;
    cmsHPROFILE Srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM T = cmsCreateTransform(Profile, TYPE_CMYK_16, Srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    for (size_t i = 0; i < size_t(R.W) * R.H; ++i) {
        uint16_t In[4], Out[3];
        for (int c = 0; c < 4; ++c)
            In[c] = uint16_t((255 - Cmyk.Px[4 * i + size_t(c)]) * 257);
        cmsDoTransform(T, In, Out, 1);
        for (int c = 0; c < 3; ++c)
            R.Px[3 * i + size_t(c)] = uint8_t(Out[2 - c] >> 8);
    }
    cmsDeleteTransform(T);
    cmsCloseProfile(Srgb);
    cmsCloseProfile(Profile);
    return R;
}

std::string Str(const std::vector<uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

} // namespace

TEST(JpegDecode, PixelsEqualLibjpeg)
{
    struct Case {
        const char *Name;
        int W, H, C;
        jt::EncodeOptions O;
        uint8_t Space; // expected JpegColorSpace
    };
    jt::EncodeOptions Base, S444, Prog, Restart, Grey, Rgb, Cmyk, Ycck;
    S444.HSamp = S444.VSamp = 1;
    Prog.Progressive = true;
    Restart.RestartRows = 1;
    Restart.HSamp = 2;
    Restart.VSamp = 1;
    Grey.In = JCS_GRAYSCALE;
    Rgb.Space = JCS_RGB;
    Cmyk.In = JCS_CMYK;
    Ycck.In = JCS_CMYK;
    Ycck.Space = JCS_YCCK;
    const Case Cases[] = {
        {"baseline 4:2:0", 97, 61, 3, Base, jcsYCbCr},
        {"baseline 4:4:4", 64, 40, 3, S444, jcsYCbCr},
        {"progressive", 83, 45, 3, Prog, jcsYCbCr},
        {"restart markers", 70, 50, 3, Restart, jcsYCbCr},
        {"grey", 51, 33, 1, Grey, jcsGrey},
        {"RGB", 40, 30, 3, Rgb, jcsRGB},
        {"CMYK", 45, 27, 4, Cmyk, jcsCMYK},
        {"YCCK", 45, 27, 4, Ycck, jcsYCCK},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Name);
        const Bytes Jpeg = jt::Encode(jt::Pattern(c.W, c.H, c.C), c.O);
        if (c.O.RestartRows) {
            ASSERT_GT(jt::ReadHeader(Jpeg).Restart, 0);
        }
        const bool Four = c.C == 4;
        const jt::Raster Bgr = Four ? CmykTo24(jt::Decode(Jpeg, JCS_CMYK)) : jt::Decode(Jpeg, JCS_EXT_BGR);
        for (bool Native : {false, true}) {
            Decoded D;
            DecodeInto(D, Jpeg, Native);
            EXPECT_FALSE(D.Abort);
            EXPECT_EQ(D.Rows, c.H);
            EXPECT_EQ(D.Params.JpegColorSpace, c.Space);
            EXPECT_EQ(D.Params.SamplesPerPixel, c.C);
            EXPECT_EQ(D.Params.JpegProgressive, c.O.Progressive);
            EXPECT_EQ(D.Params.Width, c.W);
            EXPECT_EQ(D.Params.OriginalHeight, c.H);
            EXPECT_EQ(D.Params.JpegWarningTotal, 0);
            if (!Native || c.C == 3) {
                EXPECT_EQ(D.Bitmap.PixelFormat(), px24RGB);
                EXPECT_TRUE(SameRows(D.Bitmap, Bgr));
            } else if (c.C == 1) {
                EXPECT_EQ(D.Bitmap.PixelFormat(), px8g);
                EXPECT_TRUE(SameRows(D.Bitmap, jt::Decode(Jpeg, JCS_GRAYSCALE)));
            } else {
                EXPECT_EQ(D.Bitmap.PixelFormat(), pxCMYK); // inverted bytes, as Adobe files keep them
                EXPECT_TRUE(SameRows(D.Bitmap, jt::Decode(Jpeg, JCS_CMYK)));
            }
        }
    }
}

TEST(JpegDecode, InvertCmykForInkFiles)
{
    // A file that keeps inks (not inverted, as TIFF does) read with InvertCmyk.
    jt::EncodeOptions O;
    O.In = JCS_CMYK;
    const Bytes Jpeg = jt::Encode(jt::Pattern(24, 16, 4), O);
    jt::Raster Inverted = jt::Decode(Jpeg, JCS_CMYK);
    for (uint8_t &b : Inverted.Px)
        b = uint8_t(255 - b);
    TMemoryStream S;
    jt::Put(S, Jpeg);
    TPxBitmap B;
    TIOParamsVals P;
    std::atomic<bool> Abort{false};
    TCodecProgress Pr;
    Pr.Aborting = &Abort;
    JpegDecodeStream(S, nullptr, B, false, -1, false, false, true, false, false, false, Pr, P);
    EXPECT_TRUE(SameRows(B, CmykTo24(Inverted)));
}

TEST(JpegDecode, ScaledSizesAndPixels)
{
    const Bytes Jpeg = jt::Encode(jt::Pattern(1001, 751, 3));
    const struct {
        uint8_t Scale;
        int Denom, W, H;
    } Cases[] = {{1, 1, 1001, 751}, {2, 2, 501, 376}, {3, 4, 251, 188}, {4, 8, 126, 94}};
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Denom);
        Decoded D;
        D.Params.JpegScale = c.Scale;
        DecodeInto(D, Jpeg);
        EXPECT_EQ(D.Params.JpegScaleUsed, c.Denom);
        EXPECT_EQ(D.Params.Width, c.W);
        EXPECT_EQ(D.Params.Height, c.H);
        EXPECT_EQ(D.Params.OriginalWidth, 1001);
        EXPECT_TRUE(SameRows(D.Bitmap, jt::Decode(Jpeg, JCS_EXT_BGR, c.Denom)));
    }
}

TEST(JpegDecode, AutomaticScaleFromWantedSize)
{
    const struct {
        int W, H, Denom;
    } Cases[] = {{1600, 1200, 8}, {300, 300, 2}, {150, 90, 1}};
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.W);
        Decoded D;
        D.Params.JpegScale = 0;
        D.Params.Width = D.Params.Height = 100;
        jt::EncodeOptions Grey;
        Grey.In = JCS_GRAYSCALE;
        DecodeInto(D, jt::Encode(jt::Pattern(c.W, c.H, 1), Grey), false, true);
        EXPECT_EQ(D.Params.JpegScaleUsed, c.Denom);
        EXPECT_EQ(D.Params.Width, c.W); // parameters only: the frame size
        EXPECT_EQ(D.Rows, 0);
        EXPECT_TRUE(D.Bitmap.IsEmpty());
    }
}

TEST(JpegDecode, Resolution)
{
    jt::EncodeOptions Cm;
    Cm.DensityUnit = 2;
    Cm.XDensity = 72;
    Cm.YDensity = 40;
    Decoded A;
    DecodeInto(A, jt::Encode(jt::Pattern(16, 16, 3), Cm), false, true);
    EXPECT_EQ(A.Params.DpiX, 182);
    EXPECT_EQ(A.Params.DpiY, 101);
    EXPECT_EQ(A.Params.ExifXResolution, 182.0); // through the setters

    // Unit 0 with 1:1 takes the EXIF resolution, which the block reader gives
    // per inch (150 and 100.9 per centimetre here), without converting again.
    jt::EncodeOptions Aspect;
    Aspect.DensityUnit = 0;
    Decoded B;
    B.Params.ExifXResolution = 150 * 2.54;
    B.Params.ExifYResolution = 100.9 * 2.54;
    B.Params.ExifResolutionUnit = 3;
    DecodeInto(B, jt::Encode(jt::Pattern(16, 16, 3), Aspect), false, true);
    EXPECT_EQ(B.Params.DpiX, 381);
    EXPECT_EQ(B.Params.DpiY, 256);
}

TEST(JpegDecode, QualityEstimatedFromTheTables)
{
    for (const int Quality : {1, 10, 50, 75, 85, 95, 100}) {
        SCOPED_TRACE(Quality);
        jt::EncodeOptions O;
        O.Quality = Quality;
        Decoded D;
        D.Params.JpegQuality = 80;
        DecodeInto(D, jt::Encode(jt::Pattern(16, 16, 3), O), false, true);
        EXPECT_EQ(D.Params.JpegQuality, Quality);
    }
}

TEST(JpegDecode, StartWithin150Bytes)
{
    const Bytes Jpeg = jt::Encode(jt::Pattern(20, 10, 3));
    for (int Junk : {0, 1, 149, 150}) {
        SCOPED_TRACE(Junk);
        Bytes Data(size_t(Junk), 0x20);
        Data = jt::Concat(Data, Jpeg);
        TMemoryStream S;
        jt::Put(S, Data);
        S.SetPosition(0);
        EXPECT_EQ(JpegFindStart(S), Junk < 150 ? Junk : -1);
        EXPECT_EQ(S.GetPosition(), 0);
        Decoded D;
        DecodeInto(D, Data);
        EXPECT_EQ(bool(D.Abort), Junk >= 150);
        EXPECT_EQ(D.Rows, Junk < 150 ? 10 : 0);
    }
}

TEST(JpegDecode, DataLength)
{
    const Bytes Jpeg = jt::Encode(jt::Pattern(40, 30, 3), [] {
        jt::EncodeOptions O;
        O.Markers = {{JPEG_COM, std::string("\xFF\xD9 inside a comment", 20)}};
        return O;
    }());
    TMemoryStream S;
    jt::Put(S, jt::Concat(jt::Concat(Bytes{1, 2, 3}, Jpeg), Bytes(50, 0xAA)));
    S.SetPosition(3);
    EXPECT_EQ(JpegDataLength(S), int64_t(Jpeg.size()));
    EXPECT_EQ(S.GetPosition(), 3);
    // Cut short: to the end of the stream.
    jt::Put(S, Bytes(Jpeg.begin(), Jpeg.begin() + 100));
    EXPECT_EQ(JpegDataLength(S), 100);
}

// The IPTC records come from the first Photoshop segment that holds them,
// past one that holds only a resolution and past other resources.
TEST(JpegDecode, IptcFromThePhotoshopSegmentHoldingIt)
{
    const auto Resource = [](int Id, const std::string &Data) {
        std::string r = "8BIM";
        r += char(Id >> 8);
        r += char(Id);
        r += std::string(2, '\0'); // empty name, padded
        for (int Shift : {24, 16, 8, 0})
            r += char(Data.size() >> Shift);
        return r + Data + std::string(Data.size() & 1, '\0');
    };
    const auto Record = [](int DataSet, const std::string &Text) {
        return std::string{'\x1C', '\x02', char(DataSet), char(Text.size() >> 8), char(Text.size())} + Text;
    };
    const std::string Photoshop("Photoshop 3.0", 14);
    const std::string Resolution(16, '\x01');
    jt::EncodeOptions O;
    O.Markers = {
        {JPEG_APP0 + 13, Photoshop + Resource(0x03ED, Resolution)},
        {JPEG_APP0 + 13, Photoshop + Resource(0x03ED, Resolution) +
                             Resource(0x0404, Record(25, "harbour") + Record(25, "boats") +
                                                  Record(120, "Boats at dawn"))},
    };
    Decoded D;
    DecodeInto(D, jt::Encode(jt::Pattern(16, 16, 3), O));
    ASSERT_FALSE(D.Abort);
    const TPxIPTCInfoList &I = D.Params.IptcInfo;
    ASSERT_EQ(I.Count(), 3);
    EXPECT_EQ(I.Records(1).DataSet, 25);
    EXPECT_EQ(I.Records(1).Data, "boats");
    EXPECT_EQ(I.Records(2).DataSet, 120);
    EXPECT_EQ(I.Records(2).Data, "Boats at dawn");
    EXPECT_EQ(D.Params.JpegMarkers.Count(), 2); // the segments stay as they were

    Decoded None;
    DecodeInto(None, jt::Encode(jt::Pattern(16, 16, 3)));
    EXPECT_EQ(None.Params.IptcInfo.Count(), 0);
}

TEST(JpegDecode, MarkersXmpAndIcc)
{
    const std::string Xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta>packet</x:xmpmeta>";
    const std::string Icc1 = std::string("ICC_PROFILE\0\x01\x02", 14) + "first half-";
    const std::string Icc2 = std::string("ICC_PROFILE\0\x02\x02", 14) + "second half";
    jt::EncodeOptions O;
    O.Markers = {
        {JPEG_APP0 + 2, Icc2}, // chunks out of order
        {JPEG_APP0, std::string("JFXX\0\x13", 6)},
        {JPEG_COM, "a comment"},
        {JPEG_APP0 + 1, Xmp},
        {JPEG_APP0 + 1, std::string("Exif\0\0II*\0", 10)},
        {JPEG_APP0 + 2, Icc1},
        {JPEG_APP0 + 14, std::string("Adobe\0\x64\0\0\0\0\x01", 12)},
    };
    const Bytes Jpeg = jt::Encode(jt::Pattern(32, 24, 3), O);
    Decoded D;
    DecodeInto(D, Jpeg);
    ASSERT_FALSE(D.Abort);
    // Every segment in file order except the first APP0 (the JFIF header).
    const TPxMarkerList &M = D.Params.JpegMarkers;
    ASSERT_EQ(M.Count(), int(O.Markers.size()));
    for (int i = 0; i < M.Count(); ++i) {
        EXPECT_EQ(M.MarkerType(i), O.Markers[size_t(i)].Code) << i;
        EXPECT_EQ(Str(M.MarkerData(i)), O.Markers[size_t(i)].Data) << i;
    }
    EXPECT_EQ(D.Params.XmpInfo, "<x:xmpmeta>packet</x:xmpmeta>");
    ASSERT_TRUE(D.Params.HasInputIccProfile());
    EXPECT_EQ(Str(D.Params.GetInputIccProfile().Raw()), "first half-second half");

    // Saved back: sorted by code, ICC chunks in sequence, the EXIF block
    // the first APP1; APP14 not written (a YCbCr file has no Adobe segment).
    TMemoryStream Out;
    std::atomic<bool> Abort{false};
    TCodecProgress P;
    P.Aborting = &Abort;
    JpegEncodeStream(Out, D.Bitmap, D.Params, P);
    ASSERT_FALSE(Abort);
    const jt::Header H = jt::ReadHeader(jt::Take(Out));
    EXPECT_TRUE(H.Jfif);
    EXPECT_FALSE(H.Adobe);
    const std::vector<jt::Marker> Want = {
        {JPEG_APP0, H.Markers.at(0).Data}, // the writer's own JFIF header
        {JPEG_APP0, std::string("JFXX\0\x13", 6)},
        {JPEG_APP0 + 1, std::string("Exif\0\0II*\0", 10)},
        {JPEG_APP0 + 1, Xmp},
        {JPEG_APP0 + 2, Icc1},
        {JPEG_APP0 + 2, Icc2},
        {JPEG_COM, "a comment"},
    };
    EXPECT_EQ(H.Markers, Want);
    EXPECT_EQ(H.Markers.at(0).Data.substr(0, 5), std::string("JFIF\0", 5));
}

TEST(JpegDecode, IccProfileWithMissingChunkIsDropped)
{
    jt::EncodeOptions O;
    O.Markers = {{JPEG_APP0 + 2, std::string("ICC_PROFILE\0\x01\x03", 14) + "a"},
                 {JPEG_APP0 + 2, std::string("ICC_PROFILE\0\x03\x03", 14) + "c"}};
    Decoded D;
    DecodeInto(D, jt::Encode(jt::Pattern(8, 8, 3), O), false, true);
    EXPECT_FALSE(D.Params.HasInputIccProfile());
}

TEST(JpegDecode, AbortFromProgressKeepsRowsDone)
{
    const Bytes Jpeg = jt::Encode(jt::Pattern(40, 100, 3));
    TMemoryStream S;
    jt::Put(S, Jpeg);
    TPxBitmap B;
    TIOParamsVals Params;
    std::atomic<bool> Abort{false};
    TCodecProgress P;
    P.Aborting = &Abort;
    std::vector<int> Told;
    P.fnOnProgress = [&](void *, int Percent) {
        Told.push_back(Percent);
        if (Percent >= 30)
            Abort = true;
    };
    const int Rows = JpegDecodeStream(S, nullptr, B, false, -1, false, false, false, false, false, false, P, Params);
    EXPECT_EQ(Rows, 30);
    EXPECT_TRUE(Abort);
    EXPECT_EQ(Told.size(), 30u); // one per change
    const jt::Raster Want = jt::Decode(Jpeg, JCS_EXT_BGR);
    EXPECT_EQ(std::memcmp(B.ScanLine(29), Want.Row(29), 120), 0);
}

TEST(JpegDecode, LinesToRead)
{
    const Bytes Jpeg = jt::Encode(jt::Pattern(40, 64, 3));
    TMemoryStream S;
    jt::Put(S, Jpeg);
    TPxBitmap B;
    TIOParamsVals Params;
    std::atomic<bool> Abort{false};
    TCodecProgress P;
    P.Aborting = &Abort;
    EXPECT_EQ(JpegDecodeStream(S, nullptr, B, false, 16, false, false, false, false, false, false, P, Params), 16);
    EXPECT_FALSE(Abort);
}

TEST(JpegDecode, TablesStream)
{
    // An abbreviated image whose tables come from a tables-only stream.
    const jt::Raster R = jt::Pattern(24, 16, 3);
    jpeg_compress_struct Info;
    jpeg_error_mgr Err;
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char *Buf = nullptr;
    unsigned long Size = 0;
    Info.image_width = 24;
    Info.image_height = 16;
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_mem_dest(&Info, &Buf, &Size);
    jpeg_write_tables(&Info);
    const Bytes Tables(Buf, Buf + Size);
    std::free(Buf);
    Buf = nullptr;
    Size = 0;
    jpeg_mem_dest(&Info, &Buf, &Size);
    jpeg_start_compress(&Info, FALSE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(R.Row(int(Info.next_scanline)));
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    const Bytes Image(Buf, Buf + Size);
    std::free(Buf);
    jpeg_destroy_compress(&Info);

    TMemoryStream T, S;
    jt::Put(T, Tables);
    jt::Put(S, Image);
    TPxBitmap B;
    TIOParamsVals Params;
    std::atomic<bool> Abort{false};
    TCodecProgress P;
    P.Aborting = &Abort;
    EXPECT_EQ(JpegDecodeStream(S, &T, B, false, -1, false, false, false, false, false, false, P, Params), 16);
    EXPECT_FALSE(Abort);
    EXPECT_TRUE(SameRows(B, jt::Decode(jt::Concat(Bytes(Tables.begin(), Tables.end() - 2),
                                                  Bytes(Image.begin() + 2, Image.end())),
                                       JCS_EXT_BGR)));
}

TEST(JpegDecode, ExifThumbnailPrepassStartsWhereTheJpegBegins)
{
    // Two pictures one after the other; the second is read from its position.
    const Bytes First = jt::Encode(jt::Pattern(40, 30, 3));
    const Bytes Second = jt::Encode(jt::Pattern(24, 12, 3, 7));
    TMemoryStream S;
    jt::Put(S, jt::Concat(First, Second));
    S.SetPosition(int64_t(First.size()));
    TPxBitmap B;
    TIOParamsVals Params;
    Params.SetPreviewOnly(true);
    std::atomic<bool> Abort{false};
    TCodecProgress P;
    P.Aborting = &Abort;
    EXPECT_EQ(JpegDecodeStream(S, nullptr, B, false, -1, true, true, false, true, false, false, P, Params), 12);
    EXPECT_TRUE(SameRows(B, jt::Decode(Second, JCS_EXT_BGR)));
    EXPECT_TRUE(Params.JpegLoadExifThumbnail && Params.PreviewOnly);

    // With a thumbnail in its EXIF block the second gives the thumbnail.
    TIOParamsVals E;
    E.ExifHasData = true;
    E.SetExifThumbnail(std::make_unique<TPxBitmap>(16, 12, px24RGB));
    const std::vector<uint8_t> Block = ExifBlockSave(E);
    jt::EncodeOptions O;
    O.Markers = {{JPEG_APP0 + 1, std::string(Block.begin(), Block.end())}};
    jt::Put(S, jt::Concat(First, jt::Encode(jt::Pattern(24, 12, 3, 7), O)));
    S.SetPosition(int64_t(First.size()));
    TPxBitmap T;
    EXPECT_EQ(JpegDecodeStream(S, nullptr, T, false, -1, true, true, false, true, false, false, P, Params), 0);
    EXPECT_EQ(T.Width(), 16);
    EXPECT_EQ(T.Height(), 12);
}

TEST(JpegDecode, Orientation)
{
    // 3 x 2 grey picture 1 2 3 / 4 5 6 turned upright by each EXIF value.
    const struct {
        int Orientation, W, H;
        const char *Want;
    } Cases[] = {
        {1, 3, 2, "123456"}, {2, 3, 2, "321654"}, {3, 3, 2, "654321"}, {4, 3, 2, "456123"},
        {5, 2, 3, "142536"}, {6, 2, 3, "415263"}, {7, 2, 3, "635241"}, {8, 2, 3, "362514"},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Orientation);
        TPxBitmap B(3, 2, px8g);
        for (int i = 0; i < 6; ++i)
            B.ScanLine(i / 3)[i % 3] = uint8_t('1' + i);
        PxOrientBitmap(B, nullptr, c.Orientation);
        ASSERT_EQ(B.Width(), c.W);
        ASSERT_EQ(B.Height(), c.H);
        std::string Got;
        for (int y = 0; y < c.H; ++y)
            Got.append(reinterpret_cast<const char *>(B.ScanLine(y)), size_t(c.W));
        EXPECT_EQ(Got, c.Want);
    }

    // Applied by the decoder when asked.
    Decoded D;
    D.Params.SetAutoOrient(true);
    D.Params.SetOrientation(6);
    DecodeInto(D, jt::Encode(jt::Pattern(40, 24, 3)));
    EXPECT_EQ(D.Bitmap.Width(), 24);
    EXPECT_EQ(D.Bitmap.Height(), 40);
}

TEST(JpegDecode, ExifBlock)
{
    TIOParamsVals E;
    E.ExifHasData = true;
    E.SetOrientation(6);
    E.SetExifXResolution(150);
    E.SetExifYResolution(100);
    E.ExifMake = "Maker";
    const std::vector<uint8_t> Block = ExifBlockSave(E);
    jt::EncodeOptions O;
    O.DensityUnit = 0; // the aspect only: the EXIF resolution stands
    O.Markers = {{JPEG_APP0 + 1, std::string(Block.begin(), Block.end())}};
    Decoded D;
    D.Params.SetAutoOrient(true);
    DecodeInto(D, jt::Encode(jt::Pattern(40, 24, 3), O));
    ASSERT_FALSE(D.Abort);
    EXPECT_TRUE(D.Params.ExifHasData);
    EXPECT_EQ(D.Params.ExifMake, "Maker");
    EXPECT_EQ(D.Params.ExifOrientation, 6);
    EXPECT_EQ(D.Params.DpiX, 150);
    EXPECT_EQ(D.Params.DpiY, 100);
    EXPECT_EQ(D.Bitmap.Width(), 24); // turned upright
    EXPECT_EQ(D.Bitmap.Height(), 40);

    // A density of the JFIF header's own wins; the block keeps its own.
    O.DensityUnit = 1;
    O.XDensity = O.YDensity = 72;
    Decoded J;
    DecodeInto(J, jt::Encode(jt::Pattern(40, 24, 3), O), false, true);
    EXPECT_EQ(J.Params.DpiX, 72);
    EXPECT_EQ(J.Params.ExifXResolution, 150.0);

    // Saved again: the block is built from the fields.
    TPixKitIO IO;
    TMemoryStream S;
    jt::Put(S, jt::Encode(jt::Pattern(40, 24, 3), O));
    IO.ReadJpegStream(S);
    IO.Params().ExifMake = "Other";
    TMemoryStream Out;
    IO.WriteJpegStream(Out);
    ASSERT_FALSE(IO.Aborting);
    Out.SetPosition(0);
    TPixKitIO Back;
    Back.ReadJpegStream(Out);
    EXPECT_EQ(Back.Params().ExifMake, "Other");
    int Blocks = 0;
    for (int i = 0; i < Back.Params().JpegMarkers.Count(); ++i)
        Blocks += Back.Params().JpegMarkers.MarkerType(i) == JPEG_APP0 + 1;
    EXPECT_EQ(Blocks, 1);
}

TEST(JpegDecode, TruncatedAndGarbageInput)
{
    const Bytes Base = jt::Encode(jt::Pattern(64, 48, 3));
    jt::EncodeOptions PO;
    PO.Progressive = true;
    const Bytes Prog = jt::Encode(jt::Pattern(64, 48, 3), PO);
    enum { No, Yes, Either };
    struct Case {
        const char *Name;
        Bytes Data;
        int Aborts;
    };
    std::vector<Case> Cases = {
        {"empty", {}, Yes},
        {"SOI only", {0xFF, 0xD8}, Yes},
        {"SOI and marker byte", {0xFF, 0xD8, 0xFF}, Yes},
        {"header cut", Bytes(Base.begin(), Base.begin() + 200), Yes},
        {"baseline half", Bytes(Base.begin(), Base.begin() + long(Base.size() / 2)), No},
        {"baseline end cut", Bytes(Base.begin(), Base.end() - 2), No},
        {"progressive half", Bytes(Prog.begin(), Prog.begin() + long(Prog.size() / 2)), No},
    };
    std::mt19937 Rng(5);
    Bytes Noise(3000);
    for (uint8_t &b : Noise)
        b = uint8_t(Rng());
    Cases.push_back({"noise after SOI", jt::Concat({0xFF, 0xD8, 0xFF}, Noise), Yes});
    Bytes Flipped = Base;
    for (size_t i = Flipped.size() / 3; i < Flipped.size() - 2; i += 37)
        Flipped[i] ^= 0x5A;
    Cases.push_back({"damaged entropy data", Flipped, Either});
    // A frame header claiming 65535 x 65535 pixels.
    Bytes Huge = Base;
    for (size_t i = 0; i + 8 < Huge.size(); ++i)
        if (Huge[i] == 0xFF && Huge[i + 1] == 0xC0) {
            Huge[i + 5] = Huge[i + 6] = Huge[i + 7] = Huge[i + 8] = 0xFF;
            break;
        }
    Cases.push_back({"huge frame", Huge, Yes});
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Name);
        Decoded D;
        DecodeInto(D, c.Data);
        if (c.Aborts != Either) {
            EXPECT_EQ(D.Abort, c.Aborts == Yes);
        }
        if (c.Aborts == No) {
            EXPECT_EQ(D.Rows, 48);
            EXPECT_GT(D.Params.JpegWarningTotal, 0);
        }
    }
}

TEST(JpegDecode, DamagedFilesNeverCrash)
{
    // Random bytes changed anywhere (headers included) and random cuts: the
    // decoder and the transform report or decode, and stay inside their memory.
    jt::EncodeOptions PO, RO;
    PO.Progressive = true;
    RO.RestartRows = 1;
    const Bytes Sources[] = {jt::Encode(jt::Pattern(40, 30, 3), PO), jt::Encode(jt::Pattern(40, 30, 3), RO),
                             jt::Encode(jt::Pattern(24, 16, 4), [] {
                                 jt::EncodeOptions O;
                                 O.In = JCS_CMYK;
                                 return O;
                             }())};
    std::mt19937 Rng(1234);
    for (int t = 0; t < 600; ++t) {
        Bytes Data = Sources[t % 3];
        const int Changes = 1 + int(Rng() % 6);
        for (int k = 0; k < Changes; ++k)
            Data[Rng() % Data.size()] = uint8_t(Rng());
        if (t % 5 == 0)
            Data.resize(Rng() % Data.size());
        Decoded D;
        DecodeInto(D, Data, t % 2 == 0);
        if (!D.Abort) {
            EXPECT_EQ(D.Rows, D.Bitmap.Height()) << t;
        }
        TMemoryStream In, Out;
        jt::Put(In, Data);
        std::atomic<bool> Abort{false};
        TCodecProgress P;
        P.Aborting = &Abort;
        JpegTransformStream(In, Out, P, false, QRect(3, 5, 20, 9), jcmAll, t % 7 == 0, int(Rng() % 9));
    }
}

TEST(JpegDecode, MessageTexts)
{
    EXPECT_EQ(JpegMessageText(JERR_DAC_VALUE), "Bogus DAC value 0x?");
    EXPECT_EQ(JpegMessageText(JERR_NO_SOI), "Not a JPEG file: starts with 0x? 0x?");
    EXPECT_EQ(JpegMessageText(JMSG_VERSION), "");
    EXPECT_EQ(JpegMessageText(JTRC_QUANTVALS), "?");
    EXPECT_EQ(JpegMessageText(100000), "Corrupted");
}

// ---- Encoding ----

// The JFIF density states a resolution only where one was stated: a new
// picture's default and the default a read filled in give unit 0 at 1:1, a
// resolution set (even the default's value) is written per inch, and a JPEG
// read keeps its header's unit and numbers.
TEST(JpegEncode, DensityOnlyWhereStated)
{
    const auto Written = [](TPixKitIO &IO) {
        TMemoryStream Out;
        IO.WriteJpegStream(Out);
        EXPECT_FALSE(IO.Aborting);
        const jt::Header H = jt::ReadHeader(jt::Take(Out));
        EXPECT_TRUE(H.Jfif);
        return std::array<int, 3>{H.DensityUnit, H.XDensity, H.YDensity};
    };
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(16, 8, px24RGB);
    EXPECT_EQ(IO.Params().DpiX, PxDefaultDpi);
    EXPECT_FALSE(IO.Params().DpiStated());
    EXPECT_EQ(Written(IO), (std::array<int, 3>{0, 1, 1}));
    IO.Params().SetDpiX(PxDefaultDpi);
    IO.Params().SetDpiY(PxDefaultDpi);
    EXPECT_EQ(Written(IO), (std::array<int, 3>{1, 300, 300}));

    struct Case {
        const char *Name;
        bool Jfif;
        int Unit, X, Y;
        std::array<int, 3> Read; // DpiX, DpiY, stated
    };
    const Case Cases[] = {
        {"no header", false, 0, 1, 1, {300, 300, 0}},
        {"aspect 2:1", true, 0, 2, 1, {2, 300, 1}},
        {"per cm", true, 2, 118, 118, {299, 299, 1}},
        {"per inch", true, 1, 96, 72, {96, 72, 1}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        jt::EncodeOptions O;
        O.ForceJfif = C.Jfif;
        O.NoJfif = !C.Jfif;
        O.DensityUnit = C.Unit;
        O.XDensity = C.X;
        O.YDensity = C.Y;
        TMemoryStream S;
        jt::Put(S, jt::Encode(jt::Pattern(16, 8, 3), O));
        TPixKitIO Read;
        Read.ReadJpegStream(S);
        ASSERT_FALSE(Read.Aborting);
        const TIOParamsVals &P = Read.Params();
        EXPECT_EQ((std::array<int, 3>{P.DpiX, P.DpiY, int(P.DpiStated())}), C.Read);
        EXPECT_EQ(Written(Read), (std::array<int, 3>{C.Unit, C.X, C.Y}));
    }
}

TEST(JpegEncode, SettingsMatchLibjpeg)
{
    // Our writer and the library given the same settings write the same bytes.
    struct Case {
        const char *Name;
        uint8_t Space;
        int Quality;
        uint8_t Subsampling;
        int Smooth;
        bool Optimal, Progressive;
        jt::EncodeOptions Ref;
        bool Jfif, Adobe;
    };
    const auto Ref = [](J_COLOR_SPACE In, J_COLOR_SPACE Space, int Quality, int H, int V, int Smooth, bool Opt,
                        bool Prog, bool Jfif) {
        jt::EncodeOptions O;
        O.In = In;
        O.Space = Space;
        O.Quality = Quality;
        O.HSamp = H;
        O.VSamp = V;
        O.Smoothing = Smooth;
        O.Optimize = Opt;
        O.Progressive = Prog;
        O.DensityUnit = 1;
        O.XDensity = 300;
        O.YDensity = 150;
        O.ForceJfif = Jfif;
        return O;
    };
    const Case Cases[] = {
        {"quality 30 4:2:0", jcsYCbCr, 30, 1, 0, false, false, Ref(JCS_RGB, JCS_YCbCr, 30, 2, 2, 0, false, false, false), true, false},
        {"quality 95 4:2:2", jcsYCbCr, 95, 0, 0, false, false, Ref(JCS_RGB, JCS_YCbCr, 95, 2, 1, 0, false, false, false), true, false},
        {"4:4:4 smoothed", jcsYCbCr, 80, 2, 40, false, false, Ref(JCS_RGB, JCS_YCbCr, 80, 1, 1, 40, false, false, false), true, false},
        {"progressive optimal", jcsYCbCr, 75, 1, 0, true, true, Ref(JCS_RGB, JCS_YCbCr, 75, 2, 2, 0, true, true, false), true, false},
        {"grey", jcsGrey, 85, 1, 0, false, false, Ref(JCS_RGB, JCS_GRAYSCALE, 85, 1, 1, 0, false, false, false), true, false},
        {"RGB", jcsRGB, 85, 1, 0, false, false, Ref(JCS_RGB, JCS_RGB, 85, 1, 1, 0, false, false, false), false, true},
        // A JFIF header allows 1 or 3 components: CMYK has the Adobe marker alone.
        {"CMYK", jcsCMYK, 85, 1, 0, false, false, Ref(JCS_CMYK, JCS_CMYK, 85, 1, 1, 0, false, false, false), false, true},
        {"YCCK", jcsYCCK, 85, 1, 0, false, false, Ref(JCS_CMYK, JCS_YCCK, 85, 1, 1, 0, false, false, false), false, true},
    };
    const jt::Raster Rgb = jt::Pattern(61, 37, 3);
    TPxBitmap B(61, 37, px24RGB);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            for (int c = 0; c < 3; ++c)
                B.ScanLine(y)[3 * x + c] = Rgb.Row(y)[3 * x + 2 - c];
    jt::Raster Cmyk;
    Cmyk.W = 61;
    Cmyk.H = 37;
    Cmyk.C = 4;
    Cmyk.Px.resize(61 * 37 * 4);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            PxRGBToCMYK(B.ScanLine(y) + 3 * x, Cmyk.Px.data() + (size_t(y) * 61 + x) * 4);

    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Name);
        TIOParamsVals P;
        P.JpegColorSpace = c.Space;
        P.JpegQuality = c.Quality;
        P.JpegChromaSubsampling = c.Subsampling;
        P.JpegSmooth = c.Smooth;
        P.JpegOptimalHuffman = c.Optimal;
        P.JpegProgressive = c.Progressive;
        P.DpiX = 300;
        P.DpiY = 150;
        TMemoryStream Out;
        std::atomic<bool> Abort{false};
        TCodecProgress Pr;
        Pr.Aborting = &Abort;
        JpegEncodeStream(Out, B, P, Pr);
        ASSERT_FALSE(Abort);
        const Bytes Ours = jt::Take(Out);
        const Bytes Theirs = jt::Encode(c.Ref.In == JCS_CMYK ? Cmyk : Rgb, c.Ref);
        EXPECT_TRUE(Ours == Theirs);
        const jt::Header H = jt::ReadHeader(Ours);
        EXPECT_EQ(H.Jfif, c.Jfif);
        EXPECT_EQ(H.Adobe, c.Adobe);
        EXPECT_EQ(H.Progressive, c.Progressive);
    }

    // Smoothing changes the output.
    TIOParamsVals P1, P2;
    P2.JpegSmooth = 60;
    TMemoryStream O1, O2;
    std::atomic<bool> Abort{false};
    TCodecProgress Pr;
    Pr.Aborting = &Abort;
    JpegEncodeStream(O1, B, P1, Pr);
    JpegEncodeStream(O2, B, P2, Pr);
    EXPECT_NE(jt::Take(O1), jt::Take(O2));
}

TEST(JpegEncode, OtherFormatsEmptyAndShortWrites)
{
    // A grey picture is written from a 24-bit copy; the source stays as it is.
    TPxBitmap Grey(20, 10, px8g);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            Grey.ScanLine(y)[x] = uint8_t(x * 12);
    TIOParamsVals P;
    P.JpegQuality = 100;
    P.JpegChromaSubsampling = 2;
    std::atomic<bool> Abort{false};
    TCodecProgress Pr;
    Pr.Aborting = &Abort;
    TMemoryStream Out;
    JpegEncodeStream(Out, Grey, P, Pr);
    ASSERT_FALSE(Abort);
    EXPECT_EQ(Grey.PixelFormat(), px8g);
    const jt::Raster Back = jt::Decode(jt::Take(Out), JCS_GRAYSCALE);
    for (int x = 0; x < 20; ++x)
        EXPECT_NEAR(Back.Row(5)[x], x * 12, 2);

    // Nothing to write.
    TPxBitmap Empty;
    TMemoryStream None;
    JpegEncodeStream(None, Empty, P, Pr);
    EXPECT_TRUE(Abort);
    EXPECT_EQ(None.GetSize(), 0);

    // A stream that takes only 100 bytes: abort, no exception.
    struct TShort : TMemoryStream {
        int64_t Write(const void *Buffer, int64_t Count) override
        {
            return TMemoryStream::Write(Buffer, std::min<int64_t>(Count, std::max<int64_t>(0, 100 - GetSize())));
        }
    } Short;
    Abort = false;
    TPxBitmap Big(300, 300, px24RGB);
    EXPECT_NO_THROW(JpegEncodeStream(Short, Big, P, Pr));
    EXPECT_TRUE(Abort);
}

TEST(JpegEncode, LibraryErrorRaises)
{
    TPxBitmap B(70000, 2, px24RGB); // wider than a JPEG can be
    TIOParamsVals P;
    std::atomic<bool> Abort{false};
    TCodecProgress Pr;
    Pr.Aborting = &Abort;
    TMemoryStream Out;
    EXPECT_THROW(JpegEncodeStream(Out, B, P, Pr), EPxJpegException);
    EXPECT_TRUE(Abort);
}

// ---- Through the dispatcher ----

// Other tests replace or remove the JPEG routines and probe for a while;
// these use the codec's own.
class JpegDispatcher : public ::testing::Test {
protected:
    void SetUp() override { JpegRegisterCodec(); }
};

TEST_F(JpegDispatcher, DetectionLoadAndSave)
{
    const Bytes Jpeg = jt::Encode(jt::Pattern(33, 21, 3));
    TMemoryStream S;
    jt::Put(S, Jpeg);
    EXPECT_EQ(FindStreamFormat(S), fcJpeg);
    TPixKitIO IO;
    IO.LoadFromStream(S);
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.Params().FileType, fcJpeg);
    EXPECT_TRUE(SameRows(*IO.PxBitmap(), jt::Decode(Jpeg, JCS_EXT_BGR)));
    EXPECT_EQ(IO.Params().DpiX, 300); // 1:1 aspect without EXIF gives the default

    jt::Put(S, jt::Concat(Bytes(40, 0x20), Jpeg));
    IO.ReadParamsFromStream(S);
    EXPECT_EQ(IO.Params().FileType, fcJpeg);
    EXPECT_EQ(IO.Params().Width, 33);
}

TEST_F(JpegDispatcher, StreamHeadersTwiceInARow)
{
    TPixKitIO IO;
    IO.StreamHeaders = true;
    TMemoryStream S;
    const jt::Raster R1 = jt::Pattern(30, 20, 3, 1), R2 = jt::Pattern(18, 26, 3, 2);
    for (const jt::Raster *R : {&R1, &R2}) {
        TPxBitmap &B = *IO.PxBitmap();
        B.Allocate(R->W, R->H, px24RGB);
        for (int y = 0; y < R->H; ++y)
            std::memcpy(B.ScanLine(y), R->Row(y), size_t(R->W) * 3);
        IO.WriteJpegStream(S);
        ASSERT_FALSE(IO.Aborting);
    }
    const int64_t End = S.GetPosition();
    S.SetPosition(0);
    TPixKitIO In;
    In.ReadJpegStream(S);
    EXPECT_EQ(In.PxBitmap()->Width(), 30);
    In.ReadJpegStream(S);
    EXPECT_FALSE(In.Aborting);
    EXPECT_EQ(In.PxBitmap()->Width(), 18);
    EXPECT_EQ(S.GetPosition(), End);
}

TEST_F(JpegDispatcher, PhotoshopResolutionAndXmpOnSave)
{
    std::string Res = std::string("Photoshop 3.0\0", 14) + "8BIM" + std::string("\x03\xED\0\0\0\0\0\x10", 8) +
                      std::string(16, '\x55');
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(16, 16, px24RGB);
    TIOParamsVals &P = IO.Params();
    P.JpegMarkers.AddMarker(JPEG_APP0 + 13, Res.data(), int(Res.size()));
    P.SetDpiX(72);
    P.SetDpiY(96);
    P.XmpInfo = "<packet/>";
    TMemoryStream S;
    IO.WriteJpegStream(S);
    ASSERT_FALSE(IO.Aborting);
    const jt::Header H = jt::ReadHeader(jt::Take(S));
    std::string Ps, Xmp;
    for (const jt::Marker &M : H.Markers) {
        if (M.Code == JPEG_APP0 + 13)
            Ps = M.Data;
        if (M.Code == JPEG_APP0 + 1)
            Xmp = M.Data;
    }
    const std::string Record = Ps.substr(Ps.size() - 16);
    EXPECT_EQ(Record, std::string("\0\x48\0\0\0\x01\0\x01\0\x60\0\0\0\x01\0\x01", 16));
    EXPECT_EQ(Xmp, std::string("http://ns.adobe.com/xap/1.0/\0<packet/>", 38));

    S.SetPosition(0);
    TPixKitIO In;
    In.ReadJpegStream(S);
    EXPECT_EQ(In.Params().XmpInfo, "<packet/>");
}

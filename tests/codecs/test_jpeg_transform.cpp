// Lossless JPEG transforms, held against TurboJPEG's transformer (with
// trimming) on the same files: the same coefficients decode to the same pixels.
#include "codecs/jpegcodec.h"

#include "test_jpeg_support.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

using jt::Bytes;

struct Result {
    Bytes Jpeg;
    bool Aborted = false;
};

Result Transform(const Bytes &Source, int Code, const QRect &Crop = QRect(), int CopyMarkers = jcmAll,
                 bool ToGrey = false, bool UpdateExif = false)
{
    TMemoryStream In, Out;
    jt::Put(In, Source);
    std::atomic<bool> Abort{false};
    TCodecProgress P;
    P.Aborting = &Abort;
    JpegTransformStream(In, Out, P, UpdateExif, Crop, CopyMarkers, ToGrey, Code);
    return {jt::Take(Out), Abort};
}

Bytes Reference(const Bytes &Source, int Op, int Options, const tjregion &Region = {0, 0, 0, 0})
{
    tjhandle H = tjInitTransform();
    unsigned char *Out = nullptr;
    unsigned long Size = 0;
    tjtransform T{};
    T.op = Op;
    T.options = Options | TJXOPT_TRIM;
    T.r = Region;
    const int Rc = tjTransform(H, Source.data(), Source.size(), 1, &Out, &Size, &T, 0);
    EXPECT_EQ(Rc, 0) << tjGetErrorStr2(H);
    Bytes R(Out, Out + Size);
    tjFree(Out);
    tjDestroy(H);
    return R;
}

::testing::AssertionResult SamePixels(const Bytes &A, const Bytes &B, J_COLOR_SPACE Space)
{
    const jt::Raster Ra = jt::Decode(A, Space), Rb = jt::Decode(B, Space);
    if (Ra.W != Rb.W || Ra.H != Rb.H)
        return ::testing::AssertionFailure() << Ra.W << "x" << Ra.H << " against " << Rb.W << "x" << Rb.H;
    if (Ra.Px != Rb.Px)
        return ::testing::AssertionFailure() << "pixels differ";
    return ::testing::AssertionSuccess();
}

const int TjOps[] = {TJXOP_NONE, TJXOP_NONE, TJXOP_HFLIP,  TJXOP_VFLIP, TJXOP_TRANSPOSE,
                     TJXOP_TRANSVERSE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};

} // namespace

TEST(JpegTransform, AllTransformsMatchReference)
{
    struct Shape {
        const char *Name;
        int W, H, C, HSamp, VSamp;
        bool Progressive;
    };
    const Shape Shapes[] = {
        {"4:2:0 exact", 64, 48, 3, 2, 2, false},
        {"4:2:0 partial", 100, 75, 3, 2, 2, false},
        {"4:2:2 partial", 90, 61, 3, 2, 1, false},
        {"4:4:4 partial progressive", 97, 61, 3, 1, 1, true},
        {"grey partial", 50, 29, 1, 1, 1, false},
        {"smaller than a block", 12, 9, 3, 2, 2, false},
    };
    for (const Shape &s : Shapes) {
        jt::EncodeOptions O;
        if (s.C == 1)
            O.In = JCS_GRAYSCALE;
        O.HSamp = s.HSamp;
        O.VSamp = s.VSamp;
        O.Progressive = s.Progressive;
        const Bytes Source = jt::Encode(jt::Pattern(s.W, s.H, s.C), O);
        for (int Code = jtNone; Code <= jtRotate270; ++Code) {
            if (Code == jtCrop)
                continue;
            SCOPED_TRACE(std::string(s.Name) + " transform " + std::to_string(Code));
            const Result R = Transform(Source, Code);
            ASSERT_FALSE(R.Aborted);
            EXPECT_TRUE(SamePixels(R.Jpeg, Reference(Source, TjOps[Code], 0), JCS_EXT_BGR));
        }
    }
}

TEST(JpegTransform, TrimmedSize)
{
    const Bytes Source = jt::Encode(jt::Pattern(100, 75, 3));
    const jt::Header H = jt::ReadHeader(Transform(Source, jtRotate90).Jpeg);
    EXPECT_EQ(H.W, 64);
    EXPECT_EQ(H.H, 100);
    EXPECT_EQ(jt::ReadHeader(Transform(Source, jtTranspose).Jpeg).W, 75); // nothing moves off an edge
    EXPECT_EQ(jt::ReadHeader(Transform(Source, jtRotate180).Jpeg).W, 96);
}

TEST(JpegTransform, Crop)
{
    const Bytes Source = jt::Encode(jt::Pattern(640, 480, 3));
    const struct {
        QRect Crop;
        tjregion Region; // x, y, w, h of the expected copy
    } Cases[] = {
        {QRect(QPoint(10, 10), QPoint(99, 49)), {0, 0, 112, 64}},
        {QRect(QPoint(40, 20), QPoint(200, 100)), {32, 16, 176, 96}},
        {QRect(QPoint(600, 470), QPoint(700, 600)), {592, 464, 48, 16}},   // clipped to the picture
        {QRect(QPoint(-50, 300), QPoint(30, 310)), {0, 288, 32, 32}},
        {QRect(QPoint(700, 10), QPoint(800, 20)), {0, 0, 640, 32}},        // nothing left across
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Region.x * 1000 + c.Region.y);
        const Result R = Transform(Source, jtCrop, c.Crop);
        ASSERT_FALSE(R.Aborted);
        const jt::Header H = jt::ReadHeader(R.Jpeg);
        EXPECT_EQ(H.W, c.Region.w);
        EXPECT_EQ(H.H, c.Region.h);
        EXPECT_TRUE(SamePixels(R.Jpeg, Reference(Source, TJXOP_NONE, TJXOPT_CROP, c.Region), JCS_EXT_BGR));
    }
}

TEST(JpegTransform, ToGrey)
{
    const Bytes Colour = jt::Encode(jt::Pattern(64, 40, 3));
    const Result R = Transform(Colour, jtRotate270, QRect(), jcmAll, true);
    ASSERT_FALSE(R.Aborted);
    const jt::Header H = jt::ReadHeader(R.Jpeg);
    EXPECT_EQ(H.Components, 1);
    EXPECT_EQ(H.Space, JCS_GRAYSCALE);
    EXPECT_TRUE(SamePixels(R.Jpeg, Reference(Colour, TJXOP_ROT270, TJXOPT_GRAY), JCS_GRAYSCALE));

    jt::EncodeOptions G;
    G.In = JCS_GRAYSCALE;
    EXPECT_FALSE(Transform(jt::Encode(jt::Pattern(16, 16, 1), G), jtMirrorH, QRect(), jcmAll, true).Aborted);

    jt::EncodeOptions C;
    C.In = JCS_CMYK;
    const Result Cmyk = Transform(jt::Encode(jt::Pattern(16, 16, 4), C), jtMirrorH, QRect(), jcmAll, true);
    EXPECT_TRUE(Cmyk.Aborted);
}

TEST(JpegTransform, CopyMarkers)
{
    jt::EncodeOptions O;
    O.Markers = {{JPEG_APP0 + 1, std::string("Exif\0\0MM", 8)}, {JPEG_COM, "note"}, {JPEG_APP0 + 2, "icc"}};
    const Bytes Source = jt::Encode(jt::Pattern(32, 32, 3), O);
    const std::string Jfif = jt::ReadHeader(Source).Markers.at(0).Data;
    const struct {
        int Copy;
        std::vector<jt::Marker> Want;
    } Cases[] = {
        {jcmNone, {{JPEG_APP0, Jfif}}},
        {jcmComments, {{JPEG_APP0, Jfif}, {JPEG_COM, "note"}}},
        {jcmAll, {{JPEG_APP0, Jfif}, O.Markers[0], O.Markers[1], O.Markers[2]}}, // one JFIF header only
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Copy);
        const Result R = Transform(Source, jtRotate90, QRect(), c.Copy);
        EXPECT_EQ(jt::ReadHeader(R.Jpeg).Markers, c.Want);
    }

    // An RGB file keeps a single Adobe segment.
    jt::EncodeOptions Rgb;
    Rgb.Space = JCS_RGB;
    const Result R = Transform(jt::Encode(jt::Pattern(16, 16, 3), Rgb), jtMirrorV);
    const jt::Header H = jt::ReadHeader(R.Jpeg);
    EXPECT_EQ(H.Space, JCS_RGB);
    EXPECT_EQ(std::count_if(H.Markers.begin(), H.Markers.end(), [](const jt::Marker &m) { return m.Code == JPEG_APP0 + 14; }), 1);
}

TEST(JpegTransform, BadInput)
{
    const Bytes Good = jt::Encode(jt::Pattern(64, 48, 3));
    // Not a JPEG, a header cut short, a hostile frame, an unknown code.
    EXPECT_TRUE(Transform(Bytes(500, 0x41), jtRotate90).Aborted);
    EXPECT_TRUE(Transform(Bytes(Good.begin(), Good.begin() + 150), jtRotate90).Aborted);
    Bytes Huge = Good;
    for (size_t i = 0; i + 8 < Huge.size(); ++i)
        if (Huge[i] == 0xFF && Huge[i + 1] == 0xC0) {
            Huge[i + 5] = Huge[i + 6] = Huge[i + 7] = Huge[i + 8] = 0xFF;
            break;
        }
    EXPECT_TRUE(Transform(Huge, jtRotate90).Aborted);
    EXPECT_TRUE(Transform(Good, 9).Aborted);

    // With UpdateExif nothing reaches the destination on failure.
    const Result Failed = Transform(Bytes(Good.begin(), Good.begin() + 150), jtRotate90, QRect(), jcmAll, false, true);
    EXPECT_TRUE(Failed.Aborted);
    EXPECT_TRUE(Failed.Jpeg.empty());
    const Result Whole = Transform(Good, jtRotate90, QRect(), jcmAll, false, true);
    EXPECT_FALSE(Whole.Aborted);
    EXPECT_EQ(jt::ReadHeader(Whole.Jpeg).W, 48);

    // A file cut in its data still transforms (the rest is grey); whether its
    // scan is whole is asked beforehand, the position kept.
    const Bytes Half(Good.begin(), Good.begin() + long(Good.size() / 2));
    const Result Cut = Transform(Half, jtRotate180);
    EXPECT_FALSE(Cut.Aborted);
    EXPECT_EQ(jt::ReadHeader(Cut.Jpeg).W, 64);
    const Bytes NoEnd(Good.begin(), Good.end() - 2);
    for (const auto &[Data, Whole] : {std::pair{Good, true}, std::pair{Half, false}, std::pair{NoEnd, false},
                                      std::pair{Bytes(500, 0x41), false}}) {
        TMemoryStream In;
        jt::Put(In, jt::Concat(Bytes{'a', 'b', 'c'}, Data)); // found past a few bytes
        In.SetPosition(0);
        EXPECT_EQ(JpegScanIsWhole(In), Whole) << Data.size();
        EXPECT_EQ(In.GetPosition(), 0);
    }

    // A transform that must keep every pixel refuses data cut short and edge
    // blocks it would trim, writing nothing; what it does write is the plain
    // transform's result.
    const Bytes Odd = jt::Encode(jt::Pattern(50, 42, 3));
    const struct {
        const char *Name;
        Bytes Data;
        int Code, Want;
    } Cases[] = {
        {"whole", Good, jtRotate90, jtwDone},        {"odd transposed", Odd, jtTranspose, jtwDone},
        {"half", Half, jtRotate90, jtwCut},          {"no end", NoEnd, jtRotate90, jtwCut},
        {"odd turned", Odd, jtRotate90, jtwImperfect}, {"junk", Bytes(500, 0x41), jtRotate90, jtwFailed},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream In, Out;
        jt::Put(In, c.Data);
        std::atomic<bool> Abort{false};
        TCodecProgress P;
        P.Aborting = &Abort;
        EXPECT_EQ(JpegTransformWhole(In, Out, P, false, c.Code), c.Want);
        EXPECT_EQ(Abort.load(), c.Want != jtwDone);
        const Bytes Written = jt::Take(Out);
        if (c.Want == jtwDone)
            EXPECT_EQ(Written, Transform(c.Data, c.Code).Jpeg);
        else
            EXPECT_TRUE(Written.empty());
    }
}

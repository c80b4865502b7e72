// Convolution filters and filter files, bump mapping, Gaussian blur and soft
// shadows, the dialog parameter record.
#include "platform/classes/Streams.h"
#include "tests/common/PxTestColors.h"
#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/convolution.h"
#include "processing/imageproc/gaussblur.h"
#include "processing/imageproc/ipdialogparams.h"
#include "processing/imageproc/pixkitproc.h"
#include "tests/processing/test_pixkitproc_support.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cmath>

using namespace pxtest;

namespace {

using PxTestColors::Grey;

// 3 x 3 black picture with a grey 90 centre.
void Dot(TPxBitmap &B)
{
    FillSolid24(B, 3, 3, Grey(0));
    SetPixel24(B, 1, 1, Grey(90));
}

} // namespace

// Each built-in filter on the dot: centre, top-left corner (edges repeated,
// so only the bottom-right tap sees the dot) and top-middle (the bottom tap).
TEST(ConvolutionFilters, BuiltInFiltersOnADot)
{
    struct Case {
        const char *Name;
        int Centre, Corner, Top;
    };
    const Case cases[] = {
        {"None", 90, 0, 0},         {"Blur", 10, 10, 10},        {"Edges", 255, 90, 90},
        {"Emboss", 90, 90, 0},      {"High Pass 1", 255, 0, 90}, {"High Pass 2", 255, 90, 90},
        {"High Pass 3", 255, 90, 180}, {"Low Pass 1", 9, 9, 9},  {"Low Pass 2", 22, 5, 11},
    };
    ASSERT_EQ(PxFilterCount(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(PxGetFilterName(i), cases[i].Name);
        TPxBitmap b;
        Dot(b);
        TPxProgressRec progress;
        PxApplyFilter24(b, PxGetFilter(i), 0, 0, 3, 3, progress);
        EXPECT_EQ(Pixel24(b, 1, 1), Grey(cases[i].Centre));
        EXPECT_EQ(Pixel24(b, 0, 0), Grey(cases[i].Corner));
        EXPECT_EQ(Pixel24(b, 1, 0), Grey(cases[i].Top));
    }
}

TEST(ConvolutionFilters, RectangleDivisorAndPaths)
{
    // Only the rectangle changes; its neighbourhoods read the pixels outside.
    TPxBitmap b;
    FillRandom24(b, 40, 30, 7);
    TPxBitmap before;
    before.Assign(b);
    TPxConvolutionFilter f;
    f.Values[3] = -1;
    f.Values[4] = 0;
    f.Values[5] = 1; // divisor 0 acts as 1
    TPxProgressRec progress;
    std::vector<int> seen;
    progress.OnProgress = [&](void *, int P) { seen.push_back(P); };
    PxApplyFilter24(b, f, 5, 6, 20, 16, progress);
    EXPECT_EQ(Pixel24(b, 4, 10), Pixel24(before, 4, 10));
    EXPECT_EQ(Pixel24(b, 10, 16), Pixel24(before, 10, 16));
    const TPxRGB l = Pixel24(before, 9, 8), r = Pixel24(before, 11, 8);
    EXPECT_EQ(Pixel24(b, 10, 8).g, std::abs(r.g - l.g)); // either step direction gives its size
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.back(), 105); // the component's row convention ends above 100

    TPxBitmap ref;
    ref.Assign(before);
    TPxBitmap fast;
    fast.Assign(before);
    TPxProgressRec none;
    PxApplyFilter24(ref, PxGetFilter(8), 0, 0, 40, 30, none, TPxPath::Reference);
    PxApplyFilter24(fast, PxGetFilter(8), 0, 0, 40, 30, none, TPxPath::Fast);
    EXPECT_EQ(Rows(ref), Rows(fast));

    // The one-byte plane version.
    TPxBitmap g(3, 3, px8g);
    g.ScanLine(1)[1] = 90;
    PxApplyFilter8(g, PxGetFilter(1), 0, 0, 3, 3);
    EXPECT_EQ(g.ScanLine(0)[0], 10);
}

TEST(ConvolutionFilters, FilterFiles)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("edge.flt"));
    PxSaveFilter(name, PxGetFilter(3));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    ASSERT_EQ(bytes.size(), 43);
    EXPECT_EQ(bytes.left(3), QByteArray("\x01\x03\x03", 3));
    EXPECT_EQ(bytes.mid(3, 4), QByteArray("\xFF\xFF\xFF\xFF", 4)); // -1 little-endian
    TPxConvolutionFilter f;
    PxLoadFilter(name, f);
    EXPECT_EQ(f, PxGetFilter(3));

    // A foreign start leaves the filter; a short body and a missing file are errors.
    const QString bad = dir.filePath(QStringLiteral("bad.flt"));
    auto write = [](const QString &Name, const QByteArray &Data) {
        QFile out(Name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Data);
    };
    write(bad, QByteArray("\x01\x03\x04", 3) + QByteArray(40, '\x05'));
    TPxConvolutionFilter kept = PxGetFilter(5);
    PxLoadFilter(bad, kept);
    EXPECT_EQ(kept, PxGetFilter(5));
    write(bad, QByteArray("\x01\x03\x03", 3) + QByteArray(20, '\x05'));
    EXPECT_THROW(PxLoadFilter(bad, kept), EReadError);
    EXPECT_EQ(kept, PxGetFilter(5));
    EXPECT_THROW(PxLoadFilter(dir.filePath(QStringLiteral("none.flt")), kept), EFOpenError);
}

TEST(ConvolutionFilters, TextAndDialogParams)
{
    TPxConvolutionFilter id;
    id.Divisor = 1;
    EXPECT_EQ(PxFilterToText(id), "0/10/10/10/11/10/10/10/10/1");
    TIPDialogParams p;
    EXPECT_EQ(PxFilterToText(p.UserFilter), "0/00/00/00/01/00/00/00/00/0");
    p.FftImage.Write("abc", 3);
    p.SetFftSelY2(40);
    EXPECT_EQ(p.FftImage.GetSize(), 0);
    EXPECT_EQ(p.FftSelY2(), 40);
    p.GammaValue = 2.2;
    p.LensRefraction = 3;
    p.UserFilter = PxGetFilter(2);
    p.Reset();
    EXPECT_EQ(p.GammaValue, 1.0);
    EXPECT_EQ(p.LensRefraction, 1.7);
    EXPECT_EQ(p.FftSelY2(), -1);
    EXPECT_EQ(p.UserFilter, TPxConvolutionFilter{});
    EXPECT_EQ(p.BumpWidth, 150);
    EXPECT_TRUE(p.BumpAutoCentre);
}

TEST(BumpMapping, LightSpotOnFlatGrey)
{
    TPxBitmap b;
    FillSolid24(b, 60, 40, Grey(120));
    TPxProgressRec none;
    PxBumpMapping(b, 30, 20, 20, 20, 0, Grey(255), 0, 0, 60, 40, none);
    EXPECT_EQ(Pixel24(b, 30, 20), Grey(253));
    EXPECT_LT(Pixel24(b, 35, 20).g, 253);
    EXPECT_GT(Pixel24(b, 35, 20).g, Pixel24(b, 38, 20).g);
    EXPECT_EQ(Pixel24(b, 0, 0), Grey(0)); // beyond the reach

    // Coloured light; mix 100 keeps the picture; the paths agree.
    FillSolid24(b, 60, 40, Grey(120));
    PxBumpMapping(b, 30, 20, 20, 20, 0, PxMakeRGB(255, 0, 0), 0, 0, 60, 40, none);
    EXPECT_EQ(Pixel24(b, 30, 20), PxMakeRGB(253, 0, 0));
    TPxBitmap r;
    FillRandom24(r, 50, 30, 3);
    TPxBitmap before;
    before.Assign(r);
    PxBumpMapping(r, 10, 10, 30, 30, 100, Grey(255), 0, 0, 50, 30, none);
    EXPECT_EQ(Rows(r), Rows(before));
    TPxBitmap fast;
    fast.Assign(before);
    PxBumpMapping(r, 10, 10, 30, 30, 40, Grey(200), 2, 3, 45, 28, none, TPxPath::Reference);
    PxBumpMapping(fast, 10, 10, 30, 30, 40, Grey(200), 2, 3, 45, 28, none, TPxPath::Fast);
    EXPECT_EQ(Rows(r), Rows(fast));
}

TEST(BumpMapping, ZeroSizeStillRecordsAndReports)
{
    TPixKitProc proc;
    TPxBitmap b;
    FillSolid24(b, 20, 20, Grey(100));
    proc.SetAttachedPxBitmap(&b);
    proc.AutoUndo = true;
    int finished = 0;
    proc.OnFinishWork = [&](TPixKitProc *) { ++finished; };
    proc.BumpMapping(10, 10, 0, 20, 0, Grey(255));
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions().Strings(0), "BumpMapping");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Pixel24(b, 10, 10), Grey(100));
}

TEST(GaussBlur, Kernels)
{
    TPxGaussKernel k;
    PxMakeGaussKernel(k, 1);
    EXPECT_EQ(k.HalfWidth, 4);
    EXPECT_EQ(k.FixedWeights[100], 26145);
    EXPECT_EQ(k.FixedWeights[96], 9);
    EXPECT_EQ(k.FixedWeights[104], 9);
    PxMakeGaussKernel(k, 0.3);
    EXPECT_EQ(k.HalfWidth, 1);
    EXPECT_EQ(k.FixedWeights[99], 251);
    EXPECT_EQ(k.FixedWeights[100], 65033);
    EXPECT_EQ(k.FixedWeights[101], 251);
    for (auto [radius, half] : {std::pair{2.0, 9}, {3.0, 13}, {10.0, 41}, {30.0, 100}}) {
        PxMakeGaussKernel(k, radius);
        EXPECT_EQ(k.HalfWidth, half) << radius;
    }
}

// Rows then columns, each sample by the kernel with edges repeated, straight
// from the definition.
void DirectBlur(TPxBitmap &B, double Radius)
{
    TPxGaussKernel k;
    PxMakeGaussKernel(k, Radius);
    const int w = B.Width(), h = B.Height(), bpp = B.PixelFormat() == px24RGB ? 3 : 1;
    auto pass = [&](bool Rows) {
        TPxBitmap src;
        src.Assign(B);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < bpp; ++c) {
                    int sum = 0x8000;
                    for (int t = -k.HalfWidth; t <= k.HalfWidth; ++t) {
                        const int sx = Rows ? std::clamp(x + t, 0, w - 1) : x;
                        const int sy = Rows ? y : std::clamp(y + t, 0, h - 1);
                        sum += k.FixedWeights[t + 100] * src.ScanLine(sy)[sx * bpp + c];
                    }
                    B.ScanLine(y)[x * bpp + c] = uint8_t(sum >> 16);
                }
    };
    pass(true);
    pass(false);
}

TEST(GaussBlur, MatchesDirectConvolution)
{
    // Small pictures, rows longer than the fast path's blocks of sums, and
    // pictures tall enough for its columns to run on several bands of rows.
    struct TCase {
        int W, H;
        double Radius;
    };
    for (const TCase &c : {TCase{37, 23, 0.3}, TCase{37, 23, 1.0}, TCase{37, 23, 2.5}, TCase{37, 23, 7.0},
                           TCase{401, 9, 2.0}, TCase{1100, 3, 30.0}, TCase{19, 300, 2.0}, TCase{23, 500, 3.0}}) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " radius " << c.Radius);
        const double radius = c.Radius;
        TPxBitmap direct, ref, fast;
        FillRandom24(direct, c.W, c.H, 11);
        ref.Assign(direct);
        fast.Assign(direct);
        DirectBlur(direct, radius);
        PxGaussBlur(ref, nullptr, radius, {}, TPxPath::Reference);
        PxGaussBlur(fast, nullptr, radius, {}, TPxPath::Fast);
        EXPECT_EQ(Rows(ref), Rows(direct));
        EXPECT_EQ(Rows(fast), Rows(direct));
    }
    TPxBitmap g(1, 17, px8g), direct(1, 17, px8g);
    for (int y = 0; y < 17; ++y)
        g.ScanLine(y)[0] = direct.ScanLine(y)[0] = uint8_t(y * 15);
    DirectBlur(direct, 2);
    PxGaussBlur(g, nullptr, 2);
    EXPECT_EQ(Rows(g), Rows(direct));
}

TEST(GaussBlur, UniformProgressAndRect)
{
    TPxBitmap b;
    FillSolid24(b, 30, 20, PxMakeRGB(10, 128, 250));
    std::vector<int> seen;
    PxGaussBlur(b, nullptr, 4, [&](void *, int P) { seen.push_back(P); });
    for (int y = 0; y < 20; y += 7)
        for (int x = 0; x < 30; x += 9)
            EXPECT_EQ(Pixel24(b, x, y), PxMakeRGB(10, 128, 250));
    ASSERT_EQ(seen.size(), 50u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen[20], 40); // first column: Trunc(20 x 100 / 50)
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Nothing for radius 0 or another format.
    TPxBitmap r;
    FillRandom24(r, 9, 9, 2);
    TPxBitmap before;
    before.Assign(r);
    PxGaussBlur(r, nullptr, 0);
    EXPECT_EQ(Rows(r), Rows(before));

    // The rectangle blur neither reads nor writes outside.
    TPxBitmap g(20, 20, px8g);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            g.ScanLine(y)[x] = (x < 5 || y < 5) ? 255 : 0;
    PxGaussBlurGrayRect(g, 5, 5, 14, 14, 3);
    EXPECT_EQ(g.ScanLine(5)[5], 0);
    EXPECT_EQ(g.ScanLine(4)[4], 255);
}

TEST(SoftShadow, OpaquePictureWithoutOffsetIsUnchanged)
{
    TPxBitmap b;
    FillRandom24(b, 20, 15, 5);
    TPxBitmap before;
    before.Assign(b);
    PxAddSoftShadow(b, 0, 0, 3, 50, false, Grey(0), false);
    EXPECT_EQ(Rows(b), Rows(before));
    EXPECT_EQ(b.AlphaChannel().ScanLine(7)[7], 255);
}

TEST(SoftShadow, EnlargeSizesAndPlacement)
{
    struct Case {
        int Ox, Oy;
        bool ToOffset;
        int W, H, PicX, PicY;
    };
    // 20 x 10 picture, radius 2 (border 6).
    const Case cases[] = {
        {10, -5, true, 36, 21, 0, 11},  // left, bottom
        {-3, 0, true, 29, 16, 9, 3},    // right, centred
        {4, 2, false, 34, 24, 7, 7},    // centred, grows by 2 x 4 + 6
        {0, 0, false, 26, 16, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Ox);
        TPxBitmap b;
        FillSolid24(b, 20, 10, PxMakeRGB(200, 100, 50));
        PxAddSoftShadow(b, c.Ox, c.Oy, 2, 50, true, Grey(0), c.ToOffset);
        EXPECT_EQ(b.Width(), c.W);
        EXPECT_EQ(b.Height(), c.H);
        EXPECT_EQ(Pixel24(b, c.PicX, c.PicY), PxMakeRGB(200, 100, 50));
        EXPECT_EQ(b.AlphaChannel().ScanLine(c.PicY)[c.PicX], 255);
    }
}

TEST(SoftShadow, IntensityScalesTheShadow)
{
    // A transparent picture with an opaque block: the shadow falls beside it.
    auto cast = [](int Intensity) {
        TPxBitmap b;
        FillSolid24(b, 40, 40, Grey(255));
        TPxBitmap &a = b.AlphaChannel();
        a.Fill(Grey(0));
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 20; ++x)
                a.ScanLine(y)[x] = 255;
        PxAddSoftShadow(b, 8, 8, 1, Intensity, false, PxMakeRGB(0, 0, 200), false);
        return std::pair{int(b.AlphaChannel().ScanLine(23)[23]), Pixel24(b, 23, 23)};
    };
    const auto full = cast(100), half = cast(50), none = cast(0);
    EXPECT_EQ(full.first, 255); // inside the moved block: blurred value as it is
    EXPECT_EQ(half.first, 255 * 256 / 512);
    EXPECT_EQ(none.first, 255 * 256 / 768);
    EXPECT_EQ(full.second, PxMakeRGB(0, 0, 200));
}

TEST(SoftShadow, RectangleBorder)
{
    TPxBitmap b;
    FillSolid24(b, 60, 60, Grey(255));
    b.AlphaChannel().Fill(Grey(0));
    for (int y = 20; y < 30; ++y)
        for (int x = 20; x < 30; ++x)
            b.AlphaChannel().ScanLine(y)[x] = 255;
    EXPECT_EQ(PxAddSoftShadowRect(b, 3, -2, 0, 100, Grey(0), 20, 20, 29, 29), 16);
    EXPECT_EQ(b.AlphaChannel().ScanLine(25)[30], 255); // box blur of the moved block, intensity 100
    EXPECT_EQ(Pixel24(b, 30, 25), Grey(0));
    EXPECT_EQ(b.AlphaChannel().ScanLine(25)[25], 255);
    TPxBitmap c;
    FillSolid24(c, 60, 60, Grey(255));
    EXPECT_EQ(PxAddSoftShadowRect(c, 0, 0, 2.5, 50, Grey(0), 20, 20, 29, 29), 12);
}

TEST(ComponentFilters, BlurCaptionAndFormats)
{
    TPixKitProc proc;
    TPxBitmap b;
    FillRandom24(b, 20, 20, 9);
    proc.SetAttachedPxBitmap(&b);
    proc.AutoUndo = true;
    proc.SetUndoLimit(5);
    proc.Blur(2.5);
    proc.Blur(0);
    ASSERT_EQ(proc.UndoCount(), 2);
    EXPECT_EQ(proc.UndoCaptions().Strings(0), "Blur 2.5");
    EXPECT_EQ(proc.UndoCaptions().Strings(1), "Blur 0");
}

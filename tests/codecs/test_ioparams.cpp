// The per-image parameter record: defaults, resets, copies and the pixel-kind
// conversions.
#include "codecs/ioparams.h"
#include "platform/icc/CmykProfile.h"
#include "codecs/pixkitio.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

void AddMarker(TPxMarkerList &L, uint8_t Type, const char *Text, int Len)
{
    L.AddMarker(Type, Text, Len);
}

} // namespace

TEST(IOParams, DefaultsWithoutOwnerLeaveSizeAndResolutionZero)
{
    TIOParamsVals p;
    EXPECT_EQ(p.DpiX, 0);
    EXPECT_EQ(p.DpiY, 0);
    EXPECT_EQ(p.Width, 0);
    EXPECT_EQ(p.Height, 0);
    EXPECT_EQ(p.BitsPerSample, 8);
    EXPECT_EQ(p.SamplesPerPixel, 3);
    EXPECT_EQ(p.TiffSubIndex, -1);
    EXPECT_EQ(p.TiffPageNumber, -1);
    EXPECT_EQ(p.JpegQuality, 80);
    EXPECT_EQ(p.GifVersion, "GIF89a");
    EXPECT_EQ(p.GifAction, 2);
    EXPECT_EQ(p.PsTitle, "No Title");
    EXPECT_EQ(p.PngCompression, 5);
    EXPECT_DOUBLE_EQ(p.TgaGamma, 2.2);
    EXPECT_GT(p.TgaDate, 40000.0); // today
    EXPECT_EQ(p.IcoSizes[0], (TIcoSize{64, 64}));
    EXPECT_EQ(p.IcoSizes[1], (TIcoSize{0, 0}));
    EXPECT_EQ(p.IcoBitCount[0], 8);
    EXPECT_EQ(p.IcoBitCount[1], 0);
    EXPECT_EQ(p.IcoBackground, (TPxRGB{255, 255, 255}));
    EXPECT_EQ(p.ExifOrientation, 1);
    EXPECT_EQ(p.ExifRating, -1);
    EXPECT_EQ(p.ExifWhiteBalance, -1);
    EXPECT_EQ(p.ExifSubjectDistanceRange, -1);
    EXPECT_DOUBLE_EQ(p.ExifDigitalZoomRatio, -1.0);
    EXPECT_DOUBLE_EQ(p.ExifXResolution, 0.0);
    EXPECT_FALSE(p.HasDefaultIccProfile());
}

TEST(IOParams, ResetWithOwnerTakesBitmapSizeAndDefaultResolution)
{
    TPixKitIO io;
    io.PxBitmap()->Allocate(30, 20, px24RGB);
    TIOParamsVals &p = io.Params();
    p.JpegQuality = 10;
    p.DpiX = 5;
    p.NativePixelFormat = true;
    p.ResetToDefaults();
    EXPECT_EQ(p.Width, 30);
    EXPECT_EQ(p.Height, 20);
    EXPECT_EQ(p.DpiX, 300);
    EXPECT_EQ(p.DpiY, 300);
    EXPECT_EQ(p.JpegQuality, 80);
    EXPECT_FALSE(p.NativePixelFormat);
}

TEST(IOParams, ResolutionSetters)
{
    TIOParamsVals p;
    p.SetDpiX(72);
    EXPECT_EQ(p.DpiX, 72);
    EXPECT_DOUBLE_EQ(p.ExifXResolution, 72.0);
    p.SetExifXResolution(71.6);
    EXPECT_EQ(p.DpiX, 71);
    EXPECT_DOUBLE_EQ(p.ExifXResolution, 71.6);
    p.SetExifYResolution(-3.7);
    EXPECT_EQ(p.DpiY, -3);
}

TEST(IOParams, GroupSetters)
{
    TIOParamsVals p;
    p.SetImageIndexAll(4);
    EXPECT_EQ(p.ImageIndex + p.TiffImageIndex + p.GifImageIndex + p.DcxImageIndex + p.IcoImageIndex +
                  p.CurImageIndex,
              24);
    p.SetImageCountAll(3);
    EXPECT_EQ(p.TiffImageCount, 3);
    EXPECT_EQ(p.GifImageCount, 3);
    p.SetAutoOrient(true);
    EXPECT_TRUE(p.TiffAutoOrient && p.JpegAutoOrient);
    p.SetPreviewOnly(true);
    EXPECT_TRUE(p.JpegLoadExifThumbnail);
    p.SetOrientation(6);
    EXPECT_EQ(p.ExifOrientation, 6);
    p.SetExifISOSpeed(1, 400);
    p.SetExifISOSpeed(2, 800); // outside the pair: ignored
    EXPECT_EQ(p.GetExifISOSpeed(1), 400);
    EXPECT_EQ(p.GetExifISOSpeed(2), 0);
}

TEST(IOParams, ClearFileInfoKeepsOptionsAndDropsWhatTheFileCarried)
{
    TIOParamsVals p;
    p.JpegQuality = 55;
    p.TiffImageIndex = 3;
    p.SetDpiX(150);
    p.ExifHasData = true;
    p.ExifMake = "Maker";
    p.IptcInfo.AddRecord(2, 5, "title");
    p.PngTextKeys.Add("k");
    p.TiffPageName = "page";
    p.XmpInfo = "<x/>";
    p.GetInputIccProfile().LoadSystemSrgb();
    p.GetImagingAnnot().Objects.resize(2);
    AddMarker(p.JpegMarkers, 0xFE, "comment", 7);
    p.SetExifThumbnail(std::make_unique<TPxBitmap>(4, 4, px24RGB));

    p.ClearFileInfo();
    EXPECT_EQ(p.JpegQuality, 55);
    EXPECT_EQ(p.TiffImageIndex, 3);
    EXPECT_EQ(p.DpiX, 150);
    EXPECT_FALSE(p.ExifHasData);
    EXPECT_TRUE(p.ExifMake.empty());
    EXPECT_EQ(p.IptcInfo.Count(), 0);
    EXPECT_EQ(p.PngTextKeys.Count(), 0);
    EXPECT_TRUE(p.TiffPageName.empty());
    EXPECT_TRUE(p.XmpInfo.empty());
    EXPECT_EQ(p.JpegMarkers.Count(), 0);
    EXPECT_FALSE(p.HasInputIccProfile());
    EXPECT_FALSE(p.HasImagingAnnot());
    EXPECT_EQ(p.ExifThumbnail(), nullptr);
}

TEST(IOParams, ClearExifDeletesOnlyTheFirstExifBlock)
{
    TIOParamsVals p;
    const char Exif[] = "Exif\0\0first";
    const char Exif2[] = "Exif\0\0second";
    AddMarker(p.JpegMarkers, 0xE1, "http://ns.adobe.com/xap/1.0/", 28);
    AddMarker(p.JpegMarkers, 0xE1, Exif, 11);
    AddMarker(p.JpegMarkers, 0xE1, Exif2, 12);
    p.ExifRating = 5;
    p.ExifGpsLatitude = {1, 2, 3};
    p.ExifXpTitle = QStringLiteral("标题");
    p.ClearExif();
    ASSERT_EQ(p.JpegMarkers.Count(), 2);
    EXPECT_EQ(p.JpegMarkers.MarkerLength(0), 28);
    EXPECT_EQ(p.JpegMarkers.MarkerLength(1), 12);
    EXPECT_EQ(p.ExifRating, -1);
    EXPECT_DOUBLE_EQ(p.ExifGpsLatitude[0], 0.0);
    EXPECT_TRUE(p.ExifXpTitle.isEmpty());
}

TEST(IOParams, AssignCopiesEveryIndexProfilesAndThumbnail)
{
    TIOParamsVals a, b;
    a.ImageIndex = 1;
    a.TiffImageIndex = 2;
    a.GifImageIndex = 3;
    a.DcxImageIndex = 4;
    a.IcoImageIndex = 5;
    a.CurImageIndex = 6;
    a.ColorMap = {TPxRGB{1, 2, 3}, TPxRGB{4, 5, 6}};
    a.SetExifXResolution(72.5);
    a.GetDefaultIccProfile();
    a.GetImagingAnnot().Objects.resize(1);
    a.SetExifThumbnail(std::make_unique<TPxBitmap>(8, 6, px24RGB));
    a.NativePixelFormat = true;
    a.JpegWarningTotal = 9;
    a.DataIncomplete = true;
    AddMarker(a.JpegMarkers, 0xFE, "c", 1);

    b.Assign(a);
    EXPECT_EQ(b.ImageIndex, 1);
    EXPECT_EQ(b.TiffImageIndex, 2);
    EXPECT_EQ(b.GifImageIndex, 3);
    EXPECT_EQ(b.DcxImageIndex, 4);
    EXPECT_EQ(b.IcoImageIndex, 5);
    EXPECT_EQ(b.CurImageIndex, 6);
    EXPECT_EQ(b.ColorMapCount(), 2);
    EXPECT_EQ(b.DpiX, 72);
    EXPECT_DOUBLE_EQ(b.ExifXResolution, 72.5);
    EXPECT_TRUE(b.HasDefaultIccProfile());
    EXPECT_TRUE(b.GetDefaultIccProfile().IsValid());
    EXPECT_EQ(b.GetImagingAnnot().Objects.size(), 1u);
    ASSERT_NE(b.ExifThumbnail(), nullptr);
    EXPECT_EQ(b.ExifThumbnail()->Width(), 8);
    EXPECT_NE(b.ExifThumbnail(), a.ExifThumbnail());
    EXPECT_EQ(b.JpegMarkers.Count(), 1);
    EXPECT_FALSE(b.NativePixelFormat); // a setting of the owning dispatcher
    EXPECT_EQ(b.JpegWarningTotal, 0);
    EXPECT_FALSE(b.DataIncomplete); // what the owner's own last read met
    a.ClearFileInfo();              // every read starts here
    EXPECT_FALSE(a.DataIncomplete);

    TIOParamsVals empty;
    b.Assign(empty);
    EXPECT_EQ(b.ExifThumbnail(), nullptr);
    EXPECT_FALSE(b.HasDefaultIccProfile());
    EXPECT_FALSE(b.HasImagingAnnot());
}

TEST(IOParams, AssignWriterSettingsCopiesOnlyWriterOptions)
{
    TIOParamsVals a, b;
    a.JpegQuality = 33;
    a.PngFilter = 2;
    a.TiffOrientation = 8;
    a.ExifOrientation = 6;
    a.FileName = QStringLiteral("a.jpg");
    a.Width = 99;
    b.AssignWriterSettings(a);
    EXPECT_EQ(b.JpegQuality, 33);
    EXPECT_EQ(b.PngFilter, 2);
    EXPECT_EQ(b.TiffOrientation, 8);
    EXPECT_EQ(b.ExifOrientation, 6);
    EXPECT_TRUE(b.FileName.isEmpty());
    EXPECT_EQ(b.Width, 0);
}

TEST(IOParams, MakeExifThumbnailIs160WideInProportion)
{
    TPixKitIO io;
    io.PxBitmap()->Allocate(320, 100, px8g);
    io.Params().MakeExifThumbnail();
    ASSERT_NE(io.Params().ExifThumbnail(), nullptr);
    EXPECT_EQ(io.Params().ExifThumbnail()->Width(), 160);
    EXPECT_EQ(io.Params().ExifThumbnail()->Height(), 50);
    EXPECT_EQ(io.Params().ExifThumbnail()->PixelFormat(), px24RGB);
    TIOParamsVals lone;
    lone.MakeExifThumbnail();
    EXPECT_EQ(lone.ExifThumbnail(), nullptr);
}

// ---- Pixel-kind conversions ----

TEST(ConvertPixelKinds, CmykFormulas)
{
    const TCmykProfileOff FormulasOnly; // the system's CMYK profile is tested with the JPEG codec
    struct Case {
        uint8_t bgr[3];
        uint8_t cmyk[4];
    };
    const Case cases[] = {
        {{128, 128, 128}, {255, 255, 255, 128}},
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{255, 255, 255}, {255, 255, 255, 255}},
        {{0, 0, 200}, {200 * 255 / 200, 0, 0, 200}},
    };
    for (const Case &c : cases) {
        uint8_t cmyk[4], back[3];
        PxRGBToCMYK(c.bgr, cmyk);
        EXPECT_EQ(0, std::memcmp(cmyk, c.cmyk, 4)) << int(c.bgr[0]);
        PxCMYKToRGB(cmyk, back);
        EXPECT_EQ(0, std::memcmp(back, c.bgr, 3)) << int(c.bgr[0]);
    }
    // Through the hook, and the same as the bitmap's own pxCMYK conversion.
    const uint8_t bgr[6] = {10, 100, 200, 30, 40, 50};
    uint8_t cmyk[8];
    PixelConversionHook(bgr, pkBGR, cmyk, pkCMYKInverted, 2, nullptr);
    TPxBitmap b(2, 1, px24RGB);
    std::memcpy(b.ScanLine(0), bgr, 6);
    b.SetPixelFormat(pxCMYK);
    EXPECT_EQ(0, std::memcmp(b.ScanLine(0), cmyk, 8));
}

TEST(ConvertPixelKinds, GreyRgbAnd48Bit)
{
    const uint8_t bgr[6] = {255, 255, 255, 30, 20, 10};
    uint8_t grey[2];
    ConvertPixelKinds(bgr, pkBGR, grey, pkGray, 2, nullptr);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[1], (10 * 21 + 20 * 71 + 30 * 8) / 100);
    EXPECT_EQ(grey[1], 18);

    const uint8_t rgb[3] = {1, 2, 3};
    uint8_t out[3];
    ConvertPixelKinds(rgb, pkRGB, out, pkBGR, 1, nullptr);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 1);

    const uint8_t le[6] = {0x11, 0xA0, 0x22, 0xB0, 0x33, 0xC0}; // red A011, green B022, blue C033
    ConvertPixelKinds(le, pkRGB48, out, pkBGR, 1, nullptr);
    EXPECT_EQ(out[0], 0xC0);
    EXPECT_EQ(out[1], 0xB0);
    EXPECT_EQ(out[2], 0xA0);
    ConvertPixelKinds(le, pkRGB48BE, out, pkBGR, 1, nullptr);
    EXPECT_EQ(out[0], 0x33);
    EXPECT_EQ(out[2], 0x11);

    uint8_t untouched[3] = {7, 7, 7};
    ConvertPixelKinds(rgb, pkRGB, untouched, pkGray, 1, nullptr); // not a handled pair
    EXPECT_EQ(untouched[0], 7);
}

TEST(ConvertPixelKinds, YCbCrToBgr)
{
    const uint8_t ycc[9] = {128, 128, 128, 76, 85, 255, 255, 128, 128};
    uint8_t out[9];
    ConvertPixelKinds(ycc, pkThreeChannel, out, pkBGR, 3, nullptr);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[2], 128);
    EXPECT_NEAR(out[2 + 3], 255, 1); // red
    EXPECT_NEAR(out[1 + 3], 0, 1);
    EXPECT_NEAR(out[0 + 3], 0, 1);
    EXPECT_EQ(out[6], 255);
}

// Lab bytes (L x 2.55, a + 128, b + 128) relative to a D65 white, against
// LittleCMS: sRGB to PCS XYZ (D50), Bradford-adapted to D65, then to Lab.
TEST(ConvertPixelKinds, CieLabAgreesWithLittleCms)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM toXyz = cmsCreateTransform(srgb, TYPE_BGR_8, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM fromXyz =
        cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(toXyz && fromXyz);
    cmsCIExyY d65xyY;
    cmsWhitePointFromTemp(&d65xyY, 6504);
    cmsCIEXYZ d65;
    cmsxyY2XYZ(&d65, &d65xyY);
    const uint8_t samples[][3] = {{0, 0, 0},     {255, 255, 255}, {0, 0, 255},   {0, 255, 0},
                                  {255, 0, 0},   {30, 120, 200},  {200, 60, 90}, {128, 128, 128}};
    for (const auto &bgr : samples) {
        uint8_t ours[3];
        ConvertPixelKinds(bgr, pkBGR, ours, pkCIELab, 1, nullptr);
        cmsCIEXYZ pcs, adapted;
        cmsDoTransform(toXyz, bgr, &pcs, 1);
        cmsAdaptToIlluminant(&adapted, cmsD50_XYZ(), &d65, &pcs);
        cmsCIELab ref;
        cmsXYZ2Lab(&d65, &ref, &adapted);
        const std::string at = std::to_string(bgr[0]) + "," + std::to_string(bgr[1]) + "," + std::to_string(bgr[2]);
        EXPECT_NEAR(ours[0], ref.L * 2.55, 1.5) << at;
        EXPECT_NEAR(ours[1], ref.a + 128, 1.5) << at;
        EXPECT_NEAR(ours[2], ref.b + 128, 1.5) << at;

        // And back: Lab (D65) to XYZ, adapted to D50, to sRGB.
        uint8_t back[3], refBack[3];
        ConvertPixelKinds(ours, pkCIELab, back, pkBGR, 1, nullptr);
        cmsCIELab l{ours[0] / 2.55, ours[1] - 128.0, ours[2] - 128.0};
        cmsCIEXYZ x, x50;
        cmsLab2XYZ(&d65, &x, &l);
        cmsAdaptToIlluminant(&x50, &d65, cmsD50_XYZ(), &x);
        cmsDoTransform(fromXyz, &x50, refBack, 1);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[c], refBack[c], 2) << at << " channel " << c;
    }
    cmsDeleteTransform(toXyz);
    cmsDeleteTransform(fromXyz);
    cmsCloseProfile(xyz);
    cmsCloseProfile(srgb);
}

#pragma once
// Tag numbers of the EXIF and GPS directories and the parameter fields they
// fill, shared by the TIFF reader and writer. Tables are listed in tag order.
#include "codecs/ioparams.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tiffexif {

using F = TIOExifFields;

// Shutter speed, brightness and exposure bias are signed (SRATIONAL).
inline constexpr bool SignedRational(uint16_t Tag) { return Tag == 37377 || Tag == 37379 || Tag == 37380; }
// File source and scene type are one UNDEFINED byte; the version tags four.
inline constexpr bool UndefinedByte(uint16_t Tag) { return Tag == 41728 || Tag == 41729; }

using TRationalValue = TExifRational;

// EXIF and GPS doubles: the denominator starts at 1,000,000 and shrinks by
// tens until the numerator fits.
inline TRationalValue RationalOf(double v)
{
    int64_t Den = 1000000;
    if (!std::isfinite(v) || std::fabs(v) > 2147483640.0)
        return {0, 0};
    while (Den > 0 && std::fabs(v * double(Den)) > 2147483640.0)
        Den /= 10;
    if (Den == 0)
        return {0, 0};
    return {int32_t(std::llround(v * double(Den))), int32_t(Den)};
}

struct TRational {
    uint16_t Tag;
    double F::*Field;
};
struct TRational3 {
    uint16_t Tag;
    std::array<double, 3> F::*Field;
};
struct TShort {
    uint16_t Tag;
    int F::*Field;
    bool OnlyWhenSet; // the writer leaves the tag out for -1
};
struct TText {
    uint16_t Tag;
    AnsiString F::*Field;
};

inline constexpr TRational ExifRationals[] = {
    {33434, &F::ExifExposureTime},          {33437, &F::ExifFNumber},
    {37122, &F::ExifCompressedBitsPerPixel}, {37377, &F::ExifShutterSpeedValue},
    {37378, &F::ExifApertureValue},         {37379, &F::ExifBrightnessValue},
    {37380, &F::ExifExposureBiasValue},     {37381, &F::ExifMaxApertureValue},
    {37382, &F::ExifSubjectDistance},       {37386, &F::ExifFocalLength},
    {41486, &F::ExifFocalPlaneXResolution}, {41487, &F::ExifFocalPlaneYResolution},
    {41493, &F::ExifExposureIndex},
};
// 41988 digital zoom ratio is written only when not -1.
inline constexpr TShort ExifShorts[] = {
    {34850, &F::ExifExposureProgram, false},       {37383, &F::ExifMeteringMode, false},
    {37384, &F::ExifLightSource, false},           {37385, &F::ExifFlash, false},
    {40961, &F::ExifColorSpace, false},            {40962, &F::ExifPixelXDimension, false},
    {40963, &F::ExifPixelYDimension, false},       {41488, &F::ExifFocalPlaneResolutionUnit, false},
    {41495, &F::ExifSensingMethod, false},         {41728, &F::ExifFileSource, false},
    {41729, &F::ExifSceneType, false},             {41986, &F::ExifExposureMode, true},
    {41987, &F::ExifWhiteBalance, true},           {41989, &F::ExifFocalLengthIn35mmFilm, true},
    {41990, &F::ExifSceneCaptureType, true},       {41991, &F::ExifGainControl, true},
    {41992, &F::ExifContrast, true},               {41993, &F::ExifSaturation, true},
    {41994, &F::ExifSharpness, true},              {41996, &F::ExifSubjectDistanceRange, true},
};
inline constexpr TText ExifTexts[] = {
    {36867, &F::ExifDateTimeOriginal}, {36868, &F::ExifDateTimeDigitized}, {37520, &F::ExifSubsecTime},
    {37521, &F::ExifSubsecTimeOriginal}, {37522, &F::ExifSubsecTimeDigitized}, {40964, &F::ExifRelatedSoundFile},
    {42016, &F::ExifImageUniqueID},
};

// GPS: reference letters stored inline (up to 4 bytes), longer texts, one
// rational and three rationals.
inline constexpr TText GpsRefs[] = {
    {1, &F::ExifGpsLatitudeRef},      {3, &F::ExifGpsLongitudeRef},    {9, &F::ExifGpsStatus},
    {10, &F::ExifGpsMeasureMode},     {12, &F::ExifGpsSpeedRef},       {14, &F::ExifGpsTrackRef},
    {16, &F::ExifGpsImgDirectionRef}, {19, &F::ExifGpsDestLatitudeRef}, {21, &F::ExifGpsDestLongitudeRef},
    {23, &F::ExifGpsDestBearingRef},  {25, &F::ExifGpsDestDistanceRef},
};
inline constexpr TText GpsTexts[] = {
    {8, &F::ExifGpsSatellites}, {18, &F::ExifGpsMapDatum}, {29, &F::ExifGpsDateStamp},
};
inline constexpr TRational GpsRationals[] = {
    {6, &F::ExifGpsAltitude},     {11, &F::ExifGpsDOP},          {13, &F::ExifGpsSpeed},
    {15, &F::ExifGpsTrack},       {17, &F::ExifGpsImgDirection}, {24, &F::ExifGpsDestBearing},
    {26, &F::ExifGpsDestDistance},
};
inline constexpr TRational3 GpsRationals3[] = {
    {2, &F::ExifGpsLatitude}, {4, &F::ExifGpsLongitude}, {7, &F::ExifGpsTimeStamp},
    {20, &F::ExifGpsDestLatitude}, {22, &F::ExifGpsDestLongitude},
};

// A table of the fields above names Tag.
template <class TRow, size_t N>
inline constexpr bool TableHasTag(const TRow (&Table)[N], uint16_t Tag)
{
    for (const TRow &Row : Table)
        if (Row.Tag == Tag)
            return true;
    return false;
}

// Whether a tag of the EXIF (or GPS) directory is written from a field or is
// a directory pointer; the others are carried as their source held them.
inline constexpr bool FieldTag(uint16_t Tag, bool Gps)
{
    if (Gps)
        return Tag == 0 || Tag == 5 || TableHasTag(GpsRefs, Tag) || TableHasTag(GpsTexts, Tag) ||
               TableHasTag(GpsRationals, Tag) || TableHasTag(GpsRationals3, Tag);
    switch (Tag) {
    case 34855: case 36864: case 37500: case 37510: case 40960: case 40965: case 41988:
        return true;
    default:
        break;
    }
    return TableHasTag(ExifRationals, Tag) || TableHasTag(ExifShorts, Tag) || TableHasTag(ExifTexts, Tag);
}

// Tags of the main directory that describe the photo rather than the pixels.
inline constexpr uint16_t ExifMainTags[] = {270, 271, 272, 274, 282, 283, 296, 305, 306, 315, 316, 318,
                                            319, 529, 531, 532, 18246, 18249, 33432, 40091, 40092, 40093, 40094, 40095};

inline constexpr bool ExifMainTag(uint16_t Tag)
{
    for (uint16_t T : ExifMainTags)
        if (T == Tag)
            return true;
    return false;
}

// Main-directory tags that state how the pixels are stored or shown, or the
// software that wrote them, rather than the photo.
inline constexpr bool PixelMainTag(uint16_t Tag)
{
    switch (Tag) {
    case 274: case 282: case 283: case 296: case 305: case 318: case 319: case 529: case 531: case 532:
        return true;
    default:
        return false;
    }
}

// Photo tags of the main directory that no field holds (the host computer):
// a TIFF written with EXIF carries them as the source held them. The YCbCr
// tags describe the source's pixel coding and stay behind.
inline constexpr bool CarriedMainTag(uint16_t Tag)
{
    switch (Tag) {
    case 270: case 271: case 272: case 274: case 282: case 283: case 296: case 305: case 306: case 315:
    case 318: case 319: case 529: case 531: case 532: case 18246: case 33432:
    case 40091: case 40092: case 40093: case 40094: case 40095:
        return false;
    default:
        return ExifMainTag(Tag);
    }
}

} // namespace tiffexif

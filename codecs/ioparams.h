#pragma once
// TIOParamsVals: everything known about one image apart from its pixels: file
// name and format, size, resolution, palette, the per-format options that a
// reader reports and a writer obeys, and the metadata blocks (EXIF with GPS,
// IPTC, XMP, JPEG markers, ICC profiles, TIFF annotations).
//
// Every TPixKitIO owns one as its Params. The record is not locked: during an
// asynchronous load or save the worker writes it, and the caller leaves it
// alone until the work has finished.
#include "codecs/pximagingannot.h"
#include "codecs/pxmetalists.h"
#include "codecs/pxutils.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TPixKitIO;
class TIOParamsVals;

// The resolution a picture gets when its file gives none (or one below 2 DPI),
// for showing, printing and sizing. It is never written as if the file had
// stated it: see TIOParamsVals::SetUnstatedDpi and DpiStated.
constexpr int PxDefaultDpi = 300;

// LZW hooks of the TIFF and GIF codecs. A TIFF decoder call with a null state
// starts on the strip (Input, InputSize) and returns the first row; later calls
// return the next row, or null on a decoding error; a null Input releases the
// state. An encoder call with a null Row finishes the strip and releases the
// state. The GIF decoder leaves the stream where it was on failure.
using TTiffLzwDecompressProc = uint8_t *(*)(const uint8_t *Input, int64_t InputSize, int RowLength, void **State,
                                            int FillOrder);
using TTiffLzwCompressProc = void (*)(const uint8_t *Row, int RowLength, TStream *Output, void **State);
using TGifLzwDecompressProc = void (*)(TStream &Stream, int Height, int Width, uint8_t *Output, bool Interlaced);
using TGifLzwCompressProc = void (*)(TStream &Stream, int Height, int Width, int BitsPerPixel,
                                     const uint8_t *Input, bool Interlaced);

// The hooks new records take; the LZW codec units install them at framework start-up.
extern TTiffLzwDecompressProc DefTiffLzwDecompress;
extern TTiffLzwCompressProc DefTiffLzwCompress;
extern TGifLzwDecompressProc DefGifLzwDecompress;
extern TGifLzwCompressProc DefGifLzwCompress;

// Converts Count pixels between pixel kinds (TPxPixelKind) for the JPEG, TIFF
// and PSD codecs. Pairs handled: BGR to BGR, inverted CMYK, CIELab and grey;
// RGB, inverted CMYK, CIELab, 48-bit RGB (either byte order) and YCbCr to BGR.
// Any other pair converts nothing. Params is not used.
using TPxPixelConversionProc = void (*)(const void *Input, int InputKind, void *Output, int OutputKind, int Count,
                                        TIOParamsVals *Params);
void ConvertPixelKinds(const void *Input, int InputKind, void *Output, int OutputKind, int Count,
                       TIOParamsVals *Params);
// The program-wide conversion routine the codecs call; ConvertPixelKinds from start-up.
extern TPxPixelConversionProc PixelConversionHook;

// PxCMYKToRGB and PxRGBToCMYK (platform/pixkit/PxBitmap.h) are the CMYK
// conversion: through the system's CMYK profile when it is usable
// (PxCmykProfileAllowed switches it), else by the plain formulas.

struct TIcoSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TIcoSize &, const TIcoSize &) = default;
};

// The EXIF group: one field per tag of the EXIF standard (GPS included),
// named Exif plus the tag's name. ClearExif gives them these values.
// A rational as a file stores it (a denominator of 0 reads as 1).
struct TExifRational {
    int32_t Num = 0;
    int32_t Den = 1;
    double Value() const { return double(Num) / double(Den == 0 ? 1 : Den); }
};

// The rationals of one tag as the file held them; Gps for the GPS directory.
struct TExifHeldRationals {
    uint16_t Tag = 0;
    bool Gps = false;
    std::vector<TExifRational> Values;
};

struct TIOExifFields {
    bool ExifHasData = false;
    AnsiString ExifImageDescription, ExifMake, ExifModel;
    int ExifOrientation = 1;
    double ExifXResolution = 0, ExifYResolution = 0;
    int ExifResolutionUnit = 0;
    AnsiString ExifSoftware, ExifArtist, ExifDateTime;
    std::array<double, 2> ExifWhitePoint{};
    std::array<double, 6> ExifPrimaryChromaticities{};
    std::array<double, 3> ExifYCbCrCoefficients{};
    int ExifYCbCrPositioning = 0;
    std::array<double, 6> ExifReferenceBlackWhite{};
    AnsiString ExifCopyright;
    double ExifExposureTime = 0, ExifFNumber = 0;
    int ExifExposureProgram = 0;
    std::array<int, 2> ExifISOSpeedRatings{};
    AnsiString ExifExifVersion, ExifDateTimeOriginal, ExifDateTimeDigitized;
    double ExifCompressedBitsPerPixel = 0, ExifShutterSpeedValue = 0, ExifApertureValue = 0,
           ExifBrightnessValue = 0, ExifExposureBiasValue = 0, ExifMaxApertureValue = 0,
           ExifSubjectDistance = 0;
    int ExifMeteringMode = 0, ExifLightSource = 0, ExifFlash = 0;
    double ExifFocalLength = 0;
    AnsiString ExifSubsecTime, ExifSubsecTimeOriginal, ExifSubsecTimeDigitized, ExifFlashPixVersion;
    int ExifColorSpace = 0, ExifPixelXDimension = 0, ExifPixelYDimension = 0;
    AnsiString ExifRelatedSoundFile;
    double ExifFocalPlaneXResolution = 0, ExifFocalPlaneYResolution = 0;
    int ExifFocalPlaneResolutionUnit = 0;
    double ExifExposureIndex = 0;
    int ExifSensingMethod = 0, ExifFileSource = 0, ExifSceneType = 0;
    AnsiString ExifUserComment, ExifUserCommentCode;
    TPxTagsHandler ExifMakerNote;
    int ExifRating = -1;
    QString ExifXpTitle, ExifXpComment, ExifXpAuthor, ExifXpKeywords, ExifXpSubject;
    int ExifExposureMode = -1, ExifWhiteBalance = -1;
    double ExifDigitalZoomRatio = -1.0;
    int ExifFocalLengthIn35mmFilm = -1, ExifSceneCaptureType = -1, ExifGainControl = -1, ExifContrast = -1,
        ExifSaturation = -1, ExifSharpness = -1, ExifSubjectDistanceRange = -1;
    AnsiString ExifImageUniqueID;
    AnsiString ExifGpsVersionID, ExifGpsLatitudeRef;
    std::array<double, 3> ExifGpsLatitude{};
    AnsiString ExifGpsLongitudeRef;
    std::array<double, 3> ExifGpsLongitude{};
    AnsiString ExifGpsAltitudeRef;
    double ExifGpsAltitude = 0;
    std::array<double, 3> ExifGpsTimeStamp{};
    AnsiString ExifGpsSatellites, ExifGpsStatus, ExifGpsMeasureMode;
    double ExifGpsDOP = 0;
    AnsiString ExifGpsSpeedRef;
    double ExifGpsSpeed = 0;
    AnsiString ExifGpsTrackRef;
    double ExifGpsTrack = 0;
    AnsiString ExifGpsImgDirectionRef;
    double ExifGpsImgDirection = 0;
    AnsiString ExifGpsMapDatum, ExifGpsDestLatitudeRef;
    std::array<double, 3> ExifGpsDestLatitude{};
    AnsiString ExifGpsDestLongitudeRef;
    std::array<double, 3> ExifGpsDestLongitude{};
    AnsiString ExifGpsDestBearingRef;
    double ExifGpsDestBearing = 0;
    AnsiString ExifGpsDestDistanceRef;
    double ExifGpsDestDistance = 0;
    AnsiString ExifGpsDateStamp;
    // Tags the file held in its EXIF and GPS directories, and of the main
    // directory's colour tags (318, 319, 529, 531, 532), sorted. A field is
    // written when its tag is listed here or the program set it away from its
    // cleared value, so a saved block states no fact its source did not.
    std::vector<uint16_t> ExifTagsHeld;
    int ExifISOSpeedCount = 0; // values the file's ISO tag (34855) held
    bool ExifTagHeld(int Tag) const
    {
        return std::binary_search(ExifTagsHeld.begin(), ExifTagsHeld.end(), uint16_t(Tag));
    }
    // The same for the GPS directory, whose tag numbers are its own.
    std::vector<uint16_t> ExifGpsTagsHeld;
    bool ExifGpsTagHeld(int Tag) const
    {
        return std::binary_search(ExifGpsTagsHeld.begin(), ExifGpsTagsHeld.end(), uint16_t(Tag));
    }
    // The rational tags of the EXIF and GPS directories and the main
    // directory's colour tags as the file stored them. A save writes a tag's
    // stored fractions while its field still gives their values.
    std::vector<TExifHeldRationals> ExifRationalsHeld;
    const std::vector<TExifRational> *ExifHeldRationals(int Tag, bool Gps) const
    {
        for (const TExifHeldRationals &H : ExifRationalsHeld)
            if (H.Tag == Tag && H.Gps == Gps)
                return &H.Values;
        return nullptr;
    }
    // The TIFF stream of the EXIF block the fields were read from (a JPEG's
    // APP1 after "Exif" and two zero bytes). A saved block carries it over
    // with only the fields that changed rewritten, so tags, maker notes and
    // directories the fields do not describe stay as they were.
    std::vector<uint8_t> ExifSourceBlock;
};

// The plain fields of the record, in the order of their groups; Assign copies
// them as a whole. Strings are 8-bit text, QString is UTF-16.
struct TIOParamsFields : TIOExifFields {
    // General
    QString FileName;
    int FileType = 0;
    int BitsPerSample = 8;
    int SamplesPerPixel = 3;
    int Width = 0, Height = 0;
    int DpiX = 0, DpiY = 0; // write through SetDpiX / SetDpiY so the view follows
    // DpiX and DpiY are PxDefaultDpi because the file (or nothing) stated one.
    bool DpiUnstated = false;
    int ImageIndex = 0;
    int ImageCount = 0;
    bool PreviewOnly = false;
    bool AutoOrient = false;
    int OriginalWidth = 0, OriginalHeight = 0;
    std::vector<TPxRGB> ColorMap; // palette of the last palette image; ColorMapCount() entries
    // A TIFF colour map's 16-bit entries as read (all reds, greens, blues);
    // a write of the same palette gives them back. Empty for an 8-bit map.
    std::vector<uint16_t> TiffColorMap16;
    bool NativePixelFormat = false;
    AnsiString XmpInfo;

    // TIFF
    uint8_t TiffCompression = 0;
    int TiffImageIndex = 0;
    int TiffSubIndex = -1;
    uint8_t TiffPhotometInterpret = 2;
    int TiffPlanarConf = 1;
    bool TiffTiled = false; // the page was read from tiles; writes go in strips
    int TiffXPos = 0, TiffYPos = 0;
    int TiffTileIndex = -1;
    AnsiString TiffDocumentName, TiffImageDescription, TiffPageName;
    int TiffPageNumber = -1, TiffPageCount = -1;
    int TiffOrientation = 1;
    TTiffLzwDecompressProc TiffLzwDecompress = nullptr;
    TTiffLzwCompressProc TiffLzwCompress = nullptr;
    bool TiffAutoOrient = false;
    int TiffJpegQuality = 80;
    uint8_t TiffJpegColorSpace = 2;
    // A JPEG datastream of the picture being written (its coefficients moved
    // losslessly), written as its one strip in place of coding the bitmap.
    std::shared_ptr<const std::vector<uint8_t>> TiffJpegStrip;
    int TiffZipCompression = 1;
    int TiffImageCount = 0;
    int TiffFillOrder = 1;
    bool TiffByteOrder = true; // little-endian "II"

    // GIF
    AnsiString GifVersion = "GIF89a";
    int GifImageIndex = 0;
    int GifXPos = 0, GifYPos = 0;
    int GifDelayTime = 0;
    bool GifFlagTranspColor = false;
    TPxRGB GifTranspColor;
    bool GifInterlaced = false;
    int GifWinWidth = 0, GifWinHeight = 0;
    TPxRGB GifBackground;
    int GifRatio = 0;
    TStringList GifComments;
    uint8_t GifAction = 2;
    TGifLzwDecompressProc GifLzwDecompress = nullptr;
    TGifLzwCompressProc GifLzwCompress = nullptr;
    int GifImageCount = 0;

    // JPEG
    uint8_t JpegColorSpace = 2;
    int JpegQuality = 80;
    uint8_t JpegDctMethod = 0;
    uint8_t JpegChromaSubsampling = 1;
    bool JpegOptimalHuffman = false;
    int JpegSmooth = 0;
    bool JpegProgressive = false;
    uint8_t JpegScale = 1;
    TPxMarkerList JpegMarkers;
    int JpegScaleUsed = 1;
    int JpegWarningTotal = 0, JpegWarningCode = 0;
    // The last read met the end of the data, or damage, before the picture was
    // whole (any format): part of the picture is filled in, not decoded.
    bool DataIncomplete = false;
    bool JpegAutoOrient = false;
    bool JpegLoadExifThumbnail = false;
    // The JFIF header's density as read (unit 0 aspect only, 1 per inch, 2 per
    // centimetre; a JPEG without the header reads as unit 0 at 1:1; -1 no
    // JPEG read) and the DpiX, DpiY the read ended with. While DpiX and DpiY
    // are still those, a JPEG write states the header's unit and densities
    // as they were.
    int JfifDensityUnit = -1, JfifDensityX = 0, JfifDensityY = 0;
    int JfifDpiX = 0, JfifDpiY = 0;

    // JPEG 2000
    uint8_t J2kColorSpace = 1;
    double J2kRate = 1.0;
    uint8_t J2kProgression = 0;

    // PCX and DCX
    int PcxVersion = 5;
    bool PcxCompression = true;
    int DcxImageIndex = 0;

    // BMP, ICO, CUR, PNM
    uint8_t BmpVersion = 1;
    uint8_t BmpCompression = 0;
    bool BmpHandleAlpha = false;
    int IcoImageIndex = 0;
    TPxRGB IcoBackground{255, 255, 255};
    std::array<TIcoSize, 16> IcoSizes{};
    std::array<int, 16> IcoBitCount{};
    int CurImageIndex = 0;
    int CurXHotSpot = 0, CurYHotSpot = 0;
    TPxRGB CurBackground{255, 255, 255};
    TStringList PnmComments;
    // The map was read in its plain (ASCII) form, P1 to P3; a write keeps it.
    bool PnmPlain = false;

    // PNG
    bool PngInterlaced = false;
    TPxRGB PngBackground;
    // The picture carries PngBackground as its own: a bKGD chunk gave it or
    // the program set it. Only then does a write state a background.
    bool PngHasBackground = false;
    uint8_t PngFilter = 0;
    int PngCompression = 5;
    TStringList PngTextKeys, PngTextValues;
    // The chunk each text of PngTextKeys came in, by index: libpng's
    // compression value (-1 tEXt, 0 zTXt, 1 iTXt, 2 compressed iTXt) and an
    // iTXt's language and translated key. A text without one goes as tEXt.
    struct TPngTextForm {
        int Compression = -1;
        AnsiString Lang, TranslatedKey;
    };
    std::vector<TPngTextForm> PngTextForms;
    // Chunks a read found, written again: gAMA (gamma times 100000, 0 none),
    // cHRM (white point, red, green, blue; x and y times 100000). No pHYs is
    // DpiUnstated: a write then states no resolution either.
    uint32_t PngGamma = 0;
    bool PngHasChrm = false;
    std::array<uint32_t, 8> PngChrm{};
    // The pHYs chunk's pixels per metre as read; while DpiX and DpiY are still
    // what they give, a write states them as they were.
    uint32_t PngPpmX = 0, PngPpmY = 0;
    // The tRNS alphas of a palette read as stored (NativePixelFormat), entry
    // by entry; a palette picture written with them keeps its transparency.
    std::vector<uint8_t> PngPaletteAlpha;

    // TGA
    int TgaXPos = 0, TgaYPos = 0;
    bool TgaCompressed = true;
    AnsiString TgaImageName, TgaAuthor;
    TDateTime TgaDate = 0;
    AnsiString TgaJobName;
    TPxRGB TgaKeyColor;
    double TgaAspectRatio = 1.0;
    double TgaGamma = 2.2;
    bool TgaGrayLevel = false;

    // PostScript and PDF
    int PsPaperWidth = 595, PsPaperHeight = 842;
    uint8_t PsCompression = 1;
    AnsiString PsTitle = "No Title";
    int PdfPaperWidth = 595, PdfPaperHeight = 842;
    uint8_t PdfCompression = 2;
    AnsiString PdfTitle, PdfAuthor, PdfSubject, PdfKeywords, PdfCreator, PdfProducer;

    // Raw pixel files
    bool RawBgrOrder = false;
    bool RawPlanar = false;
    int RawRowAlign = 8;
    int RawDataOffset = 0;

    // PSD
    bool PsdLoadLayers = false;
    bool PsdReplaceLayers = true;

    // IPTC (the EXIF fields come from TIOExifFields)
    TPxIPTCInfoList IptcInfo;
};

class TIOParamsVals : public TIOParamsFields {
public:
    // Owner is a TPixKitIO or none; ResetToDefaults runs.
    explicit TIOParamsVals(TPixKitIO *Owner = nullptr);
    ~TIOParamsVals();
    TIOParamsVals(const TIOParamsVals &) = delete;
    TIOParamsVals &operator=(const TIOParamsVals &) = delete;

    TPixKitIO *Owner() const { return FOwner; }

    void ResetToDefaults();
    // The reset every load runs first: drops what the file carried (metadata,
    // texts, markers, annotations, input profile) and keeps every option
    // (quality, compression, indexes, resolution).
    void ClearFileInfo();
    void ClearExif();
    void Assign(const TIOParamsVals &Source);
    // Only the settings a writer needs.
    void AssignWriterSettings(const TIOParamsVals &Source);

    int ColorMapCount() const { return int(ColorMap.size()); }

    // Set the resolution and its EXIF copy, and pass it to the owner's view.
    // A resolution set so is stated.
    void SetDpiX(int Value);
    void SetDpiY(int Value);
    // The resolution of a picture whose file states none: PxDefaultDpi both
    // ways, unstated. Readers call it in place of setting the default.
    void SetUnstatedDpi();
    // The resolution a file's header gives: a side below 2 DPI takes
    // PxDefaultDpi; both below 2 is a resolution the file does not state.
    void SetFileDpi(int X, int Y);
    // Whether a writer states DpiX and DpiY (a JFIF density, a pHYs chunk, a
    // header's resolution): not while they are the default a read or the
    // reset filled in, nor when either is not positive. A writer that must
    // put numbers somewhere writes "none" as its format has it (JFIF: unit 0
    // at 1:1; PNG: no pHYs chunk).
    bool DpiStated() const { return !DpiUnstated && DpiX > 0 && DpiY > 0; }
    // Truncate toward zero into DpiX (DpiY), then keep the exact value in the EXIF field.
    void SetExifXResolution(double Value);
    void SetExifYResolution(double Value);
    void SetImageIndexAll(int Value);  // ImageIndex and the five per-format indexes
    void SetImageCountAll(int Value);  // ImageCount, TiffImageCount, GifImageCount
    void SetAutoOrient(bool Value);    // AutoOrient, TiffAutoOrient, JpegAutoOrient
    void SetPreviewOnly(bool Value);   // PreviewOnly, JpegLoadExifThumbnail
    void SetOrientation(int Value);    // TiffOrientation, ExifOrientation
    void SetExifISOSpeed(int Index, int Value);
    int GetExifISOSpeed(int Index) const;

    // Created on first request.
    TPxICC &GetInputIccProfile();
    TPxICC &GetOutputIccProfile();
    TPxICC &GetDefaultIccProfile(); // opened on the system's sRGB profile
    TPxImagingAnnot &GetImagingAnnot();
    bool HasInputIccProfile() const { return FInputIccProfile != nullptr; }
    bool HasOutputIccProfile() const { return FOutputIccProfile != nullptr; }
    bool HasDefaultIccProfile() const { return FDefaultIccProfile != nullptr; }
    bool HasImagingAnnot() const { return FImagingAnnot != nullptr; }

    // The EXIF thumbnail, or nullptr; SetExifThumbnail takes ownership.
    TPxBitmap *ExifThumbnail() const { return FExifThumbnail.get(); }
    void SetExifThumbnail(std::unique_ptr<TPxBitmap> Thumbnail) { FExifThumbnail = std::move(Thumbnail); }
    // Builds ExifThumbnail from the owner's picture: 160 pixels wide, the height
    // in proportion (at least 1), fast linear filter. Nothing without an owner
    // or with an empty picture.
    void MakeExifThumbnail();

private:
    TPixKitIO *FOwner;
    std::unique_ptr<TPxICC> FInputIccProfile, FDefaultIccProfile, FOutputIccProfile;
    std::unique_ptr<TPxImagingAnnot> FImagingAnnot;
    std::unique_ptr<TPxBitmap> FExifThumbnail;
};

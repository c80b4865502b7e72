#include "codecs/ioparams.h"

#include "codecs/pixkitio.h"
#include "core/uZyGlobal.h"
#include "processing/imageproc/resample.h"

#include <algorithm>
#include <cstring>

TTiffLzwDecompressProc DefTiffLzwDecompress = nullptr;
TTiffLzwCompressProc DefTiffLzwCompress = nullptr;
TGifLzwDecompressProc DefGifLzwDecompress = nullptr;
TGifLzwCompressProc DefGifLzwCompress = nullptr;

TPxPixelConversionProc PixelConversionHook = ConvertPixelKinds;

namespace {

inline uint8_t ClampByte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// JPEG (JFIF) YCbCr to blue, green, red.
void YCbCrToBGR(const uint8_t *In, uint8_t *Out)
{
    const double y = In[0], cb = In[1] - 128.0, cr = In[2] - 128.0;
    Out[2] = ClampByte(int(std::lround(y + 1.402 * cr)));
    Out[1] = ClampByte(int(std::lround(y - 0.344136 * cb - 0.714136 * cr)));
    Out[0] = ClampByte(int(std::lround(y + 1.772 * cb)));
}

bool IsExifApp1(const TPxMarkerList &Markers, int Index)
{
    static const uint8_t Sig[6] = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> &Data = Markers.MarkerData(Index);
    return Markers.MarkerType(Index) == 0xE1 && Data.size() >= 5 && std::memcmp(Data.data(), Sig, 5) == 0;
}

} // namespace

void ConvertPixelKinds(const void *Input, int InputKind, void *Output, int OutputKind, int Count, TIOParamsVals *)
{
    const auto *in = static_cast<const uint8_t *>(Input);
    auto *out = static_cast<uint8_t *>(Output);
    if (Count <= 0)
        return;
    if (InputKind == pkBGR) {
        switch (OutputKind) {
        case pkBGR:
            std::memmove(out, in, size_t(Count) * 3);
            break;
        case pkCMYKInverted:
            PxRGBRowToCMYK(in, out, Count);
            break;
        case pkCIELab:
            for (int i = 0; i < Count; ++i)
                PxRGBToCIELab(TPxRGB{in[3 * i], in[3 * i + 1], in[3 * i + 2]}, out + 3 * i);
            break;
        case pkGray:
            for (int i = 0; i < Count; ++i)
                out[i] = uint8_t((in[3 * i + 2] * 21 + in[3 * i + 1] * 71 + in[3 * i] * 8) / 100);
            break;
        default:
            break;
        }
        return;
    }
    if (OutputKind != pkBGR)
        return;
    switch (InputKind) {
    case pkRGB:
        for (int i = 0; i < Count; ++i) {
            const uint8_t r = in[3 * i], g = in[3 * i + 1], b = in[3 * i + 2];
            out[3 * i] = b;
            out[3 * i + 1] = g;
            out[3 * i + 2] = r;
        }
        break;
    case pkCMYKInverted:
        PxCMYKRowToRGB(in, out, Count);
        break;
    case pkCIELab:
        for (int i = 0; i < Count; ++i) {
            const TPxRGB c = PxCIELabToRGB(in + 3 * i);
            out[3 * i] = c.b;
            out[3 * i + 1] = c.g;
            out[3 * i + 2] = c.r;
        }
        break;
    case pkRGB48: // high byte of each little-endian sample
        for (int i = 0; i < Count; ++i) {
            const uint8_t *p = in + 6 * i;
            out[3 * i] = p[5];
            out[3 * i + 1] = p[3];
            out[3 * i + 2] = p[1];
        }
        break;
    case pkRGB48BE:
        for (int i = 0; i < Count; ++i) {
            const uint8_t *p = in + 6 * i;
            out[3 * i] = p[4];
            out[3 * i + 1] = p[2];
            out[3 * i + 2] = p[0];
        }
        break;
    case pkThreeChannel:
        for (int i = 0; i < Count; ++i)
            YCbCrToBGR(in + 3 * i, out + 3 * i);
        break;
    default:
        break;
    }
}

// ---- TIOParamsVals ----

TIOParamsVals::TIOParamsVals(TPixKitIO *Owner) : FOwner(Owner)
{
    PxCodecStartup(); // the LZW hooks of new records come from the codec units
    ResetToDefaults();
}

TIOParamsVals::~TIOParamsVals() = default;

void TIOParamsVals::ResetToDefaults()
{
    static_cast<TIOParamsFields &>(*this) = TIOParamsFields{};
    // A TIFF shows as its orientation tag says when the program turns photos
    // by their orientation.
    TiffAutoOrient = ExifRotate;
    if (FOwner) {
        if (const TPxBitmap *B = FOwner->PxBitmap()) {
            Width = B->Width();
            Height = B->Height();
        }
        SetUnstatedDpi();
    }
    TiffLzwDecompress = DefTiffLzwDecompress;
    TiffLzwCompress = DefTiffLzwCompress;
    GifLzwDecompress = DefGifLzwDecompress;
    GifLzwCompress = DefGifLzwCompress;
    IcoSizes[0] = TIcoSize{64, 64};
    IcoBitCount[0] = 8;
    TgaDate = Now();
    ClearExif();
    FImagingAnnot.reset();
    FInputIccProfile.reset();
    FDefaultIccProfile.reset();
    FOutputIccProfile.reset();
}

void TIOParamsVals::ClearExif()
{
    static_cast<TIOExifFields &>(*this) = TIOExifFields{};
    FExifThumbnail.reset();
    for (int i = 0; i < JpegMarkers.Count(); ++i)
        if (IsExifApp1(JpegMarkers, i)) {
            JpegMarkers.DeleteMarker(i);
            break;
        }
}

void TIOParamsVals::ClearFileInfo()
{
    DataIncomplete = false; // every read starts here; readers only ever set it
    TiffJpegStrip.reset();
    IptcInfo.Clear();
    FImagingAnnot.reset();
    JpegMarkers.Clear();
    ClearExif();
    GifComments.Clear();
    PngTextKeys.Clear();
    PngTextValues.Clear();
    PngTextForms.clear();
    PngGamma = 0;
    PngHasChrm = false;
    PngHasBackground = false;
    PngPpmX = PngPpmY = 0;
    PngPaletteAlpha.clear();
    TiffColorMap16.clear();
    PnmPlain = false;
    TiffDocumentName.clear();
    TiffImageDescription.clear();
    TiffPageName.clear();
    TgaImageName.clear();
    TgaAuthor.clear();
    TgaJobName.clear();
    PnmComments.Clear();
    XmpInfo.clear();
    FInputIccProfile.reset();
    JfifDensityUnit = -1;
    JfifDensityX = JfifDensityY = JfifDpiX = JfifDpiY = 0;
}

void TIOParamsVals::Assign(const TIOParamsVals &Source)
{
    if (&Source == this)
        return;
    const bool KeepNative = NativePixelFormat;
    const int KeepWarnings = JpegWarningTotal, KeepWarningCode = JpegWarningCode;
    const bool KeepIncomplete = DataIncomplete;
    static_cast<TIOParamsFields &>(*this) = static_cast<const TIOParamsFields &>(Source);
    NativePixelFormat = KeepNative;
    JpegWarningTotal = KeepWarnings;
    JpegWarningCode = KeepWarningCode;
    DataIncomplete = KeepIncomplete; // what this component's own last read met
    SetDpiX(Source.DpiX);
    SetDpiY(Source.DpiY);
    DpiUnstated = Source.DpiUnstated;
    ExifXResolution = Source.ExifXResolution;
    ExifYResolution = Source.ExifYResolution;

    if (Source.FImagingAnnot) {
        GetImagingAnnot().Assign(*Source.FImagingAnnot);
    } else {
        FImagingAnnot.reset();
    }
    auto CopyProfile = [](const std::unique_ptr<TPxICC> &From, std::unique_ptr<TPxICC> &To) {
        if (!From) {
            To.reset();
            return;
        }
        if (!To)
            To = std::make_unique<TPxICC>();
        if (From->Raw().empty() && From->IsValid())
            To->LoadSystemSrgb(); // only the system profile is open without bytes
        else
            To->Assign(*From);
    };
    CopyProfile(Source.FInputIccProfile, FInputIccProfile);
    CopyProfile(Source.FDefaultIccProfile, FDefaultIccProfile);
    CopyProfile(Source.FOutputIccProfile, FOutputIccProfile);
    if (Source.FExifThumbnail) {
        if (!FExifThumbnail)
            FExifThumbnail = std::make_unique<TPxBitmap>();
        FExifThumbnail->Assign(*Source.FExifThumbnail);
    } else {
        FExifThumbnail.reset();
    }
}

void TIOParamsVals::AssignWriterSettings(const TIOParamsVals &Source)
{
    BitsPerSample = Source.BitsPerSample;
    SamplesPerPixel = Source.SamplesPerPixel;
    TiffCompression = Source.TiffCompression;
    TiffPhotometInterpret = Source.TiffPhotometInterpret;
    TiffPlanarConf = Source.TiffPlanarConf;
    TiffOrientation = Source.TiffOrientation;
    ExifOrientation = Source.ExifOrientation;
    TiffLzwDecompress = Source.TiffLzwDecompress;
    TiffLzwCompress = Source.TiffLzwCompress;
    TiffAutoOrient = Source.TiffAutoOrient;
    TiffJpegQuality = Source.TiffJpegQuality;
    TiffJpegColorSpace = Source.TiffJpegColorSpace;
    TiffZipCompression = Source.TiffZipCompression;
    TiffFillOrder = Source.TiffFillOrder;
    GifInterlaced = Source.GifInterlaced;
    GifLzwDecompress = Source.GifLzwDecompress;
    GifLzwCompress = Source.GifLzwCompress;
    JpegColorSpace = Source.JpegColorSpace;
    JpegQuality = Source.JpegQuality;
    JpegDctMethod = Source.JpegDctMethod;
    JpegChromaSubsampling = Source.JpegChromaSubsampling;
    JpegOptimalHuffman = Source.JpegOptimalHuffman;
    JpegSmooth = Source.JpegSmooth;
    JpegProgressive = Source.JpegProgressive;
    J2kColorSpace = Source.J2kColorSpace;
    J2kRate = Source.J2kRate;
    J2kProgression = Source.J2kProgression;
    PcxVersion = Source.PcxVersion;
    PcxCompression = Source.PcxCompression;
    BmpVersion = Source.BmpVersion;
    BmpCompression = Source.BmpCompression;
    BmpHandleAlpha = Source.BmpHandleAlpha;
    PngInterlaced = Source.PngInterlaced;
    PngFilter = Source.PngFilter;
    PngCompression = Source.PngCompression;
    TgaCompressed = Source.TgaCompressed;
    TgaGrayLevel = Source.TgaGrayLevel;
}

void TIOParamsVals::SetUnstatedDpi()
{
    // An EXIF block's resolution stays as the block stated it (or did not).
    const double ExifX = ExifXResolution, ExifY = ExifYResolution;
    SetDpiX(PxDefaultDpi);
    SetDpiY(PxDefaultDpi);
    if (ExifHasData) {
        ExifXResolution = ExifX;
        ExifYResolution = ExifY;
    }
    DpiUnstated = true;
}

void TIOParamsVals::SetFileDpi(int X, int Y)
{
    if (X < 2 && Y < 2) {
        SetUnstatedDpi();
        return;
    }
    SetDpiX(X < 2 ? PxDefaultDpi : X);
    SetDpiY(Y < 2 ? PxDefaultDpi : Y);
}

void TIOParamsVals::SetDpiX(int Value)
{
    DpiUnstated = false;
    DpiX = Value;
    ExifXResolution = Value;
    if (FOwner)
        FOwner->ViewDpiChanged(true, Value);
}

void TIOParamsVals::SetDpiY(int Value)
{
    DpiUnstated = false;
    DpiY = Value;
    ExifYResolution = Value;
    if (FOwner)
        FOwner->ViewDpiChanged(false, Value);
}

void TIOParamsVals::SetExifXResolution(double Value)
{
    SetDpiX(int(Value));
    ExifXResolution = Value;
}

void TIOParamsVals::SetExifYResolution(double Value)
{
    SetDpiY(int(Value));
    ExifYResolution = Value;
}

void TIOParamsVals::SetImageIndexAll(int Value)
{
    ImageIndex = TiffImageIndex = GifImageIndex = DcxImageIndex = IcoImageIndex = CurImageIndex = Value;
}

void TIOParamsVals::SetImageCountAll(int Value)
{
    ImageCount = TiffImageCount = GifImageCount = Value;
}

void TIOParamsVals::SetAutoOrient(bool Value)
{
    AutoOrient = TiffAutoOrient = JpegAutoOrient = Value;
}

void TIOParamsVals::SetPreviewOnly(bool Value)
{
    PreviewOnly = JpegLoadExifThumbnail = Value;
}

void TIOParamsVals::SetOrientation(int Value)
{
    TiffOrientation = ExifOrientation = Value;
}

void TIOParamsVals::SetExifISOSpeed(int Index, int Value)
{
    if (Index == 0 || Index == 1)
        ExifISOSpeedRatings[size_t(Index)] = Value;
}

int TIOParamsVals::GetExifISOSpeed(int Index) const
{
    return Index == 0 || Index == 1 ? ExifISOSpeedRatings[size_t(Index)] : 0;
}

TPxICC &TIOParamsVals::GetInputIccProfile()
{
    if (!FInputIccProfile)
        FInputIccProfile = std::make_unique<TPxICC>();
    return *FInputIccProfile;
}

TPxICC &TIOParamsVals::GetOutputIccProfile()
{
    if (!FOutputIccProfile)
        FOutputIccProfile = std::make_unique<TPxICC>();
    return *FOutputIccProfile;
}

TPxICC &TIOParamsVals::GetDefaultIccProfile()
{
    if (!FDefaultIccProfile) {
        FDefaultIccProfile = std::make_unique<TPxICC>();
        FDefaultIccProfile->LoadSystemSrgb();
    }
    return *FDefaultIccProfile;
}

TPxImagingAnnot &TIOParamsVals::GetImagingAnnot()
{
    if (!FImagingAnnot)
        FImagingAnnot = std::make_unique<TPxImagingAnnot>(this);
    return *FImagingAnnot;
}

void TIOParamsVals::MakeExifThumbnail()
{
    const TPxBitmap *Source = FOwner ? FOwner->PxBitmap() : nullptr;
    if (!Source || Source->IsEmpty())
        return;
    TPxBitmap Rgb;
    Rgb.AssignImage(*Source);
    Rgb.SetPixelFormat(px24RGB);
    const int w = 160;
    const int h = std::max(1, int(int64_t(w) * Source->Height() / Source->Width()));
    auto Thumb = std::make_unique<TPxBitmap>(w, h, px24RGB);
    PxResampleBitmap(Rgb, *Thumb, rfFastLinear);
    FExifThumbnail = std::move(Thumb);
}

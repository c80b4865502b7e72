#include "core/uZyThumbLoad.h"
#include "codecs/JPEG_IO.h"
#include "codecs/pixkitio.h"
#include "codecs/rawload.h"
#include "core/uZyFileType.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "platform/classes/Streams.h"

#include <algorithm>
#include <iterator>

namespace {

const char *const ThumbJpegFamily[] = {".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".thm", ".tbi"};
const char *const ThumbRawFamily[] = {".crw", ".nef", ".mrw", ".orf", ".pef", ".dng", ".raf", ".srf",
                                      ".arw", ".raw", ".dcr", ".kdc", ".o32", ".bay", ".x3f", ".cr2",
                                      ".rw2", ".erf", ".mef", ".mos", ".fff", ".cs1", ".tif"};
// Types a full decode reads better than the by-type readers.
const char *const ThumbClassFamily[] = {".jp2", ".jpk", ".jpx", ".j2k", ".jpc", ".j2c", ".wbmp", ".wbm",
                                        ".dib", ".rle", ".sgi", ".bw",  ".rgb", ".rgba", ".pcd", ".cut",
                                        ".rla", ".rpf", ".psp", ".cel", ".pic", ".wmf", ".emf"};

QString ThumbExtension(const QString &FileName)
{
    const qsizetype Dot = FileName.lastIndexOf('.');
    const qsizetype Sep = FileName.lastIndexOf('/');
    return Dot > Sep ? FileName.mid(Dot).toLower() : QString();
}

template <size_t N>
bool InThumbFamily(const QString &Ext, const char *const (&Family)[N])
{
    return std::any_of(std::begin(Family), std::end(Family), [&](const char *E) { return Ext == QLatin1String(E); });
}

bool ThumbHasPixels(const TBitmap &Bitmap) { return Bitmap.Width() > 0 && Bitmap.Height() > 0; }

// The fast path's scale index (0 full, 1 half, 2 quarter, 3 eighth): the
// strongest reduction whose size still reaches 160 wide or 120 high.
int ThumbJpegScale(int W, int H)
{
    for (int Index = 3; Index >= 1; --Index) {
        const int Div = 1 << Index;
        if (W / Div >= 160 || H / Div >= 120)
            return Index;
    }
    return 0;
}

bool LoadJpegForThumbnail(const QString &FileName, TBitmap &Bitmap, int &W, int &H, int &ExifState)
{
    TPixKitIO Params;
    Params.ReadParamsFromFileAs(FileName, fcJpeg);
    const TIOParamsVals &P = Params.Params();
    if (P.FileType == 0)
        return false;
    W = P.Width;
    H = P.Height;
    bool Result = W > 0;
    const bool ExifMatch =
        P.ExifHasData && (W >= 160 || H >= 120) && P.ExifPixelXDimension == W && P.ExifPixelYDimension == H;
    const int Orientation = P.ExifOrientation;
    const bool Sideways = Orientation == 6 || Orientation == 8;
    bool TookExif = false;
    const TPxBitmap *Thumb = P.ExifThumbnail();
    if (ExifMatch && Thumb && Thumb->Width() > 0 && ExifThumbnailTurnedAsShown(P)) {
        const int TW = Thumb->Width(), TH = Thumb->Height();
        const bool ThumbWide = Sideways ? TH > TW : TW > TH;
        if (ThumbWide == (W > H)) {
            if (QString::fromLatin1(P.ExifModel.c_str()).toUpper().contains(QLatin1String("HC96E")))
                ExifState = esStretch;
            else if (TH == 0 || int64_t(TW) * 1024 / TH == int64_t(W) * 1024 / std::max(H, 1))
                ExifState = esSame;
            else
                ExifState = esBars;
            Thumb->CopyToTBitmap(Bitmap);
            Bitmap.SetPixelFormat(pf24bit);
            TookExif = ThumbHasPixels(Bitmap);
        }
    }
    if (!TookExif) {
        ExifState = esNone;
        Bitmap.Assign(nullptr);
        // The fast path decodes grey, colour and CMYK files scaled inside the decoder;
        // the codec framework takes the rest at the same reduction.
        if (IjlLoadJpegScaledSafe(Bitmap, FileName, ThumbJpegScale(W, H)) != 0) {
            Bitmap.Assign(nullptr);
            TPixKitIO IO;
            IO.AttachVclBitmap(&Bitmap);
            TIOParamsVals &LP = IO.Params();
            LP.JpegScale = 0;
            LP.Width = 160;
            LP.Height = 120;
            LP.JpegDctMethod = 0;
            IO.LoadFromFile(FileName);
            if (IO.Aborting)
                Bitmap.Assign(nullptr);
        }
        Result = Result && ThumbHasPixels(Bitmap);
        // Turned as the view window's loader turns it, small pictures too.
        const int Turn = ExifLoadTurn(P);
        if (Result && Turn != 0) {
            Bitmap.SetPixelFormat(pf24bit);
            switch (Turn) {
            case 3: Rotate180Bitmap(Bitmap); break;
            case 6: RotateRightBitmap(Bitmap); std::swap(W, H); break;
            case 8: RotateLeftBitmap(Bitmap); std::swap(W, H); break;
            default: break;
            }
        }
    } else if (Sideways) {
        std::swap(W, H);
    }
    return Result;
}

bool LoadRawPreviewForThumbnail(const QString &FileName, TBitmap &Bitmap, int &W, int &H)
{
    int PW = 0, PH = 0;
    bool Ok = false;
    try {
        Ok = LoadRawPreviewToBitmap(Bitmap, FileName, 160, 120, PW, PH) && ThumbHasPixels(Bitmap);
    } catch (...) {
        Ok = false;
    }
    if (!Ok) {
        Bitmap.Assign(nullptr);
        if (!LoadPictureFile(Bitmap, FileName, 1))
            return false;
        PW = Bitmap.Width();
        PH = Bitmap.Height();
    }
    if (GetRawImageSize(FileName, W, H)) {
        if ((W > H) != (PW > PH))
            std::swap(W, H);
        if (int64_t(PW) * 10 > int64_t(W) * 8) {
            W = PW;
            H = PH;
        }
    } else {
        W = PW;
        H = PH;
    }
    return true;
}

// The reader of the file's type: a JPEG's EXIF thumbnail or scaled decode, a
// RAW preview, the codec framework; a PNG is left to the full decode.
bool LoadThumbnailByType(const QString &FileName, TBitmap &Bitmap, int &Width, int &ExifState, int &Height)
{
    const QString Ext = ThumbExtension(FileName);
    bool Result = false;
    try {
        if (InThumbFamily(Ext, ThumbJpegFamily) || LoadRouteCode(FileName) == 3) {
            Result = LoadJpegForThumbnail(FileName, Bitmap, Width, Height, ExifState);
        } else if (Ext == QLatin1String(".png")) {
            Result = false;
        } else if (InThumbFamily(Ext, ThumbRawFamily)) {
            Result = LoadRawPreviewForThumbnail(FileName, Bitmap, Width, Height);
        } else {
            TPixKitIO IO;
            IO.AttachVclBitmap(&Bitmap);
            IO.AutoAdjustDPI = true;
            IO.LoadFromFile(FileName);
            Width = IO.Aborting ? 0 : Bitmap.Width();
            Height = IO.Aborting ? 0 : Bitmap.Height();
            Result = Width > 0;
        }
    } catch (...) {
    }
    return Result && ThumbHasPixels(Bitmap);
}

// Types whose pictures may be transparent are read with their alpha (a GIF's
// transparent index too); false for other types or a failed read.
bool LoadThumbnailKeepAlpha(const QString &FileName, TBitmap &Bitmap, int &W, int &H)
{
    const int Code = LoadRouteCode(FileName);
    int Index = 0, Count = 1;
    bool Ok = false;
    try {
        Bitmap.Assign(nullptr);
        if (Code == 2 || Code == 4 || Code == 5 || Code == 21 || Code == 26 || (Code == 7 && !IsRawFile(FileName)))
            Ok = LoadPictureFrameKeepAlpha(Bitmap, FileName, Index, Count, 1);
    } catch (...) {
        Ok = false;
    }
    if (!Ok || !ThumbHasPixels(Bitmap))
        return false;
    W = Bitmap.Width();
    H = Bitmap.Height();
    return true;
}

// The held source did not open, or holds no bytes: the loader names why in
// the bitmap's facts without reading anything.
bool HeldSourceReads(const TFileSource &Source)
{
    int64_t Size = 0, Modified = 0;
    return Source.Handle() >= 0 && Source.Stat(Size, Modified) && Size > 0;
}

} // namespace

bool LoadListThumbnail(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, bool KeepAlpha,
                       int &Width, int &Height, int &ExifState)
{
    TFileSourceScope Held(FileName);
    ExifState = esNone;
    Width = Height = 0;
    if (!HeldSourceReads(*Held.Source())) {
        // A failed load leaves the bitmap empty with the facts of why.
        LoadPictureFile(Bitmap, FileName, 1);
        return false;
    }
    if (KeepAlpha && LoadThumbnailKeepAlpha(FileName, Bitmap, Width, Height))
        return true;
    auto Full = [&] {
        Bitmap.Assign(nullptr);
        if (!LoadPictureFile(Bitmap, FileName, 1))
            return false;
        Width = Bitmap.Width();
        Height = Bitmap.Height();
        return true;
    };
    auto ByType = [&] {
        Bitmap.Assign(nullptr);
        return LoadThumbnailByType(FileName, Bitmap, Width, ExifState, Height);
    };
    if (InThumbFamily(ThumbExtension(FileName), ThumbClassFamily) ? Full() || ByType() : ByType() || Full())
        return true;
    // A PNG too big to hold whole is reduced for the box while it is decoded.
    const TLoadFacts Failed = Bitmap.LoadFacts;
    if (LoadPngForBox(Bitmap, FileName, BoxWidth, BoxHeight, Width, Height))
        return true;
    Bitmap.Assign(nullptr);
    Bitmap.LoadFacts = Failed;
    return false;
}

bool LoadLayerPicture(TPxBitmap &Bitmap, const QString &FileName)
{
    static constexpr uint8_t CodecTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 21, 26};
    TFileSourceScope Held(FileName);
    if (!HeldSourceReads(*Held.Source()))
        return false;
    const uint8_t Type = GetFileTypeCode(WideToAnsi(FileName));
    TPxBitmap Loaded;
    try {
        if (std::find(std::begin(CodecTypes), std::end(CodecTypes), Type) != std::end(CodecTypes)) {
            TPixKitIO IO;
            IO.AttachPxBitmap(&Loaded);
            IO.LoadFromFile(FileName);
            if (IO.Aborting || Loaded.IsEmpty())
                return false;
        } else {
            TBitmap B;
            if (!LoadPictureFile(B, FileName, 1))
                return false;
            Loaded.CopyFromTBitmap(B);
            Loaded.RemoveAlphaChannel();
        }
        if (Loaded.IsEmpty())
            return false;
        if (Loaded.PixelFormat() != px24RGB)
            Loaded.SetPixelFormat(px24RGB);
    } catch (...) {
        return false;
    }
    Bitmap.Assign(Loaded);
    return true;
}

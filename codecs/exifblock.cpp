// EXIF blocks of JPEG files.
#include "codecs/exifblock.h"

#include "codecs/tiffcodec.h"
#include "codecs/tiffpixels.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <cstring>

bool ExifBlockCheck(const uint8_t *Data, int64_t Size)
{
    return Data && Size >= 5 && std::memcmp(Data, "Exif\0", 5) == 0;
}

void ExifFieldsCopy(const TIOParamsVals &Source, TIOParamsVals &Destination)
{
    const bool HasData = Destination.ExifHasData;
    static_cast<TIOExifFields &>(Destination) = static_cast<const TIOExifFields &>(Source);
    Destination.ExifHasData = HasData;
    Destination.ExifImageDescription = Source.TiffImageDescription;
    Destination.SetOrientation(Source.ExifOrientation);
    Destination.SetExifXResolution(Source.ExifXResolution);
    Destination.SetExifYResolution(Source.ExifYResolution);
}

bool ExifBlockLoad(const uint8_t *Data, int64_t Size, TIOParamsVals &Params)
{
    if (!ExifBlockCheck(Data, Size))
        return false;
    // No owner: the directories' resolutions must not reach the owner's view.
    TIOParamsVals Temp;
    TMemoryStream M;
    if (Size > 6)
        M.WriteBuffer(Data + 6, Size - 6);
    M.SetPosition(0);
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;

    auto Thumb = std::make_unique<TPxBitmap>();
    std::unique_ptr<TPxMask> Mask;
    int Pages = 0;
    TiffDecodeImage(*Thumb, M, Pages, false, true, true, Mask, true, Progress, Temp);
    ExifFieldsCopy(Temp, Params);
    Params.ExifHasData = true;

    Temp.SetImageIndexAll(1);
    M.SetPosition(0);
    Abort = false;
    Mask.reset();
    TiffDecodeImage(*Thumb, M, Pages, true, true, true, Mask, false, Progress, Temp);
    if (Abort || Thumb->IsEmpty())
        Thumb->FreeImage();
    else
        PxOrientBitmap(*Thumb, nullptr, Params.TiffOrientation);
    Params.SetExifThumbnail(std::move(Thumb));
    return true;
}

std::vector<uint8_t> ExifBlockSave(TIOParamsVals &Params)
{
    TMemoryStream M;
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    TiffEncodeImage(M, false, nullptr, Progress, Params);
    const TPxBitmap *Thumb = Params.ExifThumbnail();
    if (!Abort && Thumb && Thumb->Width() && Thumb->Height() && Thumb->Rowlen() && Thumb->BitCount()) {
        TIOParamsVals Temp;
        Temp.SetImageIndexAll(1);
        Temp.TiffCompression = 6;
        // The thumbnail's directory states the picture's resolution, never 0.
        Temp.SetDpiX(Params.DpiX >= 2 ? Params.DpiX : PxDefaultDpi);
        Temp.SetDpiY(Params.DpiY >= 2 ? Params.DpiY : PxDefaultDpi);
        M.SetPosition(0);
        TiffEncodeImage(M, true, Thumb, Progress, Temp);
    }
    const size_t Size = size_t(M.GetSize());
    std::vector<uint8_t> Block(6 + Size, 0);
    std::memcpy(Block.data(), "Exif", 4);
    if (Size)
        std::memcpy(Block.data() + 6, M.Memory(), Size);
    return Block;
}

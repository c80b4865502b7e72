// EXIF blocks of JPEG files.
#include "codecs/exifblock.h"

#include "codecs/exifcarry.h"
#include "codecs/pxmetalists.h"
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

namespace {

// The EXIF fields of a block's TIFF stream, as a load reads them.
void ReadFields(TMemoryStream &M, TIOParamsVals &Params, TCodecProgress &Progress)
{
    // No owner: the directories' resolutions must not reach the owner's view.
    TIOParamsVals Temp;
    Temp.TiffAutoOrient = false; // the fields as the block states them
    auto Bitmap = std::make_unique<TPxBitmap>();
    std::unique_ptr<TPxMask> Mask;
    int Pages = 0;
    M.SetPosition(0);
    TiffDecodeImage(*Bitmap, M, Pages, false, true, true, Mask, true, Progress, Temp);
    ExifFieldsCopy(Temp, Params);
}

} // namespace

bool ExifBlockLoad(const uint8_t *Data, int64_t Size, TIOParamsVals &Params)
{
    if (!ExifBlockCheck(Data, Size))
        return false;
    TMemoryStream M;
    if (Size > 6)
        M.WriteBuffer(Data + 6, Size - 6);
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    ReadFields(M, Params, Progress);
    Params.ExifHasData = true;
    if (Size > 6)
        Params.ExifSourceBlock.assign(Data + 6, Data + Size);

    TIOParamsVals Temp;
    Temp.TiffAutoOrient = false; // turned by the main image's orientation below
    Temp.SetImageIndexAll(1);
    M.SetPosition(0);
    Abort = false;
    auto Thumb = std::make_unique<TPxBitmap>();
    std::unique_ptr<TPxMask> Mask;
    int Pages = 0;
    TiffDecodeImage(*Thumb, M, Pages, true, true, true, Mask, false, Progress, Temp);
    if (Abort || Thumb->IsEmpty())
        Thumb->FreeImage();
    else
        PxOrientBitmap(*Thumb, nullptr, Params.TiffOrientation);
    Params.SetExifThumbnail(std::move(Thumb));
    return true;
}

bool ExifStreamLoad(const uint8_t *Tiff, int64_t Size, TIOParamsVals &Params)
{
    if (!Tiff || Size < 8)
        return false;
    std::vector<uint8_t> Block = {'E', 'x', 'i', 'f', 0, 0};
    Block.insert(Block.end(), Tiff, Tiff + Size);
    const int DpiX = Params.DpiX, DpiY = Params.DpiY;
    const bool Unstated = Params.DpiUnstated;
    std::unique_ptr<TPxBitmap> Thumb;
    if (const TPxBitmap *Held = Params.ExifThumbnail(); Held && !Held->IsEmpty()) {
        Thumb = std::make_unique<TPxBitmap>();
        Thumb->Assign(*Held);
    }
    if (!ExifBlockLoad(Block.data(), int64_t(Block.size()), Params))
        return false;
    const double ExifX = Params.ExifXResolution, ExifY = Params.ExifYResolution;
    Params.SetDpiX(DpiX);
    Params.SetDpiY(DpiY);
    Params.DpiUnstated = Unstated;
    Params.ExifXResolution = ExifX;
    Params.ExifYResolution = ExifY;
    if (Thumb && (!Params.ExifThumbnail() || Params.ExifThumbnail()->IsEmpty()))
        Params.SetExifThumbnail(std::move(Thumb));
    return true;
}

std::vector<uint8_t> ExifBlockSave(TIOParamsVals &Params)
{
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    std::vector<uint8_t> Tiff;
    // Over the block the fields came from, when there is one.
    if (!Params.ExifSourceBlock.empty()) {
        TMemoryStream Source;
        Source.WriteBuffer(Params.ExifSourceBlock.data(), int64_t(Params.ExifSourceBlock.size()));
        TIOParamsVals Read;
        ReadFields(Source, Read, Progress);
        Abort = false;
        Tiff = ExifCarryStream(Params, Read);
    }
    if (Tiff.empty()) {
        TMemoryStream M;
        TiffEncodeImage(M, false, nullptr, Progress, Params);
        if (!Abort && M.GetSize() > 0)
            Tiff.assign(static_cast<const uint8_t *>(M.Memory()), static_cast<const uint8_t *>(M.Memory()) + M.GetSize());
    }
    // The thumbnail goes when the block would not fit a JPEG segment with it.
    const TPxBitmap *Thumb = Params.ExifThumbnail();
    if (!Tiff.empty() && Thumb && Thumb->Width() && Thumb->Height() && Thumb->Rowlen() && Thumb->BitCount()) {
        std::vector<uint8_t> With = Tiff;
        if (ExifAppendThumbnail(With, *Thumb, Params.ExifSourceBlock, Params.DpiX, Params.DpiY) &&
            6 + With.size() <= size_t(TPxMarkerList::MaxMarkerLength))
            Tiff = std::move(With);
    }
    std::vector<uint8_t> Block(6 + Tiff.size(), 0);
    std::memcpy(Block.data(), "Exif", 4);
    if (!Tiff.empty())
        std::memcpy(Block.data() + 6, Tiff.data(), Tiff.size());
    return Block;
}

#include "fuzz/OvixFuzz.h"

#include "browser/thumblist/ThumbsCache.h"
#include "codecs/bmpcodec.h"
#include "codecs/icocodec.h"
#include "codecs/j2000codec.h"
#include "codecs/pcxcodec.h"
#include "codecs/pnmcodec.h"
#include "codecs/psdcodec.h"
#include "codecs/tgacodec.h"
#include "core/uZyZipLib.h"
#include "platform/graphics/Metafile.h"
#include "processing/imageproc/dibimport.h"
#include "readers/PCDPPMReaders.h"
#include "readers/RLAPSPReaders.h"
#include "readers/SimpleReaders.h"
#include "readers/TIFFReader.h"
#include "codecs/pixkitio.h"
#include "codecs/pngcodec.h"
#include "codecs/pxformats.h"
#include "codecs/tiffcodec.h"
#include "decorate/uPluginEncrypt.h"
#include "pictures/animgif/AnimGifImage.h"
#include "pictures/exif/ExifInfoText.h"
#include "pictures/exif/ExifReader.h"
#include "pictures/exif/IptcData.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "pictures/wbmp/WBMPImage.h"
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/StringList.h"
#include "processing/psfilter/PSPIPL.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace OvixFuzz {

namespace {

// Runs Body; exceptions are how the decoders report bad files.
template <typename F>
void Guarded(F Body)
{
    try {
        Body();
    } catch (const std::exception &) {
    }
}

// A small target canvas, as a thumbnail or a view would draw into.
void DrawSmall(TGraphic &Graphic)
{
    if (Graphic.Empty())
        return;
    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetSize(32, 32);
    Target.Canvas().StretchDraw(QRect(0, 0, 32, 32), Graphic);
    Target.Canvas().Draw(0, 0, Graphic);
}

struct TProgress {
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    TProgress() { Progress.Aborting = &Abort; }
};

void StartCodecs()
{
    static std::once_flag Once;
    std::call_once(Once, PxCodecStartup);
}

// The input as a scratch file of the given name (readers that take names).
QString ScratchFile(const uint8_t *Data, size_t Size, const char *Name)
{
    static QTemporaryDir Dir;
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    File.write(reinterpret_cast<const char *>(Data), qint64(Size));
    return Path;
}

// One extra reader: loading, then drawing as a view would.
template <class TReader>
void RareReader(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        TCustomMemoryStream Stream(Data, int64_t(Size));
        TReader Reader;
        Reader.LoadFromStream(Stream);
        DrawSmall(Reader);
    });
}

// A codec routine that reads a TPxBitmap from a stream, native and 24-bit.
template <typename F>
void CodecRead(const uint8_t *Data, size_t Size, F Decode)
{
    for (bool Native : {false, true})
        Guarded([&] {
            TCustomMemoryStream Stream(Data, int64_t(Size));
            TPxBitmap Bitmap;
            TIOParamsVals Params;
            Params.NativePixelFormat = Native;
            TProgress P;
            Decode(Stream, Bitmap, Params, P.Progress);
        });
}

} // namespace

void DispatcherByFormat(const uint8_t *Data, size_t Size)
{
    if (Size < 1)
        return;
    StartCodecs();
    Guarded([&] {
        TPixKitIO IO;
        IO.LoadFromMemory(Data + 1, int64_t(Size - 1), Data[0] % 40);
    });
}

void DispatcherByContent(const uint8_t *Data, size_t Size)
{
    StartCodecs();
    Guarded([&] {
        TPixKitIO IO;
        TCustomMemoryStream Stream(Data, int64_t(Size));
        IO.ReadParamsFromStream(Stream);
        Stream.SetPosition(0);
        IO.LoadFromStream(Stream);
    });
}

void PngCodec(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        for (bool Native : {false, true}) {
            TCustomMemoryStream Stream(Data, int64_t(Size));
            TPxBitmap Bitmap;
            TIOParamsVals Params;
            Params.NativePixelFormat = Native;
            TProgress P;
            PngReadStream(Stream, Bitmap, Params, P.Progress, false);
        }
    });
}

void PngPicture(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        TCustomMemoryStream Stream(Data, int64_t(Size));
        TPngPicture Png;
        Png.LoadFromStream(Stream);
        DrawSmall(Png);
    });
}

void GifPicture(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        TCustomMemoryStream Stream(Data, int64_t(Size));
        TGifPicture Gif;
        Gif.LoadFromStream(Stream);
        // The composite takes the (grown) screen's size, legitimately large;
        // the drawing below must cost the target's size whatever the screen.
        if (int64_t(Gif.Width()) * Gif.Height() <= int64_t(1) << 22)
            Gif.CompositeBitmap();
        DrawSmall(Gif);
    });
}

void AnimGif(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        TCustomMemoryStream Stream(Data, int64_t(Size));
        AnimGif::TAnimGifImage Gif;
        Gif.LoadFromStream(Stream);
        DrawSmall(Gif);
    });
}

void Wbmp(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        TCustomMemoryStream Stream(Data, int64_t(Size));
        TWBMPImage Image;
        Image.LoadFromStream(Stream);
        Image.DecodedBitmap();
        DrawSmall(Image);
        TMemoryStream Out;
        Image.SaveToStream(Out);
    });
}

void Bmp(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        for (bool NoFileHeader : {false, true}) {
            TCustomMemoryStream Stream(Data, int64_t(Size));
            TPxBitmap Bitmap;
            TIOParamsVals Params;
            std::unique_ptr<TPxMask> Mask;
            TProgress P;
            BmpDecodeStream(Stream, Bitmap, int64_t(Size), false, Mask, NoFileHeader, false, P.Progress, Params);
        }
    });
}

void Tiff(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        for (bool Native : {false, true}) {
            TCustomMemoryStream Stream(Data, int64_t(Size));
            TPxBitmap Bitmap;
            TIOParamsVals Params;
            Params.NativePixelFormat = Native;
            std::unique_ptr<TPxMask> Mask;
            int Pages = 0;
            TProgress P;
            TiffDecodeImage(Bitmap, Stream, Pages, false, false, false, Mask, false, P.Progress, Params);
        }
    });
}

void ExifIptc(const uint8_t *Data, size_t Size)
{
    // The reader takes file names: the input goes through a scratch file once
    // as a JPEG and once as a TIFF.
    for (const char *Name : {"in.jpg", "in.tif"}) {
        const QString Path = ScratchFile(Data, Size, Name);
        if (Path.isEmpty())
            return;
        Guarded([&] {
            TimgData Img;
            Img.ProcessFile(Path);
            TStringList List;
            AnsiString Summary;
            if (Name[3] == 'j')
                GetJpegExifInfo(Path, List, Summary);
            else
                GetTiffExifInfo(Path, List, Summary);
        });
    }
    Guarded([&] {
        TIPTCdata Iptc(nullptr);
        Iptc.Parse(AnsiString(reinterpret_cast<const char *>(Data), Size));
    });
}

void PluginPackage(const uint8_t *Data, size_t Size)
{
    // The reader takes file names: the input goes through a scratch package.
    const QString Path = ScratchFile(Data, Size, "in.ovpet");
    if (Path.isEmpty())
        return;
    Guarded([&] {
        TPluginEncrypt Package(Path, 1);
        if (!Package.ReadHeader())
            return;
        Package.ReadString("File", "");
        Package.ReadPrefixedInteger("Month1", "PicNum", 1);
        Package.ReadBool("bMaskBorder", false);
        TBitmap Picture, Mask;
        Package.LoadPictures(&Picture, &Mask);
        for (int Entry = 1; Entry <= 4; ++Entry)
            Package.LoadPicture(&Mask, Entry, 16, 16);
    });
}

void SgiReader(const uint8_t *Data, size_t Size) { RareReader<TSGIGraphic>(Data, Size); }
void AutodeskReader(const uint8_t *Data, size_t Size) { RareReader<TAutodeskGraphic>(Data, Size); }
void HaloReader(const uint8_t *Data, size_t Size) { RareReader<TCUTGraphic>(Data, Size); }
void RlaReader(const uint8_t *Data, size_t Size) { RareReader<TRLAGraphic>(Data, Size); }
void PspReader(const uint8_t *Data, size_t Size) { RareReader<TPSPGraphic>(Data, Size); }
void PhotoCdReader(const uint8_t *Data, size_t Size) { RareReader<TPCDGraphic>(Data, Size); }
void PortableMapReader(const uint8_t *Data, size_t Size) { RareReader<TPPMGraphic>(Data, Size); }
void TiffReader(const uint8_t *Data, size_t Size) { RareReader<TTIFFGraphic>(Data, Size); }

void Ico(const uint8_t *Data, size_t Size)
{
    for (bool Cursor : {false, true})
        CodecRead(Data, Size, [&](TStream &S, TPxBitmap &B, TIOParamsVals &Params, TCodecProgress &P) {
            std::unique_ptr<TPxMask> Mask;
            if (Cursor)
                CurDecodeStream(S, B, Params, false, Mask, P, false);
            else
                IcoDecodeStream(S, B, Params, false, Mask, P, false);
        });
}

void Pnm(const uint8_t *Data, size_t Size)
{
    CodecRead(Data, Size, [](TStream &S, TPxBitmap &B, TIOParamsVals &Params, TCodecProgress &P) {
        PnmDecodeStream(S, B, Params, false, P);
    });
}

void Tga(const uint8_t *Data, size_t Size)
{
    CodecRead(Data, Size, [](TStream &S, TPxBitmap &B, TIOParamsVals &Params, TCodecProgress &P) {
        std::unique_ptr<TPxMask> Mask;
        TgaDecodeStream(S, B, Params, false, Mask, false, P);
    });
}

void PcxDcx(const uint8_t *Data, size_t Size)
{
    CodecRead(Data, Size, [Size](TStream &S, TPxBitmap &B, TIOParamsVals &Params, TCodecProgress &P) {
        PcxDecodeStream(S, B, Params, false, P, int64_t(Size));
    });
    CodecRead(Data, Size, [](TStream &S, TPxBitmap &B, TIOParamsVals &Params, TCodecProgress &P) {
        DcxDecodeStream(S, B, Params, false, P);
    });
}

void Jpeg2000(const uint8_t *Data, size_t Size)
{
    CodecRead(Data, Size, [](TStream &S, TPxBitmap &B, TIOParamsVals &Params, TCodecProgress &P) {
        J2kReadStream(S, B, Params, false, P);
    });
}

void Psd(const uint8_t *Data, size_t Size)
{
    for (bool Layers : {false, true})
        CodecRead(Data, Size, [&](TStream &S, TPxBitmap &B, TIOParamsVals &Params, TCodecProgress &P) {
            TPxLayerList List;
            PsdDecodeStream(S, &B, Params, &List, Layers, P);
        });
}

void Metafile(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        TMetafile Meta;
        Meta.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
        QImage Target(32, 32, QImage::Format_ARGB32);
        Target.fill(Qt::white);
        QPainter Painter(&Target);
        Meta.Draw(Painter, Target.rect());
    });
}

void DibImport(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        TPxBitmap Bitmap;
        PxCopyDIBToBitmap(Data, int64_t(Size), Bitmap);
    });
}

void ThumbnailCache(const uint8_t *Data, size_t Size)
{
    const QString Path = ScratchFile(Data, Size, "thumbs.cache");
    if (Path.isEmpty())
        return;
    Guarded([&] {
        TThumbsCache Cache;
        if (!Cache.LoadFromFile(Path))
            return;
        for (int I = 0; I < Cache.Count(); ++I) {
            QImage Thumb;
            Cache.ReadThumbnail(I, Thumb);
        }
    });
}

void ArchiveLister(const uint8_t *Data, size_t Size)
{
    for (const char *Name : {"in.zip", "in.rar"}) {
        const QString Path = ScratchFile(Data, Size, Name);
        if (Path.isEmpty())
            return;
        Guarded([&] {
            TZyZip Zip;
            TStringList List;
            Zip.ListImageEntries(Path, List, AnsiString());
        });
    }
}

void FilterModule(const uint8_t *Data, size_t Size)
{
    Guarded([&] {
        const QByteArray Image(reinterpret_cast<const char *>(Data), qsizetype(Size));
        TPIPLManager Entry;
        for (const TPEResource &Resource : ReadPEResources(Image)) {
            try {
                Entry.ReadPiPL(Resource.Data);
                Entry.GetCategory();
                Entry.GetFilterName();
                Entry.GetEntryPoint();
            } catch (const EPIPLError &) {
            }
        }
        Entry.ReadPiPL(Image);
    });
}

const TFuzzTarget Targets[] = {
    {"dispatcher_format", DispatcherByFormat},
    {"dispatcher_content", DispatcherByContent},
    {"png_codec", PngCodec},
    {"png_picture", PngPicture},
    {"gif_picture", GifPicture},
    {"animgif", AnimGif},
    {"wbmp", Wbmp},
    {"bmp", Bmp},
    {"tiff", Tiff},
    {"exif_iptc", ExifIptc},
    {"plugin_package", PluginPackage},
    {"sgi_reader", SgiReader},
    {"autodesk_reader", AutodeskReader},
    {"halo_reader", HaloReader},
    {"rla_reader", RlaReader},
    {"psp_reader", PspReader},
    {"photocd_reader", PhotoCdReader},
    {"portable_map_reader", PortableMapReader},
    {"tiff_reader", TiffReader},
    {"ico", Ico},
    {"pnm", Pnm},
    {"tga", Tga},
    {"pcx_dcx", PcxDcx},
    {"jpeg2000", Jpeg2000},
    {"psd", Psd},
    {"metafile", Metafile},
    {"dib_import", DibImport},
    {"thumbnail_cache", ThumbnailCache},
    {"archive_lister", ArchiveLister},
    {"filter_module", FilterModule},
    {nullptr, nullptr},
};

} // namespace OvixFuzz

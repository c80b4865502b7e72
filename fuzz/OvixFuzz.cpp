#include "fuzz/OvixFuzz.h"

#include "codecs/bmpcodec.h"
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

#include <QDir>
#include <QFile>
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
    static QTemporaryDir Dir;
    for (const char *Name : {"in.jpg", "in.tif"}) {
        const QString Path = Dir.filePath(QString::fromLatin1(Name));
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        File.write(reinterpret_cast<const char *>(Data), qint64(Size));
        File.close();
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
    static QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("in.ovpet"));
    {
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        File.write(reinterpret_cast<const char *>(Data), qint64(Size));
    }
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
    {nullptr, nullptr},
};

} // namespace OvixFuzz

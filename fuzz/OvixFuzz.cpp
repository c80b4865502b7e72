#include "fuzz/OvixFuzz.h"

#include "controls/thumblist/ThumbsCache.h"
#include "codecs/pxlayerfile.h"
#include "core/uRenameMeta.h"
#include "core/uZyFileLib.h"
#include "core/uZyActUrl.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZySkin.h"
#include "decorate/uBatchFrame.h"
#include "decorate/uCardCompose.h"
#include "decorate/uFrameCompose.h"
#include "decorate/uStampLayer.h"
#include "effects/uCurve.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uSearchEngines.h"
#include "online/uWebAlbumPlugin.h"
#include "quickview/uViewMain.h"
#include "updater/uMSNPopUp.h"
#include "updater/uSilentUpdate.h"
#include "updater/uUpdateTrust.h"
#include "codecs/bmpcodec.h"
#include "codecs/exifblock.h"
#include "codecs/jpegexif.h"
#include "codecs/jpegmarkers.h"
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
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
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


// ---- outside input that is not a picture ----

namespace {

// A property every input must keep; a broken one is a finding.
void Expect(bool Holds, const char *What)
{
    if (!Holds) {
        std::fprintf(stderr, "broken property: %s\n", What);
        std::abort();
    }
}

QString TextOf(const uint8_t *Data, size_t Size)
{
    return AnsiToWide(AnsiString(reinterpret_cast<const char *>(Data), Size));
}

// The input cut into up to Count texts at its NUL bytes (missing ones empty).
QStringList PiecesOf(const uint8_t *Data, size_t Size, int Count)
{
    QStringList Pieces;
    size_t Start = 0;
    for (size_t I = 0; I <= Size && Pieces.size() < Count - 1; ++I)
        if (I == Size || Data[I] == 0) {
            Pieces << TextOf(Data + Start, I - Start);
            Start = I + 1;
        }
    Pieces << (Start < Size ? TextOf(Data + Start, Size - Start) : QString());
    while (Pieces.size() < Count)
        Pieces << QString();
    return Pieces;
}

// Queues without workers, emptied for every input.
void ClearQueues()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        for (TCommandQueue *Queue : {&AlbumInfoQueue, &UploadQueue, &PluginQueue})
            InitCommandQueue(nullptr, *Queue);
    });
    for (TCommandQueue *Queue : {&AlbumInfoQueue, &UploadQueue, &PluginQueue}) {
        std::lock_guard<std::mutex> Guard(Queue->Lock);
        Queue->Commands->clear();
        Queue->Done.clear();
        while (Queue->Semaphore->Wait(0)) {
        }
    }
}

// A folder of the run for files the parsers want to see.
QString ScratchFolder()
{
    static QTemporaryDir Dir;
    return Dir.path() + QLatin1Char('/');
}

} // namespace

void WebCommand(const uint8_t *Data, size_t Size)
{
    TOvixURLCommand Command;
    AnsiString Rest;
    ParseActUrl(AnsiString(reinterpret_cast<const char *>(Data), Size), Command, Rest);
    auto P = [&](int I) { return AnsiToWide(Command.Params[I]); };
    // What a page gives goes into the queues as the page commands do; every
    // line keeps its type first and the login token whole in its own item.
    ClearQueues();
    const QString Token = P(1);
    UpdateUserInfo([&](TUserInfo &User) {
        User.UserID = 7;
        User.Pass = Token;
    });
    QueueLoadUserInfo();
    QueueOpenAlbumPicture(0, P(0), P(1), P(2), P(3));
    QueuePictureOperation(1, P(4), P(0), P(1), P(2), P(3));
    QueueBatchOperation(2, P(1), P(2), P(3));
    QueueNewAlbum(P(0), P(1), P(2));
    QueueUploadPicture(1, 0, 800, P(5));
    QueueUploadBatchEnd(P(6), 1);
    QueueAlbumDownload(P(0), P(1), P(7));
    QueueDownloadToFolder(P(0), P(8));
    QueuePluginInstall(P(1), P(2), 1);
    QueueBatchEnd(PluginQueue, P(3), P(4));
    for (TCommandQueue *Queue : {&AlbumInfoQueue, &UploadQueue, &PluginQueue}) {
        std::lock_guard<std::mutex> Guard(Queue->Lock);
        for (const QString &Line : *Queue->Commands) {
            const TCommaFields Fields(Line);
            Expect(Fields.Item(0).startsWith(QLatin1String("FuncNo=")), "the number stands first");
            Expect(Fields.Item(1).startsWith(QLatin1String("type=")), "the type follows the number");
            Expect(Fields.Value(QStringLiteral("CurPass")) == QString(Token).remove(QChar(0)), "the token stays one item");
            Expect(Fields.Value(QStringLiteral("CurUser")) == QLatin1String("7"), "the user stays ours");
        }
    }
    ClearQueues();
}

void NoticeFile(const uint8_t *Data, size_t Size)
{
    const QString Path = ScratchFile(Data, Size, "ovixmsn.txt");
    TNoticeFile Notice;
    if (Path.isEmpty() || !ReadNoticeFile(Path, Notice))
        return;
    const QSize Limit = NoticeSizeLimit();
    Expect(Notice.Width >= 1 && Notice.Width <= Limit.width(), "a notice is at most the screen's width");
    Expect(Notice.Height >= 1 && Notice.Height <= Limit.height(), "a notice is at most the screen's height");
    Expect(Notice.Interval >= 0 && Notice.Interval <= 86400, "a notice lasts at most a day");
    ParseNoticeColor(Notice.Msg, 0);
}

void UpdateList(const uint8_t *Data, size_t Size)
{
    const QByteArray Text(reinterpret_cast<const char *>(Data), qsizetype(Size));
    for (const QByteArray &Raw : Text.split('\n')) {
        const QStringList Fields = SplitListLine(AnsiToWide(Raw.trimmed().toStdString()));
        if (Fields.isEmpty())
            continue;
        if (IsConfinedPath(Fields[0]))
            Expect(!QDir::isAbsolutePath(Fields[0]) &&
                       !Fields[0].split(QLatin1Char('/')).contains(QLatin1String("..")),
                   "a confined path stays below the program folder");
        IsSha256Text(Fields.value(6));
    }
    // A signature over the list never verifies with a key the list did not choose.
    const QByteArray Key = QByteArray::fromBase64("YOawc6CPuZH1zmms7wgetTSSEqFFWPbPBZgsPFYs8v8=");
    VerifyUpdateSignature(Text, Text.left(88), Key);
}

void AlbumReply(const uint8_t *Data, size_t Size)
{
    const QStringList Pieces = PiecesOf(Data, Size, 2);
    TUserInfoReply Info;
    ReadUserInfoReply(Pieces[0], Info);
    const TCommaFields Fields(Pieces[0]);
    for (int I = 0; I < Fields.Count(); ++I)
        Fields.Value(Fields.Item(I).section(QLatin1Char('='), 0, 0));
    Fields.Int(QStringLiteral("Total"), 0);
    const bool Moves = AcceptMovedAddress(Pieces[1], Pieces[0]);
    Expect(!Moves || !Pieces[1].startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
               Pieces[0].startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
           "a secure service never moves to a plain address");
}

void SearchReply(const uint8_t *Data, size_t Size)
{
    QStringList Fields;
    ReadSearchEngineForm(TextOf(Data, Size).toLower(), Fields);
    EngineSourceAllowed(TextOf(Data, Size));
    PlainLibraryName(TextOf(Data, Size));
}

void WebAlbumReply(const uint8_t *Data, size_t Size)
{
    const QStringList Pieces = PiecesOf(Data, Size, 2);
    const QString Name = WebAlbumFileName(Pieces[0], QStringLiteral("x"));
    Expect(!Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String(".."), "a name is a name");
    Expect(!Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')), "a name holds no separator");
    const QString Folder = ScratchFolder() + QStringLiteral("albums");
    Expect(!PathInsideFolder(Folder, Folder + QLatin1Char('/') + Name).isEmpty(), "a name stays in its folder");
    const QString Ext = WebAlbumUrlExt(Pieces[1]);
    Expect(!Ext.contains(QLatin1Char('/')) && !Ext.contains(QLatin1Char('\\')) && Ext.size() <= 6,
           "an extension is a short plain text");
}

void CalendarDescriptor(const uint8_t *Data, size_t Size)
{
    static std::once_flag Once;
    std::call_once(Once, [] { SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(ScratchFolder())); });
    const QString Path = ScratchFile(Data, Size, "cal.ini");
    if (Path.isEmpty())
        return;
    Guarded([&] {
        FrameProperty = TFrameProperty();
        FrameProperty.FrameKind = fkCalendar;
        FrameProperty.CalendarYear = 2024;
        FrameProperty.CalendarMonth = 5;
        FrameProperty.LunarCalendar = Size % 2 == 1;
        FrameComposeState.LastMaterial.clear();
        TPluginEncrypt Reader(Path, 1);
        Reader.ReadHeader();
        TBitmap Template;
        Template.SetPixelFormat(pf24bit);
        Template.SetSize(96, 64);
        DrawCalendar(Template, Reader);
        Expect(FrameProperty.GridWidth <= 96 && FrameProperty.GridHeight <= 64, "the grid fits the template");
    });
    // The same text as frame action lines and frame values.
    const QByteArray Text(reinterpret_cast<const char *>(Data), qsizetype(Size));
    for (const QByteArray &Line : Text.split('\n')) {
        const AnsiString Value = Line.trimmed().toStdString();
        TFrameProperty Property;
        Guarded([&] { ParseFrameAction(Value, Property); });
        QRect Rect;
        ParseRectEdges(Value, Rect);
        ParseFramePair(Value);
        ParseFrameColour(Value);
    }
}

void FrameDescriptor(const uint8_t *Data, size_t Size)
{
    // The description lies in a folder of its own beside a 96 x 64 frame picture
    // and a 64 x 48 mask, as a material folder holds them.
    static const QString Folder = ScratchFolder() + QStringLiteral("frame/");
    static std::once_flag Once;
    std::call_once(Once, [] {
        QDir().mkpath(Folder);
        QImage Main(96, 64, QImage::Format_RGB32);
        Main.fill(QColor(255, 0, 255));
        QPainter(&Main).fillRect(QRect(0, 0, 96, 8), Qt::darkBlue);
        QImage Mask(64, 48, QImage::Format_RGB32);
        Mask.fill(Qt::white);
        Main.save(Folder + QStringLiteral("main.bmp"), "BMP");
        Mask.save(Folder + QStringLiteral("mask.bmp"), "BMP");
        SetFrameMessageHandler([](const QString &) {});
    });
    const QString Path = Folder + QStringLiteral("frame.ini");
    {
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        File.write(reinterpret_cast<const char *>(Data), qint64(Size));
    }
    // Only the folder's own pictures: a description naming another file is
    // read, not composed.
    for (int32_t Type : {0, 2}) {
        TPluginEncrypt Reader(Path, 1);
        Reader.Kind = Type;
        bool Read = false;
        Guarded([&] { Read = Reader.ReadHeader(); });
        if (!Read || QFileInfo(Reader.MainFile).fileName() != QLatin1String("main.bmp"))
            return;
    }
    // An 80 x 60 photo framed, big-head framed and edged, in the preview and
    // applied: the result grows by at most twice the photo or the frame picture.
    constexpr int PW = 80, PH = 60;
    const QSize Box(320, 240);
    for (const int Kind : {int(fkPhotoFrame), int(fkBigHeadFrame), int(fkTornEdge)})
        for (const bool Preview : {true, false})
            Guarded([&] {
                FrameProperty = TFrameProperty();
                FrameProperty.FrameKind = Kind;
                ResetFramePlacement();
                FrameComposeState.Batch = false;
                FrameComposeState.View = nullptr;
                FrameComposeState.Preview = Preview;
                FrameComposeState.PreviewBox = Box;
                TBitmap Photo, Target;
                Photo.SetPixelFormat(pf24bit);
                Photo.SetSize(PW, PH);
                const bool Made = Kind == fkTornEdge ? ComposeTornEdge(Photo, Target, Path)
                                                     : ComposePhotoFrame(Photo, Target, Path);
                if (!Made)
                    return;
                const QSize Limit = Preview ? Box : QSize(PW + 2 * 96 + 1, PH + 2 * 64 + 1);
                Expect(Target.Width() <= Limit.width() && Target.Height() <= Limit.height(),
                       "a framed photo grows by at most twice the photo or the frame");
            });
    FrameComposeState.Preview = false;
}

void StampDescriptor(const uint8_t *Data, size_t Size)
{
    TTextLayerDescriptor Descriptor;
    if (!ParseTextDescriptor(AnsiString(reinterpret_cast<const char *>(Data), Size), Descriptor))
        return;
    // What is written reads back the same.
    TTextLayerDescriptor Again;
    Expect(ParseTextDescriptor(FormatTextDescriptor(Descriptor), Again), "a written descriptor reads");
    // The texture path comes back whole, in any script.
    Expect(Again.TextureFile == StoredTextToPath(PathToStoredText(Descriptor.TextureFile)) || !Descriptor.ArtText ||
               Descriptor.ArtStyle != 1,
           "the texture path reads back whole");
}

void LayerFile(const uint8_t *Data, size_t Size)
{
    StartCodecs();
    Guarded([&] {
        TCustomMemoryStream Stream(Data, int64_t(Size));
        if (!PxLayersProbeStream(Stream))
            return;
        TPxLayerList Layers;
        int Current = 0;
        if (!PxReadLayers(Stream, Layers, Current) || Layers.empty())
            return;
        std::vector<const TPxLayer *> List;
        for (const auto &Layer : Layers)
            List.push_back(Layer.get());
        // The merge takes layer 0's displayed size, which the file sets; it is
        // drawn when a view could show it.
        const TPxLayer &First = *Layers.front();
        const int64_t W = First.Width > 0 ? First.Width : First.Bitmap.Width();
        const int64_t H = First.Height > 0 ? First.Height : First.Bitmap.Height();
        if (W * H <= int64_t(1) << 22) {
            TPxBitmap Merged;
            PxMergeLayers(List, clWhite, Merged);
        }
    });
}

void SkinFile(const uint8_t *Data, size_t Size)
{
    const QString Path = ScratchFile(Data, Size, "in.skn");
    if (Path.isEmpty())
        return;
    Guarded([&] {
        TSkinData Skin;
        if (!Skin.LoadFromFile(Path))
            return;
        QRgb Pixel = 0;
        Skin.ElementCentrePixel(QStringLiteral("panel"), Pixel);
        for (const TSkinControl &Control : Skin.Controls)
            Skin.ElementCentrePixel(Control.Name, Pixel);
    });
}

void EffectSettings(const uint8_t *Data, size_t Size)
{
    const QString Path = ScratchFile(Data, Size, "in.OvixCV");
    if (Path.isEmpty())
        return;
    Guarded([&] {
        TCurveFileData Curve;
        LoadCurveFile(Path, Curve);
    });
}

void HandOver(const uint8_t *Data, size_t Size)
{
    const QString Text = TextOf(Data, Size);
    QString File;
    int Entry = 0;
    QView::SplitHandOverText(Text, File, Entry);
    // A message the program writes reads back as it was written.
    QString Back;
    int BackEntry = -1;
    QView::SplitHandOverText(AnsiToWide(QView::HandOverText(File, Entry)), Back, BackEntry);
    Expect(BackEntry == Entry, "the entry index reads back");
}

namespace {

// The payload of the first EXIF APP1 of a JPEG datastream; empty when none.
std::vector<uint8_t> FirstExifSegment(const uint8_t *Data, size_t Size)
{
    TCustomMemoryStream In(Data, int64_t(Size));
    TJpegMarkerReader Reader(In);
    TJpegMarker M;
    std::vector<uint8_t> Payload;
    while (Reader.Next(M) && M.Code != 0xDA && M.Code != 0xD9) {
        if (M.Code != 0xE1 || !M.HasLength || M.BadLength)
            continue;
        if (!Reader.ReadPayload(Payload))
            break;
        if (Payload.size() >= 6 && std::memcmp(Payload.data(), "Exif\0", 5) == 0)
            return Payload;
    }
    return {};
}

// An orientation block: IFD0 at 8 with sorted tags, each once, and the
// orientation among them; nothing past its entries but their rationals.
void ExpectOrientationBlock(const std::vector<uint8_t> &b, int Orientation)
{
    Expect(b.size() >= 6 + 8 + 2 + 12 + 4 && std::memcmp(b.data(), "Exif\0\0", 6) == 0, "an EXIF block");
    const uint8_t *t = b.data() + 6;
    const bool Motorola = t[0] == 'M';
    const auto U16 = [&](size_t o) {
        return Motorola ? unsigned(t[o] << 8 | t[o + 1]) : unsigned(t[o] | t[o + 1] << 8);
    };
    const size_t Count = U16(8);
    Expect(Count >= 1 && Count <= 5, "at most the five IFD0 tags");
    Expect(b.size() <= 6 + 8 + 2 + 12 * Count + 4 + 16, "no more than their values");
    bool Found = false;
    for (size_t e = 0; e < Count; ++e) {
        const unsigned Tag = U16(10 + 12 * e);
        Expect(e == 0 || Tag > U16(10 + 12 * (e - 1)), "tags sorted, each once");
        if (Tag == 274)
            Found = U16(10 + 12 * e + 8) == unsigned(Orientation);
    }
    Expect(Found, "the orientation stated");
}

} // namespace

void ExifBlocks(const uint8_t *Data, size_t Size)
{
    const bool Jpeg = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xD8;
    std::vector<uint8_t> Block;
    if (Jpeg)
        Block = FirstExifSegment(Data, Size);
    else if (Size >= 6 && std::memcmp(Data, "Exif\0\0", 6) == 0)
        Block.assign(Data, Data + std::min<size_t>(Size, TPxMarkerList::MaxMarkerLength));
    else {
        Block = {'E', 'x', 'i', 'f', 0, 0};
        Block.insert(Block.end(), Data, Data + std::min<size_t>(Size, TPxMarkerList::MaxMarkerLength - 6));
    }
    if (!Block.empty()) {
        // The EXIF clear's block, from the source block's IFD0.
        Guarded([&] {
            TIOParamsVals Source;
            Source.JpegMarkers.AddMarker(0xE1, Block.data(), int(Block.size()));
            ExpectOrientationBlock(ExifOrientationBlock(6, Source), 6);
        });
        // A save's block carried over from the source's, as a turn changes it.
        Guarded([&] {
            TIOParamsVals Params;
            if (!ExifBlockLoad(Block.data(), int64_t(Block.size()), Params))
                return;
            Params.SetOrientation(1);
            Params.ExifPixelXDimension = 48;
            Params.ExifPixelYDimension = 64;
            Params.ExifSoftware = "Ovix";
            const std::vector<uint8_t> Saved = ExifBlockSave(Params);
            TIOParamsVals Back;
            if (Saved.size() > 6 && ExifBlockLoad(Saved.data(), int64_t(Saved.size()), Back))
                Expect(Back.TiffOrientation == 1, "the saved orientation reads back");
        });
    }
    // The XMP packet's orientation set upright, once for all.
    std::string Packet(reinterpret_cast<const char *>(Data), Size);
    XmpUprightOrientation(Packet);
    Expect(!XmpUprightOrientation(Packet), "one pass sets every orientation");
    if (Jpeg) {
        // The datastream copied with its EXIF block replaced and its XMP upright.
        Guarded([&] {
            TCustomMemoryStream In(Data, int64_t(Size));
            TMemoryStream Out;
            TProgress P;
            JpegReplaceExifBlock(In, Out, Block, P.Progress, true);
        });
    }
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
    {"exif_blocks", ExifBlocks},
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
    {"web_command", WebCommand},
    {"notice_file", NoticeFile},
    {"update_list", UpdateList},
    {"album_reply", AlbumReply},
    {"search_reply", SearchReply},
    {"web_album_reply", WebAlbumReply},
    {"calendar_descriptor", CalendarDescriptor},
    {"frame_descriptor", FrameDescriptor},
    {"stamp_descriptor", StampDescriptor},
    {"layer_file", LayerFile},
    {"skin_file", SkinFile},
    {"effect_settings", EffectSettings},
    {"hand_over", HandOver},
    {nullptr, nullptr},
};

} // namespace OvixFuzz

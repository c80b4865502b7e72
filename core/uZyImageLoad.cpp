#include "core/uZyImageLoad.h"

#include "codecs/JPEG_IO.h"
#include "codecs/icocodec.h"
#include "codecs/jpegcodec.h"
#include "codecs/pcxcodec.h"
#include "codecs/pixkitio.h"
#include "platform/graphics/Metafile.h"
#include "codecs/rawload.h"
#include "core/MyZyImage.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyWideLib.h"
#include "pictures/exif/ExifInfoText.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/classes/Streams.h"
#include "platform/files/TempFiles.h"
#include "platform/pixkit/PxBitmap.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <jpeglib.h>
// after jpeglib.h
#include <jerror.h>

namespace {

// Opened for reading, sharing with every other reader and writer.
constexpr uint16_t ReadDenyNone = 0x40;

bool IsRawCode(int Code) { return Code >= 13 && Code <= 16; }

// The EXIF turn (3, 6, 8) this thread's last LoadPictureFrame gave a JPEG; 0 none.
thread_local int LastExifTurn = 0;
// Set while LoadPictureFileCancellable runs on this thread: the flag that ends its load.
thread_local const std::atomic<bool> *LoadCancel = nullptr;

bool LoadCancelled() { return LoadCancel && LoadCancel->load(std::memory_order_relaxed); }

// The file a load reads, opened once and held on the load's thread while it
// runs (every file stream of its name reads that one opened file), and its
// first bytes: the route, a PNG's head and a GIF's signature come from them.
struct TFileHead {
    QString FileName;
    QByteArray Bytes;
    bool Whole = false; // the file ends within Bytes
};
constexpr int FileHeadSize = 4096;
thread_local const TFileHead *LoadHead = nullptr;

TFileHead ReadFileHead(const TFileSource &Source, int Count)
{
    TFileHead Head;
    Head.FileName = Source.FileName();
    Head.Bytes.resize(Count);
    int64_t Got = 0;
    while (Got < Count) {
        const int64_t Step = Source.ReadAt(Got, Head.Bytes.data() + Got, Count - Got);
        if (Step <= 0)
            break;
        Got += Step;
    }
    Head.Bytes.resize(int(Got));
    Head.Whole = Got < Count;
    return Head;
}

// Holds FileName opened and its head for the scope's life; inside a scope on
// the same file it keeps that one.
class THeadScope {
public:
    explicit THeadScope(const QString &FileName) : Source(FileName)
    {
        if (LoadHead && LoadHead->FileName == FileName)
            return;
        Head = ReadFileHead(*Source.Source(), FileHeadSize);
        Saved = LoadHead;
        LoadHead = &Head;
        Own = true;
    }
    ~THeadScope()
    {
        if (Own)
            LoadHead = Saved;
    }
    THeadScope(const THeadScope &) = delete;
    THeadScope &operator=(const THeadScope &) = delete;

private:
    TFileSourceScope Source;
    TFileHead Head;
    const TFileHead *Saved = nullptr;
    bool Own = false;
};

// The kept head of FileName, or null when no load of it runs on this thread.
const TFileHead *KeptHead(const QString &FileName)
{
    return LoadHead && LoadHead->FileName == FileName ? LoadHead : nullptr;
}

// The first Count bytes of FileName (fewer when it is shorter).
QByteArray FileHeadBytes(const QString &FileName, int Count)
{
    if (const TFileHead *Head = KeptHead(FileName))
        return Head->Bytes.left(Count);
    THeadScope Scope(FileName);
    return KeptHead(FileName)->Bytes.left(Count);
}

bool HasPicture(const TBitmap &Bitmap) { return Bitmap.Width() > 0 && Bitmap.Height() > 0; }

// Pictures in a file under an icon or cursor name, counted by its content:
// only an icon or cursor directory holds several (web icons are often a PNG
// under that name).
int IconImageCount(TStream &Stream)
{
    return std::max(1, IcoReadImageCount(Stream));
}

// Cursor images that load, counted from image 1 on; the directory bounds the
// count (no fixed limit, so a cursor of many images reports them all).
int CountCursorImages(const QString &FileName, int DirectoryCount)
{
    int Index = 1;
    for (; Index < DirectoryCount; ++Index) {
        TPixKitIO IO;
        IO.Params().SetImageIndexAll(Index);
        try {
            TWideFileStream Stream(FileName, ReadDenyNone);
            IO.LoadFromStreamAs(Stream, fcCur);
        } catch (...) {
            break;
        }
        if (IO.Aborting || IO.PxBitmap()->IsEmpty())
            break;
    }
    return Index;
}

// Frames, pages or images the file holds, counted from its content whatever
// its name says: GIF frames, TIFF pages, icon and cursor images, DCX pages; 1
// for every other picture.
int FrameCountByContent(const QString &FileName)
{
    try {
        TWideFileStream Stream(FileName, ReadDenyNone);
        if (JpegFindStart(Stream) == 0)
            return 1;
        Stream.SetPosition(0);
        const int Format = FindStreamFormat(Stream);
        if (Format == fcGif || Format == fcTiff) {
            TPixKitIO IO;
            IO.ReadParamsFromStream(Stream);
            return std::max(1, IO.Params().ImageCount);
        }
        if (Format == fcIco)
            return IconImageCount(Stream);
        if (Format == fcCur)
            return CountCursorImages(FileName, IconImageCount(Stream));
        if (Format == fcDcx)
            return std::max(1, DcxStreamPageCount(Stream));
    } catch (...) {
    }
    return 1;
}

// libjpeg's warnings that mean filled-in data: the data stopped before the
// last row, or a marker stood where the scan's data should.
bool JpegWarnedCutShort(const TIOParamsVals &P)
{
    return P.JpegWarningTotal > 0 &&
           (P.JpegWarningCode == JWRN_JPEG_EOF || P.JpegWarningCode == JWRN_HIT_MARKER);
}

// A PNG's transparency and depth by its first chunks, whatever its name.
void NotePngContent(const QString &FileName, TLoadFacts &Facts);

// The codec dispatcher on the caller's bitmap, format found by content.
bool LoadWithImageLibrary(TBitmap &Bitmap, const QString &FileName, int Code, int Scale, int FrameIndex,
                          TLoadFacts &Facts)
{
    try {
        TPixKitIO IO;
        IO.AttachVclBitmap(&Bitmap);
        TIOParamsVals &P = IO.Params();
        if (Code == 3) {
            P.JpegDctMethod = 0;
            P.JpegProgressive = false;
            // The scale asked for, also after the fast path failed: a cut
            // picture comes at its own size, the rows it lacks filled in.
            P.JpegScale = uint8_t(std::clamp(Scale, 1, 4));
        } else {
            // Whatever the name: a GIF, TIFF or icon under another name
            // loads the frame asked for.
            if (Code == 7)
                IO.AutoAdjustDPI = true;
            P.SetImageIndexAll(FrameIndex);
            // A bitmap's fourth byte is read as the alpha it may be.
            P.BmpHandleAlpha = true;
        }
        {
            TWideFileStream Stream(FileName, ReadDenyNone);
            // Content that no probe knows (a wireless bitmap has no signature)
            // is read as the name says.
            const int Detected = FindStreamFormat(Stream);
            if (Detected == fcPng)
                NotePngContent(FileName, Facts);
            if (Code == 10 && Detected == 0)
                IO.LoadFromStreamAs(Stream, fcWbmp);
            else if (Detected == fcWmf || Detected == fcEmf) {
                // Ground the drawing leaves shows white, as other pictures' transparent parts do.
                IO.BackgroundColor = clWhite;
                IO.RenderMetafile(FileName, -1, -1, false); // metafiles play from their file
            }
            else
                IO.LoadFromStream(Stream);
        }
        if (IO.Aborting || Bitmap.Width() <= 0)
            return false;
        Facts.Incomplete = Facts.Incomplete || P.DataIncomplete || Bitmap.LoadFacts.Incomplete ||
                           JpegWarnedCutShort(P);
        // A TIFF's reader walks its pages as it loads one; a type that holds
        // one picture needs no count.
        if (P.FileType == fcTiff && P.ImageCount >= 1)
            Facts.FrameCount = P.ImageCount;
        else if (P.FileType != 0 && P.FileType != fcGif && P.FileType != fcTiff && P.FileType != fcIco &&
                 P.FileType != fcCur && P.FileType != fcDcx)
            Facts.FrameCount = 1;
        // The depth the file stores, as its reader found it.
        if ((P.FileType == fcTiff || P.FileType == fcPnm || P.FileType == fcPsd || P.FileType == fcJp2 ||
             P.FileType == fcJ2k) &&
            P.BitsPerSample > 8)
            Facts.BitsPerSample = std::max(Facts.BitsPerSample, P.BitsPerSample);
        // The picture as decoded had an alpha channel (a TIFF, PSD, TGA or
        // icon with one), whatever the bitmap keeps of it.
        Facts.Alpha = Facts.Alpha || Bitmap.LoadFacts.Alpha;
        return true;
    } catch (...) {
        return false;
    }
}

// Facts get the RAW output size as the full size.
bool LoadRawOrTiffPicture(TBitmap &Bitmap, const QString &FileName, int Scale, TLoadFacts &Facts)
{
    try {
        int W = 0, H = 0;
        if (!LoadRawToBitmap(Bitmap, FileName, Scale, W, H))
            return false;
        Facts.FullWidth = W;
        Facts.FullHeight = H;
        return true;
    } catch (...) {
        return false;
    }
}

// The target becomes 24-bit at the graphic's size with the graphic drawn at
// the top left over white (transparent pixels show white, as GIF frames do).
void AssignPictureToBitmap(TBitmap &Bitmap, TGraphic &Graphic)
{
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Graphic.Width(), Graphic.Height());
    for (int y = 0; y < Bitmap.Height(); ++y)
        std::fill_n(Bitmap.ScanLine(y), size_t(Bitmap.Width()) * 3, uint8_t(255));
    try {
        Bitmap.Canvas().Draw(0, 0, Graphic);
    } catch (...) {
    }
}

// Frame on white; pixels of TransparentColor (none when negative) stay white.
void DrawGifFrameOnWhite(TBitmap &Target, const TBitmap &Frame, bool Transparent, TColor TransparentColor)
{
    if (!Transparent) {
        Target.Assign(Frame);
        return;
    }
    TBitmap Source;
    Source.Assign(Frame);
    Source.SetPixelFormat(pf24bit);
    const int W = Source.Width(), H = Source.Height();
    Target.Assign(nullptr);
    Target.SetPixelFormat(pf24bit);
    Target.SetSize(W, H);
    const uint8_t KB = uint8_t(GetBValue(TransparentColor)), KG = uint8_t(GetGValue(TransparentColor)),
                  KR = uint8_t(GetRValue(TransparentColor));
    for (int y = 0; y < H; ++y) {
        const uint8_t *s = Source.ScanLine(y);
        uint8_t *d = Target.ScanLine(y);
        for (int x = 0; x < W; ++x, s += 3, d += 3) {
            if (TransparentColor >= 0 && s[0] == KB && s[1] == KG && s[2] == KR) {
                d[0] = d[1] = d[2] = 255;
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
}

// A transparent frame shows its transparent colour somewhere: a pixel of its
// index, or screen the frame leaves uncovered.
bool GifFrameShowsClear(TGIFSubImage &Frame, const TGIFGraphicControlExtension &Control, int ScreenWidth,
                        int ScreenHeight)
{
    const int W = Frame.FrameWidth(), H = Frame.FrameHeight();
    if (Frame.FrameLeft() > 0 || Frame.FrameTop() > 0 || W < ScreenWidth || H < ScreenHeight)
        return true;
    const uint8_t *Data = Frame.IndexData();
    if (!Data)
        return true;
    const size_t Count = size_t(W) * size_t(H);
    return std::find(Data, Data + Count, Control.TransparentIndex()) != Data + Count;
}

// KeepAlpha: a picture with an alpha channel (an SGI with four channels)
// comes as pf32bit with straight alpha, its transparent pixels white.
bool LoadThroughPictureClass(TBitmap &Bitmap, const QString &FileName, int FrameIndex, TLoadFacts &Facts,
                             bool KeepAlpha)
{
    try {
        TPicture Picture;
        Picture.LoadFromFile(FileName);
        TGraphic *Graphic = Picture.Graphic();
        if (!Graphic)
            return false;
        Facts.Incomplete = Facts.Incomplete || Graphic->LoadFacts.Incomplete;
        auto *Gif = dynamic_cast<TGifPicture *>(Graphic);
        if (!Gif) {
            const auto *Pixels = dynamic_cast<const TBitmap *>(Graphic);
            if (Pixels && Pixels->PixelFormat() == pf32bit && Pixels->AlphaFormat() != afIgnored) {
                Facts.Alpha = true;
                if (KeepAlpha) {
                    Bitmap.Assign(*Pixels);
                    Bitmap.SetAlphaFormat(afDefined);
                    WhitenTransparentPixels(Bitmap);
                    return true;
                }
            }
            AssignPictureToBitmap(Bitmap, *Graphic);
            return true;
        }
        const int Frames = Gif->Frames().ItemCount();
        Facts.FrameCount = Frames; // read from the file's content already
        if (FrameIndex < 0 || FrameIndex >= Frames)
            return false;
        TGIFSubImage *Frame = Gif->FrameAt(FrameIndex);
        TGIFGraphicControlExtension *Control = Frame->ControlBlock();
        Facts.Keyed = Control && Frame->IsTransparent() &&
                      GifFrameShowsClear(*Frame, *Control, Graphic->Width(), Graphic->Height());
        Facts.TransparentColor = Facts.Keyed ? Control->TransparentRGB() : clNone;
        if (Frames < 2) {
            AssignPictureToBitmap(Bitmap, *Graphic);
            return true;
        }
        TBitmap *Rendered = Frame->RenderBitmap();
        if (!Rendered)
            return false;
        DrawGifFrameOnWhite(Bitmap, *Rendered, Facts.Keyed, Facts.Keyed ? Facts.TransparentColor : TColor(-1));
        return true;
    } catch (...) {
        return false;
    }
}

// The rows go straight into the bitmap (over white, key colour white), shrunk as they come
// when a box is given; an interlaced picture's passes likewise. Width and Height get the
// picture's own size. False on failure or when Cancel became set.
bool LoadThroughPng(TBitmap &Bitmap, const QString &FileName, TLoadFacts &Facts, int BoxWidth = 0, int BoxHeight = 0,
                    const std::atomic<bool> *Cancel = nullptr, int *Width = nullptr, int *Height = nullptr)
{
    try {
        TPngPicture Png;
        if (!Cancel)
            Cancel = LoadCancel;
        try {
            TWideFileStream Stream(FileName, ReadDenyNone);
            if (!Png.LoadToBitmap(Stream, Bitmap, BoxWidth, BoxHeight, Cancel))
                return false;
            Facts.Incomplete = Facts.Incomplete || Png.LoadFacts.Incomplete || Bitmap.LoadFacts.Incomplete;
            Facts.FrameCount = 1;
            NotePngContent(FileName, Facts);
            if (Width)
                *Width = Png.Width(), *Height = Png.Height();
            return true;
        } catch (const EPNGUnknownInterlace &) {
            if (!Png.HasHeaderChunk() || Png.InterlaceMethod() == 0)
                return false;
        }
        Png.LoadFromFile(FileName);
        Facts.Incomplete = Facts.Incomplete || Png.LoadFacts.Incomplete;
        Facts.FrameCount = 1;
        if (Width)
            *Width = Png.Width(), *Height = Png.Height();
        Bitmap.Assign(Png);
        NotePngContent(FileName, Facts);
        // Key-coloured (bit-transparent) pixels show white, as GIF frames do.
        if (Bitmap.Transparent() && Bitmap.TransparentMode() == tmFixed) {
            Facts.Keyed = true;
            Facts.TransparentColor = Bitmap.TransparentColor();
            TBitmap Keyed;
            Keyed.Assign(Bitmap);
            DrawGifFrameOnWhite(Bitmap, Keyed, true, Bitmap.TransparentColor());
        }
        return true;
    } catch (...) {
        return false;
    }
}

// A JPEG's parameters, whatever the file's extension; true when they were read.
bool ReadJpegParams(TPixKitIO &IO, const QString &FileName)
{
    return IO.ReadParamsFromFileAs(FileName, fcJpeg);
}

// The turn a JPEG file's EXIF asks for on load; 0 when it holds none or cannot be read.
int ExifLoadTurnOfFile(const QString &FileName)
{
    try {
        TPixKitIO IO;
        return ReadJpegParams(IO, FileName) ? ExifLoadTurn(IO.Params()) : 0;
    } catch (...) {
        return 0;
    }
}

quint32 PngBE32(const QByteArray &Bytes, int At)
{
    return (quint32(uint8_t(Bytes[At])) << 24) | (quint32(uint8_t(Bytes[At + 1])) << 16) |
           (quint32(uint8_t(Bytes[At + 2])) << 8) | quint32(uint8_t(Bytes[At + 3]));
}

// What one read of a PNG's first chunks tells.
struct TPngHead {
    bool Png = false; // the signature and an IHDR chunk
    quint32 Width = 0, Height = 0;
    int BitDepth = 0;
    bool Transparent = false; // only when asked for
    bool Alpha = false;       // an alpha channel (a colour type with one), only when asked for
};

// The signature and IHDR read from F; with WithTransparency also whether its
// colour type has alpha or a tRNS chunk comes before the first IDAT. RanOut
// is set when F ended before the walk over the chunks did.
QByteArray ReadStreamBytes(TStream &F, int Count)
{
    QByteArray Bytes(Count, Qt::Uninitialized);
    int64_t Got = 0;
    while (Got < Count) {
        const int64_t Step = F.Read(Bytes.data() + Got, Count - Got);
        if (Step <= 0)
            break;
        Got += Step;
    }
    Bytes.resize(int(Got));
    return Bytes;
}

TPngHead ParsePngHead(TStream &F, bool WithTransparency, bool &RanOut)
{
    TPngHead Head;
    RanOut = false;
    const QByteArray Bytes = ReadStreamBytes(F, WithTransparency ? 33 : 24);
    if (Bytes.size() < 24 || !Bytes.startsWith("\x89PNG\r\n\x1a\n") || Bytes.mid(12, 4) != "IHDR")
        return Head;
    Head.Png = true;
    Head.Width = PngBE32(Bytes, 16);
    Head.Height = PngBE32(Bytes, 20);
    if (!WithTransparency || Bytes.size() < 33)
        return Head;
    Head.BitDepth = uint8_t(Bytes[24]);
    const int ColorType = uint8_t(Bytes[25]);
    if (ColorType == 4 || ColorType == 6) {
        Head.Transparent = Head.Alpha = true;
        return Head;
    }
    for (int Chunks = 0; Chunks < 1000; ++Chunks) {
        const QByteArray Chunk = ReadStreamBytes(F, 8);
        if (Chunk.size() < 8) {
            RanOut = true;
            break;
        }
        const QByteArray Type = Chunk.mid(4, 4);
        if (Type == "tRNS") {
            Head.Transparent = true;
            break;
        }
        if (Type == "IDAT" || Type == "IEND")
            break;
        const int64_t Next = F.GetPosition() + int64_t(PngBE32(Chunk, 0)) + 4;
        if (Next >= F.GetSize()) {
            RanOut = true;
            break;
        }
        if (F.Seek(Next, TSeekOrigin::soBeginning) != Next)
            break;
    }
    return Head;
}

// ParsePngHead of FileName: from the kept head where it holds what is read.
TPngHead ReadPngHead(const QString &FileName, bool WithTransparency)
{
    bool RanOut = false;
    THeadScope Scope(FileName);
    const TFileHead *Kept = KeptHead(FileName);
    {
        TCustomMemoryStream Buffer(Kept->Bytes.constData(), Kept->Bytes.size());
        const TPngHead Head = ParsePngHead(Buffer, WithTransparency, RanOut);
        if (!RanOut || Kept->Whole)
            return Head;
    }
    try {
        TWideFileStream F(FileName, ReadDenyNone);
        return ParsePngHead(F, WithTransparency, RanOut);
    } catch (...) {
        return TPngHead();
    }
}

void NotePngContent(const QString &FileName, TLoadFacts &Facts)
{
    const TPngHead Head = ReadPngHead(FileName, true);
    if (!Head.Png)
        return;
    Facts.Alpha = Head.Alpha;
    Facts.Keyed = Facts.Keyed || (Head.Transparent && !Head.Alpha);
    if (Head.BitDepth > 8)
        Facts.BitsPerSample = Head.BitDepth;
}

// The head's size when a bitmap may be made of it.
bool PngHeadSize(const TPngHead &Head, int &Width, int &Height)
{
    if (Head.Width == 0 || Head.Height == 0 || Head.Width > 0x7FFFFFFFu || Head.Height > 0x7FFFFFFFu)
        return false;
    Width = int(Head.Width);
    Height = int(Head.Height);
    return true;
}

// Pixels of a W x H picture made at a scale (1 full .. 4 an eighth, rounded up).
int64_t ScaledPixels(int W, int H, int Scale)
{
    const int Shift = std::clamp(Scale, 1, 4) - 1;
    return ((int64_t(W) + (1 << Shift) - 1) >> Shift) * ((int64_t(H) + (1 << Shift) - 1) >> Shift);
}

// Facts get the header's size as shown (sides swapped by a quarter turn).
bool LoadJpegRoute(TBitmap &Bitmap, const QString &FileName, int Scale, int FrameIndex, TLoadFacts &Facts)
{
    const int FastScale = std::max(Scale - 1, 0);
    int Result = IjlLoadJpegScaledSafe(Bitmap, FileName, FastScale, LoadCancel);
    // Too large at this scale: refused, never made smaller behind the caller's back.
    if (Result == -2 || LoadCancelled())
        return false;
    bool Ok = Result == 0;
    if (Ok) {
        Facts.Incomplete = Facts.Incomplete || Bitmap.LoadFacts.Incomplete;
        Facts.FrameCount = 1; // decoded as a JPEG
    } else {
        Bitmap.Assign(nullptr);
        Ok = LoadWithImageLibrary(Bitmap, FileName, 3, Scale, FrameIndex, Facts);
    }
    if (!Ok)
        return Ok;
    // The turn and the header's size from one read of the parameters.
    int Turn = 0, HW = 0, HH = 0;
    try {
        TPixKitIO IO;
        if (ReadJpegParams(IO, FileName)) {
            Turn = ExifLoadTurn(IO.Params());
            HW = IO.Params().Width;
            HH = IO.Params().Height;
        }
    } catch (...) {
    }
    if ((HW <= 0 || HH <= 0) && !IjlGetJpegSize(FileName, HW, HH))
        HW = HH = 0;
    if (HW > 0 && HH > 0) {
        if (Turn == 6 || Turn == 8)
            std::swap(HW, HH);
        Facts.FullWidth = HW;
        Facts.FullHeight = HH;
    }
    try {
        switch (Turn) {
        case 3: Bitmap.SetPixelFormat(pf24bit); Rotate180Bitmap(Bitmap); break;
        case 6: Bitmap.SetPixelFormat(pf24bit); RotateRightBitmap(Bitmap); break;
        case 8: Bitmap.SetPixelFormat(pf24bit); RotateLeftBitmap(Bitmap); break;
        default: break;
        }
    } catch (...) {
        return false;
    }
    LastExifTurn = Turn;
    return Ok;
}

void ReadPictureSize(const TBitmap &Bitmap, int &Width, int &Height)
{
    Width = Bitmap.Width();
    Height = Bitmap.Height();
}

// The picture's full size from its file's header into Facts, and whether a
// bitmap may hold it: the check looks at the full size, whatever the scale a
// load asked for.
// A metafile without its renderer, or an archive without its reader, is
// refused with the component named.
void NoteMissingComponent(const QString &FileName, TLoadFacts &Facts)
{
    const bool Archive = FileTypeCodeOf(FileName) == 29;
    // A device, pipe or socket under the name is named as such, whatever its name says.
    THeadScope Scope(FileName);
    const std::shared_ptr<const TFileSource> Source = HeldFileSource(FileName);
    if (Source->Handle() < 0) {
        if (Source->Error() == ENotRegularFile)
            Facts.Refusal = (Archive ? QStringLiteral("无法读取压缩包：") : QStringLiteral("无法读取图片：")) +
                            FileErrorText(ENotRegularFile);
        else if (Archive)
            Facts.Refusal = ArchiveLibraryMissing();
        return;
    }
    // An archive's pictures are read through the archive library.
    if (Archive) {
        Facts.Refusal = ArchiveLibraryMissing();
        return;
    }
    // A file of no bytes is said to be empty, not damaged.
    int64_t Size = 0, Modified = 0;
    if (Source->Stat(Size, Modified) && Size == 0) {
        Facts.Refusal = QStringLiteral("无法读取图片：") + FileErrorText(EEmptyFile);
        return;
    }
    try {
        TWideFileStream Stream(FileName, ReadDenyNone);
        const int Format = FindStreamFormat(Stream);
        if (Format == fcWmf || Format == fcEmf)
            Facts.Refusal = MetafileLibraryMissing(Format == fcEmf);
    } catch (...) {
    }
}

void NoteFullSize(const QString &FileName, TLoadFacts &Facts)
{
    NoteMissingComponent(FileName, Facts);
    int W = 0, H = 0;
    if (!ReadHeaderSize(FileName, W, H) || W <= 0 || H <= 0)
        return;
    Facts.FullWidth = W;
    Facts.FullHeight = H;
    Facts.TooBig = ScaledPixels(W, H, 1) > PxMaxPixelCount;
}

// The facts of a picture loaded at its full size by a route of its own.
void NoteWholeLoad(TBitmap &Bitmap, const QString &FileName, bool Incomplete)
{
    TLoadFacts Facts;
    Facts.Incomplete = Incomplete;
    Facts.FrameCount = FrameCountByContent(FileName);
    Facts.FullWidth = Bitmap.Width();
    Facts.FullHeight = Bitmap.Height();
    Bitmap.LoadFacts = Facts;
}

} // namespace

QString PictureTooBigText(int Width, int Height)
{
    QLocale C(QLocale::C);
    C.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("图片太大（%1x%2，超过 %3 像素的上限）")
        .arg(Width)
        .arg(Height)
        .arg(C.toString(qlonglong(PxMaxPixelCount)));
}

QString PictureLoadFailureText(const TLoadFacts &Facts)
{
    if (!Facts.Refusal.isEmpty())
        return Facts.Refusal;
    return Facts.TooBig ? PictureTooBigText(Facts.FullWidth, Facts.FullHeight)
                        : QStringLiteral("无法读取图片文件");
}

QString PictureSizeRefusal(const QString &FileName)
{
    THeadScope Head(FileName);
    TLoadFacts Facts;
    NoteFullSize(FileName, Facts);
    if (!Facts.Refusal.isEmpty())
        return Facts.Refusal;
    return Facts.TooBig ? PictureTooBigText(Facts.FullWidth, Facts.FullHeight) : QString();
}

bool ReadHeaderSize(const QString &FileName, int &Width, int &Height)
{
    THeadScope Head(FileName);
    Width = Height = 0;
    const int Code = LoadRouteCode(FileName);
    if (Code == 3)
        return IjlGetJpegSize(FileName, Width, Height) && Width > 0 && Height > 0;
    if (Code == 0 || Code == 28 || Code == 29)
        return false;
    const TPngHead Png = ReadPngHead(FileName, false);
    if (Png.Png)
        return PngHeadSize(Png, Width, Height);
    try {
        TPixKitIO IO;
        IO.ReadParamsFromFile(FileName);
        const TIOParamsVals &P = IO.Params();
        if (P.FileType == 0 || P.Width <= 0 || P.Height <= 0)
            return false;
        Width = P.Width;
        Height = P.Height;
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// LoadPictureFrame; with KeepAlpha a picture class's alpha channel stays
// (pf32bit, straight alpha, transparent pixels white).
bool LoadFrame(TBitmap &Bitmap, const QString &FileName, int &FrameIndex, int &FrameCount, int Scale,
               bool KeepAlpha)
{
    THeadScope Head(FileName);
    LastExifTurn = 0;
    const int Code = LoadRouteCode(FileName);
    TLoadFacts Facts;
    bool Ok = false, AlphaKept = false;
    try {
        Bitmap.Assign(nullptr);
        switch (Code) {
        case 13: case 14: case 15: case 16:
            Ok = LoadRawOrTiffPicture(Bitmap, FileName, Scale, Facts);
            break;
        case 7:
            Ok = LoadRawOrTiffPicture(Bitmap, FileName, Scale, Facts);
            if (!Ok) {
                Facts.FullWidth = Facts.FullHeight = 0;
                Bitmap.Assign(nullptr);
                Ok = LoadWithImageLibrary(Bitmap, FileName, Code, Scale, FrameIndex, Facts);
            }
            break;
        case 3:
            Ok = LoadJpegRoute(Bitmap, FileName, Scale, FrameIndex, Facts);
            break;
        case 4:
            Ok = LoadThroughPng(Bitmap, FileName, Facts);
            if (!Ok && !LoadCancelled()) {
                Bitmap.Assign(nullptr);
                Ok = LoadWithImageLibrary(Bitmap, FileName, Code, Scale, FrameIndex, Facts);
            }
            break;
        case 2: case 10: case 17: case 18: case 19: case 20: case 22: case 23: case 24: case 25: case 27:
            Ok = LoadThroughPictureClass(Bitmap, FileName, FrameIndex, Facts, KeepAlpha);
            AlphaKept = Ok && KeepAlpha && Bitmap.PixelFormat() == pf32bit && Bitmap.AlphaFormat() == afDefined;
            if (!Ok) {
                Bitmap.Assign(nullptr);
                Ok = LoadWithImageLibrary(Bitmap, FileName, Code, Scale, FrameIndex, Facts);
            }
            break;
        case 1: case 5: case 6: case 8: case 9: case 11: case 12: case 21: case 26:
            Ok = LoadWithImageLibrary(Bitmap, FileName, Code, Scale, FrameIndex, Facts);
            break;
        default:
            break;
        }
        if (Ok && HasPicture(Bitmap)) {
            // A reader that marks the bitmap it fills (the fast JPEG path, RAW).
            Facts.Incomplete = Facts.Incomplete || Bitmap.LoadFacts.Incomplete;
            if (!AlphaKept) {
                BlendOverWhite(Bitmap);
                Bitmap.SetPixelFormat(pf24bit);
            }
            if (Facts.FullWidth == 0) {
                Facts.FullWidth = Bitmap.Width();
                Facts.FullHeight = Bitmap.Height();
            }
            // Counted by content where the route did not read the count already.
            if (IsRawCode(Code))
                Facts.FrameCount = 1;
            else if (Facts.FrameCount < 1)
                Facts.FrameCount = FrameCountByContent(FileName);
            FrameCount = Facts.FrameCount;
            Facts.Reduced = Facts.FullWidth > Bitmap.Width() || Facts.FullHeight > Bitmap.Height();
            Facts.TooBig = ScaledPixels(Facts.FullWidth, Facts.FullHeight, 1) > PxMaxPixelCount;
            Bitmap.LoadFacts = Facts;
            return true;
        }
    } catch (...) {
    }
    FrameCount = 0;
    Bitmap.Assign(nullptr);
    Facts = TLoadFacts();
    NoteFullSize(FileName, Facts);
    Bitmap.LoadFacts = Facts;
    return false;
}

} // namespace

bool LoadPictureFrame(TBitmap &Bitmap, const QString &FileName, int &FrameIndex, int &FrameCount, int Scale)
{
    return LoadFrame(Bitmap, FileName, FrameIndex, FrameCount, Scale, false);
}

bool LoadPictureFile(TBitmap &Bitmap, const QString &FileName, int Scale)
{
    int Index = 0, Count = 1;
    return LoadPictureFrame(Bitmap, FileName, Index, Count, Scale);
}

bool LoadPictureFileCancellable(TBitmap &Bitmap, const QString &FileName, const std::atomic<bool> &Cancel,
                                bool KeepAlpha)
{
    struct TScope {
        const std::atomic<bool> *Saved = LoadCancel;
        ~TScope() { LoadCancel = Saved; }
    } Scope;
    LoadCancel = &Cancel;
    int Index = 0, Count = 1;
    const bool Ok = (KeepAlpha ? LoadPictureFrameKeepAlpha(Bitmap, FileName, Index, Count, 1)
                               : LoadPictureFile(Bitmap, FileName, 1)) &&
                    !Cancel;
    if (!Ok && Cancel)
        Bitmap.Assign(nullptr);
    return Ok;
}

bool LoadPngForBox(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &Width, int &Height,
                   const std::atomic<bool> *Cancel)
{
    THeadScope Head(FileName);
    Width = Height = 0;
    Bitmap.Assign(nullptr);
    TLoadFacts Facts;
    if (LoadThroughPng(Bitmap, FileName, Facts, BoxWidth, BoxHeight, Cancel, &Width, &Height) && HasPicture(Bitmap)) {
        Facts.FrameCount = 1;
        Facts.FullWidth = Width;
        Facts.FullHeight = Height;
        Facts.Reduced = Width > Bitmap.Width() || Height > Bitmap.Height();
        Facts.TooBig = ScaledPixels(Width, Height, 1) > PxMaxPixelCount;
        Bitmap.LoadFacts = Facts;
        return true;
    }
    Bitmap.Assign(nullptr);
    return false;
}

int JpegScaleForBox(int Width, int Height, int BoxWidth, int BoxHeight)
{
    // A box side of 0 or less sets no bound on that side.
    const int dw = BoxWidth > 0 ? Width / BoxWidth : 0;
    const int dh = BoxHeight > 0 ? Height / BoxHeight : 0;
    const int d = std::max(dw, dh);
    if (d < 2)
        return 1;
    if (d < 4)
        return 2;
    if (d < 8)
        return 3;
    return 4;
}

bool LoadPictureForBox(const QString &FileName, TBitmap &Bitmap, int BoxWidth, int BoxHeight)
{
    THeadScope Head(FileName);
    int Scale = 1;
    if (LoadRouteCode(FileName) == 3) {
        int W = 0, H = 0;
        if (IjlGetJpegSize(FileName, W, H))
            Scale = JpegScaleForBox(W, H, BoxWidth, BoxHeight);
    }
    return LoadPictureFile(Bitmap, FileName, Scale);
}

namespace {

// After a full load refused for its size: a PNG reduced for the box while it is
// decoded (its facts say TooBig); false, the refusal's facts and size kept, when
// no reduced decode reads the file.
bool LoadRefusedPngForBox(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &Width,
                          int &Height)
{
    const TLoadFacts Refused = Bitmap.LoadFacts;
    if (!Refused.TooBig)
        return false;
    if (LoadPngForBox(Bitmap, FileName, BoxWidth, BoxHeight, Width, Height))
        return true;
    Bitmap.LoadFacts = Refused;
    Width = Refused.FullWidth;
    Height = Refused.FullHeight;
    return false;
}

} // namespace

bool LoadPictureForBoxEx(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &Width,
                         int &Height)
{
    THeadScope Head(FileName);
    if (LoadRouteCode(FileName) == 3) {
        if (!IjlGetJpegSize(FileName, Width, Height))
            return false;
        const bool Ok = LoadPictureFile(Bitmap, FileName, JpegScaleForBox(Width, Height, BoxWidth, BoxHeight));
        // The full size as shown: a quarter turn swaps the header's sides.
        if (Ok && (LastExifTurn == 6 || LastExifTurn == 8))
            std::swap(Width, Height);
        return Ok;
    }
    const bool Ok = LoadPictureFile(Bitmap, FileName, 1);
    ReadPictureSize(Bitmap, Width, Height);
    return Ok || LoadRefusedPngForBox(Bitmap, FileName, BoxWidth, BoxHeight, Width, Height);
}

QRect FitSizeRect(int Width, int Height, int BoxWidth, int BoxHeight)
{
    if (Width <= 0 || Height <= 0)
        return QRect();
    int W = Width, H = Height;
    if (Width > BoxWidth || Height > BoxHeight) {
        W = int(std::lround(double(Width) * BoxHeight / Height));
        H = BoxHeight;
        if (W > BoxWidth) {
            W = BoxWidth;
            H = int(std::lround(double(Height) * BoxWidth / Width));
        }
    }
    return QRect(0, 0, std::max(W, 2), std::max(H, 2));
}

bool LoadExifThumbnail(TBitmap &Bitmap, const QString &FileName, int &Width, int &Height)
{
    THeadScope Head(FileName);
    try {
        TPixKitIO IO;
        ReadJpegParams(IO, FileName);
        TIOParamsVals &P = IO.Params();
        Width = P.Width;
        Height = P.Height;
        const TPxBitmap *Thumb = P.ExifThumbnail();
        if (P.FileType == 0 || !P.ExifHasData || P.ExifPixelXDimension != P.Width ||
            P.ExifPixelYDimension != P.Height || !Thumb || Thumb->Width() <= 0 || Thumb->Height() <= 0 ||
            !ExifThumbnailTurnedAsShown(P))
            return false;
        const bool Sideways = P.ExifOrientation == 6 || P.ExifOrientation == 8;
        const bool StoredWide = Width > Height;
        if (Sideways)
            std::swap(Width, Height);
        const int TW = Thumb->Width(), TH = Thumb->Height();
        const bool ThumbUpright = Sideways ? TH > TW : TW > TH;
        if (ThumbUpright != StoredWide || Width <= 0 || Height <= 0)
            return false;

        TBitmap Scratch;
        Thumb->CopyToTBitmap(Scratch);
        Scratch.SetPixelFormat(pf24bit);
        const bool Stretch = QString::fromLatin1(P.ExifModel.c_str()).toUpper().contains(QLatin1String("HC96E"));
        const QRect R = FitSizeRect(Width, Height, TW, TH);
        Bitmap.Assign(nullptr);
        if (Stretch) {
            SmoothResize(Bitmap, Scratch, R.width(), R.height(), 1);
        } else if (int64_t(TW) * 1024 / TH == int64_t(Width) * 1024 / Height) {
            Bitmap.Assign(Scratch);
        } else {
            const int CW = R.width() - 2, CH = R.height() - 3;
            if (CW <= 0 || CH <= 0)
                return false;
            if (CW == TW && CH == TH) {
                Bitmap.Assign(Scratch);
            } else {
                const int Left = int(std::floor((TW - R.width() + 2) / 2.0 + 0.01 + 0.5));
                const int Top = int(std::floor((TH - R.height() + 3) / 2.0 + 0.01 + 0.5));
                ZyCopyBitmapRect(Scratch, QRect(Left, Top, CW, CH), Bitmap);
            }
        }
        Bitmap.SetPixelFormat(pf24bit);
        if (!HasPicture(Bitmap))
            return false;
        // It reads no picture data: whether the picture is whole is not known.
        TLoadFacts Facts;
        Facts.FrameCount = 1;
        Facts.FullWidth = Width;
        Facts.FullHeight = Height;
        Facts.Reduced = true;
        Facts.TooBig = ScaledPixels(Width, Height, 1) > PxMaxPixelCount;
        Bitmap.LoadFacts = Facts;
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadThumbnailPicture(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &FrameIndex,
                          int &FrameCount, int &Width, int &Height)
{
    THeadScope Head(FileName);
    const int Code = LoadRouteCode(FileName);
    if (Code == 3) {
        if (BoxWidth <= 160 && BoxHeight <= 160 && LoadExifThumbnail(Bitmap, FileName, Width, Height)) {
            FrameCount = 1;
            return true;
        }
        int Scale = 1;
        if (IjlGetJpegSize(FileName, Width, Height))
            Scale = JpegScaleForBox(Width, Height, BoxWidth, BoxHeight);
        return LoadPictureFrame(Bitmap, FileName, FrameIndex, FrameCount, Scale);
    }
    if (Code == 7 || IsRawCode(Code)) {
        bool Ok = false;
        int PW = 0, PH = 0;
        try {
            Ok = LoadRawPreviewToBitmap(Bitmap, FileName, BoxWidth, BoxHeight, PW, PH) &&
                 (PW >= BoxWidth || PH >= BoxHeight) && HasPicture(Bitmap);
        } catch (...) {
            Ok = false;
        }
        if (Ok) {
            // A stored preview reads no picture data.
            Bitmap.SetPixelFormat(pf24bit);
            Width = PW;
            Height = PH;
            Bitmap.LoadFacts = TLoadFacts();
            Bitmap.LoadFacts.FrameCount = FrameCount = Code == 7 ? FrameCountByContent(FileName) : 1;
        } else {
            Ok = LoadPictureFrame(Bitmap, FileName, FrameIndex, FrameCount, 2);
            Width = Bitmap.LoadFacts.FullWidth;
            Height = Bitmap.LoadFacts.FullHeight;
        }
        int RW = 0, RH = 0;
        if (Ok && GetRawImageSize(FileName, RW, RH)) {
            if ((RW > RH) != (Bitmap.Width() > Bitmap.Height()))
                std::swap(RW, RH);
            if (int64_t(Width) * 10 < int64_t(RW) * 8) {
                Width = RW;
                Height = RH;
            }
        }
        if (Ok) {
            TLoadFacts &Facts = Bitmap.LoadFacts;
            Facts.FullWidth = std::max(Facts.FullWidth, Width);
            Facts.FullHeight = std::max(Facts.FullHeight, Height);
            Facts.Reduced = Facts.FullWidth > Bitmap.Width() || Facts.FullHeight > Bitmap.Height();
            Facts.TooBig = ScaledPixels(Facts.FullWidth, Facts.FullHeight, 1) > PxMaxPixelCount;
        }
        return Ok;
    }
    const bool Ok = LoadPictureFrame(Bitmap, FileName, FrameIndex, FrameCount, 1);
    ReadPictureSize(Bitmap, Width, Height);
    if (!Ok && LoadRefusedPngForBox(Bitmap, FileName, BoxWidth, BoxHeight, Width, Height)) {
        FrameCount = 1;
        return true;
    }
    return Ok;
}

bool LoadPictureWithAlpha(TBitmap &Bitmap, const QString &FileName)
{
    THeadScope Head(FileName);
    const int Code = FileTypeCodeOf(FileName);
    bool Ok = false;
    try {
        Bitmap.Assign(nullptr);
        bool Incomplete = false, Keyed = false;
        TColor Key = clNone;
        int Depth = 8;
        if (Code == 1) {
            Bitmap.LoadFromFile(FileName);
            Incomplete = Bitmap.LoadFacts.Incomplete;
            Keyed = Bitmap.Transparent();
            Key = Bitmap.TransparentColor();
            Ok = HasPicture(Bitmap);
        } else if (Code == 4 || Code == 21) {
            TPixKitIO IO;
            if (Code == 4)
                IO.ReadPngFile(FileName);
            else
                IO.ReadPsdFile(FileName);
            const TPxBitmap &Picture = *IO.PxBitmap();
            if (!IO.Aborting && !Picture.IsEmpty()) {
                // An alpha channel comes over as the fourth byte of pf32bit.
                Picture.CopyToTBitmap(Bitmap);
                if (Picture.HasAlphaChannel())
                    Bitmap.SetAlphaFormat(afDefined);
                else
                    Bitmap.SetPixelFormat(pf24bit);
                Ok = HasPicture(Bitmap);
                Incomplete = IO.Params().DataIncomplete;
                Depth = std::max(8, IO.Params().BitsPerSample);
            }
        } else {
            return LoadPictureFile(Bitmap, FileName, 1);
        }
        if (Ok && Bitmap.PixelFormat() != pf24bit && Bitmap.PixelFormat() != pf32bit)
            Bitmap.SetPixelFormat(pf24bit);
        if (Ok) {
            NoteWholeLoad(Bitmap, FileName, Incomplete);
            Bitmap.LoadFacts.Alpha = Bitmap.PixelFormat() == pf32bit;
            Bitmap.LoadFacts.Keyed = Keyed;
            Bitmap.LoadFacts.TransparentColor = Keyed ? Key : clNone;
            Bitmap.LoadFacts.BitsPerSample = Depth;
        }
    } catch (...) {
        Ok = false;
    }
    return Ok;
}

bool PngHasTransparency(const QString &FileName)
{
    THeadScope Head(FileName);
    return ReadPngHead(FileName, true).Transparent;
}

bool ReadPngHeader(const QString &FileName, int &Width, int &Height, bool &Transparent)
{
    Width = Height = 0;
    const TPngHead Png = ReadPngHead(FileName, true);
    Transparent = Png.Transparent;
    return Png.Png && PngHeadSize(Png, Width, Height);
}

bool FileHasDeepSamples(const QString &FileName)
{
    THeadScope Head(FileName);
    try {
        TPixKitIO IO;
        IO.ReadParamsFromFile(FileName);
        const TIOParamsVals &P = IO.Params();
        return P.FileType != 0 && P.BitsPerSample > 8;
    } catch (...) {
        return false;
    }
}

namespace {

// A cheap look at the file: may it hold an alpha channel?
bool MayHoldAlpha(const QString &FileName, int Code)
{
    if (Code == 4)
        return PngHasTransparency(FileName);
    if (Code == 26)
        return true; // icons are small: the read itself tells
    try {
        TPixKitIO IO;
        IO.ReadParamsFromFile(FileName);
        const TIOParamsVals &P = IO.Params();
        return P.FileType != 0 && (P.SamplesPerPixel == 2 || P.SamplesPerPixel >= 4);
    } catch (...) {
        return false;
    }
}

// A PNG with an alpha channel read whole by the picture class, as ReadFrameWithAlpha
// reads it through the codec (which reads every other PNG, and any whose data ends early).
bool LoadPngKeepingAlpha(TBitmap &Bitmap, const QString &FileName, int &FrameCount)
{
    try {
        TPngPicture Png;
        TWideFileStream Stream(FileName, ReadDenyNone);
        if (!Png.LoadToAlphaBitmap(Stream, Bitmap, LoadCancel))
            return false;
        NoteWholeLoad(Bitmap, FileName, false);
        Bitmap.LoadFacts.Alpha = true;
        FrameCount = Bitmap.LoadFacts.FrameCount;
        return true;
    } catch (...) {
        Bitmap.Assign(nullptr);
        return false;
    }
}

// Frame FrameIndex through the codec dispatcher, kept only when it has an
// alpha channel.
bool ReadFrameWithAlpha(TBitmap &Bitmap, const QString &FileName, int FrameIndex, int &FrameCount)
{
    try {
        TPixKitIO IO;
        TIOParamsVals &P = IO.Params();
        P.SetImageIndexAll(FrameIndex);
        P.BmpHandleAlpha = true;
        {
            TWideFileStream Stream(FileName, ReadDenyNone);
            IO.LoadFromStream(Stream);
        }
        const TPxBitmap &Picture = *IO.PxBitmap();
        if (IO.Aborting || Picture.IsEmpty() || !Picture.HasAlphaChannel())
            return false;
        Picture.CopyToTBitmap(Bitmap);
        if (Bitmap.PixelFormat() != pf32bit || !HasPicture(Bitmap))
            return false;
        Bitmap.SetAlphaFormat(afDefined);
        // A picture flattened later shows white where it was transparent, as
        // the 24-bit load does.
        WhitenTransparentPixels(Bitmap);
        NoteWholeLoad(Bitmap, FileName, P.DataIncomplete);
        Bitmap.LoadFacts.Alpha = true;
        if ((P.FileType == fcTiff || P.FileType == fcPnm || P.FileType == fcPsd || P.FileType == fcJp2 ||
             P.FileType == fcJ2k) &&
            P.BitsPerSample > 8)
            Bitmap.LoadFacts.BitsPerSample = P.BitsPerSample;
        FrameCount = Bitmap.LoadFacts.FrameCount;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

namespace {

// The file's bytes begin a GIF.
bool IsGifContent(const QString &FileName)
{
    return FileHeadBytes(FileName, 4) == "GIF8";
}

// Frame 0 of a GIF loaded by LoadPictureFrame (Bitmap, its facts) with the
// pixels of the frame's transparent colour as alpha 0: pf32bit, straight
// alpha, transparent pixels white. The bitmap stays as it is when no pixel is
// transparent; the key is then no part of the picture and the facts drop it.
void KeepGifTransparency(TBitmap &Bitmap, const QString &FileName)
{
    TLoadFacts Facts = Bitmap.LoadFacts;
    if (Facts.Incomplete)
        return;
    // The codec reads the transparent index itself as alpha (none when no
    // pixel is transparent), so an opaque pixel of the same colour stays opaque.
    try {
        TPixKitIO IO;
        IO.Params().SetImageIndexAll(0);
        {
            TWideFileStream Stream(FileName, ReadDenyNone);
            IO.LoadFromStream(Stream);
        }
        const TPxBitmap &Picture = *IO.PxBitmap();
        if (IO.Aborting || Picture.IsEmpty())
            return;
        if (!Picture.HasAlphaChannel()) {
            Bitmap.LoadFacts.Keyed = false;
            Bitmap.LoadFacts.TransparentColor = clNone;
            return;
        }
        TBitmap Frame;
        Picture.CopyToTBitmap(Frame);
        if (Frame.PixelFormat() != pf32bit)
            return;
        Facts.Keyed = true;
        const int W = Bitmap.Width(), H = Bitmap.Height();
        // A frame smaller than the screen sits at its place; the rest of the
        // screen is transparent.
        const int X = Frame.Width() == W && Frame.Height() == H ? 0 : IO.Params().GifXPos;
        const int Y = Frame.Width() == W && Frame.Height() == H ? 0 : IO.Params().GifYPos;
        if (X < 0 || Y < 0 || X + Frame.Width() > W || Y + Frame.Height() > H)
            return;
        TBitmap Screen;
        Screen.SetPixelFormat(pf32bit);
        Screen.SetSize(W, H);
        for (int y = 0; y < H; ++y)
            std::fill_n(Screen.ScanLine(y), size_t(W) * 4, uint8_t(0));
        for (int y = 0; y < Frame.Height(); ++y)
            std::memcpy(Screen.ScanLine(Y + y) + size_t(X) * 4, Frame.ScanLine(y), size_t(Frame.Width()) * 4);
        Screen.SetAlphaFormat(afDefined);
        WhitenTransparentPixels(Screen);
        Bitmap.Assign(Screen);
        Bitmap.LoadFacts = Facts;
        Bitmap.LoadFacts.Incomplete = Facts.Incomplete || IO.Params().DataIncomplete;
    } catch (...) {
    }
}

} // namespace

bool LoadPictureFrameKeepAlpha(TBitmap &Bitmap, const QString &FileName, int &FrameIndex, int &FrameCount,
                               int Scale)
{
    THeadScope Head(FileName);
    // A PNG by its bytes, whatever its name.
    const int Named = LoadRouteCode(FileName);
    const int Code = Named != 4 && ReadPngHead(FileName, false).Png ? 4 : Named;
    const bool AlphaType = Code == 1 || Code == 4 || Code == 5 || Code == 7 || Code == 21 || Code == 26;
    bool Ok = false;
    if (AlphaType && Scale <= 1 && MayHoldAlpha(FileName, Code)) {
        // Read in place: what a failed read left is cleared by the load below.
        int Count = FrameCount;
        if ((Code == 4 && FrameIndex == 0 && LoadPngKeepingAlpha(Bitmap, FileName, Count)) ||
            (!LoadCancelled() && ReadFrameWithAlpha(Bitmap, FileName, FrameIndex, Count))) {
            FrameCount = Count;
            Bitmap.LoadFacts.Alpha = true;
            if (Code == 4)
                NotePngContent(FileName, Bitmap.LoadFacts);
            Ok = true;
        }
    }
    if (!Ok) {
        Ok = LoadFrame(Bitmap, FileName, FrameIndex, FrameCount, Scale, Scale <= 1);
        // A GIF's transparent ground, whatever the file's name says.
        if (Ok && FrameIndex == 0 && Scale <= 1 && IsGifContent(FileName))
            KeepGifTransparency(Bitmap, FileName);
    }
    return Ok;
}

bool FileHasTransparency(const QString &FileName)
{
    THeadScope Head(FileName);
    const int Code = FileTypeCodeOf(FileName);
    if (Code == 4)
        return PngHasTransparency(FileName);
    if (Code != 1 && Code != 5 && Code != 7 && Code != 21 && Code != 26)
        return false;
    TBitmap Picture;
    int Index = 0, Count = 1;
    return LoadPictureFrameKeepAlpha(Picture, FileName, Index, Count, 1) && Picture.PixelFormat() == pf32bit;
}

bool ReadGifScreenSize(const QString &FileName, int &Width, int &Height)
{
    const QByteArray Head = FileHeadBytes(FileName, 10);
    if (Head.size() < 10 || !Head.startsWith("GIF8"))
        return false;
    Width = uint8_t(Head[6]) | (uint8_t(Head[7]) << 8);
    Height = uint8_t(Head[8]) | (uint8_t(Head[9]) << 8);
    return Width > 0 && Height > 0;
}

int GetGifFrameCount(const QString &FileName)
{
    THeadScope Head(FileName);
    if (FileTypeCodeOf(FileName) != 2)
        return 0;
    try {
        TGifPicture Gif;
        Gif.LoadFromFile(FileName);
        return Gif.Frames().ItemCount();
    } catch (...) {
        return 0;
    }
}

QIODevice *OpenPictureDevice(const QString &FileName, QObject *Parent)
{
    auto *File = new QFile(Parent);
    int Handle = -1;
    if (const std::shared_ptr<const TFileSource> Held = HeldFileSource(FileName))
        Handle = Held->Duplicate();
    else
        Handle = OpenFileByMode(FileName, fmOpenRead | fmShareDenyNone);
    if (Handle >= 0 && !File->open(Handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        ::close(Handle);
    return File;
}

bool GetShownPictureDimensions(const QString &FileName, int &Width, int &Height)
{
    THeadScope Head(FileName);
    if (!GetPictureDimensions(FileName, Width, Height))
        return false;
    if (LoadRouteCode(FileName) == 3) {
        const int Turn = ExifLoadTurnOfFile(FileName);
        if (Turn == 6 || Turn == 8)
            std::swap(Width, Height);
    }
    return true;
}

bool GetPictureDimensions(const QString &FileName, int &Width, int &Height)
{
    THeadScope Head(FileName);
    const int Code = LoadRouteCode(FileName);
    if (Code == 3)
        return IjlGetJpegSize(FileName, Width, Height);
    if (Code == 28 || Code == 29)
        return false;
    TBitmap Scratch;
    if (!LoadPictureFile(Scratch, FileName, 1))
        return false;
    ReadPictureSize(Scratch, Width, Height);
    return true;
}

bool IsFourChannelJpeg(const QString &FileName)
{
    THeadScope Head(FileName);
    return IjlGetJpegColor(FileName) == jccFourChannel;
}

int GetJpegQuality(const QString &FileName)
{
    THeadScope Head(FileName);
    if (FileTypeCodeOf(FileName) != 3)
        return 90;
    try {
        TPixKitIO IO;
        IO.ReadParamsFromFile(FileName);
        return IO.Params().FileType != 0 ? IO.Params().JpegQuality : 90;
    } catch (...) {
        return 90;
    }
}

void GetPictureMetadata(const QString &FileName, TStringList &Lines, AnsiString &Summary)
{
    THeadScope Head(FileName);
    Lines.Clear();
    Summary.clear();
    const int Code = FileTypeCodeOf(FileName);
    try {
        if (Code == 3) {
            GetJpegExifInfo(FileName, Lines, Summary);
        } else if (Code == 4) {
            GetTiffExifInfo(FileName, Lines, Summary); // a PNG's eXIf chunk, read as a TIFF's fields
        } else if (Code == 7) {
            GetTiffExifInfo(FileName, Lines, Summary);
            if (Summary.empty())
                GetRawInfoText(FileName, Lines, Summary);
        } else if (IsRawCode(Code)) {
            GetRawInfoText(FileName, Lines, Summary);
        }
    } catch (...) {
    }
}

void GetPictureMetadata(const QString &FileName, QStringList &Lines, QString &Summary)
{
    THeadScope Head(FileName);
    Lines.clear();
    Summary.clear();
    const int Code = FileTypeCodeOf(FileName);
    const TExifRowWriter Add = [&Lines](const QString &Label, const QString &Value) {
        const QString Trimmed = Value.trimmed();
        if (!Trimmed.isEmpty())
            Lines << Label + u'=' + Trimmed;
    };
    const auto AddRaw = [&] {
        TStringList Raw;
        AnsiString Text;
        GetRawInfoText(FileName, Raw, Text);
        for (int i = 0; i < Raw.Count(); ++i)
            Lines << AnsiToWide(Raw[i]);
        Summary = AnsiToWide(Text);
    };
    try {
        if (Code == 3) {
            GetJpegExifInfo(FileName, Add, Summary);
        } else if (Code == 4) {
            GetTiffExifInfo(FileName, Add, Summary); // a PNG's eXIf chunk, read as a TIFF's fields
        } else if (Code == 7) {
            GetTiffExifInfo(FileName, Add, Summary);
            if (Summary.isEmpty())
                AddRaw();
        } else if (IsRawCode(Code)) {
            AddRaw();
        }
    } catch (...) {
    }
}

bool HasExifData(const QString &FileName)
{
    THeadScope Head(FileName);
    const int Code = FileTypeCodeOf(FileName);
    try {
        if (IsRawCode(Code))
            return IsRawFile(FileName);
        // Every type whose reader gives an EXIF block (JPEG, PNG's eXIf, TIFF ...)
        // or a TIFF's maker and model tags, which the EXIF panel shows.
        if (Code != 0) {
            TPixKitIO IO;
            IO.ReadParamsFromFile(FileName);
            const TIOParamsVals &P = IO.Params();
            return P.ExifHasData || !P.ExifMake.empty() || !P.ExifModel.empty();
        }
    } catch (...) {
    }
    return false;
}

bool IsViewerSaved(const AnsiString &ExifSoftware)
{
    return ExifSoftware.find("www.") != AnsiString::npos || ExifSoftware == "OvixQView";
}

bool ExifSizeAllowsTurn(int ExifWidth, int ExifHeight, int Width, int Height)
{
    return !ExifSizeSaysTurned(ExifWidth, ExifHeight, Width, Height);
}

bool ExifSizeSaysTurned(int ExifWidth, int ExifHeight, int Width, int Height)
{
    if (ExifWidth <= 0 || ExifHeight <= 0 || Width == Height)
        return false;
    // Only the shape counts: a program that scaled the photo left the old
    // size with the same shape; one that turned the pixels left it crosswise.
    return (ExifWidth > ExifHeight && Width < Height) || (ExifWidth < ExifHeight && Width > Height);
}

bool ExifThumbnailTurnedAsShown(const TIOParamsVals &P)
{
    const int Orientation = P.TiffOrientation;
    const int ThumbnailTurn = Orientation >= 2 && Orientation <= 8 ? Orientation : 0;
    return ThumbnailTurn == ExifLoadTurn(P);
}

int LoadRouteCode(const QString &FileName)
{
    const int Code = FileTypeCodeOf(FileName);
    if (Code == 0 || Code == 3 || Code == 28 || Code == 29)
        return Code;
    // A JPEG's start at the first byte.
    return FileHeadBytes(FileName, 3) == QByteArray("\xFF\xD8\xFF", 3) ? 3 : Code;
}

int ExifLoadTurn(const TIOParamsVals &P)
{
    if (!ExifRotate || !P.ExifHasData)
        return 0;
    const int Orientation = P.ExifOrientation;
    if (Orientation != 3 && Orientation != 6 && Orientation != 8)
        return 0;
    if (!ExifSizeAllowsTurn(P.ExifPixelXDimension, P.ExifPixelYDimension, P.Width, P.Height))
        return 0;
    if (IsViewerSaved(P.ExifSoftware))
        return 0; // written upright by the quick viewer's saver
    return Orientation;
}

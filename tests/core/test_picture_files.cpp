#include "test_picture_files.h"

#include "codecs/JPEG_IO.h"
#include "codecs/jpegcodec.h"
#include "codecs/pixkitio.h"
#include "codecs/tiffcodec.h"
#include "pictures/gif/GifPicture.h"
#include "platform/classes/Streams.h"

#include <QFile>
#include <zlib.h>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <memory>

namespace picturefiles {

namespace {

void Put16(QByteArray &B, int V)
{
    B.append(char(V & 0xFF));
    B.append(char((V >> 8) & 0xFF));
}
void Put32(QByteArray &B, uint32_t V)
{
    Put16(B, int(V & 0xFFFF));
    Put16(B, int(V >> 16));
}
void Put16BE(QByteArray &B, int V)
{
    B.append(char((V >> 8) & 0xFF));
    B.append(char(V & 0xFF));
}

bool SaveThroughDispatcher(const TBitmap &Bitmap, const QString &FileName, TPixKitIO &IO)
{
    IO.PxBitmap()->CopyFromTBitmap(Bitmap);
    IO.SaveToFile(FileName);
    return !IO.Aborting && QFileInfo(FileName).size() > 0;
}

// Uncompressed three-channel SGI: planes of rows, bottom row first.
QByteArray MakeSgi(const TBitmap &Source)
{
    TBitmap B;
    B.Assign(Source);
    B.SetPixelFormat(pf24bit);
    QByteArray F;
    Put16BE(F, 474);
    F.append(char(0)); // verbatim
    F.append(char(1)); // one byte per sample
    Put16BE(F, 3);
    Put16BE(F, B.Width());
    Put16BE(F, B.Height());
    Put16BE(F, 3);
    F.append(QByteArray("\0\0\0\0\0\0\0\xff", 8)); // minimum 0, maximum 255
    F.append(QByteArray(512 - F.size(), '\0'));
    for (int c = 2; c >= 0; --c) // red, green, blue
        for (int y = B.Height() - 1; y >= 0; --y)
            for (int x = 0; x < B.Width(); ++x)
                F.append(char(B.ScanLine(y)[x * 3 + c]));
    return F;
}

} // namespace

TColor BlockColor(int BlockX, int BlockY)
{
    static const TColor Colors[2][4] = {
        {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
        {RGB(0, 0, 0), RGB(255, 255, 0), RGB(102, 153, 204), RGB(51, 51, 51)},
    };
    return Colors[BlockY & 1][BlockX & 3];
}

void Blocks(TBitmap &Bitmap, int Width, int Height)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Width, Height);
    for (int y = 0; y < Height; ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            const TColor C = BlockColor(x * 4 / Width, y * 2 / Height);
            p[0] = uint8_t(GetBValue(C));
            p[1] = uint8_t(GetGValue(C));
            p[2] = uint8_t(GetRValue(C));
        }
    }
}

void AlphaRamp(TBitmap &Bitmap, TColor Colour, int AlphaStep, int AlphaBase)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf32bit);
    Bitmap.SetSize(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = Bitmap.ScanLine(y) + x * 4;
            p[0] = uint8_t(GetBValue(Colour));
            p[1] = uint8_t(GetGValue(Colour));
            p[2] = uint8_t(GetRValue(Colour));
            p[3] = uint8_t(AlphaStep * x + AlphaBase);
        }
    Bitmap.SetAlphaFormat(afDefined);
}

void WriteBytes(const QString &FileName, const QByteArray &Bytes)
{
    QFile F(FileName);
    if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        F.write(Bytes);
}

QByteArray ReadBytes(const QString &FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

bool WritePicture(const TBitmap &Bitmap, const QString &FileName)
{
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    TBitmap Copy;
    Copy.Assign(Bitmap);
    if (Ext == QLatin1String("jpg"))
        return IjlSaveBitmapToJpeg(Copy, FileName, 95, false);
    if (Ext == QLatin1String("sgi")) {
        WriteBytes(FileName, MakeSgi(Bitmap));
        return true;
    }
    if (Ext == QLatin1String("gif")) {
        TGifPicture Gif;
        Gif.Assign(Copy);
        return Gif.SaveToWideFile(FileName);
    }
    if (Ext == QLatin1String("wbm")) {
        TPixKitIO IO;
        IO.PxBitmap()->CopyFromTBitmap(Bitmap);
        TMemoryStream M;
        IO.SaveToStream(M, fcWbmp);
        M.SaveToFile(FileName);
        return !IO.Aborting;
    }
    TPixKitIO IO;
    return SaveThroughDispatcher(Bitmap, FileName, IO);
}

bool WriteJpegWithExif(const TBitmap &Bitmap, const QString &FileName, int Orientation, int ExifWidth,
                       int ExifHeight, int ThumbWidth, int ThumbHeight)
{
    TPixKitIO IO;
    TIOParamsVals &P = IO.Params();
    P.JpegQuality = 95;
    P.JpegChromaSubsampling = 2;
    P.ExifHasData = true;
    P.ExifMake = "Maker";
    P.ExifModel = "Model";
    P.SetOrientation(Orientation);
    P.ExifPixelXDimension = ExifWidth;
    P.ExifPixelYDimension = ExifHeight;
    IO.PxBitmap()->CopyFromTBitmap(Bitmap);
    if (ThumbWidth < 0) {
        P.MakeExifThumbnail();
    } else if (ThumbWidth > 0) {
        TBitmap T;
        Blocks(T, ThumbWidth, ThumbHeight);
        auto Thumb = std::make_unique<TPxBitmap>();
        Thumb->CopyFromTBitmap(T);
        P.SetExifThumbnail(std::move(Thumb));
    }
    IO.WriteJpegFile(FileName);
    return !IO.Aborting;
}

bool WriteCmykJpeg(const TBitmap &Bitmap, const QString &FileName)
{
    TPixKitIO IO;
    IO.Params().JpegQuality = 95;
    IO.Params().JpegColorSpace = jcsCMYK;
    IO.PxBitmap()->CopyFromTBitmap(Bitmap);
    IO.WriteJpegFile(FileName);
    return !IO.Aborting;
}

void WriteAnimatedGif(const QString &FileName, int Frames, int TransparentFrame, TColor Key)
{
    TGifPicture Gif;
    for (int k = 0; k < Frames; ++k) {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(4, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                uint8_t *p = B.ScanLine(y) + x * 3;
                TColor C = RGB(k * 51, k * 51, k * 51);
                if (k == TransparentFrame)
                    C = x < 2 ? Key : RGB(0, 0, 255);
                p[0] = uint8_t(GetBValue(C));
                p[1] = uint8_t(GetGValue(C));
                p[2] = uint8_t(GetRValue(C));
            }
        const int Index = Gif.AddFrame(B);
        if (k == TransparentFrame) {
            TGIFSubImage *Frame = Gif.FrameAt(Index);
            auto *Control = new TGIFGraphicControlExtension(Frame);
            Frame->ExtensionList().AppendItem(Control);
            Control->SetTransparentRGB(Key);
            Control->SetTransparencyFlag(true);
        }
    }
    Gif.SaveToWideFile(FileName);
}

QByteArray MakeCursor(int Images)
{
    QByteArray Head, Data;
    Put16(Head, 0);
    Put16(Head, 2);
    Put16(Head, Images);
    const int DataStart = 6 + 16 * Images;
    for (int k = 0; k < Images; ++k) {
        const int S = 8 + k % 3 * 8;
        const int RowBytes = (S + 31) / 32 * 4;
        QByteArray Image;
        Put32(Image, 40);
        Put32(Image, uint32_t(S));
        Put32(Image, uint32_t(S * 2));
        Put16(Image, 1);
        Put16(Image, 1);
        Put32(Image, 0);
        Put32(Image, uint32_t(RowBytes * S * 2));
        Put32(Image, 0);
        Put32(Image, 0);
        Put32(Image, 2);
        Put32(Image, 0);
        Put32(Image, 0x000000);
        Put32(Image, 0xFFFFFF);
        for (int y = 0; y < S; ++y) // image: stripes
            Image.append(QByteArray(RowBytes, y % 2 ? '\xff' : '\0'));
        Image.append(QByteArray(RowBytes * S, '\0')); // mask: all opaque
        Head.append(char(S));
        Head.append(char(S));
        Head.append(char(2));
        Head.append(char(0));
        Put16(Head, 1); // hot spot
        Put16(Head, 1);
        Put32(Head, uint32_t(Image.size()));
        Put32(Head, uint32_t(DataStart + Data.size()));
        Data.append(Image);
    }
    return Head + Data;
}

bool WriteIcon(const TBitmap &Bitmap, const QString &FileName, std::initializer_list<int> Sizes)
{
    TPixKitIO IO;
    TIOParamsVals &P = IO.Params();
    int k = 0;
    for (int S : Sizes) {
        P.IcoSizes[size_t(k)] = {S, S};
        P.IcoBitCount[size_t(k)] = 24;
        ++k;
    }
    return SaveThroughDispatcher(Bitmap, FileName, IO);
}

bool WriteMultiPage(const TBitmap &Bitmap, const QString &FileName, int Pages)
{
    const bool Tiff = QFileInfo(FileName).suffix().toLower().startsWith(QLatin1String("tif"));
    TPixKitIO IO;
    IO.PxBitmap()->CopyFromTBitmap(Bitmap);
    TMemoryStream M;
    for (int k = 0; k < Pages; ++k) {
        M.SetPosition(0);
        if (Tiff) {
            std::atomic<bool> Abort{false};
            TCodecProgress Progress;
            Progress.Aborting = &Abort;
            IO.Params().TiffImageIndex = k;
            TiffEncodeImage(M, k > 0, IO.PxBitmap(), Progress, IO.Params());
            if (Abort)
                return false;
        } else {
            IO.Params().DcxImageIndex = k;
            IO.SaveToStream(M, fcDcx);
            if (IO.Aborting)
                return false;
        }
    }
    M.SaveToFile(FileName);
    return true;
}

} // namespace picturefiles

namespace picturefiles {

bool WriteClaimedSize(const QString &FileName, int Width, int Height)
{
    const auto BE32 = [](QByteArray &To, quint32 V) {
        To.append(char(V >> 24)).append(char(V >> 16)).append(char(V >> 8)).append(char(V));
    };
    if (FileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QByteArray File("\x89PNG\r\n\x1a\n", 8);
        const auto Chunk = [&](const char *Name, const QByteArray &Data) {
            BE32(File, quint32(Data.size()));
            const QByteArray Body = QByteArray(Name, 4) + Data;
            File += Body;
            BE32(File, quint32(crc32(0, reinterpret_cast<const Bytef *>(Body.constData()), uInt(Body.size()))));
        };
        QByteArray Header;
        BE32(Header, quint32(Width));
        BE32(Header, quint32(Height));
        Header.append("\x08\x02\x00\x00\x00", 5);
        Chunk("IHDR", Header);
        // A few grey rows, then the data ends.
        QByteArray Rows;
        for (int y = 0; y < 4; ++y)
            Rows += QByteArray(1, '\0') + QByteArray(qsizetype(std::min(Width, 4096)) * 3, char(0x80));
        uLongf Size = compressBound(uLong(Rows.size()));
        QByteArray Packed(qsizetype(Size), Qt::Uninitialized);
        if (compress(reinterpret_cast<Bytef *>(Packed.data()), &Size, reinterpret_cast<const Bytef *>(Rows.constData()),
                     uLong(Rows.size())) != Z_OK)
            return false;
        Packed.resize(qsizetype(Size));
        Chunk("IDAT", Packed);
        Chunk("IEND", QByteArray());
        picturefiles::WriteBytes(FileName, File);
        return true;
    }
    TBitmap Small;
    picturefiles::Blocks(Small, 16, 16);
    if (!WritePicture(Small, FileName))
        return false;
    QByteArray Bytes = picturefiles::ReadBytes(FileName);
    const int Sof = int(Bytes.indexOf(QByteArray("\xFF\xC0", 2)));
    if (Sof < 0)
        return false;
    Bytes[Sof + 5] = char(Height >> 8);
    Bytes[Sof + 6] = char(Height);
    Bytes[Sof + 7] = char(Width >> 8);
    Bytes[Sof + 8] = char(Width);
    // Scan data enough for every block of the frame to have its bits (the
    // rows decode as damaged data): readers refuse a frame its data could
    // never fill.
    if (!Bytes.endsWith(QByteArray("\xFF\xD9", 2)))
        return false;
    Bytes.insert(Bytes.size() - 2, QByteArray(qsizetype(int64_t(Width) * Height / 256), '\0'));
    picturefiles::WriteBytes(FileName, Bytes);
    return true;
}

} // namespace picturefiles

#include "pictures/wbmp/WBMPImage.h"

#include "processing/imageproc/pixkitproc_clipboard.h"

#include "platform/pixkit/PxBitmap.h"
#include "pictures/png/pngpicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstring>

const char *const WBMPClipboardMimeType = "application/x-ovix-wbmp";

namespace {


[[noreturn]] void RaiseInvalid()
{
    throw EInvalidGraphic(QStringLiteral("WBmp image is not valid"));
}

int RowBytes(int Width) { return Width > 0 ? (Width - 1) / 8 + 1 : 0; }

} // namespace

void TWBMPFile::Assign(const TWBMPFile &Source)
{
    Height = Source.Height;
    Width = Source.Width;
    Data = Source.Data;
}

TWBMPImage::TWBMPImage() = default;

TWBMPImage::~TWBMPImage() = default;

std::unique_ptr<TGraphic> TWBMPImage::NewInstance() const { return std::make_unique<TWBMPImage>(); }

void TWBMPImage::Changed() { TGraphic::Changed(); }

bool TWBMPImage::Empty() const
{
    if (FBitmap)
        return FBitmap->Empty();
    return FFile.Width == 0 || FFile.Height == 0;
}

int TWBMPImage::Width() const { return FBitmap ? FBitmap->Width() : FFile.Width; }

int TWBMPImage::Height() const { return FBitmap ? FBitmap->Height() : FFile.Height; }

void TWBMPImage::SetWidth(int)
{
    throw EInvalidGraphicOperation(QStringLiteral("Invalid operation: Change size."));
}

void TWBMPImage::SetHeight(int)
{
    throw EInvalidGraphicOperation(QStringLiteral("Invalid operation: Change size."));
}

void TWBMPImage::LoadFromStream(TStream &Stream)
{
    LoadFacts = {};
    uint32_t Type, FixHeader, Width, Height;
    if (!ReadMultiByteInt(Stream, Type) || !ReadMultiByteInt(Stream, FixHeader) || !ReadMultiByteInt(Stream, Width)
        || !ReadMultiByteInt(Stream, Height))
        RaiseInvalid();
    // A picture without pixels is no picture (its rows would still be walked).
    if (Width == 0 || Height == 0 || Width > uint32_t(INT32_MAX) || Height > uint32_t(INT32_MAX)
        || int64_t(Width) * int64_t(Height) > WBMPMaxPixelCount)
        RaiseInvalid();

    // The data is bounded by the stream, not by the header.
    const int64_t Left = std::max<int64_t>(0, Stream.GetSize() - Stream.GetPosition());
    std::vector<uint8_t> Data(size_t(Left), 0);
    const int64_t Got = Left > 0 ? Stream.Read(Data.data(), Left) : 0;
    Data.resize(size_t(std::max<int64_t>(Got, 0)));
    // Missing rows stay black, but a declared size far beyond the data is refused.
    const bool Whole = int64_t(Data.size()) >= RowBytes(int32_t(Width)) * int64_t(Height);
    if (!PxDataCanFill(int64_t(Width) * int64_t(Height), int64_t(Data.size()) * 8)) {
        LoadFacts.Incomplete = true;
        RaiseInvalid();
    }
    LoadFacts.Incomplete = !Whole;

    FBitmap.reset();  // a new file replaces whatever was decoded before
    FFile.Type = uint16_t(Type);
    FFile.FixHeader = uint16_t(FixHeader);
    FFile.Width = int32_t(Width);
    FFile.Height = int32_t(Height);
    FFile.Data = std::move(Data);
}

TBitmap &TWBMPImage::DecodedBitmap() { return Decoded(); }

TBitmap &TWBMPImage::Decoded() const
{
    if (FBitmap)
        return *FBitmap;
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf1bit);
    Bitmap->SetSize(FFile.Width, FFile.Height);
    const size_t Row = size_t(RowBytes(FFile.Width));
    // Rows past the end of the data stay 0 (black); an empty picture has no rows to fill.
    for (int Y = 0; Row > 0 && Y < FFile.Height; ++Y) {
        const size_t From = size_t(Y) * Row;
        if (From >= FFile.Data.size())
            break;
        std::memcpy(Bitmap->ScanLine(Y), FFile.Data.data() + From, std::min(Row, FFile.Data.size() - From));
    }
    FBitmap = std::move(Bitmap);
    return *FBitmap;
}

void TWBMPImage::SaveToStream(TStream &Stream)
{
    TBitmap &Bitmap = Decoded();
    Bitmap.SetPixelFormat(pf1bit);
    FFile.Width = Bitmap.Width();
    FFile.Height = Bitmap.Height();
    const size_t Row = size_t(RowBytes(FFile.Width));
    FFile.Data.assign(Row * size_t(FFile.Height), 0);
    for (int Y = 0; Row > 0 && Y < FFile.Height; ++Y)
        std::memcpy(FFile.Data.data() + size_t(Y) * Row, Bitmap.ScanLine(Y), Row);

    WriteMultiByteInt(Stream, FFile.Type);
    WriteMultiByteInt(Stream, FFile.FixHeader);
    WriteMultiByteInt(Stream, uint32_t(FFile.Width));
    WriteMultiByteInt(Stream, uint32_t(FFile.Height));
    if (!FFile.Data.empty())
        Stream.WriteBuffer(FFile.Data.data(), int64_t(FFile.Data.size()));
}

void TWBMPImage::Draw(TCanvas &ACanvas, const QRect &Rect)
{
    if (Empty())
        return;
    ACanvas.StretchDraw(Rect, Decoded());
}

void TWBMPImage::Assign(const TGraphic &Source)
{
    if (auto *Image = dynamic_cast<const TWBMPImage *>(&Source)) {
        if (Image == this)
            return;
        FFile.Assign(Image->FFile);
        // A bitmap-backed source carries its picture in the bitmap, not the record.
        if (Image->FBitmap) {
            FBitmap = std::make_unique<TBitmap>();
            FBitmap->Assign(*Image->FBitmap);
        } else {
            FBitmap.reset();
        }
        Changed();
        return;
    }
    if (auto *Bitmap = dynamic_cast<const TBitmap *>(&Source)) {
        auto Copy = std::make_unique<TBitmap>();
        Copy->Assign(*Bitmap);
        FBitmap = std::move(Copy);
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TWBMPImage::AssignTo(TGraphic &Dest) const
{
    if (auto *Bitmap = dynamic_cast<TBitmap *>(&Dest)) {
        Bitmap->Assign(Decoded());
        return;
    }
    TGraphic::AssignTo(Dest);
}

std::vector<TColor> TWBMPImage::Palette() const { return FBitmap ? FBitmap->Palette() : std::vector<TColor>(); }

void TWBMPImage::SaveToClipboardFormat(QMimeData &Data)
{
    if (Empty())
        return;
    TPngPicture Png;
    Png.AssignBitmapHandle(Decoded(), false, clBlack);
    TMemoryStream PngStream;
    Png.SaveToStream(PngStream);
    Data.setData(PxPngMimeType,
                 QByteArray(static_cast<const char *>(PngStream.Memory()), int(PngStream.GetSize())));

    TMemoryStream Stream;
    SaveToStream(Stream);
    Data.setData(QString::fromLatin1(WBMPClipboardMimeType),
                 QByteArray(static_cast<const char *>(Stream.Memory()), int(Stream.GetSize())));
}

void TWBMPImage::LoadFromClipboardFormat(const QMimeData &Data)
{
    if (Data.hasFormat(QString::fromLatin1(WBMPClipboardMimeType))) {
        const QByteArray Bytes = Data.data(QString::fromLatin1(WBMPClipboardMimeType));
        TCustomMemoryStream Stream(Bytes.constData(), Bytes.size());
        LoadFromStream(Stream);
        Changed();
        return;
    }
    TBitmap Bitmap;
    if (Data.hasFormat(PxPngMimeType)) {
        const QByteArray Bytes = Data.data(PxPngMimeType);
        TCustomMemoryStream Stream(Bytes.constData(), Bytes.size());
        TPngPicture Png;
        Png.LoadFromStream(Stream);
        Bitmap.Assign(Png);
    } else if (Data.hasImage()) {
        Bitmap.FromQImage(qvariant_cast<QImage>(Data.imageData()));
    } else {
        throw EInvalidGraphicOperation(QStringLiteral("Unknown clipboard format"));
    }
    Assign(Bitmap);
}

void TWBMPImage::CopyToClipboard()
{
    QClipboard *Clipboard = QGuiApplication::clipboard();
    if (!Clipboard)
        throw EInvalidGraphicOperation(QStringLiteral("Could not save to the clipboard"));
    auto Data = std::make_unique<QMimeData>();
    SaveToClipboardFormat(*Data);
    Clipboard->setMimeData(Data.release());
}

void TWBMPImage::PasteFromClipboard()
{
    QClipboard *Clipboard = QGuiApplication::clipboard();
    const QMimeData *Data = Clipboard ? Clipboard->mimeData() : nullptr;
    if (!Data)
        throw EInvalidGraphicOperation(QStringLiteral("Unknown clipboard format"));
    LoadFromClipboardFormat(*Data);
}

void RegisterWBMPImage()
{
    TPicture::RegisterFileFormat<TWBMPImage>(QStringLiteral("wbmp"), QStringLiteral("WBmp image"));
}

void UnregisterWBMPImage()
{
    TPicture::UnregisterGraphicClass<TWBMPImage>();
}

#include "processing/imageproc/pixkitproc_clipboard.h"

#include "processing/imageproc/dibimport.h"
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_bilevel.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

void PutU32(uint8_t *P, uint32_t V)
{
    P[0] = uint8_t(V);
    P[1] = uint8_t(V >> 8);
    P[2] = uint8_t(V >> 16);
    P[3] = uint8_t(V >> 24);
}

uint32_t GetU32(const uint8_t *P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

std::mutex ImportersLock;
TPxBufferImporter PngImporter, MetafileImporter;

TPxBufferImporter Importer(bool Png)
{
    std::lock_guard<std::mutex> g(ImportersLock);
    return Png ? PngImporter : MetafileImporter;
}

QClipboard *Clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// A block of the clipboard in one of the MIME types, empty when absent.
QByteArray ClipData(const QMimeData *Data, const QString &Type)
{
    return Data && Data->hasFormat(Type) ? Data->data(Type) : QByteArray();
}

bool ReadRaw(const QByteArray &Block, TPxBitmap &Dest)
{
    return !Block.isEmpty() && Dest.LoadRawFromBuffer(Block.constData(), Block.size());
}

QByteArray RawBlock(const TPxBitmap &Bitmap)
{
    QByteArray block;
    try {
        block.resize(qsizetype(Bitmap.RawSize()));
    } catch (const std::bad_alloc &) {
        return QByteArray();
    }
    Bitmap.SaveRawToBuffer(block.data());
    return block;
}

} // namespace

void PxSetClipboardImporters(TPxBufferImporter Png, TPxBufferImporter Metafile)
{
    std::lock_guard<std::mutex> g(ImportersLock);
    PngImporter = std::move(Png);
    MetafileImporter = std::move(Metafile);
}

QByteArray _CopyBitmaptoDIBEx(const TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, int DpiX, int DpiY)
{
    const TPxPixelFormat format = Bitmap.PixelFormat();
    if (format != px1g && format != px8g && format != px8p && format != px24RGB) {
        TPxBitmap copy;
        copy.Assign(Bitmap);
        copy.RemoveAlphaChannel(false);
        copy.SetPixelFormat(px24RGB);
        if (!copy.IsEmpty() && copy.PixelFormat() == px24RGB)
            return _CopyBitmaptoDIBEx(copy, X1, Y1, X2, Y2, DpiX, DpiY);
        return QByteArray();
    }
    if (X2 == 0)
        X2 = Bitmap.Width();
    if (Y2 == 0)
        Y2 = Bitmap.Height();
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, Bitmap.Width());
    Y2 = std::min(Y2, Bitmap.Height());
    const int w = X2 - X1, h = Y2 - Y1;
    if (w <= 0 || h <= 0)
        return QByteArray();
    const int bits = format == px1g ? 1 : format == px24RGB ? 24 : 8;
    const int64_t rowlen = (int64_t(w) * bits + 31) / 32 * 4;
    const int tableBytes = bits == 1 ? 8 : bits == 8 ? 1024 : 0;
    QByteArray block;
    try {
        block = QByteArray(qsizetype(tableBytes + 44 + rowlen * h), '\0');
    } catch (const std::bad_alloc &) {
        return QByteArray();
    }
    auto *p = reinterpret_cast<uint8_t *>(block.data());
    PutU32(p, 40);
    PutU32(p + 4, uint32_t(w));
    PutU32(p + 8, uint32_t(h));
    p[12] = 1;
    p[14] = uint8_t(bits);
    PutU32(p + 24, uint32_t(int(DpiX * 39.3700787)));
    PutU32(p + 28, uint32_t(int(DpiY * 39.3700787)));
    uint8_t *table = p + 40;
    if (bits == 1)
        std::memset(table + 4, 255, 4);
    else if (format == px8g)
        for (int i = 0; i < 256; ++i)
            std::memset(table + 4 * i, i, 3);
    else if (format == px8p)
        for (int i = 0; i < std::min(Bitmap.PaletteLength(), 256); ++i) {
            const TPxRGB &c = Bitmap.Palette()[size_t(i)];
            table[4 * i] = c.b;
            table[4 * i + 1] = c.g;
            table[4 * i + 2] = c.r;
        }
    uint8_t *rows = table + tableBytes;
    for (int y = Y2 - 1; y >= Y1; --y, rows += rowlen) {
        const uint8_t *src = Bitmap.ScanLine(y);
        if (bits == 1)
            PxCopyBits(rows, src, 0, X1, w, Bitmap.Rowlen());
        else
            std::memcpy(rows, src + int64_t(X1) * (bits / 8), size_t(w) * (bits / 8));
    }
    return block;
}

QByteArray PxSelectionToDIB(const TPxBitmap &Bitmap, const TPxMask &Mask, TColor Background, int DpiX, int DpiY)
{
    if (Mask.IsEmpty())
        return QByteArray();
    const int x1 = Mask.X1(), y1 = Mask.Y1();
    TPxBitmap box(Mask.X2() - x1 + 1, Mask.Y2() - y1 + 1, Bitmap.PixelFormat());
    box.Palette() = Bitmap.Palette();
    box.Fill(PxTColorToRGB(Background));
    Mask.CopyBitmap(box, Bitmap, true, false);
    return _CopyBitmaptoDIBEx(box, 0, 0, 0, 0, DpiX, DpiY);
}

void PxFillMasked(TPxBitmap &Bitmap, const TPxMask &Mask, const TPxRGB &Colour)
{
    if (Mask.IsEmpty() || Bitmap.IsEmpty())
        return;
    TPxBitmap box(Mask.X2() - Mask.X1() + 1, Mask.Y2() - Mask.Y1() + 1, Bitmap.PixelFormat());
    box.Palette() = Bitmap.Palette();
    box.Fill(Colour);
    Mask.CopyBitmap(Bitmap, box, false, true);
}

QByteArray PxDIBToBmpFile(const QByteArray &Dib)
{
    if (Dib.size() < 40)
        return QByteArray();
    const auto *d = reinterpret_cast<const uint8_t *>(Dib.constData());
    const int bits = d[14] | d[15] << 8;
    const uint32_t used = GetU32(d + 32);
    const uint32_t entries = used ? used : bits <= 8 ? 1u << bits : 0u;
    QByteArray file(14, '\0');
    auto *h = reinterpret_cast<uint8_t *>(file.data());
    h[0] = 'B';
    h[1] = 'M';
    PutU32(h + 2, uint32_t(14 + Dib.size()));
    PutU32(h + 10, 14 + GetU32(d) + 4 * entries);
    return file + Dib;
}

int PxBmpBlockToBitmap(const QByteArray &Block, TPxBitmap &Dest)
{
    const auto *d = reinterpret_cast<const uint8_t *>(Block.constData());
    const int64_t size = Block.size();
    if (size >= 14 + 12 && d[0] == 'B' && d[1] == 'M') {
        // The file header's pixel offset places the rows.
        const int64_t offset = GetU32(d + 10);
        if (offset < 14 + 12 || offset > size)
            return 0;
        return PxCopyDIBToBitmap(d + 14, size - 14, Dest, d + offset, size - offset);
    }
    return PxCopyDIBToBitmap(d, size, Dest);
}

// ---- Component operations ----

bool TPixKitProc::CopyToClipboard(bool CopyRaw)
{
    if (!ValidateBitmap(PxAnyFormat))
        return false;
    QClipboard *clipboard = Clipboard();
    if (!clipboard)
        return false;
    const QByteArray dib = _CopyBitmaptoDIBEx(*FWork, 0, 0, 0, 0, GetDpiX(), GetDpiY());
    if (dib.isEmpty())
        return false;
    auto *data = new QMimeData;
    data->setData(PxBmpMimeType, PxDIBToBmpFile(dib));
    if (CopyRaw) {
        const QByteArray raw = RawBlock(*FWork);
        if (!raw.isEmpty())
            data->setData(PxRawMimeType, raw);
    }
    clipboard->setMimeData(data);
    return true;
}

bool TPixKitProc::PasteFromClipboard()
{
    if (!ValidateBitmap(PxAnyFormat))
        return false;
    QClipboard *clipboard = Clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return false;
    // The first format present that reads; a block that does not read gives
    // way to the next one.
    TPxBitmap picture;
    bool found = ReadRaw(ClipData(data, PxRawMimeType), picture);
    if (!found && data->hasFormat(PxPngMimeType))
        if (TPxBufferImporter png = Importer(true))
            found = png(data->data(PxPngMimeType), picture) && !picture.IsEmpty();
    if (!found)
        found = PxBmpBlockToBitmap(ClipData(data, PxBmpMimeType), picture) != 0;
    if (!found && data->hasFormat(PxEmfMimeType))
        if (TPxBufferImporter emf = Importer(false))
            found = emf(data->data(PxEmfMimeType), picture) && !picture.IsEmpty();
    // A picture this program placed itself is held as an image object only
    // (other programs see it as PNG); it is read through the PNG reader.
    if (!found && data->hasImage())
        if (TPxBufferImporter png = Importer(true)) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (qvariant_cast<QImage>(data->imageData()).save(&buffer, "PNG"))
                found = png(bytes, picture) && !picture.IsEmpty();
        }
    if (!found)
        return false;
    if (AutoUndo)
        SaveUndoCaptioned("PasteFromClipboard", ieuImage);
    FWork->Assign(picture);
    RefreshTarget();
    return true;
}

// The selection box's DIB (and raw form with CopyRaw) on the clipboard.
static bool PlaceSelection(TPixKitProc &Proc, TPxBitmap &Work, int X1, int Y1, int X2, int Y2, TPxMask *Mask,
                           bool CopyRaw)
{
    QClipboard *clipboard = Clipboard();
    if (!clipboard)
        return false;
    const bool masked = Mask && !Mask->IsEmpty();
    const QByteArray dib = masked ? PxSelectionToDIB(Work, *Mask, Proc.GetBackground(), Proc.GetDpiX(), Proc.GetDpiY())
                                  : _CopyBitmaptoDIBEx(Work, X1, Y1, X2, Y2, Proc.GetDpiX(), Proc.GetDpiY());
    if (dib.isEmpty())
        return false;
    auto *data = new QMimeData;
    data->setData(PxBmpMimeType, PxDIBToBmpFile(dib));
    if (CopyRaw) {
        // The box with an alpha channel transparent outside the selection.
        TPxBitmap box(X2 - X1, Y2 - Y1, Work.PixelFormat());
        box.Palette() = Work.Palette();
        box.PaletteUsed = Work.PaletteUsed;
        Work.CopyRectTo(box, X1, Y1, 0, 0, box.Width(), box.Height(), Work.HasAlphaChannel());
        if (masked) {
            TPxBitmap &alpha = box.AlphaChannel();
            for (int y = 0; y < box.Height(); ++y) {
                uint8_t *a = alpha.ScanLine(y);
                for (int x = 0; x < box.Width(); ++x)
                    a[x] = uint8_t(a[x] * Mask->GetPixel(X1 + x, Y1 + y) / 255);
            }
            alpha.SyncFull();
        }
        const QByteArray raw = RawBlock(box);
        if (!raw.isEmpty())
            data->setData(PxRawMimeType, raw);
    }
    clipboard->setMimeData(data);
    return true;
}

bool TPixKitProc::SelCopyToClip(bool CopyRaw)
{
    int x1, y1, x2, y2, count;
    std::vector<QPoint> polygon;
    TPxMask *mask;
    if (!ValidateBitmap(PxAnyFormat))
        return false;
    if (!GetSelectionArea(x1, y1, x2, y2, polygon, count, mask))
        return CopyToClipboard(CopyRaw);
    return PlaceSelection(*this, *FWork, x1, y1, x2, y2, mask, CopyRaw);
}

bool TPixKitProc::SelCutToClip(bool CopyRaw)
{
    int x1, y1, x2, y2, count;
    std::vector<QPoint> polygon;
    TPxMask *mask;
    if (!ValidateBitmap(PxAnyFormat) || !GetSelectionArea(x1, y1, x2, y2, polygon, count, mask))
        return false;
    if (AutoUndo)
        SaveUndoCaptioned("SelCutToClip", ieuImage);
    if (!PlaceSelection(*this, *FWork, x1, y1, x2, y2, mask, CopyRaw))
        return false;
    const TPxRGB background = PxTColorToRGB(GetBackground());
    if (mask && !mask->IsEmpty())
        PxFillMasked(*FWork, *mask, background);
    else {
        TPxBitmap box(x2 - x1, y2 - y1, FWork->PixelFormat());
        box.Palette() = FWork->Palette();
        box.Fill(background);
        box.CopyRectTo(*FWork, 0, 0, x1, y1, box.Width(), box.Height());
    }
    RefreshTarget();
    return true;
}

void TPixKitProc::SelPasteFromClipStretch(bool MaskIt)
{
    int x1, y1, x2, y2, count;
    std::vector<QPoint> polygon;
    TPxMask *mask;
    if (!ValidateBitmap(PxAnyFormat))
        return;
    if (!GetSelectionArea(x1, y1, x2, y2, polygon, count, mask)) {
        PasteFromClipboard();
        return;
    }
    QClipboard *clipboard = Clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    TPxBitmap picture;
    const bool raw = ReadRaw(ClipData(data, PxRawMimeType), picture);
    if (!raw && PxBmpBlockToBitmap(ClipData(data, PxBmpMimeType), picture) == 0)
        return;
    if (x2 <= x1 || y2 <= y1 || picture.IsEmpty())
        return;
    if (AutoUndo)
        SaveUndoCaptioned("SelPasteFromClipStretch", ieuImage);
    TPxBitmap stretched(x2 - x1, y2 - y1, picture.PixelFormat());
    PxStretchNearest(picture, stretched);
    const bool masked = mask && !mask->IsEmpty();
    if (raw && masked) {
        if (picture.HasAlphaChannel())
            PxStretchNearest(picture.AlphaChannel(), stretched.AlphaChannel());
        if (MaskIt) {
            TPxBitmap &alpha = stretched.AlphaChannel();
            for (int y = 0; y < alpha.Height(); ++y) {
                uint8_t *a = alpha.ScanLine(y);
                for (int x = 0; x < alpha.Width(); ++x)
                    a[x] = uint8_t(std::min(int(a[x]), mask->GetPixel(x1 + x, y1 + y)));
            }
        }
        mask->CopyBitmap(*FWork, stretched, false, true, stretched.HasAlphaChannel());
    } else {
        // A plain rectangle at the box's place.
        stretched.CopyRectTo(*FWork, 0, 0, x1, y1, stretched.Width(), stretched.Height(),
                             raw && picture.HasAlphaChannel());
    }
    if (FWork->HasAlphaChannel())
        FWork->AlphaChannel().Full = false;
    RefreshTarget();
}

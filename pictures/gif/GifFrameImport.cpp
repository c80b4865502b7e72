#include "pictures/gif/GifFrameImport.h"
#include "pictures/gif/GifColorReduction.h"
#include "pictures/gif/GifFrame.h"
#include "pictures/gif/GifPicture.h"
#include <algorithm>
#include <array>
#include <cstring>

namespace {

const QString ConvertingText = QStringLiteral("Converting...");
const QString RenderingText = QStringLiteral("Rendering...");

bool MaskBit(const uint8_t *Row, int X)
{
    return Row[X >> 3] & (0x80 >> (X & 7));
}

// One byte per pixel, non-zero where the bitmap shows its transparent colour.
std::vector<uint8_t> TransparentPixels(const TBitmap &Source)
{
    const QImage Image = Source.ToQImage().convertToFormat(QImage::Format_RGB32);
    const QRgb Key = TColorToQRgb(Source.TransparentColor()) & 0xFFFFFF;
    const int W = Image.width(), H = Image.height();
    std::vector<uint8_t> Mask(size_t(W) * size_t(H), 0);
    for (int Y = 0; Y < H; ++Y) {
        const QRgb *Row = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
        for (int X = 0; X < W; ++X)
            Mask[size_t(Y) * size_t(W) + size_t(X)] = (Row[X] & 0xFFFFFF) == Key;
    }
    return Mask;
}

} // namespace

// ---- Masked drawing ----

QImage MaskedImage(const TBitmap &Source, const TBitmap &Mask)
{
    QImage Image = Source.ToQImage().convertToFormat(QImage::Format_ARGB32);
    const int W = std::min(Image.width(), Mask.Width());
    const int H = std::min(Image.height(), Mask.Height());
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t *Bits = Mask.ScanLine(Y);
        QRgb *Row = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        for (int X = 0; X < W; ++X)
            if (MaskBit(Bits, X))
                Row[X] = 0;
    }
    return Image;
}

namespace {

// Draws Source's SourceRect into DestRect leaving out the pixels whose mask bit
// is set (SourceRect's top left at MaskOrigin of the mask); only the pixels
// that reach the target are read.
void DrawMasked(TCanvas &Dest, const QRect &DestRect, const TBitmap &Source, const QRect &SourceRect,
                const TBitmap *Mask, const QPoint &MaskOrigin)
{
    const TCanvas::TPixelFetch Fetch = Source.PixelFetch();
    std::vector<int> Columns;
    Dest.DrawPixels(
        DestRect, SourceRect.size(),
        [&](int Y, const int *X, int Count, QRgb *Out) {
            Columns.resize(size_t(Count));
            for (int I = 0; I < Count; ++I)
                Columns[size_t(I)] = SourceRect.x() + X[I];
            Fetch(SourceRect.y() + Y, Columns.data(), Count, Out);
            const int MY = MaskOrigin.y() + Y;
            if (!Mask || MY < 0 || MY >= Mask->Height())
                return;
            const uint8_t *Bits = Mask->ScanLine(MY);
            for (int I = 0; I < Count; ++I) {
                const int MX = MaskOrigin.x() + X[I];
                if (MX >= 0 && MX < Mask->Width() && MaskBit(Bits, MX))
                    Out[I] = 0;
            }
        },
        true, true);
}

} // namespace

void TransparentBlit(TCanvas &Dest, const QRect &DestRect, const TBitmap &Source, const QRect &SourceRect,
                     const TBitmap &Mask, const QPoint &MaskOrigin)
{
    const QRect Src = SourceRect.intersected(QRect(0, 0, Source.Width(), Source.Height()));
    if (Src.isEmpty() || DestRect.isEmpty())
        return;
    DrawMasked(Dest, DestRect, Source, Src, &Mask, MaskOrigin);
}

// ---- TGIFSubImage: import ----

void TGIFSubImage::ReportProgress(TProgressStage Stage, int Percent, bool Redraw, const QString &Message)
{
    if (FImage)
        FImage->ReportProgress(this, Stage, Percent, Redraw, Message);
}

void TGIFSubImage::Assign(const TGIFSubImage &Source)
{
    if (&Source == this)
        return;
    ClearFrame();
    // The source is only read; its accessors are not const.
    TGIFSubImage &From = const_cast<TGIFSubImage &>(Source);
    if (From.IsEmpty())
        return;
    std::memcpy(FDescriptor, From.FDescriptor, sizeof(FDescriptor));
    FIsTransparent = From.FIsTransparent;
    FIndexData = From.FIndexData;
    FLocalTable.Assign(From.FLocalTable);
    if (From.FExtensionList.ItemCount() > 0) {
        TMemoryStream Stream;
        From.FExtensionList.SaveToStream(Stream);
        Stream.SetPosition(0);
        FExtensionList.LoadFromStream(Stream, this);
    }
    if (From.FCachedBitmap) {
        NewCachedBitmap().Assign(*From.FCachedBitmap);
        FCachedPalette = From.FCachedPalette;
    }
}

void TGIFSubImage::Assign(const TPicture &Source)
{
    if (Source.Graphic())
        Assign(*Source.Graphic());
    else
        ClearFrame();
}

void TGIFSubImage::Assign(const TGraphic &Source)
{
    if (auto *Bitmap = dynamic_cast<const TBitmap *>(&Source)) {
        AssignBitmap(*Bitmap);
        return;
    }
    ClearFrame();
    if (Source.Empty())
        return;
    TBitmap Temp;
    try {
        Temp.Assign(Source);
    } catch (const EConvertError &) {
        Temp.SetPixelFormat(pf24bit);
        Temp.SetSize(Source.Width(), Source.Height());
        Temp.Canvas().Draw(0, 0, const_cast<TGraphic &>(Source));
        Temp.Canvas().FreeContext();
    }
    AssignBitmap(Temp);
}

void TGIFSubImage::AssignBitmap(const TBitmap &Source)
{
    ClearFrame();
    if (Source.Empty())
        return;
    SetFrameWidth(Source.Width());
    SetFrameHeight(Source.Height());

    const TPixelFormat Format = Source.PixelFormat();
    std::unique_ptr<TBitmap> Cached;
    if (Format == pf1bit || Format == pf4bit || Format == pf8bit) {
        Cached = std::make_unique<TBitmap>();
        Cached->Assign(Source);
    } else {
        const TPaletteReduction Reduction = FImage ? FImage->ReductionMethod : prNetscape;
        const TDitherMethod Dither = FImage ? FImage->DitherKind : dtNearest;
        const int Bits = FImage ? FImage->QuantizeBits : 8;
        // The reduction reads the source and leaves it as it was.
        Cached = ReduceBitmapColors(const_cast<TBitmap &>(Source), Reduction, Dither, Bits, nullptr);
        if (!Cached || Cached->Empty())
            RaiseGifError(GifMessage(GifText::InvalidReduction));
    }

    AllocIndexData();
    ReportProgress(psStarting, 0, false, ConvertingText);
    try {
        ImportRows(*Cached);
        if (Source.Transparent())
            AddMask(TransparentPixels(Source));
    } catch (...) {
        ReportProgress(psEnding, 0, FImage && FImage->PaletteModified, ConvertingText);
        throw;
    }
    ReportProgress(psEnding, 100, FImage && FImage->PaletteModified, ConvertingText);

    // Kept only now: the table changes above would have dropped it.
    FCachedBitmap = std::move(Cached);
    const std::vector<TColor> Palette = FCachedBitmap->Palette();
    FCachedPalette = Palette.empty() ? nullptr : MakePaletteHandle(Palette);
}

void TGIFSubImage::ImportRows(TBitmap &Bitmap)
{
    TPixelFormat Format = Bitmap.PixelFormat();
    if (Format != pf1bit && Format != pf4bit && Format != pf8bit && Format != pf24bit)
        Format = pf24bit;
    TDIBReader Reader(Bitmap, Format);
    if (Format != pf24bit)
        FLocalTable.ReadFromPalette(MakePaletteHandle(Bitmap.Palette()));

    const int W = FrameWidth(), H = FrameHeight();
    // Recently seen colours of a 24-bit import, most recent first.
    std::array<std::pair<uint32_t, uint8_t>, 8> Recent;
    int RecentCount = 0;
    auto IndexOf = [&](uint8_t B, uint8_t G, uint8_t R) {
        const uint32_t Key = uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16);
        for (int I = 0; I < RecentCount; ++I)
            if (Recent[size_t(I)].first == Key) {
                const auto Hit = Recent[size_t(I)];
                std::move_backward(Recent.begin(), Recent.begin() + I, Recent.begin() + I + 1);
                Recent[0] = Hit;
                return Hit.second;
            }
        const uint8_t Index = uint8_t(FLocalTable.AddColorOnce(RGB(R, G, B)));
        std::move_backward(Recent.begin(), Recent.begin() + std::min(RecentCount, 7),
                           Recent.begin() + std::min(RecentCount, 7) + 1);
        Recent[0] = {Key, Index};
        RecentCount = std::min(RecentCount + 1, 8);
        return Index;
    };

    for (int Y = 0; Y < H; ++Y) {
        if (Y % 32 == 0)
            ReportProgress(psRunning, GifPercentOf(Y, H), false, ConvertingText);
        const uint8_t *Src = Reader.RowAddress(Y);
        uint8_t *Dst = IndexRow(Y);
        switch (Format) {
        case pf8bit:
            std::memcpy(Dst, Src, size_t(W));
            break;
        case pf4bit:
            for (int X = 0; X < W; ++X)
                Dst[X] = (X & 1) ? (Src[X >> 1] & 0x0F) : (Src[X >> 1] >> 4);
            break;
        case pf1bit:
            for (int X = 0; X < W; ++X)
                Dst[X] = MaskBit(Src, X) ? 1 : 0;
            break;
        default:
            for (int X = 0; X < W; ++X)
                Dst[X] = IndexOf(Src[3 * X], Src[3 * X + 1], Src[3 * X + 2]);
            break;
        }
    }
}

void TGIFSubImage::AddMask(const std::vector<uint8_t> &Mask)
{
    FLocalTable.SortByUsage();
    const int Count = FLocalTable.EntryCount();
    if (Count < 1 || Count > 255)
        return;
    const int Index = FLocalTable.AddColor(clBlack);
    bool Any = false;
    const size_t N = std::min(Mask.size(), FIndexData.size());
    for (size_t I = 0; I < N; ++I)
        if (Mask[I]) {
            FIndexData[I] = uint8_t(Index);
            Any = true;
        }
    if (!Any) {
        FLocalTable.DeleteColor(Index);
        return;
    }
    auto *Block = new TGIFGraphicControlExtension(this);
    FExtensionList.AppendItem(Block);
    Block->SetTransparencyFlag(true);
    Block->SetTransparentIndexChecked(uint8_t(Index));
}

// ---- TGIFSubImage: rendering ----

TBitmap *TGIFSubImage::RenderBitmap()
{
    if (FCachedBitmap || IsEmpty())
        return FCachedBitmap.get();
    ReportProgress(psStarting, 0, false, RenderingText);
    bool Done = false;
    try {
        std::unique_ptr<TBitmap> Bitmap = Render(FImage && FImage->DitherActive());
        TPaletteHandle Palette = FramePalette();
        FCachedBitmap = std::move(Bitmap);
        FCachedPalette = std::move(Palette);
        Done = true;
    } catch (const EAbort &) {
        // A silent abort leaves the frame without a rendering.
    } catch (...) {
        const bool Modified = FImage && FImage->PaletteModified;
        ReportProgress(psEnding, 0, Modified, RenderingText);
        if (Modified)
            FImage->Changed();
        throw;
    }
    const bool Modified = FImage && FImage->PaletteModified;
    ReportProgress(psEnding, Done ? 100 : 0, Modified, RenderingText);
    if (Modified)
        FImage->Changed();
    return FCachedBitmap.get();
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderPlain()
{
    return Render(false);
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered()
{
    return Render(true);
}

std::unique_ptr<TBitmap> TGIFSubImage::Render(bool Dithered)
{
    auto Bitmap = std::make_unique<TBitmap>();
    const int W = FrameWidth(), H = FrameHeight();
    if (int64_t(W) * H > 500000)
        Bitmap->SetPixelFormat(pf1bit);
    const TPaletteHandle Palette = FramePalette();

    if (IsEmpty()) {
        if (int64_t(W) * H > GIFMaxPixelCount)
            RaiseGifError(GifMessage(GifText::InvalidDimensions));
        Bitmap->SetPixelFormat(pf8bit);
        if (Palette)
            Bitmap->SetPalette(*Palette);
        Bitmap->SetSize(W, H);
        return Bitmap;
    }

    TDIBWriter Writer(*Bitmap, Palette, H, W, pf8bit);
    // A frame that is not transparent keeps its mask pending for later.
    const bool BuildMask = FMaskPending && FIsTransparent;
    if (BuildMask)
        FMaskPending = false;
    const int T = TransparentIndex();
    const size_t MaskRowBytes = size_t((W + 15) >> 4) * 2;
    std::vector<uint8_t> MaskRows(BuildMask ? MaskRowBytes * size_t(H) : 0, 0);
    bool AnyBit = false;
    auto SetMaskBit = [&](int X, int Y) {
        MaskRows[size_t(Y) * MaskRowBytes + size_t(X >> 3)] |= uint8_t(0x80 >> (X & 7));
        AnyBit = true;
    };

    if (!Dithered) {
        for (int Y = 0; Y < H; ++Y) {
            if (Y % 32 == 0)
                ReportProgress(psRunning, GifPercentOf(Y, H), false, RenderingText);
            const uint8_t *Src = IndexRow(Y);
            std::memcpy(Writer.RowAddress(Y), Src, size_t(W));
            if (BuildMask)
                for (int X = 0; X < W; ++X)
                    if (Src[X] == T)
                        SetMaskBit(X, Y);
        }
    } else {
        TGIFColorMap &Table = ActiveTable();
        const int Count = Table.EntryCount();
        TNetscapeColorLookup Lookup;
        TFloydSteinbergDitherer Ditherer(W, Lookup);
        uint8_t Fill = 0;
        if (BuildMask && T < Count) {
            int R, G, B;
            Fill = Lookup.MatchColor(Table.Red(T), Table.Green(T), Table.Blue(T), R, G, B);
        }
        for (int Y = 0; Y < H; ++Y) {
            if (Y % 32 == 0)
                ReportProgress(psRunning, GifPercentOf(Y, H), false, RenderingText);
            const uint8_t *Src = IndexRow(Y);
            uint8_t *Dst = Writer.RowAddress(Y);
            if (BuildMask)
                std::memset(Dst, Fill, size_t(W));
            for (int X = Ditherer.Column(); X >= 0 && X < W; X = Ditherer.Column()) {
                const int Index = Src[X];
                if (BuildMask && Index == T) {
                    Ditherer.AdvanceColumn();
                    SetMaskBit(X, Y);
                } else if (Index < Count) {
                    Dst[X] = Ditherer.DitherPixel(Table.Red(Index), Table.Green(Index), Table.Blue(Index));
                } else {
                    Dst[X] = Ditherer.DitherPixel(0, 0, 0);
                }
            }
            Ditherer.StartNextRow();
        }
    }

    if (BuildMask && AnyBit) {
        auto Mask = std::make_unique<TBitmap>();
        Mask->SetPixelFormat(pf1bit);
        Mask->SetPalette({clBlack, clWhite});
        Mask->SetSize(W, H);
        const size_t Copy = std::min(MaskRowBytes, size_t(Mask->ScanLineSize()));
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Mask->ScanLine(Y), &MaskRows[size_t(Y) * MaskRowBytes], Copy);
        FTransparencyMask = std::move(Mask);
    }
    return Bitmap;
}

// ---- TGIFSubImage: drawing ----

QRect TGIFSubImage::ScaledBounds(const QRect &Rect) const
{
    int W = FImage ? FImage->Width() : 0;
    int H = FImage ? FImage->Height() : 0;
    if (W <= 0 || H <= 0) {
        W = std::max(FrameLeft() + FrameWidth(), 1);
        H = std::max(FrameTop() + FrameHeight(), 1);
    }
    const int Left = Rect.left() + int(MulDivRound(FrameLeft(), Rect.width(), W));
    const int Top = Rect.top() + int(MulDivRound(FrameTop(), Rect.height(), H));
    const int Right = Rect.left() + int(MulDivRound(FrameLeft() + FrameWidth(), Rect.width(), W));
    const int Bottom = Rect.top() + int(MulDivRound(FrameTop() + FrameHeight(), Rect.height(), H));
    return ::Rect(Left, Top, Right, Bottom);
}

void TGIFSubImage::DrawFrame(TCanvas &Canvas, const QRect &Rect, bool Transparent, bool Tiled)
{
    if (Tiled)
        StretchDrawFrame(Canvas, Rect, Transparent, true);
    else
        StretchDrawFrame(Canvas, ScaledBounds(Rect), Transparent, false);
}

void TGIFSubImage::StretchDrawFrame(TCanvas &Canvas, const QRect &Rect, bool Transparent, bool Tiled)
{
    const bool Masked = Transparent && FIsTransparent && EnsureMask();
    TBitmap *Bitmap = RenderBitmap();
    if (!Bitmap || Bitmap->Empty() || Rect.isEmpty())
        return;

    std::vector<QRect> Places;
    if (Tiled) {
        int SW = FImage ? FImage->Width() : 0;
        int SH = FImage ? FImage->Height() : 0;
        if (SW <= 0 || SH <= 0) {
            SW = std::max(FrameLeft() + FrameWidth(), 1);
            SH = std::max(FrameTop() + FrameHeight(), 1);
        }
        // Only tiles that can reach the device are drawn: a huge rectangle
        // over a small device costs no more than the device.
        QRect Visible = Rect;
        const QSize Device = Canvas.DeviceSize();
        if (Device.isValid())
            Visible = Rect.intersected(QRect(QPoint(0, 0), Device));
        if (Visible.isEmpty())
            return;
        const int64_t X0 = int64_t(Rect.left()) + FrameLeft();
        const int64_t Y0 = int64_t(Rect.top()) + FrameTop();
        auto FirstStep = [](int64_t Origin, int64_t Size, int64_t Step, int64_t VisibleStart) {
            const int64_t Gap = VisibleStart - (Origin + Size) + 1; // tiles ending before the visible area
            return Gap > 0 ? (Gap + Step - 1) / Step : 0;
        };
        for (int64_t X = X0 + FirstStep(X0, FrameWidth(), SW, Visible.left()) * SW;
             X < RectRight(Rect) && X <= Visible.right(); X += SW)
            for (int64_t Y = Y0 + FirstStep(Y0, FrameHeight(), SH, Visible.top()) * SH;
                 Y < RectBottom(Rect) && Y <= Visible.bottom(); Y += SH)
                Places.push_back(QRect(int(X), int(Y), FrameWidth(), FrameHeight()));
    } else {
        Places.push_back(Rect);
    }

    // The frame is read in place, only where it reaches the target.
    const QRect Whole(0, 0, Bitmap->Width(), Bitmap->Height());
    if (Masked) {
        for (const QRect &Place : Places)
            DrawMasked(Canvas, Place, *Bitmap, Whole, FTransparencyMask.get(), QPoint(0, 0));
    } else {
        const TCanvas::TPixelFetch Fetch = Bitmap->PixelFetch();
        for (const QRect &Place : Places)
            Canvas.DrawPixels(Place, Whole.size(), Fetch, false);
    }
}

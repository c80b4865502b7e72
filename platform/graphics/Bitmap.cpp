#include "platform/graphics/Bitmap.h"

#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/LargeBlocks.h"
#include "platform/rtl/SysUtils.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace {

// Largest pixel buffer a bitmap holds (bytes).
constexpr int64_t MaxBitmapBytes = std::numeric_limits<int32_t>::max();

const QString InvalidBitmapText = QStringLiteral("Bitmap image is not valid");

bool IsIndexed(TPixelFormat F)
{
    return F == pf1bit || F == pf4bit || F == pf8bit;
}

int PaletteCapacity(TPixelFormat F)
{
    switch (F) {
    case pf1bit: return 2;
    case pf4bit: return 16;
    case pf8bit: return 256;
    default: return 0;
    }
}

std::vector<TColor> DefaultPalette(TPixelFormat F)
{
    switch (F) {
    case pf1bit: return BlackWhitePalette();
    case pf4bit: return SystemPalette16();
    case pf8bit: return HalftonePalette();
    default: return {};
    }
}

uint8_t Expand5(unsigned V) { return uint8_t((V << 3) | (V >> 2)); }
uint8_t Expand6(unsigned V) { return uint8_t((V << 2) | (V >> 4)); }

QRgb PaletteRgb(const std::vector<TColor> &Pal, unsigned Index)
{
    return Index < Pal.size() ? TColorToQRgb(Pal[Index]) : qRgb(0, 0, 0);
}

// Nearest palette entry by squared RGB distance, cached per colour.
class TNearest {
public:
    explicit TNearest(const std::vector<TColor> &Pal) : FPal(Pal) {}
    int Find(QRgb Rgb)
    {
        const uint32_t Key = Rgb & 0xFFFFFF;
        const auto It = FCache.find(Key);
        if (It != FCache.end())
            return It->second;
        int Best = 0, BestDist = std::numeric_limits<int>::max();
        for (size_t I = 0; I < FPal.size(); ++I) {
            const TColor C = ColorToRGB(FPal[I]);
            const int DR = GetRValue(C) - qRed(Rgb), DG = GetGValue(C) - qGreen(Rgb), DB = GetBValue(C) - qBlue(Rgb);
            const int D = DR * DR + DG * DG + DB * DB;
            if (D < BestDist) {
                BestDist = D;
                Best = int(I);
                if (D == 0)
                    break;
            }
        }
        FCache.emplace(Key, Best);
        return Best;
    }

private:
    const std::vector<TColor> &FPal;
    std::unordered_map<uint32_t, int> FCache;
};

// Reads and writes single pixels of a row in any of the formats.
struct TRowAccess {
    TPixelFormat Format;
    const std::vector<TColor> *Palette;

    unsigned Index(const uint8_t *Row, int X) const
    {
        switch (Format) {
        case pf1bit: return (Row[X >> 3] >> (7 - (X & 7))) & 1;
        case pf4bit: return (X & 1) ? (Row[X >> 1] & 0x0F) : (Row[X >> 1] >> 4);
        default: return Row[X];
        }
    }
    void SetIndex(uint8_t *Row, int X, unsigned I) const
    {
        switch (Format) {
        case pf1bit: {
            const uint8_t Bit = uint8_t(0x80 >> (X & 7));
            Row[X >> 3] = I ? (Row[X >> 3] | Bit) : (Row[X >> 3] & ~Bit);
            break;
        }
        case pf4bit:
            Row[X >> 1] = (X & 1) ? uint8_t((Row[X >> 1] & 0xF0) | (I & 0x0F))
                                  : uint8_t((Row[X >> 1] & 0x0F) | ((I & 0x0F) << 4));
            break;
        default: Row[X] = uint8_t(I); break;
        }
    }
    // Colour with alpha: the stored alpha for 32-bit pixels, opaque otherwise.
    QRgb Get(const uint8_t *Row, int X) const
    {
        switch (Format) {
        case pf1bit:
        case pf4bit:
        case pf8bit: return PaletteRgb(*Palette, Index(Row, X));
        case pf15bit: {
            const unsigned V = Row[2 * X] | (Row[2 * X + 1] << 8);
            return qRgb(Expand5((V >> 10) & 31), Expand5((V >> 5) & 31), Expand5(V & 31));
        }
        case pf16bit: {
            const unsigned V = Row[2 * X] | (Row[2 * X + 1] << 8);
            return qRgb(Expand5((V >> 11) & 31), Expand6((V >> 5) & 63), Expand5(V & 31));
        }
        case pf24bit: return qRgb(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
        default: return qRgba(Row[4 * X + 2], Row[4 * X + 1], Row[4 * X], Row[4 * X + 3]);
        }
    }
    // Direct formats only.
    void Set(uint8_t *Row, int X, QRgb C) const
    {
        switch (Format) {
        case pf15bit: {
            const unsigned V = ((qRed(C) >> 3) << 10) | ((qGreen(C) >> 3) << 5) | (qBlue(C) >> 3);
            Row[2 * X] = uint8_t(V);
            Row[2 * X + 1] = uint8_t(V >> 8);
            break;
        }
        case pf16bit: {
            const unsigned V = ((qRed(C) >> 3) << 11) | ((qGreen(C) >> 2) << 5) | (qBlue(C) >> 3);
            Row[2 * X] = uint8_t(V);
            Row[2 * X + 1] = uint8_t(V >> 8);
            break;
        }
        case pf24bit:
            Row[3 * X] = uint8_t(qBlue(C));
            Row[3 * X + 1] = uint8_t(qGreen(C));
            Row[3 * X + 2] = uint8_t(qRed(C));
            break;
        default:
            Row[4 * X] = uint8_t(qBlue(C));
            Row[4 * X + 1] = uint8_t(qGreen(C));
            Row[4 * X + 2] = uint8_t(qRed(C));
            Row[4 * X + 3] = uint8_t(qAlpha(C));
            break;
        }
    }
};

// Allocates a zeroed buffer for Width x Height in Format.
std::vector<uint8_t> AllocateBits(int Width, int Height, TPixelFormat Format, int &Stride)
{
    if (Width < 0 || Height < 0)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid bitmap size"));
    const int64_t S = (int64_t(Width) * PixelFormatBits(Format) + 31) / 32 * 4;
    if (S * Height > MaxBitmapBytes)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    Stride = int(S);
    try {
        // Reserved first, so that a large picture can ask for huge pages
        // before the zeroing touches it.
        std::vector<uint8_t> Bits;
        const size_t Bytes = size_t(S * Height);
        Bits.reserve(Bytes);
        if (Bytes >= LargeBlockMinimum)
            AdviseHugePages(Bits.data(), Bytes);
        Bits.resize(Bytes);
        return Bits;
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    }
}

// Little-endian field readers over a byte buffer.
uint16_t U16(const uint8_t *P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t U32(const uint8_t *P) { return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24); }

void PutU16(std::vector<uint8_t> &B, unsigned V)
{
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
}
void PutU32(std::vector<uint8_t> &B, uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B.push_back(uint8_t(V >> (8 * I)));
}

[[noreturn]] void InvalidBitmap()
{
    throw EInvalidGraphic(InvalidBitmapText);
}

// Reads exactly Count bytes or reports the bitmap as not valid.
void ReadExact(TStream &S, void *Buffer, int64_t Count)
{
    if (Count > 0 && S.Read(Buffer, Count) != Count)
        InvalidBitmap();
}

// One channel of a bit-field pixel, scaled to 0..255.
struct TField {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;
    explicit TField(uint32_t M = 0) : Mask(M)
    {
        if (M) {
            Shift = std::countr_zero(M);
            Max = M >> Shift;
        }
    }
    int Get(uint32_t V) const { return Max ? int(uint64_t((V & Mask) >> Shift) * 255 / Max) : 0; }
};

}  // namespace

// ---- the bitmap's canvas ---------------------------------------------------------

class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap *Owner) : FBitmap(Owner) {}
    ~TBitmapCanvas() override { FreeContext(); }

protected:
    QPaintDevice *AcquireDevice() override
    {
        if (FBitmap->Empty())
            return nullptr;
        if (IsIndexed(FBitmap->FPixelFormat)) {
            FImage = FBitmap->ToQImage().convertToFormat(QImage::Format_RGB32);
            FProxy = true;
        } else {
            FImage = FBitmap->WrapForPainting();
            FProxy = false;
        }
        return &FImage;
    }

    void ReleaseDevice() override
    {
        if (FProxy && FImage.size() == QSize(FBitmap->FWidth, FBitmap->FHeight)) {
            // Map only the pixels the drawing changed; the rest keep their index.
            const TRowAccess A{FBitmap->FPixelFormat, &FBitmap->FPalette};
            TNearest Nearest(FBitmap->FPalette);
            for (int Y = 0; Y < FBitmap->FHeight; ++Y) {
                uint8_t *Row = FBitmap->FBits.data() + int64_t(Y) * FBitmap->FStride;
                const QRgb *Src = reinterpret_cast<const QRgb *>(FImage.constScanLine(Y));
                for (int X = 0; X < FBitmap->FWidth; ++X) {
                    const QRgb C = Src[X] & 0xFFFFFF;
                    if (C != (A.Get(Row, X) & 0xFFFFFF))
                        A.SetIndex(Row, X, unsigned(Nearest.Find(C)));
                }
            }
        }
        FImage = QImage();
        FProxy = false;
    }

    void Changed() override { FBitmap->Changed(); }

    TColor GetPixelColor(int X, int Y) override
    {
        FreeContext();
        if (X < 0 || Y < 0 || X >= FBitmap->FWidth || Y >= FBitmap->FHeight)
            return -1;
        return QRgbToTColor(FBitmap->PixelRgb(X, Y));
    }

    void SetPixelColor(int X, int Y, TColor Color) override
    {
        FreeContext();
        if (X < 0 || Y < 0 || X >= FBitmap->FWidth || Y >= FBitmap->FHeight)
            return;
        FBitmap->SetPixelRgb(X, Y, TColorToQRgb(Color));
    }

private:
    TBitmap *FBitmap;
    QImage FImage;
    bool FProxy = false;
};

// ---- TBitmap ---------------------------------------------------------------

TBitmap::TBitmap() = default;

TBitmap::~TBitmap()
{
    FCanvas.reset();
}

std::unique_ptr<TGraphic> TBitmap::NewInstance() const
{
    return std::make_unique<TBitmap>();
}

void TBitmap::ReleaseCanvas() const
{
    if (FCanvas)
        FCanvas->FreeContext();
}

TCanvas &TBitmap::Canvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TBitmapCanvas>(this);
    return *FCanvas;
}

void TBitmap::Assign(const TGraphic &Source)
{
    if (&Source == this)
        return;
    const TBitmap *B = dynamic_cast<const TBitmap *>(&Source);
    if (!B) {
        Source.AssignTo(*this);
        LoadFacts = Source.LoadFacts;
        return;
    }
    ReleaseCanvas();
    B->ReleaseCanvas();
    LoadFacts = B->LoadFacts;
    FBits = B->FBits;
    FWidth = B->FWidth;
    FHeight = B->FHeight;
    FStride = B->FStride;
    FPixelFormat = B->FPixelFormat;
    FAlphaFormat = B->FAlphaFormat;
    FPalette = B->FPalette;
    FTransparent = B->FTransparent;
    FTransparentColor = B->FTransparentColor;
    FTransparentMode = B->FTransparentMode;
    Changed();
}

void TBitmap::Assign(std::nullptr_t)
{
    ReleaseCanvas();
    FBits.clear();
    FBits.shrink_to_fit();
    FWidth = FHeight = FStride = 0;
    FPixelFormat = pfDevice;
    FAlphaFormat = afIgnored;
    FPalette.clear();
    FTransparentColor = clDefault;
    FTransparentMode = tmAuto;
    LoadFacts = {};
    Changed();
}

void TBitmap::SetSize(int NewWidth, int NewHeight)
{
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    int NewStride = 0;
    std::vector<uint8_t> NewBits = AllocateBits(NewWidth, NewHeight, FPixelFormat, NewStride);
    ReleaseCanvas();
    const int W = std::min(FWidth, NewWidth), H = std::min(FHeight, NewHeight);
    const int Bits = PixelFormatBits(FPixelFormat);
    const int RowBytes = int((int64_t(W) * Bits + 7) / 8);
    const int Partial = int((int64_t(W) * Bits) % 8);
    for (int Y = 0; Y < H && RowBytes > 0; ++Y) {
        uint8_t *Dst = NewBits.data() + int64_t(Y) * NewStride;
        std::memcpy(Dst, FBits.data() + int64_t(Y) * FStride, size_t(RowBytes));
        if (Partial)  // clear the bits of pixels beyond the kept width
            Dst[RowBytes - 1] &= uint8_t(0xFF << (8 - Partial));
    }
    FBits = std::move(NewBits);
    FStride = NewStride;
    FWidth = NewWidth;
    FHeight = NewHeight;
    if (IsIndexed(FPixelFormat) && FPalette.empty())
        FPalette = DefaultPalette(FPixelFormat);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    if (Value == pfCustom)
        throw EInvalidGraphic(QStringLiteral("Invalid pixel format"));
    ReleaseCanvas();
    const bool Same32 = (Value == pfDevice || Value == pf32bit) && (FPixelFormat == pfDevice || FPixelFormat == pf32bit);
    if (Same32 || Empty()) {
        if (!Same32) {
            int NewStride = 0;
            FBits = AllocateBits(FWidth, FHeight, Value, NewStride);
            FStride = NewStride;
        }
        FPixelFormat = Value;
        FPalette = DefaultPalette(Value);
        Changed();
        return;
    }
    int NewStride = 0;
    std::vector<uint8_t> NewBits = AllocateBits(FWidth, FHeight, Value, NewStride);
    std::vector<TColor> NewPalette = DefaultPalette(Value);
    const TRowAccess From{FPixelFormat, &FPalette};
    const TRowAccess To{Value, &NewPalette};
    const bool From32 = PixelFormatBits(FPixelFormat) == 32;
    // A picture whose alpha counts loses it as it is shown: over white.
    const bool OverWhite = From32 && FAlphaFormat == afDefined;
    TNearest Nearest(NewPalette);
    for (int Y = 0; Y < FHeight; ++Y) {
        const uint8_t *Src = FBits.data() + int64_t(Y) * FStride;
        uint8_t *Dst = NewBits.data() + int64_t(Y) * NewStride;
        for (int X = 0; X < FWidth; ++X) {
            QRgb C = From.Get(Src, X);
            if (OverWhite && qAlpha(C) != 255) {
                const int A = qAlpha(C), Rest = 255 * (255 - A);
                C = qRgb((qRed(C) * A + Rest + 127) / 255, (qGreen(C) * A + Rest + 127) / 255,
                         (qBlue(C) * A + Rest + 127) / 255);
            }
            if (IsIndexed(Value)) {
                To.SetIndex(Dst, X, unsigned(Nearest.Find(C)));
            } else {
                if (!From32)  // a new alpha byte starts at zero, like the platform's
                    C &= 0xFFFFFF;
                To.Set(Dst, X, C);
            }
        }
    }
    FBits = std::move(NewBits);
    FStride = NewStride;
    FPixelFormat = Value;
    FPalette = std::move(NewPalette);
    Changed();
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value)
{
    if (Value == FAlphaFormat)
        return;
    ReleaseCanvas();
    if (PixelFormatBits(FPixelFormat) == 32 && (Value == afPremultiplied || FAlphaFormat == afPremultiplied)) {
        const bool Multiply = Value == afPremultiplied;
        for (int Y = 0; Y < FHeight; ++Y) {
            uint8_t *P = FBits.data() + int64_t(Y) * FStride;
            for (int X = 0; X < FWidth; ++X, P += 4) {
                const unsigned A = P[3];
                for (int C = 0; C < 3; ++C) {
                    if (Multiply)
                        P[C] = uint8_t((P[C] * A + 127) / 255);
                    else if (A)
                        P[C] = uint8_t(std::min(255u, (P[C] * 255 + A / 2) / A));
                }
            }
        }
    }
    FAlphaFormat = Value;
    Changed();
}

uint8_t *TBitmap::ScanLine(int Row)
{
    if (Row < 0 || Row >= FHeight)
        throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
    ReleaseCanvas();
    if (FPixelFormat == pfDevice)
        FPixelFormat = pf32bit;
    return FBits.data() + int64_t(Row) * FStride;
}

const uint8_t *TBitmap::ScanLine(int Row) const
{
    if (Row < 0 || Row >= FHeight)
        throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
    ReleaseCanvas();
    return FBits.data() + int64_t(Row) * FStride;
}

std::vector<TColor> TBitmap::Palette() const
{
    return IsIndexed(FPixelFormat) ? FPalette : std::vector<TColor>();
}

void TBitmap::SetPalette(const std::vector<TColor> &Entries)
{
    if (!IsIndexed(FPixelFormat) || Entries.empty())
        return;
    ReleaseCanvas();
    FPalette.assign(Entries.begin(), Entries.begin() + std::min<size_t>(Entries.size(), PaletteCapacity(FPixelFormat)));
    Changed();
}

void TBitmap::SetPaletteEntries(int StartIndex, const std::vector<TColor> &Entries)
{
    if (!IsIndexed(FPixelFormat) || StartIndex < 0)
        return;
    ReleaseCanvas();
    for (size_t I = 0; I < Entries.size() && size_t(StartIndex) + I < FPalette.size(); ++I)
        FPalette[StartIndex + I] = Entries[I];
    Changed();
}

TColor TBitmap::TransparentColor() const
{
    if (FTransparentColor != clDefault)
        return ColorToRGB(FTransparentColor);
    if (FPixelFormat == pf1bit)
        return clWhite;
    if (Empty())
        return -1;
    ReleaseCanvas();
    return QRgbToTColor(PixelRgb(0, FHeight - 1));
}

void TBitmap::SetTransparentColor(TColor Value)
{
    if (Value == FTransparentColor)
        return;
    FTransparentColor = Value;
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value)
{
    if (Value == FTransparentMode)
        return;
    SetTransparentColor(Value == tmAuto ? clDefault : TransparentColor());
}

QRgb TBitmap::PixelRgb(int X, int Y) const
{
    const TRowAccess A{FPixelFormat, &FPalette};
    return A.Get(FBits.data() + int64_t(Y) * FStride, X);
}

void TBitmap::SetPixelRgb(int X, int Y, QRgb Rgb)
{
    uint8_t *Row = FBits.data() + int64_t(Y) * FStride;
    const TRowAccess A{FPixelFormat, &FPalette};
    if (IsIndexed(FPixelFormat))
        A.SetIndex(Row, X, unsigned(NearestIndex(Rgb)));
    else
        A.Set(Row, X, Rgb | 0xFF000000u);
}

int TBitmap::NearestIndex(QRgb Rgb) const
{
    TNearest N(FPalette);
    return N.Find(Rgb);
}

QImage TBitmap::WrapForPainting()
{
    QImage::Format F = QImage::Format_RGB32;
    switch (FPixelFormat) {
    case pf15bit: F = QImage::Format_RGB555; break;
    case pf16bit: F = QImage::Format_RGB16; break;
    case pf24bit: F = QImage::Format_BGR888; break;
    default:
        F = FAlphaFormat == afDefined         ? QImage::Format_ARGB32
            : FAlphaFormat == afPremultiplied ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB32;
        break;
    }
    return QImage(FBits.data(), FWidth, FHeight, FStride, F);
}

// ---- Qt interop -------------------------------------------------------------

QImage TBitmap::ToQImage() const
{
    if (Empty())
        return QImage();
    ReleaseCanvas();
    QImage::Format F;
    switch (FPixelFormat) {
    case pf1bit: F = QImage::Format_Mono; break;
    case pf4bit:
    case pf8bit: F = QImage::Format_Indexed8; break;
    case pf15bit: F = QImage::Format_RGB555; break;
    case pf16bit: F = QImage::Format_RGB16; break;
    case pf24bit: F = QImage::Format_BGR888; break;
    default:
        F = FAlphaFormat == afDefined         ? QImage::Format_ARGB32
            : FAlphaFormat == afPremultiplied ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB32;
        break;
    }
    QImage Img(FWidth, FHeight, F);
    if (Img.isNull())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    if (IsIndexed(FPixelFormat)) {
        QList<QRgb> Table;
        for (int I = 0; I < PaletteCapacity(FPixelFormat); ++I)
            Table.push_back(PaletteRgb(FPalette, unsigned(I)));
        Img.setColorTable(Table);
    }
    const TRowAccess A{FPixelFormat, &FPalette};
    for (int Y = 0; Y < FHeight; ++Y) {
        const uint8_t *Src = FBits.data() + int64_t(Y) * FStride;
        uint8_t *Dst = Img.scanLine(Y);
        if (FPixelFormat == pf4bit) {
            for (int X = 0; X < FWidth; ++X)
                Dst[X] = uint8_t(A.Index(Src, X));
        } else {
            std::memcpy(Dst, Src, size_t(std::min<qsizetype>(FStride, Img.bytesPerLine())));
            if (F == QImage::Format_RGB32)
                for (int X = 0; X < FWidth; ++X)
                    Dst[4 * X + 3] = 0xFF;
        }
    }
    return Img;
}

void TBitmap::FromQImage(const QImage &Image)
{
    if (Image.isNull()) {
        Assign(nullptr);
        return;
    }
    QImage Src;
    TPixelFormat Fmt;
    TAlphaFormat Alpha = afIgnored;
    std::vector<TColor> Pal;
    switch (Image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        Src = Image.convertToFormat(QImage::Format_Mono);
        Fmt = pf1bit;
        break;
    case QImage::Format_Indexed8:
        Src = Image;
        Fmt = pf8bit;
        break;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        Src = Image.convertToFormat(QImage::Format_Grayscale8);
        Fmt = pf8bit;
        for (int I = 0; I < 256; ++I)
            Pal.push_back(RGB(I, I, I));
        break;
    case QImage::Format_RGB555:
        Src = Image;
        Fmt = pf15bit;
        break;
    case QImage::Format_RGB16:
        Src = Image;
        Fmt = pf16bit;
        break;
    case QImage::Format_RGB32:
        Src = Image;
        Fmt = pf32bit;
        break;
    case QImage::Format_ARGB32:
        Src = Image;
        Fmt = pf32bit;
        Alpha = afDefined;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        Src = Image;
        Fmt = pf32bit;
        Alpha = afPremultiplied;
        break;
    default:
        if (Image.hasAlphaChannel()) {
            Src = Image.convertToFormat(QImage::Format_ARGB32);
            Fmt = pf32bit;
            Alpha = afDefined;
        } else {
            Src = Image.convertToFormat(QImage::Format_BGR888);
            Fmt = pf24bit;
        }
        break;
    }
    if (Src.isNull())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    if (Fmt == pf1bit || (Fmt == pf8bit && Pal.empty())) {
        for (QRgb C : Src.colorTable())
            Pal.push_back(QRgbToTColor(C));
        if (Pal.empty())
            Pal = DefaultPalette(Fmt);
        if (int(Pal.size()) > PaletteCapacity(Fmt))
            Pal.resize(size_t(PaletteCapacity(Fmt)));
    }
    int Stride = 0;
    std::vector<uint8_t> Bits = AllocateBits(Src.width(), Src.height(), Fmt, Stride);
    const qsizetype RowBytes = std::min<qsizetype>(Stride, Src.bytesPerLine());
    for (int Y = 0; Y < Src.height(); ++Y)
        std::memcpy(Bits.data() + int64_t(Y) * Stride, Src.constScanLine(Y), size_t(RowBytes));
    ReleaseCanvas();
    FBits = std::move(Bits);
    FStride = Stride;
    FWidth = Src.width();
    FHeight = Src.height();
    FPixelFormat = Fmt;
    FAlphaFormat = Alpha;
    FPalette = std::move(Pal);
    Changed();
}

TCanvas::TPixelFetch TBitmap::PixelFetch() const
{
    ReleaseCanvas();
    const TRowAccess A{FPixelFormat, &FPalette};
    const bool Wide = PixelFormatBits(FPixelFormat) == 32;
    const TAlphaFormat AlphaMode = FAlphaFormat;
    const uint8_t *Bits = FBits.data();
    const int Stride = FStride;
    return [A, Wide, AlphaMode, Bits, Stride](int Y, const int *X, int Count, QRgb *Out) {
        const uint8_t *Row = Bits + int64_t(Y) * Stride;
        for (int I = 0; I < Count; ++I)
            Out[I] = A.Get(Row, X[I]);
        if (!Wide)
            return;
        if (AlphaMode == afIgnored)
            for (int I = 0; I < Count; ++I)
                Out[I] |= 0xFF000000u;
        else if (AlphaMode == afPremultiplied)
            for (int I = 0; I < Count; ++I)
                Out[I] = qUnpremultiply(Out[I]);
    };
}

void TBitmap::Draw(TCanvas &ACanvas, const QRect &Rect)
{
    if (Empty())
        return;
    const bool Alpha = PixelFormatBits(FPixelFormat) == 32 && FAlphaFormat != afIgnored;
    // Pixels are read in place, only those that reach the target; drawing
    // onto the bitmap's own canvas reads a copy.
    TCanvas::TPixelFetch Fetch =
        FCanvas && &ACanvas == FCanvas.get() ? TCanvas::ImagePixels(ToQImage(), QPoint(0, 0)) : PixelFetch();
    if (Transparent()) {
        // Pixels of the transparent colour are left out.
        const QRgb Key = TColorToQRgb(TransparentColor()) & 0xFFFFFF;
        ACanvas.DrawPixels(
            Rect, QSize(FWidth, FHeight),
            [Fetch, Key, Alpha](int Y, const int *X, int Count, QRgb *Out) {
                Fetch(Y, X, Count, Out);
                for (int I = 0; I < Count; ++I) {
                    if (!Alpha)
                        Out[I] |= 0xFF000000u;
                    if ((Out[I] & 0xFFFFFF) == Key)
                        Out[I] = 0;
                }
            },
            true, true);
        return;
    }
    ACanvas.DrawPixels(Rect, QSize(FWidth, FHeight), Fetch, Alpha, Alpha);
}

// ---- BMP files -----------------------------------------------------------------

void TBitmap::SaveToStream(TStream &Stream)
{
    if (Empty())
        return;
    ReleaseCanvas();
    const TPixelFormat Fmt = FPixelFormat == pfDevice ? pf32bit : FPixelFormat;
    const int Bits = PixelFormatBits(Fmt);
    const uint32_t Colors = IsIndexed(Fmt) ? uint32_t(FPalette.size()) : 0;
    const bool Fields = Fmt == pf16bit;
    const uint32_t Offset = 14 + 40 + (Fields ? 12 : 0) + Colors * 4;
    const uint32_t ImageSize = uint32_t(int64_t(FStride) * FHeight);

    std::vector<uint8_t> H;
    H.reserve(Offset);
    H.push_back('B');
    H.push_back('M');
    PutU32(H, Offset + ImageSize);
    PutU16(H, 0);
    PutU16(H, 0);
    PutU32(H, Offset);
    PutU32(H, 40);
    PutU32(H, uint32_t(FWidth));
    PutU32(H, uint32_t(FHeight));  // positive: rows bottom-up
    PutU16(H, 1);
    PutU16(H, unsigned(Bits));
    PutU32(H, Fields ? 3 : 0);
    PutU32(H, ImageSize);
    PutU32(H, 0);
    PutU32(H, 0);
    PutU32(H, Colors);
    PutU32(H, 0);
    if (Fields) {
        PutU32(H, 0xF800);
        PutU32(H, 0x07E0);
        PutU32(H, 0x001F);
    }
    for (uint32_t I = 0; I < Colors; ++I) {
        const TColor C = ColorToRGB(FPalette[I]);
        H.push_back(uint8_t(GetBValue(C)));
        H.push_back(uint8_t(GetGValue(C)));
        H.push_back(uint8_t(GetRValue(C)));
        H.push_back(0);
    }
    Stream.WriteBuffer(H.data(), int64_t(H.size()));
    for (int Y = FHeight - 1; Y >= 0; --Y)
        Stream.WriteBuffer(FBits.data() + int64_t(Y) * FStride, FStride);
}

void TBitmap::LoadFromStream(TStream &Stream)
{
    const int64_t Start = Stream.GetPosition();
    const int64_t Avail = Stream.GetSize() - Start;
    if (Avail <= 0) {
        Assign(nullptr);
        return;
    }

    // File header and the size of the info header.
    uint8_t FH[18];
    ReadExact(Stream, FH, sizeof FH);
    if (FH[0] != 'B' || FH[1] != 'M')
        InvalidBitmap();
    const uint32_t OffBits = U32(FH + 10);
    const uint32_t HeaderSize = U32(FH + 14);
    if (HeaderSize != 12 && (HeaderSize < 16 || HeaderSize > 1024) )
        InvalidBitmap();
    if (int64_t(14) + HeaderSize > Avail)
        InvalidBitmap();

    uint8_t IH[124] = {};
    const uint32_t Keep = std::min<uint32_t>(HeaderSize, 124) - 4;
    ReadExact(Stream, IH + 4, Keep);
    if (HeaderSize > 124)
        Stream.Seek(HeaderSize - 124, TSeekOrigin::soCurrent);

    int64_t Width, Height;
    int Bits;
    uint32_t Compression = 0, SizeImage = 0, ClrUsed = 0;
    uint32_t Masks[4] = {0, 0, 0, 0};
    int EntrySize = 4;
    if (HeaderSize == 12) {
        Width = U16(IH + 4);
        Height = U16(IH + 6);
        Bits = U16(IH + 10);
        EntrySize = 3;
    } else {
        Width = int32_t(U32(IH + 4));
        Height = int32_t(U32(IH + 8));
        Bits = U16(IH + 14);
        Compression = U32(IH + 16);
        SizeImage = U32(IH + 20);
        ClrUsed = U32(IH + 32);
        if (HeaderSize >= 52)
            for (int I = 0; I < 3; ++I)
                Masks[I] = U32(IH + 40 + 4 * I);
        if (HeaderSize >= 56)
            Masks[3] = U32(IH + 52);
    }
    const bool TopDown = Height < 0;
    Height = Height < 0 ? -Height : Height;
    if (Width <= 0 || Height <= 0 || Width > std::numeric_limits<int32_t>::max() ||
        Height > std::numeric_limits<int32_t>::max())
        InvalidBitmap();
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32)
        InvalidBitmap();
    const bool Rle = Compression == 1 || Compression == 2;
    switch (Compression) {
    case 0: break;
    case 1: if (Bits != 8 || TopDown) InvalidBitmap(); break;
    case 2: if (Bits != 4 || TopDown) InvalidBitmap(); break;
    case 3: if (Bits != 16 && Bits != 32) InvalidBitmap(); break;
    default: InvalidBitmap();
    }
    int64_t Consumed = 14 + HeaderSize;
    if (Compression == 3 && HeaderSize < 52) {
        uint8_t M[12];
        ReadExact(Stream, M, sizeof M);
        for (int I = 0; I < 3; ++I)
            Masks[I] = U32(M + 4 * I);
        Consumed += 12;
    }

    // Palette: ClrUsed entries when given and sensible, else the full table;
    // a palette running into the pixel data is cut at the data.
    std::vector<TColor> Pal;
    if (Bits <= 8) {
        int64_t Count = (ClrUsed > 0 && ClrUsed <= (1u << Bits)) ? ClrUsed : (int64_t(1) << Bits);
        if (OffBits > Consumed && Consumed + Count * EntrySize > OffBits)
            Count = (OffBits - Consumed) / EntrySize;
        if (Count <= 0 || Consumed + Count * EntrySize > Avail)
            InvalidBitmap();
        std::vector<uint8_t> P(size_t(Count * EntrySize));
        ReadExact(Stream, P.data(), int64_t(P.size()));
        for (int64_t I = 0; I < Count; ++I)
            Pal.push_back(RGB(P[I * EntrySize + 2], P[I * EntrySize + 1], P[I * EntrySize]));
        Consumed += Count * EntrySize;
    }

    // Pixel data starts at OffBits when that points past the headers.
    int64_t DataStart = Consumed;
    if (OffBits > Avail)
        InvalidBitmap();
    if (OffBits > Consumed)
        DataStart = OffBits;
    Stream.SetPosition(Start + DataStart);

    // Target format.
    TPixelFormat Fmt;
    bool Direct = true;  // rows are stored in the target layout
    switch (Bits) {
    case 1: Fmt = pf1bit; break;
    case 4: Fmt = pf4bit; break;
    case 8: Fmt = pf8bit; break;
    case 24: Fmt = pf24bit; break;
    case 16:
        if (Compression == 0 || (Masks[0] == 0x7C00 && Masks[1] == 0x03E0 && Masks[2] == 0x001F))
            Fmt = pf15bit;
        else if (Masks[0] == 0xF800 && Masks[1] == 0x07E0 && Masks[2] == 0x001F)
            Fmt = pf16bit;
        else {
            Fmt = pf24bit;
            Direct = false;
        }
        break;
    default:
        Fmt = pf32bit;
        Direct = Compression == 0 ||
                 (Masks[0] == 0x00FF0000 && Masks[1] == 0x0000FF00 && Masks[2] == 0x000000FF);
        break;
    }
    // RLE data bounds the picture it may announce.
    const int64_t RleBytes = (SizeImage > 0 && SizeImage <= Avail - DataStart) ? SizeImage : Avail - DataStart;
    if (Rle && !PxRleDataCanFill(Width, Height, RleBytes))
        InvalidBitmap();

    const int W = int(Width), H = int(Height);
    const int64_t SrcStride = (Width * Bits + 31) / 32 * 4;
    const int64_t RowBytes = (Width * Bits + 7) / 8;
    // Truncated data (the last row may lack its padding); checked without overflow.
    if (!Rle && (RowBytes > Avail - DataStart || (Avail - DataStart - RowBytes) / SrcStride < H - 1))
        InvalidBitmap();

    int Stride = 0;
    std::vector<uint8_t> Dest = AllocateBits(W, H, Fmt, Stride);
    auto RowOf = [&](int FileRow) { return Dest.data() + int64_t(TopDown ? FileRow : H - 1 - FileRow) * Stride; };

    if (Rle) {
        std::vector<uint8_t> D(static_cast<size_t>(RleBytes));
        ReadExact(Stream, D.data(), RleBytes);
        const TRowAccess A{Fmt, &Pal};
        size_t I = 0;
        int X = 0, Y = 0;
        bool Ended = false;
        auto Put = [&](unsigned Index) {  // pixels past the right edge are dropped
            if (X < W) {
                if (Y < H)
                    A.SetIndex(RowOf(Y), X, Index);
                ++X;
            }
        };
        while (!Ended && Y < H) {
            if (I + 2 > D.size())
                InvalidBitmap();
            const unsigned Count = D[I], Value = D[I + 1];
            I += 2;
            if (Count > 0) {
                for (unsigned K = 0; K < Count; ++K)
                    Put(Bits == 8 ? Value : ((K & 1) ? (Value & 0x0F) : (Value >> 4)));
                continue;
            }
            switch (Value) {
            case 0: X = 0; ++Y; break;
            case 1: Ended = true; break;
            case 2:
                if (I + 2 > D.size())
                    InvalidBitmap();
                X = std::min(W, X + D[I]);
                Y += D[I + 1];
                I += 2;
                break;
            default: {
                const size_t Bytes = Bits == 8 ? Value : (Value + 1) / 2;
                if (I + Bytes > D.size())
                    InvalidBitmap();
                for (unsigned K = 0; K < Value; ++K)
                    Put(Bits == 8 ? D[I + K] : ((K & 1) ? (D[I + K / 2] & 0x0F) : (D[I + K / 2] >> 4)));
                I += (Bytes + 1) & ~size_t(1);
                break;
            }
            }
        }
        Stream.SetPosition(Start + DataStart + int64_t(std::min(I, D.size())));
    } else if (Direct) {
        for (int R = 0; R < H; ++R)
            ReadExact(Stream, RowOf(R), R == H - 1 ? RowBytes : SrcStride);
        if (SrcStride > RowBytes && DataStart + SrcStride * H <= Avail)
            Stream.Seek(SrcStride - RowBytes, TSeekOrigin::soCurrent);
    } else {
        const TField Fr(Masks[0]), Fg(Masks[1]), Fb(Masks[2]), Fa(Bits == 32 ? Masks[3] : 0);
        const TRowAccess A{Fmt, &Pal};
        std::vector<uint8_t> Raw(static_cast<size_t>(SrcStride));
        for (int R = 0; R < H; ++R) {
            ReadExact(Stream, Raw.data(), R == H - 1 ? RowBytes : SrcStride);
            uint8_t *Row = RowOf(R);
            for (int X = 0; X < W; ++X) {
                const uint32_t V = Bits == 16 ? U16(Raw.data() + 2 * X) : U32(Raw.data() + 4 * X);
                A.Set(Row, X, qRgba(Fr.Get(V), Fg.Get(V), Fb.Get(V), Fa.Get(V)));
            }
        }
    }

    ReleaseCanvas();
    FBits = std::move(Dest);
    FStride = Stride;
    FWidth = W;
    FHeight = H;
    FPixelFormat = Fmt;
    FAlphaFormat = afIgnored;
    FPalette = std::move(Pal);
    Changed();
}

#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxBlockReader.h"

#include "platform/icc/CmykProfile.h"

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/LargeBlocks.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

// A decoded pixel: 16 bits a channel. 8-bit sources are widened by x 257, so
// the high byte gives the 8-bit value back exactly.
struct TPx16 {
    uint16_t r = 0, g = 0, b = 0;
};

constexpr int BitsOf[PxPixelFormatCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};

inline uint8_t Grey8(const TPx16 &c)
{
    return uint8_t(((c.r >> 8) * 21 + (c.g >> 8) * 71 + (c.b >> 8) * 8) / 100);
}

inline uint16_t Grey16(const TPx16 &c)
{
    return uint16_t((uint32_t(c.r) * 21 + uint32_t(c.g) * 71 + uint32_t(c.b) * 8) / 100);
}

inline TPx16 Widen(const TPxRGB &c)
{
    return TPx16{uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)};
}

inline TPxRGB Narrow(const TPx16 &c)
{
    return TPxRGB{uint8_t(c.b >> 8), uint8_t(c.g >> 8), uint8_t(c.r >> 8)};
}

inline float ClampUnit(float f)
{
    if (!(f > 0.0f)) // also NaN
        return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

bool IsGreyFormat(TPxPixelFormat f)
{
    return f == px1g || f == px8g || f == px16g || f == px32f;
}

// Reads pixel X of a row. Wide asks float grey for full 16-bit precision
// (16-bit targets); otherwise float grey is Trunc(v x 255), as the 8-bit views show it.
TPx16 DecodePixel(TPxPixelFormat f, const uint8_t *row, int x, const std::vector<TPxRGB> &pal,
                  bool wide)
{
    switch (f) {
    case px1g: {
        uint16_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 65535 : 0;
        return TPx16{v, v, v};
    }
    case px8p: {
        uint8_t i = row[x];
        return i < pal.size() ? Widen(pal[i]) : TPx16{};
    }
    case px8g: {
        uint16_t v = uint16_t(row[x] * 257);
        return TPx16{v, v, v};
    }
    case px16g: {
        uint16_t v;
        std::memcpy(&v, row + size_t(x) * 2, 2);
        return TPx16{v, v, v};
    }
    case px24RGB: {
        const uint8_t *p = row + size_t(x) * 3;
        return TPx16{uint16_t(p[2] * 257), uint16_t(p[1] * 257), uint16_t(p[0] * 257)};
    }
    case px32f: {
        float v;
        std::memcpy(&v, row + size_t(x) * 4, 4);
        v = ClampUnit(v);
        // The small tolerance lets 8-bit levels stored as v / 255 come back unchanged.
        uint16_t w = wide ? uint16_t(std::lround(v * 65535.0f)) : uint16_t(int(v * 255.0f + 1e-3f) * 257);
        return TPx16{w, w, w};
    }
    case pxCMYK: {
        uint8_t bgr[3];
        PxCMYKToRGB(row + size_t(x) * 4, bgr);
        return TPx16{uint16_t(bgr[2] * 257), uint16_t(bgr[1] * 257), uint16_t(bgr[0] * 257)};
    }
    case px48RGB: {
        TPx16 c;
        const uint8_t *p = row + size_t(x) * 6;
        std::memcpy(&c.r, p, 2);
        std::memcpy(&c.g, p + 2, 2);
        std::memcpy(&c.b, p + 4, 2);
        return c;
    }
    case pxCIELab:
        return Widen(PxCIELabToRGB(row + size_t(x) * 3));
    case px32RGB: {
        const uint8_t *p = row + size_t(x) * 4;
        return TPx16{uint16_t(p[2] * 257), uint16_t(p[1] * 257), uint16_t(p[0] * 257)};
    }
    case ienull:
        break;
    }
    return TPx16{};
}

// Writes pixel X of a row in every format but px8p (whose index the caller picks).
void EncodePixel(TPxPixelFormat f, uint8_t *row, int x, const TPx16 &c)
{
    switch (f) {
    case px1g:
        if (Grey8(c) >= 128)
            row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        else
            row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        break;
    case px8g:
        row[x] = Grey8(c);
        break;
    case px16g: {
        uint16_t v = Grey16(c);
        std::memcpy(row + size_t(x) * 2, &v, 2);
        break;
    }
    case px24RGB: {
        uint8_t *p = row + size_t(x) * 3;
        p[0] = uint8_t(c.b >> 8);
        p[1] = uint8_t(c.g >> 8);
        p[2] = uint8_t(c.r >> 8);
        break;
    }
    case px32f: {
        float v = float(Grey16(c)) / 65535.0f;
        std::memcpy(row + size_t(x) * 4, &v, 4);
        break;
    }
    case pxCMYK: {
        const uint8_t bgr[3] = {uint8_t(c.b >> 8), uint8_t(c.g >> 8), uint8_t(c.r >> 8)};
        PxRGBToCMYK(bgr, row + size_t(x) * 4);
        break;
    }
    case px48RGB: {
        uint8_t *p = row + size_t(x) * 6;
        std::memcpy(p, &c.r, 2);
        std::memcpy(p + 2, &c.g, 2);
        std::memcpy(p + 4, &c.b, 2);
        break;
    }
    case pxCIELab:
        PxRGBToCIELab(Narrow(c), row + size_t(x) * 3);
        break;
    case px32RGB: {
        uint8_t *p = row + size_t(x) * 4;
        p[0] = uint8_t(c.b >> 8);
        p[1] = uint8_t(c.g >> 8);
        p[2] = uint8_t(c.r >> 8);
        p[3] = 0;
        break;
    }
    case px8p:
    case ienull:
        break;
    }
}

// Smallest sum of absolute channel differences; the first best entry wins.
uint8_t NearestIndex(const std::vector<TPxRGB> &pal, const TPxRGB &c)
{
    int best = 0, bestDist = 1 << 30;
    for (size_t i = 0; i < pal.size() && i < 256; ++i) {
        int d = std::abs(pal[i].r - c.r) + std::abs(pal[i].g - c.g) + std::abs(pal[i].b - c.b);
        if (d < bestDist) {
            bestDist = d;
            best = int(i);
        }
    }
    return uint8_t(best);
}

// Fixed colour cube of 6 x 7 x 6 levels used when a picture has more than 256 colours.
constexpr int CubeR = 6, CubeG = 7, CubeB = 6;

inline uint8_t CubeIndex(const TPxRGB &c)
{
    int r = (c.r * (CubeR - 1) + 127) / 255;
    int g = (c.g * (CubeG - 1) + 127) / 255;
    int b = (c.b * (CubeB - 1) + 127) / 255;
    return uint8_t((r * CubeG + g) * CubeB + b);
}

std::vector<TPxRGB> CubePalette()
{
    std::vector<TPxRGB> pal;
    for (int r = 0; r < CubeR; ++r)
        for (int g = 0; g < CubeG; ++g)
            for (int b = 0; b < CubeB; ++b)
                pal.push_back(TPxRGB{uint8_t(b * 255 / (CubeB - 1)), uint8_t(g * 255 / (CubeG - 1)),
                                     uint8_t(r * 255 / (CubeR - 1))});
    return pal;
}

inline uint32_t Key(const TPxRGB &c)
{
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Pixel memory for a picture, zeroed unless a decoder overwrites it all;
// raises on absurd sizes or failed allocation.
std::unique_ptr<uint8_t[]> NewBuffer(int Width, int Height, TPxPixelFormat Format, bool Zeroed = true)
{
    if (Width <= 0 || Height <= 0 || Format == ienull)
        return nullptr;
    if (int64_t(Width) * Height > PxMaxPixelCount)
        throw EOutOfMemory(QStringLiteral("Bitmap too large (%1 x %2)").arg(Width).arg(Height));
    size_t total = size_t(PxRowLength(Width, Format)) * size_t(Height);
    std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[total]);
    if (!bits)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    // Large pictures ask for huge pages before the first touch: zeroing tens of
    // megabytes of fresh 4 KiB pages costs more than decoding into them.
    if (total >= LargeBlockMinimum)
        AdviseHugePages(bits.get(), total);
    if (Zeroed)
        std::memset(bits.get(), 0, total);
    return bits;
}

void CheckAllocateArgs(int Width, int Height, TPxPixelFormat Format)
{
    if (Width < 0 || Height < 0)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid bitmap size (%1 x %2)").arg(Width).arg(Height));
    if (unsigned(Format) >= unsigned(PxPixelFormatCount))
        throw EInvalidGraphicOperation(QStringLiteral("Invalid pixel format %1").arg(int(Format)));
}

// Little-endian field writer and bounds-checked reader of the raw form.
struct TRawWriter {
    uint8_t *p;
    void Bytes(const void *src, size_t n)
    {
        if (n)
            std::memcpy(p, src, n);
        p += n;
    }
    void U8(uint8_t v) { *p++ = v; }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            *p++ = uint8_t(v >> (8 * i));
    }
    void U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            *p++ = uint8_t(v >> (8 * i));
    }
    void F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        U64(u);
    }
};

constexpr char RawMagic[12] = {'T', 'P', 'x', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};
constexpr int RawBitAlignment = 32;

inline double SrgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double LinearToSrgb(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

inline uint8_t ClampRound(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : uint8_t(std::lround(v));
}

// D65 white point.
constexpr double Xn = 0.95047, Yn = 1.0, Zn = 1.08883;
constexpr double LabEps = 6.0 / 29.0;

} // namespace

int PxBitsPerPixel(TPxPixelFormat Format)
{
    return unsigned(Format) < unsigned(PxPixelFormatCount) ? BitsOf[Format] : 0;
}

int64_t PxRowLength(int Width, TPxPixelFormat Format)
{
    if (Width <= 0)
        return 0;
    return (int64_t(Width) * PxBitsPerPixel(Format) + 31) / 32 * 4;
}

void PxRGBToCIELab(const TPxRGB &Colour, uint8_t *Lab)
{
    double r = SrgbToLinear(Colour.r / 255.0), g = SrgbToLinear(Colour.g / 255.0),
           b = SrgbToLinear(Colour.b / 255.0);
    double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / Xn;
    double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / Yn;
    double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / Zn;
    auto f = [](double t) {
        return t > LabEps * LabEps * LabEps ? std::cbrt(t) : t / (3 * LabEps * LabEps) + 4.0 / 29.0;
    };
    double fx = f(x), fy = f(y), fz = f(z);
    Lab[0] = ClampRound((116.0 * fy - 16.0) * 2.55);
    Lab[1] = ClampRound(500.0 * (fx - fy) + 128.0);
    Lab[2] = ClampRound(200.0 * (fy - fz) + 128.0);
}

TPxRGB PxCIELabToRGB(const uint8_t *Lab)
{
    double L = Lab[0] / 2.55, a = Lab[1] - 128.0, b = Lab[2] - 128.0;
    double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    auto finv = [](double t) { return t > LabEps ? t * t * t : 3 * LabEps * LabEps * (t - 4.0 / 29.0); };
    double x = Xn * finv(fx), y = Yn * finv(fy), z = Zn * finv(fz);
    double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    auto out = [](double c) { return ClampRound(LinearToSrgb(std::clamp(c, 0.0, 1.0)) * 255.0); };
    return TPxRGB{out(bl), out(g), out(r)};
}

void PxCMYKRowToRGB(const uint8_t *Cmyk, uint8_t *Bgr, int Count)
{
    if (Count <= 0 || PxCmykProfileToBgr(Cmyk, Bgr, Count))
        return;
    for (int i = 0; i < Count; ++i, Cmyk += 4, Bgr += 3) {
        const int k = Cmyk[3];
        Bgr[2] = uint8_t(Cmyk[0] * k / 255);
        Bgr[1] = uint8_t(Cmyk[1] * k / 255);
        Bgr[0] = uint8_t(Cmyk[2] * k / 255);
    }
}

void PxRGBRowToCMYK(const uint8_t *Bgr, uint8_t *Cmyk, int Count)
{
    if (Count <= 0 || PxCmykProfileFromBgr(Bgr, Cmyk, Count))
        return;
    for (int i = 0; i < Count; ++i, Bgr += 3, Cmyk += 4) {
        const int r = Bgr[2], g = Bgr[1], b = Bgr[0];
        const int k = std::max({r, g, b, 1});
        Cmyk[0] = uint8_t(r * 255 / k);
        Cmyk[1] = uint8_t(g * 255 / k);
        Cmyk[2] = uint8_t(b * 255 / k);
        Cmyk[3] = uint8_t(k);
    }
}

void PxCMYKToRGB(const uint8_t *Cmyk, uint8_t *Bgr) { PxCMYKRowToRGB(Cmyk, Bgr, 1); }

void PxRGBToCMYK(const uint8_t *Bgr, uint8_t *Cmyk) { PxRGBRowToCMYK(Bgr, Cmyk, 1); }

TPxBitmap::~TPxBitmap() = default;

void TPxBitmap::TakeBuffer(std::unique_ptr<uint8_t[]> Bits, int Width, int Height, TPxPixelFormat Format)
{
    FBits = std::move(Bits);
    if (!FBits)
        Width = Height = 0;
    FWidth = Width;
    FHeight = Height;
    FFormat = Format;
    FRowlen = int(PxRowLength(Width, Format));
}

void TPxBitmap::FitAlpha()
{
    if (FAlpha && (FAlpha->FWidth != FWidth || FAlpha->FHeight != FHeight)) {
        FAlpha->Allocate(FWidth, FHeight, px8g);
        FAlpha->Fill(TPxRGB{255, 255, 255});
        FAlpha->Full = true;
    }
}

void TPxBitmap::Allocate(int Width, int Height, TPxPixelFormat Format)
{
    AllocateBuffer(Width, Height, Format, true);
}

void TPxBitmap::AllocateForOverwrite(int Width, int Height, TPxPixelFormat Format)
{
    AllocateBuffer(Width, Height, Format, false);
}

void TPxBitmap::AllocateBuffer(int Width, int Height, TPxPixelFormat Format, bool Zeroed)
{
    CheckAllocateArgs(Width, Height, Format);
    // The same size and format again (picture after picture into one bitmap)
    // keeps the memory: fresh pages cost a fault and a clear each on first touch.
    if (FBits && Width == FWidth && Height == FHeight && Format == FFormat &&
        (!FAlpha || (FAlpha->FWidth == Width && FAlpha->FHeight == Height))) {
        if (Zeroed)
            std::memset(FBits.get(), 0, size_t(FRowlen) * size_t(FHeight));
        if (Format == px8p)
            FPalette.assign(256, TPxRGB{});
        else
            FPalette.clear();
        PaletteUsed = int(FPalette.size());
        return;
    }
    std::unique_ptr<uint8_t[]> bits = NewBuffer(Width, Height, Format, Zeroed);
    int w = bits ? Width : 0, h = bits ? Height : 0;
    // Make the resized alpha memory first so a failure leaves everything as it was.
    std::unique_ptr<uint8_t[]> alphaBits;
    bool refitAlpha = FAlpha && (FAlpha->FWidth != w || FAlpha->FHeight != h);
    if (refitAlpha) {
        alphaBits = NewBuffer(w, h, px8g);
        if (alphaBits)
            std::memset(alphaBits.get(), 255, size_t(PxRowLength(w, px8g)) * size_t(h));
    }
    TakeBuffer(std::move(bits), w, h, Format);
    if (Format == px8p)
        FPalette.assign(256, TPxRGB{});
    else
        FPalette.clear();
    PaletteUsed = int(FPalette.size());
    if (refitAlpha) {
        FAlpha->TakeBuffer(std::move(alphaBits), w, h, px8g);
        FAlpha->Full = true;
    }
}

void TPxBitmap::FreeImage()
{
    TakeBuffer(nullptr, 0, 0, FFormat);
    FPalette.clear();
    PaletteUsed = 0;
    FAlpha.reset();
}

uint8_t *TPxBitmap::ScanLine(int Row)
{
    if (Row < 0 || Row >= FHeight)
        throw ERangeError(QStringLiteral("Scan line index out of range (%1)").arg(Row));
    return FBits.get() + size_t(Row) * size_t(FRowlen);
}

const uint8_t *TPxBitmap::ScanLine(int Row) const
{
    return const_cast<TPxBitmap *>(this)->ScanLine(Row);
}

TPxRGB TPxBitmap::GetPixelRGB(int X, int Y) const
{
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight)
        throw ERangeError(QStringLiteral("Pixel (%1, %2) out of range").arg(X).arg(Y));
    return Narrow(DecodePixel(FFormat, ScanLine(Y), X, FPalette, false));
}

void TPxBitmap::SetPaletteLength(int Length)
{
    if (Length < 0 || Length > 256)
        throw ERangeError(QStringLiteral("Palette length %1 out of range").arg(Length));
    FPalette.resize(size_t(Length));
    PaletteUsed = Length;
}

void TPxBitmap::Fill(const TPxRGB &Colour)
{
    if (IsEmpty())
        return;
    uint8_t *first = FBits.get();
    if (FFormat == px1g) {
        std::memset(first, Grey8(Widen(Colour)) >= 128 ? 0xFF : 0x00, size_t(FRowlen));
    } else if (FFormat == px8p) {
        std::memset(first, NearestIndex(FPalette, Colour), size_t(FWidth));
    } else {
        TPx16 c = Widen(Colour);
        for (int x = 0; x < FWidth; ++x)
            EncodePixel(FFormat, first, x, c);
    }
    for (int y = 1; y < FHeight; ++y)
        std::memcpy(first + size_t(y) * size_t(FRowlen), first, size_t(FRowlen));
}

void TPxBitmap::SetPixelFormat(TPxPixelFormat Format)
{
    CheckAllocateArgs(0, 0, Format);
    if (Format == FFormat)
        return;
    if (Format == ienull) {
        FreeImage();
        FFormat = ienull;
        return;
    }
    if (IsEmpty()) {
        FFormat = Format;
        FRowlen = 0;
        if (Format != px8p)
            FPalette.clear();
        return;
    }
    ConvertTo(Format);
}

void TPxBitmap::ConvertTo(TPxPixelFormat Format)
{
    std::unique_ptr<uint8_t[]> bits = NewBuffer(FWidth, FHeight, Format);
    const size_t newRowlen = size_t(PxRowLength(FWidth, Format));
    const bool wide = Format == px16g || Format == px48RGB;
    std::vector<TPxRGB> newPalette;

    if (Format == px8p) {
        if (FFormat == px1g) {
            newPalette = {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}};
            for (int y = 0; y < FHeight; ++y) {
                const uint8_t *src = ScanLine(y);
                uint8_t *dst = bits.get() + size_t(y) * newRowlen;
                for (int x = 0; x < FWidth; ++x)
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0;
            }
        } else if (IsGreyFormat(FFormat)) {
            for (int i = 0; i < 256; ++i)
                newPalette.push_back(TPxRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
            for (int y = 0; y < FHeight; ++y) {
                const uint8_t *src = ScanLine(y);
                uint8_t *dst = bits.get() + size_t(y) * newRowlen;
                for (int x = 0; x < FWidth; ++x)
                    dst[x] = Grey8(DecodePixel(FFormat, src, x, FPalette, false));
            }
        } else {
            // The picture's own colours when there are at most 256, else a fixed cube.
            std::unordered_map<uint32_t, uint8_t> index;
            bool exact = true;
            for (int y = 0; y < FHeight && exact; ++y) {
                const uint8_t *src = ScanLine(y);
                for (int x = 0; x < FWidth; ++x) {
                    TPxRGB c = Narrow(DecodePixel(FFormat, src, x, FPalette, false));
                    if (index.find(Key(c)) != index.end())
                        continue;
                    if (newPalette.size() == 256) {
                        exact = false;
                        break;
                    }
                    index.emplace(Key(c), uint8_t(newPalette.size()));
                    newPalette.push_back(c);
                }
            }
            if (!exact)
                newPalette = CubePalette();
            for (int y = 0; y < FHeight; ++y) {
                const uint8_t *src = ScanLine(y);
                uint8_t *dst = bits.get() + size_t(y) * newRowlen;
                for (int x = 0; x < FWidth; ++x) {
                    TPxRGB c = Narrow(DecodePixel(FFormat, src, x, FPalette, false));
                    dst[x] = exact ? index[Key(c)] : CubeIndex(c);
                }
            }
        }
    } else {
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t *src = ScanLine(y);
            uint8_t *dst = bits.get() + size_t(y) * newRowlen;
            for (int x = 0; x < FWidth; ++x)
                EncodePixel(Format, dst, x, DecodePixel(FFormat, src, x, FPalette, wide));
        }
    }
    TakeBuffer(std::move(bits), FWidth, FHeight, Format);
    FPalette = std::move(newPalette);
    PaletteUsed = int(FPalette.size());
}

void TPxBitmap::Assign(const TPxBitmap &Source)
{
    if (&Source == this)
        return;
    std::unique_ptr<TPxBitmap> alpha;
    if (Source.FAlpha) {
        alpha = std::make_unique<TPxBitmap>();
        alpha->Assign(*Source.FAlpha);
    }
    // The memory is kept when the geometry is the same, as by Allocate.
    if (!FBits || FWidth != Source.FWidth || FHeight != Source.FHeight || FFormat != Source.FFormat)
        TakeBuffer(NewBuffer(Source.FWidth, Source.FHeight, Source.FFormat, false), Source.FWidth, Source.FHeight,
                   Source.FFormat);
    if (FBits)
        std::memcpy(FBits.get(), Source.FBits.get(), size_t(Source.FRowlen) * size_t(Source.FHeight));
    FPalette = Source.FPalette;
    PaletteUsed = Source.PaletteUsed;
    Full = Source.Full;
    BlackValue = Source.BlackValue;
    WhiteValue = Source.WhiteValue;
    std::copy(std::begin(Source.ChannelOffset), std::end(Source.ChannelOffset), ChannelOffset);
    EnableChannelOffset = Source.EnableChannelOffset;
    Contrast = Source.Contrast;
    // Last: Source may be this bitmap's own alpha channel.
    FAlpha = std::move(alpha);
}

void TPxBitmap::AssignImage(const TPxBitmap &Source)
{
    if (&Source == this)
        return;
    // The memory is kept when the geometry is the same, as by Allocate.
    if (!FBits || FWidth != Source.FWidth || FHeight != Source.FHeight || FFormat != Source.FFormat)
        TakeBuffer(NewBuffer(Source.FWidth, Source.FHeight, Source.FFormat, false), Source.FWidth, Source.FHeight,
                   Source.FFormat);
    if (FBits)
        std::memcpy(FBits.get(), Source.FBits.get(), size_t(Source.FRowlen) * size_t(Source.FHeight));
    FPalette = Source.FPalette;
    PaletteUsed = Source.PaletteUsed;
    FitAlpha();
}

void TPxBitmap::CopyRectTo(TPxBitmap &Dest, int SourceX, int SourceY, int DestX, int DestY, int RectWidth,
                           int RectHeight, bool CopyAlpha) const
{
    if (&Dest == this) {
        // Overlapping areas: go through a copy.
        TPxBitmap copy;
        copy.Assign(*this);
        copy.CopyRectTo(Dest, SourceX, SourceY, DestX, DestY, RectWidth, RectHeight, CopyAlpha);
        return;
    }
    // Clip in 64 bits so extreme arguments cannot overflow.
    int64_t sx = SourceX, sy = SourceY, dx = DestX, dy = DestY, w = RectWidth, h = RectHeight;
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    w = std::min({w, int64_t(FWidth) - sx, int64_t(Dest.FWidth) - dx});
    h = std::min({h, int64_t(FHeight) - sy, int64_t(Dest.FHeight) - dy});
    if (w <= 0 || h <= 0 || FFormat == ienull || Dest.FFormat == ienull)
        return;

    if (Dest.FFormat == FFormat && FFormat == px1g) {
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t *src = ScanLine(int(sy + y));
            uint8_t *dst = Dest.ScanLine(int(dy + y));
            for (int64_t x = 0; x < w; ++x) {
                int64_t s = sx + x, d = dx + x;
                uint8_t bit = uint8_t(0x80 >> (d & 7));
                if (src[s >> 3] & (0x80 >> (s & 7)))
                    dst[d >> 3] |= bit;
                else
                    dst[d >> 3] &= uint8_t(~bit);
            }
        }
    } else if (Dest.FFormat == FFormat) {
        const size_t bpp = size_t(BitCount() / 8);
        for (int64_t y = 0; y < h; ++y)
            std::memcpy(Dest.ScanLine(int(dy + y)) + size_t(dx) * bpp, ScanLine(int(sy + y)) + size_t(sx) * bpp,
                        size_t(w) * bpp);
    } else {
        const bool wide = Dest.FFormat == px16g || Dest.FFormat == px48RGB;
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t *src = ScanLine(int(sy + y));
            uint8_t *dst = Dest.ScanLine(int(dy + y));
            for (int64_t x = 0; x < w; ++x) {
                TPx16 c = DecodePixel(FFormat, src, int(sx + x), FPalette, wide);
                if (Dest.FFormat == px8p)
                    dst[dx + x] = NearestIndex(Dest.FPalette, Narrow(c));
                else
                    EncodePixel(Dest.FFormat, dst, int(dx + x), c);
            }
        }
    }

    if (CopyAlpha) {
        TPxBitmap &destAlpha = Dest.AlphaChannel();
        if (FAlpha) {
            FAlpha->CopyRectTo(destAlpha, int(sx), int(sy), int(dx), int(dy), int(w), int(h), false);
            destAlpha.Full = destAlpha.Full && FAlpha->Full;
        } else {
            for (int64_t y = 0; y < h; ++y)
                std::memset(destAlpha.ScanLine(int(dy + y)) + dx, 255, size_t(w));
        }
    }
}

void TPxBitmap::Resize(int NewWidth, int NewHeight, const TPxRGB &Background, int AlphaFill, int HAlign,
                       int VAlign)
{
    auto offset = [](int align, int64_t diff) -> int64_t {
        return align == 1 ? diff / 2 : align == 2 ? diff : 0;
    };
    TPxBitmap canvas;
    canvas.Allocate(NewWidth, NewHeight, FFormat);
    canvas.FPalette = FPalette;
    canvas.PaletteUsed = PaletteUsed;
    canvas.Fill(Background);
    int64_t dx = offset(HAlign, int64_t(canvas.FWidth) - FWidth);
    int64_t dy = offset(VAlign, int64_t(canvas.FHeight) - FHeight);
    // Clip here so the offsets handed on fit in an int.
    int64_t sx = std::max<int64_t>(0, -dx), sy = std::max<int64_t>(0, -dy);
    CopyRectTo(canvas, int(sx), int(sy), int(std::max<int64_t>(0, dx)), int(std::max<int64_t>(0, dy)), FWidth,
               FHeight, false);

    std::unique_ptr<TPxBitmap> alpha;
    if (FAlpha) {
        const uint8_t fill = uint8_t(std::clamp(AlphaFill, 0, 255));
        alpha = std::make_unique<TPxBitmap>();
        alpha->Allocate(canvas.FWidth, canvas.FHeight, px8g);
        alpha->Fill(TPxRGB{fill, fill, fill});
        FAlpha->CopyRectTo(*alpha, int(sx), int(sy), int(std::max<int64_t>(0, dx)), int(std::max<int64_t>(0, dy)),
                           FWidth, FHeight, false);
        bool grown = canvas.FWidth > FWidth || canvas.FHeight > FHeight;
        alpha->Full = FAlpha->Full && (fill == 255 || !grown);
    }
    TakeBuffer(std::move(canvas.FBits), canvas.FWidth, canvas.FHeight, FFormat);
    FAlpha = std::move(alpha);
}

TPxBitmap &TPxBitmap::AlphaChannel()
{
    if (!FAlpha) {
        auto alpha = std::make_unique<TPxBitmap>();
        alpha->Allocate(FWidth, FHeight, px8g);
        alpha->Fill(TPxRGB{255, 255, 255});
        alpha->Full = true;
        FAlpha = std::move(alpha);
    }
    return *FAlpha;
}

void TPxBitmap::RemoveAlphaChannel(bool Merge, const TPxRGB &BackColour)
{
    // A 16-bit channel blends by its high bytes.
    if (Merge && FAlpha && FAlpha->FFormat != px8g)
        FAlpha->SetPixelFormat(px8g);
    if (!FAlpha)
        return;
    if (Merge && !IsEmpty()) {
        auto mix = [](uint32_t c, uint32_t bk, uint32_t a) { return (c * a + bk * (255 - a)) / 255; };
        const TPx16 bk16 = Widen(BackColour);
        const uint8_t bkGrey = Grey8(bk16);
        const uint16_t bkGrey16 = Grey16(bk16);
        for (int y = 0; y < FHeight; ++y) {
            uint8_t *row = ScanLine(y);
            const uint8_t *a = FAlpha->ScanLine(y);
            for (int x = 0; x < FWidth; ++x) {
                switch (FFormat) {
                case px24RGB:
                case px32RGB: {
                    uint8_t *p = row + size_t(x) * (FFormat == px24RGB ? 3 : 4);
                    p[0] = uint8_t(mix(p[0], BackColour.b, a[x]));
                    p[1] = uint8_t(mix(p[1], BackColour.g, a[x]));
                    p[2] = uint8_t(mix(p[2], BackColour.r, a[x]));
                    break;
                }
                case px8g:
                    row[x] = uint8_t(mix(row[x], bkGrey, a[x]));
                    break;
                case px16g: {
                    uint16_t v;
                    std::memcpy(&v, row + size_t(x) * 2, 2);
                    v = uint16_t(mix(v, bkGrey16, a[x]));
                    std::memcpy(row + size_t(x) * 2, &v, 2);
                    break;
                }
                case px48RGB: {
                    const uint16_t bk[3] = {bk16.r, bk16.g, bk16.b};
                    for (int i = 0; i < 3; ++i) {
                        uint16_t v;
                        std::memcpy(&v, row + size_t(x) * 6 + size_t(i) * 2, 2);
                        v = uint16_t(mix(v, bk[i], a[x]));
                        std::memcpy(row + size_t(x) * 6 + size_t(i) * 2, &v, 2);
                    }
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    FAlpha.reset();
}

void TPxBitmap::SyncFull()
{
    if (FFormat != px8g)
        return;
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t *row = ScanLine(y);
        for (int x = 0; x < FWidth; ++x)
            if (row[x] != 255) {
                Full = false;
                return;
            }
    }
    Full = true;
}

int64_t TPxBitmap::RawSize() const
{
    int64_t size = 76 + 3 * int64_t(FPalette.size()) + int64_t(FHeight) * FRowlen;
    if (FAlpha)
        size += int64_t(FAlpha->FHeight) * FAlpha->FRowlen + 1;
    return size;
}

void TPxBitmap::SaveRawToBuffer(void *Buffer) const
{
    TRawWriter w{static_cast<uint8_t *>(Buffer)};
    w.Bytes(RawMagic, sizeof RawMagic);
    w.U32(0);
    w.U32(uint32_t(FPalette.size()));
    for (const TPxRGB &c : FPalette) {
        w.U8(c.b);
        w.U8(c.g);
        w.U8(c.r);
    }
    w.U32(uint32_t(FWidth));
    w.U32(uint32_t(FHeight));
    w.U8(uint8_t(FFormat));
    w.U8(Full ? 1 : 0);
    w.U32(uint32_t(PaletteUsed));
    w.F64(BlackValue);
    w.F64(WhiteValue);
    for (int32_t v : ChannelOffset)
        w.U32(uint32_t(v));
    w.U8(EnableChannelOffset ? 1 : 0);
    w.U32(uint32_t(Contrast));
    w.U32(RawBitAlignment);
    w.Bytes(FBits.get(), size_t(FHeight) * size_t(FRowlen));
    w.U8(FAlpha ? 1 : 0);
    if (FAlpha) {
        w.Bytes(FAlpha->FBits.get(), size_t(FAlpha->FHeight) * size_t(FAlpha->FRowlen));
        w.U8(FAlpha->Full ? 1 : 0);
    }
}

bool TPxBitmap::LoadRawFromBuffer(const void *Buffer, int64_t Size)
{
    if (!Buffer || Size < 0)
        return false;
    TPxBlockReader r{static_cast<const uint8_t *>(Buffer), Size};
    const uint8_t *magic = r.Take(sizeof RawMagic);
    if (!magic || std::memcmp(magic, RawMagic, sizeof RawMagic) != 0)
        return false;
    if (int32_t(r.U32()) < 0) // version
        return false;
    uint32_t paletteLength = r.U32();
    if (!r.Ok || paletteLength > 256)
        return false;
    std::vector<TPxRGB> palette(paletteLength);
    for (TPxRGB &c : palette) {
        c.b = r.U8();
        c.g = r.U8();
        c.r = r.U8();
    }
    int32_t width = int32_t(r.U32()), height = int32_t(r.U32());
    uint8_t format = r.U8();
    bool full = r.U8() != 0;
    int32_t paletteUsed = int32_t(r.U32());
    double black = r.F64(), white = r.F64();
    int32_t offsets[4];
    for (int32_t &v : offsets)
        v = int32_t(r.U32());
    bool offsetsEnabled = r.U8() != 0;
    int32_t contrast = int32_t(r.U32());
    uint32_t alignment = r.U32();
    if (!r.Ok || width < 0 || height < 0 || format >= PxPixelFormatCount || alignment == 0 || alignment % 8 != 0
        || alignment > 1024 || int64_t(width) * height > PxMaxPixelCount)
        return false;

    const TPxPixelFormat fmt = TPxPixelFormat(format);
    auto storedRowlen = [&](int bits) {
        return (int64_t(width) * bits + alignment - 1) / alignment * (alignment / 8);
    };
    const int64_t rowlen = storedRowlen(PxBitsPerPixel(fmt));
    if (rowlen * height > r.Left) // before allocating anything for a short block
        return false;
    TPxBitmap bmp;
    try {
        bmp.Allocate(width, height, fmt);
    } catch (const EOutOfMemory &) {
        return false;
    }
    const uint8_t *rows = r.Take(rowlen * height);
    const bool hasAlpha = r.U8() != 0;
    if (!r.Ok)
        return false;
    for (int y = 0; y < bmp.FHeight; ++y)
        std::memcpy(bmp.ScanLine(y), rows + rowlen * y, size_t(std::min<int64_t>(rowlen, bmp.FRowlen)));
    if (hasAlpha) {
        const int64_t alphaRowlen = storedRowlen(8);
        const uint8_t *alphaRows = r.Take(alphaRowlen * height);
        const bool alphaFull = r.U8() != 0;
        if (!r.Ok)
            return false;
        TPxBitmap &alpha = bmp.AlphaChannel();
        for (int y = 0; y < alpha.FHeight; ++y)
            std::memcpy(alpha.ScanLine(y), alphaRows + alphaRowlen * y,
                        size_t(std::min<int64_t>(alphaRowlen, alpha.FRowlen)));
        alpha.Full = alphaFull;
    }
    bmp.FPalette = std::move(palette);
    bmp.PaletteUsed = paletteUsed;
    bmp.Full = full;
    bmp.BlackValue = black;
    bmp.WhiteValue = white;
    std::copy(std::begin(offsets), std::end(offsets), bmp.ChannelOffset);
    bmp.EnableChannelOffset = offsetsEnabled;
    bmp.Contrast = contrast;

    TakeBuffer(std::move(bmp.FBits), bmp.FWidth, bmp.FHeight, bmp.FFormat);
    FPalette = std::move(bmp.FPalette);
    PaletteUsed = bmp.PaletteUsed;
    Full = bmp.Full;
    BlackValue = bmp.BlackValue;
    WhiteValue = bmp.WhiteValue;
    std::copy(std::begin(bmp.ChannelOffset), std::end(bmp.ChannelOffset), ChannelOffset);
    EnableChannelOffset = bmp.EnableChannelOffset;
    Contrast = bmp.Contrast;
    FAlpha = std::move(bmp.FAlpha);
    return true;
}

QImage TPxBitmap::ToQImage() const
{
    if (IsEmpty() || FFormat == ienull)
        return QImage();
    QImage img(FWidth, FHeight, FAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.isNull())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t *src = ScanLine(y);
        const uint8_t *a = FAlpha ? FAlpha->ScanLine(y) : nullptr;
        QRgb *dst = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < FWidth; ++x) {
            TPxRGB c = Narrow(DecodePixel(FFormat, src, x, FPalette, false));
            dst[x] = qRgba(c.r, c.g, c.b, a ? a[x] : 255);
        }
    }
    return img;
}

namespace {

TColor ToTColor(const TPxRGB &c)
{
    return RGB(c.r, c.g, c.b);
}

TPxRGB FromTColor(TColor c)
{
    c = ColorToRGB(c);
    return TPxRGB{uint8_t(GetBValue(c)), uint8_t(GetGValue(c)), uint8_t(GetRValue(c))};
}

} // namespace

void TPxBitmap::CopyToTBitmap(TBitmap &Bitmap) const
{
    if (FAlpha && FAlpha->FFormat != px8g) {
        // A deeper alpha channel goes by its high bytes.
        TPxBitmap Narrow;
        Narrow.Assign(*this);
        Narrow.FAlpha->SetPixelFormat(px8g);
        Narrow.CopyToTBitmap(Bitmap);
        return;
    }
    TPixelFormat target = pf24bit;
    if (FAlpha)
        target = pf32bit;
    else if (FFormat == px1g)
        target = pf1bit;
    else if (FFormat == px8p)
        target = pf8bit;

    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(target);
    if (target == pf32bit)
        Bitmap.SetAlphaFormat(afDefined);
    if (target == pf1bit) {
        Bitmap.SetPalette({clBlack, clWhite});
    } else if (target == pf8bit) {
        std::vector<TColor> pal;
        for (const TPxRGB &c : FPalette)
            pal.push_back(ToTColor(c));
        if (pal.empty())
            pal.push_back(clBlack);
        Bitmap.SetPalette(pal);
    }
    if (IsEmpty())
        return;
    Bitmap.SetSize(FWidth, FHeight);

    for (int y = 0; y < FHeight; ++y) {
        const uint8_t *src = ScanLine(y);
        uint8_t *dst = Bitmap.ScanLine(y);
        if (target == pf1bit || target == pf8bit) {
            std::memcpy(dst, src, size_t(std::min(FRowlen, Bitmap.ScanLineSize())));
        } else if (target == pf24bit && FFormat == px24RGB) {
            std::memcpy(dst, src, size_t(FWidth) * 3);
        } else if (target == pf32bit && FFormat == px24RGB) {
            const uint8_t *a = FAlpha->ScanLine(y);
            for (int x = 0; x < FWidth; ++x, dst += 4, src += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = a[x];
            }
        } else {
            const uint8_t *a = FAlpha ? FAlpha->ScanLine(y) : nullptr;
            const int step = target == pf32bit ? 4 : 3;
            for (int x = 0; x < FWidth; ++x) {
                TPxRGB c = Narrow(DecodePixel(FFormat, src, x, FPalette, false));
                uint8_t *p = dst + size_t(x) * step;
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                if (a)
                    p[3] = a[x];
            }
        }
    }
}

void TPxBitmap::CopyFromTBitmap(const TBitmap &Bitmap)
{
    const TPixelFormat format = Bitmap.PixelFormat();
    if (Bitmap.Empty()) {
        Allocate(0, 0, px24RGB);
        FAlpha.reset();
        return;
    }
    if (format != pf1bit && format != pf4bit && format != pf8bit && format != pf24bit && format != pf32bit) {
        // 15- and 16-bit words and the device format: through a 24-bit copy.
        TBitmap copy;
        copy.Assign(Bitmap);
        copy.SetPixelFormat(pf24bit);
        CopyFromTBitmap(copy);
        return;
    }
    const int w = Bitmap.Width(), h = Bitmap.Height();

    if (format == pf1bit || format == pf4bit || format == pf8bit) {
        std::vector<TPxRGB> pal;
        for (TColor c : Bitmap.Palette())
            pal.push_back(FromTColor(c));
        const TPxRGB black{0, 0, 0}, white{255, 255, 255};
        const bool blackWhite = pal.size() == 2 && ((pal[0] == black && pal[1] == white) || (pal[0] == white && pal[1] == black));
        if (format == pf1bit && blackWhite) {
            // A plain black-and-white picture: set bit = white.
            const bool invert = pal[0] == white;
            TPxBitmap bmp(w, h, px1g);
            for (int y = 0; y < h; ++y) {
                const uint8_t *src = Bitmap.ScanLine(y);
                uint8_t *dst = bmp.ScanLine(y);
                for (int i = 0; i < bmp.FRowlen; ++i)
                    dst[i] = invert ? uint8_t(~src[i]) : src[i];
            }
            FAlpha.reset();
            AssignImage(bmp);
        } else {
            // Any other indexed picture keeps its colours as an 8-bit palette picture.
            TPxBitmap bmp(w, h, px8p);
            const int bits = format == pf1bit ? 1 : format == pf4bit ? 4 : 8;
            for (int y = 0; y < h; ++y) {
                const uint8_t *src = Bitmap.ScanLine(y);
                uint8_t *dst = bmp.ScanLine(y);
                for (int x = 0; x < w; ++x) {
                    if (bits == 1)
                        dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
                    else if (bits == 4)
                        dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
                    else
                        dst[x] = src[x];
                }
            }
            bmp.FPalette = std::move(pal);
            bmp.PaletteUsed = int(bmp.FPalette.size());
            FAlpha.reset();
            AssignImage(bmp);
        }
        return;
    }

    TPxBitmap bmp(w, h, px24RGB);
    const bool withAlpha = format == pf32bit && Bitmap.AlphaFormat() != afIgnored;
    const bool premultiplied = Bitmap.AlphaFormat() == afPremultiplied;
    bool opaque = true;
    std::unique_ptr<uint8_t[]> alphaBits;
    if (withAlpha)
        alphaBits = NewBuffer(w, h, px8g);
    const size_t alphaRowlen = size_t(PxRowLength(w, px8g));
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = Bitmap.ScanLine(y);
        uint8_t *dst = bmp.ScanLine(y);
        if (format == pf24bit) {
            std::memcpy(dst, src, size_t(w) * 3);
            continue;
        }
        uint8_t *a = withAlpha ? alphaBits.get() + size_t(y) * alphaRowlen : nullptr;
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = src + size_t(x) * 4;
            uint8_t *q = dst + size_t(x) * 3;
            const int alpha = p[3];
            for (int i = 0; i < 3; ++i)
                q[i] = premultiplied && withAlpha && alpha > 0 && alpha < 255 ? uint8_t(std::min(255, p[i] * 255 / alpha)) : p[i];
            if (a) {
                a[x] = uint8_t(alpha);
                opaque = opaque && alpha == 255;
            }
        }
    }
    FAlpha.reset();
    AssignImage(bmp);
    if (withAlpha && !opaque) {
        auto alpha = std::make_unique<TPxBitmap>();
        alpha->TakeBuffer(std::move(alphaBits), w, h, px8g);
        alpha->Full = false;
        FAlpha = std::move(alpha);
    }
}

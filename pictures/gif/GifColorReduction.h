#pragma once
// Colour reduction for the GIF classes: row access to bitmaps, the fixed
// palettes, palette lookups, error-diffusion ditherers, the octree quantizer and
// ReduceBitmapColors, which turns any bitmap into an 8-bit palette bitmap.
// Everything here lives for one reduction or one rendering and belongs to the
// calling thread.
#include "pictures/gif/GifHelpers.h"
#include "platform/graphics/Bitmap.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Numbers are stored in settings and passed between subsystems: keep the order.
enum TPaletteReduction : uint8_t {
    prNone,
    prWindows20,
    prWindowsHalftone,
    prWindowsGray,
    prMonochrome,
    prGrayScale,
    prNetscape,
    prQuantize,
    prQuantizeWindows,
    prCustomPalette
};

enum TDitherMethod : uint8_t {
    dtNearest,
    dtFloydSteinberg,
    dtStucki,
    dtSierra,
    dtJaJuNi,
    dtSteveArche,
    dtBurkes
};

// ---- Palettes ----

// The 20 static colours of the display's default palette: entries 0-9 are the
// dark colours and the two pastels, 10-19 the light ones and white.
const TPaletteEntries &StockDefaultPalette();

// 216 entries: entry i*36 + j*6 + k is (51i, 51j, 51k).
TPaletteHandle MakeWebSafePalette();
// 256 greys (i, i, i).
TPaletteHandle MakeGrayRampPalette();
// Black, white.
TPaletteHandle MakeBlackWhitePalette();
// Greys 0, 128, 192, 255.
TPaletteHandle MakeFourGrayPalette();
// The 256-colour halftone palette of the display.
TPaletteHandle MakeHalftonePalette();

class TDIBReader;
// Octree palette of the bitmap's colours. The bitmap is converted to pf24bit in
// place (as TDIBReader does).
TPaletteHandle BuildOctreePalette(TBitmap &Bitmap, int Colors, int ColorBits, bool WithSystemColors);
// Colors entries (256 with system colours: entries 0-9 and 246-255 are the
// stock colours and the octree fills 236 entries from 10); entries past the
// last octree colour stay black.
TPaletteHandle BuildOctreePaletteFromRows(TDIBReader &Reader, int Colors, int ColorBits, bool WithSystemColors);

// ---- Row access ----

class TDIB {
public:
    TDIB(TBitmap &Bitmap, TPixelFormat PixelFormat) : FBitmap(Bitmap), FPixelFormat(PixelFormat) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB &) = delete;
    TDIB &operator=(const TDIB &) = delete;

    // Row 0 is the top row.
    virtual uint8_t *RowAddress(int Row) = 0;
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    TBitmap &Bitmap() const { return FBitmap; }

protected:
    TBitmap &FBitmap; // not owned
    TPixelFormat FPixelFormat;
};

// Reads the bitmap's own rows. The constructor sets the bitmap's pixel format,
// converting the bitmap in place.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap &Bitmap, TPixelFormat PixelFormat);
    uint8_t *RowAddress(int Row) override;
};

// Writes a new picture into the bitmap: pf8bit with the palette (padded to 256
// with black) or pf24bit, Width x Height. The bitmap's old content is dropped on
// the first RowAddress, which sizes it.
class TDIBWriter : public TDIB {
public:
    // "Unsupported PixelFormat" for formats other than pf8bit and pf24bit,
    // "Invalid image dimensions" for a size of 0 (both GIFException).
    TDIBWriter(TBitmap &Bitmap, TPaletteHandle Palette, int Height, int Width, TPixelFormat PixelFormat);
    // A row outside 0..Height-1 raises EInvalidGraphicOperation "Scan line index
    // out of range"; after a failed allocation (EOutOfMemory "Failed to allocate
    // memory for GIF DIB") GIFException "Image has no DIB".
    uint8_t *RowAddress(int Row) override;

private:
    void Build();

    TPaletteHandle FPalette;
    int FHeight;
    int FWidth;
    bool FBuilt = false;
    bool FFailed = false;
};

// ---- Lookups ----

// Maps a colour to a palette index; the out-parameters receive the colour of
// the chosen entry. A lookup with ColorCount 0 is unusable.
class TColorLookup {
public:
    TColorLookup() = default;
    virtual ~TColorLookup() = default;
    TColorLookup(const TColorLookup &) = delete;
    TColorLookup &operator=(const TColorLookup &) = delete;
    virtual uint8_t MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) = 0;
    int ColorCount() const { return FColorCount; }

protected:
    int FColorCount = 0;
};

// Inverse table over 15-bit colour keys, filled on demand; a cell once known
// answers every colour of that key (fast, not exact).
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TPaletteHandle &Palette);
    uint8_t MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) override;

private:
    TPaletteEntries FEntries;
    std::vector<int16_t> FInverse; // 32768 cells, -1 = not yet known
};

// The nearest entry by squared RGB distance (NearestPaletteIndex).
class TSlowColorLookup : public TColorLookup {
public:
    explicit TSlowColorLookup(const TPaletteHandle &Palette);
    uint8_t MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) override;

private:
    TPaletteEntries FEntries;
};

// The 216-colour web palette by arithmetic; the palette argument is ignored.
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(const TPaletteHandle &Palette = nullptr);
    uint8_t MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) override;
};

// 256 greys by weighted sum; the palette argument is ignored.
class TGrayScaleLookup : public TColorLookup {
public:
    explicit TGrayScaleLookup(const TPaletteHandle &Palette = nullptr);
    uint8_t MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) override;
};

// Black or white by weighted sum; the palette argument is ignored.
class TMonochromeLookup : public TColorLookup {
public:
    explicit TMonochromeLookup(const TPaletteHandle &Palette = nullptr);
    uint8_t MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) override;
};

// ---- Ditherers ----

// Nearest colour without error diffusion; base of the ditherers. Rows are
// scanned serpentine: a caller walks a row from Column() while 0 <= column <
// Width(), stepping its pointers by Direction(), and calls StartNextRow after
// each row.
class TDitherEngine {
public:
    TDitherEngine(int Width, TColorLookup &Lookup) : FLookup(Lookup), FWidth(Width) {}
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine &) = delete;
    TDitherEngine &operator=(const TDitherEngine &) = delete;

    // Maps the colour and moves the column one step.
    virtual uint8_t DitherPixel(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue);
    uint8_t DitherPixel(int Red, int Green, int Blue);
    // Moves the column one step without mapping (a pixel left out).
    virtual void AdvanceColumn() { FColumn += FDirection; }
    virtual void StartNextRow();

    int Direction() const { return FDirection; }
    int Column() const { return FColumn; }
    int Width() const { return FWidth; }

protected:
    TColorLookup &FLookup; // not owned
    int FDirection = 1;
    int FColumn = 0;
    int FWidth;
};

class TFloydSteinbergDitherer : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int Width, TColorLookup &Lookup);
    uint8_t DitherPixel(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) override;
    void AdvanceColumn() override;
    void StartNextRow() override;
    using TDitherEngine::DitherPixel;

private:
    struct TChannel {
        std::vector<int32_t> Cells; // Width + 2
        int Cursor = 0;
        int Carry = 0;
        int P1 = 0;
        int P2 = 0;
    };
    std::array<TChannel, 3> FChannels; // red, green, blue
};

// Kernels over Rows rows of error buffers with a margin of Margin cells on each
// side; column c of the image is cell c + Margin.
class TKernelDitherer : public TDitherEngine {
public:
    uint8_t DitherPixel(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue) override;
    void AdvanceColumn() override;
    void StartNextRow() override;
    using TDitherEngine::DitherPixel;

protected:
    TKernelDitherer(int Width, TColorLookup &Lookup, int Rows, int Margin, int Divisor);
    // Adds the weighted error E of one channel around Cell (the current column)
    // of that channel's rows (Rows[r][Cell + offset * direction]).
    virtual void Spread(int32_t *const *Rows, int Cell, int E) = 0;
    static void Add(int32_t *Row, int Cell, int Offset, int Direction, int Weight, int E)
    {
        Row[Cell + Offset * Direction] += Weight * E;
    }

    int FRows;
    int FMargin;
    int FDivisor;
    int FCell;                                 // cell of the current column
    std::array<std::vector<std::vector<int32_t>>, 3> FBuffers; // per channel, Rows rows
};

// Five-by-three kernels (rows 0 to 2, offsets -2..+2).
class T5by3Ditherer : public TKernelDitherer {
protected:
    T5by3Ditherer(int Width, TColorLookup &Lookup, int Divisor) : TKernelDitherer(Width, Lookup, 3, 2, Divisor) {}
};

class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int Width, TColorLookup &Lookup) : T5by3Ditherer(Width, Lookup, 42) {}

protected:
    void Spread(int32_t *const *Rows, int Cell, int E) override;
};

class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int Width, TColorLookup &Lookup) : T5by3Ditherer(Width, Lookup, 32) {}

protected:
    void Spread(int32_t *const *Rows, int Cell, int E) override;
};

class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int Width, TColorLookup &Lookup) : T5by3Ditherer(Width, Lookup, 48) {}

protected:
    void Spread(int32_t *const *Rows, int Cell, int E) override;
};

// Stevenson-Arce: four rows, offsets -3..+3, divisor 200.
class TSteveArcheDitherer : public TKernelDitherer {
public:
    TSteveArcheDitherer(int Width, TColorLookup &Lookup) : TKernelDitherer(Width, Lookup, 4, 3, 200) {}

protected:
    void Spread(int32_t *const *Rows, int Cell, int E) override;
};

// Burkes: two rows, offsets -2..+2, divisor 32.
class TBurkesDitherer : public TKernelDitherer {
public:
    TBurkesDitherer(int Width, TColorLookup &Lookup) : TKernelDitherer(Width, Lookup, 2, 2, 32) {}

protected:
    void Spread(int32_t *const *Rows, int Cell, int E) override;
};

// ---- Octree quantizer ----

class TOctreeNode {
public:
    bool IsLeaf = false;
    // 64-bit: a large one-colour area overflows 32-bit sums.
    int64_t PixelCount = 0;
    int64_t RedSum = 0;
    int64_t GreenSum = 0;
    int64_t BlueSum = 0;
    TOctreeNode *NextReducible = nullptr;
    std::array<std::unique_ptr<TOctreeNode>, 8> Children; // red bit * 4 + green bit * 2 + blue bit
};

class TColorQuantizer {
public:
    TColorQuantizer(int ColorLimit, int ColorBits);
    TColorQuantizer(const TColorQuantizer &) = delete;
    TColorQuantizer &operator=(const TColorQuantizer &) = delete;

    // Adds every pixel of a 24-bit reader, rows top to bottom.
    void AddBitmap(TDIBReader &Reader);
    void AddColor(int Red, int Green, int Blue);
    // The leaf colours in tree order into Table (256 entries: red, green, blue
    // as TColor); returns the number written.
    int FillColorTable(std::array<TColor, 256> &Table) const;
    int LeafCount() const { return FLeafCount; }

private:
    // False when no node is left to merge.
    bool MergeDeepestNode();

    std::unique_ptr<TOctreeNode> FRoot;
    int FLeafCount = 0;
    std::array<TOctreeNode *, 9> FReducible{}; // per level, newest first
    int FColorLimit;
    int FColorBits;
};

// ---- Reduction ----

// A new 8-bit palette bitmap of Source reduced by the method (prNone: a 24-bit
// copy). Reduction above prCustomPalette, Dither above dtBurkes or a palette
// without entries give an empty bitmap. Source is left as it was.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap &Source, TPaletteReduction Reduction, TDitherMethod Dither,
                                            int ReductionBits, const TPaletteHandle &CustomPalette);

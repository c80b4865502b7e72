#pragma once
// TPxQuantizer: reduces a picture to a palette of at most 256 colours and
// answers the palette index of any colour. It picks one of four ways by the
// picture: the exact palette when a 24-bit picture has few enough distinct
// colours, a grey ramp for grey pictures, the picture's own palette for
// palette bitmaps, otherwise median cut (below 128 colours) or the NeuQuant
// self-organising map (128 colours and more).
//
// Colours are blue, green, red triples; a packed colour holds blue in bits
// 0-7, green in 8-15 and red in 16-23. A quantizer lives for one conversion:
// the bitmap must stay unchanged while it is used. Not thread-safe.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct TMedianCutState;
struct TNeuQuantState;

enum TPxQuantAlgorithm : int { qaNeuQuant = 0, qaMedianCut = 1 };

class TPxQuantizer : public TPxColorIndexer {
public:
    // Palette must hold at least ColorCount (1..256) entries; it receives the
    // palette (entries the chosen way does not fill keep their content).
    TPxQuantizer(const TPxBitmap &Bitmap, TPxRGB *Palette, int ColorCount);
    ~TPxQuantizer() override;
    TPxQuantizer(const TPxQuantizer &) = delete;
    TPxQuantizer &operator=(const TPxQuantizer &) = delete;

    // Palette index of the colour; -1 when an exact palette lacks it.
    int ColorIndex(uint32_t Color) override;
    int ColorIndex(const TPxRGB &Color) { return ColorIndex(Pack(Color)); }
    // ColorIndex, or the nearest palette entry when the colour has no index
    // (a colour that is not in the picture, looked up by a writer).
    int NearestIndex(const TPxRGB &Color);

    // The picture holds only grey colours (the PNG writer then writes grey).
    bool Grey() const { return FGrey; }
    // The palette is the picture's own distinct colours.
    bool HasExactPalette() const { return FExact != nullptr; }
    // Meaningful only when UsesQuantizer() is true.
    TPxQuantAlgorithm Algorithm() const { return FAlgorithm; }
    bool UsesQuantizer() const { return FMedianCut || FNeuQuant; }
    int ColorCount() const { return FColorCount; }

    static uint32_t Pack(const TPxRGB &C) { return uint32_t(C.b) | (uint32_t(C.g) << 8) | (uint32_t(C.r) << 16); }

private:
    TPxQuantAlgorithm FAlgorithm = qaNeuQuant;
    TMedianCutState *FMedianCut = nullptr;
    TNeuQuantState *FNeuQuant = nullptr;
    bool FGrey = false;
    // Exact palette: colour -> index, in the order the colours were met.
    std::unique_ptr<std::unordered_map<uint32_t, int>> FExact;
    int FColorCount = 0;
    const TPxBitmap &FBitmap;
    std::vector<TPxRGB> FPalette; // what Palette received
};

// Grey test of the image library: a palette bitmap is grey when every palette
// entry is, 24-bit, 32-bit and 48-bit bitmaps when every pixel is; any other
// pixel format counts as grey.
bool PxIsGrayScale(const TPxBitmap &Bitmap);

// Reduces the colours of a px24RGB picture in place to at most ColorCount
// (1..256): every pixel takes its palette colour. Returns the number of
// palette entries used, 0 when nothing was done (another pixel format or an
// empty picture).
int PxColorQuantize(TPxBitmap &Bitmap, int ColorCount = 256);

// The NeuQuant network on a px24RGB bitmap. Sampling is 1..30 (1 every
// pixel); Palette receives ColorCount entries in network order.
TNeuQuantState *NeuQuantCreate(const TPxBitmap &Bitmap, TPxRGB *Palette, int Sampling, int ColorCount);
// Position of the nearest neuron, -1 when none is nearer than 1000.
int NeuQuantIndex(const TNeuQuantState *State, uint32_t Color);
void NeuQuantFree(TNeuQuantState *State);
// Sampling factor for a picture of PixelCount pixels: 1 below 2000, else
// round(13 x (P - 2000) / 148000 + 2) limited to 1..30.
int NeuQuantSampling(int64_t PixelCount);

#pragma once
// TColorManager: converts one row of stored samples (any scheme and depth the
// extra readers meet) into one row of the bitmap being filled, and builds the
// palettes of indexed and grey pictures. Each reader owns one; it is not
// thread-safe.
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

OVIX_DECLARE_EXCEPTION(EColorConversionError, Exception)

// The letter order of a scheme is the order of its samples in memory.
enum TSampleScheme : uint8_t {
    scUndefined,
    scIndexed,
    scGray,
    scGrayAlpha,
    scRGB,
    scRGBA,
    scBGR,
    scBGRA,
    scCMY,
    scCMYK,
    scCIELab,
    scYCbCr,
    scPhotoYCC,
};

using TConvertFlags = uint8_t;
constexpr TConvertFlags cvAlpha = 1;            // the side carries alpha (set by the manager)
constexpr TConvertFlags cvGamma = 2;            // output: colour samples through the gamma table
constexpr TConvertFlags cvSwapBytes = 4;        // input: 16-bit samples are big-endian
constexpr TConvertFlags cvLabByteRange = 8;     // input: L* stored as 0..255
constexpr TConvertFlags cvLabChromaOffset = 16; // input: a*, b* stored with an offset of 128

enum TPaletteLayout : uint8_t {
    plTriple8,
    plQuad8,
    plPlanarTriple8,
    plPlanarQuad8,
    plTriple16,
    plQuad16,
    plPlanarTriple16,
    plPlanarQuad16,
};

enum class TConvertSide { Input, Output };

// (a * b) div c with a and b taken as 16-bit, the result kept in 16 bits.
uint16_t MulDivWord(uint32_t A, uint32_t B, uint32_t C);
uint8_t ClampToByte(int Value);

class TColorManager {
public:
    TColorManager();

    // Depths 1..16 pass; 0 or more than 16 raise EColorConversionError.
    void SetInBits(uint8_t Value);
    void SetOutBits(uint8_t Value);
    // Counts 1..4 pass.
    void SetInSamples(uint8_t Value);
    void SetOutSamples(uint8_t Value);
    void SetInScheme(TSampleScheme Value);
    void SetOutScheme(TSampleScheme Value);

    uint8_t InBits() const { return FInBits; }
    uint8_t OutBits() const { return FOutBits; }
    uint8_t InSamples() const { return FInSamples; }
    uint8_t OutSamples() const { return FOutSamples; }
    TSampleScheme InScheme() const { return FInScheme; }
    TSampleScheme OutScheme() const { return FOutScheme; }
    bool NeedsPrepare() const { return FNeedsPrepare; }
    float GammaMain() const { return FGammaMain; }
    float GammaDisplay() const { return FGammaDisplay; }
    const std::array<uint8_t, 256> &GammaTable() const { return FGammaTable; }
    float LumaRed() const { return FLumaRed; }
    float LumaGreen() const { return FLumaGreen; }
    float LumaBlue() const { return FLumaBlue; }
    uint8_t SubsampleH() const { return FSubsampleH; }
    uint8_t SubsampleV() const { return FSubsampleV; }

    // Main gamma <= 0 becomes 1.0, display gamma <= 0 becomes 2.2; rebuilds the table.
    void DefineGamma(float Main, float Display);
    // Copies up to three luminance weights, then checks and stores the subsampling.
    void DefineChroma(std::initializer_list<float> Weights, uint8_t Horizontal, uint8_t Vertical);

    // Converts Count pixels. One source means interleaved samples, several mean
    // one plane per sample (in the scheme's letter order, alpha last). Pixel i is
    // converted when bit 7 - i mod 8 of Mask is set; the target moves one pixel
    // for every pixel, the sources only for converted ones. The caller provides
    // buffers of Count pixels.
    void TransformRow(const std::vector<const uint8_t *> &Sources, uint8_t *Target, uint32_t Count,
                      uint8_t Mask = 0xFF);

    TPixelFormat BitmapFormatFor(TConvertSide Side) const;
    std::vector<TColor> BuildGrayPalette(bool MinIsWhite) const;
    // Up to 256 entries of Count; the source layout as TPaletteLayout says.
    // OrderFlag swaps the first and third colour of an entry.
    std::vector<TColor> BuildPalette(const std::vector<const uint8_t *> &Sources, TPaletteLayout Layout,
                                     uint32_t Count, bool OrderFlag) const;
    [[noreturn]] void Fail(const char *Text) const;

    TConvertFlags InFlags = 0;
    TConvertFlags OutFlags = 0;

private:
    using TRowConverter = void (TColorManager::*)(const std::vector<const uint8_t *> &, uint8_t *, uint32_t,
                                                  uint8_t);

    // Stores Value (1..Max, else fails with Text); a change asks for a new converter.
    void SetChecked(uint8_t &Field, uint8_t Value, uint8_t Max, const char *Text);
    void ChooseConverter();
    void BuildChromaTables();

    uint16_t ColourSample(uint16_t V, bool Gamma) const;
    template <bool InRGB, bool OutRGB>
    void RowColour(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    template <bool OutRGB>
    void RowCMYK(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    template <bool OutRGB>
    void RowLab(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    template <bool OutRGB>
    void RowYCC(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    void RowGray(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    void RowPacked(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    void RowWide16(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    void RowWideToPacked(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    void RowPackedToWide(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask);
    // Writes three 8- or 16-bit colour samples (and alpha when HasAlpha) of
    // output pixel Index, in RGB or BGR order.
    void PutPixel(uint8_t *Dst, uint32_t Index, bool OutRGB, uint16_t R, uint16_t G, uint16_t B, bool HasAlpha,
                  uint16_t A) const;

    bool FNeedsPrepare = true;
    uint8_t FInBits = 8, FOutBits = 8;
    uint8_t FInSamples = 3, FOutSamples = 3;
    float FGammaMain = 1.0f, FGammaDisplay = 2.2f;
    std::array<uint8_t, 256> FGammaTable{};
    float FLumaRed = 0.299f, FLumaGreen = 0.587f, FLumaBlue = 0.114f;
    uint8_t FSubsampleH = 1, FSubsampleV = 1;
    std::array<int32_t, 256> FCrToRed{}, FCbToBlue{}, FCrToGreen{}, FCbToGreen{};
    TSampleScheme FInScheme = scRGB, FOutScheme = scBGR;
    TRowConverter FRowConverter = nullptr;
};

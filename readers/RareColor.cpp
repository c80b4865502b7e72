#include "readers/RareColor.h"

#include "readers/RareStrings.h"
#include "platform/rtl/Rounding.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint16_t Swap16(uint16_t V) { return uint16_t((V >> 8) | (V << 8)); }

uint16_t Load16(const uint8_t *P)
{
    uint16_t V;
    std::memcpy(&V, P, 2);
    return V;
}

void Store16(uint8_t *P, uint16_t V) { std::memcpy(P, &V, 2); }

bool Selected(uint8_t Mask, uint32_t I) { return Mask & (0x80u >> (I & 7)); }

// Bit-level access to rows of 1..16-bit samples, most significant bits first.
uint32_t GetBits(const uint8_t *Row, uint64_t BitPos, unsigned Bits)
{
    uint32_t V = 0;
    for (unsigned B = 0; B < Bits; ++B, ++BitPos)
        V = (V << 1) | ((Row[BitPos >> 3] >> (7 - (BitPos & 7))) & 1u);
    return V;
}

void PutBits(uint8_t *Row, uint64_t BitPos, unsigned Bits, uint32_t V)
{
    for (unsigned B = 0; B < Bits; ++B, ++BitPos) {
        const uint8_t Bit = uint8_t(0x80u >> (BitPos & 7));
        if ((V >> (Bits - 1 - B)) & 1u)
            Row[BitPos >> 3] |= Bit;
        else
            Row[BitPos >> 3] &= uint8_t(~Bit);
    }
}

uint32_t TopValue(unsigned Bits) { return (1u << Bits) - 1; }

// Rounds to nearest with ties to even (the default FPU mode).

bool IsGreyOrIndexed(TSampleScheme S) { return S == scIndexed || S == scGray || S == scGrayAlpha; }
bool IsRGBOrder(TSampleScheme S) { return S == scRGB || S == scRGBA; }
bool IsBGROrder(TSampleScheme S) { return S == scBGR || S == scBGRA; }
bool HasAlpha(TSampleScheme S) { return S == scGrayAlpha || S == scRGBA || S == scBGRA; }

// Reads sample J of pixel K, interleaved (one source of Stride samples per
// pixel) or planar (one source per sample).
struct TSampleReader {
    const std::vector<const uint8_t *> &Src;
    unsigned Bytes;
    unsigned Stride;
    bool Planar;

    uint16_t operator()(uint32_t K, unsigned J) const
    {
        const uint8_t *P = Planar ? Src[J] + size_t(K) * Bytes : Src[0] + (size_t(K) * Stride + J) * Bytes;
        return Bytes == 2 ? Load16(P) : *P;
    }
};

}  // namespace

uint16_t MulDivWord(uint32_t A, uint32_t B, uint32_t C)
{
    return uint16_t(((A & 0xFFFF) * (B & 0xFFFF)) / C);
}

uint8_t ClampToByte(int Value) { return uint8_t(std::clamp(Value, 0, 255)); }

TColorManager::TColorManager()
{
    DefineGamma(FGammaMain, FGammaDisplay);
}

void TColorManager::Fail(const char *Text) const
{
    throw EColorConversionError(QString::fromLatin1(Text));
}

void TColorManager::SetChecked(uint8_t &Field, uint8_t Value, uint8_t Max, const char *Text)
{
    if (Value == 0 || Value > Max)
        Fail(Text);
    FNeedsPrepare |= Value != Field;
    Field = Value;
}

void TColorManager::SetInBits(uint8_t Value) { SetChecked(FInBits, Value, 16, RareStrings::BadBits); }
void TColorManager::SetOutBits(uint8_t Value) { SetChecked(FOutBits, Value, 16, RareStrings::BadBits); }
void TColorManager::SetInSamples(uint8_t Value) { SetChecked(FInSamples, Value, 4, RareStrings::BadSamples); }
void TColorManager::SetOutSamples(uint8_t Value) { SetChecked(FOutSamples, Value, 4, RareStrings::BadSamples); }

void TColorManager::SetInScheme(TSampleScheme Value)
{
    FNeedsPrepare |= Value != FInScheme;
    FInScheme = Value;
}

void TColorManager::SetOutScheme(TSampleScheme Value)
{
    FNeedsPrepare |= Value != FOutScheme;
    FOutScheme = Value;
}

void TColorManager::DefineGamma(float Main, float Display)
{
    FGammaMain = Main <= 0 ? 1.0f : Main;
    FGammaDisplay = Display <= 0 ? 2.2f : Display;
    const float G = 1.0f / (FGammaMain * FGammaDisplay);
    const double M = FOutBits < 8 ? TopValue(FOutBits) : 255;
    const unsigned N = FInBits < 8 ? TopValue(FInBits) : 255;
    for (unsigned I = 0; I <= N; ++I)
        FGammaTable[I] = uint8_t(RoundEven(std::pow(double(I) / N, double(G)) * M));
}

void TColorManager::DefineChroma(std::initializer_list<float> Weights, uint8_t Horizontal, uint8_t Vertical)
{
    float *Luma[3] = {&FLumaRed, &FLumaGreen, &FLumaBlue};
    int I = 0;
    for (float W : Weights)
        if (I < 3)
            *Luma[I++] = W;
    auto Valid = [](uint8_t V) { return V == 1 || V == 2 || V == 4; };
    if (!Valid(Horizontal) || !Valid(Vertical))
        Fail(RareStrings::BadSubsampling);
    if (Vertical > Horizontal)
        Fail(RareStrings::BadVerticalSubsampling);
    FSubsampleH = Horizontal;
    FSubsampleV = Vertical;
}

void TColorManager::BuildChromaTables()
{
    const float CR = 2 - 2 * FLumaRed;
    const float CB = 2 - 2 * FLumaBlue;
    const float GR = FLumaRed * CR / FLumaGreen;
    const float GB = FLumaBlue * CB / FLumaGreen;
    const int OR = FInScheme == scPhotoYCC ? 137 : 128;
    const int OB = FInScheme == scPhotoYCC ? 156 : 128;
    for (int I = 0; I < 256; ++I) {
        FCrToRed[I] = RoundEven(double(CR) * (I - OR));
        FCbToBlue[I] = RoundEven(double(CB) * (I - OB));
        FCrToGreen[I] = -RoundEven(double(GR) * (I - OR));
        FCbToGreen[I] = -RoundEven(double(GB) * (I - OB));
    }
}

void TColorManager::ChooseConverter()
{
    FRowConverter = nullptr;
    if (IsGreyOrIndexed(FInScheme) != (FOutScheme == scIndexed || FOutScheme == scGray))
        Fail(RareStrings::IndexedMismatch);
    InFlags = HasAlpha(FInScheme) ? (InFlags | cvAlpha) : (InFlags & ~cvAlpha);
    OutFlags = HasAlpha(FOutScheme) ? (OutFlags | cvAlpha) : (OutFlags & ~cvAlpha);

    const bool In16 = FInBits == 16, Out16 = FOutBits == 16;
    const bool OutRGB = IsRGBOrder(FOutScheme), OutBGR = IsBGROrder(FOutScheme);
    // Colour inputs pick their routine by the output's sample order.
    auto ByOrder = [&](TRowConverter ToRGB, TRowConverter ToBGR) {
        FRowConverter = OutRGB ? ToRGB : OutBGR ? ToBGR : nullptr;
    };
    switch (FInScheme) {
    case scIndexed:
        if (In16 && Out16)
            FRowConverter = &TColorManager::RowWide16;
        else if (In16)
            FRowConverter = &TColorManager::RowWideToPacked;
        else if (Out16)
            FRowConverter = &TColorManager::RowPackedToWide;
        else
            FRowConverter = &TColorManager::RowPacked;
        break;
    case scGray:
        if (!In16 && !Out16)
            FRowConverter = &TColorManager::RowPacked;
        else if (FInBits >= 8 && FOutBits >= 8)
            FRowConverter = &TColorManager::RowGray;
        break;
    case scGrayAlpha:
        if ((FInBits == 8 || In16) && (FOutBits == 8 || Out16))
            FRowConverter = &TColorManager::RowGray;
        break;
    case scRGB:
    case scRGBA:
        ByOrder(&TColorManager::RowColour<true, true>, &TColorManager::RowColour<true, false>);
        break;
    case scBGR:
    case scBGRA:
        ByOrder(&TColorManager::RowColour<false, true>, &TColorManager::RowColour<false, false>);
        break;
    case scCMYK:
        ByOrder(&TColorManager::RowCMYK<true>, &TColorManager::RowCMYK<false>);
        break;
    case scCIELab:
        ByOrder(&TColorManager::RowLab<true>, &TColorManager::RowLab<false>);
        break;
    case scYCbCr:
    case scPhotoYCC:
        ByOrder(&TColorManager::RowYCC<true>, &TColorManager::RowYCC<false>);
        if (FRowConverter)
            BuildChromaTables();
        break;
    default:
        break;
    }
    FNeedsPrepare = false;
}

void TColorManager::TransformRow(const std::vector<const uint8_t *> &Sources, uint8_t *Target, uint32_t Count,
                                 uint8_t Mask)
{
    if (FNeedsPrepare)
        ChooseConverter();
    if (!FRowConverter)
        Fail(RareStrings::NoConverter);
    if (Sources.empty() || !Target)
        return;
    (this->*FRowConverter)(Sources, Target, Count, Mask);
}

// ---- colour converters -----------------------------------------------------------

uint16_t TColorManager::ColourSample(uint16_t V, bool Gamma) const
{
    const bool Swap = InFlags & cvSwapBytes;
    Gamma = Gamma && (OutFlags & cvGamma);
    if (FInBits == 8) {
        const uint16_t B = Gamma ? FGammaTable[V & 0xFF] : uint16_t(V & 0xFF);
        if (FOutBits == 8)
            return B;
        const uint16_t W = MulDivWord(B, 65535, 255);
        return Swap ? Swap16(W) : W;
    }
    if (Swap)
        V = Swap16(V);
    if (FOutBits == 16)
        return V;
    const uint16_t B = MulDivWord(V, 255, 65535);
    return Gamma ? FGammaTable[B] : B;
}

void TColorManager::PutPixel(uint8_t *Dst, uint32_t Index, bool OutRGB, uint16_t R, uint16_t G, uint16_t B,
                             bool WithAlpha, uint16_t A) const
{
    const unsigned N = (OutFlags & cvAlpha) ? 4 : 3;
    const uint16_t C[3] = {OutRGB ? R : B, G, OutRGB ? B : R};
    if (FOutBits == 16) {
        uint8_t *P = Dst + size_t(Index) * N * 2;
        for (int I = 0; I < 3; ++I)
            Store16(P + 2 * I, C[I]);
        if (WithAlpha && N == 4)
            Store16(P + 6, A);
    } else {
        uint8_t *P = Dst + size_t(Index) * N;
        for (int I = 0; I < 3; ++I)
            P[I] = uint8_t(C[I]);
        if (WithAlpha && N == 4)
            P[3] = uint8_t(A);
    }
}

template <bool InRGB, bool OutRGB>
void TColorManager::RowColour(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask)
{
    const bool In8or16 = FInBits == 8 || FInBits == 16, Out8or16 = FOutBits == 8 || FOutBits == 16;
    if (!In8or16 || !Out8or16)
        return;
    const bool InAlpha = InFlags & cvAlpha;
    const bool Planar = Src.size() > 1;
    if (Planar && Src.size() < 3u + InAlpha)
        return;
    const TSampleReader Read{Src, FInBits / 8u, InAlpha ? 4u : 3u, Planar};
    const bool BothAlpha = InAlpha && (OutFlags & cvAlpha);
    uint32_t K = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        const uint16_t C0 = ColourSample(Read(K, 0), true);
        const uint16_t C1 = ColourSample(Read(K, 1), true);
        const uint16_t C2 = ColourSample(Read(K, 2), true);
        const uint16_t A = BothAlpha ? ColourSample(Read(K, 3), false) : 0;
        ++K;
        if constexpr (InRGB)
            PutPixel(Dst, I, OutRGB, C0, C1, C2, BothAlpha, A);
        else
            PutPixel(Dst, I, OutRGB, C2, C1, C0, BothAlpha, A);
    }
}

template <bool OutRGB>
void TColorManager::RowCMYK(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask)
{
    if ((FInBits != 8 && FInBits != 16) || (FOutBits != 8 && FOutBits != 16))
        return;
    const TSampleReader Read{Src, FInBits / 8u, 4, Src.size() == 4};
    uint32_t K = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        const uint16_t Key = Read(K, 3);
        uint16_t Out[3];
        for (unsigned J = 0; J < 3; ++J) {
            const uint16_t X = Read(K, J);
            if (FInBits == 8) {
                const uint8_t V = ClampToByte(int(MulDivWord(X, Key, 255)) - X - Key + 255);
                Out[J] = FOutBits == 8 ? V : MulDivWord(V, 65535, 255);
            } else if (FOutBits == 8) {
                const uint16_t U = MulDivWord(uint16_t(X + Key - MulDivWord(X, Key, 65535)), 255, 65535);
                Out[J] = ClampToByte(255 - U);
            } else {
                Out[J] = uint16_t(MulDivWord(X, Key, 65535) - X - Key - 1);
            }
        }
        ++K;
        PutPixel(Dst, I, OutRGB, Out[0], Out[1], Out[2], false, 0);
    }
}

template <bool OutRGB>
void TColorManager::RowLab(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask)
{
    if ((FInBits != 8 && FInBits != 16) || (FOutBits != 8 && FOutBits != 16))
        return;
    const TSampleReader Read{Src, FInBits / 8u, 3, Src.size() >= 3};
    const bool ByteRange = InFlags & cvLabByteRange, Offset = InFlags & cvLabChromaOffset;
    auto Chroma = [&](uint16_t S) -> long double {
        if (Offset)
            return (long double)(int(S) - 128);
        return (long double)(int8_t(S & 0xFF));
    };
    uint32_t K = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        long double L = Read(K, 0);
        if (ByteRange)
            L /= 2.55L;
        const long double A = Chroma(Read(K, 1)), B = Chroma(Read(K, 2));
        ++K;
        long double X, Y, Z;
        if (L < 7.9996L) {
            Y = L / 903.3L;
            X = Y + A / 3893.5L;
            Z = Y - B / 1557.4L;
        } else {
            const long double Fy = (L + 16) / 116;
            X = std::pow(Fy + A / 500, 3.0L);
            Y = Fy * Fy * Fy;
            Z = std::pow(Fy - B / 200, 3.0L);
        }
        auto Channel = [&](long double V) -> uint16_t {
            const uint8_t C = ClampToByte(int(std::nearbyint(V * 255)));
            return FOutBits == 8 ? C : MulDivWord(C, 65535, 255);
        };
        const uint16_t Blue = Channel(0.099L * X - 0.198L * Y + 1.099L * Z);
        const uint16_t Green = Channel(-0.952L * X + 1.893L * Y + 0.059L * Z);
        const uint16_t Red = Channel(2.998L * X - 1.458L * Y - 0.541L * Z);
        PutPixel(Dst, I, OutRGB, Red, Green, Blue, false, 0);
    }
}

template <bool OutRGB>
void TColorManager::RowYCC(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask)
{
    if ((FInBits != 8 && FInBits != 16) || (FOutBits != 8 && FOutBits != 16))
        return;
    const TSampleReader Read{Src, FInBits / 8u, 3, Src.size() >= 3};
    uint32_t K = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        uint16_t Y = Read(K, 0), Cb = Read(K, 1), Cr = Read(K, 2);
        ++K;
        if (FInBits == 16 && FOutBits == 16) {
            const float Yp = 1.3584f * Y;
            const float C1 = float(int(Cb) - 40092), C2 = float(int(Cr) - 35209);
            const uint16_t Blue = uint16_t(int(std::nearbyint(Yp + 2.2179f * C1)));
            const uint16_t Green = uint16_t(int(std::nearbyint(Yp - 0.9271435f * C2 - 0.4302726f * C1)));
            const uint16_t Red = uint16_t(int(std::nearbyint(Yp + 1.8215f * C2)));
            PutPixel(Dst, I, OutRGB, Red, Green, Blue, false, 0);
            continue;
        }
        if (FInBits == 16) {
            Y = MulDivWord(Y, 255, 65535);
            Cb = MulDivWord(Cb, 255, 65535);
            Cr = MulDivWord(Cr, 255, 65535);
        }
        Cb &= 0xFF;
        Cr &= 0xFF;
        uint16_t Blue = ClampToByte(Y + FCbToBlue[Cb]);
        uint16_t Green = ClampToByte(Y + FCbToGreen[Cb] + FCrToGreen[Cr]);
        uint16_t Red = ClampToByte(Y + FCrToRed[Cr]);
        if (FOutBits == 16) {
            Blue = MulDivWord(Blue, 65535, 255);
            Green = MulDivWord(Green, 65535, 255);
            Red = MulDivWord(Red, 65535, 255);
        }
        PutPixel(Dst, I, OutRGB, Red, Green, Blue, false, 0);
    }
}

// ---- grey and indexed converters --------------------------------------------------

void TColorManager::RowGray(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask)
{
    const bool Swap = InFlags & cvSwapBytes;
    const size_t Step = (FInScheme == scGrayAlpha ? 2 : 1) * (FInBits / 8u);
    const uint8_t *S = Src[0];
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        if (FInBits == 8) {
            if (FOutBits == 8)
                Dst[I] = *S;
            else
                Store16(Dst + 2 * size_t(I), MulDivWord(*S, 65535, 255));
        } else {
            uint16_t V = Load16(S);
            if (Swap)
                V = Swap16(V);
            if (FOutBits == 8)
                Dst[I] = uint8_t(MulDivWord(V, 255, 65535));
            else
                Store16(Dst + 2 * size_t(I), V);
        }
        S += Step;
    }
}

void TColorManager::RowPacked(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask)
{
    if (FInBits == FOutBits && Mask == 0xFF) {
        std::memcpy(Dst, Src[0], (size_t(Count) * FInBits + 7) / 8);
        return;
    }
    const uint32_t InTop = TopValue(FInBits), OutTop = TopValue(FOutBits);
    uint64_t InPos = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        const uint32_t V = GetBits(Src[0], InPos, FInBits);
        InPos += FInBits;
        const uint32_t Out = FInBits == FOutBits ? V : MulDivWord(V, OutTop, InTop);
        PutBits(Dst, uint64_t(I) * FOutBits, FOutBits, Out);
    }
}

void TColorManager::RowWide16(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count, uint8_t Mask)
{
    const bool Swap = InFlags & cvSwapBytes;
    if (!Swap && Mask == 0xFF) {
        std::memcpy(Dst, Src[0], size_t(Count) * 2);
        return;
    }
    const uint8_t *S = Src[0];
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        const uint16_t V = Load16(S);
        S += 2;
        Store16(Dst + 2 * size_t(I), Swap ? Swap16(V) : V);
    }
}

void TColorManager::RowWideToPacked(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count,
                                    uint8_t Mask)
{
    const bool Swap = InFlags & cvSwapBytes;
    const uint32_t OutTop = TopValue(FOutBits);
    const uint8_t *S = Src[0];
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        uint16_t V = Load16(S);
        S += 2;
        if (Swap)
            V = Swap16(V);
        const uint32_t Out = MulDivWord(V, OutTop, 65535);
        if (FOutBits == 8)
            Dst[I] = uint8_t(Out);
        else
            PutBits(Dst, uint64_t(I) * FOutBits, FOutBits, Out);
    }
}

void TColorManager::RowPackedToWide(const std::vector<const uint8_t *> &Src, uint8_t *Dst, uint32_t Count,
                                    uint8_t Mask)
{
    const bool Swap = InFlags & cvSwapBytes;
    const uint32_t InTop = TopValue(FInBits);
    uint64_t InPos = 0;
    for (uint32_t I = 0; I < Count; ++I) {
        if (!Selected(Mask, I))
            continue;
        const uint32_t V = GetBits(Src[0], InPos, FInBits);
        InPos += FInBits;
        const uint16_t W = MulDivWord(V, 65535, InTop);
        Store16(Dst + 2 * size_t(I), Swap ? Swap16(W) : W);
    }
}

// ---- formats and palettes -----------------------------------------------------------

TPixelFormat TColorManager::BitmapFormatFor(TConvertSide Side) const
{
    const unsigned Bits = Side == TConvertSide::Input ? FInBits : FOutBits;
    const unsigned Samples = Side == TConvertSide::Input ? FInSamples : FOutSamples;
    if (Samples == 1) {
        if (Bits == 1)
            return pf1bit;
        if (Bits >= 2 && Bits <= 4)
            return pf4bit;
        if (Bits >= 8 && Bits <= 16)
            return pf8bit;
    } else if (Samples == 3) {
        return Bits <= 5 ? pf15bit : pf24bit;
    } else if (Samples == 4 && Bits >= 8) {
        return pf32bit;
    }
    return pfCustom;
}

std::vector<TColor> TColorManager::BuildGrayPalette(bool MinIsWhite) const
{
    const unsigned Product = uint8_t(FOutBits * FOutSamples);
    const unsigned E = 1u << std::min(Product, 8u);
    const unsigned Step = E > 1 ? 255 / (E - 1) : 0;
    std::vector<TColor> Result(E);
    for (unsigned I = 0; I < E; ++I) {
        const uint8_t Raw = uint8_t(I * Step);
        const uint8_t V = (OutFlags & cvGamma) ? FGammaTable[Raw] : Raw;
        Result[MinIsWhite ? E - 1 - I : I] = RGB(V, V, V);
    }
    return Result;
}

std::vector<TColor> TColorManager::BuildPalette(const std::vector<const uint8_t *> &Sources, TPaletteLayout Layout,
                                                uint32_t Count, bool OrderFlag) const
{
    const uint32_t N = std::min<uint32_t>(Count, 256);
    std::vector<TColor> Result(N, clBlack);
    const bool Gamma = OutFlags & cvGamma;
    const bool Swap = InFlags & cvSwapBytes;
    auto Eight = [&](uint8_t V) { return Gamma ? FGammaTable[V] : V; };
    auto Sixteen = [&](const uint8_t *P) {
        uint16_t V = Load16(P);
        if (Swap)
            V = Swap16(V);
        return Eight(uint8_t(MulDivWord(V, 255, 65535)));
    };
    if (Sources.empty())
        return Result;
    const bool Planar = Layout == plPlanarTriple8 || Layout == plPlanarQuad8 || Layout == plPlanarTriple16 ||
                        Layout == plPlanarQuad16;
    if (Planar && Sources.size() < 3)
        return Result;
    for (uint32_t I = 0; I < N; ++I) {
        uint8_t R = 0, G = 0, B = 0;
        switch (Layout) {
        case plTriple8:
        case plQuad8: {
            const uint8_t *P = Sources[0] + size_t(I) * (Layout == plQuad8 ? 4 : 3);
            R = Eight(P[OrderFlag ? 2 : 0]);
            G = Eight(P[1]);
            B = Eight(P[OrderFlag ? 0 : 2]);
            break;
        }
        case plPlanarTriple8:
        case plPlanarQuad8:
            R = Eight(Sources[0][I]);
            G = Eight(Sources[1][I]);
            B = Eight(Sources[2][I]);
            break;
        case plTriple16:
        case plQuad16: {
            const uint8_t *P = Sources[0] + size_t(I) * (Layout == plQuad16 ? 8 : 6);
            B = Sixteen(P + (OrderFlag ? 4 : 0));
            G = Sixteen(P + 2);
            R = Sixteen(P + (OrderFlag ? 0 : 4));
            break;
        }
        case plPlanarTriple16:
        case plPlanarQuad16:
            R = Sixteen(Sources[0] + 2 * size_t(I));
            G = Sixteen(Sources[1] + 2 * size_t(I));
            B = Sixteen(Sources[2] + 2 * size_t(I));
            break;
        }
        Result[I] = RGB(R, G, B);
    }
    return Result;
}

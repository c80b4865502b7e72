// Colour manager: setters, converter choice, row conversions and palettes.
#include "readers/RareColor.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

struct TSetup {
    TSampleScheme In, Out;
    uint8_t InBits, OutBits, InSamples, OutSamples;
    TConvertFlags InFlags = 0, OutFlags = 0;
};

void Configure(TColorManager &M, const TSetup &S)
{
    M.SetInScheme(S.In);
    M.SetOutScheme(S.Out);
    M.SetInBits(S.InBits);
    M.SetOutBits(S.OutBits);
    M.SetInSamples(S.InSamples);
    M.SetOutSamples(S.OutSamples);
    M.InFlags = S.InFlags;
    M.OutFlags = S.OutFlags;
}

// Converts one interleaved row into a target prefilled with 0xEE.
Bytes Convert(const TSetup &S, const Bytes &In, uint32_t Count, size_t OutSize, uint8_t Mask = 0xFF)
{
    TColorManager M;
    Configure(M, S);
    Bytes Out(OutSize, 0xEE);
    M.TransformRow({In.data()}, Out.data(), Count, Mask);
    return Out;
}

Bytes Words(std::initializer_list<uint16_t> Values, bool BigEndian)
{
    Bytes B;
    for (uint16_t V : Values) {
        B.push_back(uint8_t(BigEndian ? V >> 8 : V));
        B.push_back(uint8_t(BigEndian ? V : V >> 8));
    }
    return B;
}

}  // namespace

TEST(ColorManager, DefaultsTurnRGBIntoBGR)
{
    TColorManager M;
    EXPECT_EQ(M.InScheme(), scRGB);
    EXPECT_EQ(M.OutScheme(), scBGR);
    EXPECT_TRUE(M.NeedsPrepare());
    const Bytes In = {10, 20, 30};
    Bytes Out(3);
    M.TransformRow({In.data()}, Out.data(), 1);
    EXPECT_EQ(Out, (Bytes{30, 20, 10}));
    EXPECT_FALSE(M.NeedsPrepare());
    M.SetInBits(8);  // unchanged value: no new choice
    EXPECT_FALSE(M.NeedsPrepare());
    M.SetInBits(16);
    EXPECT_TRUE(M.NeedsPrepare());
}

TEST(ColorManager, SettersCheckTheirRanges)
{
    TColorManager M;
    const QString Bits = QStringLiteral("Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.");
    const QString Samples = QStringLiteral("Sample count per pixel does not correspond to the given color scheme.");
    EXPECT_NO_THROW(M.SetInBits(3));
    EXPECT_NO_THROW(M.SetOutBits(16));
    for (uint8_t V : {0, 17}) {
        try {
            M.SetInBits(V);
            ADD_FAILURE() << int(V);
        } catch (const EColorConversionError &E) {
            EXPECT_EQ(E.Message(), Bits);
        }
    }
    EXPECT_THROW(M.SetOutBits(0), EColorConversionError);
    for (uint8_t V : {0, 5}) {
        try {
            M.SetOutSamples(V);
            ADD_FAILURE() << int(V);
        } catch (const EColorConversionError &E) {
            EXPECT_EQ(E.Message(), Samples);
        }
    }
    EXPECT_EQ(M.InBits(), 3);
    EXPECT_EQ(M.OutSamples(), 3);
}

TEST(ColorManager, ChromaDefinitionChecksSubsampling)
{
    TColorManager M;
    EXPECT_NO_THROW(M.DefineChroma({0.3f, 0.6f, 0.1f}, 4, 2));
    EXPECT_EQ(M.SubsampleH(), 4);
    EXPECT_EQ(M.SubsampleV(), 2);
    try {
        M.DefineChroma({0.25f}, 3, 1);
        ADD_FAILURE();
    } catch (const EColorConversionError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Subsampling value is invalid. Allowed are 1, 2 and 4."));
    }
    EXPECT_FLOAT_EQ(M.LumaRed(), 0.25f);  // the weights are taken before the check
    EXPECT_FLOAT_EQ(M.LumaGreen(), 0.6f);
    try {
        M.DefineChroma({}, 2, 4);
        ADD_FAILURE();
    } catch (const EColorConversionError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Vertical subsampling value must be <= horizontal subsampling value."));
    }
    EXPECT_EQ(M.SubsampleH(), 4);
}

TEST(ColorManager, RefusesConversionsItHasNoRoutineFor)
{
    struct {
        TSetup Setup;
        const char *Text;
    } Cases[] = {
        {{scIndexed, scRGB, 8, 8, 1, 3}, "Conversion between indexed and non-indexed pixel formats is not supported."},
        {{scRGB, scGray, 8, 8, 3, 1}, "Conversion between indexed and non-indexed pixel formats is not supported."},
        {{scCMY, scBGR, 8, 8, 3, 3}, "Color conversion failed. Could not find a proper method."},
        {{scGray, scGray, 16, 4, 1, 1}, "Color conversion failed. Could not find a proper method."},
        {{scGrayAlpha, scGray, 4, 8, 2, 1}, "Color conversion failed. Could not find a proper method."},
        {{scCIELab, scCMYK, 8, 8, 3, 4}, "Color conversion failed. Could not find a proper method."},
    };
    for (const auto &C : Cases) {
        TColorManager M;
        Configure(M, C.Setup);
        Bytes In(16), Out(16);
        try {
            M.TransformRow({In.data()}, Out.data(), 1);
            ADD_FAILURE() << C.Text;
        } catch (const EColorConversionError &E) {
            EXPECT_EQ(E.Message(), QString::fromLatin1(C.Text));
        }
    }
}

TEST(ColorManager, ConvertsRows)
{
    const TConvertFlags Swap = cvSwapBytes;
    struct {
        const char *Name;
        TSetup Setup;
        Bytes In;
        uint32_t Count;
        Bytes Out;
    } Cases[] = {
        {"RGBA to BGRA", {scRGBA, scBGRA, 8, 8, 4, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, 2, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"BGR to RGBA keeps the target alpha", {scBGR, scRGBA, 8, 8, 3, 4}, {1, 2, 3}, 1, {3, 2, 1, 0xEE}},
        {"RGBA to BGR drops alpha", {scRGBA, scBGR, 8, 8, 4, 3}, {1, 2, 3, 4, 5, 6, 7, 8}, 2, {3, 2, 1, 7, 6, 5}},
        {"big-endian 16-bit RGB to 8", {scRGB, scBGR, 16, 8, 3, 3, Swap}, Words({0xFFFF, 0x8080, 0x0101}, true), 1,
         {1, 128, 255}},
        {"16-bit RGB to 16 swapped", {scRGB, scRGB, 16, 16, 3, 3, Swap}, Words({0x1234, 2, 3}, true), 1,
         Words({0x1234, 2, 3}, false)},
        {"8-bit RGB to 16", {scRGB, scRGB, 8, 16, 3, 3}, {0, 1, 255}, 1, Words({0, 257, 65535}, false)},
        {"CMYK 8-bit", {scCMYK, scBGR, 8, 8, 4, 3}, {0, 255, 100, 0, 0, 0, 0, 255}, 2, {155, 0, 255, 0, 0, 0}},
        {"CMYK 16 to 8", {scCMYK, scRGB, 16, 8, 4, 3}, Words({0, 65535, 0, 0}, false), 1, {255, 0, 255}},
        {"Lab white and black", {scCIELab, scBGR, 8, 8, 3, 3}, {100, 0, 0, 0, 0, 0}, 2, {255, 255, 255, 0, 0, 0}},
        {"Lab byte range and offset", {scCIELab, scRGB, 8, 8, 3, 3, cvLabByteRange | cvLabChromaOffset},
         {255, 128, 128}, 1, {255, 255, 255}},
        {"YCbCr grey", {scYCbCr, scBGR, 8, 8, 3, 3}, {128, 128, 128}, 1, {128, 128, 128}},
        {"YCbCr pure Cr", {scYCbCr, scRGB, 8, 8, 3, 3}, {128, 128, 255}, 1, {255, 37, 128}},
        {"grey 16 to 8", {scGray, scGray, 16, 8, 1, 1, Swap}, Words({0xFFFF, 0x7F00}, true), 2, {255, 126}},
        {"grey-alpha 8 drops alpha", {scGrayAlpha, scGray, 8, 8, 2, 1}, {10, 99, 20, 99}, 2, {10, 20}},
        {"1-bit grey to 8", {scGray, scGray, 1, 8, 1, 1}, {0xA0}, 4, {255, 0, 255, 0}},
        {"4-bit grey to 2", {scGray, scIndexed, 4, 2, 1, 1}, {0xF0, 0x5A}, 4, {0xC6}},
        {"indexed 16 to 8", {scIndexed, scIndexed, 16, 8, 1, 1, Swap}, Words({0xFFFF, 0x0100}, true), 2, {255, 0}},
        {"indexed 4 to 16", {scIndexed, scIndexed, 4, 16, 1, 1}, {0xF1}, 2, Words({65535, 4369}, false)},
        {"indexed 16 to 16 swapped", {scIndexed, scIndexed, 16, 16, 1, 1, Swap}, Words({0x1234}, true), 1,
         Words({0x1234}, false)},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Convert(C.Setup, C.In, C.Count, C.Out.size()), C.Out) << C.Name;
}

TEST(ColorManager, PlanarSourcesAndPixelMask)
{
    TColorManager M;  // RGB to BGR
    const Bytes R = {1, 2, 3}, G = {4, 5, 6}, B = {7, 8, 9};
    Bytes Out(9, 0xEE);
    M.TransformRow({R.data(), G.data(), B.data()}, Out.data(), 3);
    EXPECT_EQ(Out, (Bytes{7, 4, 1, 8, 5, 2, 9, 6, 3}));
    // Mask 0xA0 converts pixels 0 and 2 from the first two source pixels.
    std::fill(Out.begin(), Out.end(), 0xEE);
    M.TransformRow({R.data(), G.data(), B.data()}, Out.data(), 3, 0xA0);
    EXPECT_EQ(Out, (Bytes{7, 4, 1, 0xEE, 0xEE, 0xEE, 8, 5, 2}));
}

TEST(ColorManager, GammaTable)
{
    TColorManager M;
    EXPECT_EQ(M.GammaTable()[0], 0);
    EXPECT_EQ(M.GammaTable()[128], 186);  // (128/255)^(1/2.2) x 255
    EXPECT_EQ(M.GammaTable()[255], 255);
    M.DefineGamma(0, -1);  // defaults again
    EXPECT_FLOAT_EQ(M.GammaMain(), 1.0f);
    EXPECT_FLOAT_EQ(M.GammaDisplay(), 2.2f);
    M.OutFlags = cvGamma;
    const Bytes In = {128, 0, 255};
    Bytes Out(3);
    M.TransformRow({In.data()}, Out.data(), 1);
    EXPECT_EQ(Out, (Bytes{255, 0, 186}));
    M.DefineGamma(1.0f, 1.0f);
    for (int I = 0; I < 256; ++I)
        ASSERT_EQ(M.GammaTable()[I], I);
}

TEST(ColorManager, BitmapFormats)
{
    struct {
        uint8_t Bits, Samples;
        TPixelFormat Format;
    } Cases[] = {{1, 1, pf1bit},  {2, 1, pf4bit},  {4, 1, pf4bit},   {8, 1, pf8bit},  {16, 1, pf8bit},
                 {5, 1, pfCustom}, {5, 3, pf15bit}, {8, 3, pf24bit},  {16, 3, pf24bit}, {8, 4, pf32bit},
                 {4, 4, pfCustom}, {8, 2, pfCustom}};
    for (const auto &C : Cases) {
        TColorManager M;
        M.SetOutBits(C.Bits);
        M.SetOutSamples(C.Samples);
        M.SetInBits(C.Bits);
        M.SetInSamples(C.Samples);
        EXPECT_EQ(M.BitmapFormatFor(TConvertSide::Output), C.Format) << int(C.Bits) << "x" << int(C.Samples);
        EXPECT_EQ(M.BitmapFormatFor(TConvertSide::Input), C.Format);
    }
}

TEST(ColorManager, Palettes)
{
    TColorManager M;
    M.SetOutBits(1);
    M.SetOutSamples(1);
    EXPECT_EQ(M.BuildGrayPalette(false), (std::vector<TColor>{clBlack, clWhite}));
    EXPECT_EQ(M.BuildGrayPalette(true), (std::vector<TColor>{clWhite, clBlack}));
    M.SetOutBits(4);
    const std::vector<TColor> Grey16 = M.BuildGrayPalette(false);
    ASSERT_EQ(Grey16.size(), 16u);
    EXPECT_EQ(Grey16[1], RGB(17, 17, 17));
    M.SetOutBits(8);
    M.SetOutSamples(3);
    EXPECT_EQ(M.BuildGrayPalette(false).size(), 256u);

    Bytes Triples(300 * 3);
    for (size_t I = 0; I < Triples.size(); ++I)
        Triples[I] = uint8_t(I);
    const std::vector<TColor> P = M.BuildPalette({Triples.data()}, plTriple8, 300, false);
    ASSERT_EQ(P.size(), 256u);
    EXPECT_EQ(P[1], RGB(3, 4, 5));
    EXPECT_EQ(M.BuildPalette({Triples.data()}, plTriple8, 2, true)[1], RGB(5, 4, 3));
    EXPECT_EQ(M.BuildPalette({Triples.data()}, plQuad8, 2, false)[1], RGB(4, 5, 6));
    const Bytes R = {9, 10}, G = {11, 12}, B = {13, 14};
    EXPECT_EQ(M.BuildPalette({R.data(), G.data(), B.data()}, plPlanarTriple8, 2, false)[1], RGB(10, 12, 14));
    // 16-bit entries: blue first unless the order flag is set.
    const Bytes W = Words({0x1000, 0x2000, 0xFFFF}, true);
    M.InFlags = cvSwapBytes;
    EXPECT_EQ(M.BuildPalette({W.data()}, plTriple16, 1, false)[0], RGB(255, 31, 15));
    EXPECT_EQ(M.BuildPalette({W.data()}, plTriple16, 1, true)[0], RGB(15, 31, 255));
    EXPECT_EQ(M.BuildPalette({W.data()}, TPaletteLayout(99), 1, true)[0], clBlack);
}

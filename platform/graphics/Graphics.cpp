#include "platform/graphics/Graphics.h"

#include <iterator>

namespace {

// Default values of the system colours by index (0..30), as R, G, B.
constexpr TColor SysColors[] = {
    RGB(0xC8, 0xC8, 0xC8),  // scroll bar
    RGB(0x00, 0x00, 0x00),  // desktop
    RGB(0x99, 0xB4, 0xD1),  // active caption
    RGB(0xBF, 0xCD, 0xDB),  // inactive caption
    RGB(0xF0, 0xF0, 0xF0),  // menu
    RGB(0xFF, 0xFF, 0xFF),  // window
    RGB(0x64, 0x64, 0x64),  // window frame
    RGB(0x00, 0x00, 0x00),  // menu text
    RGB(0x00, 0x00, 0x00),  // window text
    RGB(0x00, 0x00, 0x00),  // caption text
    RGB(0xB4, 0xB4, 0xB4),  // active border
    RGB(0xF4, 0xF7, 0xFC),  // inactive border
    RGB(0xAB, 0xAB, 0xAB),  // application workspace
    RGB(0x33, 0x99, 0xFF),  // highlight
    RGB(0xFF, 0xFF, 0xFF),  // highlight text
    RGB(0xF0, 0xF0, 0xF0),  // button face
    RGB(0xA0, 0xA0, 0xA0),  // button shadow
    RGB(0x6D, 0x6D, 0x6D),  // grey text
    RGB(0x00, 0x00, 0x00),  // button text
    RGB(0x43, 0x4E, 0x54),  // inactive caption text
    RGB(0xFF, 0xFF, 0xFF),  // button highlight
    RGB(0x69, 0x69, 0x69),  // 3D dark shadow
    RGB(0xE3, 0xE3, 0xE3),  // 3D light
    RGB(0x00, 0x00, 0x00),  // tooltip text
    RGB(0xFF, 0xFF, 0xE1),  // tooltip background
    RGB(0x00, 0x00, 0x00),  // unused
    RGB(0x00, 0x66, 0xCC),  // hot light
    RGB(0xB9, 0xD1, 0xEA),  // gradient active caption
    RGB(0xD7, 0xE4, 0xF2),  // gradient inactive caption
    RGB(0x33, 0x99, 0xFF),  // menu highlight
    RGB(0xF0, 0xF0, 0xF0),  // menu bar
};

// The 20 static colours: the first ten and the last ten of a 256 palette.
constexpr TColor StaticLow[10] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),   RGB(0, 0, 128),
    RGB(128, 0, 128),   RGB(0, 128, 128), RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
};
constexpr TColor StaticHigh[10] = {
    RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255), RGB(255, 255, 255),
};

}  // namespace

TColor ColorToRGB(TColor Color)
{
    if (Color < 0) {
        const unsigned Index = unsigned(Color) & 0xFF;
        return Index < std::size(SysColors) ? SysColors[Index] : clBlack;
    }
    return Color;
}

QRgb TColorToQRgb(TColor Color)
{
    const TColor C = ColorToRGB(Color);
    return qRgb(GetRValue(C), GetGValue(C), GetBValue(C));
}

QColor TColorToQColor(TColor Color)
{
    return QColor(TColorToQRgb(Color));
}

TColor QRgbToTColor(QRgb Rgb)
{
    return RGB(qRed(Rgb), qGreen(Rgb), qBlue(Rgb));
}

int PixelFormatBits(TPixelFormat Format)
{
    switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pfDevice:
    case pf32bit: return 32;
    case pfCustom: break;
    }
    return 0;
}

int BytesPerScanline(int PixelsPerScanline, int BitsPerPixel, int Alignment)
{
    const int64_t Bits = int64_t(PixelsPerScanline) * BitsPerPixel;
    const int64_t A = Alignment > 0 ? Alignment : 8;
    return int(((Bits + A - 1) / A) * A / 8);
}

std::vector<TColor> BlackWhitePalette()
{
    return {clBlack, clWhite};
}

std::vector<TColor> SystemPalette16()
{
    return {RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
            RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
            RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
            RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
}

std::vector<TColor> HalftonePalette()
{
    std::vector<TColor> P;
    P.reserve(256);
    P.insert(P.end(), std::begin(StaticLow), std::end(StaticLow));
    for (int R = 0; R < 6; ++R)
        for (int G = 0; G < 6; ++G)
            for (int B = 0; B < 6; ++B)
                P.push_back(RGB(R * 51, G * 51, B * 51));
    // Greys between the cube's grey levels: four in each of the five gaps.
    for (int Gap = 0; Gap < 5; ++Gap)
        for (int J = 1; J <= 4; ++J) {
            const int V = Gap * 51 + (51 * J + 2) / 5;
            P.push_back(RGB(V, V, V));
        }
    P.insert(P.end(), std::begin(StaticHigh), std::end(StaticHigh));
    return P;
}

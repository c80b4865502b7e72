#pragma once
// Colours, pixel formats and rectangle helpers shared by the bitmap, the canvas
// and the picture classes.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

// A colour as the platform stores it: red in the lowest byte, then green, then
// blue. Negative values (high byte 0xFF) name system colours, resolved by
// ColorToRGB. clNone and clDefault are markers, not colours.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: 0xFF000000 or the index of the system colour.
constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor RGB(int R, int G, int B)
{
    return TColor((R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16));
}
constexpr int GetRValue(TColor C) { return C & 0xFF; }
constexpr int GetGValue(TColor C) { return (C >> 8) & 0xFF; }
constexpr int GetBValue(TColor C) { return (C >> 16) & 0xFF; }

// System colours become their fixed default values (the classic desktop
// theme, so results do not depend on the desktop); other values pass unchanged.
TColor ColorToRGB(TColor Color);

// Qt interop. TColorToQRgb resolves system colours and gives an opaque QRgb.
QRgb TColorToQRgb(TColor Color);
QColor TColorToQColor(TColor Color);
TColor QRgbToTColor(QRgb Rgb);  // alpha dropped

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };

// Bits per pixel of a declared format (pfDevice counts as 32, pfCustom as 0).
int PixelFormatBits(TPixelFormat Format);

// Bytes of one row of PixelsPerScanline pixels at BitsPerPixel, padded to a
// multiple of Alignment bits (32 for bitmap rows).
int BytesPerScanline(int PixelsPerScanline, int BitsPerPixel, int Alignment);

// The default palettes: black and white, the 16 standard colours, and the
// 256-colour halftone palette (static colours around a 6x6x6 colour cube).
std::vector<TColor> BlackWhitePalette();
std::vector<TColor> SystemPalette16();
std::vector<TColor> HalftonePalette();

// Rectangles are QRect; these build them the platform's way, with Right and
// Bottom exclusive: Rect(0, 0, 10, 5) is 10 x 5 pixels.
inline QRect Rect(int Left, int Top, int Right, int Bottom)
{
    return QRect(Left, Top, Right - Left, Bottom - Top);
}
inline QRect Bounds(int Left, int Top, int Width, int Height) { return QRect(Left, Top, Width, Height); }
inline QPoint Point(int X, int Y) { return QPoint(X, Y); }
// Exclusive right and bottom edges of a QRect.
inline int RectRight(const QRect &R) { return R.x() + R.width(); }
inline int RectBottom(const QRect &R) { return R.y() + R.height(); }

#pragma once
// TCanvas: GDI-style drawing over QPainter. Coordinates follow the platform:
// rectangles exclude their right and bottom edges, LineTo does not paint the
// end point, text is placed by the top-left corner of its cell. Shapes are
// drawn without antialiasing; text is smoothed.
//
// A canvas paints on a device it obtains lazily (AcquireDevice) and keeps a
// QPainter open on it between calls. FreeContext ends the painter and gives the
// device back; owners call it before they touch or reallocate the pixels.
// A canvas belongs to one thread at a time; Lock/Unlock serialise users that
// share one.
#include "platform/graphics/Graphics.h"
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

class TGraphic;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmCopy, pmNot, pmXor, pmNotXor, pmMaskNotPen };
enum TFillStyle { fsSurface, fsBorder };
enum TBrushStyle { bsSolid, bsClear };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles: Style = {fsBold, fsItalic}; Style.Contains(fsBold).
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> Styles)
    {
        for (TFontStyle S : Styles)
            FBits |= uint8_t(1u << S);
    }
    constexpr bool Contains(TFontStyle S) const { return FBits & (1u << S); }
    constexpr void Include(TFontStyle S) { FBits |= uint8_t(1u << S); }
    constexpr void Exclude(TFontStyle S) { FBits &= uint8_t(~(1u << S)); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TFontStyles &) const = default;

private:
    uint8_t FBits = 0;
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Font: the size is kept as Height in pixels (negative: character height
// without internal leading; positive: cell height), Size in points at 96 pixels
// per inch. The default family is "WenQuanYi Micro Hei" (Chinese-capable);
// Qt's default family stands in when it is not installed.
class TFont {
public:
    static constexpr int PixelsPerInch = 96;

    QString Name = QStringLiteral("WenQuanYi Micro Hei");
    TColor Color = clWindowText;
    TFontStyles Style;
    int Charset = 1;  // kept for callers; Qt picks glyphs by Unicode

    int Size() const;
    void SetSize(int Points);
    int Height() const { return FHeight; }
    void SetHeight(int Pixels) { FHeight = Pixels; }

    // The matching QFont (pixel size set, no hinting changes).
    QFont ToQFont() const;

private:
    int FHeight = -12;  // 9 points
};

// Raster operations of CopyRect and Draw (S source, D destination, P brush).
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

class TCanvas {
public:
    TCanvas() = default;
    // A canvas on a device owned elsewhere (an image, a printer).
    explicit TCanvas(QPaintDevice *Device) : FOwnDevice(Device) {}
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;
    virtual ~TCanvas();

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TCopyMode CopyMode = cmSrcCopy;

    // Replaces the device given at construction (ends drawing on the old one).
    void SetDevice(QPaintDevice *Device);

    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    QPoint PenPos() const { return FPenPos; }
    void SetPenPos(const QPoint &P) { FPenPos = P; }

    void FillRect(const QRect &R);
    void FrameRect(const QRect &R);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const QRect &R) { Rectangle(R.left(), R.top(), RectRight(R), RectBottom(R)); }
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Ellipse(const QRect &R) { Ellipse(R.left(), R.top(), RectRight(R), RectBottom(R)); }
    void Polygon(const std::vector<QPoint> &Points);
    void Polyline(const std::vector<QPoint> &Points);
    // Rectangle with corners rounded by ellipses of CornerWidth x CornerHeight.
    void RoundRect(int X1, int Y1, int X2, int Y2, int CornerWidth, int CornerHeight);
    // Cubic Bezier segments: the first point, then three points per segment.
    void PolyBezier(const std::vector<QPoint> &Points);
    // Parts of the ellipse in the box (X1, Y1)-(X2, Y2), counter-clockwise from
    // the ray through (X3, Y3) to the ray through (X4, Y4): the curve alone, the
    // curve closed by its chord (filled), or the slice closed at the centre.
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    // Fills with the brush from (X, Y): fsSurface over the connected pixels of
    // Color, fsBorder over the connected pixels up to Color.
    void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);

    // Text cell at (X, Y); the cell is filled with the brush unless bsClear.
    // The pen position moves to the right end of the text.
    void TextOut(int X, int Y, const QString &Text);
    // Text at (X, Y) clipped to R; R is filled with the brush unless bsClear.
    void TextRect(const QRect &R, int X, int Y, const QString &Text);
    int TextWidth(const QString &Text) const;
    int TextHeight(const QString &Text) const;
    QSize TextExtent(const QString &Text) const;

    void Draw(int X, int Y, TGraphic &Graphic);
    void StretchDraw(const QRect &R, TGraphic &Graphic);
    // Copies Source's SourceRect into Dest, stretched (nearest pixel) and
    // combined through CopyMode. Negative extents mirror like the platform's.
    void CopyRect(const QRect &Dest, TCanvas &Source, const QRect &SourceRect);
    // Copies pixels of an image into Dest (stretched, nearest pixel). Images
    // with an alpha channel are blended over the canvas when Blend is true;
    // otherwise CopyMode applies.
    void DrawImage(const QRect &Dest, const QImage &Source, const QRect &SourceRect, bool Blend = false);

    // Fills Out with Count pixels of source row Y at the columns X[0..Count),
    // as ARGB32 (not premultiplied).
    using TPixelFetch = std::function<void(int Y, const int *X, int Count, QRgb *Out)>;
    // Draws a source of SourceSize read through Fetch as DrawImage does; only
    // the source pixels that reach the device are read.
    void DrawPixels(const QRect &Dest, const QSize &SourceSize, const TPixelFetch &Fetch, bool HasAlpha,
                    bool Blend = false);
    // A fetch over Image, its pixel (0, 0) at Origin; the image's pixels are shared.
    static TPixelFetch ImagePixels(const QImage &Image, const QPoint &Origin);

    // Pixel colour; a point outside the device gives -1, like the platform.
    TColor Pixels(int X, int Y);
    void SetPixels(int X, int Y, TColor Color);

    void Lock();
    void Unlock();
    int LockCount() const { return FLockCount; }

    // Ends the painter and releases the device (see the top of this file).
    void FreeContext();
    // Size of the device, 0 x 0 without one.
    QSize DeviceSize();

protected:
    // Supplies the device to paint on; nullptr when there is nothing to draw on.
    virtual QPaintDevice *AcquireDevice() { return FOwnDevice; }
    // Called after the painter on the acquired device has ended.
    virtual void ReleaseDevice() {}
    // Called after each drawing operation.
    virtual void Changed() {}
    // A copy of the pixels of R (device coordinates); outside the device zero.
    virtual QImage GrabImage(const QRect &R);
    // Single pixels; the defaults go through the device image.
    virtual TColor GetPixelColor(int X, int Y);
    virtual void SetPixelColor(int X, int Y, TColor Color);

    // The device as an image with the painter ended, or nullptr.
    QImage *DeviceImage();

private:
    QPaintDevice *Device();
    QPainter *Painter();  // nullptr when there is no device
    void ApplyPen(QPainter &P) const;
    void ApplyBrush(QPainter &P) const;
    // Runs Paint with the pen mode: pmCopy paints directly; the raster modes
    // paint into a mask and combine it with the pixels under it.
    template <class F> void PaintShape(const QRect &Bounds, F &&Paint);
    void DrawLines(QPainter &P, const std::vector<QPoint> &Points, bool Closed);
    // 0 arc, 1 chord, 2 pie.
    void ArcShape(int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    // Puts a source of SourceSize, read through Fetch, into Dest, mirrored
    // and stretched as asked, through CopyMode or blended.
    void Blt(const QRect &Dest, const QSize &SourceSize, const TPixelFetch &Fetch, bool MirrorX, bool MirrorY,
             bool Blend, bool UseAlpha);

    QPaintDevice *FOwnDevice = nullptr;
    QPaintDevice *FDevice = nullptr;
    std::unique_ptr<QPainter> FPainter;
    QPoint FPenPos;
    std::recursive_mutex FLock;
    int FLockCount = 0;
};

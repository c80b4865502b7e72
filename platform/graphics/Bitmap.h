#pragma once
// TBitmap: a device-independent bitmap that keeps its declared pixel format.
//
// Pixels live in one buffer of rows, top-down, each row padded to a multiple of
// 4 bytes (the Windows DIB row size). Row layouts by format:
//   pf1bit   1 bit per pixel, first pixel in the most significant bit, palette of 2
//   pf4bit   4 bits per pixel, first pixel in the high nibble, palette of 16
//   pf8bit   1 byte per pixel (palette index), palette of 256
//   pf15bit  16-bit little-endian words 0RRRRRGGGGGBBBBB
//   pf16bit  16-bit little-endian words RRRRRGGGGGGBBBBB
//   pf24bit  B, G, R bytes
//   pf32bit  B, G, R, A bytes; A is not used unless AlphaFormat says so
//   pfDevice the bitmap as created, before a format is set: laid out as pf32bit;
//            ScanLine turns it into pf32bit (the platform does the same)
// Indexed formats keep their palette (vector of TColor). When a canvas draws on
// an indexed bitmap it paints into a 32-bit copy; the changed pixels are mapped
// to the nearest palette entry when the canvas lets go (any pixel access below
// does that first).
//
// Not thread-safe; a bitmap belongs to one thread at a time.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Graphics.h"
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TBitmapCanvas;

enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    QString ClassName() const override { return QStringLiteral("TBitmap"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    // From a TBitmap: a full copy (pixels, format, palette, transparency).
    // Any other graphic is asked to convert itself (TGraphic::AssignTo).
    void Assign(const TGraphic &Source) override;
    // Empties the bitmap and forgets its format (pfDevice).
    void Assign(std::nullptr_t);

    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int Value) override { SetSize(Value, FHeight); }
    void SetHeight(int Value) override { SetSize(FWidth, Value); }
    // Keeps the content at the top left; new pixels are zero (black, index 0).
    // A negative size raises EInvalidGraphicOperation "Invalid bitmap size";
    // one beyond the addressable size raises EOutOfMemory "Out of memory".
    void SetSize(int NewWidth, int NewHeight);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels: to an indexed format by the nearest colour of the
    // default palette (2 colours, 16 standard colours, halftone 256), between
    // direct formats by shifting channels (5-bit values widen by repeating
    // their high bits). pfCustom raises EInvalidGraphic "Invalid pixel format".
    void SetPixelFormat(TPixelFormat Value);
    TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
    // Switching to or from afPremultiplied multiplies or divides the colour
    // channels of a pf32bit bitmap by alpha.
    void SetAlphaFormat(TAlphaFormat Value);

    // Row data, top-down. Out of range raises EInvalidGraphicOperation
    // "Scan line index out of range". The pointer stays valid until the size,
    // the format or the content as a whole changes.
    uint8_t *ScanLine(int Row);
    const uint8_t *ScanLine(int Row) const;
    // Bytes per row including padding.
    int ScanLineSize() const { return FStride; }

    // Palette of the indexed formats (empty for the others).
    std::vector<TColor> Palette() const;
    // Replaces the palette (1 to 2^bits entries; more are dropped, an empty
    // list is ignored). Pixels keep their indexes; an index beyond the palette
    // reads as black. Ignored for the direct formats.
    void SetPalette(const std::vector<TColor> &Entries);
    // Changes entries from StartIndex on, within the current palette size.
    void SetPaletteEntries(int StartIndex, const std::vector<TColor> &Entries);

    TCanvas &Canvas();

    // With tmAuto the transparent colour is the bottom-left pixel; setting a
    // colour switches to tmFixed, setting clDefault back to tmAuto.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value);

    // Windows BMP. Saving writes BITMAPFILEHEADER + BITMAPINFOHEADER, the
    // palette for 8 bits and fewer, bit fields for pf16bit, bottom-up rows.
    // Loading reads 1/4/8/16/24/32-bit files (uncompressed, RLE4, RLE8, bit
    // fields; Windows and OS/2 headers) and keeps the file's format; a bad or
    // truncated file raises EInvalidGraphic "Bitmap image is not valid". An
    // empty stream gives an empty bitmap, and an empty bitmap writes nothing.
    void LoadFromStream(TStream &Stream) override;
    void SaveToStream(TStream &Stream) override;

    // Qt interop. ToQImage gives a copy: Mono, Indexed8 (pf4bit and pf8bit),
    // RGB555, RGB16, BGR888, or for pf32bit RGB32 (afIgnored, alpha forced
    // opaque), ARGB32 (afDefined), ARGB32_Premultiplied (afPremultiplied).
    QImage ToQImage() const;
    // Takes a copy of Image in the nearest pixel format (Grayscale8 becomes
    // pf8bit with a grey palette; formats with alpha become pf32bit afDefined).
    void FromQImage(const QImage &Image);

    // Reads pixels for drawing (TCanvas::DrawPixels): colours as ARGB32, not
    // premultiplied; alpha from pf32bit pixels unless afIgnored, else opaque.
    // It reads the bitmap in place and is valid until the bitmap changes.
    TCanvas::TPixelFetch PixelFetch() const;

    // Kept for callers; nothing to release here.
    void Dormant() {}
    void FreeImage() {}

protected:
    void Draw(TCanvas &ACanvas, const QRect &Rect) override;

private:
    friend class TBitmapCanvas;

    void ReleaseCanvas() const;  // the canvas lets go of the pixels
    QImage WrapForPainting();  // a QImage over the buffer (direct formats only)
    QRgb PixelRgb(int X, int Y) const;
    void SetPixelRgb(int X, int Y, QRgb Rgb);
    int NearestIndex(QRgb Rgb) const;

    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    TPixelFormat FPixelFormat = pfDevice;
    TAlphaFormat FAlphaFormat = afIgnored;
    std::vector<uint8_t> FBits;
    std::vector<TColor> FPalette;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    std::unique_ptr<TBitmapCanvas> FCanvas;
};

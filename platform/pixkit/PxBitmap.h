#pragma once
// The image library's pixel buffer: one picture in one of the numbered pixel
// formats, an optional palette and an optional 8-bit alpha channel.
//
// Rows are stored top-down; every row is padded to a multiple of 32 bits
// (Rowlen bytes). A bitmap is used from one thread at a time.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBitmap;

// Pixel formats with their stored numbers (stored in raw blocks and format sets).
enum TPxPixelFormat : uint8_t {
    ienull = 0,   // no picture
    px1g = 1,     // 1 bit a pixel, most significant bit first, set bit = white
    px8p = 2,     // 8-bit palette index
    px8g = 3,     // 8-bit grey
    px16g = 4,    // 16-bit grey, native-endian word
    px24RGB = 5,  // bytes blue, green, red
    px32f = 6,    // one float a pixel, grey 0.0 (black) .. 1.0 (white)
    pxCMYK = 7,   // bytes C, M, Y, K, each stored inverted (255 - ink)
    px48RGB = 8,  // words red, green, blue, native-endian
    pxCIELab = 9, // bytes L (L* x 2.55), a (a* + 128), b (b* + 128)
    px32RGB = 10, // bytes blue, green, red, pad
};
constexpr int PxPixelFormatCount = 11;

// Where the pixels are kept. The value is remembered for the callers that set
// it (undo copies ask for temporary files); every bitmap here keeps its pixels
// in memory whatever the value.
enum TPxLocation : uint8_t { pxMemory = 0, pxFile = 1, pxTBitmap = 2 };

// Access modes callers announce before bulk reads or writes; with memory
// storage they change nothing but are kept for the callers that restore them.
enum TPxDataAccessItem : uint8_t { iedRead = 1, iedWrite = 2 };
using TPxDataAccess = uint8_t;

// A colour triple as stored in 24-bit rows and palettes: blue, green, red.
struct TPxRGB {
    uint8_t b = 0, g = 0, r = 0;
    friend bool operator==(const TPxRGB &, const TPxRGB &) = default;
};

// Largest picture (width x height) that Allocate accepts. Decoders size their
// bitmaps through Allocate, so a hostile header is refused here.
constexpr int64_t PxMaxPixelCount = int64_t(1) << 28;

// Pictures up to this many pixels are allocated whatever their data holds;
// beyond it a decoder that keeps what a short file has allocates a picture
// only when its data could fill it (MostFromData pixels at best).
constexpr int64_t PxSmallPictureCount = int64_t(1) << 20;
constexpr bool PxDataCanFill(int64_t Pixels, int64_t MostFromData)
{
    return Pixels <= (MostFromData > PxSmallPictureCount ? MostFromData : PxSmallPictureCount);
}

// A BMP's RLE4 or RLE8 data of Bytes bytes: a run paints at most 255 pixels
// with 2 bytes, a row end takes 2 and a delta skips at most 255 rows with 4;
// skipped pixels are no picture.
constexpr bool PxRleDataCanFill(int64_t Width, int64_t Height, int64_t Bytes)
{
    return Height <= 128 * (Bytes + 1) && PxDataCanFill(Width * Height, (Bytes / 2 + 1) * 255);
}

// Bits per pixel of a format (0 for ienull and unknown values).
int PxBitsPerPixel(TPxPixelFormat Format);
// Bytes of one row of Width pixels, padded to 32 bits.
int64_t PxRowLength(int Width, TPxPixelFormat Format);

// The library's CIELab conversion (sRGB, D65) on the pxCIELab byte layout.
void PxRGBToCIELab(const TPxRGB &Colour, uint8_t *Lab);
TPxRGB PxCIELabToRGB(const uint8_t *Lab);
// Inverted CMYK (the pxCMYK layout) to B,G,R and back, through the system's
// CMYK profile (platform/icc/CmykProfile.h) when it is usable, else by the
// plain formulas: each of C, M, Y times K / 255; K the largest of R, G, B (1
// for black). The row forms convert Count pixels at once.
void PxCMYKToRGB(const uint8_t *Cmyk, uint8_t *Bgr);
void PxRGBToCMYK(const uint8_t *Bgr, uint8_t *Cmyk);
void PxCMYKRowToRGB(const uint8_t *Cmyk, uint8_t *Bgr, int Count);
void PxRGBRowToCMYK(const uint8_t *Bgr, uint8_t *Cmyk, int Count);

// A set of pixel formats, bit n for format n (each user says what the empty set means).
using TPxFormatSet = uint16_t;
// Progress of a long operation, in whole percent.
using TPxProgressEvent = std::function<void(void *Sender, int Percent)>;

class TPxBitmap {
public:
    TPxBitmap() = default;
    TPxBitmap(int Width, int Height, TPxPixelFormat Format) { Allocate(Width, Height, Format); }
    ~TPxBitmap();
    TPxBitmap(const TPxBitmap &) = delete;
    TPxBitmap &operator=(const TPxBitmap &) = delete;

    // Sizes the picture; the pixels are zero. A width or height of 0 gives an
    // empty picture of that format. Raises EOutOfMemory when width x height
    // exceeds PxMaxPixelCount or the memory cannot be had (the bitmap is then
    // unchanged), EInvalidGraphicOperation for a negative size or an unknown
    // format. px8p gets a palette of 256 black entries, every other format
    // none. An alpha channel keeps its values when the size stays, otherwise
    // it is made again at the new size, fully opaque.
    void Allocate(int Width, int Height, TPxPixelFormat Format);
    // As Allocate, but the pixels are left as the memory comes: for a decoder
    // that writes every row (or clears the rows it could not write).
    void AllocateForOverwrite(int Width, int Height, TPxPixelFormat Format);
    // Frees the pixels, the palette and the alpha channel; the format stays.
    void FreeImage();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }
    TPxPixelFormat PixelFormat() const { return FFormat; }
    // Converts the pixels to another format (the alpha channel is kept).
    // ienull frees the picture. An empty picture only takes the new format.
    void SetPixelFormat(TPxPixelFormat Format);
    int BitCount() const { return PxBitsPerPixel(FFormat); }
    int Rowlen() const { return FRowlen; }

    // Row Row of the picture, 0 the top; raises ERangeError outside 0..Height-1.
    uint8_t *ScanLine(int Row);
    const uint8_t *ScanLine(int Row) const;

    // The pixel at (X, Y) as a colour of the display (1-bit black or white,
    // palette entries, 16-bit samples by their high byte, float grey x 255
    // truncated, CMYK and CIELab through the library's conversions). Raises
    // ERangeError outside the picture.
    TPxRGB GetPixelRGB(int X, int Y) const;

    // Palette of px8p pictures (other formats may carry one too).
    std::vector<TPxRGB> &Palette() { return FPalette; }
    const std::vector<TPxRGB> &Palette() const { return FPalette; }
    int PaletteLength() const { return int(FPalette.size()); }
    // 0..256 entries; new entries are black; ERangeError otherwise. Sets PaletteUsed.
    void SetPaletteLength(int Length);
    int PaletteUsed = 0;

    // Every pixel takes the colour: grey formats its grey level, px1g white
    // for a grey level of 128 and more, px8p the nearest palette entry.
    void Fill(const TPxRGB &Colour);

    // Copies picture, palette, flags and alpha channel (removed here when the
    // source has none). Location, MinFileSize and Access stay this bitmap's.
    void Assign(const TPxBitmap &Source);
    // Copies picture and palette only; the alpha channel stays (made again,
    // fully opaque, when the size changes).
    void AssignImage(const TPxBitmap &Source);
    // Copies the Width x Height rectangle at (SourceX, SourceY) to (DestX, DestY)
    // of Dest, clipped to both pictures. A source of another format is
    // converted first (palette indexes are copied as they are). With CopyAlpha
    // the rectangle of the alpha channel is copied too (255 where this bitmap
    // has none) and Dest's alpha channel is created when needed.
    void CopyRectTo(TPxBitmap &Dest, int SourceX, int SourceY, int DestX, int DestY,
                    int RectWidth, int RectHeight, bool CopyAlpha = false) const;
    // Changes the canvas without scaling. HAlign 0 left, 1 centre, 2 right
    // (VAlign 0 top, 1 centre, 2 bottom) place the old picture in the new one
    // (or choose the part kept); new area takes Background, the alpha
    // channel's new area AlphaFill.
    void Resize(int NewWidth, int NewHeight, const TPxRGB &Background, int AlphaFill, int HAlign,
                int VAlign);

    // Alpha channel: a px8g bitmap of the picture's size, 255 opaque.
    bool HasAlphaChannel() const { return FAlpha != nullptr; }
    // Creates it on first request, fully opaque with Full set.
    TPxBitmap &AlphaChannel();
    // Nothing without one. With Merge, px24RGB, px32RGB, px8g, px16g and
    // px48RGB pictures are first blended over BackColour; other formats
    // simply drop the channel.
    void RemoveAlphaChannel(bool Merge = false, const TPxRGB &BackColour = TPxRGB{255, 255, 255});

    // Set while every value of an alpha channel is 255. Callers that write
    // alpha values clear it; SyncFull recomputes it from px8g pixels.
    bool Full = false;
    void SyncFull();

    TPxLocation Location() const { return FLocation; }
    void SetLocation(TPxLocation Value) { FLocation = Value; }
    int64_t MinFileSize = 0;
    TPxDataAccess Access() const { return FAccess; }
    void SetAccess(TPxDataAccess Value) { FAccess = Value; }

    // Display attributes that travel with the raw form.
    double BlackValue = 0;
    double WhiteValue = 0;
    int32_t ChannelOffset[4] = {0, 0, 0, 0};
    bool EnableChannelOffset = false;
    int32_t Contrast = 0;

    // Raw form of the picture (clipboard block): RawSize bytes, little-endian
    // fields, magic "TPxBITMAPRAW". LoadRawFromBuffer refuses a block that is
    // not well formed (false, bitmap unchanged).
    int64_t RawSize() const;
    void SaveRawToBuffer(void *Buffer) const;
    bool LoadRawFromBuffer(const void *Buffer, int64_t Size);

    // Exchange with the platform bitmap. CopyToTBitmap: px1g gives pf1bit,
    // px8p pf8bit with the palette, a picture with an alpha channel pf32bit
    // (B, G, R, alpha), every other picture pf24bit. CopyFromTBitmap: pf1bit
    // gives px1g (set bit = white), pf4bit and pf8bit px8p with their palette,
    // pf32bit px24RGB plus an alpha channel unless every alpha byte is 255,
    // every other format px24RGB.
    void CopyToTBitmap(TBitmap &Bitmap) const;
    void CopyFromTBitmap(const TBitmap &Bitmap);
    void Assign(const TBitmap &Source) { CopyFromTBitmap(Source); }

    // A display copy: Format_RGB32, or Format_ARGB32 with the alpha channel.
    QImage ToQImage() const;

private:
    friend class TPxMask; // reads the alpha channel of const sources

    void ConvertTo(TPxPixelFormat Format);
    void TakeBuffer(std::unique_ptr<uint8_t[]> Bits, int Width, int Height, TPxPixelFormat Format);
    void AllocateBuffer(int Width, int Height, TPxPixelFormat Format, bool Zeroed);
    void FitAlpha();

    int FWidth = 0;
    int FHeight = 0;
    int FRowlen = 0;
    TPxPixelFormat FFormat = ienull;
    std::unique_ptr<uint8_t[]> FBits;
    std::vector<TPxRGB> FPalette;
    std::unique_ptr<TPxBitmap> FAlpha;
    TPxLocation FLocation = pxMemory;
    TPxDataAccess FAccess = iedRead | iedWrite;
};

#pragma once
// TPngPicture: the PNG picture class, its chunk list and chunk classes.
//
// A PNG stream is kept as the ordered list of its chunks. The header chunk owns
// the decoded picture as a bottom-up, 4-byte-aligned DIB (1, 4, 8 or 24 bits per
// pixel) with its colour table and palette, plus a per-pixel alpha plane
// (colour types 4 and 6) and a plane of the low bytes of 16-bit samples.
// Pixels come out of the file already gamma-corrected (colour samples and
// palette entries); saving applies the inverse table.
//
// Reading, chunk interpretation and the row codec live in pngpicture.cpp,
// pngchunks.cpp and pngcodec.cpp; drawing and bitmap exchange in pngdraw.cpp.
// Not thread-safe: one picture belongs to one thread at a time.
#include "pictures/png/pngtexts.h"
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/SysUtils.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QMimeData;

OVIX_DECLARE_EXCEPTION(EPNGOutMemory, Exception)
OVIX_DECLARE_EXCEPTION(EPngError, Exception)
OVIX_DECLARE_EXCEPTION(EPngUnexpectedEnd, Exception)
OVIX_DECLARE_EXCEPTION(EPngInvalidCRC, Exception)
OVIX_DECLARE_EXCEPTION(EPngInvalidIHDR, Exception)
OVIX_DECLARE_EXCEPTION(EPNGMissingMultipleIDAT, Exception)
OVIX_DECLARE_EXCEPTION(EPNGZLIBError, Exception)
OVIX_DECLARE_EXCEPTION(EPNGInvalidPalette, Exception)
OVIX_DECLARE_EXCEPTION(EPNGInvalidFileHeader, Exception)
OVIX_DECLARE_EXCEPTION(EPNGIHDRNotFirst, Exception)
OVIX_DECLARE_EXCEPTION(EPNGSizeExceeds, Exception)
OVIX_DECLARE_EXCEPTION(EPNGUnknownCriticalChunk, Exception)
OVIX_DECLARE_EXCEPTION(EPNGUnknownCompression, Exception)
OVIX_DECLARE_EXCEPTION(EPNGUnknownInterlace, Exception)
OVIX_DECLARE_EXCEPTION(EPNGNoImageData, Exception)
OVIX_DECLARE_EXCEPTION(EPNGHeaderNotPresent, Exception)
OVIX_DECLARE_EXCEPTION(EPNGInvalidNewSize, Exception)

// What a file may make the class allocate. A header above PngMaxPixelCount pixels (the cap of
// every bitmap) fails with EPNGSizeExceeds; a compressed text chunk inflating beyond
// PngMaxTextSize bytes fails with EPNGZLIBError. Every allocation driven by file content is
// bounded by one of these or by the bytes the stream actually holds.
constexpr int64_t PngMaxPixelCount = PxMaxPixelCount;
constexpr int64_t PngMaxTextSize = int64_t(16) << 20;

// The five row filters; a TFilters set holds any of them (bit n = filter n).
enum TFilter { pfNone, pfSub, pfUp, pfAverage, pfPaeth };

class TFilters {
public:
    constexpr TFilters() = default;
    constexpr TFilters(std::initializer_list<TFilter> Filters)
    {
        for (TFilter F : Filters)
            FBits |= uint8_t(1u << F);
    }
    constexpr bool Contains(TFilter F) const { return FBits & (1u << F); }
    constexpr void Include(TFilter F) { FBits |= uint8_t(1u << F); }
    constexpr void Exclude(TFilter F) { FBits &= uint8_t(~(1u << F)); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TFilters &) const = default;

private:
    uint8_t FBits = 0;
};

enum TPNGTransparencyMode { ptmNone, ptmBit, ptmPartial };

// One colour-table entry of the decoded picture (blue, green, red in memory order).
struct TRGBQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
    bool operator==(const TRGBQuad &) const = default;
};

// The decoded picture's format record: the DIB header fields that matter and its colour table.
struct TPngBitmapInfo {
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biBitCount = 0;
    uint32_t biClrUsed = 0;
    std::array<TRGBQuad, 256> bmiColors{};
};

class TPngPicture;

// Takes the picture's rows as they are decoded, in place of the header's planes
// (TPngPicture::LoadRowsFromStream). Rows come top-down, once each, in the header's
// form (DibBits per pixel, gamma applied, the colour table for palette and grey
// pictures) with the alpha row of colour types 4 and 6 (else nullptr).
class TPngRowTarget {
public:
    virtual ~TPngRowTarget() = default;
    // The size the target will hold for a Width x Height picture is refused: raise
    // EPNGSizeExceeds. The header and every chunk before the data are known at Start.
    virtual bool Accepts(int64_t Width, int64_t Height) const = 0;
    virtual void Start(const TPngPicture &Picture) = 0;
    // Where row Y may be placed when the target keeps the header's form itself; nullptr
    // to have it placed in a row of its own and handed over.
    virtual uint8_t *DirectRow(int /*Y*/) { return nullptr; }
    virtual void Row(int Y, const uint8_t *Image, const uint8_t *Alpha) = 0;
    // Rows From .. height-1 never came (the data ended): they show as zero rows.
    virtual void Finish(int From) = 0;
    // Set: decoding stops at the next row.
    virtual bool Cancelled() const { return false; }
    // An interlaced picture comes pass by pass: a row of a pass holds only columns Start,
    // Start + Step, ... (in the header's form, at their places in the row). A target that
    // does not take passes refuses such a picture (EPNGUnknownInterlace).
    virtual bool TakesPasses() const { return false; }
    virtual void PassRow(int /*Y*/, int /*Start*/, int /*Step*/, const uint8_t * /*Image*/,
                         const uint8_t * /*Alpha*/)
    {
    }
    // The passes ended: those before Pass came whole, pass Pass its first Rows rows (Pass 7:
    // every pass came); the pixels that never came show as zero samples.
    virtual void FinishPasses(int /*Pass*/, int /*Rows*/) {}
};

// A chunk of a PNG stream. The data buffer is always one byte longer than the data (a zero),
// so text parsers may look one past the end.
class TChunk {
public:
    // The name comes from AClassName when it has exactly four characters ("IHDR" for TChunkIHDR).
    explicit TChunk(TPngPicture *AOwner, const char *AClassName = "");
    TChunk(const TChunk &) = delete;
    TChunk &operator=(const TChunk &) = delete;
    virtual ~TChunk() = default;

    // The name of the chunk class (the part of the class name after "TChunk"); "" for TChunk.
    virtual const char *ClassChunkName() const { return ""; }
    // A new chunk of the same class for AOwner (copying a picture).
    virtual std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const;
    // Copies name and data.
    virtual void Assign(const TChunk &Source);
    // Reads Size data bytes and the CRC that follows; the stream stands after the chunk name.
    // Raises EPngInvalidCRC on a mismatch and EPngUnexpectedEnd when the stream is short.
    virtual bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size);
    // Writes length, name, data and CRC.
    virtual bool SaveToStream(TStream &Stream);

    TPngPicture *Owner() const { return FOwner; }
    AnsiString Name() const { return AnsiString(FName, 4); }
    void SetName(const char *Value);
    uint8_t *Data() { return FData.data(); }
    const uint8_t *Data() const { return FData.data(); }
    int32_t DataSize() const { return FDataSize; }
    void ResizeData(int32_t Length);

protected:
    // Writes length, name, the given data and the CRC (chunks that build their data elsewhere).
    static void WriteChunk(TStream &Stream, const char *Name, const uint8_t *Buffer, int32_t Length);

    TPngPicture *FOwner;
    std::vector<uint8_t> FData;
    int32_t FDataSize = 0;
    char FName[4] = {0, 0, 0, 0};
};

class TChunkIEND : public TChunk {
public:
    explicit TChunkIEND(TPngPicture *AOwner) : TChunk(AOwner, "IEND") {}
    const char *ClassChunkName() const override { return "IEND"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
};

struct TIHDRData {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    uint8_t CompressionMethod = 0;
    uint8_t FilterMethod = 0;
    uint8_t InterlaceMethod = 0;
};

// The header chunk; owns the decoded picture.
class TChunkIHDR : public TChunk {
public:
    explicit TChunkIHDR(TPngPicture *AOwner) : TChunk(AOwner, "IHDR") {}
    const char *ClassChunkName() const override { return "IHDR"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    // From another header: the fields, the pixels and both planes, the colour table and palette.
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    bool SaveToStream(TStream &Stream) override;

    TIHDRData IHDRData;

    // (Re)makes the decoded picture from IHDRData: zero pixels and planes, the grey ramp or the
    // halftone palette. Raises EPngInvalidIHDR for a colour type and depth that do not go
    // together, EPNGSizeExceeds above PngMaxPixelCount pixels, EPNGOutMemory when memory fails.
    void PrepareImageData();

    int BytesPerRow() const { return FBytesPerRow; }
    // Bits per pixel of the decoded picture (1, 4, 8 or 24).
    int DibBits() const { return FBitmapInfo.biBitCount; }
    TPngBitmapInfo &BitmapInfo() { return FBitmapInfo; }
    const TPngBitmapInfo &BitmapInfo() const { return FBitmapInfo; }
    bool HasPalette() const { return FHasPalette; }
    const std::vector<TColor> &Palette() const { return FPalette; }
    // Replaces the palette; with UpdateTable the colour table takes its entries and colours-used
    // becomes their count.
    void SetPalette(const std::vector<TColor> &Entries, bool UpdateTable);
    // Grey ramp of Entries colours through the owner's gamma table, resized to the DIB's size.
    void MakeGreyRamp(int Entries);

    // Top-down row addresses; nullptr where a plane does not exist or the row is out of range.
    uint8_t *ImageRow(int Row);
    const uint8_t *ImageRow(int Row) const;
    uint8_t *AlphaRow(int Row);
    const uint8_t *AlphaRow(int Row) const;
    uint8_t *LowByteRow(int Row);
    const uint8_t *LowByteRow(int Row) const;
    bool HasAlphaPlane() const { return !FAlphaPlane.empty(); }
    bool HasLowBytePlane() const { return !FLowBytePlane.empty(); }

private:
    friend class TPngPicture;

    bool FHasPalette = false;
    std::vector<TColor> FPalette;
    TPngBitmapInfo FBitmapInfo;
    std::vector<uint8_t> FLowBytePlane;  // same layout as the pixel rows
    std::vector<uint8_t> FImageData;     // bottom-up rows of FBytesPerRow bytes
    std::vector<uint8_t> FAlphaPlane;    // width bytes per row, top row first
    int FBytesPerRow = 0;
};

class TChunkPLTE : public TChunk {
public:
    explicit TChunkPLTE(TPngPicture *AOwner) : TChunk(AOwner, "PLTE") {}
    const char *ClassChunkName() const override { return "PLTE"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    bool SaveToStream(TStream &Stream) override;

    int Count() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    // The header's colour-table entry; an index at or past Count raises EPngError.
    TRGBQuad EntryColor(int Index) const;

private:
    int FCount = 0;
};

class TChunktRNS : public TChunk {
public:
    explicit TChunktRNS(TPngPicture *AOwner) : TChunk(AOwner, "tRNS") {}
    const char *ClassChunkName() const override { return "tRNS"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    bool SaveToStream(TStream &Stream) override;

    bool BitTransparency() const { return FBitTransparency; }
    // Per-entry transparency of palette pictures (255 past the chunk's data).
    const std::array<uint8_t, 256> &PaletteValues() const { return FPaletteValues; }
    // The colour that the chunk makes transparent, as the decoded picture shows it.
    TColor KeyColor() const;
    // Makes Value the one transparent colour (bit transparency).
    void SetKeyColor(TColor Value);

private:
    bool FBitTransparency = false;
    std::array<uint8_t, 256> FPaletteValues{};
};

// The image data. Reading decodes the whole IDAT sequence straight into the header's picture;
// writing encodes the picture into as many IDAT chunks as the maximum IDAT size needs.
class TChunkIDAT : public TChunk {
public:
    explicit TChunkIDAT(TPngPicture *AOwner) : TChunk(AOwner, "IDAT") {}
    const char *ClassChunkName() const override { return "IDAT"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    bool SaveToStream(TStream &Stream) override;

private:
    struct TDecoder;
    struct TEncoder;
    friend struct TDecoder;
    friend struct TEncoder;

    TChunkIHDR *Header = nullptr;
    int ImageWidth = 0;
    int ImageHeight = 0;
    int Row_Bytes = 0;
    int Offset = 0;  // bytes per filter unit
    std::array<std::vector<uint8_t>, 5> Encode_Buffer;  // by filter type; [0] doubles as previous row
    std::vector<uint8_t> Row_Buffer_Raw;
    std::array<std::vector<uint8_t>, 2> Row_Buffer;
    int RowUsed = 0;
    int64_t EndPos = 0;
};

// Gamma: the stored value (big-endian, gamma × 100000) is the data itself.
class TChunkgAMA : public TChunk {
public:
    explicit TChunkgAMA(TPngPicture *AOwner);
    const char *ClassChunkName() const override { return "gAMA"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;

    uint32_t Gamma() const;
    void SetGamma(uint32_t Value);
};

class TChunkpHYs : public TChunk {
public:
    explicit TChunkpHYs(TPngPicture *AOwner) : TChunk(AOwner, "pHYs") {}
    const char *ClassChunkName() const override { return "pHYs"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    bool SaveToStream(TStream &Stream) override;

    uint32_t PPUnitX = 0;
    uint32_t PPUnitY = 0;
    uint8_t UnitType = 0;
};

class TChunktIME : public TChunk {
public:
    explicit TChunktIME(TPngPicture *AOwner) : TChunk(AOwner, "tIME") {}
    const char *ClassChunkName() const override { return "tIME"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    bool SaveToStream(TStream &Stream) override;

    uint16_t Year = 0;
    uint8_t Month = 0;
    uint8_t Day = 0;
    uint8_t Hour = 0;
    uint8_t Minute = 0;
    uint8_t Second = 0;
};

// Keyword and text are byte strings as the file holds them (Latin-1 by the format).
class TChunktEXt : public TChunk {
public:
    explicit TChunktEXt(TPngPicture *AOwner) : TChunk(AOwner, "tEXt") {}
    const char *ClassChunkName() const override { return "tEXt"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    bool SaveToStream(TStream &Stream) override;

    AnsiString Keyword;
    AnsiString Text;

protected:
    TChunktEXt(TPngPicture *AOwner, const char *AClassName) : TChunk(AOwner, AClassName) {}
};

class TChunkzTXt : public TChunktEXt {
public:
    explicit TChunkzTXt(TPngPicture *AOwner) : TChunktEXt(AOwner, "zTXt") {}
    const char *ClassChunkName() const override { return "zTXt"; }
    std::unique_ptr<TChunk> NewInstance(TPngPicture *AOwner) const override;
    // Inflates the text; data that does not inflate leaves it empty, a text beyond
    // PngMaxTextSize raises EPNGZLIBError.
    bool LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size) override;
    // Writes nothing when the text cannot be compressed.
    bool SaveToStream(TStream &Stream) override;
};

// A list of chunk pointers; out-of-range reads give nullptr and out-of-range stores are ignored.
class TPNGPointerList {
public:
    explicit TPNGPointerList(TPngPicture *AOwner) : FOwner(AOwner) {}
    TPNGPointerList(const TPNGPointerList &) = delete;
    TPNGPointerList &operator=(const TPNGPointerList &) = delete;
    virtual ~TPNGPointerList() = default;

    void Add(TChunk *Value) { FItems.push_back(Value); }
    // Takes Value out of the list and gives it back; nullptr when it is not there.
    TChunk *Remove(TChunk *Value);
    TChunk *GetItem(int Index) const;
    void SetItem(int Index, TChunk *Value);
    int Count() const { return int(FItems.size()); }
    void SetCount(int Value);
    TPngPicture *Owner() const { return FOwner; }

protected:
    TPngPicture *FOwner;
    std::vector<TChunk *> FItems;
};

// The chunk list of a picture. It owns its chunks: Clear and the destructor free them.
class TPNGList : public TPNGPointerList {
public:
    using TPNGPointerList::TPNGPointerList;
    ~TPNGList() override { Clear(); }

    void Clear();
    // The first chunk of class T (or a class derived from it), or nullptr.
    template <class T> T *ItemFromClass() const
    {
        for (TChunk *Item : FItems)
            if (auto *Found = dynamic_cast<T *>(Item))
                return Found;
        return nullptr;
    }
};

class TPngPicture : public TGraphic {
public:
    TPngPicture();
    ~TPngPicture() override;

    QString ClassName() const override { return QStringLiteral("TPngPicture"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    // TPngPicture: a copy of settings and chunks; TBitmap: AssignBitmapHandle with the
    // bitmap's transparency; anything else raises the platform's assignment error.
    void Assign(const TGraphic &Source) override;
    // Empties the picture.
    void Assign(std::nullptr_t) { ClearContent(); }

    bool Empty() const override { return FChunkList.Count() == 0; }
    int Width() const override;
    int Height() const override;
    // Both go through Resize.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    // Replaces the whole content; see pngpicture.cpp for the order of checks.
    void LoadFromStream(TStream &Stream) override;
    // The same checks, but the rows go to Target as they are decoded (non-interlaced
    // pictures; an interlaced one raises EPNGUnknownInterlace): the picture keeps its
    // chunks and header, no pixels.
    void LoadRowsFromStream(TStream &Stream, TPngRowTarget &Target);
    TPngRowTarget *RowTarget() const { return FRowTarget; }
    // The picture straight into Dest as 24 bits over white (key-coloured pixels white),
    // without a copy in between. With a box, rows are averaged as they come by the largest
    // whole factor that still leaves the picture covering the box in one direction. False
    // when Cancel became set; the content is that of LoadRowsFromStream.
    bool LoadToBitmap(TStream &Stream, TBitmap &Dest, int BoxWidth = 0, int BoxHeight = 0,
                      const std::atomic<bool> *Cancel = nullptr);
    // A picture with an alpha channel (grey or colour with alpha, no gamma of its own) straight
    // into Dest as 32 bits with that alpha (straight, fully transparent pixels white), as the
    // codec framework reads it. False, Dest empty, for any other picture and when Cancel
    // became set.
    bool LoadToAlphaBitmap(TStream &Stream, TBitmap &Dest, const std::atomic<bool> *Cancel = nullptr);
    // The signature and every chunk. An empty picture raises EPNGHeaderNotPresent.
    void SaveToStream(TStream &Stream) override;

    // Clipboard exchange: the picture as a bitmap, offered as image/png. Loading takes image/png
    // (or an image Qt offers) and raises EInvalidGraphicOperation
    // "Unknown clipboard format" without one.
    void SaveToClipboardFormat(QMimeData &Data) const;
    void LoadFromClipboardFormat(const QMimeData &Data);
    // The same through the application clipboard.
    void CopyToClipboard() const;
    void PasteFromClipboard();

    // The palette of palette and grey pictures (empty otherwise); SetPalette goes through
    // SetPaletteHandle with the colour table updated.
    std::vector<TColor> Palette() const;
    void SetPalette(const std::vector<TColor> &Value) { SetPaletteHandle(Value, true); }
    void SetPaletteHandle(const std::vector<TColor> &Value, bool UpdateTable);

    // Colour at (X, Y) as shown; 0 outside the picture.
    TColor PixelAt(int X, int Y) const;
    // Stores Color at (X, Y) (the nearest palette entry for palette and grey pictures).
    void SetPixelAt(int X, int Y, TColor Color);

    // Settings used when saving.
    TFilters Filters() const { return FFilters; }
    void SetFilters(TFilters Value) { FFilters = Value; }
    uint8_t CompressionLevel() const { return FCompressionLevel; }
    // zlib's levels 0 to 9; larger values store 9.
    void SetCompressionLevel(uint8_t Value) { FCompressionLevel = Value > 9 ? 9 : Value; }
    int32_t MaxIdatSize() const { return FMaxIdatSize; }
    // Values below 65535 store 65535.
    void SetMaxIdatSize(int32_t Value) { FMaxIdatSize = Value < 65535 ? 65535 : Value; }
    uint8_t InterlaceMethod() const { return FInterlaceMethod; }
    void SetInterlaceMethod(uint8_t Value) { FInterlaceMethod = Value ? 1 : 0; }

    TPNGList &Chunks() { return FChunkList; }
    const TPNGList &Chunks() const { return FChunkList; }
    // The header chunk; EPNGHeaderNotPresent when the first chunk is not one.
    TChunkIHDR &HeaderChunk() const;
    bool HasHeaderChunk() const;

    // Top-down rows of the picture, the alpha plane (colour types 4 and 6, else nullptr) and
    // the low-byte plane (16-bit pictures, else nullptr).
    uint8_t *RowAddress(int Row);
    uint8_t *AlphaRowAddress(int Row);
    uint8_t *LowByteRowAddress(int Row);
    // PNG row bytes of the header's width and bytes per filter unit; 0 and 0 without a header.
    void RowGeometry(int &RowBytes, int &FilterUnit) const;

    TPNGTransparencyMode TransparencyKind() const;
    // The tRNS chunk's colour; black without one.
    TColor KeyColor() const;
    bool Transparent() const override { return TransparencyKind() != ptmNone; }

    const std::array<uint8_t, 256> &GammaTable() const { return FGammaTable; }
    const std::array<uint8_t, 256> &InverseGamma() const { return FInverseGamma; }
    void ResetGammaTables();
    // Sets both tables from a gAMA value (gamma × 100000); 0 leaves them alone.
    void BuildGammaTables(uint32_t Gamma);
    // Frees every chunk and resets the gamma tables.
    void ClearContent();

    // New size; the overlapping part is kept, new alpha is 255, new pixels and low bytes 0.
    // A size below 1 raises EPNGInvalidNewSize.
    void Resize(int NewWidth, int NewHeight);
    // Replaces the content with Bitmap's pixels: palette pictures for bitmaps below 16 bits per
    // pixel, 8-bit colour otherwise; with Transparent a tRNS chunk makes Color transparent.
    void AssignBitmapHandle(const TBitmap &Bitmap, bool Transparent, TColor Color);

protected:
    void Draw(TCanvas &ACanvas, const QRect &Rect) override;
    // TPngPicture and TBitmap targets; anything else raises the platform's assignment error.
    void AssignTo(TGraphic &Dest) const override;

private:
    // The chunks of LoadFromStream, from the signature on.
    void LoadChunks(TStream &Stream);
    void AssignPng(const TPngPicture &Source);
    void AssignToBitmap(TBitmap &Dest) const;
    // The picture as opaque 32-bit pixels in its own size (what the colour table shows).
    QImage RenderImage() const;
    // Draw's work, by the picture's transparency kind.
    void DrawTo(TCanvas &ACanvas, const QRect &Rect) const;
    void DrawPlain(TCanvas &ACanvas, const QRect &Rect) const;
    void DrawBitTransparent(TCanvas &ACanvas, const QRect &Rect, TColor Transparent) const;
    void DrawPartialTransparent(TCanvas &ACanvas, const QRect &Rect) const;

    std::array<uint8_t, 256> FInverseGamma{};
    TFilters FFilters{pfSub};
    uint8_t FCompressionLevel = 7;
    int32_t FMaxIdatSize = 65535;
    uint8_t FInterlaceMethod = 0;
    TPNGList FChunkList;
    std::array<uint8_t, 256> FGammaTable{};
    TPngRowTarget *FRowTarget = nullptr;
};

// Registers TPngPicture with the picture-class registry for "png" ("Portable Network
// Graphics"). Call once at program or test start: a static initializer in a static library
// is dropped by the linker when nothing else references its object file. Safe to call again.
void RegisterPngPicture();
void UnregisterPngPicture();

// The CRC-32 of the format: Crc = UpdateCrc(Crc, ...) over name and data, starting from
// 0xFFFFFFFF and complemented at the end.
uint32_t UpdateCrc(uint32_t Crc, const uint8_t *Buffer, size_t Length);

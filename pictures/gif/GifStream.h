#pragma once
// The GIF stream model: items and lists that read and write themselves in file
// order, the colour tables, the header (signature, logical screen descriptor,
// global table), the trailer and the frame list.
//
// The image and its frames are seen here through two hooks: TGIFImageBase (the
// image class derives from it) and TGIFFrameBase (the frame class derives from
// it). They give the stream items what they need of their owners and nothing
// else.
//
// Ownership: the image owns its header and frame list, the list owns the frames,
// a frame owns its extension list and local table. An item freed directly leaves
// its list; an item freed by its list is taken out first, so it is never found
// there twice. Not thread-safe: an image belongs to one thread at a time.
#include "pictures/gif/GifHelpers.h"
#include "platform/graphics/Graphic.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TGIFImageBase;
class TGIFFrameBase;
class TGIFColorMap;
class TGIFLocalColorMap;
class TGIFExtensionList;
class TGIFGraphicControlExtension;
class TGIFHeader;
class TGifPictureList;

// Version codes.
enum TGIFVersion { gvNone = 0, gv87a = 1, gv89a = 2 };

// ---- Items and lists ----

class TGIFItem {
public:
    explicit TGIFItem(TGIFImageBase *AOwnerImage) : OwnerImage(AOwnerImage) {}
    virtual ~TGIFItem() = default;
    TGIFItem(const TGIFItem &) = delete;
    TGIFItem &operator=(const TGIFItem &) = delete;

    // 1 (87a) unless the item needs 89a.
    virtual int RequiredVersion() const { return gv87a; }
    // Forwards to the owning image with this item as sender.
    virtual void ReportWarning(int Severity, const QString &Message);
    virtual void SaveToStream(TStream &Stream) = 0;
    virtual void LoadFromStream(TStream &Stream) = 0;
    // Creates (or truncates) the file and saves into it.
    virtual void WriteToFile(const QString &FileName);
    // Opens the file for reading (others may read) and loads from it.
    virtual void ReadFromFile(const QString &FileName);

    TGIFImageBase *OwnerImage; // not owned
};

// An owning list of items.
class TGIFList {
public:
    explicit TGIFList(TGIFImageBase *AOwnerImage) : OwnerImage(AOwnerImage) {}
    virtual ~TGIFList();
    TGIFList(const TGIFList &) = delete;
    TGIFList &operator=(const TGIFList &) = delete;

    virtual void ReportWarning(int Severity, const QString &Message);
    // Each item's SaveToStream in list order.
    virtual void SaveToStream(TStream &Stream);

    int ItemCount() const { return int(FItems.size()); }
    // EListError "List index out of bounds (%d)" outside 0..ItemCount-1.
    TGIFItem *ItemAt(int Index) const;
    // Takes ownership; returns the new index.
    int AppendItem(TGIFItem *Item);
    // Removes and frees.
    void DeleteItem(int Index);
    // Removes without freeing; returns the former index or -1.
    int RemoveItem(TGIFItem *Item);
    void ClearItems();

    TGIFImageBase *OwnerImage; // not owned

protected:
    std::vector<TGIFItem *> FItems;
};

// ---- Colour tables ----

// One histogram record of SortByUsage.
struct TGIFUsageRecord {
    int64_t Count = 0;
    int Index = 0;
};
using TGIFUsageHistogram = std::array<TGIFUsageRecord, 256>;
// Old index -> new index.
using TGIFIndexMap = std::array<uint8_t, 256>;

class TGIFColorMap {
public:
    TGIFColorMap() = default;
    virtual ~TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap &) = delete;
    TGIFColorMap &operator=(const TGIFColorMap &) = delete;

    virtual void ReportWarning(int Severity, const QString &Message) = 0;
    // Records 0..255 get count 0 and their own index; then each pixel of each
    // user of the table adds 1 to its record.
    virtual void CountUsage(TGIFUsageHistogram &Histogram) = 0;
    // Rewrites the users' pixels (and transparent indexes) through Map.
    virtual void RemapPixels(const TGIFIndexMap &Map) = 0;
    virtual bool Sort() = 0;
    // The entries changed: the owner drops its palette.
    virtual void TableChanged() = 0;

    int EntryCount() const { return FCount; }
    // 0 or 16..256.
    int EntryCapacity() const { return int(FEntries.size()); }
    // The GIF89a sort flag of this table; callers may set it directly.
    bool IsSorted = false;

    void ClearTable();
    void Reserve(int Count);
    // Exactly Count triples, or "Premature end of data".
    void ReadTable(TStream &Stream, int Count);
    // The entries, then black triples up to 2^TableBits; nothing when empty.
    void WriteTable(TStream &Stream) const;
    // 0 when empty, else the smallest b >= 1 with 2^b >= EntryCount.
    int TableBits() const { return BitsForColorCount(FCount); }
    // -1 when absent. Sorted tables answer the first match, unsorted ones the last.
    int FindColor(TColor Color) const;
    // "Color table overflow" at 256 entries.
    int AddColor(TColor Color);
    int AddColorOnce(TColor Color);
    // "Invalid color index" outside 0..EntryCount-1.
    void DeleteColor(int Index);
    // Outside the table: warning "Invalid color index" and entry 0, or
    // GIFException "Color table is empty".
    TColor ColorAt(int Index);
    // Red, green, blue of entry Index (0..EntryCount-1, unchecked).
    uint8_t Red(int Index) const { return FEntries[size_t(Index)][0]; }
    uint8_t Green(int Index) const { return FEntries[size_t(Index)][1]; }
    uint8_t Blue(int Index) const { return FEntries[size_t(Index)][2]; }
    // Up to 256 entries of the palette.
    void ReadFromPalette(const TPaletteHandle &Palette);
    // Count entries of blue, green, red, reserved.
    void ReadFromQuads(const uint8_t *Quads, int Count);
    // None when empty; else a palette of the colours.
    TPaletteHandle MakePalette() const;
    // Sorts by usage, most used first, and drops unused entries from the end.
    // False (nothing changed) below 2 entries.
    bool SortByUsage();
    void Assign(const TGIFColorMap &Source);

protected:
    std::vector<std::array<uint8_t, 3>> FEntries; // red, green, blue; size = capacity
    int FCount = 0;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader *AOwnerHeader) : OwnerHeader(AOwnerHeader) {}

    void ReportWarning(int Severity, const QString &Message) override;
    void CountUsage(TGIFUsageHistogram &Histogram) override;
    void RemapPixels(const TGIFIndexMap &Map) override;
    bool Sort() override;
    void TableChanged() override;

    TGIFHeader *OwnerHeader; // not owned
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFFrameBase *AOwnerFrame) : OwnerFrame(AOwnerFrame) {}

    void ReportWarning(int Severity, const QString &Message) override;
    void CountUsage(TGIFUsageHistogram &Histogram) override;
    void RemapPixels(const TGIFIndexMap &Map) override;
    bool Sort() override { return SortByUsage(); }
    void TableChanged() override;

    TGIFFrameBase *OwnerFrame; // not owned
};

// ---- Header and trailer ----

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImageBase *AOwnerImage);

    void Assign(const TGIFHeader &Source);
    // ResetScreen, then the global table takes the colours.
    void Assign(const TGIFColorMap &Source);
    // 2 when the global table is sorted or the aspect ratio byte is set.
    int RequiredVersion() const override;
    // "GIF" and the image's version (GIFException "Unsupported GIF version" for
    // an image without frames), the descriptor, the global table.
    void SaveToStream(TStream &Stream) override;
    // Signature (also behind a 4-byte prefix), descriptor, global table.
    void LoadFromStream(TStream &Stream) override;

    // Clears the global table and zeroes the descriptor.
    void ResetScreen();
    // Rebuilds the packed byte from the tables.
    void PreparePacked();
    TColor ScreenBackgroundRGB() { return FGlobalTable->ColorAt(BackgroundIndex()); }
    int TableBits() const { return FGlobalTable->TableBits(); }
    int ResolutionBits() const { return TableBits() - 1; }

    TGIFGlobalColorMap &GlobalTable() const { return *FGlobalTable; }

    // The 7-byte logical screen descriptor.
    int ScreenWidth() const { return FDescriptor[0] | (FDescriptor[1] << 8); }
    int ScreenHeight() const { return FDescriptor[2] | (FDescriptor[3] << 8); }
    void SetScreenWidth(int Value);
    void SetScreenHeight(int Value);
    uint8_t Packed() const { return FDescriptor[4]; }
    void SetPacked(uint8_t Value) { FDescriptor[4] = Value; }
    uint8_t BackgroundIndex() const { return FDescriptor[5]; }
    void SetBackgroundIndex(uint8_t Value) { FDescriptor[5] = Value; }
    uint8_t AspectRatio() const { return FDescriptor[6]; }
    void SetAspectRatio(uint8_t Value) { FDescriptor[6] = Value; }

private:
    uint8_t FDescriptor[7] = {};
    std::unique_ptr<TGIFGlobalColorMap> FGlobalTable;
};

class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void SaveToStream(TStream &Stream) override;
    // Warning "Invalid Image trailer" when the byte read is not 0x3B.
    void LoadFromStream(TStream &Stream) override;
};

// ---- Frames ----

class TGifPictureList : public TGIFList {
public:
    using TGIFList::TGIFList;

    TGIFFrameBase *FrameAt(int Index) const;
    // Each frame in order, with "Saving..." progress.
    void SaveToStream(TStream &Stream) override;
    // Frames up to the trailer, with "Loading..." progress; the stream is left
    // at the trailer (or at an unknown block, after the warning).
    void LoadFromStream(TStream &Stream, TGIFImageBase *Parent);
};

// The image as its stream items see it. The image class derives from it and
// owns the header and the frame list it hands out here; it must free its frames
// (ClearItems) while it is still whole, in its own destructor.
class TGIFImageBase {
public:
    TGIFImageBase() = default;
    virtual ~TGIFImageBase() = default;
    TGIFImageBase(const TGIFImageBase &) = delete;
    TGIFImageBase &operator=(const TGIFImageBase &) = delete;

    virtual TGIFHeader &Header() const = 0;
    virtual TGifPictureList &Frames() const = 0;
    // A new, empty frame owned by this image and not yet in the frame list.
    virtual TGIFFrameBase *NewFrame() = 0;
    virtual void ReportWarning(void *Sender, int Severity, const QString &Message) = 0;
    virtual void ReportProgress(void *Sender, TProgressStage Stage, int PercentDone, bool RedrawNow,
                                const QString &Message) = 0;
    // The global table's colours changed: drop the image's palette.
    virtual void GlobalTableChanged() = 0;

    // 0 LZW, 1 run-length.
    uint8_t EncodingKind = 0;
    // The last ReadGIFStream met the end of the data, or damage, before a
    // frame's pixels were all there.
    bool DataIncomplete = false;

    TGIFGlobalColorMap &GlobalTable() const { return Header().GlobalTable(); }
    // Highest RequiredVersion of the frames, stopping at the first 89a; 0 without frames.
    int RequiredVersion() const;
    // Largest TableBits over the global table and every local table.
    int TableBits() const;
    int ResolutionBits() const { return TableBits() - 1; }

    // A whole stream: header, frames, the screen grown to cover every frame,
    // trailer. Errors pass on; the image keeps what was read.
    void ReadGIFStream(TStream &Stream);
    // Header (with the image's version), frames, trailer.
    void WriteGIFStream(TStream &Stream);
};

// A frame as the stream items see it. The frame class derives from it and owns
// the local table and extension list it hands out here; it must free its
// extensions in its own destructor (they call back into the frame).
class TGIFFrameBase : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    // Leaves the image's frame list.
    ~TGIFFrameBase() override;

    virtual TGIFLocalColorMap &LocalTable() = 0;
    virtual TGIFExtensionList &ExtensionList() = 0;
    // The frame's graphic control block (owned by the extension list) or null.
    virtual TGIFGraphicControlExtension *ControlBlock() const = 0;
    virtual void SetControlBlock(TGIFGraphicControlExtension *Block) = 0;
    // Kept equal to the control block's transparency flag.
    virtual bool IsTransparent() const = 0;
    virtual void SetIsTransparent(bool Value) = 0;
    virtual int FrameLeft() const = 0;
    virtual int FrameTop() const = 0;
    virtual int FrameWidth() const = 0;
    virtual int FrameHeight() const = 0;
    virtual bool IsInterlaced() const = 0;
    // Width x height colour indexes, top row first; null when there are none.
    virtual uint8_t *IndexData() = 0;
    // Frees the pixel data and allocates width x height zero bytes (none for 0).
    virtual void AllocIndexData() = 0;
    virtual bool IsEmpty() const = 0;
    // The local table's colours changed: drop the frame's palette.
    virtual void LocalTableChanged() = 0;
    // The control block's transparent index changed.
    virtual void TransparentIndexChanged() {}

    // The image's global table when the local table is empty and the global one
    // is not; otherwise the local table.
    TGIFColorMap &ActiveTable();
    // The control block's transparent index; 0 without a control block.
    int TransparentIndex() const;
};

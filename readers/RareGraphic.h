#pragma once
// The extra format readers: read-only bitmap classes reached through the
// picture-class registry by file extension. This unit holds their common base
// TRareGraphic with its property record, the routines every reader shares,
// and the format list FormatRegistry that registers the readers with
// TPicture. The registration table itself is in RareFormats.
#include "platform/classes/Streams.h"
#include <exception>
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/pixkit/PxBitmap.h"
#include "readers/RareColor.h"
#include <QRect>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <typeindex>
#include <vector>

// Pictures larger than this (pixels) are refused before anything is allocated.
constexpr int64_t RareMaxPixelCount = PxMaxPixelCount;

using TCardinalArray = std::vector<uint32_t>;
using TByteArray = std::vector<uint8_t>;
using TFloatArray = std::vector<float>;

enum TPackingKind : uint8_t {
    pkUnknown,
    pkNone,
    pkRLE,
    pkPackBits,
    pkLZW,
    pkCCITT3,
    pkCCITTMH,
    pkCCITT4,
    pkCCITTMHW,
    pkLZ77,
    pkJPEG,
    pkOldJPEG,
    pkThunderscan,
    pkNext,
    pkIT8CTPAD,
    pkIT8LW,
    pkIT8MP,
    pkIT8BL,
    pkPixarFilm,
    pkPixarLog,
    pkDCS,
    pkJBIG,
    pkPCDHuffmann,
};

using TImageFlags = uint8_t;
constexpr TImageFlags ifTiled = 1;
constexpr TImageFlags ifBigEndian = 2;
constexpr TImageFlags ifMinIsWhite = 4;
constexpr TImageFlags ifReversed = 8;
constexpr TImageFlags ifGamma = 16;

// Properties of the image being read; reset before every read. Copies are deep.
struct TImageProperties {
    uint32_t FormatVersion = 0;
    TImageFlags ImageFlags = 0;
    uint32_t PixelWidth = 0;
    uint32_t PixelHeight = 0;
    TSampleScheme Scheme = scUndefined;
    uint8_t SampleBits = 0;
    uint8_t SampleCount = 0;
    uint8_t PixelBits = 0;
    TPackingKind Packing = pkUnknown;
    float GammaOfFile = 1.0f;
    float DpiX = 0, DpiY = 0;
    bool HasAlphaChannel = false;
    uint32_t FirstDirectory = 0;
    uint32_t PlaneLayout = 0;
    uint32_t RowCursor = 0;
    uint32_t TileW = 0, TileH = 0;
    uint32_t LineBytes = 0;
    TCardinalArray StripRows;
    TByteArray ChromaSubsampling;
    TByteArray JPEGTableBytes;
    uint32_t StripCursor = 0;
    uint32_t StripTotal = 0;
    uint32_t PredictorKind = 0;
    bool IsOverview = false;
    uint8_t Rotation = 0;
    uint16_t SubImageCount = 0;
    bool RowsBottomUp = false;
};

// Raises EInvalidGraphic with the formatted text.
[[noreturn]] void RaiseReaderError(const char *Fmt, std::initializer_list<TVarRec> Args);

// Byte order reversal in place of Count 16- or 32-bit values.
void SwapWords(void *Data, size_t Count);
void SwapLongs(void *Data, size_t Count);
uint32_t SwapLong(uint32_t Value);

// Doubles a plane of Width x Height samples in place (rows ScanLength bytes
// apart; the plane holds 2 * Height rows of at least 2 * Width samples).
void Upsample2x(uint32_t Width, uint32_t Height, uint32_t ScanLength, uint8_t *Plane);

// Horizontal-difference predictors over one row; N is the row width minus one.
void UndoPredictor1(uint8_t *Row, uint32_t N);
void UndoPredictor3(uint8_t *Row, uint32_t N);
void UndoPredictor4(uint8_t *Row, uint32_t N);

class TRareGraphic : public TBitmap {
public:
    TRareGraphic();
    ~TRareGraphic() override;

    // From another reader: its properties first; then the bitmap copy.
    void Assign(const TGraphic &Source) override;

    // Opens the file read-only (others may not write) and asks CanLoadStream.
    // A file that cannot be opened raises EFOpenError.
    bool CanLoadFile(const QString &FileName) const;
    // Looks at the bytes at the stream's position and restores it.
    virtual bool CanLoadStream(TStream &Stream) const;
    // Resets Properties (GammaOfFile 1.0) and returns false; readers fill the
    // record from the header and answer whether they can read it.
    virtual bool ReadProperties(TStream &Stream, int ImageIndex);

    TColorManager &Converter() { return *FConverter; }
    const TImageProperties &Properties() const { return FProperties; }
    int64_t StartOffset() const { return FStartOffset; }
    QRect ProgressArea() const { return FProgressArea; }

protected:
    // Loading protocol helpers shared by the readers.
    // Empties the bitmap and records where this load starts.
    void BeginLoad(TStream &Stream);
    // Made first in a reader's LoadFromStream: an error that leaves the load
    // with the stream at its end (a read past the data) marks the picture
    // incomplete.
    class TEndWatch {
    public:
        TEndWatch(TRareGraphic &Owner, TStream &Stream)
            : FOwner(Owner), FStream(Stream), FErrors(std::uncaught_exceptions())
        {
        }
        ~TEndWatch();
        TEndWatch(const TEndWatch &) = delete;
        TEndWatch &operator=(const TEndWatch &) = delete;

    private:
        TRareGraphic &FOwner;
        TStream &FStream;
        int FErrors;
    };
    // Refuses sizes beyond RareMaxPixelCount with the reader's format error.
    void CheckPixelCount(uint64_t Width, uint64_t Height, const char *FormatName) const;
    // Refuses, marked incomplete, a size beyond what the data could fill
    // (MostPixels at best) before the bitmap is allocated: a short file still
    // shows while its picture is small.
    void CheckDataCanFill(uint64_t Width, uint64_t Height, int64_t MostPixels, const char *FormatName);
    // Opens a phase (stage starting, percent 0) and places ProgressArea at the top.
    void BeginPhase(const char *Message, int AreaHeight = 1);
    // Per row: stage running with Row * 100 / Height rounded, redraw set; then
    // ProgressArea moves down one row.
    void RowProgress(uint32_t Row, uint32_t Height);
    // Closes a phase: stage ending at 100 percent.
    void EndPhase();

    TImageProperties FProperties;
    int64_t FStartOffset = 0;
    TStream *FInputStream = nullptr;  // not owned; valid during a load only
    QRect FProgressArea;

private:
    std::unique_ptr<TColorManager> FConverter;
    QString FPhaseMessage;
};

// Format kinds of an extension entry.
using TFormatKinds = uint8_t;
constexpr TFormatKinds fkMultiImage = 4;
constexpr TFormatKinds fkRaster = 8;
constexpr TFormatKinds fkVector = 16;

// A picture class as the registry knows it: its type and how to make one.
struct TGraphicClassRef {
    std::type_index Key;
    TGraphicFactory Factory;
};

template <class T>
TGraphicClassRef GraphicClassOf()
{
    return {typeid(T), [] { return std::make_unique<T>(); }};
}

struct TClassEntry {
    TGraphicClassRef EntryClass;
    QString CommonText;
    int32_t UseCount = 0;
    // Extensions this list added to TPicture for the class; removing the class
    // from TPicture removes these only, so registrations made before (by the
    // platform or another module) stay.
    std::vector<QString> PlatformExtensions;
};

struct TExtensionEntry {
    QString ExtText;
    QString OwnText;
    TFormatKinds Kinds = 0;
    TClassEntry *ClassRef = nullptr;  // not owned
};

class TFileFormatList {
public:
    TFileFormatList() = default;
    TFileFormatList(const TFileFormatList &) = delete;
    TFileFormatList &operator=(const TFileFormatList &) = delete;
    ~TFileFormatList();

    // An extension registered before raises EInvalidGraphic "Attempt to
    // register %s twice." unless Replace is set.
    void RegisterFormat(const QString &Extension, const QString &CommonText, const QString &OwnText,
                        TFormatKinds Kinds, bool Replace, const TGraphicClassRef &Class);
    // With an extension removes that extension; with an empty one the class
    // with all its extensions. Unknown extensions are ignored.
    void UnregisterFormat(const QString &Extension, std::type_index Class);
    int IndexOfExtension(const QString &Extension) const;
    int IndexOfClass(std::type_index Class) const;
    void RemoveAll();

    const std::vector<std::unique_ptr<TClassEntry>> &ClassEntries() const { return FClassEntries; }
    const std::vector<std::unique_ptr<TExtensionEntry>> &ExtensionEntries() const { return FExtensionEntries; }

private:
    void RemoveFromPicture(TClassEntry &Entry);
    void DeleteClassEntry(TClassEntry *Entry);

    std::vector<std::unique_ptr<TClassEntry>> FClassEntries;
    std::vector<std::unique_ptr<TExtensionEntry>> FExtensionEntries;
};

// The process-wide list, present between RegisterRareGraphics and the
// matching UnregisterRareGraphics (RareFormats.h); nullptr otherwise.
TFileFormatList *FormatRegistry();
void SetFormatRegistry(std::unique_ptr<TFileFormatList> List);

#pragma once
// Small helpers shared by the GIF classes: the exception class with its fixed
// message texts, byte and sub-block stream helpers, and the palettes the colour
// reduction and the colour tables hand around.
#include "platform/classes/Streams.h"
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Errors of the GIF classes. The texts are fixed English texts (below).
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// The message texts of the GIF classes, used for exceptions and warnings.
namespace GifText {
inline const char *const PrematureEnd = "Premature end of data";
inline const char *const InvalidSignature = "Invalid GIF signature";
inline const char *const UnknownBlockType = "Unknown GIF block type";
inline const char *const InvalidTrailer = "Invalid Image trailer";
inline const char *const UnsupportedVersion = "Unsupported GIF version";
inline const char *const TableOverflow = "Color table overflow";
inline const char *const InvalidColorIndex = "Invalid color index";
inline const char *const TableEmpty = "Color table is empty";
inline const char *const BitBufferUnderrun = "Decoder bit buffer under-run";
inline const char *const CircularTable = "Circular decoder table entry";
inline const char *const ColorNotInTable = "Color not in color table";
inline const char *const InvalidStreamOperation = "Invalid stream operation";
inline const char *const InvalidExtIntroducer = "Invalid extension introducer";
inline const char *const UnknownExtension = "Unknown extension type";
inline const char *const ExtLabelMismatch = "Internal error: Extension Instance does not match Extension Label";
inline const char *const AppExtBlockSize = "Unsupported Application Extension block size";
inline const char *const InvalidData = "Invalid GIF data";
inline const char *const UnsupportedPixelFormat = "Unsupported PixelFormat";
inline const char *const InvalidDimensions = "Invalid image dimensions";
inline const char *const DIBAllocFailed = "Failed to allocate memory for GIF DIB";
inline const char *const NoDIB = "Image has no DIB";
inline const char *const ScanLineRange = "Scan line index out of range";
inline const char *const ScreenWidthTooSmall = "Image width too small for contained frames";
inline const char *const ScreenHeightTooSmall = "Image height too small for contained frames";
inline const char *const ExceedsScreen = "Image exceeds Logical Screen size";
inline const char *const InvalidPixelCoordinates = "Invalid pixel coordinates";
inline const char *const ImageEmpty = "Image is empty";
inline const char *const UnsupportedClass = "Object type not supported for operation";
inline const char *const NoColorTable = "No global or local color table defined";
inline const char *const UnsupportedClipboardFormat = "Unsupported clipboard format";
inline const char *const InvalidReduction = "Invalid reduction method";
inline const QString Loading = QStringLiteral("Loading...");
inline const QString Saving = QStringLiteral("Saving...");
} // namespace GifText

// A message text of the GIF classes as a QString.
inline QString GifMessage(const char *Message) { return QString::fromLatin1(Message); }

// Warning sink of the GIF classes: severity and message. Senders are bound by
// whoever builds the handler.
using TGIFWarningHandler = std::function<void(int Severity, const QString &Message)>;

// Frames larger than the platform's pixel-count limit are refused before any
// allocation, so a hostile descriptor cannot ask for gigabytes.
constexpr int64_t GIFMaxPixelCount = PxMaxPixelCount;
// The most pixels LZW data of DataBytes can give: codes of 3 bits or more,
// each string at most 4096 pixels long. A frame declared beyond that (and
// beyond PxSmallPictureCount) is refused before its pixels are allocated.
constexpr int64_t GifMostPixels(int64_t DataBytes) { return DataBytes * 8 / 3 * 4096; }
// The pixels all frames of one loaded image may hold together, so a small file
// of many large frames cannot exhaust memory either.
constexpr int64_t GIFMaxImagePixelCount = 4 * GIFMaxPixelCount;

[[noreturn]] void RaiseGifError(const QString &Text);

// A * B / C with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero (the platform's multiply-divide); 0 when C is 0.
int64_t MulDivRound(int64_t A, int64_t B, int64_t C);
// A of B in whole per cent, rounded.
inline int GifPercentOf(int64_t A, int64_t B) { return int(MulDivRound(A, 100, B)); }

// ((Count * Bits + Alignment - 1) rounded down to a multiple of Alignment) / 8.
int AlignedRowBytes(int Count, int Bits, int Alignment);
// 0 for 0; otherwise the smallest b >= 1 with 2^b >= Count.
int BitsForColorCount(int Count);

void PutByte(TStream &Stream, uint8_t Value);
// One byte; false when the stream has none left.
bool GetByte(TStream &Stream, uint8_t &Value);
// Exactly Count bytes, or GIFException "Premature end of data".
void ReadExact(TStream &Stream, void *Buffer, int64_t Count);
// Bytes left between the position and the end.
int64_t BytesLeft(TStream &Stream);

// Text as data sub-blocks: each string becomes blocks of at most 255 bytes, an
// empty string writes nothing, one zero byte ends the list.
void WriteTextBlocks(TStream &Stream, const TStringList &Lines);
// Clears Lines and reads sub-blocks up to the zero byte (or the end of the
// stream); each sub-block becomes one line, cut at its first zero byte.
void ReadTextBlocks(TStream &Stream, TStringList &Lines);

// ---- Palettes ----

// A palette as the GIF classes hand it around: immutable once made and shared
// by reference. The pointer's identity stands for the palette handle's (two
// palettes with equal entries are still two palettes); "none" is null.
using TPaletteEntries = std::vector<TColor>;
using TPaletteHandle = std::shared_ptr<const TPaletteEntries>;

TPaletteHandle MakePaletteHandle(TPaletteEntries Entries);
// Entry count of a palette; 0 for none.
int PaletteEntryCount(const TPaletteHandle &Palette);
// Index of the entry nearest to the colour by squared RGB distance; the first
// of equally near entries wins. -1 for an empty list.
int NearestPaletteIndex(const TPaletteEntries &Entries, int Red, int Green, int Blue);

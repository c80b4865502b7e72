#pragma once
// TWBMPImage: wireless bitmaps (type 0, one bit per pixel, 1 = white). The file is kept as read
// (header fields and raw rows); a 1-bit TBitmap is made from it the first time it is needed.
// Not thread-safe: one picture belongs to one thread at a time.
#include "codecs/pnmcodec.h"
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include <cstdint>
#include <memory>
#include <vector>

class QMimeData;

// Pictures larger than this (pixels) are refused when read.
constexpr int64_t WBMPMaxPixelCount = int64_t(1) << 28;
// The clipboard format "WBmp image": the picture's file bytes under a MIME type of ours.
extern const char *const WBMPClipboardMimeType;

// The file record: header fields and every byte after the header.
class TWBMPFile {
public:
    int32_t Height = 0;
    int32_t Width = 0;
    uint16_t Type = 0;
    uint16_t FixHeader = 0;
    std::vector<uint8_t> Data;

    // Height, width and data; type and fixed header stay.
    void Assign(const TWBMPFile &Source);
};

class TWBMPImage : public TGraphic {
public:
    TWBMPImage();
    ~TWBMPImage() override;

    QString ClassName() const override { return QStringLiteral("TWBMPImage"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    // TWBMPImage: its file record (and its bitmap when it is bitmap-backed); TBitmap: a copy of
    // it becomes the decoded bitmap; anything else raises the platform's assignment error.
    void Assign(const TGraphic &Source) override;

    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    // Both raise EInvalidGraphicOperation "Invalid operation: Change size."
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    // Reads the four header integers and keeps every remaining byte as the rows. A header
    // that ends early, or a size past 32 bits or WBMPMaxPixelCount, raises EInvalidGraphic.
    void LoadFromStream(TStream &Stream) override;
    // Writes the decoded bitmap (converted to 1 bit) with the record's type and fixed header.
    void SaveToStream(TStream &Stream) override;

    // Clipboard: the bitmap as image/png plus the file under WBMPClipboardMimeType. Loading
    // prefers the WBMP data, then an image; anything else raises EInvalidGraphicOperation
    // "Unknown clipboard format".
    void SaveToClipboardFormat(QMimeData &Data);
    void LoadFromClipboardFormat(const QMimeData &Data);
    void CopyToClipboard();
    void PasteFromClipboard();

    // The 1-bit bitmap, made from the record on first call and kept.
    TBitmap &DecodedBitmap();
    // The decoded bitmap's palette; empty before it exists.
    std::vector<TColor> Palette() const;
    const TWBMPFile &FileRecord() const { return FFile; }

protected:
    void Changed() override;
    void Draw(TCanvas &ACanvas, const QRect &Rect) override;
    void AssignTo(TGraphic &Dest) const override;

private:
    TBitmap &Decoded() const;

    mutable std::unique_ptr<TBitmap> FBitmap;
    TWBMPFile FFile;
};

// Registers TWBMPImage for "wbmp" ("WBmp image"). Call once at program or test start (a static
// initializer in a static library may never run); safe to call again.
void RegisterWBMPImage();
void UnregisterWBMPImage();

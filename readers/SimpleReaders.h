#pragma once
// Readers of three simple families: SGI images (sgi, rgb, rgba, bw), Autodesk
// animator cels (cel, pic) and Dr. Halo pictures (cut, with a .pal palette
// file beside them).
#include "readers/RareCompression.h"
#include "readers/RareGraphic.h"
#include <memory>

// SGI: a 512-byte big-endian header, then planes (red, green, blue, alpha)
// stored plainly or as run-length rows addressed by offset and length tables.
// 1 to 4 channels of 8 or 16 bits; 3 channels load as pf24bit, 4 as pf32bit
// with alpha, any other count as pf8bit grey from the first channel.
class TSGIGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TSGIGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    bool CanLoadStream(TStream &Stream) const override;
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    // Raises EInvalidGraphic for a bad header or a picture beyond
    // RareMaxPixelCount, EReadError when the data ends early.
    void LoadFromStream(TStream &Stream) override;

    TCardinalArray RowOffsets;
    TCardinalArray RowLengths;

private:
    void ReadRow(uint32_t Plane, uint32_t Row, uint8_t *Buffer);

    std::unique_ptr<TSGIRLEDecoder> FRowDecoder;
    std::vector<uint8_t> FPacked;
};

// Autodesk cel: magic 0x9119, a 30-byte header, 256 palette entries of 6-bit
// red, green, blue, then 8-bit rows top first.
class TAutodeskGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TAutodeskGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    bool CanLoadStream(TStream &Stream) const override;
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    // A file that ends within the rows leaves the remaining rows black.
    void LoadFromStream(TStream &Stream) override;
};

// Dr. Halo: width and height, then one run-length row after another, top
// first. The palette comes from the .pal file of the same name; without one
// (also when loaded from a bare stream) the picture is grey.
class TCUTGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TCUTGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    // Never recognised by content, only by extension.
    bool CanLoadStream(TStream &Stream) const override;
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    void LoadFromStream(TStream &Stream) override;
    // Takes the palette from FileName with the extension ".pal".
    void LoadFromFile(const QString &FileName) override;

    QString PaletteFileName;

private:
    std::vector<TColor> LoadPalette() const;
};

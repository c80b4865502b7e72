#pragma once
// Reader of the first image of a TIFF file (tiff, tif, fax): strips of
// interleaved samples, uncompressed, PackBits, modified Huffman and group 3
// fax, deflate, JPEG or ThunderScan coded, with the horizontal predictor, in
// every colour scheme the colour manager converts. Tiled images load as an
// empty picture; LZW and the other compressions are refused.
#include "readers/RareGraphic.h"
#include <memory>
#include <vector>

struct TDirectoryEntry {
    uint16_t TagId = 0;
    uint16_t ValueType = 0;
    uint32_t ValueCount = 0;
    uint32_t ValueOrOffset = 0;  // inline values lowest element first, in host order
};

class TTIFFGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TTIFFGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    bool CanLoadStream(TStream &Stream) const override;
    // ImageIndex selects the directory of the chain.
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    // Header and size problems and unsupported compressions raise
    // EInvalidGraphic; decoder and colour errors propagate
    // (ERareCompression, EColorConversionError, EInvalidGraphic for JPEG
    // library errors); data that ends early raises EReadError. Rows converted
    // before an error stay in the bitmap.
    void LoadFromStream(TStream &Stream) override;
    // Saving writes nothing.
    void SaveToStream(TStream &Stream) override;

    // Directory access on Directory (sorted by TagId).
    bool FindTag(uint16_t Tag, size_t &Index) const;
    uint32_t TagNumber(uint16_t Tag, uint32_t Default) const;
    uint32_t TagNumberAndCount(uint16_t Tag, uint32_t &Count, uint32_t Default) const;
    float TagSingle(TStream &Stream, uint16_t Tag, float Default) const;
    void TagBytes(TStream &Stream, uint16_t Tag, TByteArray &List) const;
    void TagCardinals(TStream &Stream, uint16_t Tag, TCardinalArray &List) const;
    void TagSingles(TStream &Stream, uint16_t Tag, TFloatArray &List) const;
    void SwapDirectory();
    void SortDirectory();

    std::vector<TDirectoryEntry> Directory;
    std::vector<uint16_t> ColourMap;  // ColorMap values as stored, file byte order
    uint32_t ChromaPosition = 1;
    TFloatArray ChromaWeights;

private:
    bool BigEndian() const { return FProperties.ImageFlags & ifBigEndian; }
    uint16_t Get16(const uint8_t *P) const;
    uint32_t Get32(const uint8_t *P) const;
    // Reads the directory at StartOffset + Offset into Directory (host order, sorted).
    void ReadDirectory(TStream &Stream, uint32_t Offset);
    // All values of a tag as doubles (rationals divided); empty when absent.
    std::vector<double> TagValues(TStream &Stream, uint16_t Tag) const;
};

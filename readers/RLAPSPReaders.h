#pragma once
// Readers of Alias/Wavefront RLA images (rla, rpf) and of the first raster
// layer of Paint Shop Pro images (psp).
#include "readers/RareGraphic.h"
#include <memory>

// RLA: a 740-byte big-endian header, a table of scanline offsets, then per row
// the run-length coded red, green, blue (and matte) channels. Only 8-bit "rgb"
// images with three or four channels are read; an "xyz" image or an empty
// window gives an empty picture without an error.
class TRLAGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TRLAGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    bool CanLoadStream(TStream &Stream) const override;
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    // Raises EInvalidGraphic for channel layouts it cannot convert and for
    // pictures beyond RareMaxPixelCount, EReadError when the data ends early.
    void LoadFromStream(TStream &Stream) override;
};

// Paint Shop Pro (major version 3 and later): the general attributes block,
// an optional palette block and the first raster layer of the layer bank,
// its channels stored plainly, run-length coded or deflated. 24-bit images
// with more than three channels load as pf32bit, the composite channel
// giving alpha.
class TPSPGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TPSPGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    bool CanLoadStream(TStream &Stream) const override;
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    // Raises EInvalidGraphic for a bad signature, an unsupported depth or
    // JPEG-compressed channels; EReadError when the data ends early.
    void LoadFromStream(TStream &Stream) override;

private:
    struct TBlock {
        char Id[4];
        uint16_t Kind;
        int64_t End;  // stream position after the block's data
    };
    // Reads a block header at the stream position; false when none can be read.
    bool ReadBlockHeader(TStream &Stream, TBlock &Block) const;
    void ReadLayerBank(TStream &Stream, const TBlock &Bank, uint32_t RowBytes);
};

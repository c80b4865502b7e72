#pragma once
// Readers of PhotoCD image packs (pcd, the 768 x 512 Base image) and of the
// portable bitmap, grey map and pixel map formats (pbm, pgm, ppm; P1 to P6).
#include "readers/RareGraphic.h"
#include <array>
#include <memory>

// PhotoCD: the Base image of an image pack (from sector 96) or of an overview
// pack (from sector 5), PhotoYCC with 2 x 2 subsampled chroma, turned by the
// pack's rotation code. An unrecognised pack gives an empty picture.
class TPCDGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TPCDGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    bool CanLoadStream(TStream &Stream) const override;
    // ImageIndex is the resolution (0 = 192 x 128, 2 = Base, at most 5).
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    // Short data raises EReadError.
    void LoadFromStream(TStream &Stream) override;
};

// Portable maps: P1/P4 load as pf1bit (index 0 white), P2/P5 as pf8bit grey,
// P3/P6 as pf24bit. Samples are taken as bytes, not scaled by the maximum value;
// raw files with a maximum value above 255 are refused.
class TPPMGraphic : public TRareGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TPPMGraphic"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    bool CanLoadStream(TStream &Stream) const override;
    bool ReadProperties(TStream &Stream, int ImageIndex) override;
    // A file not starting with "P" and a digit 1 to 6 raises EInvalidGraphic
    // "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.";
    // data that ends early raises "Stream read error in PPM file.".
    void LoadFromStream(TStream &Stream) override;

    std::array<uint8_t, 4096> CharBuffer{};
    uint32_t CharIndex = 4096;  // next byte in CharBuffer; CharCount means used up

private:
    void ResetChars();
    uint8_t NextChar();
    uint8_t PeekChar();
    bool AtEnd();
    QByteArray NextTextLine();
    uint32_t NextNumber();
    // The magic: "P" and the variant digit, or 0 when the file does not start so.
    char ReadMagic();

    uint32_t FCharCount = 0;  // valid bytes in CharBuffer
    uint32_t FMaxValue = 0;
};

#pragma once
// Decoders of bilevel fax strips (one-dimensional modified Huffman codes, with
// end-of-line codes or byte-aligned rows) and of 4-bit ThunderScan strips.
// Only the TIFF reader uses them.
//
// Output rows of the fax decoders are 1 bit per pixel, first pixel in the most
// significant bit, white 0 and black 1, each row starting on a byte boundary.
// No decoder raises: invalid codes end or skip a run, exhausted input leaves the
// remaining pixels white, and nothing is written past the unpacked size.
#include "readers/RareCompression.h"
#include <array>
#include <cstdint>
#include <vector>

// A code tree node: the next node for a 0 bit and for a 1 bit (0 = none), and
// the run length at a leaf (-1 end of line, -2 invalid code).
struct TStateNode {
    int32_t Next[2] = {0, 0};
    int32_t Run = 0;
};
using TStateArray = std::vector<TStateNode>;

class TCCITTDecoder : public TReadOnlyDecoder {
public:
    TCCITTDecoder(uint32_t AT4Options, bool AReverseBits, bool AAlignToWord, uint32_t ALineWidth);

    uint32_t T4Options;  // kept, not consulted
    bool ReverseBits;    // reverse the bits of every input byte first
    uint32_t LineWidth;
    bool AlignToWord;    // rows start at even input offsets
    const TStateArray &WhiteTree;
    const TStateArray &BlackTree;

protected:
    // Clears the target, reverses the input when asked and resets the reader.
    void Start(const uint8_t *Source, uint8_t *Target, int32_t PackedSize, int32_t UnpackedSize);
    bool Exhausted() const { return FInRemaining == 0 && FBitsInByte == 0; }
    // The bit reader's place, to look ahead and come back.
    struct TBitPosition {
        const uint8_t *InPos;
        int32_t InRemaining;
        uint8_t CurrentByte, BitMask, BitsInByte;
    };
    TBitPosition Position() const;
    void SetPosition(const TBitPosition &P);
    int PeekBit();
    void ConsumeBit();
    int ReadBit();
    // Total run of the current colour (make-up codes added up), or a negative
    // leaf value that ended the search.
    int32_t FindRun();
    void FillRun(uint32_t Count);
    bool RowComplete() const { return FPixelsLeft == 0; }
    void EndRow();

    const uint8_t *FStripStart = nullptr;
    const uint8_t *FInPos = nullptr;
    int32_t FInRemaining = 0;
    uint8_t FCurrentByte = 0;
    uint8_t FBitMask = 0;
    uint8_t FBitsInByte = 0;
    uint8_t *FOutPos = nullptr;
    uint8_t *FOutEnd = nullptr;
    uint8_t FFreeBits = 8;
    bool FInWhite = true;
    uint32_t FPixelsLeft = 0;
    std::vector<uint8_t> FReversed;
};

// Group 3, one-dimensional: rows introduced by end-of-line codes, or following
// one another directly when the strip has none.
class TCCITTFax3Decoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
};

// Modified Huffman: no end-of-line codes, rows byte-aligned (word-aligned with
// AlignToWord).
class TCCITTMHDecoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
};

// ThunderScan: 4-bit pixels, two per byte (high nibble first), rows of
// (LineWidth + 1) div 2 bytes, each row coded on its own.
class TThunderDecoder : public TReadOnlyDecoder {
public:
    explicit TThunderDecoder(uint32_t ALineWidth) : LineWidth(ALineWidth) {}
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;

    uint32_t LineWidth;
};

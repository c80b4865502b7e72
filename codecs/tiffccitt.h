#pragma once
// CCITT fax codings of TIFF: modified Huffman (compression 2), Group 3 one-
// and two-dimensional (3) and Group 4 (4).
//
// Rows are packed bits, most significant bit first, ceil(Width / 8) bytes.
// Decoded rows hold 1 for white and 0 for black; the encoders code 0 bits as
// white runs and 1 bits as black runs. FillOrder 2 means the bits of every
// byte of the coded data are stored least significant first.
//
// The decoders never fail: bad codes are skipped, an EOL inside a row ends
// the row, and the end of the input acts as an EOL; whatever a row does not
// reach stays white. They read only the InputSize bytes given and write only
// the row. The code tables are constant, so decoders and encoders may run in
// several threads at once.
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"

#include <cstdint>
#include <vector>

// One modified Huffman row from bit 0 of Input. Returns the bytes used,
// rounded up to whole bytes.
// Damaged, when given, is set where the row held bits that are no code.
int64_t CcittDecodeRowMH(uint8_t *OutRow, const uint8_t *Input, int64_t InputSize, int FillOrder, int Width,
                         bool *Damaged = nullptr);

// One one-dimensional row from StartBit (EOLs before the row are skipped).
// Returns the bit position after the row.
int64_t CcittDecodeRow1D(uint8_t *OutRow, const uint8_t *Input, int64_t InputSize, int FillOrder,
                         int64_t StartBit, int Width, bool *Damaged = nullptr);

// The reference line of two-dimensional decoding: the positions of its
// changing elements in order, the first a change from white to black, the
// colours alternating; a zero-length run shows as two equal positions. Empty
// is an all-white line, the one before the first row of a strip.
using TCcittRefLine = std::vector<int32_t>;

// One two-dimensional row from StartBit against RefLine, which becomes the
// decoded row's line. EolFill: a run of zero bits up to the next 1 counts as
// an EOL. An EOL at StartBit is followed by the tag bit (1: the row is coded
// one-dimensionally). Returns the bit position after the row.
int64_t CcittDecodeRow2D(uint8_t *OutRow, const uint8_t *Input, int64_t InputSize, bool EolFill, int FillOrder,
                         int64_t StartBit, TCcittRefLine &RefLine, int Width, bool *Damaged = nullptr);

// Per-strip state of the Group 3 and Group 4 encoders, owned by the writer.
// The finishing call (Row nullptr) writes the last byte and resets it.
struct TCcittEncodeState {
    std::vector<uint8_t> RefRow; // empty: no reference row yet
    int PendingBits = 0;         // 0..7 bits of PendingByte, most significant first
    uint8_t PendingByte = 0;
};

// The encoders write through Stream and set the abort flag of Progress when
// the stream stores fewer bytes than asked.
void CcittEncodeRowMH(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress);
void CcittEncodeRowG3(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress,
                      TCcittEncodeState &State);
void CcittEncodeRowG3Mr(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress,
                        TCcittEncodeState &State);
void CcittEncodeRowG4(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress,
                      TCcittEncodeState &State);

#pragma once
// LZW of TIFF compression 5: codes most significant bit first, Clear 256,
// end of information 257, widths 9 to 12 bits with the early width change.
// Both routines are the program-wide TIFF LZW hooks of the parameter record
// and work one strip at a time with a state the caller holds (void *).
#include "platform/classes/Streams.h"

#include <cstdint>

// Decoder: the first call (*State null) starts on the strip Input of
// InputSize bytes and returns its first row of RowLength bytes; every later
// call returns the next row; a call with Input null releases the state and
// returns null. Codes are never read beyond InputSize. After the end code or
// the end of the data the missing part of a row (and every later row) is 0.
// Bad data (a code beyond the table, a full table) gives null.
uint8_t *TiffLzwDecodeRow(const uint8_t *Input, int64_t InputSize, int RowLength, void **State, int FillOrder);
// The most bytes the decoder gives from Bits bits of codes, over any number
// of strips: it refuses a full table, so between two Clear codes at most 3839
// codes follow, each at most one byte longer than the one before.
int64_t TiffLzwMostBytes(int64_t Bits);
// Whether a row the decoder State handed out was completed with zeros: the
// strip's data ended before its rows.
bool TiffLzwRowPadded(void *State);

// Encoder: the first call (*State null) starts a strip with a Clear code;
// every call encodes one row; the call with Row null writes the last code and
// the end code, flushes and releases the state.
void TiffLzwEncodeRow(const uint8_t *Row, int RowLength, TStream *Output, void **State);

// Installs both as the default TIFF hooks of new parameter records.
void InstallTiffLzwCodec();

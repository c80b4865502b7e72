#pragma once
// A PNG's image data made in bands of rows on threads of their own: each band
// is filtered and deflated apart (zlib, ended by a sync flush), and the bands
// are joined in order into one zlib stream, which any PNG reader takes.
#include <cstddef>
#include <cstdint>
#include <functional>

struct TPngDeflateSetup {
    size_t RowBytes = 0; // bytes of a row, without its filter type
    int Unit = 1;        // bytes of a pixel (at least 1): the filters' distance
    int Filter = -1;     // 0 to 4 for every row; -1 each row the filter whose bytes, read as signed, sum least
    int Level = 6;       // zlib's compression level, 0 to 9
    int Threads = 0;     // at most this many at once; 0: as many as the machine has cores
    size_t BandBytes = size_t(2) << 20; // raw bytes a band holds at least (one row at least)
};

// Filters and deflates Rows rows. Build fills row Y (RowBytes bytes) and Put
// takes the next piece of the zlib stream; both run on the caller's thread, in
// order, and end the work by returning false. Done is told the rows written so
// far. False when Build or Put said so or zlib failed.
bool PngDeflateRows(const TPngDeflateSetup &Setup, int Rows, const std::function<bool(int Y, uint8_t *Row)> &Build,
                    const std::function<bool(const uint8_t *Data, size_t Size)> &Put,
                    const std::function<void(int Done)> &Done);

// Filter type Type (0 to 4) of Raw against Previous (the row above, zeros for
// the first) into Out; Length bytes, Unit bytes a pixel.
void PngFilterRow(int Type, const uint8_t *Raw, const uint8_t *Previous, uint8_t *Out, size_t Length, int Unit);

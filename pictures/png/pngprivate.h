#pragma once
// Helpers shared by the PNG units; not part of the picture's interface.
#include "pictures/png/pngpicture.h"
#include <cstdint>

namespace pngprivate {

// Raises exception class E with one of the fixed texts.
template <class E> [[noreturn]] void Raise(const char *Text)
{
    throw E(QString::fromUtf8(Text));
}

inline uint32_t ReadBE32(const uint8_t *P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}
inline uint16_t ReadBE16(const uint8_t *P) { return uint16_t((P[0] << 8) | P[1]); }
inline void WriteBE32(uint8_t *P, uint32_t V)
{
    P[0] = uint8_t(V >> 24);
    P[1] = uint8_t(V >> 16);
    P[2] = uint8_t(V >> 8);
    P[3] = uint8_t(V);
}
inline void WriteBE16(uint8_t *P, uint16_t V)
{
    P[0] = uint8_t(V >> 8);
    P[1] = uint8_t(V);
}

// Reads exactly Count bytes; false when the stream ends first.
bool TryReadExact(TStream &Stream, void *Buffer, int64_t Count);
// Bytes left between the position and the end of the stream (0 when past the end).
int64_t Remaining(TStream &Stream);

// Bits per pixel of the decoded picture for a colour type and depth; 0 when they do not go
// together.
int DibBitsFor(int ColorType, int BitDepth);
// PNG row bytes for Width pixels and the bytes per filter unit of a header.
int PngRowBytes(const TIHDRData &Header, int Width);
int PngFilterUnit(const TIHDRData &Header);

// Adam7 passes: first row, first column, row step, column step.
struct TAdam7Pass {
    int RowStart, ColumnStart, RowIncrement, ColumnIncrement;
};
extern const TAdam7Pass Adam7[7];

} // namespace pngprivate

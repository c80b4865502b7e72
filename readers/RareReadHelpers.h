#pragma once
// Small stream and byte-order helpers shared by the reader units.
#include "platform/classes/Streams.h"
#include <QString>
#include <cstdint>

namespace rareread {

inline uint16_t BigEndian16(const uint8_t *P) { return uint16_t((P[0] << 8) | P[1]); }
inline uint32_t BigEndian32(const uint8_t *P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}
inline uint16_t LittleEndian16(const uint8_t *P) { return uint16_t(P[0] | (P[1] << 8)); }
inline uint32_t LittleEndian32(const uint8_t *P)
{
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// Bytes left from the stream's position.
inline int64_t Remaining(TStream &Stream) { return Stream.GetSize() - Stream.GetPosition(); }

// Peeks Count bytes at the stream's position and puts the position back.
inline bool Peek(TStream &Stream, void *Buffer, int64_t Count)
{
    const int64_t Pos = Stream.GetPosition();
    const bool Ok = Stream.Read(Buffer, Count) == Count;
    Stream.SetPosition(Pos);
    return Ok;
}

[[noreturn]] inline void RaiseStreamRead()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

// Runs Body, then End however Body ends.
template <class TBody, class TEnd>
void RunThenAlways(TBody Body, TEnd End)
{
    try {
        Body();
    } catch (...) {
        End();
        throw;
    }
    End();
}

}  // namespace rareread

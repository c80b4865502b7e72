#pragma once
// The one walker over the markers of a JPEG datastream, for the code that reads,
// measures or copies a JPEG's segments without decoding its pixels.
#include "platform/classes/Streams.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// True for the codes followed by a length field: 0xC0..0xCF and 0xDA..0xFE
// (frame headers, tables, SOS, DRI, APPn, COM ...). RSTn, SOI, EOI, TEM and the
// reserved codes below 0xC0 stand alone.
constexpr bool JpegMarkerHasLength(uint8_t Code)
{
    return (Code >= 0xC0 && Code <= 0xCF) || (Code >= 0xDA && Code <= 0xFE);
}

// One marker as the walker meets it.
struct TJpegMarker {
    uint8_t Code = 0;       // 0xD8 SOI, 0xE1 APP1, 0xDA SOS ...
    int64_t Start = 0;      // stream position of the 0xFF that opens it
    bool HasLength = false; // a two-byte length field and a payload follow
    bool BadLength = false; // the length field holds less than 2 (Length is then 0)
    int Length = 0;         // payload bytes after the length field
};

// Walks a datastream from the stream's position, reading it in blocks (the
// stream's own position afterwards is wherever the last block ended; Position
// tells what the walk consumed). A stream that raises counts as one that ended.
class TJpegMarkerReader {
public:
    explicit TJpegMarkerReader(TStream &Stream);
    TJpegMarkerReader(const TJpegMarkerReader &) = delete;
    TJpegMarkerReader &operator=(const TJpegMarkerReader &) = delete;

    // Moves to the next marker. The unread payload of the previous one is
    // skipped; what stands before the marker and is not one (entropy-coded
    // data, stuffed 0xFF 0x00, fill bytes, damage) is passed over and handed to
    // OnPassed. False at the end of the data or in a cut-off length field.
    bool Next(TJpegMarker &Marker);
    // Reads the current marker's payload. False when the data ends first;
    // Payload then holds the bytes there were.
    bool ReadPayload(std::vector<uint8_t> &Payload);
    // Hands everything after the current marker (its unread payload included)
    // to OnPassed, up to the end of the data.
    void PassRest();
    // True when the walk ended inside a marker's length field.
    bool Truncated() const { return FTruncated; }
    // Stream position after what the walk has consumed.
    int64_t Position() const { return FBufferStart + FPos; }

    // Bytes passed over, in stream order.
    std::function<void(const uint8_t *Bytes, size_t Count)> OnPassed;

private:
    bool Fill();
    bool NextByte(uint8_t &Byte);
    void Skip(int64_t Count);
    void Pass(const uint8_t *Bytes, size_t Count);

    TStream &FStream;
    int64_t FBufferStart = 0; // stream position of FBuffer[0]
    int FPos = 0, FLen = 0;
    int64_t FPayloadLeft = 0;
    bool FTruncated = false;
    uint8_t FBuffer[8192];
};

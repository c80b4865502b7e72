#include "codecs/jpegmarkers.h"

#include <algorithm>
#include <cstring>

TJpegMarkerReader::TJpegMarkerReader(TStream &Stream) : FStream(Stream)
{
    try {
        FBufferStart = Stream.GetPosition();
    } catch (...) {
        FBufferStart = 0;
    }
}

bool TJpegMarkerReader::Fill()
{
    FBufferStart += FLen;
    FPos = FLen = 0;
    int64_t Got = 0;
    try {
        Got = FStream.Read(FBuffer, sizeof FBuffer);
    } catch (...) {
        Got = 0;
    }
    FLen = Got > 0 ? int(Got) : 0;
    return FLen > 0;
}

bool TJpegMarkerReader::NextByte(uint8_t &Byte)
{
    if (FPos == FLen && !Fill())
        return false;
    Byte = FBuffer[FPos++];
    return true;
}

void TJpegMarkerReader::Skip(int64_t Count)
{
    const int64_t InBuffer = std::min<int64_t>(Count, FLen - FPos);
    FPos += int(InBuffer);
    if (Count == InBuffer)
        return;
    // Past the buffer: seek over the rest and start a new block there.
    FBufferStart += FLen + (Count - InBuffer);
    FPos = FLen = 0;
    try {
        FStream.SetPosition(FBufferStart);
    } catch (...) {
        FBufferStart = FStream.GetSize();
    }
}

void TJpegMarkerReader::Pass(const uint8_t *Bytes, size_t Count)
{
    if (Count > 0 && OnPassed)
        OnPassed(Bytes, Count);
}

bool TJpegMarkerReader::Next(TJpegMarker &Marker)
{
    static const uint8_t FillByte = 0xFF;
    Skip(FPayloadLeft);
    FPayloadLeft = 0;
    for (;;) {
        if (FPos == FLen && !Fill())
            return false;
        const auto *Ff = static_cast<const uint8_t *>(std::memchr(FBuffer + FPos, 0xFF, size_t(FLen - FPos)));
        if (!Ff) {
            Pass(FBuffer + FPos, size_t(FLen - FPos));
            FPos = FLen;
            continue;
        }
        const int At = int(Ff - FBuffer);
        Pass(FBuffer + FPos, size_t(At - FPos));
        FPos = At + 1;
        const int64_t Start = FBufferStart + At;
        uint8_t Code;
        if (!NextByte(Code)) {
            Pass(&FillByte, 1); // a lone 0xFF ends the data
            return false;
        }
        if (Code == 0xFF) {
            // A fill byte: the second 0xFF may open the marker.
            Pass(&FillByte, 1);
            --FPos;
            continue;
        }
        if (Code == 0x00) {
            const uint8_t Stuffed[2] = {0xFF, 0x00};
            Pass(Stuffed, 2);
            continue;
        }
        Marker = TJpegMarker();
        Marker.Code = Code;
        Marker.Start = Start;
        Marker.HasLength = JpegMarkerHasLength(Code);
        if (!Marker.HasLength)
            return true;
        uint8_t Hi, Lo;
        if (!NextByte(Hi) || !NextByte(Lo)) {
            FTruncated = true;
            return false;
        }
        const int Length = Hi << 8 | Lo;
        if (Length < 2)
            Marker.BadLength = true;
        else
            Marker.Length = FPayloadLeft = Length - 2;
        return true;
    }
}

bool TJpegMarkerReader::ReadPayload(std::vector<uint8_t> &Payload)
{
    Payload.resize(size_t(FPayloadLeft));
    size_t Got = 0;
    while (Got < Payload.size()) {
        if (FPos == FLen && !Fill())
            break;
        const size_t N = std::min(Payload.size() - Got, size_t(FLen - FPos));
        std::memcpy(Payload.data() + Got, FBuffer + FPos, N);
        FPos += int(N);
        Got += N;
    }
    FPayloadLeft = 0;
    const bool Whole = Got == Payload.size();
    Payload.resize(Got);
    return Whole;
}

void TJpegMarkerReader::PassRest()
{
    FPayloadLeft = 0;
    while (FPos < FLen || Fill()) {
        Pass(FBuffer + FPos, size_t(FLen - FPos));
        FPos = FLen;
    }
}

// EXIF block replacement in JPEG datastreams.
#include "codecs/jpegexif.h"

#include "codecs/exifblock.h"
#include "codecs/pixkitio.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int BufferSize = 8192;

class TByteReader {
public:
    explicit TByteReader(TStream &S) : FS(S) {}
    bool Get(uint8_t &b)
    {
        if (FPos == FLen) {
            FLen = int(FS.Read(FBuf, BufferSize));
            FPos = 0;
            if (FLen <= 0) {
                FLen = 0;
                return false;
            }
        }
        b = FBuf[FPos++];
        return true;
    }
    bool Get(uint8_t *p, int64_t n)
    {
        for (int64_t i = 0; i < n; ++i)
            if (!Get(p[i]))
                return false;
        return true;
    }
    int64_t Position() { return FS.GetPosition() - (FLen - FPos); }

private:
    TStream &FS;
    uint8_t FBuf[BufferSize];
    int FPos = 0, FLen = 0;
};

class TByteWriter {
public:
    explicit TByteWriter(TStream &S) : FS(S) {}
    ~TByteWriter() { Flush(); }
    void Put(uint8_t b)
    {
        FBuf.push_back(b);
        if (FBuf.size() >= BufferSize)
            Flush();
    }
    void Put(const uint8_t *p, size_t n)
    {
        FBuf.insert(FBuf.end(), p, p + n);
        if (FBuf.size() >= BufferSize)
            Flush();
    }
    bool Flush()
    {
        if (!FBuf.empty() && FS.Write(FBuf.data(), int64_t(FBuf.size())) != int64_t(FBuf.size()))
            Failed = true;
        FBuf.clear();
        return !Failed;
    }
    bool Failed = false;

private:
    TStream &FS;
    std::vector<uint8_t> FBuf;
};

bool IsExifPayload(const std::vector<uint8_t> &d) { return d.size() >= 4 && std::memcmp(d.data(), "Exif", 4) == 0; }

// The block, without the thumbnail when the segment would be too long.
std::vector<uint8_t> BuildBlock(TIOParamsVals &Params)
{
    std::vector<uint8_t> b = ExifBlockSave(Params);
    if (b.size() > 65533 && Params.ExifThumbnail()) {
        auto Keep = std::make_unique<TPxBitmap>();
        Keep->Assign(*Params.ExifThumbnail());
        Params.SetExifThumbnail(nullptr);
        b = ExifBlockSave(Params);
        Params.SetExifThumbnail(std::move(Keep));
    }
    return b;
}

} // namespace

bool JpegReadExifMarker(TIOParamsVals &Params)
{
    for (int i = 0; i < Params.JpegMarkers.Count(); ++i) {
        const std::vector<uint8_t> &d = Params.JpegMarkers.MarkerData(i);
        if (Params.JpegMarkers.MarkerType(i) == 0xE1 && ExifBlockCheck(d.data(), int64_t(d.size())))
            return ExifBlockLoad(d.data(), int64_t(d.size()), Params);
    }
    return false;
}

bool JpegReplaceExif(TStream &Source, TStream &Dest, TIOParamsVals &Params, TCodecProgress &Progress)
{
    const int64_t Total = std::max<int64_t>(Source.GetSize() - Source.GetPosition(), 1);
    TByteReader In(Source);
    TByteWriter Out(Dest);
    bool Written = false, Stopped = false;
    int LastPercent = -1;
    auto WriteBlock = [&] {
        if (Written)
            return;
        Written = true;
        const std::vector<uint8_t> b = BuildBlock(Params);
        if (b.empty() || b.size() > 65533)
            return;
        const size_t L = b.size() + 2;
        const uint8_t h[4] = {0xFF, 0xE1, uint8_t(L >> 8), uint8_t(L)};
        Out.Put(h, 4);
        Out.Put(b.data(), b.size());
    };
    // Reads a segment's length and payload; false for a bad or short one.
    auto ReadSegment = [&](uint8_t Code, std::vector<uint8_t> &Payload, uint8_t *Head) {
        uint8_t l[2];
        if (!In.Get(l, 2))
            return false;
        const int L = l[0] << 8 | l[1];
        if (L < 2)
            return false;
        Payload.resize(size_t(L - 2));
        if (!In.Get(Payload.data(), L - 2))
            return false;
        Head[0] = 0xFF;
        Head[1] = Code;
        Head[2] = l[0];
        Head[3] = l[1];
        return true;
    };
    uint8_t b;
    std::vector<uint8_t> Payload;
    while (!Stopped && !Out.Failed && In.Get(b)) {
        if (b != 0xFF) {
            Out.Put(b);
            continue;
        }
        uint8_t c;
        if (!In.Get(c)) {
            Out.Put(b);
            break;
        }
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD8)) {
            Out.Put(b);
            Out.Put(c);
            continue;
        }
        if (c == 0xD9) {
            Out.Put(b);
            Out.Put(c);
            uint8_t r;
            while (In.Get(r))
                Out.Put(r);
            break;
        }
        if ((c >= 0x02 && c <= 0xBF) || c == 0xFF) {
            Stopped = true;
            break;
        }
        uint8_t Head[4];
        if (!ReadSegment(c, Payload, Head)) {
            Stopped = true;
            break;
        }
        if (!(c == 0xE1 && IsExifPayload(Payload))) {
            Out.Put(Head, 4);
            Out.Put(Payload.data(), Payload.size());
        }
        if (c == 0xE0 || c == 0xE1)
            WriteBlock();
        const int Pct = int(In.Position() * 100 / Total);
        if (Pct != LastPercent)
            Progress.Report(LastPercent = Pct);
    }
    const bool Flushed = Out.Flush();
    return !Stopped && Flushed && Written;
}

void JpegRefreshExif(TStream &Memory, TStream &Dest, TCodecProgress &Progress)
{
    try {
        TPixKitIO IO;
        IO.Params().JpegScale = 4; // one eighth: enough for the 160-pixel thumbnail
        Memory.SetPosition(0);
        IO.LoadFromStreamAs(Memory, fcJpeg);
        IO.Params().SetOrientation(1);
        IO.Params().MakeExifThumbnail();
        Memory.SetPosition(0);
        if (IO.Aborting || !JpegReplaceExif(Memory, Dest, IO.Params(), Progress))
            Progress.Abort();
    } catch (...) {
        Progress.Abort();
    }
}

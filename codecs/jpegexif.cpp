// EXIF block replacement in JPEG datastreams.
#include "codecs/jpegexif.h"

#include "codecs/exifblock.h"
#include "codecs/jpegmarkers.h"
#include "codecs/pixkitio.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int BufferSize = 8192;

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
    TJpegMarkerReader In(Source);
    TByteWriter Out(Dest);
    // Scan data, stuffed bytes and fill bytes are copied as they stand.
    In.OnPassed = [&Out](const uint8_t *Bytes, size_t Count) { Out.Put(Bytes, Count); };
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
    TJpegMarker M;
    std::vector<uint8_t> Payload;
    while (!Out.Failed && In.Next(M)) {
        const uint8_t c = M.Code;
        if (c == 0xD9) {
            const uint8_t Eoi[2] = {0xFF, 0xD9};
            Out.Put(Eoi, 2);
            In.PassRest();
            break;
        }
        if (!M.HasLength) {
            // RSTn, SOI and TEM stand alone; other codes below 0xC0 are not markers.
            if (c != 0x01 && !(c >= 0xD0 && c <= 0xD8)) {
                Stopped = true;
                break;
            }
            const uint8_t Head[2] = {0xFF, c};
            Out.Put(Head, 2);
            continue;
        }
        if (M.BadLength || !In.ReadPayload(Payload)) {
            Stopped = true;
            break;
        }
        if (!(c == 0xE1 && IsExifPayload(Payload))) {
            const size_t L = Payload.size() + 2;
            const uint8_t Head[4] = {0xFF, c, uint8_t(L >> 8), uint8_t(L)};
            Out.Put(Head, 4);
            Out.Put(Payload.data(), Payload.size());
        }
        if (c == 0xE0 || c == 0xE1)
            WriteBlock();
        const int Pct = int(In.Position() * 100 / Total);
        if (Pct != LastPercent)
            Progress.Report(LastPercent = Pct);
    }
    // A length field cut off at the end of the data is a bad segment too.
    if (!Stopped && In.Truncated())
        Stopped = true;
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

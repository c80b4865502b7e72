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

constexpr char XmpPacketSignature[] = "http://ns.adobe.com/xap/1.0/"; // and its zero byte

bool IsXmpPayload(const std::vector<uint8_t> &d)
{
    return d.size() >= sizeof XmpPacketSignature &&
           std::memcmp(d.data(), XmpPacketSignature, sizeof XmpPacketSignature) == 0;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

bool JpegReplaceExif(TStream &Source, TStream &Dest, TIOParamsVals &Params, TCodecProgress &Progress,
                     bool UprightXmp)
{
    std::vector<uint8_t> b = BuildBlock(Params);
    if (b.size() > 65533)
        b.clear(); // too long even without its thumbnail: none is written
    return JpegReplaceExifBlock(Source, Dest, b, Progress, UprightXmp);
}

bool XmpUprightOrientation(std::string &Packet)
{
    static const std::string Name = "tiff:Orientation";
    bool Changed = false;
    for (size_t At = Packet.find(Name); At != std::string::npos; At = Packet.find(Name, At + 1)) {
        size_t p = At + Name.size();
        const auto Skip = [&] {
            while (p < Packet.size() && IsXmlSpace(Packet[p]))
                ++p;
        };
        if (At > 0 && Packet[At - 1] == '<') {
            // <tiff:Orientation>6</tiff:Orientation>
            if (p >= Packet.size() || Packet[p] != '>')
                continue;
            ++p;
            Skip();
        } else {
            // tiff:Orientation="6"
            Skip();
            if (p >= Packet.size() || Packet[p] != '=')
                continue;
            ++p;
            Skip();
            if (p >= Packet.size() || (Packet[p] != '"' && Packet[p] != '\''))
                continue;
            ++p;
        }
        size_t End = p;
        while (End < Packet.size() && Packet[End] >= '0' && Packet[End] <= '9')
            ++End;
        if (End == p || (End == p + 1 && Packet[p] == '1'))
            continue;
        Packet.replace(p, End - p, "1");
        Changed = true;
    }
    return Changed;
}

std::vector<uint8_t> ExifOrientationBlock(int Orientation, const TIOParamsVals &Source)
{
    // The source block's IFD0 entries that a JPEG's IFD0 must hold, copied
    // as they stand: resolutions (RATIONAL), unit and YCbCr positioning
    // (SHORT). Read within the block's bounds only.
    const std::vector<uint8_t> *Old = nullptr;
    for (int i = 0; i < Source.JpegMarkers.Count() && !Old; ++i) {
        const std::vector<uint8_t> &d = Source.JpegMarkers.MarkerData(i);
        if (Source.JpegMarkers.MarkerType(i) == 0xE1 && IsExifPayload(d) && d.size() >= 14)
            Old = &d;
    }
    bool Motorola = false;
    struct TEntry {
        uint16_t Tag, Type;
        uint8_t Value[8]; // SHORT: the 4 value bytes; RATIONAL: the 8 data bytes
    };
    std::vector<TEntry> Kept;
    if (Old && ((*Old)[6] == 'M' || (*Old)[6] == 'I')) {
        const uint8_t *t = Old->data() + 6;
        const size_t n = Old->size() - 6;
        Motorola = t[0] == 'M';
        const auto U16 = [&](size_t o) { return Motorola ? uint16_t(t[o] << 8 | t[o + 1]) : uint16_t(t[o] | t[o + 1] << 8); };
        const auto U32 = [&](size_t o) {
            return Motorola ? uint32_t(t[o]) << 24 | uint32_t(t[o + 1]) << 16 | uint32_t(t[o + 2]) << 8 | t[o + 3]
                            : uint32_t(t[o + 3]) << 24 | uint32_t(t[o + 2]) << 16 | uint32_t(t[o + 1]) << 8 | t[o];
        };
        const size_t Ifd = U32(4);
        if (Ifd + 2 <= n) {
            const size_t Count = U16(Ifd);
            for (size_t e = 0; e < Count && Ifd + 2 + 12 * (e + 1) <= n; ++e) {
                const size_t At = Ifd + 2 + 12 * e;
                const uint16_t Tag = U16(At), Type = U16(At + 2);
                // A tag once, as the directory first states it.
                if (U32(At + 4) != 1 ||
                    std::any_of(Kept.begin(), Kept.end(), [Tag](const TEntry &K) { return K.Tag == Tag; }))
                    continue;
                TEntry E{Tag, Type, {}};
                if ((Tag == 296 || Tag == 531) && Type == 3) {
                    std::memcpy(E.Value, t + At + 8, 4);
                } else if ((Tag == 282 || Tag == 283) && Type == 5) {
                    const size_t Data = U32(At + 8);
                    if (Data > n || n - Data < 8)
                        continue;
                    std::memcpy(E.Value, t + Data, 8);
                } else {
                    continue;
                }
                Kept.push_back(E);
            }
        }
    }
    const uint8_t o0 = uint8_t(Motorola ? Orientation >> 8 : Orientation);
    const uint8_t o1 = uint8_t(Motorola ? Orientation : Orientation >> 8);
    Kept.push_back(TEntry{274, 3, {o0, o1, 0, 0}});
    std::sort(Kept.begin(), Kept.end(), [](const TEntry &a, const TEntry &b) { return a.Tag < b.Tag; });

    std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
    const auto Put16 = [&](uint32_t v) {
        if (Motorola)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    const auto Put32 = [&](uint32_t v) {
        if (Motorola)
            b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    b.insert(b.end(), {uint8_t(Motorola ? 'M' : 'I'), uint8_t(Motorola ? 'M' : 'I')});
    Put16(42);
    Put32(8);
    Put16(uint32_t(Kept.size()));
    uint32_t Data = uint32_t(8 + 2 + 12 * Kept.size() + 4);
    for (const TEntry &E : Kept) {
        Put16(E.Tag);
        Put16(E.Type);
        Put32(1);
        if (E.Type == 5) {
            Put32(Data);
            Data += 8;
        } else {
            b.insert(b.end(), E.Value, E.Value + 4);
        }
    }
    Put32(0); // no next directory
    for (const TEntry &E : Kept)
        if (E.Type == 5)
            b.insert(b.end(), E.Value, E.Value + 8);
    return b;
}

bool JpegReplaceExifBlock(TStream &Source, TStream &Dest, const std::vector<uint8_t> &Block,
                          TCodecProgress &Progress, bool UprightXmp)
{
    const int64_t Total = std::max<int64_t>(Source.GetSize() - Source.GetPosition(), 1);
    TJpegMarkerReader In(Source);
    TByteWriter Out(Dest);
    // Scan data, stuffed bytes and fill bytes are copied as they stand.
    In.OnPassed = [&Out](const uint8_t *Bytes, size_t Count) { Out.Put(Bytes, Count); };
    bool Written = false, Stopped = false, Started = false;
    int LastPercent = -1;
    const std::vector<uint8_t> &b = Block;
    if (b.size() > 65533)
        return false;
    auto WriteBlock = [&] {
        if (Written)
            return;
        Written = true;
        if (b.empty())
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
            Started = Started || c == 0xD8;
            const uint8_t Head[2] = {0xFF, c};
            Out.Put(Head, 2);
            continue;
        }
        if (M.BadLength || !In.ReadPayload(Payload)) {
            Stopped = true;
            break;
        }
        if (UprightXmp && c == 0xE1 && IsXmpPayload(Payload)) {
            std::string Packet(Payload.begin() + sizeof XmpPacketSignature, Payload.end());
            if (XmpUprightOrientation(Packet) && sizeof XmpPacketSignature + Packet.size() <= 65533) {
                Payload.resize(sizeof XmpPacketSignature);
                Payload.insert(Payload.end(), Packet.begin(), Packet.end());
            }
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
    // Dropping the block needs no APP0 or APP1 to follow.
    return !Stopped && Flushed && Started && (Written || b.empty());
}

void JpegRefreshExif(TStream &Memory, TStream &Dest, TCodecProgress &Progress, bool Transposed)
{
    try {
        // The resolutions as the block states them: a load shows a stated
        // resolution below 2 dpi as the default one.
        TPixKitIO Stated;
        Memory.SetPosition(0);
        Stated.ReadParamsFromStream(Memory);
        TPixKitIO IO;
        IO.Params().JpegScale = 4; // one eighth: enough for the 160-pixel thumbnail
        Memory.SetPosition(0);
        IO.LoadFromStreamAs(Memory, fcJpeg);
        TIOParamsVals &P = IO.Params();
        const TIOParamsVals &S = Stated.Params();
        P.ExifXResolution = Transposed ? S.ExifYResolution : S.ExifXResolution;
        P.ExifYResolution = Transposed ? S.ExifXResolution : S.ExifYResolution;
        P.SetOrientation(1);
        // A size the block stated becomes the new picture's.
        if (P.ExifPixelXDimension != 0 || P.ExifTagHeld(40962))
            P.ExifPixelXDimension = P.OriginalWidth;
        if (P.ExifPixelYDimension != 0 || P.ExifTagHeld(40963))
            P.ExifPixelYDimension = P.OriginalHeight;
        // A new thumbnail only in place of one the block held.
        if (P.ExifThumbnail() && !P.ExifThumbnail()->IsEmpty())
            P.MakeExifThumbnail();
        Memory.SetPosition(0);
        if (IO.Aborting || !JpegReplaceExif(Memory, Dest, IO.Params(), Progress, true))
            Progress.Abort();
    } catch (...) {
        Progress.Abort();
    }
}

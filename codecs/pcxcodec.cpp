#include "codecs/pcxcodec.h"

#include "codecs/neuralquant.h"
#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "processing/imageproc/pixkitproc_bilevel.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int PcxHeaderSize = 128;

// Decodes plane lines from the data after the header; a run's remainder is
// carried into the next line.
class TLineDecoder {
public:
    TLineDecoder(const std::vector<uint8_t> &Data, bool Rle) : FData(Data), FRle(Rle) {}
    // Fills Count bytes; false when the data ended first (the rest is zero).
    bool Next(uint8_t *Out, int Count)
    {
        for (int i = 0; i < Count; ++i) {
            if (FRle && FRun == 0) {
                while (FRun == 0) {
                    if (FPos >= FData.size())
                        return Fail(Out, i, Count);
                    const uint8_t b = FData[FPos++];
                    if (b >= 192) {
                        if (FPos >= FData.size())
                            return Fail(Out, i, Count);
                        FRun = b & 63;
                        FValue = FData[FPos++];
                    } else {
                        FRun = 1;
                        FValue = b;
                    }
                }
            }
            if (FRle) {
                Out[i] = FValue;
                --FRun;
            } else {
                if (FPos >= FData.size())
                    return Fail(Out, i, Count);
                Out[i] = FData[FPos++];
            }
        }
        return true;
    }

private:
    static bool Fail(uint8_t *Out, int From, int Count)
    {
        std::memset(Out + From, 0, size_t(Count - From));
        return false;
    }
    const std::vector<uint8_t> &FData;
    bool FRle;
    size_t FPos = 0;
    int FRun = 0;
    uint8_t FValue = 0;
};

bool Decodable(int Bits, int Planes)
{
    return (Planes == 1 && (Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8)) || (Bits == 8 && Planes == 3) ||
           (Bits == 1 && Planes >= 2 && Planes <= 4);
}

// Page offsets of a container at the position (relative to it); false when
// the magic or an offset is wrong.
bool ReadDcxTable(TStream &Stream, std::vector<uint32_t> &Offsets)
{
    const int64_t base = Stream.GetPosition();
    const int64_t size = Stream.GetSize() - base;
    Offsets.clear();
    uint8_t b[4];
    if (Stream.Read(b, 4) < 4 || PxGetLE32(b) != DcxMagic)
        return false;
    for (int i = 0; i < DcxMaxPages; ++i) {
        if (Stream.Read(b, 4) < 4)
            return false;
        const uint32_t off = PxGetLE32(b);
        if (off == 0)
            return true;
        if (int64_t(off) >= size)
            return false;
        Offsets.push_back(off);
    }
    return true;
}

// Bytes of page I: to the nearest larger offset of another page, or the end.
int64_t PageSize(const std::vector<uint32_t> &Offsets, size_t I, int64_t Size)
{
    int64_t end = Size;
    for (uint32_t o : Offsets)
        if (o > Offsets[I])
            end = std::min<int64_t>(end, o);
    return end - Offsets[I];
}

} // namespace

int PcxRleEncodeLine(uint8_t *Destination, const uint8_t *Source, int Count, int SourceStep, int FirstOffset)
{
    auto at = [&](int i) { return Source[FirstOffset + int64_t(i) * SourceStep]; };
    int n = 0;
    for (int i = 0; i < Count;) {
        const uint8_t v = at(i);
        int run = 1;
        while (i + run < Count && run < 63 && at(i + run) == v)
            ++run;
        if (run >= 2 || v >= 192) {
            Destination[n++] = uint8_t(192 + run);
            Destination[n++] = v;
        } else {
            Destination[n++] = v;
        }
        i += run;
    }
    if (Count & 1)
        Destination[n++] = 0;
    return n;
}

void PcxDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                     TCodecProgress &Progress, int64_t DataSize)
{
    const int64_t start = Stream.GetPosition();
    DataSize = std::min(DataSize, Stream.GetSize() - start);
    uint8_t H[PcxHeaderSize];
    if (DataSize < PcxHeaderSize || Stream.Read(H, PcxHeaderSize) < PcxHeaderSize) {
        Progress.Abort();
        return;
    }
    const int bits = H[3], planes = H[65], bpl = PxGetLE16(H + 66);
    const int w = int(PxGetLE16(H + 8)) - int(PxGetLE16(H + 4)) + 1;
    const int h = int(PxGetLE16(H + 10)) - int(PxGetLE16(H + 6)) + 1;
    if (H[0] != 10 || bits > 8 || H[2] > 1 || w <= 0 || h <= 0 || bpl == 0 || !Decodable(bits, planes)) {
        Progress.Abort();
        return;
    }
    const int hres = PxGetLE16(H + 12), vres = PxGetLE16(H + 14);
    if (hres == 0)
        Params.SetUnstatedDpi();
    else
        Params.SetFileDpi(hres, vres);

    std::vector<TPxRGB> Pal(256);
    for (int i = 0; i < 16; ++i)
        Pal[size_t(i)] = TPxRGB{H[16 + i * 3 + 2], H[16 + i * 3 + 1], H[16 + i * 3]};
    int64_t pixelBytes = DataSize - PcxHeaderSize;
    if (planes == 1 && bits > 4) {
        if (DataSize < PcxHeaderSize + 768) {
            Params.DataIncomplete = true;
            Progress.Abort();
            return;
        }
        uint8_t p[769];
        Stream.SetPosition(start + DataSize - 769);
        if (Stream.Read(p, 769) < 769) {
            Params.DataIncomplete = true;
            Progress.Abort();
            return;
        }
        for (int i = 0; i < 256; ++i)
            Pal[size_t(i)] = TPxRGB{p[1 + i * 3 + 2], p[1 + i * 3 + 1], p[1 + i * 3]};
        // The palette and its mark are no pixel data: a file whose rows end
        // short is not completed from them. Without the mark the file may
        // end inside its palette, whose colours then are not the file's: the
        // picture is marked, so that nothing writes them back as its own.
        if (p[0] == 12)
            pixelBytes -= 769;
        else
            Params.DataIncomplete = true;
    }
    Stream.SetPosition(start + PcxHeaderSize);
    std::vector<uint8_t> Data(size_t(std::max<int64_t>(0, pixelBytes)));
    Data.resize(size_t(std::max<int64_t>(0, Stream.Read(Data.data(), int64_t(Data.size())))));

    if (bits == 1 && planes > 1) // planes of 1 bit make one index
        Params.BitsPerSample = planes, Params.SamplesPerPixel = 1;
    else
        Params.BitsPerSample = bits, Params.SamplesPerPixel = planes;
    Params.PcxVersion = H[1];
    Params.ColorMap.clear();
    if (planes == 1)
        Params.ColorMap.assign(Pal.begin(), Pal.begin() + (1 << bits));
    else if (bits == 1)
        Params.ColorMap.assign(Pal.begin(), Pal.begin() + (1 << planes));
    Params.Width = Params.OriginalWidth = w;
    Params.Height = Params.OriginalHeight = h;
    if (ParamsOnly)
        return;
    const bool mono = bits == 1 && planes == 1;
    // A run of up to 63 bytes takes two bytes of data: rows beyond what the
    // data could hold are a claim of the header, refused before allocating.
    const int64_t mostBytes = H[2] == 1 ? int64_t(Data.size()) / 2 * 63 + 63 : int64_t(Data.size());
    const int64_t mostRows = mostBytes / (int64_t(planes) * bpl) + 1;
    if (!PxDataCanFill(int64_t(w) * h, mostRows * w)) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    if (!PxAllocateOrAbort(Bitmap, w, h, mono ? px1g : px24RGB, Progress))
        return;

    const int need = int((int64_t(w) * bits + 7) / 8);
    const int lineLen = std::max(bpl, need);
    std::vector<uint8_t> lines(size_t(lineLen) * planes);
    TLineDecoder Dec(Data, H[2] == 1);
    bool more = true;
    for (int y = 0; y < h && more && !Progress.Aborted(); ++y) {
        std::fill(lines.begin(), lines.end(), 0);
        for (int p = 0; p < planes && more; ++p)
            more = Dec.Next(&lines[size_t(p) * lineLen], bpl);
        uint8_t *row = Bitmap.ScanLine(y);
        if (mono) {
            std::memcpy(row, lines.data(), size_t(need));
        } else {
            for (int x = 0; x < w; ++x) {
                TPxRGB c;
                if (bits == 8 && planes == 3) {
                    c = TPxRGB{lines[size_t(2 * lineLen + x)], lines[size_t(lineLen + x)], lines[size_t(x)]};
                } else if (planes > 1) {
                    int idx = 0;
                    for (int p = 0; p < planes; ++p)
                        idx |= int(PxGetBit(&lines[size_t(p) * lineLen], x)) << p;
                    c = Pal[size_t(idx)];
                } else if (bits == 4) {
                    const uint8_t b = lines[size_t(x / 2)];
                    c = Pal[size_t(x & 1 ? b & 15 : b >> 4)];
                } else if (bits == 2) {
                    c = Pal[size_t(lines[size_t(x / 4)] >> (6 - 2 * (x & 3)) & 3)];
                } else {
                    c = Pal[lines[size_t(x)]];
                }
                row[x * 3] = c.b, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.r;
            }
        }
        Progress.Report(int(int64_t(y + 1) * 100 / h));
    }
    if (!more)
        Params.DataIncomplete = true; // the data ended before the rows: the rest is blank
}

void PcxEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    if (Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    const int w = Bitmap.Width(), h = Bitmap.Height();
    int depth = Params.BitsPerSample == 1 ? 1 : Params.BitsPerSample * Params.SamplesPerPixel;
    if (depth != 1 && depth != 4 && depth != 8)
        depth = 24;
    // Run-length coding is the only encoding the format defines (other
    // readers refuse encoding 0), and the 256-colour palette at the end of
    // the file came with version 5: readers of older versions ignore it.
    Params.PcxCompression = true;
    if (depth == 8)
        Params.PcxVersion = 5;

    std::unique_ptr<TPxBitmap> Work;
    const TPxBitmap *Src = &Bitmap;
    TPxRGB two[2] = {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}};
    if (depth == 1 && Bitmap.PixelFormat() != px1g) {
        TPxRGB a, b;
        Work = PxMakeBilevel(Bitmap, a, b);
        if (Work) {
            two[0] = a, two[1] = b;
        } else {
            Work = std::make_unique<TPxBitmap>();
            Work->AssignImage(Bitmap);
            Work->SetPixelFormat(px1g);
        }
        Src = Work.get();
    } else if (depth != 1 && Bitmap.PixelFormat() != px24RGB) {
        Work = std::make_unique<TPxBitmap>();
        Work->AssignImage(Bitmap);
        Work->SetPixelFormat(px24RGB);
        Src = Work.get();
    }
    std::vector<TPxRGB> Pal(256);
    std::unique_ptr<TPxQuantizer> Quant;
    if (depth == 4 || depth == 8)
        Quant = std::make_unique<TPxQuantizer>(*Src, Pal.data(), depth == 4 ? 16 : 256);

    const int raw = depth == 1 ? (w + 7) / 8 : depth == 4 ? (w + 1) / 2 : w;
    const int bpl = (raw + 1) / 2 * 2;
    const int planes = depth == 24 ? 3 : 1;
    uint8_t H[PcxHeaderSize] = {};
    H[0] = 10;
    H[1] = uint8_t(Params.PcxVersion);
    H[2] = Params.PcxCompression ? 1 : 0;
    H[3] = uint8_t(depth == 24 ? 8 : depth);
    PxPutLE16(H + 8, unsigned(w - 1));
    PxPutLE16(H + 10, unsigned(h - 1));
    // 0 states no resolution.
    if (Params.DpiStated()) {
        PxPutLE16(H + 12, unsigned(std::clamp(Params.DpiX, 0, 65535)));
        PxPutLE16(H + 14, unsigned(std::clamp(Params.DpiY, 0, 65535)));
    }
    const TPxRGB *hp = depth == 1 ? two : Pal.data();
    if (depth <= 4)
        for (int i = 0; i < (depth == 1 ? 2 : 16); ++i)
            H[16 + i * 3] = hp[i].r, H[17 + i * 3] = hp[i].g, H[18 + i * 3] = hp[i].b;
    H[65] = uint8_t(planes);
    PxPutLE16(H + 66, unsigned(bpl));
    PxPutLE16(H + 68, depth == 24 ? 0 : 1);
    Stream.WriteBuffer(H, PcxHeaderSize);

    std::vector<uint8_t> line(size_t(w) * 3 + 8), enc(size_t(bpl) * 2 + 2);
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        const uint8_t *s = Src->ScanLine(y);
        std::fill(line.begin(), line.end(), 0);
        const uint8_t *data = s;
        if (depth == 4 || depth == 8) {
            PxConvertRowDepth(s, line.data(), 24, depth, uint16_t(w), nullptr, 0, Quant.get());
            data = line.data();
        }
        for (int p = 0; p < planes; ++p) {
            // 24 bits: red, green, blue planes from the B,G,R pixels.
            const int step = depth == 24 ? 3 : 1, first = depth == 24 ? 2 - p : 0;
            int n;
            if (Params.PcxCompression) {
                n = PcxRleEncodeLine(enc.data(), data, raw, step, first);
            } else {
                std::fill(enc.begin(), enc.end(), 0);
                for (int i = 0; i < raw; ++i)
                    enc[size_t(i)] = data[first + int64_t(i) * step];
                n = bpl;
            }
            Stream.WriteBuffer(enc.data(), n);
        }
        Progress.Report(int(int64_t(y + 1) * 100 / h));
    }
    if (depth == 8 && !Progress.Aborted()) {
        uint8_t p[769];
        p[0] = 12;
        for (int i = 0; i < 256; ++i)
            p[1 + i * 3] = Pal[size_t(i)].r, p[2 + i * 3] = Pal[size_t(i)].g, p[3 + i * 3] = Pal[size_t(i)].b;
        Stream.WriteBuffer(p, sizeof p);
    }
}

bool DcxProbeStream(TStream &Stream)
{
    const int64_t at = Stream.GetPosition();
    std::vector<uint32_t> Offsets;
    const bool ok = ReadDcxTable(Stream, Offsets);
    Stream.SetPosition(at);
    return ok;
}

int DcxStreamPageCount(TStream &Stream)
{
    const int64_t at = Stream.GetPosition();
    int n = 0;
    uint8_t b[4];
    if (Stream.Read(b, 4) == 4 && PxGetLE32(b) == DcxMagic)
        while (n < DcxMaxPages && Stream.Read(b, 4) == 4 && PxGetLE32(b) != 0)
            ++n;
    Stream.SetPosition(at);
    return n;
}

void DcxDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                     TCodecProgress &Progress)
{
    const int64_t base = Stream.GetPosition();
    std::vector<uint32_t> Offsets;
    if (!ReadDcxTable(Stream, Offsets) || Offsets.empty()) {
        Progress.Abort();
        return;
    }
    const int idx = std::clamp(Params.DcxImageIndex, 0, int(Offsets.size()) - 1);
    Params.SetImageIndexAll(idx);
    Stream.SetPosition(base + Offsets[size_t(idx)]);
    PcxDecodeStream(Stream, Bitmap, Params, ParamsOnly, Progress,
                    PageSize(Offsets, size_t(idx), Stream.GetSize() - base));
}

void DcxEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    const int64_t size = Stream.GetSize();
    std::vector<uint32_t> Offsets;
    std::vector<uint8_t> Old;
    if (size > 0) {
        Stream.SetPosition(0);
        if (!ReadDcxTable(Stream, Offsets) || Offsets.size() >= size_t(DcxMaxPages)) {
            Progress.Abort();
            return;
        }
        Old.resize(size_t(size));
        Stream.SetPosition(0);
        Stream.ReadBuffer(Old.data(), size);
    }
    const size_t n = Offsets.size();
    const size_t at = size_t(std::clamp(Params.DcxImageIndex, 0, int(n)));
    TMemoryStream M;
    std::vector<uint8_t> table(4 + (n + 2) * 4, 0); // magic, the pages, a 0 entry
    PxPutLE32(table.data(), DcxMagic);
    M.WriteBuffer(table.data(), int64_t(table.size()));
    std::vector<uint32_t> Starts;
    for (size_t i = 0; i <= n; ++i) {
        if (i == at) {
            Starts.push_back(uint32_t(M.GetPosition()));
            PcxEncodeStream(M, Bitmap, Params, Progress);
            if (Progress.Aborted())
                return;
        }
        if (i < n) {
            Starts.push_back(uint32_t(M.GetPosition()));
            M.WriteBuffer(Old.data() + Offsets[i], PageSize(Offsets, i, size));
        }
    }
    for (size_t i = 0; i < Starts.size(); ++i)
        PxPutLE32(&table[4 + i * 4], Starts[i]);
    M.SetPosition(0);
    M.WriteBuffer(table.data(), int64_t(table.size()));
    Stream.SetPosition(0);
    Stream.SetSize(0);
    Stream.WriteBuffer(M.Memory(), M.GetSize());
}

void RegisterPcxCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcPcx;
    R.Read = [](TPxReadRequest &Q) -> int {
        TStream &S = Q.Stream;
        const int64_t Start = S.GetPosition();
        int64_t DataSize = S.GetSize() - Start;
        int64_t End = -1;
        if (!Q.FromFile && Q.IO.StreamHeaders) {
            // "PCX2" headers carry the data length; the older one is 4 bytes ("PCX", 0).
            AnsiString Signature;
            uint32_t Length = 0;
            if (!PxReadStreamHeader(S, Signature, Length) || Signature.compare(0, 3, "PCX") != 0) {
                Q.Progress.Abort();
                return 0;
            }
            if (Signature == "PCX2") {
                DataSize = Length;
                End = Start + PxStreamHeaderSize + Length;
            } else {
                S.SetPosition(Start + 4);
                DataSize = S.GetSize() - (Start + 4);
            }
        }
        PcxDecodeStream(S, Q.Bitmap, Q.Params, Q.ParamsOnly, Q.Progress, DataSize);
        if (End >= 0)
            S.SetPosition(End);
        return 0;
    };
    R.Write = [](TPxWriteRequest &Q) {
        const bool Header = !Q.FromFile && Q.IO.StreamHeaders;
        const int64_t Start = Header ? PxBeginStreamHeader(Q.Stream) : 0;
        PcxEncodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.Progress);
        if (Header && !Q.Progress.Aborted())
            PxEndStreamHeader(Q.Stream, Start, "PCX2");
    };
    R.WriteFormatsFile = R.WriteFormatsStream = PxFormats({px24RGB, px1g});
    PxRegisterCodec(R);

    TPxCodecRoutines D;
    D.FileType = fcDcx;
    D.Read = [](TPxReadRequest &Q) -> int {
        const int Pages = DcxStreamPageCount(Q.Stream);
        DcxDecodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.ParamsOnly, Q.Progress);
        return Pages;
    };
    D.Write = [](TPxWriteRequest &Q) { DcxEncodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.Progress); };
    D.WriteFormatsFile = D.WriteFormatsStream = PxFormats({px24RGB, px1g});
    PxRegisterCodec(D);
    PxRegisterProbe(TPxProbeSlot::Dcx, DcxProbeStream);
}

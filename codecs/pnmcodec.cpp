#include "codecs/pnmcodec.h"

#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "processing/imageproc/pixkitproc_bilevel.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

// The byte reader bounded by the data the stream holds: a scan of whitespace
// or comments ends with the data, whatever the stream would still give.
class TPnmReader {
public:
    TPnmReader(TStream &Stream, int BlockSize = 8192) : FReader(Stream, BlockSize), FEnd(Stream.GetSize()) {}
    bool Get(uint8_t &B) { return FReader.Position() < FEnd && FReader.Get(B); }
    int64_t Position() const { return FReader.Position(); }
    int64_t Read(void *Out, int64_t Count)
    {
        return FReader.Read(Out, std::max<int64_t>(0, std::min(Count, FEnd - FReader.Position())));
    }

private:
    TPxByteReader FReader;
    int64_t FEnd;
};

bool IsAlnum(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A token; AtEnd (when given) tells whether the data ended inside it rather
// than after it.
AnsiString ReadToken(TPnmReader &R, bool *AtEnd = nullptr)
{
    uint8_t c = 0;
    do {
        if (!R.Get(c))
            return AnsiString();
    } while (!IsAlnum(c) && c != '#');
    AnsiString t;
    if (c == '#') {
        while (R.Get(c) && c != '\r' && c != '\n')
            t += char(c);
        return "#" + Trim(t);
    }
    t += char(c);
    bool more;
    while ((more = R.Get(c)) && IsAlnum(c))
        t += char(c);
    if (AtEnd)
        *AtEnd = !more;
    return t;
}

// A token's number; -1 when it is not one (or does not fit an int).
int64_t TokenNumber(const AnsiString &T)
{
    if (T.empty() || T.size() > 10)
        return -1;
    int64_t v = 0;
    for (char c : T) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v > INT_MAX ? -1 : v;
}

// The next token that is not a comment.
AnsiString ReadValueToken(TPnmReader &R, bool *AtEnd = nullptr)
{
    AnsiString t;
    do
        t = ReadToken(R, AtEnd);
    while (!t.empty() && t[0] == '#');
    return t;
}

struct TPnmHeader {
    int Magic = 0; // 1..6, 0 unknown
    int64_t Width = -1, Height = -1, Max = -1;
};

// Reads the header tokens; comments go to Comments when given.
TPnmHeader ReadHeader(TPnmReader &R, TStringList *Comments, int MaxTokens)
{
    TPnmHeader H;
    bool haveMagic = false;
    int fields = 0; // width, height, maximum read
    for (int n = 0; n < MaxTokens; ++n) {
        const AnsiString t = ReadToken(R);
        if (t.empty())
            break;
        if (t[0] == '#') {
            if (Comments)
                Comments->Add(t.substr(1));
            continue;
        }
        if (!haveMagic) {
            haveMagic = true;
            if (t.size() == 2 && t[0] == 'P' && t[1] >= '1' && t[1] <= '6')
                H.Magic = t[1] - '0';
            if (H.Magic == 0)
                break;
            if (H.Magic == 1 || H.Magic == 4)
                H.Max = 1;
            continue;
        }
        const int64_t v = TokenNumber(t);
        if (fields < 2 && v == 0)
            continue;
        if (fields == 0)
            H.Width = v;
        else if (fields == 1)
            H.Height = v;
        else
            H.Max = v;
        ++fields;
        if (fields == 3 || (fields == 2 && (H.Magic == 1 || H.Magic == 4)))
            break;
    }
    return H;
}

// An 8-bit or 16-bit sample brought to 8 bits: scaled to the full range
// when the maximum is below the sample size; 16-bit values keep their high byte.
uint8_t To8(uint32_t V, uint32_t Max)
{
    if (Max < 256)
        return uint8_t(Max == 255 ? V : std::min<uint32_t>(255, V * 255 / Max));
    if (Max != 65535)
        V = std::min<uint32_t>(65535, uint32_t(uint64_t(V) * 65535 / Max));
    return uint8_t(V >> 8);
}

uint16_t To16(uint32_t V, uint32_t Max)
{
    return uint16_t(Max == 65535 ? V : std::min<uint64_t>(65535, uint64_t(V) * 65535 / Max));
}

void RowDone(TCodecProgress &Progress)
{
    ++Progress.Val;
    Progress.Report(int(Progress.Val * Progress.Per));
}

class TWriter {
public:
    TWriter(TStream &S, TCodecProgress &P) : FStream(S), FProgress(P) {}
    void Put(const void *Data, int64_t Count)
    {
        if (FStream.Write(Data, Count) < Count)
            FProgress.Abort();
    }
    void Put(const AnsiString &Text) { Put(Text.data(), int64_t(Text.size())); }

private:
    TStream &FStream;
    TCodecProgress &FProgress;
};

} // namespace

void PnmReadToken(TStream &Stream, AnsiString &Token)
{
    TPnmReader R(Stream, 64);
    Token = ReadToken(R);
}

bool PnmProbeStream(TStream &Stream)
{
    const int64_t at = Stream.GetPosition();
    TPnmHeader H;
    {
        TPnmReader R(Stream, 512);
        H = ReadHeader(R, nullptr, 501);
    }
    Stream.SetPosition(at);
    return H.Magic != 0 && H.Width > 0 && H.Height > 0;
}

void PnmDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                     TCodecProgress &Progress)
{
    Params.PnmComments.Clear();
    TPnmReader R(Stream);
    const TPnmHeader H = ReadHeader(R, &Params.PnmComments, INT_MAX);
    if (H.Magic == 0 || H.Width <= 0 || H.Height <= 0 || H.Max <= 0 || H.Max > 65535) {
        Progress.Abort();
        return;
    }
    const int w = int(H.Width), h = int(H.Height);
    const uint32_t maxv = uint32_t(H.Max);
    Params.PnmPlain = H.Magic <= 3;
    Params.ColorMap.clear();
    Params.Width = Params.OriginalWidth = w;
    Params.Height = Params.OriginalHeight = h;
    Params.SetUnstatedDpi();
    Progress.Per = 100.0 / h;
    Progress.Val = 0;

    const bool wide = maxv > 255;
    // Plain (P2, P3) and raw (P5, P6) maps are held alike.
    const bool native48 = (H.Magic == 3 || H.Magic == 6) && wide && Params.NativePixelFormat;
    const bool nativeGrey = (H.Magic == 2 || H.Magic == 5) && Params.NativePixelFormat;
    switch (H.Magic) {
    case 1:
    case 4:
        Params.BitsPerSample = 1, Params.SamplesPerPixel = 1;
        break;
    case 2:
    case 5:
        Params.BitsPerSample = wide ? 16 : 8, Params.SamplesPerPixel = 1;
        break;
    default:
        Params.BitsPerSample = wide ? 16 : 8, Params.SamplesPerPixel = 3;
        break;
    }
    if (ParamsOnly)
        return;
    const TPxPixelFormat fmt = (H.Magic == 1 || H.Magic == 4) ? px1g
                               : native48                     ? px48RGB
                               : nativeGrey                   ? (wide ? px16g : px8g)
                                                              : px24RGB;
    // Short data leaves the rest of the picture blank, but a header may not
    // ask for far more than the file can fill: at most 64 times the bytes
    // left (a download cut to a 64th still shows), plus 1 MB for small ones.
    const int64_t Left = std::max<int64_t>(0, Stream.GetSize() - R.Position());
    const int64_t PixelBytes = fmt == px1g ? (int64_t(w) + 7) / 8 * h : int64_t(w) * h * (PxBitsPerPixel(fmt) / 8);
    if (PixelBytes > 64 * Left + (int64_t(1) << 20)) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    // Every return below before the last row: the data ended first.
    auto Short = [&Params] { Params.DataIncomplete = true; };
    if (!PxAllocateOrAbort(Bitmap, w, h, fmt, Progress))
        return;

    if (H.Magic == 1) {
        for (int y = 0; y < h; ++y) {
            uint8_t *row = Bitmap.ScanLine(y);
            for (int x = 0; x < w;) {
                uint8_t c;
                if (!R.Get(c))
                    return Short();
                if (c == '#') {
                    while (R.Get(c) && c != '\r' && c != '\n') {
                    }
                } else if (c == '0' || c == '1') {
                    PxSetBit(row, x, c == '0');
                    ++x;
                }
            }
            RowDone(Progress);
            if (Progress.Aborted())
                return;
        }
        return;
    }
    if (H.Magic == 2 || H.Magic == 3) {
        const int spp = H.Magic == 2 ? 1 : 3;
        for (int y = 0; y < h; ++y) {
            uint8_t *row = Bitmap.ScanLine(y);
            auto *row16 = reinterpret_cast<uint16_t *>(row);
            for (int x = 0; x < w; ++x) {
                uint32_t v[3];
                for (int c = 0; c < spp; ++c) {
                    bool atEnd = false;
                    const AnsiString t = ReadValueToken(R, &atEnd);
                    if (t.empty())
                        return Short();
                    // A number the data ends inside may be cut: "25" of "255".
                    if (atEnd)
                        Short();
                    v[c] = uint32_t(std::clamp<int64_t>(TokenNumber(t), 0, maxv));
                }
                if (native48)
                    for (int c = 0; c < 3; ++c)
                        row16[x * 3 + c] = To16(v[c], maxv);
                else if (nativeGrey && wide)
                    row16[x] = To16(v[0], maxv);
                else if (nativeGrey)
                    row[x] = To8(v[0], maxv);
                else if (spp == 1)
                    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = To8(v[0], maxv);
                else
                    row[x * 3] = To8(v[2], maxv), row[x * 3 + 1] = To8(v[1], maxv), row[x * 3 + 2] = To8(v[0], maxv);
            }
            RowDone(Progress);
            if (Progress.Aborted())
                return;
        }
        return;
    }
    if (H.Magic == 4) {
        const int bytes = (w + 7) / 8;
        for (int y = 0; y < h; ++y) {
            uint8_t *row = Bitmap.ScanLine(y);
            const bool whole = R.Read(row, bytes) == bytes;
            PxInvertBytes(row, bytes);
            if (!whole)
                return Short();
            RowDone(Progress);
            if (Progress.Aborted())
                return;
        }
        return;
    }
    // P5 and P6: one or two bytes a sample (big-endian).
    const int spp = H.Magic == 5 ? 1 : 3;
    const int sampleBytes = wide ? 2 : 1;
    std::vector<uint8_t> in(size_t(w) * spp * sampleBytes);
    for (int y = 0; y < h; ++y) {
        const int64_t got = R.Read(in.data(), int64_t(in.size()));
        const int pixels = int(got / (spp * sampleBytes));
        uint8_t *row = Bitmap.ScanLine(y);
        for (int x = 0; x < pixels; ++x) {
            uint32_t v[3];
            for (int c = 0; c < spp; ++c) {
                const uint8_t *p = in.data() + (size_t(x) * spp + c) * sampleBytes;
                v[c] = wide ? uint32_t((p[0] << 8) | p[1]) : p[0];
                v[c] = std::min(v[c], maxv);
            }
            if (native48) {
                auto *o = reinterpret_cast<uint16_t *>(row) + x * 3;
                o[0] = To16(v[0], maxv), o[1] = To16(v[1], maxv), o[2] = To16(v[2], maxv);
            } else if (nativeGrey && wide) {
                reinterpret_cast<uint16_t *>(row)[x] = To16(v[0], maxv);
            } else if (nativeGrey) {
                row[x] = To8(v[0], maxv);
            } else if (spp == 1) {
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = To8(v[0], maxv);
            } else {
                row[x * 3] = To8(v[2], maxv), row[x * 3 + 1] = To8(v[1], maxv), row[x * 3 + 2] = To8(v[0], maxv);
            }
        }
        if (got < int64_t(in.size()))
            return Short();
        RowDone(Progress);
        if (Progress.Aborted())
            return;
    }
}

namespace {

// A row of raw samples (Bytes 1 or 2 each, big-endian; 0: W bits packed, 1
// black) as the plain form writes it: numbers apart, lines of at most 70 characters.
AnsiString PlainRow(const std::vector<uint8_t> &Raw, int Bytes, int W)
{
    AnsiString Text;
    size_t LineStart = 0;
    const auto Add = [&](unsigned V, bool Spaced) {
        const AnsiString N = std::to_string(V);
        if (Text.size() - LineStart + N.size() + 1 > 70) {
            Text += '\n';
            LineStart = Text.size();
        } else if (Spaced && Text.size() > LineStart) {
            Text += ' ';
        }
        Text += N;
    };
    if (Bytes == 0)
        for (int x = 0; x < W; ++x)
            Add((Raw[size_t(x / 8)] >> (7 - x % 8)) & 1, false);
    else
        for (size_t i = 0; i + size_t(Bytes) <= Raw.size(); i += size_t(Bytes))
            Add(Bytes == 2 ? unsigned(Raw[i] << 8 | Raw[i + 1]) : Raw[i], true);
    return Text + '\n';
}

} // namespace

void PnmEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    const TPxPixelFormat fmt = Bitmap.PixelFormat();
    const int bps = Params.BitsPerSample, spp = Params.SamplesPerPixel;
    enum { kP4, kP5, kP6x16From8, kP6x48, kP6x8, kP5x16 } kind;
    if ((bps == 1 && spp == 1) || fmt == px1g)
        kind = kP4;
    else if (fmt == px16g && bps != 8)
        kind = kP5x16;
    else if (fmt == px8g || fmt == px16g)
        kind = kP5;
    else if (bps == 8 && spp == 1 && (fmt == px24RGB || fmt == px48RGB))
        kind = kP5;
    else if (bps == 16 && spp == 3 && fmt == px24RGB)
        kind = kP6x16From8;
    else if (fmt == px48RGB)
        kind = kP6x48;
    else if (fmt == px24RGB)
        kind = kP6x8;
    else {
        Progress.Abort();
        return;
    }

    AnsiString comments;
    for (int i = 0; i < Params.PnmComments.Count(); ++i)
        comments += "\n# " + Params.PnmComments[i] + "\n";
    // Raw, or plain as the map was read.
    const bool plain = Params.PnmPlain;
    static const char *const Magic[] = {"P4 ", "P5 ", "P6 ", "P6 ", "P6 ", "P5 "};
    static const char *const PlainMagic[] = {"P1 ", "P2 ", "P3 ", "P3 ", "P3 ", "P2 "};
    static const char *const MaxPart[] = {"", " 255", " 65535", " 65535", " 255", " 65535"};
    TWriter Out(Stream, Progress);
    Out.Put(AnsiString(plain ? PlainMagic[kind] : Magic[kind]) + comments + std::to_string(w) + " " +
            std::to_string(h) + MaxPart[kind] + "\n");

    std::unique_ptr<TPxBitmap> Bilevel;
    const TPxBitmap *Src = &Bitmap;
    if (kind == kP4 && fmt != px1g) {
        Bilevel = std::make_unique<TPxBitmap>();
        Bilevel->AssignImage(Bitmap);
        Bilevel->SetPixelFormat(px1g);
        Src = Bilevel.get();
    }
    std::vector<uint8_t> line;
    Progress.Val = 0;
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        const uint8_t *row = Src->ScanLine(y);
        const auto *row16 = reinterpret_cast<const uint16_t *>(row);
        line.clear();
        switch (kind) {
        case kP4:
            line.assign(row, row + (w + 7) / 8);
            PxInvertBytes(line.data(), int64_t(line.size()));
            break;
        case kP5x16:
            for (int x = 0; x < w; ++x)
                line.push_back(uint8_t(row16[x] >> 8)), line.push_back(uint8_t(row16[x]));
            break;
        case kP5:
            for (int x = 0; x < w; ++x)
                line.push_back(fmt == px8g    ? row[x]
                               : fmt == px16g ? uint8_t(row16[x] >> 8)
                               : fmt == px48RGB
                                   ? uint8_t(PxRGBToGray(row16[x * 3] >> 8, row16[x * 3 + 1] >> 8, row16[x * 3 + 2] >> 8))
                                   : uint8_t(PxRGBToGray(row[x * 3 + 2], row[x * 3 + 1], row[x * 3])));
            break;
        case kP6x16From8:
            for (int x = 0; x < w; ++x)
                for (int c = 2; c >= 0; --c)
                    line.push_back(row[x * 3 + c]), line.push_back(row[x * 3 + c]); // v x 257, big-endian
            break;
        case kP6x48:
            for (int i = 0; i < w * 3; ++i)
                line.push_back(uint8_t(row16[i] >> 8)), line.push_back(uint8_t(row16[i]));
            break;
        case kP6x8:
            for (int x = 0; x < w; ++x)
                line.push_back(row[x * 3 + 2]), line.push_back(row[x * 3 + 1]), line.push_back(row[x * 3]);
            break;
        }
        if (plain)
            Out.Put(PlainRow(line, kind == kP4 ? 0 : kind == kP5 || kind == kP6x8 ? 1 : 2, w));
        else
            Out.Put(line.data(), int64_t(line.size()));
        ++Progress.Val;
        Progress.Report(int(Progress.Val * 100.0 / h));
    }
}

// ---- WBMP ----

bool ReadMultiByteInt(TStream &Stream, uint32_t &Value)
{
    uint64_t Result = 0;
    for (;;) {
        uint8_t Byte;
        if (Stream.Read(&Byte, 1) != 1)
            return false;
        Result = std::min<uint64_t>(Result * 128 + (Byte & 0x7F), 0xFFFFFFFFu);
        if ((Byte & 0x80) == 0)
            break;
    }
    Value = uint32_t(Result);
    return true;
}

void WriteMultiByteInt(TStream &Stream, uint32_t Value)
{
    uint8_t Groups[5];
    int Count = 0;
    do {
        Groups[Count++] = uint8_t(Value & 0x7F);
        Value >>= 7;
    } while (Value != 0);
    uint8_t Bytes[5];
    for (int I = 0; I < Count; ++I)
        Bytes[I] = uint8_t(Groups[Count - 1 - I] | (I < Count - 1 ? 0x80 : 0));
    Stream.WriteBuffer(Bytes, Count);
}

void WbmpDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                      TCodecProgress &Progress)
{
    uint32_t type = 0, fixed = 0, w = 0, h = 0;
    if (!ReadMultiByteInt(Stream, type) || !ReadMultiByteInt(Stream, fixed) || !ReadMultiByteInt(Stream, w) ||
        !ReadMultiByteInt(Stream, h) || type != 0 || fixed != 0 || w == 0 || h == 0 || w > uint32_t(INT_MAX) ||
        h > uint32_t(INT_MAX)) {
        Progress.Abort();
        return;
    }
    Params.BitsPerSample = 1, Params.SamplesPerPixel = 1;
    Params.Width = Params.OriginalWidth = int(w);
    Params.Height = Params.OriginalHeight = int(h);
    Params.SetUnstatedDpi();
    Params.ColorMap.clear();
    if (ParamsOnly)
        return;
    // A bit a pixel: a header claiming far more than the data holds is refused.
    const int64_t left = std::max<int64_t>(0, Stream.GetSize() - Stream.GetPosition());
    if (!PxDataCanFill(int64_t(w) * h, left * 8)) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    if (!PxAllocateOrAbort(Bitmap, int(w), int(h), px1g, Progress))
        return;
    const double factor = 100.0 / h;
    const int64_t bytes = (int64_t(w) + 7) / 8;
    for (int y = 0; y < int(h); ++y) {
        if (Stream.Read(Bitmap.ScanLine(y), bytes) < bytes) {
            Params.DataIncomplete = true; // the rows below are blank
            return;
        }
        Progress.Report(int(y * factor));
        if (Progress.Aborted())
            return;
    }
}

void WbmpEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &, TCodecProgress &Progress)
{
    if (Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    // Sizes are multi-byte integers: the whole picture is written, whatever its size.
    const int w = Bitmap.Width(), h = Bitmap.Height();
    TPxBitmap Copy;
    const TPxBitmap *Src = &Bitmap;
    if (Bitmap.PixelFormat() != px1g) {
        Copy.Allocate(w, h, px1g);
        Bitmap.CopyRectTo(Copy, 0, 0, 0, 0, w, h);
        Src = &Copy;
    }
    for (const uint32_t v : {0u, 0u, uint32_t(w), uint32_t(h)})
        WriteMultiByteInt(Stream, v);
    const int bytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        Stream.Write(Src->ScanLine(y), bytes);
        Progress.Report(int(y * 100.0 / h));
    }
}

void RegisterPnmCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcPnm;
    R.Read = [](TPxReadRequest &Q) -> int {
        PnmDecodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.ParamsOnly, Q.Progress);
        return 0;
    };
    R.Write = [](TPxWriteRequest &Q) { PnmEncodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.Progress); };
    R.WriteFormatsFile = PxFormats({px1g, px8g, px16g, px24RGB, px48RGB});
    R.WriteFormatsStream = PxFormats({px1g, px8g, px16g, px24RGB});
    PxRegisterCodec(R);
    PxRegisterProbe(TPxProbeSlot::Pnm, PnmProbeStream);

    TPxCodecRoutines W;
    W.FileType = fcWbmp;
    W.Read = [](TPxReadRequest &Q) -> int {
        WbmpDecodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.ParamsOnly, Q.Progress);
        return 0;
    };
    W.Write = [](TPxWriteRequest &Q) { WbmpEncodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.Progress); };
    PxRegisterCodec(W);
}

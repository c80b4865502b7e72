#include "codecs/psdcodec.h"
#include "codecs/pxlayerfile.h"

#include "codecs/exifblock.h"
#include "codecs/jpegcodec.h"
#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "processing/imageproc/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <zlib.h>

namespace {

// Raised inside the reader for data that is truncated or impossible; the
// decoder turns it into the abort flag.
struct EPsdData {};

constexpr int MaxDocumentSide = 30000; // what a version 1 document can hold

class TReader {
public:
    explicit TReader(TStream &Stream) : S(Stream), Size(Stream.GetSize()) {}
    int64_t Pos() { return S.GetPosition(); }
    int64_t Left() { return Size - Pos(); }
    // Set when the file ended before what it announced.
    bool HitEnd = false;
    [[noreturn]] void Ended()
    {
        HitEnd = true;
        throw EPsdData();
    }
    void Seek(int64_t Position)
    {
        if (Position < 0)
            throw EPsdData();
        if (Position > Size)
            Ended();
        S.SetPosition(Position);
    }
    void Skip(int64_t Count) { Seek(Pos() + Count); }
    void Read(void *Buffer, int64_t Count)
    {
        if (Count < 0)
            throw EPsdData();
        if (Count > Left() || S.Read(Buffer, Count) != Count)
            Ended();
    }
    std::vector<uint8_t> Bytes(int64_t Count)
    {
        if (Count < 0)
            throw EPsdData();
        if (Count > Left())
            Ended();
        std::vector<uint8_t> b(static_cast<size_t>(Count));
        Read(b.data(), Count);
        return b;
    }
    uint8_t U8()
    {
        uint8_t b;
        Read(&b, 1);
        return b;
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Read(b, 2);
        return uint16_t(b[0] << 8 | b[1]);
    }
    uint32_t U32()
    {
        uint8_t b[4];
        Read(b, 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    int32_t I32() { return int32_t(U32()); }

    TStream &S;
    const int64_t Size;
};

struct TPsdHeader {
    int Channels = 0;
    int Height = 0;
    int Width = 0;
    int Depth = 0;
    int Mode = 0;
};

bool ParseHeader(const uint8_t *h, TPsdHeader &H)
{
    if (std::memcmp(h, "8BPS", 4) != 0 || PxGetBE16(h + 4) != 1)
        return false;
    H.Channels = PxGetBE16(h + 12);
    const uint32_t Height = PxGetBE32(h + 14), Width = PxGetBE32(h + 18);
    H.Depth = PxGetBE16(h + 22);
    H.Mode = PxGetBE16(h + 24);
    if (H.Channels < 1 || H.Channels > 24 || H.Depth < 1 || H.Depth > 16 || H.Mode > 9)
        return false;
    if (Height > uint32_t(INT32_MAX) || Width > uint32_t(INT32_MAX))
        return false;
    H.Height = int(Height);
    H.Width = int(Width);
    return true;
}

// The pixel format that holds a mode and depth, ienull when not decoded.
TPxPixelFormat FormatFor(int Mode, int Depth)
{
    if (Depth == 1)
        return Mode == 0 ? px1g : ienull;
    if (Depth != 8 && Depth != 16)
        return ienull;
    switch (Mode) {
    case 1:
    case 8:
        return Depth == 8 ? px8g : px16g;
    case 2:
        return Depth == 8 ? px8p : ienull;
    case 3:
        return Depth == 8 ? px24RGB : px48RGB;
    case 4:
        return pxCMYK;
    case 9:
        return pxCIELab;
    default:
        return ienull;
    }
}

int ColourChannels(int Mode)
{
    switch (Mode) {
    case 3:
    case 9:
        return 3;
    case 4:
        return 4;
    default:
        return 1;
    }
}

size_t RowBytes(int Width, int Depth)
{
    return size_t((int64_t(Width) * Depth + 7) / 8);
}

// The least data a channel of Width x Height pixels takes: its kind, then
// raw rows or the row counts and rows packed as runs of 128; deflated
// (Zipped) at most about 1032 bytes come of each one stored.
int64_t MinChannelBytes(int64_t Width, int64_t Height, int Depth, bool Zipped = false)
{
    const int64_t Bytes = (Width * Depth + 7) / 8;
    if (Zipped)
        return 2 + (Height * Bytes + 1031) / 1032;
    return 2 + Height * std::min(Bytes, 2 + 2 * ((Bytes + 127) / 128));
}

void CheckPixels(int64_t Width, int64_t Height)
{
    if (Width < 0 || Height < 0 || Width > INT32_MAX || Height > INT32_MAX || Width * Height > PxMaxPixelCount)
        throw EPsdData();
}

// The one plain layer (at the origin, shown, opaque) whose colours stand for
// the merged picture's: the same size and, once both are converted as the
// read converts them, the same pixel format. None otherwise.
const TPxLayer *CoveringLayer(const TPxBitmap &Merged, const TPxLayerList *Layers, bool NativePixelFormat)
{
    if (!Layers || Layers->size() != 1)
        return nullptr;
    const TPxLayer &L = *Layers->front();
    const auto Shown = [NativePixelFormat](TPxPixelFormat f) {
        return NativePixelFormat || f == px1g ? f : px24RGB;
    };
    if (L.PosX == 0 && L.PosY == 0 && L.Visible && L.Transparency == 255 && !L.IsMask &&
        L.Bitmap.Width() == Merged.Width() && L.Bitmap.Height() == Merged.Height() &&
        Shown(L.Bitmap.PixelFormat()) == Shown(Merged.PixelFormat()))
        return &L;
    return nullptr;
}

// Whether a grey or RGB merged picture can be its colours blended over white
// by its alpha: no sample lies below the white such a blend leaves (a level
// for rounding, a whole 8-bit step for 16-bit samples, whose alpha is kept
// at 8 bits). Writers that store the colours as they are leave darker ones.
bool MattedOverWhite(TPxBitmap &B)
{
    const TPxPixelFormat f = B.PixelFormat();
    if ((f != px8g && f != px16g && f != px24RGB && f != px48RGB) || !B.HasAlphaChannel())
        return false;
    const TPxBitmap &A = B.AlphaChannel();
    const int Samples = f == px24RGB || f == px48RGB ? 3 : 1;
    const bool Wide = f == px16g || f == px48RGB;
    const int64_t Max = Wide ? 65535 : 255, Slack = Wide ? 258 : 1;
    for (int y = 0; y < B.Height(); ++y) {
        const uint8_t *Row = B.ScanLine(y);
        const uint8_t *Alpha = A.ScanLine(y);
        for (int x = 0; x < B.Width(); ++x) {
            const int a = Alpha[x];
            if (a == 255)
                continue;
            const int64_t Floor = Max * (255 - a) / 255 - Slack;
            for (int c = 0; c < Samples; ++c) {
                const size_t i = size_t(x) * Samples + c;
                if ((Wide ? reinterpret_cast<const uint16_t *>(Row)[i] : Row[i]) < Floor)
                    return false;
            }
        }
    }
    return true;
}

// A grey or RGB merged picture whose transparency the layer count declares
// is stored blended over white: the colours are taken back from that blend.
void UnblendOverWhite(TPxBitmap &B)
{
    const TPxBitmap &A = B.AlphaChannel();
    const TPxPixelFormat f = B.PixelFormat();
    const int Samples = f == px24RGB || f == px48RGB ? 3 : 1;
    const bool Wide = f == px16g || f == px48RGB;
    const int64_t Max = Wide ? 65535 : 255;
    if (f != px8g && f != px16g && f != px24RGB && f != px48RGB)
        return;
    for (int y = 0; y < B.Height(); ++y) {
        uint8_t *Row = B.ScanLine(y);
        const uint8_t *Alpha = A.ScanLine(y);
        for (int x = 0; x < B.Width(); ++x) {
            const int a = Alpha[x];
            if (a == 0 || a == 255)
                continue;
            for (int c = 0; c < Samples; ++c) {
                const size_t i = size_t(x) * Samples + c;
                const int64_t v = Wide ? reinterpret_cast<uint16_t *>(Row)[i] : Row[i];
                const int64_t r = std::clamp<int64_t>((v * 255 - Max * (255 - a) + a / 2) / a, 0, Max);
                if (Wide)
                    reinterpret_cast<uint16_t *>(Row)[i] = uint16_t(r);
                else
                    Row[i] = uint8_t(r);
            }
        }
    }
}

// How a merged picture holds its partly transparent colours, told by a
// layer of the file: where that layer alone makes the picture (no other
// shown layer reaches the pixel, the alphas agree), the merged colour is the
// layer's as it is, or the layer's blended over white. 1 blended, 0 as they
// are, -1 when no pixel tells them apart.
struct TLayerRect {
    int64_t Left, Top, Right, Bottom;
    bool Holds(int64_t X, int64_t Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
};

int MergedBlendedByLayer(TPxBitmap &Merged, TPxLayer &Layer, const std::vector<TLayerRect> &Others)
{
    if (!Merged.HasAlphaChannel() || !Layer.Bitmap.HasAlphaChannel())
        return -1;
    const TPxBitmap &MA = Merged.AlphaChannel();
    const TPxBitmap &LA = Layer.Bitmap.AlphaChannel();
    int Blended = 0, Plain = 0;
    for (int y = 0; y < Layer.Bitmap.Height(); ++y) {
        const int64_t My = int64_t(Layer.PosY) + y;
        if (My < 0 || My >= Merged.Height())
            continue;
        for (int x = 0; x < Layer.Bitmap.Width(); ++x) {
            const int64_t Mx = int64_t(Layer.PosX) + x;
            const int a = LA.ScanLine(y)[x];
            if (Mx < 0 || Mx >= Merged.Width() || a == 0 || a == 255 ||
                std::abs(a - MA.ScanLine(int(My))[Mx]) > 1)
                continue;
            if (std::any_of(Others.begin(), Others.end(), [&](const TLayerRect &O) { return O.Holds(Mx, My); }))
                continue;
            const TPxRGB L = Layer.Bitmap.GetPixelRGB(x, y), M = Merged.GetPixelRGB(int(Mx), int(My));
            const uint8_t Ls[3] = {L.r, L.g, L.b}, Ms[3] = {M.r, M.g, M.b};
            for (int c = 0; c < 3; ++c) {
                const int Over = (Ls[c] * a + 255 * (255 - a) + 127) / 255;
                if (std::abs(Over - Ls[c]) <= 3)
                    continue; // both ways give the same colour here
                if (std::abs(Ms[c] - Over) <= 1)
                    ++Blended;
                else if (std::abs(Ms[c] - Ls[c]) <= 1)
                    ++Plain;
            }
        }
    }
    if (Blended == Plain)
        return -1;
    return Blended > Plain ? 1 : 0;
}

// Places one decoded channel row into the bitmap. Channel -1 (or the channel
// after the colour channels) is the alpha channel; others outside the mode's
// colour channels are ignored.
void PutRow(TPxBitmap &B, int Mode, int Depth, int Channel, int y, const uint8_t *Row)
{
    const int w = B.Width();
    const TPxPixelFormat f = B.PixelFormat();
    const int nc = ColourChannels(Mode);
    if (f == px1g) {
        if (Channel == 0) {
            uint8_t *d = B.ScanLine(y);
            for (size_t i = 0; i < RowBytes(w, 1); ++i)
                d[i] = uint8_t(~Row[i]);
        }
        return;
    }
    const bool Wide = Depth == 16;
    if (Channel == -1 || (Channel == nc && Mode != 2)) {
        TPxBitmap &A = B.AlphaChannel();
        A.Full = false;
        uint8_t *d = A.ScanLine(y);
        for (int x = 0; x < w; ++x)
            d[x] = Wide ? Row[2 * x] : Row[x];
        return;
    }
    if (Channel < 0 || Channel >= nc)
        return;
    uint8_t *d = B.ScanLine(y);
    switch (f) {
    case px8g:
    case px8p:
        // 16-bit rows (the user masks of a 16-bit document) keep their high bytes.
        if (Wide)
            for (int x = 0; x < w; ++x)
                d[x] = Row[2 * x];
        else
            std::memcpy(d, Row, size_t(w));
        break;
    case px16g: {
        auto *p = reinterpret_cast<uint16_t *>(d);
        for (int x = 0; x < w; ++x)
            p[x] = PxGetBE16(Row + 2 * x);
        break;
    }
    case px24RGB:
        for (int x = 0; x < w; ++x)
            d[3 * x + 2 - Channel] = Row[x];
        break;
    case px48RGB: {
        auto *p = reinterpret_cast<uint16_t *>(d);
        for (int x = 0; x < w; ++x)
            p[3 * x + Channel] = PxGetBE16(Row + 2 * x);
        break;
    }
    case pxCMYK:
        // Both keep 255 - ink.
        for (int x = 0; x < w; ++x)
            d[4 * x + Channel] = Wide ? Row[2 * x] : Row[x];
        break;
    case pxCIELab:
        // Both keep a and b with 128 added.
        for (int x = 0; x < w; ++x)
            d[3 * x + Channel] = Wide ? Row[2 * x] : Row[x];
        break;
    default:
        break;
    }
}

// Reads the rows of one channel: raw (Kind 0) or packed with the byte counts
// given (Kind 1). Put receives each row.
void ReadChannelRows(TReader &R, int Kind, const uint16_t *Counts, int Height, size_t Bytes,
                     const std::function<void(int, const uint8_t *)> &Put)
{
    std::vector<uint8_t> Row(Bytes), Packed;
    for (int y = 0; y < Height; ++y) {
        if (Kind == 0) {
            R.Read(Row.data(), int64_t(Bytes));
        } else {
            Packed.resize(Counts[y]);
            R.Read(Packed.data(), int64_t(Packed.size()));
            std::fill(Row.begin(), Row.end(), 0);
            PsdUnpackRow(Packed.data(), Packed.size(), Row.data(), Bytes);
        }
        Put(y, Row.data());
    }
}

// Deflated rows (kind 2), with each row's samples stored as differences
// from the one before (kind 3): at most Height rows of Bytes, the rows a
// damaged stream does not fill left 0 (as damaged packed rows are).
std::vector<uint8_t> InflateRows(const std::vector<uint8_t> &In, int Kind, int Height, size_t Bytes, int Depth)
{
    std::vector<uint8_t> Out(size_t(Height) * Bytes);
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK)
        throw EPsdData();
    Z.next_in = const_cast<Bytef *>(In.data());
    Z.next_out = Out.data();
    // zlib counts in 32 bits: both sides are fed in slices.
    size_t InLeft = In.size(), OutLeft = Out.size();
    int Result = Z_OK;
    while (Result == Z_OK) {
        const uInt InSlice = uInt(std::min<size_t>(InLeft, 1u << 30));
        const uInt OutSlice = uInt(std::min<size_t>(OutLeft, 1u << 30));
        Z.avail_in = InSlice;
        Z.avail_out = OutSlice;
        Result = inflate(&Z, Z_NO_FLUSH);
        InLeft -= InSlice - Z.avail_in;
        OutLeft -= OutSlice - Z.avail_out;
        if (Result == Z_BUF_ERROR && (InLeft == 0 || OutLeft == 0))
            break;
    }
    inflateEnd(&Z);
    if (Kind == 3) {
        for (int y = 0; y < Height; ++y) {
            uint8_t *Row = Out.data() + size_t(y) * Bytes;
            if (Depth == 16) {
                for (size_t x = 2; x + 1 < Bytes; x += 2) {
                    const unsigned v = unsigned(Row[x] << 8 | Row[x + 1]) + unsigned(Row[x - 2] << 8 | Row[x - 1]);
                    Row[x] = uint8_t(v >> 8);
                    Row[x + 1] = uint8_t(v);
                }
            } else if (Depth == 8) {
                for (size_t x = 1; x < Bytes; ++x)
                    Row[x] = uint8_t(Row[x] + Row[x - 1]);
            }
        }
    }
    return Out;
}

std::vector<uint16_t> ReadCounts(TReader &R, int64_t Count)
{
    if (Count < 0)
        throw EPsdData();
    if (Count * 2 > R.Left())
        R.Ended();
    std::vector<uint16_t> c(static_cast<size_t>(Count));
    for (auto &v : c)
        v = R.U16();
    return c;
}

struct TLayerRecord {
    int64_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    std::vector<std::pair<int, uint32_t>> Channels; // id, data length
    int Opacity = 255;
    int Clipping = 0;
    int Flags = 0;
    bool Normal = false; // blend mode "norm"
    bool HasMask = false;
    int64_t MaskTop = 0, MaskLeft = 0, MaskBottom = 0, MaskRight = 0;
    AnsiString Name;
};

TLayerRecord ReadLayerRecord(TReader &R, int64_t End)
{
    TLayerRecord L;
    L.Top = R.I32();
    L.Left = R.I32();
    L.Bottom = R.I32();
    L.Right = R.I32();
    const int n = R.U16();
    if (n > 56)
        throw EPsdData();
    for (int i = 0; i < n; ++i) {
        const int Id = int16_t(R.U16());
        L.Channels.emplace_back(Id, R.U32());
    }
    R.Skip(4); // blend-mode signature
    const std::vector<uint8_t> Key = R.Bytes(4);
    // ImageMagick writes the key of later layers byte-reversed.
    L.Normal = Key.size() == 4 && (std::memcmp(Key.data(), "norm", 4) == 0 || std::memcmp(Key.data(), "mron", 4) == 0);
    L.Opacity = R.U8();
    L.Clipping = R.U8();
    L.Flags = R.U8();
    R.U8();
    const int64_t ExtraLength = R.U32();
    const int64_t ExtraEnd = R.Pos() + ExtraLength;
    if (ExtraEnd > End)
        throw EPsdData();
    if (ExtraLength >= 4) {
        const int64_t MaskLength = R.U32();
        const int64_t MaskEnd = R.Pos() + MaskLength;
        if (MaskEnd > ExtraEnd)
            throw EPsdData();
        if (MaskLength >= 18) {
            L.HasMask = true;
            L.MaskTop = R.I32();
            L.MaskLeft = R.I32();
            L.MaskBottom = R.I32();
            L.MaskRight = R.I32();
            R.U8(); // default colour
            R.U8(); // flags
        }
        R.Seek(MaskEnd);
        if (ExtraEnd - R.Pos() >= 4) {
            const int64_t Ranges = R.U32();
            if (R.Pos() + Ranges > ExtraEnd)
                throw EPsdData();
            R.Skip(Ranges);
        }
        if (R.Pos() < ExtraEnd) {
            const int64_t NameLength = std::min<int64_t>(R.U8(), ExtraEnd - R.Pos());
            const std::vector<uint8_t> b = R.Bytes(NameLength);
            L.Name.assign(b.begin(), b.end());
        }
    }
    // Padding and additional layer information are not used.
    R.Seek(ExtraEnd);
    return L;
}

// The kind of the channel data at the reader's position (0 raw, 1 packed,
// 2 deflated, 3 deflated differences), -1 when too short to say. The
// position is left where it was.
int PeekChannelKind(TReader &R, uint32_t Length)
{
    if (Length < 2)
        return -1;
    const int64_t Start = R.Pos();
    const int Kind = R.U16();
    R.Seek(Start);
    return Kind;
}

bool ChannelKindDecodable(TReader &R, uint32_t Length)
{
    const int Kind = PeekChannelKind(R, Length);
    return Kind >= -1 && Kind <= 3;
}

// Whether the longest colour or transparency channel of the layer whose
// channel data starts at the reader's position is deflated.
bool LongestChannelZipped(TReader &R, const TLayerRecord &Rec)
{
    const int64_t Start = R.Pos();
    uint32_t Longest = 0;
    int Kind = -1;
    for (const auto &[Id, Length] : Rec.Channels) {
        if (Id != -2 && Length >= Longest) {
            Longest = Length;
            Kind = PeekChannelKind(R, Length);
        }
        R.Skip(Length);
    }
    R.Seek(Start);
    return Kind == 2 || Kind == 3;
}

// Whether the colour and transparency channels of the layer whose channel
// data starts at the reader's position can all be decoded.
bool LayerKindsDecodable(TReader &R, const TLayerRecord &Rec)
{
    const int64_t Start = R.Pos();
    bool Ok = true;
    for (const auto &[Id, Length] : Rec.Channels) {
        Ok = Ok && (Id == -2 || ChannelKindDecodable(R, Length));
        R.Skip(Length);
    }
    R.Seek(Start);
    return Ok;
}

// Decodes one layer channel at the reader's position into the bitmap.
void ReadLayerChannel(TReader &R, TPxBitmap &B, int Mode, int Depth, int Channel, uint32_t Length)
{
    const int64_t Start = R.Pos();
    const int64_t End = Start + Length;
    if (End > R.Size)
        throw EPsdData();
    if (Length >= 2 && !B.IsEmpty() && B.PixelFormat() != ienull) {
        const int Kind = R.U16();
        const int h = B.Height();
        const size_t Bytes = RowBytes(B.Width(), Depth);
        std::vector<uint16_t> Counts;
        if (Kind == 1)
            Counts = ReadCounts(R, h);
        if (Kind == 0 || Kind == 1)
            ReadChannelRows(R, Kind, Counts.data(), h, Bytes,
                            [&](int y, const uint8_t *Row) { PutRow(B, Mode, Depth, Channel, y, Row); });
        if (Kind == 2 || Kind == 3) {
            const std::vector<uint8_t> Rows = InflateRows(R.Bytes(End - R.Pos()), Kind, h, Bytes, Depth);
            for (int y = 0; y < h; ++y)
                PutRow(B, Mode, Depth, Channel, y, Rows.data() + size_t(y) * Bytes);
        }
    }
    // Channels the reader does not decode are skipped by their length.
    R.Seek(End);
}

void ReadResources(TReader &R, int64_t DocStart, TIOParamsVals &Params, int &TransparentIndex,
                   std::unique_ptr<TPxBitmap> &Thumbnail)
{
    const int64_t Length = R.U32();
    const int64_t End = R.Pos() + Length;
    if (End > R.Size)
        R.Ended();
    while (R.Pos() < End) {
        if ((R.Pos() - DocStart) & 1)
            R.Skip(1);
        if (End - R.Pos() < 12)
            break;
        char Sig[4];
        R.Read(Sig, 4);
        if (std::memcmp(Sig, "8BIM", 4) != 0)
            break;
        const int Id = R.U16();
        const int NameLength = R.U8();
        R.Skip(NameLength + ((NameLength + 1) & 1)); // name padded to an even total
        const int64_t Size = R.U32();
        if (Size < 1 || Size > R.Size || R.Pos() + Size > End)
            break;
        const std::vector<uint8_t> d = R.Bytes(Size);
        switch (Id) {
        case 1005:
            if (d.size() >= 16) {
                Params.SetDpiX(int(PxGetBE32(d.data()) >> 16));
                Params.SetDpiY(int(PxGetBE32(d.data() + 8) >> 16));
            }
            break;
        case 1028:
            Params.IptcInfo.LoadFromStandardBuffer(d.data(), d.size());
            break;
        case 1036:
            if (d.size() > 28) {
                TCustomMemoryStream Jpeg(d.data() + 28, int64_t(d.size()) - 28);
                TIOParamsVals Scratch;
                std::atomic<bool> Failed{false};
                TCodecProgress P;
                P.Aborting = &Failed;
                auto Thumb = std::make_unique<TPxBitmap>();
                JpegDecodeStream(Jpeg, nullptr, *Thumb, false, -1, false, false, false, false, false, false, P,
                                 Scratch);
                if (!Failed && !Thumb->IsEmpty()) {
                    auto Copy = std::make_unique<TPxBitmap>();
                    Copy->Assign(*Thumb);
                    Params.SetExifThumbnail(std::move(Copy));
                    Thumbnail = std::move(Thumb);
                }
            }
            break;
        case 1039:
            Params.GetInputIccProfile().LoadFromMemory(d.data(), int64_t(d.size()));
            break;
        case 1047:
            if (d.size() >= 2)
                TransparentIndex = PxGetBE16(d.data());
            break;
        case 1058:
            ExifStreamLoad(d.data(), int64_t(d.size()), Params);
            break;
        case 1060:
            Params.XmpInfo.assign(d.begin(), d.end());
            break;
        default:
            break;
        }
    }
    R.Seek(End);
}

void ReportPercent(TCodecProgress &Progress, int Percent)
{
    Progress.Val = Percent;
    Progress.Report(Percent);
}

void Decode(TReader &R, TPxBitmap *Bitmap, TIOParamsVals &Params, TPxLayerList *Layers, bool LoadLayers,
            TCodecProgress &Progress)
{
    const int64_t DocStart = R.Pos();
    bool Unblended = false;
    bool AlphaDeclared = false; // the merged picture's transparency, by the layer count
    const TPxLayer *Cover = nullptr;
    // A layer that tells how the merged picture holds its colours, and the
    // places of the other shown layers.
    TPxLayerList Witnesses;
    TPxLayer *Witness = nullptr;
    std::vector<TLayerRect> WitnessOthers;
    uint8_t h[26];
    TPsdHeader H;
    // A document without pixels has nothing to read (and its row buffers
    // would still be sized by the other side).
    if (R.Left() < 26 || (R.Read(h, 26), !ParseHeader(h, H)) || H.Width == 0 || H.Height == 0) {
        Progress.Abort();
        return;
    }
    Params.Width = Params.OriginalWidth = H.Width;
    Params.Height = Params.OriginalHeight = H.Height;
    Params.BitsPerSample = H.Depth;
    Params.SamplesPerPixel = H.Channels;
    Params.SetDpiX(96);
    Params.SetDpiY(96);

    std::vector<TPxRGB> Palette;
    {
        const int64_t Length = R.U32();
        if (Length == 768) {
            const std::vector<uint8_t> p = R.Bytes(768);
            Palette.resize(256);
            for (int i = 0; i < 256; ++i)
                Palette[size_t(i)] = TPxRGB{p[size_t(512 + i)], p[size_t(256 + i)], p[size_t(i)]};
        } else {
            R.Skip(Length);
        }
    }
    int TransparentIndex = -1;
    std::unique_ptr<TPxBitmap> Thumbnail;
    ReadResources(R, DocStart, Params, TransparentIndex, Thumbnail);

    bool ThumbTaken = false;
    if (Thumbnail && Params.PreviewOnly && Bitmap) {
        Bitmap->Assign(*Thumbnail);
        LoadLayers = false;
        ThumbTaken = true;
    }
    const bool Decodable = FormatFor(H.Mode, H.Depth) != ienull;

    // Layer and mask information.
    const int64_t SectionLength = R.U32();
    const int64_t SectionEnd = R.Pos() + SectionLength;
    if (SectionEnd > R.Size)
        R.Ended();
    if (SectionLength >= 4) {
        const int64_t InfoLength = R.U32();
        const int64_t InfoEnd = R.Pos() + InfoLength;
        if (InfoEnd > SectionEnd)
            throw EPsdData();
        if (InfoLength >= 2) {
            // A negative count says the merged picture's first extra channel
            // is its transparency.
            const int Signed = int(int16_t(R.U16()));
            AlphaDeclared = Signed < 0;
            const int Count = std::abs(Signed);
            // A document of several layers read for its merged picture: one
            // layer is read all the same, to tell how that picture holds its
            // partly transparent colours.
            const bool Kept = Layers && (Count <= 1 || LoadLayers);
            // (A few layers only: the search for the witness looks at each
            // against the others.)
            const bool WitnessOnly = !Kept && AlphaDeclared && Bitmap && !ThumbTaken && Count > 1 && Count <= 64;
            TPxLayerList *Into = Kept ? Layers : WitnessOnly ? &Witnesses : nullptr;
            if (Into) try {
                std::vector<TLayerRecord> Records;
                for (int i = 0; i < Count; ++i)
                    Records.push_back(ReadLayerRecord(R, InfoEnd));
                // A witness: shown, opaque as a layer, blended normally, no
                // mask, its own transparency; the topmost such one.
                const auto Qualifies = [](const TLayerRecord &Rec) {
                    return !(Rec.Flags & 2) && Rec.Opacity == 255 && Rec.Normal && !Rec.HasMask && Rec.Clipping == 0 &&
                           Rec.Right > Rec.Left && Rec.Bottom > Rec.Top &&
                           std::any_of(Rec.Channels.begin(), Rec.Channels.end(),
                                       [](const auto &C) { return C.first == -1; });
                };
                // The other shown layers of record I.
                const auto OthersOf = [&Records, Count](int I) {
                    std::vector<TLayerRect> Others;
                    for (int i = 0; i < Count; ++i) {
                        const TLayerRecord &Rec = Records[size_t(i)];
                        if (i != I && !(Rec.Flags & 2) && Rec.Opacity > 0)
                            Others.push_back(TLayerRect{Rec.Left, Rec.Top, Rec.Right, Rec.Bottom});
                    }
                    return Others;
                };
                // Whether some of the record's place (looked at on a grid of
                // at most 64 x 64 points) lies under no other shown layer.
                const auto Alone = [](const TLayerRecord &Rec, const std::vector<TLayerRect> &Others) {
                    const int64_t W = Rec.Right - Rec.Left, H = Rec.Bottom - Rec.Top;
                    for (int64_t j = 0; j < std::min<int64_t>(H, 64); ++j)
                        for (int64_t k = 0; k < std::min<int64_t>(W, 64); ++k) {
                            const int64_t X = Rec.Left + k * W / std::min<int64_t>(W, 64);
                            const int64_t Y = Rec.Top + j * H / std::min<int64_t>(H, 64);
                            if (std::none_of(Others.begin(), Others.end(),
                                             [X, Y](const TLayerRect &O) { return O.Holds(X, Y); }))
                                return true;
                        }
                    return false;
                };
                int WitnessAt = -1;
                for (int i = Count - 1; i >= 0 && WitnessAt < 0; --i)
                    if (Qualifies(Records[size_t(i)]) && Alone(Records[size_t(i)], OthersOf(i)))
                        WitnessAt = i;
                if (WitnessAt >= 0)
                    WitnessOthers = OthersOf(WitnessAt);
                // The channels' data follows the records: declared lengths the
                // section cannot hold would only size buffers for missing rows.
                int64_t Declared = 0;
                for (const TLayerRecord &Rec : Records)
                    for (const auto &Channel : Rec.Channels)
                        Declared += Channel.second;
                if (Declared > InfoEnd - R.Pos())
                    throw EPsdData();
                for (int i = 0; i < Count; ++i) {
                    const TLayerRecord &Rec = Records[size_t(i)];
                    // A layer whose pixels come in a kind this reader does not
                    // decode is left out (the merged picture still shows it).
                    if (!LayerKindsDecodable(R, Rec) || (WitnessOnly && i != WitnessAt)) {
                        for (const auto &Channel : Rec.Channels)
                            R.Skip(Channel.second);
                        ReportPercent(Progress, int(double(i) / Count * 100));
                        continue;
                    }
                    auto L = std::make_unique<TPxLayer>();
                    L->PosX = int(std::clamp<int64_t>(Rec.Left, INT32_MIN, INT32_MAX));
                    L->PosY = int(std::clamp<int64_t>(Rec.Top, INT32_MIN, INT32_MAX));
                    L->Transparency = Rec.Opacity;
                    L->Name = AnsiToWide(Rec.Name);
                    L->Visible = !(Rec.Flags & 2);
                    L->Clipping = Rec.Clipping == 0;
                    const int64_t w = std::max<int64_t>(0, Rec.Right - Rec.Left);
                    const int64_t lh = std::max<int64_t>(0, Rec.Bottom - Rec.Top);
                    const TPxPixelFormat f = FormatFor(H.Mode, H.Depth);
                    CheckPixels(w, lh);
                    // Pixels need data: a layer whose channels are too short to
                    // hold even packed rows is damaged (and would only cost memory).
                    uint32_t Longest = 0;
                    for (const auto &Channel : Rec.Channels)
                        if (Channel.first != -2)
                            Longest = std::max(Longest, Channel.second);
                    if (w > 0 && lh > 0 &&
                        int64_t(Longest) < MinChannelBytes(w, lh, H.Depth, LongestChannelZipped(R, Rec)))
                        throw EPsdData();
                    L->Bitmap.Allocate(f == ienull ? 0 : int(w), f == ienull ? 0 : int(lh), f == ienull ? px24RGB : f);
                    if (f == px8p && !Palette.empty())
                        L->Bitmap.Palette() = Palette;
                    std::unique_ptr<TPxLayer> Mask;
                    for (const auto &[Id, Length] : Rec.Channels) {
                        if (Id == -2 && !ChannelKindDecodable(R, Length)) {
                            R.Skip(Length); // a mask this reader cannot decode: none
                        } else if (Id == -2) {
                            if (!Mask) {
                                Mask = std::make_unique<TPxLayer>();
                                Mask->IsMask = true;
                                Mask->Visible = false;
                                if (Rec.HasMask) {
                                    const int64_t mw = std::max<int64_t>(0, Rec.MaskRight - Rec.MaskLeft);
                                    const int64_t mh = std::max<int64_t>(0, Rec.MaskBottom - Rec.MaskTop);
                                    CheckPixels(mw, mh);
                                    if (mw > 0 && mh > 0 &&
                                        int64_t(Length) < MinChannelBytes(mw, mh, H.Depth == 16 ? 16 : 8,
                                                                          PeekChannelKind(R, Length) >= 2))
                                        throw EPsdData();
                                    Mask->PosX = int(std::clamp<int64_t>(Rec.MaskLeft, INT32_MIN, INT32_MAX));
                                    Mask->PosY = int(std::clamp<int64_t>(Rec.MaskTop, INT32_MIN, INT32_MAX));
                                    Mask->Bitmap.Allocate(int(mw), int(mh), px8g);
                                } else {
                                    Mask->Bitmap.Allocate(0, 0, px8g);
                                }
                            }
                            ReadLayerChannel(R, Mask->Bitmap, 1, H.Depth == 16 ? 16 : 8, 0, Length);
                        } else {
                            ReadLayerChannel(R, L->Bitmap, H.Mode, H.Depth, Id, Length);
                        }
                    }
                    if (L->Bitmap.HasAlphaChannel())
                        L->Bitmap.AlphaChannel().SyncFull();
                    if (i == WitnessAt && (WitnessOnly || Count == 1))
                        Witness = L.get();
                    Into->push_back(std::move(L));
                    if (Mask)
                        Into->push_back(std::move(Mask));
                    ReportPercent(Progress, int(double(i) / Count * 100));
                }
                // Layers without pixels go, with the mask that belongs to them.
                for (size_t i = 0; i < Into->size();) {
                    if (!(*Into)[i]->Bitmap.IsEmpty()) {
                        ++i;
                        continue;
                    }
                    if ((*Into)[i].get() == Witness)
                        Witness = nullptr;
                    const bool OwnMask = !(*Into)[i]->IsMask && i + 1 < Into->size() && (*Into)[i + 1]->IsMask;
                    Into->erase(Into->begin() + long(i), Into->begin() + long(i + (OwnMask ? 2 : 1)));
                }
            } catch (const EPsdData &) {
                // Layers read only as a witness are no reason to refuse the
                // merged picture: it is read without one.
                if (!WitnessOnly)
                    throw;
                Witness = nullptr;
                Witnesses.clear();
                WitnessOthers.clear();
            }
        }
        R.Seek(InfoEnd);
        if (SectionEnd - R.Pos() >= 4) {
            const int64_t MaskInfo = R.U32();
            R.Skip(std::min(MaskInfo, SectionEnd - R.Pos()));
        }
    }
    R.Seek(SectionEnd);

    // The merged picture.
    if (Bitmap && !ThumbTaken && !(LoadLayers && Layers && !Layers->empty())) {
        const int Kind = R.U16();
        if (!Decodable || (Kind != 0 && Kind != 1)) {
            Progress.Abort(); // pixels this reader cannot decode
            return;
        }
        CheckPixels(H.Width, H.Height);
        const int nc = ColourChannels(H.Mode);
        const int Wanted = std::min(H.Channels, H.Mode == 0 || H.Mode == 2 ? 1 : nc + 1);
        std::vector<uint16_t> Counts;
        if (Kind == 1)
            Counts = ReadCounts(R, int64_t(H.Channels) * H.Height);
        const size_t Bytes = RowBytes(H.Width, H.Depth);
        int64_t Needed = int64_t(Bytes) * H.Height * Wanted;
        if (Kind == 1) {
            Needed = 0;
            for (size_t i = 0; i < size_t(Wanted) * size_t(H.Height); ++i)
                Needed += Counts[i];
        }
        // Packed rows that cannot fill the picture (2 bytes give at most 128)
        // leave it unallocated, like rows the file does not have.
        if (Needed > R.Left())
            R.Ended();
        if (Kind == 1 && Needed < int64_t(Wanted) * H.Height * 2 * int64_t((Bytes + 127) / 128))
            throw EPsdData();
        const TPxPixelFormat f = FormatFor(H.Mode, H.Depth);
        Bitmap->RemoveAlphaChannel();
        Bitmap->Allocate(H.Width, H.Height, f);
        if (f == px8p && !Palette.empty())
            Bitmap->Palette() = Palette;
        for (int c = 0; c < Wanted; ++c) {
            ReadChannelRows(R, Kind, Kind == 1 ? Counts.data() + size_t(c) * size_t(H.Height) : nullptr, H.Height,
                            Bytes, [&](int y, const uint8_t *Row) { PutRow(*Bitmap, H.Mode, H.Depth, c, y, Row); });
            if (Progress.Aborted())
                return;
        }
        if (f == px8p && TransparentIndex >= 0) {
            TPxBitmap &A = Bitmap->AlphaChannel();
            for (int y = 0; y < H.Height; ++y) {
                const uint8_t *s = Bitmap->ScanLine(y);
                uint8_t *a = A.ScanLine(y);
                for (int x = 0; x < H.Width; ++x)
                    a[x] = s[x] == TransparentIndex ? 0 : 255;
            }
        }
        if (Bitmap->HasAlphaChannel())
            Bitmap->AlphaChannel().SyncFull();
        // Writers differ: some blend the colours over white, others store
        // them as they are. A layer that alone makes some of the picture
        // tells which; without one, what the rows hold.
        const int Told = AlphaDeclared && Witness ? MergedBlendedByLayer(*Bitmap, *Witness, WitnessOthers) : -1;
        if (AlphaDeclared && (H.Mode == 1 || H.Mode == 3) && Wanted > nc &&
            (Told == 1 || (Told < 0 && MattedOverWhite(*Bitmap)))) {
            // A plain layer copied over the colours below makes the pass needless.
            Cover = CoveringLayer(*Bitmap, Layers, Params.NativePixelFormat);
            if (!Cover)
                UnblendOverWhite(*Bitmap);
            Unblended = true;
        }
    }

    // Colour management is off: the profile is kept, not applied.
    if (!Params.NativePixelFormat) {
        if (Layers)
            for (auto &L : *Layers)
                if (!L->IsMask && L->Bitmap.PixelFormat() != px1g && !L->Bitmap.IsEmpty())
                    L->Bitmap.SetPixelFormat(px24RGB);
        if (Bitmap && Bitmap->PixelFormat() != px1g && !Bitmap->IsEmpty())
            Bitmap->SetPixelFormat(px24RGB);
    }
    // Colours taken back from a blend are rounded where the alpha is low; a
    // plain layer covering the picture has them whole.
    if (Unblended && Cover)
        for (int y = 0; y < Bitmap->Height(); ++y)
            std::memcpy(Bitmap->ScanLine(y), Cover->Bitmap.ScanLine(y), size_t(Bitmap->Rowlen()));
}

// ---- Writing ----

class TPsdWriter {
public:
    std::vector<uint8_t> b;
    void U8(unsigned v) { b.push_back(uint8_t(v)); }
    void U16(unsigned v)
    {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Bytes(const void *p, size_t n)
    {
        const auto *q = static_cast<const uint8_t *>(p);
        b.insert(b.end(), q, q + n);
    }
    void Text(const char *s) { Bytes(s, std::strlen(s)); }
    size_t Mark()
    {
        const size_t At = b.size();
        U32(0);
        return At;
    }
    // Writes the bytes after the 32-bit field at At into that field.
    void Close(size_t At)
    {
        const uint32_t n = uint32_t(b.size() - At - 4);
        for (int i = 0; i < 4; ++i)
            b[At + size_t(i)] = uint8_t(n >> (24 - 8 * i));
    }
};

struct TDocFormat {
    int Mode = 0;
    int Depth = 8;
    int Channels = 1;
    TPxPixelFormat Format = ienull;
};

bool DocFormatOf(TPxPixelFormat f, TDocFormat &D)
{
    D.Format = f;
    switch (f) {
    case px1g: D.Mode = 0; D.Depth = 1; D.Channels = 1; return true;
    case px8p: D.Mode = 2; D.Depth = 8; D.Channels = 1; return true;
    case px8g: D.Mode = 1; D.Depth = 8; D.Channels = 1; return true;
    case px16g: D.Mode = 1; D.Depth = 16; D.Channels = 1; return true;
    case px24RGB: D.Mode = 3; D.Depth = 8; D.Channels = 3; return true;
    case px48RGB: D.Mode = 3; D.Depth = 16; D.Channels = 3; return true;
    case pxCMYK: D.Mode = 4; D.Depth = 8; D.Channels = 4; return true;
    case pxCIELab: D.Mode = 9; D.Depth = 8; D.Channels = 3; return true;
    default: return false;
    }
}

void PutWord(uint8_t *p, unsigned v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// One row of channel Channel (-1 alpha, -2 the bitmap of a mask layer) in the
// document's depth.
void MakeRow(TPxBitmap &B, const TDocFormat &D, int Channel, int y, uint8_t *Out)
{
    const int w = B.Width();
    auto Grey = [&](const uint8_t *s) {
        if (D.Depth == 1) {
            std::memset(Out, 0, RowBytes(w, 1));
            for (int x = 0; x < w; ++x)
                if (s[x] < 128)
                    Out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else if (D.Depth == 16) {
            for (int x = 0; x < w; ++x)
                PutWord(Out + 2 * x, s[x] * 257u);
        } else {
            std::memcpy(Out, s, size_t(w));
        }
    };
    if (Channel == -1) {
        Grey(B.AlphaChannel().ScanLine(y));
        return;
    }
    const uint8_t *s = B.ScanLine(y);
    if (Channel == -2) {
        Grey(s);
        return;
    }
    switch (D.Format) {
    case px1g:
        for (size_t i = 0; i < RowBytes(w, 1); ++i)
            Out[i] = uint8_t(~s[i]);
        break;
    case px8g:
    case px8p:
        std::memcpy(Out, s, size_t(w));
        break;
    case px16g: {
        const auto *p = reinterpret_cast<const uint16_t *>(s);
        for (int x = 0; x < w; ++x)
            PutWord(Out + 2 * x, p[x]);
        break;
    }
    case px24RGB:
        for (int x = 0; x < w; ++x)
            Out[x] = s[3 * x + 2 - Channel];
        break;
    case px48RGB: {
        const auto *p = reinterpret_cast<const uint16_t *>(s);
        for (int x = 0; x < w; ++x)
            PutWord(Out + 2 * x, p[3 * x + Channel]);
        break;
    }
    case pxCMYK:
        for (int x = 0; x < w; ++x)
            Out[x] = s[4 * x + Channel];
        break;
    case pxCIELab:
        for (int x = 0; x < w; ++x)
            Out[x] = s[3 * x + Channel];
        break;
    default:
        break;
    }
}

// One merged channel row of 8 or 16 bits (big-endian) blended over white
// by its alpha.
void BlendRowOverWhite(uint8_t *Row, const uint8_t *Alpha, int Width, int Depth)
{
    const int64_t Max = Depth == 16 ? 65535 : 255;
    for (int x = 0; x < Width; ++x) {
        const int a = Alpha[x];
        uint8_t *p = Depth == 16 ? Row + 2 * x : Row + x;
        const int64_t v = Depth == 16 ? (p[0] << 8 | p[1]) : p[0];
        const int64_t r = (v * a + Max * (255 - a) + 127) / 255;
        if (Depth == 16)
            PutWord(p, unsigned(r));
        else
            p[0] = uint8_t(r);
    }
}

// A layer channel: kind 1, the row counts, the packed rows.
std::vector<uint8_t> PackChannel(TPxBitmap &B, const TDocFormat &D, int Channel)
{
    const int h = B.Height();
    const size_t Bytes = RowBytes(B.Width(), D.Depth);
    std::vector<uint8_t> Out(2 + 2 * size_t(h));
    PutWord(Out.data(), 1);
    std::vector<uint8_t> Row(Bytes);
    for (int y = 0; y < h; ++y) {
        MakeRow(B, D, Channel, y, Row.data());
        const size_t Before = Out.size();
        PsdPackRow(Row.data(), Bytes, Out);
        PutWord(Out.data() + 2 + 2 * y, unsigned(Out.size() - Before));
    }
    return Out;
}

// Nearest entry of the palette.
uint8_t NearestIndex(const std::vector<TPxRGB> &Palette, const TPxRGB &c)
{
    int Best = 0, BestDistance = INT32_MAX;
    for (size_t i = 0; i < Palette.size(); ++i) {
        const int db = Palette[i].b - c.b, dg = Palette[i].g - c.g, dr = Palette[i].r - c.r;
        const int d = db * db + dg * dg + dr * dr;
        if (d < BestDistance) {
            BestDistance = d;
            Best = int(i);
        }
    }
    return uint8_t(Best);
}

// A copy of a layer in the document's format at its displayed size, with an
// alpha channel.
std::unique_ptr<TPxLayer> PrepareLayer(const TPxLayer &Source, const TDocFormat &D, const TPxBitmap &Merged)
{
    auto L = std::make_unique<TPxLayer>();
    L->PosX = Source.PosX;
    L->PosY = Source.PosY;
    L->Visible = Source.Visible;
    L->Transparency = Source.Transparency;
    L->Name = Source.Name;
    L->IsMask = Source.IsMask;
    L->Bitmap.Assign(Source.Bitmap);
    TPxBitmap &B = L->Bitmap;
    if (L->IsMask) {
        B.RemoveAlphaChannel();
        if (!B.IsEmpty())
            B.SetPixelFormat(px8g);
        return L;
    }
    const int w = Source.Width > 0 ? Source.Width : B.Width();
    const int h = Source.Height > 0 ? Source.Height : B.Height();
    if (!B.IsEmpty() && (w != B.Width() || h != B.Height())) {
        const auto Filter = Source.ResampleFilter > 0 ? TResampleFilter(Source.ResampleFilter) : rfFastLinear;
        TPxBitmap Colour;
        Colour.AssignImage(B);
        Colour.SetPixelFormat(px24RGB);
        TPxBitmap Scaled(w, h, px24RGB);
        PxResampleBitmap(Colour, Scaled, Filter);
        if (B.HasAlphaChannel()) {
            TPxBitmap Alpha(w, h, px8g);
            PxResampleGray(B.AlphaChannel(), Alpha, Filter);
            Scaled.AlphaChannel().AssignImage(Alpha);
        }
        B.Assign(Scaled);
    }
    if (!B.IsEmpty() && B.PixelFormat() != D.Format) {
        if (D.Format == px8p) {
            B.SetPixelFormat(px24RGB);
            TPxBitmap Indexed(B.Width(), B.Height(), px8p);
            Indexed.Palette() = Merged.Palette();
            for (int y = 0; y < B.Height(); ++y) {
                const uint8_t *s = B.ScanLine(y);
                uint8_t *d = Indexed.ScanLine(y);
                for (int x = 0; x < B.Width(); ++x)
                    d[x] = NearestIndex(Merged.Palette(), TPxRGB{s[3 * x], s[3 * x + 1], s[3 * x + 2]});
            }
            B.AssignImage(Indexed);
        } else {
            B.SetPixelFormat(D.Format);
        }
    }
    B.AlphaChannel();
    return L;
}

void WriteResource(TPsdWriter &W, int Id, const void *Data, size_t Size)
{
    if (W.b.size() & 1)
        W.U8(0);
    W.Text("8BIM");
    W.U16(unsigned(Id));
    W.U16(0); // empty name
    W.U32(uint32_t(Size));
    W.Bytes(Data, Size);
}

void WriteResources(TPsdWriter &W, TIOParamsVals &Params, bool TransparentIndex)
{
    const size_t At = W.Mark();
    {
        TPsdWriter R;
        R.U32(uint32_t(Params.DpiX) << 16);
        R.U16(1);
        R.U16(1);
        R.U32(uint32_t(Params.DpiY) << 16);
        R.U16(1);
        R.U16(1);
        WriteResource(W, 1005, R.b.data(), R.b.size());
    }
    if (Params.IptcInfo.Count() > 0) {
        const std::vector<uint8_t> Iptc = Params.IptcInfo.SaveToStandardBuffer();
        WriteResource(W, 1028, Iptc.data(), Iptc.size());
    }
    if (const TPxBitmap *Thumb = Params.ExifThumbnail(); Thumb && !Thumb->IsEmpty()) {
        TMemoryStream Jpeg;
        TIOParamsVals Scratch;
        std::atomic<bool> Failed{false};
        TCodecProgress P;
        P.Aborting = &Failed;
        JpegEncodeStream(Jpeg, *Thumb, Scratch, P);
        if (!Failed) {
            const uint32_t tw = uint32_t(Thumb->Width()), th = uint32_t(Thumb->Height());
            TPsdWriter R;
            R.U32(1);
            R.U32(tw);
            R.U32(th);
            R.U32(tw * 3);
            R.U32(tw * th * 3);
            R.U32(uint32_t(Jpeg.GetSize()));
            R.U16(24);
            R.U16(1);
            R.Bytes(Jpeg.Memory(), size_t(Jpeg.GetSize()));
            WriteResource(W, 1036, R.b.data(), R.b.size());
        }
    }
    if (Params.HasInputIccProfile() && !Params.GetInputIccProfile().Raw().empty()) {
        const std::vector<uint8_t> &Icc = Params.GetInputIccProfile().Raw();
        WriteResource(W, 1039, Icc.data(), Icc.size());
    }
    if (TransparentIndex) {
        const uint8_t Index[2] = {0, 255};
        WriteResource(W, 1047, Index, 2);
    }
    if (Params.ExifHasData) {
        // The EXIF block's TIFF stream, without "Exif" and the two zeros.
        const std::vector<uint8_t> Exif = ExifBlockSave(Params);
        if (Exif.size() > 6)
            WriteResource(W, 1058, Exif.data() + 6, Exif.size() - 6);
    }
    if (!Params.XmpInfo.empty())
        WriteResource(W, 1060, Params.XmpInfo.data(), Params.XmpInfo.size());
    if (W.b.size() & 1)
        W.U8(0);
    W.Close(At);
}

} // namespace

bool PsdUnpackRow(const uint8_t *Packed, size_t PackedSize, uint8_t *Row, size_t RowSize)
{
    size_t i = 0, o = 0;
    while (i < PackedSize && o < RowSize) {
        const int n = Packed[i++];
        if (n < 128) {
            const size_t Count = size_t(n) + 1;
            const size_t Take = std::min({Count, PackedSize - i, RowSize - o});
            std::memcpy(Row + o, Packed + i, Take);
            i += Count;
            o += Take;
        } else if (n > 128) {
            if (i >= PackedSize)
                break;
            const size_t Count = std::min<size_t>(size_t(257 - n), RowSize - o);
            std::memset(Row + o, Packed[i++], Count);
            o += Count;
        }
        // 128 is a no-op.
    }
    return o >= RowSize;
}

void PsdPackRow(const uint8_t *Row, size_t Count, std::vector<uint8_t> &Output)
{
    std::vector<uint8_t> Literal;
    auto Flush = [&] {
        if (Literal.empty())
            return;
        Output.push_back(uint8_t(Literal.size() - 1));
        Output.insert(Output.end(), Literal.begin(), Literal.end());
        Literal.clear();
    };
    size_t i = 0;
    while (i < Count) {
        size_t Run = 1;
        while (Run < 128 && i + Run < Count && Row[i + Run] == Row[i])
            ++Run;
        if (Run >= 4) {
            Flush();
            Output.push_back(uint8_t(1 - int(Run)));
            Output.push_back(Row[i]);
        } else {
            for (size_t k = 0; k < Run; ++k) {
                Literal.push_back(Row[i + k]);
                if (Literal.size() == 128)
                    Flush();
            }
        }
        i += Run;
    }
    Flush();
}

bool PsdProbeStream(TStream &Stream)
{
    const int64_t At = Stream.GetPosition();
    uint8_t h[26];
    TPsdHeader H;
    const bool Ok = Stream.Read(h, 26) == 26 && ParseHeader(h, H);
    Stream.SetPosition(At);
    return Ok;
}

void PsdDecodeStream(TStream &Stream, TPxBitmap *Bitmap, TIOParamsVals &Params, TPxLayerList *Layers,
                     bool LoadLayers, TCodecProgress &Progress)
{
    ReportPercent(Progress, 0);
    TReader R(Stream);
    try {
        Decode(R, Bitmap, Params, Layers, LoadLayers, Progress);
    } catch (const EPsdData &) {
        if (R.HitEnd)
            Params.DataIncomplete = true;
        Progress.Abort();
    }
}

void PsdEncodeStream(TStream &Stream, TIOParamsVals &Params, TCodecProgress &Progress, const TPxBitmap &Bitmap,
                     const TPxLayerList &Layers)
{
    // Indexed documents are refused by other readers: a palette picture is
    // written as RGB, which holds its colours.
    TPxBitmap Wide;
    const TPxBitmap *Merged = &Bitmap;
    if (Bitmap.PixelFormat() == px32RGB || Bitmap.PixelFormat() == px8p) {
        Wide.Assign(Bitmap);
        Wide.SetPixelFormat(px24RGB);
        Merged = &Wide;
    }
    TDocFormat D;
    if (Merged->IsEmpty() || !DocFormatOf(Merged->PixelFormat(), D) || Merged->Width() > MaxDocumentSide ||
        Merged->Height() > MaxDocumentSide) {
        Progress.Abort();
        return;
    }
    const int w = Merged->Width(), h = Merged->Height();
    // A merged picture with transparency carries it as an extra channel, so
    // that readers of the merged picture show what the layers show.
    bool MergedAlpha = false;
    if (Merged->HasAlphaChannel() && D.Format != px1g) {
        TPxBitmap &A = const_cast<TPxBitmap &>(*Merged).AlphaChannel();
        A.SyncFull();
        MergedAlpha = !A.Full;
    }
    const int MergedChannels = D.Channels + (MergedAlpha ? 1 : 0);

    // The layers in the document's format; one made of the merged picture
    // when there are none.
    TPxLayerList Work;
    if (Layers.empty()) {
        TPxLayer L;
        L.Bitmap.Assign(*Merged);
        Work.push_back(PrepareLayer(L, D, *Merged));
    } else {
        for (const auto &L : Layers)
            Work.push_back(PrepareLayer(*L, D, *Merged));
    }
    for (const auto &L : Work)
        if (L->Bitmap.Width() > MaxDocumentSide || L->Bitmap.Height() > MaxDocumentSide) {
            Progress.Abort();
            return;
        }

    TPsdWriter W;
    W.Text("8BPS");
    W.U16(1);
    for (int i = 0; i < 6; ++i)
        W.U8(0);
    W.U16(unsigned(MergedChannels));
    W.U32(uint32_t(h));
    W.U32(uint32_t(w));
    W.U16(unsigned(D.Depth));
    W.U16(unsigned(D.Mode));

    if (D.Format == px8p) {
        W.U32(768);
        std::vector<TPxRGB> Pal = Merged->Palette();
        Pal.resize(256);
        for (const TPxRGB &c : Pal)
            W.U8(c.r);
        for (const TPxRGB &c : Pal)
            W.U8(c.g);
        for (const TPxRGB &c : Pal)
            W.U8(c.b);
    } else {
        W.U32(0);
    }
    // Index 255 is marked transparent only for a picture with transparency:
    // otherwise the colour of index 255 would read back transparent.
    WriteResources(W, Params, D.Format == px8p && Merged->HasAlphaChannel());

    // Layer and mask information.
    const size_t Section = W.Mark();
    const size_t Info = W.Mark();
    int Count = 0;
    for (const auto &L : Work)
        Count += L->IsMask ? 0 : 1;
    // Negative: the merged picture's first extra channel is its transparency.
    W.U16(unsigned(uint16_t(int16_t(MergedAlpha ? -Count : Count))));
    std::vector<std::vector<uint8_t>> Data;
    int Done = 0;
    for (size_t i = 0; i < Work.size(); ++i) {
        TPxLayer &L = *Work[i];
        if (L.IsMask)
            continue;
        TPxLayer *Mask = i + 1 < Work.size() && Work[i + 1]->IsMask ? Work[i + 1].get() : nullptr;
        std::vector<std::pair<int, std::vector<uint8_t>>> Channels;
        Channels.emplace_back(-1, PackChannel(L.Bitmap, D, -1));
        for (int c = 0; c < D.Channels; ++c)
            Channels.emplace_back(c, PackChannel(L.Bitmap, D, c));
        if (Mask)
            Channels.emplace_back(-2, PackChannel(Mask->Bitmap, D, -2));
        W.U32(uint32_t(L.PosY));
        W.U32(uint32_t(L.PosX));
        W.U32(uint32_t(int64_t(L.PosY) + L.Bitmap.Height()));
        W.U32(uint32_t(int64_t(L.PosX) + L.Bitmap.Width()));
        W.U16(unsigned(Channels.size()));
        for (const auto &[Id, Bytes] : Channels) {
            W.U16(unsigned(uint16_t(int16_t(Id))));
            W.U32(uint32_t(Bytes.size()));
        }
        W.Text("8BIM");
        W.Text("norm");
        W.U8(unsigned(std::clamp(L.Transparency, 0, 255)));
        W.U8(0);
        W.U8(L.Visible ? 0 : 2);
        W.U8(0);
        const size_t Extra = W.Mark();
        if (Mask) {
            W.U32(20);
            W.U32(uint32_t(Mask->PosY));
            W.U32(uint32_t(Mask->PosX));
            W.U32(uint32_t(int64_t(Mask->PosY) + Mask->Bitmap.Height()));
            W.U32(uint32_t(int64_t(Mask->PosX) + Mask->Bitmap.Width()));
            W.U8(0);
            W.U8(0);
            W.U16(0);
        } else {
            W.U32(0);
        }
        W.U32(0); // blending ranges
        const AnsiString Name = WideToAnsi(L.Name).substr(0, 255);
        W.U8(unsigned(Name.size()));
        W.Bytes(Name.data(), Name.size());
        while ((W.b.size() - Extra - 4) % 4)
            W.U8(1);
        W.Close(Extra);
        for (auto &Channel : Channels)
            Data.push_back(std::move(Channel.second));
        ++Done;
        ReportPercent(Progress, int(double(Done) / Count * 100));
    }
    for (const auto &Bytes : Data)
        W.Bytes(Bytes.data(), Bytes.size());
    if ((W.b.size() - Info - 4) & 1)
        W.U8(0); // the layer information has an even length
    W.Close(Info);
    W.U32(0); // global layer mask information
    W.Close(Section);

    // The merged picture: one kind, one table for all channels, the alpha last.
    TPxBitmap &M = const_cast<TPxBitmap &>(*Merged);
    const size_t Bytes = RowBytes(w, D.Depth);
    W.U16(1);
    const size_t Table = W.b.size();
    W.b.resize(Table + 2 * size_t(MergedChannels) * size_t(h));
    std::vector<uint8_t> Row(Bytes);
    // Grey and RGB composites with transparency are stored blended over
    // white, as readers of the merged picture expect.
    const bool OverWhite = MergedAlpha && (D.Mode == 1 || D.Mode == 3);
    for (int c = 0; c < MergedChannels; ++c) {
        for (int y = 0; y < h; ++y) {
            MakeRow(M, D, c < D.Channels ? c : -1, y, Row.data());
            if (OverWhite && c < D.Channels)
                BlendRowOverWhite(Row.data(), M.AlphaChannel().ScanLine(y), w, D.Depth);
            const size_t Before = W.b.size();
            PsdPackRow(Row.data(), Bytes, W.b);
            PutWord(W.b.data() + Table + 2 * (size_t(c) * size_t(h) + size_t(y)), unsigned(W.b.size() - Before));
        }
        if (!Layers.empty())
            ReportPercent(Progress, int(double(c + 1) / MergedChannels * 100));
    }
    if (Stream.Write(W.b.data(), int64_t(W.b.size())) != int64_t(W.b.size()))
        Progress.Abort();
}

void RegisterPsdCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcPsd;
    R.Read = [](TPxReadRequest &Request) -> int {
        TIOParamsVals &P = Request.Params;
        if (Request.ParamsOnly) {
            PsdDecodeStream(Request.Stream, nullptr, P, nullptr, false, Request.Progress);
            return 0;
        }
        // Layers go to a view's layer list only; without one the merged
        // picture is read, and a single layer lends it its transparency when
        // the merged picture holds none of its own.
        const bool ToView = P.PsdLoadLayers && PxLayeredView(Request.IO);
        TPxLayerList Layers;
        PsdDecodeStream(Request.Stream, &Request.Bitmap, P, &Layers, ToView, Request.Progress);
        if (ToView && !Layers.empty() && !Request.Progress.Aborted()) {
            PxLoadLayersIntoView(Request.IO, std::move(Layers), P.PsdReplaceLayers, true, P.Width, P.Height);
            return 0;
        }
        TPxBitmap &B = Request.Bitmap;
        if (Layers.size() == 1 && !P.PreviewOnly && !Request.Progress.Aborted() && !B.IsEmpty() &&
            !B.HasAlphaChannel() && Layers[0]->Bitmap.HasAlphaChannel()) {
            TPxLayer &L = *Layers[0];
            const TPxBitmap &A = L.Bitmap.AlphaChannel();
            auto Mask = std::make_unique<TPxBitmap>(B.Width(), B.Height(), px8g);
            const bool Same = A.Width() == B.Width() && A.Height() == B.Height();
            A.CopyRectTo(*Mask, 0, 0, Same ? 0 : L.PosX, Same ? 0 : L.PosY, A.Width(), A.Height());
            Request.AlphaMask = std::move(Mask);
        }
        return 0;
    };
    R.Write = [](TPxWriteRequest &Request) {
        TPxView *View = PxLayeredView(Request.IO);
        if (!View) {
            PsdEncodeStream(Request.Stream, Request.Params, Request.Progress, Request.Bitmap, {});
            return;
        }
        // The view's layers, and as the merged picture what the view shows,
        // in the pixel format of its layer 0.
        const std::vector<const TPxLayer *> ViewLayers = PxViewLayers(*View);
        TPxBitmap Merged;
        PxMergeLayers(ViewLayers, View->Background(), Merged);
        Merged.SetPixelFormat(ViewLayers.front()->Bitmap.PixelFormat());
        TPxLayerList Layers;
        for (const TPxLayer *L : ViewLayers) {
            Layers.push_back(std::make_unique<TPxLayer>());
            PxCopyLayer(*L, *Layers.back());
        }
        PsdEncodeStream(Request.Stream, Request.Params, Request.Progress, Merged, Layers);
    };
    PxRegisterCodec(R);
    PxRegisterProbe(TPxProbeSlot::Psd, PsdProbeStream);
}

#include "codecs/j2000codec.h"

#include "codecs/exifblock.h"
#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <openjpeg.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstring>
#include <memory>

namespace {

// ---- OpenJPEG stream over a TStream (offsets from where the stream started) ----

struct TOpjIo {
    TStream &Stream;
    int64_t Base;
};

OPJ_SIZE_T OpjRead(void *Buffer, OPJ_SIZE_T Count, void *User)
{
    auto *io = static_cast<TOpjIo *>(User);
    const int64_t got = io->Stream.Read(Buffer, int64_t(Count));
    return got > 0 ? OPJ_SIZE_T(got) : OPJ_SIZE_T(-1);
}

OPJ_SIZE_T OpjWrite(void *Buffer, OPJ_SIZE_T Count, void *User)
{
    auto *io = static_cast<TOpjIo *>(User);
    const int64_t put = io->Stream.Write(Buffer, int64_t(Count));
    return put == int64_t(Count) ? Count : OPJ_SIZE_T(-1);
}

OPJ_OFF_T OpjSkip(OPJ_OFF_T Count, void *User)
{
    auto *io = static_cast<TOpjIo *>(User);
    io->Stream.Seek(Count, TSeekOrigin::soCurrent);
    return Count;
}

OPJ_BOOL OpjSeek(OPJ_OFF_T Pos, void *User)
{
    auto *io = static_cast<TOpjIo *>(User);
    io->Stream.SetPosition(io->Base + Pos);
    return OPJ_TRUE;
}

void OpjQuiet(const char *, void *) {}

// Messages of the decoder that say the codestream ended before its data did.
void OpjNoteEnd(const char *Message, void *User)
{
    if (!Message || !User)
        return;
    for (const char *Text : {"Stream too short", "Stream does not end with EOC", "Stream reached its end",
                             "Tile part length size inconsistent with stream length"})
        if (std::strstr(Message, Text))
            *static_cast<bool *>(User) = true;
}

// OpenJPEG streams and codecs are both untyped handles.
struct TStreamDeleter {
    void operator()(opj_stream_t *S) const { opj_stream_destroy(S); }
};
struct TCodecDeleter {
    void operator()(opj_codec_t *C) const { opj_destroy_codec(C); }
};
struct TImageDeleter {
    void operator()(opj_image_t *I) const { opj_image_destroy(I); }
};
using TOpjStream = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TOpjCodec = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TOpjImage = std::unique_ptr<opj_image_t, TImageDeleter>;

TOpjStream MakeStream(TOpjIo &Io, bool Input)
{
    TOpjStream S(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, Input ? OPJ_TRUE : OPJ_FALSE));
    opj_stream_set_user_data(S.get(), &Io, nullptr);
    if (Input) {
        opj_stream_set_user_data_length(S.get(), OPJ_UINT64(std::max<int64_t>(0, Io.Stream.GetSize() - Io.Base)));
        opj_stream_set_read_function(S.get(), OpjRead);
    } else {
        opj_stream_set_write_function(S.get(), OpjWrite);
    }
    opj_stream_set_skip_function(S.get(), OpjSkip);
    opj_stream_set_seek_function(S.get(), OpjSeek);
    return S;
}

void Quiet(opj_codec_t *C)
{
    opj_set_error_handler(C, OpjQuiet, nullptr);
    opj_set_warning_handler(C, OpjQuiet, nullptr);
    opj_set_info_handler(C, OpjQuiet, nullptr);
}

// YCbCr to RGB tables from the weights 0.299, 0.587 and 0.114.
struct TYccTables {
    std::array<int, 256> RCr, BCb, GCr, GCb;
    TYccTables()
    {
        const float kr = 2 - 2 * 0.299f, kb = 2 - 2 * 0.114f;
        const float kgr = 0.299f * kr / 0.587f, kgb = 0.114f * kb / 0.587f;
        for (int i = 0; i < 256; ++i) {
            const float c = float(i - 128);
            RCr[size_t(i)] = int(std::nearbyint(kr * c));
            BCb[size_t(i)] = int(std::nearbyint(kb * c));
            GCr[size_t(i)] = -int(std::nearbyint(kgr * c));
            GCb[size_t(i)] = -int(std::nearbyint(kgb * c));
        }
    }
};

const TYccTables &YccTables()
{
    static const TYccTables Tables;
    return Tables;
}

enum class TModel { Grey, Rgb, Ycc };

// False for colour models that are not read (CMYK, e-YCC).
bool ModelOf(const opj_image_t &I, TModel &Model)
{
    switch (I.color_space) {
    case OPJ_CLRSPC_GRAY: Model = TModel::Grey; return true;
    case OPJ_CLRSPC_SRGB: Model = TModel::Rgb; return true;
    case OPJ_CLRSPC_SYCC: Model = TModel::Ycc; return true;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED: Model = I.numcomps >= 3 ? TModel::Rgb : TModel::Grey; return true;
    default: return false;
    }
}

// The sample of component C at picture pixel (X, Y), made unsigned at its
// precision Prec.
int64_t RawSample(const opj_image_t &I, const opj_image_comp_t &C, int X, int Y, int Prec)
{
    int64_t cx = (int64_t(I.x0) + X) / C.dx - C.x0;
    int64_t cy = (int64_t(I.y0) + Y) / C.dy - C.y0;
    if (cx < 0 || cx >= C.w)
        cx = 0;
    if (cy < 0 || cy >= C.h)
        cy = 0;
    int64_t v = C.data[size_t(cy * C.w + cx)];
    if (C.sgnd)
        v += int64_t(1) << (Prec - 1);
    return v;
}

// The sample of component C at picture pixel (X, Y), brought to 8 bits.
uint8_t Sample8(const opj_image_t &I, const opj_image_comp_t &C, int X, int Y)
{
    const int prec = int(std::clamp<OPJ_UINT32>(C.prec, 1, 31));
    int64_t v = RawSample(I, C, X, Y, prec);
    v = std::clamp<int64_t>(v, 0, (int64_t(1) << prec) - 1);
    return uint8_t(prec >= 8 ? v >> (prec - 8) : v << (8 - prec));
}

// A sample of C brought to 16 bits (Prec above 8) or kept at 8 (grey of 8
// bits or less, as Sample8).
uint16_t Sample16(const opj_image_t &I, const opj_image_comp_t &C, int X, int Y)
{
    const int prec = int(std::clamp<OPJ_UINT32>(C.prec, 1, 31));
    if (prec <= 8)
        return Sample8(I, C, X, Y);
    int64_t v = RawSample(I, C, X, Y, prec);
    const int64_t m = (int64_t(1) << prec) - 1;
    v = std::clamp<int64_t>(v, 0, m);
    return uint16_t(prec >= 16 ? v >> (prec - 16) : (v * 65535 + m / 2) / m);
}

// The decoded image as px8g, px16g or px48RGB from components C (grey: the
// first); false when aborted.
bool ReadNativeSamples(const opj_image_t &Img, bool Grey, std::array<int, 3> C, TPxBitmap &Bitmap,
                       TCodecProgress &Progress)
{
    const int w = int(Img.x1 - Img.x0), h = int(Img.y1 - Img.y0);
    const bool Deep = Img.comps[C[0]].prec > 8;
    const TPxPixelFormat F = Grey ? (Deep ? px16g : px8g) : px48RGB;
    if (!PxAllocateOrAbort(Bitmap, w, h, F, Progress))
        return false;
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        uint8_t *row = Bitmap.ScanLine(y);
        auto *row16 = reinterpret_cast<uint16_t *>(row);
        for (int x = 0; x < w; ++x) {
            if (F == px8g)
                row[x] = Sample8(Img, Img.comps[C[0]], x, y);
            else if (F == px16g)
                row16[x] = Sample16(Img, Img.comps[C[0]], x, y);
            else
                for (int c = 0; c < 3; ++c)
                    row16[x * 3 + c] = Sample16(Img, Img.comps[C[size_t(c)]], x, y);
        }
        Progress.Report(int(int64_t(y) * 100 / h));
    }
    return !Progress.Aborted();
}

// Parses "rate=" and "prg=" options into encoder parameters.
void ApplyOptions(const AnsiString &Options, opj_cparameters_t &P)
{
    P.tcp_numlayers = 1;
    P.tcp_rates[0] = 0; // lossless
    P.cp_disto_alloc = 1;
    size_t i = 0;
    while (i < Options.size()) {
        size_t j = Options.find(' ', i);
        if (j == AnsiString::npos)
            j = Options.size();
        const AnsiString opt = Options.substr(i, j - i);
        if (opt.rfind("rate=", 0) == 0) {
            double r = 0;
            std::from_chars(opt.data() + 5, opt.data() + opt.size(), r);
            if (r > 0 && r < 1)
                P.tcp_rates[0] = float(1 / r);
        } else if (opt == "prg=lrcp") {
            P.prog_order = OPJ_LRCP;
        } else if (opt == "prg=rlcp") {
            P.prog_order = OPJ_RLCP;
        }
        i = j + 1;
    }
}

} // namespace

bool Jp2StreamCheck(TStream &Stream)
{
    static const uint8_t Sig[12] = {0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    const int64_t at = Stream.GetPosition();
    uint8_t b[12];
    const bool ok = Stream.Read(b, 12) == 12 && std::memcmp(b, Sig, 12) == 0;
    Stream.SetPosition(at);
    return ok;
}

bool J2kStreamCheck(TStream &Stream)
{
    static const uint8_t Sig[4] = {0xFF, 0x4F, 0xFF, 0x51};
    const int64_t at = Stream.GetPosition();
    uint8_t b[4];
    const bool ok = Stream.Read(b, 4) == 4 && std::memcmp(b, Sig, 4) == 0;
    Stream.SetPosition(at);
    return ok;
}

AnsiString J2kOptionsText(const TIOParamsVals &Params)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, Params.J2kRate);
    AnsiString s = "rate=" + AnsiString(buf, r.ptr);
    if (Params.J2kProgression == 0)
        s += " prg=lrcp";
    else if (Params.J2kProgression == 1)
        s += " prg=rlcp";
    return s;
}

namespace {

const uint8_t ExifUuid[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E', 'x', 'i', 'f', '-', '>', 'J', 'P', '2'};
const uint8_t IptcUuid[16] = {0x33, 0xc7, 0xa4, 0xd2, 0xb8, 0x1d, 0x47, 0x23,
                              0xa0, 0xba, 0xf1, 0xa3, 0xe0, 0x97, 0xad, 0x38};
const uint8_t XmpUuid[16] = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                             0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};

// The profile of the first colour box of a header box's payload that
// gives one (method 2 or 3).
void ReadProfileOfHeader(const std::vector<uint8_t> &d, TIOParamsVals &Params)
{
    for (size_t At = 0; At + 8 <= d.size();) {
        const uint32_t Length = uint32_t(d[At]) << 24 | uint32_t(d[At + 1]) << 16 | uint32_t(d[At + 2]) << 8 | d[At + 3];
        if (Length < 8 || Length > d.size() - At)
            return;
        if (std::memcmp(&d[At + 4], "colr", 4) == 0 && Length > 11 + 128 && (d[At + 8] == 2 || d[At + 8] == 3)) {
            Params.GetInputIccProfile().LoadFromMemory(&d[At + 11], int64_t(Length - 11));
            return;
        }
        At += Length;
    }
}

// The profile of the header box and the EXIF, IPTC and XMP uuid boxes of a
// .jp2 file from Base on; the stream's position is left at Base.
void ReadMetadataBoxes(TStream &Stream, int64_t Base, TIOParamsVals &Params)
{
    const int64_t Size = Stream.GetSize();
    int64_t At = Base;
    for (int Boxes = 0; Boxes < 4096 && At + 8 <= Size; ++Boxes) {
        uint8_t h[16];
        Stream.SetPosition(At);
        if (Stream.Read(h, 8) != 8)
            break;
        int64_t Length = int64_t(h[0]) << 24 | int64_t(h[1]) << 16 | int64_t(h[2]) << 8 | h[3];
        int64_t Head = 8;
        if (Length == 1) {
            if (Stream.Read(h + 8, 8) != 8)
                break;
            Length = 0;
            for (int i = 8; i < 16; ++i)
                Length = Length << 8 | h[i];
            Head = 16;
        } else if (Length == 0) {
            Length = Size - At;
        }
        if (Length < Head || Length > Size - At)
            break;
        const int64_t Payload = Length - Head;
        if (std::memcmp(h + 4, "jp2h", 4) == 0 && Payload <= (int64_t(1) << 24)) {
            std::vector<uint8_t> d(static_cast<size_t>(Payload));
            if (Stream.Read(d.data(), Payload) != Payload)
                break;
            ReadProfileOfHeader(d, Params);
        } else if (std::memcmp(h + 4, "uuid", 4) == 0 && Payload > 16 && Payload <= (int64_t(1) << 24)) {
            std::vector<uint8_t> d(static_cast<size_t>(Payload));
            if (Stream.Read(d.data(), Payload) != Payload)
                break;
            const uint8_t *Data = d.data() + 16;
            const size_t n = d.size() - 16;
            if (std::memcmp(d.data(), ExifUuid, 16) == 0)
                ExifStreamLoad(Data, int64_t(n), Params);
            else if (std::memcmp(d.data(), IptcUuid, 16) == 0)
                Params.IptcInfo.LoadFromStandardBuffer(Data, n);
            else if (std::memcmp(d.data(), XmpUuid, 16) == 0)
                Params.XmpInfo.assign(Data, Data + n);
        }
        At += Length;
    }
    Stream.SetPosition(Base);
}

} // namespace

void J2kReadStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                   TCodecProgress &Progress)
{
    const bool jp2 = Jp2StreamCheck(Stream);
    if (!jp2 && !J2kStreamCheck(Stream)) {
        Progress.Abort();
        return;
    }
    TOpjIo Io{Stream, Stream.GetPosition()};
    if (jp2)
        ReadMetadataBoxes(Stream, Io.Base, Params);
    TOpjStream S = MakeStream(Io, true);
    TOpjCodec Codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    Quiet(Codec.get());
    bool Ended = false;
    opj_set_error_handler(Codec.get(), OpjNoteEnd, &Ended);
    opj_set_warning_handler(Codec.get(), OpjNoteEnd, &Ended);
    opj_dparameters_t DP;
    opj_set_default_decoder_parameters(&DP);
    opj_image_t *Raw = nullptr;
    if (!opj_setup_decoder(Codec.get(), &DP) || !opj_read_header(S.get(), Codec.get(), &Raw)) {
        opj_image_destroy(Raw);
        if (Ended)
            Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    TOpjImage Img(Raw);
    const int64_t w = int64_t(Img->x1) - Img->x0, h = int64_t(Img->y1) - Img->y0;
    if (w <= 0 || h <= 0 || w * h > PxMaxPixelCount || Img->numcomps == 0) {
        Progress.Abort();
        return;
    }
    TModel Model;
    if (!ModelOf(*Img, Model)) {
        Progress.Abort();
        return;
    }
    Params.Width = Params.OriginalWidth = int(w);
    Params.Height = Params.OriginalHeight = int(h);
    Params.BitsPerSample = int(Img->comps[0].prec);
    Params.SamplesPerPixel = Model == TModel::Grey ? 1 : 3;
    Params.SetUnstatedDpi();
    Params.ColorMap.clear();
    if (ParamsOnly)
        return;
    // The decoder holds every sample of every component: no more than the
    // codestream's bytes could fill, a code-block of 4096 samples a bit at best.
    double Samples = 0;
    for (OPJ_UINT32 c = 0; c < Img->numcomps; ++c) {
        const double dx = std::max<OPJ_UINT32>(Img->comps[c].dx, 1), dy = std::max<OPJ_UINT32>(Img->comps[c].dy, 1);
        Samples += std::ceil(double(w) / dx) * std::ceil(double(h) / dy);
    }
    const double DataBits = double(std::max<int64_t>(0, Stream.GetSize() - Io.Base)) * 8;
    if (Samples > double(PxMaxPixelCount) * 4 ||
        !PxDataCanFill(int64_t(Samples), int64_t(std::min(DataBits * 4096, 9e18)))) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    const bool Decoded = opj_decode(Codec.get(), S.get(), Img.get()) && opj_end_decompress(Codec.get(), S.get());
    if (Ended)
        Params.DataIncomplete = true; // the codestream stops before its last packets
    if (!Decoded) {
        Progress.Abort();
        return;
    }
    S.reset();
    // The JP2 colour box is applied to the image while decoding.
    if (!ModelOf(*Img, Model)) {
        Progress.Abort();
        return;
    }
    Params.SamplesPerPixel = Model == TModel::Grey ? 1 : 3;
    // Components of the model; a missing one falls back to component 0
    // (for RGB green to 1 and blue to 2 where those exist).
    const int n = int(Img->numcomps);
    const int c0 = 0, c1 = Model == TModel::Rgb ? std::min(1, n - 1) : (n > 1 ? 1 : 0),
              c2 = Model == TModel::Rgb ? std::min(2, n - 1) : (n > 2 ? 2 : 0);
    for (int c : {c0, c1, c2})
        if (!Img->comps[c].data || Img->comps[c].w == 0 || Img->comps[c].h == 0) {
            Progress.Abort();
            return;
        }
    // Opacity: the component the colour definition marks, else one beyond
    // the colour components.
    const int Colours = Model == TModel::Grey ? 1 : 3;
    int Opacity = -1;
    for (int c = 0; c < n && Opacity < 0; ++c)
        if (Img->comps[c].alpha)
            Opacity = c;
    if (Opacity < 0 && n > Colours)
        Opacity = Colours;
    if (Opacity >= 0 && (!Img->comps[Opacity].data || Img->comps[Opacity].w == 0 || Img->comps[Opacity].h == 0))
        Opacity = -1;
    const bool bilevel = Model == TModel::Grey && Img->comps[0].prec == 1;
    // Asked for the samples as stored: grey stays grey, more than 8 bits stay
    // 16 (scaled to the full range); a picture with opacity or coded as YCC
    // comes as colour.
    const int Prec = int(Img->comps[c0].prec);
    if (Params.NativePixelFormat && !bilevel && Opacity < 0 && Model != TModel::Ycc &&
        (Model == TModel::Grey || Prec > 8)) {
        if (ReadNativeSamples(*Img, Model == TModel::Grey, {c0, c1, c2}, Bitmap, Progress))
            Params.BitsPerSample = std::clamp(Prec, 8, 16);
        return;
    }
    if (!PxAllocateOrAbort(Bitmap, int(w), int(h), bilevel ? px1g : px24RGB, Progress))
        return;
    if (Opacity >= 0) {
        TPxBitmap &Alpha = Bitmap.AlphaChannel();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Alpha.ScanLine(y)[x] = Sample8(*Img, Img->comps[Opacity], x, y);
        Alpha.SyncFull();
        if (Alpha.Full)
            Bitmap.RemoveAlphaChannel();
    }
    const TYccTables &T = YccTables();
    const opj_image_comp_t &A = Img->comps[c0], &B = Img->comps[c1], &C = Img->comps[c2];
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        uint8_t *row = Bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t v0 = Sample8(*Img, A, x, y);
            if (Model == TModel::Grey) {
                if (bilevel)
                    PxSetBit(row, x, v0 != 0);
                else
                    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v0;
            } else if (Model == TModel::Rgb) {
                row[x * 3] = Sample8(*Img, C, x, y), row[x * 3 + 1] = Sample8(*Img, B, x, y), row[x * 3 + 2] = v0;
            } else {
                const uint8_t cb = Sample8(*Img, B, x, y), cr = Sample8(*Img, C, x, y);
                row[x * 3 + 2] = uint8_t(std::clamp(v0 + T.RCr[cr], 0, 255));
                row[x * 3 + 1] = uint8_t(std::clamp(v0 + T.GCb[cb] + T.GCr[cr], 0, 255));
                row[x * 3] = uint8_t(std::clamp(v0 + T.BCb[cb], 0, 255));
            }
        }
        Progress.Report(int(int64_t(y) * 100 / h));
    }
}

namespace {

// ---- Metadata boxes of a .jp2 file ----

void PutBoxHeader(std::vector<uint8_t> &b, size_t Size, const char *Type)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(Size >> (8 * i)));
    b.insert(b.end(), Type, Type + 4);
}

// A uuid box: the 16-byte identifier, then the payload.
void AddUuidBox(std::vector<uint8_t> &Boxes, const uint8_t (&Uuid)[16], const uint8_t *Data, size_t Size)
{
    if (Size == 0 || Size > 0xFFFFFFFFu - 24)
        return;
    PutBoxHeader(Boxes, 24 + Size, "uuid");
    Boxes.insert(Boxes.end(), Uuid, Uuid + 16);
    Boxes.insert(Boxes.end(), Data, Data + Size);
}

// The EXIF block (its TIFF stream), the IPTC records and the XMP packet of
// Params in the uuid boxes other readers look for.
std::vector<uint8_t> MetadataBoxes(TIOParamsVals &Params)
{
    std::vector<uint8_t> Boxes;
    if (Params.ExifHasData) {
        const std::vector<uint8_t> Exif = ExifBlockSave(Params);
        if (Exif.size() > 6)
            AddUuidBox(Boxes, ExifUuid, Exif.data() + 6, Exif.size() - 6);
    }
    if (Params.IptcInfo.Count() > 0) {
        const std::vector<uint8_t> Iptc = Params.IptcInfo.SaveToStandardBuffer();
        AddUuidBox(Boxes, IptcUuid, Iptc.data(), Iptc.size());
    }
    if (!Params.XmpInfo.empty())
        AddUuidBox(Boxes, XmpUuid, reinterpret_cast<const uint8_t *>(Params.XmpInfo.data()), Params.XmpInfo.size());
    return Boxes;
}

// Where the contiguous codestream box of a .jp2 file begins; the file's size
// when it has none.
size_t CodestreamBoxAt(const uint8_t *d, size_t Size)
{
    size_t At = 0;
    while (At + 8 <= Size) {
        uint64_t Length = uint64_t(d[At]) << 24 | uint64_t(d[At + 1]) << 16 | uint64_t(d[At + 2]) << 8 | d[At + 3];
        if (std::memcmp(d + At + 4, "jp2c", 4) == 0)
            return At;
        if (Length == 1 && At + 16 <= Size) {
            Length = 0;
            for (int i = 0; i < 8; ++i)
                Length = Length << 8 | d[At + 8 + size_t(i)];
        }
        if (Length < 8 || Length > Size - At)
            break;
        At += size_t(Length);
    }
    return Size;
}

uint32_t BoxLength(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The header box of a .jp2 file with its colour box saying the profile
// (method 2) in place of an enumerated space; false (File unchanged) when
// the header or its colour box is not found where the file's layout puts
// them.
bool PutProfileInColourBox(std::vector<uint8_t> &File, const std::vector<uint8_t> &Icc)
{
    size_t At = 0;
    while (At + 8 <= File.size()) {
        const uint32_t Length = BoxLength(&File[At]);
        if (Length < 8 || Length > File.size() - At)
            return false;
        if (std::memcmp(&File[At + 4], "jp2h", 4) != 0) {
            At += Length;
            continue;
        }
        std::vector<uint8_t> Header;
        bool Replaced = false;
        for (size_t Sub = At + 8; Sub + 8 <= At + Length;) {
            const uint32_t SubLength = BoxLength(&File[Sub]);
            if (SubLength < 8 || SubLength > At + Length - Sub)
                return false;
            if (!Replaced && std::memcmp(&File[Sub + 4], "colr", 4) == 0) {
                PutBoxHeader(Header, 8 + 3 + Icc.size(), "colr");
                Header.insert(Header.end(), {2, 0, 0}); // method 2: the profile follows
                Header.insert(Header.end(), Icc.begin(), Icc.end());
                Replaced = true;
            } else {
                Header.insert(Header.end(), File.begin() + long(Sub), File.begin() + long(Sub + SubLength));
            }
            Sub += SubLength;
        }
        if (!Replaced || Header.size() > 0xFFFFFFF0u)
            return false;
        std::vector<uint8_t> Box;
        PutBoxHeader(Box, 8 + Header.size(), "jp2h");
        Box.insert(Box.end(), Header.begin(), Header.end());
        File.erase(File.begin() + long(At), File.begin() + long(At + Length));
        File.insert(File.begin() + long(At), Box.begin(), Box.end());
        return true;
    }
    return false;
}

// The profile of the picture when it describes the samples written (RGB or
// grey) and the load left it unapplied.
const std::vector<uint8_t> *ProfileToWrite(TIOParamsVals &Params, bool Colour)
{
    if (!Params.HasInputIccProfile() || Params.GetInputIccProfile().Applied())
        return nullptr;
    const std::vector<uint8_t> &Icc = Params.GetInputIccProfile().Raw();
    if (Icc.size() < 128 || Icc.size() > 0x7FFFFFFF)
        return nullptr;
    return std::memcmp(&Icc[16], Colour ? "RGB " : "GRAY", 4) == 0 ? &Icc : nullptr;
}

} // namespace

void J2kWriteStream(TStream &Stream, TPxBitmap &Picture, TIOParamsVals &Params, int Format, TCodecProgress &Progress)
{
    // 48-bit colour asked for as grey goes through 24 bits, as other colour does.
    std::unique_ptr<TPxBitmap> Copy;
    // So does 8-bit grey with an alpha channel, which colour keeps.
    if ((Picture.PixelFormat() == px48RGB && Params.J2kColorSpace != 1 && Params.J2kColorSpace != 2) ||
        (Picture.PixelFormat() == px8g && Picture.HasAlphaChannel())) {
        Copy = std::make_unique<TPxBitmap>();
        Copy->Assign(Picture);
        Copy->SetPixelFormat(px24RGB);
        if (Picture.PixelFormat() == px8g)
            Params.J2kColorSpace = 1;
    }
    TPxBitmap &Bitmap = Copy ? *Copy : Picture;
    const TPxPixelFormat fmt = Bitmap.PixelFormat();
    if ((fmt != px24RGB && fmt != px1g && fmt != px8g && fmt != px16g && fmt != px48RGB) || Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    if (fmt == px1g) {
        Params.BitsPerSample = 1;
        Params.J2kColorSpace = 0;
    }
    // 16-bit samples are written as they are (at the 9 to 16 bits they were
    // read with): grey as grey, colour as colour; 8-bit grey as grey.
    const bool deep = fmt == px16g || fmt == px48RGB;
    if (deep) {
        if (Params.BitsPerSample <= 8 || Params.BitsPerSample > 16)
            Params.BitsPerSample = 16;
        if (fmt == px16g)
            Params.J2kColorSpace = 0;
    }
    if (fmt == px8g) {
        Params.BitsPerSample = 8;
        Params.J2kColorSpace = 0;
    }
    const int w = Bitmap.Width(), h = Bitmap.Height();
    // A 24-bit picture keeps at least 8 bits a sample: a smaller BitsPerSample
    // is the index depth of the palette file it was loaded from, and would
    // wash its colours out (white only would stay above 0 at 1 bit).
    const int prec = std::clamp(Params.BitsPerSample, fmt == px1g ? 1 : 8, 16);
    const int64_t m = (int64_t(1) << prec) - 1;
    const bool colour = Params.J2kColorSpace == 1 || Params.J2kColorSpace == 2;
    bool alpha = false;
    if (colour && Bitmap.HasAlphaChannel()) {
        const TPxBitmap &A = Bitmap.AlphaChannel();
        for (int y = 0; y < h && !alpha; ++y)
            for (int x = 0; x < w && !alpha; ++x)
                alpha = A.ScanLine(y)[x] != 255;
    }
    const int n = colour ? (alpha ? 4 : 3) : 1;
    opj_image_cmptparm_t CP[4] = {};
    for (int c = 0; c < n; ++c) {
        CP[c].dx = CP[c].dy = 1;
        CP[c].w = OPJ_UINT32(w), CP[c].h = OPJ_UINT32(h);
        CP[c].prec = OPJ_UINT32(prec);
        CP[c].sgnd = 0;
    }
    TOpjImage Img(opj_image_create(OPJ_UINT32(n), CP, colour ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!Img) {
        Progress.Abort();
        return;
    }
    Img->x0 = Img->y0 = 0;
    Img->x1 = OPJ_UINT32(w), Img->y1 = OPJ_UINT32(h);
    if (alpha)
        Img->comps[3].alpha = 1;
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        const uint8_t *s = Bitmap.ScanLine(y);
        const size_t at = size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            if (fmt == px1g) {
                Img->comps[0].data[at + size_t(x)] = PxGetBit(s, x) ? 1 : 0;
            } else if (fmt == px8g) {
                Img->comps[0].data[at + size_t(x)] = s[x];
            } else if (deep) {
                const uint16_t *s16 = reinterpret_cast<const uint16_t *>(s);
                const auto To = [m](uint16_t v) {
                    return OPJ_INT32(m == 65535 ? v : (int64_t(v) * m + 32767) / 65535);
                };
                if (fmt == px16g)
                    Img->comps[0].data[at + size_t(x)] = To(s16[x]);
                else
                    for (int c = 0; c < n && c < 3; ++c)
                        Img->comps[c].data[at + size_t(x)] = To(s16[x * 3 + c]);
            } else if (!colour) {
                Img->comps[0].data[at + size_t(x)] =
                    OPJ_INT32(PxRGBToGray(s[x * 3 + 2], s[x * 3 + 1], s[x * 3]) * m / 255);
            } else {
                for (int c = 0; c < 3; ++c)
                    Img->comps[c].data[at + size_t(x)] = OPJ_INT32(s[x * 3 + 2 - c] * m / 255);
            }
        }
        if (alpha) {
            const uint8_t *a = Bitmap.AlphaChannel().ScanLine(y);
            for (int x = 0; x < w; ++x)
                Img->comps[3].data[at + size_t(x)] = OPJ_INT32(a[x] * m / 255);
        }
        Progress.Report(int(int64_t(y) * 100 / h));
    }
    if (Progress.Aborted())
        return;

    opj_cparameters_t P;
    opj_set_default_encoder_parameters(&P);
    ApplyOptions(J2kOptionsText(Params), P);
    // A rate below 1 on a 1-bit component flips about half its pixels: a
    // bilevel picture is written whole (small anyway).
    if (fmt == px1g)
        P.tcp_rates[0] = 0;
    P.irreversible = 0;
    while (P.numresolution > 1 && (1 << (P.numresolution - 1)) > std::min(w, h))
        --P.numresolution;
    TOpjCodec Codec(opj_create_compress(Format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    Quiet(Codec.get());
    TMemoryStream Encoded;
    TOpjIo Io{Encoded, 0};
    TOpjStream S = MakeStream(Io, false);
    if (!opj_setup_encoder(Codec.get(), &P, Img.get()) || !opj_start_compress(Codec.get(), Img.get(), S.get()) ||
        !opj_encode(Codec.get(), S.get()) || !opj_end_compress(Codec.get(), S.get())) {
        Progress.Abort();
        return;
    }
    S.reset();
    const auto *Begin = static_cast<const uint8_t *>(Encoded.Memory());
    std::vector<uint8_t> File(Begin, Begin + Encoded.GetSize());
    // A .jp2 file keeps the profile in its colour box and the metadata in
    // boxes before the codestream, which the library does not write.
    if (Format == 0) {
        if (const std::vector<uint8_t> *Icc = ProfileToWrite(Params, colour))
            PutProfileInColourBox(File, *Icc);
        const std::vector<uint8_t> Boxes = MetadataBoxes(Params);
        const size_t At = CodestreamBoxAt(File.data(), File.size());
        if (At < File.size())
            File.insert(File.begin() + long(At), Boxes.begin(), Boxes.end());
    }
    if (Stream.Write(File.data(), int64_t(File.size())) != int64_t(File.size()))
        Progress.Abort();
}

void RegisterJ2kCodec()
{
    for (int Code : {int(fcJp2), int(fcJ2k)}) {
        TPxCodecRoutines R;
        R.FileType = Code;
        R.Read = [](TPxReadRequest &Q) -> int {
            J2kReadStream(Q.Stream, Q.Bitmap, Q.Params, Q.ParamsOnly, Q.Progress);
            return 0;
        };
        R.Write = [Code](TPxWriteRequest &Q) {
            J2kWriteStream(Q.Stream, Q.Bitmap, Q.Params, Code == fcJp2 ? 0 : 1, Q.Progress);
        };
        R.WriteFormatsFile = R.WriteFormatsStream = PxFormats({px24RGB, px1g, px8g, px16g, px48RGB});
        PxRegisterCodec(R);
    }
    PxRegisterProbe(TPxProbeSlot::Jp2, Jp2StreamCheck);
    PxRegisterProbe(TPxProbeSlot::J2k, J2kStreamCheck);
}

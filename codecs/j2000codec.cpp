#include "codecs/j2000codec.h"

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

// The sample of component C at picture pixel (X, Y), brought to 8 bits.
uint8_t Sample8(const opj_image_t &I, const opj_image_comp_t &C, int X, int Y)
{
    int64_t cx = (int64_t(I.x0) + X) / C.dx - C.x0;
    int64_t cy = (int64_t(I.y0) + Y) / C.dy - C.y0;
    if (cx < 0 || cx >= C.w)
        cx = 0;
    if (cy < 0 || cy >= C.h)
        cy = 0;
    int64_t v = C.data[size_t(cy * C.w + cx)];
    const int prec = int(std::clamp<OPJ_UINT32>(C.prec, 1, 31));
    if (C.sgnd)
        v += int64_t(1) << (prec - 1);
    v = std::clamp<int64_t>(v, 0, (int64_t(1) << prec) - 1);
    return uint8_t(prec >= 8 ? v >> (prec - 8) : v << (8 - prec));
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

void J2kReadStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool ParamsOnly,
                   TCodecProgress &Progress)
{
    const bool jp2 = Jp2StreamCheck(Stream);
    if (!jp2 && !J2kStreamCheck(Stream)) {
        Progress.Abort();
        return;
    }
    TOpjIo Io{Stream, Stream.GetPosition()};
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

void J2kWriteStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, int Format, TCodecProgress &Progress)
{
    const TPxPixelFormat fmt = Bitmap.PixelFormat();
    if ((fmt != px24RGB && fmt != px1g) || Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    if (fmt == px1g) {
        Params.BitsPerSample = 1;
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
    P.irreversible = 0;
    while (P.numresolution > 1 && (1 << (P.numresolution - 1)) > std::min(w, h))
        --P.numresolution;
    TOpjCodec Codec(opj_create_compress(Format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    Quiet(Codec.get());
    TOpjIo Io{Stream, Stream.GetPosition()};
    TOpjStream S = MakeStream(Io, false);
    if (!opj_setup_encoder(Codec.get(), &P, Img.get()) || !opj_start_compress(Codec.get(), Img.get(), S.get()) ||
        !opj_encode(Codec.get(), S.get()) || !opj_end_compress(Codec.get(), S.get()))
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
        R.WriteFormatsFile = R.WriteFormatsStream = PxFormats({px24RGB, px1g});
        PxRegisterCodec(R);
    }
    PxRegisterProbe(TPxProbeSlot::Jp2, Jp2StreamCheck);
    PxRegisterProbe(TPxProbeSlot::J2k, J2kStreamCheck);
}

#include "codecs/rawdecoder.h"

#include "codecs/pxcodecio.h"

#include "codecs/rawobject.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// ---- LibRaw data stream over the file-operation table ----

class TTableStream : public LibRaw_abstract_datastream {
public:
    TTableStream(TRawStdioTable *Table, TRawStream *Stream) : T(Table), S(Stream)
    {
        // The decoder reads a file from its start, wherever the stream was.
        if (Valid()) {
            if (T->Seek(S, 0, 2) == 0)
                FSize = T->Tell(S);
            T->Seek(S, 0, 0);
        }
    }
    bool Valid() const { return T && S && T->FileNo(S) != -1; }

    int valid() override { return Valid() ? 1 : 0; }
    int read(void *Buffer, size_t Size, size_t Count) override
    {
        if (Size == 0 || Count == 0)
            return 0;
        // The table counts in 32 bits: large requests go in pieces of whole items.
        const size_t Step = std::max<size_t>(1, size_t(1 << 30) / Size);
        size_t Done = 0;
        while (Done < Count) {
            const size_t Now = std::min(Step, Count - Done);
            const int32_t Got =
                T->Read(static_cast<uint8_t *>(Buffer) + Done * Size, int32_t(Size), int32_t(Now), S);
            if (Got <= 0)
                break;
            Done += size_t(Got);
            if (size_t(Got) < Now)
                break;
        }
        return int(Done);
    }
    int seek(INT64 Offset, int Whence) override
    {
        if (Offset < INT32_MIN || Offset > INT32_MAX)
            return -1;
        return T->Seek(S, int32_t(Offset), Whence);
    }
    INT64 tell() override { return T->Tell(S); }
    INT64 size() override { return FSize; }
    int get_char() override { return T->GetC(S); }
    char *gets(char *Buffer, int Size) override { return T->GetS(Buffer, Size, S); }
    int scanf_one(const char *Format, void *Value) override
    {
        char Token[64];
        int N = 0, Ch;
        while ((Ch = T->GetC(S)) != -1 && (Ch == ' ' || Ch == '\t' || Ch == '\n' || Ch == '\r'))
            ;
        while (Ch != -1 && Ch != ' ' && Ch != '\t' && Ch != '\n' && Ch != '\r' && N < 63) {
            Token[N++] = char(Ch);
            Ch = T->GetC(S);
        }
        Token[N] = 0;
        return N ? std::sscanf(Token, Format, Value) : -1;
    }
    int eof() override { return T->Eof(S) != 0 ? 1 : 0; }
    void *make_jas_stream() override { return nullptr; }

private:
    TRawStdioTable *T;
    TRawStream *S;
    INT64 FSize = 0;
};

// LibRaw with the host's green balance on the raw colour channels, just
// before white balance.
class THostRaw : public LibRaw {
public:
    TRawCallbackTable *Callbacks = nullptr;
    TRawDecoderState State;

protected:
    void scale_colors_loop(float scale_mul[4]) override
    {
        if (Callbacks && Callbacks->PostProcess && imgdata.image) {
            State.SetInt(TRawDecoderState::ShrinkOffset, 0);
            State.SetInt(TRawDecoderState::ColorsOffset, imgdata.idata.colors);
            std::memcpy(State.Bytes + TRawDecoderState::PatternOffset, imgdata.idata.cdesc, 5);
            uint16_t *Image = &imgdata.image[0][0];
            Callbacks->PostProcess(Callbacks, &Image, 0, imgdata.sizes.iwidth, imgdata.sizes.iheight);
        }
        LibRaw::scale_colors_loop(scale_mul);
    }
};

int ErrorOf(int LibRawCode)
{
    const int Code = (LibRawCode < 0 ? -LibRawCode : LibRawCode) % 100000;
    return std::clamp(Code, 1, 254);
}

// A failed call: the error byte set, a non-zero result.
int32_t Fail(uint8_t *Error, int Code)
{
    if (Error)
        *Error = uint8_t(ErrorOf(Code));
    return 1;
}

int DegreesOf(int Flip)
{
    switch (Flip) {
    case 3: return 180;
    case 5: return 270;
    case 6: return 90;
    default: return 0;
    }
}

// Opens the table's input stream in LibRaw and checks the frame size.
int Open(LibRaw &R, TTableStream &Stream)
{
    if (!Stream.Valid())
        return LIBRAW_IO_ERROR;
    int Rc = R.open_datastream(&Stream);
    if (Rc != LIBRAW_SUCCESS)
        return Rc;
    const libraw_image_sizes_t &S = R.imgdata.sizes;
    if (S.width == 0 || S.height == 0 || S.raw_width == 0 || S.raw_height == 0)
        return LIBRAW_FILE_UNSUPPORTED;
    if ((long long)S.raw_width * S.raw_height > RawMaxPixels)
        return LIBRAW_TOO_BIG;
    return LIBRAW_SUCCESS;
}

void CopyText(char *To, const char *From)
{
    if (To)
        std::strncpy(To, From, RawTextSize); // zero-terminated when shorter
}

int32_t Version()
{
    return LibRaw::versionNumber();
}

int32_t RawInfo(TRawStdioTable *Stdio, TRawContext *, TRawInfo *Info, const char *, int32_t HalfSize,
                int32_t *FirstWidth, int32_t *FirstHeight, int32_t *SecondWidth, int32_t *SecondHeight,
                char *Maker, char *Model, char *, uint8_t *Error)
{
    try {
        auto R = std::make_unique<LibRaw>();
        TTableStream Stream(Stdio, Stdio ? Stdio->Input : nullptr);
        if (int Rc = Open(*R, Stream); Rc != LIBRAW_SUCCESS)
            return Fail(Error, Rc);
        const auto &O = R->imgdata.other;
        if (Info) {
            *Info = TRawInfo{};
            Info->IsoSpeed = int32_t(O.iso_speed);
            Info->ExposureTime = O.shutter;
            Info->FNumber = O.aperture;
            Info->FocalLength = O.focal_len;
            Info->Orientation = DegreesOf(R->imgdata.sizes.flip);
        }
        CopyText(Maker, R->imgdata.idata.make);
        CopyText(Model, R->imgdata.idata.model);
        const int Width = R->imgdata.sizes.width, Height = R->imgdata.sizes.height;
        const bool Bayer = R->imgdata.idata.filters != 0;
        R->imgdata.params.half_size = HalfSize ? 1 : 0;
        if (int Rc = R->adjust_sizes_info_only(); Rc != LIBRAW_SUCCESS)
            return Fail(Error, Rc);
        int W = R->imgdata.sizes.iwidth, H = R->imgdata.sizes.iheight;
        if (HalfSize && !Bayer) { // halved by the host's reduction
            W >>= 1;
            H >>= 1;
        }
        *FirstWidth = W;
        *FirstHeight = H;
        *SecondWidth = Width;
        *SecondHeight = Height;
        return 0;
    } catch (const std::bad_alloc &) {
        return Fail(Error, LIBRAW_UNSUFFICIENT_MEMORY);
    } catch (...) {
        return Fail(Error, LIBRAW_UNSPECIFIED_ERROR);
    }
}

// ---- previews ----

bool Put(TRawStdioTable *Stdio, const void *Data, size_t Length)
{
    return Length == 0 || Stdio->Write(Data, 1, int32_t(Length), Stdio->Output) == int32_t(Length);
}

// A bitmap preview (grey or RGB, 8 or 16 bits a sample) as a 24-bit BMP.
bool WriteBmp(TRawStdioTable *Stdio, const libraw_thumbnail_t &T, bool Wide)
{
    const int W = T.twidth, H = T.theight, C = T.tcolors;
    const size_t Sample = Wide ? 2 : 1;
    if (W <= 0 || H <= 0 || (C != 1 && C != 3) || size_t(T.tlength) < size_t(W) * size_t(H) * size_t(C) * Sample)
        return false;
    const uint32_t Stride = (uint32_t(W) * 3 + 3) & ~3u;
    std::vector<uint8_t> Head;
    Head.push_back('B');
    Head.push_back('M');
    PxAppendLE32(Head, 54 + Stride * uint32_t(H));
    PxAppendLE32(Head, 0);
    PxAppendLE32(Head, 54);
    PxAppendLE32(Head, 40);
    PxAppendLE32(Head, uint32_t(W));
    PxAppendLE32(Head, uint32_t(H));
    PxAppendLE16(Head, 1);
    PxAppendLE16(Head, 24);
    for (int i = 0; i < 6; ++i)
        PxAppendLE32(Head, 0);
    if (!Put(Stdio, Head.data(), Head.size()))
        return false;
    std::vector<uint8_t> Row(Stride, 0);
    for (int y = H - 1; y >= 0; --y) {
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t At = (size_t(y) * size_t(W) + size_t(x)) * size_t(C) + size_t(C == 3 ? c : 0);
                const uint8_t V = Wide ? uint8_t(reinterpret_cast<const uint16_t *>(T.thumb)[At] >> 8)
                                       : uint8_t(T.thumb[At]);
                Row[size_t(x) * 3 + size_t(2 - c)] = V;
            }
        if (!Put(Stdio, Row.data(), Row.size()))
            return false;
    }
    return true;
}

int32_t Preview(TRawStdioTable *Stdio, TRawOptions *Options, uint8_t *Error)
{
    auto R = std::make_unique<LibRaw>();
    TTableStream Stream(Stdio, Stdio->Input);
    if (int Rc = Open(*R, Stream); Rc != LIBRAW_SUCCESS)
        return Fail(Error, Rc);
    const libraw_thumbnail_t &T = R->imgdata.thumbnail;
    // Bitmap previews get their length only when unpacked.
    if (T.tlength > Stream.size() || (long long)T.twidth * T.theight > RawMaxPixels)
        return Fail(Error, LIBRAW_NO_THUMBNAIL);
    if (int Rc = R->unpack_thumb(); Rc != LIBRAW_SUCCESS)
        return Fail(Error, Rc);
    if (!Stdio->Output)
        return Fail(Error, LIBRAW_IO_ERROR);
    int Kind = 0;
    switch (T.tformat) {
    case LIBRAW_THUMBNAIL_JPEG:
        if (!Put(Stdio, T.thumb, T.tlength))
            return Fail(Error, LIBRAW_IO_ERROR);
        Kind = 1;
        break;
    case LIBRAW_THUMBNAIL_BITMAP:
    case LIBRAW_THUMBNAIL_BITMAP16: {
        const bool Wide = T.tformat == LIBRAW_THUMBNAIL_BITMAP16;
        if (!WriteBmp(Stdio, T, Wide))
            return Fail(Error, LIBRAW_UNSUPPORTED_THUMBNAIL);
        Kind = Wide ? 3 : 2;
        break;
    }
    default: return Fail(Error, LIBRAW_UNSUPPORTED_THUMBNAIL);
    }
    if (Options)
        Options->Bytes[TRawOptions::PreviewKind] = uint8_t(Kind);
    return 0;
}

// ---- full decodes ----

int ProgressHandler(void *Data, LibRaw_progress Stage, int Current, int Total)
{
    auto *Cb = static_cast<TRawCallbackTable *>(Data);
    if (Cb && Cb->Progress)
        Cb->Progress(Cb, int32_t(Stage), Total, Current, Cb->UserValue, "");
    return 0;
}

int32_t Decode(TRawStdioTable *Stdio, TRawCallbackTable *Cb, TRawOptions *Options, uint8_t **Rows,
               int32_t *Width, int32_t *Height, uint8_t *Error)
{
    if (!Cb || !Options || !Rows || !Width || !Height)
        return Fail(Error, LIBRAW_UNSPECIFIED_ERROR);
    auto R = std::make_unique<THostRaw>();
    R->Callbacks = Cb;
    Cb->DecoderState = &R->State;
    struct TDetach {
        TRawCallbackTable *Cb;
        ~TDetach() { Cb->DecoderState = nullptr; }
    } Detach{Cb};

    TTableStream Stream(Stdio, Stdio->Input);
    if (int Rc = Open(*R, Stream); Rc != LIBRAW_SUCCESS)
        return Fail(Error, Rc);
    R->set_progress_handler(ProgressHandler, Cb);
    libraw_output_params_t &P = R->imgdata.params;
    const bool Half = Options->Bytes[TRawOptions::HalfSize] != 0;
    P.half_size = Half ? 1 : 0;
    P.use_camera_wb = 1;
    P.output_color = 1;
    P.output_bps = 16;
    P.no_auto_bright = 1;
    const bool Bayer = R->imgdata.idata.filters != 0;
    if (int Rc = R->unpack(); Rc != LIBRAW_SUCCESS)
        return Fail(Error, Rc);
    if (R->error_count() > 0)
        return Fail(Error, LIBRAW_DATA_ERROR);
    // The host may choose the white balance; by default the camera's stays.
    if (Cb->WhiteBalance) {
        TRawWhiteBalance Balance{};
        for (int c = 0; c < 4; ++c) {
            Balance.Multipliers[c] = R->imgdata.color.cam_mul[c];
            Balance.Daylight[c] = R->imgdata.color.pre_mul[c];
        }
        Balance.Colors = R->imgdata.idata.colors;
        if (Cb->WhiteBalance(Cb, &Balance, P.use_camera_wb) != 0) {
            bool Usable = true;
            for (int c = 0; c < 3; ++c)
                Usable = Usable && std::isfinite(Balance.Multipliers[c]) && Balance.Multipliers[c] > 0;
            if (Usable) {
                // The camera's balance would take precedence over the host's.
                P.use_camera_wb = 0;
                for (int c = 0; c < 4; ++c)
                    P.user_mul[c] = std::isfinite(Balance.Multipliers[c]) ? std::max(0.0f, Balance.Multipliers[c]) : 0;
            }
        }
    }
    if (int Rc = R->dcraw_process(); Rc != LIBRAW_SUCCESS)
        return Fail(Error, Rc);
    if (!R->imgdata.image)
        return Fail(Error, LIBRAW_UNSPECIFIED_ERROR);

    int IW = R->imgdata.sizes.iwidth, IH = R->imgdata.sizes.iheight;
    uint16_t *Image = &R->imgdata.image[0][0];
    // Channel 3 carries no colour after processing: clear it so the final
    // pass balances nothing, and let it halve what LibRaw could not.
    for (size_t i = 0, N = size_t(IW) * size_t(IH); i < N; ++i)
        Image[i * 4 + 3] = 0;
    TRawDecoderState &St = R->State;
    St = TRawDecoderState{};
    St.SetInt(TRawDecoderState::ColorsOffset, 3);
    std::memcpy(St.Bytes + TRawDecoderState::PatternOffset, "RGB", 4);
    if (Half && !Bayer) {
        St.SetInt(TRawDecoderState::ShrinkOffset, 1);
        St.SetInt(TRawDecoderState::ShiftOffset, 1);
    }
    Cb->PostProcess(Cb, &Image, 0, IW, IH);
    if (St.Int(TRawDecoderState::AbandonOffset) != 0)
        return Fail(Error, LIBRAW_DATA_ERROR);
    if (Half && !Bayer) {
        IW >>= 1;
        IH >>= 1;
    }

    const int Flip = Options->Int(TRawOptions::Orientation) == -1 ? R->imgdata.sizes.flip : 0;
    const int OW = (Flip & 4) ? IH : IW, OH = (Flip & 4) ? IW : IH;
    // The white point as LibRaw's own auto-brightness takes it: per colour,
    // the level above which the brightest share (auto_bright_thr) of the
    // whole picture lies; the brightest colour wins. The centre-weighted
    // modes of the white-point callback judge the middle ninth alone, which
    // brightens every picture whose highlights lie elsewhere.
    std::vector<int32_t> Hist(4 * RawHistogramBins);
    Cb->Histogram(Cb, Hist.data(), int32_t(Hist.size() * sizeof(int32_t)), Flip, OW, OH, 3, 0, &Image, 0);
    const int64_t Share = int64_t(double(OW) * double(OH) * double(R->imgdata.params.auto_bright_thr));
    int White = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t *H = Hist.data() + size_t(c) * RawHistogramBins;
        int Level = RawHistogramBins;
        int64_t Total = 0;
        while (--Level > 32)
            if ((Total += H[Level]) > Share)
                break;
        White = std::max(White, Level);
    }
    float Bright = Options->Float(TRawOptions::Brightness);
    if (!(Bright > 0))
        Bright = 1.0f;
    std::vector<uint16_t> Curve(65536);
    Cb->ToneCurve(Cb, Curve.data(), White, Bright, 0, 0, 0, 0, 0, 0);
    Cb->CurveStore(Cb, Curve.data());
    std::vector<uint8_t> Curve8(65536);
    for (size_t i = 0; i < Curve.size(); ++i)
        Curve8[i] = uint8_t(Curve[i] >> 8);

    // Output pixel (x, y) comes from the stored pixel flip_index(y, x).
    auto Index = [&](int Row, int Col) {
        if (Flip & 4)
            std::swap(Row, Col);
        if (Flip & 2)
            Row = IH - 1 - Row;
        if (Flip & 1)
            Col = IW - 1 - Col;
        return ptrdiff_t(Row) * IW + Col;
    };
    const int CopyW = std::min(OW, int(*Width)), CopyH = std::min(OH, int(*Height));
    if (CopyW > 0 && CopyH > 0) {
        const ptrdiff_t Start = Index(0, 0);
        const ptrdiff_t ColStep = Index(0, 1 < OW ? 1 : 0) - Start;
        const ptrdiff_t RowStep = OH > 1 ? Index(1, 0) - Start : 0;
        for (int y = 0; y < CopyH; ++y) {
            uint8_t *Out = Rows[y];
            if (!Out)
                continue;
            const uint16_t *Px = Image + (Start + RowStep * y) * 4;
            for (int x = 0; x < CopyW; ++x, Px += ColStep * 4, Out += 3) {
                Out[0] = Curve8[Px[2]];
                Out[1] = Curve8[Px[1]];
                Out[2] = Curve8[Px[0]];
            }
        }
    }
    *Width = OW;
    *Height = OH;
    return 0;
}

int32_t FromRawToPSD(TRawStdioTable *Stdio, TRawContext *, TRawInfo *, TRawCallbackTable *Callbacks, const char *,
                     const char *, TRawOptions *Options, uint8_t **Rows, int32_t *Width, int32_t *Height, char *,
                     char *, char *, uint8_t *Error)
{
    try {
        if (!Stdio)
            return Fail(Error, LIBRAW_IO_ERROR);
        if (Options && Options->Bytes[TRawOptions::PreviewRequest])
            return Preview(Stdio, Options, Error);
        return Decode(Stdio, Callbacks, Options, Rows, Width, Height, Error);
    } catch (const std::bad_alloc &) {
        return Fail(Error, LIBRAW_UNSUFFICIENT_MEMORY);
    } catch (...) {
        return Fail(Error, LIBRAW_UNSPECIFIED_ERROR);
    }
}

// The preview of the table's input stream to its output stream.
int32_t ExtractThumbnail(TRawStdioTable *Stdio, const char *, const char *)
{
    uint8_t Error = 0;
    TRawOptions Options;
    try {
        return Stdio ? Preview(Stdio, &Options, &Error) : 1;
    } catch (...) {
        return 1;
    }
}

} // namespace

void *RawDecoderEntryPoint(const char *Name)
{
    if (!Name)
        return nullptr;
    if (std::strcmp(Name, "MSDCRAW_Version") == 0)
        return reinterpret_cast<void *>(&Version);
    if (std::strcmp(Name, "RawInfo") == 0)
        return reinterpret_cast<void *>(&RawInfo);
    if (std::strcmp(Name, "FromRawToPSD") == 0)
        return reinterpret_cast<void *>(&FromRawToPSD);
    if (std::strcmp(Name, "ExtractThumbnail") == 0)
        return reinterpret_cast<void *>(&ExtractThumbnail);
    return nullptr;
}

#include "readers/TIFFJPEGDecoder.h"

#include "readers/RareStrings.h"
#include <QDebug>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <mutex>

namespace {

std::mutex WarningLock;
TReaderWarningHandler &WarningHandler()
{
    static TReaderWarningHandler Handler;
    return Handler;
}

void ShowWarning(const char *Text)
{
    TReaderWarningHandler Handler;
    {
        std::lock_guard<std::mutex> G(WarningLock);
        Handler = WarningHandler();
    }
    const QString Caption = QStringLiteral("Warning"), Message = QString::fromLatin1(Text);
    if (Handler)
        Handler(Caption, Message);
    else
        qWarning().noquote() << Message;
}

const uint8_t EndOfImage[2] = {0xFF, 0xD9};

// Error manager: the library's error exit jumps back to the call that was
// running; the code is raised as "JPEG error #%d" from there. Messages are
// discarded.
struct TErrorMgr {
    jpeg_error_mgr Pub;
    jmp_buf Jump;
};

void ErrorExit(j_common_ptr Info)
{
    longjmp(reinterpret_cast<TErrorMgr *>(Info->err)->Jump, 1);
}
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char *Buffer)
{
    Buffer[0] = 0;
}
void ResetErrors(j_common_ptr Info)
{
    Info->err->num_warnings = 0;
    Info->err->msg_code = 0;
}

// Source manager over one memory block; running out shows the warning and
// offers an end-of-image marker.
struct TSourceMgr {
    jpeg_source_mgr Pub;
    const uint8_t *Data;
    size_t Length;
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr Info)
{
    ShowWarning("JPEG decompression error. Unexpected end of input.");
    Info->src->next_input_byte = EndOfImage;
    Info->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr Info, long Count)
{
    if (Count <= 0)
        return;
    if (size_t(Count) <= Info->src->bytes_in_buffer) {
        Info->src->next_input_byte += Count;
        Info->src->bytes_in_buffer -= size_t(Count);
    } else {
        FillInput(Info);
    }
}

void TermSource(j_decompress_ptr) {}

void Offer(TSourceMgr &Src, const uint8_t *Data, size_t Length)
{
    Src.Pub.init_source = InitSource;
    Src.Pub.fill_input_buffer = FillInput;
    Src.Pub.skip_input_data = SkipInput;
    Src.Pub.resync_to_restart = jpeg_resync_to_restart;
    Src.Pub.term_source = TermSource;
    Src.Pub.next_input_byte = Data;
    Src.Pub.bytes_in_buffer = Length;
    Src.Data = Data;
    Src.Length = Length;
}

[[noreturn]] void RaiseCompression(const char *Text)
{
    throw ERareCompression(QString::fromLatin1(Text));
}

}  // namespace

void SetReaderWarningHandler(TReaderWarningHandler Handler)
{
    std::lock_guard<std::mutex> G(WarningLock);
    WarningHandler() = std::move(Handler);
}

struct TTIFFJPEGDecoder::TState {
    jpeg_decompress_struct Decompressor{};
    TErrorMgr Error{};
    TSourceMgr Tables{};
    TSourceMgr Strip{};
    bool Created = false;

    // Runs a library call; an error exit comes back here and is raised.
    template <class F>
    void Call(F Body)
    {
        if (setjmp(Error.Jump) != 0)
            throw EInvalidGraphic(QStringLiteral("JPEG error #%1").arg(Error.Pub.msg_code));
        Body();
    }
};

TTIFFJPEGDecoder::TTIFFJPEGDecoder(const TImageProperties &Props) : PropsRef(Props), FState(std::make_unique<TState>())
{
    if (!Props.JPEGTableBytes.empty()) {
        TablesData = Props.JPEGTableBytes.data();
        TablesLength = uint32_t(Props.JPEGTableBytes.size());
    }
}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder()
{
    if (FState->Created)
        jpeg_destroy_decompress(&FState->Decompressor);
}

void TTIFFJPEGDecoder::UnpackBegin()
{
    TState &S = *FState;
    if (S.Created) {
        jpeg_destroy_decompress(&S.Decompressor);
        S.Created = false;
    }
    jpeg_std_error(&S.Error.Pub);
    S.Error.Pub.error_exit = ErrorExit;
    S.Error.Pub.emit_message = EmitMessage;
    S.Error.Pub.output_message = OutputMessage;
    S.Error.Pub.format_message = FormatMessage;
    S.Error.Pub.reset_error_mgr = ResetErrors;
    S.Decompressor.err = &S.Error.Pub;
    S.Call([&] { jpeg_create_decompress(&S.Decompressor); });
    S.Created = true;

    const TByteArray &Sub = PropsRef.ChromaSubsampling;
    SamplingH = Sub.size() >= 1 ? Sub[0] : 1;
    SamplingV = Sub.size() >= 2 ? Sub[1] : 1;

    if (TablesData) {
        Offer(S.Tables, TablesData, TablesLength);
        S.Decompressor.src = &S.Tables.Pub;
        int Result = 0;
        S.Call([&] { Result = jpeg_read_header(&S.Decompressor, FALSE); });
        if (Result != JPEG_HEADER_TABLES_ONLY)
            RaiseCompression("Bogus JPEG tables field.");
    }
    S.Decompressor.src = &S.Strip.Pub;
}

void TTIFFJPEGDecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    TState &S = *FState;
    if (!S.Created)
        return;
    jpeg_decompress_struct &D = S.Decompressor;
    jpeg_abort_decompress(&D);  // keeps the tables

    StripData = Source;
    StripLength = uint32_t(std::max(PackedSize, 0));
    Offer(S.Strip, StripData, StripLength);
    D.src = &S.Strip.Pub;
    bool Started = false;
    try {
        S.Call([&] { jpeg_read_header(&D, TRUE); });

        const TImageProperties &P = PropsRef;
        const uint32_t Left = P.PixelHeight > P.RowCursor ? P.PixelHeight - P.RowCursor : 0;
        const uint32_t Rows = std::min(P.StripRows.empty() ? P.PixelHeight : P.StripRows[0], Left);
        RowBytes = P.LineBytes;
        if (D.image_width != P.PixelWidth || D.image_height != Rows)
            RaiseCompression("Improper JPEG strip/tile size.");
        const int Components = P.PlaneLayout == 1 ? P.SampleCount : 1;
        if (D.num_components != Components)
            RaiseCompression("Improper JPEG component count.");
        if (D.data_precision != P.SampleBits)
            RaiseCompression("Improper JPEG data precision.");
        if (P.PlaneLayout == 1) {
            bool Ok = D.comp_info[0].h_samp_factor == SamplingH && D.comp_info[0].v_samp_factor == SamplingV;
            for (int C = 1; C < D.num_components; ++C)
                Ok = Ok && D.comp_info[C].h_samp_factor == 1 && D.comp_info[C].v_samp_factor == 1;
            if (!Ok)
                RaiseCompression("Improper JPEG sampling factors.");
        } else if (D.comp_info[0].h_samp_factor != 1 || D.comp_info[0].v_samp_factor != 1) {
            RaiseCompression("Improper JPEG sampling factors.");
        }

        D.jpeg_color_space = P.Scheme == scYCbCr ? JCS_YCbCr : JCS_UNKNOWN;
        D.out_color_space = JCS_EXT_BGR;  // blue, green, red bytes
        D.raw_data_out = FALSE;
        S.Call([&] { jpeg_start_decompress(&D); });
        Started = true;

        const int32_t Out = std::max(UnpackedSize, 0);
        if (RowBytes == 0 || Out % int32_t(RowBytes) != 0)
            RaiseCompression("Fractional JPEG scanline unsupported.");
        // A row never holds more than the output width; a wider one would
        // overrun RowBytes.
        if (uint64_t(D.output_width) * uint64_t(D.output_components) > RowBytes)
            RaiseCompression("Improper JPEG strip/tile size.");
        const int32_t Count = Out / int32_t(RowBytes);
        for (int32_t R = 0; R < Count; ++R) {
            JSAMPROW Row = Target + size_t(R) * RowBytes;
            JDIMENSION Got = 0;
            S.Call([&] { Got = jpeg_read_scanlines(&D, &Row, 1); });
            if (Got == 0)
                break;
        }
        if (D.output_scanline >= D.output_height)
            S.Call([&] { jpeg_finish_decompress(&D); });
        else
            jpeg_abort_decompress(&D);
    } catch (...) {
        if (Started)
            jpeg_abort_decompress(&D);
        throw;
    }
    Source += StripLength;
    Target += std::max(UnpackedSize, 0);
}

void TTIFFJPEGDecoder::UnpackEnd()
{
    if (FState->Created) {
        jpeg_destroy_decompress(&FState->Decompressor);
        FState->Created = false;
    }
}

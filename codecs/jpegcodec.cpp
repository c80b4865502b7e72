#include "codecs/jpegcodec.h"

#include "codecs/exifblock.h"
#include "codecs/jpegcodec_p.h"
#include "codecs/jpegexif.h"
#include "codecs/jpegmarkers.h"
#include "codecs/pixkitio.h"
#include "codecs/pngcodec.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <memory>
#include <new>
#include <vector>

// ---- libjpeg glue ----

namespace {

// Progressive files with more scans than this are refused: each scan costs a
// pass over the coefficients, so a hostile file could keep us busy for ages.
constexpr int MaxScans = 500;

void JpegErrorExit(j_common_ptr Info)
{
    auto *Err = reinterpret_cast<TJpegErrorMgr *>(Info->err);
    Err->ErrorCode = Err->Pub.msg_code;
    if (Err->Aborting)
        Err->Aborting->store(true);
    // Raised by the finish calls when rows are missing; the library copes
    // with a return there.
    if (Err->Pub.msg_code == JERR_TOO_LITTLE_DATA)
        return;
    if (!Err->Jump)
        std::abort(); // a library call outside JpegCall: a bug of ours
    longjmp(*Err->Jump, 1);
}

void JpegEmitMessage(j_common_ptr Info, int Level)
{
    if (Level >= 0)
        return;
    auto *Err = reinterpret_cast<TJpegErrorMgr *>(Info->err);
    ++Err->Pub.num_warnings;
    Err->LastWarning = Err->Pub.msg_code;
    if (JpegWarningLosesData(Err->Pub.msg_code))
        Err->DataDamaged = true;
}

void JpegOutputMessage(j_common_ptr) {}

void JpegFormatMessage(j_common_ptr, char *Buffer)
{
    Buffer[0] = 0;
}

void JpegResetErrors(j_common_ptr Info)
{
    Info->err->num_warnings = 0;
    Info->err->msg_code = 0;
    reinterpret_cast<TJpegErrorMgr *>(Info->err)->DataDamaged = false;
}

void JpegProgressMonitor(j_common_ptr Info)
{
    if (Info->is_decompressor && reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > MaxScans)
        ERREXIT1(Info, JERR_BAD_SCAN_SCRIPT, MaxScans);
}

// Stream reads and writes never raise by contract; a stream that does all
// the same counts as one that moved nothing. Kept out of line so that no
// handler frame is live when the library jumps.
[[gnu::noinline]] int64_t ReadSome(TStream &Stream, void *Buffer, int64_t Count) noexcept
{
    try {
        return Stream.Read(Buffer, Count);
    } catch (...) {
        return 0;
    }
}

[[gnu::noinline]] int64_t WriteSome(TStream &Stream, const void *Buffer, int64_t Count) noexcept
{
    try {
        return Stream.Write(Buffer, Count);
    } catch (...) {
        return 0;
    }
}

[[gnu::noinline]] void SeekAhead(TStream &Stream, int64_t Count) noexcept
{
    try {
        Stream.Seek(Count, TSeekOrigin::soCurrent);
    } catch (...) {
    }
}

void SourceInit(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr Info)
{
    auto *Src = reinterpret_cast<TJpegSourceMgr *>(Info->src);
    int64_t Got = ReadSome(*Src->Stream, Src->Buffer, TJpegSourceMgr::BufferSize);
    if (Got <= 0) {
        if (Src->StartOfFile)
            ERREXIT(Info, JERR_INPUT_EMPTY);
        WARNMS(Info, JWRN_JPEG_EOF);
        Src->Buffer[0] = 0xFF;
        Src->Buffer[1] = JPEG_EOI;
        Got = 2;
        Src->HitEnd = true;
    }
    Src->Pub.next_input_byte = Src->Buffer;
    Src->Pub.bytes_in_buffer = size_t(Got);
    Src->StartOfFile = false;
    return TRUE;
}

void SourceSkip(j_decompress_ptr Info, long Count)
{
    if (Count <= 0)
        return;
    auto *Src = reinterpret_cast<TJpegSourceMgr *>(Info->src);
    if (size_t(Count) <= Src->Pub.bytes_in_buffer) {
        Src->Pub.next_input_byte += Count;
        Src->Pub.bytes_in_buffer -= size_t(Count);
        return;
    }
    SeekAhead(*Src->Stream, Count - int64_t(Src->Pub.bytes_in_buffer));
    Src->Pub.next_input_byte = Src->Buffer;
    Src->Pub.bytes_in_buffer = 0;
}

void SourceTerm(j_decompress_ptr) {}

void DestInit(j_compress_ptr Info)
{
    auto *Dest = reinterpret_cast<TJpegDestMgr *>(Info->dest);
    Dest->Pub.next_output_byte = Dest->Buffer;
    Dest->Pub.free_in_buffer = TJpegDestMgr::BufferSize;
}

void DestPut(TJpegDestMgr *Dest, int64_t Count)
{
    if (Count <= 0 || Dest->WriteFailed)
        return;
    if (WriteSome(*Dest->Stream, Dest->Buffer, Count) != Count) {
        Dest->WriteFailed = true;
        if (Dest->Aborting)
            Dest->Aborting->store(true);
    }
}

boolean DestEmpty(j_compress_ptr Info)
{
    auto *Dest = reinterpret_cast<TJpegDestMgr *>(Info->dest);
    DestPut(Dest, TJpegDestMgr::BufferSize);
    Dest->Pub.next_output_byte = Dest->Buffer;
    Dest->Pub.free_in_buffer = TJpegDestMgr::BufferSize;
    return TRUE;
}

void DestTerm(j_compress_ptr Info)
{
    auto *Dest = reinterpret_cast<TJpegDestMgr *>(Info->dest);
    DestPut(Dest, TJpegDestMgr::BufferSize - int64_t(Dest->Pub.free_in_buffer));
    Dest->Pub.next_output_byte = Dest->Buffer;
    Dest->Pub.free_in_buffer = TJpegDestMgr::BufferSize;
}

} // namespace

jpeg_error_mgr *JpegInitErrorMgr(TJpegErrorMgr &Err, std::atomic<bool> *Aborting)
{
    jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = JpegErrorExit;
    Err.Pub.emit_message = JpegEmitMessage;
    Err.Pub.output_message = JpegOutputMessage;
    Err.Pub.format_message = JpegFormatMessage;
    Err.Pub.reset_error_mgr = JpegResetErrors;
    Err.Jump = nullptr;
    Err.Aborting = Aborting;
    Err.ErrorCode = 0;
    Err.LastWarning = 0;
    Err.DataDamaged = false;
    return &Err.Pub;
}

bool JpegWarningLosesData(int Code)
{
    switch (Code) {
    case JWRN_BOGUS_PROGRESSION: // coefficients of a scan left out
    case JWRN_HIT_MARKER:        // a segment ended before its data: the rest is zeros
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC: // a restart marker lost: rows skipped or repeated
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

QString JpegMessageText(int Code)
{
    jpeg_error_mgr Std;
    jpeg_std_error(&Std);
    if (Code < 0 || Code > Std.last_jpeg_message || !Std.jpeg_message_table[Code])
        return QStringLiteral("Corrupted");
    if (Code == JMSG_COPYRIGHT || Code == JMSG_VERSION)
        return QString();
    if (Code == JTRC_QUANTVALS || Code == JTRC_HUFFBITS)
        return QStringLiteral("?");
    const char *s = Std.jpeg_message_table[Code];
    std::string Text;
    while (*s) {
        if (*s != '%') {
            Text += *s++;
            continue;
        }
        ++s;
        while (*s && std::strchr("-+ #0123456789.l", *s))
            ++s;
        if (*s)
            ++s; // the conversion letter
        Text += '?';
    }
    return QString::fromLatin1(Text.c_str());
}

void JpegStreamSource(j_decompress_ptr Info, TJpegSourceMgr &Src, TStream &Stream)
{
    Src.Pub.init_source = SourceInit;
    Src.Pub.fill_input_buffer = SourceFill;
    Src.Pub.skip_input_data = SourceSkip;
    Src.Pub.resync_to_restart = jpeg_resync_to_restart;
    Src.Pub.term_source = SourceTerm;
    Src.Pub.next_input_byte = nullptr;
    Src.Pub.bytes_in_buffer = 0;
    Src.Stream = &Stream;
    Src.StartOfFile = true;
    Src.HitEnd = false;
    Info->src = &Src.Pub;
}

void JpegStreamDestination(j_compress_ptr Info, TJpegDestMgr &Dest, TStream &Stream, std::atomic<bool> *Aborting)
{
    Dest.Pub.init_destination = DestInit;
    Dest.Pub.empty_output_buffer = DestEmpty;
    Dest.Pub.term_destination = DestTerm;
    Dest.Stream = &Stream;
    Dest.Aborting = Aborting;
    Dest.WriteFailed = false;
    Info->dest = &Dest.Pub;
}

void JpegCheckFrame(j_decompress_ptr Info, bool WholeFrame)
{
    if (Info->image_width == 0 || Info->image_height == 0)
        ERREXIT(Info, JERR_EMPTY_IMAGE);
    // Several scans keep every coefficient of the frame, whatever the output's scale.
    if ((WholeFrame || jpeg_has_multiple_scans(Info)) &&
        int64_t(Info->image_width) * Info->image_height > PxMaxPixelCount)
        ERREXIT1(Info, JERR_IMAGE_TOO_BIG, unsigned(PxMaxPixelCount));
    // A Huffman code takes a bit at least, and every 8 x 8 block of the frame
    // has one: a frame far beyond what the rest of its data could fill is a
    // claim of the header, refused as data that ended before the picture.
    // (Arithmetic coding can spend less than a bit on a block.)
    if (!Info->arith_code && Info->src && Info->src->init_source == SourceInit) {
        auto *Src = reinterpret_cast<TJpegSourceMgr *>(Info->src);
        int64_t Left = int64_t(Info->src->bytes_in_buffer);
        if (Src->Stream)
            Left += std::max<int64_t>(0, Src->Stream->GetSize() - Src->Stream->GetPosition());
        if (!PxDataCanFill(int64_t(Info->image_width) * Info->image_height, Left * 8 * 64)) {
            Src->HitEnd = true;
            ERREXIT(Info, JERR_INPUT_EOF);
        }
    }
}

TJpegDecoder::TJpegDecoder(std::atomic<bool> *Aborting)
{
    Info.err = JpegInitErrorMgr(Err, Aborting);
}

TJpegDecoder::~TJpegDecoder()
{
    if (Created)
        jpeg_destroy_decompress(&Info);
}

bool TJpegDecoder::Create()
{
    j_decompress_ptr I = &Info;
    Created = JpegCall(Err, [I] { jpeg_create_decompress(I); });
    if (Created) {
        Progress.progress_monitor = JpegProgressMonitor;
        Info.progress = &Progress;
    }
    return Created;
}

TJpegEncoder::TJpegEncoder(std::atomic<bool> *Aborting)
{
    Info.err = JpegInitErrorMgr(Err, Aborting);
    Dest.Aborting = Aborting;
}

TJpegEncoder::~TJpegEncoder()
{
    if (Created)
        jpeg_destroy_compress(&Info);
}

bool TJpegEncoder::Create()
{
    j_compress_ptr I = &Info;
    Created = JpegCall(Err, [I] { jpeg_create_compress(I); });
    return Created;
}

// ---- Start, length and ICC chunks ----

int64_t JpegFindStart(TStream &Stream)
{
    constexpr int Positions = 150;
    const int64_t Start = Stream.GetPosition();
    uint8_t Head[Positions + 2];
    const int64_t Got = ReadSome(Stream, Head, sizeof Head);
    Stream.SetPosition(Start);
    for (int64_t i = 0; i + 2 < Got; ++i)
        if (Head[i] == 0xFF && Head[i + 1] == 0xD8 && Head[i + 2] == 0xFF)
            return Start + i;
    return -1;
}

bool JpegStreamCheck(TStream &Stream)
{
    return JpegFindStart(Stream) != -1;
}

int64_t JpegDataLength(TStream &Stream)
{
    const int64_t Start = Stream.GetPosition();
    const int64_t Left = std::max<int64_t>(0, Stream.GetSize() - Start);
    // Segments are stepped over by their length, the scan data byte by byte up to EOI.
    TJpegMarkerReader R(Stream);
    TJpegMarker M;
    while (R.Next(M) && M.Code != 0xD9) {
    }
    Stream.SetPosition(Start);
    return std::min(R.Position() - Start, Left);
}

int EstimateJpegQuality(const jpeg_decompress_struct *Info)
{
    static const int StdLuminance[DCTSIZE2] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const JQUANT_TBL *Table = Info->quant_tbl_ptrs[0];
    if (!Table)
        return 0;
    int Best = 0;
    long BestDiff = -1;
    for (int Quality = 100; Quality >= 1; --Quality) {
        const int Scale = Quality < 50 ? 5000 / Quality : 200 - Quality * 2;
        long Diff = 0;
        for (int i = 0; i < DCTSIZE2; ++i) {
            const long Want = std::clamp((StdLuminance[i] * long(Scale) + 50) / 100, 1L, 255L);
            Diff += std::labs(long(Table->quantval[i]) - Want);
        }
        if (BestDiff < 0 || Diff < BestDiff) {
            BestDiff = Diff;
            Best = Quality;
        }
    }
    return Best;
}

void JpegReadIccChunks(TStream &Stream, TIOParamsVals &Params)
{
    static const char Signature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    const int64_t Start = Stream.GetPosition();
    TJpegMarkerReader R(Stream);
    std::vector<std::vector<uint8_t>> Slots(256);
    std::vector<bool> Have(256, false);
    int Seen = 0, Count = 0;
    TJpegMarker M;
    std::vector<uint8_t> Payload;
    while (R.Next(M)) {
        const uint8_t m = M.Code;
        if (m == 0xD9)
            break;
        if (!M.HasLength)
            continue;
        // Tables, SOS, APPn and comments are passed; a frame header ends the search.
        const bool Skipped = m == 0xC4 || m == 0xC8 || m == 0xCC || (m >= 0xDA && m <= 0xE1) || m >= 0xE3;
        if ((!Skipped && m != 0xE2) || M.BadLength)
            break;
        if (m != 0xE2)
            continue;
        if (!R.ReadPayload(Payload))
            break;
        if (Payload.size() < 14 || std::memcmp(Payload.data(), Signature, sizeof Signature) != 0)
            continue;
        const int Seq = Payload[12];
        Count = Payload[13];
        if (Seq >= 1 && !Have[size_t(Seq)]) {
            Have[size_t(Seq)] = true;
            Slots[size_t(Seq)].assign(Payload.begin() + 14, Payload.end());
        }
        if (++Seen >= Count)
            break;
    }
    Stream.SetPosition(Start);
    if (Count < 1)
        return;
    std::vector<uint8_t> Profile;
    for (int i = 1; i <= Count; ++i) {
        if (!Have[size_t(i)])
            return; // a chunk is missing: the profile is dropped
        Profile.insert(Profile.end(), Slots[size_t(i)].begin(), Slots[size_t(i)].end());
    }
    if (!Profile.empty())
        Params.GetInputIccProfile().LoadFromMemory(Profile.data(), int64_t(Profile.size()));
}

// ---- Decoding ----

namespace {

// A double truncated toward zero into the int range.
int TruncInt(double Value)
{
    if (!(Value > double(INT_MIN)))
        return Value < 0 ? INT_MIN : 0; // also NaN
    if (Value >= double(INT_MAX))
        return INT_MAX;
    return int(Value);
}

constexpr char XmpSignature[] = "http://ns.adobe.com/xap/1.0/";

bool IsXmpMarker(const TPxMarkerList &Markers, int Index)
{
    if (Markers.MarkerType(Index) != JPEG_APP0 + 1 || Markers.MarkerLength(Index) < 30)
        return false;
    return std::memcmp(Markers.MarkerData(Index).data(), XmpSignature, 24) == 0;
}

bool IsExifMarker(uint8_t Type, const std::vector<uint8_t> &Data)
{
    return Type == JPEG_APP0 + 1 && Data.size() >= 5 && std::memcmp(Data.data(), "Exif\0", 5) == 0;
}

// The IPTC records (resource 0x0404) of a Photoshop APP13 segment; empty
// without.
std::vector<uint8_t> IptcOfPhotoshopSegment(const std::vector<uint8_t> &D)
{
    static const char Signature[] = "Photoshop 3.0"; // with its zero byte
    if (D.size() < sizeof Signature || std::memcmp(D.data(), Signature, sizeof Signature) != 0)
        return {};
    return IptcOfPhotoshopResources(D.data() + sizeof Signature, D.size() - sizeof Signature);
}

// IptcInfo from the first APP13 segment whose IPTC resource holds records.
void ReadIptcMarker(TIOParamsVals &Params)
{
    const TPxMarkerList &Markers = Params.JpegMarkers;
    for (int i = 0; i < Markers.Count(); ++i) {
        if (Markers.MarkerType(i) != JPEG_APP0 + 13)
            continue;
        const std::vector<uint8_t> Block = IptcOfPhotoshopSegment(Markers.MarkerData(i));
        TPxIPTCInfoList Records;
        Records.LoadFromStandardBuffer(Block.data(), Block.size());
        if (Records.Count() > 0) {
            Params.IptcInfo = std::move(Records);
            return;
        }
    }
}

void ReadMetadataMarkers(TPxBitmap &Bitmap, TIOParamsVals &Params, bool Pixels)
{
    ReadIptcMarker(Params);
    // The EXIF block sets the resolution too; the JFIF density decides unless
    // it only gives the aspect (1:1), when the EXIF resolution stands.
    const int JfifX = Params.DpiX, JfifY = Params.DpiY;
    JpegReadExifMarker(Params);
    // The EXIF block's resolution, per inch (the block reader converts
    // centimetres), 0 without a block.
    const double ExifX = Params.ExifHasData ? Params.ExifXResolution : 0;
    const double ExifY = Params.ExifHasData ? Params.ExifYResolution : 0;
    Params.DpiX = JfifX;
    Params.DpiY = JfifY;
    if (Params.DpiX == 1 && Params.DpiY == 1) {
        Params.SetDpiX(TruncInt(Params.ExifXResolution));
        Params.SetDpiY(TruncInt(Params.ExifYResolution));
    } else {
        Params.SetDpiX(Params.DpiX);
        Params.SetDpiY(Params.DpiY);
    }
    // The EXIF block's resolution stays as the block stated it (or did not),
    // whatever the JFIF header says, so that a save states what each stated.
    if (Params.ExifHasData) {
        Params.ExifXResolution = ExifX;
        Params.ExifYResolution = ExifY;
    }
    if (Params.JpegAutoOrient && Pixels)
        PxOrientBitmap(Bitmap, nullptr, Params.ExifOrientation);
    for (int i = 0; i < Params.JpegMarkers.Count(); ++i) {
        if (!IsXmpMarker(Params.JpegMarkers, i))
            continue;
        const std::vector<uint8_t> &Data = Params.JpegMarkers.MarkerData(i);
        const auto Zero = std::find(Data.begin(), Data.end(), uint8_t(0));
        Params.XmpInfo = Zero == Data.end() ? AnsiString() : AnsiString(Zero + 1, Data.end());
        break;
    }
}

// How rows leave the library.
enum TRowKind { rkNone, rkDirect, rkCmykTo24 };

} // namespace

int JpegDecodeStream(TStream &Stream, TStream *TablesStream, TPxBitmap &Bitmap, bool NativePixelFormat,
                     int LinesToRead, bool ReadIcc, bool ApplyIcc, bool InvertCmyk, bool ReadMetadata,
                     bool RawYCbCr, bool ParamsOnly, TCodecProgress &Progress, TIOParamsVals &Params,
                     bool FancyUpsampling)
{
    if (Params.JpegLoadExifThumbnail) {
        // The thumbnail comes from a parameters-only read; the picture is
        // then read from where this JPEG's data begins.
        const int64_t Start = Stream.GetPosition();
        Params.SetExifThumbnail(nullptr);
        Params.SetPreviewOnly(false);
        const int WantW = Params.Width, WantH = Params.Height;
        JpegDecodeStream(Stream, TablesStream, Bitmap, NativePixelFormat, LinesToRead, false, ApplyIcc, InvertCmyk,
                         true, RawYCbCr, true, Progress, Params, FancyUpsampling);
        Stream.SetPosition(Start);
        Params.SetPreviewOnly(true);
        if (const TPxBitmap *Thumb = Params.ExifThumbnail(); Thumb && !Thumb->IsEmpty()) {
            Bitmap.Assign(*Thumb);
            return 0;
        }
        Params.Width = WantW;
        Params.Height = WantH;
    }

    Params.JpegWarningTotal = 0;
    Params.JpegWarningCode = 0;
    const int64_t Start = JpegFindStart(Stream);
    if (Start < 0) {
        Progress.Abort();
        return 0;
    }
    Stream.SetPosition(Start);
    if (ReadIcc)
        JpegReadIccChunks(Stream, Params);

    auto D = std::make_unique<TJpegDecoder>(Progress.Aborting);
    j_decompress_ptr Info = &D->Info;
    bool Ok = D->Create();
    if (Ok && TablesStream && TablesStream != &Stream) {
        JpegStreamSource(Info, D->Src, *TablesStream);
        Ok = JpegCall(D->Err, [Info] { jpeg_read_header(Info, FALSE); });
    }
    if (Ok) {
        JpegStreamSource(Info, D->Src, Stream);
        Ok = JpegCall(D->Err, [Info] {
            jpeg_save_markers(Info, JPEG_COM, 0xFFFF);
            for (int m = 0; m < 16; ++m)
                jpeg_save_markers(Info, JPEG_APP0 + m, 0xFFFF);
            jpeg_read_header(Info, TRUE);
            JpegCheckFrame(Info, false); // the bitmap's allocation bounds the output
        });
    }
    if (!Ok) {
        if (D->Src.HitEnd)
            Params.DataIncomplete = true; // the file ends inside its header
        Progress.Abort();
    }

    int Rows = 0;
    int JfifUnit = -1, JfifX = 0, JfifY = 0;
    TRowKind Kind = rkNone;
    TPxPixelFormat Format = px24RGB;
    if (Ok) {
        Params.BitsPerSample = 8;
        J_COLOR_SPACE Out = JCS_EXT_BGR;
        switch (Info->jpeg_color_space) {
        case JCS_GRAYSCALE:
            Params.JpegColorSpace = jcsGrey;
            Params.SamplesPerPixel = 1;
            Kind = rkDirect;
            if (NativePixelFormat) {
                Out = JCS_GRAYSCALE;
                Format = px8g;
            }
            break;
        case JCS_RGB:
        case JCS_YCbCr:
            Params.JpegColorSpace = Info->jpeg_color_space == JCS_RGB ? jcsRGB : jcsYCbCr;
            Params.SamplesPerPixel = 3;
            Kind = rkDirect;
            if (RawYCbCr && Info->jpeg_color_space == JCS_YCbCr)
                Out = JCS_YCbCr;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            Params.JpegColorSpace = Info->jpeg_color_space == JCS_CMYK ? jcsCMYK : jcsYCCK;
            Params.SamplesPerPixel = 4;
            Out = JCS_CMYK;
            Kind = NativePixelFormat ? rkDirect : rkCmykTo24;
            if (NativePixelFormat)
                Format = pxCMYK;
            break;
        default:
            break; // not decoded
        }
        Info->out_color_space = Out;
        Info->dct_method = Params.JpegDctMethod == 1 ? JDCT_IFAST : Params.JpegDctMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
        Info->do_fancy_upsampling = FancyUpsampling ? TRUE : FALSE;

        if (Info->saw_JFIF_marker && Info->density_unit == 2) {
            Params.DpiX = int(Info->X_density * 2.54);
            Params.DpiY = int(Info->Y_density * 2.54);
        } else {
            Params.DpiX = Info->X_density;
            Params.DpiY = Info->Y_density;
        }
        // Without the header the file states no density: unit 0 at 1:1.
        JfifUnit = Info->saw_JFIF_marker ? Info->density_unit : 0;
        JfifX = Info->saw_JFIF_marker ? Info->X_density : 1;
        JfifY = Info->saw_JFIF_marker ? Info->Y_density : 1;
        Params.ColorMap.clear();
        Params.JpegProgressive = Info->progressive_mode;
        if (const int Quality = EstimateJpegQuality(Info); Quality > 0)
            Params.JpegQuality = Quality;
        Params.OriginalWidth = int(Info->image_width);
        Params.OriginalHeight = int(Info->image_height);

        int Denom = 1;
        switch (Params.JpegScale) {
        case 2: Denom = 2; break;
        case 3: Denom = 4; break;
        case 4: Denom = 8; break;
        case 0:
            if (Params.Width > 0 && Params.Height > 0)
                for (int n = 3; n > 0; --n)
                    if (int(Info->image_width >> n) >= Params.Width || int(Info->image_height >> n) >= Params.Height) {
                        Denom = 1 << n;
                        break;
                    }
            break;
        default: break;
        }
        Info->scale_num = 1;
        Info->scale_denom = unsigned(Denom);
        Params.JpegScaleUsed = Denom;

        if (ParamsOnly) {
            Params.Width = int(Info->image_width);
            Params.Height = int(Info->image_height);
        } else if (Kind == rkNone) {
            Progress.Abort();
        } else {
            Ok = JpegCall(D->Err, [Info] { jpeg_start_decompress(Info); });
            if (!Ok)
                Progress.Abort();
        }
    }

    if (Ok && !ParamsOnly && Kind != rkNone) {
        const int W = int(Info->output_width), H = int(Info->output_height);
        Params.Width = W;
        Params.Height = H;
        try {
            Bitmap.AllocateForOverwrite(W, H, Format); // every row is decoded or cleared below
        } catch (...) {
            Progress.Abort();
            Ok = false;
        }
        if (Ok) {
            if (LinesToRead < 0)
                LinesToRead = Bitmap.Height();
            std::vector<uint8_t> Buffer(Kind == rkCmykTo24 ? size_t(W) * 4 : 0);
            int LastPercent = -1;
            while (Info->output_scanline < Info->output_height && Rows < LinesToRead && !Progress.Aborted()) {
                uint8_t *Row = Bitmap.ScanLine(Rows);
                JSAMPROW Target = Kind == rkCmykTo24 ? Buffer.data() : Row;
                JDIMENSION Got = 0;
                if (!JpegCall(D->Err, [Info, &Target, &Got] { Got = jpeg_read_scanlines(Info, &Target, 1); }) ||
                    Got == 0) {
                    Progress.Abort();
                    break;
                }
                if (Kind == rkCmykTo24) {
                    if (InvertCmyk)
                        for (uint8_t &c : Buffer)
                            c = uint8_t(255 - c);
                    PixelConversionHook(Buffer.data(), pkCMYKInverted, Row, pkBGR, W, &Params);
                }
                Rows += int(Got);
                Progress.Val += int(Got);
                const int Percent = int(int64_t(Progress.Val) * 100 / H);
                if (Percent != LastPercent) {
                    LastPercent = Percent;
                    Progress.Report(Percent);
                }
            }
            if (Rows < LinesToRead)
                Progress.Abort();
            for (int y = Rows; y < Bitmap.Height(); ++y)
                std::memset(Bitmap.ScanLine(y), 0, size_t(Bitmap.Rowlen()));
        }
    }

    if (D->Created) {
        Params.JpegMarkers.Clear();
        bool FirstApp0 = true;
        for (jpeg_saved_marker_ptr M = Info->marker_list; M; M = M->next) {
            if (M->marker == JPEG_APP0 && FirstApp0) {
                FirstApp0 = false;
                continue;
            }
            Params.JpegMarkers.AddMarker(M->marker, M->data, int(M->data_length));
        }
        bool FinishFailed = false;
        if (Ok && !ParamsOnly && !Progress.Aborted() && Kind != rkNone &&
            Info->output_scanline == Info->output_height) {
            D->Err.Aborting = nullptr; // problems past the last row do not abort the load
            FinishFailed = !JpegCall(D->Err, [Info] { jpeg_finish_decompress(Info); });
        }
        // Rows filled in by the decoder or left blank here, damage met after
        // the last row (a second picture where the end should be): the data
        // ended or broke before the picture did. Only ever set: the strips
        // and tiles of one picture each add to it.
        if (Ok && !ParamsOnly && Kind != rkNone &&
            (D->Err.DataDamaged || FinishFailed || Rows < std::min(LinesToRead, Bitmap.Height())))
            Params.DataIncomplete = true;
        if (D->Err.Pub.num_warnings > 0) {
            Params.JpegWarningTotal = int(D->Err.Pub.num_warnings);
            Params.JpegWarningCode = D->Err.LastWarning;
        }
    }
    D.reset();

    if (ReadMetadata) {
        ReadMetadataMarkers(Bitmap, Params, !ParamsOnly && Rows > 0);
        Params.JfifDensityUnit = JfifUnit;
        Params.JfifDensityX = JfifX;
        Params.JfifDensityY = JfifY;
        Params.JfifDpiX = Params.DpiX;
        Params.JfifDpiY = Params.DpiY;
    }
    return ParamsOnly ? 0 : Rows;
}

// ---- Encoding ----

namespace {

bool IsIccChunk(uint8_t Type, const std::vector<uint8_t> &Data)
{
    return Type == JPEG_APP0 + 2 && Data.size() > 13 && std::memcmp(Data.data(), "ICC_PROFILE", 11) == 0;
}

// Orders the markers for writing: by code, ICC chunks by sequence number
// among themselves, then the EXIF block as the first APP1.
void SortMarkersForWrite(TPxMarkerList &Markers)
{
    struct TItem {
        uint8_t Type;
        std::vector<uint8_t> Data;
    };
    std::vector<TItem> Items;
    Items.reserve(size_t(Markers.Count()));
    for (int i = 0; i < Markers.Count(); ++i)
        Items.push_back({Markers.MarkerType(i), Markers.MarkerData(i)});
    std::stable_sort(Items.begin(), Items.end(), [](const TItem &a, const TItem &b) { return a.Type < b.Type; });

    std::vector<size_t> Slots;
    std::vector<TItem> Chunks;
    for (size_t i = 0; i < Items.size(); ++i)
        if (IsIccChunk(Items[i].Type, Items[i].Data)) {
            Slots.push_back(i);
            Chunks.push_back(std::move(Items[i]));
        }
    std::stable_sort(Chunks.begin(), Chunks.end(), [](const TItem &a, const TItem &b) { return a.Data[12] < b.Data[12]; });
    for (size_t k = 0; k < Slots.size(); ++k)
        Items[Slots[k]] = std::move(Chunks[k]);

    auto FirstApp1 = std::find_if(Items.begin(), Items.end(), [](const TItem &m) { return m.Type == JPEG_APP0 + 1; });
    auto FirstExif = std::find_if(Items.begin(), Items.end(), [](const TItem &m) { return IsExifMarker(m.Type, m.Data); });
    if (FirstApp1 != Items.end() && FirstExif != Items.end())
        std::iter_swap(FirstApp1, FirstExif);

    Markers.Clear();
    for (const TItem &m : Items)
        Markers.AddMarker(m.Type, m.Data.data(), int(m.Data.size()));
}

} // namespace

void JpegEncodeStream(TStream &Stream, const TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress,
                      bool CmykInk)
{
    std::unique_ptr<TPxBitmap> Copy;
    const TPxBitmap *Source = &Bitmap;
    if (Bitmap.PixelFormat() != px24RGB && !Bitmap.IsEmpty()) {
        Copy = std::make_unique<TPxBitmap>();
        Copy->Assign(Bitmap);
        Copy->SetPixelFormat(px24RGB);
        Source = Copy.get();
    }
    if (Source->IsEmpty() || Source->PixelFormat() != px24RGB) {
        Progress.Abort();
        return;
    }
    const int W = Source->Width(), H = Source->Height();

    J_COLOR_SPACE Target;
    switch (Params.JpegColorSpace) {
    case jcsGrey: Target = JCS_GRAYSCALE; break;
    case jcsYCbCr: Target = JCS_YCbCr; break;
    case jcsCMYK: Target = JCS_CMYK; break;
    case jcsYCCK: Target = JCS_YCCK; break;
    default: Target = JCS_RGB; break;
    }
    const bool Cmyk = Target == JCS_CMYK || Target == JCS_YCCK;
    const auto Density = [](int Dpi) { return UINT16(std::clamp(Dpi, 1, 65535)); };
    UINT8 DensityUnit = 1;
    UINT16 DensityX = Density(Params.DpiX), DensityY = Density(Params.DpiY);
    if (Params.JfifDensityUnit >= 0 && Params.JfifDensityUnit <= 2 && Params.DpiX == Params.JfifDpiX &&
        Params.DpiY == Params.JfifDpiY) {
        // A resolution left as the source JPEG gave it is written in its
        // header's unit and numbers (an aspect-only or missing header: unit 0).
        DensityUnit = UINT8(Params.JfifDensityUnit);
        DensityX = UINT16(std::clamp(Params.JfifDensityX, 0, 65535));
        DensityY = UINT16(std::clamp(Params.JfifDensityY, 0, 65535));
    } else if (!Params.DpiStated()) {
        // A resolution nobody stated is not stated here either.
        DensityUnit = 0;
        DensityX = DensityY = 1;
    }
    const J_DCT_METHOD Dct = Params.JpegDctMethod == 1 ? JDCT_IFAST : Params.JpegDctMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
    const bool Optimize = Params.JpegOptimalHuffman;
    const int Smooth = std::clamp(Params.JpegSmooth, 0, 100);
    const int Quality = Params.JpegQuality;
    const int Subsampling = Params.JpegChromaSubsampling;
    const bool Progressive = Params.JpegProgressive;

    auto E = std::make_unique<TJpegEncoder>(Progress.Aborting);
    j_compress_ptr Info = &E->Info;
    bool Ok = E->Create();
    if (Ok) {
        JpegStreamDestination(Info, E->Dest, Stream, Progress.Aborting);
        Ok = JpegCall(E->Err, [=] {
            Info->image_width = JDIMENSION(W);
            Info->image_height = JDIMENSION(H);
            Info->input_components = Cmyk ? 4 : 3;
            Info->in_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGR;
            jpeg_set_defaults(Info);
            // CMYK and YCCK carry the Adobe marker alone: a JFIF header
            // allows one or three components only.
            jpeg_set_colorspace(Info, Target);
            if (Cmyk && CmykInk)
                Info->write_Adobe_marker = FALSE;
            Info->density_unit = DensityUnit;
            Info->X_density = DensityX;
            Info->Y_density = DensityY;
            Info->dct_method = Dct;
            Info->optimize_coding = Optimize;
            Info->smoothing_factor = Smooth;
            jpeg_set_quality(Info, Quality, TRUE);
            if (Target == JCS_YCbCr && Subsampling <= 2) {
                Info->comp_info[0].h_samp_factor = Subsampling == 2 ? 1 : 2;
                Info->comp_info[0].v_samp_factor = Subsampling == 1 ? 2 : 1;
            }
            if (Progressive)
                jpeg_simple_progression(Info);
            jpeg_start_compress(Info, TRUE);
        });
    }
    if (Ok) {
        SortMarkersForWrite(Params.JpegMarkers);
        for (int i = 0; Ok && i < Params.JpegMarkers.Count(); ++i) {
            const int Type = Params.JpegMarkers.MarkerType(i);
            if (Type == JPEG_APP0 + 14)
                continue;
            const JOCTET *Data = Params.JpegMarkers.MarkerData(i).data();
            const unsigned Length = unsigned(Params.JpegMarkers.MarkerLength(i));
            Ok = JpegCall(E->Err, [=] { jpeg_write_marker(Info, Type, Data, Length); });
        }
        // A PNG's comment goes into the comment marker, where the picture has none.
        const AnsiString Comment = PngTextUtf8(Params, "Comment");
        bool HasComment = false;
        for (int i = 0; i < Params.JpegMarkers.Count(); ++i)
            HasComment = HasComment || Params.JpegMarkers.MarkerType(i) == JPEG_COM;
        if (Ok && !Comment.empty() && !HasComment) {
            const JOCTET *Data = reinterpret_cast<const JOCTET *>(Comment.data());
            const unsigned Length = unsigned(std::min<size_t>(Comment.size(), 65533));
            Ok = JpegCall(E->Err, [=] { jpeg_write_marker(Info, JPEG_COM, Data, Length); });
        }
    }
    if (Ok) {
        std::vector<uint8_t> Buffer(Cmyk ? size_t(W) * 4 : 0);
        int LastPercent = -1;
        for (int y = 0; y < H && !Progress.Aborted(); ++y) {
            JSAMPROW Row;
            if (Cmyk) {
                PixelConversionHook(Source->ScanLine(y), pkBGR, Buffer.data(), pkCMYKInverted, W, nullptr);
                if (CmykInk)
                    for (uint8_t &c : Buffer)
                        c = uint8_t(255 - c);
                Row = Buffer.data();
            } else {
                Row = const_cast<JSAMPROW>(Source->ScanLine(y)); // only read by the library
            }
            if (!(Ok = JpegCall(E->Err, [Info, &Row] { jpeg_write_scanlines(Info, &Row, 1); })))
                break;
            ++Progress.Val;
            const int Percent = int(int64_t(Progress.Val) * 100 / H);
            if (Percent != LastPercent) {
                LastPercent = Percent;
                Progress.Report(Percent);
            }
        }
    }
    if (Ok && !Progress.Aborted())
        Ok = JpegCall(E->Err, [Info] { jpeg_finish_compress(Info); });
    const int Code = E->Err.ErrorCode;
    E.reset();
    if (!Ok && Code != 0)
        throw EPxJpegException(JpegMessageText(Code));
}

// ---- Dispatcher routines ----

namespace {

void PutBE16(uint8_t *p, unsigned v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutBE32(uint8_t *p, uint32_t v)
{
    PutBE16(p, v >> 16);
    PutBE16(p + 2, v & 0xFFFF);
}

// The resolution record (resource 0x03ED) of the first Photoshop APP13
// block takes DpiX and DpiY.
void UpdatePhotoshopResolution(TIOParamsVals &Params)
{
    TPxMarkerList &Markers = Params.JpegMarkers;
    const int Index = Markers.IndexOf(JPEG_APP0 + 13);
    if (Index < 0)
        return;
    std::vector<uint8_t> Data = Markers.MarkerData(Index);
    static const uint8_t Resource[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
    const auto Found = std::search(Data.begin(), Data.end(), std::begin(Resource), std::end(Resource));
    if (Found == Data.end())
        return;
    size_t p = size_t(Found - Data.begin()) + sizeof Resource;
    if (p + 2 > Data.size())
        return;
    p += 2 + (size_t(Data[p]) << 8 | Data[p + 1]); // the name
    if (p + 4 > Data.size())
        return;
    const uint32_t Size = uint32_t(Data[p]) << 24 | uint32_t(Data[p + 1]) << 16 | uint32_t(Data[p + 2]) << 8 | Data[p + 3];
    p += 4;
    if (Size < 16 || p + 16 > Data.size())
        return;
    uint8_t *r = Data.data() + p;
    PutBE32(r, uint32_t(Params.DpiX) << 16);
    PutBE16(r + 4, 1);
    PutBE16(r + 6, 1);
    PutBE32(r + 8, uint32_t(Params.DpiY) << 16);
    PutBE16(r + 12, 1);
    PutBE16(r + 14, 1);
    Markers.SetMarker(Index, JPEG_APP0 + 13, Data.data(), int(Data.size()));
}

// XmpInfo as an APP1 block in place of the file's XMP block. A packet too
// long for one segment leaves the markers as they are.
void UpdateXmpMarker(TIOParamsVals &Params)
{
    if (Params.XmpInfo.empty())
        return;
    std::vector<uint8_t> Block(XmpSignature, XmpSignature + sizeof XmpSignature); // with its zero byte
    Block.insert(Block.end(), Params.XmpInfo.begin(), Params.XmpInfo.end());
    if (Block.size() > size_t(TPxMarkerList::MaxMarkerLength))
        return;
    TPxMarkerList &Markers = Params.JpegMarkers;
    for (int i = 0; i < Markers.Count(); ++i)
        if (IsXmpMarker(Markers, i)) {
            Markers.DeleteMarker(i);
            break;
        }
    Markers.AddMarker(JPEG_APP0 + 1, Block.data(), int(Block.size()));
}

// IptcInfo as the IPTC resource of a Photoshop APP13 segment: in place of
// the first segment's own when it holds other records, in a new segment when
// the markers have none. A segment that already holds these records keeps
// its bytes; an empty list leaves the markers as they are.
void UpdateIptcMarker(TIOParamsVals &Params)
{
    if (Params.IptcInfo.Count() == 0)
        return;
    const std::vector<uint8_t> Iptc = Params.IptcInfo.SaveToStandardBuffer();
    static const char Signature[] = "Photoshop 3.0"; // with its zero byte
    std::vector<uint8_t> Resource = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 0};
    PutBE32(&Resource[8], uint32_t(Iptc.size()));
    Resource.insert(Resource.end(), Iptc.begin(), Iptc.end());
    if (Resource.size() & 1)
        Resource.push_back(0);
    TPxMarkerList &Markers = Params.JpegMarkers;
    for (int i = 0; i < Markers.Count(); ++i) {
        const std::vector<uint8_t> &D = Markers.MarkerData(i);
        if (Markers.MarkerType(i) != JPEG_APP0 + 13 || D.size() < sizeof Signature ||
            std::memcmp(D.data(), Signature, sizeof Signature) != 0)
            continue;
        const std::vector<uint8_t> Held = IptcOfPhotoshopSegment(D);
        TPxIPTCInfoList Records;
        Records.LoadFromStandardBuffer(Held.data(), Held.size());
        if (Records.SaveToStandardBuffer() == Iptc)
            return;
        // The segment's other resources stay, in their order, but for the
        // digest of the old records; the IPTC one goes last.
        std::vector<uint8_t> Data(D.begin(), D.begin() + long(sizeof Signature));
        size_t At = sizeof Signature;
        while (At + 12 <= D.size() && std::memcmp(&D[At], "8BIM", 4) == 0) {
            const int Id = D[At + 4] << 8 | D[At + 5];
            size_t p = At + 6 + D[At + 6] + 1;
            p += p & 1;
            if (p + 4 > D.size())
                break;
            const size_t Size = size_t(D[p]) << 24 | size_t(D[p + 1]) << 16 | size_t(D[p + 2]) << 8 | D[p + 3];
            if (Size > D.size() - p - 4)
                break;
            const size_t End = std::min(D.size(), p + 4 + Size + (Size & 1));
            if (Id != 0x0404 && Id != 0x0425)
                Data.insert(Data.end(), D.begin() + long(At), D.begin() + long(End));
            At = End;
        }
        Data.insert(Data.end(), Resource.begin(), Resource.end());
        if (Data.size() <= size_t(TPxMarkerList::MaxMarkerLength))
            Markers.SetMarker(i, JPEG_APP0 + 13, Data.data(), int(Data.size()));
        return;
    }
    std::vector<uint8_t> Data(Signature, Signature + sizeof Signature);
    Data.insert(Data.end(), Resource.begin(), Resource.end());
    if (Data.size() <= size_t(TPxMarkerList::MaxMarkerLength))
        Markers.AddMarker(JPEG_APP0 + 13, Data.data(), int(Data.size()));
}

// The picture's ICC profile as the APP2 chunks a JPEG holds it in, when the
// markers carry none (a PNG, TIFF or PSD source keeps its profile apart) and
// the load did not apply it to the pixels.
void UpdateIccMarkers(TIOParamsVals &Params)
{
    if (!Params.HasInputIccProfile() || Params.GetInputIccProfile().Raw().empty() ||
        Params.GetInputIccProfile().Applied())
        return;
    TPxMarkerList &Markers = Params.JpegMarkers;
    for (int i = 0; i < Markers.Count(); ++i)
        if (IsIccChunk(uint8_t(Markers.MarkerType(i)), Markers.MarkerData(i)))
            return;
    const std::vector<uint8_t> &Icc = Params.GetInputIccProfile().Raw();
    const size_t Part = size_t(TPxMarkerList::MaxMarkerLength) - 14;
    const size_t Count = (Icc.size() + Part - 1) / Part;
    if (Count > 255)
        return;
    for (size_t k = 0; k < Count; ++k) {
        std::vector<uint8_t> Chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(k + 1),
                                      uint8_t(Count)};
        const size_t From = k * Part, To = std::min(Icc.size(), From + Part);
        Chunk.insert(Chunk.end(), Icc.begin() + int64_t(From), Icc.begin() + int64_t(To));
        Markers.AddMarker(JPEG_APP0 + 2, Chunk.data(), int(Chunk.size()));
    }
}

int ReadJpeg(TPxReadRequest &R)
{
    TStream &S = R.Stream;
    const int64_t Start = S.GetPosition();
    bool Header = false;
    uint32_t Length = 0;
    if (!R.FromFile) {
        AnsiString Signature;
        Header = PxReadStreamHeader(S, Signature, Length) && Signature == "JFIF";
        if (!Header)
            S.SetPosition(Start);
    }
    JpegDecodeStream(S, nullptr, R.Bitmap, R.Params.NativePixelFormat, -1, true, true, false, true, false,
                     R.ParamsOnly, R.Progress, R.Params);
    if (Header)
        S.SetPosition(Start + PxStreamHeaderSize + Length);
    return 0;
}

// With ExifHasData the EXIF block is built from the parameters and takes
// the place of the file's (added last); a block too long for a segment
// leaves the old one.
void UpdateExifMarker(TIOParamsVals &Params)
{
    if (!Params.ExifHasData)
        return;
    // A JPEG's main directory states where its chroma samples sit; a source
    // that states none (a TIFF) gets the centred ones this encoder writes.
    if (Params.ExifYCbCrPositioning <= 0)
        Params.ExifYCbCrPositioning = 1;
    const std::vector<uint8_t> Block = ExifBlockSave(Params);
    if (Block.empty() || Block.size() > size_t(TPxMarkerList::MaxMarkerLength))
        return;
    TPxMarkerList &Markers = Params.JpegMarkers;
    for (int i = 0; i < Markers.Count(); ++i)
        if (IsExifMarker(Markers.MarkerType(i), Markers.MarkerData(i))) {
            Markers.DeleteMarker(i);
            break;
        }
    Markers.AddMarker(JPEG_APP0 + 1, Block.data(), int(Block.size()));
}

void WriteJpeg(TPxWriteRequest &R)
{
    UpdateIptcMarker(R.Params);
    UpdatePhotoshopResolution(R.Params);
    UpdateExifMarker(R.Params);
    UpdateXmpMarker(R.Params);
    UpdateIccMarkers(R.Params);
    const bool Header = !R.FromFile && R.IO.StreamHeaders;
    const int64_t Start = Header ? PxBeginStreamHeader(R.Stream) : 0;
    JpegEncodeStream(R.Stream, R.Bitmap, R.Params, R.Progress);
    if (Header)
        PxEndStreamHeader(R.Stream, Start, "JFIF");
}

} // namespace

void JpegRegisterCodec()
{
    TPxCodecRoutines Routines;
    Routines.FileType = fcJpeg;
    Routines.Read = ReadJpeg;
    Routines.Write = WriteJpeg;
    Routines.WriteFormatsFile = Routines.WriteFormatsStream = PxFormats({px24RGB, px1g});
    PxRegisterCodec(Routines);
    PxRegisterProbe(TPxProbeSlot::Jpeg, JpegStreamCheck);
}

#include "codecs/pngcodec.h"

#include "codecs/exifblock.h"

#include "processing/imageproc/pixkitproc_helpers.h"

#include "codecs/pixkitio.h"
#include "codecs/pngcodecw.h"
#include "codecs/pnglibcall.h"
#include "codecs/pxformats.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

bool PngCall(png_structp Png, png_infop Info, TPngCallFn Fn, void *Arg)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    Fn(Png, Info, Arg);
    return true;
}

void PngErrorJump(png_structp Png, png_const_charp)
{
    png_longjmp(Png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

namespace {

// Reads exactly the bytes libpng asks for; fewer end the read with an error.
void ReadData(png_structp Png, png_bytep Data, size_t Length)
{
    TStreamReadAhead *Input = static_cast<TStreamReadAhead *>(png_get_io_ptr(Png));
    bool Read = false;
    try {
        Read = Input->Read(Data, Length);
    } catch (...) {
        Read = false;
    }
    if (!Read)
        png_error(Png, "short read");
}

// What a file may make libpng take: sides up to PngMaxSide and no single
// allocation above PngMaxAlloc (the largest row, 16-bit RGBA at the widest,
// fits). libpng only warns about an ancillary chunk longer than its chunk
// limit and then asks for the whole length; the capped allocator refuses, so
// such a chunk is skipped and a file that lies about it ends at its data.
constexpr png_uint_32 PngMaxSide = 1u << 20;
constexpr png_alloc_size_t PngChunkMax = 8u << 20;
constexpr png_alloc_size_t PngMaxAlloc = png_alloc_size_t(PngMaxSide) * 8 + 4096;

png_voidp CappedMalloc(png_structp, png_alloc_size_t Size)
{
    return Size <= PngMaxAlloc ? std::malloc(Size) : nullptr;
}

void CappedFree(png_structp, png_voidp Ptr)
{
    std::free(Ptr);
}

struct TReadSetup {
    int Native = 0;
    int BitDepth = 0;
    int ColorType = 0;
    int Passes = 1;
};

void CallReadInfo(png_structp Png, png_infop Info, void *)
{
    png_read_info(Png, Info);
}

void CallTransforms(png_structp Png, png_infop Info, void *Arg)
{
    TReadSetup *S = static_cast<TReadSetup *>(Arg);
    const int d = S->BitDepth, ct = S->ColorType;
    if (S->Native) {
        if (d == 16)
            png_set_swap(Png);
        // 2- and 4-bit samples a byte each: grey levels spread over 0..255
        // by repeating their bits, palette indexes as they are.
        if (d < 8 && ct == PNG_COLOR_TYPE_GRAY)
            png_set_expand_gray_1_2_4_to_8(Png);
        else if (d < 8)
            png_set_packing(Png);
    } else if (d > 1) {
        if ((ct == PNG_COLOR_TYPE_PALETTE && d >= 2) || (ct == PNG_COLOR_TYPE_GRAY && d < 8))
            png_set_expand(Png);
        if (d == 16)
            png_set_strip_16(Png);
        if (d < 8)
            png_set_packing(Png);
        if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(Png);
        png_set_bgr(Png);
        if (png_get_valid(Png, Info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(Png);
    }
    S->Passes = png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
}

void CallReadRow(png_structp Png, png_infop, void *Arg)
{
    png_read_row(Png, static_cast<png_bytep>(Arg), nullptr);
}

void CallReadEnd(png_structp Png, png_infop, void *)
{
    png_read_end(Png, nullptr);
}

struct TReadStructs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TReadStructs() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

// A bKGD value of the picture's own sample depth as an 8-bit level.
uint8_t Level(png_uint_16 V, int Depth)
{
    if (Depth >= 16)
        return uint8_t(V >> 8);
    if (Depth == 8)
        return uint8_t(V);
    const int Max = (1 << Depth) - 1;
    return uint8_t(std::min<int>(V, Max) * 255 / Max);
}

// The bytes of a raw profile text, as ImageMagick writes its profiles: a
// line with the profile's name, one with its length, then that many bytes
// in hexadecimal.
std::vector<uint8_t> RawProfileBytes(const char *Text, size_t Length)
{
    std::vector<uint8_t> Bytes;
    if (!Text)
        return Bytes;
    const char *p = Text, *End = Text + Length;
    while (p < End && *p == '\n')
        ++p;
    while (p < End && *p != '\n')
        ++p; // the profile's name
    size_t Count = 0;
    while (p < End && (*p == '\n' || *p == ' '))
        ++p;
    while (p < End && *p >= '0' && *p <= '9' && Count <= Length)
        Count = Count * 10 + size_t(*p++ - '0');
    if (Count == 0 || Count > Length / 2)
        return Bytes;
    Bytes.reserve(Count);
    int High = -1;
    for (; p < End && Bytes.size() < Count; ++p) {
        const char c = *p;
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            continue;
        if (High < 0) {
            High = v;
        } else {
            Bytes.push_back(uint8_t(High << 4 | v));
            High = -1;
        }
    }
    return Bytes;
}

// The IPTC records of a raw profile (the records themselves, or Photoshop
// resources that hold them).
void ReadIptcProfile(const char *Text, size_t Length, TPxIPTCInfoList &Iptc)
{
    std::vector<uint8_t> Bytes = RawProfileBytes(Text, Length);
    if (Bytes.size() >= 4 && std::memcmp(Bytes.data(), "8BIM", 4) == 0)
        Bytes = IptcOfPhotoshopResources(Bytes.data(), Bytes.size());
    if (!Bytes.empty())
        Iptc.LoadFromStandardBuffer(Bytes.data(), Bytes.size());
}

// The EXIF fields of a raw profile ("Exif", two zeros, then the TIFF
// stream; or the stream alone). The picture's resolution stays its pHYs.
bool ReadExifProfile(const char *Text, size_t Length, TIOParamsVals &Params)
{
    const std::vector<uint8_t> Bytes = RawProfileBytes(Text, Length);
    size_t Skip = 0;
    if (Bytes.size() >= 6 && std::memcmp(Bytes.data(), "Exif\0", 5) == 0)
        Skip = 6;
    if (Bytes.size() < Skip + 8)
        return false;
    return ExifStreamLoad(Bytes.data() + Skip, int64_t(Bytes.size() - Skip), Params);
}

// The profile, gamma and chromaticities of the chunks before the pixels.
void ReadMetadataChunks(png_structp Png, png_infop Info, TIOParamsVals &Params)
{
    png_charp Name = nullptr;
    int Method = 0;
    png_bytep Profile = nullptr;
    png_uint_32 ProfileSize = 0;
    if (png_get_iCCP(Png, Info, &Name, &Method, &Profile, &ProfileSize) && Profile && ProfileSize > 0)
        Params.GetInputIccProfile().LoadFromMemory(Profile, int64_t(ProfileSize));
    png_fixed_point Gamma = 0;
    Params.PngGamma = png_get_gAMA_fixed(Png, Info, &Gamma) && Gamma > 0 ? uint32_t(Gamma) : 0;
    png_fixed_point C[8] = {};
    Params.PngHasChrm = png_get_cHRM_fixed(Png, Info, &C[0], &C[1], &C[2], &C[3], &C[4], &C[5], &C[6], &C[7]) != 0;
    for (int i = 0; i < 8; ++i)
        Params.PngChrm[size_t(i)] = uint32_t(std::max<png_fixed_point>(C[i], 0));
}

// The texts libpng read into Info, after those Params holds: the XMP packet
// and the IPTC and EXIF raw profiles go to their fields (the first of each;
// an eXIf chunk read before wins), every other text is kept with its chunk.
void ReadTexts(png_structp Png, png_infop Info, TIOParamsVals &Params, bool &ExifTaken)
{
    png_textp Text = nullptr;
    int Count = 0;
    png_get_text(Png, Info, &Text, &Count);
    for (int i = 0; i < Count; ++i) {
        const png_text &T = Text[i];
        const char *Key = T.key ? T.key : "";
        const bool International = T.compression >= PNG_ITXT_COMPRESSION_NONE;
        const char *Value = T.text ? T.text : "";
        const size_t Length = !T.text ? 0 : International ? T.itxt_length : T.text_length;
        if (std::strcmp(Key, PngXmpKey) == 0) {
            if (Params.XmpInfo.empty())
                Params.XmpInfo = AnsiString(Value, Length);
            continue;
        }
        if (std::strcmp(Key, "Raw profile type xmp") == 0) {
            if (Params.XmpInfo.empty()) {
                const std::vector<uint8_t> Xmp = RawProfileBytes(Value, Length);
                Params.XmpInfo = AnsiString(reinterpret_cast<const char *>(Xmp.data()), Xmp.size());
            }
            continue;
        }
        if (std::strcmp(Key, PngIptcKey) == 0) {
            if (Params.IptcInfo.Count() == 0)
                ReadIptcProfile(Value, Length, Params.IptcInfo);
            continue;
        }
        if (std::strcmp(Key, "Raw profile type exif") == 0 || std::strcmp(Key, "Raw profile type APP1") == 0) {
            if (ExifTaken || ReadExifProfile(Value, Length, Params)) {
                ExifTaken = true;
                continue;
            }
        }
        Params.PngTextKeys.Add(AnsiString(Key));
        Params.PngTextValues.Add(AnsiString(Value, Length));
        TIOParamsVals::TPngTextForm Form;
        Form.Compression = T.compression;
        if (International) {
            Form.Lang = T.lang ? T.lang : "";
            Form.TranslatedKey = T.lang_key ? T.lang_key : "";
        }
        Params.PngTextForms.push_back(std::move(Form));
    }
}

// The EXIF block of an eXIf chunk, unless one was taken already.
void ReadExifChunk(png_structp Png, png_infop Info, TIOParamsVals &Params, bool &ExifTaken)
{
    png_uint_32 Size = 0;
    png_bytep Exif = nullptr;
    // The picture's resolution is the pHYs chunk's; the block keeps its own.
    if (!ExifTaken && png_get_eXIf_1(Png, Info, &Size, &Exif) && Exif && Size > 0)
        ExifTaken = ExifStreamLoad(Exif, int64_t(Size), Params);
}

void PutChunk(std::vector<uint8_t> &Out, const char *Type, const uint8_t *Data, uint32_t Length)
{
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(uint8_t(Length >> Shift));
    const size_t At = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    if (Length)
        Out.insert(Out.end(), Data, Data + Length);
    const uLong Crc = crc32(0, Out.data() + At, uInt(Out.size() - At));
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(uint8_t(Crc >> Shift));
}

struct TMemoryRead {
    const uint8_t *At = nullptr;
    size_t Left = 0;
};

void ReadMemory(png_structp Png, png_bytep Data, size_t Length)
{
    TMemoryRead *M = static_cast<TMemoryRead *>(png_get_io_ptr(Png));
    if (Length > M->Left)
        png_error(Png, "short read");
    std::memcpy(Data, M->At, Length);
    M->At += Length;
    M->Left -= Length;
}

// What the chunks after the image data may bring in all.
constexpr size_t PngTrailingMax = 32u << 20;

// The text and eXIf chunks after the image data (where ImageMagick writes
// its texts and profiles) into Params, after those before it. DataAt is the
// first IDAT chunk's place; the image data is stepped over, not inflated,
// and the chunks are handed to libpng as a small PNG of their own. The
// stream's position is kept.
void ReadTrailingChunks(TStream &Stream, int64_t DataAt, TIOParamsVals &Params, bool &ExifTaken)
{
    const int64_t Keep = Stream.GetPosition();
    static const uint8_t Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    static const uint8_t Header[13] = {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}; // 1x1 grey
    std::vector<uint8_t> Mini(Signature, Signature + 8);
    PutChunk(Mini, "IHDR", Header, 13);
    const size_t Start = Mini.size();
    Stream.SetPosition(DataAt);
    bool InData = true;
    for (bool First = true;; First = false) {
        uint8_t H[8];
        if (Stream.Read(H, 8) != 8)
            break;
        const uint32_t Length = uint32_t(H[0]) << 24 | uint32_t(H[1]) << 16 | uint32_t(H[2]) << 8 | H[3];
        const char *Type = reinterpret_cast<const char *>(H + 4);
        const bool Idat = std::memcmp(Type, "IDAT", 4) == 0;
        if (Length > PNG_UINT_31_MAX || (First && !Idat) || std::memcmp(Type, "IEND", 4) == 0)
            break;
        InData = InData && Idat;
        const bool Wanted = !InData &&
                            (std::memcmp(Type, "tEXt", 4) == 0 || std::memcmp(Type, "zTXt", 4) == 0 ||
                             std::memcmp(Type, "iTXt", 4) == 0 || std::memcmp(Type, "eXIf", 4) == 0) &&
                            Length <= PngChunkMax && Mini.size() + Length + 12 <= PngTrailingMax;
        if (!Wanted) {
            Stream.Seek(int64_t(Length) + 4, TSeekOrigin::soCurrent);
            continue;
        }
        const size_t At = Mini.size();
        Mini.insert(Mini.end(), H, H + 8);
        Mini.resize(At + 12 + Length);
        if (Stream.Read(Mini.data() + At + 8, int64_t(Length) + 4) != int64_t(Length) + 4) {
            Mini.resize(At);
            break;
        }
    }
    Stream.SetPosition(Keep);
    if (Mini.size() == Start)
        return;
    PutChunk(Mini, "IDAT", nullptr, 0);

    TReadStructs S;
    S.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngIgnoreWarning, nullptr,
                                     CappedMalloc, CappedFree);
    if (!S.Png)
        return;
    png_set_chunk_malloc_max(S.Png, PngChunkMax);
    S.Info = png_create_info_struct(S.Png);
    if (!S.Info)
        return;
    TMemoryRead Input{Mini.data(), Mini.size()};
    png_set_read_fn(S.Png, &Input, ReadMemory);
    if (!PngCall(S.Png, S.Info, CallReadInfo, nullptr))
        return;
    ReadExifChunk(S.Png, S.Info, Params, ExifTaken);
    ReadTexts(S.Png, S.Info, Params, ExifTaken);
}

} // namespace

void PngReadStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress,
                   bool ParamsOnly)
{
    TReadStructs S;
    S.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngIgnoreWarning, nullptr,
                                     CappedMalloc, CappedFree);
    if (!S.Png) {
        Progress.Abort();
        return;
    }
    png_set_user_limits(S.Png, PngMaxSide, PngMaxSide);
    png_set_chunk_malloc_max(S.Png, PngChunkMax);
    S.Info = png_create_info_struct(S.Png);
    if (!S.Info) {
        Progress.Abort();
        return;
    }
    // libpng asks for a few bytes at a time; small pieces at first, so that a header
    // read takes little more than the header.
    TStreamReadAhead Input(Stream, 16 * 1024, 256 * 1024);
    png_set_read_fn(S.Png, &Input, ReadData);
    // Image data is taken in small pieces: a file cut inside it loses only
    // the rows of its last piece, the rows before it are shown.
    png_set_compression_buffer_size(S.Png, 1024);
    try {
        if (!PngCall(S.Png, S.Info, CallReadInfo, nullptr)) {
            Progress.Abort();
            return;
        }
        // libpng stops after the first IDAT chunk's length and name.
        const int64_t DataAt = Input.Position() - 8;
        png_uint_32 w = 0, h = 0;
        int depth = 0, ct = 0, interlace = 0;
        png_get_IHDR(S.Png, S.Info, &w, &h, &depth, &ct, &interlace, nullptr, nullptr);

        png_color_16p Back = nullptr;
        Params.PngHasBackground = png_get_bKGD(S.Png, S.Info, &Back) && Back;
        if (Params.PngHasBackground) {
            // Palette pictures report the entry's colour; others their own sample depth.
            const int d = ct == PNG_COLOR_TYPE_PALETTE ? 8 : depth;
            if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA) {
                const uint8_t v = Level(Back->gray, d);
                Params.PngBackground = TPxRGB{v, v, v};
            } else {
                Params.PngBackground = TPxRGB{Level(Back->blue, d), Level(Back->green, d), Level(Back->red, d)};
            }
        }

        TReadSetup Setup;
        Setup.BitDepth = depth;
        Setup.ColorType = ct;
        Setup.Native = Params.NativePixelFormat &&
                       (((depth == 8 || depth == 16) &&
                         (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_PALETTE ||
                          ct == PNG_COLOR_TYPE_GRAY_ALPHA)) ||
                        (depth == 16 && (ct == PNG_COLOR_TYPE_RGB || ct == PNG_COLOR_TYPE_RGB_ALPHA)) ||
                        ((depth == 2 || depth == 4) && ct == PNG_COLOR_TYPE_GRAY) ||
                        (depth < 8 && ct == PNG_COLOR_TYPE_PALETTE));
        if (!PngCall(S.Png, S.Info, CallTransforms, &Setup)) {
            Progress.Abort();
            return;
        }

        Params.Width = Params.OriginalWidth = int(w);
        Params.Height = Params.OriginalHeight = int(h);
        Params.BitsPerSample = depth;
        switch (ct) {
        case PNG_COLOR_TYPE_RGB: Params.SamplesPerPixel = 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: Params.SamplesPerPixel = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: Params.SamplesPerPixel = 4; break;
        default: Params.SamplesPerPixel = 1; break;
        }
        png_uint_32 xres = 0, yres = 0;
        int unit = 0;
        int dx = 0, dy = 0;
        Params.PngPpmX = Params.PngPpmY = 0;
        if (png_get_pHYs(S.Png, S.Info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
            dx = PngPpmToDpi(xres);
            dy = PngPpmToDpi(yres);
            Params.PngPpmX = xres;
            Params.PngPpmY = yres;
        }
        if (dx && dy) {
            Params.SetDpiX(dx);
            Params.SetDpiY(dy);
        } else {
            Params.SetUnstatedDpi();
        }
        ReadMetadataChunks(S.Png, S.Info, Params);
        Params.PngTextKeys.Clear();
        Params.PngTextValues.Clear();
        Params.PngTextForms.clear();
        Params.XmpInfo.clear();
        Params.IptcInfo.Clear();
        bool ExifTaken = false;
        ReadExifChunk(S.Png, S.Info, Params, ExifTaken);
        ReadTexts(S.Png, S.Info, Params, ExifTaken);
        Params.ColorMap.clear();
        png_colorp Pal = nullptr;
        int PalCount = 0;
        if (ct == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(S.Png, S.Info, &Pal, &PalCount))
            for (int i = 0; i < PalCount; ++i)
                Params.ColorMap.push_back(TPxRGB{Pal[i].blue, Pal[i].green, Pal[i].red});
        Params.PngPaletteAlpha.clear();
        png_bytep Trans = nullptr;
        int TransCount = 0;
        if (Setup.Native && ct == PNG_COLOR_TYPE_PALETTE &&
            png_get_tRNS(S.Png, S.Info, &Trans, &TransCount, nullptr) && Trans && TransCount > 0)
            Params.PngPaletteAlpha.assign(Trans, Trans + std::min(TransCount, 256));
        Params.PngInterlaced = interlace != PNG_INTERLACE_NONE;
        if (ParamsOnly) {
            Input.PutBack();
            ReadTrailingChunks(Stream, DataAt, Params, ExifTaken);
            return;
        }

        const int channels = png_get_channels(S.Png, S.Info);
        const size_t rowbytes = png_get_rowbytes(S.Png, S.Info);
        // Deflate makes at most 1032 bytes of a byte: rows beyond what the
        // rest of the file could hold are a claim of the header alone.
        const int64_t left = std::max<int64_t>(0, Stream.GetSize() - Input.Position());
        const int64_t mostRows = (left + 1) * 1032 / int64_t(rowbytes + 1);
        // (A size over the bitmap limit is refused as such below.)
        if (int64_t(w) * h <= PxMaxPixelCount && !PxDataCanFill(int64_t(w) * h, mostRows * int64_t(w))) {
            Params.DataIncomplete = true;
            Progress.Abort();
            return;
        }
        const bool onePalette = depth == 1 && ct == PNG_COLOR_TYPE_PALETTE && !Setup.Native;
        if (depth == 1 && ct == PNG_COLOR_TYPE_GRAY) {
            Bitmap.Allocate(int(w), int(h), px1g);
        } else if (Setup.Native && (channels == 3 || channels == 4)) {
            Bitmap.Allocate(int(w), int(h), px48RGB);
        } else if (Setup.Native && channels == 2) {
            Bitmap.Allocate(int(w), int(h), depth == 16 ? px16g : px8g);
        } else if (Setup.Native && channels == 1) {
            if (ct == PNG_COLOR_TYPE_PALETTE) {
                Bitmap.Allocate(int(w), int(h), px8p);
                std::vector<TPxRGB> P = Params.ColorMap;
                P.resize(size_t(1) << depth);
                Bitmap.Palette() = P;
                Bitmap.PaletteUsed = int(P.size());
            } else {
                Bitmap.Allocate(int(w), int(h), depth == 16 ? px16g : px8g);
            }
        } else {
            Bitmap.Allocate(int(w), int(h), px24RGB);
        }

        const int passes = std::max(1, Setup.Passes);
        const bool interlaced = passes > 1;
        const bool alpha = channels == 4 && !Setup.Native;
        // Samples with alpha as stored: the alpha channel takes the samples'
        // own depth (16 bits a px16g channel).
        const bool nativeAlpha = Setup.Native && (channels == 2 || channels == 4);
        const int colourSamples = channels - 1;
        // Rows that cannot go straight into the bitmap are read into a buffer,
        // one row or, for interlaced pictures, the whole picture (each pass refines it).
        const bool buffered = alpha || nativeAlpha || onePalette || rowbytes > size_t(Bitmap.Rowlen());
        std::vector<uint8_t> Buffer;
        if (buffered)
            Buffer.assign(rowbytes * (interlaced ? h : 1), 0);
        TPxBitmap *A = nullptr;
        if (alpha || nativeAlpha) {
            A = &Bitmap.AlphaChannel();
            if (nativeAlpha && depth == 16)
                A->Allocate(int(w), int(h), px16g);
            A->Full = false;
        }
        const std::vector<TPxRGB> &Map = Params.ColorMap;
        const TPxRGB Map0 = Map.size() > 0 ? Map[0] : TPxRGB{};
        const TPxRGB Map1 = Map.size() > 1 ? Map[1] : TPxRGB{};
        const double total = double(h) * passes;
        int counter = 0, last = -1;
        bool ended = false;
        for (int pass = 0; pass < passes && !ended && !Progress.Aborted(); ++pass) {
            for (png_uint_32 y = 0; y < h; ++y) {
                if (Progress.Aborted())
                    break;
                uint8_t *dst = Bitmap.ScanLine(int(y));
                uint8_t *row = buffered ? Buffer.data() + (interlaced ? rowbytes * y : 0) : dst;
                if (!PngCall(S.Png, S.Info, CallReadRow, row)) {
                    // The file ended, the image data ran out or a chunk was
                    // damaged before the last row: the rows read are the
                    // picture, the rest stays blank. Without a row there is none.
                    Params.DataIncomplete = true;
                    ended = true;
                    if (counter == 0)
                        Progress.Abort();
                    break;
                }
                if (alpha) {
                    uint8_t *a = A->ScanLine(int(y));
                    for (png_uint_32 x = 0; x < w; ++x) {
                        dst[x * 3] = row[x * 4];
                        dst[x * 3 + 1] = row[x * 4 + 1];
                        dst[x * 3 + 2] = row[x * 4 + 2];
                        a[x] = row[x * 4 + 3];
                    }
                } else if (nativeAlpha) {
                    uint8_t *a = A->ScanLine(int(y));
                    const size_t size = depth == 16 ? 2 : 1;
                    for (png_uint_32 x = 0; x < w; ++x) {
                        const uint8_t *p = row + size_t(x) * channels * size;
                        std::memcpy(dst + size_t(x) * colourSamples * size, p, size_t(colourSamples) * size);
                        std::memcpy(a + size_t(x) * size, p + size_t(colourSamples) * size, size);
                    }
                } else if (onePalette) {
                    for (png_uint_32 x = 0; x < w; ++x) {
                        const TPxRGB &c = (row[x >> 3] >> (7 - (x & 7))) & 1 ? Map1 : Map0;
                        dst[x * 3] = c.b;
                        dst[x * 3 + 1] = c.g;
                        dst[x * 3 + 2] = c.r;
                    }
                } else if (buffered) {
                    std::memcpy(dst, row, size_t(Bitmap.Rowlen()));
                }
                ++counter;
                const int pc = int(counter * 100.0 / total);
                if (pc != last) {
                    last = pc;
                    Progress.Report(pc);
                }
            }
        }
        if (!ended && !Progress.Aborted() && !PngCall(S.Png, S.Info, CallReadEnd, nullptr))
            Params.DataIncomplete = true; // no end chunk, or damage after the rows
        Input.PutBack();
        ReadTrailingChunks(Stream, DataAt, Params, ExifTaken);
    } catch (const std::exception &) {
        Progress.Abort();
    }
}

AnsiString PngTextUtf8(const TIOParamsVals &Params, const char *Key)
{
    const int n = std::min(Params.PngTextKeys.Count(), Params.PngTextValues.Count());
    for (int i = 0; i < n; ++i) {
        // "comment" as some writers spell it is the comment too.
        const AnsiString &Name = Params.PngTextKeys[i];
        const auto Same = [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); };
        if (!std::equal(Name.begin(), Name.end(), Key, Key + std::strlen(Key), Same) || Params.PngTextValues[i].empty())
            continue;
        const AnsiString &Value = Params.PngTextValues[i];
        const bool Utf8 = size_t(i) < Params.PngTextForms.size() &&
                          Params.PngTextForms[size_t(i)].Compression >= PNG_ITXT_COMPRESSION_NONE;
        return Utf8 ? Value : QString::fromLatin1(Value.data(), qsizetype(Value.size())).toUtf8().toStdString();
    }
    return AnsiString();
}

AnsiString PngDescriptionUtf8(const TIOParamsVals &Params)
{
    AnsiString Text = PngTextUtf8(Params, "Description");
    return Text.empty() ? PngTextUtf8(Params, "Comment") : Text;
}

bool PngStreamCheck(TStream &Stream)
{
    uint8_t Head[8] = {};
    const int64_t Got = Stream.Read(Head, 8);
    if (Got > 0)
        Stream.Seek(-Got, TSeekOrigin::soCurrent);
    return Got == 8 && Head[0] == 137 && Head[1] == 80 && Head[2] == 78 && Head[3] == 71;
}

namespace {

TPxRGB TColorBytes(TColor C)
{
    return TPxRGB{uint8_t((C >> 16) & 0xFF), uint8_t((C >> 8) & 0xFF), uint8_t(C & 0xFF)};
}

} // namespace

void RegisterPngCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcPng;
    R.Read = [](TPxReadRequest &Request) -> int {
        if (Request.ParamsOnly) {
            PngReadStream(Request.Stream, Request.Bitmap, Request.Params, Request.Progress, true);
            return 0;
        }
        // A file without a background chunk keeps the current background.
        if (Request.FromFile)
            Request.Params.PngBackground = TColorBytes(Request.IO.Background());
        PngReadStream(Request.Stream, Request.Bitmap, Request.Params, Request.Progress, false);
        Request.IO.SetBackground(PxRGBToColor(Request.Params.PngBackground));
        return 0;
    };
    R.Write = [](TPxWriteRequest &Request) {
        TPxBitmap &B = Request.Bitmap;
        std::unique_ptr<TPxMask> Mask;
        if (B.HasAlphaChannel() && !B.IsEmpty()) {
            const TPxBitmap &A = B.AlphaChannel();
            Mask = std::make_unique<TPxMask>();
            Mask->AllocateBits(B.Width(), B.Height(), 8);
            // A 16-bit channel by its high bytes here; the writer takes its words.
            const bool Deep = A.PixelFormat() == px16g;
            for (int y = 0; y < B.Height(); ++y) {
                const uint8_t *a = A.ScanLine(y);
                uint8_t *m = Mask->ScanLine(y);
                for (int x = 0; x < B.Width(); ++x)
                    m[x] = Deep ? uint8_t(reinterpret_cast<const uint16_t *>(a)[x] >> 8) : a[x];
            }
            Mask->SyncFull();
        }
        PngWriteStream(Request.Stream, B, Request.Params, Mask.get(), Request.Progress);
    };
    PxRegisterCodec(R);
    PxRegisterProbe(TPxProbeSlot::Png, PngStreamCheck);
}

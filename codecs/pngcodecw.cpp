#include "codecs/pngcodecw.h"
#include "codecs/pngcodec.h"

#include "codecs/exifblock.h"
#include "codecs/pngcodec.h"
#include "codecs/neuralquant.h"
#include "codecs/pngdeflate.h"
#include "codecs/pnglibcall.h"
#include "processing/imageproc/pixkitproc_bilevel.h"
#include "processing/imageproc/pixkitproc_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct TWriteIO {
    TStream *Stream = nullptr;
    TCodecProgress *Progress = nullptr;
};

void WriteData(png_structp Png, png_bytep Data, size_t Length)
{
    TWriteIO *IO = static_cast<TWriteIO *>(png_get_io_ptr(Png));
    int64_t Put = -1;
    try {
        Put = IO->Stream->Write(Data, int64_t(Length));
    } catch (...) {
        Put = -1;
    }
    if (Put != int64_t(Length))
        IO->Progress->Abort();
}

void FlushData(png_structp) {}

struct TWriteSetup {
    png_uint_32 W = 0, H = 0;
    int Depth = 8;
    int ColorType = PNG_COLOR_TYPE_RGB;
    int Interlace = PNG_INTERLACE_NONE;
    png_uint_32 PpmX = 0, PpmY = 0;
    int Filter = -1; // -1: libpng's choice
    int Level = 5;
    int Bgr = 0;
    png_color Palette[256] = {};
    int PaletteCount = 0;
    png_byte Trans[256] = {0};
    int TransCount = 0;
    png_color_16 Back = {};
    int HasBack = 0;
    png_textp Text = nullptr;
    int TextCount = 0;
    int Passes = 1;
    int Phys = 1;
    const std::vector<uint8_t> *Icc = nullptr;
    const std::vector<uint8_t> *Exif = nullptr;
    png_fixed_point Gamma = 0;
    const png_fixed_point *Chrm = nullptr; // eight values
};

void CallWriteHeader(png_structp Png, png_infop Info, void *Arg)
{
    TWriteSetup *S = static_cast<TWriteSetup *>(Arg);
    png_set_IHDR(Png, Info, S->W, S->H, S->Depth, S->ColorType, S->Interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (S->Phys)
        png_set_pHYs(Png, Info, S->PpmX, S->PpmY, PNG_RESOLUTION_METER);
    // A profile or colour chunk libpng finds faulty is dropped with a warning.
    png_set_benign_errors(Png, 1);
    if (S->Icc)
        png_set_iCCP(Png, Info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, S->Icc->data(),
                     png_uint_32(S->Icc->size()));
    if (S->Gamma > 0)
        png_set_gAMA_fixed(Png, Info, S->Gamma);
    if (S->Chrm)
        png_set_cHRM_fixed(Png, Info, S->Chrm[0], S->Chrm[1], S->Chrm[2], S->Chrm[3], S->Chrm[4], S->Chrm[5],
                           S->Chrm[6], S->Chrm[7]);
    if (S->Exif)
        png_set_eXIf_1(Png, Info, png_uint_32(S->Exif->size()), const_cast<png_bytep>(S->Exif->data()));
    if (S->Filter >= 0)
        png_set_filter(Png, PNG_FILTER_TYPE_BASE, S->Filter);
    png_set_compression_level(Png, S->Level);
    if (S->PaletteCount > 0)
        png_set_PLTE(Png, Info, S->Palette, S->PaletteCount);
    if (S->TransCount > 0)
        png_set_tRNS(Png, Info, S->Trans, S->TransCount, nullptr);
    if (S->HasBack)
        png_set_bKGD(Png, Info, &S->Back);
    if (S->TextCount > 0)
        png_set_text(Png, Info, S->Text, S->TextCount);
    png_write_info(Png, Info);
    if (S->Bgr)
        png_set_bgr(Png);
    S->Passes = png_set_interlace_handling(Png);
}

void CallWriteRow(png_structp Png, png_infop, void *Arg)
{
    png_write_row(Png, static_cast<png_bytep>(Arg));
}

void CallWriteEnd(png_structp Png, png_infop, void *)
{
    // Every chunk went before the pixels; with the info libpng writes eXIf a second time.
    png_write_end(Png, nullptr);
}

struct TWriteStructs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TWriteStructs() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

[[noreturn]] void CreateError()
{
    throw EInvalidGraphic("Error on creating PNG");
}

// The colour of pixel X of a row of the working bitmap.
TPxRGB PixelColour(const TPxBitmap &B, const uint8_t *Row, int X)
{
    switch (B.PixelFormat()) {
    case px8g: return TPxRGB{Row[X], Row[X], Row[X]};
    case px16g: {
        uint16_t v;
        std::memcpy(&v, Row + X * 2, 2);
        const uint8_t g = uint8_t(v >> 8);
        return TPxRGB{g, g, g};
    }
    case px8p: return Row[X] < B.PaletteLength() ? B.Palette()[Row[X]] : TPxRGB{};
    default: return TPxRGB{Row[X * 3], Row[X * 3 + 1], Row[X * 3 + 2]};
    }
}

// A 16-bit grey sample of pixel X, big-endian into Out.
void PutGrey16(uint8_t *Out, unsigned V)
{
    Out[0] = uint8_t(V >> 8);
    Out[1] = uint8_t(V);
}

struct TChunkWrite {
    const uint8_t *Data;
    size_t Size;
    const char *Type;
};

void CallWriteChunk(png_structp Png, png_infop, void *Arg)
{
    const TChunkWrite *C = static_cast<const TChunkWrite *>(Arg);
    png_write_chunk(Png, reinterpret_cast<png_const_bytep>(C->Type), C->Data, C->Size);
}

// The rows of a picture that is not interlaced, of 8 or 16 bits a sample and
// no palette, filtered and deflated in bands on several threads
// (PngDeflateRows) and written as IDAT chunks, then the end chunk. The
// header's chunks went before; libpng's filter choice and level are kept.
template <class TBuild>
void WriteBandedRows(png_structp Png, png_infop Info, const TWriteSetup &Setup, size_t RowBytes, TBuild &BuildRow,
                     TCodecProgress &Progress)
{
    const int Channels = Setup.ColorType == PNG_COLOR_TYPE_GRAY         ? 1
                         : Setup.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : Setup.ColorType == PNG_COLOR_TYPE_RGB        ? 3
                                                                        : 4;
    TPngDeflateSetup D;
    D.RowBytes = RowBytes;
    D.Unit = Channels * Setup.Depth / 8;
    D.Level = Setup.Level;
    switch (Setup.Filter) {
    case PNG_FILTER_NONE: D.Filter = 0; break;
    case PNG_FILTER_SUB: D.Filter = 1; break;
    case PNG_FILTER_UP: D.Filter = 2; break;
    case PNG_FILTER_AVG: D.Filter = 3; break;
    case PNG_FILTER_PAETH: D.Filter = 4; break;
    default: D.Filter = -1; break;
    }
    const int H = int(Setup.H);
    // Pieces of the stream below this are gathered into one chunk.
    constexpr size_t Gather = 64 * 1024;
    std::vector<uint8_t> Pending;
    bool Failed = false;
    auto WriteChunk = [&](const uint8_t *Data, size_t Size, const char *Type) {
        TChunkWrite C{Data, Size, Type};
        if (!PngCall(Png, Info, CallWriteChunk, &C))
            Failed = true;
        return !Failed && !Progress.Aborted();
    };
    auto Build = [&](int Y, uint8_t *Row) {
        if (Progress.Aborted())
            return false;
        BuildRow(Y, Row);
        if (Setup.Bgr)
            for (size_t X = 0; X + 2 < RowBytes; X += size_t(Channels))
                std::swap(Row[X], Row[X + 2]);
        return true;
    };
    auto Put = [&](const uint8_t *Data, size_t Size) {
        if (Size < Gather)
            Pending.insert(Pending.end(), Data, Data + Size);
        if (!Pending.empty() && (Size >= Gather || Pending.size() >= Gather)) {
            const bool Written = WriteChunk(Pending.data(), Pending.size(), "IDAT");
            Pending.clear();
            if (!Written)
                return false;
        }
        return Size < Gather || WriteChunk(Data, Size, "IDAT");
    };
    auto Done = [&](int Rows) { Progress.Report(int(Rows * 100.0 / std::max(H, 1))); };
    const bool Ok = PngDeflateRows(D, H, Build, Put, Done);
    if (Progress.Aborted())
        return;
    if (!Ok || (!Pending.empty() && !WriteChunk(Pending.data(), Pending.size(), "IDAT")) ||
        !WriteChunk(nullptr, 0, "IEND"))
        CreateError();
}

} // namespace

void PngWriteStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, const TPxMask *Mask,
                    TCodecProgress &Progress)
{
    TWriteStructs S;
    S.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngIgnoreWarning);
    if (!S.Png)
        CreateError();
    S.Info = png_create_info_struct(S.Png);
    if (!S.Info)
        CreateError();
    TWriteIO IO{&Stream, &Progress};
    png_set_write_fn(S.Png, &IO, WriteData, FlushData);

    if (Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (Params.SamplesPerPixel == 1 && Params.BitsPerSample != 1 && Params.BitsPerSample != 2 &&
        Params.BitsPerSample != 4 && Params.BitsPerSample != 8 && Params.BitsPerSample != 16)
        Params.BitsPerSample = 8;
    int bps = Params.BitsPerSample;
    const bool grey1 = Params.SamplesPerPixel == 1;

    // Working bitmap.
    std::unique_ptr<TPxBitmap> Copy;
    const TPxBitmap *Work = &Bitmap;
    auto Convert = [&](TPxPixelFormat F) {
        auto C = std::make_unique<TPxBitmap>();
        C->Assign(*Work);
        C->SetPixelFormat(F);
        Copy = std::move(C);
        Work = Copy.get();
    };
    // Two colours of a bilevel copy that are not black and white go into a palette.
    bool twoColours = false;
    TPxRGB Two[2];
    if (bps == 1) {
        if (Bitmap.PixelFormat() != px1g) {
            TPxRGB First, Second;
            Copy = PxMakeBilevel(Bitmap, First, Second);
            if (Copy) {
                Work = Copy.get();
                twoColours = !(First == TPxRGB{0, 0, 0} && Second == TPxRGB{255, 255, 255});
                Two[0] = First;
                Two[1] = Second;
            } else {
                Convert(px1g);
            }
        }
    } else if (Bitmap.PixelFormat() == px1g) {
        Convert(px24RGB);
    }
    const TPxPixelFormat wf = Work->PixelFormat();
    const bool maskFits = Mask && Mask->Width() == w && Mask->Height() == h;
    const bool alpha = maskFits && !Mask->Full;
    // An alpha channel of 16 bits (a deep picture read as stored) is written
    // with its own samples.
    const TPxBitmap *deepAlpha = Bitmap.HasAlphaChannel() && Bitmap.AlphaChannel().PixelFormat() == px16g &&
                                         Bitmap.AlphaChannel().Width() == w && Bitmap.AlphaChannel().Height() == h
                                     ? &Bitmap.AlphaChannel()
                                     : nullptr;
    // 48-bit colour keeps its 16 bits a sample when asked for them, with its
    // alpha when that is of 16 bits too.
    const bool rgb16 = !grey1 && wf == px48RGB && bps == 16 && !alpha && !deepAlpha;
    const bool rgba16 = !grey1 && wf == px48RGB && bps == 16 && deepAlpha;
    // Grey with alpha asked for: grey samples and the alpha channel there is.
    const bool greyAlpha = Params.SamplesPerPixel == 2 && (wf == px8g || wf == px16g) && (maskFits || deepAlpha);
    const bool grey16 = greyAlpha && wf == px16g && bps == 16;
    if (!grey1 && wf != px24RGB && !rgb16 && !rgba16 && !greyAlpha)
        Convert(px24RGB);
    else if (grey1 && wf != px1g && wf != px8p && wf != px8g && wf != px16g && wf != px24RGB)
        Convert(px24RGB);
    const bool bilevel = Work->PixelFormat() == px1g;

    TWriteSetup Setup;
    Setup.W = png_uint_32(w);
    Setup.H = png_uint_32(h);
    enum { kGrey1, kPalette1, kPalette, kPaletteAlpha, kGrey, kRGB, kRGBA, kRGB16, kGreyAlpha, kRGBA16 } Kind = kRGB;
    std::unique_ptr<TPxQuantizer> Q;
    std::vector<TPxRGB> QPal(256);
    if (grey1 && bilevel) {
        Kind = twoColours ? kPalette1 : kGrey1;
        Setup.Depth = 1;
        Setup.ColorType = twoColours ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
        if (twoColours) {
            for (int i = 0; i < 2; ++i)
                Setup.Palette[i] = png_color{Two[i].r, Two[i].g, Two[i].b};
            Setup.PaletteCount = 2;
        }
    } else if (greyAlpha) {
        Kind = kGreyAlpha;
        Setup.Depth = grey16 ? 16 : 8;
        Setup.ColorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    } else if (grey1) {
        Setup.ColorType = PNG_COLOR_TYPE_PALETTE;
        Setup.Depth = bps;
        if (alpha && bps < 8)
            Setup.Depth = bps = 8;
        if (alpha) {
            Kind = kPaletteAlpha;
            Setup.Depth = 8;
            const int n = std::min(1 << std::min(bps, 16), 255);
            Q = std::make_unique<TPxQuantizer>(*Work, QPal.data(), n);
            Setup.PaletteCount = std::min((1 << std::min(bps, 16)) + 1, 256);
            Setup.Palette[0] = png_color{Params.PngBackground.r, Params.PngBackground.g, Params.PngBackground.b};
            for (int i = 1; i < Setup.PaletteCount; ++i)
                Setup.Palette[i] = png_color{QPal[size_t(i - 1)].r, QPal[size_t(i - 1)].g, QPal[size_t(i - 1)].b};
            Setup.TransCount = 1;
        } else {
            // Fewer bits than 8 hold that many colours or levels.
            const int n = bps < 8 ? 1 << bps : 256;
            Q = std::make_unique<TPxQuantizer>(*Work, QPal.data(), n);
            // A palette of few entries stays a palette: its indexes are the picture.
            // A palette read with its tRNS alphas keeps both.
            const bool keyedPalette = Work == &Bitmap && Work->PixelFormat() == px8p &&
                                      !Params.PngPaletteAlpha.empty() &&
                                      Params.ColorMap.size() >= Params.PngPaletteAlpha.size();
            if (Q->Grey() && !(Work->PixelFormat() == px8p && bps < 8) && !keyedPalette) {
                Kind = kGrey;
                Setup.ColorType = PNG_COLOR_TYPE_GRAY;
            } else {
                // A palette has at most 8 bits an index: 16 bits of one
                // sample are kept by grey pictures only.
                Kind = kPalette;
                Setup.Depth = std::min(bps, 8);
                if (Work->PixelFormat() == px8p && bps < 8) {
                    // Indexes beyond the depth's reach make it 8 bits.
                    for (int y = 0; y < h && Setup.Depth < 8; ++y) {
                        const uint8_t *r = Work->ScanLine(y);
                        for (int x = 0; x < w; ++x)
                            if (r[x] >= n) {
                                Setup.Depth = 8;
                                break;
                            }
                    }
                    if (Setup.Depth == 8) {
                        Q = std::make_unique<TPxQuantizer>(*Work, QPal.data(), 256);
                    }
                }
                Setup.PaletteCount = Setup.Depth < 8 ? 1 << Setup.Depth : 256;
                for (int i = 0; i < Setup.PaletteCount; ++i)
                    Setup.Palette[i] = png_color{QPal[size_t(i)].r, QPal[size_t(i)].g, QPal[size_t(i)].b};
                if (keyedPalette) {
                    Setup.TransCount = std::min(int(Params.PngPaletteAlpha.size()), Setup.PaletteCount);
                    std::copy_n(Params.PngPaletteAlpha.begin(), Setup.TransCount, Setup.Trans);
                }
            }
        }
    } else if (rgb16) {
        Kind = kRGB16;
        Setup.Depth = 16;
        Setup.ColorType = PNG_COLOR_TYPE_RGB;
    } else if (rgba16) {
        Kind = kRGBA16;
        Setup.Depth = 16;
        Setup.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    } else {
        Kind = alpha ? kRGBA : kRGB;
        Setup.Depth = 8;
        Setup.ColorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        Setup.Bgr = 1;
    }
    Setup.Interlace = Params.PngInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    Setup.PpmX = png_uint_32(std::max(0.0, std::nearbyint(Params.DpiX * 100 / 2.54)));
    Setup.PpmY = png_uint_32(std::max(0.0, std::nearbyint(Params.DpiY * 100 / 2.54)));
    // A resolution left as a pHYs chunk gave it is written as it was.
    if (Params.PngPpmX > 0 && Params.PngPpmY > 0 && Params.DpiX == PngPpmToDpi(Params.PngPpmX) &&
        Params.DpiY == PngPpmToDpi(Params.PngPpmY)) {
        Setup.PpmX = Params.PngPpmX;
        Setup.PpmY = Params.PngPpmY;
    }
    switch (Params.PngFilter) {
    case 0: Setup.Filter = PNG_FILTER_NONE; break;
    case 1: Setup.Filter = PNG_FILTER_SUB; break;
    case 2: Setup.Filter = PNG_FILTER_PAETH; break;
    default: break;
    }
    Setup.Level = std::clamp(Params.PngCompression, 0, 9);

    // Background chunk in the form the colour type takes, when the picture
    // carries a background.
    const TPxRGB &bg = Params.PngBackground;
    Setup.HasBack = Params.PngHasBackground ? 1 : 0;
    switch (Kind) {
    case kPaletteAlpha: Setup.Back.index = 0; break;
    case kPalette: Setup.Back.index = png_byte(Q->NearestIndex(bg)); break;
    case kPalette1: Setup.Back.index = png_byte(PxNearestPaletteIndex(Two, 2, bg)); break;
    case kGrey1: Setup.Back.gray = PxRGBToGray(bg) >= 128 ? 1 : 0; break;
    case kGrey: {
        const int v = std::clamp(Q->NearestIndex(bg), 0, 255);
        Setup.Back.gray = png_uint_16(Setup.Depth == 16 ? v * 257 : v);
        break;
    }
    case kGreyAlpha: {
        const int v = PxRGBToGray(bg);
        Setup.Back.gray = png_uint_16(Setup.Depth == 16 ? v * 257 : v);
        break;
    }
    default: {
        const bool Wide = Kind == kRGB16 || Kind == kRGBA16;
        Setup.Back.red = png_uint_16(Wide ? bg.r * 257 : bg.r);
        Setup.Back.green = png_uint_16(Wide ? bg.g * 257 : bg.g);
        Setup.Back.blue = png_uint_16(Wide ? bg.b * 257 : bg.b);
        break;
    }
    }

    std::vector<png_text> Texts;
    const int nt = std::min(Params.PngTextKeys.Count(), Params.PngTextValues.Count());
    // Each text goes in the chunk it came in: tEXt, zTXt or iTXt (UTF-8,
    // with its language and translated key).
    for (int i = 0; i < nt; ++i) {
        const bool Form = size_t(i) < Params.PngTextForms.size();
        const int Compression = Form ? Params.PngTextForms[size_t(i)].Compression : PNG_TEXT_COMPRESSION_NONE;
        png_text t{};
        t.key = const_cast<char *>(Params.PngTextKeys[i].c_str());
        t.text = const_cast<char *>(Params.PngTextValues[i].c_str());
        if (Compression == PNG_ITXT_COMPRESSION_NONE || Compression == PNG_ITXT_COMPRESSION_zTXt) {
            t.compression = Compression;
            t.itxt_length = Params.PngTextValues[i].size();
            t.lang = const_cast<char *>(Params.PngTextForms[size_t(i)].Lang.c_str());
            t.lang_key = const_cast<char *>(Params.PngTextForms[size_t(i)].TranslatedKey.c_str());
        } else {
            t.compression = Compression == PNG_TEXT_COMPRESSION_zTXt ? PNG_TEXT_COMPRESSION_zTXt
                                                                     : PNG_TEXT_COMPRESSION_NONE;
            t.text_length = Params.PngTextValues[i].size();
        }
        Texts.push_back(t);
    }
    if (!Params.XmpInfo.empty()) {
        png_text t{};
        t.compression = PNG_ITXT_COMPRESSION_NONE;
        t.key = const_cast<char *>(PngXmpKey);
        t.text = const_cast<char *>(Params.XmpInfo.c_str());
        t.itxt_length = Params.XmpInfo.size();
        t.lang = const_cast<char *>("");
        t.lang_key = const_cast<char *>("");
        Texts.push_back(t);
    }
    std::string IptcText;
    if (const std::vector<uint8_t> Iptc = Params.IptcInfo.SaveToStandardBuffer(); !Iptc.empty()) {
        static const char Hex[] = "0123456789abcdef";
        char Head[32];
        std::snprintf(Head, sizeof Head, "\nIPTC\n%8zu\n", Iptc.size());
        IptcText = Head;
        for (size_t i = 0; i < Iptc.size(); ++i) {
            IptcText += Hex[Iptc[i] >> 4];
            IptcText += Hex[Iptc[i] & 15];
            if (i % 36 == 35 || i + 1 == Iptc.size())
                IptcText += '\n';
        }
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_zTXt;
        t.key = const_cast<char *>(PngIptcKey);
        t.text = IptcText.data();
        t.text_length = IptcText.size();
        Texts.push_back(t);
    }
    Setup.Text = Texts.empty() ? nullptr : Texts.data();

    Setup.Phys = Params.DpiStated();
    const bool Profile = Params.HasInputIccProfile() && !Params.GetInputIccProfile().Raw().empty() &&
                         !Params.GetInputIccProfile().Applied();
    if (Profile)
        Setup.Icc = &Params.GetInputIccProfile().Raw();
    // The EXIF block's TIFF stream, without the "Exif" and two zeros before it.
    std::vector<uint8_t> Exif;
    if (Params.ExifHasData) {
        Exif = ExifBlockSave(Params);
        if (Exif.size() > 6 && Exif.size() - 6 < PNG_UINT_31_MAX) {
            Exif.erase(Exif.begin(), Exif.begin() + 6);
            Setup.Exif = &Exif;
        }
    }
    Setup.Gamma = png_fixed_point(std::min<uint32_t>(Params.PngGamma, PNG_UINT_31_MAX));
    png_fixed_point Chrm[8];
    if (Params.PngHasChrm) {
        for (int i = 0; i < 8; ++i)
            Chrm[i] = png_fixed_point(std::min<uint32_t>(Params.PngChrm[size_t(i)], PNG_UINT_31_MAX));
        Setup.Chrm = Chrm;
    }
    Setup.TextCount = int(Texts.size());

    if (!PngCall(S.Png, S.Info, CallWriteHeader, &Setup))
        CreateError();

    size_t rowBytes;
    switch (Kind) {
    case kGrey1:
    case kPalette1: rowBytes = size_t((w + 7) / 8); break;
    case kRGB: rowBytes = size_t(w) * 3; break;
    case kRGB16: rowBytes = size_t(w) * 6; break;
    case kRGBA: rowBytes = size_t(w) * 4; break;
    case kRGBA16: rowBytes = size_t(w) * 8; break;
    case kGreyAlpha: rowBytes = size_t(w) * 2 * size_t(Setup.Depth / 8); break;
    default: rowBytes = Setup.Depth < 8 ? (size_t(w) * size_t(Setup.Depth) + 7) / 8
                                        : size_t(w) * size_t(std::max(1, Setup.Depth / 8));
        break;
    }
    // Samples of fewer bits than 8 are packed, the first the highest bits.
    std::vector<int> Small(Setup.Depth < 8 ? size_t(w) : 0);
    auto PackSmall = [&](uint8_t *Out) {
        std::fill(Out, Out + rowBytes, uint8_t(0));
        const int d = Setup.Depth, perByte = 8 / d;
        for (int x = 0; x < w; ++x)
            Out[x / perByte] |= uint8_t(Small[size_t(x)] << (8 - d - (x % perByte) * d));
    };
    std::vector<uint8_t> Row(rowBytes + 4, 0);
    const int passes = std::max(1, Setup.Passes);
    const std::vector<TPxRGB> &WorkPal = Work->Palette();
    // Palette pictures with alpha: their index k lands at entry k + 1.
    auto ShiftedIndex = [&](int K) -> uint8_t {
        if (K < Setup.PaletteCount - 1)
            return uint8_t(K + 1);
        const TPxRGB c = K < int(WorkPal.size()) ? WorkPal[size_t(K)] : TPxRGB{};
        return uint8_t(1 + PxNearestPaletteIndex(QPal.data(), Setup.PaletteCount - 1, c));
    };
    // Row y in the form the header says (8-bit colour as blue, green, red).
    auto BuildRow = [&](int y, uint8_t *out) {
        const uint8_t *src = Work->ScanLine(y);
        const uint8_t *m = alpha || (maskFits && Kind == kGreyAlpha) ? Mask->ScanLine(y) : nullptr;
        const uint8_t *a16 = deepAlpha ? deepAlpha->ScanLine(y) : nullptr;
        auto Alpha16 = [&](int X) -> unsigned {
            if (a16) {
                uint16_t v;
                std::memcpy(&v, a16 + X * 2, 2);
                return v;
            }
            return m ? m[X] * 257u : 65535u;
        };
        switch (Kind) {
        case kGrey1:
        case kPalette1:
        case kRGB: std::memcpy(out, src, rowBytes); break;
        case kRGB16:
            for (int i = 0; i < w * 3; ++i) {
                uint16_t v;
                std::memcpy(&v, src + i * 2, 2);
                PutGrey16(out + i * 2, v);
            }
            break;
        case kRGBA16:
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    uint16_t v;
                    std::memcpy(&v, src + (x * 3 + c) * 2, 2);
                    PutGrey16(out + x * 8 + c * 2, v);
                }
                PutGrey16(out + x * 8 + 6, Alpha16(x));
            }
            break;
        case kGreyAlpha:
            for (int x = 0; x < w; ++x) {
                unsigned v;
                if (Work->PixelFormat() == px16g) {
                    uint16_t s16;
                    std::memcpy(&s16, src + x * 2, 2);
                    v = s16;
                } else {
                    v = src[x] * 257u;
                }
                if (Setup.Depth == 16) {
                    PutGrey16(out + x * 4, v);
                    PutGrey16(out + x * 4 + 2, Alpha16(x));
                } else {
                    out[x * 2] = uint8_t(v >> 8);
                    out[x * 2 + 1] = uint8_t(Alpha16(x) >> 8);
                }
            }
            break;
        case kRGBA:
            for (int x = 0; x < w; ++x) {
                out[x * 4] = src[x * 3];
                out[x * 4 + 1] = src[x * 3 + 1];
                out[x * 4 + 2] = src[x * 3 + 2];
                out[x * 4 + 3] = m[x];
            }
            break;
        case kPalette:
            for (int x = 0; x < w; ++x) {
                const int k = Work->PixelFormat() == px8p ? src[x] : Q->NearestIndex(PixelColour(*Work, src, x));
                if (Setup.Depth < 8)
                    Small[size_t(x)] = std::clamp(k, 0, Setup.PaletteCount - 1);
                else
                    out[x] = uint8_t(k);
            }
            if (Setup.Depth < 8)
                PackSmall(out);
            break;
        case kPaletteAlpha:
            for (int x = 0; x < w; ++x) {
                if (m[x] != 255)
                    out[x] = 0;
                else if (Work->PixelFormat() == px8p)
                    out[x] = ShiftedIndex(src[x]);
                else
                    out[x] = uint8_t(1 + std::min(Q->NearestIndex(PixelColour(*Work, src, x)), 254));
            }
            break;
        case kGrey:
            for (int x = 0; x < w; ++x) {
                unsigned v;
                if (Setup.Depth == 16 && Work->PixelFormat() == px16g) {
                    uint16_t s16;
                    std::memcpy(&s16, src + x * 2, 2);
                    PutGrey16(out + x * 2, s16);
                    continue;
                }
                // A level 0..255, or the quantizer's index, which is the
                // level in the written depth.
                bool Level = true;
                if (Work->PixelFormat() == px8g)
                    v = src[x];
                else if (Work->PixelFormat() == px8p || Work->PixelFormat() == px16g)
                    v = PixelColour(*Work, src, x).r;
                else
                    v = unsigned(std::clamp(Q->NearestIndex(PixelColour(*Work, src, x)), 0, 255)), Level = false;
                if (Setup.Depth == 16)
                    PutGrey16(out + x * 2, v * 257);
                else if (Setup.Depth < 8)
                    Small[size_t(x)] = Level ? int((v * ((1u << Setup.Depth) - 1) + 127) / 255) : int(v);
                else
                    out[x] = uint8_t(v);
            }
            if (Setup.Depth < 8)
                PackSmall(out);
            break;
        }
    };
    const double total = double(h) * passes;
    if (passes == 1 && Setup.Depth >= 8 && Setup.ColorType != PNG_COLOR_TYPE_PALETTE) {
        WriteBandedRows(S.Png, S.Info, Setup, rowBytes, BuildRow, Progress);
        return;
    }
    int counter = 0;
    for (int pass = 0; pass < passes && !Progress.Aborted(); ++pass) {
        for (int y = 0; y < h; ++y) {
            if (Progress.Aborted())
                break;
            uint8_t *out = Row.data();
            BuildRow(y, out);
            if (!PngCall(S.Png, S.Info, CallWriteRow, out))
                CreateError();
            ++counter;
            Progress.Report(int(counter * 100.0 / total));
        }
    }
    if (!Progress.Aborted() && !PngCall(S.Png, S.Info, CallWriteEnd, nullptr))
        CreateError();
}

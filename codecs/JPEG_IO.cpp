#include "codecs/JPEG_IO.h"

#include "codecs/ioparams.h"
#include "codecs/jpegcodec_p.h"
#include "codecs/pxutils.h"
#include "core/uZyWideLib.h"
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

#include <jerror.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TWideFileStream> OpenJpeg(const QString &FileName)
{
    try {
        return std::make_unique<TWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (...) {
        return nullptr;
    }
}

// The header of the file into D; false when it cannot be read.
bool ReadHeader(TJpegDecoder &D, TStream &File)
{
    j_decompress_ptr Info = &D.Info;
    if (!D.Create())
        return false;
    JpegStreamSource(Info, D.Src, File);
    return JpegCall(D.Err, [Info] { jpeg_read_header(Info, TRUE); });
}

int LoadScaled(TBitmap &Bitmap, const QString &FileName, int Scale, const std::atomic<bool> *Cancel)
{
    const std::unique_ptr<TWideFileStream> File = OpenJpeg(FileName);
    if (!File)
        return -1;
    auto D = std::make_unique<TJpegDecoder>(nullptr);
    j_decompress_ptr Info = &D->Info;
    if (!ReadHeader(*D, *File))
        return D->Err.ErrorCode == JERR_IMAGE_TOO_BIG ? -2 : -1;
    const unsigned Denom = Scale == 1 ? 2 : Scale == 2 ? 4 : Scale == 3 ? 8 : 1;
    const JDIMENSION W = (Info->image_width + Denom - 1) / Denom, H = (Info->image_height + Denom - 1) / Denom;
    if (int64_t(W) * H > PxMaxPixelCount)
        return -2;
    if (!JpegCall(D->Err, [Info] { JpegCheckFrame(Info, false); }))
        return D->Err.ErrorCode == JERR_IMAGE_TOO_BIG ? -2 : -1;
    // Grey comes out as three equal channels; four channels (CMYK, YCCK) as
    // CMYK, made colour by the conversion the codec uses.
    bool FourChannels = false;
    switch (Info->num_components) {
    case 1:
    case 3: Info->out_color_space = JCS_EXT_BGR; break;
    case 4:
        Info->out_color_space = JCS_CMYK;
        FourChannels = true;
        break;
    default: return 5;
    }
    Info->scale_num = 1;
    Info->scale_denom = Denom;
    if (!JpegCall(D->Err, [Info] { jpeg_start_decompress(Info); }) || Info->output_width != W ||
        Info->output_height != H)
        return -1;

    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(int(W), int(H));
    Bitmap.LoadFacts = {};
    bool Ok = false;
    if (!FourChannels) {
        std::vector<JSAMPROW> Rows(H);
        for (JDIMENSION y = 0; y < H; ++y)
            Rows[y] = Bitmap.ScanLine(int(y));
        JSAMPROW *RowPtr = Rows.data();
        Ok = JpegCall(D->Err, [Info, RowPtr, Cancel] {
            while (Info->output_scanline < Info->output_height) {
                if (Cancel && Cancel->load(std::memory_order_relaxed))
                    break;
                if (jpeg_read_scanlines(Info, RowPtr + Info->output_scanline,
                                        Info->output_height - Info->output_scanline) == 0)
                    break;
            }
        });
    } else {
        // Bands of rows decoded as CMYK, each made colour on the pool's threads
        // (the conversion costs more than the decode).
        const JDIMENSION Band =
            std::max<JDIMENSION>(JDIMENSION(std::max(1, Info->rec_outbuf_height)),
                                 std::min<JDIMENSION>(128, std::max<JDIMENSION>(1, (JDIMENSION(1) << 20) / W)));
        std::vector<uint8_t> Cmyk(size_t(W) * 4 * Band);
        std::vector<JSAMPROW> Rows(Band);
        std::vector<uint8_t *> Out(Band);
        for (JDIMENSION i = 0; i < Band; ++i)
            Rows[i] = Cmyk.data() + size_t(W) * 4 * i;
        Ok = true;
        while (Ok && Info->output_scanline < Info->output_height) {
            if (Cancel && Cancel->load(std::memory_order_relaxed))
                break;
            const JDIMENSION First = Info->output_scanline;
            JDIMENSION Got = 0;
            JSAMPROW *RowPtr = Rows.data();
            Ok = JpegCall(D->Err, [Info, RowPtr, Band, &Got] {
                while (Got < Band && Info->output_scanline < Info->output_height) {
                    const JDIMENSION N = jpeg_read_scanlines(Info, RowPtr + Got, Band - Got);
                    if (N == 0)
                        break;
                    Got += N;
                }
            });
            if (Got == 0)
                break;
            for (JDIMENSION i = 0; i < Got; ++i)
                Out[i] = Bitmap.ScanLine(int(First + i));
            PxParallelBands(int(Got), 8, [&Rows, &Out, W](int Begin, int End) {
                for (int i = Begin; i < End; ++i)
                    PixelConversionHook(Rows[size_t(i)], pkCMYKInverted, Out[size_t(i)], pkBGR, int(W), nullptr);
            });
        }
    }
    Bitmap.SetModified(true);
    // Rows may have come out filled in by the decoder: a cut scan, a bad
    // code, a lost restart; or damage follows the last row. Such a picture
    // is marked and refused here, for the general codec to read.
    const bool Whole = Ok && Info->output_scanline == Info->output_height && !D->Src.HitEnd &&
                       JpegCall(D->Err, [Info] { jpeg_finish_decompress(Info); }) && !D->Err.DataDamaged;
    if (!Whole) {
        Bitmap.LoadFacts.Incomplete = true;
        return -1;
    }
    return 0;
}

} // namespace

bool IjlGetJpegSize(const QString &FileName, int &Width, int &Height)
{
    Width = Height = 0;
    const std::unique_ptr<TWideFileStream> File = OpenJpeg(FileName);
    if (!File)
        return false;
    auto D = std::make_unique<TJpegDecoder>(nullptr);
    const bool Ok = ReadHeader(*D, *File);
    Width = int(D->Info.image_width);
    Height = int(D->Info.image_height);
    return Ok;
}

int IjlGetJpegColor(const QString &FileName)
{
    const std::unique_ptr<TWideFileStream> File = OpenJpeg(FileName);
    if (!File)
        return -1;
    auto D = std::make_unique<TJpegDecoder>(nullptr);
    if (!ReadHeader(*D, *File))
        return -1;
    switch (D->Info.jpeg_color_space) {
    case JCS_GRAYSCALE: return jccGrey;
    case JCS_RGB: return jccRGB;
    case JCS_YCbCr: return jccYCbCr;
    case JCS_CMYK:
    case JCS_YCCK: return jccFourChannel;
    default: return jccOther;
    }
}

int IjlLoadJpegScaled(TBitmap &Bitmap, const QString &FileName, int Scale, const std::atomic<bool> *Cancel)
{
    return LoadScaled(Bitmap, FileName, Scale, Cancel);
}

int IjlLoadJpegScaledSafe(TBitmap &Bitmap, const QString &FileName, int Scale, const std::atomic<bool> *Cancel)
{
    try {
        return LoadScaled(Bitmap, FileName, Scale, Cancel);
    } catch (...) {
        return -1;
    }
}

bool IjlSaveBitmapToJpeg(TBitmap &Bitmap, const QString &FileName, int Quality, bool Subsample)
{
    try {
        Bitmap.SetPixelFormat(pf24bit);
        const int W = Bitmap.Width(), H = Bitmap.Height();
        if (W <= 0 || H <= 0)
            return false;
        TMemoryStream Data;
        std::atomic<bool> Failed{false};
        auto E = std::make_unique<TJpegEncoder>(&Failed);
        j_compress_ptr Info = &E->Info;
        if (!E->Create())
            return false;
        JpegStreamDestination(Info, E->Dest, Data, &Failed);
        bool Ok = JpegCall(E->Err, [=] {
            Info->image_width = JDIMENSION(W);
            Info->image_height = JDIMENSION(H);
            Info->input_components = 3;
            Info->in_color_space = JCS_EXT_BGR;
            jpeg_set_defaults(Info);
            jpeg_set_quality(Info, Quality, TRUE);
            if (!Subsample)
                Info->comp_info[0].h_samp_factor = Info->comp_info[0].v_samp_factor = 1;
            jpeg_start_compress(Info, TRUE);
        });
        for (int y = 0; Ok && y < H; ++y) {
            JSAMPROW Row = Bitmap.ScanLine(y);
            Ok = JpegCall(E->Err, [Info, &Row] { jpeg_write_scanlines(Info, &Row, 1); });
        }
        Ok = Ok && JpegCall(E->Err, [Info] { jpeg_finish_compress(Info); });
        E.reset();
        if (!Ok || Failed)
            return false;
        Data.SaveToFile(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

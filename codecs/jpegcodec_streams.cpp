// Lossless transforms of JPEG datastreams: the DCT coefficients are read,
// moved block by block (transposed and sign-flipped where a block is turned
// or mirrored) and written again with the source's quantisation.
#include "codecs/jpegcodec.h"

#include "codecs/jpegcodec_p.h"
#include "codecs/jpegexif.h"

#include <algorithm>
#include <cstring>
#include <jerror.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>

namespace {

// Where every block of the output comes from.
struct TTransformPlan {
    bool Transpose = false;
    bool MirrorX = false, MirrorY = false; // in output axes
    bool Grey = false;                     // only the first component is written
    bool Perfect = true;                   // no edge blocks are trimmed
    int Components = 0;
    JDIMENSION OutWidth = 0, OutHeight = 0;
    // Per output component: blocks, mirrored blocks (0: none), crop offsets
    // in source blocks, sampling factors.
    JDIMENSION Blocks[MAX_COMPONENTS][2] = {};
    JDIMENSION ArrayBlocks[MAX_COMPONENTS][2] = {}; // rounded up to whole sampling units
    JDIMENSION Full[MAX_COMPONENTS][2] = {};
    JDIMENSION Offset[MAX_COMPONENTS][2] = {};
    int Samp[MAX_COMPONENTS][2] = {};
    jvirt_barray_ptr Arrays[MAX_COMPONENTS] = {};
};

JDIMENSION DivRoundUp(JDIMENSION a, JDIMENSION b)
{
    return (a + b - 1) / b;
}

// Output size and block mapping from the source header. False for an
// unknown transform code.
bool PlanTransform(j_decompress_ptr Src, int Transform, bool ToGrey, const QRect &CropRect, TTransformPlan &P)
{
    if (Transform < jtNone || Transform > jtRotate270)
        return false;
    P.Transpose = Transform == jtTranspose || Transform == jtTransverse || Transform == jtRotate90 ||
                  Transform == jtRotate270;
    P.MirrorX = Transform == jtMirrorH || Transform == jtTransverse || Transform == jtRotate90 ||
                Transform == jtRotate180;
    P.MirrorY = Transform == jtMirrorV || Transform == jtTransverse || Transform == jtRotate180 ||
                Transform == jtRotate270;
    P.Grey = ToGrey || Src->num_components == 1;
    P.Components = P.Grey ? 1 : Src->num_components;

    // The block unit (iMCU) of the source in pixels, per source axis.
    const JDIMENSION W = Src->image_width, H = Src->image_height;
    const JDIMENSION UnitX = P.Grey ? DCTSIZE : JDIMENSION(Src->max_h_samp_factor * DCTSIZE);
    const JDIMENSION UnitY = P.Grey ? DCTSIZE : JDIMENSION(Src->max_v_samp_factor * DCTSIZE);
    // Along the output's axes.
    const JDIMENSION DimX = P.Transpose ? H : W, DimY = P.Transpose ? W : H;
    const JDIMENSION OutUnitX = P.Transpose ? UnitY : UnitX, OutUnitY = P.Transpose ? UnitX : UnitY;
    const JDIMENSION WholeX = DimX / OutUnitX, WholeY = DimY / OutUnitY;
    P.Perfect = (!P.MirrorX || DimX % OutUnitX == 0 || WholeX == 0) && (!P.MirrorY || DimY % OutUnitY == 0 || WholeY == 0);

    // Mirrored axes lose their partial edge units; an axis shorter than one
    // unit is left as it is.
    P.OutWidth = P.MirrorX && WholeX > 0 ? WholeX * OutUnitX : DimX;
    P.OutHeight = P.MirrorY && WholeY > 0 ? WholeY * OutUnitY : DimY;

    JDIMENSION CropUnitX = 0, CropUnitY = 0;
    if (Transform == jtCrop) {
        const auto Axis = [](int Lo, int Hi, JDIMENSION Dim, JDIMENSION Unit, JDIMENSION &Start, JDIMENSION &Size) {
            const int64_t L = std::max<int64_t>(Lo, 0), R = std::min<int64_t>(Hi, int64_t(Dim) - 1);
            Start = 0;
            Size = Dim;
            const JDIMENSION First = JDIMENSION(L) / Unit, Whole = Dim / Unit;
            if (R < L || First >= Whole)
                return; // nothing left: the whole extent
            Start = First;
            Size = std::min(DivRoundUp(JDIMENSION(R - L + 1) + JDIMENSION(L) % Unit, Unit), Whole - First) * Unit;
        };
        Axis(CropRect.left(), CropRect.right(), W, UnitX, CropUnitX, P.OutWidth);
        Axis(CropRect.top(), CropRect.bottom(), H, UnitY, CropUnitY, P.OutHeight);
    }

    int MaxH = 1, MaxV = 1;
    for (int c = 0; c < P.Components; ++c) {
        const jpeg_component_info &Comp = Src->comp_info[c];
        const int h = P.Grey ? 1 : Comp.h_samp_factor, v = P.Grey ? 1 : Comp.v_samp_factor;
        P.Samp[c][0] = P.Transpose ? v : h;
        P.Samp[c][1] = P.Transpose ? h : v;
        MaxH = std::max(MaxH, P.Samp[c][0]);
        MaxV = std::max(MaxV, P.Samp[c][1]);
        P.Full[c][0] = P.MirrorX ? WholeX * JDIMENSION(P.Samp[c][0]) : 0;
        P.Full[c][1] = P.MirrorY ? WholeY * JDIMENSION(P.Samp[c][1]) : 0;
        P.Offset[c][0] = CropUnitX * JDIMENSION(h);
        P.Offset[c][1] = CropUnitY * JDIMENSION(v);
    }
    for (int c = 0; c < P.Components; ++c)
        for (int a = 0; a < 2; ++a) {
            const JDIMENSION Samp = JDIMENSION(P.Samp[c][a]);
            P.Blocks[c][a] = DivRoundUp((a ? P.OutHeight : P.OutWidth) * Samp, JDIMENSION((a ? MaxV : MaxH) * DCTSIZE));
            P.ArrayBlocks[c][a] = DivRoundUp(P.Blocks[c][a], Samp) * Samp;
        }
    return true;
}

// The output's coefficient arrays, from the source's memory manager (before
// the source's arrays are made real).
void RequestArrays(j_decompress_ptr Src, TTransformPlan &P)
{
    for (int c = 0; c < P.Components; ++c)
        P.Arrays[c] = (*Src->mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(Src), JPOOL_IMAGE, FALSE,
                                                       P.ArrayBlocks[c][0], P.ArrayBlocks[c][1],
                                                       JDIMENSION(P.Samp[c][1]));
}

// The output's header: the source's critical parameters turned as planned.
void AdjustParameters(j_decompress_ptr Src, j_compress_ptr Dst, const TTransformPlan &P)
{
    jpeg_copy_critical_parameters(Src, Dst);
    if (P.Grey && Src->num_components != 1) {
        const int Table = Dst->comp_info[0].quant_tbl_no;
        jpeg_set_colorspace(Dst, JCS_GRAYSCALE);
        Dst->comp_info[0].quant_tbl_no = Table;
    }
    Dst->image_width = P.OutWidth;
    Dst->image_height = P.OutHeight;
    // The library's standard Huffman tables fit high qualities badly (a
    // quality-97 photo grows by half): the tables are made for the data, and
    // a progressive source stays progressive.
    Dst->optimize_coding = TRUE;
    if (Src->progressive_mode)
        jpeg_simple_progression(Dst);
    for (int c = 0; c < P.Components; ++c) {
        Dst->comp_info[c].h_samp_factor = P.Samp[c][0];
        Dst->comp_info[c].v_samp_factor = P.Samp[c][1];
    }
    if (!P.Transpose)
        return;
    std::swap(Dst->X_density, Dst->Y_density);
    for (JQUANT_TBL *Table : Dst->quant_tbl_ptrs) {
        if (!Table)
            continue;
        for (int i = 0; i < DCTSIZE; ++i)
            for (int j = 0; j < i; ++j)
                std::swap(Table->quantval[i * DCTSIZE + j], Table->quantval[j * DCTSIZE + i]);
    }
}

// One output block from a source block: transposed, and with the odd
// horizontal (NegX) or vertical (NegY) frequencies negated where the block
// is mirrored along that axis.
template <bool Transpose, bool NegX, bool NegY>
void CopyBlock(JCOEF *To, const JCOEF *From)
{
#ifdef __SSE2__
    if constexpr (Transpose) {
        // An 8 x 8 transpose of 16-bit values in registers; negation as
        // (v ^ m) - m with m all ones in the lanes to negate.
        __m128i r[8], t[8], u[8];
        for (int i = 0; i < 8; ++i)
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(From + 8 * i));
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
        }
        for (int i = 0; i < 2; ++i) {
            u[4 * i] = _mm_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
            u[4 * i + 1] = _mm_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
            u[4 * i + 2] = _mm_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
            u[4 * i + 3] = _mm_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
        }
        const __m128i OddLanes = NegX ? _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0) : _mm_setzero_si128();
        const __m128i OddRows = NegY ? _mm_set1_epi16(-1) : _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            const __m128i Even = _mm_unpacklo_epi64(u[i], u[i + 4]); // output row 2i
            const __m128i Odd = _mm_unpackhi_epi64(u[i], u[i + 4]);  // output row 2i + 1
            const __m128i m1 = _mm_xor_si128(OddLanes, OddRows);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(To + 16 * i),
                             _mm_sub_epi16(_mm_xor_si128(Even, OddLanes), OddLanes));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(To + 16 * i + 8),
                             _mm_sub_epi16(_mm_xor_si128(Odd, m1), m1));
        }
        return;
    }
#endif
    for (int i = 0; i < DCTSIZE; ++i)     // vertical frequency (row)
        for (int j = 0; j < DCTSIZE; ++j) { // horizontal frequency (column)
            const JCOEF v = Transpose ? From[j * DCTSIZE + i] : From[i * DCTSIZE + j];
            To[i * DCTSIZE + j] = ((NegX && (j & 1)) != (NegY && (i & 1))) ? JCOEF(-v) : v;
        }
}

using TCopyBlock = void (*)(JCOEF *, const JCOEF *);
constexpr TCopyBlock Copiers[2][2][2] = {
    {{CopyBlock<false, false, false>, CopyBlock<false, false, true>},
     {CopyBlock<false, true, false>, CopyBlock<false, true, true>}},
    {{CopyBlock<true, false, false>, CopyBlock<true, false, true>},
     {CopyBlock<true, true, false>, CopyBlock<true, true, true>}},
};

// Every row of a coefficient array. The arrays are wholly in memory (the
// library has no backing store here; it would have failed when making them
// real), so the pointers stay valid. The table comes from the image pool:
// this runs inside JpegCall.
JBLOCKROW *ArrayRows(j_decompress_ptr Src, jvirt_barray_ptr Array, JDIMENSION Rows, boolean Writable)
{
    const j_common_ptr Common = reinterpret_cast<j_common_ptr>(Src);
    auto *R = static_cast<JBLOCKROW *>((*Src->mem->alloc_small)(Common, JPOOL_IMAGE, sizeof(JBLOCKROW) * Rows));
    for (JDIMENSION r = 0; r < Rows; ++r)
        R[r] = (*Src->mem->access_virt_barray)(Common, Array, r, 1, Writable)[0];
    return R;
}

// Fills the output arrays from the source's (inside JpegCall: bad array
// access is a library error). The padding past the picture's blocks is
// zeroed: the writer never codes it, but it must be defined. Bands of
// output rows keep a transposed walk through the source within the caches.
void MoveBlocks(j_decompress_ptr Src, jvirt_barray_ptr *SrcArrays, const TTransformPlan &P)
{
    constexpr JDIMENSION Band = 16;
    for (int c = 0; c < P.Components; ++c) {
        const jpeg_component_info &Comp = Src->comp_info[c];
        const JDIMENSION SrcW = Comp.width_in_blocks, SrcH = Comp.height_in_blocks;
        const JDIMENSION W = P.Blocks[c][0], H = P.Blocks[c][1];
        const JDIMENSION FullX = P.Full[c][0], FullY = P.Full[c][1];
        JBLOCKROW *In = ArrayRows(Src, SrcArrays[c], SrcH, FALSE);
        JBLOCKROW *Out = ArrayRows(Src, P.Arrays[c], P.ArrayBlocks[c][1], TRUE);
        for (JDIMENSION dy = 0; dy < P.ArrayBlocks[c][1]; ++dy) {
            const JDIMENSION From = dy < H ? W : 0;
            std::memset(Out[dy] + From, 0, sizeof(JBLOCK) * (P.ArrayBlocks[c][0] - From));
        }
        for (JDIMENSION dy0 = 0; dy0 < H; dy0 += Band) {
            const JDIMENSION dy1 = std::min(H, dy0 + Band);
            for (JDIMENSION dx = 0; dx < W; ++dx) {
                const bool FlipX = dx < FullX;
                const JDIMENSION ax = FlipX ? FullX - 1 - dx : dx;
                for (JDIMENSION dy = dy0; dy < dy1; ++dy) {
                    const bool FlipY = dy < FullY;
                    const JDIMENSION ay = FlipY ? FullY - 1 - dy : dy;
                    const JDIMENSION sx = (P.Transpose ? ay : ax) + P.Offset[c][0];
                    const JDIMENSION sy = (P.Transpose ? ax : ay) + P.Offset[c][1];
                    JCOEF *To = Out[dy][dx];
                    if (sx < SrcW && sy < SrcH)
                        Copiers[P.Transpose][FlipX][FlipY](To, In[sy][sx]);
                    else
                        std::memset(To, 0, sizeof(JBLOCK));
                }
            }
        }
    }
}

bool StartsWith(jpeg_saved_marker_ptr M, const char *Text, unsigned Length)
{
    return M->data_length >= Length && std::memcmp(M->data, Text, Length) == 0;
}

// The copied markers, after the header the writer made itself: its own JFIF
// and Adobe segments are not repeated.
void CopyMarkersTo(j_decompress_ptr Src, j_compress_ptr Dst)
{
    for (jpeg_saved_marker_ptr M = Src->marker_list; M; M = M->next) {
        if (Dst->write_JFIF_header && M->marker == JPEG_APP0 && StartsWith(M, "JFIF\0", 5))
            continue;
        if (Dst->write_Adobe_marker && M->marker == JPEG_APP0 + 14 && StartsWith(M, "Adobe", 5))
            continue;
        jpeg_write_marker(Dst, M->marker, M->data, M->data_length);
    }
}

// The source manager completes data that stops early with an end of image;
// the decoder warns wherever it fills in or skips data (a segment stopped by
// a marker, a bad code, a lost restart), whatever warnings come after.
bool ScanStoppedEarly(const TJpegDecoder &D)
{
    return D.Src.HitEnd || D.Err.DataDamaged;
}

// JpegTransformStream; with Whole, a transform that would trim edge blocks
// and scan data that stop early are refused before anything is written;
// with Trim only the scan data that stop early.
int TransformStream(TStream &Source, TStream &Dest, TCodecProgress &Progress, bool UpdateExif,
                    const QRect &CropRect, int CopyMarkers, bool ToGrey, int Transform, bool Whole,
                    bool Trim = false)
{
    const int64_t Start = JpegFindStart(Source);
    if (Start < 0) {
        Progress.Abort();
        return jtwFailed;
    }
    Source.SetPosition(Start);
    // With UpdateExif the result is complete before Dest sees any of it.
    TMemoryStream Memory;
    TStream &Out = UpdateExif ? static_cast<TStream &>(Memory) : Dest;

    auto D = std::make_unique<TJpegDecoder>(Progress.Aborting);
    auto E = std::make_unique<TJpegEncoder>(Progress.Aborting);
    const j_decompress_ptr Src = &D->Info;
    const j_compress_ptr Dst = &E->Info;
    bool Ok = D->Create() && E->Create();
    if (Ok) {
        JpegStreamSource(Src, D->Src, Source);
        Ok = JpegCall(D->Err, [Src, CopyMarkers] {
            if (CopyMarkers >= jcmComments)
                jpeg_save_markers(Src, JPEG_COM, 0xFFFF);
            if (CopyMarkers >= jcmAll)
                for (int m = 0; m < 16; ++m)
                    jpeg_save_markers(Src, JPEG_APP0 + m, 0xFFFF);
            jpeg_read_header(Src, TRUE);
            JpegCheckFrame(Src);
        });
    }
    TTransformPlan Plan;
    if (Ok && ToGrey)
        Ok = (Src->jpeg_color_space == JCS_YCbCr && Src->num_components == 3) ||
             (Src->jpeg_color_space == JCS_GRAYSCALE && Src->num_components == 1);
    Ok = Ok && PlanTransform(Src, Transform, ToGrey, CropRect, Plan);
    int Refused = Ok && Whole && !Plan.Perfect ? jtwImperfect : jtwDone;
    jvirt_barray_ptr *SrcArrays = nullptr;
    if (Ok && !Refused)
        Ok = JpegCall(D->Err, [Src, &Plan, &SrcArrays] {
            RequestArrays(Src, Plan);
            SrcArrays = jpeg_read_coefficients(Src);
        });
    if (Ok && !Refused && (Whole || Trim) && ScanStoppedEarly(*D))
        Refused = jtwCut;
    Ok = Ok && !Refused;
    if (Ok && !Progress.Aborted()) {
        JpegStreamDestination(Dst, E->Dest, Out, Progress.Aborting);
        Ok = JpegCall(D->Err, &E->Err, [Src, Dst, SrcArrays, &Plan] {
            AdjustParameters(Src, Dst, Plan);
            MoveBlocks(Src, SrcArrays, Plan);
            jpeg_write_coefficients(Dst, Plan.Arrays);
            CopyMarkersTo(Src, Dst);
        });
        if (Ok && !Progress.Aborted())
            Ok = JpegCall(D->Err, &E->Err, [Src, Dst] {
                jpeg_finish_compress(Dst);
                jpeg_finish_decompress(Src);
            });
    }
    E.reset();
    D.reset();
    if (!Ok)
        Progress.Abort();
    // The EXIF block gets orientation 1 and a thumbnail of the new picture.
    if (!Progress.Aborted() && UpdateExif)
        JpegRefreshExif(Memory, Dest, Progress, Plan.Transpose);
    return Refused ? Refused : Progress.Aborted() ? jtwFailed : jtwDone;
}

} // namespace

void JpegTransformStream(TStream &Source, TStream &Dest, TCodecProgress &Progress, bool UpdateExif,
                         const QRect &CropRect, int CopyMarkers, bool ToGrey, int Transform)
{
    TransformStream(Source, Dest, Progress, UpdateExif, CropRect, CopyMarkers, ToGrey, Transform, false);
}

int JpegTransformWhole(TStream &Source, TStream &Dest, TCodecProgress &Progress, bool UpdateExif, int Transform)
{
    return TransformStream(Source, Dest, Progress, UpdateExif, QRect(), jcmAll, false, Transform, true);
}

int JpegTransformTrimmed(TStream &Source, TStream &Dest, TCodecProgress &Progress, bool UpdateExif, int Transform)
{
    return TransformStream(Source, Dest, Progress, UpdateExif, QRect(), jcmAll, false, Transform, false, true);
}

bool JpegReadLayout(TStream &Stream, TStream *TablesStream, TJpegLayout &Layout)
{
    Layout = TJpegLayout();
    std::atomic<bool> Abort{false};
    auto D = std::make_unique<TJpegDecoder>(&Abort);
    const j_decompress_ptr Src = &D->Info;
    if (!D->Create())
        return false;
    bool Ok = true;
    if (TablesStream) {
        JpegStreamSource(Src, D->Src, *TablesStream);
        Ok = JpegCall(D->Err, [Src] { jpeg_read_header(Src, FALSE); });
    }
    if (!Ok)
        return false;
    JpegStreamSource(Src, D->Src, Stream);
    Ok = JpegCall(D->Err, [Src] {
        jpeg_read_header(Src, TRUE);
        JpegCheckFrame(Src, false);
    });
    if (!Ok || Src->num_components < 1)
        return false;
    Layout.Width = int(Src->image_width);
    Layout.Height = int(Src->image_height);
    Layout.Components = Src->num_components;
    Layout.ColorSpace = int(Src->jpeg_color_space);
    Layout.HSamp = Src->comp_info[0].h_samp_factor;
    Layout.VSamp = Src->comp_info[0].v_samp_factor;
    Layout.Quality = EstimateJpegQuality(Src);
    return true;
}

namespace {

// The coefficients of one piece, read whole; null when it cannot be.
bool ReadPiece(TJpegDecoder &D, const TJpegPiece &Piece, const uint8_t *Tables, int64_t TablesSize,
               jvirt_barray_ptr *&Arrays)
{
    const j_decompress_ptr Src = &D.Info;
    if (!D.Create())
        return false;
    TCustomMemoryStream TableBytes(Tables, TablesSize), Bytes(Piece.Data, Piece.Size);
    bool Ok = true;
    if (Tables && TablesSize > 0) {
        JpegStreamSource(Src, D.Src, TableBytes);
        Ok = JpegCall(D.Err, [Src] { jpeg_read_header(Src, FALSE); });
    }
    JpegStreamSource(Src, D.Src, Bytes);
    Ok = Ok && JpegCall(D.Err, [Src, &Arrays] {
        jpeg_read_header(Src, TRUE);
        JpegCheckFrame(Src);
        Arrays = jpeg_read_coefficients(Src);
    });
    return Ok && !ScanStoppedEarly(D) && Arrays;
}

// The piece's frame is coded as the first piece's.
bool SameCoding(j_decompress_ptr A, j_decompress_ptr B)
{
    if (A->num_components != B->num_components || A->jpeg_color_space != B->jpeg_color_space ||
        A->data_precision != B->data_precision)
        return false;
    for (int c = 0; c < A->num_components; ++c) {
        const jpeg_component_info &Ca = A->comp_info[c], &Cb = B->comp_info[c];
        if (Ca.h_samp_factor != Cb.h_samp_factor || Ca.v_samp_factor != Cb.v_samp_factor)
            return false;
        const JQUANT_TBL *Qa = A->quant_tbl_ptrs[Ca.quant_tbl_no], *Qb = B->quant_tbl_ptrs[Cb.quant_tbl_no];
        if (!Qa || !Qb || std::memcmp(Qa->quantval, Qb->quantval, sizeof Qa->quantval) != 0)
            return false;
    }
    return true;
}

} // namespace

bool JpegJoinPieces(const std::vector<TJpegPiece> &Pieces, const uint8_t *Tables, int64_t TablesSize, int Width,
                    int Height, TStream &Dest)
{
    if (Pieces.empty() || Width <= 0 || Height <= 0 || int64_t(Width) * Height > PxMaxPixelCount)
        return false;
    std::atomic<bool> Abort{false};
    auto E = std::make_unique<TJpegEncoder>(&Abort);
    const j_compress_ptr Dst = &E->Info;
    if (!E->Create())
        return false;
    // The first piece sets the coding; its decoder's tables stay while the arrays are made.
    auto First = std::make_unique<TJpegDecoder>(&Abort);
    jvirt_barray_ptr *FirstArrays = nullptr;
    if (!ReadPiece(*First, Pieces[0], Tables, TablesSize, FirstArrays))
        return false;
    const j_decompress_ptr F = &First->Info;
    const int UnitX = F->max_h_samp_factor * DCTSIZE, UnitY = F->max_v_samp_factor * DCTSIZE;
    jvirt_barray_ptr Arrays[MAX_COMPONENTS] = {};
    JDIMENSION Blocks[MAX_COMPONENTS][2] = {};
    bool Ok = JpegCall(First->Err, &E->Err, [F, Dst, Width, Height, UnitX, UnitY, &Arrays, &Blocks] {
        jpeg_copy_critical_parameters(F, Dst);
        Dst->image_width = JDIMENSION(Width);
        Dst->image_height = JDIMENSION(Height);
        const j_common_ptr Common = reinterpret_cast<j_common_ptr>(Dst);
        for (int c = 0; c < Dst->num_components; ++c) {
            const jpeg_component_info &Comp = Dst->comp_info[c];
            Blocks[c][0] = (JDIMENSION(Width) * Comp.h_samp_factor + UnitX - 1) / JDIMENSION(UnitX);
            Blocks[c][1] = (JDIMENSION(Height) * Comp.v_samp_factor + UnitY - 1) / JDIMENSION(UnitY);
            const JDIMENSION W = (Blocks[c][0] + Comp.h_samp_factor - 1) / Comp.h_samp_factor * Comp.h_samp_factor;
            const JDIMENSION H = (Blocks[c][1] + Comp.v_samp_factor - 1) / Comp.v_samp_factor * Comp.v_samp_factor;
            Arrays[c] = (*Dst->mem->request_virt_barray)(Common, JPOOL_IMAGE, TRUE, W, H,
                                                         JDIMENSION(Comp.v_samp_factor));
        }
        (*Dst->mem->realize_virt_arrays)(Common);
    });
    for (size_t i = 0; Ok && i < Pieces.size(); ++i) {
        const TJpegPiece &Piece = Pieces[i];
        std::unique_ptr<TJpegDecoder> Other;
        TJpegDecoder *D = First.get();
        jvirt_barray_ptr *From = FirstArrays;
        if (i > 0) {
            Other = std::make_unique<TJpegDecoder>(&Abort);
            D = Other.get();
            From = nullptr;
            Ok = ReadPiece(*D, Piece, Tables, TablesSize, From) && SameCoding(F, &D->Info);
        }
        const j_decompress_ptr Src = &D->Info;
        // Whole block units, short of the picture's edge.
        const int64_t PW = Src->image_width, PH = Src->image_height;
        Ok = Ok && Piece.X >= 0 && Piece.Y >= 0 && Piece.X < Width && Piece.Y < Height && Piece.X % UnitX == 0 &&
             Piece.Y % UnitY == 0 && (PW % UnitX == 0 || Piece.X + PW >= Width) &&
             (PH % UnitY == 0 || Piece.Y + PH >= Height);
        if (!Ok)
            break;
        Ok = JpegCall(D->Err, &E->Err, [Src, Dst, From, &Arrays, &Blocks, &Piece, UnitX, UnitY] {
            const j_common_ptr SrcCommon = reinterpret_cast<j_common_ptr>(Src);
            const j_common_ptr DstCommon = reinterpret_cast<j_common_ptr>(Dst);
            for (int c = 0; c < Src->num_components; ++c) {
                const jpeg_component_info &Comp = Src->comp_info[c];
                const JDIMENSION X0 = JDIMENSION(Piece.X / UnitX) * JDIMENSION(Comp.h_samp_factor);
                const JDIMENSION Y0 = JDIMENSION(Piece.Y / UnitY) * JDIMENSION(Comp.v_samp_factor);
                for (JDIMENSION r = 0; r < Comp.height_in_blocks && Y0 + r < Blocks[c][1]; ++r) {
                    JBLOCKROW In = (*Src->mem->access_virt_barray)(SrcCommon, From[c], r, 1, FALSE)[0];
                    JBLOCKROW Out = (*Dst->mem->access_virt_barray)(DstCommon, Arrays[c], Y0 + r, 1, TRUE)[0];
                    const JDIMENSION n = std::min(Comp.width_in_blocks, Blocks[c][0] - std::min(X0, Blocks[c][0]));
                    std::memcpy(Out + X0, In, sizeof(JBLOCK) * n);
                }
            }
        });
        if (i > 0)
            Other.reset();
    }
    if (!Ok)
        return false;
    JpegStreamDestination(Dst, E->Dest, Dest, &Abort);
    Ok = JpegCall(E->Err, [Dst, &Arrays] {
        Dst->optimize_coding = TRUE;
        jpeg_write_coefficients(Dst, Arrays);
        jpeg_finish_compress(Dst);
    });
    return Ok && !Abort && !E->Dest.WriteFailed;
}

bool JpegScanIsWhole(TStream &Source)
{
    const int64_t Start = JpegFindStart(Source);
    if (Start < 0)
        return false;
    const int64_t Position = Source.GetPosition();
    Source.SetPosition(Start);
    std::atomic<bool> Abort{false};
    auto D = std::make_unique<TJpegDecoder>(&Abort);
    const j_decompress_ptr Src = &D->Info;
    bool Ok = D->Create();
    if (Ok) {
        JpegStreamSource(Src, D->Src, Source);
        Ok = JpegCall(D->Err, [Src] {
            jpeg_read_header(Src, TRUE);
            JpegCheckFrame(Src);
            jpeg_read_coefficients(Src);
        });
    }
    Ok = Ok && !ScanStoppedEarly(*D);
    D.reset();
    Source.SetPosition(Position);
    return Ok;
}

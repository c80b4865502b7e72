#include "processing/imageproc/separable.h"

#include "processing/imageproc/rowbands.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdlib.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OVIX_SEP_X86 1
#endif

namespace {

int ChannelsOf(TPxSepPixels Kind)
{
    switch (Kind) {
    case TPxSepPixels::Bgr24:
        return 3;
    case TPxSepPixels::Bgra32:
        return 4;
    default:
        return 1;
    }
}

inline uint8_t Limit255(int64_t V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); }

// One output channel from its total and weight sum (see the header).
inline uint8_t Finish(int64_t Total, int64_t WeightSum, TPxZeroSum Rule)
{
    if (WeightSum != 0)
        return Limit255(Total / WeightSum);
    if (Rule == TPxZeroSum::ShiftUnsigned) {
        uint32_t v = uint32_t(Total) >> 8;
        return uint8_t(v > 255 ? 255 : v);
    }
    return Limit255(Total / 256);
}

inline int SourceValue(TPxSepPixels Kind, const uint8_t *Row, int Index, int Channel)
{
    switch (Kind) {
    case TPxSepPixels::Bgr24:
        return Row[Index * 3 + Channel];
    case TPxSepPixels::Bgra32:
        return Row[Index * 4 + Channel];
    case TPxSepPixels::Gray8:
        return Row[Index];
    case TPxSepPixels::Bits1:
        return (Row[Index >> 3] >> (7 - (Index & 7))) & 1 ? 255 : 0;
    }
    return 0;
}

inline void StoreOut(uint8_t *Dst, int X, int C, bool GrayTo24, const uint8_t *V)
{
    if (GrayTo24) {
        Dst[X * 3] = Dst[X * 3 + 1] = Dst[X * 3 + 2] = V[0];
        return;
    }
    for (int c = 0; c < C; ++c)
        Dst[X * C + c] = V[c];
}

} // namespace

// ---- Reference ------------------------------------------------------------

void PxSeparableReference(const TPxSeparableJob &Job)
{
    const TPxTapTable &H = *Job.Horizontal;
    const TPxTapTable &V = *Job.Vertical;
    const int C = ChannelsOf(Job.SrcKind);
    const int sw = Job.SrcWidth, sh = Job.SrcHeight;
    const int dw = H.DstLen(), dh = V.DstLen();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    const size_t workStride = size_t(dw) * size_t(C);
    std::vector<uint8_t> work(workStride * size_t(sh));

    for (int y = 0; y < sh; ++y) {
        const uint8_t *src = Job.SrcRows[y];
        uint8_t *out = work.data() + workStride * size_t(y);
        for (int x = 0; x < dw; ++x) {
            int64_t total[4] = {0, 0, 0, 0};
            int64_t wsum = 0;
            for (int k = 0; k < H.Count[x]; ++k) {
                int32_t w = H.Weights[size_t(H.Offset[x] + k)];
                if (w == 0)
                    continue;
                int i = PxMirrorIndex(H.Left[x] + k, sw);
                for (int c = 0; c < C; ++c)
                    total[c] += int64_t(w) * SourceValue(Job.SrcKind, src, i, c);
                wsum += w;
            }
            const int64_t half = Job.RoundToNearest && wsum > 0 ? wsum / 2 : 0;
            for (int c = 0; c < C; ++c)
                out[x * C + c] = Finish(total[c] + half, wsum, Job.ZeroSum);
        }
        if (Job.OnRows)
            Job.OnRows(y + 1);
    }

    for (int y = 0; y < dh; ++y) {
        uint8_t *dst = Job.DstRows[y];
        for (int x = 0; x < dw; ++x) {
            int64_t total[4] = {0, 0, 0, 0};
            int64_t wsum = 0;
            for (int k = 0; k < V.Count[y]; ++k) {
                int32_t w = V.Weights[size_t(V.Offset[y] + k)];
                if (w == 0)
                    continue;
                const uint8_t *row = work.data() + workStride * size_t(PxMirrorIndex(V.Left[y] + k, sh));
                for (int c = 0; c < C; ++c)
                    total[c] += int64_t(w) * row[x * C + c];
                wsum += w;
            }
            const int64_t half = Job.RoundToNearest && wsum > 0 ? wsum / 2 : 0;
            uint8_t v[4];
            for (int c = 0; c < C; ++c)
                v[c] = Finish(total[c] + half, wsum, Job.ZeroSum);
            StoreOut(dst, x, C, Job.GrayTo24, v);
        }
        if (Job.OnRows)
            Job.OnRows(sh + y + 1);
    }
}

// ---- Fast path --------------------------------------------------------------

namespace {

// Exact division of a total by a positive weight sum below 65536: for
// 0 < n < 256 d, n div d = (n * M) >> 40 with M = 2^40 div d + 1.
struct TDivisor {
    int32_t D = 0;
    int32_t Half = 0;  // added to totals first when rounding
    uint64_t M = 0;
    bool Fast = false;
};

TDivisor MakeDivisor(int64_t WeightSum, bool Round)
{
    TDivisor d;
    d.D = int32_t(WeightSum);
    d.Half = Round && WeightSum > 0 ? int32_t(WeightSum / 2) : 0;
    d.Fast = WeightSum > 0 && WeightSum < 65536;
    if (d.Fast)
        d.M = (uint64_t(1) << 40) / uint64_t(WeightSum) + 1;
    return d;
}

inline uint8_t Apply(const TDivisor &D, int32_t Total, TPxZeroSum Rule)
{
    Total += D.Half;
    if (D.Fast) {
        if (Total <= 0)
            return 0;
        if (Total >= 255 * D.D)
            return 255;
        return uint8_t((uint64_t(uint32_t(Total)) * D.M) >> 40);
    }
    return Finish(Total, D.D, Rule);
}

constexpr int TapStep = 16;  // weights per destination padded to a multiple of this
constexpr int Slack = 32;    // readable bytes or elements past the end of a row
// Work plane bytes above which the passes go strip by strip.
constexpr size_t WorkBudget = size_t(4) << 20;

// Weights must fit 16 bits and no total may leave 32 bits.
bool TableFits(const TPxTapTable &T)
{
    for (int n = 0; n < T.DstLen(); ++n) {
        int64_t abssum = 0;
        for (int k = 0; k < T.Count[n]; ++k) {
            int32_t w = T.Weights[size_t(T.Offset[n] + k)];
            if (w < -32768 || w > 32767)
                return false;
            abssum += std::abs(int64_t(w));
        }
        if (abssum * 256 > std::numeric_limits<int32_t>::max())  // 255 x sum, plus rounding
            return false;
    }
    return true;
}

struct THorzPlan {
    int PadLeft = 0;
    int Real = 0;      // padded positions that hold source values
    int PadLen = 0;    // Real + slack
    std::vector<int> PadIndex;  // padded position -> source index
    std::vector<int> Start;
    std::vector<int> Taps;      // rounded up to TapStep
    std::vector<int> WOff;
    std::vector<int16_t> W16;
    std::vector<TDivisor> Div;
    int64_t TotalTaps = 0;
};

THorzPlan MakeHorzPlan(const TPxTapTable &T, int S, bool Round)
{
    THorzPlan p;
    const int D = T.DstLen();
    int minLeft = 0, maxRight = S - 1;
    for (int n = 0; n < D; ++n) {
        minLeft = std::min(minLeft, T.Left[n]);
        maxRight = std::max(maxRight, T.Left[n] + T.Count[n] - 1);
    }
    p.PadLeft = -minLeft;
    p.Real = p.PadLeft + maxRight + 1;
    p.PadLen = p.Real + Slack;
    p.PadIndex.resize(size_t(p.Real));
    for (int pos = 0; pos < p.Real; ++pos)
        p.PadIndex[size_t(pos)] = PxMirrorIndex(pos - p.PadLeft, S);
    p.Start.resize(size_t(D));
    p.Taps.resize(size_t(D));
    p.WOff.resize(size_t(D));
    p.Div.resize(size_t(D));
    size_t total = 0;
    for (int n = 0; n < D; ++n)
        total += size_t((T.Count[n] + TapStep - 1) / TapStep * TapStep);
    p.W16.assign(total, 0);
    size_t off = 0;
    for (int n = 0; n < D; ++n) {
        int taps = (T.Count[n] + TapStep - 1) / TapStep * TapStep;
        p.Start[size_t(n)] = T.Left[n] + p.PadLeft;
        p.Taps[size_t(n)] = taps;
        p.WOff[size_t(n)] = int(off);
        for (int k = 0; k < T.Count[n]; ++k)
            p.W16[off + size_t(k)] = int16_t(T.Weights[size_t(T.Offset[n] + k)]);
        p.Div[size_t(n)] = MakeDivisor(T.WeightSum(n), Round);
        p.TotalTaps += taps;
        off += size_t(taps);
    }
    return p;
}

// Source row into planar 16-bit values over the padded positions.
void LoadPlanes(TPxSepPixels Kind, const uint8_t *Row, int S, const THorzPlan &P, int16_t *const *Planes)
{
    const int C = ChannelsOf(Kind);
    auto fill = [&](int pos) {
        int i = P.PadIndex[size_t(pos)];
        for (int c = 0; c < C; ++c)
            Planes[c][pos] = int16_t(SourceValue(Kind, Row, i, c));
    };
    for (int pos = 0; pos < P.PadLeft; ++pos)
        fill(pos);
    const int base = P.PadLeft;
    switch (Kind) {
    case TPxSepPixels::Bgr24: {
        int16_t *b = Planes[0] + base, *g = Planes[1] + base, *r = Planes[2] + base;
        for (int i = 0; i < S; ++i) {
            b[i] = Row[3 * i];
            g[i] = Row[3 * i + 1];
            r[i] = Row[3 * i + 2];
        }
        break;
    }
    case TPxSepPixels::Bgra32: {
        int16_t *b = Planes[0] + base, *g = Planes[1] + base, *r = Planes[2] + base, *a = Planes[3] + base;
        for (int i = 0; i < S; ++i) {
            b[i] = Row[4 * i];
            g[i] = Row[4 * i + 1];
            r[i] = Row[4 * i + 2];
            a[i] = Row[4 * i + 3];
        }
        break;
    }
    case TPxSepPixels::Gray8: {
        int16_t *v = Planes[0] + base;
        for (int i = 0; i < S; ++i)
            v[i] = Row[i];
        break;
    }
    case TPxSepPixels::Bits1: {
        int16_t *v = Planes[0] + base;
        for (int i = 0; i < S; ++i)
            v[i] = int16_t((Row[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0);
        break;
    }
    }
    for (int pos = P.PadLeft + S; pos < P.Real; ++pos)
        fill(pos);
}

// ---- horizontal dot products ----

template <int C>
void HorzRowScalar(const int16_t *const *Planes, const THorzPlan &P, int Dw, uint8_t *Out, TPxZeroSum Rule)
{
    for (int x = 0; x < Dw; ++x) {
        const int16_t *w = P.W16.data() + P.WOff[size_t(x)];
        const int s = P.Start[size_t(x)], n = P.Taps[size_t(x)];
        for (int c = 0; c < C; ++c) {
            const int16_t *v = Planes[c] + s;
            int32_t t = 0;
            for (int k = 0; k < n; ++k)
                t += int32_t(w[k]) * v[k];
            Out[x * C + c] = Apply(P.Div[size_t(x)], t, Rule);
        }
    }
}

#ifdef OVIX_SEP_X86
inline int32_t HSum128(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}

template <int C>
void HorzRowSse2(const int16_t *const *Planes, const THorzPlan &P, int Dw, uint8_t *Out, TPxZeroSum Rule)
{
    for (int x = 0; x < Dw; ++x) {
        const int16_t *w = P.W16.data() + P.WOff[size_t(x)];
        const int s = P.Start[size_t(x)], n = P.Taps[size_t(x)];
        __m128i acc[C];
        for (int c = 0; c < C; ++c)
            acc[c] = _mm_setzero_si128();
        for (int k = 0; k < n; k += 8) {
            __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + k));
            for (int c = 0; c < C; ++c) {
                __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Planes[c] + s + k));
                acc[c] = _mm_add_epi32(acc[c], _mm_madd_epi16(pv, wv));
            }
        }
        for (int c = 0; c < C; ++c)
            Out[x * C + c] = Apply(P.Div[size_t(x)], HSum128(acc[c]), Rule);
    }
}

template <int C>
__attribute__((target("avx2"))) void HorzRowAvx2(const int16_t *const *Planes, const THorzPlan &P, int Dw,
                                                 uint8_t *Out, TPxZeroSum Rule)
{
    for (int x = 0; x < Dw; ++x) {
        const int16_t *w = P.W16.data() + P.WOff[size_t(x)];
        const int s = P.Start[size_t(x)], n = P.Taps[size_t(x)];
        __m256i acc[C];
        for (int c = 0; c < C; ++c)
            acc[c] = _mm256_setzero_si256();
        for (int k = 0; k < n; k += 16) {
            __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + k));
            for (int c = 0; c < C; ++c) {
                __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Planes[c] + s + k));
                acc[c] = _mm256_add_epi32(acc[c], _mm256_madd_epi16(pv, wv));
            }
        }
        for (int c = 0; c < C; ++c) {
            __m128i v = _mm_add_epi32(_mm256_castsi256_si128(acc[c]), _mm256_extracti128_si256(acc[c], 1));
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
            Out[x * C + c] = Apply(P.Div[size_t(x)], _mm_cvtsi128_si32(v), Rule);
        }
    }
}

bool HaveAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

std::atomic<int> ForcedSimd{int(TPxSimd::Auto)};

TPxSimd ChosenSimd()
{
    TPxSimd s = TPxSimd(ForcedSimd.load(std::memory_order_relaxed));
#ifdef OVIX_SEP_X86
    if (s == TPxSimd::Auto)
        return HaveAvx2() ? TPxSimd::Avx2 : TPxSimd::Sse2;
    if (s == TPxSimd::Avx2 && !HaveAvx2())
        return TPxSimd::Sse2;
    return s;
#else
    (void)s;
    return TPxSimd::Scalar;
#endif
}

using THorzRow = void (*)(const int16_t *const *, const THorzPlan &, int, uint8_t *, TPxZeroSum);

THorzRow PickHorzRow(int C, TPxSimd Simd)
{
#ifdef OVIX_SEP_X86
    if (Simd == TPxSimd::Avx2)
        return C == 1 ? HorzRowAvx2<1> : C == 3 ? HorzRowAvx2<3> : HorzRowAvx2<4>;
    if (Simd == TPxSimd::Sse2)
        return C == 1 ? HorzRowSse2<1> : C == 3 ? HorzRowSse2<3> : HorzRowSse2<4>;
#endif
    (void)Simd;
    return C == 1 ? HorzRowScalar<1> : C == 3 ? HorzRowScalar<3> : HorzRowScalar<4>;
}

// ---- vertical accumulation ----

// Two work rows and their weights packed as (low: weight of A, high: weight of B).
struct TRowPair {
    const uint8_t *A;
    const uint8_t *B;
    int32_t W;
};

// Totals of Bytes values (rounded up to the vector width) into Out.
void VertRowScalar(const TRowPair *Pairs, int Count, int Bytes, int32_t *Out)
{
    std::fill(Out, Out + Bytes, 0);
    for (int t = 0; t < Count; ++t) {
        const int32_t wa = int16_t(Pairs[t].W & 0xFFFF), wb = Pairs[t].W >> 16;
        const uint8_t *a = Pairs[t].A, *b = Pairs[t].B;
        for (int i = 0; i < Bytes; ++i)
            Out[i] += wa * a[i] + wb * b[i];
    }
}

#ifdef OVIX_SEP_X86
void VertRowSse2(const TRowPair *Pairs, int Count, int Bytes, int32_t *Out)
{
    const __m128i z = _mm_setzero_si128();
    for (int i = 0; i < Bytes; i += 16) {
        __m128i a0 = z, a1 = z, a2 = z, a3 = z;
        for (int t = 0; t < Count; ++t) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Pairs[t].A + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Pairs[t].B + i));
            __m128i w = _mm_set1_epi32(Pairs[t].W);
            __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, z), w));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, z), w));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, z), w));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, z), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + i), a0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + i + 4), a1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + i + 8), a2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + i + 12), a3);
    }
}

__attribute__((target("avx2"))) void VertRowAvx2(const TRowPair *Pairs, int Count, int Bytes, int32_t *Out)
{
    const __m256i z = _mm256_setzero_si256();
    for (int i = 0; i < Bytes; i += 32) {
        __m256i a0 = z, a1 = z, a2 = z, a3 = z;
        for (int t = 0; t < Count; ++t) {
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Pairs[t].A + i));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Pairs[t].B + i));
            __m256i w = _mm256_set1_epi32(Pairs[t].W);
            // In-lane interleave: a0 holds values 0-3 and 16-19, a1 4-7 and 20-23, ...
            __m256i lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, z), w));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, z), w));
            a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, z), w));
            a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, z), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + i), _mm256_permute2x128_si256(a0, a1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + i + 8), _mm256_permute2x128_si256(a2, a3, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + i + 16), _mm256_permute2x128_si256(a0, a1, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + i + 24), _mm256_permute2x128_si256(a2, a3, 0x31));
    }
}
#endif

using TVertRow = void (*)(const TRowPair *, int, int, int32_t *);

TVertRow PickVertRow(TPxSimd Simd)
{
#ifdef OVIX_SEP_X86
    if (Simd == TPxSimd::Avx2)
        return VertRowAvx2;
    if (Simd == TPxSimd::Sse2)
        return VertRowSse2;
#endif
    (void)Simd;
    return VertRowScalar;
}

int RoundUp(int V, int M) { return (V + M - 1) / M * M; }

// The work plane of a large picture runs to tens of megabytes: it is asked for
// in huge pages, where the system offers them, so that first touching it does
// not cost one page fault every 4 KB.
struct TWorkPlane {
    uint8_t *Data = nullptr;
    explicit TWorkPlane(size_t Size)
    {
        constexpr size_t huge = size_t(2) << 20;
        const size_t align = Size >= huge ? huge : 64;
        const size_t bytes = (Size + align - 1) / align * align;
        void *p = nullptr;
        if (posix_memalign(&p, align, bytes) != 0)
            throw std::bad_alloc();
        Data = static_cast<uint8_t *>(p);
#ifdef MADV_HUGEPAGE
        if (align == huge)
            madvise(p, bytes, MADV_HUGEPAGE);
#endif
    }
    ~TWorkPlane() { std::free(Data); }
    TWorkPlane(const TWorkPlane &) = delete;
    TWorkPlane &operator=(const TWorkPlane &) = delete;
};

} // namespace

void PxSeparableForceSimd(TPxSimd Simd) { ForcedSimd.store(int(Simd)); }

void PxSeparableResample(const TPxSeparableJob &Job)
{
    const TPxTapTable &H = *Job.Horizontal;
    const TPxTapTable &V = *Job.Vertical;
    const int C = ChannelsOf(Job.SrcKind);
    const int sw = Job.SrcWidth, sh = Job.SrcHeight;
    const int dw = H.DstLen(), dh = V.DstLen();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    if (!TableFits(H) || !TableFits(V)) {
        PxSeparableReference(Job);
        return;
    }

    const THorzPlan hp = MakeHorzPlan(H, sw, Job.RoundToNearest);
    const TPxSimd simd = ChosenSimd();
    const THorzRow horzRow = PickHorzRow(C, simd);
    const TVertRow vertRow = PickVertRow(simd);

    // Work plane: rows padded to the vector width with readable slack after.
    const int rowBytes = dw * C;
    const int workStride = RoundUp(rowBytes, 32);
    // The source rows each destination row reads.
    std::vector<int> firstRow(static_cast<size_t>(dh)), lastRow(static_cast<size_t>(dh));
    for (int y = 0; y < dh; ++y) {
        int lo = sh - 1, hi = 0;
        for (int k = 0; k < V.Count[y]; ++k) {
            const int j = PxMirrorIndex(V.Left[y] + k, sh);
            lo = std::min(lo, j);
            hi = std::max(hi, j);
        }
        firstRow[size_t(y)] = std::min(lo, hi);
        lastRow[size_t(y)] = hi;
    }
    // Strips of destination rows whose source rows fit the work plane's budget: a large
    // picture is not held a second time at the destination's width.
    struct TStrip {
        int D0, D1, S0, S1;
    };
    std::vector<TStrip> strips;
    for (int y = 0; y < dh;) {
        TStrip t{y, y + 1, firstRow[size_t(y)], lastRow[size_t(y)]};
        while (t.D1 < dh) {
            const int s0 = std::min(t.S0, firstRow[size_t(t.D1)]), s1 = std::max(t.S1, lastRow[size_t(t.D1)]);
            // The slack counts too: past the budget it would take one more huge page.
            if (size_t(s1 - s0 + 1) * size_t(workStride) + Slack > WorkBudget)
                break;
            t.S0 = s0, t.S1 = s1, ++t.D1;
        }
        strips.push_back(t);
        y = t.D1;
    }
    const bool whole = strips.size() == 1;
    if (whole)
        strips[0].S0 = 0, strips[0].S1 = sh - 1;
    int workRows = 0;
    for (const TStrip &t : strips)
        workRows = std::max(workRows, t.S1 - t.S0 + 1);
    const size_t workBytes = size_t(workStride) * size_t(workRows) + Slack;
    TWorkPlane work(workBytes);
    std::memset(work.Data + size_t(workStride) * size_t(workRows), 0, Slack);

    auto onRows = [&](int base) -> std::function<void(int)> {
        if (!Job.OnRows || !whole)
            return {};
        return [&Job, base](int done) { Job.OnRows(base + done); };
    };

    const int64_t perRow1 = hp.TotalTaps * C + int64_t(sw) * C;
    const int minBand1 = int(std::max<int64_t>(1, 400000 / std::max<int64_t>(1, perRow1)));
    int64_t vtaps = 0;
    for (int y = 0; y < dh; ++y)
        vtaps += V.Count[y];
    const int64_t perRow2 = std::max<int64_t>(1, vtaps / dh) * rowBytes;
    const int minBand2 = int(std::max<int64_t>(1, 400000 / std::max<int64_t>(1, perRow2)));
    for (const TStrip &t : strips) {
        PxParallelBands(
            t.S1 - t.S0 + 1, minBand1,
            [&](int y0, int y1) {
                std::vector<int16_t> planeBuf(size_t(hp.PadLen) * size_t(C), 0);
                int16_t *planes[4] = {};
                for (int c = 0; c < C; ++c)
                    planes[c] = planeBuf.data() + size_t(hp.PadLen) * size_t(c);
                for (int y = y0; y < y1; ++y) {
                    uint8_t *out = work.Data + size_t(workStride) * size_t(y);
                    LoadPlanes(Job.SrcKind, Job.SrcRows[t.S0 + y], sw, hp, planes);
                    horzRow(planes, hp, dw, out, Job.ZeroSum);
                    std::memset(out + rowBytes, 0, size_t(workStride - rowBytes));  // read, never used
                }
            },
            onRows(0));

        PxParallelBands(
            t.D1 - t.D0, minBand2,
            [&](int b0, int b1) {
                std::vector<TRowPair> pairs;
                std::vector<int32_t> totals(static_cast<size_t>(workStride));
                std::vector<uint8_t> values(static_cast<size_t>(rowBytes));
                for (int y = t.D0 + b0; y < t.D0 + b1; ++y) {
                    pairs.clear();
                    int64_t wsum = 0;
                    const uint8_t *pendingRow = nullptr;
                    int32_t pendingW = 0;
                    for (int k = 0; k < V.Count[y]; ++k) {
                        int32_t w = V.Weights[size_t(V.Offset[y] + k)];
                        if (w == 0)
                            continue;
                        wsum += w;
                        const uint8_t *row =
                            work.Data + size_t(workStride) * size_t(PxMirrorIndex(V.Left[y] + k, sh) - t.S0);
                        if (!pendingRow) {
                            pendingRow = row;
                            pendingW = w;
                        } else {
                            pairs.push_back(
                                {pendingRow, row, int32_t((uint32_t(pendingW) & 0xFFFF) | (uint32_t(w) << 16))});
                            pendingRow = nullptr;
                        }
                    }
                    if (pendingRow)
                        pairs.push_back({pendingRow, pendingRow, int32_t(uint32_t(pendingW) & 0xFFFF)});
                    vertRow(pairs.data(), int(pairs.size()), rowBytes, totals.data());
                    const TDivisor div = MakeDivisor(wsum, Job.RoundToNearest);
                    for (int i = 0; i < rowBytes; ++i)
                        values[size_t(i)] = Apply(div, totals[size_t(i)], Job.ZeroSum);
                    uint8_t *dst = Job.DstRows[y];
                    if (Job.GrayTo24) {
                        for (int x = 0; x < dw; ++x)
                            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = values[size_t(x)];
                    } else {
                        std::memcpy(dst, values.data(), size_t(rowBytes));
                    }
                }
            },
            onRows(sh));
        // In strips, both passes are counted by the destination rows made.
        if (!whole && Job.OnRows)
            Job.OnRows(int(int64_t(sh) * t.D1 / dh) + t.D1);
    }
}

#pragma once
// Two-pass resampling with precomputed integer weights: a horizontal pass from
// the source into a work plane of destination width x source height, then a
// vertical pass from the work plane into the destination (for a large picture,
// strip by strip of destination rows, the plane holding the source rows of one
// strip). The resamplers fill
// the tap tables by their own rules and share these passes.
//
// Normalisation of one output channel: total div weight-sum (truncating toward
// zero) limited to 0..255; a weight sum of 0 follows the table's TPxZeroSum.
//
// Two implementations give the same bytes: PxSeparableReference is the plain
// single-thread loop over contributor lists (the tested reference);
// PxSeparableResample precomputes padded rows and vector-friendly weights,
// uses SIMD where the processor has it and spreads rows over the thread pool.
#include <cstdint>
#include <functional>
#include <vector>

// Source position j of an axis of length S as read by the resamplers: mirrored
// about the first pixel (-j) before the start, about the end edge (2S - 1 - j)
// past the end, then limited to 0..S-1.
inline int PxMirrorIndex(int j, int S)
{
    if (j < 0)
        j = -j;
    else if (j >= S)
        j = 2 * S - 1 - j;
    if (j < 0)
        return 0;
    if (j > S - 1)
        return S - 1;
    return j;
}

// Taps of one axis. Destination index n reads the consecutive candidate
// positions Left[n] .. Left[n] + Count[n] - 1 (through PxMirrorIndex) with
// weights Weights[Offset[n] + k] in 1/256 units. Zero weights may be kept: they
// add nothing to the totals or the weight sum.
struct TPxTapTable {
    int SrcLen = 0;
    std::vector<int> Left;
    std::vector<int> Count;
    std::vector<int> Offset;
    std::vector<int32_t> Weights;

    int DstLen() const { return int(Left.size()); }
    void Reset(int ASrcLen)
    {
        SrcLen = ASrcLen;
        Left.clear();
        Count.clear();
        Offset.clear();
        Weights.clear();
    }
    // Adds the next destination index; returns its Count weights, all 0.
    int32_t *Append(int ALeft, int ACount)
    {
        Left.push_back(ALeft);
        Count.push_back(ACount);
        Offset.push_back(int(Weights.size()));
        Weights.resize(Weights.size() + size_t(ACount), 0);
        return Weights.data() + (Weights.size() - size_t(ACount));
    }
    int64_t WeightSum(int n) const
    {
        int64_t s = 0;
        for (int k = 0; k < Count[n]; ++k)
            s += Weights[size_t(Offset[n] + k)];
        return s;
    }
};

// What a zero weight sum writes: ShiftUnsigned the total as an unsigned 32-bit
// number shifted right by 8, at most 255; Div256 total div 256 limited to 0..255.
enum class TPxZeroSum { ShiftUnsigned, Div256 };

// Source pixel layouts: B,G,R bytes; B,G,R,A bytes; grey bytes; 1-bit rows with
// the first pixel in the most significant bit, a set bit reading as 255.
enum class TPxSepPixels { Bgr24, Bgra32, Gray8, Bits1 };

struct TPxSeparableJob {
    TPxSepPixels SrcKind = TPxSepPixels::Bgr24;
    int SrcWidth = 0;
    int SrcHeight = 0;
    const uint8_t *const *SrcRows = nullptr;  // SrcHeight rows, top-down
    // Destination rows (Horizontal->DstLen() wide, Vertical->DstLen() high) in
    // the source's layout, except that a grey or 1-bit source with GrayTo24
    // writes each value to the three bytes of a 24-bit pixel.
    uint8_t *const *DstRows = nullptr;
    bool GrayTo24 = false;
    const TPxTapTable *Horizontal = nullptr;  // SrcWidth -> destination width
    const TPxTapTable *Vertical = nullptr;    // SrcHeight -> destination height
    TPxZeroSum ZeroSum = TPxZeroSum::Div256;
    // Adds half the weight sum (when positive) to each total before dividing,
    // so the division rounds instead of truncating. For tables without
    // negative weights.
    bool RoundToNearest = false;
    // Called on the calling thread with the rows finished so far, counting the
    // SrcHeight rows of the first pass and then the destination rows.
    std::function<void(int RowsDone)> OnRows;
};

void PxSeparableReference(const TPxSeparableJob &Job);
void PxSeparableResample(const TPxSeparableJob &Job);

// Instruction set of the fast path: Auto picks the best the processor has.
// Tests force each one in turn to compare them with the reference.
enum class TPxSimd { Auto, Scalar, Sse2, Avx2 };
void PxSeparableForceSimd(TPxSimd Simd);

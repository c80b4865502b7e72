#include "codecs/stdquantizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Cells = 32;
constexpr int CellCount = Cells * Cells * Cells;
// Score of a split that cannot be made; any real split scores below it.
constexpr double FailedSplit = 17523.6;

enum { chRed = 0, chGreen = 1, chBlue = 2 };

struct TBox {
    double Error = 0;
    double Mean[3] = {0, 0, 0}; // red, green, blue in cell units
    uint32_t Count = 0;
    uint32_t Hist[3][Cells] = {};
    int Lo[3] = {0, 0, 0};
    int Hi[3] = {Cells, Cells, Cells}; // exclusive
};

inline int CellIndex(int R, int G, int B) { return R * 1024 + G * 32 + B; }

} // namespace

struct TMedianCutState {
    std::vector<uint32_t> Histogram = std::vector<uint32_t>(CellCount, 0);
    std::vector<TBox> Boxes = std::vector<TBox>(256);
    std::vector<uint8_t> Map = std::vector<uint8_t>(CellCount, 0);
    double Total = 0;
    int Wanted = 0;
    int Made = 0;

    void Stats(TBox &Box) const
    {
        Box.Error = 0;
        if (Box.Count == 0) {
            Box.Mean[0] = Box.Mean[1] = Box.Mean[2] = 0;
            return;
        }
        for (int c = 0; c < 3; ++c) {
            double s = 0, s2 = 0;
            for (int j = Box.Lo[c]; j < Box.Hi[c]; ++j) {
                s += double(j) * Box.Hist[c][j];
                s2 += double(j) * j * Box.Hist[c][j];
            }
            const double m = s / Box.Count;
            Box.Mean[c] = m;
            Box.Error += s2 - m * m * Box.Count;
        }
        Box.Error /= Total;
    }

    // Channel histograms of the cells inside the box's bounds.
    void Rebuild(TBox &Box) const
    {
        std::memset(Box.Hist, 0, sizeof Box.Hist);
        for (int r = Box.Lo[chRed]; r < Box.Hi[chRed]; ++r)
            for (int g = Box.Lo[chGreen]; g < Box.Hi[chGreen]; ++g)
                for (int b = Box.Lo[chBlue]; b < Box.Hi[chBlue]; ++b) {
                    const uint32_t n = Histogram[CellIndex(r, g, b)];
                    if (n) {
                        Box.Hist[chRed][r] += n;
                        Box.Hist[chGreen][g] += n;
                        Box.Hist[chBlue][b] += n;
                    }
                }
    }

    static void Shrink(TBox &Box)
    {
        for (int c = 0; c < 3; ++c) {
            int lo = Box.Lo[c], hi = Box.Hi[c];
            while (lo < hi && Box.Hist[c][lo] == 0)
                ++lo;
            while (hi > lo && Box.Hist[c][hi - 1] == 0)
                --hi;
            if (lo < hi) {
                Box.Lo[c] = lo;
                Box.Hi[c] = hi;
            }
        }
    }

    // Splits Box along channel C into First and Second; false when it cannot be split.
    bool Split(const TBox &Box, int C, TBox &First, TBox &Second) const
    {
        const int lo = Box.Lo[C], hi = Box.Hi[C];
        if (hi <= lo + 1)
            return false;
        const double m = Box.Mean[C];
        const double N = Box.Count;
        int s0 = int(std::nearbyint((lo + m) / 2));
        int s1 = int(std::nearbyint((m + hi) / 2));
        s0 = std::clamp(s0, lo, hi - 1);
        s1 = std::clamp(s1, lo, hi - 1); // the histogram ends at hi - 1
        const uint32_t *h = Box.Hist[C];
        double sum = 0;
        for (int j = lo; j < s0; ++j)
            sum += h[j];
        double t = 0, best = -1;
        int at = -1;
        double firstCount = 0;
        for (int e = s0; e <= s1; ++e) {
            sum += h[e];
            if (sum == N)
                break;
            t += h[e] * double(e) / N;
            const double score = sum / (N - sum) * (m - t) * (m - t);
            if (score > best) {
                best = score;
                at = e;
                firstCount = sum;
            }
        }
        if (at < 0 || firstCount <= 0 || firstCount >= N)
            return false;
        First = Box;
        Second = Box;
        First.Hi[C] = at + 1;
        Second.Lo[C] = at + 1;
        Rebuild(First);
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < Cells; ++j)
                Second.Hist[c][j] -= First.Hist[c][j];
        First.Count = uint32_t(firstCount);
        Second.Count = Box.Count - First.Count;
        Shrink(First);
        Shrink(Second);
        Stats(First);
        Stats(Second);
        return true;
    }
};

TMedianCutState *MedianCutCreate(const TPxBitmap &Bitmap, TPxRGB *Palette, int ColorCount)
{
    auto S = std::make_unique<TMedianCutState>();
    S->Wanted = std::clamp(ColorCount, 1, 256);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    TBox &B0 = S->Boxes[0];
    if (Bitmap.PixelFormat() == px24RGB) {
        for (int y = 0; y < h; ++y) {
            const uint8_t *p = Bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3) {
                const int b = p[0] >> 3, g = p[1] >> 3, r = p[2] >> 3;
                ++S->Histogram[CellIndex(r, g, b)];
                ++B0.Hist[chRed][r];
                ++B0.Hist[chGreen][g];
                ++B0.Hist[chBlue][b];
            }
        }
        S->Total = double(w) * h;
    }
    B0.Count = uint32_t(S->Total);
    S->Made = 1;
    if (S->Total > 0)
        S->Stats(B0);

    while (S->Made < S->Wanted) {
        int pick = -1;
        double most = 0;
        for (int i = 0; i < S->Made; ++i)
            if (S->Boxes[i].Error > most) {
                most = S->Boxes[i].Error;
                pick = i;
            }
        if (pick < 0)
            break;
        TBox Parts[3][2];
        double Score[3];
        for (int c = 0; c < 3; ++c)
            Score[c] = S->Split(S->Boxes[pick], c, Parts[c][0], Parts[c][1])
                           ? Parts[c][0].Error + Parts[c][1].Error
                           : FailedSplit;
        int win = -1;
        double bestScore = FailedSplit;
        for (int c = 0; c < 3; ++c)
            if (Score[c] < bestScore) {
                bestScore = Score[c];
                win = c;
            }
        if (win < 0) {
            S->Boxes[pick].Error = 0;
            continue;
        }
        S->Boxes[pick] = Parts[win][0];
        S->Boxes[S->Made++] = Parts[win][1];
    }

    for (int i = 0; i < S->Made; ++i) {
        const TBox &B = S->Boxes[i];
        Palette[i].r = uint8_t(std::min(255, int(std::nearbyint(B.Mean[chRed])) * 8));
        Palette[i].g = uint8_t(std::min(255, int(std::nearbyint(B.Mean[chGreen])) * 8));
        Palette[i].b = uint8_t(std::min(255, int(std::nearbyint(B.Mean[chBlue])) * 8));
        for (int r = B.Lo[chRed]; r < B.Hi[chRed]; ++r)
            for (int g = B.Lo[chGreen]; g < B.Hi[chGreen]; ++g)
                std::memset(&S->Map[CellIndex(r, g, B.Lo[chBlue])], i, size_t(B.Hi[chBlue] - B.Lo[chBlue]));
    }
    return S.release();
}

int MedianCutIndex(const TMedianCutState *State, uint32_t Color)
{
    const int b = (Color & 0xFF) >> 3, g = ((Color >> 8) & 0xFF) >> 3, r = ((Color >> 16) & 0xFF) >> 3;
    return State->Map[CellIndex(r, g, b)];
}

int MedianCutCount(const TMedianCutState *State)
{
    return State->Made;
}

void MedianCutFree(TMedianCutState *State)
{
    delete State;
}

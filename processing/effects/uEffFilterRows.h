#pragma once
// Private helpers of the effect library: row addresses, bands of rows on the
// thread pool, histograms and small arithmetic shared by the effect units.
#include "processing/effects/uEffFilter.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

// Row addresses of a bitmap, taken once on the calling thread so that bands on
// other threads never call into the bitmap. Row 0 is the top row.
struct TEffRows {
    uint8_t *Base = nullptr;
    ptrdiff_t Step = 0;
    int Width = 0;
    int Height = 0;
    uint8_t *operator[](int Y) const { return Base + ptrdiff_t(Y) * Step; }
};
// B must not be empty.
TEffRows EffRows(TBitmap &B);

// Copies one three-byte pixel.
inline void EffCopyPixel(uint8_t *Dst, const uint8_t *Src)
{
    Dst[0] = Src[0];
    Dst[1] = Src[1];
    Dst[2] = Src[2];
}

// True for a non-empty pf24bit bitmap: the precondition of most effects.
bool EffIs24(const TBitmap &B);
// True for a non-empty pf8bit bitmap.
bool EffIs8(const TBitmap &B);

// Runs Body(Begin, End) over the rows [0, Height) of a picture Width pixels
// wide. Large pictures are split into bands on the thread pool (when allowed),
// small ones run as one plain loop on the calling thread. Body must write only
// its own rows. OnDone, when set, is called on the calling thread with the
// number of rows finished so far (non-decreasing, ending at Height).
void EffForRows(int Width, int Height, const std::function<void(int Begin, int End)> &Body,
                const std::function<void(int Done)> &OnDone = {});
// Allows or forbids the bands on the thread pool (allowed at start). Tests turn
// it off to compare against the plain path.
void EffSetParallel(bool Allowed);
bool EffParallel();

// Progress in the two row styles: "rows by position" sets Max = height - 1 and
// Position to the last finished row; "rows by step" sets Max = height, Step 1
// and steps once per row.
class TEffRowProgress {
public:
    enum TStyle { ByPosition, ByStep };
    // SetStart false leaves Position as it is at the start (rows by position).
    TEffRowProgress(TEffectProgress *Bar, TStyle Style, int Height, bool SetStart = true);
    // Called with the number of rows finished so far.
    void Done(int Rows);
    std::function<void(int)> Callback();

private:
    TEffectProgress *FBar;
    TStyle FStyle;
    int FDone = 0;
};

// Grey histograms and channel histograms of a 24-bit bitmap, counted in bands.
struct TEffHistograms {
    uint64_t Grey[256] = {};
    uint64_t Red[256] = {};
    uint64_t Green[256] = {};
    uint64_t Blue[256] = {};
};
// Grey is (R + G + B) div 3. Channels are counted only when WithChannels is set.
void EffHistograms(TEffRows Rows, TEffHistograms &H, bool WithChannels);

// Rounded to nearest, ties to even (the processor's default rounding).
inline int EffRound(double X) { return int(std::lrint(X)); }
inline int64_t EffRound64(double X) { return int64_t(std::llrint(X)); }

// (R + G + B) div 3 for every sum 0..765.
inline constexpr std::array<uint8_t, 766> EffThirdOfSum = [] {
    std::array<uint8_t, 766> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = uint8_t(i / 3);
    return t;
}();

// Applies three 256-entry tables to the B, G, R bytes of every pixel.
void EffApplyTables(TBitmap &Bitmap, const uint8_t *TableR, const uint8_t *TableG, const uint8_t *TableB,
                    const std::function<void(int)> &OnDone = {});

// Calls Fn(p) for the first byte (blue) of every pixel of a 24-bit bitmap, in
// bands as EffForRows; nothing for other formats. Fn must touch only p[0..2].
template <class F>
void EffForPixels(TBitmap &Bitmap, F &&Fn, const std::function<void(int)> &OnDone = {})
{
    if (!EffIs24(Bitmap))
        return;
    const TEffRows rows = EffRows(Bitmap);
    EffForRows(
        rows.Width, rows.Height,
        [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                uint8_t *p = rows[y];
                for (int x = 0; x < rows.Width; ++x, p += 3)
                    Fn(p);
            }
        },
        OnDone);
}

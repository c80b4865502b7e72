#include "processing/effects/uEffFilterRows.h"

#include "processing/imageproc/rowbands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> ParallelAllowed{true};

// Pictures below this many pixels run as one plain loop.
constexpr int64_t ParallelMinPixels = 1 << 16;
// Smallest band, in pixels, handed to one thread.
constexpr int MinBandPixels = 1 << 14;

} // namespace

TEffRows EffRows(TBitmap &B)
{
    TEffRows R;
    R.Width = B.Width();
    R.Height = B.Height();
    R.Base = B.ScanLine(0);
    R.Step = R.Height > 1 ? B.ScanLine(1) - R.Base : B.ScanLineSize();
    return R;
}

bool EffIs24(const TBitmap &B)
{
    return !B.Empty() && B.PixelFormat() == pf24bit;
}

bool EffIs8(const TBitmap &B)
{
    return !B.Empty() && B.PixelFormat() == pf8bit;
}

void EffSetParallel(bool Allowed)
{
    ParallelAllowed.store(Allowed);
}

bool EffParallel()
{
    return ParallelAllowed.load();
}

void EffForRows(int Width, int Height, const std::function<void(int, int)> &Body,
                const std::function<void(int)> &OnDone)
{
    if (Height <= 0)
        return;
    const int64_t pixels = int64_t(std::max(Width, 1)) * Height;
    if (!ParallelAllowed.load() || pixels < ParallelMinPixels || PxParallelThreads() <= 1) {
        if (!OnDone) {
            Body(0, Height);
            return;
        }
        for (int y = 0; y < Height; ++y) {
            Body(y, y + 1);
            OnDone(y + 1);
        }
        return;
    }
    const int minBand = std::max(1, MinBandPixels / std::max(Width, 1));
    PxParallelBands(Height, minBand, Body, OnDone);
}

TEffRowProgress::TEffRowProgress(TEffectProgress *Bar, TStyle Style, int Height, bool SetStart)
    : FBar(Bar), FStyle(Style)
{
    if (!FBar)
        return;
    if (FStyle == ByPosition) {
        FBar->SetMax(Height - 1);
        if (SetStart)
            FBar->SetPosition(0);
    } else {
        FBar->SetMax(Height);
        FBar->SetPosition(0);
        FBar->SetStep(1);
    }
}

void TEffRowProgress::Done(int Rows)
{
    if (!FBar)
        return;
    if (FStyle == ByPosition) {
        FBar->SetPosition(Rows - 1);
    } else {
        for (; FDone < Rows; ++FDone)
            FBar->StepIt();
    }
    FDone = Rows;
}

std::function<void(int)> TEffRowProgress::Callback()
{
    if (!FBar)
        return {};
    return [this](int Rows) { Done(Rows); };
}

void EffHistograms(TEffRows Rows, TEffHistograms &H, bool WithChannels)
{
    H = TEffHistograms();
    std::mutex lock;
    EffForRows(Rows.Width, Rows.Height, [&](int Begin, int End) {
        // Counted per band, then added under the lock: the sums do not depend on
        // the order of the bands.
        auto local = std::make_unique<TEffHistograms>();
        for (int y = Begin; y < End; ++y) {
            const uint8_t *p = Rows[y];
            if (WithChannels) {
                for (int x = 0; x < Rows.Width; ++x, p += 3) {
                    ++local->Blue[p[0]];
                    ++local->Green[p[1]];
                    ++local->Red[p[2]];
                    ++local->Grey[EffThirdOfSum[size_t(p[0] + p[1] + p[2])]];
                }
            } else {
                for (int x = 0; x < Rows.Width; ++x, p += 3)
                    ++local->Grey[EffThirdOfSum[size_t(p[0] + p[1] + p[2])]];
            }
        }
        std::lock_guard<std::mutex> g(lock);
        for (int i = 0; i < 256; ++i) {
            H.Grey[i] += local->Grey[i];
            H.Red[i] += local->Red[i];
            H.Green[i] += local->Green[i];
            H.Blue[i] += local->Blue[i];
        }
    });
}

void EffApplyTables(TBitmap &Bitmap, const uint8_t *TableR, const uint8_t *TableG, const uint8_t *TableB,
                    const std::function<void(int)> &OnDone)
{
    if (!EffIs24(Bitmap))
        return;
    const TEffRows rows = EffRows(Bitmap);
    EffForRows(
        rows.Width, rows.Height,
        [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                uint8_t *p = rows[y];
                for (int x = 0; x < rows.Width; ++x, p += 3) {
                    p[0] = TableB[p[0]];
                    p[1] = TableG[p[1]];
                    p[2] = TableR[p[2]];
                }
            }
        },
        OnDone);
}

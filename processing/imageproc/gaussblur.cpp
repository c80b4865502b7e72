#include "processing/imageproc/gaussblur.h"

#include "platform/rtl/LargeBlocks.h"
#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/convolution.h"
#include "processing/imageproc/pixkitproc_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Convolves Count samples Stride bytes apart (Bpp interleaved channels).
template <int Bpp>
void BlurLine(const TPxGaussKernel &K, const uint8_t *Src, uint8_t *Dst, int Count)
{
    const int hw = K.HalfWidth;
    for (int x = 0; x < Count; ++x) {
        int sum[Bpp];
        for (int c = 0; c < Bpp; ++c)
            sum[c] = 0x8000;
        for (int t = -hw; t <= hw; ++t) {
            const int p = std::clamp(x + t, 0, Count - 1) * Bpp;
            const int wt = K.FixedWeights[t + 100];
            for (int c = 0; c < Bpp; ++c)
                sum[c] += wt * Src[p + c];
        }
        for (int c = 0; c < Bpp; ++c)
            Dst[x * Bpp + c] = uint8_t(sum[c] >> 16);
    }
}

// Dst[i] = (0x8000 + W[0] C[i] + the sum over t of W[t] (Lo[t][i] + Hi[t][i])) >> 16
// for i < N: the symmetric kernel shares one multiplication between taps -t and
// t. The sums are made a block at a time, so that they stay in the first-level
// cache while every tap passes over them.
[[gnu::always_inline]] inline void SymmetricTapsBody(const uint8_t *C, const uint8_t *const *Lo,
                                                     const uint8_t *const *Hi, const int32_t *W, int Hw,
                                                     uint8_t *Dst, size_t N)
{
    constexpr size_t Block = 512;
    int32_t acc[Block];
    for (size_t i0 = 0; i0 < N; i0 += Block) {
        const size_t m = std::min(Block, N - i0);
        const uint8_t *c = C + i0;
        const int32_t w0 = W[0];
        for (size_t j = 0; j < m; ++j)
            acc[j] = 0x8000 + w0 * c[j];
        for (int t = 1; t <= Hw; ++t) {
            const int32_t wt = W[t];
            if (wt == 0)
                continue;
            const uint8_t *l = Lo[t] + i0, *r = Hi[t] + i0;
            for (size_t j = 0; j < m; ++j)
                acc[j] += wt * (l[j] + r[j]);
        }
        uint8_t *d = Dst + i0;
        for (size_t j = 0; j < m; ++j)
            d[j] = uint8_t(acc[j] >> 16);
    }
}

void SymmetricTapsPlain(const uint8_t *C, const uint8_t *const *Lo, const uint8_t *const *Hi, const int32_t *W,
                        int Hw, uint8_t *Dst, size_t N)
{
    SymmetricTapsBody(C, Lo, Hi, W, Hw, Dst, N);
}

__attribute__((target("avx2"))) void SymmetricTapsAvx2(const uint8_t *C, const uint8_t *const *Lo,
                                                       const uint8_t *const *Hi, const int32_t *W, int Hw,
                                                       uint8_t *Dst, size_t N)
{
    SymmetricTapsBody(C, Lo, Hi, W, Hw, Dst, N);
}

using TSymmetricTaps = void (*)(const uint8_t *, const uint8_t *const *, const uint8_t *const *, const int32_t *,
                                int, uint8_t *, size_t);

TSymmetricTaps PickSymmetricTaps()
{
    static const TSymmetricTaps Pick = __builtin_cpu_supports("avx2") ? SymmetricTapsAvx2 : SymmetricTapsPlain;
    return Pick;
}

// One row convolved over a copy padded with its edge pixels (Dst may be Src).
void BlurRowPadded(TSymmetricTaps Taps, const TPxGaussKernel &K, const uint8_t *Src, uint8_t *Dst, int Count,
                   int Bpp, std::vector<uint8_t> &Pad)
{
    const int hw = K.HalfWidth;
    const size_t n = size_t(Count) * size_t(Bpp);
    Pad.resize(n + size_t(2 * hw * Bpp));
    for (int i = 0; i < hw; ++i) {
        std::memcpy(Pad.data() + size_t(i * Bpp), Src, size_t(Bpp));
        std::memcpy(Pad.data() + size_t(hw * Bpp) + n + size_t(i * Bpp), Src + n - size_t(Bpp), size_t(Bpp));
    }
    std::memcpy(Pad.data() + size_t(hw * Bpp), Src, n);
    const uint8_t *lo[101], *hi[101];
    for (int t = 1; t <= hw; ++t) {
        lo[t] = Pad.data() + size_t((hw - t) * Bpp);
        hi[t] = Pad.data() + size_t((hw + t) * Bpp);
    }
    Taps(Pad.data() + size_t(hw * Bpp), lo, hi, K.FixedWeights + 100, hw, Dst, n);
}

// Calls OnProgress with Trunc(i x 100 / Total) for every step i not yet reported.
class TStepProgress {
public:
    TStepProgress(const TPxProgressEvent &On, void *Sender, int Total) : FOn(On), FSender(Sender), FTotal(Total) {}
    void Upto(int Steps)
    {
        if (!FOn)
            return;
        for (; FNext < Steps; ++FNext)
            FOn(FSender, int(std::trunc(double(FNext) * 100 / FTotal)));
    }

private:
    const TPxProgressEvent &FOn;
    void *FSender;
    int FTotal;
    int FNext = 0;
};

void BlurReference(TPxBitmap &B, int Bpp, const TPxGaussKernel &K, TStepProgress &Progress)
{
    const int w = B.Width(), h = B.Height();
    std::vector<uint8_t> row(size_t(w) * size_t(Bpp));
    for (int y = 0; y < h; ++y) {
        uint8_t *p = B.ScanLine(y);
        if (Bpp == 3)
            BlurLine<3>(K, p, row.data(), w);
        else
            BlurLine<1>(K, p, row.data(), w);
        std::memcpy(p, row.data(), row.size());
        Progress.Upto(y + 1);
    }
    std::vector<uint8_t> col(size_t(h) * size_t(Bpp)), out(col.size());
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            std::memcpy(col.data() + size_t(y * Bpp), B.ScanLine(y) + size_t(x) * size_t(Bpp), size_t(Bpp));
        if (Bpp == 3)
            BlurLine<3>(K, col.data(), out.data(), h);
        else
            BlurLine<1>(K, col.data(), out.data(), h);
        for (int y = 0; y < h; ++y)
            std::memcpy(B.ScanLine(y) + size_t(x) * size_t(Bpp), out.data() + size_t(y * Bpp), size_t(Bpp));
        Progress.Upto(h + x + 1);
    }
}

struct TFreeBlock {
    void operator()(uint8_t *P) const { std::free(P); }
};

// Rows on bands, each blurred in place from a padded copy. The columns then
// run on fixed bands of rows, each written in place too: a band first keeps
// copies of the few rows above and below it that its neighbours will
// overwrite, and while it goes down it keeps its own last input rows in a
// ring. This gives the same sums as the column walk without a second picture.
void BlurFast(TPxBitmap &B, int Bpp, const TPxGaussKernel &K, TStepProgress &Progress)
{
    const int w = B.Width(), h = B.Height();
    const size_t n = size_t(w) * size_t(Bpp);
    const int minBand = std::max(1, (1 << 14) / std::max<int>(1, int(n)));
    const TSymmetricTaps taps = PickSymmetricTaps();
    const int hw = K.HalfWidth;
    const int32_t *weights = K.FixedWeights + 100;
    PxParallelBands(
        h, minBand,
        [&](int Begin, int End) {
            std::vector<uint8_t> pad;
            for (int y = Begin; y < End; ++y)
                BlurRowPadded(taps, K, B.ScanLine(y), B.ScanLine(y), w, Bpp, pad);
        },
        [&](int Done) { Progress.Upto(Done); });
    Progress.Upto(h);

    // Bands tall enough that the kept neighbour rows stay a small part of the picture.
    const int bands = std::max(1, std::min({2 * PxParallelThreads(), h / (8 * hw), h}));
    auto bandStart = [&](int k) { return int(int64_t(k) * h / bands); };
    // Per band: the rows above it, then the rows below it, as they are before any band writes.
    std::vector<size_t> haloAt(size_t(bands) + 1, 0);
    for (int k = 0; k < bands; ++k) {
        const int b0 = bandStart(k), b1 = bandStart(k + 1);
        haloAt[size_t(k) + 1] = haloAt[size_t(k)] + size_t(b0 - std::max(b0 - hw, 0) + std::min(b1 + hw, h) - b1) * n;
    }
    std::unique_ptr<uint8_t, TFreeBlock> halo(static_cast<uint8_t *>(AllocateLargeBlock(haloAt.back())));
    if (!halo)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    PxParallelBands(bands, 1, [&](int Begin, int End) {
        for (int k = Begin; k < End; ++k) {
            const int b0 = bandStart(k), b1 = bandStart(k + 1);
            uint8_t *d = halo.get() + haloAt[size_t(k)];
            for (int r = std::max(b0 - hw, 0); r < b0; ++r, d += n)
                std::memcpy(d, B.ScanLine(r), n);
            for (int r = b1; r < std::min(b1 + hw, h); ++r, d += n)
                std::memcpy(d, B.ScanLine(r), n);
        }
    });
    PxParallelBands(
        bands, 1,
        [&](int Begin, int End) {
            std::vector<uint8_t> ring(size_t(hw + 1) * n);
            const uint8_t *lo[101], *hi[101];
            for (int k = Begin; k < End; ++k) {
                const int b0 = bandStart(k), b1 = bandStart(k + 1);
                const int top = std::max(b0 - hw, 0);
                const uint8_t *above = halo.get() + haloAt[size_t(k)];
                const uint8_t *below = above + size_t(b0 - top) * n;
                for (int y = b0; y < b1; ++y) {
                    // Row y goes to the ring before it is overwritten; rows of the band
                    // up to y come from there, later ones from the picture.
                    uint8_t *own = ring.data() + size_t(y % (hw + 1)) * n;
                    std::memcpy(own, B.ScanLine(y), n);
                    auto input = [&](int r) -> const uint8_t * {
                        if (r < b0)
                            return above + size_t(r - top) * n;
                        if (r >= b1)
                            return below + size_t(r - b1) * n;
                        if (r <= y)
                            return ring.data() + size_t(r % (hw + 1)) * n;
                        return B.ScanLine(r);
                    };
                    for (int t = 1; t <= hw; ++t) {
                        lo[t] = input(std::max(y - t, 0));
                        hi[t] = input(std::min(y + t, h - 1));
                    }
                    taps(own, lo, hi, weights, hw, B.ScanLine(y), n);
                }
            }
        },
        [&](int Done) { Progress.Upto(h + int(int64_t(bandStart(Done)) * w / h)); });
    Progress.Upto(h + w);
}

// Moves the rectangle [X1, X2] x [Y1, Y2] of a px8g plane by (DX, DY) within
// the plane; the part of the rectangle left uncovered becomes 0.
void ShiftRect(TPxBitmap &P, int X1, int Y1, int X2, int Y2, int DX, int DY)
{
    const int rw = X2 - X1 + 1, rh = Y2 - Y1 + 1;
    if (rw <= 0 || rh <= 0)
        return;
    std::vector<uint8_t> copy(size_t(rw) * size_t(rh));
    for (int y = 0; y < rh; ++y) {
        uint8_t *row = P.ScanLine(Y1 + y) + X1;
        std::memcpy(copy.data() + size_t(y) * size_t(rw), row, size_t(rw));
        std::memset(row, 0, size_t(rw));
    }
    for (int y = 0; y < rh; ++y) {
        const int ty = Y1 + y + DY;
        if (ty < 0 || ty >= P.Height())
            continue;
        const int tx0 = std::max(X1 + DX, 0), tx1 = std::min(X2 + DX, P.Width() - 1);
        if (tx0 > tx1)
            continue;
        std::memcpy(P.ScanLine(ty) + tx0, copy.data() + size_t(y) * size_t(rw) + size_t(tx0 - X1 - DX),
                    size_t(tx1 - tx0 + 1));
    }
}

void SetBit(uint8_t *Row, int X, bool On)
{
    const uint8_t m = uint8_t(0x80 >> (X & 7));
    if (On)
        Row[X >> 3] |= m;
    else
        Row[X >> 3] &= uint8_t(~m);
}

} // namespace

void PxMakeGaussKernel(TPxGaussKernel &Kernel, double Radius)
{
    double sum = 0;
    for (int i = -100; i <= 100; ++i) {
        const double q = i / Radius;
        Kernel.Weights[i + 100] = std::exp(-(q * q) / 2);
        sum += Kernel.Weights[i + 100];
    }
    for (int i = 0; i < 201; ++i)
        Kernel.FixedWeights[i] = int32_t(std::nearbyint(Kernel.Weights[i] * 65536 / sum));
    int hw = 100;
    while (hw > 1 && Kernel.FixedWeights[100 + hw] == 0 && Kernel.FixedWeights[100 - hw] == 0)
        --hw;
    Kernel.HalfWidth = uint8_t(hw);
}

void PxGaussBlurRow(const TPxGaussKernel &Kernel, const uint8_t *Src, uint8_t *Dst, int Count)
{
    BlurLine<3>(Kernel, Src, Dst, Count);
}

void PxGaussBlurRowGray(const TPxGaussKernel &Kernel, const uint8_t *Src, uint8_t *Dst, int Count)
{
    BlurLine<1>(Kernel, Src, Dst, Count);
}

void PxGaussBlur(TPxBitmap &Bitmap, void *Sender, double Radius, const TPxProgressEvent &OnProgress, TPxPath Path)
{
    if (!(Radius > 0))
        return;
    const TPxPixelFormat f = Bitmap.PixelFormat();
    if ((f != px8g && f != px24RGB) || Bitmap.IsEmpty())
        return;
    TPxGaussKernel k;
    PxMakeGaussKernel(k, Radius);
    TStepProgress progress(OnProgress, Sender, Bitmap.Width() + Bitmap.Height());
    const int bpp = f == px24RGB ? 3 : 1;
    if (Path == TPxPath::Reference)
        BlurReference(Bitmap, bpp, k, progress);
    else
        BlurFast(Bitmap, bpp, k, progress);
}

void PxGaussBlurGrayRect(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, double Radius)
{
    if (Bitmap.PixelFormat() != px8g || Bitmap.IsEmpty() || !(Radius > 0))
        return;
    X1 = std::clamp(X1, 0, Bitmap.Width() - 1);
    X2 = std::clamp(X2, 0, Bitmap.Width() - 1);
    Y1 = std::clamp(Y1, 0, Bitmap.Height() - 1);
    Y2 = std::clamp(Y2, 0, Bitmap.Height() - 1);
    if (X1 > X2 || Y1 > Y2)
        return;
    TPxGaussKernel k;
    PxMakeGaussKernel(k, Radius);
    const int rw = X2 - X1 + 1, rh = Y2 - Y1 + 1;
    std::vector<uint8_t> line(size_t(std::max(rw, rh))), out(line.size());
    for (int y = Y1; y <= Y2; ++y) {
        uint8_t *p = Bitmap.ScanLine(y) + X1;
        BlurLine<1>(k, p, out.data(), rw);
        std::memcpy(p, out.data(), size_t(rw));
    }
    for (int x = X1; x <= X2; ++x) {
        for (int y = 0; y < rh; ++y)
            line[size_t(y)] = Bitmap.ScanLine(Y1 + y)[x];
        BlurLine<1>(k, line.data(), out.data(), rh);
        for (int y = 0; y < rh; ++y)
            Bitmap.ScanLine(Y1 + y)[x] = out[size_t(y)];
    }
}

void PxAddSoftShadow(TPxBitmap &Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity, bool Enlarge,
                     const TPxRGB &ShadowRGB, bool EnlargeToOffset, const TPxProgressEvent &OnProgress,
                     void *Sender)
{
    if (Bitmap.IsEmpty())
        return;
    Bitmap.AlphaChannel().Full = false;
    if (Enlarge) {
        const int b = int(std::trunc(3 * Radius));
        int nw, nh, ha = 1, va = 1;
        if (EnlargeToOffset) {
            nw = Bitmap.Width() + std::max(std::abs(OffsetX) + b, 1);
            nh = Bitmap.Height() + std::max(std::abs(OffsetY) + b, 1);
            ha = OffsetX > 0 ? 0 : OffsetX < 0 ? 2 : 1;
            va = OffsetY > 0 ? 0 : OffsetY < 0 ? 2 : 1;
        } else {
            const int g = std::max(2 * std::max(std::abs(OffsetX), std::abs(OffsetY)) + b, 1);
            nw = Bitmap.Width() + g;
            nh = Bitmap.Height() + g;
        }
        Bitmap.Resize(nw, nh, TPxRGB{0, 0, 0}, 0, ha, va);
    }
    TPxBitmap &alpha = Bitmap.AlphaChannel();
    alpha.Full = false;
    TPxBitmap mask;
    mask.Assign(alpha);
    PxGaussBlur(alpha, Sender, Radius, OnProgress);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (OffsetX != 0 || OffsetY != 0)
        ShiftRect(alpha, 0, 0, w - 1, h - 1, OffsetX, OffsetY);
    const int intensity = std::clamp(Intensity, 0, 100);
    const int d = int(std::nearbyint((3 - intensity / 50.0) * 256));
    const TPxPixelFormat f = Bitmap.PixelFormat();
    const int shade[3] = {ShadowRGB.b, ShadowRGB.g, ShadowRGB.r};
    for (int y = 0; y < h; ++y) {
        const uint8_t *tRow = mask.ScanLine(y);
        uint8_t *sRow = alpha.ScanLine(y);
        uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int t = tRow[x], s = sRow[x];
            if (t == 0 && s != 0) {
                if (f == px24RGB)
                    std::memcpy(p + 3 * x, &ShadowRGB, 3);
                else if (f == px1g)
                    SetBit(p, x, false);
                if (d != 256)
                    sRow[x] = uint8_t(s * 256 / d);
            } else if (t > 0 && t < 255 && f == px24RGB) {
                for (int c = 0; c < 3; ++c) {
                    const int sc = s * shade[c] / 255;
                    p[3 * x + c] = uint8_t((t * p[3 * x + c] + (255 - t) * sc) / 255);
                }
                sRow[x] = uint8_t(std::min(255, t + (255 - t) * s / d));
            } else
                sRow[x] = uint8_t(t);
        }
    }
}

int PxAddSoftShadowRect(TPxBitmap &Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity,
                        const TPxRGB &ShadowRGB, int X1, int Y1, int X2, int Y2)
{
    const bool boxBlur = Radius == 0;
    if (boxBlur)
        Radius = 2.0;
    const int e = std::max(2 * std::max(std::abs(OffsetX), std::abs(OffsetY)) + int(std::trunc(5 * Radius)), 1);
    if (Bitmap.IsEmpty())
        return e;
    const int half = e / 2;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    TPxBitmap &alpha = Bitmap.AlphaChannel();
    alpha.Full = false;
    TPxBitmap mask;
    mask.Assign(alpha);
    const int bx1 = std::clamp(X1 - half, 0, w - 1), by1 = std::clamp(Y1 - half, 0, h - 1);
    const int bx2 = std::clamp(X2 + half, 0, w - 1), by2 = std::clamp(Y2 + half, 0, h - 1);
    if (boxBlur)
        PxApplyFilter8(alpha, PxGetFilter(1), bx1, by1, bx2 + 1, by2 + 1);
    else
        PxGaussBlurGrayRect(alpha, bx1, by1, bx2, by2, Radius);
    if (OffsetX != 0 || OffsetY != 0)
        ShiftRect(alpha, bx1, by1, bx2, by2, OffsetX, OffsetY);
    const int cx1 = std::clamp(X1 - e, 0, w - 1), cy1 = std::clamp(Y1 - e, 0, h - 1);
    const int cx2 = std::clamp(X2 + e, 0, w - 1), cy2 = std::clamp(Y2 + e, 0, h - 1);
    const double f = 3 - std::clamp(Intensity, 0, 100) / 100.0 * 2;
    const TPxPixelFormat fmt = Bitmap.PixelFormat();
    const int shade[3] = {ShadowRGB.b, ShadowRGB.g, ShadowRGB.r};
    for (int y = cy1; y <= cy2; ++y) {
        const uint8_t *tRow = mask.ScanLine(y);
        uint8_t *sRow = alpha.ScanLine(y);
        uint8_t *p = Bitmap.ScanLine(y);
        for (int x = cx1; x <= cx2; ++x) {
            const int t = tRow[x], s = sRow[x];
            if (t == 0 && s != 0) {
                if (fmt == px24RGB) {
                    std::memcpy(p + 3 * x, &ShadowRGB, 3);
                    if (f != 1)
                        sRow[x] = uint8_t(std::trunc(s / f));
                } else if (fmt == px1g)
                    SetBit(p, x, false);
            } else if (t > 0 && t < 255 && fmt == px24RGB) {
                const double a = t / 255.0, b = s / 255.0;
                for (int c = 0; c < 3; ++c) {
                    const double q = std::trunc(b * shade[c] + (1 - b) * p[3 * x + c]);
                    p[3 * x + c] = uint8_t(std::trunc(a * p[3 * x + c] + (1 - a) * q));
                }
                sRow[x] = uint8_t(std::trunc(((1 - a) * b + a) * 255));
            } else
                sRow[x] = uint8_t(t);
        }
    }
    return e;
}

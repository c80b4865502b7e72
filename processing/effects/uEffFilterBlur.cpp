#include "processing/effects/uEffFilterBlur.h"

#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

int Clamp(int V, int Low, int High)
{
    return V < Low ? Low : (V > High ? High : V);
}

// ---- four-corner average --------------------------------------------------------

// Stores a pass's value as it is.
struct TPlainStore {
    void operator()(uint8_t &Dst, int Value) const { Dst = uint8_t(Value); }
};

// One row of a pass: every byte of Out receives, through Store(byte, mean),
// the mean of the four pixels at x +- D of the rows A (above) and B (below),
// columns held to the row of W pixels. Bpp is 3 or 1.
template <int Bpp, class Store>
void CornerRow(const uint8_t *A, const uint8_t *B, uint8_t *Out, int W, int D, Store &St)
{
    // Columns whose four samples lie inside horizontally: [lo, hi).
    const int lo = std::min(D, W), hi = std::max(lo, W - D);
    auto edge = [&](int x) {
        const int l = Bpp * Clamp(x - D, 0, W - 1), r = Bpp * Clamp(x + D, 0, W - 1);
        for (int k = 0; k < Bpp; ++k)
            St(Out[Bpp * x + k], (A[l + k] + A[r + k] + B[l + k] + B[r + k]) >> 2);
    };
    for (int x = 0; x < lo; ++x)
        edge(x);
    // Interior: a plain byte loop the compiler turns into vector code.
    const int count = Bpp * (hi - lo);
    if (count > 0) {
        // Here lo = D, so the left samples start at byte 0.
        const int off = Bpp * D;
        const uint8_t *__restrict al = A, *__restrict ar = A + 2 * off;
        const uint8_t *__restrict bl = B, *__restrict br = B + 2 * off;
        uint8_t *__restrict dd = Out + off;
        for (int i = 0; i < count; ++i)
            St(dd[i], (al[i] + ar[i] + bl[i] + br[i]) >> 2);
    }
    for (int x = std::max(hi, lo); x < W; ++x)
        edge(x);
}

// One pass over whole pictures: row y of Dst from rows y - D and y + D of Src
// (held to the picture).
template <int Bpp, class Store = TPlainStore>
void CornerPass(const TEffRows &Src, const TEffRows &Dst, int D, Store St = Store())
{
    const int w = Src.Width, h = Src.Height;
    EffForRows(w, h, [&](int Begin, int End) {
        Store local = St;
        for (int y = Begin; y < End; ++y)
            CornerRow<Bpp>(Src[Clamp(y - D, 0, h - 1)], Src[Clamp(y + D, 0, h - 1)], Dst[y], w, D, local);
    });
}

// The passes Passes..1 of the 24-bit four-corner blur streamed through small
// rings of rows instead of whole work pictures; the last pass hands each value
// to Store together with the picture's own byte, which still holds the
// original then. Gives the bytes of the alternating passes.
//
// The picture is cut into strips. Strip s produces its final rows [Y0, Y1);
// pass k needs the rows of pass k - 1 within its offset, so pass k is worked
// out over [Y0 - e, Y1 + e) with e the sum of the offsets still to come, and
// the original rows over [Y0 - R, Y1 + R), R the sum of all offsets. The
// original rows a strip reads outside its own are copied before any strip
// writes, so the strips may run at once.
class TCornerStream {
public:
    TCornerStream(TBitmap &Bitmap, int Passes)
        : FPic(EffRows(Bitmap)), FW(FPic.Width), FH(FPic.Height), FPasses(Passes),
          FReach(Passes * (Passes + 1) / 2), FStrip(std::max(64, 16 * FReach)),
          FStrips((FH + FStrip - 1) / FStrip), FRowBytes(size_t(FW) * 3)
    {
    }

    // Rings hold P * P + 2 * P rows: worth it only for small pass counts.
    static bool Suits(int Passes) { return Passes >= 1 && Passes <= 16; }

    template <class Store>
    void Run(Store St)
    {
        std::vector<std::vector<uint8_t>> halos(static_cast<size_t>(FStrips));
        EffForRows(FW * FStrip, FStrips, [&](int Begin, int End) {
            for (int s = Begin; s < End; ++s)
                CopyHalo(s, halos[size_t(s)]);
        });
        EffForRows(FW * FStrip, FStrips, [&](int Begin, int End) {
            TStripWork work(*this);
            Store local = St;
            for (int s = Begin; s < End; ++s)
                work.Strip(s, halos[size_t(s)], local);
        });
    }

private:
    int Top(int s) const { return std::max(0, s * FStrip - FReach); }
    int Begin(int s) const { return s * FStrip; }
    int End(int s) const { return std::min(FH, (s + 1) * FStrip); }
    int Bottom(int s) const { return std::min(FH, End(s) + FReach); }

    void CopyHalo(int s, std::vector<uint8_t> &Halo) const
    {
        const int above = Begin(s) - Top(s), below = Bottom(s) - End(s);
        Halo.resize(size_t(above + below) * FRowBytes);
        for (int i = 0; i < above; ++i)
            std::memcpy(Halo.data() + size_t(i) * FRowBytes, FPic[Top(s) + i], FRowBytes);
        for (int i = 0; i < below; ++i)
            std::memcpy(Halo.data() + size_t(above + i) * FRowBytes, FPic[End(s) + i], FRowBytes);
    }

    // Rings of one thread, reused strip after strip. Level 0 holds original
    // rows, level k the rows of pass k (offset P - k + 1); level k's ring has
    // room for the 2 d + 1 rows that pass k + 1 (offset d = P - k) reads.
    struct TStripWork {
        const TCornerStream &S;
        std::vector<std::vector<uint8_t>> Rings;
        std::vector<int> Next;
        const std::vector<uint8_t> *Halo = nullptr;
        int Y0 = 0, Y1 = 0, Top = 0;

        explicit TStripWork(const TCornerStream &Stream) : S(Stream)
        {
            for (int k = 0; k < S.FPasses; ++k)
                Rings.emplace_back(size_t(2 * (S.FPasses - k) + 1) * S.FRowBytes);
            Next.resize(size_t(S.FPasses));
        }

        uint8_t *RingRow(int k, int Row)
        {
            const int size = 2 * (S.FPasses - k) + 1;
            return Rings[size_t(k)].data() + size_t(Row % size) * S.FRowBytes;
        }

        const uint8_t *Original(int Row) const
        {
            if (Row < Y0)
                return Halo->data() + size_t(Row - Top) * S.FRowBytes;
            if (Row >= Y1)
                return Halo->data() + size_t(Y0 - Top + Row - Y1) * S.FRowBytes;
            return S.FPic[Row];
        }

        // Works out level k up to row Row.
        void Ensure(int k, int Row)
        {
            TPlainStore plain;
            for (; Next[size_t(k)] <= Row; ++Next[size_t(k)]) {
                const int y = Next[size_t(k)];
                if (k == 0) {
                    std::memcpy(RingRow(0, y), Original(y), S.FRowBytes);
                    continue;
                }
                const int d = S.FPasses - k + 1;
                const int above = std::max(0, y - d), below = std::min(S.FH - 1, y + d);
                Ensure(k - 1, below);
                CornerRow<3>(RingRow(k - 1, above), RingRow(k - 1, below), RingRow(k, y), S.FW, d, plain);
            }
        }

        template <class Store>
        void Strip(int s, const std::vector<uint8_t> &StripHalo, Store &St)
        {
            Halo = &StripHalo;
            Y0 = S.Begin(s);
            Y1 = S.End(s);
            Top = S.Top(s);
            for (int k = 0; k < S.FPasses; ++k) {
                const int still = (S.FPasses - k) * (S.FPasses - k + 1) / 2;  // offsets still to come
                Next[size_t(k)] = std::max(0, Y0 - still);
            }
            const int last = S.FPasses - 1;
            for (int y = Y0; y < Y1; ++y) {
                const int above = std::max(0, y - 1), below = std::min(S.FH - 1, y + 1);
                Ensure(last, below);
                CornerRow<3>(RingRow(last, above), RingRow(last, below), S.FPic[y], S.FW, 1, St);
            }
        }
    };

    const TEffRows FPic;
    const int FW, FH, FPasses, FReach, FStrip, FStrips;
    const size_t FRowBytes;
};

// Passes Passes..1 alternating between the picture and its work copy; odd
// offsets write the picture, so the last pass always does.
template <class Pass>
void AlternatingPasses(const TEffRows &Picture, const TEffRows &Copy, int Passes, Pass &&Run)
{
    for (int d = Passes; d >= 1; --d) {
        if (d % 2 == 1)
            Run(Copy, Picture, d);
        else
            Run(Picture, Copy, d);
    }
}

// Copies the bytes of an 8-bit bitmap into a new 8-bit bitmap of its size.
void CopyBytes8(TBitmap &Source, TBitmap &Dest)
{
    Dest.SetPixelFormat(pf8bit);
    Dest.SetSize(Source.Width(), Source.Height());
    const TEffRows s = EffRows(Source), d = EffRows(Dest);
    for (int y = 0; y < s.Height; ++y)
        std::memcpy(d[y], s[y], size_t(s.Width));
}

// ---- medians --------------------------------------------------------------------

// Median of Count greys (insertion sort, index (Count - 1) div 2), then the
// first sample with that grey.
template <int Count>
const uint8_t *MedianSample(const uint8_t *const (&Samples)[Count])
{
    int grey[Count], sorted[Count];
    for (int i = 0; i < Count; ++i)
        grey[i] = EffThirdOfSum[size_t(Samples[i][0] + Samples[i][1] + Samples[i][2])];
    for (int i = 0; i < Count; ++i) {
        int j = i;
        const int v = grey[i];
        while (j > 0 && sorted[j - 1] > v) {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = v;
    }
    const int median = sorted[(Count - 1) / 2];
    for (int i = 0; i < Count; ++i)
        if (grey[i] == median)
            return Samples[i];
    return Samples[0];
}

// Mean of the samples gathered into per-channel sums.
struct TPixelSum {
    int B = 0, G = 0, R = 0, N = 0;
    void Add(const uint8_t *p)
    {
        B += p[0];
        G += p[1];
        R += p[2];
        ++N;
    }
    void StoreMean(uint8_t *p) const
    {
        if (N == 0)
            return;
        p[0] = uint8_t(B / N);
        p[1] = uint8_t(G / N);
        p[2] = uint8_t(R / N);
    }
};

std::vector<QPoint> MotionOffsets(int AngleDegrees, int Length)
{
    Length = std::clamp(Length, 1, 200);
    const double t = (double(AngleDegrees) + 180.0) * std::numbers::pi / 180.0;
    const int c = EffRound(std::cos(t) * Length), s = EffRound(std::sin(t) * Length);
    const QPoint p1((-c) / 2, s / 2), p2(c / 2, (-s) / 2);
    const int dx = p2.x() - p1.x(), dy = p2.y() - p1.y();
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int adx = std::abs(dx), ady = std::abs(dy);
    std::vector<QPoint> points;
    int x = p1.x(), y = p1.y();
    if (adx == ady) {
        for (int k = 0; k <= adx; ++k)
            points.emplace_back(p1.x() + k * sx, p1.y() + k * sy);
    } else if (ady < adx) {
        int err = 0;
        for (int k = 0; k <= adx; ++k) {
            err += ady;
            const bool reached = err >= adx;
            if (reached)
                y += sy;
            points.emplace_back(x, y);
            if (reached)
                err -= adx;
            x += sx;
        }
    } else {
        int err = 0;
        for (int k = 0; k <= ady; ++k) {
            err += adx;
            const bool reached = err >= ady;
            if (reached)
                x += sx;
            points.emplace_back(x, y);
            if (reached)
                err -= ady;
            y += sy;
        }
    }
    return points;
}

void Noise(TBitmap &Bitmap, int Amount, TEffectProgress *Bar, bool Colour)
{
    if (!EffIs24(Bitmap))
        return;
    // Sequential: the draws must come in pixel order.
    TEffRowProgress progress(Bar, TEffRowProgress::ByStep, Bitmap.Height());
    const TEffRows rows = EffRows(Bitmap);
    const int half = Amount >> 1;
    for (int y = 0; y < rows.Height; ++y) {
        uint8_t *p = rows[y];
        for (int x = 0; x < rows.Width; ++x, p += 3) {
            if (Colour) {
                const int r = Random(Amount) - half;
                const int g = Random(Amount) - half;
                const int b = Random(Amount) - half;
                p[2] = uint8_t(ClampValue(p[2] + r, 0, 255));
                p[1] = uint8_t(ClampValue(p[1] + g, 0, 255));
                p[0] = uint8_t(ClampValue(p[0] + b, 0, 255));
            } else {
                const int n = Random(Amount) - half;
                p[0] = uint8_t(ClampValue(p[0] + n, 0, 255));
                p[1] = uint8_t(ClampValue(p[1] + n, 0, 255));
                p[2] = uint8_t(ClampValue(p[2] + n, 0, 255));
            }
        }
        progress.Done(y + 1);
    }
}

} // namespace

// ---- convolution ----------------------------------------------------------------

void Convolve3x3(TBitmap &Source, TBitmap &Dest, const TEffKernel &Kernel, int Radius, int Bias)
{
    if (!EffIs24(Source))
        return;
    if (&Source == &Dest) {
        TBitmap copy;
        CopyBitmap24(Source, copy);
        Convolve3x3(copy, Dest, Kernel, Radius, Bias);
        return;
    }
    const int w = Source.Width(), h = Source.Height();
    if (Dest.PixelFormat() != pf24bit || Dest.Width() != w || Dest.Height() != h) {
        Dest.SetSize(0, 0);
        Dest.SetPixelFormat(pf24bit);
        Dest.SetSize(w, h);
    }
    const TEffRows s = EffRows(Source), d = EffRows(Dest);
    std::vector<int> left(static_cast<size_t>(w)), right(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        left[size_t(x)] = 3 * Clamp(x - Radius, 0, w - 1);
        right[size_t(x)] = 3 * Clamp(x + Radius, 0, w - 1);
    }
    const int64_t bias = int64_t(Bias) * 65536;
    const int64_t top = int64_t(255) << 16;
    EffForRows(w, h, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            const uint8_t *rows[3] = {s[Clamp(y - Radius, 0, h - 1)], s[y], s[Clamp(y + Radius, 0, h - 1)]};
            uint8_t *out = d[y];
            for (int x = 0; x < w; ++x) {
                const int cols[3] = {left[size_t(x)], 3 * x, right[size_t(x)]};
                for (int k = 0; k < 3; ++k) {
                    int64_t sum = bias;
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c)
                            sum += int64_t(Kernel[size_t(3 * r + c)]) * rows[r][cols[c] + k];
                    out[3 * x + k] = uint8_t(std::clamp<int64_t>(sum, 0, top) >> 16);
                }
            }
        }
    });
}

void SharpenBitmap(TBitmap &Bitmap, int Amount)
{
    if (Amount == 0 || !EffIs24(Bitmap))
        return;
    try {
        const int h = Amount / 2;
        const int32_t n = -int32_t(EffRound64(double(int64_t(h) << 16) / 100.0));
        const int32_t c = int32_t(EffRound64(double((int64_t(8) * h + 100) << 16) / 100.0));
        const TEffKernel k = {n, n, n, n, c, n, n, n, n};
        TBitmap copy;
        CopyBitmap24(Bitmap, copy);
        Convolve3x3(copy, Bitmap, k, 1, 0);
    } catch (...) {
        // guarded
    }
}

// ---- fast blur ------------------------------------------------------------------

void FastBlur(TBitmap &Bitmap, int Passes)
{
    if (Passes <= 0 || !EffIs24(Bitmap))
        return;
    // From an offset of max(W, H) on, a pass averages the four corners into
    // every pixel and the passes after it keep that flat picture: more passes
    // change nothing.
    Passes = std::min(Passes, std::max(Bitmap.Width(), Bitmap.Height()));
    if (EffParallel() && TCornerStream::Suits(Passes)) {
        TCornerStream(Bitmap, Passes).Run(TPlainStore());
        return;
    }
    // The plain form: whole passes alternating between the picture and a copy.
    TBitmap copy;
    if (Passes % 2 == 0) {
        // The first pass reads the picture and writes every pixel of the copy:
        // its content is never read.
        copy.SetPixelFormat(pf24bit);
        copy.SetSize(Bitmap.Width(), Bitmap.Height());
    } else {
        CopyBitmap24(Bitmap, copy);
    }
    AlternatingPasses(EffRows(Bitmap), EffRows(copy), Passes,
                      [](const TEffRows &S, const TEffRows &D, int d) { CornerPass<3>(S, D, d); });
}

void FastBlurMasked(TBitmap &Bitmap, TBitmap &Mask, int Passes)
{
    if (Passes <= 0 || !EffIs24(Bitmap) || !EffIs8(Mask) || Mask.Width() != Bitmap.Width() ||
        Mask.Height() != Bitmap.Height())
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    const TEffRows m = EffRows(Mask);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    AlternatingPasses(EffRows(Bitmap), EffRows(copy), Passes, [&](const TEffRows &S, const TEffRows &D, int d) {
        EffForRows(w, h, [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                const int ya = Clamp(y - d, 0, h - 1), yb = Clamp(y + d, 0, h - 1);
                const uint8_t *a = S[ya], *b = S[yb], *ma = m[ya], *mb = m[yb];
                uint8_t *out = D[y];
                for (int x = 0; x < w; ++x) {
                    const int l = Clamp(x - d, 0, w - 1), r = Clamp(x + d, 0, w - 1);
                    const int w1 = 255 - ma[l], w2 = 255 - ma[r], w3 = 255 - mb[l], w4 = 255 - mb[r];
                    const int sum = w1 + w2 + w3 + w4;
                    if (sum == 0)
                        continue;
                    for (int k = 0; k < 3; ++k)
                        out[3 * x + k] = uint8_t(
                            (w1 * a[3 * l + k] + w2 * a[3 * r + k] + w3 * b[3 * l + k] + w4 * b[3 * r + k]) / sum);
                }
            }
        });
    });
}

void FastBlurGray(TBitmap &Bitmap, int Passes)
{
    if (Passes <= 0 || !EffIs8(Bitmap))
        return;
    // Reads what it has just written: strictly in row and pixel order.
    const TEffRows p = EffRows(Bitmap);
    const int w = p.Width, h = p.Height;
    for (int d = Passes; d >= 1; --d)
        for (int y = 0; y < h; ++y) {
            uint8_t *a = p[Clamp(y - d, 0, h - 1)], *b = p[Clamp(y + d, 0, h - 1)], *out = p[y];
            for (int x = 0; x < w; ++x) {
                const int l = Clamp(x - d, 0, w - 1), r = Clamp(x + d, 0, w - 1);
                out[x] = uint8_t((a[l] + a[r] + b[l] + b[r]) >> 2);
            }
        }
}

void FastBlurGrayBuffered(TBitmap &Bitmap, int Passes)
{
    if (Passes <= 0 || !EffIs8(Bitmap))
        return;
    TBitmap copy;
    CopyBytes8(Bitmap, copy);
    AlternatingPasses(EffRows(Bitmap), EffRows(copy), Passes,
                      [](const TEffRows &S, const TEffRows &D, int d) { CornerPass<1>(S, D, d); });
}

// ---- motion blur and emboss -----------------------------------------------------

void MotionBlur(TBitmap &Bitmap, int AngleDegrees, int Length)
{
    if (!EffIs24(Bitmap))
        return;
    try {
        const std::vector<QPoint> offsets = MotionOffsets(AngleDegrees, Length);
        TBitmap copy;
        CopyBitmap24(Bitmap, copy);
        const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
        const int w = s.Width, h = s.Height;
        EffForRows(w, h, [&](int Begin, int End) {
            std::vector<int> sums(static_cast<size_t>(w) * 3), counts(static_cast<size_t>(w));
            for (int y = Begin; y < End; ++y) {
                std::fill(sums.begin(), sums.end(), 0);
                std::fill(counts.begin(), counts.end(), 0);
                for (const QPoint &o : offsets) {
                    const int sy = y + o.y();
                    if (sy < 0 || sy >= h)
                        continue;
                    const int x0 = std::max(0, -o.x()), x1 = std::min(w, w - o.x());
                    if (x0 >= x1)
                        continue;
                    const uint8_t *row = s[sy];
                    const int shift = 3 * o.x();
                    for (int i = 3 * x0; i < 3 * x1; ++i)
                        sums[size_t(i)] += row[i + shift];
                    for (int x = x0; x < x1; ++x)
                        ++counts[size_t(x)];
                }
                uint8_t *out = d[y];
                for (int x = 0; x < w; ++x) {
                    const int n = counts[size_t(x)];
                    if (n == 0)
                        continue;
                    for (int k = 0; k < 3; ++k)
                        out[3 * x + k] = uint8_t(sums[size_t(3 * x + k)] / n);
                }
            }
        });
    } catch (...) {
        // guarded
    }
}

void EmbossBitmap(TBitmap &Bitmap, int AngleDegrees, int Passes, int Mode)
{
    if (Passes <= 0 || !EffIs24(Bitmap))
        return;
    try {
        const double t = AngleDegrees * std::numbers::pi / 180.0;
        auto weight = [t](double Degrees) {
            return int32_t(EffRound64(std::cos(t + Degrees * std::numbers::pi / 180.0) * 65536.0));
        };
        // An odd mode is the grey relief (the effect window passes 31 or 32).
        const bool grey = Mode % 2 != 0;
        const TEffKernel k = {weight(45),  weight(90),  weight(135), weight(0),  grey ? 0 : 65536,
                              weight(180), weight(-45), weight(-90), weight(-135)};
        const int bias = grey ? 128 : 0;
        TBitmap copy;
        CopyBitmap24(Bitmap, copy);
        for (int d = Passes; d >= 1; --d) {
            if (d % 2 == 1)
                Convolve3x3(copy, Bitmap, k, d, bias);
            else
                Convolve3x3(Bitmap, copy, k, d, bias);
        }
        if (grey)
            ConvertToGrayscale(Bitmap, 0);
    } catch (...) {
        // guarded: a failure ends the passes
    }
}

// ---- unsharp mask ---------------------------------------------------------------

void UnsharpMask(TBitmap &Bitmap, int Radius, int Threshold, float Amount)
{
    // Without passes the blurred picture is the picture: every difference is 0
    // and every byte keeps its value.
    if (Radius <= 0 || !EffIs24(Bitmap))
        return;
    // lut[sharp * 511 + diff + 255], diff = sharp - blurred
    std::vector<uint8_t> lut(256 * 511);
    for (int v = 0; v < 256; ++v)
        for (int diff = -255; diff <= 255; ++diff) {
            int out = v;
            if (std::abs(diff) >= Threshold) {
                const double x = double(diff) * double(Amount) + v;
                out = std::isfinite(x) ? ClampValue(EffRound(std::clamp(x, -1.0, 256.0)), 0, 255) : v;
            }
            lut[size_t(v * 511 + diff + 255)] = uint8_t(out);
        }
    // Each byte becomes table[sharp, sharp - blurred]; the last blur pass
    // meets the picture's byte while it is still the sharp value.
    const uint8_t *table = lut.data();
    auto sharpen = [table](uint8_t &Dst, int Blurred) { Dst = table[Dst * 511 + Dst - Blurred + 255]; };
    if (EffParallel() && TCornerStream::Suits(Radius)) {
        TCornerStream(Bitmap, Radius).Run(sharpen);
        return;
    }
    // The plain form: the passes of FastBlur(Radius) into work pictures, each
    // reading the previous one's result; the picture stays sharp until the
    // last pass.
    const int w = Bitmap.Width(), h = Bitmap.Height();
    TBitmap work[2];
    auto workRows = [&](int i) {
        if (work[i].Empty()) {
            work[i].SetPixelFormat(pf24bit);
            work[i].SetSize(w, h);
        }
        return EffRows(work[i]);
    };
    const TEffRows picture = EffRows(Bitmap);
    TEffRows src = picture;
    if (Radius == 1) {
        CopyBitmap24(Bitmap, work[0]);
        src = EffRows(work[0]);
    }
    for (int d = Radius, i = 0; d >= 2; --d, i ^= 1) {
        const TEffRows dst = workRows(i);
        CornerPass<3>(src, dst, d);
        src = dst;
    }
    CornerPass<3>(src, picture, 1, sharpen);
}

// ---- medians --------------------------------------------------------------------

TRGBTriple MedianByBrightness(const TRGBTriple *Samples, int Count)
{
    if (Count <= 0)
        return TRGBTriple();
    std::vector<int> grey(static_cast<size_t>(Count)), sorted;
    sorted.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i) {
        const TRGBTriple &t = Samples[i];
        grey[size_t(i)] = (t.r + t.g + t.b) / 3;
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), grey[size_t(i)]), grey[size_t(i)]);
    }
    const int median = sorted[size_t((Count - 1) / 2)];
    for (int i = 0; i < Count; ++i)
        if (grey[size_t(i)] == median)
            return Samples[i];
    return Samples[0];
}

void MedianFilter3x3(TBitmap &Bitmap, bool CrossOnly)
{
    if (!EffIs24(Bitmap) || Bitmap.Width() < 3 || Bitmap.Height() < 3)
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
    const int w = s.Width, h = s.Height;
    EffForRows(w, h, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            const uint8_t *up = s[y > 0 ? y - 1 : y], *mid = s[y], *down = s[y < h - 1 ? y + 1 : y];
            uint8_t *out = d[y];
            for (int x = 0; x < w; ++x) {
                const int l = 3 * (x > 0 ? x - 1 : x), c = 3 * x, r = 3 * (x < w - 1 ? x + 1 : x);
                if (CrossOnly) {
                    const uint8_t *const samples[5] = {up + c, mid + l, mid + c, mid + r, down + c};
                    EffCopyPixel(out + c, MedianSample(samples));
                } else {
                    const uint8_t *const samples[9] = {up + l,  up + c,   up + r,   mid + l, mid + c,
                                                       mid + r, down + l, down + c, down + r};
                    EffCopyPixel(out + c, MedianSample(samples));
                }
            }
        }
    });
}

void MedianFilter5x5(TBitmap &Bitmap, bool Sparse)
{
    if (!EffIs24(Bitmap) || Bitmap.Width() < 5 || Bitmap.Height() < 5)
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
    const int w = s.Width, h = s.Height;
    EffForRows(w, h - 4, [&](int Begin, int End) {
        for (int y = Begin + 2; y < End + 2; ++y) {
            uint8_t *out = d[y];
            for (int x = 2; x < w - 2; ++x) {
                const int c = 3 * x;
                if (Sparse) {
                    // The middle row's five, then the middle column's other four.
                    const uint8_t *const samples[9] = {s[y] + c - 6, s[y] + c - 3, s[y] + c,
                                                       s[y] + c + 3, s[y] + c + 6, s[y - 2] + c,
                                                       s[y - 1] + c, s[y + 1] + c, s[y + 2] + c};
                    EffCopyPixel(out + c, MedianSample(samples));
                } else {
                    const uint8_t *samples[25];
                    for (int j = 0; j < 5; ++j)
                        for (int i = 0; i < 5; ++i)
                            samples[5 * j + i] = s[y - 2 + j] + c + 3 * (i - 2);
                    EffCopyPixel(out + c, MedianSample(samples));
                }
            }
        }
    });
}

// ---- zoom and spin --------------------------------------------------------------

void ZoomBlur(TBitmap &Bitmap, int Samples)
{
    if (!EffIs24(Bitmap) || Bitmap.Height() <= 1 || Samples <= 0)
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
    const int w = s.Width, h = s.Height, cx = w / 2, cy = h / 2;
    std::vector<double> factor(size_t(Samples) + 1);
    for (int k = 0; k <= Samples; ++k)
        factor[size_t(k)] = 1.0 + 0.02 * k;
    EffForRows(w, h, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *out = d[y];
            for (int x = 0; x < w; ++x) {
                TPixelSum sum;
                for (const double f : factor) {
                    const double fx = f * (x - cx) + cx, fy = f * (y - cy) + cy;
                    if (fx < -1.0 || fx >= w + 1.0 || fy < -1.0 || fy >= h + 1.0)
                        break;
                    const int sx = EffRound(fx), sy = EffRound(fy);
                    if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                        break;
                    sum.Add(s[sy] + 3 * sx);
                }
                sum.StoreMean(out + 3 * x);
            }
        }
    });
}

void SpinBlur(TBitmap &Bitmap, int Degrees)
{
    if (!EffIs24(Bitmap) || Bitmap.Height() <= 1 || Degrees == 0)
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
    const int w = s.Width, h = s.Height, cx = w / 2, cy = h / 2;
    const double a = double(std::abs(int64_t(Degrees)) % 360) * std::numbers::pi / 180.0;
    const int R = EffRound(std::hypot(double(std::max(cy, h - cy)), double(std::max(cx, w - cx))));
    const int n = EffRound(std::sqrt(double(R)) * 4.0 * a + 2.0);
    std::vector<double> cosT(static_cast<size_t>(n)), sinT(static_cast<size_t>(n));
    const double step = a / (n - 1);
    for (int k = 0; k < n; ++k) {
        const double theta = k * a / (n - 1) - (n - 1) * step / 2.0;
        cosT[size_t(k)] = std::cos(theta);
        sinT[size_t(k)] = std::sin(theta);
    }
    EffForRows(w, h, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *out = d[y];
            const int dy = y - cy;
            for (int x = 0; x < w; ++x) {
                const int dx = x - cx;
                const int r = EffRound(std::sqrt(double(dx) * dx + double(dy) * dy));
                int stride = r == 0 ? 1 : R / r;
                if (stride == 0)
                    stride = 1;
                stride = std::min(stride, n - 1);
                TPixelSum sum;
                for (int k = 0; k < n; k += stride) {
                    const int sx = EffRound(dx * cosT[size_t(k)] + cx - dy * sinT[size_t(k)]);
                    const int sy = EffRound(dx * sinT[size_t(k)] + cy + dy * cosT[size_t(k)]);
                    if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                        sum.Add(s[sy] + 3 * sx);
                }
                sum.StoreMean(out + 3 * x);
            }
        }
    });
}

// ---- edge map -------------------------------------------------------------------

void BuildEdgeMap(TBitmap &Bitmap, uint8_t Radius, uint8_t Ceiling)
{
    if (!EffIs8(Bitmap) || Bitmap.Height() <= 1 || Ceiling == 0)
        return;
    TBitmap copy;
    CopyBytes8(Bitmap, copy);
    const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
    const int w = s.Width, h = s.Height, rad = Radius;
    EffForRows(w, h, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            const uint8_t *a = s[Clamp(y - rad, 0, h - 1)], *b = s[Clamp(y + rad, 0, h - 1)], *own = s[y];
            uint8_t *out = d[y];
            for (int x = 0; x < w; ++x) {
                const int l = Clamp(x - rad, 0, w - 1), r = Clamp(x + rad, 0, w - 1);
                const int mean = (a[l] + a[r] + b[l] + b[r]) >> 2;
                const int v = std::min<int>(Ceiling, std::abs(mean - own[x]));
                out[x] = uint8_t(v * 255 / Ceiling);
            }
        }
    });
}

// ---- noise ----------------------------------------------------------------------

void AddMonoNoise(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    Noise(Bitmap, Amount, Bar, false);
}

void AddColorNoise(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    Noise(Bitmap, Amount, Bar, true);
}

#include "processing/imageproc/rotatekernels.h"

#include "platform/rtl/LargeBlocks.h"
#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double PiExt = 3.1415926535897932385;
constexpr int Frame = 3; // background frame of the interpolated rotations

// Rows of a bitmap fetched once.
template <typename T, typename B> std::vector<T *> RowTable(B &Bitmap)
{
    std::vector<T *> rows(size_t(Bitmap.Height()));
    for (int y = 0; y < Bitmap.Height(); ++y)
        rows[size_t(y)] = Bitmap.ScanLine(y);
    return rows;
}

// Rows [0, Count) through Body(Begin, End), on bands of the pool or in order
// on this thread. OnRows, when set, hears of finished rows on this thread.
void ForRows(TPxPath Path, int Count, int RowCost, const std::function<void(int, int)> &Body,
             const std::function<void(int)> &OnRows = {})
{
    if (Path == TPxPath::Reference) {
        for (int y = 0; y < Count; ++y) {
            Body(y, y + 1);
            if (OnRows)
                OnRows(y + 1);
        }
        return;
    }
    PxParallelBands(Count, std::max(1, (1 << 15) / std::max(1, RowCost)), Body, OnRows);
}

// A result size from a double, refused before anything is allocated when it
// cannot be a bitmap.
void CheckResultSize(double W, double H)
{
    if (!(W >= 0 && H >= 0 && W <= double(PxMaxPixelCount) && H <= double(PxMaxPixelCount) &&
          W * H <= double(PxMaxPixelCount)))
        throw EOutOfMemory(QStringLiteral("Out of memory"));
}

// Rotation of the result's pixel grid back onto the source: source position
// of result pixel (i, j) is (Tx[i] - (j - Dy) sin a, Ty[i] + (j - Dy) cos a).
struct TRotation {
    double Sin = 0, Cos = 0;
    double Dy = 0;
    std::vector<double> Tx, Ty;

    TRotation(double Angle, int SourceW, int SourceH, int ResultW, int ResultH)
    {
        const double a = Angle * PiExt / 180.0;
        Sin = std::sin(a);
        Cos = std::cos(a);
        const double cx = (SourceW - 1) / 2.0, cy = (SourceH - 1) / 2.0;
        const double dx = (ResultW - 1) / 2.0;
        Dy = (ResultH - 1) / 2.0;
        Tx.resize(size_t(ResultW));
        Ty.resize(size_t(ResultW));
        for (int i = 0; i < ResultW; ++i) {
            Tx[size_t(i)] = (i - dx) * Cos + cx;
            Ty[size_t(i)] = (i - dx) * Sin + cy;
        }
    }
    double SX(int I, int J) const { return Tx[size_t(I)] - (J - Dy) * Sin; }
    double SY(int I, int J) const { return Ty[size_t(I)] + (J - Dy) * Cos; }
};

// Index of the nearest pixel (halves to even) of an axis of N pixels, or -1.
inline int NearestIndex(double V, int N)
{
    if (!(V >= -0.5 && V <= N - 0.5))
        return -1;
    const int r = int(std::nearbyint(V));
    return r < N ? r : -1;
}

// ---- Interpolated rotation ----

// Sampling of one result pixel. Channels are bytes 0..C-1 of a pixel; grown
// canvas position (X, Y) reads the picture at (X - 3, Y - 3) or the background.
template <int C> struct TSampler {
    const uint8_t *const *Rows;
    int W, H; // the picture, without the frame
    uint8_t Bk[C];

    // Pixel of the grown canvas.
    const uint8_t *At(int X, int Y) const
    {
        const int x = X - Frame, y = Y - Frame;
        if (x < 0 || y < 0 || x >= W || y >= H)
            return Bk;
        return Rows[y] + size_t(x) * C;
    }

    static inline uint8_t Lerp(double P00, double P10, double P01, double P11, double Fx, double Fy)
    {
        const double top = (P10 - P00) * Fx + P00;
        const double bottom = (P11 - P01) * Fx + P01;
        return uint8_t(int(top + (bottom - top) * Fy));
    }

    // Bilinear at (Sx, Sy); Fast reads the four neighbours straight from the
    // rows when they lie inside the picture.
    template <bool Fast> inline void Bilinear(double Sx, double Sy, uint8_t *Out) const
    {
        const int X = int(Sx), Y = int(Sy);
        const double fx = Sx - std::floor(Sx), fy = Sy - std::floor(Sy);
        const uint8_t *p00, *p10, *p01, *p11;
        const unsigned ox = unsigned(X - Frame), oy = unsigned(Y - Frame);
        if (Fast && ox < unsigned(W - 1) && oy < unsigned(H - 1)) {
            p00 = Rows[oy] + size_t(ox) * C;
            p10 = p00 + C;
            p01 = Rows[oy + 1] + size_t(ox) * C;
            p11 = p01 + C;
        } else {
            p00 = At(X, Y);
            p10 = At(X + 1, Y);
            p01 = At(X, Y + 1);
            p11 = At(X + 1, Y + 1);
        }
        for (int k = 0; k < C; ++k)
            Out[k] = Lerp(p00[k], p10[k], p01[k], p11[k], fx, fy);
    }

    static inline void CubicWeights(double F, double *W4)
    {
        W4[0] = -F * (1 - F) * (1 - F);
        W4[1] = 1 - 2 * F * F + F * F * F;
        W4[2] = F * (1 + F - F * F);
        W4[3] = F * F * (F - 1);
    }

    template <bool Fast> inline void Bicubic(double Sx, double Sy, uint8_t *Out) const
    {
        const int X = int(Sx), Y = int(Sy);
        double wx[4], wy[4];
        CubicWeights(Sx - X, wx);
        CubicWeights(Sy - Y, wy);
        const uint8_t *p[4][4];
        const unsigned ox = unsigned(X - 1 - Frame), oy = unsigned(Y - 1 - Frame);
        if (Fast && ox + 3 < unsigned(W) && ox < unsigned(W) && oy + 3 < unsigned(H) && oy < unsigned(H)) {
            for (int m = 0; m < 4; ++m) {
                const uint8_t *row = Rows[oy + unsigned(m)] + size_t(ox) * C;
                for (int n = 0; n < 4; ++n)
                    p[m][n] = row + n * C;
            }
        } else {
            for (int m = 0; m < 4; ++m)
                for (int n = 0; n < 4; ++n)
                    p[m][n] = At(X - 1 + n, Y - 1 + m);
        }
        for (int k = 0; k < C; ++k) {
            double sum = 0;
            for (int m = 0; m < 4; ++m) {
                double row = 0;
                for (int n = 0; n < 4; ++n)
                    row += wx[n] * p[m][n][k];
                sum += wy[m] * row;
            }
            const int v = std::abs(int(sum));
            Out[k] = uint8_t(v > 255 ? 255 : v);
        }
    }
};

// Turns a C-byte-per-pixel picture with a Frame-pixel background border.
template <int C>
void RotateSmooth(TPxBitmap &Bitmap, const uint8_t *Background, uint8_t Quality, double Angle,
                  const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    if (!std::isfinite(Angle) || Bitmap.IsEmpty())
        return;
    if (Angle == std::trunc(Angle) && std::fmod(Angle, 90.0) == 0) {
        // A multiple of 90 is the exact turn: sampling through the frame would
        // lose a row and a column to rounding and blend the edges.
        if (OnProgress)
            OnProgress(Sender, 0);
        if (std::fmod(Angle, 360.0) != 0) {
            TPxBitmap turned;
            PxRotateNearestInto(Bitmap, turned, 0, Angle, Path);
            Bitmap.AssignImage(turned);
        }
        if (OnProgress)
            OnProgress(Sender, 100);
        return;
    }
    const int w0 = Bitmap.Width(), h0 = Bitmap.Height();
    const int64_t gw = int64_t(w0) + 2 * Frame, gh = int64_t(h0) + 2 * Frame;
    const double a = Angle * PiExt / 180.0;
    const double s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    const double fw = std::nearbyint(s * double(gh - 1) + c * double(gw - 1));
    const double fh = std::nearbyint(c * double(gh - 1) + s * double(gw - 1));
    CheckResultSize(fw - 2 * Frame, fh - 2 * Frame);
    // The framed result (width x height) is never built: only its inner part.
    const int width = int(fw), height = int(fh);
    const int outW = std::max(0, width - 2 * Frame), outH = std::max(0, height - 2 * Frame);

    TPxBitmap result;
    result.Allocate(outW, outH, Bitmap.PixelFormat());
    result.Palette() = Bitmap.Palette();
    result.PaletteUsed = Bitmap.PaletteUsed;

    const TRotation rot(Angle, int(gw), int(gh), width, height);
    const auto srcRows = RowTable<const uint8_t>(std::as_const(Bitmap));
    const auto dstRows = RowTable<uint8_t>(result);
    TSampler<C> sampler{srcRows.data(), w0, h0, {}};
    std::memcpy(sampler.Bk, Background, C);

    auto body = [&](int Begin, int End) {
        if (outW == 0) // a result without columns has no rows to address
            return;
        for (int y = Begin; y < End; ++y) {
            const int j = y + Frame;
            uint8_t *d = dstRows[size_t(y)];
            for (int x = 0; x < outW; ++x, d += C) {
                const int i = x + Frame;
                const double sx = rot.SX(i, j), sy = rot.SY(i, j);
                if (Quality == PxRotateBilinear) {
                    if (Path == TPxPath::Fast)
                        sampler.template Bilinear<true>(sx, sy, d);
                    else
                        sampler.template Bilinear<false>(sx, sy, d);
                } else if (Quality == PxRotateBicubic) {
                    if (Path == TPxPath::Fast)
                        sampler.template Bicubic<true>(sx, sy, d);
                    else
                        sampler.template Bicubic<false>(sx, sy, d);
                }
            }
        }
    };
    // Progress counts the rows of the framed result, the frame rows included.
    int reported = 0;
    auto report = [&](int Rows) {
        if (!OnProgress)
            return;
        for (; reported < Rows; ++reported)
            OnProgress(Sender, int(int64_t(reported) * 100 / height));
    };
    report(Frame);
    ForRows(Path, outH, outW * C * 4, body, [&](int Done) { report(Frame + Done); });
    report(height);
    Bitmap.AssignImage(result);
}

// ---- Nearest-neighbour rotation ----

// Destination of Source's format (palette too) at W x H filled with the background.
void PrepareDestination(const TPxBitmap &Source, TPxBitmap &Destination, int W, int H, int Background, bool Fill)
{
    Destination.Allocate(W, H, Source.PixelFormat());
    Destination.Palette() = Source.Palette();
    Destination.PaletteUsed = Source.PaletteUsed;
    if (!Fill || Destination.IsEmpty())
        return;
    switch (Source.PixelFormat()) {
    case px1g:
        break; // allocated as 0
    case px8g: {
        const uint8_t v = uint8_t(std::clamp(Background, 0, 255));
        for (int y = 0; y < H; ++y)
            std::memset(Destination.ScanLine(y), v, size_t(W));
        break;
    }
    default:
        Destination.Fill(PxTColorToRGB(TColor(Background)));
        break;
    }
}

// Copies pixel Sx of Src to pixel Dx of Dst (Bytes per pixel; 0 for 1 bit).
template <int Bytes> inline void CopyPixel(const uint8_t *Src, int Sx, uint8_t *Dst, int Dx)
{
    if constexpr (Bytes == 0) {
        if (Src[Sx >> 3] & (0x80 >> (Sx & 7)))
            Dst[Dx >> 3] |= uint8_t(0x80 >> (Dx & 7));
    } else {
        std::memcpy(Dst + size_t(Dx) * Bytes, Src + size_t(Sx) * Bytes, Bytes);
    }
}

inline void CopyPixelN(const uint8_t *Src, int Sx, uint8_t *Dst, int Dx, int Bytes)
{
    if (Bytes == 0) {
        if (Src[Sx >> 3] & (0x80 >> (Sx & 7)))
            Dst[Dx >> 3] |= uint8_t(0x80 >> (Dx & 7));
    } else {
        std::memcpy(Dst + size_t(Dx) * size_t(Bytes), Src + size_t(Sx) * size_t(Bytes), size_t(Bytes));
    }
}

template <int Bytes>
void NearestRows(const TRotation &Rot, const uint8_t *const *Src, int SW, int SH, uint8_t *const *Dst, int DW,
                 int Begin, int End)
{
    for (int j = Begin; j < End; ++j) {
        uint8_t *d = Dst[j];
        const double js = (j - Rot.Dy) * Rot.Sin, jc = (j - Rot.Dy) * Rot.Cos;
        for (int i = 0; i < DW; ++i) {
            const int x = NearestIndex(Rot.Tx[size_t(i)] - js, SW);
            if (x < 0)
                continue;
            const int y = NearestIndex(Rot.Ty[size_t(i)] + jc, SH);
            if (y >= 0)
                CopyPixel<Bytes>(Src[y], x, d, i);
        }
    }
}

// Every destination row of a quarter or half turn: destination pixel (i, j)
// reads source pixel Map(i, j).
template <typename TMap>
void TurnRows(const TPxBitmap &Source, TPxBitmap &Destination, TPxPath Path, const TMap &Map)
{
    const int bytes = Source.BitCount() / 8;
    const auto src = RowTable<const uint8_t>(Source);
    const auto dst = RowTable<uint8_t>(Destination);
    const int dw = Destination.Width();
    ForRows(Path, Destination.Height(), dw * std::max(1, bytes), [&](int Begin, int End) {
        for (int j = Begin; j < End; ++j)
            for (int i = 0; i < dw; ++i) {
                int x, y;
                Map(i, j, x, y);
                CopyPixelN(src[size_t(y)], x, dst[size_t(j)], i, bytes);
            }
    });
}

} // namespace

void PxRotateSmooth24(TPxBitmap &Bitmap, TColor Background, uint8_t Quality, double Angle,
                      const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB)
        return;
    const TPxRGB bk = PxTColorToRGB(Background);
    const uint8_t bytes[3] = {bk.b, bk.g, bk.r};
    RotateSmooth<3>(Bitmap, bytes, Quality, Angle, OnProgress, Sender, Path);
}

void PxRotateSmoothGray(TPxBitmap &Bitmap, int Background, uint8_t Quality, double Angle, TPxPath Path)
{
    if (Bitmap.BitCount() != 8)
        return;
    const uint8_t level = uint8_t(std::clamp(Background, 0, 255));
    RotateSmooth<1>(Bitmap, &level, Quality, Angle, {}, nullptr, Path);
}

void PxRotateNearest(TPxBitmap &Bitmap, int Background, void *Sender, double Angle,
                     const TPxProgressEvent &OnProgress, TPxPath Path)
{
    (void)Sender;
    (void)OnProgress; // no progress is reported
    if (!std::isfinite(Angle))
        return;
    TPxBitmap result;
    PxRotateNearestInto(Bitmap, result, Background, Angle, Path);
    Bitmap.AssignImage(result);
}

void PxRotateNearestInto(const TPxBitmap &Source, TPxBitmap &Destination, int Background, double Angle,
                         TPxPath Path)
{
    if (&Source == &Destination || !std::isfinite(Angle))
        return;
    if (Angle == std::trunc(Angle) && std::fmod(Angle, 90.0) == 0) {
        const double m = std::fmod(Angle, 360.0);
        if (m == 90 || m == -270)
            PxRotateQuarter(Source, Destination, false, Path);
        else if (m == 180 || m == -180)
            PxRotateHalf(Source, Destination, Path);
        else if (m == 270 || m == -90)
            PxRotateQuarter(Source, Destination, true, Path);
        else
            Destination.Assign(Source);
        return;
    }
    const int sw = Source.Width(), sh = Source.Height();
    if (Source.IsEmpty()) {
        PrepareDestination(Source, Destination, 0, 0, Background, false);
        return;
    }
    const double a = Angle * PiExt / 180.0;
    const double s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    const double fw = std::nearbyint(s * sh + c * sw), fh = std::nearbyint(c * sh + s * sw);
    CheckResultSize(fw, fh);
    const int dw = int(fw), dh = int(fh);
    PrepareDestination(Source, Destination, dw, dh, Background, true);
    if (Destination.IsEmpty())
        return;

    const TRotation rot(Angle, sw, sh, dw, dh);
    const auto src = RowTable<const uint8_t>(Source);
    const auto dst = RowTable<uint8_t>(Destination);
    const int bytes = Source.BitCount() / 8;
    if (Path == TPxPath::Reference) {
        for (int j = 0; j < dh; ++j)
            for (int i = 0; i < dw; ++i) {
                const double sx = rot.SX(i, j), sy = rot.SY(i, j);
                const int x = NearestIndex(sx, sw), y = NearestIndex(sy, sh);
                if (x >= 0 && y >= 0)
                    CopyPixelN(src[size_t(y)], x, dst[size_t(j)], i, bytes);
            }
        return;
    }
    auto rows = [&](int Begin, int End) {
        switch (bytes) {
        case 0:
            return NearestRows<0>(rot, src.data(), sw, sh, dst.data(), dw, Begin, End);
        case 1:
            return NearestRows<1>(rot, src.data(), sw, sh, dst.data(), dw, Begin, End);
        case 2:
            return NearestRows<2>(rot, src.data(), sw, sh, dst.data(), dw, Begin, End);
        case 3:
            return NearestRows<3>(rot, src.data(), sw, sh, dst.data(), dw, Begin, End);
        case 4:
            return NearestRows<4>(rot, src.data(), sw, sh, dst.data(), dw, Begin, End);
        default:
            return NearestRows<6>(rot, src.data(), sw, sh, dst.data(), dw, Begin, End);
        }
    };
    ForRows(Path, dh, dw * std::max(1, bytes), rows);
}

void PxRotateQuarter(const TPxBitmap &Source, TPxBitmap &Destination, bool Clockwise, TPxPath Path)
{
    if (&Source == &Destination)
        return;
    const int w = Source.Width(), h = Source.Height();
    PrepareDestination(Source, Destination, h, w, 0, false);
    if (Source.IsEmpty())
        return;
    // Destination (i, j) comes from source (W - 1 - j, i) counter-clockwise,
    // from (j, H - 1 - i) clockwise.
    if (Clockwise)
        TurnRows(Source, Destination, Path, [h](int i, int j, int &x, int &y) {
            x = j;
            y = h - 1 - i;
        });
    else
        TurnRows(Source, Destination, Path, [w](int i, int j, int &x, int &y) {
            x = w - 1 - j;
            y = i;
        });
}

namespace {

// Source rows [Y0, Y1) into Destination's rows [Begin, End) (source columns).
template <int Bytes>
void TurnBand(const TPxBitmap &Source, TPxBitmap &Destination, bool Clockwise, int Y0, int Y1, int Begin, int End)
{
    const int w = Source.Width(), h = Source.Height();
    const uint8_t *Top = Source.ScanLine(0);
    const size_t Stride = size_t(Source.Rowlen());
    for (int i = Begin; i < End; ++i) {
        uint8_t *d = Destination.ScanLine(i);
        if (Clockwise) {
            // Destination (i, j) from source (i, H - 1 - j).
            const uint8_t *s = Top + size_t(Y1 - 1) * Stride + size_t(i) * Bytes;
            d += size_t(h - Y1) * Bytes;
            for (int y = Y1 - 1; y >= Y0; --y, s -= Stride, d += Bytes)
                std::memcpy(d, s, Bytes);
        } else {
            // Destination (i, j) from source (W - 1 - i, j).
            const uint8_t *s = Top + size_t(Y0) * Stride + size_t(w - 1 - i) * Bytes;
            d += size_t(Y0) * Bytes;
            for (int y = Y0; y < Y1; ++y, s += Stride, d += Bytes)
                std::memcpy(d, s, Bytes);
        }
    }
}

} // namespace

void PxRotateQuarterConsuming(TPxBitmap &Source, TPxBitmap &Destination, bool Clockwise)
{
    const int Bytes = Source.BitCount() / 8;
    if (&Source == &Destination || Source.IsEmpty() || Source.BitCount() % 8 != 0 ||
        (Bytes != 1 && Bytes != 2 && Bytes != 3 && Bytes != 4 && Bytes != 6 && Bytes != 8)) {
        PxRotateQuarter(Source, Destination, Clockwise);
        return;
    }
    const int w = Source.Width(), h = Source.Height();
    Destination.AllocateForOverwrite(h, w, Source.PixelFormat());
    Destination.Palette() = Source.Palette();
    Destination.PaletteUsed = Source.PaletteUsed;
    const size_t Stride = size_t(Source.Rowlen());
    uint8_t *Top = Source.ScanLine(0);
    // The destination is written a band of columns at a time: on small pages it
    // holds only what is written so far, as the source gives back what is read.
    AdviseSmallPages(Destination.ScanLine(0), size_t(Destination.Rowlen()) * size_t(w));
    constexpr int Band = 64;
    const auto PageStart = [Top](size_t Offset) {
        return size_t(((reinterpret_cast<uintptr_t>(Top) + Offset) & ~uintptr_t(4095)) - reinterpret_cast<uintptr_t>(Top));
    };
    size_t Released = PageStart(4095); // the first whole page
    for (int Y0 = 0; Y0 < h; Y0 += Band) {
        const int Y1 = std::min(h, Y0 + Band);
        PxParallelBands(w, 64, [&](int Begin, int End) {
            switch (Bytes) {
            case 1: TurnBand<1>(Source, Destination, Clockwise, Y0, Y1, Begin, End); break;
            case 2: TurnBand<2>(Source, Destination, Clockwise, Y0, Y1, Begin, End); break;
            case 3: TurnBand<3>(Source, Destination, Clockwise, Y0, Y1, Begin, End); break;
            case 4: TurnBand<4>(Source, Destination, Clockwise, Y0, Y1, Begin, End); break;
            case 6: TurnBand<6>(Source, Destination, Clockwise, Y0, Y1, Begin, End); break;
            default: TurnBand<8>(Source, Destination, Clockwise, Y0, Y1, Begin, End); break;
            }
        });
        const size_t Done = PageStart(size_t(Y1) * Stride);
        if (Done > Released) {
            ReleaseBlockPages(Top + Released, Done - Released);
            Released = Done;
        }
    }
}

void PxRotateHalf(const TPxBitmap &Source, TPxBitmap &Destination, TPxPath Path)
{
    if (&Source == &Destination)
        return;
    const int w = Source.Width(), h = Source.Height();
    PrepareDestination(Source, Destination, w, h, 0, false);
    if (Source.IsEmpty())
        return;
    TurnRows(Source, Destination, Path, [w, h](int i, int j, int &x, int &y) {
        x = w - 1 - i;
        y = h - 1 - j;
    });
}

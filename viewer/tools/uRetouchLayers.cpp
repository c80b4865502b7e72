#include "viewer/tools/uRetouchLayers.h"

#include "core/BlendModes.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uZyCEffect.h"
#include "processing/imageproc/gaussblur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool Is24(const TBitmap &B) { return !B.Empty() && B.PixelFormat() == pf24bit; }
bool Is8(const TBitmap &B) { return !B.Empty() && B.PixelFormat() == pf8bit; }
bool SameSize(const TBitmap &A, const TBitmap &B) { return A.Width() == B.Width() && A.Height() == B.Height(); }

} // namespace

// ---- shared ----

void MakeBrushStamp(TBitmap &Stamp, int Side, int Passes)
{
    Side = std::max(Side, 1);
    Stamp.SetPixelFormat(pf24bit);
    Stamp.SetSize(Side, Side);
    TCanvas &C = Stamp.Canvas();
    C.Brush.Color = clWhite;
    C.Brush.Style = bsSolid;
    C.FillRect(QRect(0, 0, Side, Side));
    const int e = RoundEven(7 * Passes * 1.15);
    C.Pen.Color = clBlack;
    C.Brush.Color = clBlack;
    if (Side - e - 1 > e)
        C.Ellipse(e, e, Side - e - 1, Side - e - 1);
    FastBlur(Stamp, Passes);
}

int RetouchStampPasses(int C) { return std::max(C / 300 + 1, 2); }
int RetouchStampSide(int C) { return C + 14 * RetouchStampPasses(C) + 6; }
int FocusStampPasses(int C) { return std::max(C / 300, 2); }
int FocusStampSide(int C) { return C + 14 * FocusStampPasses(C) + 2; }

QRect ClipStamp(int Left, int Top, int Side, int W, int H)
{
    return QRect(Left, Top, Side, Side).intersected(QRect(0, 0, W, H));
}

void MakeMask(TBitmap &Mask, int W, int H, uint8_t Value)
{
    Mask.SetPixelFormat(pf8bit);
    Mask.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        std::fill_n(Mask.ScanLine(y), W, Value);
}

void Copy24(const TBitmap &Source, TBitmap &Dest)
{
    Dest.Assign(Source);
    if (!Dest.Empty() && Dest.PixelFormat() != pf24bit)
        Dest.SetPixelFormat(pf24bit);
}

// ---- portrait retouch ----

void GaussianBlurBitmap(TBitmap &Bitmap, double Radius)
{
    if (!(Radius > 0) || !Is24(Bitmap) || Bitmap.Height() <= 1)
        return;
    TPxGaussKernel Kernel;
    PxMakeGaussKernel(Kernel, Radius);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    std::vector<uint8_t> Line(size_t(std::max(W, H)) * 3), Out(Line.size());
    for (int y = 0; y < H; ++y) {
        uint8_t *Row = Bitmap.ScanLine(y);
        std::copy_n(Row, W * 3, Line.data());
        PxGaussBlurRow(Kernel, Line.data(), Row, W);
    }
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y)
            std::copy_n(Bitmap.ScanLine(y) + x * 3, 3, Line.data() + y * 3);
        PxGaussBlurRow(Kernel, Line.data(), Out.data(), H);
        for (int y = 0; y < H; ++y)
            std::copy_n(Out.data() + y * 3, 3, Bitmap.ScanLine(y) + x * 3);
    }
}

void SmoothSkinLayer(TBitmap &Bitmap, bool LightWhitening, int EdgeRadius, int Strength, int EdgeCeiling)
{
    if (!Is24(Bitmap))
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    TBitmap Blurred;
    Copy24(Bitmap, Blurred);
    // Edge map from the green channel.
    TBitmap Edges;
    MakeMask(Edges, W, H, 0);
    for (int y = 0; y < H; ++y) {
        const uint8_t *s = Bitmap.ScanLine(y);
        uint8_t *m = Edges.ScanLine(y);
        for (int x = 0; x < W; ++x)
            m[x] = s[x * 3 + 1];
    }
    BuildEdgeMap(Edges, uint8_t(EdgeRadius), uint8_t(EdgeCeiling));
    FastBlurGray(Edges, 1);
    for (int y = 0; y < H; ++y) {
        uint8_t *m = Edges.ScanLine(y);
        for (int x = 0; x < W; ++x)
            m[x] = uint8_t(std::max(0, m[x] - 20));
    }
    FastBlurGray(Edges, 2);
    if (int64_t(W) * H >= 3000000)
        FastBlurMasked(Blurred, Edges, Strength + 3);
    else
        GaussianBlurBitmap(Blurred, Strength + 3);
    for (int y = 0; y < H; ++y) {
        uint8_t *s = Bitmap.ScanLine(y);
        const uint8_t *b = Blurred.ScanLine(y), *m = Edges.ScanLine(y);
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                s[x * 3 + c] = uint8_t((m[x] * s[x * 3 + c] + (255 - m[x]) * b[x * 3 + c]) / 255);
    }
    if (LightWhitening) {
        TBitmap Soft;
        Copy24(Bitmap, Soft);
        FastBlur(Soft, 1);
        for (int y = 0; y < H; ++y) {
            uint8_t *s = Bitmap.ScanLine(y);
            const uint8_t *b = Soft.ScanLine(y);
            for (int i = 0; i < W * 3; ++i)
                s[i] = uint8_t((60 * BlendScreen(b[i], s[i]) + 195 * s[i]) / 255);
        }
    }
}

void TintLayer(const TBitmap &Source, TBitmap &Effect, TColor Color, int Strength, int Max)
{
    if (!Is24(Source) || Max <= 0)
        return;
    Copy24(Source, Effect);
    const int64_t e = int64_t(Strength) * 50000 / Max + 10000;
    const TColor Rgb = ColorToRGB(Color);
    const uint8_t Clr[3] = {uint8_t(Rgb >> 16), uint8_t(Rgb >> 8), uint8_t(Rgb)};  // B, G, R
    for (int y = 0; y < Source.Height(); ++y) {
        const uint8_t *s = Source.ScanLine(y);
        uint8_t *d = Effect.ScanLine(y);
        for (int x = 0; x < Source.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = s[x * 3 + c];
                d[x * 3 + c] = uint8_t((e * BlendSoftLight(uint8_t(v), Clr[c]) + v * (65536 - e)) >> 16);
            }
    }
}

void WhitenLayer(const TBitmap &Source, TBitmap &Effect, int Strength, int Max)
{
    if (!Is24(Source) || !Is24(Effect) || !SameSize(Source, Effect) || Max <= 0)
        return;
    FastBlur(Effect, Strength);
    const int a = Strength * 155 / Max;
    for (int y = 0; y < Source.Height(); ++y) {
        const uint8_t *s = Source.ScanLine(y);
        uint8_t *d = Effect.ScanLine(y);
        for (int i = 0; i < Source.Width() * 3; ++i) {
            const int c = BlendScreen(d[i], s[i]);
            d[i] = uint8_t(std::min(255, ((a + 30) * c + s[i] * (225 - a)) / 255));
        }
    }
}

void HueLayer(const TBitmap &Source, TBitmap &Effect, int Hue, int Strength, int Max)
{
    if (!Is24(Source) || !Is24(Effect) || !SameSize(Source, Effect) || Max <= 0)
        return;
    ShiftHue(Effect, Hue);
    const int64_t c = int64_t(Strength) * 50000 / Max + 15536;
    for (int y = 0; y < Source.Height(); ++y) {
        const uint8_t *s = Source.ScanLine(y);
        uint8_t *d = Effect.ScanLine(y);
        for (int i = 0; i < Source.Width() * 3; ++i)
            d[i] = uint8_t((s[i] * (65536 - c) + d[i] * c) >> 16);
    }
}

void PaintMaskDab(TBitmap &Work, const TBitmap &Base, const TBitmap &Effect, const TBitmap &Source, TBitmap &Mask,
                  const TBitmap &Stamp, int Left, int Top, bool Eraser)
{
    if (!Is24(Work) || !Is24(Stamp) || !Is8(Mask) || !SameSize(Work, Mask))
        return;
    if (Eraser ? !(Is24(Source) && SameSize(Work, Source))
               : !(Is24(Base) && Is24(Effect) && SameSize(Work, Base) && SameSize(Work, Effect)))
        return;
    const QRect R = ClipStamp(Left, Top, Stamp.Width(), Work.Width(), Work.Height());
    for (int y = R.top(); y <= R.bottom(); ++y) {
        const uint8_t *t = Stamp.ScanLine(y - Top);
        uint8_t *w = Work.ScanLine(y), *m = Mask.ScanLine(y);
        for (int x = R.left(); x <= R.right(); ++x) {
            const int tv = t[(x - Left) * 3 + 2];  // red
            uint8_t *wp = w + x * 3;
            if (Eraser) {
                const uint8_t *sp = Source.ScanLine(y) + x * 3;
                for (int c = 0; c < 3; ++c)
                    wp[c] = uint8_t(((255 - tv) * sp[c] + tv * wp[c]) / 255);
            } else {
                m[x] = uint8_t(std::min<int>(m[x], tv));
                const uint8_t *bp = Base.ScanLine(y) + x * 3, *ep = Effect.ScanLine(y) + x * 3;
                for (int c = 0; c < 3; ++c)
                    wp[c] = uint8_t((m[x] * bp[c] + (255 - m[x]) * ep[c]) / 255);
            }
        }
    }
}

void RemoveSpotAt(TBitmap &Work, TZyCEffect &Effect, int X, int Y, int D, int Strength)
{
    if (!Is24(Work))
        return;
    const int r = D / 2 - 1, e = D / 2 + 6;
    const QRect R(QPoint(std::max(X - e, 0), std::max(Y - e, 0)),
                  QPoint(std::min(X + e, Work.Width()) - 1, std::min(Y + e, Work.Height()) - 1));
    if (R.isEmpty())
        return;
    // The disc as a soft 8-bit mask (0 inside).
    TBitmap Disc;
    Disc.SetPixelFormat(pf24bit);
    Disc.SetSize(R.width(), R.height());
    TCanvas &C = Disc.Canvas();
    C.Brush.Color = clWhite;
    C.FillRect(QRect(0, 0, R.width(), R.height()));
    C.Brush.Color = clBlack;
    C.Pen.Color = clBlack;
    const int cx = X - R.left(), cy = Y - R.top();
    if (r > 0)
        C.Ellipse(cx - r, cy - r, cx + r, cy + r);
    TBitmap Mask;
    MakeMask(Mask, R.width(), R.height(), 255);
    for (int y = 0; y < R.height(); ++y) {
        const uint8_t *s = Disc.ScanLine(y);
        uint8_t *m = Mask.ScanLine(y);
        for (int x = 0; x < R.width(); ++x)
            m[x] = s[x * 3 + 2];
    }
    FastBlurGray(Mask, 3);
    // The rectangle of the work picture and its darkest and brightest means.
    TBitmap Copy;
    Copy.SetPixelFormat(pf24bit);
    Copy.SetSize(R.width(), R.height());
    int Least = 255, Greatest = 0;
    for (int y = 0; y < R.height(); ++y) {
        const uint8_t *w = Work.ScanLine(R.top() + y) + R.left() * 3;
        std::copy_n(w, R.width() * 3, Copy.ScanLine(y));
        for (int x = 0; x < R.width(); ++x) {
            const int Mean = (w[x * 3] + w[x * 3 + 1] + w[x * 3 + 2]) / 3;
            Least = std::min(Least, Mean);
            Greatest = std::max(Greatest, Mean);
        }
    }
    const int o = Least + ((Greatest - Least) * (Strength + 4)) / 16;
    Effect.SmoothSkin(Copy, 15, false, true, 255, o);
    for (int y = 0; y < R.height(); ++y) {
        uint8_t *w = Work.ScanLine(R.top() + y) + R.left() * 3;
        const uint8_t *s = Copy.ScanLine(y), *mk = Mask.ScanLine(y);
        for (int x = 0; x < R.width(); ++x) {
            int m = mk[x];
            if ((w[x * 3] + w[x * 3 + 1] + w[x * 3 + 2]) / 3 > o)
                m += (255 - m) / 2;
            for (int c = 0; c < 3; ++c)
                w[x * 3 + c] = uint8_t(((255 - m) * s[x * 3 + c] + m * w[x * 3 + c]) / 255);
        }
    }
}

bool RestoreLayerFits(const TBitmap &Layer, int W, int H)
{
    return !Layer.Empty() && Layer.Width() == W && Layer.Height() == H;
}

// ---- colour focus ----

void GreyBitmap(TBitmap &Bitmap)
{
    if (!Is24(Bitmap))
        return;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x, p += 3)
            p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
    }
}

void FocusBlur(TBitmap &Bitmap, int Strength)
{
    if (!Is24(Bitmap))
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    for (int i = 0; i < Strength; ++i) {
        const int a = Strength - i;
        for (int y = 0; y < H; ++y) {
            const uint8_t *Up = Bitmap.ScanLine(std::max(y - a, 0));
            const uint8_t *Dn = Bitmap.ScanLine(std::min(y + a, H - 1));
            uint8_t *Row = Bitmap.ScanLine(y);
            for (int x = 0; x < W; ++x) {
                const int l = std::max(x - a, 0) * 3, r = std::min(x + a, W - 1) * 3;
                for (int c = 0; c < 3; ++c)
                    Row[x * 3 + c] = uint8_t((Up[l + c] + Up[r + c] + Dn[l + c] + Dn[r + c]) >> 2);
            }
        }
    }
}

int MosaicCellSize(int W, int H, int Strength) { return std::max(std::min(W, H) * Strength / 100, 5); }

void BuildFocusLayer(const TBitmap &Source, TBitmap &Layer, int Type, int Strength)
{
    Copy24(Source, Layer);
    if (Type == 0 || Type == 2)
        GreyBitmap(Layer);
    if (Type == 1 || Type == 2)
        FocusBlur(Layer, Strength);
    if (Type == 3) {
        const int Cell = MosaicCellSize(Layer.Width(), Layer.Height(), Strength);
        Pixelate(Layer, Cell, Cell);
    }
}

void PaintFocusDab(TBitmap &Work, const TBitmap &Paint, TBitmap &Mask, const TBitmap &Stamp, int Left, int Top,
                   bool Eraser)
{
    if (!Is24(Work) || !Is24(Paint) || !Is24(Stamp) || !Is8(Mask) || !SameSize(Work, Paint) ||
        !SameSize(Work, Mask))
        return;
    const QRect R = ClipStamp(Left, Top, Stamp.Width(), Work.Width(), Work.Height());
    for (int y = R.top(); y <= R.bottom(); ++y) {
        const uint8_t *t = Stamp.ScanLine(y - Top), *p = Paint.ScanLine(y);
        uint8_t *w = Work.ScanLine(y), *m = Mask.ScanLine(y);
        for (int x = R.left(); x <= R.right(); ++x) {
            const int tv = t[(x - Left) * 3 + 2];
            for (int c = 0; c < 3; ++c)
                w[x * 3 + c] = uint8_t(((255 - tv) * p[x * 3 + c] + tv * w[x * 3 + c]) / 255);
            m[x] = Eraser ? uint8_t(255 - tv * (255 - m[x]) / 255) : uint8_t(m[x] * tv / 255);
        }
    }
}

void RepaintStrokes(TBitmap &Work, const TBitmap &Paint, const TBitmap &Mask)
{
    if (!Is24(Work) || !Is24(Paint) || !Is8(Mask) || !SameSize(Work, Paint) || !SameSize(Work, Mask))
        return;
    for (int y = 0; y < Work.Height(); ++y) {
        const uint8_t *p = Paint.ScanLine(y), *m = Mask.ScanLine(y);
        uint8_t *w = Work.ScanLine(y);
        for (int x = 0; x < Work.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                w[x * 3 + c] = uint8_t(((255 - m[x]) * p[x * 3 + c] + m[x] * w[x * 3 + c]) / 255);
    }
}

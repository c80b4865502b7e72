#include "processing/effects/uEffFilterDistort.h"

#include "platform/graphics/Canvas.h"
#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterRows.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Trunc toward zero of a value kept within +-1e9 first (NaN counts 0).
int TruncSafe(double V)
{
    if (!(V == V))
        return 0;
    return int(std::trunc(std::clamp(V, -1e9, 1e9)));
}
int RoundSafe(double V)
{
    if (!(V == V))
        return 0;
    return EffRound(std::clamp(V, -1e9, 1e9));
}

// V wrapped into 0..N-1: below 0 counts back from the far end.
int WrapIndex(int64_t V, int N)
{
    if (V < 0)
        return int(N - ((-V) % N) - 1);
    if (V >= N)
        return int(V % N);
    return int(V);
}

// Bilinear sample of the swirl, the fish-eye and the lens, in single
// precision, wrapping positions outside the picture.
void SampleWrapped(const TEffRows &S, float Sx, float Sy, uint8_t *Out)
{
    const int W = S.Width, H = S.Height;
    const int xi0 = TruncSafe(Sx), yi0 = TruncSafe(Sy);
    float wx[2], wy[2];
    if (Sx >= 0) {
        wx[1] = Sx - float(xi0);
        wx[0] = 1 - wx[1];
    } else {
        wx[0] = float(xi0) - Sx;
        wx[1] = 1 - wx[0];
    }
    if (Sy >= 0) {
        wy[1] = Sy - float(yi0);
        wy[0] = 1 - wy[1];
    } else {
        wy[0] = float(yi0) - Sy;
        wy[1] = 1 - wy[0];
    }
    const int xi = WrapIndex(xi0, W), yi = WrapIndex(yi0, H);
    int xs[2] = {xi, xi + 1}, ys[2] = {yi, yi + 1};
    if (xs[1] == W)
        xs[1] = 0;
    if (ys[1] == H)
        ys[1] = 0;
    for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                sum += wx[i] * wy[j] * S[ys[j]][xs[i] * 3 + c];
        Out[c] = ClampToByte(int(std::lrintf(sum)));
    }
}

// Every pixel takes the wrapped sample at Map(x, y); the source is a copy.
template <class F>
void RemapWrapped(TBitmap &Bitmap, F Map, const std::function<void(int)> &OnDone = {})
{
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
    EffForRows(
        d.Width, d.Height,
        [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                uint8_t *p = d[y];
                for (int x = 0; x < d.Width; ++x, p += 3) {
                    float sx, sy;
                    Map(x, y, sx, sy);
                    SampleWrapped(s, sx, sy, p);
                }
            }
        },
        OnDone);
}

double PolarAngle(double X, double Y)
{
    if (X == 0)
        return Y > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    double a = std::atan(Y / X);
    if (X < 0)
        a += std::numbers::pi;
    return a;
}

// Radial remap about (Cx, Cy): Dist(r) is the source distance for r > 0.
template <class F>
void RemapRadial(TBitmap &Bitmap, double Cx, double Cy, double R, F Dist, const std::function<void(int)> &OnDone = {})
{
    RemapWrapped(
        Bitmap,
        [&](int x, int y, float &sx, float &sy) {
            const double dx = x - Cx, dy = y - Cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r == 0 || r == R) {
                sx = float(Cx);
                sy = float(Cy);
                return;
            }
            const double D = Dist(r);
            sx = float(Cx + dx * D / r);
            sy = float(Cy + dy * D / r);
        },
        OnDone);
}

// A W x H region of Source at (Sx, Sy) into Dest at (Dx, Dy); both 24-bit,
// the region inside both.
void CopyRegion(TBitmap &Source, int Sx, int Sy, int W, int H, TBitmap &Dest, int Dx, int Dy)
{
    for (int y = 0; y < H; ++y)
        std::copy_n(Source.ScanLine(Sy + y) + Sx * 3, W * 3, Dest.ScanLine(Dy + y) + Dx * 3);
}

void SizeBitmap24(TBitmap &B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
}

// The ripple mirror: rows 0..H-m-1 written bottom up to n + o(x).
template <class Next>
void MirrorRipple(TBitmap &Bitmap, int Amount, Next NextOffset)
{
    if (Bitmap.Width() == 0)
        return;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (H < 2 || Amount < 0)
        return;
    for (int k = 0; k <= H - Amount - 1; ++k) {
        const int n = H - Amount - 1 - k;
        int o = 0;
        bool rising = true;
        for (int x = 0; x < W; ++x) {
            EffCopyPixel(Bitmap.ScanLine(n + o) + x * 3, Bitmap.ScanLine(k) + x * 3);
            o = NextOffset(o, rising);
        }
    }
}

bool SphereMap(TBitmap &Bitmap, int X, int Y, double &SourceX, double &SourceY, double Param)
{
    const double cx = Bitmap.Width() / 2.0, cy = Bitmap.Height() / 2.0;
    const double r0 = std::min(cx, cy), n = Param;
    const double dx = X - cx, dy = cy - Y;
    if (!(cy * cy - cy * cy * dx * dx / (cx * cx) > dy * dy))
        return false;
    const double z = std::sqrt((1 - dx * dx / (cx * cx) - dy * dy / (cy * cy)) * r0 * r0);
    const double ax = std::asin(dx / std::sqrt(dx * dx + z * z));
    const double tx = std::tan(ax - std::asin(std::sin(ax) / n));
    const double ay = std::asin(dy / std::sqrt(dy * dy + z * z));
    const double ty = std::tan(ay - std::asin(std::sin(ay) / n));
    SourceX = cx + (dx - z * tx);
    SourceY = cy - (dy - z * ty);
    return true;
}

} // namespace

void ApplySwirl(TBitmap &Bitmap, int Strength)
{
    if (Strength == 0 || !EffIs24(Bitmap))
        return;
    try {
        const double cx = (Bitmap.Width() - 1) / 2.0, cy = (Bitmap.Height() - 1) / 2.0;
        const double s = Strength;
        RemapWrapped(Bitmap, [&](int x, int y, float &sx, float &sy) {
            const double dx = x - cx, dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r == 0) {
                sx = float(cx);
                sy = float(cy);
                return;
            }
            const double phi = PolarAngle(dx, dy) - r / s + std::numbers::pi / 2;
            sx = float(cx + r * std::cos(phi));
            sy = float(cy + r * std::sin(phi));
        });
    } catch (...) {
        // guarded
    }
}

void ApplyFishEye(TBitmap &Bitmap, double Factor)
{
    if (!std::isfinite(Factor) || Bitmap.Empty())
        return;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const double R = Factor * std::min(W, H);
    RemapRadial(Bitmap, W / 2.0, H / 2.0, R, [R](double r) { return R * r / (2 * (R - r)); });
}

void ApplyLensBulge(TBitmap &Bitmap, TEffectProgress *Bar, double Factor)
{
    if (!std::isfinite(Factor) || !EffIs24(Bitmap))
        return;
    try {
        const int W = Bitmap.Width(), H = Bitmap.Height();
        const double R = Factor * W;
        TEffRowProgress progress(Bar, TEffRowProgress::ByStep, H);
        RemapRadial(
            Bitmap, W / 2.0, H / 2.0, R, [R](double r) { return (1 / (1 - r / R) - 1) * R / 2; },
            progress.Callback());
    } catch (...) {
        // guarded
    }
}

void ApplyWave(TBitmap &Bitmap, TEffectProgress *Bar, double PeriodX, double PeriodY, double Amplitude)
{
    try {
        if (Bar) {
            Bar->SetMax(Bitmap.Width());
            Bar->SetPosition(0);
            Bar->SetStep(1);
        }
        if (PeriodX == 0 || PeriodY == 0 || !std::isfinite(PeriodX) || !std::isfinite(PeriodY) ||
            !std::isfinite(Amplitude) || !EffIs24(Bitmap))
            return;
        const int W = Bitmap.Width(), H = Bitmap.Height();
        TBitmap copy;
        CopyBitmap24(Bitmap, copy);
        const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
        std::vector<int> q(static_cast<size_t>(H));
        for (int k = 0; k < H; ++k)
            q[size_t(k)] = RoundSafe(Amplitude * std::sin(k / PeriodY));
        for (int x = 0; x < W; ++x) {
            int e = WrapIndex(RoundSafe(Amplitude * std::sin(x / PeriodX)), H);
            for (int k = 0; k < H; ++k) {
                const int f = WrapIndex(int64_t(x) + q[size_t(k)], W);
                EffCopyPixel(d[k] + x * 3, s[e] + f * 3);
                if (++e == H)
                    e = 0;
            }
            if (Bar)
                Bar->StepIt();
        }
    } catch (...) {
        // guarded
    }
}

void ApplyFrostedGlass(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    if (Amount < 0 || !EffIs24(Bitmap) || Bitmap.Height() < 2)
        return;
    try {
        const int W = Bitmap.Width(), H = Bitmap.Height();
        const int d = Amount > 0 ? int(std::max<int64_t>(int64_t(Amount) * (W + H) / 400, 1)) : 0;
        TBitmap copy;
        CopyBitmap24(Bitmap, copy);
        const TEffRows s = EffRows(copy), t = EffRows(Bitmap);
        TEffRowProgress progress(Bar, TEffRowProgress::ByStep, H);
        // One generator, one order: the rows run on this thread.
        for (int y = 0; y < H; ++y) {
            uint8_t *p = t[y];
            for (int x = 0; x < W; ++x, p += 3) {
                const int b = Random(d);
                const int sy = ClampValue(int(int64_t(y) + b - Random(2 * b)), 0, H - 1);
                const int sx = ClampValue(int(int64_t(x) + b - Random(2 * b)), 0, W - 1);
                EffCopyPixel(p, s[sy] + sx * 3);
            }
            progress.Done(y + 1);
        }
    } catch (...) {
        // guarded
    }
}

void ApplyElevationMap(TBitmap &Bitmap, int Amount)
{
    if (Bitmap.Empty() || Bitmap.Height() < 2)
        return;
    try {
        const int W = Bitmap.Width(), H = Bitmap.Height();
        const int64_t k = int64_t(std::trunc(H / 200.0 * (double(Amount) * 65536.0) / 765.0));
        TBitmap copy;
        CopyBitmap24(Bitmap, copy);
        Bitmap.SetPixelFormat(pf24bit);
        const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
        for (int y = 0; y < H; ++y) {
            const uint8_t *p = s[y];
            for (int x = 0; x < W; ++x, p += 3) {
                const int64_t t = y - ((k * (p[0] + p[1] + p[2])) >> 16);
                if (t >= 0 && t < H)
                    EffCopyPixel(d[int(t)] + x * 3, p);
            }
        }
    } catch (...) {
        // guarded
    }
}

bool JitterRowsHorizontally(TBitmap &Bitmap, int Shift)
{
    if (Shift < 1)
        return false;
    if (Bitmap.Empty())
        return true;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    for (int y = 0; y < H; ++y) {
        uint8_t *row = Bitmap.ScanLine(y);
        if (y % 2 == 1) {
            for (int x = W - 1; x >= Shift; --x)
                EffCopyPixel(row + x * 3, row + (x - Shift) * 3);
        } else {
            for (int x = Shift; x < W; ++x)
                EffCopyPixel(row + (x - Shift) * 3, row + x * 3);
        }
    }
    return true;
}

bool JitterColumnsVertically(TBitmap &Bitmap, int Shift)
{
    if (Shift < 1)
        return false;
    if (Bitmap.Empty())
        return true;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    for (int r = Shift; r < H; ++r)
        for (int x = 0; x < W; x += 2)
            EffCopyPixel(Bitmap.ScanLine(r - Shift) + x * 3, Bitmap.ScanLine(r) + x * 3);
    for (int r = H - Shift - 1; r >= 0; --r)
        for (int x = 1; x < W; x += 2)
            EffCopyPixel(Bitmap.ScanLine(r + Shift) + x * 3, Bitmap.ScanLine(r) + x * 3);
    return true;
}

void Pixelate(TBitmap &Bitmap, int CellWidth, int CellHeight, TEffectProgress *Bar)
{
    if (CellWidth < 1 || CellHeight < 1 || !EffIs24(Bitmap) || Bitmap.Height() < 2)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const TEffRows rows = EffRows(Bitmap);
    for (int64_t d = 0; d < H; d += CellHeight) {
        const int sy = int(std::min<int64_t>(d + CellHeight / 2 + (CellHeight & 1), H - 1));
        const int end = int(std::min<int64_t>(d + CellHeight, H));
        for (int64_t f = 0; f < W; f += CellWidth) {
            const int sx = int(std::min<int64_t>(f + CellWidth / 2 + (CellWidth & 1), W - 1));
            const int right = int(std::min<int64_t>(f + CellWidth, W));
            uint8_t sample[3];
            EffCopyPixel(sample, rows[sy] + sx * 3);
            for (int y = int(d); y < end; ++y)
                for (int x = int(f); x < right; ++x)
                    EffCopyPixel(rows[y] + x * 3, sample);
        }
        if (Bar)
            Bar->StepIt();
    }
}

void MirrorAboutColumn(TBitmap &Bitmap, int Column)
{
    if (Bitmap.Empty())
        return;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (Column < 0 || Column >= W)
        return;
    const int p = W % 2 == 0 ? 1 : 0;
    const int from = Column < W / 2 ? 0 : Column, to = Column < W / 2 ? Column : W - 1;
    for (int y = 0; y < H; ++y) {
        uint8_t *row = Bitmap.ScanLine(y);
        for (int a = from; a <= to; ++a) {
            const int s = 2 * Column - a - p;
            if (s >= 0 && s < W)
                EffCopyPixel(row + a * 3, row + s * 3);
        }
    }
}

void MirrorAboutRow(TBitmap &Bitmap, int Row)
{
    if (Bitmap.Empty())
        return;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (Row < 0 || Row >= H)
        return;
    const int p = H % 2 == 0 ? 1 : 0;
    const int from = Row < H / 2 ? 0 : Row, to = Row < H / 2 ? Row : H - 1;
    for (int a = from; a <= to; ++a) {
        const int s = 2 * Row - a - p;
        if (s >= 0 && s < H && s != a)
            std::copy_n(Bitmap.ScanLine(s), W * 3, Bitmap.ScanLine(a));
    }
}

void MirrorWithSawtooth(TBitmap &Bitmap, int Amount)
{
    MirrorRipple(Bitmap, Amount, [Amount](int o, bool &) {
        const uint8_t next = uint8_t(o + 1); // an 8-bit counter
        return next > Amount ? 0 : int(next);
    });
}

void MirrorWithTriangle(TBitmap &Bitmap, int Amount)
{
    MirrorRipple(Bitmap, Amount, [Amount](int o, bool &Rising) {
        if (Amount == 0)
            return 0;
        if (Rising && o >= Amount)
            Rising = false;
        else if (!Rising && o <= 0)
            Rising = true;
        return Rising ? o + 1 : o - 1;
    });
}

void ApplyMirrorRipple(TBitmap &Bitmap, int Type, int Orientation, int CentreX, int CentreY, int AmountPct)
{
    if (Bitmap.Empty())
        return;
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (CentreX == -1 || CentreY == -1) {
        CentreX = W / 2;
        CentreY = H / 2;
    }
    if (CentreX < 0 || CentreX >= W || CentreY < 0 || CentreY >= H || AmountPct < 0)
        return;
    const int f = int(int64_t(AmountPct) * (Orientation == 1 ? H / 2 : W / 2) / 100);
    if (Type == 0 || f == 0) {
        if (Orientation == 1)
            MirrorAboutRow(Bitmap, CentreY);
        else
            MirrorAboutColumn(Bitmap, CentreX);
        return;
    }
    auto ripple = [&](TBitmap &B) {
        if (Type == 1)
            MirrorWithSawtooth(B, f);
        else
            MirrorWithTriangle(B, f);
    };
    if ((Orientation == 0 && CentreX == W / 2) || (Orientation == 1 && CentreY == H / 2)) {
        if (Orientation == 0) {
            RotateBitmapRight90(Bitmap);
            ripple(Bitmap);
            RotateBitmapLeft90(Bitmap);
        } else
            ripple(Bitmap);
        return;
    }
    TBitmap strip;
    if (Orientation == 1) {
        const int g = std::min(CentreY, H - CentreY - 1);
        const bool flag = CentreY <= H / 2;
        const int top = flag ? 0 : 2 * CentreY - H + 1;
        SizeBitmap24(strip, W, 2 * g + 1);
        CopyRegion(Bitmap, 0, top, W, 2 * g + 1, strip, 0, 0);
        if (flag)
            FlipBitmapVertical(strip);
        ripple(strip);
        if (flag)
            FlipBitmapVertical(strip);
        CopyRegion(strip, 0, 0, W, 2 * g + 1, Bitmap, 0, top);
    } else {
        const int g = std::min(CentreX, W - CentreX - 1);
        const bool flag = CentreX <= W / 2;
        const int left = flag ? 0 : 2 * CentreX - W + 1;
        SizeBitmap24(strip, 2 * g + 1, H);
        CopyRegion(Bitmap, left, 0, 2 * g + 1, H, strip, 0, 0);
        if (flag)
            RotateBitmapLeft90(strip);
        else
            RotateBitmapRight90(strip);
        ripple(strip);
        if (flag)
            RotateBitmapRight90(strip);
        else
            RotateBitmapLeft90(strip);
        CopyRegion(strip, 0, 0, 2 * g + 1, H, Bitmap, left, 0);
    }
}

void ApplyRippleInEllipse(TBitmap &Bitmap, int CentreX, int CentreY, int WidthPct, int HeightPct, int Strength,
                          bool Percent)
{
    if (!EffIs24(Bitmap) || WidthPct < 0 || WidthPct > 100 || HeightPct < 0 || HeightPct > 100)
        return;
    try {
        const int W = Bitmap.Width(), H = Bitmap.Height();
        if (CentreX < 0) {
            CentreX = (W - 1) / 2;
            CentreY = (H - 1) / 2;
        } else if (Percent) {
            if (CentreX > 100 || CentreY < 0 || CentreY > 100)
                return;
            CentreX = CentreX * (W - 1) / 100;
            CentreY = CentreY * (H - 1) / 100;
        }
        if (CentreX >= W || CentreY < 0 || CentreY >= H)
            return;
        const TImageCommandFunc command = EffectImageCommand.load();
        if (!command)
            return;
        auto side = [](int Pct, int Centre, int Size) {
            const int g = std::min(Centre, Size - Centre - 1);
            int s = Pct * (2 * g - 7) / 100 + 8;
            return s % 2 == 0 ? s + 1 : s;
        };
        const int w = side(WidthPct, CentreX, W), h = side(HeightPct, CentreY, H);
        const int left = CentreX - w / 2, top = CentreY - h / 2;
        // The region, with the parts outside the picture left black.
        TBitmap region;
        SizeBitmap24(region, w, h);
        const int x0 = std::max(left, 0), y0 = std::max(top, 0);
        const int x1 = std::min(left + w, W), y1 = std::min(top + h, H);
        CopyRegion(Bitmap, x0, y0, x1 - x0, y1 - y0, region, x0 - left, y0 - top);
        const int k = std::max(int(int64_t(Strength) * 30 / 100), 2);
        const QByteArray text = QByteArray("14,") + QByteArray::number(2 * k) + ',' + QByteArray::number(k) + ",0,0";
        command(&region, text.constData());
        if (!EffIs24(region) || region.Width() != w || region.Height() != h)
            return;
        // Soft elliptic mask, drawn small, blurred and stretched.
        TBitmap mask;
        const int mw = h < w ? 40 * w / h : 40, mh = h < w ? 40 : 40 * h / w;
        SizeBitmap24(mask, mw, mh);
        TCanvas &canvas = mask.Canvas();
        canvas.Brush.Color = clBlack;
        canvas.FillRect(QRect(0, 0, mw, mh));
        canvas.Brush.Color = clWhite;
        canvas.Pen.Color = clWhite;
        canvas.Ellipse(4, 4, mw - 5, mh - 5);
        FastBlur(mask, 1);
        ResizeBitmap(mask, w, h);
        if (!EffIs24(mask) || mask.Width() != w || mask.Height() != h)
            return;
        for (int y = y0; y < y1; ++y) {
            uint8_t *p = Bitmap.ScanLine(y) + x0 * 3;
            const uint8_t *r = region.ScanLine(y - top) + (x0 - left) * 3;
            const uint8_t *m = mask.ScanLine(y - top) + (x0 - left) * 3;
            for (int x = x0; x < x1; ++x, p += 3, r += 3, m += 3) {
                const int a = m[2];
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((a * r[c] + (256 - a) * p[c]) >> 8);
            }
        }
    } catch (...) {
        // guarded
    }
}

void DisplaceBitmap(TBitmap &Bitmap, double Param, TBitmapMapFunc MapFunc)
{
    if (!MapFunc || !EffIs24(Bitmap) || Bitmap.Height() <= 1)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    const TEffRows s = EffRows(copy), d = EffRows(Bitmap);
    for (int y = 0; y < H; ++y) {
        uint8_t *p = d[y];
        for (int x = 0; x < W; ++x, p += 3) {
            double sx = x, sy = y;
            if (!MapFunc(Bitmap, x, y, sx, sy, Param) || !std::isfinite(sx) || !std::isfinite(sy))
                continue;
            const int x0 = ClampValue(TruncSafe(sx), 0, W - 1), x1 = ClampValue(x0 + 1, 0, W - 1);
            const int y0 = ClampValue(TruncSafe(sy), 0, H - 1), y1 = ClampValue(y0 + 1, 0, H - 1);
            const double fx = sx - x0, fy = sy - y0;
            for (int c = 0; c < 3; ++c) {
                const double top = s[y0][x0 * 3 + c] + (s[y0][x1 * 3 + c] - s[y0][x0 * 3 + c]) * fx;
                const double bottom = s[y1][x0 * 3 + c] + (s[y1][x1 * 3 + c] - s[y1][x0 * 3 + c]) * fx;
                p[c] = uint8_t(ClampValue(RoundSafe(top + (bottom - top) * fy), 0, 255));
            }
        }
    }
}

void ApplyGlassSphere(TBitmap &Bitmap, int CentreX, int CentreY, double Refraction)
{
    (void)CentreX;
    (void)CentreY;
    if (!std::isfinite(Refraction) || Refraction == 0)
        return;
    DisplaceBitmap(Bitmap, Refraction, SphereMap);
}

#include "processing/effects/uEffFilter.h"

#include "core/MyZyImage.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/effects/uEffFilterRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

std::atomic<TImageCommandFunc> EffectImageCommand{nullptr};

// ---- progress -----------------------------------------------------------------

void TEffectProgress::SetMax(int Value)
{
    FMax = Value;
    FPosition = std::clamp(FPosition, 0, std::max(FMax, 0));
    Changed();
}

void TEffectProgress::SetPosition(int Value)
{
    FPosition = std::clamp(Value, 0, std::max(FMax, 0));
    Changed();
}

void TEffectProgress::SetStep(int Value)
{
    FStep = Value;
    Changed();
}

void TEffectProgress::StepIt()
{
    SetPosition(FPosition + FStep);
}

void TEffectProgress::Changed()
{
    if (OnChange)
        OnChange(*this);
}

// ---- triples, copies and resizes ------------------------------------------------

void MakeRGBTriple(TRGBTriple &Triple, uint8_t R, uint8_t G, uint8_t B)
{
    Triple.b = B;
    Triple.g = G;
    Triple.r = R;
}

void CopyBitmap24(TBitmap &Source, TBitmap &Dest)
{
    Source.SetPixelFormat(pf24bit);
    if (&Source == &Dest)
        return;
    if (Dest.PixelFormat() != pf24bit) {
        Dest.SetSize(0, 0);  // nothing worth converting
        Dest.SetPixelFormat(pf24bit);
    }
    const int w = Source.Width(), h = Source.Height();
    Dest.SetSize(w, h);
    if (w == 0 || h == 0)
        return;
    const TEffRows s = EffRows(Source), d = EffRows(Dest);
    const size_t bytes = size_t(w) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(d[y], s[y], bytes);
}

void ResizeBitmap(TBitmap &Bitmap, int Width, int Height)
{
    if (Bitmap.Width() == Width && Bitmap.Height() == Height)
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    SmoothResize(Bitmap, copy, Width, Height, 0);
}

void ResizeBitmapTo(TBitmap &Source, TBitmap &Dest, int Width, int Height)
{
    if (Source.Width() == Width && Source.Height() == Height)
        CopyBitmap24(Source, Dest);
    else
        SmoothResize(Dest, Source, Width, Height, 0);
}

// ---- size fitting ---------------------------------------------------------------

bool FitSizeToBox(int W, int H, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    if (H == 0) {
        Width = 0;
        Height = 0;
        return false;
    }
    // A zero box height gives an infinite (or undefined) ratio; either way the
    // comparison below stays defined and the result is an empty size.
    const double boxRatio = double(BoxWidth) / double(BoxHeight);
    const double ratio = double(W) / double(H);
    if (boxRatio >= ratio) {
        if (BoxHeight < H) {
            Height = BoxHeight;
            Width = EffRound(double(BoxHeight) * W / H);
        } else {
            Width = W;
            Height = H;
        }
    } else {
        if (BoxWidth < W) {
            Width = BoxWidth;
            Height = W == 0 ? 0 : EffRound(double(BoxWidth) * H / W);
        } else {
            Width = W;
            Height = H;
        }
    }
    return true;
}

namespace {

bool ScaleSizeToBox(int W, int H, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    if (H == 0)
        return false;
    const double boxRatio = double(BoxWidth) / double(BoxHeight);
    const double ratio = double(W) / double(H);
    if (boxRatio >= ratio) {
        if (W == 0)
            return false;  // the covering height would be infinite
        Width = BoxWidth;
        Height = EffRound(double(BoxWidth) * H / W);
    } else {
        Height = BoxHeight;
        Width = EffRound(double(BoxHeight) * W / H);
    }
    return true;
}

} // namespace

bool FitGraphicSize(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitSizeToBox(Graphic.Width(), Graphic.Height(), BoxWidth, BoxHeight, Width, Height);
}

bool FitPictureToBox(const TPicture &Picture, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitSizeToBox(Picture.Width(), Picture.Height(), BoxWidth, BoxHeight, Width, Height);
}

bool ScaleGraphicToBox(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return ScaleSizeToBox(Graphic.Width(), Graphic.Height(), BoxWidth, BoxHeight, Width, Height);
}

// ---- angles ---------------------------------------------------------------------

double LevelLineAngle(const QPoint &P1, const QPoint &P2)
{
    double a;
    if (P1.x() != P2.x())
        a = std::atan(double(P2.y() - P1.y()) / double(P2.x() - P1.x())) * 180.0 / std::numbers::pi;
    else
        a = P1.y() == P2.y() ? 0.0 : 90.0;
    if (a >= -45.0 && a <= 45.0)
        return -a;
    if (a > 45.0)
        return 90.0 - a;
    return -(a + 90.0);
}

// ---- free rotation --------------------------------------------------------------

void RotateBitmap(TBitmap &Bitmap, TColor Background, double Angle)
{
    while (Angle > 180.0)
        Angle -= 360.0;
    while (Angle < -180.0)
        Angle += 360.0;
    const double t = -Angle * std::numbers::pi / 180.0;
    const int64_t S = EffRound64(std::sin(t) * 65536.0);
    const int64_t C = EffRound64(std::cos(t) * 65536.0);

    Bitmap.SetPixelFormat(pf32bit);
    TBitmap copy;
    copy.Assign(Bitmap);
    const int w = copy.Width(), h = copy.Height();
    const int64_t aC = C < 0 ? -C : C, aS = S < 0 ? -S : S;
    const int nw = int((w * aC + h * aS) >> 16);
    const int nh = int((w * aS + h * aC) >> 16);
    int dx = nw >> 1, dy = nh >> 1;
    if ((Angle == 0.0 || Angle == -90.0) && nw % 2 == 0)
        --dx;
    if ((Angle == 0.0 || Angle == 90.0) && nh % 2 == 0)
        --dy;

    Bitmap.SetSize(nw, nh);
    if (nw > 0 && nh > 0) {
        const TColor bg = ColorToRGB(Background);
        const uint8_t fill[4] = {uint8_t(GetBValue(bg)), uint8_t(GetGValue(bg)), uint8_t(GetRValue(bg)), 0};
        const TEffRows d = EffRows(Bitmap);
        const bool hasSource = w > 0 && h > 0;
        const TEffRows s = hasSource ? EffRows(copy) : TEffRows();
        const int hw = w / 2, hh = h / 2;
        EffForRows(nw, nh, [&](int Begin, int End) {
            for (int r = Begin; r < End; ++r) {
                uint8_t *row = d[r];
                const int64_t yo = dy - r;
                for (int c = 0; c < nw; ++c) {
                    uint8_t *px = row + 4 * c;
                    const int64_t xo = dx - (nw - 1 - c);
                    if (hasSource) {
                        // Source rows are counted from the bottom row upwards.
                        const int64_t sx = hw + ((C * xo - S * yo) >> 16);
                        const int64_t sr = hh + ((C * yo + S * xo) >> 16);
                        if (sx >= 0 && sx < w && sr >= 0 && sr < h) {
                            std::memcpy(px, s[int(h - 1 - sr)] + 4 * sx, 4);
                            continue;
                        }
                    }
                    std::memcpy(px, fill, 4);
                }
            }
        });
    }
    Bitmap.SetPixelFormat(pf24bit);
}

// ---- quarter turns and flips ----------------------------------------------------

namespace {

// Dest row a, column b takes Source row SourceRow(a, b), column SourceCol(a, b);
// done in tiles so both sides stay in the cache.
template <class F>
void QuarterTurn(TBitmap &Bitmap, F SourceOf)
{
    Bitmap.SetPixelFormat(pf24bit);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    TBitmap dest;
    dest.SetPixelFormat(pf24bit);
    dest.SetSize(h, w);
    if (w > 0 && h > 0) {
        const TEffRows s = EffRows(Bitmap), d = EffRows(dest);
        constexpr int Tile = 64;
        EffForRows(h, w, [&](int Begin, int End) {
            for (int a0 = Begin; a0 < End; a0 += Tile) {
                const int a1 = std::min(End, a0 + Tile);
                for (int b0 = 0; b0 < h; b0 += Tile) {
                    const int b1 = std::min(h, b0 + Tile);
                    for (int a = a0; a < a1; ++a) {
                        uint8_t *dp = d[a] + 3 * b0;
                        for (int b = b0; b < b1; ++b, dp += 3) {
                            const auto [row, col] = SourceOf(a, b);
                            const uint8_t *sp = s[row] + 3 * col;
                            dp[0] = sp[0];
                            dp[1] = sp[1];
                            dp[2] = sp[2];
                        }
                    }
                }
            }
        });
    }
    Bitmap.Assign(dest);
}

} // namespace

void RotateBitmapLeft90(TBitmap &Bitmap)
{
    try {
        const int w = Bitmap.Width();
        QuarterTurn(Bitmap, [w](int a, int b) { return std::pair<int, int>(b, w - 1 - a); });
    } catch (...) {
        // guarded: the picture stays as it was
    }
}

void RotateBitmapRight90(TBitmap &Bitmap)
{
    try {
        const int h = Bitmap.Height();
        QuarterTurn(Bitmap, [h](int a, int b) { return std::pair<int, int>(h - 1 - b, a); });
    } catch (...) {
        // guarded: the picture stays as it was
    }
}

void FlipBitmapVertical(TBitmap &Bitmap)
{
    Bitmap.SetPixelFormat(pf24bit);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (w == 0 || h == 0)
        return;
    const TEffRows rows = EffRows(Bitmap);
    const size_t bytes = size_t(w) * 3;
    for (int r = 0; r <= (h - 1) / 2; ++r)
        std::swap_ranges(rows[r], rows[r] + bytes, rows[h - 1 - r]);
}

void FlipBitmapHorizontal(TBitmap &Bitmap)
{
    Bitmap.SetPixelFormat(pf24bit);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (w == 0 || h == 0)
        return;
    const TEffRows rows = EffRows(Bitmap);
    EffForRows(w, h, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *p = rows[y];
            for (int c = 0; c <= (w - 1) / 2; ++c)
                std::swap_ranges(p + 3 * c, p + 3 * c + 3, p + 3 * (w - 1 - c));
        }
    });
}

// ---- aspect ratio ---------------------------------------------------------------

namespace {

// Pictures the aspect routines may build (the pixel library's limit).
bool SizeAllowed(int64_t W, int64_t H)
{
    return W > 0 && H > 0 && W <= INT32_MAX && H <= INT32_MAX && W * H <= PxMaxPixelCount;
}

} // namespace

bool CropToAspectRatio(TBitmap &Graphic, int RatioWidth, int RatioHeight, bool AllowSwap)
{
    try {
        const int w = Graphic.Width(), h = Graphic.Height();
        if (RatioWidth <= 0 || RatioHeight <= 0 || w <= 0 || h <= 0)
            return false;
        if (AllowSwap && ((RatioHeight < RatioWidth) != (h < w)))
            std::swap(RatioWidth, RatioHeight);
        int nw, nh;
        if (double(RatioHeight) / RatioWidth >= double(h) / w) {
            nw = EffRound(double(h) * RatioWidth / RatioHeight);
            nh = h;
        } else {
            nh = EffRound(double(w) * RatioHeight / RatioWidth);
            nw = w;
        }
        const int ox = (w - nw) / 2, oy = (h - nh) / 2;
        if (ox < 1 && oy < 1)
            return false;
        if (!SizeAllowed(nw, nh))
            return false;
        TBitmap part;
        ZyCopyBitmapRect(Graphic, QRect(ox, oy, nw, nh), part);
        Graphic.Assign(part);
        return true;
    } catch (...) {
        return false;
    }
}

bool ExtendToAspectRatio(TBitmap &Bitmap, int RatioWidth, int RatioHeight)
{
    try {
        const int w = Bitmap.Width(), h = Bitmap.Height();
        if (RatioWidth <= 0 || RatioHeight <= 0 || w <= 0 || h <= 0)
            return false;
        if ((RatioHeight < RatioWidth) != (h < w))
            std::swap(RatioWidth, RatioHeight);
        int64_t nw, nh;
        if (double(RatioHeight) / RatioWidth >= double(h) / w) {
            nh = EffRound64(double(w) * RatioHeight / RatioWidth);
            nw = w;
        } else {
            nw = EffRound64(double(h) * RatioWidth / RatioHeight);
            nh = h;
        }
        const int64_t ox = (nw - w) / 2, oy = (nh - h) / 2;
        if (ox < 1 && oy < 1)
            return false;
        if (!SizeAllowed(nw, nh))
            return false;

        TBitmap dest;
        const TPixelFormat format = Bitmap.PixelFormat();
        if (format == pf24bit || format == pf32bit) {
            const int bpp = format == pf24bit ? 3 : 4;
            dest.SetPixelFormat(format);
            dest.SetAlphaFormat(Bitmap.AlphaFormat());
            dest.SetSize(int(nw), int(nh));
            const TEffRows d = EffRows(dest), s = EffRows(Bitmap);
            for (int y = 0; y < int(nh); ++y)
                std::memset(d[y], 0xFF, size_t(nw) * size_t(bpp));
            for (int y = 0; y < h; ++y)
                std::memcpy(d[int(oy) + y] + ox * bpp, s[y], size_t(w) * size_t(bpp));
        } else {
            // Rare formats go through the canvas: white fill, then the picture.
            dest.SetPixelFormat(format);
            dest.SetPalette(Bitmap.Palette());
            dest.SetSize(int(nw), int(nh));
            TCanvas &canvas = dest.Canvas();
            canvas.Brush.Color = clWhite;
            canvas.Brush.Style = bsSolid;
            canvas.FillRect(QRect(0, 0, int(nw), int(nh)));
            canvas.Draw(int(ox), int(oy), Bitmap);
            canvas.FreeContext();
        }
        Bitmap.Assign(dest);
        return true;
    } catch (...) {
        return false;
    }
}

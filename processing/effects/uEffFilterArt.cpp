#include "processing/effects/uEffFilterArt.h"

#include "core/BlendModes.h"
#include "core/MyZyImage.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffFilterRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void NewBitmap24(TBitmap &B, int W, int H, TColor Fill = clBlack)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    const TPxRGB c{uint8_t(GetBValue(Fill)), uint8_t(GetGValue(Fill)), uint8_t(GetRValue(Fill))};
    for (int y = 0; y < H; ++y) {
        uint8_t *p = B.ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3) {
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
}

// Each channel of the picture becomes F(own, layer's) where the layer has the
// picture's size and format.
template <class F> void BlendLayer(TBitmap &Bitmap, TBitmap &Layer, F Blend)
{
    const TEffRows l = EffRows(Layer);
    const TEffRows d = EffRows(Bitmap);
    EffForRows(d.Width, d.Height, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *p = d[y];
            const uint8_t *q = l[y];
            for (int i = 0; i < d.Width * 3; ++i)
                p[i] = Blend(p[i], q[i]);
        }
    });
}

bool SameSize24(TBitmap &A, TBitmap &B)
{
    return EffIs24(A) && EffIs24(B) && A.Width() == B.Width() && A.Height() == B.Height();
}

// Nearest-pixel stretch of Source's [L, R) x [T, B) onto Dest's rectangle,
// both clipped to their bitmaps.
void StretchRect(TBitmap &Source, int SL, int ST, int SR, int SB, TBitmap &Dest, int DL, int DT, int DR, int DB)
{
    if (SR <= SL || SB <= ST || DR <= DL || DB <= DT)
        return;
    for (int y = std::max(DT, 0); y < std::min(DB, Dest.Height()); ++y) {
        const int sy = ST + int(int64_t(y - DT) * (SB - ST) / (DB - DT));
        if (sy < 0 || sy >= Source.Height())
            continue;
        const uint8_t *s = Source.ScanLine(sy);
        uint8_t *d = Dest.ScanLine(y);
        for (int x = std::max(DL, 0); x < std::min(DR, Dest.Width()); ++x) {
            const int sx = SL + int(int64_t(x - DL) * (SR - SL) / (DR - DL));
            if (sx >= 0 && sx < Source.Width())
                std::copy_n(s + sx * 3, 3, d + x * 3);
        }
    }
}

// Source's w x h into Dest at (X, Y), mirrored as asked.
void PutMirrored(TBitmap &Source, TBitmap &Dest, int X, int Y, bool LeftRight, bool TopBottom)
{
    const int w = Source.Width(), h = Source.Height();
    for (int y = 0; y < h; ++y) {
        const uint8_t *s = Source.ScanLine(TopBottom ? h - 1 - y : y);
        uint8_t *d = Dest.ScanLine(Y + y) + X * 3;
        for (int x = 0; x < w; ++x)
            std::copy_n(s + (LeftRight ? w - 1 - x : x) * 3, 3, d + x * 3);
    }
}

int Mod(int64_t A, int N)
{
    const int64_t r = A % N;
    return int(r < 0 ? r + N : r);
}

} // namespace

void MakePencilSketch(TBitmap &Bitmap)
{
    if (!EffIs24(Bitmap))
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    TBitmap inverse;
    inverse.SetPixelFormat(pf8bit);
    inverse.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
        uint8_t *p = Bitmap.ScanLine(y), *g = inverse.ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3) {
            const uint8_t grey = EffThirdOfSum[p[0] + p[1] + p[2]];
            p[0] = p[1] = p[2] = grey;
            g[x] = uint8_t(255 - grey);
        }
    }
    FastBlurGrayBuffered(inverse, std::max(W / 800, 1));
    for (int y = 0; y < H; ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        const uint8_t *g = inverse.ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3)
            p[0] = p[1] = p[2] = BlendColorDodge(p[0], g[x]);
    }
    AdjustLevelsRGB(Bitmap, PackRGB(100, 100, 100), PackRGB(200, 200, 200), PackRGB(255, 255, 255), 0,
                    PackRGB(255, 255, 255));
}

void ApplySoftGlow(TBitmap &Bitmap, int Passes, int Mode)
{
    if (Passes < 0 || !EffIs24(Bitmap))
        return;
    try {
        TBitmap copy;
        CopyBitmap24(Bitmap, copy);
        // A blur of max(W, H) passes or more leaves the copy flat, and the
        // blurs after it keep it so.
        const int Flat = std::max(copy.Width(), copy.Height());
        for (int i = 0; i < Passes; ++i) {
            FastBlur(copy, Passes - i);
            if (Passes - i >= Flat)
                break;
        }
        const TBlendFunction f = Mode == 0 ? BlendSoftDodge : BlendSoftBurn;
        BlendLayer(Bitmap, copy, [f](uint8_t own, uint8_t blurred) { return f(blurred, own); });
    } catch (...) {
        // guarded
    }
}

void ApplySoftFocus(TBitmap &Bitmap, int Strength, int Brightness, int Contrast)
{
    if (Strength < 0 || Strength > 100 || !EffIs24(Bitmap))
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    AdjustBrightContrastQuiet(copy, Brightness, Contrast, 330, 0);
    FastBlur(copy, std::max(1, EffRound(Strength * double(std::max(Bitmap.Width(), Bitmap.Height())) / 15000)));
    const int s = Strength;
    BlendLayer(Bitmap, copy, [s](uint8_t own, uint8_t c) {
        const int f = BlendScreen(own, c);
        return uint8_t(ClampToByte(((s + 100) * f - (s - 156) * own) >> 8));
    });
}

void BeautifyPortrait(TBitmap &Bitmap, int BlurRadius, int Lightness)
{
    if (BlurRadius < 0 || !EffIs24(Bitmap))
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    TBitmap a, m;
    CopyBitmap24(Bitmap, a);
    FastBlur(a, BlurRadius);
    NewBitmap24(m, W, H);
    for (int y = 0; y < H; ++y) {
        const uint8_t *p = Bitmap.ScanLine(y);
        uint8_t *q = m.ScanLine(y);
        for (int x = 0; x < W * 3; x += 3)
            q[x] = q[x + 1] = q[x + 2] = EffThirdOfSum[p[x] + p[x + 1] + p[x + 2]];
    }
    AutoColorBalance(m, 100);
    FastBlur(m, BlurRadius);
    // Target = mask-weighted mix of Blend(own, A's) and own.
    auto mix = [&](TBitmap &Target, const TBitmap &Own, TBlendFunction Blend) {
        for (int y = 0; y < H; ++y) {
            const uint8_t *o = Own.ScanLine(y), *c = m.ScanLine(y);
            uint8_t *t = Target.ScanLine(y);
            const uint8_t *av = a.ScanLine(y);
            for (int x = 0; x < W; ++x) {
                const int k = c[x * 3 + 2];
                for (int ch = 0; ch < 3; ++ch) {
                    const int own = o[x * 3 + ch];
                    const int blended = Blend(uint8_t(own), av[x * 3 + ch]);
                    t[x * 3 + ch] = uint8_t((k * blended + own * (255 - k)) / 255);
                }
            }
        }
    };
    mix(a, Bitmap, BlendSoftLight);
    FastBlur(a, BlurRadius);
    mix(Bitmap, Bitmap, BlendScreen);
    AdjustBrightContrast(Bitmap, Lightness, 0, 0, 2, nullptr);
}

void ApplyScanLines(TBitmap &Bitmap, int Mode, int KeepPercent, int LineWidth, int GapX, int GapY, TColor Colour,
                    TEffectProgress *Bar)
{
    if (!EffIs24(Bitmap) || Mode < 0 || Mode > 2 || KeepPercent < 0 || KeepPercent > 100 || LineWidth < 0)
        return;
    const int64_t periodX = int64_t(LineWidth) + GapX, periodY = int64_t(LineWidth) + GapY;
    if ((Mode != 0 && periodX <= 0) || (Mode != 1 && periodY <= 0))
        return;
    const int h = EffRound((KeepPercent << 8) / 100.0);
    const int col[3] = {GetBValue(Colour), GetGValue(Colour), GetRValue(Colour)};
    const int W = Bitmap.Width(), H = Bitmap.Height();
    auto onLine = [LineWidth](int V, int64_t Period) {
        const int64_t r = V % Period;
        return r < 256 && r < LineWidth;
    };
    if (Bar) {
        Bar->SetMax(EffRound(H / 2.0));
        Bar->SetPosition(0);
        Bar->SetStep(1);
    }
    for (int y = 0; y < H; ++y) {
        const bool row = Mode != 1 && onLine(y, periodY);
        uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3)
            if (row || (Mode != 0 && onLine(x, periodX)))
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((h * p[c] + (256 - h) * col[c]) >> 8);
        if (Bar)
            Bar->StepIt();
    }
}

void ApplyInterweave(TBitmap &Bitmap, TBitmap &Texture, int TapeWidth, int Gap, TColor Colour, int OffsetX,
                     int OffsetY)
{
    if (!EffIs24(Bitmap) || !EffIs24(Texture) || TapeWidth < 0 || Gap < 0 || TapeWidth > 100000 || Gap > 100000)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const int e = EffRound(double(TapeWidth) * W / 800);
    const int f = (EffRound(double(Gap) * W / 800) / 2) * 2 + 4;
    const int g = e / 2 + 3, h = (e / 2) * 2 + 6;
    const int q = 2 * f + h, m = f + h, f2 = f + g;
    TBitmap b2, b3;
    SmoothResize(b2, Texture, q, h, 1);
    b2.SetPixelFormat(pf24bit);
    CopyBitmap24(b2, b3);
    RotateBitmapRight90(b3);
    TBitmap tile;
    NewBitmap24(tile, m, m);
    StretchRect(b2, q - f2, h - g, q - 1, h - 1, tile, 0, 0, f2 - 1, g - 1);
    StretchRect(b3, 0, q - f2, m - f2, q, tile, f2, 0, m, f2);
    StretchRect(b3, h - g, 0, h - 1, f2, tile, 0, g, g - 1, m);
    StretchRect(b2, 0, 0, f2, g, tile, g, f2, m, m);
    TBitmap pattern;
    NewBitmap24(pattern, 2 * m, 2 * m);
    PutMirrored(tile, pattern, 0, 0, false, false);
    PutMirrored(tile, pattern, m, 0, true, false);
    PutMirrored(tile, pattern, m, m, true, true);
    PutMirrored(tile, pattern, 0, m, false, true);
    const int ox = int(int64_t(OffsetX) * m / 100), oy = int(int64_t(OffsetY) * m / 100);
    const int col[3] = {GetBValue(Colour), GetGValue(Colour), GetRValue(Colour)};
    for (int y = 0; y < H; ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        const uint8_t *pr = pattern.ScanLine(Mod(int64_t(oy) + y, 2 * m));
        for (int x = 0; x < W; ++x, p += 3) {
            const int t = pr[Mod(int64_t(ox) + x, 2 * m) * 3 + 2];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((t * p[c] + col[c] * (255 - t)) / 255);
        }
    }
}

void ScatterPuzzle(TBitmap &Bitmap, int TileSize, int ShiftPct, TColor Background)
{
    if (!EffIs24(Bitmap) || TileSize < 0 || ShiftPct < 0 || ShiftPct > 100)
        return;
    try {
        const int W = Bitmap.Width(), H = Bitmap.Height();
        const int e = std::max(EffRound(double(TileSize) * W / 800), 5);
        const int g = std::max(EffRound(ShiftPct * double(e) / 100), 2);
        const int nc = W / e + (W % e > 0), nr = H / e + (H % e > 0);
        std::vector<int> pool(size_t(nc) * size_t(nr));
        for (size_t i = 0; i < pool.size(); ++i)
            pool[i] = int(i);
        TBitmap b, r;
        NewBitmap24(b, e + 2, e + 2, Background);
        NewBitmap24(r, W, H, Background);
        while (!pool.empty()) {
            const int o = pool.size() == 1 ? 0 : Random(int(pool.size()));
            const int cell = pool[size_t(o)];
            pool.erase(pool.begin() + o);
            const int left = e * (cell % nc), top = e * (cell / nc);
            const int right = std::min(left + e - 1, W - 1), bottom = std::min(top + e - 1, H - 1);
            for (int y = top; y < bottom; ++y)
                std::copy_n(Bitmap.ScanLine(y) + left * 3, (right - left) * 3, b.ScanLine(y - top + 1) + 3);
            const bool cutRight = right < left + e - 1, cutBottom = bottom < top + e - 1;
            int u = Random(g);
            if (cutRight)
                u = Random(g / 2);
            if (cutBottom)
                u = Random(g / 2);
            if (Random(100) % 2 == 1)
                u = -u;
            const int pw = right - left + 2, ph = bottom - top + 2;
            const int dx = left - 1 + u, dy = top - 1 + u;
            for (int y = std::max(0, -dy); y < ph && dy + y < H; ++y) {
                const int x0 = std::max(0, -dx), x1 = std::min(pw, W - dx);
                if (x1 > x0)
                    std::copy_n(b.ScanLine(y) + x0 * 3, (x1 - x0) * 3, r.ScanLine(dy + y) + (dx + x0) * 3);
            }
        }
        CopyBitmap24(r, Bitmap);
    } catch (...) {
        // guarded
    }
}

void AddRaindrops(TBitmap &Bitmap, int Angle, int Size, int Stretch, int Probability, int TransparencyPct,
                  int PictureBlur)
{
    if (!EffIs24(Bitmap) || Size < 0 || Size > 4096 || Stretch < 0 || Stretch > 64 || TransparencyPct < 0 ||
        TransparencyPct > 100)
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const int side = Size + 6;
    TBitmap drops[5];
    NewBitmap24(drops[0], side, side);
    {
        TCanvas &c = drops[0].Canvas();
        c.Brush.Color = clWhite;
        c.Pen.Color = clWhite;
        c.Ellipse(3, 3, side - 4, side - 4);
    }
    FastBlur(drops[0], 1);
    ResizeBitmap(drops[0], Stretch * Size + 6, Size + 6);
    RotateBitmap(drops[0], clBlack, Angle);
    FastBlur(drops[0], 1);
    if (PictureBlur > 0)
        FastBlur(Bitmap, PictureBlur);
    for (int k = 1; k < 5; ++k)
        ResizeBitmapTo(drops[k - 1], drops[k], std::max(2, EffRound(0.8 * drops[k - 1].Width())),
                       std::max(2, EffRound(0.8 * drops[k - 1].Height())));
    const int cw = (drops[0].Width() - side) / 3 + side, chh = (drops[0].Height() - side) / 3 + side;
    if (cw <= 0 || chh <= 0)
        return;
    const int nx = (W + cw - 1) / cw, ny = (H + chh - 1) / chh;
    const int a = 256 - TransparencyPct * 256 / 100;
    for (int i = 0; i < nx * ny; ++i) {
        if (Random(100) >= Probability)
            continue;
        TBitmap &d = drops[Random(5)];
        if (!EffIs24(d))
            continue;
        const int left = Random(2 * cw) + cw * ((i % nx) - 1) + (cw - d.Width()) / 2;
        const int top = Random(2 * chh) + chh * ((i / nx) - 1) + (chh - d.Height()) / 2;
        for (int y = std::max(0, top); y < std::min(H, top + d.Height()); ++y) {
            const uint8_t *s = d.ScanLine(y - top);
            uint8_t *p = Bitmap.ScanLine(y);
            for (int x = std::max(0, left); x < std::min(W, left + d.Width()); ++x)
                for (int c = 0; c < 3; ++c)
                    p[x * 3 + c] = BlendScreen(p[x * 3 + c], uint8_t((s[(x - left) * 3 + c] * a) >> 8));
        }
    }
}

void AddRainStreaks(TBitmap &Bitmap, int Angle, int Amount, int Length, bool Heavy)
{
    if (!EffIs24(Bitmap) || Amount < 0)
        return;
    try {
        TBitmap layer;
        NewBitmap24(layer, Bitmap.Width(), Bitmap.Height());
        AddMonoNoise(layer, Heavy ? int(std::min<int64_t>(int64_t(Amount) * 10, 500)) :
                                    int(std::min<int64_t>(int64_t(Amount) * 5, INT32_MAX)));
        MotionBlur(layer, Angle, Length);
        SharpenBitmap(layer, 80);
        for (int i = 0; i < (Heavy ? 2 : 1); ++i)
            AdjustLevelsRGB(layer, 0, PackRGB(94, 94, 94), PackRGB(188, 188, 188), 0, PackRGB(255, 255, 255));
        BlendLayer(Bitmap, layer, BlendScreen);
    } catch (...) {
        // guarded
    }
}

void AddSnowfall(TBitmap &Bitmap, int Angle, int Amount, int FlakeWidth, int FlakeHeight)
{
    if (!EffIs24(Bitmap) || Amount < 0 || FlakeWidth < 1 || FlakeHeight < 1)
        return;
    try {
        TBitmap layer;
        NewBitmap24(layer, Bitmap.Width(), Bitmap.Height());
        AddMonoNoise(layer, Amount);
        Pixelate(layer, FlakeWidth, FlakeHeight);
        MotionBlur(layer, Angle, FlakeWidth);
        BlendLayer(Bitmap, layer, BlendScreen);
    } catch (...) {
        // guarded
    }
}

void OverlayTiledTexture(TBitmap &Bitmap, TBitmap &Texture)
{
    if (!EffIs24(Bitmap) || !EffIs24(Texture))
        return;
    const int tw = Texture.Width(), th = Texture.Height();
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        const uint8_t *t = Texture.ScanLine(y % th);
        for (int x = 0; x < Bitmap.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                p[x * 3 + c] = BlendOverlay(p[x * 3 + c], t[(x % tw) * 3 + c]);
    }
}

void ApplyLomoVignette(TBitmap &Bitmap, TBitmap &Mask)
{
    if (!SameSize24(Bitmap, Mask))
        return;
    BlendLayer(Bitmap, Mask, [](uint8_t own, uint8_t m) { return BlendMultiply(BlendHardLight(own, own), m); });
}

void ApplyYellowLomoVignette(TBitmap &Bitmap, TBitmap &Mask)
{
    if (!SameSize24(Bitmap, Mask))
        return;
    AdjustYellowChannel(Bitmap, 50);
    BlendLayer(Bitmap, Mask, BlendMultiply);
}

void OverlayBitmapStretched(TBitmap &Bitmap, TBitmap &Overlay)
{
    if (!EffIs24(Bitmap) || Overlay.Empty())
        return;
    ResizeBitmap(Overlay, Bitmap.Width(), Bitmap.Height());
    if (!SameSize24(Bitmap, Overlay))
        return;
    BlendLayer(Bitmap, Overlay, BlendHardLight);
}

void MakeTapeTexture(TBitmap &Texture, int Width, int Height)
{
    if (Width < 1 || Height < 1)
        return;
    NewBitmap24(Texture, Width, Height);
    // Fibres: a grey level per row drifting slowly, grain per pixel.
    std::vector<int> fibre(static_cast<size_t>(Height));
    int level = 200;
    for (int y = 0; y < Height; ++y) {
        level = std::clamp(level + Random(21) - 10, 170, 230);
        fibre[size_t(y)] = level;
    }
    for (int y = 0; y < Height; ++y) {
        // Long edges darker: a soft fall over the outer eighth of the height.
        const double edge = std::min(y + 0.5, Height - y - 0.5) / std::max(1.0, Height / 8.0);
        const double shade = 0.6 + 0.4 * std::min(1.0, edge);
        uint8_t *p = Texture.ScanLine(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            const int v = ClampToByte(EffRound((fibre[size_t(y)] + Random(31) - 15) * shade));
            p[0] = p[1] = p[2] = uint8_t(v);
        }
    }
}

void MakeVignetteMask(TBitmap &Mask, int Width, int Height, uint8_t Edge, TColor Tint)
{
    if (Width < 1 || Height < 1)
        return;
    NewBitmap24(Mask, Width, Height);
    const double cx = (Width - 1) / 2.0, cy = (Height - 1) / 2.0;
    const int tint[3] = {GetBValue(Tint), GetGValue(Tint), GetRValue(Tint)};
    for (int y = 0; y < Height; ++y) {
        uint8_t *p = Mask.ScanLine(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            const double nx = cx > 0 ? (x - cx) / cx : 0, ny = cy > 0 ? (y - cy) / cy : 0;
            // 0 in the middle, 1 at the corners; flat over the inner part.
            const double d = std::min(1.0, std::sqrt((nx * nx + ny * ny) / 2));
            const double t = std::clamp((d - 0.35) / 0.65, 0.0, 1.0);
            const double v = 255 - (255 - Edge) * t * t * (3 - 2 * t);
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(EffRound(v * tint[c] / 255));
        }
    }
}

#include "processing/effects/uEffFilterColor.h"

#include "core/BlendModes.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffFilterRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using TTable = std::array<uint8_t, 256>;

// Applies Fn(value) -> byte as a table to the channels chosen.
template <class F>
void MapChannels(TBitmap &Bitmap, bool R, bool G, bool B, F Fn, const std::function<void(int)> &OnDone = {})
{
    TTable t{}, same{};
    for (int v = 0; v < 256; ++v) {
        t[size_t(v)] = uint8_t(Fn(v));
        same[size_t(v)] = uint8_t(v);
    }
    EffApplyTables(Bitmap, R ? t.data() : same.data(), G ? t.data() : same.data(), B ? t.data() : same.data(),
                   OnDone);
}

void AdjustOneChannel(TBitmap &Bitmap, int Channel, int Delta, TEffectProgress *Bar, TEffRowProgress::TStyle Style)
{
    if (!EffIs24(Bitmap))
        return;
    TEffRowProgress progress(Bar, Style, Bitmap.Height());
    // Beyond +-255 every value ends at 0 or 255 anyway; held there, v + d cannot overflow.
    const int d = ClampValue(Delta, -255, 255);
    MapChannels(
        Bitmap, Channel == 2, Channel == 1, Channel == 0, [d](int v) { return ClampValue(v + d, 0, 255); },
        progress.Callback());
}

// Channel of HSLToRGB for t (wrapped once into 0..1).
double HueChannel(double p, double q, double t)
{
    if (t < 0.0)
        t += 1.0;
    else if (t > 1.0)
        t -= 1.0;
    if (6.0 * t < 1.0)
        return p + (q - p) * 6.0 * t;
    if (2.0 * t < 1.0)
        return q;
    if (3.0 * t < 2.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

uint8_t UnitToByte(double V)
{
    // Clamped in floating point first so a wild value cannot overflow the rounding.
    return uint8_t(ClampValue(EffRound(std::clamp(V * 255.0, -1.0, 256.0)), 0, 255));
}

uint32_t PackedOf(const uint8_t *p)
{
    return PackRGB(p[2], p[1], p[0]);
}

} // namespace

// ---- grey, thresholds, channel arithmetic ---------------------------------------

void ConvertToGrayscale(TBitmap &Bitmap, int Mode)
{
    EffForPixels(Bitmap, [Mode](uint8_t *p) {
        const int b = p[0], g = p[1], r = p[2];
        int v;
        if (Mode == 1)
            v = (19661 * r + 38666 * g + 7209 * b) >> 16;
        else if (Mode == 2)
            v = std::max({r, g, b});
        else
            v = ((r + g + b) * 21845) >> 16;
        p[0] = p[1] = p[2] = uint8_t(v);
    });
}

void ThresholdToTwoColors(TBitmap &Bitmap, uint8_t Level, uint8_t HighR, uint8_t HighG, uint8_t HighB,
                          uint8_t LowR, uint8_t LowG, uint8_t LowB)
{
    // The exact mean: the fixed-point one turned grey 128 into 127.
    EffForPixels(Bitmap, [=](uint8_t *p) {
        if (p[0] + p[1] + p[2] < 3 * Level) {
            p[0] = LowB;
            p[1] = LowG;
            p[2] = LowR;
        } else {
            p[0] = HighB;
            p[1] = HighG;
            p[2] = HighR;
        }
    });
}

void ThresholdBlackWhite(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) {
        const uint8_t v = p[0] + p[1] + p[2] > 381 ? 255 : 0;
        p[0] = p[1] = p[2] = v;
    });
}

void InvertColors(TBitmap &Bitmap)
{
    MapChannels(Bitmap, true, true, true, [](int v) { return 255 - v; });
}

void ApplySolarize(TBitmap &Bitmap)
{
    MapChannels(Bitmap, true, true, true, [](int v) { return v < 128 ? 255 - v : v; });
}

void SquareChannels(TBitmap &Bitmap)
{
    MapChannels(Bitmap, true, true, true, [](int v) { return v * v / 255; });
}

void ScreenChannels(TBitmap &Bitmap)
{
    MapChannels(Bitmap, true, true, true, [](int v) { return v * (510 - v) / 255; });
}

void SubtractOtherChannels(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) {
        const int b = p[0], g = p[1], r = p[2];
        p[2] = uint8_t(std::min(std::abs(r - g - b) * 3 >> 1, 255));
        p[1] = uint8_t(std::min(std::abs(g - r - b) * 3 >> 1, 255));
        p[0] = uint8_t(std::min(std::abs(b - r - g) * 3 >> 1, 255));
    });
}

void CrossMultiplyChannels(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) {
        const int b = p[0], g = p[1], r = p[2];
        p[2] = uint8_t(b * g / 255);
        p[1] = uint8_t(b * r / 255);
        p[0] = uint8_t(g * r / 255);
    });
}

void SwapRedGreen(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) { std::swap(p[2], p[1]); });
}

void SwapRedBlue(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) { std::swap(p[2], p[0]); });
}

void SwapBlueGreen(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) { std::swap(p[0], p[1]); });
}

void ApplyGhostEffect(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) {
        const int r = p[2];
        p[1] = uint8_t((r + p[1]) >> 1);
        p[0] = uint8_t((r + p[0]) >> 1);
    });
}

void AdjustRedChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    AdjustOneChannel(Bitmap, 2, Amount, Bar, TEffRowProgress::ByPosition);
}

void AdjustGreenChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    AdjustOneChannel(Bitmap, 1, Amount, Bar, TEffRowProgress::ByPosition);
}

void AdjustBlueChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    AdjustOneChannel(Bitmap, 0, Amount, Bar, TEffRowProgress::ByPosition);
}

void AdjustPurpleChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    AdjustOneChannel(Bitmap, 1, -ClampValue(Amount, -255, 255), Bar, TEffRowProgress::ByPosition);
}

void AdjustYellowChannel(TBitmap &Bitmap, int Amount, TEffectProgress *Bar)
{
    AdjustOneChannel(Bitmap, 0, -ClampValue(Amount, -255, 255), Bar, TEffRowProgress::ByStep);
}

// ---- HSL and hue ----------------------------------------------------------------

void RGBToHSL(uint32_t Colour, double &H, double &S, double &L)
{
    const double r = PackedRed(Colour) / 255.0, g = PackedGreen(Colour) / 255.0, b = PackedBlue(Colour) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    L = (mx + mn) / 2.0;
    if (mx == mn) {
        S = 0.0;
        H = 0.0;
        return;
    }
    const double d = mx - mn;
    S = L >= 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
    if (mx == r)
        H = (g - b) / d;
    else if (mx != g)
        H = (r - g) / d + 4.0;
    else
        H = (b - r) / d + 2.0;
    H /= 6.0;
    if (H < 0.0)
        H += 1.0;
}

void HSLToRGB(TRGBTriple &Triple, double H, double S, double L)
{
    if (H < 0.0)
        H += 1.0;
    else if (H > 1.0)
        H -= 1.0;
    S = std::clamp(S, 0.0, 1.0);
    L = std::clamp(L, 0.0, 1.0);
    if (S == 0.0) {
        const uint8_t v = UnitToByte(L);
        MakeRGBTriple(Triple, v, v, v);
        return;
    }
    const double q = L > 0.5 ? S + L - S * L : L * (S + 1.0);
    const double p = 2.0 * L - q;
    MakeRGBTriple(Triple, UnitToByte(HueChannel(p, q, H + 1.0 / 3.0)), UnitToByte(HueChannel(p, q, H)),
                  UnitToByte(HueChannel(p, q, H - 1.0 / 3.0)));
}

void AdjustHueSaturationLightness(TBitmap &Bitmap, int HueDegrees, int SaturationPercent, int LightnessPercent)
{
    const double dh = HueDegrees / 360.0, ds = SaturationPercent / 100.0, dl = LightnessPercent / 100.0;
    EffForPixels(Bitmap, [=](uint8_t *p) {
        double h, s, l;
        RGBToHSL(PackedOf(p), h, s, l);
        TRGBTriple t;
        HSLToRGB(t, h + dh, s + ds, l + dl);
        p[0] = t.b;
        p[1] = t.g;
        p[2] = t.r;
    });
}

void ShiftHue(TBitmap &Bitmap, int Degrees)
{
    const float a = float(Degrees * 3.14159 / 180.0);
    const float sn = std::sin(a), cs = std::cos(a);
    const double ms = float(sn * 256.0f), mc = float(cs * 256.0f);
    EffForPixels(Bitmap, [=](uint8_t *p) {
        const int b = p[0], g = p[1], r = p[2];
        const int y = EffRound((30 * r + 59 * g + 11 * b) / 100.0);
        const int u = EffRound((89 * b - 30 * r - 59 * g) / 100.0);
        const int v = EffRound((70 * r - 59 * g - 11 * b) / 100.0);
        const int v2 = EffRound((ms * u + mc * v) / 256.0);
        const int u2 = EffRound((mc * u - ms * v) / 256.0);
        p[2] = ClampToByte(y + v2);
        p[0] = ClampToByte(y + u2);
        p[1] = ClampToByte(y + EffRound((-51 * v2 - 19 * u2) / 100.0));
    });
}

// ---- two-tone and presets -------------------------------------------------------

void ApplyTwoTone(TBitmap &Bitmap, uint8_t TintR, uint8_t TintG, uint8_t TintB, uint8_t LiftR, uint8_t LiftG,
                  uint8_t LiftB)
{
    // The result depends only on the grey, so each channel is a table of it.
    auto table = [](int Tint, int Lift) {
        TTable t{};
        for (int g = 0; g < 256; ++g) {
            const int target = g == 0 ? 0 : std::min(255, Lift + std::max(0, 255 - ((255 - Tint) << 8) / g));
            t[size_t(g)] = uint8_t(g + (target - g) * 140 / 255);
        }
        return t;
    };
    const TTable r = table(TintR, LiftR), g = table(TintG, LiftG), b = table(TintB, LiftB);
    EffForPixels(Bitmap, [&](uint8_t *p) {
        const size_t grey = EffThirdOfSum[size_t(p[0] + p[1] + p[2])];
        p[0] = b[grey];
        p[1] = g[grey];
        p[2] = r[grey];
    });
}

void OldPhotoEffect(TBitmap &Bitmap)
{
    ApplyTwoTone(Bitmap, 225, 211, 179, 5, 5, 0);
    AddMonoNoise(Bitmap, 20, nullptr);
}

void BlueToneEffect(TBitmap &Bitmap)
{
    ApplyTwoTone(Bitmap, 179, 211, 225, 0, 5, 5);
}

void ApplyPurplePhoto(TBitmap &Bitmap)
{
    ApplyTwoTone(Bitmap, 225, 179, 211, 5, 0, 5);
}

void ColdToneEffect(TBitmap &Bitmap)
{
    AdjustLevelsRGB(Bitmap, PackRGB(0, 0, 0), PackRGB(127, 127, 127), PackRGB(255, 255, 255), PackRGB(0, 10, 70),
                    PackRGB(255, 245, 185));
    Dehaze(Bitmap, 20);
}

bool SepiaToneEffect(TBitmap &Bitmap)
{
    if (!EffIs24(Bitmap))
        return false;
    TTable r{}, g{}, b{};
    for (int v = 0; v < 256; ++v) {
        const uint8_t c = uint8_t(v);
        r[size_t(v)] = BlendColorBurn(c, c);
        g[size_t(v)] = uint8_t(v - BlendMultiply(c, c) / 5);
        b[size_t(v)] = uint8_t(v - (BlendMultiply(c, c) >> 1));
    }
    EffApplyTables(Bitmap, r.data(), g.data(), b.data());
    AdjustLevelsRGB(Bitmap, PackRGB(51, 46, 21), PackRGB(131, 107, 98), PackRGB(255, 221, 151), PackRGB(0, 0, 0),
                    PackRGB(255, 255, 255));
    return true;
}

void ApplyColorOverlayTone(TBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B)
{
    auto table = [](uint8_t P) {
        TTable t{};
        for (int v = 0; v < 256; ++v) {
            const uint8_t c = uint8_t(v);
            const int s = (BlendScreen(c, c) * 156 + v * 100) >> 8;
            const int o = BlendOverlay(uint8_t(s), P);
            t[size_t(v)] = uint8_t((o * 210 + s * 46) >> 8);
        }
        return t;
    };
    const TTable r = table(R), g = table(G), b = table(B);
    EffApplyTables(Bitmap, r.data(), g.data(), b.data());
}

void ApplySoftLightTone(TBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B)
{
    auto table = [](uint8_t P) {
        TTable t{};
        for (int v = 0; v < 256; ++v)
            t[size_t(v)] = BlendOverlay(BlendSoftLight(uint8_t(v), uint8_t(v)), P);
        return t;
    };
    const TTable r = table(R), g = table(G), b = table(B);
    EffApplyTables(Bitmap, r.data(), g.data(), b.data());
}

void ApplyAgedMonoTone(TBitmap &Bitmap)
{
    if (!EffIs24(Bitmap))
        return;
    EffForPixels(Bitmap, [](uint8_t *p) { p[0] = p[1] = p[2] = EffThirdOfSum[size_t(p[0] + p[1] + p[2])]; });
    AdjustHueSaturationLightness(Bitmap, 40, 9, 0);
    AdjustBrightContrastQuiet(Bitmap, 0, 255, 300, 0);
}

void ApplyThermalColors(TBitmap &Bitmap)
{
    std::array<TRGBTriple, 256> ramp{};
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        if (i < 64) {
            r = 0;
            g = 254 - 4 * i;
            b = 255;
        } else if (i < 128) {
            r = 0;
            g = 4 * i - 254;
            b = 254 - 4 * i;
        } else if (i < 192) {
            r = 4 * i - 254;
            g = 255;
            b = 0;
        } else {
            r = 255;
            g = 254 - 4 * i;
            b = 0;
        }
        MakeRGBTriple(ramp[size_t(i)], uint8_t(r & 0xFF), uint8_t(g & 0xFF), uint8_t(b & 0xFF));
    }
    EffForPixels(Bitmap, [&](uint8_t *p) {
        const TRGBTriple &t = ramp[EffThirdOfSum[size_t(p[0] + p[1] + p[2])]];
        p[0] = t.b;
        p[1] = t.g;
        p[2] = t.r;
    });
}

void ApplyReversalFilm(TBitmap &Bitmap, int Dark, int Light, int HueDegrees, int SaturationPercent, int Mix)
{
    if (!EffIs24(Bitmap))
        return;
    Mix = std::clamp(Mix, 0, 256);
    const double fa = (Dark + 63) / 63.0, fb = (64 - Dark) / 64.0;
    const double fc = (63 - Light) / 63.0, fd = (Light + 64) / 64.0;
    TTable curve{};
    for (int v = 0; v < 256; ++v) {
        int c;
        if (v == 0 || v == 127 || v == 128 || v == 255)
            c = v;
        else if (v < 64)
            c = EffRound(v * fa);
        else if (v < 127)
            c = 127 - EffRound((127 - v) * fb);
        else if (v < 192)
            c = 128 + EffRound((v - 128) * fc);
        else
            c = 255 - EffRound((255 - v) * fd);
        curve[size_t(v)] = uint8_t(c & 0xFF);
    }
    // mix[v * 256 + t] = (Mix * overlay(v, t) + v * (256 - Mix)) shr 8
    std::vector<uint8_t> mix(256 * 256);
    for (int v = 0; v < 256; ++v)
        for (int t = 0; t < 256; ++t)
            mix[size_t(v * 256 + t)] =
                uint8_t((Mix * BlendOverlay(uint8_t(v), uint8_t(t)) + v * (256 - Mix)) >> 8);
    const double dh = HueDegrees / 360.0, ds = SaturationPercent / 100.0;
    EffForPixels(Bitmap, [&](uint8_t *p) {
        TRGBTriple t;
        MakeRGBTriple(t, curve[p[2]], curve[p[1]], curve[p[0]]);
        double h, s, l;
        RGBToHSL(PackRGB(t.r, t.g, t.b), h, s, l);
        HSLToRGB(t, h + dh, s + ds, l);
        p[0] = mix[size_t(p[0]) * 256 + t.b];
        p[1] = mix[size_t(p[1]) * 256 + t.g];
        p[2] = mix[size_t(p[2]) * 256 + t.r];
    });
}

void RemoveRedEyeBitmap(TBitmap &Bitmap)
{
    EffForPixels(Bitmap, [](uint8_t *p) {
        const int b = p[0], g = p[1], r = p[2];
        const double n = std::max(g + b, 1);
        const double c = g < 2 ? double(b) : double(b) / g;
        const double d = std::max(std::min(std::sqrt(c), 1.5), 0.5) * r / n;
        const double f = std::max(1.7 - (0.75 * d + 0.25), 0.0);
        if (d <= 0.6)
            return;
        const double k = f * f;
        p[2] = ClampToByte(EffRound(r * k));
        p[1] = ClampToByte(EffRound(g * (1.0 - (1.0 - k) / 4.0)));
        p[0] = ClampToByte(EffRound(b * (1.0 - (1.0 - k) / 2.0)));
    });
}

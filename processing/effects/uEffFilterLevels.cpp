#include "processing/effects/uEffFilterLevels.h"

#include "core/BlendModes.h"
#include "processing/effects/uEffFilterRows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

using TTable = std::array<uint8_t, 256>;

// ---- brightness, contrast, saturation -------------------------------------------

void BrightContrast(TBitmap &Bitmap, int Brightness, int Contrast, int Saturation, int Channel,
                    TEffectProgress *Bar)
{
    if (!EffIs24(Bitmap))
        return;
    TTable map{};
    std::array<int, 256> sat{};
    const int64_t s = std::max(Saturation, 0);
    for (int i = 0; i < 256; ++i) {
        // 64-bit: any Brightness and Contrast.
        const int b = int(std::clamp<int64_t>(int64_t(i) + Brightness, 0, 255));
        int c;
        if (b <= 126)
            c = int(std::clamp<int64_t>(b - int64_t(Contrast) * (128 - b) / 256, 0, 255));
        else
            c = int(std::clamp<int64_t>(b + int64_t(Contrast) * std::abs(128 - b) / 256, 0, 255));
        map[size_t(i)] = uint8_t(c);
        sat[size_t(i)] = int(uint16_t((int64_t(i) * s) >> 8));
    }
    const bool doR = Channel == 1 || Channel < 1 || Channel > 3;
    const bool doG = Channel == 2 || Channel < 1 || Channel > 3;
    const bool doB = Channel == 3 || Channel < 1 || Channel > 3;

    TEffRowProgress progress(Bar, TEffRowProgress::ByPosition, Bitmap.Height(), false);
    const TEffRows rows = EffRows(Bitmap);
    EffForRows(
        rows.Width, rows.Height,
        [&](int Begin, int End) {
            for (int y = Begin; y < End; ++y) {
                uint8_t *p = rows[y];
                for (int x = 0; x < rows.Width; ++x, p += 3) {
                    const int b = doB ? map[p[0]] : p[0];
                    const int g = doG ? map[p[1]] : p[1];
                    const int r = doR ? map[p[2]] : p[2];
                    const int m = b / 3 + g / 3 + r / 3;
                    const int sm = m - sat[size_t(m)];
                    if (doB)
                        p[0] = ClampToByte(sat[size_t(b)] + sm);
                    if (doG)
                        p[1] = ClampToByte(sat[size_t(g)] + sm);
                    if (doR)
                        p[2] = ClampToByte(sat[size_t(r)] + sm);
                }
            }
        },
        progress.Callback());
}

// ---- two-segment levels ---------------------------------------------------------

int64_t Slope(int OutFrom, int OutTo, int InFrom, int InTo)
{
    if (InFrom == InTo)
        return 0;
    return EffRound64(double(int64_t(OutTo - OutFrom) * 65536) / double(InTo - InFrom));
}

// The level map of one value: MidOut at InMid, the lower segment below it, the
// upper segment above it, each limited to 0..255.
struct TLevelMap {
    int InBlack, InMid, OutBlack, MidOut;
    int64_t Low, High;

    TLevelMap(int IB, int IM, int IW, int OB, int OW)
        : InBlack(IB), InMid(IM), OutBlack(OB), MidOut((OB + OW) >> 1)
    {
        Low = Slope(OB, MidOut, IB, IM);
        High = Slope(MidOut, OW, IM, IW);
    }
    int operator()(int V) const
    {
        int64_t n;
        if (V == InMid)
            return MidOut;
        if (V < InMid)
            n = std::max<int64_t>(0, Low * (V - InBlack) + int64_t(OutBlack) * 65536) / 65536;
        else
            n = std::max<int64_t>(0, High * (V - InMid) + int64_t(MidOut) * 65536) / 65536;
        return int(std::min<int64_t>(255, n));
    }
};

void Levels(TBitmap &Bitmap, int IB, int IM, int IW, int OB, int OW)
{
    if (!EffIs24(Bitmap))
        return;
    const TLevelMap level(IB, IM, IW, OB, OW);
    // Channel c of a pixel of grey g becomes min(n(g) * c div g, 255); black
    // pixels (g = 0) take OutBlack.
    std::vector<uint8_t> lut(256 * 256);
    for (int c = 0; c < 256; ++c)
        lut[size_t(c)] = uint8_t(OB);
    for (int g = 1; g < 256; ++g) {
        const int n = level(g);
        uint8_t *t = lut.data() + size_t(g) * 256;
        for (int c = 0; c < 256; ++c)
            t[c] = uint8_t(std::min(n * c / g, 255));
    }
    const TEffRows rows = EffRows(Bitmap);
    EffForRows(rows.Width, rows.Height, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *p = rows[y];
            for (int x = 0; x < rows.Width; ++x, p += 3) {
                const uint8_t *t = lut.data() + size_t(EffThirdOfSum[size_t(p[0] + p[1] + p[2])]) * 256;
                p[0] = t[p[0]];
                p[1] = t[p[1]];
                p[2] = t[p[2]];
            }
        }
    });
}

TTable LevelTable(int IB, int IM, int IW, int OB, int OW)
{
    const TLevelMap level(IB, IM, IW, OB, OW);
    TTable t{};
    for (int v = 0; v < 256; ++v)
        t[size_t(v)] = uint8_t(level(v));
    return t;
}

// ---- channel bounds -------------------------------------------------------------

struct TChannelBounds {
    int Low[3];   // R, G, B
    int High[3];
};

TChannelBounds ChannelBounds(const TEffHistograms &H, uint64_t T)
{
    const uint64_t *hist[3] = {H.Red, H.Green, H.Blue};
    TChannelBounds b{};
    for (int c = 0; c < 3; ++c) {
        b.Low[c] = 0;
        uint64_t sum = 0;
        for (int k = 0; k < 256; ++k) {
            sum += hist[c][k];
            if (sum >= T) {
                b.Low[c] = k;
                break;
            }
        }
        b.High[c] = 255;
        sum = 0;
        for (int k = 255; k >= 0; --k) {
            sum += hist[c][k];
            if (sum >= T) {
                b.High[c] = k;
                break;
            }
        }
    }
    return b;
}

// True when a histogram counts a single level (or none).
bool OneLevel(const uint64_t *Hist)
{
    int Levels = 0;
    for (int k = 0; k < 256 && Levels < 2; ++k)
        Levels += Hist[k] > 0;
    return Levels < 2;
}

// True when every pixel has the same colour: nothing to stretch.
bool OneColour(const TEffHistograms &H)
{
    return OneLevel(H.Red) && OneLevel(H.Green) && OneLevel(H.Blue);
}

// Levels given per channel in R, G, B order.
void LevelsRGB(TBitmap &Bitmap, const int IB[3], const int IM[3], const int IW[3], const int OB[3],
               const int OW[3])
{
    AdjustLevelsRGB(Bitmap, PackRGB(IB[0], IB[1], IB[2]), PackRGB(IM[0], IM[1], IM[2]),
                    PackRGB(IW[0], IW[1], IW[2]), PackRGB(OB[0], OB[1], OB[2]), PackRGB(OW[0], OW[1], OW[2]));
}

// ---- exposure -------------------------------------------------------------------

void DarkenPass(TBitmap &Bitmap, int Amount)
{
    const int k = Amount * 4 / 10;
    const TEffRows rows = EffRows(Bitmap);
    EffForRows(rows.Width, rows.Height, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *p = rows[y];
            for (int x = 0; x < rows.Width; ++x, p += 3) {
                // Held to 0..25500 so a negative strength cannot leave the byte range.
                const int w = std::clamp((765 - (p[0] + p[1] + p[2])) * k, 0, 25500);
                for (int i = 0; i < 3; ++i) {
                    const int c = p[i];
                    p[i] = uint8_t(((25500 - w) * (c * c / 255) + w * c) / 25500);
                }
            }
        }
    });
}

void BrightenPass(TBitmap &Bitmap, int Amount)
{
    const int k = Amount * 4 / 10;
    TTable screen2{};
    for (int v = 0; v < 256; ++v) {
        const int s = 2 * v - v * v / 255;
        screen2[size_t(v)] = uint8_t(2 * s - s * s / 255);
    }
    const TEffRows rows = EffRows(Bitmap);
    EffForRows(rows.Width, rows.Height, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *p = rows[y];
            for (int x = 0; x < rows.Width; ++x, p += 3) {
                const int w = std::clamp((765 - (p[0] + p[1] + p[2])) * k, 0, 25500);
                for (int i = 0; i < 3; ++i) {
                    const int c = p[i];
                    p[i] = uint8_t((w * screen2[size_t(c)] + (25500 - w) * c) / 25500);
                }
            }
        }
    });
}

} // namespace

// ---- public routines ------------------------------------------------------------

void AdjustBrightContrast(TBitmap &Bitmap, int Brightness, int Contrast, int Saturation, int Channel,
                          TEffectProgress *Bar)
{
    BrightContrast(Bitmap, Brightness, Contrast, Saturation, Channel, Bar);
}

void AdjustBrightContrastQuiet(TBitmap &Bitmap, int Brightness, int Contrast, int Saturation, int Channel)
{
    BrightContrast(Bitmap, Brightness, Contrast, Saturation, Channel, nullptr);
}

bool AdjustLevelsGray(TBitmap &Bitmap, uint8_t InBlack, uint8_t InMid, uint8_t InWhite, uint8_t OutBlack,
                      uint8_t OutWhite)
{
    Levels(Bitmap, InBlack, InMid, InWhite, OutBlack, OutWhite);
    return true;
}

void AdjustLevelsRGB(TBitmap &Bitmap, uint32_t InBlack, uint32_t InMid, uint32_t InWhite, uint32_t OutBlack,
                     uint32_t OutWhite)
{
    if (!EffIs24(Bitmap))
        return;
    const TTable r = LevelTable(PackedRed(InBlack), PackedRed(InMid), PackedRed(InWhite), PackedRed(OutBlack),
                                PackedRed(OutWhite));
    const TTable g = LevelTable(PackedGreen(InBlack), PackedGreen(InMid), PackedGreen(InWhite),
                                PackedGreen(OutBlack), PackedGreen(OutWhite));
    const TTable b = LevelTable(PackedBlue(InBlack), PackedBlue(InMid), PackedBlue(InWhite), PackedBlue(OutBlack),
                                PackedBlue(OutWhite));
    EffApplyTables(Bitmap, r.data(), g.data(), b.data());
}

bool AutoLevels(TBitmap &Bitmap)
{
    if (!EffIs24(Bitmap))
        return true;
    TEffHistograms h;
    EffHistograms(EffRows(Bitmap), h, false);
    // One grey level (a flat picture): nothing to stretch.
    if (OneLevel(h.Grey))
        return true;
    const uint64_t n = uint64_t(Bitmap.Width()) * uint64_t(Bitmap.Height());
    const uint64_t t = uint64_t(EffRound64(double(n) / 400.0));
    int low = 0, high = 255;
    uint64_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        if (sum >= t) {
            low = std::max(0, i - 1);
            break;
        }
        sum += h.Grey[i];
    }
    sum = 0;
    for (int i = 255; i >= 0; --i) {
        if (sum >= t) {
            high = std::min(255, i + 1);
            break;
        }
        sum += h.Grey[i];
    }
    return AdjustLevelsGray(Bitmap, uint8_t(low), uint8_t((low + high) >> 1), uint8_t(high), 0, 255);
}

void GetHistogramBounds(TBitmap &Bitmap, int &Low, int &High)
{
    if (!EffIs24(Bitmap))
        return;
    TEffHistograms h;
    EffHistograms(EffRows(Bitmap), h, false);
    const uint64_t t = (uint64_t(Bitmap.Width()) * uint64_t(Bitmap.Height())) >> 9;
    for (int i = 0; i < 256; ++i)
        if (h.Grey[i] > t) {
            Low = i;
            break;
        }
    for (int i = 255; i >= 0; --i)
        if (h.Grey[i] > t) {
            High = i;
            break;
        }
}

void AutoColorLevels(TBitmap &Bitmap, int Amount)
{
    if (Amount == 0 || !EffIs24(Bitmap))
        return;
    TEffHistograms h;
    EffHistograms(EffRows(Bitmap), h, true);
    if (OneColour(h))
        return;
    const TChannelBounds bounds =
        ChannelBounds(h, (uint64_t(Bitmap.Width()) * uint64_t(Bitmap.Height())) >> 8);
    const int *lo = bounds.Low, *hi = bounds.High;
    int ob[3], ow[3], ib[3], iw[3], im[3];
    // 64-bit, so that no Amount overflows the arithmetic below.
    const int64_t a = std::abs(int64_t(Amount));
    int64_t room;
    if (Amount > 0) {
        for (int c = 0; c < 3; ++c) {
            ob[c] = lo[c];
            ow[c] = 255;
            ib[c] = lo[c];
            iw[c] = hi[c];
        }
        room = 255 - std::max({hi[0], hi[1], hi[2]});
        if (room > 0) {
            const int d = int(std::min<int64_t>(Amount, room));
            for (int &v : iw)
                v = 255 - d;
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            ob[c] = 0;
            ow[c] = hi[c];
            ib[c] = lo[c];
            iw[c] = hi[c];
        }
        room = std::min({lo[0], lo[1], lo[2]});
        if (room > 0) {
            const int d = int(std::min(a, room));
            for (int &v : ib)
                v = d;
        }
    }
    if (room < a) {
        const int64_t e = (a - room) / 4;
        if (e > 0) {
            for (int c = 0; c < 3; ++c) {
                if (Amount > 0)
                    ob[c] = int(std::min<int64_t>(255, ob[c] + e));
                else
                    ow[c] = int(std::max<int64_t>(0, ow[c] - e));
            }
            room -= e;
        }
    }
    for (int c = 0; c < 3; ++c) {
        im[c] = (ib[c] + iw[c]) >> 1;
        // The shifted middle stays between the channel's black and white
        // levels: a middle wrapped past them would tear the channel apart.
        if (room < a)
            im[c] = int(std::clamp<int64_t>(im[c] + (Amount > 0 ? room - a : a - room),
                                            std::min(ib[c], iw[c]), std::max(ib[c], iw[c])));
    }
    LevelsRGB(Bitmap, ib, im, iw, ob, ow);
}

bool AutoColorBalanceLevels(TBitmap &Bitmap, int Strength, int InBlack[3], int InMid[3], int InWhite[3],
                            int OutBlack[3], int OutWhite[3])
{
    if (!EffIs24(Bitmap))
        return false;
    const int s = std::min(100, Strength);
    TEffHistograms h;
    EffHistograms(EffRows(Bitmap), h, true);
    if (OneColour(h))
        return false;
    const TChannelBounds bounds =
        ChannelBounds(h, (uint64_t(Bitmap.Width()) * uint64_t(Bitmap.Height())) >> 8);
    for (int c = 0; c < 3; ++c) {
        const int lo = bounds.Low[c], hi = bounds.High[c];
        InBlack[c] = lo;
        InWhite[c] = hi;
        InMid[c] = (lo + hi) >> 1;
        // Held to 0..255: a level past either end never wraps round.
        OutBlack[c] = std::clamp(lo - lo * s / 100, 0, 255);
        OutWhite[c] = std::clamp(hi + s * (255 - hi) / 100, 0, 255);
    }
    return true;
}

void AutoColorBalance(TBitmap &Bitmap, int Strength)
{
    int ib[3], im[3], iw[3], ob[3], ow[3];
    if (AutoColorBalanceLevels(Bitmap, Strength, ib, im, iw, ob, ow))
        LevelsRGB(Bitmap, ib, im, iw, ob, ow);
}

bool EqualizeHistogram(TBitmap &Bitmap)
{
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0)
        return false;
    if (!EffIs24(Bitmap))
        return false;
    TEffHistograms h;
    EffHistograms(EffRows(Bitmap), h, true);
    const double n = double(Bitmap.Width()) * double(Bitmap.Height());
    TTable tables[3];  // R, G, B
    const uint64_t *hist[3] = {h.Red, h.Green, h.Blue};
    for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (int i = 0; i < 256; ++i) {
            sum += double(hist[c][i]) / n;
            tables[c][size_t(i)] = uint8_t(std::clamp(EffRound(255.0 * sum), 0, 255));
        }
    }
    EffApplyTables(Bitmap, tables[0].data(), tables[1].data(), tables[2].data());
    return true;
}

void AutoFillLight(TBitmap &Bitmap)
{
    if (!EffIs24(Bitmap))
        return;
    TBitmap copy;
    CopyBitmap24(Bitmap, copy);
    EqualizeHistogram(copy);
    const TEffRows rows = EffRows(Bitmap), other = EffRows(copy);
    EffForRows(rows.Width, rows.Height, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *p = rows[y];
            const uint8_t *q = other[y];
            for (int i = 0; i < 3 * rows.Width; ++i)
                p[i] = uint8_t((7 * p[i] + q[i]) >> 3);
        }
    });
}

bool AutoRepairPhoto(TBitmap &Bitmap)
{
    Dehaze(Bitmap, 30);
    AutoFillLight(Bitmap);
    return AutoLevels(Bitmap);
}

void CorrectExposure(TBitmap &Bitmap, int Mode, int Amount, bool Smooth)
{
    if (!EffIs24(Bitmap))
        return;
    const bool darken = Mode == 1;
    if (darken)
        Amount = 110 - Amount;
    if (!Smooth) {
        if (darken)
            DarkenPass(Bitmap, Amount);
        else
            BrightenPass(Bitmap, Amount);
        return;
    }
    TBitmap d, e;
    CopyBitmap24(Bitmap, d);
    CopyBitmap24(Bitmap, e);
    const int half = Amount / 2;
    if (darken) {
        DarkenPass(d, Amount);
        DarkenPass(Bitmap, half);
    } else {
        BrightenPass(e, Amount);
        BrightenPass(Bitmap, half);
    }
    const TEffRows rows = EffRows(Bitmap), rd = EffRows(d), re = EffRows(e);
    EffForRows(rows.Width, rows.Height, [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y) {
            uint8_t *p = rows[y];
            const uint8_t *q = rd[y];
            const uint8_t *a = re[y];
            for (int i = 0; i < 3 * rows.Width; ++i) {
                if (a[i] > 128)
                    p[i] = uint8_t((std::min(25500, 110 * a[i]) * 67 + 450 * q[i] + 2700 * p[i]) / 10000);
                else
                    p[i] = uint8_t((6 * q[i] + 67 * a[i] + 27 * p[i]) / 100);
            }
        }
    });
}

void Dehaze(TBitmap &Bitmap, int Percent)
{
    if (!EffIs24(Bitmap))
        return;
    const int64_t kA = int64_t(Percent) * 65536 / 100;
    const int64_t kB = int64_t(100 - Percent) * 65536 / 100;
    TTable t{};
    for (int v = 0; v < 256; ++v) {
        const int64_t x = (int64_t(BlendHardLight(uint8_t(v), uint8_t(v))) * kA + int64_t(v) * kB) >> 16;
        t[size_t(v)] = ClampToByte(int(std::clamp<int64_t>(x, -1, 256)));
    }
    EffApplyTables(Bitmap, t.data(), t.data(), t.data());
}

void WhiteBalanceByColor(TBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B)
{
    if (!EffIs24(Bitmap))
        return;
    const int mean = (R + G + B) / 3;
    int m;
    if (mean < 21)
        m = 0;
    else if (mean <= 85)
        m = 45;
    else if (mean <= 170)
        m = 128;
    else if (mean <= 235)
        m = 210;
    else
        m = 255;
    auto table = [m](int x) {
        const int64_t lower = x == 0 ? 0 : EffRound64(double(int64_t(m) << 16) / x);
        const int64_t upper = x == 255 ? 255 : EffRound64(double(int64_t(255 - m) << 16) / (255 - x));
        TTable t{};
        for (int c = 0; c < 256; ++c) {
            int64_t v;
            if (c <= x)
                v = (lower * c) >> 16;
            else
                v = 255 - (((255 - c) * upper) >> 16);
            t[size_t(c)] = uint8_t(std::clamp<int64_t>(v, 0, 255));
        }
        return t;
    };
    const TTable r = table(R), g = table(G), b = table(B);
    EffApplyTables(Bitmap, r.data(), g.data(), b.data());
}

void DrawHistogramBitmap(TBitmap &Source, TBitmap &Dest, TColor Background)
{
    if (Source.Width() == 0 || Source.Height() == 0) {
        Dest.SetWidth(0);
        return;
    }
    if (!EffIs24(Source))
        return;
    TEffHistograms h;
    EffHistograms(EffRows(Source), h, true);
    uint64_t most = 1;
    for (int i = 0; i < 256; ++i)
        most = std::max({most, h.Grey[i], h.Red[i], h.Green[i], h.Blue[i]});
    auto level = [most](uint64_t Count) { return 100 - int(Count * 100 / most); };

    Dest.SetPixelFormat(pf24bit);
    Dest.SetSize(256, 101);
    TCanvas &canvas = Dest.Canvas();
    canvas.Brush.Color = Background;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(QRect(0, 0, 256, 101));
    canvas.Pen.Color = clWhite;
    for (int i = 0; i < 256; ++i) {
        // The bar from (i, 100) up to the level, end excluded: the same pixels
        // drawn downwards.
        canvas.MoveTo(i, level(h.Grey[i]) + 1);
        canvas.LineTo(i, 101);
    }
    const std::pair<TColor, const uint64_t *> curves[3] = {{clRed, h.Red}, {clLime, h.Green}, {clBlue, h.Blue}};
    for (const auto &[colour, hist] : curves) {
        canvas.Pen.Color = colour;
        canvas.MoveTo(0, level(hist[0]));
        for (int i = 1; i < 256; ++i)
            canvas.LineTo(i, level(hist[i]));
    }
    canvas.FreeContext();
}

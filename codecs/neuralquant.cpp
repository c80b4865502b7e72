#include "codecs/neuralquant.h"

#include "codecs/stdquantizer.h"
#include "processing/imageproc/pixkitproc_bilevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- NeuQuant ----

namespace {

constexpr int NetBiasShift = 4;          // colour components are kept x 16
constexpr int Cycles = 100;              // learning cycles
constexpr int IntBiasShift = 16;         // bias and frequency as fixed point
constexpr int IntBias = 1 << IntBiasShift;
constexpr int GammaShift = 10;
constexpr int BetaShift = 10;
constexpr int Beta = IntBias >> BetaShift;                         // 64
constexpr int BetaGamma = IntBias << (GammaShift - BetaShift);     // 65536
constexpr int RadiusBiasShift = 6;                                 // radius x 64
constexpr int RadiusDec = 30;
constexpr int AlphaBiasShift = 10;
constexpr int InitAlpha = 1 << AlphaBiasShift;                     // 1024
constexpr int RadBiasShift = 8;
constexpr int RadBias = 1 << RadBiasShift;
constexpr int AlphaRadBias = 1 << (AlphaBiasShift + RadBiasShift); // 2^18
constexpr int Primes[4] = {499, 491, 487, 503};

} // namespace

struct TNeuQuantState {
    int NetSize = 0;
    int MaxNetPos = 0;
    int InitRad = 0;
    int InitRadius = 0;
    const TPxBitmap *Bitmap = nullptr;
    int64_t LengthCount = 0; // pixels x 3
    int SampleFac = 1;
    int AlphaDec = 30;
    std::vector<std::array<int, 4>> Network; // blue, green, red, position before sorting
    std::vector<int> Bias, Freq;
    std::vector<int> RadPower;
    int NetIndex[256] = {};

    void Init()
    {
        Network.assign(size_t(NetSize), {});
        Bias.assign(size_t(NetSize), 0);
        Freq.assign(size_t(NetSize), IntBias / NetSize);
        RadPower.assign(size_t(std::max(1, InitRad)), 0);
        for (int i = 0; i < NetSize; ++i) {
            const int v = (i << (NetBiasShift + 8)) / NetSize;
            Network[size_t(i)] = {v, v, v, 0};
        }
    }

    int Contest(int B, int G, int R)
    {
        int bestd = INT32_MAX, bestbiasd = INT32_MAX;
        int bestpos = -1, bestbiaspos = -1;
        for (int i = 0; i < NetSize; ++i) {
            const auto &n = Network[size_t(i)];
            const int dist = std::abs(n[0] - B) + std::abs(n[1] - G) + std::abs(n[2] - R);
            if (dist < bestd) {
                bestd = dist;
                bestpos = i;
            }
            const int biasdist = dist - (Bias[size_t(i)] >> (IntBiasShift - NetBiasShift));
            if (biasdist < bestbiasd) {
                bestbiasd = biasdist;
                bestbiaspos = i;
            }
            const int betafreq = Freq[size_t(i)] >> BetaShift;
            Freq[size_t(i)] -= betafreq;
            Bias[size_t(i)] += betafreq << GammaShift;
        }
        Freq[size_t(bestpos)] += Beta;
        Bias[size_t(bestpos)] -= BetaGamma;
        return bestbiaspos;
    }

    void AlterSingle(int Alpha, int I, int B, int G, int R)
    {
        auto &n = Network[size_t(I)];
        n[0] -= int(int64_t(Alpha) * (n[0] - B) / InitAlpha);
        n[1] -= int(int64_t(Alpha) * (n[1] - G) / InitAlpha);
        n[2] -= int(int64_t(Alpha) * (n[2] - R) / InitAlpha);
    }

    void AlterNeigh(int Rad, int I, int B, int G, int R)
    {
        const int lo = std::max(I - Rad, -1);
        const int hi = std::min(I + Rad, NetSize);
        int j = I + 1, k = I - 1, q = 0;
        while (j < hi || k > lo) {
            const int64_t a = RadPower[size_t(++q)];
            if (j < hi) {
                auto &p = Network[size_t(j++)];
                p[0] -= int(a * (p[0] - B) / AlphaRadBias);
                p[1] -= int(a * (p[1] - G) / AlphaRadBias);
                p[2] -= int(a * (p[2] - R) / AlphaRadBias);
            }
            if (k > lo) {
                auto &p = Network[size_t(k--)];
                p[0] -= int(a * (p[0] - B) / AlphaRadBias);
                p[1] -= int(a * (p[1] - G) / AlphaRadBias);
                p[2] -= int(a * (p[2] - R) / AlphaRadBias);
            }
        }
    }

    void SetRadPower(int Rad, int Alpha)
    {
        for (int i = 0; i < Rad; ++i)
            RadPower[size_t(i)] = int(int64_t(Alpha) * (((int64_t(Rad) * Rad - int64_t(i) * i) * RadBias) /
                                                       (int64_t(Rad) * Rad)));
    }

    void Learn()
    {
        const int64_t pixels = LengthCount / 3;
        if (pixels <= 0)
            return;
        const int64_t samplepixels = LengthCount / (3 * int64_t(SampleFac));
        int64_t delta = samplepixels / Cycles;
        if (delta == 0)
            delta = 1;
        int alpha = InitAlpha;
        int radius = InitRadius;
        int rad = radius >> RadiusBiasShift;
        if (rad <= 1)
            rad = 0;
        SetRadPower(rad, alpha);
        int64_t step = Primes[3];
        for (int p : {Primes[0], Primes[1], Primes[2]})
            if (LengthCount % p != 0) {
                step = p;
                break;
            }
        step %= pixels;
        const int w = Bitmap->Width();
        int64_t pos = 0;
        for (int64_t i = 0; i < samplepixels;) {
            const uint8_t *px = Bitmap->ScanLine(int(pos / w)) + (pos % w) * 3;
            const int b = px[0] << NetBiasShift, g = px[1] << NetBiasShift, r = px[2] << NetBiasShift;
            const int j = Contest(b, g, r);
            AlterSingle(alpha, j, b, g, r);
            if (rad)
                AlterNeigh(rad, j, b, g, r);
            pos += step;
            if (pos >= pixels)
                pos -= pixels;
            ++i;
            if (i % delta == 0) {
                alpha -= alpha / AlphaDec;
                radius -= radius / RadiusDec;
                rad = radius >> RadiusBiasShift;
                if (rad <= 1)
                    rad = 0;
                SetRadPower(rad, alpha);
            }
        }
    }

    void Unbias()
    {
        for (int i = 0; i < NetSize; ++i) {
            auto &n = Network[size_t(i)];
            for (int c = 0; c < 3; ++c)
                n[size_t(c)] = std::clamp((n[size_t(c)] + (1 << (NetBiasShift - 1))) >> NetBiasShift, 0, 255);
            n[3] = i;
        }
    }

    // Sorts the network by green and builds the green index.
    void BuildIndex()
    {
        int previouscol = 0, startpos = 0;
        for (int i = 0; i < NetSize; ++i) {
            int smallpos = i;
            int smallval = Network[size_t(i)][1];
            for (int j = i + 1; j < NetSize; ++j)
                if (Network[size_t(j)][1] < smallval) {
                    smallpos = j;
                    smallval = Network[size_t(j)][1];
                }
            if (i != smallpos)
                std::swap(Network[size_t(i)], Network[size_t(smallpos)]);
            if (smallval != previouscol) {
                NetIndex[previouscol] = (startpos + i) >> 1;
                for (int j = previouscol + 1; j < smallval; ++j)
                    NetIndex[j] = i;
                previouscol = smallval;
                startpos = i;
            }
        }
        NetIndex[previouscol] = (startpos + MaxNetPos) >> 1;
        for (int j = previouscol + 1; j < 256; ++j)
            NetIndex[j] = MaxNetPos;
    }

    int Search(int B, int G, int R) const
    {
        int bestd = 1000, best = -1;
        int i = NetIndex[G], j = i - 1;
        while (i < NetSize || j >= 0) {
            if (i < NetSize) {
                const auto &p = Network[size_t(i)];
                int dist = p[1] - G;
                if (dist >= bestd)
                    i = NetSize;
                else {
                    ++i;
                    dist = std::abs(dist) + std::abs(p[0] - B);
                    if (dist < bestd) {
                        dist += std::abs(p[2] - R);
                        if (dist < bestd) {
                            bestd = dist;
                            best = p[3];
                        }
                    }
                }
            }
            if (j >= 0) {
                const auto &p = Network[size_t(j)];
                int dist = G - p[1];
                if (dist >= bestd)
                    j = -1;
                else {
                    --j;
                    dist = std::abs(dist) + std::abs(p[0] - B);
                    if (dist < bestd) {
                        dist += std::abs(p[2] - R);
                        if (dist < bestd) {
                            bestd = dist;
                            best = p[3];
                        }
                    }
                }
            }
        }
        return best;
    }
};

int NeuQuantSampling(int64_t PixelCount)
{
    if (PixelCount < 2000)
        return 1;
    const double f = std::nearbyint(13.0 * double(PixelCount - 2000) / 148000.0 + 2.0);
    return int(std::clamp(f, 1.0, 30.0));
}

TNeuQuantState *NeuQuantCreate(const TPxBitmap &Bitmap, TPxRGB *Palette, int Sampling, int ColorCount)
{
    auto S = std::make_unique<TNeuQuantState>();
    S->NetSize = std::clamp(ColorCount, 1, 256);
    S->MaxNetPos = S->NetSize - 1;
    S->InitRad = S->NetSize / 8;
    S->InitRadius = S->InitRad << RadiusBiasShift;
    S->Bitmap = &Bitmap;
    S->SampleFac = std::clamp(Sampling, 1, 30);
    S->AlphaDec = 30 + (S->SampleFac - 1) / 3;
    if (Bitmap.PixelFormat() == px24RGB)
        S->LengthCount = int64_t(Bitmap.Width()) * Bitmap.Height() * 3;
    S->Init();
    S->Learn();
    S->Unbias();
    for (int i = 0; i < S->NetSize; ++i)
        Palette[i] = TPxRGB{uint8_t(S->Network[size_t(i)][0]), uint8_t(S->Network[size_t(i)][1]),
                            uint8_t(S->Network[size_t(i)][2])};
    S->BuildIndex();
    S->Bitmap = nullptr;
    return S.release();
}

int NeuQuantIndex(const TNeuQuantState *State, uint32_t Color)
{
    return State->Search(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

void NeuQuantFree(TNeuQuantState *State)
{
    delete State;
}

// ---- Front end ----

bool PxIsGrayScale(const TPxBitmap &Bitmap)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    switch (Bitmap.PixelFormat()) {
    case px8p:
        for (const TPxRGB &c : Bitmap.Palette())
            if (c.r != c.g || c.g != c.b)
                return false;
        return true;
    case px24RGB:
    case px32RGB: {
        const int step = Bitmap.PixelFormat() == px24RGB ? 3 : 4;
        for (int y = 0; y < h; ++y) {
            const uint8_t *p = Bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x, p += step)
                if (p[0] != p[1] || p[1] != p[2])
                    return false;
        }
        return true;
    }
    case px48RGB:
        for (int y = 0; y < h; ++y) {
            const uint16_t *p = reinterpret_cast<const uint16_t *>(Bitmap.ScanLine(y));
            for (int x = 0; x < w; ++x, p += 3)
                if (p[0] != p[1] || p[1] != p[2])
                    return false;
        }
        return true;
    default:
        return true;
    }
}

namespace {

// The distinct colours of a px24RGB picture in the order met, or nothing when
// there are more than Count.
std::unique_ptr<std::unordered_map<uint32_t, int>> CollectExactPalette(const TPxBitmap &Bitmap, int Count,
                                                                       std::vector<TPxRGB> &Colours)
{
    auto Found = std::make_unique<std::unordered_map<uint32_t, int>>();
    Found->reserve(size_t(Count) * 2);
    Colours.clear();
    const int w = Bitmap.Width(), h = Bitmap.Height();
    uint32_t last = 0xFFFFFFFFu;
    for (int y = 0; y < h; ++y) {
        const uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const uint32_t c = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            if (c == last)
                continue;
            last = c;
            if (Found->find(c) != Found->end())
                continue;
            if (int(Colours.size()) >= Count)
                return nullptr;
            Found->emplace(c, int(Colours.size()));
            Colours.push_back(TPxRGB{p[0], p[1], p[2]});
        }
    }
    return Found;
}

} // namespace

TPxQuantizer::TPxQuantizer(const TPxBitmap &Bitmap, TPxRGB *Palette, int ColorCount)
    : FColorCount(std::clamp(ColorCount, 1, 256)), FBitmap(Bitmap)
{
    FGrey = PxIsGrayScale(Bitmap);
    const int n = FColorCount;
    FPalette.assign(Palette, Palette + n);
    if (Bitmap.PixelFormat() == px24RGB && !FGrey) {
        std::vector<TPxRGB> Colours;
        FExact = CollectExactPalette(Bitmap, n, Colours);
        if (FExact) {
            std::copy(Colours.begin(), Colours.end(), Palette);
        } else if (n < 128) {
            FAlgorithm = qaMedianCut;
            FMedianCut = MedianCutCreate(Bitmap, Palette, n);
        } else {
            FAlgorithm = qaNeuQuant;
            FNeuQuant = NeuQuantCreate(Bitmap, Palette, NeuQuantSampling(int64_t(Bitmap.Width()) * Bitmap.Height()), n);
        }
    } else if (Bitmap.PixelFormat() == px8p) {
        const int m = std::min(n, Bitmap.PaletteLength());
        std::copy(Bitmap.Palette().begin(), Bitmap.Palette().begin() + m, Palette);
    } else if (FGrey) {
        // Levels from black to white, both ends included (16 levels of 16
        // apart would write white as 240).
        for (int i = 0; i < n; ++i) {
            const uint8_t v = uint8_t(n > 1 ? (255 * i + (n - 1) / 2) / (n - 1) : 0);
            Palette[i] = TPxRGB{v, v, v};
        }
    }
    FPalette.assign(Palette, Palette + n);
}

TPxQuantizer::~TPxQuantizer()
{
    if (FMedianCut)
        MedianCutFree(FMedianCut);
    if (FNeuQuant)
        NeuQuantFree(FNeuQuant);
}

int TPxQuantizer::ColorIndex(uint32_t Color)
{
    Color &= 0xFFFFFFu;
    if (FExact) {
        const auto it = FExact->find(Color);
        return it == FExact->end() ? -1 : it->second;
    }
    if (FGrey)
        return int((Color >> 16) & 0xFF) * FColorCount / 256;
    if (FNeuQuant)
        return NeuQuantIndex(FNeuQuant, Color);
    if (FMedianCut)
        return MedianCutIndex(FMedianCut, Color);
    if (FBitmap.PixelFormat() == px8p) {
        const TPxRGB c{uint8_t(Color), uint8_t(Color >> 8), uint8_t(Color >> 16)};
        const auto &pal = FBitmap.Palette();
        for (size_t i = 0; i < pal.size(); ++i)
            if (pal[i] == c)
                return int(i);
        // Not in the palette: the nearest entry.
        return pal.empty() ? 0 : PxNearestPaletteIndex(pal.data(), int(pal.size()), c);
    }
    return 0;
}

int TPxQuantizer::NearestIndex(const TPxRGB &Color)
{
    const int i = ColorIndex(Color);
    if (i >= 0 && i < FColorCount)
        return i;
    return PxNearestPaletteIndex(FPalette.data(), FColorCount, Color);
}

int PxColorQuantize(TPxBitmap &Bitmap, int ColorCount)
{
    if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty())
        return 0;
    const int n = std::clamp(ColorCount, 1, 256);
    std::vector<TPxRGB> Palette(256);
    TPxQuantizer Q(Bitmap, Palette.data(), n);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    for (int y = 0; y < h; ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            int i = Q.ColorIndex(TPxRGB{p[0], p[1], p[2]});
            if (i < 0 || i >= n)
                continue;
            p[0] = Palette[size_t(i)].b;
            p[1] = Palette[size_t(i)].g;
            p[2] = Palette[size_t(i)].r;
        }
    }
    return n;
}

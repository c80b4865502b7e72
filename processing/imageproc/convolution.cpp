#include "processing/imageproc/convolution.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/pixkitproc_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t FileMagic[3] = {1, 3, 3};

// Convolves the rectangle of a plane of Bpp-byte pixels into a scratch copy
// of the rectangle, then copies it back.
void ApplyFilter(TPxBitmap &B, int Bpp, const TPxConvolutionFilter &F, int X1, int Y1, int X2, int Y2,
                 const TPxProgressEvent &OnProgress, void *Sender, TPxPath Path)
{
    const int w = B.Width(), h = B.Height();
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, w);
    Y2 = std::min(Y2, h);
    if (X1 >= X2 || Y1 >= Y2)
        return;
    const int div = F.Divisor == 0 ? 1 : F.Divisor;
    const int rw = X2 - X1;
    const size_t outRow = size_t(rw) * size_t(Bpp);
    std::vector<uint8_t> out(outRow * size_t(Y2 - Y1));
    const TPxBitmap &src = B;
    PxForRows(
        Y1, Y2, rw, OnProgress, Sender,
        [&](int y) {
            const uint8_t *rows[3] = {src.ScanLine(std::max(y - 1, 0)), src.ScanLine(y),
                                      src.ScanLine(std::min(y + 1, h - 1))};
            uint8_t *o = out.data() + size_t(y - Y1) * outRow;
            for (int x = X1; x < X2; ++x) {
                const int cols[3] = {std::max(x - 1, 0) * Bpp, x * Bpp, std::min(x + 1, w - 1) * Bpp};
                for (int c = 0; c < Bpp; ++c) {
                    int sum = 0;
                    for (int r = 0; r < 3; ++r)
                        for (int q = 0; q < 3; ++q)
                            sum += F.Values[r * 3 + q] * rows[r][cols[q] + c];
                    *o++ = PxClampByte(std::abs(sum) / div);
                }
            }
        },
        Path);
    for (int y = Y1; y < Y2; ++y)
        std::memcpy(B.ScanLine(y) + size_t(X1) * size_t(Bpp), out.data() + size_t(y - Y1) * outRow, outRow);
}

struct TNamedFilter {
    TPxConvolutionFilter Filter;
    std::string Name;
};

std::vector<TNamedFilter> &Filters()
{
    static std::vector<TNamedFilter> list = [] {
        auto f = [](std::array<int32_t, 9> V, int32_t D) {
            TPxConvolutionFilter r;
            std::copy(V.begin(), V.end(), r.Values);
            r.Divisor = D;
            return r;
        };
        return std::vector<TNamedFilter>{
            {f({0, 0, 0, 0, 1, 0, 0, 0, 0}, 0), "None"},
            {f({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9), "Blur"},
            {f({1, 1, 1, 1, -8, 1, 1, 1, 1}, 1), "Edges"},
            {f({-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1), "Emboss"},
            {f({0, -1, 0, -1, 5, -1, 0, -1, 0}, 1), "High Pass 1"},
            {f({-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1), "High Pass 2"},
            {f({1, -2, 1, -2, 5, -2, 1, -2, 1}, 1), "High Pass 3"},
            {f({1, 1, 1, 1, 1, 1, 1, 1, 1}, 10), "Low Pass 1"},
            {f({1, 2, 1, 2, 4, 2, 1, 2, 1}, 16), "Low Pass 2"},
        };
    }();
    return list;
}

const TNamedFilter &FilterAt(int Index)
{
    const auto &list = Filters();
    if (Index < 0 || Index >= int(list.size()))
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return list[size_t(Index)];
}

void PutLE(uint8_t *P, int32_t V)
{
    const auto u = uint32_t(V);
    for (int i = 0; i < 4; ++i)
        P[i] = uint8_t(u >> (8 * i));
}

int32_t GetLE(const uint8_t *P)
{
    return int32_t(uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24));
}

} // namespace

void PxApplyFilter24(TPxBitmap &Bitmap, const TPxConvolutionFilter &Filter, int X1, int Y1, int X2, int Y2,
                     TPxProgressRec &Progress, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB)
        return;
    ApplyFilter(Bitmap, 3, Filter, X1, Y1, X2, Y2, Progress.OnProgress, Progress.Sender, Path);
}

void PxApplyFilter8(TPxBitmap &Bitmap, const TPxConvolutionFilter &Filter, int X1, int Y1, int X2, int Y2,
                    TPxPath Path)
{
    if (Bitmap.PixelFormat() != px8g)
        return;
    ApplyFilter(Bitmap, 1, Filter, X1, Y1, X2, Y2, {}, nullptr, Path);
}

void PxLoadFilter(const QString &FileName, TPxConvolutionFilter &Filter)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    uint8_t magic[3] = {0, 0, 0};
    if (f.Read(magic, 3) != 3 || std::memcmp(magic, FileMagic, 3) != 0)
        return;
    uint8_t body[40];
    f.ReadBuffer(body, sizeof body);
    for (int i = 0; i < 9; ++i)
        Filter.Values[i] = GetLE(body + 4 * i);
    Filter.Divisor = GetLE(body + 36);
}

void PxSaveFilter(const QString &FileName, const TPxConvolutionFilter &Filter)
{
    uint8_t data[43];
    std::memcpy(data, FileMagic, 3);
    for (int i = 0; i < 9; ++i)
        PutLE(data + 3 + 4 * i, Filter.Values[i]);
    PutLE(data + 39, Filter.Divisor);
    TFileStream f(FileName, fmCreate);
    f.WriteBuffer(data, sizeof data);
}

int PxAddFilter(const TPxConvolutionFilter &Filter, const std::string &Name)
{
    Filters().push_back({Filter, Name});
    return int(Filters().size()) - 1;
}

const TPxConvolutionFilter &PxGetFilter(int Index) { return FilterAt(Index).Filter; }

const std::string &PxGetFilterName(int Index) { return FilterAt(Index).Name; }

int PxFilterCount() { return int(Filters().size()); }

std::string PxFilterToText(const TPxConvolutionFilter &Filter)
{
    std::string s;
    for (int v : Filter.Values)
        s += std::to_string(v) + "/" + std::to_string(Filter.Divisor);
    return s;
}

void PxBumpMapping(TPxBitmap &Bitmap, int X, int Y, int Width, int Height, int Mix, const TPxRGB &Colour, int X1,
                   int Y1, int X2, int Y2, TPxProgressRec &Progress, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB || Width == 0 || Height == 0)
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    const int lastX = std::min(X2, w) - 1, lastY = std::min(Y2, h) - 1;
    if (X1 > lastX || Y1 > lastY)
        return;

    // Light falling off with the distance of the normal from straight up.
    static const std::vector<uint8_t> light = [] {
        std::vector<uint8_t> t(256 * 256);
        for (int n = 0; n < 256; ++n)
            for (int c = 0; c < 256; ++c) {
                const double u = (n - 128) / 128.0, v = (c - 128) / 128.0;
                t[size_t(n) * 256 + size_t(c)] =
                    uint8_t(int(std::trunc(256 * std::max(0.0, 1 - std::sqrt(u * u + v * v)))));
            }
        t[128 * 256 + 128] = uint8_t((t[129 * 256 + 129] + t[127 * 256 + 127]) / 2);
        return t;
    }();

    const int gw = lastX - X1 + 1;
    std::vector<uint8_t> grey(size_t(gw) * size_t(lastY - Y1 + 1));
    for (int r = Y1; r <= lastY; ++r) {
        const uint8_t *p = Bitmap.ScanLine(r) + size_t(X1) * 3;
        uint8_t *g = grey.data() + size_t(r - Y1) * size_t(gw);
        for (int q = 0; q < gw; ++q, p += 3)
            g[q] = uint8_t(PxRGBToGray(p[2], p[1], p[0]));
    }
    auto G = [&](int q, int r) { return int(grey[size_t(r - Y1) * size_t(gw) + size_t(q - X1)]); };
    // In doubles, clamped before any conversion, so that no light position
    // or mix overflows.
    const double keep = Mix / 100.0, lit = (100.0 - Mix) / 100.0;
    const double tint[3] = {Colour.b / 255.0, Colour.g / 255.0, Colour.r / 255.0};
    auto toByte = [](double v) { return int(std::clamp(v, 0.0, 255.0)); };
    auto row = [&](int r) {
        uint8_t *p = Bitmap.ScanLine(r) + size_t(X1) * 3;
        const int up = std::max(r - 1, Y1), down = std::min(r + 1, lastY);
        const double ny0 = 128 - std::trunc((double(r) - Y) / Height * 128);
        for (int q = X1; q <= lastX; ++q, p += 3) {
            const int gx = G(std::min(q + 1, lastX), r) - G(std::max(q - 1, X1), r);
            const int gy = G(q, down) - G(q, up);
            const int nx = toByte(gx + 128 - std::trunc((double(q) - X) / Width * 128));
            const int ny = toByte(gy + ny0);
            const double l = light[size_t(nx) * 256 + size_t(ny)] * lit;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(toByte(std::nearbyint(p[c] * keep + l * tint[c])));
        }
    };
    PxForRows(Y1, lastY + 1, gw, Progress.OnProgress, Progress.Sender, row, Path);
}

#pragma once
// Small 24-bit pictures for the effect tests.
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

using TRgb = std::array<int, 3>;  // R, G, B

inline void SetRgb(TBitmap &B, int X, int Y, TRgb C)
{
    uint8_t *p = B.ScanLine(Y) + 3 * X;
    p[0] = uint8_t(C[2]);
    p[1] = uint8_t(C[1]);
    p[2] = uint8_t(C[0]);
}

inline TRgb GetRgb(const TBitmap &B, int X, int Y)
{
    const uint8_t *p = B.ScanLine(Y) + 3 * X;
    return {p[2], p[1], p[0]};
}

inline void MakeFlat(TBitmap &B, int W, int H, TRgb C)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            SetRgb(B, x, y, C);
}

// Rows of pixels, top row first.
inline void MakePicture(TBitmap &B, std::initializer_list<std::initializer_list<TRgb>> Rows)
{
    const int h = int(Rows.size()), w = int(Rows.begin()->size());
    MakeFlat(B, w, h, {0, 0, 0});
    int y = 0;
    for (const auto &row : Rows) {
        int x = 0;
        for (const TRgb &c : row)
            SetRgb(B, x++, y, c);
        ++y;
    }
}

// Grey pictures: one value in all three channels.
inline void MakeGreyPicture(TBitmap &B, std::initializer_list<std::initializer_list<int>> Rows)
{
    const int h = int(Rows.size()), w = int(Rows.begin()->size());
    MakeFlat(B, w, h, {0, 0, 0});
    int y = 0;
    for (const auto &row : Rows) {
        int x = 0;
        for (int v : row)
            SetRgb(B, x++, y, {v, v, v});
        ++y;
    }
}

// A picture of pseudo-random pixels (a fixed sequence, not the global generator).
inline void MakeNoise(TBitmap &B, int W, int H, uint32_t Seed = 1)
{
    MakeFlat(B, W, H, {0, 0, 0});
    uint32_t s = Seed;
    for (int y = 0; y < H; ++y) {
        uint8_t *p = B.ScanLine(y);
        for (int i = 0; i < 3 * W; ++i) {
            s = s * 1664525u + 1013904223u;
            p[i] = uint8_t(s >> 24);
        }
    }
}

// Pixels of a 24-bit picture, row by row, for whole-picture comparisons.
inline std::vector<uint8_t> PixelBytes(const TBitmap &B)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < B.Height(); ++y) {
        const uint8_t *p = B.ScanLine(y);
        out.insert(out.end(), p, p + 3 * B.Width());
    }
    return out;
}

inline std::vector<int> GreyValues(const TBitmap &B)
{
    std::vector<int> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            out.push_back(GetRgb(B, x, y)[0]);
    return out;
}

// A grey colour.
inline TRgb Grey3(int V) { return {V, V, V}; }

// The colour a 1 x 1 picture of C takes under Effect.
inline TRgb OnePixel(TRgb C, const std::function<void(TBitmap &)> &Effect)
{
    TBitmap b;
    MakeFlat(b, 1, 1, C);
    Effect(b);
    return GetRgb(b, 0, 0);
}

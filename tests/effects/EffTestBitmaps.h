#pragma once
// Small 24-bit test pictures and pixel comparisons for the effects library tests.
#include "processing/effects/uEffFilter.h"

#include <cstring>
#include <functional>

inline TRGBTriple Rgb(int R, int G, int B)
{
    TRGBTriple T;
    MakeRGBTriple(T, uint8_t(R), uint8_t(G), uint8_t(B));
    return T;
}

// A W x H 24-bit picture whose pixel (x, y) is Fn(x, y).
struct TTestBitmap : TBitmap {
    TTestBitmap(int W, int H, const std::function<TRGBTriple(int, int)> &Fn)
    {
        SetPixelFormat(pf24bit);
        SetSize(W, H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                reinterpret_cast<TRGBTriple *>(ScanLine(Y))[X] = Fn(X, Y);
    }
};

inline TTestBitmap MakeBitmap(int W, int H, const std::function<TRGBTriple(int, int)> &Fn)
{
    return TTestBitmap(W, H, Fn);
}

inline TTestBitmap Uniform(int W, int H, int R, int G, int B)
{
    return TTestBitmap(W, H, [=](int, int) { return Rgb(R, G, B); });
}

// A varied picture: every pixel differs from its neighbours.
inline TTestBitmap Pattern(int W = 23, int H = 17)
{
    return TTestBitmap(W, H, [](int X, int Y) {
        return Rgb((X * 37 + Y * 11) % 256, (X * 5 + Y * 53) % 256, (X * Y * 7 + 90) % 256);
    });
}

inline bool SamePixels(TBitmap &A, TBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int Y = 0; Y < A.Height(); ++Y)
        if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), size_t(A.Width()) * 3) != 0)
            return false;
    return true;
}

inline TRGBTriple At(TBitmap &B, int X, int Y)
{
    return reinterpret_cast<TRGBTriple *>(B.ScanLine(Y))[X];
}

#pragma once
// Pictures for the transition tests. Every pixel of the new picture tells
// where it came from: x in blue and the low green bits, y in red and the high
// green bits. The old picture has green 200, which no new pixel has (up to
// 4095 x 4095).
#include "animation/uSlideEffect.h"
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>

namespace slidetest {

struct Px {
    uint8_t B = 0, G = 0, R = 0;
    bool operator==(const Px &) const = default;
};

inline Px NewPx(int X, int Y)
{
    return {uint8_t(X & 255), uint8_t((X >> 8) | ((Y >> 8) << 4)), uint8_t(Y & 255)};
}

inline Px OldPx(int X, int Y)
{
    return {uint8_t(X & 255), 200, uint8_t(Y & 255)};
}

inline std::unique_ptr<TBitmap> Make(int W, int H, bool IsNew, TPixelFormat Format = pf24bit)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(Format);
    B->SetSize(W, H);
    const int Bpp = Format == pf32bit ? 4 : 3;
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = B->ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const Px P = IsNew ? NewPx(X, Y) : OldPx(X, Y);
            Row[X * Bpp] = P.B;
            Row[X * Bpp + 1] = P.G;
            Row[X * Bpp + 2] = P.R;
            if (Bpp == 4)
                Row[X * Bpp + 3] = 255;
        }
    }
    return B;
}

inline Px At(const TBitmap &B, int X, int Y)
{
    const int Bpp = B.PixelFormat() == pf32bit ? 4 : 3;
    const uint8_t *P = B.ScanLine(Y) + X * Bpp;
    return {P[0], P[1], P[2]};
}

inline bool IsOld(const TBitmap &B, int X, int Y)
{
    return At(B, X, Y) == OldPx(X, Y);
}

inline bool IsNew(const TBitmap &B, int X, int Y)
{
    return At(B, X, Y) == NewPx(X, Y);
}

// Where in the new picture a pixel came from; (-1, -1) for an old pixel.
inline QPoint Origin(const TBitmap &B, int X, int Y)
{
    const Px P = At(B, X, Y);
    if (P.G == 200)
        return {-1, -1};
    return {P.B | ((P.G & 15) << 8), P.R | ((P.G >> 4) << 8)};
}

inline bool SamePixels(const TBitmap &A, const TBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X)
            if (!(At(A, X, Y) == At(B, X, Y)))
                return false;
    return true;
}

// Sets the transition variants for one test and puts them back to 0.
struct Variants {
    Variants(int Direction, int Axis, int Pattern = 0)
    {
        TransitionDirection = Direction;
        TransitionAxis = Axis;
        TransitionPattern = Pattern;
    }
    explicit Variants(int Direction) : Variants(Direction, Direction / 2) {}
    ~Variants()
    {
        TransitionDirection = 0;
        TransitionAxis = 0;
        TransitionPattern = 0;
    }
};

// The variants are one program-wide setting that the slide show and the GIF
// builders draw at random: every test here starts from variant 0 whatever ran
// before it.
class FromVariantZero : public ::testing::Test {
protected:
    void SetUp() override { SetTransitionVariant(0, 0, 0); }
};

} // namespace slidetest

// Transitions that work on pixels: cross-fade (45), corner swing (46), push
// (49), zoom through (66), dissolve (67), random rows (68), spiral squares (69)
// and the growing then shrinking mosaic (70).
#include "animation/uSlideRaster.h"
#include "platform/rtl/MulDiv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace slide {

namespace {

// The platform generator's step on a private state, so the reseeded sequences
// of 67 and 68 leave the process-wide generator (and its other users) alone.
class TSeededRandom {
public:
    explicit TSeededRandom(uint32_t Seed) : FSeed(Seed) {}
    int Next(int Range)
    {
        FSeed = FSeed * 134775813u + 1u;
        return int((uint64_t(FSeed) * uint64_t(Range)) >> 32);
    }

private:
    uint32_t FSeed;
};

int ColourBytes(const TSurface &S)
{
    return S.Bpp == 4 ? 3 : S.Bpp;
}

void BlendBitmaps(TSlideFrame &F)
{
    const int p = F.P;
    const int WD = (100 - p) * 256 / 100, WN = p * 256 / 100;
    uint16_t TD[256], TN[256];
    for (int V = 0; V < 256; ++V) {
        TD[V] = uint16_t(V * WD);
        TN[V] = uint16_t(V * WN);
    }
    const int Bpp = F.Dst.Bpp, Colours = ColourBytes(F.Dst);
    for (int Y = 0; Y < F.H; ++Y) {
        uint8_t *D = F.Dst.Row(Y);
        const uint8_t *N = F.Src.Row(Y);
        if (Bpp == 3) {
            for (int I = 0, E = F.W * 3; I < E; ++I)
                D[I] = uint8_t((TD[D[I]] + TN[N[I]]) >> 8);
        } else {
            for (int X = 0; X < F.W; ++X)
                for (int C = 0; C < Colours; ++C) {
                    const int I = X * Bpp + C;
                    D[I] = uint8_t((TD[D[I]] + TN[N[I]]) >> 8);
                }
        }
    }
}

void RotateBitmapAboutCorner(TSlideFrame &F)
{
    const int W = F.W, H = F.H, p = F.P, d = F.d;
    int A, B;
    double Theta;
    switch (d) {
    case 0:
        A = -1, B = -1, Theta = (100 - p) * std::numbers::pi / 200;
        break;
    case 1:
        A = -1, B = H, Theta = (p - 100) * std::numbers::pi / 200;
        break;
    case 2:
        A = W, B = -1, Theta = (p - 100) * std::numbers::pi / 200;
        break;
    default:
        A = W, B = H, Theta = (100 - p) * std::numbers::pi / 200;
        break;
    }
    const int64_t S = RoundEven(65536 * std::sin(-Theta));
    const int64_t C = RoundEven(65536 * std::cos(-Theta));
    const int Bpp = F.Dst.Bpp;
    for (int y = 0; y < H; ++y) {
        uint8_t *Out = F.Dst.Row(y);
        const int64_t v = int64_t(H) - B - y;
        // u = x + 1 - A grows by one per pixel; both sums then grow by C and -S.
        int64_t u = 1 - int64_t(A);
        int64_t RowSum = v * C + u * S, ColSum = u * C - v * S;
        for (int x = 0; x < W; ++x, RowSum += S, ColSum += C) {
            const int64_t o = B + (RowSum >> 16);
            const int64_t k = A + (ColSum >> 16);
            if (o >= 0 && o < H && k >= 0 && k < W)
                std::memcpy(Out + x * Bpp, F.Src.Row(int(H - 1 - o)) + k * Bpp, size_t(Bpp));
        }
    }
}

void Push(TSlideFrame &F)
{
    const int W = F.W, H = F.H, d = F.d, Bpp = F.Dst.Bpp;
    if (d <= 1) {
        const int w = F.w, g = std::min(std::max(F.g, 0), W);
        for (int Y = 0; Y < H; ++Y) {
            uint8_t *Row = F.Dst.Row(Y);
            if (d == 0)
                std::memmove(Row + int64_t(g) * Bpp, Row, size_t(W - g) * Bpp);
            else
                std::memmove(Row, Row + int64_t(g) * Bpp, size_t(W - g) * Bpp);
        }
        if (d == 0)
            F.Copy({0, 0, g, H}, {W - w, 0, W - w + g, H});
        else
            F.Copy({W - g, 0, W, H}, {w - g, 0, w, H});
        return;
    }
    // Vertical pushes measure from the height.
    const int h = MulDiv(H, F.P, 100);
    const int g = std::min(std::max(MulDiv(H, F.Step, 90), 0), H);
    const size_t Bytes = size_t(W) * Bpp;
    if (d == 2) {
        for (int Y = H - 1; Y >= g; --Y)
            std::memcpy(F.Dst.Row(Y), F.Dst.Row(Y - g), Bytes);
        F.Copy({0, 0, W, g}, {0, H - h, W, H - h + g});
    } else {
        for (int Y = 0; Y + g < H; ++Y)
            std::memcpy(F.Dst.Row(Y), F.Dst.Row(Y + g), Bytes);
        F.Copy({0, H - g, W, H}, {0, h - g, W, h});
    }
}

void ZoomThrough(TSlideFrame &F)
{
    const int W = F.W, H = F.H, w = F.w, h = F.h, p = F.P;
    bool FromDest = p <= 50;
    int zx, zy;
    if (FromDest) {
        const int f = 180 - MulDiv(p, 82, 50);
        zx = MulDiv(w, f, 100);
        zy = MulDiv(h, f, 100);
    } else {
        const int f = MulDiv(p - 100, 82, 50) + 180;
        zx = MulDiv(W - w, f, 100);
        zy = MulDiv(H - h, f, 100);
    }
    const int sw = std::max(W - 2 * zx, 2), sh = std::max(H - 2 * zy, 2);
    const TEdges Block{zx, zy, zx + sw, zy + sh};
    const int Bpp = F.Dst.Bpp, Colours = ColourBytes(F.Dst);
    if (p > 40 && p < 60) {
        // New's block blended into Dest's, byte arithmetic modulo 256.
        const int64_t M = MulDiv(256, 5 * p - 200, 100);
        for (int Y = std::max(Block.T, 0); Y < std::min(Block.B, H); ++Y) {
            uint8_t *D = F.Dst.Row(Y);
            const uint8_t *N = F.Src.Row(Y);
            for (int X = std::max(Block.L, 0); X < std::min(Block.R, W); ++X)
                for (int C = 0; C < Colours; ++C) {
                    const int I = X * Bpp + C;
                    D[I] = uint8_t(D[I] + (((int64_t(N[I]) - D[I]) * M) >> 8));
                }
        }
        FromDest = true;
    }
    const TEdges Target{-2 * zx, -2 * zy, W + 2 * zx, H + 2 * zy};
    if (!FromDest) {
        F.Copy(Target, Block);
        return;
    }
    // Dest onto itself: stretch from a copy of the block.
    const int X0 = std::clamp(Block.L, 0, W), X1 = std::clamp(Block.R, 0, W);
    const int Y0 = std::clamp(Block.T, 0, H), Y1 = std::clamp(Block.B, 0, H);
    if (X0 >= X1 || Y0 >= Y1)
        return;
    thread_local std::vector<uint8_t> Copy;
    TSurface Part;
    Part.Width = X1 - X0;
    Part.Height = Y1 - Y0;
    Part.Bpp = Bpp;
    Part.Stride = int64_t(Part.Width) * Bpp;
    Copy.resize(size_t(Part.Stride) * size_t(Part.Height));
    Part.Bits = Copy.data();
    for (int Y = Y0; Y < Y1; ++Y)
        std::memcpy(Part.Row(Y - Y0), F.Dst.Row(Y) + int64_t(X0) * Bpp, size_t(Part.Stride));
    StretchCopy(Part, {Block.L - X0, Block.T - Y0, Block.R - X0, Block.B - Y0}, F.Dst, Target, W, H);
}

void Dissolve(TSlideFrame &F, bool WholeRows)
{
    const int W = F.W, H = F.H, p = F.P, Bpp = F.Dst.Bpp;
    if (!WholeRows && H <= 1) {
        F.Copy1to1({0, 0, W, H});
        return;
    }
    TSeededRandom Rnd(uint32_t(W + H));
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *D = F.Dst.Row(Y);
        const uint8_t *N = F.Src.Row(Y);
        if (WholeRows) {
            if (Rnd.Next(100) < p)
                std::memcpy(D, N, size_t(W) * Bpp);
            continue;
        }
        for (int X = 0; X < W; ++X)
            if (Rnd.Next(100) < p)
                std::memcpy(D + X * Bpp, N + X * Bpp, size_t(Bpp));
    }
}

// Column and row of cell k (1..100) on the clockwise spiral of a 10 x 10 grid.
QPoint SpiralCell(int k)
{
    int Left = 0, Top = 0, Right = 9, Bottom = 9;
    int n = k - 1;
    while (Left <= Right && Top <= Bottom) {
        const int Run[4] = {Right - Left + 1, Bottom - Top, Right - Left, Bottom - Top - 1};
        if (n < Run[0])
            return {Left + n, Top};
        n -= Run[0];
        if (n < Run[1])
            return {Right, Top + 1 + n};
        n -= Run[1];
        if (n < Run[2])
            return {Right - 1 - n, Bottom};
        n -= Run[2];
        if (n < Run[3])
            return {Left, Bottom - 1 - n};
        n -= Run[3];
        ++Left, ++Top, --Right, --Bottom;
    }
    return {0, 0};
}

void SpiralSquares(TSlideFrame &F)
{
    auto CellSize = [](int Size) {
        int c = RoundEven(Size / 10.0);
        return c * 10 < Size ? c + 1 : c;
    };
    const int cw = CellSize(F.W), ch = CellSize(F.H);
    for (int k = 1; k <= F.P; ++k) {
        const QPoint C = SpiralCell(k);
        F.Copy1to1({C.x() * cw, C.y() * ch, (C.x() + 1) * cw, (C.y() + 1) * ch});
    }
}

void PixelateBitmap(TSurface &S, int W, int H, int Cell)
{
    const int Off = Cell / 2 + Cell % 2, Bpp = S.Bpp;
    for (int Y0 = 0; Y0 < H; Y0 += Cell) {
        const int Y1 = std::min(Y0 + Cell, H);
        const int SY = std::min(Y0 + Off, H - 1);
        for (int X0 = 0; X0 < W; X0 += Cell) {
            const int X1 = std::min(X0 + Cell, W);
            uint8_t Pixel[4];
            std::memcpy(Pixel, S.Row(SY) + int64_t(std::min(X0 + Off, W - 1)) * Bpp, size_t(Bpp));
            uint8_t *First = S.Row(Y0) + int64_t(X0) * Bpp;
            for (int X = X0; X < X1; ++X)
                std::memcpy(First + (X - X0) * Bpp, Pixel, size_t(Bpp));
            for (int Y = Y0 + 1; Y < Y1; ++Y)
                std::memcpy(S.Row(Y) + int64_t(X0) * Bpp, First, size_t(X1 - X0) * Bpp);
        }
    }
}

void GrowingMosaic(TSlideFrame &F)
{
    const int p = F.P;
    if (p > 50)
        F.Copy1to1({0, 0, F.W, F.H});
    const int Cell = RoundEven(double(F.W + F.H) * (50 - std::abs(50 - p)) * 3 / 10000);
    if (Cell >= 2)
        PixelateBitmap(F.Dst, F.W, F.H, Cell);
}

} // namespace

void DrawPixelTransition(int Number, TSlideFrame &F)
{
    switch (Number) {
    case 45:
        BlendBitmaps(F);
        break;
    case 46:
        RotateBitmapAboutCorner(F);
        break;
    case 49:
        Push(F);
        break;
    case 66:
        ZoomThrough(F);
        break;
    case 67:
        Dissolve(F, false);
        break;
    case 68:
        Dissolve(F, true);
        break;
    case 69:
        SpiralSquares(F);
        break;
    case 70:
        GrowingMosaic(F);
        break;
    default:
        break;
    }
}

} // namespace slide

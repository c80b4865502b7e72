#include "processing/effects/uFilter.h"

#include "processing/effects/uEffFilterBlur.h"

#include <algorithm>
#include <array>

void ShiftBrightness(TBitmap &Bitmap, int Delta)
{
    Bitmap.SetPixelFormat(pf24bit);
    std::array<uint8_t, 256> Table;
    for (int V = 0; V < 256; ++V)
        Table[V] = uint8_t(std::clamp(V + Delta, 0, 255));
    const int Bytes = Bitmap.Width() * 3;
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *Row = Bitmap.ScanLine(Y);
        for (int I = 0; I < Bytes; ++I)
            Row[I] = Table[Row[I]];
    }
}

void SmoothBitmap(TBitmap &Bitmap, int Passes) { FastBlur(Bitmap, Passes); }

void DownsampleGray(TBitmap &Bitmap, int Factor)
{
    if (Factor < 2 || Factor > 4)
        return;
    Bitmap.SetPixelFormat(pf24bit);
    TBitmap Copy;
    Copy.Assign(Bitmap);
    const int W = Bitmap.Width() / Factor;
    const int H = Bitmap.Height() / Factor;
    Bitmap.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t *Src[4];
        for (int R = 0; R < Factor; ++R)
            Src[R] = Copy.ScanLine(Y * Factor + R);
        uint8_t *Out = Bitmap.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            // Red byte of the block sample (column C, row R).
            auto P = [&](int C, int R) { return int(Src[R][(X * Factor + C) * 3 + 2]); };
            int G;
            if (Factor == 3)
                G = (P(0, 0) + P(1, 0) + P(2, 0) / 2 + P(0, 1) + P(1, 1) + P(2, 1) + P(0, 2) / 2 + P(1, 2) + P(2, 2)) >> 3;
            else {
                int Sum = 0;
                for (int R = 0; R < Factor; ++R)
                    for (int C = 0; C < Factor; ++C)
                        Sum += P(C, R);
                G = Factor == 2 ? Sum >> 2 : Sum >> 4;
            }
            Out[X * 3] = Out[X * 3 + 1] = Out[X * 3 + 2] = uint8_t(G);
        }
    }
}

void PaintColorThroughMask(TBitmap &Dest, TBitmap &Mask, int X, uint8_t Blue, uint8_t Green, uint8_t Red, int Y)
{
    const int W = Dest.Width(), H = Dest.Height();
    const int MW = Mask.Width(), MH = Mask.Height();
    if (X + MW <= 0 || Y + MH <= 0 || X >= W - 1 || Y >= H - 1)
        return;
    Dest.SetPixelFormat(pf24bit);
    Mask.SetPixelFormat(pf24bit);
    const int X1 = std::clamp(X, 0, W - 1), X2 = std::clamp(X + MW - 1, 0, W - 1);
    const int Y1 = std::clamp(Y, 0, H - 1), Y2 = std::clamp(Y + MH - 1, 0, H - 1);
    const int Colour[3] = {Blue, Green, Red};
    for (int Row = Y1; Row <= Y2; ++Row) {
        uint8_t *D = Dest.ScanLine(Row);
        const uint8_t *M = Mask.ScanLine(Row - Y);
        for (int Col = X1; Col <= X2; ++Col)
            for (int C = 0; C < 3; ++C) {
                const int V = D[Col * 3 + C];
                D[Col * 3 + C] = uint8_t(V + (255 - M[(Col - X) * 3 + C]) * (Colour[C] - V) / 255);
            }
    }
}

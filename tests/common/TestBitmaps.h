#pragma once
// Small pictures for the tests.
#include "platform/graphics/Bitmap.h"

#include <cstdint>

namespace testbitmaps {

// A W x H 24-bit bitmap of one colour (B, G, R bytes).
inline void FillSolid(TBitmap &Bmp, int W, int H, uint8_t Blue, uint8_t Green, uint8_t Red)
{
    Bmp.SetPixelFormat(pf24bit);
    Bmp.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            uint8_t *P = Bmp.ScanLine(Y) + X * 3;
            P[0] = Blue;
            P[1] = Green;
            P[2] = Red;
        }
}

} // namespace testbitmaps

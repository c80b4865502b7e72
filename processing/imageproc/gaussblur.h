#pragma once
// Gaussian blur with 16.16 fixed-point weights (separable, edge samples
// repeated) and the soft shadows cast into a bitmap's alpha channel.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

#include <cstdint>

struct TPxGaussKernel {
    uint8_t HalfWidth = 1;    // taps used on each side, 1..100
    double Weights[201] = {}; // taps -100..100 at [tap + 100]
    int32_t FixedWeights[201] = {};
};

void PxMakeGaussKernel(TPxGaussKernel &Kernel, double Radius);
// One row of Count pixels from Src into Dst (different buffers).
void PxGaussBlurRow(const TPxGaussKernel &Kernel, const uint8_t *Src, uint8_t *Dst, int Count);
void PxGaussBlurRowGray(const TPxGaussKernel &Kernel, const uint8_t *Src, uint8_t *Dst, int Count);

// Blurs a px8g or px24RGB bitmap in place (other formats and a radius not
// above 0: nothing). Progress after row y: Trunc(y x 100 / (H + W)); after
// column x: Trunc((H + x) x 100 / (H + W)).
void PxGaussBlur(TPxBitmap &Bitmap, void *Sender, double Radius, const TPxProgressEvent &OnProgress = {},
                 TPxPath Path = TPxPath::Fast);
// Blurs the rectangle (corners inclusive, clamped) of a px8g bitmap, reading
// and writing nothing outside it.
void PxGaussBlurGrayRect(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, double Radius);

// Casts a drop shadow from the alpha channel (created opaque when absent).
// Enlarge grows the canvas for it; 1-bit and 24-bit pixels take the shadow.
void PxAddSoftShadow(TPxBitmap &Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity, bool Enlarge,
                     const TPxRGB &ShadowRGB, bool EnlargeToOffset, const TPxProgressEvent &OnProgress = {},
                     void *Sender = nullptr);
// Casts the shadow of the rectangle (corners inclusive); returns the border
// size used. Radius 0 blurs with the 3 x 3 "Blur" filter at radius 2.
int PxAddSoftShadowRect(TPxBitmap &Bitmap, int OffsetX, int OffsetY, double Radius, int Intensity,
                        const TPxRGB &ShadowRGB, int X1, int Y1, int X2, int Y2);

#pragma once
// Automatic enhancement of 24-bit pictures: colour equalisation on a reduced
// copy mapped back through the picture's own tones (ACE), and multi-scale
// retinex with colour restoration on a recursive Gaussian (MSR).
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

#include <vector>

// Progress 0..50 for the reduced copy, 50..100 for the mapping.
void PxAutoEnhanceACE(TPxBitmap &Bitmap, int WorkWidth, int SlopeAngle, int LimitPercent, int Window,
                      const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr, TPxPath Path = TPxPath::Fast);
// Maps each pixel of Bitmap through the pairs (Reduced, ReducedEnhanced)
// found in its window of the reduced picture.
void PxMapThroughReduced(const TPxBitmap &Reduced, const TPxBitmap &ReducedEnhanced, TPxBitmap &Bitmap,
                         int Window, const TPxProgressEvent &OnProgress, void *Sender, double ProgressOffset,
                         double ProgressScale, TPxPath Path = TPxPath::Fast);

// Scales at least 1, Distribution 0..2 (others act as 2), MaxScale the
// largest sigma.
void PxAutoEnhanceMSR(TPxBitmap &Bitmap, int Scales, int Distribution, float Dynamic, int MaxScale,
                      bool LuminanceOnly, const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr,
                      TPxPath Path = TPxPath::Fast);
// The sigma of each scale (Scales entries).
std::vector<double> PxRetinexSigmas(int Scales, int Distribution, int MaxScale);

struct TPxRecursiveGauss {
    float B = 1, b1 = 0, b2 = 0, b3 = 0;
};
void PxRecursiveGaussCoeffs(TPxRecursiveGauss &Coeffs, float Sigma);
// Filters N samples Stride apart in place; Scratch holds at least 3 x N values.
void PxRecursiveGaussLine(float *Line, int N, int Stride, const TPxRecursiveGauss &Coeffs, float *Scratch);
// Rows of In into Out, then the columns of Out in place.
void PxRecursiveGauss2D(const float *In, float *Out, int Width, int Height, const TPxRecursiveGauss &Coeffs,
                        TPxPath Path = TPxPath::Fast);

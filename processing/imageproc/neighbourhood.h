#pragma once
// Neighbourhood filters of 24-bit pictures: the Wallis local-contrast filter
// (on HSL lightness), local-mean sharpening and the Sobel edge magnitude.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

// Window sizes in per cent of the smaller side plus 29 (at least 21 pixels);
// means and deviations in per cent. Bilevel gives black and white only.
// Progress before virtual row Y of H + 30: Trunc(Y / (H + 30) x 100) + 1.
void PxWallisFilter(TPxBitmap &Bitmap, int WinWidth, int WinHeight, int TargetMean, int TargetDev, int Gain,
                    int Brightness, int MaxDev, bool Bilevel, const TPxProgressEvent &OnProgress = {},
                    void *Sender = nullptr);
// Each channel of [X1, X2) x [Y1, Y2) becomes Trunc((v - mean) x Intensity /
// 10 + v), the mean taken over the Neighbourhood block without the pixel's
// own row and column. Pixels outside the rectangle stay.
void PxSharpen(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, int Intensity, int Neighbourhood,
               const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr, TPxPath Path = TPxPath::Fast);
// The picture becomes its edge magnitude Trunc(|grad| / 4) on black: 24-bit
// when Keep24, else px8g. Any source format. Progress after row y:
// Trunc(y / H x 100).
void PxSobel(TPxBitmap &Bitmap, void *Sender, const TPxProgressEvent &OnProgress = {}, bool Keep24 = false,
             TPxPath Path = TPxPath::Fast);

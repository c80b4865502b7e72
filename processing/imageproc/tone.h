#pragma once
// Colour and tone workers of 24-bit (and for gamma 48-bit) pictures: gamma
// per channel, tint rotation, the grey-world and bright-white balances and
// red-eye removal. Progress after row y of H: Trunc(y x 100 / H) unless said
// otherwise; rows may be spread over the pool.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

#include <array>

// Channel set bits: 1 red, 2 green, 4 blue.
void PxGammaCorrect24(TPxBitmap &Bitmap, int Channels, void *Sender, double Gamma,
                      const TPxProgressEvent &OnProgress = {}, TPxPath Path = TPxPath::Fast);
void PxGammaCorrect48(TPxBitmap &Bitmap, int Channels, void *Sender, double Gamma,
                      const TPxProgressEvent &OnProgress = {}, TPxPath Path = TPxPath::Fast);
// Rotates the colour differences by Amount degrees around the grey axis.
void PxAdjustTint(TPxBitmap &Bitmap, int Amount, void *Sender, const TPxProgressEvent &OnProgress = {},
                  TPxPath Path = TPxPath::Fast);
// Factors for blue, green, red: each sample becomes Trunc(v x factor), clamped.
void PxApplyChannelFactors(TPxBitmap &Bitmap, const std::array<double, 3> &Factors,
                           const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr,
                           TPxPath Path = TPxPath::Fast);
// Means of the non-zero samples per channel (blue, green, red); 0 for a
// channel without one.
void PxGrayWorldMeans(const TPxBitmap &Bitmap, std::array<double, 3> &Means);
// Means over the bright, nearly grey pixels; 255 for a channel without one.
void PxAutoWhiteMeans(const TPxBitmap &Bitmap, std::array<double, 3> &Means);
// Each channel scaled to the largest mean; an all-black channel keeps factor 1.
void PxGrayWorldBalance(TPxBitmap &Bitmap, void *Sender, const TPxProgressEvent &OnProgress = {});
void PxAutoWhiteBalance(TPxBitmap &Bitmap, void *Sender, const TPxProgressEvent &OnProgress = {});
// Darkens red pixels of [X1, X2) x [Y1, Y2); progress per row by the
// component's formula Trunc((i + 1) x 100 / (rows - 1 + 0.5)).
void PxRemoveRedEyes(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, const TPxProgressEvent &OnProgress = {},
                     void *Sender = nullptr, TPxPath Path = TPxPath::Fast);

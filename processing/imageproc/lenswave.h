#pragma once
// Distortion and neighbourhood filters of 24-bit pictures: the concentric
// wave, the lens bulge in an ellipse and the morphological maximum, minimum,
// opening and closing. Other pixel formats and refused parameters leave the
// picture unchanged; no routine reads outside the picture.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/rowbands.h"

// Concentric sine wave about the centre; amplitude or wavelength 0 changes
// nothing, nor does a picture under 2 pixels in a side. Reflective folds the
// wave back (|sin|). Phase in degrees. Progress after row y: Trunc(y x 100 / H).
void PxWave(TPxBitmap &Bitmap, int Amplitude, int WaveLength, const TPxProgressEvent &OnProgress = {},
            bool Reflective = false, int Phase = 0, void *Sender = nullptr, TPxPath Path = TPxPath::Fast);
// Refracting lens in the ellipse inscribed in the rectangle of Width x Height
// centred on (X, Y); refraction must be at least 1 in size (negative: a
// hollow lens). Progress after each column.
void PxLens(TPxBitmap &Bitmap, int X, int Y, int Width, int Height, double Refraction,
            const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// Kind 0 maximum, 1 minimum, 2 opening (minimum, maximum), 3 closing
// (maximum, minimum) over a (2 Radius + 1) square window of the grey level,
// inside [X1, X2) x [Y1, Y2); a pixel takes the colour of the first window
// position that beats every earlier one. Negative radius changes nothing.
void PxMorphFilter(TPxBitmap &Bitmap, int Radius, int Kind, void *Sender, const TPxProgressEvent &OnProgress,
                   int X1, int Y1, int X2, int Y2, TPxPath Path = TPxPath::Fast);

#pragma once
// The bitmap routines only the effects library has: angle-dial geometry, four
// pixel effects, the per-channel gain of the colour-balance dialog, the lens
// correction, the gradient bars of the curve, levels and histogram dialogs,
// and the integer and string records of the curve and levels files.
//
// Pictures are 24-bit (B, G, R rows, top-down). A routine handed an empty
// bitmap or one of another format does nothing. Engine code: no widgets.
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"

#include <QPoint>
#include <cstdint>

class TEffectProgress;

// The point at Angle degrees (counter-clockwise, y growing downward) and
// Radius from Centre.
QPoint PointOnCircle(const QPoint &Centre, int Radius, int Angle);
// The angle of (X, Y) about Centre in whole degrees, 0..359.
int AngleOfPoint(const QPoint &Centre, int X, int Y);

// Blurs about the picture centre by sampling each pixel turned by about
// +/- Angle / 64 degrees (samples from an unchanged copy).
void RadialBlurBitmap(TBitmap &Bitmap, int Angle);
// Pixels whose red exceeds 100 and exceeds max(green, blue) by more than
// Tolerance take EyeColour (a TColor, red in the low byte) shaded by the
// luminance of a once-blurred copy.
void RemoveRedEyeByColor(TBitmap &Bitmap, TColor EyeColour, int Tolerance);
// Each channel becomes (wo x overlay + wb x own) >> 8 with
// wo = (100 - Percent) x 256 div 100, wb = Percent x 256 div 100; the overlay
// is read at the same row and column. Pixels beyond a smaller overlay stay as
// they are. Bar (optional): maximum round(H / 2), one step per row.
void BlendTransparentImage(TBitmap &Bitmap, TBitmap &Overlay, int Percent, TEffectProgress *Bar = nullptr);
// A gain per channel: f = round((v + 100) x 256 / 100), c = min(c x f >> 8, 255);
// each value -100..100 (0 keeps the channel, -100 clears it, +100 doubles it).
void AdjustHueSatLight(TBitmap &Bitmap, int Red, int Green, int Blue);
// Adds Amount to the luminance (0..240 scale) of every pixel whose saturation
// is below 160; the luminance is kept within 0..240.
void AdjustShadowHighlight(TBitmap &Bitmap, int Amount);

// Lens distortion correction: terms, scale, brightness and the centre shifts,
// each -100..100. Nothing for a picture under 2 rows. Samples bicubically from
// a copy; pixels beyond the picture count as white.
void LensCorrect(TBitmap &Bitmap, double Square, double FourthPower, double Scale, double Brightness,
                 double XShift, double YShift);

// Colour (RGB) of the platform's hue, luminance and saturation on the 0..240
// scale, and back.
void RGBToHLS240(int R, int G, int B, int &H, int &L, int &S);
void HLS240ToRGB(int H, int L, int S, int &R, int &G, int &B);

// Gradient bars: column by column (H) or row by row (V) a line of Length
// pixels in the running colour, which then moves by the steps (clamped 0..255).
void DrawGradientBarH(TBitmap &Bitmap, int Red0, int Green0, int Blue0, int RedStep, int GreenStep, int BlueStep,
                      int Length);
void DrawGradientBarV(TBitmap &Bitmap, int Red0, int Green0, int Blue0, int RedStep, int GreenStep, int BlueStep,
                      int Length);

// 32-bit little-endian integers, and texts as such a byte count followed by
// the bytes. Reads raise EReadError on a short stream; a text count below 0
// or beyond the rest of the stream raises EReadError too.
int32_t ReadStreamInt(TStream &Stream);
void WriteStreamInt(TStream &Stream, int32_t Value);
AnsiString ReadStreamString(TStream &Stream);
void WriteStreamString(TStream &Stream, const AnsiString &Text);

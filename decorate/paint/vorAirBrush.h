#pragma once
// The paint engine's airbrush: sprays a stamp of its size, centred on a point,
// blending its colour into the pixels by its intensity. Eight shapes: round,
// block, round spray, square spray, left-slanting, right-slanting, horizontal
// and vertical blocks. Spray shapes draw from the process-wide generator.
#include "platform/graphics/Bitmap.h"

class TvorAirBrush {
public:
    enum TAirShape { asRound, asSquare, asRoundSpray, asSquareSpray, asLeftSlope, asRightSlope, asHorizontal, asVertical };

    int Size() const { return FSize; }
    void SetSize(int Value);  // 1 .. 500
    int Intensity() const { return FIntensity; }
    void SetIntensity(int Value);  // 1 .. 100
    TColor Color() const { return FColor; }
    // Pure white becomes RGB(254, 254, 254).
    void SetColor(TColor Value);
    TAirShape Shape() const { return FShape; }
    void SetShape(int Value);

    // One spray centred on (X, Y); Target is made 24-bit.
    void Spray(TBitmap &Target, int X, int Y) const;

private:
    int FSize = 40;
    int FIntensity = 10;
    TColor FColor = clBlack;
    TAirShape FShape = asRound;
};

#include "decorate/paint/vorAirBrush.h"

#include "platform/rtl/Random.h"

#include <algorithm>
#include <cmath>

void TvorAirBrush::SetSize(int Value)
{
    FSize = std::clamp(Value, 1, 500);
}

void TvorAirBrush::SetIntensity(int Value)
{
    FIntensity = std::clamp(Value, 1, 100);
}

void TvorAirBrush::SetColor(TColor Value)
{
    FColor = (Value & 0xFFFFFF) == 0xFFFFFF ? RGB(254, 254, 254) : Value;
}

void TvorAirBrush::SetShape(int Value)
{
    FShape = TAirShape(std::clamp(Value, 0, 7));
}

void TvorAirBrush::Spray(TBitmap &Target, int X, int Y) const
{
    if (Target.Empty())
        return;
    if (Target.PixelFormat() != pf24bit)
        Target.SetPixelFormat(pf24bit);
    const int W = Target.Width(), H = Target.Height();
    const int Half = FSize / 2, Band = std::max(1, FSize / 4);
    const int Colour[3] = {GetBValue(FColor), GetGValue(FColor), GetRValue(FColor)};
    // Weight of the colour at a stamp position (0 .. 256).
    auto Weight = [&](int DX, int DY) -> int {
        const int Full = FIntensity * 256 / 100;
        switch (FShape) {
        case asRound: {
            const double R = std::max(1, Half), D = std::sqrt(double(DX * DX + DY * DY));
            return D > R ? 0 : int(Full * (1 - D / R) + 0.5);
        }
        case asSquare: return Full;
        case asRoundSpray:
            if (DX * DX + DY * DY > Half * Half)
                return 0;
            [[fallthrough]];
        case asSquareSpray: return Random(100) < FIntensity ? 256 : 0;
        case asLeftSlope: return std::abs(DX + DY) <= Band / 2 ? Full : 0;
        case asRightSlope: return std::abs(DX - DY) <= Band / 2 ? Full : 0;
        case asHorizontal: return std::abs(DY) <= Band / 2 ? Full : 0;
        case asVertical: return std::abs(DX) <= Band / 2 ? Full : 0;
        }
        return 0;
    };
    for (int DY = -Half; DY < FSize - Half; ++DY) {
        const int PY = Y + DY;
        if (PY < 0 || PY >= H)
            continue;
        uint8_t *Row = Target.ScanLine(PY);
        for (int DX = -Half; DX < FSize - Half; ++DX) {
            const int PX = X + DX;
            if (PX < 0 || PX >= W)
                continue;
            const int M = Weight(DX, DY);
            if (M == 0)
                continue;
            uint8_t *P = Row + PX * 3;
            for (int C = 0; C < 3; ++C)
                P[C] = uint8_t(P[C] + ((Colour[C] - P[C]) * M) / 256);
        }
    }
}

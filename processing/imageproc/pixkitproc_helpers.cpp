#include "processing/imageproc/pixkitproc_helpers.h"

#include <climits>
#include <cmath>
#include <utility>

namespace {

int ToInt(long double T)
{
    if (std::isnan(T))
        return 0;
    if (T >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (T <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return int(T);
}

} // namespace

int PxCeil(long double X)
{
    const long double t = std::trunc(X);
    const int r = ToInt(t);
    return X - t > 0 && r < INT_MAX ? r + 1 : r;
}

int PxFloor(long double X)
{
    const long double t = std::trunc(X);
    const int r = ToInt(t);
    return X - t < 0 && r > INT_MIN ? r - 1 : r;
}

TPxRGB PxTColorToRGB(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    return TPxRGB{uint8_t(GetBValue(c)), uint8_t(GetGValue(c)), uint8_t(GetRValue(c))};
}

uint32_t PxTColorToRGBA(TColor Color, uint8_t Alpha)
{
    const TPxRGB c = PxTColorToRGB(Color);
    return PxMakeRGBA(c.b, c.g, c.r, Alpha);
}

void PxSwapInt(int &A, int &B)
{
    std::swap(A, B);
}

void PxSwapByte(uint8_t &A, uint8_t &B)
{
    std::swap(A, B);
}

void PxOrderRect(int &X1, int &Y1, int &X2, int &Y2)
{
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
}

long double PxArcTan2(long double Y, long double X)
{
    return std::atan2(Y, X);
}

long double PxArcCos(long double X)
{
    return PxArcTan2(std::sqrt(1 - X * X), X);
}

long double PxArcSin(long double X)
{
    return PxArcTan2(X, std::sqrt(1 - X * X));
}

long double PxTan(long double X)
{
    return std::tan(X);
}

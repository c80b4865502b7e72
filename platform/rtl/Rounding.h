#pragma once
// Rounding to the nearest integer with halves to the even neighbour, as the
// platform's Round does (the default floating-point rounding mode).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

inline int RoundEven(double Value)
{
    return int(std::nearbyint(Value));
}

// The same for any value into 64 bits: not a number gives 0, values beyond
// the range the nearest end.
inline int64_t RoundEven64(double Value)
{
    if (std::isnan(Value))
        return 0;
    const double R = std::nearbyint(Value);
    if (R >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (R <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return int64_t(R);
}

#pragma once
// The platform's multiply-divide: A * B / C with a 64-bit product, rounded to
// the nearest integer with halves away from zero. -1 when C is 0 or the result
// does not fit in 32 bits, as the platform answers.
#include <cstdint>
#include <limits>

constexpr int32_t MulDiv(int32_t A, int32_t B, int32_t C)
{
    if (C == 0)
        return -1;
    const int64_t Product = int64_t(A) * int64_t(B);
    const bool Negative = (Product < 0) != (C < 0);
    const uint64_t N = Product < 0 ? uint64_t(-Product) : uint64_t(Product);
    const uint64_t D = C < 0 ? uint64_t(-int64_t(C)) : uint64_t(C);
    const uint64_t Q = (N + D / 2) / D;
    if (Q > uint64_t(std::numeric_limits<int32_t>::max()) + (Negative ? 1u : 0u))
        return -1;
    return Negative ? int32_t(-int64_t(Q)) : int32_t(Q);
}

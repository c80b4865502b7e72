#pragma once
// Bounded little-endian reads over a byte block: a read past the end sets Ok
// to false and gives zeros, so a parser checks Ok once after a run of fields.
#include <cstdint>
#include <cstring>

struct TPxBlockReader {
    const uint8_t *P;
    int64_t Left;
    bool Ok = true;

    const uint8_t *Take(int64_t N)
    {
        if (!Ok || N < 0 || N > Left) {
            Ok = false;
            return nullptr;
        }
        const uint8_t *R = P;
        P += N;
        Left -= N;
        return R;
    }
    uint8_t U8()
    {
        const uint8_t *B = Take(1);
        return B ? B[0] : 0;
    }
    uint32_t U32()
    {
        const uint8_t *B = Take(4);
        return B ? uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24 : 0;
    }
    int32_t I32() { return int32_t(U32()); }
    int64_t I64()
    {
        const uint64_t Lo = U32(), Hi = U32();
        return int64_t(Lo | Hi << 32);
    }
    double F64()
    {
        const uint64_t U = uint64_t(I64());
        double V;
        std::memcpy(&V, &U, 8);
        return V;
    }
};

#pragma once
// The process-wide pseudo-random generator with the platform's semantics: each
// draw steps RandSeed = RandSeed * 134775813 + 1 (32-bit wrap) and scales the new
// seed. Setting RandSeed makes every following draw reproducible.
//
// There is one generator for the whole process; a mutex keeps threads from
// corrupting it, but draws from several threads interleave in no fixed order.
#include <cstdint>

int32_t RandSeed();
void SetRandSeed(int32_t Value);
// Seeds from the clock.
void Randomize();
// 0 <= result < Range: (uint64)seed * Range >> 32. A Range of 0 or less gives 0
// (the seed still steps).
int32_t Random(int32_t Range);
// 0 <= result < 1: seed / 2^32 with the seed read as unsigned.
double Random();

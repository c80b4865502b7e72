#include "platform/rtl/Random.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex SeedLock;
uint32_t Seed = 0;

// One linear congruential step; the caller holds SeedLock.
uint32_t Step()
{
    Seed = Seed * 134775813u + 1u;
    return Seed;
}

} // namespace

int32_t RandSeed()
{
    std::lock_guard Lock(SeedLock);
    return int32_t(Seed);
}

void SetRandSeed(int32_t Value)
{
    std::lock_guard Lock(SeedLock);
    Seed = uint32_t(Value);
}

void Randomize()
{
    const auto Ticks = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t Nanos = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Ticks).count());
    std::lock_guard Lock(SeedLock);
    Seed = uint32_t(Nanos ^ (Nanos >> 32));
}

int32_t Random(int32_t Range)
{
    std::lock_guard Lock(SeedLock);
    const uint32_t S = Step();
    if (Range <= 0)
        return 0;
    return int32_t((uint64_t(S) * uint64_t(Range)) >> 32);
}

double Random()
{
    std::lock_guard Lock(SeedLock);
    return double(Step()) / 4294967296.0;
}

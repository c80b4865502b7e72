#pragma once
// The largest single heap allocation made while an action runs, seen through
// the sanitizer runtime's allocator hooks (a failure in builds without them).
#include <cstddef>
#include <functional>

size_t LargestAllocation(const std::function<void()> &Action);

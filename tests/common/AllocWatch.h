#pragma once
// The largest single heap allocation made while an action runs, seen through
// the sanitizer runtime's allocator hooks (a failure in builds without them).
#include <cstddef>
#include <functional>

size_t LargestAllocation(const std::function<void()> &Action);

// The most heap bytes held at once beyond those held when the action began
// (blocks made earlier and freed during it count against it), on any thread.
size_t PeakAllocation(const std::function<void()> &Action);

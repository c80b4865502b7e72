#include "tests/common/AllocWatch.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define OVIX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVIX_TEST_ASAN 1
#endif
#endif

#ifdef OVIX_TEST_ASAN
#include <atomic>
// From the sanitizer runtime's allocator interface.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void *, size_t),
                                                         void (*Free)(const volatile void *));

namespace {

std::atomic<bool> Watching{false};
std::atomic<size_t> Largest{0};

void OnMalloc(const volatile void *, size_t Size)
{
    if (!Watching)
        return;
    size_t Seen = Largest;
    while (Size > Seen && !Largest.compare_exchange_weak(Seen, Size)) {
    }
}

void OnFree(const volatile void *) {}

} // namespace
#endif

size_t LargestAllocation(const std::function<void()> &Action)
{
#ifdef OVIX_TEST_ASAN
    static const bool Installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    EXPECT_TRUE(Installed);
    Largest = 0;
    Watching = true;
    Action();
    Watching = false;
    return Largest;
#else
    ADD_FAILURE() << "allocation hooks need the sanitizer build";
    Action();
    return 0;
#endif
}

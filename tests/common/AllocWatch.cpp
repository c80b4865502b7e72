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
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *Pointer);

namespace {

std::atomic<bool> Watching{false};
std::atomic<size_t> Largest{0};
std::atomic<int64_t> Held{0}, MostHeld{0};

void OnMalloc(const volatile void *, size_t Size)
{
    if (!Watching)
        return;
    size_t Seen = Largest;
    while (Size > Seen && !Largest.compare_exchange_weak(Seen, Size)) {
    }
    const int64_t Now = Held += int64_t(Size);
    int64_t Most = MostHeld;
    while (Now > Most && !MostHeld.compare_exchange_weak(Most, Now)) {
    }
}

void OnFree(const volatile void *Pointer)
{
    if (Watching)
        Held -= int64_t(__sanitizer_get_allocated_size(Pointer));
}

bool InstallHooks()
{
    static const bool Installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return Installed;
}

} // namespace
#endif

size_t LargestAllocation(const std::function<void()> &Action)
{
#ifdef OVIX_TEST_ASAN
    EXPECT_TRUE(InstallHooks());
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

size_t PeakAllocation(const std::function<void()> &Action)
{
#ifdef OVIX_TEST_ASAN
    EXPECT_TRUE(InstallHooks());
    Held = 0;
    MostHeld = 0;
    Watching = true;
    Action();
    Watching = false;
    return size_t(MostHeld.load());
#else
    ADD_FAILURE() << "allocation hooks need the sanitizer build";
    Action();
    return 0;
#endif
}

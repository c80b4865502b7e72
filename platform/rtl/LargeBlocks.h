#pragma once
// Memory for pictures and work planes of many megabytes. Large blocks are
// asked for in huge pages where the system offers them: fresh memory costs a
// page fault on the first touch of every page, and with 4 KB pages that is
// thousands of faults for one picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

constexpr size_t LargeBlockHugePage = size_t(2) << 20;
constexpr size_t LargeBlockMinimum = 4 * LargeBlockHugePage;

// Asks for huge pages over the whole 2 MB pages inside [P, P + Bytes).
inline void AdviseHugePages(void *P, size_t Bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    const uintptr_t First = (reinterpret_cast<uintptr_t>(P) + LargeBlockHugePage - 1) & ~(LargeBlockHugePage - 1);
    const uintptr_t Last = (reinterpret_cast<uintptr_t>(P) + Bytes) & ~(LargeBlockHugePage - 1);
    if (Last > First)
        ::madvise(reinterpret_cast<void *>(First), Last - First, MADV_HUGEPAGE);
#else
    (void)P;
    (void)Bytes;
#endif
}

// Bytes of memory (contents undefined), on huge pages from LargeBlockMinimum
// up; nullptr when there is none. Freed with std::free.
inline void *AllocateLargeBlock(size_t Bytes) noexcept
{
    if (Bytes < LargeBlockMinimum)
        return std::malloc(Bytes ? Bytes : 1);
    const size_t Rounded = (Bytes + LargeBlockHugePage - 1) / LargeBlockHugePage * LargeBlockHugePage;
    void *P = std::aligned_alloc(LargeBlockHugePage, Rounded);
    if (P)
        AdviseHugePages(P, Rounded);
    return P;
}

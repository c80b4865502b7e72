#pragma once
// Memory for pictures and work planes of many megabytes. Large blocks are
// asked for in huge pages where the system offers them: fresh memory costs a
// page fault on the first touch of every page, and with 4 KB pages that is
// thousands of faults for one picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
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

// Small pages over the pages inside [P, P + Bytes), asked before their first
// touch: a block filled a column at a time then holds only what was written.
inline void AdviseSmallPages(void *P, size_t Bytes) noexcept
{
#ifdef MADV_NOHUGEPAGE
    const uintptr_t First = (reinterpret_cast<uintptr_t>(P) + 4095) & ~uintptr_t(4095);
    const uintptr_t Last = (reinterpret_cast<uintptr_t>(P) + Bytes) & ~uintptr_t(4095);
    if (Last > First)
        ::madvise(reinterpret_cast<void *>(First), Last - First, MADV_NOHUGEPAGE);
#else
    (void)P;
    (void)Bytes;
#endif
}

// Hands the whole pages inside [P, P + Bytes) of a block one owns back to the
// system while the block stays allocated: a block read once and no more
// stops counting as it is read. They read as zero if touched again.
inline void ReleaseBlockPages(void *P, size_t Bytes) noexcept
{
    const uintptr_t First = (reinterpret_cast<uintptr_t>(P) + 4095) & ~uintptr_t(4095);
    const uintptr_t Last = (reinterpret_cast<uintptr_t>(P) + Bytes) & ~uintptr_t(4095);
    if (Last > First)
        ::madvise(reinterpret_cast<void *>(First), Last - First, MADV_DONTNEED);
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

// A vector allocator for zeroed memory: calloc leaves fresh pages untouched,
// which are zero already, and a large block is asked for in huge pages before
// its first touch. Elements made without a value keep calloc's zero bytes, so
// only a vector's fresh storage reads zero: zero one anew by assigning it a new
// vector, never by resizing one that held values.
template <typename T>
struct TZeroedAllocator {
    using value_type = T;
    TZeroedAllocator() = default;
    template <typename U>
    TZeroedAllocator(const TZeroedAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t Count)
    {
        void *P = std::calloc(Count ? Count : 1, sizeof(T));
        if (!P)
            throw std::bad_alloc();
        if (Count * sizeof(T) >= LargeBlockMinimum)
            AdviseHugePages(P, Count * sizeof(T));
        return static_cast<T *>(P);
    }
    void deallocate(T *P, size_t) noexcept { std::free(P); }
    template <typename U>
    void construct(U *) noexcept
    {
    }
    template <typename U, typename... TArgs>
    void construct(U *P, TArgs &&...Args)
    {
        ::new (static_cast<void *>(P)) U(std::forward<TArgs>(Args)...);
    }
    template <typename U>
    bool operator==(const TZeroedAllocator<U> &) const noexcept
    {
        return true;
    }
};

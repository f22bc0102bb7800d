#include "engine/BankTableAllocator.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bankTableMemory
{
namespace
{
constexpr std::size_t kHugePage = std::size_t { 2 } << 20;
} // namespace

void* allocate (std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    if (bytes >= kHugePage)
    {
        const auto rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (rounded >= bytes)
            if (void* memory = std::aligned_alloc (kHugePage, rounded))
            {
                // Advice only: a kernel without transparent huge pages refuses it or ignores it,
                // and the memory works the same in 4 KiB pages.
                madvise (memory, rounded, MADV_HUGEPAGE);
                return memory;
            }
    }
#endif
    if (void* memory = std::malloc (bytes == 0 ? 1 : bytes))
        return memory;
    throw std::bad_alloc();
}

void release (void* memory) noexcept { std::free (memory); }
} // namespace bankTableMemory

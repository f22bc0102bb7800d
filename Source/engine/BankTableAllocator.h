#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Storage for a bank's tables: megabytes that a build writes once, right after allocating them.
// The first write to each fresh 4 KiB page costs a page fault, and in a virtual machine the faults
// of one cold build of the built-in banks (14 MiB) can take longer than all of its transforms.
// Tables of at least one huge page (2 MiB) therefore get whole huge pages on a 2 MiB boundary,
// marked for transparent huge pages, which fault in 2 MiB at a time. The rounding up costs at
// most one partly used huge page per bank (6 MiB over the five built-in banks); where the kernel
// grants no huge pages, the same memory faults in 4 KiB pages and the rounding costs address
// space only.
//
// Both roads take the memory from the C allocator and give it back with free(), so a bank frees
// the same way whatever its size, and the allocation checks of the tests and sanitizers see it.
namespace bankTableMemory
{
// Throws std::bad_alloc when there is no memory.
void* allocate (std::size_t bytes);
void release (void* memory) noexcept;
} // namespace bankTableMemory

template <typename T>
struct BankTableAllocator
{
    using value_type = T;

    BankTableAllocator() noexcept = default;
    template <typename U>
    BankTableAllocator (const BankTableAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n)
    {
        if (n > std::allocator_traits<std::allocator<T>>::max_size (std::allocator<T>()))
            throw std::bad_array_new_length();
        return static_cast<T*> (bankTableMemory::allocate (n * sizeof (T)));
    }

    void deallocate (T* memory, std::size_t) noexcept { bankTableMemory::release (memory); }

    template <typename U>
    bool operator== (const BankTableAllocator<U>&) const noexcept
    {
        return true;
    }
};

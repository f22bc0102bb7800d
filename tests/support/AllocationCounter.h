#pragma once

#include <cstddef>

// Counts heap allocations and frees made by the calling thread while an instance is alive.
// The test executable replaces the global operator new and delete to feed it, so code that
// must not allocate (the audio thread) can be checked by running it inside a counter:
//
//     ScopedAllocationCounter counter;
//     voice.renderNextBlock (buffer, 0, 512);
//     EXPECT_EQ (counter.allocations(), 0u);
//
// Only the constructing thread is counted; other threads (the message thread, the import
// worker) allocate freely. Counters nest: an inner counter does not hide allocations from an
// outer one.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

private:
    std::size_t allocationsAtStart, deallocationsAtStart;
};

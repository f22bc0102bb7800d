// Where a bank's tables live: tables of a huge page or more in whole huge pages on a 2 MiB
// boundary, smaller ones from the ordinary allocator, and both made and freed through the C
// allocator, so that the allocation counter that proves the audio thread allocation-free sees
// every table come and go.

#include "engine/WavetableBank.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

TEST (BankTableAllocator, LargeTablesStartOnAHugePageAndEveryTableIsCountedBothWays)
{
    constexpr std::size_t kHugePage = std::size_t { 2 } << 20;
    struct Case
    {
        int frames;
        bool inHugePages; // 22539 floats (88 KiB) per frame: 24 frames or more fill a huge page
    };

    for (const auto c : { Case { 1, false }, Case { 23, false }, Case { 24, true }, Case { kMaxBankFrames, true } })
    {
        const ScopedAllocationCounter counter;
        {
            WavetableBank bank;
            bank.setNumFrames (c.frames);
            const auto address = reinterpret_cast<std::uintptr_t> (bank.mipTables.data());
            EXPECT_EQ (bank.mipTables.size() * sizeof (float) >= kHugePage, c.inHugePages) << c.frames;
            if (c.inHugePages)
            {
                EXPECT_EQ (address % kHugePage, 0u) << c.frames;
            }
            // Every table is there to be written, up to the last guard sample.
            std::fill (bank.mipTables.begin(), bank.mipTables.end(), 1.0f);
            EXPECT_EQ (*bank.table (kMipLevels - 1, c.frames - 1), 1.0f);
        }
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__) // they count operator new only
        // The tables and the previews.
        EXPECT_EQ (counter.allocations(), 2u) << c.frames;
        EXPECT_EQ (counter.deallocations(), 2u) << c.frames;
#endif
    }
}

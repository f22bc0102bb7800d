#pragma once

#include <atomic>
#include <cstdint>

// Counts note starts across the whole process. Every note start stores the incremented value in
// its voice, so the most recently started voice of a processor is the one with the largest
// value, and no two note starts in the process share a value.
inline std::atomic<std::uint64_t> noteOnCounter { 0 };

inline std::uint64_t takeNoteSerial() noexcept { return noteOnCounter.fetch_add (1) + 1; }

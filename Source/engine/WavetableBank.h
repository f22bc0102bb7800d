#pragma once

#include "engine/BankTableAllocator.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

// Samples per frame: one cycle, and the size of every transform on it.
inline constexpr int kFrameSize = 2048;
// Floats per stored table: one cycle plus a copy of sample 0, so that linear interpolation
// between samples i and i + 1 never needs a wrap test.
inline constexpr int kTableSize = kFrameSize + 1;
// Band-limited copies of every frame: level 0 keeps harmonics 1..1023, level L keeps 1..(1024 >> L).
inline constexpr int kMipLevels = 11;
inline constexpr int kPreviewPoints = 128;
inline constexpr int kMaxBankFrames = 256;

// The sound material of the synthesiser: single-cycle frames, each stored as eleven band-limited
// tables and a small preview. Built once (BankBuilder), then published and only read, from any
// number of threads, without locks.
struct WavetableBank
{
    juce::String name;
    int numFrames = 0;
    // Level-major: all frames of level 0, then all frames of level 1, ... (see tableIndex).
    // Large tables live in huge pages (BankTableAllocator.h).
    std::vector<float, BankTableAllocator<float>> mipTables;
    // kPreviewPoints per frame: level-0 samples 0, 16, 32, ... 2032.
    std::vector<float> previews;

    // Clamps n to 0..kMaxBankFrames and resets both vectors to silence of that size.
    void setNumFrames (int n);

    // Index of the first float of the table of the given level and frame.
    std::size_t tableIndex (int level, int frame) const noexcept
    {
        return (static_cast<std::size_t> (numFrames) * static_cast<std::size_t> (level) + static_cast<std::size_t> (frame))
               * static_cast<std::size_t> (kTableSize);
    }

    const float* table (int level, int frame) const noexcept { return mipTables.data() + tableIndex (level, frame); }
    float* table (int level, int frame) noexcept { return mipTables.data() + tableIndex (level, frame); }
};

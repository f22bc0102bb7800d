#pragma once

#include "engine/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The 16-bit frames an imported bank is built from, and what the host state stores of it. The
// samples are final amplitudes (full scale 32767): nothing downstream normalises them again.
struct ImportedFrames
{
    // Display name of the bank: the cleaned import name.
    juce::String name;
    int numFrames = 0;
    // numFrames x kFrameSize samples, frames back to back: sample n of frame f is at f * kFrameSize + n.
    std::vector<int16_t> samples;

    bool isValid() const noexcept
    {
        return numFrames >= 1 && numFrames <= kMaxBankFrames
               && samples.size() == static_cast<std::size_t> (numFrames) * static_cast<std::size_t> (kFrameSize);
    }
};

#pragma once

#include "engine/WavetableBank.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

// What the page's bank view shows: the current bank's index and kind, and the preview points of
// its frames. Filled on the message thread by QuillscanAudioProcessor::fillBankSnapshot.
struct BankSnapshot
{
    // The largest bank's previews: with this much room reserved, refilling never allocates.
    static constexpr std::size_t kReservedPoints = static_cast<std::size_t> (kMaxBankFrames) * kPreviewPoints;

    BankSnapshot() { frames.reserve (kReservedPoints); }

    int bank = 0;          // bank parameter index 0..5; 5 is the imported bank
    bool imported = false; // bank is 5
    int numFrames = 0;     // 0 when there is no usable bank
    juce::String filename; // the imported file's display name; empty for a built-in bank
    // kPreviewPoints per frame, frame after frame (every 16th level-0 sample).
    std::vector<float> frames;
};

#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

// Host state blobs built as text, as a damaged or hostile project can hold them.
namespace stateBlobs
{
// The framework's binary XML wrapper ("VC2!", the text's length, the text, a zero byte) around
// any bytes.
juce::MemoryBlock blobOfBytes (std::string_view text);

// Hostile shapes, each within what the state's screening accepts and built in time linear in its
// size. Restoring and saving them is where work that grows faster than the state would show: the
// tests restore and save each under a generous ceiling, the benchmark measures them per MiB.
struct Shape
{
    const char* name;
    juce::MemoryBlock blob;
};

// A `currentPreset` of `bytes` bytes of letters and blanks.
juce::MemoryBlock longPresetName (int bytes);

// A valid two-frame imported bank whose `filename` is `bytes` bytes of letters and blanks.
juce::MemoryBlock longBankFileName (int bytes);

// `children` PARAM children of parameters this version does not have, then `banks`
// IMPORTED_BANK elements.
juce::MemoryBlock childrenThenBanks (int children, int banks);

// `count` root attributes this version does not read, after `uiLanguage` and `currentPreset`.
juce::MemoryBlock manyRootAttributes (int count);

// The four shapes above at `scale` times 256 KiB of name, 10,000 children then 10,000 banks, and
// 10,000 attributes (scale 4: 1 MiB names, 80,000 children, 40,000 attributes).
std::vector<Shape> allShapes (int scale);
} // namespace stateBlobs

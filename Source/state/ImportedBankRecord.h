#pragma once

#include <juce_data_structures/juce_data_structures.h>

// What the host state keeps of the imported bank: the encoded frames as they were imported or
// restored, or a stored element this version cannot read, held unchanged so that a save does
// not lose it.
struct ImportedBankRecord
{
    juce::String filename;
    juce::String encoding; // "flac16" or "pcm16gz"; empty when there is no bank
    juce::String data;     // base64 of the encoded frames
    int numFrames = 0;
    juce::ValueTree rawTree; // valid only for a held element; then everything above is empty
};

namespace WavetableImporter
{
// The only IMPORTED_BANK version written, and the only one decoded.
inline constexpr int kImportedBankVersion = 1;
// The longest `data` attribute a restore decodes, in characters (the base64 text of 3 MiB, well
// above a bank of 256 frames in either encoding).
inline constexpr int kMaxStoredDataChars = 4194304;
} // namespace WavetableImporter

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

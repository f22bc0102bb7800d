#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Where an uncompressed WAV or AIFF file keeps its samples, found by walking the file's chunk
// headers with lengths checked against the file's size, and a minimal header of the same format
// that describes exactly those samples.
//
// The framework's WAV and AIFF readers are given that header followed by the samples
// (SplicedInputStream), never the file's own chunks: their metadata parsers trust crafted lengths
// (bext, smpl, inst, cue and INST chunks allocate whatever size a chunk claims; a LIST chunk
// running past the end of the file makes the constructor loop forever; nested iXML or axml
// elements are parsed recursively until the stack overflows). Only layouts those readers decode
// correctly are accepted, so the header they see never asks them for more than they can do.
struct PcmSoundLayout
{
    // The stand-in header; the samples follow it directly.
    juce::MemoryBlock header;
    // The samples' first byte in the file, and how many sample bytes the file really holds (a
    // data chunk cut short, as by an interrupted recording, counts only up to the file's end).
    juce::int64 dataStart = 0;
    juce::int64 dataLength = 0;
    // The WAV format chunk announces Ogg Vorbis data: the framework's WAV reader hands such a
    // file as a whole to its Ogg Vorbis reader, and so does the import. `header` is then empty.
    bool oggVorbisInWav = false;

    // Both read from the stream's first byte; nothing when the file is not a readable layout.
    static std::optional<PcmSoundLayout> readWav (juce::InputStream& stream);
    static std::optional<PcmSoundLayout> readAiff (juce::InputStream& stream);
};
